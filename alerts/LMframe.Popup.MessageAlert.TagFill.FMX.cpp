/*
 * Lets the operator fill in a message template's tags and then starts the alert.
 * ShowMessageAlertFromTemplate loads the template and its tokens and hands the text to
 * PromptFillUserTags, which runs the popup only if the tag list has rows. In the popup each update
 * from the tag list rebuilds the preview, and the preview's text is what OK returns. The filled
 * text then goes into the loaded template, which is added to the running lists under a fresh id.
 */
#include "LMframe.Popup.MessageAlert.TagFill.FMX.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LM.Alerts.h"
#include "LM.MessageAlerts.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMframe.TagInputList.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.Clock.h"
#include "System.SysUtils.h"

namespace {

// Rows the popup makes room for; more scroll.
constexpr int32_t MaxVisibleRows = 6;
// Both the list's height in Init and the popup's least height in PromptFillUserTags are worked out
// from this, so the two must go on sharing it.
constexpr float RowHeight = 30;

}  // namespace

// Left to the base class, the list would be freed only after this class's own members, the token
// set among them.
TFrame_PopupMessageAlertTagFill::~TFrame_PopupMessageAlertTagFill() {
  // The list's rows write into the token set: they go first.
  delete Frame_TagInputList;
  Frame_TagInputList = nullptr;
}

void TFrame_PopupMessageAlertTagFill::Loaded() {
  TFrame_Popup::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Layout_Header = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Header"));
  Button_Header = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Header"));
  Layout_Content = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Content"));
  Layout_TagList = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_TagList"));
  Frame_TagInputList = dynamic_cast<TFrame_TagInputList*>(Find(u"Frame_TagInputList"));
  Layout_AlertPreview = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_AlertPreview"));
  RichEdit_Message = dynamic_cast<TkvAlertEdit*>(Find(u"RichEdit_Message"));
  Layout_Buttons = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Buttons"));
  Button_OK = dynamic_cast<TkvButton*>(Find(u"Button_OK"));
  assert(Layout_Header && Button_Header && Layout_Content && Layout_TagList && Frame_TagInputList &&
         Layout_AlertPreview && RichEdit_Message && Layout_Buttons && Button_OK &&
         "TFrame_PopupMessageAlertTagFill's stream names its controls");
  Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
  // The only link from the input rows to the preview; without it the preview, and so the returned
  // text, would stay as Init left it.
  Frame_TagInputList->SetOnUpdate([this](TObject*) { RefreshPreview(); });
  RichEdit_Message->SetReadOnly(true);
  RichEdit_Message->SetAlertEditDisplayStyle(aedsRichMinimal);
}

// Works on a copy of the caller's tokens, so what is typed here does not reach the caller's set;
// only the merged text goes back. The text and the token set are in place before InitList, which
// is given both.
void TFrame_PopupMessageAlertTagFill::Init(const String& Title, TkvTokenData* TokenData, const String& RTF) {
  FRTF = RTF;
  FTokenData = std::make_unique<TkvTokenData>();
  if (TokenData) FTokenData->Assign(*TokenData);
  FTokenData->SetEditMode(temHybrid);
  if (Frame_TagInputList) {
    Frame_TagInputList->InitList(FTokenData.get(), FRTF);
    // The list shows every row up to six; more scroll.
    Layout_TagList->SetHeight(RowHeight * float(std::clamp(ItemCount(), 1, MaxVisibleRows)));
  }
  if (Button_Header) Button_Header->SetText(Title);
  RefreshPreview();
}

int32_t TFrame_PopupMessageAlertTagFill::ItemCount() const {
  return Frame_TagInputList ? Frame_TagInputList->ItemCount() : 0;
}

void TFrame_PopupMessageAlertTagFill::RefreshPreview() {
  if (!RichEdit_Message) return;
  // Starts again from the unfilled text each time, because the merge changes the edit's text and
  // an earlier merge would leave no tags to fill with the new values.
  RichEdit_Message->SetRTF(FRTF);
  if (FTokenData && RichEdit_Message->TextData() &&
      FTokenData->MergeTokenTextData(String(), *RichEdit_Message->TextData()))
    RichEdit_Message->Reformat(true);
}

