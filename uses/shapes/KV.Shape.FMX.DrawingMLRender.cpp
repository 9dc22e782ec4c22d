/*
 * Draws one shape's DrawingML geometry on an FMX canvas, or by the same route measures it, turns
 * its fills into polygons or copies its paths into another shape's geometry. The public calls set
 * mode flags and meet in CoreRender, which builds the shape matrix and hands the renderer to the
 * parser as its callback. The Path_ callbacks collect one path at a time in path coordinates; the
 * path's end converts it to device coordinates and sends it to the outputs the flags select. The
 * flags and the current path are shared state, so one renderer handles one shape at a time.
 */
#include "KV.Shape.FMX.DrawingMLRender.h"

#include <cmath>

#include "KV.PolygonWrap.h"
#include "KV.Shape.AdjustmentHandleList.h"
#include "KV.Shape.DrawingML.AdjustHandles.h"
#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.HandleRender.h"
#include "KV.Shape.FMX.Utils.h"
#include "KV.Shape.Transformer.h"
#include "System.SysUtils.h"

namespace {

// Works on a copy and clears only the shift, leaving scale, flip and rotation. With scale 2 and
// shift 10, a point at 5 maps to 20 but a distance of 5 maps to 10.
TMatrix WithoutTranslation(TMatrix M) {
  M.m31 = 0;
  M.m32 = 0;
  return M;
}

// An extent that is still empty is replaced rather than merged, so its initial corner at (0, 0)
// does not count: the first bounds (50, 50, 80, 80) are taken as they are, not stretched to the
// origin.
void Unite(TRectF& Extent, const TRectF& R) {
  if (Extent.IsEmpty())
    Extent = R;
  else
    Extent.Union(R);
}

Ref<IkvShapeDrawingMLSupport> DrawingMLOf(const Ref<IkvShape>& Shape) {
  auto S = Supports<IkvShapeDrawingMLSupport>(Shape);
  if (!S) throw Exception(u"This shape does not support IkvShapeDrawingMLSupport");
  return S;
}

bool IsLineControlPoint(const IXMLNodeRef& Node) {
  return Node->HasAttribute(u"kvmlCPLineToX") && Node->HasAttribute(u"kvmlCPLineToY");
}

// Runs F when the scope ends, also on an exception.
template <typename F>
struct TFinally {
  F Fn;
  // Guards in one scope run in reverse order of their declaration. Fn must not throw, because an
  // exception leaving a destructor ends the program.
  ~TFinally() { Fn(); }
};
// Lets a guard be declared from a bare lambda, whose type cannot be written out; an aggregate
// needs this guide for that in C++17.
template <typename F>
TFinally(F) -> TFinally<F>;

}  // namespace

// ---------------------------------------------------------------------------
// Fixed transform for adjust handles
// ---------------------------------------------------------------------------

TaeDrawingMLShapeFMXTransformMatrix::TaeDrawingMLShapeFMXTransformMatrix(const TPointF& Origin, const TMatrix& Matrix)
    : FOrigin(Origin),
      FMatrix(Matrix),
      FMatrixInverse(Matrix.Inverse()),
      FDistance(WithoutTranslation(Matrix)),
      FDistanceInverse(WithoutTranslation(Matrix).Inverse()) {}

// Points are row vectors multiplied from the left, so in every product of matrices here the
// leftmost factor is applied first.
void TaeDrawingMLShapeFMXTransformMatrix::TransformPointToDevice(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FMatrix;
  X = P.X;
  Y = P.Y;
}
void TaeDrawingMLShapeFMXTransformMatrix::TransformPointToDevice(TPointF& Point) { Point = Point * FMatrix; }
void TaeDrawingMLShapeFMXTransformMatrix::TransformPointToShape(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FMatrixInverse;
  X = P.X;
  Y = P.Y;
}
void TaeDrawingMLShapeFMXTransformMatrix::TransformPointToShape(TPointF& Point) { Point = Point * FMatrixInverse; }
// Turns with the shape but ignores its position: under a quarter turn a distance along X comes out
// along Y. Use the size routines where the axes must stay apart.
void TaeDrawingMLShapeFMXTransformMatrix::TransformDistanceToDevice(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FDistance;
  X = P.X;
  Y = P.Y;
}
void TaeDrawingMLShapeFMXTransformMatrix::TransformDistanceToShape(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FDistanceInverse;
  X = P.X;
  Y = P.Y;
}
// Multiplies each axis by its own scale factor and applies no rotation, so under a quarter turn a
// width remains a width.
void TaeDrawingMLShapeFMXTransformMatrix::TransformSizeToDevice(float& X, float& Y) {
  const TPointF S = FMatrix.ExtractScale();
  X *= S.X;
  Y *= S.Y;
}
void TaeDrawingMLShapeFMXTransformMatrix::TransformSizeToShape(float& X, float& Y) {
  const TPointF S = FMatrixInverse.ExtractScale();
  X *= S.X;
  Y *= S.Y;
}
void TaeDrawingMLShapeFMXTransformMatrix::TransformPointToShapeUser(float& X, float& Y) { TransformPointToShape(X, Y); }
TPointF TaeDrawingMLShapeFMXTransformMatrix::Transform_GetOrigin() { return FOrigin; }

