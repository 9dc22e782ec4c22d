// The main window's layout switches at 1920 x 1080: each of the four interface modes applied
// from another one (its view action: panes re-parented, splitter sizes restored, the previews
// rebuilt) and the window repainted, beside one full repaint of the window alone (the
// baseline). Under the Qt host on an Xvfb of its own, on a profile of ten corpus songs, two of
// them in the schedule (the contiguous strip needs a schedule that goes live). Target: a
// switch costs at most three repaints.
#include <benchmark/benchmark.h>

#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "FMX.Forms.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.ShowController.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramRegistrationsQt.h"
#include "SongCorpus.h"
#include "System.Actions.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrbench::RunUntil;

TFormLumorasceneMain* GForm = nullptr;
QWidget* GWidget = nullptr;
double GRepaintMs = 0;
double GSwitchMs[4] = {0, 0, 0, 0};

const char* const kModeNames[4] = {"side by side", "resource preview", "stacked", "stacked, contiguous strip"};

double MsSince(TClock::time_point From) {
  return std::chrono::duration<double, std::milli>(TClock::now() - From).count();
}

// The queued work of the window (timers, posted messages) done before a round.
void Drain() { RunUntil([] { return false; }, 20); }

// One full repaint of the window, synchronously.
void Repaint() {
  GForm->Invalidate();
  GWidget->repaint();
}

// Into Mode through its view action; the stacked modes differ by the schedule going live.
void SwitchTo(TkvInterfaceMode Mode) {
  GForm->SetGoLiveContext(Mode == imStackedContiguous ? glcSchedule : glcResource);
  TCustomAction* A = Mode == imSideBySide        ? GForm->Action_ViewSideBySide
                     : Mode == imResourcePreview ? GForm->Action_ViewResourcePreview
                                                 : GForm->Action_ViewPreviewAndLiveCombined;
  A->Execute();
}

void BM_FullRepaint(benchmark::State& State) {
  std::vector<double> Rounds;
  for (auto _ : State) {
    Drain();
    const auto T0 = TClock::now();
    Repaint();
    const double Ms = MsSince(T0);
    State.SetIterationTime(Ms / 1000);
    Rounds.push_back(Ms);
  }
  GRepaintMs = lmrbench::Median(Rounds);
}

// From the mode before it in the cycle (untimed) into Mode, then the window repainted.
void BM_SwitchInto(benchmark::State& State) {
  const auto Mode = TkvInterfaceMode(State.range(0));
  const auto From = TkvInterfaceMode((int(Mode) + 3) % 4);
  std::vector<double> Rounds;
  for (auto _ : State) {
    SwitchTo(From);
    Repaint();
    Drain();
    const auto T0 = TClock::now();
    SwitchTo(Mode);
    Repaint();
    const double Ms = MsSince(T0);
    State.SetIterationTime(Ms / 1000);
    Rounds.push_back(Ms);
    if (GForm->InterfaceMode() != Mode) State.SkipWithError("the mode did not change");
  }
  GSwitchMs[int(Mode)] = lmrbench::Median(Rounds);
}

BENCHMARK(BM_FullRepaint)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchInto)
    ->Arg(imSideBySide)
    ->Arg(imResourcePreview)
    ->Arg(imStacked)
    ->Arg(imStackedContiguous)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Library songs into a new schedule.
bool ScheduleTwoSongs() {
  TkvSongSelector* L = GForm->SongSelector;
  L->SetLibraryID(0);
  L->RefreshDataInline(nullptr);
  if (!RunUntil([&] { return L->DataSource()->GetRecordCount() >= 2; }, 10000)) return false;
  GForm->SetResourceTab(0);
  GForm->SetGoLiveContext(glcResource);
  for (int32_t I = 1; I <= 2; ++I) {
    L->SetSelectedIndex(I);
    if (!RunUntil([&] { return L->SelectedIndex() == I && L->SelectedCount() == 1; }, 5000)) return false;
    GForm->AddSelectedToSchedule();
  }
  return RunUntil([] { return GForm->ScheduleSelector->PresentationCount() == 2; }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1920x1080x24", "interfacemode");
  if (!Bench.Ok()) return 1;
  InitProgramRegistrationsQt();
  InitWordWrapUtilsLinux();
  // As the program's start registers it: the controllers the schedule list makes for its work.
  TkvShowControllerBase::RegisterDefaultCreateMethod(
      []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
  GetFileMgr()->LoadDefaultProfile();
  const String Data = GetFileMgr()->DataPath();
  (void)GetFileMgr()->SetActiveProfile(nullptr);
  songcorpus::CopyCorpus(10, Data);
  // The strip is used in the stacked layout while the schedule goes live.
  TlmOptionsBase::ChildOf(*GetOptions()->UserSettings(), u"User_Settings")
      ->SetPropertyValue(u"ContiguousScheduleEnabled", dtBoolean, true);

  GForm = TFormLumorasceneMain::CreateMainForm(nullptr);
  GForm->SetBoundsF(0, 0, 1920, 1080);
  GForm->Show();
  int Result = 0;
  if (!RunUntil([] { return GForm->InitialShownMain(); }, 20000)) {
    std::fprintf(stderr, "the main window did not come up\n");
    Result = 1;
  } else if (!ScheduleTwoSongs()) {
    std::fprintf(stderr, "the schedule could not be filled\n");
    Result = 1;
  } else {
    GWidget = static_cast<QWidget*>(Bench.Host().HostWidget(GForm));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%-44s %9.2f ms\n", "full repaint of the main window (baseline)", GRepaintMs);
    for (int M = 0; M < 4; ++M)
      std::printf("switch into %-32s %9.2f ms   %.2f repaints\n", kModeNames[M], GSwitchMs[M],
                  GRepaintMs > 0 ? GSwitchMs[M] / GRepaintMs : 0.0);
    std::printf("target: a switch (its repaint included) costs at most 3 repaints\n");
  }
  GForm->ScheduleSelector->SetModified(false);
  delete GForm;
  delete TForm_Splash8::CurrentSplash();
  return Result;
}
