/*
 * Keeps a list control's selection, scroll position and sort in step with a data source whose rows
 * get replaced. Refresh requests gather in FWantRefreshOptions and go out through DoRefresh, or
 * wait for DoEndUpdate while an update is running. New rows enter at DataChanged and pass through
 * NewDataApplied to ApplyNewData, which saves the old state, swaps the data and lets
 * RestoreSelection find the same rows again by row ID. Row positions are one-based and 0 stands
 * for no row. Queued messages, start and stop, deletion and the popup menu build on these same
 * steps.
 */
#include "KVctrl.BaseSelector.FMX.h"

#include <mutex>
#include <utility>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.Messages.FMX.h"
#include "KV.SQLFilter.h"
#include "KV.SelectorNodes.h"
#include "System.Messaging.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SSelectorMenuView{u"SSelectorMenuView", u"&View"};
const TResStringRec SSelectorMenuSortBy{u"SSelectorMenuSortBy", u"&Sort by"};
const TResStringRec SSelectorMenuRefresh{u"SSelectorMenuRefresh", u"&Refresh"};
const TResStringRec SSelectorMenuAscending{u"SSelectorMenuAscending", u"&Ascending"};
const TResStringRec SSelectorMenuDescending{u"SSelectorMenuDescending", u"&Descending"};

// The deferred messages of the lists, at most one per handle, in the order their handles
// first deferred one. GDeferLock guards GDeferred.
std::atomic<bool> GMessagesDeferred{false};
// A function-local static is built on first use, so the lock exists even if a message is deferred
// during static initialisation. It is recursive so that a thread already holding it can defer or
// flush again without blocking itself.
std::recursive_mutex& DeferLock() {
  static std::recursive_mutex Lock;
  return Lock;
}
std::vector<Ref<IkvMsgHandleMsg>>& Deferred() {
  static std::vector<Ref<IkvMsgHandleMsg>> List;
  return List;
}

// A text of exactly "*" or "%" finds everything: it is no search.
bool IsNoSearch(const String& Text) { return Text == u"*" || Text == u"%"; }

}  // namespace

TkvBaseSelector::TkvBaseSelector(TComponent* AOwner)
    : TStyledControl(AOwner), FStates(std::make_unique<TkvSelectorStates>()) {
  // UpdateBookMarks and ClearBookMarks both leave this flag as set here.
  FSelectedBookMark.SelectableOnly = true;
  FLayoutList = std::make_unique<TkvBSLayoutList>(this);
  FHScrollBarInfo = std::make_unique<TkvSelectorScrollBarInfo>(this);
  FVScrollBarInfo = std::make_unique<TkvSelectorScrollBarInfo>(this);
  // One byte is what ClearSelectedItems also makes for an empty list: 0 / 8 + 1.
  FSelectedItems.resize(1);
  SetAutoCapture(true);
  SetCanFocus(true);
  CreateTimers();
  ConnectPaintHandlers();
  // The handler captures this, so the destructor has to remove the handle before the object goes.
  // The same holds for the two subscriptions below.
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { HandleSelectorMessage(Msg); });
  TMessageManager& M = TMessageManager::DefaultManager();
  FSizeBeginID = M.SubscribeToMessage<TkvMessageSizeBegin>([this](TObject*, TMessageBase*) {
    // Sizing can nest. The scroll index is noted at the outermost begin, before any realigning can
    // move it.
    if (FSizing == 0) FSizeScrollIndex = FScrollIndex;
    ++FSizing;
  });
  FSizeEndID = M.SubscribeToMessage<TkvMessageSizeEnd>([this](TObject*, TMessageBase*) {
    if (FSizing == 0) return;
    // Only the end that brings the count to 0 does the postponed realign: after begin, begin, end
    // the count is 1 and nothing happens; the next end realigns once. An end without a begin was
    // dropped above, so the count stays at 0 or more.
    if (--FSizing > 0 || !FWantFullRealign) return;
    FWantFullRealign = false;
    if (FActiveLayout) FActiveLayout->ReAlign();
    // The header moves against the scroll value to stay above its columns: scrolled by 120, it
    // sits at X = -120.
    if (FHeader) FHeader->Position()->SetX(-FHScrollBarInfo->Value());
  });
}

TkvBaseSelector::~TkvBaseSelector() {
  TMessageManager& M = TMessageManager::DefaultManager();
  M.Unsubscribe<TkvMessageSizeBegin>(FSizeBeginID);
  M.Unsubscribe<TkvMessageSizeEnd>(FSizeEndID);
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  UnlinkSearchLocator();
  SetHeader(nullptr);
  // The layouts leave the list as they go: they find it gone.
  FActiveLayout = nullptr;
  // Moving the list out first makes FLayoutList null while the layouts are destroyed, so one that
  // wants to leave the list does not change it in the middle of its own destruction.
  std::unique_ptr<TkvBSLayoutList> Layouts = std::move(FLayoutList);
  Layouts.reset();
}

// Gives null without a data source, but an empty list for a source without rows. Callers own the
// result.
std::unique_ptr<TkvInt64List> TkvBaseSelector::BuildAllRowIDList() const {
  if (!FDataSource) return nullptr;
  auto List = std::make_unique<TkvInt64List>();
  const int32_t Count = FDataSource->GetRecordCount();
  for (int32_t Index = 1; Index <= Count; ++Index) List->Add(FDataSource->GetRowID(Index));
  return List;
}

