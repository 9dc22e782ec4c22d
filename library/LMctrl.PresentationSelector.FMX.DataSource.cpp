// TkvDataSourcePresentation: the row ids, rows, edits, look-ups and thumbnails of the
// presentation and theme library lists.
#include "LMctrl.PresentationSelector.FMX.h"

#include <iterator>
#include <mutex>
#include <unordered_set>

#include "KV.Bitmap.h"
#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.SearchUtils.h"
#include "KV.Utils.h"
#include "KV.WordKeys.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// One table drives the search, the collection rules and the word keys written by SaveRowData, so a
// changed entry changes all three. An entry is told apart by its own bit, 1 to 128. The Words
// entry alone carries joins, because its text lies in resource_text and is reached through slide
// and element. The array length follows PresentationWordKeyFlagsHigh: one entry too many does not
// compile, while one too few leaves a zeroed entry at the end.
const TkvWordKeyFlags kPresentationWordKeyFlags[PresentationWordKeyFlagsHigh + 1] = {
    {2, u"file_item.title", false, true, u"Title", u""},
    {4, u"file_item.author", false, true, u"Author", u""},
    {8, u"file_item.copyright", false, true, u"Copyright", u""},
    {16, u"file_item.description", false, true, u"Description", u""},
    {32, u"file_item.tags", false, true, u"Tags", u""},
    {64, u"file_item.filename", false, true, u"Filename", u""},
    {1, u"resource_text.rtf", true, true, u"Words",
     u"LEFT JOIN slide ON file_item.presentation_id=slide.presentation_id LEFT JOIN element ON "
     u"slide.rowid=element.slide_id LEFT JOIN resource_text ON "
     u"element.foreground_resource_id=resource_text.resource_id"},
    {128, u"file_item.folder", false, true, u"Directory", u""},
};

// Stops at the first option found, so one match is enough; an empty list gives false.
bool HasAny(TkvSelectorRefreshOptions Options, std::initializer_list<TkvSelectorRefreshOption> Any) {
  for (TkvSelectorRefreshOption O : Any)
    if (Options.Contains(O)) return true;
  return false;
}

// A null thread counts as not aborted, so the load steps can also run without a thread to stop
// them.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

}  // namespace

// Hands out the static table itself: callers neither free it nor need to copy it.
const TkvWordKeyFlags* TkvPresentationSelector::PresentationWordKeyFlags() { return kPresentationWordKeyFlags; }

std::vector<TkvWordKeyFlags> TkvPresentationSelector::GetWordKeyFlagsArray() {
  return std::vector<TkvWordKeyFlags>(std::begin(kPresentationWordKeyFlags), std::end(kPresentationWordKeyFlags));
}

// Themes() is asked here already, so the selector must know its folder type before it makes the
// source. TkvPresentationSelector::Init sets FFolderType ahead of InitSelector for that reason.
TkvDataSourcePresentation::TkvDataSourcePresentation(TkvPresentationSelector* ParentSelector)
    : TkvDataSourceSelector(nullptr, false), FPresentationSelector(ParentSelector) {
  TlmFileMgr* FM = GetFileMgr();
  FDataPath = IncludeTrailingPathDelimiter(FM->DataPath());
  const TkvPresentationType Kind = Themes() ? ptTheme : ptPresentation;
  // Presentations.db or Themes.db with its keys, the layouts and the media library.
  FDB = TlmDatabase::OpenFileTypeDB(FDataPath, Kind, &FTableName, nullptr, false);
  // Without a builder owner FThumbnailBuilder stays null, and FillRowData then shows the black
  // placeholder.
  if (TkvSlideThumbnailBuilder* Builder = ParentSelector->ThumbnailBuilderOwner()) {
    TkvSlideThumbnailBuilderHandle* H = Builder->CreateHandle();
    // A handle that is destroyed from elsewhere clears the pointer, so ThumbnailBuilder() does not
    // return a dead handle.
    H->SetOnDestroy([this](TkvSlideThumbnailBuilderHandle*) { FThumbnailBuilder.store(nullptr); });
    H->SetOnThreadBuildImage(
        [this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* Info) { ThreadBuildImage(Info); });
    // Finished thumbnails come back as row ids, not positions, because the list may have been
    // sorted or narrowed since they were asked for. Repainting such a row runs FillRowData again,
    // which then finds the image.
    H->SetOnChange([this](TkvSlideThumbnailBuilderHandle* Sender) {
      const std::unique_ptr<TkvInt64List> Changed = Sender->GetAndClearChangeList();
      TkvPresentationSelector* S = FPresentationSelector;
      if (!Changed || !S) return;
      for (int32_t I = 0; I < Changed->Count(); ++I) {
        const int32_t Index = GetIndex(static_cast<int64_t>(Changed->Items()[I]));
        // Row indexes start at 1; an id that has no place in the current list is passed over.
        if (Index > 0) S->InvalidateIndex(Index);
      }
    });
    // Stored after the three callbacks are set, so whoever reads the pointer gets a handle that is
    // fully wired.
    FThumbnailBuilder.store(H);
  }
}

