// TkvCriticalSection: a reference-counted re-entrant lock behind IkvCriticalSection, on
// std::recursive_mutex.
#pragma once

#include "System.h"

#include <mutex>

class IkvCriticalSection : public virtual IInterface {
 public:
  // Takes the lock only when that needs no waiting (always for the owning thread).
  virtual bool TryEnter() = 0;
  // Takes the lock, waiting without limit; re-entrant for the owning thread.
  virtual void Enter() = 0;
  // Gives one level back; each Enter needs its Leave on the same thread.
  virtual void Leave() = 0;
};

// Held in Ref<>: Ref<TkvCriticalSection> or Ref<IkvCriticalSection>. Its destructor is protected,
// so it cannot be deleted directly while references may remain.
class TkvCriticalSection : public TInterfacedObject, public IkvCriticalSection {
 public:
  TkvCriticalSection() = default;

  bool TryEnter() override { return FLock.try_lock(); }
  void Enter() override { FLock.lock(); }
  void Leave() override { FLock.unlock(); }
  void Acquire() { FLock.lock(); }
  void Release() { FLock.unlock(); }

  // BasicLockable, so std::lock_guard / std::unique_lock take it.
  void lock() { FLock.lock(); }
  void unlock() { FLock.unlock(); }
  bool try_lock() { return FLock.try_lock(); }

 protected:
  ~TkvCriticalSection() override = default;

 private:
  std::recursive_mutex FLock;
};
