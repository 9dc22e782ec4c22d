// The cross-thread message dispatcher: a receiver that lives on the main thread creates a
// message handle carrying its message event; any thread sends messages to the handle, and the
// dispatcher delivers them, normally on the main thread. Delivery modes:
//   Queue        queued; from a worker delivered later on the main thread, on the main thread
//                delivered before Queue returns;
//   PostMessage  queued; always delivered later from the main thread's loop;
//   SendMessage  queued; a worker is blocked until the main thread delivered it, on the main
//                thread it is delivered at once;
//   Direct       delivered at once on the calling thread.
// Messages go through one bounded queue of 10000 entries, drained on the main thread through the
// run-time library's main-thread call queue (TThread::Queue / ForceQueue / Synchronize, run by
// CheckSynchronize). A full queue never loses a message: a worker waits until the main thread
// drained it, the main thread drains it itself.
#pragma once

#include "KV.CriticalSection.h"
#include "OtlComm.h"
#include "OtlCommon.h"
#include "System.Thread.h"
#include "System.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvMsgHandle;

// The receiver's event.
using TkvMsgHandlerEvent = std::function<void(const Ref<IkvMsgHandleMsg>& Msg)>;
// The method of a method message.
using TkvMsgMethod = TThreadMethod;
// Where exceptions from receivers go that no waiting sender takes (the default writes stderr).
using TkvMsgHandlerLogProc = std::function<void(const String& Text)>;

// One message: (Msg, wParam, lParam), (Msg, OmniValue) or (Method).
class IkvMsgHandleMsg : public virtual IInterface {
 public:
  virtual int64_t Msg() = 0;
  virtual int64_t wParam() = 0;
  virtual int64_t lParam() = 0;
  virtual int64_t MsgResult() = 0;
  virtual void SetMsgResult(int64_t Value) = 0;
  virtual TOmniValue OmniValue() = 0;
  virtual void SetOmniValue(const TOmniValue& Value) = 0;
  virtual Ref<IkvMsgHandle> Handle() = 0;
  virtual void SetHandle(const Ref<IkvMsgHandle>& Value) = 0;
  virtual TkvMsgMethod Method() = 0;
  virtual void SetMethod(const TkvMsgMethod& Value) = 0;
};

// One receiver. The sending operations are those of TkvMsgHandler with this handle.
class IkvMsgHandle : public virtual IInterface {
 public:
  virtual void Queue(int64_t Msg, int64_t wParam, int64_t lParam) = 0;
  virtual void Queue(uint16_t Msg, const TOmniValue& OmniValue) = 0;
  virtual void Queue(const TkvMsgMethod& aMethod) = 0;
  virtual void Direct(int64_t Msg, int64_t wParam, int64_t lParam) = 0;
  virtual void Direct(uint16_t Msg, const TOmniValue& OmniValue) = 0;
  virtual void Direct(const TkvMsgMethod& aMethod) = 0;
  virtual void PostMessage(int64_t Msg, int64_t wParam, int64_t lParam) = 0;
  virtual void PostMessage(uint16_t Msg, const TOmniValue& OmniValue) = 0;
  virtual void PostMessage(const TkvMsgMethod& aMethod) = 0;
  virtual void SendMessage(int64_t Msg, int64_t wParam, int64_t lParam) = 0;
  virtual void SendMessage(uint16_t Msg, const TOmniValue& OmniValue) = 0;
  virtual void SendMessage(const TkvMsgMethod& aMethod) = 0;
  // Disconnected for good: no event or method call starts after it returns (a delivery running
  // on another thread finishes first). Re-entrant: an event may disconnect its own handle.
  virtual void Disconnect() = 0;

  // The dispatcher's own handle object behind this interface (null for any other).
  virtual TkvMsgHandle* MsgHandleObject() noexcept { return nullptr; }
};

class TkvMsgHandleMsg : public TInterfacedObject, public IkvMsgHandleMsg {
 public:
  int64_t Msg() override { return std::atomic_ref<int64_t>(FMsg).load(); }
  int64_t wParam() override { return std::atomic_ref<int64_t>(FwParam).load(); }
  int64_t lParam() override { return std::atomic_ref<int64_t>(FlParam).load(); }
  int64_t MsgResult() override { return std::atomic_ref<int64_t>(FMsgResult).load(); }
  void SetMsgResult(int64_t Value) override { std::atomic_ref<int64_t>(FMsgResult).exchange(Value); }
  TOmniValue OmniValue() override { return FOmniValue; }
  void SetOmniValue(const TOmniValue& Value) override { FOmniValue = Value; }
  Ref<IkvMsgHandle> Handle() override { return FIHandle; }
  void SetHandle(const Ref<IkvMsgHandle>& Value) override;
  TkvMsgMethod Method() override { return FMethod; }
  void SetMethod(const TkvMsgMethod& Value) override { FMethod = Value; }

