#include "KV.Color.HSLA.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TkvColorHSLA HSLA(float H, float S, float L, float A) { return TkvColorHSLA::Create(H, S, L, A); }

TEST(KvColorHSLA, ConvertsKnownColoursBothWays) {
  struct Case {
    TAlphaColor Color;
    float H, S, L, A;
  };
  const Case Cases[] = {
      {0xFFFF0000, 0, 1, 0.5f, 1},        {0xFF00FF00, 1.0f / 3, 1, 0.5f, 1},
      {0xFF0000FF, 2.0f / 3, 1, 0.5f, 1}, {0xFFFFFFFF, 0, 0, 1, 1},
      {0x00000000, 0, 0, 0, 0},           {0x80808080, 0, 0, 128.0f / 255, 128.0f / 255},
      {0xFFFF00FF, 5.0f / 6, 1, 0.5f, 1},  // magenta: the negative hue wraps
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Color);
    TkvColorHSLA V(C.Color);
    EXPECT_NEAR(V.H, C.H, 1e-6);
    EXPECT_NEAR(V.S, C.S, 1e-6);
    EXPECT_NEAR(V.L, C.L, 1e-6);
    EXPECT_NEAR(V.A, C.A, 1e-6);
    EXPECT_EQ(HSLA(C.H, C.S, C.L, C.A).ToAlphaColor(), C.Color);
  }
}

TEST(KvColorHSLA, EveryColourSurvivesTheRoundTrip) {
  // A coarse lattice of the RGB cube with a few odd alphas: HSL and back gives the bytes.
  for (uint32_t R = 0; R < 256; R += 15)
    for (uint32_t G = 0; G < 256; G += 17)
      for (uint32_t B = 0; B < 256; B += 5)
        for (uint32_t A : {0u, 1u, 127u, 254u, 255u}) {
          TAlphaColor C = (A << 24) | (R << 16) | (G << 8) | B;
          ASSERT_EQ(TkvColorHSLA(C).ToAlphaColor(), C) << std::hex << C;
        }
}

TEST(KvColorHSLA, CreateClampsAndEqualityIsExact) {
  TkvColorHSLA C = HSLA(-0.5f, 1.5f, 2, -1);
  EXPECT_EQ(C, HSLA(0, 1, 1, 0));
  EXPECT_EQ(TkvColorHSLA(C).Clamp(), C);
  TkvColorHSLA D = C;
  D.L = std::nextafter(1.0f, 0.0f);
  EXPECT_NE(D, C) << "no tolerance in the comparison";
}

TEST(KvColorHSLA, FromAlphaColorKeepsHueAndSaturationWhereTheyMakeNoDifference) {
  struct Case {
    const char* What;
    TkvColorHSLA Old;
    TAlphaColor Value;
    TkvColorHSLA Expected;
  };
  const float Grey = 128.0f / 255;
  const Case Cases[] = {
      {"black keeps both", HSLA(2.0f / 3, 1, 0.5f, 1), 0xFF000000, HSLA(2.0f / 3, 1, 0, 1)},
      {"white keeps both", HSLA(0.25f, 0.6f, 0.5f, 1), 0xFFFFFFFF, HSLA(0.25f, 0.6f, 1, 1)},
      {"grey keeps the hue only", HSLA(0.1f, 0.8f, 0.4f, 1), 0xFF808080, HSLA(0.1f, 0, Grey, 1)},
      {"a real colour replaces both", HSLA(0.1f, 0.8f, 0.4f, 1), 0xFF0000FF, HSLA(2.0f / 3, 1, 0.5f, 1)},
      {"transparent black keeps both, alpha 0", HSLA(0.5f, 0.5f, 0.5f, 1), 0x00000000, HSLA(0.5f, 0.5f, 0, 0)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TkvColorHSLA V = C.Old;
    V.FromAlphaColor(C.Value);
    EXPECT_NEAR(V.H, C.Expected.H, 1e-6);
    EXPECT_NEAR(V.S, C.Expected.S, 1e-6);
    EXPECT_NEAR(V.L, C.Expected.L, 1e-6);
    EXPECT_NEAR(V.A, C.Expected.A, 1e-6);
    EXPECT_EQ(V.ToAlphaColor(), C.Value);
  }
}

TEST(KvColorHSLA, LightnessThroughBlackAndBackFindsTheHueAgain) {
  TkvColorHSLA V = HSLA(0.3f, 0.7f, 0.6f, 1);
  V.FromAlphaColor(HSLA(V.H, V.S, 0, 1).ToAlphaColor());
  V.L = 0.6f;
  EXPECT_EQ(V, HSLA(0.3f, 0.7f, 0.6f, 1));
}

}  // namespace
