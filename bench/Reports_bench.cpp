// The program's reports on the main window of a fresh profile under the Qt host (offscreen):
// the schedule details report of a schedule of 50 songs (four slides each) saved as a PDF,
// beside the same texts at the same places drawn page by page through the printing service's
// PDF device alone (the baseline; the report should stay within 1.5 x of it), and the song
// list of 10,000 songs of the shared corpus saved as a PDF. The counters give pages and
// milliseconds per page.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <chrono>
#include <cstdlib>

#include "FMX.Platform.Linux.h"
#include "FMX.Printer.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "LMreport.ScheduleDetails.h"
#include "LMreport.SongList.h"
#include "ProgramRegistrationsQt.h"
#include "Report.Preview.FMX.h"
#include "SongCorpus.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

// Builds one main window with a filled schedule and library, then times report work against it.
// The first benchmark to call World() pays for that setup before its clock starts, and the others
// share the result. The schedule benchmarks cover the whole job, its preparing and writing halves,
// and a text-only drawing of the same pages. PerPage turns the elapsed time into the counters as
// soon as a loop ends, before the output file is removed. After the benchmarks, main takes the
// shared world apart by hand while the QApplication is still alive.
constexpr int kScheduleSongs = 50;
constexpr int kLibrarySongs = 10000;

// The process id keeps two runs at the same time from writing to the same file.
std::string TempName(const char* Ext) { return "/tmp/lmr-reports-bench-" + std::to_string(getpid()) + Ext; }

// Pumps Qt's events and the calls queued for the main thread until Done holds. Done is tested
// first, so a condition already met returns at once. The time limit is checked only between pumps,
// so a long handler can overrun it.
bool Wait(const std::function<bool()>& Done, int TimeoutMs = 60000) {
  QElapsedTimer T;
  T.start();
  while (!Done()) {
    if (T.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    CheckSynchronize(0);
  }
  return true;
}

void PerPage(benchmark::State& State, int Pages, std::chrono::steady_clock::time_point Started) {
  // The time is averaged over the iterations, then over the pages: 900 ms for 3 iterations of 30
  // pages gives 300 ms per iteration and 10 ms per page. Zero iterations or zero pages do not
  // divide by zero.
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count() /
                    double(std::max<int64_t>(1, State.iterations()));
  State.counters["pages"] = Pages;
  State.counters["ms_per_page"] = Pages > 0 ? Ms / Pages : 0;
}

// The window on the fresh profile, its schedule of 50 songs and its library of 10,000.
struct TWorld {
  // Initialised before the constructor's body runs, so the host exists when the form is created.
  std::unique_ptr<TPlatformLinux> Host = std::make_unique<TPlatformLinux>();
  // Not owned by this struct: main deletes the form and resets the pointer.
  TFormLumorasceneMain* Form = nullptr;
  // Owns the presentations whose raw pointers go into the schedule, so they must outlive the form.
  std::vector<std::unique_ptr<TkvPresentation>> Songs;

  TWorld() {
    InitProgramRegistrationsQt();
    Form = TFormLumorasceneMain::CreateMainForm(nullptr);
    TkvScheduleSelector* S = Form->ScheduleSelector;
    S->CreateNewSchedule();
    S->SetDropMode(true, false, false);
    for (int32_t I = 1; I <= kScheduleSongs; ++I) {
      const songcorpus::TCorpusSong C = songcorpus::MakeSong(I);
      TkvSongData Data;
      Data.Title = C.Title;
      Data.Author = C.Author;
      Data.Copyright = C.Copyright;
      Data.ItemUID = NewGUIDString();
      Data.Words = C.LyricsRTF;
      TkvPresentation* P = nullptr;
      TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, Form->GetLiveGlobalTheme(),
                                                           Form->GetDefaultTheme(ptSong), Data, ptSong);
      Songs.emplace_back(P);
      S->AddPresentation(P, I);
      // Events run until the count shows this song, before the next one goes in. After 60 seconds
      // the run aborts, since a shorter schedule would falsify the figures.
      if (!Wait([&] { return S->PresentationCount() == I; })) std::abort();
    }
    // The library songs are written by SQL with title and author only; they are separate from the
    // schedule's presentations.
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(GetFileMgr()->DataPath(), std::vector<int32_t>{0});
    DB->BeginTransactionImmediate();
    for (int32_t I = 1; I <= kLibrarySongs; ++I) {
      const songcorpus::TCorpusSong C = songcorpus::MakeSong(I);
      DB->ExecSQL(
          SQLFormat(u"INSERT INTO song (title, author) VALUES (%s, %s)", {QuotedStr(C.Title), QuotedStr(C.Author)}));
    }
    DB->Commit();
  }
};

TWorld& World() {
  // A function-local static is destroyed at program exit, after main's QApplication has gone,
  // which is why main empties it first.
  static TWorld W;
  return W;
}

