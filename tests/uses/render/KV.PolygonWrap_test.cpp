/*
 * Tests the search for lines of text inside polygons, together with the hash and geometry helpers
 * around it. A wrap is built from polygons, optionally moved by a matrix and narrowed by margins,
 * and is then asked for one fitting rectangle or for all of them; Z reports which polygon holds
 * the line, or -1 for none. Simple shapes have answers that can be worked out by hand, while
 * random points and several threads check agreement and a table of recorded results pins the rest.
 * Shapes far from the origin are searched in a child process, so that a search without end fails
 * instead of hanging.
 */
#include "KV.PolygonWrap.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "TestProcess.h"

namespace {

uint32_t Hash(const char* S) {
  uint32_t H = FNVHashInit();
  // strlen leaves out the closing zero, so only the characters themselves are hashed.
  FNVHashUpdate(S, int32_t(std::strlen(S)), H);
  return H;
}

TEST(KVPolygonWrapFNV, KnownValuesAndEmptyUpdates) {
  EXPECT_EQ(FNVHashInit(), 0x811C9DC5u);
  // These are the 32-bit FNV-1a values; an empty text leaves the start value as it is.
  EXPECT_EQ(Hash(""), 0x811C9DC5u);
  EXPECT_EQ(Hash("a"), 0xE40C292Cu);
  EXPECT_EQ(Hash("foobar"), 0xBF9CF968u);
  uint32_t H = 1234;
  FNVHashUpdate("x", 0, H);
  // A length of zero or below must read nothing and leave the running hash alone.
  FNVHashUpdate("x", -5, H);
  EXPECT_EQ(H, 1234u);
  // Updates chain: two halves hash as the whole.
  H = FNVHashInit();
  FNVHashUpdate("foo", 3, H);
  FNVHashUpdate("bar", 3, H);
  EXPECT_EQ(H, Hash("foobar"));
}

TEST(KVPolygonWrapFNV, Variants) {
  uint32_t A = FNVHashInit(), B = FNVHashInit(), C = FNVHashInit();
  FNVHashUpdateVariant(Null(), A);
  FNVHashUpdateVariant(Variant(String()), B);
  EXPECT_EQ(A, B);
  const uint8_t Marker[4] = {0xFF, 0xFF, 0x1F, 0x00};
  FNVHashUpdate(Marker, 4, C);
  // Null and the empty string hash alike, as these four marker bytes, so they do not leave the
  // hash unchanged as an empty update does.
  EXPECT_EQ(A, C);
  // Other texts hash their UTF-16 units low byte first.
  uint32_t T = FNVHashInit(), E = FNVHashInit();
  FNVHashUpdateVariant(Variant(String(u"A\u0142")), T);
  // Each UTF-16 unit gives two bytes, low one first: U+0142 becomes 42 01. Hashing the text as
  // UTF-8 would give other bytes.
  const uint8_t Units[4] = {0x41, 0x00, 0x42, 0x01};
  FNVHashUpdate(Units, 4, E);
  EXPECT_EQ(T, E);
}

// ---------------------------------------------------------------------------
// Wrap
// ---------------------------------------------------------------------------

const TPolygon kRect{{0, 0}, {100, 0}, {100, 50}, {0, 50}};

Ref<IkvPolygonWrap> Wrap(const TkvPolygons& Polygons) { return Ref<IkvPolygonWrap>(new TkvPolygonWrap(Polygons)); }

// Every line of the wrap with the polygon that holds it.
struct TLine {
  TRectF R;
  int32_t Z;
};
// Walks the shape as a text layout would: the first line, then each next search from just right of
// the last one. Stops at an empty rectangle, at a line starting on or below the bounds' bottom, or
// after 1000 lines, so that a search that stops advancing cannot loop here forever.
std::vector<TLine> AllLines(IkvPolygonWrap& W, float Height, float MinWidth) {
  std::vector<TLine> Lines;
  int32_t Z = -2;
  TRectF R = W.GetFirstFitRect(Height, MinWidth, Z);
  while (R.Right > R.Left && R.Top < W.GetBounds().Bottom && Lines.size() < 1000) {
    Lines.push_back({R, Z});
    // The small step to the right starts the search past the span just found, so the rest of the
    // same line is tried before a lower one. It can also shift the next left edge slightly, which
    // is why the tests compare those edges with a tolerance.
    R = W.GetNextFitRect(TPointF(R.Right + 0.0001f, R.Top), Height, MinWidth, Z, true, false);
  }
  return Lines;
}

TEST(KVPolygonWrap, ARectangleIsValidNonRotatedAndGivesItsLinesByStepAndBisection) {
  Ref<IkvPolygonWrap> W = Wrap({kRect});
  EXPECT_TRUE(W->GetValid());
  EXPECT_TRUE(W->IsNonRotatedRectangle());
  EXPECT_EQ(W->GetBounds(), TRectF(0, 0, 100, 50));
  const std::vector<TRectF> Rects = W->GetAllFitRects(10, 20);
  // The first top is found at 0.625 and the others follow 10 apart. The fourth line ends at
  // 40.625; a fifth would end at 50.625, below the rectangle's bottom at 50.
  const float Tops[] = {0.625f, 10.625f, 20.625f, 30.625f};
  ASSERT_EQ(Rects.size(), 4u);
  for (size_t I = 0; I < Rects.size(); ++I) {
    EXPECT_FLOAT_EQ(Rects[I].Top, Tops[I]) << I;
    EXPECT_FLOAT_EQ(Rects[I].Bottom, Tops[I] + 10) << I;
    EXPECT_FLOAT_EQ(Rects[I].Left, 0) << I;
    EXPECT_FLOAT_EQ(Rects[I].Right, 100) << I;
  }
  // -2 is a value the search does not give, so seeing 0 afterwards shows that Z was really
  // written.
  int32_t Z = -2;
  EXPECT_EQ(W->GetFirstFitRect(10, 20, Z), Rects[0]);
  EXPECT_EQ(Z, 0);
  // No line of a shape 100 wide can be 101 wide: the search answers with an empty rectangle and
  // sets Z to -1.
  EXPECT_EQ(W->GetFirstFitRect(10, 101, Z), TRectF()) << "wider than the shape";
  EXPECT_EQ(Z, -1);

  // The same rectangle as two polygons (the second empty) is no longer one rectangle;
  // nor is a three-point outline valid.
  Ref<IkvPolygonWrap> Two = Wrap({kRect, {}});
  EXPECT_FALSE(Two->IsNonRotatedRectangle());
  EXPECT_EQ(Two->GetBounds(), W->GetBounds());
  EXPECT_FALSE(Wrap({{{0, 0}, {100, 0}, {100, 50}}})->GetValid());
  // A rhombus of the same bounding box has its corners elsewhere.
  EXPECT_FALSE(Wrap({{{50, 0}, {100, 25}, {50, 50}, {0, 25}}})->IsNonRotatedRectangle());
  // Leading break points count towards the fourth point.
  EXPECT_TRUE(Wrap({{PolygonPointBreak, {0, 0}, {100, 0}, {100, 50}}})->GetValid());
}

TEST(KVPolygonWrap, APolygonInsideAnotherSplitsTheLinesThroughIt) {
  const TPolygon Outer{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}};
  const TPolygon Inner{{80, 20}, {120, 20}, {120, 80}, {80, 80}, {80, 20}};
  Ref<IkvPolygonWrap> W = Wrap({Outer, Inner});
  const std::vector<TLine> Lines = AllLines(*W, 10, 10);
  // Lines wholly beside the inner polygon's height come in threes: left of it, across
  // it, right of it.
  int Triples = 0;
  // Writing I + 2 on the left keeps the unsigned size from wrapping when fewer than two lines were
  // found.
  for (size_t I = 0; I + 2 < Lines.size(); ++I) {
    // Only lines that lie wholly within the inner polygon's height, 20 to 80, are cut by it along
    // their full height. Lines reaching over its top or bottom are passed over.
    if (Lines[I].R.Top < 21 || Lines[I].R.Bottom > 80) continue;
    ASSERT_FLOAT_EQ(Lines[I + 1].R.Top, Lines[I].R.Top);
    ASSERT_FLOAT_EQ(Lines[I + 2].R.Top, Lines[I].R.Top);
    EXPECT_EQ(Lines[I].Z, 0);
    EXPECT_FLOAT_EQ(Lines[I].R.Left, 0);
    EXPECT_FLOAT_EQ(Lines[I].R.Right, 80);
    EXPECT_EQ(Lines[I + 1].Z, 1);
    EXPECT_NEAR(Lines[I + 1].R.Left, 80, 1e-3);
    EXPECT_FLOAT_EQ(Lines[I + 1].R.Right, 120);
    EXPECT_EQ(Lines[I + 2].Z, 0);
    EXPECT_NEAR(Lines[I + 2].R.Left, 120, 1e-3);
    EXPECT_FLOAT_EQ(Lines[I + 2].R.Right, 200);
    ++Triples;
    // Together with the loop's own step this moves on by three lines, past the whole group.
    I += 2;
  }
  // Without this the loop could pass by never meeting a group at all. Six lines of 10 would be the
  // most that fit into a height of 60, so 4 leaves room for where the first one starts.
  EXPECT_GE(Triples, 4);
  // Each line is pulled in by 0.01 at both ends, because its edges lie right on the outlines it
  // was fitted to.
  for (const TLine& L : Lines)
    EXPECT_TRUE(W->RectFitsInFill(TRectF(L.R.Left + 0.01f, L.R.Top, L.R.Right - 0.01f, L.R.Bottom), L.Z));
  // Outside both, the first line spans the whole width.
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines[0].Z, 0);
  EXPECT_FLOAT_EQ(Lines[0].R.Right, 200);
}