// Collects positions, not row IDs, in ascending order. They hold only until the rows change;
// BuildSelectionOrderedList gives the IDs in the same order.
std::unique_ptr<TkvInt32List> TkvBaseSelector::BuildSelectionOrderedIndexList() const {
  if (!FDataSource) return nullptr;
  auto List = std::make_unique<TkvInt32List>();
  const int32_t Count = FDataSource->GetRecordCount();
  for (int32_t Index = 1; Index <= Count; ++Index)
    if (GetSelected(Index)) List->Add(static_cast<uint32_t>(Index));
  return List;
}

String TkvBaseSelector::GetSelectedWhereSQL() const {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  // Without a data source the filter is built from an empty list, as it is when nothing is
  // selected.
  if (!IDs) IDs = std::make_unique<TkvInt64List>();
  return IDListToSQLFilter(*IDs, u"rowid");
}

// Keeps the data of one row, known by FFieldDataSetIndex, so repeated reads of it do not go to the
// data source. The returned field belongs to FFieldDataSet and its contents change when another
// row is asked for.
TkvField* TkvBaseSelector::RowField(int32_t Index, const String& FieldName) {
  if (!FFieldDataSet) FFieldDataSet = std::make_unique<TkvDataSet>();
  if (Index != FFieldDataSetIndex) {
    // Cleared before the range check, so an index outside 1 to the record count leaves an empty
    // set and not the previous row's values.
    FFieldDataSet->ClearData();
    if (FDataSource && Index >= 1 && Index <= FDataSource->GetRecordCount()) {
      TStringList Fields;
      Fields.Add(FieldName);
      FDataSource->PrepareRowData(Index, &Fields, FFieldDataSet.get());
    }
    FFieldDataSetIndex = Index;
  }
  return FFieldDataSet->FindField(FieldName);
}

// With a null DataSet, the set filled by RowField is written, so RowField must have been called
// for this same Index before. Returns false if there is no source or no set to write.
bool TkvBaseSelector::SetRowData(int32_t Index, TkvBaseDataSet* DataSet) {
  if (!FDataSource) return false;
  if (!DataSet) DataSet = FFieldDataSet.get();
  if (!DataSet) return false;
  return FDataSource->UpdateRowData(DataSet, FDataSource->GetRowID(Index));
}

void TkvBaseSelector::ExpandAllItems() {
  if (FDataSource) FDataSource->ExpandCollapseAllItems(false);
}

void TkvBaseSelector::CollapseAllItems() {
  if (FDataSource) FDataSource->ExpandCollapseAllItems(true);
}

// Takes ownership of Value, which may be null. The old source lives on in Old until the function
// returns, so it is destroyed after the new one is in place and the selection is sized for it.
void TkvBaseSelector::SetDataSource(TkvDataSourceSelector* Value) {
  std::unique_ptr<TkvDataSourceSelector> Old = std::move(FDataSource);
  FDataSource.reset(Value);
  if (FDataSource) FDataSource->FSelector = this;
  ClearSelectedItems();
  FSelectedIndex = 0;
}

// --- Selection --------------------------------------------------------------------------------

