// Window message hooks: selected messages of the program's forms become hook message objects
// that go out through the class library's default message manager, by class, to whoever
// subscribed; a subscriber that sets Handled swallows the message.
//
// Where the messages come from: the Qt host runs every event of a form's window through its
// event filters with the event's Windows record (FMX.Platform.h). TkvMessageHookLinux keeps
// one filter there while anyone subscribed: mouse input (but the leave) goes to
// ProcessMessageGlobal (the mouse hook's path, only while mouse subscribers exist), keys to
// ProcessMessageKey, everything else to ProcessMessage (the window procedure's path).
//
// Kinds: WM_ACTIVATEAPP etActivateApp, WM_GETMINMAXINFO etGetMinMaxInfo, WM_NCACTIVATE
// etActivateNC, the non-client mouse messages 0xA0 ... 0xA9, the client ones 0x200 ... 0x20E
// and WM_MOUSELEAVE etMouse, all others etNone. On Linux no non-client mouse message, no
// WM_GETMINMAXINFO and no dock-icon click ever arrives; subscribers to them simply hear nothing.
//
// ProcessMessage / ProcessMessageGlobal(Form, Message) answer true when normal processing goes
// on, false when the message is swallowed: etNone, a null form, and (window procedure path)
// mouse input other than the leave pass at once. A mouse message is built for every mouse
// message that gets that far, because the capture filter needs it: while a control of the form
// holds the mouse, a press with more than one of left, right and middle down is swallowed,
// and so is that button's release later (nobody hears either). Other messages are built only
// for kinds with subscribers; at most one other-kind message and one mouse message exist per
// call, both freed before it returns. The mouse message's positions: form position the screen
// point of lParam (device pixels) over the form's scale in the form's client coordinates,
// (-1, -1) for the leave; screen position that point in screen coordinates again; the control
// under it (the form's ObjectAtPoint) and the point in its local coordinates, or none, looked
// up when a subscriber first asks (Control(), ControlPos()).
// ProcessMessageKey tells key subscribers (ktSys for WM_SYSKEYDOWN ... WM_SYSDEADCHAR, ksUp for
// WM_KEYUP and WM_SYSKEYUP).
//
// Subscriptions: SubscribeOther(etActivateNC / etActivateApp / etGetMinMaxInfo /
// etDockIconClick), SubscribeKey, SubscribeMouse give the message manager's subscription id;
// SubscribeOther with any other kind answers 0 and subscribes nothing. Each subscription counts
// (atomically) and must be paired with its unsubscription. Listeners are closures; an object
// method is bound into one by the caller.
//
// Nothing raises on the message path. Messages pass on the main thread; subscriptions may be
// made on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "FMX.Platform.h"
#include "System.Messaging.h"
#include "System.Types.h"

class TCommonCustomForm;
class TFmxObject;

enum TkvEventType : uint8_t { etNone, etKey, etMouse, etActivateNC, etActivateApp, etGetMinMaxInfo, etDockIconClick };
enum TkvMouseState : uint8_t { msDown, msUp, msOther, msExit };
enum TkvMouseType : uint8_t { mtNorm, mtNC };
// Scoped: its members share their names with the class library's TMouseButton.
enum class TkvMouseButton : uint8_t { mbLeft, mbRight, mbMiddle, mbNone };
enum TkvKeyState : uint8_t { ksDown, ksUp };
enum TkvKeyType : uint8_t { ktNorm, ktSys };

class TkvHookMsgBase : public TMessageBase {
 public:
  TkvHookMsgBase(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage)
      : FEventType(AEventType), FForm(AForm), FMessage(AMessage) {}
  TkvEventType EventType() const { return FEventType; }
  TCommonCustomForm* Form() const { return FForm; }
  const TWinMessage& Message() const { return FMessage; }
  bool Handled() const { return FHandled; }
  void SetHandled(bool Value) { FHandled = Value; }

  TkvEventType FEventType;
  TCommonCustomForm* FForm;
  TWinMessage FMessage;
  bool FHandled = false;
};

class TkvHookMsgOther : public TkvHookMsgBase {
 public:
  TkvHookMsgOther(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage)
      : TkvHookMsgBase(AEventType, AForm, AMessage),
        FMsg(AMessage.Msg),
        FwParam(AMessage.WParam),
        FlParam(AMessage.LParam) {}

  uint32_t FMsg;
  uint64_t FwParam;
  int64_t FlParam;
};

