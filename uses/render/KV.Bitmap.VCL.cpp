/*
 * Gives GDI bitmaps alpha-aware clearing, drawing, resampling and blending. Drawing on 8- and
 * 32-bit bitmaps maps the pixels into a TkvBitmapData view and lets it rasterise; other formats go
 * through the GDI canvas, with its lock held and its state restored afterwards. Map keeps the
 * recursive lock until Unmap, so the two must be paired on one thread, also when an exception
 * passes. The free functions try AlphaBlend first and otherwise blend in a temporary bitmap.
 */
#include "KV.Bitmap.VCL.h"

#include <cmath>

#include "FMX.Graphics.h"

namespace {

// Colours for the GDI pen and brush: the alpha colour 0 (GDI none) draws nothing.
bool ApplyPen(Vcl::TCanvas& C, TAlphaColor Color) {
  // Returns false when the pen is switched off. clDefault becomes black, and the mask keeps only
  // the three colour bytes of any other value.
  const TColor G = AlphaColorToGDIColor(Color);
  if (G == clNone) {
    C.Pen().Style = Vcl::psClear;
    return false;
  }
  C.Pen().Style = Vcl::psSolid;
  C.Pen().Color = G == clDefault ? 0 : (G & 0xFFFFFF);
  return true;
}

void ApplyBrush(Vcl::TCanvas& C, TAlphaColor Color) {
  const TColor G = AlphaColorToGDIColor(Color);
  if (G == clNone) {
    C.Brush().Style = Vcl::bsClear;
    return;
  }
  C.Brush().Style = Vcl::bsSolid;
  C.Brush().Color = G == clDefault ? 0 : (G & 0xFFFFFF);
}

TAlphaColor WithAlpha(TColor GDI, uint8_t Alpha) {
  // The top byte of the converted colour is replaced, so Alpha 0x80 gives 0x80RRGGBB whatever
  // alpha the conversion produced.
  return (TAlphaColor(Alpha) << 24) | (GDIColorToAlphaColor(GDI) & 0x00FFFFFFu);
}

// Keeps a canvas locked for a scope. Declared before TSavedDC in the drawing methods, it is
// destroyed after it, so the saved state is restored while the lock is still held.
struct TCanvasLock {
  Vcl::TCanvas& C;
  explicit TCanvasLock(Vcl::TCanvas& AC) : C(AC) { C.Lock(); }
  ~TCanvasLock() { C.Unlock(); }
};

// Restores the device context to the level SaveDC returned, which also undoes the changes when
// drawing throws.
struct TSavedDC {
  Vcl::TCanvas& C;
  int32_t N;
  explicit TSavedDC(Vcl::TCanvas& AC) : C(AC), N(AC.SaveDC()) {}
  ~TSavedDC() { C.RestoreDC(N); }
};

// Rounds each edge by itself, halves away from zero: edges 1.4 and 4.6 become 1 and 5, so the
// width goes from 3.2 to 4.
TRect RoundRect(const TRectF& R) {
  return TRect(int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top)), int32_t(std::lround(R.Right)),
               int32_t(std::lround(R.Bottom)));
}

