// The media library's rows ("Media.db"): a media item read into its record sets or a show
// resource, a media file described as a resource, and the sets or an element's media written
// back, with the disc rows and the per-computer device rows of feeds. Then what is made of
// them: presentations built around a resource (the web presentation, copies, themes, slide
// media replaced), media rows put into presentations, onto slides and into stored
// presentations, library items loaded, and one presentation's slides inserted into another.
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.DataSet.h"
#include "KV.Devices.Video.Props.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.MediaDetailInfo.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementAudio.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideElementWeb.h"
#include "LM.TokenData.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

using loaderscopes::TLoadScope;
using loaderscopes::TPairLock;
using TMediaTransaction = loaderscopes::TTransaction;

constexpr int32_t kDVDBookmarkVersion = 235405313;  // 0x0E080001, the version of the bookmark streams

using namespace PresentationsLoaderRows;

// A stored media type beyond the kinds is no kind.
TkvMediaType StoredMediaType(int64_t Value) {
  // The range is tested on the 64-bit value before the cast, so a large stored number cannot wrap
  // round into a valid kind.
  return Value >= mtNone && Value <= mtAudio ? static_cast<TkvMediaType>(Value) : mtNone;
}

// The row id of the computer the program runs on, under which a feed's device link is read and
// written. Without a file manager it is 0, and links are then looked up and stored under computer
// 0.
int64_t ComputerRowID() {
  TlmFileMgr* FM = GetFileMgr();
  return FM ? FM->ComputerRowID() : 0;
}

