/*
 * Lists the alert templates of one type as clickable entries and closes with a result code telling
 * the caller what was chosen. SetAlertType opens the connection and calls ReloadList, which reads
 * the templates together with their revision and sets a monitor on that revision. A later change
 * arrives through the message handle in DoMsg and rebuilds the list. A click on an entry runs its
 * template from here, while the simple message and the create/edit button only set a result and
 * leave the work to the caller. SetAlertType has to come after the stream has loaded, since Loaded
 * finds the scroll box and creates the message handle.
 */
#include "LMframe.PopupMessageSelector.FMX.h"

#include <cassert>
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
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

constexpr const char16_t* kAlertTable = u"alert";

}  // namespace

// The message handle goes first, because its callback captures this and would otherwise reach a
// popup being torn down. Monitors are removed while their connection still exists. The entries are
// deleted explicitly, as they normally belong to the popup's owner and not to the popup.
TFrame_PopupMessageSelector::~TFrame_PopupMessageSelector() {
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  if (FDB) FDB->RemoveAllMonitors();
  FDB.reset();
  ClearList();
}

void TFrame_PopupMessageSelector::Loaded() {
  TFrame_Popup::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Panel_Top = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_Top"));
  ScrollBox = dynamic_cast<TkvScrollBox*>(Find(u"ScrollBox"));
  Panel_MenuItems = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_MenuItems"));
  Button_CreateEditMessage = dynamic_cast<TkvButton*>(Find(u"Button_CreateEditMessage"));
  Layout_SimpleMessage = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_SimpleMessage"));
  Edit_SimpleMessage = dynamic_cast<TkvEdit*>(Find(u"Edit_SimpleMessage"));
  Button_Add = dynamic_cast<TkvButton*>(Find(u"Button_Add"));
  Line_Divider = dynamic_cast<TkvStyledLayout*>(Find(u"Line_Divider"));
  assert(Panel_Top && ScrollBox && Panel_MenuItems && Button_CreateEditMessage && Layout_SimpleMessage &&
         Edit_SimpleMessage && Button_Add && Line_Divider && "TFrame_PopupMessageSelector's stream names its controls");
  Button_Add->OnClick = [this](TObject* S) { Button_AddClick(S); };
  Edit_SimpleMessage->OnChangeTracking = [this](TObject* S) { Edit_SimpleMessageChangeTracking(S); };
  Edit_SimpleMessage->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    Edit_SimpleMessageKeyDown(S, Key, KeyChar, Shift);
  };
  Button_CreateEditMessage->OnClick = [this](TObject* S) { Button_CreateEditMessageClick(S); };
  // Created once, even if Loaded runs again. ReloadList hands this handle to the revision monitor.
  if (!FMsgHandle)
    FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { DoMsg(Msg); });
}

// The old connection's monitors are removed before it is freed, and FAlertType is set before
// ReloadList, which reads it for both the query and the revision.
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
  // The message carries a revision in lParam. With FLastRevision at 7, a message with 7 is ignored
  // because the list already shows that state, and one with 8 reloads it.
  if (int32_t(Msg->lParam()) != FLastRevision) ReloadList();
}

// Entries are collected first and deleted afterwards, since deleting a child changes the Children
// list being walked. Other children of the content stay. Without a scroll box or content there is
// nothing to do, which also covers a popup whose stream never loaded.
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

// N counts entries only: the cast is tested before N++ runs. For the children entry, other
// control, entry, Entry(1) gives the third child. An index that is negative or too large gives
// nullptr.
TFrame_PopupMessageSelectorItem* TFrame_PopupMessageSelector::Entry(int32_t Index) const {
  int32_t N = 0;
  if (ScrollBox && ScrollBox->Content())
    for (TFmxObject* O : ScrollBox->Content()->Children())
      if (auto* E = dynamic_cast<TFrame_PopupMessageSelectorItem*>(O); E && N++ == Index) return E;
  return nullptr;
}

// The old entries go before anything is read, so if the read throws, the list stays empty and the
// exception reaches the caller.
void TFrame_PopupMessageSelector::ReloadList() {
  ClearList();
  if (!FDB || !ScrollBox) return;
  std::unique_ptr<TkvDataSet> Rows;
  // Read in one transaction, rolled back: the list and the revision belong together.
  FDB->BeginTransactionImmediate();
  try {
    Rows = TkvAlert::GetAlertTemplatesFromDB(*FDB, FAlertType);
    FLastRevision = FDB->GetRevision(kAlertTable, static_cast<int32_t>(FAlertType));
    // The monitor is replaced by one that starts from the revision just read. This keeps a single
    // monitor across reloads, and a change made after this read differs from its starting point.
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
    // FIndex is not reset on a reload, so names do not repeat under the shared owner: three
    // entries take 0 to 2, and after a reload the next three take 3 to 5.
    E->SetName(u"MessageSelectorItem" + IntToStr(FIndex++));
    if (E->Button_Item) E->Button_Item->SetText(Rows->FieldByName(u"name")->AsString());
    E->SetAlign(TAlignLayout::Top);
    if (Previous) {
      // Placed under its predecessor before it gets its parent, so the top-aligned entries keep
      // the order of the rows. The tab order follows the same chain, starting at 0.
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

// Pins the width to the frame's own width. The minimum height is the menu panel's height plus 168;
// without sizing it is the maximum too, which fixes the height. With a panel of 90 that gives 258.
// With sizing and a bar of 10 the minimum is 268, and no maximum is set here. The constraints must
// be in place before the base class opens the popup.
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
  // Text of spaces alone counts as empty. The Return key tests the same enabled state, so it
  // cannot add a blank message either.
  if (Button_Add && Edit_SimpleMessage) Button_Add->SetEnabled(!Trim(Edit_SimpleMessage->Text()).empty());
}

void TFrame_PopupMessageSelector::Edit_SimpleMessageKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState) {
  if (Key == vkEscape) {
    Edit_SimpleMessage->SetText(String());
    // Zeroing both the key and its character marks the keystroke as handled, so Escape clears the
    // text here and is not processed further.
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
  // The popup form is hidden before the template runs, so it does not stay on screen while the
  // template asks for its values at the same target.
  if (TCustomPopupForm* Holder = Popup_Main ? Popup_Main->PopupForm() : nullptr) Holder->Hide();
  TComponent* Owner = FTarget ? static_cast<TComponent*>(GetParentForm(FTarget)) : nullptr;
  if (FDB) ShowMessageAlertFromTemplate(*FDB, RowID, FAlertType, Owner ? Owner : this->Owner(), FTarget);
  // Set last: the run uses the connection this popup owns, so the popup has to stay open until the
  // run has returned.
  SetPopupResult(mrMessageSelectorTemplateRun);
}

void RegisterLMframePopupMessageSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterKVLayoutsClasses();
  RegisterKVScrollBoxClasses();
  RegisterLMframePopupMessageSelectorItemClasses();
  RegisterLMframePopupMessageAlertTagFillClasses();
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_PopupMessageSelector>(u"TFrame_PopupMessageSelector");
}
