#include "KVctrl.SpinBox.FMX.h"

#include <cmath>
#include <limits>

#include "KV.Text.TextEditor.FMX.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

// ---------------------------------------------------------------------------
// TkvSpinBoxModel
// ---------------------------------------------------------------------------

TkvStyledSpinBox* TkvSpinBoxModel::StyledPresentation() const {
  auto* Control = dynamic_cast<TPresentedControl*>(Owner());
  return Control ? dynamic_cast<TkvStyledSpinBox*>(Control->Presentation()) : nullptr;
}

bool TkvSpinBoxModel::IsUndefined() const {
  if (auto* Control = dynamic_cast<TControl*>(Owner()); Control && StyledPresentation())
    return FIsUndefined || !Control->AbsoluteEnabled();
  return FIsUndefined;
}

void TkvSpinBoxModel::SetIsUndefined(bool Value) {
  if (Value == FIsUndefined) return;
  FIsUndefined = Value;
  if (TkvStyledSpinBox* P = StyledPresentation()) P->SetIsUndefined(Value);
}

void TkvSpinBoxModel::SetValueNoChange(double AValue) {
  SetIsUndefined(false);
  LockChange();
  const bool WantChange = FWantChange;
  try {
    SetValue(AValue);
  } catch (...) {
    FWantChange = WantChange;
    UnLockChange();
    throw;
  }
  FLastValue = Value();
  FWantChange = WantChange;
  UnLockChange();
}

void TkvSpinBoxModel::LockChange() { ++FLockChangeCnt; }

void TkvSpinBoxModel::UnLockChange() {
  assert(FLockChangeCnt > 0 && "UnLockChange without LockChange");
  if (FLockChangeCnt <= 0) return;
  if (--FLockChangeCnt == 0 && FWantChange) DoChange();
}

void TkvSpinBoxModel::DoChange() {
  if (FLockChangeCnt > 0) {
    FWantChange = true;
    return;
  }
  FWantChange = false;
  TSpinBoxModel::DoChange();
  FLastValue = Value();
}

void TkvSpinBoxModel::DoChangeTracking() {
  if (FLockChangeCnt == 0) {
    TSpinBoxModel::DoChangeTracking();
    return;
  }
  TNotifyEvent Saved = std::move(OnChangeTracking);
  OnChangeTracking = nullptr;
  try {
    TSpinBoxModel::DoChangeTracking();
  } catch (...) {
    OnChangeTracking = std::move(Saved);
    throw;
  }
  OnChangeTracking = std::move(Saved);
}

String TkvSpinBoxModel::DoValidate(const String& AValue) {
  // The field may be cleared: leaving it decides what an empty field means.
  if (Trim(AValue).empty()) return String();
  return TSpinBoxModel::DoValidate(AValue);
}

void TkvSpinBoxModel::Change() {
  const bool Defines = FIsUndefined && !Trim(Text()).empty();
  if (!Defines) {
    TSpinBoxModel::Change();
    return;
  }
  SetIsUndefined(false);
  const double Before = Value();
  TSpinBoxModel::Change();
  if (Value() == Before) DoChange();
}

void TkvSpinBoxModel::FocusEntered() { FWasUndefined = IsUndefined(); }

void TkvSpinBoxModel::FocusLeaving() {
  const bool Empty = Trim(Text()).empty();
  if (Empty && FWasUndefined) {
    SetIsUndefined(true);
  } else if (Empty) {
    // The last committed value comes back; being the value, it raises no change.
    const String T = ValueType() == TNumValueType::Float
                         ? Format(u"%f", {FLastValue})
                         : Format(u"%d", {int64_t(std::llround(FLastValue))});
    SetTextQuietly(T);
    SetValue(FLastValue);
  } else if (FWasUndefined) {
    FLastValue = std::numeric_limits<double>::infinity();
  }
}

// ---------------------------------------------------------------------------
// TkvSpinBox
// ---------------------------------------------------------------------------

TkvSpinBox::TkvSpinBox(TComponent* AOwner) : TSpinBox(AOwner) {
  SetRepeatClick(true);
  SetStyleLookup(GetDefaultStyleLookupName());
  TextSettings()->SetHorzAlign(TTextAlign::Leading);
  Model()->OnChange = [this](TObject*) { ModelChanged(); };
}

