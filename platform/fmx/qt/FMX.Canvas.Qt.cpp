#include "FMX.Canvas.Qt.h"

#include <QBrush>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "FMX.TextLayout.Qt.h"

namespace {

// Interior samples of the gradient's own interpolation between two neighbouring stops:
// Qt interpolates between stops in premultiplied colour, the class library in straight
// alpha, and this many samples per segment keep the two within a step of rounding.
constexpr int kGradientSamples = 16;
// AGG's miter limit of 4 half-widths, in Qt's units of the pen's width.
constexpr double kMiterLimit = 2;

// The clip in device pixels: none, a rectangle, or a path (rotated or excluded rectangles).
struct TQtClip {
  bool Has = false;
  bool IsRect = true;
  QRectF Rect;
  QPainterPath Path;

  bool Empty() const { return Has && (IsRect ? !(Rect.width() > 0 && Rect.height() > 0) : Path.isEmpty()); }
  QPainterPath AsPath() const {
    if (!IsRect) return Path;
    QPainterPath P;
    P.addRect(Rect);
    return P;
  }
};

QTransform ToQt(const TMatrix& M) noexcept {
  return QTransform(double(M.m11), double(M.m12), double(M.m21), double(M.m22), double(M.m31), double(M.m32));
}

QRectF ToQt(const TRectF& R) noexcept {
  return QRectF(QPointF(double(R.Left), double(R.Top)), QPointF(double(R.Right), double(R.Bottom)));
}

bool IsAxisAligned(const QTransform& T) noexcept { return std::fabs(T.m12()) < 1e-9 && std::fabs(T.m21()) < 1e-9; }

// How much larger than local units device pixels are (the square root of the area scale).
double DeviceScale(const QTransform& T) noexcept {
  const double S = std::sqrt(std::fabs(T.determinant()));
  return S > 1e-9 ? S : 1;
}

// Curves are flattened this close (in device pixels) before they are stroked, so that
// dashes are measured and outlines offset along the same lines as the software canvas's.
constexpr float kStrokeFlatness = 0.25f;

// A path of the class library as Qt's (even-odd fill, as the software canvas fills). A
// figure that does not start with MoveTo starts at (0, 0).
void ToQtPath(const TPathData& Path, QPainterPath& Out) {
  Out.clear();
  Out.setFillRule(Qt::OddEvenFill);
  const std::vector<TPathPoint>& Pts = Path.PointList();
  bool Open = false;
  auto Q = [](const TPointF& P) { return QPointF(double(P.X), double(P.Y)); };
  for (size_t I = 0; I < Pts.size(); ++I) {
    const TPathPoint& P = Pts[I];
    switch (P.Kind) {
      case TPathPointKind::MoveTo:
        Out.moveTo(Q(P.Point));
        Open = true;
        break;
      case TPathPointKind::LineTo:
        if (!Open) Out.moveTo(0, 0);
        Out.lineTo(Q(P.Point));
        Open = true;
        break;
      case TPathPointKind::CurveTo:
        if (!Open) Out.moveTo(0, 0);
        Open = true;
        if (I + 2 < Pts.size() && Pts[I + 1].Kind == TPathPointKind::CurveTo &&
            Pts[I + 2].Kind == TPathPointKind::CurveTo) {
          Out.cubicTo(Q(P.Point), Q(Pts[I + 1].Point), Q(Pts[I + 2].Point));
          I += 2;
        } else {
          Out.lineTo(Q(P.Point));  // a curve cut short: its points as lines
        }
        break;
      case TPathPointKind::Close:
        if (Open) Out.closeSubpath();
        Open = false;
        break;
    }
  }
}

// The rectangle P is under T, when P is a single rectangle whose sides lie along the
// axes under T. Closed: the figure must end where it started (a stroke of an open one has
// caps).
bool AxisRect(const QPainterPath& P, const QTransform& T, bool Closed, QRectF& Out) {
  const int N = P.elementCount();
  if (N != 5 && (Closed || N != 4)) return false;
  if (!IsAxisAligned(T)) return false;
  QPointF D[5];
  for (int I = 0; I < N; ++I) {
    const QPainterPath::Element& E = P.elementAt(I);
    if (I == 0 ? !E.isMoveTo() : !E.isLineTo()) return false;
    D[I] = T.map(QPointF(E.x, E.y));
    if (!std::isfinite(D[I].x()) || !std::isfinite(D[I].y())) return false;
  }
  if (N == 5 && D[4] != D[0]) return false;
  // The four sides alternate between horizontal and vertical, none of them empty.
  const bool FirstAcross = D[0].y() == D[1].y();
  for (int I = 0; I < 4; ++I) {
    const QPointF &A = D[I], &B = D[(I + 1) % 4];
    const bool Across = (I % 2 == 0) == FirstAcross;
    if (Across ? !(A.y() == B.y() && A.x() != B.x()) : !(A.x() == B.x() && A.y() != B.y())) return false;
  }
  Out = QRectF(D[0], D[2]).normalized();
  return true;
}

// Whether every side of R lies on a whole device pixel. A rectangle that does has every
// pixel wholly inside or wholly outside it: an antialiased fill covers the inside pixels
// fully and no others, which is what a plain fill of the pixel rectangle does without
// the rasterizer.
bool IsWhole(const QRectF& R) {
  return R.left() == std::round(R.left()) && R.top() == std::round(R.top()) && R.right() == std::round(R.right()) &&
         R.bottom() == std::round(R.bottom());
}

// The rectangle of whole device pixels that an anti-aliased fill of P under T covers
// wholly, found for figures of straight lines under a transform without turn, shear or
// projection (an empty rectangle otherwise). A pixel lies wholly inside the filled area
// when no edge passes through it and the fill rule fills it: the rectangle starts as the
// figure's bounds and gives up, for each edge that crosses it, the side that keeps most.
// An edge along an axis is taken where it lies (coordinates on whole pixels stay whole in
// the rasterizer's fixed point); any other edge must keep 1/32 of a pixel away, more than
// the rasterizer's rounding of its end points can move it.
QRect CoveredPixels(const QPainterPath& P, const QTransform& T) {
  constexpr int kMaxElements = 64;
  constexpr double kSlantedMargin = 1.0 / 32, kLimit = 1 << 20;
  const int N = P.elementCount();
  if (N < 3 || N > kMaxElements || T.type() > QTransform::TxScale) return {};
  struct TEdge {
    QPointF A, B;
  };
  TEdge Edges[kMaxElements + kMaxElements / 2];
  int Count = 0;
  QPointF Start, Last;
  bool Open = false;
  double MinX = kLimit, MinY = kLimit, MaxX = -kLimit, MaxY = -kLimit;
  for (int I = 0; I < N; ++I) {
    const QPainterPath::Element& E = P.elementAt(I);
    if (!E.isMoveTo() && !E.isLineTo()) return {};
    const QPointF D = T.map(QPointF(E.x, E.y));
    if (!(std::fabs(D.x()) < kLimit && std::fabs(D.y()) < kLimit)) return {};
    if (E.isMoveTo()) {
      // The fill closes every figure.
      if (Open && Last != Start) Edges[Count++] = {Last, Start};
      Start = D;
    } else {
      Edges[Count++] = {Last, D};
    }
    Last = D;
    Open = true;
    MinX = std::min(MinX, D.x());
    MinY = std::min(MinY, D.y());
    MaxX = std::max(MaxX, D.x());
    MaxY = std::max(MaxY, D.y());
  }
  if (Open && Last != Start) Edges[Count++] = {Last, Start};
  double L = std::ceil(MinX), Tp = std::ceil(MinY), R = std::floor(MaxX), B = std::floor(MaxY);
  // The part of edge E inside the open rectangle (grown by Margin): its bounds, false when
  // there is none.
  auto Inside = [&](const TEdge& E, double Margin, QRectF& Part) {
    const double DX = E.B.x() - E.A.x(), DY = E.B.y() - E.A.y();
    double T0 = 0, T1 = 1;
    // Points A + t (B − A) with p t < q.
    auto Cut = [&](double Pk, double Qk) {
      if (Pk == 0) return Qk > 0;
      const double Rk = Qk / Pk;
      if (Pk < 0) {
        if (Rk >= T1) return false;
        T0 = std::max(T0, Rk);
      } else {
        if (Rk <= T0) return false;
        T1 = std::min(T1, Rk);
      }
      return true;
    };
    if (!Cut(-DX, E.A.x() - (L - Margin)) || !Cut(DX, (R + Margin) - E.A.x()) || !Cut(-DY, E.A.y() - (Tp - Margin)) ||
        !Cut(DY, (B + Margin) - E.A.y()) || !(T0 < T1))
      return false;
    const QPointF P0(E.A.x() + T0 * DX, E.A.y() + T0 * DY), P1(E.A.x() + T1 * DX, E.A.y() + T1 * DY);
    Part = QRectF(P0, P1).normalized();
    return true;
  };
  for (int Pass = 0;; ++Pass) {
    if (!(L < R && Tp < B)) return {};
    bool Crossed = false;
    for (int I = 0; I < Count; ++I) {
      const TEdge& E = Edges[I];
      const bool Straight = E.A.x() == E.B.x() || E.A.y() == E.B.y();
      QRectF Part;
      if (!Inside(E, Straight ? 0 : kSlantedMargin, Part)) continue;
      if (Pass == 4) return {};
      Crossed = true;
      const double M = Straight ? 0 : kSlantedMargin;
      // Below, above, right of or left of the part: the largest that remains.
      const double Top = std::ceil(Part.bottom() + M), Bottom = std::floor(Part.top() - M);
      const double Left = std::ceil(Part.right() + M), Right = std::floor(Part.left() - M);
      const double Areas[4] = {(R - L) * (B - Top), (R - L) * (Bottom - Tp), (R - Left) * (B - Tp),
                               (Right - L) * (B - Tp)};
      const int Best = int(std::max_element(Areas, Areas + 4) - Areas);
      if (!(Areas[Best] > 0)) return {};
      if (Best == 0) Tp = Top;
      if (Best == 1) B = Bottom;
      if (Best == 2) L = Left;
      if (Best == 3) R = Right;
    }
    if (!Crossed) break;
  }
  // No edge crosses the rectangle: its middle is filled or not, and so is all of it.
  const double CX = (L + R) / 2, CY = (Tp + B) / 2;
  int Winding = 0, Crossings = 0;
  for (int I = 0; I < Count; ++I) {
    const QPointF &A = Edges[I].A, &Bp = Edges[I].B;
    if ((A.y() > CY) == (Bp.y() > CY)) continue;
    const double X = A.x() + (CY - A.y()) * (Bp.x() - A.x()) / (Bp.y() - A.y());
    if (X <= CX) continue;
    ++Crossings;
    Winding += Bp.y() > A.y() ? 1 : -1;
  }
  const bool Filled = P.fillRule() == Qt::OddEvenFill ? Crossings % 2 == 1 : Winding != 0;
  if (!Filled) return {};
  return QRect(int(L), int(Tp), int(R - L), int(B - Tp));
}

// Pixels of another bitmap mapped for reading while a brush or an image uses them.
class TMappedSource : public TBitmapMapping {
 public:
  // The mapped pixels as a read-only image over them (no copy).
  QImage Image() const {
    const TBitmapData& D = Data();
    return QImage(static_cast<const uchar*>(D.Data), D.Width(), D.Height(), D.Pitch,
                  QImage::Format_ARGB32_Premultiplied);
  }
};

// A copy of the pixels inside a frame one pixel wide: transparent, or the edge pixels
// repeated (Clone).
QImage Framed(const TBitmapData& D, bool Clone) {
  const int W = D.Width(), H = D.Height();
  QImage F(W + 2, H + 2, QImage::Format_ARGB32_Premultiplied);
  F.fill(Qt::transparent);
  for (int Y = 0; Y < H; ++Y) std::memcpy(F.scanLine(Y + 1) + 4, D.GetScanline(Y), size_t(W) * 4);
  if (!Clone) return F;
  for (int Y = 1; Y <= H; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(F.scanLine(Y));
    Row[0] = Row[1];
    Row[W + 1] = Row[W];
  }
  std::memcpy(F.scanLine(0), F.scanLine(1), size_t(W + 2) * 4);
  std::memcpy(F.scanLine(H + 1), F.scanLine(H), size_t(W + 2) * 4);
  return F;
}

Qt::PenCapStyle ToQt(TStrokeCap C) noexcept { return C == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap; }

Qt::PenJoinStyle ToQt(TStrokeJoin J) noexcept {
  switch (J) {
    case TStrokeJoin::Round: return Qt::RoundJoin;
    case TStrokeJoin::Bevel: return Qt::BevelJoin;
    case TStrokeJoin::Miter: break;
  }
  return Qt::MiterJoin;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCanvasQt
// ---------------------------------------------------------------------------

struct TCanvasQt::TImpl {
  // The bitmap's pixels are mapped on the first operation of a scene that needs them,
  // not by BeginScene: code that holds the pixels mapped for writing may open a scene
  // without drawing, and a second writable mapping would give the bitmap a copy of its
  // pixels that the first writer does not see.
  bool InScene = false;
  bool MapTried = false;
  bool Mapped = false;
  TBitmapData Data;
  QImage Image;  // over Data's memory
  QPainter Painter;

  // What the painter was last set to; compared before each operation so that a run of
  // operations under one matrix and clip changes no painter state.
  QTransform Transform;
  bool TransformValid = false;
  double Opacity = -1;
  TQtClip Clip;
  bool ClipDirty = true;

  // The stops of the last gradient used, and what they were made from.
  std::vector<std::pair<TAlphaColor, float>> GradientKey;
  QGradientStops GradientStops;

  // Operations not carried out yet, in order, each with the clip it was given under: a
  // bitmap drawn pixel for pixel (DrawBitmapAt), whose record keeps its pixels as they were
  // (a shared record is never written), and whole device pixels set to a colour (Clear,
  // ClearRect). The next drawing operation carries them out first (Ready); a fill that
  // paints over part of them wholly and opaquely leaves that part out of them.
  struct THeld {
    std::shared_ptr<TBitmapImage> Image;  // a bitmap, else a clear
    QRect Rect;                           // where the bitmap goes; the pixels cleared
    QColor Color;
    TQtClip Clip;
  };
  static constexpr size_t kMaxHeld = 4;
  std::vector<THeld> Held, Carrying;

  // Starts the painter on the scene's first operation; with KeepHeld the held operations
  // wait (the caller carries them out or adds to them), else they are carried out now.
  bool Ready(TBitmap* B, bool KeepHeld = false);
  void Finish(TBitmap* B);
  // Holds an operation back, after those held already.
  void Hold(THeld&& Op) {
    if (Held.size() >= kMaxHeld) CarryOutHeld(QRect());
    Held.push_back(std::move(Op));
  }
  // Carries out the held operations but for the device pixels in Covered, which the
  // caller's operation paints over opaquely and wholly.
  void CarryOutHeld(const QRect& Covered);
  // What a fill with ABrush at AOpacity of the path P under T paints over wholly: nothing
  // unless the brush is solid and opaque at full opacity and the clip is none or a
  // rectangle, of which only the whole pixels inside count (nothing here relies on how Qt
  // treats the pixels a clip's edge cuts through).
  QRect Overpainted(const QPainterPath& P, const QTransform& T, const TBrush& ABrush, float AOpacity) const {
    if (ABrush.Kind() != TBrushKind::Solid || (ABrush.Color() >> 24) != 0xFF || !(AOpacity >= 1)) return {};
    if (Clip.Has && !Clip.IsRect) return {};
    QRect R = CoveredPixels(P, T);
    if (Clip.Has && !R.isEmpty()) {
      const QRectF& C = Clip.Rect;
      const double L = std::ceil(C.left()), Tp = std::ceil(C.top()), Rt = std::floor(C.right()),
                   B = std::floor(C.bottom());
      if (!(L < Rt && Tp < B)) return {};
      R &= QRect(int(L), int(Tp), int(Rt - L), int(B - Tp));
    }
    return R;
  }

  // The current logical → device transform: the canvas matrix, then the bitmap's scale.
  static QTransform Device(const TCanvas& C) {
    const double S = C.Scale() > 0 ? double(C.Scale()) : 1;
    return ToQt(C.Matrix()) * QTransform::fromScale(S, S);
  }

  // Brings the painter's transform, clip and opacity to the canvas's; false when the clip
  // leaves nothing to draw.
  bool Prepare(const QTransform& T, double AOpacity) {
    if (ClipDirty) {
      ClipDirty = false;
      if (!Clip.Has) {
        Painter.setClipping(false);
      } else {
        Painter.setWorldTransform(QTransform());
        if (Clip.IsRect)
          Painter.setClipRect(Clip.Rect);
        else
          Painter.setClipPath(Clip.Path);
        TransformValid = false;
      }
    }
    if (Clip.Empty()) return false;
    if (!TransformValid || T != Transform) {
      Painter.setWorldTransform(T);
      Transform = T;
      TransformValid = true;
    }
    if (AOpacity != Opacity) {
      Painter.setOpacity(AOpacity);
      Opacity = AOpacity;
    }
    return true;
  }

  // Someone else set painter state: set everything again on the next operation.
  void Invalidate() {
    TransformValid = false;
    Opacity = -1;
    ClipDirty = true;
  }

  const QGradientStops& Stops(const TGradient& G) {
    std::vector<std::pair<TAlphaColor, float>> Key;
    TGradientPoints* Pts = G.Points();
    for (int32_t I = 0; I < Pts->Count(); ++I) Key.emplace_back(Pts->Points(I)->Color(), Pts->Points(I)->Offset());
    if (!GradientStops.isEmpty() && Key == GradientKey) return GradientStops;
    std::vector<std::pair<TAlphaColor, float>> Sorted = Key;
    for (auto& [C, O] : Sorted) O = std::clamp(O, 0.0f, 1.0f);
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
    GradientStops.clear();
    if (Sorted.empty()) {
      GradientStops.append({0.0, QColor(Qt::transparent)});
      GradientStops.append({1.0, QColor(Qt::transparent)});
    }
    for (size_t I = 0; I < Sorted.size(); ++I) {
      const auto [C, O] = Sorted[I];
      GradientStops.append({double(O), QColor::fromRgba(C)});
      if (I + 1 < Sorted.size() && Sorted[I + 1].second > O) {
        const float Next = Sorted[I + 1].second;
        for (int K = 1; K < kGradientSamples; ++K) {
          const float At = O + (Next - O) * float(K) / float(kGradientSamples);
          GradientStops.append({double(At), QColor::fromRgba(G.InterpolateColor(At))});
        }
      }
    }
    GradientKey = std::move(Key);
    return GradientStops;
  }

  // The Qt brush of a brush over a shape with local bounds R; false when it paints
  // nothing. Source keeps a bitmap brush's pixels mapped; Original is set to the area a
  // bitmap drawn once (TileOriginal) covers, outside which nothing is painted.
  bool MakeBrush(const TBrush& B, const QRectF& R, QBrush& Out, TMappedSource& Source, QRectF* Original) {
    switch (B.Kind()) {
      case TBrushKind::Solid:
        if (((B.Color() >> 24) & 0xFF) == 0) return false;
        Out = QBrush(QColor::fromRgba(B.Color()));
        return true;
      case TBrushKind::Gradient: {
        const TGradient& G = *B.Gradient();
        const double W = R.width(), H = R.height();
        if (G.Style() == TGradientStyle::Radial) {
          if (!(W > 0 && H > 0)) return false;
          QRadialGradient Q(QPointF(0, 0), 1.0);
          Q.setStops(Stops(G));
          Out = QBrush(Q);
          Out.setTransform(QTransform::fromScale(W / 2, H / 2) *
                           QTransform::fromTranslate(R.left() + W / 2, R.top() + H / 2));
          return true;
        }
        const QPointF P0(R.left() + double(G.StartPosition()->X()) * W, R.top() + double(G.StartPosition()->Y()) * H);
        const QPointF P1(R.left() + double(G.StopPosition()->X()) * W, R.top() + double(G.StopPosition()->Y()) * H);
        if (!(std::hypot(P1.x() - P0.x(), P1.y() - P0.y()) > 1e-9)) return false;
        QLinearGradient Q(P0, P1);
        Q.setStops(Stops(G));
        Out = QBrush(Q);
        return true;
      }
      case TBrushKind::Bitmap: {
        TBitmap* Bmp = B.Bitmap()->Bitmap();
        if (!Bmp || !Source.Map(*Bmp)) return false;
        const double IW = Source.Data().Width(), IH = Source.Data().Height();
        QTransform T;
        switch (B.Bitmap()->WrapMode()) {
          case TWrapMode::Tile: {
            const double S = Bmp->BitmapScale() > 0 ? double(Bmp->BitmapScale()) : 1;
            Out = QBrush(Source.Image());
            T = QTransform::fromScale(1 / S, 1 / S);
            break;
          }
          // Qt's texture brushes always tile, so that the interpolation would blend the
          // picture's border with its opposite edge: a picture drawn once is painted from a
          // copy with a transparent frame, a stretched one from a copy with its edge
          // pixels repeated (the area outside the frame is cut off or never reached).
          case TWrapMode::TileOriginal: {
            const double S = Bmp->BitmapScale() > 0 ? double(Bmp->BitmapScale()) : 1;
            Out = QBrush(Framed(Source.Data(), false));
            T = QTransform::fromTranslate(-1, -1) * QTransform::fromScale(1 / S, 1 / S);
            // The interpolation fades the picture out over half a pixel past its edges.
            if (Original) *Original = QRectF(R.left(), R.top(), (IW + 0.5) / S, (IH + 0.5) / S);
            break;
          }
          case TWrapMode::TileStretch:
            if (!(R.width() > 0 && R.height() > 0)) return false;
            Out = QBrush(Framed(Source.Data(), true));
            T = QTransform::fromTranslate(-1, -1) * QTransform::fromScale(R.width() / IW, R.height() / IH);
            break;
        }
        Out.setTransform(T * QTransform::fromTranslate(R.left(), R.top()));
        return true;
      }
      case TBrushKind::None:
      case TBrushKind::Resource: break;  // the base class hands over effective brushes only
    }
    return false;
  }

  // The pen of a stroke brush painting with Brush; false when it is too thin to draw.
  static bool MakePen(const TStrokeBrush& S, const QBrush& Brush, QPen& Out) {
    if (!(S.Thickness() > 0)) return false;  // Qt would draw a hairline for 0
    Out = QPen(Brush, double(S.Thickness()), Qt::SolidLine, ToQt(S.Cap()), ToQt(S.Join()));
    Out.setMiterLimit(kMiterLimit);
    const TDashArray& D = S.DashArray();
    bool Dashed = false;
    for (size_t I = 1; I < D.size(); I += 2)
      if (D[I] > 0) Dashed = true;
    if (D.size() == 1 && D[0] > 0) Dashed = true;  // an odd pattern repeats: its one length is the gap too
    if (Dashed) {
      // Dash lengths are in units of the thickness, as Qt's; an odd count repeats the
      // pattern once more so that dashes and gaps alternate. Qt wants no zero lengths.
      QList<qreal> Pattern;
      for (int Twice = 0; Twice < (D.size() % 2 ? 2 : 1); ++Twice)
        for (float V : D) Pattern.append(std::max(1e-4, double(V)));
      Out.setDashPattern(Pattern);
      Out.setDashOffset(double(S.DashOffset()));
    }
    return true;
  }

  // Paints a local path filled with Brush, through the current state; Original narrows
  // it to a bitmap drawn once.
  void FillQtPath(const QPainterPath& P, const QBrush& Brush, const QRectF& Original) {
    if (Original.isNull()) {
      QRectF R;
      if (Brush.style() == Qt::SolidPattern && AxisRect(P, Painter.worldTransform(), false, R) && IsWhole(R)) {
        FillDeviceRects(&R, 1, Brush);
        return;
      }
      Painter.fillPath(P, Brush);
      return;
    }
    QPainterPath Area;
    Area.addRect(Original);
    Painter.fillPath(P.intersected(Area), Brush);
  }

  // Writes V into the whole device pixels of R[0 .. N) that the clip C lets through: none
  // or a rectangle of whole pixels; false, writing nothing, for any other clip.
  bool WritePixels(const QRect* R, int N, uint32_t V, const TQtClip& C) {
    if (C.Has && !(C.IsRect && IsWhole(C.Rect))) return false;
    const QRect Limit = C.Has ? C.Rect.toRect() & Image.rect() : Image.rect();
    for (int I = 0; I < N; ++I) {
      const QRect P = R[I] & Limit;
      for (int Y = P.y(); Y < P.y() + P.height(); ++Y) {
        // wchar_t is the 32-bit unit here: the C library fills whole vectors at a time.
        static_assert(sizeof(wchar_t) == sizeof(uint32_t));
        std::wmemset(reinterpret_cast<wchar_t*>(static_cast<uint32_t*>(Data.GetScanline(Y)) + P.x()), wchar_t(V),
                     size_t(P.width()));
      }
    }
    return true;
  }

  // Fills rectangles of whole device pixels with a solid brush through the clip, opacity
  // and composition of the moment, each pixel at full coverage as the rasterizer would.
  // An opaque colour at full opacity replaces each pixel by its value, which is written
  // straight in (the painter would write it a span at a time).
  void FillDeviceRects(const QRectF* R, int N, const QBrush& Brush) {
    if (Brush.style() == Qt::SolidPattern && Brush.color().alpha() == 255 && Opacity == 1.0 && N <= 4) {
      QRect Pixels[4];
      for (int I = 0; I < N; ++I) Pixels[I] = R[I].width() > 0 && R[I].height() > 0 ? R[I].toRect() : QRect();
      if (WritePixels(Pixels, N, Brush.color().rgba(), Clip)) return;
    }
    const QTransform Saved = Painter.worldTransform();
    Painter.setWorldTransform(QTransform());
    Painter.setRenderHint(QPainter::Antialiasing, false);
    for (int I = 0; I < N; ++I)
      if (R[I].width() > 0 && R[I].height() > 0) Painter.fillRect(R[I], Brush);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setWorldTransform(Saved);
  }

  // Strokes a local path with S and Brush. A pen no wider than a device pixel is
  // stroked as an outline and filled: Qt would draw it with its hairline stroker, whose
  // coverage is not the area the pen covers.
  void StrokeQtPath(const QPainterPath& P, const TStrokeBrush& S, const QBrush& Brush, const QRectF& Original) {
    QPen Pen;
    if (!MakePen(S, Brush, Pen)) return;
    if (Original.isNull() && Pen.widthF() * DeviceScale(Transform) > 1) {
      Painter.strokePath(P, Pen);
      return;
    }
    if (Original.isNull() && Brush.style() == Qt::SolidPattern && Pen.style() == Qt::SolidLine &&
        (Pen.joinStyle() == Qt::MiterJoin || Pen.joinStyle() == Qt::SvgMiterJoin)) {
      // A closed rectangle stroked with mitred corners covers the band between the
      // rectangle grown and shrunk by half the pen; when both fall on whole pixels the
      // band is four pixel rectangles.
      QRectF R;
      const double H = Pen.widthF() / 2;
      const QTransform& WT = Painter.worldTransform();
      if (IsAxisAligned(WT) && AxisRect(P, QTransform(), true, R)) {
        const QRectF Outer = WT.mapRect(R.adjusted(-H, -H, H, H));
        const QRectF Inner = WT.mapRect(R.adjusted(H, H, -H, -H));
        if (IsWhole(Outer) && IsWhole(Inner) && Inner.width() > 0 && Inner.height() > 0) {
          const QRectF Band[4] = {
              QRectF(QPointF(Outer.left(), Outer.top()), QPointF(Outer.right(), Inner.top())),
              QRectF(QPointF(Outer.left(), Inner.top()), QPointF(Inner.left(), Inner.bottom())),
              QRectF(QPointF(Inner.right(), Inner.top()), QPointF(Outer.right(), Inner.bottom())),
              QRectF(QPointF(Outer.left(), Inner.bottom()), QPointF(Outer.right(), Outer.bottom()))};
          FillDeviceRects(Band, 4, Brush);
          return;
        }
      }
    }
    QPainterPathStroker Stroker(Pen);
    QPainterPath Outline = Stroker.createStroke(P);
    Outline.setFillRule(Qt::WindingFill);
    FillQtPath(Outline, Brush, Original);
  }

  // Draws a stroke of the local path P (bounds for the brush: its own, pen included).
  void Stroke(const TCanvas& C, const QPainterPath& P, float AOpacity, const TStrokeBrush& S) {
    const QTransform T = Device(C);
    if (!Prepare(T, double(AOpacity))) return;
    const double H = double(S.Thickness()) / 2;
    const QRectF R = P.controlPointRect().adjusted(-H, -H, H, H);
    QBrush Brush;
    TMappedSource Source;
    QRectF Original;
    if (!MakeBrush(S, R, Brush, Source, &Original)) return;
    StrokeQtPath(P, S, Brush, Original);
    if (Brush.style() == Qt::TexturePattern) ForgetImages();
  }

  // The painter keeps the last pen and brush; one over a mapped bitmap must not outlive
  // the mapping.
  void ForgetImages() {
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(Qt::NoPen);
  }
};

TCanvasQt::TCanvasQt(TBitmap* ABitmap) : TCanvas(ABitmap, CanvasClassRec()), FImpl(std::make_unique<TImpl>()) {}

TCanvasQt::~TCanvasQt() { FImpl->Finish(Bitmap()); }

TCanvasClass TCanvasQt::CanvasClassRec() {
  static const TCanvasClassRec Rec{
      u"TCanvasQt", [](TBitmap& B) -> std::unique_ptr<TCanvas> { return std::make_unique<TCanvasQt>(&B); }, 16384};
  return &Rec;
}

bool TCanvasQt::TImpl::Ready(TBitmap* B, bool KeepHeld) {
  if (!InScene) return false;
  if (!MapTried) {
    MapTried = true;
    Mapped = B->Map(TMapAccess::ReadWrite, Data);
    if (!Mapped) return false;
    Image = QImage(static_cast<uchar*>(Data.Data), Data.Width(), Data.Height(), Data.Pitch,
                   QImage::Format_ARGB32_Premultiplied);
    if (Image.isNull() || !Painter.begin(&Image)) return false;
    Painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    Painter.setPen(Qt::NoPen);
    Clip = TQtClip{};
    Invalidate();
  }
  if (!Painter.isActive()) return false;
  if (!Held.empty() && !KeepHeld) CarryOutHeld(QRect());
  return true;
}

void TCanvasQt::TImpl::CarryOutHeld(const QRect& Covered) {
  if (Held.empty()) return;
  Carrying.swap(Held);
  // Each under its own clip; the canvas's clip is set again for the next operation.
  const TQtClip Current = Clip;
  auto SameClip = [](const TQtClip& A, const TQtClip& B) {
    return A.Has == B.Has && (!A.Has || (A.IsRect && B.IsRect && A.Rect == B.Rect));
  };
  for (THeld& Op : Carrying) {
    if (!Painter.isActive()) break;
    if (!SameClip(Op.Clip, Clip)) {
      Clip = Op.Clip;
      ClipDirty = true;
    }
    // In the operation's device pixels, the bands above, beside and below the covered part.
    const QRect K = Covered & Op.Rect;
    QRect Parts[4];
    int N = 0;
    if (K.isEmpty()) {
      Parts[N++] = Op.Rect;
    } else {
      const QRect& W = Op.Rect;
      const int KR = K.x() + K.width(), KB = K.y() + K.height(), WR = W.x() + W.width(), WB = W.y() + W.height();
      Parts[N++] = QRect(W.x(), W.y(), W.width(), K.y() - W.y());
      Parts[N++] = QRect(W.x(), K.y(), K.x() - W.x(), K.height());
      Parts[N++] = QRect(KR, K.y(), WR - KR, K.height());
      Parts[N++] = QRect(W.x(), KB, W.width(), WB - KB);
    }
    if (Op.Image) {
      const TBitmapImage& H = *Op.Image;
      const QImage Source(H.Bits.get(), H.Width, H.Height, H.Pitch(), QImage::Format_ARGB32_Premultiplied);
      // As DoDrawBitmap draws it: moved by whole pixels, not resampled.
      if (!Prepare(QTransform::fromTranslate(Op.Rect.x(), Op.Rect.y()), 1.0)) continue;
      Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      for (int I = 0; I < N; ++I)
        if (Parts[I].width() > 0 && Parts[I].height() > 0) {
          const QRectF R(Parts[I].translated(-Op.Rect.topLeft()));
          Painter.drawImage(R, Source, R);
        }
      Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    } else if (const int A = Op.Color.alpha();
               (A == 0 || A == 255) && WritePixels(Parts, N, A == 0 ? 0 : Op.Color.rgba(), Op.Clip)) {
      // Whole pixels replaced by a clear or an opaque colour: the colour's premultiplied
      // value, which the painter would write a span at a time.
    } else {
      // As DoClear and DoClearRect set them: replaced, whole pixels at full coverage.
      if (!Prepare(QTransform(), 1.0)) continue;
      Painter.setCompositionMode(QPainter::CompositionMode_Source);
      for (int I = 0; I < N; ++I)
        if (Parts[I].width() > 0 && Parts[I].height() > 0) Painter.fillRect(Parts[I], Op.Color);
      Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  Carrying.clear();
  if (!SameClip(Current, Clip)) {
    Clip = Current;
    ClipDirty = true;
  }
}

void TCanvasQt::TImpl::Finish(TBitmap* B) {
  if (!Held.empty()) CarryOutHeld(QRect());
  InScene = false;
  if (Painter.isActive()) Painter.end();
  Image = QImage();
  Clip = TQtClip{};
  if (Mapped) {
    Mapped = false;
    if (B) B->Unmap(Data);
  }
}

bool TCanvasQt::DoBeginScene() {
  if (!Bitmap()) return false;
  FImpl->InScene = true;
  FImpl->MapTried = false;
  return true;
}

void TCanvasQt::DoEndScene() { FImpl->Finish(Bitmap()); }

QPainter* TCanvasQt::ScenePainter() {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap()) || !I.Prepare(TImpl::Device(*this), 1.0)) return nullptr;
  // The caller sets the pen and opacity, and may move the transform; the clip stays.
  I.TransformValid = false;
  I.Opacity = -1;
  return &I.Painter;
}

void TCanvasQt::DoClear(TAlphaColor AColor) {
  TImpl& I = *FImpl;
  // Every pixel is replaced: what was held back before is gone, and this waits in turn.
  if (!I.Ready(Bitmap(), true)) return;
  I.Held.clear();
  I.Hold({nullptr, I.Image.rect(), QColor::fromRgba(AColor), TQtClip{}});
}

void TCanvasQt::DoClearRect(const TRectF& ARect, TAlphaColor AColor) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap(), true)) return;
  // Device pixels, moved by the matrix's translation only; replaced by coverage.
  const double S = Scale() > 0 ? double(Scale()) : 1;
  const QTransform T = QTransform::fromTranslate(double(Matrix().m31) * S, double(Matrix().m32) * S);
  // Whole pixels wait for the next operation.
  const QRectF D = T.mapRect(ToQt(ARect));
  if (ARect.Right > ARect.Left && ARect.Bottom > ARect.Top && IsWhole(D) && std::fabs(D.left()) < (1 << 20) &&
      std::fabs(D.top()) < (1 << 20) && D.width() < (1 << 20) && D.height() < (1 << 20)) {
    I.Hold({nullptr, D.toRect(), QColor::fromRgba(AColor), I.Clip});
    return;
  }
  I.CarryOutHeld(QRect());
  if (!I.Prepare(T, 1.0)) return;
  I.Painter.setCompositionMode(QPainter::CompositionMode_Source);
  I.Painter.fillRect(ToQt(ARect), QColor::fromRgba(AColor));
  I.Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvasQt::DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap(), true)) return;
  const QRectF R = ToQt(ARect);
  const QTransform T = TImpl::Device(*this);
  if (!I.Held.empty()) {
    QPainterPath P;
    P.addRect(R);
    I.CarryOutHeld(I.Overpainted(P, T, ABrush, AOpacity));
  }
  if (!I.Prepare(T, double(AOpacity))) return;
  QBrush Brush;
  TMappedSource Source;
  QRectF Original;
  if (!I.MakeBrush(ABrush, R, Brush, Source, &Original)) return;
  I.Painter.fillRect(Original.isNull() ? R : R.intersected(Original), Brush);
  if (Brush.style() == Qt::TexturePattern) I.ForgetImages();
}

