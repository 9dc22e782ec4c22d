/*
 * Checks how the target dimensions of a text layout compare, hash, rescale and print, and how a
 * glyph's advance gives its left and right edges. The dimension tests all build on one shared set
 * of margins and size, change a copy of it and look at the result. Equality and hash are tested
 * side by side, because dimensions that differ here must hash differently too.
 */
#include "KV.AdvEditFormatTypes.h"

#include <gtest/gtest.h>

#include <functional>

#include "System.SysUtils.h"

namespace {

Ref<IkvPolygonWrap> Wrap(float W, float H) {
  return Ref<IkvPolygonWrap>(new TkvPolygonWrap(TkvPolygons{TPolygon{{0, 0}, {W, 0}, {W, H}, {0, H}}}));
}

// Within one margin no two sides are alike, and no side has the same value in two of the margins,
// so a field that is skipped or swapped shows up in a result.
TkvFormatElementTargetDims Dims() {
  TkvFormatElementTargetDims D;
  D.Margin = TRectF(10, 20, 30, 40);
  D.MarginScaled = TRectF(5, 10, 15, 20);
  D.MarginPush = TRectF(1, 2, 3, 4);
  D.Size = TSizeF(400, 300);
  return D;
}

// The hash is folded into a running value, so two results are comparable only when both start from
// FNVHashInit.
uint32_t HashOf(const TkvFormatElementTargetDims& D) {
  uint32_t H = FNVHashInit();
  D.UpdateFNVHash(H);
  return H;
}

TEST(FormatTargetDims, EqualityUsesTheSingleToleranceAndEveryField) {
  const TkvFormatElementTargetDims Base = Dims();
  EXPECT_TRUE(Base == Dims());
  EXPECT_EQ(HashOf(Base), HashOf(Dims()));
  struct {
    const char* What;
    std::function<void(TkvFormatElementTargetDims&)> Change;
    bool Equal;
  } Cases[] = {
      {"margin within tolerance", [](auto& D) { D.Margin.Left = 10.00001f; }, true},
      {"margin left", [](auto& D) { D.Margin.Left = 10.001f; }, false},
      {"margin bottom", [](auto& D) { D.Margin.Bottom = 41; }, false},
      {"scaled margin", [](auto& D) { D.MarginScaled.Top = 11; }, false},
      {"scaled margin bottom", [](auto& D) { D.MarginScaled.Bottom = 21; }, false},
      {"push", [](auto& D) { D.MarginPush.Right = 0; }, false},
      {"width", [](auto& D) { D.Size.cx = 401; }, false},
      {"height", [](auto& D) { D.Size.cy = 299; }, false},
      {"alignment", [](auto& D) { D.VAlignPoly = fvaBottom; }, false},
      {"polygon on one side", [](auto& D) { D.PolygonWrap = Wrap(100, 100); }, false},
  };
  for (const auto& C : Cases) {
    TkvFormatElementTargetDims D = Dims();
    C.Change(D);
    EXPECT_EQ(D == Base, C.Equal) << C.What;
    EXPECT_EQ(D != Base, !C.Equal) << C.What;
    // The margin of 10.00001 equals 10 by tolerance, but nothing here requires such a pair to hash
    // alike, so hashes are compared for unequal pairs only.
    if (!C.Equal) {
      EXPECT_NE(HashOf(D), HashOf(Base)) << C.What;
    }
  }
  TkvFormatElementTargetDims A = Dims(), B = Dims();
  // Two separate polygon objects of the same shape: comparison and hash must go by the points, not
  // by the object.
  A.PolygonWrap = Wrap(100, 100);
  B.PolygonWrap = Wrap(100, 100);
  EXPECT_TRUE(A == B);
  EXPECT_EQ(HashOf(A), HashOf(B));
  B.PolygonWrap = Wrap(100, 120);
  EXPECT_FALSE(A == B);
  EXPECT_NE(HashOf(A), HashOf(B));

  // The tolerance is relative: at 1e6 a difference of 1 is accepted and 2 is not, while next to 0
  // even 1e-30 counts.
  EXPECT_TRUE(SameSingleValue(0, 0));
  EXPECT_FALSE(SameSingleValue(0, 1e-30f));
  EXPECT_TRUE(SameSingleValue(1e6f, 1e6f + 1));
  EXPECT_FALSE(SameSingleValue(1e6f, 1e6f + 2));
}

TEST(FormatTargetDims, RecalculateScalesTheMarginsOfAPolygonAndKeepsTheWidthPositive) {
  TkvFormatElementTargetDims Source = Dims();
  TkvFormatElementTargetDims Plain = Dims();
  Plain.RecalculateAutosizedFormatFrom(Source, 0.5f);
  EXPECT_EQ(Plain.Margin, Source.Margin);  // no polygon: margins stay
  // The margins are scaled but the push is taken off as it is: 400 - 20 - 4 = 376 wide, 300 - 30 -
  // 6 = 264 high.
  EXPECT_FLOAT_EQ(Plain.Size.cx, 400 - 40 * 0.5f - 1 - 3);
  EXPECT_FLOAT_EQ(Plain.Size.cy, 300 - 60 * 0.5f - 2 - 4);

  TkvFormatElementTargetDims Poly = Dims();
  Poly.PolygonWrap = Wrap(100, 100);
  Poly.RecalculateAutosizedFormatFrom(Source, 2);
  // With a polygon each side becomes the source margin times the scale plus the push: left 10 x 2
  // + 1 = 21, bottom 40 x 2 + 4 = 84.
  EXPECT_EQ(Poly.Margin, TRectF(21, 42, 63, 84));

  TkvFormatElementTargetDims Narrow = Dims();
  Source.Size = TSizeF(30, 10);
  Narrow.RecalculateAutosizedFormatFrom(Source, 1);
  // 30 - 40 - 4 would give -14, so the width is held at 1.
  EXPECT_FLOAT_EQ(Narrow.Size.cx, 1);
  EXPECT_FLOAT_EQ(Narrow.Size.cy, 10 - 60 - 6);  // the height may go below 0
}

TEST(FormatTargetDims, TextHasFourLines) {
  TkvFormatElementTargetDims D = Dims();
  D.Margin = TRectF(1.5f, 2, 0.1f, 9);
  D.VAlignPoly = fvaCenter;
  // 0.1f is widened to double and printed with 15 significant digits, hence the long third number.
  EXPECT_EQ(D.GetText(), String(u"Margin: 1.5,2,0.100000001490116\r\nMarginScaled: 5,10,15\r\nSize: 400,300\r\n"
                                u"Poly Alignment: 1"));
}

TEST(GlyphXAdvance, LeftAndRightFollowTheDirection) {
  // A negative advance runs leftwards from X, so the end at 10 - 4 = 6 is the left edge and X
  // itself the right one.
  TaeGlyphXAdvance L2R{10, 4, 0}, R2L{10, -4, 0};
  EXPECT_FLOAT_EQ(L2R.EndX(), 14);
  EXPECT_FLOAT_EQ(L2R.Left(), 10);
  EXPECT_FLOAT_EQ(L2R.Right(), 14);
  EXPECT_FLOAT_EQ(R2L.EndX(), 6);
  EXPECT_FLOAT_EQ(R2L.Left(), 6);
  EXPECT_FLOAT_EQ(R2L.Right(), 10);
}

}  // namespace
