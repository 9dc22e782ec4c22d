/*
 * Checks the rectangle type and the free functions for fitting, rotation, aspect-ratio texts,
 * colours and small numbers. Most tests run a table of inputs and expected results through one
 * function and print the index or input of a failing row. A rectangle is held as origin plus
 * extent, and a negative extent means a mirrored one, so many rows repeat a case in mirrored form.
 * The expected values also pin rounding, tolerances and the results for empty or zero input, which
 * callers may depend on.
 */
#include "KV.Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Str(const TkvVectorRectF& R) {
  return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ", w " + std::to_string(R.Width) + ", h " +
         std::to_string(R.Height) + ")";
}

// Takes width and height, unlike the constructor with four numbers, which takes the right and
// bottom edges.
TkvVectorRectF VR(float L, float T, float W, float H) { return TkvVectorRectF(TPointF(L, T), W, H); }

// A and B are evaluated again for the message when the check fails, so they should have no side
// effects. More text, such as a case number, can be streamed after it.
#define EXPECT_VR_NEAR(A, B, Eps) EXPECT_TRUE((A).EqualsTo((B), (Eps))) << Str(A) << " vs " << Str(B)

// ---------------------------------------------------------------------------
// TkvVectorRectF: construction, edges, normalising
// ---------------------------------------------------------------------------

TEST(KVTypesVectorRect, ConstructorsAndEdges) {
  // The extents are right minus left and bottom minus top, kept with their sign: 4 - 10 = -6 and 5
  // - 20 = -15.
  const TkvVectorRectF A(10, 20, 4, 5);  // left, top, right, bottom: reversed
  EXPECT_EQ(A.Width, -6);
  EXPECT_EQ(A.Height, -15);
  EXPECT_EQ(A.GetRight(), 4);
  EXPECT_EQ(A.GetBottom(), 5);

  const TkvVectorRectF B(TPointF(1, 2), TPointF(4, 8));
  EXPECT_EQ(B.Size(), TPointF(3, 6));
  const TkvVectorRectF C(TRect(1, 2, 11, 7));
  EXPECT_EQ(C.Width, 10);
  EXPECT_EQ(C.Height, 5);

  TkvVectorRectF D = VR(10, 10, 20, 20);
  D.SetLeft(15);  // keeps the right edge at 30
  EXPECT_EQ(D.Left, 15);
  EXPECT_EQ(D.GetRight(), 30);
  D.SetTop(0);
  EXPECT_EQ(D.GetBottom(), 30);
  // Moves only the far corner: the origin stays at (15, 0), so the size becomes 40 - 15 = 25 by 50
  // - 0 = 50.
  D.SetBottomRight(TPointF(40, 50));
  EXPECT_EQ(D.Location(), TPointF(15, 0));
  EXPECT_EQ(D.Size(), TPointF(25, 50));
}

TEST(KVTypesVectorRect, MirroredIsNotEmptyAndNormalizesBack) {
  TkvVectorRectF R = VR(10, 0, -5, 4);
  // Empty means an extent of zero, not a negative one.
  EXPECT_FALSE(R.IsEmpty());
  EXPECT_TRUE(VR(1, 1, 0, 5).IsEmpty());
  // The origin moves to the other edge, 10 + -5 = 5, and the flag records that this axis was
  // turned. UndoNormalizeRect relies on that flag to get back to 10 and -5, and clears it.
  R.NormalizeRect();
  EXPECT_EQ(R.Left, 5);
  EXPECT_EQ(R.Width, 5);
  EXPECT_TRUE(R.FXFlipped);
  EXPECT_FALSE(R.FYFlipped);
  R.UndoNormalizeRect();
  EXPECT_EQ(R.Left, 10);
  EXPECT_EQ(R.Width, -5);
  EXPECT_FALSE(R.FXFlipped);
}

TEST(KVTypesVectorRect, EqualityIsRelativeAndIgnoresFlags) {
  TkvVectorRectF A = VR(1000, 0, 10, 10), B = A;
  B.Left = 1000.001f;  // 1e-6 relative
  B.FXFlipped = true;
  EXPECT_TRUE(A == B);
  // A difference of 0.01 in 1000 is 1e-5 relative and already counts as different, so the
  // tolerance lies between 1e-6 and 1e-5.
  B.Left = 1000.01f;
  EXPECT_TRUE(A != B);
  EXPECT_TRUE(VR(0, 0, 0, 0) == TkvVectorRectF::Empty());
  // Being relative, the tolerance shrinks to nothing against zero: even 1e-30 is not equal to 0.
  EXPECT_FALSE(VR(0, 0, 1e-30f, 0) == TkvVectorRectF::Empty());
}

