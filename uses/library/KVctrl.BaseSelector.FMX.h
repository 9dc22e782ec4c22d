// The base of the data-bound lists: the data source that holds a list's snapshot of row ids
// (TkvDataSourceSelector) and rebuilds it on its refresh thread, and the list control with its
// selection of items (TkvBaseSelector). Items are addressed by 1-based indexes: item 1 is the
// first visible item, 0 means none, -1 marks an invalid bookmark. A row id survives a refresh.
//
// Refresh: a request copies the list's search, library and collection under FThreadRefreshLock,
// adds its options to those not yet served and wakes the refresh thread ("SelectorRefreshData:"
// followed by the list's name), which runs the list's LoadDataOnThread into a new snapshot and
// queues the hand-over to the main thread. A request made while a pass loads discards that pass's
// result; the options accumulate, so a burst of requests costs one more pass. An inline request
// runs pass and hand-over on the calling thread. The hand-over swaps the shown snapshot under the
// lock and restores selection, focus and top item by row id (bookmarks).
//
// The id lists BaseIDs, CollectionIDs and SearchIDs of a snapshot are never changed once it is
// handed over; a pass reads those of the shown snapshot through ShownIDLists, which shares them.
//
// A refresh thread that does not pause within 4000 ms of StopRefreshThread is detached and
// replaced: the running statement of the list's connection is interrupted, the hand-over it
// queued is dropped, and when its pass ends it frees its snapshot and changes nothing.
//
// Main thread, but for RunRefreshPass and LoadDataOnThread (refresh thread) and ShownIDLists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Effects.h"
#include "FMX.Graphics.h"
#include "FMX.StdCtrls.h"
#include "FMX.TextLayout.h"
#include "KV.Base.h"
#include "KV.BucketList.h"
#include "KV.CriticalSection.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Generic.Colletions.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.MsgHandler.h"
#include "KV.SelectorSearch.FMX.h"
#include "KV.ThreadLoop.h"
#include "KV.Types.h"
#include "KV.WordWrapUtils.h"
#include "KV.XMLDoc.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"

class TStrings;
class TkvBaseDataSet;
class TkvBaseSelector;
class TkvDataSet;
class TkvField;
class TkvDataSourceSelector;
class TkvSQLiteDB;
class TStream;
class TkvThread;
class TkvBSLayoutList;
class TkvSelectorLayout;
class TkvSelectorScrollBarInfo;
class TkvSelectorContainer;
class TkvSelectorNode;
class TkvBitmap;

// What a refresh reloads: the rows, the collection's ids, the order, the search's ids.
enum TkvSelectorRefreshOption : uint8_t { sroData, sroCollection, sroSort, sroSearch };
using TkvSelectorRefreshOptions = TSet<TkvSelectorRefreshOption>;

// Which settings the views of one library or of all collections share.
enum TkvSelectorSettingsSaveFlag : uint8_t {
  sfShareColSettings,
  sfShareColLayout,
  sfShareLibSettings,
  sfShareLibLayout,
  sfShareLibSelections
};
using TkvSelectorSettingsSaveFlags = TSet<TkvSelectorSettingsSaveFlag>;

// The entries a list appends to its context menu.
enum TkvSelectorPopupMenuOption : uint8_t { spmiRefresh, spmiView, spmiSort };
using TkvSelectorPopupMenuOptions = TSet<TkvSelectorPopupMenuOption>;

// The context menu's entries, recognised by their tags when the menu is filled again.
inline constexpr NativeInt KVSELECTOR_MENU_TAG_SEPARATOR = 996;
inline constexpr NativeInt KVSELECTOR_MENU_TAG_VIEW = 997;
inline constexpr NativeInt KVSELECTOR_MENU_TAG_SORT = 998;
inline constexpr NativeInt KVSELECTOR_MENU_TAG_REFRESH = 999;

// The messages of a list's handle.
inline constexpr uint32_t KVSELECTOR_MSG_REALIGN = 36867;
inline constexpr uint32_t KVSELECTOR_MSG_REFRESH_DATA = 36868;
inline constexpr uint32_t KVSELECTOR_MSG_REVISION_CHANGED = 36869;
inline constexpr uint32_t KVSELECTOR_MSG_INIT = 36870;
inline constexpr uint32_t KVSELECTOR_MSG_STOP_REFRESH_THREAD = 36909;

// One snapshot of a list's rows, with the data source it belongs to. Destroying it lets the
// parent free its ExtraData (FreeExtraData); without a parent ExtraData is freed here.
class TkvDataSourceData : public TkvDataSourceDataBase {
 public:
  TkvDataSourceData(TkvDataSourceSelector* aParent, bool aUseNodes)
      : TkvDataSourceDataBase(aUseNodes), Parent(aParent) {}
  ~TkvDataSourceData() override;

  TkvDataSourceSelector* Parent = nullptr;
};

// A saved position: the item, its row id and the order it was taken in.
struct TkvSelectorBookMark {
  int32_t Index = 0;  // 0 none, -1 invalid
  int64_t RowID = 0;
  String SortField;
  TkvSortOrder SortOrder = soAscending;
  // When the row is gone: land only on selectable items, else on the first selectable item.
  bool SelectableOnly = false;
};

// One saved selection of a library or collection.
class TkvSelectorState : public TObject {
 public:
  TkvSelectorState();
  ~TkvSelectorState() override;

  // A new state with this one assigned into it; the caller owns it.
  std::unique_ptr<TkvSelectorState> Clone() const;
  // Copies the selected row ids, both bookmarks, ScrollOffset and ScrollIndex.
  void Assign(const TkvSelectorState& Source);

  int64_t RecID = -1;  // the collection id or the library's shared key; -1 transient
  std::unique_ptr<TkvBucketList> SelectedRecIDs;
  TkvSelectorBookMark ScrollBookMark;
  TkvSelectorBookMark SelectedBookMark;
  float ScrollOffset = 0.0f;
  int32_t ScrollIndex = 0;
};

// The saved selections of a list, owned.
class TkvSelectorStates : public TObject {
 public:
  TkvSelectorStates();
  ~TkvSelectorStates() override;

  int32_t Count() const noexcept { return static_cast<int32_t>(FList.size()); }
  TkvSelectorState* Get(int32_t Index) const;
  // Frees the state at Index and takes Value in its place.
  void Put(int32_t Index, TkvSelectorState* Value);
  // A new empty state, or Value (owned from the call on); returns it.
  TkvSelectorState* Add(TkvSelectorState* Value = nullptr);
  void Delete(int32_t Index);
  // The position of the first state with that RecID, -1 when none.
  int32_t IndexOf(int64_t RecID) const noexcept;

 private:
  std::vector<std::unique_ptr<TkvSelectorState>> FList;
};

// The id lists of a shown snapshot, shared: they stay whole while a pass copies from them.
struct TkvShownIDLists {
  std::shared_ptr<const TkvInt64List> BaseIDs;
  std::shared_ptr<const TkvInt64List> CollectionIDs;
  std::shared_ptr<const TkvInt64List> SearchIDs;
};

// The model behind a list: the snapshot shown now, its refresh thread and the row behind each
// item. Each concrete list derives from it, answers its own database and overrides the slots.
class TkvDataSourceSelector : public TkvObject {
 public:
  // With aOutlineView the snapshots carry a node tree, else flat id lists. The refresh thread
  // is created suspended; aSelector may be nil until the data source is attached to a list.
  explicit TkvDataSourceSelector(bool aOutlineView) : TkvDataSourceSelector(nullptr, aOutlineView) {}
  TkvDataSourceSelector(TkvBaseSelector* aSelector, bool aOutlineView);
  // Ends the refresh thread (detached after 4000 ms), frees the snapshots.
  ~TkvDataSourceSelector() override;

  // --- slots, in order ---
  virtual void RequestRefresh(TkvSelectorRefreshOptions Options, bool Inline);
  // The list's database; none here, for the lists to answer.
  virtual TkvSQLiteDB* GetDB() { return nullptr; }
  virtual String GetDataPath() { return String(); }
  // The visible node count of the tree, else the count of the visible ids.
  virtual int32_t GetRecordCount();
  // Refresh thread: fills NewData (ids, tree, collection and search lists); stops early once
  // Thread->AbortThread() holds. Raising ends the pass without a snapshot.
  virtual void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                                int32_t SearchFlag, TkvDataSourceData* NewData);
  // When field or order differ: both are stored, the selector's search locator is
  // re-attached and the sort is refreshed.
  virtual void SetSort(const String& Field, TkvSortOrder Order);
  virtual int32_t GetRecType(int32_t Index);
  virtual void BeginVarDims(TStrings* Fields, TCanvas* Canvas);
  virtual bool FillVarDimsRowData(int32_t Index, TkvBaseDataSet* DataSet);
  virtual void EndVarDims();
  virtual bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID);
  virtual void DoPrepareBegin();
  virtual void DoPrepareEnd();
  virtual const TBytes* GetWordWrapData(int32_t Index);
  virtual void DoValidateRowData(int32_t Index);
  virtual bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet);
  virtual TkvSelectorBookMark MakeBookMark(int32_t Index);
  virtual int32_t IndexFromBookMark(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                                    TkvDataSourceData* NewData);
  // RefreshData; lists that remember the revision they loaded refresh only when it differs.
  virtual void RevisionChanged(int64_t Data, int64_t Revision);
  virtual void FreeExtraData(TkvDataSourceData* Data);
  virtual int32_t GetMaxDepth();
  virtual int32_t GetItemDepth(int32_t Index);
  virtual int32_t GetChildCount(int32_t Index);
  virtual bool HasButton(int32_t Index);
  virtual bool IsFirstItemLastChild();
  virtual bool IsLastChild(int32_t Index);
  virtual bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart);
  virtual void ValidateData(String& Text, String& FormatMap, int32_t& NewSelStart);
  virtual void UpdateLocatorValue();
  virtual void NavigateSelection(TkvLookupGroupNavOp NavOp);
  // The row id of the visible node, or the visible id at position Index - 1; 0 for index 0 and
  // beyond the items.
  virtual int64_t GetRowID(int32_t Index);
  virtual int32_t GetLastItemIndex(int32_t Index);
  virtual bool IsExpanded(int32_t Index);
  virtual bool ExpandCollapseAllItems(bool Collapse);
  virtual bool ExpandCollapseItem(int32_t Index);
  virtual void SelectNodeIfChildrenSelected(TkvSelectorNode* Node);
  virtual bool CanSelect(int32_t Index);
  virtual bool CanMultiSelect(int32_t Index, TShiftState Shift);
  virtual void IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds);
  virtual void ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds);

  // --- other operations ---
  // The list control that owns the data source; nil until it is attached to one.
  TkvBaseSelector* Selector() const noexcept { return FSelector; }
  bool OutlineView() const noexcept { return FOutlineView; }
  // The snapshot shown now (never nil).
  TkvDataSourceData* Data() const noexcept { return FData.get(); }
  // The snapshot parked while the control updates, or nil.
  TkvDataSourceData* NewData() const noexcept { return FNewData.get(); }

  // The sort; a changed field or order marks the sort column of the selector's active layout,
  // and a changed field re-attaches the selector's search locator. Neither refreshes.
  const String& SortField() const noexcept { return FSortField; }
  void SetSortField(const String& Value);
  TkvSortOrder SortOrder() const noexcept { return FSortOrder; }
  void SetSortOrder(TkvSortOrder Value);
  // "" without a sort field, else " order by " [Prefix ","] field [" desc"].
  String OrderByClause(const String& Prefix = String()) const;
  // The same from a snapshot's sort (the loaders' form on the refresh thread).
  static String OrderByClause(const TkvDataSourceData& Data, const String& Prefix = String());

  void RefreshData();
  void RefreshSort();

  void PrepareBegin() { DoPrepareBegin(); }
  void PrepareEnd() { DoPrepareEnd(); }
  void ValidateRowData(int32_t Index) { DoValidateRowData(Index); }
  bool PrepareRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
    return FillRowData(Index, Fields, DataSet);
  }
  // SaveRowData; when it wrote, message 36868 is queued on the selector's handle.
  bool UpdateRowData(TkvBaseDataSet* DataSet, int64_t RowID);

  // 1-based index of a visible row id, 0 when not visible.
  int32_t GetIndex(int64_t RowID);
  TkvSelectorNode* GetNodeAtIndex(int32_t Index);
  // The index of the node's parent; Index itself when the parent is the root or without tree.
  int32_t IndexOfParent(int32_t Index);

  // Sets the thread's abort flag and waits up to 4000 ms for it to pause (serving the
  // main-thread queue); a thread that does not pause is detached and replaced by a fresh one.
  void StopRefreshThread();
  // True without a thread or when it paused within 4000 ms.
  bool WaitRefreshIdle();

  // Any thread: the id lists of the snapshot shown now.
  TkvShownIDLists ShownIDLists() const;

  // One pass on the calling thread with the current refresh thread's state (an inline request
  // runs it inside its hold of the lock), and the main thread's hand-over of its snapshot.
  void RunRefreshPass();
  void HandOverNewData();

  // The refresh thread now (changes when StopRefreshThread replaces it).
  TkvThreadLoopProc* RefreshDataThread() const noexcept { return FRefreshDataThread.get(); }

 protected:
  // Frees the temporary look-up lists of IndexFromBookMark (once per hand-over).
  void FreeTempLookUpLists();

 private:
  friend class TkvBaseSelector;
  struct TRefreshLink;
  // The pass of the thread behind Link: changes nothing once Link no longer names an owner.
  static void RunRefreshPassOf(const std::shared_ptr<TRefreshLink>& Link, const Ref<TkvCriticalSection>& Lock);

  void CreateRefreshThread();
  // The selector's active layout marks the sort column by field and order.
  void MarkSortColumn();
  // Detaches and replaces the thread (its state shared with the pass that may still run).
  void ReplaceRefreshThread();
  int32_t IndexFromBookMarkTree(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                                TkvDataSourceData* NewData);
  // Swaps FData for Value under the lock; returns the old snapshot.
  std::unique_ptr<TkvDataSourceData> SwapData(std::unique_ptr<TkvDataSourceData> Value);

  TkvBaseSelector* FSelector = nullptr;
  String FSortField;
  TkvSortOrder FSortOrder = soAscending;
  bool FOutlineView = false;
  std::unique_ptr<TkvDataSourceData> FData;
  std::unique_ptr<TkvDataSourceData> FNewData;
  // FThreadRefreshLock (recursive) guards every FThread field below, and the swap of FData.
  Ref<TkvCriticalSection> FThreadRefreshLock;
  TThreadPtr<TkvThreadLoopProc> FRefreshDataThread;
  std::shared_ptr<TRefreshLink> FRefreshLink;
  String FThreadSearchText;
  int32_t FThreadSearchFlag = 0;
  int32_t FThreadLibraryID = -1;
  int64_t FThreadCollectionID = 0;
  TkvCollectionLoadContext FThreadCollectionLoadCtx = clcAll;
  TkvSelectorRefreshOptions FThreadRefreshOptions;
  String FThreadSortField;
  TkvSortOrder FThreadSortOrder = soAscending;
  std::unique_ptr<TkvDataSourceData> FThreadNewData;
  // Counts the requests: a pass whose count changed while it loaded is stale.
  uint64_t FThreadRequestCount = 0;
  // Inline passes running: the refresh thread starts none meanwhile.
  int32_t FThreadInlinePasses = 0;
  std::unique_ptr<TkvBucketList> FTempVisibleNodeBucketList;
  std::vector<int64_t> FTempSelectionList;
  bool FTempSelectionListBuilt = false;
};

