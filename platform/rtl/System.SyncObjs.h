// Synchronisation objects of the run-time library on the C++ standard library: the re-entrant
// critical section, a simple event, the re-entrant multi-reader, single-writer lock, and the
// interlocked (atomic) helpers.
#pragma once

#include "System.Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

enum TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

class TSynchroObject : public TObject {
 public:
  virtual void Acquire() {}
  virtual void Release() {}
  virtual TWaitResult WaitFor(uint32_t /*Timeout*/ = INFINITE) { return wrError; }
};

// A re-entrant lock owned by one thread at a time; each Enter needs its Leave on the same thread.
class TCriticalSection : public TSynchroObject {
 public:
  void Acquire() override { FLock.lock(); }
  void Release() override { FLock.unlock(); }
  void Enter() { FLock.lock(); }
  void Leave() { FLock.unlock(); }
  // Takes the lock only when that needs no waiting (always for the owning thread).
  bool TryEnter() { return FLock.try_lock(); }

 private:
  std::recursive_mutex FLock;
};

// Delphi's TMultiReadExclusiveWriteSynchronizer: many readers or one writer. Both locks are
// re-entrant on their thread: a reader may read again (also while a writer waits, which holds
// new readers back), and the writer may read and write again. A reader that asks to write
// gives up its reads while it waits, so another writer may go first: BeginWrite then answers
// false (true when no other writer held the lock since the call). Every Begin needs its End
// on the same thread.
class TMultiReadExclusiveWriteSynchronizer : public TObject {
 public:
  void BeginRead();
  void EndRead();
  bool BeginWrite();
  void EndWrite();

 private:
  int32_t ReadsOf(std::thread::id Id) const;

  // FLock guards every field below.
  std::mutex FLock;
  std::condition_variable FChanged;
  std::thread::id FWriter;
  int32_t FWriteDepth = 0;
  // Read holds of the threads that do not write; the writer's own reads are not counted here.
  int32_t FReaders = 0;
  int32_t FWaitingWriters = 0;
  uint64_t FWriteCount = 0;
  std::unordered_map<std::thread::id, int32_t> FReadCounts;
};

// An event in the process, manual or automatic reset.
class TEvent : public TSynchroObject {
 public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false) : FManualReset(ManualReset), FSet(InitialState) {}
  void SetEvent();
  void ResetEvent();
  // wrSignaled when the event is (or becomes) set within Timeout ms, else wrTimeout.
  // An automatic-reset event is reset by the wait that saw it set.
  TWaitResult WaitFor(uint32_t Timeout = INFINITE) override;
  void Acquire() override { WaitFor(INFINITE); }
  void Release() override { SetEvent(); }

 private:
  // FLock guards FSet.
  std::mutex FLock;
  std::condition_variable FCond;
  const bool FManualReset;
  bool FSet;
};

// Delphi's TSimpleEvent: a manual-reset event, initially reset.
class TSimpleEvent : public TEvent {
 public:
  TSimpleEvent() : TEvent(true, false) {}
};

// Delphi's TInterlocked on plain variables (through std::atomic_ref, so the variable must be
// naturally aligned). All operations are sequentially consistent; results as Delphi's.
struct TInterlocked {
  template <typename T>
  static T Increment(T& Target) {
    return std::atomic_ref<T>(Target).fetch_add(1) + 1;
  }
  template <typename T>
  static T Decrement(T& Target) {
    return std::atomic_ref<T>(Target).fetch_sub(1) - 1;
  }
  // Returns the new value.
  template <typename T>
  static T Add(T& Target, T Increment) {
    return std::atomic_ref<T>(Target).fetch_add(Increment) + Increment;
  }
  // Stores Value, returns the previous content.
  template <typename T>
  static T Exchange(T& Target, T Value) {
    return std::atomic_ref<T>(Target).exchange(Value);
  }
  // Stores Value when Target equals Comparand; returns the previous content either way.
  template <typename T>
  static T CompareExchange(T& Target, T Value, T Comparand) {
    std::atomic_ref<T>(Target).compare_exchange_strong(Comparand, Value);
    return Comparand;
  }
  // A full-barrier read.
  template <typename T>
  static T Read(T& Target) {
    return std::atomic_ref<T>(Target).load();
  }
};
