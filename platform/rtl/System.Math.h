// Arithmetic of the run-time library: Delphi's rounding (ties to even under the current
// rounding mode), truncation, comparisons with Delphi's epsilon rule, ranges, powers,
// the FPU rounding-mode control (fegetround/fesetround) and a process-wide random source.
#pragma once

#include <cstdint>
#include <limits>

#include "System.h"

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Infinity = std::numeric_limits<double>::infinity();
inline constexpr double NegInfinity = -std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Rounding
// ---------------------------------------------------------------------------

// X rounded to an integer in the current rounding mode (round to nearest, ties to even,
// unless SetRoundMode changed it). Values beyond the 64-bit range (and NaN) raise
// EInvalidOp.
int64_t Round(double X);
// X truncated toward zero; values beyond the 64-bit range (and NaN) raise EInvalidOp.
int64_t Trunc(double X);
// The whole part of X as a double (toward zero), and X minus it (with X's sign).
double Int(double X);
double Frac(double X);
// The smallest integer >= X, the largest integer <= X (Delphi's Integer results).
int32_t Ceil(double X);
int32_t Floor(double X);
// Number × Numerator / Denominator with a 64-bit intermediate, rounded to the nearest
// integer with halves away from zero (Windows' MulDiv: MulDiv(7, 1, 2) is 4, MulDiv(-7, 1,
// 2) is -4). -1 when Denominator is 0 or the result does not fit 32 bits.
int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) noexcept;

LMR_DECLARE_EXCEPTION(EInvalidOp, Exception);

enum TRoundingMode : uint8_t { rmNearest, rmDown, rmUp, rmTruncate };

// The calling thread's floating-point rounding mode.
TRoundingMode GetRoundMode();
// Sets the calling thread's rounding mode and returns the previous one.
TRoundingMode SetRoundMode(TRoundingMode Mode);
// Gives the calling thread gradual underflow again: clears the SSE flush-to-zero and
// denormals-are-zero modes, which a library built with fast-math switches on for the thread
// that loads it (the tempo-change library of the player's audio does, at program start);
// threads started afterwards inherit the mode. True when either mode was on.
bool KeepDenormals();

// Rounds AValue to a multiple of 10^ADigit, halves away from zero (ADigit -2 keeps
// two decimals): Int(AValue / 10^ADigit ± 0.5) × 10^ADigit.
double SimpleRoundTo(double AValue, int32_t ADigit = -2);
// Rounds AValue to a multiple of 10^ADigit with the current rounding mode (ties to even).
double RoundTo(double AValue, int32_t ADigit);

// ---------------------------------------------------------------------------
// Comparisons and ranges
// ---------------------------------------------------------------------------

using TValueRelationship = int32_t;  // -1 less, 0 equal, 1 greater
using TValueSign = int32_t;          // -1, 0, 1
inline constexpr TValueRelationship LessThanValue = -1;
inline constexpr TValueRelationship EqualsValue = 0;
inline constexpr TValueRelationship GreaterThanValue = 1;

// Delphi's fuzzy equality: with Epsilon 0 the tolerance is
// max(min(|A|, |B|) × Resolution, Resolution), Resolution 1E-12 for doubles and 1E-4 for
// singles; A and B are the same when their distance is at most the tolerance.
bool SameValue(double A, double B, double Epsilon = 0);
bool SameValue(float A, float B, float Epsilon = 0);

TValueRelationship CompareValue(double A, double B, double Epsilon = 0);
TValueRelationship CompareValue(float A, float B, float Epsilon = 0);
inline TValueRelationship CompareValue(int32_t A, int32_t B) { return A == B ? 0 : (A < B ? -1 : 1); }
inline TValueRelationship CompareValue(int64_t A, int64_t B) { return A == B ? 0 : (A < B ? -1 : 1); }
inline TValueRelationship CompareValue(uint32_t A, uint32_t B) { return A == B ? 0 : (A < B ? -1 : 1); }
inline TValueRelationship CompareValue(uint64_t A, uint64_t B) { return A == B ? 0 : (A < B ? -1 : 1); }

// Min/Max as Delphi writes them: "if A < B then A else B" (so a NaN in A gives B).
#define LMR_MINMAX(T)                                                         \
  inline T Min(T A, T B) { return A < B ? A : B; }                            \
  inline T Max(T A, T B) { return A > B ? A : B; }                            \
  inline bool InRange(T V, T AMin, T AMax) { return V >= AMin && V <= AMax; } \
  inline T EnsureRange(T V, T AMin, T AMax) {                                 \
    assert(AMin <= AMax && "EnsureRange with an empty range");                \
    T R = V;                                                                  \
    if (R < AMin) R = AMin;                                                   \
    if (R > AMax) R = AMax;                                                   \
    return R;                                                                 \
  }
LMR_MINMAX(int32_t)
LMR_MINMAX(uint32_t)
LMR_MINMAX(int64_t)
LMR_MINMAX(uint64_t)
LMR_MINMAX(float)
LMR_MINMAX(double)
#undef LMR_MINMAX

inline TValueSign Sign(int32_t V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }
inline TValueSign Sign(int64_t V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }
inline TValueSign Sign(double V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

bool IsNan(double V);
bool IsNan(float V);
// True for +∞ and −∞.
bool IsInfinite(double V);
bool IsZero(double V, double Epsilon = 0);

// ---------------------------------------------------------------------------
// Powers and logarithms
// ---------------------------------------------------------------------------

double Power(double Base, double Exponent);
// Base raised to an integer power by repeated squaring (negative: the reciprocal).
double IntPower(double Base, int32_t Exponent);
double Log10(double X);
double Log2(double X);

// ---------------------------------------------------------------------------
// Random numbers: one process-wide generator (std::mt19937_64 seeded from the OS),
// safe to call from any thread. Sequences are not reproducible unless RandomSeed fixed them.
// ---------------------------------------------------------------------------

// A whole number from 0 to ARange - 1; 0 when ARange <= 0.
int32_t Random(int32_t ARange);
int64_t Random(int64_t ARange);
// A double in [0, 1).
double Random();
// Reseeds the generator from the OS.
void Randomize();
// Reseeds the generator with a fixed seed, so that the numbers drawn after it repeat for the
// same seed (tests of code that draws at random).
void RandomSeed(uint64_t ASeed);
// A whole number from the lower of AFrom and ATo up to, but not including, the higher.
int32_t RandomRange(int32_t AFrom, int32_t ATo);
