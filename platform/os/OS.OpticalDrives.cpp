#include "OS.OpticalDrives.h"

#include <dvdread/dvd_reader.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/cdrom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "OS.CaselessPath.h"
#include "OS.Fd.h"

namespace {

std::string ReadTextFile(const char* Path) {
  TOSFd Fd(open(Path, O_RDONLY | O_CLOEXEC));
  std::string Text;
  if (Fd) OSReadToEnd(Fd.Get(), Text);
  return Text;
}

std::vector<String> UdevDriveNodes() {
  std::vector<String> Result;
  udev* U = udev_new();
  if (!U) return Result;
  udev_enumerate* E = udev_enumerate_new(U);
  if (E) {
    udev_enumerate_add_match_subsystem(E, "block");
    udev_enumerate_add_match_property(E, "ID_CDROM", "1");
    if (udev_enumerate_scan_devices(E) >= 0) {
      udev_list_entry* Entry;
      udev_list_entry_foreach(Entry, udev_enumerate_get_list_entry(E)) {
        udev_device* D = udev_device_new_from_syspath(U, udev_list_entry_get_name(Entry));
        if (!D) continue;
        if (const char* Node = udev_device_get_devnode(D)) Result.push_back(UTF8ToUTF16(Node));
        udev_device_unref(D);
      }
    }
    udev_enumerate_unref(E);
  }
  udev_unref(U);
  return Result;
}

// The size and time of a file, or empty when it does not exist.
std::string FileState(const std::string& Path) {
  struct stat St {};
  if (Path.empty() || stat(Path.c_str(), &St) != 0) return {};
  std::ostringstream S;
  S << St.st_size << '@' << St.st_mtim.tv_sec << '.' << St.st_mtim.tv_nsec;
  return S.str();
}

std::string FindIFO(const String& Folder) {
  String Direct = OSCaselessPath(Folder + u"/VIDEO_TS.IFO");
  if (!Direct.empty()) return UTF16ToUTF8(Direct);
  String Sub = OSCaselessPath(Folder + u"/VIDEO_TS");
  if (Sub.empty()) return {};
  String Inner = OSCaselessPath(Sub + u"/VIDEO_TS.IFO");
  return Inner.empty() ? std::string() : UTF16ToUTF8(Inner);
}

// Decodes mountinfo's octal escapes (\040 for a blank, \011, \012, \134).
std::string Unescape(const std::string& S) {
  std::string R;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '\\' && I + 3 < S.size() + 0 && S[I + 1] >= '0' && S[I + 1] <= '3' && S[I + 2] >= '0' &&
        S[I + 2] <= '7' && S[I + 3] >= '0' && S[I + 3] <= '7') {
      R += char((S[I + 1] - '0') * 64 + (S[I + 2] - '0') * 8 + (S[I + 3] - '0'));
      I += 3;
    } else {
      R += S[I];
    }
  }
  return R;
}

}  // namespace

std::vector<String> OSParseCDROMInfo(const std::string& Text) {
  std::vector<String> Result;
  std::istringstream In(Text);
  std::string Line;
  static const std::string Key = "drive name:";
  while (std::getline(In, Line)) {
    if (Line.compare(0, Key.size(), Key) != 0) continue;
    std::istringstream Names(Line.substr(Key.size()));
    std::string Name;
    while (Names >> Name) {
      // Only kernel device names: nothing that could climb out of /dev.
      if (Name.find('/') != std::string::npos || Name == "." || Name == "..") continue;
      Result.push_back(UTF8ToUTF16("/dev/" + Name));
    }
    // The kernel lists the most recently registered drive first.
    std::reverse(Result.begin(), Result.end());
    break;
  }
  return Result;
}

std::vector<String> OSOpticalDriveNodes() {
  std::vector<String> Result = UdevDriveNodes();
  if (Result.empty()) Result = OSParseCDROMInfo(ReadTextFile("/proc/sys/dev/cdrom/info"));
  return Result;
}

std::string OSOpticalMediaState(const String& Drive) {
  std::string Path = UTF16ToUTF8(Drive);
  struct stat St {};
  if (stat(Path.c_str(), &St) != 0) return {};
  if (S_ISBLK(St.st_mode)) {
    TOSFd Fd(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!Fd) return {};
    int Status = ioctl(Fd.Get(), CDROM_DRIVE_STATUS, CDSL_CURRENT);
    return "status " + std::to_string(Status);
  }
  if (S_ISDIR(St.st_mode)) return FileState(FindIFO(Drive));
  return FileState(Path);
}

