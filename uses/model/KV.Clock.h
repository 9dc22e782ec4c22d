// The program's cheap current time and the easing weights of slide transitions. TkvClock reads
// the wall clock once a minute and counts the milliseconds between readings on the program's
// tick (System.Clock), so the many text tokens that re-render every second do not each ask the
// system for the time. EasingWeights runs on the class library's easing curves (FMX.Ani).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "System.h"

class TkvClock {
 public:
  // Where the wall-clock time comes from; null is the local time (GetNow). Tests give their own.
  using TWallClockFunc = std::function<TDateTime()>;

  explicit TkvClock(TWallClockFunc WallClock = nullptr);
  virtual ~TkvClock() = default;
  TkvClock(const TkvClock&) = delete;
  TkvClock& operator=(const TkvClock&) = delete;

  // The wall-clock time last read plus the milliseconds counted since (their 32-bit difference,
  // so a wrap of the tick does no harm); read again once more than 59,999 ms have passed.
  // Any thread.
  TDateTime Now();

 private:
  TWallClockFunc FWallClock;
  // FNowLock guards FDateTime and FLastTickCount.
  std::mutex FNowLock;
  TDateTime FDateTime = 0;
  uint32_t FLastTickCount = 0;
};

// The weights of one frame of a transition: Percent for the incoming frame, PercentRev for the
// outgoing one, from the transition's easing code, its mirror flag and the linear progress
// (0 to 1). Codes 3 to 7 ease the incoming frame out (cubic, quintic, circular, back, bounce),
// codes 1 down to -3 ease it in with the same curves; 2 is smoothstep; any other code is linear.
// Mirrored, the outgoing weight is 1 - Percent; otherwise it runs the same curve backwards in
// the other direction (smoothstep and linear ignore the mirror).
void EasingWeights(int8_t Easing, bool MirrorEasing, float Progress, float& Percent, float& PercentRev);
