// The colours and sizes the handle painting uses, and their process-wide default.
#pragma once
#include "KV.Shape.Intf.h"

// Reference counted through TInterfacedObject, so instances belong on the heap behind a Ref, as
// NewAdjustmentHandleVisibleProperties makes them. A property added to the interface needs its
// overrides and field here, and a starting value in the constructor.
class TkvShapeAdjustmentHandleVisibleProperties : public TInterfacedObject,
                                                  public IkvShapeAdjustmentHandleVisibleProperties {
 public:
  // Black outer strokes on white, a grey bounds line, yellow points, red control lines
  // (alpha 200), white control points; widths 1, points 8.
  TkvShapeAdjustmentHandleVisibleProperties();

  // Returns the held colour object, not a snapshot: calling SetRGB on the result recolours this
  // property too. Clone the colour first to vary it separately.
  Ref<IkvShapeColor> GetOuterStrokeColor() override;
  void SetOuterStrokeColor(const Ref<IkvShapeColor>& Value) override;
  Ref<IkvShapeColor> GetOuterBoundsLineColor() override;
  void SetOuterBoundsLineColor(const Ref<IkvShapeColor>& Value) override;
  float GetOuterBoundsLineWidth() override;
  void SetOuterBoundsLineWidth(float Value) override;
  Ref<IkvShapeColor> GetOuterOuterFillColor() override;
  void SetOuterOuterFillColor(const Ref<IkvShapeColor>& Value) override;
  Ref<IkvShapeColor> GetPointStrokeColor() override;
  void SetPointStrokeColor(const Ref<IkvShapeColor>& Value) override;
  Ref<IkvShapeColor> GetPointFillColor() override;
  void SetPointFillColor(const Ref<IkvShapeColor>& Value) override;
  float GetPointSize() override;
  void SetPointSize(float Value) override;
  float GetPointStrokeWidth() override;
  void SetPointStrokeWidth(float Value) override;
  Ref<IkvShapeColor> GetControlLineColor() override;
  void SetControlLineColor(const Ref<IkvShapeColor>& Value) override;
  float GetControlLineWidth() override;
  void SetControlLineWidth(float Value) override;
  Ref<IkvShapeColor> GetControlPointStrokeColor() override;
  void SetControlPointStrokeColor(const Ref<IkvShapeColor>& Value) override;
  Ref<IkvShapeColor> GetControlPointFillColor() override;
  void SetControlPointFillColor(const Ref<IkvShapeColor>& Value) override;

 private:
  // Keep these fields in step with the constructor's initialiser list, since C++ initialises
  // members in declaration order.
  Ref<IkvShapeColor> FOuterStrokeColor;
  Ref<IkvShapeColor> FOuterBoundsLineColor;
  // The float fields have no initialiser of their own, so a constructor that skipped one would
  // leave it indeterminate.
  float FOuterBoundsLineWidth;
  Ref<IkvShapeColor> FOuterOuterFillColor;
  Ref<IkvShapeColor> FPointStrokeColor;
  Ref<IkvShapeColor> FPointFillColor;
  float FPointSize;
  float FPointStrokeWidth;
  Ref<IkvShapeColor> FControlLineColor;
  float FControlLineWidth;
  Ref<IkvShapeColor> FControlPointStrokeColor;
  Ref<IkvShapeColor> FControlPointFillColor;
};

// A new, independent set for each call; prefer it to the shared default when the values are going
// to be changed.
Ref<IkvShapeAdjustmentHandleVisibleProperties> NewAdjustmentHandleVisibleProperties();
// One instance for the process, made on first use.
Ref<IkvShapeAdjustmentHandleVisibleProperties> DefaultAdjustmentHandleVisibleProperties();
