/*
 * Shows one of three things for a colour choice: a word, a swatch or nothing. The setters store a
 * changed value, then run UpdateLayoutVisible, which picks the word, and Repaint; the swatch
 * itself is drawn by PaintSwatch, hooked into the OnPaint of the style's element.
 */
#include "KVctrl.ColorCombo.FMX.h"

#include "System.TypInfo.h"

const char16_t* const SColorComboAutomatic = u"Automatic";
const char16_t* const SColorComboNone = u"None";

TkvColorCombo::TkvColorCombo(TComponent* AOwner) : TkvCustomCombo(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvColorCombo::SetIsAuto(bool Value) {
  if (Value == FIsAuto) return;
  FIsAuto = Value;
  UpdateLayoutVisible();
  Repaint();
}

void TkvColorCombo::SetIsGrayed(bool Value) {
  if (Value == FIsGrayed) return;
  FIsGrayed = Value;
  UpdateLayoutVisible();
  Repaint();
}

void TkvColorCombo::SetSelectedColor(TAlphaColor Value) {
  if (Value == FSelectedColor) return;
  FSelectedColor = Value;
  UpdateLayoutVisible();
  Repaint();
}

// Grayed wins over automatic, and automatic over the colour: IsAuto with a red SelectedColor shows
// the word, not the swatch.
bool TkvColorCombo::GetLayoutVisible() {
  return TkvCustomCombo::GetLayoutVisible() && !FIsGrayed && (FIsAuto || FSelectedColor == 0);
}

void TkvColorCombo::UpdateLayoutVisible() {
  TkvCustomCombo::UpdateLayoutVisible();
  // With the layout hidden the text is left as it was.
  if (GetLayoutVisible()) SetText(FIsAuto ? SColorComboAutomatic : SColorComboNone);
}

bool TkvColorCombo::ShowsSwatch() const { return AbsoluteEnabled() && !FIsGrayed && !FIsAuto && FSelectedColor != 0; }

void TkvColorCombo::PaintSwatch(TCanvas* Canvas, const TRectF& ARect) {
  if (!ShowsSwatch()) return;
  // No inset on the right: (0, 0, 60, 22) gives (4, 4, 60, 18).
  const TRectF R(ARect.Left + SwatchInset, ARect.Top + SwatchInset, ARect.Right, ARect.Bottom - SwatchInset);
  TBrush Fill(TBrushKind::Solid, FSelectedColor);
  Canvas->FillRect(R, 0, 0, AllCorners, 1, &Fill);
}

void TkvColorCombo::ApplyStyle() {
  TkvCustomCombo::ApplyStyle();
  if (FindStyleResource<TControl>(u"Content", FContent))
    FContent->OnPaint = [this](TObject*, TCanvas* Canvas, const TRectF& ARect) { PaintSwatch(Canvas, ARect); };
}

void TkvColorCombo::FreeStyle() {
  // The handler captures this, so it is taken off before the element is let go.
  if (FContent) FContent->OnPaint = nullptr;
  FContent = nullptr;
  TkvCustomCombo::FreeStyle();
}

void RegisterKVColorComboClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVCustomComboClasses();
  // The defaults must equal the fields' initial values, since a property at its default is not
  // written to the form.
  Publish<TkvColorCombo, TkvCustomCombo>()
      .Ordinal(u"IsAuto", &TkvColorCombo::IsAuto, &TkvColorCombo::SetIsAuto, false)
      .Ordinal(u"IsGrayed", &TkvColorCombo::IsGrayed, &TkvColorCombo::SetIsGrayed, false)
      .Ordinal(u"SelectedColor", &TkvColorCombo::SelectedColor, &TkvColorCombo::SetSelectedColor, 0u)
      .Str(u"StyleLookup", &TkvColorCombo::StyleLookup, &TkvColorCombo::SetStyleLookup, u"kv.combobox.color.style");
  RegisterClass<TkvColorCombo>(u"TkvColorCombo");
}
