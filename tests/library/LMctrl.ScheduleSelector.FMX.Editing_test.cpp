// The schedule list's editing on a new schedule: where a drag lands (the drag index turned
// into an item and slide, the drop target by index and by row id, the room made for the drop).
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include "ScheduleEditFixture.h"

namespace {

using namespace schedtest;

// --- drop positions --------------------------------------------------------------------------

class ScheduleDrop : public ScheduleEdit {
 protected:
  void SetUp() override {
    ScheduleEdit::SetUp();
    A = AddItem(ptPresentation, u"A", 2, 0);
    B = AddItem(ptPresentation, u"B", 2, 1);
    C = AddItem(ptPresentation, u"C", 1, 2);
    Refresh();
    SA = SlidesOf(A);
    SB = SlidesOf(B);
    ASSERT_EQ(S->GetCount(), 8);  // A A0 A1 B B0 B1 C C0
  }
  int64_t A = 0, B = 0, C = 0;
  std::vector<int64_t> SA, SB;
};

// Each drag position through the three answers, and the room a drop of one item or two
// slides makes there; the row-id form is fed with what the drag index names.
TEST_F(ScheduleDrop, TheDragIndexTheTargetAndTheRoomAgree) {
  struct TTarget {
    int64_t Pres, Slide;
    int32_t RecType, Order;
  };
  struct TCase {
    const char* Name;
    int32_t Row;
    float Y, X;
    TDropMode Mode;
    int32_t DragIndex;
    int64_t InfoPres, InfoSlide;  // DragIndexToPresInfo
    TTarget ByIndex, ByRowID;
    std::vector<int64_t> ItemOrders, SlideOrdersOfB;  // after PrepareDropTarget(1 item, 2 slides)
  };
  const std::vector<TCase> Cases = {
      {"before B", 4, 0.1f, 100, dmNew, 4, B, 0, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 2, 3}, {0, 1}},
      {"after the last row", 9, 0, 100, dmNew, 9, 0, 0, {0, 0, 0, 3}, {0, 0, 0, 3}, {0, 1, 2}, {0, 1}},
      {"into B before its second slide",
       6,
       0.3f,
       100,
       dmNode,
       6,
       B,
       SB[1],
       {B, 0, 1, 1},
       {B, 0, 1, 1},
       {0, 1, 2},
       {0, 3}},
      {"into B after its last slide", 6, 0.9f, 100, dmNode, 7, B, 0, {B, 0, 1, 2}, {B, 0, 1, 2}, {0, 1, 2}, {0, 1}},
      {"into A at its top", 1, 0.9f, 100, dmNode, 2, A, SA[0], {A, 0, 1, 0}, {A, 0, 1, 0}, {0, 1, 2}, {0, 1}},
      {"onto B", 4, 0.5f, 100, dmOver, 4, B, 0, {B, 0, 0, 1}, {B, 0, 0, 1}, {0, 1, 2}, {0, 1}},
      {"onto A's second slide",
       3,
       0.5f,
       100,
       dmOver,
       3,
       A,
       SA[1],
       {A, SA[1], 1, 1},
       {A, SA[1], 1, 1},
       {0, 1, 2},
       {0, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    DragAt(C.Row, C.Y, C.Mode, C.X);
    ASSERT_EQ(S->DragIndex(), C.DragIndex);
    int64_t Pres = -1, Slide = -1;
    S->DragIndexToPresInfo(S->DragIndex(), Pres, Slide);
    EXPECT_EQ(Pres, C.InfoPres);
    EXPECT_EQ(Slide, C.InfoSlide);
    TTarget T{-1, -1, -1, -1};
    S->GetDropTarget(S->DragIndex(), T.Pres, T.Slide, T.RecType, T.Order);
    EXPECT_EQ(T.Pres, C.ByIndex.Pres);
    EXPECT_EQ(T.Slide, C.ByIndex.Slide);
    EXPECT_EQ(T.RecType, C.ByIndex.RecType);
    EXPECT_EQ(T.Order, C.ByIndex.Order);
    TTarget R{-1, -1, -1, -1};
    ASSERT_TRUE(S->GetDropTargetByRowID(Pres, Slide, R.Pres, R.Slide, R.RecType, R.Order));
    EXPECT_EQ(R.Pres, C.ByRowID.Pres);
    EXPECT_EQ(R.Slide, C.ByRowID.Slide);
    EXPECT_EQ(R.RecType, C.ByRowID.RecType);
    EXPECT_EQ(R.Order, C.ByRowID.Order);

    S->SetModified(false);
    DB().BeginTransactionImmediate();
    S->PrepareDropTarget(DB(), S->DragIndex(), 1, 2, T.Pres, T.Slide, T.RecType, T.Order);
    EXPECT_TRUE(S->Modified());
    EXPECT_EQ(Ints(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid IN (%d, %d, %d) ORDER BY rowid",
                             {A, B, this->C})),
              C.ItemOrders);
    EXPECT_EQ(Ints(SQLFormat(u"SELECT order_index FROM slide WHERE presentation_id=%d ORDER BY rowid", {B})),
              C.SlideOrdersOfB);
    DB().Rollback();
  }
}

// The row-id form refuses a slide for a new item and a drop into or onto nothing; an empty
// list answers the end of the schedule.
TEST_F(ScheduleDrop, RefusalsAndTheEmptyList) {
  int64_t T = -1, TS = -1;
  int32_t RecType = -1, Order = -1;
  DragAt(4, 0.1f, dmNew);
  EXPECT_FALSE(S->GetDropTargetByRowID(B, SB[0], T, TS, RecType, Order));
  EXPECT_TRUE(S->GetDropTargetByRowID(0, 0, T, TS, RecType, Order));
  EXPECT_EQ(Order, 3);
  DragAt(4, 0.5f, dmOver);
  EXPECT_FALSE(S->GetDropTargetByRowID(0, 0, T, TS, RecType, Order));
  EXPECT_FALSE(S->GetDropTargetByRowID(B, SA[0], T, TS, RecType, Order)) << "a slide of another item";
  DB().BeginTransactionImmediate();
  EXPECT_FALSE(S->PrepareDropTargetByRowID(DB(), 1, 1, 0, 0, T, TS, RecType, Order));
  DB().Rollback();

  ASSERT_TRUE(S->CreateNewSchedule());
  Refresh();
  ASSERT_EQ(S->GetCount(), 0);
  int64_t Pres = -1, Slide = -1;
  S->DragIndexToPresInfo(1, Pres, Slide);
  EXPECT_EQ(Pres, 0);
  EXPECT_EQ(Slide, 0);
  S->GetDropTarget(1, Pres, Slide, RecType, Order);
  EXPECT_EQ(Pres, 0);
  EXPECT_EQ(RecType, 0);
  EXPECT_EQ(Order, 0);
}

}  // namespace
