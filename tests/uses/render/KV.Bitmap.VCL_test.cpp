/*
 * Exercises TVCLBitmap and the free GDI drawing functions by comparing raw pixel bytes with values
 * worked out by hand. Much of the behaviour splits on pixel format: 32-bit bitmaps hold
 * premultiplied colour with alpha, while 24-bit ones have no alpha byte and draw through GDI.
 * Tests get the 24-bit kind with SetFMXPixelFormat before SetSize, and Px reads the bytes back
 * through ScanLine. Map also takes the bitmap's lock, which a second thread probes.
 */
#include "KV.Bitmap.VCL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "FMX.Graphics.h"

namespace {

// (B, G, R[, A]) bytes of pixel (X, Y).
std::vector<int> Px(Vcl::TBitmap& B, int32_t X, int32_t Y) {
  // Formats other than 24-bit and 8-bit are read as four bytes per pixel, so a 16-bit bitmap must
  // not be passed here. Pixel 2 of a 24-bit row starts at byte 6.
  const int N = B.PixelFormat() == Vcl::pf24bit ? 3 : B.PixelFormat() == Vcl::pf8bit ? 1 : 4;
  const uint8_t* P = B.ScanLine(Y) + X * N;
  return std::vector<int>(P, P + N);
}

// The lock is tried on another thread because a recursive lock would let its own holder in again.
// launch::async forces a real thread; a deferred task would run on the caller inside get().
bool OtherThreadCanLock(TVCLBitmap& B) {
  return std::async(std::launch::async,
                    [&] {
                      const bool Got = B.Monitor().try_lock();
                      // Released at once, so the probe leaves the lock as it found it.
                      if (Got) B.Monitor().unlock();
                      return Got;
                    })
      .get();
}

TEST(VCLBitmap, PixelFormatRules) {
  TVCLBitmap B;
  EXPECT_EQ(B.PixelFormat(), Vcl::pf32bit);
  // Asking for pf24bit directly leaves this bitmap at 32 bits, whereas the BGR format set further
  // down does give 24.
  B.SetPixelFormat(Vcl::pf24bit);
  EXPECT_EQ(B.PixelFormat(), Vcl::pf32bit);
  B.SetPixelFormat(Vcl::pf8bit);
  EXPECT_EQ(B.PixelFormat(), Vcl::pf8bit);
  EXPECT_EQ(B.FMXPixelFormat(), TPixelFormat::A);
  B.SetFMXPixelFormat(TPixelFormat::BGR);
  EXPECT_EQ(B.PixelFormat(), Vcl::pf24bit);
  EXPECT_EQ(B.BytesPerPixel(), 3);
  // An unsupported format yields 0 rather than an error, so callers must not divide by the result
  // unchecked.
  EXPECT_EQ(TVCLBitmap::GetBytesPerPixel(Vcl::pf16bit), 0);
  EXPECT_EQ(TVCLBitmap::GetBytesPerPixel(Vcl::pf8bit), 1);
}

TEST(VCLBitmap, MapHoldsTheLockAndAnEmptyBitmapRaisesWithoutKeepingIt) {
  TVCLBitmap B;
  TkvBitmapData D;
  try {
    B.Map(TMapAccess::Read, D);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Invalid bitmap data.");
  }
  // The failed Map must have given the lock back, as no Unmap follows an exception.
  EXPECT_TRUE(OtherThreadCanLock(B));
  B.SetSize(3, 2);
  ASSERT_TRUE(B.Map(TMapAccess::ReadWrite, D));
  EXPECT_FALSE(OtherThreadCanLock(B));
  EXPECT_LT(D.Pitch, 0);  // bottom-up rows
  // Row 0 is the top row in both views, although the rows run backwards in memory.
  EXPECT_EQ(D.GetScanLine(0), B.ScanLine(0));
  int Changes = 0;
  // Set after Map, so the count covers just what Unmap reports.
  B.OnChange = [&](Vcl::TBitmap&) { ++Changes; };
  B.Unmap(D);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(OtherThreadCanLock(B));
  B.Unmap(D);  // no open map: nothing
  EXPECT_EQ(Changes, 1);
}

TEST(VCLBitmap, ClearOn32BitIsPremultipliedAndOn24BitIgnoresAlpha) {
  TVCLBitmap B;
  B.SetSize(4, 3);
  // Painting a colour first makes the zeros below prove that Clear wrote them.
  B.Canvas().Brush().Color = 0x123456;
  B.Canvas().FillRect(TRect(0, 0, 4, 3));
  B.Clear(TAlphaColor(0));
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Px(B, X, Y), (std::vector<int>{0, 0, 0, 0}));
  // The rectangle reaches past the 4 × 3 picture and is clipped. Premultiplied, red becomes 255 ×
  // 128 / 255 = 128.
  B.ClearRect(TRect(1, 1, 9, 9), 0x80FF0000);
  EXPECT_EQ(Px(B, 2, 2), (std::vector<int>{0, 0, 128, 128}));
  EXPECT_EQ(Px(B, 0, 0), (std::vector<int>{0, 0, 0, 0}));

