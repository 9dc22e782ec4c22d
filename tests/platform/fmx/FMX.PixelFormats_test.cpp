/*
 * Packs 32-bit colours, with alpha in the top byte and then red, green and blue, into pixel
 * formats and reads them back. The checks go from the size table through exact byte layouts to a
 * round trip that allows for the bits each format drops. Premultiplied alpha and rows of pixels
 * follow, the rows first through the scanline calls and then through a TBitmapData laid over the
 * test's own memory.
 */
#include "FMX.PixelFormats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The index is the ordinal of TPixelFormat, so Expected needs an entry for each ordinal below
// PixelFormatCount. The last two checks pin the order: L at 13 takes 1 byte, RGBA32F at 23 takes
// 16.
TEST(FMXPixelFormats, BytesPerPixelTable) {
  const int32_t Expected[] = {0, 3, 4, 3, 4, 8, 2, 2, 2, 2, 2, 4, 4, 1, 2, 1, 2, 1, 2, 4, 8, 4, 8, 16};
  for (int i = 0; i < PixelFormatCount; ++i) EXPECT_EQ(PixelFormatBytesPerPixel(TPixelFormat(i)), Expected[i]) << i;
  EXPECT_EQ(int(TPixelFormat::RGBA32F), 23);
  EXPECT_EQ(int(TPixelFormat::L), 13);
}

TEST(FMXPixelFormats, ByteLayouts) {
  uint8_t B[16];
  AlphaColorToPixel(0x80112233, B, TPixelFormat::BGRA);
  EXPECT_EQ(std::memcmp(B, "\x33\x22\x11\x80", 4), 0);
  AlphaColorToPixel(0x80112233, B, TPixelFormat::RGBA);
  EXPECT_EQ(std::memcmp(B, "\x11\x22\x33\x80", 4), 0);
  AlphaColorToPixel(0xFF112233, B, TPixelFormat::RGB);
  EXPECT_EQ(std::memcmp(B, "\x11\x22\x33", 3), 0);
  AlphaColorToPixel(0xFFFF0000, B, TPixelFormat::BGR_565);  // red in the top bits of a LE word
  EXPECT_EQ(B[0], 0x00);
  EXPECT_EQ(B[1], 0xF8);
  AlphaColorToPixel(0xFF0000FF, B, TPixelFormat::BGR_565);
  EXPECT_EQ(B[0], 0x1F);
  AlphaColorToPixel(0x00FF0000, B, TPixelFormat::BGRA4);
  EXPECT_EQ(B[0] | (B[1] << 8), 0x0F00);
  AlphaColorToPixel(0xFFFF0000, B, TPixelFormat::BGR10_A2);
  EXPECT_EQ(B[3], 0xFF);  // alpha 3 in bits 30-31, red 1023 in bits 20-29
  EXPECT_EQ(B[2], 0xF0);
  AlphaColorToPixel(0xFFFF0000, B, TPixelFormat::RGB10_A2);
  EXPECT_EQ(B[0], 0xFF);
  EXPECT_EQ(B[1] & 3, 3);
  // Alpha goes in the high nibble and luminance in the low one: 0x80 becomes 8 and white becomes
  // F.
  AlphaColorToPixel(0x80FFFFFF, B, TPixelFormat::LA4);
  EXPECT_EQ(B[0], 0x8F);
  AlphaColorToPixel(0xFFFFFFFF, B, TPixelFormat::RGBA16F);
  EXPECT_EQ(B[0] | (B[1] << 8), 0x3C00);  // half 1.0
  AlphaColorToPixel(0x7F000000, B, TPixelFormat::A);
  EXPECT_EQ(B[0], 0x7F);
  EXPECT_EQ(PixelToAlphaColor(B, TPixelFormat::A), 0x7F000000u);
  AlphaColorToPixel(0xFFFFFFFF, B, TPixelFormat::L16);
  EXPECT_EQ(B[0] | (B[1] << 8), 0xFFFF);
}

