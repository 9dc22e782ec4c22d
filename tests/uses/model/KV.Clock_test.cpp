#include "KV.Clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "System.Clock.h"
#include "System.DateUtils.h"

namespace {

// The wall clock of these tests: a time the test sets, and how often it was read.
struct TWall {
  TDateTime Time = EncodeDateTime(2024, 3, 10, 9, 0, 0, 0);
  int Reads = 0;
  TkvClock::TWallClockFunc Func() {
    return [this] {
      ++Reads;
      return Time;
    };
  }
};

int64_t MsBetween(TDateTime A, TDateTime B) { return DateTimeToMilliseconds(B) - DateTimeToMilliseconds(A); }

TEST(KvClock, CountsTicksOnTheCachedTimeAndRereadsAfterAMinute) {
  // The tick starts 10 ms before its 32-bit wrap: the count goes on through it.
  TTestClock Ticks(0x1FFFFFFF6ull);
  TWall Wall;
  const TDateTime start = Wall.Time;
  TkvClock Clock(Wall.Func());
  ASSERT_EQ(Wall.Reads, 1);
  // The wall clock moves on its own; the clock keeps counting from what it read.
  Wall.Time = EncodeDateTime(2030, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(MsBetween(start, Clock.Now()), 0);
  Ticks.Advance(25);  // across the wrap
  EXPECT_EQ(MsBetween(start, Clock.Now()), 25);
  Ticks.Advance(59999 - 25);
  EXPECT_EQ(MsBetween(start, Clock.Now()), 59999);
  EXPECT_EQ(Wall.Reads, 1);
  Ticks.Advance(1);  // 60,000 ms: read again, and count from there
  EXPECT_EQ(Clock.Now(), Wall.Time);
  EXPECT_EQ(Wall.Reads, 2);
  Ticks.Advance(1500);
  EXPECT_EQ(MsBetween(Wall.Time, Clock.Now()), 1500);
  EXPECT_EQ(Wall.Reads, 2);
}

// The curves by hand: cubic in x^3, out 1-(1-x)^3; quintic x^5; circular 1-sqrt(1-x^2);
// back x^2 ((s+1)x - s) with s = 1.70158; bounce out at 0.25 = 7.5625 * 0.25^2.
TEST(KvClock, EasingWeightsFollowTheTable) {
  const double backIn = 0.25 * (2.70158 * 0.5 - 1.70158), backIn25 = 0.0625 * (2.70158 * 0.25 - 1.70158);
  const double bounceOut25 = 7.5625 * 0.0625, bounceIn75 = 1 - bounceOut25;
  const double circIn25 = 1 - std::sqrt(1 - 0.0625), circOut25 = std::sqrt(1 - 0.5625);
  struct Case {
    int8_t Easing;
    float Progress;
    double Percent, PercentRev;
  };
  const Case cases[] = {
      {2, 0.5f, 0.5, 0.5},           // smoothstep meets in the middle
      {2, 0.25f, 0.15625, 0.84375},  // x^2 (3 - 2x), and the same of 1 - x
      {8, 0.3f, 0.3, 0.7},           // beyond the table: linear
      {-4, 0.3f, 0.3, 0.7},
      {3, 0.5f, 0.875, 0.125},          // cubic: incoming out, outgoing in
      {1, 0.5f, 0.125, 0.875},          // cubic: incoming in, outgoing out
      {4, 0.5f, 1 - 0.03125, 0.03125},  // quintic
      {0, 0.5f, 0.03125, 1 - 0.03125},
      {5, 0.25f, circOut25, 1 - circOut25},  // circular: out(0.25) and in(0.75)
      {-1, 0.25f, circIn25, 1 - circIn25},   // in(0.25) and out(0.75)
      {-2, 0.5f, backIn, 1 - backIn},        // back in undershoots below 0
      {6, 0.75f, 1 - backIn25, backIn25},    // back out(0.75) = 1 - in(0.25)
      {7, 0.25f, bounceOut25, bounceIn75},   // bounce out(0.25), in(0.75)
      {-3, 0.75f, bounceIn75, bounceOut25},
  };
  for (const Case& c : cases) {
    float p = -9, r = -9;
    EasingWeights(c.Easing, false, c.Progress, p, r);
    EXPECT_NEAR(p, c.Percent, 1e-5) << int(c.Easing) << " at " << c.Progress;
    EXPECT_NEAR(r, c.PercentRev, 1e-5) << int(c.Easing) << " at " << c.Progress;
  }
}

TEST(KvClock, MirroredEasingWeightsSumToOne) {
  for (int8_t easing = -3; easing <= 8; ++easing) {
    for (float x : {0.f, 0.1f, 0.35f, 0.5f, 0.8f, 1.f}) {
      float p = -9, r = -9, plain = -9, plainRev = -9;
      EasingWeights(easing, true, x, p, r);
      EasingWeights(easing, false, x, plain, plainRev);
      EXPECT_FLOAT_EQ(p, plain) << int(easing) << " at " << x;  // the mirror leaves the incoming weight
      if (easing == 2)
        EXPECT_FLOAT_EQ(r, plainRev);  // smoothstep ignores the mirror
      else
        EXPECT_NEAR(p + r, 1.f, 1e-6) << int(easing) << " at " << x;
    }
  }
  // Every curve starts at 0 and ends at 1 for the incoming frame.
  for (int8_t easing = -3; easing <= 8; ++easing) {
    float p0, r0, p1, r1;
    EasingWeights(easing, false, 0, p0, r0);
    EasingWeights(easing, false, 1, p1, r1);
    EXPECT_NEAR(p0, 0, 1e-6) << int(easing);
    EXPECT_NEAR(r0, 1, 1e-6) << int(easing);
    EXPECT_NEAR(p1, 1, 1e-6) << int(easing);
    EXPECT_NEAR(r1, 0, 1e-6) << int(easing);
  }
}

}  // namespace