// ---------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------

Ref<TkvDrawingMLShapeFMXRender> TkvDrawingMLShapeFMXRender::CreateMem(int32_t Width, int32_t Height) {
  // The object goes into a Ref at once, since CoreRender later makes another Ref from this for the
  // parser; without an owner, releasing that one would destroy the renderer while it is working.
  Ref<TkvDrawingMLShapeFMXRender> R(new TkvDrawingMLShapeFMXRender());
  // FOwnBitmap owns the bitmap and FBitmap only points to it. In the other two factories the
  // caller's bitmap or canvas is borrowed and must outlive the rendering.
  R->FOwnBitmap = TkvBitmap::CreateBitmap(btSafe, Width, Height);
  R->FBitmap = R->FOwnBitmap.get();
  R->FTargetCanvas = R->FBitmap->Canvas();
  return R;
}

Ref<TkvDrawingMLShapeFMXRender> TkvDrawingMLShapeFMXRender::CreateBmp(TBitmap* DestBitmap) {
  Ref<TkvDrawingMLShapeFMXRender> R(new TkvDrawingMLShapeFMXRender());
  R->FBitmap = DestBitmap;
  R->FTargetCanvas = DestBitmap ? DestBitmap->Canvas() : nullptr;
  return R;
}

Ref<TkvDrawingMLShapeFMXRender> TkvDrawingMLShapeFMXRender::CreateCanvas(TCanvas* DestCanvas) {
  Ref<TkvDrawingMLShapeFMXRender> R(new TkvDrawingMLShapeFMXRender());
  R->FTargetCanvas = DestCanvas;
  return R;
}

TkvDrawingMLShapeFMXRender::~TkvDrawingMLShapeFMXRender() = default;

void TkvDrawingMLShapeFMXRender::SetTransformer(const Ref<IkvShapeTransformer>& aTransformer) {
  FTransformer = aTransformer;
}

void TkvDrawingMLShapeFMXRender::Render(const Ref<IkvShape>& Shape, TkvShapeRenderLayers RenderLayers) {
  Render(Shape, TPointF(0, 0), RenderLayers, 1, 1);
}

void TkvDrawingMLShapeFMXRender::Render(const Ref<IkvShape>& Shape, const TPointF& Origin,
                                        TkvShapeRenderLayers RenderLayers, float Zoom, float aWindowScale) {
  // The measuring and copying calls leave this flag set, so it has to be cleared here or nothing
  // would be drawn after a Calculate.
  FSkipRasterization = false;
  FMasking = false;
  CoreRender(Shape, Origin, Zoom, Shape->DesignedDims(), true, RenderLayers, aWindowScale);
}

