// File descriptors: an owning guard (TOSFd) and reads and writes that survive signals.
//   TOSFd            owns one descriptor and closes it when destroyed, reset or moved over;
//                    Release hands it on without closing.
//   OSWriteAll       writes every byte, retrying after EINTR and short writes.
//   OSReadSome       one read, retried after EINTR.
//   OSPoll           poll, retried after EINTR with the time that is left (a negative
//                    time-out waits without limit); never -1 with EINTR.
//   OSReadAll        reads until the buffer is full or the file ends.
//   OSPreadAll       OSReadAll at an offset, leaving the file position alone (so that
//                    threads may share the descriptor).
//   OSReadToEnd      appends the rest of the file to a byte string.
// Errors are returned, never raised: false or -1 with errno set by the failing call.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

class TOSFd {
 public:
  TOSFd() noexcept = default;
  explicit TOSFd(int Fd) noexcept : FFd(Fd) {}
  TOSFd(TOSFd&& Other) noexcept : FFd(Other.Release()) {}
  TOSFd& operator=(TOSFd&& Other) noexcept;
  TOSFd(const TOSFd&) = delete;
  TOSFd& operator=(const TOSFd&) = delete;
  ~TOSFd();

  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  explicit operator bool() const noexcept { return FFd >= 0; }
  // Gives up ownership: the descriptor, which the caller now closes.
  int Release() noexcept;
  // Closes the held descriptor (if any) and holds Fd.
  void Reset(int Fd = -1) noexcept;
  // Closes now: 0, or -1 with errno (a failed close of a written file can mean lost data).
  // The guard is empty afterwards either way.
  int Close() noexcept;

 private:
  int FFd = -1;
};

bool OSWriteAll(int Fd, const void* Data, size_t Len) noexcept;
ssize_t OSReadSome(int Fd, void* Buf, size_t Len) noexcept;
int OSPoll(pollfd* Fds, nfds_t N, int TimeoutMs) noexcept;
// The number of bytes read (less than Len only at the end of the file), or -1.
ssize_t OSReadAll(int Fd, void* Buf, size_t Len) noexcept;
ssize_t OSPreadAll(int Fd, void* Buf, size_t Len, off_t Offset) noexcept;
bool OSReadToEnd(int Fd, std::string& Out);
// Raises the soft limit of open descriptors to the hard limit (a save holds every media
// source open at once). Called once at start; false when the limit could not be read or set.
bool OSRaiseOpenFileLimit() noexcept;
