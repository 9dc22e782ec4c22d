/*
 * Compares, hashes, rescales and prints the box that text is formatted into. Equality allows a
 * small relative tolerance on the coordinates, while the hash takes their raw bytes in a fixed
 * order. Rescaling reads a source record and writes the result into the record it is called on.
 */
#include "KV.AdvEditFormatTypes.h"

#include <algorithm>
#include <cmath>

#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

bool SameRect(const TRectF& A, const TRectF& B) noexcept {
  return SameSingleValue(A.Left, B.Left) && SameSingleValue(A.Top, B.Top) && SameSingleValue(A.Right, B.Right) &&
         SameSingleValue(A.Bottom, B.Bottom);
}

void HashRect(const TRectF& R, uint32_t& Hash) noexcept {
  for (float V : {R.Left, R.Top, R.Right, R.Bottom}) FNVHashUpdate(&V, 4, Hash);
}

}  // namespace

bool SameSingleValue(float A, float B) noexcept {
  // The tolerance grows with the larger magnitude: at 100 it is 0.000125, so 100 and 100.0001
  // match but 100 and 100.001 do not. A NaN on either side gives false.
  float Tolerance = std::max(std::fabs(A), std::fabs(B)) * 1.25e-6f;
  if (Tolerance == 0) Tolerance = 6.25e-37f;
  return std::fabs(A - B) <= Tolerance;
}

bool TkvFormatElementTargetDims::operator==(const TkvFormatElementTargetDims& Other) const {
  if (bool(PolygonWrap) != bool(Other.PolygonWrap)) return false;
  // Both polygons are set or both are empty by now, so IsEqual is never handed an empty one.
  if (PolygonWrap && !PolygonWrap->IsEqual(Other.PolygonWrap)) return false;
  return SameRect(Margin, Other.Margin) && SameRect(MarginScaled, Other.MarginScaled) &&
         SameRect(MarginPush, Other.MarginPush) && SameSingleValue(Size.cx, Other.Size.cx) &&
         SameSingleValue(Size.cy, Other.Size.cy) && VAlignPoly == Other.VAlignPoly;
}

void TkvFormatElementTargetDims::UpdateFNVHash(uint32_t& Hash) const {
  if (PolygonWrap) FNVHashUpdateVariant(Variant(int64_t(PolygonWrap->GetFNVHash())), Hash);
  HashRect(Margin, Hash);
  HashRect(MarginScaled, Hash);
  HashRect(MarginPush, Hash);
  FNVHashUpdate(&Size.cx, 4, Hash);
  FNVHashUpdate(&Size.cy, 4, Hash);
  uint8_t A = VAlignPoly;
  FNVHashUpdate(&A, 1, Hash);
}

// Source must be a different record: with a polygon, Margin is overwritten before Source.Margin is
// read for the size.
void TkvFormatElementTargetDims::RecalculateAutosizedFormatFrom(const TkvFormatElementTargetDims& Source,
                                                                float FontScale) {
  if (PolygonWrap) {
    Margin.Left = Source.Margin.Left * FontScale + Source.MarginPush.Left;
    Margin.Top = Source.Margin.Top * FontScale + Source.MarginPush.Top;
    Margin.Right = Source.Margin.Right * FontScale + Source.MarginPush.Right;
    Margin.Bottom = Source.Margin.Bottom * FontScale + Source.MarginPush.Bottom;
  }
  // For a source width of 200, side margins of 10, scale 1.5 and pushes of 5, this gives 200 - 30
  // - 10 = 160. The push is this record's own. The height below has no floor and can reach zero or
  // less.
  Size.cx = std::max(1.0f, Source.Size.cx - (Source.Margin.Left + Source.Margin.Right) * FontScale - MarginPush.Left -
                               MarginPush.Right);
  Size.cy =
      Source.Size.cy - (Source.Margin.Top + Source.Margin.Bottom) * FontScale - MarginPush.Top - MarginPush.Bottom;
}

String TkvFormatElementTargetDims::GetText() const {
  return Format(u"Margin: %g,%g,%g", {double(Margin.Left), double(Margin.Top), double(Margin.Right)}) + u"\r\n" +
         Format(u"MarginScaled: %g,%g,%g",
                {double(MarginScaled.Left), double(MarginScaled.Top), double(MarginScaled.Right)}) +
         u"\r\n" + Format(u"Size: %g,%g", {double(Size.cx), double(Size.cy)}) + u"\r\n" +
         Format(u"Poly Alignment: %d", {int32_t(VAlignPoly)});
}
