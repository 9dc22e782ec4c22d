/*
 * Provides rounding, tolerant comparison, powers, random numbers and scaled integer division.
 * Round and RoundTo follow the calling thread's rounding mode, which SetRoundMode changes, while
 * Trunc, Ceil, Floor and SimpleRoundTo are built on truncation. Conversions to 64-bit integers are
 * range-tested and raise EInvalidOp. The random functions share one generator behind a mutex,
 * seeded when first used and again by Randomize or RandomSeed.
 */
#include "System.Math.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <mutex>
#include <random>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// 2^63 as a double: the first value beyond the signed 64-bit range.
constexpr double kTwo63 = 9223372036854775808.0;

[[noreturn]] void RaiseInvalidOp() { throw EInvalidOp(u"Invalid floating point operation"); }

// The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. NaN fails both
// comparisons and is refused too.
bool FitsInt64(double X) { return X >= -kTwo63 && X < kTwo63; }

// The process-wide generator; the mutex guards Engine.
struct TRandomSource {
  std::mutex Lock;
  std::mt19937_64 Engine;
  TRandomSource() { Seed(); }
  void Seed() {
    std::random_device Dev;
    std::seed_seq Seq{Dev(), Dev(), Dev(), Dev(), Dev(), Dev(), Dev(), Dev()};
    Engine.seed(Seq);
  }
};

TRandomSource& RandomSource() {
  // Built on the first call, and the language makes that thread-safe; later use of Engine needs
  // Lock.
  static TRandomSource Source;
  return Source;
}

// A uniform value in [0, Range) for Range > 0.
uint64_t RandomBelow(uint64_t Range) {
  auto& S = RandomSource();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return std::uniform_int_distribution<uint64_t>(0, Range - 1)(S.Engine);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rounding
// ---------------------------------------------------------------------------

int64_t Round(double X) {
  // nearbyint follows the current rounding mode and is exact, so the range test
  // sees the value that will be converted.
  double R = std::nearbyint(X);
  if (!FitsInt64(R)) RaiseInvalidOp();
  return static_cast<int64_t>(R);
}

int64_t Trunc(double X) {
  double R = std::trunc(X);
  if (!FitsInt64(R)) RaiseInvalidOp();
  return static_cast<int64_t>(R);
}

double Int(double X) { return std::trunc(X); }

double Frac(double X) { return X - std::trunc(X); }

int32_t Ceil(double X) {
  int64_t R = Trunc(X);
  // Truncation already rounds negative values up: -2.1 gives -2 and stays, while 2.1 gives 2 and
  // becomes 3. Floor mirrors this.
  if (X - std::trunc(X) > 0) ++R;
  return static_cast<int32_t>(R);
}

int32_t Floor(double X) {
  int64_t R = Trunc(X);
  if (X - std::trunc(X) < 0) --R;
  return static_cast<int32_t>(R);
}

TRoundingMode GetRoundMode() {
  switch (std::fegetround()) {
    case FE_DOWNWARD: return rmDown;
    case FE_UPWARD: return rmUp;
    case FE_TOWARDZERO: return rmTruncate;
    default: return rmNearest;
  }
}

// Returns the previous mode so that the caller can restore it afterwards.
TRoundingMode SetRoundMode(TRoundingMode Mode) {
  TRoundingMode Old = GetRoundMode();
  int M = FE_TONEAREST;
  switch (Mode) {
    case rmNearest: M = FE_TONEAREST; break;
    case rmDown: M = FE_DOWNWARD; break;
    case rmUp: M = FE_UPWARD; break;
    case rmTruncate: M = FE_TOWARDZERO; break;
  }
  std::fesetround(M);
  return Old;
}

// ADigit is the power of ten to round to, and halves go away from zero: 125 with ADigit 1 gives
// 12.5 + 0.5 = 13, so 130, and -125 gives -130.
double SimpleRoundTo(double AValue, int32_t ADigit) {
  double Factor = IntPower(10.0, ADigit);
  if (AValue < 0) return std::trunc(AValue / Factor - 0.5) * Factor;
  return std::trunc(AValue / Factor + 0.5) * Factor;
}

double RoundTo(double AValue, int32_t ADigit) {
  double Factor = IntPower(10.0, ADigit);
  // In the nearest mode halves go to the even neighbour: 125 with ADigit 1 gives 12.5, then 12, so
  // 120.
  return std::nearbyint(AValue / Factor) * Factor;
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

namespace {
// The default tolerances come to 1E-12 for double and 1E-4 for float.
constexpr double kFuzzFactor = 1000;
constexpr double kDoubleResolution = 1E-15 * kFuzzFactor;
constexpr float kSingleResolution = 1E-7f * kFuzzFactor;
}  // namespace

bool SameValue(double A, double B, double Epsilon) {
  // Zero asks for a tolerance that grows with the smaller magnitude but never drops below the base
  // resolution: for values near 1000 it is about 1E-9.
  if (Epsilon == 0) Epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * kDoubleResolution, kDoubleResolution);
  if (A > B) return (A - B) <= Epsilon;
  return (B - A) <= Epsilon;
}

bool SameValue(float A, float B, float Epsilon) {
  if (Epsilon == 0) Epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * kSingleResolution, kSingleResolution);
  if (A > B) return (A - B) <= Epsilon;
  return (B - A) <= Epsilon;
}

