#include "FMX.Canvas.AggPas.h"

#include <gtest/gtest.h>

#include "CanvasBrushes.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Codecs.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

// The golden pictures live in the source tree; every run also writes what it drew into
// the build folder. LMR_REGENERATE_GOLDEN=1 rewrites the fixtures from this run.
#ifndef LMR_TEST_SOURCE_DIR
#error "LMR_TEST_SOURCE_DIR must name the tests folder"
#endif
#ifndef LMR_TEST_BINARY_DIR
#error "LMR_TEST_BINARY_DIR must name the build folder"
#endif

namespace {

// The path route of placed glyph outlines: every outline's points moved, one after the other.
std::unique_ptr<TPathData> PathOf(const std::vector<TPlacedGlyphOutline>& Outlines) {
  std::vector<TPathPoint> Points;
  for (const TPlacedGlyphOutline& O : Outlines)
    for (const TGlyphPathPoint& P : *O.Outline)
      Points.push_back({TPathPointKind(uint8_t(P.Verb)), TPointF{P.Point.X + O.X, P.Point.Y + O.Y}});
  auto Path = std::make_unique<TPathData>();
  Path->SetPointList(std::move(Points));
  return Path;
}

namespace fs = std::filesystem;

// Largest difference of one channel between a rendering and its fixture: PNG keeps
// straight alpha, so a premultiplied pixel comes back off by a little after the trip.
constexpr int kTolerance = 3;

fs::path GoldenDir() { return fs::path(LMR_TEST_SOURCE_DIR) / "platform" / "fmx" / "golden"; }
fs::path OutputDir() { return fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "canvas-agg"; }

uint32_t Pixel(const TBitmapData& D, int32_t X, int32_t Y) {
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
  return P;
}

uint32_t PixelAt(TBitmap& B, int32_t X, int32_t Y) {
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  const uint32_t P = Pixel(D, X, Y);
  B.Unmap(D);
  return P;
}

uint8_t Channel(uint32_t P, int C) { return uint8_t(P >> (8 * C)); }

// A bitmap of LogicalW × LogicalH logical units at Scale, cleared to Background, with
// Draw run inside one scene of its canvas.
std::unique_ptr<TBitmap> Render(int32_t LogicalW, int32_t LogicalH, float Scale, TAlphaColor Background,
                                const std::function<void(TCanvas&)>& Draw) {
  auto B = std::make_unique<TBitmap>(int32_t(std::lround(LogicalW * Scale)), int32_t(std::lround(LogicalH * Scale)));
  B->SetBitmapScale(Scale);
  TCanvas* C = B->Canvas();
  EXPECT_NE(dynamic_cast<TCanvasAggPas*>(C), nullptr);
  if (!C) return B;
  EXPECT_TRUE(C->BeginScene());
  C->Clear(Background);
  Draw(*C);
  C->EndScene();
  return B;
}

void SaveOutput(TBitmap& B, const std::string& Name) {
  fs::create_directories(OutputDir());
  B.SaveToFile(UTF8ToUTF16((OutputDir() / (Name + ".png")).string()));
}

// Compares B with the fixture Name.png channel by channel; rewrites the fixture instead
// when LMR_REGENERATE_GOLDEN=1.
void ExpectGolden(TBitmap& B, const std::string& Name) {
  SaveOutput(B, Name);
  const fs::path Fixture = GoldenDir() / (Name + ".png");
  const char* Regen = std::getenv("LMR_REGENERATE_GOLDEN");
  if (Regen && std::string(Regen) == "1") {
    fs::create_directories(GoldenDir());
    B.SaveToFile(UTF8ToUTF16(Fixture.string()));
    return;
  }
  TBitmapSurface Expected;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(UTF8ToUTF16(Fixture.string()), Expected))
      << "missing fixture " << Fixture << " (LMR_REGENERATE_GOLDEN=1 writes it)";
  ASSERT_EQ(Expected.Width(), B.Width()) << Name;
  ASSERT_EQ(Expected.Height(), B.Height()) << Name;
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Read, D));
  int64_t Bad = 0;
  std::string First;
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) {
      uint32_t E;
      std::memcpy(&E, Expected.Scanline(Y) + 4 * X, 4);
      const uint32_t A = Pixel(D, X, Y);
      for (int Ch = 0; Ch < 4; ++Ch)
        if (std::abs(int(Channel(A, Ch)) - int(Channel(E, Ch))) > kTolerance) {
          if (Bad++ == 0) First = std::to_string(X) + "," + std::to_string(Y);
          break;
        }
    }
  B.Unmap(D);
  EXPECT_EQ(Bad, 0) << Name << ": pixels off the fixture by more than " << kTolerance << ", first at " << First
                    << "; see " << (OutputDir() / (Name + ".png"));
}

using lmrtest::SetSolidFill;
using lmrtest::SetStroke;

// An 8 × 8 picture: four 4 × 4 squares (red, blue / blue, red) and a green top-left
// pixel, which shows where the picture starts.
std::unique_ptr<TBitmap> Checker() {
  auto B = std::make_unique<TBitmap>(8, 8);
  TBitmapData D;
  EXPECT_TRUE(B->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) {
      uint32_t P = ((X / 4 + Y / 4) & 1) ? 0xFF0000FFu : 0xFFFF0000u;
      if (X == 0 && Y == 0) P = 0xFF00FF00u;
      std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
    }
  B->Unmap(D);
  return B;
}

std::unique_ptr<TPathData> Polyline(std::initializer_list<TPointF> Points, bool Closed = false) {
  auto P = std::make_unique<TPathData>();
  bool First = true;
  for (const TPointF& Pt : Points) {
    if (First)
      P->MoveTo(Pt);
    else
      P->LineTo(Pt);
    First = false;
  }
  if (Closed) P->ClosePath();
  return P;
}

