/*
 * Spreads a frame's start-up over two steps: the first paint calls SetInitialState and posts a
 * message to the frame's own handle, and MsgEvent answers that message with StartLoading.
 */
#include "KVframe.Base.FMX.h"

#include "KV.MsgHandler.h"
#include "LmrStreams_uses.h"
#include "System.Classes.h"

TFrame_Base::TFrame_Base(TComponent* AOwner) : TFrame(AOwner) {
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
}

// The handler captured this, so its handle must not outlive the frame.
TFrame_Base::~TFrame_Base() { TkvMsgHandler::RemoveHandle(FMsgHandle); }

void TFrame_Base::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() == MsgInitialShown) StartLoading();
}

void TFrame_Base::PrepareForPaint() {
  TFrame::PrepareForPaint();
  if (FInitialState) return;
  // Set before the hook runs, so a paint caused by SetInitialState cannot enter it again.
  FInitialState = true;
  SetInitialState();
  TkvMsgHandler::PostMessage(FMsgHandle, MsgInitialShown, 0, 0);
}

void RegisterKVframeBaseClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterFmxFormsClasses();
  RegisterClass<TFrame_Base>(u"TFrame_Base");
}
