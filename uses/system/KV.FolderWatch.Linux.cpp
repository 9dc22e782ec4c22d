/*
 * Watches one folder, optionally with its sub-folders, through inotify, or ticks on a timer where
 * inotify cannot serve: polling is forced, the file system is a network one, or the kernel's
 * instances or watches are used up. Either way FIEvent borrows the one open descriptor, which
 * turns readable when there is something to look at. RemoveExtraEvents then empties that
 * descriptor, and in inotify mode ReadNotifications gathers written names and extends the
 * sub-folder watches on the way. TakeWrittenNames comes after that, since it only hands over what
 * has been gathered.
 */
#include "KV.FolderWatch.Linux.h"
#include "OS.Fd.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "KV.HighResTickCount.h"

namespace {

std::atomic<bool> GForcePolling{false};
// In milliseconds, and read once when StartPolling arms its timer, so a change reaches later
// watches, not running ones.
std::atomic<uint32_t> GPollInterval{1000};

constexpr int QuietMs = 200;           // a burst ends after this much quiet
constexpr uint32_t BurstCapMs = 2000;  // longest burst swallowed in one go

// Magic numbers of statfs f_type for file systems whose changes can come from other machines
// (or from a user-space daemon inotify does not hear).
constexpr unsigned long NetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs and the like)
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x564C,      // NCP
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
};

