// Small geometry records (integer and single-precision points, sizes and rectangles) with
// the run-time library's operations (offset, inflate, intersect, union, fit, centre,
// round), and the shift-state set of keyboard modifiers and mouse buttons.
#pragma once

#include <cstdint>

#include "System.h"

// ---------------------------------------------------------------------------
// Points and rectangles
// ---------------------------------------------------------------------------

// Two single-precision coordinates are the same when they differ by at most 1.25e-6 ×
// the larger magnitude (so nothing but a zero equals zero).
constexpr bool SameCoordinate(float A, float B) noexcept {
  const float AbsA = A < 0 ? -A : A, AbsB = B < 0 ? -B : B;
  float Eps = (AbsA > AbsB ? AbsA : AbsB) * 1.25e-6f;
  if (Eps == 0) Eps = 6.25e-37f;
  const float D = A - B;
  return (D < 0 ? -D : D) <= Eps;
}

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;

  constexpr TPoint() noexcept = default;
  constexpr TPoint(int32_t AX, int32_t AY) noexcept : X(AX), Y(AY) {}
  constexpr bool operator==(const TPoint&) const noexcept = default;
  constexpr TPoint operator+(const TPoint& P) const noexcept { return {X + P.X, Y + P.Y}; }
  constexpr TPoint operator-(const TPoint& P) const noexcept { return {X - P.X, Y - P.Y}; }
  void Offset(int32_t DX, int32_t DY) noexcept {
    X += DX;
    Y += DY;
  }
};

// Equality is SameCoordinate on both coordinates, so points that come out of different
// float computations of the same place compare equal.
struct TPointF {
  float X = 0;
  float Y = 0;

  constexpr TPointF() noexcept = default;
  constexpr TPointF(float AX, float AY) noexcept : X(AX), Y(AY) {}
  constexpr TPointF(const TPoint& P) noexcept : X(float(P.X)), Y(float(P.Y)) {}
  constexpr bool operator==(const TPointF& P) const noexcept {
    return SameCoordinate(X, P.X) && SameCoordinate(Y, P.Y);
  }
  // Exactly the same bits of value (no tolerance).
  constexpr bool IsSameExactly(const TPointF& P) const noexcept { return X == P.X && Y == P.Y; }
  constexpr TPointF operator+(const TPointF& P) const noexcept { return {X + P.X, Y + P.Y}; }
  constexpr TPointF operator-(const TPointF& P) const noexcept { return {X - P.X, Y - P.Y}; }
  constexpr TPointF operator-() const noexcept { return {-X, -Y}; }
  constexpr TPointF operator*(float F) const noexcept { return {X * F, Y * F}; }
  constexpr TPointF operator/(float F) const noexcept { return {X / F, Y / F}; }
  TPointF& operator+=(const TPointF& P) noexcept { return *this = *this + P; }
  TPointF& operator-=(const TPointF& P) noexcept { return *this = *this - P; }
  void Offset(float DX, float DY) noexcept {
    X += DX;
    Y += DY;
  }
  void Offset(const TPointF& D) noexcept { Offset(D.X, D.Y); }
  constexpr bool IsZero() const noexcept { return X == 0 && Y == 0; }
  float Length() const noexcept;
  float Distance(const TPointF& P) const noexcept;
  // Ties to even, as the run-time library's Round.
  TPoint Round() const noexcept;
  TPoint Truncate() const noexcept;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;

  constexpr TSize() noexcept = default;
  constexpr TSize(int32_t X, int32_t Y) noexcept : cx(X), cy(Y) {}
  constexpr int32_t Width() const noexcept { return cx; }
  constexpr int32_t Height() const noexcept { return cy; }
  constexpr bool operator==(const TSize&) const noexcept = default;
};

// Equality within SameCoordinate, as TPointF.
struct TSizeF {
  float cx = 0;
  float cy = 0;

  constexpr TSizeF() noexcept = default;
  constexpr TSizeF(float X, float Y) noexcept : cx(X), cy(Y) {}
  constexpr TSizeF(const TSize& S) noexcept : cx(float(S.cx)), cy(float(S.cy)) {}
  constexpr float Width() const noexcept { return cx; }
  constexpr float Height() const noexcept { return cy; }
  constexpr bool operator==(const TSizeF& S) const noexcept {
    return SameCoordinate(cx, S.cx) && SameCoordinate(cy, S.cy);
  }
  TSize Round() const noexcept;
};

