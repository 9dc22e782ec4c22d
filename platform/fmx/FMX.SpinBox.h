// The numeric field with minus and plus buttons: TSpinBox (an edit) with its model
// TSpinBoxModel and its styled presentation TStyledSpinBox (presentation "SpinBox-Style",
// style "spinboxstyle" with the buttons "minusbutton" and "plusbutton" in "buttons").
//
// The model keeps Value within Min .. Max (0 .. 100 by default), an integer unless
// ValueType is Float, and shows it as its text: "%d" of the value, or the value with
// DecimalDigits decimals (2 by default). A new value (set, stepped or committed) fires
// OnChange once; typing fires OnChangeTracking and accepts digits, a minus sign (when Min is
// below 0) and, for Float values, the decimal separator. Committing the text (Enter, losing
// the focus) reads it as the value, clamped to Min .. Max; text that is no number reverts
// to the value's text.
//
// Steps of Increment (1 by default): the buttons (their click handlers are the
// presentation's, and may be replaced), Up/Down, and the wheel (one step per notch, up
// increases). With RepeatClick (off by default) a held button repeats on the platform's
// timer. A button whose step cannot change the value (at Min or Max) is disabled.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "FMX.Edit.Style.h"
#include "FMX.Edit.h"
#include "FMX.StdCtrls.h"

inline constexpr TMessageID MM_SPIN_VALUE_CHANGED = MM_EDIT_USER + 10;
inline constexpr TMessageID MM_SPIN_REPEATCLICK_CHANGED = MM_EDIT_USER + 11;

enum class TNumValueType : uint8_t { Integer, Float };

class TSpinBoxModel : public TCustomEditModel {
 public:
  explicit TSpinBoxModel(TComponent* AOwner);

  double Min() const { return FMin; }
  void SetMin(double Value);
  double Max() const { return FMax; }
  void SetMax(double Value);
  double Value() const { return FValue; }
  void SetValue(double Value);
  double Increment() const { return FIncrement; }
  void SetIncrement(double Value) { FIncrement = Value; }
  TNumValueType ValueType() const { return FValueType; }
  void SetValueType(TNumValueType Value);
  int32_t DecimalDigits() const { return FDecimalDigits; }
  void SetDecimalDigits(int32_t Value);
  bool RepeatClick() const { return FRepeatClick; }
  void SetRepeatClick(bool Value);

  // The value's text.
  String FormatValue(double AValue) const;
  // The value a text stands for (false when it is no number).
  bool TryTextToValue(const String& AText, double& AValue) const;
  // The value is Min..Max and, for integers, whole.
  double ConstrainValue(double AValue) const;
  void StepUp() { SetValue(FValue + FIncrement); }
  void StepDown() { SetValue(FValue - FIncrement); }

  void Change() override;

 protected:
  // The value changed (after the text shows it).
  virtual void DoValueChanged();

 private:
  void UpdateFilter();
  void ShowValue();

  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
  double FIncrement = 1;
  TNumValueType FValueType = TNumValueType::Integer;
  int32_t FDecimalDigits = 2;
  bool FRepeatClick = false;
};

class TSpinBox : public TCustomEdit {
 public:
  explicit TSpinBox(TComponent* AOwner);

  TSpinBoxModel* Model() { return static_cast<TSpinBoxModel*>(TPresentedControl::Model()); }
  const TSpinBoxModel* Model() const { return const_cast<TSpinBox*>(this)->Model(); }
  TDataModelClass DefineModelClass() const override { return DataModelClass<TSpinBoxModel>(); }

  double Min() const { return Model()->Min(); }
  void SetMin(double Value) { Model()->SetMin(Value); }
  double Max() const { return Model()->Max(); }
  void SetMax(double Value) { Model()->SetMax(Value); }
  double Value() const { return Model()->Value(); }
  void SetValue(double Value) { Model()->SetValue(Value); }
  double Increment() const { return Model()->Increment(); }
  void SetIncrement(double Value) { Model()->SetIncrement(Value); }
  TNumValueType ValueType() const { return Model()->ValueType(); }
  void SetValueType(TNumValueType Value) { Model()->SetValueType(Value); }
  int32_t DecimalDigits() const { return Model()->DecimalDigits(); }
  void SetDecimalDigits(int32_t Value) { Model()->SetDecimalDigits(Value); }
  bool RepeatClick() const { return Model()->RepeatClick(); }
  void SetRepeatClick(bool Value) { Model()->SetRepeatClick(Value); }
};

class TStyledSpinBox : public TStyledEdit {
 public:
  explicit TStyledSpinBox(TComponent* AOwner);

  TSpinBoxModel* Model() const { return dynamic_cast<TSpinBoxModel*>(TStyledEdit::Model()); }
  TCustomButton* MinusButton() const { return FMinusButton; }
  TCustomButton* PlusButton() const { return FPlusButton; }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void RecalcEnabled() override;
  void PMInit() override;
  virtual void MMValueChanged();
  // The buttons' steps (the handlers ApplyStyle gives them).
  void MinusButtonClick(TObject* Sender);
  void PlusButtonClick(TObject* Sender);
  void UpdateButtons();

 private:
  TCustomButton* FMinusButton = nullptr;  // in the style
  TCustomButton* FPlusButton = nullptr;   // in the style
};

// Registers and publishes TSpinBox and its styled presentation, once.
void RegisterFmxSpinBoxClasses();
