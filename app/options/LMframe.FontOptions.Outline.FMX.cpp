/*
 * Edits the outline of the numbered text style: a style selector on top and a block of colour,
 * join, size and opacity rows below it. Handlers write to the section FTextSection at the time of
 * the event, so they follow a later SetTextStyle. Each style write asks for a refresh, and
 * UpdateUILow then decides from the stored values whether the block is enabled and how high the
 * page is.
 */
#include "LMframe.FontOptions.Outline.FMX.h"

#include <cmath>

#include "KV.Types.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.ColorPicker.FMX.h"

namespace {

// The rows added to Layout_OutlineContent: colour, join, size and opacity. A new row there needs
// this count raised.
constexpr float cContentRows = 4;
constexpr float cRowHeight = 32;

}  // namespace

TFrame_FontOptionsOutline::TFrame_FontOptionsOutline(TComponent* AOwner) : TFrame_FontOptionsBase(AOwner) {
  SetName(u"Frame_FontOptionsOutline");
  Layout_OutlineSelector = FontOptionsRow(this, Layout_Page, u"Layout_OutlineSelector", u"Style");
  ComboBox_OutlineStyle = new TkvComboBox(this);
  ComboBox_OutlineStyle->SetName(u"ComboBox_OutlineStyle");
  ComboBox_OutlineStyle->SetParent(Layout_OutlineSelector);
  ComboBox_OutlineStyle->SetAlign(TAlignLayout::Client);
  // The order matters: index 0 is no outline, and each later index is the stored Outline_Position
  // plus one.
  for (const char16_t* S : {u"None", u"Outer", u"Center", u"Inner"}) ComboBox_OutlineStyle->Items()->Add(S);
  ComboBox_OutlineStyle->OnChange = [this](TObject*) { StyleChange(); };
  // Margins are included, as FitHeight uses this as the full space the selector takes when the
  // rows below are left out.
  FSelectorHeight = Layout_OutlineSelector->Height() + Layout_OutlineSelector->Margins()->Top() +
                    Layout_OutlineSelector->Margins()->Bottom();

  // The rows share a layout of their own so that UpdateUILow can disable them in one call.
  Layout_OutlineContent = new TLayout(this);
  Layout_OutlineContent->SetName(u"Layout_OutlineContent");
  Layout_OutlineContent->SetParent(Layout_Page);
  Layout_OutlineContent->SetAlign(TAlignLayout::Top);
  FontOptionsPlaceLast(Layout_OutlineContent);
  Layout_OutlineContent->SetHeight(cContentRows * cRowHeight);

  TLayout* Row = FontOptionsRow(this, Layout_OutlineContent, u"Layout_OutlineColor", u"Color");
  ColorCombo_OutlineColor = new TkvColorCombo(this);
  ColorCombo_OutlineColor->SetName(u"ColorCombo_OutlineColor");
  ColorCombo_OutlineColor->SetParent(Row);
  ColorCombo_OutlineColor->SetAlign(TAlignLayout::Client);
  ColorCombo_OutlineColor->OnPopup = [this](TObject*) {
    ShowColorPicker(
        this, ColorCombo_OutlineColor, ColorCombo_OutlineColor->SelectedColor(),
        [this](TObject*, int32_t, TAlphaColor C) { ApplyOutlineColor(C); }, nullptr, nullptr, nullptr, false, false);
  };

  Row = FontOptionsRow(this, Layout_OutlineContent, u"Layout_OutlineJoin", u"Join");
  ComboBox_OutlineJoin = new TkvComboBox(this);
  ComboBox_OutlineJoin->SetName(u"ComboBox_OutlineJoin");
  ComboBox_OutlineJoin->SetParent(Row);
  ComboBox_OutlineJoin->SetAlign(TAlignLayout::Client);
  // The item index is stored as it is, so Round is 0, Square 1 and Bevel 2; reordering the items
  // would change the meaning of saved themes.
  for (const char16_t* S : {u"Round", u"Square", u"Bevel"}) ComboBox_OutlineJoin->Items()->Add(S);
  ComboBox_OutlineJoin->OnChange = [this](TObject*) {
    WriteStyleValue(FTextSection, u"Outline_Join", dtByte, Variant(uint8_t(ComboBox_OutlineJoin->ItemIndex())));
  };

  Row = FontOptionsRow(this, Layout_OutlineContent, u"Layout_OutlineSize", u"Size");
  FontOptionsTrackSpin(this, Row, u"OutlineSize", 0, 100, TrackBar_OutlineSize, SpinBox_OutlineSize);
  TrackBar_OutlineSize->OnChange = [this](TObject*) { SizeChange(TrackBar_OutlineSize->Value()); };
  SpinBox_OutlineSize->OnChange = [this](TObject*) { SizeChange(SpinBox_OutlineSize->Value()); };
  // Dragging sends many changes; the bracket makes them count as one.
  WatchDrag(TrackBar_OutlineSize);

  Row = FontOptionsRow(this, Layout_OutlineContent, u"Layout_OutlineOpacity", u"Opacity");
  FontOptionsTrackSpin(this, Row, u"OutlineOpacity", 0, 100, TrackBar_OutlineOpacity, SpinBox_OutlineOpacity);
  TrackBar_OutlineOpacity->OnChange = [this](TObject*) { OpacityChange(TrackBar_OutlineOpacity->Value()); };
  SpinBox_OutlineOpacity->OnChange = [this](TObject*) { OpacityChange(SpinBox_OutlineOpacity->Value()); };
  WatchDrag(TrackBar_OutlineOpacity);
  FitHeight(true);
  AddCard(u"Outline", Layout_Page);
}

