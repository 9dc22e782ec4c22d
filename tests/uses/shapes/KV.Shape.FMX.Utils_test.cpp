#include "KV.Shape.FMX.Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "KV.Shape.DrawingML.Utils.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

TPointF Bezier(const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3, float t) {
  const float u = 1 - t;
  return {u * u * u * P0.X + 3 * u * u * t * P1.X + 3 * u * t * t * P2.X + t * t * t * P3.X,
          u * u * u * P0.Y + 3 * u * u * t * P1.Y + 3 * u * t * t * P2.Y + t * t * t * P3.Y};
}

void ExpectRect(const TRectF& R, float L, float T, float Rt, float B, float Tol) {
  EXPECT_NEAR(R.Left, L, Tol);
  EXPECT_NEAR(R.Top, T, Tol);
  EXPECT_NEAR(R.Right, Rt, Tol);
  EXPECT_NEAR(R.Bottom, B, Tol);
}

TEST(ShapePathOps, Bounds) {
  TPathData P;
  EXPECT_EQ(PathBounds(P, false), TRectF(0, 0, 0, 0));
  P.MoveTo({5, 7});
  EXPECT_EQ(PathBounds(P, false), TRectF(5, 7, 5, 7));
  EXPECT_EQ(PathBounds(P, true), TRectF(5, 7, 5, 7));
  EXPECT_EQ(LastSubpathStart(P), TPointF(5, 7));

  // A curve bulging above its end points: the curve reaches 3/4 of its control points' height.
  TPathData Bulge;
  Bulge.MoveTo({0, 0});
  Bulge.CurveTo({0, -20}, {10, -20}, {10, 0});
  Bulge.ClosePath();
  Bulge.MoveTo({-3, 2});
  ExpectRect(PathBounds(Bulge, true), -3, -20, 10, 2, 0);
  ExpectRect(PathBounds(Bulge, false), -3, -15, 10, 2, 0.01f);
  TPathData Dip;  // and the other way
  Dip.MoveTo({0, 0});
  Dip.CurveTo({-8, 4}, {-8, 4}, {0, 8});
  ExpectRect(PathBounds(Dip, false), -6, 0, 0, 8, 0.01f);
  EXPECT_EQ(LastSubpathStart(Bulge), TPointF(-3, 2));
  EXPECT_EQ(LastSubpathStart(TPathData()), TPointF(0, 0));
}

// Checks that every curve after the first point lies on the ellipse about C with radii
// (WR, HR); returns the number of curves.
int32_t CurvesOnEllipse(const TPathData& P, const TPointF& C, float WR, float HR) {
  int32_t Curves = 0;
  TPointF Current = P.Points(0).Point;
  for (int32_t I = 1; I + 2 < P.Count(); I += 3) {
    EXPECT_EQ(P.Points(I).Kind, TPathPointKind::CurveTo);
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
      TPointF Q = Bezier(Current, P.Points(I).Point, P.Points(I + 1).Point, P.Points(I + 2).Point, t);
      const float E = std::hypot((Q.X - C.X) / WR, (Q.Y - C.Y) / HR);
      EXPECT_NEAR(E, 1.0f, 0.001f) << "curve " << Curves << " t " << t;
    }
    Current = P.Points(I + 2).Point;
    ++Curves;
  }
  EXPECT_EQ((P.Count() - 1) % 3, 0);
  return Curves;
}

TEST(ShapePathOps, ArcsAsCubics) {
  struct {
    float Swing;
    int32_t Curves;
    TPointF End;
  } Cases[] = {
      {Pi / 2, 1, {0, 10}},  // y down: a positive swing turns clockwise on screen
      {3 * Pi / 4, 2, {-7.0711f, 7.0711f}},
      {5 * Pi / 4, 2, {-7.0711f, -7.0711f}},
      {-Pi / 2, 1, {0, -10}},
      {2 * Pi, 4, {10, 0}},  // a whole turn: a full circle back to the start
      {-2 * Pi, 4, {10, 0}},
      {0, 0, {10, 0}},  // no swing: no arc
      {0.001f * Pi / 180, 1, {10, 0.00017f}},
      {5 * Pi / 2, 5, {0, 10}},  // 450°: a turn and a quarter
      {-5 * Pi, 10, {-10, 0}},
      {100 * Pi + Pi / 2, 9, {0, 10}},  // past three turns: two and the quarter
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Swing);
    TPathData P;
    P.MoveTo({10, 0});
    AddArcTo(P, 10, 10, 0, C.Swing);
    EXPECT_EQ(CurvesOnEllipse(P, {0, 0}, 10, 10), C.Curves);
    EXPECT_NEAR(P.LastPoint().X, C.End.X, 0.001f);
    EXPECT_NEAR(P.LastPoint().Y, C.End.Y, 0.001f);
  }
  // Anticlockwise on screen: a quarter from the right-most point passes above the centre.
  TPathData Neg;
  Neg.MoveTo({10, 0});
  AddArcTo(Neg, 10, 10, 0, -Pi / 2);
  EXPECT_LT(Neg.Points(1).Point.Y, 0);

  // An ellipse from its bottom (start angle π/2), a whole turn: its box is the ellipse's.
  TPathData E;
  E.MoveTo({50, 60});
  AddArcTo(E, 20, 10, Pi / 2, 2 * Pi);
  EXPECT_EQ(CurvesOnEllipse(E, {50, 50}, 20, 10), 4);
  ExpectRect(PathBounds(E, false), 30, 40, 70, 60, 0.01f);
  // A start angle on an ellipse is the angle of the point seen from the centre, not the
  // parametric one: 45° on a 20 × 10 ellipse starts where y/x = 1.
  TPathData Q;
  Q.MoveTo({0, 0});
  AddArcTo(Q, 20, 10, Pi / 4, Pi / 2);
  const TPointF Centre{-8.9443f, -8.9443f};  // (0, 0) is the ellipse point at 45°
  CurvesOnEllipse(Q, Centre, 20, 10);

  TPathData Empty;
  AddArcTo(Empty, 10, 10, 0, Pi);
  EXPECT_TRUE(Empty.IsEmpty());
}

