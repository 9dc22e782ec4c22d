// Views of pixel memory (TkvBitmapData), the pixel-format tables shared by the bitmap
// classes, the resample qualities, and the pixel copy, conversion and scaling routines
// (scaling and conversion through FFmpeg's libswscale).
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.Types.h"
#include "KV.Agg2DBase.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

class IkvBitmapDataSource;

// ---------------------------------------------------------------------------
// Enumerations and format tables
// ---------------------------------------------------------------------------

// The scaling filter wherever pixels are resampled: point, fast bilinear, bicubic
// luminance with bilinear chrominance.
enum TkvResampleQuality : uint8_t { rqLow, rqMedium, rqHigh };

// BGRA → BGRA layout; L and A → 8-bit grey; every other format (RGBA included) → RGBA.
TAggPixelFormat PixelFormatToAggFormat(TPixelFormat Format) noexcept;
// 8-bit → A; 24-bit → BGR; 32-bit and every other → BGRA.
TPixelFormat GDIPixelFormatToPixelFormat(Vcl::TPixelFormat Format) noexcept;
// BGR → 24-bit; BGRA → 32-bit; L and A → 8-bit; every other → 32-bit.
Vcl::TPixelFormat PixelFormatToGDIPixelFormat(TPixelFormat Format) noexcept;
// Device 0, 1, 4, 8, 15-bit 16, 16, 24, 32, custom 0.
int32_t GDIPixelFormatBits(Vcl::TPixelFormat Format) noexcept;
// Bytes per row of a device-independent bitmap: width × bits rounded up to 32 bits, / 8;
// negative when the rows are stored bottom-up (row 0 at the highest address).
int32_t GetGDIBitmapPitch(int32_t Width, Vcl::TPixelFormat Format, bool BottomUp) noexcept;

// The libswscale pixel format (an AVPixelFormat value) used for a pixel format;
// AV_PIX_FMT_NONE (-1) for the formats the scaler refuses (those holding fewer bytes per
// pixel than the 3-byte fallback would read and write).
int32_t PixelFormatToAVPixelFormat(TPixelFormat Format) noexcept;
// The scaler flag of a quality: SWS_POINT, SWS_FAST_BILINEAR, SWS_BICUBLIN.
int32_t ResampleQualityToSwsFlags(TkvResampleQuality Quality) noexcept;

// ---------------------------------------------------------------------------
// TkvBitmapData
// ---------------------------------------------------------------------------

// A by-value view of pixel memory; it owns nothing and is valid only while the producer
// keeps the memory mapped or locked. Data is row 0 (the top row); Pitch is negative when
// the rows lie bottom-up in memory.
struct TkvBitmapData {
  TPixelFormat FPixelFormat = TPixelFormat::None;
  void* Data = nullptr;
  int32_t Pitch = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerPixel = 0;
  uint8_t* Line = nullptr;          // row cursor
  TAlphaColorRec* Pixel = nullptr;  // pixel cursor (a 4-byte BGRA pixel)

  TkvBitmapData() noexcept = default;
  // A mapped user-interface bitmap.
  static TkvBitmapData Create(const TBitmapData& BitmapData) noexcept;
  // Raw memory.
  static TkvBitmapData Create(void* AData, int32_t APitch, int32_t AWidth, int32_t AHeight,
                              TPixelFormat APixelFormat) noexcept;
  static TkvBitmapData CreateBGR(void* AData, int32_t APitch, int32_t AWidth, int32_t AHeight) noexcept;
  // One call of the source's GetBitmapData.
  static TkvBitmapData Create(IkvBitmapDataSource& Source);
  // A GDI bitmap given by its row 0 address, size, format and orientation: the pitch is
  // GetGDIBitmapPitch's. Raises "Invalid bitmap data." for a width or height of 0.
  static TkvBitmapData CreateGDI(void* Row0, int32_t AWidth, int32_t AHeight, Vcl::TPixelFormat Format, bool BottomUp);

  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value) noexcept {
    FPixelFormat = Value;
    BytesPerPixel = PixelFormatBytesPerPixel(Value);
  }

  // Same width, height and format (the memory is not compared).
  bool operator==(const TkvBitmapData& O) const noexcept {
    return Width == O.Width && Height == O.Height && FPixelFormat == O.FPixelFormat;
  }
  bool operator!=(const TkvBitmapData& O) const noexcept { return !(*this == O); }

  TRect Bounds() const noexcept { return {0, 0, Width, Height}; }
  TRectF BoundsF() const noexcept { return {0, 0, float(Width), float(Height)}; }
  TSize Size() const noexcept { return {Width, Height}; }
  TSizeF SizeF() const noexcept { return {float(Width), float(Height)}; }

  uint8_t* GetScanLine(int32_t Row) const noexcept { return static_cast<uint8_t*>(Data) + int64_t(Row) * Pitch; }
  // The lowest address of the memory: Data, or the last row's when the pitch is negative.
  uint8_t* LowestRow() const noexcept {
    return Pitch < 0 && Height > 0 ? GetScanLine(Height - 1) : static_cast<uint8_t*>(Data);
  }

  void DataPtrResetToTop() noexcept;
  void DataPtrSetLineToXY(int32_t X, int32_t Y) noexcept;
  void DataPtrSetLineToXY(const TPoint& P) noexcept { DataPtrSetLineToXY(P.X, P.Y); }
  void DataPtrAdvLine() noexcept;
  void DataPtrAdvPixel() noexcept;

  // The same memory seen upside down.
  void Flip() noexcept;
  // Attaches the memory (from its lowest address, with the signed pitch) to the drawer.
  void AttachTo(TAgg2D& Agg) const noexcept;

  void Clear() noexcept { ClearRect(Bounds(), 0); }
  void Clear(TAlphaColor AColor) noexcept { ClearRect(Bounds(), AColor); }
  // Fills the part of ARect inside the view with AColor premultiplied and converted into
  // the view's format.
  void ClearRect(const TRect& ARect, TAlphaColor AColor) noexcept;

  // Anti-aliased drawing in alpha colours (see TkvAgg2DBase).
  void DrawLine(TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  void DrawRectangle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth,
                     float CornerRadius) const;
  void DrawCircle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth) const;
  void DrawPolygon(TAlphaColor BorderColor, TAlphaColor FillColor, const std::vector<TPoint>& Points,
                   float LineWidth) const;
  void DrawCaret(TAlphaColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3) const;
};

// ---------------------------------------------------------------------------
// Copy, conversion and scaling
// ---------------------------------------------------------------------------

// SameFormatCopy, else ScaleBitmapData. False when nothing could be copied (a format the
// scaler refuses, a zero size).
bool CopyBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, TkvResampleQuality ResampleQuality);
// Copies when the views are equal (size and format): one block when the pitches agree,
// else row by row. False, copying nothing, otherwise.
bool SameFormatCopy(const TkvBitmapData& Dest, const TkvBitmapData& Src) noexcept;
// Converts Src's whole picture into Dest's format and size with the quality's filter.
// False, copying nothing, when a format is refused or no scaling context can be made.
bool ScaleBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, TkvResampleQuality ResampleQuality);
// The class library's low-level copy between bitmaps of different canvas classes.
bool CopyMappedBitmapData(const TBitmapData& Dest, const TBitmapData& Src);
// Blue, green and red := channel × alpha >> 8 (4-byte pixels with alpha last).
void PremultiplyBitmapData(const TkvBitmapData& View) noexcept;
// Gupta-Sproull line about three pixels wide in a GDI colour with Alpha 0..255.
void DrawLineAA(const TkvBitmapData& View, uint32_t Color, uint8_t Alpha, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1) noexcept;
