// TkvSpinBox: the program's numeric field with minus and plus buttons (style
// "kv.spinbox.style", presentation "kvSpinBox-Style" = TkvStyledSpinBox, model
// TkvSpinBoxModel), the class library's spin box with:
//
//   An undefined state (a multi-selection with different values): the field shows empty.
//     A disabled box reads undefined too. Writing a value (ValueNoChange, a button, Enter,
//     a committed text) makes it defined; a box that was undefined when it got the focus
//     and is left with an empty field is undefined again.
//   A change lock (the model's LockChange / UnLockChange) and ValueNoChange, which writes
//     the value without OnChange (a change held back before stays held back).
//   Wrap: minus at Min jumps to Max, plus at Max to Min (the buttons stay enabled).
//   The buttons, Up and Down each raise one change and leave the whole text selected;
//     the buttons repeat while held (RepeatClick, on by default).
//   Enter commits the typed text (an undefined box takes the value it shows); the wheel
//     is left to the surrounding panel.
//   A field cleared and left shows the last committed value again ("%f", two decimals,
//     for real values; "%d" of the rounded value for integers).
//   The sibling protocol (KVctrl.Base.FMX.h): after every change the value is pushed into
//     Sibling without its change event.
//
// Main thread only.
#pragma once

#include "FMX.SpinBox.h"
#include "KVctrl.Base.FMX.h"

class TkvTextEditor;
class TkvStyledSpinBox;

class TkvSpinBoxModel : public TSpinBoxModel {
 public:
  explicit TkvSpinBoxModel(TComponent* AOwner) : TSpinBoxModel(AOwner) {}

  bool IsUndefined() const;
  void SetIsUndefined(bool Value);
  double ValueNoChange() const { return Value(); }
  void SetValueNoChange(double AValue);
  void LockChange();
  void UnLockChange();
  bool IsChangeLocked() const noexcept { return FLockChangeCnt > 0; }
  double LastValue() const noexcept { return FLastValue; }
  // The focus arrives and leaves (the spin box calls them).
  void FocusEntered();
  void FocusLeaving();
  // A commit of typed text into an undefined box defines it with the value typed, which
  // counts as a change even when it is the value the box held.
  void Change() override;

 protected:
  void DoChange() override;
  void DoChangeTracking() override;
  String DoValidate(const String& AValue) override;

 private:
  friend class TkvStyledSpinBox;
  TkvStyledSpinBox* StyledPresentation() const;

  double FLastValue = 0;
  bool FIsUndefined = false;
  bool FWasUndefined = false;
  int32_t FLockChangeCnt = 0;
  bool FWantChange = false;
};

class TkvSpinBox : public TSpinBox, public IkvValueRange, public IVariantNoChange {
 public:
  explicit TkvSpinBox(TComponent* AOwner);
  ~TkvSpinBox() override;

  TkvSpinBoxModel* Model() { return static_cast<TkvSpinBoxModel*>(TSpinBox::Model()); }
  const TkvSpinBoxModel* Model() const { return const_cast<TkvSpinBox*>(this)->Model(); }
  TDataModelClass DefineModelClass() const override { return DataModelClass<TkvSpinBoxModel>(); }
  String DefinePresentationName() const override;
  String GetDefaultStyleLookupName() const override { return u"kv.spinbox.style"; }
  bool IsStyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  // Undefined, or not enabled (itself or through a parent).
  bool IsUndefined() const;
  void SetIsUndefined(bool Value) { Model()->SetIsUndefined(Value); }
  double ValueNoChange() const { return Model()->ValueNoChange(); }
  void SetValueNoChange(double Value) { Model()->SetValueNoChange(Value); }
  bool Wrap() const noexcept { return FWrap; }
  void SetWrap(bool Value);
  TControl* Sibling() const noexcept { return FSibling; }
  void SetSibling(TControl* Value);
  void UpdateSibling(TControl* ASibling);
  // The presentation's editor (nullptr before the presentation is loaded).
  TkvTextEditor* TextEditor();

  // IkvValueRange, IVariantNoChange.
  double GetValueInRange(double aValue, double aRange) override;
  Variant GetVariantNoChange() override { return Variant(Value()); }
  void SetVariantNoChange(const Variant& V) override { SetValueNoChange(V.AsDouble()); }

  void DoEnter() override;
  void DoExit() override;

 protected:
  void FreeNotification(TObject* AObject) override;
  // The model's change event: OnChange, then the sibling.
  virtual void ModelChanged();

 private:
  TControl* FSibling = nullptr;
  bool FWrap = false;
};

class TkvStyledSpinBox : public TStyledSpinBox {
 public:
  explicit TkvStyledSpinBox(TComponent* AOwner) : TStyledSpinBox(AOwner) {}

  bool IsUndefined() const;
  void SetIsUndefined(bool Value);
  TkvTextEditor* TextEditor();
  TkvSpinBox* SpinBox() const { return dynamic_cast<TkvSpinBox*>(PresentedControl()); }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override;
  void ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) override;

 protected:
  virtual void MinusClick(TObject* Sender);
  virtual void PlusClick(TObject* Sender);
  std::unique_ptr<TTextEditor> CreateEditor() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void RealignContent() override;
  void ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) override;
  void RecalcEnabled() override;
  void PMInit() override;
  void MMPromptTextChanged() override;
  void MMTextChanged() override;
  void MMValueChanged() override;

 private:
  TkvSpinBoxModel* KvModel() const { return dynamic_cast<TkvSpinBoxModel*>(Model()); }
  // With Wrap both buttons work at the ends.
  void UpdateWrapButtons();
  void Step(bool Up);

  TNotifyEvent FSavMinusClick;
  TNotifyEvent FSavPlusClick;
  bool FIsUndefined = false;
};

// Registers TkvSpinBox, its published properties and its styled presentation, once.
void RegisterKVSpinBoxClasses();
