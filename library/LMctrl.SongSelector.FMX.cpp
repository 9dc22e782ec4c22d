/*
 * Shows the songs of a library as a list that can be sorted, searched, edited and narrowed by a
 * collection. TkvSongSelector owns the layout, the menu actions and the revision lock, while
 * TkvDataSourceSong holds two connections: FDB for rows, edits and lookups, and FThreadDB for the
 * refresh pass. A refresh fills a new snapshot in LoadDataOnThread, and NewDataApplied then checks
 * whether the song table has moved on since that load. SetDataPath starts it all, as the data
 * source needs the path to open its databases.
 */
#include "LMctrl.SongSelector.FMX.h"

#include <mutex>

#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.SearchUtils.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LM.SongActivity.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.SysUtils.h"

namespace {

// The databases of the list: Songs.db (main), SongKeys.db, SongWords.db, PresentationLayouts.db.
const std::vector<int32_t> kListDBs = {0, 1, 2, 11};
// The menu refresh's own connection: Songs.db and SongWords.db.
const std::vector<int32_t> kRefreshDBs = {0, 2};

// Each entry pairs a distinct bit with a song field, so a search flag can combine fields: 2 + 4 =
// 6 stands for title and author. The words entry differs from the rest in that its text lives in
// another table, reached through the join given last. SongWordKeyFlagsHigh is the last index, not
// the count, and is passed on in that sense.
const TkvWordKeyFlags kSongWordKeyFlags[SongWordKeyFlagsHigh + 1] = {
    {2, u"title", false, true, u"Title", u""},
    {4, u"author", false, true, u"Author", u""},
    {8, u"copyright", false, true, u"Copyright", u""},
    {64, u"administrator", false, true, u"Administrator", u""},
    {128, u"reference_number", false, true, u"Song Number", u""},
    {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON song.rowid=word.song_id"},
};

// True as soon as one of the listed options is set. LoadDataOnThread uses it to choose between
// computing a stage again and copying the ids already shown.
bool HasAny(TkvSelectorRefreshOptions Options, std::initializer_list<TkvSelectorRefreshOption> Any) {
  for (TkvSelectorRefreshOption O : Any)
    if (Options.Contains(O)) return true;
  return false;
}

// A null thread counts as not aborted, so a pass run without a thread goes through to its end.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// The revision table key of the song table on a connection whose main file is Songs.db.
String SongRevisionTable(TkvSQLBase& DB) { return Format(u"%s.song", {DB.SQLDBPrefix(u"songs")}); }

// An empty path stays empty, since a lone delimiter would name the root folder instead.
String WithDelimiter(const String& Path) { return Path.empty() ? Path : IncludeTrailingPathDelimiter(Path); }

}  // namespace

// --- TkvDataSourceSong -----------------------------------------------------------------------

TkvDataSourceSong::TkvDataSourceSong(TkvSongSelector* ParentSelector, const String& DataPath)
    : TkvDataSourceSelector(nullptr, false), FParentSelector(ParentSelector), FDataPath(WithDelimiter(DataPath)) {
  FDB = TlmDatabase::OpenFileTypeDB(FDataPath, kListDBs);
  if (!FDB) throw ESQLException(Format(u"No song library database exists in \"%s\"", {FDataPath}));
  // The key and the 0 must match what LoadDataOnThread passes to GetRevision, or the two would
  // concern different counters.
  FDB->AddRevisionTableToUpdate(SongRevisionTable(*FDB), 0);
  // The refresh thread's own connection: a search's statements would otherwise hold the
  // shared one for longer than a frame while the main thread waits to paint a row.
  FThreadDB = TlmDatabase::OpenFileTypeDB(FDataPath, kListDBs);
  if (!FThreadDB) throw ESQLException(Format(u"No song library database exists in \"%s\"", {FDataPath}));
}

TkvDataSourceSong::~TkvDataSourceSong() {
  // The refresh thread reads through FDB: it must be idle before the connection goes.
  StopRefreshThread();
  if (FDB) FDB->RemoveAllMonitors();
  // LoadDataOnThread runs its statements on this connection, so it too can close only once the
  // thread has stopped.
  FThreadDB.reset();
}

TkvSQLiteDB* TkvDataSourceSong::GetDB() { return FDB.get(); }

// The refresh thread writes FLastRevision while other threads may ask for it, so the read takes
// the lock. The lock belongs to the selector because it also covers the selector's
// FRevisionChanged flag.
int64_t TkvDataSourceSong::LastRevision() const {
  std::lock_guard<TkvCriticalSection> Guard(*FParentSelector->FRevisionLock);
  return FLastRevision;
}

// Builds the snapshot in stages, each one narrowing VisibleIDs. With library rows 1 to 5, a
// collection of 2, 4 and 9 leaves 2 and 4, and a search that finds only 4 leaves 4. The options
// decide which stages are computed again; the others reuse the lists of the snapshot now shown. An
// abort returns at once and leaves NewData partly filled.
void TkvDataSourceSong::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                                         int32_t SearchFlag, TkvDataSourceData* NewData) {
  TkvDataSourceData& New = *NewData;
  const TkvShownIDLists Cur = ShownIDLists();
  // 1. The rows of the library in the snapshot's order.
  if (HasAny(Options, {sroData, sroCollection, sroSort})) {
    {
      // The flag and the revision change under one lock, so NewDataApplied can't see the flag set
      // with the revision of an earlier load.
      std::lock_guard<TkvCriticalSection> Guard(*FParentSelector->FRevisionLock);
      FParentSelector->FRevisionChanged = true;
      // The revision is read before the rows. A change that lands between the two then looks newer
      // than this load and costs at most one extra refresh; read the other way round, it would be
      // recorded as loaded while its rows were missing.
      FLastRevision = FThreadDB->GetRevision(SongRevisionTable(*FThreadDB), 0);
    }
    // The order comes from the SQL clause, which is why a mere change of sorting also has to read
    // the ids again.
    FThreadDB->ExecSQLWithIntArray(u"SELECT rowid FROM song" + OrderByClause(New), *New.BaseIDs, false, slaCopy);
  } else if (Cur.BaseIDs) {
    // A new search text alone changes neither the rows nor their order, so the shown list is
    // copied without a query.
    New.BaseIDs->Assign(*Cur.BaseIDs);
  }
  if (Aborted(Thread)) return;
  // 2.
  New.VisibleIDs->Assign(*New.BaseIDs);
  // 3. A collection narrows them.
  if (New.LibraryID == -1) {
    // Sorting and searching don't alter which songs belong to the collection, so for those the
    // earlier result is reused.
    if (HasAny(Options, {sroData, sroCollection})) {
      // The loader calls back into EvaluateCollectionRules for the rules, because only this class
      // knows the song fields and their word keys.
      TkvCollectionLoader::LoadCollectionResults(
          Thread, FDataPath, New,
          [this](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& R) {
            EvaluateCollectionRules(T, D, Details, Rules, R);
          });
    } else if (Cur.CollectionIDs) {
      New.CollectionIDs->Assign(*Cur.CollectionIDs);
    }
    if (Aborted(Thread)) return;
    // The intersection drops collection ids that have no row in the library, such as those of
    // deleted songs.
    New.VisibleIDs->Assign(*New.CollectionIDs, slaAnd);
  }
  // 4. The search narrows them further.
  if (!SearchText.empty() && New.VisibleIDs->Count() > 0) {
    if (HasAny(Options, {sroData, sroCollection, sroSearch})) {
      TkvSearchData Search(SearchText, SearchFlag);
      // The search starts from the ids still visible, so its result is already limited to the
      // library and collection and can replace VisibleIDs by a plain copy below.
      New.SearchIDs->Assign(*New.VisibleIDs);
      SearchWordKeys(Thread, *FThreadDB, u"song", Search, SearchFlag, *New.SearchIDs, kSongWordKeyFlags,
                     SongWordKeyFlagsHigh);
      if (Aborted(Thread)) return;
      New.VisibleIDs->Assign(*New.SearchIDs);
    } else {
      if (Cur.SearchIDs) New.SearchIDs->Assign(*Cur.SearchIDs);
      // The copied search result dates from the earlier snapshot, so here it is intersected with
      // the visible ids rather than copied over them.
      New.VisibleIDs->Assign(*New.SearchIDs, slaAnd);
    }
  }
}