// The writer asks for its sets by position through this check, so a list built for another kind,
// and therefore too short, raises EListError instead of reading past its end.
TkvDataSet* Slot(TkvResourceDataSetList& List, int32_t Index) {
  if (Index < 0 || Index >= List.Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return List.Items(Index);
}

// While it lives, the fields of Set that are no columns of Table (what a resource's AssignTo
// keeps beside the columns, such as "resource_filename") are left out of the writes; their
// state comes back afterwards.
class TTableColumnsOnly {
 public:
  // The LIMIT 0 query brings no rows, only the table's column names, which are compared without
  // regard to case. A field that is already calculated is passed over and not remembered, so the
  // destructor does not switch it on. "rowid" is exempt because a SELECT * need not list it
  // although the writes use it. Set and its fields must outlive this object, since it keeps plain
  // pointers to them.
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
  // The scope above has already marked the fields that are no columns as calculated, so only a
  // modified field the table really has counts as a value to write.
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
  // KeyField must hold its value in Set before the call. Most rows here are found by "rowid"; the
  // side rows that belong to one media item are found by "media_id".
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
  // Example: the link names row 7. With a uid in Set, row 7 is updated and 7 comes back; with an
  // empty uid, row 7 is deleted and 0 comes back, which the caller stores as NULL in the link.
  // With ID 0 and a uid, a new row is inserted; with neither, nothing is written. The id given
  // here replaces whatever "rowid" Set held before.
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

// 0 stands for "no device row" in this code, and the link stores that as NULL and not as an id.
void SetIDOrNull(TkvDataSet& Set, const String& Name, int64_t ID) {
  TkvField* F = Set.AddField(Name, dtInt64);
  if (ID != 0)
    F->SetAsInt64(ID);
  else
    F->Clear();
}

}  // namespace

// The text ends after the table name so that callers can append their own WHERE. It goes through
// SQLFormat together with that addition, so a percent sign put in here would be read as a
// placeholder.
String TkvPresentationsLoader::GetMediaSQL() {
  return u"SELECT rowid, media_type, media_uid, title, author, copyright, description, tags, folder, path, filename, "
         u"file_hash, filesize, modified_date, vendor_id, aspect_type, width, height, start_pos, end_pos, "
         u"poster_frame_pos, duration, mute, volume, repeating_type, alpha_channel_mode, video_stream_count, "
         u"audio_stream_count, video_stream_type, audio_stream_type, audio_stream_profile, usage_type, "
         u"layout_revision, revision FROM media";
}

// Row id 0 turns into LIMIT 0: the result then has all the columns but no record, which serves as
// the empty form for a media item that is not stored yet.
std::unique_ptr<TkvDataSet> TkvPresentationsLoader::MediaDBToDataSet(TkvSQLBase& DB, int64_t RowID) {
  return DB.ExecSQLResultTable(SQLFormat(GetMediaSQL() + u" WHERE rowid=%d LIMIT %d", {RowID, RowID != 0 ? 1 : 0}));
}

std::unique_ptr<TkvResourceDataSetList> TkvPresentationsLoader::MediaDBToResourceDataSetList(TkvSQLBase& DB,
                                                                                             int64_t RowID,
                                                                                             TkvMediaType MediaType) {
  // The position in the list is the contract with DataSetListToMediaDB. Slot 0 is the media row; a
  // DVD adds clip, disc and bookmarks as 1, 2 and 3; a feed adds feed, video device and audio
  // device as 1, 2 and 3. Other kinds have slot 0 alone. With RowID 0 each query gets LIMIT 0, so
  // the same layout comes back as a blank form.
  auto List = std::make_unique<TkvResourceDataSetList>();
  const int32_t L = RowID != 0 ? 1 : 0;
  std::unique_ptr<TkvDataSet> Media = MediaDBToDataSet(DB, RowID);
  // A missing row becomes one blank record, so that code reading or filling slot 0 has a current
  // record to work on. Whoever needs to know whether the row exists must therefore look at "rowid"
  // and not at the record count.
  if (Media->RecordCount() == 0) Media->AddRecord();
  Media->First();
  List->Add(std::move(Media));
  TkvMediaType Type = MediaType;
  // For a stored row its own media_type decides which side sets follow, and the MediaType argument
  // is ignored. The argument matters for the blank form, where there is no row to ask.
  if (RowID > 0) Type = StoredMediaType(Int64Of(List->Items(0), u"media_type"));
  if (Type == mtDVD) {
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, media_id, dvd_disk_id, clip_title, clip_chapter, clip_angle, "
                                    u"clip_audio, clip_subpicture, clip_segment_start_pos, clip_segment_duration, "
                                    u"clip_fps_flag, thumbnail FROM media_dvd WHERE media_id=%d LIMIT %d",
                                    {RowID, L})));
    // The disc is reached through the clip row, so the clip set has to be in slot 1 before this
    // line runs. Several clips can name the same disc.
    const int64_t DiskID = Int64Of(List->Items(1), u"dvd_disk_id");
    List->Add(ReadSet(
        DB, SQLFormat(u"SELECT rowid, disk_uid, disk_name FROM dvd_disk WHERE rowid=%d LIMIT %d", {DiskID, L})));
    // Bookmarks are kept per bookmark version, and only the row of the version this code writes is
    // read. Rows stored under another version are left alone.
    List->Add(ReadSet(DB, SQLFormat(u"SELECT rowid, media_id, segment_bookmark, clip_bookmark, bookmark_os_ver FROM "
                                    u"%s WHERE media_id=%d AND bookmark_os_ver=%d LIMIT %d",
                                    {String(u"dvd_pc"), RowID, kDVDBookmarkVersion, L})));
  } else if (Type == mtFeed) {
    List->Add(ReadSet(
        DB, SQLFormat(u"SELECT rowid, media_id, feed_type, thumbnail FROM media_feed WHERE media_id=%d LIMIT %d",
                      {RowID, L})));
    // A feed's devices differ from computer to computer, so their row ids come from the link
    // between this media item and this computer. Without a link both ids stay 0, and the two
    // device queries below look for row 0.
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

// Answers a new resource that the caller owns, or nullptr when the row does not exist or its
// stored type has no resource class. The type argument passed on is mtNone because the stored row
// decides the type.
TkvShowResource* TkvPresentationsLoader::MediaDBToResource(TlmFileMgr* lmFileMgr, TkvSQLiteDB& DB, int64_t RowID) {
  std::unique_ptr<TkvResourceDataSetList> List = MediaDBToResourceDataSetList(DB, RowID, mtNone);
  TkvDataSet* Media = List->Items(0);
  // The reader puts a blank record in place of a missing row, so there is always a first set to
  // look at; an id of 0 is what tells that nothing was found.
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
  // Only these three kinds are described by a single file. Feeds and DVDs come from devices and
  // discs, so they are refused before the disk is touched.
  if (MediaType != mtVideo && MediaType != mtImage && MediaType != mtAudio) return nullptr;
  const String Path = ResolveLinkOrAlias(FileName, false);
  if (Path.empty()) return nullptr;
  // One search serves both as the test that the file exists and as the source of its size and time
  // stamp, used further down.
  TkvFileSearch Search(Path, kvFileAttrAnyFile);
  if (!Search.Found()) return nullptr;
  // The resource gets a new GUID on each call, so describing the same file twice gives two
  // resources with different uids, which PainterToMediaDB would store as two media rows.
  std::unique_ptr<TkvShowResource> R(CreateResource(MediaTypeToShowResourceType(MediaType), NewGUIDString()));
  auto* File = dynamic_cast<TkvImageResource*>(R.get());
  if (!File) return nullptr;
  // The title is the file name without its last extension: "C:\Clips\Sunrise.v2.mp4" gives
  // "Sunrise.v2".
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
  // RowID 0 inserts a media item, another value updates that row; the media row id is the result
  // either way. MediaType, and not the column in the set, decides which side sets are expected.
  // The media row is written first because the side rows need its id. No transaction is opened
  // here, so a caller that wants all of the rows or none has to hold one, as
  // PresentationToMediaDBLow does.
  TkvDataSet& Media = *Slot(DataSetList, 0);
  const bool Kind = MediaType >= mtVideo && MediaType <= mtAudio;
  // Which options get a 0 depends on the kind: an image gets usage_type and aspect_type, audio
  // gets usage_type and repeating_type, and video, feed and DVD get all three. A kind outside the
  // range is written as it is. The test relies on the kinds being numbered from mtVideo to mtAudio
  // without a gap for something else.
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
    // A disc is recognised by its uid, not by the clip it came with, so clips of one disc share a
    // single dvd_disk row and each save refreshes it. It is settled before the clip row, which
    // stores the disc's row id.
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
    // The clip row is inserted together with its media row, so RowID alone tells insert from
    // update here, and media_id is enough to find it. The bookmark row below has to be looked up
    // instead, because there is one per version and an existing media item may have none for this
    // version yet.
    if (RowID == 0)
      InsertRow(DB, Clip, u"media_dvd");
    else
      UpdateRow(DB, Clip, u"media_dvd", u"media_id");
    const int64_t PC = DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s WHERE media_id=%d AND bookmark_os_ver=%d",
                                                     {String(u"dvd_pc"), MediaID, kDVDBookmarkVersion}));
    // Both key columns are set by hand, since a blank form carries neither; without them the next
    // read, which filters on both, would not find the row again.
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
    // Unlike the DVD clip, the feed row is looked up, so a media row that has no feed row yet gets
    // one even when the media row itself is only updated.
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
    // The old link is read before anything is written, as it holds the ids of the device rows to
    // update or delete. The device rows go first, then the link with the resulting ids. Since the
    // link is chosen by computer as well as by media item, the links of other computers are not
    // touched.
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
    // No link for this computer yet means no row id in the set, so one is inserted; otherwise the
    // link found above is updated in place.
    if (Int64Of(Link.get(), u"rowid") == 0)
      InsertRow(DB, *Link, u"device_link");
    else
      UpdateRow(DB, *Link, u"device_link", u"rowid");
  }
  return MediaID;
}

