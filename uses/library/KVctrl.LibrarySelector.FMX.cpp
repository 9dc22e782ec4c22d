/*
 * Builds and edits an outline of library items, online entries and stored folders and collections,
 * where a row id alone tells what a row is: positive ids are rows of the collection table, the
 * others are fixed groups, library items or online entries. The data source loads the tree,
 * possibly on a refresh thread, then the selector's NewDataApplied checks that it is still current
 * and opens a newly added row for renaming. The two sides share the item list, the online switch
 * and the revision state under FRevisionLock. Edits write to the database first and then reload
 * the tree, rather than changing nodes in place.
 */
#include "KVctrl.LibrarySelector.FMX.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.ImageList.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.SQLSavepoint.h"
#include "KV.SelectorNodes.h"
#include "KV.Thread.h"
#include "KV.Utils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SLibraryTitle{u"SLibrarySelectorLibrary", u"LIBRARY"};
const TResStringRec SCollectionsTitle{u"SLibrarySelectorCollections", u"COLLECTIONS"};
const TResStringRec SMyCollectionsTitle{u"SLibrarySelectorMyCollections", u"MY COLLECTIONS"};
const TResStringRec SOnlineTitle{u"SLibrarySelectorOnline", u"ONLINE"};
const TResStringRec SFolder{u"SLibrarySelectorFolder", u"Folder"};
const TResStringRec SCollection{u"SLibrarySelectorCollection", u"Collection"};
const TResStringRec SDeleteFolder{u"SLibrarySelectorDeleteFolder",
                                  u"Are you sure you want to delete this folder and all it's collections?"};
const TResStringRec SDeleteCollection{u"SLibrarySelectorDeleteCollection",
                                      u"Are you sure you want to delete this collection?"};

// Names the table both for its revision counter and for the update in SaveRowData. The counter is
// further keyed by resource type, so GetRevision, AddRevisionTableToUpdate and AddRevisionMonitor
// must be given the same pair.
constexpr const char16_t* kCollectionTable = u"collection";

// A null thread counts as not aborted, so a load can also run without a thread object.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// Returns the field if the table already has it, so filling the same table again for another row
// does not add a second field of that name.
TkvField* EnsureField(TkvBaseDataSet* DataSet, const String& Name, TkvFieldType Type) {
  if (TkvField* F = DataSet->FindField(Name)) return F;
  return DataSet->AddDefaultField(Name, Type, false);
}

// A row and every row below it as the database holds them (each once, whatever its parent
// chains), parents before their children. The tree on screen may not show rows added since
// its last load.
std::vector<int64_t> StoredSubtree(TkvSQLDB& DB, int64_t RowID) {
  // Order is both the result and the work queue: rows found are appended and the index loop
  // reaches them later. With 5 holding 7 and 8, and 7 holding 9, it becomes 5, 7, 8, 9. The loop
  // uses an index because push_back may reallocate the vector, which would break an iterator.
  std::vector<int64_t> Order{RowID};
  std::unordered_set<int64_t> Seen{RowID};
  for (size_t I = 0; I < Order.size(); ++I) {
    TkvInt64List Children;
    DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM collection WHERE parent_id=%d", {Order[I]}), Children, false,
                           slaCopy);
    for (int32_t C = 0; C < Children.Count(); ++C) {
      const auto Child = static_cast<int64_t>(Children.Items()[C]);
      // A row that is its own ancestor is refused here the second time, which is what ends the
      // loop on a circular parent chain.
      if (Seen.insert(Child).second) Order.push_back(Child);
    }
  }
  return Order;
}

// One folder or collection row read below a node.
struct TCollectionRow {
  int64_t RowID;
  int32_t Type;
  String Name;
};

void ShowError(const String& Message) { TkvMessageDlg::kvMessageDlg(Message, mtError, TMsgDlgButtons{mbOK}, 0, mrOk); }

}  // namespace

// --- TkvDataSourceLibrary --------------------------------------------------------------------

TkvDataSourceLibrary::TkvDataSourceLibrary(TkvLibrarySelector* ParentSelector, const String& DataPath)
    : TkvDataSourceSelector(nullptr, true),
      FLibrarySelector(ParentSelector),
      FDataPath(DataPath.empty() ? DataPath : IncludeTrailingPathDelimiter(DataPath)) {
  // An empty path stays empty instead of becoming a lone delimiter, so the database name is then
  // used without a folder.
  FDB = std::make_unique<TkvSQLDB>(FDataPath + cCollectionsDBFileName, false, String());
  // The key is taken from the selector once, at construction, so the resource type has to be set
  // before the data source is made.
  FDB->AddRevisionTableToUpdate(kCollectionTable, static_cast<int32_t>(ParentSelector->ResourceType()));
}

TkvDataSourceLibrary::~TkvDataSourceLibrary() {
  // The refresh thread reads through FDB: it must be idle before the connection goes.
  StopRefreshThread();
  // Monitors go while the connection they were registered on still exists.
  if (FDB) FDB->RemoveAllMonitors();
}

TkvSQLiteDB* TkvDataSourceLibrary::GetDB() { return FDB.get(); }

// Takes the selector's lock because the load writes FLastRevision, possibly on another thread. It
// must not be called by code that already holds that lock unless the lock can be entered twice by
// one thread; NewDataApplied reads the field directly instead.
int64_t TkvDataSourceLibrary::LastRevision() const {
  std::lock_guard<TkvCriticalSection> Guard(*FLibrarySelector->FRevisionLock);
  return FLastRevision;
}

