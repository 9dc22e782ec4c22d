/*
 * Keeps a colour as four unclamped integers and converts it to and from packed ARGB and hue,
 * lightness and saturation. Packing keeps the low byte of each component, while the hue
 * conversions work in doubles with explicit rounding, so that out-of-range components neither
 * overflow nor trap. The free functions build on the class and hand out new objects through the
 * interface.
 */
#include "KV.Shape.Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FMX.SystemColors.h"

namespace {

constexpr double HLSMAX = 240;
constexpr double RGBMAX = 255;

// Components are not clamped, so the conversions can meet values beyond 32 bits, or a
// division by zero (red 5, green -5): those saturate, and NaN gives 0.
int32_t ToInt(double V) {
  // NaN is the only value unequal to itself. These tests must come before the cast, since
  // converting a double outside the target range is undefined in C++.
  if (!(V == V)) return 0;
  if (V >= 2147483647.0) return INT32_MAX;
  if (V <= -2147483648.0) return INT32_MIN;
  return int32_t(V);
}

// Nearest integer, halves to even (the current rounding mode).
int32_t RoundEven(double V) { return ToInt(std::nearbyint(V)); }
int32_t Truncate(double V) { return ToInt(std::trunc(V)); }

// Gives one channel on the 0..255 scale from the two lightness bounds and a hue already shifted
// for that channel. The hue is wrapped once, which covers a shift of 80 from any hue in 0..240. V
// is rounded on the 0..240 scale before it is rescaled.
double HueValue(double m1, double m2, double h) {
  if (h < 0) h += HLSMAX;
  if (h > HLSMAX) h -= HLSMAX;
  double V;
  if (h < HLSMAX / 6)
    V = m1 + ((m2 - m1) * h + HLSMAX / 12) / (HLSMAX / 6);
  else if (h < HLSMAX / 2)
    V = m2;
  else if (h < HLSMAX * 2 / 3)
    V = m1 + ((m2 - m1) * (HLSMAX * 2 / 3 - h) + HLSMAX / 12) / (HLSMAX / 6);
  else
    V = m1;
  return (double(RoundEven(V)) * RGBMAX + HLSMAX / 2) / HLSMAX;
}

// The cap is needed for full channels: HueValue yields 255.5 for V = 240, which would round to
// 256. There is no lower limit, so negative values pass.
int32_t Component(double V) { return V > RGBMAX ? int32_t(RGBMAX) : RoundEven(V); }

}  // namespace

TkvShapeColor::TkvShapeColor() = default;
TkvShapeColor::TkvShapeColor(int32_t R, int32_t G, int32_t B) : FRed(R), FGreen(G), FBlue(B) {}
TkvShapeColor::TkvShapeColor(int32_t R, int32_t G, int32_t B, int32_t A) : FRed(R), FGreen(G), FBlue(B), FAlpha(A) {}

Ref<IkvShapeColor> TkvShapeColor::Color(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  return Ref<IkvShapeColor>(new TkvShapeColor(R, G, B, A));
}

// Tests the sum, widened to 64 bits so that large components cannot overflow. Black with alpha 0
// is clear; red 10 with alpha 0 and the rest 0 is not.
bool TkvShapeColor::GetIsClear() { return int64_t(FRed) + FGreen + FBlue + FAlpha == 0; }

uint32_t TkvShapeColor::GetAlphaColor() {
  // Masking wraps instead of clamping: 256 packs as 0 and -1 as 255.
  return (uint32_t(FAlpha) & 0xFF) << 24 | (uint32_t(FRed) & 0xFF) << 16 | (uint32_t(FGreen) & 0xFF) << 8 |
         (uint32_t(FBlue) & 0xFF);
}

void TkvShapeColor::SetAlphaColor(uint32_t Value) {
  FAlpha = int32_t(Value >> 24 & 0xFF);
  FRed = int32_t(Value >> 16 & 0xFF);
  FGreen = int32_t(Value >> 8 & 0xFF);
  FBlue = int32_t(Value & 0xFF);
}

void TkvShapeColor::SetRGB(int32_t R, int32_t G, int32_t B) {
  FRed = R;
  FGreen = G;
  FBlue = B;
}

void TkvShapeColor::GetRGB(int32_t& R, int32_t& G, int32_t& B) {
  R = FRed;
  G = FGreen;
  B = FBlue;
}

void TkvShapeColor::SetRGBA(int32_t R, int32_t G, int32_t B, int32_t A) {
  SetRGB(R, G, B);
  FAlpha = A;
}

void TkvShapeColor::GetRGBA(int32_t& R, int32_t& G, int32_t& B, int32_t& A) {
  GetRGB(R, G, B);
  A = FAlpha;
}

