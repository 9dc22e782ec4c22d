/*
 * Tests pixel views and the functions that work on them against memory that the tests own. A
 * typical test builds a TPixels, which pairs a byte buffer with a view over it, runs an operation
 * through the view, then reads back colours with Get or raw bytes with At and Bytes. Buffers start
 * out filled with 0xCD, so an untouched byte can be told from a written one, and a snapshot of
 * Bytes taken before a call shows that a refused call wrote nothing. Bottom-up buffers put the
 * same operations through a negative pitch, where row 0 lies at the highest address.
 */
#include "KV.BitmapTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FMX.PixelFormats.h"
#include "KV.BitmapDataSource.h"

namespace {

// Pixel memory of exactly the rows' bytes (no slack after the last pixel), so that the
// address sanitizer sees any access past the picture.
struct TPixels {
  // View points into this buffer. A copied TPixels would have a View still addressing the
  // original's bytes, so helpers take the struct by reference.
  std::vector<uint8_t> Bytes;
  TkvBitmapData View;

  // H must be at least 1, because H - 1 is cast to size_t. The last row gets no padding: 3 × 3
  // pixels of L with Pad 5 have a pitch of 8 and take 8 × 2 + 3 = 19 bytes.
  TPixels(int32_t W, int32_t H, TPixelFormat F, int32_t Pad = 0, bool BottomUp = false) {
    const int32_t Bpp = PixelFormatBytesPerPixel(F);
    const int32_t Pitch = W * Bpp + Pad;
    Bytes.assign(size_t(Pitch) * size_t(H - 1) + size_t(W * Bpp), 0xCD);
    // A bottom-up view starts at the last row in memory and steps back. For 20 × 10 RGBA the pitch
    // is -80, row 0 is at byte 720 and row 9 at byte 0.
    if (BottomUp)
      View = TkvBitmapData::Create(Bytes.data() + size_t(Pitch) * size_t(H - 1), -Pitch, W, H, F);
    else
      View = TkvBitmapData::Create(Bytes.data(), Pitch, W, H, F);
  }
  // Returns the channels as they are stored, without undoing premultiplication; the round-trip
  // test unpremultiplies the result itself. X is not checked against the width.
  TAlphaColor Get(int32_t X, int32_t Y) const {
    return PixelToAlphaColor(View.GetScanLine(Y) + X * View.BytesPerPixel, View.FPixelFormat);
  }
  void Set(int32_t X, int32_t Y, TAlphaColor C) {
    AlphaColorToPixel(C, View.GetScanLine(Y) + X * View.BytesPerPixel, View.FPixelFormat);
  }
  // Gives a raw address, so a caller can also index past the pixel into the padding, or below it
  // into the row that lies before it in memory.
  uint8_t* At(int32_t X, int32_t Y) const { return View.GetScanLine(Y) + X * View.BytesPerPixel; }
};

std::string Hex(uint32_t V) {
  char B[16];
  std::snprintf(B, sizeof B, "%08X", V);
  return B;
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesTables, FormatMappings) {
  EXPECT_EQ(PixelFormatToAggFormat(TPixelFormat::BGRA), apfBGRA);
  EXPECT_EQ(PixelFormatToAggFormat(TPixelFormat::RGBA), apfRGBA);
  // BGR gets the four-byte layout although its pixels take three bytes. This mapping alone
  // therefore does not tell whether a view can be drawn on.
  EXPECT_EQ(PixelFormatToAggFormat(TPixelFormat::BGR), apfRGBA);
  EXPECT_EQ(PixelFormatToAggFormat(TPixelFormat::L), apfGray8);
  EXPECT_EQ(PixelFormatToAggFormat(TPixelFormat::A), apfGray8);
  // The two GDI mappings are not inverses: L goes to pf8bit, but pf8bit comes back as A.
  EXPECT_EQ(GDIPixelFormatToPixelFormat(Vcl::pf8bit), TPixelFormat::A);
  EXPECT_EQ(GDIPixelFormatToPixelFormat(Vcl::pf24bit), TPixelFormat::BGR);
  EXPECT_EQ(GDIPixelFormatToPixelFormat(Vcl::pf16bit), TPixelFormat::BGRA);
  EXPECT_EQ(PixelFormatToGDIPixelFormat(TPixelFormat::BGR), Vcl::pf24bit);
  EXPECT_EQ(PixelFormatToGDIPixelFormat(TPixelFormat::L), Vcl::pf8bit);
  EXPECT_EQ(PixelFormatToGDIPixelFormat(TPixelFormat::RGBA), Vcl::pf32bit);
  EXPECT_EQ(ResampleQualityToSwsFlags(rqLow), 16);
  EXPECT_EQ(ResampleQualityToSwsFlags(rqMedium), 1);
  EXPECT_EQ(ResampleQualityToSwsFlags(rqHigh), 64);
  // Scaler formats by FFmpeg number; the formats narrower than the 3-byte fallback are
  // refused (-1).
  const int32_t Expected[PixelFormatCount] = {-1, 2, 26, 3,  28, 3, 37, -1, 52, -1, -1, 3,
                                              3,  8, 56, -1, -1, 8, -1, 3,  3,  3,  3,  3};
  // The table is indexed by the enumerator's number, so inserting or moving a TPixelFormat value
  // shifts the expectations after it.
  for (int i = 0; i < PixelFormatCount; ++i) EXPECT_EQ(PixelFormatToAVPixelFormat(TPixelFormat(i)), Expected[i]) << i;
}

TEST(KVBitmapTypesTables, GDIPitch) {
  EXPECT_EQ(GetGDIBitmapPitch(3, Vcl::pf24bit, false), 12);  // 9 bytes rounded up to 12
  EXPECT_EQ(GetGDIBitmapPitch(3, Vcl::pf24bit, true), -12);
  EXPECT_EQ(GetGDIBitmapPitch(5, Vcl::pf8bit, false), 8);
  // Rows are padded to multiples of four bytes: 33 pixels of one bit need 5 bytes and get 8.
  EXPECT_EQ(GetGDIBitmapPitch(33, Vcl::pf1bit, false), 8);
  EXPECT_EQ(GetGDIBitmapPitch(7, Vcl::pf32bit, false), 28);
  // Seven pixels of two bytes make 14, rounded up to 16.
  EXPECT_EQ(GetGDIBitmapPitch(7, Vcl::pf15bit, false), 16);
  EXPECT_EQ(GetGDIBitmapPitch(7, Vcl::pfDevice, false), 0);
}

// ---------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesView, BottomUpGDIViewAndFlip) {
  std::vector<uint8_t> Mem(size_t(12) * 4, 0);  // 3 × 4 pixels of 24 bits, rows padded to 12
  // Bottom-up: row 0 (the top) is the last row in memory.
  uint8_t* Row0 = Mem.data() + 12 * 3;
  // CreateGDI takes the address of the top row and works out the pitch itself: 3 × 3 = 9 bytes,
  // padded to 12 and negated for bottom-up.
  TkvBitmapData V = TkvBitmapData::CreateGDI(Row0, 3, 4, Vcl::pf24bit, true);
  EXPECT_EQ(V.FPixelFormat, TPixelFormat::BGR);
  EXPECT_EQ(V.BytesPerPixel, 3);
  EXPECT_EQ(V.Pitch, -12);
  EXPECT_EQ(V.GetScanLine(0), Row0);
  EXPECT_EQ(V.GetScanLine(3), Mem.data());
  // The lowest address belongs to the last row when the pitch is negative: Row0 - 3 × 12 is the
  // start of Mem.
  EXPECT_EQ(V.LowestRow(), Mem.data());
  EXPECT_EQ(V.Line, Row0);

