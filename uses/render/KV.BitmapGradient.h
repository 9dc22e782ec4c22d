// Gradients painted in software into bitmaps: a list of colour stops, each a band from one
// colour to another between two fractions of the picture with a linear or sine-shaped
// ramp, painted top to bottom, bottom to top, left to right, right to left, or at any
// angle in whole degrees. Off-grid angles are painted into a larger local work bitmap and
// turned into place by the nearest-neighbour rotation (KV.BitmapRotate). Colours are
// written premultiplied, in the bitmap's pixel format.
//
// Angles: 0 paints the stops left to right, 180 right to left, 270 top to bottom, 90
// bottom to top; angles are taken modulo 360.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Types.h"
#include "KV.Types.h"

class TkvBitmap;
struct TkvBitmapData;

enum TkvGradientRamp : uint8_t { grLinear, grSin, grSinRev };

// One stop: a band from ColorFrom at PercentFrom to ColorTo at PercentTo (fractions 0..1
// of the gradient's length; a band may start before 0 or end after 1).
class TkvGradientColor {
 public:
  TAlphaColor ColorFrom = 0;
  TAlphaColor ColorTo = 0;
  float PercentFrom = 0;
  float PercentTo = 0;
  TkvGradientRamp Ramp = grLinear;

  void Assign(const TkvGradientColor& Src) noexcept;
};

class TkvGradientColors {
 public:
  TkvGradientColors() = default;
  TkvGradientColors(const TkvGradientColors&) = delete;
  TkvGradientColors& operator=(const TkvGradientColors&) = delete;
  TkvGradientColors(TkvGradientColors&&) noexcept = default;
  TkvGradientColors& operator=(TkvGradientColors&&) noexcept = default;

  void Clear() noexcept { FList.clear(); }
  // Clears, then copies every stop of Src in order.
  void Assign(const TkvGradientColors& Src);
  void AddColor(TAlphaColor ColorFrom, TAlphaColor ColorTo, float PercentFrom, float PercentTo,
                TkvGradientRamp Ramp = grLinear);
  // The colours given as GDI colours.
  void AddTColor(TColor ColorFrom, TColor ColorTo, float PercentFrom, float PercentTo, TkvGradientRamp Ramp = grLinear);
  TkvGradientColor* GetItems(int32_t Index) const noexcept {
    return Index >= 0 && Index < Count() ? FList[size_t(Index)].get() : nullptr;
  }
  int32_t Count() const noexcept { return int32_t(FList.size()); }

 private:
  std::vector<std::unique_ptr<TkvGradientColor>> FList;  // owned, in the order added
};

// Type 0 → angle 270 (top to bottom), 1 → 0, 2 → 45, 3 → 135; any other type draws nothing.
void DrawGradientByType(TkvBitmap& Bitmap, const TkvGradientColors& Colors, int32_t Type);
// Maps the bitmap for writing (nothing happens when that fails), paints, unmaps.
void DrawGradientAtAngle(TkvBitmap& Bitmap, const TkvGradientColors& Colors, int32_t Angle);
// The painting itself, into a view (an off-grid angle makes a local work bitmap).
void DrawGradientAtAngle(const TkvBitmapData& View, const TkvGradientColors& Colors, int32_t Angle);
