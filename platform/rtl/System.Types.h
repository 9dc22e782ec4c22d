// Small geometry records (integer and single-precision points and rectangles) and the
// shift-state set of keyboard modifiers and mouse buttons, with the run-time library's names.
#pragma once

#include <cstdint>

#include "System.h"

// ---------------------------------------------------------------------------
// Points and rectangles
// ---------------------------------------------------------------------------

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;

  constexpr TPoint() noexcept = default;
  constexpr TPoint(int32_t AX, int32_t AY) noexcept : X(AX), Y(AY) {}
  constexpr bool operator==(const TPoint&) const noexcept = default;
};

struct TPointF {
  float X = 0;
  float Y = 0;

  constexpr TPointF() noexcept = default;
  constexpr TPointF(float AX, float AY) noexcept : X(AX), Y(AY) {}
  constexpr bool operator==(const TPointF&) const noexcept = default;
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
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  constexpr TRectF() noexcept = default;
  constexpr TRectF(float ALeft, float ATop, float ARight, float ABottom) noexcept
      : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
  constexpr float Width() const noexcept { return Right - Left; }
  constexpr float Height() const noexcept { return Bottom - Top; }
  constexpr TPointF TopLeft() const noexcept { return {Left, Top}; }
  constexpr TPointF BottomRight() const noexcept { return {Right, Bottom}; }
  constexpr bool IsEmpty() const noexcept { return !(Right > Left) || !(Bottom > Top); }
  constexpr bool operator==(const TRectF&) const noexcept = default;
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

struct TSizeF {
  float cx = 0;
  float cy = 0;

  constexpr TSizeF() noexcept = default;
  constexpr TSizeF(float X, float Y) noexcept : cx(X), cy(Y) {}
  constexpr float Width() const noexcept { return cx; }
  constexpr float Height() const noexcept { return cy; }
  constexpr bool operator==(const TSizeF&) const noexcept = default;
};

// ---------------------------------------------------------------------------
// Shift state
// ---------------------------------------------------------------------------
// Bit numbers are stored and compared: ssShift is bit 0 ... ssDouble bit 6.

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