  TkvBitmapData F = V;
  // Flip moves Data to the other end row and negates the pitch, here from offset 36 with -12 to
  // offset 0 with 12. The Line cursor has to follow, and a second Flip restores the first state.
  F.Flip();
  EXPECT_EQ(F.Data, Mem.data());
  EXPECT_EQ(F.Pitch, 12);
  EXPECT_EQ(F.Line, Mem.data());
  F.Flip();
  EXPECT_EQ(F.Data, V.Data);
  EXPECT_EQ(F.Pitch, V.Pitch);

  try {
    // A width of 0 is refused with an exception, so a caller never gets a view without columns
    // from this function.
    TkvBitmapData::CreateGDI(Row0, 0, 4, Vcl::pf24bit, true);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Invalid bitmap data.");
  }
}

TEST(KVBitmapTypesView, EqualityCursorsAndSources) {
  TPixels A(4, 3, TPixelFormat::BGRA), B(4, 3, TPixelFormat::BGRA), C(4, 3, TPixelFormat::RGBA);
  EXPECT_TRUE(A.View == B.View);  // different memory, same size and format
  EXPECT_TRUE(A.View != C.View);
  EXPECT_EQ(A.View.Bounds(), TRect(0, 0, 4, 3));
  EXPECT_EQ(A.View.SizeF(), TSizeF(4, 3));

  TkvBitmapData V = A.View;
  // Line and Pixel are two cursors. DataPtrAdvPixel moves Pixel alone; DataPtrAdvLine moves Line
  // down one row in the same column and brings Pixel back to it. From (2, 1) this gives Pixel (3,
  // 1), then both at (2, 2).
  V.DataPtrSetLineToXY(2, 1);
  EXPECT_EQ(V.Line, A.At(2, 1));
  V.DataPtrAdvPixel();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(V.Pixel), A.At(3, 1));
  EXPECT_EQ(V.Line, A.At(2, 1));
  V.DataPtrAdvLine();
  EXPECT_EQ(V.Line, A.At(2, 2));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(V.Pixel), A.At(2, 2));
  // Resetting drops the column too: the cursor goes to (0, 0), not to (2, 0).
  V.DataPtrResetToTop();
  EXPECT_EQ(V.Line, A.At(0, 0));

  TBitmapData Mapped(4, 3, TPixelFormat::RGBA, TMapAccess::ReadWrite);
  // The mapped data describes C's own memory: 4 pixels × 4 bytes give the pitch of 16, as C has no
  // padding.
  Mapped.Data = C.Bytes.data();
  Mapped.Pitch = 16;
  const TkvBitmapData FromMapped = TkvBitmapData::Create(Mapped);
  EXPECT_EQ(FromMapped.Data, C.Bytes.data());
  EXPECT_EQ(FromMapped.BytesPerPixel, 4);
  EXPECT_TRUE(FromMapped == C.View);

  // A minimal data source whose answers are fixed, with a negative pitch to show that the sign is
  // passed on. The test reads the resulting view's fields and no pixels, so the size does not have
  // to fit Mem.
  class TSource : public TInterfacedObject, public IkvBitmapDataSource {
   public:
    void* Mem = nullptr;
    void GetBitmapData(void*& Data, int32_t& Pitch, int32_t& Width, int32_t& Height,
                       TPixelFormat& PixelFormat) override {
      Data = Mem, Pitch = -8, Width = 2, Height = 5, PixelFormat = TPixelFormat::L;
    }
  };
  Ref<IkvBitmapDataSource> Src = MakeRef<TSource>();
  static_cast<TSource*>(Src.get())->Mem = A.Bytes.data();
  const TkvBitmapData FromSource = TkvBitmapData::Create(*Src);
  EXPECT_EQ(FromSource.Pitch, -8);
  EXPECT_EQ(FromSource.Height, 5);
  // The source does not report a pixel size; it follows from the format L.
  EXPECT_EQ(FromSource.BytesPerPixel, 1);
}

