// Going live from the main window under the Qt host on an Xvfb of its own (xcb, GL on
// llvmpipe), the live output shown: from GoLivePresentation of a song (not a preview) to the
// live controller's first frame of the new slide (its presentation's paint event), beside the
// live show controller's own go-live of the same song (a copy added, GoLive with preparation)
// to its first frame. Target: the main window adds at most 2 ms, the whole within one frame
// (16.7 ms) of the baseline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "FMX.Platform.Linux.h"
#include "KV.EventObj.h"
#include "KV.Utils.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.Profile.Themes.h"
#include "LM.RTFSong.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "ProgramRegistrationsQt.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestXvfb.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrbench::Median;
using lmrbench::RunUntil;

TFormLumorasceneMain* GForm = nullptr;
std::vector<TkvPresentation*> GSongs;
double GBaselineMs = 0;

double Ms(TClock::time_point From) { return std::chrono::duration<double, std::milli>(TClock::now() - From).count(); }

TkvShowController* LiveController() {
  TForm_LiveOutput* W = GForm->FormLiveOutput();
  TkvPresentationWin* PW = W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
  return PW ? PW->ShowController() : nullptr;
}

TkvPresentation* MakeSong(const String& Title, int32_t Slides) {
  TkvSongData Data;
  Data.Title = Title;
  Data.ItemUID = NewGUIDString();
  String Plain;
  for (int32_t I = 1; I <= Slides; ++I)
    Plain += (Plain.empty() ? u"" : u"\r\n\r\n") + Title + Format(u" verse %d\r\nsecond line of the verse", {I});
  TaeRTFSong Song;
  Song.SetText(Plain);
  Data.Words = Song.RTF();
  TkvPresentation* P = nullptr;
  TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, TlmProfileThemes::GetTheme(ptcLive, pttNormal),
                                                       GForm->GetDefaultTheme(ptSong), Data, ptSong);
  P->SetCurrentSlideNumLow(1);
  return P;
}

// Waits until the live controller painted a frame of its current presentation.
bool WaitPainted(TkvPresentation* Live) { return Live && RunUntil([&] { return Live->PaintEvent()->IsSet(); }, 5000); }

void BM_ShowControllerGoLive(benchmark::State& State) {
  std::vector<double> Times;
  int32_t N = 0;
  TkvShowController* SC = LiveController();
  for (auto _ : State) {
    TkvPresentation* Song = GSongs[size_t(N++ % 2)];
    const auto T0 = TClock::now();
    TkvPresentation* Copy = SC->AddPresentationQuick(Song, nullptr, nullptr);
    Copy->SetCurrentSlideNum(1);
    SC->GoLive(lsNextPresentation, Copy->CurrentSlide(), false, true);
    if (!WaitPainted(Copy)) State.SkipWithError("no frame");
    Times.push_back(Ms(T0));
    RunUntil([] { return false; }, 60);
  }
  GBaselineMs = Median(Times);
}

void BM_MainWindowGoLive(benchmark::State& State) {
  std::vector<double> Times;
  int32_t N = 0;
  TkvShowController* SC = LiveController();
  for (auto _ : State) {
    TkvPresentation* Song = GSongs[size_t(N++ % 2)];
    const auto T0 = TClock::now();
    GForm->GoLivePresentation(Song, false, false, false);
    if (!WaitPainted(SC->CurrentPresentation())) State.SkipWithError("no frame");
    Times.push_back(Ms(T0));
    RunUntil([] { return false; }, 60);
  }
  benchfigures::Record(State, "GoLivePresentation to first frame", Median(Times), GBaselineMs,
                       "show controller go-live");
}

BENCHMARK(BM_ShowControllerGoLive)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindowGoLive)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1920x1080x24", "golive");
  if (!Bench.Ok()) return 1;
  InitProgramRegistrationsQt();
  InitWordWrapUtilsLinux();
  GForm = TFormLumorasceneMain::CreateMainForm(nullptr);
  GForm->Show();
  if (!RunUntil([] { return GForm->InitialShownMain(); }, 20000) || !LiveController()) {
    std::fprintf(stderr, "the main window did not come up with its outputs\n");
    return 1;
  }
  GForm->SetLiveShowing(true);
  RunUntil([] { return GForm->GetLiveShowing(); }, 5000);
  GSongs = {MakeSong(u"Song A", 10), MakeSong(u"Song B", 10)};
  // Warm up: both songs live once.
  for (TkvPresentation* S : GSongs) {
    GForm->GoLivePresentation(S, false, false, false);
    WaitPainted(LiveController()->CurrentPresentation());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchfigures::PrintFigures();
  std::printf("target: the main window adds at most 2 ms, the whole within 16.7 ms of the baseline\n");
  GForm->SetLiveShowing(false);
  delete GForm;
  delete TForm_Splash8::CurrentSplash();
  for (TkvPresentation* S : GSongs) delete S;
  return 0;
}