// Adds the stored rows below Node, reading the children of one parent per query. A top-level row
// has its group's fixed id as parent_id, so the same query serves groups and folders. UserID
// matters only when User is true; otherwise rows without an owner are read. Seen is passed in so
// that both groups share it and a row id gets at most one node in the tree.
void TkvDataSourceLibrary::AddCollectionNodes(TkvThread* Thread, TkvSelectorNode* Node, bool User, int64_t UserID,
                                              std::unordered_set<int64_t>& Seen) {
  // Depth first without recursion: a chain of folders from elsewhere may be very deep.
  std::vector<TkvSelectorNode*> Pending{Node};
  while (!Pending.empty()) {
    // Checked before each parent's query, so an abort leaves a partly filled branch behind.
    if (Aborted(Thread)) return;
    TkvSelectorNode* Parent = Pending.back();
    Pending.pop_back();
    const String SQL =
        User ? SQLFormat(
                   u"SELECT rowid, collection_type, name FROM collection WHERE parent_id=%d AND user_id=%d "
                   u"ORDER BY user_id, parent_id, name",
                   {Parent->RowID(), UserID})
             : SQLFormat(
                   u"SELECT rowid, collection_type, name FROM collection WHERE user_id is null AND "
                   u"parent_id=%d ORDER BY user_id, parent_id, name",
                   {Parent->RowID()});
    // The rows are copied out in an inner block, which frees the result table before sorting and
    // adding nodes.
    std::vector<TCollectionRow> Rows;
    {
      std::unique_ptr<TkvDataSet> T = FDB->ExecSQLResultTable(SQL);
      for (bool Ok = T->First(); Ok; Ok = T->Next())
        Rows.push_back({T->GetField(0)->AsInt64(), T->GetField(1)->AsInteger(), T->GetField(2)->AsString()});
    }
    // Replaces the name order of the query with that of NaturalCompare. The sort is stable, so
    // names that compare equal keep the order in which the query returned them.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TCollectionRow& A, const TCollectionRow& B) {
      return NaturalCompare(A.Name, B.Name) < 0;
    });
    std::vector<TkvSelectorNode*> Folders;
    for (const TCollectionRow& R : Rows) {
      // Fixed ids and rows met before (a parent chain that loops back) are never added.
      if (R.RowID <= 0 || !Seen.insert(R.RowID).second) continue;
      TkvSelectorNode* Child = Parent->AddChild(new TkvSelectorNode(R.RowID));
      // Rows below a collection are not read, because only folders are queued for a query of their
      // own.
      if (R.Type == ltFolder) Folders.push_back(Child);
    }
    // The first folder is read next.
    Pending.insert(Pending.end(), Folders.rbegin(), Folders.rend());
  }
}

// Builds the whole tree into NewData and leaves the tree on screen alone. The groups come in a
// fixed order, library first, and SetLibrarySelection and LibraryItemAtIndex depend on that: they
// compute row positions from it instead of searching the tree.
void TkvDataSourceLibrary::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions, const String&, int32_t,
                                            TkvDataSourceData* NewData) {
  TkvLibrarySelector* S = FLibrarySelector;
  TkvSelectorRootNode* Root = NewData->RootNode.get();
  if (!S || !Root) return;
  const TkvLibrarySelectorRowIDConsts C = S->RowIDConsts();
  TkvLibraryItems Items;
  bool ShowOnline = false;
  {
    // The items and the switch are copied under the lock and used after it is released, so setters
    // called meanwhile do not disturb the loop below and are not held up by the load.
    std::lock_guard<TkvCriticalSection> Guard(*S->FRevisionLock);
    Items = S->FLibraryItems;
    ShowOnline = S->FShowOnline;
  }
  const int64_t UserID = S->UserID();
  const TkvSelectorNodeOptions GroupOptions{snoAlwaysExpanded, snoAlwaysHideButton, snoNotSelectable};
  const TkvSelectorNodeOptions FolderGroupOptions{snoAlwaysShowButton, snoNotSelectable};
  Root->BeginUpdate();
  try {
    TkvSelectorNode* Library = Root->AddChild(new TkvSelectorNode(C.RowIDLibrary));
    Library->SetOptions(GroupOptions);
    for (const TkvLibraryItem& Item : Items) {
      // The id of a library item is the first library id minus its Tag. If the first id were -100,
      // Tag 3 would give -103. Two items with equal tags would share an id, and IndexOfLibraryItem
      // would find the first of them.
      TkvSelectorNode* Node = Library->AddChild(new TkvSelectorNode(int64_t(C.RowIDFirstLibraryItem) - Item.Tag));
      Node->SetOptions(TkvSelectorNodeOptions{snoTight});
    }
    if (ShowOnline) {
      TkvSelectorNode* Online = Root->AddChild(new TkvSelectorNode(C.RowIDOnline));
      Online->SetOptions(GroupOptions);
      S->AddOnlineNodes(Online);
    }
    {
      // The revision is read before the rows. If it is 7 here and a writer makes it 8 while the
      // rows are read, NewDataApplied finds 8 against 7 and loads again. Read after the rows, it
      // would be 8 already and the change could go unnoticed.
      std::lock_guard<TkvCriticalSection> Guard(*S->FRevisionLock);
      S->FRevisionChanged = true;
      FLastRevision = FDB->GetRevision(kCollectionTable, static_cast<int32_t>(S->ResourceType()));
    }
    std::unordered_set<int64_t> Seen;
    TkvSelectorNode* Shared = Root->AddChild(new TkvSelectorNode(C.RowIDCollections));
    Shared->SetOptions(FolderGroupOptions);
    AddCollectionNodes(Thread, Shared, false, 0, Seen);
    // Without a user there is no group for own collections. AddItem and MoveCollection follow the
    // same rule and treat user id 0 as no user.
    if (UserID != 0 && !Aborted(Thread)) {
      TkvSelectorNode* Mine = Root->AddChild(new TkvSelectorNode(C.RowIDMyCollections));
      Mine->SetOptions(FolderGroupOptions);
      AddCollectionNodes(Thread, Mine, true, UserID, Seen);
    }
  } catch (...) {
    // The update bracket on Root is closed on the failing path too, then the exception goes on to
    // the caller.
    Root->EndUpdate();
    throw;
  }
  Root->EndUpdate();
}

// Picks the view that draws a row. The numbers must match the order in which BuildLayout creates
// its views, because they are handed out there by a counter. A stored row gives 1, the type with
// the editable name.
int32_t TkvDataSourceLibrary::GetRecType(int32_t Index) {
  const int64_t RowID = GetRowID(Index);
  const TkvLibrarySelectorRowIDConsts& C = FLibrarySelector->RowIDConsts();
  if (RowID > 0) return 1;
  if (RowID == C.RowIDLibrary) return 2;
  if (RowID == C.RowIDCollections) return 3;
  if (RowID == C.RowIDMyCollections) return 4;
  if (RowID == C.RowIDOnline) return 5;
  // Comes after the fixed group ids, so a group is recognised by its own id before this range test
  // sees it.
  if (RowID <= C.RowIDMisc) return 6;
  return FLibrarySelector->IndexOfLibraryItem(RowID) >= 0 ? 0 : 1;
}

