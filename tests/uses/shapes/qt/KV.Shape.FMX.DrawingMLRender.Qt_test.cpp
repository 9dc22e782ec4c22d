// Shapes and their handles drawn on a form's canvas (QPainter, under Qt's offscreen
// platform) as on a safe bitmap's (AGG).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../ShapeTestSupport.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Canvas.Qt.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.FMX.HandleRender.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "KV.Shape.Transformer.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using lmrtest::PixelAt;

int Channel(uint32_t P, int C) { return int((P >> (8 * C)) & 0xFF); }

String BuildFolderFile(const std::string& Name) {
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

enum TBackEnd { beAgg, beQt };

std::unique_ptr<TCanvas> MakeCanvas(TBackEnd Kind, TBitmap& B) {
  if (Kind == beQt) return std::make_unique<TCanvasQt>(&B);
  return std::make_unique<TCanvasAggPas>(&B);
}

// A transparent W × H bitmap with Paint run on a canvas of the back end.
std::unique_ptr<TBitmap> Draw(TBackEnd Kind, int32_t W, int32_t H, const std::function<void(TCanvas&)>& Paint) {
  auto B = std::make_unique<TBitmap>(W, H);
  {
    std::unique_ptr<TCanvas> C = MakeCanvas(Kind, *B);
    EXPECT_TRUE(C->BeginScene());
    C->Clear(0);
    C->EndScene();
    Paint(*C);
  }
  return B;
}

// How two pictures differ within Area. A pixel is flat when it and its eight neighbours
// have one value in each picture (inside a fill, or the background); the other pixels lie
// on an edge, where the two rasterisers' anti-aliasing differs. Coverage is the sum of
// alpha over the area.
struct TDifference {
  int Flat = 0;  // largest channel difference of a flat pixel
  int Edge = 0;  // largest channel difference of an edge pixel
  int64_t FlatPixels = 0;
  int64_t CoverageA = 0, CoverageB = 0;
  std::string WorstFlatAt;
};

TDifference Compare(TBitmap& A, TBitmap& B, const TRect& Area) {
  TDifference R;
  auto Read = [&](TBitmap& P) {
    std::vector<uint32_t> V(size_t(Area.Width()) * size_t(Area.Height()));
    TBitmapData D;
    EXPECT_TRUE(P.TBitmap::Map(TMapAccess::Read, D));
    for (int32_t Y = 0; Y < Area.Height(); ++Y)
      std::memcpy(&V[size_t(Y) * size_t(Area.Width())], D.GetPixelAddr(Area.Left, Area.Top + Y),
                  size_t(Area.Width()) * 4);
    P.TBitmap::Unmap(D);
    return V;
  };
  const std::vector<uint32_t> PA = Read(A), PB = Read(B);
  const int32_t W = Area.Width(), H = Area.Height();
  auto At = [&](const std::vector<uint32_t>& P, int32_t X, int32_t Y) {
    return P[size_t(std::clamp(Y, 0, H - 1)) * size_t(W) + size_t(std::clamp(X, 0, W - 1))];
  };
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t VA = At(PA, X, Y), VB = At(PB, X, Y);
      R.CoverageA += Channel(VA, 3);
      R.CoverageB += Channel(VB, 3);
      bool Flat = true;
      for (int32_t DY = -1; DY <= 1 && Flat; ++DY)
        for (int32_t DX = -1; DX <= 1 && Flat; ++DX)
          Flat = At(PA, X + DX, Y + DY) == VA && At(PB, X + DX, Y + DY) == VB;
      int D = 0;
      for (int C = 0; C < 4; ++C) D = std::max(D, std::abs(Channel(VA, C) - Channel(VB, C)));
      if (!Flat) {
        R.Edge = std::max(R.Edge, D);
        continue;
      }
      ++R.FlatPixels;
      if (D > R.Flat) {
        R.Flat = D;
        R.WorstFlatAt = std::to_string(Area.Left + X) + "," + std::to_string(Area.Top + Y);
      }
    }
  return R;
}

// The two back ends agree: within 2 per channel off the edges, within 2 % in coverage
// (the strokers of thin lines differ most), and on edges no further apart than the
// canvases' own anti-aliasing allows.
void ExpectAlike(TBitmap& Agg, TBitmap& Qt, const TRect& Area) {
  const TDifference D = Compare(Agg, Qt, Area);
  EXPECT_LE(D.Flat, 2) << "at " << D.WorstFlatAt;
  EXPECT_GT(D.FlatPixels, 0);
  EXPECT_GT(D.CoverageA, 0);
  EXPECT_NEAR(double(D.CoverageB), double(D.CoverageA), 0.02 * double(D.CoverageA));
  EXPECT_LE(D.Edge, 112);
}

