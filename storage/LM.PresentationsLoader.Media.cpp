// The media library's rows ("Media.db"): a media item read into its record sets or a show
// resource, a media file described as a resource, and the sets or an element's media written
// back, with the disc rows and the per-computer device rows of feeds.
#include <memory>
#include <set>
#include <vector>

#include "KV.DataSet.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kDVDBookmarkVersion = 235405313;  // 0x0E080001, the version of the bookmark streams

using namespace PresentationsLoaderRows;

// A stored media type beyond the kinds is no kind.
TkvMediaType StoredMediaType(int64_t Value) {
  return Value >= mtNone && Value <= mtAudio ? static_cast<TkvMediaType>(Value) : mtNone;
}

int64_t ComputerRowID() {
  TlmFileMgr* FM = GetFileMgr();
  return FM ? FM->ComputerRowID() : 0;
}

TkvDataSet* Slot(TkvResourceDataSetList& List, int32_t Index) {
  if (Index < 0 || Index >= List.Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return List.Items(Index);
}

// While it lives, the fields of Set that are no columns of Table (what a resource's AssignTo
// keeps beside the columns, such as "resource_filename") are left out of the writes; their
// state comes back afterwards.
class TTableColumnsOnly {
 public:
  TTableColumnsOnly(TkvSQLBase& DB, TkvDataSet& Set, const String& Table) {
    std::unique_ptr<TkvDataSet> Columns = DB.ExecSQLResultTable(SQLFormat(u"SELECT * FROM %s LIMIT 0", {Table}));
    std::set<String> Names;
    for (int32_t I = 0; I < Columns->FieldCount(); ++I) Names.insert(LowerCase(Columns->GetField(I)->FieldName()));
    for (int32_t I = 0; I < Set.FieldCount(); ++I) {
      TkvField* F = Set.GetField(I);
      const String Name = LowerCase(F->FieldName());
      if (F->Calculated() || Name == u"rowid" || Names.count(Name) != 0) continue;
      F->SetCalculated(true);
      FLeftOut.push_back(F);
    }
  }
  ~TTableColumnsOnly() {
    for (TkvField* F : FLeftOut) F->SetCalculated(false);
  }
  TTableColumnsOnly(const TTableColumnsOnly&) = delete;
  TTableColumnsOnly& operator=(const TTableColumnsOnly&) = delete;

 private:
  std::vector<TkvField*> FLeftOut;
};

// Inserts the current record of Set into Table and answers the new row id, which Set's "rowid"
// then holds. A record without a value to write is inserted with the table's defaults.
int64_t InsertRow(TkvSQLBase& DB, TkvDataSet& Set, const String& Table) {
  TTableColumnsOnly Columns(DB, Set, Table);
  Set.AddField(u"rowid", dtInt64);
  bool Any = false;
  for (int32_t I = 0; I < Set.FieldCount() && !Any; ++I) {
    TkvField* F = Set.GetField(I);
    Any = F->Modified() && !F->Calculated();
  }
  // A NULL "rowid" lets the engine choose the row id.
  if (!Any) Set.AddField(u"rowid", dtInt64)->Clear();
  DB.Insert(Set, Table, u"rowid");
  return Int64Of(&Set, u"rowid");
}

// Updates the row of Table whose KeyField is the key value Set holds.
void UpdateRow(TkvSQLBase& DB, TkvDataSet& Set, const String& Table, const String& KeyField) {
  TTableColumnsOnly Columns(DB, Set, Table);
  DB.Update(Set, Table, KeyField);
}

void SetRowID(TkvDataSet& Set, int64_t RowID) { Set.AddField(u"rowid", dtInt64)->SetAsInt64(RowID); }

// A NULL (or missing) option column of the media row becomes 0.
void DefaultToZero(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  if (F && !F->IsNull()) return;
  Set.AddField(Name, dtInt)->SetAsInteger(0);
}

// A feed's device row: kept (updated, or inserted when ID is 0) while its uid is not empty,
// else the row ID names is deleted. Answers the device row id (0: none).
int64_t WriteDeviceRow(TkvSQLBase& DB, TkvDataSet& Set, const String& Table, int64_t ID) {
  if (!TextOf(&Set, u"device_uid").empty()) {
    if (ID != 0) {
      SetRowID(Set, ID);
      UpdateRow(DB, Set, Table, u"rowid");
      return ID;
    }
    return InsertRow(DB, Set, Table);
  }
  if (ID != 0) DB.ExecSQL(SQLFormat(u"DELETE FROM %s WHERE rowid=%d", {Table, ID}));
  return 0;
}

void SetIDOrNull(TkvDataSet& Set, const String& Name, int64_t ID) {
  TkvField* F = Set.AddField(Name, dtInt64);
  if (ID != 0)
    F->SetAsInt64(ID);
  else
    F->Clear();
}

}  // namespace

