#include "KV.ThreadFolderWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KV.FolderWatch.Linux.h"
#include "System.IOUtils.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

using namespace std::chrono_literals;

// An even second (a two-second step starts here) in 2023.
constexpr time_t BaseTime = 1700000000;

void SetMTime(const std::string& Path, time_t Sec, long NSec) {
  timespec T[2] = {{Sec, NSec}, {Sec, NSec}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), T, 0), 0) << Path;
}

// Rewrites Path with Bytes and gives it back its last-write time to the nanosecond. The
// time goes back through the open descriptor straight after the write, so that a polling
// watcher's look at the file (every 100 ms) does not land between the two and see the
// passing time, which would be a real change.
// Writes Bytes into Path and gives it back its times. In place the write is one a watch sees as
// a write; otherwise the bytes go into a sibling that gets the old times before it replaces the
// file, so a polling pass never sees the moment between the write and the restored time.
void RewriteKeepTime(const std::string& Path, const std::string& Bytes, bool InPlace = false) {
  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  const std::string Target = InPlace ? Path : Path + ".rewrite";
  const int Fd = open(Target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(Fd, 0) << Target;
  const timespec T[2] = {St.st_atim, St.st_mtim};
  const bool Ok = pwrite(Fd, Bytes.data(), Bytes.size(), 0) == ssize_t(Bytes.size()) &&
                  ftruncate(Fd, off_t(Bytes.size())) == 0 && futimens(Fd, T) == 0;
  close(Fd);
  ASSERT_TRUE(Ok) << Target;
  if (!InPlace) {
    ASSERT_EQ(rename(Target.c_str(), Path.c_str()), 0) << Path;
  }
}

// A watch thread whose passes count, per pattern item, how often it was reported changed.
// The parameter selects polling instead of inotify.
class KvSyncFolderWatchThread : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    TkvFolderWatchLinux::SetForcePolling(GetParam());
    TkvFolderWatchLinux::SetPollInterval(100);
    Dir = lmrtest::MakeTempDir("fw");
    Thread = TThread::Create<TkvThreadFolderWatch>(true);
    // The pass reaches the thread through its own pointer: TearDown's reset clears Thread
    // before the thread has stopped.
    TkvThreadFolderWatch* Self = Thread.get();
    Thread->SetOnLoop([this, Self] { Collect(*Self); });
  }
  void TearDown() override {
    // The thread goes first: its passes walk Items. Items still held when their thread
    // is destroyed are cut loose and can be released afterwards.
    Thread.reset();
    for (TkvThreadFileWatchItem* I : Items) I->Release();
    Items.clear();
    TkvFolderWatchLinux::SetForcePolling(false);
    TkvFolderWatchLinux::SetPollInterval(1000);
  }

  TkvThreadFileWatchItem* Watch(const std::string& Folder, const std::string& Pattern, TkvFolderWatchFlags Flags,
                                bool SubTree = false) {
    TkvThreadFileWatchItem* I = Thread->AquireFileItem(UTF8ToUTF16(Folder), UTF8ToUTF16(Pattern), 0, Flags, SubTree);
    std::lock_guard<std::mutex> L(ReportLock);
    Items.push_back(I);
    return I;
  }
  // One client lets go of I. It leaves Items first, under the lock the thread's passes
  // walk Items with, so that no pass looks at it once it is released.
  void Forget(TkvThreadFileWatchItem* I) {
    {
      std::lock_guard<std::mutex> L(ReportLock);
      Items.erase(std::find(Items.begin(), Items.end(), I));
    }
    I->Release();
  }
  void Collect(TkvThreadFolderWatch& Self) {
    Self.Lock();
    std::lock_guard<std::mutex> L(ReportLock);
    for (TkvThreadFileWatchItem* I : Items)
      if (I->Changed()) ++Reported[I];
    Self.UnLock();
  }
  int ReportsOf(TkvThreadFileWatchItem* I) {
    std::lock_guard<std::mutex> L(ReportLock);
    auto It = Reported.find(I);
    return It == Reported.end() ? 0 : It->second;
  }
  bool Scanned(TkvThreadFileWatchItem* I) {
    Thread->Lock();
    const bool R = !I->New();
    Thread->UnLock();
    return R;
  }
  bool AllScanned() {
    for (TkvThreadFileWatchItem* I : Items)
      if (!Scanned(I)) return false;
    return true;
  }
  // Makes the sentinel file appear and waits until its item reported it: every change made
  // before it was seen by then.
  void AwaitSentinel(TkvThreadFileWatchItem* Sentinel, const std::string& Folder) {
    lmrtest::WriteFileBytes(Folder + "/sentinel", "s");
    ASSERT_TRUE(WaitUntil([&] { return ReportsOf(Sentinel) > 0; }, 20s, 5ms));
  }

  std::string Dir;
  TThreadPtr<TkvThreadFolderWatch> Thread;
  std::vector<TkvThreadFileWatchItem*> Items;
  std::mutex ReportLock;
  std::map<TkvThreadFileWatchItem*, int> Reported;
};