void TCanvasQt::DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap()) || !I.Prepare(TImpl::Device(*this), double(AOpacity))) return;
  const QRectF R = ToQt(ARect);
  QBrush Brush;
  TMappedSource Source;
  QRectF Original;
  if (!I.MakeBrush(ABrush, R, Brush, Source, &Original)) return;
  if (Original.isNull()) {
    I.Painter.setPen(Qt::NoPen);
    I.Painter.setBrush(Brush);
    I.Painter.drawEllipse(R.normalized());
  } else {
    QPainterPath P;
    P.addEllipse(R.normalized());
    I.FillQtPath(P, Brush, Original);
  }
  I.ForgetImages();
}

void TCanvasQt::DoFillPath(const TPathData& APath, float AOpacity, const TBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap(), true)) return;
  QPainterPath P;
  ToQtPath(APath, P);
  const QTransform T = TImpl::Device(*this);
  if (!I.Held.empty()) I.CarryOutHeld(I.Overpainted(P, T, ABrush, AOpacity));
  if (!I.Prepare(T, double(AOpacity))) return;
  QBrush Brush;
  TMappedSource Source;
  QRectF Original;
  if (!I.MakeBrush(ABrush, ToQt(APath.GetBounds()), Brush, Source, &Original)) return;
  I.FillQtPath(P, Brush, Original);
  if (Brush.style() == Qt::TexturePattern) I.ForgetImages();
}