TEST(FMXPixelFormats, RoundTripEveryFormat) {
  const TAlphaColor Colours[] = {0xFF000000, 0xFFFFFFFF, 0x80FF0000, 0xFF00FF00,
                                 0x400000FF, 0xFF336699, 0x00000000, 0xC0A08060};
  // Starts at 1 because ordinal 0 has no bytes to write or read back.
  for (int i = 1; i < PixelFormatCount; ++i) {
    const TPixelFormat F = TPixelFormat(i);
    for (TAlphaColor C : Colours) {
      uint8_t B[16] = {};
      AlphaColorToPixel(C, B, F);
      const TAlphaColorRec In(C), Out(PixelToAlphaColor(B, F));
      int Tol = 0;
      // The tolerance is about half a quantisation step, rounded up. Five bits give steps of
      // 255/31, about 8.2, so rounding is off by up to 4.1; four bits give steps of 17 and an
      // error of up to 8.5.
      switch (F) {
        case TPixelFormat::BGR_565:
        case TPixelFormat::BGR5:
        case TPixelFormat::BGR5_A1: Tol = 5; break;
        case TPixelFormat::BGRA4:
        case TPixelFormat::BGR4:
        case TPixelFormat::LA4: Tol = 9; break;
        default: Tol = 0;
      }
      const bool Grey = F == TPixelFormat::L || F == TPixelFormat::LA || F == TPixelFormat::LA4 ||
                        F == TPixelFormat::L16 || F == TPixelFormat::A;
      const bool RedOnly = F == TPixelFormat::R16F || F == TPixelFormat::R32F;
      const bool RedGreen = F == TPixelFormat::RG16F || F == TPixelFormat::RG32F;
      const bool HasAlpha = F == TPixelFormat::RGBA || F == TPixelFormat::BGRA || F == TPixelFormat::RGBA16 ||
                            F == TPixelFormat::BGRA4 || F == TPixelFormat::BGR10_A2 || F == TPixelFormat::RGB10_A2 ||
                            F == TPixelFormat::LA || F == TPixelFormat::LA4 || F == TPixelFormat::A ||
                            F == TPixelFormat::RGBA16F || F == TPixelFormat::RGBA32F;
      if (!Grey) {
        EXPECT_LE(std::abs(In.R - Out.R), Tol) << i << " " << std::hex << C;
        if (!RedOnly) {
          EXPECT_LE(std::abs(In.G - Out.G), Tol) << i << " " << std::hex << C;
        }
        if (!RedOnly && !RedGreen) {
          EXPECT_LE(std::abs(In.B - Out.B), Tol) << i << " " << std::hex << C;
        }
      }
      // The two-bit formats must be tested before HasAlpha, which lists them too and would hold
      // them to a Tol of 0. Their step is 85: 0x80 lies about 1.5 steps up, so its neighbours 85
      // and 170 are 43 and 42 away.
      if (F == TPixelFormat::BGR10_A2 || F == TPixelFormat::RGB10_A2)
        EXPECT_LE(std::abs(In.A - Out.A), 43) << i;  // two bits of alpha
      else if (F == TPixelFormat::BGR5_A1)
        EXPECT_EQ(Out.A, In.A >= 128 ? 255 : 0) << i;
      else if (HasAlpha)
        EXPECT_LE(std::abs(In.A - Out.A), Tol) << i << " " << std::hex << C;
      else
        EXPECT_EQ(Out.A, 255) << i;
    }
  }
  // Luminance: white and black exact, pure green weighs most.
  uint8_t L = 0;
  AlphaColorToPixel(0xFF00FF00, &L, TPixelFormat::L);
  // 150 of 255 gives green a weight of about 0.59, where an equal third would give 85.
  EXPECT_EQ(L, 150);
}

TEST(FMXPixelFormats, PremultiplyRoundTripsExactly) {
  // Every premultiplied colour (channel <= alpha) survives unpremultiplying and
  // premultiplying again.
  for (uint32_t A = 0; A < 256; ++A)
    for (uint32_t C = 0; C <= A; ++C) {
      // Each channel stays at or below A, as in any premultiplied colour: A = 200 and C = 150 give
      // 150, 75 and 50. The first channel meets each alpha with each value up to it, 32896 pairs
      // in all.
      const TAlphaColor P = MakeColor(uint8_t(C), uint8_t(C / 2), uint8_t(A - C), uint8_t(A));
      ASSERT_EQ(PremultiplyAlpha(UnpremultiplyAlpha(P)), A == 0 ? 0u : P) << A << " " << C;
    }
  EXPECT_EQ(PremultiplyAlpha(0x80FFFFFF), 0x80808080u);
  EXPECT_EQ(UnpremultiplyAlpha(0x80808080), 0x80FFFFFFu);
  EXPECT_EQ(PremultiplyAlpha(0xFF123456), 0xFF123456u);
}

TEST(FMXPixelFormats, ScanlinesAndMappedData) {
  const TAlphaColor In[3] = {0xFF010203, 0x80402010, 0x00000000};
  uint8_t Row[9];
  AlphaColorToScanline(In, Row, 3, TPixelFormat::BGR);
  TAlphaColor Out[3];
  ScanlineToAlphaColor(Row, Out, 3, TPixelFormat::BGR);
  EXPECT_EQ(Out[0], 0xFF010203u);
  // BGR stores no alpha, so the 0x80 is lost and the pixel reads back opaque.
  EXPECT_EQ(Out[1], 0xFF402010u);

  uint8_t Mem[2 * 12] = {};
  TBitmapData D(3, 2, TPixelFormat::RGBA, TMapAccess::Write);
  D.Data = Mem;
  D.Pitch = 12;
  D.SetPixel(2, 1, 0x11223344);
  // Row 1 starts at byte 12 and pixel 2 lies 8 bytes further; RGBA puts red, 0x22, first.
  EXPECT_EQ(Mem[12 + 8], 0x22);
  EXPECT_EQ(D.GetPixel(2, 1), 0x11223344u);
  EXPECT_EQ(D.BytesPerLine(), 12);
  uint8_t Copy[24] = {};
  TBitmapData E(3, 2, TPixelFormat::RGBA);
  E.Data = Copy;
  E.Pitch = 12;
  E.Copy(D);
  EXPECT_EQ(std::memcmp(Copy, Mem, 24), 0);
}

}  // namespace