// Returns the preview as last merged; FRTF, still unfilled, serves only when there is no edit.
String TFrame_PopupMessageAlertTagFill::OutputRTF() { return RichEdit_Message ? RichEdit_Message->RTF() : FRTF; }

void TFrame_PopupMessageAlertTagFill::StartLoading() {
  if (Frame_TagInputList) Frame_TagInputList->SetInitialFocus();
}

void TFrame_PopupMessageAlertTagFill::Button_OKClick(TObject*) { SetPopupResult(mrOk); }

bool TFrame_PopupMessageAlertTagFill::PromptFillUserTags(const String& Title, TkvTokenData* TokenData, String& RTF,
                                                         TComponent* Owner, TControl* Target, TPlacement Placement) {
  RegisterLMframePopupMessageAlertTagFillClasses();
  std::unique_ptr<TFrame_PopupMessageAlertTagFill> Popup(TFrame::Create<TFrame_PopupMessageAlertTagFill>(nullptr));
  AdoptFrame(Popup.get(), Owner);
  Popup->Init(Title, TokenData, RTF);
  // Nothing to fill in counts as agreed: the popup is not shown and RTF stays as the caller passed
  // it.
  if (Popup->ItemCount() == 0) return true;
  const float TagListHeight = Popup->Layout_TagList ? Popup->Layout_TagList->Height() : 0;
  // The height outside the tag list plus the visible rows: with 200 outside and eight items, 200 +
  // 6 * 30 = 380.
  const float MinHeight =
      (Popup->Height() - TagListHeight) + RowHeight * float(std::min(Popup->ItemCount(), MaxVisibleRows));
  if (Popup->Height() < MinHeight) Popup->SetHeight(std::round(MinHeight));
  if (Popup->Popup_Main) Popup->Popup_Main->Constraints()->SetMinHeight(std::round(MinHeight));
  const TModalResult Result = Popup->Popup(Target, Placement, true);
  // Any result but OK leaves RTF untouched and tells the caller to stop.
  if (Result != mrOk) return false;
  RTF = Popup->OutputRTF();
  return true;
}

void ShowMessageAlertFromTemplate(TkvSQLBase& DB, int64_t RowId, TkvAlertType AlertType, TComponent* Owner,
                                  TControl* Target, TPlacement Placement) {
  std::unique_ptr<TkvAlert> Template = TkvAlert::AlertTemplateFromDB(DB, RowId, AlertType);
  auto Tokens = std::make_unique<TkvTokenData>();
  Tokens->LoadFromDB(DB, 0, AlertType);
  String RTF = Template->RTF();
  // Cancelling ends here, before either running list has been changed.
  if (!TFrame_PopupMessageAlertTagFill::PromptFillUserTags(Template->Name(), Tokens.get(), RTF, Owner, Target,
                                                           Placement))
    return;
  Template->SetRTF(RTF);
  TkvMessageAlerts* List = GetMessageAlerts(AlertType);
  // Only a live alert is repeated on the alternate output; one of another type goes to its own
  // list alone.
  TkvMessageAlerts* Alt = AlertType == atLive ? GetMessageAlerts(atAlt) : nullptr;
  // The name and the millisecond tick; a second run within the same millisecond takes the
  // next tick rather than replacing the first alert.
  uint32_t Tick = ClockTicks();
  String ID;
  for (;; ++Tick) {
    // The id must be free in both lists, as both get the same one. If a template named "Exit" at
    // tick 5000 finds "Exit5000" in either list, it tries "Exit5001". A list that does not exist
    // counts as free.
    ID = Template->Name() + UIntToStr(Tick);
    if ((!List || List->IndexOfID(ID) < 0) && (!Alt || Alt->IndexOfID(ID) < 0)) break;
  }
  if (List) List->AddMessageAlert(ID, *Template, Tokens.get());
  if (Alt) Alt->AddMessageAlert(ID, *Template, Tokens.get());
}

void RegisterLMframePopupMessageAlertTagFillClasses() {
  static bool Done = false;
  if (Done) return;
  // Set first, so that a nested registration that returns here does not start over.
  Done = true;
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterLMctrlAlertEditClasses();
  RegisterLMframeTagInputListClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_PopupMessageAlertTagFill>(u"TFrame_PopupMessageAlertTagFill");
}
