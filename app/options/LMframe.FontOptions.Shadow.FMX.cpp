/*
 * Builds the shadow card and ties its controls to the Shadow_ values of the text style in both
 * directions. The constructor creates the controls and gives them handlers that write one style
 * value each through WriteStyleValue. UpdateUILow goes the other way: it reads the values with
 * StyleValue and puts them into the controls without raising those handlers. Offset and blur pass
 * through FromAreaPixels on the way out and ToAreaPixels on the way in, so both directions must
 * stay in step. FitHeight folds the page down to its style row while the shadow is off.
 */
#include "LMframe.FontOptions.Shadow.FMX.h"

#include <cmath>

#include "KV.Types.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.SpinDial.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.ColorPicker.FMX.h"

TFrame_FontOptionsShadow::TFrame_FontOptionsShadow(TComponent* AOwner) : TFrame_FontOptionsBase(AOwner) {
  SetName(u"Frame_FontOptionsShadow");
  Layout_ShadowSelector = FontOptionsRow(this, Layout_Page, u"Layout_ShadowSelector", u"Style");
  ComboBox_ShadowStyle = new TkvComboBox(this);
  ComboBox_ShadowStyle->SetName(u"ComboBox_ShadowStyle");
  ComboBox_ShadowStyle->SetParent(Layout_ShadowSelector);
  ComboBox_ShadowStyle->SetAlign(TAlignLayout::Client);
  for (const char16_t* S : {u"None", u"Enabled"}) ComboBox_ShadowStyle->Items()->Add(S);
  // The item order carries meaning: index 0 writes False and index 1 writes True, and UpdateUILow
  // selects by the same numbers, so a new item needs a change in both places.
  ComboBox_ShadowStyle->OnChange = [this](TObject*) {
    WriteStyleValue(FTextSection, u"Shadow_Enabled", dtBoolean, Variant(ComboBox_ShadowStyle->ItemIndex() != 0));
  };
  FSelectorHeight = Layout_ShadowSelector->Height() + Layout_ShadowSelector->Margins()->Top() +
                    Layout_ShadowSelector->Margins()->Bottom();

  Layout_ShadowContent = new TLayout(this);
  Layout_ShadowContent->SetName(u"Layout_ShadowContent");
  Layout_ShadowContent->SetParent(Layout_Page);
  Layout_ShadowContent->SetAlign(TAlignLayout::Top);
  FontOptionsPlaceLast(Layout_ShadowContent);

  TLayout* Row = FontOptionsRow(this, Layout_ShadowContent, u"Layout_ShadowColor", u"Color");
  ColorCombo_ShadowColor = new TkvColorCombo(this);
  ColorCombo_ShadowColor->SetName(u"ColorCombo_ShadowColor");
  ColorCombo_ShadowColor->SetParent(Row);
  ColorCombo_ShadowColor->SetAlign(TAlignLayout::Client);
  // The picker gets no preview callback, so the style changes only when a colour is applied
  // through ApplyShadowColor.
  ColorCombo_ShadowColor->OnPopup = [this](TObject*) {
    ShowColorPicker(
        this, ColorCombo_ShadowColor, ColorCombo_ShadowColor->SelectedColor(),
        [this](TObject*, int32_t, TAlphaColor C) { ApplyShadowColor(C); }, nullptr, nullptr, nullptr, false, false);
  };

  Row = FontOptionsRow(this, Layout_ShadowContent, u"Layout_ShadowAngle", u"Angle", 50);
  SpinBox_ShadowAngle = new TkvSpinBox(this);
  SpinBox_ShadowAngle->SetName(u"SpinBox_ShadowAngle");
  SpinBox_ShadowAngle->SetParent(Row);
  SpinBox_ShadowAngle->SetAlign(TAlignLayout::Right);
  SpinBox_ShadowAngle->SetWidth(70);
  SpinBox_ShadowAngle->Margins()->SetRect(TRectF(0, 12, 0, 12));
  SpinBox_ShadowAngle->SetMin(0);
  SpinBox_ShadowAngle->SetMax(359);
  SpinDial_ShadowAngle = new TkvSpinDial(this);
  SpinDial_ShadowAngle->SetName(u"SpinDial_ShadowAngle");
  SpinDial_ShadowAngle->SetParent(Row);
  SpinDial_ShadowAngle->SetAlign(TAlignLayout::Left);
  SpinDial_ShadowAngle->SetWidth(50);
  SpinBox_ShadowAngle->SetSibling(SpinDial_ShadowAngle);
  SpinDial_ShadowAngle->OnChange = [this](TObject*) {
    // The dial reads 0 … 360; 360 is the angle 0.
    const int32_t Angle = int32_t(std::lround(SpinDial_ShadowAngle->Value())) % 360;
    SpinBox_ShadowAngle->SetValueNoChange(Angle);
    WriteStyleValue(FTextSection, u"Shadow_Angle", dtInt, Variant(Angle));
  };
  SpinBox_ShadowAngle->OnChange = [this](TObject*) {
    WriteStyleValue(FTextSection, u"Shadow_Angle", dtInt, Variant(int32_t(std::lround(SpinBox_ShadowAngle->Value()))));
  };
  WatchDrag(SpinDial_ShadowAngle);

  // Track and Spin hold the addresses of the frame's member pointers, because the controls do not
  // exist yet when the table is built; FontOptionsTrackSpin fills the members through them.
  struct TPixelRow {
    const char16_t* Name;
    const char16_t* Caption;
    const char16_t* Key;
    TkvTrackBar** Track;
    TkvSpinBox** Spin;
  };
  const TPixelRow Rows[] = {
      {u"ShadowOffset", u"Offset", u"Shadow_Offset", &TrackBar_ShadowOffset, &SpinBox_ShadowOffset},
      {u"ShadowBlur", u"Blur", u"Shadow_Blur", &TrackBar_ShadowBlur, &SpinBox_ShadowBlur}};
  for (const TPixelRow& R : Rows) {
    Row = FontOptionsRow(this, Layout_ShadowContent, String(u"Layout_") + R.Name, R.Caption);
    FontOptionsTrackSpin(this, Row, R.Name, 0, 100, *R.Track, *R.Spin);
    // The handlers outlive the table and the loop variable, so they capture copies of the control
    // pointers and of the key; a captured reference to R would dangle once the constructor
    // returns.
    TkvTrackBar* T = *R.Track;
    TkvSpinBox* S = *R.Spin;
    const String Key = R.Key;
    T->OnChange = [this, T, Key](TObject*) {
      WriteStyleValue(FTextSection, Key, dtNumeric, Variant(FromAreaPixels(T->Value())));
    };
    S->OnChange = [this, S, Key](TObject*) {
      WriteStyleValue(FTextSection, Key, dtNumeric, Variant(FromAreaPixels(S->Value())));
    };
    WatchDrag(T);
  }
  Row = FontOptionsRow(this, Layout_ShadowContent, u"Layout_ShadowOpacity", u"Opacity");
  FontOptionsTrackSpin(this, Row, u"ShadowOpacity", 0, 100, TrackBar_ShadowOpacity, SpinBox_ShadowOpacity);
  // Opacity is stored as a whole number from 0 to 100, so a track position of 49.6 is written as
  // 50.
  TrackBar_ShadowOpacity->OnChange = [this](TObject*) {
    WriteStyleValue(FTextSection, u"Shadow_Opacity", dtInt,
                    Variant(int32_t(std::lround(TrackBar_ShadowOpacity->Value()))));
  };
  SpinBox_ShadowOpacity->OnChange = [this](TObject*) {
    WriteStyleValue(FTextSection, u"Shadow_Opacity", dtInt,
                    Variant(int32_t(std::lround(SpinBox_ShadowOpacity->Value()))));
  };
  WatchDrag(TrackBar_ShadowOpacity);
  // The content height must be set before FitHeight, which adds it to the style row: 4 * 32 + 24
  // gives 152.
  Layout_ShadowContent->SetHeight(4 * 32 + 24);
  FitHeight(true);
  AddCard(u"Shadow", Layout_Page);
}

