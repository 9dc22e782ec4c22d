// Value types of the class library shared by the bitmap, canvas and GPU layers: alpha
// colours, pixel formats and the mapped-bitmap record through which pixel memory is read
// and written.
#pragma once

#include <cstdint>

#include "System.h"

// ---------------------------------------------------------------------------
// Alpha colours
// ---------------------------------------------------------------------------

// 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TAlphaColor = uint32_t;

// The bytes of an alpha colour in memory order (little-endian: B, G, R, A).
struct TAlphaColorRec {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  uint8_t A = 0;

  constexpr TAlphaColorRec() noexcept = default;
  constexpr explicit TAlphaColorRec(TAlphaColor Color) noexcept
      : B(uint8_t(Color)), G(uint8_t(Color >> 8)), R(uint8_t(Color >> 16)), A(uint8_t(Color >> 24)) {}
  constexpr TAlphaColor Color() const noexcept {
    return TAlphaColor(B) | (TAlphaColor(G) << 8) | (TAlphaColor(R) << 16) | (TAlphaColor(A) << 24);
  }
  constexpr bool operator==(const TAlphaColorRec&) const noexcept = default;
};

constexpr TAlphaColor MakeColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 0xFF) noexcept {
  return TAlphaColor(B) | (TAlphaColor(G) << 8) | (TAlphaColor(R) << 16) | (TAlphaColor(A) << 24);
}

// The named colours the program uses.
struct TAlphaColors {
  static constexpr TAlphaColor Null = 0x00000000;
  static constexpr TAlphaColor Alpha = 0xFF000000;
  static constexpr TAlphaColor Black = 0xFF000000;
  static constexpr TAlphaColor White = 0xFFFFFFFF;
  static constexpr TAlphaColor Red = 0xFFFF0000;
  static constexpr TAlphaColor Lime = 0xFF00FF00;
  static constexpr TAlphaColor Green = 0xFF008000;
  static constexpr TAlphaColor Blue = 0xFF0000FF;
  static constexpr TAlphaColor Yellow = 0xFFFFFF00;
  static constexpr TAlphaColor Gray = 0xFF808080;
  static constexpr TAlphaColor Silver = 0xFFC0C0C0;
  static constexpr TAlphaColor Black50 = 0x80000000;  // not a class-library name; half black
};

// ---------------------------------------------------------------------------
// Pixel formats
// ---------------------------------------------------------------------------

// Ordinals are stored and compared; the names give the channels from the lowest bits (or
// the first byte) up: BGRA is blue, green, red, alpha in memory; BGR_565 is a
// little-endian word with blue in bits 0-4, green 5-10, red 11-15.
enum class TPixelFormat : uint8_t {
  None,      // 0 bytes
  RGB,       // 3: R, G, B
  RGBA,      // 4: R, G, B, A
  BGR,       // 3: B, G, R
  BGRA,      // 4: B, G, R, A
  RGBA16,    // 8: four 16-bit channels R, G, B, A
  BGR_565,   // 2
  BGRA4,     // 2: word, B 0-3, G 4-7, R 8-11, A 12-15
  BGR4,      // 2: as BGRA4 without alpha
  BGR5_A1,   // 2: word, B 0-4, G 5-9, R 10-14, A 15
  BGR5,      // 2: as BGR5_A1 without alpha
  BGR10_A2,  // 4: dword, B 0-9, G 10-19, R 20-29, A 30-31
  RGB10_A2,  // 4: dword, R 0-9, G 10-19, B 20-29, A 30-31
  L,         // 1: luminance
  LA,        // 2: L, A
  LA4,       // 1: L 0-3, A 4-7
  L16,       // 2: 16-bit luminance
  A,         // 1: alpha only
  R16F,      // 2: half float red
  RG16F,     // 4: half floats R, G
  RGBA16F,   // 8: half floats R, G, B, A
  R32F,      // 4: float red
  RG32F,     // 8: floats R, G
  RGBA32F,   // 16: floats R, G, B, A
};

inline constexpr int32_t PixelFormatCount = 24;

// Bytes per pixel of each format, by ordinal.
inline constexpr int32_t PixelFormatBytes[PixelFormatCount] = {0, 3, 4, 3, 4, 8, 2, 2, 2, 2, 2, 4,
                                                               4, 1, 2, 1, 2, 1, 2, 4, 8, 4, 8, 16};

constexpr int32_t PixelFormatBytesPerPixel(TPixelFormat Format) noexcept {
  return uint8_t(Format) < PixelFormatCount ? PixelFormatBytes[uint8_t(Format)] : 0;
}

// ---------------------------------------------------------------------------
// Mapped bitmap data
// ---------------------------------------------------------------------------

enum class TMapAccess : uint8_t { Read, Write, ReadWrite };

// The memory of a mapped bitmap: valid between the bitmap's Map and Unmap. Rows are top
// row first; Pitch is the distance in bytes from one row to the next.
struct TBitmapData {
  void* Data = nullptr;
  int32_t Pitch = 0;

  TBitmapData() noexcept = default;
  TBitmapData(int32_t AWidth, int32_t AHeight, TPixelFormat APixelFormat,
              TMapAccess AAccess = TMapAccess::Read) noexcept
      : FWidth(AWidth), FHeight(AHeight), FPixelFormat(APixelFormat), FMapAccess(AAccess) {}

  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  TMapAccess MapAccess() const noexcept { return FMapAccess; }
  int32_t BytesPerPixel() const noexcept { return PixelFormatBytesPerPixel(FPixelFormat); }
  int32_t BytesPerLine() const noexcept { return FWidth * BytesPerPixel(); }

  void* GetScanline(int32_t Row) const noexcept {
    return static_cast<uint8_t*>(Data) + int64_t(Row) * Pitch;
  }
  void* GetPixelAddr(int32_t X, int32_t Y) const noexcept {
    return static_cast<uint8_t*>(GetScanline(Y)) + int64_t(X) * BytesPerPixel();
  }
  // Through the pixel-format conversions (FMX.PixelFormats.h).
  TAlphaColor GetPixel(int32_t X, int32_t Y) const noexcept;
  void SetPixel(int32_t X, int32_t Y, TAlphaColor Color) noexcept;
  // Copies Source's rows (BytesPerLine each) into this one; both of the same size and format.
  void Copy(const TBitmapData& Source) noexcept;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FPixelFormat = TPixelFormat::None;
  TMapAccess FMapAccess = TMapAccess::Read;
};
