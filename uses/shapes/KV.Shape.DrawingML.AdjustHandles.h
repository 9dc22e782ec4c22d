// The adjust handle of a DrawingML geometry: an ahXY or ahPolar element placed in device
// coordinates through the shape's transform, moved by the transformer while the user drags.
#pragma once
#include "KV.Shape.Intf.h"

class TkvDrawingMLAdjustHandle : public TInterfacedObject, public IkvShapeAdjustmentHandle {
 public:
  TkvDrawingMLAdjustHandle(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                           const Ref<IkvShapeTransformMatrix>& Transform, float Size, const TPointF& ShapeOrigin);

  float GetSize() override;
  float GetX() override;
  float GetY() override;
  // The element's first pos (or pt) in device coordinates; raises without one.
  TPointF GetPoint() override;
  // Where the control line runs to: the kvmlCPLineToX/Y guides, else the handle itself.
  float GetLineToX() override;
  float GetLineToY() override;
  bool GetHasLineTo() override;
  TkvShapeRenderHandleStyle GetHandleStyle() override;
  TkvShapeRenderHandleMovement GetHandleMovement() override;
  TkvShapeHandleKind GetHandleKind() override;
  TCursor GetCursor() override;
  bool GetCanDeletePoint() override;
  TPointF GetShapeOrigin() override;
  void TransformerMoveX(float aValue) override;
  void TransformerMoveY(float aValue) override;
  // Device coordinates. A line's control point promotes its line to a curve first.
  void TransformerMoveXY(float aX, float aY) override;

  IXMLNodeRef Node() const { return FNode; }

 private:
  TPointF LineTo();

  Ref<IkvShapeDrawingML> FDrawingML;
  IXMLNodeRef FNode;
  Ref<IkvShapeTransformMatrix> FTransform;
  float FSize;
  TPointF FOriginalShapeOrigin;
};

// A handle drawn Scale × 8 device pixels large.
Ref<IkvShapeAdjustmentHandle> NewDrawingMLAdjustHandle(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                                                       const Ref<IkvShapeTransformMatrix>& Transform,
                                                       const TPointF& ShapeOrigin, float Scale);
