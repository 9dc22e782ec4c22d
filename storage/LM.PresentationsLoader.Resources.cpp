/*
 * Moves show resources between objects and the rows of a presentation database. Reading builds an
 * ordered list of data sets: slot 0 is the resource row, slot 1 the row of its kind's table, and
 * later slots depend on the kind. Resource objects receive and fill these sets as a plain vector,
 * so the order of the slots is a contract between both sides. Writing runs the same read with row
 * id 0 to get sets with the right columns, lets the resource fill them, then inserts or updates.
 * The order of writes follows the ids: file or disk row and resource row come before the kind row
 * that refers to them.
 */
#include "LM.PresentationsLoader.h"

#include <cerrno>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

using namespace PresentationsLoaderRows;

// Rows of resource_dvd_pc are read only when their bookmark_os_ver equals this value.
constexpr int32_t kDVDBookmarkVersion = 235405313;  // 0x0E080001
// Narrows the search by title in ReadFeedSets, so that a media row of another type with the same
// title is not taken for the feed.
constexpr int32_t kFeedMediaType = 3;
constexpr int32_t kMediaDBIndex = 3;          // "Media.db"
constexpr int32_t kPresentationsDBIndex = 7;  // "Presentations.db"

// The column lists also decide what is written: a field that AssignTo adds beyond them is marked
// as calculated by KeepOnlyColumns. A new column therefore has to be listed here before it can be
// saved.
const char16_t* const kResourceColumns =
    u"rowid, resource_hash, resource_uid, resource_type, title, author, copyright, description, tags";
const char16_t* const kVideoColumns =
    u"rowid, resource_id, file_id, original_filename, filesize, modified_date, start_pos, end_pos, poster_frame_pos, "
    u"width, height, duration, alpha_channel_mode, video_stream_count, audio_stream_count, video_stream_type, "
    u"audio_stream_type, audio_stream_profile";
const char16_t* const kImageColumns =
    u"rowid, resource_id, file_id, original_filename, filesize, modified_date, width, height";
const char16_t* const kAudioColumns =
    u"rowid, resource_id, file_id, original_filename, filesize, modified_date, start_pos, end_pos, duration, "
    u"video_stream_count, audio_stream_count, video_stream_type, audio_stream_type, audio_stream_profile";
const char16_t* const kDVDColumns =
    u"rowid, resource_id, resource_dvd_disk_id, modified_date, start_pos, end_pos, poster_frame_pos, width, height, "
    u"duration, clip_title, clip_chapter, clip_angle, clip_audio, clip_subpicture, clip_segment_start_pos, "
    u"clip_segment_duration, clip_fps_flag, thumbnail";

// The kind table of a kind and the columns its set carries; nullptr for kinds without one.
struct TKindTable {
  // When this is nullptr, reading stops after slot 0 and writing stops after the resource row.
  const char16_t* Table;
  const char16_t* Columns;
};
// Reading and writing both take the table from here, so a kind added here gets its slot 1 in both
// directions. Two kinds may share a table or a column list, as the build video does with the video
// and the PowerPoint kind with the image.
TKindTable KindTable(TkvShowResourceType Type) {
  switch (Type) {
    case rtVideo:
    case rtBuildVideo: return {u"resource_video", kVideoColumns};
    case rtImage: return {u"resource_image", kImageColumns};
    case rtAudio: return {u"resource_audio", kAudioColumns};
    case rtPowerPoint: return {u"resource_powerpoint", kImageColumns};
    case rtDVD: return {u"resource_dvd", kDVDColumns};
    case rtFeed: return {u"resource_feed", u"rowid, resource_id, modified_date, feed_type, thumbnail"};
    case rtGradient: return {u"resource_gradient", u"rowid, resource_id, angle, transparent"};
    case rtText: return {u"resource_text", u"rowid, resource_id, rtf"};
    case rtColor: return {u"resource_color", u"rowid, resource_id, color"};
    case rtWeb: return {u"resource_web", u"rowid, resource_id, url, remove_scroll_bars"};
    case rtShape: return {u"resource_shape", u"rowid, resource_id, shape_data"};
    case rtBuildVideoControl:
      return {u"resource_buildvideocontrol", u"rowid, resource_id, build_data, video_file_hash"};
    default: return {nullptr, nullptr};
  }
}