String OSParseMountInfo(const std::string& Text, const String& Device) {
  std::string Dev = UTF16ToUTF8(Device);
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    std::istringstream F(Line);
    std::vector<std::string> Fields;
    std::string W;
    while (F >> W) Fields.push_back(W);
    auto Sep = std::find(Fields.begin(), Fields.end(), std::string("-"));
    if (Fields.size() < 5 || Sep == Fields.end() || Sep - Fields.begin() < 5 || Fields.end() - Sep < 3) continue;
    if (Unescape(*(Sep + 2)) == Dev) return UTF8ToUTF16(Unescape(Fields[4]));
  }
  return {};
}

String OSMountPointOf(const String& Device) { return OSParseMountInfo(ReadTextFile("/proc/self/mountinfo"), Device); }

String OSOpticalDriveLabel(const String& Device) {
  std::string Path = UTF16ToUTF8(Device);
  if (udev* U = udev_new()) {
    String Label;
    struct stat St {};
    if (stat(Path.c_str(), &St) == 0 && S_ISBLK(St.st_mode)) {
      if (udev_device* D = udev_device_new_from_devnum(U, 'b', St.st_rdev)) {
        if (const char* L = udev_device_get_property_value(D, "ID_FS_LABEL")) Label = UTF8ToUTF16(L);
        udev_device_unref(D);
      }
    }
    udev_unref(U);
    if (!Label.empty()) return Label;
  }
  // libdvdread keeps a block of a failed open, so a path that is not there is not offered to it.
  struct stat Target {};
  if (stat(Path.c_str(), &Target) != 0) return {};
  dvd_reader_t* Dvd = DVDOpen(Path.c_str());
  if (!Dvd) return {};
  char VolId[33]{};
  String Label;
  if (DVDUDFVolumeInfo(Dvd, VolId, sizeof VolId, nullptr, 0) == 0) Label = UTF8ToUTF16(VolId);
  DVDClose(Dvd);
  return Label;
}

TOSOpticalDriveMonitor::TOSOpticalDriveMonitor(TDrivesProc Drives, TChangedProc Changed, int32_t PollIntervalMs)
    : FDrives(std::move(Drives)), FChanged(std::move(Changed)), FPollIntervalMs(PollIntervalMs) {
  FStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  udev_monitor* Mon = nullptr;
  udev* U = udev_new();
  FUdev = U;
  if (U) {
    Mon = udev_monitor_new_from_netlink(U, "udev");
    if (Mon && (udev_monitor_filter_add_match_subsystem_devtype(Mon, "block", nullptr) < 0 ||
                udev_monitor_enable_receiving(Mon) < 0)) {
      udev_monitor_unref(Mon);
      Mon = nullptr;
    }
    // Without the daemon's control socket nobody sends to udev's group.
    FUdevListening = Mon && access("/run/udev/control", F_OK) == 0;
  }
  // The starting state is taken before the constructor returns: a change right after it counts.
  std::string First = Snapshot();
  FThread = std::thread([this, Mon, First = std::move(First)]() mutable { Run(Mon, std::move(First)); });
}

TOSOpticalDriveMonitor::~TOSOpticalDriveMonitor() {
  uint64_t One = 1;
  if (FStopFd >= 0) OSWriteAll(FStopFd, &One, sizeof One);
  if (FThread.joinable()) FThread.join();
  if (FStopFd >= 0) close(FStopFd);
  if (FUdev) udev_unref(static_cast<udev*>(FUdev));
}

std::string TOSOpticalDriveMonitor::Snapshot() {
  std::string S;
  for (const String& D : FDrives()) S += UTF16ToUTF8(D) + '\n' + OSOpticalMediaState(D) + '\n';
  return S;
}

void TOSOpticalDriveMonitor::Run(void* UdevMonitor, std::string Last) {
  auto* Mon = static_cast<udev_monitor*>(UdevMonitor);
  for (;;) {
    pollfd Fds[2] = {{FStopFd, POLLIN, 0}, {Mon ? udev_monitor_get_fd(Mon) : -1, POLLIN, 0}};
    const int N = OSPoll(Fds, Mon ? 2 : 1, FPollIntervalMs);
    if (N < 0 || (Fds[0].revents & POLLIN)) break;
    bool Changed = false;
    if (Mon && (Fds[1].revents & POLLIN)) {
      while (udev_device* D = udev_monitor_receive_device(Mon)) {
        Changed = true;
        udev_device_unref(D);
      }
    }
    std::string Now = Snapshot();
    if (Now != Last) Changed = true;
    Last = std::move(Now);
    if (Changed && FChanged) FChanged();
  }
  if (Mon) udev_monitor_unref(Mon);
}