bool TkvBaseSelector::GetSelected(int32_t Index) const {
  // The size test covers whole bytes: with 10 rows there are 2 bytes, so indexes up to 16 pass it.
  // Bits beyond the last row simply stay 0 as long as nobody sets them.
  if (Index <= 0 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return false;
  // In single selection the focused row is the selection, and the bits are not consulted.
  if (!FMultiSelect) return Index == FSelectedIndex;
  return (FSelectedItems[(Index - 1) / 8] & (1u << ((Index - 1) % 8))) != 0;
}

// Item 10 is bit 1 of byte 1, as (10 - 1) / 8 = 1 and (10 - 1) % 8 = 1. This changes the bit and
// the count but not FSelectedIndex, so in single selection the caller has to set that as well.
void TkvBaseSelector::SetSelected(int32_t Index, bool Value) {
  if (Index <= 0 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return;
  uint8_t& Byte = FSelectedItems[(Index - 1) / 8];
  const uint8_t Bit = static_cast<uint8_t>(1u << ((Index - 1) % 8));
  // Setting a bit to the value it already has must not reach the counter, or FSelectedCount would
  // drift from the number of bits set.
  if (((Byte & Bit) != 0) == Value) return;
  if (Value) {
    Byte |= Bit;
    ++FSelectedCount;
  } else {
    Byte &= static_cast<uint8_t>(~Bit);
    --FSelectedCount;
  }
}

// Also resizes the bits to the current record count, so it has to run after the rows change and
// before any SetSelected. FSelectedIndex is left for the caller to handle.
void TkvBaseSelector::ClearSelectedItems() {
  const int32_t Count = FDataSource ? FDataSource->GetRecordCount() : 0;
  FSelectedItems.assign(static_cast<size_t>(Count / 8) + 1, 0);
  FSelectedCount = 0;
}

std::unique_ptr<TkvInt64List> TkvBaseSelector::BuildSelectionOrderedList() const {
  if (!FDataSource) return nullptr;
  auto List = std::make_unique<TkvInt64List>();
  const int32_t Count = FDataSource->GetRecordCount();
  for (int32_t Index = 1; Index <= Count; ++Index)
    if (GetSelected(Index)) List->Add(FDataSource->GetRowID(Index));
  return List;
}

// Gives null only without a data source; no selection gives an empty list. Single selection takes
// the row from FSelectedIndex and spares the walk over all rows.
std::unique_ptr<TkvBucketList> TkvBaseSelector::BuildSelectionList() const {
  if (!FDataSource) return nullptr;
  auto List = std::make_unique<TkvBucketList>(FMultiSelect ? FSelectedCount : 1, 16);
  const int32_t Count = FDataSource->GetRecordCount();
  if (!FMultiSelect) {
    if (FSelectedIndex > 0 && FSelectedIndex <= Count) List->Add(FDataSource->GetRowID(FSelectedIndex));
    return List;
  }
  for (int32_t Index = 1; Index <= Count; ++Index)
    if (GetSelected(Index)) List->Add(FDataSource->GetRowID(Index));
  return List;
}

void TkvBaseSelector::ClearBookMarks() {
  FScrollBookMark.Index = 0;
  FScrollBookMark.RowID = 0;
  FSelectedBookMark.Index = 0;
  FSelectedBookMark.RowID = 0;
}

void TkvBaseSelector::UpdateBookMarks() {
  if (!FDataSource) return;
  // MakeBookMark's result overwrites the whole bookmark, so the flag is saved here and put back
  // afterwards.
  const bool SelectableOnly = FSelectedBookMark.SelectableOnly;
  FScrollBookMark = FDataSource->MakeBookMark(FScrollIndex);
  FSelectedBookMark = FDataSource->MakeBookMark(FSelectedIndex);
  FSelectedBookMark.SelectableOnly = SelectableOnly;
}

// --- What is shown ----------------------------------------------------------------------------

void TkvBaseSelector::SetSearchText(const String& Value, int32_t Flag) {
  // A search for "*" is stored as an empty text, while "*abc" is kept as it is.
  FSearchText = IsNoSearch(Value) ? String() : Value;
  FSearchFlag = Flag;
  RefreshSearch();
}

// Resets the load context along with the ID, but asks for no refresh; that is up to the caller.
void TkvBaseSelector::SetLibraryID(int32_t Value) noexcept {
  FLibraryID = Value;
  FCollectionLoadCtx = clcAll;
}

void TkvBaseSelector::SetCollectionID(int64_t Value) noexcept {
  FCollectionID = Value;
  FCollectionLoadCtx = clcAll;
}

// --- Refresh ----------------------------------------------------------------------------------

void TkvBaseSelector::RefreshData() {
  if (IsUpdating() || FInEditData) {
    FWantRefreshOptions.Include(sroData);
    return;
  }
  DoRefresh(TkvSelectorRefreshOptions{sroData});
}

void TkvBaseSelector::RefreshCollection() {
  if (IsUpdating() || FInEditData) {
    FWantRefreshOptions.Include(sroCollection);
    return;
  }
  DoRefresh(TkvSelectorRefreshOptions{sroCollection});
}

void TkvBaseSelector::RefreshSort() {
  // Set before the early return, so a postponed sort still asks for scrolling. ApplyNewData reads
  // the flag and clears it once the new rows are in.
  FWantSelectionScroll = true;
  if (IsUpdating()) {
    FWantRefreshOptions.Include(sroSort);
    return;
  }
  DoRefresh(TkvSelectorRefreshOptions{sroSort});
}

void TkvBaseSelector::RefreshSearch() {
  if (IsUpdating()) {
    FWantRefreshOptions.Include(sroSearch);
    return;
  }
  DoRefresh(TkvSelectorRefreshOptions{sroSearch});
}

// Adds Option to whatever is pending and sends it all as one request: a noted sort followed by a
// data refresh asks for both together. An empty Option sends just the pending ones. Without a data
// source the pending options stay noted.
void TkvBaseSelector::DoRefresh(TkvSelectorRefreshOptions Option) {
  if (!FDataSource) return;
  FWantRefreshOptions += Option;
  FWantDataChange = false;
  const TkvSelectorRefreshOptions Options = FWantRefreshOptions;
  FDataSource->RequestRefresh(Options, false);
  FWantRefreshOptions = TkvSelectorRefreshOptions();
}

// Takes ownership of SelectionList, which may be null to keep the present selection. Unlike
// RefreshData it does not wait for an update or edit to end.
void TkvBaseSelector::RefreshDataInline(TkvBucketList* SelectionList) {
  std::unique_ptr<TkvBucketList> Owned(SelectionList);
  if (!FDataSource) return;
  if (Owned) {
    // With a row ID of 0, RestoreSelection cannot find the old focused row and focuses the first
    // row of the given list instead.
    FSelectedBookMark.RowID = 0;
    FInlineSelectionList = std::move(Owned);
  }
  TkvSelectorRefreshOptions Options = FWantRefreshOptions;
  // Cleared before the request, so options noted while the request runs are kept for later.
  FWantRefreshOptions = TkvSelectorRefreshOptions();
  FWantDataChange = false;
  Options.Include(sroData);
  FDataSource->RequestRefresh(Options, true);
}

// --- New data ---------------------------------------------------------------------------------

void TkvBaseSelector::DataChanged(TkvDataSourceData* NewData) {
  std::unique_ptr<TkvDataSourceData> Owned(NewData);
  if (FDataSource && FDataSource->FNewData.get() != NewData) FDataSource->FNewData.reset();
  if (IsUpdating()) {
    if (!FDataSource) return;
    FDataSource->FNewData = std::move(Owned);
    FWantDataChange = true;
    return;
  }
  FWantDataChange = false;
  NewDataApplied(Owned.release());
}

void TkvBaseSelector::NewDataApplied(TkvDataSourceData* Data) {
  std::unique_ptr<TkvBucketList> Selection;
  // -1 means no particular row is wanted. Otherwise FNextRowID wins over the inline list and is
  // used once: with 42, the selection becomes that single row, the inline list is dropped and the
  // field returns to -1.
  if (FNextRowID == -1) {
    Selection = std::move(FInlineSelectionList);
  } else {
    Selection = std::make_unique<TkvBucketList>(1, 16);
    Selection->Add(FNextRowID);
    FNextRowID = -1;
    FInlineSelectionList.reset();
  }
  ApplyNewData(Data, Selection);
}

// Hands the current data back to ApplyNewData, which then sees the same pointer, skips the swap
// and only restores the selection on the changed rows. Owned frees the list if it was not taken.
void TkvBaseSelector::ReselectAfterExpand(TkvBucketList* Selection) {
  std::unique_ptr<TkvBucketList> Owned(Selection);
  ApplyNewData(FDataSource ? FDataSource->Data() : nullptr, Owned);
}

// With shared library settings, all libraries use one key and thus one stored state; otherwise
// each collection has its own. A LibraryID of -1 marks data that is not a library.
int64_t TkvBaseSelector::SelectorStateKey(const TkvDataSourceData& Data) const {
  if (Data.LibraryID != -1 && FSettingsSaveFlags.Contains(sfShareLibSettings))
    return GetLibraryCollectionIDs(FLibraryResourceType).RowIDLibrary;
  return Data.CollectionID;
}

// Settings and layout are shared independently, so the two IDs can differ: with only
// sfShareColLayout set, a collection keeps its own SettingsID but uses the common layout ID.
void TkvBaseSelector::GetSettingsIDs(int32_t aLibraryID, int64_t aCollectionID, int64_t& SettingsID,
                                     int64_t& LayoutSettingsID) const {
  const TkvLibrarySelectorRowIDConsts IDs = GetLibraryCollectionIDs(FLibraryResourceType);
  SettingsID = aCollectionID;
  LayoutSettingsID = aCollectionID;
  if (aLibraryID == -1) {
    if (FSettingsSaveFlags.Contains(sfShareColSettings)) SettingsID = IDs.RowIDCollections;
    if (FSettingsSaveFlags.Contains(sfShareColLayout)) LayoutSettingsID = IDs.RowIDCollections;
  } else {
    if (FSettingsSaveFlags.Contains(sfShareLibSettings)) SettingsID = IDs.RowIDLibrary;
    if (FSettingsSaveFlags.Contains(sfShareLibLayout)) LayoutSettingsID = IDs.RowIDLibrary;
  }
}

// Hands State over to FStates, so the caller's pointer is null afterwards. If Data or State is
// null, nothing is stored and the pointer stays as it was.
void TkvBaseSelector::StoreSelectorState(TkvDataSourceData* Data, std::unique_ptr<TkvSelectorState>& State) {
  if (!Data || !State) return;
  const int64_t Key = SelectorStateKey(*Data);
  State->RecID = Key;
  const int32_t I = FStates->IndexOf(Key);
  if (I >= 0)
    FStates->Put(I, State.release());
  else
    FStates->Add(State.release());
  SaveSettings(Data);
}

std::unique_ptr<TkvSelectorState> TkvBaseSelector::CreateSelectorState() {
  auto State = std::make_unique<TkvSelectorState>();
  State->RecID = -1;
  State->SelectedRecIDs = BuildSelectionList();
  // Guarantees a list, even an empty one, so code using the state need not tell no list from no
  // selection.
  if (!State->SelectedRecIDs) State->SelectedRecIDs = std::make_unique<TkvBucketList>(0, 16);
  State->ScrollBookMark = FScrollBookMark;
  State->SelectedBookMark = FSelectedBookMark;
  State->ScrollOffset = FScrollOffset;
  State->ScrollIndex = FScrollIndex;
  return State;
}

void TkvBaseSelector::ApplySelectorState(TkvSelectorState* State) {
  if (!FDataSource || !State) return;
  RestoreSelection(State, false, State->ScrollIndex, nullptr, FDataSource->Data());
}

void TkvBaseSelector::AdaptSharedSelectorState(TkvDataSourceData*, TkvSelectorState*) {}

std::unique_ptr<TkvSelectorState> TkvBaseSelector::GetSelectorStateFor(TkvDataSourceData* NewData, TkvDataSourceData*,
                                                                       const TkvSelectorBookMark& ScrollBookMark,
                                                                       const TkvSelectorBookMark& SelectedBookMark) {
  const int64_t Key = SelectorStateKey(*NewData);
  const int32_t I = FStates->IndexOf(Key);
  std::unique_ptr<TkvSelectorState> State;
  // For a key not met before, the sort fields of the current bookmarks are kept but the row IDs
  // are zeroed, so RestoreSelection does not match rows by IDs from another collection.
  if (I < 0) {
    State = std::make_unique<TkvSelectorState>();
    State->ScrollBookMark = ScrollBookMark;
    State->ScrollBookMark.RowID = 0;
    State->SelectedBookMark = SelectedBookMark;
    State->SelectedBookMark.RowID = 0;
  } else {
    TkvSelectorState* Stored = FStates->Get(I);
    if (NewData->LibraryID != -1 && FSettingsSaveFlags.Contains(sfShareLibSettings))
      AdaptSharedSelectorState(NewData, Stored);
    // Works on a copy: ApplyNewData may replace the selection in it, and the stored state must not
    // change with that.
    State = Stored->Clone();
  }
  // A position noted earlier may belong to another row by now, so no index is carried over.
  State->ScrollBookMark.Index = 0;
  State->SelectedBookMark.Index = 0;
  int64_t SettingsID = 0;
  int64_t LayoutSettingsID = 0;
  GetSettingsIDs(NewData->LibraryID, NewData->CollectionID, SettingsID, LayoutSettingsID);
  LoadLayoutSettings(LayoutSettingsID);
  return State;
}

// Takes ownership of NewData unless it is the data already in use, and moves Selection out if
// there is something to apply. Without new data or a data source, only the focus is reset.
void TkvBaseSelector::ApplyNewData(TkvDataSourceData* NewData, std::unique_ptr<TkvBucketList>& Selection) {
  const int32_t PrevScrollIndex = FScrollIndex;
  std::unique_ptr<TkvSelectorState> State;
  std::unique_ptr<TkvDataSourceData> Old;
  TkvDataSourceData* OldData = nullptr;
  // Noted now because Selection is moved away further down and would then look as if none had been
  // given.
  const bool Given = Selection != nullptr;
  if (NewData && FDataSource) {
    State = CreateSelectorState();
    OldData = FDataSource->Data();
    if (NewData != OldData) {
      if (OldData->CollectionID != NewData->CollectionID) {
        // The old state must be stored while OldData is still the current data and before State is
        // replaced. The sort is then set from the new data, as RestoreSelection compares the
        // bookmarks with the source's sort.
        StoreSelectorState(OldData, State);
        State = GetSelectorStateFor(NewData, OldData, FScrollBookMark, FSelectedBookMark);
        FDataSource->SetSortField(NewData->SortField);
        FDataSource->SetSortOrder(NewData->SortOrder);
        State->ScrollIndex = PrevScrollIndex;
      } else if (OldData->RootNode && NewData->RootNode) {
        // Same collection: the new tree takes over the flags of the old one while both still
        // exist.
        NewData->RootNode->AssignFlags(*OldData->RootNode);
      }
      Old = FDataSource->SwapData(std::unique_ptr<TkvDataSourceData>(NewData));
      // Old keeps the previous rows alive until RestoreSelection is done, since IndexFromBookMark
      // is given both sets.
      OldData = Old.get();
    } else {
      OldData = nullptr;
    }
    if (Selection) State->SelectedRecIDs = std::move(Selection);
  } else {
    if (NewData && (!FDataSource || NewData != FDataSource->Data())) delete NewData;
    FSelectedIndex = 0;
    FLastMouseRowID = 0;
  }
  // The same index can now mean another row, so RowField must fetch anew.
  FFieldDataSetIndex = -1;
  if (State) {
    RestoreSelection(State.get(), Given || FWantSelectionScroll, PrevScrollIndex, OldData, FDataSource->Data());
    FWantSelectionScroll = false;
    Old.reset();
    FDataSource->FreeTempLookUpLists();
    State.reset();
    // The prompt follows whether the list is empty now.
    UpdateTextPrompt();
    if (FOnDataChange) FOnDataChange(this);
  }
}

// Walks the rows once to find the top row, the selected rows and the focused row by ID, then falls
// back on the bookmarks for what was not found. State's list is only read.
void TkvBaseSelector::RestoreSelection(TkvSelectorState* State, bool ScrollToSelection, int32_t PrevScrollIndex,
                                       TkvDataSourceData* OldData, TkvDataSourceData* NewData) {
  const TkvSelectorBookMark ScrollBM = State->ScrollBookMark;
  const TkvSelectorBookMark SelectedBM = State->SelectedBookMark;
  FScrollOffset = State->ScrollOffset;
  FScrollIndex = State->ScrollIndex;
  // Read before FSelectedIndex changes: a list that had a focused row should get one again, even
  // if that row is gone.
  const bool HadFocus = FSelectedIndex > 0;
  ClearSelectedItems();
  const int32_t Count = FDataSource->GetRecordCount();
  // The old top row is worth finding only under the same sort; in another order, following it
  // would jump to an unrelated place.
  const bool SameSort =
      ScrollBM.SortField == FDataSource->SortField() && ScrollBM.SortOrder == FDataSource->SortOrder();
  bool ScrollFound = false;
  int32_t Focus = 0;
  int32_t FirstSelected = 0;
  const TkvBucketList* Saved =
      State->SelectedRecIDs && State->SelectedRecIDs->Count() > 0 ? State->SelectedRecIDs.get() : nullptr;
  // Every item is looked up: in a set of about one value per bucket, most look-ups of the
  // items that were not selected end at an empty bucket.
  std::unique_ptr<TkvBucketList> Spread;
  if (Saved) {
    Spread = std::make_unique<TkvBucketList>(Saved->Count(), 1);
    for (const TkvBucket& B : Saved->Buckets())
      for (int32_t I = 0; I < B.Count; ++I) Spread->Add(B.Items[static_cast<size_t>(I)]);
  }
  const TkvBucketList* IDs = Spread.get();
  for (int32_t Index = 1; Index <= Count; ++Index) {
    const int64_t RowID = FDataSource->GetRowID(Index);
    if (!ScrollFound && SameSort && ScrollBM.RowID != 0 && RowID == ScrollBM.RowID) {
      FScrollIndex = Index;
      ScrollFound = true;
    }
    if (IDs && IDs->Exists(RowID)) {
      SetSelected(Index, true);
      if (FirstSelected == 0) FirstSelected = Index;
    }
    if (Focus == 0 && SelectedBM.RowID != 0 && RowID == SelectedBM.RowID) Focus = Index;
  }
  // The focused row itself is gone or unknown, so the first of the selected rows that still exists
  // takes the focus.
  if (IDs && Focus == 0) Focus = FirstSelected;
  // The row itself was not found, so the data source works out a position from the bookmark and
  // both data sets. The offset restarts at the layout's top padding, as the old one belonged to
  // another row.
  if (!ScrollFound && SameSort) {
    const int32_t I = FDataSource->IndexFromBookMark(ScrollBM, OldData, NewData);
    if (I > 0) {
      FScrollIndex = I;
      FScrollOffset = FActiveLayout ? FActiveLayout->Padding()->Top() : 0.0f;
      ScrollFound = true;
    }
  }
  // The bar follows the top item found.
  if (ScrollFound && FActiveLayout) {
    FActiveLayout->InvalidateDims();
    FActiveLayout->UpdateDims();
  }
  if (Focus != 0) {
    FSelectedIndex = Focus;
    // Needed even if the loop selected other rows: the focused row is always part of the
    // selection. Calling it for a row already selected changes nothing.
    SetSelected(Focus, true);
  } else if (ScrollToSelection || HadFocus || !FNoSelectionValid) {
    FSelectedIndex = 0;
    int32_t I = FDataSource->IndexFromBookMark(SelectedBM, OldData, NewData);
    // Forces the result into the rows there are: with 5 rows, 0 becomes 1 and 7 becomes 5. An
    // empty list gives 0 and selects nothing.
    if (I == 0 && Count > 0) I = 1;
    if (I > Count) I = Count;
    if (I > 0 && FDataSource->CanSelect(I)) {
      ClearSelectedItems();
      FSelectedIndex = I;
      SetSelected(I, true);
    }
  }
  FLastMouseRowID = FSelectedIndex > 0 ? FDataSource->GetRowID(FSelectedIndex) : 0;
  // Scrolling the focused item or the top item into view is the layout's (ScrollToSelection,
  // PrevScrollIndex); without one the top item is kept as found.
  (void)ScrollToSelection;
  (void)PrevScrollIndex;
}

// --- Updates and messages ---------------------------------------------------------------------

void TkvBaseSelector::DoEndUpdate() {
  TStyledControl::DoEndUpdate();
  if (FWantLayoutChanged) LayoutChanged();
  if (!FWantRefreshOptions.Empty()) DoRefresh(TkvSelectorRefreshOptions());
  if (FDataSource && FDataSource->FNewData) {
    // Released first because DataChanged takes ownership; otherwise two owners would free the same
    // set.
    TkvDataSourceData* Parked = FDataSource->FNewData.release();
    DataChanged(Parked);
  }
  if (FWantReAlign) UpdateLayoutFull();
  if (FWantCheckDims) {
    if (FActiveLayout)
      FActiveLayout->UpdateDims();
    else
      FWantCheckDims = false;
  }
}

void TkvBaseSelector::HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  switch (Msg->Msg()) {
    case KVSELECTOR_MSG_REALIGN:
      if (FActiveLayout) FActiveLayout->ReAlign();
      break;
    case KVSELECTOR_MSG_REFRESH_DATA: RefreshData(); break;
    case KVSELECTOR_MSG_REVISION_CHANGED:
      // Of the messages here, only this one can be deferred. FlushDeferredSelectorMessages queues
      // it again later with the same parameters.
      if (SelectorMessagesDeferred()) {
        DeferSelectorMessage(Msg);
        break;
      }
      if (FDataSource) {
        ClearThumbnailCache(true);
        FDataSource->RevisionChanged(Msg->wParam(), Msg->lParam());
      }
      break;
    case KVSELECTOR_MSG_INIT: DoInitSelector(); break;
    case KVSELECTOR_MSG_STOP_REFRESH_THREAD:
      if (FDataSource) FDataSource->StopRefreshThread();
      break;
    default: break;
  }
}

// --- Deferred messages ------------------------------------------------------------------------

bool SelectorMessagesDeferred() noexcept { return GMessagesDeferred.load(); }

void SetSelectorMessagesDeferred(bool Value) noexcept { GMessagesDeferred.store(Value); }

// Replaces in place: A1, B1, A2 leaves A2, B1, so the newest message of a handle is kept at the
// handle's first position.
void DeferSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  if (!Msg) return;
  std::lock_guard<std::recursive_mutex> Guard(DeferLock());
  std::vector<Ref<IkvMsgHandleMsg>>& List = Deferred();
  const Ref<IkvMsgHandle> Handle = Msg->Handle();
  for (Ref<IkvMsgHandleMsg>& Kept : List)
    if (Kept->Handle() == Handle) {
      Kept = Msg;
      return;
    }
  List.push_back(Msg);
}

