/*
 * Builds the 8-bit coverage masks from which text, strokes and shadows are composed. Each request
 * first looks in the job's cache; on a miss, glyph masks are joined into a run mask, underline and
 * strikethrough bars are added, and a stroke may then be trimmed by the run's fill mask. Shadows
 * are blurred from the finished fill and stroke run masks. A mask's path bounds place it relative
 * to the whole pixel of its item, so masks of different sizes are aligned by subtracting bounds.
 * One drawing object and one work path are shared by all the steps, so a step must finish drawing
 * before the next one attaches its own bitmap.
 */
#include "KV.AdvEditRenderAggElements.h"

#include <cmath>

#include "KV.AdvEditMaskOps.h"
#include "System.SysUtils.h"

namespace {

// Full white at full alpha, so a mask byte holds plain coverage. Text colour and opacity stay out
// of the drawing and one mask can serve several colours.
constexpr TAggColor MaskInk{255, 255, 255, 255};

TRect Offset(const TRect& R, const TPoint& P) {
  return TRect(R.Left + P.X, R.Top + P.Y, R.Right + P.X, R.Bottom + P.Y);
}

TPoint TopLeft(const TRect& R) { return TPoint(R.Left, R.Top); }

}  // namespace

TaeRenderAggElements::TaeRenderAggElements(TaeRenderJob& RenderJob) : FRender(RenderJob) {}

// Splits a position into a whole pixel and a quarter-pixel remainder, so that a glyph needs only a
// few cached variants. 10.6 becomes 10.5, giving pixel 10 and remainder 0.5. Truncation goes
// towards zero, so -1.3 becomes -1.25, giving pixel -1 and remainder -0.25: the remainder can be
// negative, but pixel plus remainder is still the rounded position.
void TaeRenderAggElements::SubPixelAdjust(const TPointF& GridOrigin, TPoint& Pixel, TPointF& SubPixel) noexcept {
  const float QX = std::trunc(GridOrigin.X * 4) / 4, QY = std::trunc(GridOrigin.Y * 4) / 4;
  Pixel = TPoint(int32_t(std::trunc(QX)), int32_t(std::trunc(QY)));
  SubPixel = TPointF(QX - float(Pixel.X), QY - float(Pixel.Y));
}

// The result is in unscaled layout units, with x measured from the item's left edge. The
// underscore position is the middle of the bar: position 12 and size 2 give y from 11 to 13.
void TaeRenderAggElements::GetUnderscoreRect(IaeFormattedItem& Item, double& x1, double& y1, double& x2, double& y2) {
  x1 = 0;
  x2 = Item.GetLayoutBounds().Width();
  y1 = double(Item.UnderscorePosition()) - Item.UnderscoreSize() / 2.0;
  y2 = y1 + Item.UnderscoreSize();
}

void TaeRenderAggElements::GetStrikethroughRect(IaeFormattedItem& Item, double& x1, double& y1, double& x2,
                                                double& y2) {
  x1 = 0;
  x2 = Item.GetLayoutBounds().Width();
  y1 = double(Item.StrikethroughPosition()) - Item.StrikethroughSize() / 2.0;
  y2 = y1 + Item.StrikethroughSize();
}

// LineWidth is the pen width to draw with, Extent how far the ink reaches past the outline. A pen
// is centred on the outline, so a one-sided stroke needs double width. For a width of 3, outside
// gives 6 and 3, centre 3 and 1.5, inside 6 and 0. The unwanted half is covered or trimmed later,
// see ApplyTextFillToStroke.
void TaeRenderAggElements::GetStrokeExtent(const TaeTextAttributes& Attributes, IkvDPIHelper& DPIHelper,
                                           double& LineWidth, double& Extent) {
  const double W = Attributes.GetStrokeWidth(DPIHelper);
  switch (Attributes.StrokePosition()) {
    case spOutside:
      LineWidth = 2 * W;
      Extent = W;
      break;
    case spCenter:
      LineWidth = W;
      Extent = W / 2;
      break;
    case spInside:
      LineWidth = 2 * W;
      Extent = 0;
      break;
  }
}

TAggLineJoin TaeRenderAggElements::StrokeJoinToAggJoin(TaeStrokeJoin Join) noexcept {
  switch (Join) {
    case sjMiter: return ljMiter;
    case sjBevel: return ljBevel;
    case sjRound: break;
  }
  return ljRound;
}