String TkvPresentationsLoader::GetMediaSQL() {
  return u"SELECT rowid, media_type, media_uid, title, author, copyright, description, tags, folder, path, filename, "
         u"file_hash, filesize, modified_date, vendor_id, aspect_type, width, height, start_pos, end_pos, "
         u"poster_frame_pos, duration, mute, volume, repeating_type, alpha_channel_mode, video_stream_count, "
         u"audio_stream_count, video_stream_type, audio_stream_type, audio_stream_profile, usage_type, "
         u"layout_revision, revision FROM media";
}

std::unique_ptr<TkvDataSet> TkvPresentationsLoader::MediaDBToDataSet(TkvSQLBase& DB, int64_t RowID) {
  return DB.ExecSQLResultTable(SQLFormat(GetMediaSQL() + u" WHERE rowid=%d LIMIT %d", {RowID, RowID != 0 ? 1 : 0}));
}

std::unique_ptr<TkvResourceDataSetList> TkvPresentationsLoader::MediaDBToResourceDataSetList(TkvSQLBase& DB,
                                                                                             int64_t RowID,
                                                                                             TkvMediaType MediaType) {
  auto List = std::make_unique<TkvResourceDataSetList>();
  const int32_t L = RowID != 0 ? 1 : 0;
  std::unique_ptr<TkvDataSet> Media = MediaDBToDataSet(DB, RowID);
  if (Media->RecordCount() == 0) Media->AddRecord();
  Media->First();
  List->Add(std::move(Media));
  TkvMediaType Type = MediaType;
  if (RowID > 0) Type = StoredMediaType(Int64Of(List->Items(0), u"media_type"));
  if (Type == mtDVD) {
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, media_id, dvd_disk_id, clip_title, clip_chapter, clip_angle, "
                                    u"clip_audio, clip_subpicture, clip_segment_start_pos, clip_segment_duration, "
                                    u"clip_fps_flag, thumbnail FROM media_dvd WHERE media_id=%d LIMIT %d",
                                    {RowID, L})));
    const int64_t DiskID = Int64Of(List->Items(1), u"dvd_disk_id");
    List->Add(ReadSet(
        DB, SQLFormat(u"SELECT rowid, disk_uid, disk_name FROM dvd_disk WHERE rowid=%d LIMIT %d", {DiskID, L})));
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, media_id, segment_bookmark, clip_bookmark, bookmark_os_ver FROM "
                                    u"%s WHERE media_id=%d AND bookmark_os_ver=%d LIMIT %d",
                                    {String(u"dvd_pc"), RowID, kDVDBookmarkVersion, L})));
  } else if (Type == mtFeed) {
    List->Add(ReadSet(
        DB, SQLFormat(u"SELECT rowid, media_id, feed_type, thumbnail FROM media_feed WHERE media_id=%d LIMIT %d",
                      {RowID, L})));
    int64_t VideoID = 0, AudioID = 0;
    {
      std::unique_ptr<TkvDataSet> Link = DB.ExecSQLResultTable(
          SQLFormat(u"SELECT device_video_id, device_audio_id FROM device_link WHERE media_id=%d AND computer_id=%d "
                    u"LIMIT %d",
                    {RowID, ComputerRowID(), L}));
      if (Link->RecordCount() > 0) {
        Link->First();
        VideoID = Int64Of(Link.get(), u"device_video_id");
        AudioID = Int64Of(Link.get(), u"device_audio_id");
      }
    }
    List->Add(ReadSet(DB, SQLFormat(u"SELECT * FROM device_video WHERE rowid=%d LIMIT %d", {VideoID, L})));
    List->Add(ReadSet(DB, SQLFormat(u"SELECT * FROM device_audio WHERE rowid=%d LIMIT %d", {AudioID, L})));
  }
  return List;
}

