/*
 * Draws the saturation and lightness plane of one hue and turns mouse positions into colours. The
 * mouse methods go through PickAt, which either sets the colour or only previews it; ColorChanged
 * moves the marker and has the picture rebuilt when the hue differs. FColorPickerSize, read from
 * the style, ties marker placement, hit test and repaint area together, so ApplyStyle sets it
 * before it places the marker and recalculates the area.
 */
#include "KVctrl.Color.Quad.FMX.h"

#include <algorithm>
#include <vector>

#include "FMX.Objects.h"
#include "KV.Bitmap.h"
#include "System.TypInfo.h"

void PaintColorQuadBitmap(TBitmap& Bitmap, float H) {
  TBitmapData Data;
  if (!Bitmap.Map(TMapAccess::Write, Data)) return;
  const int32_t W = Data.Width();
  const int32_t Hgt = Data.Height();
  // The saturation of each column, the same on every row.
  std::vector<float> Sats(static_cast<size_t>(W));
  // Divided by the width, not by width − 1: with 200 columns, column 100 is 0.5 and the last one
  // 0.995, never 1.
  for (int32_t i = 0; i < W; ++i) Sats[size_t(i)] = float(i) / float(W);
  for (int32_t j = 0; j < Hgt; ++j) {
    auto* Row = static_cast<uint32_t*>(Data.GetScanline(j));
    const float L = 1 - float(j) / float(Hgt);
    // Opaque pixels: premultiplied and straight BGRA are the same 0xAARRGGBB word.
    HSLRowToAlphaColors(H, L, Sats.data(), W, Row);
  }
  Bitmap.Unmap(Data);
}

// Base is returned untouched when no side grows; otherwise the result covers both Base and the
// grown control. A 100 × 80 control with Size 16 × 16 gives the local rectangle (−16, −16, 116,
// 96).
TRectF GrownUpdateRect(const TControl& Control, const TRectF& Base, const TSizeF& Size) {
  if (Size.cx <= 0 && Size.cy <= 0) return Base;
  TRectF R = Control.LocalToAbsolute(TRectF(-Size.cx, -Size.cy, Control.Width() + Size.cx, Control.Height() + Size.cy));
  return TRectF(std::min(R.Left, Base.Left), std::min(R.Top, Base.Top), std::max(R.Right, Base.Right),
                std::max(R.Bottom, Base.Bottom));
}

TkvColorQuad::TkvColorQuad(TComponent* AOwner) : TkvColorBaseCtrl(AOwner) {
  RegisterKVColorQuadClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvColorQuad::PaintBitmap(TkvBitmap& ABitmap) { PaintColorQuadBitmap(ABitmap, Hue()); }

void TkvColorQuad::ApplyStyle() {
  TkvColorBaseCtrl::ApplyStyle();
  // Reset first, so that a style without a marker leaves no stale pointer or size.
  FColorPicker = nullptr;
  FColorPickerBK = nullptr;
  FColorPickerSize = TSizeF(0, 0);
  if (!FindStyleResource<TControl>(u"colorpicker", FColorPicker)) return;
  FColorPicker->SetAlign(TAlignLayout::None);
  FColorPickerSize = TSizeF(FColorPicker->Width(), FColorPicker->Height());
  if (auto* Fill = dynamic_cast<TShape*>(FColorPicker->FindStyleResource(u"fillcolor"))) FColorPickerBK = Fill;
  PlaceMarker();
  RecalcUpdateRect();
}

void TkvColorQuad::FreeStyle() {
  // Dropped before the base class frees the style they point into.
  FColorPicker = nullptr;
  FColorPickerBK = nullptr;
  TkvColorBaseCtrl::FreeStyle();
}

void TkvColorQuad::PlaceMarker() {
  if (!FColorPicker) return;
  // On 200 × 100 with S 0.25, L 0.75 and a 10 × 10 marker: (50 − 5, 25 − 5) = (45, 20).
  FColorPicker->Position()->SetPoint(
      TPointF(Sat() * Width() - FColorPickerSize.cx / 2, (1 - Lum()) * Height() - FColorPickerSize.cy / 2));
  if (FColorPickerBK) {
    FColorPickerBK->Fill()->SetKind(TBrushKind::Solid);
    FColorPickerBK->Fill()->SetColor(Color() | 0xFF000000u);
  }
}

void TkvColorQuad::ColorChanged(TkvColorChangeFlags Flags, bool FireChange) {
  TkvColorBaseCtrl::ColorChanged(Flags, FireChange);
  if (Flags & cfHue) UpdateBitmap();
  PlaceMarker();
}

TRectF TkvColorQuad::DoGetUpdateRect() const {
  return GrownUpdateRect(*this, TkvColorBaseCtrl::DoGetUpdateRect(), FColorPickerSize);
}

bool TkvColorQuad::PointInObjectLocal(float X, float Y) const {
  const float MW = FColorPickerSize.cx / 2;
  const float MH = FColorPickerSize.cy / 2;
  return X > -MW && X < Width() + MW && Y > -MH && Y < Height() + MH;
}

// Hue and alpha stay; a side of length 0 keeps the present value instead of dividing by 0.
void TkvColorQuad::PickAt(float X, float Y, bool FireChange, bool Preview) {
  float S = Width() != 0 ? X / Width() : Sat();
  float L = Height() != 0 ? 1 - Y / Height() : Lum();
  if (!Preview)
    SetColors(Hue(), S, L, Alpha(), FireChange);
  else if (OnPreview)
    OnPreview(this, TkvColorHSLA::Create(Hue(), S, L, Alpha()));
}

void TkvColorQuad::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  PickAt(X, Y, true, false);
  TkvColorBaseCtrl::MouseDown(Button, Shift, X, Y);
}

void TkvColorQuad::MouseMove(TShiftState Shift, float X, float Y) {
  // Pressed decides between picking and previewing.
  PickAt(X, Y, true, !Pressed());
  TkvColorBaseCtrl::MouseMove(Shift, X, Y);
}

void TkvColorQuad::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  PickAt(X, Y, true, false);
  TkvColorBaseCtrl::MouseUp(Button, Shift, X, Y);
}

void RegisterKVColorQuadClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVColorBaseClasses();
  Publish<TkvColorQuad, TkvColorBaseCtrl>();
  RegisterClass<TkvColorQuad>(u"TkvColorQuad");
}
