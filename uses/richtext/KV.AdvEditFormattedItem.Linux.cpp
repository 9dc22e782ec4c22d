/*
 * Answers geometry, font and drawing queries for one formatted run of text from the record in
 * FData. Glyph outlines, pen positions and translations are built together on first demand and
 * kept, as is the base font hash, so later calls are cheap. Those cached results describe FData as
 * it was when they were built; recycling the item drops them, and that has to happen before the
 * item serves other text. The copying methods bypass the cache and hand out fresh outlines.
 */
#include "KV.AdvEditFormattedItem.Linux.h"

#include <agg_trans_affine.h>

#include <cmath>

#include "KV.AdvEditGlyphPathsAGG.Linux.h"
#include "KV.AdvEditGlyphPathsFMX.Linux.h"
#include "KV.AdvEditTrueTypeGlyphs.Linux.h"
#include "KV.PolygonWrap.h"
#include "KV.UndoStack.h"
#include "System.Variants.h"

namespace {

// The whole text must be one of these single characters; a longer run that merely ends in one does
// not match.
bool IsBreakText(const String& T) { return T == u"\u2029" || T == u"\u2028" || T == u" "; }

uint32_t WithOverrideFont(uint32_t Hash, const String& OverrideFont) {
  // The text's UTF-16 units, or the empty-text marker.
  FNVHashUpdateVariant(Variant(OverrideFont), Hash);
  return Hash;
}

}  // namespace

TRectF TaeFormattedItemWin::GetLayoutBounds() {
  return TRectF(FData.Left, FData.Top, FData.Left + FData.Width, FData.Top + FData.Height);
}

TRectF TaeFormattedItemWin::GetLayoutBoundsPadded() {
  const TRectF& P = FData.Padding;
  float L = FData.Left - P.Left, T = FData.Top - P.Top;
  return TRectF(L, T, L + FData.Width + P.Left + P.Right, T + FData.Height + P.Top + P.Bottom);
}

// The left end of the baseline, with y growing downwards: Top 10, Height 20 and PixelDescent 4
// give y = 26.
TPointF TaeFormattedItemWin::GetLayoutOrigin() {
  return TPointF(FData.Left, FData.Top + FData.Height - FData.PixelDescent);
}

TPointF TaeFormattedItemWin::GetBottomLeftMenuPos() {
  return TPointF(FData.Left, FData.Top + FData.Height + FData.PixelDescent + FData.SuperSubAdjust + 1);
}

bool TaeFormattedItemWin::GetIsLineBreak() {
  if (!IsBreakText(FData.Text)) return false;
  // A separator or space counts as a break only when nothing visible follows it on its own line,
  // so a space in mid-line returns false. The last visible item has no successor and counts as a
  // break.
  return !FData.NextVisibleItem || FData.NextVisibleItem->GetLineIndex() != FData.LineIndex;
}

void TaeFormattedItemWin::GetCaretDims(float& Offset, float& Height) {
  Offset = FData.PixelDescent + FData.SuperSubAdjust;
  Height = FData.Height;
}

float TaeFormattedItemWin::UnderscorePosition() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  // Outline metrics measure upwards from the baseline, while layout y grows downwards, hence the
  // sign change: a metric of -2 becomes 2 below the baseline.
  return -float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsUnderscorePosition);
}

float TaeFormattedItemWin::StrikethroughPosition() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  return -float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsStrikeoutPosition);
}

float TaeFormattedItemWin::UnderscoreSize() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  float S = float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsUnderscoreSize);
  // A font reporting no thickness still gets a line one unit thick. StrikethroughSize has no such
  // minimum and returns the metric as it is.
  return S <= 0 ? 1.0f : S;
}

float TaeFormattedItemWin::StrikethroughSize() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  return float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsStrikeoutSize);
}

void TaeFormattedItemWin::GetTextDataPosition1(int32_t& FirstOffsetInText, int32_t& LastOffsetInText) {
  FirstOffsetInText = FData.OffsetInText;
  // The last offset is inclusive: offset 5 with three characters gives 5 to 7. Empty text gives a
  // last offset one below the first, here 5 to 4.
  LastOffsetInText = FData.OffsetInText + int32_t(FData.Text.size()) - 1;
}

bool TaeFormattedItemWin::IsPartOfTextRange1(int32_t Left, int32_t Right) {
  int32_t First, Last;
  GetTextDataPosition1(First, Last);
  // Both ranges are inclusive. The first two tests catch a range that starts or ends inside the
  // item, the third one that covers the item's start. An empty item can match only through the
  // third, when its offset lies within Left to Right.
  return (First <= Left && Left <= Last) || (First <= Right && Right <= Last) || (Left <= First && First <= Right);
}

