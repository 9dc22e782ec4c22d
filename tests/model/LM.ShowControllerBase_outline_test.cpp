// The outline surfaces of selection frames and element borders, read back channel by channel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "FMX.Codecs.h"
#include "LM.ShowControllerBase.h"
#include "TestShowController.h"

#ifndef LMR_TEST_BINARY_DIR
#error "LMR_TEST_BINARY_DIR must name the build folder"
#endif

namespace {

namespace fs = std::filesystem;
using lmrtest::TTestShowController;

// AGG's edges are anti-aliased: channels within this of the expected value.
constexpr int kTolerance = 2;

fs::path OutputDir() {
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  return Dir;
}

std::string Hex(uint32_t V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%08X", V);
  return Buf;
}

// Each channel (premultiplied BGRA word 0xAARRGGBB) within the tolerance.
::testing::AssertionResult ChannelsNear(uint32_t Got, uint32_t Want, int Tolerance = kTolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int G = int((Got >> Shift) & 0xFF), W = int((Want >> Shift) & 0xFF);
    if (std::abs(G - W) > Tolerance)
      return ::testing::AssertionFailure() << "pixel " << Hex(Got) << ", wanted " << Hex(Want);
  }
  return ::testing::AssertionSuccess();
}

uint8_t Alpha(const TBitmapSurface& S, int32_t X, int32_t Y) { return uint8_t(S.Pixel(X, Y) >> 24); }

// Copies Src into Dst at (X, Y).
void Blit(TBitmapSurface& Dst, const TBitmapSurface& Src, int32_t X, int32_t Y) {
  for (int32_t Row = 0; Row < Src.Height(); ++Row)
    std::memcpy(Dst.Scanline(Y + Row) + X * 4, Src.Scanline(Row), size_t(Src.Width()) * 4);
}

constexpr TAlphaColor Green = 0xFF00FF00;
constexpr TAlphaColor HalfRed = 0x80FF0000;  // premultiplied 0x80800000

}  // namespace

// A 40 x 30 rectangle at (10, 20), line width 4, padding 4: the surface is 48 x 38, placed at
// the rectangle's top-left less the padding; a padding ring, then the stroke, then the fill.
TEST(ShowControllerOutline, SurfaceOfARectangleHasPaddingStrokeAndFill) {
  TTestShowController C;
  TkvVectorRectF R(TPointF(10, 20), 40, 30);
  float Cut = 0;
  auto S = C.CreateOutlineSurface(&R, Green, HalfRed, 4, ebjMitter, 4, 0, &Cut, false, nullptr);
  ASSERT_NE(S, nullptr);
  EXPECT_FLOAT_EQ(Cut, 14);
  EXPECT_EQ(S->Width(), 48);
  EXPECT_EQ(S->Height(), 38);
  EXPECT_FLOAT_EQ(R.Left, 6);
  EXPECT_FLOAT_EQ(R.Top, 16);
  EXPECT_FLOAT_EQ(R.Width, 48);
  EXPECT_FLOAT_EQ(R.Height, 38);
  struct Probe {
    const char* Where;
    int32_t X, Y;
    uint32_t Want;
  };
  const Probe Probes[] = {
      {"padding, left", 2, 19, 0},
      {"padding, top", 24, 1, 0},
      {"padding, bottom right", 46, 36, 0},
      {"stroke, left", 5, 19, Green},
      {"stroke, right", 42, 19, Green},
      {"stroke, top", 24, 6, Green},
      {"stroke, bottom", 24, 32, Green},
      {"fill", 24, 19, 0x80800000},
      {"fill next to the stroke", 8, 19, 0x80800000},
  };
  for (const Probe& P : Probes) {
    SCOPED_TRACE(P.Where);
    EXPECT_TRUE(ChannelsNear(S->Pixel(P.X, P.Y), P.Want));
  }
}

