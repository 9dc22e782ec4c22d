#include "FMX.Canvas.Qt.h"

#include <gtest/gtest.h>

#include "CanvasBrushes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "FMX.Canvas.AggPas.h"
#include "FMX.TextLayout.Qt.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

#ifndef LMR_TEST_BINARY_DIR
#error "LMR_TEST_BINARY_DIR must name the build folder"
#endif

namespace {

namespace fs = std::filesystem;

fs::path OutputDir() { return fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "canvas-qt"; }

uint8_t Channel(uint32_t P, int C) { return uint8_t(P >> (8 * C)); }

enum TCanvasKind { ckAgg, ckQt };

std::unique_ptr<TCanvas> MakeCanvas(TCanvasKind Kind, TBitmap& B) {
  if (Kind == ckQt) return std::make_unique<TCanvasQt>(&B);
  return std::make_unique<TCanvasAggPas>(&B);
}

// A bitmap of W × H logical units at Scale, cleared to Background, with Draw run inside
// one scene of a canvas of the kind.
std::unique_ptr<TBitmap> Render(TCanvasKind Kind, int32_t W, int32_t H, float Scale, TAlphaColor Background,
                                const std::function<void(TCanvas&)>& Draw) {
  auto B = std::make_unique<TBitmap>(int32_t(std::lround(float(W) * Scale)), int32_t(std::lround(float(H) * Scale)));
  B->SetBitmapScale(Scale);
  std::unique_ptr<TCanvas> C = MakeCanvas(Kind, *B);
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

// How far two pictures of the same size are apart: the largest difference of one channel
// and how many pixels differ by more than a tolerance in some channel.
struct TDifference {
  int Max = 0;
  int64_t Over = 0;
  int64_t Pixels = 0;
  std::string FirstOver;
};

TDifference Compare(TBitmap& A, TBitmap& B, int Tolerance) {
  TDifference R;
  TBitmapData DA, DB;
  EXPECT_TRUE(A.Map(TMapAccess::Read, DA));
  EXPECT_TRUE(B.Map(TMapAccess::Read, DB));
  for (int32_t Y = 0; Y < DA.Height(); ++Y)
    for (int32_t X = 0; X < DA.Width(); ++X) {
      uint32_t PA, PB;
      std::memcpy(&PA, DA.GetPixelAddr(X, Y), 4);
      std::memcpy(&PB, DB.GetPixelAddr(X, Y), 4);
      int D = 0;
      for (int Ch = 0; Ch < 4; ++Ch) D = std::max(D, std::abs(int(Channel(PA, Ch)) - int(Channel(PB, Ch))));
      R.Max = std::max(R.Max, D);
      if (D > Tolerance && R.Over++ == 0) R.FirstOver = std::to_string(X) + "," + std::to_string(Y);
    }
  R.Pixels = int64_t(DA.Width()) * DA.Height();
  A.Unmap(DA);
  B.Unmap(DB);
  return R;
}

// The two canvases draw alike: every pixel within kTolerance per channel, but for a few
// pixels on anti-aliased edges, which stay within kEdgeTolerance: the rasterisers flatten
// curved fills a little differently and Qt's stroker joins the corners of outlines its own
// way.
constexpr int kTolerance = 8;
constexpr int kEdgeTolerance = 112;
constexpr double kEdgeShare = 0.03;

// For a person comparing the two: the software canvas's picture, the Qt one and their
// difference (four times as strong), side by side on grey, each pixel shown 4 × 4.
void SaveComparison(TBitmap& A, TBitmap& B, const std::string& Name) {
  constexpr int32_t Zoom = 4;
  const int32_t W = A.Width(), H = A.Height();
  TBitmap Out(W * Zoom * 3, H * Zoom);
  TBitmapData DA, DB, DO;
  ASSERT_TRUE(A.Map(TMapAccess::Read, DA));
  ASSERT_TRUE(B.Map(TMapAccess::Read, DB));
  ASSERT_TRUE(Out.Map(TMapAccess::Write, DO));
  for (int32_t Y = 0; Y < H * Zoom; ++Y)
    for (int32_t X = 0; X < W * Zoom * 3; ++X) {
      const int32_t Panel = X / (W * Zoom), SX = (X % (W * Zoom)) / Zoom, SY = Y / Zoom;
      uint32_t PA, PB, P = 0;
      std::memcpy(&PA, DA.GetPixelAddr(SX, SY), 4);
      std::memcpy(&PB, DB.GetPixelAddr(SX, SY), 4);
      if (Panel < 2) {
        // Over mid grey, so that transparent pixels show.
        const uint32_t S = Panel == 0 ? PA : PB;
        const int Alpha = Channel(S, 3);
        P = 0xFF000000u;
        for (int Ch = 0; Ch < 3; ++Ch) P |= uint32_t(Channel(S, Ch) + 128 * (255 - Alpha) / 255) << (8 * Ch);
      } else {
        P = 0xFF000000u;
        for (int Ch = 0; Ch < 3; ++Ch) {
          const int D = std::max(std::abs(int(Channel(PA, Ch)) - int(Channel(PB, Ch))),
                                 std::abs(int(Channel(PA, 3)) - int(Channel(PB, 3))));
          P |= uint32_t(std::min(255, D * 4)) << (8 * Ch);
        }
      }
      std::memcpy(DO.GetPixelAddr(X, Y), &P, 4);
    }
  Out.Unmap(DO);
  B.Unmap(DB);
  A.Unmap(DA);
  SaveOutput(Out, Name + "-compare");
}

void ExpectAlike(TBitmap& Agg, TBitmap& Qt, const std::string& Name) {
  SaveOutput(Agg, Name + "-agg");
  SaveOutput(Qt, Name + "-qt");
  SaveComparison(Agg, Qt, Name);
  ASSERT_EQ(Agg.Width(), Qt.Width());
  ASSERT_EQ(Agg.Height(), Qt.Height());
  const TDifference D = Compare(Agg, Qt, kTolerance);
  EXPECT_LE(D.Max, kEdgeTolerance) << Name << ": see " << OutputDir();
  EXPECT_LE(double(D.Over), kEdgeShare * double(D.Pixels))
      << Name << ": " << D.Over << " of " << D.Pixels << " pixels off by more than " << kTolerance << ", first at "
      << D.FirstOver << "; see " << OutputDir();
}

using lmrtest::SetSolidFill;
using lmrtest::SetStroke;

// An 8 × 8 picture: four 4 × 4 squares (red, blue / blue, red), a green top-left pixel
// (where the picture starts) and a half-transparent white bottom-right one.
std::unique_ptr<TBitmap> Checker() {
  auto B = std::make_unique<TBitmap>(8, 8);
  TBitmapData D;
  EXPECT_TRUE(B->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) {
      uint32_t P = ((X / 4 + Y / 4) & 1) ? 0xFF0000FFu : 0xFFFF0000u;
      if (X == 0 && Y == 0) P = 0xFF00FF00u;
      if (X == 7 && Y == 7) P = 0x80808080u;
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
// Scenes, 64 × 64 logical units each
// ---------------------------------------------------------------------------

void SceneShapes(TCanvas& C) {
  const TCornerType Types[] = {TCornerType::Round, TCornerType::Bevel, TCornerType::InnerRound, TCornerType::InnerLine};
  for (int I = 0; I < 4; ++I) {
    const TRectF R(4.0f + 30.0f * float(I % 2), 4.0f + 30.0f * float(I / 2), 30.0f + 30.0f * float(I % 2),
                   30.0f + 30.0f * float(I / 2));
    SetSolidFill(C, 0xFF3366CC);
    C.FillRect(R, 8, 8, AllCorners, 1, Types[I]);
    SetStroke(C, 0xFF202020, 1.5f);
    C.DrawRect(R, 8, 8, TCorners{TCorner::TopLeft, TCorner::BottomRight}, 1, Types[I]);
  }
  // Translucent over opaque and over the rest, an ellipse and a plain rectangle outline.
  SetSolidFill(C, 0x80FF8000);
  C.FillEllipse(TRectF(20, 20, 44, 44), 0.75f);
  SetStroke(C, 0xC0008000, 2);
  C.DrawRect(TRectF(10.5f, 40.5f, 54.5f, 60.5f), 1);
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
    const float Y = 36.0f + 6.0f * float(I);
    SetStroke(C, 0xFF802020, 2, I == 2 ? TStrokeCap::Round : TStrokeCap::Flat, TStrokeJoin::Miter, Dashes[I]);
    C.DrawLine(TPointF(4, Y), TPointF(60, Y), 1);
  }
  // An odd custom pattern (its one length is dash and gap) shifted by an offset, on a curve.
  SetStroke(C, 0xFF2020A0, 1.5f);
  C.Stroke()->SetCustomDash({2}, 1);
  TPathData Curve;
  Curve.MoveTo({4, 62});
  Curve.CurveTo({20, 50}, {44, 66}, {60, 58});
  C.DrawPath(&Curve, 1);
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
  C.FillRect(TRectF(4, 4, 60, 20), 1);
  // Stops given out of order, fading to transparent: straight-alpha interpolation.
  G->Points()->Clear();
  G->Points()->AddPoint(0x000000FF, 1);
  G->Points()->AddPoint(0xFF00C000, 0.2f);
  G->StartPosition()->SetPoint(TPointF(0, 0));
  G->StopPosition()->SetPoint(TPointF(1, 0));
  C.FillRect(TRectF(4, 22, 60, 30), 1);
  G->SetStyle(TGradientStyle::Radial);
  G->Points()->Clear();
  G->Points()->AddPoint(0xFFFFFFFF, 0);
  G->Points()->AddPoint(0xFF008040, 0.6f);
  G->Points()->AddPoint(0x00008040, 1);
  C.FillEllipse(TRectF(4, 32, 44, 60), 1);
  // A gradient stroke spans the outline's bounds, pen included.
  TStrokeBrush* S = C.Stroke();
  S->SetKind(TBrushKind::Gradient);
  S->Gradient()->Points()->Clear();
  S->Gradient()->Points()->AddPoint(0xFF000000, 0);
  S->Gradient()->Points()->AddPoint(0xFFFF00FF, 1);
  S->SetThickness(3);
  C.DrawEllipse(TRectF(45, 36, 61, 58), 1);
}

void SceneBitmaps(TCanvas& C) {
  std::unique_ptr<TBitmap> Pic = Checker();
  TBrush* F = C.Fill();
  F->SetKind(TBrushKind::Bitmap);
  F->Bitmap()->SetBitmap(Pic.get());
  F->Bitmap()->SetWrapMode(TWrapMode::Tile);
  C.FillRect(TRectF(3, 3, 61, 19), 6, 6, AllCorners, 1);
  F->Bitmap()->SetWrapMode(TWrapMode::TileOriginal);
  C.FillRect(TRectF(44, 22, 61, 40), 1);
  F->Bitmap()->SetWrapMode(TWrapMode::TileStretch);
  C.FillEllipse(TRectF(22, 48, 37, 63), 1);
  // Whole pixels on the same grid, scaled up smoothly and by the nearest pixel, at half
  // opacity, and mirrored.
  C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(4, 22, 12, 30), 1);
  C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(14, 22, 38, 46), 1, true);
  C.DrawBitmap(Pic.get(), TRectF(2, 2, 6, 6), TRectF(4, 48, 20, 64), 0.5f, true);
  C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(62, 40, 38, 64), 1, true);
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
  // Cleared pixels replace what was there, inside the clip only.
  S = C.SaveState();
  C.IntersectClipRect(TRectF(0, 0, 48, 64));
  C.ClearRect(TRectF(40, 44, 56, 52), 0x4000FF00);
  C.RestoreState(S);
  // An empty clip draws nothing.
  S = C.SaveState();
  C.IntersectClipRect(TRectF(0, 0, 10, 10));
  C.IntersectClipRect(TRectF(20, 20, 30, 30));
  C.FillRect(TRectF(0, 0, 64, 64), 1);
  C.RestoreState(S);
}

