/*
 * Translates three kinds of hook message (key, mouse, dock icon) into TMainHookEvent records for a
 * listener. Each subscription moves the listener into a lambda that casts the message, copies its
 * fields into a fresh record, calls the listener synchronously and then carries Handled back to
 * the message. A message that fails the cast is dropped without a call. Changes the listener makes
 * to other fields stay in the record.
 */
#include "LMform.LumorasceneMain.FMX.Hook.h"

#include <utility>

#include "FMX.Platform.h"
#include "KV.MessageHook.FMX.h"

int32_t SubscribeMainHookKeys(std::function<void(TMainHookEvent&)> Listener) {
  return TkvMessageHook::SubscribeKey([Listener = std::move(Listener)](TObject*, TMessageBase* M) {
    auto* H = dynamic_cast<TkvHookMsgKey*>(M);
    if (!H) return;
    TMainHookEvent E;
    E.Kind = H->FKeyState == ksDown ? TMainHookEvent::hkKeyDown : TMainHookEvent::hkKeyUp;
    E.Form = H->Form();
    E.Key = H->FKey;
    E.KeyChar = H->FCh;
    E.Shift = H->FShiftState;
    Listener(E);
    // Handled is only ever raised here: a listener that leaves it false does not clear a mark
    // already on the message.
    if (E.Handled) H->SetHandled(true);
  });
}

void UnsubscribeMainHookKeys(int32_t Id) { TkvMessageHook::UnsubscribeKey(Id, true); }

int32_t SubscribeMainHookMouse(std::function<void(TMainHookEvent&)> Listener) {
  return TkvMessageHook::SubscribeMouse([Listener = std::move(Listener)](TObject*, TMessageBase* M) {
    auto* H = dynamic_cast<TkvHookMsgMouse*>(M);
    if (!H) return;
    TMainHookEvent E;
    E.Form = H->Form();
    E.Shift = H->FShiftState;
    // Movement is told by the message number and tested first, so FMouseState cannot turn a move
    // into a press or release. An event matching none of the three tests keeps the default
    // hkMouseOther.
    if (H->Message().Msg == WM_MOUSEMOVE)
      E.Kind = TMainHookEvent::hkMouseMove;
    else if (H->FMouseState == msDown)
      E.Kind = TMainHookEvent::hkMouseDown;
    else if (H->FMouseState == msUp)
      E.Kind = TMainHookEvent::hkMouseUp;
    Listener(E);
    if (E.Handled) H->SetHandled(true);
  });
}

void UnsubscribeMainHookMouse(int32_t Id) { TkvMessageHook::UnsubscribeMouse(Id, true); }

int32_t SubscribeMainHookDockIcon(std::function<void(TMainHookEvent&)> Listener) {
  return TkvMessageHook::SubscribeOther(
      [Listener = std::move(Listener)](TObject*, TMessageBase* M) {
        auto* H = dynamic_cast<TkvHookMsgDockAct*>(M);
        if (!H) return;
        TMainHookEvent E;
        E.Kind = TMainHookEvent::hkDockIconClick;
        E.Form = H->Form();
        Listener(E);
        if (E.Handled) H->SetHandled(true);
      },
      etDockIconClick);
}

void UnsubscribeMainHookDockIcon(int32_t Id) { TkvMessageHook::UnsubscribeOther(Id, etDockIconClick, true); }
