// The machine's optical drives, on libudev (block devices with ID_CDROM=1, in the order udev
// lists them) with /proc/sys/dev/cdrom/info as the fallback where udev keeps no database (a
// container). A drive is named by its device path ("/dev/sr0"); the media-state and label
// calls also take a DVD folder or a disc image standing in for a drive.
//
// TOSOpticalDriveMonitor watches for changes on its own thread: udev events (a drive added or
// removed, a disc inserted or ejected) wake it at once; every poll interval it also compares the
// drives and their media states with the last ones, for machines where udev sends nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "System.h"

// The optical drives' device paths: udev's list, else the fallback file's.
std::vector<String> OSOpticalDriveNodes();
// The drives named by the "drive name:" line of /proc/sys/dev/cdrom/info's text, as device
// paths, in the order listed; none for text without that line.
std::vector<String> OSParseCDROMInfo(const std::string& Text);

// A text that changes when the drive's medium changes: for a device CDROM_DRIVE_STATUS's
// answer (empty when the device cannot be opened); for a folder, or an image, the size and
// modification time of the VIDEO_TS.IFO inside it (the folder itself, or its VIDEO_TS
// subfolder) or of the image file.
std::string OSOpticalMediaState(const String& Drive);

// The mount point of Device in /proc/self/mountinfo's text (the first one listed; octal
// escapes decoded), or empty when it is not mounted.
String OSParseMountInfo(const std::string& Text, const String& Device);
// The same over this process's /proc/self/mountinfo.
String OSMountPointOf(const String& Device);

// The volume label of the disc in Device: udev's ID_FS_LABEL, else the UDF volume id that
// libdvdread reads (also from a disc image); empty when there is none.
String OSOpticalDriveLabel(const String& Device);

class TOSOpticalDriveMonitor {
 public:
  using TDrivesProc = std::function<std::vector<String>()>;
  using TChangedProc = std::function<void()>;

  // Starts the thread. Drives gives the drives to compare (called on the monitor's thread);
  // Changed is called there on every udev event of a block device and on every difference a
  // poll finds (never for the first poll, which only takes the starting state).
  TOSOpticalDriveMonitor(TDrivesProc Drives, TChangedProc Changed, int32_t PollIntervalMs = 5000);
  // Stops and joins the thread.
  ~TOSOpticalDriveMonitor();
  TOSOpticalDriveMonitor(const TOSOpticalDriveMonitor&) = delete;
  TOSOpticalDriveMonitor& operator=(const TOSOpticalDriveMonitor&) = delete;

  // Whether a udev monitor is listening (false where udev runs no daemon).
  bool UdevListening() const noexcept { return FUdevListening.load(); }

 private:
  void Run(void* UdevMonitor, std::string Last);
  std::string Snapshot();

  TDrivesProc FDrives;
  TChangedProc FChanged;
  int32_t FPollIntervalMs;
  int FStopFd = -1;
  std::atomic<bool> FUdevListening{false};
  void* FUdev = nullptr;
  std::thread FThread;
};
