#include "KV.InterfaceObjectWrapper.h"

#include <gtest/gtest.h>

namespace {

TEST(InterfaceObjectWrapper, OwnsItsObjectUntilTakenAndCountsItsHolders) {
  struct TNoted : TObject {
    explicit TNoted(int* Freed = nullptr) : Freed(Freed) {}
    ~TNoted() override {
      if (Freed) ++*Freed;
    }
    int* Freed;
  };
  int Freed = 0;
  {
    Ref<IkvInterfaceObjectWrapper<TNoted>> W = TkvInterfaceObjectWrapper<TNoted>::Wrap(new TNoted(&Freed));
    EXPECT_EQ(W->WrapperRefCount(), 1);
    Ref<IkvInterfaceObjectWrapper<TNoted>> Copy = W;
    EXPECT_EQ(W->WrapperRefCount(), 2);
    EXPECT_EQ(TkvInterfaceObjectWrapper<TNoted>::GetObjectSafe(Copy), W->GetObject());
  }
  EXPECT_EQ(Freed, 1) << "the last reference frees the object";

  TNoted* Taken = nullptr;
  {
    Ref<IkvInterfaceObjectWrapper<TNoted>> W = TkvInterfaceObjectWrapper<TNoted>::Wrap(new TNoted(&Freed));
    Taken = W->TakeObject();
    EXPECT_EQ(W->GetObject(), nullptr);
  }
  EXPECT_EQ(Freed, 1) << "a taken object is the taker's";
  delete Taken;
  EXPECT_EQ(Freed, 2);

  EXPECT_EQ(TkvInterfaceObjectWrapper<TNoted>::GetObjectSafe(nullptr), nullptr);
  EXPECT_NE(TkvInterfaceObjectWrapper<TNoted>::Wrap(nullptr)->GetObject(), nullptr) << "nil wraps a new object";
}

}  // namespace
