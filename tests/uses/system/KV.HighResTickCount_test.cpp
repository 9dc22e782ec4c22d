#include "KV.HighResTickCount.h"

#include <memory>

#include "System.Clock.h"

#include <gtest/gtest.h>
#include <time.h>

namespace {

// Moves the clock forward by whole milliseconds without sleeping.
class KvSyncHighResTick : public ::testing::Test {
 protected:
  void Advance(int64_t Ms) {
    if (!FClock) FClock = std::make_unique<TTestClock>(RealClockTicks64());
    FClock->Advance(static_cast<uint64_t>(Ms));
  }
  std::unique_ptr<TTestClock> FClock;
};

TEST_F(KvSyncHighResTick, CountsFollowTheMonotonicClock) {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  uint64_t Ms = static_cast<uint64_t>(T.tv_sec) * 1000 + static_cast<uint64_t>(T.tv_nsec) / 1000000;
  uint64_t H = HighResTickCount64();
  EXPECT_GE(H, Ms);
  EXPECT_LT(H - Ms, 1000u);
  uint32_t Low = static_cast<uint32_t>(HighResTickCount64());
  EXPECT_LT(static_cast<uint32_t>(HighResTickCount() - Low), 1000u) << "the low 32 bits of the 64-bit count";
  int64_t Us = HighResTickCountUS();
  EXPECT_LE(static_cast<uint64_t>(Us / 1000) - H, 1000u);
  SpinPause(0);
  SpinPause(-5);
  SpinPause(100);
}

TEST_F(KvSyncHighResTick, TheMillisecondCountWrapsAt32BitsAndTheStopwatchReadsAcrossTheWrap) {
  // Put the 32-bit count 50 ms before its wrap.
  uint64_t Now = HighResTickCount64();
  uint64_t Target = ((Now >> 32) + 1) * (uint64_t(1) << 32) - 50;
  Advance(static_cast<int64_t>(Target - Now));
  uint32_t Before = HighResTickCount();
  EXPECT_GE(Before, 0xFFFFFFFFu - 50 - 1000);
  TkvHighResTimer Timer;
  Advance(100);
  uint32_t After = HighResTickCount();
  EXPECT_LT(After, Before) << "wrapped";
  EXPECT_GE(static_cast<uint32_t>(After - Before), 100u);  // compared by 32-bit difference
  EXPECT_LT(static_cast<uint32_t>(After - Before), 1100u);
  int64_t P = Timer.Progress();
  EXPECT_GE(P, 100 * 10000);
  EXPECT_LT(P, 1100 * 10000);
}

TEST_F(KvSyncHighResTick, StopwatchPausesPlaysResetsAndTakesAProgress) {
  TkvHighResTimer T;
  Advance(500);
  EXPECT_GE(T.Progress(), 500 * 10000);
  T.Pause();
  EXPECT_TRUE(T.Paused());
  int64_t AtPause = T.Progress();
  Advance(1000);
  EXPECT_EQ(T.Progress(), AtPause) << "a paused stopwatch stands still";
  T.Play();
  EXPECT_FALSE(T.Paused());
  Advance(300);
  EXPECT_GE(T.Progress(), AtPause + 300 * 10000);
  EXPECT_LT(T.Progress(), AtPause + 1000 * 10000) << "the paused time is not counted";

  T.Pause();
  T.SetProgress(25000);
  EXPECT_EQ(T.Progress(), 20000) << "2 ms, truncated";
  T.SetProgress(-15000);
  EXPECT_EQ(T.Progress(), -10000) << "truncated toward 0";
  T.Reset();
  EXPECT_TRUE(T.Paused());
  EXPECT_EQ(T.Progress(), 0);
  Advance(200);
  EXPECT_EQ(T.Progress(), 0);
  T.Play();
  T.SetProgress(70000);
  EXPECT_GE(T.Progress(), 70000);
  EXPECT_LT(T.Progress(), 70000 + 1000 * 10000);
  T.Reset();
  EXPECT_LT(T.Progress(), 1000 * 10000);
}

}  // namespace
