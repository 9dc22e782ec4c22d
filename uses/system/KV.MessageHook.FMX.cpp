#include "KV.MessageHook.FMX.h"

#include <cmath>
#include <memory>
#include <optional>

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "KV.MessageHook.Linux.h"

namespace {

IFMXWindowService* CachedWindowService() {
  thread_local uint64_t Generation = UINT64_MAX;
  thread_local IFMXWindowService* Service = nullptr;
  TPlatformServices& Registry = TPlatformServices::Current();
  const uint64_t Now = Registry.Generation();
  if (Now != Generation) {
    Service = Registry.GetPlatformService<IFMXWindowService>().get();
    Generation = Now;
  }
  return Service;
}

// One count per subscribable kind, changed only atomically.
struct THookCounts {
  std::atomic<int32_t> ActivateNC{0};
  std::atomic<int32_t> ActivateApp{0};
  std::atomic<int32_t> DockIconClick{0};
  std::atomic<int32_t> GetMinMaxInfo{0};
  std::atomic<int32_t> Key{0};
  std::atomic<int32_t> Mouse{0};
  std::atomic<int32_t> None{0};  // etNone: never changed
  // The buttons whose press the capture filter swallowed (bit = TkvMouseButton); main thread.
  uint8_t SwallowedPresses = 0;
};

THookCounts& Counts() {
  static THookCounts C;
  return C;
}

constexpr uint32_t WM_NCMOUSEMOVE = 0xA0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0xA1;
constexpr uint32_t WM_NCLBUTTONUP = 0xA2;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0xA3;
constexpr uint32_t WM_NCRBUTTONDOWN = 0xA4;
constexpr uint32_t WM_NCRBUTTONUP = 0xA5;
constexpr uint32_t WM_NCRBUTTONDBLCLK = 0xA6;
constexpr uint32_t WM_NCMBUTTONDOWN = 0xA7;
constexpr uint32_t WM_NCMBUTTONUP = 0xA8;
constexpr uint32_t WM_NCMBUTTONDBLCLK = 0xA9;

bool IsBetween(uint32_t V, uint32_t Lo, uint32_t Hi) { return V >= Lo && V <= Hi; }

uint8_t ButtonBit(TkvMouseButton B) { return uint8_t(1u << uint8_t(B)); }

// The point of a mouse message's lParam: two signed 16-bit coordinates, x low.
TPointF PointOf(int64_t LParam) {
  const auto X = int16_t(uint16_t(uint64_t(LParam) & 0xFFFF));
  const auto Y = int16_t(uint16_t((uint64_t(LParam) >> 16) & 0xFFFF));
  return TPointF(float(X), float(Y));
}

template <typename TMsg>
bool SendOther(TCommonCustomForm* Form, TkvEventType Kind, const TWinMessage& Message) {
  TMsg Msg(Kind, Form, Message);
  TMessageManager::DefaultManager().SendMessage(Form, Msg);
  return !Msg.TkvHookMsgBase::Handled();
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvHookMsgMouse
// ---------------------------------------------------------------------------

TkvHookMsgMouse::TkvHookMsgMouse(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage)
    : TkvHookMsgBase(AEventType, AForm, AMessage) {
  const uint32_t M = AMessage.Msg;
  switch (M) {
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: FMouseState = msDown; break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: FMouseState = msUp; break;
    case WM_MOUSELEAVE: FMouseState = msExit; break;
    default: FMouseState = msOther; break;
  }
  FMouseType = IsBetween(M, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) ? mtNC : mtNorm;

  // The mouse-key flags of wParam (the hosts write them on both paths), alt from the input
  // state of the event being handled.
  const uint64_t Keys = AMessage.WParam;
  if (Keys & MK_SHIFT) FShiftState.Include(ssShift);
  if (Keys & MK_CONTROL) FShiftState.Include(ssCtrl);
  if (Keys & MK_LBUTTON) FShiftState.Include(ssLeft);
  if (Keys & MK_RBUTTON) FShiftState.Include(ssRight);
  if (Keys & MK_MBUTTON) FShiftState.Include(ssMiddle);
  if (TkvMessageHookLinux::CurrentInputShift().Contains(ssAlt)) FShiftState.Include(ssAlt);
  switch (M) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: FShiftState.Include(ssDouble); break;
    default: break;
  }
  if (IsBetween(M, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK) || IsBetween(M, WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK)) {
    FShiftState.Include(ssLeft);
    FButton = TkvMouseButton::mbLeft;
  } else if (IsBetween(M, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK) || IsBetween(M, WM_NCRBUTTONDOWN, WM_NCRBUTTONDBLCLK)) {
    FShiftState.Include(ssRight);
    FButton = TkvMouseButton::mbRight;
  } else if (IsBetween(M, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK) || IsBetween(M, WM_NCMBUTTONDOWN, WM_NCMBUTTONDBLCLK)) {
    FShiftState.Include(ssMiddle);
    FButton = TkvMouseButton::mbMiddle;
  }

  if (!AForm) {
    FScreenPos = TkvMessageHookLinux::CursorPos();
    return;
  }
  // Every mouse move comes this way: the window service is looked up again only when the
  // registry changed (services are registered and removed on the user-interface thread).
  IFMXWindowService* W = AForm->HandleAllocated() ? CachedWindowService() : nullptr;
  if (W && !W->HasWindow(AForm)) W = nullptr;
  if (M == WM_MOUSELEAVE) {
    FFormPos = TPointF(-1, -1);
    FScreenPos = W ? W->ClientToScreen(AForm, FFormPos) : AForm->ClientToScreen(FFormPos);
  } else {
    // lParam holds device pixels of the screen. The form's client-to-screen mapping is a
    // translation, so the screen position is the point itself.
    const float WindowScale = W ? W->GetWindowScale(AForm) : AForm->WindowScale();
    const float Scale = WindowScale > 0 ? WindowScale : 1.0f;
    const TPointF P = PointOf(AMessage.LParam);
    FScreenPos = TPointF(P.X / Scale, P.Y / Scale);
    FFormPos = W ? W->ScreenToClient(AForm, FScreenPos) : AForm->ScreenToClient(FScreenPos);
  }
}

void TkvHookMsgMouse::FindControl() {
  if (FControlKnown) return;
  FControlKnown = true;
  if (!FForm) return;
  if (IControl* C = FForm->RootControls().ObjectAtPoint(FFormPos)) {
    FControl = C->GetObject();
    FControlPos = C->ScreenToLocal(FScreenPos);
  }
}

TFmxObject* TkvHookMsgMouse::Control() {
  FindControl();
  return FControl;
}

TPointF TkvHookMsgMouse::ControlPos() {
  FindControl();
  return FControlPos;
}

// ---------------------------------------------------------------------------
// TkvMessageHook
// ---------------------------------------------------------------------------

std::atomic<int32_t>& TkvMessageHook::Count(TkvEventType EventType) {
  THookCounts& C = Counts();
  switch (EventType) {
    case etActivateNC: return C.ActivateNC;
    case etActivateApp: return C.ActivateApp;
    case etDockIconClick: return C.DockIconClick;
    case etGetMinMaxInfo: return C.GetMinMaxInfo;
    case etKey: return C.Key;
    case etMouse: return C.Mouse;
    default: return C.None;
  }
}

int32_t TkvMessageHook::SubscriberCount(TkvEventType EventType) {
  return EventType == etNone ? 0 : Count(EventType).load(std::memory_order_relaxed);
}

uint8_t TkvMessageHook::SwallowedPresses() { return Counts().SwallowedPresses; }

TkvEventType TkvMessageHook::EventTypeOf(uint32_t Msg) {
  if (Msg == WM_ACTIVATEAPP) return etActivateApp;
  if (Msg == WM_GETMINMAXINFO) return etGetMinMaxInfo;
  if (Msg == WM_NCACTIVATE) return etActivateNC;
  if (IsBetween(Msg, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) || IsBetween(Msg, WM_MOUSEMOVE, WM_MOUSEHWHEEL) ||
      Msg == WM_MOUSELEAVE)
    return etMouse;
  return etNone;
}

bool TkvMessageHook::ProcessMessage(TCommonCustomForm* Form, const TWinMessage& Message) {
  return DoProcessMessage(Form, Message, false);
}

bool TkvMessageHook::ProcessMessageGlobal(TCommonCustomForm* Form, const TWinMessage& Message) {
  return DoProcessMessage(Form, Message, true);
}

bool TkvMessageHook::HookCaptureFilter(TCommonCustomForm* Form, const TkvHookMsgMouse& Msg) {
  if (Msg.FMouseType != mtNorm || !Form) return false;
  uint8_t& Mask = Counts().SwallowedPresses;
  if (Msg.FMouseState == msDown) {
    // The buttons down at the moment of the message, the pressed one among them.
    const uint64_t Keys = Msg.FMessage.WParam;
    const int Down = ((Keys & MK_LBUTTON) != 0) + ((Keys & MK_RBUTTON) != 0) + ((Keys & MK_MBUTTON) != 0);
    const bool Swallow = Form->Captured() != nullptr && Down > 1;
    if (Swallow)
      Mask = uint8_t(Mask | ButtonBit(Msg.FButton));
    else
      Mask = 0;
    return Swallow;
  }
  if (Msg.FMouseState == msUp) {
    const uint8_t Bit = ButtonBit(Msg.FButton);
    const bool Swallow = (Mask & Bit) != 0;
    Mask = uint8_t(Mask & ~Bit);
    return Swallow;
  }
  return false;
}

bool TkvMessageHook::DoProcessMessage(TCommonCustomForm* Form, const TWinMessage& Message, bool Global) {
  const TkvEventType Kind = EventTypeOf(Message.Msg);
  if (Kind == etNone || !Form) return true;
  if (!Global && Kind == etMouse && Message.Msg != WM_MOUSELEAVE) return true;

  THookCounts& C = Counts();
  std::optional<TkvHookMsgMouse> Mouse;
  if (Kind == etMouse) {
    Mouse.emplace(etMouse, Form, Message);
    if (HookCaptureFilter(Form, *Mouse)) return false;
  }
  const int32_t Nc = C.ActivateNC.load(std::memory_order_relaxed);
  const int32_t App = C.ActivateApp.load(std::memory_order_relaxed);
  const int32_t MinMax = C.GetMinMaxInfo.load(std::memory_order_relaxed);
  const int32_t Mice = C.Mouse.load(std::memory_order_relaxed);
  if (Nc == 0 && App == 0 && MinMax == 0 && Mice == 0) return true;

  if (Nc > 0 && Kind == etActivateNC) return SendOther<TkvHookMsgActNC>(Form, Kind, Message);
  if (App > 0 && Kind == etActivateApp) return SendOther<TkvHookMsgActApp>(Form, Kind, Message);
  if (MinMax > 0 && Kind == etGetMinMaxInfo) return SendOther<TkvHookMsgGetMinMaxInfo>(Form, Kind, Message);
  if (Mice > 0 && Mouse) {
    TMessageManager::DefaultManager().SendMessage(Form, *Mouse);
    return !Mouse->Handled();
  }
  return true;
}

bool TkvMessageHook::ProcessMessageKey(TCommonCustomForm* Form, const TWinMessage& Message, TkvKeyType KeyType,
                                       TkvKeyState KeyState, uint16_t Key, char16_t Ch, TShiftState ShiftState) {
  if (Counts().Key.load(std::memory_order_relaxed) == 0) return true;
  TkvHookMsgKey Msg(etKey, Form, Message, KeyType, KeyState, Key, Ch, ShiftState);
  TMessageManager::DefaultManager().SendMessage(Form, Msg);
  return !Msg.Handled();
}

bool TkvMessageHook::ProcessMessageKey(TCommonCustomForm* Form, const TWinMessage& Message, uint32_t Msg, uint16_t Key,
                                       char16_t Ch, TShiftState ShiftState) {
  const TkvKeyType KeyType = IsBetween(Msg, WM_SYSKEYDOWN, WM_SYSDEADCHAR) ? ktSys : ktNorm;
  const TkvKeyState KeyState = Msg == WM_KEYUP || Msg == WM_SYSKEYUP ? ksUp : ksDown;
  return ProcessMessageKey(Form, Message, KeyType, KeyState, Key, Ch, ShiftState);
}

int32_t TkvMessageHook::SubscribeOther(TMessageListener Listener, TkvEventType EventType) {
  TMessageManager& M = TMessageManager::DefaultManager();
  int32_t Id = 0;
  switch (EventType) {
    case etActivateNC: Id = M.SubscribeToMessage<TkvHookMsgActNC>(std::move(Listener)); break;
    case etActivateApp: Id = M.SubscribeToMessage<TkvHookMsgActApp>(std::move(Listener)); break;
    case etGetMinMaxInfo: Id = M.SubscribeToMessage<TkvHookMsgGetMinMaxInfo>(std::move(Listener)); break;
    case etDockIconClick: Id = M.SubscribeToMessage<TkvHookMsgDockAct>(std::move(Listener)); break;
    default: return 0;
  }
  Count(EventType).fetch_add(1, std::memory_order_relaxed);
  TkvMessageHookLinux::AttachWindowProc();
  return Id;
}

void TkvMessageHook::UnsubscribeOther(int32_t Id, TkvEventType EventType, bool Immediate) {
  TMessageManager& M = TMessageManager::DefaultManager();
  switch (EventType) {
    case etActivateNC: M.Unsubscribe<TkvHookMsgActNC>(Id, Immediate); break;
    case etActivateApp: M.Unsubscribe<TkvHookMsgActApp>(Id, Immediate); break;
    case etGetMinMaxInfo: M.Unsubscribe<TkvHookMsgGetMinMaxInfo>(Id, Immediate); break;
    case etDockIconClick: M.Unsubscribe<TkvHookMsgDockAct>(Id, Immediate); break;
    default: return;
  }
  Count(EventType).fetch_sub(1, std::memory_order_relaxed);
  TkvMessageHookLinux::DetachWindowProc();
}

int32_t TkvMessageHook::SubscribeKey(TMessageListener Listener) {
  const int32_t Id = TMessageManager::DefaultManager().SubscribeToMessage<TkvHookMsgKey>(std::move(Listener));
  Counts().Key.fetch_add(1, std::memory_order_relaxed);
  TkvMessageHookLinux::AttachWindowProc();
  return Id;
}

void TkvMessageHook::UnsubscribeKey(int32_t Id, bool Immediate) {
  TMessageManager::DefaultManager().Unsubscribe<TkvHookMsgKey>(Id, Immediate);
  Counts().Key.fetch_sub(1, std::memory_order_relaxed);
  TkvMessageHookLinux::DetachWindowProc();
}

int32_t TkvMessageHook::SubscribeMouse(TMessageListener Listener) {
  Counts().Mouse.fetch_add(1, std::memory_order_relaxed);
  const int32_t Id = TMessageManager::DefaultManager().SubscribeToMessage<TkvHookMsgMouse>(std::move(Listener));
  // The leave comes by the window procedure's path, everything else by the hook.
  TkvMessageHookLinux::AttachWindowProc();
  TkvMessageHookLinux::AddHook(WH_MOUSE);
  return Id;
}

void TkvMessageHook::UnsubscribeMouse(int32_t Id, bool Immediate) {
  TkvMessageHookLinux::RemHook(WH_MOUSE);
  TkvMessageHookLinux::DetachWindowProc();
  TMessageManager::DefaultManager().Unsubscribe<TkvHookMsgMouse>(Id, Immediate);
  Counts().Mouse.fetch_sub(1, std::memory_order_relaxed);
}
