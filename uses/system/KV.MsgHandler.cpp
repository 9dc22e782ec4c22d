#include "KV.MsgHandler.h"

#include "KV.EventObj.h"

#include <cstdio>
#include <mutex>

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

void TkvMsgHandle::SetOnMsgEvent(const TkvMsgHandlerEvent& Event) {
  auto New = Event ? std::make_shared<const TkvMsgHandlerEvent>(Event) : nullptr;
  std::lock_guard<std::recursive_mutex> L(FLock);
  FOnMsgEvent = std::move(New);
}

void TkvMsgHandle::SetConnected(bool Value) {
  std::shared_ptr<const TkvMsgHandlerEvent> Old;  // released after the lock
  std::lock_guard<std::recursive_mutex> L(FLock);
  if (!Value) Old = std::move(FOnMsgEvent);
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
  if (!FConnected || !FOnMsgEvent) return;
  std::shared_ptr<const TkvMsgHandlerEvent> Event = FOnMsgEvent;  // survives a Disconnect inside it
  (*Event)(Msg);
}

void TkvMsgHandle::DeliverMethod(const TkvMsgMethod& Method) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  if (FConnected && Method) Method();
}

void TkvMsgHandle::Queue(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Queue(Ref<IkvMsgHandle>(this), Msg, wParam, lParam);
}
void TkvMsgHandle::Queue(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Queue(Ref<IkvMsgHandle>(this), Msg, OmniValue);
}
void TkvMsgHandle::Queue(const TkvMsgMethod& aMethod) { TkvMsgHandler::Queue(Ref<IkvMsgHandle>(this), aMethod); }
void TkvMsgHandle::Direct(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::Direct(Ref<IkvMsgHandle>(this), Msg, wParam, lParam);
}
void TkvMsgHandle::Direct(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::Direct(Ref<IkvMsgHandle>(this), Msg, OmniValue);
}
void TkvMsgHandle::Direct(const TkvMsgMethod& aMethod) { TkvMsgHandler::Direct(Ref<IkvMsgHandle>(this), aMethod); }
void TkvMsgHandle::PostMessage(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::PostMessage(Ref<IkvMsgHandle>(this), Msg, wParam, lParam);
}
void TkvMsgHandle::PostMessage(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::PostMessage(Ref<IkvMsgHandle>(this), Msg, OmniValue);
}
void TkvMsgHandle::PostMessage(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::PostMessage(Ref<IkvMsgHandle>(this), aMethod);
}
void TkvMsgHandle::SendMessage(int64_t Msg, int64_t wParam, int64_t lParam) {
  TkvMsgHandler::SendMessage(Ref<IkvMsgHandle>(this), Msg, wParam, lParam);
}
void TkvMsgHandle::SendMessage(uint16_t Msg, const TOmniValue& OmniValue) {
  TkvMsgHandler::SendMessage(Ref<IkvMsgHandle>(this), Msg, OmniValue);
}
void TkvMsgHandle::SendMessage(const TkvMsgMethod& aMethod) {
  TkvMsgHandler::SendMessage(Ref<IkvMsgHandle>(this), aMethod);
}

// ---------------------------------------------------------------------------
// TkvMsgHandler: the dispatcher
// ---------------------------------------------------------------------------

TkvMsgHandler::TkvMsgHandler() : FMsgQueue(std::make_unique<TOmniMessageQueue>(QueueSize)) {}

TkvMsgHandler::~TkvMsgHandler() = default;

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

void TkvMsgHandler::Deliver(TkvMsgHandleMsg& M) {
  auto* H = dynamic_cast<TkvMsgHandle*>(M.FIHandle.get());
  if (!H) return;
  if (M.FMethod)
    H->DeliverMethod(M.FMethod);
  else
    H->DeliverMsg(Ref<IkvMsgHandleMsg>(&M));
}

void TkvMsgHandler::Report(const TkvMsgHandleMsg& M, std::exception_ptr E) {
  String Text = u"Exception in a message receiver (message " + UTF8ToUTF16(std::to_string(M.FMsg)) +
                u"): " + ExceptionText(E);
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

void TkvMsgHandler::DrainQueue() {
  // From here on, a new message needs a drain of its own.
  FDrainPending.store(false, std::memory_order_seq_cst);
  TOmniMessage Entry;
  while (FMsgQueue->TryDequeue(Entry)) {
    Ref<TkvMsgHandleMsg> M(dynamic_cast<TkvMsgHandleMsg*>(Entry.MsgData.AsInterface().get()));
    Entry.MsgData.Clear();
    if (!M) continue;
    // Each message on its own: an exception goes to the sender that waits for this very message,
    // else to the log; it never stops the messages behind it nor reaches another sender.
    try {
      Deliver(*M);
    } catch (...) {
      if (M->FSenderWaits)
        M->FError = std::current_exception();
      else
        Report(*M, std::current_exception());
    }
  }
}

void TkvMsgHandler::RequestDrain(bool send, bool post) {
  if (send) {
    if (IsMainThread())
      DrainQueue();
    else
      TThread::Synchronize(nullptr, [this] { DrainQueue(); });
    return;
  }
  if (!post && IsMainThread()) {
    DrainQueue();  // Queue on the main thread: at once
    return;
  }
  // A drain that is requested and has not started yet will deliver this message too.
  if (FDrainPending.exchange(true, std::memory_order_seq_cst)) return;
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

void TkvMsgHandler::Dispatch(const Ref<IkvMsgHandleMsg>& Msg, bool send, bool direct, bool post) {
  Ref<TkvMsgHandleMsg> M(dynamic_cast<TkvMsgHandleMsg*>(Msg.get()));
  if (!M) return;
  if (direct) {
    Deliver(*M);
    return;
  }
  M->FSenderWaits = send || (!post && IsMainThread());
  TOmniMessage Entry(0, TOmniValue(Msg));
  // A full queue: drain it (the main thread itself, a worker by waiting for the main thread).
  while (!FMsgQueue->Enqueue(std::move(Entry))) {
    if (IsMainThread())
      DrainQueue();
    else
      TThread::Synchronize(nullptr, [this] { DrainQueue(); });
  }
  RequestDrain(send, post);
  if (M->FSenderWaits && M->FError) std::rethrow_exception(std::exchange(M->FError, nullptr));
}

void TkvMsgHandler::DispatchMsg(const Ref<IkvMsgHandle>& Handle, int64_t Msg, int64_t wParam, int64_t lParam,
                                bool send, bool direct, bool post) {
  if (!Handle) return;
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMsg = Msg;
  M->FwParam = wParam;
  M->FlParam = lParam;
  M->SetHandle(Handle);
  Dispatch(M, send, direct, post);
}

void TkvMsgHandler::DispatchOmniMsg(const Ref<IkvMsgHandle>& Handle, uint16_t Msg, const TOmniValue& OmniValue,
                                    bool send, bool direct, bool post) {
  if (!Handle) return;
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMsg = Msg;
  M->FOmniValue = OmniValue;
  M->SetHandle(Handle);
  Dispatch(M, send, direct, post);
}

void TkvMsgHandler::DispatchMethod(const Ref<IkvMsgHandle>& Handle, const TkvMsgMethod& aMethod, bool send,
                                   bool direct, bool post) {
  if (!Handle) return;
  Ref<TkvMsgHandleMsg> M(new TkvMsgHandleMsg);
  M->FMethod = aMethod;
  M->SetHandle(Handle);
  Dispatch(M, send, direct, post);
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

int32_t TkvMsgHandler::QueuedCount() { return Instance().FMsgQueue->Count(); }
