/*
 * Checks shape colours: conversion between RGB and hue, lightness and saturation on a 240 scale,
 * packing into one ARGB value, components far outside 0 to 255, and the independence of copies.
 * Each test builds its colours through the factory functions or the class itself and reads them
 * back through the getters, so no test depends on another.
 */
#include "KV.Shape.Color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <tuple>

namespace {

// One colour in both systems. For 100, 50, 25 the lightness is (100 + 25) × 240 / 510 = 58.8,
// stored as 59; going back from rounded values gives red 101, hence the separate Back columns.
struct THLSCase {
  int32_t R, G, B;
  int32_t H, L, S;
  int32_t BackR, BackG, BackB;  // SetHLSA of H, L, S
};

// Expected values worked out by hand on the 240 scale; the last case shows that the
// conversion loses a step on the way back.
const THLSCase HLSCases[] = {
    {255, 0, 0, 0, 120, 240, 255, 0, 0},
    {255, 255, 255, 160, 240, 0, 255, 255, 255},
    {0, 0, 0, 160, 0, 0, 0, 0, 0},
    {255, 128, 0, 20, 120, 240, 255, 128, 0},
    {128, 255, 0, 60, 120, 240, 128, 255, 0},
    {0, 255, 128, 100, 120, 240, 0, 255, 128},
    {0, 128, 255, 140, 120, 240, 0, 128, 255},
    {128, 0, 255, 180, 120, 240, 128, 0, 255},
    {255, 0, 128, 220, 120, 240, 255, 0, 128},
    {135, 206, 235, 132, 174, 171, 135, 206, 235},
    {100, 50, 25, 13, 59, 144, 101, 50, 25},
};

TEST(ShapeColor, HueLightnessSaturationBothWays) {
  for (const THLSCase& C : HLSCases) {
    SCOPED_TRACE(testing::Message() << C.R << "," << C.G << "," << C.B);
    int32_t H, L, S, A;
    ShapeColorRGBA(C.R, C.G, C.B, 77)->GetHLSA(H, L, S, A);
    EXPECT_EQ(std::tie(H, L, S, A), std::make_tuple(C.H, C.L, C.S, 77));
    int32_t R, G, B;
    ShapeColorHLSA(C.H, C.L, C.S, 9)->GetRGBA(R, G, B, A);
    EXPECT_EQ(std::tie(R, G, B, A), std::make_tuple(C.BackR, C.BackG, C.BackB, 9));
  }
}

TEST(ShapeColor, ArgbAndWindowsColours) {
  int32_t R, G, B, A;
  // The Windows value holds red in its low byte and blue in its high one: 0xEBCE87 gives red 0x87
  // = 135, green 0xCE = 206 and blue 0xEB = 235.
  ShapeColorFromColor(0xEBCE87, 0x1FF)->GetRGBA(R, G, B, A);
  EXPECT_EQ(std::tie(R, G, B, A), std::make_tuple(135, 206, 235, 255)) << "alpha keeps its low byte";

  ShapeColorFromAlphaColor(0x80102030)->GetRGBA(R, G, B, A);
  EXPECT_EQ(std::tie(R, G, B, A), std::make_tuple(0x10, 0x20, 0x30, 0x80));

  // Out-of-range components are stored as given; the ARGB value takes their low bytes.
  Ref<IkvShapeColor> Wide = ShapeColorRGBA(256 + 1, -1, 300, 511);
  Wide->GetRGBA(R, G, B, A);
  EXPECT_EQ(std::tie(R, G, B, A), std::make_tuple(257, -1, 300, 511));
  // 257 leaves 0x01, -1 leaves 0xFF, 300 leaves 0x2C and 511 leaves 0xFF.
  EXPECT_EQ(Wide->GetAlphaColor(), 0xFF01FF2Cu);

  EXPECT_EQ(TkvShapeColor::Color(1, 2, 3, 4)->GetAlphaColor(), 0x04010203u);
  Ref<IkvShapeColor> Black(new TkvShapeColor());
  EXPECT_EQ(Black->GetAlphaColor(), 0xFF000000u);
  EXPECT_FALSE(Black->GetIsClear());
  EXPECT_TRUE(ShapeColorRGBA(0, 0, 0, 0)->GetIsClear());
}

TEST(ShapeColor, ExtremeComponentsConvertWithoutOverflow) {
  struct {
    int32_t R, G, B;
  } Cases[] = {{5, -5, 0}, {INT32_MAX, INT32_MIN, 0}, {INT32_MAX, INT32_MAX, INT32_MAX}, {-300, 0, 300}};
  for (const auto& C : Cases) {
    int32_t H, L, S, A;
    ShapeColorRGBA(C.R, C.G, C.B, 1)->GetHLSA(H, L, S, A);
    int32_t R, G, B;
    ShapeColorHLSA(H, L, S, A)->GetRGBA(R, G, B, A);
    // The limit checked here is the upper one; the INT32_MIN lightness below shows that a result
    // can lie far below zero.
    EXPECT_LE(std::max({R, G, B}), 255) << C.R << "," << C.G << "," << C.B;
  }
  // Red 5 and green -5: lightness 0 and a saturation divided by zero, which saturates.
  int32_t H, L, S, A;
  ShapeColorRGBA(5, -5, 0, 1)->GetHLSA(H, L, S, A);
  EXPECT_EQ(std::tie(L, S), std::make_tuple(0, INT32_MAX));
  int32_t R, G, B;
  ShapeColorHLSA(0, INT32_MIN, 240, 0)->GetRGBA(R, G, B, A);
  EXPECT_EQ(R, INT32_MIN);
}

TEST(ShapeColor, CloneAndCopyAreIndependent) {
  Ref<IkvShapeColor> C = ShapeColorRGBA(1, 2, 3, 4);
  // Both copies are taken before C changes, so storage shared with C would show up as 9s in them.
  Ref<IkvShapeColor> K = C->Clone(), P = CopyShapeColor(C);
  C->SetRGB(9, 9, 9);
  EXPECT_EQ(K->GetAlphaColor(), 0x04010203u);
  EXPECT_EQ(P->GetAlphaColor(), 0x04010203u);
  EXPECT_EQ(C->GetAlphaColor(), 0x04090909u) << "SetRGB leaves alpha";
}

}  // namespace
