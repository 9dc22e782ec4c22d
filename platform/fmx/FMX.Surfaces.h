// The class library's bitmap surface: a plain block of pixels in memory, top row first,
// which the image codecs decode into and encode from. Pixels are BGRA with premultiplied
// alpha. No locks: a surface belongs to the one thread that uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Types.h"

class TBitmapSurface : public TPersistent {
 public:
  TBitmapSurface() = default;
  TBitmapSurface(int32_t AWidth, int32_t AHeight) { SetSize(AWidth, AHeight); }
  TBitmapSurface(TBitmapSurface&& Other) noexcept
      : TPersistent(), FWidth(Other.FWidth), FHeight(Other.FHeight), FBits(std::move(Other.FBits)) {
    Other.FWidth = Other.FHeight = 0;
  }
  TBitmapSurface& operator=(TBitmapSurface&& Other) noexcept {
    if (this != &Other) {
      FWidth = Other.FWidth;
      FHeight = Other.FHeight;
      FBits = std::move(Other.FBits);
      Other.FWidth = Other.FHeight = 0;
    }
    return *this;
  }

  // New, uninitialised pixels (BGRA, pitch Width × 4); a size of 0 on either side frees
  // them. Raises EArgumentOutOfRangeException for a negative size.
  void SetSize(int32_t AWidth, int32_t AHeight);
  void Clear(TAlphaColor Color);  // premultiplied, all pixels

  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  int32_t Pitch() const noexcept { return FWidth * 4; }
  TPixelFormat PixelFormat() const noexcept { return TPixelFormat::BGRA; }
  uint8_t* Bits() noexcept { return FBits.get(); }
  const uint8_t* Bits() const noexcept { return FBits.get(); }
  uint8_t* Scanline(int32_t Row) noexcept { return FBits.get() + int64_t(Row) * Pitch(); }
  const uint8_t* Scanline(int32_t Row) const noexcept { return FBits.get() + int64_t(Row) * Pitch(); }
  uint32_t Pixel(int32_t X, int32_t Y) const noexcept;
  // A view of the pixels (valid while the surface keeps its size).
  TBitmapData Data(TMapAccess Access = TMapAccess::Read) noexcept;

  // Hands the pixel block to the caller; the surface is empty afterwards.
  std::unique_ptr<uint8_t[]> Release() noexcept;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::unique_ptr<uint8_t[]> FBits;
};
