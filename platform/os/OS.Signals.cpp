/*
 * Turns termination signals into ordinary calls on a thread. The handler only writes the signal's
 * number to a pipe; Run waits on that pipe and calls FOnSignal, where code unfit for a handler may
 * run. WatchFd links the two and admits one active watch at a time.
 */
#include "OS.Signals.h"
#include "OS.Fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdint>

namespace {

// Previous needs one entry for each signal listed here.
constexpr int cSignals[] = {SIGTERM, SIGINT};

// The write end of the active watch's pipe (-1 none); the handler reads it.
std::atomic<int> WatchFd{-1};
struct sigaction Previous[2];

void OnTerminationSignal(int Signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int Saved = errno;
  const int Fd = WatchFd.load(std::memory_order_acquire);
  if (Fd >= 0) {
    const uint8_t B = uint8_t(Signal);
    // A full pipe drops the byte: enough requests are waiting already.
    (void)!::write(Fd, &B, 1);
  }
  errno = Saved;
}

}  // namespace

TOSTerminationWatch::TOSTerminationWatch(std::function<void(int Signal)> OnSignal) : FOnSignal(std::move(OnSignal)) {
  int P[2];
  // Non-blocking, so the handler cannot hang on a full pipe.
  if (::pipe2(P, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FRead.Reset(P[0]);
  FWrite.Reset(P[1]);
  FStop.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!FStop) return;
  int Expected = -1;
  if (!WatchFd.compare_exchange_strong(Expected, FWrite.Get(), std::memory_order_acq_rel)) {
    assert(false && "a second termination watch");
    return;
  }
  FThread = std::thread([this] { Run(); });
  struct sigaction A = {};
  A.sa_handler = &OnTerminationSignal;
  sigemptyset(&A.sa_mask);
  A.sa_flags = SA_RESTART;
  for (size_t I = 0; I < std::size(cSignals); ++I) ::sigaction(cSignals[I], &A, &Previous[I]);
  FActive = true;
}

TOSTerminationWatch::~TOSTerminationWatch() {
  // The handler stops writing first, then the signals get their old actions back.
  int Mine = FWrite.Get();
  // Clears WatchFd only if it holds this watch's own pipe; a refused second watch must not silence
  // the first.
  if (Mine >= 0) WatchFd.compare_exchange_strong(Mine, -1, std::memory_order_acq_rel);
  if (FActive)
    for (size_t I = 0; I < std::size(cSignals); ++I) ::sigaction(cSignals[I], &Previous[I], nullptr);
  if (FThread.joinable()) {
    const uint64_t One = 1;
    (void)!::write(FStop.Get(), &One, sizeof One);
    // Run uses this object's descriptors and callback, so it must end before they are destroyed.
    FThread.join();
  }
}

void TOSTerminationWatch::Run() {
  for (;;) {
    pollfd Fds[2] = {{FRead.Get(), POLLIN, 0}, {FStop.Get(), POLLIN, 0}};
    if (OSPoll(Fds, 2, -1) < 0) return;
    // Tested before the pipe, so signals still queued at shutdown are not delivered.
    if (Fds[1].revents) return;
    uint8_t Got[16];
    const ssize_t N = OSReadSome(FRead.Get(), Got, sizeof Got);
    for (ssize_t I = 0; I < N; ++I) FOnSignal(Got[I]);
  }
}