void FlushDeferredSelectorMessages() {
  std::lock_guard<std::recursive_mutex> Guard(DeferLock());
  std::vector<Ref<IkvMsgHandleMsg>> List;
  // Swapping empties the shared list at once, so a message deferred while these are queued lands
  // in the shared list and not in the one being walked. The deferral flag is not touched: a
  // message handled while it is still set is deferred again.
  List.swap(Deferred());
  for (const Ref<IkvMsgHandleMsg>& M : List) TkvMsgHandler::Queue(M->Handle(), M->Msg(), M->wParam(), M->lParam());
}

// --- Life, commands -------------------------------------------------------------------------

void TkvBaseSelector::InitSelector() {
  if (!FInited) DoInitSelector();
}

void TkvBaseSelector::DeInitSelector() { DoDeInitSelector(); }

void TkvBaseSelector::ReInitSelector() {
  if (FInited) DeInitSelector();
  InitSelector();
}

void TkvBaseSelector::DoInitSelector() {
  if (FInited) return;
  // Set before the style lookup, so a call that comes back here during it returns at once.
  FInited = true;
  ApplyStyleLookup();
}

void TkvBaseSelector::DoDeInitSelector() {
  // Stopping gives up the data source too, so after ReInitSelector the rows have to be supplied
  // again.
  SetDataSource(nullptr);
  FInited = false;
}

