// The refresh thread of the lists against a real SQLite table of 100,000 rows: requests that
// collapse into one pass, stale and failed passes, aborts inside a statement, a pass that hangs
// and is detached, and hand-overs while passes read the shown snapshot.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KV.Thread.h"
#include "TestRoot.h"
#include "TestSceneRoot.h"
#include "TestWait.h"
#include "TestXvfb.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kRows = 100000;

// A gate a pass waits at until the test opens it; counts the passes that reached it.
class TGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> L(FLock);
    ++FEntered;
    FChanged.notify_all();
    FChanged.wait(L, [this] { return FOpen; });
  }
  void Open() {
    std::lock_guard<std::mutex> L(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  bool WaitEntered(int32_t N) {
    std::unique_lock<std::mutex> L(FLock);
    return FChanged.wait_for(L, 20s, [&] { return FEntered >= N; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
  int32_t FEntered = 0;
};

// Hung on a snapshot as its ExtraData: which pass made it, and a count of the freed ones.
class TMarker : public TObject {
 public:
  TMarker(int32_t aPass, std::atomic<int32_t>& aFreed) : Pass(aPass), FFreed(aFreed) {}
  ~TMarker() override { FFreed.fetch_add(1); }
  const int32_t Pass;

 private:
  std::atomic<int32_t>& FFreed;
};

// One database of 100,000 songs for the whole program.
const String& SongsFile() {
  static const String File = [] {
    const String Path = UTF8ToUTF16(lmrtest::MakeTempDir("selector")) + u"/songs.db";
    TkvSQLiteDB DB(Path, false, u"");
    DB.ExecSQL(u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT)");
    DB.ExecSQL(
        u"INSERT INTO song (title) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
        u"SELECT 'Song ' || x FROM c");
    return Path;
  }();
  return File;
}

struct TPassRecord {
  TkvSelectorRefreshOptions Options;
  String SearchText;
};

// The song list: every pass loads the row ids in the snapshot's order, after the test's hook.
class TSongSource : public TkvDataSourceSelector {
 public:
  TSongSource(TkvBaseSelector* S, std::shared_ptr<TkvSQLiteDB> DB)
      : TkvDataSourceSelector(S, false), FDB(std::move(DB)) {}

  TkvSQLiteDB* GetDB() override { return FDB.get(); }

  // Called first in every pass with its 1-based number; may block, raise or run a query.
  std::function<void(int32_t Pass, TkvThread* Thread, TkvDataSourceData* NewData)> Hook;
  std::atomic<int32_t> Freed{0};
  std::atomic<int32_t> Passes{0};
  bool QueryRows = true;  // set before the first request

  std::vector<TPassRecord> Records() {
    std::lock_guard<std::mutex> L(FRecordLock);
    return FRecords;
  }

  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText, int32_t,
                        TkvDataSourceData* NewData) override {
    const int32_t Pass = ++Passes;
    {
      std::lock_guard<std::mutex> L(FRecordLock);
      FRecords.push_back({Options, SearchText});
    }
    NewData->ExtraData = new TMarker(Pass, Freed);
    if (Hook) Hook(Pass, Thread, NewData);
    if (!QueryRows) return;
    FDB->ExecSQLWithIntArray(u"SELECT song_id FROM song" + OrderByClause(*NewData), *NewData->VisibleIDs, false,
                             slaCopy);
  }

 private:
  std::shared_ptr<TkvSQLiteDB> FDB;
  std::mutex FRecordLock;
  std::vector<TPassRecord> FRecords;
};

class SelectorRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    DB = std::make_shared<TkvSQLiteDB>(SongsFile(), false, u"");
    S = std::make_unique<TkvBaseSelector>(nullptr);
    S->SetName(u"SongList");
    DS = new TSongSource(S.get(), DB);
    S->SetDataSource(DS);
    S->SetOnDataChange([this](TObject*) { ++Changes; });
  }
  void TearDown() override { S.reset(); }

  int32_t ShownPass() const {
    auto* M = dynamic_cast<TMarker*>(DS->Data()->ExtraData);
    return M ? M->Pass : 0;
  }
  // Waits for the refresh thread's pause from another thread: a wait on the main thread would
  // run the queued hand-overs.
  bool Paused() {
    TkvThreadLoopProc* T = DS->RefreshDataThread();
    bool Result = false;
    std::thread Waiter([&] { Result = T->WaitForPauseNoEvents(20000); });
    Waiter.join();
    return Result;
  }

  std::shared_ptr<TkvSQLiteDB> DB;
  std::unique_ptr<TkvBaseSelector> S;
  TSongSource* DS = nullptr;
  int32_t Changes = 0;
};

TEST_F(SelectorRefresh, TheThreadIsNamedAfterTheListAndAPassLoadsEveryRow) {
  EXPECT_EQ(DS->RefreshDataThread()->Name(), u"SelectorRefreshData:SongList");
  DS->SetSortField(u"song_id");
  DS->SetSortOrder(soDescending);
  S->RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  ASSERT_EQ(DS->GetRecordCount(), kRows);
  EXPECT_EQ(DS->GetRowID(1), kRows);
  EXPECT_EQ(S->SelectedIndex(), 1);
  EXPECT_EQ(DS->Data()->SortOrder, soDescending);
}

// Three requests while a load is held: the running pass is aborted, and one more pass serves
// the union of every option asked for.
TEST_F(SelectorRefresh, RequestsDuringAHeldLoadRunOneMorePassWithTheUnionOfTheirOptions) {
  TGate Gate;
  DS->Hook = [&](int32_t Pass, TkvThread*, TkvDataSourceData*) {
    if (Pass == 1) Gate.Wait();
  };
  S->RefreshData();
  ASSERT_TRUE(Gate.WaitEntered(1));
  S->SetSearchText(u"amazing", 0);
  S->RefreshSort();
  S->RefreshCollection();
  Gate.Open();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  ASSERT_TRUE(Paused());
  CheckSynchronize(0);
  const std::vector<TPassRecord> R = DS->Records();
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(R[0].Options, TkvSelectorRefreshOptions{sroData});
  EXPECT_EQ(R[1].Options, (TkvSelectorRefreshOptions{sroData, sroSearch, sroSort, sroCollection}));
  EXPECT_EQ(R[1].SearchText, u"amazing");
  EXPECT_EQ(ShownPass(), 2);
  EXPECT_EQ(DS->Freed.load(), 1) << "the aborted pass's snapshot is freed";
  EXPECT_EQ(Changes, 1);
}

// A finished snapshot that waits for its hand-over is freed by the next pass and never shown.
TEST_F(SelectorRefresh, ASnapshotWaitingForItsHandOverIsFreedUnseenByTheNextPass) {
  S->RefreshData();
  ASSERT_TRUE(Paused());
  S->RefreshSearch();
  ASSERT_TRUE(Paused());
  EXPECT_EQ(DS->Freed.load(), 1);
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  CheckSynchronize(0);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(ShownPass(), 2);
}

// A pass that raises leaves the data and the options as they were; the next wake serves them.
TEST_F(SelectorRefresh, AFailedPassKeepsItsOptionsForTheNextWake) {
  DS->Hook = [](int32_t Pass, TkvThread*, TkvDataSourceData*) {
    if (Pass == 1) throw Exception(u"the disk went away");
  };
  S->RefreshSearch();
  ASSERT_TRUE(Paused());
  CheckSynchronize(0);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(DS->GetRecordCount(), 0);
  EXPECT_EQ(DS->Freed.load(), 1);
  S->RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  const std::vector<TPassRecord> R = DS->Records();
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(R[1].Options, (TkvSelectorRefreshOptions{sroSearch, sroData}));
  EXPECT_EQ(DS->GetRecordCount(), kRows);
}

// A request during a long query stops it inside the statement.
TEST_F(SelectorRefresh, ARequestStopsALongQueryInsideTheStatement) {
  TGate Started;
  std::atomic<bool> Interrupted{false};
  String Message;
  DS->Hook = [&](int32_t Pass, TkvThread*, TkvDataSourceData*) {
    if (Pass != 1) return;
    Started.Open();
    Started.Wait();
    try {
      // Minutes of work unless it is stopped.
      DB->ExecSQLResultInt(
          u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM "
          u"c");
    } catch (const Exception& E) {
      Message = E.Message();
      Interrupted = true;
      throw;
    }
  };
  S->RefreshData();
  ASSERT_TRUE(Started.WaitEntered(1));
  S->RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }, 60s));
  EXPECT_TRUE(Interrupted.load());
  EXPECT_NE(Message.find(u"interrupted"), String::npos) << UTF16ToUTF8(Message);
  EXPECT_EQ(ShownPass(), 2);
  EXPECT_EQ(DS->GetRecordCount(), kRows);
}