// Answers the media row id, or 0 when the painter is missing, has no resource, or holds a kind
// that the library does not store, such as a web page. The resource's uid decides between update
// and insert, so writing the same resource again does not add a second row.
int64_t TkvPresentationsLoader::PainterToMediaDB(TkvSQLiteDB& DB, TkvElementPainter* Painter) {
  TkvShowResource* Resource = Painter ? Painter->Resource() : nullptr;
  if (!Resource) return 0;
  const TkvShowResourceType Kind = Resource->ResourceType();
  if (Kind != rtVideo && Kind != rtImage && Kind != rtFeed && Kind != rtDVD && Kind != rtAudio) return 0;
  const int64_t Existing =
      DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM media WHERE media_uid=%s", {QuotedStr(Resource->UID())}));
  const TkvMediaType MediaType = ShowResourceTypeToMediaType(Kind);
  // The blank form is used even when the row exists: the sets are shaped by the resource's kind
  // and filled from the resource alone. Only afterwards does Existing tell the writer which row to
  // update.
  std::unique_ptr<TkvResourceDataSetList> List = MediaDBToResourceDataSetList(DB, 0, MediaType);
  Resource->AssignTo(List->Sets(), true, &DB, Painter);
  return DataSetListToMediaDB(DB, *List, Existing, MediaType);
}

// ---------------------------------------------------------------------------
// Presentations built from resources
// ---------------------------------------------------------------------------

namespace {

// A resource the caller owns until an element's painter takes it (a painter takes a resource
// no element owns; it copies one that another element owns).
class TCallerResource {
 public:
  explicit TCallerResource(TkvShowResource* Resource) : FResource(Resource) {}
  // Once a painter has taken the resource it has an element, and deleting it here as well would
  // free it twice, so ownership is dropped. If no painter took it, it is deleted. The test reads
  // the resource itself, so the element that took it must still be alive when this scope ends.
  ~TCallerResource() {
    if (FResource && FResource->Element() != nullptr) (void)FResource.release();
  }
  TCallerResource(const TCallerResource&) = delete;
  TCallerResource& operator=(const TCallerResource&) = delete;
  TkvShowResource* get() const { return FResource.get(); }
  explicit operator bool() const { return FResource != nullptr; }

 private:
  std::unique_ptr<TkvShowResource> FResource;
};

// Relies on the presentation types of single media items standing next to each other, from ptVideo
// to ptAudio.
bool IsSingleMediaType(TkvPresentationType Type) { return Type >= ptVideo && Type <= ptAudio; }

// The presentation type of a media kind; ptNone for the others.
TkvPresentationType PresentationTypeOfKind(TkvShowResourceType Kind) {
  // The cast carries the number over, so rtVideo to rtAudio and ptVideo to ptAudio must keep the
  // same values in the same order. Inserting a kind into one enumeration alone would give
  // presentations the wrong type.
  return Kind >= rtVideo && Kind <= rtAudio ? static_cast<TkvPresentationType>(Kind) : ptNone;
}

TkvSlideElementType ElementTypeOfKind(TkvShowResourceType Kind) {
  // The same dependence on equal numbering holds here, between the resource kinds and the element
  // types.
  return Kind >= rtVideo && Kind <= rtAudio ? static_cast<TkvSlideElementType>(Kind) : etNone;
}

// Called after slide content has been replaced or added. The desired thumbnail revision gets a
// fresh value of the sequence and the vendor id is cleared. The callers do this only when at least
// one slide was changed, so a call that found no slide leaves both values alone.
void RenewThumbnail(TkvPresentation* P) {
  P->SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
  P->SetVendorID(0);
}

// Whether File lies below Folder (a folder of the profile; empty: none).
bool InsideFolder(const String& File, const String& Folder) {
  // The delimiter is added before comparing so that a sibling folder does not match:
  // "C:\Media\Video2\a.mp4" is not inside "C:\Media\Video". The folder itself is not inside
  // either, as the file's path must be longer. The comparison is plain text and respects case.
  if (Folder.empty()) return false;
  const String Base = IncludeTrailingPathDelimiter(Folder);
  return File.size() > Base.size() && File.compare(0, Base.size(), Base) == 0;
}

// The file of media row RowID whose details may be read: the row's name is bare and the
// resolved file lies in one of the profile's video, picture or audio folders and exists; else
// empty (the fall-back sizes apply, nothing outside the library is read).
String ReadableMediaFile(TlmFileMgr* lmFileMgr, TkvSQLiteDB& MediaDB, int64_t RowID, TkvImageResource* File) {
  if (!lmFileMgr || !File) return String();
  const String Name = MediaDB.ExecSQLResultString(SQLFormat(u"SELECT filename FROM media WHERE rowid=%d", {RowID}));
  if (!IsBareFileName(Name)) return String();
  const String Path = File->FileName();
  const bool Inside = InsideFolder(Path, lmFileMgr->ResVideoPath()) || InsideFolder(Path, lmFileMgr->ResImagePath()) ||
                      InsideFolder(Path, lmFileMgr->ResAudioPath());
  return Inside && FileExists(Path) ? Path : String();
}

// The natural size in pixels of the media row's resource.
TSize NaturalSize(TlmFileMgr* lmFileMgr, TkvShowControllerBase* ShowController, TkvSQLiteDB& MediaDB, int64_t RowID,
                  TkvShowResource* Resource) {
  // The size is sought in steps: what the picture or the device already reports, then the file,
  // the output size or a fixed size depending on the kind, and last 320 x 240. If one side is 0
  // the pair counts as unknown, and both are replaced together.
  const TkvShowResourceType Kind = Resource->ResourceType();
  int32_t W = 0, H = 0;
  if (Kind == rtImage) {
    auto* Image = static_cast<TkvImageResource*>(Resource);
    W = Image->Width();
    H = Image->Height();
  } else if (Kind == rtFeed) {
    if (TkvDeviceVideoProps* Props = static_cast<TkvFeedResource*>(Resource)->VideoProps()) {
      W = Props->Width();
      H = Props->Height();
    }
  }
  // A video always comes this far with 0 x 0, because only pictures and feeds were asked above;
  // its size is therefore read from the file each time.
  if (W == 0 || H == 0) {
    switch (Kind) {
      case rtVideo:
      case rtImage: {
        auto* File = dynamic_cast<TkvImageResource*>(Resource);
        const String Path = ReadableMediaFile(lmFileMgr, MediaDB, RowID, File);
        // Leaving W and H at 0 is how this case hands over to the last fall-back below.
        if (Path.empty()) break;
        int64_t StartPos = -1;
        TkvVideoAlphaChannelMode Alpha = acmAuto;
        if (auto* Video = dynamic_cast<TkvVideoResource*>(Resource); Video && Kind == rtVideo) {
          StartPos = Video->StartPos();
          Alpha = Video->AlphaChannelMode();
        }
        TkvMediaDetailInfo Info;
        // Facts only: a picture is read as itself, a video without storing a poster frame.
        LoadMediaDetailInfo(Info, Path, Resource->UID(), StartPos, Alpha, Kind == rtImage, true);
        W = Info.Width;
        H = Info.Height;
        break;
      }
      case rtFeed:
        // A feed whose device gives no size is treated as filling the output. Without a controller
        // it takes the last fall-back.
        if (ShowController) {
          const TRect Out = ShowController->OutputSize();
          W = Out.Width();
          H = Out.Height();
        }
        break;
      case rtDVD: W = 720, H = 480; break;
      case rtAudio: W = 75, H = 75; break;
      default: break;
    }
  }
  // After this line neither side is 0, so callers can scale the result without testing it.
  if (W == 0 || H == 0) W = 320, H = 240;
  return TSize(W, H);
}

}  // namespace