int32_t TkvBaseSelector::GetCount() { return FDataSource ? FDataSource->GetRecordCount() : 0; }

bool TkvBaseSelector::CanDelete() { return FAllowsDelete && FSelectedCount > 0; }

// Deletes nothing here and reports false, so DeleteSelected then skips both the cache and the
// refresh.
bool TkvBaseSelector::DoDeleteSelected() { return false; }

bool TkvBaseSelector::DeleteSelected() {
  FProcessingDeleteSelected = true;
  bool Deleted = false;
  try {
    Deleted = DoDeleteSelected();
  } catch (...) {
    // The flag must not stay set if the deletion throws; the exception itself goes on to the
    // caller.
    FProcessingDeleteSelected = false;
    throw;
  }
  FProcessingDeleteSelected = false;
  if (Deleted) {
    // Has to come before the refresh, which may replace the rows and selection that the IDs are
    // read from.
    if (std::unique_ptr<TkvBucketList> IDs = BuildSelectionList()) ClearThumbnailCache(*IDs);
    RefreshDataInline(nullptr);
  }
  return Deleted;
}

bool TkvBaseSelector::CanDragLow() { return FCanDrag; }

void TkvBaseSelector::BeginCollectionChange() {
  // A second begin must not save again: the control is disabled by then, and EndCollectionChange
  // would restore that. Calls do not nest, so a single end closes the change.
  if (FInCollectionChange) return;
  FSavEnabled = Enabled();
  SetEnabled(false);
  FInCollectionChange = true;
}

