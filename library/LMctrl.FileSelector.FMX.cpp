/*
 * Shows the rows of the media table as a thumbnail list and carries out what the user does with
 * them: search, sort, collections, zoom, drop, add to a presentation, refresh and delete. The
 * selector owns the layouts and the selection, while its data source holds two connections to the
 * same database, one for painting and edits and one for the refresh thread. A load narrows row ids
 * in steps (type, then collection, then search), and painting later fetches one row at a time by
 * id and asks the thumbnail builder for its picture. A missing picture comes back through a
 * callback that repaints the row. The two classes share the loaded revision under one lock, which
 * tells a write that came in during a load from one already shown. Init must supply paths and
 * types before anything is built.
 */
#include "LMctrl.FileSelector.FMX.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.Collections.h"
#include "KV.DVDListBase.h"
#include "KV.DataSet.h"
#include "KV.Devices.Intf.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.MediaUtils.h"
#include "KV.MessageDlg.h"
#include "KV.PosterFrames.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.SearchUtils.h"
#include "KV.Types.h"
#include "KV.Utils.h"
#include "KV.WordKeys.h"
#include "KV.XMLDoc.h"
#include "LM.Database.Check.h"
#include "LM.Database.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideThumbnailBuilder.FileSelector.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.PropertyHelper.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.SysUtils.h"

namespace {

// The searchable columns, each with a bit of its own so that a flag can combine them: title and
// tags together are 2 + 32 = 34. Searching, collection rules and saving all use this one table, so
// a changed bit or name affects all three, and the array size is tied to MediaWordKeyFlagsHigh.
const TkvWordKeyFlags kMediaWordKeyFlags[MediaWordKeyFlagsHigh + 1] = {
    {2, u"title", false, true, u"Title", u""},         {4, u"author", false, true, u"Author", u""},
    {8, u"copyright", false, true, u"Copyright", u""}, {16, u"description", false, true, u"Description", u""},
    {32, u"tags", false, true, u"Tags", u""},          {64, u"filename", false, true, u"Filename", u""},
    {128, u"folder", false, true, u"Directory", u""},
};

bool HasAny(TkvSelectorRefreshOptions Options, std::initializer_list<TkvSelectorRefreshOption> Any) {
  for (TkvSelectorRefreshOption O : Any)
    if (Options.Contains(O)) return true;
  return false;
}

// A null thread counts as not aborted, so the loading code also works when it is run without a
// thread.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// The revision table key of the media table on a connection whose main file is Media.db.
String MediaRevisionTable(TkvSQLBase& DB) { return Format(u"%s.media", {DB.SQLDBPrefix(u"media")}); }

// An empty path stays empty: a delimiter added to it would make it point to a root folder.
String WithDelimiter(const String& Path) { return Path.empty() ? Path : IncludeTrailingPathDelimiter(Path); }

// ptVideo stands for the whole media library here, not for videos alone: images, audio, feeds and
// DVDs are rows of the same table. The callers treat a null result as a missing database.
std::unique_ptr<TkvSQLDB> OpenMediaDB(const String& DataPath) {
  return TlmDatabase::OpenFileTypeDB(DataPath, TlmDatabase::FileTypeDBIndexes(ptVideo, false));
}

// Replaces the first occurrence of What (any case) in S by With.
String ReplaceFirstText(const String& S, const String& What, const String& With) {
  // The position is found in a lower-cased copy but applied to S itself, so this relies on
  // lower-casing keeping the length, as it does for the plain column names in a sort clause.
  const size_t At = LowerCase(S).find(LowerCase(What));
  if (At == String::npos) return S;
  return S.substr(0, At) + With + S.substr(At + What.size());
}

// An unknown type, and the 0 that the tiles pass for a null field, give an empty text, so the cell
// stays blank.
const char16_t* MediaTypeName(int32_t Type) {
  switch (Type) {
    case mtVideo: return u"Video";
    case mtImage: return u"Image";
    case mtFeed: return u"Feed";
    case mtDVD: return u"DVD";
    case mtAudio: return u"Audio";
    default: return u"";
  }
}

}  // namespace

// --- TkvDataSourceFiles ----------------------------------------------------------------------

TkvDataSourceFiles::TkvDataSourceFiles(TkvFileSelector* ParentSelector)
    : TkvDataSourceSelector(nullptr, false),
      FFileSelector(ParentSelector),
      FDataPath(WithDelimiter(ParentSelector->DataPath())),
      FLocalDataCache(ParentSelector->LocalDataCache()),
      FResourcePath(ParentSelector->ResourcePath()) {
  // Either connection failing to open throws out of the constructor, so a data source that exists
  // has both.
  FDB = OpenMediaDB(FDataPath);
  if (!FDB) throw ESQLException(Format(u"No media library database exists in \"%s\"", {FDataPath}));
  FDB->AddRevisionTableToUpdate(MediaRevisionTable(*FDB), 0);
  // The refresh thread's own connection, as the song list has: a search's statements would
  // otherwise hold the shared one while the main thread waits to paint a row.
  FThreadDB = OpenMediaDB(FDataPath);
  if (!FThreadDB) throw ESQLException(Format(u"No media library database exists in \"%s\"", {FDataPath}));
  TkvSlideThumbnailBuilder* Builder = ParentSelector->ThumbnailBuilder();
  TlmFileMgr* FM = GetFileMgr();
  // Without a builder or a file manager there is no handle. The list still works then, but
  // FillRowData paints black placeholders instead of pictures.
  if (Builder && FM) {
    auto Handle = std::make_unique<TlmSTBFileSelectorHandle>(Builder, *FM);
    // The handle can be destroyed before this object is. The callback then clears the pointer, so
    // that neither painting nor the destructor touches a handle that is gone.
    Handle->SetOnDestroy([this](TkvSlideThumbnailBuilderHandle*) { FThumbnailBuilder = nullptr; });
    Handle->SetOnNewImages([this](TkvSlideThumbnailBuilderHandle*, TkvInt64List& List) { HandleNewImages(List); });
    Handle->SetTargetSize(ParentSelector->OutputSize());
    Handle->SetUserID(ParentSelector->UserID());
    // The unique_ptr keeps the handle until registration has returned, so an exception up to that
    // point frees it. After the release the pointer is only borrowed, and the destructor gives the
    // handle back through its owner.
    Builder->RegisterHandle(Handle.get());
    FThumbnailBuilder = Handle.release();
  }
}

TkvDataSourceFiles::~TkvDataSourceFiles() {
  // The callbacks capture this object, so they are detached before the handle is closed; otherwise
  // closing it could call into an object that is being destroyed. A handle that has no owner is
  // deleted directly.
  if (TlmSTBFileSelectorHandle* H = FThumbnailBuilder) {
    H->SetOnDestroy(nullptr);
    H->SetOnNewImages(nullptr);
    FThumbnailBuilder = nullptr;
    TkvSlideThumbnailBuilderHandle* Base = H;
    if (TkvSlideThumbnailBuilder* Owner = H->Owner())
      Owner->CloseHandle(Base);
    else
      delete H;
  }
  // The refresh thread reads through the connections: it must be idle before they go.
  StopRefreshThread();
  // Monitors are removed while the connection is still open; FDB itself is closed later with the
  // other members.
  if (FDB) FDB->RemoveAllMonitors();
  FThreadDB.reset();
}

TkvSQLiteDB* TkvDataSourceFiles::GetDB() { return FDB.get(); }

// Takes the lock because the refresh thread writes the value in LoadDataOnThread while the main
// thread compares it in RevisionChanged.
int64_t TkvDataSourceFiles::LastRevision() const {
  std::lock_guard<TkvCriticalSection> Guard(*FFileSelector->FRevisionLock);
  return FLastRevision;
}

// Turns the sort field into the columns to order by. A clause on media_type becomes
// "media_type,title", so rows of one type are ordered by title among themselves, and one on path
// becomes "folder,filename". Other sort fields pass unchanged.
String TkvDataSourceFiles::MediaOrderClause(TkvDataSourceData& Data) {
  String Clause = OrderByClause(Data);
  Clause = ReplaceFirstText(Clause, u"media_type", u"media_type,title");
  return ReplaceFirstText(Clause, u"path", u"folder,filename");
}

