/*
 * Builds the lookup keys for glyph and run masks, then compares and hashes them. Each Create reads
 * the formatted item and nests a smaller key in a larger one: base details go into the fill keys,
 * a fill key into a stroke key, the stroke run into the shadow run. UpdateHashCode follows the
 * same nesting and passes one running hash through the parts, so the order of the feeds is part of
 * the result. A new field has to be set in Create, compared in operator== and fed to the hash; fed
 * but not compared, it would give equal keys different hashes.
 */
#include "KV.AdvEditRenderBitmapCacheHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KV.UndoStack.h"  // HashLittle

namespace {

// Chains one value into the running hash by its raw bytes, so T must have no padding.
// TShadowDetails, for example, has six bytes of fields in a larger struct; feeding its fields one
// by one keeps the indeterminate padding out of the hash.
template <class T>
void Feed(uint32_t& Hash, const T& Value) noexcept {
  Hash = HashLittle(&Value, sizeof(T), Hash);
}

}  // namespace

TBaseDetails TBaseDetails::Create(double Scale, const TPointF& SubPixel, IaeFormattedItemVectorAGG& FormattedItem) {
  TBaseDetails R;
  R.BaseFontHash = FormattedItem.CalcRenderBaseFontHash();
  R.Scale = Scale;
  R.Subpixel = SubPixel;
  return R;
}

void TBaseDetails::UpdateHashCode(uint32_t& Hash) const noexcept {
  Feed(Hash, BaseFontHash);
  Feed(Hash, Scale);
  Feed(Hash, Subpixel.X);
  Hash = HashLittle(&Subpixel.Y, 4, Hash);
}

// Without a stroke the fields keep their defaults, so leftover join, position or width settings on
// an unstroked item do not split otherwise equal keys.
TStrokeDetails TStrokeDetails::Create(const TaeTextAttributes& ItemRenderAttributes, IkvDPIHelper& DPIHelper) {
  TStrokeDetails R;
  if (ItemRenderAttributes.IsStroked()) {
    R.Width = ItemRenderAttributes.GetStrokeWidth(DPIHelper);
    R.Join = ItemRenderAttributes.StrokeJoin();
    R.Pos = ItemRenderAttributes.StrokePosition();
  }
  return R;
}

void TStrokeDetails::UpdateHashCode(uint32_t& Hash) const noexcept {
  Feed(Hash, Width);
  Feed(Hash, Join);
  Feed(Hash, Pos);
}

TShadowDetails TShadowDetails::Create(const TaeTextAttributes& ItemRenderAttributes, IkvDPIHelper& DPIHelper,
                                      double Scale) {
  TShadowDetails R;
  // Rounded up after scaling: 2.5 at scale 1.5 gives 3.75 and is stored as 4, so nearby radii
  // share a key.
  const double Radius = std::ceil(ItemRenderAttributes.GetShadowRadiusScaled(DPIHelper) * Scale);
  // The cap comes before the conversion, so a radius of 300 is stored as 254 and a huge one cannot
  // overflow int32_t.
  R.ScaledBlurRadius = int32_t(std::min(Radius, 254.0));
  R.TextFillAlpha = ItemRenderAttributes.Alpha();
  // An unstroked item stores 0 whatever stroke alpha its attributes still carry, which keeps such
  // items on one key.
  R.StrokeAlpha = ItemRenderAttributes.IsStroked() ? ItemRenderAttributes.StrokeAlpha() : 0;
  return R;
}

void TShadowDetails::UpdateHashCode(uint32_t& Hash) const noexcept {
  Feed(Hash, ScaledBlurRadius);
  Feed(Hash, TextFillAlpha);
  Feed(Hash, StrokeAlpha);
}

THeader_Mask_Fill_Glyph THeader_Mask_Fill_Glyph::Create(double Scale, uint32_t GlyphIndex, const TPointF& SubPixel,
                                                        IaeFormattedItemVectorAGG& FormattedItem) {
  THeader_Mask_Fill_Glyph R;
  R.BaseDetails = TBaseDetails::Create(Scale, SubPixel, FormattedItem);
  R.GlyphIndex = GlyphIndex;
  return R;
}

void THeader_Mask_Fill_Glyph::UpdateHashCode(uint32_t& Hash) const noexcept {
  BaseDetails.UpdateHashCode(Hash);
  Feed(Hash, GlyphIndex);
}

THeader_Mask_Stroke_Glyph THeader_Mask_Stroke_Glyph::Create(double Scale, uint32_t GlyphIndex, const TPointF& SubPixel,
                                                            IaeFormattedItemVectorAGG& FormattedItem,
                                                            IkvDPIHelper& DPIHelper) {
  THeader_Mask_Stroke_Glyph R;
  R.BaseGlyphHeader = THeader_Mask_Fill_Glyph::Create(Scale, GlyphIndex, SubPixel, FormattedItem);
  R.StrokeDetails = TStrokeDetails::Create(*FormattedItem.GetRenderAttributes(), DPIHelper);
  return R;
}