TkvPresentation* TkvPresentationsLoader::CreateWebPresentation(TlmFileMgr* lmFileMgr, const String& Title,
                                                               const String& URL, bool RemoveScrollBars,
                                                               TkvBitmap* Image) {
  // The result belongs to the caller and has one slide with two elements in the same rectangle: a
  // hidden one that carries the web page and a visible one that shows a still picture of it. Each
  // is finished inside its own update batch.
  auto P = std::make_unique<TkvPresentation>(nullptr, ptWeb);
  P->SetTitle(Title);
  TkvSlide* S = P->CreateSlide();
  TkvUpdateBatch SlideBatch(S);

  TkvSlideElement* Web = S->CreateElement(etWeb, -1);
  {
    TkvUpdateBatch Batch(Web);
    Web->SetUID(u"WEB");
    Web->SetHidden(true);
    Web->SetPosition(0, 0, 1, 1);
    // The resource has the same uid "WEB" as its element. The unique pointer holds it until the
    // painter takes it over, so an exception in between does not leak it.
    std::unique_ptr<TkvShowResource> R(P->CreateResource(rtWeb, u"WEB"));
    if (auto* Page = dynamic_cast<TkvWebResource*>(R.get())) {
      Page->SetURL(URL);
      Page->SetRemoveScrollBars(RemoveScrollBars);
    }
    Web->SetMasterOverrides(TkvMasterOverrides{mofForeground});
    Web->ForegroundPainter()->SetResource(R.release());
    Web->Changed();
  }

  TkvSlideElement* Still = S->CreateElement(etImage, -1);
  {
    TkvUpdateBatch Batch(Still);
    Still->SetPosition(0, 0, 1, 1);
    TkvPresentationsLoaderOps::CreateBlackBars(Still, rtWeb);
    std::unique_ptr<TkvShowResource> R(P->CreateResource(rtImage, NewGUIDString()));
    auto* Picture = dynamic_cast<TkvImageResource*>(R.get());
    // Without an image the still element is made all the same, with a picture resource that names
    // no file.
    if (Picture && Image) {
      // The picture is written to disk because the resource refers to a file and not to a bitmap.
      // Nothing here deletes that file, as the returned presentation still points to it. Hash,
      // size and date are taken after saving, since they describe the written JPEG.
      const String Folder = lmFileMgr && !lmFileMgr->TempPath().empty() ? lmFileMgr->TempPath() : GetOwnTempDir();
      ForceDirectories(Folder);
      const String FileName = UniqueFileName(Folder, String(), u".jpg");
      Image->SaveToFile(FileName);
      String Hash;
      HashFile(2, FileName, Hash);
      TDateTime Age = 0;
      FileAge(FileName, Age);
      Picture->SetOrgFileName(FileName);
      Picture->SetFileName(FileName);
      Picture->SetFileHash(Hash);
      Picture->SetFileSize(::FileSize(FileName));
      Picture->SetModifiedDate(Age);
    }
    // The foreground flag is added to the overrides the element already has and does not replace
    // them, because CreateBlackBars has worked on the element before this point.
    Still->SetMasterOverrides(Still->MasterOverrides() + TkvMasterOverrides{mofForeground});
    Still->ForegroundPainter()->SetResource(R.release());
    Still->ForegroundPainter()->SetAspectRatio(arMaintain);
    Still->Changed();
  }
  return P.release();
}

