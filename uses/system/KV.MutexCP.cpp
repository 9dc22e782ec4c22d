#include "KV.MutexCP.h"

#include <cerrno>

Ref<TkvMutexCP> TkvMutexCP::Create(const String& MutexName) { return Ref<TkvMutexCP>(new TkvMutexCP(MutexName)); }

TkvMutexCP::~TkvMutexCP() { CloseMutex(); }

void TkvMutexCP::DoClose() {
  if (FLockInfo.Locked) CloseLockFile(FLockInfo);
}

bool TkvMutexCP::DoLock(uint32_t WaitTime) {
  const bool locked = CreateLockFile(FMutexName, FLockInfo, WaitTime);
  FLastError = locked ? 0 : errno;
  return locked;
}

void TkvMutexCP::DoUnLock() { CloseLockFile(FLockInfo); }