// Maps Src for reading and Dst with Access; false, with nothing left mapped, when either
// cannot be mapped.
bool MapWithSource(TVCLBitmap& Src, TkvBitmapData& S, TVCLBitmap& Dst, TMapAccess Access, TkvBitmapData& D) {
  try {
    Src.Map(TMapAccess::Read, S);
  } catch (const Exception&) {
    return false;
  }
  try {
    Dst.Map(Access, D);
  } catch (const Exception&) {
    // The source is already mapped and locked here; without this call its lock would stay held
    // after the failure.
    Src.Unmap(S);
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVCLBitmap
// ---------------------------------------------------------------------------

TVCLBitmap::TVCLBitmap() { Vcl::TBitmap::SetPixelFormat(Vcl::pf32bit); }

void TVCLBitmap::SetPixelFormat(Vcl::TPixelFormat Value) {
  if (Value == Vcl::pf8bit || Value == Vcl::pf32bit) Vcl::TBitmap::SetPixelFormat(Value);
}

void TVCLBitmap::SetFMXPixelFormat(TPixelFormat Value) {
  Vcl::TBitmap::SetPixelFormat(PixelFormatToGDIPixelFormat(Value));
}

int32_t TVCLBitmap::GetBytesPerPixel(Vcl::TPixelFormat Format) noexcept {
  switch (Format) {
    case Vcl::pf8bit: return 1;
    case Vcl::pf24bit: return 3;
    case Vcl::pf32bit: return 4;
    default: return 0;
  }
}

bool TVCLBitmap::Map(TMapAccess Access, TkvBitmapData& Data) {
  // If CreateGDI raises, for instance on the null pointer passed for an empty bitmap, this object
  // unlocks on the way out and FMapped stays unchanged. Failure therefore shows as an exception,
  // never as a false result.
  std::unique_lock L(FLock);
  Data = TkvBitmapData::CreateGDI(Empty() ? nullptr : ScanLine(0), Width(), Height(), PixelFormat(), BottomUp());
  FMapAccess = Access;
  FMapped = true;
  L.release();  // kept until Unmap
  return true;
}

void TVCLBitmap::Unmap(TkvBitmapData&) {
  // The guard adds a second hold on the recursive lock for this call. Together with the explicit
  // unlock below, both holds are gone on return. A call with nothing mapped changes nothing.
  std::lock_guard L(FLock);
  if (!FMapped) return;
  FMapped = false;
  // A read-only mapping cannot have changed the pixels, so only the other kinds report a
  // modification.
  if (FMapAccess != TMapAccess::Read) Modified();
  FLock.unlock();  // the hold taken by Map
}

void TVCLBitmap::Clear(TAlphaColor AColor) { ClearRect(TRect(0, 0, Width(), Height()), AColor); }

void TVCLBitmap::Clear(TColor AColor, uint8_t Alpha) { Clear(WithAlpha(AColor, Alpha)); }

// On 32-bit bitmaps the colour is written into the pixels with its alpha; other formats get a
// solid GDI fill.
void TVCLBitmap::ClearRect(const TRect& ARect, TAlphaColor AColor) {
  std::lock_guard L(FLock);
  if (PixelFormat() == Vcl::pf32bit) {
    // Map raises on an empty bitmap, so clearing one must end here to do nothing.
    if (Empty()) return;
    TkvBitmapData D;
    Map(TMapAccess::Write, D);
    D.ClearRect(ARect, AColor);
    Unmap(D);
    return;
  }
  Vcl::TCanvas& C = Canvas();
  TCanvasLock CL(C);
  TSavedDC S(C);
  C.Brush().Style = Vcl::bsSolid;
  const TColor G = AlphaColorToGDIColor(AColor);
  // Unlike ApplyBrush, a colour that maps to clNone still fills, as black: clearing must overwrite
  // what was there.
  C.Brush().Color = (G == clNone || G == clDefault) ? 0 : (G & 0xFFFFFF);  // alpha ignored
  C.FillRect(ARect);
}

void TVCLBitmap::ClearRect(const TRect& ARect, TColor AColor, uint8_t Alpha) {
  ClearRect(ARect, WithAlpha(AColor, Alpha));
}

template <class F>
void TVCLBitmap::DrawAA(F&& Draw) {
  // Runs Draw on a writable view of the pixels and unmaps on both ways out. Without the catch, an
  // exception from Draw would leave the bitmap mapped and its lock held. An empty bitmap is
  // skipped, since mapping it would raise.
  TkvBitmapData D;
  if (Empty()) return;
  Map(TMapAccess::ReadWrite, D);
  try {
    Draw(D);
  } catch (...) {
    Unmap(D);
    throw;
  }
  Unmap(D);
}

namespace {
// Picks the anti-aliased path. A 24-bit bitmap, reachable through SetFMXPixelFormat, falls to
// plain GDI drawing.
bool AAPath(Vcl::TPixelFormat F) { return F == Vcl::pf8bit || F == Vcl::pf32bit; }
}  // namespace

void TVCLBitmap::DrawLine(TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (AAPath(PixelFormat()))
    DrawAA([&](TkvBitmapData& D) { D.DrawLine(aColor, x0, y0, x1, y1); });
  else
    GDICanvasDrawLine(Canvas(), aColor, x0, y0, x1, y1);
}

void TVCLBitmap::DrawLineGDI(TColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  DrawLine(GDIColorToAlphaColor(aColor), x0, y0, x1, y1);
}

void TVCLBitmap::DrawRectangle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth,
                               float CornerRadius) {
  // Only a width or height of exactly zero is rejected; negative sizes go on to the drawing code.
  if (R.Width() == 0 || R.Height() == 0) return;
  if (AAPath(PixelFormat())) {
    DrawAA([&](TkvBitmapData& D) { D.DrawRectangle(BorderColor, FillColor, R, LineWidth, CornerRadius); });
    return;
  }
  Vcl::TCanvas& C = Canvas();
  TCanvasLock CL(C);
  TSavedDC S(C);
  ApplyPen(C, BorderColor);
  ApplyBrush(C, FillColor);
  const TRect I = RoundRect(R);
  C.Rectangle(I.Left, I.Top, I.Right, I.Bottom);
}

void TVCLBitmap::DrawRectangleGDI(TColor BorderColor, TColor FillColor, const TRectF& R, float LineWidth,
                                  float CornerRadius) {
  DrawRectangle(GDIColorToAlphaColor(BorderColor), GDIColorToAlphaColor(FillColor), R, LineWidth, CornerRadius);
}

void TVCLBitmap::DrawCircle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth) {
  if (R.Width() == 0 || R.Height() == 0) return;
  if (AAPath(PixelFormat())) {
    DrawAA([&](TkvBitmapData& D) { D.DrawCircle(BorderColor, FillColor, R, LineWidth); });
    return;
  }
  Vcl::TCanvas& C = Canvas();
  TCanvasLock CL(C);
  TSavedDC S(C);
  ApplyPen(C, BorderColor);
  ApplyBrush(C, FillColor);
  const TRect I = RoundRect(R);
  // GDI fits the ellipse into the rounded rectangle; LineWidth plays no part on this path.
  C.Ellipse(I.Left, I.Top, I.Right, I.Bottom);
}

