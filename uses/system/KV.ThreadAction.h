// TkvThreadAction: runs one action on a named thread of its own, then calls a done-method on the
// main thread, unless it was aborted first.
#pragma once

#include "KV.ThreadMsg.h"

#include <memory>
#include <mutex>

class TkvThreadAction : public TObject {
 public:
  // The thread is created (suspended) here, with the name Name.
  TkvThreadAction(const String& Name, TThreadMethod ThreadAction, TThreadMethod ThreadDone);
  // ThreadAbort.
  ~TkvThreadAction() override;
  TkvThreadAction(const TkvThreadAction&) = delete;
  TkvThreadAction& operator=(const TkvThreadAction&) = delete;

  // Queues the run of the action on the action's thread.
  void Start();
  // Sets ThreadAbortedEvent, so that no done step is queued any more (one queued already is
  // dropped), and destroys the thread, giving it up to 4000 ms to end. An action that runs on
  // past that is left behind; what its run uses besides the action itself stays alive.
  void ThreadAbort();
  // Set by ThreadAbort: the action may watch it to stop early.
  const Ref<IkvEventObj>& ThreadAbortedEvent() const noexcept { return FShared->AbortedEvent; }

 private:
  // What the run on the thread shares with the object (it may outlive an abandoned run).
  struct TShared {
    Ref<IkvEventObj> AbortedEvent{new TkvEventObj(false)};
    // Lock orders the abort against the queuing of the done step.
    std::mutex Lock;
    TThreadMethod Action;
  };
  static void Run(const std::shared_ptr<TShared>& Shared, TkvThreadAction* Self, const void* Thread);
  void Done();
  // Takes the thread out of FThread and destroys it (dropping a queued done step).
  void DestroyThread();

  const std::shared_ptr<TShared> FShared;
  // FThreadLock guards FThread.
  std::mutex FThreadLock;
  TThreadPtr<TkvThreadMsg> FThread;
  const TThreadMethod FThreadDone;
};
