/*
 * Checks a list of reference-counted interfaces: order and indexes, the references it takes and
 * gives up, its range errors, and its lock under several threads. Reference counts are read
 * through a cast back to the concrete item, and a count of 1 shows that the list has let go.
 */
#include "System.InterfaceList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

class TItem : public TInterfacedObject {};

Ref<IInterface> NewItem() { return Ref<IInterface>(static_cast<IInterface*>(new TItem)); }

TEST(InterfaceList, KeepsCountedReferencesInOrder) {
  TInterfaceList List;
  const Ref<IInterface> A = NewItem(), B = NewItem(), C = NewItem();
  EXPECT_EQ(List.Add(A), 0);
  EXPECT_EQ(List.Add(B), 1);
  EXPECT_EQ(List.Add(C), 2);
  auto* AObj = dynamic_cast<TItem*>(A.get());
  // One reference is held by A and one by the list.
  EXPECT_EQ(AObj->RefCount(), 2);
  EXPECT_EQ(List.IndexOf(B.get()), 1);
  EXPECT_EQ(List.Remove(B.get()), 1);
  EXPECT_EQ(List.Remove(B.get()), -1);
  EXPECT_EQ(List.Get(1), C);
  List.Delete(0);
  EXPECT_EQ(AObj->RefCount(), 1);
  EXPECT_EQ(List.Count(), 1);
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(dynamic_cast<TItem*>(C.get())->RefCount(), 1);
}

TEST(InterfaceList, IndexOutsideTheItemsRaises) {
  TInterfaceList List;
  List.Add(NewItem());
  // With a single item, these are the nearest invalid indexes on either side.
  for (const int32_t Index : {-1, 1}) {
    try {
      List.Get(Index);
      ADD_FAILURE() << Index;
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), Format(u"List index out of bounds (%d)", {Index}));
    }
    EXPECT_THROW(List.Delete(Index), EListError);
  }
}

// A search and the taking of what it found under one hold of the lock: two threads never
// take the same item.
TEST(InterfaceList, LockHoldsAcrossASequence) {
  TInterfaceList List;
  constexpr int32_t Items = 4000;
  for (int32_t I = 0; I < Items; ++I) List.Add(NewItem());
  // Sized before the threads start, because each one keeps a reference to its own element.
  // Separate vectors also let push_back run outside the lock.
  std::vector<std::vector<Ref<IInterface>>> Taken(8);
  std::vector<std::thread> Threads;
  for (size_t T = 0; T < Taken.size(); ++T)
    Threads.emplace_back([&List, &Mine = Taken[T]] {
      for (;;) {
        // Count, Get and Delete must see the same list. Without one hold across them, two threads
        // could both read 4000 and fetch item 3999.
        List.Lock();
        const int32_t N = List.Count();
        Ref<IInterface> Item = N > 0 ? List.Get(N - 1) : nullptr;
        if (Item) List.Delete(N - 1);
        // Released before the exit test, so a thread that finds the list empty doesn't leave it
        // locked for the others.
        List.Unlock();
        if (!Item) return;
        Mine.push_back(Item);
      }
    });
  for (std::thread& T : Threads) T.join();
  size_t Total = 0;
  for (const auto& Mine : Taken) {
    Total += Mine.size();
    // The list's reference and the local Item are gone, so only the one in Taken remains; together
    // with the total, this rules out lost and doubled items.
    for (const Ref<IInterface>& I : Mine) EXPECT_EQ(dynamic_cast<TItem*>(I.get())->RefCount(), 1);
  }
  EXPECT_EQ(Total, size_t(Items));
}

}  // namespace