// Fills NewData from the options that say what changed. Each step either queries again or takes
// over the matching list now shown, so a change of search text does not repeat the base query, and
// a change of sort repeats neither the collection rules nor the search. Only FThreadDB is used
// here. An abort returns early with the lists partly filled.
void TkvDataSourceFiles::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                          const String& SearchText, int32_t SearchFlag, TkvDataSourceData* NewData) {
  TkvDataSourceData& New = *NewData;
  const TkvShownIDLists Cur = ShownIDLists();
  // 1. The rows of the media type, or of the list's types for a collection, in order.
  if (HasAny(Options, {sroData, sroCollection, sroSort})) {
    {
      std::lock_guard<TkvCriticalSection> Guard(*FFileSelector->FRevisionLock);
      // The flag tells NewDataApplied that this pass read a revision to compare. The revision is
      // read before the rows: a write between the two then shows up as a difference and causes
      // another load, whereas reading it afterwards would hide that write.
      FFileSelector->FRevisionChanged = true;
      FLastRevision = FThreadDB->GetRevision(MediaRevisionTable(*FThreadDB), 0);
    }
    const String Order = MediaOrderClause(New);
    // A LibraryID of -1 means that a collection is shown. Its base is every row of the types given
    // to Init, for instance "in (1,2,5)", while any other value is itself the one media type to
    // list.
    const String SQL =
        New.LibraryID == -1
            ? SQLFormat(u"SELECT rowid FROM media WHERE media_type in %s %s", {FFileSelector->AllFolderTypes(), Order})
            : SQLFormat(u"SELECT rowid FROM media WHERE media_type=%d %s", {New.LibraryID, Order});
    FThreadDB->ExecSQLWithIntArray(SQL, *New.BaseIDs, false, slaCopy);
  } else if (Cur.BaseIDs) {
    // Neither the data nor the order changed, so the rows on show are taken over in their present
    // order.
    New.BaseIDs->Assign(*Cur.BaseIDs);
  }
  if (Aborted(Thread)) return;
  // 2.
  New.VisibleIDs->Assign(*New.BaseIDs);
  // 3. A collection narrows them.
  if (New.LibraryID == -1) {
    if (HasAny(Options, {sroData, sroCollection})) {
      TkvCollectionLoader::LoadCollectionResults(
          Thread, FDataPath, New,
          [this](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& R) {
            EvaluateCollectionRules(T, D, Details, Rules, R);
          });
      // EvaluateCollectionRules uses VisibleIDs as its working list and overwrites it, so the list
      // is set back to the base rows before it is intersected with the collection.
      New.VisibleIDs->Assign(*New.BaseIDs);
    } else if (Cur.CollectionIDs) {
      New.CollectionIDs->Assign(*Cur.CollectionIDs);
    }
    if (Aborted(Thread)) return;
    // Keeps the rows that are in both lists: base rows 5, 3 and 9 with a collection of 9, 5 and 12
    // leave 5 and 9. Row 12 is dropped because its type is not one this list shows.
    New.VisibleIDs->Assign(*New.CollectionIDs, slaAnd);
  }
  // 4. The search narrows them further.
  if (!SearchText.empty() && New.VisibleIDs->Count() > 0) {
    // A search over no rows is skipped by the condition above. A pass that only sorts goes to the
    // else branch, where the last search result is laid over the newly ordered rows.
    if (HasAny(Options, {sroData, sroCollection, sroSearch})) {
      TkvSearchData Search(SearchText, SearchFlag);
      // The search starts from the rows still visible and narrows that list in place, so it cannot
      // bring back a row that the type or the collection has ruled out.
      New.SearchIDs->Assign(*New.VisibleIDs);
      SearchWordKeys(Thread, *FThreadDB, u"media", Search, SearchFlag, *New.SearchIDs, kMediaWordKeyFlags,
                     MediaWordKeyFlagsHigh);
      if (Aborted(Thread)) return;
      New.VisibleIDs->Assign(*New.SearchIDs);
    } else {
      if (Cur.SearchIDs) New.SearchIDs->Assign(*Cur.SearchIDs);
      New.VisibleIDs->Assign(*New.SearchIDs, slaAnd);
    }
  }
}

// Called back by LoadCollectionResults for a collection with rules. It first puts the rows of the
// rule's media types into VisibleIDs, then lets the word rules work on them and fill Results.
void TkvDataSourceFiles::EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details,
                                                 TkvDataSet& Rules, TkvInt64List& Results) {
  // The cast is unchecked. It holds because LoadDataOnThread hands a TkvDataSourceData to the
  // loader that calls this.
  auto& New = static_cast<TkvDataSourceData&>(Data);
  String Types;
  // Looks for the first rule on media_types and stops there; a second one would be ignored. Other
  // rules are passed over here.
  for (bool More = Rules.First(); More; More = Rules.Next()) {
    TkvField* Field = Rules.FieldByName(u"field");
    if (!Field || !SameText(Field->AsString(), u"media_types")) continue;
    // The stored text never enters the statement: a well-formed value is made again from
    // its numbers, anything else counts as all types.
    std::vector<int32_t> Parsed;
    TkvField* Value = Rules.FieldByName(u"value1");
    if (Value && !Value->AsString().empty()) ParseMediaTypesText(Value->AsString(), Parsed, Types);
    break;
  }
  const String Order = MediaOrderClause(New);
  // An empty Types, from no such rule, an empty value or one that did not parse, selects the whole
  // media table.
  const String SQL = !Types.empty() ? SQLFormat(u"SELECT rowid FROM media WHERE media_type in %s %s", {Types, Order})
                                    : SQLFormat(u"SELECT rowid FROM media %s", {Order});
  FThreadDB->ExecSQLWithIntArray(SQL, *New.VisibleIDs, false, slaCopy);
  if (Aborted(Thread)) return;
  EvaluateWordKeyRules(Thread, *FThreadDB, u"media", Data, Details, Rules, Results, kMediaWordKeyFlags,
                       MediaWordKeyFlagsHigh);
}

void TkvDataSourceFiles::DoPrepareEnd() {
  TkvDataSourceSelector::DoPrepareEnd();
  // Requests for thumbnails of rows that have scrolled out of view are dropped, so the builder
  // spends its time on the rows the user can see.
  if (FThumbnailBuilder)
    FThumbnailBuilder->RemoveInvalidWantedThumbnails(
        [this](int64_t RowID) { return FFileSelector->IsRowIDInView(RowID); });
}

void TkvDataSourceFiles::RevisionChanged(int64_t, int64_t Revision) {
  // A notice about the revision that the last load already read is ignored, which keeps the list
  // from loading the same data twice.
  if (Revision != LastRevision()) RefreshData();
}

// Called when the builder has finished pictures that FillRowData asked for. Invalidating the row
// makes it paint again, and this time the picture is found.
void TkvDataSourceFiles::HandleNewImages(TkvInt64List& List) {
  for (int32_t I = 0; I < List.Count(); ++I) {
    const int32_t Index = GetIndex(static_cast<int64_t>(List.Items()[I]));
    // Row indexes start at 1, so anything lower means that the row is not in the list at present.
    if (Index > 0) FFileSelector->InvalidateIndex(Index);
  }
}

// A feed is usable when this computer has a link for it and each device that the link names is
// present. A link with video device 7 and audio device 0 needs only the video device; a link that
// names neither counts as unavailable.
bool TkvDataSourceFiles::FeedAvailable(int64_t RowID) {
  TlmFileMgr* FM = GetFileMgr();
  // Links are stored per computer, so a feed set up on another computer has no row here and is
  // shown as unavailable.
  std::unique_ptr<TkvDataSet> Link = FDB->ExecSQLResultTable(SQLFormat(
      u"SELECT device_video_id, device_audio_id FROM device_link WHERE media_id=%d AND computer_id=%d LIMIT 1",
      {RowID, FM ? FM->ComputerRowID() : int64_t(0)}));
  if (!Link->First()) return false;
  const int64_t VideoID = Link->GetField(0)->AsInt64();
  const int64_t AudioID = Link->GetField(1)->AsInt64();
  const String VideoUID = VideoID != 0 ? FDB->ExecSQLResultString(SQLFormat(
                                             u"SELECT device_uid FROM device_video WHERE rowid=%d LIMIT 1", {VideoID}))
                                       : String();
  const String AudioUID = AudioID != 0 ? FDB->ExecSQLResultString(SQLFormat(
                                             u"SELECT device_uid FROM device_audio WHERE rowid=%d LIMIT 1", {AudioID}))
                                       : String();
  if (VideoUID.empty() && AudioUID.empty()) return false;
  Ref<IkvDeviceRegistry> Devices = DeviceRegistry();
  for (const String& UID : {VideoUID, AudioUID}) {
    if (UID.empty()) continue;
    // One missing device is enough to disable the feed, and so is the lack of a device registry.
    if (!Devices || !Devices->GetDevice(UID)) return false;
  }
  return true;
}

