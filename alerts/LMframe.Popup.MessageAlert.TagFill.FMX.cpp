#include "LMframe.Popup.MessageAlert.TagFill.FMX.h"

#include <algorithm>
#include <cmath>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LM.Alerts.h"
#include "LM.MessageAlerts.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMframe.TagInputList.FMX.h"
#include "LMframe.AlertsMake.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.Clock.h"
#include "System.SysUtils.h"

namespace {

// Rows the popup makes room for; more scroll.
constexpr int32_t MaxVisibleRows = 6;
constexpr float RowHeight = 30;

}  // namespace

TFrame_PopupMessageAlertTagFill::~TFrame_PopupMessageAlertTagFill() {
  // The list's rows write into the token set: they go first.
  delete Frame_TagInputList;
  Frame_TagInputList = nullptr;
}

void TFrame_PopupMessageAlertTagFill::Loaded() {
  TFrame_Popup::Loaded();
  if (!Layout_Content) BuildContent();
}

void TFrame_PopupMessageAlertTagFill::BuildContent() {
  SetTabStop(false);
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Layout_Header = MakeAlertControl<TkvStyledLayout>(this, Main, u"Layout_Header", TAlignLayout::Top);
  Layout_Header->SetHeight(30);
  Button_Header = MakeAlertControl<TkvSpeedButton>(this, Layout_Header, u"Button_Header", TAlignLayout::Client);
  Button_Header->SetHitTest(false);
  Button_Header->SetStyleLookup(u"kv.button.menu.style");
  Layout_Buttons = MakeAlertControl<TkvStyledLayout>(this, Main, u"Layout_Buttons", TAlignLayout::Bottom);
  Layout_Buttons->SetHeight(36);
  Layout_Buttons->Padding()->SetRect(TRectF(6, 6, 6, 6));
  Button_OK = MakeAlertControl<TkvButton>(this, Layout_Buttons, u"Button_OK", TAlignLayout::Right);
  Button_OK->SetWidth(80);
  Button_OK->SetText(u"Show");
  Button_OK->SetDefault(true);
  Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
  Layout_Content = MakeAlertControl<TkvStyledLayout>(this, Main, u"Layout_Content", TAlignLayout::Client);
  Layout_TagList = MakeAlertControl<TkvStyledLayout>(this, Layout_Content, u"Layout_TagList", TAlignLayout::Top);
  Layout_TagList->SetHeight(RowHeight * 3);
  Frame_TagInputList = TFrame_TagInputList::Create(this);
  Frame_TagInputList->SetName(u"Frame_TagInputList");
  Frame_TagInputList->SetAlign(TAlignLayout::Client);
  Frame_TagInputList->SetParent(Layout_TagList);
  Frame_TagInputList->SetOnUpdate([this](TObject*) { RefreshPreview(); });
  Layout_AlertPreview = MakeAlertControl<TkvStyledLayout>(this, Layout_Content, u"Layout_AlertPreview", TAlignLayout::Client);
  Layout_AlertPreview->Padding()->SetRect(TRectF(6, 6, 6, 6));
  RichEdit_Message = MakeAlertControl<TkvAlertEdit>(this, Layout_AlertPreview, u"RichEdit_Message", TAlignLayout::Client);
  RichEdit_Message->SetReadOnly(true);
  RichEdit_Message->SetAlertEditDisplayStyle(aedsRichMinimal);
  RichEdit_Message->SetTabStop(false);
}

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
  RichEdit_Message->SetRTF(FRTF);
  if (FTokenData && RichEdit_Message->TextData() &&
      FTokenData->MergeTokenTextData(String(), *RichEdit_Message->TextData()))
    RichEdit_Message->Reformat(true);
}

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
  if (Popup->ItemCount() == 0) return true;
  const float TagListHeight = Popup->Layout_TagList ? Popup->Layout_TagList->Height() : 0;
  const float MinHeight =
      (Popup->Height() - TagListHeight) + RowHeight * float(std::min(Popup->ItemCount(), MaxVisibleRows));
  if (Popup->Height() < MinHeight) Popup->SetHeight(std::round(MinHeight));
  if (Popup->Popup_Main) Popup->Popup_Main->Constraints()->SetMinHeight(std::round(MinHeight));
  const TModalResult Result = Popup->Popup(Target, Placement, true);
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
  if (!TFrame_PopupMessageAlertTagFill::PromptFillUserTags(Template->Name(), Tokens.get(), RTF, Owner, Target,
                                                           Placement))
    return;
  Template->SetRTF(RTF);
  TkvMessageAlerts* List = GetMessageAlerts(AlertType);
  TkvMessageAlerts* Alt = AlertType == atLive ? GetMessageAlerts(atAlt) : nullptr;
  // The name and the millisecond tick; a second run within the same millisecond takes the
  // next tick rather than replacing the first alert.
  uint32_t Tick = ClockTicks();
  String ID;
  for (;; ++Tick) {
    ID = Template->Name() + UIntToStr(Tick);
    if ((!List || List->IndexOfID(ID) < 0) && (!Alt || Alt->IndexOfID(ID) < 0)) break;
  }
  if (List) List->AddMessageAlert(ID, *Template, Tokens.get());
  if (Alt) Alt->AddMessageAlert(ID, *Template, Tokens.get());
}

void RegisterLMframePopupMessageAlertTagFillClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterLMctrlAlertEditClasses();
  RegisterLMframeTagInputListClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_PopupMessageAlertTagFill>(u"TFrame_PopupMessageAlertTagFill");
}