// Points the single shared 8-bit drawing object at BitmapData, creating it on first use. A
// reference from an earlier call is the same object and from now on draws into the new bitmap.
TAgg2D& TaeRenderAggElements::GetAgg8bit(const TkvBitmapData& BitmapData) {
  if (BitmapData.PixelFormat() != TPixelFormat::L && BitmapData.PixelFormat() != TPixelFormat::A)
    throw Exception(u"Unsupported pixel format.");
  if (!FAgg8bit) FAgg8bit = std::make_unique<TAgg2D>(apfGray8);
  BitmapData.AttachTo(*FAgg8bit);
  FAgg8bit->ResetPath();
  return *FAgg8bit;
}

Ref<IaeCachedBitmap> TaeRenderAggElements::GetElement_Mask_GlyphFill(IaeFormattedItemVectorAGG& Item,
                                                                     uint32_t GlyphIndex, const TPointF& SubPixel,
                                                                     const TAggPathStorage& Path) {
  const double Scale = FRender.Scale();
  const THeader_Mask_Fill_Glyph Key = THeader_Mask_Fill_Glyph::Create(Scale, GlyphIndex, SubPixel, Item);
  Ref<IaeCachedBitmap> Mask;
  if (FRender.Cache().Masks_Fill_Glyph().GetIfExists(Key, Mask)) return Mask;
  // The remainder is part of both the bounds and the key, so each quarter-pixel variant has its
  // own mask.
  const TRect Bounds = PathPixelBounds(Path, SubPixel, 0, Scale);
  Mask = FRender.SafeNewCacheableBitmapMask8(Bounds, 0);
  if (!Bounds.IsEmpty()) {
    TAgg2D& Agg = GetAgg8bit(Mask->GetBitmapData());
    Agg.FillColor(MaskInk);
    // The path is scaled first and shifted afterwards, because Bounds and SubPixel are already in
    // pixels. At scale 2 with left bound 6 and remainder 0.5, path x 3 lands at 6 - 6 + 0.5 = 0.5.
    Agg.Scale(Scale, Scale);
    Agg.Translate(-Bounds.Left, -Bounds.Top);
    Agg.Translate(SubPixel.X, SubPixel.Y);
    AggCopyPath(Agg, Path);
    Agg.DrawPath(dpfFillOnly);
  }
  // Empty masks are stored too, so a glyph without ink is not measured again at the next request.
  FRender.Cache().Masks_Fill_Glyph().SetIfNotExists(Key, Mask);
  return Mask;
}

Ref<IaeCachedBitmap> TaeRenderAggElements::GetElement_Mask_GlyphStroke(IaeFormattedItemVectorAGG& Item,
                                                                       uint32_t GlyphIndex, const TPointF& SubPixel,
                                                                       const TAggPathStorage& Path) {
  const double Scale = FRender.Scale();
  const THeader_Mask_Stroke_Glyph Key =
      THeader_Mask_Stroke_Glyph::Create(Scale, GlyphIndex, SubPixel, Item, FRender.DPIHelper());
  Ref<IaeCachedBitmap> Mask;
  if (FRender.Cache().Masks_Stroke_Glyph().GetIfExists(Key, Mask)) return Mask;
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  double LineWidth, Extent;
  GetStrokeExtent(A, FRender.DPIHelper(), LineWidth, Extent);
  // For an inside stroke Extent is 0, so the mask is no larger than the fill's bounds and the
  // outer half of the pen may be cut at its edge; that half is unwanted anyway.
  const TRect Bounds = PathPixelBounds(Path, SubPixel, Extent, Scale);
  Mask = FRender.SafeNewCacheableBitmapMask8(Bounds, 0);
  if (!Bounds.IsEmpty()) {
    TAgg2D& Agg = GetAgg8bit(Mask->GetBitmapData());
    Agg.LineColor(MaskInk);
    // The width stays in layout units here because the scale transformation below enlarges it with
    // the path. DrawRunLinesStroke, which works without a transformation, multiplies it by the
    // scale itself.
    Agg.LineWidth(LineWidth);
    Agg.LineJoin(StrokeJoinToAggJoin(A.StrokeJoin()));
    Agg.Scale(Scale, Scale);
    Agg.Translate(-Bounds.Left, -Bounds.Top);
    Agg.Translate(SubPixel.X, SubPixel.Y);
    AggCopyPath(Agg, Path);
    Agg.DrawPath(dpfStrokeOnly);
  }
  FRender.Cache().Masks_Stroke_Glyph().SetIfNotExists(Key, Mask);
  return Mask;
}

