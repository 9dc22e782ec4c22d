#include "FMX.PixelFormats.h"

#include <cmath>
#include <cstring>

namespace {

// n-bit channel value to 8 bits and back, rounded to the nearest level.
constexpr uint32_t Expand(uint32_t V, uint32_t Max) noexcept { return (V * 255 + Max / 2) / Max; }
constexpr uint32_t Reduce(uint32_t C, uint32_t Max) noexcept { return (C * Max + 127) / 255; }

uint16_t Load16(const uint8_t* P) noexcept { return uint16_t(P[0] | (P[1] << 8)); }
void Store16(uint8_t* P, uint32_t V) noexcept {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
uint32_t Load32(const uint8_t* P) noexcept {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
void Store32(uint8_t* P, uint32_t V) noexcept {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
  P[2] = uint8_t(V >> 16);
  P[3] = uint8_t(V >> 24);
}

float HalfToFloat(uint16_t H) noexcept {
  const uint32_t Sign = (H >> 15) & 1, Exp = (H >> 10) & 0x1F, Mant = H & 0x3FF;
  float V;
  if (Exp == 0)
    V = std::ldexp(float(Mant), -24);
  else if (Exp == 31)
    V = Mant ? NAN : INFINITY;
  else
    V = std::ldexp(float(Mant | 0x400), int(Exp) - 25);
  return Sign ? -V : V;
}

// For values 0..1 (all this module writes): exact for every 8-bit level / 255 to the
// half's precision, rounded to nearest.
uint16_t FloatToHalf(float F) noexcept {
  if (!(F > 0)) return 0;
  if (F >= 65504.0f) return 0x7BFF;
  int Exp;
  const float M = std::frexp(F, &Exp);                          // F = M × 2^Exp, 0.5 <= M < 1
  int E = Exp + 14;                                             // biased exponent of the half
  if (E <= 0) return uint16_t(std::lround(std::ldexp(F, 24)));  // subnormal
  uint32_t Mant = uint32_t(std::lround(std::ldexp(M, 11)));     // 1024..2048
  if (Mant == 2048) {
    Mant = 1024;
    ++E;
  }
  return uint16_t((E << 10) | (Mant & 0x3FF));
}

float LoadF32(const uint8_t* P) noexcept {
  float F;
  std::memcpy(&F, P, 4);
  return F;
}
void StoreF32(uint8_t* P, float F) noexcept { std::memcpy(P, &F, 4); }

uint32_t FloatTo8(float F) noexcept {
  if (!(F > 0)) return 0;
  if (F >= 1) return 255;
  return uint32_t(std::lround(F * 255.0f));
}
float From8(uint32_t C) noexcept { return float(C) / 255.0f; }

uint32_t Luminance(uint32_t R, uint32_t G, uint32_t B) noexcept { return (299 * R + 587 * G + 114 * B + 500) / 1000; }

}  // namespace

TAlphaColor PixelToAlphaColor(const void* Input, TPixelFormat InputFormat) noexcept {
  const uint8_t* P = static_cast<const uint8_t*>(Input);
  switch (InputFormat) {
    case TPixelFormat::None: return 0;
    case TPixelFormat::RGB: return MakeColor(P[0], P[1], P[2]);
    case TPixelFormat::RGBA: return MakeColor(P[0], P[1], P[2], P[3]);
    case TPixelFormat::BGR: return MakeColor(P[2], P[1], P[0]);
    case TPixelFormat::BGRA: return MakeColor(P[2], P[1], P[0], P[3]);
    case TPixelFormat::RGBA16:
      return MakeColor(uint8_t(Expand(Load16(P), 65535)), uint8_t(Expand(Load16(P + 2), 65535)),
                       uint8_t(Expand(Load16(P + 4), 65535)), uint8_t(Expand(Load16(P + 6), 65535)));
    case TPixelFormat::BGR_565: {
      const uint32_t W = Load16(P);
      return MakeColor(uint8_t(Expand(W >> 11, 31)), uint8_t(Expand((W >> 5) & 63, 63)), uint8_t(Expand(W & 31, 31)));
    }
    case TPixelFormat::BGRA4:
    case TPixelFormat::BGR4: {
      const uint32_t W = Load16(P);
      const uint8_t A = InputFormat == TPixelFormat::BGRA4 ? uint8_t(Expand(W >> 12, 15)) : 255;
      return MakeColor(uint8_t(Expand((W >> 8) & 15, 15)), uint8_t(Expand((W >> 4) & 15, 15)),
                       uint8_t(Expand(W & 15, 15)), A);
    }
    case TPixelFormat::BGR5_A1:
    case TPixelFormat::BGR5: {
      const uint32_t W = Load16(P);
      const uint8_t A = InputFormat == TPixelFormat::BGR5_A1 ? uint8_t((W >> 15) ? 255 : 0) : 255;
      return MakeColor(uint8_t(Expand((W >> 10) & 31, 31)), uint8_t(Expand((W >> 5) & 31, 31)),
                       uint8_t(Expand(W & 31, 31)), A);
    }
    case TPixelFormat::BGR10_A2:
    case TPixelFormat::RGB10_A2: {
      const uint32_t D = Load32(P);
      const uint32_t C0 = Expand(D & 1023, 1023), C1 = Expand((D >> 10) & 1023, 1023),
                     C2 = Expand((D >> 20) & 1023, 1023), A = Expand(D >> 30, 3);
      return InputFormat == TPixelFormat::BGR10_A2 ? MakeColor(uint8_t(C2), uint8_t(C1), uint8_t(C0), uint8_t(A))
                                                   : MakeColor(uint8_t(C0), uint8_t(C1), uint8_t(C2), uint8_t(A));
    }
    case TPixelFormat::L: return MakeColor(P[0], P[0], P[0]);
    case TPixelFormat::LA: return MakeColor(P[0], P[0], P[0], P[1]);
    case TPixelFormat::LA4: {
      const uint8_t L = uint8_t(Expand(P[0] & 15, 15));
      return MakeColor(L, L, L, uint8_t(Expand(P[0] >> 4, 15)));
    }
    case TPixelFormat::L16: {
      const uint8_t L = uint8_t(Expand(Load16(P), 65535));
      return MakeColor(L, L, L);
    }
    case TPixelFormat::A: return TAlphaColor(P[0]) << 24;
    case TPixelFormat::R16F: return MakeColor(uint8_t(FloatTo8(HalfToFloat(Load16(P)))), 0, 0);
    case TPixelFormat::RG16F:
      return MakeColor(uint8_t(FloatTo8(HalfToFloat(Load16(P)))), uint8_t(FloatTo8(HalfToFloat(Load16(P + 2)))), 0);
    case TPixelFormat::RGBA16F:
      return MakeColor(uint8_t(FloatTo8(HalfToFloat(Load16(P)))), uint8_t(FloatTo8(HalfToFloat(Load16(P + 2)))),
                       uint8_t(FloatTo8(HalfToFloat(Load16(P + 4)))), uint8_t(FloatTo8(HalfToFloat(Load16(P + 6)))));
    case TPixelFormat::R32F: return MakeColor(uint8_t(FloatTo8(LoadF32(P))), 0, 0);
    case TPixelFormat::RG32F: return MakeColor(uint8_t(FloatTo8(LoadF32(P))), uint8_t(FloatTo8(LoadF32(P + 4))), 0);
    case TPixelFormat::RGBA32F:
      return MakeColor(uint8_t(FloatTo8(LoadF32(P))), uint8_t(FloatTo8(LoadF32(P + 4))),
                       uint8_t(FloatTo8(LoadF32(P + 8))), uint8_t(FloatTo8(LoadF32(P + 12))));
  }
  return 0;
}

void AlphaColorToPixel(TAlphaColor Color, void* Output, TPixelFormat OutputFormat) noexcept {
  uint8_t* P = static_cast<uint8_t*>(Output);
  const TAlphaColorRec C(Color);
  switch (OutputFormat) {
    case TPixelFormat::None: return;
    case TPixelFormat::RGB: P[0] = C.R, P[1] = C.G, P[2] = C.B; return;
    case TPixelFormat::RGBA: P[0] = C.R, P[1] = C.G, P[2] = C.B, P[3] = C.A; return;
    case TPixelFormat::BGR: P[0] = C.B, P[1] = C.G, P[2] = C.R; return;
    case TPixelFormat::BGRA: P[0] = C.B, P[1] = C.G, P[2] = C.R, P[3] = C.A; return;
    case TPixelFormat::RGBA16:
      Store16(P, C.R * 257u), Store16(P + 2, C.G * 257u), Store16(P + 4, C.B * 257u), Store16(P + 6, C.A * 257u);
      return;
    case TPixelFormat::BGR_565: Store16(P, (Reduce(C.R, 31) << 11) | (Reduce(C.G, 63) << 5) | Reduce(C.B, 31)); return;
    case TPixelFormat::BGRA4:
    case TPixelFormat::BGR4: {
      const uint32_t A = OutputFormat == TPixelFormat::BGRA4 ? Reduce(C.A, 15) : 15;
      Store16(P, (A << 12) | (Reduce(C.R, 15) << 8) | (Reduce(C.G, 15) << 4) | Reduce(C.B, 15));
      return;
    }
    case TPixelFormat::BGR5_A1:
    case TPixelFormat::BGR5: {
      const uint32_t A = OutputFormat == TPixelFormat::BGR5_A1 ? (C.A >= 128 ? 1 : 0) : 1;
      Store16(P, (A << 15) | (Reduce(C.R, 31) << 10) | (Reduce(C.G, 31) << 5) | Reduce(C.B, 31));
      return;
    }
    case TPixelFormat::BGR10_A2:
      Store32(P, (Reduce(C.A, 3) << 30) | (Reduce(C.R, 1023) << 20) | (Reduce(C.G, 1023) << 10) | Reduce(C.B, 1023));
      return;
    case TPixelFormat::RGB10_A2:
      Store32(P, (Reduce(C.A, 3) << 30) | (Reduce(C.B, 1023) << 20) | (Reduce(C.G, 1023) << 10) | Reduce(C.R, 1023));
      return;
    case TPixelFormat::L: P[0] = uint8_t(Luminance(C.R, C.G, C.B)); return;
    case TPixelFormat::LA: P[0] = uint8_t(Luminance(C.R, C.G, C.B)), P[1] = C.A; return;
    case TPixelFormat::LA4: P[0] = uint8_t((Reduce(C.A, 15) << 4) | Reduce(Luminance(C.R, C.G, C.B), 15)); return;
    case TPixelFormat::L16: Store16(P, Luminance(C.R, C.G, C.B) * 257u); return;
    case TPixelFormat::A: P[0] = C.A; return;
    case TPixelFormat::R16F: Store16(P, FloatToHalf(From8(C.R))); return;
    case TPixelFormat::RG16F: Store16(P, FloatToHalf(From8(C.R))), Store16(P + 2, FloatToHalf(From8(C.G))); return;
    case TPixelFormat::RGBA16F:
      Store16(P, FloatToHalf(From8(C.R))), Store16(P + 2, FloatToHalf(From8(C.G)));
      Store16(P + 4, FloatToHalf(From8(C.B))), Store16(P + 6, FloatToHalf(From8(C.A)));
      return;
    case TPixelFormat::R32F: StoreF32(P, From8(C.R)); return;
    case TPixelFormat::RG32F: StoreF32(P, From8(C.R)), StoreF32(P + 4, From8(C.G)); return;
    case TPixelFormat::RGBA32F:
      StoreF32(P, From8(C.R)), StoreF32(P + 4, From8(C.G)), StoreF32(P + 8, From8(C.B)), StoreF32(P + 12, From8(C.A));
      return;
  }
}

void ScanlineToAlphaColor(const void* Input, TAlphaColor* Output, int32_t PixelCount,
                          TPixelFormat InputFormat) noexcept {
  const uint8_t* P = static_cast<const uint8_t*>(Input);
  const int32_t Step = PixelFormatBytesPerPixel(InputFormat);
  for (int32_t i = 0; i < PixelCount; ++i, P += Step) Output[i] = PixelToAlphaColor(P, InputFormat);
}

void AlphaColorToScanline(const TAlphaColor* Input, void* Output, int32_t PixelCount,
                          TPixelFormat OutputFormat) noexcept {
  uint8_t* P = static_cast<uint8_t*>(Output);
  const int32_t Step = PixelFormatBytesPerPixel(OutputFormat);
  for (int32_t i = 0; i < PixelCount; ++i, P += Step) AlphaColorToPixel(Input[i], P, OutputFormat);
}

TAlphaColor PremultiplyAlpha(TAlphaColor Color) noexcept {
  const TAlphaColorRec C(Color);
  if (C.A == 255) return Color;
  if (C.A == 0) return 0;
  auto M = [&](uint32_t V) { return uint8_t((V * C.A + 127) / 255); };
  return MakeColor(M(C.R), M(C.G), M(C.B), C.A);
}

TAlphaColor UnpremultiplyAlpha(TAlphaColor Color) noexcept {
  const TAlphaColorRec C(Color);
  if (C.A == 255) return Color;
  if (C.A == 0) return 0;
  auto D = [&](uint32_t V) {
    const uint32_t R = (V * 255 + C.A / 2) / C.A;
    return uint8_t(R > 255 ? 255 : R);
  };
  return MakeColor(D(C.R), D(C.G), D(C.B), C.A);
}