TkvPresentation* TkvPresentationsLoader::CreatePresentationFromResource(TkvPresentationList* PresentationList,
                                                                        TkvShowResource* Resource,
                                                                        TkvPresentation* GlobalTheme,
                                                                        bool ForceNonInteractive) {
  const TkvPresentationType Type = PresentationTypeOfKind(Resource->ResourceType());
  TkvShowControllerBracket Bracket(PresentationList);
  // Free owns the presentation only when there is no list. If a later step throws, it is then
  // destroyed; a presentation created by the list stays with the list. Ownership is given up just
  // before returning, so without a list the caller has to delete the result.
  std::unique_ptr<TkvPresentation> Free;
  TkvPresentation* P;
  if (PresentationList) {
    P = PresentationList->CreatePresentation(Type);
  } else {
    Free = std::make_unique<TkvPresentation>(nullptr, Type);
    P = Free.get();
  }
  {
    TLoadScope Load(P);
    P->SetTitle(Resource->Title());
    P->SetAuthor(Resource->Author());
    P->SetDescription(Resource->Description());
    P->SetTags(Resource->Tags());
    P->SetCopyright(Resource->Copyright());
    // The presentation takes over the identity of the media item, so building it twice from one
    // item gives the same uid. MediaToPresentation relies on knowing this when it turns such a
    // presentation into a longer one and gives it a new uid.
    P->SetUID(Resource->UID());
    P->SetLayoutRev(Resource->LayoutRev());
    P->SetThumbDesiredRev(Resource->Revision());
    // The theme is copied into the presentation's own theme list, so the caller's GlobalTheme is
    // neither changed nor handed over. This happens before the slide is created.
    if (GlobalTheme) {
      TkvPresentation* Copy = P->Themes()->CreatePresentation(GlobalTheme->PresentationType());
      Copy->Assign(GlobalTheme, true, false);
    }
    TkvSlide* S = P->CreateSlide();
    UpdateSlideWithResource(S, Resource, true, ForceNonInteractive, true);
    // The check matters because the slide may have been left without elements, and element 0 would
    // then not exist.
    if (S->ElementCount() > 0) S->Elements(0)->ForceChangedProperties(TkvMasterOverrides{mofBackground, mofForeground});
  }
  (void)Free.release();
  return P;
}

TkvPresentation* TkvPresentationsLoader::CreateThemeFromResource(TkvPresentationList* PresentationList,
                                                                 TkvShowResource* Resource,
                                                                 TkvPresentation* BlankTheme) {
  TkvShowControllerBracket Bracket(PresentationList);
  // MergePresentations works on presentations, so the resource is first wrapped in a temporary one
  // that belongs to no list and is destroyed on return. A resource that no element owned may go
  // with it, so the caller must not use Resource afterwards.
  std::unique_ptr<TkvPresentation> Around(CreatePresentationFromResource(nullptr, Resource, nullptr, true));
  TkvPresentation* Theme = MergePresentations(PresentationList, BlankTheme, Around.get(), false);
  if (Theme) {
    // Read before the intermediate presentation goes: it may own the resource.
    Theme->SetTitle(Resource->Title());
    Theme->SetAuthor(Resource->Author());
    Theme->SetCopyright(Resource->Copyright());
    Theme->SetDescription(Resource->Description());
    Theme->SetTags(Resource->Tags());
  }
  return Theme;
}

TkvPresentation* TkvPresentationsLoader::CopyPresentation(TkvPresentation* Presentation, int32_t SlideNum) {
  // The source is locked while it is being read. The copy belongs to no list and to the caller,
  // and the slide number is set on the copy alone, so the source keeps its current slide.
  TkvLockScope<TkvPresentation> L(Presentation);
  auto P = std::make_unique<TkvPresentation>(nullptr, Presentation->PresentationType());
  P->Assign(Presentation, true, false);
  P->SetCurrentSlideNum(SlideNum);
  return P.release();
}

TkvSlideElement* TkvPresentationsLoader::GetElementFromType(TkvPresentation* aPresentation, TkvSlideElementType aType) {
  return TkvPresentationsLoaderOps::GetElementFromType(aPresentation, aType);
}

TkvShowResource* TkvPresentationsLoader::GetPowerPointResource(TkvPresentation* aPresentation,
                                                               TkvSlideElementType aType) {
  return TkvPresentationsLoaderOps::GetPowerPointResource(aPresentation, aType);
}

TkvShowResource* TkvPresentationsLoader::GetPowerPointResource(TkvPresentation* aPresentation) {
  return TkvPresentationsLoaderOps::GetPowerPointResource(aPresentation);
}

void TkvPresentationsLoader::UpdatePresentationSlide(TkvPresentation* Dst, TkvPresentation* Src,
                                                     int64_t DstSlideRowID) {
  // Only the first slide of Src is used. With a slide id, just that slide of Dst is updated,
  // interactive or not; with 0, every slide that is not interactive. An id that Dst does not have
  // changes nothing, and the thumbnail is then left as it is.
  TPairLock Locks(Dst->ShowController(), Src->ShowController());
  TkvUpdateBatch Batch(Dst);
  if (Src->SlideCount() == 0) return;
  TkvSlide* From = Src->Slides(0);
  bool Changed = false;
  if (DstSlideRowID != 0) {
    if (TkvSlide* S = Dst->FindSlideByID(DstSlideRowID)) {
      UpdateSlideWithSlide(S, From, false, false, false);
      Changed = true;
    }
  } else {
    for (int32_t I = 0; I < Dst->SlideCount(); ++I) {
      TkvSlide* S = Dst->Slides(I);
      if (S->Interactive()) continue;
      UpdateSlideWithSlide(S, From, false, false, false);
      Changed = true;
    }
  }
  if (Changed) RenewThumbnail(Dst);
}

// ---------------------------------------------------------------------------
// Media and library items into presentations
// ---------------------------------------------------------------------------