void TkvBaseSelector::EndCollectionChange() {
  SetEnabled(FSavEnabled);
  FInCollectionChange = false;
}

void TkvBaseSelector::RefreshClick(TObject*) { RefreshData(); }

void TkvBaseSelector::SortOrderClick(TObject* Sender) {
  if (!FDataSource) return;
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  // The order items both have tag 0, so the caption tells them apart. Any sender whose text is not
  // the ascending caption means descending.
  const TkvSortOrder Order = Item && Item->Text() == LoadResString(SSelectorMenuAscending) ? soAscending : soDescending;
  FDataSource->SetSort(FDataSource->SortField(), Order);
}

void TkvBaseSelector::SortColumnClick(TObject* Sender) {
  auto* Item = dynamic_cast<TComponent*>(Sender);
  if (!FDataSource || !FActiveLayout || !Item) return;
  // The tag is the column index given by AppendPopupMenuItems. The columns may have changed since
  // the menu was built, hence the range check.
  const NativeInt I = Item->Tag();
  if (I < 0 || I >= FActiveLayout->ColumnCount()) return;
  const String Field = FActiveLayout->GetColumn(static_cast<int32_t>(I))->Name();
  TkvSortOrder Order = FDataSource->SortOrder();
  // Choosing the sorted column again flips its order, ascending to descending and back; another
  // column keeps the current order.
  if (SameText(Field, FDataSource->SortField())) Order = Order == soAscending ? soDescending : soAscending;
  FDataSource->SetSort(Field, Order);
  FActiveLayout->SetSortColumn(Field, Order);
}

