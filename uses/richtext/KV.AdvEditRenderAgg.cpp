/*
 * Draws formatted rich text into a 32-bit bitmap as a fixed sequence of layers and works out
 * beforehand how large that bitmap must be. Render checks its input, sets up a job that lives for
 * one call, and RenderStages paints from back to front: backgrounds, shadows, strokes, text,
 * selected text, underlines. Shadows, strokes and text share ComposeItems, which takes a style, a
 * position, a mask and a clip function for each pass. Items too large for a mask are put off and
 * filled as vector paths instead. The RenderFullToBitmap overloads size the target from
 * GetRasterBoundsFast and then call Render. Helpers that read FRendering or FElements work only
 * during a Render call.
 */
#include "KV.AdvEditRenderAgg.h"

#include <cmath>

#include "FMX.SystemColors.h"
#include "KV.AdvEditMaskOps.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// Four zero bytes stand for "no colour": RenderStages leaves out a pass whose colour is all zero.
// Opaque black does not count, since its alpha is 255.
bool AllZero(TAggColor C) { return C.r == 0 && C.g == 0 && C.b == 0 && C.a == 0; }

// A GDI colour (red lowest, system colours allowed) with an alpha, for the drawer.
TAggColor GDIColorToAgg(TColor Color, uint8_t Alpha) {
  // System colours must be resolved before the bytes are split. 0x00336699 gives r = 0x99, g =
  // 0x66, b = 0x33.
  const TColor RGB = ColorToRGB(Color);
  return {uint8_t(RGB), uint8_t(RGB >> 8), uint8_t(RGB >> 16), Alpha};
}

TRect RoundRect(const TRectF& R) {
  return TRect(int32_t(Round(R.Left)), int32_t(Round(R.Top)), int32_t(Round(R.Right)), int32_t(Round(R.Bottom)));
}

// The pixels a shape touches: its corners pushed half a pixel out, then to whole pixels.
TRect OuterPixels(double L, double T, double R, double B) {
  // With L = 10.2 the left edge is floor(9.7) = 9, and with R = 20.0 the right edge is ceil(20.5)
  // = 21, so an edge lying exactly on a pixel border still gets a spare pixel for antialiasing.
  return TRect(int32_t(std::floor(L - 0.5)), int32_t(std::floor(T - 0.5)), int32_t(std::ceil(R + 0.5)),
               int32_t(std::ceil(B + 0.5)));
}

// Minimum and maximum are taken again after the mapping because a mirroring matrix swaps the
// corners. Two opposite corners are enough for scaling, moving and mirroring, but not for a
// rotation by an arbitrary angle.
TRectF Transform(const TRectF& R, const TMatrix& M) {
  const TPointF A = TPointF(R.Left, R.Top) * M, B = TPointF(R.Right, R.Bottom) * M;
  return TRectF(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
}

// Have marks whether U holds anything yet. Without it the first union would include U's initial
// value and stretch the result towards that.
void UniteF(TRectF& U, bool& Have, const TRectF& R) {
  if (!Have) {
    U = R;
    Have = true;
    return;
  }
  U = TRectF(std::min(U.Left, R.Left), std::min(U.Top, R.Top), std::max(U.Right, R.Right),
             std::max(U.Bottom, R.Bottom));
}

}  // namespace

// A null helper is replaced by a default one, so later code can dereference FDPIHelper without a
// test.
TaeRenderAgg::TaeRenderAgg(const Ref<IkvDPIHelper>& DPIHelper)
    : FDPIHelper(DPIHelper ? DPIHelper : Ref<IkvDPIHelper>(new TkvDPIHelper())) {}

// The set holds the stages to leave out, so turning a layer on removes it from the set. Stage
// numbers above 15 are ignored.
void TaeRenderAgg::SetLayer(TaeRenderStage Stage, bool Value) noexcept {
  if (Stage > 15) return;
  if (Value)
    FSkipRenderStages.Exclude(Stage);
  else
    FSkipRenderStages.Include(Stage);
}

// Called by Render while FRenderColorsSet is false. Setting the flag at the end keeps the loaded
// colours for later renders, so a later change of style is not picked up by itself.
void TaeRenderAgg::LoadDefaultRenderColors() {
  FRenderColors.SelectionFill = RenderStyleColor(u"kv.highlight.clr");
  FRenderColors.SelectionForeground = RenderStyleColor(u"kv.highlight.text.clr");
  FRenderColors.TagFill = RenderStyleColor(u"kv.window.bk1.clr");
  FRenderColors.TagBorder = RenderStyleColor(u"kv.window.border.clr");
  FRenderColors.TagFillSelected = RenderStyleColor(u"kv.highlight.clr");
  FRenderColors.TagBorderSelected = RenderStyleColor(u"kv.window.border.clr");
  FRenderColors.BackgroundFill = RenderStyleColor(u"kv.window.bk1.clr");
  FRenderColors.MisspelledLine = 0xFFFF0000;
  FRenderColorsSet = true;
}

