#include "KV.HighResTickCount.h"

#include <time.h>

#include <atomic>

namespace {

std::atomic<int64_t> GBiasMs{0};

// Microseconds of CLOCK_MONOTONIC (never negative), plus the test bias.
int64_t MonotonicUS() noexcept {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<int64_t>(T.tv_sec) * 1000000 + T.tv_nsec / 1000 +
         GBiasMs.load(std::memory_order_relaxed) * 1000;
}

}  // namespace

uint64_t HighResTickCount64() noexcept { return static_cast<uint64_t>(MonotonicUS() / 1000); }

uint32_t HighResTickCount() noexcept { return static_cast<uint32_t>(HighResTickCount64()); }

int64_t HighResTickCountUS() noexcept {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  // Rounded to the nearest microsecond.
  return static_cast<int64_t>(T.tv_sec) * 1000000 + (T.tv_nsec + 500) / 1000 +
         GBiasMs.load(std::memory_order_relaxed) * 1000;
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

void SetHighResTickBiasForTesting(int64_t BiasMs) noexcept { GBiasMs.store(BiasMs, std::memory_order_relaxed); }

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