void TkvDrawingMLShapeFMXRender::RenderMask(const Ref<IkvShape>& Shape, const TPointF& Origin,
                                            TkvShapeRenderLayers RenderLayers, float Zoom, float aWindowScale) {
  const auto Support = DrawingMLOf(Shape);
  FSkipRasterization = false;
  FMasking = true;
  // Declared before anything that can raise, so the white style is dropped and masking ends even
  // when rendering fails.
  TFinally EndMask{[this] {
    FMasking = false;
    FMasking_PaintStyle = nullptr;
  }};
  const auto Style = Support->GetPaintStyle();
  // The colours are changed on clones, so the shape's own paint style keeps its values. Line
  // widths, joins and caps are those of the original.
  FMasking_PaintStyle = Style->Clone();
  {
    auto Stroke = Style->GetStrokeColor()->Clone();
    int32_t R, G, B, A;
    Stroke->GetRGBA(R, G, B, A);
    // Only the colour becomes white; the alpha is kept, so a translucent stroke stays translucent
    // in the mask.
    Stroke->SetRGBA(255, 255, 255, A);
    FMasking_PaintStyle->SetStrokeColor(Stroke);
  }
  // The lightest paths come out white, the others proportionally darker.
  const TkvShapePaintFillStyle Lightest = MaxPathFillMode(Support.get(), Support->GetDrawingML()->GetShapeNode());
  auto Fill = Style->GetFillColor()->Clone();
  int32_t R, G, B, A;
  Fill->GetRGBA(R, G, B, A);
  double Factor = 0;
  switch (Lightest) {
    case spfsDarken: Factor = 0.8; break;
    case spfsDarkenLess: Factor = 0.9; break;
    case spfsNorm: Factor = 1.0; break;
    case spfsLightenLess: Factor = 1.1; break;
    case spfsLighten: Factor = 1.2; break;
    // Factor stays 0 here, which avoids the division below and selects the fully transparent fill.
    case spfsClear: break;
  }
  if (Factor > 0) {
    // Divides out the shading of the lightest path, rounding up so that it still reaches full
    // white: for spfsLighten 255 / 1.2 = 212.5 gives 213, and 213 * 1.2 is just above 255.
    const int32_t Grey = int32_t(std::ceil(255 / Factor));
    Fill->SetRGBA(Grey, Grey, Grey, A);
  } else {
    Fill->SetRGBA(0, 0, 0, 0);
  }
  FMasking_PaintStyle->SetFillColor(Fill);

  // No handles in a mask.
  TkvShapeTransformerHandles Saved;
  // The transformer belongs to the caller, so its handle set is saved here and put back by the
  // guard below, also after an exception.
  if (FTransformer) {
    Saved = FTransformer->GetSupportHandles();
    FTransformer->SetSupportHandles({});
  }
  TFinally Restore{[&] {
    if (FTransformer) FTransformer->SetSupportHandles(Saved);
  }};
  CoreRender(Shape, Origin, Zoom, Shape->DesignedDims(), true, RenderLayers, aWindowScale);
}

TRectF TkvDrawingMLShapeFMXRender::Calculate(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom,
                                             float aWindowScale) {
  // Runs the whole rendering path without painting the shape's paths; FinishPath still gathers
  // their extents. The handles layer is included because handles can add to the extent.
  FSkipRasterization = true;
  CoreRender(Shape, Origin, Zoom, Shape->DesignedDims(), true, {srlFill, srlStroke, srlHandles}, aWindowScale);
  return FRenderExtent;
}

TRectF TkvDrawingMLShapeFMXRender::Calculate2(const Ref<IkvShape>& Shape, const TPointF& Origin, TRectF& FillOnly,
                                              float Zoom, float aWindowScale) {
  const TRectF R = Calculate(Shape, Origin, Zoom, aWindowScale);
  // Valid only after Calculate, which fills both extents in one pass. This one leaves out strokes
  // and paths whose fill style is spfsClear.
  FillOnly = FRenderFillExtent;
  return R;
}

TkvPolygons TkvDrawingMLShapeFMXRender::RenderFillsToPolygons(const Ref<IkvShape>& SourceShape) {
  FTargetPolygons.clear();
  FSkipRasterization = true;
  FPolygonsRender = true;
  // Turns the polygon output off again, also on an exception; otherwise later renderings would go
  // on adding polygons.
  TFinally Off{[this] { FPolygonsRender = false; }};
  CoreRender(SourceShape, TPointF(0, 0), 1, SourceShape->DesignedDims(), true, {srlFill}, 1);
  return FTargetPolygons;
}