TkvShowResource* TkvPresentationsLoader::MediaDBToResource(TlmFileMgr* lmFileMgr, TkvSQLiteDB& DB, int64_t RowID) {
  std::unique_ptr<TkvResourceDataSetList> List = MediaDBToResourceDataSetList(DB, RowID, mtNone);
  TkvDataSet* Media = List->Items(0);
  if (Int64Of(Media, u"rowid") == 0) return nullptr;
  const TkvShowResourceType Kind = MediaTypeToShowResourceType(StoredMediaType(Int64Of(Media, u"media_type")));
  std::unique_ptr<TkvShowResource> R(CreateResource(Kind, TextOf(Media, u"media_uid")));
  if (!R) return nullptr;
  R->Assign(lmFileMgr, List->Sets(), true, &DB, String(), String());
  return R.release();
}

TkvShowResource* TkvPresentationsLoader::MediaFileToResource(TlmFileMgr* lmFileMgr, TkvSQLiteDB* DB,
                                                             const String& FileName, TkvMediaType MediaType) {
  // The library is not touched: the file alone describes the resource.
  (void)lmFileMgr;
  (void)DB;
  if (MediaType != mtVideo && MediaType != mtImage && MediaType != mtAudio) return nullptr;
  const String Path = ResolveLinkOrAlias(FileName, false);
  if (Path.empty()) return nullptr;
  TkvFileSearch Search(Path, kvFileAttrAnyFile);
  if (!Search.Found()) return nullptr;
  std::unique_ptr<TkvShowResource> R(CreateResource(MediaTypeToShowResourceType(MediaType), NewGUIDString()));
  auto* File = dynamic_cast<TkvImageResource*>(R.get());
  if (!File) return nullptr;
  File->SetTitle(ChangeFileExt(ExtractFileName(Path), String()));
  File->SetOrgFileName(Path);
  File->SetFileSize(Search.Size());
  File->SetModifiedDate(Search.TimeStamp());
  // Two values of the sequence, one after the other.
  const int64_t LayoutRev = GetGlobalGUID()->GetSeq64Int();
  const int64_t Revision = GetGlobalGUID()->GetSeq64Int();
  File->SetLayoutRev(LayoutRev);
  File->SetRevision(Revision);
  return R.release();
}

