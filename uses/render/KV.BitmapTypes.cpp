/*
 * Builds by-value views of pixel memory and fills, draws, copies, converts and scales pixels
 * through them. The format tables at the top tie a view's format to the layouts of the rasteriser,
 * GDI and libswscale, and the views and copy routines take their pitches, layouts and scaler
 * formats from them. Rows are reached through GetScanLine with a signed pitch, so top-down and
 * bottom-up memory run through the same loops. CopyBitmapData tries a plain copy, then a packed
 * conversion, then the scaler, while the drawing methods attach a rasteriser to the view for the
 * length of one call.
 */
#include "KV.BitmapTypes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "FMX.PixelFormats.h"
#include "KV.BitmapDataSource.h"

// The scaler formats and filter flags by their FFmpeg numbers, which the pixel tables
// below rely on.
static_assert(AV_PIX_FMT_RGB24 == 2 && AV_PIX_FMT_BGR24 == 3 && AV_PIX_FMT_GRAY8 == 8);
static_assert(AV_PIX_FMT_RGBA == 26 && AV_PIX_FMT_BGRA == 28 && AV_PIX_FMT_YA8 == 56);
static_assert(AV_PIX_FMT_RGB565LE == 37 && AV_PIX_FMT_RGB444LE == 52);
static_assert(SWS_POINT == 16 && SWS_FAST_BILINEAR == 1 && SWS_BICUBLIN == 64);

// ---------------------------------------------------------------------------
// Format tables
// ---------------------------------------------------------------------------

TAggPixelFormat PixelFormatToAggFormat(TPixelFormat Format) noexcept {
  switch (Format) {
    case TPixelFormat::BGRA: return apfBGRA;
    case TPixelFormat::L:
    case TPixelFormat::A: return apfGray8;
    // Also the answer for formats whose pixels are not 4 bytes wide; DrawableView compares the
    // pixel size before anything is drawn with this layout.
    default: return apfRGBA;
  }
}

TPixelFormat GDIPixelFormatToPixelFormat(Vcl::TPixelFormat Format) noexcept {
  switch (Format) {
    case Vcl::pf8bit: return TPixelFormat::A;
    case Vcl::pf24bit: return TPixelFormat::BGR;
    default: return TPixelFormat::BGRA;
  }
}

Vcl::TPixelFormat PixelFormatToGDIPixelFormat(TPixelFormat Format) noexcept {
  switch (Format) {
    case TPixelFormat::BGR: return Vcl::pf24bit;
    case TPixelFormat::BGRA: return Vcl::pf32bit;
    // L and A share pf8bit, which GDIPixelFormatToPixelFormat turns back into A, so L does not
    // survive a round trip.
    case TPixelFormat::L:
    case TPixelFormat::A: return Vcl::pf8bit;
    default: return Vcl::pf32bit;
  }
}

int32_t GDIPixelFormatBits(Vcl::TPixelFormat Format) noexcept {
  switch (Format) {
    // No fixed depth: a pitch computed from this format comes out as 0.
    case Vcl::pfDevice: return 0;
    case Vcl::pf1bit: return 1;
    case Vcl::pf4bit: return 4;
    case Vcl::pf8bit: return 8;
    case Vcl::pf15bit:
    case Vcl::pf16bit: return 16;
    case Vcl::pf24bit: return 24;
    case Vcl::pf32bit: return 32;
    case Vcl::pfCustom: return 0;
  }
  return 0;
}

int32_t GetGDIBitmapPitch(int32_t Width, Vcl::TPixelFormat Format, bool BottomUp) noexcept {
  // 64 bits, because width times depth can pass the 32-bit range: 100,000,000 pixels of 32 bits
  // are 3.2 billion bits. Example of the rounding: 5 pixels of 24 bits are 120 bits, 120 + 31 =
  // 151 is cut to 128, and the row takes 16 bytes, one of them padding.
  const int64_t Bits = int64_t(Width) * GDIPixelFormatBits(Format);
  const int32_t Pitch = int32_t(((Bits + 31) & ~int64_t(31)) / 8);
  return BottomUp ? -Pitch : Pitch;
}