// ---------------------------------------------------------------------------
// Golden scenes, 64 × 64 logical units each
// ---------------------------------------------------------------------------

void SceneCorners(TCanvas& C) {
  const TCornerType Types[] = {TCornerType::Round, TCornerType::Bevel, TCornerType::InnerRound, TCornerType::InnerLine};
  for (int I = 0; I < 4; ++I) {
    const TRectF R(4.0f + 30.0f * float(I % 2), 4.0f + 30.0f * float(I / 2), 30.0f + 30.0f * float(I % 2),
                   30.0f + 30.0f * float(I / 2));
    SetSolidFill(C, 0xFF3366CC);
    C.FillRect(R, 8, 8, AllCorners, 1, Types[I]);
    SetStroke(C, 0xFF202020, 1.5f);
    // Only two corners shaped on the outline: the others stay square.
    C.DrawRect(R, 8, 8, TCorners{TCorner::TopLeft, TCorner::BottomRight}, 1, Types[I]);
  }
}

void SceneStrokes(TCanvas& C) {
  struct TCase {
    TStrokeCap Cap;
    TStrokeJoin Join;
  } const Cases[] = {{TStrokeCap::Flat, TStrokeJoin::Miter},
                     {TStrokeCap::Round, TStrokeJoin::Round},
                     {TStrokeCap::Flat, TStrokeJoin::Bevel}};
  for (int I = 0; I < 3; ++I) {
    const float X = 8.0f + 20.0f * float(I);
    SetStroke(C, 0xFF206020, 5, Cases[I].Cap, Cases[I].Join);
    C.DrawPath(Polyline({{X, 28}, {X + 6, 6}, {X + 12, 28}}).get(), 1);
  }
  const TStrokeDash Dashes[] = {TStrokeDash::Dash, TStrokeDash::Dot, TStrokeDash::DashDot, TStrokeDash::DashDotDot};
  for (int I = 0; I < 4; ++I) {
    const float Y = 38.0f + 7.0f * float(I);
    // Round caps on the dash-dot line: they lengthen each dash by the thickness.
    SetStroke(C, 0xFF802020, 2, I == 2 ? TStrokeCap::Round : TStrokeCap::Flat, TStrokeJoin::Miter, Dashes[I]);
    C.DrawLine(TPointF(4, Y), TPointF(60, Y), 1);
  }
}

void SceneGradients(TCanvas& C) {
  TBrush* F = C.Fill();
  F->SetKind(TBrushKind::Gradient);
  TGradient* G = F->Gradient();
  G->SetStyle(TGradientStyle::Linear);
  G->Points()->Clear();
  G->Points()->AddPoint(0xFFFF0000, 0);
  G->Points()->AddPoint(0xFFFFFF00, 0.5f);
  G->Points()->AddPoint(0xFF0000FF, 1);
  G->StartPosition()->SetPoint(TPointF(0, 0));
  G->StopPosition()->SetPoint(TPointF(1, 1));
  C.FillRect(TRectF(4, 4, 60, 28), 1);
  G->SetStyle(TGradientStyle::Radial);
  G->Points()->Clear();
  G->Points()->AddPoint(0xFFFFFFFF, 0);
  G->Points()->AddPoint(0xFF008040, 0.6f);
  G->Points()->AddPoint(0x00008040, 1);
  C.FillEllipse(TRectF(4, 32, 60, 60), 1);
}

void SceneBitmapBrushes(TCanvas& C) {
  std::unique_ptr<TBitmap> Pic = Checker();
  TBrush* F = C.Fill();
  F->SetKind(TBrushKind::Bitmap);
  F->Bitmap()->SetBitmap(Pic.get());
  F->Bitmap()->SetWrapMode(TWrapMode::Tile);
  C.FillRect(TRectF(3, 3, 61, 21), 6, 6, AllCorners, 1);
  F->Bitmap()->SetWrapMode(TWrapMode::TileStretch);
  C.FillEllipse(TRectF(3, 24, 40, 61), 1);
  F->Bitmap()->SetWrapMode(TWrapMode::TileOriginal);
  C.FillRect(TRectF(44, 24, 61, 61), 1);
}

void SceneClipping(TCanvas& C) {
  SetSolidFill(C, 0xFFCC3333);
  TCanvasSaveState* S = C.SaveState();
  C.IntersectClipRect(TRectF(8, 8, 40, 40));
  C.ExcludeClipRect(TRectF(26, 26, 34, 34));
  C.FillEllipse(TRectF(14, 14, 64, 64), 1);
  C.RestoreState(S);
  // Back to the whole target.
  SetSolidFill(C, 0x803333CC);
  C.FillRect(TRectF(36, 36, 60, 60), 1);
}

void SceneRotation(TCanvas& C) {
  const TMatrix Turn = TMatrix::CreateTranslation(-32, -32) * TMatrix::CreateRotation(float(std::numbers::pi / 6)) *
                       TMatrix::CreateTranslation(32, 32);
  C.SetMatrix(Turn);
  std::unique_ptr<TBitmap> Pic = Checker();
  C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(16, 16, 48, 48), 1);
  // A band across the middle, turned with the matrix, clips what follows.
  C.IntersectClipRect(TRectF(-8, 24, 72, 40));
  C.SetMatrix(TMatrix::Identity());
  SetStroke(C, 0xFF000000, 3);
  C.DrawRect(TRectF(8, 8, 56, 56), 1);
  SetSolidFill(C, 0x4000C000);
  C.FillRect(TRectF(0, 0, 64, 64), 1);
}

struct TScene {
  const char* Name;
  void (*Draw)(TCanvas&);
};
const TScene kScenes[] = {{"corners", SceneCorners},     {"strokes", SceneStrokes},
                          {"gradients", SceneGradients}, {"bitmap-brushes", SceneBitmapBrushes},
                          {"clipping", SceneClipping},   {"rotation", SceneRotation}};