void TkvDataSourceSong::EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details,
                                                TkvDataSet& Rules, TkvInt64List& Results) {
  // Runs as part of LoadDataOnThread, hence FThreadDB and not the connection that paints rows.
  EvaluateWordKeyRules(Thread, *FThreadDB, u"song", Data, Details, Rules, Results, kSongWordKeyFlags,
                       SongWordKeyFlagsHigh);
}

// Reads one row into the given table with the requested fields. Without a field list only the row
// id is fetched. The result is false when the table has the wrong type, the index has no row id,
// or the song is no longer in the database.
bool TkvDataSourceSong::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  const int64_t RowID = GetRowID(Index);
  if (RowID == 0) return false;
  String List;
  if (Fields)
    for (int32_t I = 0; I < Fields->Count(); ++I) {
      const String Name = Fields->Strings(I);
      // Field names come from layouts that may be stored by another computer: only plain
      // SQL names enter the statement.
      if (!Name.empty() && IsValidSQLName(Name)) List += u"," + Name;
    }
  // Each name in List brings its own leading comma, so an empty list still gives a valid
  // statement. Fields title and author for row 7 give "SELECT rowid ,title,author FROM song WHERE
  // rowid=7 LIMIT 1".
  FDB->ExecSQLWithTable(SQLFormat(u"SELECT rowid %s FROM song WHERE rowid=%d LIMIT 1", {List, RowID}), *Table, false);
  return Table->RecordCount() > 0;
}