// Throws when the formatter has no finished layout and does nothing for an empty target; both
// happen before any state changes. Origin is where the layout's zero point falls, and
// OriginWasScaled is handed to the job along with it.
void TaeRenderAgg::Render(const TkvBitmapData& DestData, TaeTextFormatterWin& Formatter, const TPointF& Origin,
                          bool OriginWasScaled, TAlphaColor ClearColor, bool WantClear, bool ForSelectionDragDrop,
                          bool AllowEarlyClipping) {
  if (!Formatter.Formatted()) throw Exception(u"Formatter is not valid.");
  if (DestData.Width <= 0 || DestData.Height <= 0) return;
  TaeRenderBitmapCache& Cache = FNonGlobalCache ? *FNonGlobalCache : GlobalRenderBitmapCache();
  // Copied before the drag mode below adds to the set, so that those additions last for this call
  // only.
  const TaeRenderStageSet SavedSkip = FSkipRenderStages;
  if (!FRenderColorsSet) LoadDefaultRenderColors();
  Cache.BeginUsing();
  // Declared before End, which holds a reference to it: locals are destroyed in reverse order, so
  // the pointer still exists when End resets it.
  std::unique_ptr<TaeRenderJob> Job;
  // Whatever happens, the renderer stays usable: skip set back, job gone, use ended.
  struct TEnd {
    TaeRenderAgg& R;
    TaeRenderStageSet Skip;
    TaeRenderBitmapCache& C;
    std::unique_ptr<TaeRenderJob>& J;
    // Also runs when a stage throws. The job was given the cache, so it is destroyed before the
    // cache's use is ended.
    ~TEnd() {
      R.FSkipRenderStages = Skip;
      R.FRendering = nullptr;
      R.FElements = nullptr;
      J.reset();
      C.EndUsing();
    }
  } End{*this, SavedSkip, Cache, Job};
  // A drag image keeps fills and backgrounds but no shadows, strokes or spelling marks.
  if (ForSelectionDragDrop)
    for (TaeRenderStage S : {rsDrawShadows, rsDrawStrokesOuter, rsDrawStrokesTop, rsDrawMisspelledUnderline})
      FSkipRenderStages.Include(S);
  Job = std::make_unique<TaeRenderJob>(Formatter, FScale, Origin, OriginWasScaled, *FDPIHelper, Cache, DestData,
                                       AllowEarlyClipping, ForSelectionDragDrop, FRenderColors);
  FRendering = Job.get();
  // The clear has to come before every stage. Without WantClear the text is blended over what the
  // bitmap already holds.
  if (WantClear) {
    TAgg2D& Agg = Job->GetAndInitAgg();
    Agg.ClearAll(AlphaColorToAggColor(ClearColor));
  }
  RenderStages();
  // Reached only after all stages succeeded; an early return or an exception leaves the values of
  // the previous render in place.
  FLastRenderRasterBounds = Job->RasterBounds();
  FLastRenderRasterBoundsNoEffects = Job->RasterBoundsNoEffects();
  FLastRenderOrigin = Job->Origin();
  FLastRenderLayoutBoundsAllItems = Job->LayoutBoundsAllItems();
}

// Decides the whole selected look, not just the background: tag colours and the highlighted text
// depend on it too. Switching off rsDrawSelectionBG therefore also switches off the highlight text
// colour. A highlighted template style counts as a selection even when no characters are selected.
bool TaeRenderAgg::SelectionShown() const {
  return !FSkipRenderStages.Contains(rsDrawSelectionBG) && !FHideSelection &&
         (FRendering->SelectionExists() || FHilightTemplateStyle >= 0);
}

// The order of the calls is the painting order, so moving one changes what covers what. State set
// here, such as FComposeStrokePositions, is read by the style functions of the pass that follows
// it.
void TaeRenderAgg::RenderStages() {
  TaeRenderJob& J = *FRendering;
  TaeRenderAggElements Elements(J);
  // Points at a local, so it is valid only until this method ends. It is cleared on the last line,
  // or by Render's cleanup when a stage throws.
  FElements = &Elements;
  FSkippedOversizedItems = false;
  auto Drawn = [this](TaeRenderStage S) { return !FSkipRenderStages.Contains(S); };
  const bool Shown = SelectionShown();
  if (Drawn(rsDrawTextBG)) DrawTextBackgrounds();
  if (Drawn(rsDrawTagBackground) && (!AllZero(J.TagFill()) || !AllZero(J.TagStroke())))
    DrawTagBackgrounds(Shown && !AllZero(J.HighlightFill()));
  if (Drawn(rsDrawSelectionBG) && Shown && !AllZero(J.HighlightFill())) DrawSelectionBackground();
  if (Drawn(rsDrawShadows))
    ComposeItems(&TaeRenderAgg::StyleShadow, &TaeRenderAgg::ShadowPosition,
                 &TaeRenderAggElements::GetElement_Mask_Shadow, nullptr, true);
  if (Drawn(rsDrawStrokesOuter)) {
    // Outside strokes are painted before the text so that the fill covers their inner edge;
    // centred and inside strokes come after the text, or the fill would hide them.
    FComposeStrokePositions = {spOutside};
    ComposeItems(&TaeRenderAgg::StyleStroke, &TaeRenderAgg::ItemPosition,
                 &TaeRenderAggElements::GetElement_Mask_RunStroke, nullptr, true);
  }
  if (Drawn(rsDrawText) && !J.SelectedTextOnly())
    ComposeItems(&TaeRenderAgg::StyleTextFill, &TaeRenderAgg::ItemPosition,
                 &TaeRenderAggElements::GetElement_Mask_RunTextFill, &TaeRenderAgg::ClipRangeOutside, false);
  // The normal text pass can leave selected characters out even while the selection is hidden.
  // This pass fills them in with their own colour. SelectionShown is false in this case, so the
  // highlight pass further down does not run as well.
  if (FHideSelection && J.SelectionExists())
    ComposeItems(&TaeRenderAgg::StyleSelectionTextFill, &TaeRenderAgg::ItemPosition,
                 &TaeRenderAggElements::GetElement_Mask_RunTextFill, &TaeRenderAgg::ClipRangeInside, false);
  if (Drawn(rsDrawStrokesTop)) {
    FComposeStrokePositions = {spCenter, spInside};
    ComposeItems(&TaeRenderAgg::StyleStroke, &TaeRenderAgg::ItemPosition,
                 &TaeRenderAggElements::GetElement_Mask_RunStroke, nullptr, true);
  }
  // The flag is set by any ComposeItems pass above, so this has to come after them.
  if (FSkippedOversizedItems) DrawOversizedItems();
  if (Shown && !FSelectionStyleBackgroundOnly && !AllZero(J.HighlightText()))
    ComposeItems(&TaeRenderAgg::StyleSelectionTextFill, &TaeRenderAgg::ItemPosition,
                 &TaeRenderAggElements::GetElement_Mask_RunTextFill, &TaeRenderAgg::ClipRangeInside, false);
  if (Drawn(rsDrawMisspelledUnderline)) DrawMisspelledUnderlines();
  FElements = nullptr;
}