TEST(CanvasAggPas, ScenesMatchTheirGoldenPicturesAtScalesOneAndTwo) {
  for (const TScene& S : kScenes)
    for (int Scale : {1, 2}) {
      SCOPED_TRACE(std::string(S.Name) + " at scale " + std::to_string(Scale));
      std::unique_ptr<TBitmap> B = Render(64, 64, float(Scale), 0xFFFFFFFF, S.Draw);
      ExpectGolden(*B, std::string(S.Name) + "-x" + std::to_string(Scale));
    }
}

// ---------------------------------------------------------------------------
// Pixel rules
// ---------------------------------------------------------------------------

// Every premultiplied pixel holds no colour channel above its alpha.
int64_t PixelsAboveAlpha(TBitmap& B) {
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  int64_t Bad = 0;
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) {
      const uint32_t P = Pixel(D, X, Y);
      if (Channel(P, 0) > Channel(P, 3) || Channel(P, 1) > Channel(P, 3) || Channel(P, 2) > Channel(P, 3)) ++Bad;
    }
  B.Unmap(D);
  return Bad;
}

TEST(CanvasAggPas, TranslucentPaintsOnTransparentStayPremultiplied) {
  std::unique_ptr<TBitmap> Pic = Checker();
  std::unique_ptr<TBitmap> B = Render(48, 48, 1, 0, [&](TCanvas& C) {
    SetSolidFill(C, 0x80FF8040);
    C.FillEllipse(TRectF(2, 2, 30, 30), 0.7f);
    C.Fill()->SetKind(TBrushKind::Gradient);
    C.Fill()->Gradient()->SetColor(0x40FFFFFF);
    C.Fill()->Gradient()->SetColor1(0xC000FF80);
    C.FillRect(TRectF(10, 10, 46, 46), 6, 6, AllCorners, 0.5f);
    SetStroke(C, 0x90FFFF00, 3, TStrokeCap::Round, TStrokeJoin::Round, TStrokeDash::Dash);
    C.DrawEllipse(TRectF(5, 20, 45, 44), 0.8f);
    C.SetMatrix(TMatrix::CreateRotation(0.3f));
    C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(20, 0, 40, 20), 0.45f);
  });
  SaveOutput(*B, "translucent");
  EXPECT_EQ(PixelsAboveAlpha(*B), 0);
  // A fully covered pixel takes the colour premultiplied, and the opacity scales it all.
  std::unique_ptr<TBitmap> Flat = Render(4, 4, 1, 0, [](TCanvas& C) {
    SetSolidFill(C, 0x80FF0000);
    C.FillRect(TRectF(0, 0, 2, 4), 1);
    C.FillRect(TRectF(2, 0, 4, 4), 0.5f);
  });
  EXPECT_EQ(PixelAt(*Flat, 1, 1), 0x80800000u);
  EXPECT_EQ(PixelAt(*Flat, 3, 1), 0x40400000u);
}

TEST(CanvasAggPas, ClearRectReplacesPixelsInsteadOfBlending) {
  std::unique_ptr<TBitmap> B = Render(8, 8, 2, 0xFF102030, [](TCanvas& C) {
    C.SetMatrix(TMatrix::CreateTranslation(1, 0));
    // Device pixels 2..6 × 0..4 (the translation is one logical unit, two pixels).
    C.ClearRect(TRectF(0, 0, 4, 4), 0x40FF0000);
  });
  EXPECT_EQ(PixelAt(*B, 1, 1), 0xFF102030u);
  EXPECT_EQ(PixelAt(*B, 2, 1), 0x40400000u);
  EXPECT_EQ(PixelAt(*B, 5, 3), 0x40400000u);
  EXPECT_EQ(PixelAt(*B, 6, 3), 0xFF102030u);
  EXPECT_EQ(PixelAt(*B, 2, 4), 0xFF102030u);
}

// A clear of whole device pixels writes the pixels without the rasteriser: they must be
// those of the general path, which a shift far below a sample step (1e-5 pixel) forces,
// for opaque, translucent and clear colours, translations, scale 2, clips of whole and of
// part pixels and rectangles past the target's edges.
TEST(CanvasAggPas, ClearRectOnWholePixelsMatchesTheGeneralPath) {
  struct TCase {
    float Scale;
    TRectF Rect;
    float TX, TY;  // logical translation
    TRectF Clip;   // empty: none
    TAlphaColor Color;
  };
  const TCase Cases[] = {
      {1, {0, 0, 48, 40}, 0, 0, {}, 0xFFF0F0F0},                      // the whole target
      {1, {3, 4, 20, 17}, 0, 0, {}, 0x40FF0000},                      // translucent
      {1, {3, 4, 20, 17}, 2, 5, {}, 0},                               // clear, translated
      {2, {-6, -2, 30, 60}, 1, 0, {}, 0xFF102030},                    // past the edges at scale 2
      {1, {5, 5, 40, 30}, 0, 0, {10, 8, 30, 22}, 0xFF00FF00},         // a clip of whole pixels
      {1, {5, 5, 40, 30}, 0, 0, {10.5f, 8, 30, 22.25f}, 0xFF0000FF},  // part pixels: general path
      {1, {30, 5, 20, 30}, 0, 0, {}, 0xFF00FF00},                     // reversed: general path
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(testing::Message() << "rect " << K.Rect.Left << "," << K.Rect.Top << " scale " << K.Scale);
    auto Draw = [&](float Shift) {
      return Render(48, 40, K.Scale, 0x80406080, [&](TCanvas& C) {
        if (!K.Clip.IsEmpty()) C.IntersectClipRect(K.Clip);
        C.SetMatrix(TMatrix::CreateTranslation(K.TX, K.TY));
        C.ClearRect(TRectF(K.Rect.Left + Shift, K.Rect.Top, K.Rect.Right + Shift, K.Rect.Bottom), K.Color);
      });
    };
    std::unique_ptr<TBitmap> Fast = Draw(0), General = Draw(1e-5f);
    for (int32_t Y = 0; Y < Fast->Height(); ++Y)
      for (int32_t X = 0; X < Fast->Width(); ++X)
        ASSERT_EQ(PixelAt(*Fast, X, Y), PixelAt(*General, X, Y)) << X << "," << Y;
  }
}

