#include "KV.DPIHelper.h"

#include <atomic>

namespace {
std::atomic<int32_t>& ScreenDPIValue() {
  static std::atomic<int32_t> Value{96};
  return Value;
}
}  // namespace

int32_t ScreenDPI() noexcept { return ScreenDPIValue().load(std::memory_order_relaxed); }

void SetScreenDPI(int32_t Value) noexcept { ScreenDPIValue().store(Value, std::memory_order_relaxed); }
