/*
 * Shows a token set as a list and turns the user's choice into a token name and UID for the
 * caller. ShowPopup drives it in two stages: the popup runs modally and records the choice in
 * FTokenResult, then, once the popup is freed, the token dialog opens for an add or an edit. In
 * both stages the caller's event is pointed at a local handler, so that a set reloaded meanwhile
 * replaces the pointer in use. Sets are borrowed, not owned, and direct reads of their items
 * happen under LockData.
 */
#include "LMframe.PopupTokens.FMX.h"

#include <cassert>
#include <memory>

#include "FMX.Layouts.h"
#include "KV.GUID.h"
#include "KVctrl.Button.FMX.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMform.TokenEdit.FMX.h"
#include "LmrStreams_alerts.h"

void TFrame_PopupTokens::Loaded() {
  TFrame_Popup::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Panel_Main = dynamic_cast<TLayout*>(Find(u"Panel_Main"));
  Layout_ButtonBar = dynamic_cast<TLayout*>(Find(u"Layout_ButtonBar"));
  Button_Add = dynamic_cast<TkvButton*>(Find(u"Button_Add"));
  Button_Edit = dynamic_cast<TkvButton*>(Find(u"Button_Edit"));
  AlertEdit_Tokens = dynamic_cast<TkvAlertEdit*>(Find(u"AlertEdit_Tokens"));
  assert(Panel_Main && Layout_ButtonBar && Button_Add && Button_Edit && AlertEdit_Tokens &&
         "TFrame_PopupTokens' stream names its controls");
  AlertEdit_Tokens->SetSelectorMode(true);
  AlertEdit_Tokens->SetReadOnly(true);
  AlertEdit_Tokens->SetCursor(crArrow);

  Button_Add->OnClick = [this](TObject*) { ButtonAddClick(); };
  Button_Edit->OnClick = [this](TObject*) { ButtonEditClick(); };
  AlertEdit_Tokens->OnDblClick = [this](TObject*) { ListDblClick(); };
  AlertEdit_Tokens->OnKeyDown = [this](TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    ListKeyDown(Key, KeyChar, Shift);
  };
  AlertEdit_Tokens->OnCaretUpdated = [this](TObject*) { UpdateButtons(); };
  // Gives the Edit button its first state; later changes come through OnCaretUpdated.
  UpdateButtons();
}

String TFrame_PopupTokens::SelectedUID() const { return AlertEdit_Tokens ? AlertEdit_Tokens->SelectedUID() : String(); }

// The name comes from the set, not from the list's text, and is copied before the lock is
// released. It is empty without a set, without a selection, or when the set no longer has the UID.
String TFrame_PopupTokens::SelectedName() const {
  const String UID = SelectedUID();
  if (!FTokenData || UID.empty()) return String();
  FTokenData->LockData();
  String Name;
  if (TkvTokenItem* T = FTokenData->FindTokenItem(UID)) Name = T->Name;
  FTokenData->UnLockData();
  return Name;
}

// The previous set is not touched, as it may already be freed; the selection is therefore read
// from the list, before Clear drops it, and restored by UID after the refill. A null set leaves
// the list empty.
void TFrame_PopupTokens::SetTokenData(TkvTokenData* Value) {
  FTokenData = Value;
  if (!AlertEdit_Tokens) return;
  const String Selected = AlertEdit_Tokens->SelectedUID();
  AlertEdit_Tokens->Clear();
  if (FTokenData) {
    TkvTokenDictionary& Items = FTokenData->LockData();
    try {
      for (auto& [UID, Item] : Items) AlertEdit_Tokens->InsertTag(Item->Name, Item->UID);
    } catch (...) {
      // Released here as well, or an exception during the refill would leave the set locked.
      FTokenData->UnLockData();
      throw;
    }
    FTokenData->UnLockData();
  }
  if (!Selected.empty()) AlertEdit_Tokens->SelectTag(Selected);
  UpdateButtons();
}