// A DVD is usable while a disc with the stored serial is in the list of discs. No stored serial or
// no disc list means unavailable. MsgDiscsChanged repaints the list, which runs this check again.
bool TkvDataSourceFiles::DVDAvailable(int64_t RowID) {
  const String Serial = FDB->ExecSQLResultString(SQLFormat(
      u"SELECT dvd_disk.disk_uid FROM media_dvd JOIN dvd_disk ON dvd_disk_id=dvd_disk.rowid WHERE media_id=%d",
      {RowID}));
  if (Serial.empty()) return false;
  TkvDVDListBase* List = TkvVideoResourceData::DVDList();
  return List && List->IndexOfSerialNumber(Serial) >= 0;
}

// Fetches what one row needs for painting, on the main connection. Stored columns come from a
// single SELECT; the file path, the thumbnail and the fields starting with "$" are added to the
// result afterwards. False means that there is nothing to paint, for example because the row was
// deleted after the list was loaded.
bool TkvDataSourceFiles::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  const int64_t RowID = GetRowID(Index);
  if (RowID == 0) return false;
  TkvFileSelector* S = FFileSelector;
  // 2. The requested columns; "filepath" and "thumbnail" are computed.
  bool WantPath = false, WantThumbnail = false;
  std::vector<String> Columns;
  auto AddColumn = [&Columns](const String& Name) {
    // A name is added once, whatever its case: the layout may ask for filename, and the path and
    // thumbnail ask for it again below.
    for (const String& C : Columns)
      if (SameText(C, Name)) return;
    Columns.push_back(Name);
  };
  if (Fields)
    for (int32_t I = 0; I < Fields->Count(); ++I) {
      const String Name = Fields->Strings(I);
      if (SameText(Name, u"filepath"))
        WantPath = true;
      else if (SameText(Name, u"thumbnail"))
        WantThumbnail = true;
      // Field names come from layouts that may be stored by another computer: only plain
      // SQL names enter the statement.
      else if (!Name.empty() && Name[0] != u'$' && IsValidSQLName(Name))
        AddColumn(Name);
    }
  // Both computed fields need the file's full path, so its parts are selected even if the layout
  // did not ask for them.
  if (WantPath || WantThumbnail) {
    AddColumn(u"filename");
    AddColumn(u"path");
  }
  if (WantThumbnail) {
    AddColumn(u"aspect_type");
    AddColumn(u"usage_type");
  }
  String List;
  // Each name brings its own leading comma, so the list can follow the fixed columns directly:
  // ",title,filename", or nothing when no further column is wanted.
  for (const String& C : Columns) List += u"," + C;
  // 3. The row.
  const String SQL =
      WantThumbnail
          ? SQLFormat(
                u"SELECT rowid, media_type, ready, error_no, modified_date, revision, start_pos, poster_frame_pos, "
                u"media_uid, source_filename, source_userid, thumbnail_url, alpha_channel_mode %s FROM media "
                u"WHERE rowid=%d LIMIT 1",
                {List, RowID})
          : SQLFormat(u"SELECT rowid, media_type, ready, error_no %s FROM media WHERE rowid=%d LIMIT 1", {List, RowID});
  FDB->ExecSQLWithTable(SQL, *Table, false);
  if (!Table->First()) return false;
  // 1. Whether the item can be used now (default true).
  TkvField* Enabled = Table->AddField(u"$enabled", dtBoolean);
  Enabled->SetAsBoolean(true);
  // A column that was not selected and one that is null both read as 0, or as empty text in Str
  // below, so the code that follows needs no checks of its own.
  auto Int = [Table](const char16_t* Name) -> int64_t {
    TkvField* F = Table->FindField(Name);
    return F && !F->IsNull() ? F->AsInt64() : 0;
  };
  auto Str = [Table](const char16_t* Name) -> String {
    TkvField* F = Table->FindField(Name);
    return F && !F->IsNull() ? F->AsString() : String();
  };
  const int32_t MediaType = static_cast<int32_t>(Int(u"media_type"));
  String FullPath;
  if (WantPath || WantThumbnail) FullPath = WithDelimiter(S->RelativePathToAbsolute(Str(u"path"))) + Str(u"filename");
  if (WantPath) Table->AddField(u"filepath", dtStr)->SetAsString(FullPath);
  if (WantThumbnail) {
    const int64_t Usage = Int(u"usage_type"), Aspect = Int(u"aspect_type");
    uint8_t Ratio = static_cast<uint8_t>(Aspect);
    // A stored aspect type wins. Only when it is 0 is the ratio derived from the usage: usage 1
    // gives 2, usage 2 gives 1 and others give 0. So usage 1 with aspect 0 yields 2, while usage 1
    // with aspect 3 stays 3.
    if (Usage != 0 && Aspect == 0) Ratio = Usage == 1 ? 2 : Usage == 2 ? 1 : 0;
    Table->AddField(u"$aspect_ratio", dtByte)->SetAsByte(Ratio);
    TkvField* CacheRev = Table->AddField(u"$cache_rev_thumbnail", dtInt64);
    // The cached picture is tied to the row's revision. It is set to 0 below when the builder has
    // no picture yet, which marks what is painted now as provisional.
    CacheRev->SetAsInt64(Int(u"revision"));
    TkvField* Thumb = Table->AddField(u"thumbnail", dtIMG);
    TkvFieldBitmap* Image = Thumb->GetBitmap();
    const float AspectRatio = S->ScreenAspectRatio();
    const int32_t Height = S->ThumbnailHeight();
    // The size of the placeholder: a height of 90 on a 16:9 screen gives a width of 160.
    const int32_t Width = static_cast<int32_t>(std::lround(static_cast<float>(Height) * AspectRatio));
    bool Transparent = false;
    if (Image) {
      Image->SetWantIsTransparent(true);
      if (FThumbnailBuilder) {
        std::unique_ptr<TkvSlideThumbnailInfo> Info(FThumbnailBuilder->CreateThumbnailInfoForFileSelector(
            RowID, Height, AspectRatio, MediaTypeToPresentationType(static_cast<TkvMediaType>(MediaType)),
            Str(u"media_uid"), Int(u"revision")));
        // When no picture is ready, one is requested and the paint goes on without it.
        // HandleNewImages invalidates the row once the builder reports the picture.
        if (!FThumbnailBuilder->GetThumbnail(Info.get(), Image, false)) {
          CacheRev->SetAsInt64(0);
          auto Ex = std::make_unique<TkvFileSelectorThumbnailDataEx>();
          Ex->StartPos = Int(u"start_pos");
          Ex->ThumbnailURL = Str(u"thumbnail_url");
          Ex->AlphaChannelMode = static_cast<TkvVideoAlphaChannelMode>(Int(u"alpha_channel_mode"));
          const String Source = Str(u"source_filename");
          // The original file is used only if the current user is the one it was recorded for,
          // since a path of another user may mean nothing here. Otherwise the path in the library
          // is used.
          Ex->FileName = !Source.empty() && Int(u"source_userid") == S->UserID() ? Source : FullPath;
          Info->DataEx = std::move(Ex);
          FThumbnailBuilder->BuildThumbnail(Info.get());
        }
      }
      // Only a finished picture may enter or use the transparency cache. A provisional one has
      // revision 0, and caching its result would fix the wrong answer for the row.
      const bool Found = CacheRev->AsInt64() != 0 && FThumbnailBuilder;
      const auto Known = Found ? FTransparency.find(RowID) : FTransparency.end();
      if (Known != FTransparency.end() && Known->second.first == CacheRev->AsInt64()) {
        // The picture of this revision was scanned before: a scan of every pixel per paint
        // was the largest cost of a repaint.
        Transparent = Known->second.second;
      } else {
        Transparent = !Image->IsEmpty() && Image->IsTransparent();
        // There is one entry per row, so a new revision replaces the old result.
        if (Found) FTransparency[RowID] = {CacheRev->AsInt64(), Transparent};
      }
      if (Image->IsEmpty()) {
        Image->SetSize(Width, Height);
        Image->Clear(0xFF000000);
      }
    }
    Table->AddField(u"$HasBlackBars", dtBoolean)->SetAsBoolean(!Transparent);
  }
  // 4. The error icon, and the ready flag.
  if (auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout()))
    if (TlmSelectorThumbHolder* Holder = L->ThumbHolder())
      if (Holder->ErrorIcon()) Holder->ErrorIcon()->SetVisible(Int(u"error_no") != 0);
  // The value set here replaces the default of true, and the checks that follow can only turn it
  // off again.
  Enabled->SetAsBoolean(Int(u"ready") != 0);
  // 5., 6. Feeds need their devices, DVDs their disc.
  if (Enabled->AsBoolean()) {
    // These checks cost further queries for each painted row, so they run only for items that are
    // ready and of a type that depends on hardware.
    if (MediaType == mtFeed)
      Enabled->SetAsBoolean(FeedAvailable(RowID));
    else if (MediaType == mtDVD)
      Enabled->SetAsBoolean(DVDAvailable(RowID));
  }
  return true;
}

