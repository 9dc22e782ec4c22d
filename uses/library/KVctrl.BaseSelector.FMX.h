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

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.TextLayout.h"
#include "KV.Base.h"
#include "KV.BucketList.h"
#include "KV.CriticalSection.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.MsgHandler.h"
#include "KV.ThreadLoop.h"
#include "KVctrl.SearchLocator.FMX.h"

class TStrings;
class TkvBaseDataSet;
class TkvBaseSelector;
class TkvDataSet;
class TkvField;
class TkvDataSourceSelector;
class TkvSQLiteDB;
class TkvThread;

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
  // When field or order differ: both are stored and the sort is refreshed.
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

// The styled control every data-bound list derives from.
class TkvBaseSelector : public TStyledControl {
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

  // False beyond the selection's items; without MultiSelect the focused item counts as
  // selected, else its own mark.
  bool GetSelected(int32_t Index) const;
  // Nothing beyond the selection's items; marks or clears the item and counts.
  void SetSelected(int32_t Index, bool Value);
  int32_t SelectedCount() const noexcept { return FSelectedCount; }

  // The focused item (0 none). SelectedIndexLow moves the focus and changes no mark.
  int32_t SelectedIndex() const noexcept { return FSelectedIndex; }
  void SetSelectedIndexLow(int32_t Value) noexcept { FSelectedIndex = Value; }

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

  // The list's message handle (36868 refresh, 36869 revision, 36870 initialise, 36909 stop
  // the refresh thread).
  const Ref<IkvMsgHandle>& MsgHandle() const noexcept { return FMsgHandle; }

  // DoInitSelector once; DeInitSelector frees the data source; ReInitSelector does both.
  void InitSelector();
  void DeInitSelector();
  void ReInitSelector();
  bool Inited() const noexcept { return FInited; }

  bool AllowsDelete() const noexcept { return FAllowsDelete; }
  void SetAllowsDelete(bool Value) noexcept { FAllowsDelete = Value; }
  bool CanDrag() const noexcept { return FCanDrag; }
  void SetCanDrag(bool Value) noexcept { FCanDrag = Value; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
  // The data source's item count, 0 without one.
  virtual int32_t GetCount();
  // Allowed to delete and at least one item selected.
  virtual bool CanDelete();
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

  // The default edit height of the platform (22 without one), and the display scale of the
  // form (1 without one).
  float DefaultHeight() const;
  float CurrentScale() const;

 protected:
  // --- slots ---
  // Replaces the stored state of the key of Data by State (owned from the call on).
  virtual void StoreSelectorState(TkvDataSourceData* Data, std::unique_ptr<TkvSelectorState>& State);
  virtual std::unique_ptr<TkvSelectorState> CreateSelectorState();
  virtual void ApplySelectorState(TkvSelectorState* State);
  // Nothing here; called before a state that all views of a library share is reused.
  virtual void AdaptSharedSelectorState(TkvDataSourceData* Data, TkvSelectorState* State);
  virtual void NewDataApplied(TkvDataSourceData* Data);
  // The settings store's entry points, called where a list leaves or enters a collection. This
  // control keeps no settings file: nothing stored is found (an empty sort field), no layout
  // settings are applied and nothing is written.
  virtual void LoadSortSettings(int64_t SettingsID, String& SortField, TkvSortOrder& SortOrder);
  virtual void LoadLayoutSettings(int64_t LayoutSettingsID);
  virtual void SaveSettings(TkvDataSourceData* Data);
  virtual void HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg);

  void DoEndUpdate() override;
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
  bool FCanDrag = false;
  bool FReadOnly = false;
  bool FSavEnabled = true;
  bool FInCollectionChange = false;
  TkvSelectorPopupMenuOptions FPopupMenuOptions;
  TPopupMenu* FViewPopupMenu = nullptr;
  TkvLibraryResourceType FLibraryResourceType = lrtNone;
  TkvSelectorSettingsSaveFlags FSettingsSaveFlags;
  int64_t FLastRestoreDataSettingsID = 0;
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
