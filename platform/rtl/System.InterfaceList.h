// TInterfaceList: a list of counted interface references with a lock of its own, for
// lists that several threads read and change (the texture pool, its client lists).
// Every operation takes the lock itself; Lock and Unlock (re-entrant) hold it across a
// sequence, such as a search and the taking of what it found.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "System.h"

class TInterfaceList : public TObject {
 public:
  TInterfaceList() = default;
  ~TInterfaceList() override;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

  int32_t Count();
  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  Ref<IInterface> Get(int32_t Index);
  int32_t Add(const Ref<IInterface>& Item);
  // -1 when absent.
  int32_t IndexOf(const IInterface* Item);
  // Index of the removed item, -1 when absent.
  int32_t Remove(const IInterface* Item);
  void Delete(int32_t Index);
  // The references are released after the lock is left.
  void Clear();

 private:
  void CheckIndex(int32_t Index) const;

  // FLock guards FItems.
  std::recursive_mutex FLock;
  std::vector<Ref<IInterface>> FItems;
};
