#include "LMframe.PopupMessageSelector.FMX.h"

#include <cmath>

#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Alerts.h"
#include "LMctrl.AlertSelector.FMX.h"
#include "LMframe.Popup.MessageAlert.TagFill.FMX.h"
#include "LMframe.PopupMessageSelectorItem.FMX.h"
#include "LMframe.AlertsMake.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

constexpr const char16_t* kAlertTable = u"alert";

}  // namespace

TFrame_PopupMessageSelector::~TFrame_PopupMessageSelector() {
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  if (FDB) FDB->RemoveAllMonitors();
  FDB.reset();
  ClearList();
}

void TFrame_PopupMessageSelector::Loaded() {
  TFrame_Popup::Loaded();
  if (!Panel_Top) BuildContent();
  if (!FMsgHandle)
    FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { DoMsg(Msg); });
}

void TFrame_PopupMessageSelector::BuildContent() {
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Panel_MenuItems = MakeAlertControl<TkvStyledLayout>(this, Main, u"Panel_MenuItems", TAlignLayout::Bottom);
  Panel_MenuItems->SetHeight(68);
  Panel_MenuItems->Padding()->SetRect(TRectF(4, 4, 4, 4));
  Line_Divider = MakeAlertControl<TkvStyledLayout>(this, Panel_MenuItems, u"Line_Divider", TAlignLayout::Top);
  Line_Divider->SetHeight(1);
  Line_Divider->SetHitTest(false);
  Line_Divider->SetStyleLookup(u"kv.bevel.down.style");
  Layout_SimpleMessage = MakeAlertControl<TkvStyledLayout>(this, Panel_MenuItems, u"Layout_SimpleMessage", TAlignLayout::Top);
  Layout_SimpleMessage->SetHeight(30);
  Layout_SimpleMessage->Padding()->SetRect(TRectF(2, 4, 2, 2));
  Button_Add = MakeAlertControl<TkvButton>(this, Layout_SimpleMessage, u"Button_Add", TAlignLayout::Right);
  Button_Add->SetWidth(60);
  Button_Add->Margins()->SetLeft(4);
  Button_Add->SetText(u"Show");
  Button_Add->SetEnabled(false);
  Button_Add->OnClick = [this](TObject* S) { Button_AddClick(S); };
  Edit_SimpleMessage = MakeAlertControl<TkvEdit>(this, Layout_SimpleMessage, u"Edit_SimpleMessage", TAlignLayout::Client);
  Edit_SimpleMessage->SetTextPrompt(u"Simple message");
  Edit_SimpleMessage->OnChangeTracking = [this](TObject* S) { Edit_SimpleMessageChangeTracking(S); };
  Edit_SimpleMessage->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    Edit_SimpleMessageKeyDown(S, Key, KeyChar, Shift);
  };
  Button_CreateEditMessage =
      MakeAlertControl<TkvButton>(this, Panel_MenuItems, u"Button_CreateEditMessage", TAlignLayout::Top);
  Button_CreateEditMessage->SetHeight(26);
  Button_CreateEditMessage->SetStyleLookup(u"kv.button.menu.style");
  Button_CreateEditMessage->SetText(u"Create/Edit alert template...");
  Button_CreateEditMessage->OnClick = [this](TObject* S) { Button_CreateEditMessageClick(S); };
  Panel_Top = MakeAlertControl<TkvStyledLayout>(this, Main, u"Panel_Top", TAlignLayout::Client);
  ScrollBox = MakeAlertControl<TkvScrollBox>(this, Panel_Top, u"ScrollBox", TAlignLayout::Client);
}

void TFrame_PopupMessageSelector::SetAlertType(TkvAlertType Value) {
  FAlertType = Value;
  if (FDB) FDB->RemoveAllMonitors();
  FDB.reset();
  FDB = std::make_unique<TkvSQLDB>(ActiveAlertsDBFileName(), false, String());
  FDB->AddRevisionTableToUpdate(kAlertTable, static_cast<int32_t>(Value));
  ReloadList();
}

void TFrame_PopupMessageSelector::DoMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != TkvSQLRevisions::RevisionChangedMsg) return;
  if (int32_t(Msg->lParam()) != FLastRevision) ReloadList();
}

void TFrame_PopupMessageSelector::ClearList() {
  if (!ScrollBox || !ScrollBox->Content()) return;
  std::vector<TFrame_PopupMessageSelectorItem*> Entries;
  for (TFmxObject* O : ScrollBox->Content()->Children())
    if (auto* E = dynamic_cast<TFrame_PopupMessageSelectorItem*>(O)) Entries.push_back(E);
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) delete *It;
}

int32_t TFrame_PopupMessageSelector::EntryCount() const {
  int32_t N = 0;
  if (ScrollBox && ScrollBox->Content())
    for (TFmxObject* O : ScrollBox->Content()->Children())
      if (dynamic_cast<TFrame_PopupMessageSelectorItem*>(O)) ++N;
  return N;
}