TEST(KVPolygonWrap, RectFitsInFillTestsThePolygonsAfterZButNotTheLast) {
  const TPolygon Outer{{0, 0}, {300, 0}, {300, 100}, {0, 100}, {0, 0}};
  const TPolygon Hole1{{50, 20}, {100, 20}, {100, 80}, {50, 80}, {50, 20}};
  const TPolygon Hole2{{200, 20}, {250, 20}, {250, 80}, {200, 80}, {200, 20}};
  Ref<IkvPolygonWrap> W = Wrap({Outer, Hole1, Hole2});
  // Z names the polygon whose bounds must hold the rectangle; the polygons after it act as
  // obstacles, except the last. With three polygons and Z 0 only the first hole is tested, and
  // with Z 1 none is. A Z past the end never fits.
  struct Case {
    const char* What;
    TRectF Rect;
    int32_t Z;
    bool Fits;
  } Cases[] = {
      {"clear of both holes", {10, 30, 40, 40}, 0, true},
      {"over the first hole", {40, 30, 60, 40}, 0, false},
      {"over the last hole, which is not tested", {190, 30, 210, 40}, 0, true},
      {"inside the first hole", {60, 30, 90, 40}, 1, true},
      {"out of the first hole's bounds", {60, 10, 90, 40}, 1, false},
      {"past the outer bounds", {290, 30, 310, 40}, 0, false},
      {"no such polygon", {10, 30, 40, 40}, 3, false},
  };
  for (const Case& C : Cases) EXPECT_EQ(W->RectFitsInFill(C.Rect, C.Z), C.Fits) << C.What;
  // The point test looks at the polygons from Z on, so (10, 30), which lies in the outer one
  // alone, is found from 0 but not from 1.
  EXPECT_TRUE(W->IsPtInPolygons(TPointF(60, 30), 1));
  EXPECT_FALSE(W->IsPtInPolygons(TPointF(10, 30), 1));
  EXPECT_TRUE(W->IsPtInPolygons(TPointF(10, 30), 0));
  EXPECT_FALSE(W->IsPtInPolygons(TPointF(300, 30), 0)) << "the bounds are half-open";
}

TEST(KVPolygonWrap, ASpanNarrowerThanTheMinimumIsSkippedOnTheSameLine) {
  const TPolygon Outer{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}};
  const TPolygon Inner{{20, 20}, {40, 20}, {40, 80}, {20, 80}, {20, 20}};
  Ref<IkvPolygonWrap> W = Wrap({Outer, Inner});
  int32_t Z;
  // The inner polygon cuts the line at y 30 into spans from 0 to 20, 20 to 40 and 40 to 200. The
  // first is wide enough for a minimum of 10.
  const TRectF Narrow = W->GetNextFitRect(TPointF(0, 30), 10, 10, Z, false, false);
  EXPECT_FLOAT_EQ(Narrow.Left, 0);
  EXPECT_FLOAT_EQ(Narrow.Right, 20);
  // 30 wide: the 20-wide spans left of and inside the inner polygon are passed over.
  const TRectF Wide = W->GetNextFitRect(TPointF(0, 30), 10, 30, Z, false, false);
  EXPECT_FLOAT_EQ(Wide.Top, 30);
  EXPECT_FLOAT_EQ(Wide.Left, 40);
  EXPECT_FLOAT_EQ(Wide.Right, 200);
  EXPECT_EQ(Z, 0);
}

