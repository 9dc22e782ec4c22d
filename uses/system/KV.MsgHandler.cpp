#include "KV.MsgHandler.h"

#include "KV.EventObj.h"

#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// GLogLock guards GLog.
std::mutex GLogLock;
TkvMsgHandlerLogProc GLog;

String ExceptionText(std::exception_ptr E) {
  try {
    std::rethrow_exception(E);
  } catch (const Exception& X) {
    return String(X.ClassName()) + u": " + X.Message();
  } catch (const std::exception& X) {
    return UTF8ToUTF16(X.what());
  } catch (...) {
    return u"unknown exception";
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvMsgHandleMsg
// ---------------------------------------------------------------------------

void TkvMsgHandleMsg::SetHandle(const Ref<IkvMsgHandle>& Value) { ExchangeInterface(FIHandle, Value); }

// ---------------------------------------------------------------------------
// TkvMsgHandle
// ---------------------------------------------------------------------------

TkvMsgHandle::~TkvMsgHandle() { SetConnected(false); }

void TkvMsgHandle::ReplaceEvent(std::unique_ptr<const TkvMsgHandlerEvent> New) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  std::swap(FOnMsgEvent, New);
  if (New && FDepth > 0) FRetired.push_back(std::move(New));
  // Otherwise the old event is destroyed here, under the lock: no delivery runs it.
}

void TkvMsgHandle::SetOnMsgEvent(const TkvMsgHandlerEvent& Event) {
  ReplaceEvent(Event ? std::make_unique<const TkvMsgHandlerEvent>(Event) : nullptr);
}

void TkvMsgHandle::SetConnected(bool Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  if (!Value) ReplaceEvent(nullptr);
  FConnected = Value;
}

void TkvMsgHandle::ConnectEvent(const TkvMsgHandlerEvent& Event) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  SetOnMsgEvent(Event);
  SetConnected(true);
}

bool TkvMsgHandle::Connected() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FConnected;
}

void TkvMsgHandle::DeliverMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  DeliverMsgLocked(Msg);
}

void TkvMsgHandle::DeliverMethod(const TkvMsgMethod& Method) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  DeliverMethodLocked(Method);
}

void TkvMsgHandle::ReleaseRefs(int32_t N) noexcept {
  if (N > 0 && FRefCount.fetch_sub(N, std::memory_order_acq_rel) == N) delete this;
}

void TkvMsgHandle::DeliverMsgLocked(const Ref<IkvMsgHandleMsg>& Msg) {
  if (!FConnected || !FOnMsgEvent) return;
  struct TDepth {
    TkvMsgHandle& H;
    explicit TDepth(TkvMsgHandle& AH) : H(AH) { ++H.FDepth; }
    ~TDepth() {
      if (--H.FDepth == 0) H.FRetired.clear();
    }
  } Depth(*this);
  (*FOnMsgEvent)(Msg);
}

void TkvMsgHandle::DeliverMethodLocked(const TkvMsgMethod& Method) {
  if (FConnected && Method) Method();
}

void TkvMsgHandle::Queue(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Instance().DispatchPlain(this, Msg, wParam, lParam, false, false, false);
}
void TkvMsgHandle::Queue(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Instance().DispatchOmni(this, Msg, OmniValue, false, false, false);
}
void TkvMsgHandle::Queue(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::Instance().DispatchMeth(this, aMethod, false, false, false);
}
void TkvMsgHandle::Direct(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Instance().DispatchPlain(this, Msg, wParam, lParam, false, true, false);
}
void TkvMsgHandle::Direct(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Instance().DispatchOmni(this, Msg, OmniValue, false, true, false);
}
void TkvMsgHandle::Direct(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::Instance().DispatchMeth(this, aMethod, false, true, false);
}
void TkvMsgHandle::PostMessage(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Instance().DispatchPlain(this, Msg, wParam, lParam, false, false, true);
}
void TkvMsgHandle::PostMessage(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Instance().DispatchOmni(this, Msg, OmniValue, false, false, true);
}
void TkvMsgHandle::PostMessage(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::Instance().DispatchMeth(this, aMethod, false, false, true);
}
void TkvMsgHandle::SendMessage(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Instance().DispatchPlain(this, Msg, wParam, lParam, true, false, false);
}
void TkvMsgHandle::SendMessage(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Instance().DispatchOmni(this, Msg, OmniValue, true, false, false);
}
void TkvMsgHandle::SendMessage(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::Instance().DispatchMeth(this, aMethod, true, false, false);
}

// ---------------------------------------------------------------------------
// TkvMsgHandler: the dispatcher
// ---------------------------------------------------------------------------