TkvPresentation* TkvPresentationsLoader::MediaToPresentation(
    TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLiteDB& MediaDB, int64_t RowID,
    TkvPresentation* DstPres, TkvSlide* DstSlide, bool NewSlide, int32_t SlideOrderIndex, TkvPresentation* GlobalTheme,
    TkvPresentation* /*DefaultTheme*/) {
  // What happens depends on the arguments, in this order: no DstPres builds a new presentation;
  // DstSlide replaces the media of that slide; NewSlide inserts a slide at SlideOrderIndex;
  // otherwise the media goes to all slides that are not interactive. If the media row cannot be
  // read, DstPres comes back unchanged, which is nullptr when none was given.
  TkvShowControllerBracket Bracket(PresentationList);
  TCallerResource R(MediaDBToResource(lmFileMgr, MediaDB, RowID));
  if (!R) return DstPres;
  if (!DstPres) return CreatePresentationFromResource(PresentationList, R.get(), GlobalTheme, false);
  bool Changed = false;
  if (DstSlide) {
    UpdateSlideWithResource(DstSlide, R.get(), false, false, false);
    Changed = true;
  } else if (NewSlide) {
    TkvSlide* S = DstPres->CreateSlideAtIndex(SlideOrderIndex, false);
    UpdateSlideWithResource(S, R.get(), true, false, true);
    // With a further slide the presentation is no longer just a media item. It changes to the
    // general type, and gets a new uid because the old one may be that of the media item it was
    // built from.
    if (IsSingleMediaType(DstPres->PresentationType())) {
      DstPres->SetPresentationType(ptPresentation);
      DstPres->SetUID(NewGUIDString());
    }
    Changed = true;
  } else {
    TkvUpdateBatch Batch(DstPres);
    // The same resource is offered to one slide after another. By the rule at TCallerResource, the
    // first painter takes it and later ones copy it, as it then has an element.
    for (int32_t I = 0; I < DstPres->SlideCount(); ++I) {
      TkvSlide* S = DstPres->Slides(I);
      if (S->Interactive()) continue;
      UpdateSlideWithResource(S, R.get(), false, false, false);
      Changed = true;
    }
  }
  if (Changed) RenewThumbnail(DstPres);
  return DstPres;
}

void TkvPresentationsLoader::MediaToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                                       TkvPresentation* DefaultTheme, const String& MediaPath,
                                       const String& MediaPathAlt, int64_t DstPresRowID, int64_t DstSlideRowID,
                                       int32_t DstRecType, TkvSQLiteDB& MediaDB, int64_t SrcRowID, int32_t OrderIndex,
                                       bool PreferDBGlobal) {
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  Loader->MediaToDBLow(lmFileMgr, DB, GlobalTheme, DefaultTheme, MediaPath, MediaPathAlt, DstPresRowID, DstSlideRowID,
                       DstRecType, MediaDB, SrcRowID, OrderIndex, PreferDBGlobal);
}

void TkvPresentationsLoader::MediaToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                                          TkvPresentation* DefaultTheme, const String& MediaPath,
                                          const String& MediaPathAlt, int64_t DstPresRowID, int64_t DstSlideRowID,
                                          int32_t DstRecType, TkvSQLiteDB& MediaDB, int64_t SrcRowID,
                                          int32_t OrderIndex, bool PreferDBGlobal) {
  // The transaction starts before the presentation is loaded, so reading, changing and writing
  // back form one unit. Commit is reached only when no step has thrown.
  TMediaTransaction Transaction(DB);
  std::unique_ptr<TkvPresentation> P;
  if (DstPresRowID != 0) {
    P.reset(DBToPresentationLow(lmFileMgr, nullptr, &DB, String(), GlobalTheme, DefaultTheme, MediaPath, MediaPathAlt,
                                DstPresRowID, PreferDBGlobal, false));
    if (P) {
      if (DstSlideRowID != 0) {
        if (TkvSlide* S = P->FindSlideByID(DstSlideRowID))
          MediaToPresentation(lmFileMgr, nullptr, MediaDB, SrcRowID, P.get(), S, false, OrderIndex, GlobalTheme,
                              DefaultTheme);
      } else {
        // Record type 1 asks for a new slide at OrderIndex; other values put the media on the
        // existing slides that are not interactive.
        MediaToPresentation(lmFileMgr, nullptr, MediaDB, SrcRowID, P.get(), nullptr, DstRecType == 1, OrderIndex,
                            GlobalTheme, DefaultTheme);
      }
      P->UpdateRevision();
      // OrderIndex has meant a slide position in this branch, so the presentation is saved with
      // its own order index. In the branch below, where a new presentation is made, OrderIndex is
      // the place of the presentation itself.
      PresentationToDBLow(lmFileMgr, DB, P.get(), 0, P->OrderIndex(), false, true);
    }
  } else {
    P.reset(MediaToPresentation(lmFileMgr, nullptr, MediaDB, SrcRowID, nullptr, nullptr, false, 0, nullptr, nullptr));
    if (P) PresentationToDBLow(lmFileMgr, DB, P.get(), 0, OrderIndex, true, true);
  }
  Transaction.Commit();
}

