// Threads and the main-thread call queue of the run-time library, on POSIX threads:
// TThread (Delphi's thread class), MainThreadID, and Synchronize / Queue / ForceQueue /
// CheckSynchronize with a wake-up hook and an eventfd that main-thread waits can include.
#pragma once

#include "System.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>

// Delphi's TThreadID: here the kernel thread id (gettid), as `ps -L` and debuggers show it.
using TThreadID = uint32_t;
// Delphi's TThreadMethod and TThreadProcedure (a bound method or a closure without arguments).
using TThreadMethod = std::function<void()>;
using TThreadProcedure = std::function<void()>;
// Delphi's TNotifyEvent as OnTerminate uses it.
using TThreadNotifyEvent = std::function<void(TObject* Sender)>;
// The wake-up hook: called on the queuing thread whenever a call is queued for the main thread.
using TWakeMainThreadProc = std::function<void()>;

// No time limit for waits given in milliseconds.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// The kernel id of the calling thread.
TThreadID GetCurrentThreadId() noexcept;
// The id of the main thread: the thread that loaded the program (static initialisation runs on it),
// unless SetMainThread moved it.
TThreadID MainThreadID() noexcept;
// Marks the calling thread as the main thread. Programs and tests may call it at start.
void SetMainThread() noexcept;
inline bool IsMainThread() noexcept { return GetCurrentThreadId() == MainThreadID(); }

// ---------------------------------------------------------------------------
// Main-thread call queue
// ---------------------------------------------------------------------------

// Runs the calls queued for the main thread, in the order queued; only the calls that were
// queued when it started (calls queued meanwhile wait for the next round). When nothing is
// queued it first waits up to Timeout ms for a call. Resets the wake-up signal before it takes
// the calls. True when it ran at least one call. An exception from a queued (asynchronous) call
// leaves CheckSynchronize; the calls behind it stay queued and the signal is raised again.
// An exception from a synchronized call is handed to the thread that waits for it.
// While a call runs, the signal stays raised for the calls queued behind it, so that a wait
// inside the call that services the queue runs them (the hooks are not called again for them).
// Raises EThread when called from another thread than the main thread.
bool CheckSynchronize(int32_t Timeout = 0);

// Installs the wake-up hook and returns the previous one, so hooks can be chained. It runs on
// the queuing thread after each call was queued (outside the queue's lock).
TWakeMainThreadProc SetWakeMainThread(TWakeMainThreadProc Proc);
// Installs the reset hook and returns the previous one: CheckSynchronize runs it each time it
// resets its own signal, before it takes the calls, under the queue's lock, so an event that the
// wake-up hook sets is reset with the queue's signal and never after a newer call was queued.
// It must only reset (never queue, wait or raise).
TWakeMainThreadProc SetSyncResetHook(TWakeMainThreadProc Proc);

// An eventfd that is readable while calls are queued for the main thread (reset by
// CheckSynchronize). Poll it; never read it. Lives as long as the process.
int SyncEventHandle() noexcept;

// Waits until one of Handles (file descriptors) is readable, or TimeoutMs passes (INFINITE: no
// limit). On the main thread it keeps running the call queue meanwhile, so a worker blocked in
// Synchronize can finish while the main thread waits for it. Returns the index of the first
// readable handle, -1 on time-out. Raises EThread when the wait fails.
int32_t WaitForHandlesServicingSync(std::span<const int> Handles, uint32_t TimeoutMs);

// ---------------------------------------------------------------------------
// TThread
// ---------------------------------------------------------------------------

namespace rtl_detail {
struct TThreadState;
class TExternalThread;
}  // namespace rtl_detail

class TThread;
// Deletes a thread object the way Delphi's Free does: BeforeDestruction first (which ends the
// thread while the object is still whole), then the destructor. An object whose thread was
// abandoned (Abandon) and still runs is kept instead, never destroyed: its Execute may still be
// using it. Such objects stay reachable from a process-wide list, so leak checkers accept them.
struct TThreadDeleter {
  void operator()(TThread* P) const noexcept;
};
template <typename T>
using TThreadPtr = std::unique_ptr<T, TThreadDeleter>;

enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
 public:
  // The operating-system thread is created here and waits at a start gate, so ThreadID is valid
  // at once. A thread created not suspended starts in AfterConstruction, i.e. after the whole
  // construction: create such threads with TThread::Create<T>(...), which calls it. A thread
  // created suspended starts with Start.
  explicit TThread(bool CreateSuspended = false);
  // Drops the calls this thread queued to the main thread, first (DropQueuedCalls). A thread that never started is
  // discarded without running Execute. As a last resort for a plain delete, a running thread is
  // terminated and waited for here; but by then the derived parts of the object are gone, so
  // owners delete threads through TThreadPtr / TThreadDeleter, which ends the thread in
  // BeforeDestruction while the object is whole.
  ~TThread() override;

  // Constructs T, then runs AfterConstruction (which starts a thread created not suspended).
  // A FreeOnTerminate thread is let go with release().
  template <typename T, typename... Args>
  static TThreadPtr<T> Create(Args&&... A) {
    static_assert(std::is_base_of_v<TThread, T>, "TThread::Create makes threads");
    TThreadPtr<T> P(new T(std::forward<Args>(A)...));
    P->AfterConstruction();
    return P;
  }
  // Starts a thread created not suspended (once; later calls do nothing).
  virtual void AfterConstruction();
  // Runs before the destructor (TThreadDeleter): when the thread runs, requests termination and
  // waits until it has finished (on the main thread servicing the call queue). Derived classes
  // that wait differently (bounded, then Abandon) override it.
  virtual void BeforeDestruction();

  // Starts a thread created suspended. Raises EThread "Cannot call Start on a running or
  // suspended thread" when it already started.
  void Start();
  // Sets Terminated, then runs TerminatedSet.
  void Terminate();
  // Waits until Execute has returned (and OnTerminate ran); returns ReturnValue. On the main
  // thread the wait runs queued calls. Not for FreeOnTerminate threads.
  uint32_t WaitFor();

  // Gives up on a thread that does not end: from now on it counts as finished and its
  // destruction does not wait. When its Execute returns at last, the thread touches only its
  // shared state, never the object; TThreadDeleter keeps the object alive meanwhile (see there).
  // Does nothing once the thread is finishing or finished.
  void Abandon();

  TThreadID ThreadID() const noexcept;
  // An eventfd that becomes readable when the thread has finished (poll it, never read it).
  int Handle() const noexcept;
  bool Terminated() const noexcept { return FTerminated.load(std::memory_order_acquire); }
  bool Started() const noexcept;
  bool Finished() const noexcept;
  bool Suspended() const noexcept;
  bool ExternalThread() const noexcept { return FExternalThread; }
  bool FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool V) noexcept { FFreeOnTerminate.store(V); }
  // The exception that ended Execute (null when none).
  std::exception_ptr FatalException() const;
  const TThreadNotifyEvent& OnTerminate() const noexcept { return FOnTerminate; }
  void SetOnTerminate(TThreadNotifyEvent E) { FOnTerminate = std::move(E); }
  // A plain value, applied as the thread's nice value (lowest 10 ... time-critical -15); idle is
  // the kernel's idle scheduling class (SCHED_IDLE), or nice 19 where that is refused. A refusal
  // by the system (raising without the right) is ignored.
  TThreadPriority Priority() const noexcept { return FPriority.load(); }
  void SetPriority(TThreadPriority P);

  // The thread object of the calling thread; for threads not made by TThread an external
  // thread object that lives as long as that thread.
  static TThread* CurrentThread();
  // Terminated of the calling thread's thread object (false for external threads).
  static bool CheckTerminated();
  // Names a thread for debuggers (the first 15 bytes of its UTF-8 form);
  // AThreadID 0xFFFFFFFF (the default) names the calling thread.
  static void NameThreadForDebugging(const String& AThreadName, TThreadID AThreadID = 0xFFFFFFFFu);

  // On the main thread: runs AMethod at once. Elsewhere: queues it, signals the main thread and
  // blocks until the main thread ran it; an exception it raised is raised again here.
  static void Synchronize(const void* AThread, const TThreadMethod& AMethod);
  // On the main thread: runs AMethod at once. Elsewhere: queues it and returns.
  static void Queue(const void* AThread, TThreadMethod AMethod);
  // Always queues AMethod, also on the main thread, and returns.
  static void ForceQueue(const void* AThread, TThreadMethod AMethod);
  // The same, ADelay ms from now (0 or less: at once). While it waits, RemoveQueuedEvents and
  // DropQueuedCalls of its owner drop it as they drop the queued calls.
  static void ForceQueue(const void* AThread, TThreadMethod AMethod, int32_t ADelay);
  // Drops the queued (not the synchronized) calls whose owner is AThread.
  static void RemoveQueuedEvents(const void* AThread);
  // For the destruction of this object: drops the calls it queued for the main thread (not the
  // synchronized ones) and those it queues from now on, so that the wait for its end, which runs
  // the call queue, never runs them. TThreadDeleter and the destructor call it first.
  void DropQueuedCalls();

 protected:
  virtual void Execute() = 0;
  // Runs when termination is requested (after Terminated was set), on the requesting thread.
  virtual void TerminatedSet() {}
  // Runs on the thread after Execute: calls OnTerminate on the main thread (Synchronize).
  virtual void DoTerminate();

  void Synchronize(const TThreadMethod& AMethod) { Synchronize(this, AMethod); }
  void Queue(TThreadMethod AMethod) { Queue(this, std::move(AMethod)); }
  void ForceQueue(TThreadMethod AMethod) { ForceQueue(this, std::move(AMethod)); }

  int32_t ReturnValue() const noexcept { return FReturnValue.load(); }
  void SetReturnValue(int32_t V) noexcept { FReturnValue.store(V); }

 private:
  struct TExternalTag {};
  explicit TThread(TExternalTag);
  friend struct rtl_detail::TThreadState;
  friend class rtl_detail::TExternalThread;
  friend struct TThreadDeleter;
  // Abandoned and not finished yet: Execute may still run in the object.
  bool AbandonedRunning() const noexcept;
  static void ThreadProc(std::shared_ptr<rtl_detail::TThreadState> S, TThread* Self);
  void OpenGate(bool Cancel);
  void WaitForFinish(bool Destroying = false);
  void Join();

  std::shared_ptr<rtl_detail::TThreadState> FState;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<int32_t> FReturnValue{0};
  std::atomic<TThreadPriority> FPriority{tpNormal};
  bool FCreateSuspended = false;
  bool FExternalThread = false;
  TThreadNotifyEvent FOnTerminate;
  std::exception_ptr FFatalException;  // written by the thread before it finishes
};
