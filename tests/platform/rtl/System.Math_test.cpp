/*
 * Checks rounding, tolerant comparison, ranges, powers and random numbers, mostly through tables
 * of inputs and exact results. The rounding mode is state of the running thread, so tests that
 * change it hold a guard that puts the old mode back. The random tests draw from several threads
 * at once and then check that a seed repeats a sequence. On SSE builds a last test checks that a
 * thread can regain denormal numbers after they were switched off.
 */
#include "System.Math.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Restores the thread's rounding mode even when a check fails.
struct RoundModeGuard {
  // Read when the guard is constructed, so the guard must be declared before the first
  // SetRoundMode of a test.
  TRoundingMode Saved = GetRoundMode();
  ~RoundModeGuard() { SetRoundMode(Saved); }
};

TEST(MathRound, TiesGoToEvenAndFollowTheRoundingMode) {
  RoundModeGuard Guard;
  struct Case {
    double X;
    int64_t Nearest, Down, Up, Truncate;
  };
  // 1e15 + 0.5 is exact in a double, whose spacing there is 0.125, so it is a true tie and goes to
  // the even neighbour below.
  const Case Cases[] = {
      {0.5, 0, 0, 1, 0},      {1.5, 2, 1, 2, 1},
      {2.5, 2, 2, 3, 2},      {-0.5, 0, -1, 0, 0},
      {-1.5, -2, -2, -1, -1}, {-2.5, -2, -3, -2, -2},
      {2.4999, 2, 2, 3, 2},   {2.5001, 3, 2, 3, 2},
      {-7.0, -7, -7, -7, -7}, {1e15 + 0.5, 1000000000000000, 1000000000000000, 1000000000000001, 1000000000000000},
  };
  for (const auto& C : Cases) {
    const std::pair<TRoundingMode, int64_t> Modes[] = {
        {rmNearest, C.Nearest}, {rmDown, C.Down}, {rmUp, C.Up}, {rmTruncate, C.Truncate}};
    for (auto [Mode, Expect] : Modes) {
      SetRoundMode(Mode);
      EXPECT_EQ(Round(C.X), Expect) << C.X << " mode " << int(Mode);
    }
  }
  // The loop ends in truncation mode, so the mode is set back before the failure checks. 1e19 is
  // beyond the int64 limit of about 9.22e18, and NaN has no integer value.
  SetRoundMode(rmNearest);
  EXPECT_THROW(Round(1e19), EInvalidOp);
  EXPECT_THROW(Round(NaN), EInvalidOp);
  EXPECT_THROW(Trunc(-1e19), EInvalidOp);
}

TEST(MathRound, SetRoundModeReturnsThePreviousModeAndRestores) {
  RoundModeGuard Guard;
  EXPECT_EQ(SetRoundMode(rmNearest), Guard.Saved);
  EXPECT_EQ(SetRoundMode(rmUp), rmNearest);
  EXPECT_EQ(GetRoundMode(), rmUp);
  EXPECT_EQ(SetRoundMode(rmTruncate), rmUp);
  EXPECT_EQ(SetRoundMode(rmDown), rmTruncate);
  EXPECT_EQ(SetRoundMode(rmNearest), rmDown);
  EXPECT_EQ(GetRoundMode(), rmNearest);
  EXPECT_EQ(Round(2.5), 2);
}

TEST(MathRound, TruncFracIntCeilFloor) {
  EXPECT_EQ(Trunc(2.9), 2);
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_DOUBLE_EQ(Int(-2.75), -2.0);
  // The fraction keeps the sign of its number: -1.25 less its integer part -1 leaves -0.25.
  EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
  EXPECT_DOUBLE_EQ(Frac(3.5), 0.5);
  EXPECT_EQ(Ceil(1.2), 2);
  EXPECT_EQ(Ceil(-1.2), -1);
  EXPECT_EQ(Ceil(3.0), 3);
  EXPECT_EQ(Floor(1.8), 1);
  EXPECT_EQ(Floor(-1.2), -2);
  EXPECT_EQ(Floor(-3.0), -3);
}