// Needs FSelectorHeight and the content's height to be set already. With a style row of 30 and
// content of 152, the page is 182 high when shown and 30 when folded.
void TFrame_FontOptionsShadow::FitHeight(bool ContentShown) {
  Layout_Page->SetHeight(FSelectorHeight + (ContentShown ? Layout_ShadowContent->Height() : 0));
}

// Uses the NoChange setters because an ordinary change would run the OnChange handlers and write
// the values just read back into the style.
void TFrame_FontOptionsShadow::UpdateUILow() {
  const bool Enabled = StyleValue(FTextSection, u"Shadow_Enabled").AsBoolean();
  ComboBox_ShadowStyle->SetItemIndexNoChange(Enabled ? 1 : 0);
  Layout_ShadowContent->SetEnabled(Enabled);
  // Runs in both states, so the undefined mark set while the shadow was off is cleared again when
  // it is switched on.
  for (TkvSpinBox* S : {SpinBox_ShadowAngle, SpinBox_ShadowOffset, SpinBox_ShadowBlur, SpinBox_ShadowOpacity})
    S->SetIsUndefined(!Enabled);
  if (!Enabled) {
    SpinDial_ShadowAngle->SetValueNoChange(0);
    for (TkvTrackBar* T : {TrackBar_ShadowOffset, TrackBar_ShadowBlur, TrackBar_ShadowOpacity}) T->SetValueNoChange(0);
    FitHeight(false);
    return;
  }
  ColorCombo_ShadowColor->SetSelectedColor(
      GDIColorToAlphaColor(TColor(StyleValue(FTextSection, u"Shadow_Color").AsInteger())));
  const int32_t Angle = StyleValue(FTextSection, u"Shadow_Angle").AsInteger();
  SpinBox_ShadowAngle->SetValueNoChange(Angle);
  // The dial follows the value the spin box holds after being set, not the stored number, so the
  // two show the same angle.
  SpinDial_ShadowAngle->SetValueNoChange(float(SpinBox_ShadowAngle->Value()));
  const std::pair<const char16_t*, std::pair<TkvTrackBar*, TkvSpinBox*>> Pixels[] = {
      {u"Shadow_Offset", {TrackBar_ShadowOffset, SpinBox_ShadowOffset}},
      {u"Shadow_Blur", {TrackBar_ShadowBlur, SpinBox_ShadowBlur}}};
  for (const auto& [Key, Controls] : Pixels) {
    const double V = ToAreaPixels(StyleValue(FTextSection, Key).AsDouble());
    Controls.first->SetValueNoChange(float(V));
    Controls.second->SetValueNoChange(V);
  }
  const double Opacity = StyleValue(FTextSection, u"Shadow_Opacity").AsDouble();
  TrackBar_ShadowOpacity->SetValueNoChange(float(Opacity));
  SpinBox_ShadowOpacity->SetValueNoChange(Opacity);
  FitHeight(true);
}

// Stores the colour as an integer in GDI form, the form UpdateUILow converts back; opacity has its
// own key, Shadow_Opacity.
void TFrame_FontOptionsShadow::ApplyShadowColor(TAlphaColor Color) {
  WriteStyleValue(FTextSection, u"Shadow_Color", dtInt, Variant(int32_t(AlphaColorToGDIColor(Color))));
}