INSTANTIATE_TEST_SUITE_P(Modes, KvSyncFolderWatchThread, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& P) { return P.param ? "Polling" : "Inotify"; });

// Each change kind counts only for a pattern whose set holds it; entries present at the first
// scan are never reported; times within one two-second step are equal.
TEST_P(KvSyncFolderWatchThread, ChangeKindsAndSilentFirstScan) {
  struct Case {
    const char* Name;
    TkvFolderWatchFlags Flags;
    bool Exists;  // present before the first scan
    void (*Act)(const std::string& Path);
    bool Reported;
  };
  auto Create = [](const std::string& P) { lmrtest::WriteFileBytes(P, "new"); };
  auto Remove = [](const std::string& P) { unlink(P.c_str()); };
  auto Grow = [](const std::string& P) { RewriteKeepTime(P, "grown content"); };
  auto Later = [](const std::string& P) { SetMTime(P, BaseTime + 10, 100000000); };
  auto SameStep = [](const std::string& P) { SetMTime(P, BaseTime, 900000000); };
  auto None = [](const std::string&) {};
  const Case Cases[] = {
      {"new_create", {fwCreate}, false, Create, true},
      {"new_nocreate", {fwSize, fwLastWrite}, false, Create, false},
      {"gone_create", {fwCreate}, true, Remove, true},
      {"gone_nocreate", {fwSize, fwLastWrite}, true, Remove, false},
      {"size_size", {fwSize}, true, Grow, true},
      {"size_time", {fwLastWrite}, true, Grow, false},
      {"time_time", {fwLastWrite}, true, Later, true},
      {"time_size", {fwSize}, true, Later, false},
      {"time_samestep", {fwLastWrite}, true, SameStep, false},
      {"present", {fwCreate, fwSize, fwLastWrite}, true, None, false},
  };
  std::vector<TkvThreadFileWatchItem*> CaseItems;
  for (const Case& C : Cases) {
    const std::string Path = Dir + "/" + C.Name;
    if (C.Exists) {
      lmrtest::WriteFileBytes(Path, "old");
      SetMTime(Path, BaseTime, 100000000);
    }
    CaseItems.push_back(Watch(Dir, C.Name, C.Flags));
  }
  TkvThreadFileWatchItem* Sentinel = Watch(Dir, "sentinel", {fwCreate});
  Thread->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return AllScanned(); }, 20s, 5ms));
  for (TkvThreadFileWatchItem* I : CaseItems) EXPECT_EQ(ReportsOf(I), 0);

  for (const Case& C : Cases) C.Act(Dir + "/" + C.Name);
  AwaitSentinel(Sentinel, Dir);
  for (size_t i = 0; i < std::size(Cases); ++i)
    EXPECT_EQ(ReportsOf(CaseItems[i]) > 0, Cases[i].Reported) << Cases[i].Name;
}

// The revision monitor's mode: every write counts, and polled times are compared in full.
TEST_P(KvSyncFolderWatchThread, EveryWriteIsChange) {
  Thread->SetEveryWriteIsChange(true);
  for (const char* Name : {"step.db", "same.db"}) {
    lmrtest::WriteFileBytes(Dir + "/" + Name, "page");
    SetMTime(Dir + "/" + Name, BaseTime, 100000000);
  }
  TkvThreadFileWatchItem* Step = Watch(Dir, "step.db", {fwSize, fwLastWrite});
  TkvThreadFileWatchItem* Same = Watch(Dir, "same.db", {fwSize, fwLastWrite});
  TkvThreadFileWatchItem* Sentinel = Watch(Dir, "sentinel", {fwCreate});
  Thread->UnPauseThread();
  // In this mode the first scan reports the files that are there.
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(Step) == 1 && ReportsOf(Same) == 1; }, 20s, 5ms));
  EXPECT_EQ(ReportsOf(Sentinel), 0);

  SetMTime(Dir + "/step.db", BaseTime, 900000000);
  // Same size, same time: only inotify sees the write (a polling pass must not catch the
  // moment before the time is restored, so there the file is replaced whole).
  RewriteKeepTime(Dir + "/same.db", "page", !GetParam());
  AwaitSentinel(Sentinel, Dir);
  EXPECT_GT(ReportsOf(Step), 1);
  EXPECT_EQ(ReportsOf(Same) > 1, !GetParam());
}

