#include "KV.Shape.FMX.Utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"

namespace {

constexpr double HalfPi = std::numbers::pi / 2;
constexpr double TwoPi = 2 * std::numbers::pi;

struct TGrowingBounds {
  TRectF R;
  bool Any = false;
  void Add(const TPointF& P) {
    if (!Any) {
      R = TRectF(P.X, P.Y, P.X, P.Y);
      Any = true;
      return;
    }
    R.Left = std::min(R.Left, P.X);
    R.Top = std::min(R.Top, P.Y);
    R.Right = std::max(R.Right, P.X);
    R.Bottom = std::max(R.Bottom, P.Y);
  }
};

// How far along a curve its box reaches: the box has always been taken from the curve up to
// this parameter (its end point counts only where another point of the path puts it there),
// and the fitted and measured bitmaps are laid out on that box.
constexpr double kCurveBoundsEnd = 0.9998;

// The values of t in (0, End) where one coordinate of the cubic with these four values
// turns: the roots of its derivative, a quadratic.
int32_t CubicTurns(double V0, double V1, double V2, double V3, double End, double (&T)[2]) {
  const double A = -V0 + 3 * V1 - 3 * V2 + V3, B = 2 * (V0 - 2 * V1 + V2), C = V1 - V0;
  int32_t N = 0;
  auto Keep = [&](double t) {
    if (t > 0 && t < End) T[N++] = t;
  };
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) Keep(-C / B);
    return N;
  }
  const double D = B * B - 4 * A * C;
  if (D < 0) return 0;
  const double R = std::sqrt(D);
  Keep((-B + R) / (2 * A));
  Keep((-B - R) / (2 * A));
  return N;
}

// The box of a cubic from t = 0 to kCurveBoundsEnd: its two ends there and the points
// between where it turns in x or y.
void AddCubic(TGrowingBounds& B, const TPointF& P0, const TPointF& P1, const TPointF& P2, const TPointF& P3) {
  const double cx = 3.0 * (P1.X - P0.X), bx = 3.0 * (P2.X - P1.X) - cx, ax = P3.X - P0.X - cx - bx;
  const double cy = 3.0 * (P1.Y - P0.Y), by = 3.0 * (P2.Y - P1.Y) - cy, ay = P3.Y - P0.Y - cy - by;
  // The curve never leaves the hull of its points: a turn computed a rounding error past
  // the outermost point (a tangent along the box's edge) is taken back onto it.
  const float X0 = std::min({P0.X, P1.X, P2.X, P3.X}), X1 = std::max({P0.X, P1.X, P2.X, P3.X});
  const float Y0 = std::min({P0.Y, P1.Y, P2.Y, P3.Y}), Y1 = std::max({P0.Y, P1.Y, P2.Y, P3.Y});
  auto At = [&](double t) {
    return TPointF(std::clamp(float(((ax * t + bx) * t + cx) * t + P0.X), X0, X1),
                   std::clamp(float(((ay * t + by) * t + cy) * t + P0.Y), Y0, Y1));
  };
  B.Add(P0);
  B.Add(At(kCurveBoundsEnd));
  double T[2];
  for (int32_t K = 0, N = CubicTurns(P0.X, P1.X, P2.X, P3.X, kCurveBoundsEnd, T); K < N; ++K) B.Add(At(T[K]));
  for (int32_t K = 0, N = CubicTurns(P0.Y, P1.Y, P2.Y, P3.Y, kCurveBoundsEnd, T); K < N; ++K) B.Add(At(T[K]));
}

void AddPoint(const IXMLNodeRef& Command, const TPointF& P) {
  IXMLNodeRef Pt = AddDrawingMLChild(Command, u"pt");
  Pt->SetAttribute(u"x", Variant(IntToStr(RoundToInt64(P.X))));
  Pt->SetAttribute(u"y", Variant(IntToStr(RoundToInt64(P.Y))));
}

}  // namespace

TRectF PathBounds(const TPathData& Path, bool PointsOnly) {
  TGrowingBounds B;
  const std::vector<TPathPoint>& Points = Path.PointList();
  TPointF Current;
  for (size_t I = 0; I < Points.size(); ++I) {
    const TPathPoint& P = Points[I];
    if (P.Kind == TPathPointKind::Close) continue;
    if (PointsOnly || P.Kind != TPathPointKind::CurveTo) {
      B.Add(P.Point);
      Current = P.Point;
      continue;
    }
    if (I + 2 >= Points.size()) {  // a curve cut short: its points as they are
      B.Add(P.Point);
      Current = P.Point;
      continue;
    }
    const TPointF P0 = Current, P1 = P.Point, P2 = Points[I + 1].Point, P3 = Points[I + 2].Point;
    AddCubic(B, P0, P1, P2, P3);
    Current = P3;
    I += 2;
  }
  return B.R;
}

