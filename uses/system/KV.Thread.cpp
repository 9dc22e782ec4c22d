#include "KV.Thread.h"
#include "OS.Fd.h"

#include "KV.HighResTickCount.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <thread>

namespace {

bool NoLimit(uint32_t TimeToWait) { return TimeToWait == 0 || TimeToWait == INFINITE; }

// Milliseconds left of TimeToWait since Start (0 when the time is up).
uint32_t TimeLeft(uint32_t Start, uint32_t TimeToWait) {
  uint32_t Elapsed = HighResTickCount() - Start;
  return Elapsed >= TimeToWait ? 0 : TimeToWait - Elapsed;
}

// Waits up to TimeoutMs (INFINITE: no limit) for Fd to become readable, without running the
// main-thread call queue.
bool WaitFd(int Fd, uint32_t TimeoutMs) {
  const uint32_t Start = HighResTickCount();
  for (;;) {
    int Wait = -1;
    if (TimeoutMs != INFINITE) Wait = static_cast<int>(std::min<uint32_t>(TimeLeft(Start, TimeoutMs), 0x7FFFFFFF));
    pollfd P{Fd, POLLIN, 0};
    const int R = OSPoll(&P, 1, Wait);
    if (R > 0) return true;
    if (R == 0) {
      if (TimeoutMs != INFINITE && TimeLeft(Start, TimeoutMs) == 0) return false;
      continue;
    }
    throw EThread(u"Thread Error: poll failed (" + UTF8ToUTF16(std::to_string(errno)) + u")");
  }
}

}  // namespace

TkvThread::TkvThread(bool CreateSuspended)
    : TThread(CreateSuspended), FAbortEvent(new TkvEventObj(false)), FTerminateEvent(new TkvEventObj(false)) {}

TkvThread::~TkvThread() = default;

void TkvThread::Suspend() { throw Exception(u"Invalid use of Suspend"); }

void TkvThread::Resume() { throw Exception(u"Invalid use of Resume"); }

void TkvThread::SetAbortThread(bool Value) {
  std::lock_guard<std::mutex> L(FThreadLock);
  if (FAbortThread.load() == Value) return;
  FAbortThread.store(Value, std::memory_order_release);
  if (Value)
    FAbortEvent->SetEvent();
  else
    FAbortEvent->ResetEvent();
}

String TkvThread::Name() const {
  std::lock_guard<std::mutex> L(FThreadLock);
  return FName;
}

void TkvThread::SetName(const String& Value) {
  {
    std::lock_guard<std::mutex> L(FThreadLock);
    FName = Value;
  }
  NameThreadForDebugging(Value, ThreadID());
}

void TkvThread::TerminatedSet() {
  TThread::TerminatedSet();
  if (Finished()) return;
  FTerminateEvent->SetEvent();
  SetAbortThread(true);
  if (Suspended()) {
    // Created suspended and never started: start it, so that it can end.
    try {
      Start();
    } catch (const EThread&) {
      // Started by someone else meanwhile.
    }
  }
  while (!Started() && !Finished()) std::this_thread::yield();
}

bool TkvThread::WaitForTerminate(uint32_t TimeToWait) {
  if (!IsMainThread()) return WaitForTerminateNoEvents(TimeToWait);
  Terminate();
  if (Finished()) return true;
  if (GetCurrentThreadId() == ThreadID()) return false;  // a thread never sees itself end
  const uint32_t Start = HighResTickCount();
  const int H = Handle();
  for (;;) {
    uint32_t Slice = 1000;
    if (!NoLimit(TimeToWait)) Slice = std::min(Slice, TimeLeft(Start, TimeToWait));
    // Runs the main-thread call queue while it waits, so a worker blocked handing work to the
    // main thread can finish.
    WaitForHandlesServicingSync(std::span<const int>(&H, 1), Slice);
    if (Finished()) return true;
    if (!NoLimit(TimeToWait) && TimeLeft(Start, TimeToWait) == 0) return false;
  }
}

bool TkvThread::WaitForTerminateNoEvents(uint32_t TimeToWait) {
  Terminate();
  if (Finished()) return true;
  if (GetCurrentThreadId() == ThreadID()) return false;
  const uint32_t Start = HighResTickCount();
  for (;;) {
    // Abandon marks the thread finished without signalling its handle: look in slices.
    uint32_t Slice = 1000;
    if (!NoLimit(TimeToWait)) Slice = std::min(Slice, TimeLeft(Start, TimeToWait));
    if (WaitFd(Handle(), Slice) || Finished()) return true;
    if (!NoLimit(TimeToWait) && TimeLeft(Start, TimeToWait) == 0) return false;
  }
}

bool TkvThread::EndNoWait(uint32_t TimeToWait) {
  SetPriority(tpNormal);
  return EndWithin(TimeToWait);
}

bool TkvThread::EndWithin(uint32_t TimeToWait) {
  if (ExternalThread() || Finished()) return true;
  if (GetCurrentThreadId() == ThreadID()) {
    Terminate();
    return true;  // destroyed from its own thread: it ends when it returns
  }
  const uint32_t Start = HighResTickCount();
  uint32_t Left = TimeToWait;
  for (;;) {
    try {
      if (WaitForTerminate(Left)) return true;
      break;
    } catch (const std::exception& E) {
      // A destruction cannot pass on what a queued call raised while the wait ran the queue.
      std::fprintf(stderr, "exception while a thread was ended: %s\n", E.what());
    } catch (...) {
      std::fprintf(stderr, "exception while a thread was ended\n");
    }
    if (Finished()) return true;
    if (!NoLimit(TimeToWait)) {
      Left = TimeLeft(Start, TimeToWait);
      if (Left == 0) break;
    }
  }
  AbandonHung(TimeToWait);
  return false;
}

void TkvThread::AbandonHung(uint32_t TimeToWait) {
  const std::string N = UTF16ToUTF8(Name());
  std::fprintf(stderr, "thread \"%s\" (%u) did not end within %u ms: left behind\n", N.c_str(),
               static_cast<unsigned>(ThreadID()), static_cast<unsigned>(TimeToWait));
  Abandon();
}

void TkvThread::BeforeDestruction() {
  if (!ExternalThread() && GetCurrentThreadId() != ThreadID() && !Finished()) {
    uint32_t Wait = DestroyWaitTime();
    // A wait of 0 would mean no limit; the destruction always has one.
    EndWithin(Wait == 0 ? 1 : Wait);
  }
  TThread::BeforeDestruction();
}
