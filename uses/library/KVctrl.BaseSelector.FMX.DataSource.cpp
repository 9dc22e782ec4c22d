// The data source of the lists: snapshots, the refresh thread, bookmarks and the node tree's
// commands.
#include "KVctrl.BaseSelector.FMX.h"

#include <mutex>
#include <utility>

#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KV.SelectorNodes.h"
#include "System.Classes.h"

// What a refresh thread and its passes share with the data source. Owner is cleared (under the
// refresh lock) when the thread is detached or the data source goes: a pass that ends later
// then frees its snapshot and changes nothing.
struct TkvDataSourceSelector::TRefreshLink {
  // Cleared and tested only under the refresh lock, so a pass that finds it set while holding the
  // lock can store into the data source before a detach gets in.
  TkvDataSourceSelector* Owner = nullptr;
  // Not owned here. An inline pass uses this pointer too: it works with this thread's abort flag
  // although it runs on another thread.
  TkvThreadLoopProc* Thread = nullptr;
};

namespace {

constexpr uint32_t kDestroyWait = 4000;
constexpr uint32_t kStopWait = 4000;
// StopRefreshThread first passes kStopWait to WaitForPause; this limit comes into play only when
// that fails and the thread is replaced.
constexpr uint32_t kReplaceWait = 1000;

// With Parent cleared, the snapshot's destructor deletes ExtraData itself instead of calling a
// data source that may no longer exist.
void FreeOrphanSnapshot(std::unique_ptr<TkvDataSourceData>& Data) {
  if (Data) Data->Parent = nullptr;
  Data.reset();
}

}  // namespace

// --- Snapshot, states -------------------------------------------------------------------------

TkvDataSourceData::~TkvDataSourceData() {
  // While Parent is set, the data source disposes of the extra data, so it must outlive the
  // snapshot. A snapshot that can outlive it has to go through FreeOrphanSnapshot.
  if (Parent) {
    Parent->FreeExtraData(this);
  } else {
    delete ExtraData;
    ExtraData = nullptr;
  }
}

TkvSelectorState::TkvSelectorState() : SelectedRecIDs(std::make_unique<TkvBucketList>(0, 16)) {}

TkvSelectorState::~TkvSelectorState() = default;

// Goes through Assign, so the selected ids are a copy of their own, and RecID is not carried over.
std::unique_ptr<TkvSelectorState> TkvSelectorState::Clone() const {
  auto Result = std::make_unique<TkvSelectorState>();
  Result->Assign(*this);
  return Result;
}

void TkvSelectorState::Assign(const TkvSelectorState& Source) {
  // Self-assignment must stop here: the code below replaces SelectedRecIDs before reading the
  // source's ids, which would then be the new, empty list.
  if (&Source == this) return;
  if (Source.SelectedRecIDs) {
    SelectedRecIDs = std::make_unique<TkvBucketList>(Source.SelectedRecIDs->Count(), 16);
    SelectedRecIDs->Assign(*Source.SelectedRecIDs);
  } else {
    SelectedRecIDs.reset();
  }
  // RecID is left as it was in the target. TkvSelectorStates::IndexOf searches by it, so a copied
  // state is not found under the source's RecID.
  ScrollBookMark = Source.ScrollBookMark;
  SelectedBookMark = Source.SelectedBookMark;
  ScrollOffset = Source.ScrollOffset;
  ScrollIndex = Source.ScrollIndex;
}

TkvSelectorStates::TkvSelectorStates() = default;

TkvSelectorStates::~TkvSelectorStates() = default;

TkvSelectorState* TkvSelectorStates::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FList[static_cast<size_t>(Index)].get();
}

void TkvSelectorStates::Put(int32_t Index, TkvSelectorState* Value) {
  // Ownership is taken before the range check, so Value is freed also when the index is rejected
  // and the exception leaves.
  std::unique_ptr<TkvSelectorState> Owned(Value);
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  FList[static_cast<size_t>(Index)] = std::move(Owned);
}

TkvSelectorState* TkvSelectorStates::Add(TkvSelectorState* Value) {
  // The list takes ownership of Value. Null asks for a fresh default state, so the returned
  // pointer can be used either way; it stays valid until that entry is deleted or replaced.
  FList.emplace_back(Value ? Value : new TkvSelectorState());
  return FList.back().get();
}

void TkvSelectorStates::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  FList.erase(FList.begin() + Index);
}

// Linear search; with duplicate RecIDs the first entry wins, and -1 means there is none.
int32_t TkvSelectorStates::IndexOf(int64_t RecID) const noexcept {
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I]->RecID == RecID) return static_cast<int32_t>(I);
  return -1;
}

// --- Life -------------------------------------------------------------------------------------

