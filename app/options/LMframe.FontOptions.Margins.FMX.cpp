/*
 * Shows four margins in pixels while the styles hold them as fractions of the target size, so a
 * margin scales with the output. UpdateUILow multiplies by the width or height and MarginChange
 * divides by the same one; the two must stay inverse.
 */
#include "LMframe.FontOptions.Margins.FMX.h"

#include <cmath>

#include "KVctrl.SpinBox.FMX.h"

TFrame_FontOptionsMargins::TFrame_FontOptionsMargins(TComponent* AOwner) : TFrame_FontOptionsBase(AOwner) {
  SetName(u"Frame_FontOptionsMargins");
  struct TSide {
    const char16_t* Key;
    TkvSpinBox** Spin;
    bool Horizontal;
  };
  const TSide Sides[] = {{u"Left", &SpinBox_Left, true},
                         {u"Right", &SpinBox_Right, true},
                         {u"Top", &SpinBox_Top, false},
                         {u"Bottom", &SpinBox_Bottom, false}};
  for (const TSide& S : Sides) {
    TLayout* Row = FontOptionsRow(this, Layout_Page, String(u"Layout_") + S.Key, S.Key);
    auto* Spin = new TkvSpinBox(this);
    Spin->SetName(String(u"SpinBox_") + S.Key);
    Spin->SetParent(Row);
    Spin->SetAlign(TAlignLayout::Left);
    Spin->SetWidth(90);
    Spin->SetMin(0);
    Spin->SetMax(10000);
    Spin->SetValueNoChange(10);
    const String Key = S.Key;
    const bool Horizontal = S.Horizontal;
    Spin->OnChange = [this, Spin, Key, Horizontal](TObject*) { MarginChange(Spin, Key, Horizontal); };
    *S.Spin = Spin;
  }
  // Four rows, counted at 32 each.
  Layout_Page->SetHeight(4 * 32);
  AddCard(u"Margins", Layout_Page);
}

void TFrame_FontOptionsMargins::UpdateUILow() {
  // A stored 0.05 at a width of 1920 shows as 96. Rounding affects the display alone: the stored
  // fraction changes only when the user edits the box.
  auto Show = [this](TkvSpinBox* Spin, const char16_t* Key, int32_t Size) {
    Spin->SetValueNoChange(double(std::lround(StyleValue(u"Text_Margins", Key).AsDouble() * Size)));
  };
  Show(SpinBox_Left, u"Left", FTargetWidth);
  Show(SpinBox_Right, u"Right", FTargetWidth);
  Show(SpinBox_Top, u"Top", FTargetHeight);
  Show(SpinBox_Bottom, u"Bottom", FTargetHeight);
}

void TFrame_FontOptionsMargins::MarginChange(TkvSpinBox* Spin, const String& Key, bool Horizontal) {
  const int32_t Size = Horizontal ? FTargetWidth : FTargetHeight;
  // Without a target size there is nothing to divide by, so the edit is dropped.
  if (Size <= 0) return;
  WriteStyleValue(u"Text_Margins", Key, dtNumeric, Variant(Spin->Value() / Size));
}
