#include "KV.SQLRevisions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KV.FolderWatch.Linux.h"
#include "KV.SQLDB.h"
#include "TestProcess.h"
#include "TestRoot.h"
#include "TestWait.h"
#include "TestXvfb.h"

namespace {

using lmrtest::PumpUntil;
using lmrtest::WaitUntilBlocked;

using namespace std::chrono_literals;

const char16_t* kSchema =
    u"CREATE TABLE revision (rowid INTEGER PRIMARY KEY, revision_num INTEGER, tablename TEXT NOT NULL, key INT8);"
    u"CREATE UNIQUE INDEX idx_revisions_tablename_key ON revision (tablename, key);"
    u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, plays INT32);"
    u"CREATE TABLE other (x INT32);"
    u"INSERT INTO song (plays) VALUES (0);";

struct TMsg {
  int64_t Msg, wParam, lParam;
};

// A library list in miniature: a database, a writer on a second connection, and a receiver
// that records message 36869 and, like a real list, registers again with what it loaded.
class KvSyncRevisionMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsMainThread());
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("rev"));
    File = Dir + u"/songs.db";
    {
      TkvSQLDB Init(File, false, u"");
      Init.ExecSQL(kSchema);
    }
    DB = std::make_unique<TkvSQLDB>(File, false, u"");
    Writer = std::make_unique<TkvSQLDB>(File, false, u"");
    Writer->AddRevisionTableToUpdate(u"song", 0);
    Handle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) {
      {
        std::lock_guard<std::mutex> L(Lock);
        Got.push_back({M->Msg(), M->wParam(), M->lParam()});
      }
      // Data is ten times the key plus a tag.
      if (Reregister && DB)
        DB->AddRevisionMonitor(u"song", Handle, static_cast<int32_t>(M->wParam()), static_cast<int32_t>(M->lParam()),
                               static_cast<int32_t>(M->wParam() / 10));
    });
  }
  void TearDown() override {
    DB.reset();
    Writer.reset();
    TkvMsgHandler::RemoveHandle(Handle);
    TkvMsgHandler::RemoveHandle(SentinelHandle);
    SQLRevisions().Resume();  // a failed pause test must not silence the next tests
    PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; });
    TkvFolderWatchLinux::SetForcePolling(false);
    TkvFolderWatchLinux::SetPollInterval(1000);
  }
  size_t Count() {
    std::lock_guard<std::mutex> L(Lock);
    return Got.size();
  }
  // A message reported the counter Rev.
  bool Has(int64_t Rev) {
    std::lock_guard<std::mutex> L(Lock);
    for (const TMsg& M : Got)
      if (M.lParam == Rev) return true;
    return false;
  }
  TMsg Last() {
    std::lock_guard<std::mutex> L(Lock);
    return Got.back();
  }
  void Play() { Writer->ExecSQL(u"UPDATE song SET plays=plays+1"); }  // same size every time
  // Waits until the monitor thread finished a pass that started after this call; the change
  // this waits for must make the thread scan.
  void AwaitScan() {
    TkvThreadFolderWatch& T = SQLRevisions().MonitorThread();
    const uint32_t Start = T.ScanCount();
    ASSERT_TRUE(PumpUntil([&] { return T.ScanCount() - Start >= 2; }));
  }
  // A commit that moves no counter the receiver watches, and the end of the pass that read it:
  // it bumps the counter of a sentinel registered after the receiver's items, so the
  // sentinel's message comes after any message of that pass to the receiver.
  void Quiet() {
    if (!SentinelHandle) {
      SentinelHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) {
        SentinelSeen = static_cast<int32_t>(M->lParam());
        DB->AddRevisionMonitor(u"sentinel", SentinelHandle, 0, SentinelSeen);
      });
      DB->AddRevisionMonitor(u"sentinel", SentinelHandle, 0, 0);
    }
    Writer->BeginTransaction();
    Writer->ForceRevisionTableToUpdate(u"sentinel", 0);
    Writer->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
    Writer->Commit();
    const int32_t Expected = ++SentinelBumps;
    ASSERT_TRUE(PumpUntil([&] { return SentinelSeen == Expected; }));
  }

  Ref<IkvMsgHandle> SentinelHandle;
  int32_t SentinelSeen = 0, SentinelBumps = 0;
  String Dir, File;
  std::unique_ptr<TkvSQLDB> DB, Writer;
  Ref<IkvMsgHandle> Handle;
  bool Reregister = true;
  std::mutex Lock;
  std::vector<TMsg> Got;
};

