#include "LM.HelperConnection.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HelperConnectionFixture.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "LM.Database.h"
#include "OS.Pipe.h"

namespace {

using namespace std::chrono_literals;
using lmrtest::HelperConnectionFixture;
using lmrtest::WaitUntil;

class HelperConnectionThreads : public HelperConnectionFixture {};

// The helper programs among the children of this process, running or ended and not reaped,
// as "<pid> <state>" ("Z" for an unreaped one).
std::vector<std::string> HelperChildren() {
  std::vector<std::string> Out;
  DIR* D = ::opendir("/proc");
  const std::string Me = std::to_string(::getpid());
  while (dirent* E = ::readdir(D)) {
    std::ifstream F(std::string("/proc/") + E->d_name + "/stat");
    std::string Line;
    if (!std::getline(F, Line)) continue;
    const size_t Open = Line.find('('), Close = Line.rfind(')');
    if (Open == std::string::npos || Close == std::string::npos) continue;
    // The kernel keeps the first 15 bytes of the program's name.
    if (Line.substr(Open + 1, Close - Open - 1) != std::string(UTF16ToUTF8(cHelperProgramName)).substr(0, 15)) continue;
    std::istringstream S(Line.substr(Close + 2));
    std::string State, PPid;
    S >> State >> PPid;
    if (PPid == Me) Out.push_back(std::string(E->d_name) + " " + State);
  }
  ::closedir(D);
  return Out;
}

// Eight clients hand files over (type 3) and send log lines (type 5) while the main thread
// takes the pending file: every file taken is one that was sent, none is taken twice, and the
// last one sent is the one left at the end.
TEST_F(HelperConnectionThreads, HandOversRaceTheMainThreadsTake) {
  SetPendingOpenFile(u"");
  Connection->SetTargetHandle(Target);
  constexpr int Clients = 8, Each = 25;
  std::atomic<int> Failed{0}, Running{Clients};
  std::vector<std::thread> Threads;
  for (int T = 0; T < Clients; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < Each; ++I) {
        TOSPipeRecord Q, A;
        if (I % 2) {
          Q.SetInteger(u"RequestType", 5);
          Q.SetString(u"HelperLog", u"line " + IntToStr(T * 100 + I));
        } else {
          Q.SetInteger(u"RequestType", 3);
          Q.SetString(u"CommandLineFile", u"/tmp/f" + IntToStr(T * 100 + I) + u".lmsx");
        }
        if (!OSPipeSend(cMainPipeName, Q, A) || A.Integer(u"Result") != 1) ++Failed;
      }
      --Running;
    });
  std::set<String> Taken;
  int Twice = 0;
  while (Running > 0) {
    const String F = TakePendingOpenFile();
    if (!F.empty() && !Taken.insert(F).second) ++Twice;
    CheckSynchronize(1);
  }
  for (std::thread& T : Threads) T.join();
  const String Last = TakePendingOpenFile();
  if (!Last.empty() && !Taken.insert(Last).second) ++Twice;
  EXPECT_EQ(TakePendingOpenFile(), u"");
  EXPECT_EQ(Failed.load(), 0);
  EXPECT_EQ(Twice, 0);
  for (const String& F : Taken) {
    EXPECT_EQ(F.rfind(u"/tmp/f", 0), 0u);
    EXPECT_EQ(F.substr(F.size() - 5), u".lmsx");
  }
  EXPECT_FALSE(Taken.empty());
  // Every hand-over posted its message.
  lmrtest::PumpUntil([&] {
    std::lock_guard<std::mutex> G(PostedLock);
    return int(Posted.size()) == Clients * ((Each + 1) / 2);
  });
  EXPECT_EQ(int(TakePosted().size()), Clients * ((Each + 1) / 2));
  EXPECT_NE(TroubleshootingLog().GetText().find(u"Helper: line "), String::npos);
}

// Four threads report data changes while the helper is started and told to exit again and
// again: nothing hangs or races, the last change reaches the helper that runs at the end, the
// last close starts no helper, every helper ended because it was told to, and every one was
// reaped.
TEST_F(HelperConnectionThreads, DataChangedFromFourThreadsAsTheHelperComesAndGoes) {
  // A helper's start and end take seconds under the thread checker on a busy machine, and
  // the requests queued for a helper that is not there yet wait out their connect times:
  // the waits allow for minutes. A helper that is never told to exit ends by itself after
  // 60 s and says so in the record.
  constexpr auto Long = std::chrono::seconds(240);
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; !Stop; ++I) {
        Connection->DataChanged(u"P" + IntToStr(T), ptSong, I);
        std::this_thread::sleep_for(5ms);
      }
    });
  for (int Round = 0; Round < 3; ++Round) {
    ASSERT_TRUE(WaitUntil([] { return TkvHelperConnection::HelperRunning(); }, Long));
    std::this_thread::sleep_for(50ms);
    Connection->CloseHelper();
    std::this_thread::sleep_for(50ms);
  }
  Stop = true;
  for (std::thread& T : Threads) T.join();
  // Hundreds of changes may still wait for the pool. When the last close came after the
  // threads' last start, each of them waits out its connect time for a helper that has gone;
  // the final change starts a helper first, which takes them. A helper told to exit may still
  // be on its way out: the change is sent again until a helper that stays takes it.
  EXPECT_TRUE(WaitUntil(
      [&] {
        Connection->DataChanged(u"Final", ptSong, 1);
        TThreadPool::Default().WaitForIdle();
        return Recorded("1 Final 6 1");
      },
      Long));
  const int Starts = CountRecorded("started ") + CountRecorded("second ");
  Connection->CloseHelper();
  TThreadPool::Default().WaitForIdle();
  EXPECT_TRUE(WaitUntil([] { return !TkvHelperConnection::HelperRunning(); }, Long));
  EXPECT_TRUE(WaitUntil([] { return HelperChildren().empty(); }, Long)) << ::testing::PrintToString(HelperChildren());
  EXPECT_EQ(CountRecorded("started ") + CountRecorded("second "), Starts);
  EXPECT_EQ(CountRecorded("timed out "), 0);
  EXPECT_EQ(CountRecorded("ended "), CountRecorded("started "));
  EXPECT_GE(CountRecorded("started "), 1);
  if (HasFailure())
    for (const std::string& L : Record())
      if (L.rfind("1 ", 0) != 0) std::printf("record: %s\n", L.c_str());
}

}  // namespace