TEST(KVTypesVectorRect, RoundingConversions) {
  // The right edge is at 3.0 and the bottom at 3.9. Rounding the width 2.5 on its own gives 2, so
  // the rounded rectangle ends at 0 + 2 = 2, not at 3.
  const TkvVectorRectF R = VR(0.5f, 1.5f, 2.5f, 2.4f);
  // Round to nearest with ties to even, origin and extent separately.
  EXPECT_EQ(TRect(R), TRect(0, 2, 2, 4));
  // Origin and extent are raised separately here too: left 1 plus width 3 gives a right edge of 4,
  // although the real edge is at 3.0.
  EXPECT_EQ(R.Ceiling(), TRect(1, 2, 4, 5));
  // Floor and Truncate agree here because all the values are positive.
  EXPECT_EQ(R.Floor(), TRect(0, 1, 2, 3));
  EXPECT_EQ(R.Truncate(), TRect(0, 1, 2, 3));
  EXPECT_EQ(TRectF(R), TRectF(0.5f, 1.5f, 3.0f, 3.9f));
}

// ---------------------------------------------------------------------------
// Intersection and union
// ---------------------------------------------------------------------------

TEST(KVTypesVectorRect, IntersectTable) {
  struct Case {
    TkvVectorRectF R1, R2;
    bool Result;
    TkvVectorRectF Expected;  // written only when Result is true
  };
  // Preset in the output of each case, so that a call that leaves it untouched can be told from
  // one that writes Empty.
  const TkvVectorRectF Marker = VR(-99, -99, 1, 1);
  // In the first mirrored row the rectangles span 0 to 10 and 5 to 15. They share 5 to 10, which
  // is written in their own direction as left 10, width -5.
  const std::vector<Case> Cases = {
      {VR(0, 0, 10, 10), VR(5, 5, 10, 10), true, VR(5, 5, 5, 5)},
      {VR(0, 0, 10, 10), VR(2, 3, 4, 5), true, VR(2, 3, 4, 5)},
      // Disjoint on either axis, mirrored ones too: false, output untouched.
      {VR(0, 0, 10, 10), VR(20, 0, 10, 10), false, Marker},
      {VR(0, 0, 10, 10), VR(0, 30, 10, 10), false, Marker},
      {VR(10, 0, -10, 10), VR(40, 0, -10, 10), false, Marker},
      {VR(0, 10, 10, -10), VR(0, -20, 10, -10), false, Marker},
      {VR(10, 10, -10, -10), VR(40, 40, -5, -5), false, Marker},
      // Sharing only an edge: width 0, false, output untouched.
      {VR(0, 0, 10, 10), VR(10, 0, 10, 10), false, Marker},
      // Mirrored rectangles intersect in their own orientation.
      {VR(10, 0, -10, 10), VR(15, 0, -10, 10), true, VR(10, 0, -5, 10)},
      {VR(0, 10, 10, -10), VR(5, 15, 2, -10), true, VR(5, 10, 2, -5)},
      {VR(10, 10, -10, -10), VR(12, 8, -4, -4), true, VR(10, 8, -2, -4)},
      // Different coordinate systems: Empty.
      {VR(0, 0, 10, 10), VR(10, 0, -10, 10), false, TkvVectorRectF::Empty()},
  };
  for (size_t i = 0; i < Cases.size(); ++i) {
    // A result of false does not by itself mean that the output is empty: it may still hold what
    // was there before. The operator and the in-place form below turn both cases into Empty.
    TkvVectorRectF Out = Marker;
    EXPECT_EQ(TkvVectorRectF::Intersect(Out, Cases[i].R1, Cases[i].R2), Cases[i].Result) << i;
    EXPECT_VR_NEAR(Out, Cases[i].Expected, 1e-5f);
  }
  TkvVectorRectF A = VR(0, 0, 10, 10);
  A.Intersect(VR(5, 5, 10, 10));
  EXPECT_VR_NEAR(A, VR(5, 5, 5, 5), 1e-5f);
  EXPECT_VR_NEAR(VR(0, 0, 10, 10) * VR(5, 5, 10, 10), VR(5, 5, 5, 5), 1e-5f);
  // Rectangles that do not meet give Empty through the operator and the in-place form.
  EXPECT_TRUE((VR(0, 0, 10, 10) * VR(20, 0, 10, 10)).IsEmpty());
  EXPECT_TRUE((VR(10, 0, -10, 10) * VR(40, 0, -10, 10)).IsEmpty());
  TkvVectorRectF B = VR(0, 0, 10, 10);
  B.Intersect(VR(0, 30, 10, 10));
  EXPECT_TRUE(B.IsEmpty()) << Str(B);
}

