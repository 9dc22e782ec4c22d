// The schedule list's moves (one step up or down, or a drag to another place, into another
// item or out to a new item), the previous and next item, following a presentation or a slide
// list with the selection, and the permission checks and mouse handling of the rows.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <mutex>
#include <vector>

#include "KV.BucketList.h"
#include "KV.Forms.FMX.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"

// --- Order indexes --------------------------------------------------------------------------

void TkvScheduleSelector::CloseOrderGaps(TkvSQLDB& DB, int64_t SrcPres, int32_t Kind, const TkvInt64List& Rows,
                                         const std::vector<int32_t>& OldOrders) {
  // Both lists describe the same rows in the same order, and OldOrders must be ascending: each
  // pair of neighbours below is the lower and upper bound of a range.
  assert(static_cast<size_t>(Rows.Count()) == OldOrders.size() && "one old order index per moved row");
  (void)Rows;
  const int32_t N = static_cast<int32_t>(OldOrders.size());
  if (N == 0) return;
  const bool Slides = Kind == ScheduleRecTypeSlide;
  // The rows between the moved row K and the next one have K + 1 gaps below them and move down by
  // that many. With old orders 2 and 5, the rows at 3 and 4 go to 2 and 3. Going upwards, a row
  // already shifted never falls into a later range, so none is shifted twice.
  for (int32_t K = 0; K + 1 < N; ++K) {
    const int32_t Low = OldOrders[size_t(K)], High = OldOrders[size_t(K) + 1];
    DB.ExecSQL(Slides ? SQLFormat(u"UPDATE slide SET order_index=order_index-%d WHERE presentation_id=%d and "
                                  u"order_index > %d and order_index < %d",
                                  {K + 1, SrcPres, Low, High})
                      : SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                                  u"order_index > %d AND order_index < %d",
                                  {K + 1, Low, High}));
  }
  // Everything above the last old place moves down by the full count: with old orders 2 and 5, the
  // row at 6 goes to 4.
  const int32_t Last = OldOrders[size_t(N) - 1];
  DB.ExecSQL(Slides ? SQLFormat(u"UPDATE slide SET order_index=order_index-%d WHERE presentation_id=%d and "
                                u"order_index > %d",
                                {N, SrcPres, Last})
                    : SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                                u"order_index > %d",
                                {N, Last}));
}

// --- Navigation and following -----------------------------------------------------------------

namespace {

// The item row of the focused row (a slide row gives its item); nil when none.
TkvSelectorNode* FocusedItemNode(TkvDataSourceSchedule* Source, int32_t SelectedIndex) {
  // Without a data source the result is nil, so callers test only the node.
  TkvSelectorNode* Node = Source ? Source->GetNodeAtIndex(SelectedIndex) : nullptr;
  if (Node && TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide) Node = Node->ParentNode();
  return Node;
}

// The control's update batch for a scope.
class TControlUpdate {
 public:
  // The destructor ends the update on each way out of the scope, exceptions included, so
  // BeginUpdate and EndUpdate stay paired.
  explicit TControlUpdate(TControl* Control) : FControl(Control) { FControl->BeginUpdate(); }
  ~TControlUpdate() { FControl->EndUpdate(); }
  TControlUpdate(const TControlUpdate&) = delete;
  TControlUpdate& operator=(const TControlUpdate&) = delete;

 private:
  TControl* FControl;
};

}  // namespace

// Steps from item to item: with a slide focused, it goes to the item before the slide's own item,
// not to the slide before. At the first item the selection stays.
void TkvScheduleSelector::Prev() {
  TkvSelectorNode* Item = FocusedItemNode(FDataSourceSchedule, SelectedIndex());
  if (TkvSelectorNode* Sibling = Item ? Item->PreviousSibling() : nullptr)
    SetSelectedIndex(FDataSourceSchedule->GetIndex(Sibling->RowID()));
}

