#include "KV.MessageDlg.h"

#include <mutex>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.SysUtils.h"

namespace {

// The create method slot. Questions are asked on the main thread, but the slot is
// registered at start and replaced by tests, so it is read under its own lock and the
// method is called outside it.
std::mutex& SlotLock() {
  static std::mutex M;
  return M;
}
TkvMessageDlgCreateMethod& Slot() {
  static TkvMessageDlgCreateMethod S;
  return S;
}

// Captions of the buttons (translatable texts).
const Char* const SMsgDlgYes = u"Yes";
const Char* const SMsgDlgNo = u"No";
const Char* const SMsgDlgOK = u"OK";
const Char* const SMsgDlgCancel = u"Cancel";
const Char* const SMsgDlgAbort = u"Abort";
const Char* const SMsgDlgRetry = u"Retry";
const Char* const SMsgDlgIgnore = u"Ignore";
const Char* const SMsgDlgAll = u"All";
const Char* const SMsgDlgNoToAll = u"No to All";
const Char* const SMsgDlgYesToAll = u"Yes to &All";
const Char* const SMsgDlgClose = u"Close";

String ButtonsText(const TkvMsgDlgButtonArray& Buttons) {
  String r;
  for (const TkvMsgDlgButton& b : Buttons) {
    if (!r.empty()) r += u", ";
    r += b.Caption + u"=" + IntToStr(b.ModalResult);
  }
  return r;
}

// A question nobody could see: written to the troubleshooting log with the answer it got.
void LogUnanswered(const String& Title, const String& Msg, const TkvMsgDlgButtonArray& LeftButtons,
                   const TkvMsgDlgButtonArray& RightButtons, int32_t DefaultResult) {
  String text =
      u"Message dialog without a window: " + Title + u"\r\n" + Msg + u"\r\nButtons: " + ButtonsText(LeftButtons);
  if (!LeftButtons.empty() && !RightButtons.empty()) text += u" | ";
  text += ButtonsText(RightButtons) + u"\r\nAnswered: " + IntToStr(DefaultResult);
  TroubleshootingLog().AddListFromString(text);
}

}  // namespace

void TkvMessageDlg::RegisterDefaultCreateMethod(TkvMessageDlgCreateMethod CreateMethod) {
  std::lock_guard<std::mutex> g(SlotLock());
  Slot() = std::move(CreateMethod);
}

String TkvMessageDlg::TypeToTitle(uint8_t AType) {
  switch (AType) {
    case mtWarning: return u"Warning";
    case mtError: return u"Error";
    case mtInformation: return u"Information";
    case mtConfirmation: return u"Confirm";
    default: return u"Application Message";
  }
}

TkvMsgDlgButtonArray TkvMessageDlg::ButtonsToVarArray(const TMsgDlgButtons& AButtons) {
  struct TEntry {
    TMsgDlgBtn Button;
    const Char* Caption;
    TModalResult Result;
  };
  static const TEntry Order[] = {{mbYes, SMsgDlgYes, mrYes},
                                 {mbNo, SMsgDlgNo, mrNo},
                                 {mbOK, SMsgDlgOK, mrOk},
                                 {mbCancel, SMsgDlgCancel, mrCancel},
                                 {mbAll, SMsgDlgAll, mrAll},
                                 {mbYesToAll, SMsgDlgYesToAll, mrYesToAll},
                                 {mbNoToAll, SMsgDlgNoToAll, mrNoToAll},
                                 {mbAbort, SMsgDlgAbort, mrAbort},
                                 {mbRetry, SMsgDlgRetry, mrRetry},
                                 {mbIgnore, SMsgDlgIgnore, mrIgnore},
                                 {mbClose, SMsgDlgClose, mrClose}};
  TkvMsgDlgButtonArray r;
  for (const TEntry& e : Order)
    if (AButtons.Contains(e.Button)) r.push_back({e.Caption, e.Result});
  return r;
}

void TkvMessageDlg::FinalizeVarArray(TkvMsgDlgButtonArray& Array) {
  Array.clear();
  Array.shrink_to_fit();
}

int32_t TkvMessageDlg::kvMessageDlg(const String& Msg, uint8_t AType, const TMsgDlgButtons& AButtons, int32_t HelpCtx,
                                    int32_t DefaultResult) {
  TkvMsgDlgButtonArray right = ButtonsToVarArray(AButtons);
  return kvMessageDlgEx(TypeToTitle(AType), Msg, AType, TkvMsgDlgButtonArray(), right, HelpCtx, DefaultResult);
}

int32_t TkvMessageDlg::kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType,
                                      const TkvMsgDlgButtonArray& LeftButtons, const TkvMsgDlgButtonArray& RightButtons,
                                      int32_t HelpCtx, int32_t DefaultResult) {
  TkvMessageDlgCreateMethod create;
  {
    std::lock_guard<std::mutex> g(SlotLock());
    create = Slot();
  }
  Ref<IkvMessageDlg> dlg;
  if (create) dlg = create();
  if (!dlg) {
    LogUnanswered(Title, Msg, LeftButtons, RightButtons, DefaultResult);
    return DefaultResult;
  }
  return dlg->kvMessageDlgEx(Title, Msg, AType, LeftButtons, RightButtons, HelpCtx, DefaultResult);
}

void TkvMessageDlg::kvShowMessage(const String& Msg) {
  kvMessageDlg(Msg, mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
}