// Fills the table with one record for the row at Index, from the database for positive ids and
// from memory for the others. False means there is nothing to show: row id 0, a stored row deleted
// since the tree was loaded, or an id that matches no library item.
bool TkvDataSourceLibrary::FillRowData(int32_t Index, TStrings*, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  TkvLibrarySelector* S = FLibrarySelector;
  if (!Table || !S) return false;
  const int64_t RowID = GetRowID(Index);
  if (RowID == 0) return false;
  TkvField* RowIDField = EnsureField(Table, u"rowid", dtInt64);
  TkvField* Icon = EnsureField(Table, u"icon", dtPNG);
  TkvField* Name = EnsureField(Table, u"name", dtStr);
  const TkvLibrarySelectorRowIDConsts& C = S->RowIDConsts();
  const float Side = static_cast<float>(S->IconSize());
  const float Scale = S->CurrentScale();
  // For rows that are not in the database: empties the table, then adds one record with the id and
  // the caption. The icon is set afterwards, where there is one, since clearing comes first.
  auto Plain = [&](const String& Text) {
    Table->ClearData();
    Table->AddRecord();
    RowIDField->SetAsInt64(RowID);
    Name->SetAsString(Text);
  };
  if (RowID > 0) {
    FDB->ExecSQLWithTable(
        SQLFormat(u"SELECT rowid, name, collection_type, user_id FROM collection WHERE rowid=%d LIMIT 1", {RowID}),
        *Table, false);
    // The tree can be older than the database, so a node may stand for a row that no longer
    // exists.
    if (Table->RecordCount() == 0) return false;
    Table->First();
    TkvField* User = Table->FindField(u"user_id");
    // Remembers whether the row last read here has an owner; a null user_id marks a shared row.
    FLastLookupUser = User && !User->IsNull();
    TkvField* Type = Table->FindField(u"collection_type");
    const bool IsCollection = Type && Type->AsInteger() == ltCollection;
    if (!S->ImageCollectionName().empty())
      TkvImageCollectionList::LoadBitmap(*Icon->GetBitmap(), S->ImageCollectionName(),
                                         IsCollection ? u"collection" : u"folder", TSizeF(Side, Side), Scale);
    return true;
  }
  if (RowID == C.RowIDLibrary) {
    Plain(S->LibraryTitle());
  } else if (RowID == C.RowIDCollections) {
    Plain(LoadResString(SCollectionsTitle));
  } else if (RowID == C.RowIDMyCollections) {
    Plain(LoadResString(SMyCollectionsTitle));
  } else if (RowID == C.RowIDOnline) {
    Plain(LoadResString(SOnlineTitle));
  } else if (RowID <= C.RowIDMisc) {
    // The record is made first with an empty name, so FillOnlineRowData receives a table that
    // already has its row and row id.
    Plain(String());
    S->FillOnlineRowData(RowID, Table);
  } else {
    const int32_t At = S->IndexOfLibraryItem(RowID);
    if (At < 0) return false;
    const TkvLibraryItem Item = S->LibraryItems()[size_t(At)];
    Plain(Item.Name);
    if (!S->ImageCollectionNameEx().empty() && !Item.ImageName.empty())
      TkvImageCollectionList::LoadBitmap(*Icon->GetBitmap(), S->ImageCollectionNameEx(), Item.ImageName,
                                         TSizeF(Side, Side), Scale);
  }
  return true;
}

// Writes the edited record back by its rowid. Groups, library items and online entries have ids of
// 0 or below and no stored row, so they are refused.
bool TkvDataSourceLibrary::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table || RowID <= 0) return false;
  FDB->Update(*Table, kCollectionTable, u"rowid");
  return true;
}

// A bookmark that has a position but no row id falls back to the top of the tree: row 1 is the
// library title, which cannot be selected, and row 2 is the first library item. Other bookmarks
// are resolved by the base class.
int32_t TkvDataSourceLibrary::IndexFromBookMark(const TkvSelectorBookMark& BookMark, TkvDataSourceData* OldData,
                                                TkvDataSourceData* NewData) {
  if (BookMark.Index != -1 && BookMark.RowID == 0) return BookMark.SelectableOnly ? 2 : 1;
  return TkvDataSourceSelector::IndexFromBookMark(BookMark, OldData, NewData);
}

void TkvDataSourceLibrary::RevisionChanged(int64_t, int64_t Revision) {
  // A notice about a revision the tree already contains is dropped. After a load at revision 8, a
  // notice for 8 does nothing and one for 9 starts a refresh.
  if (Revision > LastRevision()) RefreshData();
}

// --- TkvLibrarySelector ----------------------------------------------------------------------

TkvLibrarySelector::TkvLibrarySelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FRevisionLock(new TkvCriticalSection()), FLibraryTitle(LoadResString(SLibraryTitle)) {
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetMultiSelect(false);
}

TkvLibrarySelector::~TkvLibrarySelector() {
  // The data source stops its refresh thread before its connection goes.
  SetDataSource(nullptr);
  FDataSourceLibrary = nullptr;
}

String TkvLibrarySelector::FolderBaseName() { return LoadResString(SFolder); }
String TkvLibrarySelector::CollectionBaseName() { return LoadResString(SCollection); }

// The first call starts the selector; later calls store the path without reopening the database,
// until DoDeInitSelector clears the flag. The flag is set before InitSelector because
// DoInitSelector returns at once without it.
void TkvLibrarySelector::SetDataPath(const String& Value) {
  FDataPath = Value;
  if (FValuesInited) return;
  FValuesInited = true;
  InitSelector();
}

// The fixed row ids depend on the resource type, so both change together. Set the type before
// SetDataPath, since the data source registers its revision key while it is constructed.
void TkvLibrarySelector::SetResourceType(TkvLibraryResourceType Value) {
  FResourceType = Value;
  FRowIDConsts = GetLibraryCollectionIDs(Value);
}

void TkvLibrarySelector::SetShowOnline(bool Value) {
  if (Value == FShowOnline) return;
  {
    // The lock covers the write only and is released before RefreshData, as the load takes the
    // same lock to copy this value.
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    FShowOnline = Value;
  }
  if (DataSource()) RefreshData();
}

// This image collection serves the stored rows, with the images named collection and folder; the
// Ex one serves library items. A new name changes no nodes, so a repaint is enough and the tree is
// not reloaded.
void TkvLibrarySelector::SetImageCollectionName(const String& Value) {
  if (Value == FImageCollectionName) return;
  FImageCollectionName = Value;
  if (DataSource()) Repaint();
}

void TkvLibrarySelector::SetImageCollectionNameEx(const String& Value) {
  if (Value == FImageCollectionNameEx) return;
  FImageCollectionNameEx = Value;
  if (DataSource()) Repaint();
}