void TCanvasQt::DoDrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush) {
  if (!FImpl->Ready(Bitmap())) return;
  // Clockwise from the top-left, as the path of a rectangle runs.
  QPainterPath P;
  P.addRect(ToQt(ARect));
  FImpl->Stroke(*this, P, AOpacity, ABrush);
}

void TCanvasQt::DoDrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush& ABrush) {
  if (!FImpl->Ready(Bitmap())) return;
  QPainterPath P(QPointF(double(APt1.X), double(APt1.Y)));
  P.lineTo(double(APt2.X), double(APt2.Y));
  FImpl->Stroke(*this, P, AOpacity, ABrush);
}

void TCanvasQt::DoDrawPath(const TPathData& APath, float AOpacity, const TStrokeBrush& ABrush) {
  if (!FImpl->Ready(Bitmap())) return;
  QPainterPath P;
  const std::vector<TPathPoint>& Pts = APath.PointList();
  if (std::any_of(Pts.begin(), Pts.end(), [](const TPathPoint& E) { return E.Kind == TPathPointKind::CurveTo; })) {
    TPathData Flat;
    Flat.AddPath(&APath);
    Flat.Flatten(kStrokeFlatness / float(DeviceScale(TImpl::Device(*this))));
    ToQtPath(Flat, P);
  } else {
    ToQtPath(APath, P);
  }
  FImpl->Stroke(*this, P, AOpacity, ABrush);
}