// Saves an edited row together with what is derived from it: the word keys, the revisions and the
// song's presentation. One transaction covers them all, so a failure leaves none of them changed,
// and the exception goes on to the caller.
bool TkvDataSourceSong::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  TkvSongData Song;
  bool Found = false;
  FDB->BeginTransaction();
  try {
    UpdateModifiedWordKeys(*FDB, *Table, u"songkeys", RowID, kSongWordKeyFlags, SongWordKeyFlagsHigh);
    FDB->Update(*Table, u"song", u"rowid");
    // Two separate values are drawn, so the layout revision and the song revision of one save
    // differ.
    const int64_t LayoutRevision = GetGlobalGUID()->GetSeq64Int();
    const int64_t Revision = GetGlobalGUID()->GetSeq64Int();
    FDB->ExecSQL(SQLFormat(u"UPDATE song SET vendor_id=0, layout_revision=%d, revision=%d WHERE rowid=%d",
                           {LayoutRevision, Revision, RowID}));
    // The song is read back after both updates and inside the transaction, so the presentation is
    // built from the saved values and new revisions.
    Song = TkvPresentationsLoader::SongDBToSongData(*FDB, RowID, false);
    // A row id of 0 means the song wasn't found; the presentation and the activity are then left
    // alone.
    Found = Song.RowID != 0;
    if (Found) TkvPresentationsLoader::SongDataToPresentationDB(*FDB, Song);
    FDB->Commit();
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  // Announced after the commit, so that no one is told of values that could still be rolled back.
  if (Found) GetSongActivity().UpdateSongData(Song);
  return true;
}

void TkvDataSourceSong::RevisionChanged(int64_t, int64_t Revision) {
  // A notice about the revision already loaded is ignored: with 120 loaded, 120 does nothing and
  // 121 refreshes the list.
  if (Revision != LastRevision()) RefreshData();
}