TRectF TkvDrawingMLShapeFMXRender::RenderToDrawingMLShape(const Ref<IkvShape>& SourceShape,
                                                          const Ref<IkvShape>& TargetShape, bool Stretch, float EMUOffX,
                                                          float EMUOffY, float aWindowScale) {
  const auto Target = Supports<IkvShapeDrawingMLSupport>(TargetShape);
  if (!Target) throw Exception(u"DrawingML not supported in TargetShape");
  FSkipRasterization = true;
  FTargetDMLExtents = TRectF();
  // A set FTargetDrawingML is what makes Path_PathEnd write each path into the target. It must be
  // released afterwards, or the next ordinary rendering would write there too.
  FTargetDrawingML = Target->GetDrawingML();
  TFinally Release{[this] { FTargetDrawingML = nullptr; }};
  // The target's extent serves as the size and the zoom is 1, so device coordinates are the
  // target's EMU here. Without Stretch the scale is 1 and the source's own EMU lengths are kept.
  CoreRender(SourceShape, TPointF(EMUOffX, EMUOffY), 1, FTargetDrawingML->GetEmuExtent(), Stretch,
             {srlFill, srlStroke, srlHandles}, aWindowScale);
  return FTargetDMLExtents;
}

void TkvDrawingMLShapeFMXRender::CoreRender(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom,
                                            const TSizeF& Size, bool UseSize, TkvShapeRenderLayers Layers,
                                            float WindowScale) {
  const auto Support = DrawingMLOf(Shape);
  if (!FTargetCanvas) return;
  FRenderExtent = TRectF();
  FRenderFillExtent = TRectF();
  FOrigin = Origin;
  FZoom = Zoom;
  FRenderingLayers = Layers;
  FRenderSize = Size;
  FDrawingML = Support->GetDrawingML();
  FPaintStyle = Support->GetPaintStyle();
  FEmuExt = FDrawingML->GetEmuExtent();

  FPathExt = nullptr;
  if (const auto ExtSupport = Supports<IkvShapeTransformerPathExtSupport>(FTransformer))
    FPathExt = Supports<IkvShapeFMXMLPathExt>(ExtSupport->GetPathExt(true));
  // Single steps are recorded only when the transformer offers a path extension; a null
  // FCurrentPathStep tells the callbacks to skip that work. An existing buffer is emptied and used
  // again.
  if (FPathExt) {
    if (FCurrentPathStep)
      FCurrentPathStep->Clear();
    else
      FCurrentPathStep = std::make_unique<TPathData>();
  } else {
    FCurrentPathStep.reset();
  }
  // The special pen end is for drawing only. A copy or a polygon needs the segment in the path
  // itself, so the check is off for both.
  FCheckSpecialPathEnd = FPaintStyle->GetAlwaysTracePenPathEnd() && !FTargetDrawingML && !FPolygonsRender;
  FOriginMatrix = TMatrix::CreateTranslation(FOrigin.X, FOrigin.Y);
  FCurrentPathScale = TMatrix::Identity();

  TPointF Live, Centre;
  float Rotation = 0;
  bool Flipped = false;
  if (FTransformer) {
    FTransformer->InitShape(Shape, Origin, Zoom);
    const TPointF L = FTransformer->GetLiveAdjustmentTranslate();
    Live = TPointF(L.X * Zoom, L.Y * Zoom);
    Rotation = FTransformer->GetRotation();
    // The centre is zoomed because it is subtracted after scaling. Without rotation it stays (0,
    // 0), as moving there and back would change nothing.
    if (Rotation != 0) Centre = TPointF(FTransformer->GetCenterX() * Zoom, FTransformer->GetCenterY() * Zoom);
    Flipped = FTransformer->GetIsFlipped();
  }
  TPointF Scale(1, 1);
  if (UseSize) {
    // Maps EMU to the wanted size: an extent of 1905000, a size of 200 and a zoom of 2 give 400 /
    // 1905000, so x = 952500 lands at 200. A zero extent gives scale 0 instead of a division by
    // zero.
    Scale.X = FEmuExt.cx != 0 ? Size.cx / FEmuExt.cx * Zoom : 0;
    Scale.Y = FEmuExt.cy != 0 ? Size.cy / FEmuExt.cy * Zoom : 0;
  }
  // The order matters. The flip comes first, in EMU: x becomes cx - x, so the shape stays within
  // its own extent. Scaling follows, then the rotation about the centre. The live shift comes
  // before the rotation, so it turns with the shape.
  TMatrix M = Flipped ? TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(FEmuExt.cx, 0) : TMatrix::Identity();
  M = M * TMatrix::CreateScaling(Scale.X, Scale.Y);
  M = M * TMatrix::CreateTranslation(-Centre.X, -Centre.Y);
  M = M * TMatrix::CreateTranslation(Live.X, Live.Y);
  M = M * TMatrix::CreateRotation(Rotation);
  M = M * TMatrix::CreateTranslation(Centre.X, Centre.Y);
  FShapeMatrix = M;

  FCurrentPath.Clear();
  // An exception in the middle of a path leaves FInPath set and points in FCurrentPath, so both
  // are reset before each run; otherwise the next shape would be refused as nested.
  FInPath = false;
  FAlternateTracePath.reset();
  // The inverse takes device positions back to the shape's EMU. The path scale is not part of it,
  // since that differs from path to path.
  if (FTransformer) FTransformer->InitShapeUserMatrix(Shape, (FShapeMatrix * FOriginMatrix).Inverse());

  if (!FTargetCanvas->BeginScene()) throw Exception(u"Unable to begin scene on canvas");
  // Created only after BeginScene has succeeded, so EndScene is never called without its partner.
  // The handle code below still needs FDrawingML, which is released only when the scope ends.
  TFinally EndScene{[this] {
    FTargetCanvas->EndScene();
    FDrawingML = nullptr;
    FPaintStyle = nullptr;
    FEmuExt = TSizeF(0, 0);
    FPathExt = nullptr;
  }};

  const bool Handles = FTransformer && TransformerShowsHandles(FTransformer);
  // The border is painted before the paths and the handles after them, so the shape covers the
  // border and the handles lie on top.
  if (Layers.Contains(srlHandles) && Handles && Supports<IkvShapeOutsideAdjustHandles>(FTransformer) &&
      FTransformer->GetSupportHandles().Contains(stfBorder))
    PaintShapeBorder(*FTargetCanvas, FTransformer, FSkipRasterization, FRenderExtent);

  NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(this))->ParseDrawingML(FDrawingML);

  if (Handles) {
    FCurrentPathScale = TMatrix::Identity();
    // The handle list is renewed even when the handles layer is not being rendered; only the
    // painting depends on the layer.
    BuildInsideHandles(WindowScale);
    if (Layers.Contains(srlHandles)) PaintShapeHandles(*FTargetCanvas, FTransformer, FSkipRasterization, FRenderExtent);
  }
}