void TVCLBitmap::DrawCircleGDI(TColor BorderColor, TColor FillColor, const TRectF& R, float LineWidth) {
  DrawCircle(GDIColorToAlphaColor(BorderColor), GDIColorToAlphaColor(FillColor), R, LineWidth);
}

void TVCLBitmap::DrawPolygon(TAlphaColor BorderColor, TAlphaColor FillColor, const std::vector<TPoint>& Points,
                             float LineWidth) {
  if (AAPath(PixelFormat())) {
    DrawAA([&](TkvBitmapData& D) { D.DrawPolygon(BorderColor, FillColor, Points, LineWidth); });
    return;
  }
  // An empty list of points is handled by the callee, which returns at once.
  GDICanvasDrawPolygon(Canvas(), BorderColor, FillColor, Points.data(), int32_t(Points.size()), LineWidth);
}

void TVCLBitmap::DrawPolygonGDI(TColor BorderColor, TColor FillColor, const std::vector<TPoint>& Points,
                                float LineWidth) {
  DrawPolygon(GDIColorToAlphaColor(BorderColor), GDIColorToAlphaColor(FillColor), Points, LineWidth);
}

void TVCLBitmap::DrawCaret(TAlphaColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3) {
  if (AAPath(PixelFormat())) {
    DrawAA([&](TkvBitmapData& D) { D.DrawCaret(aColor, pt1, pt2, pt3); });
    return;
  }
  Vcl::TCanvas& C = Canvas();
  TCanvasLock CL(C);
  TSavedDC S(C);
  ApplyPen(C, aColor);
  C.Pen().Width = 1;
  // An open line of two segments, pt1 to pt2 to pt3, which is never closed or filled. LineTo
  // leaves out its end pixel, so the pixel at pt3 itself is not drawn on this path.
  C.MoveTo(pt1.X, pt1.Y);
  C.LineTo(pt2.X, pt2.Y);
  C.LineTo(pt3.X, pt3.Y);
}

void TVCLBitmap::DrawCaretGDI(TColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3) {
  DrawCaret(GDIColorToAlphaColor(aColor), pt1, pt2, pt3);
}

std::unique_ptr<TVCLBitmap> TVCLBitmap::CreateThumbnail(int32_t AWidth, int32_t AHeight) {
  std::lock_guard L(FLock);
  auto R = std::make_unique<TVCLBitmap>();
  R->SetSize(AWidth, AHeight);
  // An empty source leaves the new bitmap at the requested size with nothing resampled into it.
  if (!Empty()) R->ResampleBitmap(*this, rqHigh);
  return R;
}

void TVCLBitmap::Resize(int32_t AWidth, int32_t AHeight) {
  if (Empty()) {
    SetSize(AWidth, AHeight);
    return;
  }
  // The lock is recursive, so CreateThumbnail can take it again. Holding it across both steps
  // keeps other threads that use the lock from changing the pixels between the resampling and the
  // assignment.
  std::lock_guard L(FLock);
  std::unique_ptr<TVCLBitmap> T = CreateThumbnail(AWidth, AHeight);
  Assign(*T);
}

