/*
 * Checks the geometry types: tolerant equality of points and sizes, fitting, combining and
 * rounding of rectangles, and inversion of matrices. Most tests walk a local table of cases, and
 * ExpectRect compares the four edges of a float rectangle and labels a failure with the case's
 * text. Integer rectangles are compared with == instead. The tests share no state, so they can run
 * in any order.
 */
#include "System.Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "System.Math.Vectors.h"

namespace {

// The edges are compared with a tolerance of a few float steps, and a mismatch does not stop the
// function, so one run reports each edge that is wrong.
void ExpectRect(const TRectF& Actual, const TRectF& Expected, const char* What) {
  EXPECT_FLOAT_EQ(Actual.Left, Expected.Left) << What;
  EXPECT_FLOAT_EQ(Actual.Top, Expected.Top) << What;
  EXPECT_FLOAT_EQ(Actual.Right, Expected.Right) << What;
  EXPECT_FLOAT_EQ(Actual.Bottom, Expected.Bottom) << What;
}

TEST(PointEquality, ComparesWithinTheRelativeTolerance) {
  struct Case {
    float A, B;
    bool Equal;
  } Cases[] = {
      {0, 0, true},
      {0, -0.0f, true},
      {1, 1 + 1e-6f, true},    // within 1.25e-6 of 1
      {1, 1 + 2e-6f, false},   // beyond it
      {1e6f, 1e6f + 1, true},  // the tolerance grows with the magnitude
      {1e6f, 1e6f + 2, false},
      {1e-30f, 2e-30f, false},     // small values are still told apart
      {0, 1e-37f, false},          // nothing but zero equals zero
      {16777215, 16777215, true},  // the polygon break marker
      {16777215, 16777216, true},  // ... and the next float, within the tolerance
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SameCoordinate(C.A, C.B), C.Equal) << C.A << " vs " << C.B;
    EXPECT_EQ(TPointF(C.A, 5) == TPointF(C.B, 5), C.Equal) << C.A << " vs " << C.B;
    // Only one coordinate varies while the other stays 5, so the result for the point and the size
    // must match the single comparison above.
    EXPECT_EQ(TSizeF(5, C.A) == TSizeF(5, C.B), C.Equal) << C.A << " vs " << C.B;
  }
  // Near 2 neighbouring floats lie about 2.4e-7 apart, so adding 2e-7 rounds to the next float:
  // different when compared exactly, equal within the tolerance.
  EXPECT_FALSE(TPointF(1, 2).IsSameExactly(TPointF(1, 2 + 2e-7f)));
  EXPECT_TRUE(TPointF(1, 2) == TPointF(1, 2 + 2e-7f));
}

// The ratio is the larger of width over area width and height over area height, and the size is
// divided by it. For 200 x 100 in 100 x 100 that is max(2, 1) = 2, giving 100 x 50, and centring
// puts the top at (100 - 50) / 2 = 25.
TEST(RectF, FitIntoKeepsTheAspectAndCentres) {
  struct Case {
    const char* What;
    TRectF R, Area, Expected;
    float Ratio;
  } Cases[] = {
      {"wide into square", {0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 75}, 2},
      {"tall into square", {0, 0, 50, 100}, {10, 10, 110, 110}, {35, 10, 85, 110}, 1},
      {"small grows", {5, 5, 15, 10}, {0, 0, 100, 100}, {0, 25, 100, 75}, 0.1f},
      {"same aspect", {0, 0, 40, 30}, {100, 100, 180, 160}, {100, 100, 180, 160}, 0.5f},
      {"empty is centred unscaled", {0, 0, 0, 0}, {0, 0, 100, 50}, {50, 25, 50, 25}, 1},
  };
  for (const Case& C : Cases) {
    // No case expects -1, so a ratio that was never written shows up as a failure.
    float Ratio = -1;
    ExpectRect(C.R.FitInto(C.Area, Ratio), C.Expected, C.What);
    EXPECT_FLOAT_EQ(Ratio, C.Ratio) << C.What;
    // Fit changes the rectangle itself and returns the ratio, so it works on a copy and must agree
    // with FitInto.
    TRectF InPlace = C.R;
    EXPECT_FLOAT_EQ(InPlace.Fit(C.Area), C.Ratio) << C.What;
    ExpectRect(InPlace, C.Expected, C.What);
  }
}

