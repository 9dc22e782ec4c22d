// TkvRadioButton: a radio button on the kit's button base (style "kv.radiobutton.style",
// in menus "kv.radiobutton.menu.style") whose width follows its text. It stays selected
// when clicked again, and checking one button of a GroupName unchecks the others.
//
// AutoSize (on by default) fits the width, once the form stream has been read, to the
// left offset of the style's text object plus the text's width (only the offset for an
// empty text), on every resize, text-settings change and style application while a fit
// waits for a measurable text. Client- and contents-aligned buttons keep their size;
// vertically centred ones keep their width.
//
// User-interface thread only.
#pragma once

#include "KVctrl.Button.FMX.h"

class TkvRadioButton : public TkvCustomButton {
 public:
  explicit TkvRadioButton(TComponent* AOwner);

  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  String GetDefaultStyleLookupName() const override { return u"kv.radiobutton.style"; }

 protected:
  void Loaded() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void Resize() override;
  void DoTextSettingsChanged() override;
  void DoTextChanged() override;

 private:
  void FitSize();

  bool FAutoSize = true;
  bool FInFitSize = false;
  bool FNeedFitSize = false;
  TTextSettings* FITextSettings = nullptr;  // of the text object in the clone
  bool FLoaded = false;
};

// Registers TkvRadioButton with its published properties, once.
void RegisterKVRadioButtonClasses();
