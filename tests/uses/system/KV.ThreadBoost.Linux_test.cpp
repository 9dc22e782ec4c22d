#include "KV.ThreadBoost.Linux.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(KvThreadBoost, TheRealTimeClassIsLoweredToHighAndBothAreRestored) {
  // On a thread of its own, so that a nice value it cannot raise back stays with that thread.
  std::thread([] {
    const int Before = OwnNice();
    ASSERT_EQ(TkvThreadBoost::PriorityClass(), NORMAL_PRIORITY_CLASS);
    {
      TkvThreadBoost Boost(REALTIME_PRIORITY_CLASS, THREAD_PRIORITY_HIGHEST);
      EXPECT_EQ(TkvThreadBoost::PriorityClass(), HIGH_PRIORITY_CLASS);
      EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_HIGHEST);
      {
        TkvThreadBoost Inner(THREAD_PRIORITY_LOWEST);  // the class stays
        EXPECT_EQ(TkvThreadBoost::PriorityClass(), HIGH_PRIORITY_CLASS);
        EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_LOWEST);
      }
      EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_HIGHEST);
    }
    EXPECT_EQ(TkvThreadBoost::PriorityClass(), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(TkvThreadBoost::ThreadPriority(), THREAD_PRIORITY_NORMAL);
    // With the right to raise priorities the nice value is back; without it, it never moved up.
    EXPECT_GE(OwnNice(), Before);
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

}  // namespace