bool TkvDataSourceFiles::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  // The word index and the row are saved in one transaction, so a failure leaves neither changed
  // and searches keep matching what is stored. The transaction starts outside the try block
  // because a failed start leaves nothing to roll back.
  FDB->BeginTransaction();
  try {
    UpdateModifiedWordKeys(*FDB, *Table, u"mediakeys", RowID, kMediaWordKeyFlags, MediaWordKeyFlagsHigh);
    FDB->Update(*Table, u"media", u"rowid");
    // Each saved edit also clears the vendor id and stamps the row with the current time in UTC.
    FDB->ExecSQL(SQLFormat(u"UPDATE media SET vendor_id=0, modified_date=%d WHERE rowid=%d",
                           {DateTimeToSQLTimeUTC(Now()), RowID}));
    FDB->Commit();
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  return true;
}

// Type-ahead: Text comes in as the typed prefix and leaves as the full value of the row that was
// selected. The search runs on the current sort field.
bool TkvDataSourceFiles::LookUpValue(int32_t, String& Text, int32_t&) {
  TkvFileSelector* S = FFileSelector;
  const String& Field = SortField();
  // The field name is put into the statement as it is, so it has to be a plain SQL name; the typed
  // text is quoted instead.
  if (!S || Field.empty() || !IsValidSQLName(Field)) return false;
  TkvDataSourceData* D = Data();
  const TkvInt64List* Visible = D->VisibleIDs.get();
  if (!Visible || Visible->Count() == 0) return false;
  // Every row of the type is visible when no collection and no search narrow them: then the
  // first match is the one. Otherwise the matches are walked against the visible set.
  const bool CollectionShown = D->LibraryID == -1;
  // Comparing counts is enough because the visible rows are a subset of the base rows: 40 of 40
  // means that nothing narrows them, 12 of 40 that a search does. A collection always takes the
  // slower walk.
  const bool AllVisible = !CollectionShown && (!D->BaseIDs || Visible->Count() == D->BaseIDs->Count());
  // A collection can mix media types, so only the plain list limits the match to its own type.
  String SQL = CollectionShown
                   ? SQLFormat(u"SELECT rowid, %s FROM media WHERE %s like %s", {Field, Field, QuotedStr(Text + u"%")})
                   : SQLFormat(u"SELECT rowid, %s FROM media WHERE %s like %s AND media_type=%d",
                               {Field, Field, QuotedStr(Text + u"%"), D->LibraryID});
  SQL += OrderByClause();
  return TlmSelectorHelper::SelectFirstShownMatch(*this, *FDB, SQL, AllVisible, *S, Text);
}

void TkvDataSourceFiles::UpdateLocatorValue() {
  TkvFileSelector* S = FFileSelector;
  TkvSearchLocator* Locator = S ? S->SearchLocator() : nullptr;
  if (!Locator) return;
  const int32_t Index = S->SelectedIndex();
  // With no row selected the locator's cell is emptied instead of keeping the last row's value.
  TkvField* F = Index > 0 ? S->RowField(Index, SortField()) : nullptr;
  Locator->SetCellValue(1, F ? F->AsString() : String());
  Locator->SetCurrentCell(1);
  // From two selected rows on, the locator is in group mode.
  Locator->SetGroupMode(S->SelectedCount() >= 2);
}

// While a collection is shown, its base rows are already in memory and are returned without a
// query; otherwise the ids of the whole table are read. The shared pointer keeps the returned list
// alive even if a refresh replaces the shown lists while the caller still uses it.
std::shared_ptr<const TkvInt64List> TkvDataSourceFiles::GetAllMediaIDs() {
  if (Data() && Data()->LibraryID == -1) {
    const TkvShownIDLists Cur = ShownIDLists();
    if (Cur.BaseIDs) return Cur.BaseIDs;
  }
  auto All = std::make_shared<TkvInt64List>();
  FDB->ExecSQLWithIntArray(u"SELECT rowid FROM media", *All, false, slaCopy);
  return All;
}

// A null list skips the write to the collection, but the inherited method is called either way.
// ExcludeIdsInCollection works the same way.
void TkvDataSourceFiles::IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) {
  if (IncludeIds) {
    const std::shared_ptr<const TkvInt64List> All = GetAllMediaIDs();
    TkvCollectionLoader::IncludeCollectionIds(CollectionId, *IncludeIds, All.get(), FDataPath, lrtMedia);
  }
  TkvDataSourceSelector::IncludeIdsInCollection(CollectionId, IncludeIds);
}

void TkvDataSourceFiles::ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) {
  if (ExcludeIds) {
    const std::shared_ptr<const TkvInt64List> All = GetAllMediaIDs();
    TkvCollectionLoader::ExcludeCollectionIds(CollectionId, *ExcludeIds, All.get(), FDataPath, lrtMedia);
  }
  TkvDataSourceSelector::ExcludeIdsInCollection(CollectionId, ExcludeIds);
}

int32_t TkvDataSourceFiles::GetMediaType(int32_t Index) { return GetMediaTypeFromId(GetRowID(Index)); }

int32_t TkvDataSourceFiles::GetMediaTypeFromId(int64_t RowID) {
  return static_cast<int32_t>(
      FDB->ExecSQLResultInt(SQLFormat(u"SELECT media_type FROM media WHERE rowid=%d LIMIT 1", {RowID})));
}

TkvMediaType TkvFileSelector::GetMediaTypeFromId(int64_t RowID) {
  if (!FDataSourceFiles || !FDataSourceFiles->DB()) return mtNone;
  const int32_t Type = FDataSourceFiles->GetMediaTypeFromId(RowID);
  // Turns a raw database number into the enum only if it lies in the known range. The test depends
  // on the enum's order, with mtNone lowest and mtAudio highest.
  return Type > mtNone && Type <= mtAudio ? static_cast<TkvMediaType>(Type) : mtNone;
}

String TkvDataSourceFiles::GetMediaUIDFromId(int64_t RowID) {
  return FDB->ExecSQLResultString(SQLFormat(u"SELECT media_uid FROM media WHERE rowid=%d LIMIT 1", {RowID}));
}

void TkvDataSourceFiles::GetMediaAndUsageType(int32_t Index, int32_t& MediaType, int32_t& UsageType) {
  GetMediaAndUsageTypeFromId(GetRowID(Index), MediaType, UsageType);
}

void TkvDataSourceFiles::GetMediaAndUsageTypeFromId(int64_t RowID, int32_t& MediaType, int32_t& UsageType) {
  // Both results are set before the query, so a row that no longer exists gives 0 and 0 instead of
  // leaving the caller's old values.
  MediaType = 0;
  UsageType = 0;
  std::unique_ptr<TkvDataSet> R =
      FDB->ExecSQLResultTable(SQLFormat(u"SELECT media_type, usage_type FROM media WHERE rowid=%d LIMIT 1", {RowID}));
  if (!R->First()) return;
  MediaType = R->GetField(0)->AsInteger();
  UsageType = R->GetField(1)->AsInteger();
}

