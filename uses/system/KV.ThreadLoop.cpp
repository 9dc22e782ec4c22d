#include "KV.ThreadLoop.h"

#include "KV.HighResTickCount.h"

#include <algorithm>
#include <cassert>

namespace {

bool NoLimit(uint32_t TimeToWait) { return TimeToWait == 0 || TimeToWait == INFINITE; }

}  // namespace

TkvThreadLoop::TkvThreadLoop(bool CreateSuspended)
    : TkvThread(CreateSuspended), FPausedEvent(new TkvEventObj(false)), FUnPauseEvent(new TkvEventObj(false)) {}

TkvThreadLoop::~TkvThreadLoop() = default;

void TkvThreadLoop::BeforeDestruction() {
  if (!ExternalThread() && GetCurrentThreadId() != ThreadID() && !Finished()) Terminate();
  TkvThread::BeforeDestruction();
}

Ref<IkvEventObj> TkvThreadLoop::ExtraEvent() const {
  std::lock_guard<std::mutex> L(FEventLock);
  return FExtraEvent;
}

void TkvThreadLoop::SetExtraEvent(const Ref<IkvEventObj>& Value) {
  std::lock_guard<std::mutex> L(FEventLock);
  FExtraEvent = Value;
}

std::function<void()> TkvThreadLoop::OnThreadDone() const {
  std::lock_guard<std::mutex> L(FEventLock);
  return FOnThreadDone;
}

void TkvThreadLoop::SetOnThreadDone(std::function<void()> Value) {
  std::lock_guard<std::mutex> L(FEventLock);
  FOnThreadDone = std::move(Value);
}

TNotifyEvent TkvThreadLoop::OnExecuteBegin() const {
  std::lock_guard<std::mutex> L(FEventLock);
  return FOnExecuteBegin;
}

void TkvThreadLoop::SetOnExecuteBegin(TNotifyEvent Value) {
  std::lock_guard<std::mutex> L(FEventLock);
  FOnExecuteBegin = std::move(Value);
}

TNotifyEvent TkvThreadLoop::OnExecuteEnd() const {
  std::lock_guard<std::mutex> L(FEventLock);
  return FOnExecuteEnd;
}

void TkvThreadLoop::SetOnExecuteEnd(TNotifyEvent Value) {
  std::lock_guard<std::mutex> L(FEventLock);
  FOnExecuteEnd = std::move(Value);
}

void TkvThreadLoop::DoExecuteBegin() {
  try {
    if (TNotifyEvent E = OnExecuteBegin()) E(this);
  } catch (...) {
    // The start event's failure must not keep the loop from running.
  }
}

void TkvThreadLoop::DoExecuteEnd() {
  try {
    if (TNotifyEvent E = OnExecuteEnd()) E(this);
  } catch (...) {
    // The thread ends either way; nobody is left to take the exception.
  }
}

void TkvThreadLoop::Execute() {
  DoExecuteBegin();
  while (!Terminated()) {
    try {
      DoLoop();
    } catch (...) {
      // A failed pass: the loop goes on.
    }
    if (Terminated()) break;
    try {
      const int32_t Repeat = AutoRepeatTime();
      if (Repeat < 0) {
        // Tied to this object: dropped when the object is destroyed before the main thread ran it.
        if (std::function<void()> Done = OnThreadDone()) Queue(std::move(Done));
        FPausedEvent->SetEvent();
        WaitForEvents(INFINITE);
      } else if (Repeat > 0) {
        FPausedEvent->SetEvent();
        WaitForEvents(static_cast<uint32_t>(Repeat));
      } else {
        WaitForEvents(0);  // never counts as paused
      }
      {
        std::lock_guard<std::mutex> L(FPauseLock);
        FPausedEvent->ResetEvent();
        FUnPauseEvent->ResetEvent();
        FWakeAfterPause = false;
      }
      if (Terminated()) break;
    } catch (...) {
      break;
    }
  }
  DoExecuteEnd();
}

void TkvThreadLoop::TerminatedSet() {
  TkvThread::TerminatedSet();
  Ref<IkvEventObj> E = FUnPauseEvent;
  E->SetEvent();
}

void TkvThreadLoop::GetWaitEvents(TkvEventObjArray& Events, uint32_t& Count) {
  assert(Count + 3 <= MAXIMUM_WAIT_OBJECTS && "too many wait events");
  Events[Count++] = TerminateEvent();
  Events[Count++] = FUnPauseEvent;
  if (Ref<IkvEventObj> Extra = ExtraEvent()) Events[Count++] = Extra;
}

