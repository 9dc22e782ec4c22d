#include "OS.FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "System.Clock.h"

namespace {

constexpr int kRaceRetries = 8;  // deletions by other holders between our open and lock

short LockType(TOSLock Type) {
  switch (Type) {
    case TOSLock::Shared: return F_RDLCK;
    case TOSLock::Exclusive: return F_WRLCK;
    case TOSLock::Unlock: break;
  }
  return F_UNLCK;
}

struct flock Range(TOSLock Type, off_t Start, off_t Len) {
  struct flock Fl {};
  Fl.l_type = LockType(Type);
  Fl.l_whence = SEEK_SET;
  Fl.l_start = Start;
  Fl.l_len = Len;
  return Fl;
}

bool WriteForbidden(int Err) { return Err == EACCES || Err == EROFS || Err == EPERM; }

// Opens Path with Access (never through a link), creating it when Create with the lock
// file's mode whatever the umask.
int OpenPath(const std::string& Path, int Access, bool Create) {
  const int Flags = Access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  for (int I = 0; I < kRaceRetries; ++I) {
    const int Fd = ::open(Path.c_str(), Flags);
    if (Fd >= 0 || errno != ENOENT || !Create) return Fd;
    const mode_t Mode = OSLockFileMode(Path);
    const int New = ::open(Path.c_str(), Flags | O_CREAT | O_EXCL, Mode);
    if (New >= 0) {
      (void)::fchmod(New, Mode);
      return New;
    }
    if (errno != EEXIST) return -1;
    // Made by another opener between our two opens: open it.
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

bool OSSetLock(int Fd, TOSLock Type, off_t Start, off_t Len, bool Wait) noexcept {
  for (;;) {
    struct flock Fl = Range(Type, Start, Len);
    if (::fcntl(Fd, Wait ? F_OFD_SETLKW : F_OFD_SETLK, &Fl) == 0) return true;
    if (errno == EINTR && Wait) continue;
    if (errno == EACCES) errno = EAGAIN;  // POSIX allows either for a held lock
    return false;
  }
}

bool OSLockedByOthers(int Fd, off_t Start, off_t Len, TOSLock Type) noexcept {
  struct flock Fl = Range(Type == TOSLock::Shared ? TOSLock::Shared : TOSLock::Exclusive, Start, Len);
  if (::fcntl(Fd, F_OFD_GETLK, &Fl) != 0) return false;
  return Fl.l_type != F_UNLCK;
}

mode_t OSLockFileMode(const std::string& Path) noexcept {
  const size_t I = Path.rfind('/');
  const std::string Dir = I == std::string::npos ? "." : (I == 0 ? "/" : Path.substr(0, I));
  struct stat St {};
  return ::stat(Dir.c_str(), &St) == 0 && (St.st_mode & S_IWGRP) ? 0660 : 0600;
}

bool OSPathNamesFd(int Fd, const std::string& Path) noexcept {
  struct stat A {
  }, B{};
  return ::fstat(Fd, &A) == 0 && ::lstat(Path.c_str(), &B) == 0 && A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

TOSFd OSTryLockFile(const std::string& Path, bool Exclusive, bool Create) {
  if (Path.empty()) {
    errno = ENOENT;
    return TOSFd();
  }
  for (int I = 0; I < kRaceRetries; ++I) {
    // Read-write when allowed, so that the last shared holder can take the write lock in
    // place to delete the file.
    TOSFd Fd(OpenPath(Path, O_RDWR, Create));
    if (!Fd && !Exclusive && WriteForbidden(errno)) Fd.Reset(OpenPath(Path, O_RDONLY, Create));
    if (!Fd) return Fd;
    if (!OSSetLock(Fd.Get(), Exclusive ? TOSLock::Exclusive : TOSLock::Shared, 0, 0, false)) {
      const int Err = errno;
      Fd.Reset();
      errno = Err;
      return Fd;
    }
    if (OSPathNamesFd(Fd.Get(), Path)) return Fd;
    // Its last holder deleted it meanwhile; the path may name a new file now.
    Fd.Reset();
    if (!Create) {
      errno = ENOENT;
      return Fd;
    }
  }
  errno = EAGAIN;
  return TOSFd();
}

TOSFd OSOpenLockFile(const std::string& Path, bool Exclusive, bool Create, uint32_t TimeoutMs) {
  const uint32_t Start = ClockTicks();
  for (;;) {
    TOSFd Fd = OSTryLockFile(Path, Exclusive, Create);
    if (Fd) return Fd;
    const int Err = errno;
    const uint32_t Limit = Err == EAGAIN ? TimeoutMs : std::min(TimeoutMs, kOSLockErrorWaitMs);
    // The unsigned 32-bit difference: a wrapping tick neither ends the wait early nor makes
    // it endless.
    if (Limit == 0 || (Limit != kOSWaitForever && static_cast<uint32_t>(ClockTicks() - Start) >= Limit)) {
      errno = Err;
      return Fd;
    }
    ClockRandomPause(50, 499);
  }
}

bool OSReleaseLockFile(TOSFd& Fd, const std::string& Path, bool Exclusive) {
  if (!Fd) return false;
  // Deleted only under the write lock, so that nobody else holds the file.
  bool Held = Exclusive || OSSetLock(Fd.Get(), TOSLock::Exclusive, 0, 0, false);
  if (!Held && errno == EBADF && !Path.empty()) {
    // Opened read-only: take the write lock through a new open after giving ours up.
    // Whoever gets in between simply holds the file now.
    Fd.Reset(::open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    Held = Fd && OSSetLock(Fd.Get(), TOSLock::Exclusive, 0, 0, false);
  }
  const bool Deleted = Held && !Path.empty() && OSPathNamesFd(Fd.Get(), Path) && ::unlink(Path.c_str()) == 0;
  Fd.Reset();
  return Deleted;
}
