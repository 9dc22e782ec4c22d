// The optical-drive list on Linux: the drives udev (or the kernel's cdrom file) lists, rescanned
// on the main thread whenever the drive monitor sees a device or disc change.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "KV.DVDListBase.h"
#include "OS.OpticalDrives.h"

class TkvDVDListLinux : public TkvDVDListBase {
 public:
  using TDriveSource = std::function<std::vector<String>()>;

  // Runs the first full scan and starts the monitor. DriveSource, when given, replaces the
  // system's drives (folders and disc images then stand in for drives; it is called on the
  // main thread and on the monitor's); PollIntervalMs is the monitor's comparison interval.
  explicit TkvDVDListLinux(TDriveSource DriveSource = nullptr, int32_t PollIntervalMs = 5000);
  ~TkvDVDListLinux() override;

  std::vector<String> GetDVDDriveStrings() override;

  // Whether udev events reach the monitor (false where no udev daemon runs).
  bool UdevListening() const { return FMonitor && FMonitor->UdevListening(); }

 private:
  std::vector<String> DriveStrings() const;

  TDriveSource FDriveSource;
  std::unique_ptr<TOSOpticalDriveMonitor> FMonitor;
};

// The one list of the process, made on first call (on the main thread).
TkvDVDListLinux* GetDVDList();
