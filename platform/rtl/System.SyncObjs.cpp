#include "System.SyncObjs.h"

#include <chrono>

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FSet = true;
  }
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> L(FLock);
  FSet = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> L(FLock);
  auto IsSet = [this] { return FSet; };
  if (Timeout == INFINITE)
    FCond.wait(L, IsSet);
  else if (!FCond.wait_for(L, std::chrono::milliseconds(Timeout), IsSet))
    return wrTimeout;
  if (!FManualReset) FSet = false;
  return wrSignaled;
}