// ---------------------------------------------------------------------------
// ClearRect
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesClear, ClipsToTheView) {
  // With a bottom-up view, the clipped rows must still be counted from the top of the picture.
  TPixels P(6, 4, TPixelFormat::BGRA, 0, true);
  P.View.Clear(0xFF102030);
  // The rectangle is cut to columns 4 and 5 and rows 2 and 3.
  P.View.ClearRect(TRect(4, 2, 100, 100), 0xFFFFFFFF);  // reaches beyond: only the overlap
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X)
      EXPECT_EQ(P.Get(X, Y), (X >= 4 && Y >= 2) ? 0xFFFFFFFFu : 0xFF102030u) << X << "," << Y;
  const std::vector<uint8_t> Before = P.Bytes;
  // Cutting -10..-2 to the view puts the left edge, 0, beyond the right edge, -2. Such a negative
  // width has to count as empty and not be used as a fill length.
  P.View.ClearRect(TRect(-10, 0, -2, 4), 0xFF00FF00);  // entirely left of the view
  P.View.ClearRect(TRect(0, 5, 6, 9), 0xFF00FF00);     // below
  P.View.ClearRect(TRect(3, 1, 3, 4), 0xFF00FF00);     // empty
  EXPECT_EQ(P.Bytes, Before);
}

TEST(KVBitmapTypesClear, FillsConvertedPremultipliedPixels) {
  TPixels Bgr(3, 2, TPixelFormat::BGR);
  // Black and white give pixels whose bytes are all equal, which says nothing about channel order.
  // The colour 0x336699 has three different channels, and its blue 0x99 must come first in BGR.
  Bgr.View.Clear(0xFF000000);
  for (uint8_t B : Bgr.Bytes) EXPECT_EQ(B, 0);
  Bgr.View.Clear(0xFF336699);
  EXPECT_EQ(Bgr.Get(2, 1), 0xFF336699u);
  EXPECT_EQ(Bgr.At(2, 1)[0], 0x99);

  TPixels Bgra(3, 2, TPixelFormat::BGRA);
  Bgra.View.Clear(0xFFFFFFFF);
  for (uint8_t B : Bgra.Bytes) EXPECT_EQ(B, 0xFF);
  // Without an argument the view is cleared to transparent black, four zero bytes per pixel.
  Bgra.View.Clear();
  for (uint8_t B : Bgra.Bytes) EXPECT_EQ(B, 0);
  Bgra.View.Clear(0x80FF0000);  // half-transparent red, stored premultiplied
  EXPECT_EQ(Bgra.At(1, 1)[2], 0x80);
  EXPECT_EQ(Bgra.At(1, 1)[3], 0x80);
  EXPECT_EQ(Bgra.At(1, 1)[0], 0);

  TPixels Rgb565(3, 2, TPixelFormat::BGR_565);
  Rgb565.View.Clear(0xFFFF0000);
  // Full red fills the top five bits of the 16-bit value, 0xF800, which is stored low byte first.
  EXPECT_EQ(Rgb565.At(2, 1)[1], 0xF8);
  EXPECT_EQ(Rgb565.At(2, 1)[0], 0x00);

  TPixels Wide(3, 2, TPixelFormat::RGBA32F);  // 16-byte pixels
  // Channels of 0 and 1 are exact as floats, so the colour can be compared without a tolerance.
  Wide.View.Clear(0xFF00FF00);
  EXPECT_EQ(Wide.Get(2, 1), 0xFF00FF00u);
  EXPECT_EQ(Wide.Get(0, 0), 0xFF00FF00u);

  TPixels L(5, 1, TPixelFormat::L);
  // Columns 1 and 2 are filled, as the right edge is exclusive; the other three bytes keep their
  // 0xCD.
  L.View.ClearRect(TRect(1, 0, 3, 1), 0xFFFFFFFF);
  EXPECT_EQ(L.Bytes, (std::vector<uint8_t>{0xCD, 0xFF, 0xFF, 0xCD, 0xCD}));
}

