#include "System.Clock.h"

#include <time.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

struct TClockOverrideEntry {
  TClockOverride::TNowFunc Now;
  TClockOverride::TSleepFunc Sleep;
  std::shared_ptr<TClockOverrideEntry> Previous;
};

namespace {

// GOverrideLock guards GOverride; GOverridden says without the lock whether there is one.
std::mutex GOverrideLock;
std::shared_ptr<TClockOverrideEntry> GOverride;
std::atomic<bool> GOverridden{false};

std::shared_ptr<TClockOverrideEntry> CurrentOverride() {
  if (!GOverridden.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> G(GOverrideLock);
  return GOverride;
}

void InstallOverride(std::shared_ptr<TClockOverrideEntry> Entry) {
  std::lock_guard<std::mutex> G(GOverrideLock);
  GOverride = std::move(Entry);
  GOverridden.store(GOverride != nullptr, std::memory_order_release);
}

}  // namespace

bool ClockIsOverridden() noexcept { return GOverridden.load(std::memory_order_acquire); }

uint64_t RealClockTicks64() noexcept {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<uint64_t>(T.tv_sec) * 1000u + static_cast<uint64_t>(T.tv_nsec) / 1000000u;
}

uint64_t ClockTicks64() noexcept {
  if (!GOverridden.load(std::memory_order_acquire)) return RealClockTicks64();
  const auto Entry = CurrentOverride();
  return Entry ? Entry->Now() : RealClockTicks64();
}

uint32_t ClockTicks() noexcept { return static_cast<uint32_t>(ClockTicks64()); }

void ClockSleep(uint32_t Ms) {
  const auto Entry = CurrentOverride();
  if (Entry && Entry->Sleep) {
    Entry->Sleep(Ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

void ClockRandomPause(uint32_t LowMs, uint32_t HighMs) {
  thread_local std::minstd_rand Gen{std::random_device{}()};
  if (HighMs < LowMs) HighMs = LowMs;
  ClockSleep(std::uniform_int_distribution<uint32_t>(LowMs, HighMs)(Gen));
}

TClockOverride::TClockOverride(TNowFunc Now, TSleepFunc Sleep) : FEntry(std::make_shared<TClockOverrideEntry>()) {
  FEntry->Now = std::move(Now);
  FEntry->Sleep = std::move(Sleep);
  {
    std::lock_guard<std::mutex> G(GOverrideLock);
    FEntry->Previous = GOverride;
  }
  InstallOverride(FEntry);
}

TClockOverride::~TClockOverride() { InstallOverride(FEntry->Previous); }

TTestClock::TTestClock(uint64_t StartMs)
    : FNow(StartMs),
      FOverride([this] { return FNow.load(); },
                [this](uint32_t Ms) {
                  FNow.fetch_add(Ms);
                  FPauses.fetch_add(1);
                  std::this_thread::yield();
                }) {}