// For these kinds slot 2 is a row of the file table and slot 3, if a library is found, a row of
// that library. A DVD is not among them: its slots 2 and 3 hold the disk and the bookmarks.
bool IsFileKind(TkvShowResourceType Type) {
  return Type == rtVideo || Type == rtBuildVideo || Type == rtImage || Type == rtAudio || Type == rtPowerPoint;
}

// A library database of the active profile, reached through DB when it is attached there,
// else through a connection of its own while the holder lives; none when it is missing.
class TLibraryDB {
 public:
  // Leaves FDB null when there is no file manager, no data path or no such file, so a missing
  // library is an ordinary outcome and not an error.
  TLibraryDB(TlmFileMgr* FileMgr, TkvSQLDB& DB, int32_t DBIndex) {
    if (!FileMgr || FileMgr->DataPath().empty()) return;
    const String Path = IncludeTrailingPathDelimiter(FileMgr->DataPath()) + TlmDatabase::DBFileName(DBIndex);
    if (!DB.GetAttachName(Path, false).empty()) {
      FDB = &DB;
    } else if (FileExists(Path)) {
      FOwn = std::make_unique<TkvSQLDB>(Path, true, String());
      FDB = FOwn.get();
    }
  }
  // May be null, so callers test it first. The pointer is either the caller's own DB or the
  // connection in FOwn, and in the second case it must not be used after the holder is gone.
  TkvSQLBase* DB() const { return FDB; }

 private:
  std::unique_ptr<TkvSQLDB> FOwn;
  // Borrowed in both cases; FOwn alone decides whether a connection is closed with the holder.
  TkvSQLBase* FDB = nullptr;
};

// Slots 1 to 3 of a feed: the device rows of its media row on this computer.
void ReadFeedSets(TlmFileMgr* FileMgr, TkvSQLDB& DB, TkvResourceDataSetList& List, String& Title) {
  // Without the media library the list keeps its two sets, so slots 2 and 3 of a feed may be
  // absent.
  TLibraryDB Library(FileMgr, DB, kMediaDBIndex);
  if (!Library.DB()) return;
  TkvSQLBase& L = *Library.DB();
  const String UID = TextOf(List.Items(0), u"resource_uid");
  // Both ids stay 0 when the resource has no uid, and then the two device queries at the end run
  // with LIMIT 0.
  int64_t VideoID = 0, AudioID = 0;
  if (!UID.empty()) {
    std::unique_ptr<TkvDataSet> Media =
        ReadSet(L, SQLFormat(u"SELECT rowid, title FROM media WHERE media_uid=%s LIMIT 1", {QuotedStr(UID)}), false);
    // The title is tried only after the uid has found nothing, so a match by uid wins over another
    // feed with the same title.
    if (Media->RecordCount() == 0)
      Media = ReadSet(L,
                      SQLFormat(u"SELECT rowid, title FROM media WHERE media_type=%d AND title=%s LIMIT 1",
                                {kFeedMediaType, QuotedStr(Title)}),
                      false);
    int64_t MediaID = 0;
    if (Media->RecordCount() > 0) {
      // Title is passed by reference: the library's current title replaces the stored one, and the
      // caller puts it into slot 0.
      Title = TextOf(Media.get(), u"title");
      MediaID = Int64Of(Media.get(), u"rowid");
    }
    std::unique_ptr<TkvDataSet> Feed = ReadSet(
        L, SQLFormat(u"SELECT feed_type, thumbnail FROM media_feed WHERE media_id=%d LIMIT 1", {MediaID}), false);
    // The library's feed type and thumbnail overwrite what the presentation had stored; without a
    // media_feed row the stored values stay.
    if (Feed->RecordCount() > 0) {
      TkvDataSet* Kind = List.Items(1);
      if (TkvField* F = Kind->FindField(u"feed_type"))
        F->SetAsInteger(static_cast<int32_t>(Int64Of(Feed.get(), u"feed_type")));
      TkvField* Src = Feed->FindField(u"thumbnail");
      TkvField* Dst = Kind->FindField(u"thumbnail");
      if (Src && Dst && !Src->IsNull()) {
        // Data is taken over whole only between fields of one type. Otherwise the picture is
        // copied through the bitmaps, and if either field has none the stored thumbnail stays.
        if (Src->FieldType() == Dst->FieldType())
          Dst->TakeData(*Src);
        else if (Src->GetBitmap() && Dst->GetBitmap())
          Dst->GetBitmap()->Assign(*Src->GetBitmap());
      }
    }
    // The link is looked up by computer as well as by media row, so the same feed can lead to
    // different devices on different computers.
    std::unique_ptr<TkvDataSet> Link =
        ReadSet(L,
                SQLFormat(u"SELECT device_video_id, device_audio_id FROM device_link WHERE device_link.media_id=%d AND "
                          u"computer_id=%d LIMIT 1",
                          {MediaID, FileMgr->ComputerRowID()}),
                false);
    VideoID = Int64Of(Link.get(), u"device_video_id");
    AudioID = Int64Of(Link.get(), u"device_audio_id");
  }
  // LIMIT 0 still yields the table's columns, which keeps slots 2 and 3 in place for a resource
  // without a uid.
  const int32_t Limit = UID.empty() ? 0 : 1;
  List.Add(ReadSet(L, SQLFormat(u"SELECT * FROM device_video WHERE rowid=%d LIMIT %d", {VideoID, Limit})));
  List.Add(ReadSet(L, SQLFormat(u"SELECT * FROM device_audio WHERE rowid=%d LIMIT %d", {AudioID, Limit})));
}