// ---------------------------------------------------------------------------
// Drawing through the rasteriser
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesDraw, RectangleAtTheOriginInsetByHalfTheLine) {
  TPixels P(60, 40, TPixelFormat::BGRA);
  P.View.Clear();
  P.View.DrawRectangle(0xFFFF0000, 0xFF0000FF, TRectF(10, 10, 50, 30), 2, 0);
  // The outline runs inside (1, 1)-(39, 19): the position of R is not used.
  EXPECT_EQ(P.Get(0, 10), 0xFFFF0000u);
  // R is 40 × 20. A line of width 2 centred on x = 1 covers pixels 0 and 1, and one centred on x =
  // 39 covers pixels 38 and 39, so column 40 is the first that stays clear.
  EXPECT_EQ(P.Get(1, 10), 0xFFFF0000u);
  EXPECT_EQ(P.Get(39, 10), 0xFFFF0000u);
  EXPECT_EQ(P.Get(20, 0), 0xFFFF0000u);
  EXPECT_EQ(P.Get(20, 19), 0xFFFF0000u);
  EXPECT_EQ(P.Get(20, 10), 0xFF0000FFu);
  EXPECT_EQ(P.Get(40, 10), 0u);
  EXPECT_EQ(P.Get(20, 20), 0u);
  // This point lies inside R as it was passed but outside the shape drawn from the origin.
  EXPECT_EQ(P.Get(45, 25), 0u);
}

TEST(KVBitmapTypesDraw, BottomUpViewDrawsTopRowFirst) {
  TPixels P(20, 10, TPixelFormat::RGBA, 0, true);
  P.View.Clear();
  // With a line width of 0 there is no inset, and the fill covers rows 0 to 3 completely.
  P.View.DrawRectangle(0xFF00FF00, 0xFF00FF00, TRectF(0, 0, 20, 4), 0, 0);
  EXPECT_EQ(P.Get(5, 0), 0xFF00FF00u);
  EXPECT_EQ(P.Get(5, 3), 0xFF00FF00u);
  EXPECT_EQ(P.Get(5, 4), 0u);
  EXPECT_EQ(P.Get(5, 9), 0u);
  // Row 0 is the highest address in memory.
  EXPECT_EQ(P.Bytes[P.Bytes.size() - 4 + 1], 0xFF);
}

TEST(KVBitmapTypesDraw, LinesCirclesPolygonsAndCarets) {
  TPixels P(40, 40, TPixelFormat::BGRA);
  P.View.Clear();
  P.View.DrawLine(0xFFFFFFFF, 2, 5, 30, 5);
  // Anti-aliasing may spread the line over two rows, so the test asks for more than half coverage
  // and not for full white.
  EXPECT_GT(TAlphaColorRec(P.Get(15, 5)).A, 0x80);
  EXPECT_EQ(P.Get(15, 10), 0u);

  P.View.Clear();
  P.View.DrawCircle(0xFFFF0000, 0xFF0000FF, TRectF(0, 0, 20, 20), 2);
  EXPECT_EQ(P.Get(10, 10), 0xFF0000FFu);  // centre filled
  EXPECT_EQ(P.Get(0, 0), 0u);             // corner outside the ellipse
  EXPECT_EQ(TAlphaColorRec(P.Get(10, 1)).R, 0xFF);

  P.View.Clear();
  P.View.DrawPolygon(0xFFFF0000, 0xFF00FF00, {{5, 5}, {35, 5}, {35, 35}, {5, 35}}, 1);
  EXPECT_EQ(P.Get(20, 20), 0xFF00FF00u);
  EXPECT_EQ(P.Get(2, 2), 0u);

  P.View.Clear();
  // The caret is an open stroke through three points with its tip at (20, 5). The point (20, 20)
  // lies midway between its ends and would be painted if the path were closed or filled.
  P.View.DrawCaret(0xFFFFFFFF, {5, 20}, {20, 5}, {35, 20});
  EXPECT_GT(TAlphaColorRec(P.Get(20, 5)).A, 0);
  EXPECT_EQ(P.Get(20, 20), 0u);

  TPixels G(20, 20, TPixelFormat::L);
  G.View.Clear();
  G.View.DrawRectangle(0xFFFFFFFF, 0xFFFFFFFF, TRectF(0, 0, 10, 10), 1, 2);
  EXPECT_EQ(*G.At(5, 5), 0xFF);
  EXPECT_EQ(*G.At(15, 15), 0);
}

