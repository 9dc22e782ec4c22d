// TkvThread: the base of every worker thread, on the run-time library's TThread (POSIX threads).
// It adds an abort flag with an abort event, a terminate event, a thread name and a bounded
// destruction: a thread that does not end within the wait is logged and abandoned (detached);
// its object is then kept alive, never destroyed, because the thread may still run in it.
//
// Owners hold threads in TThreadPtr<T> (made with TThread::Create<T>(...)), whose deleter runs
// BeforeDestruction, where the bounded wait happens, while the object is still whole.
#pragma once

#include "KV.EventObj.h"
#include "System.Thread.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class TkvThread : public TThread {
 public:
  explicit TkvThread(bool CreateSuspended);
  ~TkvThread() override;

  // How long the destruction waits for the thread to end before it abandons it.
  static constexpr uint32_t DefaultDestroyWaitTime = 8000;

  // Requests termination and waits up to 8000 ms (DestroyWaitTime) for the thread to end; a
  // thread that does not end is logged and abandoned.
  void BeforeDestruction() override;

  // Sets the thread's priority to normal, requests termination and waits up to TimeToWait ms
  // (0: no limit) for the thread to end; a thread that does not end is abandoned and the result
  // is false. Then destroys the object (an abandoned one is kept, see above) and clears Thread.
  // The calls the thread queued for the main thread are dropped, also those it queues meanwhile.
  template <typename T>
  static bool DestroyNoWait(TThreadPtr<T>& Thread, uint32_t TimeToWait) {
    static_assert(std::is_base_of_v<TkvThread, T>, "DestroyNoWait ends TkvThreads");
    if (!Thread) return true;
    // Its queued calls are dropped before the wait, which runs the main-thread call queue.
    Thread->DropQueuedCalls();
    bool Result = Thread->EndNoWait(TimeToWait);
    Thread.reset();
    return Result;
  }

  // Requests termination and waits for the thread to end: TimeToWait ms, 0 meaning no limit.
  // On the main thread the wait keeps running the main-thread call queue. True when it ended.
  bool WaitForTerminate() { return WaitForTerminate(INFINITE); }
  virtual bool WaitForTerminate(uint32_t TimeToWait);
  // Requests termination; true when the thread has finished or ends within TimeToWait ms
  // (0: no limit). Does not run the main-thread call queue.
  virtual bool WaitForTerminateNoEvents(uint32_t TimeToWait);

  // Suspending and resuming from outside are forbidden: both always raise.
  [[noreturn]] void Suspend();
  [[noreturn]] void Resume();

  // The abort request, or Terminated.
  bool AbortThread() const noexcept { return FAbortThread.load(std::memory_order_acquire) || Terminated(); }
  // Stores the request and sets (true) or resets (false) AbortEvent when it changes.
  void SetAbortThread(bool Value);
  // Set while the abort request stands.
  const Ref<IkvEventObj>& AbortEvent() const noexcept { return FAbortEvent; }
  // Set when termination is requested.
  const Ref<IkvEventObj>& TerminateEvent() const noexcept { return FTerminateEvent; }

  String Name() const;
  // Stores the name and gives it to the thread for debuggers (the first 15 bytes of its UTF-8 form).
  void SetName(const String& Value);

  // The wait of the destruction; 8000 ms unless a test shortens it.
  uint32_t DestroyWaitTime() const noexcept { return FDestroyWaitTime.load(); }
  void SetDestroyWaitTime(uint32_t Value) noexcept { FDestroyWaitTime.store(Value); }

 protected:
  // After Terminated was set, unless the thread has finished: sets TerminateEvent and
  // AbortThread, starts a thread that was created suspended (so that it can end) and waits
  // until it runs.
  void TerminatedSet() override;

  // The bounded end of DestroyNoWait: priority normal, WaitForTerminate(TimeToWait), Abandon
  // on failure. True when the thread ended.
  bool EndNoWait(uint32_t TimeToWait);

 private:
  // Requests termination and waits up to TimeToWait ms (0: no limit) for the thread to end,
  // reporting what queued calls raise meanwhile; abandons it when it does not end.
  bool EndWithin(uint32_t TimeToWait);
  // Logs and abandons a thread that did not end within TimeToWait ms.
  void AbandonHung(uint32_t TimeToWait);

  std::atomic<bool> FAbortThread{false};
  const Ref<IkvEventObj> FAbortEvent;
  const Ref<IkvEventObj> FTerminateEvent;
  // FThreadLock guards FName and orders the writes of FAbortThread with its event.
  mutable std::mutex FThreadLock;
  String FName;
  std::atomic<uint32_t> FDestroyWaitTime{DefaultDestroyWaitTime};
};
