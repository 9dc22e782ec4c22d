#include "KV.HighResTickCount.h"

#include <time.h>

#include "System.Clock.h"

#include <atomic>

// The millisecond counts are the program's one clock (System.Clock), so a test clock moves
// them too.
uint64_t HighResTickCount64() noexcept { return ClockTicks64(); }

uint32_t HighResTickCount() noexcept { return ClockTicks(); }

int64_t HighResTickCountUS() noexcept {
  if (ClockIsOverridden()) return static_cast<int64_t>(ClockTicks64()) * 1000;
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  // Rounded to the nearest microsecond.
  return static_cast<int64_t>(T.tv_sec) * 1000000 + (T.tv_nsec + 500) / 1000;
}

void SpinPause(int32_t Count) noexcept {
  for (int32_t i = 0; i < Count; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
  }
}

// ---------------------------------------------------------------------------
// TkvHighResTimer
// ---------------------------------------------------------------------------

namespace {
int64_t Now() noexcept { return static_cast<int64_t>(HighResTickCount64()); }
}  // namespace

TkvHighResTimer::TkvHighResTimer() noexcept : FStartTime(Now()) {}

void TkvHighResTimer::Reset() noexcept {
  FStartTime = Now();
  if (FPaused) FPausedTime = FStartTime;
}

void TkvHighResTimer::Pause() noexcept {
  if (FPaused) return;
  FPausedTime = Now();
  FPaused = true;
}

void TkvHighResTimer::Play() noexcept {
  if (!FPaused) return;
  FStartTime = Now() - (FPausedTime - FStartTime);
  FPaused = false;
}

int64_t TkvHighResTimer::Progress() const noexcept { return ((FPaused ? FPausedTime : Now()) - FStartTime) * 10000; }

void TkvHighResTimer::SetProgress(int64_t Value) noexcept {
  int64_t Ms = Value / 10000;
  if (FPaused)
    FPausedTime = FStartTime + Ms;
  else
    FStartTime = Now() - Ms;
}