TkvDataSourceSelector::TkvDataSourceSelector(TkvBaseSelector* aSelector, bool aOutlineView)
    : FSelector(aSelector),
      FOutlineView(aOutlineView),
      FData(std::make_unique<TkvDataSourceData>(this, aOutlineView)),
      FThreadRefreshLock(new TkvCriticalSection()) {
  // Comes last because the thread's callbacks need FThreadRefreshLock, which the member
  // initializers above have created by then.
  CreateRefreshThread();
}

TkvDataSourceSelector::~TkvDataSourceSelector() {
  {
    // Owner is cleared before the thread is told to end. A pass that outlasts the wait below then
    // sees a null Owner under the lock and touches nothing of this object.
    std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
    if (FRefreshLink) FRefreshLink->Owner = nullptr;
  }
  if (FRefreshDataThread) {
    FRefreshDataThread->SetAbortThread(true);
    TkvThread::DestroyNoWait(FRefreshDataThread, kDestroyWait);
  }
  FreeOrphanSnapshot(FThreadNewData);
  // Released by hand while the object's members still exist, because a snapshot's destructor calls
  // back into its Parent.
  FNewData.reset();
  FData.reset();
}

// Builds a thread with a link of its own. After a replacement the old thread keeps the old link
// with its cleared Owner, so the two threads can't be mistaken for each other.
void TkvDataSourceSelector::CreateRefreshThread() {
  auto Link = std::make_shared<TRefreshLink>();
  Link->Owner = this;
  FRefreshDataThread = TThread::Create<TkvThreadLoopProc>(true);
  Link->Thread = FRefreshDataThread.get();
  const String Name = FSelector ? FSelector->Name() : String();
  FRefreshDataThread->SetName(u"SelectorRefreshData:" + Name);
  // The callbacks capture the link and a counted reference to the lock, never this. Both therefore
  // stay valid for a thread that outlives the data source.
  Ref<TkvCriticalSection> Lock = FThreadRefreshLock;
  FRefreshDataThread->SetOnLoop([Link, Lock] { RunRefreshPassOf(Link, Lock); });
  FRefreshDataThread->SetOnThreadDone([Link, Lock] {
    TkvDataSourceSelector* Owner;
    {
      std::lock_guard<TkvCriticalSection> Guard(*Lock);
      Owner = Link->Owner;
    }
    // Called after the lock is released: HandOverNewData takes it for itself and runs the
    // selector's DataChanged without it.
    if (Owner) Owner->HandOverNewData();
  });
  std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
  FRefreshLink = std::move(Link);
}

void TkvDataSourceSelector::ReplaceRefreshThread() {
  {
    // Detaching comes first. If the old pass ended between the interrupt and the detach, it could
    // still store its result as a current one.
    std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
    if (FRefreshLink) FRefreshLink->Owner = nullptr;
  }
  // The pass may be waiting inside a statement of the list's connection.
  if (TkvSQLiteDB* DB = GetDB()) DB->Interrupt();
  TkvThread::DestroyNoWait(FRefreshDataThread, kReplaceWait);
  CreateRefreshThread();
}

// Asks the running pass to stop and waits for the pause. The thread is replaced only when the wait
// runs out, so on return no attached pass of the old thread is at work. The abort flag stays set
// until the next pass clears it.
void TkvDataSourceSelector::StopRefreshThread() {
  if (!FRefreshDataThread) return;
  FRefreshDataThread->SetAbortThread(true);
  if (FRefreshDataThread->WaitForPause(kStopWait)) return;
  ReplaceRefreshThread();
}

bool TkvDataSourceSelector::WaitRefreshIdle() {
  // Unlike StopRefreshThread this sets no abort flag, so a running pass may finish its load.
  // Having no thread counts as idle; false means the wait ran out.
  return !FRefreshDataThread || FRefreshDataThread->WaitForPause(kStopWait);
}

// --- Refresh ----------------------------------------------------------------------------------

