#include "KV.MessageHook.FMX.h"

#include <array>
#include <cmath>
#include <memory>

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

constexpr bool IsBetween(uint32_t V, uint32_t Lo, uint32_t Hi) { return V >= Lo && V <= Hi; }

uint8_t ButtonBit(TkvMouseButton B) { return uint8_t(1u << uint8_t(B)); }

// The point of a mouse message's lParam: two signed 16-bit coordinates, x low.
TPointF PointOf(int64_t LParam) {
  const auto X = int16_t(uint16_t(uint64_t(LParam) & 0xFFFF));
  const auto Y = int16_t(uint16_t((uint64_t(LParam) >> 16) & 0xFFFF));
  return TPointF(float(X), float(Y));
}

// The kind of a window message number (TkvMessageHook::EventTypeOf).
inline TkvEventType KindOf(uint32_t Msg) {
  // The client mouse messages first: they are most of what comes.
  if (IsBetween(Msg, WM_MOUSEMOVE, WM_MOUSEHWHEEL) || IsBetween(Msg, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) ||
      Msg == WM_MOUSELEAVE)
    return etMouse;
  if (Msg == WM_ACTIVATEAPP) return etActivateApp;
  if (Msg == WM_GETMINMAXINFO) return etGetMinMaxInfo;
  if (Msg == WM_NCACTIVATE) return etActivateNC;
  return etNone;
}

template <typename TMsg>
bool SendOther(TCommonCustomForm* Form, TkvEventType Kind, const TWinMessage& Message) {
  TMsg Msg(Kind, Form, Message);
  TMessageManager::DefaultManager().SendMessage(Form, Msg);
  return !Msg.TkvHookMsgBase::Handled();
}

// What a mouse message's number says by itself: its state, kind and button, and the shift
// members the number implies (the button, a double click), as TShiftState bits.
struct TMouseMsgTraits {
  TkvMouseState State = msOther;
  TkvMouseType Type = mtNorm;
  TkvMouseButton Button = TkvMouseButton::mbNone;
  uint8_t ShiftBits = 0;
};

constexpr uint8_t ShiftBit(TShiftStateItem Item) { return uint8_t(1u << Item); }

constexpr TMouseMsgTraits TraitsOf(uint32_t M) {
  TMouseMsgTraits T;
  switch (M) {
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: T.State = msDown; break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: T.State = msUp; break;
    case WM_MOUSELEAVE: T.State = msExit; break;
    default: T.State = msOther; break;
  }
  T.Type = IsBetween(M, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) ? mtNC : mtNorm;
  switch (M) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: T.ShiftBits |= ShiftBit(ssDouble); break;
    default: break;
  }
  if (IsBetween(M, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK) || IsBetween(M, WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK)) {
    T.ShiftBits |= ShiftBit(ssLeft);
    T.Button = TkvMouseButton::mbLeft;
  } else if (IsBetween(M, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK) || IsBetween(M, WM_NCRBUTTONDOWN, WM_NCRBUTTONDBLCLK)) {
    T.ShiftBits |= ShiftBit(ssRight);
    T.Button = TkvMouseButton::mbRight;
  } else if (IsBetween(M, WM_MBUTTONDOWN, WM_MBUTTONDBLCLK) || IsBetween(M, WM_NCMBUTTONDOWN, WM_NCMBUTTONDBLCLK)) {
    T.ShiftBits |= ShiftBit(ssMiddle);
    T.Button = TkvMouseButton::mbMiddle;
  }
  return T;
}

// The traits of the client messages WM_MOUSEMOVE ... WM_MOUSEHWHEEL and of the non-client
// ones, worked out once: every mouse move reads them.
template <uint32_t First, size_t N>
constexpr std::array<TMouseMsgTraits, N> TraitsTable() {
  std::array<TMouseMsgTraits, N> A{};
  for (size_t K = 0; K < N; ++K) A[K] = TraitsOf(First + uint32_t(K));
  return A;
}
constexpr auto ClientTraits = TraitsTable<WM_MOUSEMOVE, WM_MOUSEHWHEEL - WM_MOUSEMOVE + 1>();
constexpr auto NonClientTraits = TraitsTable<WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK - WM_NCMOUSEMOVE + 1>();
constexpr TMouseMsgTraits LeaveTraits = TraitsOf(WM_MOUSELEAVE);