// Finds the first shown song whose sort field begins with the typed text. Text is passed on by
// reference, so the helper can change it for the caller. Without a valid sort field or any visible
// row there is nothing to find.
bool TkvDataSourceSong::LookUpValue(int32_t, String& Text, int32_t&) {
  TkvSongSelector* S = FParentSelector;
  const String& Field = SortField();
  // The field name goes into the statement unquoted, so it has to be a plain SQL name.
  if (!S || Field.empty() || !IsValidSQLName(Field)) return false;
  TkvDataSourceData* D = Data();
  const TkvInt64List* Visible = D->VisibleIDs.get();
  if (!Visible || Visible->Count() == 0) return false;
  // Every row is visible when no collection narrows the rows and no search does: then the
  // first match is the one. Otherwise the matches are walked against the visible set.
  const bool AllVisible = D->LibraryID != -1 && (!D->BaseIDs || Visible->Count() == D->BaseIDs->Count());
  // Typing "Ama" while sorted by title gives title like 'Ama%'. The list's own order clause is
  // added so that the first match is also the topmost one.
  const String SQL = SQLFormat(u"SELECT rowid, %s FROM song WHERE %s like %s", {Field, Field, QuotedStr(Text + u"%")}) +
                     OrderByClause();
  return TlmSelectorHelper::SelectFirstShownMatch(*this, *FDB, SQL, AllVisible, *S, Text);
}

void TkvDataSourceSong::UpdateLocatorValue() {
  TkvSongSelector* S = FParentSelector;
  TkvSearchLocator* Locator = S ? S->SearchLocator() : nullptr;
  if (!Locator || Locator->LockChange()) return;
  const int32_t Index = S->SelectedIndex();
  // Rows count from 1, so 0 and numbers past the end stand for no row.
  if (Index < 1 || Index > GetRecordCount()) return;
  TkvField* F = S->RowField(Index, SortField());
  Locator->SetCellValue(1, F ? F->AsString() : String());
  Locator->SetCurrentCell(1);
  Locator->SetGroupMode(S->SelectedCount() >= 2);
}

// Stores the inclusion in the collection first and then lets the base class act on it. A null list
// skips the storing, but the base class is still called.
void TkvDataSourceSong::IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) {
  if (IncludeIds) {
    // Held in a local variable so that the raw BaseIDs pointer taken from it stays valid during
    // the call.
    const TkvShownIDLists Cur = ShownIDLists();
    TkvCollectionLoader::IncludeCollectionIds(CollectionId, *IncludeIds, Cur.BaseIDs.get(), FDataPath, lrtSongs);
  }
  TkvDataSourceSelector::IncludeIdsInCollection(CollectionId, IncludeIds);
}

// The counterpart of IncludeIdsInCollection, with the same order: store first, then the base
// class.
void TkvDataSourceSong::ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) {
  if (ExcludeIds) {
    const TkvShownIDLists Cur = ShownIDLists();
    TkvCollectionLoader::ExcludeCollectionIds(CollectionId, *ExcludeIds, Cur.BaseIDs.get(), FDataPath, lrtSongs);
  }
  TkvDataSourceSelector::ExcludeIdsInCollection(CollectionId, ExcludeIds);
}

// --- TkvSongSelector -------------------------------------------------------------------------

TkvSongSelector::TkvSongSelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FRevisionLock(new TkvCriticalSection()) {
  SetLibraryResourceType(lrtSongs);
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiSort});
  SetSettingsSaveFlags(
      TkvSelectorSettingsSaveFlags{sfShareLibSettings, sfShareLibLayout, sfShareColSettings, sfShareColLayout});
}

TkvSongSelector::~TkvSongSelector() {
  // The data source stops its refresh thread before its connection goes.
  SetDataSource(nullptr);
  // This pointer doesn't own the data source, so it is cleared whenever the source is released.
  FDataSourceSong = nullptr;
}

const TkvWordKeyFlags* TkvSongSelector::SongWordKeyFlags() { return kSongWordKeyFlags; }

std::vector<TkvWordKeyFlags> TkvSongSelector::GetWordKeyFlagsArray() {
  return std::vector<TkvWordKeyFlags>(std::begin(kSongWordKeyFlags), std::end(kSongWordKeyFlags));
}

// The first path opens the selector. Later calls only store the new path, and the running data
// source keeps the one it was built with until DoDeInitSelector clears the flag.
void TkvSongSelector::SetDataPath(const String& Value) {
  FDataPath = Value;
  if (FValuesInited) return;
  // Must be set before InitSelector, because DoInitSelector returns at once while it is false.
  FValuesInited = true;
  InitSelector();
}

