/*
 * Gathers what one render pass needs while the job is constructed, so later steps mostly read it
 * back. The constructor takes the selection range, collects the items, makes a drawer that fits
 * the destination's pixel format, then derives the matrix, the layout bounds and the byte-order
 * colours. During drawing the job hands out that single drawer, allocates masks and accumulates
 * raster bounds.
 */
#include "KV.AdvEditRenderAggJob.h"

#include <new>

#include "KV.StyleResource.FMX.h"
#include "System.SysUtils.h"

TAlphaColor RenderStyleColor(const String& StyleName) { return TkvStyleResource::GetColor(StyleName, String()); }

// The shifts take alpha from the top byte: 0x80FF4020 gives R 255, G 64, B 32 and A 128.
TAggColor AlphaColorToAggColor(TAlphaColor Color) noexcept {
  return {uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color), uint8_t(Color >> 24)};
}

TaeRenderJob::TaeRenderJob(TaeTextFormatterWin& AFormatter, double AScale, const TPointF& AOrigin, bool OriginWasScaled,
                           IkvDPIHelper& ADPIHelper, TaeRenderBitmapCache& ACache, const TkvBitmapData& ADest,
                           bool EarlyClip, bool ASelectedTextOnly, const TaeRenderColors& RenderColors)
    : FFormatter(AFormatter),
      FScale(AScale),
      FOrigin(AOrigin),
      FOriginWasScaled(OriginWasScaled),
      FDPIHelper(ADPIHelper.Clone()),
      FCache(ACache),
      FDest(ADest),
      FSelectedTextOnly(ASelectedTextOnly) {
  AFormatter.GetSelectionCharsForRenderer(FSelectedCharFirst, FSelectedCharLast);
  // Both ends must be above zero, so a 0 in either means that there is no selection.
  FSelectionExists = FSelectedCharFirst > 0 && FSelectedCharLast > 0;

  // An item that does not support the vector interface is left out of the list.
  auto Add = [this](const Ref<IaeFormattedItem>& Item) {
    Ref<IaeFormattedItemVectorAGG> V = Supports<IaeFormattedItemVectorAGG>(Item);
    if (V) FAggItems.push_back(V);
  };
  if (EarlyClip) {
    // Finds the part of the layout that the destination shows. With a scaled origin of (-100,
    // -40), scale 2 and a 400 by 200 destination, the clip is 50 to 250 by 20 to 120, and the
    // margin of 5 widens it to 45 to 255 by 15 to 125.
    TPointF TopLeft(-FOrigin.X, -FOrigin.Y);
    if (FOriginWasScaled) TopLeft = TPointF(float(TopLeft.X / FScale), float(TopLeft.Y / FScale));
    TRectF Clip(TopLeft.X, TopLeft.Y, float(TopLeft.X + FDest.Width / FScale),
                float(TopLeft.Y + FDest.Height / FScale));
    Clip.Inflate(5, 5);
    AFormatter.EnumerateFormattedItemsClipped(Clip, Add);
  } else {
    for (const Ref<IaeFormattedItem>& Item : AFormatter.GetAllFormattedItems()) Add(Item);
  }

  switch (FDest.PixelFormat()) {
    case TPixelFormat::RGBA: FAgg2D = std::make_unique<TAgg2D>(apfRGBA); break;
    case TPixelFormat::BGRA: FAgg2D = std::make_unique<TAgg2D>(apfBGRA); break;
    default: throw Exception(u"Unsupported destination composition pixel format.");
  }
  FAggIdentity = FAgg2D->Transformations();

  // The order matters: at scale 2 and origin 5, layout position 10 lands on 25, while translating
  // first would give 30. FinalizeTransform appends its steps in the same order.
  FFinalMatrix =
      TMatrix::CreateScaling(float(FScale), float(FScale)) * TMatrix::CreateTranslation(FOrigin.X, FOrigin.Y);
  const TRectF L = AFormatter.CalcItemsLayoutBounds();
  const TPointF A = TPointF(L.Left, L.Top) * FFinalMatrix, B = TPointF(L.Right, L.Bottom) * FFinalMatrix;
  FLayoutBoundsAllItems = TRectF(A.X, A.Y, B.X, B.Y);

  FHighlightFill = AlphaColorToAggColor(RenderColors.SelectionFill);
  FHighlightText = AlphaColorToAggColor(RenderColors.SelectionForeground);
  FTagFill = AlphaColorToAggColor(RenderColors.TagFill);
  FTagStroke = AlphaColorToAggColor(RenderColors.TagBorder);
  FTagFillSelected = AlphaColorToAggColor(RenderColors.TagFillSelected);
  FTagStrokeSelected = AlphaColorToAggColor(RenderColors.TagBorderSelected);
}

// Each call returns the same drawer, so asking again also empties the path seen through a
// reference obtained earlier.
TAgg2D& TaeRenderJob::GetAndInitAgg() {
  FDest.AttachTo(*FAgg2D);
  FAgg2D->ResetPath();
  return *FAgg2D;
}

void TaeRenderJob::FinalizeTransform(TAgg2D& Agg) const {
  Agg.Scale(FScale, FScale);
  Agg.Translate(FOrigin.X, FOrigin.Y);
}

// Only the two out-of-memory exceptions lead to the second attempt. Other errors, and a failure of
// that second attempt, reach the caller.
Ref<IaeCachedBitmap> TaeRenderJob::SafeNewCacheableBitmapMask8(const TRect& PathBounds, uint8_t ClearValue) {
  try {
    return NewCacheableBitmapMask8(PathBounds, ClearValue);
  } catch (const std::bad_alloc&) {
  } catch (const EOutOfMemory&) {
  }
  // The masks the caches hold are what fills the memory: let them go and try once more.
  FCache.ClearCaches();
  return NewCacheableBitmapMask8(PathBounds, ClearValue);
}

void TaeRenderJob::UpdateRasterBounds(const TRect& Rect) { FRasterBounds = TRect::Union(FRasterBounds, Rect); }
void TaeRenderJob::UpdateRasterBoundsNoEffects(const TRect& Rect) {
  FRasterBoundsNoEffects = TRect::Union(FRasterBoundsNoEffects, Rect);
}