void TkvLibrarySelector::BeginUpdate() {
  ++FLockCount;
  TkvBaseSelector::BeginUpdate();
}

void TkvLibrarySelector::EndUpdate() {
  // An EndUpdate without its BeginUpdate throws, with the count put back to 0 so that later pairs
  // still balance.
  if (FLockCount <= 0) {
    FLockCount = 0;
    throw EInvalidOperation(u"LockCount < 0");
  }
  --FLockCount;
  TkvBaseSelector::EndUpdate();
  // Item changes made inside the bracket are applied once, when the outermost pair closes. With
  // two nested pairs the count goes 2, 1, 0 and the refresh waits for 0.
  if (FLockCount == 0 && FWantLibraryItemUpdate) LibraryItemsChanged();
}

// Either notes that a refresh is due or asks for one now. Callers release FRevisionLock first,
// because the load it starts takes that lock.
void TkvLibrarySelector::LibraryItemsChanged() {
  if (FLockCount > 0) {
    FWantLibraryItemUpdate = true;
    return;
  }
  FWantLibraryItemUpdate = false;
  if (DataSource()) RefreshData();
}

void TkvLibrarySelector::ClearLibraryItems() {
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    FLibraryItems.clear();
  }
  LibraryItemsChanged();
}

void TkvLibrarySelector::AddLibraryItem(const String& Name, const String& ImageName, int32_t Tag) {
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    FLibraryItems.push_back({Name, ImageName, Tag});
  }
  LibraryItemsChanged();
}

