/*
 * Builds the alerts popup from its stream and cuts it down to the enabled parts. Loaded finds the
 * controls and hooks their events, then ArrangeParts frees the disabled parts, so pointers to
 * nursery and message parts can be null from then on. FLastAlertTab holds the chosen tab, 1 for
 * FoldBack and other values for Live, and ShowTab turns it into a selected button and an active
 * tab. The alert focus is settled once in Create and acted on in StartLoading.
 */
#include "LMframe.AlertsList.FMX.h"

#include <cassert>
#include <initializer_list>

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
  // Needs the controls that Loaded has found, and comes before the tab is chosen, because ShowTab
  // goes by which tab buttons are left visible.
  F->ArrangeParts(NurseryEnabled, MessageEnabled, FoldBackMessageEnabled);
  // A focus on a part that is not there is no focus.
  if ((AlertFocus == apfNursery && !NurseryEnabled) || (AlertFocus == apfMessage && !MessageEnabled) ||
      (AlertFocus == apfFoldback && !FoldBackMessageEnabled))
    AlertFocus = apfDontCare;
  F->FAlertFocus = AlertFocus;
  if (AlertFocus == apfNursery || AlertFocus == apfMessage)
    F->FLastAlertTab = 0;
  else if (AlertFocus == apfFoldback)
    F->FLastAlertTab = 1;
  // Called directly, not through SetLastAlertTab: that one returns at once for an equal value, so
  // a tab of 0 would not be shown on the fresh frame.
  F->ShowTab();
  return F;
}

void TFrame_AlertsList::Loaded() {
  TFrame_Popup::Loaded();
  SetLimitHeightOnPopup(true);
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Layout_OptionsSelector = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_OptionsSelector"));
  Button_Live = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Live"));
  Button_FoldBack = dynamic_cast<TkvSpeedButton*>(Find(u"Button_FoldBack"));
  TabControl_Main = dynamic_cast<TTabControl*>(Find(u"TabControl_Main"));
  TabItem_Live = dynamic_cast<TTabItem*>(Find(u"TabItem_Live"));
  TabItem_FoldBack = dynamic_cast<TTabItem*>(Find(u"TabItem_FoldBack"));
  SplitterPanel_Live = dynamic_cast<TkvSplitterPanel*>(Find(u"SplitterPanel_Live"));
  Panel_LiveNursery = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_LiveNursery"));
  Label_NurseryHeader = dynamic_cast<TkvLabel*>(Find(u"Label_NurseryHeader"));
  Edit_LiveNursery = dynamic_cast<TkvEdit*>(Find(u"Edit_LiveNursery"));
  Button_NurseryAdd = dynamic_cast<TkvButton*>(Find(u"Button_NurseryAdd"));
  Frame_NurseryList = dynamic_cast<TFrame_NurseryList*>(Find(u"Frame_NurseryList"));
  Frame_MessagesLive = dynamic_cast<TFrame_Messages*>(Find(u"Frame_MessagesLive"));
  Frame_MessagesFoldBack = dynamic_cast<TFrame_Messages*>(Find(u"Frame_MessagesFoldBack"));
  assert(Layout_OptionsSelector && Button_Live && Button_FoldBack && TabControl_Main && TabItem_Live &&
         TabItem_FoldBack && SplitterPanel_Live && Panel_LiveNursery && Label_NurseryHeader && Edit_LiveNursery &&
         Button_NurseryAdd && Frame_NurseryList && Frame_MessagesLive && Frame_MessagesFoldBack &&
         "TFrame_AlertsList's stream names its controls");
  for (TkvSpeedButton* B : {Button_Live, Button_FoldBack}) B->OnClick = [this](TObject* S) { TabButtonClick(S); };
  Button_NurseryAdd->OnClick = [this](TObject* S) { Button_NurseryAddClick(S); };
  Edit_LiveNursery->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState) {
    // Return in the edit acts as the Add button. Clearing Key and KeyChar marks the key as
    // handled, so it goes no further.
    if (Key != vkReturn) return;
    Key = 0;
    KeyChar = 0;
    Button_NurseryAddClick(S);
  };
}

