#include "OS.Fd.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

TOSFd& TOSFd::operator=(TOSFd&& Other) noexcept {
  if (this != &Other) Reset(Other.Release());
  return *this;
}

TOSFd::~TOSFd() { Reset(); }

int TOSFd::Release() noexcept {
  const int Fd = FFd;
  FFd = -1;
  return Fd;
}

void TOSFd::Reset(int Fd) noexcept {
  // close() is not retried after EINTR: Linux has released the descriptor already.
  if (FFd >= 0 && FFd != Fd) (void)::close(FFd);
  FFd = Fd;
}

int TOSFd::Close() noexcept {
  const int Fd = Release();
  return Fd >= 0 ? ::close(Fd) : 0;
}

bool OSWriteAll(int Fd, const void* Data, size_t Len) noexcept {
  const char* P = static_cast<const char*>(Data);
  while (Len > 0) {
    const ssize_t W = ::write(Fd, P, Len);
    if (W < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (W == 0) {
      errno = EIO;
      return false;
    }
    P += W;
    Len -= static_cast<size_t>(W);
  }
  return true;
}

ssize_t OSReadSome(int Fd, void* Buf, size_t Len) noexcept {
  for (;;) {
    const ssize_t N = ::read(Fd, Buf, Len);
    if (N < 0 && errno == EINTR) continue;
    return N;
  }
}

int OSPoll(pollfd* Fds, nfds_t N, int TimeoutMs) noexcept {
  using Clock = std::chrono::steady_clock;
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
  int Wait = TimeoutMs;
  for (;;) {
    const int R = ::poll(Fds, N, Wait);
    if (R >= 0 || errno != EINTR) return R;
    if (TimeoutMs < 0) continue;
    // Rounded up: a remainder under a millisecond still waits rather than ending early.
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
    Wait = Left <= 0 ? 0 : int(Left);
  }
}

ssize_t OSReadAll(int Fd, void* Buf, size_t Len) noexcept {
  char* P = static_cast<char*>(Buf);
  size_t Done = 0;
  while (Done < Len) {
    const ssize_t N = OSReadSome(Fd, P + Done, Len - Done);
    if (N < 0) return -1;
    if (N == 0) break;
    Done += static_cast<size_t>(N);
  }
  return static_cast<ssize_t>(Done);
}

ssize_t OSPreadAll(int Fd, void* Buf, size_t Len, off_t Offset) noexcept {
  char* P = static_cast<char*>(Buf);
  size_t Done = 0;
  while (Done < Len) {
    const ssize_t N = ::pread(Fd, P + Done, Len - Done, Offset + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return -1;
    if (N == 0) break;
    Done += static_cast<size_t>(N);
  }
  return static_cast<ssize_t>(Done);
}

bool OSReadToEnd(int Fd, std::string& Out) {
  char Buf[65536];
  for (;;) {
    const ssize_t N = OSReadSome(Fd, Buf, sizeof(Buf));
    if (N < 0) return false;
    if (N == 0) return true;
    Out.append(Buf, static_cast<size_t>(N));
  }
}

bool OSRaiseOpenFileLimit() noexcept {
  struct rlimit L {};
  if (getrlimit(RLIMIT_NOFILE, &L) != 0) return false;
  if (L.rlim_cur == L.rlim_max) return true;
  L.rlim_cur = L.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &L) == 0;
}
