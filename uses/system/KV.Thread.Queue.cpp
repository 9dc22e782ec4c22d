#include "KV.Thread.Queue.h"

#include <cstdio>

void TkvThreadQueueHandle::Disconnect() {
  TThreadProcedure Dropped;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    Dropped.swap(FProc);
  }
  // The closure is released outside the lock: its captures may be anything.
}

void TkvThreadQueueHandle::Proc() {
  TThreadProcedure P;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    // Taken out, so that it runs once and a Disconnect from inside it cannot destroy it while it runs.
    P.swap(FProc);
    if (P) P();
  }
}

TkvThreadQueue::TkvThreadQueue()
    : TkvThreadLoop(true), FEnqueueEvent(new TkvEventObj(false)), FRoomEvent(new TkvEventObj(false)) {}

TkvThreadQueue::~TkvThreadQueue() = default;

void TkvThreadQueue::AfterConstruction() {
  TkvThreadLoop::AfterConstruction();
  UnPauseThread();
}

void TkvThreadQueue::BeforeDestruction() {
  if (!ExternalThread() && GetCurrentThreadId() != ThreadID() && !Finished()) {
    SetAbortThread(true);
    try {
      WaitForPause(1000, nullptr);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "exception in a queued call while a thread queue was destroyed: %s\n", E.what());
    } catch (...) {
      std::fprintf(stderr, "exception in a queued call while a thread queue was destroyed\n");
    }
  }
  // Entries still queued are released without running.
  std::deque<TOmniMessage> Dropped;
  {
    std::lock_guard<std::mutex> L(FRoomLock);
    Dropped.swap(FOverflow);
  }
  FQueue.Empty();
  Dropped.clear();
  TkvThreadLoop::BeforeDestruction();
}

void TkvThreadQueue::TerminatedSet() {
  TkvThreadLoop::TerminatedSet();
  FRoomEvent->SetEvent();
}

bool TkvThreadQueue::Enqueue(const TOmniMessage& Msg) {
  if (!FQueue.Enqueue(Msg)) return false;
  FEnqueueEvent->SetEvent();
  return true;
}

Ref<IkvThreadQueueHandle> TkvThreadQueue::AddCallBack(const TThreadProcedure& CallBack) {
  Ref<IkvThreadQueueHandle> Handle(new TkvThreadQueueHandle(CallBack));
  const TOmniMessage Msg(CallBackMsgID, TOmniValue(Handle));
  if (GetCurrentThreadId() == ThreadID()) {
    // The queue's own thread cannot wait for room (only it makes room): when the queue is full,
    // or entries wait behind it already, the entry goes behind them.
    std::lock_guard<std::mutex> L(FRoomLock);
    if (FOverflow.empty() && Enqueue(Msg)) return Handle;
    FOverflow.push_back(Msg);
    return Handle;
  }
  TkvEventObjArray Events;
  Events[0] = FRoomEvent;
  Events[1] = TerminateEvent();
  for (;;) {
    {
      std::lock_guard<std::mutex> L(FRoomLock);
      // Entries behind the queue go first; the room they wait for is theirs.
      if (FOverflow.empty() && Enqueue(Msg)) return Handle;
      if (Terminated()) return Handle;  // the queue is being destroyed: dropped
      FRoomEvent->ResetEvent();
    }
    // On the main thread this wait keeps running the main-thread call queue, so a procedure
    // blocked handing work to the main thread can return and make room.
    TkvEventObj::WaitForMultipleObjects(2, Events, false, INFINITE);
  }
}

void TkvThreadQueue::MoveOverflowLocked() {
  while (!FOverflow.empty() && Enqueue(FOverflow.front())) FOverflow.pop_front();
}

void TkvThreadQueue::DoLoop() {
  TkvEventObjArray Events;
  Events[0] = AbortEvent();
  Events[1] = FEnqueueEvent;
  for (;;) {
    if (TkvEventObj::WaitForMultipleObjects(2, Events, false, INFINITE) != WAIT_OBJECT_0 + 1) return;
    TOmniMessage Msg;
    FEnqueueEvent->ResetEvent();
    const bool Taken = FQueue.TryDequeue(Msg);
    // Set again while entries may remain, so that the next wait returns at once.
    if (Taken) FEnqueueEvent->SetEvent();
    {
      std::lock_guard<std::mutex> L(FRoomLock);
      MoveOverflowLocked();
      if (Taken) FRoomEvent->SetEvent();
    }
    if (!Taken) continue;
    try {
      ProcessMessage(Msg);
    } catch (...) {
      // A failed procedure does not hold up the entries behind it.
    }
  }
}

void TkvThreadQueue::ProcessMessage(const TOmniMessage& Msg) {
  if (Msg.MsgID != CallBackMsgID) return;
  if (Ref<IkvThreadQueueHandle> H = Msg.MsgData.AsInterface<IkvThreadQueueHandle>()) H->Proc();
}
