#include "LMframe.AlertsList.FMX.h"

#include "FMX.TabControl.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LMframe.Messages.FMX.h"
#include "LMframe.NurseryList.FMX.h"
#include "LMframe.AlertsMake.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

constexpr float PopupWidth = 400;
constexpr float PopupMinHeight = 352;

}  // namespace

TFrame_AlertsList* TFrame_AlertsList::Create(TComponent* AOwner, bool NurseryEnabled, bool MessageEnabled,
                                             bool FoldBackMessageEnabled, TkvAlertFocus AlertFocus) {
  RegisterLMframeAlertsListClasses();
  auto* F = TFrame::Create<TFrame_AlertsList>(nullptr);
  AdoptFrame(F, AOwner);
  F->BuildContent(NurseryEnabled, MessageEnabled, FoldBackMessageEnabled);
  // A focus on a part that is not there is no focus.
  if ((AlertFocus == apfNursery && !NurseryEnabled) || (AlertFocus == apfMessage && !MessageEnabled) ||
      (AlertFocus == apfFoldback && !FoldBackMessageEnabled))
    AlertFocus = apfDontCare;
  F->FAlertFocus = AlertFocus;
  if (AlertFocus == apfNursery || AlertFocus == apfMessage)
    F->FLastAlertTab = 0;
  else if (AlertFocus == apfFoldback)
    F->FLastAlertTab = 1;
  F->ShowTab();
  return F;
}

void TFrame_AlertsList::Loaded() {
  TFrame_Popup::Loaded();
  SetLimitHeightOnPopup(true);
}

void TFrame_AlertsList::BuildContent(bool NurseryEnabled, bool MessageEnabled, bool FoldBackMessageEnabled) {
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Layout_OptionsSelector = MakeAlertControl<TkvStyledLayout>(this, Main, u"Layout_OptionsSelector", TAlignLayout::Top);
  Layout_OptionsSelector->SetHeight(30);
  Layout_OptionsSelector->Padding()->SetRect(TRectF(6, 4, 6, 2));
  const auto TabButton = [this](const char16_t* Name, const String& Text, int32_t Tag) {
    auto* B = MakeAlertControl<TkvSpeedButton>(this, Layout_OptionsSelector, Name, TAlignLayout::Left);
    B->SetWidth(90);
    B->SetText(Text);
    B->SetTag(Tag);
    B->SetStaysSelected(true);
    B->SetGroupName(u"AlertTabs");
    B->SetStyleLookup(u"kv.tabbarbutton.1.style");
    B->OnClick = [this](TObject* S) { TabButtonClick(S); };
    return B;
  };
  Button_Live = TabButton(u"Button_Live", u"Live", 0);
  Button_FoldBack = TabButton(u"Button_FoldBack", u"FoldBack", 1);
  TabControl_Main = MakeAlertControl<TTabControl>(this, Main, u"TabControl_Main", TAlignLayout::Client);
  TabControl_Main->SetTabPosition(TTabPosition::None);
  TabItem_Live = MakeAlertControl<TTabItem>(this, TabControl_Main, u"TabItem_Live", TAlignLayout::None);
  TabItem_Live->SetText(u"Live");
  TabItem_FoldBack = MakeAlertControl<TTabItem>(this, TabControl_Main, u"TabItem_FoldBack", TAlignLayout::None);
  TabItem_FoldBack->SetText(u"FoldBack");

  const bool LiveVisible = NurseryEnabled || MessageEnabled;
  Button_Live->SetVisible(LiveVisible);
  TabItem_Live->SetVisible(LiveVisible);
  Button_FoldBack->SetVisible(FoldBackMessageEnabled);
  TabItem_FoldBack->SetVisible(FoldBackMessageEnabled);

  // The Live tab: the nursery part above the live panel, split; one part alone without it.
  const bool Split = NurseryEnabled && MessageEnabled;
  TFmxObject* NurseryParent = TabItem_Live;
  TFmxObject* MessagesParent = TabItem_Live;
  SplitterPanel_Live = MakeAlertControl<TkvSplitterPanel>(this, TabItem_Live, u"SplitterPanel_Live", TAlignLayout::Client);
  SplitterPanel_Live->SetSplitterLayout(slVertical);
  if (Split) {
    // The panel made its two items.
    SplitterPanel_Live->SetPercent(0.4f);
    NurseryParent = SplitterPanel_Live->SplitterItem1();
    MessagesParent = SplitterPanel_Live->SplitterItem2();
  } else {
    SplitterPanel_Live->SetVisible(false);
  }
  if (NurseryEnabled) {
    Panel_LiveNursery = MakeAlertControl<TkvStyledLayout>(this, NurseryParent, u"Panel_LiveNursery", TAlignLayout::Top);
    Panel_LiveNursery->SetHeight(56);
    Panel_LiveNursery->Padding()->SetRect(TRectF(6, 4, 6, 4));
    Label_NurseryHeader = MakeAlertControl<TkvLabel>(this, Panel_LiveNursery, u"Label_NurseryHeader", TAlignLayout::Top);
    Label_NurseryHeader->SetHeight(20);
    Label_NurseryHeader->SetText(u"Nursery Alert");
    Button_NurseryAdd = MakeAlertControl<TkvButton>(this, Panel_LiveNursery, u"Button_NurseryAdd", TAlignLayout::Right);
    Button_NurseryAdd->SetWidth(60);
    Button_NurseryAdd->Margins()->SetLeft(4);
    Button_NurseryAdd->SetText(u"Add");
    Button_NurseryAdd->OnClick = [this](TObject* S) { Button_NurseryAddClick(S); };
    Edit_LiveNursery = MakeAlertControl<TkvEdit>(this, Panel_LiveNursery, u"Edit_LiveNursery", TAlignLayout::Client);
    Edit_LiveNursery->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState) {
      if (Key != vkReturn) return;
      Key = 0;
      KeyChar = 0;
      Button_NurseryAddClick(S);
    };
    Frame_NurseryList = TFrame_NurseryList::Create(this);
    Frame_NurseryList->SetName(u"Frame_NurseryList");
    Frame_NurseryList->SetAlign(TAlignLayout::Client);
    Frame_NurseryList->SetParent(NurseryParent);
  }
  if (MessageEnabled) {
    Frame_MessagesLive = TFrame_Messages::Create(this);
    Frame_MessagesLive->SetName(u"Frame_MessagesLive");
    Frame_MessagesLive->SetAlign(TAlignLayout::Client);
    Frame_MessagesLive->SetParent(MessagesParent);
    Frame_MessagesLive->SetAlertType(atLive);
  }
  if (FoldBackMessageEnabled) {
    Frame_MessagesFoldBack = TFrame_Messages::Create(this);
    Frame_MessagesFoldBack->SetName(u"Frame_MessagesFoldBack");
    Frame_MessagesFoldBack->SetAlign(TAlignLayout::Client);
    Frame_MessagesFoldBack->SetParent(TabItem_FoldBack);
    Frame_MessagesFoldBack->SetAlertType(atFoldBack);
  }
}

