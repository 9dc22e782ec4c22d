/*
 * Runs a modal edit over a given rectangle and tells whether its text was confirmed. ShowModal
 * finds the parent form, remembers its active control and enters the modal popup; DoPopup then
 * queues the focus for the edit. Return or leaving the edit closes the popup, while Escape is
 * marked by the base class, and that mark alone decides the result.
 */
#include "KVctrl.PopupEdit.FMX.h"

#include "FMX.Forms.h"

TkvPopupEdit::TkvPopupEdit(TComponent* AOwner, const TRectF& ClientRect) : TkvPopup(AOwner) {
  if (auto* C = dynamic_cast<TControl*>(AOwner)) SetParent(C);
  SetVisible(false);
  SetStyleLookup(u"kv.edit.popup.bk.style");
  SetLocked(true);
  SetDragWithParent(false);
  SetBorderWidth(0);
  SetPlacement(TPlacement::Absolute);
  PlacementRectangle()->SetRect(ClientRect);
  FEdit = new TkvEdit(this);
  FEdit->SetParent(this);
  FEdit->SetStored(false);
  FEdit->SetAlign(TAlignLayout::Client);
  FEdit->SetStyleLookup(u"kv.edit.embedded.style");
  FEdit->OnEnter = [this](TObject*) { FEdit->SelectAll(); };
  // Leaving the edit (a click elsewhere) confirms.
  FEdit->OnExit = [this](TObject*) {
    if (IsOpen()) ClosePopup();
  };
  SetSize(ClientRect.Width(), ClientRect.Height());
}

TkvPopupEdit::~TkvPopupEdit() {
  // The edit is a child and outlives this body, so its handlers, which capture this, are cleared
  // before they could run on a half-destroyed popup.
  FEdit->OnExit = nullptr;
  FEdit->OnEnter = nullptr;
  RestoreActiveControl();
}

void TkvPopupEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TkvPopup::Notification(AComponent, Operation);
  // The saved control was freed while the popup was up, so there is nothing left to activate.
  if (Operation == opRemove && AComponent == FSavActiveControl) FSavActiveControl = nullptr;
}

void TkvPopupEdit::RestoreActiveControl() {
  TControl* C = FSavActiveControl;
  if (!C) return;
  static_cast<TComponent*>(C)->RemoveFreeNotification(this);
  // Cleared before the control is activated, so that a second call, such as the destructor's after
  // ShowModal, does nothing.
  FSavActiveControl = nullptr;
  if (FParentForm) FParentForm->SetActiveControl(C);
}

TModalResult TkvPopupEdit::ShowModal() {
  FParentForm = nullptr;
  for (TFmxObject* O = Parent(); O; O = O->Parent())
    if (auto* F = dynamic_cast<TCommonCustomForm*>(O)) {
      FParentForm = F;
      break;
    }
  if (FParentForm) {
    FSavActiveControl = FParentForm->ActiveControl();
    if (FSavActiveControl) static_cast<TComponent*>(FSavActiveControl)->FreeNotification(this);
  }
  FShowing = true;
  try {
    Popup(true);
  } catch (...) {
    RestoreActiveControl();
    FShowing = false;
    throw;
  }
  RestoreActiveControl();
  FShowing = false;
  return EscapeKeyPressed() ? ResultCancel : ResultConfirm;
}

void TkvPopupEdit::SetTextMargins(float X, float Y) { FEdit->Margins()->SetRect(TRectF(X, Y, 1, 1)); }

TCustomPopupForm* TkvPopupEdit::CreatePopupFormInstance(bool AOverlay, TStyleBook* AStyleBook) {
  TCustomPopupForm* Form = TkvPopup::CreatePopupFormInstance(AOverlay, AStyleBook);
  if (auto* F = dynamic_cast<TkvOverlayForm*>(Form)) F->SetCanRoundWndSize(false);
  return Form;
}

void TkvPopupEdit::DoPopup() {
  TkvPopup::DoPopup();
  // Once the window shows: the edit with all of its text selected.
  if (auto* F = dynamic_cast<TkvOverlayForm*>(PopupForm())) F->SafeSetFocus(FEdit);
  FEdit->SelectAll();
}

void TkvPopupEdit::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (Key == vkReturn && IsOpen()) {
    // Clearing the key and returning keeps Return from the inherited handling and from
    // OnDialogKey.
    Key = 0;
    ClosePopup();
    return;
  }
  TkvPopup::DialogKey(Key, Shift);
}

void RegisterKVPopupEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVPopupClasses();
  RegisterKVEditClasses();
}