TkvSlideElement* TkvPresentationsLoader::MediaToSlideLow(TlmFileMgr* lmFileMgr, TkvShowControllerBase* ShowController,
                                                         TkvSlide* Slide, TkvSQLiteDB& MediaDB, int64_t RowID,
                                                         const TPointF& ElementPos, bool SelectElement, bool Centered) {
  // Answers the element, which belongs to the slide, or nullptr when the media row cannot be read.
  // All sizes are worked out before the slide is touched.
  TkvShowControllerBracket Bracket(ShowController);
  TCallerResource R(MediaDBToResource(lmFileMgr, MediaDB, RowID));
  if (!R) return nullptr;
  const TkvShowResourceType Kind = R.get()->ResourceType();

  TSize Natural = NaturalSize(lmFileMgr, ShowController, MediaDB, RowID, R.get());
  const TRect Out = ShowController ? ShowController->OutputSize() : TRect();
  // Media is only ever made smaller. On a 1920 x 1080 output a 3840 x 2160 video is fitted, while
  // a 640 x 480 one keeps its size. Without a controller the output rectangle is empty and nothing
  // is fitted.
  if (Out.Width() > 0 && Out.Height() > 0 && (Natural.cx > Out.Width() || Natural.cy > Out.Height())) {
    TRect Fitted;
    FitSizeCentered(Fitted, Out.Width(), Out.Height(), Natural.cx, Natural.cy, false, 2);
    Natural = TSize(Fitted.Width(), Fitted.Height());
  }

  TPointF Size;
  // Audio shows as an icon, so its size is taken from the context's own dimensions and not from
  // pixels. When the slide has no context, audio falls through to the pixel conversion with the 75
  // x 75 from NaturalSize.
  Ref<IkvContext> Context = Kind == rtAudio ? Slide->Context() : Ref<IkvContext>();
  if (Context) {
    const float Aspect = TkvShowControllerBase::AudioIconRatio();
    Size = Context->GetDims()->WorldValToElement(TPointF(0.06f * Aspect, -0.06f));
  } else {
    Size = Slide->TargetValToElement(TPointF(float(Natural.cx), float(Natural.cy)));
  }
  TPointF Pos = ElementPos;
  // ElementPos is then the middle of the element. Example: position 0.5, 0.5 with size 0.4, 0.2
  // gives the corner 0.3, 0.4.
  if (Centered) Pos = TPointF(Pos.X - Size.X / 2, Pos.Y - Size.Y / 2);

  Slide->SaveThemeIfNeeded();
  TkvUpdateBatch PresentationBatch(Slide->Presentation());
  TkvUpdateBatch SlideBatch(Slide);
  String UID = NewGUIDString();
  TkvSlideElement* E = nullptr;
  if (Kind == rtAudio) {
    // One element per slide can have the uid "AUDIO". If there is none, the new element gets that
    // uid; if it exists but neither painter has a resource, it is filled instead of adding
    // another; if it is in use, a separate element with a GUID is created. A reused element is
    // also moved and sized like a new one.
    TkvSlideElement* Audio = Slide->FindElementByUID(u"AUDIO");
    if (!Audio) {
      UID = u"AUDIO";
    } else if (!Audio->BackgroundPainter()->Resource() && !Audio->ForegroundPainter()->Resource()) {
      E = Audio;
      UID = u"AUDIO";
    }
  }
  if (!E) E = Slide->CreateElement(ElementTypeOfKind(Kind), -1);
  {
    TkvUpdateBatch Batch(E);
    E->SetDims(TkvVectorRectF(Pos, Size.X, Size.Y));
    E->SetUID(UID);
    E->SetConstrainDims(true);
    E->SetSelected(SelectElement);
    E->SetHidden(false);
    E->AddMasterOverride(mofForeground, false);
    TkvElementPainter* Painter = E->ForegroundPainter();
    // The resource's settings are copied to the painter first, then the painter takes the
    // resource. After that R finds an element on it and no longer deletes it.
    R.get()->AssignTo(Painter);
    Painter->SetResource(R.get());
    bool Interactive = true;
    if (Kind == rtImage) {
      // Only a picture can come out as not interactive: automatic and foreground usage leave it
      // interactive, and another usage type switches it off.
      const TkvMediaUsageType Usage = static_cast<TkvImageResource*>(R.get())->UsageType();
      if (Usage != mutAutomatic) Interactive = Usage == mutForeground;
    }
    Painter->SetInteractive(Interactive);
    if (Kind != rtImage && Kind != rtFeed) TkvPresentationsLoaderOps::CreateBlackBars(E, Kind);
    E->AddDefaultShapeIfNeeded();
    Slide->FixThemeElements();
    E->Changed();
  }
  return E;
}

TkvPresentation* TkvPresentationsLoader::PresentationSelectorToPresentation(
    TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLDB& DB, TkvPresentationType FolderType,
    int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool MustBeReady, bool PreferDBGlobal,
    bool ReApply) {
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  return Loader->PresentationSelectorToPresentationLow(lmFileMgr, PresentationList, DB, FolderType, RowID, GlobalTheme,
                                                       DefaultTheme, MustBeReady, PreferDBGlobal, ReApply);
}

TkvPresentation* TkvPresentationsLoader::PresentationSelectorToPresentationLow(
    TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLDB& DB, TkvPresentationType /*FolderType*/,
    int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool MustBeReady, bool PreferDBGlobal,
    bool ReApply) {
  // RowID names a file_item row, not a presentation. Entries with an error are not found, nor are
  // unready ones when MustBeReady is set, and the answer is then nullptr.
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT p.rowid, p.presentation_uid, p.presentation_rev_uid FROM file_item f JOIN presentation p ON "
                u"p.rowid=f.presentation_id WHERE f.rowid=%d AND f.error_no=0%s LIMIT 1",
                {RowID, String(MustBeReady ? u" AND f.ready=1" : u"")}));
  if (Row->RecordCount() == 0) return nullptr;
  Row->First();
  // The fields are read by position, so this order has to follow the column order of the SELECT
  // above.
  const int64_t PresID = Row->GetField(0)->AsInt64();
  if (PresID == 0) return nullptr;
  const String UID = Row->GetField(1)->AsString();
  const String RevUID = Row->GetField(2)->AsString();
  const String MediaPath = lmFileMgr ? lmFileMgr->MediaDataPath() : String();
  // An open presentation is reused only when ReApply is set, a list is given, and both the uid and
  // the revision uid match. Otherwise the presentation is loaded into the list as a new one.
  TkvPresentation* Found = ReApply && PresentationList ? PresentationList->FindPresentationByUID(UID, RevUID) : nullptr;
  if (!Found)
    return DBToPresentationLow(lmFileMgr, PresentationList, &DB, String(), GlobalTheme, DefaultTheme, MediaPath,
                               String(), PresID, PreferDBGlobal, false);
  // The fresh copy is loaded without a list so that it does not appear beside the open one. Its
  // content is then applied to Found, so pointers to the open presentation stay valid. If loading
  // fails, Found is returned as it was.
  std::unique_ptr<TkvPresentation> Fresh(DBToPresentationLow(lmFileMgr, nullptr, &DB, String(), GlobalTheme,
                                                             DefaultTheme, MediaPath, String(), PresID, PreferDBGlobal,
                                                             false));
  if (Fresh) {
    Fresh->InitUndoStackInfo(Ref<IkvUndoStack>());
    Found->ReApply(Fresh.get());
  }
  return Found;
}