TPointF LastSubpathStart(const TPathData& Path) {
  const std::vector<TPathPoint>& Points = Path.PointList();
  for (size_t I = Points.size(); I-- > 0;)
    if (Points[I].Kind == TPathPointKind::MoveTo) return Points[I].Point;
  return {};
}

std::array<TPointF, 4> ArcSegment(float Radius, float StartAngle, float EndAngle) {
  const double r = Radius, h = (double(EndAngle) - StartAngle) / 2;
  const double k = 4.0 / 3.0 * std::tan(h / 2) * r;
  const double C = std::cos(h), S = std::sin(h);
  // The symmetric arc about the x axis: its control points on the end tangents.
  const double c1x = r * C + k * S, c1y = -r * S + k * C;
  const double c2x = r * C + k * S, c2y = r * S - k * C;
  const double Turn = double(StartAngle) + h, TC = std::cos(Turn), TS = std::sin(Turn);
  auto Turned = [&](double X, double Y) { return TPointF(float(X * TC - Y * TS), float(X * TS + Y * TC)); };
  return {TPointF(float(r * std::cos(StartAngle)), float(r * std::sin(StartAngle))), Turned(c1x, c1y), Turned(c2x, c2y),
          TPointF(float(r * std::cos(EndAngle)), float(r * std::sin(EndAngle)))};
}

float AddArcSegments(TPathData& Path, float Radius, float StartAngle, float EndAngle, bool Clockwise,
                     const TMatrix& Matrix) {
  double a1 = StartAngle, a2 = EndAngle, Sweep;
  bool Increasing = Clockwise;
  if (std::fabs(a1 - a2) < 0.001) {
    Sweep = 6.2831855;
    Increasing = true;
  } else if (Clockwise) {
    if (a1 > a2) a2 += TwoPi;
    Sweep = a2 - a1;
  } else {
    if (a1 < a2) a1 += TwoPi;
    Sweep = a1 - a2;
  }
  if (!std::isfinite(Sweep)) return StartAngle;
  // Quarter turns to the nearest whole number, halves to even. The sweep comes from end
  // points, so a swing of exactly two and a half quarters arrives a rounding error off.
  double Quarters = Sweep / HalfPi;
  if (std::fabs(Quarters - std::floor(Quarters) - 0.5) < 1e-4) Quarters = std::floor(Quarters) + 0.5;
  const int32_t N = int32_t(std::clamp(std::nearbyint(Quarters), 1.0, 4.0));
  const double Step = (Increasing ? Sweep : -Sweep) / N;
  double Angle = a1;
  for (int32_t I = 0; I < N; ++I) {
    const double Next = Angle + Step;
    const std::array<TPointF, 4> Seg = ArcSegment(Radius, float(Angle), float(Next));
    Path.CurveTo(Seg[1] * Matrix, Seg[2] * Matrix, Seg[3] * Matrix);
    Angle = Next;
  }
  return float(Angle);
}

void AddArcTo(TPathData& Path, float WidthRadius, float HeightRadius, float StartAngle, float SwingAngle) {
  if (Path.IsEmpty()) return;
  const double wR = WidthRadius, hR = HeightRadius, St = StartAngle, Sw = SwingAngle;
  // No swing, no arc (the current point stays where it is).
  if (Sw == 0 || !std::isfinite(St) || !std::isfinite(Sw)) return;
  const TPointF Current = Path.LastPoint();
  // The angles are seen from the centre; the ellipse's own (parametric) angle of a point
  // stays in the same quadrant, so the parametric swing lies within half a turn of the
  // swing itself, whole turns and sign included.
  const double End = St + Sw;
  const double t1 = std::atan2(wR * std::sin(St), hR * std::cos(St));
  const double t2 = std::atan2(wR * std::sin(End), hR * std::cos(End));
  double Sweep = Sw + std::remainder((t2 - t1) - Sw, TwoPi);
  if (Sweep == 0) return;
  // Past three whole turns only the turns' parity and direction change the fill and none
  // the outline: two or three are kept.
  const double Turns = std::floor(std::fabs(Sweep) / TwoPi);
  if (Turns > 3) Sweep -= std::copysign((Turns - (2 + std::fmod(Turns, 2))) * TwoPi, Sweep);
  const double cx = Current.X - wR * std::cos(t1), cy = Current.Y - hR * std::sin(t1);
  const TMatrix M = TMatrix::CreateScaling(float(wR), float(hR)) * TMatrix::CreateTranslation(float(cx), float(cy));
  // A curve for each quarter turn, the count rounded to the nearest (halves to even, as
  // the sweep from end points arrives a rounding error off).
  double Quarters = std::fabs(Sweep) / HalfPi;
  if (std::fabs(Quarters - std::floor(Quarters) - 0.5) < 1e-4) Quarters = std::floor(Quarters) + 0.5;
  const int32_t N = std::max(1, int32_t(std::nearbyint(Quarters)));
  const double Step = Sweep / N;
  for (int32_t I = 0; I < N; ++I) {
    const double A = t1 + Step * I, B = I + 1 == N ? t1 + Sweep : t1 + Step * (I + 1);
    const std::array<TPointF, 4> Seg = ArcSegment(1, float(A), float(B));
    Path.CurveTo(Seg[1] * M, Seg[2] * M, Seg[3] * M);
  }
}