// A pass that ignores its abort flag: StopRefreshThread gives up after its wait, the list gets
// a fresh thread, and the detached pass, released later, changes nothing.
TEST_F(SelectorRefresh, StopRefreshThreadDetachesAHungPassAndStartsAFreshThread) {
  TGate Gate;
  DS->Hook = [&](int32_t Pass, TkvThread*, TkvDataSourceData*) {
    if (Pass == 1) Gate.Wait();
  };
  S->RefreshData();
  ASSERT_TRUE(Gate.WaitEntered(1));
  TkvThreadLoopProc* Hung = DS->RefreshDataThread();
  const auto Start = std::chrono::steady_clock::now();
  DS->StopRefreshThread();
  const auto Took = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Took, 3900ms);
  EXPECT_LT(Took, 30s);
  ASSERT_NE(DS->RefreshDataThread(), nullptr);
  EXPECT_NE(DS->RefreshDataThread(), Hung);
  EXPECT_EQ(DS->RefreshDataThread()->Name(), u"SelectorRefreshData:SongList");

  S->RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  EXPECT_EQ(ShownPass(), 2);

  Gate.Open();
  // The detached pass frees its snapshot (marker 1) and queues nothing that is run.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return DS->Freed.load() == 1; }));
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(ShownPass(), 2);
  EXPECT_EQ(DS->GetRecordCount(), kRows);
  EXPECT_TRUE(DS->WaitRefreshIdle());
}