TEST(KvSyncRevisionRegistry, OneItemPerTriple) {
  const String File = UTF8ToUTF16(lmrtest::MakeTempDir("rev")) + u"/a.db";
  TkvSQLDB A(File, false, u""), B(File, false, u"");
  TkvSQLRevisions R;
  Ref<IkvMsgHandle> H1 = TkvMsgHandler::CreateMethodHandle(), H2 = TkvMsgHandler::CreateMethodHandle();
  R.AddMonitor(&A, u"song", 0, H1, 1, 5);
  R.AddMonitor(&A, u"SONG", 0, H2, 2, 6);  // the same triple: updated in place
  EXPECT_EQ(R.Count(), 1);
  R.AddMonitor(&A, u"song", 3, H1, 3, 0);  // another key
  R.AddMonitor(&B, u"song", 0, H1, 4, 0);  // another database object on the same file
  EXPECT_EQ(R.Count(), 3);
  EXPECT_EQ(R.IndexOf(&A, u"Song", 0), 0);
  EXPECT_EQ(R.IndexOf(&A, u"song", 3), 1);
  EXPECT_EQ(R.IndexOf(&B, u"song", 0), 2);
  EXPECT_EQ(R.IndexOf(&B, u"song", 3), -1);
  // Items of one file share one watched-file item.
  EXPECT_EQ(R.MonitorThread().FolderCount(), 1);
  R.RemoveMonitor(&A, u"song", 3);
  R.RemoveMonitor(&A, u"song", 7);  // none: nothing happens
  EXPECT_EQ(R.Count(), 2);
  R.RemoveAllMonitorsForDB(&A);
  R.RemoveAllMonitorsForDB(&A);
  EXPECT_EQ(R.Count(), 1);
  EXPECT_EQ(R.IndexOf(&B, u"song", 0), 0);
  TkvMsgHandler::RemoveHandle(H1);
  TkvMsgHandler::RemoveHandle(H2);
}

// A commit by another connection reaches the receiver as 36869 (wParam = Data, lParam = the
// new counter); a write that moves no watched counter sends nothing; destroying the database
// removes its registrations.
TEST_F(KvSyncRevisionMonitor, CommitOfAnotherConnection) {
  DB->AddRevisionMonitor(u"song", Handle, 7, 0);
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(1); }));
  EXPECT_EQ(Last().Msg, TkvSQLRevisions::RevisionChangedMsg);
  EXPECT_EQ(Last().Msg, 36869);
  EXPECT_EQ(Last().wParam, 7);
  EXPECT_EQ(Last().lParam, 1);
  Quiet();
  const size_t N = Count();
  Quiet();  // an unwatched table
  EXPECT_EQ(Count(), N);
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(2); }));
  Quiet();
  EXPECT_EQ(Count(), N + 1);  // once per change
  EXPECT_EQ(Last().lParam, 2);

  EXPECT_EQ(SQLRevisions().IndexOf(DB.get(), u"song", 0), 0);
  TkvSQLBase* Old = DB.get();
  DB.reset();
  EXPECT_EQ(SQLRevisions().IndexOf(Old, u"song", 0), -1);
}

// Two commits within one two-second step that leave the file's size alone are both seen.
TEST_F(KvSyncRevisionMonitor, TwoCommitsWithinOneStep) {
  DB->AddRevisionMonitor(u"song", Handle, 1, 0);
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(1); }));
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(2); }));
}

// A receiver that does not register again hears of every further change of the file.
TEST_F(KvSyncRevisionMonitor, UnansweredMessageRepeats) {
  Reregister = false;
  DB->AddRevisionMonitor(u"song", Handle, 1, 0);
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Count() >= 1; }));
  const size_t Before = Count();
  Writer->ExecSQL(u"INSERT INTO other (x) VALUES (1)");  // the counter still differs from 0
  ASSERT_TRUE(PumpUntil([&] { return Count() > Before; }));
  EXPECT_EQ(Last().lParam, 1);
}

// Keys are independent counters of one table.
TEST_F(KvSyncRevisionMonitor, KeysAreIndependent) {
  DB->AddRevisionMonitor(u"song", Handle, 30, 0, 3);
  DB->AddRevisionMonitor(u"song", Handle, 0, 0, 0);
  Writer->BeginTransaction();
  Writer->ForceRevisionTableToUpdate(u"song", 3);
  Writer->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
  Writer->Commit();
  ASSERT_TRUE(PumpUntil([&] { return Count() == 1; }));
  EXPECT_EQ(Last().wParam, 30);
  EXPECT_EQ(Last().lParam, 1);
  Play();  // key 0 only
  ASSERT_TRUE(PumpUntil([&] { return Count() >= 2; }));
  Quiet();
  ASSERT_EQ(Count(), 2u);
  EXPECT_EQ(Last().wParam, 0);
  EXPECT_EQ(Last().lParam, 1);
}