TkvSpinBox::~TkvSpinBox() {
  if (FSibling) FSibling->RemoveFreeNotify(this);
  FSibling = nullptr;
}

String TkvSpinBox::DefinePresentationName() const {
  return u"kvSpinBox-" + TPresentationProxyFactory::PresentationSuffix(ControlType());
}

TkvTextEditor* TkvSpinBox::TextEditor() {
  auto* P = dynamic_cast<TkvStyledSpinBox*>(Presentation());
  return P ? P->TextEditor() : nullptr;
}

bool TkvSpinBox::IsUndefined() const { return Model()->IsUndefined() || !AbsoluteEnabled(); }

void TkvSpinBox::SetWrap(bool Value) {
  if (Value == FWrap) return;
  FWrap = Value;
  // The buttons' enabled state follows.
  Model()->SendMessage(MM_SPIN_VALUE_CHANGED);
}

void TkvSpinBox::SetSibling(TControl* Value) {
  if (Value == FSibling) return;
  if (FSibling) FSibling->RemoveFreeNotify(this);
  FSibling = Value;
  if (FSibling) FSibling->AddFreeNotify(this);
}

void TkvSpinBox::FreeNotification(TObject* AObject) {
  if (AObject == FSibling) FSibling = nullptr;
  TSpinBox::FreeNotification(AObject);
}

double TkvSpinBox::GetValueInRange(double aValue, double aRange) {
  if (aRange == 0) return Min();
  return Min() + aValue / aRange * (Max() - Min());
}

void TkvSpinBox::UpdateSibling(TControl* ASibling) { PushValueToSibling(ASibling, Value(), Min(), Max()); }

void TkvSpinBox::ModelChanged() {
  if (OnChange) OnChange(this);
  UpdateSibling(FSibling);
}

void TkvSpinBox::DoEnter() {
  Model()->FocusEntered();
  TSpinBox::DoEnter();
}

void TkvSpinBox::DoExit() {
  Model()->FocusLeaving();
  TSpinBox::DoExit();
}

// ---------------------------------------------------------------------------
// TkvStyledSpinBox
// ---------------------------------------------------------------------------

TkvTextEditor* TkvStyledSpinBox::TextEditor() { return static_cast<TkvTextEditor*>(Editor()); }

bool TkvStyledSpinBox::IsUndefined() const { return FIsUndefined || !AbsoluteEnabled(); }

void TkvStyledSpinBox::SetIsUndefined(bool Value) {
  FIsUndefined = Value;
  TextEditor()->SetIsUndefined(IsUndefined());
  Repaint();
}

std::unique_ptr<TTextEditor> TkvStyledSpinBox::CreateEditor() {
  return std::make_unique<TkvTextEditor>(this, PresentedControl(), Content() ? Content() : this, Model(), this, false);
}

void TkvStyledSpinBox::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  TStyledSpinBox::StartTriggerAnimation(PresentedControl() ? PresentedControl() : AInstance, ATrigger);
}

void TkvStyledSpinBox::ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) {
  TStyledSpinBox::ApplyTriggerEffect(PresentedControl() ? PresentedControl() : AInstance, ATrigger);
}

void TkvStyledSpinBox::ApplyStyle() {
  TStyledSpinBox::ApplyStyle();
  TextEditor()->ApplyStyle();
  if (TCustomButton* B = MinusButton()) {
    FSavMinusClick = B->OnClick;
    B->OnClick = [this](TObject* Sender) { MinusClick(Sender); };
  }
  if (TCustomButton* B = PlusButton()) {
    FSavPlusClick = B->OnClick;
    B->OnClick = [this](TObject* Sender) { PlusClick(Sender); };
  }
  UpdateWrapButtons();
}

void TkvStyledSpinBox::FreeStyle() {
  FSavMinusClick = nullptr;
  FSavPlusClick = nullptr;
  TStyledSpinBox::FreeStyle();
  TextEditor()->FreeStyle();
}

void TkvStyledSpinBox::Step(bool Up) {
  TkvSpinBoxModel* M = KvModel();
  TkvSpinBox* S = SpinBox();
  if (!M) return;
  M->LockChange();
  try {
    M->SetIsUndefined(false);
    const bool AtEnd = Up ? M->Value() == M->Max() : M->Value() == M->Min();
    if (S && S->Wrap() && AtEnd)
      M->SetValue(Up ? M->Min() : M->Max());
    else if (TNotifyEvent& Saved = Up ? FSavPlusClick : FSavMinusClick)
      Saved(Up ? static_cast<TObject*>(PlusButton()) : MinusButton());
    M->SelectAll();
  } catch (...) {
    M->UnLockChange();
    throw;
  }
  M->UnLockChange();
}

