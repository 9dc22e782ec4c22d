/*
 * Checks the change batching that persistent objects offer, using a borders object as the example.
 * Changes inside BeginUpdate and EndUpdate are held back and reported once, when the outermost
 * batch ends.
 */
#include "KV.Persistent.h"

#include "KV.Borders.h"
#include "TestExceptions.h"

#include <gtest/gtest.h>

namespace {

// Counts the change events of B. The handler captures this, so a Counted has to stay where it was
// built.
struct Counted {
  TkvCustomBorders B;
  int Fired = 0;
  Counted() {
    B.SetOnChange([this](TObject*) { ++Fired; });
  }
};

TEST(KvPersistent, NestedBatchesFireOnceAtTheOutermostEnd) {
  Counted C;
  C.B.BeginUpdate();
  C.B.BeginUpdate();
  C.B.SetLeft(1);
  C.B.SetTop(2);
  C.B.EndUpdate();
  // The inner end only lowers the depth from 2 to 1, so both changes are still held back.
  EXPECT_EQ(C.Fired, 0);
  C.B.EndUpdate();
  EXPECT_EQ(C.Fired, 1);
  // A batch without changes stays quiet.
  C.B.BeginUpdate();
  C.B.EndUpdate();
  EXPECT_EQ(C.Fired, 1);
  C.B.SetLeft(1);  // the same value: no change
  EXPECT_EQ(C.Fired, 1);
  C.B.SetRight(3);
  EXPECT_EQ(C.Fired, 2);
}

TEST(KvPersistent, UnbalancedEndUpdateRaisesAndLeavesTheCountAtZero) {
  Counted C;
  EXPECT_EQ(lmrtest::MessageOf<EInvalidOperation>([&] { C.B.EndUpdate(); }), u"LockCount < 0");
  // A count left at -1 would let the next BeginUpdate reach only 0, and its changes would not be
  // held back.
  EXPECT_EQ(C.B.LockCount(), 0);
  // The next batch still holds its changes back and fires once at its end.
  C.B.BeginUpdate();
  C.B.SetBottom(4);
  C.B.SetTop(5);
  EXPECT_EQ(C.Fired, 0);
  C.B.EndUpdate();
  EXPECT_EQ(C.Fired, 1);
  EXPECT_NO_THROW(C.B.BeginUpdate());
  EXPECT_NO_THROW(C.B.EndUpdate());
}

TEST(KvPersistent, BordersAssignCopiesAndAnnouncesOnlyARealChange) {
  Counted Src, Dst;
  Src.B.SetBorders(1, 2, 3, 4);
  Dst.B.Assign(&Src.B);
  EXPECT_EQ(Dst.B.Borders(), TRect(1, 2, 3, 4));
  EXPECT_EQ(Dst.Fired, 1);
  Dst.B.Assign(&Src.B);
  EXPECT_EQ(Dst.Fired, 1);
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Dst.B.GetBorder(I), I + 1);
  // An object of another kind cannot take the borders, so Assign raises.
  TkvPersistent Other;
  EXPECT_ANY_THROW(Other.Assign(&Src.B));
}

}  // namespace