// Runs in a process of its own, started by CommitOfAnotherProcess: one committed update of
// the database LMR_REVISION_CHILD_DB names.
TEST(KvSyncRevisionChild, DISABLED_CommitsOneUpdate) {
  const char* Path = std::getenv("LMR_REVISION_CHILD_DB");
  if (!Path) GTEST_SKIP() << "started by KvSyncRevisionMonitor.CommitOfAnotherProcess";
  TkvSQLDB W(UTF8ToUTF16(Path), false, u"");
  W.AddRevisionTableToUpdate(u"song", 0);
  W.ExecSQL(u"UPDATE song SET plays=plays+1");
}

// A commit by another process. The writer is a fresh run of this program: a forked copy of a
// process with threads may find a lock (the allocator's) held by a thread that is not there.
// The database's path goes into the child's own environment: a setenv here would change the
// environment under the monitor's threads, which read it.
TEST_F(KvSyncRevisionMonitor, CommitOfAnotherProcess) {
  DB->AddRevisionMonitor(u"song", Handle, 5, 0);
  const int Rc =
      lmrtest::RunSelf("KvSyncRevisionChild.DISABLED_CommitsOneUpdate",
                       {{"LMR_REVISION_CHILD_DB", UTF16ToUTF8(File)}, {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}}, {});
  ASSERT_EQ(Rc, 0);
  ASSERT_TRUE(PumpUntil([&] { return Count() == 1; }));
  EXPECT_EQ(Last().wParam, 5);
  EXPECT_EQ(Last().lParam, 1);
}

// Paused, nothing is sent; after Resume the counters that moved meanwhile are reported.
TEST_F(KvSyncRevisionMonitor, PauseAndResume) {
  DB->AddRevisionMonitor(u"song", Handle, 1, 0);
  SQLRevisions().Pause();
  Play();
  AwaitScan();
  EXPECT_EQ(Count(), 0u);
  SQLRevisions().Resume();
  ASSERT_TRUE(PumpUntil([&] { return Count() == 1; }));
  EXPECT_EQ(Last().lParam, 1);
}

// The polling fall-back serves the monitor as well.
TEST_F(KvSyncRevisionMonitor, PollingFallBack) {
  TkvFolderWatchLinux::SetForcePolling(true);
  TkvFolderWatchLinux::SetPollInterval(100);
  DB->AddRevisionMonitor(u"song", Handle, 1, 0);  // a new folder: its watch polls
  AwaitScan();
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(1); }));
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Has(2); }));
}

// A database whose counter is being read: removing its monitors waits for the read.
class TGatedDB : public TkvSQLDB {
 public:
  using TkvSQLDB::TkvSQLDB;
  ~TGatedDB() override { RemoveAllMonitors(); }  // before this part of the object goes
  void ExecSQLWithTable(const String& SQL, TkvDataSet& Table, bool Append) override {
    if (Armed.load() && TThread::CurrentThread() == &SQLRevisions().MonitorThread()) {
      Armed = false;
      InRead = true;
      std::unique_lock<std::mutex> L(GateLock);
      GateCv.wait(L, [&] { return Open; });
      ReadEndedAfterRemove = Removed.load();
    }
    TkvSQLDB::ExecSQLWithTable(SQL, Table, Append);
    InRead = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> L(GateLock);
      Open = true;
    }
    GateCv.notify_all();
  }
  std::atomic<bool> Armed{false}, InRead{false}, Removed{false}, ReadEndedAfterRemove{false};
  std::mutex GateLock;
  std::condition_variable GateCv;
  bool Open = false;
};

TEST_F(KvSyncRevisionMonitor, RemoveAllWaitsForARead) {
  auto Gated = std::make_unique<TGatedDB>(File, false, u"");
  Gated->AddRevisionMonitor(u"song", Handle, 1, 0);
  Gated->Armed = true;
  Play();
  ASSERT_TRUE(PumpUntil([&] { return Gated->InRead.load(); }));
  std::atomic<pid_t> Tid{0};
  std::thread Remover([&] {
    Tid = gettid();
    Gated->RemoveAllMonitors();
    Gated->Removed = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return Tid.load() != 0; }));
  ASSERT_TRUE(WaitUntilBlocked(Tid.load(), [&] { return Gated->Removed.load(); }));
  EXPECT_FALSE(Gated->Removed.load());
  Gated->OpenGate();
  Remover.join();
  EXPECT_TRUE(Gated->Removed.load());
  EXPECT_FALSE(Gated->ReadEndedAfterRemove.load());
  EXPECT_EQ(SQLRevisions().IndexOf(Gated.get(), u"song", 0), -1);
  Gated.reset();
}

}  // namespace
