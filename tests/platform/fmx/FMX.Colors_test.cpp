#include "FMX.Colors.h"

#include <gtest/gtest.h>

#include <string>

#include "FMX.Graphics.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// Premultiplied BGRA channels within Tolerance each.
void ExpectPixel(TBitmap& B, int X, int Y, uint32_t Expected, int Tolerance, const std::string& What) {
  const uint32_t P = PixelAt(B, X, Y);
  for (int Shift = 0; Shift < 32; Shift += 8)
    EXPECT_NEAR(int((P >> Shift) & 0xFF), int((Expected >> Shift) & 0xFF), Tolerance)
        << What << " at " << X << "," << Y << ": " << std::hex << P << " vs " << Expected;
}

// A 40 × 40 box: the checkerboard's squares are 4 on a side, the top-left one light, so
// (10, 10) lies on a light square and (14, 10) on a dark one; the style's frame runs
// along the edges.
TEST(ColorBoxTest, ATranslucentColourShowsTheCheckerboardUnderIt) {
  RegisterFmxColorsClasses();
  TTestScene Scene;
  auto* Box = new TColorBox(nullptr);
  Box->SetParent(&Scene);
  Box->SetBounds(0, 0, 40, 40);
  Box->SetColor(0x80FF0000);
  TBitmap B(40, 40);
  PaintScene(Scene, B, "colorbox-translucent");
  // Half red over white: (255, 127, 127); over the grey 192: (224, 96, 96).
  ExpectPixel(B, 10, 10, 0xFFFF7F7F, 2, "over a light square");
  ExpectPixel(B, 14, 10, 0xFFE06060, 2, "over a dark square");
  ExpectPixel(B, 10, 14, 0xFFE06060, 2, "the next row starts dark");
  ExpectPixel(B, 38, 38, 0xFFFF7F7F, 2, "the last, cut square");
  ExpectPixel(B, 20, 0, 0xFF8A8A8A, 40, "the style's frame");

  Box->SetColor(0xFF00A000);
  TBitmap Opaque(40, 40);
  PaintScene(Scene, Opaque, "colorbox-opaque");
  ExpectPixel(Opaque, 10, 10, 0xFF00A000, 1, "an opaque colour hides the board");
  ExpectPixel(Opaque, 14, 10, 0xFF00A000, 1, "an opaque colour hides the board");

  Box->SetColor(0);
  TBitmap Clear(40, 40);
  PaintScene(Scene, Clear, "colorbox-clear");
  ExpectPixel(Clear, 10, 10, 0xFFFFFFFF, 1, "no colour: the light square");
  ExpectPixel(Clear, 14, 10, 0xFFC0C0C0, 1, "no colour: the dark square");
}

}  // namespace