void TkvLibrarySelector::SetLibraryItems(const TkvLibraryItems& Items) {
  // The bracket turns the clear and the adds into one refresh: five items would otherwise ask for
  // six. If an add throws, the items added so far stay in the list and EndUpdate still runs.
  BeginUpdate();
  try {
    ClearLibraryItems();
    for (const TkvLibraryItem& Item : Items) AddLibraryItem(Item.Name, Item.ImageName, Item.Tag);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Reverses the id formula of LoadDataOnThread and returns a position in FLibraryItems, or -1. That
// position is not a row index in the tree, which is 2 higher.
int32_t TkvLibrarySelector::IndexOfLibraryItem(int64_t RowID) const {
  for (size_t I = 0; I < FLibraryItems.size(); ++I)
    if (int64_t(FRowIDConsts.RowIDFirstLibraryItem) - FLibraryItems[I].Tag == RowID) return static_cast<int32_t>(I);
  return -1;
}

const TkvLibraryItem* TkvLibrarySelector::LibraryItemAtIndex(int32_t Index) const {
  // Rows count from 1 and row 1 is the library title, so row 2 is item 0 and row 1 gives -1, hence
  // null.
  const int32_t At = Index - 2;
  return At >= 0 && At < static_cast<int32_t>(FLibraryItems.size()) ? &FLibraryItems[size_t(At)] : nullptr;
}

// The pointer goes into FLibraryItems and holds until the list is next changed. It is null when
// nothing or a row of another kind is selected.
const TkvLibraryItem* TkvLibrarySelector::SelectedLibraryItem() const {
  TkvDataSourceSelector* DS = DataSource();
  if (!DS || SelectedIndex() <= 0) return nullptr;
  const int32_t At = IndexOfLibraryItem(DS->GetRowID(SelectedIndex()));
  return At >= 0 ? &FLibraryItems[size_t(At)] : nullptr;
}

// Returns the item's Tag, not its position. A result of -1 means that no library item is selected.
int32_t TkvLibrarySelector::LibrarySelection() {
  const TkvLibraryItem* Item = SelectedLibraryItem();
  return Item ? Item->Tag : -1;
}

// Selects the first item with this Tag by its computed row, so it needs no loaded row data. A tag
// that is not in the list leaves the selection as it is.
void TkvLibrarySelector::SetLibrarySelection(int32_t Value) {
  for (size_t I = 0; I < FLibraryItems.size(); ++I) {
    if (FLibraryItems[I].Tag != Value) continue;
    const int32_t Index = static_cast<int32_t>(I) + 2;
    if (SelectedIndex() != Index) SetSelectedIndex(Index);
    return;
  }
}

int32_t TkvLibrarySelector::GetLibrarySelectionFromPos(const TPointF& Point) {
  TkvDataSourceSelector* DS = DataSource();
  if (!DS) return -1;
  const int32_t Index = GetItemIndexFromPos(Point);
  if (Index <= 0) return -1;
  const int32_t At = IndexOfLibraryItem(DS->GetRowID(Index));
  return At >= 0 ? FLibraryItems[size_t(At)].Tag : -1;
}

// Sorts out a row id in order of cost: online range, library items in memory, then a query for
// stored rows. The online test comes first, so tags must keep library ids above RowIDMisc. Group
// ids within reach of neither test give ltNone, as do deleted rows and unknown stored types.
TkvLibraryType TkvLibrarySelector::GetTypeFromRowID(int64_t RowID) {
  if (RowID <= FRowIDConsts.RowIDMisc && FResourceType != lrtNone) return ltOnline;
  if (IndexOfLibraryItem(RowID) >= 0) return ltLibrary;
  if (!FDataSourceLibrary || RowID <= 0) return ltNone;
  std::unique_ptr<TkvDataSet> T = FDataSourceLibrary->DB()->ExecSQLResultTable(
      SQLFormat(u"SELECT collection_type FROM collection WHERE rowid=%d LIMIT 1", {RowID}));
  if (!T->First()) return ltNone;
  const int32_t Type = T->GetField(0)->AsInteger();
  return Type == ltFolder ? ltFolder : Type == ltCollection ? ltCollection : ltNone;
}

TkvLibraryType TkvLibrarySelector::GetTypeAtIndex(int32_t Index) {
  TkvDataSourceSelector* DS = DataSource();
  if (!DS || Index <= 0) return ltNone;
  return GetTypeFromRowID(DS->GetRowID(Index));
}

TkvLibraryType TkvLibrarySelector::SelectedType() { return GetTypeAtIndex(SelectedIndex()); }

// Returns the row id of whatever row is selected, so it can be a negative fixed id as well as a
// stored row. Callers that need a stored row must test for a value above 0; 0 means no selection.
int64_t TkvLibrarySelector::SelectedCollection() {
  TkvDataSourceSelector* DS = DataSource();
  return DS && SelectedIndex() > 0 ? DS->GetRowID(SelectedIndex()) : 0;
}

void TkvLibrarySelector::BuildLayout() {
  FIconSize = 16;
  auto* L = new TkvSelectorLayout(this, u"Outline", sltOutline);
  L->SetMinItemSpacing(0);
  const float Icon = static_cast<float>(FIconSize);
  // Record types 0, 1 and 6: an icon on the left and the name beside it.
  int32_t RecType = 0;
  // The counter is captured by reference and rises with each view made by this lambda or by
  // GroupView, so the order of the calls below decides the record types.
  auto NormalView = [&](const String& Suffix, bool Editable) {
    auto* View = new TkvSelectorView(L, u"Normal" + Suffix);
    View->SetRecType(IntToStr(RecType++));
    auto* Holder = new TkvSelectorContainer(View, u"LeftHolder");
    Holder->SetAlign(TAlignLayout::Left);
    Holder->SetMinHeight(20);
    Holder->Padding()->SetBottom(1);
    auto* IconCell = new TkvSelectorImageCell(Holder, u"icon");
    IconCell->SetMinWidth(Icon);
    IconCell->SetMinHeight(Icon);
    IconCell->SetTransparent(true);
    auto* Name = new TkvSelectorTextCell(View, u"name");
    Name->SetAlign(TAlignLayout::Client);
    Name->SetMinWidth(100);
    Name->Padding()->SetLeft(2);
    if (Editable) {
      Name->SetOptions(TkvSelectorContainerOptions{scoEditable});
      Name->SetRequired(true);
    }
  };
  // Record types 2 to 5: the group's title in bold at the bottom of its row.
  auto GroupView = [&](const String& ViewName, const String& HolderName, bool Button, float Inner) {
    auto* View = new TkvSelectorView(L, ViewName);
    View->SetRecType(IntToStr(RecType++));
    if (Button) View->SetOutlineButtonAlign(taAlignBottom);
    auto* Holder = new TkvSelectorContainer(View, HolderName);
    Holder->SetAlign(TAlignLayout::Client);
    Holder->SetMinHeight(DefaultHeight());
    auto* Name = new TkvSelectorTextCell(Holder, u"name");
    Name->SetAlign(TAlignLayout::Bottom);
    Name->SetFontStyle(TFontStyles{TFontStyle::fsBold});
    Name->SetMinWidth(100);
    if (Inner > 0) Name->Padding()->SetLeft(Inner);
  };
  // These seven calls yield types 0 to 6 in turn: library item, stored row, library title,
  // collections, my collections, online title, online entry. Moving or inserting a call shifts the
  // numbers, and GetRecType and EditSelectedItem must then change with it.
  NormalView(u"1", false);
  NormalView(u"2", true);
  GroupView(u"Library", u"LibraryHolder", false, 3);
  GroupView(u"Collections", u"CollectionHolder", true, 0);
  GroupView(u"My Collections", u"CollectionHolder", true, 0);
  GroupView(u"Online", u"OnlineHolder", true, 0);
  NormalView(u"3", false);
}

// Can run again on a selector that already has a source: the old one is detached before a new one
// opens the database. FDataSourceLibrary is a plain pointer beside the one held through
// SetDataSource, so it is cleared and set along with it.
void TkvLibrarySelector::DoInitSelector() {
  if (!FValuesInited) return;
  BeginUpdate();
  try {
    SetDataSource(nullptr);
    FDataSourceLibrary = nullptr;
    // The layout is kept when the selector is started again; building it twice would add a second
    // set of views.
    if (LayoutCount() == 0) BuildLayout();
    auto Source = std::make_unique<TkvDataSourceLibrary>(this, FDataPath);
    FDataSourceLibrary = Source.get();
    SetDataSource(Source.release());
    RefreshData();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Selects the item with Tag 0, if there is one. It runs after EndUpdate, outside the update
  // bracket.
  SetLibrarySelection(0);
  TkvBaseSelector::DoInitSelector();
}

void TkvLibrarySelector::DoDeInitSelector() {
  TkvBaseSelector::DoDeInitSelector();
  FDataSourceLibrary = nullptr;
  FValuesInited = false;
}

// Runs once a loaded tree is in place and does two separate jobs: it confirms that the tree
// matches the stored revision, and it opens the row that InsertItem left in FNewRowID.
void TkvLibrarySelector::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  TkvDataSourceLibrary* DS = FDataSourceLibrary;
  if (!DS) return;
  bool Reload = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    // Set by LoadDataOnThread, so the check is made once per load and not for data applied without
    // one.
    if (FRevisionChanged) {
      FRevisionChanged = false;
      const String Table = kCollectionTable;
      const int32_t Key = static_cast<int32_t>(FResourceType);
      // The immediate transaction keeps other processes' writers out during the check.
      DS->FDB->BeginTransactionImmediate();
      try {
        const int32_t Revision = DS->FDB->GetRevision(Table, Key);
        // The monitor is registered within the same transaction as the comparison. A write between
        // the two would otherwise belong to neither the loaded tree nor the monitor.
        if (Revision != DS->FLastRevision)
          Reload = true;
        else
          DS->FDB->AddRevisionMonitor(Table, MsgHandle(), 0, Revision, Key);
      } catch (...) {
        DS->FDB->Rollback();
        throw;
      }
      // The transaction serves as a lock and the block changes no collection rows, so it ends with
      // a rollback on the normal path as well.
      DS->FDB->Rollback();
    }
  }
  // Outside the revision lock: an inline pass takes the refresh lock before the revision lock.
  if (Reload) RefreshData();
  // -1 means that no row waits to be opened. The id is copied and reset before use, so a later
  // load does not open the editor on the same row again, even when the node is not found.
  if (DS->FNewRowID == -1) return;
  const int64_t NewRowID = DS->FNewRowID;
  DS->FNewRowID = -1;
  TkvSelectorRootNode* Root = DS->Data()->RootNode.get();
  TkvSelectorNode* Node = Root ? Root->FindNode(NewRowID) : nullptr;
  if (!Node) return;
  // The folders above the node must be opened first, since GetIndex below needs the row to have a
  // place among the visible ones.
  Root->ShowNode(Node);
  std::unique_ptr<TkvBucketList> Selection = std::make_unique<TkvBucketList>(1, 16);
  Selection->Add(NewRowID);
  ReselectAfterExpand(Selection.release());
  SetSelectedIndex(DS->GetIndex(NewRowID));
  Repaint();
  if (ActiveLayout()) EditSelectedItem();
}

void TkvLibrarySelector::EditSelectedItem() {
  TkvSelectorLayout* L = ActiveLayout();
  if (!L || SelectedIndex() <= 0) return;
  ScrollInView(SelectedIndex());
  // Record type 1 is the stored row, the one view whose name cell BuildLayout marks as editable.
  TkvSelectorView* View = L->GetViewByRecType(1);
  TkvSelectorContainer* Box = View ? View->GetItemByName(u"name") : nullptr;
  if (Box) Box->EditData(SelectedIndex());
}

// Climbs to the first id that is not a stored row, which is the group, and compares it. Folder 12
// in folder 7 under My Collections gives true; the group node itself does too, and a null node
// gives false.
bool TkvLibrarySelector::IsUserNode(const TkvSelectorNode* Node) const {
  for (const TkvSelectorNode* N = Node; N; N = N->ParentNode())
    if (N->RowID() <= 0) return N->RowID() == FRowIDConsts.RowIDMyCollections;
  return false;
}

// Chooses where a new item goes: the selected folder, or the place that holds the selected
// collection. The choice stands only if it lies in the group asked for. The result can be null
// when that group is not in the tree, and AddItem then uses the group's fixed id.
TkvSelectorNode* TkvLibrarySelector::ParentForNewItem(bool User) {
  TkvDataSourceSelector* DS = DataSource();
  TkvSelectorRootNode* Root = DS ? DS->Data()->RootNode.get() : nullptr;
  if (!Root) return nullptr;
  TkvSelectorNode* Parent = nullptr;
  if (TkvSelectorNode* Node = SelectedIndex() > 0 ? DS->GetNodeAtIndex(SelectedIndex()) : nullptr) {
    const TkvLibraryType Type = GetTypeFromRowID(Node->RowID());
    if (Type == ltFolder) {
      Parent = Node;
    } else if (Type == ltCollection) {
      TkvSelectorNode* P = Node->ParentNode();
      while (P && P != Root && GetTypeFromRowID(P->RowID()) == ltCollection) P = P->ParentNode();
      if (P != Root) Parent = P;
    }
  }
  const int64_t Asked = User ? FRowIDConsts.RowIDMyCollections : FRowIDConsts.RowIDCollections;
  if (Parent) {
    int64_t Top = FRowIDConsts.RowIDCollections;
    for (TkvSelectorNode* N = Parent; N && N != Root; N = N->ParentNode())
      if (N->RowID() <= 0) {
        Top = N->RowID();
        break;
      }
    // With a shared folder selected, adding a personal collection must not land in that folder, so
    // the choice is dropped and the item goes directly under My Collections.
    if (Top != Asked) Parent = nullptr;
  }
  return Parent ? Parent : Root->FindNode(Asked);
}

// Finds the lowest free number among siblings of the same type and owner. With Folder, Folder (2)
// and Folder (4) stored, the result is Folder (3); with Folder (2) alone it is plain Folder, which
// stands for number 1. InsertItem calls this inside its transaction, so the name is still free
// when the row is written.
String TkvLibrarySelector::NewItemName(const String& Base, int64_t ParentID, TkvLibraryType Type, int64_t Owner) {
  TkvSQLDB& DB = *FDataSourceLibrary->DB();
  const String Pattern = QuotedStr(Base + u"%");
  const String SQL = Owner != 0 ? SQLFormat(
                                      u"SELECT name FROM collection WHERE name LIKE %s AND parent_ID=%d AND "
                                      u"collection_type=%d AND user_id = %d ORDER BY name",
                                      {Pattern, ParentID, int32_t(Type), Owner})
                                : SQLFormat(
                                      u"SELECT name FROM collection WHERE name LIKE %s AND parent_ID=%d AND "
                                      u"collection_type=%d AND user_id is null ORDER BY name",
                                      {Pattern, ParentID, int32_t(Type)});
  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(SQL);
  std::unordered_set<int64_t> Taken;
  for (bool Ok = T->First(); Ok; Ok = T->Next()) {
    const String Name = Trim(T->GetField(0)->AsString());
    if (SameText(Name, Base)) {
      Taken.insert(1);
      continue;
    }
    const size_t Open = Name.find(u'('), Close = Name.find(u')');
    // The LIKE pattern also matches longer names such as Folders. Without a bracketed number they
    // take no number, and text in the brackets converts to 0 and is ignored below.
    if (Open == String::npos || Close == String::npos || Close < Open) continue;
    const int64_t N = StrToInt64Def(Name.substr(Open + 1, Close - Open - 1), 0);
    if (N > 0) Taken.insert(N);
  }
  int64_t N = 1;
  while (Taken.count(N)) ++N;
  return N == 1 ? Base : Base + Format(u" (%d)", {N});
}

// Adds one row with a free name and returns its id. FDataSourceLibrary must be set. ParentID and
// Owner are starting values: the transaction may replace both with what the database holds. The id
// is also left in FNewRowID, which makes the next applied load open the row for renaming.
int64_t TkvLibrarySelector::InsertItem(int64_t ParentID, TkvLibraryType Type, int64_t Owner) {
  TkvDataSourceLibrary* DS = FDataSourceLibrary;
  TkvSQLDB& DB = *DS->DB();
  try {
    InImmediateTransaction(DB, [&] {
      // The new row takes the owner its parent has in the database. The tree shown may be older
      // than a move of that parent (here or by another process), and a row owned otherwise than
      // its parent is read by neither group's branch. A parent deleted meanwhile leaves the new
      // row directly under its owner's group.
      if (ParentID > 0) {
        std::unique_ptr<TkvDataSet> Parent =
            DB.ExecSQLResultTable(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d LIMIT 1", {ParentID}));
        if (!Parent->First())
          ParentID = Owner != 0 ? FRowIDConsts.RowIDMyCollections : FRowIDConsts.RowIDCollections;
        else
          Owner = Parent->GetField(0)->IsNull() ? 0 : Parent->GetField(0)->AsInt64();
      }
      const String Name =
          NewItemName(Type == ltFolder ? FolderBaseName() : CollectionBaseName(), ParentID, Type, Owner);
      if (Owner != 0)
        DB.ExecSQL(
            SQLFormat(u"INSERT INTO collection (parent_id, collection_type, user_id, name) VALUES (%d, %d, %d, %s)",
                      {ParentID, int32_t(Type), Owner, QuotedStr(Name)}));
      else
        DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, %d, %s)",
                             {ParentID, int32_t(Type), QuotedStr(Name)}));
      // Read before the detail row is inserted, because that insert would replace the last row id
      // of the connection.
      DS->FNewRowID = DB.GetLastInsertRowID();
      // A collection gets its detail row at once; DuplicateSelectedItem counts on it and updates
      // it rather than adding another.
      if (Type == ltCollection)
        DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id) VALUES (%d)", {DS->FNewRowID}));
    });
  } catch (...) {
    // Takes back an id whose row was undone with the transaction, then lets the caller see the
    // error.
    DS->FNewRowID = 0;
    throw;
  }
  return DS->FNewRowID;
}

