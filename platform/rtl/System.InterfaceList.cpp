/*
 * Implements a list of counted references in which each public operation takes the recursive lock,
 * so they can call one another or run inside a caller's Lock and Unlock.
 */
#include "System.InterfaceList.h"

#include "System.Classes.h"
#include "System.SysUtils.h"

TInterfaceList::~TInterfaceList() = default;

// The caller must hold FLock.
void TInterfaceList::CheckIndex(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= FItems.size()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
}

int32_t TInterfaceList::Count() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return int32_t(FItems.size());
}

Ref<IInterface> TInterfaceList::Get(int32_t Index) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  CheckIndex(Index);
  // The copy is made under the lock, so the item stays alive for the caller even if another thread
  // removes it.
  return FItems[size_t(Index)];
}

int32_t TInterfaceList::Add(const Ref<IInterface>& Item) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FItems.push_back(Item);
  return int32_t(FItems.size()) - 1;
}

int32_t TInterfaceList::IndexOf(const IInterface* Item) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return int32_t(I);
  return -1;
}

int32_t TInterfaceList::Remove(const IInterface* Item) {
  // Declared before the guard, so it is destroyed after it: an item's destructor runs once this
  // call has given up its lock.
  Ref<IInterface> Removed;
  std::lock_guard<std::recursive_mutex> G(FLock);
  const int32_t I = IndexOf(Item);
  if (I >= 0) {
    Removed = std::move(FItems[size_t(I)]);
    FItems.erase(FItems.begin() + I);
  }
  return I;
}

void TInterfaceList::Delete(int32_t Index) {
  Ref<IInterface> Removed;
  std::lock_guard<std::recursive_mutex> G(FLock);
  CheckIndex(Index);
  Removed = std::move(FItems[size_t(Index)]);
  FItems.erase(FItems.begin() + Index);
}

void TInterfaceList::Clear() {
  std::vector<Ref<IInterface>> Old;
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    Old.swap(FItems);
  }
}
