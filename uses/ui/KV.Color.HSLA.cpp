/*
 * Converts between packed ARGB colours and hue, saturation and lightness. The single-colour and
 * row functions share HSLToColor, so both give the same bytes for the same input. FromAlphaColor
 * converts plainly first, then tests the old hue and saturation by converting back and comparing
 * bytes.
 */
#include "KV.Color.HSLA.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float V) { return std::clamp(V, 0.0f, 1.0f); }

float HueToChannel(float P, float Q, float T) {
  // One wrap is enough for a hue of 0 to 1 shifted by a third. Pure red (H 0, S 1, L 0.5) has P 0
  // and Q 1: red at T 1/3 takes Q, green at T 0 takes P, and blue wraps from -1/3 to 2/3 and ends
  // at 0.
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T * 6 < 1) return P + (Q - P) * T * 6;
  if (T * 2 < 1) return Q;
  if (T * 3 < 2) return P + (Q - P) * (2.0f / 3 - T) * 6;
  return P;
}

// Nearest byte, halves to even (the default rounding mode). These are inline because the
// quad's picture calls them for every pixel.
inline uint32_t ToByte(float X) { return uint32_t(std::nearbyint(std::clamp(X, 0.0f, 1.0f) * 255)); }

inline TAlphaColor HSLToColor(float H, float S, float L) {
  float R, G, B;
  if (S == 0) {
    R = G = B = L;
  } else {
    float Q = L < 0.5f ? L * (1 + S) : L + S - L * S;
    float P = 2 * L - Q;
    R = HueToChannel(P, Q, H + 1.0f / 3);
    G = HueToChannel(P, Q, H);
    B = HueToChannel(P, Q, H - 1.0f / 3);
  }
  return 0xFF000000u | (ToByte(R) << 16) | (ToByte(G) << 8) | ToByte(B);
}

}  // namespace

TAlphaColor HSLToAlphaColor(float H, float S, float L) { return HSLToColor(H, S, L); }

void HSLRowToAlphaColors(float H, float L, const float* Sats, int32_t Count, uint32_t* Pixels) {
  for (int32_t i = 0; i < Count; ++i) Pixels[i] = HSLToColor(H, Sats[i], L);
}

TkvColorHSLA::TkvColorHSLA(TAlphaColor Value) {
  float R = float((Value >> 16) & 0xFF) / 255;
  float G = float((Value >> 8) & 0xFF) / 255;
  float B = float(Value & 0xFF) / 255;
  float Max = std::max({R, G, B});
  float Min = std::min({R, G, B});
  L = (Max + Min) / 2;
  if (Max == Min) {
    H = S = 0;
  } else {
    float D = Max - Min;
    S = L > 0.5f ? D / (2 - Max - Min) : D / (Max + Min);
    if (Max == R)
      H = (G - B) / D;
    else if (Max == G)
      H = (B - R) / D + 2;
    else
      H = (R - G) / D + 4;
    H /= 6;
    // A red maximum with more blue than green gives a negative hue, so a full turn is added:
    // -0.084 becomes 0.916.
    if (H < 0) H += 1;
  }
  A = float(Value >> 24) / 255;
}

TkvColorHSLA TkvColorHSLA::Create(float H, float S, float L, float A) {
  TkvColorHSLA C;
  C.H = Clamp01(H);
  C.S = Clamp01(S);
  C.L = Clamp01(L);
  C.A = Clamp01(A);
  return C;
}

TAlphaColor TkvColorHSLA::ToAlphaColor() const { return (HSLToAlphaColor(H, S, L) & 0x00FFFFFFu) | (ToByte(A) << 24); }

void TkvColorHSLA::FromAlphaColor(TAlphaColor Value) {
  const TkvColorHSLA Old = *this;
  const TkvColorHSLA New(Value);
  *this = New;
  // The candidate is taken only when it gives exactly the colour the plain conversion gives.
  const TAlphaColor Target = New.ToAlphaColor();
  auto TryCandidate = [&](float CH, float CS) {
    TkvColorHSLA C = New;
    C.H = CH;
    C.S = CS;
    if (C.ToAlphaColor() != Target) return false;
    *this = C;
    return true;
  };
  // The order runs from keeping most to keeping least. For a grey, the old pair gives a tinted
  // colour and fails, then the old hue with saturation 0 passes.
  if (Old.H != New.H && Old.S != New.S && TryCandidate(Old.H, Old.S)) return;
  if (Old.H != New.H && TryCandidate(Old.H, New.S)) return;
  if (Old.S != New.S) TryCandidate(New.H, Old.S);
}