// Passes copy from the lists of the snapshot shown now while the main thread swaps and frees
// snapshots, a thousand times.
TEST_F(SelectorRefresh, PassesReadTheShownListsWhileSnapshotsAreHandedOver) {
  std::atomic<int64_t> Seen{0};
  DS->Hook = [&](int32_t Pass, TkvThread*, TkvDataSourceData* NewData) {
    const TkvShownIDLists Shown = DS->ShownIDLists();
    int64_t Sum = 0;
    if (Shown.BaseIDs)
      for (int32_t I = 0; I < Shown.BaseIDs->Count(); ++I) Sum += static_cast<int64_t>(Shown.BaseIDs->Items()[I]);
    Seen += Sum;
    for (int32_t I = 0; I < 200; ++I) NewData->BaseIDs->Add(Pass * 1000 + I);
  };
  DS->QueryRows = false;
  // A new request while the last one's pass runs or its hand-over waits: hand-overs and passes
  // overlap.
  const auto Deadline = std::chrono::steady_clock::now() + 120s;
  while (Changes < 1000 && std::chrono::steady_clock::now() < Deadline) {
    const int32_t Before = Changes;
    S->RefreshData();
    while (Changes == Before && std::chrono::steady_clock::now() < Deadline) {
      CheckSynchronize(1);
      if (DS->Passes.load() % 3 == 0) S->RefreshData();
    }
  }
  EXPECT_EQ(Changes, 1000);
  EXPECT_GT(Seen.load(), 0);
  // Every shown snapshot's lists are whole: 200 ids of the pass that made it.
  ASSERT_TRUE(Paused());
  CheckSynchronize(0);
  const TkvShownIDLists Last = DS->ShownIDLists();
  ASSERT_EQ(Last.BaseIDs->Count(), 200);
  EXPECT_EQ(static_cast<int64_t>(Last.BaseIDs->Items()[0]), ShownPass() * 1000);
}

