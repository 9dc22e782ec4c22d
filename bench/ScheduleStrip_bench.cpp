// The schedule strip's rebuild on a schedule of 150 items (3 slides each) written through the
// loader: UpdateList after one item changed (its hash moves, so its list reloads and its
// summary is read again; the other 149 frames are kept), beside the 150 PresDBToHash calls
// the rebuild makes in any case (target <= 1.5x). Printed beside them: the rebuild with
// nothing changed, and the changed item's summary read alone. The best of 15 rounds each; the
// summary at the end prints the pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "BenchBest.h"
#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "KV.Context.DX9.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kItems = 150;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("schedulestrip");
  return Dir;
}

struct TFixture {
  std::unique_ptr<TkvScheduleSelector> S;
  std::unique_ptr<TFrame_ContiguousSelector> Strip;
  std::vector<int64_t> Items;
};

TFixture& Fixture() {
  static TFixture F = [] {
    TFixture R;
    TlmFileMgr* FM = GetFileMgr();
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    if (!FM->ActiveProfile()) FM->LoadDefaultProfile();
    const String Data = FM->DataPath();
    ForceDirectories(Data);
    for (int32_t I : {0, 2, 3, 7, 11})
      if (!FileExists(Data + TlmDatabase::DBFileName(I)))
        TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), String());
    StartContextDX9();
    R.S = std::make_unique<TkvScheduleSelector>(nullptr);
    R.S->SetBounds(0, 0, 400, 800);
    R.S->CreateNewSchedule();
    TkvSQLDB& DB = *R.S->DataSourceSchedule()->DB();
    DB.BeginTransactionImmediate();
    for (int32_t I = 0; I < kItems; ++I) {
      auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
      P->SetUID(Format(u"ITEM-%d", {I}));
      P->SetRevUID(u"REV");
      P->SetTitle(Format(u"Item %d", {I}));
      for (int32_t J = 0; J < 3; ++J) {
        auto* Slide = new TkvSlide(P->SlideList());
        P->SlideList()->Add(Slide);
        Slide->SetUID(Format(u"S%d-%d", {I, J}));
      }
      R.Items.push_back(TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, I, false, true));
    }
    DB.Commit();
    R.S->RefreshDataInline(nullptr);
    R.Strip.reset(TFrame_ContiguousSelector::Create(nullptr));
    R.Strip->SetBounds(0, 0, 420, 800);
    R.Strip->SetScheduleSelector(R.S.get());
    return R;
  }();
  return F;
}

void BM_UpdateListOneChanged(benchmark::State& State) {
  TFixture& F = Fixture();
  TkvSQLDB& DB = *F.S->DataSourceSchedule()->DB();
  double Ours = 0, Base = 0;
  int32_t Round = 0;
  for (auto _ : State) {
    Ours =
        BestNs(15,
               [&] {
                 State.PauseTiming();
                 const int64_t Item = F.Items[size_t(Round++ * 37) % F.Items.size()];
                 DB.ExecSQL(SQLFormat(
                     u"UPDATE presentation SET thumbnail_desired_rev=thumbnail_desired_rev+1 WHERE rowid=%d", {Item}));
                 State.ResumeTiming();
                 F.Strip->UpdateList();
               }) /
        1e6;
    const double Unchanged = BestNs(15, [&] { F.Strip->UpdateList(); }) / 1e6;
    State.counters["UpdateList unchanged ms"] = Unchanged;
    std::printf("UpdateList with nothing changed: %.2f ms\n", Unchanged);
    // What one changed item adds: its summary read through the schedule list (both look-ups
    // the rebuild makes for it).
    int32_t R2 = 0;
    const double Summary =
        BestNs(15,
               [&] {
                 State.PauseTiming();
                 const int64_t Item = F.Items[size_t(R2++ * 53) % F.Items.size()];
                 DB.ExecSQL(SQLFormat(
                     u"UPDATE presentation SET thumbnail_desired_rev=thumbnail_desired_rev+1 WHERE rowid=%d", {Item}));
                 State.ResumeTiming();
                 String Title, Ref, Content, Notes;
                 int32_t Style = 0;
                 TkvPresentationType Type = ptNone;
                 F.S->GetScheduleInfo(Item, 0, Title, Ref, Content, Notes, Style);
                 F.S->GetScheduleInfo(Item, Type);
               }) /
        1e6;
    State.counters["summary of the changed item ms"] = Summary;
    std::printf("the changed item's summary alone: %.2f ms\n", Summary);
    Base = BestNs(15,
                  [&] {
                    for (int64_t Item : F.Items)
                      benchmark::DoNotOptimize(TkvPresentationsLoader::PresDBToHash(DB, Item));
                  }) /
           1e6;
  }
  if (F.Strip->ItemCount() != kItems) State.SkipWithError("the strip lost frames");
  benchfigures::Record(State, "UpdateList, 150 items, one changed", Ours, Base, "150 PresDBToHash calls");
}

BENCHMARK(BM_UpdateListOneChanged)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  Fixture().Strip.reset();
  Fixture().S.reset();
  benchfigures::PrintFigures();
  return Result;
}