void BM_ScheduleDetailsPdf(benchmark::State& State) {
  TWorld& W = World();
  const String Out = UTF8ToUTF16(TempName("-details.pdf"));
  int Pages = 0;
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    // A new report in each pass puts its construction and setup into the measured time.
    TReport_ScheduleDetails Report(nullptr);
    W.Form->SetUpScheduleDetailsReport(&Report);
    Report.SetSaveOnly(true);
    Report.SetFileNameCallback([&] { return Out; });
    Report.PreviewReport();
    // Read here because the report is gone when the pass ends.
    Pages = Report.Report().Prepared().Count();
  }
  PerPage(State, Pages, Started);
  unlink(UTF16ToUTF8(Out).c_str());
}
BENCHMARK(BM_ScheduleDetailsPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts of that: preparing (each item loaded from the schedule, its words rendered, the
// pages laid out) and writing the prepared pages as a PDF.
void BM_ScheduleDetailsPrepareOnly(benchmark::State& State) {
  TWorld& W = World();
  TReport_ScheduleDetails Report(nullptr);
  W.Form->SetUpScheduleDetailsReport(&Report);
  const auto Started = std::chrono::steady_clock::now();
  // The same report is prepared again in each pass; its setup stays outside the clock.
  for (auto _ : State) Report.Report().PrepareReport();
  PerPage(State, Report.Report().Prepared().Count(), Started);
}
BENCHMARK(BM_ScheduleDetailsPrepareOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScheduleDetailsWriteOnly(benchmark::State& State) {
  TWorld& W = World();
  TReport_ScheduleDetails Report(nullptr);
  W.Form->SetUpScheduleDetailsReport(&Report);
  // Prepared once before the clock starts, so the loop measures only making, configuring and
  // running the export filter.
  Report.Report().PrepareReport();
  const String Out = UTF8ToUTF16(TempName("-write.pdf"));
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    std::unique_ptr<TReportExportFilter> F = ExportFilterFor(Out);
    ConfigureReportExport(*F, TReportExportOptions());
    F->Export(Report.Report().Prepared());
  }
  PerPage(State, Report.Report().Prepared().Count(), Started);
  unlink(UTF16ToUTF8(Out).c_str());
}
BENCHMARK(BM_ScheduleDetailsWriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The details report's prepared texts drawn at their places through the PDF device alone.
void BM_ScheduleDetailsBaseline(benchmark::State& State) {
  TWorld& W = World();
  TReport_ScheduleDetails Report(nullptr);
  W.Form->SetUpScheduleDetailsReport(&Report);
  Report.Report().PrepareReport();
  // A reference into Report, so Report must stay alive and must not be prepared again while the
  // loop reads the pages.
  const TPreparedReport& R = Report.Report().Prepared();
  const String Out = UTF8ToUTF16(TempName("-raw.pdf"));
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    std::unique_ptr<TPageDevice> D = TPrinterService::CreatePdfDevice(Out, TPdfDocumentInfo());
    D->BeginDoc();
    for (const TPreparedPage& Page : R.Pages()) {
      // Each page is opened at its own prepared size, the first one included; the document is
      // closed by EndDoc before the device is freed.
      D->NewPage(Page.Width, Page.Height);
      // Items of other kinds are skipped, so this floor covers text alone.
      for (const auto& It : Page.Items)
        if (It.Kind == rikText) D->Canvas().DrawText(TPointF(It.Bounds.Left, It.Bounds.Top), It.Text, It.Font);
    }
    D->EndDoc();
  }
  PerPage(State, R.Count(), Started);
  unlink(UTF16ToUTF8(Out).c_str());
}
BENCHMARK(BM_ScheduleDetailsBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SongListPdf(benchmark::State& State) {
  // Called only so that the window and the library exist before the clock starts.
  World();
  const String Out = UTF8ToUTF16(TempName("-list.pdf"));
  int Pages = 0;
  const auto Started = std::chrono::steady_clock::now();
  for (auto _ : State) {
    TReport_SongList Report(nullptr);
    Report.SetSaveOnly(true);
    Report.SetFileNameCallback([&] { return Out; });
    Report.PreviewReport();
    Pages = Report.Report().Prepared().Count();
  }
  PerPage(State, Pages, Started);
  unlink(UTF16ToUTF8(Out).c_str());
}
BENCHMARK(BM_SongListPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return lmrtest::RunTestMain(argc, argv, [](int& Argc, char** Argv) {
    // The environment must be set before the QApplication is constructed, because Qt reads it
    // then. The last argument replaces values the user has set, so platform, theme and scale are
    // the same in each run.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QPA_PLATFORMTHEME", "", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication App(Argc, Argv);
    // A fixed font without hinting keeps text measurements from following the desktop's font
    // settings.
    QFont Font(QStringLiteral("DejaVu Sans"), 9);
    Font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(Font);
    benchmark::Initialize(&Argc, Argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TWorld& W = World();
    // The form goes first, as it still uses the songs and the host; the songs and then the host
    // follow.
    delete W.Form;
    W.Form = nullptr;
    delete TForm_Splash8::CurrentSplash();
    W.Songs.clear();
    W.Host.reset();
    // Objects handed to deleteLater are destroyed here, while the application object still exists;
    // no event loop is running that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
  });
}