void FiguresTurningAlike(const TPathData& Path, TPathData& Alike) {
  const std::vector<TPathPoint>& Points = Path.PointList();
  std::vector<TPathPoint> Out;
  Out.reserve(Points.size());
  size_t I = 0;
  while (I < Points.size()) {
    // One figure: a move and what follows up to the next move.
    size_t E = I + 1;
    while (E < Points.size() && Points[E].Kind != TPathPointKind::MoveTo) ++E;
    if (Points[I].Kind != TPathPointKind::MoveTo) {  // a path that does not start with a move: as it is
      Out.insert(Out.end(), Points.begin() + ptrdiff_t(I), Points.begin() + ptrdiff_t(E));
      I = E;
      continue;
    }
    // Twice the enclosed area (y down: positive turns clockwise on screen), curves sampled.
    double Area = 0;
    TPointF Prev = Points[I].Point;
    auto Edge = [&](const TPointF& Q) {
      Area += double(Prev.X) * Q.Y - double(Q.X) * Prev.Y;
      Prev = Q;
    };
    bool Closed = false;
    for (size_t K = I + 1; K < E; ++K) {
      const TPathPoint& P = Points[K];
      if (P.Kind == TPathPointKind::CurveTo && K + 2 < E) {
        const TPointF P0 = Prev, P1 = P.Point, P2 = Points[K + 1].Point, P3 = Points[K + 2].Point;
        for (int32_t S = 1; S <= 16; ++S) {
          const float t = S / 16.0f, u = 1 - t;
          Edge(TPointF(u * u * u * P0.X + 3 * u * u * t * P1.X + 3 * u * t * t * P2.X + t * t * t * P3.X,
                       u * u * u * P0.Y + 3 * u * u * t * P1.Y + 3 * u * t * t * P2.Y + t * t * t * P3.Y));
        }
        K += 2;
      } else if (P.Kind == TPathPointKind::Close) {
        Closed = true;
      } else {
        Edge(P.Point);
      }
    }
    Edge(Points[I].Point);
    if (Area >= 0) {
      Out.insert(Out.end(), Points.begin() + ptrdiff_t(I), Points.begin() + ptrdiff_t(E));
    } else {
      // Backwards: from the last point through every segment reversed to the first.
      std::vector<std::pair<TPathPointKind, std::vector<TPointF>>> Segments;  // each with the point it starts from
      TPointF From = Points[I].Point;
      for (size_t K = I + 1; K < E; ++K) {
        const TPathPoint& P = Points[K];
        if (P.Kind == TPathPointKind::CurveTo && K + 2 < E) {
          Segments.push_back({TPathPointKind::CurveTo, {From, P.Point, Points[K + 1].Point}});
          From = Points[K + 2].Point;
          K += 2;
        } else if (P.Kind != TPathPointKind::Close) {
          Segments.push_back({TPathPointKind::LineTo, {From}});
          From = P.Point;
        }
      }
      Out.push_back({TPathPointKind::MoveTo, From});
      for (size_t K = Segments.size(); K-- > 0;) {
        const auto& [Kind, Pts] = Segments[K];
        if (Kind == TPathPointKind::CurveTo) {
          Out.push_back({TPathPointKind::CurveTo, Pts[2]});
          Out.push_back({TPathPointKind::CurveTo, Pts[1]});
          Out.push_back({TPathPointKind::CurveTo, Pts[0]});
        } else {
          Out.push_back({TPathPointKind::LineTo, Pts[0]});
        }
      }
      if (Closed) Out.push_back({TPathPointKind::Close, From});
    }
    I = E;
  }
  Alike.SetPointList(std::move(Out));
}

void WritePathToDrawingML(const TPathData& Path, const IXMLNodeRef& PathNode) {
  const std::vector<TPathPoint>& Points = Path.PointList();
  for (size_t I = 0; I < Points.size(); ++I) {
    const TPathPoint& P = Points[I];
    switch (P.Kind) {
      case TPathPointKind::MoveTo: AddPoint(AddDrawingMLChild(PathNode, u"moveTo"), P.Point); break;
      case TPathPointKind::LineTo: AddPoint(AddDrawingMLChild(PathNode, u"lnTo"), P.Point); break;
      case TPathPointKind::CurveTo: {
        IXMLNodeRef C = AddDrawingMLChild(PathNode, u"cubicBezTo");
        for (size_t J = I; J < I + 3 && J < Points.size(); ++J) AddPoint(C, Points[J].Point);
        I += 2;
        break;
      }
      case TPathPointKind::Close: AddDrawingMLChild(PathNode, u"close"); break;
    }
  }
}