// The fields a resource's AssignTo added beyond the columns read are not columns of the table:
// they are left out of the writes.
void KeepOnlyColumns(TkvDataSet& Set, int32_t ColumnCount) {
  // Added fields stand behind the ones read. The resource set is read with nine columns, indexes 0
  // to 8, so marking starts at index 9. Fields the loader itself adds after this call, such as
  // filename in the file row, are not marked and do get written.
  for (int32_t I = ColumnCount; I < Set.FieldCount(); ++I) Set.GetField(I)->SetCalculated(true);
}

void WriteKindSet(TkvSQLBase& DB, TkvDataSet& Set, const String& Table, int64_t ResourceID, bool Existing) {
  // The owner's id is known only once the resource row is written, so it is filled in here and not
  // by AssignTo.
  if (TkvField* F = Set.FindField(u"resource_id")) F->SetAsInt64(ResourceID);
  // An existing row is found by resource_id because the set was read for row id 0 and does not
  // know the rowid of the stored row.
  if (!Existing)
    DB.Insert(Set, Table, u"rowid");
  else
    DB.Update(Set, Table, u"resource_id");
}

// Slot 2's file row: the bare name of FileName and the shared name; a new row (with the hash)
// when RowID is 0, else that row updated. Answers the row id.
int64_t WriteFileRow(TkvSQLBase& DB, TkvDataSet& FileSet, int64_t RowID, const String& FileName,
                     const String& SharedFileName, const String& Hash) {
  // An empty FileName means that the file stays where it lies; the shared name then carries the
  // path. Only the bare name is kept for a file in the media folder, so the folder can be worked
  // out anew on each use.
  FileSet.AddField(u"filename", dtStr)->SetAsString(FileName.empty() ? String() : ExtractFileName(FileName));
  FileSet.AddField(u"shared_filename", dtStr)->SetAsString(SharedFileName);
  if (RowID == 0) {
    FileSet.AddField(u"file_hash", dtStr)->SetAsString(Hash);
    DB.Insert(FileSet, u"file", u"rowid");
    return DB.GetLastInsertRowID();
  }
  // The hash is left out of an update because the row was found by that very hash.
  FileSet.AddField(u"rowid", dtInt64)->SetAsInt64(RowID);
  DB.Update(FileSet, u"file", u"rowid");
  return RowID;
}

// An Err of 0 is reported as EIO, so that the message does not describe a success.
[[noreturn]] void RaiseFileError(const String& Target, int Err) {
  throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {Target, SysErrorMessage(Err ? Err : EIO)}));
}

// Without a file manager there are no folders to express the path by, and it passes through
// unchanged.
String Tokenised(TlmFileMgr* FileMgr, const String& Path) {
  return FileMgr ? AbsolutePathToRelativePath(*FileMgr, Path) : Path;
}

}  // namespace

