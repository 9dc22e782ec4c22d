// The outline surfaces of selection frames and element borders, read back channel by channel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "../uses/render/ContextDX9TestSupport.h"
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

namespace {

// Straight colour Src (0xAARRGGBB) blended over an opaque channel value.
int Over(int Dst, uint32_t Src, int Shift) {
  const double A = double(Src >> 24) / 255.0;
  return int(std::lround(double((Src >> Shift) & 0xFF) * A + Dst * (1 - A)));
}

uint32_t Grey(int V) { return 0xFF000000u | uint32_t(V) << 16 | uint32_t(V) << 8 | uint32_t(V); }

uint32_t PixelOf(const std::vector<uint32_t>& Px, int32_t Width, int32_t X, int32_t Y) {
  return Px[size_t(Y) * size_t(Width) + size_t(X)];
}

}  // namespace

// Selection frames on a real GL context: the white outline texture tinted twice. Over mid grey
// a plain frame is 0x4FFFFFFF then 0x4F000000 at the same place; a caret frame 0xFFBBBBBB, then
// 0x1F000000 half a pixel on. Inside and outside the line the grey stays.
TEST(ShowControllerOutline, SelectionFramesTintTheOutlineTwice) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_NE(Renderer.FContext, nullptr);
  TTestShowController C(&Renderer);
  constexpr int32_t W = 120, H = 60;
  constexpr int Bg = 128;
  const TkvVectorRectF Plain(TPointF(10, 10), 40, 30), Caret(TPointF(70, 10), 40, 30);
  const std::vector<uint32_t> Px = Renderer.Render(W, H, Grey(Bg), [&] {
    C.PaintSelectionFrame(Plain, 2, 0, Plain, false, false);
    C.PaintSelectionFrame(Caret, 2, 0, Caret, true, false);
  });
  ASSERT_EQ(Px.size(), size_t(W * H));

  const int PlainLine = Over(Over(Bg, 0x4FFFFFFF, 0), 0x4F000000, 0);
  // The caret's second, darker pass lies half a pixel on: a pixel well inside both lines gets both.
  const int CaretLine = Over(Over(Bg, 0xFFBBBBBB, 0), 0x1F000000, 0);
  struct Probe {
    const char* Where;
    int32_t X, Y;
    int Want;
  };
  const Probe Probes[] = {
      {"plain, left line", 10, 25, PlainLine},
      {"plain, top line", 30, 10, PlainLine},
      {"plain, right line", 49, 25, PlainLine},
      {"plain, bottom line", 30, 39, PlainLine},
      {"plain, inside", 30, 25, Bg},
      {"plain, outside", 7, 25, Bg},
      {"caret, left line", 71, 25, CaretLine},
      {"caret, bottom line", 90, 39, CaretLine},
      {"caret, inside", 90, 25, Bg},
      {"between the frames", 60, 25, Bg},
  };
  for (const Probe& P : Probes) {
    SCOPED_TRACE(P.Where);
    EXPECT_TRUE(ChannelsNear(PixelOf(Px, W, P.X, P.Y), Grey(P.Want), 3));
  }

  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(
      TBitmapCodecManager::SaveToFile(UTF8ToUTF16((OutputDir() / "selection-frames.png").string()), Out.Data()));
}

// A frame wider or higher than 8000 pixels is not drawn; without a context nothing is drawn.
TEST(ShowControllerOutline, OversizedFramesAreNotDrawn) {
  lmrtest::TTestRenderer Renderer;
  TTestShowController C(&Renderer);
  constexpr int32_t W = 32, H = 32;
  const std::vector<uint32_t> Px = Renderer.Render(W, H, Grey(128), [&] {
    C.PaintSelectionFrame(TkvVectorRectF(TPointF(2, 2), 8000.5f, 20), 2, 0, TkvVectorRectF(TPointF(2, 2), 20, 20),
                          false, false);
    C.PaintSelectionFrame(TkvVectorRectF(TPointF(2, 2), 20, 8001), 2, 0, TkvVectorRectF(TPointF(2, 2), 20, 20), true,
                          false);
  });
  for (uint32_t P : Px) ASSERT_TRUE(ChannelsNear(P, Grey(128), 0));

  TTestShowController NoContext;
  Ref<IkvTexture> T;
  TkvVectorRectF R(TPointF(0, 0), 10, 10);
  NoContext.CreateOutlineTexture(T, &R, 0xFFFFFFFF, 0, 2, ebjMitter, 4, 0, nullptr, false, nullptr);
  EXPECT_EQ(T, nullptr);
  NoContext.PaintSelectionFrame(R, 2, 0, R, false, false);  // nothing to draw on: no fault
}