bool IsDirectory(const std::string& Path8) {
  struct stat St {};
  return stat(Path8.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Resetting to -1 makes a second call harmless; the destructor relies on this, as at least one of
// its descriptors is normally not open.
void CloseFd(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

}  // namespace

TkvFolderWatchLinux::TkvFolderWatchLinux() = default;

TkvFolderWatchLinux::~TkvFolderWatchLinux() {
  // The event only borrows the descriptor: drop it first.
  FIEvent = nullptr;
  CloseFd(FInotify);
  CloseFd(FTimer);
}

void TkvFolderWatchLinux::SetForcePolling(bool Value) noexcept { GForcePolling.store(Value); }
bool TkvFolderWatchLinux::ForcePolling() noexcept { return GForcePolling.load(); }
// Zero is raised to 1 because a timer set to an all-zero time is disarmed and would never tick.
void TkvFolderWatchLinux::SetPollInterval(uint32_t Ms) noexcept { GPollInterval.store(std::max<uint32_t>(Ms, 1)); }
uint32_t TkvFolderWatchLinux::PollInterval() noexcept { return GPollInterval.load(); }

uint32_t TkvFolderWatchLinux::WatchFlagsToInotifyMask(const TkvFolderWatchFlags& Flags) {
  constexpr uint32_t Names = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  uint32_t Mask = 0;
  if (Flags.Contains(fwFileName) || Flags.Contains(fwDirName) || Flags.Contains(fwCreate)) Mask |= Names;
  if (Flags.Contains(fwAttributes)) Mask |= IN_ATTRIB;
  // A file replaced by a rename changes its size and time as the rescan sees them.
  if (Flags.Contains(fwSize)) Mask |= IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
  // Setting the time (touch) reports as an attribute change.
  if (Flags.Contains(fwLastWrite)) Mask |= IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_CREATE;
  if (Flags.Contains(fwLastAccess)) Mask |= IN_ACCESS;
  return Mask;
}

bool TkvFolderWatchLinux::IsNetworkFileSystem(const String& FolderName) {
  struct statfs Fs {};
  if (statfs(UTF16ToUTF8(FolderName).c_str(), &Fs) != 0) return false;
  // Keeping the low 32 bits drops a sign extension: 0xFFFFFFFFFF534D42 becomes 0xFF534D42 and
  // matches the table.
  const auto Type = static_cast<unsigned long>(Fs.f_type) & 0xFFFFFFFFul;
  return std::find(std::begin(NetworkFileSystems), std::end(NetworkFileSystems), Type) != std::end(NetworkFileSystems);
}

bool TkvFolderWatchLinux::StartWatch(const String& FolderName, bool SubTree, const TkvFolderWatchFlags& Flags) {
  const std::string Folder8 = UTF16ToUTF8(FolderName.empty() ? String(u"/") : FolderName);
  if (!IsDirectory(Folder8)) return false;
  FMask = WatchFlagsToInotifyMask(Flags);
  FSubTree = SubTree;
  if (ForcePolling() || IsNetworkFileSystem(FolderName)) return StartPolling();

  FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FInotify < 0) return StartPolling();  // no instance left
  // The root's own end is always wanted: it drops the watch.
  FRootWatch = inotify_add_watch(FInotify, Folder8.c_str(), FMask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF);
  if (FRootWatch < 0) {
    // Saved first because close inside CloseFd may overwrite errno, which decides between polling
    // and failure.
    const int Err = errno;
    CloseFd(FInotify);
    if (Err == ENOSPC || Err == ENOMEM) return StartPolling();  // no watch left
    return false;
  }
  FRootPath8 = Folder8;
  if (SubTree) AddSubTree(Folder8);
  FIEvent = new TkvEventObj(TkvEventObj::TBorrowed{FInotify});
  return true;
}

// Arms the timer without checking the folder, so unlike StartWatch it also succeeds for one that
// does not exist.
bool TkvFolderWatchLinux::StartPollWatch(const String& FolderName, const TkvFolderWatchFlags& Flags) {
  (void)FolderName;
  FMask = WatchFlagsToInotifyMask(Flags);
  return StartPolling();
}

bool TkvFolderWatchLinux::StartPolling() {
  FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (FTimer < 0) return false;
  const uint32_t Ms = PollInterval();
  itimerspec Spec{};
  // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  Spec.it_interval.tv_sec = Ms / 1000;
  Spec.it_interval.tv_nsec = static_cast<long>(Ms % 1000) * 1000000L;
  Spec.it_value = Spec.it_interval;
  if (timerfd_settime(FTimer, 0, &Spec, nullptr) != 0) {
    CloseFd(FTimer);
    return false;
  }
  FIEvent = new TkvEventObj(TkvEventObj::TBorrowed{FTimer});
  return true;
}

void TkvFolderWatchLinux::AddSubWatch(const std::string& Folder8) {
  // New folders below must be watched as they appear.
  const int Wd = inotify_add_watch(FInotify, Folder8.c_str(), FMask | IN_ONLYDIR | IN_CREATE | IN_MOVED_TO);
  // Watching a folder twice gives the same number again, so the entry just takes the latest path.
  // The root's number is kept out of the map because ReadNotifications handles it separately.
  if (Wd >= 0 && Wd != FRootWatch) FSubWatches[Wd] = Folder8;
}

void TkvFolderWatchLinux::AddSubTree(const std::string& Folder8) {
  DIR* D = opendir(Folder8.c_str());
  if (!D) return;
  // Paths are collected and the folder closed before recursing, so a deep tree does not hold one
  // open directory per level.
  std::vector<std::string> Subs;
  while (dirent* E = readdir(D)) {
    if (std::strcmp(E->d_name, ".") == 0 || std::strcmp(E->d_name, "..") == 0) continue;
    std::string Path = Folder8 == "/" ? std::string() : Folder8;
    Path.append("/").append(E->d_name);
    struct stat St {};
    // Symbolic links are not followed, so a link loop cannot recurse.
    if (lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) Subs.push_back(std::move(Path));
  }
  closedir(D);
  for (const std::string& S : Subs) {
    // The watch comes before the listing: a folder created in between is then reported, listed, or
    // both, but not missed.
    AddSubWatch(S);
    AddSubTree(S);
  }
}

void TkvFolderWatchLinux::ReadNotifications() {
  alignas(inotify_event) char Buffer[16384];
  for (;;) {
    const ssize_t N = read(FInotify, Buffer, sizeof(Buffer));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;  // EAGAIN: drained
    for (ssize_t Pos = 0; Pos + static_cast<ssize_t>(sizeof(inotify_event)) <= N;) {
      const auto* E = reinterpret_cast<const inotify_event*>(Buffer + Pos);
      // The length includes the name's zero padding: "a.txt" takes 16 bytes after the 16-byte
      // header, so the position moves by 32.
      Pos += static_cast<ssize_t>(sizeof(inotify_event) + E->len);
      // An overflow belongs to no watch (its number is -1), so it is handled before the lookups
      // below.
      if (E->mask & IN_Q_OVERFLOW) {
        FLost = true;
        continue;
      }
      const char* Name = E->len > 0 ? E->name : "";
      if (E->wd == FRootWatch) {
        if (E->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) FGone = true;
        if ((E->mask & (IN_MODIFY | IN_CLOSE_WRITE)) && *Name) {
          String W = UTF8ToUTF16(Name);
          if (std::find(FWrittenNames.begin(), FWrittenNames.end(), W) == FWrittenNames.end())
            FWrittenNames.push_back(std::move(W));
        }
      } else if (E->mask & IN_IGNORED) {
        // The kernel has already removed this watch, so only the map entry is left to drop.
        FSubWatches.erase(E->wd);
        continue;
      }
      if (FSubTree && (E->mask & IN_ISDIR) && (E->mask & (IN_CREATE | IN_MOVED_TO)) && *Name) {
        std::string Parent;
        if (E->wd != FRootWatch) {
          auto It = FSubWatches.find(E->wd);
          if (It == FSubWatches.end()) continue;
          Parent = It->second;
        } else {
          Parent = FRootPath8;
        }
        // Content may exist before the watch does: for a quickly made "a/b" only "a" may be
        // reported, and the walk finds "b".
        const std::string Path = (Parent == "/" ? std::string() : Parent).append("/").append(Name);
        AddSubWatch(Path);
        AddSubTree(Path);
      }
    }
  }
}

void TkvFolderWatchLinux::RemoveExtraEvents() {
  if (FTimer >= 0) {
    uint64_t Expirations = 0;
    // Reading resets the timer's readiness; the count is discarded, so several missed ticks act as
    // one.
    while (read(FTimer, &Expirations, sizeof(Expirations)) < 0 && errno == EINTR) {
    }
    return;
  }
  if (FInotify < 0) return;
  const uint32_t Start = HighResTickCount();
  ReadNotifications();
  for (;;) {
    // Unsigned subtraction survives a counter wrap: from 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t Elapsed = HighResTickCount() - Start;
    if (Elapsed >= BurstCapMs || FGone) return;
    pollfd P{FInotify, POLLIN, 0};
    // The wait is cut to what remains of the cap: after 1900 ms it is 100 ms, not 200.
    const int R = OSPoll(&P, 1, static_cast<int>(std::min<uint32_t>(QuietMs, BurstCapMs - Elapsed)));
    if (R <= 0) return;  // quiet (or a failed poll): the burst is over
    ReadNotifications();
  }
}

// Returns true when the queue overflowed since the last call, meaning Names may be incomplete.
// Names is cleared before the swap so its old content does not become the next batch.
bool TkvFolderWatchLinux::TakeWrittenNames(std::vector<String>& Names) {
  Names.clear();
  Names.swap(FWrittenNames);
  const bool Lost = FLost;
  FLost = false;
  return Lost;
}
