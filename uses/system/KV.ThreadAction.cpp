#include "KV.ThreadAction.h"

TkvThreadAction::TkvThreadAction(const String& Name, TThreadMethod ThreadAction, TThreadMethod ThreadDone)
    : FShared(std::make_shared<TShared>()),
      FThread(TThread::Create<TkvThreadMsg>()),
      FThreadDone(std::move(ThreadDone)) {
  FShared->Action = std::move(ThreadAction);
  FThread->SetName(Name);
}

TkvThreadAction::~TkvThreadAction() { ThreadAbort(); }

void TkvThreadAction::Start() {
  std::lock_guard<std::mutex> L(FThreadLock);
  if (!FThread) return;
  const void* Thread = FThread.get();
  FThread->RunNoWait([Shared = FShared, this, Thread] { Run(Shared, this, Thread); });
}

void TkvThreadAction::Run(const std::shared_ptr<TShared>& Shared, TkvThreadAction* Self, const void* Thread) {
  if (Shared->Action) Shared->Action();  // an exception ends the run: no done step
  std::lock_guard<std::mutex> L(Shared->Lock);
  if (Shared->AbortedEvent->IsSet()) return;
  // Tied to the thread object: destroying the thread first drops it.
  TThread::Queue(Thread, [Self] { Self->Done(); });
}

void TkvThreadAction::Done() {
  if (FShared->AbortedEvent->IsSet()) return;
  DestroyThread();
  // A copy: the done-method may destroy this object.
  if (TThreadMethod D = FThreadDone) D();
}

void TkvThreadAction::ThreadAbort() {
  {
    std::lock_guard<std::mutex> L(FShared->Lock);
    FShared->AbortedEvent->SetEvent();
  }
  DestroyThread();
}

void TkvThreadAction::DestroyThread() {
  TThreadPtr<TkvThreadMsg> Thread;
  {
    std::lock_guard<std::mutex> L(FThreadLock);
    Thread = std::move(FThread);
  }
  if (!Thread) return;
  // Outside the locks, which the ending run may still want. Its queued done call is dropped,
  // not run by the wait (which runs the main-thread call queue).
  TkvThread::DestroyNoWait(Thread, 4000);
}
