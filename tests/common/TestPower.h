// Test support: a power service that records the keep-awake requests instead of asking the
// buses, put in place for the scope of a test and the previous one given back after.
#pragma once

#include <memory>
#include <vector>

#include "OS.Power.h"

namespace lmrtest {

class TRecordingPower : public TOSPowerService {
 public:
  explicit TRecordingPower(std::vector<bool>& Calls) : FCalls(Calls) {}
  void SetKeepAwake(bool Value) override {
    if (Value == FKeepAwake) return;
    FKeepAwake = Value;
    FCalls.push_back(Value);
  }
  bool KeepAwake() const override { return FKeepAwake; }

 private:
  std::vector<bool>& FCalls;
  bool FKeepAwake = false;
};

// While it lives, OSPower() is a TRecordingPower writing into Calls.
class TRecordingPowerScope {
 public:
  TRecordingPowerScope() : FPrevious(OSSetPowerService(std::make_unique<TRecordingPower>(Calls))) {}
  ~TRecordingPowerScope() { OSSetPowerService(std::move(FPrevious)); }
  TRecordingPowerScope(const TRecordingPowerScope&) = delete;
  TRecordingPowerScope& operator=(const TRecordingPowerScope&) = delete;
  std::vector<bool> Calls;

 private:
  std::unique_ptr<TOSPowerService> FPrevious;
};

}  // namespace lmrtest