TkvDataSourcePresentation::~TkvDataSourcePresentation() {
  // The handle's thread renders through the list's show controller and reads FDB: it ends
  // first.
  delete FThumbnailBuilder.exchange(nullptr);
  // The refresh thread runs LoadDataOnThread against FDB, so it has to end before the database
  // member is destroyed.
  StopRefreshThread();
  if (FDB) FDB->RemoveAllMonitors();
}

bool TkvDataSourcePresentation::Themes() const { return FPresentationSelector->FolderType() == ptTheme; }

TkvSQLiteDB* TkvDataSourcePresentation::GetDB() { return FDB.get(); }

// Gives the file name of the open database, not the folder kept in FDataPath; empty when no
// database is open.
String TkvDataSourcePresentation::GetDataPath() { return FDB ? FDB->DBFileName() : String(); }

// The refresh thread writes FLastRevision in LoadDataOnThread, so reads take the same lock. The
// lock belongs to the selector, which shares it with NewDataApplied.
int64_t TkvDataSourcePresentation::LastRevision() const {
  std::lock_guard<TkvCriticalSection> Guard(*FPresentationSelector->FRevisionLock);
  return FLastRevision;
}

TkvPresentationType TkvDataSourcePresentation::GetPresentationType(int32_t Index) {
  return GetPresentationTypeFromId(GetRowID(Index));
}

// Theme rows hold their type themselves, while a file_item row gets it from its presentation
// through the join. A missing row, a missing presentation, a null or a number outside 0 to
// ptMessage all end as ptNone, so the cast stays within the checked range.
TkvPresentationType TkvDataSourcePresentation::GetPresentationTypeFromId(int64_t RowID) {
  if (RowID == 0) return ptNone;
  const String SQL = Themes()
                         ? SQLFormat(u"SELECT presentation_type FROM %s WHERE rowid=%d LIMIT 1", {FTableName, RowID})
                         : SQLFormat(
                               u"SELECT presentation_type FROM %s INNER JOIN presentation ON "
                               u"presentation.rowid=file_item.presentation_id WHERE file_item.rowid=%d LIMIT 1",
                               {FTableName, RowID});
  const std::unique_ptr<TkvDataSet> Rows = FDB->ExecSQLResultTable(SQL);
  if (!Rows->First() || Rows->GetField(0)->IsNull()) return ptNone;
  const int64_t Type = Rows->GetField(0)->AsInt64();
  return Type >= 0 && Type <= ptMessage ? static_cast<TkvPresentationType>(Type) : ptNone;
}

// The ids a collection change is worked out against. With LibraryID -1 or 8 the loaded base list
// is shared instead of read again; in the theme library SpecificType may already have narrowed it.
// For another LibraryID the base list may hold a single theme kind, so the whole table is read.
std::shared_ptr<const TkvInt64List> TkvDataSourcePresentation::GetAllIDs() {
  const int32_t LibraryID = FPresentationSelector->LibraryID();
  if (LibraryID == -1 || LibraryID == 8) {
    const TkvShownIDLists Cur = ShownIDLists();
    if (Cur.BaseIDs) return Cur.BaseIDs;
  }
  auto All = std::make_shared<TkvInt64List>();
  FDB->ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM %s", {FTableName}), *All, false, slaCopy);
  return All;
}