void TkvDrawingMLShapeFMXRender::BuildInsideHandles(float WindowScale) {
  const auto Inside = Supports<IkvShapeInsideAdjustHandles>(FTransformer);
  if (!Inside) return;
  // Both stay null when no inside handles are to be shown, and are still passed on at the end, so
  // the transformer does not keep handles of an earlier state.
  Ref<IkvShapeAdjustmentHandles> List;
  Ref<IkvShapeAdjustmentHandle> LastPen;
  auto& Nodes = FDrawingML->GetAdjustHandleNodes();
  if (TransformerShowsInsideHandles(FTransformer) && !Nodes.empty()) {
    const TMatrix Device = FShapeMatrix * FOriginMatrix;
    Ref<IkvShapeTransformMatrix> Transform(new TaeDrawingMLShapeFMXTransformMatrix(FOrigin, Device));
    List = NewAdjustmentHandleList();
    const auto Show = FTransformer->GetSupportHandles();
    const IXMLNodeRef Selected = AdjustHandleSourceDocument(FTransformer->GetSelectedHandle());
    for (const IXMLNodeRef& Node : Nodes) {
      const bool Control = IsLineControlPoint(Node);
      // Without stfAllControlPoints a control point is shown only if it refers to the same point
      // as the selected handle, and with no selection none is. Handles that are not control points
      // pass both tests.
      if (!Show.Contains(stfAllControlPoints) && Control && (!Selected || !HandlesReferToSamePoint(Node, Selected)))
        continue;
      if (Show.Contains(stfHideControlPoints) && Control) continue;
      auto H = NewDrawingMLAdjustHandle(FDrawingML, Node, Transform, FOrigin, WindowScale);
      List->AddHandle(H);
      // The last matching node wins, so LastPen is the final pen path handle in node order.
      if (HandleIsInPenEditPath(Node)) LastPen = H;
    }
  }
  Inside->SetInsideAdjustHandles(List);
  Inside->SetInsideAdjustHandleLastPenPathPoint(LastPen);
}