void TkvLibrarySelector::AddItem(TkvLibraryType Type, bool User) {
  if (!FDataSourceLibrary) return;
  // Without a signed user id the request becomes a shared item, so no row is stored with user id 0
  // as its owner.
  User = User && UserID() != 0;
  TkvSelectorNode* Parent = ParentForNewItem(User);
  const int64_t ParentID =
      Parent ? Parent->RowID() : int64_t(User ? FRowIDConsts.RowIDMyCollections : FRowIDConsts.RowIDCollections);
  InsertItem(ParentID, Type, User ? UserID() : 0);
  RefreshData();
}

void TkvLibrarySelector::AddFolder() { AddItem(ltFolder, false); }
void TkvLibrarySelector::AddCollection() { AddItem(ltCollection, false); }
void TkvLibrarySelector::AddMyFolder() { AddItem(ltFolder, true); }
void TkvLibrarySelector::AddMyCollection() { AddItem(ltCollection, true); }

int64_t TkvLibrarySelector::AddCollectionItem(TkvSelectorNode* aParentNode) {
  if (!FDataSourceLibrary || !aParentNode) return 0;
  const bool User = UserID() != 0 && IsUserNode(aParentNode);
  const int64_t RowID = InsertItem(aParentNode->RowID(), ltCollection, User ? UserID() : 0);
  // The caller fills the new collection; it is not opened for renaming.
  FDataSourceLibrary->FNewRowID = -1;
  RefreshData();
  return RowID;
}

