// Switching the interface colour scheme on a form of 500 buttons and 200 edits in the kit's
// styles: the scheme message, the restyle of every control, the state animations applying
// each control's state in the new colours, and the repaint of the whole form on the
// software canvas; beside one full repaint of the same form without a switch. Target: a
// switch under 100 ms. The figures are printed after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "System.Thread.h"

namespace {

constexpr int ButtonCount = 500;
constexpr int EditCount = 200;

// The form with its controls, made once.
struct TBenchForm {
  TBenchForm() {
    RegisterCanvasAggPas();
    RegisterKitControlClasses();
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    CreateKitStyleBook(Form.get());
    CreateKitControlStyleBook(Form.get());
    Form->SetBoundsF(0, 0, 1540, 1140);
    Selector = new TkvInterfaceColorSelector(Form.get());
    Selector->SetParent(Form.get());
    for (int I = 0; I < ButtonCount; ++I) {
      auto* B = new TkvButton(Form.get());
      B->SetParent(Form.get());
      B->SetBounds(10 + float(I % 20) * 76, 10 + float(I / 20) * 25, 75, 24);
      B->SetText(u"Button " + IntToStr(I));
      if (I % 7 == 0) {
        B->SetStaysSelected(true);
        B->SetIsSelected(true);
      }
    }
    for (int I = 0; I < EditCount; ++I) {
      auto* E = new TkvEdit(Form.get());
      E->SetParent(Form.get());
      E->SetBounds(10 + float(I % 10) * 152, 650 + float(I / 10) * 24, 150, 23);
      E->SetTextNoChange(u"Edit " + IntToStr(I));
    }
    Form->Show();
    Repaint();
  }
  // The controls painted by one repaint (a check that the form really paints).
  double PaintedPerRepaint() {
    const uint64_t Before = TControl::PaintedCount();
    Repaint();
    return double(TControl::PaintedCount() - Before);
  }
  void Repaint() {
    Form->Invalidate();
    Form->PaintUpdateRects();
  }

  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  TkvInterfaceColorSelector* Selector = nullptr;
};

TBenchForm& Bench() {
  static TBenchForm* F = new TBenchForm;
  return *F;
}

void BM_SchemeSwitch(benchmark::State& State) {
  TBenchForm& F = Bench();
  bool Dark = false;
  double TMsg = 0, TPrep = 0, TPaint = 0;
  for (auto _ : State) {
    Dark = !Dark;
    auto T0 = std::chrono::steady_clock::now();
    F.Selector->SetActiveColor(Dark ? icDark : icLight);
    auto T1 = std::chrono::steady_clock::now();
    for (TFmxObject* O : F.Form->Children())
      if (auto* C = dynamic_cast<TControl*>(O)) C->PrepareForPaint();
    auto T2 = std::chrono::steady_clock::now();
    F.Repaint();
    auto T3 = std::chrono::steady_clock::now();
    TMsg += std::chrono::duration<double, std::milli>(T1 - T0).count();
    TPrep += std::chrono::duration<double, std::milli>(T2 - T1).count();
    TPaint += std::chrono::duration<double, std::milli>(T3 - T2).count();
  }
  State.counters["msg_ms"] = TMsg / double(State.iterations());
  State.counters["restyle_ms"] = TPrep / double(State.iterations());
  State.counters["paint_ms"] = TPaint / double(State.iterations());
  F.Selector->SetActiveColor(icLight);
  State.counters["painted"] = F.PaintedPerRepaint();
}
BENCHMARK(BM_SchemeSwitch)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_FullRepaint(benchmark::State& State) {
  TBenchForm& F = Bench();
  for (auto _ : State) F.Repaint();
  State.counters["painted"] = F.PaintedPerRepaint();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2);

class TFigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && !R.error_occurred)
        Times[R.benchmark_name()] = R.GetAdjustedRealTime();  // in the run's unit (ms)
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TFigureReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto S = Reporter.Times.find("BM_SchemeSwitch/min_time:2.000");
  auto P = Reporter.Times.find("BM_FullRepaint/min_time:2.000");
  if (S != Reporter.Times.end())
    std::printf("scheme switch of %d buttons and %d edits: %.1f ms (target under 100 ms)\n", ButtonCount, EditCount,
                S->second);
  if (S != Reporter.Times.end() && P != Reporter.Times.end() && P->second > 0)
    std::printf("full repaint: %.1f ms; the switch costs %.1f x a repaint\n", P->second, S->second / P->second);
  benchmark::Shutdown();
  return 0;
}
