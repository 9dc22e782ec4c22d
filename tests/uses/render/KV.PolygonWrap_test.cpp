#include "KV.PolygonWrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace {

uint32_t Hash(const char* S) {
  uint32_t H = FNVHashInit();
  FNVHashUpdate(S, int32_t(std::strlen(S)), H);
  return H;
}

TEST(KVPolygonWrapFNV, KnownValuesAndEmptyUpdates) {
  EXPECT_EQ(FNVHashInit(), 0x811C9DC5u);
  EXPECT_EQ(Hash(""), 0x811C9DC5u);
  EXPECT_EQ(Hash("a"), 0xE40C292Cu);
  EXPECT_EQ(Hash("foobar"), 0xBF9CF968u);
  uint32_t H = 1234;
  FNVHashUpdate("x", 0, H);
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
  EXPECT_EQ(A, C);
  // Other texts hash their UTF-16 units low byte first.
  uint32_t T = FNVHashInit(), E = FNVHashInit();
  FNVHashUpdateVariant(Variant(String(u"A\u0142")), T);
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
std::vector<TLine> AllLines(IkvPolygonWrap& W, float Height, float MinWidth) {
  std::vector<TLine> Lines;
  int32_t Z = -2;
  TRectF R = W.GetFirstFitRect(Height, MinWidth, Z);
  while (R.Right > R.Left && R.Top < W.GetBounds().Bottom && Lines.size() < 1000) {
    Lines.push_back({R, Z});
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
  const float Tops[] = {0.625f, 10.625f, 20.625f, 30.625f};
  ASSERT_EQ(Rects.size(), 4u);
  for (size_t I = 0; I < Rects.size(); ++I) {
    EXPECT_FLOAT_EQ(Rects[I].Top, Tops[I]) << I;
    EXPECT_FLOAT_EQ(Rects[I].Bottom, Tops[I] + 10) << I;
    EXPECT_FLOAT_EQ(Rects[I].Left, 0) << I;
    EXPECT_FLOAT_EQ(Rects[I].Right, 100) << I;
  }
  int32_t Z = -2;
  EXPECT_EQ(W->GetFirstFitRect(10, 20, Z), Rects[0]);
  EXPECT_EQ(Z, 0);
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
  for (size_t I = 0; I + 2 < Lines.size(); ++I) {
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
    I += 2;
  }
  EXPECT_GE(Triples, 4);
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
    const TRectF R = W->GetNextFitRect(TPointF(0, 50), 5, 1, Z, false, true);
    EXPECT_FLOAT_EQ(R.Left, C.Left) << C.What;
    EXPECT_FLOAT_EQ(R.Right, C.Right) << C.What;
    EXPECT_FLOAT_EQ(R.Top, 50) << C.What;
  }
}

TEST(KVPolygonWrap, MarginsNarrowTheLinesAndTakePartInTheHash) {
  Ref<IkvPolygonWrap> Plain = Wrap({kRect});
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
    EXPECT_FLOAT_EQ(B[I].Left, A[I].Left + 5);
    EXPECT_FLOAT_EQ(B[I].Width(), A[I].Width() - 10);
    EXPECT_FLOAT_EQ(B[I].Top, A[I].Top);
  }
  // The hash is the polygons' (break points included) and the margins' bytes.
  uint32_t H = FNVHashInit();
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
  const TPolygon Square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const TPolygon Concave{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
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
    float D = -1;
    const TPointF P = NearestPointOnPolygon(C.Pt, C.Polygon, D);
    EXPECT_NEAR(P.X, C.Nearest.X, 1e-4) << C.What;
    EXPECT_NEAR(P.Y, C.Nearest.Y, 1e-4) << C.What;
    EXPECT_NEAR(D, C.Distance, 1e-4) << C.What;
  }
}