// Fills the shared work path with the bars as unscaled rectangles. It serves only to measure them
// for the run's bounds; AddRunLinePaths builds the bars that are drawn.
void TaeRenderAggElements::BuildRunLinePath(IaeFormattedItemVectorAGG& Item) {
  FWorkPath.remove_all();
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  auto AddRect = [this](double x1, double y1, double x2, double y2) {
    FWorkPath.move_to(x1, y1);
    FWorkPath.line_to(x2, y1);
    FWorkPath.line_to(x2, y2);
    FWorkPath.line_to(x1, y2);
    FWorkPath.close_polygon();
  };
  double x1, y1, x2, y2;
  if (A.IsUnderline()) {
    GetUnderscoreRect(Item, x1, y1, x2, y2);
    AddRect(x1, y1, x2, y2);
  }
  if (A.IsStrikethrough()) {
    GetStrikethroughRect(Item, x1, y1, x2, y2);
    AddRect(x1, y1, x2, y2);
  }
}

// Works in two passes, since the mask can be allocated only when the union of all glyph and bar
// bounds is known: the first collects glyph masks and their pixels, the second merges them.
// LineStep and PostStep may be null; WithStroke widens the measured bars by the stroke's extent.
Ref<IaeCachedBitmap> TaeRenderAggElements::BuildRunMask(IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                                                        TGlyphMaskFn GlyphMask, TMaskStepFn LineStep,
                                                        TMaskStepFn PostStep, bool WithStroke,
                                                        const TRect& ValidLinePixelBounds) {
  const double Scale = FRender.Scale();
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  const std::vector<uint16_t>& Glyphs = Item.GetGlyphIndexes();
  const TAggPathStorageList* Paths = nullptr;
  std::vector<TPointF> Translations;
  Item.GetGlyphPathsAgg(Paths, Translations);

  struct TKept {
    Ref<IaeCachedBitmap> Mask;
    TPoint Pixel;
  };
  std::vector<TKept> Kept;
  TRect RunBounds;  // the union of non-empty rectangles
  // The three lists are walked in parallel, so the shortest one sets the limit; without paths the
  // count is 0.
  const size_t N = Paths ? std::min({Paths->size(), Translations.size(), Glyphs.size()}) : 0;
  for (size_t i = 0; i < N; ++i) {
    const TAggPathStorage* Path = (*Paths)[i].get();
    if (Path == nullptr || Path->total_vertices() == 0) continue;
    // The glyph's offset is scaled, the run's remainder added, and the sum split again. At scale
    // 1.5, offset 10.3 and remainder 0.25 give 15.7, so the glyph uses its 0.5 variant at pixel
    // 15.
    const TPointF P(float(Translations[i].X * Scale + SubPixel.X), float(Translations[i].Y * Scale + SubPixel.Y));
    TPoint Pixel;
    TPointF GlyphSub;
    SubPixelAdjust(P, Pixel, GlyphSub);
    Ref<IaeCachedBitmap> M = (this->*GlyphMask)(Item, Glyphs[i], GlyphSub, *Path);
    if (M->GetPathBounds().IsEmpty()) continue;
    RunBounds = TRect::Union(RunBounds, Offset(M->GetPathBounds(), Pixel));
    Kept.push_back({M, Pixel});
  }

  // An empty ValidLinePixelBounds turns the bars off even when the attributes ask for them.
  const bool HasBars = (A.IsUnderline() || A.IsStrikethrough()) && !ValidLinePixelBounds.IsEmpty();
  if (LineStep && HasBars) {
    BuildRunLinePath(Item);
    double LineWidth = 0, Extent = 0;
    if (WithStroke) GetStrokeExtent(A, FRender.DPIHelper(), LineWidth, Extent);
    const TRect R = PathPixelBounds(FWorkPath, SubPixel, Extent, Scale);
    RunBounds = TRect::Union(RunBounds, R);
  }

  Ref<IaeCachedBitmap> Mask = FRender.SafeNewCacheableBitmapMask8(RunBounds, 0);
  if (RunBounds.IsEmpty()) return Mask;
  const TkvBitmapData Dest = Mask->GetBitmapData();
  for (const TKept& K : Kept) {
    const TRect GB = K.Mask->GetPathBounds();
    // Converts from run pixels to mask pixels: a glyph at pixel 15 whose own bounds start at -1,
    // in a run starting at -2, is merged at column 15 + 2 - 1 = 16.
    CombineMask8(K.Mask->GetBitmapData(), Dest, K.Pixel.X - RunBounds.Left + GB.Left,
                 K.Pixel.Y - RunBounds.Top + GB.Top, mcmUnion);
  }
  // The bars must be in the mask before the post step, so that the fill trims their outline
  // together with the glyph strokes.
  if (LineStep && HasBars) (this->*LineStep)(*Mask, Item, SubPixel, ValidLinePixelBounds);
  if (PostStep) (this->*PostStep)(*Mask, Item, SubPixel, ValidLinePixelBounds);
  return Mask;
}

