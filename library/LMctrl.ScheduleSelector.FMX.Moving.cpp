// The schedule list's moves (one step up or down, or a drag to another place, into another
// item or out to a new item), the previous and next item, following a presentation or a slide
// list with the selection, and the permission checks and mouse handling of the rows.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <cassert>
#include <mutex>
#include <vector>

#include "KV.Forms.FMX.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Presentations.h"
#include "System.SysUtils.h"

// --- Order indexes --------------------------------------------------------------------------

void TkvScheduleSelector::CloseOrderGaps(TkvSQLDB& DB, int64_t SrcPres, int32_t Kind, const TkvInt64List& Rows,
                                         const std::vector<int32_t>& OldOrders) {
  assert(static_cast<size_t>(Rows.Count()) == OldOrders.size() && "one old order index per moved row");
  (void)Rows;
  const int32_t N = static_cast<int32_t>(OldOrders.size());
  if (N == 0) return;
  const bool Slides = Kind == ScheduleRecTypeSlide;
  for (int32_t K = 0; K + 1 < N; ++K) {
    const int32_t Low = OldOrders[size_t(K)], High = OldOrders[size_t(K) + 1];
    DB.ExecSQL(Slides ? SQLFormat(u"UPDATE slide SET order_index=order_index-%d WHERE presentation_id=%d and "
                                  u"order_index > %d and order_index < %d",
                                  {K + 1, SrcPres, Low, High})
                      : SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                                  u"order_index > %d AND order_index < %d",
                                  {K + 1, Low, High}));
  }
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
  TkvSelectorNode* Node = Source ? Source->GetNodeAtIndex(SelectedIndex) : nullptr;
  if (Node && TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide) Node = Node->ParentNode();
  return Node;
}

// The control's update batch for a scope.
class TControlUpdate {
 public:
  explicit TControlUpdate(TControl* Control) : FControl(Control) { FControl->BeginUpdate(); }
  ~TControlUpdate() { FControl->EndUpdate(); }
  TControlUpdate(const TControlUpdate&) = delete;
  TControlUpdate& operator=(const TControlUpdate&) = delete;

 private:
  TControl* FControl;
};

}  // namespace

void TkvScheduleSelector::Prev() {
  TkvSelectorNode* Item = FocusedItemNode(FDataSourceSchedule, SelectedIndex());
  if (TkvSelectorNode* Sibling = Item ? Item->PreviousSibling() : nullptr)
    SetSelectedIndex(FDataSourceSchedule->GetIndex(Sibling->RowID()));
}

void TkvScheduleSelector::Next() {
  TkvSelectorNode* Item = FocusedItemNode(FDataSourceSchedule, SelectedIndex());
  if (TkvSelectorNode* Sibling = Item ? Item->NextSibling() : nullptr)
    SetSelectedIndex(FDataSourceSchedule->GetIndex(Sibling->RowID()));
}

void TkvScheduleSelector::UpdateSelected(TkvPresentation* Presentation) {
  if (!Active() || !Presentation) return;
  {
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
  ScrollInView(SelectedIndex());
}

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
  if (!Node) return true;
  if (TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) != ScheduleRecTypeSlide) return false;
  TkvSelectorNode* Item = Node->ParentNode();
  return !(Item && GetSelected(FDataSourceSchedule->GetIndex(Item->RowID())));
}

bool TkvScheduleSelector::CanDelete() { return TkvBaseSelector::CanDelete() && !IsPowerPointSlideSelected(); }

bool TkvScheduleSelector::CanDragLow() { return TkvBaseSelector::CanDragLow() && !IsPowerPointSlideSelected(); }

bool TkvScheduleSelector::CanDuplicateSlides() {
  if (!CanDelete() || !FDataSourceSchedule) return false;
  int64_t PresID = 0;
  int32_t SlideNum = 0;
  FDataSourceSchedule->GetPresIDAndSlideNumFromIndex(SelectedIndex(), PresID, SlideNum);
  return SlideNum > 0 && FDataSourceSchedule->GetRecType(SelectedIndex()) == ScheduleRecTypeSlide;
}

// --- Check boxes and action buttons ---------------------------------------------------------

void TkvScheduleSelector::HandleCheckViewPoint(const TPointF& Point) {
  TkvSelectorLayout* Layout = ActiveLayout();
  TkvSelectorContainer* Box = Layout ? Layout->GetContainerFromPos(Point) : nullptr;
  if (!Box || !FDataSourceSchedule) return;
  const int32_t Index = GetItemIndexFromPos(Point);
  const int64_t RowID = FDataSourceSchedule->GetRowID(Index);
  if (SameText(Box->Name(), u"checkbox")) {
    if (!FScheduleCheckList || RowID == 0) return;
    const int32_t At = FScheduleCheckList->IndexOf(static_cast<uint64_t>(RowID));
    if (At < 0)
      FScheduleCheckList->Add(RowID);
    else
      FScheduleCheckList->Delete(At);
    DoCheckChange();
    Repaint();
  } else if (SameText(Box->Name(), u"action")) {
    if (!FScheduleCheckList || !Box->Visible() || !FOnActionToggle) return;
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
  HandleCheckViewPoint(ScreenToLocal(GetMousePos()));
}
