#include "System.Types.h"

#include <algorithm>
#include <cmath>

namespace {

// Ties to even under the default rounding mode.
int32_t RoundEven(float V) noexcept { return int32_t(std::nearbyint(V)); }

}  // namespace

// ---------------------------------------------------------------------------
// TPointF, TSizeF
// ---------------------------------------------------------------------------

float TPointF::Length() const noexcept { return std::hypot(X, Y); }

float TPointF::Distance(const TPointF& P) const noexcept { return std::hypot(X - P.X, Y - P.Y); }

TPoint TPointF::Round() const noexcept { return {RoundEven(X), RoundEven(Y)}; }

TPoint TPointF::Truncate() const noexcept { return {int32_t(X), int32_t(Y)}; }

TSize TSizeF::Round() const noexcept { return {RoundEven(cx), RoundEven(cy)}; }

// ---------------------------------------------------------------------------
// TRect
// ---------------------------------------------------------------------------

void TRect::Offset(int32_t DX, int32_t DY) noexcept {
  Left += DX;
  Right += DX;
  Top += DY;
  Bottom += DY;
}

void TRect::Inflate(int32_t DX, int32_t DY) noexcept {
  Left -= DX;
  Right += DX;
  Top -= DY;
  Bottom += DY;
}

TRect TRect::Intersect(const TRect& A, const TRect& B) noexcept {
  TRect R(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom));
  return R.IsEmpty() ? TRect() : R;
}

TRect TRect::Union(const TRect& A, const TRect& B) noexcept {
  if (A.IsEmpty()) return B.IsEmpty() ? TRect() : B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

bool TRect::IntersectsWith(const TRect& R) const noexcept {
  return Left < R.Right && R.Left < Right && Top < R.Bottom && R.Top < Bottom;
}

// ---------------------------------------------------------------------------
// TRectF
// ---------------------------------------------------------------------------

void TRectF::NormalizeRect() noexcept {
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
}

void TRectF::Offset(float DX, float DY) noexcept {
  Left += DX;
  Right += DX;
  Top += DY;
  Bottom += DY;
}

void TRectF::Inflate(float DX, float DY) noexcept { Inflate(DX, DY, DX, DY); }

void TRectF::Inflate(float DL, float DT, float DR, float DB) noexcept {
  Left -= DL;
  Top -= DT;
  Right += DR;
  Bottom += DB;
}

bool TRectF::IntersectsWith(const TRectF& R) const noexcept {
  return Left < R.Right && R.Left < Right && Top < R.Bottom && R.Top < Bottom;
}

TRectF TRectF::Intersect(const TRectF& A, const TRectF& B) noexcept {
  TRectF R(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom));
  return R.IsEmpty() ? TRectF() : R;
}

TRectF TRectF::Union(const TRectF& A, const TRectF& B) noexcept {
  if (A.IsEmpty()) return B.IsEmpty() ? TRectF() : B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

TRectF TRectF::FitInto(const TRectF& Area, float& Ratio) const noexcept {
  const float W = Width(), H = Height();
  if (W <= 0 || H <= 0 || Area.Width() <= 0 || Area.Height() <= 0) {
    Ratio = 1;
    return CenterAt(Area);
  }
  Ratio = std::max(W / Area.Width(), H / Area.Height());
  const TRectF Scaled(0, 0, W / Ratio, H / Ratio);
  return Scaled.CenterAt(Area);
}

TRectF TRectF::FitInto(const TRectF& Area) const noexcept {
  float Ratio;
  return FitInto(Area, Ratio);
}

float TRectF::Fit(const TRectF& Area) noexcept {
  float Ratio;
  *this = FitInto(Area, Ratio);
  return Ratio;
}

TRectF TRectF::CenterAt(const TRectF& Area) const noexcept {
  const float W = Width(), H = Height();
  const float L = Area.Left + (Area.Width() - W) / 2, T = Area.Top + (Area.Height() - H) / 2;
  return {L, T, L + W, T + H};
}

TRect TRectF::Round() const noexcept { return {RoundEven(Left), RoundEven(Top), RoundEven(Right), RoundEven(Bottom)}; }

TRect TRectF::Ceiling() const noexcept {
  return {int32_t(std::floor(Left)), int32_t(std::floor(Top)), int32_t(std::ceil(Right)), int32_t(std::ceil(Bottom))};
}

TRect TRectF::Truncate() const noexcept { return {int32_t(Left), int32_t(Top), int32_t(Right), int32_t(Bottom)}; }