TEST(KVTypesVectorRect, UnionTable) {
  struct Case {
    TkvVectorRectF R1, R2;
    bool Result;
    TkvVectorRectF Expected;
  };
  // An empty operand is left out instead of pulling the union to its origin: (0, 0, 0, 0) with (5,
  // 5, 10, 10) gives the second alone. The mirrored row covers 0 to 10 and 15 to 20, so the result
  // runs from 20 back to 0, gap included.
  const std::vector<Case> Cases = {
      {VR(0, 0, 10, 10), VR(5, 5, 10, 10), true, VR(0, 0, 15, 15)},
      {VR(0, 0, 0, 0), VR(5, 5, 10, 10), true, VR(5, 5, 10, 10)},
      {VR(0, 0, 10, 10), VR(0, 0, 0, 0), true, VR(0, 0, 10, 10)},
      {VR(0, 0, 0, 0), VR(0, 0, 0, 0), false, TkvVectorRectF::Empty()},
      {VR(10, 0, -10, 10), VR(20, 0, -5, 10), true, VR(20, 0, -20, 10)},
      // Different coordinate systems: false, Rect = R1.
      {VR(0, 0, 10, 10), VR(0, 0, -10, 10), false, VR(0, 0, 10, 10)},
  };
  for (size_t i = 0; i < Cases.size(); ++i) {
    TkvVectorRectF Out;
    EXPECT_EQ(TkvVectorRectF::Union(Out, Cases[i].R1, Cases[i].R2), Cases[i].Result) << i;
    EXPECT_VR_NEAR(Out, Cases[i].Expected, 1e-5f);
  }
  EXPECT_VR_NEAR(VR(0, 0, 10, 10) + VR(5, 5, 10, 10), VR(0, 0, 15, 15), 1e-5f);
}

TEST(KVTypesVectorRect, ContainsAndIntersectsWith) {
  const TkvVectorRectF R = VR(0, 0, 10, 10);
  EXPECT_TRUE(R.Contains(TPointF(0, 0)));
  EXPECT_FALSE(R.Contains(TPointF(10, 5)));  // right edge exclusive
  EXPECT_FALSE(VR(10, 0, -10, 10).Contains(TPointF(5, 5)));
  EXPECT_TRUE(R.Contains(TRectF(1, 1, 9, 9)));
  // The bottom-right corner falls under the same exclusive edges, so a rectangle does not contain
  // one equal to itself.
  EXPECT_FALSE(R.Contains(TRectF(0, 0, 10, 10)));
  EXPECT_TRUE(R.Contains(VR(2, 2, 3, 3)));
  // Only this rectangle's top-left corner is tested.
  EXPECT_TRUE(VR(5, 5, 100, 100).IntersectsWith(R));
  EXPECT_FALSE(VR(-5, -5, 100, 100).IntersectsWith(R));
  // The corner (5, 5) lies inside R, but a negative width is refused.
  EXPECT_FALSE(VR(5, 5, -1, 1).IntersectsWith(R));
}

