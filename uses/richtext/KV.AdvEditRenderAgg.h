// The anti-aliased text renderer: draws a laid-out rich text into 32-bit RGBA or BGRA
// pixels in layers (text backgrounds, tag backgrounds, the selection, shadows, outside
// strokes, the text, centre and inside strokes, selected text, misspelling marks). Text,
// strokes and shadows are composed from the cached 8-bit masks; backgrounds and marks are
// drawn directly. Items larger than 65,610,000 pixels are drawn without masks.
//
// A renderer serves one render at a time (its job lives in its fields during the call);
// renderers on different threads share only the cache sets, and every render brackets its
// use of the set with BeginUsing/EndUsing, also when it fails.
//
// Errors: "Formatter is not valid." (an unformatted formatter); "Unsupported destination
// composition pixel format."; "Unable to map destination bitmap memory." (the selection
// image). A failed render leaves the renderer usable: the skip set restored, the job freed,
// the cache set's use ended.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Surfaces.h"
#include "KV.AdvEditRenderAggElements.h"
#include "KV.AdvEditRenderAggJob.h"
#include "KV.Bitmap.h"

enum TaeRenderStage : uint8_t {
  rsUnknown,
  rsAllCharBitmaps,
  rsDrawBackground,
  rsDrawTextBG,
  rsDrawShadows,
  rsDrawStrokesOuter,
  rsDrawText,
  rsDrawStrokesTop,
  rsDrawTagBackground,
  rsDrawSelectionBG,
  rsDrawSelectionText,
  rsDrawMisspelledUnderline,
};
using TaeRenderStageSet = TSet<TaeRenderStage>;
using TaeRenderStrokeSet = TByteSet<TaeStrokePosition>;

struct TaeRenderBoundsInfo {
  TRectF UnclippedRender;
  TRect BitmapBounds;
  TSize BitmapSize;
  TPointF BitmapInternalRenderOffset;
  bool ContentClipped = false;
};

// The largest side of a full render, and the largest item drawn through masks.
inline constexpr int32_t RenderMaxBitmapSide = 8100;
inline constexpr int64_t RenderMaxMaskedItemPixels = 65610000;

class TaeRenderAgg {
 public:
  explicit TaeRenderAgg(const Ref<IkvDPIHelper>& DPIHelper = nullptr);
  TaeRenderAgg(const TaeRenderAgg&) = delete;
  TaeRenderAgg& operator=(const TaeRenderAgg&) = delete;

  // Draws into DestData (32-bit RGBA or BGRA); Origin is where layout (0, 0) lands.
  void Render(const TkvBitmapData& DestData, TaeTextFormatterWin& Formatter, const TPointF& Origin,
              bool OriginWasScaled, TAlphaColor ClearColor, bool WantClear, bool ForSelectionDragDrop,
              bool AllowEarlyClipping);
  // Sizes Dest to the text's raster bounds and renders all of it there; returns the
  // bounds' top-left.
  TPoint RenderFullToBitmap(TkvBitmap& Dest, const TPointF& OriginOffset, const TRectF& ClientClipping,
                            TaeTextFormatterWin& Formatter, TAlphaColor ClearColor);
  TPoint RenderFullToBitmap(TBitmapSurface& Dest, const TPointF& OriginOffset, const TRectF& ClientClipping,
                            TaeTextFormatterWin& Formatter, TAlphaColor ClearColor);
  TaeRenderBoundsInfo GetRasterBoundsFast(TaeTextFormatterWin& Formatter, const TPointF& OriginOffset,
                                          const TRectF& ClientClipping);