void SceneMatrix(TCanvas& C) {
  const TMatrix Turn = TMatrix::CreateTranslation(-32, -32) * TMatrix::CreateRotation(float(std::numbers::pi / 6)) *
                       TMatrix::CreateTranslation(32, 32);
  C.SetMatrix(Turn);
  std::unique_ptr<TBitmap> Pic = Checker();
  C.DrawBitmap(Pic.get(), TRectF(0, 0, 8, 8), TRectF(16, 16, 48, 48), 1);
  // A band across the middle, turned with the matrix, clips what follows.
  C.IntersectClipRect(TRectF(-8, 24, 72, 40));
  C.SetMatrix(TMatrix::CreateScaling(2, 1) * TMatrix::CreateTranslation(2, 0));
  SetStroke(C, 0xFF000000, 3);
  C.DrawRect(TRectF(4, 8, 28, 56), 1);
  C.SetMatrix(TMatrix::Identity());
  SetSolidFill(C, 0x4000C000);
  C.FillRect(TRectF(0, 0, 64, 64), 1);
}

void ScenePaths(TCanvas& C) {
  // Two figures, the inner one a hole by the even-odd rule, then an SVG outline.
  TPathData P;
  P.AddEllipse(TRectF(4, 4, 40, 40));
  P.AddRectangle(TRectF(14, 14, 30, 30), 0, 0, {});
  SetSolidFill(C, 0xFF8040C0);
  C.FillPath(&P, 1);
  TPathData Star;
  Star.SetData(u"M 48 4 L 56 28 L 36 13 L 60 13 L 40 28 Z");
  SetSolidFill(C, 0xFFE0A000);
  C.FillPath(&Star, 1);
  SetStroke(C, 0xFF000000, 1, TStrokeCap::Round, TStrokeJoin::Round);
  C.DrawPath(&Star, 1);
  TPolygon Poly{{6, 60}, {20, 44}, {34, 60}, ClosePolygon, PolygonPointBreak, {40, 44}, {60, 44}, {50, 62}};
  SetSolidFill(C, 0xFF10A0A0);
  C.FillPolygon(Poly, 0.8f);
  C.FillArc(TPointF(50, 52), TPointF(8, 8), 0, 120, 1);
}

