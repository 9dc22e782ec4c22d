/*
 * Draws on plain memory bitmaps, converts their pixels and blends one onto another. The drawing
 * operations take the canvas lock, clip to the bitmap, reach the pixels through ScanLine and raise
 * the bitmap's change notification before they let the lock go. ScanLine hides how rows lie in
 * memory, whether the bitmap owns them bottom-up or borrows them with a signed pitch. Resizing and
 * changing the format first move borrowed pixels into an own buffer, then rebuild that buffer.
 */
#include "Vcl.Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vcl {

namespace {

// Formats other than 8- and 24-bit count as four bytes, in step with SetPixelFormat and
// BorrowPixels, which turn them into pf32bit.
int32_t BytesOf(Vcl::TPixelFormat F) { return F == pf8bit ? 1 : F == pf24bit ? 3 : 4; }

// A device-independent bitmap's row: padded to 32 bits.
int32_t RowBytesOf(int32_t Width, Vcl::TPixelFormat F) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes for 15 bytes of pixels. The product is 64-bit because the width
  // times 32 can exceed 32 bits.
  return int32_t(((int64_t(Width) * BytesOf(F) * 8 + 31) / 32) * 4);
}

// A GDI colour (red low) → the three colour bytes of the pixel.
void StoreColor(uint8_t* P, Vcl::TPixelFormat F, TColor C) {
  const uint8_t R = uint8_t(C), G = uint8_t(C >> 8), B = uint8_t(C >> 16);
  // The grey weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red
  // gives (76245 + 500) / 1000 = 76.
  if (F == pf8bit) {
    *P = uint8_t((299 * R + 587 * G + 114 * B + 500) / 1000);
    return;
  }
  P[0] = B;
  P[1] = G;
  P[2] = R;
}

// The pixel's colour as (B, G, R, A) bytes; 8-bit is grey, 24-bit opaque.
void LoadBGRA(const uint8_t* P, Vcl::TPixelFormat F, uint8_t Out[4]) {
  if (F == pf8bit) {
    Out[0] = Out[1] = Out[2] = *P;
    Out[3] = 255;
  } else {
    Out[0] = P[0];
    Out[1] = P[1];
    Out[2] = P[2];
    Out[3] = F == pf32bit ? P[3] : 255;
  }
}

// Alpha is lost in 8- and 24-bit pixels, so an image taken from 32-bit to 24-bit and back returns
// with alpha 255 from LoadBGRA.
void StoreBGRA(uint8_t* P, Vcl::TPixelFormat F, const uint8_t In[4]) {
  if (F == pf8bit) {
    *P = uint8_t((299 * In[2] + 587 * In[1] + 114 * In[0] + 500) / 1000);
    return;
  }
  P[0] = In[0];
  P[1] = In[1];
  P[2] = In[2];
  if (F == pf32bit) P[3] = In[3];
}

}  // namespace

// ---------------------------------------------------------------------------
// TCanvas
// ---------------------------------------------------------------------------

void TCanvas::Plot(int32_t X, int32_t Y, TColor Color) {
  // ScanLine does no range check, so this test is what keeps drawing inside the buffer. Plot
  // neither locks nor notifies; its callers do both once for a whole shape.
  if (X < 0 || Y < 0 || X >= FOwner.Width() || Y >= FOwner.Height()) return;
  StoreColor(FOwner.ScanLine(Y) + int64_t(X) * BytesOf(FOwner.PixelFormat()), FOwner.PixelFormat(), Color);
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  std::lock_guard L(FLock);
  Plot(X, Y, Color);
  ChangedPixels();
}

void TCanvas::PenDot(int32_t X, int32_t Y) {
  const int32_t W = std::max(FPen.Width, 1);
  // Odd widths are centred on the point, and even ones reach one pixel further right and down:
  // width 4 covers X - 1 to X + 2.
  const int32_t X0 = X - (W - 1) / 2, Y0 = Y - (W - 1) / 2;
  for (int32_t DY = 0; DY < W; ++DY)
    for (int32_t DX = 0; DX < W; ++DX) Plot(X0 + DX, Y0 + DY, FPen.Color);
}

