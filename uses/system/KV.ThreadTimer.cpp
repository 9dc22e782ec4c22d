#include "KV.ThreadTimer.h"

#include <functional>

namespace {

// Runs OnEnd when the timer procedure's queued call is released: after the procedure ran, or
// without it having run when the thread ended first. So the timer always learns that its
// thread is done with it.
struct TRunEnd {
  std::function<void()> OnEnd;
  ~TRunEnd() {
    if (OnEnd) OnEnd();
  }
};

}  // namespace

TkvThreadTimer::TkvThreadTimer() : FChangeEvent(new TkvEventObj(false)), FThreadDone(new TkvEventObj(true)) {}

TkvThreadTimer::~TkvThreadTimer() {
  SetEnabled(false);
  {
    std::lock_guard<std::mutex> L(FLock);
    if (FThread) FThread->Terminate();
  }
  // Outside the lock: the ending thread takes it to forget itself. On the main thread the wait
  // keeps running the main-thread call queue, for a handler blocked handing work to it.
  FThreadDone->WaitFor(INFINITE);
}

bool TkvThreadTimer::Enabled() const {
  std::lock_guard<std::mutex> L(FLock);
  return FEnabled;
}

void TkvThreadTimer::SetEnabled(bool Value) {
  std::lock_guard<std::mutex> L(FLock);
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (Value) {
    FThreadDone->ResetEvent();
    if (!FThread) {
      TThreadPtr<TkvThreadMsg> T = TThread::Create<TkvThreadMsg>();
      T->SetName(u"ThreadTimer");
      T->SetFreeOnTerminate(true);
      TkvThreadMsg* Thread = T.release();
      FThread = Thread;
      Ref<IkvEventObj> Done = FThreadDone;
      auto End = std::make_shared<TRunEnd>();
      End->OnEnd = [this, Thread, Done] { ThreadEnded(Thread, Done); };
      Thread->RunNoWait([this, Thread, End] { TimerProc(Thread); });
    }
  }
  FChangeEvent->SetEvent();
}

uint32_t TkvThreadTimer::Interval() const {
  std::lock_guard<std::mutex> L(FLock);
  return FInterval;
}

void TkvThreadTimer::SetInterval(uint32_t Value) {
  std::lock_guard<std::mutex> L(FLock);
  if (FInterval == Value) return;
  FInterval = Value;
  if (FEnabled) FChangeEvent->SetEvent();
}

TNotifyEvent TkvThreadTimer::OnTimer() const {
  std::lock_guard<std::mutex> L(FLock);
  return FOnTimer;
}

void TkvThreadTimer::SetOnTimer(TNotifyEvent Value) {
  std::lock_guard<std::mutex> L(FLock);
  FOnTimer = std::move(Value);
}

void TkvThreadTimer::TimerProc(TkvThreadMsg* Thread) {
  TkvEventObjArray Events;
  Events[0] = FChangeEvent;
  Events[1] = Thread->AbortEvent();
  while (!Thread->AbortThread()) {
    uint32_t Wait;
    {
      std::lock_guard<std::mutex> L(FLock);
      Wait = FEnabled ? FInterval : INFINITE;
      FChangeEvent->ResetEvent();
    }
    const uint32_t R = TkvEventObj::WaitForMultipleObjects(2, Events, false, Wait);
    if (R == WAIT_TIMEOUT) {
      TNotifyEvent Handler;
      {
        std::lock_guard<std::mutex> L(FLock);
        if (FEnabled) Handler = FOnTimer;
      }
      if (Handler) {
        try {
          Handler(this);
        } catch (...) {
          // A failing handler does not stop the timer.
        }
      }
    } else if (R != WAIT_OBJECT_0) {
      break;  // aborted, or the wait failed
    }
  }
}

void TkvThreadTimer::ThreadEnded(TkvThreadMsg* Thread, const Ref<IkvEventObj>& Done) {
  {
    std::lock_guard<std::mutex> L(FLock);
    if (FThread == Thread) FThread = nullptr;
  }
  Done->SetEvent();
}
