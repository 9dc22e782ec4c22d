// The 8-bit coverage masks the anti-aliased renderer composes for one run: its fill, its
// stroke and its shadow, assembled from per-glyph masks (placed on a quarter-pixel grid so
// that a glyph at one phase is rasterised once per cache set) with the underline and
// strike-through bars, the fill cut out of or intersected with the stroke as the stroke's
// position asks, and shadows blurred. Every mask is looked up in the job's cache set before
// it is built and stored there after.
//
// Stroke geometry by position (w = the attributes' stroke width): outside draws 2w and
// reaches w past the outline; centre draws w and reaches w/2; inside draws 2w (then cut to
// the fill) and reaches 0. A mask bitmap that is neither "L" nor "A" raises "Unsupported
// pixel format.".
#pragma once

#include <functional>
#include <memory>

#include "Agg2D.h"
#include "KV.AdvEditRenderAggJob.h"

class TaeRenderAggElements {
 public:
  explicit TaeRenderAggElements(TaeRenderJob& RenderJob);
  TaeRenderAggElements(const TaeRenderAggElements&) = delete;
  TaeRenderAggElements& operator=(const TaeRenderAggElements&) = delete;

  // SubPixel: the run's sub-pixel offset; ValidLinePixelBounds: the run's layout box in
  // whole raster pixels relative to its pixel origin (it bounds the bars).
  Ref<IaeCachedBitmap> GetElement_Mask_RunTextFill(IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                                                   const TRect& ValidLinePixelBounds);
  Ref<IaeCachedBitmap> GetElement_Mask_RunStroke(IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                                                 const TRect& ValidLinePixelBounds);
  Ref<IaeCachedBitmap> GetElement_Mask_Shadow(IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                                              const TRect& ValidLinePixelBounds);

  // A raster position on the quarter-pixel grid, split into whole pixels and the rest
  // (both steps truncate towards zero: -10.3 gives -10 and -0.25).
  static void SubPixelAdjust(const TPointF& GridOrigin, TPoint& Pixel, TPointF& SubPixel) noexcept;
  // The item's bars in layout units relative to its origin: x from 0 to the width of its
  // layout bounds, y centred on the bar's position.
  static void GetUnderscoreRect(IaeFormattedItem& Item, double& x1, double& y1, double& x2, double& y2);
  static void GetStrikethroughRect(IaeFormattedItem& Item, double& x1, double& y1, double& x2, double& y2);
  // The drawn line width and how far the stroke reaches past the outline (layout units).
  static void GetStrokeExtent(const TaeTextAttributes& Attributes, IkvDPIHelper& DPIHelper, double& LineWidth,
                              double& Extent);
  static TAggLineJoin StrokeJoinToAggJoin(TaeStrokeJoin Join) noexcept;

 private:
  using TGlyphMaskFn = Ref<IaeCachedBitmap> (TaeRenderAggElements::*)(IaeFormattedItemVectorAGG&, uint32_t,
                                                                      const TPointF&, const TAggPathStorage&);
  using TMaskStepFn = void (TaeRenderAggElements::*)(IaeCachedBitmap&, IaeFormattedItemVectorAGG&, const TPointF&,
                                                      const TRect&);

  TAgg2D& GetAgg8bit(const TkvBitmapData& BitmapData);
  Ref<IaeCachedBitmap> GetElement_Mask_GlyphFill(IaeFormattedItemVectorAGG& Item, uint32_t GlyphIndex,
                                                 const TPointF& SubPixel, const TAggPathStorage& Path);
  Ref<IaeCachedBitmap> GetElement_Mask_GlyphStroke(IaeFormattedItemVectorAGG& Item, uint32_t GlyphIndex,
                                                   const TPointF& SubPixel, const TAggPathStorage& Path);
  Ref<IaeCachedBitmap> BuildRunMask(IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel, TGlyphMaskFn GlyphMask,
                                    TMaskStepFn LineStep, TMaskStepFn PostStep, bool WithStroke,
                                    const TRect& ValidLinePixelBounds);
  void BuildRunLinePath(IaeFormattedItemVectorAGG& Item);
  void AddRunLinePaths(TAgg2D& Agg, IaeFormattedItemVectorAGG& Item, const TPointF& Origin,
                       const TRect& ValidLinePixelBounds, const TPoint& MaskTopLeft, int Mode, double Extra);
  void DrawRunLinesFill(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                        const TRect& ValidLinePixelBounds);
  void DrawRunLinesStroke(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                          const TRect& ValidLinePixelBounds);
  void ApplyTextFillToStroke(IaeCachedBitmap& Mask, IaeFormattedItemVectorAGG& Item, const TPointF& SubPixel,
                             const TRect& ValidLinePixelBounds);
  Ref<IaeCachedBitmap> BuildShadowMask(const THeader_Mask_Shadow_Run& Key, IaeFormattedItemVectorAGG& Item,
                                       const TPointF& SubPixel, const TRect& ValidLinePixelBounds);

  std::unique_ptr<TAgg2D> FAgg8bit;
  TaeRenderJob& FRender;
  TAggPathStorage FWorkPath;
};