int32_t PixelFormatToAVPixelFormat(TPixelFormat Format) noexcept {
  switch (Format) {
    case TPixelFormat::RGB: return AV_PIX_FMT_RGB24;
    case TPixelFormat::RGBA: return AV_PIX_FMT_RGBA;
    case TPixelFormat::BGRA: return AV_PIX_FMT_BGRA;
    // A little-endian word, red in the top bits: the scaler's RGB565LE and RGB444LE.
    case TPixelFormat::BGR_565: return AV_PIX_FMT_RGB565LE;
    case TPixelFormat::BGR4: return AV_PIX_FMT_RGB444LE;
    case TPixelFormat::L:
    case TPixelFormat::A: return AV_PIX_FMT_GRAY8;
    case TPixelFormat::LA: return AV_PIX_FMT_YA8;
    // BGR has no case of its own and gets its BGR24 here.
    default:
      // The 3-byte fallback would read and write past every row of a narrower format.
      return PixelFormatBytesPerPixel(Format) >= 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_NONE;
  }
}

int32_t ResampleQualityToSwsFlags(TkvResampleQuality Quality) noexcept {
  switch (Quality) {
    case rqLow: return SWS_POINT;
    case rqMedium: return SWS_FAST_BILINEAR;
    case rqHigh: return SWS_BICUBLIN;
  }
  // Reached only by a value outside the three qualities.
  return SWS_BICUBLIN;
}

// ---------------------------------------------------------------------------
// TkvBitmapData
// ---------------------------------------------------------------------------

TkvBitmapData TkvBitmapData::Create(void* AData, int32_t APitch, int32_t AWidth, int32_t AHeight,
                                    TPixelFormat APixelFormat) noexcept {
  TkvBitmapData R;
  // Through the setter, since it also fills in BytesPerPixel, which the cursors, fills and copies
  // step by.
  R.SetPixelFormat(APixelFormat);
  R.Data = AData;
  R.Pitch = APitch;
  R.Width = AWidth;
  R.Height = AHeight;
  // Needs Data in place: both cursors start at row 0.
  R.DataPtrResetToTop();
  return R;
}

TkvBitmapData TkvBitmapData::Create(const TBitmapData& BitmapData) noexcept {
  return Create(BitmapData.Data, BitmapData.Pitch, BitmapData.Width(), BitmapData.Height(), BitmapData.PixelFormat());
}

TkvBitmapData TkvBitmapData::CreateBGR(void* AData, int32_t APitch, int32_t AWidth, int32_t AHeight) noexcept {
  return Create(AData, APitch, AWidth, AHeight, TPixelFormat::BGR);
}

TkvBitmapData TkvBitmapData::Create(IkvBitmapDataSource& Source) {
  // Start values of an empty view: whatever the source leaves unset stays null, 0 or None, and the
  // fills and copies below do nothing with null memory.
  void* D = nullptr;
  int32_t P = 0, W = 0, H = 0;
  TPixelFormat F = TPixelFormat::None;
  Source.GetBitmapData(D, P, W, H, F);
  return Create(D, P, W, H, F);
}

TkvBitmapData TkvBitmapData::CreateGDI(void* Row0, int32_t AWidth, int32_t AHeight, Vcl::TPixelFormat Format,
                                       bool BottomUp) {
  if (AWidth == 0 || AHeight == 0) throw Exception(u"Invalid bitmap data.");
  // Row0 must be the top row even for a bottom-up bitmap. With 3 rows of 16 bytes that is the
  // address 32 bytes above the block's start, and the pitch of -16 leads down from there.
  return Create(Row0, GetGDIBitmapPitch(AWidth, Format, BottomUp), AWidth, AHeight,
                GDIPixelFormatToPixelFormat(Format));
}

void TkvBitmapData::DataPtrResetToTop() noexcept {
  Line = static_cast<uint8_t*>(Data);
  Pixel = reinterpret_cast<TAlphaColorRec*>(Line);
}

