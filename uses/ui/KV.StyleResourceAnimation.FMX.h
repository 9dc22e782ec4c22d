// TkvStyleResourceAnimation: moves a property of its parent (PropertyName, a dotted path
// such as "Fill", "Stroke" or "TextSettings.FontColor") between two style resources,
// StartValue and StopValue, as a colour, a gradient or a picture.
//
// Preparation (before every run and every immediate apply, once per resolution) resolves
// the path and decides the type from the property and the values: a TBrush property takes
// the brush kind of the values (the start's; the stop's when the start has none; None when
// both have kinds and they differ), Solid or None animating as a colour, Gradient as a
// gradient and Bitmap as a picture; a resource brush is not animated. A TGradient property
// animates as a gradient, a TBitmap property as a picture, an ordinal property (an alpha
// colour) as a colour. Gradients and pictures run as a cross-fade of two bitmaps; a
// gradient is rendered into a bitmap of at most 50 x 50 pixels that the target brush
// stretches (TileStretch). Pictures from picture references are rendered at the device
// size of the parent (its size times the scene scale).
//
// Cross-fade: forward, the old picture stays opaque until t = 0.9 and fades over the last
// tenth ((1 - t) x 10) while the new one comes in at t; with Blend the old one fades at
// 1 - t throughout. Inverted runs mirror that.
//
// DoDefaultAction (when the animation joins a tree with a root) applies the start value
// at once with DefaultStyle (the stop value when the start applies nothing).
// DoUpdateAction (scale and interface colour changes, a resized TkvGlyph parent) applies
// again the value applied last, in the resources' current scheme. Among the animations of
// one owner on one parent only the one that applied last re-applies.
//
// Nothing raises: a path that resolves to nothing, an unsupported property class, a value
// without brush or picture leave the property unchanged.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Ani.h"
#include "FMX.Graphics.h"
#include "KV.StyleResource.FMX.h"

class TkvBitmap;

enum class TkvAniType : uint8_t { None, Color, Gradient, Bitmap };
enum TkvAnimationDesignator : uint8_t { adNone, adSrc, adDst };

class TkvStyleResourceAnimation : public TCustomPropertyAnimation {
 public:
  explicit TkvStyleResourceAnimation(TComponent* AOwner);
  ~TkvStyleResourceAnimation() override;

  bool Blend() const noexcept { return FBlend; }
  void SetBlend(bool Value) { FBlend = Value; }
  bool DefaultStyle() const noexcept { return FDefaultStyle; }
  void SetDefaultStyle(bool Value) { FDefaultStyle = Value; }
  bool StartFromCurrent() const noexcept { return FStartFromCurrent; }
  void SetStartFromCurrent(bool Value) { FStartFromCurrent = Value; }
  TkvStyleResource* StartValue() const noexcept { return FStartValue.get(); }
  void SetStartValue(TkvStyleResource* Value) { FStartValue->Assign(Value); }
  TkvStyleResource* StopValue() const noexcept { return FStopValue.get(); }
  void SetStopValue(TkvStyleResource* Value) { FStopValue->Assign(Value); }
  TkvAnimationDesignator LastAction() const noexcept { return FLastAction; }
  bool IsLoaded() const noexcept { return FLoaded; }
  void MarkLoaded() noexcept { FLoaded = true; }

  void DoDefaultAction();
  void DoUpdateAction();
  void Start() override;
  void Stop() override;

 protected:
  void AssignTo(TPersistent* Dest) override;
  void DoRootChanged() override;
  void FirstFrame() override;
  void ProcessAnimation() override;
  void DoFinish() override;

 private:
  bool Prepare();
  void ClearValues();
  void PrepareValues();
  bool ContainerRect(TRectF& R, float& Scale) const;
  TBitmap* StatePicture(TkvAnimationDesignator ADesignator);
  bool ApplyValue(TkvAnimationDesignator ADesignator);
  bool GiveBitmap(TBitmap* ABitmap);
  void SetLastAction(TkvAnimationDesignator Value);
  TObject* PropertyObject() const;
  bool IsBeingDestroyed() const { return ComponentState().Contains(csDestroying); }

  TkvAniType FType = TkvAniType::None;
  bool FBlend = false;
  bool FDefaultStyle = false;
  bool FStartFromCurrent = false;
  std::unique_ptr<TkvStyleResource> FStartValue;
  std::unique_ptr<TkvStyleResource> FStopValue;
  TAlphaColor FStartColor = 0;
  TAlphaColor FStopColor = 0;
  // The six end points live from a preparation to the next clearing.
  std::unique_ptr<TGradient> FStartGradient;
  std::unique_ptr<TGradient> FStopGradient;
  std::unique_ptr<TkvBitmap> FStartBitmap;
  std::unique_ptr<TkvBitmap> FStopBitmap;
  std::unique_ptr<TkvBitmap> FStartBitmapCache;
  std::unique_ptr<TkvBitmap> FStopBitmapCache;
  int32_t FScaleChangedId = 0;
  int32_t FInterfaceColorChangedId = 0;
  TkvAnimationDesignator FLastAction = adNone;
  bool FLoaded = false;
  // The property path resolved and the type decided (until the next clearing).
  bool FResolved = false;
};

// Gradient g rendered into ABitmap for a rectangle: 0 x 0 without points, else the
// rectangle's size (rounded, each side at most 50 pixels) filled with the gradient.
void kvRenderGradientBitmap(TBitmap& ABitmap, const TGradient& AGradient, const TRectF& ARect);

// Registers TkvStyleResourceAnimation with its published properties, once.
void RegisterKVStyleResourceAnimationClasses();