TEST(KVPolygonWrap, ScanLinesThroughVerticesCountTheCrossingsTheOutlineMakes) {
  // Each case: a polygon and its one line at y 50 searched from x 0 only
  // (recalculating from the top-left), with the span it gives.
  struct Case {
    const char* What;
    TPolygon Polygon;
    float Left, Right;
  } Cases[] = {
      // A spike up from the bottom whose tip (50, 50) tops both its edges: no crossing
      // there, so x 0 stays inside (one crossing, at the right).
      // (The spike's flank cuts the line at its bottom, 5 lower.)
      {"tip topping both edges",
       {{0, 0}, {100, 0}, {100, 100}, {60, 100}, {50, 50}, {40, 100}, {0, 100}, {0, 0}},
       0,
       49},
      // A notch down from the top whose bottom (50, 50) ends both its edges: no crossing,
      // the span runs on to the right side.
      {"notch bottoming both edges", {{0, 100}, {0, 20}, {50, 50}, {100, 20}, {100, 100}, {0, 100}}, 0, 100},
      // The left side bends at (20, 50) and goes on down: one crossing there, so the fill
      // starts at it.
      {"outline passing through", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {20, 50}, {0, 0}}, 20, 100},
  };
  for (const Case& C : Cases) {
    Ref<IkvPolygonWrap> W = Wrap({C.Polygon});
    int32_t Z;
    // The last argument asks for the recalculating search; height 5 makes the line reach from 50
    // to 55, so edges are met at its bottom as well as at y 50.
    const TRectF R = W->GetNextFitRect(TPointF(0, 50), 5, 1, Z, false, true);
    EXPECT_FLOAT_EQ(R.Left, C.Left) << C.What;
    // The 49 of the first case comes from the spike's edge from (50, 50) to (40, 100): at y 55 it
    // has moved left by 10 * 5 / 50 = 1.
    EXPECT_FLOAT_EQ(R.Right, C.Right) << C.What;
    EXPECT_FLOAT_EQ(R.Top, 50) << C.What;
  }
}

