#include "FMX.Controls.Popup.h"

#include "System.TypInfo.h"

TPopup::TPopup(TComponent* AOwner) : TStyledControl(AOwner), FPlacementRectangle(std::make_unique<TBounds>()) {
  SetVisible(false);
}

TPopup::~TPopup() {
  if (FPopupForm) {
    // Closed without the events: the form goes, this popup leaves it first.
    TCustomPopupForm* Form = FPopupForm;
    Detach();
    TFmxObject* Back = FSaveParent;
    FSaveParent = nullptr;
    Unwatch(Back);
    if (Parent() == Form) Form->RemoveObject(this);
    Form->Hide();
    Form->Release();
  }
  SetPlacementTarget(nullptr);
  SetStyleBook(nullptr);
}

void TPopup::SetPlacementTarget(TControl* Value) {
  if (FPlacementTarget == Value) return;
  TControl* Old = FPlacementTarget;
  FPlacementTarget = Value;
  Unwatch(Old);
  if (FPlacementTarget) FPlacementTarget->AddFreeNotify(this);
}

void TPopup::SetStyleBook(TStyleBook* Value) {
  if (FStyleBook == Value) return;
  TStyleBook* Old = FStyleBook;
  FStyleBook = Value;
  Unwatch(Old);
  if (FStyleBook) FStyleBook->AddFreeNotify(this);
}

void TPopup::Unwatch(TFmxObject* AObject) {
  // One link serves every field naming the object (the parent is often the target too).
  if (!AObject || AObject == FPlacementTarget || AObject == FStyleBook || AObject == FSaveParent ||
      AObject == FPopupForm)
    return;
  AObject->RemoveFreeNotify(this);
}

void TPopup::FreeNotification(TObject* AObject) {
  TStyledControl::FreeNotification(AObject);
  if (AObject == FPlacementTarget) FPlacementTarget = nullptr;
  if (AObject == FStyleBook) FStyleBook = nullptr;
  if (AObject == FPopupForm) FPopupForm = nullptr;
  // The old parent went while the popup was on its form: it comes back without one.
  if (AObject == FSaveParent) FSaveParent = nullptr;
}

void TPopup::SetModalResult(TModalResult Value) {
  if (FPopupForm) FPopupForm->SetModalResult(Value);
}

TCustomPopupForm* TPopup::CreatePopupForm() {
  auto* Form = TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr);
  Form->SetStyleBook(FStyleBook);
  // Without a target, the control the popup sits in.
  Form->SetPlacementTarget(FPlacementTarget ? FPlacementTarget : ParentControl());
  Form->SetPlacement(FPlacement);
  Form->SetPlacementRectangle(FPlacementRectangle->Rect());
  Form->SetOffset(TPointF(FHorizontalOffset, FVerticalOffset));
  Form->SetDragWithParent(FDragWithParent);
  Form->SetPopupSize(TSizeF(Width() + 2 * FBorderWidth, Height() + 2 * FBorderWidth));
  return Form;
}

TModalResult TPopup::Popup(bool AShowModal) {
  if (FIsOpen) return mrNone;
  TCustomPopupForm* Form = CreatePopupForm();
  FPopupForm = Form;
  Form->AddFreeNotify(this);
  // However the form closes, the popup comes back first.
  TCloseEvent OwnClose = Form->OnClose;
  Form->OnClose = [this, OwnClose](TObject* Sender, TCloseAction& Action) {
    if (OwnClose) OwnClose(Sender, Action);
    if (Action != caNone) FormClosed();
  };
  Form->OnDestroy = [this](TObject*) {
    if (FIsOpen) FormClosed();
  };
  FSaveParent = Parent();
  if (FSaveParent) FSaveParent->AddFreeNotify(this);
  FSavePosition = Position()->Point();
  FIsOpen = true;
  SetParent(Form);
  SetBounds(FBorderWidth, FBorderWidth, Width(), Height());
  SetVisible(true);
  DoPopup();
  if (AShowModal) return Form->ShowModal();
  Form->Show();
  return mrNone;
}

void TPopup::ClosePopup() {
  if (!FIsOpen || !FPopupForm) return;
  if (FPopupForm->FormState().Contains(TFmxFormState::Modal)) {
    FPopupForm->SetModalResult(mrCancel);
    return;
  }
  FPopupForm->Close();
}

void TPopup::FormClosed() {
  if (!FIsOpen) return;
  TCustomPopupForm* Form = FPopupForm;
  FIsOpen = false;
  SetVisible(false);
  TFmxObject* Back = FSaveParent;
  FSaveParent = nullptr;
  Unwatch(Back);
  if (Back)
    SetParent(Back);
  else if (Form && Parent() == Form)
    Form->RemoveObject(this);
  Position()->SetPoint(FSavePosition);
  Detach();
  DoClosePopup();
}

void TPopup::Detach() {
  if (!FPopupForm) return;
  FPopupForm->OnClose = nullptr;
  FPopupForm->OnDestroy = nullptr;
  FPopupForm->RemoveFreeNotify(this);
  FPopupForm = nullptr;
}

void TPopup::Hide() {
  ClosePopup();
  SetVisible(false);
}

void TPopup::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (FIsOpen && Key == vkEscape) {
    ClosePopup();
    Key = 0;
    return;
  }
  TStyledControl::DialogKey(Key, Shift);
}

void TPopup::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TPopup::DoClosePopup() {
  if (OnClosePopup) OnClosePopup(this);
}

void TPopup::Painting() {
  if (!FIsOpen) return;
  TStyledControl::Painting();
}

void RegisterFmxPopupClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxFormsClasses();
  Publish<TPopup, TStyledControl>()
      .Float(u"HorizontalOffset", &TPopup::HorizontalOffset, &TPopup::SetHorizontalOffset)
      .Float(u"VerticalOffset", &TPopup::VerticalOffset, &TPopup::SetVerticalOffset)
      .Float(u"BorderWidth", &TPopup::BorderWidth, &TPopup::SetBorderWidth)
      .Ordinal(u"DragWithParent", &TPopup::DragWithParent, &TPopup::SetDragWithParent, false)
      .Object(u"PlacementRectangle", &TPopup::PlacementRectangle, nullptr)
      .Object(u"PlacementTarget", &TPopup::PlacementTarget, &TPopup::SetPlacementTarget)
      .Event(u"OnPopup", &TPopup::OnPopup)
      .Event(u"OnClosePopup", &TPopup::OnClosePopup);
  RegisterClass<TPopup>(u"TPopup");
}