namespace PresentationsLoaderRows {

// A query with LIMIT 0 returns columns but no record. BlankWhenEmpty then adds one empty record,
// so that a new resource has something to write its values into. First leaves the set on a record
// whenever it has one.
std::unique_ptr<TkvDataSet> ReadSet(TkvSQLBase& DB, const String& SQL, bool BlankWhenEmpty) {
  std::unique_ptr<TkvDataSet> Set = DB.ExecSQLResultTable(SQL);
  if (BlankWhenEmpty && Set->RecordCount() == 0) Set->AddRecord();
  Set->First();
  return Set;
}

// A null set, a missing column and a null value all give 0, which the callers read as "no such
// row".
int64_t Int64Of(TkvDataSet* Set, const String& Name) {
  TkvField* F = Set ? Set->FindField(Name) : nullptr;
  return F && !F->IsNull() ? F->AsInt64() : 0;
}

// Follows the same rule as Int64Of, with an empty string for whatever is absent.
String TextOf(TkvDataSet* Set, const String& Name) {
  TkvField* F = Set ? Set->FindField(Name) : nullptr;
  return F && !F->IsNull() ? F->AsString() : String();
}

}  // namespace PresentationsLoaderRows

// ---------------------------------------------------------------------------
// TkvResourceDataSetList
// ---------------------------------------------------------------------------

TkvResourceDataSetList::TkvResourceDataSetList() = default;
TkvResourceDataSetList::~TkvResourceDataSetList() = default;

// The list owns the set, and its position in the list is its slot number, so the order of the
// calls matters.
void TkvResourceDataSetList::Add(std::unique_ptr<TkvDataSet> Set) { FList.push_back(std::move(Set)); }

// The pointers are borrowed and last no longer than the list. A set's index here equals its slot.
std::vector<TkvDataSet*> TkvResourceDataSetList::Sets() const {
  std::vector<TkvDataSet*> R;
  R.reserve(FList.size());
  for (const auto& S : FList) R.push_back(S.get());
  return R;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

std::unique_ptr<TkvResourceDataSetList> TkvPresentationsLoader::ResourceDBToDataSetList(
    TlmFileMgr* FileMgr, TkvSQLDB& DB, int64_t RowID, TkvShowResourceType ResourceType) {
  auto List = std::make_unique<TkvResourceDataSetList>();
  // Row id 0 asks for the shape of a new resource: with L at 0 the queries that use it return the
  // columns and no stored row.
  const int32_t L = RowID != 0 ? 1 : 0;
  List->Add(
      ReadSet(DB, SQLFormat(u"SELECT %s FROM resource WHERE rowid=%d LIMIT %d", {String(kResourceColumns), RowID, L})));
  TkvDataSet* Res = List->Items(0);
  String Title = TextOf(Res, u"title");
  TkvShowResourceType Type = ResourceType;
  // For a stored resource the kind in its row decides and the ResourceType argument is ignored;
  // the argument counts only when there is no row to ask.
  if (RowID > 0) {
    const int64_t Stored = Int64Of(Res, u"resource_type");
    // A stored ordinal beyond the kinds is no kind.
    Type = Stored >= 0 && Stored <= rtBuildVideo ? static_cast<TkvShowResourceType>(Stored) : rtNone;
  }
  const TKindTable Kind = KindTable(Type);
  // A list with one set is a valid result, so users of slot 1 and above have to check Count or
  // know the kind.
  if (!Kind.Table) return List;
  List->Add(ReadSet(DB, SQLFormat(u"SELECT %s FROM %s WHERE resource_id=%d LIMIT %d",
                                  {String(Kind.Columns), String(Kind.Table), RowID, L})));
  TkvDataSet* KindSet = List->Items(1);

  if (IsFileKind(Type)) {
    // A file id of 0 means that no file is recorded, and the query is cut to LIMIT 0 just as for a
    // new resource.
    const int64_t FileID = Int64Of(KindSet, u"file_id");
    List->Add(
        ReadSet(DB, SQLFormat(u"SELECT rowid, file_hash, filename, shared_filename FROM file WHERE rowid=%d LIMIT %d",
                              {FileID, FileID != 0 ? 1 : 0})));
    // PowerPoint files are kept in the presentations library, the other file kinds in the media
    // library.
    const bool Slides = Type == rtPowerPoint;
    TLibraryDB Library(FileMgr, DB, Slides ? kPresentationsDBIndex : kMediaDBIndex);
    if (Library.DB()) {
      const String Table = Slides ? u"file_item" : u"media";
      const String UID = TextOf(Res, u"resource_uid");
      // The table name also forms the uid column: media gives media_uid and file_item gives
      // file_item_uid. This set is added last, so leaving it out when there is no library moves no
      // other slot.
      List->Add(ReadSet(*Library.DB(),
                        SQLFormat(u"SELECT rowid, path, filename, file_hash, filesize, modified_date FROM %s WHERE "
                                  u"%s_uid=%s LIMIT %d",
                                  {Table, Table, QuotedStr(UID), UID.empty() ? 0 : 1})));
    }
  } else if (Type == rtDVD) {
    // A DVD's slots 2 and 3 are added unconditionally, so the writer can use the disk set without
    // a check.
    const int64_t DiskID = Int64Of(KindSet, u"resource_dvd_disk_id");
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, disk_uid, disk_name FROM resource_dvd_disk WHERE rowid=%d LIMIT %d",
                                    {DiskID, L})));
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, resource_id, segment_bookmark, clip_bookmark, bookmark_os_ver FROM "
                                    u"%s WHERE resource_id=%d AND bookmark_os_ver=%d LIMIT %d",
                                    {String(u"resource_dvd_pc"), RowID, kDVDBookmarkVersion, L})));
  } else if (Type == rtFeed) {
    ReadFeedSets(FileMgr, DB, *List, Title);
    // Slot 0 was read before the library was asked, so a title found there has to be put back into
    // it.
    if (TkvField* F = Res->FindField(u"title")) F->SetAsString(Title);
  } else if (Type == rtGradient) {
    // One record per colour, without a limit. No blank record is added, since it would count as a
    // colour of its own.
    List->Add(ReadSet(DB,
                      SQLFormat(u"SELECT rowid, resource_id, color_from, color_to, percent_from, percent_to, ramp FROM "
                                u"resource_gradient_color WHERE resource_id=%d",
                                {RowID}),
                      false));
  }
  return List;
}