namespace {

TkvMsgHandle* AsHandle(const Ref<IkvMsgHandle>& H) { return H ? H->MsgHandleObject() : nullptr; }

}  // namespace

TkvMsgHandler::TkvMsgHandler() = default;

TkvMsgHandler::~TkvMsgHandler() {
  if (FSpare) FSpare->_Release();
  TEntry E;
  while (FMsgQueue.TryDequeue(E)) {
    if (E.Message) E.Message->_Release();
    if (E.Handle) E.Handle->_Release();
  }
}

TkvMsgHandler& TkvMsgHandler::Instance() {
  // Kept to the end of the process: workers may still send while the program ends.
  static TkvMsgHandler* P = [] {
    auto* D = new TkvMsgHandler;
    D->_AddRef();
    (void)SyncEventObj();  // the main thread's waits must see the drains that are queued
    return D;
  }();
  return *P;
}

Ref<IkvMsgHandle> TkvMsgHandler::NewMethodHandle() {
  Ref<TkvMsgHandle> H(new TkvMsgHandle);
  H->Connect();
  return H;
}

Ref<IkvMsgHandle> TkvMsgHandler::NewMsgHandle(const TkvMsgHandlerEvent& OnMsgEvent) {
  Ref<TkvMsgHandle> H(new TkvMsgHandle);
  H->ConnectEvent(OnMsgEvent);
  return H;
}

void TkvMsgHandler::Report(int64_t Msg, std::exception_ptr E) {
  String Text =
      u"Exception in a message receiver (message " + UTF8ToUTF16(std::to_string(Msg)) + u"): " + ExceptionText(E);
  TkvMsgHandlerLogProc Log;
  {
    std::lock_guard<std::mutex> L(GLogLock);
    Log = GLog;
  }
  try {
    if (Log)
      Log(Text);
    else
      std::fprintf(stderr, "%s\n", UTF16ToUTF8(Text).c_str());
  } catch (...) {
    // A failing log must not stop the drain.
  }
}

// Delivers one entry and releases its references. Each message on its own: an exception goes to
// the sender that waits for this very message, else to the log; it never stops the messages
// behind it nor reaches another sender.
void TkvMsgHandler::DeliverEntry(const TEntry& E, int32_t& HandleRefs) {
  TkvMsgHandle* H = E.Handle;
  TkvMsgHandleMsg* M = E.Message;
  Ref<IkvMsgHandleMsg> MsgRef;
  const bool Plain = !M;
  if (!Plain) {
    MsgRef = Ref<IkvMsgHandleMsg>::Adopt(M);
    ++HandleRefs;
  } else {
    if (FSpare) {
      M = std::exchange(FSpare, nullptr);
      MsgRef = Ref<IkvMsgHandleMsg>::Adopt(M);
    } else {
      M = new TkvMsgHandleMsg;
      MsgRef = Ref<IkvMsgHandleMsg>(M);
    }
    M->FMsg = E.Msg;
    M->FwParam = E.wParam;
    M->FlParam = E.lParam;
    M->FIHandle = Ref<IkvMsgHandle>::Adopt(H);  // the entry's reference
  }
  try {
    if (M->FMethod)
      H->DeliverMethodLocked(M->FMethod);
    else
      H->DeliverMsgLocked(MsgRef);
  } catch (...) {
    if (M->FSenderWaits)
      M->FError = std::current_exception();
    else
      Report(M->FMsg, std::current_exception());
  }
  if (M->FSenderWaits) {
    // MsgRef keeps M alive here even when the sender returns at once.
    M->FDelivered.store(true, std::memory_order_release);
    M->FDelivered.notify_all();
  }
  // A plain message that no receiver kept is kept for the next one.
  // (Acquire: the reuse follows the last use by others, who released with acq_rel.)
  if (Plain && M->FRefCount.load(std::memory_order_acquire) == 1) {
    IkvMsgHandle* P = M->FIHandle.detach();
    if (P == static_cast<IkvMsgHandle*>(H))
      ++HandleRefs;
    else if (P)
      P->_Release();  // the receiver gave the message another handle
    M->FMsg = M->FwParam = M->FlParam = M->FMsgResult = 0;
    M->FOmniValue.Clear();
    M->FMethod = nullptr;
    if (!FSpare) {
      MsgRef.detach();
      FSpare = M;
    }
  }
}