// The three joins: a mitre corner is square, a round one (the path itself rounded with radius
// 2) and a bevel leave the corner pixel empty; the middle of an edge is the same for all.
TEST(ShowControllerOutline, JoinsShapeTheCorners) {
  TTestShowController C;
  struct Case {
    TkvElementBorderJoin Join;
    bool CornerFilled;
  };
  const Case Cases[] = {{ebjMitter, true}, {ebjRound, false}, {ebjBevel, false}};
  TBitmapSurface Sheet(3 * 52, 42);
  Sheet.Clear(0xFF202020);
  int32_t X = 2;
  for (const Case& K : Cases) {
    SCOPED_TRACE(int(K.Join));
    TkvVectorRectF R(TPointF(0, 0), 40, 30);
    auto S = C.CreateOutlineSurface(&R, 0xFFFFFFFF, 0, 4, K.Join, 4, 0, nullptr, false, nullptr);
    ASSERT_NE(S, nullptr);
    if (K.CornerFilled)
      EXPECT_TRUE(ChannelsNear(S->Pixel(4, 4), 0xFFFFFFFF));
    else
      EXPECT_LT(Alpha(*S, 4, 4), 40);
    EXPECT_TRUE(ChannelsNear(S->Pixel(5, 19), 0xFFFFFFFF));
    EXPECT_TRUE(ChannelsNear(S->Pixel(24, 19), 0));  // no fill colour
    Blit(Sheet, *S, X, 2);
    X += 52;
  }
  EXPECT_TRUE(
      TBitmapCodecManager::SaveToFile(UTF8ToUTF16((OutputDir() / "outline-surface.png").string()), Sheet.Data()));
}

TEST(ShowControllerOutline, WithoutARectangleTheSurfaceIsASquare) {
  TTestShowController C;
  struct Case {
    float LineWidth;
    int32_t Padding;
    int32_t Side;
    float Cut;
  };
  // Side 3 x max(ceil(width), 4) + 4 x padding + 6; cut 2 x padding + max(ceil(width), 4) + 2.
  const Case Cases[] = {{4, 4, 34, 14}, {1, 4, 34, 14}, {6.5f, 4, 43, 17}, {2, 0, 18, 6}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.LineWidth);
    float Cut = 0;
    auto S = C.CreateOutlineSurface(nullptr, Green, 0, K.LineWidth, ebjMitter, K.Padding, 0, &Cut, false, nullptr);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Width(), K.Side);
    EXPECT_EQ(S->Height(), K.Side);
    EXPECT_FLOAT_EQ(Cut, K.Cut);
  }
  // An empty rectangle counts as none.
  TkvVectorRectF Empty(TPointF(5, 5), 0, 10);
  auto S = C.CreateOutlineSurface(&Empty, Green, 0, 4, ebjMitter, 4, 0, nullptr, false, nullptr);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Width(), 34);
  EXPECT_FLOAT_EQ(Empty.Left, 1);
  EXPECT_FLOAT_EQ(Empty.Width, 34);
}

// A turned outline grows its surface to the turned rectangle and keeps the stroke centred in it.
TEST(ShowControllerOutline, TurnedSurfaceGrowsToTheTurnedRectangle) {
  TTestShowController C;
  {
    TkvVectorRectF R(TPointF(10, 20), 40, 30);
    auto S = C.CreateOutlineSurface(&R, Green, HalfRed, 4, ebjMitter, 4, 90, nullptr, false, nullptr);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Width(), 38);
    EXPECT_EQ(S->Height(), 48);
    // The stroke of the 40-wide side now runs down the left, 5 from the top.
    EXPECT_TRUE(ChannelsNear(S->Pixel(5, 24), Green));
    EXPECT_TRUE(ChannelsNear(S->Pixel(1, 24), 0));
    EXPECT_TRUE(ChannelsNear(S->Pixel(19, 24), 0x80800000));
    EXPECT_TRUE(ChannelsNear(S->Pixel(19, 5), Green));
  }
  {
    TkvVectorRectF R(TPointF(10, 20), 40, 30);
    auto S = C.CreateOutlineSurface(&R, Green, HalfRed, 4, ebjMitter, 4, 30, nullptr, false, nullptr);
    ASSERT_NE(S, nullptr);
    // 48 x 38 turned by 30 degrees: 48 cos 30 + 38 sin 30 by 48 sin 30 + 38 cos 30.
    EXPECT_EQ(S->Width(), 61);
    EXPECT_EQ(S->Height(), 57);
    EXPECT_NEAR(R.Width, 48 * std::cos(M_PI / 6) + 38 * 0.5, 1e-3);
    EXPECT_FLOAT_EQ(R.Left, 6);
    EXPECT_TRUE(ChannelsNear(S->Pixel(30, 28), 0x80800000));  // the centre is filled
    EXPECT_TRUE(ChannelsNear(S->Pixel(0, 0), 0));             // the corners of the grown surface are empty
    EXPECT_TRUE(ChannelsNear(S->Pixel(60, 56), 0));
  }
}

