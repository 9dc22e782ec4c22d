// The library preview's build on a selection change: the main window under the Qt host on an
// Xvfb of its own, its song list on a profile of corpus songs, two songs of ten slides
// selected in turn (the list's selection report, the preview-changed handler, the loader and
// the resource preview showing the song), beside the loader's song-to-presentation of the
// same songs alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchFigures.h"
#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "FMX.Platform.Linux.h"
#include "KV.Utils.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.RTFSong.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramRegistrationsQt.h"
#include "SongCorpus.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestXvfb.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrbench::Median;
using lmrbench::RunUntil;

double Ms(TClock::time_point From) { return std::chrono::duration<double, std::milli>(TClock::now() - From).count(); }

TFormLumorasceneMain* GForm = nullptr;
// The list indexes of two songs of ten slides.
int32_t GIndexA = 0, GIndexB = 0;
double GLoaderMs = 0;

// A song of ten slides (one verse of two lines each) stored in the song library; its row.
int64_t AddTenSlideSong(const String& Title) {
  TkvSongData Data;
  Data.Title = Title;
  Data.ItemUID = NewGUIDString();
  String Plain;
  for (int32_t I = 1; I <= 10; ++I)
    Plain += (Plain.empty() ? u"" : u"\r\n\r\n") + Title + Format(u" verse %d first line\r\n", {I}) + Title +
             Format(u" verse %d second line", {I});
  TaeRTFSong Song;
  Song.SetText(Plain);
  Data.Words = Song.RTF();
  TkvPresentation* P = nullptr;
  TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, GForm->GetLiveGlobalTheme(),
                                                       GForm->GetDefaultTheme(ptSong), Data, ptSong);
  std::unique_ptr<TkvPresentation> Owned(P);
  return P ? TkvPresentationsLoader::PresentationToSong(GetFileMgr(), P, GetFileMgr()->DataPath(), 0) : 0;
}

void BM_LoaderSongToPresentation(benchmark::State& State) {
  TkvSongSelector* L = GForm->SongSelector;
  std::vector<double> Times;
  bool Flip = false;
  for (auto _ : State) {
    const int64_t RowID = L->DataSource()->GetRowID((Flip = !Flip) ? GIndexA : GIndexB);
    const auto T0 = TClock::now();
    std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::SongToPresentation(
        GetFileMgr(), nullptr, L->DataSource()->GetDataPath(), RowID, GForm->GetLiveGlobalTheme(),
        GForm->GetDefaultTheme(ptSong)));
    Times.push_back(Ms(T0));
    benchmark::DoNotOptimize(P.get());
  }
  GLoaderMs = Median(Times);
}

void BM_SelectionChangeToPreview(benchmark::State& State) {
  TkvSongSelector* L = GForm->SongSelector;
  std::vector<double> Times;
  bool Flip = false;
  for (auto _ : State) {
    const int32_t Index = (Flip = !Flip) ? GIndexA : GIndexB;
    const auto T0 = TClock::now();
    L->SetSelectedIndex(Index);
    TkvPresentation* P = GForm->GetPreviewPresentation();
    Times.push_back(Ms(T0));
    if (!P || P->SlideCount() != 10) State.SkipWithError("the preview did not show the ten-slide song");
    RunUntil([] { return false; }, 20);
  }
  benchfigures::Record(State, "selection change to preview (10 slides)", Median(Times), GLoaderMs,
                       "loader song to presentation");
}

BENCHMARK(BM_LoaderSongToPresentation)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionChangeToPreview)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1280x800x24", "librarypreview");
  if (!Bench.Ok()) return 1;
  InitProgramRegistrationsQt();
  // As the program's start registers it: the texts of the slides are wrapped.
  InitWordWrapUtilsLinux();
  GetFileMgr()->LoadDefaultProfile();
  const String Data = GetFileMgr()->DataPath();
  (void)GetFileMgr()->SetActiveProfile(nullptr);
  songcorpus::CopyCorpus(50, Data);
  (void)Data;

  GForm = TFormLumorasceneMain::CreateMainForm(nullptr);
  GForm->Show();
  RunUntil([] { return GForm->InitialShownMain(); }, 20000);
  TkvSongSelector* L = GForm->SongSelector;
  L->SetLibraryID(0);
  L->RefreshDataInline(nullptr);
  GForm->SetResourceTab(0);
  GForm->SetGoLiveContext(glcResource);
  const int64_t RowA = AddTenSlideSong(u"Ten Slides A");
  const int64_t RowB = AddTenSlideSong(u"Ten Slides B");
  L->RefreshDataInline(nullptr);
  GIndexA = RowA > 0 ? L->DataSource()->GetIndex(RowA) : 0;
  GIndexB = RowB > 0 ? L->DataSource()->GetIndex(RowB) : 0;
  int Result = 0;
  if (GIndexA < 1 || GIndexB < 1) {
    std::fprintf(stderr, "the two songs of ten slides could not be stored\n");
    Result = 1;
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchfigures::PrintFigures();
  }
  delete GForm;
  delete TForm_Splash8::CurrentSplash();
  return Result;
}