void TkvDataSourceSelector::RequestRefresh(TkvSelectorRefreshOptions Options, bool Inline) {
  // Called before the search text, library and collection are read below, so whatever the handler
  // changes in them is still part of this request.
  if (FSelector && FSelector->FOnBeforeDataChange) FSelector->FOnBeforeDataChange(FSelector);
  // Another collection or library node: its stored sort, and on the first load its layouts.
  String NextSortField;
  // An empty NextSortField means that no stored sort applies; the current field and order are then
  // used together.
  TkvSortOrder NextSortOrder = FSortOrder;
  if (FSelector && FSelector->FCollectionID != FData->CollectionID) {
    int64_t SettingsID = 0;
    int64_t LayoutSettingsID = 0;
    FSelector->GetSettingsIDs(FSelector->FLibraryID, FSelector->FCollectionID, SettingsID, LayoutSettingsID);
    // The settings already restored for this id are still in force, so the sort now set is kept
    // and not overwritten by the stored one.
    if (SettingsID == FSelector->FLastRestoreDataSettingsID) {
      NextSortField = FSortField;
      NextSortOrder = FSortOrder;
    } else {
      FSelector->LoadSortSettings(SettingsID, NextSortField, NextSortOrder);
    }
    // A CollectionID of 0 in the shown snapshot marks the first load; later changes of collection
    // leave the layouts alone.
    if (FData->CollectionID == 0) FSelector->LoadLayoutSettings(LayoutSettingsID);
  }
  {
    std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
    // Stops the pass now running, whose result would be out of date. The flag, the count and the
    // parameters change under one lock, so a pass can't start with half of a request.
    if (FRefreshDataThread) FRefreshDataThread->SetAbortThread(true);
    // A pass compares this count at its start and end. If it began at 7 and a request makes it 8,
    // its result is dropped even if the abort flag was cleared in between.
    ++FThreadRequestCount;
    if (FSelector) {
      FThreadSearchText = FSelector->FSearchText;
      FThreadSearchFlag = FSelector->FSearchFlag;
      FThreadLibraryID = FSelector->FLibraryID;
      FThreadCollectionID = FSelector->FCollectionID;
      FThreadCollectionLoadCtx = FSelector->FCollectionLoadCtx;
    }
    // Options add up instead of being replaced: those of a request whose pass was aborted or
    // failed are still served by the next pass. Only a pass that succeeds empties them.
    FThreadRefreshOptions += Options;
    FThreadSortField = NextSortField.empty() ? FSortField : NextSortField;
    FThreadSortOrder = NextSortField.empty() ? FSortOrder : NextSortOrder;
    if (!Inline) {
      if (FRefreshDataThread) FRefreshDataThread->UnPauseThread();
      return;
    }
    // Raised under the same lock as the request, so the refresh thread can't pick up these options
    // before the inline pass does.
    ++FThreadInlinePasses;
  }
  // The inline pass runs without the refresh lock: the list's LoadDataOnThread takes the list's
  // own lock, which callers hold around the request (the refresh thread takes it alone too).
  // While it runs, a pass the thread starts serves nothing the inline pass does not.
  struct TInlineDone {
    TkvDataSourceSelector* Owner;
    // The destructor lowers the count on every way out, also when the load or the hand-over
    // throws. Left raised, it would keep the refresh thread from ever serving a request again.
    ~TInlineDone() {
      std::lock_guard<TkvCriticalSection> Guard(*Owner->FThreadRefreshLock);
      --Owner->FThreadInlinePasses;
    }
  } Done{this};
  RunRefreshPass();
  HandOverNewData();
}

void TkvDataSourceSelector::RunRefreshPass() {
  std::shared_ptr<TRefreshLink> Link;
  {
    // The link is copied under the lock, then used without it; the shared pointer keeps it alive
    // even if the thread is replaced during the pass.
    std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
    Link = FRefreshLink;
  }
  if (Link) RunRefreshPassOf(Link, FThreadRefreshLock);
}

