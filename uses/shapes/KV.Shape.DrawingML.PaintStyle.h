// The paint style of a DrawingML shape: fill and stroke colours, stroke size, cap, join and
// alignment, and the editor's path tracing; the lighter and darker fills that DrawingML
// fill modes ask for; the process-wide default style.
#pragma once
#include "KV.Shape.Intf.h"

class TkvShapeDrawingMLPaintStyle : public TInterfacedObject, public IkvShapePaintStyle {
 public:
  // No colours, size 0, every flag false, the first member of each enumeration.
  TkvShapeDrawingMLPaintStyle() = default;

  // A new colour: transparent black for spfsClear, else the fill colour with its lightness
  // scaled by the mode's factor (capped at 255).
  Ref<IkvShapeColor> GetFillColor(TkvShapePaintFillStyle FillMode) override;
  Ref<IkvShapeColor> GetFillColor() override;
  Ref<IkvShapeColor> GetStrokeColor() override;
  float GetStrokeSize() override;
  bool GetAllowStroke() override;
  bool GetAllowFill() override;
  bool GetTracePaths() override;
  bool GetAlwaysTracePenPathEnd() override;
  Ref<IkvShapeColor> GetTraceColor() override;
  TkvShapePaintLineCap GetLineCap() override;
  TkvShapePaintLineJoin GetLineJoin() override;
  TkvShapePaintStrokeAlignment GetStrokeAlignment() override;
  // Setters keep the reference they are given; colours are not copied.
  void SetFillColor(const Ref<IkvShapeColor>& ShapeColor) override;
  void SetStrokeColor(const Ref<IkvShapeColor>& ShapeColor) override;
  void SetStrokeSize(float PixelWidth) override;
  void SetAllowStroke(bool Value) override;
  void SetAllowFill(bool Value) override;
  void SetTracePaths(bool Value) override;
  void SetAlwaysTracePenPathEnd(bool Value) override;
  void SetTraceColor(const Ref<IkvShapeColor>& ShapeColor) override;
  void SetLineCap(TkvShapePaintLineCap LineCap) override;
  void SetLineJoin(TkvShapePaintLineJoin LineJoin) override;
  void SetStrokeAlignment(TkvShapePaintStrokeAlignment StrokeAlignment) override;
  // The colours cloned (a missing one stays missing), everything else copied.
  Ref<IkvShapePaintStyle> Clone() override;

 private:
  float FStrokeSize = 0;
  Ref<IkvShapeColor> FStrokeColor;
  Ref<IkvShapeColor> FFillColor;
  bool FAllowStroke = false;
  bool FAllowFill = false;
  bool FTracePaths = false;
  bool FAlwaysTracePenPathEnd = false;
  Ref<IkvShapeColor> FTraceColor;
  TkvShapePaintLineCap FLineCap = slcButt;
  TkvShapePaintLineJoin FLineJoin = sljMiter;
  TkvShapePaintStrokeAlignment FStrokeAlign = ssaCenter;
};

// Stores the style (the reference) in a shape that supports IkvShapeDrawingMLSupport; a
// missing style or another kind of shape: nothing.
void SetShapePaintStyle(const Ref<IkvShape>& Shape, const Ref<IkvShapePaintStyle>& PaintStyle);
// The shape's style when it supports IkvShapeDrawingMLSupport, else null.
Ref<IkvShapePaintStyle> GetShapePaintStyle(const Ref<IkvShape>& Shape);
// A clone of the registered default, else a new style with the built-in defaults (light
// blue fill, black stroke of 1 pixel, round caps and joins). Safe on any thread.
Ref<IkvShapePaintStyle> DefaultShapePaintStyle();
// Registers a clone of PaintStyle as the process-wide default; null clears the registration.
void SetDefaultShapePaintStyle(const Ref<IkvShapePaintStyle>& PaintStyle);
// "none", "darken", "darkenLess", "norm", "lightenLess", "lighten" (exact comparison); any
// other text raises EkvDrawingMLException.
TkvShapePaintFillStyle FillModeFromString(const String& Text);
String FillModeToString(TkvShapePaintFillStyle FillMode);
