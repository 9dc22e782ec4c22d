// The pending file between hand-overs on other threads and the main window that takes it.
#include "KV.Globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(PendingFileTake, ReadsAndClearsInOneStep) {
  SetPendingOpenFile(u"/tmp/one.lmsx");
  EXPECT_EQ(TakePendingOpenFile(), u"/tmp/one.lmsx");
  EXPECT_EQ(TakePendingOpenFile(), u"");
  EXPECT_EQ(PendingOpenFile(), u"");
}

// Writers hand over distinct names while the main thread takes them: no name is taken twice,
// and every name is either taken or was replaced by a later one before a take.
TEST(PendingFileTake, HandOversFromManyThreadsAreNeverTakenTwice) {
  SetPendingOpenFile(u"");
  constexpr int Writers = 8;
  constexpr int PerWriter = 400;
  std::atomic<int> Running{Writers};
  std::vector<std::thread> Threads;
  for (int W = 0; W < Writers; ++W)
    Threads.emplace_back([W, &Running] {
      for (int I = 0; I < PerWriter; ++I) SetPendingOpenFile(UTF8ToUTF16(std::to_string(W * PerWriter + I)));
      Running.fetch_sub(1);
    });
  std::multiset<String> Taken;
  auto TakeOne = [&Taken] {
    const String F = TakePendingOpenFile();
    if (!F.empty()) Taken.insert(F);
  };
  while (Running.load() > 0) TakeOne();
  for (std::thread& T : Threads) T.join();
  TakeOne();
  ASSERT_FALSE(Taken.empty());
  for (const String& F : Taken) EXPECT_EQ(Taken.count(F), 1u) << UTF16ToUTF8(F);
  EXPECT_EQ(TakePendingOpenFile(), u"");
}

}  // namespace