// Adds the bars in mask pixels; Agg must already be attached to the target, as its clip box is
// read here. An end that the item really starts or finishes sits at the item's edge. For a
// continued end, mode 0 stops at the valid line bounds, mode 2 runs past the clip, and mode 1 runs
// past it while narrowing the clip to the valid bounds.
void TaeRenderAggElements::AddRunLinePaths(TAgg2D& Agg, IaeFormattedItemVectorAGG& Item, const TPointF& Origin,
                                           const TRect& ValidLinePixelBounds, const TPoint& MaskTopLeft, int Mode,
                                           double Extra) {
  const double Scale = FRender.Scale();
  Agg.ResetPath();
  Agg.ResetTransformations();
  const TAggRectD Clip = Agg.GetClipBox();
  TAggRectD NewClip = Clip;
  double x1, x2;
  const bool Starts = Item.GetStartsDrawLineStyle(), Ends = Item.GetEndsDrawLineStyle();
  if (Starts)
    x1 = Origin.X - MaskTopLeft.X;
  else if (Mode == 2)
    x1 = Clip.x1 - Extra;
  else
    x1 = ValidLinePixelBounds.Left - MaskTopLeft.X;
  if (Ends)
    x2 = Origin.X + Item.GetLayoutBounds().Width() * Scale - MaskTopLeft.X;
  else if (Mode == 2)
    x2 = Clip.x2 + Extra;
  else
    x2 = ValidLinePixelBounds.Right - MaskTopLeft.X;
  if (Mode == 1) {
    // A continued end runs on past the clip, so its stroke has no closing edge there.
    if (!Starts) {
      // With a width of 4, Extra is 5: the end edge lies 5 pixels outside the old clip and its
      // stroke reaches back only 2, so none of it shows. The narrowed clip ends the long edges
      // where the neighbouring run takes over.
      NewClip.x1 = x1;
      x1 = Clip.x1 - Extra;
    }
    if (!Ends) {
      NewClip.x2 = x2;
      x2 = Clip.x2 + Extra;
    }
    Agg.ClipBox(NewClip.x1, NewClip.y1, NewClip.x2, NewClip.y2);
  }
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  auto AddBar = [&](double Position, double Size) {
    const double S = Size * Scale;
    // Position is the bar's middle. With position 12, size 2, scale 1.5, origin 0.25 and mask top
    // -3, the bar is 3 pixels high and runs from 19.75 to 22.75.
    const double Top = -MaskTopLeft.Y + Origin.Y + Position * Scale - S / 2;
    Agg.MoveTo(x1, Top);
    Agg.LineTo(x2, Top);
    Agg.LineTo(x2, Top + S);
    Agg.LineTo(x1, Top + S);
    Agg.LineTo(x1, Top);
    Agg.ClosePolygon();
  };
  if (A.IsUnderline()) AddBar(Item.UnderscorePosition(), Item.UnderscoreSize());
  if (A.IsStrikethrough()) AddBar(Item.StrikethroughPosition(), Item.StrikethroughSize());
}

void TaeRenderAggElements::DrawRunLinesFill(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item,
                                            const TPointF& SubPixel, const TRect& ValidLinePixelBounds) {
  TAgg2D& Agg = GetAgg8bit(Mask.GetBitmapData());
  AddRunLinePaths(Agg, Item, SubPixel, ValidLinePixelBounds, TopLeft(Mask.GetPathBounds()), 0, 0);
  Agg.FillColor(MaskInk);
  Agg.DrawPath(dpfFillOnly);
}