// While set (an install of library content runs), the lists keep message 36869 back:
// DeferSelectorMessage holds the newest one of each handle, FlushDeferredSelectorMessages
// queues them again on their handles, so every list refreshes once. Any thread.
bool SelectorMessagesDeferred() noexcept;
void SetSelectorMessagesDeferred(bool Value) noexcept;
void DeferSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg);
void FlushDeferredSelectorMessages();

class TMenuItem;
class TPopupMenu;
class TkvPopupEdit;

// The styled control every data-bound list derives from; the search box above a list reaches
// it as IkvSelectorSearch.
class TkvBaseSelector : public TStyledControl, public IkvSelectorSearch {
 public:
  explicit TkvBaseSelector(TComponent* AOwner);
  ~TkvBaseSelector() override;

  // Owned from the call on; the previous one is freed. The selection is emptied and sized to
  // the new source's items (items beyond it count as not selected and cannot be selected).
  TkvDataSourceSelector* DataSource() const noexcept { return FDataSource.get(); }
  void SetDataSource(TkvDataSourceSelector* Value);

  // Several items may be selected (true at first); otherwise the focused item is the selection.
  bool MultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool Value) noexcept { FMultiSelect = Value; }
  // Without it a list with items always focuses one after new data arrives.
  bool NoSelectionValid() const noexcept { return FNoSelectionValid; }
  void SetNoSelectionValid(bool Value) noexcept { FNoSelectionValid = Value; }

  // False for indexes below 1 and beyond the selection's items; without MultiSelect the
  // focused item counts as selected, else its own mark.
  bool GetSelected(int32_t Index) const;
  // Nothing for indexes below 1 and beyond the selection's items; marks or clears the item,
  // counts, and (unless a range repaints once) invalidates its rectangle grown by 5 px.
  void SetSelected(int32_t Index, bool Value);
  int32_t SelectedCount() const noexcept { return FSelectedCount; }

  // The focused item (0 none). Setting it selects that item alone, as a plain click does; 0
  // (or less) empties the selection and focuses nothing.
  int32_t SelectedIndex() const noexcept { return FSelectedIndex; }
  void SetSelectedIndex(int32_t Value);
  // Moves the focus (and its bookmark) to an item the data source lets be selected; no mark
  // changes and nothing is reported.
  void SetSelectedIndexLow(int32_t Value);

  // The row ids of the selected items in list order, owned by the caller; nil without a data
  // source.
  std::unique_ptr<TkvInt64List> BuildSelectionOrderedList() const;
  // The selected row ids as a set, owned by the caller; nil without a data source.
  std::unique_ptr<TkvBucketList> BuildSelectionList() const;
  // The row ids of all items in order; the selected indexes in order. Nil without a data
  // source; owned by the caller.
  std::unique_ptr<TkvInt64List> BuildAllRowIDList() const;
  std::unique_ptr<TkvInt32List> BuildSelectionOrderedIndexList() const;
  // The condition on "rowid" that selects the selected rows.
  String GetSelectedWhereSQL() const;

  // One field of an item's row, kept for the next call with the same index; nil when the
  // item or the field is missing.
  TkvField* RowField(int32_t Index, const String& FieldName);
  // Writes DataSet (nil: the row RowField keeps) back as the row of Index through the data
  // source; false when nothing was written.
  bool SetRowData(int32_t Index, TkvBaseDataSet* DataSet);
  bool UpdateRowData(int32_t Index) { return SetRowData(Index, nullptr); }
  // Expand or collapse every node of the tree.
  void ExpandAllItems();
  void CollapseAllItems();

  // What the next refresh loads.
  const String& SearchText() const noexcept { return FSearchText; }
  int32_t SearchFlag() const noexcept { return FSearchFlag; }
  // Stores the text (a text of exactly "*" or "%" is no search) and the flag, RefreshSearch.
  void SetSearchText(const String& Value, int32_t Flag);
  int32_t LibraryID() const noexcept { return FLibraryID; }
  // Store and reset the collection load context to clcAll; no refresh.
  void SetLibraryID(int32_t Value) noexcept;
  int64_t CollectionID() const noexcept { return FCollectionID; }
  void SetCollectionID(int64_t Value) noexcept;
  TkvCollectionLoadContext CollectionLoadCtx() const noexcept { return FCollectionLoadCtx; }
  void SetCollectionLoadCtx(TkvCollectionLoadContext Value) noexcept { FCollectionLoadCtx = Value; }
  // A row that a refresh made by the list itself selects afterwards (-1 none).
  int64_t NextRowID() const noexcept { return FNextRowID; }
  void SetNextRowID(int64_t Value) noexcept { FNextRowID = Value; }

  TNotifyEvent OnBeforeDataChange() const { return FOnBeforeDataChange; }
  void SetOnBeforeDataChange(TNotifyEvent Value) { FOnBeforeDataChange = std::move(Value); }
  TNotifyEvent OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(TNotifyEvent Value) { FOnDataChange = std::move(Value); }

  // The refresh entry points; while the control updates their options wait for EndUpdate.
  void RefreshData();
  void RefreshCollection();
  void RefreshSort();
  void RefreshSearch();
  // Runs pass and hand-over before it returns; the given rows (owned from the call on) end
  // up selected.
  void RefreshDataInline(TkvBucketList* SelectionList);

  // From the hand-over: parks NewData (owned from the call on) while the control updates,
  // else applies it.
  void DataChanged(TkvDataSourceData* NewData);
  // Re-applies Selection (owned from the call on; nil: the current one) to the changed tree.
  void ReselectAfterExpand(TkvBucketList* Selection);
  // Clears index and row id of both bookmarks.
  void ClearBookMarks();

  // The kind of library shown (lrtNone: no settings are kept) and what its views share.
  TkvLibraryResourceType LibraryResourceType() const noexcept { return FLibraryResourceType; }
  void SetLibraryResourceType(TkvLibraryResourceType Value) noexcept { FLibraryResourceType = Value; }
  TkvSelectorSettingsSaveFlags SettingsSaveFlags() const noexcept { return FSettingsSaveFlags; }
  void SetSettingsSaveFlags(TkvSelectorSettingsSaveFlags Value) noexcept { FSettingsSaveFlags = Value; }
  // The id the sort of (LibraryID, CollectionID) is kept under and the id of its layouts: the
  // collection id, or the shared ids of the library kind as the save flags say.
  void GetSettingsIDs(int32_t aLibraryID, int64_t aCollectionID, int64_t& SettingsID, int64_t& LayoutSettingsID) const;
  // The settings id whose sort was taken last (0 before the first).
  int64_t LastRestoreDataSettingsID() const noexcept { return FLastRestoreDataSettingsID; }

  // The saved selection of each library or collection shown so far.
  TkvSelectorStates* States() const noexcept { return FStates.get(); }
  // The item at the top of the view, and its offset.
  int32_t ScrollIndex() const noexcept { return FScrollIndex; }
  void SetScrollIndex(int32_t Value) noexcept { FScrollIndex = Value; }
  const TkvSelectorBookMark& ScrollBookMark() const noexcept { return FScrollBookMark; }
  const TkvSelectorBookMark& SelectedBookMark() const noexcept { return FSelectedBookMark; }
  // The bookmarks of the top and the focused item, as the lists take them before a refresh.
  void UpdateBookMarks();

  // The list's message handle (36867 realign, 36868 refresh, 36869 revision, 36870 initialise,
  // 36909 stop the refresh thread).
  const Ref<IkvMsgHandle>& MsgHandle() const noexcept { return FMsgHandle; }

  // DoInitSelector once; DeInitSelector frees the data source; ReInitSelector does both.
  void InitSelector();
  void DeInitSelector();
  void ReInitSelector();
  bool Inited() const noexcept { return FInited; }

  bool AllowsDelete() const noexcept { return FAllowsDelete; }
  void SetAllowsDelete(bool Value) noexcept { FAllowsDelete = Value; }
  // Deletes the selected items through DoDeleteSelected; when they went, their pictures leave
  // every layout's cache and the list refreshes in place. Returns what DoDeleteSelected did.
  bool DeleteSelected();
  bool ProcessingDeleteSelected() const noexcept { return FProcessingDeleteSelected; }
  bool ScrollOnMouseSelect() const noexcept { return FScrollOnMouseSelect; }
  void SetScrollOnMouseSelect(bool Value) noexcept { FScrollOnMouseSelect = Value; }
  bool BackSpaceDelete() const noexcept { return FBackSpaceDelete; }
  void SetBackSpaceDelete(bool Value) noexcept { FBackSpaceDelete = Value; }
  bool DragDropNoSelect() const noexcept { return FDragDropNoSelect; }
  void SetDragDropNoSelect(bool Value) noexcept { FDragDropNoSelect = Value; }
  bool AutoExpandOnDragOver() const noexcept { return FAutoExpandOnDragOver; }
  void SetAutoExpandOnDragOver(bool Value) noexcept { FAutoExpandOnDragOver = Value; }
  // Where the settings are stored, and for which user.
  int64_t UserID() const noexcept { return FUserID; }
  void SetUserID(int64_t Value) noexcept { FUserID = Value; }
  const String& DataSettingsFile() const noexcept { return FDataSettingsFile; }
  void SetDataSettingsFile(const String& Value) { FDataSettingsFile = Value; }
  // The active layout sizes the control; setting redoes its dimensions (at the end of an update).
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  // A new dataset with every field of the view that draws the item in the active layout;
  // empty when the index is out of range.
  std::unique_ptr<TkvDataSet> GetRowData(int32_t Index);
  bool CanDrag() const noexcept { return FCanDrag; }
  void SetCanDrag(bool Value) noexcept { FCanDrag = Value; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
  // The data source's item count, 0 without one.
  virtual int32_t GetCount();
  // Allowed to delete and at least one item selected.
  virtual bool CanDelete();
  // Deletes the selected items in the list's store; true when it did (nothing here).
  virtual bool DoDeleteSelected();
  virtual bool CanDragLow();

  // Disables the control while a collection changes (not nested); the end restores Enabled.
  virtual void BeginCollectionChange();
  virtual void EndCollectionChange();
  bool InCollectionChange() const noexcept { return FInCollectionChange; }

  // What AppendPopupMenuItems adds; the "&View" sub-menu copies the items of ViewPopupMenu.
  TkvSelectorPopupMenuOptions PopupMenuOptions() const noexcept { return FPopupMenuOptions; }
  void SetPopupMenuOptions(TkvSelectorPopupMenuOptions Value) noexcept { FPopupMenuOptions = Value; }
  TPopupMenu* ViewPopupMenu() const noexcept { return FViewPopupMenu; }
  void SetViewPopupMenu(TPopupMenu* Value) noexcept { FViewPopupMenu = Value; }
  // Adds (or reuses, by tag) the separator, "&View", "&Sort by" and "&Refresh" entries and
  // fills the two sub-menus; calling it again before each popup keeps one set.
  virtual void AppendPopupMenuItems(TPopupMenu* PopupMenu);
  // Menu handlers: refresh the data; sort ascending ("&Ascending") or descending, same field.
  virtual void RefreshClick(TObject* Sender);
  virtual void SortOrderClick(TObject* Sender);
  // The active layout's column whose index is the sender's tag becomes the sort field; picking
  // the column already sorted on flips the order, another column keeps the current order.
  virtual void SortColumnClick(TObject* Sender);

  // The default edit height of the platform (22 without one), and the display scale of the
  // form (1 without one).
  float DefaultHeight() const;
  float CurrentScale() const;

  // The layouts by name (upper-cased by the user's locale); the first added is the active
  // one, and when the active one goes the first remaining one takes over.
  TkvBSLayoutList* LayoutList() const noexcept { return FLayoutList.get(); }
  int32_t LayoutCount() const;
  TkvSelectorLayout* GetLayouts(int32_t Index) const;
  TkvSelectorLayout* FindLayout(const String& Name) const;
  // Case-insensitive, -1 when none.
  int32_t IndexOfLayout(const String& Name) const;
  TkvSelectorLayout* ActiveLayout() const noexcept { return FActiveLayout; }
  // LayoutChanged when it differs.
  void SetActiveLayout(TkvSelectorLayout* Value);
  // Held back while updating; otherwise the active layout takes over the header, its
  // dimensions are redone, the data source's sort is marked and the layout realigns.
  void LayoutChanged();
  bool WantLayoutChanged() const noexcept { return FWantLayoutChanged; }
  // A list layout shows or hides the header by its option; other layouts hide it.
  void UpdateHeaderVisibility();
  // The active layout's dimensions marked changed; without a layout both bars are hidden.
  void UpdateScrollBars();
  // Called by a layout's constructor and destructor.
  void AddLayout(TkvSelectorLayout* Layout);
  void RemoveLayout(TkvSelectorLayout* Layout);
  // The active layout's ReAlign (held back while updating), then its CheckDims.
  void UpdateLayoutFull();

  // The header part of the style (not owned; nil without one). Its column events go to the
  // active layout.
  TkvHeader* Header() const noexcept { return FHeader; }
  void SetHeader(TkvHeader* Value);
  // Unless there is no header: the header column showing column ID shows Order.
  void SetHeaderSortOrder(int64_t ID, TkvSortOrder Order);

  // The state of both scroll bars, owned.
  TkvSelectorScrollBarInfo* HScrollBarInfo() const noexcept { return FHScrollBarInfo.get(); }
  TkvSelectorScrollBarInfo* VScrollBarInfo() const noexcept { return FVScrollBarInfo.get(); }
  // Indentation per tree level.
  float OutlineWidth() const noexcept { return FOutlineWidth; }
  void SetOutlineWidth(float Value) noexcept { FOutlineWidth = Value; }
  // Work held back until the end of an update.
  bool WantReAlign() const noexcept { return FWantReAlign; }
  void SetWantReAlign(bool Value) noexcept { FWantReAlign = Value; }
  bool WantCheckDims() const noexcept { return FWantCheckDims; }
  void SetWantCheckDims(bool Value) noexcept { FWantCheckDims = Value; }

  // The active layout's rectangle of the item moved by the scroll positions; empty without a
  // layout.
  TRectF GetItemRect(int32_t Index);
  // The item at a point of the control (clamped into it, moved by the scroll positions): the
  // one under it (0 off the items) or the nearest; 0 without a layout.
  int32_t GetItemIndexFromPos(const TPointF& Pos);
  int32_t GetNearestItemIndexFromPos(const TPointF& Pos);
  // Forwarded to the active layout; 1 without one.
  int32_t GetRow(int32_t Index);
  int32_t GetPrevRowItemIndex(int32_t Index);
  int32_t GetNextRowItemIndex(int32_t Index);
  // The active layout's CalcDims, false without one.
  bool GetDims(int32_t Cols, int32_t MinRows, float MaxHeight, float& Width, float& Height);
  // The control less the visible room of both scroll bars; ClientRect also less a shown header.
  TRectF ContentRect() const;
  TRectF ClientRect() const;
  // The item of the row id lies (partly) in ClientRect.
  bool IsRowIDInView(int64_t RowID);
  // The active layout's zoom (100 without one); setting zooms it and repaints.
  int32_t Zoom() const;
  void SetZoom(int32_t Value);
  // Whether the focused item starts or ends a row of tiles; true without a layout.
  bool AtRowStart() const;
  bool AtRowEnd();
  // Forwarded to every layout.
  void ClearThumbnailCache(bool WipeRevisionOnly);
  void ClearThumbnailCache(const TkvBucketList& RowIDList);

  // The brushes items are painted with, from the style (not owned; nil when the style has none):
  // "linefill", "foreground", "background.selection", "background.selection.inactive",
  // "foreground.selection", "foreground.selection.inactive".
  TBrush* LineBrush() const noexcept { return FLineBrush; }
  void SetLineBrush(TBrush* Value) noexcept { FLineBrush = Value; }
  TBrush* TextBrush() const noexcept { return FTextBrush; }
  void SetTextBrush(TBrush* Value) noexcept { FTextBrush = Value; }
  TBrush* SelectionBrush() const noexcept { return FSelectionBrush; }
  void SetSelectionBrush(TBrush* Value) noexcept { FSelectionBrush = Value; }
  TBrush* SelectionBrushInActive() const noexcept { return FSelectionBrushInActive; }
  void SetSelectionBrushInActive(TBrush* Value) noexcept { FSelectionBrushInActive = Value; }
  TBrush* SelectionTextBrush() const noexcept { return FSelectionTextBrush; }
  void SetSelectionTextBrush(TBrush* Value) noexcept { FSelectionTextBrush = Value; }
  TBrush* SelectionTextBrushInActive() const noexcept { return FSelectionTextBrushInActive; }
  void SetSelectionTextBrushInActive(TBrush* Value) noexcept { FSelectionTextBrushInActive = Value; }
  // Selected items keep the focused look while the control is not focused.
  bool AlwaysShowFocused() const noexcept { return FAlwaysShowFocused; }
  void SetAlwaysShowFocused(bool Value) noexcept { FAlwaysShowFocused = Value; }
  // The item highlighted for a drop onto it (-1 none), the item a drag hovers over (-1 none),
  // whether a drag of this control runs, whether a popup edit runs.
  int32_t DragHightlightIndex() const noexcept { return FDragHightlightIndex; }
  void SetDragHightlightIndex(int32_t Value) noexcept { FDragHightlightIndex = Value; }
  int32_t DragOverIndex() const noexcept { return FDragOverIndex; }
  void SetDragOverIndex(int32_t Value) noexcept { FDragOverIndex = Value; }
  bool Dragging() const noexcept { return FDragging; }
  void SetDragging(bool Value) noexcept { FDragging = Value; }
  bool InPopupEdit() const noexcept { return FInPopupEdit; }
  void SetInPopupEdit(bool Value) noexcept { FInPopupEdit = Value; }
  // --- cell editing ---
  // A cell's in-place edit runs (data and collection refreshes wait for its end), and the
  // popup editor it shows (nil when none).
  bool InEditData() const noexcept { return FInEditData; }
  TkvPopupEdit* EditDataPopup() const noexcept { return FEditDataPopup; }
  // The vertical position at the last scroll; set while a vertical scroll updates the scroll
  // index (the layouts then leave the bar's value alone).
  float LastVScrollPos() const noexcept { return FLastVScrollPos; }
  void SetLastVScrollPos(float Value) noexcept { FLastVScrollPos = Value; }
  bool InVScroll() const noexcept { return FInVScroll; }
  void SetInVScroll(bool Value) noexcept { FInVScroll = Value; }
  float ScrollOffset() const noexcept { return FScrollOffset; }
  // Form resizes in progress (nested begin/end broadcasts), the scroll index when the first
  // began, and whether a full realign waits for the last to end (the layouts measure only
  // the visible items meanwhile).
  int32_t Sizing() const noexcept { return FSizing; }
  int32_t SizeScrollIndex() const noexcept { return FSizeScrollIndex; }
  bool WantFullRealign() const noexcept { return FWantFullRealign; }
  void SetWantFullRealign(bool Value) noexcept { FWantFullRealign = Value; }

  // --- The settings store (KVctrl.BaseSelector.FMX.Settings.cpp) ---
  // The sort and layouts of each collection or library node, per user, in the tables
  // "setting" and "setting_data" of the collections database DataSettingsFile. Nothing is
  // read or stored without a data source, a settings file or a resource type; documents from
  // another computer's profile are checked, and what does not fit is passed over.
  // Writes the sort and layout documents of Data (nil: the snapshot shown) in one immediate
  // transaction; nothing for collection id 0 or when the file does not exist. Errors are
  // swallowed, and what was written commits.
  virtual void SaveSettings(TkvDataSourceData* Data);
  // The stored sort of SettingsID (an empty field when none is stored or it is no plain
  // column name, "table." prefix allowed; SortOrder then stays); on the list's first load it
  // goes straight to the data source. Remembers SettingsID as the one read last.
  virtual void LoadSortSettings(int64_t SettingsID, String& SortField, TkvSortOrder& SortOrder);
  // Applies the stored layouts of LayoutSettingsID: the active layout, each layout's snapping
  // and its shown columns with their order and widths; hidable columns not stored are hidden.
  virtual void LoadLayoutSettings(int64_t LayoutSettingsID);

  // --- The style's parts and the text prompt (KVctrl.BaseSelector.FMX.Style.cpp) ---
  String GetDefaultStyleLookupName() const override { return u"kv.baseselector.style"; }
  // The text shown while the list has no items; setting it updates the prompt.
  const String& TextPrompt() const noexcept { return FTextPrompt; }
  void SetTextPrompt(const String& Value);
  // The prompt part takes the text, shows only while the text is not empty and the list has
  // no items, and is centred horizontally.
  void UpdateTextPrompt();
  // The parts of the applied style (nil without a style or without the part): "Content",
  // "textprompt", "drag.line.horz" and "drag.line.vert".
  TControl* Content() const noexcept { return FContent; }
  TControl* Prompt() const noexcept { return FPrompt; }
  TControl* HDragLine() const noexcept { return FHDragLine; }
  TControl* VDragLine() const noexcept { return FVDragLine; }

  // --- The search locator (KVctrl.BaseSelector.FMX.Locator.cpp) ---
  // The linked search and locate box (not owned; unlinked when it is freed). Setting detaches
  // the old one, links the new one and attaches it.
  TkvSearchLocator* SearchLocator() const noexcept { return FSearchLocator; }
  void SetSearchLocator(TkvSearchLocator* Value);
  // The locate edit's look-up and check, and the group navigation, by the data source (false
  // and nothing without one).
  virtual bool LookUpValue(int32_t CellNumber, String& Text, int32_t& NewSelStart);
  virtual void ValidateData(String& Text, String& FormatMap, int32_t& NewSelStart);
  virtual void UpdateLocatorValue();
  virtual void GroupNavigate(TkvLookupGroupNavOp NavOp);
  // Repaints the content rectangle when a layout is active.
  virtual void LocatorFocusChanged(TObject* Sender);

  // --- Selection reports, focus and timers (KVctrl.BaseSelector.FMX.Locator.cpp) ---
  TNotifyEvent OnSelChange() const { return FOnSelChange; }
  void SetOnSelChange(TNotifyEvent Value) { FOnSelChange = std::move(Value); }
  TNotifyEvent OnBeforeDrag() const { return FOnBeforeDrag; }
  void SetOnBeforeDrag(TNotifyEvent Value) { FOnBeforeDrag = std::move(Value); }
  // Whether the selection being reported came from the mouse (read by OnSelChange handlers).
  bool InMouseSelect() const noexcept { return FInMouseSelect; }
  // The tick count (HighResTickCount) when the control last got the focus.
  uint32_t FocusTickCount() const noexcept { return FFocusTickCount; }
  void DoEnter() override;
  void DoExit() override;
  // The five timers, all created disabled: quick paint 30 ms, edit 480 ms, drag-over 500 ms,
  // drag scroll 10 ms, quick locate 1250 ms (its word is forgotten when it fires).
  TTimer* QuickPaintTimer() const noexcept { return FQuickPaintTimer.get(); }
  TTimer* TimerEdit() const noexcept { return FTimerEdit.get(); }
  TTimer* DragOverTimer() const noexcept { return FDragOverTimer.get(); }
  TTimer* DragScrollTimer() const noexcept { return FDragScrollTimer.get(); }
  TTimer* QuickLocateTimer() const noexcept { return FQuickLocateTimer.get(); }
  // The letters typed for quick locate.
  const String& QuickLocateString() const noexcept { return FQuickLocateString; }

  // --- Selection, keyboard and mouse (KVctrl.BaseSelector.FMX.Selection.cpp) ---
  // A click or key on item Value: alone, a Shift range from the anchor, or a Ctrl toggle (a key
  // ignores Ctrl). An item the data source refuses is only scrolled into view; below 1 the
  // selection empties and nothing is focused.
  void SetMultiSelectIndex(int32_t Value, TShiftState Shift, bool KeyEvent, bool AnchorTop);
  // Value clamped to 1..count, then SetMultiSelectIndex.
  virtual void SelectIndexClamped(int32_t Value, TShiftState Shift, bool KeyEvent);
  // Every item the data source allows (multi-select only); then one report.
  void SelectAll();
  // No marks, no focus; then one report.
  void ClearSelection();
  // Nested; the last unlock reports a change held back meanwhile.
  void LockSelection() noexcept { ++FSelChangedLocked; }
  void UnLockSelection();
  // Forgets the held-back reports.
  void ResetWantSelChange() noexcept;
  // Reports a selection change now, or holds it back while the control updates, the selection
  // is locked or a mouse press holds reports.
  void SelectionChanged();
  // A tree item with an expand button in an outline layout.
  bool IsIndexExpandable(int32_t Index);
  // The point lies on the expand button of its item (outline layouts).
  bool IsButtonPos(const TPointF& Point);
  // Keyboard navigation: the first and last item, a page up or down from the focused item.
  virtual void First(TShiftState Shift);
  virtual void Last(TShiftState Shift);
  virtual void PageUp(TShiftState Shift);
  virtual void PageDown(TShiftState Shift);
  // The search box's keys: OnKeyDown (OnKeyUp) first, consumed when it cleared key and
  // character; then the navigation keys.
  bool ProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  virtual bool ProcessKeyDownLow(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  bool ProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // The search box's text (IkvSelectorSearch): SetSearchText with the flag.
  void SetSearchText(const String& Value, uint8_t Flag) override { SetSearchText(Value, int32_t(Flag)); }
  // Ends a mouse press's hold on reports (unless a drag runs): the held-back change is
  // reported, or with RestoreSaved the selection saved at the press comes back.
  void EndMouseSelect(bool RestoreSaved);
  // The anchor of a Shift range and the range selected last (0 none).
  int32_t LastShiftSelect() const noexcept { return FLastShiftSelect; }
  // The anchor a following Shift range starts from (a list that selects a run itself).
  void SetLastShiftSelect(int32_t Value) noexcept { FLastShiftSelect = Value; }
  int32_t LastSelectStart() const noexcept { return FLastSelectStart; }
  int32_t LastSelectEnd() const noexcept { return FLastSelectEnd; }
  // The item whose selection waits for the mouse release (0 none).
  int32_t MouseShiftIndex() const noexcept { return FMouseShiftIndex; }
  // Fired before the context menu shows; Handled stops it.
  std::function<void(TObject* Sender, const TPointF& ScreenPoint, bool& Handled)> OnContextPopup;
  // OnContextPopup, then a standard popup menu gets the list's entries and shows.
  bool ShowContextMenu(const TPointF& ScreenPosition) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void DblClick() override;

  // --- Painting, scrolling, drag and drop (KVctrl.BaseSelector.FMX.Paint.cpp) ---
  // Any thread: off the main thread it is queued to the list's message handle (a list that is
  // gone ignores it); on the main thread the whole clip rectangle is marked and repainted.
  void Repaint();
  // The rectangle joins the area repainted next; an item's rectangle while the list shows, and
  // that of the named box of its view.
  void InvalidateRect(const TRectF& R);
  void InvalidateIndex(int32_t Index);
  void InvalidateCellForIndex(int32_t Index, const String& CellName);
  // What a paint pass may draw: the update rectangle in local coordinates below a shown header.
  TRectF GetClipRect() const;
  // The focused item scrolled into view: at the top when AnchorTop, else only far enough. A
  // range shows its first item, then as much of it as fits. While the list updates the item
  // waits for the end of the update (ScrollInViewIndex).
  void ScrollInView(int32_t Index, bool AnchorTop = false);
  void ScrollInView(int32_t FirstIndex, int32_t LastIndex, bool AnchorTop);
  int32_t ScrollInViewIndex() const noexcept { return FScrollInViewIndex; }
  void SetScrollInViewIndex(int32_t Value) noexcept { FScrollInViewIndex = Value; }
  void ScrollTop();
  void ScrollBottom();
  // A changed value moves the bar and runs its change handling.
  void SetVScrollValue(float Value);
  void SetHScrollValue(float Value);
  void VScrollChanged();
  void HScrollChanged();
  // The next pass paints quickly (a layout with sloQuickPaint), then the painted items in full
  // 30 ms later; the items waiting for that.
  void RequestQuickPaint();
  bool QuickPaint() const noexcept { return FQuickPaint; }
  bool InQuickPaint() const noexcept { return FInQuickPaint; }
  std::vector<int32_t> QuickPaintIndexes() const;
  // The paint pass on Canvas (the "Content" part's paint event runs it with the list's
  // coordinates); the off-screen buffer of canvases that do not clip.
  void PaintContentPass(TCanvas* Canvas);
  TBitmap* Buffer() const noexcept;

  // A drag of the pressed item (Point: the press) with its picture, stacked for a selection.
  virtual void BeginDragDrop(const TPointF& Point);
  void BeginDragDropDelayed();
  // The picture of item Index for a drag; nil when its row does not load.
  std::unique_ptr<TBitmap> CreateDragImage(int32_t Index);
  // Where a drop lands: FDragIndex and one of the drop flags, shown by a line or a highlight.
  void UpdateDropPosition(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation);
  void HideDropIndicator();
  // Expands a collapsed item the drag has hovered over for more than 1920 ms (checked every
  // 500 ms); -1 forgets the hover.
  void DragHoverExpand(int32_t Index);
  void StartDragScroll();
  // The drag-scroll timer's work: the list scrolls while the last drag position is within
  // 14 px of an edge.
  void DragScroll();
  float HDragLinePos() const noexcept { return FHDragLinePos; }
  void SetHDragLinePos(float Value);
  int32_t DragIndex() const noexcept { return FDragIndex; }
  bool DropNew() const noexcept { return FDropNew; }
  bool DropOver() const noexcept { return FDropOver; }
  bool DropNode() const noexcept { return FDropNode; }
  bool DropNodeBot() const noexcept { return FDropNodeBot; }
  TkvSelectorNode* DropNodeParent() const noexcept { return FDropNodeParent; }
  // Sets the drop mode as a drag over the list would (at most one flag set); the drag index
  // and the drop's node stay.
  void SetDropMode(bool New, bool Over, bool Node) noexcept {
    FDropNew = New;
    FDropOver = Over;
    FDropNode = Node;
    FDropNodeBot = false;
  }
  // The files of a drag from outside the program (local files only).
  const std::vector<String>& CurDragDropFileList() const noexcept { return FCurDragDropFileList; }
  // Where the mouse was pressed and the item pressed (0 none); whether a release may edit.
  const TPointF& MouseDownPos() const noexcept { return FMouseDownPos; }
  int32_t MouseIndex() const noexcept { return FMouseIndex; }
  using TkvDragOverExEvent = std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                                int32_t Index, bool& AcceptNew, bool& AcceptOver, bool& AcceptNode)>;
  using TkvDrawDragHighlightEvent = std::function<void(TObject* Sender, TRectF& R, bool& Handled)>;
  TkvDragOverExEvent OnDragOverEx;
  TkvDrawDragHighlightEvent OnDrawDragHighlight;

  void DragEnter(const TDragObject& Data, const TPointF& Point) override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;
  void DragLeave() override;
  void DragEnd() override;
  bool HandlesDragOver() const override { return true; }
  void DoMouseLeave() override;

 protected:
  // --- slots ---
  // Replaces the stored state of the key of Data by State (owned from the call on).
  virtual void StoreSelectorState(TkvDataSourceData* Data, std::unique_ptr<TkvSelectorState>& State);
  virtual std::unique_ptr<TkvSelectorState> CreateSelectorState();
  virtual void ApplySelectorState(TkvSelectorState* State);
  // Nothing here; called before a state that all views of a library share is reused.
  virtual void AdaptSharedSelectorState(TkvDataSourceData* Data, TkvSelectorState* State);
  virtual void NewDataApplied(TkvDataSourceData* Data);
  // --- The settings store (KVctrl.BaseSelector.FMX.Settings.cpp) ---
  // What the lists add to the sort and layout documents and read back from them (nothing
  // here); Root is the document's "settings" element.
  virtual void SaveSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root);
  virtual void SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root);
  virtual void LoadSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root);
  virtual void LoadLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root);
  // A new document with its declaration (version "1.0", encoding "UTF-8") and the root
  // "settings" with "version" "1.0" and "src" "PC".
  static std::unique_ptr<TkvXMLDocument> NewSettingsDocument();
  // The document of DataType (0 sort, 1 layouts) of the setting row (SettingsID, UserID),
  // the row made when missing; raises on a database error.
  static void WriteSettingData(TkvSQLiteDB& DB, int64_t SettingsID, int64_t UserID, int32_t DataType, TStream& Stream);
  // The sort (Sort) or layout document stored under SettingsID for the list's user; nil when
  // none is stored, or the file, the database or the XML fails.
  std::unique_ptr<TkvXMLDocument> LoadSettingsDocument(int64_t SettingsID, bool Sort);
  virtual void HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg);

  void DoEndUpdate() override;
  // --- Painting, scrolling, drag and drop ---
  // Drawn over the items at the end of a pass; nothing here.
  virtual void PaintOverlay(TCanvas* Canvas);
  // OnDragOverEx; all three false refuse the drop.
  virtual void DoDragOverEx(const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                            bool& AcceptOver, bool& AcceptNode);
  void DrawDragHighlight() override;
  // A new size realigns the active layout in full and moves the header to the horizontal
  // scroll position.
  void Resize() override;
  // The style's parts, brushes, header and scroll bars (Style.cpp).
  void ApplyStyle() override;
  void FreeStyle() override;
  // A removed search locator is unlinked; any other notice goes to every layout (Locator.cpp).
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // A freed search locator is forgotten.
  void FreeNotification(TObject* AObject) override;
  // The locator shows the focused item's value and a quick-locate word ends (Locator.cpp).
  virtual void FirePreSelChange();
  // A pending FirePreSelChange first; the held-back mouse flag is taken over; OnSelChange.
  virtual void FireSelChange();
  // Links the locator's selector, look-up, check and group navigation to this control, after
  // applying its style (Locator.cpp).
  virtual void AttachSearchLocator();
  // Once: marks the selector initialised and applies its style. Lists create their data
  // source and layouts here first.
  virtual void DoInitSelector();
  virtual void DoDeInitSelector();
  // The key a state of Data is stored under.
  int64_t SelectorStateKey(const TkvDataSourceData& Data) const;
  std::unique_ptr<TkvSelectorState> GetSelectorStateFor(TkvDataSourceData* NewData, TkvDataSourceData* OldData,
                                                        const TkvSelectorBookMark& ScrollBookMark,
                                                        const TkvSelectorBookMark& SelectedBookMark);
  void ApplyNewData(TkvDataSourceData* NewData, std::unique_ptr<TkvBucketList>& Selection);
  void RestoreSelection(TkvSelectorState* State, bool ScrollToSelection, int32_t PrevScrollIndex,
                        TkvDataSourceData* OldData, TkvDataSourceData* NewData);
  void DoRefresh(TkvSelectorRefreshOptions Option);
  // Clears the marks and sizes them to (count div 8) + 1 bytes.
  void ClearSelectedItems();

 private:
  friend class TkvDataSourceSelector;

  std::unique_ptr<TkvDataSourceSelector> FDataSource;
  String FSearchText;
  int32_t FSearchFlag = 0;
  bool FMultiSelect = true;
  bool FNoSelectionValid = false;
  int32_t FLibraryID = -1;
  int64_t FCollectionID = -1;
  TkvCollectionLoadContext FCollectionLoadCtx = clcAll;
  TNotifyEvent FOnBeforeDataChange;
  TNotifyEvent FOnDataChange;
  // Item Index is bit (Index - 1) mod 8 of byte (Index - 1) div 8.
  std::vector<uint8_t> FSelectedItems;
  int32_t FSelectedCount = 0;
  int32_t FSelectedIndex = 0;
  TkvSelectorRefreshOptions FWantRefreshOptions;
  bool FWantDataChange = false;
  bool FWantSelectionScroll = false;
  std::unique_ptr<TkvBucketList> FInlineSelectionList;
  int64_t FNextRowID = -1;
  TkvSelectorBookMark FScrollBookMark;
  TkvSelectorBookMark FSelectedBookMark;
  float FScrollOffset = 0.0f;
  int32_t FScrollIndex = 0;
  int64_t FLastMouseRowID = 0;
  std::unique_ptr<TkvDataSet> FFieldDataSet;
  int32_t FFieldDataSetIndex = -1;
  std::unique_ptr<TkvSelectorStates> FStates;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FInited = false;
  bool FAllowsDelete = false;
  bool FProcessingDeleteSelected = false;
  bool FScrollOnMouseSelect = true;
  bool FBackSpaceDelete = false;
  bool FDragDropNoSelect = false;
  bool FAutoExpandOnDragOver = true;
  int64_t FUserID = 0;
  String FDataSettingsFile;
  bool FAutoSize = false;
  bool FCanDrag = false;
  bool FReadOnly = false;
  bool FSavEnabled = true;
  bool FInCollectionChange = false;
  TkvSelectorPopupMenuOptions FPopupMenuOptions;
  TPopupMenu* FViewPopupMenu = nullptr;
  TkvLibraryResourceType FLibraryResourceType = lrtNone;
  TkvSelectorSettingsSaveFlags FSettingsSaveFlags;
  int64_t FLastRestoreDataSettingsID = 0;
  std::unique_ptr<TkvBSLayoutList> FLayoutList;
  TkvSelectorLayout* FActiveLayout = nullptr;
  std::unique_ptr<TkvSelectorScrollBarInfo> FHScrollBarInfo;
  std::unique_ptr<TkvSelectorScrollBarInfo> FVScrollBarInfo;
  float FOutlineWidth = 16.0f;
  bool FWantReAlign = false;
  bool FWantCheckDims = false;
  TkvHeader* FHeader = nullptr;
  bool FWantLayoutChanged = false;
  float FLastVScrollPos = 0;
  bool FInVScroll = false;
  int32_t FSizeBeginID = 0;
  int32_t FSizeEndID = 0;
  int32_t FSizing = 0;
  bool FWantFullRealign = false;
  int32_t FSizeScrollIndex = 0;
  TBrush* FLineBrush = nullptr;
  TBrush* FTextBrush = nullptr;
  TBrush* FSelectionBrush = nullptr;
  TBrush* FSelectionBrushInActive = nullptr;
  TBrush* FSelectionTextBrush = nullptr;
  TBrush* FSelectionTextBrushInActive = nullptr;
  bool FAlwaysShowFocused = false;
  int32_t FDragHightlightIndex = -1;
  int32_t FDragOverIndex = -1;
  bool FDragging = false;
  bool FInPopupEdit = false;

  // --- The style's parts and the text prompt ---
  String FTextPrompt;
  TControl* FContent = nullptr;    // in the style
  TControl* FPrompt = nullptr;     // in the style
  TControl* FHDragLine = nullptr;  // in the style
  TControl* FVDragLine = nullptr;  // in the style
  // Set while the look is freed from outside (its parts are gone by then).
  bool FStyleFreed = false;

  // --- The search locator ---
  TkvSearchLocator* FSearchLocator = nullptr;

  // --- Selection reports, focus and timers ---
  void CreateTimers();
  // The locator forgets this control (its selector and events), and this control the locator.
  void UnlinkSearchLocator();
  TNotifyEvent FOnSelChange;
  TNotifyEvent FOnBeforeDrag;
  bool FWantPreSelChange = false;
  bool FWantSelChange = false;
  bool FInMouseSelect = false;
  bool FWantInMouseSelect = false;
  uint32_t FFocusTickCount = 0;
  std::unique_ptr<TTimer> FQuickPaintTimer;
  std::unique_ptr<TTimer> FTimerEdit;
  std::unique_ptr<TTimer> FDragOverTimer;
  std::unique_ptr<TTimer> FDragScrollTimer;
  std::unique_ptr<TTimer> FQuickLocateTimer;
  String FQuickLocateString;

  // --- cell editing ---
  friend class TkvSelectorContainer;
  friend class TkvSelectorTextCell;
  bool FInEditData = false;
  TkvPopupEdit* FEditDataPopup = nullptr;

  // --- Selection, keyboard and mouse ---
  // Invalidates the item's rectangle grown by 5 px on every side.
  void InvalidateItem(int32_t Index);
  // Repaints now, or at the end of the update.
  void RepaintOrHold();
  // The marks First..Last (either order) set or cleared, skipping what the data source refuses
  // when setting; more than 10 repaint once.
  void MarkRange(int32_t First, int32_t Last, bool Value);
  // Drops the marks and the focus (the mended SelectedIndex 0).
  void ClearFocusAndMarks();
  int32_t FLastShiftSelect = 0;
  int32_t FLastSelectStart = 0;
  int32_t FLastSelectEnd = 0;
  bool FSelectRangeQuick = false;
  int32_t FSelChangedLocked = 0;
  bool FSelMouseLocked = false;
  bool FWantChange = false;
  bool FInQuickLocate = false;
  TPointF FDblClickPos;
  TShiftState FMouseShift;
  int32_t FMouseShiftIndex = 0;
  TkvSelectorContainer* FLastContainer = nullptr;
  bool FWantDrag = false;
  bool FDblClickPress = false;
  std::unique_ptr<TkvSelectorState> FSavState;
  // --- Painting, scrolling, drag and drop ---
  // The drop kinds of UpdateDropPosition.
  enum TDropKind : uint8_t { dkNone, dkBefore, dkNodeTop, dkOnto, dkNodeBottom, dkAfter };
  enum TPaintItemResult : uint8_t { pirContinue, pirStop, pirAbort };
  struct TQuickPaintIndex {
    int32_t Index;
    uint8_t Painted;
  };
  TPaintItemResult PaintItem(int32_t Index, TCanvas* Canvas, const TRectF& ClipRect, TkvDataSet* DataSet);
  void BeginQuickPaint();
  void MarkQuickPaintIndex(int32_t Index, bool Add);
  void EndQuickPaint();
  void QuickPaintTimerFired();
  void EditTimerFired();
  void DragFinished();
  void ShowDropLine(int32_t Index, const TRectF& R, TDropKind Kind);
  void ScrollBarChanged(bool Vertical);
  // The timers' and scroll bars' handlers (from the constructor); the pass as the style's
  // "Content" part paints (Part: the part, its canvas mapping the part's coordinates).
  void ConnectPaintHandlers();
  void ContentPaint(TControl* Part, TCanvas* Canvas);
  std::unique_ptr<TkvBitmap> FBuffer;
  TRectF FInvalidatedRect;
  bool FQuickPaint = false;
  bool FInQuickPaint = false;
  std::vector<TQuickPaintIndex> FQuickPaintIndexes;
  int32_t FScrollInViewIndex = 0;
  int32_t FDragIndex = 0;
  bool FDropNew = false;
  bool FDropOver = false;
  bool FDropNode = false;
  bool FDropNodeBot = false;
  TkvSelectorNode* FDropNodeParent = nullptr;
  float FLastDragLinePos = -1.0f;
  int32_t FLastDragLineIndex = 0;
  TDropKind FLastDragLineKind = dkNone;
  float FHDragLinePos = 0;
  uint32_t FDragOverTime = 0;
  std::vector<String> FCurDragDropFileList;
  // Between a drag's enter and its leave or drop, and where it was over the list last (the
  // auto-scroll's pointer: a drag tells no global position on every desktop).
  bool FInDragOver = false;
  TPointF FLastDragPos;
  // The press (the mouse handling keeps it).
  TPointF FMouseDownPos;
  int32_t FMouseIndex = 0;
  bool FWantEdit = false;
};

