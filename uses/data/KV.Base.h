// Root classes of the maker's library (TkvObject, TkvList, TkvObjectList) and the update-batch
// base TkvBeginEndObject: notifications that fall due while a batch is open are gathered as flag
// bits and delivered once, by the EndUpdate that closes the outermost batch.
#pragma once

#include "KV.CriticalSection.h"
#include "System.Classes.h"
#include "System.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The revision of watched data: watched property sets and object lists count every change of
// theirs here, and their owners the changes of the links between them, so that a reader may
// keep what it derived from them while the revision reads the same. Any thread.
class TkvWatchedRevision {
 public:
  static uint64_t Get() noexcept { return FValue.load(std::memory_order_acquire); }
  static void Note() noexcept { FValue.fetch_add(1, std::memory_order_acq_rel); }

 private:
  static inline constinit std::atomic<uint64_t> FValue{1};
};

// The common root of the library's classes.
class TkvObject : public TObject {};

// A growable list of untyped pointers.
class TkvList : public TPointerList {};

// A list of objects that owns them (with OwnsObjects, the default): an item is deleted when it
// is removed (Delete, Remove, SetItems), when the list is cleared and when the list is
// destroyed; Extract hands one back undeleted. Index errors raise EListError
// "List index out of bounds (%d)".
class TkvObjectList : public TkvObject {
 public:
  explicit TkvObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TkvObjectList() override { Clear(); }

  int32_t Add(TObject* Item);
  void Insert(int32_t Index, TObject* Item);
  void Delete(int32_t Index);
  // Removes the first occurrence; its former index or -1.
  int32_t Remove(TObject* Item);
  // Removes the first occurrence without deleting it; nullptr when absent.
  TObject* Extract(TObject* Item);
  virtual void Clear();
  int32_t IndexOf(const TObject* Item) const;
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  TObject* First() const { return Items(0); }
  TObject* Last() const { return Items(Count() - 1); }

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TObject* Items(int32_t Index) const;
  void SetItems(int32_t Index, TObject* Item);
  TObject* operator[](int32_t Index) const { return Items(Index); }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool V) { FOwnsObjects = V; }
  // A watched list counts each change of its items or their order in TkvWatchedRevision.
  void SetWatched(bool V) { FWatched = V; }

 private:
  void Check(int32_t Index) const;
  void Changed() const {
    if (FWatched) TkvWatchedRevision::Note();
  }
  std::vector<TObject*> FList;
  bool FOwnsObjects;
  bool FWatched = false;
};

// Any thread may call any operation; the counters are guarded by the object's own re-entrant
// lock, which subclasses may take too (Lock / UnLock). ProcessUpdateFlags runs with that lock
// released, on the thread that closed the outermost batch.
class TkvBeginEndObject : public TkvObject {
 public:
  TkvBeginEndObject();
  ~TkvBeginEndObject() override;

  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }

  // Opens a batch (batches nest).
  void BeginUpdate();
  // Closes a batch; the one that closes the outermost batch takes the gathered flags and calls
  // ProcessUpdateFlags with them (when any) after the lock is released. An EndUpdate without a
  // BeginUpdate raises Exception "Unbalanced Begin/EndUpdate" and leaves the count at 0.
  void EndUpdate();
  bool IsUpdating();
  // With a batch open: gathers Flag and answers false (the caller must not act now). Without
  // one: drops Flag from the gathered flags and answers true (the caller acts now).
  bool DoUpdateAction(uint32_t Flag);
  void AddUpdateFlag(uint32_t Flag);
  void RemoveUpdateFlag(uint32_t Flag);
  void ClearUpdateFlags();
  // Whether every bit of Flag is gathered (true for 0).
  bool IsUpdateFlagSet(uint32_t Flag);

 protected:
  // Carries out, for every set bit, the notification the bit stands for.
  virtual void ProcessUpdateFlags(uint32_t Flags) = 0;

 private:
  // FLock guards FLockCount and FUpdateFlags.
  int64_t FLockCount = 0;
  Ref<TkvCriticalSection> FLock;
  uint32_t FUpdateFlags = 0;
};