// The counterpart of Prev; at the last item nothing changes.
void TkvScheduleSelector::Next() {
  TkvSelectorNode* Item = FocusedItemNode(FDataSourceSchedule, SelectedIndex());
  if (TkvSelectorNode* Sibling = Item ? Item->NextSibling() : nullptr)
    SetSelectedIndex(FDataSourceSchedule->GetIndex(Sibling->RowID()));
}

// Copies the slide selection of a presentation to the rows of this list. Selected slides without a
// row here are passed over. If no slide row could be selected, the item's own row is selected and
// focused instead.
void TkvScheduleSelector::UpdateSelected(TkvPresentation* Presentation) {
  if (!Active() || !Presentation) return;
  {
    // The lock covers only the test for a current presentation and is released before the
    // presentation itself is locked below.
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    if (!FPresentation) return;
  }
  {
    TControlUpdate Batch(this);
    TkvLockScope<TkvPresentation> Lock(Presentation);
    ClearSelectedItems();
    bool Any = false;
    for (int32_t I = 0, N = Presentation->SlideCount(); I < N; ++I) {
      TkvSlide* Slide = Presentation->Slides(I);
      if (!Slide->Selected()) continue;
      const int32_t Row =
          FDataSourceSchedule->GetIndex(TkvDataSourceSchedule::DBRowIDToRowID(Slide->RowID(), ScheduleRecTypeSlide));
      if (Row <= 0) continue;
      SetSelected(Row, true);
      Any = true;
      if (Presentation->CurrentSlideNum() == I + 1) SetSelectedIndexLow(Row);
    }
    if (!Any) {
      const int32_t Row = FDataSourceSchedule->GetIndex(Presentation->dbid());
      if (Row > 0) {
        SetSelected(Row, true);
        SetSelectedIndexLow(Row);
      }
    }
  }
  // Scrolling waits until the scope above has closed, so the update batch has ended and the
  // presentation is unlocked.
  ScrollInView(SelectedIndex());
}

// Does the same from another list instead of a presentation. The row ids of that list are looked
// up here unchanged, so both lists must use the same form of id. Without a list, or with nothing
// selected in it, the row of PresRowID is selected.
void TkvScheduleSelector::UpdateSelected(int64_t PresRowID, TkvBaseSelector* SlideSelector) {
  if (!Active()) return;
  {
    TControlUpdate Batch(this);
    ClearSelectedItems();
    bool Any = false;
    TkvDataSourceSelector* Slides = SlideSelector ? SlideSelector->DataSource() : nullptr;
    for (int32_t I = 1, N = Slides ? SlideSelector->GetCount() : 0; I <= N; ++I) {
      if (!SlideSelector->GetSelected(I)) continue;
      const int32_t Row = FDataSourceSchedule->GetIndex(Slides->GetRowID(I));
      if (Row <= 0) continue;
      SetSelected(Row, true);
      Any = true;
      // The focus of the other list is carried over only if its focused row is selected too and
      // has a row here.
      if (I == SlideSelector->SelectedIndex()) SetSelectedIndexLow(Row);
    }
    if (!Any) {
      const int32_t Row = FDataSourceSchedule->GetIndex(PresRowID);
      if (Row > 0) {
        SetSelected(Row, true);
        SetSelectedIndexLow(Row);
      }
    }
  }
  ScrollInView(SelectedIndex());
}

// --- Permissions ----------------------------------------------------------------------------

bool TkvScheduleSelector::IsPowerPointSlideSelected() {
  const int32_t Index = SelectedIndex();
  if (!FDataSourceSchedule || GetPresentationType(Index) != ptPowerPoint) return false;
  TkvSelectorNode* Node = FDataSourceSchedule->GetNodeAtIndex(Index);
  // A PowerPoint position without a node counts as a slide, so deleting and dragging are refused.
  if (!Node) return true;
  if (TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) != ScheduleRecTypeSlide) return false;
  TkvSelectorNode* Item = Node->ParentNode();
  return !(Item && GetSelected(FDataSourceSchedule->GetIndex(Item->RowID())));
}

