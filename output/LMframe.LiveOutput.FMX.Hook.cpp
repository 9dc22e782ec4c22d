/*
 * Adapts raw hook messages to TOutputMouseEvent: each message is translated, handed to the
 * listener synchronously, and the listener's verdict is copied back to it.
 */
#include "LMframe.LiveOutput.FMX.Hook.h"

#include "KV.MessageHook.FMX.h"

int32_t SubscribeOutputMouse(std::function<void(TOutputMouseEvent&)> Listener) {
  return TkvMessageHook::SubscribeMouse([Listener = std::move(Listener)](TObject*, TMessageBase* M) {
    auto* H = static_cast<TkvHookMsgMouse*>(M);
    TOutputMouseEvent E;
    E.Form = H->Form();
    E.ScreenPos = H->FScreenPos;
    E.Exit = H->FMouseState == msExit;
    E.Press = H->FMouseState == msDown;
    E.Release = H->FMouseState == msUp;
    Listener(E);
    // Handled is only ever raised here, so a listener that leaves it false keeps the message's
    // existing state.
    if (E.Handled) H->SetHandled(true);
  });
}

void UnsubscribeOutputMouse(int32_t Id) { TkvMessageHook::UnsubscribeMouse(Id, true); }