// From path units to EMU, from EMU to the shape's place and size, then to the origin. It holds
// only while the path is open, because FCurrentPathScale returns to identity at the path's end.
TMatrix TkvDrawingMLShapeFMXRender::PathMatrix() const { return FCurrentPathScale * FShapeMatrix * FOriginMatrix; }

void TkvDrawingMLShapeFMXRender::Path_ShapeBegin(const TSizeF&) {}
void TkvDrawingMLShapeFMXRender::Path_ShapeEnd() {}

void TkvDrawingMLShapeFMXRender::Path_ListNew(const IXMLNodeRef&) {
  if (FInPath) throw Exception(u"Invalid geometry.");
  FCurrentPathScale = TMatrix::Identity();
}

void TkvDrawingMLShapeFMXRender::Path_PathBegin(const IXMLNodeRef&, const TSizeF& PathEmuExtents) {
  if (FInPath) throw Exception(u"Nested paths are not valid");
  FInPath = true;
  // A path may have its own coordinate size: with w = 100 and an extent of 1905000 one path unit
  // is 19050 EMU. A size of 0 means the coordinates are used as EMU, hence factor 1.
  const float SX = PathEmuExtents.cx != 0 ? FEmuExt.cx / PathEmuExtents.cx : 1;
  const float SY = PathEmuExtents.cy != 0 ? FEmuExt.cy / PathEmuExtents.cy : 1;
  FCurrentPathScale = TMatrix::CreateScaling(SX, SY);
  if (FCurrentPathStep) FCurrentPathStep->Clear();
}

// Reports one command as a small path of its own in device coordinates. The buffer itself stays in
// path units, and its end point is read before it is emptied so that the next step starts there:
// after a line from A to B it holds just a move to B.
void TkvDrawingMLShapeFMXRender::RecordStep(const IXMLNodeRef& Node) {
  if (!FCurrentPathStep || !FPathExt) return;
  const TPointF Last = FCurrentPathStep->LastPoint();
  const TMatrix M = PathMatrix();
  TPathData Device;
  Device.Assign(FCurrentPathStep.get());
  Device.ApplyMatrix(M);
  FPathExt->AddPathStep(FDrawingML, Node, Device, M);
  FCurrentPathStep->Clear();
  FCurrentPathStep->MoveTo(Last);
}

// True at most once per path, because the trace it creates makes later calls answer false. The
// caller then adds the segment to the trace and only moves FCurrentPath to its end, so the segment
// is traced but neither filled nor stroked. With tracing on, the trace starts as a copy of the
// path so far; otherwise it starts at the last point.
bool TkvDrawingMLShapeFMXRender::TakesPenEditEnd(const IXMLNodeRef& Node) {
  if (!FCheckSpecialPathEnd || FAlternateTracePath) return false;
  if (!IsPenEditPathEnd(Node)) return false;
  FAlternateTracePath = std::make_unique<TPathData>();
  if (FPaintStyle->GetTracePaths())
    FAlternateTracePath->Assign(&FCurrentPath);
  else if (!FCurrentPath.IsEmpty())
    FAlternateTracePath->MoveTo(FCurrentPath.LastPoint());
  return true;
}

void TkvDrawingMLShapeFMXRender::Path_MoveTo(const IXMLNodeRef&, float x, float y) {
  FCurrentPath.MoveTo(TPointF(x, y));
  if (FCurrentPathStep) FCurrentPathStep->MoveTo(TPointF(x, y));
}

void TkvDrawingMLShapeFMXRender::Path_LineTo(const IXMLNodeRef& Node, float x, float y) {
  const TPointF P(x, y);
  // A copy into DrawingML keeps a pen path's repeated point: the point that follows the
  // pointer starts where the last click put the one before it.
  if (!FCurrentPath.IsEmpty() && FCurrentPath.LastPoint() == P && !(FTargetDrawingML && PathIsPenEdit(Node))) return;
  if (TakesPenEditEnd(Node)) {
    FAlternateTracePath->LineTo(P);
    FCurrentPath.MoveTo(P);
  } else {
    FCurrentPath.LineTo(P);
  }
  if (FCurrentPathStep) {
    FCurrentPathStep->LineTo(P);
    RecordStep(Node);
  }
}