// Widths of single-line texts in a font, and texts wrapped to a width, without a control. It
// measures with the class library's default text layout, which lays text out at logical size
// whatever the display scale: the scaled factor is 1 and widths do not depend on Scale.
// One thread at a time.
class TkvMeasureText : public TObject {
 public:
  TkvMeasureText();
  // Takes the canvas's font family, size and style, and its scale (at least 1).
  explicit TkvMeasureText(TCanvas* Canvas);
  ~TkvMeasureText() override;

  const String& FontName() const noexcept { return FFontName; }
  void SetFontName(const String& Value);
  float FontSize() const noexcept { return FFontSize; }
  void SetFontSize(float Value);
  TFontStyles FontStyle() const noexcept { return FFontStyle; }
  void SetFontStyle(TFontStyles Value);
  float Scale() const noexcept { return FScale; }
  void SetScale(float Value);
  // The factor the layout measures at for a display scale: 1 with this layout class.
  static float GetScaledFactor(float aScale);

  // The width of the text in logical units.
  float TextWidth(const String& Text);
  float MeasureWidth(const String& Text) { return TextWidth(Text); }
  // The text wrapped to Width: words wider than the line are cut, lines joined by CR LF.
  String WordWrapText(const String& Text, float Width);

  // The layout measured with (its font as last set up).
  TTextLayout* TextLayout() const noexcept { return FTextLayout.get(); }