// The change is stored in the collection first and the base class told afterwards. A null list
// skips the storing, but the base class is still called.
void TkvDataSourcePresentation::IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) {
  if (IncludeIds) {
    const std::shared_ptr<const TkvInt64List> All = GetAllIDs();
    TkvCollectionLoader::IncludeCollectionIds(CollectionId, *IncludeIds, All.get(), FDataPath,
                                              FPresentationSelector->LibraryResourceType());
  }
  TkvDataSourceSelector::IncludeIdsInCollection(CollectionId, IncludeIds);
}

void TkvDataSourcePresentation::ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) {
  if (ExcludeIds) {
    const std::shared_ptr<const TkvInt64List> All = GetAllIDs();
    TkvCollectionLoader::ExcludeCollectionIds(CollectionId, *ExcludeIds, All.get(), FDataPath,
                                              FPresentationSelector->LibraryResourceType());
  }
  TkvDataSourceSelector::ExcludeIdsInCollection(CollectionId, ExcludeIds);
}

// Returns the presentation_type the rows must have, or -1 for no condition. Presentations are
// never filtered. For themes, LibraryID 3 gives 3, while -1 and 8 give SpecificType, or -1 when
// that is ptNone.
int32_t TkvDataSourcePresentation::ThemeTypeFilter(int32_t LibraryID) const {
  if (!Themes()) return -1;
  if (LibraryID == -1 || LibraryID == 8) {
    const TkvPresentationType Specific = FPresentationSelector->SpecificType();
    return Specific == ptNone ? -1 : int32_t(Specific);
  }
  return LibraryID;
}

// Fills NewData in three narrowing steps, reusing the ids of the list now shown for a step the
// options do not touch. With base rows 1 to 5 and a collection of 2, 4 and 9, the visible rows are
// 2 and 4, since 9 is not in the base; a search that matches 4 leaves 4. An abort returns with
// NewData half filled.
void TkvDataSourcePresentation::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                                 const String& SearchText, int32_t SearchFlag,
                                                 TkvDataSourceData* NewData) {
  TkvDataSourceData& New = *NewData;
  const TkvShownIDLists Cur = ShownIDLists();
  // 1. The rows of the library (or of one theme kind) in the snapshot's order.
  if (HasAny(Options, {sroData, sroCollection, sroSort})) {
    {
      // The revision is noted before the rows are read. A write that lands between the two then
      // leaves FLastRevision behind the table, which leads to one more load instead of a missed
      // change. FRevisionChanged tells NewDataApplied to make that comparison.
      std::lock_guard<TkvCriticalSection> Guard(*FPresentationSelector->FRevisionLock);
      FPresentationSelector->FRevisionChanged = true;
      FLastRevision = FDB->GetRevision(FTableName, 0);
    }
    const int32_t Type = ThemeTypeFilter(New.LibraryID);
    const String SQL = Type >= 0 ? SQLFormat(u"SELECT rowid FROM %s WHERE presentation_type=%d %s",
                                             {FTableName, Type, OrderByClause(New)})
                                 : SQLFormat(u"SELECT rowid FROM %s %s", {FTableName, OrderByClause(New)});
    FDB->ExecSQLWithIntArray(SQL, *New.BaseIDs, false, slaCopy);
  } else if (Cur.BaseIDs) {
    // A pure search refresh keeps the base rows, copied because NewData has lists of its own.
    New.BaseIDs->Assign(*Cur.BaseIDs);
  }
  if (Aborted(Thread)) return;
  New.VisibleIDs->Assign(*New.BaseIDs);
  // 2. A collection narrows them.
  if (New.LibraryID == -1) {
    // A new sort order alone does not change what is in the collection, so the rules are not
    // evaluated again for sroSort; the earlier result is taken over below.
    if (HasAny(Options, {sroData, sroCollection})) {
      TkvCollectionLoader::LoadCollectionResults(
          Thread, FDataPath, New,
          [this](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& R) {
            EvaluateCollectionRules(T, D, Details, Rules, R);
          });
    } else if (Cur.CollectionIDs) {
      New.CollectionIDs->Assign(*Cur.CollectionIDs);
    }
    if (Aborted(Thread)) return;
    // The collection result is cut down to the base rows, which drops themes of another kind when
    // a type filter applies.
    New.VisibleIDs->Assign(*New.CollectionIDs, slaAnd);
  }
  // 3. The search narrows them further.
  if (!SearchText.empty() && New.VisibleIDs->Count() > 0) {
    // Sorting is left out here as well: the matches stay the same and are only intersected with
    // the newly ordered rows.
    if (HasAny(Options, {sroData, sroCollection, sroSearch})) {
      TkvSearchData Search(SearchText, SearchFlag);
      // The search starts from the rows still visible and narrows this list in place, so rows
      // already ruled out by the collection cannot return.
      New.SearchIDs->Assign(*New.VisibleIDs);
      SearchWordKeys(Thread, *FDB, FTableName, Search, SearchFlag, *New.SearchIDs, kPresentationWordKeyFlags,
                     PresentationWordKeyFlagsHigh);
      if (Aborted(Thread)) return;
      New.VisibleIDs->Assign(*New.SearchIDs);
    } else {
      if (Cur.SearchIDs) New.SearchIDs->Assign(*Cur.SearchIDs);
      New.VisibleIDs->Assign(*New.SearchIDs, slaAnd);
    }
  }
}