void TFrame_PopupTokens::UpdateButtons() {
  if (Button_Edit && AlertEdit_Tokens) Button_Edit->SetEnabled(AlertEdit_Tokens->SelectedIndex() != -1);
}

void TFrame_PopupTokens::ButtonAddClick() {
  // Each way of closing passes 1 to SetPopupResult; what the user meant is told by FTokenResult
  // alone.
  FTokenResult = tprAdd;
  SetPopupResult(1);
}

void TFrame_PopupTokens::ButtonEditClick() {
  // A UID missing from the set leaves the popup open, since there would be nothing to edit.
  if (!FTokenData || !FTokenData->ValueExists(SelectedUID())) return;
  FTokenResult = tprEditSelected;
  SetPopupResult(1);
}

void TFrame_PopupTokens::ListDblClick() {
  if (!AlertEdit_Tokens || AlertEdit_Tokens->SelectedIndex() == -1) return;
  FTokenResult = tprWantSelected;
  SetPopupResult(1);
}

// FTokenResult is left at tprNone, so after a drag ShowPopup returns false and the caller does not
// insert the token a second time on its account.
void TFrame_PopupTokens::ListDragBegin() {
  if (!AlertEdit_Tokens || AlertEdit_Tokens->SelectedIndex() == -1) return;
  if (Popup_Main) Popup_Main->SetVisible(false);
  SetPopupResult(1);
}

void TFrame_PopupTokens::ListKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState) {
  if (Key != vkDelete || !AlertEdit_Tokens) return;
  Key = 0;
  KeyChar = 0;
  // Read before DeleteTag, which takes away the selection it comes from.
  const String UID = SelectedUID();
  if (UID.empty()) return;
  AlertEdit_Tokens->DeleteTag(UID);
  if (FTokenData) {
    FTokenData->LockData();
    // The item is copied under the lock so that the database delete can run after the unlock
    // without using a pointer into the set. A UID the set lacks leaves Copy null, and the database
    // is skipped.
    std::unique_ptr<TkvTokenItem> Copy;
    if (TkvTokenItem* T = FTokenData->FindTokenItem(UID)) {
      Copy = std::make_unique<TkvTokenItem>();
      Copy->Assign(*T, true);
    }
    FTokenData->UnLockData();
    if (Copy && FDB && FPresentationID == 0) FTokenData->DeleteFromDB(*FDB, *Copy);
    FTokenData->DeleteItem(UID);
  }
  UpdateButtons();
}