TkvPresentationTypes TkvDataSourceFiles::GetPresentationTypes(const String& WhereSQL) {
  TkvPresentationTypes Types;
  // An empty condition would make an invalid statement, so it gives an empty set. The condition
  // itself goes into the SQL unchanged and must be ready-made, as GetSelectedWhereSQL provides it.
  if (WhereSQL.empty()) return Types;
  TkvInt32List Found;
  FDB->ExecSQLWithIntArray(SQLFormat(u"SELECT DISTINCT %s FROM media WHERE %s", {String(u"media_type"), WhereSQL}),
                           Found, false, slaCopy);
  for (int32_t I = 0; I < Found.Count(); ++I) {
    const int32_t T = static_cast<int32_t>(Found.Items()[I]);
    // Values outside the known media types are left out, since MediaTypeToPresentationType is
    // meant for real types only.
    if (T >= mtVideo && T <= mtAudio) Types.Include(MediaTypeToPresentationType(static_cast<TkvMediaType>(T)));
  }
  return Types;
}

// --- Layouts ---------------------------------------------------------------------------------

TlmFSSelectorLayoutDetails::TlmFSSelectorLayoutDetails(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType)
    : TlmSelectorLayout(aSelector, aSelectorType) {
  // The cell's parent is the view, not the text holder, and its column name matches the "filename"
  // column that BuildLayouts adds to the Details layout. The two names have to stay the same.
  FFileNameTxtCell = new TkvSelectorTextCell(View(), u"filename");
  FFileNameTxtCell->SetColumnName(u"filename");
  FFileNameTxtCell->Padding()->SetLeft(2);
  FFileNameTxtCell->Padding()->SetTop(2);
}

TlmSelectorLayout* TlmFSSelectorLayoutDetails::Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType) {
  return new TlmFSSelectorLayoutDetails(aSelector, aSelectorType);
}

TlmFSSelectorLayoutTiles::TlmFSSelectorLayoutTiles(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType)
    : TlmSelectorLayout(aSelector, aSelectorType) {
  // A kind without a text holder leaves it null; the cells then go straight into the view.
  TkvSelectorContainer* Holder = TextHolder() ? TextHolder() : View();
  // Creates both cells with the same settings. The pointers are to the members themselves, so each
  // new cell is stored in its own field, and the address also decides which name the cell gets.
  for (TkvSelectorTextCell** Cell : {&FMediaTypeTxtCell, &FFileSizeTxtCell}) {
    *Cell = new TkvSelectorTextCell(Holder, Cell == &FMediaTypeTxtCell ? u"media_type" : u"filesize");
    (*Cell)->SetAlign(TAlignLayout::Top);
    (*Cell)->SetMinWidth(125);
    (*Cell)->Padding()->SetLeft(1);
  }
}

TlmSelectorLayout* TlmFSSelectorLayoutTiles::Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType) {
  return new TlmFSSelectorLayoutTiles(aSelector, aSelectorType);
}

// --- TkvFileSelector -------------------------------------------------------------------------

TkvFileSelector::TkvFileSelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FRevisionLock(new TkvCriticalSection()) {
  // Until Init sets a media type the list counts as showing a collection, with none chosen.
  SetLibraryID(-1);
  SetCollectionID(-1);
  SetLibraryResourceType(lrtMedia);
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort});
  SetSettingsSaveFlags(TkvSelectorSettingsSaveFlags{sfShareColSettings, sfShareColLayout});
  // Devices and discs that come or go change which rows are usable, so the list asks to be told.
  // The destructor has to remove both registrations.
  if (Ref<IkvDeviceRegistry> Devices = DeviceRegistry()) Devices->AddNotifyHandle(MsgHandle(), TkvDeviceTypes{});
  if (TkvDVDListBase* Discs = TkvVideoResourceData::DVDList()) Discs->AddNotifyHandle(MsgHandle());
}

TkvFileSelector::~TkvFileSelector() {
  if (Ref<IkvDeviceRegistry> Devices = DeviceRegistry()) Devices->RemoveNotifyHandle(MsgHandle());
  if (TkvDVDListBase* Discs = TkvVideoResourceData::DVDList()) Discs->RemoveNotifyHandle(MsgHandle());
  // The property helper was given the data source's connection, so it has to go before the data
  // source does.
  FPropertyHelper.reset();
  // The data source stops its refresh thread before its connections go.
  SetDataSource(nullptr);
  // This pointer is a borrowed view of the data source that the base class held and was just told
  // to drop.
  FDataSourceFiles = nullptr;
}

const TkvWordKeyFlags* TkvFileSelector::MediaWordKeyFlags() { return kMediaWordKeyFlags; }

std::vector<TkvWordKeyFlags> TkvFileSelector::GetWordKeyFlagsArray() {
  return std::vector<TkvWordKeyFlags>(std::begin(kMediaWordKeyFlags), std::end(kMediaWordKeyFlags));
}

void TkvFileSelector::Init(const String& ResourcePath, const String& DataPath, const String& LocalDataCache,
                           const std::vector<int32_t>& MediaTypes) {
  FResourcePath = ResourcePath;
  FDataPath = DataPath;
  FLocalDataCache = LocalDataCache;
  FFolderTypes = MediaTypes;
  // Builds the text used after "in" in the queries: types 1, 2 and 5 give "(1,2,5)". Only numbers
  // go into it.
  FAllFolderTypes = u"(";
  for (size_t I = 0; I < MediaTypes.size(); ++I) {
    if (I > 0) FAllFolderTypes += u',';
    FAllFolderTypes += IntToStr(MediaTypes[I]);
  }
  FAllFolderTypes += u')';
  // The first type becomes the one shown at the start. With no types given, the list stays in
  // collection mode.
  if (!MediaTypes.empty()) SetLibraryID(MediaTypes.front());
  // Must be set before InitSelector, because DoInitSelector returns at once without it.
  FValuesInited = true;
  InitSelector();
}

String TkvFileSelector::RelativePathToAbsolute(const String& Path) {
  // Without a handler the stored path is used as it is.
  return OnRelativePathToAbsolutePath ? OnRelativePathToAbsolutePath(this, Path) : Path;
}

void TkvFileSelector::SetOutputSize(const TRectF& Value) {
  const TRect R = RoundRectF(SingleScreenRect(Value));
  // The comparison is made after rounding, so a change of less than a pixel does not throw away
  // the thumbnails.
  if (R == FOutputSize) return;
  // The builder's work is reset while the old size still applies. The layouts then follow the new
  // size, and last the handle gets its new target. Before there is a data source the size is only
  // stored, and the data source's constructor picks it up.
  if (FDataSourceFiles && FDataSourceFiles->FThumbnailBuilder) FDataSourceFiles->FThumbnailBuilder->Reset(true);
  FOutputSize = R;
  if (FDataSourceFiles) {
    UpdateLayouts();
    if (FDataSourceFiles->FThumbnailBuilder) FDataSourceFiles->FThumbnailBuilder->SetTargetSize(FOutputSize);
  }
}

// Values from 0 to 100 are a zoom percentage, while -1 selects Details and -2 selects Tiles.
// Values above 100 are cut to 100, and an unchanged value fires no event.
void TkvFileSelector::SetUserZoom(int32_t Value) {
  if (Value > 100) Value = 100;
  if (Value == FUserZoom) return;
  FUserZoom = Value;
  UpdateLayouts();
  if (OnZoomChange) OnZoomChange(this);
}

void TkvFileSelector::SetImageCollectionName(const String& Value) {
  if (Value == FImageCollectionName) return;
  FImageCollectionName = Value;
  if (Inited()) Repaint();
}

// A builder set on this list takes precedence over the shared one.
TkvFileBuilder6* TkvFileSelector::FileBuilder() const { return FFileBuilder ? FFileBuilder : GetFileBuilder(); }

int32_t TkvFileSelector::ThumbnailHeight() const {
  return TkvSlideThumbnailBuilder::GetThumbnailHeight(CurrentScale());
}