// Called back by LoadCollectionResults during a load, on the thread that load runs on, so it must
// not touch the list's controls.
void TkvDataSourcePresentation::EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data,
                                                        TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& Results) {
  EvaluateWordKeyRules(Thread, *FDB, FTableName, Data, Details, Rules, Results, kPresentationWordKeyFlags,
                       PresentationWordKeyFlagsHigh);
}

// Once new data is in place, thumbnails still wanted for rows that are out of view are dropped, so
// the builder spends its time on what is shown.
void TkvDataSourcePresentation::DoPrepareEnd() {
  TkvDataSourceSelector::DoPrepareEnd();
  TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder();
  TkvPresentationSelector* S = FPresentationSelector;
  if (H && S) H->RemoveInvalidWantedThumbnails([S](int64_t RowID) { return S->IsRowIDInView(RowID); });
}

// A notice carrying the revision already loaded is ignored; otherwise one change could load the
// same data twice.
void TkvDataSourcePresentation::RevisionChanged(int64_t, int64_t Revision) {
  if (Revision != LastRevision()) RefreshData();
}

// Reads one row afresh from the database for drawing or editing. Requested fields are split into
// computed ones, handled here, and columns that go into the statement. False means the data set is
// of another class, the index has no row, or the row has been deleted since the list was loaded.
bool TkvDataSourcePresentation::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  const int64_t RowID = GetRowID(Index);
  if (RowID == 0) return false;
  TkvPresentationSelector* S = FPresentationSelector;
  bool WantPath = false, WantThumbnail = false;
  std::vector<String> Columns;
  auto AddColumn = [&Columns](const String& Name) {
    // Names are compared without regard to case, as SQL does, so "Title" and "title" give one
    // column.
    for (const String& C : Columns)
      if (SameText(C, Name)) return;
    Columns.push_back(Name);
  };
  if (Fields)
    for (int32_t I = 0; I < Fields->Count(); ++I) {
      const String Name = Fields->Strings(I);
      if (Name.empty()) continue;
      if (SameText(Name, u"filepath")) {
        WantPath = true;
      } else if (SameText(Name, u"thumbnail")) {
        WantThumbnail = true;
      } else if (IsValidSQLName(Name)) {
        // Field names come from layouts another computer may have stored: only plain SQL
        // names enter the statement.
        AddColumn(Name);
      }
    }
  // A computed file path is put together from these two columns, so they are read even when the
  // layout did not ask for them.
  if (WantPath || WantThumbnail) {
    AddColumn(u"filename");
    AddColumn(u"path");
  }
  if (WantThumbnail) AddColumn(u"aspect_ratio");
  if (!Themes()) AddColumn(u"pptState");
  // The columns the statement names already.
  static const char16_t* const kThumbColumns[] = {u"rowid",    u"ready",         u"error_no",       u"modified_date",
                                                  u"revision", u"file_item_uid", u"presentation_id"};
  // The first three names of kThumbColumns must stay rowid, ready and error_no, the head of the
  // short statement. A request for title and modified_date without a thumbnail adds both columns;
  // with a thumbnail modified_date is left out, because the longer statement names it already.
  const size_t FixedCount = WantThumbnail ? std::size(kThumbColumns) : 3;
  String List;
  for (const String& C : Columns) {
    bool Fixed = false;
    for (size_t I = 0; I < FixedCount && !Fixed; ++I) Fixed = SameText(C, kThumbColumns[I]);
    // The comma goes in front of the name, so an empty list still leaves a valid statement.
    if (!Fixed) List += u", " + C;
  }
  Table->ClearData();
  // Computed fields: never written back by an edit.
  Table->AddCalculatedField(u"$enabled", dtBoolean);
  if (WantPath) Table->AddCalculatedField(u"filepath", dtStr);
  TkvField* Thumb = WantThumbnail ? Table->AddCalculatedField(u"thumbnail", dtPNG) : nullptr;
  TkvField* CacheRev = WantThumbnail ? Table->AddCalculatedField(u"$cache_rev_thumbnail", dtInt64) : nullptr;
  const String SQL =
      WantThumbnail
          ? SQLFormat(
                u"SELECT rowid, ready, error_no, modified_date, revision, file_item_uid, presentation_id %s FROM "
                u"%s WHERE rowid=%d LIMIT 1",
                {List, FTableName, RowID})
          : SQLFormat(u"SELECT rowid, ready, error_no %s FROM %s WHERE rowid=%d LIMIT 1", {List, FTableName, RowID});
  FDB->ExecSQLWithTable(SQL, *Table, true);
  if (!Table->First()) return false;
  Table->FindField(u"$enabled")->SetAsBoolean(true);
  if (WantPath) {
    String Path = Table->FindField(u"path")->AsString();
    // The handler runs before the slashes are changed, so backslashes in the absolute path it
    // returns are converted too.
    if (S && S->OnRelativePathToAbsolutePath) Path = S->OnRelativePathToAbsolutePath(Path);
    Path = StringReplace(Path, u"\\", u"/", TReplaceFlags{rfReplaceAll});
    Table->FindField(u"filepath")
        ->SetAsString(IncludeTrailingPathDelimiter(Path) + Table->FindField(u"filename")->AsString());
  }
  if (WantThumbnail) {
    // Stays 0 while the row shows a placeholder; a cached image sets it to that image's revision.
    CacheRev->SetAsInt64(0);
    TkvBitmap* Image = Thumb->GetBitmap();
    const int64_t PresID = Table->FindField(u"presentation_id")->AsInt64();
    TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder();
    if (PresID != 0 && H) {
      const std::unique_ptr<TkvSlideThumbnailInfo> Info(
          H->CreateThumbnailInfoForPresSelector(*FDB, RowID, PresID, S->ThumbnailSize()));
      // A cached image is used at once. Otherwise the build is queued and the row is drawn without
      // it; the handle's OnChange repaints the row when the image is there.
      if (H->GetThumbnail(Info.get(), Image, false))
        CacheRev->SetAsInt64(Info->Revision);
      else
        H->BuildThumbnail(Info.get());
    }
    // The placeholder has the shape of the coming thumbnail, so the row does not change size
    // later: a height of 90 at an aspect ratio of 16:9 gives a width of 160. The fill is opaque
    // black.
    if (Image->IsEmpty()) {
      const int32_t Height = S->ThumbnailSize();
      const int32_t Width = static_cast<int32_t>(Round(double(Height) * double(S->ScreenAspectRatio())));
      Image->SetSize(Width, Height);
      Image->Clear(0xFF000000);
    }
  }
  // The ready state on this computer (a PowerPoint item's conversion is per computer).
  const TkvPresentationType Type = Themes() ? ptTheme : GetPresentationTypeFromId(RowID);
  bool Ready = false;
  int32_t ErrorNo = 0, PPTState = 0;
  TlmLocalReadyStateDB::GetReadyFlags(*FDB, *Table, Type, Ready, ErrorNo, PPTState, GetFileMgr()->ComputerRowID());
  Table->FindField(u"$enabled")->SetAsBoolean(Ready);
  // The icon belongs to the layout and not to the row, so it is switched off as well as on;
  // otherwise a good row could show the error of the row filled before it.
  if (TkvSelectorLayout* L = S ? S->ActiveLayout() : nullptr)
    if (auto* Standard = dynamic_cast<TlmSelectorLayout*>(L))
      if (TlmSelectorThumbHolder* Holder = Standard->ThumbHolder())
        if (Holder->ErrorIcon()) Holder->ErrorIcon()->SetVisible(ErrorNo != 0);
  // The values set above are not edits. Without this, SaveRowData would receive them marked as
  // changed.
  Table->ClearModified();
  return true;
}

