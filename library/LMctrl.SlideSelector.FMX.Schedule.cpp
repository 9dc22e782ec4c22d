// TkvSlideSelectorSchedule and its rows: one schedule item's slides read from the schedule
// list's tree, their summaries and thumbnails through the schedule list and its data source.
#include "LMctrl.SlideSelector.FMX.h"

#include <cassert>

#include "KV.DataSet.h"
#include "KV.SelectorNodes.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "System.Thread.h"

namespace {

// A null list and a list without a data source both come back as null, so callers test one
// pointer. A result that isn't null also proves that the list pointer they passed can be used.
TkvDataSourceSchedule* ScheduleSourceOf(TkvScheduleSelector* S) { return S ? S->DataSourceSchedule() : nullptr; }

}  // namespace

// --- TkvDataSourceSlideSchedule -------------------------------------------------------------------

TkvDataSourceSlideSchedule::TkvDataSourceSlideSchedule(TkvSlideSelectorSchedule* ParentSelector)
    : TkvDataSourceSlideBase(ParentSelector), FSlideSelector(ParentSelector) {}

// Null means that no summary can be given: no schedule source, no row at this index, or a refusal
// by one of the two calls on the schedule list. The row's type and its plain ID are both taken out
// of the one row ID found in the tree.
std::unique_ptr<TkvPresentationsQuickInfo> TkvDataSourceSlideSchedule::GetQuickInfo(int32_t Index) {
  TkvScheduleSelector* S = FSlideSelector->ScheduleSelector();
  TkvDataSourceSchedule* DS = ScheduleSourceOf(S);
  if (!DS) return nullptr;
  const int64_t PresRowID = FSlideSelector->PresRowID();
  const int64_t RowID = DS->GetSlideNodeRowID(PresRowID, Index);
  if (RowID == 0) return nullptr;
  const int32_t RecType = TkvDataSourceSchedule::GetRecTypeRowID(RowID);
  // Only a slide record has a slide ID to pass on. For any other record type the loader gets 0
  // together with the presentation's row ID.
  const int64_t SlideRowID = RecType == ScheduleRecTypeSlide ? TkvDataSourceSchedule::GetTrueRowID(RowID) : 0;
  TkvPresentationType PresentationType = ptNone;
  bool Ready = false;
  int32_t ErrorNo = 0;
  int64_t ThumbDesiredRev = 0;
  if (!S->GetScheduleInfo(RowID, PresentationType, Ready, ErrorNo, ThumbDesiredRev)) return nullptr;
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  if (!S->LoadPresentationIfNeeded(PresentationType, RecType, PresRowID, SlideRowID, ThumbDesiredRev, Info))
    return nullptr;
  return Info;
}

// Fills the base rows and then makes the visible rows equal to them, since the unnamed search
// argument is not applied here. When the item or its source can't be found the method returns
// early and adds nothing to the new data.
void TkvDataSourceSlideSchedule::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions, const String&, int32_t,
                                                  TkvDataSourceData* NewData) {
  TkvScheduleSelector* S = FSlideSelector->ScheduleSelector();
  TkvDataSourceSchedule* DS = ScheduleSourceOf(S);
  if (!DS || !NewData) return;
  if (!DS->Active()) return;
  if (IsMainThread()) {
    TkvSelectorRootNode* Root = DS->Data() ? DS->Data()->RootNode.get() : nullptr;
    const int32_t Index = Root ? Root->IndexOf(FSlideSelector->PresRowID()) : -1;
    TkvSelectorNode* Node = Index >= 0 ? Root->GetNodeAtIndex(Index) : nullptr;
    if (!Node) return;
    // An item with child nodes shows one row per child, so three children give three rows. An item
    // without children is itself the single row, which keeps it from showing up as an empty list.
    if (Node->ChildCount() > 0) {
      for (int32_t I = 0; I < Node->ChildCount(); ++I) NewData->BaseIDs->Add(Node->Children(I)->RowID());
    } else {
      NewData->BaseIDs->Add(Node->RowID());
    }
  } else {
    // The schedule's tree belongs to the main thread: a background pass keeps the rows.
    if (Thread && Thread->AbortThread()) return;
    const TkvShownIDLists Shown = ShownIDLists();
    if (Shown.BaseIDs) NewData->BaseIDs->Assign(*Shown.BaseIDs);
  }
  NewData->VisibleIDs->Assign(*NewData->BaseIDs);
}

// The source gets both forms of the ID: the row ID as the tree holds it and the plain one taken
// out of it. SlideRowID repeats the plain ID for a slide record and is 0 for other types.
void TkvDataSourceSlideSchedule::LoadThumbnail(int32_t Index, int32_t ThumbWidth, int32_t ThumbHeight,
                                               TkvBaseDataSet* DataSet) {
  TkvScheduleSelector* S = FSlideSelector->ScheduleSelector();
  TkvDataSourceSchedule* DS = ScheduleSourceOf(S);
  if (!DS || !DS->Active() || !DataSet) return;
  const int64_t PresRowID = FSlideSelector->PresRowID();
  const int64_t RowID = DS->GetSlideNodeRowID(PresRowID, Index);
  if (RowID == 0) return;
  const int64_t TrueRowID = TkvDataSourceSchedule::GetTrueRowID(RowID);
  auto* L = dynamic_cast<TlmSelectorLayout*>(FSlideSelector->ActiveLayout());
  // The cell stays null when the active layout is of another class or has no thumbnail holder, and
  // that null is passed on to GetThumbnail.
  TkvSelectorImageCell* Cell = L && L->ThumbHolder() ? L->ThumbHolder()->Thumbnail() : nullptr;
  const int64_t SlideRowID = TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide ? TrueRowID : 0;
  DS->GetThumbnail(ThumbnailBuilder(), Cell, TrueRowID, RowID, PresRowID, SlideRowID, ThumbWidth, ThumbHeight, DataSet);
}

