// Locks between processes on files: open-file-description locks (F_OFD_SETLK), which belong
// to one open of a file, exclude other opens in this process as in others, and are dropped by
// the kernel when their holder dies.
//   OSSetLock          takes (shared or exclusive), waits for or drops a lock on a byte range;
//                      Len 0 is the whole file however long it grows.
//   OSLockedByOthers   tests whether another open holds a lock on a range.
// Lock files: a file whose only meaning is its whole-file lock. Every holder opens it and
// locks it; the last holder deletes it while still holding the lock, so an opener re-checks
// after locking that the path still names the file it locked (else it locked a file nobody
// will find again, and opens the path anew).
//   OSTryLockFile      one attempt: the locked descriptor, or an empty guard with errno
//                      EAGAIN (held by another), ENOENT (missing and not to be created) or the
//                      error that kept the file from being opened or created.
//   OSOpenLockFile     attempts until locked or TimeoutMs has passed (0: one attempt;
//                      kOSWaitForever: no limit) with random pauses of 50 to 499 ms. Only a
//                      lock held by another is waited for that long: an error that keeps the
//                      file from being opened or created (a read-only folder, EACCES, EROFS)
//                      ends the wait after at most 1 s, with that error in errno.
//   OSReleaseLockFile  deletes the file when no other holder has it locked, then closes.
// A lock file is created with mode 0660 in a group-writable (shared) folder, so that every
// user of the folder can take it, else 0600, whatever the umask; it is never opened through
// a symbolic link.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "OS.Fd.h"

enum class TOSLock : uint8_t { Shared, Exclusive, Unlock };

inline constexpr uint32_t kOSWaitForever = 0xFFFFFFFFu;
// How long an error other than a held lock is retried (it may be a holder's deletion race).
inline constexpr uint32_t kOSLockErrorWaitMs = 1000;

// False with errno (EAGAIN when another holds a conflicting lock and Wait is false).
bool OSSetLock(int Fd, TOSLock Type, off_t Start, off_t Len, bool Wait) noexcept;
// True when another open holds a lock on the range that conflicts with taking Type.
bool OSLockedByOthers(int Fd, off_t Start, off_t Len, TOSLock Type = TOSLock::Exclusive) noexcept;

// 0660 when Path's folder is group-writable, else 0600.
mode_t OSLockFileMode(const std::string& Path) noexcept;
// True while Path names the file open as Fd (same device and inode; links not followed).
bool OSPathNamesFd(int Fd, const std::string& Path) noexcept;

// A shared holder opens the file read-only where it may not write it (the last shared holder
// can then not delete it).
TOSFd OSTryLockFile(const std::string& Path, bool Exclusive, bool Create);
TOSFd OSOpenLockFile(const std::string& Path, bool Exclusive, bool Create, uint32_t TimeoutMs);
// True when the file was deleted.
bool OSReleaseLockFile(TOSFd& Fd, const std::string& Path, bool Exclusive);