// Drawing a bitmap onto the same pixel grid copies it exactly, interpolated or not, and
// a source rectangle reaching past the bitmap draws only the part inside it.
TEST(CanvasAggPas, DrawBitmapOnTheSameGridCopiesThePixels) {
  std::unique_ptr<TBitmap> Pic = Checker();
  for (bool HighSpeed : {false, true}) {
    SCOPED_TRACE(HighSpeed ? "nearest" : "bilinear");
    std::unique_ptr<TBitmap> B = Render(12, 12, 1, 0, [&](TCanvas& C) {
      C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(2, 3, 10, 11), 1, HighSpeed);
      C.DrawBitmap(Pic.get(), TRectF(4, 4, 12, 12), TRectF(10, 0, 18, 8), 1, HighSpeed);
    });
    for (int32_t Y = 0; Y < 8; ++Y)
      for (int32_t X = 0; X < 8; ++X) ASSERT_EQ(PixelAt(*B, X + 2, Y + 3), PixelAt(*Pic, X, Y)) << X << "," << Y;
    EXPECT_EQ(PixelAt(*B, 10, 0), PixelAt(*Pic, 4, 4));
    EXPECT_EQ(PixelAt(*B, 11, 3), PixelAt(*Pic, 5, 7));
    EXPECT_EQ(PixelAt(*B, 11, 4), 0u);  // below the part of the source inside the bitmap
  }
}

// A bitmap drawn unscaled on whole device pixels takes a row-by-row blend instead of the
// rasteriser: its pixels must be those of the general path, which a shift far below a
// sample step (1e-5 pixel) forces, for translucent pictures on translucent backgrounds,
// with opacities, clips of whole and of part pixels, scales 1 and 2 and the target's edges;
// for short runs of opaque, clear and translucent pixels and for long ones, of every
// length from 1 to 19 at every start, broken by a single other pixel.
TEST(CanvasAggPas, UnscaledBitmapsOnWholePixelsBlendAsTheGeneralPathDoes) {
  auto Picture = [](bool LongRuns) {
    auto Pic = std::make_unique<TBitmap>(40, 30);
    TBitmapData D;
    EXPECT_TRUE(Pic->Map(TMapAccess::Write, D));
    uint32_t Seed = 12345;
    for (int32_t Y = 0; Y < 30; ++Y)
      for (int32_t X = 0; X < 40; ++X) {
        Seed = Seed * 1103515245u + 12345u;
        uint32_t A = (X / 3 + Y) % 5 == 0 ? 255 : (X / 4 + Y) % 7 == 0 ? 0 : (Seed >> 24);
        if (LongRuns) {
          // Row Y: runs of 1 + Y % 19 pixels, opaque on even rows and clear on odd ones,
          // each followed by one translucent pixel (or, every third run, the other kind).
          const int32_t Run = 1 + Y % 19, K = (X + Y) % (Run + 1), N = (X + Y) / (Run + 1);
          const uint32_t Kind = Y % 2 ? 0 : 255;
          A = K < Run ? Kind : (N % 3 == 2 ? 255 - Kind : 1 + (Seed >> 24) % 254);
          if (Y >= 28) A = Y == 28 ? 255 : 0;  // whole rows
        }
        const uint32_t R = ((Seed >> 8) & 0xFF) * A / 255, G = ((Seed >> 16) & 0xFF) * A / 255,
                       B = (Seed & 0xFF) * A / 255;
        const uint32_t P = A << 24 | R << 16 | G << 8 | B;
        std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
      }
    Pic->Unmap(D);
    return Pic;
  };
  struct TCase {
    float Scale, X, Y, Opacity;
    bool HighSpeed;
    TRectF Clip;  // empty: none
  };
  const TCase Cases[] = {
      {1, 3, 4, 1, false, {}},
      {1, 3, 4, 0.6f, true, {}},
      {1, -7, 20, 1, false, {}},                   // past the top-left and bottom edges
      {1, 30, -5, 0.3f, false, {5, 4, 50, 25}},    // a clip of whole pixels
      {1, 2, 2, 1, false, {5.5f, 4.25f, 30, 25}},  // a clip of part pixels
      {2, 3, 4, 0.8f, false, {}},                  // half-size target rectangle at scale 2
  };
  for (bool LongRuns : {false, true})
    for (const TCase& K : Cases) {
      SCOPED_TRACE(testing::Message() << (LongRuns ? "long runs" : "short runs") << " at " << K.X << "," << K.Y
                                      << " scale " << K.Scale << " opacity " << K.Opacity);
      const std::unique_ptr<TBitmap> Pic = Picture(LongRuns);
      auto Draw = [&](float Shift) {
        return Render(48, 40, K.Scale, 0x80406080, [&](TCanvas& C) {
          if (!K.Clip.IsEmpty()) C.IntersectClipRect(K.Clip);
          const float W = 40 / K.Scale, H = 30 / K.Scale;
          C.DrawBitmap(Pic.get(), TRectF(0, 0, 40, 30), TRectF(K.X + Shift, K.Y, K.X + Shift + W, K.Y + H), K.Opacity,
                       K.HighSpeed);
        });
      };
      std::unique_ptr<TBitmap> Fast = Draw(0), General = Draw(1e-5f);
      for (int32_t Y = 0; Y < Fast->Height(); ++Y)
        for (int32_t X = 0; X < Fast->Width(); ++X)
          ASSERT_EQ(PixelAt(*Fast, X, Y), PixelAt(*General, X, Y)) << X << "," << Y;
    }
}