void TkvBitmapData::DataPtrSetLineToXY(int32_t X, int32_t Y) noexcept {
  // The column offset becomes part of Line, so DataPtrAdvLine afterwards stays in column X.
  Line = GetScanLine(Y) + int64_t(X) * BytesPerPixel;
  Pixel = reinterpret_cast<TAlphaColorRec*>(Line);
}

void TkvBitmapData::DataPtrAdvLine() noexcept {
  Line += Pitch;
  Pixel = reinterpret_cast<TAlphaColorRec*>(Line);
}

void TkvBitmapData::DataPtrAdvPixel() noexcept {
  // Stepped in bytes: incrementing the typed pointer would move 4 bytes whatever the format. Line
  // is left alone, so DataPtrAdvLine still starts from the row.
  Pixel = reinterpret_cast<TAlphaColorRec*>(reinterpret_cast<uint8_t*>(Pixel) + BytesPerPixel);
}

void TkvBitmapData::Flip() noexcept {
  // The last row becomes row 0 and the negated pitch walks back up; no pixel moves, and a second
  // call restores the view. Data has to be taken before the pitch changes sign, as GetScanLine
  // uses it.
  Data = GetScanLine(Height - 1);
  Pitch = -Pitch;
  DataPtrResetToTop();
}

void TkvBitmapData::AttachTo(TAgg2D& Agg) const noexcept {
  // Negative sizes become 0 before the cast, where -1 would turn into 4294967295.
  Agg.Attach(LowestRow(), uint32_t(std::max(Width, 0)), uint32_t(std::max(Height, 0)), Pitch);
}

void TkvBitmapData::ClearRect(const TRect& ARect, TAlphaColor AColor) noexcept {
  TRect R = ARect;
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, Width);
  R.Bottom = std::min(R.Bottom, Height);
  // Keeps the size from going negative when the rectangle lies outside: with a width of 100, a
  // rectangle from 120 to 150 has its right edge cut to 100 and lifted back to 120, which makes it
  // empty. RowBytes relies on this, since a negative width would become a huge unsigned count.
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
  if (R.Left >= Width || R.Top >= Height || R.IsEmpty() || BytesPerPixel <= 0 || !Data) return;

  // The pixel is converted in place over the premultiplied colour, so for a format of
  // fewer than 4 bytes the remaining bytes keep the colour's upper bytes.
  uint8_t Pix[16];
  const uint32_t C = PremultiplyAlpha(AColor);
  std::memcpy(Pix, &C, 4);
  std::memset(Pix + 4, 0, sizeof(Pix) - 4);
  AlphaColorToPixel(C, Pix, FPixelFormat);
  uint32_t Value;
  std::memcpy(&Value, Pix, 4);

  const int32_t Bpp = BytesPerPixel;
  const size_t RowBytes = size_t(R.Width()) * size_t(Bpp);
  int Fill = -1;  // byte to fill with, or -1 for pixel stores
  if (Bpp <= 4) {
    // Value is compared with all 4 bytes. In 3-byte formats opaque black leaves 0xFF only in the
    // fourth byte, which is not stored, so a zero fill gives the same pixels. When leftover bytes
    // of a narrower format prevent a match, the pixel loop below still writes the right result.
    if (Value == 0 || (Bpp == 3 && Value == 0xFF000000u))
      Fill = 0;
    else if (Value == 0xFFFFFFFFu)
      Fill = 0xFF;
  } else if (std::all_of(Pix, Pix + Bpp, [](uint8_t B) { return B == 0; })) {
    // Pixels wider than 4 bytes are judged by their whole length, because Value holds just the
    // first 4 bytes.
    Fill = 0;
  } else if (std::all_of(Pix, Pix + Bpp, [](uint8_t B) { return B == 0xFF; })) {
    Fill = 0xFF;
  }
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
    uint8_t* P = GetScanLine(Y) + int64_t(R.Left) * Bpp;
    if (Fill >= 0) {
      std::memset(P, Fill, RowBytes);
    } else if (Bpp == 4) {
      for (int32_t X = R.Left; X < R.Right; ++X, P += 4) std::memcpy(P, &Value, 4);
    } else {
      for (int32_t X = R.Left; X < R.Right; ++X, P += Bpp) std::memcpy(P, Pix, size_t(Bpp));
    }
  }
}