// Requests, aborts and stops thrown at running passes leave one whole snapshot shown.
TEST_F(SelectorRefresh, RequestsAbortsAndStopsAgainstRunningPasses) {
  DS->Hook = [](int32_t, TkvThread* Thread, TkvDataSourceData*) {
    for (int32_t I = 0; I < 50 && !Thread->AbortThread(); ++I) std::this_thread::yield();
  };
  for (int32_t I = 0; I < 300; ++I) {
    S->RefreshData();
    if (I % 7 == 3) S->RefreshSearch();
    if (I % 25 == 24) DS->StopRefreshThread();
    CheckSynchronize(0);
  }
  S->RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes > 0 && ShownPass() == DS->Passes.load(); }));
  ASSERT_TRUE(Paused());
  CheckSynchronize(0);
  EXPECT_EQ(DS->GetRecordCount(), kRows);
  EXPECT_EQ(ShownPass(), DS->Passes.load());
}

// Runs in a process of its own, started by the test below: one song added to the database
// LMR_SELECTOR_CHILD_DB names.
TEST(SelectorRevisionChild, DISABLED_AddsOneSong) {
  const char* Path = std::getenv("LMR_SELECTOR_CHILD_DB");
  if (!Path) GTEST_SKIP() << "started by SelectorRevision.ACommitOfAnotherProcessRefreshesTheList";
  TkvSQLiteDB W(UTF8ToUTF16(Path), false, u"");
  W.AddRevisionTableToUpdate(u"song", 0);
  W.ExecSQL(u"INSERT INTO song (title) VALUES ('Be Thou My Vision')");
}

// The list watches its table: a commit made by another process reaches it as message 36869
// and the list loads again.
TEST(SelectorRevision, ACommitOfAnotherProcessRefreshesTheList) {
  const String File = UTF8ToUTF16(lmrtest::MakeTempDir("selrev")) + u"/songs.db";
  {
    TkvSQLiteDB Init(File, false, u"");
    Init.ExecSQL(
        u"CREATE TABLE revision (rowid INTEGER PRIMARY KEY, revision_num INTEGER, tablename TEXT NOT NULL, key INT8);"
        u"CREATE UNIQUE INDEX idx_revisions_tablename_key ON revision (tablename, key);"
        u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT);"
        u"INSERT INTO song (title) VALUES ('A'), ('B'), ('C');");
  }
  auto DB = std::make_shared<TkvSQLiteDB>(File, false, u"");
  TkvBaseSelector S(nullptr);
  auto* DS = new TSongSource(&S, DB);
  S.SetDataSource(DS);
  int32_t Changes = 0;
  S.SetOnDataChange([&](TObject*) { ++Changes; });
  S.RefreshData();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 1; }));
  EXPECT_EQ(DS->GetRecordCount(), 3);
  DB->AddRevisionMonitor(u"song", S.MsgHandle(), 5, 0);
  const int Rc =
      lmrtest::RunSelf("SelectorRevisionChild.DISABLED_AddsOneSong",
                       {{"LMR_SELECTOR_CHILD_DB", UTF16ToUTF8(File)}, {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}}, {});
  ASSERT_EQ(Rc, 0);
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes == 2; }));
  EXPECT_EQ(DS->GetRecordCount(), 4);
  DB->RemoveAllMonitors();
}

// The song list's rows as painting loads them: the title of the row from the table.
class TSongRowSource : public TSongSource {
 public:
  using TSongSource::TSongSource;
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D || Fields->IndexOf(u"title") < 0) return D != nullptr;
    GetDB()->ExecSQLWithTable(Format(u"SELECT title FROM song WHERE song_id=%d", {GetRowID(Index)}), *D, false);
    return D->RecordCount() == 1;
  }
};

