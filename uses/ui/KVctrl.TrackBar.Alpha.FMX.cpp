/*
 * Ties the slider's position to the colour's opacity in both directions: tracking turns Value /
 * Max into A, and an opacity change from elsewhere moves the slider.
 */
#include "KVctrl.TrackBar.Alpha.FMX.h"

#include "KV.Bitmap.h"

TkvAlphaTrackBar::TkvAlphaTrackBar(TComponent* AOwner) : TkvColorTrackBar(AOwner) {
  SetColorNoChange(0xFFFFFFFF);
  // The colour was already fully opaque, so the line above raised no cfAlpha and left the slider
  // unmoved.
  SetValueNoChange(Max());
}

void TkvAlphaTrackBar::DoTracking() {
  const float A = Value() / Max();
  // Update is false because the slider is the source here.
  SetColors(FColorHSLA.H, FColorHSLA.S, FColorHSLA.L, A, false, false);
  if (TControl* H = Highlight()) H->SetOpacity(FColorHSLA.A);
  TkvColorTrackBar::DoTracking();
}

void TkvAlphaTrackBar::ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) {
  UpdateBitmap();
  if ((Flags & cfAlpha) && Update) MoveSlider(FColorHSLA.A * Max(), Fire);
}

void TkvAlphaTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  const TAlphaColor Opaque = FColorHSLA.ToAlphaColor() | 0xFF000000;
  const TAlphaColor Clear = Opaque & 0x00FFFFFF;
  PaintAlong(ABitmap, true, [&](int32_t K, int32_t N) {
    return GradientAt({{0.f, Clear}, {1.f, Opaque}}, Along(K, N));
  });
}