TEST(KVPolygonHelpers, RectanglesAgainstPolygons) {
  const TPolygon Square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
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
    EXPECT_EQ(RectInsidePolygon(Square, C.Rect), C.Inside) << C.What;
  }
  // Rotated rectangles: a 10 × 10 square turned 45 degrees about its centre reaches 7.07
  // from it along the axes.
  const TRectF Other(0, 0, 10, 10);
  EXPECT_TRUE(RectIntersectsRotatedRectC(TRectF(11.5f, 4, 13, 6), Other, 45));
  EXPECT_FALSE(RectIntersectsRotatedRectC(TRectF(12.5f, 4, 14, 6), Other, 45));
  EXPECT_FALSE(RectIntersectsRotatedRectC(TRectF(11.5f, 4, 13, 6), Other, 0));
  // Turned 90 degrees about its bottom-left corner it covers (0, 10)-(10, 20).
  EXPECT_TRUE(RectIntersectsRotatedRect(TRectF(2, 18, 4, 22), Other, 90, TPointF(0, 10)));
  EXPECT_FALSE(RectIntersectsRotatedRect(TRectF(2, 2, 4, 4), Other, 90, TPointF(0, 10)));
  const TPolygon Turned = RotatedRectPolygon(TRectF(0, 0, 20, 10), 90, TPointF(0, 0));
  ASSERT_EQ(Turned.size(), 5u);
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
  Pt = TPointF(-1, -1);
  EXPECT_FALSE(LineIntersection({0, 0}, {10, 0}, {0, 5}, {10, 5}, Pt));
  EXPECT_EQ(Pt, TPointF(-1, -1));

  const TRectF R(0, 0, 10, 10);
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
    TPointF A = C.A, B = C.B;
    EXPECT_EQ(ClipSegmentToRect(A, B, R), C.Kept) << C.What;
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
  for (size_t I = 0; I < P.size(); ++I) {
    EXPECT_FALSE(P[I].IsSameExactly(ClosePolygon));
    if (P[I].IsSameExactly(PolygonPointBreak)) {
      Break = I;
      ++Breaks;
    }
  }
  ASSERT_EQ(Breaks, 1);
  EXPECT_EQ(P.front(), TPointF(200, 50));
  EXPECT_EQ(P[Break - 1], TPointF(200, 50)) << "the ellipse ends on its start";
  EXPECT_LT(Break, 40u) << "flatness 10 keeps the ellipse coarse";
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
    const double A = 2 * 3.14159265358979323846 * (I % 400) / 400, R = I % 2 ? 350 : 500;
    Star.emplace_back(float(500 + R * std::cos(A)), float(500 + R * std::sin(A)));
  }
  const TPolygon Split{{100, 100}, {300, 120}, {280, 300}, PolygonPointBreak, {900, -50}, {700, 200}, {650, 250}};
  return {Star, Split};
}

TEST(KVPolygonWrap, PointTestsAgreeWithPtInPolygon) {
  const TkvPolygons Shapes = TestShapes();
  TkvPolygonWrap* W = new TkvPolygonWrap(Shapes);
  Ref<IkvPolygonWrap> Hold(W);
  std::mt19937 Rng(17);
  std::uniform_real_distribution<float> Coord(-20, 1020);
  for (int I = 0; I < 20000; ++I) {
    TPointF P(Coord(Rng), Coord(Rng));
    if (I % 4 == 0) P.Y = std::round(P.Y);  // on the grid of the outline's vertices more often
    const bool InBounds = W->GetBounds().Contains(P);
    for (int32_t Z = 0; Z < 2; ++Z) {
      bool Expected = false;
      for (size_t J = size_t(Z); J < Shapes.size(); ++J) Expected = Expected || PtInPolygon(P, Shapes[J]);
      ASSERT_EQ(W->IsPtInPolygons(P, Z), InBounds && Expected) << P.X << "," << P.Y << " from " << Z;
    }
  }
}

TEST(KVPolygonWrap, ManyThreadsReadOneWrapAndItsClones) {
  Ref<IkvPolygonWrap> W(new TkvPolygonWrap(TestShapes()));
  const std::vector<TRectF> Expected = W->GetAllFitRects(20, 20);
  ASSERT_GT(Expected.size(), 10u);
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      Ref<IkvPolygonWrap> Mine = T % 2 ? W->Clone() : W;
      Ref<IkvPolygonWrap> Other(new TkvPolygonWrap(TkvPolygons{kRect}));  // another wrap on the same thread
      for (int I = 0; I < 15; ++I) {
        if (Mine->GetAllFitRects(20, 20) != Expected) ++Mismatches;
        if (Other->GetAllFitRects(10, 20).size() != 4) ++Mismatches;
      }
    });
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

}  // namespace