void TkvFileSelector::BuildLayouts() {
  const TkvHeaderColumnOptions Plain{hcoClickable, hcoSortable, hcoNotMenuable};
  const TkvHeaderColumnOptions Details{hcoMovable, hcoResizable, hcoClickable, hcoSortable};
  TkvHeaderColumnOptions DetailsHidable = Details;
  DetailsHidable.Include(hcoHidable);
  struct TKind {
    TlmSelectorType Type;
    TlmSelectorLayoutClass Class;
  };
  // A null class means the standard layout. Tiles and Details use subclasses because they show
  // cells of their own.
  const TKind Kinds[] = {{TlmSelectorType::Icon, nullptr},
                         {TlmSelectorType::List, nullptr},
                         {TlmSelectorType::Tiles, &TlmFSSelectorLayoutTiles::Create},
                         {TlmSelectorType::Details, &TlmFSSelectorLayoutDetails::Create}};
  for (const TKind& K : Kinds) {
    TlmSelectorLayout* L = TlmSelectorHelper::BuildLayout(this, K.Type, K.Class);
    TkvSelectorLayoutOptions Options = L->Options();
    if (!FHideHeader) Options.Include(sloShowColumns);
    if (K.Type == TlmSelectorType::Details) Options.Include(sloVertLines);
    L->SetOptions(Options);
    if (K.Type == TlmSelectorType::Details) {
      // In Details the columns can be moved and resized, but only the file name can be hidden, so
      // the title stays. In the other kinds the headers serve only for sorting.
      new TkvSelectorColumn(L, u"title", u"Title", 100, 100, Details);
      new TkvSelectorColumn(L, u"filename", u"File Name", 100, 200, DetailsHidable);
      L->SetAutoResizeColumnFlag(arcfLast);
    } else {
      new TkvSelectorColumn(L, u"title", u"Title", 75, 150, Plain);
      new TkvSelectorColumn(L, u"filename", u"File Name", 75, 150, Plain);
      L->SetAutoResizeColumnFlag(arcfAll);
    }
    // The cast picks out the tiles layout, the only one with type and size cells.
    if (auto* Tiles = dynamic_cast<TlmFSSelectorLayoutTiles*>(L)) {
      Tiles->MediaTypeTxtCell()->OnFormatText = [](TkvSelectorContainer*, TkvField* Field, String& Text) {
        Text = MediaTypeName(Field && !Field->IsNull() ? Field->AsInteger() : 0);
      };
      Tiles->FileSizeTxtCell()->OnFormatText = [](TkvSelectorContainer*, TkvField* Field, String& Text) {
        // An unknown size is left blank, which keeps it apart from a file of 0 bytes.
        Text = Field && !Field->IsNull() ? FormatByteSize(Field->AsInt64()) : String();
      };
    }
  }
}

// Derives the thumbnail size and the active layout from the zoom and the output size, so it has to
// run after a change of either. It does nothing before the layouts exist.
void TkvFileSelector::UpdateLayouts() {
  if (LayoutCount() == 0) return;
  // The two special zooms get fixed ratios, 0.01 for Details and 0.28 for Tiles; a zoom of 50
  // gives 0.5.
  const float ZoomR = FUserZoom == -1 ? 0.01f : FUserZoom == -2 ? 0.28f : static_cast<float>(FUserZoom) / 100.0f;
  const TlmSelectorLayoutValues DetailsValues(TlmSelectorType::Details, ZoomR);
  // The smallest image height: what is left of 27 once the padding of a Details row is taken off.
  const float C = 27.0f - std::round(DetailsValues.TotalPadding().Y);
  FScreenAspectRatio = static_cast<float>(DivideNoExcept(FOutputSize.Width(), FOutputSize.Height()));
  // Goes in a straight line from C at ratio 0 to 192 at ratio 1. With a padding of 5, C is 22, so
  // a ratio of 0.5 gives 22 + 170 * 0.5 = 107, and a 16:9 screen makes that 190 wide.
  FImageHeight = C + (192.0f - C) * ZoomR;
  FImageWidth = FImageHeight * FScreenAspectRatio;
  const int32_t W = static_cast<int32_t>(std::lround(FImageWidth));
  const int32_t H = static_cast<int32_t>(std::lround(FImageHeight));
  BeginUpdate();
  try {
    for (TlmSelectorType T :
         {TlmSelectorType::Icon, TlmSelectorType::List, TlmSelectorType::Details, TlmSelectorType::Tiles})
      TlmSelectorHelper::AdjustLayout(this, T, W, H, ZoomR);
    // Zooms from 0 to 20 use List and those from 21 up use Icon. All four kinds were measured
    // above, so the chosen one already has the right size when it becomes active.
    const TlmSelectorType Active = FUserZoom == -1   ? TlmSelectorType::Details
                                   : FUserZoom == -2 ? TlmSelectorType::Tiles
                                   : FUserZoom < 21  ? TlmSelectorType::List
                                                     : TlmSelectorType::Icon;
    if (TkvSelectorLayout* L = FindLayout(TlmSelectorLayoutValues::GetLayoutName(Active))) SetActiveLayout(L);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // New row sizes move every row, so the selected one is brought back into view.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
  Repaint();
}

void TkvFileSelector::DoInitSelector() {
  // Without the paths and types from Init there is no database to open.
  if (!FValuesInited) return;
  BeginUpdate();
  try {
    // Initialising again first takes down the previous data source, while the layouts are kept and
    // built only the first time.
    DeInitSelector();
    FErrorIconSize = 16;
    if (LayoutCount() == 0) BuildLayouts();
    // Comes before the data source is made, so the screen ratio and the image sizes are known by
    // the time rows are painted.
    UpdateLayouts();
    auto Source = std::make_unique<TkvDataSourceFiles>(this);
    // The base class takes ownership with SetDataSource; this typed pointer only gives access to
    // the media-specific methods. If the constructor throws for a missing database, the pointer is
    // never set and the update is still ended below.
    FDataSourceFiles = Source.get();
    SetDataSource(Source.release());
    FDataSourceFiles->SetSortField(u"title");
    TkvBaseSelector::DoInitSelector();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvFileSelector::DoDeInitSelector() {
  TkvBaseSelector::DoDeInitSelector();
  // The borrowed pointer is cleared together with the base class's data source, and the other
  // methods test it for null before they use it.
  FDataSourceFiles = nullptr;
  ClearThumbnailCache(false);
}

void TkvFileSelector::AttachSearchLocator() {
  TkvBaseSelector::AttachSearchLocator();
  if (TkvSearchLocator* Locator = SearchLocator()) {
    Locator->SetAllowPartialSelect(true);
    Locator->SetFormat(u"A");
  }
}

// Works out what the selection consists of before the change is announced. One row gives its media
// type, usage and presentation type. Several rows give only the union of their presentation types,
// so a video and an image together leave the media type at mtNone.
void TkvFileSelector::FirePreSelChange() {
  FSelectedTypes = TkvPresentationTypes();
  FSelectedMediaType = mtNone;
  FSelectedUsageType = mutAutomatic;
  if (FDataSourceFiles) {
    std::unique_ptr<TkvInt64List> One;
    if (SelectedCount() <= 1) One = BuildSelectionOrderedList();
    if (One && One->Count() == 1) {
      int32_t MediaType = 0, UsageType = 0;
      FDataSourceFiles->GetMediaAndUsageTypeFromId(static_cast<int64_t>(One->Items()[0]), MediaType, UsageType);
      if (MediaType >= mtVideo && MediaType <= mtAudio) {
        FSelectedMediaType = static_cast<TkvMediaType>(MediaType);
        FSelectedTypes.Include(MediaTypeToPresentationType(FSelectedMediaType));
      }
      if (UsageType >= mutAutomatic && UsageType <= mutForeground)
        FSelectedUsageType = static_cast<TkvMediaUsageType>(UsageType);
    } else if (SelectedCount() > 1) {
      // One query for the union of the selected rows' types, not one per row.
      FSelectedTypes = FDataSourceFiles->GetPresentationTypes(GetSelectedWhereSQL());
    }
  }
  // Comes last, so whatever the inherited method triggers already sees the new values.
  TkvBaseSelector::FirePreSelChange();
}

void TkvFileSelector::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  bool Reload = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    // A pass that only searched read no revision, so there is nothing to compare and the monitor
    // is left as it is.
    if (!FRevisionChanged || !FDataSourceFiles) return;
    FRevisionChanged = false;
    // False means that nothing was written since the load and that the monitor is armed again;
    // true means that the list is already out of date.
    Reload =
        TlmSelectorHelper::RevisionMovedSinceLoad(*FDataSourceFiles->DB(), MediaRevisionTable(*FDataSourceFiles->DB()),
                                                  FDataSourceFiles->FLastRevision, MsgHandle());
  }
  // Outside the revision lock: an inline pass takes the refresh lock before the revision lock.
  if (Reload) RefreshData();
}

void TkvFileSelector::HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  switch (Msg->Msg()) {
    case MsgDiscsChanged:
    // A repaint is enough: FillRowData checks devices and discs again for each row, and the set of
    // rows does not change.
    case MsgDevicesChanged: Repaint(); return;
    case MsgOpenFileLocation: {
      // Uses the path stored when the menu was opened, not the selection at the time the message
      // arrives.
      const String Path = Trim(FPopupMenuFilePath);
      if (!Path.empty()) ShowInFolder(Path);
      return;
    }
    default: TkvBaseSelector::HandleSelectorMessage(Msg);
  }
}