TValueRelationship CompareValue(double A, double B, double Epsilon) {
  // Equality within the tolerance is decided first, so values that differ slightly are not
  // reported as less or greater.
  if (SameValue(A, B, Epsilon)) return EqualsValue;
  return A < B ? LessThanValue : GreaterThanValue;
}

TValueRelationship CompareValue(float A, float B, float Epsilon) {
  if (SameValue(A, B, Epsilon)) return EqualsValue;
  return A < B ? LessThanValue : GreaterThanValue;
}

bool IsNan(double V) { return std::isnan(V); }
bool IsNan(float V) { return std::isnan(V); }
bool IsInfinite(double V) { return std::isinf(V); }

bool IsZero(double V, double Epsilon) {
  if (Epsilon == 0) Epsilon = kDoubleResolution;
  return std::fabs(V) <= Epsilon;
}

// ---------------------------------------------------------------------------
// Powers
// ---------------------------------------------------------------------------

double Power(double Base, double Exponent) {
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  // Whole exponents are raised by multiplication; the limit ensures that the cast to int32_t fits.
  if (std::trunc(Exponent) == Exponent && std::fabs(Exponent) <= 2147483647.0)
    return IntPower(Base, static_cast<int32_t>(Exponent));
  return std::pow(Base, Exponent);
}

double IntPower(double Base, int32_t Exponent) {
  // Negating in unsigned arithmetic also handles the smallest int32_t, whose magnitude has no
  // signed counterpart.
  uint32_t N = Exponent < 0 ? 0u - static_cast<uint32_t>(Exponent) : static_cast<uint32_t>(Exponent);
  double Result = 1, B = Base;
  // Squares B once per bit of N and multiplies in those whose bit is set: for 3^5, binary 101, the
  // result takes 3 and then 81, giving 243.
  while (N) {
    if (N & 1) Result *= B;
    B *= B;
    N >>= 1;
  }
  return Exponent < 0 ? 1 / Result : Result;
}

double Log10(double X) { return std::log10(X); }
double Log2(double X) { return std::log2(X); }

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

int32_t Random(int32_t ARange) {
  if (ARange <= 0) return 0;
  return static_cast<int32_t>(RandomBelow(static_cast<uint64_t>(ARange)));
}

int64_t Random(int64_t ARange) {
  if (ARange <= 0) return 0;
  return static_cast<int64_t>(RandomBelow(static_cast<uint64_t>(ARange)));
}

double Random() {
  auto& S = RandomSource();
  std::lock_guard<std::mutex> Guard(S.Lock);
  // 53 random bits: every value a multiple of 2^-53 in [0, 1).
  return static_cast<double>(S.Engine() >> 11) * 0x1.0p-53;
}

void Randomize() {
  auto& S = RandomSource();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Seed();
}

void RandomSeed(uint64_t ASeed) {
  auto& S = RandomSource();
  std::lock_guard<std::mutex> Guard(S.Lock);
  // A fixed seed makes the following sequence repeatable, as long as no other thread draws from
  // the shared generator.
  S.Engine.seed(ASeed);
}

int32_t RandomRange(int32_t AFrom, int32_t ATo) {
  // The bounds may come in either order and the higher one is never returned: (5, 2) yields 2 to
  // 4. 64 bits are needed because Hi - Lo can exceed the int32_t range.
  int64_t Lo = std::min(AFrom, ATo), Hi = std::max(AFrom, ATo);
  if (Hi == Lo) return static_cast<int32_t>(Lo);
  return static_cast<int32_t>(Lo + static_cast<int64_t>(RandomBelow(static_cast<uint64_t>(Hi - Lo))));
}

int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) noexcept {
  if (Denominator == 0) return -1;
  int64_t P = int64_t(Number) * int64_t(Numerator);
  int64_t D = Denominator;
  // Round |P| / |D| half up, then give the quotient the sign of P / D.
  bool Negative = (P < 0) != (D < 0);
  uint64_t AP = P < 0 ? uint64_t(-(P + 1)) + 1 : uint64_t(P);
  uint64_t AD = D < 0 ? uint64_t(-D) : uint64_t(D);
  // Adding half the divisor rounds halves away from zero: 7 × 3 / 2 gives (21 + 1) / 2 = 11, and
  // -7 × 3 / 2 gives -11.
  uint64_t Q = (AP + AD / 2) / AD;
  // A negative result may be one larger in magnitude, down to -2147483648. Beyond that -1 is
  // returned, as for a zero denominator, so -1 can also be a genuine quotient.
  if (Q > uint64_t(INT32_MAX) + (Negative ? 1u : 0u)) return -1;
  return Negative ? int32_t(-int64_t(Q)) : int32_t(Q);
}

// Clears the two SSE control bits that turn denormal numbers into zero, for the calling thread
// only. True means that at least one was set and has been changed; builds without SSE do nothing
// and return false.
bool KeepDenormals() {
#if defined(__SSE__)
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x0040;
  const unsigned Csr = _mm_getcsr();
  if ((Csr & (kFlushToZero | kDenormalsAreZero)) == 0) return false;
  _mm_setcsr(Csr & ~(kFlushToZero | kDenormalsAreZero));
  return true;
#else
  return false;
#endif
}