TEST(KVBitmapTypesDraw, NarrowFormatsAreNotDrawnAsFourBytePixels) {
  // The rasteriser's RGBA layout would write four bytes per 3-byte pixel, past the rows.
  TPixels P(10, 10, TPixelFormat::RGB);
  // Ten four-byte pixels would take 40 bytes in a row of 30. Both calls must leave the buffer as
  // it was.
  const std::vector<uint8_t> Before = P.Bytes;
  P.View.DrawRectangle(0xFFFFFFFF, 0xFFFFFFFF, TRectF(0, 0, 10, 10), 1, 0);
  P.View.DrawLine(0xFFFFFFFF, 0, 0, 9, 9);
  EXPECT_EQ(P.Bytes, Before);
}

// ---------------------------------------------------------------------------
// Same-format copies
// ---------------------------------------------------------------------------

void FillRows(TPixels& P) {
  // Red rises with X and green with Y, so swapped rows or mirrored columns show up. The values
  // stay distinct while X is at most 25 and Y at most 12, before uint8_t wraps.
  for (int32_t Y = 0; Y < P.View.Height; ++Y)
    for (int32_t X = 0; X < P.View.Width; ++X) P.Set(X, Y, MakeColor(uint8_t(X * 10), uint8_t(Y * 20), 7, 255));
}

TEST(KVBitmapTypesCopy, OppositePitchesCopyRowToRow) {
  TPixels Src(5, 4, TPixelFormat::BGRA), Dst(5, 4, TPixelFormat::BGRA, 0, true);
  FillRows(Src);
  // The pitches are 20 and -20. Moving the memory as one block would turn the picture upside down,
  // so rows have to be paired by their position in the picture.
  EXPECT_TRUE(SameFormatCopy(Dst.View, Src.View));
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(Dst.Get(X, Y), Src.Get(X, Y)) << X << "," << Y;
}

TEST(KVBitmapTypesCopy, EqualNegativePitchesMoveTheBlockFromTheLowestRow) {
  TPixels Src(5, 4, TPixelFormat::BGR, 1, true), Dst(5, 4, TPixelFormat::BGR, 1, true);
  FillRows(Src);
  // Row Y + 1 lies just before row Y in memory, so index -1 from row Y is the single padding byte
  // of row Y + 1. Row 3 starts the buffer and has nothing before it, hence Y < 3.
  for (int32_t Y = 0; Y < 3; ++Y) Src.At(0, Y)[-1] = 0x11;  // the padding after each lower row
  // Data addresses row 0, the highest row. A block copy that started there would run past the end
  // of the buffer, so it must start at the lowest row.
  EXPECT_TRUE(CopyBitmapData(Dst.View, Src.View, rqHigh));
  EXPECT_EQ(Dst.Bytes, Src.Bytes);  // padding bytes included: one block
  EXPECT_EQ(Dst.At(0, 1)[-1], 0x11);
  for (int32_t Y = 0; Y < 4; ++Y) EXPECT_EQ(Dst.Get(4, Y), Src.Get(4, Y));
}

TEST(KVBitmapTypesCopy, DifferentPaddingCopiesOnlyThePixels) {
  // The pitches are 8 and 4, so rows are copied one by one, three bytes at a time.
  TPixels Src(3, 3, TPixelFormat::L, 5), Dst(3, 3, TPixelFormat::L, 1);
  FillRows(Src);
  EXPECT_TRUE(SameFormatCopy(Dst.View, Src.View));
  for (int32_t Y = 0; Y < 3; ++Y) {
    EXPECT_EQ(std::memcmp(Dst.At(0, Y), Src.At(0, Y), 3), 0);
    // The last row has no padding to look at: the buffer ends with its third pixel.
    if (Y < 2) {
      EXPECT_EQ(Dst.At(0, Y)[3], 0xCD);  // padding untouched
    }
  }
  // The formats agree but the heights, 2 and 3, do not, so the copy is refused.
  TPixels Other(3, 2, TPixelFormat::L);
  EXPECT_FALSE(SameFormatCopy(Other.View, Src.View));
}

// ---------------------------------------------------------------------------
// Conversion through the scaler between every pair of scaler formats
// ---------------------------------------------------------------------------

// The colours as the scaler sees the formats: A is scaled as grey like L.
TAlphaColor ScalerRead(const uint8_t* P, TPixelFormat F) {
  if (F == TPixelFormat::A) return MakeColor(P[0], P[0], P[0]);
  return PixelToAlphaColor(P, F);
}

// Sends the colour through the destination's own pixel conversion and back. The expected value
// thus already carries the loss of a narrow format and the luminance of a grey one, and the
// tolerance has to cover just the scaler's deviation. The 16 bytes hold an RGBA32F pixel.
TAlphaColor ScalerExpect(TAlphaColor C, TPixelFormat Dst) {
  uint8_t Buf[16] = {};
  const TPixelFormat F = Dst == TPixelFormat::A ? TPixelFormat::L : Dst;
  AlphaColorToPixel(C, Buf, F);
  return PixelToAlphaColor(Buf, F);
}