int32_t TaeFormattedItemWin::CalcRenderBaseFontHash() {
  // Zero stands for "not computed yet". A hash that happens to come out as 0 is simply computed
  // again on the next call, with the same result.
  if (FRenderBaseFontHash != 0) return FRenderBaseFontHash;
  String Font = UseFont();
  // Each step passes the previous hash as the seed of the next, so changing the order or the width
  // of a hashed value changes the result for every font.
  uint32_t H = HashLittle(Font.data(), Font.size() * sizeof(char16_t), 0);
  int32_t Size = FData.RenderAttributes ? TrueTypeGlyphSize(*FData.RenderAttributes) : 0;
  H = HashLittle(&Size, 4, H);
  uint8_t Style = 0;
  if (FData.RenderAttributes)
    Style = uint8_t((FData.RenderAttributes->IsBold() ? 1 : 0) | (FData.RenderAttributes->IsItalic() ? 2 : 0));
  H = HashLittle(&Style, 1, H);
  if (FData.DPIHelper) {
    int32_t Dpi = FData.DPIHelper->GetDPI();
    H = HashLittle(&Dpi, 4, H);
  }
  FRenderBaseFontHash = int32_t(H);
  return FRenderBaseFontHash;
}

bool TaeFormattedItemWin::Hinting() { return FData.DPIHelper && FData.DPIHelper->GetHinting(); }

void TaeFormattedItemWin::BuildGlyphPaths() {
  // The path list doubles as the "already built" mark for all three arrays, so they must be filled
  // and dropped together.
  if (FGlyphPathsAgg) return;
  FGlyphPathsAgg = std::make_unique<TAggPathStorageList>();
  size_t N = FData.Glyphs.size();
  FGlyphXAdvances.assign(N, {});
  FGlyphTranslations.assign(N, {});
  float X = 0;
  for (size_t I = 0; I < N; ++I) {
    float Advance = I < FData.AdvanceWidths.size() ? float(FData.AdvanceWidths[I]) : 0;
    // The -1 marks a glyph that no character has claimed yet; it is replaced before this method
    // returns.
    FGlyphXAdvances[I] = {X, Advance, -1};
    // Without attributes or a DPI helper an empty path is stored, which keeps the path list index
    // for index with Glyphs.
    if (FData.RenderAttributes && FData.DPIHelper)
      FGlyphPathsAgg->push_back(TaeTrueTypeWinGlyphToAggPath::CreateGlyphPathDataAGG(
          *FData.RenderAttributes, FData.OverrideFont, FData.DPIHelper, FData.Glyphs[I], Hinting()));
    else
      FGlyphPathsAgg->push_back(std::make_unique<agg::path_storage>());
    GOFFSET O = I < FData.GlyphOffsets.size() ? FData.GlyphOffsets[I] : GOFFSET{};
    // The pen position is included here but the outline itself stays unmoved. With advances 10 and
    // 12 and du = 1 on the second glyph, that glyph gets x = 11.
    FGlyphTranslations[I] = TPointF(float(O.du) + X, float(O.dv));
    X += Advance;
  }
  // Clust maps a character to its glyph. Several characters may share one, and the last of them
  // wins: Clust {0, 0, 1} gives glyph 0 the index 1 and glyph 1 the index 2.
  for (size_t C = 0; C < FData.Text.size() && C < FData.Clust.size(); ++C)
    if (FData.Clust[C] < N) FGlyphXAdvances[FData.Clust[C]].CharIndex0 = int32_t(C);
  // Glyphs without a character take the previous one's in logical order.
  int32_t Previous = 0;
  auto Inherit = [&](size_t I) {
    if (FGlyphXAdvances[I].CharIndex0 < 0) FGlyphXAdvances[I].CharIndex0 = Previous;
    Previous = FGlyphXAdvances[I].CharIndex0;
  };
  // Right-to-left glyphs are stored in visual order, so their logical order runs from the last
  // glyph to the first. Left to right, three glyphs with Clust {0, 2} start as 0, -1, 1 and end as
  // 0, 0, 1.
  if (FData.ScriptAnalysis.fRTL())
    for (size_t I = N; I-- > 0;) Inherit(I);
  else
    for (size_t I = 0; I < N; ++I) Inherit(I);
}

const std::vector<TaeGlyphXAdvance>& TaeFormattedItemWin::GetGlyphXAdvances() {
  // The returned reference is to the cached array, whose contents are cleared when the item is
  // recycled.
  BuildGlyphPaths();
  return FGlyphXAdvances;
}