// Creates the list layout used when the selector has none: one view with a text cell for each
// column. Every object gets its parent in the constructor, and no pointer to it is kept here.
void TkvSongSelector::BuildStandardLayout() {
  auto* L = new TkvSelectorLayout(this, u"List", sltList);
  L->SetMinItemSpacing(1);
  L->SetOptions(TkvSelectorLayoutOptions{sloVertLines, sloShowColumns});
  L->SetAutoResizeColumnFlag(arcfLast);
  auto* View = new TkvSelectorView(L, u"Main");
  // The option sets build on each other: Hidable is Base plus the right to be hidden, and Hidden
  // is Hidable that also starts out hidden. Title uses Base, so it can't be hidden.
  const TkvHeaderColumnOptions Base{hcoMovable, hcoResizable, hcoClickable, hcoSortable};
  TkvHeaderColumnOptions Hidable = Base;
  Hidable.Include(hcoHidable);
  TkvHeaderColumnOptions Hidden = Hidable;
  Hidden.Include(hcoHidden);
  struct TColumn {
    const char16_t* Name;
    const char16_t* Header;
    float Desired;
    TkvHeaderColumnOptions Options;
  };
  const TColumn Columns[] = {
      {u"title", u"Title", 225, Base},
      {u"author", u"Author", 275, Hidable},
      {u"copyright", u"Copyright", 100, Hidable},
      {u"administrator", u"Administrator", 100, Hidden},
      {u"reference_number", u"Song Number", 100, Hidden},
  };
  for (const TColumn& C : Columns) {
    new TkvSelectorColumn(L, C.Name, C.Header, 100, C.Desired, C.Options);
    // The cell carries the same name as its column, which is also the field's name in the song
    // table.
    auto* Cell = new TkvSelectorTextCell(View, C.Name);
    Cell->Padding()->SetLeft(2);
    Cell->SetOptions(TkvSelectorContainerOptions{scoEditable});
    if (String(C.Name) == u"title") {
      Cell->SetMinWidth(100);
      Cell->SetRequired(true);
    }
  }
}

// Replaces the data source with a new one for the current path. It does nothing until SetDataPath
// has supplied a path.
void TkvSongSelector::DoInitSelector() {
  if (!FValuesInited) return;
  BeginUpdate();
  try {
    // The old source goes first, so its thread and connections are finished before new ones open.
    // If the new source then fails to open, the selector is left with none rather than with a
    // stale pointer.
    SetDataSource(nullptr);
    FDataSourceSong = nullptr;
    // Layouts that already exist are kept, including any the user has changed.
    if (LayoutCount() == 0) BuildStandardLayout();
    auto Source = std::make_unique<TkvDataSourceSong>(this, FDataPath);
    // The plain pointer is taken before release() hands the source over to the selector.
    FDataSourceSong = Source.get();
    SetDataSource(Source.release());
    FDataSourceSong->SetSortField(u"title");
    TkvBaseSelector::DoInitSelector();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvSongSelector::DoDeInitSelector() {
  TkvBaseSelector::DoDeInitSelector();
  FDataSourceSong = nullptr;
  // Lets the next SetDataPath initialise the selector again.
  FValuesInited = false;
}

void TkvSongSelector::AttachSearchLocator() {
  TkvBaseSelector::AttachSearchLocator();
  if (TkvSearchLocator* Locator = SearchLocator()) {
    Locator->SetAllowPartialSelect(true);
    Locator->SetFormat(u"A");
  }
}

// Catches song changes made between the reading of the rows and their arrival in the list. For
// example, if the pass recorded revision 120 and the table has since reached 121, a further
// refresh is started.
void TkvSongSelector::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  bool Reload = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    // The flag is set only by a pass that read the rows again, so a pass that merely searched ends
    // here without a query.
    if (!FRevisionChanged || !FDataSourceSong) return;
    FRevisionChanged = false;
    // FLastRevision is read directly because the lock that LastRevision would take is already
    // held.
    Reload = TlmSelectorHelper::RevisionMovedSinceLoad(
        *FDataSourceSong->DB(), SongRevisionTable(*FDataSourceSong->DB()), FDataSourceSong->FLastRevision, MsgHandle());
  }
  // Outside the revision lock: an inline pass takes the refresh lock before the revision lock.
  if (Reload) RefreshData();
}

