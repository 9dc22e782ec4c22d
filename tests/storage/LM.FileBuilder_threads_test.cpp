// The library file builder's watch thread beside the main thread: a pass held inside its
// folder lock while ResetThread gives the thread up, and passes on real file churn while the
// main thread refreshes, resets, adds and deletes files.
#include "LM.FileBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "LM.FileBuilderTestSupport.h"

namespace {

using namespace lmrtest;
using lmrtest::TChildProcess;

class FileBuilderThreads : public FileBuilderFixture {
 protected:
  // A second program that, on each 't', tries the lock file once without waiting and answers
  // 'y' (taken, and let go at once) or 'n'.
  std::unique_ptr<TChildProcess> LockProbe(const String& LockFile) {
    const std::string P = S8(LockFile);
    return std::make_unique<TChildProcess>([P](int In, int Out) {
      for (int C = TChildProcess::Get(In); C == 't'; C = TChildProcess::Get(In)) {
        int Fd = ::open(P.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock Fl {};
        Fl.l_type = F_WRLCK;
        Fl.l_whence = SEEK_SET;
        const bool Taken = Fd >= 0 && ::fcntl(Fd, F_OFD_SETLK, &Fl) == 0;
        if (Fd >= 0) ::close(Fd);
        TChildProcess::Put(Out, Taken ? 'y' : 'n');
      }
      return 0;
    });
  }
  static bool Try(TChildProcess& Probe) {
    Probe.Send('t');
    return Probe.Receive() == 'y';
  }

  std::set<std::string> MediaFiles() {
    std::set<std::string> R;
    auto Set = MediaDB()->ExecSQLResultTable(u"SELECT path || filename FROM media");
    for (bool More = Set->First(); More; More = Set->Next()) R.insert(S8(Set->GetField(0)->AsString()));
    return R;
  }
};

TEST_F(FileBuilderThreads, ResetThreadGivesUpAHeldPassWhichStillReleasesItsLock) {
  Put("Videos/first.mp4");
  Start();
  // The next pass stops inside the Videos folder's lock until the test lets it go.
  std::mutex Lock;
  std::condition_variable Cv;
  bool Hold = true, Held = false;
  B->SetOnSyncFolderLocked([&](const String& Folder) {
    if (Folder != u"Videos") return;
    std::unique_lock<std::mutex> G(Lock);
    if (!Hold) return;
    Held = true;
    Cv.notify_all();
    Cv.wait_for(G, std::chrono::seconds(60), [&] { return !Hold; });
  });
  B->SetPauseWait(300);
  auto Probe = LockProbe(FM->SharedDataLocksPath() + u"fb.videos.lck");
  B->Refresh();
  {
    std::unique_lock<std::mutex> G(Lock);
    ASSERT_TRUE(Cv.wait_for(G, std::chrono::seconds(60), [&] { return Held; }));
  }
  TkvThreadFolderWatch* Old = B->FileThread();
  B->ResetThread();  // returns although the pass is held
  EXPECT_NE(B->FileThread(), Old);
  EXPECT_EQ(B->FileThread()->FolderCount(), 5);
  EXPECT_FALSE(Try(*Probe));  // the given-up pass still holds the folder's lock

  {
    std::lock_guard<std::mutex> G(Lock);
    Hold = false;
  }
  Cv.notify_all();
  EXPECT_TRUE(WaitUntil([&] { return Try(*Probe); }));

  // The new thread watches the same folders.
  Put("Videos/second.mp4");
  B->StartThread();
  EXPECT_TRUE(WaitUntil([&] { return MediaFiles().count("<videos>second.mp4") == 1; }));
  B->ResetThread();
  Probe->Send('q');
  EXPECT_EQ(Probe->Wait(), 0);
}

TEST_F(FileBuilderThreads, PassesOnFileChurnBesideRefreshAndResetThread) {
  Start();
  std::atomic<bool> Stop{false};
  std::thread Churn([&] {
    for (int I = 0; !Stop.load(); ++I) {
      const std::string Lib = I % 2 ? "Videos/" : "Images/Sub/";
      const std::string A = Root + Lib + "f" + std::to_string(I % 7) + ".bin";
      fs::create_directories(fs::path(A).parent_path());
      WriteFileBytes(A, std::string(static_cast<size_t>(I % 13), 'x'));
      if (I % 3 == 0) {
        std::error_code E;
        fs::rename(A, A + ".moved", E);
      }
      if (I % 5 == 0) {
        std::error_code E;
        fs::remove(Root + Lib + "f" + std::to_string((I + 3) % 7) + ".bin", E);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // Files added to the library (as a copy or as a shortcut) and deleted again between them.
  const std::string Dropped = MakeTempDir("dropped") + "/added.mp4";
  WriteFileBytes(Dropped, "dropped");
  for (int Round = 0; Round < 12; ++Round) {
    if (Round % 3 == 0)
      B->Refresh();
    else {
      B->ResetThread();
      B->StartThread();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (Round % 5 != 4) continue;
    TStringList Sources;
    Sources.Add(S16(Dropped));
    TkvBucketList Added(16, 4);
    B->AddFiles(Sources, ptVideo, Added, Round % 2 == 1, 0);
    ASSERT_EQ(Added.Count(), 1);
    TkvInt64List IDs;
    IDs.Add(Added.Items(0));
    EXPECT_TRUE(B->DeleteFiles(IDs, ptVideo, false));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Folder("Videos") + "added.mp4.lnk")));
  EXPECT_EQ(ReadFileBytes(Dropped), "dropped");
  Stop.store(true);
  Churn.join();

  // Once the churn stops, one pass brings the rows in step with the files.
  Pass();
  std::set<std::string> Files;
  for (const char* Lib : {"Videos", "Images"})
    for (const auto& E : fs::recursive_directory_iterator(Root + Lib))
      if (E.is_regular_file()) {
        const std::string Rel = fs::relative(E.path(), Root + Lib).string();
        std::string Key = std::string("<") + (Lib[0] == 'V' ? "videos" : "images") + ">" + Rel;
        for (char& C : Key)
          if (C == '/') C = '\\';
        Files.insert(Key);
      }
  EXPECT_EQ(MediaFiles(), Files);
}

}  // namespace
