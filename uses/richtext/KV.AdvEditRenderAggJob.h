// One pass of the anti-aliased text renderer: the destination and its 32-bit drawer, the
// layout-to-raster transform (scale, then the origin), the items to draw (all of them, or
// those near the destination), the cache set, the selection range and the colours of the
// pass, and the raster bounds of what was drawn (with and without shadows and strokes).
// A job belongs to the one thread that runs its render.
//
// Errors: a destination that is neither RGBA nor BGRA raises "Unsupported destination
// composition pixel format."; running out of memory for a mask empties the cache set and
// tries once more.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Agg2D.h"
#include "KV.AdvEditCachedBitmap.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditRenderBitmapCache.h"
#include "KV.BitmapTypes.h"
#include "KV.DPIHelper.h"
#include "System.Math.Vectors.h"
#include "System.UITypes.h"

// The selection, misspelling, tag and background colours handed to a text renderer.
struct TaeRenderColors {
  TAlphaColor SelectionFill = 0;
  TAlphaColor SelectionForeground = 0;
  TAlphaColor MisspelledLine = 0;
  TAlphaColor TagFill = 0;
  TAlphaColor TagBorder = 0;
  TAlphaColor TagFillSelected = 0;
  TAlphaColor TagBorderSelected = 0;
  TAlphaColor BackgroundFill = 0;
};

using TaeFormattedItemVectorAGGList = std::vector<Ref<IaeFormattedItemVectorAGG>>;

class TaeRenderJob {
 public:
  TaeRenderJob(TaeTextFormatterWin& AFormatter, double AScale, const TPointF& AOrigin, bool OriginWasScaled,
               IkvDPIHelper& ADPIHelper, TaeRenderBitmapCache& ACache, const TkvBitmapData& ADest, bool EarlyClip,
               bool ASelectedTextOnly, const TaeRenderColors& RenderColors);
  TaeRenderJob(const TaeRenderJob&) = delete;
  TaeRenderJob& operator=(const TaeRenderJob&) = delete;

  // The destination drawer, attached afresh (so reset) with an empty path.
  TAgg2D& GetAndInitAgg();
  // Appends the scaling by Scale and the translation by Origin.
  void FinalizeTransform(TAgg2D& Agg) const;
  // NewCacheableBitmapMask8; out of memory empties the cache set and tries once more.
  Ref<IaeCachedBitmap> SafeNewCacheableBitmapMask8(const TRect& PathBounds, uint8_t ClearValue);
  // An empty rectangle is ignored; the first is taken, later ones united.
  void UpdateRasterBounds(const TRect& Rect);
  void UpdateRasterBoundsNoEffects(const TRect& Rect);

  const TaeFormattedItemVectorAGGList& Items() const noexcept { return FAggItems; }
  TaeTextFormatterWin& Formatter() const noexcept { return FFormatter; }
  double Scale() const noexcept { return FScale; }
  TPointF Origin() const noexcept { return FOrigin; }
  IkvDPIHelper& DPIHelper() const noexcept { return *FDPIHelper; }
  TRect RasterBounds() const noexcept { return FRasterBounds; }
  TRect RasterBoundsNoEffects() const noexcept { return FRasterBoundsNoEffects; }
  TRectF LayoutBoundsAllItems() const noexcept { return FLayoutBoundsAllItems; }
  TaeRenderBitmapCache& Cache() const noexcept { return FCache; }
  const TkvBitmapData& Dest() const noexcept { return FDest; }
  int32_t SelectedCharFirst() const noexcept { return FSelectedCharFirst; }
  int32_t SelectedCharLast() const noexcept { return FSelectedCharLast; }
  bool SelectionExists() const noexcept { return FSelectionExists; }
  bool SelectedTextOnly() const noexcept { return FSelectedTextOnly; }
  const TMatrix& FinalMatrix() const noexcept { return FFinalMatrix; }
  TAggColor HighlightFill() const noexcept { return FHighlightFill; }
  TAggColor HighlightText() const noexcept { return FHighlightText; }
  TAggColor TagFill() const noexcept { return FTagFill; }
  TAggColor TagStroke() const noexcept { return FTagStroke; }
  TAggColor TagFillSelected() const noexcept { return FTagFillSelected; }
  TAggColor TagStrokeSelected() const noexcept { return FTagStrokeSelected; }
  TAlphaColor SelPatternColorDark() const noexcept { return FSelPatternColorDark; }
  TAlphaColor SelPatternColorLight() const noexcept { return FSelPatternColorLight; }
  void SetSelPatternColorDark(TAlphaColor Value) noexcept { FSelPatternColorDark = Value; }
  void SetSelPatternColorLight(TAlphaColor Value) noexcept { FSelPatternColorLight = Value; }

 private:
  TaeFormattedItemVectorAGGList FAggItems;
  std::unique_ptr<TAgg2D> FAgg2D;
  TAggTransformations FAggIdentity;
  TaeTextFormatterWin& FFormatter;
  double FScale;
  TPointF FOrigin;
  bool FOriginWasScaled;
  Ref<IkvDPIHelper> FDPIHelper;
  TRect FRasterBounds;
  TRect FRasterBoundsNoEffects;
  TRectF FLayoutBoundsAllItems;
  TaeRenderBitmapCache& FCache;
  TkvBitmapData FDest;
  int32_t FSelectedCharFirst = 0;
  int32_t FSelectedCharLast = 0;
  bool FSelectionExists = false;
  bool FSelectedTextOnly;
  TMatrix FFinalMatrix;
  TAggColor FHighlightFill, FHighlightText, FTagFill, FTagStroke, FTagFillSelected, FTagStrokeSelected;
  TAlphaColor FSelPatternColorDark = 0x7F000000;
  TAlphaColor FSelPatternColorLight = 0x7FFFFFFF;
};

// An alpha colour's R, G, B and A bytes for the drawer.
TAggColor AlphaColorToAggColor(TAlphaColor Color) noexcept;