TEST(KVTypesVectorRect, InflateFlipAndArithmetic) {
  TkvVectorRectF R = VR(10, 10, 20, 20);
  // Each side moves out by the amount, so the extents grow by twice as much: 20 + 4 and 20 + 6.
  R.Inflate(2, 3);
  EXPECT_VR_NEAR(R, VR(8, 7, 24, 26), 0);
  R = VR(10, 10, 20, 20);
  R.Inflate(1, 2, 3, 4);  // origin moved keeping the extent, then the corner moved
  // Moving the origin by 1 shifts the right edge from 30 to 29, and the 3 is added after that: it
  // ends at 32, with a width of 23.
  EXPECT_VR_NEAR(R, VR(9, 8, 23, 24), 0);
  R = VR(0, 10, 10, 20);
  // The rectangle spans 10 to 30, which mirrored about y = 50 is 70 to 90. The height stays
  // positive; only the place changes.
  R.FlipV(TPointF(0, 50));
  EXPECT_EQ(R.Top, 70);
  EXPECT_EQ(R.Height, 20);
  EXPECT_VR_NEAR(VR(1, 2, 3, 4) * 2.0f, VR(2, 4, 6, 8), 0);
  EXPECT_VR_NEAR(2.0f * VR(1, 2, 3, 4) / 4.0f, VR(0.5f, 1, 1.5f, 2), 0);
  R = VR(1, 1, 1, 1);
  // Adds field to field, so the extents grow by the other rectangle's extents.
  R.AddDistance(VR(1, 2, 3, 4));
  EXPECT_VR_NEAR(R, VR(2, 3, 4, 5), 0);
}

// ---------------------------------------------------------------------------
// Aspect fitting
// ---------------------------------------------------------------------------

TEST(KVTypesFit, FitIntoTable) {
  struct Case {
    TkvVectorRectF Content, Area;
    TAspectRatio Mode;
    int32_t Precision;
    TkvVectorRectF Expected;
  };
  // Precision is the number of decimals at which the two ratios are compared: 1.7778 and 1.8182
  // are both 1.8 at one decimal. Otherwise one side is fitted and the rest shared out: 1000 × 1080
  // / 1920 = 562.5, which leaves (1000 - 562.5) / 2 = 218.75 above and below. Zoom fits the other
  // side, 1000 × 1920 / 1080 = 1777.78, so the margin becomes -388.89.
  const std::vector<Case> Cases = {
      // Both ratios round to 1.8 at one decimal: the area itself.
      {VR(0, 0, 1920, 1080), VR(0, 0, 1000, 550), arMaintain, 1, VR(0, 0, 1000, 550)},
      // At three decimals they differ: letterboxed, centred.
      {VR(0, 0, 1920, 1080), VR(0, 0, 1000, 1000), arMaintain, 3, VR(0, 218.75f, 1000, 562.5f)},
      {VR(0, 0, 1080, 1920), VR(100, 0, 1000, 1000), arAuto, 3, VR(318.75f, 0, 562.5f, 1000)},
      {VR(0, 0, 1920, 1080), VR(0, 0, 1000, 1000), arStretch, 3, VR(0, 0, 1000, 1000)},
      // Zoom fills and overhangs, centred.
      {VR(0, 0, 1920, 1080), VR(0, 0, 1000, 1000), arZoom, 3, VR(-388.8889f, 0, 1777.7778f, 1000)},
      {VR(0, 0, 1080, 1920), VR(0, 0, 1000, 1000), arZoom, 3, VR(0, -388.8889f, 1000, 1777.7778f)},
      // A mirrored area gives a mirrored, centred result (the content mirrored too: the
      // same coordinate system).
      {VR(200, 0, -200, 100), VR(100, 0, -100, 100), arMaintain, 3, VR(100, 25, -100, 50)},
      // Empty content stays; empty area gives Empty.
      {VR(3, 4, 0, 10), VR(0, 0, 100, 100), arMaintain, 3, VR(3, 4, 0, 10)},
      {VR(0, 0, 10, 10), VR(0, 0, 0, 100), arMaintain, 3, TkvVectorRectF::Empty()},
      {VR(0, 0, 10, 10), VR(0, 0, -100, 100), arMaintain, 3, TkvVectorRectF::Empty()},
  };
  for (size_t i = 0; i < Cases.size(); ++i) {
    const TkvVectorRectF Got = Cases[i].Content.FitInto(Cases[i].Area, Cases[i].Mode, Cases[i].Precision);
    EXPECT_VR_NEAR(Got, Cases[i].Expected, 1e-3f) << "case " << i;
  }
}