Ref<IkvShape> Preset(const String& Name, float W, float H) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(Name, false);
  S->SetSize(TSizeF(W, H));
  return S;
}

}  // namespace

// Every preset, rendered on a form's canvas, looks as on a safe bitmap's.
TEST(DrawingMLRenderQt, EveryPresetAsOnTheSafeBitmap) {
  shapetest::LoadPresets();
  const auto Presets = PresetShapeDefinitions();
  const int32_t N = Presets->GetShapeCount();
  ASSERT_GT(N, 100);
  constexpr int32_t Cell = 128, Columns = 16;
  const int32_t Rows = (N + Columns - 1) / Columns;
  auto Sheet = [&](TBackEnd Kind) {
    return Draw(Kind, Cell * Columns, Cell * Rows, [&](TCanvas& C) {
      auto R = TkvDrawingMLShapeFMXRender::CreateCanvas(&C);
      for (int32_t I = 0; I < N; ++I)
        R->Render(Preset(Presets->GetShapeName(I), 100, 100),
                  TPointF(float(I % Columns * Cell + 14), float(I / Columns * Cell + 14)), {srlFill, srlStroke}, 1, 1);
    });
  };
  auto Agg = Sheet(beAgg);
  auto Qt = Sheet(beQt);
  Qt->SaveToFile(BuildFolderFile("shapes-presets-qt.png"));  // for a person to look at
  for (int32_t I = 0; I < N; ++I) {
    SCOPED_TRACE(UTF16ToUTF8(Presets->GetShapeName(I)));
    const int32_t X = I % Columns * Cell, Y = I / Columns * Cell;
    ExpectAlike(*Agg, *Qt, TRect(X, Y, X + Cell, Y + Cell));
  }
}

// A rotated shape with every handle (border, sizing, rotation and adjust handles), drawn by
// the renderer and by the handle painting directly, on both back ends; measuring gives the
// same extent on either canvas.
TEST(DrawingMLRenderQt, HandlesAsOnTheSafeBitmap) {
  constexpr int32_t W = 240, H = 200;
  auto Transformer = [] {
    auto T = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
    T->SetHandleVisibleProperties(NewAdjustmentHandleVisibleProperties());
    T->SetRotation(20 * 3.14159265f / 180);
    return T;
  };
  const Ref<IkvShape> Shape = Preset(u"roundRect", 120, 80);
  TRectF Measured[2];
  Ref<IkvShapeTransformer> Used[2];
  auto Render = [&](TBackEnd Kind) {
    return Draw(Kind, W, H, [&](TCanvas& C) {
      auto R = TkvDrawingMLShapeFMXRender::CreateCanvas(&C);
      Used[Kind] = Transformer();
      R->SetTransformer(Used[Kind]);
      Measured[Kind] = R->Calculate(Shape, TPointF(60, 60), 1, 1);
      R->Render(Shape, TPointF(60, 60), {srlFill, srlStroke, srlHandles}, 1, 1);
    });
  };
  auto Agg = Render(beAgg);
  auto Qt = Render(beQt);
  Qt->SaveToFile(BuildFolderFile("shapes-handles-qt.png"));  // for a person to look at
  EXPECT_EQ(Measured[beAgg], Measured[beQt]);
  // The rotation handle's circle (16 px across) is measured.
  const TPointF Rotation = Supports<IkvShapeOutsideAdjustHandles>(Used[beQt])->RotationAdjustHandle()->GetPoint();
  EXPECT_TRUE(Measured[beQt].Contains(TRectF(Rotation.X - 8, Rotation.Y - 8, Rotation.X + 8, Rotation.Y + 8)));
  EXPECT_GT(Supports<IkvShapeInsideAdjustHandles>(Used[beQt])->InsideAdjustHandles()->GetHandleCount(), 0);
  ExpectAlike(*Agg, *Qt, TRect(0, 0, W, H));

  // The handle painting alone, on a transformer that has seen the shape.
  const auto T = Transformer();
  T->InitShape(Shape, TPointF(60, 60), 1);
  TRectF Extent[2];
  auto Paint = [&](TBackEnd Kind) {
    return Draw(Kind, W, H, [&](TCanvas& C) {
      C.BeginScene();
      PaintShapeBorder(C, T, false, Extent[Kind]);
      PaintShapeHandles(C, T, false, Extent[Kind]);
      C.EndScene();
    });
  };
  auto HandlesAgg = Paint(beAgg);
  auto HandlesQt = Paint(beQt);
  EXPECT_EQ(Extent[beAgg], Extent[beQt]);
  ExpectAlike(*HandlesAgg, *HandlesQt, TRect(0, 0, W, H));
  for (const auto& U : Used) Supports<IkvShapeInsideAdjustHandles>(U)->ClearInsideAdjustHandles();
}
