// TkvThreadLoop: a worker that runs one pass of work (DoLoop), then pauses until it is woken
// (UnPauseThread), an extra event fires, its automatic repeat interval passes, or it is
// terminated. TkvThreadLoopProc runs an event (OnLoop) as its pass.
//
// There is no COM here: ConcurrencyModel is kept as a setting only. HandlesMessages threads
// have no window messages of their own on this platform; their pauses wait like the others.
#pragma once

#include "KV.Thread.h"
#include "System.Classes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

using TkvThreadOnLoopEvent = std::function<void()>;

class TkvThreadLoop : public TkvThread {
 public:
  explicit TkvThreadLoop(bool CreateSuspended);
  ~TkvThreadLoop() override;

  // Requests termination (which wakes a paused loop), then destroys as TkvThread does.
  void BeforeDestruction() override;

  // Starts a thread created suspended; otherwise wakes the paused loop for one more pass.
  void UnPauseThread();
  // Waits until the thread has finished its current pass and paused (or has finished), up to
  // TimeToWait ms (0: no limit). Cancels a wake-up requested while the pass ran. False on the
  // time-out, when termination was requested, or when ExtraAbortEvent is set. On the main thread
  // the wait keeps running the main-thread call queue (WaitForPauseNoEvents elsewhere).
  bool WaitForPause(uint32_t TimeToWait, const Ref<IkvEventObj>& ExtraAbortEvent = nullptr);
  // The form for threads other than the main thread: true only when the pause ended the wait.
  bool WaitForPauseNoEvents(uint32_t TimeToWait, const Ref<IkvEventObj>& ExtraAbortEvent = nullptr);

  // Pause rule in ms: -1 pause until woken, 0 no pause, above 0 pause at most that long.
  int32_t AutoRepeatTime() const noexcept { return FAutoRepeatTime.load(); }
  void SetAutoRepeatTime(int32_t Value) noexcept { FAutoRepeatTime.store(Value); }
  int32_t ConcurrencyModel() const noexcept { return FConcurrencyModel.load(); }
  void SetConcurrencyModel(int32_t Value) noexcept { FConcurrencyModel.store(Value); }
  const Ref<IkvEventObj>& UnPauseEvent() const noexcept { return FUnPauseEvent; }
  bool HandlesMessages() const noexcept { return FHandlesMessages.load(); }
  void SetHandlesMessages(bool Value) noexcept { FHandlesMessages.store(Value); }
  // An extra event that also ends a pause.
  Ref<IkvEventObj> ExtraEvent() const;
  void SetExtraEvent(const Ref<IkvEventObj>& Value);
  // Queued to the main thread after each pass when AutoRepeatTime is -1; dropped when the
  // thread object is destroyed before the main thread ran it.
  std::function<void()> OnThreadDone() const;
  void SetOnThreadDone(std::function<void()> Value);
  // Fired on the thread when it starts and when it ends.
  TNotifyEvent OnExecuteBegin() const;
  void SetOnExecuteBegin(TNotifyEvent Value);
  TNotifyEvent OnExecuteEnd() const;
  void SetOnExecuteEnd(TNotifyEvent Value);

 protected:
  void Execute() override;
  // TkvThread's, then sets the unpause event so that a paused loop wakes and ends.
  void TerminatedSet() override;

  // Fire OnExecuteBegin / OnExecuteEnd on the thread; exceptions are swallowed.
  virtual void DoExecuteBegin();
  // One pass of work; an exception from it is swallowed and the loop goes on.
  virtual void DoLoop() = 0;
  virtual void DoExecuteEnd();
  // Appends the events that end a pause: the terminate event, the unpause event and, when
  // assigned, the extra event, raising Count for each. Derived threads add their own (64 in all).
  virtual void GetWaitEvents(TkvEventObjArray& Events, uint32_t& Count);
  // Waits up to Timeout ms (INFINITE: no limit) for any of the wait events: the index of the
  // event, WAIT_TIMEOUT or WAIT_FAILED.
  virtual uint32_t WaitForEvents(uint32_t Timeout);

  // Set while the thread is paused after a pass.
  const Ref<IkvEventObj>& PausedEvent() const noexcept { return FPausedEvent; }

 private:
  std::atomic<int32_t> FConcurrencyModel{0};
  const Ref<IkvEventObj> FPausedEvent;
  const Ref<IkvEventObj> FUnPauseEvent;
  std::atomic<int32_t> FAutoRepeatTime{-1};
  std::atomic<bool> FHandlesMessages{false};
  // FPauseLock orders the pause's events between the loop, UnPauseThread and WaitForPause;
  // FWakeAfterPause: UnPauseThread found the loop paused and woke it, and the loop has not taken
  // the wake-up yet (WaitForPause must not cancel it: it is no wake-up of a running pass).
  mutable std::mutex FPauseLock;
  bool FWakeAfterPause = false;
  void CancelWakeDuringPass();
  // FEventLock guards FExtraEvent and the three events below.
  mutable std::mutex FEventLock;
  Ref<IkvEventObj> FExtraEvent;
  std::function<void()> FOnThreadDone;
  TNotifyEvent FOnExecuteBegin;
  TNotifyEvent FOnExecuteEnd;
};

// A loop thread whose pass is the event OnLoop.
class TkvThreadLoopProc : public TkvThreadLoop {
 public:
  using TkvThreadLoop::TkvThreadLoop;

  TkvThreadOnLoopEvent OnLoop() const;
  void SetOnLoop(TkvThreadOnLoopEvent Value);

 protected:
  void DoLoop() override;

 private:
  // FLoopLock guards FOnLoop.
  mutable std::mutex FLoopLock;
  TkvThreadOnLoopEvent FOnLoop;
};