TkvShowResource* TkvPresentationsLoader::ResourceDBToResource(TlmFileMgr* FileMgr, TkvSQLDB& DB, int64_t RowID,
                                                              const String& MediaPath, const String& MediaPathAlt) {
  // The kind argument is only a placeholder, because a positive RowID makes the reader take the
  // kind from the row.
  std::unique_ptr<TkvResourceDataSetList> List = ResourceDBToDataSetList(FileMgr, DB, RowID, rtNone);
  TkvDataSet* Res = List->Items(0);
  // A missing row shows up as a blank record whose rowid reads as 0, so this test stands for "not
  // found".
  if (Int64Of(Res, u"rowid") == 0) return nullptr;
  const int64_t Stored = Int64Of(Res, u"resource_type");
  // The reader turns such an ordinal into rtNone for itself only; the raw value is read again here
  // and has to be checked before the cast.
  if (Stored < 0 || Stored > rtBuildVideo) return nullptr;
  std::unique_ptr<TkvShowResource> R(
      CreateResource(static_cast<TkvShowResourceType>(Stored), TextOf(Res, u"resource_uid")));
  if (!R) return nullptr;
  R->Assign(FileMgr, List->Sets(), false, &DB, MediaPath, MediaPathAlt);
  R->SetRowID(RowID);
  // The caller becomes the owner. Up to this point the smart pointer frees the resource if Assign
  // throws.
  return R.release();
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

int64_t TkvPresentationsLoader::ResourceToDB(TlmFileMgr* FileMgr, TkvSQLDB& DB, TkvShowResource* Resource,
                                             bool StandAloneDB) {
  if (!Resource) return 0;
  const TkvShowResourceType Type = Resource->ResourceType();
  // One row per content: the hash, and with it the uid and kind it covers, so that two
  // resources whose 32-bit hashes collide keep rows of their own.
  const auto SignedHash = [&] { return static_cast<int32_t>(Resource->ResourceHash()); };
  // The hash is compared and stored as a signed 32-bit number: 4294967295 becomes -1. The lambda
  // asks the resource anew on each call, which matters further down once its file name has
  // changed.
  const int64_t Existing = DB.ExecSQLResultInt(
      SQLFormat(u"SELECT rowid FROM resource WHERE resource_hash=%d AND resource_uid=%s AND resource_type=%d LIMIT 1",
                {SignedHash(), QuotedStr(Resource->UID()), static_cast<int32_t>(Type)}));

  // Existing is not passed here: the sets start blank, and the stored row is overwritten with what
  // the resource holds now.
  std::unique_ptr<TkvResourceDataSetList> List = ResourceDBToDataSetList(FileMgr, DB, 0, Type);
  std::vector<int32_t> Columns;
  // The field counts must be taken before AssignTo runs, because afterwards added fields can no
  // longer be told from the columns read.
  for (int32_t I = 0; I < List->Count(); ++I) Columns.push_back(List->Items(I)->FieldCount());
  Resource->AssignTo(List->Sets(), false, &DB, nullptr);
  for (int32_t I = 0; I < List->Count(); ++I) KeepOnlyColumns(*List->Items(I), Columns[static_cast<size_t>(I)]);
  TkvDataSet* Res = List->Items(0);
  Res->AddField(u"resource_hash", dtInt64)->SetAsInt64(SignedHash());

  auto* FileBacked = dynamic_cast<TkvImageResource*>(Resource);
  // The file has to be settled before the kind row is written, because that row stores file_id.
  // The count check makes sure that slot 2 exists.
  if (FileBacked && Type != rtDVD && !FileBacked->FileHash().empty() && List->Count() > 2) {
    TkvDataSet* KindSet = List->Items(1);
    TkvDataSet* FileSet = List->Items(2);
    const String Hash = FileBacked->FileHash();
    const String FileName = FileBacked->FileName();
    // File rows are shared by content: two resources with the same file hash end up with the same
    // file_id.
    std::unique_ptr<TkvDataSet> Found = ReadSet(
        DB,
        SQLFormat(u"SELECT rowid, filename, shared_filename FROM file WHERE file_hash=%s LIMIT 1", {QuotedStr(Hash)}),
        false);
    int64_t FileID = Int64Of(Found.get(), u"rowid");
    // With neither flag set the file is used where it lies. A stand-alone database then gets a row
    // holding only the path; otherwise no row is created, and file_id is set only if one was
    // found.
    if (!FileBacked->CopyFile() && !FileBacked->MoveFile()) {
      if (FileID == 0 && StandAloneDB)
        FileID = WriteFileRow(DB, *FileSet, 0, String(), Tokenised(FileMgr, FileName), Hash);
    } else {
      // A stand-alone database keeps its files in a media folder beside itself. Without that and
      // without a file manager the folder is empty, and the tests below then store nothing.
      const String MediaFolder = StandAloneDB
                                     ? ExtractFilePath(DB.DBFileName()) + u"media/"
                                     : (FileMgr ? IncludeTrailingPathDelimiter(FileMgr->MediaDataPath()) : String());
      String Stored;
      // Starts as true so that a row whose name is not bare, or for which there is no media
      // folder, is handled like a row whose file is gone.
      bool Missing = true;
      if (FileID != 0) {
        const String Name = TextOf(Found.get(), u"filename");
        // A stored name from elsewhere is joined to the media folder only when it is bare.
        if (IsBareFileName(Name) && !MediaFolder.empty()) {
          Stored = MediaFolder + Name;
          Missing = !FileOrFolderExists(Stored);
        }
      }
      String Used = Stored;
      bool LibraryFile = false;
      // A file is stored when its content is unknown or when the row is there but its file is not.
      // In the second case the row is repaired, not duplicated.
      if (FileID == 0 || Missing) {
        const String TokenPath = Tokenised(FileMgr, FileName);
        // rptNone means that the path matched no known folder. A file under one of those is not
        // copied into the media folder.
        if (GetRelativePathType(TokenPath) == rptNone && !MediaFolder.empty()) {
          ForceDirectories(MediaFolder);
          const String Target = UniqueFileName(MediaFolder, String(), ExtractFileExt(FileName));
          if (FileExists(FileName)) {
            // If both flags are set, copying wins and the source stays in place.
            const bool Done = FileBacked->CopyFile() ? CopyFileWithProgress(FileName, Target, nullptr)
                                                     : MoveFileReplace(FileName, Target);
            if (!Done) RaiseFileError(Target, errno);
          }
          // With FileID 0 a row is inserted. With, say, 12 whose file was missing, row 12 gets the
          // new name, and other resources that refer to 12 find the file again.
          FileID = WriteFileRow(DB, *FileSet, FileID, Target, String(), Hash);
          Used = Target;
        } else {
          LibraryFile = true;
        }
      } else if (FileBacked->OrgFileName().empty() && !StandAloneDB) {
        // The content was already stored and the resource names no original, so the stored file's
        // own path is recorded as the original.
        KindSet->AddField(u"original_filename", dtStr)->SetAsString(Tokenised(FileMgr, Stored));
      }
      if (FileBacked->UpdatePath()) {
        // A file under a library folder is used where it lies: its name stays.
        if (!LibraryFile) {
          FileBacked->SetFileName(Used);
          FileBacked->SetOrgFileName(TextOf(KindSet, u"original_filename"));
        }
        // Clearing the flags keeps a second save of the same object from copying or moving the
        // file again.
        FileBacked->SetCopyFile(false);
        FileBacked->SetMoveFile(false);
        FileBacked->SetUpdatePath(false);
      }
      // The hash is read again because the file name may just have been set, and the row should
      // carry the value the resource reports now.
      Res->AddField(u"resource_hash", dtInt64)->SetAsInt64(SignedHash());
    }
    // Without a file row the field is left as AssignTo set it.
    if (FileID > 0) KindSet->AddField(u"file_id", dtInt64)->SetAsInt64(FileID);
  }

  int64_t ResourceID;
  if (Existing == 0) {
    DB.Insert(*Res, u"resource", u"rowid");
    ResourceID = DB.GetLastInsertRowID();
  } else {
    // The blank set has no rowid of its own, so the stored one is supplied as the key for the
    // update.
    Res->AddField(u"rowid", dtInt64)->SetAsInt64(Existing);
    DB.Update(*Res, u"resource", u"rowid");
    ResourceID = Existing;
  }

  const TKindTable Kind = KindTable(Type);
  // For kinds without a table of their own the resource row is the whole record.
  if (!Kind.Table || List->Count() < 2) return ResourceID;
  TkvDataSet* KindSet = List->Items(1);
  switch (Type) {
    case rtDVD: {
      TkvDataSet* Disk = List->Items(2);
      String DiskUID;
      if (auto* Video = dynamic_cast<TkvVideoResource*>(Resource); Video && Video->DVDClipProps())
        DiskUID = Video->DVDClipProps()->DVDClipDiskUID();
      // Disks are shared by uid: several clips of one disk refer to a single row, which is
      // refreshed on each save.
      int64_t DiskID = DB.ExecSQLResultInt(
          SQLFormat(u"SELECT rowid FROM resource_dvd_disk WHERE disk_uid=%s", {QuotedStr(DiskUID)}));
      if (DiskID == 0) {
        DB.Insert(*Disk, u"resource_dvd_disk", u"rowid");
        DiskID = DB.GetLastInsertRowID();
      } else {
        Disk->AddField(u"rowid", dtInt64)->SetAsInt64(DiskID);
        DB.Update(*Disk, u"resource_dvd_disk", u"rowid");
      }
      // This has to follow the insert or update above, since a new disk has no id before that.
      KindSet->AddField(u"resource_dvd_disk_id", dtInt64)->SetAsInt64(DiskID);
      WriteKindSet(DB, *KindSet, u"resource_dvd", ResourceID, Existing != 0);
      if (List->Count() > 3) WriteKindSet(DB, *List->Items(3), u"resource_dvd_pc", ResourceID, Existing != 0);
      break;
    }
    case rtGradient: {
      WriteKindSet(DB, *KindSet, u"resource_gradient", ResourceID, Existing != 0);
      // The number of colours may have changed. Going from five to three by updates would leave
      // two old rows behind, so all are deleted and the current ones inserted.
      DB.ExecSQL(SQLFormat(u"DELETE FROM resource_gradient_color WHERE resource_id=%d", {ResourceID}));
      if (List->Count() < 3) break;
      TkvDataSet* Colors = List->Items(2);
      // Record numbers start at 1. Field index 0 is rowid, which the inner loop skips so that each
      // inserted colour gets a new one.
      for (int32_t I = 1; I <= Colors->RecordCount(); ++I) {
        Colors->SetRecNo(I);
        for (int32_t F = 1; F < Colors->FieldCount(); ++F) Colors->GetField(F)->SetModified(true);
        // Existing is passed as false even for a stored resource, because its colour rows have
        // just been deleted.
        WriteKindSet(DB, *Colors, u"resource_gradient_color", ResourceID, false);
      }
      break;
    }
    default: WriteKindSet(DB, *KindSet, Kind.Table, ResourceID, Existing != 0); break;
  }
  return ResourceID;
}
