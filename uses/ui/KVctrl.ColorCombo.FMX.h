// TkvColorCombo: a drop-down that shows the chosen colour as a swatch (style
// "kv.combobox.color.style"): the style's "Content" filled with SelectedColor, inset by 4
// at the left, top and bottom. The automatic colour (IsAuto) shows the word "Automatic",
// the colour 0 the word "None"; a mixed selection (IsGrayed) and a disabled combo show
// neither text nor swatch. The drop-down stays modal: the OnPopup handler shows the
// colour chooser and returns once it is closed.
//
// User-interface thread only.
#pragma once

#include "FMX.Graphics.h"
#include "KVctrl.CustomCombo.FMX.h"

extern const char16_t* const SColorComboAutomatic;
extern const char16_t* const SColorComboNone;

class TkvColorCombo : public TkvCustomCombo {
 public:
  static constexpr float SwatchInset = 4;

  explicit TkvColorCombo(TComponent* AOwner);

  bool IsAuto() const noexcept { return FIsAuto; }
  void SetIsAuto(bool Value);
  bool IsGrayed() const noexcept { return FIsGrayed; }
  void SetIsGrayed(bool Value);
  TAlphaColor SelectedColor() const noexcept { return FSelectedColor; }
  void SetSelectedColor(TAlphaColor Value);
  // Whether the swatch is painted.
  bool ShowsSwatch() const;
  String GetDefaultStyleLookupName() const override { return u"kv.combobox.color.style"; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  bool GetLayoutVisible() override;
  void UpdateLayoutVisible() override;

 private:
  void PaintSwatch(TCanvas* Canvas, const TRectF& ARect);

  bool FIsAuto = false;
  bool FIsGrayed = false;
  TAlphaColor FSelectedColor = 0;
  TControl* FContent = nullptr;  // in the clone
};

// Registers TkvColorCombo with its published properties, once.
void RegisterKVColorComboClasses();
