// Events for threads of one process: TkvEventObj, a reference-counted manual-reset event behind
// IkvEventObj, with null-safe class operations and waits on up to 64 events (any or all); the
// process-wide SyncEventObj, set whenever work is queued for the main thread; and
// ExchangeInterface / ClearInterface for references shared between threads.
//
// Events are condition-variable events with a list of waiters, so that one wait covers several
// events. An event's Handle is a file descriptor: an eventfd that mirrors the event's state,
// made on first request, or a descriptor the event only borrows (an inotify descriptor, the
// main-thread queue's eventfd); waits that include a borrowed descriptor poll.
//
// On the main thread every wait that may block keeps running the main-thread call queue
// (CheckSynchronize) while it waits, so a worker blocked in TThread::Synchronize (and so in the
// dispatcher's SendMessage) can finish while the main thread waits for it. An exception raised
// by a queued call leaves the wait.
#pragma once

#include "System.IOUtils.h"  // THandle
#include "System.Thread.h"   // INFINITE
#include "System.h"

#include <array>
#include <atomic>
#include <cstdint>

// Results of waits.
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_ABANDONED = 0x80;
inline constexpr uint32_t WAIT_ABANDONED_0 = 0x80;
inline constexpr uint32_t WAIT_IO_COMPLETION = 0xC0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
// The most events one wait takes.
inline constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;
// Wake mask of MsgWaitForMultipleObjects: all input (any nonzero mask has the same effect).
inline constexpr uint32_t QS_ALLINPUT = 0x04FF;
inline constexpr uint32_t QS_SENDMESSAGE = 0x0040;

class IkvEventObj : public virtual IInterface {
 public:
  // Sets the event when it was created set, else resets it.
  virtual void Default() = 0;
  virtual void SetEvent() = 0;
  virtual void ResetEvent() = 0;
  virtual bool IsSet() = 0;
  // Events of this process are never abandoned: false.
  virtual bool IsAbandoned() = 0;
  // WAIT_OBJECT_0 when the event is or becomes set within Timeout ms, WAIT_TIMEOUT otherwise,
  // WAIT_FAILED when the wait failed.
  virtual uint32_t WaitFor(uint32_t Timeout) = 0;
  virtual bool WaitForSet(uint32_t Timeout) = 0;
  // The descriptor that is readable while the event is set (see the header comment); -1 when
  // none could be made.
  virtual THandle Handle() = 0;
  // From now on the event wraps Value, a descriptor it borrows and never closes: it counts as
  // set while Value is readable; SetEvent and ResetEvent then do nothing.
  virtual void SetHandle(THandle Value) = 0;
};

using TkvEventObjArray = std::array<Ref<IkvEventObj>, MAXIMUM_WAIT_OBJECTS>;
using PkvEventObjArray = TkvEventObjArray*;
using TkvEventHandlesArray = std::array<THandle, MAXIMUM_WAIT_OBJECTS>;

namespace kv_detail {
struct TkvEventCore;
struct TkvEventAccess;
}  // namespace kv_detail

class TkvEventObj : public TInterfacedObject, public IkvEventObj {
 public:
  // Tag of the constructor that wraps a borrowed descriptor.
  struct TBorrowed {
    THandle Handle;
  };

  // An event with that initial state (reset by default).
  explicit TkvEventObj(bool InitialSet = false);
  // Wraps a descriptor the caller owns (for example an inotify descriptor): the event makes no
  // event of its own state and never closes the descriptor.
  explicit TkvEventObj(TBorrowed Borrowed);

  void Default() override;
  void SetEvent() override;
  void ResetEvent() override;
  bool IsSet() override { return WaitFor(0) == WAIT_OBJECT_0; }
  bool IsAbandoned() override { return WaitFor(0) == WAIT_ABANDONED; }
  uint32_t WaitFor(uint32_t Timeout) override;
  bool WaitForSet(uint32_t Timeout) override { return WaitFor(Timeout) == WAIT_OBJECT_0; }
  THandle Handle() override;
  void SetHandle(THandle Value) override;
  bool InitialSet() const noexcept { return FInitialSet; }
  bool HandleOverride() const noexcept { return FHandleOverride.load(); }

  // Null-safe class operations; each holds a reference for the length of the call.
  static void Default(const Ref<IkvEventObj>& Event);
  static void SetEvent(const Ref<IkvEventObj>& Event);
  static void ResetEvent(const Ref<IkvEventObj>& Event);
  static bool IsSet(const Ref<IkvEventObj>& Event);                          // null: false
  static bool IsAbandoned(const Ref<IkvEventObj>& Event);                    // null: true
  static uint32_t WaitFor(const Ref<IkvEventObj>& Event, uint32_t Timeout);  // null: WAIT_ABANDONED
  static bool WaitForSet(const Ref<IkvEventObj>& Event, uint32_t Timeout);   // null: false

