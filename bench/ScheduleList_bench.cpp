// The schedule list's hot paths on a schedule of 300 items with 6,000 slides written through
// the loader, one run each, each beside its baseline in the same run; the summary at the end
// prints the pairs.
//  - Refresh: a request on the list's refresh thread to the hand-over on the main thread,
//    beside one raw JOIN of the same item and slide pairs (<= 3x).
//  - Saving 300 thumbnails through the handle's save event (one batch, auto-commit 50)
//    beside raw blob UPDATEs of the same pictures in one transaction (<= 1.5x).
//  - Row data of 30 visible rows after a scroll, warm (the summaries loaded), beside the same
//    30 row statements run directly (<= 5 ms in all, <= 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "KV.SelectorNodes.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

using benchfigures::Record;
using namespace SQLite3;
using Clock = std::chrono::steady_clock;

// With 20 slides each the items make 6,000 slides, and 300 x 21 = 6,300 rows once every item is
// expanded.
constexpr int32_t kItems = 300;
constexpr int32_t kSlidesPerItem = 20;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("schedulelist");
  return Dir;
}

// The default for T1 is evaluated at each call, so Ms(T0) gives the time from T0 until now.
double Ms(Clock::time_point T0, Clock::time_point T1 = Clock::now()) {
  return std::chrono::duration<double, std::milli>(T1 - T0).count();
}

// Makes the end of a background refresh visible: BM_Refresh waits for HandOvers to change.
class TBenchSchedule : public TkvScheduleSelector {
 public:
  using TkvScheduleSelector::TkvScheduleSelector;
  int32_t HandOvers = 0;

 protected:
  void NewDataApplied(TkvDataSourceData* Data) override {
    // The count rises before the base class applies the data, but the waiting loop looks at it
    // only after CheckSynchronize returns, so the base's work is still inside the measured time.
    ++HandOvers;
    TkvScheduleSelector::NewDataApplied(Data);
  }
};

// The list is given a plain pointer to the builder. Members are destroyed in reverse order, so S,
// declared last, goes before the builder it refers to.
struct TFixture {
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
  std::unique_ptr<TBenchSchedule> S;
};

// The profile, its libraries and a new schedule of kItems items with their slides.
TFixture& Fixture() {
  // Built once, on the first call, and shared by all benchmarks, so what one of them stores in the
  // schedule is there for the next.
  static TFixture F = [] {
    TFixture R;
    TlmFileMgr* FM = GetFileMgr();
    // Accepts every profile, and is registered before the default profile is loaded.
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    if (!FM->ActiveProfile()) FM->LoadDefaultProfile();
    const String Data = FM->DataPath();
    ForceDirectories(Data);
    for (int32_t I : {0, 2, 3, 11})
      if (!FileExists(Data + TlmDatabase::DBFileName(I)))
        TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), String());
    StartContextDX9();
    R.Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    R.Builder->Init(*FM);
    R.S = std::make_unique<TBenchSchedule>(nullptr);
    R.S->SetBounds(0, 0, 400, 800);
    R.S->SetThumbnailBuilder(R.Builder.get());
    R.S->CreateNewSchedule();
    TkvSQLDB& DB = *R.S->DataSourceSchedule()->DB();
    // All 300 items are written in one transaction, which spares a commit for each.
    DB.BeginTransactionImmediate();
    for (int32_t I = 0; I < kItems; ++I) {
      auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
      // The identifiers come from the indexes, so they are unique within the schedule and the same
      // in every run: slide 12 of item 5 is S5-12.
      P->SetUID(Format(u"ITEM-%d", {I}));
      P->SetRevUID(u"REV");
      P->SetTitle(Format(u"Item %d", {I}));
      for (int32_t J = 0; J < kSlidesPerItem; ++J) {
        auto* Slide = new TkvSlide(P->SlideList());
        P->SlideList()->Add(Slide);
        Slide->SetUID(Format(u"S%d-%d", {I, J}));
      }
      TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, I, false, true);
    }
    DB.Commit();
    // The list is loaded on this thread before it is expanded. BM_RowData needs the expanded
    // state, since its rows 1000 to 1029 lie beyond the 300 item rows.
    R.S->RefreshDataInline(nullptr);
    R.S->ExpandAllItems();
    return R;
  }();
  return F;
}