void TkvDrawingMLShapeFMXRender::Path_CubicCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2,
                                                   float x3, float y3) {
  const TPointF A(x1, y1), B(x2, y2), C(x3, y3);
  if (TakesPenEditEnd(Node)) {
    FAlternateTracePath->CurveTo(A, B, C);
    FCurrentPath.MoveTo(C);
  } else {
    FCurrentPath.CurveTo(A, B, C);
  }
  if (FCurrentPathStep) {
    FCurrentPathStep->CurveTo(A, B, C);
    RecordStep(Node);
  }
}

void TkvDrawingMLShapeFMXRender::Path_QuadCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2) {
  const TPointF A(x1, y1), B(x2, y2);
  if (TakesPenEditEnd(Node)) {
    FAlternateTracePath->QuadCurveTo(A, B);
    FCurrentPath.MoveTo(B);
  } else {
    FCurrentPath.QuadCurveTo(A, B);
  }
  if (FCurrentPathStep) {
    FCurrentPathStep->QuadCurveTo(A, B);
    RecordStep(Node);
  }
}

void TkvDrawingMLShapeFMXRender::Path_ArcTo(const IXMLNodeRef& Node, float WidthRadius, float HeightRadius,
                                            float StartRadians, float SwingRadians) {
  // The arc is given by radii and angles alone and starts at the path's last point, so there must
  // be one.
  if (FCurrentPath.IsEmpty()) throw Exception(u"Invalid geometry: ArcTo cannot begin a path.");
  AddArcTo(FCurrentPath, WidthRadius, HeightRadius, StartRadians, SwingRadians);
  if (FCurrentPathStep) {
    // Gives the same arc as above, because RecordStep left the buffer starting at the same point.
    AddArcTo(*FCurrentPathStep, WidthRadius, HeightRadius, StartRadians, SwingRadians);
    RecordStep(Node);
  }
}

void TkvDrawingMLShapeFMXRender::Path_Close(const IXMLNodeRef& Node) {
  // Nothing to close. As a close ends with a move, a second close in a row stops here as well.
  if (FCurrentPath.IsEmpty() || FCurrentPath.Points(FCurrentPath.Count() - 1).Kind == TPathPointKind::MoveTo) return;
  const TPointF Start = LastSubpathStart(FCurrentPath);
  FCurrentPath.ClosePath();
  // Commands that follow without their own move then continue from the start of the closed figure.
  FCurrentPath.MoveTo(Start);
  if (FCurrentPathStep) {
    // The buffer holds only the latest segment, so closing it would return to that segment's
    // start; a line to the figure's start gives the real closing edge.
    FCurrentPathStep->LineTo(Start);
    RecordStep(Node);
  }
}

void TkvDrawingMLShapeFMXRender::Path_PathEnd(const IXMLNodeRef& PathNode, TkvShapePaintFillStyle FillStyle,
                                              bool Stroke, bool) {
  FInPath = false;
  if (!FCurrentPath.IsEmpty()) {
    // Taken before the scale is reset below. From here on the path is in device coordinates, and
    // the trace must be converted with it or the two would be drawn apart.
    const TMatrix M = PathMatrix();
    FCurrentPath.ApplyMatrix(M);
    if (FAlternateTracePath) FAlternateTracePath->ApplyMatrix(M);
    if (FTargetDrawingML) {
      const IXMLNodeRef PathLst = FTargetDrawingML->GetCustGeomPathLstNode(true);
      const IXMLNodeRef NewPath = AddDrawingMLChild(PathLst, u"path");
      CopyPathAttributes(PathNode, NewPath, false);
      // The coordinates written are already those of the target, so the path's size is the render
      // size and not the w and h of the source path.
      NewPath->SetAttribute(u"w", Variant(int64_t(std::llround(double(FRenderSize.cx)))));
      NewPath->SetAttribute(u"h", Variant(int64_t(std::llround(double(FRenderSize.cy)))));
      WritePathToDrawingML(FCurrentPath, NewPath);
      Unite(FTargetDMLExtents, PathBounds(FCurrentPath, false));
    }
    if (FPolygonsRender && FillStyle != spfsClear) FTargetPolygons.push_back(PathToPolygon(&FCurrentPath));
    FinishPath(FCurrentPath, FillStyle, Stroke);
    if (FPathExt) FPathExt->AddRenderedPath(FDrawingML, PathNode, FCurrentPath, Stroke, FillStyle != spfsClear, M);
    FCurrentPath.Clear();
  }
  // The trace belongs to the path that made it: later paths neither move nor draw it again.
  FAlternateTracePath.reset();
  FCurrentPathScale = TMatrix::Identity();
  if (FCurrentPathStep) FCurrentPathStep->Clear();
}