// Worker threads ask a list to repaint while the main thread scrolls it, paints it quickly and
// fully, and hands new snapshots over: every request reaches the main thread as a repaint there.
TEST(SelectorPaintThreads, RepaintsFromFourThreadsWhileTheListScrollsPaintsAndTakesNewData) {
  TFakePlatform Platform;  // the quick-paint timer's service
  auto DB = std::make_shared<TkvSQLiteDB>(SongsFile(), false, u"");
  lmrtest::TTestScene Scene;
  auto* S = new TkvBaseSelector(nullptr);
  S->SetParent(&Scene);
  S->SetBounds(0, 0, 300, 400);
  auto* DS = new TSongRowSource(S, DB);
  S->SetDataSource(DS);
  auto* L = new TkvSelectorLayout(S, u"Details", sltList);
  L->SetOptions(TkvSelectorLayoutOptions{sloQuickPaint});
  auto* View = new TkvSelectorView(L, u"Row");
  View->SetMinHeight(20);
  new TkvSelectorColumn(L, u"title", u"Title", 40, 200, DefaultHeaderColumnOptions);
  new TkvSelectorTextCell(View, u"title");
  S->RefreshDataInline(nullptr);
  ASSERT_EQ(S->GetCount(), kRows);
  if (!TCanvasManager::DefaultCanvas()) RegisterCanvasAggPas();
  TBitmap Target(300, 400);
  ASSERT_NE(Target.Canvas(), nullptr);
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Asked{0};
  std::vector<std::thread> Threads;
  // The workers end whatever the checks below say.
  struct TJoin {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Stop = true;
      for (auto& Th : Threads)
        if (Th.joinable()) Th.join();
    }
  } Join{Stop, Threads};
  std::atomic<int32_t> Done{0};
  for (int32_t T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int32_t I = 0; I < 2000 && !Stop.load(); ++I) {
        S->Repaint();
        ++Asked;
        std::this_thread::sleep_for(20us);
      }
      ++Done;
    });
  int32_t HandOvers = 0;
  int64_t Reached = 0;
  S->SetOnDataChange([&](TObject*) { ++HandOvers; });
  for (int32_t Step = 0; Step < 300 || Done.load() < 4; ++Step) {
    S->SetVScrollValue(static_cast<float>((Step * 37) % 20000));
    if (Step % 2) S->RequestQuickPaint();
    Scene.ClearUpdateRects();
    if (Target.Canvas()->BeginScene()) {
      S->PaintContentPass(Target.Canvas());
      Target.Canvas()->EndScene();
    }
    if (Step % 25 == 0) S->RefreshData();
    // What reaches the scene now comes from the queue: the workers' repaints, and hand-overs.
    Scene.ClearUpdateRects();
    CheckSynchronize(0);
    Reached += static_cast<int64_t>(Scene.UpdateRects.size());
  }
  Stop = true;
  for (auto& Th : Threads) Th.join();
  // A refresh still running hands over before the list goes.
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return HandOvers >= 1; }));
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Asked.load(), 4 * 2000);
  EXPECT_GT(Reached, 0) << "the queued repaints ran on the main thread";
  EXPECT_EQ(S->GetCount(), kRows);
  delete S;
  while (CheckSynchronize(0)) {
  }
}

// Every layout of the process numbers its columns from one counter: columns created at once
// on many threads, each in a list of its own, never share an id.
TEST(SelectorLayoutThreads, ColumnIDsFromManyThreadsAreDistinct) {
  const int32_t ThreadCount = std::max(4, static_cast<int32_t>(std::thread::hardware_concurrency()));
  constexpr int32_t PerThread = 500;
  std::vector<std::unique_ptr<TkvBaseSelector>> Lists;
  std::vector<TkvSelectorLayout*> Layouts;
  for (int32_t T = 0; T < ThreadCount; ++T) {
    Lists.push_back(std::make_unique<TkvBaseSelector>(nullptr));
    Layouts.push_back(new TkvSelectorLayout(Lists.back().get(), u"Details", sltList));
  }
  std::atomic<bool> Go{false};
  std::vector<std::vector<int64_t>> IDs(static_cast<size_t>(ThreadCount));
  std::vector<std::thread> Threads;
  for (int32_t T = 0; T < ThreadCount; ++T)
    Threads.emplace_back([&, T] {
      while (!Go.load()) std::this_thread::yield();
      for (int32_t I = 0; I < PerThread; ++I) {
        auto* C = new TkvSelectorColumn(Layouts[static_cast<size_t>(T)], u"c", u"", DefaultHeaderColumnOptions);
        IDs[static_cast<size_t>(T)].push_back(C->ID());
      }
    });
  Go = true;
  for (auto& Th : Threads) Th.join();
  std::set<int64_t> All;
  for (const auto& L : IDs)
    for (int64_t ID : L) {
      EXPECT_GT(ID, 0);
      All.insert(ID);
    }
  EXPECT_EQ(All.size(), static_cast<size_t>(ThreadCount * PerThread));
  for (TkvSelectorLayout* L : Layouts) EXPECT_EQ(L->ColumnCount(), PerThread);
}

}  // namespace
