/*
 * Edits one byte of the colour through its packed ARGB form, while the base class keeps the colour
 * as HSLA. DoTracking replaces the byte selected by Shift, and ColorChanged reads it back to place
 * the slider.
 */
#include "KVctrl.TrackBar.RGB.FMX.h"

#include <cmath>

#include "KV.Bitmap.h"

TkvRGBTrackBar::TkvRGBTrackBar(TComponent* AOwner) : TkvColorTrackBar(AOwner) {
  SetMax(255);
  SetValueNoChange(float((FColorHSLA.ToAlphaColor() >> Shift()) & 0xFF));
}

int TkvRGBTrackBar::Shift() const {
  switch (FColorComponent) {
    case TkvRGBComponent::Red: return 16;
    case TkvRGBComponent::Green: return 8;
    case TkvRGBComponent::Blue: return 0;
  }
  return 16;
}

void TkvRGBTrackBar::SetColorComponent(TkvRGBComponent Value) {
  if (Value == FColorComponent) return;
  FColorComponent = Value;
  UpdateBitmap();
}

void TkvRGBTrackBar::DoTracking() {
  const TAlphaColor Mask = TAlphaColor(0xFF) << Shift();
  // Rounding and clamping keep the value within its own byte. With Green at 128, 0xFFFF0000
  // becomes 0xFFFF8000.
  const TAlphaColor Byte = TAlphaColor(std::clamp<long>(std::lround(Value()), 0, 255)) << Shift();
  TkvColorHSLA C = FColorHSLA;
  C.FromAlphaColor((FColorHSLA.ToAlphaColor() & ~Mask) | Byte);
  SetColors(C.H, C.S, C.L, C.A, false, false);
  TkvColorTrackBar::DoTracking();
}

void TkvRGBTrackBar::ColorChanged(TkvColorChangeFlags /*Flags*/, bool Fire, bool Update) {
  if (FReactive) UpdateBitmap();
  if (Update) MoveSlider(float((FColorHSLA.ToAlphaColor() >> Shift()) & 0xFF), Fire);
}

void TkvRGBTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  const TAlphaColor Mask = TAlphaColor(0xFF) << Shift();
  TAlphaColor From = 0xFF000000, To = 0xFF000000 | Mask;
  if (FReactive) {
    // Both ends differ only in the edited byte: for Green on 0xFF336699 the strip runs from
    // 0xFF330099 to 0xFF33FF99.
    From = (FColorHSLA.ToAlphaColor() & ~Mask) | 0xFF000000;
    To = From | Mask;
  }
  PaintAlong(ABitmap, false, [&](int32_t K, int32_t N) { return GradientAt({{0.f, From}, {1.f, To}}, Along(K, N)); });
}