// HighSpeed scaling repeats source pixels; the interpolated form blends neighbours.
TEST(CanvasAggPas, HighSpeedScalingTakesTheNearestPixel) {
  std::unique_ptr<TBitmap> Pic = Checker();
  for (bool HighSpeed : {true, false}) {
    SCOPED_TRACE(HighSpeed ? "nearest" : "bilinear");
    std::unique_ptr<TBitmap> B = Render(24, 24, 1, 0, [&](TCanvas& C) {
      C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(0, 0, 24, 24), 1, HighSpeed);
    });
    // Source pixel (3, 3) is red, (4, 3) blue: device columns 9..11 and 12..14 of row 10;
    // column 10's centre maps onto source pixel 3's centre.
    EXPECT_EQ(PixelAt(*B, 10, 10), 0xFFFF0000u);
    if (HighSpeed) {
      EXPECT_EQ(PixelAt(*B, 11, 10), 0xFFFF0000u);
      EXPECT_EQ(PixelAt(*B, 12, 10), 0xFF0000FFu);
      EXPECT_EQ(PixelAt(*B, 0, 0), 0xFF00FF00u);
      EXPECT_EQ(PixelAt(*B, 2, 2), 0xFF00FF00u);
    } else {
      const uint32_t Mid = PixelAt(*B, 12, 10);
      EXPECT_GT(Channel(Mid, 2), 0x40);  // red and blue mixed at the seam
      EXPECT_GT(Channel(Mid, 0), 0x40);
    }
  }
}

TEST(CanvasAggPas, SavedStatesGiveTheClipBack) {
  std::unique_ptr<TBitmap> B = Render(16, 16, 1, 0, [](TCanvas& C) {
    SetSolidFill(C, 0xFFFF0000);
    TCanvasSaveState* Outer = C.SaveState();
    C.IntersectClipRect(TRectF(0, 0, 8, 16));
    TCanvasSaveState* Inner = C.SaveState();
    C.ExcludeClipRect(TRectF(0, 0, 4, 4));
    C.SetMatrix(TMatrix::CreateRotation(0.5f));
    C.IntersectClipRect(TRectF(0, 0, 100, 100));
    C.RestoreState(Inner);
    // The rectangle clip again, no mask and no rotation.
    C.FillRect(TRectF(0, 0, 16, 8), 1);
    C.RestoreState(Outer);
    SetSolidFill(C, 0xFF0000FF);
    C.FillRect(TRectF(0, 8, 16, 16), 1);
  });
  EXPECT_EQ(PixelAt(*B, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*B, 7, 7), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*B, 8, 1), 0u);
  EXPECT_EQ(PixelAt(*B, 15, 15), 0xFF0000FFu);
}

TEST(CanvasAggPas, EmptyTargetsAndShapesDrawNothing) {
  // A bitmap without pixels has a scene in which everything is a no-op.
  TBitmap Empty;
  TCanvas* C = Empty.Canvas();
  ASSERT_NE(dynamic_cast<TCanvasAggPas*>(C), nullptr);
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0xFFFFFFFF);
  SetSolidFill(*C, 0xFFFF0000);
  C->FillRect(TRectF(0, 0, 10, 10), 1);
  C->IntersectClipRect(TRectF(0, 0, 5, 5));
  C->ExcludeClipRect(TRectF(1, 1, 2, 2));
  C->DrawLine(TPointF(0, 0), TPointF(10, 10), 1);
  C->EndScene();
  EXPECT_TRUE(Empty.IsEmpty());
  // Zero-size shapes, and everything after the clip became empty, leave the pixels.
  std::unique_ptr<TBitmap> B = Render(8, 8, 1, 0, [](TCanvas& C) {
    SetSolidFill(C, 0xFFFF0000);
    C.FillRect(TRectF(2, 2, 2, 6), 1);
    C.FillEllipse(TRectF(2, 2, 6, 2), 1);
    auto Path = std::make_unique<TPathData>();
    C.FillPath(Path.get(), 1);
    C.IntersectClipRect(TRectF(0, 0, 4, 4));
    C.IntersectClipRect(TRectF(4, 4, 8, 8));
    C.FillRect(TRectF(0, 0, 8, 8), 1);
  });
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) ASSERT_EQ(PixelAt(*B, X, Y), 0u) << X << "," << Y;
}