// Writes the edited row, its word keys and the matching presentation record in one transaction, so
// the list, the search and the presentation cannot drift apart. A database error is rolled back
// and thrown on; false is returned only for a data set of another class.
bool TkvDataSourcePresentation::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  FDB->BeginTransaction();
  try {
    UpdateModifiedWordKeys(*FDB, *Table, Themes() ? u"themekeys" : u"presentationkeys", RowID,
                           kPresentationWordKeyFlags, PresentationWordKeyFlagsHigh);
    FDB->Update(*Table, FTableName, u"rowid");
    // One time is taken for both tables, so their modified dates agree.
    const int64_t Modified = DateTimeToSQLTimeUTC(Now());
    FDB->ExecSQL(
        SQLFormat(u"UPDATE %s SET vendor_id=0, modified_date=%d WHERE rowid=%d", {FTableName, Modified, RowID}));
    TkvPresentationSelectorInfo Info;
    // Read after the row was updated, so the presentation receives the new title, author and other
    // texts. It also gets a fresh presentation_rev_uid with each save.
    if (FPresentationSelector->GetFileInfo(RowID, Info, false))
      FDB->ExecSQL(SQLFormat(
          u"UPDATE presentation SET presentation_rev_uid=%s, title=%s, author=%s, copyright=%s, "
          u"description=%s, tags=%s, vendor_id=%d, modified_date=%d WHERE rowid=%d",
          {QuotedStr(NewGUIDString()), QuotedStr(Info.Title), QuotedStr(Info.Author), QuotedStr(Info.Copyright),
           QuotedStr(Info.Description), QuotedStr(Info.Tags), Info.VendorID, Modified, Info.PresentationID}));
    FDB->Commit();
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  return true;
}