void TkvDataSourceSelector::RunRefreshPassOf(const std::shared_ptr<TRefreshLink>& Link,
                                             const Ref<TkvCriticalSection>& Lock) {
  // Shared by the thread's loop and the inline pass. It works in three steps: take the request
  // under the lock, load without it, then store the result under the lock if it is still wanted.
  TkvThread* Thread = Link->Thread;
  TkvDataSourceSelector* Owner;
  std::unique_ptr<TkvDataSourceData> Snapshot;
  TkvSelectorRefreshOptions Options;
  String SearchText;
  int32_t SearchFlag;
  uint64_t Request;
  {
    std::lock_guard<TkvCriticalSection> Guard(*Lock);
    Owner = Link->Owner;
    // Empty options mean that an earlier pass has already served the request, so a needless wake
    // costs nothing.
    if (!Owner || Owner->FThreadRefreshOptions.Empty()) return;
    // Holds back the refresh thread only. The inline pass comes here with the same Thread pointer
    // but runs on another thread, so the comparison lets it through.
    if (Owner->FThreadInlinePasses > 0 && TThread::CurrentThread() == Thread) return;
    // A result nobody has taken yet predates the request now being served.
    Owner->FThreadNewData.reset();
    Options = Owner->FThreadRefreshOptions;
    SearchText = Owner->FThreadSearchText;
    SearchFlag = Owner->FThreadSearchFlag;
    Request = Owner->FThreadRequestCount;
    // The snapshot gets the request's values here, so the load works from a fixed set even if the
    // selector changes its search, collection or sort meanwhile.
    Snapshot = std::make_unique<TkvDataSourceData>(Owner, Owner->FOutlineView);
    Snapshot->LibraryID = Owner->FThreadLibraryID;
    Snapshot->CollectionID = Owner->FThreadCollectionID;
    Snapshot->CollectionLoadCtx = Owner->FThreadCollectionLoadCtx;
    Snapshot->SortField = Owner->FThreadSortField;
    Snapshot->SortOrder = Owner->FThreadSortOrder;
    // Cleared under the lock that RequestRefresh holds to set it, so only aborts meant for earlier
    // passes are wiped out. A request made from now on sets it again.
    Thread->SetAbortThread(false);
  }
  try {
    // A request sets the abort flag: the pass's statements then stop where they are.
    TkvSQLAbortScope AbortScope(Thread);
    // Runs without the refresh lock, so a new request can get in and abort the load instead of
    // waiting for its end.
    Owner->LoadDataOnThread(Thread, Options, SearchText, SearchFlag, Snapshot.get());
  } catch (...) {
    // The options stay requested; the next wake tries again. The thread loop swallows what
    // its pass raises; an inline pass ends quietly the same way.
    {
      // The snapshot is freed under the lock so that Owner can't be cleared between the test and
      // the destructor's call into Parent.
      std::lock_guard<TkvCriticalSection> Guard(*Lock);
      if (!Link->Owner) FreeOrphanSnapshot(Snapshot);
      Snapshot.reset();
    }
    if (TThread::CurrentThread() == Thread) throw;
    return;
  }
  std::lock_guard<TkvCriticalSection> Guard(*Lock);
  if (!Link->Owner) {
    // Detached meanwhile: the data source may be gone and has a new thread.
    FreeOrphanSnapshot(Snapshot);
    return;
  }
  // A request made while the pass loaded makes its result stale, also when an inline pass
  // has cleared the abort flag since. A stale pass leaves the waiting result alone: it may be
  // the newer pass's, stored by an inline pass on the main thread that has yet to take it
  // (this pass then waited for the connection until that pass's last statement was done).
  if (Thread->AbortThread() || Owner->FThreadRequestCount != Request) {
    // The options are not emptied here, so the request stays open for the next pass.
    Snapshot.reset();
    return;
  }
  // Marks the request as served, in the same locked step that stores its result.
  Owner->FThreadRefreshOptions = TkvSelectorRefreshOptions();
  Owner->FThreadNewData = std::move(Snapshot);
}

void TkvDataSourceSelector::HandOverNewData() {
  std::unique_ptr<TkvDataSourceData> Data;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
    // Moving the snapshot out under the lock means that only one caller gets it; another one finds
    // null and returns.
    Data = std::move(FThreadNewData);
  }
  if (!Data) return;
  // With no selector to take it, the snapshot is freed on return.
  if (!FSelector || FSelector->ComponentState().Contains(csDestroying)) return;
  // Ownership passes to the selector here.
  FSelector->DataChanged(Data.release());
}

// Returns the former snapshot and leaves its release to the caller, so it is not freed under the
// refresh lock and can still serve as OldData when bookmarks are resolved.
std::unique_ptr<TkvDataSourceData> TkvDataSourceSelector::SwapData(std::unique_ptr<TkvDataSourceData> Value) {
  std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
  std::swap(FData, Value);
  return Value;
}

TkvShownIDLists TkvDataSourceSelector::ShownIDLists() const {
  // The lock keeps SwapData out between the three reads, so the lists all come from the same
  // snapshot.
  std::lock_guard<TkvCriticalSection> Guard(*FThreadRefreshLock);
  TkvShownIDLists Result;
  if (FData) {
    Result.BaseIDs = FData->BaseIDs;
    Result.CollectionIDs = FData->CollectionIDs;
    Result.SearchIDs = FData->SearchIDs;
  }
  return Result;
}

void TkvDataSourceSelector::RefreshData() {
  if (FSelector) FSelector->RefreshData();
}

void TkvDataSourceSelector::RefreshSort() {
  if (FSelector) FSelector->RefreshSort();
}

// --- Slots ------------------------------------------------------------------------------------

int32_t TkvDataSourceSelector::GetRecordCount() {
  // A root node decides between tree and flat list; GetRowID and GetIndex make the same choice, so
  // indexes and count agree.
  if (FData->RootNode) return FData->RootNode->VisibleCount();
  return FData->VisibleIDs ? FData->VisibleIDs->Count() : 0;
}

void TkvDataSourceSelector::LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                                             TkvDataSourceData*) {}

void TkvDataSourceSelector::SetSort(const String& Field, TkvSortOrder Order) {
  // Field and order change together and cause one refresh. SetSortField and SetSortOrder only mark
  // the column and ask for none.
  if (Field == FSortField && Order == FSortOrder) return;
  FSortField = Field;
  FSortOrder = Order;
  // The locator's look-up may follow the sort.
  if (FSelector) FSelector->AttachSearchLocator();
  RefreshSort();
}