void TFrame_AlertsList::ArrangeParts(bool NurseryEnabled, bool MessageEnabled, bool FoldBackMessageEnabled) {
  // The parts not enabled go first: nothing of them runs on the alert lists.
  if (!NurseryEnabled) {
    delete Frame_NurseryList;
    Frame_NurseryList = nullptr;
    delete Panel_LiveNursery;
    Panel_LiveNursery = nullptr;
    // The header, edit and button go with the panel, so their pointers are cleared too;
    // Button_NurseryAddClick and StartLoading test the edit for null.
    Label_NurseryHeader = nullptr;
    Edit_LiveNursery = nullptr;
    Button_NurseryAdd = nullptr;
  }
  if (!MessageEnabled) {
    delete Frame_MessagesLive;
    Frame_MessagesLive = nullptr;
  }
  if (!FoldBackMessageEnabled) {
    delete Frame_MessagesFoldBack;
    Frame_MessagesFoldBack = nullptr;
  }

  const bool LiveVisible = NurseryEnabled || MessageEnabled;
  Button_Live->SetVisible(LiveVisible);
  TabItem_Live->SetVisible(LiveVisible);
  Button_FoldBack->SetVisible(FoldBackMessageEnabled);
  TabItem_FoldBack->SetVisible(FoldBackMessageEnabled);

  // The Live tab: the nursery part above the live panel, split; one part alone straight on
  // the tab, without the splitter.
  if (!(NurseryEnabled && MessageEnabled)) {
    // A part left inside the splitter would be hidden along with it, so it moves to the tab first.
    // Freed parts are null here and skipped.
    for (TControl* Part : std::initializer_list<TControl*>{Panel_LiveNursery, Frame_NurseryList, Frame_MessagesLive})
      if (Part) Part->SetParent(TabItem_Live);
    SplitterPanel_Live->SetVisible(false);
  }
  if (Frame_MessagesLive) Frame_MessagesLive->SetAlertType(atLive);
  if (Frame_MessagesFoldBack) Frame_MessagesFoldBack->SetAlertType(atFoldBack);
}

void TFrame_AlertsList::SetLastAlertTab(int32_t Value) {
  if (Value == FLastAlertTab) return;
  FLastAlertTab = Value;
  ShowTab();
}

void TFrame_AlertsList::ShowTab() {
  if (!Button_Live || !Button_FoldBack) return;
  // A hidden button is not chosen while the other is visible: with FoldBack disabled a stored 1
  // still gives Live, and with only FoldBack enabled a stored 0 gives FoldBack. With both hidden
  // it comes out as Live.
  const bool Live = !Button_FoldBack->Visible() || (Button_Live->Visible() && FLastAlertTab != 1);
  TkvSpeedButton* B = Live ? Button_Live : Button_FoldBack;
  B->SetIsSelected(true);
  if (TabControl_Main) TabControl_Main->SetActiveTab(Live ? TabItem_Live : TabItem_FoldBack);
}

void TFrame_AlertsList::TabButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  if (!B) return;
  // The tab number comes from the button's Tag, so Button_FoldBack's has to be 1 for ShowTab to
  // choose its tab.
  FLastAlertTab = int32_t(B->Tag());
  ShowTab();
}

void TFrame_AlertsList::Button_NurseryAddClick(TObject*) {
  if (!Edit_LiveNursery) return;
  const String Text = Edit_LiveNursery->Text();
  // Trimming serves the test only: the list gets the text as typed, blanks around it included.
  if (!Trim(Text).empty() && Frame_NurseryList) Frame_NurseryList->AddNurseryID(Text);
  Edit_LiveNursery->SetText(String());
}

TModalResult TFrame_AlertsList::Popup(TControl* Target, TPlacement Placement, bool AllowSizing) {
  if (Popup_Main) {
    TSizeConstraints* C = Popup_Main->Constraints();
    // Equal minimum and maximum fix the width at 400, while the height only gets a lower bound:
    // 300 is raised to 352 below, 500 stays.
    C->SetMinWidth(PopupWidth);
    C->SetMaxWidth(PopupWidth);
    C->SetMinHeight(PopupMinHeight);
  }
  SetWidth(PopupWidth);
  if (Height() < PopupMinHeight) SetHeight(PopupMinHeight);
  return TFrame_Popup::Popup(Target, Placement, AllowSizing);
}

void TFrame_AlertsList::StartLoading() {
  // Create has already turned a focus on a disabled part into apfDontCare. That value and
  // apfFoldback set no focus here.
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
  // Set before the calls below, so that a call coming back here from one of them returns at once.
  Done = true;
  RegisterKVframePopupClasses();
  RegisterFmxTabControlClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
  RegisterKVSplitterPanelClasses();
  RegisterLMframeNurseryListClasses();
  RegisterLMframeMessagesClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_AlertsList>(u"TFrame_AlertsList");
}
