// Painting a 2,000-control scene at 1920 × 1080 on the software canvas: in full, after one
// control is invalidated, and the same rectangles drawn straight on the canvas without
// controls. The full repaint should stay within 1.5 × the direct drawing and the small
// one under a tenth of the full one.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"

namespace {

constexpr int Rows = 40;
constexpr int Columns = 49;  // 40 rows of 49 rectangles with their 40 row layouts: 2,000
constexpr float SceneWidth = 1920, SceneHeight = 1080;

using TBenchScene = lmrtest::TTestScene;

struct TFixture {
  TFixture() : Bitmap(int32_t(SceneWidth), int32_t(SceneHeight)) {
    RegisterCanvasAggPas();
    Scene.Canvas = Bitmap.Canvas();
    auto* Page = new TLayout(nullptr);
    Page->SetBounds(0, 0, SceneWidth, SceneHeight);
    Page->SetParent(&Scene);
    Page->BeginUpdate();
    for (int R = 0; R < Rows; ++R) {
      auto* Row = new TLayout(nullptr);
      Row->SetHeight(SceneHeight / Rows);
      Row->SetParent(Page);
      Row->SetAlign(TAlignLayout::Top);
      for (int C = 0; C < Columns; ++C) {
        auto* Rect = new TRectangle(nullptr);
        Rect->SetBounds(C * (SceneWidth / Columns) + 2, 2, SceneWidth / Columns - 4, SceneHeight / Rows - 4);
        Rect->SetXRadius(3);
        Rect->SetYRadius(3);
        Rect->Fill()->SetColor(0xFF000000 | uint32_t((R * 6) << 16 | (C * 5) << 8 | 0x80));
        Rect->SetParent(Row);
        Rects.push_back(Rect);
      }
    }
    Page->EndUpdate();
  }

  void PaintAll() {
    Scene.UpdateRects = {TRectF(0, 0, SceneWidth, SceneHeight)};
    Paint();
  }

  void Paint() {
    std::vector<TRectF> R;
    R.swap(Scene.UpdateRects);
    if (Scene.Canvas->BeginScene()) {
      Scene.Controls.PaintRects(Scene.Canvas, R);
      Scene.Canvas->EndScene();
    }
  }

  TBenchScene Scene;
  TBitmap Bitmap;
  std::vector<TRectangle*> Rects;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void BM_ScenePaintFull(benchmark::State& State) {
  TFixture& F = Fixture();
  const uint64_t Before = TControl::PaintedCount();
  for (auto _ : State) F.PaintAll();
  State.counters["controls"] =
      benchmark::Counter(double(TControl::PaintedCount() - Before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScenePaintFull)->Unit(benchmark::kMillisecond);

void BM_ScenePaintOneInvalidated(benchmark::State& State) {
  TFixture& F = Fixture();
  TRectangle* Target = F.Rects[F.Rects.size() / 2];
  const uint64_t Before = TControl::PaintedCount();
  for (auto _ : State) {
    F.Scene.UpdateRects.clear();
    Target->Repaint();
    F.Paint();
  }
  State.counters["controls"] =
      benchmark::Counter(double(TControl::PaintedCount() - Before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScenePaintOneInvalidated)->Unit(benchmark::kMillisecond);

// The same rectangles with the same brushes, straight on the canvas.
void BM_DirectPrimitives(benchmark::State& State) {
  TFixture& F = Fixture();
  TCanvas* C = F.Scene.Canvas;
  for (auto _ : State) {
    if (!C->BeginScene()) continue;
    for (TRectangle* R : F.Rects) {
      C->SetMatrix(R->AbsoluteMatrix());
      const TRectF S = R->ShapeRect();
      C->FillRect(S, 3, 3, AllCorners, 1, R->Fill());
      C->DrawRect(S, 3, 3, AllCorners, 1, R->Stroke());
    }
    C->EndScene();
  }
}
BENCHMARK(BM_DirectPrimitives)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