// Items that are not visible without the caret are still drawn while their paragraph is the active
// one; ItemOpacity then makes them faint. With SelectedTextOnly, an item must be at least partly
// selected.
bool TaeRenderAgg::SkipItem(IaeFormattedItemVectorAGG& Item) {
  if (Item.GetInvisible() || Item.GetNoRenderEndingWhitespace() || Item.GetEmptyParagraph() ||
      (Item.GetOverflow() && FSkipOverflow))
    return true;
  if (!Item.GetVisibleWithoutCaret() && Item.GetParagraphIndex() != FRendering->Formatter().ActiveParaIndex())
    return true;
  return FRendering->SelectedTextOnly() && ItemSelectionState(Item) == 0;
}

// A factor from 0 to 1 that the style functions multiply by the attribute's alpha. A caret-only
// item in the active paragraph gets 0.25, so with an alpha of 200 it is drawn at 50. While the
// selection is hidden such an item gets 0 and disappears.
double TaeRenderAgg::ItemOpacity(IaeFormattedItemVectorAGG& Item) {
  if (Item.GetVisibleWithoutCaret()) return 1.0;
  if (!FHideSelection && Item.GetParagraphIndex() == FRendering->Formatter().ActiveParaIndex()) return 0.25;
  return 0;
}

// Returns 0 for not selected, 1 for partly and 2 for wholly selected; callers rely on these
// numbers. Both ends are inclusive: an item at offset 10 with five characters covers 10 to 14, so
// a selection of 12 to 20 gives 1 and one of 8 to 14 gives 2. An item in the highlighted template
// style counts as wholly selected whatever the character range.
int32_t TaeRenderAgg::ItemSelectionState(IaeFormattedItemVectorAGG& Item) {
  if (FHilightTemplateStyle >= 0 && Item.GetAttributes() != nullptr &&
      Item.GetAttributes()->TemplateStyle() == FHilightTemplateStyle)
    return 2;
  const TaeRenderJob& J = *FRendering;
  if (!J.SelectionExists() || Item.GetNonEditItem()) return 0;
  const int32_t A = Item.GetOffsetInText(), B = A + int32_t(Item.GetText().size()) - 1;
  const int32_t First = J.SelectedCharFirst(), Last = J.SelectedCharLast();
  if (First <= A && Last >= B) return 2;
  if ((First >= A && First <= B) || (Last >= A && Last <= B)) return 1;
  return 0;
}

// Finds the smallest span that holds every selected glyph, in layout units relative to the item.
// Both results are 0 when no glyph is selected.
void TaeRenderAgg::GetSelectedXRange(IaeFormattedItemVectorAGG& Item, double& X1, double& X2) {
  const TaeRenderJob& J = *FRendering;
  bool Any = false;
  X1 = X2 = 0;
  const int32_t Offset = Item.GetOffsetInText();
  for (const TaeGlyphXAdvance& G : Item.GetGlyphXAdvances()) {
    const int32_t Pos = Offset + G.CharIndex0;
    if (Pos < J.SelectedCharFirst() || Pos > J.SelectedCharLast()) continue;
    // An advance may be negative, in which case the glyph extends to the left: X = 20 with an
    // advance of -8 covers 12 to 20.
    const double S = G.X + std::min(G.Advance, 0.0f), E = G.X + std::max(G.Advance, 0.0f);
    if (!Any) {
      X1 = S;
      X2 = E;
      Any = true;
    } else {
      X1 = std::min(X1, S);
      X2 = std::max(X2, E);
    }
  }
}

// ComposeItems uses this test to put an item off and DrawOversizedItems uses it to pick items up.
// Both must use the same test, or an item would be drawn twice or not at all.
bool TaeRenderAgg::IsOversizedItem(IaeFormattedItemVectorAGG& Item) const {
  const TRectF B = Item.GetLayoutBounds();
  return Round(double(B.Width()) * B.Height() * FScale) > RenderMaxMaskedItemPixels;
}

// Maps the item's origin to the bitmap and splits it: the mask is made for the SubPixel part and
// later placed at the whole Pixel.
void TaeRenderAgg::ItemPosition(IaeFormattedItemVectorAGG& Item, TPointF& P, TPoint& Pixel, TPointF& SubPixel) {
  P = Item.GetLayoutOrigin() * FRendering->FinalMatrix();
  TaeRenderAggElements::SubPixelAdjust(P, Pixel, SubPixel);
}

// The offset is rounded to whole pixels so that SubPixel stays valid for the moved shadow. The
// sine is negated because Y grows downwards: an offset of 10 at 45 degrees gives DX = 7 and DY =
// -7, up and to the right.
void TaeRenderAgg::ShadowPosition(IaeFormattedItemVectorAGG& Item, TPointF& P, TPoint& Pixel, TPointF& SubPixel) {
  ItemPosition(Item, P, Pixel, SubPixel);
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  const double O = A.GetShadowOffsetScaled(FRendering->DPIHelper()) * FScale;
  const double Angle = A.ShadowAngle() * 0.017453292519943295;
  const int32_t DX = int32_t(Round(O * std::cos(Angle))), DY = int32_t(Round(-O * std::sin(Angle)));
  P = TPointF(P.X + float(DX), P.Y + float(DY));
  Pixel = TPoint(Pixel.X + DX, Pixel.Y + DY);
}