// Inserts the selected songs into a presentation, in the order of the selection list. The batch is
// declared after the lock and so ends before it, which means the destination is still locked when
// its updates are closed.
void TkvSongSelector::AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index) {
  if (!Dst) return;
  TkvLockScope<TkvPresentation> L(Dst);
  TkvUpdateBatch B(Dst);
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TkvPresentationsLoader Loader;
  Loader.InitSongLoading(IncludeTrailingPathDelimiter(FDataPath), true, false);
  for (int32_t I = 0; I < IDs->Count(); ++I) {
    // A song that yields no presentation (its row gone) is passed over.
    std::unique_ptr<TkvPresentation> P(Loader.SongToPresentationLow(
        GetFileMgr(), nullptr, *Loader.SongDB(), static_cast<int64_t>(IDs->Items()[I]), nullptr, nullptr));
    // P keeps ownership and frees the song's presentation at the end of each turn, so the
    // destination must not hold on to this pointer.
    if (P) Dst->AddPresentationAtIndex(P.get(), Index, false);
  }
  // Once for the whole insertion rather than for each song.
  Dst->UpdateRevision();
}

// Gives the selected songs new revisions over a short-lived connection of its own, apart from the
// two the data source holds.
void TkvSongSelector::RefreshClick(TObject*) {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(WithDelimiter(FDataPath), kRefreshDBs);
  if (!DB) throw ESQLException(Format(u"No song library database exists in \"%s\"", {FDataPath}));
  DB->AddRevisionTableToUpdate(SongRevisionTable(*DB), 0);
  std::vector<int64_t> Songs;
  Songs.reserve(size_t(IDs->Count()));
  for (int32_t I = 0; I < IDs->Count(); ++I) Songs.push_back(static_cast<int64_t>(IDs->Items()[I]));
  // An immediate transaction takes SQLite's write lock at the start. It stands before the try, so
  // a failure to begin doesn't lead to a Rollback of a transaction that never started.
  DB->BeginTransactionImmediate(500);
  try {
    TkvPresentationsLoader::UpdateSongRevisionsFromList(*DB, Songs);
    DB->Commit();
  } catch (...) {
    DB->Rollback();
    throw;
  }
  // Closes the connection before the rows are painted again.
  DB.reset();
  Repaint();
}

String TkvSongSelector::DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count) {
  return TlmSelectorHelper::DeleteQuestion(CollectionShown, Context, Count, u"song", u"songs");
}

// Asks first, then either deletes the songs or just takes them out of the collection. Under "All
// Songs", Yes deletes. In a collection loaded with clcAll, the dialog's extra choice decides
// between the two. In the inclusions or exclusions view, Yes only removes them from that list.
bool TkvSongSelector::DoDeleteSelected() {
  if (!CanDelete()) return false;
  const bool CollectionShown = LibraryID() == -1;
  const String Question = DeleteQuestion(CollectionShown, CollectionLoadCtx(), SelectedCount());
  bool WantsDelete = false;
  const bool ConfirmDelete = CollectionShown && CollectionLoadCtx() == clcAll;
  if (CollectionItemRemoveDlg(Question, mtConfirmation, mbYesNo, 0, ConfirmDelete, WantsDelete, mrNo) != mrYes)
    return false;
  if (!CollectionShown || (ConfirmDelete && WantsDelete))
    DeleteSelectedSongs();
  else
    RemoveSelectedFromCollection();
  return true;
}

// What removal means depends on the view: the full collection gains an exclusion, while the other
// two take back an inclusion or exclusion made earlier. No song row is deleted here.
void TkvSongSelector::RemoveSelectedFromCollection() {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || !FDataSourceSong) return;
  const TkvShownIDLists Cur = FDataSourceSong->ShownIDLists();
  const TkvInt64List* All = Cur.BaseIDs.get();
  switch (CollectionLoadCtx()) {
    case clcAll: TkvCollectionLoader::ExcludeCollectionIds(CollectionID(), *IDs, All, FDataPath, lrtSongs); break;
    case clcInclusions:
      TkvCollectionLoader::UnIncludeCollectionIds(CollectionID(), *IDs, All, FDataPath, lrtSongs);
      break;
    case clcExclusions:
      TkvCollectionLoader::UnExcludeCollectionIds(CollectionID(), *IDs, All, FDataPath, lrtSongs);
      break;
  }
}