TFrame_PopupMessageSelectorItem* TFrame_PopupMessageSelector::Entry(int32_t Index) const {
  int32_t N = 0;
  if (ScrollBox && ScrollBox->Content())
    for (TFmxObject* O : ScrollBox->Content()->Children())
      if (auto* E = dynamic_cast<TFrame_PopupMessageSelectorItem*>(O); E && N++ == Index) return E;
  return nullptr;
}

void TFrame_PopupMessageSelector::ReloadList() {
  ClearList();
  if (!FDB || !ScrollBox) return;
  std::unique_ptr<TkvDataSet> Rows;
  // Read in one transaction, rolled back: the list and the revision belong together.
  FDB->BeginTransactionImmediate();
  try {
    Rows = TkvAlert::GetAlertTemplatesFromDB(*FDB, FAlertType);
    FLastRevision = FDB->GetRevision(kAlertTable, static_cast<int32_t>(FAlertType));
    FDB->RemoveRevisionMonitor(kAlertTable, static_cast<int32_t>(FAlertType));
    FDB->AddRevisionMonitor(kAlertTable, FMsgHandle, 0, FLastRevision, static_cast<int32_t>(FAlertType));
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  FDB->Rollback();
  TControl* Previous = nullptr;
  TComponent* EntryOwner = Owner() ? Owner() : this;
  for (bool Ok = Rows->First(); Ok; Ok = Rows->Next()) {
    TFrame_PopupMessageSelectorItem* E = TFrame_PopupMessageSelectorItem::Create(EntryOwner);
    E->SetName(u"MessageSelectorItem" + IntToStr(FIndex++));
    if (E->Button_Item) E->Button_Item->SetText(Rows->FieldByName(u"name")->AsString());
    E->SetAlign(TAlignLayout::Top);
    if (Previous) {
      PlaceBelow(Previous, E);
      E->SetTabOrder(Previous->TabOrder() + 1);
    } else {
      E->Position()->SetY(0);
      E->SetTabOrder(0);
    }
    E->SetParent(ScrollBox);
    E->SetRowID(Rows->FieldByName(u"rowid")->AsInt64());
    E->FOnChange = [this](TFrame_PopupMessageSelectorItem* S, int64_t RowID) { EntryClick(S, RowID); };
    Previous = E;
  }
}

TModalResult TFrame_PopupMessageSelector::Popup(TControl* Target, TPlacement Placement, bool AllowSizing) {
  FTarget = Target;
  if (Popup_Main) {
    TSizeConstraints* C = Popup_Main->Constraints();
    C->SetMaxWidth(std::round(Width()));
    C->SetMinWidth(std::round(Width()));
    float MinHeight = (Panel_MenuItems ? Panel_MenuItems->Height() : 0) + 168;
    if (AllowSizing)
      MinHeight += SizerBar ? SizerBar->Height() : 0;
    else
      C->SetMaxHeight(std::round(MinHeight));
    C->SetMinHeight(std::round(MinHeight));
  }
  return TFrame_Popup::Popup(Target, Placement, AllowSizing);
}

void TFrame_PopupMessageSelector::Edit_SimpleMessageChangeTracking(TObject*) {
  if (Button_Add && Edit_SimpleMessage) Button_Add->SetEnabled(!Trim(Edit_SimpleMessage->Text()).empty());
}

void TFrame_PopupMessageSelector::Edit_SimpleMessageKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState) {
  if (Key == vkEscape) {
    Edit_SimpleMessage->SetText(String());
    Key = 0;
    KeyChar = 0;
  } else if (Key == vkReturn) {
    Key = 0;
    KeyChar = 0;
    if (Button_Add && Button_Add->Enabled()) Button_AddClick(Button_Add);
  }
}

void TFrame_PopupMessageSelector::Button_AddClick(TObject*) { SetPopupResult(mrMessageSelectorSimpleMessage); }

void TFrame_PopupMessageSelector::Button_CreateEditMessageClick(TObject*) {
  SetPopupResult(mrMessageSelectorCreateEdit);
}

void TFrame_PopupMessageSelector::EntryClick(TFrame_PopupMessageSelectorItem*, int64_t RowID) {
  if (TCustomPopupForm* Holder = Popup_Main ? Popup_Main->PopupForm() : nullptr) Holder->Hide();
  TComponent* Owner = FTarget ? static_cast<TComponent*>(GetParentForm(FTarget)) : nullptr;
  if (FDB) ShowMessageAlertFromTemplate(*FDB, RowID, FAlertType, Owner ? Owner : this->Owner(), FTarget);
  SetPopupResult(mrMessageSelectorTemplateRun);
}

void RegisterLMframePopupMessageSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterLMframePopupMessageSelectorItemClasses();
  RegisterLMframePopupMessageAlertTagFillClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_PopupMessageSelector>(u"TFrame_PopupMessageSelector");
}