struct TScene {
  const char* Name;
  void (*Draw)(TCanvas&);
};
const TScene kScenes[] = {{"shapes", SceneShapes},   {"strokes", SceneStrokes},   {"gradients", SceneGradients},
                          {"bitmaps", SceneBitmaps}, {"clipping", SceneClipping}, {"matrix", SceneMatrix},
                          {"paths", ScenePaths}};

TEST(CanvasQt, DrawsEverySceneAsTheSoftwareCanvasDoesAtScalesOneAndTwo) {
  for (const TScene& S : kScenes)
    for (float Scale : {1.0f, 2.0f})
      for (TAlphaColor Background : {TAlphaColor(0xFFF0F0F0), TAlphaColor(0)}) {
        const std::string Name = std::string(S.Name) + "@" + std::to_string(int(Scale)) + (Background ? "" : "-clear");
        SCOPED_TRACE(Name);
        std::unique_ptr<TBitmap> Agg = Render(ckAgg, 64, 64, Scale, Background, S.Draw);
        std::unique_ptr<TBitmap> Qt = Render(ckQt, 64, 64, Scale, Background, S.Draw);
        ExpectAlike(*Agg, *Qt, Name);
      }
}

// Each pixel's channels agree closely where nothing has an edge: a fault of colour,
// premultiplication or opacity shows at every pixel of a shape.
TEST(CanvasQt, FlatAreasMatchThePremultipliedValuesExactly) {
  struct TCase {
    const char* Name;
    TAlphaColor Background;
    TAlphaColor Fill;
    float Opacity;
  } const Cases[] = {{"opaque on opaque", 0xFFFFFFFF, 0xFF336699, 1},
                     {"translucent on transparent", 0x00000000, 0x80FF0000, 1},
                     {"opacity on opaque", 0xFF000000, 0xFF00FF00, 0.5f},
                     {"translucent with opacity on translucent", 0x400000FF, 0xC0FFFF00, 0.25f}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Draw = [&](TCanvas& C) {
      SetSolidFill(C, Case.Fill);
      C.FillRect(TRectF(2, 2, 14, 14), Case.Opacity);
    };
    std::unique_ptr<TBitmap> Agg = Render(ckAgg, 16, 16, 1, Case.Background, Draw);
    std::unique_ptr<TBitmap> Qt = Render(ckQt, 16, 16, 1, Case.Background, Draw);
    for (auto [X, Y] : {std::pair{0, 0}, std::pair{8, 8}, std::pair{2, 2}, std::pair{13, 13}}) {
      const uint32_t A = lmrtest::PixelAt(*Agg, X, Y), Q = lmrtest::PixelAt(*Qt, X, Y);
      for (int Ch = 0; Ch < 4; ++Ch)
        EXPECT_NEAR(int(Channel(Q, Ch)), int(Channel(A, Ch)), 2) << "pixel " << X << "," << Y << " channel " << Ch;
    }
  }
}