void TCanvas::Segment(TPoint A, TPoint B, bool IncludeEnd) {
  if (FPen.Style == psClear || FPen.Mode != pmCopy) return;
  // Bresenham; bounded by the bitmap so that far-away ends cost nothing extra per pixel.
  const int64_t DX = std::abs(int64_t(B.X) - A.X), DY = -std::abs(int64_t(B.Y) - A.Y);
  const int32_t SX = A.X < B.X ? 1 : -1, SY = A.Y < B.Y ? 1 : -1;
  // Err weighs the two axes against each other. From (0,0) to (3,1) it starts at 3 - 1 = 2 and the
  // loop draws (0,0), (1,0), (2,1) and (3,1).
  int64_t Err = DX + DY;
  int64_t X = A.X, Y = A.Y;
  const int64_t Limit = std::max<int64_t>(DX, -DY) + 1;
  for (int64_t I = 0; I < Limit; ++I) {
    // When both ends coincide, this draws a single dot with IncludeEnd and nothing without it.
    const bool AtEnd = X == B.X && Y == B.Y;
    if (AtEnd && !IncludeEnd) break;
    PenDot(int32_t(X), int32_t(Y));
    if (AtEnd) break;
    const int64_t E2 = 2 * Err;
    if (E2 >= DY) {
      Err += DY;
      X += SX;
    }
    if (E2 <= DX) {
      Err += DX;
      Y += SY;
    }
  }
}

// OnChange runs on the drawing thread with the canvas lock still held. The lock is recursive, so a
// handler may use the canvas, but drawing there raises OnChange again.
void TCanvas::ChangedPixels() { FOwner.Modified(); }

void TCanvas::LineTo(int32_t X, int32_t Y) {
  std::lock_guard L(FLock);
  Segment(FPenPos, {X, Y}, false);
  FPenPos = {X, Y};
  ChangedPixels();
}

void TCanvas::FillRect(const TRect& R) {
  std::lock_guard L(FLock);
  if (FBrush.Style == bsClear) return;
  // Clipping before the loops keeps a huge rectangle from costing more than its visible part. An
  // inverted rectangle leaves the loops empty.
  const int32_t X0 = std::max(R.Left, 0), Y0 = std::max(R.Top, 0);
  const int32_t X1 = std::min(R.Right, FOwner.Width()), Y1 = std::min(R.Bottom, FOwner.Height());
  for (int32_t Y = Y0; Y < Y1; ++Y)
    for (int32_t X = X0; X < X1; ++X) Plot(X, Y, FBrush.Color);
  ChangedPixels();
}