TEST(KVTypesFit, FitSizeInRectTable) {
  struct Case {
    TRect Bounds;
    int32_t CW, CH;
    TAspectRatio Mode;
    TRect Expected;
  };
  // The same fits in whole pixels: 218.75 and 781.25 become 219 and 781. If a side of the bounds
  // or of the content is zero, the result is all zeros and the position of the bounds is lost too.
  const std::vector<Case> Cases = {
      {TRect(0, 0, 1000, 1000), 1920, 1080, arMaintain, TRect(0, 219, 1000, 781)},
      {TRect(10, 20, 1010, 1020), 1920, 1080, arMaintain, TRect(10, 239, 1010, 801)},
      {TRect(0, 0, 1000, 1000), 1080, 1920, arAuto, TRect(219, 0, 781, 1000)},
      {TRect(0, 0, 1000, 1000), 1920, 1080, arStretch, TRect(0, 0, 1000, 1000)},
      {TRect(0, 0, 1000, 1000), 1920, 1080, arZoom, TRect(-389, 0, 1389, 1000)},
      {TRect(5, 5, 1005, 1005), 1080, 1920, arZoom, TRect(5, -384, 1005, 1394)},
      {TRect(0, 0, 1600, 900), 1920, 1080, arMaintain, TRect(0, 0, 1600, 900)},  // same ratio
      {TRect(0, 0, 0, 900), 1920, 1080, arMaintain, TRect(0, 0, 0, 0)},
      {TRect(0, 0, 100, 100), 0, 1080, arMaintain, TRect(0, 0, 0, 0)},
  };
  for (size_t i = 0; i < Cases.size(); ++i)
    EXPECT_EQ(FitSizeInRect(Cases[i].Bounds, Cases[i].CW, Cases[i].CH, Cases[i].Mode, 3), Cases[i].Expected)
        << "case " << i;
}

TEST(KVTypesFit, FitSizeCentered) {
  // R is both input and output. With the flag false its old corner is ignored; with true, below,
  // the corner is added as an offset: the height is 640 × 1080 / 1920 = 360, the margin (480 -
  // 360) / 2 = 60, and the top 60 + 60.
  TRect R(50, 60, 0, 0);
  FitSizeCentered(R, 640, 480, 1280, 960, false, 2);  // equal ratios: exactly the bounds
  EXPECT_EQ(R, TRect(0, 0, 640, 480));
  R = TRect(50, 60, 0, 0);
  FitSizeCentered(R, 640, 480, 1920, 1080, true, 2);
  EXPECT_EQ(R, TRect(50, 60 + 60, 50 + 640, 60 + 60 + 360));
  R = TRect(0, 0, 0, 0);
  FitSizeCentered(R, 100, 100, 50, 0, false, 2);  // a content ratio of 0: height 0
  EXPECT_EQ(R, TRect(0, 50, 100, 50));
}

TEST(KVTypesFit, FitSizeInRectFAndRatio) {
  EXPECT_EQ(FitSizeInRectF(TRectF(0, 0, 1000, 1000), TSizeF(1920, 1080), arMaintain, 3),
            TRectF(0, 218.75f, 1000, 781.25f));
  EXPECT_EQ(FitSizeInRectF(TRectF(0, 0, 1000, 1000), TSizeF(1920, 1080), arStretch, 3), TRectF(0, 0, 1000, 1000));
  // A negative area height: normalised for the fit, then top and bottom exchanged.
  EXPECT_EQ(FitSizeInRectF(TRectF(0, 1000, 1000, 0), TSizeF(1920, 1080), arMaintain, 3),
            TRectF(0, 781.25f, 1000, 218.75f));
  // Tall content zoomed into a square keeps the width and overhangs above and below by 388.89
  // each.
  const TRectF Z = FitSizeInRectF(TRectF(10, 10, 1010, 1010), TSizeF(1080, 1920), arZoom, 3);
  EXPECT_NEAR(Z.Top, 10 - 388.8889f, 1e-3);
  EXPECT_NEAR(Z.Height(), 1777.7778f, 1e-3);
  EXPECT_EQ(FitSizeInRectF(TRectF(0, 0, 0, 10), TSizeF(1, 1), arMaintain, 3), TRectF(0, 0, 0, 0));

  EXPECT_EQ(FitRectToRatio(TRect(0, 0, 1000, 1000), 16.0f / 9.0f, arMaintain, 3), TRect(0, 219, 1000, 781));
  // The area is wider than 4:3, so the height is kept. A width of 1333 leaves margins of 293.5,
  // which puts the left edge at 294 and the right one at 294 + 1333 = 1627.
  EXPECT_EQ(FitRectToRatio(TRect(0, 0, 1920, 1000), 4.0f / 3.0f, arMaintain, 3), TRect(294, 0, 1627, 1000));
}

