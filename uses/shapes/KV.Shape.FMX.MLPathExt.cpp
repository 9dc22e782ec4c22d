/*
 * Keeps drawn outlines as flattened device-pixel polygons and answers hit tests on them. The two
 * Add methods wrap a path in an info object and store it next to a small box copied from it, at
 * the same index. Queries walk backwards from the newest entry, reject by box and only then ask
 * the polygon. Steps serve the stroke and command lookups, while whole paths serve the fill and
 * rectangle tests. Each info also holds the inverse matrix, which takes a device point back to
 * path coordinates.
 */
#include "KV.Shape.FMX.MLPathExt.h"

#include <algorithm>

#include "KV.PolygonWrap.h"

TkvFMXShapePathInfo::TkvFMXShapePathInfo(const TPathData& SourcePathData, const Ref<IkvShapeDrawingML>& DrawingML,
                                         const IXMLNodeRef& Node, bool MLStroked, bool MLFilled, const TMatrix& Matrix)
    : FDrawingML(DrawingML),
      FNode(Node),
      FMLFilled(MLFilled),
      FMLStroked(MLStroked),
      FDeviceToShapeMatrix(Matrix.Inverse()) {
  // Curves become short line pieces here, so the later tests measure against the polygon and not
  // the exact curve.
  SourcePathData.FlattenToPolygon(FPolygon, 1.0f);
  // A closed figure already ends on its start; the close marker is no point of the outline.
  std::erase_if(FPolygon, [](const TPointF& P) { return P.IsSameExactly(ClosePolygon); });
  // The first real point starts the box, so the origin is not pulled in; break markers are no
  // positions and are skipped. Points (10,20) and (30,5) give 10,5,30,20.
  bool Any = false;
  for (const TPointF& P : FPolygon) {
    if (P.IsSameExactly(PolygonPointBreak)) continue;
    if (!Any) {
      FBounds = TRectF(P.X, P.Y, P.X, P.Y);
      Any = true;
      continue;
    }
    FBounds.Left = std::min(FBounds.Left, P.X);
    FBounds.Top = std::min(FBounds.Top, P.Y);
    FBounds.Right = std::max(FBounds.Right, P.X);
    FBounds.Bottom = std::max(FBounds.Bottom, P.Y);
  }
}

// Both sides must be zero: a horizontal line has no height but still has width, so it can be hit.
bool TkvFMXShapePathInfo::IsPointBox() const { return FBounds.Width() == 0 && FBounds.Height() == 0; }

bool TkvFMXShapePathInfo::PtInFill(const TPointF& DevicePoint) {
  return FBounds.Contains(DevicePoint) && PtInPolygon(DevicePoint, FPolygon);
}

// Thickness is the full stroke width, so 6 accepts a point up to 3 pixels from the outline.
bool TkvFMXShapePathInfo::PtInStroke(const TPointF& DevicePoint, float Thickness, TPointF& ShapePoint) {
  const float Half = Thickness / 2;
  bool Hit = false;
  if (!IsPointBox()) {
    // Edges included: a line along the box's edge is hit exactly half the thickness away.
    const bool InBox = DevicePoint.X >= FBounds.Left - Half && DevicePoint.X <= FBounds.Right + Half &&
                       DevicePoint.Y >= FBounds.Top - Half && DevicePoint.Y <= FBounds.Bottom + Half;
    // The box only saves work. A point in the middle of a large frame passes it and is then
    // refused by its distance.
    if (InBox) {
      float Distance = 0;
      const TPointF Nearest = NearestPointOnPolygon(DevicePoint, FPolygon, Distance);
      ShapePoint = Nearest * FDeviceToShapeMatrix;
      Hit = Distance <= Half;
    }
  }
  // Also replaces the nearest point written above when that point turned out to be too far away.
  if (!Hit) ShapePoint = DevicePoint * FDeviceToShapeMatrix;
  return Hit;
}

bool TkvFMXShapePathInfo::RectIntersectsPath(const TRectF& DeviceRect) {
  if (IsPointBox()) return false;
  // Touching edges count as overlap, and a flat line with zero width or height still passes.
  const bool Overlap = FBounds.Left <= DeviceRect.Right && DeviceRect.Left <= FBounds.Right &&
                       FBounds.Top <= DeviceRect.Bottom && DeviceRect.Top <= FBounds.Bottom;
  return Overlap && RectIntersectsPolygon(DeviceRect, FPolygon);
}

bool TkvFMXShapePathInfo::GetMLStroked() { return FMLStroked; }
bool TkvFMXShapePathInfo::GetMLFilled() { return FMLFilled; }
IXMLNodeRef TkvFMXShapePathInfo::GetNode() { return FNode; }

TkvShapeFMXMLPathExt::TOutlineBox TkvShapeFMXMLPathExt::BoxOf(const TkvFMXShapePathInfo& Info) {
  const TRectF B = Info.Bounds();
  // The getters are not const but only read fields, so the cast changes nothing in the outline.
  auto& I = const_cast<TkvFMXShapePathInfo&>(Info);
  // The point test must agree with IsPointBox, or the box check would drop outlines that the
  // outline itself accepts.
  return {B, B.Width() == 0 && B.Height() == 0, I.GetMLFilled(), I.GetMLStroked()};
}

