// A list box of 10,000 rows on the software canvas, 300 × 600 (about 31 rows in view):
// paging through it (scrolling by a viewport and painting the list) beside one repaint of
// the list where it stands. Rows out of view are neither styled nor painted, so a page
// should cost no more than a repaint. The repaints are taken at the places the pages
// reach, one each (the page there untimed): the rows' texts grow from "Hymn 0" to
// "Hymn 9999", so a repaint where the pages happened to stop would paint other glyphs. Filling such a list is timed as
// well: an operator's list of 10,000 songs must fill in well under a second.
#include <benchmark/benchmark.h>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.ListBox.h"
#include "System.SysUtils.h"

namespace {

constexpr int RowCount = 10000;
constexpr float ListWidth = 300, ListHeight = 600;

void Fill(TListBox* List) {
  List->Items()->BeginUpdate();
  for (int K = 0; K < RowCount; ++K) List->Items()->Add(u"Hymn " + IntToStr(K) + u": Amazing grace");
  List->Items()->EndUpdate();
}

struct TFixture {
  TFixture() : Bitmap(int32_t(ListWidth), int32_t(ListHeight)) {
    RegisterCanvasAggPas();
    RegisterFmxListBoxClasses();
    Scene.Canvas = Bitmap.Canvas();
    List = new TListBox(nullptr);
    List->SetBounds(0, 0, ListWidth, ListHeight);
    List->SetParent(&Scene);
    Fill(List);
    Paint();
  }

  void Paint() {
    Scene.UpdateRects = {TRectF(0, 0, ListWidth, ListHeight)};
    std::vector<TRectF> R;
    R.swap(Scene.UpdateRects);
    if (Scene.Canvas->BeginScene()) {
      Scene.Controls.PaintRects(Scene.Canvas, R);
      Scene.Canvas->EndScene();
    }
  }

  lmrtest::TTestScene Scene;
  TBitmap Bitmap;
  TListBox* List = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// One page and one repaint, kept out of line so that an instruction count can be taken of
// each alone (valgrind --tool=callgrind --toggle-collect='*PageOnce*').
[[gnu::noinline]] void PageOnce(TFixture& F, float Page, float Last) {
  if (F.List->ViewportPosition().Y >= Last)
    F.List->SetViewportPosition(TPointF(0, 0));
  else
    F.List->ScrollBy(0, -Page);
  F.Paint();
}

[[gnu::noinline]] void RepaintOnce(TFixture& F) { F.Paint(); }

void BM_ListBoxPage(benchmark::State& State) {
  TFixture& F = Fixture();
  const float Page = F.List->ViewportRect().Height();
  const float Last = F.List->ContentBounds().Height() - Page;
  const uint64_t Before = TControl::PaintedCount();
  for (auto _ : State) PageOnce(F, Page, Last);
  State.counters["controls"] =
      benchmark::Counter(double(TControl::PaintedCount() - Before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListBoxPage)->Unit(benchmark::kMicrosecond);

void BM_ListBoxRepaint(benchmark::State& State) {
  TFixture& F = Fixture();
  const float Page = F.List->ViewportRect().Height();
  const float Last = F.List->ContentBounds().Height() - Page;
  uint64_t Painted = 0;
  for (auto _ : State) {
    State.PauseTiming();
    PageOnce(F, Page, Last);
    const uint64_t Before = TControl::PaintedCount();
    State.ResumeTiming();
    RepaintOnce(F);
    Painted += TControl::PaintedCount() - Before;
  }
  State.counters["controls"] = benchmark::Counter(double(Painted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListBoxRepaint)->Unit(benchmark::kMicrosecond);

// A fresh list in a scene of its own, filled with 10,000 rows and painted once (the rows in
// view get their looks), then freed with the scene.
[[gnu::noinline]] void FillOnce() {
  lmrtest::TTestScene Scene;
  TBitmap Bitmap{int32_t(ListWidth), int32_t(ListHeight)};
  Scene.Canvas = Bitmap.Canvas();
  auto* List = new TListBox(nullptr);
  List->SetBounds(0, 0, ListWidth, ListHeight);
  List->SetParent(&Scene);
  Fill(List);
  Scene.ClearUpdateRects();
  if (Scene.Canvas->BeginScene()) {
    Scene.Controls.PaintRects(Scene.Canvas, {TRectF(0, 0, ListWidth, ListHeight)});
    Scene.Canvas->EndScene();
  }
}

void BM_ListBoxFill(benchmark::State& State) {
  Fixture();
  for (auto _ : State) FillOnce();
  State.counters["rows"] = RowCount;
}
BENCHMARK(BM_ListBoxFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The list is filled before either side runs, so neither carries its cost.
  Fixture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