// One step of a 5-bit channel is 255 / 31, about 8.2, which 9 covers. One step of a 4-bit channel
// is 17, so two steps make 34 and 35 leaves one level for rounding.
int32_t Tolerance(TPixelFormat F) {
  switch (F) {
    case TPixelFormat::BGR_565: return 9;
    case TPixelFormat::BGR4: return 35;  // through the scaler's YUV path: two 4-bit levels
    case TPixelFormat::L:
    case TPixelFormat::A:
    case TPixelFormat::LA: return 3;
    default: return 1;
  }
}

// A is left out although it is an alpha format, because the scaler treats it as grey.
bool HasAlpha(TPixelFormat F) { return F == TPixelFormat::RGBA || F == TPixelFormat::BGRA || F == TPixelFormat::LA; }

TEST(KVBitmapTypesConvert, EveryPairOfScalerFormats) {
  const TPixelFormat Formats[] = {TPixelFormat::RGB,  TPixelFormat::RGBA,    TPixelFormat::BGR,
                                  TPixelFormat::BGRA, TPixelFormat::BGR_565, TPixelFormat::BGR4,
                                  TPixelFormat::L,    TPixelFormat::A,       TPixelFormat::LA};
  const TAlphaColor Colours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                 0xFF808080, 0xFF336699, 0x80402010, 0xFFC0A030, 0x00000000};
  // Colours change every four pixels and only the middle two of each run are compared:
  // the scaler's paths to and from the 4-bit format halve the chroma horizontally.
  const int32_t W = 40, H = 3;
  for (TPixelFormat SF : Formats) {
    for (TPixelFormat DF : Formats) {
      // Equal formats at equal size need no scaler and are covered by the copy tests.
      if (SF == DF) continue;
      TPixels Src(W, H, SF), Dst(W, H, DF);
      // Ten colours in runs of four fill the width of 40 exactly, so each row shows every colour
      // once, shifted by one run from the row above.
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) Src.Set(X, Y, Colours[(X / 4 + Y) % 10]);
      ASSERT_TRUE(CopyBitmapData(Dst.View, Src.View, rqLow)) << int(SF) << " -> " << int(DF);
      const int32_t Tol = std::max(Tolerance(SF), Tolerance(DF));
      for (int32_t Y = 0; Y < H; ++Y) {
        // Visits X = 1, 2, 5, 6, 9, 10 and so on: one step from the first middle pixel to the
        // second, then three to the next run.
        for (int32_t X = 1; X < W; X += (X % 4 == 1 ? 1 : 3)) {
          // Grey sources carry no colour; colour to grey is the luminance.
          const TAlphaColor In = ScalerRead(Src.At(X, Y), SF);
          // The expectation starts from what the source pixel really holds, not from the palette,
          // so the loss in storing the source is not counted as a scaler error.
          const TAlphaColor Exp = ScalerExpect(In, DF);
          const TAlphaColor Got = ScalerRead(Dst.At(X, Y), DF);
          const TAlphaColorRec E(Exp), G(Got);
          const std::string Where = std::to_string(int(SF)) + " -> " + std::to_string(int(DF)) + " at " +
                                    std::to_string(X) + ": " + Hex(Got) + " vs " + Hex(Exp);
          EXPECT_LE(std::abs(E.R - G.R), Tol) << Where;
          EXPECT_LE(std::abs(E.G - G.G), Tol) << Where;
          EXPECT_LE(std::abs(E.B - G.B), Tol) << Where;
          if (HasAlpha(DF)) {
            // A source without alpha must give an opaque destination.
            EXPECT_NEAR(G.A, HasAlpha(SF) ? TAlphaColorRec(In).A : 0xFF, 1) << Where;
          }
        }
      }
    }
  }
}

TEST(KVBitmapTypesConvert, RefusedFormatsCopyNothing) {
  const TPixelFormat Narrow[] = {TPixelFormat::None, TPixelFormat::BGRA4, TPixelFormat::BGR5_A1, TPixelFormat::BGR5,
                                 TPixelFormat::LA4,  TPixelFormat::L16,   TPixelFormat::R16F};
  for (TPixelFormat F : Narrow) {
    TPixels Src(16, 4, TPixelFormat::BGRA), Dst(16, 4, F == TPixelFormat::None ? TPixelFormat::L : F);
    // The buffer for None is allocated as L, and just the view's format is changed, so that a
    // wrongly accepted copy would have real memory to write to.
    Dst.View.SetPixelFormat(F);
    Src.View.Clear(0xFFFFFFFF);
    const std::vector<uint8_t> Before = Dst.Bytes;
    EXPECT_FALSE(CopyBitmapData(Dst.View, Src.View, rqHigh)) << int(F);
    // The format has to be refused as a source as well as a destination.
    EXPECT_FALSE(CopyBitmapData(Src.View, Dst.View, rqHigh)) << int(F);
    EXPECT_EQ(Dst.Bytes, Before);
  }
  // Wider formats keep the 3-byte scaler path and stay inside their rows.
  TPixels Src(16, 4, TPixelFormat::BGRA), Wide(16, 4, TPixelFormat::RGBA16F);
  Src.View.Clear(0xFFFFFFFF);
  // The return value is what is compared here. A write beyond the rows would be seen by the
  // address sanitizer, as the buffer ends with its last pixel.
  EXPECT_TRUE(CopyBitmapData(Wide.View, Src.View, rqLow));
}