int64_t TkvPresentationsLoader::DataSetListToMediaDB(TkvSQLBase& DB, TkvResourceDataSetList& DataSetList, int64_t RowID,
                                                     TkvMediaType MediaType) {
  TkvDataSet& Media = *Slot(DataSetList, 0);
  const bool Kind = MediaType >= mtVideo && MediaType <= mtAudio;
  if (Kind) DefaultToZero(Media, u"usage_type");
  if (Kind && MediaType != mtAudio) DefaultToZero(Media, u"aspect_type");
  if (Kind && MediaType != mtImage) DefaultToZero(Media, u"repeating_type");

  int64_t MediaID;
  if (RowID != 0) {
    SetRowID(Media, RowID);
    UpdateRow(DB, Media, u"media", u"rowid");
    MediaID = RowID;
  } else {
    MediaID = InsertRow(DB, Media, u"media");
  }

  if (MediaType == mtDVD) {
    TkvDataSet& Clip = *Slot(DataSetList, 1);
    TkvDataSet& Disk = *Slot(DataSetList, 2);
    TkvDataSet& Bookmarks = *Slot(DataSetList, 3);
    int64_t DiskID = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM dvd_disk WHERE disk_uid=%s LIMIT 1", {QuotedStr(TextOf(&Disk, u"disk_uid"))}));
    if (DiskID == 0) {
      DiskID = InsertRow(DB, Disk, u"dvd_disk");
    } else {
      SetRowID(Disk, DiskID);
      UpdateRow(DB, Disk, u"dvd_disk", u"rowid");
    }
    Clip.AddField(u"media_id", dtInt64)->SetAsInt64(MediaID);
    Clip.AddField(u"dvd_disk_id", dtInt64)->SetAsInt64(DiskID);
    if (RowID == 0)
      InsertRow(DB, Clip, u"media_dvd");
    else
      UpdateRow(DB, Clip, u"media_dvd", u"media_id");
    const int64_t PC = DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s WHERE media_id=%d AND bookmark_os_ver=%d",
                                                     {String(u"dvd_pc"), MediaID, kDVDBookmarkVersion}));
    Bookmarks.AddField(u"media_id", dtInt64)->SetAsInt64(MediaID);
    Bookmarks.AddField(u"bookmark_os_ver", dtInt)->SetAsInteger(kDVDBookmarkVersion);
    if (PC == 0) {
      InsertRow(DB, Bookmarks, u"dvd_pc");
    } else {
      SetRowID(Bookmarks, PC);
      UpdateRow(DB, Bookmarks, u"dvd_pc", u"rowid");
    }
  } else if (MediaType == mtFeed) {
    TkvDataSet& Feed = *Slot(DataSetList, 1);
    TkvDataSet& Video = *Slot(DataSetList, 2);
    TkvDataSet& Audio = *Slot(DataSetList, 3);
    const int64_t FeedID =
        DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM media_feed WHERE media_id=%d LIMIT 1", {MediaID}));
    Feed.AddField(u"media_id", dtInt64)->SetAsInt64(MediaID);
    if (FeedID == 0) {
      InsertRow(DB, Feed, u"media_feed");
    } else {
      SetRowID(Feed, FeedID);
      UpdateRow(DB, Feed, u"media_feed", u"media_id");
    }
    const int64_t Computer = ComputerRowID();
    std::unique_ptr<TkvDataSet> Link = ReadSet(
        DB, SQLFormat(u"SELECT rowid, media_id, computer_id, device_video_id, device_audio_id FROM device_link WHERE "
                      u"media_id=%d AND computer_id=%d LIMIT 1",
                      {MediaID, Computer}));
    const int64_t VideoID = WriteDeviceRow(DB, Video, u"device_video", Int64Of(Link.get(), u"device_video_id"));
    const int64_t AudioID = WriteDeviceRow(DB, Audio, u"device_audio", Int64Of(Link.get(), u"device_audio_id"));
    SetIDOrNull(*Link, u"device_video_id", VideoID);
    SetIDOrNull(*Link, u"device_audio_id", AudioID);
    Link->AddField(u"media_id", dtInt64)->SetAsInt64(MediaID);
    Link->AddField(u"computer_id", dtInt64)->SetAsInt64(Computer);
    if (Int64Of(Link.get(), u"rowid") == 0)
      InsertRow(DB, *Link, u"device_link");
    else
      UpdateRow(DB, *Link, u"device_link", u"rowid");
  }
  return MediaID;
}

int64_t TkvPresentationsLoader::PainterToMediaDB(TkvSQLiteDB& DB, TkvElementPainter* Painter) {
  TkvShowResource* Resource = Painter ? Painter->Resource() : nullptr;
  if (!Resource) return 0;
  const TkvShowResourceType Kind = Resource->ResourceType();
  if (Kind != rtVideo && Kind != rtImage && Kind != rtFeed && Kind != rtDVD && Kind != rtAudio) return 0;
  const int64_t Existing =
      DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM media WHERE media_uid=%s", {QuotedStr(Resource->UID())}));
  const TkvMediaType MediaType = ShowResourceTypeToMediaType(Kind);
  std::unique_ptr<TkvResourceDataSetList> List = MediaDBToResourceDataSetList(DB, 0, MediaType);
  Resource->AssignTo(List->Sets(), true, &DB, Painter);
  return DataSetListToMediaDB(DB, *List, Existing, MediaType);
}

void InitPresentationsLoaderMedia() noexcept {
  TkvPresentationsLoaderOps::RegisterMediaDBToResource(
      [](TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID) -> TkvShowResource* {
        return DB ? TkvPresentationsLoader::MediaDBToResource(FileMgr, *DB, RowID) : nullptr;
      });
}
