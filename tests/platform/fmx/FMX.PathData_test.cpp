#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FMX.Graphics.h"

namespace {

std::vector<TPathPointKind> Kinds(const TPathData& P) {
  std::vector<TPathPointKind> K;
  for (const TPathPoint& Pt : P.PointList()) K.push_back(Pt.Kind);
  return K;
}

constexpr TPathPointKind M = TPathPointKind::MoveTo, L = TPathPointKind::LineTo, C = TPathPointKind::CurveTo,
                         Z = TPathPointKind::Close;

TEST(PathText, ReadsEveryCommandAndWritesItBackAbsolute) {
  struct Case {
    const char16_t* Text;
    const char16_t* Written;
  } Cases[] = {
      {u"M10,20 L30,40 Z", u"M10,20 L30,40 Z"},
      {u"m10 20 l5 5 h10 v-5 z", u"M10,20 L15,25 L25,25 L25,20 Z"},
      {u"M0,0 10,0 10,10", u"M0,0 L10,0 L10,10"},  // pairs after a move are lines
      {u"M0 0L1.5.5", u"M0,0 L1.5,0.5"},           // numbers run together
      {u"M0,0 C1,2 3,4 5,6 S9,10 11,12", u"M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},
      {u"M0,0 Q3,3 6,0", u"M0,0 C2,2 4,2 6,0"},
      {u"M1e1,-2.5E0 H-1", u"M10,-2.5 L-1,-2.5"},
      {u"  ", u""},
  };
  for (const Case& K : Cases) {
    TPathData P;
    P.SetData(K.Text);
    EXPECT_EQ(P.Data(), K.Written) << UTF16ToUTF8(K.Text);
    TPathData Again;
    Again.SetData(P.Data());
    EXPECT_EQ(Again.PointList(), P.PointList()) << UTF16ToUTF8(K.Text);
  }
}

TEST(PathText, TextThatDoesNotParseGivesAnEmptyPath) {
  const char16_t* Bad[] = {u"L10,10",        u"M10",        u"M10,10 X5,5",           u"10,10",
                           u"M0,0 C1,2 3,4", u"M0,0 Z 5 5", u"M0,0 A5,5 0 2 0 10,10", u"M0,0 L1e400,0"};
  for (const char16_t* Text : Bad) {
    TPathData P;
    P.MoveTo({1, 1});
    int Changes = 0;
    P.OnChanged = [&](TObject*) { ++Changes; };
    P.SetData(Text);
    EXPECT_TRUE(P.IsEmpty()) << UTF16ToUTF8(Text);
    EXPECT_EQ(Changes, 1);
  }
}

double DistanceToSegment(const TPointF& P, const TPointF& A, const TPointF& B) {
  const double DX = B.X - A.X, DY = B.Y - A.Y, L2 = DX * DX + DY * DY;
  double T = L2 > 0 ? ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / L2 : 0;
  T = std::clamp(T, 0.0, 1.0);
  return std::hypot(P.X - (A.X + T * DX), P.Y - (A.Y + T * DY));
}

// How far P is from the flattened outline Poly (one open figure).
double DistanceToPolygon(const TPointF& P, const TPolygon& Poly) {
  double Best = 1e9;
  for (size_t J = 1; J < Poly.size(); ++J) Best = std::min(Best, DistanceToSegment(P, Poly[J - 1], Poly[J]));
  return Best;
}

TEST(PathText, ArcsEndWhereTheTextSaysAndStayOnTheEllipse) {
  TPathData P;
  P.SetData(u"M0,50 A50,50 0 0 1 100,50");  // the upper half of a circle around (50, 50)
  ASSERT_FALSE(P.IsEmpty());
  EXPECT_EQ(P.LastPoint(), TPointF(100, 50));
  EXPECT_EQ(Kinds(P), (std::vector<TPathPointKind>{M, C, C, C, C, C, C}));  // two quarter curves
  TPolygon Poly;
  P.FlattenToPolygon(Poly, 0.1f);
  for (const TPointF& Q : Poly) {
    EXPECT_NEAR(std::hypot(Q.X - 50, Q.Y - 50), 50, 0.2);
    EXPECT_LE(Q.Y, 50.01f) << "sweep flag 1 goes through the top";
  }
  // Between the points too: the whole half circle, its top included, lies within the
  // flatness of the outline.
  EXPECT_LT(DistanceToPolygon(TPointF(50, 0), Poly), 0.11);
  for (int I = 0; I <= 180; ++I) {
    const double A = I * 3.14159265358979 / 180;
    const TPointF Exact(float(50 - 50 * std::cos(A)), float(50 - 50 * std::sin(A)));
    ASSERT_LT(DistanceToPolygon(Exact, Poly), 0.11) << "degree " << I;
  }
  TPathData Big;
  Big.SetData(u"M0,0 a1,1 0 0 0 10,0");  // radii too small are scaled up to fit
  EXPECT_EQ(Big.LastPoint(), TPointF(10, 0));
}

TEST(PathData, BoundsFitAndMatrix) {
  TPathData P;
  P.MoveTo({10, 10});
  P.LineTo({30, 10});
  P.CurveTo({40, 10}, {40, 50}, {30, 50});  // control points count in the bounds
  P.ClosePath();
  EXPECT_EQ(P.GetBounds(), TRectF(10, 10, 40, 50));
  EXPECT_EQ(P.LastPoint(), TPointF(10, 10)) << "after a close, the figure's start";

  P.FitToRect(TRectF(0, 0, 100, 100));
  const TRectF B = P.GetBounds();
  EXPECT_NEAR(B.Left, 12.5, 1e-4);  // 30 × 40 scaled by 2.5 to 75 × 100, centred
  EXPECT_NEAR(B.Top, 0, 1e-4);
  EXPECT_NEAR(B.Right, 87.5, 1e-4);
  EXPECT_NEAR(B.Bottom, 100, 1e-4);

  P.ApplyMatrix(TMatrix::CreateTranslation(-12.5f, 0) * TMatrix::CreateScaling(2, 0.5f));
  const TRectF S = P.GetBounds();
  EXPECT_NEAR(S.Width(), 150, 1e-3);
  EXPECT_NEAR(S.Height(), 50, 1e-3);
  EXPECT_NEAR(S.Left, 0, 1e-4);
  EXPECT_EQ(TPathData().GetBounds(), TRectF());
}

TEST(PathData, RectangleCornersByType) {
  struct Case {
    TCornerType Type;
    std::vector<TPathPointKind> TopLeftCorner;  // the elements after the move
    TPointF Second;                             // the first element's point
  } Cases[] = {
      {TCornerType::Round, {C, C, C}, {0, 10 - 10 * 0.5522847f}},
      {TCornerType::Bevel, {L}, {10, 0}},
      {TCornerType::InnerRound, {C, C, C}, {10 * 0.5522847f, 10}},
      {TCornerType::InnerLine, {L, L}, {10, 10}},
  };
  for (const Case& K : Cases) {
    TPathData P;
    P.AddRectangle(TRectF(0, 0, 100, 50), 10, 10, {TCorner::TopLeft}, K.Type);
    std::vector<TPathPointKind> Expected{M};
    Expected.insert(Expected.end(), K.TopLeftCorner.begin(), K.TopLeftCorner.end());
    Expected.insert(Expected.end(), {L, L, L, Z});  // the other corners stay square
    EXPECT_EQ(Kinds(P), Expected) << int(K.Type);
    EXPECT_EQ(P.Points(0).Point, TPointF(0, 10));
    EXPECT_NEAR(P.Points(1).Point.X, K.Second.X, 1e-4) << int(K.Type);
    EXPECT_NEAR(P.Points(1).Point.Y, K.Second.Y, 1e-4) << int(K.Type);
    EXPECT_EQ(P.GetBounds(), TRectF(0, 0, 100, 50));
  }
  TPathData Clamped;
  Clamped.AddRectangle(TRectF(0, 0, 20, 10), 50, 50, AllCorners, TCornerType::Bevel);
  // Radii are cut to half the sides: the bevels meet in the middle of each side.
  EXPECT_EQ(Clamped.Points(0).Point, TPointF(0, 5));
  EXPECT_EQ(Clamped.Points(1).Point, TPointF(10, 0));
}

TEST(FlattenToPolygon, MarksFiguresAndClosesAndKeepsWithinTheFlatness) {
  TPathData P;
  P.MoveTo({0, 0});
  P.LineTo({10, 0});
  P.LineTo({10, 10});
  P.ClosePath();
  P.MoveTo({20, 20});
  P.LineTo({30, 20});  // open
  TPolygon Poly;
  const TPointF Size = P.FlattenToPolygon(Poly);
  const TPolygon Expected{{0, 0}, {10, 0}, {10, 10}, {0, 0}, ClosePolygon, PolygonPointBreak, {20, 20}, {30, 20}};
  ASSERT_EQ(Poly.size(), Expected.size());
  for (size_t I = 0; I < Poly.size(); ++I) EXPECT_TRUE(Poly[I].IsSameExactly(Expected[I])) << I;
  EXPECT_EQ(Size, TPointF(30, 20));

  // An ellipse of 400 × 200 at flatness 10: every point on the exact curve, every chord
  // within 10 of it, and far fewer points than at the default flatness.
  TPathData E;
  E.AddEllipse(TRectF(0, 0, 400, 200));
  TPolygon Coarse, Fine;
  E.FlattenToPolygon(Coarse, 10);
  E.FlattenToPolygon(Fine);
  ASSERT_TRUE(Coarse.back().IsSameExactly(ClosePolygon));
  Coarse.pop_back();
  EXPECT_GE(Coarse.size(), 8u);
  EXPECT_LT(Coarse.size() * 4, Fine.size());
  auto OnEllipse = [](const TPointF& Q) { return std::hypot((Q.X - 200) / 200, (Q.Y - 100) / 100); };
  for (const TPointF& Q : Coarse) EXPECT_NEAR(OnEllipse(Q), 1, 0.002);  // the cubic's own error
  for (int I = 0; I < 3600; ++I) {
    const double A = I * 2 * 3.14159265358979 / 3600;
    const TPointF Exact(float(200 + 200 * std::cos(A)), float(100 + 100 * std::sin(A)));
    double Best = 1e9;
    for (size_t J = 1; J < Coarse.size(); ++J)
      Best = std::min(Best, DistanceToSegment(Exact, Coarse[J - 1], Coarse[J]));
    ASSERT_LE(Best, 10.5) << "angle step " << I;
  }
}

TEST(PathData, ArcsAndEllipsesStayOnTheirCurves) {
  TPathData P;
  P.AddArc({50, 50}, {40, 20}, 0, 270);
  EXPECT_EQ(P.Points(0).Kind, M);
  EXPECT_EQ(P.Points(0).Point, TPointF(90, 50));
  EXPECT_NEAR(P.LastPoint().X, 50, 1e-3);
  EXPECT_NEAR(P.LastPoint().Y, 30, 1e-3);  // 270 degrees clockwise on screen ends at the top
  ASSERT_EQ(P.Count(), 1 + 3 * 3);         // a move, three quarter curves
  TPolygon Poly;
  P.FlattenToPolygon(Poly, 0.05f);
  for (const TPointF& Q : Poly) EXPECT_NEAR(std::hypot((Q.X - 50) / 40, (Q.Y - 50) / 20), 1, 0.003);
  // Between the points too: the whole arc, its middle included, lies within the flatness of
  // the outline.
  EXPECT_LT(DistanceToPolygon(TPointF(float(50 - 40 * std::sqrt(0.5)), float(50 + 20 * std::sqrt(0.5))), Poly), 0.06);
  for (int I = 0; I <= 270; ++I) {
    const double A = I * 3.14159265358979 / 180;
    const TPointF Exact(float(50 + 40 * std::cos(A)), float(50 + 20 * std::sin(A)));
    ASSERT_LT(DistanceToPolygon(Exact, Poly), 0.06) << "degree " << I;
  }
  P.AddArc({50, 50}, {40, 20}, 0, 90);      // joins the current point with a line
  ASSERT_EQ(P.Count(), 1 + 3 * 3 + 1 + 3);  // a move, three quarter curves, a line, one more
  EXPECT_EQ(P.Points(10).Kind, L);
}

}  // namespace