int32_t TkvDataSourceSelector::GetRecType(int32_t) { return 0; }

void TkvDataSourceSelector::BeginVarDims(TStrings*, TCanvas*) {}

bool TkvDataSourceSelector::FillVarDimsRowData(int32_t, TkvBaseDataSet*) { return false; }

void TkvDataSourceSelector::EndVarDims() {}

bool TkvDataSourceSelector::SaveRowData(TkvBaseDataSet*, int64_t) { return false; }

void TkvDataSourceSelector::DoPrepareBegin() {}

void TkvDataSourceSelector::DoPrepareEnd() {}

const TBytes* TkvDataSourceSelector::GetWordWrapData(int32_t) { return nullptr; }

void TkvDataSourceSelector::DoValidateRowData(int32_t) {}

// False means that there is no row data; MakeBookMark then returns a default bookmark when a sort
// is set.
bool TkvDataSourceSelector::FillRowData(int32_t, TStrings*, TkvBaseDataSet*) { return false; }

TkvSelectorBookMark TkvDataSourceSelector::MakeBookMark(int32_t Index) {
  TkvSelectorBookMark Result;
  if (Index == 0) return Result;
  // Without a sort the index and row id are enough. With one, the row is read as well, and the
  // bookmark also records the sort it was made under.
  if (FSortField.empty()) {
    Result.Index = Index;
    Result.RowID = GetRowID(Index);
    return Result;
  }
  TkvDataSet DataSet;
  TStringList Fields;
  Fields.Add(u"rowid");
  Fields.Add(FSortField);
  if (!FillRowData(Index, &Fields, &DataSet)) return Result;
  TkvField* RowID = DataSet.FindField(u"rowid");
  if (!RowID) return Result;
  Result.Index = Index;
  Result.RowID = RowID->AsInt64();
  Result.SortField = FSortField;
  Result.SortOrder = FSortOrder;
  return Result;
}

// Needed before bookmarks are resolved against another pair of snapshots: the cached id set and
// candidate list don't record which snapshots they were built from.
void TkvDataSourceSelector::FreeTempLookUpLists() {
  FTempVisibleNodeBucketList.reset();
  FTempSelectionList.clear();
  FTempSelectionListBuilt = false;
}

int32_t TkvDataSourceSelector::IndexFromBookMark(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                                                 TkvDataSourceData* NewData) {
  // Row 1 is the fallback throughout: for a bookmark without a row, for missing lists and when no
  // neighbour survives.
  if (BookMark.Index == -1) return 1;
  if (!NewData) return 1;
  if (NewData->UseNodes && NewData->RootNode) return IndexFromBookMarkTree(BookMark, OldData, NewData);
  if (!OldData || !OldData->VisibleIDs || OldData->VisibleIDs->Count() == 0 || !NewData->VisibleIDs) return 1;
  const TkvInt64List& New = *NewData->VisibleIDs;
  const TkvInt64List& Old = *OldData->VisibleIDs;
  auto NewIndexOf = [&New](int64_t RowID) {
    for (int32_t I = 0; I < New.Count(); ++I)
      if (static_cast<int64_t>(New.Items()[I]) == RowID) return I + 1;
    return 0;
  };
  // Where an old row is still at its old position (a list that did not change there), that is
  // the answer without the set of the new ids.
  auto Found = [&](int32_t P, int32_t& Result) {
    // P is a 1-based row position, while Items() counts from 0.
    const int64_t ID = static_cast<int64_t>(Old.Items()[P - 1]);
    if (P <= New.Count() && static_cast<int64_t>(New.Items()[P - 1]) == ID) {
      Result = P;
      return true;
    }
    // Built at the first row that has moved and kept for further calls. It answers whether an id
    // exists at all, so the linear NewIndexOf runs only for the one id that is returned.
    if (!FTempVisibleNodeBucketList) {
      FTempVisibleNodeBucketList = std::make_unique<TkvBucketList>(New.Count(), 16);
      for (int32_t I = 0; I < New.Count(); ++I) FTempVisibleNodeBucketList->Add(static_cast<int64_t>(New.Items()[I]));
    }
    if (!FTempVisibleNodeBucketList->Exists(ID)) return false;
    Result = NewIndexOf(ID);
    return true;
  };
  // Example: the old ids are 10, 20, 30, 40, the new ones 10, 20, 40, and the bookmark is at 3.
  // Old position 4 holds 40, which is past the new end but in the set, and NewIndexOf gives 3.
  int32_t Result = 1;
  // Old positions Index + 1 to the end, then Index - 1 down to 1 (1-based).
  for (int32_t P = std::max(BookMark.Index + 1, 1); P <= Old.Count(); ++P)
    if (Found(P, Result)) return Result;
  // If the bookmark lies beyond the old end, the loop above does nothing and this one starts at
  // the last old row.
  for (int32_t P = std::min(BookMark.Index - 1, Old.Count()); P >= 1; --P)
    if (Found(P, Result)) return Result;
  return 1;
}