// Deletes the selected songs and what hangs on them across the attached databases, in one
// transaction. The ids of presentations and slides are collected first, as they can be found only
// while the rows that lead to them exist.
void TkvSongSelector::DeleteSelectedSongs() {
  std::unique_ptr<TkvInt64List> SongIDs = BuildSelectionOrderedList();
  if (!SongIDs || SongIDs->Count() == 0 || !FDataSourceSong) return;
  TkvSQLDB& DB = *FDataSourceSong->DB();
  const String SongFilter = IDListToSQLFilter(*SongIDs, u"rowid");
  std::unique_ptr<TkvInt64List> PresentationIDs;
  auto SlideIDs = std::make_unique<TkvInt64List>();
  const TReplaceFlags Every{rfReplaceAll, rfIgnoreCase};
  DB.BeginTransactionImmediate();
  try {
    // Presentations are found through the song rows, so this query must run before those are
    // deleted. The filter stays empty when none of the songs has a presentation.
    String PresentationFilter;
    SQLQueryToIDFilter(DB,
                       SQLFormat(u"SELECT presentation_id FROM song WHERE %s AND presentation_id <> 0 AND "
                                 u"presentation_id not NULL",
                                 {SongFilter}),
                       u"rowid", PresentationFilter, &PresentationIDs);
    String SQL;
    if (!PresentationFilter.empty()) {
      // The deletes are only gathered as text here and run together further down, so the slide
      // query below still finds its rows.
      SQL = SQLFormat(u"DELETE FROM %s.presentation WHERE %s;",
                      {DB.SQLDBPrefix(u"presentationlayouts"), PresentationFilter});
      const String SlideFilter = StringReplace(PresentationFilter, u"rowid", u"presentation_id", Every);
      DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM slide WHERE %s", {SlideFilter}), *SlideIDs, false, slaCopy);
    }
    SQL += SQLFormat(u"DELETE FROM song WHERE %s;", {SongFilter});
    // The same ids serve three tables by swapping the column name. A filter such as "rowid IN
    // (3,8)" becomes "link_id IN (3,8)" for word_key and then "song_id IN (3,8)" for word. The
    // second swap starts from the first one's result, so it has to look for link_id.
    String Filter = StringReplace(SongFilter, u"rowid", u"link_id", Every);
    SQL += SQLFormat(u"DELETE FROM %s.word_key WHERE %s;", {DB.SQLDBPrefix(u"songkeys"), Filter});
    Filter = StringReplace(Filter, u"link_id", u"song_id", Every);
    SQL += SQLFormat(u"DELETE FROM %s.word WHERE %s;", {DB.SQLDBPrefix(u"songwords"), Filter});
    DB.ExecSQL(SQL);
    // The clean-up comes after the deletes, when the songs' rows no longer count as users of a
    // resource, and before the commit, so that it succeeds or fails with them.
    TkvPresentationsLoader::CleanupResources(DB);
    TkvPresentationsLoader::CleanupFileHash(DB);
    DB.Commit();
  } catch (const Exception& E) {
    DB.Rollback();
    TkvMessageDlg::kvMessageDlg(E.Message(), mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
  } catch (const std::exception& E) {
    DB.Rollback();
    TkvMessageDlg::kvMessageDlg(UTF8ToUTF16(E.what()), mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
  }
  if (FThumbnailBuilder) {
    if (PresentationIDs && PresentationIDs->Count() > 0)
      FThumbnailBuilder->DeleteThumbnails(sttPresentation, *PresentationIDs);
    if (SlideIDs->Count() > 0) FThumbnailBuilder->DeleteThumbnails(sttSlide, *SlideIDs);
    FThumbnailBuilder->DeleteThumbnails(sttSong, *SongIDs);
  }
}