void TaeRenderAggElements::DrawRunLinesStroke(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item,
                                              const TPointF& SubPixel, const TRect& ValidLinePixelBounds) {
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  double LineWidth, Extent;
  GetStrokeExtent(A, FRender.DPIHelper(), LineWidth, Extent);
  const double Width = LineWidth * FRender.Scale();
  const TPoint MaskTopLeft = TopLeft(Mask.GetPathBounds());
  // The glyph strokes inside the bars go: the bars' own outline replaces them.
  Ref<IaeCachedBitmap> Bars = FRender.SafeNewCacheableBitmapMask8(Mask.GetPathBounds(), 0);
  // The scratch mask has the same bounds as Mask, so both the cut-out below and the bar
  // coordinates need no offset between the two.
  TAgg2D& Agg = GetAgg8bit(Bars->GetBitmapData());
  AddRunLinePaths(Agg, Item, SubPixel, ValidLinePixelBounds, MaskTopLeft, 2, Width + 1);
  Agg.FillColor(MaskInk);
  Agg.DrawPath(dpfFillOnly);
  CombineMask8(Bars->GetBitmapData(), Mask.GetBitmapData(), 0, 0, mcmCutOut);
  // This is the same object as Agg, now moved from the scratch mask to Mask. It may be attached
  // only after the scratch fill is drawn.
  TAgg2D& Agg2 = GetAgg8bit(Mask.GetBitmapData());
  AddRunLinePaths(Agg2, Item, SubPixel, ValidLinePixelBounds, MaskTopLeft, 1, Width + 1);
  Agg2.LineColor(MaskInk);
  Agg2.LineWidth(Width);
  Agg2.LineJoin(StrokeJoinToAggJoin(A.StrokeJoin()));
  Agg2.DrawPath(dpfStrokeOnly);
}

// Removes the half of a double-width pen that must not show. An outside stroke loses its inner
// half only when the text is translucent; opaque text is drawn over it later. An inside stroke
// keeps just what lies within the fill. A centre stroke is left as it is.
void TaeRenderAggElements::ApplyTextFillToStroke(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item,
                                                 const TPointF& SubPixel, const TRect& ValidLinePixelBounds) {
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  int32_t Mode;
  if (A.StrokePosition() == spOutside && A.Alpha() != 255)
    Mode = mcmCutOut;
  else if (A.StrokePosition() == spInside)
    Mode = mcmIntersect;
  else
    return;
  // The fill comes from the shared cache and is only read here; the new stroke mask is the one
  // changed. Building it on a miss moves the shared drawing object to another bitmap.
  Ref<IaeCachedBitmap> Fill = GetElement_Mask_RunTextFill(Item, SubPixel, ValidLinePixelBounds);
  const TRect F = Fill->GetPathBounds(), S = Mask.GetPathBounds();
  CombineMask8(Fill->GetBitmapData(), Mask.GetBitmapData(), F.Left - S.Left, F.Top - S.Top, Mode);
}

Ref<IaeCachedBitmap> TaeRenderAggElements::GetElement_Mask_RunTextFill(IaeFormattedItemVectorAGG& Item,
                                                                       const TPointF& SubPixel,
                                                                       const TRect& ValidLinePixelBounds) {
  const THeader_Mask_Fill_Run Key =
      THeader_Mask_Fill_Run::Create(FRender.Scale(), SubPixel, ValidLinePixelBounds, Item);
  Ref<IaeCachedBitmap> Mask;
  if (FRender.Cache().Masks_Fill_Run().GetIfExists(Key, Mask)) return Mask;
  Mask = BuildRunMask(Item, SubPixel, &TaeRenderAggElements::GetElement_Mask_GlyphFill,
                      &TaeRenderAggElements::DrawRunLinesFill, nullptr, false, ValidLinePixelBounds);
  // Stored only after all steps have run, because from now on other renders may read the mask.
  FRender.Cache().Masks_Fill_Run().SetIfNotExists(Key, Mask);
  return Mask;
}