uint32_t TkvThreadLoop::WaitForEvents(uint32_t Timeout) {
  TkvEventObjArray Events;
  uint32_t Count = 0;
  GetWaitEvents(Events, Count);
  // A thread that handles messages has none to dispatch here; a pause of 0 just returns.
  if (HandlesMessages() && Timeout == 0) return WAIT_TIMEOUT;
  return TkvEventObj::WaitForMultipleObjects(Count, Events, false, Timeout);
}

void TkvThreadLoop::UnPauseThread() {
  if (Suspended()) {
    try {
      Start();
      return;
    } catch (const EThread&) {
      // Started meanwhile: wake it instead.
    }
  }
  std::lock_guard<std::mutex> L(FPauseLock);
  if (FPausedEvent->IsSet()) {
    // The pause it ends is over now: a WaitForPause from here on waits for the next one.
    FPausedEvent->ResetEvent();
    FWakeAfterPause = true;
  }
  FUnPauseEvent->SetEvent();
}

void TkvThreadLoop::CancelWakeDuringPass() {
  std::lock_guard<std::mutex> L(FPauseLock);
  if (!FWakeAfterPause) FUnPauseEvent->ResetEvent();
}

bool TkvThreadLoop::WaitForPause(uint32_t TimeToWait, const Ref<IkvEventObj>& ExtraAbortEvent) {
  if (!IsMainThread()) return WaitForPauseNoEvents(TimeToWait, ExtraAbortEvent);
  bool Result = true;
  // Cancels a wake-up requested while the pass was running.
  CancelWakeDuringPass();
  if (Suspended()) return true;
  const uint32_t Start = HighResTickCount();
  TkvEventObjArray Events;
  uint32_t Count = 0;
  Events[Count++] = TerminateEvent();
  Events[Count++] = FPausedEvent;
  const uint32_t SyncIndex = Count;
  Events[Count++] = SyncEventObj();
  if (ExtraAbortEvent) Events[Count++] = ExtraAbortEvent;
  do {
    uint32_t Slice = 1000;
    if (!NoLimit(TimeToWait)) {
      uint32_t Elapsed = HighResTickCount() - Start;
      Slice = std::min<uint32_t>(Slice, Elapsed >= TimeToWait ? 1 : TimeToWait - Elapsed + 1);
    }
    // Calls queued for the main thread end the wait and are run here, so that a worker blocked
    // in a main-thread call (or in the dispatcher's SendMessage) can reach its pause.
    uint32_t R = TkvEventObj::MsgWaitForMultipleObjects(Count, Events, false, Slice, QS_SENDMESSAGE);
    if (R == WAIT_FAILED) throw EThread(u"Thread Error: the wait for a pause failed");
    if (R == WAIT_OBJECT_0 + SyncIndex || R == WAIT_OBJECT_0 + Count) CheckSynchronize(0);
    if (!NoLimit(TimeToWait) && HighResTickCount() - Start > TimeToWait) Result = false;
    if (TerminateEvent()->IsSet()) Result = false;
    if (TkvEventObj::IsSet(ExtraAbortEvent)) Result = false;
  } while (!FPausedEvent->IsSet() && !Finished() && Result);
  return Result;
}

bool TkvThreadLoop::WaitForPauseNoEvents(uint32_t TimeToWait, const Ref<IkvEventObj>& ExtraAbortEvent) {
  CancelWakeDuringPass();
  if (Suspended()) return true;
  TkvEventObjArray Events;
  uint32_t Count = 0;
  Events[Count++] = TerminateEvent();
  Events[Count++] = FPausedEvent;
  if (ExtraAbortEvent) Events[Count++] = ExtraAbortEvent;
  return TkvEventObj::WaitForMultipleObjects(Count, Events, false, NoLimit(TimeToWait) ? INFINITE : TimeToWait) ==
         WAIT_OBJECT_0 + 1;
}

TkvThreadOnLoopEvent TkvThreadLoopProc::OnLoop() const {
  std::lock_guard<std::mutex> L(FLoopLock);
  return FOnLoop;
}

void TkvThreadLoopProc::SetOnLoop(TkvThreadOnLoopEvent Value) {
  std::lock_guard<std::mutex> L(FLoopLock);
  FOnLoop = std::move(Value);
}

void TkvThreadLoopProc::DoLoop() {
  if (TkvThreadOnLoopEvent E = OnLoop()) E();
}