void TkvStyledSpinBox::MinusClick(TObject* /*Sender*/) { Step(false); }

void TkvStyledSpinBox::PlusClick(TObject* /*Sender*/) { Step(true); }

void TkvStyledSpinBox::UpdateWrapButtons() {
  TkvSpinBox* S = SpinBox();
  if (!S || !S->Wrap()) return;
  if (MinusButton()) MinusButton()->SetEnabled(true);
  if (PlusButton()) PlusButton()->SetEnabled(true);
}

void TkvStyledSpinBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TkvSpinBoxModel* M = KvModel();
  if (M && (Key == vkUp || Key == vkDown)) {
    M->LockChange();
    try {
      TStyledSpinBox::KeyDown(Key, KeyChar, Shift);
      M->SetIsUndefined(false);
    } catch (...) {
      M->UnLockChange();
      throw;
    }
    M->UnLockChange();
    M->SelectAll();
    return;
  }
  if (M && Key == vkReturn && PresentedControl() && PresentedControl()->IsFocused()) {
    if (M->IsUndefined()) {
      // The value shown counts as entered.
      M->SetIsUndefined(false);
      M->DoChange();
    } else {
      double V = 0;
      const String T = Trim(M->Text());
      if (M->ValueType() == TNumValueType::Float) {
        if (TryStrToFloat(T, V)) M->SetValue(V);
      } else {
        int32_t I = 0;
        if (TryStrToInt(T, I)) M->SetValue(I);
      }
      M->Change();  // text that is no number shows the value again
    }
    M->SelectAll();
    Key = 0;
    KeyChar = 0;
    return;
  }
  TStyledSpinBox::KeyDown(Key, KeyChar, Shift);
}

void TkvStyledSpinBox::MouseWheel(TShiftState /*Shift*/, int32_t /*WheelDelta*/, bool& Handled) {
  // The surrounding panel scrolls.
  Handled = false;
}

void TkvStyledSpinBox::RealignContent() {
  TStyledSpinBox::RealignContent();
  TextEditor()->RealignContent();
}

void TkvStyledSpinBox::ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) {
  TStyledSpinBox::ContentPaint(Sender, Canvas, ARect);
  TextEditor()->ContentPaint(Canvas, ShowSelection());
}

void TkvStyledSpinBox::RecalcEnabled() {
  TStyledSpinBox::RecalcEnabled();
  UpdateWrapButtons();
  TextEditor()->SetIsUndefined(IsUndefined());
}

void TkvStyledSpinBox::PMInit() {
  TStyledSpinBox::PMInit();
  TextEditor()->PMInit();
  if (TkvSpinBoxModel* M = KvModel()) FIsUndefined = M->FIsUndefined;
  TextEditor()->SetIsUndefined(IsUndefined());
  UpdateWrapButtons();
}

void TkvStyledSpinBox::MMPromptTextChanged() {
  TStyledSpinBox::MMPromptTextChanged();
  TextEditor()->MMPromptTextChanged();
}

void TkvStyledSpinBox::MMTextChanged() {
  TStyledSpinBox::MMTextChanged();
  TextEditor()->MMTextChanged();
}

void TkvStyledSpinBox::MMValueChanged() {
  TStyledSpinBox::MMValueChanged();
  UpdateWrapButtons();
}

// ---------------------------------------------------------------------------

void RegisterKVSpinBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxSpinBoxClasses();
  Publish<TkvSpinBox, TSpinBox>()
      .Ordinal(u"RepeatClick", &TSpinBox::RepeatClick, &TSpinBox::SetRepeatClick, true)
      .Object(u"Sibling", &TkvSpinBox::Sibling, &TkvSpinBox::SetSibling)
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvSpinBox::IsStyleLookupStored)
      .Ordinal(u"Wrap", &TkvSpinBox::Wrap, &TkvSpinBox::SetWrap, false);
  RegisterClass<TkvSpinBox>(u"TkvSpinBox");
  TPresentationProxyFactory::Current().Register(u"kvSpinBox-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TkvStyledSpinBox>>());
}