namespace {

TMenuItem* FindByTag(TPopupMenu* Menu, NativeInt Tag) {
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (Menu->Items(I)->Tag() == Tag) return Menu->Items(I);
  return nullptr;
}

TMenuItem* AddItem(TFmxObject* Parent, TComponent* Owner, const String& Text, NativeInt Tag) {
  auto* Item = new TMenuItem(Owner);
  Item->SetText(Text);
  Item->SetTag(Tag);
  Parent->AddObject(Item);
  return Item;
}

// Relies on a deleted item leaving its parent, as FMX objects do; that is what makes the count
// fall and the loop end.
void EmptySubMenu(TMenuItem* Item) {
  while (Item->ItemsCount() > 0) delete Item->Items(Item->ItemsCount() - 1);
}

}  // namespace

// Can be called each time the menu opens: top-level items are found by tag and added once, while
// the submenus are emptied and refilled so that they show the present columns, sort and view.
void TkvBaseSelector::AppendPopupMenuItems(TPopupMenu* PopupMenu) {
  if (!PopupMenu || FPopupMenuOptions.Empty()) return;
  TComponent* Owner = PopupMenu->Owner();
  if (!FindByTag(PopupMenu, KVSELECTOR_MENU_TAG_SEPARATOR))
    AddItem(PopupMenu, Owner, u"-", KVSELECTOR_MENU_TAG_SEPARATOR);
  TMenuItem* View = FindByTag(PopupMenu, KVSELECTOR_MENU_TAG_VIEW);
  if (!View && FPopupMenuOptions.Contains(spmiView))
    View = AddItem(PopupMenu, Owner, LoadResString(SSelectorMenuView), KVSELECTOR_MENU_TAG_VIEW);
  TMenuItem* Sort = FindByTag(PopupMenu, KVSELECTOR_MENU_TAG_SORT);
  if (!Sort && FPopupMenuOptions.Contains(spmiSort))
    Sort = AddItem(PopupMenu, Owner, LoadResString(SSelectorMenuSortBy), KVSELECTOR_MENU_TAG_SORT);
  if (!FindByTag(PopupMenu, KVSELECTOR_MENU_TAG_REFRESH) && FPopupMenuOptions.Contains(spmiRefresh)) {
    TMenuItem* Refresh = AddItem(PopupMenu, Owner, LoadResString(SSelectorMenuRefresh), KVSELECTOR_MENU_TAG_REFRESH);
    Refresh->OnClick = [this](TObject* Sender) { RefreshClick(Sender); };
  }
  if (View) {
    EmptySubMenu(View);
    if (FViewPopupMenu)
      for (int32_t I = 0; I < FViewPopupMenu->ItemsCount(); ++I) {
        const TMenuItem* Src = FViewPopupMenu->Items(I);
        // The copy keeps the tag because the copied handler gets this item as its sender and may
        // read the tag from it.
        TMenuItem* Copy = AddItem(View, Owner, Src->Text(), Src->Tag());
        Copy->SetRadioItem(Src->RadioItem());
        Copy->SetIsChecked(Src->IsChecked());
        Copy->OnClick = Src->OnClick;
      }
  }
  if (Sort) {
    EmptySubMenu(Sort);
    bool Added = false;
    if (FActiveLayout)
      for (int32_t I = 0; I < FActiveLayout->ColumnCount(); ++I) {
        TkvSelectorColumn* C = FActiveLayout->GetColumn(I);
        if (!C->Options().Contains(hcoSortable)) continue;
        // The tag is the column index and not the menu position: if column 1 of 0 to 2 is not
        // sortable, the items carry 0 and 2.
        TMenuItem* Item = AddItem(Sort, Owner, C->Text(), I);
        Item->SetRadioItem(true);
        Item->SetIsChecked(FDataSource && SameText(C->Name(), FDataSource->SortField()));
        Item->OnClick = [this](TObject* Sender) { SortColumnClick(Sender); };
        Added = true;
      }
    // Without a sortable column the order items are left out and the submenu stays empty.
    if (Added) {
      AddItem(Sort, Owner, u"-", 0);
      const TkvSortOrder Order = FDataSource ? FDataSource->SortOrder() : soAscending;
      const std::pair<const TResStringRec*, TkvSortOrder> Orders[] = {{&SSelectorMenuAscending, soAscending},
                                                                      {&SSelectorMenuDescending, soDescending}};
      for (const auto& [Text, O] : Orders) {
        TMenuItem* Item = AddItem(Sort, Owner, LoadResString(*Text), 0);
        // A radio group of its own: checking an order must not uncheck the sorted column.
        Item->SetGroupIndex(1);
        Item->SetRadioItem(true);
        Item->SetIsChecked(Order == O);
        Item->OnClick = [this](TObject* Sender) { SortOrderClick(Sender); };
      }
    }
  }
  TkvMenuUtils::AutoLineReduction(PopupMenu);
}

float TkvBaseSelector::DefaultHeight() const {
  Ref<IFMXDefaultMetricsService> M;
  // Both tests are needed, as a platform can offer the service without a default size for edits.
  // Otherwise the height is 22.
  if (TPlatformServices::Current().SupportsPlatformService(M) && M->SupportsDefaultSize(TComponentKind::Edit))
    return static_cast<float>(M->GetDefaultSize(TComponentKind::Edit).cy);
  return 22.0f;
}

float TkvBaseSelector::CurrentScale() const {
  // A control that is not in a scene yet counts as unscaled.
  if (IScene* S = Scene()) return S->GetSceneScale();
  return 1.0f;
}