// Finds a row whose sort field begins with the typed text: "Am" searches for 'Am%'. The field name
// goes into the statement unquoted, hence the check that it is a plain SQL name.
bool TkvDataSourcePresentation::LookUpValue(int32_t, String& Text, int32_t&) {
  TkvPresentationSelector* S = FPresentationSelector;
  const String& Field = SortField();
  if (!S || Field.empty() || !IsValidSQLName(Field)) return false;
  TkvDataSourceData* D = Data();
  const TkvInt64List* Visible = D->VisibleIDs.get();
  if (!Visible || Visible->Count() == 0) return false;
  const int32_t Type = ThemeTypeFilter(D->LibraryID);
  const String TypeCondition = Type >= 0 ? SQLFormat(u"AND presentation_type=%d ", {Type}) : String();
  const String SQL = SQLFormat(u"SELECT rowid, %s FROM %s WHERE %s like %s %s",
                               {Field, FTableName, Field, QuotedStr(Text + u"%"), TypeCondition}) +
                     OrderByClause();
  // Every row is visible when no collection and no search narrows them: then the first
  // match is the one. Otherwise the matches are walked against the visible set.
  const bool AllVisible = D->LibraryID != -1 && (!D->BaseIDs || Visible->Count() == D->BaseIDs->Count());
  return TlmSelectorHelper::SelectFirstShownMatch(*this, *FDB, SQL, AllVisible, *S, Text);
}