TEST(MathRound, MulDivRoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
  // A result of -1 marks a failure, so callers can't tell it from a true quotient of -1. INT32_MIN
  // times -1 fails because 2147483648 is one more than INT32_MAX.
  struct Case {
    int32_t N, Num, Den, Want;
  } Cases[] = {
      {12, 96, 72, 16},                              // 12 points at 96 pixels per inch
      {7, 1, 2, 4},                                  // a half rounds away from zero
      {-7, 1, 2, -4},                                //
      {7, -1, 2, -4},                                //
      {-7, -1, -2, -4},                              //
      {5, 1, 3, 2},                                  // below a half rounds down
      {20, 65, 100, 13},                             // superscript size
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // the product needs 64 bits
      {INT32_MIN, 1, 1, INT32_MIN},
      {INT32_MAX, 2, 1, -1},   // overflow
      {INT32_MIN, -1, 1, -1},  //
      {1, 1, 0, -1},           // no denominator
  };
  for (const Case& C : Cases) EXPECT_EQ(MulDiv(C.N, C.Num, C.Den), C.Want) << C.N << " * " << C.Num << " / " << C.Den;
}

TEST(MathRound, SimpleRoundToIsHalfAwayFromZeroAndRoundToIsTiesToEven) {
  EXPECT_DOUBLE_EQ(SimpleRoundTo(2.5, 0), 3.0);
  EXPECT_DOUBLE_EQ(SimpleRoundTo(-2.5, 0), -3.0);
  // The digit is a power of ten: 1250 is 12.5 hundreds, which goes to 13 here, while RoundTo below
  // picks the even 12.
  EXPECT_DOUBLE_EQ(SimpleRoundTo(1250, 2), 1300.0);
  // Without a digit argument the result has two decimals.
  EXPECT_DOUBLE_EQ(SimpleRoundTo(1.2345), 1.23);
  EXPECT_DOUBLE_EQ(SimpleRoundTo(-1.235, -1), -1.2);
  EXPECT_DOUBLE_EQ(RoundTo(2.5, 0), 2.0);
  EXPECT_DOUBLE_EQ(RoundTo(1250, 2), 1200.0);
  EXPECT_DOUBLE_EQ(RoundTo(1350, 2), 1400.0);
  EXPECT_DOUBLE_EQ(RoundTo(1.234, -2), 1.23);
}

TEST(MathCompare, SameValueUsesDelphisRelativeTolerance) {
  struct Case {
    double A, B;
    bool Same;
  };
  // With a factor of 1e-12, values near 1e6 may differ by about 1e-6, so a gap of 1e-7 passes and
  // 1e-5 does not. Next to 0.0 only the floor counts.
  const Case Cases[] = {
      {1.0, 1.0 + 1e-13, true},                            // below the 1E-12 floor
      {1.0, 1.0 + 1e-11, false}, {1e6, 1e6 + 1e-7, true},  // tolerance scales with the smaller magnitude
      {1e6, 1e6 + 1e-5, false},  {0.0, 1e-13, true},          {0.0, -1e-11, false},
      {NaN, NaN, false},         {Infinity, Infinity, false},  // ∞ − ∞ is NaN
  };
  for (const auto& C : Cases) EXPECT_EQ(SameValue(C.A, C.B), C.Same) << C.A << " " << C.B;
  EXPECT_TRUE(SameValue(1.0, 1.05, 0.1));
  // The float overload is coarser: a gap of 0.00005 still counts as equal, one of 0.001 does not.
  EXPECT_TRUE(SameValue(1.0f, 1.00005f));
  EXPECT_FALSE(SameValue(1.0f, 1.001f));
  // CompareValue applies a tolerance too, so two doubles that differ slightly can still be
  // reported as equal.
  EXPECT_EQ(CompareValue(1.0, 1.0 + 1e-13), EqualsValue);
  EXPECT_EQ(CompareValue(1.0, 2.0), LessThanValue);
  EXPECT_EQ(CompareValue(int64_t(5), int64_t(-5)), GreaterThanValue);
}

TEST(MathCompare, RangesMinMaxSign) {
  EXPECT_EQ(EnsureRange(15, 0, 10), 10);
  EXPECT_EQ(EnsureRange(-3, 0, 10), 0);
  EXPECT_DOUBLE_EQ(EnsureRange(0.5, 0.0, 1.0), 0.5);
  // The upper bound itself is inside the range.
  EXPECT_TRUE(InRange(10, 0, 10));
  EXPECT_FALSE(InRange(int64_t(11), int64_t(0), int64_t(10)));
  EXPECT_EQ(Min(3, -4), -4);
  EXPECT_EQ(Max(uint64_t(3), uint64_t(4)), 4u);
  EXPECT_DOUBLE_EQ(Max(NaN, 1.0), 1.0);
  EXPECT_EQ(Sign(-0.0), 0);
  EXPECT_EQ(Sign(int64_t(-9)), -1);
  EXPECT_TRUE(IsNan(NaN));
  EXPECT_TRUE(IsInfinite(NegInfinity));
  EXPECT_FALSE(IsInfinite(NaN));
}

