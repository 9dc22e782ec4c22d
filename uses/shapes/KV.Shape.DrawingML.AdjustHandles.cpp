/*
 * Presents one adjustment handle of a DrawingML shape in device coordinates. Position and line end
 * are worked out from the XML node on each call, so they follow changes to the geometry without
 * being refreshed. Moves run the other way: the device point is converted to shape units, rounded
 * and passed to the drawing, which adjusts the node.
 */
#include "KV.Shape.DrawingML.AdjustHandles.h"

#include <cmath>

#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "System.Variants.h"

TkvDrawingMLAdjustHandle::TkvDrawingMLAdjustHandle(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                                                   const Ref<IkvShapeTransformMatrix>& Transform, float Size,
                                                   const TPointF& ShapeOrigin)
    : FDrawingML(DrawingML), FNode(Node), FTransform(Transform), FSize(Size), FOriginalShapeOrigin(ShapeOrigin) {}

float TkvDrawingMLAdjustHandle::GetSize() { return FSize; }
float TkvDrawingMLAdjustHandle::GetX() { return GetPoint().X; }
float TkvDrawingMLAdjustHandle::GetY() { return GetPoint().Y; }

TPointF TkvDrawingMLAdjustHandle::GetPoint() {
  TkvDrawingMLPoints Points;
  // The handle's position is the first point found under the node; a node without any cannot be
  // placed, so this throws and names the element.
  if (FDrawingML->GetChildPosValues(FNode, Points) == 0)
    throw EkvDrawingMLException(FNode->LocalName() + u" missing pos");
  TPointF P = Points[0];
  FTransform->TransformPointToDevice(P);
  return P;
}

TPointF TkvDrawingMLAdjustHandle::LineTo() {
  String X, Y;
  // A handle without a line falls back to its own position, so callers get a line of no length
  // instead of an error.
  if (!GetHandleLineToRefs(FNode, X, Y)) return GetPoint();
  TPointF P(FDrawingML->CalcValue(X, IXMLNodeRef()), FDrawingML->CalcValue(Y, IXMLNodeRef()));
  FTransform->TransformPointToDevice(P);
  return P;
}

float TkvDrawingMLAdjustHandle::GetLineToX() { return LineTo().X; }
float TkvDrawingMLAdjustHandle::GetLineToY() { return LineTo().Y; }
bool TkvDrawingMLAdjustHandle::GetHasLineTo() { return HandleHasLineTo(FNode); }
TkvShapeRenderHandleStyle TkvDrawingMLAdjustHandle::GetHandleStyle() { return FDrawingML->GetHandleAdjustStyle(FNode); }
TkvShapeRenderHandleMovement TkvDrawingMLAdjustHandle::GetHandleMovement() { return srhmInsideAdjustHandle; }
TkvShapeHandleKind TkvDrawingMLAdjustHandle::GetHandleKind() { return hskInternal; }
TCursor TkvDrawingMLAdjustHandle::GetCursor() { return crHandPoint; }
bool TkvDrawingMLAdjustHandle::GetCanDeletePoint() { return FDrawingML->GetCanDeletePoint(FNode); }
TPointF TkvDrawingMLAdjustHandle::GetShapeOrigin() { return FOriginalShapeOrigin; }
// A move along one axis passes the current device coordinate of the other, so both kinds of move
// share one path.
void TkvDrawingMLAdjustHandle::TransformerMoveX(float aValue) { TransformerMoveXY(aValue, GetPoint().Y); }
void TkvDrawingMLAdjustHandle::TransformerMoveY(float aValue) { TransformerMoveXY(GetPoint().X, aValue); }

void TkvDrawingMLAdjustHandle::TransformerMoveXY(float aX, float aY) {
  String ID;
  // A line end that still awaits promotion is promoted first, before the move is applied to the
  // node.
  if (GetLineToPromoID(FNode, ID))
    PromoteLineTo(ID, FDrawingML->GetCustGeomPathLstNode(false), FDrawingML->GetAdjustHandleNodes());
  float X = aX, Y = aY;
  FTransform->TransformPointToShape(X, Y);
  // Shape coordinates are handed on as whole units.
  X = float(RoundToInt64(X));
  Y = float(RoundToInt64(Y));
  // One device pixel in shape units.
  float SX = 1, SY = 1;
  FTransform->TransformSizeToShape(SX, SY);
  // Half a device pixel on the finer axis, in whole shape units but at least 1: sizes of 100 and
  // 80 give 40, while 1.5 gives floor(0.75) = 0 and is raised to 1. The negated test also turns
  // NaN into 1.
  float Tolerance = std::floor(std::min(SX, SY) / 2);
  if (!(Tolerance >= 1)) Tolerance = 1;
  FDrawingML->AdjustHandle(FNode, X, Y, Tolerance);
}

Ref<IkvShapeAdjustmentHandle> NewDrawingMLAdjustHandle(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                                                       const Ref<IkvShapeTransformMatrix>& Transform,
                                                       const TPointF& ShapeOrigin, float Scale) {
  // The handle's size grows with the scale: 8 at scale 1, 12 at 1.5.
  return Ref<IkvShapeAdjustmentHandle>(
      new TkvDrawingMLAdjustHandle(DrawingML, Node, Transform, Scale * 8, ShapeOrigin));
}