TEST(KVBitmapTypesConvert, ZeroSizeCopiesNothing) {
  TPixels Src(4, 4, TPixelFormat::BGRA), Dst(4, 4, TPixelFormat::RGBA);
  // The copied view still addresses Dst's memory, so a stray write would show in Dst.Bytes.
  TkvBitmapData Empty = Dst.View;
  Empty.Width = 0;
  const std::vector<uint8_t> Before = Dst.Bytes;
  EXPECT_FALSE(CopyBitmapData(Empty, Src.View, rqLow));
  EXPECT_FALSE(ScaleBitmapData(Dst.View, TkvBitmapData(), rqLow));
  EXPECT_EQ(Dst.Bytes, Before);
}

TEST(KVBitmapTypesConvert, FlippedSourceKeepsTopRowOnTop) {
  TPixels Src(6, 4, TPixelFormat::BGRA, 0, true), Dst(6, 4, TPixelFormat::RGBA);
  FillRows(Src);
  ASSERT_TRUE(CopyBitmapData(Dst.View, Src.View, rqLow));
  for (int32_t Y = 0; Y < 4; ++Y) EXPECT_EQ(Dst.Get(3, Y), Src.Get(3, Y)) << Y;
  // And into a bottom-up destination.
  TPixels Up(6, 4, TPixelFormat::RGB, 2, true);
  ASSERT_TRUE(CopyBitmapData(Up.View, Dst.View, rqLow));
  // The comparison is with the first source, across both conversions. Opaque 8-bit channels are
  // just reordered, so it can be exact, and column 5 is the one next to the padding.
  for (int32_t Y = 0; Y < 4; ++Y) EXPECT_EQ(Up.Get(5, Y), Src.Get(5, Y)) << Y;
}

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesScale, PointSamplingReplicatesPixels) {
  TPixels Src(2, 2, TPixelFormat::BGRA), Dst(4, 4, TPixelFormat::BGRA);
  Src.Set(0, 0, 0xFFFF0000), Src.Set(1, 0, 0xFF00FF00), Src.Set(0, 1, 0xFF0000FF), Src.Set(1, 1, 0xFFFFFFFF);
  // Each source pixel becomes a 2 × 2 block: (3, 1) in the destination comes from (1, 0).
  ASSERT_TRUE(CopyBitmapData(Dst.View, Src.View, rqLow));
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Dst.Get(X, Y), Src.Get(X / 2, Y / 2)) << X << "," << Y;
}

TEST(KVBitmapTypesScale, EveryQualityKeepsAUniformPicture) {
  for (TkvResampleQuality Q : {rqLow, rqMedium, rqHigh}) {
    // One size shrinks the 64 × 48 source and the other enlarges it, both by uneven ratios. In a
    // uniform picture each output pixel must keep the colour, including those at the edges where a
    // filter reaches outside.
    for (auto [W, H] : {std::pair{37, 21}, std::pair{200, 90}}) {
      TPixels Src(64, 48, TPixelFormat::BGRA), Dst(W, H, TPixelFormat::BGRA);
      Src.View.Clear(0xFF336699);
      ASSERT_TRUE(ScaleBitmapData(Dst.View, Src.View, Q)) << int(Q);
      for (int32_t Y = 0; Y < H; Y += 5)
        for (int32_t X = 0; X < W; X += 3) {
          const TAlphaColorRec C(Dst.Get(X, Y));
          EXPECT_NEAR(C.R, 0x33, 1) << int(Q);
          EXPECT_NEAR(C.G, 0x66, 1) << int(Q);
          EXPECT_NEAR(C.B, 0x99, 1) << int(Q);
          EXPECT_NEAR(C.A, 0xFF, 1) << int(Q);
        }
    }
  }
}

TEST(KVBitmapTypesScale, HalvingAveragesWithSmoothFilters) {
  // Columns alternating black and white: bilinear and bicubic halve them to grey, point
  // sampling keeps one of the two.
  TPixels Src(64, 8, TPixelFormat::BGRA), Dst(32, 8, TPixelFormat::BGRA);
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 64; ++X) Src.Set(X, Y, X % 2 ? 0xFFFFFFFF : 0xFF000000);
  ASSERT_TRUE(ScaleBitmapData(Dst.View, Src.View, rqLow));
  // The picture is grey, so one channel is enough.
  const uint8_t P = TAlphaColorRec(Dst.Get(10, 4)).G;
  EXPECT_TRUE(P == 0 || P == 255) << int(P);
  ASSERT_TRUE(ScaleBitmapData(Dst.View, Src.View, rqHigh));
  // Each output pixel covers one black and one white column, an average of 127.5. The wide margin
  // allows for the neighbours that a bicubic filter also weighs in.
  EXPECT_NEAR(TAlphaColorRec(Dst.Get(10, 4)).G, 128, 40);
}

// ---------------------------------------------------------------------------
// Premultiplication and the anti-aliased line
// ---------------------------------------------------------------------------

