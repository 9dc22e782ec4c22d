// The outlines of one drawing of a DrawingML shape in device pixels, each path and each
// drawing command tied to its XML node, for exact hit tests: fill, stroke, rectangles and
// the command under the pointer. Later entries (drawn on top) win.
#pragma once
#include <vector>

#include "FMX.Graphics.h"
#include "KV.Shape.Intf.h"

class IkvFMXShapePathInfo : public virtual IInterface {
 public:
  virtual bool PtInFill(const TPointF& DevicePoint) = 0;
  // ShapePoint: the nearest outline point on a hit, else DevicePoint, in path coordinates.
  virtual bool PtInStroke(const TPointF& DevicePoint, float Thickness, TPointF& ShapePoint) = 0;
  virtual bool RectIntersectsPath(const TRectF& DeviceRect) = 0;
  virtual bool GetMLStroked() = 0;
  virtual bool GetMLFilled() = 0;
  virtual IXMLNodeRef GetNode() = 0;
};

class IkvShapeFMXMLPathExt : public virtual IkvShapeTransformerPathExt {
 public:
  // A step of at most one point is not stored.
  virtual void AddPathStep(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node, const TPathData& PathData,
                           const TMatrix& Matrix) = 0;
  virtual void AddRenderedPath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                               const TPathData& PathData, bool MLStroked, bool MLFilled, const TMatrix& Matrix) = 0;
};

// One outline. PathData is in device pixels; Matrix maps the path's own coordinates there.
class TkvFMXShapePathInfo : public TInterfacedObject, public IkvFMXShapePathInfo {
 public:
  TkvFMXShapePathInfo(const TPathData& SourcePathData, const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node,
                      bool MLStroked, bool MLFilled, const TMatrix& Matrix);

  bool PtInFill(const TPointF& DevicePoint) override;
  bool PtInStroke(const TPointF& DevicePoint, float Thickness, TPointF& ShapePoint) override;
  bool RectIntersectsPath(const TRectF& DeviceRect) override;
  bool GetMLStroked() override;
  bool GetMLFilled() override;
  IXMLNodeRef GetNode() override;

  // The flattened outline: break points between figures, no close markers.
  const TPolygon& Polygon() const { return FPolygon; }
  TRectF Bounds() const { return FBounds; }

 private:
  bool IsPointBox() const;

  TRectF FBounds;
  TPolygon FPolygon;
  Ref<IkvShapeDrawingML> FDrawingML;
  IXMLNodeRef FNode;
  bool FMLFilled;
  bool FMLStroked;
  TMatrix FDeviceToShapeMatrix;
};

class TkvShapeFMXMLPathExt : public TInterfacedObject, public IkvShapeFMXMLPathExt {
 public:
  TkvShapeFMXMLPathExt() = default;

  // The path info hit, or null.
  Ref<IInterface> ShapeFillHit(float DeviceX, float DeviceY, bool OnlyMLFilled) override;
  Ref<IInterface> ShapePathHit(float DeviceX, float DeviceY, float StrokeDevicePixels) override;
  // The command under the point and the nearest point of its outline in path coordinates;
  // null and (0, 0) when none.
  IXMLNodeRef PathDrawingMLNodeAtXY(float DeviceX, float DeviceY, float Pixels, float& UserX, float& UserY) override;
  bool ShapeFillIntersectsRect(const TRectF& Rect, bool OnlyMLFilled) override;
  bool ShapeStrokeIntersectsRect(const TRectF& Rect, float StrokePixels) override;
  void AddPathStep(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node, const TPathData& PathData,
                   const TMatrix& Matrix) override;
  void AddRenderedPath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node, const TPathData& PathData,
                       bool MLStroked, bool MLFilled, const TMatrix& Matrix) override;

  const std::vector<Ref<IkvFMXShapePathInfo>>& Steps() const { return FSteps; }
  const std::vector<Ref<IkvFMXShapePathInfo>>& Paths() const { return FPaths; }

 private:
  // What a hit test reads of an outline before it asks the outline itself: its bounds (none
  // for a single point, which strokes and rectangles never hit) and whether its command fills.
  struct TOutlineBox {
    TRectF Bounds;
    bool PointBox;
    bool MLFilled;
    bool MLStroked;
  };
  static TOutlineBox BoxOf(const TkvFMXShapePathInfo& Info);
  // The stroke test's box: edges included, half the thickness around the bounds.
  static bool InStrokeBox(const TOutlineBox& Box, const TPointF& P, float Half) noexcept {
    return !Box.PointBox && P.X >= Box.Bounds.Left - Half && P.X <= Box.Bounds.Right + Half &&
           P.Y >= Box.Bounds.Top - Half && P.Y <= Box.Bounds.Bottom + Half;
  }
  static bool OverlapsBox(const TOutlineBox& Box, const TRectF& R) noexcept {
    return !Box.PointBox && Box.Bounds.Left <= R.Right && R.Left <= Box.Bounds.Right && Box.Bounds.Top <= R.Bottom &&
           R.Top <= Box.Bounds.Bottom;
  }

  std::vector<Ref<IkvFMXShapePathInfo>> FSteps;
  std::vector<Ref<IkvFMXShapePathInfo>> FPaths;
  // One entry per step and per path, in the same order: checked first, in one flat run.
  std::vector<TOutlineBox> FStepBoxes;
  std::vector<TOutlineBox> FPathBoxes;
};

void NewDrawingMLPathExt(Ref<IkvShapeTransformerPathExt>& ShapeTransformerPathExt);
