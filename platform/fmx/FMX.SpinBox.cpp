/*
 * Keeps a number and the text of an edit in step, and moves the number by buttons, arrow keys and
 * the wheel. Changes of the number go through SetValue, which rounds and clamps it, rewrites the
 * text and only then notifies. Typed text does not touch the number until Change reads it, so key
 * and wheel steps call Change first. The model's messages reach the styled presentation, which
 * then enables or disables its buttons.
 */
#include "FMX.SpinBox.h"

#include <algorithm>
#include <cmath>

#include "System.SysUtils.h"
#include "System.TypInfo.h"

// ---------------------------------------------------------------------------
// TSpinBoxModel
// ---------------------------------------------------------------------------

TSpinBoxModel::TSpinBoxModel(TComponent* AOwner) : TCustomEditModel(AOwner) {
  UpdateFilter();
  ShowValue();
}

String TSpinBoxModel::FormatValue(double AValue) const {
  if (FValueType == TNumValueType::Integer) return IntToStr(int64_t(std::llround(AValue)));
  return FloatToStrF(AValue, ffFixed, 18, FDecimalDigits);
}

// AValue is written on success only, so the caller's variable survives an empty text, one that is
// no number, or an infinity.
bool TSpinBoxModel::TryTextToValue(const String& AText, double& AValue) const {
  const String T = Trim(AText);
  if (T.empty()) return false;
  double V = 0;
  if (!TryStrToFloat(T, V) || !std::isfinite(V)) return false;
  AValue = V;
  return true;
}

double TSpinBoxModel::ConstrainValue(double AValue) const {
  double V = AValue;
  if (FValueType == TNumValueType::Integer)
    V = std::round(V);
  else if (FDecimalDigits >= 0 && FDecimalDigits <= 15) {
    // The value is what its text says.
    const double Scale = std::pow(10.0, FDecimalDigits);
    // With two decimals 3.14159 is scaled to 314.159, rounded to 314 and divided back to 3.14.
    V = std::round(V * Scale) / Scale;
  }
  // std::clamp needs its bounds in order, which the inner max guarantees.
  return std::clamp(V, FMin, std::max(FMin, FMax));
}

// Must run again whenever FMin or FValueType changes, since these two decide which characters can
// be typed.
void TSpinBoxModel::UpdateFilter() {
  String F = u"0123456789";
  if (FMin < 0) F += u'-';
  if (FValueType == TNumValueType::Float) F += FormatSettings().DecimalSeparator;
  SetFilterChar(F);
}

void TSpinBoxModel::ShowValue() { SetTextQuietly(FormatValue(FValue)); }

// Pushes the other limit along instead of refusing: Min 150 over Max 100 makes both 150, and a
// value of 20 follows to 150. The message goes out even if the value stays, because the buttons'
// enabled state depends on the limits too.
void TSpinBoxModel::SetMin(double Value) {
  if (FMin == Value) return;
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  UpdateFilter();
  SetValue(FValue);
  SendMessage(MM_SPIN_VALUE_CHANGED);
}

void TSpinBoxModel::SetMax(double Value) {
  if (FMax == Value) return;
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  UpdateFilter();
  SetValue(FValue);
  SendMessage(MM_SPIN_VALUE_CHANGED);
}

void TSpinBoxModel::SetValueType(TNumValueType Value) {
  if (FValueType == Value) return;
  FValueType = Value;
  UpdateFilter();
  // Going to Integer rounds the value, which counts as a change: 2.5 becomes 3 and is notified.
  SetValue(FValue);
  ShowValue();
}

void TSpinBoxModel::SetDecimalDigits(int32_t Value) {
  Value = std::clamp(Value, 0, 15);
  if (FDecimalDigits == Value) return;
  FDecimalDigits = Value;
  SetValue(FValue);
  ShowValue();
}

void TSpinBoxModel::SetRepeatClick(bool Value) {
  if (FRepeatClick == Value) return;
  FRepeatClick = Value;
  SendMessage(MM_SPIN_REPEATCLICK_CHANGED);
}

// Compares after constraining, so a step beyond a limit changes nothing and notifies nobody. NaN
// and infinities are ignored. The text is rewritten before the notification, so handlers find text
// and value in agreement.
void TSpinBoxModel::SetValue(double Value) {
  if (!std::isfinite(Value)) return;
  const double V = ConstrainValue(Value);
  if (V == FValue) {
    // The text may still say something else (typed and not committed).
    if (Text() != FormatValue(FValue)) ShowValue();
    return;
  }
  FValue = V;
  ShowValue();
  DoValueChanged();
}

void TSpinBoxModel::DoValueChanged() {
  SendMessage(MM_SPIN_VALUE_CHANGED);
  DoChange();
}

// Commits the typed text. With Max 100 and a value of 100, "250" is constrained to 100: SetValue
// sees no change, puts "100" back and stays silent.
void TSpinBoxModel::Change() {
  const String T = DoValidate(Text());
  double V = 0;
  if (TryTextToValue(T, V))
    SetValue(V);
  else
    ShowValue();  // no number: the value's text again
  // A committed text that names the value shows it in its own format ("007" as "7").
  if (Text() != FormatValue(FValue)) ShowValue();
}

// ---------------------------------------------------------------------------
// TSpinBox
// ---------------------------------------------------------------------------

TSpinBox::TSpinBox(TComponent* AOwner) : TCustomEdit(AOwner) {}