void TkvDataSourceSlideSchedule::ThreadBuildImage(TkvSlideThumbnailBuilderHandle* Sender,
                                                  TkvSlideThumbnailInfo* ThumbnailInfo) {
  TkvDataSourceSchedule* DS = ScheduleSourceOf(FSlideSelector->ScheduleSelector());
  if (!DS || !ThumbnailInfo) return;
  // The size comes from this selector, not from the schedule list, whose source does the building.
  int32_t Width = 0, Height = 0;
  FSlideSelector->GetThumbnailSize(Width, Height);
  DS->OnThreadBuildImage(Sender, ThumbnailInfo, Width, Height);
}

// --- TkvSlideSelectorSchedule ---------------------------------------------------------------------

TkvSlideSelectorSchedule::TkvSlideSelectorSchedule(TComponent* AOwner) : TkvSlideSelectorBase(AOwner) {
  FIconCentering = false;
  FIconSpreadPadding = true;
  SetNoSelectionValid(true);
  SetEditorMode(emPartial);
  SetDragDropNoSelect(true);
}

// Detaching comes first because it stops the refresh thread through the data source, which must
// still exist at that point.
TkvSlideSelectorSchedule::~TkvSlideSelectorSchedule() {
  SetScheduleSelector(nullptr);
  FreeDataSource();
}

void TkvSlideSelectorSchedule::SetScheduleSelector(TkvScheduleSelector* Value) {
  TkvScheduleSelector* Old = FScheduleSelector.load();
  if (Value == Old) return;
  // The thread reads the list pointer through LoadDataOnThread, so it has to stop before the
  // pointer changes and the old list is let go.
  if (FDataSource) FDataSource->StopRefreshThread();
  if (Old) {
    Old->RemoveConnection(MsgHandle());
    Old->RemoveFreeNotification(this);
  }
  FScheduleSelector.store(Value);
  if (Value) {
    Value->AddConnection(MsgHandle());
    // The free notification is what brings the list's destruction to Notification, where the
    // pointer is cleared.
    static_cast<TComponent*>(Value)->FreeNotification(this);
    // The thumbnails come from the builder the schedule list takes its handle from.
    if (!ThumbnailBuilderOwner()) SetThumbnailBuilderOwner(Value->ThumbnailBuilder());
  }
  // Forgetting the item and its hash matters because Refresh skips a pair it already shows, and
  // the same pair on another list may stand for other rows.
  FPresRowID = 0;
  FHash.clear();
}

void TkvSlideSelectorSchedule::Notification(TComponent* AComponent, TOperation Operation) {
  TkvSlideSelectorBase::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FScheduleSelector.load()) {
    // The schedule list is being freed (its own part is gone already): its connections go with
    // it, so it is not called.
    if (FDataSource) FDataSource->StopRefreshThread();
    FScheduleSelector.store(nullptr);
    FPresRowID = 0;
    FHash.clear();
  }
}

void TkvSlideSelectorSchedule::Refresh(int64_t aPresRowID, const String& aHash) {
  TkvScheduleSelector* S = FScheduleSelector.load();
  assert(S && "Refresh without a schedule list");
  if (!S) return;
  // The size is passed on before the test below, so a new output size takes effect even if the
  // item is unchanged.
  SetOutputSize(S->OutputSize());
  // Both parts have to match to skip the reload: the same item with a new hash is read again.
  if (aPresRowID == FPresRowID && aHash == FHash) return;
  FPresRowID = aPresRowID;
  FHash = aHash;
  RefreshDataInline(nullptr);
}

// Gives 0 when there is no schedule source and for a row that is not a slide record, so callers
// must take 0 as no slide.
int64_t TkvSlideSelectorSchedule::SlideNumToRowID(int32_t Index) {
  TkvDataSourceSchedule* DS = ScheduleSourceOf(FScheduleSelector.load());
  if (!DS) return 0;
  const int64_t RowID = DS->GetSlideNodeRowID(FPresRowID, Index);
  return TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide
             ? TkvDataSourceSchedule::GetTrueRowID(RowID)
             : 0;
}

TkvDataSourceSelector* TkvSlideSelectorSchedule::CreateDataSource() {
  auto* DS = new TkvDataSourceSlideSchedule(this);
  // This is a second, typed pointer to the object passed to SetDataSource, not another owner.
  // FreeDataSource clears it before the base ends the data source, so it is never left pointing to
  // a freed object.
  FDataSourceSlideSchedule = DS;
  SetDataSource(DS);
  return DS;
}

void TkvSlideSelectorSchedule::FreeDataSource() {
  FDataSourceSlideSchedule = nullptr;
  TkvSlideSelectorBase::FreeDataSource();
}

void TkvSlideSelectorSchedule::HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  TkvSlideSelectorBase::HandleSelectorMessage(Msg);
  // The base handles the message first, and only then is the thumbnail handle reset.
  if (Msg->Msg() == KVSELECTOR_MSG_STOP_REFRESH_THREAD)
    if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) H->Reset(true);
}