// Puts a stored row under another node and gives its whole subtree the owner of the target group.
// Fixed rows cannot be moved. The subtree is read inside the transaction, so the list and the
// updates see the same rows.
void TkvLibrarySelector::MoveCollection(TkvSelectorNode* aChildNode, TkvSelectorNode* aParentNode) {
  if (!FDataSourceLibrary || !aChildNode || !aParentNode || aChildNode->RowID() <= 0) return;
  // A node moved onto itself or below itself would leave its subtree unreachable.
  for (const TkvSelectorNode* N = aParentNode; N; N = N->ParentNode())
    if (N == aChildNode) return;
  TkvSQLDB& DB = *FDataSourceLibrary->DB();
  const bool User = UserID() != 0 && IsUserNode(aParentNode);
  // Holds ready SQL text, a number or the word NULL, so it goes in through %s without quotes.
  const String Owner = User ? IntToStr(UserID()) : String(u"NULL");
  try {
    InImmediateTransaction(DB, [&] {
      // Every row below takes the new owner, also one added since the tree was loaded: the
      // tree reads only rows of its branch's owner, and one left behind would vanish from it.
      const std::vector<int64_t> Below = StoredSubtree(DB, aChildNode->RowID());
      // Starts at 1 because entry 0 is the moved row, which gets its owner together with its new
      // parent below.
      for (size_t I = 1; I < Below.size(); ++I)
        DB.ExecSQL(SQLFormat(u"UPDATE collection SET user_id=%s WHERE rowid=%d;", {Owner, Below[I]}));
      if (User)
        DB.ExecSQL(SQLFormat(u"UPDATE collection SET parent_id=%d, user_id=%d WHERE rowid=%d;",
                             {aParentNode->RowID(), UserID(), aChildNode->RowID()}));
      else
        DB.ExecSQL(SQLFormat(u"UPDATE collection SET parent_id=%d, user_id=NULL WHERE rowid=%d;",
                             {aParentNode->RowID(), aChildNode->RowID()}));
    });
  } catch (const std::exception&) {
    // The move is undone; the tree reloads as it is stored.
  }
  RefreshData();
}

// Adds a sibling of the selected row under a fresh default name, not the name of the source. A
// collection also gets copies of its settings and rules; a folder is duplicated without its
// contents.
void TkvLibrarySelector::DuplicateSelectedItem() {
  TkvDataSourceLibrary* DS = FDataSourceLibrary;
  const int64_t Source = SelectedCollection();
  if (!DS || Source <= 0) return;
  TkvSQLDB& DB = *DS->DB();
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT user_id, parent_id, collection_type FROM collection WHERE rowid=%d LIMIT 1", {Source}));
  if (!Row->First()) return;
  const bool User = !Row->GetField(0)->IsNull();
  const int64_t Owner = User ? Row->GetField(0)->AsInt64() : 0;
  const int64_t ParentID = Row->GetField(1)->AsInt64();
  const int32_t StoredType = Row->GetField(2)->AsInteger();
  // The stored number is checked before the cast, so an unknown type is never turned into a new
  // row.
  if (StoredType != ltFolder && StoredType != ltCollection) return;
  const auto Type = static_cast<TkvLibraryType>(StoredType);
  // The copy keeps the source's owner, whoever the tree's user is.
  const int64_t NewID = InsertItem(ParentID, Type, Owner);
  if (NewID <= 0) return;
  if (Type == ltCollection) {
    InImmediateTransaction(DB, [&] {
      std::unique_ptr<TkvDataSet> Detail = DB.ExecSQLResultTable(
          SQLFormat(u"SELECT use_rules, match_type, inclusions, exclusions, condition_results, condition_results_ver "
                    u"FROM detail WHERE collection_id = %d",
                    {Source}));
      const int64_t NewDetail =
          DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM detail WHERE collection_id = %d", {NewID}));
      // Copies only when the source has exactly one detail row and the new one exists; otherwise
      // the new collection keeps the plain detail row it was created with.
      if (Detail->RecordCount() == 1 && NewDetail > 0) {
        Detail->First();
        TkvBlobList Blobs;
        // The order of these names must match the question marks in the UPDATE, which are bound by
        // position. A null column still adds an entry, so the ones after it do not shift.
        for (const char16_t* Name : {u"inclusions", u"exclusions", u"condition_results"}) {
          TkvField* F = Detail->FindField(Name);
          Blobs.AddBlob(F && !F->IsNull() ? F->GetInt64List() : nullptr, dtInt64a);
        }
        DB.ExecSQLBlob(SQLFormat(u"UPDATE detail SET use_rules=%d, match_type=%d, inclusions=?, exclusions=?, "
                                 u"condition_results=?, condition_results_ver=%d WHERE collection_id = %d",
                                 {int32_t(Detail->FindField(u"use_rules")->AsBoolean()),
                                  Detail->FindField(u"match_type")->AsInteger(),
                                  Detail->FindField(u"condition_results_ver")->AsInt64(), NewID}),
                       &Blobs);
        TkvInt64List Rules;
        std::unique_ptr<TkvDataSet> RuleRows =
            DB.ExecSQLResultTable(SQLFormat(u"SELECT condition.rowid FROM detail LEFT JOIN condition ON "
                                            u"detail.rowid=condition.detail_id WHERE detail.collection_id = %d",
                                            {Source}));
        for (bool Ok = RuleRows->First(); Ok; Ok = RuleRows->Next()) {
          TkvField* F = RuleRows->GetField(0);
          // The left join returns one row with a null rule id when the source has no rules, and
          // that row stands for nothing to copy.
          if (F->IsNull()) continue;
          DB.ExecSQL(
              SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) SELECT %d, field, "
                        u"condition, value1, value2 FROM condition WHERE rowid = %d",
                        {NewDetail, F->AsInt64()}));
        }
      }
    });
  }
  RefreshData();
}

