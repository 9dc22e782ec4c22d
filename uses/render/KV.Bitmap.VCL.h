// The program's GDI bitmap (TVCLBitmap) over the GDI bitmap substitute (Vcl.Graphics.h):
// mapped into TkvBitmapData views, cleared and drawn on in alpha colours (anti-aliased
// through AGG on 8- and 32-bit bitmaps, plain pixel operations otherwise), resampled from
// and into other bitmaps; and free functions that draw with alpha onto any GDI canvas
// through AlphaBlend with a software fallback.
//
// The GDI-colour forms of the drawing operations carry the suffix GDI (DrawLineGDI, ...):
// GDI and alpha colours are both 32-bit integers here, so the overloads cannot be told
// apart by type.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.BitmapTypes.h"
#include "KV.Types.h"
#include "Vcl.Graphics.h"

class TBitmap;  // the class library's bitmap (FMX.Graphics.h)

class TVCLBitmap : public Vcl::TBitmap {
 public:
  // A 32-bit bitmap.
  TVCLBitmap();

  // Only 8-bit and 32-bit are accepted; other values leave the format unchanged.
  void SetPixelFormat(Vcl::TPixelFormat Value) override;
  TPixelFormat FMXPixelFormat() const noexcept { return GDIPixelFormatToPixelFormat(PixelFormat()); }
  // Sets PixelFormatToGDIPixelFormat(Value) directly (this path also reaches 24-bit).
  void SetFMXPixelFormat(TPixelFormat Value);
  int32_t BytesPerPixel() const noexcept { return GetBytesPerPixel(PixelFormat()); }
  // 8-bit 1, 24-bit 3, 32-bit 4, every other format 0.
  static int32_t GetBytesPerPixel(Vcl::TPixelFormat Format) noexcept;

  // Enters the bitmap's lock and keeps it until Unmap. An empty bitmap raises "Invalid
  // bitmap data." and the lock is not kept.
  bool Map(TMapAccess Access, TkvBitmapData& Data);
  void Unmap(TkvBitmapData& Data);

  void Clear() { Clear(TAlphaColor(0)); }
  void Clear(TAlphaColor AColor);
  void Clear(TColor AColor, uint8_t Alpha);
  void ClearRect(const TRect& ARect, TAlphaColor AColor);
  void ClearRect(const TRect& ARect, TColor AColor, uint8_t Alpha);

  void DrawLine(TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void DrawLineGDI(TColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Drawn at the bitmap's origin with R's size on the anti-aliased path; a plain
  // rectangle over R (line width and radius not applied) on the GDI path.
  void DrawRectangle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth,
                     float CornerRadius);
  void DrawRectangleGDI(TColor BorderColor, TColor FillColor, const TRectF& R, float LineWidth, float CornerRadius);
  void DrawCircle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth);
  void DrawCircleGDI(TColor BorderColor, TColor FillColor, const TRectF& R, float LineWidth);
  void DrawPolygon(TAlphaColor BorderColor, TAlphaColor FillColor, const std::vector<TPoint>& Points, float LineWidth);
  void DrawPolygonGDI(TColor BorderColor, TColor FillColor, const std::vector<TPoint>& Points, float LineWidth);
  void DrawCaret(TAlphaColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3);
  void DrawCaretGDI(TColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3);

  // A new 32-bit bitmap of that size holding this one resampled (rqHigh); the caller owns it.
  std::unique_ptr<TVCLBitmap> CreateThumbnail(int32_t AWidth, int32_t AHeight);
  void Resize(int32_t AWidth, int32_t AHeight);
  // This bitmap's pixels := Src's, converted and scaled; nothing when a map fails.
  void ResampleBitmap(TVCLBitmap& Src, TkvResampleQuality ResampleQuality);
  // Only when Src is a class-library bitmap.
  void ResampleBitmap(TObject* Src, TkvResampleQuality ResampleQuality);

  // Software blend of Src (taken from (SX, SY), tiled) over this bitmap.
  void BlendFrom(TVCLBitmap& Src, int32_t SX, int32_t SY);

  std::recursive_mutex& Monitor() noexcept { return FLock; }

 private:
  template <class F>
  void DrawAA(F&& Draw);

  std::recursive_mutex FLock;
  bool FMapped = false;
  TMapAccess FMapAccess = TMapAccess::Read;
};

// Alpha 0: true without drawing. Otherwise AlphaBlend with the constant Alpha and the
// source's per-pixel alpha, then with the constant alpha only; whether a call succeeded.
bool AlphaBlendWithFallback(HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, HDC SrcDC, int32_t SX, int32_t SY,
                            int32_t SW, int32_t SH, int32_t Alpha);
void GDICanvasDrawBitmapAlpha(Vcl::TCanvas& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, TVCLBitmap& Bitmap,
                              int32_t SX = 0, int32_t SY = 0);
// A one-pixel line that includes its end pixel.
void GDICanvasDrawLine(Vcl::TCanvas& Canvas, TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void GDICanvasDrawRectangleAlpha(Vcl::TCanvas& Canvas, TAlphaColor BorderColor, TAlphaColor FillColor, const TRect& R,
                                 float LineWidth, float CornerRadius);
void GDICanvasDrawPolygon(Vcl::TCanvas& Canvas, TAlphaColor BorderColor, TAlphaColor FillColor, const TPoint* Points,
                          int32_t Count, float LineWidth);