bool TFrame_PopupTokens::ShowPopup(TComponent* Parent, TControl* DropDownControl, TkvSQLBase* DB,
                                   int64_t PresentationID, TkvAlertType AlertType, TkvTokenData* TokenData,
                                   String& SelectedName, String& SelectedUID,
                                   TkvTokenDataChangedEvent& OnTokenDataChanged) {
  RegisterLMframePopupTokensClasses();
  // Created without an owner, because the unique_ptr frees it.
  std::unique_ptr<TFrame_PopupTokens> Popup(TFrame::Create<TFrame_PopupTokens>(nullptr));
  AdoptFrame(Popup.get(), Parent);
  if (Popup->Popup_Main) {
    Popup->Popup_Main->Constraints()->SetMaxWidth(Popup->Width());
    Popup->Popup_Main->Constraints()->SetMinWidth(Popup->Width());
  }
  Popup->AlertEdit_Tokens->OnDragBegin = [P = Popup.get()](TObject*) { P->ListDragBegin(); };
  Popup->FDB = DB;
  Popup->FPresentationID = PresentationID;
  Popup->FAlertType = AlertType;
  Popup->SetTokenData(TokenData);

  OnTokenDataChanged = [P = Popup.get()](TkvTokenData* Data) { P->SetTokenData(Data); };
  try {
    Popup->Popup(DropDownControl, TPlacement::Bottom, true);
  } catch (...) {
    // The handler holds a raw pointer to the popup, so it is cleared on both ways out, before the
    // popup is destroyed.
    OnTokenDataChanged = nullptr;
    throw;
  }
  OnTokenDataChanged = nullptr;

  // The result, the selection and the set are read here because Popup.reset() below ends their
  // source.
  const TkvTokenPopupResult Result = Popup->TokenResult();
  if (Result == tprWantSelected || Result == tprEditSelected) {
    SelectedName = Popup->SelectedName();
    SelectedUID = Popup->SelectedUID();
  }
  // The set the popup showed last: a reload while it was open replaced the caller's.
  TkvTokenData* Current = Popup->TokenData();
  Popup.reset();

  // While the token dialog is open the set may be reloaded again; the edit goes to the one
  // current when it closes.
  OnTokenDataChanged = [&Current](TkvTokenData* Data) { Current = Data; };
  bool Saved = false;
  try {
    switch (Result) {
      case tprWantSelected:
        Saved = true;
        break;
      case tprEditSelected: {
        // The dialog works on a copy, so no lock is held while it is open and Cancel leaves the
        // set unchanged. After the unlock T serves only as a found flag. If "City" is renamed to
        // "Town" and confirmed, SelectedName returns "Town" with the same UID; on Cancel it stays
        // "City" and the result is false.
        if (!Current) break;
        TkvTokenItem Copy;
        Current->LockData();
        TkvTokenItem* T = Current->FindTokenItem(SelectedUID);
        if (T) Copy.Assign(*T, true);
        Current->UnLockData();
        if (!T) break;
        Saved = EditTokenItemIn(Copy, DB, Current, PresentationID, Parent);
        if (Saved) SelectedName = Copy.Name;
        break;
      }
      case tprAdd: {
        TkvTokenItem Item;
        // The UID is assigned before the dialog, so SelectedUID is filled even when the user
        // cancels; the caller must go by the return value.
        Item.UID = GetGlobalGUID()->GetSeqUID();
        Item.TokenType = ttText;
        Item.AlertType = AlertType;
        SelectedName = Item.Name;
        SelectedUID = Item.UID;
        Saved = EditTokenItemIn(Item, DB, Current, PresentationID, Parent);
        if (Saved) SelectedName = Item.Name;
        break;
      }
      case tprNone:
        break;
    }
  } catch (...) {
    OnTokenDataChanged = nullptr;
    throw;
  }
  OnTokenDataChanged = nullptr;
  return Saved;
}

// TokenData is a reference to the caller's pointer: ShowPopup's handler may change it while
// ShowModal runs, and the lines after the dialog then use the new set.
bool TFrame_PopupTokens::EditTokenItemIn(TkvTokenItem& TokenItem, TkvSQLBase* DB, TkvTokenData*& TokenData,
                                         int64_t PresentationID, TComponent* Owner) {
  RegisterLMformTokenEditClasses();
  std::unique_ptr<TForm_TokenEdit> Form(TCommonCustomForm::Create<TForm_TokenEdit>(Owner));
  Form->Init(&TokenItem, false);
  if (Form->ShowModal() != mrOk) return false;
  // The database comes first, so an exception there leaves the set unchanged. For a presentation
  // id other than 0 only the set is updated.
  if (DB && PresentationID == 0 && TokenData) TokenData->AddUpdateTokenItemToDB(*DB, TokenItem);
  if (TokenData) TokenData->AddUpdate(TokenItem);
  return true;
}

bool TFrame_PopupTokens::EditTokenItem(TkvTokenItem& TokenItem, TkvSQLBase* DB, TkvTokenData* TokenData,
                                       int64_t PresentationID, TComponent* Owner) {
  // TokenData is a by-value copy here that no event updates, so the caller has to keep this set
  // alive until the dialog closes.
  return EditTokenItemIn(TokenItem, DB, TokenData, PresentationID, Owner);
}

void RegisterLMframePopupTokensClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterLMctrlAlertEditClasses();
  RegisterFmxLayoutsClasses();
  RegisterClass<TFrame_PopupTokens>(u"TFrame_PopupTokens");
}