void TCanvasQt::DoDrawBitmap(TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                             bool HighSpeed) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  TMappedSource Source;
  if (!Source.Map(ABitmap)) return;
  const TBitmapData& D = Source.Data();
  // The source rectangle within the bitmap, and the part of the destination it covers.
  const double SX1 = std::max(0.0, double(SrcRect.Left)), SY1 = std::max(0.0, double(SrcRect.Top));
  const double SX2 = std::min(double(D.Width()), double(SrcRect.Right));
  const double SY2 = std::min(double(D.Height()), double(SrcRect.Bottom));
  if (!(SX2 > SX1 && SY2 > SY1)) return;
  const double DW = double(DstRect.Right) - DstRect.Left, DH = double(DstRect.Bottom) - DstRect.Top;
  if (DW == 0 || DH == 0) return;
  const double KX = DW / (double(SrcRect.Right) - SrcRect.Left), KY = DH / (double(SrcRect.Bottom) - SrcRect.Top);
  // Source pixels → logical units (mirrored when the destination is), then the device.
  const QTransform ToLogical(KX, 0, 0, KY, DstRect.Left - double(SrcRect.Left) * KX,
                             DstRect.Top - double(SrcRect.Top) * KY);
  if (!I.Prepare(ToLogical * TImpl::Device(*this), double(AOpacity))) return;
  const QRectF Src(QPointF(SX1, SY1), QPointF(SX2, SY2));
  if (HighSpeed) I.Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  I.Painter.drawImage(Src, Source.Image(), Src);
  if (HighSpeed) I.Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TCanvasQt::DoDrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y) {
  TImpl& I = *FImpl;
  std::shared_ptr<TBitmapImage> Image = ABitmap.Image();
  // Device pixels are logical ones only at scale 1.
  if (Scale() != 1 || !Image || !Image->Bits || Image->PixelFormat != TPixelFormat::BGRA || !I.Ready(Bitmap(), true)) {
    TCanvas::DoDrawBitmapAt(ABitmap, X, Y);
    return;
  }
  const QRect Where(X, Y, Image->Width, Image->Height);
  I.Hold({std::move(Image), Where, QColor(), I.Clip});
}