namespace {

// Draws only where the rasteriser's layout has the view's pixel size: a 4-byte layout
// over narrower pixels would write past the rows.
bool DrawableView(const TkvBitmapData& V) noexcept {
  if (!V.Data || V.Width <= 0 || V.Height <= 0) return false;
  // BGR, for instance, maps to the RGBA layout but has 3 bytes, so it is refused and the drawing
  // methods return without drawing.
  return V.BytesPerPixel == (PixelFormatToAggFormat(V.FPixelFormat) == apfGray8 ? 1 : 4);
}

}  // namespace

void TkvBitmapData::DrawLine(TAlphaColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (!DrawableView(*this)) return;
  // The layout has to be the one DrawableView tested. The rasteriser lives for this call only and
  // must be attached before it draws; the other drawing methods follow the same order.
  TkvAgg2DBase Agg(PixelFormatToAggFormat(FPixelFormat));
  AttachTo(Agg);
  Agg.DrawLine(TkvAgg2DBase::ColorToAggColor(aColor), x0, y0, x1, y1, 1);
}

void TkvBitmapData::DrawRectangle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth,
                                  float CornerRadius) const {
  if (!DrawableView(*this)) return;
  TkvAgg2DBase Agg(PixelFormatToAggFormat(FPixelFormat));
  AttachTo(Agg);
  Agg.DrawRectangle(TkvAgg2DBase::ColorToAggColor(BorderColor), TkvAgg2DBase::ColorToAggColor(FillColor), R, LineWidth,
                    CornerRadius);
}

void TkvBitmapData::DrawCircle(TAlphaColor BorderColor, TAlphaColor FillColor, const TRectF& R, float LineWidth) const {
  if (!DrawableView(*this)) return;
  TkvAgg2DBase Agg(PixelFormatToAggFormat(FPixelFormat));
  AttachTo(Agg);
  Agg.DrawCircle(TkvAgg2DBase::ColorToAggColor(BorderColor), TkvAgg2DBase::ColorToAggColor(FillColor), R, LineWidth);
}

void TkvBitmapData::DrawPolygon(TAlphaColor BorderColor, TAlphaColor FillColor, const std::vector<TPoint>& Points,
                                float LineWidth) const {
  if (!DrawableView(*this)) return;
  TkvAgg2DBase Agg(PixelFormatToAggFormat(FPixelFormat));
  AttachTo(Agg);
  Agg.DrawPolygon(TkvAgg2DBase::ColorToAggColor(BorderColor), TkvAgg2DBase::ColorToAggColor(FillColor), Points,
                  LineWidth);
}

void TkvBitmapData::DrawCaret(TAlphaColor aColor, const TPoint& pt1, const TPoint& pt2, const TPoint& pt3) const {
  if (!DrawableView(*this)) return;
  TkvAgg2DBase Agg(PixelFormatToAggFormat(FPixelFormat));
  AttachTo(Agg);
  Agg.LineColor(TkvAgg2DBase::ColorToAggColor(aColor));
  Agg.LineJoin(ljRound);
  Agg.LineWidth(1);
  // The half pixel moves each point from a pixel's corner to its centre, so a line of width 1
  // along a row or column covers that row or column instead of half of two.
  const double Xy[6] = {pt1.X + 0.5, pt1.Y + 0.5, pt2.X + 0.5, pt2.Y + 0.5, pt3.X + 0.5, pt3.Y + 0.5};
  Agg.Polyline(Xy, 3);
}

// ---------------------------------------------------------------------------
// Copy, conversion and scaling
// ---------------------------------------------------------------------------