void TkvFileSelector::SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  TkvBaseSelector::SaveLayoutSettingsExtra(Document, Root);
  Document.AddElement(Root, u"userzoom", IntToStr(FUserZoom));
}

void TkvFileSelector::LoadLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  TkvBaseSelector::LoadLayoutSettingsExtra(Document, Root);
  IXMLNodeListRef Children = Root->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    IXMLNodeRef Child = Children->Nodes(I);
    // Other elements belong to the inherited settings and are skipped. Only the first userzoom
    // counts, and text that is not a number leaves the zoom as it was.
    if (Child->NodeType() != ntElement || Child->NodeName() != u"userzoom") continue;
    int32_t Zoom = 0;
    if (TryStrToInt(Child->Text(), Zoom)) SetUserZoom(Zoom);
    break;
  }
}

// Gives ptNone while a collection is shown. That is what makes the list refuse dropped files then,
// since they would have no single type to be added as.
TkvPresentationType TkvFileSelector::ShownPresentationType() const {
  const int32_t ID = LibraryID();
  return ID >= mtVideo && ID <= mtAudio ? MediaTypeToPresentationType(static_cast<TkvMediaType>(ID)) : ptNone;
}

// Returns whether at least one file fits the type. Files is changed only with DeleteOthers: of two
// fitting files and one other, the two remain, and the result is true either way.
bool TkvFileSelector::FilterFilesByPresentationType(std::vector<String>& Files, bool DeleteOthers,
                                                    TkvPresentationType PresentationType) {
  const std::vector<String>* Lists[2] = {nullptr, nullptr};
  switch (PresentationType) {
    case ptVideo: Lists[0] = &VideoFileExts(); break;
    case ptImage: Lists[0] = &ImageFileExts(); break;
    case ptAudio: Lists[0] = &AudioFileExts(); break;
    case ptPresentation:
      Lists[0] = &PresentationPackageFileExts();
      Lists[1] = &PowerPointFileExts();
      break;
    case ptPowerPoint: Lists[0] = &PowerPointFileExts(); break;
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme: Lists[0] = &ThemePackageFileExts(); break;
    // A type without an extension list accepts every file.
    default: break;
  }
  bool Any = false;
  // Runs from the end, so that erasing an entry does not shift those still to be looked at.
  for (size_t I = Files.size(); I-- > 0;) {
    const bool Fits =
        !Lists[0] || FileExtInList(*Lists[0], Files[I]) || (Lists[1] && FileExtInList(*Lists[1], Files[I]));
    if (Fits)
      Any = true;
    else if (DeleteOthers)
      Files.erase(Files.begin() + static_cast<ptrdiff_t>(I));
  }
  return Any;
}

void TkvFileSelector::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  Operation = TDragOperation::None;
  TkvBaseSelector::DragOver(Data, Point, Operation);
  const TkvPresentationType Type = ShownPresentationType();
  // Only files from outside are accepted: a drag with a source object started inside the program.
  // The result of the inherited method is overridden in each case.
  if (Data.Source || (Type != ptVideo && Type != ptImage && Type != ptAudio)) {
    Operation = TDragOperation::None;
    return;
  }
  // A copy, because the filter takes a list that it may change and the drag data is constant.
  std::vector<String> Files = Data.Files;
  if (FilterFilesByPresentationType(Files, false, Type))
    Operation = GetKeyboardShiftState().Contains(ssAlt) ? TDragOperation::Link : TDragOperation::Copy;
  else
    Operation = TDragOperation::None;
}

void TkvFileSelector::DragDrop(const TDragObject& Data, const TPointF& Point) {
  const TkvPresentationType Type = ShownPresentationType();
  if (!Data.Source && (Type == ptVideo || Type == ptImage || Type == ptAudio)) {
    std::vector<String> Files = Data.Files;
    // Unlike DragOver, this removes the files that do not fit, so a mixed drop adds just the
    // matching ones.
    FilterFilesByPresentationType(Files, true, Type);
    if (!Files.empty()) AddFilesFromList(Files, GetKeyboardShiftState());
  }
  TkvBaseSelector::DragDrop(Data, Point);
}

void TkvFileSelector::AddFilesFromList(const std::vector<String>& FileList, TShiftState ShiftState) {
  if (FileList.empty()) return;
  const TkvPresentationType Type = ShownPresentationType();
  if (Type == ptNone) return;
  TStringList Files;
  for (const String& F : FileList) Files.Add(F);
  auto Selected = std::make_unique<TkvBucketList>(std::max<int32_t>(Files.Count(), 16), 8);
  TWaitCursorScope Busy;
  FileBuilder()->AddFiles(Files, Type, *Selected, ShiftState.Contains(ssAlt), UserID());
  // The list that was handed to the file builder goes on to the refresh, which takes over its
  // ownership.
  RefreshDataInline(Selected.release());
}

// Adds the selected items as new slides (DropNew) or puts a single item on DstSlide. Index is the
// caller's insertion position and is moved on past each item handled.
void TkvFileSelector::AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index, bool DropNew,
                                                       TkvSlide* DstSlide) {
  if (!Dst || !FDataSourceFiles) return;
  // The lock is taken before the update starts, and both exits undo them in the reverse order.
  Dst->Lock();
  Dst->BeginUpdate();
  try {
    std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
    // Several items are allowed only as new slides, because one existing slide can take just one
    // of them.
    if (IDs && IDs->Count() > 0 && (IDs->Count() == 1 || DropNew)) {
      TkvSQLDB& DB = *FDataSourceFiles->DB();
      for (int32_t I = 0; I < IDs->Count(); ++I) {
        const int64_t RowID = static_cast<int64_t>(IDs->Items()[I]);
        // An item in error or not ready (being copied, or its file missing) is passed over.
        std::unique_ptr<TkvDataSet> R =
            DB.ExecSQLResultTable(SQLFormat(u"SELECT ready, error_no FROM media WHERE rowid=%d LIMIT 1", {RowID}));
        if (!R->First() || R->GetField(0)->AsInteger() == 0 || R->GetField(1)->AsInteger() != 0) continue;
        if (DropNew)
          TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), Dst->Owner(), DB, RowID, Dst, nullptr, true, Index,
                                                      nullptr, nullptr);
        else if (DstSlide)
          TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), Dst->Owner(), DB, RowID, Dst, DstSlide, false,
                                                      Index, nullptr, nullptr);
        // Items passed over do not advance the position: starting at 3 with three items, one of
        // them not ready, fills 3 and 4 and ends at 5.
        ++Index;
      }
    }
  } catch (...) {
    Dst->EndUpdate();
    Dst->UnLock();
    throw;
  }
  Dst->EndUpdate();
  Dst->UnLock();
}

