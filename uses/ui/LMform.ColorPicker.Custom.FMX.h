// The custom colour form's web page: a page of the installation ("colorpicker.html" in the
// web folder, see LM.Color.FMX) that acts as a screen colour-picking button. The form
// opens it with five query parameters, in this order, for the button's colours:
// "buttonColor" (style colour "kv.window.bk2.clr"), "buttonColorHover"
// ("kv.highlight.hot.clr"), "buttonColorActive" ("kv.highlight.clr"), "buttonFGColor"
// ("kv.window.text.clr") and "buttonFGColorActive" ("kv.highlight.text.clr"), each "#"
// and the colour's red, green and blue in upper-case hexadecimal without leading zeros.
// The page reports that it is ready through its global "loaded", read by
// SColorPickerLoadedScript, and posts {"type": "colorpicker", "color": "#RRGGBB"} when the
// user picks a colour.
//
// Bad input is ignored: a script result or message that is no JSON object, a "type" other
// than exactly "colorpicker", or a "color" that does not parse.
//
// TForm_CustomColorPicker: the modal "Select Custom Color" form, the quad with its hue bar
// and a hex field on the left, the value rows on the right, the new and the current colour
// side by side, and the page as a button beside OK and Cancel. Every change previews
// (OnPreview id 0); OK selects (OnSelect id 0); closing any other way previews the
// current colour with id −1, so the caller shows what it had. The form waits up to 1 s
// before it shows for the page to report "loaded"; a page that does not is hidden.
//
// Main thread only (the style colours are the active scheme's).
#pragma once

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.Types.h"
#include "KV.Color.HSLA.h"
#include "KVform.BaseButtons.FMX.h"
#include "LM.Color.FMX.h"
#include "System.h"

// The pickers build their controls in code: a control of class T named Name (when given)
// in Parent, owned by Owner.
template <typename T>
T* MakePickerControl(TComponent* Owner, TFmxObject* Parent, const char16_t* Name) {
  auto* C = new T(Owner);
  if (Name) C->SetName(Name);
  C->SetParent(Parent);
  return C;
}
// A row of the pickers: aligned to the top, Height high, 4 below the row above it.
TLayout* MakePickerRow(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, float Height);

class TkvButton;
class TkvColorBox;
class TkvColorQuad;
class TkvColorTrackBar;
class TkvHexColorEdit;
class TkvHueTrackBar;
class TkvLumTrackBar;
class TkvSatTrackBar;
class TkvRGBTrackBar;
class TkvAlphaTrackBar;
class TkvSpinBox;
class TkvWebBrowser;

extern const char16_t* const SColorPickerPageFileName;  // "colorpicker.html"
extern const char16_t* const SColorPickerLoadedScript;  // JSON.stringify({"IsLoaded": loaded,});

// The page's address with its parameters; empty when the web folder is not known or
// holds no page, in which case the form hides its web button and counts the page loaded.
String ColorPickerPageURL();
// Whether the loaded-script's result says the page is ready ("IsLoaded" true).
bool ColorPickerPageIsLoaded(const String& ScriptResult);
// The colour a page message picked, made opaque; false for anything else.
bool ColorPickerMessageColor(const String& Message, TAlphaColor& Color);

// The value rows both pickers show: "Hue" 0 … 360, "Lum" and "Sat" 0 … 1 in steps of 0.01,
// "Blue", "Green", "Red" 0 … 255, each a spin box and a track bar that are each other's
// sibling, with lines above the hue row and above the blue one; and the opacity row
// (0 … 100). The controls are named as the pickers' fields and owned by Owner; every bar
// is in Group.
struct TkvColorValueRows {
  TkvSpinBox *SpinEdit_H = nullptr, *SpinEdit_L = nullptr, *SpinEdit_S = nullptr;
  TkvSpinBox *SpinEdit_B = nullptr, *SpinEdit_G = nullptr, *SpinEdit_R = nullptr;
  TkvHueTrackBar* TrackBar_H = nullptr;
  TkvLumTrackBar* TrackBar_L = nullptr;
  TkvSatTrackBar* TrackBar_S = nullptr;
  TkvRGBTrackBar *TrackBar_B = nullptr, *TrackBar_G = nullptr, *TrackBar_R = nullptr;
  TLayout* Layout_Opacity = nullptr;
  TkvAlphaTrackBar* TrackBar_Opacity = nullptr;
  TkvSpinBox* SpinEdit_Opacity = nullptr;

  void Make(TComponent* Owner, TFmxObject* ValuesParent, TFmxObject* OpacityParent, const String& Group);
  // The six value bars with their left edges on the rightmost one's, right edges kept.
  void AlignBars();
  // Color with the spin box's value put in: a byte for R, G, B (rounded, then the plain
  // conversion), value / Max for H, S, L, value / 100 for the opacity.
  TkvColorHSLA ColorWithSpinValue(const TkvColorHSLA& Color, TkvSpinBox* Spin) const;
};

class TForm_CustomColorPicker : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;
  // The form owned by AOwner with CurrentColor as the current and the chosen colour.
  static TForm_CustomColorPicker* CreatePicker(TComponent* AOwner, TAlphaColor CurrentColor);

  TAlphaColor SelectedColor() const { return FSelectedColorHSLA.ToAlphaColor(); }
  void SetSelectedColor(TAlphaColor Value);
  const TkvColorHSLA& SelectedColorHSLA() const { return FSelectedColorHSLA; }
  void SetSelectedColorHSLA(const TkvColorHSLA& Value);
  TAlphaColor CurrentColor() const;
  bool ColorPickerLoaded() const { return FColorPickerLoaded; }

  TkvColorPickerSelectEvent OnSelect;
  TkvColorPickerSelectEvent OnPreview;

  TkvHueTrackBar* HueTrackBar = nullptr;
  TkvColorQuad* ColorQuad = nullptr;
  TkvHexColorEdit* HexEdit = nullptr;
  TkvColorBox* ColorBox_New = nullptr;
  TkvColorBox* ColorBox_Current = nullptr;
  TkvColorValueRows Rows;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvWebBrowser* Button_ColorPicker = nullptr;  // null without a registered browser

 protected:
  void Loaded() override;
  void SetInitialState() override;
  void DoClose(TCloseAction& Action) override;

 private:
  void BuildContent();
  void StartPage();
  void WaitForPage(bool& Wait);
  void PageDOMLoaded(TObject* Sender);
  void PageMessage(TObject* Sender, const String& Message);
  double Tick() const;

  TkvColorHSLA FSelectedColorHSLA = TkvColorHSLA::Create(0, 0, 1, 1);
  double FStartTime = 0;  // seconds, when the page was requested
  bool FColorPickerLoaded = false;
  bool FLoaded = false;
};

// Registers TForm_CustomColorPicker with the class registry and its stream, once.
void RegisterLMformColorPickerCustomClasses();