namespace {

// Same size, 4-byte BGRA to 3-byte BGR or back (alpha dropped, or made opaque): what the
// scaler does for these, without making a scaler for every copy (the editors' plain text
// output converts both ways on every paint).
bool PackedBGRCopy(const TkvBitmapData& Dest, const TkvBitmapData& Src) noexcept {
  static_assert(std::endian::native == std::endian::little, "the alpha byte is the word's highest");
  const TPixelFormat SF = Src.PixelFormat(), DF = Dest.PixelFormat();
  const bool ToBGR = SF == TPixelFormat::BGRA && DF == TPixelFormat::BGR;
  const bool ToBGRA = SF == TPixelFormat::BGR && DF == TPixelFormat::BGRA;
  // False hands the pair on to the scaler in CopyBitmapData; nothing has been written by then.
  if ((!ToBGR && !ToBGRA) || Src.Width != Dest.Width || Src.Height != Dest.Height || !Src.Data || !Dest.Data ||
      Src.Width <= 0 || Src.Height <= 0)
    return false;
  const int32_t W = Src.Width;
  for (int32_t Row = 0; Row < Src.Height; ++Row) {
    const uint8_t* S = Src.GetScanLine(Row);
    uint8_t* D = Dest.GetScanLine(Row);
    int32_t X = 0;
    // Four pixels as three or four words at a time; the rest of the row pixel by pixel.
    if (ToBGR) {
      // The bound keeps both the 16-byte read and the 12-byte write inside the row: with W = 6 one
      // block runs and two pixels are left. Lowest byte first, the words become B0 G0 R0 B1, G1 R1
      // B2 G2 and R2 B3 G3 R3.
      for (; X + 4 <= W; X += 4, S += 16, D += 12) {
        uint32_t P[4];
        std::memcpy(P, S, 16);
        // One store per word: words written to a stack array and copied out as 12 bytes stall
        // the store-to-load forwarding.
        const uint32_t O0 = (P[0] & 0xFFFFFF) | P[1] << 24, O1 = ((P[1] >> 8) & 0xFFFF) | P[2] << 16,
                       O2 = ((P[2] >> 16) & 0xFF) | P[3] << 8;
        std::memcpy(D, &O0, 4);
        std::memcpy(D + 4, &O1, 4);
        std::memcpy(D + 8, &O2, 4);
      }
      for (; X < W; ++X, S += 4, D += 3) {
        D[0] = S[0];
        D[1] = S[1];
        D[2] = S[2];
      }
    } else {
      for (; X + 4 <= W; X += 4, S += 12, D += 16) {
        uint32_t P[3];
        // The pixels straddle the words: P[0] holds B0 G0 R0 B1, P[1] G1 R1 B2 G2 and P[2] R2 B3
        // G3 R3. Each output word gathers its three bytes, and the OR with 0xFF000000 overwrites
        // the neighbour's byte left on top, such as B1 in the first, with an opaque alpha.
        std::memcpy(P, S, 12);
        const uint32_t O0 = P[0] | 0xFF000000u, O1 = (P[0] >> 24) | (P[1] << 8) | 0xFF000000u,
                       O2 = (P[1] >> 16) | (P[2] << 16) | 0xFF000000u, O3 = (P[2] >> 8) | 0xFF000000u;
        std::memcpy(D, &O0, 4);
        std::memcpy(D + 4, &O1, 4);
        std::memcpy(D + 8, &O2, 4);
        std::memcpy(D + 12, &O3, 4);
      }
      for (; X < W; ++X, S += 3, D += 4) {
        D[0] = S[0];
        D[1] = S[1];
        D[2] = S[2];
        D[3] = 0xFF;
      }
    }
  }
  return true;
}

}  // namespace

bool CopyBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, TkvResampleQuality ResampleQuality) {
  // Cheapest way first; the quality matters only if the scaler is reached.
  if (SameFormatCopy(Dest, Src)) return true;
  if (PackedBGRCopy(Dest, Src)) return true;
  return ScaleBitmapData(Dest, Src, ResampleQuality);
}