  TaeRenderBitmapCache* NonGlobalCache() const noexcept { return FNonGlobalCache; }
  void SetNonGlobalCache(TaeRenderBitmapCache* Value) noexcept { FNonGlobalCache = Value; }
  const Ref<IkvDPIHelper>& DPIHelper() const noexcept { return FDPIHelper; }
  double Scale() const noexcept { return FScale; }
  void SetScale(double Value) noexcept { FScale = Value; }
  bool HideSelection() const noexcept { return FHideSelection; }
  void SetHideSelection(bool Value) noexcept { FHideSelection = Value; }
  int32_t HighlightTemplateStyle() const noexcept { return FHilightTemplateStyle; }
  void SetHighlightTemplateStyle(int32_t Value) noexcept { FHilightTemplateStyle = Value; }
  bool StrokeItemLayoutBounds() const noexcept { return FStrokeItemLayoutBounds; }
  void SetStrokeItemLayoutBounds(bool Value) noexcept { FStrokeItemLayoutBounds = Value; }
  bool Clip() const noexcept { return FClip; }
  void SetClip(bool Value) noexcept { FClip = Value; }
  bool TraceWrapCells() const noexcept { return FTraceWrapCells; }
  void SetTraceWrapCells(bool Value) noexcept { FTraceWrapCells = Value; }
  TAlphaColor TraceWrapCellColor() const noexcept { return FTraceWrapCellColor; }
  void SetTraceWrapCellColor(TAlphaColor Value) noexcept { FTraceWrapCellColor = Value; }
  bool SkipOverflow() const noexcept { return FSkipOverflow; }
  void SetSkipOverflow(bool Value) noexcept { FSkipOverflow = Value; }
  bool UsePatternSelection() const noexcept { return FUsePatternSelection; }
  void SetUsePatternSelection(bool Value) noexcept { FUsePatternSelection = Value; }
  bool SelectionStyleBackgroundOnly() const noexcept { return FSelectionStyleBackgroundOnly; }
  void SetSelectionStyleBackgroundOnly(bool Value) noexcept { FSelectionStyleBackgroundOnly = Value; }
  TRectF LastRenderFullToBitmapUnclipped() const noexcept { return FLastRenderFullToBitmapUnclipped; }
  bool LastRenderFullToBitmapContentWasClipped() const noexcept { return FLastRenderFullToBitmapContentWasClipped; }
  TRect LastRasterBounds() const noexcept { return FLastRenderRasterBounds; }
  TRect LastRasterBoundsTextOnly() const noexcept { return FLastRenderRasterBoundsNoEffects; }
  TRectF LastRenderLayoutBoundsAllItems() const noexcept { return FLastRenderLayoutBoundsAllItems; }
  const TaeRenderColors& RenderColors() const noexcept { return FRenderColors; }
  void SetRenderColors(const TaeRenderColors& Value) noexcept {
    FRenderColors = Value;
    FRenderColorsSet = true;
  }
  TaeRenderStageSet SkipRenderStages() const noexcept { return FSkipRenderStages; }

  // The layers: true while the stage is drawn.
  bool Layer(TaeRenderStage Stage) const noexcept { return !FSkipRenderStages.Contains(Stage); }
  void SetLayer(TaeRenderStage Stage, bool Value) noexcept;
  bool LayerTextBG() const noexcept { return Layer(rsDrawTextBG); }
  void SetLayerTextBG(bool V) noexcept { SetLayer(rsDrawTextBG, V); }
  bool LayerShadows() const noexcept { return Layer(rsDrawShadows); }
  void SetLayerShadows(bool V) noexcept { SetLayer(rsDrawShadows, V); }
  bool LayerStrokesOuter() const noexcept { return Layer(rsDrawStrokesOuter); }
  void SetLayerStrokesOuter(bool V) noexcept { SetLayer(rsDrawStrokesOuter, V); }
  bool LayerText() const noexcept { return Layer(rsDrawText); }
  void SetLayerText(bool V) noexcept { SetLayer(rsDrawText, V); }
  bool LayerStrokesTop() const noexcept { return Layer(rsDrawStrokesTop); }
  void SetLayerStrokesTop(bool V) noexcept { SetLayer(rsDrawStrokesTop, V); }
  bool LayerTagBackground() const noexcept { return Layer(rsDrawTagBackground); }
  void SetLayerTagBackground(bool V) noexcept { SetLayer(rsDrawTagBackground, V); }
  bool LayerSelectionBG() const noexcept { return Layer(rsDrawSelectionBG); }
  void SetLayerSelectionBG(bool V) noexcept { SetLayer(rsDrawSelectionBG, V); }
  bool LayerSelectionText() const noexcept { return Layer(rsDrawSelectionText); }
  void SetLayerSelectionText(bool V) noexcept { SetLayer(rsDrawSelectionText, V); }
  bool LayerMisspelledUnderline() const noexcept { return Layer(rsDrawMisspelledUnderline); }
  void SetLayerMisspelledUnderline(bool V) noexcept { SetLayer(rsDrawMisspelledUnderline, V); }

