#include "KV.ThreadBoost.Linux.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

namespace {

int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// Whether the calling thread may lower its nice value (root, or a nice limit that allows it).
bool CanRaise() {
  const int Before = OwnNice();
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Before - 1) != 0) return false;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Before);
  return true;
}

TEST(KvThreadBoost, TheRealTimeClassIsLoweredToHighAndBothAreRestored) {
  // On a thread of its own, so that a nice value it cannot raise back stays with that thread.
  std::thread([] {
    // The suite may run niced (a build machine that keeps its builds low), or as a user the
    // system does not let raise a thread: what the boost sets is compared with where the
    // thread started.
    const int Before = OwnNice();
    const bool Raise = CanRaise();
    // The nice value the thread runs with: as set when the system lets it raise, else never
    // above what it was.
    auto ExpectNice = [&](int Nice, const char* What) {
      if (Raise)
        EXPECT_EQ(OwnNice(), Nice) << What;
      else
        EXPECT_GE(OwnNice(), Before) << What;
    };
    ASSERT_EQ(TkvThreadBoost::PriorityClass(), NORMAL_PRIORITY_CLASS);
    {
      TkvThreadBoost Boost(REALTIME_PRIORITY_CLASS, THREAD_PRIORITY_HIGHEST);
      EXPECT_EQ(TkvThreadBoost::PriorityClass(), HIGH_PRIORITY_CLASS);
      EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_HIGHEST);
      ExpectNice(-14, "high class (-10), highest thread priority (2 steps of 2)");
      {
        TkvThreadBoost Inner(THREAD_PRIORITY_LOWEST);  // the class stays
        EXPECT_EQ(TkvThreadBoost::PriorityClass(), HIGH_PRIORITY_CLASS);
        EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_LOWEST);
        ExpectNice(-6, "high class, lowest thread priority");
      }
      EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_HIGHEST);
      ExpectNice(-14, "the outer boost again");
    }
    EXPECT_EQ(TkvThreadBoost::PriorityClass(), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(OwnNice(), Before) << "restored to where the thread started";
  }).join();
}

TEST(KvThreadBoost, AnIdleBoostLowersTheThread) {
  std::thread([] {
    const int Before = OwnNice();
    TkvThreadBoost Boost(IDLE_PRIORITY_CLASS, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(OwnNice(), 19);  // lowering is always allowed
    (void)Before;
  }).join();
}

// A boost made on a thread that someone else had reniced gives that nice value back when it is
// freed, not the value its own class and priority would map to.
TEST(KvThreadBoost, FreeingRestoresTheNiceValueTheThreadHad) {
  struct TCase {
    int StartNice;
    uint32_t Class;
    int32_t Priority;
    int Boosted;
  };
  const TCase Cases[] = {
      {7, 0, THREAD_PRIORITY_HIGHEST, -4},                     // raised above where it started
      {7, 0, THREAD_PRIORITY_IDLE, 19},                        // lowered below where it started
      {-3, HIGH_PRIORITY_CLASS, THREAD_PRIORITY_NORMAL, -10},  // a thread someone had raised
      {12, IDLE_PRIORITY_CLASS, THREAD_PRIORITY_NORMAL, 15},
  };
  for (const TCase& C : Cases) {
    std::thread([&] {
      if (!CanRaise()) GTEST_SKIP() << "the system does not let this thread raise its priority";
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), C.StartNice), 0);
      {
        TkvThreadBoost Boost(C.Class, C.Priority);
        EXPECT_EQ(OwnNice(), C.Boosted) << "started at " << C.StartNice;
      }
      EXPECT_EQ(OwnNice(), C.StartNice);
      EXPECT_EQ(TkvThreadBoost::PriorityClass(), NORMAL_PRIORITY_CLASS);
    }).join();
  }
}

#ifndef NDEBUG
TEST(KvThreadBoostDeathTest, FreeingOnAnotherThreadAsserts) {
  EXPECT_DEATH(
      {
        auto Boost = std::make_unique<TkvThreadBoost>(THREAD_PRIORITY_NORMAL);
        std::thread([&] { Boost.reset(); }).join();
      },
      "freed on another thread");
}
#endif

}  // namespace
