/*
 * Turns the choice made in the selector popup into a running alert or into an opened alert
 * manager. A click on the button runs the popup modally, and its modal result picks the path:
 * typed text goes to ShowSimpleMessage, a template run needs only its row selected, and
 * create/edit is posted to the panel's own handle. That message reaches DoMsg and from there
 * AddNewTemplate, which queues the manager. The panel stores no alert type of its own but reads it
 * from its message list.
 */
#include "LMframe.Messages.FMX.h"

#include <cassert>
#include <memory>

#include "KV.AdvEditRTF.h"
#include "KV.MsgHandler.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LM.TokenData.h"
#include "LMform.AlertMgr.FMX.h"
#include "LMframe.Popup.MessageAlert.TagFill.FMX.h"
#include "System.Thread.h"
#include "LM.MessageAlerts.h"
#include "LMframe.MessageList.FMX.h"
#include "KV.SQLDB.h"
#include "LMframe.PopupMessageSelector.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"

TFrame_Messages* TFrame_Messages::Create(TComponent* AOwner) {
  RegisterLMframeMessagesClasses();
  return TFrame::Create<TFrame_Messages>(AOwner);
}

// The handle's callback holds this panel, so the handle is removed before the panel goes and a
// message still waiting finds no freed panel.
TFrame_Messages::~TFrame_Messages() { TkvMsgHandler::RemoveHandle(FMsgHandle); }

void TFrame_Messages::Loaded() {
  TFrame::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  SplitterBar_LiveMessage = dynamic_cast<TkvStyledLayout*>(Find(u"SplitterBar_LiveMessage"));
  // A push button, so that the alert focus can put the focus on it.
  Button_MessageAlert = dynamic_cast<TkvButton*>(Find(u"Button_MessageAlert"));
  Frame_MessageList = dynamic_cast<TFrame_MessageList*>(Find(u"Frame_MessageList"));
  assert(SplitterBar_LiveMessage && Button_MessageAlert && Frame_MessageList &&
         "TFrame_Messages' stream names its controls");
  Button_MessageAlert->OnClick = [this](TObject* S) { Button_MessageAlertClick(S); };
  // Guarded, so that a second run of Loaded keeps the one handle the destructor removes.
  if (!FMsgHandle)
    FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { DoMsg(Msg); });
}

// Falls back to atLive while the stream has not yet supplied the list.
TkvAlertType TFrame_Messages::AlertType() const { return Frame_MessageList ? Frame_MessageList->AlertType() : atLive; }

void TFrame_Messages::SetAlertType(TkvAlertType Value) {
  if (Frame_MessageList) Frame_MessageList->SetAlertType(Value);
  if (FFrameMessageSelector) FFrameMessageSelector->SetAlertType(Value);
}

void TFrame_Messages::Button_MessageAlertClick(TObject*) {
  RegisterLMframeMessagesClasses();
  std::unique_ptr<TFrame_PopupMessageSelector> Popup(TFrame::Create<TFrame_PopupMessageSelector>(nullptr));
  TFrame_BasePopup::AdoptFrame(Popup.get(), this);
  FFrameMessageSelector = Popup.get();
  TModalResult Result = mrNone;
  String Text;
  try {
    Popup->SetAlertType(AlertType());
    Result = Popup->Popup(Button_MessageAlert, TPlacement::Bottom, true);
    // Read here because the edit is part of the popup, which is freed before the result is acted
    // on.
    if (Popup->Edit_SimpleMessage) Text = Popup->Edit_SimpleMessage->Text();
  } catch (...) {
    // Unwinding frees the popup, so the pointer is cleared first; SetAlertType would otherwise
    // reach a freed frame.
    FFrameMessageSelector = nullptr;
    throw;
  }
  FFrameMessageSelector = nullptr;
  Popup.reset();
  switch (Result) {
    case mrMessageSelectorSimpleMessage:
      ShowSimpleMessage(Text);
      break;
    case mrMessageSelectorCreateEdit:
      // Posted, not called, so that this click handler can return before AddNewTemplate closes the
      // popups.
      TkvMsgHandler::PostMessage(FMsgHandle, WM_MESSAGES_ADDNEWTEMPLATE, 0, 0);
      break;
    case mrMessageSelectorTemplateRun:
      // The new alert is the last row: with four rows, index 3.
      if (Frame_MessageList) Frame_MessageList->SetSelectedIndex(Frame_MessageList->Count() - 1);
      break;
    default:
      break;
  }
}

void TFrame_Messages::ShowSimpleMessage(const String& Text) {
  // One id serves both lists, so the alert is known by the same id in each.
  const String ID = GUIDToString(TGUID::NewGuid());
  const String RTF = PlainTextToRTF(Text);
  if (TkvMessageAlerts* List = GetMessageAlerts(AlertType())) List->AddMessageAlert(ID, RTF, 3, nullptr);
  if (TkvMessageAlerts* Alt = GetMessageAlerts(atAlt)) Alt->AddMessageAlert(ID, RTF, 3, nullptr);
  if (Frame_MessageList) Frame_MessageList->SetSelectedIndex(Frame_MessageList->Count() - 1);
}

// The alert type is read when the message is delivered, not when the button was clicked.
void TFrame_Messages::DoMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() == WM_MESSAGES_ADDNEWTEMPLATE) AddNewTemplate(AlertType());
}

void TFrame_Messages::AddNewTemplate(TkvAlertType AlertType) {
  TkvPopupForm::CloseActivePopups(nullptr, false, true);
  // The panel and the form that holds it go with the popups, so the action keeps nothing of
  // them: the manager has no owner and is freed when its modal run ends.
  TThread::ForceQueue(nullptr, [AlertType] {
    std::unique_ptr<TForm_AlertMgr> Manager(TCommonCustomForm::Create<TForm_AlertMgr>(nullptr));
    Manager->SetAlertType(AlertType);
    Manager->SetEnableUse(true);
    Manager->OnUseTemplate = [](TkvSQLDB* DB, int64_t RowID, TkvAlertType Type, TComponent* Owner, TControl* Target) {
      if (DB) ShowMessageAlertFromTemplate(*DB, RowID, Type, Owner, Target);
    };
    Manager->ShowModal();
  });
}

void RegisterLMframeMessagesClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so that a registration leading back here returns at once.
  Done = true;
  RegisterKVButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterLMframeMessageListClasses();
  RegisterLMframePopupMessageSelectorClasses();
  RegisterLMformAlertMgrClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_Messages>(u"TFrame_Messages");
}