bool TkvScheduleSelector::CanDelete() { return TkvBaseSelector::CanDelete() && !IsPowerPointSlideSelected(); }

bool TkvScheduleSelector::CanDragLow() { return TkvBaseSelector::CanDragLow() && !IsPowerPointSlideSelected(); }

// Needs the same permission as deleting, and the focus must be on a slide row; an item row is
// refused.
bool TkvScheduleSelector::CanDuplicateSlides() {
  if (!CanDelete() || !FDataSourceSchedule) return false;
  int64_t PresID = 0;
  int32_t SlideNum = 0;
  FDataSourceSchedule->GetPresIDAndSlideNumFromIndex(SelectedIndex(), PresID, SlideNum);
  return SlideNum > 0 && FDataSourceSchedule->GetRecType(SelectedIndex()) == ScheduleRecTypeSlide;
}

// --- Check boxes and action buttons ---------------------------------------------------------

void TkvScheduleSelector::HandleCheckViewPoint(const TPointF& Point) {
  // The layout container under the point tells which part of the row was hit, and its name decides
  // what happens. Points outside any container are ignored.
  TkvSelectorLayout* Layout = ActiveLayout();
  TkvSelectorContainer* Box = Layout ? Layout->GetContainerFromPos(Point) : nullptr;
  if (!Box || !FDataSourceSchedule) return;
  const int32_t Index = GetItemIndexFromPos(Point);
  const int64_t RowID = FDataSourceSchedule->GetRowID(Index);
  if (SameText(Box->Name(), u"checkbox")) {
    if (!FScheduleCheckList || RowID == 0) return;
    // A press on the box toggles the row: absent rows are added, present ones deleted. RowID 0
    // means there is no row under the point.
    const int32_t At = FScheduleCheckList->IndexOf(static_cast<uint64_t>(RowID));
    if (At < 0)
      FScheduleCheckList->Add(RowID);
    else
      FScheduleCheckList->Delete(At);
    DoCheckChange();
    Repaint();
  } else if (SameText(Box->Name(), u"action")) {
    if (!FScheduleCheckList || !Box->Visible() || !FOnActionToggle) return;
    // The button is there only on an item row with a caption (the rows' "action:visible"):
    // a press where none is painted reports nothing.
    if (RowID == 0 || TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide ||
        GetActionStr(RowID).empty())
      return;
    // The handler gets the button's rectangle for this row in absolute coordinates, not in those
    // of the list.
    FOnActionToggle(this, RowID, LocalToAbsolute(Box->GetClientRect(Index)));
    Repaint();
  }
}

void TkvScheduleSelector::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvBaseSelector::MouseDown(Button, Shift, X, Y);
  HandleCheckViewPoint(TPointF(X, Y));
}

void TkvScheduleSelector::DblClick() {
  TkvBaseSelector::DblClick();
  // The event brings no position, so the mouse position on the screen is read and converted to the
  // list's coordinates.
  HandleCheckViewPoint(ScreenToLocal(GetMousePos()));
}

// --- Moves ----------------------------------------------------------------------------------

