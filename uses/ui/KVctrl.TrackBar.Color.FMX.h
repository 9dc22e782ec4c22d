// TkvColorTrackBar: the base of the sliders that edit one component of a colour and draw
// that component's range on their track (hue, opacity, lightness, saturation, one RGB
// byte; style "kv.trackbar.color.style"). It holds a whole TkvColorHSLA (opaque red at
// creation), takes part in colour groups like the colour controls (KVctrl.Color.Base.FMX)
// and keeps its sibling in step like every track bar.
//
// SetColors clamps, stores and flags (H 1, S 2, L 4, A 8) each component that differs and
// calls ColorChanged(flags, fire, update); it neither broadcasts nor raises an event, and a
// nested call from inside that work is dropped. The fire flag moves the slider with Value
// (OnTracking and OnChange), without it with ValueNoChange; without the update flag the
// slider stays where it is. A move of the slider (tracking) recomputes the colour, sends
// it to the group and recolours the thumb. A group message is applied with
// ColorHSLANoChange and passed on to the sibling.
//
// The track picture is painted into the style's "htrack"/"vtrack" shape; "direction" is
// left to right on a horizontal bar and top to bottom on a vertical one. With Reactive
// (on by default) the picture follows the colour's other components. Translucent pictures
// lie on a checkerboard of 3-pixel squares in CheckColor1 ($FF141414, top left) and
// CheckColor2 ($FF7F7F7F).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.Color.HSLA.h"
#include "KVctrl.Color.Base.FMX.h"
#include "KVctrl.TrackBar.Bitmap.FMX.h"

class TkvColorTrackBar : public TkvBitmapTrackBar {
 public:
  explicit TkvColorTrackBar(TComponent* AOwner);
  ~TkvColorTrackBar() override;

  TAlphaColor Color() const { return FColorHSLA.ToAlphaColor(); }
  void SetColor(TAlphaColor Value);
  void SetColorNoChange(TAlphaColor Value);
  const TkvColorHSLA& ColorHSLA() const noexcept { return FColorHSLA; }
  void SetColorHSLA(const TkvColorHSLA& Value);
  void SetColorHSLANoChange(const TkvColorHSLA& Value);
  float Hue() const noexcept { return FColorHSLA.H; }
  void SetHue(float Value);
  float Sat() const noexcept { return FColorHSLA.S; }
  void SetSat(float Value);
  float Lum() const noexcept { return FColorHSLA.L; }
  void SetLum(float Value);
  float Alpha() const noexcept { return FColorHSLA.A; }
  void SetAlpha(float Value);

  TAlphaColor CheckColor1() const noexcept { return FCheckColor1; }
  void SetCheckColor1(TAlphaColor Value);
  TAlphaColor CheckColor2() const noexcept { return FCheckColor2; }
  void SetCheckColor2(TAlphaColor Value);
  bool Reactive() const noexcept { return FReactive; }
  void SetReactive(bool Value);
  const String& GroupName() const noexcept { return FGroupName; }
  void SetGroupName(const String& Value) { FGroupName = Value; }
  bool GroupNameStored() const;
  // The checkerboard tile (nullptr until a picture needed it).
  TkvBitmap* Checkerboard() const noexcept { return FBKFill.get(); }

  String GetDefaultStyleLookupName() const override { return u"kv.trackbar.color.style"; }

 protected:
  void SetColors(float H, float S, float L, float A, bool Fire, bool Update);
  // The components in Flags changed; Fire and Update as for SetColors.
  virtual void ColorChanged(TkvColorChangeFlags /*Flags*/, bool /*Fire*/, bool /*Update*/) {}
  virtual TAlphaColor GetThumbColor() const { return 0; }
  // Paints the checkerboard over the whole picture.
  void PaintBitmap(TkvBitmap* ABitmap) override;
  void UpdateThumbBackground() override;
  void DoTracking() override;
  // Puts the slider at V, with or without notifications.
  void MoveSlider(float V, bool Fire);
  // A colour at a fraction of the way along a gradient of (position, colour) points.
  static TAlphaColor GradientAt(const std::vector<std::pair<float, TAlphaColor>>& Points, float T);
  // Pixel K of N as a fraction of the way from the first pixel to the last.
  static float Along(int32_t K, int32_t N) { return N > 1 ? float(K) / float(N - 1) : 0.f; }
  // Paints ABitmap along the direction, pixel K of N in Colour(K, N), over the checkerboard
  // when OverChecker (the colours may be translucent).
  template <class F>
  void PaintAlong(TkvBitmap* ABitmap, bool OverChecker, F Colour);
  bool Vertical() const { return Orientation() == TOrientation::Vertical; }

  TkvColorHSLA FColorHSLA = TkvColorHSLA::Create(0, 1, 0.5f, 1);
  bool FInSetColors = false;
  TAlphaColor FCheckColor1 = 0xFF141414;
  TAlphaColor FCheckColor2 = 0xFF7F7F7F;
  bool FReactive = true;
  String FGroupName;
  bool FInGroupMessage = false;
  std::unique_ptr<TkvBitmap> FBKFill;

 private:
  void GroupMessage(TObject* Sender, TMessageBase* M);
  TAlphaColor CheckerAt(int32_t X, int32_t Y);
  int32_t FGroupSubscription = 0;
};

// Blends Top over an opaque Bottom.
TAlphaColor BlendOver(TAlphaColor Bottom, TAlphaColor Top);

template <class F>
void TkvColorTrackBar::PaintAlong(TkvBitmap* ABitmap, bool OverChecker, F Colour) {
  TBitmapData D;
  if (!ABitmap->Map(TMapAccess::Write, D)) return;
  const int32_t W = D.Width(), H = D.Height();
  const int32_t N = Vertical() ? H : W;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const int32_t K = Vertical() ? Y : X;
      const TAlphaColor C = Colour(K, N);
      D.SetPixel(X, Y, OverChecker ? BlendOver(CheckerAt(X, Y), C) : C);
    }
  ABitmap->Unmap(D);
}

// Registers the colour track bars with the class registry and publishes their properties,
// once.
void RegisterKVColorTrackBarClasses();