// Glyph outlines filled where they lie must give the pixels of FillPathNonZero over the
// path that holds their points moved and one after the other, whatever the canvas does
// with it: real glyphs of three faces, hinted and not, at three sizes, and made-up outlines
// that lean on the path's own rules (a figure without a move, a curve whose points span
// two outlines, a close with no figure open, empty outlines, a curve cut short at the
// end), under translations, scales, a rotation, clips of part pixels, rotated and
// excluded clips, opacities and translucent colours.
TEST(CanvasAggPas, GlyphOutlinesFillAsThePathOfTheirPointsDoes) {
  auto Made = [](std::initializer_list<std::pair<TGlyphPathVerb, TPointF>> Points) {
    TGlyphPath P;
    for (const auto& [Verb, Pt] : Points) P.push_back({Verb, Pt});
    return P;
  };
  // A square with a curved side whose curve runs on into the next outline, which holds
  // its last two points; a triangle without a move; a close after a close; a line after
  // a close; a lone curve point at the very end.
  const TGlyphPath Odd[] = {
      Made({{gpvMoveTo, {2, 2}}, {gpvLineTo, {14, 2}}, {gpvCurveTo, {18, 6}}}),
      Made({{gpvCurveTo, {18, 10}}, {gpvCurveTo, {14, 14}}, {gpvLineTo, {2, 14}}, {gpvClose, {2, 2}}}),
      Made({}),
      Made({{gpvLineTo, {10, 0}}, {gpvLineTo, {0, 10}}, {gpvClose, {0, 0}}, {gpvClose, {0, 0}}}),
      Made({{gpvLineTo, {6, 3}}, {gpvCurveTo, {1, 9}}, {gpvCurveTo, {5, 12}}}),
      Made({{gpvMoveTo, {20, 4}}, {gpvLineTo, {26, 4}}, {gpvLineTo, {23, 12}}, {gpvCurveTo, {21, 8}}}),
  };
  struct TFace {
    const char16_t* Family;
    TFontStyles Style;
  };
  const TFace Faces[] = {{u"DejaVu Sans", {}}, {u"Liberation Serif", {fsItalic}}, {u"DejaVu Sans Mono", {fsBold}}};
  const float Sizes[] = {9.5f, 17, 41};
  struct TState {
    const char* Name;
    float Scale;
    TMatrix Matrix;
    TRectF Clip;     // empty: none
    TRectF Exclude;  // empty: none
    bool RotatedClip;
    float Opacity;
    TAlphaColor Color;
  };
  const TMatrix Rotated =
      TMatrix::CreateRotation(0.3f) * TMatrix::CreateScaling(1.3f, 0.8f) * TMatrix::CreateTranslation(40, -10);
  const TState States[] = {
      {"plain", 1, TMatrix::Identity(), {}, {}, false, 1, 0xFF203040},
      {"fraction", 1, TMatrix::CreateTranslation(0.37f, 0.81f), {}, {}, false, 0.6f, 0xC0D02010},
      {"scale 2", 2, TMatrix::CreateScaling(1.5f, 1.5f), {}, {}, false, 1, 0xFF2040C0},
      {"rotated", 1, Rotated, {}, {}, false, 1.7f, 0xFF000000},
      {"clipped", 1, TMatrix::CreateTranslation(3, 2), {12.5f, 6.25f, 101.75f, 47.5f}, {}, false, 1, 0xFF406020},
      {"rotated clip", 1.5f, TMatrix::Identity(), {8, 4, 90, 50}, {}, true, 0.8f, 0xFF602040},
      {"excluded", 1, TMatrix::Identity(), {}, {30.5f, 10, 60, 35.5f}, false, 1, 0x80204060},
      {"no opacity", 1, TMatrix::Identity(), {}, {}, false, 0, 0xFF000000},
  };
  auto Compare = [&](const std::vector<TPlacedGlyphOutline>& Outlines) {
    const std::unique_ptr<TPathData> Path = PathOf(Outlines);
    for (const TState& K : States) {
      SCOPED_TRACE(K.Name);
      auto Draw = [&](bool Direct) {
        return Render(120, 60, K.Scale, 0x30FFFFFF, [&](TCanvas& C) {
          if (K.RotatedClip) {
            C.SetMatrix(TMatrix::CreateRotation(-0.2f) * TMatrix::CreateTranslation(6, 20));
            C.IntersectClipRect(K.Clip);
          } else if (!K.Clip.IsEmpty()) {
            C.IntersectClipRect(K.Clip);
          }
          if (!K.Exclude.IsEmpty()) C.ExcludeClipRect(K.Exclude);
          C.SetMatrix(K.Matrix);
          if (Direct)
            static_cast<TCanvasAggPas&>(C).FillGlyphOutlines(Outlines, K.Opacity, K.Color);
          else
            static_cast<TCanvasAggPas&>(C).FillPathNonZero(*Path, K.Opacity, K.Color);
        });
      };
      const std::unique_ptr<TBitmap> Direct = Draw(true), General = Draw(false);
      TBitmapData A, B;
      ASSERT_TRUE(Direct->Map(TMapAccess::Read, A));
      ASSERT_TRUE(General->Map(TMapAccess::Read, B));
      int32_t Differ = -1;
      for (int32_t Y = 0; Differ < 0 && Y < A.Height(); ++Y)
        if (std::memcmp(A.GetScanline(Y), B.GetScanline(Y), size_t(A.Width()) * 4) != 0) Differ = Y;
      Direct->Unmap(A);
      General->Unmap(B);
      EXPECT_EQ(Differ, -1) << "first row that differs";
    }
  };
  {
    SCOPED_TRACE("made-up outlines");
    std::vector<TPlacedGlyphOutline> Outlines;
    for (size_t I = 0; I < std::size(Odd); ++I) Outlines.push_back({&Odd[I], 10.25f * float(I % 3), 3.5f * float(I)});
    Compare(Outlines);
    Compare({});                 // nothing at all
    Compare({{&Odd[2], 4, 4}});  // only an empty outline
  }
  const String Text = u"Hymn 1234: Amazing grace, \u00E5\u00DF@&%";
  for (const TFace& F : Faces)
    for (float Size : Sizes)
      for (bool Hinted : {false, true}) {
        SCOPED_TRACE(testing::Message() << UTF16ToUTF8(F.Family) << " " << Size << (Hinted ? " hinted" : ""));
        TFontFaceRef Face = TFontFaces::Find(F.Family, F.Style, Size);
        ASSERT_NE(Face, nullptr);
        std::vector<TShapedGlyph> Glyphs;
        Face->Shape(Text, 0, int32_t(Text.size()), false, "", Glyphs);
        std::vector<TPlacedGlyphOutline> Outlines;
        float X = 1.3f;
        for (const TShapedGlyph& G : Glyphs) {
          Outlines.push_back({&Face->GlyphPath(G.GlyphIndex, Hinted), X + G.XOffset, 0.6f * Size + G.YOffset});
          X += G.XAdvance;
        }
        Compare(Outlines);
      }
}

