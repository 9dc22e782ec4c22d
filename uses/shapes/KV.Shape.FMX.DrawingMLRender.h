// The renderer of DrawingML shapes on a canvas: it receives the render parser's evaluated
// path commands, builds path data from them, maps each finished path from path coordinates
// to device pixels and fills and strokes it with the shape's paint style. The same walk
// measures without painting, paints a grey-level mask, records paths for the transformer's
// hit tests, collects filled paths as polygons and copies the transformed paths into
// another shape's custom geometry; the transformer's handles are painted around and over
// the shape. One renderer serves one caller on one thread.
#pragma once
#include <memory>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.Intf.h"

// A fixed shape-to-device matrix handed to adjust handles.
class TaeDrawingMLShapeFMXTransformMatrix : public TInterfacedObject, public IkvShapeTransformMatrix {
 public:
  TaeDrawingMLShapeFMXTransformMatrix(const TPointF& Origin, const TMatrix& Matrix);
  void TransformPointToDevice(float& X, float& Y) override;
  void TransformPointToDevice(TPointF& Point) override;
  void TransformPointToShape(float& X, float& Y) override;
  void TransformPointToShape(TPointF& Point) override;
  void TransformDistanceToDevice(float& X, float& Y) override;
  void TransformDistanceToShape(float& X, float& Y) override;
  void TransformSizeToDevice(float& X, float& Y) override;
  void TransformSizeToShape(float& X, float& Y) override;
  void TransformPointToShapeUser(float& X, float& Y) override;
  TPointF Transform_GetOrigin() override;

 private:
  TPointF FOrigin;
  TMatrix FMatrix, FMatrixInverse, FDistance, FDistanceInverse;
};

class TkvDrawingMLShapeFMXRender : public TInterfacedObject,
                                   public IkvShapeDrawingMLParserCallback,
                                   public IkvShapeRenderFillsToPolygonsSupport,
                                   public IkvShapeRenderToDrawingMLSupport,
                                   public IkvShapeRenderer {
 public:
  // Its own safe bitmap of that size.
  static Ref<TkvDrawingMLShapeFMXRender> CreateMem(int32_t Width, int32_t Height);
  // The canvas of a caller's bitmap, which stays the caller's.
  static Ref<TkvDrawingMLShapeFMXRender> CreateBmp(TBitmap* DestBitmap);
  // A caller's canvas; with none nothing is rendered.
  static Ref<TkvDrawingMLShapeFMXRender> CreateCanvas(TCanvas* DestCanvas);
  ~TkvDrawingMLShapeFMXRender() override;

  TBitmap* Bitmap() const { return FBitmap; }

  void SetTransformer(const Ref<IkvShapeTransformer>& aTransformer) override;
  void Render(const Ref<IkvShape>& Shape, TkvShapeRenderLayers RenderLayers) override;
  void Render(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers, float Zoom,
              float aWindowScale) override;
  void RenderMask(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers, float Zoom,
                  float aWindowScale) override;
  // Measuring leaves painting off until the next Render or RenderMask.
  TRectF Calculate(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom, float aWindowScale) override;
  TRectF Calculate2(const Ref<IkvShape>& Shape, const TPointF& Origin, TRectF& FillOnly, float Zoom,
                    float aWindowScale) override;
  TkvPolygons RenderFillsToPolygons(const Ref<IkvShape>& SourceShape) override;
  TRectF RenderToDrawingMLShape(const Ref<IkvShape>& SourceShape, const Ref<IkvShape>& TargetShape, bool Stretch,
                                float EMUOffX, float EMUOffY, float aWindowScale) override;

  void Path_ShapeBegin(const TSizeF& ShapeEmuExtents) override;
  void Path_ShapeEnd() override;
  void Path_PathBegin(const IXMLNodeRef& PathNode, const TSizeF& PathEmuExtents) override;
  void Path_PathEnd(const IXMLNodeRef& PathNode, TkvShapePaintFillStyle FillStyle, bool Stroke,
                    bool PathWasClosed) override;
  void Path_ListNew(const IXMLNodeRef& PathListNode) override;
  void Path_Close(const IXMLNodeRef& Node) override;
  void Path_MoveTo(const IXMLNodeRef& Node, float x, float y) override;
  void Path_LineTo(const IXMLNodeRef& Node, float x, float y) override;
  void Path_ArcTo(const IXMLNodeRef& Node, float WidthRadius, float HeightRadius, float StartRadians,
                  float SwingRadians) override;
  void Path_CubicCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2, float x3, float y3) override;
  void Path_QuadCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2) override;

 private:
  TkvDrawingMLShapeFMXRender() = default;
  void CoreRender(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom, const TSizeF& Size, bool UseSize,
                  TkvShapeRenderLayers Layers, float WindowScale);
  TMatrix PathMatrix() const;
  bool TakesPenEditEnd(const IXMLNodeRef& Node);
  void RecordStep(const IXMLNodeRef& Node);
  void FinishPath(TPathData& Path, TkvShapePaintFillStyle FillStyle, bool Stroke);
  void BuildInsideHandles(float WindowScale);

  std::unique_ptr<TkvBitmap> FOwnBitmap;
  TBitmap* FBitmap = nullptr;
  TCanvas* FTargetCanvas = nullptr;
  Ref<IkvShapeTransformer> FTransformer;
  bool FSkipRasterization = false;
  bool FPolygonsRender = false;
  TRectF FRenderExtent;
  TRectF FRenderFillExtent;
  bool FMasking = false;
  Ref<IkvShapePaintStyle> FMasking_PaintStyle;
  TPointF FOrigin;
  float FZoom = 1;
  TkvShapeRenderLayers FRenderingLayers;
  TSizeF FRenderSize;
  Ref<IkvShapeDrawingML> FDrawingML;
  Ref<IkvShapePaintStyle> FPaintStyle;
  TSizeF FEmuExt;
  TMatrix FOriginMatrix;
  TMatrix FShapeMatrix;
  bool FInPath = false;
  TPathData FCurrentPath;
  // The trace of a pen-edit path's open end; drawn with the path that made it only.
  std::unique_ptr<TPathData> FAlternateTracePath;
  std::unique_ptr<TPathData> FCurrentPathStep;
  TMatrix FCurrentPathScale;
  TRectF FTargetDMLExtents;
  Ref<IkvShapeDrawingML> FTargetDrawingML;
  TkvPolygons FTargetPolygons;
  Ref<IkvShapeFMXMLPathExt> FPathExt;
  bool FCheckSpecialPathEnd = false;
};

Ref<IkvShapeRenderer> NewMemShapeRenderer(int32_t Width, int32_t Height);
Ref<IkvShapeRenderer> NewBitmapShapeRenderer(TBitmap* DestBitmap);