// Gives the path only for exactly one selected video, image or audio item, since feeds and DVDs
// have no file to show. Errors also give an empty path, so a broken item hides the menu entry
// instead of keeping the menu from opening.
String TkvFileSelector::GetSelectedFilePath() {
  if (SelectedCount() > 1 || !FDataSourceFiles) return String();
  const int32_t Index = SelectedIndex();
  if (Index < 1) return String();
  try {
    const int64_t RowID = FDataSourceFiles->GetRowID(Index);
    const int32_t Type = FDataSourceFiles->GetMediaTypeFromId(RowID);
    if (Type != mtVideo && Type != mtImage && Type != mtAudio) return String();
    std::unique_ptr<TkvShowResource> R(
        TkvPresentationsLoader::MediaDBToResource(GetFileMgr(), *FDataSourceFiles->DB(), RowID));
    // Videos and audio are image resources with a file of their own.
    auto* File = dynamic_cast<TkvImageResource*>(R.get());
    return File ? File->FileName() : String();
  } catch (const Exception&) {
    return String();
  } catch (const std::exception&) {
    return String();
  }
}

void TkvFileSelector::AppendPopupMenuItems(TPopupMenu* PopupMenu) {
  if (!PopupMenu) return;
  // The old helper belongs to an earlier selection, so it is dropped before a new one is made.
  FPropertyHelper.reset();
  TComponent* Owner = PopupMenu->Owner();
  if (FDataSourceFiles) {
    // The menu is reused between openings, so the property items of the last one are deleted
    // first, from the end because each deletion shifts the items after it.
    for (int32_t I = PopupMenu->ItemsCount(); I-- > 0;)
      if (PopupMenu->Items(I)->Tag() == MenuTagProperties) delete PopupMenu->Items(I);
    // Stays at -1 when the menu has no marker item; otherwise the properties go right after it.
    int32_t At = -1;
    for (int32_t I = 0; I < PopupMenu->ItemsCount(); ++I)
      if (PopupMenu->Items(I)->Tag() == MenuTagPropertiesAfter) {
        At = I + 1;
        break;
      }
    FPropertyHelper = std::make_unique<TkvFileSelectorPropertyHelper>(GetFileMgr(), FDataSourceFiles->DB(),
                                                                      GetSelectedWhereSQL(), FSelectedTypes);
    FPropertyHelper->AddMenus(PopupMenu, At, MenuTagProperties, [this](TObject*) { ReselectAfterExpand(nullptr); });
  }
  FPopupMenuFilePath = SelectedCount() <= 1 ? GetSelectedFilePath() : String();
  TMenuItem* Line = nullptr;
  TMenuItem* Open = nullptr;
  // The two entries are found by their tags, so they are created once and only shown or hidden on
  // later openings.
  for (int32_t I = 0; I < PopupMenu->ItemsCount(); ++I) {
    if (PopupMenu->Items(I)->Tag() == MenuTagOpenLocationLine) Line = PopupMenu->Items(I);
    if (PopupMenu->Items(I)->Tag() == MenuTagOpenLocation) Open = PopupMenu->Items(I);
  }
  if (!Line) {
    Line = new TMenuItem(Owner);
    Line->SetText(u"-");
    Line->SetTag(static_cast<NativeInt>(MenuTagOpenLocationLine));
    PopupMenu->AddObject(Line);
  }
  if (!Open) {
    Open = new TMenuItem(Owner);
    Open->SetText(u"&Open File Location");
    Open->SetTag(static_cast<NativeInt>(MenuTagOpenLocation));
    // Posted: the file manager opens after the menu closed.
    Open->OnClick = [this](TObject*) {
      if (MsgHandle()) MsgHandle()->PostMessage(MsgOpenFileLocation, 0, 0);
    };
    PopupMenu->AddObject(Open);
  }
  const bool Visible = !FPopupMenuFilePath.empty();
  Line->SetVisible(Visible);
  Open->SetVisible(Visible);
  TkvBaseSelector::AppendPopupMenuItems(PopupMenu);
}

// Has the selected items examined and pictured anew: their poster frames and thumbnails are
// deleted, and the rows get a new revision.
void TkvFileSelector::RefreshClick(TObject*) {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TlmFileMgr* FM = GetFileMgr();
  const String Where = GetSelectedWhereSQL();
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(WithDelimiter(FM ? FM->DataPath() : FDataPath), ptVideo);
  DB->BeginTransactionImmediate(500);
  try {
    std::unique_ptr<TkvDataSet> UIDs =
        DB->ExecSQLResultTable(SQLFormat(u"SELECT media_uid FROM media WHERE %s;", {Where}));
    for (bool More = UIDs->First(); More; More = UIDs->Next())
      GlobalPosterFrames().DeletePosterFrame(UIDs->GetField(0)->AsString());
    if (FThumbnailBuilder) FThumbnailBuilder->DeleteThumbnails(sttMedia, *IDs);
    // The new revision makes results kept under the old one, such as the transparency in
    // FTransparency, no longer match. The error is cleared and media information is asked for
    // again, but only for types 1, 2 and 5; other selected rows are left alone.
    for (int32_t I = 0; I < IDs->Count(); ++I)
      DB->ExecSQL(
          SQLFormat(u"UPDATE media SET revision=%d, error_no=0, want_mediainfo=1 WHERE rowid=%d AND media_type in (%s)",
                    {GetGlobalGUID()->GetSeq64Int(), static_cast<int64_t>(IDs->Items()[I]), String(u"1, 2, 5")}));
    DB->Commit();
  } catch (...) {
    DB->Rollback();
    // The connection is closed before the exception travels on, so no handler further up runs
    // while it is still open.
    DB.reset();
    throw;
  }
  // Closed before the others are told of the change, so they do not meet this connection when they
  // read the database.
  DB.reset();
  Repaint();
  HelperDataChanged(FM ? FM->ActiveProfileName() : String(), ptVideo, 0);
  if (OnRefreshMediaThumbnails) OnRefreshMediaThumbnails(this);
}

String TkvFileSelector::DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count) {
  return TlmSelectorHelper::DeleteQuestion(CollectionShown, Context, Count, u"item", u"items");
}

bool TkvFileSelector::DoDeleteSelected() {
  if (!CanDelete()) return false;
  const bool CollectionShown = LibraryID() == -1;
  const String Question = DeleteQuestion(CollectionShown, CollectionLoadCtx(), SelectedCount());
  bool WantsDelete = false;
  if (CollectionItemRemoveDlg(Question, mtConfirmation, mbYesNo, 0, CollectionShown, WantsDelete, mrNo) != mrYes)
    return false;
  // Outside a collection, Yes can only mean a permanent delete. Inside one, the dialog's own
  // choice decides between deleting the media and merely taking it out of the collection.
  if (!CollectionShown || WantsDelete)
    DeleteSelectedMedia();
  else
    RemoveSelectedFromCollection();
  // True means that the user confirmed, not that every item is gone: DeleteSelectedMedia may ask
  // again and be declined.
  return true;
}

void TkvFileSelector::RemoveSelectedFromCollection() {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || !FDataSourceFiles) return;
  const std::shared_ptr<const TkvInt64List> All = FDataSourceFiles->GetAllMediaIDs();
  // What removal means depends on the part of the collection on show. In the full view the items
  // become exclusions; among the inclusions or the exclusions they are just taken off that list.
  switch (CollectionLoadCtx()) {
    case clcAll: TkvCollectionLoader::ExcludeCollectionIds(CollectionID(), *IDs, All.get(), FDataPath, lrtMedia); break;
    case clcInclusions:
      TkvCollectionLoader::UnIncludeCollectionIds(CollectionID(), *IDs, All.get(), FDataPath, lrtMedia);
      break;
    case clcExclusions:
      TkvCollectionLoader::UnExcludeCollectionIds(CollectionID(), *IDs, All.get(), FDataPath, lrtMedia);
      break;
  }
}

void TkvFileSelector::DeleteSelectedMedia() {
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TkvFileBuilder6* Builder = FileBuilder();
  // The first attempt respects items that are in use and returns true when nothing stood in its
  // way. Otherwise the user is asked, and only a Yes repeats the call with that check off.
  if (Builder->DeleteFiles(*IDs, ptVideo, true)) return;
  if (TkvMessageDlg::kvMessageDlg(
          u"Some of the items you are trying to delete are still being used.\r\nDo you still want to delete them?",
          mtConfirmation, mbYesNo, 0, mrNo) == mrYes)
    Builder->DeleteFiles(*IDs, ptVideo, false);
}