void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  std::lock_guard L(FLock);
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  // FillRect takes the lock a second time, which needs the recursive mutex. The outline comes
  // after it so that the pen lies on top of the brush.
  FillRect(TRect(X1, Y1, X2, Y2));
  Segment({X1, Y1}, {X2 - 1, Y1}, true);
  Segment({X2 - 1, Y1}, {X2 - 1, Y2 - 1}, true);
  Segment({X2 - 1, Y2 - 1}, {X1, Y2 - 1}, true);
  Segment({X1, Y2 - 1}, {X1, Y1}, true);
  ChangedPixels();
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  std::lock_guard L(FLock);
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  const double CX = (X1 + X2) / 2.0, CY = (Y1 + Y2) / 2.0, RX = (X2 - X1) / 2.0, RY = (Y2 - Y1) / 2.0;
  auto Inside = [&](int32_t X, int32_t Y) {
    // Tests the pixel's centre. For Ellipse(0, 0, 4, 4), pixel (0,0) gives 0.5625 + 0.5625 = 1.125
    // and is outside, while (1,0) gives 0.0625 + 0.5625 and is inside. The size check above keeps
    // both radii at 0.5 or more, so nothing divides by zero.
    const double U = (X + 0.5 - CX) / RX, V = (Y + 0.5 - CY) / RY;
    return U * U + V * V <= 1.0;
  };
  const bool Outline = FPen.Style != psClear && FPen.Mode == pmCopy;
  const int32_t YA = std::max(Y1, 0), YB = std::min(Y2, FOwner.Height());
  const int32_t XA = std::max(X1, 0), XB = std::min(X2, FOwner.Width());
  for (int32_t Y = YA; Y < YB; ++Y)
    for (int32_t X = XA; X < XB; ++X) {
      if (!Inside(X, Y)) continue;
      // The neighbours are tested against the ellipse, not the clip, so an ellipse cut off by the
      // bitmap gets no outline along the cut.
      const bool Edge = !Inside(X - 1, Y) || !Inside(X + 1, Y) || !Inside(X, Y - 1) || !Inside(X, Y + 1);
      if (Edge && Outline)
        PenDot(X, Y);
      else if (FBrush.Style != bsClear)
        Plot(X, Y, FBrush.Color);
    }
  ChangedPixels();
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  std::lock_guard L(FLock);
  if (Points.size() < 2) return;
  if (FBrush.Style != bsClear && Points.size() >= 3) {
    int32_t MinY = Points[0].Y, MaxY = Points[0].Y;
    for (const TPoint& P : Points) {
      MinY = std::min(MinY, P.Y);
      MaxY = std::max(MaxY, P.Y);
    }
    MinY = std::max(MinY, 0);
    MaxY = std::min(MaxY, FOwner.Height());
    std::vector<double> Xs;
    for (int32_t Y = MinY; Y < MaxY; ++Y) {
      const double SY = Y + 0.5;
      Xs.clear();
      for (size_t I = 0; I < Points.size(); ++I) {
        const TPoint& A = Points[I];
        const TPoint& B = Points[(I + 1) % Points.size()];
        // Skips edges that do not cross this row's centre line. Horizontal edges are among them,
        // which keeps the divisor below from being zero.
        if ((A.Y <= SY) == (B.Y <= SY)) continue;
        Xs.push_back(A.X + (SY - A.Y) * double(B.X - A.X) / double(B.Y - A.Y));
      }
      std::sort(Xs.begin(), Xs.end());
      for (size_t I = 0; I + 1 < Xs.size(); I += 2) {
        // Takes pixels whose centre lies from the left crossing up to, but not on, the right one:
        // crossings 1.2 and 4.5 give XA = 1 and XB = 4, so pixels 1 to 3. Shapes sharing an edge
        // therefore do not fill the same pixel twice.
        const int32_t XA = std::max(0, int32_t(std::ceil(Xs[I] - 0.5)));
        const int32_t XB = std::min(FOwner.Width(), int32_t(std::ceil(Xs[I + 1] - 0.5)));
        for (int32_t X = XA; X < XB; ++X) Plot(X, Y, FBrush.Color);
      }
    }
  }
  for (size_t I = 0; I < Points.size(); ++I) Segment(Points[I], Points[(I + 1) % Points.size()], true);
  ChangedPixels();
}

void TCanvas::CopyRect(const TRect& DestRect, TCanvas& Source, const TRect& SrcRect) {
  // Locking both canvases in one step avoids a deadlock when two threads copy in opposite
  // directions. If Source is this canvas, its recursive lock is simply taken twice.
  std::scoped_lock L(FLock, Source.FLock);
  TBitmap& S = Source.FOwner;
  const int32_t W = SrcRect.Width(), H = SrcRect.Height();
  std::vector<uint8_t> Temp;  // the source may be this very bitmap
  for (int32_t Y = 0; Y < H; ++Y) {
    const int32_t SYr = SrcRect.Top + Y, DYr = DestRect.Top + Y;
    if (SYr < 0 || SYr >= S.Height() || DYr < 0 || DYr >= FOwner.Height()) continue;
    for (int32_t X = 0; X < W; ++X) {
      const int32_t SXc = SrcRect.Left + X, DXc = DestRect.Left + X;
      if (SXc < 0 || SXc >= S.Width() || DXc < 0 || DXc >= FOwner.Width()) continue;
      uint8_t Px[4];
      LoadBGRA(S.ScanLine(SYr) + int64_t(SXc) * BytesOf(S.PixelFormat()), S.PixelFormat(), Px);
      StoreBGRA(FOwner.ScanLine(DYr) + int64_t(DXc) * BytesOf(FOwner.PixelFormat()), FOwner.PixelFormat(), Px);
    }
  }
  ChangedPixels();
}

int32_t TCanvas::SaveDC() {
  std::lock_guard L(FLock);
  FSaved.push_back({FPen, FBrush, FPenPos});
  return int32_t(FSaved.size());
}

void TCanvas::RestoreDC(int32_t Saved) {
  std::lock_guard L(FLock);
  if (Saved < 1 || size_t(Saved) > FSaved.size()) return;
  // Copied out first because the resize destroys the entry. Restoring number 1 after three saves
  // drops all three; a number out of range is ignored.
  const TState S = FSaved[size_t(Saved) - 1];
  FSaved.resize(size_t(Saved) - 1);
  FPen = S.Pen;
  FBrush = S.Brush;
  FPenPos = S.PenPos;
}