TEST(RectF, IntersectUnionAndContainment) {
  struct Case {
    const char* What;
    TRectF A, B, Intersection, Union;
    bool Intersects;
  } Cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 20, 15}, {5, 5, 10, 10}, {0, 0, 20, 15}, true},
      {"disjoint", {0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, {0, 0, 30, 30}, false},
      {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, false},
      {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}, true},
      {"empty adds nothing", {1, 1, 5, 5}, {100, 100, 100, 100}, {0, 0, 0, 0}, {1, 1, 5, 5}, false},
  };
  // Both argument orders are tried because the results must not depend on them. Rectangles that
  // merely touch count as disjoint and give the all-zero rectangle, not a strip of zero width at
  // the shared edge.
  for (const Case& C : Cases) {
    ExpectRect(TRectF::Intersect(C.A, C.B), C.Intersection, C.What);
    ExpectRect(TRectF::Intersect(C.B, C.A), C.Intersection, C.What);
    ExpectRect(TRectF::Union(C.A, C.B), C.Union, C.What);
    ExpectRect(TRectF::Union(C.B, C.A), C.Union, C.What);
    EXPECT_EQ(C.A.IntersectsWith(C.B), C.Intersects) << C.What;
  }
  const TRectF R(0, 0, 10, 10);
  EXPECT_TRUE(R.Contains(TPointF(0, 0)));
  EXPECT_FALSE(R.Contains(TPointF(10, 5)));  // right and bottom edges are outside
  EXPECT_FALSE(R.Contains(TPointF(5, 10)));
  EXPECT_TRUE(R.Contains(TRectF(0, 0, 10, 10)));  // a rectangle may touch every edge
  EXPECT_FALSE(R.Contains(TRectF(-1, 0, 10, 10)));

  EXPECT_EQ(TRect::Intersect(TRect(0, 0, 4, 4), TRect(5, 5, 9, 9)), TRect());
  EXPECT_EQ(TRect::Union(TRect(0, 0, 4, 4), TRect(5, 5, 9, 9)), TRect(0, 0, 9, 9));
}

TEST(RectF, OffsetInflateCenterAtAndNormalize) {
  TRectF R(10, 20, 30, 60);
  R.Offset(5, -5);
  ExpectRect(R, {15, 15, 35, 55}, "offset");
  R.Inflate(5, 10);
  ExpectRect(R, {10, 5, 40, 65}, "inflate");
  // The arguments go left, top, right, bottom, and negative ones pull the edges inwards: 10 + 1 =
  // 11, 5 + 2 = 7, 40 - 3 = 37 and 65 - 4 = 61.
  R.Inflate(-1, -2, -3, -4);
  ExpectRect(R, {11, 7, 37, 61}, "inflate by edges");
  // The area's centre is (150, 125), so a 20 x 10 rectangle starts at 150 - 10 = 140 and 125 - 5 =
  // 120.
  ExpectRect(TRectF(0, 0, 20, 10).CenterAt(TRectF(100, 100, 200, 150)), {140, 120, 160, 130}, "centre");
  TRectF Flipped(30, 40, 10, 20);
  Flipped.NormalizeRect();
  ExpectRect(Flipped, {10, 20, 30, 40}, "normalize");
}

TEST(RectF, RoundsTiesToEven) {
  struct Case {
    TRectF R;
    TRect Rounded;
  } Cases[] = {
      {{0.4f, 0.5f, 1.5f, 2.5f}, {0, 0, 2, 2}},
      {{-0.5f, -1.5f, 2.6f, 3.49f}, {0, -2, 3, 3}},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.R.Round(), C.Rounded);
  EXPECT_EQ(TPointF(2.5f, 3.5f).Round(), TPoint(2, 4));
  // Left and top go down while right and bottom go up, so the result covers the whole original:
  // 0.8 becomes 0 and 9.1 becomes 10.
  EXPECT_EQ(TRectF(0.2f, 0.8f, 9.1f, 9.9f).Ceiling(), TRect(0, 0, 10, 10));
}

TEST(Matrix, InverseUndoesTheTransformAndIsTheIdentityWhenSingular) {
  const TMatrix M = TMatrix::CreateRotation(0.7f) * TMatrix::CreateScaling(2, 3) * TMatrix::CreateTranslation(5, -7);
  const TPointF P(11, 13);
  // The point stands on the left, so the factors of M apply from left to right: rotation, scaling,
  // then translation.
  const TPointF Back = (P * M) * M.Inverse();
  EXPECT_NEAR(Back.X, P.X, 1e-4);
  EXPECT_NEAR(Back.Y, P.Y, 1e-4);
  // A zero scale makes the determinant 0, so no inverse exists and the identity is returned.
  EXPECT_EQ(TMatrix::CreateScaling(0, 1).Inverse(), TMatrix::Identity());
  EXPECT_FLOAT_EQ(TMatrix::CreateScaling(2, 3).Determinant(), 6);
}

}  // namespace
