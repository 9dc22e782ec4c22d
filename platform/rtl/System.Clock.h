// The program's one clock for time-outs, retries and pauses: monotonic milliseconds
// (CLOCK_MONOTONIC), read from any thread, and the one place where a test replaces time.
//   ClockTicks64()          milliseconds in 64 bits; never wraps.
//   ClockTicks()            its low 32 bits; wraps after 2^32 ms (about 49.7 days), so two
//                           readings are compared by their 32-bit difference (B - A), never by <.
//   ClockSleep(Ms)          pauses the calling thread for Ms milliseconds.
//   ClockRandomPause(L, H)  the back-off of every retry loop: a pause of L to H ms (both
//                           included), drawn per thread.
// Every wait that is timed with this clock pauses with ClockSleep, so that a test clock whose
// pauses move its time forward runs a wait of seconds in no time.
//
// Tests replace the clock with a TClockOverride (any reading function, optionally a pause
// function) or a TTestClock (a settable time whose pauses advance it); both hold for the whole
// process until they are destroyed, and a nested one restores the one before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

uint64_t ClockTicks64() noexcept;
uint32_t ClockTicks() noexcept;
void ClockSleep(uint32_t Ms);
void ClockRandomPause(uint32_t LowMs, uint32_t HighMs);
// True while a test clock is installed.
bool ClockIsOverridden() noexcept;
// The real monotonic milliseconds, whatever a test installed (for a test clock's own use).
uint64_t RealClockTicks64() noexcept;

// Tests only: while it lives, readings come from Now and pauses go to Sleep (null: a real
// sleep). Both are called from any thread that reads the clock.
class TClockOverride {
 public:
  using TNowFunc = std::function<uint64_t()>;
  using TSleepFunc = std::function<void(uint32_t Ms)>;
  explicit TClockOverride(TNowFunc Now, TSleepFunc Sleep = nullptr);
  ~TClockOverride();
  TClockOverride(const TClockOverride&) = delete;
  TClockOverride& operator=(const TClockOverride&) = delete;

 private:
  std::shared_ptr<struct TClockOverrideEntry> FEntry;  // holds the override it replaced
};

// Tests only: a clock that stands at Start until moved; each pause moves it forward by the
// pause and yields the processor instead of sleeping.
class TTestClock {
 public:
  explicit TTestClock(uint64_t StartMs = 1000);
  uint64_t Now() const noexcept { return FNow.load(); }
  void Set(uint64_t Ms) noexcept { FNow.store(Ms); }
  void Advance(uint64_t Ms) noexcept { FNow.fetch_add(Ms); }
  // The number of pauses taken since the clock was made.
  uint32_t Pauses() const noexcept { return FPauses.load(); }

 private:
  std::atomic<uint64_t> FNow;
  std::atomic<uint32_t> FPauses{0};
  TClockOverride FOverride;
};