// Like the other style functions, returns false when the item has nothing to draw in this pass,
// which spares ComposeItems from making a mask.
bool TaeRenderAgg::StyleShadow(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange) {
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  Opacity = ItemOpacity(Item) * A.ShadowAlpha() / 255.0;
  Color = A.ShadowColor();
  UseClipRange = false;
  return A.IsShadowed() && Opacity > 0;
}

// FComposeStrokePositions must be set before the pass; it is what splits the strokes between the
// pass below the text and the one above it.
bool TaeRenderAgg::StyleStroke(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange) {
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  Opacity = ItemOpacity(Item) * A.StrokeAlpha() / 255.0;
  Color = A.StrokeColor();
  UseClipRange = false;
  return FComposeStrokePositions.Contains(A.StrokePosition()) && A.IsStroked() &&
         A.GetStrokeWidth(FRendering->DPIHelper()) > 0 && Opacity > 0;
}

bool TaeRenderAgg::StyleTextFill(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity, bool& UseClipRange) {
  const TaeTextAttributes& A = *Item.GetRenderAttributes();
  Opacity = ItemOpacity(Item) * A.Alpha() / 255.0;
  UseClipRange = false;
  if (Opacity <= 0) return false;
  Ref<IaeFormattedItem> Ref(static_cast<IaeFormattedItem*>(&Item));
  Color = FRendering->Formatter().GetRunRenderTextColor(Ref);
  // The selected text composition draws what is selected, in its own colour.
  if (!FSelectionStyleBackgroundOnly && FRendering->SelectionExists() && FRendering->HighlightText().a != 0) {
    const int32_t State = ItemSelectionState(Item);
    if (State == 2) return false;
    if (State == 1) UseClipRange = true;
  }
  return true;
}

// Has two uses. With a hidden selection it gives the item's own colour and opacity; otherwise it
// gives the highlight text colour, whose alpha replaces the item's opacity.
bool TaeRenderAgg::StyleSelectionTextFill(IaeFormattedItemVectorAGG& Item, TColor& Color, double& Opacity,
                                          bool& UseClipRange) {
  const int32_t State = ItemSelectionState(Item);
  if (State == 0) return false;
  UseClipRange = State == 1;
  if (FHideSelection) {
    const TaeTextAttributes& A = *Item.GetRenderAttributes();
    Color = A.Color();
    Opacity = ItemOpacity(Item) * A.Alpha() / 255.0;
    return Opacity > 0;
  }
  const TAggColor H = FRendering->HighlightText();
  // Packs red into the lowest byte: r = 0x33, g = 0x66, b = 0x99 becomes 0x996633.
  Color = TColor(H.r) | TColor(H.g) << 8 | TColor(H.b) << 16;
  Opacity = H.a / 255.0;
  return true;
}

// Goes with StyleTextFill; ClipRangeInside goes with StyleSelectionTextFill. Both compute the same
// range and differ only in Mode, so the two passes complement each other on a partly selected
// item.
void TaeRenderAgg::ClipRangeOutside(IaeFormattedItemVectorAGG& Item, double& X1, double& X2, int32_t& Mode) {
  GetSelectedXRange(Item, X1, X2);
  Mode = 1;
}

void TaeRenderAgg::ClipRangeInside(IaeFormattedItemVectorAGG& Item, double& X1, double& X2, int32_t& Mode) {
  GetSelectedXRange(Item, X1, X2);
  Mode = 2;
}