void TkvShapeColor::SetHLSA(int32_t H, int32_t L, int32_t S, int32_t A) {
  double R, G, B;
  // Without saturation the hue has no influence and the result is grey: L = 120 gives 127.5,
  // rounded to 128.
  if (S == 0) {
    R = G = B = double(L) * RGBMAX / HLSMAX;
  } else {
    // Pure red, H 0, L 120, S 240: m2 = 240.5 and m1 = -0.5. Red looks up hue 80 and gets m2,
    // capped to 255; green at hue 0 and blue at -80, wrapped to 160, both come out as 0.
    const double m2 = L <= HLSMAX / 2 ? (double(L) * (S + HLSMAX) + HLSMAX / 2) / HLSMAX
                                      : double(L) + S - (double(L) * S + HLSMAX / 2) / HLSMAX;
    const double m1 = 2.0 * L - m2;
    R = HueValue(m1, m2, double(H) + HLSMAX / 3);
    G = HueValue(m1, m2, H);
    B = HueValue(m1, m2, double(H) - HLSMAX / 3);
  }
  FRed = Component(R);
  FGreen = Component(G);
  FBlue = Component(B);
  FAlpha = A;
}

void TkvShapeColor::GetHLSA(int32_t& H, int32_t& L, int32_t& S, int32_t& A) {
  const double R = FRed, G = FGreen, B = FBlue;
  const double Max = std::max({R, G, B}), Min = std::min({R, G, B});
  L = Truncate(((Max + Min) * HLSMAX + RGBMAX) / (2 * RGBMAX));
  A = FAlpha;
  // Greys leave early, because the steps below divide by Max - Min. Their hue is reported as 160,
  // which SetHLSA ignores when S is 0.
  if (Max == Min) {
    S = 0;
    H = int32_t(HLSMAX * 2 / 3);
    return;
  }
  if (L <= HLSMAX / 2)
    S = Truncate(((Max - Min) * HLSMAX + (Max + Min) / 2) / (Max + Min));
  else
    S = Truncate(((Max - Min) * HLSMAX + (2 * RGBMAX - Max - Min) / 2) / (2 * RGBMAX - Max - Min));
  const double D = Max - Min;
  // Each is the channel's distance from the maximum in units of a sixth of the hue circle, 0 to
  // 40. For (255, 0, 128) they are 0, 40 and 20, so the hue is 20 - 40 = -20, wrapped to 220.
  const double Rd = std::trunc(((Max - R) * (HLSMAX / 6) + D / 2) / D);
  const double Gd = std::trunc(((Max - G) * (HLSMAX / 6) + D / 2) / D);
  const double Bd = std::trunc(((Max - B) * (HLSMAX / 6) + D / 2) / D);
  double Hue;
  if (R == Max)
    Hue = Bd - Gd;
  else if (G == Max)
    Hue = HLSMAX / 3 + Rd - Bd;
  else
    Hue = HLSMAX * 2 / 3 + Gd - Rd;
  if (Hue < 0) Hue += HLSMAX;
  if (Hue > HLSMAX) Hue -= HLSMAX;
  H = RoundEven(Hue);
}

Ref<IkvShapeColor> TkvShapeColor::Clone() { return Ref<IkvShapeColor>(new TkvShapeColor(FRed, FGreen, FBlue, FAlpha)); }

Ref<IkvShapeColor> ShapeColorFromColor(TColor Color, uint32_t Alpha) {
  // System colours must be resolved first, as their raw value holds an index and not channels.
  // After that red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  const TColor RGB = ColorToRGB(Color);
  return ShapeColorRGBA(int32_t(RGB & 0xFF), int32_t(RGB >> 8 & 0xFF), int32_t(RGB >> 16 & 0xFF),
                        int32_t(Alpha & 0xFF));
}

Ref<IkvShapeColor> ShapeColorFromAlphaColor(uint32_t AlphaColor) {
  Ref<IkvShapeColor> C(new TkvShapeColor());
  C->SetAlphaColor(AlphaColor);
  return C;
}

Ref<IkvShapeColor> ShapeColorRGBA(int32_t R, int32_t G, int32_t B, int32_t A) {
  return Ref<IkvShapeColor>(new TkvShapeColor(R, G, B, A));
}

Ref<IkvShapeColor> ShapeColorHLSA(int32_t H, int32_t L, int32_t S, int32_t A) {
  Ref<IkvShapeColor> C(new TkvShapeColor());
  C->SetHLSA(H, L, S, A);
  return C;
}

// Reads through the interface, so it copies any implementation's colour into a TkvShapeColor, with
// out-of-range components kept.
Ref<IkvShapeColor> CopyShapeColor(const Ref<IkvShapeColor>& Colour) {
  int32_t R, G, B, A;
  Colour->GetRGBA(R, G, B, A);
  return ShapeColorRGBA(R, G, B, A);
}