// Shows the sort field of the selected row in the search locator, or an empty text with no row
// selected. Group mode begins at two selected rows.
void TkvDataSourcePresentation::UpdateLocatorValue() {
  TkvPresentationSelector* S = FPresentationSelector;
  TkvSearchLocator* Locator = S ? S->SearchLocator() : nullptr;
  if (!Locator) return;
  const int32_t Index = S->SelectedIndex();
  TkvField* F = Index >= 1 ? S->RowField(Index, SortField()) : nullptr;
  Locator->SetCellValue(1, F ? F->AsString() : String());
  Locator->SetCurrentCell(1);
  Locator->SetGroupMode(S->SelectedCount() >= 2);
}

bool TkvDataSourcePresentation::RenderThumbnail(TkvShowController* ShowController, float AspectRatio,
                                                TkvSlideThumbnailInfo* ThumbnailInfo) {
  return TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(ShowController, AspectRatio, ThumbnailInfo);
}

// False when there is no renderer or no context to reset, as after a failed CreateRenderer;
// ThreadBuildImage then gives up instead of trying again.
bool TkvDataSourcePresentation::ResetContext(TkvShowController* ShowController) {
  TkvPresentationsRenderer* R = ShowController->Renderer();
  if (R == nullptr || !R->Context()) return false;
  return R->Context()->ResetNow();
}

// Runs on the thumbnail handle's thread. It loads the presentation into the selector's one show
// controller and renders it there, under the controller's lock throughout.
void TkvDataSourcePresentation::ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo) {
  TkvPresentationSelector* S = FPresentationSelector;
  TkvShowController* SC = S ? S->ShowController() : nullptr;
  if (!SC || !ThumbnailInfo) return;
  TlmFileMgr* FM = GetFileMgr();
  // One reset between two attempts: an item that keeps failing would otherwise hold this
  // thread for ever (the GL back end's reset always succeeds).
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    bool Good = false;
    // The lock comes first: the main thread's SetGlobals and paints work under it.
    SC->Lock();
    try {
      // The controller is shared by all thumbnails of this list, so what the last one loaded has
      // to go first.
      SC->ClearPresentations();
      TkvPresentation* DefaultTheme = nullptr;
      if (!Themes()) {
        const std::unique_ptr<TkvDataSet> Row = FDB->ExecSQLResultTable(
            SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {ThumbnailInfo->PresRowID}));
        const int64_t Type =
            Row->First() && !Row->GetField(0)->IsNull() ? Row->GetField(0)->AsInt64() : int64_t(ptNone);
        // The returned theme still belongs to the selector, and SetGlobals may replace it; it is
        // valid here because the lock is held until rendering is done.
        DefaultTheme = S->DefaultThemeFor(static_cast<TkvPresentationType>(Type));
      }
      TkvPresentation* P = TkvPresentationsLoader::DBToPresentation(FM, SC->PresentationList(), FDB.get(), String(),
                                                                    S->GlobalTheme(), DefaultTheme, FM->MediaDataPath(),
                                                                    String(), ThumbnailInfo->PresRowID, false, false);
      if (P && Themes()) P->ThemeContextChanged();
      // The selector's fields are read directly because this thread already holds the lock that
      // guards them.
      SC->SetTargetSize(S->FOutputSize);
      Good = RenderThumbnail(SC, S->FScreenAspectRatio, ThumbnailInfo);
    } catch (...) {
      SC->UnLock();
      throw;
    }
    // Released before the context is reset, so the main thread is not kept waiting during the
    // reset.
    SC->UnLock();
    if (Good) return;
    if (Attempt == 0 && !ResetContext(SC)) return;
  }
}