int32_t TkvDataSourceSelector::IndexFromBookMarkTree(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                                                     TkvDataSourceData* NewData) {
  if (!OldData) OldData = NewData;
  // Neighbours can't be carried over between a tree and a flat list, nor without an old tree.
  if (OldData->UseNodes != NewData->UseNodes || !OldData->RootNode) return 1;
  // The new tree's visible nodes are looked up through its own index of row ids (built with
  // its visible list, once per hand-over).
  const TkvSelectorRootNode& NewTree = *NewData->RootNode;
  // The tree counts from 0 and the selector's rows from 1, hence the + 1.
  if (const int32_t I = NewTree.IndexOf(BookMark.RowID); I >= 0) return I + 1;
  // The candidates around the lost row; built again only for another row.
  if (!FTempSelectionListBuilt || FTempSelectionList.empty() || FTempSelectionList.front() != BookMark.RowID) {
    FTempSelectionList = OldData->RootNode->CreateListForSelection(BookMark.RowID);
    FTempSelectionListBuilt = true;
  }
  // Entry 0 is the lost row itself, as the comparison with front() above relies on, so the search
  // starts at 1. The first candidate still visible in the new tree wins.
  for (size_t C = 1; C < FTempSelectionList.size(); ++C) {
    const int32_t I = NewTree.IndexOf(FTempSelectionList[C]);
    if (I < 0) continue;
    if (BookMark.SelectableOnly && NewTree.GetNodeAtIndex(I)->Options().Contains(snoNotSelectable)) continue;
    return I + 1;
  }
  return BookMark.SelectableOnly ? NewTree.GetFirstSelection() : 1;
}

void TkvDataSourceSelector::RevisionChanged(int64_t, int64_t) { RefreshData(); }

void TkvDataSourceSelector::FreeExtraData(TkvDataSourceData* Data) {
  delete Data->ExtraData;
  Data->ExtraData = nullptr;
}

int32_t TkvDataSourceSelector::GetMaxDepth() { return FData->RootNode ? FData->RootNode->MaxDepth() : 0; }

int32_t TkvDataSourceSelector::GetItemDepth(int32_t Index) {
  return FData->RootNode && Index > 0 ? FData->RootNode->GetItemDepth(Index - 1) : 0;
}

int32_t TkvDataSourceSelector::GetChildCount(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  return Node ? Node->ChildCount() : 0;
}

bool TkvDataSourceSelector::HasButton(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  if (!Node) return false;
  // The always-show option wins over always-hide and holds even for a node without children.
  return Node->Options().Contains(snoAlwaysShowButton) ||
         (Node->ChildCount() > 0 && !Node->Options().Contains(snoAlwaysHideButton));
}

bool TkvDataSourceSelector::IsFirstItemLastChild() {
  const TkvSelectorNode* Node = GetNodeAtIndex(1);
  // A missing node, as in a flat list, counts as a last child.
  return Node ? Node->IsLastChild() : true;
}

bool TkvDataSourceSelector::IsLastChild(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  return Node ? Node->IsLastChild() : true;
}

bool TkvDataSourceSelector::LookUpValue(int32_t, String&, int32_t&) { return false; }

void TkvDataSourceSelector::ValidateData(String&, String&, int32_t&) {}

void TkvDataSourceSelector::UpdateLocatorValue() {}

void TkvDataSourceSelector::NavigateSelection(TkvLookupGroupNavOp NavOp) {
  TkvBaseSelector* S = FSelector;
  if (!S) return;
  const int32_t Focus = S->SelectedIndex();
  if (NavOp == noClear) {
    S->BeginUpdate();
    S->ClearSelectedItems();
    // Clears the selection except for the focused row. BeginUpdate and EndUpdate enclose both
    // changes.
    if (Focus > 0) S->SetSelected(Focus, true);
    S->EndUpdate();
    return;
  }
  const int32_t Count = GetRecordCount();
  int32_t Found = 0;
  if (NavOp == noNext) {
    // Searches forward and wraps round, trying the focused row last. With focus 3 of 5 rows the
    // order is 4, 5, 1, 2, 3.
    for (int32_t I = Focus + 1; I <= Count && !Found; ++I)
      if (S->GetSelected(I)) Found = I;
    for (int32_t I = 1; I <= Focus && !Found; ++I)
      if (S->GetSelected(I)) Found = I;
  } else {
    // The same backwards: with focus 3 of 5 rows the order is 2, 1, 5, 4, 3. With focus 0 this
    // loop is skipped and the next one runs from the end to row 1.
    for (int32_t I = Focus - 1; I >= 1 && !Found; --I)
      if (S->GetSelected(I)) Found = I;
    for (int32_t I = Count; I >= Focus && I >= 1 && !Found; --I)
      if (S->GetSelected(I)) Found = I;
  }
  if (Found == 0 || !S->GetSelected(Found)) return;
  S->SetSelectedIndexLow(Found);
  S->SetScrollIndex(Found);
  UpdateLocatorValue();
}

