// The tree beside a library list that chooses what the list shows: the Library group with the
// library's fixed items, the Online group (when shown), the shared Collections group and the
// user's My Collections group with their folders and collections from the profile's
// collections database (cCollectionsDBFileName). The tree adds, renames, duplicates, moves and
// deletes folders and collections; each library derives a class that fills its items and
// online nodes.
//
// Fixed nodes have negative row ids (TkvLibrarySelectorRowIDConsts of the library's resource
// type); folders and collections have their positive rowids.
//
// Revision handshake: each load reads the revision of "collection" under the library's key
// under FRevisionLock; the hand-over then checks, inside an immediate transaction that keeps
// other processes' writers out, that it is still that revision and registers a monitor at it,
// or loads again when a write came in between.
//
// Main thread, but for LoadDataOnThread (refresh thread). Both threads read through the data
// source's one connection; writes run on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.LibraryConsts.h"
#include "KVctrl.BaseSelector.FMX.h"

class TkvSQLDB;
class TkvLibrarySelector;
class TkvBitmap;

// One fixed item of a library: the text shown, its icon in the extra image collection, and its
// number (a media type, a translation number, a theme type; 256 for "More Available...").
struct TkvLibraryItem {
  String Name;
  String ImageName;
  int32_t Tag = 0;
};
using TkvLibraryItems = std::vector<TkvLibraryItem>;

class TkvDataSourceLibrary : public TkvDataSourceSelector {
 public:
  // An outline data source over DataPath's collections database (a trailing delimiter is
  // added); its writes to "collection" raise the revision under the library's resource type.
  TkvDataSourceLibrary(TkvLibrarySelector* ParentSelector, const String& DataPath);
  // Stops the refresh thread, removes the revision monitors, closes the connection.
  ~TkvDataSourceLibrary() override;

  TkvSQLiteDB* GetDB() override;
  String GetDataPath() override { return FDataPath; }
  // The groups, library items, online nodes and the folders and collections read depth first
  // from the group nodes (rows not reached from them, such as a parent cycle, are left out).
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // 0 library item, 1 folder or collection, 2 Library, 3 Collections, 4 My Collections,
  // 5 Online, 6 online item.
  int32_t GetRecType(int32_t Index) override;
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // Writes an edited name back to "collection" by rowid.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  int32_t IndexFromBookMark(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                            TkvDataSourceData* NewData) override;
  // Loads again when Revision is above the revision of the last load.
  void RevisionChanged(int64_t Data, int64_t Revision) override;

  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  // Whether the folder or collection row read last by FillRowData belongs to a user.
  bool LastLookupUser() const noexcept { return FLastLookupUser; }
  // The revision read by the last load (under the selector's revision lock).
  int64_t LastRevision() const;

 private:
  friend class TkvLibrarySelector;
  // Appends the folders and collections below Node (shared, or the user's), depth first; Seen
  // keeps every rowid added so that no row is visited twice.
  void AddCollectionNodes(TkvThread* Thread, TkvSelectorNode* Node, bool User, int64_t UserID,
                          std::unordered_set<int64_t>& Seen);

  TkvLibrarySelector* FLibrarySelector;
  std::unique_ptr<TkvSQLDB> FDB;
  String FDataPath;
  bool FLastLookupUser = false;
  // Guarded by the selector's FRevisionLock.
  int64_t FLastRevision = 0;
  int64_t FNewRowID = -1;
};

class TkvLibrarySelector : public TkvBaseSelector {
 public:
  explicit TkvLibrarySelector(TComponent* AOwner);
  ~TkvLibrarySelector() override;

