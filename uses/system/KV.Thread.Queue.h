// TkvThreadQueue: a thread that runs queued procedures one after another, in the order queued.
// Each procedure comes with a handle through which its owner can cancel it before it runs.
// The queue holds 250 entries; AddCallBack waits for room when it is full (on the queue's own
// thread, which would wait for itself, the entry goes to an overflow list behind the queue).
// Create it with TThread::Create<TkvThreadQueue>(): the thread starts after the construction.
#pragma once

#include "KV.ThreadLoop.h"
#include "OtlComm.h"

#include <deque>
#include <mutex>

class IkvThreadQueueHandle : public virtual IInterface {
 public:
  // Releases the procedure; waits for it when it is running. Afterwards it does not start.
  virtual void Disconnect() = 0;
  // Runs the procedure (once) unless it was disconnected.
  virtual void Proc() = 0;
};

class TkvThreadQueueHandle : public TInterfacedObject, public IkvThreadQueueHandle {
 public:
  explicit TkvThreadQueueHandle(TThreadProcedure Proc) : FProc(std::move(Proc)) {}
  void Disconnect() override;
  void Proc() override;

 private:
  // FLock guards FProc and is held while the procedure runs (re-entrant, so that the procedure
  // may disconnect its own handle).
  std::recursive_mutex FLock;
  TThreadProcedure FProc;
};

class TkvThreadQueue : public TkvThreadLoop {
 public:
  static constexpr int32_t QueueSize = 250;
  // The message id of a queued procedure.
  static constexpr uint16_t CallBackMsgID = 1;

  TkvThreadQueue();
  ~TkvThreadQueue() override;

  // Starts the thread.
  void AfterConstruction() override;
  // Sets AbortThread, gives the running procedure up to 1000 ms to return, drops the entries
  // still queued without running them, then ends the thread (TkvThreadLoop).
  void BeforeDestruction() override;

  // Queues the procedure and returns its handle. When the queue is full it waits for room
  // (running the main-thread call queue meanwhile on the main thread); called on the queue's
  // own thread it puts the entry behind the queue instead. A queue that is being destroyed
  // drops it, as it drops the entries still queued.
  Ref<IkvThreadQueueHandle> AddCallBack(const TThreadProcedure& CallBack);
  // Adds the entry and signals the thread; false when the queue is full.
  bool Enqueue(const TOmniMessage& Msg);

 protected:
  // Runs queued entries until the thread is aborted. A procedure that raises is passed over.
  void DoLoop() override;
  // Runs the procedure of an entry with the id CallBackMsgID; other entries are ignored.
  virtual void ProcessMessage(const TOmniMessage& Msg);
  // Also releases callers waiting for room.
  void TerminatedSet() override;

 private:
  // Moves overflow entries into the queue while there is room; under FRoomLock.
  void MoveOverflowLocked();

  TOmniMessageQueue FQueue{QueueSize};
  const Ref<IkvEventObj> FEnqueueEvent;
  // FRoomLock guards FOverflow and orders the waits for room against the taking of entries.
  std::mutex FRoomLock;
  std::deque<TOmniMessage> FOverflow;
  // Set when an entry was taken (room may have become free).
  const Ref<IkvEventObj> FRoomEvent;
};
