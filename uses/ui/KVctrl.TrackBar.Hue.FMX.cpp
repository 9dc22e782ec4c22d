/*
 * Ties the slider position to the hue of the colour kept in the base class. DoTracking turns a
 * moved slider into a hue, ColorChanged moves the slider after a hue change and hands the colour
 * to the linked quad, and PaintBitmap draws the strip.
 */
#include "KVctrl.TrackBar.Hue.FMX.h"

#include "KV.Bitmap.h"
#include "KVctrl.Color.Quad.FMX.h"

TkvHueTrackBar::TkvHueTrackBar(TComponent* AOwner) : TkvColorTrackBar(AOwner) {
  SetMax(360);
  SetValueNoChange(FColorHSLA.H * Max());
}

TkvHueTrackBar::~TkvHueTrackBar() { SetColorQuad(nullptr); }

void TkvHueTrackBar::SetColorQuad(TkvColorQuad* Value) {
  if (Value == FColorQuad) return;
  if (FColorQuad) FColorQuad->RemoveFreeNotify(this);
  FColorQuad = Value;
  if (FColorQuad) FColorQuad->AddFreeNotify(this);
}

void TkvHueTrackBar::FreeNotification(TObject* AObject) {
  // The quad is going away, so the pointer is just cleared, without RemoveFreeNotify.
  if (AObject == FColorQuad) FColorQuad = nullptr;
  TkvColorTrackBar::FreeNotification(AObject);
}

void TkvHueTrackBar::DoTracking() {
  // The slider runs in degrees, the colour in fractions: 90 of 360 stores hue 0.25.
  SetColors(Value() / Max(), FColorHSLA.S, FColorHSLA.L, FColorHSLA.A, false, false);
  TkvColorTrackBar::DoTracking();
}

void TkvHueTrackBar::ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) {
  if ((Flags & (cfSat | cfLum)) && FReactive) UpdateBitmap();
  if ((Flags & cfHue) && Update) MoveSlider(FColorHSLA.H * Max(), Fire);
  if (FColorQuad) FColorQuad->SetColorHSLANoChange(FColorHSLA);
}

void TkvHueTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  const float S = FReactive ? FColorHSLA.S : 0.9f, L = FReactive ? FColorHSLA.L : 0.5f;
  PaintAlong(ABitmap, false, [S, L](int32_t K, int32_t N) { return HSLToAlphaColor(float(K) / float(N), S, L); });
}
