#include "TestShowController.h"

namespace lmrtest {

std::vector<TTestControllerCall> TTestShowController::Calls() const {
  std::lock_guard L(FCallsLock);
  return FCalls;
}

std::vector<std::string> TTestShowController::CallNames() const {
  std::lock_guard L(FCallsLock);
  std::vector<std::string> Names;
  for (const auto& C : FCalls) Names.push_back(C.Name);
  return Names;
}

void TTestShowController::ClearCalls() {
  std::lock_guard L(FCallsLock);
  FCalls.clear();
}

void TTestShowController::Record(std::string Name) {
  std::lock_guard L(FCallsLock);
  FCalls.push_back({std::move(Name), std::this_thread::get_id()});
}

void TTestShowController::SetOutputSize(const TRect& Value) {
  FOutputSize = Value;
  FOutputWidth = Value.Width();
  FOutputHeight = Value.Height();
  Record("SetOutputSize");
}

void TTestShowController::GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool, bool) {
  Record("GoLive");
  FCurrentState->State = GoLiveState;
  FCurrentState->SetSlide(Slide);
}

void TTestShowController::StartAnimation() {
  FAnimationCounter.fetch_add(1);
  Record("StartAnimation");
}

void TTestShowController::StopAnimation() {
  FAnimationCounter.fetch_sub(1);
  Record("StopAnimation");
}

void TTestShowController::ProcessUpdateFlags(uint32_t Flags) {
  Record("ProcessUpdateFlags(" + std::to_string(Flags) + ")");
}

}  // namespace lmrtest
