/*
 * Implements a list of object pointers that can own its items, and an object that holds back
 * notifications while updates are open. The list calls Changed after each modification and, when
 * it owns its items, deletes what was dropped only after that. The update object counts nested
 * BeginUpdate calls, collects flags meanwhile and hands them to ProcessUpdateFlags when the count
 * returns to 0.
 */
#include "KV.Base.h"

#include "System.SysUtils.h"

#include <algorithm>
#include <mutex>

// ---------------------------------------------------------------------------
// TkvObjectList
// ---------------------------------------------------------------------------

void TkvObjectList::Check(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
}

int32_t TkvObjectList::Add(TObject* Item) {
  FList.push_back(Item);
  Changed();
  return Count() - 1;
}

void TkvObjectList::Insert(int32_t Index, TObject* Item) {
  // Index may equal Count, which appends; Check would refuse that value.
  if (Index < 0 || Index > Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  FList.insert(FList.begin() + Index, Item);
  Changed();
}

void TkvObjectList::Delete(int32_t Index) {
  Check(Index);
  TObject* Item = FList[static_cast<size_t>(Index)];
  // The item leaves the list before Changed runs and is deleted last, so Changed sees the
  // shortened list while the object still exists.
  FList.erase(FList.begin() + Index);
  Changed();
  if (FOwnsObjects) delete Item;
}

int32_t TkvObjectList::Remove(TObject* Item) {
  int32_t I = IndexOf(Item);
  if (I >= 0) Delete(I);
  return I;
}

TObject* TkvObjectList::Extract(TObject* Item) {
  int32_t I = IndexOf(Item);
  if (I < 0) return nullptr;
  // The item is not deleted even by an owning list; the caller takes it over.
  FList.erase(FList.begin() + I);
  Changed();
  return Item;
}

void TkvObjectList::Clear() {
  std::vector<TObject*> Old;
  // After the swap the list is already empty when Changed and the items' destructors run.
  Old.swap(FList);
  if (!Old.empty()) Changed();
  if (FOwnsObjects)
    for (TObject* Item : Old) delete Item;
}

int32_t TkvObjectList::IndexOf(const TObject* Item) const {
  auto It = std::find(FList.begin(), FList.end(), Item);
  return It == FList.end() ? -1 : static_cast<int32_t>(It - FList.begin());
}

void TkvObjectList::Exchange(int32_t Index1, int32_t Index2) {
  Check(Index1);
  Check(Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  Changed();
}

void TkvObjectList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  Check(CurIndex);
  Check(NewIndex);
  TObject* Item = FList[static_cast<size_t>(CurIndex)];
  FList.erase(FList.begin() + CurIndex);
  // NewIndex is the item's final position, counted after the removal: moving 0 to 2 in A B C D
  // gives B C A D.
  FList.insert(FList.begin() + NewIndex, Item);
  Changed();
}

TObject* TkvObjectList::Items(int32_t Index) const {
  Check(Index);
  return FList[static_cast<size_t>(Index)];
}

void TkvObjectList::SetItems(int32_t Index, TObject* Item) {
  Check(Index);
  TObject* Old = FList[static_cast<size_t>(Index)];
  FList[static_cast<size_t>(Index)] = Item;
  if (Old != Item) Changed();
  // Storing the same pointer again must not delete it, since the list still holds it.
  if (FOwnsObjects && Old != Item) delete Old;
}

// ---------------------------------------------------------------------------
// TkvBeginEndObject
// ---------------------------------------------------------------------------

TkvBeginEndObject::TkvBeginEndObject() : FLock(MakeRef<TkvCriticalSection>()) {}

TkvBeginEndObject::~TkvBeginEndObject() = default;

void TkvBeginEndObject::BeginUpdate() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  ++FLockCount;
}

void TkvBeginEndObject::EndUpdate() {
  uint32_t Flags = 0;
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    if (FLockCount <= 0) {
      // An end without its begin: the count stays at 0 rather than going negative, where it
      // would defer every later notification for good.
      FLockCount = 0;
      throw Exception(u"Unbalanced Begin/EndUpdate");
    }
    if (--FLockCount == 0) {
      // Flags are taken and reset under the lock but processed after its release. Flags 1 and 4
      // collected in a batch arrive as a single call with 5.
      Flags = FUpdateFlags;
      FUpdateFlags = 0;
    }
  }
  if (Flags != 0) ProcessUpdateFlags(Flags);
}

bool TkvBeginEndObject::IsUpdating() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  return FLockCount > 0;
}

bool TkvBeginEndObject::DoUpdateAction(uint32_t Flag) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  // IsUpdating enters FLock again, so the lock has to be re-entrant.
  if (IsUpdating()) {
    FUpdateFlags |= Flag;
    return false;
  }
  // True tells the caller to act now, so a pending request for the same action is dropped.
  FUpdateFlags &= ~Flag;
  return true;
}

void TkvBeginEndObject::AddUpdateFlag(uint32_t Flag) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  // Without an open batch the flag waits for the end of the next one.
  FUpdateFlags |= Flag;
}

void TkvBeginEndObject::RemoveUpdateFlag(uint32_t Flag) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  FUpdateFlags &= ~Flag;
}

void TkvBeginEndObject::ClearUpdateFlags() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  FUpdateFlags = 0;
}

bool TkvBeginEndObject::IsUpdateFlagSet(uint32_t Flag) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  // All bits of Flag must be pending: with 4 pending, asking for 6 answers false.
  return (FUpdateFlags & Flag) == Flag;
}