TEST(KVTypesFit, SingleScreenRect) {
  // 5760 by 1080 is three 16:9 screens side by side, and the first one is returned. A rectangle
  // that is already 16:9 comes back whole, with its left edge kept.
  EXPECT_EQ(SingleScreenRect(TRectF(0, 0, 5760, 1080)), TRectF(0, 0, 1920, 1080));
  EXPECT_EQ(SingleScreenRect(TRectF(100, 0, 2020, 1080)), TRectF(100, 0, 2020, 1080));
  const TRectF R = SingleScreenRect(TRectF(0, 0, 2000, 100));  // no column count fits
  EXPECT_FLOAT_EQ(R.Width(), 1125);
  EXPECT_EQ(R.Height(), 100);
}

// ---------------------------------------------------------------------------
// Rotation
// ---------------------------------------------------------------------------

TEST(KVTypesRotation, PointsAndRectangles) {
  // With y growing downwards, this turn takes an offset (x, y) from the centre to (y, -x): (-5,
  // -10) becomes (-10, 5), which is the point (-5, 15).
  const TkvVectorRectF R = VR(0, 0, 10, 20);
  // 90° counter-clockwise on screen about the centre (5, 10): the top-left corner goes
  // to the bottom-left of the turned rectangle.
  const TPointF P = R.GetAnglePt(90, TPointF(0, 0));
  EXPECT_NEAR(P.X, -5, 1e-4);
  EXPECT_NEAR(P.Y, 15, 1e-4);
  // The box around the turned rectangle keeps the centre (5, 10) and swaps the extents, hence the
  // left edge 5 - 10 = -5 and the top 10 - 5 = 5.
  const TkvVectorRectF B = R.GetAngleRect(90);
  EXPECT_VR_NEAR(B, VR(-5, 5, 20, 10), 1e-4f);
  // A mirrored rectangle keeps its negative extent.
  const TkvVectorRectF M = VR(10, 0, -10, 20).GetAngleRect(90);
  EXPECT_LT(M.Width, 0);
  EXPECT_NEAR(M.Width, -20, 1e-4);
  // Whole turns have to return the rectangle itself. The tolerance of 0 leaves no room for
  // rounding from sine and cosine.
  for (int32_t A : {0, 360, -720}) EXPECT_VR_NEAR(R.GetAngleRect(A), R, 0);

  TPointF C1, C2, C3, C4;
  // The corners come in order around the rectangle, so the first and third lie opposite each
  // other. Half a turn exchanges them: the top-left goes to (10, 20) and the bottom-right to (0,
  // 0).
  R.GetAnglePts(180, C1, C2, C3, C4);
  EXPECT_NEAR(C1.X, 10, 1e-4);
  EXPECT_NEAR(C1.Y, 20, 1e-4);
  EXPECT_NEAR(C3.X, 0, 1e-4);
  EXPECT_NEAR(C3.Y, 0, 1e-4);
}

TEST(KVTypesRotation, MatricesAgreeWithPointRotation) {
  // The centre (18, 11) is away from the origin, so a matrix without the shift to the centre and
  // back would fail here.
  const TkvVectorRectF R = VR(3, 4, 30, 14);
  for (int32_t Angle : {0, 30, 90, 135, 270, -45}) {
    const TPointF Pt(7, -2);
    const TPointF Expected = R.GetAnglePt(Angle, Pt);
    // Points are row vectors: the point stands to the left of the matrix.
    const TPointF M2 = Pt * R.GetAngleMatrix(Angle);
    EXPECT_NEAR(M2.X, Expected.X, 1e-3) << Angle;
    EXPECT_NEAR(M2.Y, Expected.Y, 1e-3) << Angle;
    const TPoint3D M3 = TPoint3D(Pt.X, Pt.Y, 0) * R.GetAngleMatrix3D(Angle);
    EXPECT_NEAR(M3.X, Expected.X, 1e-3) << Angle;
    EXPECT_NEAR(M3.Y, Expected.Y, 1e-3) << Angle;
    EXPECT_NEAR(M3.Z, 0, 1e-5);
    const TPointF MR = Pt * RectRotationMatrix(Angle, TRectF(R));
    EXPECT_NEAR(MR.X, Expected.X, 1e-3) << Angle;
    const TPoint3D Z = TPoint3D(Pt.X, Pt.Y, 0) * R.GetAngleZMatrix3D(Angle);
    // GetAngleZMatrix3D turns about the origin, not about the centre of R, so it is compared with
    // RotatePointF, which takes no centre.
    const TPointF O = RotatePointF(float(Angle), Pt);
    EXPECT_NEAR(Z.X, O.X, 1e-3);
    EXPECT_NEAR(Z.Y, O.Y, 1e-3);
  }
  // Rotations about X and Y keep that axis' coordinate.
  const TPoint3D X = TPoint3D(1, 2, 3) * R.GetAngleXMatrix3D(90);
  EXPECT_NEAR(X.X, 1, 1e-5);
  const TPoint3D Y = TPoint3D(R.CenterPoint().X, 2, 3) * R.GetAngleYMatrix3D(90);
  EXPECT_NEAR(Y.Y, 2, 1e-5);
}