// Takes a 1-based index; 0 stands for no row, also when the index is out of range.
int64_t TkvDataSourceSelector::GetRowID(int32_t Index) {
  if (Index <= 0) return 0;
  if (FData->RootNode) {
    const TkvSelectorNode* Node = FData->RootNode->GetNodeAtIndex(Index - 1);
    return Node ? Node->RowID() : 0;
  }
  const TkvInt64List* IDs = FData->VisibleIDs.get();
  if (!IDs || Index > IDs->Count()) return 0;
  return static_cast<int64_t>(IDs->Items()[Index - 1]);
}

int32_t TkvDataSourceSelector::GetLastItemIndex(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  if (!Node) return Index;
  const int32_t Depth = Node->Depth();
  const int32_t Count = FData->RootNode->VisibleCount();
  int32_t Last = Index;
  while (Last < Count && FData->RootNode->GetNodeAtIndex(Last)->Depth() > Depth) ++Last;
  return Last;
}

bool TkvDataSourceSelector::IsExpanded(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  return Node && Node->Expanded();
}

bool TkvDataSourceSelector::ExpandCollapseAllItems(bool Collapse) {
  TkvSelectorRootNode* Root = FData->RootNode.get();
  if (!Root) return false;
  bool Changed = false;
  std::unique_ptr<TkvBucketList> Selection;
  Root->BeginUpdate();
  try {
    // Must come before the collapse: it looks for selected rows among the visible descendants,
    // which the collapse hides.
    if (Collapse)
      for (int32_t I = 0; I < Root->ChildCount(); ++I) SelectNodeIfChildrenSelected(Root->Children(I));
    for (int32_t I = 0; I < Root->ChildCount(); ++I)
      if (Root->Children(I)->ExpandCollapse(Collapse, true)) Changed = true;
    // The selection is collected before EndUpdate and restored after it, as rows below an opened
    // or closed node get other indexes.
    if (Changed && FSelector) Selection = FSelector->BuildSelectionList();
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the exception path too, before the error goes on.
    Root->EndUpdate();
    throw;
  }
  Root->EndUpdate();
  if (Changed) {
    Root->DimsChanged();
    if (FSelector) FSelector->ReselectAfterExpand(Selection.release());
  }
  return Changed;
}

bool TkvDataSourceSelector::ExpandCollapseItem(int32_t Index) {
  TkvSelectorRootNode* Root = FData->RootNode.get();
  if (!Root) return false;
  TkvSelectorNode* Node = GetNodeAtIndex(Index);
  bool Changed = false;
  std::unique_ptr<TkvBucketList> Selection;
  Root->BeginUpdate();
  try {
    if (Node) {
      // The node's present state picks the direction: an expanded node is closed, any other is
      // opened. Only this node is affected, whereas ExpandCollapseAllItems passes true as the
      // second argument.
      const bool Collapse = Node->Expanded();
      if (Collapse) SelectNodeIfChildrenSelected(Node);
      Changed = Node->ExpandCollapse(Collapse, false);
      if (Changed && FSelector) Selection = FSelector->BuildSelectionList();
    }
  } catch (...) {
    Root->EndUpdate();
    throw;
  }
  Root->EndUpdate();
  if (Changed) Root->DimsChanged();
  if (FSelector) FSelector->ReselectAfterExpand(Selection.release());
  return Changed;
}

void TkvDataSourceSelector::SelectNodeIfChildrenSelected(TkvSelectorNode* Node) {
  if (!Node || !FSelector || !FData->RootNode || !Node->Expanded()) return;
  const int32_t Pos = FData->RootNode->IndexOf(Node->RowID());
  // IndexOf goes by row id, so the node found is compared with Node itself; another node under the
  // same id would lead to the wrong descendants.
  if (Pos < 0 || FData->RootNode->GetNodeAtIndex(Pos) != Node) return;
  const int32_t Index = Pos + 1;
  const int32_t Last = GetLastItemIndex(Index);
  // One selected descendant at any depth is enough. With the node at 2, its last descendant at 5
  // and row 4 selected, row 2 gets selected too, provided CanSelect allows it.
  for (int32_t I = Index + 1; I <= Last; ++I) {
    if (!FSelector->GetSelected(I)) continue;
    if (CanSelect(Index)) FSelector->SetSelected(Index, true);
    return;
  }
}