// ---------------------------------------------------------------------------
// TBitmap
// ---------------------------------------------------------------------------

TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::~TBitmap() = default;

int32_t TBitmap::RowBytes() const noexcept {
  if (FBorrowedRow0) return std::abs(FBorrowedPitch);
  return RowBytesOf(FWidth, FPixelFormat);
}

uint8_t* TBitmap::ScanLine(int32_t Row) noexcept {
  if (FBorrowedRow0) return FBorrowedRow0 + int64_t(Row) * FBorrowedPitch;
  // In a bitmap of height 3, row 0 starts two rows into the buffer and row 2 at its beginning.
  return FBits.data() + int64_t(FHeight - 1 - Row) * RowBytes();
}

const uint8_t* TBitmap::ScanLine(int32_t Row) const noexcept {
  if (FBorrowedRow0) return FBorrowedRow0 + int64_t(Row) * FBorrowedPitch;
  return FBits.data() + int64_t(FHeight - 1 - Row) * RowBytes();
}

void TBitmap::BorrowPixels(uint8_t* Row0, int32_t Pitch, int32_t AWidth, int32_t AHeight, Vcl::TPixelFormat Format) {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(FBits);
  if (Format != pf8bit && Format != pf24bit) Format = pf32bit;
  FPixelFormat = Format;
  const bool Valid = Row0 && AWidth > 0 && AHeight > 0;
  FBorrowedRow0 = Valid ? Row0 : nullptr;
  FBorrowedPitch = Valid ? Pitch : 0;
  FWidth = Valid ? AWidth : 0;
  FHeight = Valid ? AHeight : 0;
}

void TBitmap::OwnPixels() {
  if (!FBorrowedRow0) return;
  const size_t Bytes = size_t(FWidth) * size_t(BytesOf(FPixelFormat));
  const int32_t OwnRow = RowBytesOf(FWidth, FPixelFormat);
  std::vector<uint8_t> Own(size_t(OwnRow) * size_t(FHeight));
  // Must run while FBorrowedRow0 is still set, since ScanLine reads through it. Just the pixel
  // bytes are copied, as the borrowed pitch may differ from the own row size.
  for (int32_t Y = 0; Y < FHeight; ++Y) std::memcpy(Own.data() + int64_t(FHeight - 1 - Y) * OwnRow, ScanLine(Y), Bytes);
  FBorrowedRow0 = nullptr;
  FBorrowedPitch = 0;
  FBits = std::move(Own);
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  OwnPixels();
  // The limit is 2^28 pixels, which 16384 x 16384 just meets. Throwing here leaves size and pixels
  // as they were, although borrowed pixels are now owned.
  if (int64_t(AWidth) * AHeight > (int64_t(1) << 28)) throw EOutOfMemory(u"Out of system resources");
  // Keeps the overlapping top-left part, as a DIB section resized by the class library.
  std::vector<uint8_t> Old = std::move(FBits);
  // Taken before FWidth changes, because RowBytes works from the current width.
  const int32_t OldW = FWidth, OldH = FHeight, OldRow = RowBytes();
  FWidth = AWidth;
  FHeight = AHeight;
  FBits.assign(size_t(RowBytes()) * size_t(FHeight), 0);
  const int32_t CopyW = std::min(OldW, FWidth) * BytesOf(FPixelFormat), CopyH = std::min(OldH, FHeight);
  for (int32_t Y = 0; Y < CopyH; ++Y)
    std::memcpy(ScanLine(Y), Old.data() + int64_t(OldH - 1 - Y) * OldRow, size_t(CopyW));
  Modified();
}

void TBitmap::SetPixelFormat(Vcl::TPixelFormat Value) {
  // Mapped before the comparison, so that asking for another format on a 32-bit bitmap changes
  // nothing.
  if (Value != pf8bit && Value != pf24bit) Value = pf32bit;
  if (Value == FPixelFormat) return;
  OwnPixels();
  const Vcl::TPixelFormat OldF = FPixelFormat;
  const int32_t OldRow = RowBytes();
  std::vector<uint8_t> Old = std::move(FBits);
  FPixelFormat = Value;
  FBits.assign(size_t(RowBytes()) * size_t(FHeight), 0);
  for (int32_t Y = 0; Y < FHeight; ++Y) {
    const uint8_t* S = Old.data() + int64_t(FHeight - 1 - Y) * OldRow;
    uint8_t* D = ScanLine(Y);
    for (int32_t X = 0; X < FWidth; ++X) {
      uint8_t Px[4];
      LoadBGRA(S + int64_t(X) * BytesOf(OldF), OldF, Px);
      StoreBGRA(D + int64_t(X) * BytesOf(Value), Value, Px);
    }
  }
  Modified();
}