// Clients asking for the same folder, pattern, set and sub-tree flag share one
// item; the name part of a path is the pattern; "" is "*.*"; a shared item keeps working when
// one client lets go; a missing folder is created; a folder without patterns goes.
TEST_P(KvSyncFolderWatchThread, SharedItemsAndFolders) {
  TkvThreadFileWatchItem* A = Watch(Dir, "List.TXT", {fwCreate});
  TkvThreadFileWatchItem* A2 = Watch(Dir + "/", "other/List.TXT", {fwCreate});
  EXPECT_EQ(A, A2);
  EXPECT_EQ(A->FileName(), u"List.TXT");
  TkvThreadFileWatchItem* Lower = Watch(Dir, "list.txt", {fwCreate});  // another file here
  EXPECT_NE(Lower, A);
  EXPECT_NE(Watch(Dir, "List.TXT", {fwCreate, fwSize}), A);
  EXPECT_NE(Watch(Dir, "List.TXT", {fwCreate}, true), A);
  TkvThreadFileWatchItem* All = Watch(Dir, "", {fwCreate});
  EXPECT_EQ(All->FileName(), u"*.*");
  EXPECT_EQ(Thread->FolderCount(), 1);
  const std::string Missing = Dir + "/made/below";
  TkvThreadFileWatchItem* Deep = Watch(Missing, "*.x", {fwCreate});
  EXPECT_EQ(Thread->FolderCount(), 2);

  Thread->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return AllScanned(); }, 20s, 5ms));
  EXPECT_TRUE(DirectoryExists(UTF8ToUTF16(Missing)));

  // One of the two clients of A lets go; A still reports.
  Forget(A2);
  lmrtest::WriteFileBytes(Dir + "/List.TXT", "1");
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(A) > 0 && ReportsOf(All) > 0; }, 20s, 5ms));
  EXPECT_EQ(ReportsOf(Lower), 0);
  lmrtest::WriteFileBytes(Missing + "/a.x", "1");
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(Deep) > 0; }, 20s, 5ms));

  // The last client of the deep folder lets go: the folder is dropped at the next rebuild.
  Forget(Deep);
  EXPECT_TRUE(WaitUntil([&] { return Thread->FolderCount() == 1; }, 20s, 5ms));
}

// Folders differing only in case are different folders.
TEST_P(KvSyncFolderWatchThread, FolderNamesAreExact) {
  const std::string Upper = Dir + "/Case", Lower = Dir + "/case";
  TkvThreadFileWatchItem* U = Watch(Upper, "*", {fwCreate});
  TkvThreadFileWatchItem* L = Watch(Lower, "*", {fwCreate});
  EXPECT_NE(U, L);
  EXPECT_EQ(Thread->FolderCount(), 2);
  Thread->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return AllScanned(); }, 20s, 5ms));
  lmrtest::WriteFileBytes(Lower + "/x", "1");
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(L) > 0; }, 20s, 5ms));
  EXPECT_EQ(ReportsOf(U), 0);
}

// One pass waits on at most 61 folders: the 62nd is neither watched nor scanned.
TEST_P(KvSyncFolderWatchThread, AtMost61Folders) {
  for (uint32_t i = 0; i <= TkvThreadFolderWatch::MaxFolders; ++i)
    Watch(Dir + "/f" + std::to_string(i), "*", {fwCreate});
  Thread->UnPauseThread();
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (uint32_t i = 0; i < TkvThreadFolderWatch::MaxFolders; ++i)
          if (!Scanned(Items[i])) return false;
        return true;
      },
      20s, 5ms));
  EXPECT_FALSE(Scanned(Items.back()));
}

// A watched folder that is deleted is still watched (by polling) and its return is seen.
TEST_P(KvSyncFolderWatchThread, DeletedFolderIsStillWatched) {
  const std::string Sub = Dir + "/sub";
  TkvThreadFileWatchItem* I = Watch(Sub, "*.txt", {fwCreate});
  Thread->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return AllScanned() && DirectoryExists(UTF8ToUTF16(Sub)); }, 20s, 5ms));
  lmrtest::WriteFileBytes(Sub + "/a.txt", "1");
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(I) == 1; }, 20s, 5ms));
  unlink((Sub + "/a.txt").c_str());
  ASSERT_EQ(rmdir(Sub.c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return ReportsOf(I) == 2; }, 20s, 5ms));
  ASSERT_EQ(mkdir(Sub.c_str(), 0700), 0);
  lmrtest::WriteFileBytes(Sub + "/b.txt", "1");
  EXPECT_TRUE(WaitUntil([&] { return ReportsOf(I) == 3; }, 20s, 5ms));
}

}  // namespace