 private:
  void UpdateLayout();

  bool FNeedsUpdate = true;
  String FFontName;
  float FFontSize = 12.0f;
  TFontStyles FFontStyle;
  float FScale = 1.0f;
  float FScaledFactor = 1.0f;
  std::unique_ptr<TTextLayout> FTextLayout;
};

// ---------------------------------------------------------------------------
// Layouts: how a list arranges its items (tiles, rows under columns, tree rows) and the boxes
// that lay out and paint one item. Item indexes are 1-based, 0 means none. Main thread, but
// for the process-wide column id counter.
// ---------------------------------------------------------------------------

class TkvSelectorLayout;
class TkvSelectorView;
class TkvThumbnailCache;
class TkvBitmap;

enum TkvSelectorLayoutType : uint8_t { sltIcon, sltList, sltOutline };
enum TkvAutoResizeColumnFlag : uint8_t { arcfNone, arcfFirst, arcfLast, arcfSpecific, arcfAll };
enum TkvSelectorLayoutOption : uint8_t {
  sloVertLines,
  sloHorzLines,
  sloShowColumns,
  sloQuickPaint,
  sloOutlineLines,
  sloIconCentering,
  sloOutlineNoDblClk,
  sloIconSpreadPaddingFirstRow
};
using TkvSelectorLayoutOptions = TSet<TkvSelectorLayoutOption>;
enum TVerticalAlignment : uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };

// The state of one of the list's scroll bars, kept apart from the control so that a layout
// computes with it while the control is absent or replaced. Every setter pushes all values.
class TkvSelectorScrollBarInfo : public TObject {
 public:
  explicit TkvSelectorScrollBarInfo(TkvBaseSelector* aSelector) : FSelector(aSelector) {}
  ~TkvSelectorScrollBarInfo() override;

  TScrollBar* ScrollBar() const noexcept { return FScrollBar; }
  void SetScrollBar(TScrollBar* Value);
  // Drops a control that is already freed, without touching it.
  void ForgetScrollBar() noexcept { FScrollBar = nullptr; }
  TAlignLayout Align() const noexcept { return FAlign; }
  void SetAlign(TAlignLayout Value);
  const TRectF& Bounds() const noexcept { return FBounds; }
  void SetBounds(float X, float Y, float AWidth, float AHeight);
  float Min() const noexcept { return FMin; }
  void SetMin(float Value);
  float Max() const noexcept { return FMax; }
  void SetMax(float Value);
  float SmallChange() const noexcept { return FSmallChange; }
  void SetSmallChange(float Value);
  float ViewportSize() const noexcept { return FViewportSize; }
  void SetViewportSize(float Value);
  float Value() const noexcept { return FValue; }
  // Stores max(Value, Min).
  void SetValue(float Value);
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  TNotifyEvent OnChange;

  // The control's thickness (0 without one), 0 too while it is hidden (VisibleSize); the room
  // it takes: a vertical bar takes none but in list layouts (it lies over tiles and trees).
  float Size() const;
  float VisibleSize() const;
  float Space() const;
  float VisibleSpace() const;

  void UpdateScrollBar();

 private:
  bool IsVertical() const;
  float SpaceOf(float ASize) const;
  void ScrollBarChange(TObject* Sender);

  TkvBaseSelector* FSelector;
  TScrollBar* FScrollBar = nullptr;
  TAlignLayout FAlign = TAlignLayout::None;
  TRectF FBounds;
  float FMin = 0;
  float FMax = 100;
  float FSmallChange = 1;
  float FValue = 0;
  float FViewportSize = 0;
  bool FVisible = true;
};

// The header column that shows a layout column: it carries the column's id.
class TkvSelectorHeaderColumn : public TkvHeaderColumn {
 public:
  explicit TkvSelectorHeaderColumn(TComponent* AOwner) : TkvHeaderColumn(AOwner) {}
  int64_t ID() const noexcept { return FID; }
  void SetID(int64_t Value) noexcept { FID = Value; }

 private:
  int64_t FID = -1;
};

// The first header column of this class on Header showing column ID; nil when none.
TkvSelectorHeaderColumn* FindColumnByID(TkvHeader* Header, int64_t ID);

// A column of a list layout; its cells (boxes under a view with its name) take its extent.
class TkvSelectorColumn : public TkvObject {
 public:
  TkvSelectorColumn(TkvSelectorLayout* aLayout, const String& aName, const String& aText,
                    TkvHeaderColumnOptions aOptions)
      : TkvSelectorColumn(aLayout, aName, aText, 0, 100, aOptions) {}
  TkvSelectorColumn(TkvSelectorLayout* aLayout, const String& aName, const String& aText, float aMinWidth,
                    float aDesiredWidth, TkvHeaderColumnOptions aOptions);
  ~TkvSelectorColumn() override;