bool TkvDataSourceSelector::CanSelect(int32_t Index) {
  // In a flat list every row can be selected; in a tree an index without a node can't.
  if (!FData->RootNode) return true;
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  return Node && !Node->Options().Contains(snoNotSelectable);
}

bool TkvDataSourceSelector::CanMultiSelect(int32_t Index, TShiftState Shift) {
  // The limits below concern only clicks with Shift or Ctrl in a tree.
  if ((!Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) || !FData->RootNode) return true;
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  if (!Node || Node->Options().Contains(snoNotSelectable)) return false;
  if (!FSelector || FSelector->SelectedIndex() <= 0) return true;
  const TkvSelectorNode* Focused = GetNodeAtIndex(FSelector->SelectedIndex());
  // Nodes can be selected together only under the same parent as the focused one.
  return !Focused || Focused->ParentNode() == Node->ParentNode();
}

void TkvDataSourceSelector::IncludeIdsInCollection(int64_t, const TkvInt64List*) { RefreshData(); }

void TkvDataSourceSelector::ExcludeIdsInCollection(int64_t, const TkvInt64List*) { RefreshData(); }

// --- Other operations -------------------------------------------------------------------------

void TkvDataSourceSelector::SetSortField(const String& Value) {
  if (Value == FSortField) return;
  FSortField = Value;
  MarkSortColumn();
  if (FSelector) FSelector->AttachSearchLocator();
}

void TkvDataSourceSelector::SetSortOrder(TkvSortOrder Value) {
  if (Value == FSortOrder) return;
  FSortOrder = Value;
  MarkSortColumn();
}

void TkvDataSourceSelector::MarkSortColumn() {
  if (TkvSelectorLayout* L = FSelector ? FSelector->ActiveLayout() : nullptr) L->SetSortColumn(FSortField, FSortOrder);
}

// Uses the live sort. The overload below takes the sort stored in a snapshot, which stays the same
// during a load on the refresh thread.
String TkvDataSourceSelector::OrderByClause(const String& Prefix) const {
  if (FSortField.empty()) return String();
  String Result = u" order by ";
  if (!Prefix.empty()) Result += Prefix + u",";
  Result += FSortField;
  // In SQL, desc applies to the last term only. Prefix Grp and field Name give " order by Grp,Name
  // desc", so Grp still sorts ascending.
  if (FSortOrder == soDescending) Result += u" desc";
  return Result;
}

String TkvDataSourceSelector::OrderByClause(const TkvDataSourceData& Data, const String& Prefix) {
  if (Data.SortField.empty()) return String();
  String Result = u" order by ";
  if (!Prefix.empty()) Result += Prefix + u",";
  Result += Data.SortField;
  if (Data.SortOrder == soDescending) Result += u" desc";
  return Result;
}

bool TkvDataSourceSelector::UpdateRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  const bool Result = SaveRowData(DataSet, RowID);
  // The refresh is queued as a message, not run here, and only after the row was really saved.
  if (Result && FSelector) TkvMsgHandler::Queue(FSelector->FMsgHandle, KVSELECTOR_MSG_REFRESH_DATA, 0, 0);
  return Result;
}

int32_t TkvDataSourceSelector::GetIndex(int64_t RowID) {
  // The tree's 0-based position becomes a 1-based index, which leaves 0 free to mean not found, as
  // in the flat list.
  if (FData->RootNode) return FData->RootNode->IndexOf(RowID) + 1;
  const TkvInt64List* IDs = FData->VisibleIDs.get();
  if (!IDs) return 0;
  for (int32_t I = 0; I < IDs->Count(); ++I)
    if (static_cast<int64_t>(IDs->Items()[I]) == RowID) return I + 1;
  return 0;
}

TkvSelectorNode* TkvDataSourceSelector::GetNodeAtIndex(int32_t Index) {
  if (!FData->RootNode || Index <= 0) return nullptr;
  return FData->RootNode->GetNodeAtIndex(Index - 1);
}

int32_t TkvDataSourceSelector::IndexOfParent(int32_t Index) {
  const TkvSelectorNode* Node = GetNodeAtIndex(Index);
  // The root node is no row of its own, so a top-level node returns its own index, as does an
  // index without a node.
  if (!Node || !Node->ParentNode() || Node->ParentNode() == FData->RootNode.get()) return Index;
  const int32_t Pos = FData->RootNode->IndexOf(Node->ParentNode()->RowID());
  return Pos >= 0 ? Pos + 1 : Index;
}