// A rectangle on whole device pixels is filled, and its outline one pixel wide stroked,
// as plain pixel rectangles. Each case is painted once so and once as the same figure
// with one more corner in the middle of its top side, which the rasterizer takes: the
// two must agree byte for byte, over translations that put the corners on and off whole
// pixels, a mirroring matrix, scale 2, translucent colours, opacity and clips.
TEST(CanvasQt, WholePixelRectanglesAreFilledAndStrokedAsTheRasterizerDoes) {
  enum TFigure { fgFill, fgFillOpen, fgStroke, fgDrawRect };
  struct TCase {
    const char* Name;
    TFigure Figure;
    TRectF Rect;
    TMatrix Matrix;
    float Scale, Thickness, Opacity;
    TAlphaColor Color;
    TStrokeJoin Join;
    int Clip;  // 0 none, 1 whole-pixel rectangle, 2 fractional rectangle, 3 rectangle with a hole
  };
  const TMatrix Id = TMatrix::Identity();
  const TMatrix Mirror = TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(40, 0);
  const TCase Cases[] = {
      {"fill", fgFill, TRectF(3, 4, 30, 27), Id, 1, 1, 1, 0xFF3366CC, TStrokeJoin::Miter, 0},
      {"fill without closing", fgFillOpen, TRectF(3, 4, 30, 27), Id, 1, 1, 1, 0xFF3366CC, TStrokeJoin::Miter, 0},
      {"fill translucent with opacity", fgFill, TRectF(0, 0, 40, 12), Id, 1, 1, 0.5f, 0x80FF8000, TStrokeJoin::Miter,
       0},
      {"fill moved by whole pixels", fgFill, TRectF(3, 4, 30, 27), TMatrix::CreateTranslation(5, -2), 1, 1, 1,
       0xFF3366CC, TStrokeJoin::Miter, 1},
      {"fill moved by a fraction", fgFill, TRectF(3, 4, 30, 27), TMatrix::CreateTranslation(0.25f, 0.5f), 1, 1, 1,
       0xFF3366CC, TStrokeJoin::Miter, 0},
      {"fill mirrored", fgFill, TRectF(3, 4, 30, 27), Mirror, 1, 1, 1, 0xC0008000, TStrokeJoin::Miter, 0},
      {"fill at scale 2 on half units", fgFill, TRectF(2.5f, 3.5f, 15, 17.5f), Id, 2, 1, 1, 0xFF3366CC,
       TStrokeJoin::Miter, 0},
      {"fill in a fractional clip", fgFill, TRectF(3, 4, 30, 27), Id, 1, 1, 1, 0x80FF8000, TStrokeJoin::Miter, 2},
      {"fill in a clip with a hole", fgFill, TRectF(3, 4, 30, 27), Id, 1, 1, 0.75f, 0xFF3366CC, TStrokeJoin::Miter, 3},
      {"stroke", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Id, 1, 1, 1, 0xFFC8C8C8, TStrokeJoin::Miter, 0},
      {"stroke translucent with opacity", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Id, 1, 1, 0.5f, 0x80202020,
       TStrokeJoin::Miter, 0},
      {"stroke on whole pixels (half covered)", fgStroke, TRectF(3, 4, 30, 27), Id, 1, 1, 1, 0xFFC8C8C8,
       TStrokeJoin::Miter, 0},
      {"stroke with round corners", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Id, 1, 1, 1, 0xFFC8C8C8,
       TStrokeJoin::Round, 0},
      {"stroke with bevelled corners", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Id, 1, 1, 1, 0xFFC8C8C8,
       TStrokeJoin::Bevel, 0},
      {"stroke mirrored in a clip", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Mirror, 1, 1, 1, 0xFF202020,
       TStrokeJoin::Miter, 1},
      {"stroke at scale 2, half a unit wide", fgStroke, TRectF(2.25f, 3.25f, 15.25f, 17.75f), Id, 2, 0.5f, 1,
       0xFF202020, TStrokeJoin::Miter, 3},
      {"stroke of a thin rectangle", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 4.5f), Id, 1, 1, 1, 0xFF202020,
       TStrokeJoin::Miter, 0},
      {"stroke in a fractional clip", fgStroke, TRectF(2.5f, 3.5f, 30.5f, 26.5f), Id, 1, 1, 1, 0x80202020,
       TStrokeJoin::Miter, 2},
      {"rectangle outline", fgDrawRect, TRectF(2.5f, 3.5f, 30.5f, 26.5f), TMatrix::CreateTranslation(1, 1), 1, 1, 1,
       0xFF202020, TStrokeJoin::Miter, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Figure = [&](bool ExtraCorner) {
      const TRectF& R = Case.Rect;
      auto P = std::make_unique<TPathData>();
      P->MoveTo(TPointF(R.Left, R.Top));
      if (ExtraCorner) P->LineTo(TPointF((R.Left + R.Right) / 2, R.Top));
      P->LineTo(TPointF(R.Right, R.Top));
      P->LineTo(TPointF(R.Right, R.Bottom));
      P->LineTo(TPointF(R.Left, R.Bottom));
      if (Case.Figure != fgFillOpen) P->ClosePath();
      return P;
    };
    auto Draw = [&](bool ExtraCorner) {
      return [&, ExtraCorner](TCanvas& C) {
        // Something to blend with: a band of opaque and a band of translucent colour.
        SetSolidFill(C, 0xFF10A040);
        C.FillRect(TRectF(0, 0, 40, 10), 1);
        SetSolidFill(C, 0x60A01040);
        C.FillRect(TRectF(0, 20, 40, 32), 1);
        C.SetMatrix(Case.Matrix);
        if (Case.Clip == 1) C.IntersectClipRect(TRectF(4, 6, 28, 20));
        if (Case.Clip == 2) C.IntersectClipRect(TRectF(4.3f, 6.6f, 28.2f, 20.5f));
        if (Case.Clip == 3) C.ExcludeClipRect(TRectF(10, 10, 20, 20));
        SetSolidFill(C, Case.Color);
        SetStroke(C, Case.Color, Case.Thickness, TStrokeCap::Flat, Case.Join);
        if (Case.Figure == fgDrawRect) {
          if (ExtraCorner)
            C.DrawPath(Figure(true).get(), Case.Opacity);
          else
            C.DrawRect(Case.Rect, Case.Opacity);
        } else if (Case.Figure == fgStroke) {
          C.DrawPath(Figure(ExtraCorner).get(), Case.Opacity);
        } else {
          C.FillPath(Figure(ExtraCorner).get(), Case.Opacity);
        }
      };
    };
    std::unique_ptr<TBitmap> Fast = Render(ckQt, 40, 32, Case.Scale, 0x40000080, Draw(false));
    std::unique_ptr<TBitmap> General = Render(ckQt, 40, 32, Case.Scale, 0x40000080, Draw(true));
    int Differ = 0;
    for (int32_t Y = 0; Y < Fast->Height(); ++Y)
      for (int32_t X = 0; X < Fast->Width(); ++X)
        if (lmrtest::PixelAt(*Fast, X, Y) != lmrtest::PixelAt(*General, X, Y) && Differ++ < 4)
          ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << lmrtest::PixelAt(*Fast, X, Y) << " against "
                        << lmrtest::PixelAt(*General, X, Y);
    EXPECT_EQ(Differ, 0);
  }
}