 private:
  friend class TkvMsgHandler;
  int64_t FMsg = 0;
  int64_t FwParam = 0;
  int64_t FlParam = 0;
  TOmniValue FOmniValue;
  TkvMsgMethod FMethod;
  Ref<IkvMsgHandle> FIHandle;
  int64_t FMsgResult = 0;
  // The sender waits for this message (SendMessage, Queue on the main thread): an exception
  // its delivery raised is kept here and raised again in the sender, never elsewhere.
  bool FSenderWaits = false;
  std::exception_ptr FError;
  // Set (and waiters woken) once the delivery of a message its sender waits for is over, after
  // FError: the sender returns only then.
  std::atomic<bool> FDelivered{false};
};

class TkvMsgHandle : public TInterfacedObject, public IkvMsgHandle {
 public:
  TkvMsgHandle() = default;

  void Queue(int64_t Msg, int64_t wParam, int64_t lParam) override;
  void Queue(uint16_t Msg, const TOmniValue& OmniValue) override;
  void Queue(const TkvMsgMethod& aMethod) override;
  void Direct(int64_t Msg, int64_t wParam, int64_t lParam) override;
  void Direct(uint16_t Msg, const TOmniValue& OmniValue) override;
  void Direct(const TkvMsgMethod& aMethod) override;
  void PostMessage(int64_t Msg, int64_t wParam, int64_t lParam) override;
  void PostMessage(uint16_t Msg, const TOmniValue& OmniValue) override;
  void PostMessage(const TkvMsgMethod& aMethod) override;
  void SendMessage(int64_t Msg, int64_t wParam, int64_t lParam) override;
  void SendMessage(uint16_t Msg, const TOmniValue& OmniValue) override;
  void SendMessage(const TkvMsgMethod& aMethod) override;
  void Disconnect() override { SetConnected(false); }
  TkvMsgHandle* MsgHandleObject() noexcept override { return this; }

  void SetOnMsgEvent(const TkvMsgHandlerEvent& Event);
  // False also clears the event.
  void SetConnected(bool Value);
  void Connect() { SetConnected(true); }
  void ConnectEvent(const TkvMsgHandlerEvent& Event);
  bool Connected();

 protected:
  // Disconnects first.
  ~TkvMsgHandle() override;

 private:
  friend class TkvMsgHandler;
  void DeliverMsg(const Ref<IkvMsgHandleMsg>& Msg);
  void DeliverMethod(const TkvMsgMethod& Method);
  // The same with FLock held by the caller.
  void DeliverMsgLocked(const Ref<IkvMsgHandleMsg>& Msg);
  void DeliverMethodLocked(const TkvMsgMethod& Method);
  // Gives back N references at once.
  void ReleaseRefs(int32_t N) noexcept;

  void ReplaceEvent(std::unique_ptr<const TkvMsgHandlerEvent> New);

  // FLock guards FOnMsgEvent, FConnected, FDepth and FRetired and is held while the event or a
  // method runs.
  std::recursive_mutex FLock;
  std::unique_ptr<const TkvMsgHandlerEvent> FOnMsgEvent;
  bool FConnected = false;
  // Deliveries running (on the thread that holds FLock), and the events replaced or cleared
  // meanwhile: they stay alive until the outermost delivery returns, since one of them may be
  // the event that disconnected its own handle.
  int32_t FDepth = 0;
  std::vector<std::unique_ptr<const TkvMsgHandlerEvent>> FRetired;
};

class IkvMsgHandler : public virtual IInterface {
 public:
  virtual Ref<IkvMsgHandle> NewMethodHandle() = 0;
  virtual Ref<IkvMsgHandle> NewMsgHandle(const TkvMsgHandlerEvent& OnMsgEvent) = 0;
  virtual void Dispatch(const Ref<IkvMsgHandleMsg>& Msg, bool send, bool direct, bool post) = 0;
  virtual void DispatchMsg(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam, bool send,
                           bool direct, bool post) = 0;
  virtual void DispatchOmniMsg(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue, bool send,
                               bool direct, bool post) = 0;
  virtual void DispatchMethod(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod, bool send, bool direct,
                              bool post) = 0;
};

// The process holds one dispatcher, made on first use and kept to the end of the process; all
// code reaches it through the class operations. Any thread may send.
class TkvMsgHandler : public TInterfacedObject, public IkvMsgHandler {
 public:
  // Room of the message queue.
  static constexpr int32_t QueueSize = 10000;