bool SameFormatCopy(const TkvBitmapData& Dest, const TkvBitmapData& Src) noexcept {
  if (Dest != Src) return false;
  // Equal views with nothing to copy count as done, so CopyBitmapData does not go on to the
  // scaler.
  if (Src.Width <= 0 || Src.Height <= 0 || Src.BytesPerPixel <= 0 || !Src.Data || !Dest.Data) return true;
  const size_t RowBytes = size_t(Src.Width) * size_t(Src.BytesPerPixel);
  if (Dest.Pitch == Src.Pitch) {
    // One block from each view's lowest address; the last row ends at its last pixel.
    const size_t Abs = size_t(std::abs(int64_t(Src.Pitch)));
    // Row padding is copied along, except after the last row: 3 rows of 5 BGR pixels with a pitch
    // of 16 take 16 × 2 + 15 = 47 bytes. Equal pitches have the same sign, so the rows lie in the
    // same order in both blocks. memmove allows the two to overlap.
    std::memmove(Dest.LowestRow(), Src.LowestRow(), Abs * size_t(Src.Height - 1) + RowBytes);
    return true;
  }
  // Pitches that differ, even only in sign, need each row addressed on its own; this is also how a
  // bottom-up picture is copied into a top-down one.
  for (int32_t Row = 0; Row < Src.Height; ++Row) std::memcpy(Dest.GetScanLine(Row), Src.GetScanLine(Row), RowBytes);
  return true;
}

bool ScaleBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, TkvResampleQuality ResampleQuality) {
  const int32_t SrcFmt = PixelFormatToAVPixelFormat(Src.FPixelFormat);
  const int32_t DstFmt = PixelFormatToAVPixelFormat(Dest.FPixelFormat);
  // Checked before the context is made, so the early returns have nothing to free.
  if (SrcFmt == AV_PIX_FMT_NONE || DstFmt == AV_PIX_FMT_NONE || !Src.Data || !Dest.Data) return false;
  if (Src.Width <= 0 || Src.Height <= 0 || Dest.Width <= 0 || Dest.Height <= 0) return false;
  SwsContext* Ctx =
      sws_getContext(Src.Width, Src.Height, AVPixelFormat(SrcFmt), Dest.Width, Dest.Height, AVPixelFormat(DstFmt),
                     ResampleQualityToSwsFlags(ResampleQuality), nullptr, nullptr, nullptr);
  if (!Ctx) return false;
  // Packed formats use the first plane only. Row 0 and the signed pitch are passed as they are,
  // since the scaler steps by the stride and a negative one walks upwards in memory.
  const uint8_t* const SrcPlanes[4] = {static_cast<const uint8_t*>(Src.Data), nullptr, nullptr, nullptr};
  const int SrcStrides[4] = {Src.Pitch, 0, 0, 0};
  uint8_t* const DstPlanes[4] = {static_cast<uint8_t*>(Dest.Data), nullptr, nullptr, nullptr};
  const int DstStrides[4] = {Dest.Pitch, 0, 0, 0};
  const int Rows = sws_scale(Ctx, SrcPlanes, SrcStrides, 0, Src.Height, DstPlanes, DstStrides);
  sws_freeContext(Ctx);
  // sws_scale returns the number of rows written, or a negative value on failure.
  return Rows > 0;
}

bool CopyMappedBitmapData(const TBitmapData& Dest, const TBitmapData& Src) {
  return CopyBitmapData(TkvBitmapData::Create(Dest), TkvBitmapData::Create(Src), rqLow);
}

void PremultiplyBitmapData(const TkvBitmapData& View) noexcept {
  if (View.FPixelFormat != TPixelFormat::BGRA && View.FPixelFormat != TPixelFormat::RGBA) return;
  if (!View.Data) return;
  for (int32_t Y = 0; Y < View.Height; ++Y) {
    uint8_t* P = View.GetScanLine(Y);
    for (int32_t X = 0; X < View.Width; ++X, P += 4) {
      const uint32_t A = P[3];
      // Dividing by 256 instead of 255 rounds down: 200 at alpha 128 becomes 100, and 255 at alpha
      // 255 becomes 254. Alpha stays as it is, so a second pass over the same pixels would darken
      // them again.
      P[0] = uint8_t((P[0] * A) >> 8);
      P[1] = uint8_t((P[1] * A) >> 8);
      P[2] = uint8_t((P[2] * A) >> 8);
    }
  }
}