// A translucent picture whose every pixel differs from its neighbours, premultiplied.
std::unique_ptr<TBitmap> Mottled(int32_t W, int32_t H) {
  auto B = std::make_unique<TBitmap>(W, H);
  TBitmapData D;
  EXPECT_TRUE(B->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t A = uint32_t(40 + (X * 29 + Y * 17) % 216);
      const uint32_t P = A << 24 | (A * uint32_t(X * 7 % 256) / 255) << 16 | (A * uint32_t(Y * 11 % 256) / 255) << 8 |
                         (A * uint32_t((X + Y) * 5 % 256) / 255);
      std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
    }
  B->Unmap(D);
  return B;
}

// A bitmap drawn pixel for pixel by DrawBitmapAt, a Clear and a ClearRect of whole pixels
// are held back until the next drawing operation, a fill that paints over part of them
// opaquely leaving that part out: the pixels are those of the same operations each
// carried out at once (Flush after every one, the bitmap drawn by DrawBitmap under the
// identity matrix), whatever comes next, under any matrix and clip.
TEST(CanvasQt, HeldOperationsGiveThePixelsOfTheOperationsCarriedOutAtOnce) {
  enum TLead {
    ldNone,
    ldClear,           // every pixel replaced
    ldClearRect,       // whole pixels replaced (under a matrix moving by whole pixels)
    ldClearRectSplit,  // pixels partly replaced
  };
  enum TNext {
    nxCallout,        // a rectangle with a pointer on top, as a callout's body
    nxRect,           // FillRect
    nxSlanted,        // a polygon of slanted edges on fractional points
    nxHole,           // an outline with a hole (even-odd)
    nxRounded,        // a rounded rectangle: curves
    nxStroke,         // the callout's outline
    nxClear,          // every pixel replaced
    nxClearRect,      // replaces pixels instead of blending
    nxClipThenFill,   // the clip changes before the fill
    nxSaveThenFill,   // the state saved before the fill and given back after it
    nxSecondBitmap,   // another held bitmap, then the fill
    nxChangedSource,  // the bitmap's pixels changed after the call, then the fill
    nxNothing,        // the scene ends
  };
  struct TCase {
    const char* Name;
    TLead Lead;
    TAlphaColor LeadColor;
    TNext Next;
    TMatrix Matrix;
    int Clip;  // 0 none, 1 whole-pixel rectangle, 2 fractional rectangle, 3 rectangle with a fractional hole
    TAlphaColor Color;
    float Opacity;
    int32_t X, Y;  // where the bitmap goes
  };
  const TMatrix Id = TMatrix::Identity();
  const TMatrix Whole = TMatrix::CreateTranslation(2, 3);
  const TMatrix Fraction = TMatrix::CreateTranslation(0.25f, 0.5f);
  const TMatrix Mirror = TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(44, 0);
  const TMatrix Twice = TMatrix::CreateScaling(2, 2) * TMatrix::CreateTranslation(-7, -5);
  const TCase Cases[] = {
      {"callout", ldNone, 0, nxCallout, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"callout moved by whole pixels", ldNone, 0, nxCallout, Whole, 0, 0xFFF9F9F9, 1, 3, 2},
      {"callout on fractional pixels", ldNone, 0, nxCallout, Fraction, 0, 0xFFF9F9F9, 1, 2, 1},
      {"callout mirrored, partly off the target", ldNone, 0, nxCallout, Mirror, 0, 0xFF336699, 1, -6, -4},
      {"callout at twice the size", ldNone, 0, nxCallout, Twice, 0, 0xFF336699, 1, 0, 0},
      {"callout in a whole-pixel clip", ldNone, 0, nxCallout, Id, 1, 0xFFF9F9F9, 1, 2, 1},
      {"callout in a fractional clip", ldNone, 0, nxCallout, Id, 2, 0xFFF9F9F9, 1, 2, 1},
      {"callout in a clip with a hole", ldNone, 0, nxCallout, Id, 3, 0xFFF9F9F9, 1, 2, 1},
      {"translucent callout", ldNone, 0, nxCallout, Id, 0, 0xC0F9F9F9, 1, 2, 1},
      {"callout at less than full opacity", ldNone, 0, nxCallout, Id, 0, 0xFFF9F9F9, 0.98f, 2, 1},
      {"rectangle", ldNone, 0, nxRect, Id, 0, 0xFF204080, 1, 2, 1},
      {"rectangle on fractional pixels", ldNone, 0, nxRect, Fraction, 2, 0xFF204080, 1, 5, 6},
      {"slanted edges", ldNone, 0, nxSlanted, Id, 0, 0xFF802040, 1, 2, 1},
      {"slanted edges at twice the size", ldNone, 0, nxSlanted, Twice, 1, 0xFF802040, 1, 2, 1},
      {"outline with a hole", ldNone, 0, nxHole, Whole, 0, 0xFF208040, 1, 2, 1},
      {"rounded rectangle", ldNone, 0, nxRounded, Id, 0, 0xFF208040, 1, 2, 1},
      {"stroke", ldNone, 0, nxStroke, Id, 0, 0xFF202020, 1, 2, 1},
      {"clear", ldNone, 0, nxClear, Id, 0, 0x80FF0000, 1, 2, 1},
      {"clear rectangle", ldNone, 0, nxClearRect, Fraction, 0, 0x80FF0000, 1, 2, 1},
      {"clip, then fill", ldNone, 0, nxClipThenFill, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"saved state, then fill", ldNone, 0, nxSaveThenFill, Id, 1, 0xFFF9F9F9, 1, 2, 1},
      {"second bitmap, then fill", ldNone, 0, nxSecondBitmap, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"changed bitmap, then fill", ldNone, 0, nxChangedSource, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"nothing", ldNone, 0, nxNothing, Id, 2, 0xFFF9F9F9, 1, -3, 5},
      {"cleared, then callout", ldClear, 0x30405060, nxCallout, Id, 1, 0xFFF9F9F9, 1, 2, 1},
      {"cleared, then stroke", ldClear, 0x30405060, nxStroke, Whole, 0, 0xFF202020, 1, 2, 1},
      {"cleared twice", ldClear, 0x30405060, nxClear, Id, 0, 0x80FF0000, 1, 2, 1},
      {"rectangle cleared, then callout", ldClearRect, 0x30405060, nxCallout, Whole, 0, 0xFFF9F9F9, 1, 3, 2},
      {"rectangle cleared in a clip, then callout", ldClearRect, 0x30405060, nxCallout, Id, 2, 0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared in a clip with a hole, then rectangle", ldClearRect, 0x30405060, nxRect, Id, 3, 0xFF204080, 1,
       2, 1},
      {"rectangle cleared, clip, then fill", ldClearRect, 0x30405060, nxClipThenFill, Id, 1, 0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared, then second bitmap", ldClearRect, 0x30405060, nxSecondBitmap, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared, then nothing", ldClearRect, 0x30405060, nxNothing, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared in part, then callout", ldClearRectSplit, 0x30405060, nxCallout, Id, 0, 0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared on fractional pixels, then callout", ldClearRect, 0x30405060, nxCallout, Fraction, 0,
       0xFFF9F9F9, 1, 2, 1},
      {"cleared to transparent, then callout", ldClear, 0, nxCallout, Whole, 0, 0xFFF9F9F9, 1, 2, 1},
      {"cleared opaque in a whole-pixel clip, then callout", ldClear, 0xFF405060, nxCallout, Id, 1, 0xFFF9F9F9, 1, 2,
       1},
      {"rectangle cleared to transparent in a whole-pixel clip, then callout", ldClearRect, 0, nxCallout, Whole, 1,
       0xFFF9F9F9, 1, 3, 2},
      {"rectangle cleared opaque in a fractional clip, then callout", ldClearRect, 0xFF405060, nxCallout, Id, 2,
       0xFFF9F9F9, 1, 2, 1},
      {"rectangle cleared opaque, then stroke", ldClearRect, 0xFF405060, nxStroke, Id, 3, 0xFF202020, 1, 2, 1},
  };
  auto Callout = [](bool Close) {
    auto P = std::make_unique<TPathData>();
    P->MoveTo(TPointF(3, 9));
    P->LineTo(TPointF(14.5f, 9));
    P->LineTo(TPointF(20, 2));
    P->LineTo(TPointF(25.5f, 9));
    P->LineTo(TPointF(38, 9));
    P->LineTo(TPointF(38, 27));
    P->LineTo(TPointF(3, 27));
    if (Close) P->ClosePath();
    return P;
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TBitmap> Source = Mottled(36, 28);
    std::unique_ptr<TBitmap> Other = Mottled(12, 40);
    auto Draw = [&](bool Held) {
      return [&, Held](TCanvas& C) {
        // Without holding back: every operation carried out before the next one.
        auto Done = [&] {
          if (!Held) C.Flush();
        };
        SetSolidFill(C, 0x6010A040);
        C.FillRect(TRectF(0, 12, 44, 24), 1);
        C.SetMatrix(Case.Matrix);
        if (Case.Clip == 1) C.IntersectClipRect(TRectF(4, 6, 30, 26));
        if (Case.Clip == 2) C.IntersectClipRect(TRectF(4.3f, 6.6f, 30.2f, 25.5f));
        if (Case.Clip == 3) C.ExcludeClipRect(TRectF(10.5f, 12.25f, 20.5f, 19.75f));
        if (Case.Lead == ldClear) C.Clear(Case.LeadColor);
        if (Case.Lead == ldClearRect) C.ClearRect(TRectF(1, 2, 40, 30), Case.LeadColor);
        if (Case.Lead == ldClearRectSplit) C.ClearRect(TRectF(1.5f, 2.25f, 40.5f, 29.75f), Case.LeadColor);
        Done();
        auto At = [&](TBitmap& B, int32_t X, int32_t Y) {
          if (Held) {
            C.DrawBitmapAt(B, X, Y);
            return;
          }
          const TMatrix M = C.Matrix();
          C.SetMatrix(Id);
          C.DrawBitmap(&B, B.BoundsF(), TRectF(float(X), float(Y), float(X + B.Width()), float(Y + B.Height())), 1,
                       true);
          C.SetMatrix(M);
          Done();
        };
        At(*Source, Case.X, Case.Y);
        SetSolidFill(C, Case.Color);
        SetStroke(C, Case.Color, 1);
        switch (Case.Next) {
          case nxCallout: C.FillPath(Callout(true).get(), Case.Opacity); break;
          case nxRect: C.FillRect(TRectF(3, 4, 31, 25), Case.Opacity); break;
          case nxSlanted: {
            TPathData P;
            P.MoveTo(TPointF(2.3f, 5.1f));
            P.LineTo(TPointF(30.7f, 3.2f));
            P.LineTo(TPointF(33.9f, 24.6f));
            P.LineTo(TPointF(4.4f, 26.8f));
            P.ClosePath();
            C.FillPath(&P, Case.Opacity);
            break;
          }
          case nxHole: {
            TPathData P;
            P.AddRectangle(TRectF(3, 4, 31, 25), 0, 0, {});
            P.AddRectangle(TRectF(9, 9, 20, 17), 0, 0, {});
            C.FillPath(&P, Case.Opacity);
            break;
          }
          case nxRounded: C.FillRect(TRectF(3, 4, 31, 25), 4, 4, AllCorners, Case.Opacity); break;
          case nxStroke: C.DrawPath(Callout(true).get(), Case.Opacity); break;
          case nxClear: C.Clear(Case.Color); break;
          case nxClearRect: C.ClearRect(TRectF(5, 5, 25, 20), Case.Color); break;
          case nxClipThenFill:
            C.IntersectClipRect(TRectF(6.5f, 5, 40, 30));
            C.FillPath(Callout(false).get(), Case.Opacity);
            break;
          case nxSaveThenFill: {
            TCanvasSaveState* S = C.SaveState();
            C.FillPath(Callout(true).get(), Case.Opacity);
            C.RestoreState(S);
            break;
          }
          case nxSecondBitmap:
            At(*Other, Case.X + 20, Case.Y - 3);
            C.FillPath(Callout(true).get(), Case.Opacity);
            break;
          case nxChangedSource:
            if (Held) Source->Clear(0xFF0000FF);
            C.FillPath(Callout(true).get(), Case.Opacity);
            break;
          case nxNothing: break;
        }
        Done();
        // Something to blend over the result.
        SetSolidFill(C, 0x50FFFFFF);
        C.SetMatrix(Id);
        C.FillRect(TRectF(0, 0, 44, 6), 1);
      };
    };
    std::unique_ptr<TBitmap> Expected = Render(ckQt, 44, 32, 1, 0x40000080, Draw(false));
    std::unique_ptr<TBitmap> Got = Render(ckQt, 44, 32, 1, 0x40000080, Draw(true));
    int Differ = 0;
    for (int32_t Y = 0; Y < Got->Height(); ++Y)
      for (int32_t X = 0; X < Got->Width(); ++X)
        if (lmrtest::PixelAt(*Got, X, Y) != lmrtest::PixelAt(*Expected, X, Y) && Differ++ < 4)
          ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << lmrtest::PixelAt(*Got, X, Y) << " against "
                        << lmrtest::PixelAt(*Expected, X, Y);
    EXPECT_EQ(Differ, 0);
  }
}