  // A new connected handle whose messages go to OnMsgEvent.
  static Ref<IkvMsgHandle> CreateMsgHandle(const TkvMsgHandlerEvent& OnMsgEvent);
  // A new connected handle without an event: it serves method messages and drops the others.
  static Ref<IkvMsgHandle> CreateMethodHandle();
  // Disconnects Handle (when not null) and sets the caller's variable to null.
  static void RemoveHandle(Ref<IkvMsgHandle>& Handle);

  // Each does nothing when Handle is null.
  static void Queue(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam);
  static void Queue(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue);
  static void Queue(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod);
  static void PostMessage(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam);
  static void PostMessage(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue);
  static void PostMessage(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod);
  static void SendMessage(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam);
  static void SendMessage(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue);
  static void SendMessage(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod);
  static void Direct(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam);
  static void Direct(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue);
  static void Direct(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod);

  // Installs where exceptions from receivers are reported that no waiting sender takes (messages
  // sent with PostMessage, or with Queue from a worker, or delivered by a drain on behalf of
  // another sender); returns the previous procedure. Null restores the default (stderr).
  static TkvMsgHandlerLogProc SetExceptionLog(TkvMsgHandlerLogProc Proc);
  // Messages waiting in the queue (a snapshot).
  static int32_t QueuedCount();

  // IkvMsgHandler
  Ref<IkvMsgHandle> NewMethodHandle() override;
  Ref<IkvMsgHandle> NewMsgHandle(const TkvMsgHandlerEvent& OnMsgEvent) override;
  void Dispatch(const Ref<IkvMsgHandleMsg>& Msg, bool send, bool direct, bool post) override;
  void DispatchMsg(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam, bool send, bool direct,
                   bool post) override;
  void DispatchOmniMsg(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue, bool send,
                       bool direct, bool post) override;
  void DispatchMethod(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod, bool send, bool direct,
                      bool post) override;

 protected:
  ~TkvMsgHandler() override;

 private:
  friend class TkvMsgHandle;
  TkvMsgHandler();
  static TkvMsgHandler& Instance();
  // Delivers what is queued, on the main thread, in the order queued. Without Until it stops when
  // the queue looks empty (a cell that a sender claimed but has not filled yet also ends it: that
  // sender requests a drain of its own). With Until, the message of a waiting sender, it goes on,
  // waiting out such cells, until Until was delivered, or the queue is empty to the last claim
  // (Until is then being delivered by a drain further out on the main thread's stack).
  void DrainQueue(TkvMsgHandleMsg* Until = nullptr);
  void RequestDrain(bool send, bool post, TkvMsgHandleMsg* Until);
  // True when the caller is to request a drain: none is pending that has not started yet.
  bool ClaimDrainRequest();
  static void Report(int64_t Msg, std::exception_ptr E);

  // One queued message: the handle and, for the value and method forms and for a sender that
  // waits, the message object, both as counted references the entry owns. The plain
  // (Msg, wParam, lParam) form travels as numbers; its message object is made when it is
  // delivered, on the main thread, so the hot path allocates nothing on the sending thread.
  struct TEntry {
    TkvMsgHandle* Handle = nullptr;
    TkvMsgHandleMsg* Message = nullptr;
    int64_t Msg = 0, wParam = 0, lParam = 0;
  };
  void Enqueue(const TEntry& E);
  // Delivers E with its handle's lock held; the references E held on its handle that are given
  // back are counted in HandleRefs, to be released at once after the lock.
  void DeliverEntry(const TEntry& E, int32_t& HandleRefs);
  void DispatchEntry(Ref<TkvMsgHandleMsg> M, TkvMsgHandle* H, bool send, bool direct, bool post);
  void DispatchPlain(TkvMsgHandle* H, int64_t Msg, int64_t wParam, int64_t lParam, bool send, bool direct, bool post);
  void DispatchOmni(TkvMsgHandle* H, uint16_t Msg, const TOmniValue& OmniValue, bool send, bool direct, bool post);
  void DispatchMeth(TkvMsgHandle* H, const TkvMsgMethod& aMethod, bool send, bool direct, bool post);

  // The threading library's bounded multi-producer ring (the core of TOmniMessageQueue), with
  // entries that move without allocating.
  rtl_detail::TBoundedQueue<TEntry> FMsgQueue{QueueSize};
  // A message object of the plain form that no receiver kept, for the next one (one counted
  // reference; the main thread only).
  TkvMsgHandleMsg* FSpare = nullptr;
  // A drain requested with Queue / ForceQueue that has not started yet: later messages ride on it.
  // Every sender reads it, so it has a cache line of its own: FSpare beside it is written by the
  // drain for every message, and each write would take the line away from the senders.
  alignas(64) std::atomic<bool> FDrainPending{false};
};