class TkvHookMsgActNC : public TkvHookMsgOther {
 public:
  using TkvHookMsgOther::TkvHookMsgOther;
  bool Active() const { return FwParam != 0; }
};

class TkvHookMsgActApp : public TkvHookMsgOther {
 public:
  using TkvHookMsgOther::TkvHookMsgOther;
  bool Active() const { return FwParam != 0; }
};

class TkvHookMsgGetMinMaxInfo : public TkvHookMsgOther {
 public:
  using TkvHookMsgOther::TkvHookMsgOther;
};

class TkvHookMsgDockAct : public TkvHookMsgOther {
 public:
  using TkvHookMsgOther::TkvHookMsgOther;
};

class TkvHookMsgKey : public TkvHookMsgBase {
 public:
  TkvHookMsgKey(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage, TkvKeyType AKeyType,
                TkvKeyState AKeyState, uint16_t AKey, char16_t ACh, TShiftState AShiftState)
      : TkvHookMsgBase(AEventType, AForm, AMessage),
        FKeyState(AKeyState),
        FKeyType(AKeyType),
        FShiftState(AShiftState),
        FKey(AKey),
        FCh(ACh) {}

  TkvKeyState FKeyState;
  TkvKeyType FKeyType;
  TShiftState FShiftState;
  uint16_t FKey;
  char16_t FCh;
};

class TkvHookMsgMouse : public TkvHookMsgBase {
 public:
  // Builds the mouse message of AMessage for AForm (states, button, shift state, positions).
  TkvHookMsgMouse(TkvEventType AEventType, TCommonCustomForm* AForm, const TWinMessage& AMessage);
  // The mouse path reads this flag of its own.
  bool Handled() const { return FHandled; }
  void SetHandled(bool Value) { FHandled = Value; }
  // The object under the mouse (null when none) and the point in its local coordinates,
  // looked up when first asked: most mouse moves are heard by nobody who wants them.
  TFmxObject* Control();
  TPointF ControlPos();

  TkvMouseState FMouseState = msOther;
  TkvMouseType FMouseType = mtNorm;
  TkvMouseButton FButton = TkvMouseButton::mbNone;
  TShiftState FShiftState;
  TPointF FScreenPos;
  TPointF FFormPos;
  // Read them through Control() and ControlPos().
  TPointF FControlPos;
  TFmxObject* FControl = nullptr;
  bool FHandled = false;

 private:
  void FindControl();
  bool FControlKnown = false;
};

class TkvMessageHook {
 public:
  // The window procedure's path.
  static bool ProcessMessage(TCommonCustomForm* Form, const TWinMessage& Message);
  // The mouse hook's path.
  static bool ProcessMessageGlobal(TCommonCustomForm* Form, const TWinMessage& Message);
  static bool ProcessMessageKey(TCommonCustomForm* Form, const TWinMessage& Message, TkvKeyType KeyType,
                                TkvKeyState KeyState, uint16_t Key, char16_t Ch, TShiftState ShiftState);
  static bool ProcessMessageKey(TCommonCustomForm* Form, const TWinMessage& Message, uint32_t Msg, uint16_t Key,
                                char16_t Ch, TShiftState ShiftState);

  static int32_t SubscribeOther(TMessageListener Listener, TkvEventType EventType);
  static void UnsubscribeOther(int32_t Id, TkvEventType EventType, bool Immediate = false);
  static int32_t SubscribeKey(TMessageListener Listener);
  static void UnsubscribeKey(int32_t Id, bool Immediate = false);
  static int32_t SubscribeMouse(TMessageListener Listener);
  static void UnsubscribeMouse(int32_t Id, bool Immediate = false);

  // The kind of a window message number.
  static TkvEventType EventTypeOf(uint32_t Msg);
  // The subscriber count of a kind (0 for etNone).
  static int32_t SubscriberCount(TkvEventType EventType);
  // The mask of buttons whose press the capture filter swallowed (bit = TkvMouseButton).
  static uint8_t SwallowedPresses();

 private:
  static bool DoProcessMessage(TCommonCustomForm* Form, const TWinMessage& Message, bool Global);
  // True when the capture filter swallows the message.
  static bool HookCaptureFilter(TCommonCustomForm* Form, const TkvHookMsgMouse& Msg);
  static std::atomic<int32_t>& Count(TkvEventType EventType);
};