// Only the page layout is resized. With the rows shown it is the selector's height plus 4 * 32 =
// 128.
void TFrame_FontOptionsOutline::FitHeight(bool ContentShown) {
  Layout_Page->SetHeight(FSelectorHeight + (ContentShown ? Layout_OutlineContent->Height() : 0));
}

void TFrame_FontOptionsOutline::UpdateUILow() {
  const bool Enabled = StyleValue(FTextSection, u"Outline_Enabled").AsBoolean();
  const int32_t Position = StyleValue(FTextSection, u"Outline_Position").AsInteger();
  // A stored position of 1 selects index 2, "Center"; StyleChange does the reverse.
  ComboBox_OutlineStyle->SetItemIndexNoChange(Enabled ? Position + 1 : 0);
  Layout_OutlineContent->SetEnabled(Enabled);
  // Without an outline the rows are blanked for display only. The setters used fire no write, so
  // size, join and opacity stay stored and return when an outline is chosen again; the colour
  // remains visible.
  if (!Enabled) {
    ColorCombo_OutlineColor->SetSelectedColor(
        GDIColorToAlphaColor(TColor(StyleValue(FTextSection, u"Outline_Color").AsInteger())));
    ComboBox_OutlineJoin->SetItemIndexNoChange(-1);
    TrackBar_OutlineSize->SetValueNoChange(0);
    TrackBar_OutlineOpacity->SetValueNoChange(0);
    SpinBox_OutlineSize->SetIsUndefined(true);
    SpinBox_OutlineOpacity->SetIsUndefined(true);
    FitHeight(false);
    return;
  }
  ColorCombo_OutlineColor->SetSelectedColor(
      GDIColorToAlphaColor(TColor(StyleValue(FTextSection, u"Outline_Color").AsInteger())));
  ComboBox_OutlineJoin->SetItemIndexNoChange(StyleValue(FTextSection, u"Outline_Join").AsInteger());
  const double Size = ToAreaPixels(StyleValue(FTextSection, u"Outline_Size").AsDouble());
  // Undoes the undefined state that the disabled branch may have left from an earlier refresh.
  SpinBox_OutlineSize->SetIsUndefined(false);
  TrackBar_OutlineSize->SetValueNoChange(float(Size));
  SpinBox_OutlineSize->SetValueNoChange(Size);
  const double Opacity = StyleValue(FTextSection, u"Outline_Opacity").AsDouble();
  SpinBox_OutlineOpacity->SetIsUndefined(false);
  TrackBar_OutlineOpacity->SetValueNoChange(float(Opacity));
  SpinBox_OutlineOpacity->SetValueNoChange(Opacity);
  FitHeight(true);
}

// Position and switch go out in one WriteStyleValues call, hence under one lock, so no painting
// falls between them. Choosing "None" writes just the switch and leaves the position stored. An
// index of -1 is treated like "None".
void TFrame_FontOptionsOutline::StyleChange() {
  const int32_t Index = ComboBox_OutlineStyle->ItemIndex();
  if (Index > 0)
    WriteStyleValues({{FTextSection, u"Outline_Position", dtByte, Variant(uint8_t(Index - 1))},
                      {FTextSection, u"Outline_Enabled", dtBoolean, Variant(true)}});
  else
    WriteStyleValues({{FTextSection, u"Outline_Enabled", dtBoolean, Variant(false)}});
}

// Serves both the track bar and the spin box; FromAreaPixels turns the pixels back into the stored
// unit that UpdateUILow passes to ToAreaPixels.
void TFrame_FontOptionsOutline::SizeChange(double Pixels) {
  WriteStyleValue(FTextSection, u"Outline_Size", dtNumeric, Variant(FromAreaPixels(Pixels)));
}

// Stored as a whole number on the controls' 0 to 100 scale: 49.6 is written as 50.
void TFrame_FontOptionsOutline::OpacityChange(double Value) {
  WriteStyleValue(FTextSection, u"Outline_Opacity", dtInt, Variant(int32_t(std::lround(Value))));
}

// The style holds a TColor, which has no alpha, so transparency comes from Outline_Opacity and not
// from the picked colour. UpdateUILow converts back with GDIColorToAlphaColor.
void TFrame_FontOptionsOutline::ApplyOutlineColor(TAlphaColor Color) {
  WriteStyleValue(FTextSection, u"Outline_Color", dtInt, Variant(int32_t(AlphaColorToGDIColor(Color))));
}
