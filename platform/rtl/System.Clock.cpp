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
  // Calls into Now or Sleep in progress: the override's owner waits for them to end before
  // what the functions refer to goes away.
  std::atomic<int> Calls{0};
};

namespace {

// GOverrideLock guards GOverride; GOverridden says without the lock whether there is one.
std::mutex GOverrideLock;
std::shared_ptr<TClockOverrideEntry> GOverride;
std::atomic<bool> GOverridden{false};

// The installed override, counted as in use (under the lock, so that an owner that has
// uninstalled it and then waits for its calls sees this one) until the guard ends.
class TOverrideCall {
 public:
  TOverrideCall() {
    if (!GOverridden.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> G(GOverrideLock);
    FEntry = GOverride;
    if (FEntry) ++FEntry->Calls;
  }
  ~TOverrideCall() {
    if (FEntry) --FEntry->Calls;
  }
  TOverrideCall(const TOverrideCall&) = delete;
  TOverrideCall& operator=(const TOverrideCall&) = delete;
  TClockOverrideEntry* operator->() const { return FEntry.get(); }
  explicit operator bool() const { return FEntry != nullptr; }

 private:
  std::shared_ptr<TClockOverrideEntry> FEntry;
};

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
  TOverrideCall Entry;
  return Entry ? Entry->Now() : RealClockTicks64();
}

uint32_t ClockTicks() noexcept { return static_cast<uint32_t>(ClockTicks64()); }

void ClockSleep(uint32_t Ms) {
  {
    TOverrideCall Entry;
    if (Entry && Entry->Sleep) {
      Entry->Sleep(Ms);
      return;
    }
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

TClockOverride::~TClockOverride() {
  InstallOverride(FEntry->Previous);
  while (FEntry->Calls.load() > 0) std::this_thread::yield();
}

TTestClock::TTestClock(uint64_t StartMs)
    : FNow(StartMs),
      FOverride([this] { return FNow.load(); },
                [this](uint32_t Ms) {
                  FNow.fetch_add(Ms);
                  FPauses.fetch_add(1);
                  std::this_thread::yield();
                }) {}