TEST(KVTypesRotation, FreeFunctions) {
  int32_t W = 100, H = 50;
  // Width and height are replaced in place, which is why both are set again before the next call.
  // At 45° each side is 100 × √2 = 141.4, cut to 141.
  RotatedSize(W, H, 90);
  EXPECT_EQ(W, 50);
  EXPECT_EQ(H, 100);
  W = 100, H = 100;
  RotatedSize(W, H, 45);
  EXPECT_EQ(W, 141);
  EXPECT_EQ(H, 141);

  EXPECT_EQ(RotatedBoundsF(TRectF(0, 0, 10, 20), 0), TRectF(0, 0, 10, 20));
  const TRectF B = RotatedBoundsF(TRectF(0, 0, 10, 20), 90);
  EXPECT_NEAR(B.Left, -5, 1e-4);
  EXPECT_NEAR(B.Right, 15, 1e-4);
  // A width below 1 exchanges left and right.
  const TRectF N = RotatedBoundsF(TRectF(0, 0, 0.5f, 20), 90);
  EXPECT_LT(N.Width(), 0);

  const TPointF P = PolarToPointF(90, 2);
  EXPECT_NEAR(P.X, 0, 1e-5);
  // An angle of 90 points up, which is negative y on screen.
  EXPECT_NEAR(P.Y, -2, 1e-5);
  const TPointF Q = RotatePointF(90, TPointF(1, 0));
  EXPECT_NEAR(Q.X, 0, 1e-5);
  EXPECT_NEAR(Q.Y, -1, 1e-5);  // counter-clockwise on screen: up

  EXPECT_EQ(BoundsOfPoints({3, 1}, {-1, 4}, {2, 2}, {0, -5}), TRectF(-1, -5, 3, 4));
  EXPECT_EQ(AddAngles(90, 0), 270);
  EXPECT_EQ(AddAngles(0, 45), 45);
  // 450 + 10 = 460, less one full turn, is 100.
  EXPECT_EQ(AddAngles(450, 10), 100);
}

// ---------------------------------------------------------------------------
// Aspect-ratio texts
// ---------------------------------------------------------------------------

