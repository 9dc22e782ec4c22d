// TkvSafeIntf<T>: one counted interface reference that several threads read and replace
// at once. Every read hands out a whole, counted reference; every write swaps the held
// reference; both under a lock of the holder's own.
//
// Modes:
//  - a holder (default-constructed, copied, assigned) guards its value with its lock;
//    the lock is made on first use by a compare-and-exchange on an empty slot, so racing
//    threads all end up with the same lock and a loser frees the one it made;
//  - nothing but the copy or swap of the pointer runs under the lock (a replaced
//    reference is released after it is left), so the lock is never re-entered and a
//    plain mutex serves;
//  - a temporary made from a plain Ref<T> (or nullptr) is read without locking and makes
//    no lock, for passing a value where a holder is expected.
// Copying reads the source (under its lock unless it is a temporary) and writes the copy
// under the destination's lock; the destination keeps its own lock and is never a
// temporary afterwards. Only the exchange of the reference happens under the lock; the
// object's own operations run outside. A holder must not be destroyed while another
// thread still uses it (its owner sees to that).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "System.h"

template <typename T>
class TkvSafeIntf {
 public:
  TkvSafeIntf() noexcept = default;
  // A temporary holder of Value: read without a lock, no lock made.
  TkvSafeIntf(const Ref<T>& Value) noexcept : FIntf(Value), FLocal(true) {}  // NOLINT(google-explicit-constructor)
  TkvSafeIntf(Ref<T>&& Value) noexcept
      : FIntf(std::move(Value)), FLocal(true) {}                  // NOLINT(google-explicit-constructor)
  TkvSafeIntf(T* Value) noexcept : FIntf(Value), FLocal(true) {}  // NOLINT(google-explicit-constructor)
  TkvSafeIntf(std::nullptr_t) noexcept : FLocal(true) {}          // NOLINT(google-explicit-constructor)
  TkvSafeIntf(const TkvSafeIntf& Src) : FIntf(Src.Get()) {}
  TkvSafeIntf& operator=(const TkvSafeIntf& Src) {
    if (this != &Src) Set(Src.Get());
    return *this;
  }
  TkvSafeIntf& operator=(const Ref<T>& Value) {
    Set(Value);
    return *this;
  }
  TkvSafeIntf& operator=(std::nullptr_t) {
    Set(nullptr);
    return *this;
  }
  ~TkvSafeIntf() { delete FLockObj.load(std::memory_order_acquire); }

  // A new counted reference to the held value (none when nothing was written).
  Ref<T> Get() const {
    if (FLocal) return FIntf;
    std::lock_guard<std::mutex> Guard(Lock());
    return FIntf;
  }
  // Replaces the held value; the old reference is released after the lock is left, so
  // that its destructor never runs under the holder's lock.
  void Set(Ref<T> Value) {
    {
      std::lock_guard<std::mutex> Guard(Lock());
      FIntf.swap(Value);
    }
  }
  operator Ref<T>() const { return Get(); }  // NOLINT(google-explicit-constructor)

  // True once the lock exists (temporaries never make one).
  bool HasLock() const noexcept { return FLockObj.load(std::memory_order_acquire) != nullptr; }
  bool IsLocal() const noexcept { return FLocal; }

  friend bool operator==(const TkvSafeIntf& A, std::nullptr_t) { return A.Get().get() == nullptr; }
  friend bool operator==(const TkvSafeIntf& A, const T* B) { return A.Get().get() == B; }
  friend bool operator==(const TkvSafeIntf& A, const Ref<T>& B) { return A.Get().get() == B.get(); }
  friend bool operator==(const TkvSafeIntf& A, const TkvSafeIntf& B) { return A.Get().get() == B.Get().get(); }

 private:
  // The lock has a cache line of its own: the heap would otherwise place it beside
  // whatever was allocated next to it (often the held object, whose reference count
  // every reader changes), and each count change would steal the lock's line from the
  // thread holding it.
  struct alignas(64) TLock {
    std::mutex M;
  };

  std::mutex& Lock() const {
    TLock* L = FLockObj.load(std::memory_order_acquire);
    if (L) return L->M;
    auto* Made = new TLock;
    TLock* Expected = nullptr;
    if (FLockObj.compare_exchange_strong(Expected, Made, std::memory_order_acq_rel, std::memory_order_acquire))
      return Made->M;
    delete Made;  // another thread's lock is in the slot
    return Expected->M;
  }

  mutable std::atomic<TLock*> FLockObj{nullptr};
  // guarded by FLockObj unless FLocal
  Ref<T> FIntf;
  bool FLocal = false;
};
