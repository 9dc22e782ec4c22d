// The main window's start-up under the Qt host on an Xvfb of its own, on a profile of ten
// songs: from the start of its construction (the splash, the form text, the start-up profile,
// the show controllers) to its show handler, beside the first paint of a bare form of the
// class library (created, shown, painted once). Target: under 1.5 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchFigures.h"
#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Linux.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Devices.DB.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramClasses.h"
#include "ProgramRegistrationsQt.h"
#include "SongCorpus.h"
#include "System.Thread.h"
#include "TestXvfb.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrbench::Median;
using lmrbench::RunUntil;
TPlatformLinux* GHost = nullptr;

double Ms(TClock::time_point From) { return std::chrono::duration<double, std::milli>(TClock::now() - From).count(); }

class TBareForm : public TForm {
 public:
  using TForm::TForm;
  void PaintRects(const std::vector<TRectF>& Rects) override {
    ++Paints;
    TForm::PaintRects(Rects);
  }
  int32_t Paints = 0;
};

double GBareMs = 0;

void BM_BareFormFirstPaint(benchmark::State& State) {
  std::vector<double> Times;
  for (auto _ : State) {
    const auto T0 = TClock::now();
    auto* F = TCommonCustomForm::CreateNew<TBareForm>(nullptr);
    F->SetBoundsF(0, 0, 1030, 643);
    F->Show();
    RunUntil([&] { return F->Paints > 0; });
    Times.push_back(Ms(T0));
    delete F;
    RunUntil([] { return false; }, 50);
  }
  GBareMs = Median(Times);
}

void BM_MainWindowToFormShow(benchmark::State& State) {
  std::vector<double> Times;
  for (auto _ : State) {
    const auto T0 = TClock::now();
    double ShownMs = 0;
    TFormLumorasceneMain* F = TFormLumorasceneMain::CreateMainForm(nullptr);
    TNotifyEvent Show = F->OnShow;
    F->OnShow = [&, Show](TObject* Sender) {
      Show(Sender);
      ShownMs = Ms(T0);
    };
    F->Show();
    RunUntil([&] { return ShownMs > 0 && F->InitialShownMain(); }, 20000);
    Times.push_back(ShownMs);
    delete F;
    delete TForm_Splash8::CurrentSplash();
    RunUntil([] { return false; }, 100);
  }
  benchfigures::Record(State, "main window to FormShow (10 songs)", Median(Times), GBareMs, "bare form first paint");
}

BENCHMARK(BM_BareFormFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowToFormShow)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1280x800x24", "mainwindow");
  if (!Bench.Ok()) return 1;
  GHost = &Bench.Host();
  InitProgramRegistrationsQt();
  // The default profile, then its songs replaced by ten of the corpus.
  GetFileMgr()->LoadDefaultProfile();
  const String Data = GetFileMgr()->DataPath();
  (void)GetFileMgr()->SetActiveProfile(nullptr);
  songcorpus::CopyCorpus(10, Data);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchfigures::PrintFigures();
  std::printf("target: the main window shown within 1500 ms\n");
  return 0;
}
