/*
 * Builds a transformer's frame, handles and control lines as device-space paths, then measures or
 * draws them. PaintShapeHandles checks what the transformer supports and passes on to the outer
 * and inside painters, which walk its handle lists and send each handle through PaintHandle. The
 * frame and the handles are united into the caller's Extent before the MeasureOnly test, so both
 * modes run the same geometry code. Drawing goes through the canvas's own fill and stroke brushes,
 * which keep the last settings afterwards.
 */
#include "KV.Shape.FMX.HandleRender.h"

#include <cmath>

#include "KV.Shape.FMX.Utils.h"
#include "System.SysUtils.h"

namespace {

// A plain union with a zero rectangle would drag the result to the origin: 0,0,0,0 with
// 50,50,60,60 would give 0,0,60,60 instead of the second rectangle.
void Unite(TRectF& Extent, const TRectF& R) {
  if (Extent.IsEmpty())
    Extent = R;
  else
    Extent.Union(R);
}

// Growing by the full width leaves room for mitred corners: a stroke of width W reaches W/2 beyond
// a straight edge, but about 0.71 W beyond the tip of a right angle.
void AddPainted(TRectF& Extent, const TPathData& Path, float LineWidth) {
  TRectF R = PathBounds(Path, true);
  R.Inflate(LineWidth, LineWidth);
  Unite(Extent, R);
}

void StrokeSolid(TCanvas& Canvas, const TPathData& Path, TAlphaColor Color, float Thickness) {
  TStrokeBrush* S = Canvas.Stroke();
  S->SetKind(TBrushKind::Solid);
  S->SetColor(Color);
  S->SetThickness(Thickness);
  S->SetJoin(TStrokeJoin::Miter);
  Canvas.DrawPath(&Path, 1);
}

Ref<IkvShapeOutsideAdjustHandles> Outside(const Ref<IkvShapeTransformer>& Transformer) {
  auto O = Supports<IkvShapeOutsideAdjustHandles>(Transformer);
  if (!O) throw Exception(u"IkvShapeOutsideAdjustHandles must be supported by Transformer");
  return O;
}

bool ShowsOuterHandles(const Ref<IkvShapeTransformer>& Transformer) {
  const auto H = Transformer->GetSupportHandles();
  return H.Contains(stfBorder) || H.Contains(stfRotation);
}

}  // namespace

void AlignPathToPixels(TCanvas& Canvas, TPathData& Path, float LineWidth) {
  // Under a scaled or turned matrix half a unit is no longer half a pixel, so the path stays where
  // it is.
  if (!Canvas.Matrix().IsIdentity()) return;
  // A line of width 1 at x = 10 would cover 9.5 to 10.5; moved, it covers 10 to 11. The width is
  // rounded first, so 1.4 counts as 1 and shifts, while 2 does not.
  if (int64_t(std::nearbyint(double(LineWidth))) % 2 != 0) Path.Translate(0.5f, 0.5f);
}

void PaintShapeBorder(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent) {
  // Called only for its exception: a transformer without outside handles is refused even when it
  // offers no border.
  Outside(Transformer);
  if (!Transformer->GetSupportHandles().Contains(stfBorder)) return;
  TPointF TL, TR, BL, BR;
  Transformer->GetDeviceCorners(TL, TR, BL, BR);
  TPathData Path;
  Path.MoveTo(TL);
  Path.LineTo(TR);
  // The corners arrive with bottom left before bottom right; joining them in that order would
  // cross the frame's sides.
  Path.LineTo(BR);
  Path.LineTo(BL);
  Path.ClosePath();
  const auto Props = Transformer->GetHandleVisibleProperties();
  const float W = Props->GetOuterBoundsLineWidth();
  AlignPathToPixels(Canvas, Path, W);
  AddPainted(Extent, Path, W);
  if (!MeasureOnly) StrokeSolid(Canvas, Path, Props->GetOuterBoundsLineColor()->GetAlphaColor(), W);
}

void PaintOuterHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent) {
  const auto O = Outside(Transformer);
  // Tested here as well as in PaintShapeHandles, because this function can be called directly.
  if (!ShowsOuterHandles(Transformer)) return;
  const auto Props = Transformer->GetHandleVisibleProperties();
  const float Angle = Transformer->GetRotation();
  const auto Show = Transformer->GetSupportHandles();
  if (Show.Contains(stfBorder)) {
    const auto List = O->BoundsAdjustHandles();
    for (int32_t I = 0; I < List->GetHandleCount(); ++I) {
      const auto H = List->GetHandle(I);
      PaintHandle(Canvas, H->GetPoint(), Props, Angle, kHandlePaintSizing, H->GetSize(), MeasureOnly, Extent);
    }
  }
  // Painted after the sizing handles, so it lies on top where they overlap.
  if (Show.Contains(stfRotation)) {
    const auto H = O->RotationAdjustHandle();
    PaintHandle(Canvas, H->GetPoint(), Props, Angle, kHandlePaintRotation, H->GetSize(), MeasureOnly, Extent);
  }
}

void PaintInsideHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly,
                        TRectF& Extent) {
  const auto In = Supports<IkvShapeInsideAdjustHandles>(Transformer);
  if (!In) throw Exception(u"IkvShapeInsideAdjustHandles must be supported by Transformer");
  const auto List = In->InsideAdjustHandles();
  if (!List || List->GetHandleCount() == 0) return;
  const auto Props = Transformer->GetHandleVisibleProperties();
  // The lines get a pass of their own before any handle, so that no line runs across a handle
  // already painted.
  if (!MeasureOnly)
    for (int32_t I = 0; I < List->GetHandleCount(); ++I) {
      const auto H = List->GetHandle(I);
      if (H->GetHasLineTo()) PaintControlLine(Canvas, H->GetPoint(), TPointF(H->GetLineToX(), H->GetLineToY()), Props);
    }
  const float Angle = Transformer->GetRotation();
  for (int32_t I = 0; I < List->GetHandleCount(); ++I) {
    const auto H = List->GetHandle(I);
    int32_t Kind = kHandlePaintControl;
    // A handle with a control line keeps the control kind, whatever its own handle kind says.
    if (!H->GetHasLineTo()) {
      const auto K = H->GetHandleKind();
      Kind = (K == hskInternal || K == hskRotation || K == hskMove) ? kHandlePaintPoint : kHandlePaintOtherPoint;
    }
    PaintHandle(Canvas, H->GetPoint(), Props, Angle, Kind, H->GetSize(), MeasureOnly, Extent);
  }
}

// Asks for each interface before calling its painter, so a missing one is skipped here, whereas
// the painters themselves throw.
void PaintShapeHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent) {
  if (Supports<IkvShapeOutsideAdjustHandles>(Transformer) && ShowsOuterHandles(Transformer))
    PaintOuterHandles(Canvas, Transformer, MeasureOnly, Extent);
  if (Supports<IkvShapeInsideAdjustHandles>(Transformer) && Transformer->GetSupportHandles().Contains(stfInsideAdjust))
    PaintInsideHandles(Canvas, Transformer, MeasureOnly, Extent);
}

void PaintHandle(TCanvas& Canvas, const TPointF& Point, const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Props,
                 float Angle, int32_t Kind, float Size, bool MeasureOnly, TRectF& Extent) {
  const float Half = Size / 2;
  const float W = Props->GetPointStrokeWidth();
  TPathData Path;
  if (Kind == kHandlePaintRotation) {
    Path.AddEllipse(TRectF(-Half, -Half, Half, Half));
  } else {
    Path.MoveTo(TPointF(-Half, -Half));
    Path.LineTo(TPointF(Half, -Half));
    Path.LineTo(TPointF(Half, Half));
    Path.LineTo(TPointF(-Half, Half));
    Path.ClosePath();
  }
  // The outline is built around (0, 0) and turned before it is moved to Point; turning it after
  // the move would swing it around the canvas origin.
  Path.ApplyMatrix(TMatrix::CreateRotation(Angle));
  AlignPathToPixels(Canvas, Path, W);
  Path.Translate(Point.X, Point.Y);
  AddPainted(Extent, Path, W);
  if (MeasureOnly) return;
  Ref<IkvShapeColor> Fill, Stroke;
  // Reached only when painting, so an unknown kind is measured as a square and throws only here.
  switch (Kind) {
    case kHandlePaintPoint:
    case kHandlePaintOtherPoint:
      Fill = Props->GetPointFillColor();
      Stroke = Props->GetPointStrokeColor();
      break;
    case kHandlePaintControl:
      Fill = Props->GetControlPointFillColor();
      Stroke = Props->GetControlPointStrokeColor();
      break;
    case kHandlePaintRotation:
    case kHandlePaintSizing:
      Fill = Props->GetOuterOuterFillColor();
      Stroke = Props->GetOuterStrokeColor();
      break;
    default: throw Exception(u"Unhandled adjustment handle paint kind");
  }
  // A null or clear colour drops just the fill or just the outline; Extent has already grown by
  // the full handle either way.
  if (Fill && !Fill->GetIsClear()) {
    TBrush* B = Canvas.Fill();
    B->SetKind(TBrushKind::Solid);
    B->SetColor(Fill->GetAlphaColor());
    Canvas.FillPath(&Path, 1);
  }
  if (Stroke && !Stroke->GetIsClear()) StrokeSolid(Canvas, Path, Stroke->GetAlphaColor(), W);
}

void PaintControlLine(TCanvas& Canvas, const TPointF& From, const TPointF& To,
                      const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Props) {
  TPathData Path;
  Path.MoveTo(From);
  Path.LineTo(To);
  const float W = Props->GetControlLineWidth();
  AlignPathToPixels(Canvas, Path, W);
  StrokeSolid(Canvas, Path, Props->GetControlLineColor()->GetAlphaColor(), W);
}
