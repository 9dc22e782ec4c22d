// TFrame_ColorPicker: the popup the colour buttons open under themselves, with three pages
// (swatches, the hue bar beside the saturation/lightness quad, and rows of hue, lightness,
// saturation, blue, green and red values), an opacity row, a hex field and an optional
// "None". All its colour controls are one colour group ("colorpicker_controls").
//
// The picker applies colours live through the caller's two callbacks:
//   OnPreview id 0   a colour shown tentatively (hovering a swatch or the quad, a press);
//   OnPreview id −1  the preview ends: the colour passed is the chosen one, to show again;
//   OnSelect id 0    the colour applied (may come several times during one popup).
// A hover preview is withdrawn 1 s after the mouse left the grid or the quad (the reset
// timer, which also runs once from the frame's creation); closing the popup without a
// choice (Escape, a click elsewhere) withdraws it at once.
//
// Clicking a swatch or the quad, Enter in the hex field and "None" (colour 0) select and
// close with result 1; a right-button release selects and leaves the popup open; the
// value, hue and opacity controls select as they change.
//
// ShowColorPicker opens the frame under Target, offering "None" and opacity as asked;
// a result of 4 (the "more colours" handler) opens the custom colour form after it.
//
// Main thread only.
#pragma once

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.Color.HSLA.h"
#include "KVframe.Popup.FMX.h"
#include "LM.Color.FMX.h"
#include "LMform.ColorPicker.Custom.FMX.h"

class TkvButton;
class TkvColorGrid;
class TkvColorQuad;
class TkvHexColorEdit;
class TkvHueTrackBar;
class TkvLumTrackBar;
class TkvSatTrackBar;
class TkvRGBTrackBar;
class TkvAlphaTrackBar;
class TkvColorTrackBar;
class TkvSpinBox;
class TkvLabel;

class TFrame_ColorPicker : public TFrame_Popup {
 public:
  static constexpr TModalResult mrMoreColors = 4;

  using TFrame_Popup::TFrame_Popup;
  ~TFrame_ColorPicker() override;

  TAlphaColor SelectedColor() const { return FSelectedColorHSLA.ToAlphaColor(); }
  void SetSelectedColor(TAlphaColor Value);
  const TkvColorHSLA& SelectedColorHSLA() const { return FSelectedColorHSLA; }
  TkvColorList* ThemeColors() const { return FThemeColors; }
  void SetThemeColors(TkvColorList* Value) { FThemeColors = Value; }
  TkvColorList* RecentColors() const { return FRecentColors; }
  void SetRecentColors(TkvColorList* Value) { FRecentColors = Value; }
  bool WantPreviewReset() const { return FWantPreviewReset; }

  // Height to the content's (the width stays).
  void FitToContent();
  void SelectColor();
  void SelectAndClose();
  void PreviewColor(TAlphaColor Color);
  void Button_MoreColorsClick(TObject* Sender);
  void Timer_ResetTrackingTimer(TObject* Sender);

  TkvColorPickerSelectEvent OnSelect;
  TkvColorPickerSelectEvent OnPreview;

  TTabControl* TabControl_Main = nullptr;
  TTabItem* TabItem_Basic = nullptr;
  TTabItem* TabItem_Spectrum = nullptr;
  TTabItem* TabItem_Values = nullptr;
  TkvColorGrid* ColorGrid = nullptr;
  TkvHueTrackBar* HueTrackBar = nullptr;
  TkvColorQuad* ColorQuad = nullptr;
  TkvColorValueRows Rows;
  TLayout* Layout_Hex = nullptr;
  TkvHexColorEdit* HexEdit = nullptr;
  TkvButton* Button_NoColor = nullptr;
  TControl* Space_NoColor = nullptr;
  TLayout* Layout_ButtonGroup = nullptr;
  TkvButton* Button_Swatches = nullptr;
  TkvButton* Button_Spectrum = nullptr;
  TkvButton* Button_Values = nullptr;
  TTimer* Timer_ResetTracking = nullptr;

 protected:
  void Loaded() override;
  void SetInitialState() override;

 private:
  void BuildContent();
  void StoreColor(const TkvColorHSLA& Value);
  void ColorCtrlChange(TObject* Sender);
  void ColorCtrlMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ColorCtrlMouseLeave(TObject* Sender);
  void TrackBarChange(TObject* Sender);
  void SpinEditChange(TObject* Sender);
  void HexEditChangeTracking(TObject* Sender);
  void HexEditKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void Button_NoColorClick(TObject* Sender);
  void PageButtonClick(TObject* Sender);

  TkvColorHSLA FSelectedColorHSLA = TkvColorHSLA::Create(0, 0, 1, 1);
  TkvColorList* FThemeColors = nullptr;
  TkvColorList* FRecentColors = nullptr;
  bool FWantPreviewReset = false;
};

// Opens the picker under Target with Color chosen; Owner's form owns the custom colour form
// a "more colours" result opens. The lists are the caller's (either may be null).
void ShowColorPicker(TComponent* Owner, TControl* Target, TAlphaColor Color, TkvColorPickerSelectEvent OnSelect,
                     TkvColorPickerSelectEvent OnPreview, TkvColorList* ThemeColors, TkvColorList* RecentColors,
                     bool AllowNoColor, bool AllowOpacity);

// Registers TFrame_ColorPicker with the class registry and its stream, once.
void RegisterLMframeColorPickerClasses();