  TVCLBitmap C;
  C.SetFMXPixelFormat(TPixelFormat::BGR);
  C.SetSize(4, 3);
  // With no alpha byte to hold 0x80, red is stored in full. The right edge is exclusive, so column
  // 2 stays black.
  C.ClearRect(TRect(0, 0, 2, 3), 0x80FF0000);
  EXPECT_EQ(Px(C, 1, 1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Px(C, 2, 1), (std::vector<int>{0, 0, 0}));
  C.Clear(0x0000FF, 0x40);  // GDI red with an alpha: still opaque red here
  EXPECT_EQ(Px(C, 3, 2), (std::vector<int>{0, 0, 255}));
}

TEST(VCLBitmap, GDILineOn24BitIncludesItsEndPixel) {
  TVCLBitmap B;
  B.SetFMXPixelFormat(TPixelFormat::BGR);
  B.SetSize(16, 3);
  B.DrawLine(0xFFFFFFFF, 0, 0, 10, 0);
  for (int32_t X = 0; X <= 10; ++X) EXPECT_EQ(Px(B, X, 0), (std::vector<int>{255, 255, 255})) << X;
  EXPECT_EQ(Px(B, 11, 0), (std::vector<int>{0, 0, 0}));
  // Plain GDI leaves out a line's last pixel, so a line from a point to itself would draw nothing;
  // here that pixel is painted.
  B.DrawLineGDI(0x0000FF, 3, 2, 3, 2);  // a point
  EXPECT_EQ(Px(B, 3, 2), (std::vector<int>{0, 0, 255}));
}

TEST(VCLBitmap, AntiAliasedRectangleIsDrawnAtTheOriginWithTheRectanglesSize) {
  TVCLBitmap B;
  B.SetSize(30, 20);
  B.Clear();
  // The rectangle measures 20 × 10, so at the origin it covers about (0, 0) to (20, 10). Pixel (1,
  // 1) is painted though it lies outside R, and (21, 5) and (5, 11) stay empty though they lie
  // inside it.
  B.DrawRectangle(0xFF00FF00, 0xFF00FF00, TRectF(5, 5, 25, 15), 1, 0);
  EXPECT_EQ(Px(B, 1, 1)[3], 255);
  EXPECT_EQ(Px(B, 18, 8)[3], 255);
  EXPECT_EQ(Px(B, 10, 5)[1], 255);
  EXPECT_EQ(Px(B, 21, 5)[3], 0);
  EXPECT_EQ(Px(B, 5, 11)[3], 0);
  // The GDI path (24-bit) draws over R itself.
  TVCLBitmap C;
  C.SetFMXPixelFormat(TPixelFormat::BGR);
  C.SetSize(30, 20);
  // Neither the 3 nor the 4 shows in the result: the corner (5, 5) has the pen colour and (6, 6),
  // one pixel in, already the brush. The right and bottom edges are exclusive, so (24, 14) is the
  // last pixel drawn.
  C.DrawRectangle(0xFFFF0000, 0xFF0000FF, TRectF(5, 5, 25, 15), 3, 4);
  EXPECT_EQ(Px(C, 5, 5), (std::vector<int>{0, 0, 255}));  // pen, width 1
  EXPECT_EQ(Px(C, 6, 6), (std::vector<int>{255, 0, 0}));  // brush
  EXPECT_EQ(Px(C, 24, 14), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Px(C, 25, 15), (std::vector<int>{0, 0, 0}));
  C.DrawRectangle(0xFFFFFFFF, 0xFFFFFFFF, TRectF(0, 0, 0, 10), 1, 0);  // zero width: nothing
  EXPECT_EQ(Px(C, 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST(VCLBitmap, GDIPolygonCircleAndCaret) {
  TVCLBitmap B;
  B.SetFMXPixelFormat(TPixelFormat::BGR);
  B.SetSize(20, 20);
  B.DrawPolygon(0xFFFF0000, 0xFF00FF00, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}, 1);
  EXPECT_EQ(Px(B, 2, 2), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Px(B, 7, 7), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(Px(B, 14, 7), (std::vector<int>{0, 0, 0}));
  TVCLBitmap C;
  C.SetFMXPixelFormat(TPixelFormat::BGR);
  C.SetSize(20, 20);
  C.DrawCircle(0xFFFF0000, 0xFF0000FF, TRectF(0, 0, 20, 20), 1);
  EXPECT_EQ(Px(C, 10, 10), (std::vector<int>{255, 0, 0}));
  // The corner is about 13 pixels from the centre of a circle of radius 10, so it keeps the
  // background.
  EXPECT_EQ(Px(C, 0, 0), (std::vector<int>{0, 0, 0}));
  C.DrawCaretGDI(0x00FF00, {1, 18}, {4, 15}, {7, 18});
  EXPECT_EQ(Px(C, 4, 15), (std::vector<int>{0, 255, 0}));
}

// A 32-bit source of 2 × 1 pixels: opaque blue, then half-transparent red (premultiplied).
std::unique_ptr<TVCLBitmap> TwoPixelSource() {
  auto S = std::make_unique<TVCLBitmap>();
  S->SetSize(2, 1);
  // Bytes run B, G, R, A; the second pixel's red is already scaled by its alpha of 128.
  const uint8_t P[8] = {255, 0, 0, 255, 0, 0, 128, 128};
  std::memcpy(S->ScanLine(0), P, 8);
  return S;
}

TEST(VCLBitmap, DrawBitmapAlphaBlendsInPlaceOrTilesANarrowSourceInSoftware) {
  auto Src = TwoPixelSource();
  TVCLBitmap Dest;
  Dest.SetFMXPixelFormat(TPixelFormat::BGR);
  Dest.SetSize(6, 1);
  Dest.ClearRect(TRect(0, 0, 6, 1), 0xFF00FF00);  // green
  // AlphaBlend path: the source covers the area.
  GDICanvasDrawBitmapAlpha(Dest.Canvas(), 0, 0, 2, 1, *Src);
  EXPECT_EQ(Px(Dest, 0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Px(Dest, 1, 0), (std::vector<int>{0, 127, 128}));  // 128 + 255 × 127/255
  // Software path: six pixels wide from a two-pixel source repeats it.
  Dest.ClearRect(TRect(0, 0, 6, 1), 0xFF00FF00);
  // The shift rounds down: -32640 >> 8 is -128, which is why green ends at 127. Red, premultiplied
  // already, is scaled by alpha once more: 128 × 128 >> 8 = 64.
  GDICanvasDrawBitmapAlpha(Dest.Canvas(), 0, 0, 6, 1, *Src);
  // 0 + (255 × 255 >> 8) = 254 for the opaque blue pixel, as the formula gives.
  for (int32_t X : {0, 2, 4}) EXPECT_EQ(Px(Dest, X, 0), (std::vector<int>{254, 0, 0})) << X;
  // d + ((s - d) × sa) >> 8: green 255 → 255 + ((0 - 255) × 128 >> 8) = 127; red 0 → 64.
  for (int32_t X : {1, 3, 5}) EXPECT_EQ(Px(Dest, X, 0), (std::vector<int>{0, 127, 64})) << X;
}

TEST(VCLBitmap, BlendFromOn32BitAlsoBlendsAlpha) {
  auto Src = TwoPixelSource();
  TVCLBitmap Dest;
  Dest.SetSize(4, 1);
  Dest.Clear(TAlphaColor(0));
  // Starting at source column 1 leaves one column to repeat, so the blue pixel never appears. Red
  // is scaled to 64 as in the software path above, but alpha arrives as the source's full 128.
  Dest.BlendFrom(*Src, 1, 0);  // AlphaBlend refuses (source narrower): tiled column 1
  for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Px(Dest, X, 0), (std::vector<int>{0, 0, 64, 128})) << X;
}

TEST(VCLBitmap, AlphaBlendWithFallback) {
  auto Src = TwoPixelSource();
  TVCLBitmap Dest;
  Dest.SetSize(2, 1);
  Dest.Clear(0xFF00FF00);
  // A constant alpha of 0 still returns true: the result tells that the blend was accepted, not
  // that pixels changed.
  EXPECT_TRUE(AlphaBlendWithFallback(&Dest.Canvas(), 0, 0, 2, 1, &Src->Canvas(), 0, 0, 2, 1, 0));
  EXPECT_EQ(Px(Dest, 0, 0), (std::vector<int>{0, 255, 0, 255}));
  // Two columns from source column 1 run past the two-pixel source, so both attempts are refused.
  EXPECT_FALSE(AlphaBlendWithFallback(&Dest.Canvas(), 0, 0, 2, 1, &Src->Canvas(), 1, 0, 2, 1, 255));
  // A 24-bit source has no per-pixel alpha: the second call, constant alpha only, blends.
  TVCLBitmap Src24;
  Src24.SetFMXPixelFormat(TPixelFormat::BGR);
  Src24.SetSize(2, 1);
  Src24.ClearRect(TRect(0, 0, 2, 1), 0xFFFF0000);
  EXPECT_TRUE(AlphaBlendWithFallback(&Dest.Canvas(), 0, 0, 2, 1, &Src24.Canvas(), 0, 0, 2, 1, 255));
  EXPECT_EQ(Px(Dest, 1, 0), (std::vector<int>{0, 0, 255, 255}));
}

TEST(VCLBitmap, RectangleAlphaOnAGDICanvasLandsAtItsPosition) {
  TVCLBitmap Dest;
  Dest.SetFMXPixelFormat(TPixelFormat::BGR);
  Dest.SetSize(20, 20);
  GDICanvasDrawRectangleAlpha(Dest.Canvas(), 0xFFFFFFFF, 0xFFFFFFFF, TRect(10, 10, 16, 14), 1, 0);
  // The rectangle spans columns 10 to 15 and rows 10 to 13, so (12, 12) is inside it and (17, 12)
  // is past its right edge.
  EXPECT_EQ(Px(Dest, 12, 12), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(Px(Dest, 5, 5), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Px(Dest, 17, 12), (std::vector<int>{0, 0, 0}));
}

TEST(VCLBitmap, ResizeThumbnailAndResampleFromTheClassLibrarysBitmap) {
  TVCLBitmap B;
  B.Resize(8, 4);  // empty: only the size
  EXPECT_EQ(B.Width(), 8);
  B.Clear(0xFF336699);
  // The picture is one flat colour, so resampling cannot alter it and the check needs no
  // tolerance.
  std::unique_ptr<TVCLBitmap> T = B.CreateThumbnail(4, 2);
  EXPECT_EQ(T->PixelFormat(), Vcl::pf32bit);
  EXPECT_EQ(Px(*T, 3, 1), (std::vector<int>{0x99, 0x66, 0x33, 255}));
  B.Resize(2, 2);
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(Px(B, 1, 1), (std::vector<int>{0x99, 0x66, 0x33, 255}));

  ::TBitmap F(3, 3);
  F.Clear(0xFF102030);
  B.ResampleBitmap(&F, rqLow);
  EXPECT_EQ(Px(B, 0, 0), (std::vector<int>{0x30, 0x20, 0x10, 255}));
  // The argument is accepted as a plain TObject, so its type is only sorted out at run time.
  TObject Other;
  B.ResampleBitmap(&Other, rqLow);  // not a bitmap: nothing
  // Mapping an empty bitmap raises, as the map test shows; here the exception must not escape, and
  // B must keep its earlier pixels.
  TVCLBitmap Empty;
  B.ResampleBitmap(Empty, rqLow);  // map fails: nothing
  EXPECT_EQ(Px(B, 0, 0), (std::vector<int>{0x30, 0x20, 0x10, 255}));
}

}  // namespace