Ref<IaeCachedBitmap> TaeRenderAggElements::GetElement_Mask_RunStroke(IaeFormattedItemVectorAGG& Item,
                                                                     const TPointF& SubPixel,
                                                                     const TRect& ValidLinePixelBounds) {
  const THeader_Mask_Stroke_Run Key =
      THeader_Mask_Stroke_Run::Create(FRender.Scale(), SubPixel, ValidLinePixelBounds, Item, FRender.DPIHelper());
  Ref<IaeCachedBitmap> Mask;
  if (FRender.Cache().Masks_Stroke_Run().GetIfExists(Key, Mask)) return Mask;
  // The step is chosen from the key's own fields, so a trimmed mask is stored under a key that
  // says so and opaque and translucent text with an outside stroke do not mix.
  const TMaskStepFn Post = Key.TextIsTransparentWithOuterStroke || Key.StrokeDetails.Pos == spInside
                               ? &TaeRenderAggElements::ApplyTextFillToStroke
                               : nullptr;
  Mask = BuildRunMask(Item, SubPixel, &TaeRenderAggElements::GetElement_Mask_GlyphStroke,
                      &TaeRenderAggElements::DrawRunLinesStroke, Post, true, ValidLinePixelBounds);
  FRender.Cache().Masks_Stroke_Run().SetIfNotExists(Key, Mask);
  return Mask;
}

Ref<IaeCachedBitmap> TaeRenderAggElements::GetElement_Mask_Shadow(IaeFormattedItemVectorAGG& Item,
                                                                  const TPointF& SubPixel,
                                                                  const TRect& ValidLinePixelBounds) {
  const THeader_Mask_Shadow_Run Key =
      THeader_Mask_Shadow_Run::Create(FRender.Scale(), SubPixel, ValidLinePixelBounds, Item, FRender.DPIHelper());
  Ref<IaeCachedBitmap> Mask;
  if (FRender.Cache().Masks_Run_Shadows().GetIfExists(Key, Mask)) return Mask;
  Mask = BuildShadowMask(Key, Item, SubPixel, ValidLinePixelBounds);
  FRender.Cache().Masks_Run_Shadows().SetIfNotExists(Key, Mask);
  return Mask;
}

Ref<IaeCachedBitmap> TaeRenderAggElements::BuildShadowMask(const THeader_Mask_Shadow_Run& Key,
                                                           IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                                                           const TRect& ValidLinePixelBounds) {
  // The capped radius is used for both the padding and the blur, so the two agree: a radius of 300
  // becomes 254 in both.
  const int32_t R = std::min(Key.ShadowDetails.ScaledBlurRadius, 254);
  Ref<IaeCachedBitmap> Fill, Stroke;
  // A part with alpha 0 would add nothing, so its run mask is not even requested.
  if (Key.ShadowDetails.TextFillAlpha != 0) Fill = GetElement_Mask_RunTextFill(Item, SubPixel, ValidLinePixelBounds);
  if (Key.ShadowDetails.StrokeAlpha != 0) Stroke = GetElement_Mask_RunStroke(Item, SubPixel, ValidLinePixelBounds);
  TRect Bounds;
  for (const Ref<IaeCachedBitmap>& M : {Fill, Stroke})
    if (M) Bounds = TRect::Union(Bounds, M->GetPathBounds());
  const bool HaveBounds = !Bounds.IsEmpty();
  // Leaves room for the blur to spread: a 40 by 10 run with radius 6 gets a 52 by 22 mask. Empty
  // bounds must not be inflated, or a run without ink would get a blank square.
  if (HaveBounds) Bounds.Inflate(R, R);
  Ref<IaeCachedBitmap> Mask = FRender.SafeNewCacheableBitmapMask8(Bounds, 0);
  if (!HaveBounds) return Mask;
  const TkvBitmapData Dest = Mask->GetBitmapData();
  if (Stroke && !Stroke->GetPathBounds().IsEmpty())
    CombineMask8Alpha(Stroke->GetBitmapData(), Dest, Stroke->GetPathBounds().Left - Bounds.Left,
                      Stroke->GetPathBounds().Top - Bounds.Top, Key.ShadowDetails.StrokeAlpha);
  if (Fill && !Fill->GetPathBounds().IsEmpty())
    CombineMask8Alpha(Fill->GetBitmapData(), Dest, Fill->GetPathBounds().Left - Bounds.Left,
                      Fill->GetPathBounds().Top - Bounds.Top, Key.ShadowDetails.TextFillAlpha);
  // The blur comes last, over fill and stroke together, so they spread as one shape.
  StackBlurGray8(Dest, R);
  return Mask;
}
