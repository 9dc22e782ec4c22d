#include "KV.DVDList.Linux.h"

TkvDVDListLinux::TkvDVDListLinux(TDriveSource DriveSource, int32_t PollIntervalMs)
    : FDriveSource(std::move(DriveSource)) {
  FullScan();
  FMonitor = std::make_unique<TOSOpticalDriveMonitor>(
      // Not the virtual: a derived list may still be under construction or destruction while
      // the monitor's thread runs.
      [this] { return DriveStrings(); },
      // Scans run on the main thread; a call still queued when the list goes is dropped.
      [this] { TThread::Queue(this, [this] { DeviceChangeScan(); }); }, PollIntervalMs);
}

TkvDVDListLinux::~TkvDVDListLinux() {
  FMonitor.reset();
  TThread::RemoveQueuedEvents(this);
}

std::vector<String> TkvDVDListLinux::GetDVDDriveStrings() { return DriveStrings(); }

std::vector<String> TkvDVDListLinux::DriveStrings() const {
  return FDriveSource ? FDriveSource() : OSOpticalDriveNodes();
}

TkvDVDListLinux* GetDVDList() {
  static std::unique_ptr<TkvDVDListLinux> List = std::make_unique<TkvDVDListLinux>();
  return List.get();
}
