/*
 * Derives the current time from a stored wall-clock reading and a tick count, and turns linear
 * progress into two eased weights. The two halves share no state. In the first, the constructor
 * takes a pair of readings that Now() measures from and replaces under its lock. In the second,
 * EasingWeights maps a code to a curve and a direction, and Curve evaluates it over the range 0 to
 * 1.
 */
#include "KV.Clock.h"

#include "FMX.Ani.h"
#include "KV.DateUtils.h"
#include "KV.HighResTickCount.h"
#include "System.DateUtils.h"

// Falling back to GetNow keeps FWallClock callable, so Now() needs no null test.
TkvClock::TkvClock(TWallClockFunc WallClock) : FWallClock(WallClock ? std::move(WallClock) : TWallClockFunc(GetNow)) {
  FDateTime = FWallClock();
  FLastTickCount = HighResTickCount();
}

TDateTime TkvClock::Now() {
  std::lock_guard<std::mutex> L(FNowLock);
  const uint32_t tick = HighResTickCount();
  // Unsigned subtraction survives a wrap: from 0xFFFFFF00 to 0x00000100 gives 512.
  const uint32_t passed = tick - FLastTickCount;
  if (passed > 59999) {
    // Runs while FNowLock is held, so a supplied function must not call Now() on the same clock.
    FDateTime = FWallClock();
    FLastTickCount = tick;
    return FDateTime;
  }
  // FDateTime itself stays as read, so rounding does not add up from call to call.
  return IncMilliSecond(FDateTime, passed);
}

namespace {

enum TCurve : uint8_t { cvCubic, cvQuint, cvCirc, cvBack, cvBounce };

float Curve(TCurve C, float T, TAnimationType Direction) {
  switch (C) {
    case cvCubic: return InterpolateCubic(T, 0, 1, 1, Direction);
    case cvQuint: return InterpolateQuint(T, 0, 1, 1, Direction);
    case cvCirc: return InterpolateCirc(T, 0, 1, 1, Direction);
    case cvBack: return InterpolateBack(T, 0, 1, 1, 0, Direction);  // 0: the library's overshoot, 1.70158
    case cvBounce: return InterpolateBounce(T, 0, 1, 1, Direction);
  }
  return T;
}

float Smoothstep(float T) { return T * T * (3 - 2 * T); }

}  // namespace

void EasingWeights(int8_t Easing, bool MirrorEasing, float Progress, float& Percent, float& PercentRev) {
  const float x = Progress;
  const float y = 1 - x;
  TCurve curve;
  TAnimationType direction;
  switch (Easing) {
    case 2:
      // The two weights sum to 1: progress 0.25 gives 0.15625 and 0.84375, so the mirror flag has
      // nothing to change.
      Percent = Smoothstep(x);
      PercentRev = Smoothstep(y);
      return;
    case 3: curve = cvCubic, direction = TAnimationType::Out; break;
    case 1: curve = cvCubic, direction = TAnimationType::In; break;
    case 4: curve = cvQuint, direction = TAnimationType::Out; break;
    case 0: curve = cvQuint, direction = TAnimationType::In; break;
    case 5: curve = cvCirc, direction = TAnimationType::Out; break;
    case -1: curve = cvCirc, direction = TAnimationType::In; break;
    case 6: curve = cvBack, direction = TAnimationType::Out; break;
    case -2: curve = cvBack, direction = TAnimationType::In; break;
    case 7: curve = cvBounce, direction = TAnimationType::Out; break;
    case -3: curve = cvBounce, direction = TAnimationType::In; break;
    default:
      Percent = x;
      PercentRev = y;
      return;
  }
  Percent = Curve(curve, x, direction);
  if (MirrorEasing)
    PercentRev = 1 - Percent;
  else
    PercentRev = Curve(curve, y, direction == TAnimationType::In ? TAnimationType::Out : TAnimationType::In);
}
