// The lock-file mutex: a TkvMutex whose primitive is an exclusive lock file
// (KV.FileUtils), created when locked and deleted when unlocked. The SQL layer keeps
// one per database folder on "kvTranMutex.lck".
#pragma once

#include "KV.FileUtils.h"
#include "KV.Mutex.h"
#include "System.h"

class TkvMutexCP : public TkvMutex {
 public:
  // A lock-file mutex for the file path MutexName; nothing is opened yet.
  static Ref<TkvMutexCP> Create(const String& MutexName);

 protected:
  ~TkvMutexCP() override;

  // Closes a lock file still held, so that a mutex freed by a thread other than its
  // owner does not keep every other process out until this one ends.
  void DoClose() override;
  bool IsValid() override { return true; }
  // Creates the lock file for exclusive use, retrying after random pauses of 50 to
  // 499 ms while another holder has it, until WaitTime ms have passed; a file that
  // cannot be created fails within a second (LastError tells why).
  bool DoLock(uint32_t WaitTime) override;
  // Closes and deletes the lock file.
  void DoUnLock() override;

 public:
  // The errno of the last failed DoLock (EAGAIN: held by another); 0 after a success.
  int32_t LastError() const { return FLastError; }

 private:
  explicit TkvMutexCP(const String& MutexName) : FMutexName(MutexName) {}

  String FMutexName;
  TkvLockFileInfo FLockInfo;
  int32_t FLastError = 0;
};
