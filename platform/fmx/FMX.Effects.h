// Visual effects: an effect is a child of the control it changes. TEffect widens the
// control's update rectangle by what it paints outside it and paints before the control
// (PaintBehind); its Trigger ("IsMouseOver=true;IsFocused=false") switches it on and off
// by the control's Boolean properties (ApplyTrigger). TShadowEffect paints the control's
// shadow: the alpha of the control as painted (with its children), blurred by three box
// blurs, tinted with ShadowColor at Opacity, and offset by Distance in Direction.
//
// The shadow picture is kept between paints: it is made again only when the control's
// content stamp (TControl::ContentStamp), its device size, the scale or the effect's own
// properties changed since it was made. Making it paints the control into a bitmap; when
// the alphas painted are those of a shadow made recently on this thread (the same popup
// shown again), with the same radius, colour and opacity, that shadow is taken instead of
// blurring again. Shadows are pictures of their alphas only, so either way the picture is
// the one a fresh blur would give. A kept shadow also keeps itself as last drawn (see
// TPlacedBitmap), so that painting it again at the same place blits whole pixels.
//
// Off-line processing: a user of an effect that paints a picture of its own (a list's item
// box) sizes a bitmap to GetRect of the picture's rectangle, paints the picture into it at
// ContentOffset, and lets ProcessEffect turn the bitmap into what the effect draws there;
// EffectStyle says whether that goes under the picture or over it, and whether the picture
// is painted at all.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "FMX.Types.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"

class TBitmap;
class TCanvas;
class TControl;
struct TBitmapImage;
struct TCanvasClassRec;

// A bitmap drawn again and again at the same place. The canvases resample a picture whose
// device position or size is not whole (a shadow's offset of 2.12 pixels, the float
// rounding of its width): Draw lets the canvas do that once, into a transparent copy
// placed at the fractional part of the position, and later draws at that place blit the
// copy by whole pixels. The pixels are those of ACanvas.DrawBitmap(Source, its bounds,
// Dst, 1) under M: a canvas resamples a picture the same way under any whole-pixel shift,
// and blending the copy over the target adds what the resampled picture would have.
// Where a clip or the target's edge cuts the picture, the pixels inside are those of the
// whole picture (the canvas's own resampling starts its rows at the cut, which moves
// some pixels by one level). A changed source, destination, canvas class or position
// makes a new copy.
class TPlacedBitmap {
 public:
  // Draws Source on ACanvas (inside a scene); false, drawing nothing, where a copy cannot
  // stand in for the canvas's own drawing: a scaled, turned or projected matrix or canvas,
  // or a position or size out of range.
  bool Draw(TCanvas& ACanvas, const TMatrix& M, TBitmap& Source, const TRectF& Dst);
  // Copies made so far, for tests and benchmarks.
  uint64_t CopiesMade() const;

 private:
  // FLock guards the fields below: a kept shadow is shared by the effects showing it.
  mutable std::mutex FLock;
  std::shared_ptr<TBitmapImage> FSourceImage;
  const TCanvasClassRec* FClass = nullptr;
  TRectF FDst;
  float FX = 0, FY = 0;  // the copy's matrix: M's translation less the whole pixels
  std::unique_ptr<TBitmap> FCopy;
  uint64_t FCopiesMade = 0;
};

// How an effect's processed bitmap combines with the picture it was made of: drawn over it
// (else under it), the picture hidden, the picture not painted into the bitmap.
enum class TEffectStyle : uint8_t { AfterPaint, HidesTarget, DisablePaint, DisablePaintToBitmap };
using TEffectStyles = TSet<TEffectStyle>;

class TEffect : public TFmxObject {
 public:
  TEffect* AsEffectObject() noexcept override { return this; }
  explicit TEffect(TComponent* AOwner);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // "Name=value" conditions separated by ";" over the instance's Boolean properties.
  const String& Trigger() const { return FTrigger; }
  void SetTrigger(const String& Value) { FTrigger = Value; }
  // When ATrigger is a name in Trigger: enabled exactly when every condition holds.
  void ApplyTrigger(TFmxObject* AInstance, const String& ATrigger);

