#include "System.Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Clock, FollowsTheMonotonicClockAndKeepsTheLow32Bits) {
  const uint64_t Real = RealClockTicks64();
  const uint64_t Ticks = ClockTicks64();
  EXPECT_GE(Ticks, Real);
  EXPECT_LT(Ticks - Real, 1000u);
  // The 32-bit reading is the low half of the 64-bit one read around it (a millisecond may
  // begin between two readings).
  const uint64_t Before = ClockTicks64();
  const uint32_t Low = ClockTicks();
  const uint64_t After = ClockTicks64();
  EXPECT_LE(uint32_t(Low - uint32_t(Before)), uint32_t(After - Before));
}

TEST(Clock, ATestClockReplacesReadingsAndPausesUntilItEnds) {
  {
    TTestClock Clock(0xFFFFFF00u);  // below the 32-bit wrap
    EXPECT_EQ(ClockTicks64(), 0xFFFFFF00u);
    ClockSleep(0x200);  // no real pause: the clock moves on
    EXPECT_EQ(ClockTicks64(), 0x100000100u);
    EXPECT_EQ(ClockTicks(), 0x100u);
    for (int I = 0; I < 50; ++I) ClockRandomPause(50, 499);
    const uint64_t After = ClockTicks64();
    EXPECT_GE(After, 0x100000100u + 50u * 50u);
    EXPECT_LE(After, 0x100000100u + 50u * 499u);
    EXPECT_EQ(Clock.Pauses(), 51u);
    {
      // A nested override wins and gives the clock back when it ends.
      TClockOverride Inner([] { return uint64_t{7}; });
      EXPECT_EQ(ClockTicks64(), 7u);
    }
    EXPECT_EQ(ClockTicks64(), After);
  }
  const uint64_t RealEnd = RealClockTicks64();
  EXPECT_LT(ClockTicks64() - RealEnd, 1000u);
}

TEST(Clock, ReadsAndPausesFromManyThreadsWhileTestClocksComeAndGo) {
  // Every reading is the real clock or one of the test clocks, never a
  // clock that has already gone.
  const uint64_t RealStart = RealClockTicks64();
  std::atomic<bool> Stop{false};
  std::atomic<int> Started{0}, Wrong{0};
  std::vector<std::thread> Readers;
  for (int I = 0; I < 8; ++I)
    Readers.emplace_back([&] {
      ++Started;
      while (!Stop) {
        const uint64_t T = ClockTicks64();
        if (!(T >= RealStart || T <= 200)) ++Wrong;
        ClockSleep(0);
      }
    });
  while (Started < 8) std::this_thread::yield();
  for (int I = 1; I <= 200; ++I) {
    TTestClock Clock(static_cast<uint64_t>(I - 1));
    Clock.Advance(1);
    EXPECT_EQ(ClockTicks64(), static_cast<uint64_t>(I));
  }
  Stop = true;
  for (auto& T : Readers) T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

}  // namespace