// Runs one pass over all items. IsEffect keeps shadows and strokes out of the bounds without
// effects. ClipRangeProc may be null when the style function never asks for a clip range.
void TaeRenderAgg::ComposeItems(TStyleFn StyleFn, TPositionFn PositionProc, TMaskFn MaskFn, TClipRangeFn ClipRangeProc,
                                bool IsEffect) {
  TaeRenderJob& J = *FRendering;
  const TkvBitmapData& Dest = J.Dest();
  const TRect DestRect = Dest.Bounds();
  for (const Ref<IaeFormattedItemVectorAGG>& ItemRef : J.Items()) {
    IaeFormattedItemVectorAGG& Item = *ItemRef;
    if (SkipItem(Item)) continue;
    // Tested before the style function, so the flag is set even if this pass would not have drawn
    // the item.
    if (IsOversizedItem(Item)) {
      FSkippedOversizedItems = true;
      continue;
    }
    TColor Color = 0;
    double Opacity = 0;
    bool UseClipRange = false;
    if (!(this->*StyleFn)(Item, Color, Opacity, UseClipRange)) continue;
    TPointF P, SubPixel;
    TPoint Pixel;
    (this->*PositionProc)(Item, P, Pixel, SubPixel);
    const TRectF LB = Item.GetLayoutBounds();
    const TPointF O = Item.GetLayoutOrigin();
    const float S = float(FScale);
    // Rebuilt from P rather than mapped from the layout, because PositionProc may have moved the
    // item, as it does for shadows.
    const TRectF BoxF(P.X + (LB.Left - O.X) * S, P.Y + (LB.Top - O.Y) * S, P.X + (LB.Right - O.X) * S,
                      P.Y + (LB.Bottom - O.Y) * S);
    const TRect Box = RoundRect(BoxF);
    const int32_t TX = int32_t(std::trunc(double(Pixel.X))), TY = int32_t(std::trunc(double(Pixel.Y)));
    // The same box relative to the item's pixel, which is the coordinate system the masks use: a
    // left edge at 103 with the pixel at 100 gives 3.
    const TRect LinePixels(Box.Left - TX, Box.Top - TY, Box.Right - TX, Box.Bottom - TY);
    if (FClip) {
      const TaeTextAttributes& A = *Item.GetRenderAttributes();
      // The layout box does not bound the ink, so it is widened before the test. An item of height
      // 20 with a stroke of 2 and a shadow radius of 5 at scale 2 gets (20 + 2 + 5) * 2 = 54
      // pixels on each side.
      double Margin = std::ceil(Item.GetHeight());
      if (A.IsStroked()) Margin += std::ceil(A.GetStrokeWidth(J.DPIHelper()));
      if (A.IsShadowed()) Margin += std::ceil(A.GetShadowRadius(J.DPIHelper()));
      const int32_t M = int32_t(std::ceil(Margin * FScale));
      const TRect Grown(Box.Left - M, Box.Top - M, Box.Right + M, Box.Bottom + M);
      if (!Grown.IntersectsWith(DestRect)) continue;
    }
    Ref<IaeCachedBitmap> Mask = (FElements->*MaskFn)(Item, SubPixel, LinePixels);
    if (!Mask || Mask->GetIsEmpty()) continue;
    const TkvBitmapData MaskData = Mask->GetBitmapData();
    const TRect PB = Mask->GetPathBounds();
    // The path bounds are relative to Pixel. With Pixel at (100, 50), bounds starting at (-2, -15)
    // and a 40 by 20 mask, the target covers 98 to 138 across and 35 to 55 down.
    const TRect Target(Pixel.X + PB.Left, Pixel.Y + PB.Top, Pixel.X + PB.Left + MaskData.Width,
                       Pixel.Y + PB.Top + MaskData.Height);
    if (Target.IntersectsWith(DestRect)) {
      TRect ClipRect;
      int32_t Mode = 0;
      if (UseClipRange && ClipRangeProc) {
        double X1 = 0, X2 = 0;
        (this->*ClipRangeProc)(Item, X1, X2, Mode);
        ClipRect = TRect(0, 0, MaskData.Width, MaskData.Height);
        // Turns layout units into mask columns: X1 = 10 at scale 2 with PB.Left = -2 gives 20 + 2
        // = 22. The range is clamped to the mask's width.
        ClipRect.Left = std::max<int32_t>(0, int32_t(Round(X1 * FScale - PB.Left)));
        ClipRect.Right = std::min<int32_t>(ClipRect.Right, int32_t(Round(X2 * FScale - PB.Left)));
      }
      BlendColorThroughMask(MaskData, Dest, Target.Left, Target.Top, Color, uint8_t(Round(Opacity * 255)), ClipRect,
                            Mode);
    }
    // Done even when the target misses the bitmap, so the bounds tell where the text lies and not
    // just what was visible. Items dropped by the FClip test above do not count.
    J.UpdateRasterBounds(Target);
    if (!IsEffect) J.UpdateRasterBoundsNoEffects(Target);
  }
}

// Joins neighbouring items of one line that share background colour and alpha into one rectangle.
// Painted one by one, translucent boxes would come out darker where they overlap.
void TaeRenderAgg::DrawTextBackgrounds() {
  TaeRenderJob& J = *FRendering;
  TAgg2D& Agg = J.GetAndInitAgg();
  J.FinalizeTransform(Agg);
  Agg.NoLine();
  const auto& Items = J.Items();
  for (size_t i = 0; i < Items.size();) {
    IaeFormattedItemVectorAGG& Item = *Items[i];
    const TColor BG = Item.GetRenderAttributes()->BGColor();
    if (BG == clNone || SkipItem(Item)) {
      ++i;
      continue;
    }
    const int32_t A = int32_t(Round(ItemOpacity(Item) * Item.GetRenderAttributes()->Alpha()));
    if (A == 0) {
      ++i;
      continue;
    }
    TRectF U = Item.GetLayoutBounds();
    size_t j = i + 1;
    for (; j < Items.size(); ++j) {
      IaeFormattedItemVectorAGG& N = *Items[j];
      // The rounded alpha is compared because it is the value painted. The item that ends the run
      // is not consumed; the outer loop starts again with it.
      if (N.GetLineIndex() != Item.GetLineIndex() || SkipItem(N) || N.GetRenderAttributes()->BGColor() != BG ||
          int32_t(Round(ItemOpacity(N) * N.GetRenderAttributes()->Alpha())) != A)
        break;
      const TRectF R = N.GetLayoutBounds();
      U = TRectF(std::min(U.Left, R.Left), std::min(U.Top, R.Top), std::max(U.Right, R.Right),
                 std::max(U.Bottom, R.Bottom));
    }
    Agg.FillColor(GDIColorToAgg(BG, uint8_t(A)));
    AggRectangle(Agg, U, false);
    double L = U.Left, T = U.Top, R = U.Right, B = U.Bottom;
    // The rectangle was given in layout units, while the raster bounds need pixels, so its corners
    // go through the same transform.
    Agg.WorldToScreen(L, T);
    Agg.WorldToScreen(R, B);
    const TRect Raster = OuterPixels(std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B));
    J.UpdateRasterBounds(Raster);
    J.UpdateRasterBoundsNoEffects(Raster);
    i = j;
  }
}