  // ARect (the control's local rectangle, or what earlier effects made of it) grown by
  // what this effect paints beyond it.
  virtual TRectF GetRect(const TRectF& ARect) const { return ARect; }
  // Where the effect's picture is drawn relative to the control.
  virtual TPointF GetOffset() const { return TPointF(); }
  // Paints what goes under AControl on ACanvas; M is the control's paint matrix.
  virtual void PaintBehind(TControl* /*AControl*/, TCanvas* /*ACanvas*/, const TMatrix& /*M*/) {}

  // --- processing of a given bitmap ---
  virtual TEffectStyles EffectStyle() const { return TEffectStyles(); }
  // Where a picture of ARect lies in a bitmap of GetRect(ARect): ARect's top-left less that
  // of the grown rectangle.
  TPointF ContentOffset(const TRectF& ARect) const;
  // Turns Visual, a bitmap of GetRect's size holding the picture at ContentOffset, into
  // what the effect draws in that rectangle. Data is the bitmap's pixels per unit (the
  // effect's distances grow with it). Nothing here.
  virtual void ProcessEffect(TCanvas* /*ACanvas*/, TBitmap& /*Visual*/, float /*Data*/) {}

 protected:
  // The effect changed: the control is repainted with its new update rectangle.
  void UpdateParentEffects();
  void ParentChanged() override;

 private:
  bool FEnabled = true;
  String FTrigger;
};

class TShadowEffect : public TEffect {
 public:
  explicit TShadowEffect(TComponent* AOwner);

  float Distance() const { return FDistance; }
  void SetDistance(float Value);
  // Degrees, clockwise from the positive x axis (45: down and to the right).
  float Direction() const { return FDirection; }
  void SetDirection(float Value);
  // 0 to 9: the blur radius in pixels is Softness × 8 (rounded).
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);
  TAlphaColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TAlphaColor Value);

  // The box radius of each of the three blurs.
  int32_t BlurRadius() const;
  TRectF GetRect(const TRectF& ARect) const override;
  TPointF GetOffset() const override;
  void PaintBehind(TControl* AControl, TCanvas* ACanvas, const TMatrix& M) override;
  // Visual becomes the shadow of its own alphas: blurred as MakeShadow blurs (radius
  // BlurRadius × Data), moved by GetOffset × Data (bilinear between pixels), as ShadowColor
  // at Opacity; what falls outside the bitmap is lost. Drawn under the picture.
  void ProcessEffect(TCanvas* ACanvas, TBitmap& Visual, float Data) override;

  // The shadow of Source: its alpha blurred three times with a box of Radius pixels each
  // way, as ShadowColor at Opacity (premultiplied); the picture is Radius × 3 pixels
  // larger on each side than Source, which sits at (Radius × 3, Radius × 3) in it.
  static void MakeShadow(TBitmap& Source, TBitmap& Shadow, int32_t Radius, TAlphaColor ShadowColor, float Opacity);

  // Process-wide counts, for tests and benchmarks: controls painted into a bitmap for
  // their shadow, shadows blurred (made rather than taken from a kept one), and shadows
  // resampled into a kept copy at a new place (see TPlacedBitmap).
  static uint64_t ShadowPaintCount();
  static uint64_t ShadowBlurCount();
  static uint64_t ShadowPlacedCount();

  // A blurred shadow with its placed copy (FMX.Effects.cpp); shared by the effects that
  // show the same alphas.
  struct TPicture;

 protected:
  void ParentChanged() override;

 private:
  // What the kept shadow was made of.
  struct TShadowKey {
    const TControl* Control = nullptr;
    uint64_t ContentStamp = 0;
    int32_t Width = 0, Height = 0, Radius = 0;
    float Scale = 0;
    TAlphaColor Color = 0;
    float Opacity = 0;
    bool operator==(const TShadowKey&) const = default;
  };

  float FDistance = 3;
  float FDirection = 45;
  float FSoftness = 0.3f;
  float FOpacity = 0.6f;
  TAlphaColor FShadowColor = 0xFF000000;
  bool FPainting = false;
  std::shared_ptr<TPicture> FShadow;
  TShadowKey FShadowKey;
};

// Applies ATrigger to every effect among AObject's descendants, with AInstance's
// properties.
void ApplyTriggerEffect(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger);

// Registers and publishes the effects, once.
void RegisterFmxEffectsClasses();