// ---------------------------------------------------------------------------
// TStyledSpinBox
// ---------------------------------------------------------------------------

TStyledSpinBox::TStyledSpinBox(TComponent* AOwner) : TStyledEdit(AOwner) {
  SetMessageHandler(MM_SPIN_VALUE_CHANGED, [this](TDispatchMessage&) { MMValueChanged(); });
  SetMessageHandler(MM_SPIN_REPEATCLICK_CHANGED, [this](TDispatchMessage&) {
    if (TSpinBoxModel* M = Model()) {
      if (FMinusButton) FMinusButton->SetRepeatClick(M->RepeatClick());
      if (FPlusButton) FPlusButton->SetRepeatClick(M->RepeatClick());
    }
  });
}

// A new style brings other button objects, so the click handlers, the repeat setting and the
// enabled state are given to them again here.
void TStyledSpinBox::ApplyStyle() {
  TStyledEdit::ApplyStyle();
  FindStyleResource<TCustomButton>(u"minusbutton", FMinusButton);
  FindStyleResource<TCustomButton>(u"plusbutton", FPlusButton);
  const bool Repeat = Model() && Model()->RepeatClick();
  if (FMinusButton) {
    FMinusButton->OnClick = [this](TObject* Sender) { MinusButtonClick(Sender); };
    FMinusButton->SetRepeatClick(Repeat);
  }
  if (FPlusButton) {
    FPlusButton->OnClick = [this](TObject* Sender) { PlusButtonClick(Sender); };
    FPlusButton->SetRepeatClick(Repeat);
  }
  UpdateButtons();
}

// The pointers are cleared before the base lets the style go, so nothing called meanwhile reaches
// a button that no longer exists.
void TStyledSpinBox::FreeStyle() {
  FMinusButton = nullptr;
  FPlusButton = nullptr;
  TStyledEdit::FreeStyle();
}

void TStyledSpinBox::MinusButtonClick(TObject* /*Sender*/) {
  if (TSpinBoxModel* M = Model(); M && !M->ReadOnly()) M->StepDown();
}

void TStyledSpinBox::PlusButtonClick(TObject* /*Sender*/) {
  if (TSpinBoxModel* M = Model(); M && !M->ReadOnly()) M->StepUp();
}

void TStyledSpinBox::UpdateButtons() {
  TSpinBoxModel* M = Model();
  if (!M) return;
  if (FMinusButton) FMinusButton->SetEnabled(M->Value() > M->Min());
  if (FPlusButton) FPlusButton->SetEnabled(M->Value() < M->Max());
}

void TStyledSpinBox::RecalcEnabled() {
  TStyledEdit::RecalcEnabled();
  UpdateButtons();
}

void TStyledSpinBox::PMInit() {
  TStyledEdit::PMInit();
  UpdateButtons();
}

void TStyledSpinBox::MMValueChanged() {
  UpdateButtons();
  Repaint();
}

void TStyledSpinBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TSpinBoxModel* M = Model();
  if (M && !M->ReadOnly() && (Key == vkUp || Key == vkDown) && !Shift.Contains(ssAlt)) {
    // What was typed counts first, then the step.
    M->Change();
    if (Key == vkUp)
      M->StepUp();
    else
      M->StepDown();
    // A zeroed key counts as used; Alt with an arrow is left to the base.
    Key = 0;
    KeyChar = 0;
    return;
  }
  TStyledEdit::KeyDown(Key, KeyChar, Shift);
}

void TStyledSpinBox::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TStyledEdit::MouseWheel(Shift, WheelDelta, Handled);
  TSpinBoxModel* M = Model();
  if (Handled || !M || M->ReadOnly() || WheelDelta == 0) return;
  M->Change();
  // A delta of 240 makes 2 steps, and a small one of 30 still makes 1. The steps are taken singly,
  // so each that changes the value is notified.
  const int32_t Notches = std::max(1, std::abs(WheelDelta) / 120);
  for (int32_t I = 0; I < Notches; ++I)
    if (WheelDelta > 0)
      M->StepUp();
    else
      M->StepDown();
  Handled = true;
}

void RegisterFmxSpinBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxEditStyleClasses();
  RegisterFmxStdCtrlsClasses();
  // The names stand in the order of the enumeration's values. The defaults published below must
  // equal the model's initial fields.
  const TTypeInfo* ValueType = RegisterEnumTypeInfo(u"TNumValueType", {u"Integer", u"Float"});
  Publish<TSpinBox, TCustomEdit>()
      .Float(u"Min", &TSpinBox::Min, &TSpinBox::SetMin)
      .Float(u"Max", &TSpinBox::Max, &TSpinBox::SetMax, 100)
      .Float(u"Value", &TSpinBox::Value, &TSpinBox::SetValue)
      .Float(u"Increment", &TSpinBox::Increment, &TSpinBox::SetIncrement, 1)
      .Enum(u"ValueType", ValueType, &TSpinBox::ValueType, &TSpinBox::SetValueType, TNumValueType::Integer)
      .Ordinal(u"DecimalDigits", &TSpinBox::DecimalDigits, &TSpinBox::SetDecimalDigits, 2)
      .Ordinal(u"RepeatClick", &TSpinBox::RepeatClick, &TSpinBox::SetRepeatClick, false);
  RegisterClass<TSpinBox>(u"TSpinBox");
  TPresentationProxyFactory::Current().Register(u"SpinBox-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TStyledSpinBox>>());
}