// Each test below runs through the flat boxes and asks an outline only where its box lets the
// point or rectangle near it; the outline repeats the box test, so the answers are its own.

Ref<IInterface> TkvShapeFMXMLPathExt::ShapeFillHit(float DeviceX, float DeviceY, bool OnlyMLFilled) {
  const TPointF P(DeviceX, DeviceY);
  // Counts from the last index down to 0 without an unsigned wrap; an empty list skips the loop.
  for (size_t I = FPaths.size(); I-- > 0;) {
    const TOutlineBox& Box = FPathBoxes[I];
    // Without OnlyMLFilled, the inside of an unfilled path counts as a hit too.
    if ((OnlyMLFilled && !Box.MLFilled) || !Box.Bounds.Contains(P)) continue;
    if (FPaths[I]->PtInFill(P)) return FPaths[I];
  }
  return nullptr;
}

Ref<IInterface> TkvShapeFMXMLPathExt::ShapePathHit(float DeviceX, float DeviceY, float StrokeDevicePixels) {
  const TPointF P(DeviceX, DeviceY);
  const float Half = StrokeDevicePixels / 2;
  TPointF Ignored;
  for (size_t I = FSteps.size(); I-- > 0;)
    if (InStrokeBox(FStepBoxes[I], P, Half) && FSteps[I]->PtInStroke(P, StrokeDevicePixels, Ignored)) return FSteps[I];
  return nullptr;
}

IXMLNodeRef TkvShapeFMXMLPathExt::PathDrawingMLNodeAtXY(float DeviceX, float DeviceY, float Pixels, float& UserX,
                                                        float& UserY) {
  const TPointF P(DeviceX, DeviceY);
  const float Half = Pixels / 2;
  for (size_t I = FSteps.size(); I-- > 0;) {
    if (!InStrokeBox(FStepBoxes[I], P, Half)) continue;
    // PtInStroke writes its point even on a miss, so a local takes it and the caller's values are
    // set only once the result is known.
    TPointF User;
    if (FSteps[I]->PtInStroke(P, Pixels, User)) {
      UserX = User.X;
      UserY = User.Y;
      return FSteps[I]->GetNode();
    }
  }
  UserX = 0;
  UserY = 0;
  return nullptr;
}

bool TkvShapeFMXMLPathExt::ShapeFillIntersectsRect(const TRectF& Rect, bool OnlyMLFilled) {
  for (size_t I = FPaths.size(); I-- > 0;) {
    const TOutlineBox& Box = FPathBoxes[I];
    if ((OnlyMLFilled && !Box.MLFilled) || !OverlapsBox(Box, Rect)) continue;
    if (FPaths[I]->RectIntersectsPath(Rect)) return true;
  }
  return false;
}

bool TkvShapeFMXMLPathExt::ShapeStrokeIntersectsRect(const TRectF& Rect, float StrokePixels) {
  TRectF Grown = Rect;
  // Grows by the whole StrokePixels on each side: with 4, a span of 10 to 20 becomes 6 to 24. The
  // box and the outline are both tested against this larger rectangle.
  Grown.Inflate(StrokePixels, StrokePixels);
  for (size_t I = FPaths.size(); I-- > 0;) {
    const TOutlineBox& Box = FPathBoxes[I];
    if (Box.MLStroked && OverlapsBox(Box, Grown) && FPaths[I]->RectIntersectsPath(Grown)) return true;
  }
  return false;
}

void TkvShapeFMXMLPathExt::AddPathStep(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                                       const TPathData& PathData, const TMatrix& Matrix) {
  // Returns before either list is touched, which keeps steps and boxes aligned.
  if (PathData.Count() <= 1) return;
  // Steps are marked stroked and not filled, whatever the path's own paint is; the step lookups do
  // not read these flags.
  Ref<TkvFMXShapePathInfo> Info(new TkvFMXShapePathInfo(PathData, DrawingML, Node, true, false, Matrix));
  FStepBoxes.push_back(BoxOf(*Info));
  FSteps.push_back(Ref<IkvFMXShapePathInfo>(Info.get()));
}

void TkvShapeFMXMLPathExt::AddRenderedPath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                                           const TPathData& PathData, bool MLStroked, bool MLFilled,
                                           const TMatrix& Matrix) {
  // Unlike a step, a path of a single point is stored too; its point box then keeps it out of the
  // rectangle tests.
  Ref<TkvFMXShapePathInfo> Info(new TkvFMXShapePathInfo(PathData, DrawingML, Node, MLStroked, MLFilled, Matrix));
  FPathBoxes.push_back(BoxOf(*Info));
  FPaths.push_back(Ref<IkvFMXShapePathInfo>(Info.get()));
}

void NewDrawingMLPathExt(Ref<IkvShapeTransformerPathExt>& ShapeTransformerPathExt) {
  // Each call hands out a new, empty collector in place of the reference passed in, so outlines of
  // an earlier drawing do not carry over.
  ShapeTransformerPathExt = Ref<IkvShapeTransformerPathExt>(new TkvShapeFMXMLPathExt());
}