TEST(KVTypesAspectText, ParseTable) {
  struct Case {
    const char16_t* Text;
    bool Snap;
    float W, H;
  };
  // A pair is taken as written, with ":" or "x" between the numbers. A single number becomes that
  // number to 1, unless snapping is on: then 1.7778 gives 16 and 9, while 1.78 matches no known
  // ratio and gives 0 and 0. An empty text and one that is no number differ in the height: 1 and
  // 0.
  const std::vector<Case> Cases = {
      {u"16 : 9", false, 16, 9}, {u"16:9", true, 16, 9},       {u"4x3", false, 4, 3},   {u"1.7778", true, 16, 9},
      {u"1.78", true, 0, 0},     {u"1.5", false, 1.5f, 1},     {u"1.3333", true, 4, 3}, {u"2.6667", true, 8, 3},
      {u"1.6", true, 16, 10},    {u"2.35:1", false, 2.35f, 1}, {u"", false, 0, 1},      {u"abc", false, 0, 0},
  };
  for (const Case& C : Cases) {
    // Starting at -1 shows that both outputs are written even when the text cannot be read.
    float W = -1, H = -1;
    ParseAspectRatioText(C.Text, W, H, C.Snap);
    EXPECT_FLOAT_EQ(W, C.W) << UTF16ToUTF8(C.Text);
    EXPECT_FLOAT_EQ(H, C.H) << UTF16ToUTF8(C.Text);
  }
  // The quotient is rounded to four decimals; the unrounded 1.77777… would fail this comparison.
  EXPECT_FLOAT_EQ(AspectRatioFromText(u"16:9"), 1.7778f);
  EXPECT_FLOAT_EQ(AspectRatioFromText(u"4:3"), 1.3333f);
  // A height of zero gives 0 rather than a division by zero.
  EXPECT_FLOAT_EQ(AspectRatioFromText(u"16:0"), 0);
  EXPECT_FLOAT_EQ(AspectRatioFromText(u"1.5"), 1.5f);
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

TEST(KVTypesColours, GDIAndAlphaBothWays) {
  struct Case {
    TColor GDI;
    TAlphaColor Alpha;
  };
  // GDI keeps red in the lowest byte and alpha colours keep blue there, so 0x123456 turns into
  // 563412 behind an opaque alpha. clNone and clDefault have the values 0 and 1 of their own,
  // which lets them survive the way back.
  const std::vector<Case> Cases = {
      {clNone, 0},
      {clDefault, 1},
      {0x0000FF, 0xFFFF0000},
      {0x00FF00, 0xFF00FF00},
      {0xFF0000, 0xFF0000FF},
      {0x123456, 0xFF563412},
      {0x000000, 0xFF000000},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GDIColorToAlphaColor(C.GDI), C.Alpha) << std::hex << C.GDI;
    EXPECT_EQ(AlphaColorToGDIColor(C.Alpha), C.GDI) << std::hex << C.Alpha;
  }
  // Alpha is dropped on the way to GDI.
  EXPECT_EQ(AlphaColorToGDIColor(0x80563412), 0x123456u);
}

TEST(KVTypesColours, Blends) {
  // The weight runs from 0 for the first colour to 256 for the second. Halfway, 255 × 128 / 256 =
  // 127.5 is floored to 0x7F.
  EXPECT_EQ(BlendAlphaColors(0xFF000000, 0xFFFFFFFF, 0), 0xFF000000u);
  EXPECT_EQ(BlendAlphaColors(0xFF000000, 0xFFFFFFFF, 256), 0xFFFFFFFFu);
  EXPECT_EQ(BlendAlphaColors(0xFF000000, 0xFFFFFFFF, 128), 0xFF7F7F7Fu);
  // floor of a negative step: 255 + floor(128 × -255 / 256) = 255 - 128.
  EXPECT_EQ(BlendAlphaColors(0xFFFFFFFF, 0x00000000, 128), 0x7F7F7F7Fu);
  // Alpha is blended like the other channels: 0x10 + 0x40 × 64 / 256 = 0x20.
  EXPECT_EQ(BlendAlphaColors(0x10203040, 0x50607080, 64), 0x20304050u);
  // The fraction counts the other way round here: 1 gives the first colour. At 0 the colour
  // channels reach 254, not 255.
  EXPECT_EQ(BlendAlphaColorsF(0xFF102030, 0xFFFFFFFF, 1), 0xFF102030u);
  EXPECT_EQ(BlendAlphaColorsF(0xFF000000, 0xFFFFFFFF, 0), 0xFFFEFEFEu);
  EXPECT_EQ(BlendGDIColors(0x0000FF, 0xFF0000, 256), 0xFF0000u);
  // Red falls by 127.5, floored to a step of -128, and blue rises by 127, so both end at 0x7F.
  EXPECT_EQ(BlendGDIColors(0x0000FF, 0xFF0000, 128), 0x7F007Fu);
}

TEST(KVTypesNumbers, Small) {
  EXPECT_EQ(InterpolateInt(0, 10, 0.25f), 2);  // 2.5 to even
  // As a float 0.35 is slightly smaller, so the value is just above 6.5 and no tie: it rounds to
  // 7.
  EXPECT_EQ(InterpolateInt(10, 0, 0.35f), 7);
  EXPECT_FLOAT_EQ(InterpolateSingle(1, 3, 0.5f), 2);
  EXPECT_EQ(SafeDivide(1, 0), 0);
  EXPECT_FLOAT_EQ(SafeDivide(1, 4), 0.25f);
}

}  // namespace
