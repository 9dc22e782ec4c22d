// The named mutex: one file "<name>.lock" in the per-user runtime folder with
// open-file-description locks. Every holder of the mutex (whoever created or opened
// it) keeps a shared lock on byte 0, so the mutex exists while byte 0 is locked by
// someone; the owner holds an exclusive lock on byte 1. The kernel drops both when a
// process dies, which makes a mutex its owner left behind "abandoned": the next
// waiter simply gets it. A name is per user (the runtime folder's), not per session.
#pragma once

#include "KV.Mutex.h"
#include "System.h"

class TkvMutexLinux : public TkvMutex {
 public:
  // Creates or opens the named mutex, not owned; AlreadyExisted tells whether another
  // holder had it open already (in this process too). Null for a name that cannot be
  // a file name (empty, with "/" or "..", too long) or when the file cannot be made.
  static Ref<TkvMutex> Create(const String& MutexName);
  // Opens the named mutex only when someone holds it open; null otherwise.
  static Ref<TkvMutex> Open(const String& MutexName);

  // The file that stands for MutexName; empty for an invalid name or no runtime folder.
  static String MutexFileName(const String& MutexName);

 protected:
  ~TkvMutexLinux() override;

  void DoClose() override;
  bool IsValid() override;
  bool DoLock(uint32_t WaitTime) override;
  void DoUnLock() override;

 private:
  TkvMutexLinux() = default;
  static Ref<TkvMutex> Attach(const String& MutexName, bool CreateIt);

  int FHandle = -1;  // the open lock file; -1 when none
};
