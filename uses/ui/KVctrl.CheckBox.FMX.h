// TkvCheckBox: the program's check box, the class library's TCheckBox with the style
// "kv.checkbox.style" (StyleLookup is stored only when it differs), a third, grayed state,
// setters that change the state without firing OnChange (for code that mirrors a setting
// into the box), and automatic sizing to its caption.
//
// A disabled box (itself or a parent) reads as unchecked: IsChecked is true only when the
// box is enabled and checked, and reads checked again once it is enabled; the look
// follows that reading (the "IsChecked" and "IsGrayed" triggers run again when the
// enabled state changes). State is cbChecked when IsChecked, else cbGrayed when IsGrayed,
// else cbUnchecked; setting it to cbGrayed unchecks the box, and checking the box clears
// the grayed state.
//
// AutoSize (on after creation) fits the box to its caption whenever the style, the size,
// the text or the text settings change: the width is the text object's left offset in the
// box plus the caption's width (the offset alone for an empty caption; unchanged when
// aligned VertCenter), the height the caption's (unchanged when aligned Left, Right,
// MostLeft, MostRight or HorzCenter). A Client- or Contents-aligned box keeps its size;
// before a style is applied the fitting waits for it.
//
// Main thread only.
#pragma once

#include "FMX.StdCtrls.h"

enum TkvCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TkvCheckBox : public TCheckBox {
 public:
  explicit TkvCheckBox(TComponent* AOwner);

  // Enabled (with the parents) and checked.
  bool IsChecked() const;
  void SetIsChecked(bool Value) override { TCheckBox::SetIsChecked(Value); }
  bool GetIsChecked() const override { return IsChecked(); }
  // Reads as IsChecked; writing changes the state without OnChange.
  bool CheckedNoChange() const { return IsChecked(); }
  void SetCheckedNoChange(bool Value);
  bool IsGrayed() const { return FIsGrayed; }
  void SetIsGrayed(bool Value);
  TkvCheckBoxState State() const;
  void SetState(TkvCheckBoxState Value);
  TkvCheckBoxState StateNoChange() const { return State(); }
  void SetStateNoChange(TkvCheckBoxState Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  String GetDefaultStyleLookupName() const override { return u"kv.checkbox.style"; }
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override;

 protected:
  void Resize() override;
  void RecalcEnabled() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoTextChanged() override;
  void DoTextSettingsChanged() override;
  void Loaded() override;

 private:
  void FitSize();
  void UpdateTrigger(const String& ATrigger);

  bool FAutoSize = true;
  bool FIsGrayed = false;
  bool FInFitSize = false;
  bool FNeedFitSize = true;                 // a new box fits when its first style arrives
  ITextSettings* FITextSettings = nullptr;  // the style's text object, cleared with the style
};

// Registers TkvCheckBox with the class registry and publishes its properties, once.
void RegisterKVCheckBoxClasses();