void TCanvasQt::DoFlush() { FImpl->CarryOutHeld(QRect()); }

void TCanvasQt::IntersectClipRect(const TRectF& ARect) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap(), true)) return;
  const QTransform M = TImpl::Device(*this);
  TQtClip& C = I.Clip;
  if (IsAxisAligned(M) && (!C.Has || C.IsRect)) {
    const QRectF D = M.mapRect(ToQt(ARect).normalized());
    C.Rect = C.Has ? C.Rect.intersected(D) : D;
    if (!(C.Rect.width() > 0 && C.Rect.height() > 0)) C.Rect = QRectF();
  } else {
    QPainterPath R;
    R.addRect(ToQt(ARect).normalized());
    R = M.map(R);
    if (C.Has) {
      C.Path = C.AsPath().intersected(R);
    } else {
      QPainterPath Whole;
      Whole.addRect(I.Image.rect());
      C.Path = Whole.intersected(R);
    }
    C.IsRect = false;
  }
  C.Has = true;
  I.ClipDirty = true;
}

void TCanvasQt::ExcludeClipRect(const TRectF& ARect) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap(), true)) return;
  TQtClip& C = I.Clip;
  QPainterPath Base;
  if (C.Has)
    Base = C.AsPath();
  else
    Base.addRect(I.Image.rect());
  QPainterPath R;
  R.addRect(ToQt(ARect).normalized());
  C.Path = Base.subtracted(TImpl::Device(*this).map(R));
  C.IsRect = false;
  C.Has = true;
  I.ClipDirty = true;
}

// Outside a scene there is no clip to save (nullptr: RestoreState leaves the clip).
std::shared_ptr<void> TCanvasQt::DoSaveClip() {
  if (!FImpl->Ready(Bitmap(), true)) return nullptr;
  return std::make_shared<TQtClip>(FImpl->Clip);
}

void TCanvasQt::DoRestoreClip(const std::shared_ptr<void>& Clip) {
  if (!Clip || !FImpl->Ready(Bitmap(), true)) return;
  FImpl->Clip = *static_cast<const TQtClip*>(Clip.get());
  FImpl->ClipDirty = true;
}

void RegisterCanvasQt() {
  TCanvasManager::SetDefaultCanvas(TCanvasQt::CanvasClassRec());
  RegisterTextLayoutQt();
}