void TkvPresentationsLoader::PresentationToMediaDB(TkvSQLiteDB& DB, TkvPresentation* Presentation) {
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  Loader->PresentationToMediaDBLow(DB, Presentation);
}

void TkvPresentationsLoader::PresentationToMediaDBLow(TkvSQLiteDB& DB, TkvPresentation* Presentation) {
  // Both painters of every element are offered, and those without a storable resource are skipped
  // by PainterToMediaDB. A uid met a second time finds the row written before and updates it. The
  // single transaction keeps the library from holding just a part of the presentation's media.
  TkvShowControllerLock Lock(Presentation->ShowController());
  TMediaTransaction Transaction(DB);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    for (int32_t J = 0; J < S->ElementCount(); ++J) {
      TkvSlideElement* E = S->Elements(J);
      PainterToMediaDB(DB, E->BackgroundPainter());
      PainterToMediaDB(DB, E->ForegroundPainter());
    }
  }
  Transaction.Commit();
}

void TkvPresentationsLoader::AddPresentationAtIndex(TkvPresentation* Src, TkvPresentation* Dst, int32_t& Index,
                                                    bool ReUseRowIDs) {
  // Index is both input and output: it is clamped into the slide range, and afterwards it stands
  // just behind the last inserted slide. Example: with 4 slides in Dst, 99 becomes 4; inserting
  // three visible slides at 2 leaves 5, so a following call continues there. Hidden source slides
  // are left out.
  TPairLock Locks(Dst->ShowController(), Src->ShowController());
  TLoadScope Load(Dst);
  if (IsSingleMediaType(Dst->PresentationType())) Dst->SetPresentationType(ptPresentation);
  if (Src != Dst) Dst->TokenData()->Merge(*Src->TokenData());
  Index = std::clamp(Index, 0, Dst->SlideCount());
  // The sources as they stand: inserting into the same presentation must not meet its copies.
  std::vector<TkvSlide*> Sources;
  for (int32_t I = 0; I < Src->SlideCount(); ++I)
    if (!Src->Slides(I)->Hidden()) Sources.push_back(Src->Slides(I));
  for (TkvSlide* From : Sources) {
    // The source's uid is kept unless Dst already has a slide with it. When Src and Dst are the
    // same presentation it is always taken, so each copy gets a new GUID.
    const String UID = Dst->FindSlideByUID(From->UID()) ? NewGUIDString() : From->UID();
    TkvSlide* S = Dst->CreateSlide();
    // With ReUseRowIDs the copy keeps the source slide's row id; otherwise it keeps the one
    // CreateSlide gave it, so the assignment does not overwrite it.
    S->Assign(From, ReUseRowIDs ? From->RowID() : S->RowID(), UID, TkvPresentationAssignFlags{patWantTheme});
    S->FixThemeConnection(false);
    // Run after the theme connection is fixed: theme elements get back the visibility they had in
    // the source. Elements that are not of a theme type are left as Assign made them.
    for (int32_t J = 0; J < From->ElementCount(); ++J) {
      TkvSlideElement* Source = From->Elements(J);
      TkvSlideElement* E = S->FindElementByUID(Source->UID());
      if (E && E->IsThemeType() && E->Hidden() != Source->Hidden()) E->SetHidden(Source->Hidden());
    }
    // An element that the source slide does not have is hidden, so that the inserted slide does
    // not show more than the original did.
    for (int32_t J = 0; J < S->ElementCount(); ++J) {
      TkvSlideElement* E = S->Elements(J);
      if (!From->FindElementByUID(E->UID())) E->SetHidden(true);
    }
    S->UpdateCopyrightInfo();
    // The new slide is expected at the end, where CreateSlide put it, and is moved from there.
    // Raising Index each time keeps the source order; without it the slides would end up reversed.
    Dst->MoveSlide(Dst->SlideCount() - 1, Index);
    ++Index;
  }
}

void InitPresentationsLoaderMedia() noexcept {
  using Ops = TkvPresentationsLoaderOps;
  // The functions are registered under TkvPresentationsLoaderOps so that they can be called
  // through it. The wrappers take the database as a pointer and answer nullptr when it is missing,
  // because the loader methods take references.
  Ops::RegisterMediaDBToResource([](TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID) -> TkvShowResource* {
    return DB ? TkvPresentationsLoader::MediaDBToResource(FileMgr, *DB, RowID) : nullptr;
  });
  Ops::RegisterAddPresentationAtIndex(&TkvPresentationsLoader::AddPresentationAtIndex);
  Ops::RegisterMediaToSlideLow([](TlmFileMgr* FileMgr, TkvShowControllerBase* ShowController, TkvSlide* Slide,
                                  TkvSQLiteDB* MediaDB, int64_t RowID, const TPointF& ElementPos, bool SelectElement,
                                  bool Centered) -> TkvSlideElement* {
    if (!Slide || !MediaDB) return nullptr;
    // Each call gets its own loader object, so no loader state is carried from one call to the
    // next.
    TkvPresentationsLoader Loader;
    return Loader.MediaToSlideLow(FileMgr, ShowController, Slide, *MediaDB, RowID, ElementPos, SelectElement, Centered);
  });
  Ops::RegisterPresentationSelectorToPresentationLow(
      [](TlmFileMgr* FileMgr, TkvPresentationList* PresentationList, TkvSQLiteDB* DB, TkvPresentationType FolderType,
         int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool MustBeReady,
         bool PreferDBGlobal, bool ReApply) -> TkvPresentation* {
        // The reader works on the data layer's database class; a bare connection holds no library.
        auto* Library = dynamic_cast<TkvSQLDB*>(DB);
        if (!Library) return nullptr;
        TkvPresentationsLoader Loader;
        return Loader.PresentationSelectorToPresentationLow(FileMgr, PresentationList, *Library, FolderType, RowID,
                                                            GlobalTheme, DefaultTheme, MustBeReady, PreferDBGlobal,
                                                            ReApply);
      });
}