// Describes a library item or a stored row for use outside the tree. Title is the bare name and
// Path includes the folders above it. Groups and online entries give false, as does a stored row
// deleted since the load. Image may be null when no picture is wanted.
bool TkvLibrarySelector::GetIndexInfo(int32_t Index, TkvBitmap* Image, String& Path, String& Title,
                                      String& ImageCollectionName, String& ImageName) {
  TkvDataSourceSelector* DS = DataSource();
  if (!DS || Index <= 0 || Index > DS->GetRecordCount()) return false;
  const int64_t RowID = DS->GetRowID(Index);
  const float Side = static_cast<float>(FIconSize);
  if (const int32_t At = IndexOfLibraryItem(RowID); At >= 0) {
    const TkvLibraryItem& Item = FLibraryItems[size_t(At)];
    Path = Item.Name;
    Title = Item.Name;
    ImageCollectionName = FImageCollectionNameEx;
    ImageName = Item.ImageName;
  } else if (RowID > 0 && FDataSourceLibrary) {
    TkvSQLDB& DB = *FDataSourceLibrary->DB();
    std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
        SQLFormat(u"SELECT name, collection_type FROM collection WHERE rowid=%d LIMIT 1", {RowID}));
    if (!Row->First()) return false;
    Title = Row->GetField(0)->AsString();
    ImageCollectionName = FImageCollectionName;
    ImageName = Row->GetField(1)->AsInteger() == ltCollection ? u"collection" : u"folder";
    Path = Title;
    // The folders above it from the tree, up to the group.
    TkvSelectorNode* Node = DS->GetNodeAtIndex(Index);
    // Works outwards from the row, putting each folder in front: Trip in 2024 in Work grows from
    // Trip to 2024 and Trip, then to Work, 2024 and Trip, joined by PathDelim. A folder missing
    // from the database ends the walk with the part found so far.
    for (TkvSelectorNode* P = Node ? Node->ParentNode() : nullptr; P && P->RowID() > 0; P = P->ParentNode()) {
      std::unique_ptr<TkvDataSet> Up =
          DB.ExecSQLResultTable(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d LIMIT 1", {P->RowID()}));
      if (!Up->First()) break;
      Path = Up->GetField(0)->AsString() + PathDelim + Path;
    }
  } else {
    return false;
  }
  if (Image && !ImageCollectionName.empty() && !ImageName.empty())
    TkvImageCollectionList::LoadBitmap(*Image, ImageCollectionName, ImageName, TSizeF(Side, Side), CurrentScale());
  return true;
}

// Library items come from the program and have no stored row, so they are excluded here before
// DoDeleteSelected asks its question.
bool TkvLibrarySelector::CanDelete() {
  return TkvBaseSelector::CanDelete() && GetTypeAtIndex(SelectedIndex()) != ltLibrary;
}

// Returns true only after the commit. A row of another type, a declined question or a database
// error gives false. The question is asked before the transaction starts, so other writers are not
// kept out while the dialog is open.
bool TkvLibrarySelector::DoDeleteSelected() {
  if (!CanDelete() || !FDataSourceLibrary) return false;
  const int64_t RowID = SelectedCollection();
  const TkvLibraryType Type = GetTypeFromRowID(RowID);
  if (Type != ltFolder && Type != ltCollection) return false;
  const String Question = LoadResString(Type == ltFolder ? SDeleteFolder : SDeleteCollection);
  if (TkvMessageDlg::kvMessageDlg(Question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0, mrNo) != mrYes)
    return false;
  TkvSQLDB& DB = *FDataSourceLibrary->DB();
  DB.BeginTransactionImmediate();
  try {
    // The schema's delete trigger removes only the direct children of a deleted row: the
    // whole subtree is deleted deepest first, so the trigger removes each row's settings and
    // the cascades its detail and rule rows.
    const std::vector<int64_t> Order = StoredSubtree(DB, RowID);
    for (auto It = Order.rbegin(); It != Order.rend(); ++It)
      DB.ExecSQL(SQLFormat(u"DELETE FROM collection WHERE rowid=%d", {*It}));
    DB.Commit();
  } catch (const Exception& E) {
    // The rollback comes before the message, which would otherwise hold the write lock until the
    // user closes it.
    DB.Rollback();
    ShowError(E.Message());
    return false;
  } catch (const std::exception& E) {
    DB.Rollback();
    ShowError(UTF8ToUTF16(E.what()));
    return false;
  }
  return true;
}

void TkvLibrarySelector::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  // Starts from no operation, so a drop is accepted only if the base class sets one.
  Operation = TDragOperation::None;
  TkvBaseSelector::DragOver(Data, Point, Operation);
}

// Adds nothing here. LoadDataOnThread calls it during the load, possibly on the refresh thread and
// outside FRevisionLock. Nodes added in it need ids at or below RowIDMisc, because GetRecType,
// FillRowData and GetTypeFromRowID recognise online entries by that range.
void TkvLibrarySelector::AddOnlineNodes(TkvSelectorNode*) {}

// Counterpart of AddOnlineNodes: FillRowData calls it with one record that has its row id and an
// empty name, so a row filled by nothing else shows no text.
void TkvLibrarySelector::FillOnlineRowData(int64_t, TkvDataSet*) {}