// Measuring keeps no surface and gives the difference between the turned rectangle and the
// turned stroke: none for mitre corners, 2 x (2 + width / 2) x (cos 30 + sin 30 - 1) on each
// axis for rounded ones.
TEST(ShowControllerOutline, MeasuringATurnedOutlineGivesTheCornerOffset) {
  TTestShowController C;
  const double Rho = 2 + 4 / 2.0;
  const double RoundOffset = 2 * Rho * (std::cos(M_PI / 6) + std::sin(M_PI / 6) - 1);
  struct Case {
    TkvElementBorderJoin Join;
    double Offset;
  };
  const Case Cases[] = {{ebjMitter, 0}, {ebjRound, RoundOffset}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(int(K.Join));
    TkvVectorRectF R(TPointF(10, 20), 40, 30);
    TPointF Offset(-1, -1);
    float Cut = 0;
    auto S = C.CreateOutlineSurface(&R, Green, 0, 4, K.Join, 4, 30, &Cut, true, &Offset);
    EXPECT_EQ(S, nullptr);
    EXPECT_FLOAT_EQ(Cut, 14);
    EXPECT_NEAR(Offset.X, K.Offset, 0.15);
    EXPECT_NEAR(Offset.Y, K.Offset, 0.15);
    EXPECT_FLOAT_EQ(R.Left, 6);
  }
}

// Geometry read from a package may be anything: nothing finite or nothing that fits a texture
// makes no surface.
TEST(ShowControllerOutline, NonFiniteOrOversizedOutlinesMakeNoSurface) {
  TTestShowController C;
  const float NaN = std::numeric_limits<float>::quiet_NaN(), Inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* Name;
    bool HasRect;
    TkvVectorRectF Rect;
    float LineWidth;
    int32_t Padding;
    int32_t Rotation;
  };
  const Case Cases[] = {
      {"line width NaN", true, TkvVectorRectF(TPointF(0, 0), 40, 30), NaN, 4, 0},
      {"line width infinite", false, {}, Inf, 4, 0},
      {"width infinite", true, TkvVectorRectF(TPointF(0, 0), Inf, 30), 4, 4, 0},
      {"left NaN", true, TkvVectorRectF(TPointF(NaN, 0), 40, 30), 4, 4, 0},
      {"wider than a texture", true, TkvVectorRectF(TPointF(0, 0), 9000, 10), 4, 4, 0},
      {"turned past a texture", true, TkvVectorRectF(TPointF(0, 0), 6000, 6000), 4, 4, 45},
      {"padding past a texture", false, {}, 4, 3000, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TkvVectorRectF R = K.Rect;
    auto S = C.CreateOutlineSurface(K.HasRect ? &R : nullptr, Green, 0, K.LineWidth, ebjMitter, K.Padding, K.Rotation,
                                    nullptr, false, nullptr);
    EXPECT_EQ(S, nullptr);
    Ref<IkvTexture> T;
    R = K.Rect;
    C.CreateOutlineTexture(T, K.HasRect ? &R : nullptr, Green, 0, K.LineWidth, ebjMitter, K.Padding, K.Rotation,
                           nullptr, false, nullptr);
    EXPECT_EQ(T, nullptr);
  }
  // The largest frame still fits.
  TkvVectorRectF R(TPointF(0, 0), 8000, 8000);
  EXPECT_NE(C.CreateOutlineSurface(&R, Green, 0, 4, ebjMitter, 4, 0, nullptr, false, nullptr), nullptr);
}