TEST(KVBitmapTypesPremultiply, ChannelTimesAlphaShiftedByEight) {
  TPixels P(3, 1, TPixelFormat::BGRA);
  const uint8_t In[12] = {255, 255, 255, 255, 200, 100, 50, 128, 9, 9, 9, 0};
  std::memcpy(P.Bytes.data(), In, 12);
  PremultiplyBitmapData(P.View);
  // Full alpha still costs a level: 255 × 255 >> 8 = 254. The second pixel gives 200 × 128 >> 8 =
  // 100, then 50 and 25. The alpha bytes themselves stay as they were.
  const uint8_t Out[12] = {254, 254, 254, 255, 100, 50, 25, 128, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(P.Bytes.data(), Out, 12), 0);
  TPixels B(3, 1, TPixelFormat::BGR);  // no alpha: untouched
  const std::vector<uint8_t> Before = B.Bytes;
  PremultiplyBitmapData(B.View);
  EXPECT_EQ(B.Bytes, Before);
}

TEST(KVBitmapTypesPremultiply, RoundTripThroughTheViewAndBack) {
  // Straight colours premultiplied in a view come back, within the levels that alpha
  // resolves, when unpremultiplied.
  TPixels P(256, 1, TPixelFormat::RGBA);
  // X serves as alpha and as green, so one row covers all 256 alpha values.
  for (int32_t X = 0; X < 256; ++X) P.Set(X, 0, MakeColor(200, uint8_t(X), 17, uint8_t(X)));
  PremultiplyBitmapData(P.View);
  // Alpha 0 is skipped, since its colour is gone after premultiplying.
  for (int32_t A = 1; A < 256; ++A) {
    // At A = 128, 200 is stored as 200 × 128 >> 8 = 100 and comes back as about 199. At A = 1 it
    // is stored as 0 and cannot be recovered, which is why the bound grows with 255 / A.
    const TAlphaColorRec Straight(UnpremultiplyAlpha(P.Get(A, 0)));
    EXPECT_EQ(Straight.A, A);
    // ">> 8" loses up to channel / 256 + 1 premultiplied levels, each worth 255 / A.
    EXPECT_NEAR(Straight.R, 200, 200 / 256.0 + 255.0 / A + 1) << A;
    EXPECT_NEAR(Straight.G, A, A / 256.0 + 255.0 / A + 1) << A;
  }
}

TEST(KVBitmapTypesLineAA, GuptaSproull) {
  TPixels P(20, 10, TPixelFormat::BGRA);
  P.View.Clear();
  const std::vector<uint8_t> Blank = P.Bytes;
  // The line colour has red in its low byte, unlike TAlphaColor, where blue is lowest.
  DrawLineAA(P.View, 0x0000FF, 255, 5, 5, 5, 5);  // equal ends: nothing
  EXPECT_EQ(P.Bytes, Blank);

  DrawLineAA(P.View, 0x0000FF, 255, 2, 4, 12, 4);  // horizontal, red
  // On the line: r = 0, k = 255: c + ((255 - c) × 255 >> 8) = 254 from 0.
  EXPECT_EQ(P.At(5, 4)[2], 254);
  // Alpha is blended towards 255 by the same formula as the colour channels.
  EXPECT_EQ(P.At(5, 4)[3], 254);
  EXPECT_EQ(P.At(5, 4)[0], 0);
  // Beside it: r = 2·major / (2·major) = 1, k = round(255 / 9) = 28.
  EXPECT_EQ(P.At(5, 3)[2], 27);
  // The blend then gives 0 + (255 × 28 >> 8) = 27 on both sides of the line.
  EXPECT_EQ(P.At(5, 5)[2], 27);
  EXPECT_EQ(P.At(12, 4)[2], 0);  // the end pixel is not drawn
  EXPECT_EQ(P.At(5, 6)[2], 0);

  TPixels R(20, 10, TPixelFormat::RGBA);
  R.View.Clear();
  // On a vertical line the side pixels are the columns to the left and right instead of the rows
  // above and below.
  DrawLineAA(R.View, 0x0000FF, 255, 4, 2, 4, 8);  // vertical: red first in RGBA
  EXPECT_EQ(R.At(4, 5)[0], 254);
  EXPECT_EQ(R.At(3, 5)[0], 27);
  EXPECT_EQ(R.At(5, 5)[0], 27);

  // Leaving the view: clipped pixel by pixel.
  TPixels C(8, 8, TPixelFormat::BGRA, 0, true);
  C.View.Clear();
  DrawLineAA(C.View, 0xFFFFFF, 128, -5, -3, 20, 11);
  // Column 7 is the last one, so the side pixels at x = 8 fall outside, as does the part of the
  // line below row 7.
  DrawLineAA(C.View, 0xFFFFFF, 128, 7, 0, 7, 30);
  // At x = 4 the first line is at y = -3 + 9 × 14 / 25, about 2. Its alpha must show up in row 2
  // or a row beside it although both ends lie outside the view.
  EXPECT_GT(C.At(4, 2)[3] + C.At(4, 1)[3] + C.At(4, 3)[3], 0);
}

}  // namespace
