// Test support: reading pixels of a bitmap, the contrast of a text painted into one, and the
// ink of a rectangle of a frame read back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "FMX.Graphics.h"

namespace lmrtest {

// The premultiplied BGRA value at (X, Y), read through the plain bitmap's map (not a
// subclass's override).
inline uint32_t PixelAt(TBitmap& B, int32_t X, int32_t Y) {
  TBitmapData D;
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, D));
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
  B.TBitmap::Unmap(D);
  return P;
}

// WCAG's contrast ratio of two opaque colours (1 for equal ones, 21 for black on white),
// from their relative luminance. Alpha is not looked at.
inline double ContrastRatio(uint32_t A, uint32_t B) {
  auto Luminance = [](uint32_t C) {
    auto Linear = [](uint32_t Channel) {
      const double V = double(Channel & 0xFF) / 255.0;
      return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Linear(C >> 16) + 0.7152 * Linear(C >> 8) + 0.0722 * Linear(C);
  };
  const double LA = Luminance(A), LB = Luminance(B);
  return (std::max(LA, LB) + 0.05) / (std::min(LA, LB) + 0.05);
}

// What a text painted into R of an opaque picture looks like: its background (the colour
// most pixels of R have), the pixel that stands out most from it (a glyph's core) and the
// contrast ratio of the two. R is clipped to the picture; an empty R gives a ratio of 1.
struct TTextContrast {
  uint32_t Background = 0;
  uint32_t Text = 0;
  double Ratio = 1;
};
inline TTextContrast MeasureTextContrast(TBitmap& B, TRect R) {
  TTextContrast Out;
  R = TRect(std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, B.Width()), std::min(R.Bottom, B.Height()));
  if (R.Right <= R.Left || R.Bottom <= R.Top) return Out;
  TBitmapData D;
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, D));
  std::vector<uint32_t> Pixels;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    for (int32_t X = R.Left; X < R.Right; ++X) {
      uint32_t P;
      std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
      Pixels.push_back(P);
    }
  B.TBitmap::Unmap(D);
  std::unordered_map<uint32_t, int32_t> Counts;
  int32_t Best = 0;
  for (uint32_t P : Pixels)
    if (int32_t N = ++Counts[P]; N > Best) {
      Best = N;
      Out.Background = P;
    }
  Out.Text = Out.Background;
  for (uint32_t P : Pixels)
    if (const double C = ContrastRatio(P, Out.Background); C > Out.Ratio) {
      Out.Ratio = C;
      Out.Text = P;
    }
  return Out;
}

// The pixels of the rectangle [X0, X1) x [Y0, Y1) of a frame Width pixels wide (one 32-bit
// value each) that differ in some colour channel by more than 60 from its top-left pixel.
inline int32_t Ink(const std::vector<uint32_t>& Px, int32_t Width, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
  const uint32_t Ground = Px[size_t(Y0) * size_t(Width) + size_t(X0)];
  int32_t N = 0;
  for (int32_t Y = Y0; Y < Y1; ++Y)
    for (int32_t X = X0; X < X1; ++X) {
      const uint32_t C = Px[size_t(Y) * size_t(Width) + size_t(X)];
      int32_t D = 0;
      for (int32_t Shift = 0; Shift < 24; Shift += 8)
        D = std::max(D, std::abs(int32_t((C >> Shift) & 0xFF) - int32_t((Ground >> Shift) & 0xFF)));
      if (D > 60) ++N;
    }
  return N;
}

}  // namespace lmrtest
