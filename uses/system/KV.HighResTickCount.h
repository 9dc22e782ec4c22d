// Millisecond and microsecond tick counts on the program's clock (System.Clock, CLOCK_MONOTONIC), a spin-wait
// routine and TkvHighResTimer, a pausable stopwatch.
#pragma once

#include <cstdint>

// Milliseconds as an unsigned 32-bit count that wraps after 2^32 ms (about 49.7 days): the clock
// of time-outs and retries. Compare two readings by their 32-bit difference (B - A), never by <.
uint32_t HighResTickCount() noexcept;
// The same milliseconds without the wrap (64 bits); HighResTickCount is its low 32 bits.
uint64_t HighResTickCount64() noexcept;
// Microseconds as a signed 64-bit count.
int64_t HighResTickCountUS() noexcept;
// Runs the processor's spin-wait hint Count times; nothing when Count <= 0.
void SpinPause(int32_t Count) noexcept;

// All three follow System.Clock: a test moves them with a TTestClock (the microseconds are
// then the test clock's milliseconds times 1000).

// A pausable stopwatch in 100-ns units of Progress. It keeps its times in 64-bit milliseconds
// (HighResTickCount64), so a reading across the 32-bit wrap stays right. Not locked: one thread
// uses it at a time.
class TkvHighResTimer {
 public:
  // Running from 0.
  TkvHighResTimer() noexcept;

  // Running: restarts from 0. Paused: stays paused, at 0.
  void Reset() noexcept;
  // Stops the count when running.
  void Pause() noexcept;
  // Continues from the paused value when paused.
  void Play() noexcept;
  bool Paused() const noexcept { return FPaused; }

  // Elapsed time in units of 100 ns (millisecond resolution).
  int64_t Progress() const noexcept;
  // Sets the elapsed time (Value / 10000 ms, truncated toward 0).
  void SetProgress(int64_t Value) noexcept;

 private:
  int64_t FStartTime = 0;   // ms
  int64_t FPausedTime = 0;  // ms
  bool FPaused = false;
};