TEST(MathPower, IntegerAndRealExponents) {
  EXPECT_DOUBLE_EQ(IntPower(2, 10), 1024.0);
  EXPECT_DOUBLE_EQ(IntPower(2, -2), 0.25);
  EXPECT_DOUBLE_EQ(IntPower(10, 0), 1.0);
  EXPECT_DOUBLE_EQ(IntPower(-2, 3), -8.0);
  EXPECT_DOUBLE_EQ(Power(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(Power(-2, 2), 4.0);
  EXPECT_DOUBLE_EQ(Power(4, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(Log10(1000), 3.0);
}

TEST(MathRandom, StaysInRangeAndCoversItFromManyThreads) {
  std::vector<std::thread> Threads;
  // The workers only record into atomics; the expectations run on the main thread after the join.
  std::atomic<int> OutOfRange{0};
  std::atomic<uint32_t> Seen{0};  // bit i: value i drawn by Random(10)
  for (int t = 0; t < 4; ++t)
    Threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        int32_t R = Random(10);
        if (R < 0 || R >= 10)
          ++OutOfRange;
        else
          Seen.fetch_or(1u << R);
        double D = Random();
        // Written as a negation so that a NaN, which fails every comparison, is counted as out of
        // range too.
        if (!(D >= 0 && D < 1)) ++OutOfRange;
        int32_t RR = RandomRange(50, 500);
        if (RR < 50 || RR >= 500) ++OutOfRange;
        // Reversed bounds are accepted: the smaller one is included and the larger one is not,
        // giving -10 to -6.
        int32_t RN = RandomRange(-5, -10);
        if (RN < -10 || RN >= -5) ++OutOfRange;
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(OutOfRange.load(), 0);
  // The ten low bits stand for the values 0 to 9. With 8000 draws, the chance that one never comes
  // up is negligible.
  EXPECT_EQ(Seen.load(), 0x3FFu);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(RandomRange(7, 7), 7);
  Randomize();
  std::set<int64_t> Distinct;
  // From a range of 2^62 even one repeat in 20 draws is very unlikely, so asking for more than 15
  // distinct values leaves ample room.
  for (int i = 0; i < 20; ++i) Distinct.insert(Random(int64_t(1) << 62));
  EXPECT_GT(Distinct.size(), 15u);
}

TEST(MathRandom, ASeedRepeatsTheSequenceAndRandomizeLeavesIt) {
  // Mixes the 64-bit, 32-bit and floating-point forms, so all three have to follow the seed for
  // two runs to match.
  auto Draw = [] {
    std::vector<int64_t> V;
    for (int i = 0; i < 8; ++i) V.push_back(Random(int64_t(1) << 62));
    V.push_back(Random(1000));
    V.push_back(int64_t(Random() * 1e9));
    return V;
  };
  RandomSeed(42);
  const std::vector<int64_t> First = Draw();
  RandomSeed(42);
  EXPECT_EQ(Draw(), First);
  RandomSeed(43);
  EXPECT_NE(Draw(), First);
  Randomize();
  EXPECT_NE(Draw(), First);
}

}  // namespace

#if defined(__SSE__)
// A library built with fast-math switches the thread that loads it to flush denormals to zero
// (the tempo-change library does at program start); KeepDenormals gives gradual underflow back.
TEST(KeepDenormals, GivesBackGradualUnderflowAfterAFastMathLoader) {
  // The SSE control register belongs to each thread, so the change is made on a throwaway thread
  // and ends with it.
  std::thread T([] {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as such a loader sets
    // Volatile forces the multiplication to happen at run time under the current register; a
    // result folded at compile time would ignore it. The product, 1e-40, is below the smallest
    // normal float, about 1.18e-38, but can still be held as a denormal.
    volatile float Tiny = 1e-38f;
    volatile float Scaled = Tiny * 0.01f;
    EXPECT_EQ(Scaled, 0.0f) << "the thread flushes denormals";
    EXPECT_TRUE(KeepDenormals());
    // Computed again because the register affects an operation only when it runs; the stored zero
    // would not change by itself.
    Scaled = Tiny * 0.01f;
    EXPECT_GT(Scaled, 0.0f) << "a denormal result survives";
    EXPECT_FALSE(KeepDenormals()) << "nothing left to clear";
  });
  T.join();
  volatile float Tiny = 1e-38f;
  EXPECT_GT(Tiny * 0.01f, 0.0f) << "the test program's own thread keeps denormals";
}
#endif
