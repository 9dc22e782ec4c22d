/*
 * Ties the slider position to the lightness of the colour. DoTracking writes lightness from the
 * slider, and ColorChanged moves the slider back or repaints the strip.
 */
#include "KVctrl.TrackBar.Lum.FMX.h"

#include "KV.Bitmap.h"

TkvLumTrackBar::TkvLumTrackBar(TComponent* AOwner) : TkvColorTrackBar(AOwner) {
  SetMax(1);
  SetColorHSLANoChange(TkvColorHSLA(TAlphaColor(0xFFFF0000)));
  SetValueNoChange(FColorHSLA.L * Max());
}

void TkvLumTrackBar::DoTracking() {
  SetColors(FColorHSLA.H, FColorHSLA.S, Value() / Max(), FColorHSLA.A, false, false);
  TkvColorTrackBar::DoTracking();
}

void TkvLumTrackBar::ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) {
  // Lightness itself never repaints: the strip already spans it from black to white.
  if ((Flags & cfHue) || ((Flags & cfSat) && FReactive)) UpdateBitmap();
  if ((Flags & cfLum) && Update) MoveSlider(FColorHSLA.L * Max(), Fire);
}

void TkvLumTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  // The alpha bits are forced on, so the strip stays opaque for a translucent colour.
  const TAlphaColor Middle =
      TkvColorHSLA::Create(FColorHSLA.H, FReactive ? FColorHSLA.S : 0.9f, 0.5f, FColorHSLA.A).ToAlphaColor() |
      0xFF000000;
  PaintAlong(ABitmap, false, [&](int32_t K, int32_t N) {
    return GradientAt({{0.f, 0xFF000000}, {0.5f, Middle}, {1.f, 0xFFFFFFFF}}, Along(K, N));
  });
}