// Draws one shape behind all consecutive items of a tag on a line, so a tag broken over two lines
// gets two. Coordinates are mapped to pixels here and not by the drawer.
void TaeRenderAgg::DrawTagBackgrounds(bool SelectedLook) {
  TaeRenderJob& J = *FRendering;
  TAgg2D& Agg = J.GetAndInitAgg();
  const auto& Items = J.Items();
  for (size_t i = 0; i < Items.size();) {
    IaeFormattedItemVectorAGG& Item = *Items[i];
    if (Item.GetImmutableType() != itTagText || Item.GetInvisible() || (FSkipOverflow && Item.GetOverflow()) ||
        (J.SelectedTextOnly() && ItemSelectionState(Item) != 2)) {
      ++i;
      continue;
    }
    const String Guid = Item.GetImmutableGUID();
    TRectF U = Transform(Item.GetLayoutBoundsPadded(), J.FinalMatrix());
    size_t j = i + 1;
    for (; j < Items.size(); ++j) {
      IaeFormattedItemVectorAGG& N = *Items[j];
      if (N.GetImmutableType() != itTagText || N.GetImmutableGUID() != Guid || N.GetLineIndex() != Item.GetLineIndex())
        break;
      const TRectF R = Transform(N.GetLayoutBoundsPadded(), J.FinalMatrix());
      U = TRectF(std::min(U.Left, R.Left), std::min(U.Top, R.Top), std::max(U.Right, R.Right),
                 std::max(U.Bottom, R.Bottom));
    }
    const TRect R = RoundRect(U);
    // The first item decides the look of the whole shape, and it has to be wholly selected.
    const bool Selected = SelectedLook && ItemSelectionState(Item) == 2;
    Agg.FillColor(Selected ? J.TagFillSelected() : J.TagFill());
    Agg.LineColor(Selected ? J.TagStrokeSelected() : J.TagStroke());
    Agg.LineWidth(2 * FScale);
    // A radius of half the height makes both ends semicircles.
    Agg.RoundedRect(R.Left, R.Top, R.Right, R.Bottom, R.Height() / 2.0);
    i = j;
  }
}

void TaeRenderAgg::DrawSelectionBackground() {
  TaeRenderJob& J = *FRendering;
  TAgg2D& Agg = J.GetAndInitAgg();
  Agg.NoLine();
  Agg.FillColor(J.HighlightFill());
  for (const Ref<IaeFormattedItemVectorAGG>& ItemRef : J.Items()) {
    IaeFormattedItemVectorAGG& Item = *ItemRef;
    // Tags are left out because DrawTagBackgrounds has already painted their selected look.
    if (Item.GetInvisible() || (FSkipOverflow && Item.GetOverflow()) || Item.GetImmutableType() == itTagText) continue;
    const int32_t State = ItemSelectionState(Item);
    if (State == 0) continue;
    TRectF LB = Item.GetLayoutBounds();
    if (State == 1) {
      double X1, X2;
      GetSelectedXRange(Item, X1, X2);
      // Saved before LB.Left is overwritten, since both edges are measured from it: Left = 100
      // with X1 = 12 and X2 = 30 gives 112 to 130.
      const float Left = LB.Left;
      LB.Left = float(Left + X1);
      LB.Right = float(Left + X2);
    }
    // Whole pixels keep neighbouring items tidy: two boxes that share an edge round it to the same
    // column, leaving neither a gap nor a doubly painted strip.
    const TRect R = RoundRect(Transform(LB, J.FinalMatrix()));
    if (R.IsEmpty()) continue;
    if (FUsePatternSelection)
      DrawPatternSelection(R);
    else
      Agg.Rectangle(R.Left, R.Top, R.Right, R.Bottom);
  }
}

void TaeRenderAgg::DrawPatternSelection(const TRect& R) {
  const TkvBitmapData& Dest = FRendering->Dest();
  // The scan lines are written directly below, so the rectangle must first be cut to the bitmap.
  const TRect C(std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Dest.Width),
                std::min(R.Bottom, Dest.Height));
  if (C.IsEmpty()) return;
  auto Wash = [](uint8_t* P, TAlphaColor W) {
    const int32_t WA = int32_t(W >> 24);
    const int32_t WC[3] = {int32_t(W & 0xFF), int32_t((W >> 8) & 0xFF), int32_t((W >> 16) & 0xFF)};
    // Moves each channel towards the wash colour by WA / 256: from 100 towards 200 with WA = 128
    // gives 100 + 50 = 150.
    for (int c = 0; c < 3; ++c) P[c] = uint8_t(P[c] + (((WC[c] - P[c]) * WA) >> 8));
    const int32_t A = P[3];
    // Combines the two coverages: 128 over 128 gives 256 - 64 = 192. The added 255 keeps the
    // result within a byte: for 255 over 255 it subtracts 255 and leaves 255, while without it the
    // subtraction would be 254 and the sum of 256 would wrap to 0.
    P[3] = uint8_t(WA + A - ((WA * A + 255) >> 8));
  };
  for (int32_t Y = C.Top; Y < C.Bottom; ++Y) {
    uint8_t* P = Dest.GetScanLine(Y) + int64_t(C.Left) * 4;
    for (int32_t X = C.Left; X < C.Right; ++X, P += 4) {
      Wash(P, FRendering->SelPatternColorDark());
      Wash(P, FRendering->SelPatternColorLight());
    }
  }
}