// Right and Bottom are exclusive, as in the run-time library.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  constexpr TRect() noexcept = default;
  constexpr TRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) noexcept
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  constexpr int32_t Width() const noexcept { return Right - Left; }
  constexpr int32_t Height() const noexcept { return Bottom - Top; }
  constexpr TPoint TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPoint BottomRight() const noexcept { return {Right, Bottom}; }
  constexpr bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
  constexpr bool operator==(const TRect&) const noexcept = default;
  // Half-open: Left and Top inside, Right and Bottom outside.
  constexpr bool Contains(const TPoint& P) const noexcept {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  void Offset(int32_t DX, int32_t DY) noexcept;
  void Inflate(int32_t DX, int32_t DY) noexcept;
  // The common part; (0, 0, 0, 0) when the two do not overlap.
  static TRect Intersect(const TRect& A, const TRect& B) noexcept;
  // The smallest rectangle holding both; an empty one adds nothing.
  static TRect Union(const TRect& A, const TRect& B) noexcept;
  bool IntersectsWith(const TRect& R) const noexcept;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  constexpr TRectF() noexcept = default;
  constexpr TRectF(float ALeft, float ATop, float ARight, float ABottom) noexcept
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  constexpr TRectF(const TPointF& ATopLeft, float AWidth, float AHeight) noexcept
      : Left(ATopLeft.X), Top(ATopLeft.Y), Right(ATopLeft.X + AWidth), Bottom(ATopLeft.Y + AHeight) {}
  constexpr TRectF(const TPointF& ATopLeft, const TPointF& ABottomRight) noexcept
      : Left(ATopLeft.X), Top(ATopLeft.Y), Right(ABottomRight.X), Bottom(ABottomRight.Y) {}
  constexpr explicit TRectF(const TRect& R) noexcept
      : Left(float(R.Left)), Top(float(R.Top)), Right(float(R.Right)), Bottom(float(R.Bottom)) {}
  static constexpr TRectF Empty() noexcept { return {}; }

  constexpr float Width() const noexcept { return Right - Left; }
  constexpr float Height() const noexcept { return Bottom - Top; }
  void SetWidth(float Value) noexcept { Right = Left + Value; }
  void SetHeight(float Value) noexcept { Bottom = Top + Value; }
  constexpr TSizeF Size() const noexcept { return {Width(), Height()}; }
  constexpr TPointF TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPointF BottomRight() const noexcept { return {Right, Bottom}; }
  constexpr TPointF CenterPoint() const noexcept { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
  constexpr bool IsEmpty() const noexcept { return !(Right > Left) || !(Bottom > Top); }
  // Edge by edge, exactly.
  constexpr bool operator==(const TRectF&) const noexcept = default;

  // Left ≤ Right and Top ≤ Bottom, swapping edges where needed.
  void NormalizeRect() noexcept;
  // Half-open: a point on the Right or Bottom edge is outside.
  constexpr bool Contains(const TPointF& P) const noexcept {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  // R lies within this rectangle, edges included.
  constexpr bool Contains(const TRectF& R) const noexcept {
    return R.Left >= Left && R.Right <= Right && R.Top >= Top && R.Bottom <= Bottom;
  }
  void Offset(float DX, float DY) noexcept;
  void Offset(const TPointF& D) noexcept { Offset(D.X, D.Y); }
  // Grows by DX on the left and the right, DY at the top and the bottom (shrinks when
  // negative).
  void Inflate(float DX, float DY) noexcept;
  void Inflate(float DL, float DT, float DR, float DB) noexcept;
  // Both overlap with an area (touching edges do not).
  bool IntersectsWith(const TRectF& R) const noexcept;
  // The common part; (0, 0, 0, 0) when the two do not overlap.
  static TRectF Intersect(const TRectF& A, const TRectF& B) noexcept;
  void Intersect(const TRectF& R) noexcept { *this = Intersect(*this, R); }
  // The smallest rectangle holding both; an empty rectangle adds nothing.
  static TRectF Union(const TRectF& A, const TRectF& B) noexcept;
  void Union(const TRectF& R) noexcept { *this = Union(*this, R); }
  // This rectangle scaled by Ratio (aspect kept) to the largest size that fits in Area,
  // centred in it; Ratio is the divisor from this size to the result's (1 for an empty
  // rectangle, which is centred unscaled).
  TRectF FitInto(const TRectF& Area, float& Ratio) const noexcept;
  TRectF FitInto(const TRectF& Area) const noexcept;
  // The same in place; returns Ratio.
  float Fit(const TRectF& Area) noexcept;
  // This rectangle's size moved to be centred in Area.
  TRectF CenterAt(const TRectF& Area) const noexcept;
  // Edges rounded, ties to even.
  TRect Round() const noexcept;
  // Left and Top rounded down, Right and Bottom up.
  TRect Ceiling() const noexcept;
  TRect Truncate() const noexcept;
};

// ---------------------------------------------------------------------------
// Shift state
// ---------------------------------------------------------------------------
// Bit numbers are stored and compared: ssShift is bit 0 ... ssDouble bit 6; ssHorizontal (bit 7)
// marks a wheel turned sideways.

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssHorizontal };
using TShiftState = TSet<TShiftStateItem>;