void TaeFormattedItemWin::GetGlyphPathsAgg(const TAggPathStorageList*& GlyphPaths,
                                           std::vector<TPointF>& GlyphTranslations) {
  BuildGlyphPaths();
  // The item keeps ownership of the paths, and the pointer dies with the next recycling. The
  // translations are copied out, and the caller has to apply them to place each glyph.
  GlyphPaths = FGlyphPathsAgg.get();
  GlyphTranslations = FGlyphTranslations;
}

void TaeFormattedItemWin::CopyRunGlyphPathsAgg(TAggPathStorageList& Dest, bool TranslateToRunOrigin) {
  TPointF Origin = TranslateToRunOrigin ? GetLayoutOrigin() : TPointF();
  float X = 0;
  for (size_t I = 0; I < FData.Glyphs.size(); ++I) {
    // A new outline is made for each glyph because it is transformed in place and then moved into
    // Dest; using the cached ones would shift or empty them for GetGlyphPathsAgg.
    std::unique_ptr<agg::path_storage> P =
        FData.RenderAttributes && FData.DPIHelper
            ? TaeTrueTypeWinGlyphToAggPath::CreateGlyphPathDataAGG(*FData.RenderAttributes, FData.OverrideFont,
                                                                   FData.DPIHelper, FData.Glyphs[I], Hinting())
            : std::make_unique<agg::path_storage>();
    GOFFSET O = I < FData.GlyphOffsets.size() ? FData.GlyphOffsets[I] : GOFFSET{};
    // With a zero Origin the glyphs lie relative to the run's own baseline start; otherwise they
    // land at their layout position.
    agg::trans_affine_translation T(double(O.du) + X + Origin.X, double(O.dv) + Origin.Y);
    P->transform(T);
    Dest.push_back(std::move(P));
    X += I < FData.AdvanceWidths.size() ? float(FData.AdvanceWidths[I]) : 0;
  }
}

void TaeFormattedItemWin::CopyRunGlyphPathsFMX(TPathDataList& Dest, bool TranslateToRunOrigin) {
  TPointF Origin = TranslateToRunOrigin ? GetLayoutOrigin() : TPointF();
  float X = 0;
  for (size_t I = 0; I < FData.Glyphs.size(); ++I) {
    std::unique_ptr<TPathData> P = FData.RenderAttributes && FData.DPIHelper
                                       ? TaeTrueTypeWinGlyphToFMXPath::CreateGlyphPathDataFMX(
                                             *FData.RenderAttributes, FData.DPIHelper, FData.Glyphs[I], Hinting())
                                       : std::make_unique<TPathData>();
    GOFFSET O = I < FData.GlyphOffsets.size() ? FData.GlyphOffsets[I] : GOFFSET{};
    P->Translate(float(O.du) + X + Origin.X, float(O.dv) + Origin.Y);
    Dest.push_back(std::move(P));
    X += I < FData.AdvanceWidths.size() ? float(FData.AdvanceWidths[I]) : 0;
  }
}

String TaeFormattedItemWin::UseFont() {
  if (!FData.OverrideFont.empty()) return FData.OverrideFont;
  return FData.RenderAttributes ? FData.RenderAttributes->Font() : String();
}

// Tells whether two runs' underline and strikethrough lie at the same height with the same
// thickness. Positions are compared after adding each item's top, so 2 below a top of 10 equals 4
// below a top of 8. The comparison is exact, and it reads the outline metrics even when neither
// line is drawn, so both items must be measured.
bool TaeFormattedItemWin::DrawLinePropertiesEqualTo(const Ref<IaeFormattedItemWin>& Value) {
  TaeTextAttributes* A = GetRenderAttributes();
  TaeTextAttributes* B = Value->GetRenderAttributes();
  if (!A || !B || A->IsUnderline() != B->IsUnderline() || A->IsStrikethrough() != B->IsStrikethrough()) return false;
  return UnderscorePosition() + GetTop() == Value->UnderscorePosition() + Value->GetTop() &&
         UnderscoreSize() == Value->UnderscoreSize() &&
         StrikethroughPosition() + GetTop() == Value->StrikethroughPosition() + Value->GetTop() &&
         StrikethroughSize() == Value->StrikethroughSize();
}

float TaeFormattedItemWin::PaddedWidth() { return FData.Padding.Left + FData.Width + FData.Padding.Right; }
float TaeFormattedItemWin::PaddedHeight() { return FData.Padding.Top + FData.Height + FData.Padding.Bottom; }

