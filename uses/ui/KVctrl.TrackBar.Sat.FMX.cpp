/*
 * Ties the slider position to the saturation of the colour. DoTracking writes saturation from the
 * slider, and ColorChanged moves the slider back or repaints the strip.
 */
#include "KVctrl.TrackBar.Sat.FMX.h"

#include "KV.Bitmap.h"

TkvSatTrackBar::TkvSatTrackBar(TComponent* AOwner) : TkvColorTrackBar(AOwner) {
  SetMax(1);
  SetColorHSLANoChange(TkvColorHSLA(TAlphaColor(0xFFFF0000)));
  SetValueNoChange(FColorHSLA.S * Max());
}

void TkvSatTrackBar::DoTracking() {
  SetColors(FColorHSLA.H, Value() / Max(), FColorHSLA.L, FColorHSLA.A, false, false);
  TkvColorTrackBar::DoTracking();
}

void TkvSatTrackBar::ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) {
  // A saturation change needs no repaint, since the strip shows the whole range; lightness matters
  // only when the strip follows it.
  if ((Flags & cfHue) || ((Flags & cfLum) && FReactive)) UpdateBitmap();
  if ((Flags & cfSat) && Update) MoveSlider(FColorHSLA.S * Max(), Fire);
}

void TkvSatTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  const float L = FReactive ? FColorHSLA.L : 0.5f;
  const TAlphaColor Grey = HSLToAlphaColor(FColorHSLA.H, 0, L), Full = HSLToAlphaColor(FColorHSLA.H, 1, L);
  PaintAlong(ABitmap, false, [&](int32_t K, int32_t N) { return GradientAt({{0.f, Grey}, {1.f, Full}}, Along(K, N)); });
}