// Mapping the canvas's own bitmap in the middle of a scene hands out the pixels with the
// held bitmap drawn.
TEST(CanvasQt, MappingTheTargetCompletesAHeldBitmap) {
  TBitmap B(16, 16);
  if (std::shared_ptr<TBitmapImage> I = B.Image()) I->CanvasClass = TCanvasQt::CanvasClassRec();
  TCanvas* C = B.Canvas();
  ASSERT_NE(dynamic_cast<TCanvasQt*>(C), nullptr);
  TBitmap Dot(2, 2);
  Dot.Clear(0xFF00FF00);
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0xFF000000);
  C->DrawBitmapAt(Dot, 5, 6);
  EXPECT_EQ(lmrtest::PixelAt(B, 5, 6), 0xFF00FF00u);
  SetSolidFill(*C, 0xFFFF0000);
  C->FillRect(TRectF(0, 0, 16, 16), 1);
  C->EndScene();
  EXPECT_EQ(lmrtest::PixelAt(B, 5, 6), 0xFFFF0000u);
}

TEST(CanvasQt, DrawsOnlyInsideAScene) {
  TBitmap B(8, 8);
  TCanvasQt C(&B);
  SetSolidFill(C, 0xFFFF0000);
  C.FillRect(TRectF(0, 0, 8, 8), 1);
  EXPECT_EQ(lmrtest::PixelAt(B, 4, 4), 0u);
  // A scene keeps what the last one drew and starts without its clip.
  ASSERT_TRUE(C.BeginScene());
  C.IntersectClipRect(TRectF(0, 0, 2, 2));
  C.FillRect(TRectF(0, 0, 8, 8), 1);
  C.EndScene();
  EXPECT_EQ(lmrtest::PixelAt(B, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(lmrtest::PixelAt(B, 4, 4), 0u);
  ASSERT_TRUE(C.BeginScene());
  SetSolidFill(C, 0xFF0000FF);
  C.FillRect(TRectF(4, 4, 8, 8), 1);
  C.EndScene();
  EXPECT_EQ(lmrtest::PixelAt(B, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(lmrtest::PixelAt(B, 5, 5), 0xFF0000FFu);
  // An empty bitmap has nothing to draw on.
  TBitmap Empty;
  TCanvasQt E(&Empty);
  EXPECT_TRUE(E.BeginScene());
  E.FillRect(TRectF(0, 0, 8, 8), 1);
  E.EndScene();
}

// The bitmap's own memory is painted: a writer that holds the pixels mapped while a scene
// draws sees the drawing, and a scene that draws nothing leaves its pixels alone.
TEST(CanvasQt, PaintsTheMappedPixelsInPlace) {
  TBitmap B(4, 4);
  TCanvasQt C(&B);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::ReadWrite, D));
  const uint32_t Marker = 0xFF123456;
  std::memcpy(D.GetPixelAddr(0, 0), &Marker, 4);
  ASSERT_TRUE(C.BeginScene());
  C.EndScene();
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(0, 0), 4);
  EXPECT_EQ(P, Marker);
  B.Unmap(D);
  ASSERT_TRUE(C.BeginScene());
  SetSolidFill(C, 0xFF00FF00);
  C.FillRect(TRectF(2, 2, 4, 4), 1);
  C.EndScene();
  EXPECT_EQ(lmrtest::PixelAt(B, 0, 0), Marker);
  EXPECT_EQ(lmrtest::PixelAt(B, 3, 3), 0xFF00FF00u);
}

TEST(CanvasQt, RegisteredAsTheDefaultCanvasWithTheQtTextLayout) {
  const TCanvasClass Before = TCanvasManager::DefaultCanvas();
  RegisterCanvasQt();
  TBitmap B(4, 4);
  EXPECT_NE(dynamic_cast<TCanvasQt*>(B.Canvas()), nullptr);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(TCanvasQt::CanvasClassRec()), TTextLayoutQt::LayoutClassRec());
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(TCanvasAggPas::CanvasClassRec()),
            TTextLayoutManager::DefaultTextLayout());
  TCanvasManager::SetDefaultCanvas(Before);
}

}  // namespace
