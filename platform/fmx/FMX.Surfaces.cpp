/*
 * Allocates, fills and hands over the surface's pixel block; width and height are non-zero only
 * while there is a block behind them.
 */
#include "FMX.Surfaces.h"

#include <cstring>

void TBitmapSurface::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth < 0 || AHeight < 0) throw EArgumentOutOfRangeException(u"Argument out of range");
  if (AWidth == 0 || AHeight == 0) {
    FBits.reset();
    FWidth = FHeight = 0;
    return;
  }
  if (AWidth == FWidth && AHeight == FHeight && FBits) return;
  // Allocated before the new size is stored, so a failed allocation leaves the old block and size
  // in place.
  FBits = std::make_unique_for_overwrite<uint8_t[]>(size_t(AWidth) * size_t(AHeight) * 4);
  FWidth = AWidth;
  FHeight = AHeight;
}

void TBitmapSurface::Clear(TAlphaColor Color) {
  const uint32_t A = Color >> 24;
  auto M = [A](uint32_t V) {
    // Rounded V × A / 255 without a division: V 255 and A 128 give T 32768, then 32896 >> 8 = 128.
    const uint32_t T = V * A + 128;
    return (T + (T >> 8)) >> 8;
  };
  const uint32_t P = (A << 24) | (M((Color >> 16) & 0xFF) << 16) | (M((Color >> 8) & 0xFF) << 8) | M(Color & 0xFF);
  const size_t N = size_t(FWidth) * size_t(FHeight);
  uint8_t* B = FBits.get();
  if (P == 0) {
    if (N) std::memset(B, 0, N * 4);
    return;
  }
  for (size_t I = 0; I < N; ++I) std::memcpy(B + I * 4, &P, 4);
}

uint32_t TBitmapSurface::Pixel(int32_t X, int32_t Y) const noexcept {
  uint32_t P;
  std::memcpy(&P, Scanline(Y) + int64_t(X) * 4, 4);
  return P;
}

TBitmapData TBitmapSurface::Data(TMapAccess Access) noexcept {
  TBitmapData D(FWidth, FHeight, TPixelFormat::BGRA, Access);
  D.Data = FBits.get();
  D.Pitch = Pitch();
  return D;
}

std::unique_ptr<uint8_t[]> TBitmapSurface::Release() noexcept {
  FWidth = FHeight = 0;
  return std::move(FBits);
}