TEST(ShapePathOps, ArcSegmentsUnderAMatrix) {
  TPathData P;
  P.MoveTo({110, 200});
  const TMatrix M = TMatrix::CreateScaling(10, 10) * TMatrix::CreateTranslation(100, 200);
  EXPECT_NEAR(AddArcSegments(P, 1, 0, Pi, true, M), Pi, 1e-5f);
  EXPECT_EQ(CurvesOnEllipse(P, {100, 200}, 10, 10), 2);
  EXPECT_NEAR(P.LastPoint().X, 90, 1e-3f);
  // Not clockwise from 0 to π/2: the long way round, three quarters decreasing from 2π.
  TPathData N;
  N.MoveTo({1, 0});
  EXPECT_NEAR(AddArcSegments(N, 1, 0, Pi / 2, false, TMatrix::Identity()), Pi / 2, 1e-5f);
  EXPECT_EQ(CurvesOnEllipse(N, {0, 0}, 1, 1), 3);
  EXPECT_NEAR(N.Points(3).Point.Y, -1, 1e-5f) << "up first, through (0, -1)";
  EXPECT_NEAR(N.Points(6).Point.X, -1, 1e-5f);

  std::array<TPointF, 4> S = ArcSegment(2, 0, Pi / 2);
  EXPECT_NEAR(S[0].X, 2, 1e-6f);
  EXPECT_NEAR(S[3].Y, 2, 1e-6f);
  const float K = 4.0f / 3.0f * std::tan(Pi / 8) * 2;  // the quarter circle's handle length
  EXPECT_NEAR(S[1].X, 2, 1e-5f);
  EXPECT_NEAR(S[1].Y, K, 1e-5f);
  EXPECT_NEAR(S[2].X, K, 1e-5f);
  EXPECT_NEAR(S[2].Y, 2, 1e-5f);
}

TEST(ShapePathOps, WritePathToDrawingML) {
  TXMLDocument D;
  D.LoadFromXML(u"<a:path xmlns:a=\"urn:a\"/>");
  IXMLNodeRef PathNode = D.DocumentElement();
  TPathData P;
  P.MoveTo({0.5f, 1.5f});
  P.LineTo({2.5f, -2.5f});
  P.CurveTo({1, 2}, {3.4f, 4.6f}, {5, 6});
  P.ClosePath();
  WritePathToDrawingML(P, PathNode);
  EXPECT_EQ(PathNode->XML(),
            u"<a:path xmlns:a=\"urn:a\"><a:moveTo><a:pt x=\"0\" y=\"2\"/></a:moveTo>"
            u"<a:lnTo><a:pt x=\"2\" y=\"-2\"/></a:lnTo>"
            u"<a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"5\"/><a:pt x=\"5\" y=\"6\"/></a:cubicBezTo>"
            u"<a:close/></a:path>");

  TPathData Huge;
  Huge.MoveTo({1e30f, 0});
  EXPECT_THROW(WritePathToDrawingML(Huge, PathNode), EkvDrawingMLValException);
  EXPECT_EQ(RoundToInt64(std::ldexp(-1.0, 63)), INT64_MIN);
  EXPECT_EQ(RoundToInt64(2.5), 2);
  EXPECT_EQ(RoundToInt64(-3.5), -4);
  EXPECT_THROW(RoundToInt64(std::ldexp(1.0, 63)), EkvDrawingMLValException);
  EXPECT_THROW(RoundToInt64(NAN), EkvDrawingMLValException);
}

}  // namespace

// Seeded curves in every direction: the box holds every point of each curve up to the end of
// its measured stretch and reaches as far as the farthest of them on each side.
TEST(ShapePathOps, CurveBoundsHoldTheCurveAndNoMore) {
  std::mt19937 Rng(128);
  std::uniform_real_distribution<float> Coord(-500, 500);
  for (int32_t Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE(Round);
    TPathData P;
    TPointF Start(Coord(Rng), Coord(Rng));
    P.MoveTo(Start);
    TRectF Dense(Start.X, Start.Y, Start.X, Start.Y);
    TPointF Current = Start;
    const int32_t Curves = 1 + Round % 3;
    for (int32_t K = 0; K < Curves; ++K) {
      const TPointF A(Coord(Rng), Coord(Rng)), B(Coord(Rng), Coord(Rng)), C(Coord(Rng), Coord(Rng));
      P.CurveTo(A, B, C);
      for (int32_t S = 0; S <= 20000; ++S) {
        const double t = 0.9998 * S / 20000, u = 1 - t;
        const double X = u * u * u * Current.X + 3 * u * u * t * A.X + 3 * u * t * t * B.X + t * t * t * C.X;
        const double Y = u * u * u * Current.Y + 3 * u * u * t * A.Y + 3 * u * t * t * B.Y + t * t * t * C.Y;
        Dense.Left = std::min(Dense.Left, float(X));
        Dense.Top = std::min(Dense.Top, float(Y));
        Dense.Right = std::max(Dense.Right, float(X));
        Dense.Bottom = std::max(Dense.Bottom, float(Y));
      }
      Current = C;
    }
    ExpectRect(PathBounds(P, false), Dense.Left, Dense.Top, Dense.Right, Dense.Bottom, 0.01f);
  }
}
