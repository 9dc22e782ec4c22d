#include "LMframe.LiveOutput.FMX.Hook.h"

#include "KV.MessageHook.FMX.h"

int32_t SubscribeOutputMouse(std::function<void(const TOutputMouseEvent&)> Listener) {
  return TkvMessageHook::SubscribeMouse([Listener = std::move(Listener)](TObject*, TMessageBase* M) {
    auto* H = static_cast<TkvHookMsgMouse*>(M);
    TOutputMouseEvent E;
    E.Form = H->Form();
    E.ScreenPos = H->FScreenPos;
    E.Exit = H->FMouseState == msExit;
    Listener(E);
  });
}

void UnsubscribeOutputMouse(int32_t Id) { TkvMessageHook::UnsubscribeMouse(Id, true); }