// Fonts define glyphs by the non-zero rule: two contours wound the same way that overlap
// (parts of a variable or composite glyph) fill as one, while a counter wound the other way
// stays open. A shape's path filled by FillPath keeps the even-odd rule and its hole.
TEST(CanvasAggPas, OverlappingGlyphContoursFillWholeWhileShapePathsKeepTheirHoles) {
  auto Square = [](TGlyphPath& P, float L, float T, float Side, bool Reversed) {
    const TPointF C[4] = {{L, T}, {L + Side, T}, {L + Side, T + Side}, {L, T + Side}};
    P.push_back({gpvMoveTo, C[0]});
    for (int I = 1; I < 4; ++I) P.push_back({gpvLineTo, C[Reversed ? 4 - I : I]});
    P.push_back({gpvClose, C[0]});
  };
  TGlyphPath Overlapping, Counter, Part1, Part2;
  Square(Overlapping, 4, 4, 20, false);
  Square(Overlapping, 14, 14, 20, false);
  Square(Counter, 4, 4, 30, false);
  Square(Counter, 14, 14, 10, true);
  Square(Part1, 4, 4, 20, false);
  Square(Part2, 4, 4, 20, false);
  struct TCase {
    const char* Name;
    std::vector<TPlacedGlyphOutline> Outlines;
    bool GlyphFillsMiddle, PathFillsMiddle;  // the pixel at (19, 19)
  };
  const TCase Cases[] = {
      {"overlapping contours of one glyph", {{&Overlapping, 0, 0}}, true, false},
      {"two glyphs' parts placed over each other", {{&Part1, 0, 0}, {&Part2, 10, 10}}, true, false},
      {"a counter wound the other way", {{&Counter, 0, 0}}, false, false},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::unique_ptr<TPathData> Path = PathOf(K.Outlines);
    for (bool AsGlyphs : {true, false}) {
      std::unique_ptr<TBitmap> B = Render(40, 40, 1, 0xFFFFFFFF, [&](TCanvas& C) {
        if (AsGlyphs) {
          static_cast<TCanvasAggPas&>(C).FillGlyphOutlines(K.Outlines, 1, 0xFF000000);
        } else {
          TBrush Brush(TBrushKind::Solid, 0xFF000000);
          C.FillPath(Path.get(), 1, &Brush);
        }
      });
      SaveOutput(*B, std::string("fill-rule ") + K.Name + (AsGlyphs ? " glyphs" : " path"));
      EXPECT_EQ(PixelAt(*B, 6, 6), 0xFF000000u) << AsGlyphs;
      EXPECT_EQ(PixelAt(*B, 19, 19), (AsGlyphs ? K.GlyphFillsMiddle : K.PathFillsMiddle) ? 0xFF000000u : 0xFFFFFFFFu)
          << (AsGlyphs ? "glyphs" : "path");
      EXPECT_EQ(PixelAt(*B, 38, 2), 0xFFFFFFFFu) << AsGlyphs;
    }
  }
}

TEST(CanvasAggPas, StreamLoadedBitmapsAndCopiesKeepTheCanvasClass) {
  std::unique_ptr<TBitmap> Pic = Checker();
  TMemoryStream S;
  Pic->SaveToStream(S);
  S.SetPosition(0);
  TBitmap Loaded(S);
  EXPECT_EQ(Loaded.CanvasClass(), TCanvasAggPas::CanvasClassRec());
  TBitmap Copy;
  Copy.Assign(&Loaded);
  EXPECT_EQ(Copy.CanvasClass(), TCanvasAggPas::CanvasClassRec());
  // Drawing on the copy unshares it; the original keeps its pixels.
  TCanvas* C = Copy.Canvas();
  ASSERT_NE(dynamic_cast<TCanvasAggPas*>(C), nullptr);
  ASSERT_TRUE(C->BeginScene());
  SetSolidFill(*C, 0xFFFFFFFF);
  C->FillRect(TRectF(0, 0, 8, 8), 1);
  C->EndScene();
  EXPECT_EQ(PixelAt(Copy, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(Loaded, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(Loaded, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Loaded.CanvasClass(), TCanvasAggPas::CanvasClassRec());
}

// A scene opened while the caller holds the pixels mapped for writing must not give the
// bitmap a copy behind the caller's back: the canvas maps only when it draws.
TEST(CanvasAggPas, ASceneWithoutDrawingLeavesAnOpenMappingTheBitmapsPixels) {
  TBitmap B(4, 4);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  TCanvas* C = B.Canvas();
  ASSERT_TRUE(C->BeginScene());
  const uint32_t P = 0xFF336699;
  std::memcpy(D.GetPixelAddr(2, 2), &P, 4);
  C->EndScene();
  B.Unmap(D);
  EXPECT_EQ(PixelAt(B, 2, 2), P);
  // The next scene draws on those pixels.
  ASSERT_TRUE(C->BeginScene());
  SetSolidFill(*C, 0xFFFFFFFF);
  C->FillRect(TRectF(0, 0, 1, 1), 1);
  C->EndScene();
  EXPECT_EQ(PixelAt(B, 2, 2), P);
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFFFFFFFFu);
}

// Four threads draw every scene into bitmaps of their own, over and over; each picture
// equals the one drawn on this thread.
TEST(CanvasAggPas, FourThreadsDrawTheirOwnBitmapsAtOnce) {
  std::vector<std::vector<uint32_t>> Expected;
  auto Pixels = [](TBitmap& B) {
    std::vector<uint32_t> V(size_t(B.Width()) * size_t(B.Height()));
    TBitmapData D;
    if (B.Map(TMapAccess::Read, D)) {
      for (int32_t Y = 0; Y < D.Height(); ++Y)
        std::memcpy(&V[size_t(Y) * size_t(D.Width())], D.GetScanline(Y), size_t(D.Width()) * 4);
      B.Unmap(D);
    }
    return V;
  };
  for (const TScene& S : kScenes) Expected.push_back(Pixels(*Render(64, 64, 2, 0xFFFFFFFF, S.Draw)));
  std::atomic<int> Mismatches{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < 5; ++Round)
        for (size_t I = 0; I < std::size(kScenes); ++I) {
          const TScene& S = kScenes[(I + size_t(T)) % std::size(kScenes)];
          if (Pixels(*Render(64, 64, 2, 0xFFFFFFFF, S.Draw)) != Expected[(I + size_t(T)) % std::size(kScenes)])
            ++Mismatches;
        }
    });
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
}

}  // namespace

