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
// the one a fresh blur would give.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Types.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"

class TBitmap;
class TCanvas;
class TControl;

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

  // The shadow of Source: its alpha blurred three times with a box of Radius pixels each
  // way, as ShadowColor at Opacity (premultiplied); the picture is Radius × 3 pixels
  // larger on each side than Source, which sits at (Radius × 3, Radius × 3) in it.
  static void MakeShadow(TBitmap& Source, TBitmap& Shadow, int32_t Radius, TAlphaColor ShadowColor, float Opacity);

  // Process-wide counts, for tests and benchmarks: controls painted into a bitmap for
  // their shadow, and shadows blurred (made rather than taken from a kept one).
  static uint64_t ShadowPaintCount();
  static uint64_t ShadowBlurCount();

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
  std::shared_ptr<TBitmap> FShadow;
  TShadowKey FShadowKey;
};

// Applies ATrigger to every effect among AObject's descendants, with AInstance's
// properties.
void ApplyTriggerEffect(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger);

// Registers and publishes the effects, once.
void RegisterFmxEffectsClasses();