TEST(KVPolygonWrap, MarginsNarrowTheLinesAndTakePartInTheHash) {
  Ref<IkvPolygonWrap> Plain = Wrap({kRect});
  // A clone refers to the same polygons but has margins of its own, so changing them on one leaves
  // the other as it was.
  Ref<IkvPolygonWrap> Margined = Plain->Clone();
  EXPECT_EQ(&Margined->GetPolygons(), &Plain->GetPolygons()) << "clones share the polygons";
  EXPECT_TRUE(Margined->IsEqual(Plain));
  Margined->SetMargins(5, 0, 5, 0);
  EXPECT_EQ(Margined->GetMargins(), TRectF(5, 0, 5, 0));
  EXPECT_NE(Margined->GetFNVHash(), Plain->GetFNVHash());
  EXPECT_FALSE(Margined->IsEqual(Plain));
  EXPECT_EQ(Plain->GetMargins(), TRectF()) << "the original keeps its own margins";
  const std::vector<TRectF> A = Plain->GetAllFitRects(10, 20), B = Margined->GetAllFitRects(10, 20);
  ASSERT_EQ(A.size(), B.size());
  ASSERT_FALSE(A.empty());
  for (size_t I = 0; I < A.size(); ++I) {
    // A left margin of 5 moves the start, and left and right together take 10 from the width. The
    // top and bottom margins are 0, so the lines stay at the same heights.
    EXPECT_FLOAT_EQ(B[I].Left, A[I].Left + 5);
    EXPECT_FLOAT_EQ(B[I].Width(), A[I].Width() - 10);
    EXPECT_FLOAT_EQ(B[I].Top, A[I].Top);
  }
  // The hash is the polygons' (break points included) and the margins' bytes.
  uint32_t H = FNVHashInit();
  // Each point adds the 8 bytes of its two floats, then the margins add 16 in the order left, top,
  // right, bottom. Another order, or other padding in these types, would change the hash.
  for (const TPointF& P : kRect) FNVHashUpdate(&P, 8, H);
  const float M[4] = {5, 0, 5, 0};
  FNVHashUpdate(M, 16, H);
  EXPECT_EQ(Margined->GetFNVHash(), H);

  // A wrap built with a matrix holds the transformed polygons.
  Ref<IkvPolygonWrap> Moved(new TkvPolygonWrap(TkvPolygons{kRect}, TMatrix::CreateTranslation(10, 20)));
  EXPECT_EQ(Moved->GetBounds(), TRectF(10, 20, 110, 70));
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TEST(KVPolygonHelpers, PtInPolygon) {
  // Square is not closed: its last point does not repeat the first, and the point test has to add
  // the missing edge itself.
  const TPolygon Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const TPolygon Concave{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
  // In the closed-back case the added edge runs from (10, 10) to (0, 0) and stands at x 5 at
  // height 5, so the point at x 8 is inside. In the last case the edges next to the break are
  // dropped, which leaves two horizontal ones that enclose nothing.
  struct Case {
    const char* What;
    TPolygon Polygon;
    TPointF Pt;
    bool Inside;
  } Cases[] = {
      {"inside", Square, {5, 5}, true},
      {"outside", Square, {15, 5}, false},
      {"two points", {{0, 0}, {10, 10}}, {5, 5}, false},
      {"closed back to the first point", {{0, 0}, {10, 0}, {10, 10}}, {8, 5}, true},
      {"in the notch of a concave outline", Concave, {15, 20}, false},
      {"in a leg of it", Concave, {25, 20}, true},
      {"on a horizontal edge's height", Square, {5, 10}, true},
      {"edges to a break point take no part", {{0, 0}, {10, 0}, PolygonPointBreak, {10, 10}, {0, 10}}, {5, 5}, false},
  };
  for (const Case& C : Cases) EXPECT_EQ(PtInPolygon(C.Pt, C.Polygon), C.Inside) << C.What;
}

TEST(KVPolygonHelpers, NearestPointOnPolygon) {
  // Distances can be checked by hand: (13, 4) to the end (10, 0) is a 3-4-5 triangle. A closing
  // segment at x 0 would be only 1 away from (-1, 6), but the outline is taken as open, so the
  // nearest point is the corner (0, 10), at the root of 17. With no segment at all the distance is
  // 65535.
  struct Case {
    const char* What;
    TPolygon Polygon;
    TPointF Pt, Nearest;
    float Distance;
  } Cases[] = {
      {"foot on a segment", {{0, 0}, {10, 0}, {10, 10}}, {4, -3}, {4, 0}, 3},
      {"foot past the end: the end", {{0, 0}, {10, 0}}, {13, 4}, {10, 0}, 5},
      {"vertical segment", {{5, 0}, {5, 10}}, {2, 6}, {5, 6}, 3},
      {"sloped segment", {{0, 0}, {10, 10}}, {0, 10}, {5, 5}, 7.0710678f},
      {"no closing segment", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {-1, 6}, {0, 10}, 4.1231056f},
      {"segments across a break are none", {{0, 0}, PolygonPointBreak, {10, 0}}, {5, 0}, {0, 0}, 65535},
  };
  for (const Case& C : Cases) {
    // No real distance is negative, so -1 would show that the helper did not write its result.
    float D = -1;
    const TPointF P = NearestPointOnPolygon(C.Pt, C.Polygon, D);
    EXPECT_NEAR(P.X, C.Nearest.X, 1e-4) << C.What;
    EXPECT_NEAR(P.Y, C.Nearest.Y, 1e-4) << C.What;
    EXPECT_NEAR(D, C.Distance, 1e-4) << C.What;
  }
}

TEST(KVPolygonHelpers, RectanglesAgainstPolygons) {
  const TPolygon Square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  // Intersecting also covers a rectangle that lies inside the polygon or surrounds it, while
  // inside needs the whole rectangle within the outline.
  struct Case {
    const char* What;
    TRectF Rect;
    bool Intersects, Inside;
  } Cases[] = {
      {"well inside", {10, 10, 20, 20}, true, true},
      {"across an edge", {90, 10, 110, 20}, true, false},
      {"outside", {200, 200, 210, 210}, false, false},
      {"around the whole polygon", {-10, -10, 110, 110}, true, false},
      {"top-left outside, crossing the left edge", {-5, 40, 5, 50}, true, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(RectIntersectsPolygon(C.Rect, Square), C.Intersects) << C.What;
    // The two helpers take their arguments in opposite order: the rectangle comes first above, the
    // polygon first here.
    EXPECT_EQ(RectInsidePolygon(Square, C.Rect), C.Inside) << C.What;
  }
  // Rotated rectangles: a 10 × 10 square turned 45 degrees about its centre reaches 7.07
  // from it along the axes.
  const TRectF Other(0, 0, 10, 10);
  // The turned square's centre is (5, 5), so its right corner reaches x 12.07. A rectangle
  // starting at 11.5 touches it and one starting at 12.5 does not; without the turn the square
  // ends at 10 and both miss.
  EXPECT_TRUE(RectIntersectsRotatedRectC(TRectF(11.5f, 4, 13, 6), Other, 45));
  EXPECT_FALSE(RectIntersectsRotatedRectC(TRectF(12.5f, 4, 14, 6), Other, 45));
  EXPECT_FALSE(RectIntersectsRotatedRectC(TRectF(11.5f, 4, 13, 6), Other, 0));
  // Turned 90 degrees about its bottom-left corner it covers (0, 10)-(10, 20).
  EXPECT_TRUE(RectIntersectsRotatedRect(TRectF(2, 18, 4, 22), Other, 90, TPointF(0, 10)));
  // The place the square covered before the turn is free afterwards, so this shows that the
  // rotation is about the given corner and not about the centre.
  EXPECT_FALSE(RectIntersectsRotatedRect(TRectF(2, 2, 4, 4), Other, 90, TPointF(0, 10)));
  const TPolygon Turned = RotatedRectPolygon(TRectF(0, 0, 20, 10), 90, TPointF(0, 0));
  ASSERT_EQ(Turned.size(), 5u);
  // Turning by 90 degrees sends (x, y) to (-y, x): (20, 0) goes to (0, 20) and (20, 10) to (-10,
  // 20). The fifth point repeats the first to close the outline.
  const TPointF Expected[] = {{0, 0}, {0, 20}, {-10, 20}, {-10, 0}, {0, 0}};
  for (size_t I = 0; I < 5; ++I) {
    EXPECT_NEAR(Turned[I].X, Expected[I].X, 1e-4) << I;
    EXPECT_NEAR(Turned[I].Y, Expected[I].Y, 1e-4) << I;
  }
}

TEST(KVPolygonHelpers, LineIntersectionAndClipping) {
  TPointF Pt(-1, -1);
  EXPECT_TRUE(LineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, Pt));
  EXPECT_EQ(Pt, TPointF(5, 5));
  EXPECT_TRUE(LineIntersection({0, 0}, {1, 0}, {5, 5}, {5, 6}, Pt)) << "lines, not segments";
  EXPECT_EQ(Pt, TPointF(5, 0));
  // Set to a value that is no answer here, so the check below can show that parallel lines leave
  // the point untouched.
  Pt = TPointF(-1, -1);
  EXPECT_FALSE(LineIntersection({0, 0}, {10, 0}, {0, 5}, {10, 5}, Pt));
  EXPECT_EQ(Pt, TPointF(-1, -1));

  const TRectF R(0, 0, 10, 10);
  // The code is a sum of bits: 1 left, 2 right, 4 past the bottom, 8 above the top. So (-1, -1)
  // gives 1 + 8 = 9 and (11, 11) gives 2 + 4 = 6. The last case lies 0.00005 outside on two sides
  // and still counts as inside, because the edges have a small tolerance.
  struct Code {
    TPointF Pt;
    int32_t Code;
  } Codes[] = {{{5, 5}, 0},   {{-1, 5}, 1},  {{11, 5}, 2},
               {{5, -1}, 8},  {{5, 11}, 4},  {{-1, -1}, 9},
               {{11, 11}, 6}, {{-1, 11}, 5}, {{-0.00005f, 10.00005f}, 0}};
  for (const Code& C : Codes) EXPECT_EQ(ClipOutCode(C.Pt, R), C.Code) << C.Pt.X << "," << C.Pt.Y;

  struct Clip {
    const char* What;
    TPointF A, B;
    bool Kept;
    TPointF ClippedA, ClippedB;
  } Clips[] = {
      {"inside", {1, 1}, {9, 9}, true, {1, 1}, {9, 9}},
      {"across", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
      {"from below", {5, 20}, {5, 5}, true, {5, 10}, {5, 5}},
      {"diagonal through", {-5, -5}, {15, 15}, true, {0, 0}, {10, 10}},
      {"both left", {-5, 0}, {-1, 10}, false, {}, {}},
      {"both above", {0, -5}, {10, -1}, false, {}, {}},
  };
  for (const Clip& C : Clips) {
    // Clipping moves the end points in place, so it works on copies and the table keeps the
    // originals.
    TPointF A = C.A, B = C.B;
    EXPECT_EQ(ClipSegmentToRect(A, B, R), C.Kept) << C.What;
    // For a segment that is dropped the end points carry no promise, so they are not compared.
    if (!C.Kept) continue;
    EXPECT_NEAR(A.X, C.ClippedA.X, 1e-4) << C.What;
    EXPECT_NEAR(A.Y, C.ClippedA.Y, 1e-4) << C.What;
    EXPECT_NEAR(B.X, C.ClippedB.X, 1e-4) << C.What;
    EXPECT_NEAR(B.Y, C.ClippedB.Y, 1e-4) << C.What;
  }
}

TEST(KVPolygonHelpers, TransformsAndPaths) {
  const TkvPolygons Polys{{{1, 2}, PolygonPointBreak, {3, 4}}, {}};
  const TkvPolygons Moved = TransformPolygons(Polys, TMatrix::CreateScaling(2, 3));
  ASSERT_EQ(Moved.size(), 2u);
  ASSERT_EQ(Moved[0].size(), 3u);
  EXPECT_EQ(Moved[0][0], TPointF(2, 6));
  // A break is a marker and not a place: scaled like the others it would no longer be recognised,
  // and the two parts would run together.
  EXPECT_TRUE(Moved[0][1].IsSameExactly(PolygonPointBreak));
  EXPECT_EQ(Moved[0][2], TPointF(6, 12));
  EXPECT_TRUE(Moved[1].empty());

  TPathData Path;
  Path.AddEllipse(TRectF(0, 0, 200, 100));
  Path.MoveTo({300, 0});
  Path.LineTo({400, 0});
  Path.LineTo({400, 50});
  Path.ClosePath();
  const TPolygon P = PathToPolygon(&Path);
  size_t Break = 0;
  int Breaks = 0;
  // Counts the breaks and remembers where the one between the two figures lies. Close markers must
  // not appear, since closing is expressed by repeating the start point.
  for (size_t I = 0; I < P.size(); ++I) {
    EXPECT_FALSE(P[I].IsSameExactly(ClosePolygon));
    if (P[I].IsSameExactly(PolygonPointBreak)) {
      Break = I;
      ++Breaks;
    }
  }
  // Has to stop the test on failure, because the checks below split the outline at Break and would
  // index it wrongly otherwise.
  ASSERT_EQ(Breaks, 1);
  EXPECT_EQ(P.front(), TPointF(200, 50));
  EXPECT_EQ(P[Break - 1], TPointF(200, 50)) << "the ellipse ends on its start";
  EXPECT_LT(Break, 40u) << "flatness 10 keeps the ellipse coarse";
  // The part after the break is the triangle, with its start (300, 0) repeated at the end by
  // ClosePath.
  const TPolygon Triangle(P.begin() + long(Break) + 1, P.end());
  EXPECT_EQ(Triangle, (TPolygon{{300, 0}, {400, 0}, {400, 50}, {300, 0}}));
  EXPECT_TRUE(PtInPolygon({100, 50}, TPolygon(P.begin(), P.begin() + long(Break))));
  EXPECT_TRUE(PathToPolygon(nullptr).empty());
}

// ---------------------------------------------------------------------------
// Against the plain helpers, and from many threads
// ---------------------------------------------------------------------------

// A star of 400 points, and one with sub-paths (a break, and a point after it whose
// edge reaches outside the polygon's bounds).
TkvPolygons TestShapes() {
  TPolygon Star;
  for (int I = 0; I <= 400; ++I) {
    // I % 400 makes the last point use the angle of the first, so the star closes exactly;
    // computing a full turn would leave a tiny gap. Even points lie 500 from the centre and odd
    // ones 350.
    const double A = 2 * 3.14159265358979323846 * (I % 400) / 400, R = I % 2 ? 350 : 500;
    Star.emplace_back(float(500 + R * std::cos(A)), float(500 + R * std::sin(A)));
  }
  const TPolygon Split{{100, 100}, {300, 120}, {280, 300}, PolygonPointBreak, {900, -50}, {700, 200}, {650, 250}};
  return {Star, Split};
}

TEST(KVPolygonWrap, PointTestsAgreeWithPtInPolygon) {
  const TkvPolygons Shapes = TestShapes();
  TkvPolygonWrap* W = new TkvPolygonWrap(Shapes);
  // Hold keeps the wrap alive; W is only a plain pointer to the same object for the calls below.
  Ref<IkvPolygonWrap> Hold(W);
  // The fixed seed gives the same points in each run, so a failure can be repeated.
  std::mt19937 Rng(17);
  std::uniform_real_distribution<float> Coord(-20, 1020);
  for (int I = 0; I < 20000; ++I) {
    TPointF P(Coord(Rng), Coord(Rng));
    if (I % 4 == 0) P.Y = std::round(P.Y);  // on the grid of the outline's vertices more often
    // The wrap answers false outside its bounds whatever the plain helper finds there, and the
    // second shape does reach outside them. The expected answer therefore needs both conditions.
    const bool InBounds = W->GetBounds().Contains(P);
    for (int32_t Z = 0; Z < 2; ++Z) {
      bool Expected = false;
      // The wrap asked with Z looks at polygon Z and those after it, so the plain helper is joined
      // over the same range.
      for (size_t J = size_t(Z); J < Shapes.size(); ++J) Expected = Expected || PtInPolygon(P, Shapes[J]);
      ASSERT_EQ(W->IsPtInPolygons(P, Z), InBounds && Expected) << P.X << "," << P.Y << " from " << Z;
    }
  }
}

TEST(KVPolygonWrap, ManyThreadsReadOneWrapAndItsClones) {
  Ref<IkvPolygonWrap> W(new TkvPolygonWrap(TestShapes()));
  // Worked out on one thread before the others start, as the answer each of them has to repeat.
  const std::vector<TRectF> Expected = W->GetAllFitRects(20, 20);
  ASSERT_GT(Expected.size(), 10u);
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      // Threads with an even number share the one wrap, the odd ones use clones that share its
      // polygons, so both ways of sharing run at the same time.
      Ref<IkvPolygonWrap> Mine = T % 2 ? W->Clone() : W;
      Ref<IkvPolygonWrap> Other(new TkvPolygonWrap(TkvPolygons{kRect}));  // another wrap on the same thread
      for (int I = 0; I < 15; ++I) {
        if (Mine->GetAllFitRects(20, 20) != Expected) ++Mismatches;
        // Switching between two wraps on one thread would reveal working data carried over from
        // one to the other. The plain rectangle must go on giving its 4 lines.
        if (Other->GetAllFitRects(10, 20).size() != 4) ++Mismatches;
      }
    });
  // The threads use W and Expected by reference, so they must be finished before the test returns
  // and before the count is read.
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

// ---------------------------------------------------------------------------
// Near the origin: the answers the search has always given
// ---------------------------------------------------------------------------

#define EXPECT_RECT_EQ(A, B)                                                                                         \
  EXPECT_TRUE((A).Left == (B).Left && (A).Top == (B).Top && (A).Right == (B).Right && (A).Bottom == (B).Bottom)      \
      << (A).Left << "," << (A).Top << "," << (A).Right << "," << (A).Bottom << " vs " << (B).Left << "," << (B).Top \
      << "," << (B).Right << "," << (B).Bottom

// A summary of one wrap: its line count, first and last lines, and the sums of the lines'
// widths and tops (every line takes part).
struct TWrapSummary {
  // The count and the first and last lines pin the ends, and the two sums catch a change in any
  // line between. For the plain rectangle these are 4 lines, widths 4 * 100 = 400 and tops 0.625 +
  // 10.625 + 20.625 + 30.625 = 62.5.
  size_t Count;
  TRectF First, Last;
  double Widths, Tops;
};

TWrapSummary Summarize(const std::vector<TRectF>& Rects) {
  TWrapSummary S{Rects.size(), {}, {}, 0, 0};
  // The comma joins both assignments under the one if, so an empty list leaves First and Last as
  // empty rectangles.
  if (!Rects.empty()) S.First = Rects.front(), S.Last = Rects.back();
  for (const TRectF& R : Rects) S.Widths += double(R.Width()), S.Tops += double(R.Top);
  return S;
}

// The tip is at the middle of the top and the first point is repeated at the end: (0, 0, 120, 90)
// gives (60, 0), (120, 90), (0, 90), (60, 0).
TPolygon Triangle(float X, float Y, float W, float H) {
  return {{X + W / 2, Y}, {X + W, Y + H}, {X, Y + H}, {X + W / 2, Y}};
}

// N sides with N + 1 points; I % N makes the last point equal the first exactly, as in the star
// above.
TPolygon Circle(float CX, float CY, float R, int N) {
  TPolygon P;
  for (int I = 0; I <= N; ++I) {
    const double A = 2 * 3.14159265358979323846 * (I % N) / N;
    P.emplace_back(float(CX + R * std::cos(A)), float(CY + R * std::sin(A)));
  }
  return P;
}

struct TWrapCase {
  const char* What;
  TkvPolygons Polygons;
  TRectF Margins;
  float Height, MinWidth;
};

// The order is part of the contract: the recorded summaries are matched by position and the single
// searches name a case by its index, so a new case belongs at the end together with its summary.
std::vector<TWrapCase> NearOriginCases() {
  const TPolygon Outer{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}};
  const TPolygon Inner{{80, 20}, {120, 20}, {120, 80}, {80, 80}, {80, 20}};
  return {
      {"rectangle", {kRect}, {}, 10, 20},
      {"rectangle, margins", {kRect}, {3, 2, 4, 1}, 7, 15},
      {"triangle, half-height steps", {Triangle(0, 0, 120, 90)}, {}, 12, 40},
      {"triangle, unit steps", {Triangle(0, 0, 120, 90)}, {}, 1.5f, 30},
      {"triangle, off the origin", {Triangle(-350, 1200, 80, 60)}, {}, 9, 25},
      {"circle", {Circle(60, 60, 55, 72)}, {}, 8, 18},
      {"circle, negative", {Circle(-4000, -2500, 300, 180)}, {2, 2, 2, 2}, 21, 70},
      {"hole", {Outer, Inner}, {}, 10, 10},
      {"hole, wide lines", {Outer, Inner}, {}, 10, 90},
      {"star and sub-paths", TestShapes(), {}, 20, 20},
      {"star, thin lines", TestShapes(), {}, 2, 5},
      {"turned square", {RotatedRectPolygon(TRectF(10, 10, 110, 110), 30, TPointF(60, 60))}, {}, 11, 14},
  };
}

TEST(KVPolygonWrap, NearTheOriginTheLinesAreThoseOfBefore) {
  // Every wrap of the cases, as it has always come out.
  const TWrapSummary Whole[] = {
      {4, {0.0f, 0.625f, 100.0f, 10.625f}, {0.0f, 30.625f, 100.0f, 40.625f}, 400, 62.5},  // rectangle
      {6, {3.0f, 2.625f, 96.0f, 9.625f}, {3.0f, 37.625f, 96.0f, 44.625f}, 558, 120.75},   // rectangle, margins
      {5, {40.0f, 30.0f, 80.0f, 42.0f}, {8.0f, 78.0f, 112.0f, 90.0f}, 360, 270},          // triangle, half-height steps
      {44,
       {44.6666679f, 23.0f, 75.3333359f, 24.5f},
       {1.66666663f, 87.5f, 118.333328f, 89.0f},
       3241.3332099914551,
       2431},  // triangle, unit steps
      {4,
       {-322.5f, 1218.75f, -297.5f, 1227.75f},
       {-340.5f, 1245.75f, -279.5f, 1254.75f},
       172,
       4929},  // triangle, off the origin
      {13,
       {49.7076721f, 6.0f, 70.2923203f, 14.0f},
       {37.1255379f, 102.0f, 82.8744659f, 110.0f},
       1080.4605102539062,
       702},  // circle
      {28,
       {-4053.65601f, -2792.75f, -3946.34351f, -2771.75f},
       {-4038.37036f, -2225.75f, -3961.62964f, -2204.75f},
       12667.07421875,
       -70259},  // circle, negative
      {21, {0.0f, 0.625f, 200.0f, 10.625f}, {0.0f, 80.625f, 200.0f, 90.625f}, 1719.9989929199219, 853.125},  // hole
      {2, {0.0f, 0.625f, 200.0f, 10.625f}, {0.0f, 80.078125f, 200.0f, 90.078125f}, 400, 80.703125},  // hole, wide lines
      {37,
       {300.0f, 100.0f, 701.0f, 120.0f},
       {376.283813f, 810.0f, 623.716187f, 830.0f},
       19932.1611328125,
       16880},  // star and sub-paths
      {4253,
       {483.936584f, 69.0f, 488.979797f, 71.0f},
       {511.020203f, 929.0f, 516.063416f, 931.0f},
       250110.11198043823,
       2515039},  // star, thin lines
      {11,
       {37.7294464f, -1.42627144f, 53.6065788f, 9.57372856f},
       {63.1847305f, 108.57373f, 83.3401184f, 119.57373f},
       776.32863235473633,
       589.31102752685547},  // turned square
  };
  const std::vector<TWrapCase> Cases = NearOriginCases();
  // Stops here when a case and its summary were not added together, before the loop could read
  // past the shorter list.
  ASSERT_EQ(Cases.size(), std::size(Whole));
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TWrapCase& C = Cases[I];
    SCOPED_TRACE(C.What);
    Ref<IkvPolygonWrap> W = Wrap(C.Polygons);
    W->SetMargins(C.Margins.Left, C.Margins.Top, C.Margins.Right, C.Margins.Bottom);
    const TWrapSummary S = Summarize(W->GetAllFitRects(C.Height, C.MinWidth));
    EXPECT_EQ(S.Count, Whole[I].Count);
    // First and last lines must match to the bit, while the sums below allow 1e-3. An example is
    // the triangle with height 12 and minimum 40: it is 120 * 30 / 90 = 40 wide at y 30, so its
    // first line starts there, from 40 to 80.
    EXPECT_RECT_EQ(S.First, Whole[I].First);
    EXPECT_RECT_EQ(S.Last, Whole[I].Last);
    EXPECT_NEAR(S.Widths, Whole[I].Widths, 1e-3);
    EXPECT_NEAR(S.Tops, Whole[I].Tops, 1e-3);
  }
  // Single searches with margins, from near the top-left corner of the bounds and from
  // further in, with and without the text-height advance and recalculating.
  struct TSpot {
    // Index into the cases above: 2 and 3 are triangles, 5 the circle, 7 the rectangle with a
    // hole, 9 the star and 11 the turned square. An empty rectangle with Z -1 records a search
    // that found nothing.
    size_t Case;
    float From;  // fraction of the bounds' width and height
    bool AdvanceYByHeight, RecalculatingFromTopLeft;
    TRectF Rect;
    int32_t Z;
  };
  const TSpot Spots[] = {
      {2, 0.02f, false, false, {38.8937492f, 35.1593742f, 79.1062469f, 47.1593742f}, 0},
      {2, 0.45f, false, false, {34.75f, 41.375f, 83.25f, 53.375f}, 0},
      {2, 0.02f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {2, 0.45f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {2, 0.02f, true, false, {38.5499992f, 35.6749992f, 79.4499969f, 47.6749992f}, 0},
      {2, 0.45f, true, false, {27.333334f, 52.5f, 90.6666641f, 64.5f}, 0},
      {2, 0.02f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {2, 0.45f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {3, 0.02f, false, false, {43.7999992f, 27.7999992f, 74.1999969f, 29.2999992f}, 0},
      {3, 0.45f, false, false, {34.6666679f, 41.5f, 83.3333282f, 43.0f}, 0},
      {3, 0.02f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {3, 0.45f, false, true, {54.0f, 40.5f, 84.0f, 42.0f}, 0},
      {3, 0.02f, true, false, {43.8833351f, 27.6749992f, 74.1166687f, 29.1749992f}, 0},
      {3, 0.45f, true, false, {34.3333359f, 42.0f, 83.6666641f, 43.5f}, 0},
      {3, 0.02f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {3, 0.45f, true, true, {54.0f, 40.5f, 84.0f, 42.0f}, 0},
      {5, 0.02f, false, false, {42.1693573f, 10.3249998f, 75.8306503f, 18.3250008f}, 0},
      {5, 0.45f, false, false, {54.5f, 54.5f, 111.434402f, 62.5f}, 0},
      {5, 0.02f, false, true, {44.7312698f, 7.19999981f, 72.2687302f, 15.1999998f}, 0},
      {5, 0.45f, false, true, {54.5f, 54.5f, 111.697701f, 62.5f}, 0},
      {5, 0.02f, true, false, {32.1949692f, 15.1999998f, 85.8050308f, 23.2000008f}, 0},
      {5, 0.45f, true, false, {54.5f, 54.5f, 111.434402f, 62.5f}, 0},
      {5, 0.02f, true, true, {44.7312698f, 7.19999981f, 72.2687302f, 15.1999998f}, 0},
      {5, 0.45f, true, true, {54.5f, 54.5f, 111.697701f, 62.5f}, 0},
      {7, 0.02f, false, false, {1.0f, 2.75f, 197.0f, 12.75f}, 0},
      {7, 0.45f, false, false, {90.0f, 45.0f, 117.0f, 55.0f}, 1},
      {7, 0.02f, false, true, {4.0f, 2.0f, 197.0f, 12.0f}, 0},
      {7, 0.45f, false, true, {90.0f, 45.0f, 117.0f, 55.0f}, 1},
      {7, 0.02f, true, false, {1.0f, 12.0f, 77.0f, 22.0f}, 0},
      {7, 0.45f, true, false, {90.0f, 45.0f, 117.0f, 55.0f}, 1},
      {7, 0.02f, true, true, {4.0f, 2.0f, 197.0f, 12.0f}, 0},
      {7, 0.45f, true, true, {90.0f, 45.0f, 117.0f, 55.0f}, 1},
      {9, 0.02f, false, false, {301.0f, 102.5f, 698.0f, 122.5f}, 1},
      {9, 0.45f, false, false, {450.0f, 450.0f, 843.508301f, 470.0f}, 0},
      {9, 0.02f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {9, 0.45f, false, true, {450.0f, 450.0f, 843.508301f, 470.0f}, 0},
      {9, 0.02f, true, false, {301.0f, 103.9375f, 698.0f, 123.9375f}, 1},
      {9, 0.45f, true, false, {450.0f, 450.0f, 843.508301f, 470.0f}, 0},
      {9, 0.02f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {9, 0.45f, true, true, {450.0f, 450.0f, 843.508301f, 470.0f}, 0},
      {11, 0.02f, false, false, {36.7190857f, 4.05577946f, 56.6376648f, 15.0557795f}, 0},
      {11, 0.45f, false, false, {53.1698723f, 53.1698685f, 111.750198f, 64.1698685f}, 0},
      {11, 0.02f, false, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {11, 0.45f, false, true, {53.1698723f, 53.1698685f, 111.750198f, 64.1698685f}, 0},
      {11, 0.02f, true, false, {35.9252281f, 5.43077946f, 59.0192375f, 16.4308777f}, 0},
      {11, 0.45f, true, false, {53.1698723f, 53.1698685f, 111.750198f, 64.1698685f}, 0},
      {11, 0.02f, true, true, {0.0f, 0.0f, 0.0f, 0.0f}, -1},
      {11, 0.45f, true, true, {53.1698723f, 53.1698685f, 111.750198f, 64.1698685f}, 0},
  };
  for (const TSpot& P : Spots) {
    const TWrapCase& C = Cases[P.Case];
    SCOPED_TRACE(testing::Message() << C.What << " from " << P.From << (P.AdvanceYByHeight ? " advancing" : "")
                                    << (P.RecalculatingFromTopLeft ? " recalculating" : ""));
    Ref<IkvPolygonWrap> W = Wrap(C.Polygons);
    // These margins replace the ones listed with the case, so the recorded rectangles hold for 1,
    // 2, 3 and 1 only.
    W->SetMargins(1, 2, 3, 1);
    const TRectF B = W->GetBounds();
    int32_t Z = -2;
    // The start is a fraction of the bounds. For the hole, 200 by 100, 0.45 gives (90, 45), which
    // lies in the inner polygon; the line starts there, ends at 120 less the right margin of 3,
    // which is 117, and Z is 1.
    const TRectF R = W->GetNextFitRect(TPointF(B.Left + B.Width() * P.From, B.Top + B.Height() * P.From), C.Height,
                                       C.MinWidth, Z, P.AdvanceYByHeight, P.RecalculatingFromTopLeft);
    EXPECT_RECT_EQ(R, P.Rect);
    EXPECT_EQ(Z, P.Z);
  }
}

// ---------------------------------------------------------------------------
// Far from the origin
// ---------------------------------------------------------------------------

// Runs Body in a child process and hands back the rectangles it answers; false when the
// child has not finished within Limit (it is killed then), so a search that never ends
// fails the test instead of hanging the suite.
bool AnswersWithin(const std::function<std::vector<TRectF>()>& Body, std::chrono::seconds Limit,
                   std::vector<TRectF>& Out) {
  // The pipe carries the answer as raw floats, four for each rectangle. Both sides are the same
  // program, so no byte order or format needs to be agreed on.
  int Fd[2];
  if (pipe(Fd) != 0) return false;
  const pid_t Child = lmrtest::ForkChild([&] {
    // The child only writes. Anything Body changes besides its result stays in the child's memory
    // and is not seen by the parent.
    close(Fd[0]);
    const std::vector<TRectF> Rects = Body();
    std::vector<float> Values;
    for (const TRectF& R : Rects) Values.insert(Values.end(), {R.Left, R.Top, R.Right, R.Bottom});
    const char* P = reinterpret_cast<const char*>(Values.data());
    size_t Left = Values.size() * sizeof(float);
    // A write to a pipe may take only part of the data, so it goes on from where the last one
    // stopped. On an error the child returns 1, which the parent treats as no answer.
    while (Left > 0) {
      const ssize_t N = write(Fd[1], P, Left);
      if (N <= 0) return 1;
      P += N, Left -= size_t(N);
    }
    return 0;
  });
  // The parent must give up its own writing end: as long as it is open, reading would never report
  // the end of the data.
  close(Fd[1]);
  std::string Bytes;
  // The steady clock is not moved by changes of the system time, so the limit stays what was asked
  // for.
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  bool Ended = false;
  // The answer is read before the child is waited for. A pipe holds a limited amount, and a child
  // with more to say would block in write while the parent blocked waiting for its end.
  while (!Ended) {
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Deadline) break;
    pollfd P{Fd[0], POLLIN, 0};
    // The cast cuts off parts of a millisecond; adding 1 keeps the last short wait from becoming 0
    // and the loop from spinning until the deadline.
    const int Wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count()) + 1;
    // A timeout or an interrupted wait goes back to the top, where the deadline decides whether to
    // go on.
    if (poll(&P, 1, Wait) <= 0) continue;
    char Buf[4096];
    const ssize_t N = read(Fd[0], Buf, sizeof Buf);
    if (N > 0)
      Bytes.append(Buf, size_t(N));
    else
      Ended = true;  // the child closed its end: done
  }
  close(Fd[0]);
  if (!Ended) {
    kill(Child, SIGKILL);
    // The killed child is still waited for, so that it does not stay behind as a zombie process.
    lmrtest::WaitChild(Child);
    return false;
  }
  // The end of the data alone is not success: a child that crashed closes its end too, so its exit
  // result is checked before the bytes are used.
  if (lmrtest::WaitChild(Child) != 0) return false;
  Out.clear();
  const size_t Count = Bytes.size() / (4 * sizeof(float));
  for (size_t I = 0; I < Count; ++I) {
    float V[4];
    // The text buffer need not be aligned for floats, so the values are copied out instead of
    // being read through a cast pointer.
    std::memcpy(V, Bytes.data() + I * sizeof V, sizeof V);
    Out.emplace_back(V[0], V[1], V[2], V[3]);
  }
  return true;
}

TEST(KVPolygonWrap, ShapesFarFromTheOriginAreWrappedInFiniteTime) {
  // Beyond 2^24 adding 1 (or 0.0001) to a float changes nothing; at 1e8 floats lie 8
  // apart. A search that steps by such amounts would never end.
  struct TFarCase {
    const char* What;
    float At;
    bool ByMatrix;  // moved there by the wrap's matrix instead of by its points
    float Height, MinWidth;
    TRectF Margins;
  };
  const TFarCase Cases[] = {
      {"2e7, half-height steps", 2e7f, false, 12, 40, {}},
      {"2e7, unit steps", 2e7f, false, 1.5f, 30, {}},
      {"2e7, margins, by matrix", 2e7f, true, 10, 20, {3, 2, 4, 1}},
      {"1e8, half-height steps", 1e8f, false, 12, 40, {}},
      {"1e8, unit steps", 1e8f, true, 1.5f, 30, {}},
      {"1e8, margins", 1e8f, false, 10, 20, {3, 2, 4, 1}},
  };
  const TPolygon Outer{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}, {0, 0}};
  const TPolygon Hole{{800, 200}, {1200, 200}, {1200, 800}, {800, 800}, {800, 200}};
  for (const TFarCase& C : Cases)
    for (bool WithHole : {false, true}) {
      SCOPED_TRACE(testing::Message() << C.What << (WithHole ? ", with a hole" : ""));
      // The shapes are ten times the size of the ones near the origin: at 1e8, where floats lie 8
      // apart, 1200 is still 150 steps wide, while a shape 120 wide would have only 15.
      TkvPolygons Shape{Triangle(0, 0, 1200, 900)};
      if (WithHole) Shape = {Outer, Hole};
      const TMatrix Move = TMatrix::CreateTranslation(C.At, C.At);
      // Both ways must end in the same place: the wrap applies the matrix itself, or it is given
      // points that were moved beforehand.
      Ref<IkvPolygonWrap> W(C.ByMatrix ? new TkvPolygonWrap(Shape, Move)
                                       : new TkvPolygonWrap(TransformPolygons(Shape, Move)));
      W->SetMargins(C.Margins.Left, C.Margins.Top, C.Margins.Right, C.Margins.Bottom);
      std::vector<TRectF> Rects;
      ASSERT_TRUE(
          AnswersWithin([&] { return W->GetAllFitRects(C.Height, C.MinWidth); }, std::chrono::seconds(60), Rects))
          << "the wrap did not end";
      // Lines come top to bottom and left to right, inside the shape's bounds.
      EXPECT_FALSE(Rects.empty());
      const TRectF B = W->GetBounds();
      for (size_t I = 0; I < Rects.size(); ++I) {
        const TRectF& R = Rects[I];
        EXPECT_LT(R.Left, R.Right) << I;
        // The bottom is left out of the check, because at 1e8 a top plus a height of 1.5 rounds
        // back to the top itself.
        EXPECT_TRUE(R.Left >= B.Left && R.Right <= B.Right && R.Top >= B.Top && R.Top < B.Bottom) << I;
        if (I > 0) {
          const TRectF& Q = Rects[I - 1];
          // Each line is either lower than the one before or on the same height and to the right
          // of it, so no line comes twice and none overlap side by side.
          EXPECT_TRUE(R.Top > Q.Top || (R.Top == Q.Top && R.Left >= Q.Right)) << I;
        }
      }
      // One search on its own, from a line that does not fit.
      ASSERT_TRUE(AnswersWithin(
          [&] {
            int32_t Z;
            // 5000 is wider than both shapes, so no line can end the search early and it has to
            // run down to the bottom of the shape. This is the case in which steps too small for
            // the floats would never finish.
            return std::vector<TRectF>{W->GetNextFitRect(TPointF(B.Left, B.Top), C.Height, 5000, Z, true, false)};
          },
          std::chrono::seconds(60), Rects))
          << "the search did not end";
      ASSERT_EQ(Rects.size(), 1u);
      EXPECT_EQ(Rects[0], TRectF()) << "no line is 5000 wide";
    }
}

}  // namespace