// The textures element painters ask the controller for are real textures of its context, made
// once: the 16 x 16 checkerboard tile and the two icons; none without a context.
TEST(ShowControllerOutline, CheckerboardTileAndIconsAreTexturesOfTheContext) {
  lmrtest::TTestRenderer Renderer;
  TTestShowController C(&Renderer);
  const Ref<IkvTexture> Tile = C.GetCheckerBoardTexture();
  ASSERT_NE(Tile, nullptr);
  EXPECT_EQ(C.GetCheckerBoardTexture(), Tile);
  ASSERT_EQ(Tile->GetWidth(), 16u);
  ASSERT_EQ(Tile->GetHeight(), 16u);
  const std::vector<uint32_t> Px = dx9test::ReadTexture(Tile);
  ASSERT_EQ(Px.size(), 256u);
  struct Probe {
    int32_t X, Y;
    uint32_t Want;
  };
  const Probe Probes[] = {{0, 0, 0xFF141414}, {7, 7, 0xFF141414},  {8, 0, 0xFF000000}, {15, 7, 0xFF000000},
                          {0, 8, 0xFF000000}, {7, 15, 0xFF000000}, {8, 8, 0xFF141414}, {15, 15, 0xFF141414}};
  for (const Probe& P : Probes) {
    SCOPED_TRACE(std::to_string(P.X) + "," + std::to_string(P.Y));
    EXPECT_TRUE(ChannelsNear(PixelOf(Px, 16, P.X, P.Y), P.Want, 0));
  }

  const Ref<IkvTexture> Rotate = C.RotateIconTexture(), Locked = C.LockedSizerIconTexture();
  ASSERT_NE(Rotate, nullptr);
  ASSERT_NE(Locked, nullptr);
  EXPECT_NE(Rotate, Locked);
  EXPECT_EQ(C.RotateIconTexture(), Rotate);
  const std::vector<uint32_t> R = dx9test::ReadTexture(Rotate), L = dx9test::ReadTexture(Locked);
  EXPECT_EQ(PixelOf(R, 8, 0, 0), 0u);           // outside the ring
  EXPECT_EQ(PixelOf(R, 8, 1, 3), 0xFFFFFFFFu);  // on it
  EXPECT_EQ(PixelOf(L, 8, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelOf(L, 8, 4, 4), 0xFFFF8000u);

  TTestShowController NoContext;
  EXPECT_EQ(NoContext.GetCheckerBoardTexture(), nullptr);
  EXPECT_EQ(NoContext.RotateIconTexture(), nullptr);
}

// A tinted texture is the texture times the tint, turned about the rotation rectangle: the
// white top half of a texture turned a quarter clockwise lies on the right, tinted red.
TEST(ShowControllerOutline, TintedTextureIsMultipliedAndTurned) {
  lmrtest::TTestRenderer Renderer;
  TTestShowController C(&Renderer);
  TBitmapSurface Half(8, 8);
  Half.Clear(0);
  for (int32_t Y = 0; Y < 4; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Half.Scanline(Y));
    for (int32_t X = 0; X < 8; ++X) Row[X] = 0xFFFFFFFF;
  }
  const Ref<IkvTexture> T = Renderer.FContext->CreateTexture(&Half, {rtTexture}, nullptr);
  ASSERT_NE(T, nullptr);
  constexpr int32_t W = 32, H = 32;
  const TkvVectorRectF R(TPointF(8, 8), 16, 16);
  const std::vector<uint32_t> Px =
      Renderer.Render(W, H, 0xFF000000, [&] { C.DrawTintedTexture(R, T, 0xFFFF0000, false, 90, R, false); });
  EXPECT_TRUE(ChannelsNear(PixelOf(Px, W, 20, 16), 0xFFFF0000));  // right half: the white top, red
  EXPECT_TRUE(ChannelsNear(PixelOf(Px, W, 11, 16), 0xFF000000));  // left half: the empty bottom
  EXPECT_TRUE(ChannelsNear(PixelOf(Px, W, 16, 4), 0xFF000000));   // outside the rectangle

  // Without a context nothing is drawn and nothing fails.
  TTestShowController NoContext;
  NoContext.DrawTintedTexture(R, T, 0xFFFF0000, false, 0, R, false);
}