 private:
  using TStyleFn = bool (TaeRenderAgg::*)(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity,
                                          bool& UseClipRange);
  using TPositionFn = void (TaeRenderAgg::*)(IaeFormattedItemVectorAGG& Item, TPointF& P, TPoint& Pixel,
                                             TPointF& SubPixel);
  using TMaskFn = Ref<IaeCachedBitmap> (TaeRenderAggElements::*)(IaeFormattedItemVectorAGG&, const TPointF&,
                                                                 const TRect&);
  using TClipRangeFn = void (TaeRenderAgg::*)(IaeFormattedItemVectorAGG& Item, double& X1, double& X2, int32_t& Mode);

  void LoadDefaultRenderColors();
  // The fast bounds of a full render, kept as the last full render's.
  TaeRenderBoundsInfo FullRenderBounds(TaeTextFormatterWin& Formatter, const TPointF& OriginOffset,
                                       const TRectF& ClientClipping);
  void RenderStages();
  bool SelectionShown() const;
  bool SkipItem(IaeFormattedItemVectorAGG& Item);
  double ItemOpacity(IaeFormattedItemVectorAGG& Item);
  int32_t ItemSelectionState(IaeFormattedItemVectorAGG& Item);
  void GetSelectedXRange(IaeFormattedItemVectorAGG& Item, double& X1, double& X2);
  bool IsOversizedItem(IaeFormattedItemVectorAGG& Item) const;
  void ComposeItems(TStyleFn StyleFn, TPositionFn PositionProc, TMaskFn MaskFn, TClipRangeFn ClipRangeProc,
                    bool IsEffect);
  void ItemPosition(IaeFormattedItemVectorAGG& Item, TPointF& P, TPoint& Pixel, TPointF& SubPixel);
  void ShadowPosition(IaeFormattedItemVectorAGG& Item, TPointF& P, TPoint& Pixel, TPointF& SubPixel);
  bool StyleShadow(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange);
  bool StyleStroke(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange);
  bool StyleTextFill(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange);
  bool StyleSelectionTextFill(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange);
  void ClipRangeOutside(IaeFormattedItemVectorAGG& Item, double& X1, double& X2, int32_t& Mode);
  void ClipRangeInside(IaeFormattedItemVectorAGG& Item, double& X1, double& X2, int32_t& Mode);
  void DrawTextBackgrounds();
  void DrawTagBackgrounds(bool SelectedLook);
  void DrawSelectionBackground();
  void DrawPatternSelection(const TRect& R);
  void DrawMisspelledUnderlines();
  void DrawOversizedItems();

  TaeRenderBitmapCache* FNonGlobalCache = nullptr;
  Ref<IkvDPIHelper> FDPIHelper;
  double FScale = 1.0;
  TaeRenderJob* FRendering = nullptr;
  TaeRenderStageSet FSkipRenderStages;
  TaeRenderAggElements* FElements = nullptr;
  bool FHideSelection = false;
  int32_t FHilightTemplateStyle = -1;
  bool FStrokeItemLayoutBounds = false;
  bool FClip = true;
  bool FTraceWrapCells = false;
  TAlphaColor FTraceWrapCellColor = 0xFF008000;
  bool FSkipOverflow = false;
  bool FUsePatternSelection = true;
  bool FSelectionStyleBackgroundOnly = true;
  TRectF FLastRenderFullToBitmapUnclipped;
  bool FLastRenderFullToBitmapContentWasClipped = false;
  TRect FLastRenderRasterBounds;
  TRect FLastRenderRasterBoundsNoEffects;
  TPointF FLastRenderOrigin;
  TRectF FLastRenderLayoutBoundsAllItems;
  bool FSkippedOversizedItems = false;
  TaeRenderColors FRenderColors;
  bool FRenderColorsSet = false;
  // The stroke positions the stroke composition in progress draws.
  TaeRenderStrokeSet FComposeStrokePositions;
};
