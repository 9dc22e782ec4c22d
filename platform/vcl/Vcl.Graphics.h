// The GDI bitmap and canvas that Windows code hands pictures through, as a plain pixel
// buffer on Linux: a device-independent bitmap (8-, 24- or 32-bit rows padded to 32 bits,
// stored bottom-up) with a change notification and a lockable canvas of plain pixel
// operations (solid pens, brush fills, lines, rectangles, ellipses, polygons; no
// anti-aliasing), and the software AlphaBlend. A canvas stands for the bitmap's device
// context (HDC).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

namespace Vcl {

class TBitmap;

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TPenMode : uint8_t { pmBlack, pmWhite, pmNop, pmNot, pmCopy };
enum TBrushStyle : uint8_t { bsSolid, bsClear };

struct TPen {
  TColor Color = 0x000000;  // black
  TPenStyle Style = psSolid;
  int32_t Width = 1;
  TPenMode Mode = pmCopy;
};

struct TBrush {
  TColor Color = 0xFFFFFF;  // white
  TBrushStyle Style = bsSolid;
};

// Drawing in GDI colours (red in the low byte). The alpha byte of 32-bit pixels is left
// as it was, as GDI leaves it; 8-bit pixels take the colour's luminance.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& AOwner) : FOwner(AOwner) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  bool TryLock() { return FLock.try_lock(); }
  // Lockable, for std::scoped_lock.
  void lock() { FLock.lock(); }
  void unlock() { FLock.unlock(); }
  bool try_lock() { return FLock.try_lock(); }

  TPen& Pen() noexcept { return FPen; }
  TBrush& Brush() noexcept { return FBrush; }
  TPoint PenPos() const noexcept { return FPenPos; }
  TBitmap& Bitmap() noexcept { return FOwner; }

  void MoveTo(int32_t X, int32_t Y) noexcept { FPenPos = {X, Y}; }
  // From the pen position to (X, Y), the end pixel not drawn (as GDI).
  void LineTo(int32_t X, int32_t Y);
  // Filled with the brush and outlined with the pen; right and bottom exclusive.
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  // Filled (alternate rule) and outlined, closed.
  void Polygon(const std::vector<TPoint>& Points);
  void FillRect(const TRect& R);
  // Copies Source's SrcRect to DestRect's left-top (sizes as SrcRect; clipped).
  void CopyRect(const TRect& DestRect, TCanvas& Source, const TRect& SrcRect);
  // Device-context state (pen, brush, pen position): saved, restored by the returned number.
  int32_t SaveDC();
  void RestoreDC(int32_t Saved);

  void SetPixel(int32_t X, int32_t Y, TColor Color);

 private:
  void Plot(int32_t X, int32_t Y, TColor Color);
  void PenDot(int32_t X, int32_t Y);
  void Segment(TPoint A, TPoint B, bool IncludeEnd);
  void ChangedPixels();

  TBitmap& FOwner;
  std::recursive_mutex FLock;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos;
  struct TState {
    TPen Pen;
    TBrush Brush;
    TPoint PenPos;
  };
  std::vector<TState> FSaved;
};

// A device-independent section bitmap. New pixels are zero.
class TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;

  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  void SetSize(int32_t AWidth, int32_t AHeight);
  void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
  bool Empty() const noexcept { return FWidth <= 0 || FHeight <= 0; }

  // 8-, 24- and 32-bit are kept (pixels converted); other formats count as 32-bit.
  Vcl::TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  virtual void SetPixelFormat(Vcl::TPixelFormat Value);

  // Draws on pixels the caller owns instead of a buffer of its own (which is freed): Width
  // x Height pixels of Format (8-, 24- or 32-bit; others count as 32-bit) with Row0 the top
  // row and Pitch the signed distance from a row to the next. The memory must stay valid
  // until the bitmap lets it go: at the next BorrowPixels (Row0 nullptr lets go and leaves
  // an empty bitmap), or at SetSize, SetPixelFormat or Assign, which move the pixels into
  // a buffer of the bitmap's own first. The canvas and its state stay as they were.
  void BorrowPixels(uint8_t* Row0, int32_t Pitch, int32_t AWidth, int32_t AHeight, Vcl::TPixelFormat Format);
  bool Borrowed() const noexcept { return FBorrowedRow0 != nullptr; }

  // The bitmap's own rows are stored bottom-up: ScanLine(0), the top row, lies at the
  // highest address. Borrowed rows lie as their pitch says.
  bool BottomUp() const noexcept { return !FBorrowedRow0 || FBorrowedPitch < 0; }
  uint8_t* ScanLine(int32_t Row) noexcept;
  const uint8_t* ScanLine(int32_t Row) const noexcept;
  int32_t RowBytes() const noexcept;  // positive

  TCanvas& Canvas() noexcept { return *FCanvas; }
  // Tells the bitmap its pixels changed (raises OnChange).
  void Modified();
  std::function<void(TBitmap&)> OnChange;

  // Size, format and pixels of Source.
  virtual void Assign(const TBitmap& Source);

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  Vcl::TPixelFormat FPixelFormat = pf24bit;
  std::vector<uint8_t> FBits;
  // Pixels of the caller's (FBits then empty); nullptr when the bitmap owns its pixels.
  uint8_t* FBorrowedRow0 = nullptr;
  int32_t FBorrowedPitch = 0;
  std::unique_ptr<TCanvas> FCanvas;

  // Moves borrowed pixels into a buffer of the bitmap's own.
  void OwnPixels();
};

}  // namespace Vcl

// ---------------------------------------------------------------------------
// AlphaBlend
// ---------------------------------------------------------------------------

using HDC = Vcl::TCanvas*;

inline constexpr uint8_t AC_SRC_OVER = 0x00;
inline constexpr uint8_t AC_SRC_ALPHA = 0x01;

struct BLENDFUNCTION {
  uint8_t BlendOp = AC_SRC_OVER;
  uint8_t BlendFlags = 0;
  uint8_t SourceConstantAlpha = 255;
  uint8_t AlphaFormat = 0;
};

// Source-over of the source rectangle (stretched to the destination's by nearest
// neighbour) with the constant alpha and, with AC_SRC_ALPHA, the source's premultiplied
// per-pixel alpha. Fails like Windows': a negative size, a source rectangle not wholly
// inside the source bitmap, per-pixel alpha from a source that is not 32-bit, or an
// 8-bit bitmap on either side. The destination is clipped to its bitmap.
bool AlphaBlend(HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, HDC SrcDC, int32_t SX, int32_t SY, int32_t SW,
                int32_t SH, BLENDFUNCTION Blend);