void DrawLineAA(const TkvBitmapData& View, uint32_t Color, uint8_t Alpha, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1) noexcept {
  if (View.FPixelFormat != TPixelFormat::BGRA && View.FPixelFormat != TPixelFormat::RGBA) return;
  // A line without length would make the denominator below zero.
  if (!View.Data || (x0 == x1 && y0 == y1)) return;
  // A GDI colour keeps red in its lowest byte; the target is then laid out in the view's byte
  // order.
  const uint8_t R = uint8_t(Color), G = uint8_t(Color >> 8), B = uint8_t(Color >> 16);
  uint8_t Target[4];
  if (View.FPixelFormat == TPixelFormat::BGRA) {
    Target[0] = B, Target[1] = G, Target[2] = R;
  } else {
    Target[0] = R, Target[1] = G, Target[2] = B;
  }
  // The alpha byte is blended like the colours, moving towards Alpha.
  Target[3] = Alpha;

  auto Plot = [&](int32_t X, int32_t Y, double Dist) {
    // Clipping is done per pixel, so a line may start or end outside the view.
    if (X < 0 || Y < 0 || X >= View.Width || Y >= View.Height) return;
    // Coverage falls off with the distance from the line and is squared: at Alpha 255, distance 0
    // gives 255, 0.5 gives 113, 1 gives 28 and 1.5 gives 0.
    const double F = 1.0 - 2.0 * Dist / 3.0;
    int32_t K = int32_t(std::lround(Alpha * F * F));
    K = std::clamp(K, 0, 255);
    uint8_t* P = View.GetScanLine(Y) + int64_t(X) * 4;
    for (int i = 0; i < 4; ++i) {
      const int32_t C = P[i];
      // Moves the byte K/256 of the way to the target: from 100 towards 200 with K = 128 it
      // becomes 150.
      P[i] = uint8_t(C + (((Target[i] - C) * K) >> 8));
    }
  };

  const int32_t Dx = std::abs(x1 - x0), Dy = std::abs(y1 - y0);
  const int32_t Sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0), Sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
  const bool XMajor = Dy < Dx;
  const int32_t Major = XMajor ? Dx : Dy, Minor = XMajor ? Dy : Dx;
  // Steps along the major and the minor axis.
  const int32_t MjX = XMajor ? Sx : 0, MjY = XMajor ? 0 : Sy;
  const int32_t MnX = XMajor ? 0 : Sx, MnY = XMajor ? Sy : 0;
  // The pixels beside the line lie across the major axis, whatever the minor step's sign.
  const int32_t AcX = XMajor ? 0 : 1, AcY = XMajor ? 1 : 0;
  // Follows the minor step so that the signs of the two side distances below hold in every
  // direction; otherwise they would swap on lines whose minor coordinate decreases.
  const int32_t Side = (XMajor ? Sy : Sx) < 0 ? -1 : 1;

  // Midpoint decision: below 0 the next pixel keeps its minor coordinate, otherwise it takes the
  // minor step.
  int32_t D = 2 * Minor - Major;
  // Turns TwoVDist, the offset along the minor axis times 2 × Major, into a distance perpendicular
  // to the line.
  const double InvDenom = 1.0 / (2.0 * std::sqrt(double(Major) * Major + double(Minor) * Minor));
  // The perpendicular distance between neighbours across the line: 1 for a horizontal or vertical
  // line, about 0.71 at 45 degrees.
  const double TwoMajorInv = 2.0 * Major * InvDenom;
  int32_t TwoVDist = 0;
  int32_t X = x0, Y = y0;
  // The end point is not plotted: from (0,0) to (4,2) the centres are (0,0), (1,1), (2,1) and
  // (3,2).
  for (int32_t i = 0; i < Major; ++i) {
    Plot(X, Y, TwoVDist * InvDenom);
    Plot(X + Side * AcX, Y + Side * AcY, TwoMajorInv - TwoVDist * InvDenom);
    Plot(X - Side * AcX, Y - Side * AcY, TwoMajorInv + TwoVDist * InvDenom);
    if (D < 0) {
      // Taken from D before D is updated, and used for the pixel of the next round.
      TwoVDist = D + Major;
      D += 2 * Minor;
    } else {
      TwoVDist = D - Major;
      D += 2 * (Minor - Major);
      X += MnX;
      Y += MnY;
    }
    X += MjX;
    Y += MjY;
  }
}