  // The profile's data folder; the first assignment initialises the tree.
  const String& DataPath() const noexcept { return FDataPath; }
  void SetDataPath(const String& Value);
  bool ValuesInited() const noexcept { return FValuesInited; }
  TkvLibraryResourceType ResourceType() const noexcept { return FResourceType; }
  // Also sets the row-id constants of the type.
  void SetResourceType(TkvLibraryResourceType Value);
  const TkvLibrarySelectorRowIDConsts& RowIDConsts() const noexcept { return FRowIDConsts; }
  bool ShowOnline() const noexcept { return FShowOnline; }
  // A change refreshes the data.
  void SetShowOnline(bool Value);
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value);
  const String& ImageCollectionNameEx() const noexcept { return FImageCollectionNameEx; }
  void SetImageCollectionNameEx(const String& Value);
  const String& LibraryTitle() const noexcept { return FLibraryTitle; }
  void SetLibraryTitle(const String& Value) { FLibraryTitle = Value; }
  int32_t IconSize() const noexcept { return FIconSize; }
  TkvDataSourceLibrary* DataSourceLibrary() const noexcept { return FDataSourceLibrary; }

  // Nest the tree's updates (and the control's); the last EndUpdate applies a pending change
  // of the library items. An EndUpdate without BeginUpdate raises EInvalidOperation.
  void BeginUpdate() override;
  void EndUpdate() override;
  int32_t LockCount() const noexcept { return FLockCount; }

  const TkvLibraryItems& LibraryItems() const noexcept { return FLibraryItems; }
  void ClearLibraryItems();
  void AddLibraryItem(const String& Name, const String& ImageName, int32_t Tag);
  void SetLibraryItems(const TkvLibraryItems& Items);
  // The position in LibraryItems of the item with that row id, -1 when none.
  int32_t IndexOfLibraryItem(int64_t RowID) const;
  // The library item at list index Index (index 1 is the Library group); nil when none.
  const TkvLibraryItem* LibraryItemAtIndex(int32_t Index) const;
  // The tag of the selected library item, -1 when the selection is none; setting selects the
  // item with that tag unless it is selected already.
  int32_t LibrarySelection();
  void SetLibrarySelection(int32_t Value);
  int32_t GetLibrarySelectionFromPos(const TPointF& Point);

  TkvLibraryType GetTypeFromRowID(int64_t RowID);
  TkvLibraryType GetTypeAtIndex(int32_t Index);
  TkvLibraryType SelectedType();
  // The row id of the selected item (0 none).
  int64_t SelectedCollection();
  // The selected library item (nil when none).
  const TkvLibraryItem* SelectedLibraryItem() const;

  // Add a shared folder or collection, or one of the tree's user (shared with user id 0),
  // under the parent the selection gives, with the first free name; then a load selects it
  // and opens it for renaming. Raise (after the rollback) when the write fails.
  void AddFolder();
  void AddCollection();
  void AddMyFolder();
  void AddMyCollection();
  // A new collection directly under aParentNode; its rowid.
  int64_t AddCollectionItem(TkvSelectorNode* aParentNode);
  // Moves a folder or collection under another node; the moved subtree takes the owner of
  // the new parent's group. Errors are rolled back and swallowed.
  void MoveCollection(TkvSelectorNode* aChildNode, TkvSelectorNode* aParentNode);
  void EditSelectedItem();
  // A copy of the selected folder (empty) or collection (rules and id lists) beside it.
  void DuplicateSelectedItem();
  // Path, title and icon of the item at Index; Image (may be nil) gets the icon.
  bool GetIndexInfo(int32_t Index, TkvBitmap* Image, String& Path, String& Title, String& ImageCollectionName,
                    String& ImageName);

  bool CanDelete() override;
  // Asks, then deletes the selected folder with everything below it, or the collection.
  bool DoDeleteSelected() override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;

  // The base names of new items.
  static String FolderBaseName();
  static String CollectionBaseName();

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void NewDataApplied(TkvDataSourceData* Data) override;
  // The children of the Online group (none here); refresh thread.
  virtual void AddOnlineNodes(TkvSelectorNode* Node);
  // The row of an online item (nothing here).
  virtual void FillOnlineRowData(int64_t RowID, TkvDataSet* DataSet);
  // Refreshes, or marks the change pending inside an update.
  void LibraryItemsChanged();

 private:
  friend class TkvDataSourceLibrary;
  void BuildLayout();
  // The parent a new item of the asked group (User) goes under.
  TkvSelectorNode* ParentForNewItem(bool User);
  // Whether the top group of Node is My Collections.
  bool IsUserNode(const TkvSelectorNode* Node) const;
  // The first free name "Base", "Base (2)", ... among the siblings of that type and owner
  // (Owner: the user id, 0 for shared).
  String NewItemName(const String& Base, int64_t ParentID, TkvLibraryType Type, int64_t Owner);
  // Inserts the row (and a collection's detail row) in one immediate transaction; FNewRowID.
  int64_t InsertItem(int64_t ParentID, TkvLibraryType Type, int64_t Owner);
  void AddItem(TkvLibraryType Type, bool User);

  TkvDataSourceLibrary* FDataSourceLibrary = nullptr;  // owned as the data source
  String FDataPath;
  bool FValuesInited = false;
  TkvLibraryResourceType FResourceType = lrtNone;
  TkvLibrarySelectorRowIDConsts FRowIDConsts;
  int32_t FIconSize = 16;
  bool FShowOnline = false;
  String FImageCollectionName;
  String FImageCollectionNameEx;
  TkvLibraryItems FLibraryItems;
  int32_t FLockCount = 0;
  bool FWantLibraryItemUpdate = false;
  // FRevisionLock guards FRevisionChanged and the data source's FLastRevision.
  Ref<TkvCriticalSection> FRevisionLock;
  bool FRevisionChanged = false;
  String FLibraryTitle;
};
