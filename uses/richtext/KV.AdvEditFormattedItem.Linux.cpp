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

TPointF TaeFormattedItemWin::GetLayoutOrigin() {
  return TPointF(FData.Left, FData.Top + FData.Height - FData.PixelDescent);
}

TPointF TaeFormattedItemWin::GetBottomLeftMenuPos() {
  return TPointF(FData.Left, FData.Top + FData.Height + FData.PixelDescent + FData.SuperSubAdjust + 1);
}

bool TaeFormattedItemWin::GetIsLineBreak() {
  if (!IsBreakText(FData.Text)) return false;
  return !FData.NextVisibleItem || FData.NextVisibleItem->GetLineIndex() != FData.LineIndex;
}

void TaeFormattedItemWin::GetCaretDims(float& Offset, float& Height) {
  Offset = FData.PixelDescent + FData.SuperSubAdjust;
  Height = FData.Height;
}

float TaeFormattedItemWin::UnderscorePosition() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  return -float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsUnderscorePosition);
}

float TaeFormattedItemWin::StrikethroughPosition() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  return -float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsStrikeoutPosition);
}

float TaeFormattedItemWin::UnderscoreSize() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  float S = float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsUnderscoreSize);
  return S <= 0 ? 1.0f : S;
}

float TaeFormattedItemWin::StrikethroughSize() {
  assert(FData.OutlineTextMetricPtr && "outline metrics of a measured item");
  return float(FData.OutlineTextMetricPtr->ItemMeasurements.otmsStrikeoutSize);
}

void TaeFormattedItemWin::GetTextDataPosition1(int32_t& FirstOffsetInText, int32_t& LastOffsetInText) {
  FirstOffsetInText = FData.OffsetInText;
  LastOffsetInText = FData.OffsetInText + int32_t(FData.Text.size()) - 1;
}

bool TaeFormattedItemWin::IsPartOfTextRange1(int32_t Left, int32_t Right) {
  int32_t First, Last;
  GetTextDataPosition1(First, Last);
  return (First <= Left && Left <= Last) || (First <= Right && Right <= Last) || (Left <= First && First <= Right);
}

int32_t TaeFormattedItemWin::CalcRenderBaseFontHash() {
  if (FRenderBaseFontHash != 0) return FRenderBaseFontHash;
  String Font = UseFont();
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
  if (FGlyphPathsAgg) return;
  FGlyphPathsAgg = std::make_unique<TAggPathStorageList>();
  size_t N = FData.Glyphs.size();
  FGlyphXAdvances.assign(N, {});
  FGlyphTranslations.assign(N, {});
  float X = 0;
  for (size_t I = 0; I < N; ++I) {
    float Advance = I < FData.AdvanceWidths.size() ? float(FData.AdvanceWidths[I]) : 0;
    FGlyphXAdvances[I] = {X, Advance, -1};
    if (FData.RenderAttributes && FData.DPIHelper)
      FGlyphPathsAgg->push_back(TaeTrueTypeWinGlyphToAggPath::CreateGlyphPathDataAGG(
          *FData.RenderAttributes, FData.OverrideFont, FData.DPIHelper, FData.Glyphs[I], Hinting()));
    else
      FGlyphPathsAgg->push_back(std::make_unique<agg::path_storage>());
    GOFFSET O = I < FData.GlyphOffsets.size() ? FData.GlyphOffsets[I] : GOFFSET{};
    FGlyphTranslations[I] = TPointF(float(O.du) + X, float(O.dv));
    X += Advance;
  }
  for (size_t C = 0; C < FData.Text.size() && C < FData.Clust.size(); ++C)
    if (FData.Clust[C] < N) FGlyphXAdvances[FData.Clust[C]].CharIndex0 = int32_t(C);
  // Glyphs without a character take the previous one's in logical order.
  int32_t Previous = 0;
  auto Inherit = [&](size_t I) {
    if (FGlyphXAdvances[I].CharIndex0 < 0) FGlyphXAdvances[I].CharIndex0 = Previous;
    Previous = FGlyphXAdvances[I].CharIndex0;
  };
  if (FData.ScriptAnalysis.fRTL())
    for (size_t I = N; I-- > 0;) Inherit(I);
  else
    for (size_t I = 0; I < N; ++I) Inherit(I);
}

const std::vector<TaeGlyphXAdvance>& TaeFormattedItemWin::GetGlyphXAdvances() {
  BuildGlyphPaths();
  return FGlyphXAdvances;
}

void TaeFormattedItemWin::GetGlyphPathsAgg(const TAggPathStorageList*& GlyphPaths,
                                           std::vector<TPointF>& GlyphTranslations) {
  BuildGlyphPaths();
  GlyphPaths = FGlyphPathsAgg.get();
  GlyphTranslations = FGlyphTranslations;
}

void TaeFormattedItemWin::CopyRunGlyphPathsAgg(TAggPathStorageList& Dest, bool TranslateToRunOrigin) {
  TPointF Origin = TranslateToRunOrigin ? GetLayoutOrigin() : TPointF();
  float X = 0;
  for (size_t I = 0; I < FData.Glyphs.size(); ++I) {
    std::unique_ptr<agg::path_storage> P =
        FData.RenderAttributes && FData.DPIHelper
            ? TaeTrueTypeWinGlyphToAggPath::CreateGlyphPathDataAGG(*FData.RenderAttributes, FData.OverrideFont,
                                                                   FData.DPIHelper, FData.Glyphs[I], Hinting())
            : std::make_unique<agg::path_storage>();
    GOFFSET O = I < FData.GlyphOffsets.size() ? FData.GlyphOffsets[I] : GOFFSET{};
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
  if (FData.RenderAttributes && FData.RenderAttributes->IsSuperscript()) H += std::fabs(FData.SuperSubAdjust);
  return H;
}

uint32_t TaeFormattedItemWin::RenderHash() {
  assert(FData.RenderAttributes && FData.DPIHelper && "render hashes of a formatted item");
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

void TaeFormattedItemWin::Recycle() {
  // Copying an empty record resets every field and empties the texts and arrays in place,
  // keeping their buffers.
  static const TaeFormatterItemData Empty;
  FData = Empty;
  FRenderBaseFontHash = 0;
  FGlyphPathsAgg.reset();
  FGlyphTranslations.clear();
  FGlyphXAdvances.clear();
}

Ref<IaeFormattedItemWin> NewFormattedItemWin() { return Ref<IaeFormattedItemWin>(new TaeFormattedItemWin); }