void TkvMsgHandler::DrainQueue(TkvMsgHandleMsg* Until) {
  // From here on, a new message needs a drain of its own. Either a sender sees the flag clear
  // (and requests another drain) or this drain sees its entry: the fence here pairs with the
  // one in ClaimDrainRequest. ThreadSanitizer does not model fences: there the flag is
  // exchanged on both sides, which orders the same way at the cost of contention.
#if defined(__SANITIZE_THREAD__)
  FDrainPending.exchange(false, std::memory_order_acq_rel);
#else
  FDrainPending.store(false, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
  const auto UntilDone = [Until] { return Until && Until->FDelivered.load(std::memory_order_acquire); };
  TEntry E;
  for (;;) {
    if (UntilDone()) return;  // what follows rides on the drains its senders requested
    if (!FMsgQueue.TryDequeue(E)) {
      if (!Until) return;
      // The ring reports empty also while the cell at its head is claimed by a sender that has
      // not filled it yet; the waiting sender's message may be behind it.
      if (FMsgQueue.Count() == 0) return;
      std::this_thread::yield();
      continue;
    }
    bool Have = true;
    while (Have) {
      // The entries that follow for the same handle are delivered under one taking of its lock;
      // the references they held on it are given back together, after the lock.
      TkvMsgHandle* H = E.Handle;
      H->_AddRef();  // keeps H alive while its lock is held
      int32_t Refs = 1;
      {
        std::lock_guard<std::recursive_mutex> L(H->FLock);
        do {
          DeliverEntry(E, Refs);
          Have = !UntilDone() && FMsgQueue.TryDequeue(E);
        } while (Have && E.Handle == H);
      }
      H->ReleaseRefs(Refs);
    }
  }
}

bool TkvMsgHandler::ClaimDrainRequest() {
#if defined(__SANITIZE_THREAD__)
  return !FDrainPending.exchange(true, std::memory_order_acq_rel);
#else
  // The entry just queued is ordered before the look at the flag, so that a drain that cleared
  // the flag meanwhile sees the entry. Reading first keeps the senders from fighting over the
  // flag's cache line while a drain is pending.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (FDrainPending.load(std::memory_order_relaxed)) return false;
  return !FDrainPending.exchange(true, std::memory_order_acq_rel);
#endif
}

void TkvMsgHandler::RequestDrain(bool send, bool post, TkvMsgHandleMsg* Until) {
  if (send) {
    if (IsMainThread())
      DrainQueue(Until);
    else
      TThread::Synchronize(nullptr, [this, Until] { DrainQueue(Until); });
    return;
  }
  if (!post && IsMainThread()) {
    DrainQueue(Until);  // Queue on the main thread: at once
    return;
  }
  // A drain that is requested and has not started yet will deliver this message too.
  if (!ClaimDrainRequest()) return;
  try {
    if (post)
      TThread::ForceQueue(nullptr, [this] { DrainQueue(); });
    else
      TThread::Queue(nullptr, [this] { DrainQueue(); });
  } catch (...) {
    FDrainPending.store(false);
    throw;
  }
}

void TkvMsgHandler::Enqueue(const TEntry& E) {
  // A full queue: drain it (the main thread itself, a worker by waiting for the main thread).
  while (!FMsgQueue.Enqueue(E)) {
    if (IsMainThread())
      DrainQueue();
    else
      TThread::Synchronize(nullptr, [this] { DrainQueue(); });
  }
}

// M holds the message; H is its handle (ours), or null when it is another kind of handle.
void TkvMsgHandler::DispatchEntry(Ref<TkvMsgHandleMsg> M, TkvMsgHandle* H, bool send, bool direct, bool post) {
  if (!H) return;
  if (direct) {
    if (M->FMethod)
      H->DeliverMethod(M->FMethod);
    else
      H->DeliverMsg(Ref<IkvMsgHandleMsg>(M.get()));
    return;
  }
  M->FSenderWaits = send || (!post && IsMainThread());
  H->_AddRef();
  TEntry E;
  E.Handle = H;
  E.Message = M.get();
  M->_AddRef();
  Enqueue(E);
  RequestDrain(send, post, M->FSenderWaits ? M.get() : nullptr);
  if (!M->FSenderWaits) return;
  // A worker's drain may have found its message taken by a drain further out on the main
  // thread's stack (a receiver that runs the call queue): that one delivers it.
  M->FDelivered.wait(false, std::memory_order_acquire);
  if (M->FError) std::rethrow_exception(std::exchange(M->FError, nullptr));
}

void TkvMsgHandler::Dispatch(const Ref<IkvMsgHandleMsg>& Msg, bool send, bool direct, bool post) {
  Ref<TkvMsgHandleMsg> M(dynamic_cast<TkvMsgHandleMsg*>(Msg.get()));
  if (!M) return;
  DispatchEntry(M, AsHandle(M->FIHandle), send, direct, post);
}

void TkvMsgHandler::DispatchPlain(TkvMsgHandle* H, int64_t Msg, int64_t wParam, int64_t lParam, bool send, bool direct,
                                  bool post) {
  if (!H) return;
  if (!send && !direct && (post || !IsMainThread())) {
    // Nobody waits for this message: it travels as numbers.
    TEntry E;
    E.Handle = H;
    H->_AddRef();
    E.Msg = Msg;
    E.wParam = wParam;
    E.lParam = lParam;
    Enqueue(E);
    RequestDrain(false, post, nullptr);
    return;
  }
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMsg = Msg;
  M->FwParam = wParam;
  M->FlParam = lParam;
  M->SetHandle(Ref<IkvMsgHandle>(H));
  DispatchEntry(M, H, send, direct, post);
}

void TkvMsgHandler::DispatchOmni(TkvMsgHandle* H, uint16_t Msg, const TOmniValue& OmniValue, bool send, bool direct,
                                 bool post) {
  if (!H) return;
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMsg = Msg;
  M->FOmniValue = OmniValue;
  M->SetHandle(Ref<IkvMsgHandle>(H));
  DispatchEntry(M, H, send, direct, post);
}

void TkvMsgHandler::DispatchMeth(TkvMsgHandle* H, const TkvMsgMethod& aMethod, bool send, bool direct, bool post) {
  if (!H) return;
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMethod = aMethod;
  M->SetHandle(Ref<IkvMsgHandle>(H));
  DispatchEntry(M, H, send, direct, post);
}

void TkvMsgHandler::DispatchMsg(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam, bool send,
                                bool direct, bool post) {
  DispatchPlain(AsHandle(Handle), Msg, wParam, lParam, send, direct, post);
}

void TkvMsgHandler::DispatchOmniMsg(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue,
                                    bool send, bool direct, bool post) {
  DispatchOmni(AsHandle(Handle), Msg, OmniValue, send, direct, post);
}

void TkvMsgHandler::DispatchMethod(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod, bool send, bool direct,
                                   bool post) {
  DispatchMeth(AsHandle(Handle), aMethod, send, direct, post);
}

// Class operations

Ref<IkvMsgHandle> TkvMsgHandler::CreateMsgHandle(const TkvMsgHandlerEvent& OnMsgEvent) {
  return Instance().NewMsgHandle(OnMsgEvent);
}

Ref<IkvMsgHandle> TkvMsgHandler::CreateMethodHandle() { return Instance().NewMethodHandle(); }

void TkvMsgHandler::RemoveHandle(Ref<IkvMsgHandle>& Handle) {
  Ref<IkvMsgHandle> H = Handle;
  if (!H) return;
  H->Disconnect();
  Handle = nullptr;
}

void TkvMsgHandler::Queue(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam) {
  Instance().DispatchMsg(Handle, Msg, wParam, lParam, false, false, false);
}
void TkvMsgHandler::Queue(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue) {
  Instance().DispatchOmniMsg(Handle, Msg, OmniValue, false, false, false);
}
void TkvMsgHandler::Queue(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod) {
  Instance().DispatchMethod(Handle, aMethod, false, false, false);
}
void TkvMsgHandler::PostMessage(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam) {
  Instance().DispatchMsg(Handle, Msg, wParam, lParam, false, false, true);
}
void TkvMsgHandler::PostMessage(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue) {
  Instance().DispatchOmniMsg(Handle, Msg, OmniValue, false, false, true);
}
void TkvMsgHandler::PostMessage(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod) {
  Instance().DispatchMethod(Handle, aMethod, false, false, true);
}
void TkvMsgHandler::SendMessage(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam) {
  Instance().DispatchMsg(Handle, Msg, wParam, lParam, true, false, false);
}
void TkvMsgHandler::SendMessage(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue) {
  Instance().DispatchOmniMsg(Handle, Msg, OmniValue, true, false, false);
}
void TkvMsgHandler::SendMessage(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod) {
  Instance().DispatchMethod(Handle, aMethod, true, false, false);
}
void TkvMsgHandler::Direct(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam) {
  Instance().DispatchMsg(Handle, Msg, wParam, lParam, false, true, false);
}
void TkvMsgHandler::Direct(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue) {
  Instance().DispatchOmniMsg(Handle, Msg, OmniValue, false, true, false);
}
void TkvMsgHandler::Direct(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod) {
  Instance().DispatchMethod(Handle, aMethod, false, true, false);
}

TkvMsgHandlerLogProc TkvMsgHandler::SetExceptionLog(TkvMsgHandlerLogProc Proc) {
  std::lock_guard<std::mutex> L(GLogLock);
  std::swap(GLog, Proc);
  return Proc;
}

int32_t TkvMsgHandler::QueuedCount() { return static_cast<int32_t>(Instance().FMsgQueue.Count()); }