void TkvDrawingMLShapeFMXRender::FinishPath(TPathData& Path, TkvShapePaintFillStyle FillStyle, bool Stroke) {
  // The extents are gathered before the rasterization test, which is what lets the measuring calls
  // work. The fill extent is taken before the bounds grow by the stroke.
  TRectF Bounds = PathBounds(Path, false);
  if (FillStyle != spfsClear) Unite(FRenderFillExtent, Bounds);
  const Ref<IkvShapePaintStyle>& Style = FMasking ? FMasking_PaintStyle : FPaintStyle;
  if (Stroke && FPaintStyle->GetAllowStroke()) {
    // A stroke lies half on each side of the outline: size 4 at zoom 2 is 8 wide and adds 4 on
    // every side.
    const float Half = FPaintStyle->GetStrokeSize() * FZoom / 2;
    Bounds.Inflate(Half, Half);
  }
  Unite(FRenderExtent, Bounds);
  if (FSkipRasterization) return;
  TCanvas& C = *FTargetCanvas;
  if (FillStyle != spfsClear && Style->GetAllowFill() && FRenderingLayers.Contains(srlFill)) {
    C.Fill()->SetKind(TBrushKind::Solid);
    C.Fill()->SetColor(Style->GetFillColor(FillStyle)->GetAlphaColor());
    // The canvas fills by the even-odd rule, for which a figure's direction changes
    // nothing but the anti-aliasing along an edge two figures share: turning opposite
    // ways, their coverage there cancels into a crack.
    TPathData Filled;
    FiguresTurningAlike(Path, Filled);
    C.FillPath(&Filled, 1);
  }
  if (!FRenderingLayers.Contains(srlStroke)) return;
  if (Style->GetAllowStroke() && Stroke) {
    TStrokeBrush* S = C.Stroke();
    S->SetKind(TBrushKind::Solid);
    S->SetColor(Style->GetStrokeColor()->GetAlphaColor());
    // Never thinner than 1, so a stroke of 0.5 at zoom 1 is drawn at 1 and fine lines stay visible
    // when zoomed out.
    S->SetThickness(std::max(Style->GetStrokeSize() * FZoom, 1.0f));
    S->SetCap(Style->GetLineCap() == slcRound ? TStrokeCap::Round : TStrokeCap::Flat);
    const auto J = Style->GetLineJoin();
    S->SetJoin(J == sljRound ? TStrokeJoin::Round : J == sljBevel ? TStrokeJoin::Bevel : TStrokeJoin::Miter);
    C.DrawPath(&Path, 1);
  }
  const bool Trace = Style->GetTracePaths();
  // A pen edit segment is traced even when the style does not trace paths. The alternate trace
  // replaces the path here, which is why it begins as a full copy when tracing is on.
  if (Trace || FAlternateTracePath) {
    TStrokeBrush* S = C.Stroke();
    S->SetKind(TBrushKind::Solid);
    S->SetColor(Style->GetTraceColor()->GetAlphaColor());
    S->SetThickness(1);
    S->SetCap(TStrokeCap::Flat);
    S->SetJoin(TStrokeJoin::Bevel);
    C.DrawPath(FAlternateTracePath ? FAlternateTracePath.get() : &Path, 1);
  }
}

Ref<IkvShapeRenderer> NewMemShapeRenderer(int32_t Width, int32_t Height) {
  // The reference count is in the object, so this second Ref shares ownership and keeps the
  // renderer alive when the factory's temporary one goes.
  return Ref<IkvShapeRenderer>(TkvDrawingMLShapeFMXRender::CreateMem(Width, Height).get());
}

Ref<IkvShapeRenderer> NewBitmapShapeRenderer(TBitmap* DestBitmap) {
  return Ref<IkvShapeRenderer>(TkvDrawingMLShapeFMXRender::CreateBmp(DestBitmap).get());
}