namespace {

constexpr const char16_t* kMoveSavepoint = u"schedule_move";

// Gives the item a new revision uid, layout revision and thumbnail revision.
void MarkItemChanged(TkvSQLDB& DB, int64_t ItemID) {
  DB.ExecSQL(
      SQLFormat(u"UPDATE presentation SET presentation_rev_uid=%s, layout_revision=%d, thumbnail_desired_rev=%d WHERE "
                u"rowid=%d",
                {QuotedStr(NewGUIDString()), GetGlobalGUID()->GetSeq64Int(), GetGlobalGUID()->GetSeq64Int(), ItemID}));
}

// Reads the order index through the given connection, so it sees the changes the running move has
// already made. Table is put into the statement unquoted and must be a plain table name.
int32_t OrderOf(TkvSQLDB& DB, const String& Table, int64_t RowID) {
  return static_cast<int32_t>(
      DB.ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM %s WHERE RowID=%d", {Table, RowID})));
}

// Builds the lookup set for a row list, leaving out duplicates. The size passed in is twice the
// row count and at least 2, also for an empty list.
std::unique_ptr<TkvBucketList> SetOf(const TkvInt64List& Rows) {
  auto Set = std::make_unique<TkvBucketList>(std::max(Rows.Count(), 1) * 2, 4);
  for (int32_t I = 0; I < Rows.Count(); ++I)
    if (!Set->Exists(static_cast<int64_t>(Rows.Items()[I]))) Set->Add(static_cast<int64_t>(Rows.Items()[I]));
  return Set;
}

}  // namespace

// Runs Body as one unit: either all its database changes stay or none do. EndScheduleUpdate is
// called on success and on failure, and the exception is passed on afterwards. Selection is moved
// into that call, so the caller's pointer is empty when this returns. It is taken by reference, so
// Body can still add rows to the caller's list before that.
void TkvScheduleSelector::RunScheduleMove(std::unique_ptr<TkvBucketList>& Selection,
                                          const std::function<void(TkvSQLDB& DB)>& Body) {
  std::unique_ptr<TkvSQLDB> DB, LibDB;
  BeginScheduleUpdate(DB, nullptr, ptNone);
  // Body may set the flag before a later statement fails, so the old value is kept for the failure
  // path.
  const bool WasModified = Modified();
  try {
    DB->ExecSQL(SQLFormat(u"SAVEPOINT %s", {String(kMoveSavepoint)}));
    try {
      Body(*DB);
      DB->ExecSQL(SQLFormat(u"RELEASE %s", {String(kMoveSavepoint)}));
    } catch (...) {
      // The whole move goes: the transaction is left as it was before it.
      try {
        // Rolling back to a savepoint undoes the changes but leaves the savepoint itself in place;
        // the release removes it.
        DB->ExecSQL(SQLFormat(u"ROLLBACK TO %s", {String(kMoveSavepoint)}));
        DB->ExecSQL(SQLFormat(u"RELEASE %s", {String(kMoveSavepoint)}));
      } catch (...) {
        // If even the savepoint cannot be undone, the whole transaction is given up and a new one
        // started, so that EndScheduleUpdate still finds one open.
        if (DB->TransCount() > 0) DB->Rollback();
        DB->BeginTransactionImmediate();
      }
      SetModified(WasModified);
      throw;
    }
  } catch (...) {
    // The list is refreshed (with the selection to restore) before the failure passes on.
    EndScheduleUpdate(DB, LibDB, std::move(Selection), false);
    throw;
  }
  EndScheduleUpdate(DB, LibDB, std::move(Selection), false);
}

// Swaps the order index of a row with that of its nearest unselected sibling. Selected siblings
// are skipped, so a selected block keeps its inner order while the unselected row passes it. When
// only selected rows lie in that direction, the row stays. Index is the position for the root
// node, one less than the position in the list.
void TkvScheduleSelector::MoveRowOneStep(int32_t Index, const TkvBucketList& Sel, TkvSQLDB& DB, bool Down) {
  TkvSelectorRootNode* Root = FDataSourceSchedule ? FDataSourceSchedule->Data()->RootNode.get() : nullptr;
  TkvSelectorNode* Node = Root ? Root->GetNodeAtIndex(Index) : nullptr;
  if (!Node) return;
  TkvSelectorNode* Sibling = Down ? Node->NextSibling() : Node->PreviousSibling();
  while (Sibling && Sel.Exists(Sibling->RowID())) Sibling = Down ? Sibling->NextSibling() : Sibling->PreviousSibling();
  if (!Sibling) return;
  const bool Slide = TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide;
  const String Table = Slide ? u"slide" : u"presentation";
  const int64_t NodeID = TkvDataSourceSchedule::GetTrueRowID(Node->RowID());
  const int64_t SiblingID = TkvDataSourceSchedule::GetTrueRowID(Sibling->RowID());
  // Both values are read from the database, not from the tree: the tree still shows the state
  // before the move, while earlier steps may have changed the sibling's order.
  const int32_t A = OrderOf(DB, Table, NodeID);
  const int32_t B = OrderOf(DB, Table, SiblingID);
  DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=%d WHERE RowID=%d", {Table, B, NodeID}));
  DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=%d WHERE RowID=%d", {Table, A, SiblingID}));
  // A new slide order changes the content of the item, so the item gets new revisions. Moving an
  // item changes no item's content.
  if (Slide)
    if (TkvSelectorNode* Item = Node->ParentNode())
      MarkItemChanged(DB, TkvDataSourceSchedule::GetTrueRowID(Item->RowID()));
}

void TkvScheduleSelector::MoveSelectedItemsUp() {
  std::unique_ptr<TkvBucketList> Sel = BuildSelectionList();
  std::unique_ptr<TkvInt32List> Indexes = BuildSelectionOrderedIndexList();
  if (!Active() || !Sel || !Indexes || Indexes->Count() == 0) return;
  std::unique_ptr<TkvBucketList> NoSelection;
  RunScheduleMove(NoSelection, [&](TkvSQLDB& DB) {
    // Runs from the top down. With A, B, C at 1, 2, 3 and B and C selected, B swaps with A (B 1, A
    // 2), then C swaps with A (C 2, A 3), which gives B, C, A.
    for (int32_t I = 0; I < Indexes->Count(); ++I)
      MoveRowOneStep(static_cast<int32_t>(Indexes->Items()[I]) - 1, *Sel, DB, false);
    SetModified(true);
  });
}

void TkvScheduleSelector::MoveSelectedItemsDown() {
  std::unique_ptr<TkvBucketList> Sel = BuildSelectionList();
  std::unique_ptr<TkvInt32List> Indexes = BuildSelectionOrderedIndexList();
  if (!Active() || !Sel || !Indexes || Indexes->Count() == 0) return;
  const TkvBucketList& Rows = *Sel;
  // EndScheduleUpdate takes over the list it restores from, so it gets a copy and the body keeps
  // reading the original.
  std::unique_ptr<TkvBucketList> Restore = TkvBucketList::Clone(Rows);
  RunScheduleMove(Restore, [&](TkvSQLDB& DB) {
    // Runs from the bottom up, the mirror of moving up. With A, B, C at 1, 2, 3 and A and B
    // selected, B goes to 3 and C to 2, then A goes to 2 and C to 1.
    for (int32_t I = Indexes->Count() - 1; I >= 0; --I)
      MoveRowOneStep(static_cast<int32_t>(Indexes->Items()[I]) - 1, Rows, DB, true);
    SetModified(true);
  });
}

// Turns the drop position into an item and a slide, and leaves the rest to the overload that works
// with row ids.
void TkvScheduleSelector::MoveSelectedItems(int32_t Index) {
  std::unique_ptr<TkvInt64List> SelectedRecIDs = BuildSelectionOrderedList();
  if (!SelectedRecIDs) return;
  int64_t PresRowID = 0, SlideRowID = 0;
  DragIndexToPresInfo(Index, PresRowID, SlideRowID);
  MoveSelectedItems(*SelectedRecIDs, PresRowID, SlideRowID, Index);
}

// Moves the rows to the given target. The first row decides whether this is a move of slides or of
// items; rows of the other kind are taken out of SelectedRecIDs, so the caller's list can be
// shorter afterwards. The target is worked out before the transaction starts, and the chosen body
// then runs inside RunScheduleMove.
void TkvScheduleSelector::MoveSelectedItems(TkvInt64List& SelectedRecIDs, int64_t PresRowId, int64_t SlideRowID,
                                            int32_t Index) {
  if (SelectedRecIDs.Count() == 0 || !Active()) return;
  int64_t DstPresRowID = 0, DstSlideRowID = 0;
  int32_t DstRecType = 0, OrderIndex = 0;
  // A target the drop mode does not fit changes nothing.
  if (!GetDropTargetByRowID(PresRowId, SlideRowID, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex)) return;
  // Built before any row is dropped from SelectedRecIDs, so it keeps the full selection for
  // restoring it later.
  std::unique_ptr<TkvBucketList> Sel = SetOf(SelectedRecIDs);
  const int32_t Kind = TkvDataSourceSchedule::GetRecTypeRowID(static_cast<int64_t>(SelectedRecIDs.Items()[0]));
  TlmFileMgr* FM = GetFileMgr();

  // Moves rows within one sequence by changing order indexes only: make room at the target, write
  // the new places, then close the gaps left behind. SrcPres matters only for slides; items are
  // closed up over the whole top level, so MoveItems passes 0.
  const auto Reorder = [&](TkvSQLDB& DB, int64_t SrcPres) {
    const int32_t N = SelectedRecIDs.Count();
    int64_t TargetRowID = 0, TargetSlideRowID = 0;
    // The target is prepared again on the connection of the move. This call also writes DstRecType
    // and OrderIndex, which the steps below use.
    if (!PrepareDropTargetByRowID(DB, N, N, PresRowId, SlideRowID, TargetRowID, TargetSlideRowID, DstRecType,
                                  OrderIndex))
      return;
    // Onto a slide of the item: the rows go before it, so they need the room a drop between
    // slides makes.
    if (DropOver() && DstRecType == ScheduleRecTypeSlide)
      DB.ExecSQL(
          SQLFormat(u"UPDATE slide SET order_index=order_index+%d WHERE presentation_id=%d AND order_index >= %d",
                    {N, DstPresRowID, OrderIndex}));
    // The old places must be read after the room was made, because that step can shift the moved
    // rows too. Example with slides at 1 to 5, the fourth dropped onto the second: slides 2 to 5
    // go to 3 to 6, the moved one is read as 5 and written as 2, and closing the gap brings 6 back
    // to 5.
    std::vector<int32_t> OldOrders;
    for (int32_t I = 0; I < N; ++I) {
      const int64_t ID = TkvDataSourceSchedule::GetTrueRowID(static_cast<int64_t>(SelectedRecIDs.Items()[I]));
      if (Kind == ScheduleRecTypeSlide) {
        OldOrders.push_back(OrderOf(DB, u"slide", ID));
        DB.ExecSQL(SQLFormat(u"UPDATE slide SET presentation_id=%d, order_index=%d WHERE RowID=%d",
                             {DstPresRowID, OrderIndex + I, ID}));
      } else {
        OldOrders.push_back(OrderOf(DB, u"presentation", ID));
        DB.ExecSQL(SQLFormat(u"UPDATE presentation SET order_index=%d WHERE RowID=%d", {OrderIndex + I, ID}));
      }
    }
    CloseOrderGaps(DB, SrcPres, Kind, SelectedRecIDs, OldOrders);
    if (Kind == ScheduleRecTypeSlide) {
      MarkItemChanged(DB, SrcPres);
      if (SrcPres != DstPresRowID) MarkItemChanged(DB, DstPresRowID);
    }
  };

  const auto MoveSlides = [&](TkvSQLDB& DB) {
    const int64_t SrcPres = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT presentation_id FROM slide WHERE RowID=%d",
                  {TkvDataSourceSchedule::GetTrueRowID(static_cast<int64_t>(SelectedRecIDs.Items()[0]))}));
    // Only the first row's item's slides move: item rows and other items' slides stay.
    for (int32_t I = SelectedRecIDs.Count() - 1; I >= 0; --I) {
      const auto RowID = static_cast<int64_t>(SelectedRecIDs.Items()[I]);
      if (TkvDataSourceSchedule::GetRecTypeRowID(RowID) != ScheduleRecTypeSlide ||
          DB.ExecSQLResultInt(SQLFormat(u"SELECT presentation_id FROM slide WHERE RowID=%d",
                                        {TkvDataSourceSchedule::GetTrueRowID(RowID)})) != SrcPres)
        SelectedRecIDs.Delete(I);
    }
    if (SrcPres == DstPresRowID) {
      // Onto their own item row there is no place among the slides: nothing moves.
      if (DstRecType == ScheduleRecTypeSlide) Reorder(DB, SrcPres);
      return;
    }
    // Moving between items works on two copies of the source: Moved keeps only the selected slides
    // and Old only the others. With slides 1 to 5 and 2 and 4 selected, Moved has 2 and 4, and Old
    // has 1, 3 and 5.
    std::unique_ptr<TkvPresentation> Old = LoadFromScheduleDB(DB, SrcPres);
    if (!Old) return;
    auto Moved = std::make_unique<TkvPresentation>(nullptr, Old->PresentationType());
    Moved->Assign(Old.get(), true, false);
    // Collects the row ids of the slides that really move, so that their cached thumbnails can be
    // cleared.
    TkvBucketList Thumbs(std::max(SelectedRecIDs.Count(), 1) * 2, 4);
    for (int32_t I = Moved->SlideCount() - 1; I >= 0; --I) {
      const int64_t RowID = TkvDataSourceSchedule::DBRowIDToRowID(Moved->Slides(I)->RowID(), ScheduleRecTypeSlide);
      if (Sel->Exists(RowID)) {
        if (!Thumbs.Exists(RowID)) Thumbs.Add(RowID);
      } else {
        Moved->RemoveSlide(I);
      }
    }
    std::unique_ptr<TkvPresentation> TargetHolder;
    // Without a target item the moved slides themselves become the new item; otherwise they are
    // added to the loaded target.
    TkvPresentation* Target = Moved.get();
    if (DstPresRowID != 0) {
      TargetHolder = LoadFromScheduleDB(DB, DstPresRowID);
      // A target that cannot be loaded ends the move here, before the first write to the database.
      if (!TargetHolder) return;
      Target = TargetHolder.get();
      int32_t At = OrderIndex;
      Target->AddPresentationAtIndex(Moved.get(), At, true);
    }
    for (int32_t I = Old->SlideCount() - 1; I >= 0; --I)
      if (Sel->Exists(TkvDataSourceSchedule::DBRowIDToRowID(Old->Slides(I)->RowID(), ScheduleRecTypeSlide)))
        Old->RemoveSlide(I);
    if (Thumbs.Count() > 0) ClearThumbnailCache(Thumbs);
    Target->UpdateRevision();
    Old->UpdateRevision();
    // The order indexes on this connection: the loaded copies were read through the list's.
    Old->SetOrderIndex(OrderOf(DB, u"presentation", SrcPres));
    if (DstPresRowID != 0) {
      TkvPresentationsLoader::PresentationToDB(FM, DB, Target, 0, OrderOf(DB, u"presentation", DstPresRowID), false,
                                               true);
    } else {
      // Makes one free place for the new item among the top-level rows.
      DB.ExecSQL(
          SQLFormat(u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d",
                    {1, OrderIndex}));
      // The empty row exists only to get an id from the database; PresentationToDB then writes the
      // content under that id.
      DB.ExecSQL(u"INSERT INTO presentation DEFAULT VALUES");
      Target->Setdbid(DB.GetLastInsertRowID());
      TkvPresentationsLoader::PresentationToDB(FM, DB, Target, 0, OrderIndex, false, true);
      // The update above also shifted the source if it stood at or behind the new place, and the
      // value held in Old must follow. A source at 4 with the new item at 2 is now at 5; a source
      // at 1 stays at 1.
      if (Old->OrderIndex() >= OrderIndex) Old->SetOrderIndex(Old->OrderIndex() + 1);
      // When all slides have left, the source item disappears, so the new item joins the selection
      // in its place.
      if (Old->SlideCount() == 0 && !Sel->Exists(Target->dbid())) Sel->Add(Target->dbid());
    }
    if (Old->SlideCount() > 0) {
      TkvPresentationsLoader::PresentationToDB(FM, DB, Old.get(), 0, Old->OrderIndex(), false, true);
    } else {
      // An item without slides is not kept: its row is deleted and the items behind it move up by
      // one.
      DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE RowID=%d", {SrcPres}));
      DB.ExecSQL(
          SQLFormat(u"UPDATE presentation SET order_index=order_index-1 WHERE order_index > %d", {Old->OrderIndex()}));
    }
    SetModified(true);
  };

  const auto MoveItems = [&](TkvSQLDB& DB) {
    // Slide rows selected along with items are dropped, backwards because of the shifting; their
    // items decide the move.
    for (int32_t I = SelectedRecIDs.Count() - 1; I >= 0; --I)
      if (TkvDataSourceSchedule::GetRecTypeRowID(static_cast<int64_t>(SelectedRecIDs.Items()[I])) !=
          ScheduleRecTypePresentation)
        SelectedRecIDs.Delete(I);
    // A drop between items only changes the order. Anything else merges the items' slides into the
    // target.
    if (DstRecType == ScheduleRecTypePresentation && !DropOver()) {
      Reorder(DB, 0);
      return;
    }
    // Into (or onto) an item: merged into it, unless it is one of them.
    if (Sel->Exists(DstPresRowID)) return;
    std::unique_ptr<TkvPresentation> Target = LoadFromScheduleDB(DB, DstPresRowID);
    if (!Target) return;
    TkvBucketList Thumbs(std::max(SelectedRecIDs.Count(), 1) * 2, 4);
    {
      // The batch spans the merging of all items and ends with this scope, before the target gets
      // its new revision and is saved.
      TkvUpdateBatch Batch(Target.get());
      int32_t At = OrderIndex;
      for (int32_t I = 0; I < SelectedRecIDs.Count(); ++I) {
        const auto Item = static_cast<int64_t>(SelectedRecIDs.Items()[I]);
        if (!Thumbs.Exists(Item)) Thumbs.Add(Item);
        std::unique_ptr<TkvPresentation> Src = LoadFromScheduleDB(DB, Item);
        // An item that cannot be loaded is skipped before its row is deleted, so it stays in the
        // schedule.
        if (!Src) continue;
        // A drop onto the target passes the slide under the drop to the loader; a drop between
        // slides inserts the item's slides at a position.
        if (DropOver())
          TkvPresentationsLoader::UpdatePresentationSlide(Target.get(), Src.get(), DstSlideRowID);
        else
          Target->AddPresentationAtIndex(Src.get(), At, true);
        // The order index on this connection: earlier merges of this move have closed up.
        const int32_t SrcOrder = OrderOf(DB, u"presentation", Item);
        DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {Item}));
        DB.ExecSQL(SQLFormat(
            u"UPDATE presentation SET order_index=order_index-1 WHERE group_level=0 AND order_index > %d", {SrcOrder}));
      }
    }
    if (Thumbs.Count() > 0) ClearThumbnailCache(Thumbs);
    Target->UpdateRevision();
    // The target's own place is read again as well, since each deleted item in front of it has
    // moved it up.
    TkvPresentationsLoader::PresentationToDB(FM, DB, Target.get(), 0, OrderOf(DB, u"presentation", DstPresRowID), false,
                                             true);
    SetModified(true);
  };

  // With Index -1 no selection is handed over for restoring. Otherwise a copy is passed on,
  // because Sel is still needed by the bodies.
  std::unique_ptr<TkvBucketList> Restore = Index == -1 ? nullptr : TkvBucketList::Clone(*Sel);
  RunScheduleMove(Restore, [&](TkvSQLDB& DB) {
    if (Kind == ScheduleRecTypeSlide)
      MoveSlides(DB);
    else
      MoveItems(DB);
    // A new item made of moved slides joins the rows selected after the refresh.
    if (Restore)
      for (int32_t I = 0; I < Sel->Count(); ++I)
        if (!Restore->Exists(Sel->Items(I))) Restore->Add(Sel->Items(I));
  });
}