void TBitmap::Modified() {
  if (OnChange) OnChange(*this);
}

void TBitmap::Assign(const TBitmap& Source) {
  // Going on with itself as source would drop a borrowed buffer before its pixels were read.
  if (&Source == this) return;
  FBorrowedRow0 = nullptr;
  FBorrowedPitch = 0;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FPixelFormat = Source.FPixelFormat;
  if (Source.FBorrowedRow0) {
    FBits.assign(size_t(RowBytesOf(FWidth, FPixelFormat)) * size_t(FHeight), 0);
    const size_t Bytes = size_t(FWidth) * size_t(BytesOf(FPixelFormat));
    for (int32_t Y = 0; Y < FHeight; ++Y) std::memcpy(ScanLine(Y), Source.ScanLine(Y), Bytes);
  } else {
    FBits = Source.FBits;
  }
  Modified();
}

}  // namespace Vcl

// ---------------------------------------------------------------------------
// AlphaBlend
// ---------------------------------------------------------------------------

bool AlphaBlend(HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, HDC SrcDC, int32_t SX, int32_t SY, int32_t SW,
                int32_t SH, BLENDFUNCTION Blend) {
  if (!DestDC || !SrcDC || W < 0 || H < 0 || SW < 0 || SH < 0) return false;
  Vcl::TBitmap& D = DestDC->Bitmap();
  Vcl::TBitmap& S = SrcDC->Bitmap();
  if (SX < 0 || SY < 0 || int64_t(SX) + SW > S.Width() || int64_t(SY) + SH > S.Height()) return false;
  if (D.PixelFormat() == Vcl::pf8bit || S.PixelFormat() == Vcl::pf8bit) return false;
  const bool PerPixel = (Blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  if (PerPixel && S.PixelFormat() != Vcl::pf32bit) return false;
  if (W == 0 || H == 0 || SW == 0 || SH == 0) return true;
  std::scoped_lock L(*DestDC, *SrcDC);
  const uint32_t CA = Blend.SourceConstantAlpha;
  const int32_t DB = D.PixelFormat() == Vcl::pf24bit ? 3 : 4, SB = S.PixelFormat() == Vcl::pf24bit ? 3 : 4;
  // Multiplies two values of 0 to 255 as fractions of 255, rounded, without a division: 255 x 255
  // gives 255 and 128 x 128 gives 64.
  auto Mul = [](uint32_t A, uint32_t B) {
    const uint32_t T = A * B + 128;
    return (T + (T >> 8)) >> 8;
  };
  for (int32_t RY = 0; RY < H; ++RY) {
    const int32_t DY = Y + RY;
    if (DY < 0 || DY >= D.Height()) continue;
    // Nearest neighbour: 2 source rows stretched over 4 give rows 0, 0, 1, 1. The 64-bit product
    // keeps large sizes from overflowing.
    const int32_t SRow = SY + int32_t(int64_t(RY) * SH / H);
    const uint8_t* SLine = S.ScanLine(SRow);
    uint8_t* DLine = D.ScanLine(DY);
    for (int32_t RX = 0; RX < W; ++RX) {
      const int32_t DX = X + RX;
      if (DX < 0 || DX >= D.Width()) continue;
      const uint8_t* SP = SLine + int64_t(SX + int32_t(int64_t(RX) * SW / W)) * SB;
      uint8_t* DP = DLine + int64_t(DX) * DB;
      // Source colours scaled by the constant alpha; the effective source alpha.
      const uint32_t SA = PerPixel ? Mul(SP[3], CA) : CA;
      const uint32_t Inv = 255 - SA;
      for (int C = 0; C < 3; ++C) {
        const uint32_t V = Mul(SP[C], CA) + Mul(DP[C], Inv);
        // Clamps colours larger than their alpha, which premultiplied pixels should not have but a
        // source may contain.
        DP[C] = uint8_t(V > 255 ? 255 : V);
      }
      if (DB == 4) {
        const uint32_t V = SA + Mul(DP[3], Inv);
        DP[3] = uint8_t(V > 255 ? 255 : V);
      }
    }
  }
  D.Modified();
  return true;
}