void THeader_Mask_Stroke_Glyph::UpdateHashCode(uint32_t& Hash) const noexcept {
  BaseGlyphHeader.UpdateHashCode(Hash);
  StrokeDetails.UpdateHashCode(Hash);
}

THeader_Mask_Fill_Run THeader_Mask_Fill_Run::Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                                    IaeFormattedItemVectorAGG& FormattedItem) {
  THeader_Mask_Fill_Run R;
  R.BaseDetails = TBaseDetails::Create(Scale, Subpixel, FormattedItem);
  // The key holds the indexes through a shared pointer to a constant vector, so copying a key
  // copies the pointer and not the indexes.
  R.GlyphIndexes = std::make_shared<const std::vector<uint16_t>>(FormattedItem.GetGlyphIndexes());
  const TaeTextAttributes& A = *FormattedItem.GetRenderAttributes();
  if (A.IsUnderline()) R.LineFlags.Include(lfUnderline);
  if (A.IsStrikethrough()) R.LineFlags.Include(lfStrikethrough);
  if (FormattedItem.GetStartsDrawLineStyle()) R.LineFlags.Include(lfStartsLineAttributes);
  if (FormattedItem.GetEndsDrawLineStyle()) R.LineFlags.Include(lfEndsLineAttributes);
  // Without a line the rectangle stays at its default, so undecorated runs that differ only in the
  // LinePixels passed in still match.
  if (A.IsUnderline() || A.IsStrikethrough()) R.LinePixels = LinePixels;
  return R;
}

bool THeader_Mask_Fill_Run::operator==(const THeader_Mask_Fill_Run& O) const noexcept {
  const size_t N = GlyphCount();
  if (N != O.GlyphCount() || !(BaseDetails == O.BaseDetails) || LinePixels != O.LinePixels || LineFlags != O.LineFlags)
    return false;
  // The counts are equal by now, so N bounds both arrays. N == 0 comes first because either
  // pointer may be null then; a null pointer and an empty vector count as the same. Keys sharing
  // one vector skip the byte comparison.
  return N == 0 || GlyphIndexes == O.GlyphIndexes ||
         std::memcmp(GlyphIndexes->data(), O.GlyphIndexes->data(), N * sizeof(uint16_t)) == 0;
}

void THeader_Mask_Fill_Run::UpdateHashCode(uint32_t& Hash) const noexcept {
  BaseDetails.UpdateHashCode(Hash);
  const int32_t Pixels[4] = {LinePixels.Left, LinePixels.Top, LinePixels.Right, LinePixels.Bottom};
  Hash = HashLittle(Pixels, sizeof(Pixels), Hash);
  const uint8_t Flags = LineFlags.ToBits();
  Feed(Hash, Flags);
  // Null and empty index lists both feed nothing, in step with operator==, which treats them as
  // equal.
  if (GlyphCount() > 0) Hash = HashLittle(GlyphIndexes->data(), GlyphCount() * sizeof(uint16_t), Hash);
}

THeader_Mask_Stroke_Run THeader_Mask_Stroke_Run::Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                                        IaeFormattedItemVectorAGG& FormattedItem,
                                                        IkvDPIHelper& DPIHelper) {
  THeader_Mask_Stroke_Run R;
  R.BaseRunHeader = THeader_Mask_Fill_Run::Create(Scale, Subpixel, LinePixels, FormattedItem);
  const TaeTextAttributes& A = *FormattedItem.GetRenderAttributes();
  R.StrokeDetails = TStrokeDetails::Create(A, DPIHelper);
  // This key takes only a yes or no from the text alpha: with an outside stroke, 128 and 200 both
  // give true and 255 gives false.
  R.TextIsTransparentWithOuterStroke = A.IsStroked() && A.Alpha() != 255 && A.StrokePosition() == spOutside;
  return R;
}

void THeader_Mask_Stroke_Run::UpdateHashCode(uint32_t& Hash) const noexcept {
  BaseRunHeader.UpdateHashCode(Hash);
  StrokeDetails.UpdateHashCode(Hash);
  Feed(Hash, TextIsTransparentWithOuterStroke);
}

THeader_Mask_Shadow_Run THeader_Mask_Shadow_Run::Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                                        IaeFormattedItemVectorAGG& FormattedItem,
                                                        IkvDPIHelper& DPIHelper) {
  THeader_Mask_Shadow_Run R;
  R.BaseRunHeader = THeader_Mask_Stroke_Run::Create(Scale, Subpixel, LinePixels, FormattedItem, DPIHelper);
  R.ShadowDetails = TShadowDetails::Create(*FormattedItem.GetRenderAttributes(), DPIHelper, Scale);
  return R;
}

void THeader_Mask_Shadow_Run::UpdateHashCode(uint32_t& Hash) const noexcept {
  BaseRunHeader.UpdateHashCode(Hash);
  ShadowDetails.UpdateHashCode(Hash);
}