  TkvSelectorLayout* Layout() const noexcept { return FLayout; }
  // Process-wide, from 1; -1 until the layout took the column.
  int64_t ID() const noexcept { return FID; }
  const String& Name() const noexcept { return FName; }
  // The header column showing this one, nil without a live header.
  TkvSelectorHeaderColumn* HeaderColumn() const;
  // The header column's caption, else the stored text; setting stores and updates the caption.
  String Text() const;
  void SetText(const String& Value);
  TkvHeaderColumnOptions Options() const noexcept { return FOptions; }
  // Stores and copies to the header column.
  void SetOptions(TkvHeaderColumnOptions Value);
  bool Hidden() const { return FOptions.Contains(hcoHidden); }
  // The header column's x; without one the columns lie side by side in list order, hidden ones
  // taking no width.
  float Left() const;
  // The header column's width, else the stored one.
  float Width() const;
  void SetWidth(float Value);
  float MinWidth() const noexcept { return FMinWidth; }
  // A minimum above the desired width raises it; ReAlign when anything changed.
  void SetMinWidth(float Value);
  float DesiredWidth() const noexcept { return FDesiredWidth; }
  // Stores and realigns the layout.
  void SetDesiredWidth(float Value);
  void SetDesiredWidthLow(float Value) noexcept { FDesiredWidth = Value; }
  float ChildWidth() const noexcept { return FChildWidth; }
  float CalcWidth() const noexcept { return FCalcWidth; }
  // The widest cell of the column in any view (its CalcSize first when Recalc), at least the
  // minimum; CalcWidth is the larger of that and the desired width.
  void CalcWidths(bool Recalc);

 private:
  friend class TkvSelectorLayout;
  TkvSelectorLayout* FLayout;
  int64_t FID = -1;
  String FName;
  String FText;
  TkvHeaderColumnOptions FOptions;
  float FWidth = 0;
  float FMinWidth = 0;
  float FDesiredWidth = 0;
  float FChildWidth = 0;
  float FCalcWidth = 0;
};

// The ordered dictionaries of a list: its layouts (keyed by upper-cased name), a layout's
// views (by name as given) and a box's children (by upper-cased name); all own their values.
class TkvBSLayoutList : public TkvObjectDictionaryOrdered<TkvSelectorLayout> {
 public:
  explicit TkvBSLayoutList(TkvBaseSelector* aParent) : TkvObjectDictionaryOrdered(true), FParent(aParent) {}
  TkvBaseSelector* Parent() const noexcept { return FParent; }

 private:
  TkvBaseSelector* FParent;
};
class TkvBSViewList : public TkvObjectDictionaryOrdered<TkvSelectorView> {
 public:
  TkvBSViewList() : TkvObjectDictionaryOrdered(true) {}
};
class TkvSelectorContainer;
class TkvBSSelectorContainerList : public TkvObjectDictionaryOrdered<TkvSelectorContainer> {
 public:
  TkvBSSelectorContainerList() : TkvObjectDictionaryOrdered(true) {}
};

// One way of arranging a list's items: its columns, one view per record type (the view's
// position is the record type), and the dimensions: tile columns and rows, item heights when
// they vary, total height and the scroll bars' geometry.
class TkvSelectorLayout : public TObject {
 public:
  // Registers with the selector's layout list (the first becomes active).
  TkvSelectorLayout(TkvBaseSelector* aSelector, const String& aName, TkvSelectorLayoutType aLayoutType);
  // Unregisters (the selector activates its first remaining layout when this one was active).
  ~TkvSelectorLayout() override;

  // --- slots, in order ---
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void UpdateDims() { CheckDims(true); }
  virtual TRectF GetItemRect(int32_t Index);
  virtual int32_t GetItemIndexFromScreenPos(const TPointF& Pos);
  virtual int32_t GetNearestItemIndexFromOffset(const TPointF& Pos);

  TkvBaseSelector* Selector() const noexcept { return FSelector; }
  TkvSelectorLayoutType LayoutType() const noexcept { return FLayoutType; }
  const String& Name() const noexcept { return FName; }

  TkvAutoResizeColumnFlag AutoResizeColumnFlag() const noexcept { return FAutoResizeColumnFlag; }
  void SetAutoResizeColumnFlag(TkvAutoResizeColumnFlag Value);
  TkvSelectorColumn* AutoResizeColumn() const noexcept { return FAutoResizeColumn; }
  void SetAutoResizeColumn(TkvSelectorColumn* Value);
  bool AutoVarDims() const noexcept { return FAutoVarDims; }
  void SetAutoVarDims(bool Value) noexcept { FAutoVarDims = Value; }
  TkvSelectorLayoutOptions Options() const noexcept { return FOptions; }
  void SetOptions(TkvSelectorLayoutOptions Value);
  float OutlineOverDrawX() const noexcept { return FOutlineOverDrawX; }
  void SetOutlineOverDrawX(float Value) noexcept { FOutlineOverDrawX = Value; }
  // The zoomed spacing between tiles.
  float MinItemSpacing() const noexcept { return FMinItemSpacing * FZoomSingle; }
  void SetMinItemSpacing(float Value);
  // Any change realigns.
  TBounds* Padding() const noexcept { return FPadding.get(); }
  int32_t Zoom() const noexcept { return FZoom; }
  float ZoomSingle() const noexcept { return FZoomSingle; }
  void SetZoom(int32_t Value);
  TkvHeaderOptions HeaderOptions() const noexcept { return FHeaderOptions; }
  // Passed on to the live header.
  void SetHeaderOptions(TkvHeaderOptions Value);
  float HighlightRadiusX() const noexcept { return FHighlightRadiusX; }
  void SetHighlightRadiusX(float Value) noexcept { FHighlightRadiusX = Value; }
  float HighlightRadiusY() const noexcept { return FHighlightRadiusY; }
  void SetHighlightRadiusY(float Value) noexcept { FHighlightRadiusY = Value; }
  bool ScrollBarCrack() const noexcept { return FScrollBarCrack; }
  TkvSelectorScrollBarInfo* HScrollBarInfo() const;
  TkvSelectorScrollBarInfo* VScrollBarInfo() const;
  TkvThumbnailCache* ThumbnailCache() const noexcept { return FThumbnailCache.get(); }
  // Every cached picture's revision set to 0 (WipeRevisionOnly), else the cache emptied; or the
  // pictures of the given rows dropped.
  void ClearThumbnailCache(bool WipeRevisionOnly);
  void ClearThumbnailCache(const TkvBucketList& RowIDList);
  // The item nearest the top of the view.
  int32_t ScrollItemIndex();
  // --- box effects ---
  // The effects of every view and all their boxes render again at the next paint.
  void InvalidateEffects();

  // Views and columns register themselves when created and leave when destroyed.
  void AddView(TkvSelectorView* View);
  void RemoveView(TkvSelectorView* View);
  void AddColumn(TkvSelectorColumn* Column);
  void RemoveColumn(TkvSelectorColumn* Column);
  int32_t ViewCount() const noexcept { return FViewList ? FViewList->ItemCount() : 0; }
  int32_t ColumnCount() const noexcept { return static_cast<int32_t>(FColumnList.size()); }
  // Raise EArgumentOutOfRangeException outside the lists.
  TkvSelectorView* GetView(int32_t Index) const;
  TkvSelectorColumn* GetColumn(int32_t Index) const;
  TkvSelectorView* FindView(const String& aName) const;
  int32_t IndexOfView(const String& ViewName) const;
  int32_t IndexOfColumnName(const String& aColumnName) const;
  TkvSelectorColumn* FindColumnByName(const String& aColumnName) const;
  TkvSelectorView* GetViewByRecType(int32_t RecType) const;
  // The layout column and its header column.
  void MoveColumn(int32_t CurIndex, int32_t NewIndex);
  // Resizable columns only: the desired width, without realigning, and the header column's.
  void SetColumnWidth(int32_t Index, float Width);

  // The list's header while this layout is the active one, else nil.
  TkvHeader* GetHeader() const;
  // Shows or hides the header by sloShowColumns and, when shown, fills it with one header
  // column per layout column.
  void UpdateHeader();
  void AddHeaderColumn(TkvSelectorColumn* Column);
  void RemoveHeaderColumn(TkvSelectorColumn* Column);
  void MoveHeaderColumn(int32_t CurIndex, int32_t NewIndex);
  void SetHeaderColumnWidth(int32_t Index, float Width);
  // Shows SortOrder on the header column of the column named SortField.
  void SetSortColumn(const String& SortField, TkvSortOrder SortOrder);
  // The header's events, which the list routes to its active layout.
  void HeaderColumnDrag(TkvHeader* Header, int32_t FromIndex, int32_t ToIndex);
  void HeaderColumnResize(TkvHeader* Header, TkvHeaderColumn* Column);
  void HeaderColumnTrack(TkvHeader* Header, TkvHeaderColumn* Column, float& Width, TkvHeaderColumnTrackState State,
                         bool& Allow);
  void HeaderColumnSort(TkvHeader* Header, TkvHeaderColumn* Column);
  // A column shown or hidden from the header's menu: realign, redo the dimensions and line the
  // header up with the horizontal scroll position (unless a column is being sized).
  void HeaderColumnVisibility(TkvHeader* Header, TkvHeaderColumn* Column);
  // The layout column of the header column takes its options.
  void HeaderColumnOptions(TkvHeader* Header, TkvHeaderColumn* Column);
  bool HeaderSizing() const noexcept { return FHeaderSizing; }
  // The column that takes the free width, nil when none.
  TkvSelectorColumn* GetAutoResizeColumn() const;

  // Columns, views and item heights from the current widths.
  void ReAlign();
  // Tile columns and rows, total height and, when asked, the scroll bars.
  void CheckDims(bool UpdateScrollBars);
  void SetDimsChanged() noexcept { FDimsChanged = true; }
  // The view that draws the item (by its record type); nil without a data source.
  TkvSelectorView* ViewOfItem(int32_t Index) const;
  void InvalidateDims() noexcept { FDimsChanged = true; }
  bool DimsChanged() const noexcept { return FDimsChanged; }
  // Measures the variable sizes of every item, then ReAlign.
  void UpdateVarDims();
  // The size Cols tiles by at least MinRows rows take within MaxHeight (computed layouts
  // only); true when a vertical scroll bar would be needed.
  bool CalcDims(int32_t Cols, int32_t MinRows, float MaxHeight, float& Width, float& Height);

  int32_t GetRow(int32_t Index) const;
  int32_t GetPrevRowItemIndex(int32_t Index) const;
  int32_t GetNextRowItemIndex(int32_t Index);
  // The innermost box of the item under Point, nil when none.
  TkvSelectorContainer* GetContainerFromPos(const TPointF& Point);
  // One item: its selection background, grid and tree lines, then its view's boxes. Disabled
  // dims it; NoClip paints all of it (the drag image).
  void PaintItem(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, TkvSelectorView* View, bool NoClip,
                 bool Disabled);
  // Grid lines, tree connectors and expand triangles of one item, in the line brush.
  void PaintLines(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, TkvSelectorView* View, bool NoClip);
  // Whether the item being painted is highlighted.
  bool Highlighted() const noexcept { return FHighlighted; }

  // The tile grid and content measures.
  int32_t Cols() const noexcept { return FCols; }
  int32_t Rows() const noexcept { return FRows; }
  float HeaderSize() const noexcept { return FHeaderSize; }
  float TotalHeight() const noexcept { return FTotalHeight; }
  float ScrollWidth() const noexcept { return FScrollWidth; }
  bool ResizeSnapped() const noexcept { return FResizeSnapped; }
  // --- The settings store ---
  void SetResizeSnapped(bool Value) noexcept { FResizeSnapped = Value; }
  bool UseVarHeight() const noexcept { return FUseVarHeight; }
  bool UseVarWidth() const noexcept { return FUseVarWidth; }
  bool UseMultiViewHeight() const noexcept { return FUseMultiViewHeight; }
  bool UseCalcMethod() const noexcept { return FUseCalcMethod; }
  const std::vector<float>& HeightBuffer() const noexcept { return FHeightBuffer; }

  // The selector's width less the vertical bar's visible space (kept when the overflow is a
  // mere crack).
  float AvailableWidth() const;

 private:
  void PaddingChanged(TObject* Sender);
  void UpdateVarDimsFlags();
  void MeasureItemHeight(int32_t Index);
  void CalcColsRows(bool WithV, bool WithH, TkvSelectorView* View, const TRectF& LastRect, float& VSize, float& VSpace,
                    float& HSize, float& HSpace, float& AvailHeight);
  bool NeedsHScrollBar(TkvSelectorView* View, float VSpace) const;
  bool UpdateVScrollBar(float& VSize, float HSize);
  bool UpdateHScrollBar(float& HSize, float VSpace);
  // With the bar sizes the trial of CheckDims settled on.
  void UpdateScrollBars(float VSize, float HSize, float VSpace);
  int32_t ItemCount() const;

  TkvBaseSelector* FSelector;
  TkvSelectorLayoutType FLayoutType;
  TkvAutoResizeColumnFlag FAutoResizeColumnFlag = arcfFirst;
  TkvSelectorColumn* FAutoResizeColumn = nullptr;
  bool FAutoVarDims = true;
  String FName;
  TkvSelectorLayoutOptions FOptions;
  float FOutlineOverDrawX = 0;
  float FMinItemSpacing = 0;
  std::unique_ptr<TBounds> FPadding;
  int32_t FZoom = 100;
  float FZoomSingle = 1.0f;
  float FLastVScrollBarSize = 0;
  TkvHeaderOptions FHeaderOptions = DefaultHeaderOptions;
  float FHighlightRadiusX = 0;
  float FHighlightRadiusY = 0;
  bool FInDimsChanged = false;
  bool FDimsChanged = true;
  std::vector<std::unique_ptr<TkvSelectorColumn>> FColumnList;
  std::unique_ptr<TkvBSViewList> FViewList;
  int32_t FCols = 0;
  int32_t FRows = 0;
  float FHeaderSize = 0;
  bool FHeaderSizing = false;
  bool FResizeSnapped = true;
  bool FScrollBarCrack = false;
  float FScrollWidth = 0;
  float FTotalHeight = 0;
  int32_t FLastItemRectIndex = -1;
  float FLastItemRectBottom = 0;
  std::vector<float> FHeightBuffer;
  bool FUseVarHeight = false;
  bool FUseVarWidth = false;
  bool FUseMultiViewHeight = false;
  bool FUseCalcMethod = false;
  bool FHighlighted = false;
  std::unique_ptr<TkvThumbnailCache> FThumbnailCache;
  bool FDestroying = false;