void TaeRenderAgg::DrawMisspelledUnderlines() {
  TaeRenderJob& J = *FRendering;
  const TkvBitmapData& Dest = J.Dest();
  // Draws the falling strokes first and then the rising ones, with a period of four pixels: from
  // (10, 50) to (12, 52), then from (12, 52) to (14, 50). The height is two pixels at any scale;
  // only the band's top, left and right are used.
  auto Zigzag = [&Dest](const TRect& Band, uint32_t Color, uint8_t Alpha) {
    for (int32_t X = Band.Left; X < Band.Right; X += 4)
      DrawLineAA(Dest, Color, Alpha, X, Band.Top, X + 2, Band.Top + 2);
    for (int32_t X = Band.Left + 2; X < Band.Right; X += 4)
      DrawLineAA(Dest, Color, Alpha, X, Band.Top + 2, X + 2, Band.Top);
  };
  for (const Ref<IaeFormattedItemVectorAGG>& ItemRef : J.Items()) {
    IaeFormattedItemVectorAGG& Item = *ItemRef;
    // A negative Misspelled value means the item is not marked. The null test has to come first.
    if (Item.GetAttributes() == nullptr || Item.GetAttributes()->Misspelled() < 0 || SkipItem(Item)) continue;
    const TRectF LB = Item.GetLayoutBounds();
    const float Y = Item.GetLayoutOrigin().Y;
    TRect Band = RoundRect(Transform(TRectF(LB.Left, Y, LB.Right, Y + 2), J.FinalMatrix()));
    if (!Band.IntersectsWith(Dest.Bounds())) continue;
    // The pale line goes down first and the coloured one a pixel lower over it, which keeps the
    // mark readable on dark backgrounds.
    Zigzag(Band, 0xFFFFFF, 180);
    Band = TRect(Band.Left, Band.Top + 1, Band.Right, Band.Bottom + 1);
    Zigzag(Band, 0x0000FF, 200);
  }
}

// Fills the glyph outlines directly, so no mask of the item's size is needed. Only the fill is
// drawn, in the item's own colour: strokes, shadows and the selected text colour do not apply to
// these items.
void TaeRenderAgg::DrawOversizedItems() {
  TaeRenderJob& J = *FRendering;
  TAgg2D& Agg = J.GetAndInitAgg();
  Agg.NoLine();
  // Uses the drawer's current transform, so it must be called while that of the measured shape is
  // still set. All four corners are mapped, which keeps the bounds right under rotation too.
  auto RasterOf = [&Agg](const TAggRectD& B) {
    double X[4] = {B.x1, B.x2, B.x1, B.x2}, Y[4] = {B.y1, B.y1, B.y2, B.y2};
    for (int k = 0; k < 4; ++k) Agg.WorldToScreen(X[k], Y[k]);
    return OuterPixels(*std::min_element(X, X + 4), *std::min_element(Y, Y + 4), *std::max_element(X, X + 4),
                       *std::max_element(Y, Y + 4));
  };
  for (const Ref<IaeFormattedItemVectorAGG>& ItemRef : J.Items()) {
    IaeFormattedItemVectorAGG& Item = *ItemRef;
    if (SkipItem(Item) || !IsOversizedItem(Item)) continue;
    const TaeTextAttributes& A = *Item.GetRenderAttributes();
    const int32_t Alpha = int32_t(Round(ItemOpacity(Item) * A.Alpha()));
    if (Alpha == 0) continue;
    const TAggPathStorageList* Paths = nullptr;
    std::vector<TPointF> Translations;
    Item.GetGlyphPathsAgg(Paths, Translations);
    const TPointF O = Item.GetLayoutOrigin();
    Agg.FillColor(GDIColorToAgg(A.Color(), uint8_t(Alpha)));
    // Paths and translations are paired by index, so the shorter list sets the count; no paths
    // means no glyphs.
    const size_t N = Paths ? std::min(Paths->size(), Translations.size()) : 0;
    for (size_t i = 0; i < N; ++i) {
      const TAggPathStorage* Path = (*Paths)[i].get();
      if (Path == nullptr || Path->total_vertices() == 0) continue;
      // Each glyph starts from a fresh transform, or the translations of earlier glyphs would add
      // up. Both moves are in layout units and therefore come before the final transform.
      Agg.ResetTransformations();
      Agg.Translate(O.X, O.Y);
      Agg.Translate(Translations[i].X, Translations[i].Y);
      J.FinalizeTransform(Agg);
      Agg.ResetPath();
      Agg.AddPath(*Path);
      Agg.DrawPath(dpfFillOnly);
      TAggRectD B;
      if (AggPathBounds(*Path, B)) {
        const TRect R = RasterOf(B);
        J.UpdateRasterBounds(R);
        J.UpdateRasterBoundsNoEffects(R);
      }
    }
    // The bars are not drawn here; only where they lie counts.
    Agg.ResetTransformations();
    Agg.Translate(O.X, O.Y);
    J.FinalizeTransform(Agg);
    auto Bar = [&](void (*Rect)(IaeFormattedItem&, double&, double&, double&, double&)) {
      TAggRectD B;
      Rect(Item, B.x1, B.y1, B.x2, B.y2);
      const TRect R = RasterOf(B);
      J.UpdateRasterBounds(R);
      J.UpdateRasterBoundsNoEffects(R);
    };
    if (A.IsUnderline()) Bar(&TaeRenderAggElements::GetUnderscoreRect);
    if (A.IsStrikethrough()) Bar(&TaeRenderAggElements::GetStrikethroughRect);
  }
}