float TaeFormattedItemWin::PaddedHeightWithSuperAdjust() {
  float H = PaddedHeight();
  // The adjustment counts by magnitude, whatever its sign: a padded height of 24 with an
  // adjustment of -6 gives 30.
  if (FData.RenderAttributes && FData.RenderAttributes->IsSuperscript()) H += std::fabs(FData.SuperSubAdjust);
  return H;
}

uint32_t TaeFormattedItemWin::RenderHash() {
  assert(FData.RenderAttributes && FData.DPIHelper && "render hashes of a formatted item");
  // The attributes' hash is not given the override font, so it is mixed in here; otherwise runs
  // differing only in that font would share a hash.
  return WithOverrideFont(FData.RenderAttributes->GetFormatCacheHash(*FData.DPIHelper), FData.OverrideFont);
}

uint32_t TaeFormattedItemWin::RenderStrokeHash() {
  assert(FData.RenderAttributes && FData.DPIHelper && "render hashes of a formatted item");
  return WithOverrideFont(FData.RenderAttributes->GetStrokeCacheHash(*FData.DPIHelper), FData.OverrideFont);
}

uint32_t TaeFormattedItemWin::RenderShadowHash() {
  assert(FData.RenderAttributes && FData.DPIHelper && "render hashes of a formatted item");
  return WithOverrideFont(FData.RenderAttributes->GetShadowCacheHash(*FData.DPIHelper), FData.OverrideFont);
}

namespace {

// Sets every field of D as a new record has it, emptying the texts and arrays in place so
// that they keep their buffers. Cheaper than copying an empty record over D, which goes
// through the general copy of each text, array and shared pointer.
void ResetItemData(TaeFormatterItemData& D) {
  // A field added to the record needs its line here (the size check is a reminder).
  static_assert(sizeof(TaeFormatterItemData) == 584, "every field of TaeFormatterItemData is reset below");
  D.Text.clear();
  D.ParagraphIndex = 0;
  D.ImmutableType = itNone;
  D.ImmutableGUID.clear();
  D.Attributes.reset();
  D.FirstInParagraph = D.LastInParagraph = false;
  D.OffsetInText = 0;
  D.EmptyParagraph = false;
  D.Height = D.LineTop = 0;
  D.Padding = TRectF();
  D.Top = D.Left = 0;
  D.LinePixelHeight = D.LineBaseline = 0;
  D.LineIndex = 0;
  D.NextVisibleItem = D.PrevVisibleItem = D.NextRealItem = D.PrevRealItem = nullptr;
  D.ItemOrder = 0;
  D.ParagraphAttributes.reset();
  D.RenderParagraphAttributes.reset();
  D.TagGUID.clear();
  D.VerticalCenter = D.Invisible = D.Overflow = D.NoRenderEndingWhitespace = D.CanBreak = false;
  D.StartsDrawLineStyle = D.EndsDrawLineStyle = false;
  D.RenderAttributes.reset();
  D.Width = D.PixelDescent = 0;
  D.VisibleWithoutCaret = D.IsBullet = D.NonEditItem = false;
  D.GlyphCount = 0;
  D.Glyphs.clear();
  D.Clust.clear();
  D.VisAttrs.clear();
  D.AdvanceWidths.clear();
  D.GlyphOffsets.clear();
  D.GlyphABCs.clear();
  D.ABC = ::ABC{};
  D.OverrideFont.clear();
  D.OutlineTextMetricPtr.reset();
  D.OutlineTextMetricPtrNoSuperSub.reset();
  D.ScriptAnalysis = SCRIPT_ANALYSIS{};
  D.ScriptLogAttrs.clear();
  D.LineTopOffset = D.SuperSubAdjust = 0;
  D.FUseUnderscoreOverrides = D.FUseStrikethroughOverrides = false;
  D.StrikethroughPositionOverride = D.StrikethroughSizeOverride = 0;
  D.UnderscorePositionOverride = D.UnderscoreSizeOverride = 0;
  D.DPIHelper = nullptr;
}

}  // namespace

// Returns the item to an empty state, caches included. RenderHash and its siblings need attributes
// and a DPI helper again before they can be called.
void TaeFormattedItemWin::Recycle() {
  ResetItemData(FData);
  RecycleForRefill();
}

// Drops only what was derived from FData and leaves the record itself for the caller to refill. If
// the path list survived, BuildGlyphPaths would return early and the getters would serve the
// previous text's glyphs.
void TaeFormattedItemWin::RecycleForRefill() {
  FRenderBaseFontHash = 0;
  FGlyphPathsAgg.reset();
  FGlyphTranslations.clear();
  FGlyphXAdvances.clear();
}

Ref<IaeFormattedItemWin> NewFormattedItemWin() { return Ref<IaeFormattedItemWin>(new TaeFormattedItemWin); }