  // --- item walk ---
  friend class TkvSelectorItemWalk;
};

enum TkvSelectorContainerOption : uint8_t { scoEditable, scoZoomX, scoZoomY };
using TkvSelectorContainerOptions = TSet<TkvSelectorContainerOption>;

// --- box effects ---
enum TkvSelectorPaintWhen : uint8_t { spwAlways, spwHighlighted, spwNotHighlighted };
class TkvSelectorContainer;

// A filter effect of a box and the bitmap it was last rendered into for the box: kept while
// the box's effect hash and the bitmap's size stay and nobody invalidated it.
class TkvSelectorEffect : public TObject {
 public:
  // Owns aEffect from the call on.
  explicit TkvSelectorEffect(TEffect* aEffect);
  ~TkvSelectorEffect() override;

  TEffect* Effect() const noexcept { return FEffect.get(); }
  // The rendering, nil before the first.
  TkvBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  // The box's effect hash when the bitmap was rendered.
  uint32_t Hash() const noexcept { return FHash; }
  // Rendered only for highlighted items, or only for the others, or always.
  TkvSelectorPaintWhen PaintWhen() const noexcept { return FPaintWhen; }
  void SetPaintWhen(TkvSelectorPaintWhen Value) noexcept { FPaintWhen = Value; }
  // The next paint renders the bitmap again.
  void Invalidate() noexcept { FUpdateEffects = true; }

 private:
  friend class TkvSelectorContainer;
  std::unique_ptr<TEffect> FEffect;
  std::unique_ptr<TkvBitmap> FBitmap;
  uint32_t FHash = 0;
  TkvSelectorPaintWhen FPaintWhen = spwAlways;
  bool FUpdateEffects = false;
};

// The effects of one box, owned, in order, with flags of what they do kept until the list or
// the box's children change (UpdateEffects). Changing an effect's Enabled or style later asks
// for UpdateEffects.
class TkvSelectorEffectList : public TObject {
 public:
  explicit TkvSelectorEffectList(TkvSelectorContainer* aParent) : FParent(aParent) {}
  ~TkvSelectorEffectList() override;

  int32_t Count() const noexcept { return static_cast<int32_t>(FList.size()); }
  // Raises EArgumentOutOfRangeException outside the list.
  TkvSelectorEffect* GetItem(int32_t Index) const;
  // A new entry at the end holding aEffect (owned from the call on).
  TkvSelectorEffect* Add(TEffect* aEffect);
  void Delete(int32_t Index);
  void Clear();
  // The first entry whose effect is a T (or derives from it), nil when none.
  template <class T>
  TkvSelectorEffect* FindEffect() const {
    for (const auto& E : FList)
      if (dynamic_cast<T*>(E->Effect())) return E.get();
    return nullptr;
  }
  // That entry, else a new T without owner added at the end.
  template <class T>
  TkvSelectorEffect* FindOrAdd() {
    if (TkvSelectorEffect* E = FindEffect<T>()) return E;
    return Add(new T(nullptr));
  }
  // Every entry renders again at the next paint.
  void Invalidate();
  // The flags are worked out again when next asked.
  void UpdateEffects() noexcept { FRecalcHasEffect = true; }
  // Set while the box runs its effects (the box's content painted into a bitmap runs none).
  bool ApplyingEffect() const noexcept { return FApplyingEffect; }
  void SetApplyingEffect(bool Value) noexcept { FApplyingEffect = Value; }
  // An enabled effect exists; one hides the picture; one goes under it; one goes over it;
  // the box or one of its direct children is transparent.
  bool HasEffect();
  bool HasDisablePaintEffect();
  bool HasBeforePaintEffect();
  bool HasAfterPaintEffect();
  bool HasTransparentChildren();

 private:
  void Recalc();

  TkvSelectorContainer* FParent;
  std::vector<std::unique_ptr<TkvSelectorEffect>> FList;
  bool FApplyingEffect = false;
  bool FRecalcHasEffect = true;
  bool FAbsoluteHasEffect = false;
  bool FAbsoluteHasDisablePaintEffect = false;
  bool FAbsoluteHasBeforePaintEffect = false;
  bool FAbsoluteHasAfterPaintEffect = false;
  bool FAbsoluteHasTransparentChildren = false;
};

// A box of an item's tree: docked like a control (Top, Left, Right, Bottom, Client, None) in
// its parent with margins, padding and minimum sizes; fills and strokes a rounded rectangle.
// The same boxes serve every item: Left, Top, Width, Height describe the item laid out last.
class TkvSelectorContainer : public TkvObject {
 public:
  TkvSelectorContainer(TkvSelectorContainer* aParent, const String& aName);
  // Leaves the parent, frees the children.
  ~TkvSelectorContainer() override;

  // --- slots, in order ---
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual TRectF ClientMargins() const;
  virtual TRectF ClientPadding() const;
  virtual void SetUseVarHeight(bool Value) { FUseVarHeight = Value; }
  virtual void SetUseVarWidth(bool Value) { FUseVarWidth = Value; }
  virtual void AddChild(TkvSelectorContainer* Child);
  virtual void RemoveChild(TkvSelectorContainer* Child);
  // Index -1 resets what was measured.
  virtual void MeasureVarDims(int32_t Index);
  // Whether VarHeight changed for the item.
  virtual bool UpdateVarHeight(int32_t Index);
  virtual void CalcSize();
  virtual void SetBounds(float ALeft, float ATop, float AWidth, float AHeight);
  virtual void DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused, float Opacity);
  virtual void Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused,
                     float Opacity, bool NoClip);
  // --- cell editing ---
  // Edits the box's field of the item in place; true when it changed. None here.
  virtual bool DoEditData(int32_t /*Index*/) { return false; }
  // FNV-1a of what the box shows; the offset basis for a plain box. aEffects: the effect list
  // asking (nil: the box's own).
  virtual uint32_t GetPaintHash(TkvSelectorEffectList* aEffects = nullptr);
  virtual bool IsTransparent() const { return false; }

  const String& Name() const noexcept { return FName; }
  TkvSelectorContainer* Parent() const noexcept { return FParent; }
  TkvSelectorView* View() const noexcept { return FView; }
  TkvSelectorLayout* Layout() const;
  const String& ColumnName() const noexcept { return FColumnName; }
  void SetColumnName(const String& Value) { FColumnName = Value; }
  int32_t ChildCount() const noexcept { return FChildList ? FChildList->ItemCount() : 0; }
  TkvSelectorContainer* GetChild(int32_t Index) const;
  TkvSelectorContainer* FindContainer(const String& aName) const;
  TkvSelectorContainer* GetItemByName(const String& aName) const;
  // Visible, and not a cell of a hidden column.
  bool IsShowing() const;

  TAlignLayout Align() const noexcept { return FAlign; }
  void SetAlign(TAlignLayout Value);
  TVerticalAlignment AlignVert() const noexcept { return FAlignVert; }
  void SetAlignVert(TVerticalAlignment Value) noexcept { FAlignVert = Value; }
  TkvSelectorContainerOptions Options() const noexcept { return FOptions; }
  void SetOptions(TkvSelectorContainerOptions Value);
  float MinWidth() const noexcept { return FMinWidth; }
  void SetMinWidth(float Value);
  float MinHeight() const noexcept { return FMinHeight; }
  void SetMinHeight(float Value);
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  TBounds* Margins() const noexcept { return FMargins.get(); }
  TBounds* Padding() const noexcept { return FPadding.get(); }
  const TCorners& Corners() const noexcept { return FCorners; }
  void SetCorners(const TCorners& Value) noexcept { FCorners = Value; }
  float XRadius() const noexcept { return FXRadius; }
  void SetXRadius(float Value) noexcept { FXRadius = Value; }
  float YRadius() const noexcept { return FYRadius; }
  void SetYRadius(float Value) noexcept { FYRadius = Value; }
  TBrush* Fill() const noexcept { return FFill.get(); }
  void SetFill(const TBrush* Value);
  TStrokeBrush* Stroke() const noexcept { return FStroke.get(); }
  void SetStroke(const TStrokeBrush* Value);

  float Left() const noexcept { return FLeft; }
  float Top() const noexcept { return FTop; }
  float Width() const noexcept { return FWidth; }
  float Height() const noexcept { return FHeight; }
  float CalcWidth() const noexcept { return FCalcWidth; }
  float CalcHeight() const noexcept { return FCalcHeight; }
  bool UseVarHeight() const noexcept { return FUseVarHeight; }
  bool UseVarWidth() const noexcept { return FUseVarWidth; }
  float VarHeight() const noexcept { return FVarHeight; }
  float VarWidth() const noexcept { return FVarWidth; }

  // The box's rectangle for item Index in the selector's item coordinates.
  TRectF GetClientRect(int32_t Index);
  // --- cell editing ---
  // DoEditData for an editable box while the selector edits no other; then the selector is
  // repainted (a change) or runs the refreshes that waited (none). True when it changed.
  bool EditData(int32_t Index);
  // FNV-1a over the text forms of the box's and its direct children's paint hashes (aEffects
  // nil: the box's own list).
  uint32_t GetEffectHash(TkvSelectorEffectList* aEffects = nullptr);

  // --- box effects ---
  TkvSelectorEffectList* Effects() const noexcept { return FEffects.get(); }
  // The effects of the box and of every box below it render again at the next paint.
  void InvalidateEffects();
  // Draws SrcRect of Bitmap into DstRect by aspect mode, clipped to the box's rounded corners
  // when it has radii.
  void DrawBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRectF& SrcRect, const TRectF& DstRect,
                  TAspectRatio AspectRatio, float Opacity);

 protected:
  // For the view: its own root.
  TkvSelectorContainer(const String& aName, TkvSelectorView* aSelfView);
  // The box's own content, then its showing children (only where R meets the clip unless NoClip).
  void PaintContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused, float Opacity,
                    bool NoClip);
  void ArrangeChildren(float AWidth, float AHeight);
  void BoundsChanged(TObject* Sender);
  void ReAlignLayout();
  float OutlineIndent() const;

  // --- box effects ---
  // The effects under (not After) or over the box's content, each for R, unless the list is
  // already applying effects.
  void PaintEffects(bool After, TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused,
                    float Opacity);
  // Renders the effect's bitmap for the box's rectangle R when the hash, the size or an
  // invalidation asks for it, and draws it into the effect's rectangle with Opacity.
  void ApplyEffect(TkvSelectorEffect* Effect, TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted,
                   bool Focused, float Opacity);
  // What an effect's bitmap is made of: the box's content painted in R, unclipped.
  virtual void PaintEffectContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused);

  String FName;
  TkvSelectorContainer* FParent = nullptr;
  String FColumnName;
  std::unique_ptr<TkvBSSelectorContainerList> FChildList;
  TkvSelectorView* FView = nullptr;
  std::unique_ptr<TkvSelectorEffectList> FEffects;
  TAlignLayout FAlign = TAlignLayout::None;
  TVerticalAlignment FAlignVert = taVerticalCenter;
  float FLeft = 0;
  float FTop = 0;
  float FHeight = 0;
  float FWidth = 0;
  float FMinWidth = 0;
  float FMinHeight = 0;
  float FCalcWidth = 0;
  float FCalcHeight = 0;
  std::unique_ptr<TBounds> FMargins;
  std::unique_ptr<TBounds> FPadding;
  TkvSelectorContainerOptions FOptions;
  bool FVisible = true;
  TCorners FCorners = AllCorners;
  float FXRadius = 0;
  float FYRadius = 0;
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TStrokeBrush> FStroke;
  bool FUseVarHeight = false;
  bool FUseVarWidth = false;
  float FVarHeight = 0;
  float FVarWidth = 0;

 private:
  void Init(const String& aName);
};

// The root box of one record type's items in a layout.
class TkvSelectorView : public TkvSelectorContainer {
 public:
  TkvSelectorView(TkvSelectorLayout* aLayout, const String& aName);
  ~TkvSelectorView() override;

  // Re-measures the item's variable boxes; when one changed (or in an outline layout) the
  // view is sized and arranged again for the item.
  virtual void AlignItem(int32_t Index);
  void MeasureVarDims(int32_t Index) override;