// Opens a second connection to the schedule's own file, so the baselines work on the same data as
// the list. Without the create flag a wrong path fails instead of giving an empty database. The
// caller closes the connection.
sqlite3* OpenRaw() {
  sqlite3* Raw = nullptr;
  sqlite3_open_v2(UTF16ToUTF8(Fixture().S->DBFile()).c_str(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
  return Raw;
}

void BM_Refresh(benchmark::State& State) {
  TBenchSchedule& S = *Fixture().S;
  sqlite3* Raw = OpenRaw();
  double Ours = 0, Base = 0;
  for (auto _ : State) {
    // Taken before the request, so that a hand-over cannot slip in unnoticed between the two.
    const int32_t Before = S.HandOvers;
    Clock::time_point T0 = Clock::now();
    // This only asks for the refresh. The loop after it must keep calling CheckSynchronize, which
    // runs the calls queued for the main thread; otherwise the hand-over would never arrive. After
    // 20 seconds the loop gives up, and the time recorded is then about 20,000 ms.
    S.RefreshData();
    while (S.HandOvers == Before && Ms(T0) < 20000) CheckSynchronize(1);
    Ours = Ms(T0);
    T0 = Clock::now();
    sqlite3_stmt* St = nullptr;
    // The leading u"" turns the whole run of joined literals into UTF-16, which this prepare call
    // expects.
    sqlite3_prepare16_v2(Raw,
                         u""
                         "SELECT p.rowid, p.thumbnail_desired_rev, p.presentation_type, s.rowid, "
                         "s.thumbnail_desired_rev FROM presentation p JOIN slide s ON s.presentation_id=p.rowid WHERE "
                         "p.group_level=0 AND s.modified_theme_id is NULL ORDER BY p.order_index, s.order_index",
                         -1, &St, nullptr);
    // Adding up both slide columns makes the baseline really read every row; a NULL revision reads
    // as 0.
    int64_t Sum = 0;
    while (sqlite3_step(St) == SQLITE_ROW) Sum += sqlite3_column_int64(St, 3) + sqlite3_column_int64(St, 4);
    sqlite3_finalize(St);
    benchmark::DoNotOptimize(Sum);
    Base = Ms(T0);
  }
  sqlite3_close(Raw);
  State.counters["rows"] = S.GetCount();
  Record(State, "refresh 300 items / 6000 slides", Ours, Base, "one raw JOIN");
}

void BM_SaveThumbnails(benchmark::State& State) {
  TBenchSchedule& S = *Fixture().S;
  TkvDataSourceSchedule& DS = *S.DataSourceSchedule();
  TkvSlideThumbnailBuilderHandle* H = DS.ThumbnailBuilder();
  TkvSQLDB& DB = *DS.DB();
  std::vector<std::unique_ptr<TkvSlideThumbnailInfo>> Infos;
  TkvInt64List Items;
  DB.ExecSQLWithIntArray(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index", Items, false,
                         slaCopy);
  for (int32_t I = 0; I < Items.Count(); ++I) {
    const int64_t Row = static_cast<int64_t>(Items.Items()[I]);
    Infos.emplace_back(H->CreateThumbnailInfo(DB, Row, Row, 0, 96));
    TkvBitmap* B = Infos.back()->Image();
    B->SetSize(128, 96);
    // Each picture gets its own colour. The largest product, 299 x 7919 = 2,367,781, stays below
    // 2^24, so the top byte remains FF and the picture opaque.
    B->Clear(0xFF000000u | uint32_t(I * 7919));
    Infos.back()->Stream();  // the JPEG made before timing, for both sides
  }
  sqlite3* Raw = OpenRaw();
  double Ours = 0, Base = 0;
  for (auto _ : State) {
    TkvSTNBOnThreadSaveImages Save = H->OnThreadSaveImages();
    Clock::time_point T0 = Clock::now();
    for (auto& I : Infos) Save(H, I.get());
    // The call without a picture closes the batch and belongs to the measured time. The list's
    // connection must hold no open write transaction after it, because the BEGIN IMMEDIATE below
    // takes the write lock on another connection.
    Save(H, nullptr);
    Ours = Ms(T0);
    T0 = Clock::now();
    sqlite3_exec(Raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* St = nullptr;
    sqlite3_prepare16_v2(Raw,
                         u""
                         "UPDATE presentation SET thumbnail=?, thumbnail_rev=? WHERE rowid=?",
                         -1, &St, nullptr);
    for (auto& I : Infos) {
      TMemoryStream* M = I->Stream();
      // SQLITE_STATIC means SQLite does not copy the bytes, so the stream must stay unchanged
      // until the step is done. Infos keeps its entries alive beyond this loop.
      sqlite3_bind_blob(St, 1, M->Memory(), int(M->Size()), SQLITE_STATIC);
      sqlite3_bind_int64(St, 2, I->Revision);
      sqlite3_bind_int64(St, 3, I->PresRowID);
      sqlite3_step(St);
      // A statement must be reset before new values can be bound. The old bindings survive the
      // reset, but all three are replaced on the next turn.
      sqlite3_reset(St);
    }
    sqlite3_finalize(St);
    sqlite3_exec(Raw, "COMMIT", nullptr, nullptr, nullptr);
    Base = Ms(T0);
  }
  sqlite3_close(Raw);
  // Counted after both sides have written the same rows, so it shows the stored state and not
  // which side stored it. Rows whose revision is 0 or NULL are left out.
  State.counters["stored"] = double(DB.ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE thumbnail_rev<>0"));
  Record(State, "save 300 thumbnails", Ours, Base, "raw blob UPDATEs, one txn");
}

void BM_RowData(benchmark::State& State) {
  TBenchSchedule& S = *Fixture().S;
  TkvDataSourceSchedule& DS = *S.DataSourceSchedule();
  // The fields of the list's two views.
  TStringList ItemFields, SlideFields;
  for (const char16_t* N : {u"title", u"notes", u"presentation_type", u"icon", u"thumbnail", u"error_icon"})
    ItemFields.Add(N);
  for (const char16_t* N : {u"title", u"content", u"thumbnail", u"textstyle", u"slide_no"}) SlideFields.Add(N);
  // After a scroll: rows 1000 to 1029 (slides and, every 21 rows, an item).
  const int32_t First = 1000;
  // Each row is filled into a new data set, so nothing carries over from the row before. Record
  // type 0 is an item and takes the item fields; the others take the slide fields.
  auto Pass = [&] {
    for (int32_t I = First; I < First + 30; ++I) {
      TkvDataSet Row;
      DS.FillRowData(I, DS.GetRecType(I) == 0 ? &ItemFields : &SlideFields, &Row);
    }
  };
  Pass();  // warm: the summaries are loaded
  // The same 30 row statements, as the data source builds them.
  std::vector<String> SQL;
  TkvSelectorRootNode* Root = DS.Data()->RootNode.get();
  for (int32_t I = First; I < First + 30; ++I) {
    // List rows count from 1 and nodes from 0, so row 1000 is node 999. Items sit at multiples of
    // 21, which makes node 1008, row 1009, the one item among these 30 rows.
    const int64_t Node = Root->GetNodeAtIndex(I - 1)->RowID();
    // A node's id carries the record type as well as the database row. It has to be split before
    // the row number can go into the WHERE clause.
    const int64_t Row = TkvDataSourceSchedule::GetTrueRowID(Node);
    if (TkvDataSourceSchedule::GetRecTypeRowID(Node) == 0)
      SQL.push_back((SQLFormat(
          u"SELECT presentation.rowid as pres_rowid, presentation_type, thumbnail_rev, thumbnail_desired_rev, "
          u"ready, error_no, pptState , presentation.title, presentation.notes, presentation.presentation_type FROM "
          u"presentation WHERE rowid=%d LIMIT 1",
          {Row})));
    else
      SQL.push_back((SQLFormat(
          u"SELECT slide.rowid as slide_rowid, slide.order_index, slide.thumbnail_rev, slide.thumbnail_desired_rev, "
          u"presentation.rowid as pres_rowid, presentation.presentation_type, presentation.thumbnail_desired_rev as "
          u"pres_thumbnail_desired_rev, presentation.ready, presentation.error_no, presentation.pptState , "
          u"slide.title FROM slide JOIN presentation ON "
          u"presentation.rowid = slide.presentation_id WHERE slide.rowid=%d LIMIT 1",
          {Row})));
  }
  sqlite3* Raw = OpenRaw();
  double Ours = 0, Base = 0;
  for (auto _ : State) {
    Clock::time_point T0 = Clock::now();
    Pass();
    Ours = Ms(T0);
    T0 = Clock::now();
    // The texts were built before timing; compiling each one is part of the baseline.
    for (const String& Q : SQL) {
      sqlite3_stmt* St = nullptr;
      sqlite3_prepare16_v2(Raw, Q.c_str(), -1, &St, nullptr);
      while (sqlite3_step(St) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(St, 0));
      sqlite3_finalize(St);
    }
    Base = Ms(T0);
  }
  sqlite3_close(Raw);
  Record(State, "row data of 30 rows, warm", Ours, Base, "the 30 row statements direct");
}

// Each benchmark overwrites Ours and Base on every pass, so the recorded pair is that of the
// single iteration set here.
BENCHMARK(BM_Refresh)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowData)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  // The list goes before the builder it points to, and both go here instead of during the
  // destruction of statics after main.
  Fixture().S.reset();
  Fixture().Builder.reset();
  benchfigures::PrintFigures();
  return Result;
}
