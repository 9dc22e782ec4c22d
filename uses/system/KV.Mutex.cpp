#include "KV.Mutex.h"

#include <chrono>

#include "KV.HighResTickCount.h"
#include "KV.Mutex.Linux.h"
#include "System.Thread.h"

namespace {

// What is left of WaitTime ms since Start (a HighResTickCount reading).
uint32_t RemainingWait(uint32_t WaitTime, uint32_t Start) {
  if (WaitTime == INFINITE) return INFINITE;
  const uint32_t elapsed = HighResTickCount() - Start;
  return elapsed >= WaitTime ? 0 : WaitTime - elapsed;
}

}  // namespace

TkvMutex::TkvMutex() : FLock(MakeRef<TkvCriticalSection>()) {}

TkvMutex::~TkvMutex() = default;

void TkvMutex::CloseMutex() {
  UnLock(true);
  DoClose();
}

Ref<TkvMutex> TkvMutex::Create(const String& MutexName) { return TkvMutexLinux::Create(MutexName); }

Ref<TkvMutex> TkvMutex::Open(const String& MutexName) { return TkvMutexLinux::Open(MutexName); }

Ref<TkvMutex> TkvMutex::Lock(const String& MutexName, uint32_t WaitTime) {
  Ref<TkvMutex> m = Create(MutexName);
  if (m && m->Lock(WaitTime)) return m;
  return nullptr;
}

bool TkvMutex::Lock(const Ref<IkvMutex>& Mutex, uint32_t WaitTime) { return Mutex && Mutex->Lock(WaitTime); }

void TkvMutex::UnLock(const Ref<IkvMutex>& Mutex) {
  if (Mutex) Mutex->UnLock(false);
}

bool TkvMutex::AlreadyExisted() { return FAlreadyExisted; }

void TkvMutex::SetAlreadyExisted(bool Value) { FAlreadyExisted = Value; }

bool TkvMutex::Lock(uint32_t WaitTime) {
  const uint32_t me = GetCurrentThreadId();
  {
    std::lock_guard<TkvCriticalSection> g(*FLock);
    if (!IsValid()) return false;
    if (FOwnerID == me) {
      ++FLockCount;
      return true;
    }
  }
  // FLock is not held while waiting, so that the owner can unlock meanwhile.
  const uint32_t start = HighResTickCount();
  if (!AcquireGate(WaitTime)) return false;
  if (!DoLock(RemainingWait(WaitTime, start))) {
    ReleaseGate();
    return false;
  }
  std::lock_guard<TkvCriticalSection> g(*FLock);
  FOwnerID = me;
  FLockCount = 1;
  return true;
}

void TkvMutex::UnLock(bool All) {
  std::lock_guard<TkvCriticalSection> g(*FLock);
  if (!IsValid() || FOwnerID != GetCurrentThreadId() || FLockCount == 0) return;
  if (All) FLockCount = 1;
  if (--FLockCount <= 0) {
    FOwnerID = 0;
    DoUnLock();
    ReleaseGate();
  }
}

bool TkvMutex::AcquireGate(uint32_t WaitTime) {
  std::unique_lock<std::mutex> g(FGateMutex);
  if (WaitTime == INFINITE) {
    FGateFree.wait(g, [this] { return !FGateHeld; });
  } else if (!FGateFree.wait_for(g, std::chrono::milliseconds(WaitTime), [this] { return !FGateHeld; })) {
    return false;
  }
  FGateHeld = true;
  return true;
}

void TkvMutex::ReleaseGate() {
  {
    std::lock_guard<std::mutex> g(FGateMutex);
    FGateHeld = false;
  }
  FGateFree.notify_one();
}
