// Locks across processes behind one reference-counted interface: TkvMutex adds
// re-entrant ownership by thread on top of an abstract lock primitive, and its class
// operations create, open and lock named mutexes (TkvMutexLinux, KV.Mutex.Linux).
// The lock-file mutex is TkvMutexCP (KV.MutexCP).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "KV.CriticalSection.h"
#include "System.h"

class IkvMutex : public virtual IInterface {
 public:
  virtual bool AlreadyExisted() = 0;
  virtual void SetAlreadyExisted(bool Value) = 0;
  // Takes the lock for the calling thread, waiting up to WaitTime ms (0xFFFFFFFF: no
  // limit); re-entrant for the owning thread. False on time-out or an invalid primitive.
  virtual bool Lock(uint32_t WaitTime) = 0;
  // Gives back one level of the calling thread's ownership, or all of it; nothing for a
  // thread that does not own the lock.
  virtual void UnLock(bool All) = 0;
};

class TkvMutex : public TInterfacedObject, public IkvMutex {
 public:
  // The named mutex of the runtime folder (TkvMutexLinux::Create / Open); null on failure.
  static Ref<TkvMutex> Create(const String& MutexName);
  static Ref<TkvMutex> Open(const String& MutexName);
  // Create, then Lock(WaitTime): the mutex owned by the calling thread, or null.
  // Releasing the last reference unlocks and closes it.
  static Ref<TkvMutex> Lock(const String& MutexName, uint32_t WaitTime);
  // Lock(WaitTime) of Mutex; false for null.
  static bool Lock(const Ref<IkvMutex>& Mutex, uint32_t WaitTime);
  // UnLock(false) of Mutex; nothing for null.
  static void UnLock(const Ref<IkvMutex>& Mutex);

  bool AlreadyExisted() override;
  void SetAlreadyExisted(bool Value) override;
  bool Lock(uint32_t WaitTime) override;
  void UnLock(bool All) override;

 protected:
  TkvMutex();
  ~TkvMutex() override;
  // What every primitive's destructor runs first (virtual calls no longer reach it
  // from here): UnLock(true) when the destroying thread owns the lock, then DoClose.
  void CloseMutex();

  virtual void DoClose() = 0;
  virtual bool IsValid() = 0;
  // Takes the primitive, waiting up to WaitTime ms. A wait that ends because the
  // previous owner died without unlocking counts as taken: the caller owns it now.
  virtual bool DoLock(uint32_t WaitTime) = 0;
  virtual void DoUnLock() = 0;

 private:
  bool AcquireGate(uint32_t WaitTime);
  void ReleaseGate();

  // FLock guards FOwnerID and FLockCount (and is held while DoUnLock runs).
  Ref<TkvCriticalSection> FLock;
  uint32_t FOwnerID = 0;  // thread owning the lock; 0 when free
  int32_t FLockCount = 0;
  bool FAlreadyExisted = false;

  // One thread of this process at a time goes past the gate to the primitive, so a
  // second thread waits for the owner here as another process waits in the primitive
  // (an operating-system lock taken twice through one descriptor would not wait).
  // FGateMutex guards FGateHeld.
  std::mutex FGateMutex;
  std::condition_variable FGateFree;
  bool FGateHeld = false;
};
