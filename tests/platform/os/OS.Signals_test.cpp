// The termination watch: SIGTERM and SIGINT reach its thread as calls instead of ending the
// process, and the actions the signals had before come back when it goes.
#include "OS.Signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "TestWait.h"

namespace {

std::atomic<int> OwnHandlerCalls{0};
void OwnHandler(int) { ++OwnHandlerCalls; }

TEST(OSTerminationWatch, SignalsBecomeCallsAndTheOldActionsComeBack) {
  struct sigaction Own = {}, Saved[2];
  Own.sa_handler = &OwnHandler;
  sigemptyset(&Own.sa_mask);
  ::sigaction(SIGTERM, &Own, &Saved[0]);
  ::sigaction(SIGINT, &Own, &Saved[1]);

  for (int Round = 0; Round < 2; ++Round) {  // a watch can be made again after one went
    std::mutex Lock;                         // guards Seen
    std::vector<int> Seen;
    {
      TOSTerminationWatch Watch([&](int Signal) {
        std::lock_guard<std::mutex> G(Lock);
        Seen.push_back(Signal);
      });
      ASSERT_TRUE(Watch.Active());
      ::raise(SIGTERM);
      ::raise(SIGINT);
      ::raise(SIGTERM);
      EXPECT_TRUE(lmrtest::WaitUntil([&] {
        std::lock_guard<std::mutex> G(Lock);
        return Seen.size() == 3;
      }));
    }
    EXPECT_EQ(Seen, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
    EXPECT_EQ(OwnHandlerCalls.load(), Round * 2);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_EQ(OwnHandlerCalls.load(), Round * 2 + 2);
    EXPECT_EQ(Seen.size(), 3u);
  }
  ::sigaction(SIGTERM, &Saved[0], nullptr);
  ::sigaction(SIGINT, &Saved[1], nullptr);
}

}  // namespace
