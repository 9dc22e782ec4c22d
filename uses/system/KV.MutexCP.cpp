#include "KV.MutexCP.h"

Ref<TkvMutexCP> TkvMutexCP::Create(const String& MutexName) { return Ref<TkvMutexCP>(new TkvMutexCP(MutexName)); }

TkvMutexCP::~TkvMutexCP() { CloseMutex(); }

void TkvMutexCP::DoClose() {
  if (FLockInfo.Locked) CloseLockFile(FLockInfo);
}

bool TkvMutexCP::DoLock(uint32_t WaitTime) { return CreateLockFile(FMutexName, FLockInfo, WaitTime); }

void TkvMutexCP::DoUnLock() { CloseLockFile(FLockInfo); }