// A solid fill or stroke blends each pixel as the colour-span road does: the same figures
// painted with a gradient whose two stops are that colour (spans of one colour through the
// general blend) give the same bytes, over a translucent background, at scale two, under
// clips of whole and part pixels and a turned clip (the masked scanline).
TEST(CanvasAggPas, SolidPaintsBlendAsASpanOfTheirColourDoes) {
  TPathData Path;
  Path.MoveTo(TPointF(3.3f, 4.1f));
  Path.CurveTo(TPointF(40, -6), TPointF(52, 30), TPointF(20.5f, 36.2f));
  Path.LineTo(TPointF(2.2f, 20.7f));
  Path.ClosePath();
  Path.MoveTo(TPointF(12, 8));  // overlaps the first: a hole under even-odd
  Path.LineTo(TPointF(44.6f, 12.3f));
  Path.LineTo(TPointF(30.2f, 28.9f));
  Path.ClosePath();
  struct TCase {
    const char* Name;
    TAlphaColor Color;
    float Opacity, Scale;
    TRectF Clip;    // empty: none
    bool Turned;    // a clip through a turned matrix
    bool NonZero;
  } Cases[] = {
      {"opaque", 0xFF3070C0, 1, 1, {}, false, false},
      {"translucent colour", 0x90E04010, 1, 1, {}, false, false},
      {"opacity at scale two", 0xFF20A040, 0.55f, 2, {}, false, false},
      {"clip of whole pixels", 0xC0FFFFFF, 1, 1, {5, 6, 40, 30}, false, false},
      {"clip of part pixels", 0xFF102030, 0.8f, 1, {5.5f, 6.25f, 40.75f, 30}, false, true},
      {"turned clip", 0xE0806040, 1, 1, {8, 4, 38, 26}, true, false},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto Draw = [&](bool Solid) {
      return Render(48, 40, K.Scale, 0x80406080, [&](TCanvas& C) {
        if (!K.Clip.IsEmpty()) {
          if (K.Turned) C.SetMatrix(TMatrix::CreateRotation(0.2f));
          C.IntersectClipRect(K.Clip);
          C.SetMatrix(TMatrix::Identity());
        }
        auto Paint = [&](TBrush& B) {
          if (Solid) {
            B.SetKind(TBrushKind::Solid);
            B.SetColor(K.Color);
          } else {
            B.SetKind(TBrushKind::Gradient);
            B.Gradient()->SetColor(K.Color);
            B.Gradient()->SetColor1(K.Color);
          }
        };
        Paint(*C.Fill());
        if (K.NonZero && Solid) {
          static_cast<TCanvasAggPas&>(C).FillPathNonZero(Path, K.Opacity, K.Color);
        } else if (K.NonZero) {
          return;  // the non-zero fill takes a colour only: compared below with its own road
        } else {
          C.FillPath(&Path, K.Opacity);
        }
        Paint(*C.Stroke());
        C.Stroke()->SetThickness(1.5f);
        C.DrawPath(&Path, K.Opacity);
      });
    };
    if (K.NonZero) {
      // Against the even-odd road on a path without overlaps, where both rules fill alike.
      TPathData Single;
      Single.MoveTo(TPointF(3.3f, 4.1f));
      Single.CurveTo(TPointF(40, -6), TPointF(52, 30), TPointF(20.5f, 36.2f));
      Single.LineTo(TPointF(2.2f, 20.7f));
      Single.ClosePath();
      auto One = [&](bool NonZero) {
        return Render(48, 40, K.Scale, 0x80406080, [&](TCanvas& C) {
          C.IntersectClipRect(K.Clip);
          if (NonZero) {
            static_cast<TCanvasAggPas&>(C).FillPathNonZero(Single, K.Opacity, K.Color);
            return;
          }
          C.Fill()->SetKind(TBrushKind::Gradient);
          C.Fill()->Gradient()->SetColor(K.Color);
          C.Fill()->Gradient()->SetColor1(K.Color);
          C.FillPath(&Single, K.Opacity);
        });
      };
      const std::unique_ptr<TBitmap> A = One(true), B = One(false);
      for (int32_t Y = 0; Y < A->Height(); ++Y)
        for (int32_t X = 0; X < A->Width(); ++X) ASSERT_EQ(PixelAt(*A, X, Y), PixelAt(*B, X, Y)) << X << "," << Y;
      continue;
    }
    const std::unique_ptr<TBitmap> Solid = Draw(true), Span = Draw(false);
    int32_t Painted = 0;
    for (int32_t Y = 0; Y < Solid->Height(); ++Y)
      for (int32_t X = 0; X < Solid->Width(); ++X) {
        ASSERT_EQ(PixelAt(*Solid, X, Y), PixelAt(*Span, X, Y)) << X << "," << Y;
        Painted += PixelAt(*Solid, X, Y) != PixelAt(*Solid, 0, 0);
      }
    EXPECT_GT(Painted, 100) << "the figures were painted";
  }
}