TMouseMsgTraits MouseTraits(uint32_t M) {
  if (M - WM_MOUSEMOVE < ClientTraits.size()) return ClientTraits[M - WM_MOUSEMOVE];
  if (M - WM_NCMOUSEMOVE < NonClientTraits.size()) return NonClientTraits[M - WM_NCMOUSEMOVE];
  if (M == WM_MOUSELEAVE) return LeaveTraits;
  return TraitsOf(M);
}

// The shift members of wParam's mouse-key flags (MK_LBUTTON ... MK_MBUTTON, the low five bits).
constexpr std::array<uint8_t, 32> KeyFlagShiftBits = [] {
  std::array<uint8_t, 32> A{};
  for (uint64_t Keys = 0; Keys < A.size(); ++Keys) {
    uint8_t B = 0;
    if (Keys & MK_SHIFT) B |= ShiftBit(ssShift);
    if (Keys & MK_CONTROL) B |= ShiftBit(ssCtrl);
    if (Keys & MK_LBUTTON) B |= ShiftBit(ssLeft);
    if (Keys & MK_RBUTTON) B |= ShiftBit(ssRight);
    if (Keys & MK_MBUTTON) B |= ShiftBit(ssMiddle);
    A[Keys] = B;
  }
  return A;
}();
static_assert((MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON) == 0x1F);

}  // namespace

// ---------------------------------------------------------------------------
// TkvHookMsgMouse
// ---------------------------------------------------------------------------

TkvHookMsgMouse::TkvHookMsgMouse(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage)
    : TkvHookMsgBase(AEventType, AForm, AMessage) {
  const uint32_t M = AMessage.Msg;
  const TMouseMsgTraits T = MouseTraits(M);
  FMouseState = T.State;
  FMouseType = T.Type;
  FButton = T.Button;
  // The mouse-key flags of wParam (the hosts write them on both paths), alt from the input
  // state of the event being handled.
  uint64_t Bits = KeyFlagShiftBits[AMessage.WParam & 0x1F] | T.ShiftBits;
  if (TkvMessageHookLinux::CurrentInputAlt()) Bits |= ShiftBit(ssAlt);
  FShiftState = TShiftState::FromBits(Bits);

  if (!AForm) {
    FScreenPos = TkvMessageHookLinux::CursorPos();
    return;
  }
  // Every mouse move comes this way: the window service is looked up again only when the
  // registry changed (services are registered and removed on the user-interface thread).
  IFMXWindowService* W = AForm->HandleAllocated() ? CachedWindowService() : nullptr;
  if (M == WM_MOUSELEAVE) {
    if (W && !W->HasWindow(AForm)) W = nullptr;
    FFormPos = TPointF(-1, -1);
    FScreenPos = W ? W->ClientToScreen(AForm, FFormPos) : AForm->ClientToScreen(FFormPos);
  } else {
    // lParam holds device pixels of the screen. The form's client-to-screen mapping is a
    // translation, so the screen position is the point itself.
    float WindowScale = 0;
    if (!W || !W->FindWindowScale(AForm, WindowScale)) {
      W = nullptr;
      WindowScale = AForm->WindowScale();
    }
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

TkvEventType TkvMessageHook::EventTypeOf(uint32_t Msg) { return KindOf(Msg); }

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
  const TkvEventType Kind = KindOf(Message.Msg);
  if (Kind == etNone || !Form) return true;
  if (Kind == etMouse) {
    if (!Global && Message.Msg != WM_MOUSELEAVE) return true;
    // Built even without subscribers: the capture filter needs it.
    TkvHookMsgMouse Mouse(etMouse, Form, Message);
    // Only presses and releases can be swallowed.
    if ((Mouse.FMouseState == msDown || Mouse.FMouseState == msUp) && HookCaptureFilter(Form, Mouse)) return false;
    if (Counts().Mouse.load(std::memory_order_relaxed) == 0) return true;
    TMessageManager::DefaultManager().SendMessage(Form, Mouse);
    return !Mouse.Handled();
  }
  THookCounts& C = Counts();
  if (Kind == etActivateNC && C.ActivateNC.load(std::memory_order_relaxed) > 0)
    return SendOther<TkvHookMsgActNC>(Form, Kind, Message);
  if (Kind == etActivateApp && C.ActivateApp.load(std::memory_order_relaxed) > 0)
    return SendOther<TkvHookMsgActApp>(Form, Kind, Message);
  if (Kind == etGetMinMaxInfo && C.GetMinMaxInfo.load(std::memory_order_relaxed) > 0)
    return SendOther<TkvHookMsgGetMinMaxInfo>(Form, Kind, Message);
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