void TFrame_AlertsList::SetLastAlertTab(int32_t Value) {
  if (Value == FLastAlertTab) return;
  FLastAlertTab = Value;
  ShowTab();
}

void TFrame_AlertsList::ShowTab() {
  if (!Button_Live || !Button_FoldBack) return;
  const bool Live = !Button_FoldBack->Visible() || (Button_Live->Visible() && FLastAlertTab != 1);
  TkvSpeedButton* B = Live ? Button_Live : Button_FoldBack;
  B->SetIsSelected(true);
  if (TabControl_Main) TabControl_Main->SetActiveTab(Live ? TabItem_Live : TabItem_FoldBack);
}

void TFrame_AlertsList::TabButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  if (!B) return;
  FLastAlertTab = int32_t(B->Tag());
  ShowTab();
}

void TFrame_AlertsList::Button_NurseryAddClick(TObject*) {
  if (!Edit_LiveNursery) return;
  const String Text = Edit_LiveNursery->Text();
  if (!Trim(Text).empty() && Frame_NurseryList) Frame_NurseryList->AddNurseryID(Text);
  Edit_LiveNursery->SetText(String());
}

TModalResult TFrame_AlertsList::Popup(TControl* Target, TPlacement Placement, bool AllowSizing) {
  if (Popup_Main) {
    TSizeConstraints* C = Popup_Main->Constraints();
    C->SetMinWidth(PopupWidth);
    C->SetMaxWidth(PopupWidth);
    C->SetMinHeight(PopupMinHeight);
  }
  SetWidth(PopupWidth);
  if (Height() < PopupMinHeight) SetHeight(PopupMinHeight);
  return TFrame_Popup::Popup(Target, Placement, AllowSizing);
}

void TFrame_AlertsList::StartLoading() {
  switch (FAlertFocus) {
    case apfNursery:
      if (Edit_LiveNursery) SafeSetFocusControl(Edit_LiveNursery);
      break;
    case apfMessage:
      if (Frame_MessagesLive && Frame_MessagesLive->Button_MessageAlert)
        SafeSetFocusControl(Frame_MessagesLive->Button_MessageAlert);
      break;
    default:
      break;
  }
}

void RegisterLMframeAlertsListClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterLMframeNurseryListClasses();
  RegisterLMframeMessagesClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_AlertsList>(u"TFrame_AlertsList");
}