// Estimates the area from layout boxes alone, without making masks or drawing. The estimate is
// generous on purpose of its use: it sizes the bitmap that Render then fills. Throws when the
// formatter has no finished layout.
TaeRenderBoundsInfo TaeRenderAgg::GetRasterBoundsFast(TaeTextFormatterWin& Formatter, const TPointF& OriginOffset,
                                                      const TRectF& ClientClipping) {
  if (!Formatter.Formatted()) throw Exception(u"Formatter is not valid.");
  TRectF U;
  bool Have = false;
  for (const Ref<IaeFormattedItem>& Item : Formatter.GetAllFormattedItems()) {
    if (Item->GetInvisible() || (FSkipOverflow && Item->GetOverflow())) continue;
    const TaeTextAttributes* A = Item->GetRenderAttributes();
    TRectF R = Item->GetLayoutBounds();
    // Glyphs can reach beyond their layout box, so half its height is added on every side: a box
    // of 100 by 20 at the origin becomes -10 to 110 across and -10 to 30 down.
    const float H = R.Height() / 2;
    R.Inflate(H, H);
    if (A != nullptr && A->HasOutsideStroke()) {
      const float W = float(A->GetStrokeWidth(*FDPIHelper));
      R.Inflate(W, W);
    }
    UniteF(U, Have, R);
    // R already includes the stroke, so the shadow's area covers the shadow of the stroke as well.
    // It is united with the text's area and does not replace it.
    if (A != nullptr && A->IsShadowed()) {
      const float Radius = float(A->GetShadowRadius(*FDPIHelper));
      R.Inflate(Radius, Radius);
      const double O = A->GetShadowOffset(*FDPIHelper), Angle = A->ShadowAngle() * 0.017453292519943295;
      R.Offset(float(O * std::cos(Angle)), float(-O * std::sin(Angle)));
      UniteF(U, Have, R);
    }
  }
  TaeRenderBoundsInfo Info;
  if (Have) {
    const float S = float(FScale);
    // Only the layout is scaled; OriginOffset is already in pixels.
    U = TRectF(U.Left * S + OriginOffset.X, U.Top * S + OriginOffset.Y, U.Right * S + OriginOffset.X,
               U.Bottom * S + OriginOffset.Y);
    Info.UnclippedRender = U;
    Info.UnclippedRender.Inflate(1, 1);
    if (!ClientClipping.IsEmpty()) {
      const TRectF Before = U;
      U = TRectF(std::max(U.Left, ClientClipping.Left), std::max(U.Top, ClientClipping.Top),
                 std::min(U.Right, ClientClipping.Right), std::min(U.Bottom, ClientClipping.Bottom));
      // Compared before the widening to whole pixels, so the flag tells whether the clipping
      // rectangle itself cut anything off.
      Info.ContentClipped = !(U == Before);
    }
  }
  if (Have && !U.IsEmpty()) {
    TRect B = OuterPixels(U.Left, U.Top, U.Right, U.Bottom);
    // Limits the bitmap's size by cutting at the right and bottom; the top left corner stays, so
    // the offset computed below remains correct.
    B.Right = B.Left + std::min(B.Width(), RenderMaxBitmapSide);
    B.Bottom = B.Top + std::min(B.Height(), RenderMaxBitmapSide);
    Info.BitmapBounds = B;
  }
  Info.BitmapSize = TSize(Info.BitmapBounds.Width(), Info.BitmapBounds.Height());
  // Moves the origin so that the bitmap's corner becomes (0, 0): an offset of 50 with bounds
  // starting at 38 renders at 12.
  Info.BitmapInternalRenderOffset =
      TPointF(OriginOffset.X - float(Info.BitmapBounds.Left), OriginOffset.Y - float(Info.BitmapBounds.Top));
  return Info;
}

// Keeps the unclipped area and the clipping flag in the renderer, so they can be read after either
// RenderFullToBitmap overload.
TaeRenderBoundsInfo TaeRenderAgg::FullRenderBounds(TaeTextFormatterWin& Formatter, const TPointF& OriginOffset,
                                                   const TRectF& ClientClipping) {
  const TaeRenderBoundsInfo Info = GetRasterBoundsFast(Formatter, OriginOffset, ClientClipping);
  FLastRenderFullToBitmapUnclipped = Info.UnclippedRender;
  FLastRenderFullToBitmapContentWasClipped = Info.ContentClipped;
  return Info;
}

// Resizes Dest, clears it and renders into it. The returned point is where the bitmap's top left
// corner belongs, in the coordinates of OriginOffset.
TPoint TaeRenderAgg::RenderFullToBitmap(TkvBitmap& Dest, const TPointF& OriginOffset, const TRectF& ClientClipping,
                                        TaeTextFormatterWin& Formatter, TAlphaColor ClearColor) {
  const TaeRenderBoundsInfo Info = FullRenderBounds(Formatter, OriginOffset, ClientClipping);
  // At least one pixel each way, so an empty text still gives a valid, cleared bitmap.
  Dest.SetSize(std::max(Info.BitmapSize.cx, 1), std::max(Info.BitmapSize.cy, 1));
  TBitmapMapping Mapping;
  // If the bitmap cannot be mapped, nothing is drawn, but the size is already set and the position
  // is still returned.
  if (Mapping.Map(Dest, TMapAccess::Write)) {
    Render(TkvBitmapData::Create(Mapping.Data()), Formatter, Info.BitmapInternalRenderOffset, false, ClearColor, true,
           false, false);
  }
  return TPoint(Info.BitmapBounds.Left, Info.BitmapBounds.Top);
}

// Does the same for a surface, whose memory can be written directly and needs no mapping; its
// pixels are taken as BGRA.
TPoint TaeRenderAgg::RenderFullToBitmap(TBitmapSurface& Dest, const TPointF& OriginOffset, const TRectF& ClientClipping,
                                        TaeTextFormatterWin& Formatter, TAlphaColor ClearColor) {
  const TaeRenderBoundsInfo Info = FullRenderBounds(Formatter, OriginOffset, ClientClipping);
  Dest.SetSize(std::max(Info.BitmapSize.cx, 1), std::max(Info.BitmapSize.cy, 1));
  Render(TkvBitmapData::Create(Dest.Bits(), Dest.Pitch(), Dest.Width(), Dest.Height(), TPixelFormat::BGRA), Formatter,
         Info.BitmapInternalRenderOffset, false, ClearColor, true, false, false);
  return TPoint(Info.BitmapBounds.Left, Info.BitmapBounds.Top);
}