void TVCLBitmap::ResampleBitmap(TVCLBitmap& Src, TkvResampleQuality ResampleQuality) {
  std::lock_guard L(FLock);
  TkvBitmapData S, D;
  if (!MapWithSource(Src, S, *this, TMapAccess::Write, D)) return;
  CopyBitmapData(D, S, ResampleQuality);
  Src.Unmap(S);
  Unmap(D);
}

void TVCLBitmap::ResampleBitmap(TObject* Src, TkvResampleQuality ResampleQuality) {
  // A null pointer or an object of another class gives null here, and the bitmap stays as it is.
  auto* B = dynamic_cast<::TBitmap*>(Src);
  if (!B) return;
  std::lock_guard L(FLock);
  TBitmapData BD;
  // The class library reports a failed mapping by returning false, while this class's own Map
  // raises; hence the two styles of check.
  if (!B->Map(TMapAccess::Read, BD)) return;
  TkvBitmapData D;
  try {
    Map(TMapAccess::Write, D);
  } catch (const Exception&) {
    B->Unmap(BD);
    return;
  }
  CopyBitmapData(D, TkvBitmapData::Create(BD), ResampleQuality);
  B->Unmap(BD);
  Unmap(D);
}

void TVCLBitmap::BlendFrom(TVCLBitmap& Src, int32_t SX, int32_t SY) {
  TkvBitmapData S, D;
  if (!MapWithSource(Src, S, *this, TMapAccess::ReadWrite, D)) return;
  // Unmaps both bitmaps on each way out below, the destination first.
  struct TUnmap {
    TVCLBitmap& A;
    TkvBitmapData& AD;
    TVCLBitmap& B;
    TkvBitmapData& BD;
    ~TUnmap() {
      B.Unmap(BD);
      A.Unmap(AD);
    }
  } U{Src, S, *this, D};

  const bool Dest24 = D.BytesPerPixel == 3;
  // For destinations other than 24-bit, AlphaBlend gets the first try, and the pixel loop runs
  // only if it fails. A 24-bit destination goes straight to the loop.
  if (!Dest24 &&
      AlphaBlendWithFallback(&Canvas(), 0, 0, Width(), Height(), &Src.Canvas(), SX, SY, Width(), Height(), 255))
    return;
  if ((D.BytesPerPixel != 3 && D.BytesPerPixel != 4) || (S.BytesPerPixel != 3 && S.BytesPerPixel != 4)) return;
  // The tile is the part of the source right of and below (SX, SY). With a source 10 wide and SX 4
  // it is 6 wide, so destination column 7 reads source column 4 + 7 % 6 = 5. An offset outside the
  // source leaves no tile, and the modulo would divide by zero.
  const int32_t TileW = S.Width - SX, TileH = S.Height - SY;
  if (SX < 0 || SY < 0 || TileW <= 0 || TileH <= 0) return;
  for (int32_t Y = 0; Y < D.Height; ++Y) {
    const uint8_t* SRow = S.GetScanLine(SY + Y % TileH);
    uint8_t* DRow = D.GetScanLine(Y);
    for (int32_t X = 0; X < D.Width; ++X) {
      const uint8_t* SP = SRow + int64_t(SX + X % TileW) * S.BytesPerPixel;
      uint8_t* DP = DRow + int64_t(X) * D.BytesPerPixel;
      const int32_t SA = S.BytesPerPixel == 4 ? SP[3] : 255;
      // Moves each colour channel towards the source by its alpha: 100 under 200 at alpha 128
      // gives 100 + (12800 >> 8) = 150. A 24-bit source counts as opaque.
      for (int C = 0; C < 3; ++C) DP[C] = uint8_t(DP[C] + (((int32_t(SP[C]) - DP[C]) * SA) >> 8));
      if (!Dest24) {
        const int32_t DA = DP[3];
        // Combined coverage of both layers: 128 over 128 gives 256 - 64 = 192. Adding 255 before
        // the shift keeps 255 over 255 at 255.
        DP[3] = uint8_t(SA + DA - ((SA * DA + 255) >> 8));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Free GDI functions
// ---------------------------------------------------------------------------

bool AlphaBlendWithFallback(HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, HDC SrcDC, int32_t SX, int32_t SY,
                            int32_t SW, int32_t SH, int32_t Alpha) {
  if (Alpha == 0) return true;
  BLENDFUNCTION B;
  B.BlendOp = AC_SRC_OVER;
  // Without the clamp, a value such as 256 would wrap to 0 in the byte and draw nothing.
  B.SourceConstantAlpha = uint8_t(std::clamp(Alpha, 0, 255));
  B.AlphaFormat = AC_SRC_ALPHA;
  if (AlphaBlend(DestDC, X, Y, W, H, SrcDC, SX, SY, SW, SH, B)) return true;
  B.AlphaFormat = 0;
  return AlphaBlend(DestDC, X, Y, W, H, SrcDC, SX, SY, SW, SH, B);
}

void GDICanvasDrawBitmapAlpha(Vcl::TCanvas& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, TVCLBitmap& Bitmap,
                              int32_t SX, int32_t SY) {
  // The software path below runs only after AlphaBlend has failed on a non-empty area.
  if (AlphaBlendWithFallback(&Canvas, X, Y, W, H, &Bitmap.Canvas(), SX, SY, W, H, 255) || W == 0 || H == 0) return;
  if (W < 0 || H < 0) return;
  TVCLBitmap Temp;  // compatible with the source: its format
  Temp.SetFMXPixelFormat(Bitmap.FMXPixelFormat());
  Temp.SetSize(W, H);
  TCanvasLock TL(Temp.Canvas());
  // The background is fetched first, because BlendFrom needs the destination pixels under the
  // picture; the blended result is then copied back over the same area.
  Temp.Canvas().CopyRect(TRect(0, 0, W, H), Canvas, TRect(X, Y, X + W, Y + H));
  Temp.BlendFrom(Bitmap, SX, SY);
  Canvas.CopyRect(TRect(X, Y, X + W, Y + H), Temp.Canvas(), TRect(0, 0, W, H));
}

void GDICanvasDrawLine(Vcl::TCanvas& Canvas, TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TCanvasLock CL(Canvas);
  // A copy of the whole pen, put back by TRestore on both ways out and while the canvas is still
  // locked.
  const Vcl::TPen Saved = Canvas.Pen();
  struct TRestore {
    Vcl::TCanvas& C;
    const Vcl::TPen& P;
    ~TRestore() { C.Pen() = P; }
  } R{Canvas, Saved};
  Canvas.Pen().Style = Vcl::psSolid;
  Canvas.Pen().Width = 1;
  const TColor G = AlphaColorToGDIColor(aColor);
  Canvas.Pen().Color = (G == clNone || G == clDefault) ? 0 : (G & 0xFFFFFF);
  Canvas.MoveTo(x0, y0);
  // One pixel further in each axis's direction of travel, so that the end pixel is drawn.
  const int32_t EX = x1 + (x1 > x0 ? 1 : x1 < x0 ? -1 : 0);
  const int32_t EY = y1 + (y1 > y0 ? 1 : y1 < y0 ? -1 : 0);
  // True only when both ends are the same point, where LineTo would draw nothing. Otherwise a line
  // from (2, 5) to (6, 5) is drawn towards (7, 5) and covers columns 2 to 6.
  if (EX == x0 && EY == y0) {
    Canvas.SetPixel(x0, y0, Canvas.Pen().Color);
    return;
  }
  Canvas.LineTo(EX, EY);
}

void GDICanvasDrawRectangleAlpha(Vcl::TCanvas& Canvas, TAlphaColor BorderColor, TAlphaColor FillColor, const TRect& R,
                                 float LineWidth, float CornerRadius) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TVCLBitmap Temp;
  Temp.SetSize(R.Width(), R.Height());
  // Starts fully transparent, so that only the border and fill reach the canvas when the bitmap is
  // blended onto it.
  Temp.Clear(TAlphaColor(0));
  // The temporary bitmap is 32-bit and so takes the anti-aliased path, which draws at the origin
  // with R's size; R's position is applied only by the blend below.
  Temp.DrawRectangle(BorderColor, FillColor, TRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)),
                     LineWidth, CornerRadius);
  GDICanvasDrawBitmapAlpha(Canvas, R.Left, R.Top, R.Width(), R.Height(), Temp);
}

void GDICanvasDrawPolygon(Vcl::TCanvas& Canvas, TAlphaColor BorderColor, TAlphaColor FillColor, const TPoint* Points,
                          int32_t Count, float LineWidth) {
  if (!Points || Count <= 0) return;
  TCanvasLock CL(Canvas);
  TSavedDC S(Canvas);
  ApplyPen(Canvas, BorderColor);
  // Rounded to whole pixels, halves away from zero: 1.5 becomes 2.
  Canvas.Pen().Width = int32_t(std::lround(LineWidth));
  Canvas.Pen().Mode = Vcl::pmCopy;
  ApplyBrush(Canvas, FillColor);
  Canvas.Polygon(std::vector<TPoint>(Points, Points + Count));
}