  TkvSelectorLayout* Layout() const noexcept { return FLayout; }
  // The row being measured, painted or edited (not owned).
  TkvDataSet* DataSet() const noexcept { return FDataSet; }
  void SetDataSet(TkvDataSet* Value) noexcept { FDataSet = Value; }
  const String& RecType() const noexcept { return FRecType; }
  void SetRecType(const String& Value) { FRecType = Value; }
  TVerticalAlignment OutlineButtonAlign() const noexcept { return FOutlineButtonAlign; }
  void SetOutlineButtonAlign(TVerticalAlignment Value) noexcept { FOutlineButtonAlign = Value; }
  int32_t OutlineDepth() const noexcept { return FOutlineDepth; }
  void SetOutlineDepth(int32_t Value) noexcept { FOutlineDepth = Value; }
  bool WantNewVarHeights() const noexcept { return FWantNewVarHeights; }
  void SetWantNewVarHeights(bool Value) noexcept { FWantNewVarHeights = Value; }
  // The fields of the showing cells, depth-first (VarFields: those measuring per item).
  const std::vector<String>& Fields();
  const std::vector<String>& VarFields();
  // --- fields within the clip ---
  // Fields for the item at ItemRect (the selector's coordinates), but for the children of the
  // boxes whose rectangles miss the selector's clip rectangle.
  std::vector<String> GetFieldsWithinClipRegion(TCanvas* Canvas, const TRectF& ItemRect);

 private:
  friend class TkvSelectorLayout;
  TkvSelectorLayout* FLayout;
  TkvDataSet* FDataSet = nullptr;
  String FRecType;
  std::vector<String> FFields;
  std::vector<String> FVarFields;
  TVerticalAlignment FOutlineButtonAlign = taVerticalCenter;
  int32_t FOutlineDepth = 0;
  bool FWantNewVarHeights = false;
};

// A box that shows one field of the row. Directly under the view of a list or outline layout
// it is Client-aligned and belongs to the column of its name.
class TkvSelectorCell : public TkvSelectorContainer {
 public:
  TkvSelectorCell(TkvSelectorContainer* aParent, const String& aName);
  const String& FieldName() const noexcept { return FFieldName; }

 protected:
  String FFieldName;
};

enum TkvSelectorTextFormat : uint8_t { stfPlain, stfRich };
using TkvSelectorFormatTextEvent = std::function<void(TkvSelectorContainer* Cell, TkvField* Field, String& Text)>;

// A field as text: formatted, with a suffix, word-wrapped to a height measured per item.
class TkvSelectorTextCell : public TkvSelectorCell {
 public:
  TkvSelectorTextCell(TkvSelectorContainer* aParent, const String& aName);
  ~TkvSelectorTextCell() override;

  void SetUseVarHeight(bool Value) override;
  void MeasureVarDims(int32_t Index) override;
  bool UpdateVarHeight(int32_t Index) override;
  void SetBounds(float ALeft, float ATop, float AWidth, float AHeight) override;
  void Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused, float Opacity,
             bool NoClip) override;
  uint32_t GetPaintHash(TkvSelectorEffectList* aEffects = nullptr) override;
  bool IsTransparent() const override { return true; }
  // --- cell editing ---
  // The field of the item in a popup editor over the cell, saved through the data source;
  // a failed save shows the editor again, an empty text in a required cell or a cancel
  // changes nothing. A row that cannot be loaded posts 36868 instead.
  bool DoEditData(int32_t Index) override;

  TTextAlign Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TTextAlign Value) noexcept { FAlignment = Value; }
  const String& EmptyText() const noexcept { return FEmptyText; }
  void SetEmptyText(const String& Value);
  void SetEmptyTextNoChange(const String& Value) { FEmptyText = Value; }
  const String& FormatStr() const noexcept { return FFormatStr; }
  void SetFormatStr(const String& Value) { FFormatStr = Value; }
  TFontStyles FontStyle() const noexcept { return FFontStyle; }
  void SetFontStyle(TFontStyles Value);
  bool SetFontStyleLow(TFontStyles Value);
  bool Required() const noexcept { return FRequired; }
  void SetRequired(bool Value) noexcept { FRequired = Value; }
  const String& Sufix() const noexcept { return FSufix; }
  void SetSufix(const String& Value) { FSufix = Value; }
  const String& StaticText() const noexcept { return FStaticText; }
  void SetStaticText(const String& Value) { FStaticText = Value; }
  // 0 and 1 keep the canvas's fill.
  TAlphaColor TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TAlphaColor Value);
  void SetTextColorNoChange(TAlphaColor Value) noexcept { FTextColor = Value; }
  bool SetTextColorLow(TAlphaColor Value);
  TkvSelectorTextFormat TextFormat() const noexcept { return FTextFormat; }
  void SetTextFormat(TkvSelectorTextFormat Value) noexcept { FTextFormat = Value; }
  float TextSizeOffset() const noexcept { return FTextSizeOffset; }
  void SetTextSizeOffset(float Value) noexcept { FTextSizeOffset = Value; }
  // The width available to the text.
  float TextWidth() const;
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  const TMultiByteDynArray& WordWrapList() const noexcept { return FWordWrapList; }
  TkvSelectorFormatTextEvent OnFormatText;

  // The text the cell shows for a row (without the empty text).
  String GetText(TkvBaseDataSet* DataSet);

 protected:
  // --- box effects ---
  // The box's content and the text.
  void PaintEffectContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused) override;

 private:
  // The text drawn in the cell's rectangle CellR.
  void PaintText(TCanvas* Canvas, const TRectF& CellR, float Opacity);
  TTextAlign FAlignment = TTextAlign::Leading;
  String FEmptyText;
  String FFormatStr;
  TFontStyles FFontStyle;
  bool FRequired = false;
  String FSufix;
  String FStaticText;
  TAlphaColor FTextColor = 1;
  TkvSelectorTextFormat FTextFormat = stfPlain;
  float FTextSizeOffset = 0;
  bool FWordWrap = false;
  TMultiByteDynArray FWordWrapList;
  std::vector<int32_t> FLineCountList;
};

// A picture field of the row, fitted by the row's aspect mode; resampled copies are kept in
// the layout's thumbnail cache by row id, field, revision and pixel size.
class TkvSelectorImageCell : public TkvSelectorCell {
 public:
  TkvSelectorImageCell(TkvSelectorContainer* aParent, const String& aName) : TkvSelectorCell(aParent, aName) {}

  void DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused, float Opacity) override;
  bool IsTransparent() const override { return FTransparent; }

  bool CacheImage() const noexcept { return FCacheImage; }
  void SetCacheImage(bool Value) noexcept { FCacheImage = Value; }
  // The picture needs no black backing.
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value) noexcept { FTransparent = Value; }
  // Whether painting at the cell's size now would find the revision in the cache.
  bool ThumbnailExistsInCache(int64_t RowID, int64_t Revision);

 private:
  bool FCacheImage = false;
  bool FTransparent = false;
};

// A box that fills and strokes only in one highlight state (or always); a stroke widens its
// padding by its thickness.
class TkvSelectorImagePanel : public TkvSelectorContainer {
 public:
  TkvSelectorImagePanel(TkvSelectorContainer* aParent, const String& aName) : TkvSelectorContainer(aParent, aName) {}

  TRectF ClientPadding() const override;
  void DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused, float Opacity) override;

  TkvSelectorPaintWhen PaintWhen() const noexcept { return FPaintWhen; }
  void SetPaintWhen(TkvSelectorPaintWhen Value) noexcept { FPaintWhen = Value; }

 private:
  TkvSelectorPaintWhen FPaintWhen = spwAlways;
};

// A picture of a named image collection (no field), rendered again only when the cell's pixel
// size changes.
class TkvSelectorImageCollectionCell : public TkvSelectorCell {
 public:
  TkvSelectorImageCollectionCell(TkvSelectorContainer* aParent, const String& aName);
  ~TkvSelectorImageCollectionCell() override;

  void DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused, float Opacity) override;
  bool IsTransparent() const override { return true; }

  const String& CollectionName() const noexcept { return FCollectionName; }
  void SetCollectionName(const String& Value) { FCollectionName = Value; }
  const String& ImageName() const noexcept { return FImageName; }
  void SetImageName(const String& Value) { FImageName = Value; }
  // The picture as last rendered (nil before the first paint).
  TkvBitmap* Bitmap() const noexcept { return FBitmap.get(); }

 private:
  std::unique_ptr<TkvBitmap> FBitmap;
  TPoint FLastSize;
  String FCollectionName;
  String FImageName;
};

// A speed button drawn in the cell for each item: its caption the field, checked by the
// field's ":selected" and enabled by its ":enabled" row fields, hidden by ":visible". The
// button is the list's child, parked outside it.
class TkvSelectorImageButton : public TkvSelectorCell {
 public:
  TkvSelectorImageButton(TkvSelectorContainer* aParent, const String& aName);
  ~TkvSelectorImageButton() override;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused, float Opacity,
             bool NoClip) override;

  TkvSpeedButton* Button() const noexcept { return FButton; }

 private:
  TkvSpeedButton* FButton = nullptr;  // owned, a child of the list
};

class TkvStyledLayout;

// A styled layout of the list drawn in the cell for each item: hidden by the field's ":visible"
// and enabled by its ":enabled" row fields; parked outside the list.
class TkvSelectorStyledLayout : public TkvSelectorCell {
 public:
  TkvSelectorStyledLayout(TkvSelectorContainer* aParent, const String& aName);
  ~TkvSelectorStyledLayout() override;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused, float Opacity,
             bool NoClip) override;

  TkvStyledLayout* StyledLayout() const noexcept { return FStyledLayout; }
  String StyleLookup() const;
  void SetStyleLookup(const String& Value);

 private:
  TkvStyledLayout* FStyledLayout = nullptr;  // owned, a child of the list
};

// --- item walk ---
// The items of a layout in order from First, each with the rectangle GetItemRect gives it
// and the view that draws it: painting, hit-tests and measuring walk the items with it
// instead of asking GetItemRect item by item. With measured heights it keeps the view and
// the running top, and reads an item's height only when its rectangle is asked or the walk
// moves past it (so a walk may measure each item before taking its rectangle). Computed
// layouts ask GetItemRect. The walk ends after the last item; the layout must not realign
// while it runs. A layout class that places its items otherwise than GetItemRect of this
// class with measured heights walks them through GetItemRect alone.
class TkvSelectorItemWalk {
 public:
  // In the layout's coordinates.
  TkvSelectorItemWalk(TkvSelectorLayout* Layout, int32_t First) { Start(Layout, First); }
  // In the selector's: its active layout's items moved by the scroll positions (no items
  // without a layout).
  TkvSelectorItemWalk(TkvBaseSelector* Selector, int32_t First) {
    TkvSelectorLayout* L = Selector ? Selector->ActiveLayout() : nullptr;
    if (!L) return;
    FDX = -Selector->HScrollBarInfo()->Value();
    FDY = -Selector->VScrollBarInfo()->Value();
    Start(L, First);
  }

  bool Done() const noexcept { return FIndex > FCount; }
  int32_t Index() const noexcept { return FIndex; }
  TkvSelectorView* View() const noexcept { return FView; }
  TRectF Rect() const noexcept {
    if (!FHeight) return TRectF(FLeft, FTop, FRight, FBottom);
    if (!FView) return TRectF(FDX, FDY, FDX, FDY);  // empty, moved like GetItemRect's
    const float Bottom = FTop + *FHeight;
    return TRectF(FLeft + FDX, FTop + FDY, FRight + FDX, Bottom + FDY);
  }
  void Next() {
    if (FIndex > FCount) return;
    ++FIndex;
    if (!FHeight) {
      if (FIndex <= FCount) Locate();
      return;
    }
    FTop += *FHeight++;
    if (FManyViews && FIndex <= FCount) TakeView();
  }

 private:
  // All inline, so that the walk's state stays in registers in a caller's loop.
  void Start(TkvSelectorLayout* Layout, int32_t First) {
    FLayout = Layout;
    FIndex = std::max(1, First);
    if (Layout->ViewCount() == 0) {
      FCount = 0;
      return;
    }
    if (Layout->FUseCalcMethod) {
      FCount = Layout->ItemCount();
      if (FIndex <= FCount) Locate();
      return;
    }
    FCount = static_cast<int32_t>(Layout->FHeightBuffer.size());
    if (FIndex > FCount) return;
    const float* Heights = Layout->FHeightBuffer.data();
    FManyViews = Layout->ViewCount() > 1;
    FLeft = Layout->FPadding->Left();
    // The top as GetItemRect adds it up: the header, then the heights before the item.
    FTop = Layout->FHeaderSize;
    for (int32_t I = 0; I < FIndex - 1; ++I) FTop += Heights[I];
    FHeight = Heights + (FIndex - 1);
    TakeView();
  }
  void Locate() {
    FView = FLayout->ViewOfItem(FIndex);
    const TRectF R = FLayout->GetItemRect(FIndex);
    FLeft = R.Left + FDX;
    FTop = R.Top + FDY;
    FRight = R.Right + FDX;
    FBottom = R.Bottom + FDY;
  }
  void TakeView() {
    FView = FLayout->ViewOfItem(FIndex);
    if (FView) FRight = FView->Width();
  }

  TkvSelectorLayout* FLayout = nullptr;
  const float* FHeight = nullptr;  // the item's measured height; nil: GetItemRect per item
  bool FManyViews = false;
  int32_t FIndex = 1;
  int32_t FCount = 0;
  float FDX = 0;
  float FDY = 0;
  float FLeft = 0;
  float FRight = 0;
  float FTop = 0;  // with measured heights: the item's top in the layout
  float FBottom = 0;
  TkvSelectorView* FView = nullptr;
};