  // Polls the first Count events without waiting, in array order (null entries are skipped).
  // Any: WAIT_OBJECT_0 + the index of the first set event, else WAIT_TIMEOUT. All: WAIT_OBJECT_0
  // when all are set, else WAIT_TIMEOUT. Another result of an entry (failure) is returned at once.
  static uint32_t QuickCheck(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool bWaitAll);
  static uint32_t QuickCheck(uint32_t Count, const TkvEventObjArray& EventObjs, bool bWaitAll) {
    return QuickCheck(Count, EventObjs.data(), bWaitAll);
  }
  // The handles of the first Count entries (-1 for null entries and the rest of the array).
  static TkvEventHandlesArray GetEventHandles(uint32_t Count, const Ref<IkvEventObj>* EventObjs);
  static TkvEventHandlesArray GetEventHandles(uint32_t Count, const TkvEventObjArray& EventObjs) {
    return GetEventHandles(Count, EventObjs.data());
  }
  // QuickCheck, then a wait of up to Timeout ms (INFINITE: no limit) for any or all of the first
  // Count events (1 to 64, each assigned). Results: WAIT_OBJECT_0 + index (any), WAIT_OBJECT_0
  // (all), WAIT_TIMEOUT, or WAIT_FAILED for a bad Count, a null entry or a failed poll.
  // "All" means all set at one moment.
  static uint32_t WaitForMultipleObjects(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool bWaitAll,
                                         uint32_t Timeout);
  static uint32_t WaitForMultipleObjects(uint32_t Count, const TkvEventObjArray& EventObjs, bool bWaitAll,
                                         uint32_t Timeout) {
    return WaitForMultipleObjects(Count, EventObjs.data(), bWaitAll, Timeout);
  }
  // WaitForMultipleObjects that also ends when input arrives for the calling thread, with the
  // result WAIT_OBJECT_0 + Count. The main thread's input is the main-thread call queue: with a
  // nonzero dwWakeMask on the main thread, calls waiting in that queue end the wait (the caller
  // runs CheckSynchronize) instead of being run by the wait. Other threads have no input here.
  static uint32_t MsgWaitForMultipleObjects(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool fWaitAll,
                                            uint32_t Timeout, uint32_t dwWakeMask);
  static uint32_t MsgWaitForMultipleObjects(uint32_t Count, const TkvEventObjArray& EventObjs, bool fWaitAll,
                                            uint32_t Timeout, uint32_t dwWakeMask) {
    return MsgWaitForMultipleObjects(Count, EventObjs.data(), fWaitAll, Timeout, dwWakeMask);
  }

 protected:
  // Events live while references to them exist; nobody deletes one directly.
  ~TkvEventObj() override;

 private:
  friend struct kv_detail::TkvEventAccess;
  kv_detail::TkvEventCore* FCore;  // own state, owned
  const bool FInitialSet;
  std::atomic<bool> FHandleOverride{false};
  std::atomic<THandle> FBorrowed{-1};  // the borrowed descriptor while FHandleOverride
};

// The process-wide event that the main-thread call queue sets whenever a call is queued for the
// main thread and resets when CheckSynchronize takes the queued calls (through the queue's
// wake-up and reset hooks; a host that replaces those hooks must chain the previous ones). It
// exists from the first use to the end of the process.
const Ref<IkvEventObj>& SyncEventObj();

// Gives Value a new reference, stores it into Target with one atomic exchange and returns the
// previous content of Target, whose reference the caller now holds.
template <typename T>
Ref<T> ExchangeInterface(Ref<T>& Target, const Ref<T>& Value) {
  return Target.exchange(Value);
}

// ExchangeInterface(Target, null), releasing the previous content.
template <typename T>
void ClearInterface(Ref<T>& Target) {
  ExchangeInterface(Target, Ref<T>());
}

// Named events of this process: the mutex's companions of one name, which both sides "create"
// by that name. Opening a name that is open already gives the same event; the name is free
// again once the event's last reference has gone.
class TkvNamedEventObj : public TkvEventObj {
 public:
  // The event of Name; made (with InitialSet) when none of that name is open.
  static Ref<IkvEventObj> Create(const String& Name, bool InitialSet = false);

  const String& Name() const noexcept { return FName; }

 protected:
  ~TkvNamedEventObj() override;

 private:
  TkvNamedEventObj(const String& Name, bool InitialSet) : TkvEventObj(InitialSet), FName(Name) {}

  const String FName;
};
