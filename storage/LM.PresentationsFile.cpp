/*
 * Opens, converts, saves and imports presentation packages, which are zip archives holding main.db
 * and, when media is packed, a media folder. Opening unpacks the archive into a work folder that
 * is use-counted across the process, and the work is done on the unpacked database. Saving first
 * brings that database and its media up to date, then compresses both into a temporary archive
 * that replaces the package by a rename. Progress and cancelling run through DoProgress, whose
 * FCancelled flag the long steps test. Close releases the archive, the locked source files and the
 * folder, and may delete the folder.
 */
#include "LM.PresentationsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileUtils.h"
#include "KV.SQLSavepoint.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.ConvertBase.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.SchemaText.h"
#include "OS.AtomicFile.h"
#include "OS.Fd.h"
#include "OS.FileLock.h"
#include "System.Classes.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// One clause a line (LM.SchemaText); every table starts with its rowid.
using namespace lmschema;

// AUTOINCREMENT keeps SQLite from handing out the rowid of a deleted row again. Only presentation
// and slide ask for it; in the other tables a freed rowid may come back.
void CreateRowTable(TStringList& SQL, const String& Name, bool AutoIncrement = false) {
  CreateTable(SQL, Name);
  RowID(SQL,
        AutoIncrement ? u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE" : u"integer PRIMARY KEY NOT NULL UNIQUE");
}

// A property group table and its property table.
void GroupTable(TStringList& SQL, const String& Name, const String& Owner) {
  CreateRowTable(SQL, Name);
  Col(SQL, u"link_id", u"integer");
  Col(SQL, u"group_name", u"text");
  ForeignKeys(SQL);
  FK(SQL, u"link_id", Owner, u"CASCADE", true);
  EndTable(SQL);
}
void PropertyTable(TStringList& SQL, const String& Name, const String& Group) {
  CreateRowTable(SQL, Name);
  Col(SQL, u"group_id", u"integer");
  Col(SQL, u"value_type", u"byte");
  // The name is quoted because KEY is an SQL keyword.
  Col(SQL, u"\"key\"", u"text");
  Col(SQL, u"value", u"text");
  ForeignKeys(SQL);
  FK(SQL, u"group_id", Group, u"CASCADE", true);
  EndTable(SQL);
}

// A resource detail table: rowid and resource_id, then the further columns.
void DetailTable(TStringList& SQL, const String& Name) {
  CreateRowTable(SQL, Name);
  Col(SQL, u"resource_id", u"integer");
}
// Last is passed on to FK to mark the final constraint of a table. The detail tables list their
// two keys in different orders, so the caller decides which helper ends the list.
void ResourceFK(TStringList& SQL, bool Last) { FK(SQL, u"resource_id", u"resource", u"CASCADE", Last); }
void FileFK(TStringList& SQL, bool Last) { FK(SQL, u"file_id", u"file", u"SET NULL", Last); }
// Ends the table as well, so it has to follow the last column, and no EndTable comes after it.
void OnlyResourceFK(TStringList& SQL) {
  ForeignKeys(SQL);
  ResourceFK(SQL, true);
  EndTable(SQL);
}

}  // namespace

// Tables may name parents that are created further down, as element does with slide and resource,
// because SQLite resolves a foreign key's parent when rows change and not when the table is
// created. The indexes do need their tables, so they stand at the end.
void TkvPresentationFile::BuildPresentationSQL(TStringList& List) {
  TStringList& SQL = List;

  CreateRowTable(SQL, u"element");
  Col(SQL, u"slide_id", u"integer");
  Col(SQL, u"element_uid", u"text");
  Col(SQL, u"element_type", u"int8");
  Col(SQL, u"element_style_type", u"int8");
  Col(SQL, u"order_index", u"integer");
  Col(SQL, u"x", u"double");
  Col(SQL, u"y", u"double");
  Col(SQL, u"width", u"double");
  Col(SQL, u"height", u"double");
  Col(SQL, u"background_resource_id", u"integer");
  Col(SQL, u"foreground_resource_id", u"integer");
  Col(SQL, u"shape_resource_id", u"integer");
  Col(SQL, u"internal_mute", u"boolean");
  Col(SQL, u"from_master", u"boolean");
  ForeignKeys(SQL);
  // Deleting a resource only empties the reference and leaves the element in place, while deleting
  // the slide takes its elements with it.
  FK(SQL, u"background_resource_id", u"resource", u"SET NULL", false);
  FK(SQL, u"slide_id", u"slide", u"CASCADE", false);
  FK(SQL, u"foreground_resource_id", u"resource", u"SET NULL", false);
  FK(SQL, u"shape_resource_id", u"resource", u"SET NULL", true);
  EndTable(SQL);

  PropertyTable(SQL, u"element_property", u"element_property_group");
  GroupTable(SQL, u"element_property_group", u"element");

  CreateRowTable(SQL, u"file");
  Col(SQL, u"file_hash", u"text");
  Col(SQL, u"filename", u"text", false);
  // This line brings its own leading comma and closes the statement itself. That is why the column
  // before it is added with false and no EndTable follows.
  SQL.Add(u", shared_filename text);");

  CreateRowTable(SQL, u"info");
  Col(SQL, u"version", u"text");
  Col(SQL, u"version_min", u"text", false);
  EndTable(SQL);

  CreateRowTable(SQL, u"presentation", true);
  Col(SQL, u"presentation_uid", u"text");
  Col(SQL, u"presentation_rev_uid", u"text");
  Col(SQL, u"presentation_global_uid", u"text");
  Col(SQL, u"presentation_type", u"int8");
  Col(SQL, u"aspect_ratio", u"text");
  Col(SQL, u"group_level", u"integer");
  Col(SQL, u"order_index", u"integer");
  Col(SQL, u"thumbnail_slide_id", u"integer");
  Col(SQL, u"layout_revision", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail_desired_rev", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail_rev", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail", u"jpeg");
  Col(SQL, u"auto_theme", u"boolean");
  Col(SQL, u"looping", u"boolean");
  Col(SQL, u"title", u"text COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"administrator", u"text COLLATE NOCASE");
  Col(SQL, u"description", u"text");
  Col(SQL, u"tags", u"text COLLATE NOCASE");
  Col(SQL, u"reference_number", u"text COLLATE NOCASE");
  Col(SQL, u"provider_id", u"integer DEFAULT -1");
  Col(SQL, u"vendor_id", u"integer");
  Col(SQL, u"notes", u"text");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"ready", u"integer DEFAULT 1");
  Col(SQL, u"error_no", u"integer");
  Col(SQL, u"pptState", u"integer");
  ForeignKeys(SQL);
  FK(SQL, u"thumbnail_slide_id", u"slide", u"SET NULL", true);
  EndTable(SQL);

  PropertyTable(SQL, u"presentation_property", u"presentation_property_group");
  PropertyTable(SQL, u"presentation_property_global", u"presentation_property_group_global");
  GroupTable(SQL, u"presentation_property_group", u"presentation");
  GroupTable(SQL, u"presentation_property_group_global", u"presentation");

  CreateRowTable(SQL, u"resource");
  Col(SQL, u"resource_hash", u"integer");
  Col(SQL, u"resource_uid", u"text");
  Col(SQL, u"resource_type", u"int8");
  Col(SQL, u"title", u"text COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"description", u"text");
  Col(SQL, u"tags", u"text COLLATE NOCASE", false);
  EndTable(SQL);

  DetailTable(SQL, u"resource_audio");
  Col(SQL, u"file_id", u"integer");
  Col(SQL, u"original_filename", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"start_pos", u"int64 DEFAULT -1");
  Col(SQL, u"end_pos", u"int64 DEFAULT -1");
  Col(SQL, u"duration", u"int64");
  Col(SQL, u"repeating", u"boolean");
  Col(SQL, u"video_stream_count", u"integer");
  Col(SQL, u"audio_stream_count", u"integer");
  Col(SQL, u"video_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_profile", u"integer DEFAULT -1");
  ForeignKeys(SQL);
  FileFK(SQL, false);
  ResourceFK(SQL, true);
  EndTable(SQL);

  DetailTable(SQL, u"resource_color");
  Col(SQL, u"color", u"integer");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_dvd");
  Col(SQL, u"resource_dvd_disk_id", u"integer");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"start_pos", u"int64 DEFAULT -1");
  Col(SQL, u"end_pos", u"int64 DEFAULT -1");
  Col(SQL, u"poster_frame_pos", u"int64 DEFAULT -1");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  Col(SQL, u"duration", u"int64");
  Col(SQL, u"repeating", u"boolean");
  Col(SQL, u"clip_title", u"integer");
  Col(SQL, u"clip_chapter", u"integer");
  Col(SQL, u"clip_angle", u"integer");
  Col(SQL, u"clip_audio", u"integer");
  Col(SQL, u"clip_subpicture", u"integer");
  Col(SQL, u"clip_segment_start_pos", u"int64");
  Col(SQL, u"clip_segment_duration", u"int64");
  Col(SQL, u"clip_fps_flag", u"integer");
  Col(SQL, u"thumbnail", u"jpeg");
  ForeignKeys(SQL);
  FK(SQL, u"resource_dvd_disk_id", u"resource_dvd_disk", u"CASCADE", false);
  ResourceFK(SQL, true);
  EndTable(SQL);

  CreateRowTable(SQL, u"resource_dvd_disk");
  Col(SQL, u"disk_uid", u"text");
  Col(SQL, u"disk_name", u"text COLLATE NOCASE", false);
  EndTable(SQL);

  DetailTable(SQL, u"resource_dvd_pc");
  Col(SQL, u"segment_bookmark", u"blob");
  Col(SQL, u"clip_bookmark", u"blob");
  Col(SQL, u"bookmark_os_ver", u"integer");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_feed");
  Col(SQL, u"feed_type", u"int8");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"thumbnail", u"png");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_feed_pc");
  Col(SQL, u"device_name", u"text COLLATE NOCASE");
  Col(SQL, u"device_uid", u"text");
  Col(SQL, u"video_standard", u"integer");
  Col(SQL, u"color_compression", u"text");
  Col(SQL, u"frame_rate", u"integer");
  Col(SQL, u"input_port", u"integer");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  Col(SQL, u"field_dominance", u"integer");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_gradient");
  Col(SQL, u"angle", u"integer");
  Col(SQL, u"transparent", u"boolean");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_gradient_color");
  Col(SQL, u"color_from", u"integer");
  Col(SQL, u"color_to", u"integer");
  Col(SQL, u"percent_from", u"double");
  Col(SQL, u"percent_to", u"double");
  Col(SQL, u"ramp", u"int8");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_image");
  Col(SQL, u"file_id", u"integer");
  Col(SQL, u"original_filename", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  ForeignKeys(SQL);
  FileFK(SQL, false);
  ResourceFK(SQL, true);
  EndTable(SQL);

  DetailTable(SQL, u"resource_powerpoint");
  Col(SQL, u"file_id", u"integer");
  Col(SQL, u"original_filename", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  ForeignKeys(SQL);
  ResourceFK(SQL, false);
  FileFK(SQL, true);
  EndTable(SQL);

  DetailTable(SQL, u"resource_shape");
  Col(SQL, u"shape_data", u"text");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_buildvideocontrol");
  Col(SQL, u"build_data", u"text");
  Col(SQL, u"video_file_hash", u"text");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_text");
  Col(SQL, u"rtf", u"rtf");
  OnlyResourceFK(SQL);

  DetailTable(SQL, u"resource_video");
  Col(SQL, u"file_id", u"integer");
  Col(SQL, u"original_filename", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"start_pos", u"int64 DEFAULT -1");
  Col(SQL, u"end_pos", u"int64 DEFAULT -1");
  Col(SQL, u"poster_frame_pos", u"int64 DEFAULT -1");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  Col(SQL, u"duration", u"int64");
  Col(SQL, u"repeating", u"boolean");
  Col(SQL, u"alpha_channel_mode", u"int8");
  Col(SQL, u"video_stream_count", u"integer");
  Col(SQL, u"audio_stream_count", u"integer");
  Col(SQL, u"video_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_profile", u"integer DEFAULT -1");
  ForeignKeys(SQL);
  ResourceFK(SQL, false);
  FileFK(SQL, true);
  EndTable(SQL);

  DetailTable(SQL, u"resource_web");
  Col(SQL, u"url", u"text COLLATE NOCASE");
  Col(SQL, u"remove_scroll_bars", u"boolean");
  OnlyResourceFK(SQL);

  CreateRowTable(SQL, u"slide", true);
  Col(SQL, u"presentation_id", u"integer NOT NULL");
  Col(SQL, u"title", u"text");
  Col(SQL, u"slide_uid", u"text");
  Col(SQL, u"slide_rev_uid", u"text");
  Col(SQL, u"order_index", u"integer");
  Col(SQL, u"layout_flag", u"integer");
  Col(SQL, u"theme_id", u"integer");
  Col(SQL, u"theme_slide_uid", u"text");
  Col(SQL, u"modified_theme_id", u"integer");
  Col(SQL, u"modified_theme_layout_revision", u"integer");
  Col(SQL, u"layout_revision", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail_desired_rev", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail_rev", u"integer DEFAULT 1");
  Col(SQL, u"thumbnail", u"jpeg");
  ForeignKeys(SQL);
  FK(SQL, u"presentation_id", u"presentation", u"CASCADE", true);
  EndTable(SQL);

  PropertyTable(SQL, u"slide_property", u"slide_property_group");
  GroupTable(SQL, u"slide_property_group", u"slide");

  CreateRowTable(SQL, u"token");
  Col(SQL, u"presentation_id", u"integer");
  Col(SQL, u"uid", u"text");
  Col(SQL, u"token_name", u"text COLLATE NOCASE");
  Col(SQL, u"token_type", u"int8");
  Col(SQL, u"token_format", u"text");
  Col(SQL, u"token_interval", u"int8");
  Col(SQL, u"token_time_value", u"datetime");
  Col(SQL, u"token_time_value_fixed", u"datetime");
  Col(SQL, u"token_allow_overrun", u"boolean");
  Col(SQL, u"token_value", u"text");
  ForeignKeys(SQL);
  FK(SQL, u"presentation_id", u"presentation", u"CASCADE", true);
  EndTable(SQL);

  Index(SQL, false, u"element_Index01", u"element", u"slide_id, order_index");
  Index(SQL, false, u"element_property_Index01", u"element_property", u"group_id");
  Index(SQL, false, u"element_property_group_Index01", u"element_property_group", u"link_id, group_name");
  Index(SQL, false, u"file_Index01", u"file", u"file_hash");
  Index(SQL, false, u"idx_presentations_group_level_order_index", u"presentation", u"group_level, order_index");
  Index(SQL, false, u"presentation_Index01", u"presentation", u"presentation_uid, presentation_rev_uid");
  Index(SQL, false, u"presentation_Index02", u"presentation", u"provider_id");
  Index(SQL, false, u"presentation_property_Index01", u"presentation_property", u"group_id");
  Index(SQL, false, u"presentation_property_global_Index01", u"presentation_property_global", u"group_id");
  Index(SQL, false, u"presentation_property_group_Index01", u"presentation_property_group", u"link_id, group_name");
  Index(SQL, false, u"presentation_property_group_global_Index01", u"presentation_property_group_global",
        u"link_id, group_name");
  Index(SQL, false, u"resource_Index01", u"resource", u"resource_hash");
  Index(SQL, false, u"resource_Index02", u"resource", u"resource_uid");
  Index(SQL, false, u"resource_audio_Index01", u"resource_audio", u"resource_id");
  Index(SQL, false, u"resource_audio_Index02", u"resource_audio", u"file_id");
  Index(SQL, false, u"resource_color_Index01", u"resource_color", u"resource_id");
  Index(SQL, false, u"resource_dvd_Index01", u"resource_dvd", u"resource_id");
  Index(SQL, false, u"resource_dvd_pc_Index01", u"resource_dvd_pc", u"resource_id");
  Index(SQL, false, u"resource_feed_Index01", u"resource_feed", u"resource_id");
  Index(SQL, false, u"resource_feed_pc_Index01", u"resource_feed_pc", u"resource_id");
  Index(SQL, false, u"resource_gradient_Index01", u"resource_gradient", u"resource_id");
  Index(SQL, false, u"resource_gradient_color_Index01", u"resource_gradient_color", u"resource_id");
  Index(SQL, false, u"resource_image_Index01", u"resource_image", u"resource_id");
  Index(SQL, false, u"resource_image_Index02", u"resource_image", u"file_id");
  Index(SQL, false, u"resource_powerpoint_Index01", u"resource_powerpoint", u"resource_id");
  Index(SQL, false, u"resource_powerpoint_Index02", u"resource_powerpoint", u"file_id");
  Index(SQL, false, u"resource_shape_Index01", u"resource_shape", u"resource_id");
  Index(SQL, false, u"resource_buildvideocontrol_Index01", u"resource_buildvideocontrol", u"resource_id");
  Index(SQL, false, u"resource_text_Index01", u"resource_text", u"resource_id");
  Index(SQL, false, u"resource_video_Index01", u"resource_video", u"resource_id");
  Index(SQL, false, u"resource_video_Index02", u"resource_video", u"file_id");
  Index(SQL, false, u"resource_web_Index01", u"resource_web", u"resource_id");
  Index(SQL, false, u"idx_slides_presentation_id_order_index", u"slide", u"presentation_id, order_index");
  Index(SQL, false, u"slide_property_Index01", u"slide_property", u"group_id");
  Index(SQL, false, u"slide_property_group_Index01", u"slide_property_group", u"link_id, group_name");
}

// Makes the package schema known to TlmDatabase. CreateDBLow calls BuildPresentationSQL directly,
// so creating a package database here does not depend on this registration.
void InitPresentationsFile() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::PresentationPackage,
                                      &TkvPresentationFile::BuildPresentationSQL);
}

namespace {

// This pair is written to the info table, by CreateDBLow for a new database and by
// UpdateVersionInfo for a converted one. Both paths build their tables with BuildPresentationSQL,
// so the numbers have to move together with that schema.
constexpr const char16_t* kDBVersion = u"8.0.7.0";
constexpr const char16_t* kDBVersionMin = u"6.5.1.0";
constexpr const char16_t* kMainDB = u"main.db";

// The process-wide use counts of work folders, by lower-cased name. Guarded by FolderLocksLock.
std::mutex& FolderLocksLock() {
  // A local static is built on first use, and C++ makes that thread-safe, so a caller cannot meet
  // the mutex before it exists. FolderLocks relies on the same rule for its map.
  static std::mutex M;
  return M;
}
std::map<String, int32_t>& FolderLocks() {
  static std::map<String, int32_t> L;
  return L;
}

// Stored UTC time of a file's modification (100-ns units since 1601-01-01); -1 when missing.
int64_t FileStoredTime(const String& Path) {
  struct stat St {};
  if (::stat(UTF16ToUTF8(Path).c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return -1;
  constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970
  // Seconds become 100-ns steps and the nanoseconds are divided down to the same unit. The start
  // of 1970 gives 11644473600 * 10000000 = 116444736000000000.
  return (static_cast<int64_t>(St.st_mtim.tv_sec) + kEpochDiff) * 10000000LL + St.st_mtim.tv_nsec / 100;
}

}  // namespace

TkvPresentationFile::TkvPresentationFile() : FZipFile(TkvZip::Create()) {}

TkvPresentationFile::~TkvPresentationFile() {
  try {
    Close();
  } catch (...) {
    // Closing releases streams and counts only; nothing is left to report to.
  }
}

// --- Folder locks ----------------------------------------------------------------------

void TkvPresentationFile::LockFolder(const String& FolderName) {
  std::lock_guard<std::mutex> G(FolderLocksLock());
  // The map creates a missing entry with 0, so the first lock brings the count to 1. The key is
  // the name as given apart from case, so a folder has to be locked and unlocked with the same
  // spelling, trailing delimiter included.
  ++FolderLocks()[AnsiLowerCase(FolderName)];
}

// Lowers the count and deletes the folder only for the last user: with two users, the first call
// goes from 2 to 1 and leaves the files alone. A folder that was never locked is ignored, even
// with CanCleanUp set. The deletion runs after the mutex is released, so slow file work does not
// hold up other folders.
void TkvPresentationFile::UnLockFolder(const String& FolderName, bool CanCleanUp) {
  bool Last = false;
  {
    std::lock_guard<std::mutex> G(FolderLocksLock());
    auto& Locks = FolderLocks();
    const auto It = Locks.find(AnsiLowerCase(FolderName));
    if (It == Locks.end()) return;
    if (--It->second <= 0) {
      Locks.erase(It);
      Last = true;
    }
  }
  if (Last && CanCleanUp && !FolderName.empty())
    DeleteFilesAndFolder(IncludeTrailingPathDelimiter(FolderName) + u"*.*", true);
}

// --- Files -----------------------------------------------------------------------------

bool TkvPresentationFile::IsValidFile(const String& FileName, const String& Ext) {
  // The extension is compared first, without regard to case, so a file with another extension is
  // turned down before its content is looked at.
  return SameText(ExtractFileExt(FileName), Ext) && TkvZip::IsValid(FileName);
}

bool TkvPresentationFile::IsPresentationFile(const String& FileName) {
  return IsValidFile(FileName, u".lmpx") || IsValidFile(FileName, u".lmtx");
}

// Probes by trying to take an exclusive lock. A missing file counts as not locked, but one that
// exists and cannot be opened for reading and writing counts as locked, whatever the reason. The
// descriptor is local to the call, so the probe holds nothing afterwards.
bool TkvPresentationFile::IsFileLocked(const String& FileName) {
  if (!FileExists(FileName)) return false;
  TOSFd Fd(::open(UTF16ToUTF8(FileName).c_str(), O_RDWR | O_CLOEXEC));
  if (!Fd) return true;
  return !OSSetLock(Fd.Get(), TOSLock::Exclusive, 0, 0, false);
}

bool TkvPresentationFile::LockFile(const String& FileName) {
  try {
    // The lock lasts as long as the stream stays in FLockFiles. Locking the same file twice adds
    // two entries, each of which needs its own UnLockFile.
    auto Stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    FLockFiles.emplace_back(FileName, std::move(Stream));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TkvPresentationFile::UnLockFile(const String& FileName) {
  // Removes just the first entry with exactly this name. When two rows of PackMedia have locked
  // the same source, the file stays locked until both have given it up.
  for (auto It = FLockFiles.begin(); It != FLockFiles.end(); ++It)
    if (It->first == FileName) {
      FLockFiles.erase(It);
      return;
    }
}

void TkvPresentationFile::UnLockAllFiles() {
  while (!FLockFiles.empty()) FLockFiles.pop_back();
}

// --- Databases -------------------------------------------------------------------------

std::unique_ptr<TkvSQLDB> TkvPresentationFile::CreateDBLow(const String& FileName, bool InsertInfo) {
  ForceDirectories(ExtractFilePath(FileName));
  // An existing file has to go first, since the CREATE TABLE statements would fail on tables that
  // are already there.
  if (FileExists(FileName)) DeleteFile(FileName);
  auto DB = std::make_unique<TkvSQLDB>(FileName, false, String());
  // SQLite then no longer waits for the disk after each write. That is faster, but a power failure
  // can damage the file.
  DB->ExecSQL(u"PRAGMA synchronous=OFF");
  TStringList SQL;
  BuildPresentationSQL(SQL);
  DB->ExecSQL(TlmDatabase::FixCollate(SQL.Text()));
  // CreateTempDB passes false and gets an empty info table; ConvertDB writes the version with
  // UpdateVersionInfo once the data has been copied.
  if (InsertInfo)
    DB->ExecSQL(SQLFormat(u"INSERT INTO info (rowid, version, version_min) VALUES (1, %s, %s)",
                          {QuotedStr(kDBVersion), QuotedStr(kDBVersionMin)}));
  return DB;
}

// Empties the folder before building, so leftovers of an earlier conversion cannot mix with the
// new one. The database object is dropped at once, and the caller gets the path of a closed file.
String TkvPresentationFile::CreateTempDB(const String& Folder) {
  const String Dir = IncludeTrailingPathDelimiter(Folder);
  DeleteFilesAndFolder(Dir + u"*.*", false);
  ForceDirectories(Dir);
  const String FileName = Dir + kMainDB;
  CreateDBLow(FileName, false);
  return FileName;
}

void TkvPresentationFile::UpdateVersionInfo(const String& DBFileName) {
  TlmConvertBase::UpdateVersionInfo(DBFileName, kDBVersion, kDBVersionMin);
}

bool TkvPresentationFile::ConvertDB(const String& DBFileName, const String& Version,
                                    Ref<IkvPleaseWaitDlg> PleaseWaitDlg) {
  (void)Version;
  // The temporary folder lies beside the database, so the later rename stays within one folder
  // tree and does not turn into a copy between disks.
  const String ConvFolder = ExtractFilePath(DBFileName) + u"$conversion_temp" + u"/";
  try {
    const String NewDB = CreateTempDB(ConvFolder);
    {
      // The converter lives in its own block so that it is gone before the version is written and
      // the new file is renamed over the old one.
      TlmConvertBase Converter(nullptr, nullptr);
      Converter.UpdateConvertList(DBFileName, NewDB);
      Ref<IkvPleaseWaitDlg> Dlg = PleaseWaitDlg;
      // A caller without a dialog, such as ImportPresentation, gets one made here.
      if (!Dlg) Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Converting Presentation");
      Converter.SetForm(Dlg);
      Converter.SetProgressText(u"Converting database to latest version...");
      Converter.CopyDataIfNeeded();
    }
    UpdateVersionInfo(NewDB);
    // One rename over the old database, retried once: a reader finds the old or the new.
    if (!OSReplaceWithFile(NewDB, DBFileName)) {
      ClockSleep(500);
      if (!OSReplaceWithFile(NewDB, DBFileName)) return false;
    }
    DeleteFilesAndFolder(ConvFolder + u"*.*", true);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Makes this object the user of the folder and remembers the database path, but the open database
// itself belongs to the caller. The folder is counted under FLocation, the same text that Close
// later unlocks.
std::unique_ptr<TkvSQLDB> TkvPresentationFile::CreateDB(const String& Folder) {
  FLocation = IncludeTrailingPathDelimiter(Folder);
  ForceDirectories(FLocation + u"media");
  LockFolder(FLocation);
  auto DB = CreateDBLow(FLocation + kMainDB, true);
  FDBFileName = DB->DBFileName();
  return DB;
}

std::unique_ptr<TkvSQLDB> TkvPresentationFile::CreateDB(TlmFileMgr& FileMgr) {
  return CreateDB(FileMgr.GetNewPresentationDir());
}

// --- Opening and closing ---------------------------------------------------------------

bool TkvPresentationFile::DoProgress(const String& Status, int64_t Total, int64_t Written) {
  // Without a handler there is nobody to cancel, so the answer is false. With one, a true from the
  // handler means cancel.
  if (!FOnProgress) return false;
  // A cancel holds for the rest of the operation (Open and SaveAs clear it at their start).
  if (FOnProgress(this, Status, Total, Written)) FCancelled = true;
  return FCancelled;
}

// Points the object at a package and a work folder without extracting anything, which lets
// GetPresentationInfo fetch main.db alone. Whatever was open before is closed first, so its folder
// count is given back before the new folder is counted. The result is true even when the archive
// did not open.
bool TkvPresentationFile::QuickOpen(const String& FileName, const String& Folder) {
  Close();
  FFileName = FileName;
  FLocation = IncludeTrailingPathDelimiter(Folder);
  FDBFileName = FLocation + kMainDB;
  LockFolder(FLocation);
  FZipFile->SetFileName(FileName);
  FZipFile->SetBaseDir(FLocation);
  // A failure to open the archive is the version gate's to find (no "main.db").
  (void)FZipFile->Open(fmOpenRead | fmShareDenyWrite);
  return true;
}

// Extracts the whole package and returns false only when the user cancelled, in which case
// everything is closed again. A damaged archive still gives true, so the caller has to check that
// the database is there, as ImportPresentation does with FileExists.
bool TkvPresentationFile::Open(const String& FileName, const String& Folder) {
  QuickOpen(FileName, Folder);
  FCancelled = false;
  const String Status = u"Opening file. Please wait...";
  FZipFile->SetOnProgress([this, Status](TObject*, int32_t Progress, bool& Abort) {
    if (DoProgress(Status, 100, Progress)) Abort = true;
  });
  DoProgress(Status, 1, 0);
  try {
    ForceDirectories(FLocation);
    FZipFile->ExtractFiles(u"*.*");
  } catch (const Exception&) {
    // A damaged or hostile archive leaves what was safely extracted (often nothing); the
    // version gate refuses a work folder without a readable "main.db".
  }
  // The test must come before the next line, which creates the folder in any case. Asked
  // afterwards, it would be true for a package that carries no media as well, and the next save
  // would pack media into it.
  FPackFiles = DirectoryExists(FLocation + u"media");
  ForceDirectories(FLocation + u"media");
  DoProgress(Status, 1, 1);
  // The handler captures this, so it is taken off the archive as soon as the extraction is over.
  FZipFile->SetOnProgress(nullptr);
  const bool Result = !FCancelled;
  if (Result && FPackFiles) SyncMediaDates();
  if (!Result) Close();
  return Result;
}

// Sets modified_date of the media rows to the time of the file that now lies in the media folder.
// Rows whose file is missing, or whose stored name is more than a bare name, keep their date, and
// rows that already agree are not written.
void TkvPresentationFile::SyncMediaDates() {
  if (!FileExists(FDBFileName)) return;
  TkvSQLDB DB(FDBFileName, false, String(), true);
  const String Media = FLocation + u"media/";
  DB.BeginTransactionImmediate();
  try {
    for (const char16_t* Table : {u"resource_video", u"resource_image", u"resource_audio", u"resource_powerpoint"}) {
      // The fields are read by position below: 1 is the stored date, 2 the rowid of the detail row
      // and 4 the file name. The LEFT JOIN also returns rows without a file row; their name is
      // null.
      std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(
          SQLFormat(u"SELECT %s AS table_name, r.modified_date AS \"r.modified_date\", r.rowid AS \"r.rowid\", "
                    u"f.rowid AS \"f.rowid\", f.filename AS \"f.filename\" FROM resource JOIN %s r ON "
                    u"r.resource_id=resource.rowid LEFT JOIN file f ON f.rowid=r.file_id",
                    {QuotedStr(Table), String(Table)}));
      if (Rows->FieldCount() < 5) continue;
      for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
        Rows->SetRecNo(I);
        const String Name = Rows->GetField(4)->AsString();
        // Only a bare name is looked for in the media folder.
        if (!IsBareFileName(Name)) continue;
        const int64_t Stamp = FileStoredTime(Media + Name);
        if (Stamp < 0) continue;
        if (!Rows->GetField(1)->IsNull() && Rows->GetField(1)->AsInt64() == Stamp) continue;
        DB.ExecSQL(SQLFormat(u"UPDATE %s SET modified_date=%d WHERE rowid=%d",
                             {String(Table), Stamp, Rows->GetField(2)->AsInt64()}));
      }
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

// May be called repeatedly: the archive part depends on Active, and the folder part on FLocation,
// which is cleared here. Clearing it also matters for the use count, since a second UnLockFolder
// for one LockFolder would take away another user's hold. The locked files are released before the
// folder may be deleted.
void TkvPresentationFile::Close() {
  if (FZipFile->Active()) {
    FZipFile->Close();
    FZipFile->SetFileName(String());
    FFileName.clear();
  }
  UnLockAllFiles();
  if (!FLocation.empty()) {
    UnLockFolder(FLocation, FCleanUpOnClose);
    FLocation.clear();
    FDBFileName.clear();
  }
}

// --- Saving ----------------------------------------------------------------------------

namespace {

constexpr const char16_t* kPrepareStatus = u"Preparing file for save. Please wait...";
// The indexes are those TlmDatabase::DBFileName turns into file names. ImportPresentation passes 7
// and 9 as plain numbers, so a change here has to be carried over there.
constexpr int32_t kMediaDBIndex = 3;                 // "Media.db"
constexpr int32_t kPresentationsDBIndex = 7;         // "Presentations.db"
constexpr int32_t kThemesDBIndex = 9;                // "Themes.db"
constexpr int32_t kPresentationLayoutsDBIndex = 11;  // "PresentationLayouts.db"
constexpr uint8_t kSHA256 = 2;

// One resource row of a media detail table during the packing, with its work fields.
struct TPackRow {
  int64_t ResourceType = 0;
  String ResourceUID;
  int64_t RRowID = 0;
  int64_t FRowID = 0;
  String FFileHash;
  String FFileName;
  String FSharedFileName;
  String ROriginalFileName;
  // True while this row owns an entry in FLockFiles; it is reset together with each UnLockFile, so
  // that no row gives up a lock belonging to another.
  bool Locked = false;
  // Set when the first pass has already found the same content in the package, so neither hashing
  // nor copying is needed.
  bool Found = false;
  // The bytes of this row that the progress has yet to account for. It goes back to 0 once they
  // are reported, which prevents counting them twice.
  int64_t SrcFileSize = 0;
  String SHA256Hash;
  // The file row to use for this content; 0 means that one has to be inserted.
  int64_t MatchedRowID = 0;
  String SrcFileName;
  TkvRelativePathType RelPathType = rptNone;
};

// Null reads as an empty string, and as 0 in IntField. A resource without a file row therefore
// arrives with FRowID 0 and empty names, which the packing tests for.
String TextField(TkvDataSet& Set, int32_t Index) {
  return Set.GetField(Index)->IsNull() ? String() : Set.GetField(Index)->AsString();
}
int64_t IntField(TkvDataSet& Set, int32_t Index) {
  return Set.GetField(Index)->IsNull() ? 0 : Set.GetField(Index)->AsInt64();
}

std::vector<TPackRow> ReadPackRows(TkvSQLDB& DB, const String& Table) {
  // The LEFT JOIN keeps resources that have no file row yet, since those are the ones still to be
  // packed. The fields are read by position, so the column order here and the indexes below belong
  // together.
  std::unique_ptr<TkvDataSet> Set = DB.ExecSQLResultTable(SQLFormat(
      u"SELECT resource_type, resource_uid, r.rowid AS \"r.rowid\", f.rowid AS \"f.rowid\", f.file_hash AS "
      u"\"f.file_hash\", f.filename AS \"f.filename\", f.shared_filename AS \"f.shared_filename\", "
      u"r.original_filename AS \"r.original_filename\" FROM resource JOIN %s r ON r.resource_id=resource.rowid LEFT "
      u"JOIN file f ON f.rowid=r.file_id",
      {Table}));
  std::vector<TPackRow> Rows;
  if (Set->FieldCount() < 8) return Rows;
  for (int32_t I = 1; I <= Set->RecordCount(); ++I) {
    Set->SetRecNo(I);
    TPackRow R;
    R.ResourceType = IntField(*Set, 0);
    R.ResourceUID = TextField(*Set, 1);
    R.RRowID = IntField(*Set, 2);
    R.FRowID = IntField(*Set, 3);
    R.FFileHash = TextField(*Set, 4);
    R.FFileName = TextField(*Set, 5);
    R.FSharedFileName = TextField(*Set, 6);
    R.ROriginalFileName = TextField(*Set, 7);
    Rows.push_back(std::move(R));
  }
  return Rows;
}

// The row of the first packed content with that hash: its file row and media name.
bool FindPacked(const std::vector<TPackRow>& Rows, const String& Hash, int64_t& MatchedRowID, String& FileName) {
  // Both results are reset first, so a failed search wipes what the caller passed in. The search
  // stops at the first row with the hash and fails if that row has no file row or no name. Hash
  // must not be empty, because it would then match rows whose hash is not known yet.
  MatchedRowID = 0;
  FileName.clear();
  for (const TPackRow& R : Rows)
    if (R.FFileHash == Hash) {
      MatchedRowID = R.FRowID;
      FileName = R.FFileName;
      break;
    }
  return MatchedRowID != 0 && !FileName.empty();
}

// The library databases of the profile a save may learn hashes from, opened on first use.
class TLibraryDBs {
 public:
  explicit TLibraryDBs(TlmFileMgr* FileMgr)
      : FDataPath(FileMgr && !FileMgr->DataPath().empty() ? IncludeTrailingPathDelimiter(FileMgr->DataPath())
                                                          : String()) {}
  // Nil when the profile has no such database.
  TkvSQLDB* Get(int32_t DBIndex) {
    auto& Slot = FDBs[DBIndex];
    // An opened database stays in its slot for the whole save. A missing file leaves the slot
    // empty and is looked for again at the next request, and without a data path nothing is
    // opened.
    if (!Slot && !FDataPath.empty()) {
      const String Path = FDataPath + TlmDatabase::DBFileName(DBIndex);
      if (FileExists(Path)) Slot = std::make_unique<TkvSQLDB>(Path, false, String());
    }
    return Slot.get();
  }

 private:
  String FDataPath;
  std::map<int32_t, std::unique_ptr<TkvSQLDB>> FDBs;
};

// Where the library keeps a hash for a source of this kind: the database, the query and the
// table and key of the write-back (none for rptMedia).
struct TLookup {
  // Stays -1 for kinds no library keeps, and callers test for that before they ask TLibraryDBs.
  int32_t DBIndex = -1;
  String SQL;
  String Table;
};

// Chooses where a hash may already be known, by the kind of path the source was stored under. The
// queries return hash, modified date and size in this order, because PackMedia reads them by
// position. An unsupported kind gives a lookup without a database.
TLookup LibraryLookup(TkvRelativePathType Type, int64_t ResourceType, const String& UID) {
  TLookup L;
  const auto Library = [&](int32_t Index, const String& Table) {
    L.DBIndex = Index;
    L.Table = Table;
    // The table name also forms the name of the key column: for media the condition is on
    // media_uid, for file_item on file_item_uid.
    L.SQL =
        SQLFormat(u"SELECT file_hash, modified_date, filesize FROM %s WHERE %s_uid=%s", {Table, Table, QuotedStr(UID)});
  };
  switch (Type) {
    case rptVideos:
    case rptImages:
    case rptAudio: Library(kMediaDBIndex, u"media"); break;
    case rptPresentations: Library(kPresentationsDBIndex, u"file_item"); break;
    case rptThemes: Library(kThemesDBIndex, u"file_item"); break;
    // The table name of the result is left empty, which keeps PackMedia from writing a computed
    // hash back to this database.
    case rptMedia: {
      if (ResourceType != rtVideo && ResourceType != rtImage && ResourceType != rtAudio && ResourceType != rtPowerPoint)
        return L;
      const String Detail = ResourceTableName(static_cast<TkvShowResourceType>(ResourceType));
      L.DBIndex = kPresentationLayoutsDBIndex;
      L.SQL = SQLFormat(
          u"SELECT f.file_hash, modified_date, filesize FROM resource JOIN %s r ON "
          u"r.resource_id=resource.rowid LEFT JOIN file f ON f.rowid=r.file_id WHERE resource_uid=%s",
          {Detail, QuotedStr(UID)});
      break;
    }
    default: break;
  }
  return L;
}

// The statement that points a detail row at its file row.
String LinkStatement(const String& Table) {
  if (Table == u"resource_video") return u"UPDATE resource_video      SET file_id=%d WHERE rowid=%d";
  if (Table == u"resource_image") return u"UPDATE resource_image      SET file_id=%d WHERE rowid=%d";
  if (Table == u"resource_audio") return u"UPDATE resource_audio      SET file_id=%d WHERE rowid=%d";
  // Everything that is not one of the three tables above ends here, so a further media table needs
  // its own line. The two placeholders are filled with the file rowid and then the detail rowid.
  return u"UPDATE resource_powerpoint SET file_id=%d WHERE rowid=%d";
}

// Stored times are equal exactly, or within one two-second step of DOS file times.
bool SameStoredTime(int64_t A, int64_t B) {
  return A == B || FileTimeToDosPrecision(Int64ToFileTime(A)) == FileTimeToDosPrecision(Int64ToFileTime(B));
}

}  // namespace

// Moves the running position and reports it, but skips a position that has not changed. In that
// case the result is false even after a cancel, so the callers test FCancelled instead of this
// value.
bool TkvPresentationFile::ReportPrepareProgress(int64_t Position) {
  if (Position == FTotalProgress) return false;
  FTotalProgress = Position;
  return DoProgress(kPrepareStatus, FTotalSize, Position);
}

// Brings the content of the media rows into the media folder, one detail table at a time. The
// first pass finds and locks each row's source, looks for a known hash and adds up the work; the
// second hashes where needed, copies content that is not packed yet and links the rows to its file
// row. Equal content ends up as one file and one file row. The archive entries are added at the
// end. False means that a source could not be locked or read, a copy failed or the user cancelled.
bool TkvPresentationFile::PackMedia(TkvSQLDB& DB, IkvZip& NewZip, TlmFileMgr* FileMgr,
                                    TkvPresentationsQuickInfoList* QuickInfoList) {
  // Covers the early returns and exceptions below, which may leave sources locked. On success the
  // rows have given up their own locks, and Done keeps this from doing anything.
  struct TReleaseOnFailure {
    TkvPresentationFile* Self;
    bool Done = false;
    ~TReleaseOnFailure() {
      if (!Done) Self->UnLockAllFiles();
    }
  } Release{this};
  TLibraryDBs Libraries(FileMgr);
  // Sets, because several rows can share one media file, and it must enter the archive once.
  std::set<String> StoreList, DeflateList;
  const String MediaFolder = FLocation + u"media/";
  // Videos go to the list that is added with true and other media to the one added with false; the
  // two calls are at the end of the method.
  const auto EntryList = [&](int64_t ResourceType) -> std::set<String>& {
    return ResourceType == rtVideo ? StoreList : DeflateList;
  };
  // Without a file manager the stored path is used as it stands.
  const auto Resolve = [&](const String& Stored) {
    if (Stored.empty()) return String();
    return FileMgr ? RelativePathToAbsolutePath(*FileMgr, Stored) : Stored;
  };
  // The hash and copy handlers: positions from the start of the current file.
  const TkvFileProgressFunc Handler = [this](int64_t, int64_t Done) {
    ReportPrepareProgress(FLastTotalProg + Done);
    return FCancelled;
  };

  for (const char16_t* Table : {u"resource_video", u"resource_image", u"resource_audio", u"resource_powerpoint"}) {
    std::vector<TPackRow> Rows = ReadPackRows(DB, Table);
    // The progress starts over for each table, with the total built up by that table's first pass.
    FTotalSize = 0;
    ReportPrepareProgress(0);

    // First pass: where each row's content comes from.
    for (TPackRow& R : Rows) {
      // A row with both hash and name counts as packed. If its file is still in the media folder,
      // it just needs an archive entry; otherwise both fields are cleared and the row is treated
      // like one that was never packed.
      if (!R.FFileHash.empty() && !R.FFileName.empty()) {
        // Only a bare name stays inside the media folder.
        if (IsBareFileName(R.FFileName) && FileExists(MediaFolder + R.FFileName)) {
          EntryList(R.ResourceType).insert(u"media/" + R.FFileName);
          continue;
        }
        R.FFileHash.clear();
        R.FFileName.clear();
      }
      String Src = Resolve(R.FSharedFileName);
      String Hash, UID;
      int64_t Matched = 0;
      TkvRelativePathType PathType = rptMedia;
      if (!Src.empty() && FileExists(Src)) {
        // A shared file already has a file row, so the second pass can fill that row in place when
        // the hash is known. The hash moves from the row to the work fields, because a hash in
        // FFileHash marks content that is already packed.
        Matched = R.FRowID;
        Hash = R.FFileHash;
        R.FFileHash.clear();
      } else {
        Src = Resolve(R.ROriginalFileName);
        // The kind is taken from the stored path, not the resolved one. A row whose source cannot
        // be found is passed over and does not fail the save.
        PathType = GetRelativePathType(R.ROriginalFileName);
        if (Src.empty() || !FileExists(Src)) continue;
        UID = R.ResourceUID;
      }
      // Locked before time and size are read, so that the file compared with the library is the
      // one that gets copied later. A source that cannot be locked stops the whole save.
      if (!LockFile(Src)) return false;
      R.Locked = true;
      R.SrcFileName = Src;
      const int64_t Stamp = FileStoredTime(Src);
      if (Stamp < 0) return false;
      const int64_t Size = GetFileSize64(Src);

      bool Found = false;
      if (!UID.empty()) {
        const TLookup L = LibraryLookup(PathType, R.ResourceType, UID);
        if (TkvSQLDB* Library = L.DBIndex >= 0 ? Libraries.Get(L.DBIndex) : nullptr) {
          std::unique_ptr<TkvDataSet> Known = Library->ExecSQLResultTable(L.SQL);
          if (Known->FieldCount() >= 3 && Known->RecordCount() > 0) {
            Known->SetRecNo(1);
            const String KnownHash = TextField(*Known, 0);
            if (!KnownHash.empty()) {
              // The library's hash is accepted only if size and time still match the source; a
              // changed file is hashed again in the second pass.
              if (IntField(*Known, 2) == Size && SameStoredTime(IntField(*Known, 1), Stamp)) {
                Hash = KnownHash;
                String Ignored;
                Found = FindPacked(Rows, Hash, Matched, Ignored);
              } else {
                Hash.clear();
              }
            }
          }
        }
      }
      R.Found = Found;
      R.MatchedRowID = Matched;
      R.SHA256Hash = Hash;
      R.RelPathType = PathType;
      if (Found) {
        // The content is already in the package, so the source is not needed any more and can be
        // released early.
        UnLockFile(Src);
        R.Locked = false;
      } else {
        R.SrcFileSize = Size;
        // Copying reads the file once and hashing reads it once more. A file of 10 MB counts as 20
        // MB when its hash is unknown and as 10 MB when it is known.
        FTotalSize += Size;
        if (Hash.empty()) FTotalSize += Size;
      }
    }

    // Second pass: hash, copy and link.
    for (size_t Index = 0; Index < Rows.size(); ++Index) {
      TPackRow& R = Rows[Index];
      // Rows may have been completed by the inner loop below while an earlier row with the same
      // content was handled.
      if (!R.FFileHash.empty() && !R.FFileName.empty()) continue;
      if (R.SrcFileName.empty() || !FileOrFolderExists(R.SrcFileName)) continue;
      bool Found = R.Found;
      int64_t Matched = R.MatchedRowID;
      String Hash = R.SHA256Hash;
      // Empty for shared files too, whose kind stays rptMedia, so no library row is updated for
      // them.
      const String UID = R.RelPathType == rptMedia ? String() : R.ResourceUID;
      const String Src = R.SrcFileName;
      String FileName;

      if (!Found && Hash.empty()) {
        // The handler reports positions within the current file, and this is the base they are
        // added to.
        FLastTotalProg = FTotalProgress;
        const bool Hashed = HashFileWithProgress(kSHA256, Src, Hash, Handler);
        // Tested before the hash result, so that a cancel is not mistaken for an empty or
        // unreadable file.
        if (FCancelled) return false;
        if (!Hashed) {
          // An empty file has the hash of no bytes; any other failure is a source that
          // cannot be read.
          if (GetFileSize64(Src) != 0) return false;
          Hash = HashString(kSHA256, String());
        }
        if (!UID.empty()) {
          const TLookup L = LibraryLookup(R.RelPathType, R.ResourceType, UID);
          TkvSQLDB* Library = L.DBIndex >= 0 && !L.Table.empty() ? Libraries.Get(L.DBIndex) : nullptr;
          // With the hash stored in the library, a later save can skip the hashing, provided size
          // and time there match the file.
          if (Library)
            Library->ExecSQL(SQLFormat(u"UPDATE %s SET file_hash=%s WHERE %s_uid=%s",
                                       {L.Table, QuotedStr(Hash), L.Table, QuotedStr(UID)}));
        }
        // Now that the hash is known, another row may turn out to hold the same content. If none
        // does, Matched is 0 and a file row is inserted below.
        Found = FindPacked(Rows, Hash, Matched, FileName);
      } else if (!Found && !Hash.empty() && Matched == 0) {
        // Reached with a hash from the library. A shared file with a known hash has Matched set,
        // takes none of these branches and is copied into its own file row.
        Found = FindPacked(Rows, Hash, Matched, FileName);
      } else if (Found) {
        // The file row is known from the first pass; just the media name is still missing.
        int64_t Ignored = 0;
        FindPacked(Rows, Hash, Ignored, FileName);
      }

      String NewName;
      if (Found) {
        // Nothing is copied, but the share of the copy was in the total and is reported as done. A
        // row matched in the first pass has size 0 and moves nothing.
        ReportPrepareProgress(FTotalProgress + R.SrcFileSize);
      } else {
        const String Target = UniqueFileName(MediaFolder, String(), LowerCase(ExtractFileExt(Src)));
        FLastTotalProg = FTotalProgress;
        if (!CopyFileWithProgress(Src, Target, Handler) || FCancelled) {
          // Removes what was written of the copy, so no partial file stays in the media folder.
          DeleteFile(Target);
          return false;
        }
        NewName = ExtractFileName(Target);
        // Sets the position to the exact end of the file, whatever the last report of the handler
        // was.
        ReportPrepareProgress(FLastTotalProg + R.SrcFileSize);
      }
      // The loop over all rows below visits this row as well. With size 0 and Locked false it
      // neither counts the bytes nor releases the lock a second time.
      R.SrcFileSize = 0;
      if (R.Locked) {
        UnLockFile(Src);
        R.Locked = false;
      }

      // The file row and the links to it are written as one unit, so a failure cannot leave a link
      // without its content row.
      DB.BeginTransactionImmediate();
      try {
        if (!Found) {
          FileName = NewName;
          EntryList(R.ResourceType).insert(u"media/" + FileName);
          R.FFileName = FileName;
          // An existing row becomes a packed one: it gets the media name and loses its shared
          // path, so the next save finds the content in the media folder.
          if (Matched != 0) {
            DB.ExecSQL(SQLFormat(u"UPDATE file SET filename=%s, shared_filename=null WHERE rowid=%d",
                                 {QuotedStr(FileName), Matched}));
          } else {
            DB.ExecSQL(SQLFormat(u"INSERT INTO file (file_hash, filename) VALUES (%s, %s)",
                                 {QuotedStr(Hash), QuotedStr(FileName)}));
            Matched = DB.GetLastInsertRowID();
          }
        }
        // Completes every row with the same source or the same hash, including the current one. If
        // three resources use one picture, the first turn copies it and links all three, and the
        // outer loop skips the other two.
        for (TPackRow& O : Rows) {
          if (!O.FFileHash.empty()) continue;
          if (!(O.SrcFileName == Src || (!Hash.empty() && O.SHA256Hash == Hash))) continue;
          if (O.SrcFileSize > 0) {
            ReportPrepareProgress(FTotalProgress + O.SrcFileSize);
            // A row without a known hash was counted twice in the first pass, so both shares are
            // taken off here.
            if (O.SHA256Hash.empty()) ReportPrepareProgress(FTotalProgress + O.SrcFileSize);
            O.SrcFileSize = 0;
          }
          if (O.Locked) {
            UnLockFile(O.SrcFileName);
            O.Locked = false;
          }
          if (QuickInfoList && O.ResourceType == rtPowerPoint)
            QuickInfoList->UpdatePowerPointInfo(O.SrcFileName, MediaFolder + FileName);
          O.FFileName = FileName;
          O.FFileHash = Hash;
          // The detail row is rewritten only if it points somewhere else, as with a new file row
          // or content found under another row.
          if (O.FRowID != Matched) {
            O.FRowID = Matched;
            DB.ExecSQL(SQLFormat(LinkStatement(Table), {Matched, O.RRowID}));
          }
        }
        DB.Commit();
      } catch (...) {
        DB.Rollback();
        throw;
      }
    }
    // Picks up rows the second pass skipped although they were locked, such as a source that has
    // since disappeared.
    for (TPackRow& R : Rows)
      if (R.Locked) {
        UnLockFile(R.SrcFileName);
        R.Locked = false;
      }
  }

  // Reached only after all four tables succeeded. The names are relative to the base folder SaveAs
  // gave the archive, which is FLocation.
  for (const String& Entry : DeflateList) NewZip.AddFiles(Entry, false);
  for (const String& Entry : StoreList) NewZip.AddFiles(Entry, true);
  Release.Done = true;
  return true;
}

void TkvPresentationFile::SaveGlobalTheme(TkvSQLDB& DB, TlmFileMgr* FileMgr) {
  if (FGlobalTheme) {
    String UID, RevUID;
    const int64_t RowID = TkvPresentationsLoader::DBToPresentationData(DB, 0, 2, UID, RevUID);
    // The theme is written when none is stored or the stored revision differs; an equal revision
    // saves the work. Setdbid gives the theme the rowid found, where 0 stands for none.
    if (RowID == 0 || RevUID != FGlobalTheme->RevUID()) {
      FGlobalTheme->Setdbid(RowID);
      TkvPresentationsLoader::PresentationToDB(FileMgr, DB, FGlobalTheme, 2, 0, RowID == 0, true);
    }
  }
  // The cleanup runs whether or not there is a global theme, and it comes before PackMedia reads
  // the resource rows.
  TkvPresentationsLoader::CleanupThemes(DB);
  TkvPresentationsLoader::CleanupResources(DB);
}

// Brings the work database into the state that is to be packed: theme and cleanup first, then the
// media, then the file hashes. The block around DB closes the database before SaveAs compresses
// the file. It fails without an open work folder, and a false from PackMedia is passed on.
bool TkvPresentationFile::PrepareSave(IkvZip& NewZip, TlmFileMgr* FileMgr,
                                      TkvPresentationsQuickInfoList* QuickInfoList) {
  if (FLocation.empty() || FDBFileName.empty()) return false;
  bool Result = true;
  {
    TkvSQLDB DB(FDBFileName, false, String(), true);
    InImmediateTransaction(DB, [&] {
      SaveGlobalTheme(DB, FileMgr);
      if (FPackFiles) Result = PackMedia(DB, NewZip, FileMgr, QuickInfoList);
      TkvPresentationsLoader::CleanupFileHash(DB);
    });
    DB.ExecSQL(u"PRAGMA synchronous=OFF");
    // SQLite refuses VACUUM inside a transaction, so it has to wait until the block above has
    // ended. It rebuilds the file without the space of deleted rows.
    DB.ExecSQL(u"VACUUM");
  }
  return Result;
}

bool TkvPresentationFile::Save(TlmFileMgr* FileMgr) { return SaveAs(FileMgr, FFileName, nullptr); }

// Writes the package under a temporary name beside the target and puts it in place only when it is
// complete, so a failed or cancelled save leaves the old package as it was. PrepareSave works on
// the unpacked database, whose changes remain even if the archive is given up. Sources locked on
// the way are released on every exit.
bool TkvPresentationFile::SaveAs(TlmFileMgr* FileMgr, const String& NewFileName,
                                 TkvPresentationsQuickInfoList* QuickInfoList) {
  if (FLocation.empty()) return false;
  struct TReleaseFiles {
    TkvPresentationFile* Self;
    ~TReleaseFiles() { Self->UnLockAllFiles(); }
  } Release{this};
  const String TempName = NewFileName + u".tmp";
  Ref<IkvZip> NewZip = TkvZip::Create();
  NewZip->SetBaseDir(FLocation);
  if (!NewZip->Open(TempName, fmCreate)) {
    DeleteFile(TempName);
    return false;
  }
  // Here the names are only listed. The content is read by CompressFiles, after PrepareSave has
  // finished changing main.db and the media folder.
  NewZip->AddFiles(kMainDB, false);
  if (FPackFiles) NewZip->AddFiles(u"media", false);
  // A cancel from an earlier operation would otherwise end this one at its first test, and old
  // positions would distort the progress.
  FCancelled = false;
  FTotalSize = 0;
  FTotalProgress = 0;
  FLastTotalProg = 0;
  // The save changes a copy of the summaries; the caller's list takes it only on success.
  std::unique_ptr<TkvPresentationsQuickInfoList> Summaries = QuickInfoList ? QuickInfoList->Clone() : nullptr;

  bool Prepared;
  try {
    Prepared = PrepareSave(*NewZip, FileMgr, Summaries.get());
  } catch (...) {
    // The archive is closed before its file is deleted, here and on the other failure paths, and
    // the exception then goes on to the caller.
    NewZip->Close();
    DeleteFile(TempName);
    throw;
  }
  if (!Prepared) {
    NewZip->Close();
    DeleteFile(TempName);
    return false;
  }

  const String Status = u"Saving file. Please wait...";
  NewZip->SetOnProgress([this, Status](TObject*, int32_t Progress, bool& Abort) {
    if (DoProgress(Status, 100, Progress)) Abort = true;
  });
  DoProgress(Status, 1, 0);
  bool Written = true;
  try {
    NewZip->CompressFiles();
  } catch (const Exception&) {
    // A write that failed (a full disk, a file-size limit, an unreadable file) saves nothing.
    Written = false;
  }
  DoProgress(u"Closing file. Please wait...", 1, 1);
  NewZip->Close();
  NewZip->SetOnProgress(nullptr);
  // FCancelled is tested after the last progress report, so a cancel given while the archive is
  // being closed still counts.
  if (!Written || FCancelled) {
    DeleteFile(TempName);
    return false;
  }

  // The old archive lets go of the package; the finished one replaces it in one step.
  FZipFile->Close();
  FZipFile = NewZip;
  // If the rename fails, the finished package stays under its temporary name and the closed
  // archive object points to it, while FFileName keeps the old name.
  if (!OSReplaceWithFile(TempName, NewFileName)) {
    FZipFile->SetFileName(TempName);
    return false;
  }
  FZipFile->SetFileName(NewFileName);
  (void)FZipFile->Open(fmOpenRead | fmShareDenyWrite);
  FFileName = NewFileName;
  // The summaries changed by PackMedia reach the caller only now, when the package they describe
  // is in place.
  if (QuickInfoList && Summaries) QuickInfoList->Assign(Summaries.get());
  return true;
}

// ---------------------------------------------------------------------------
// Package summary and import into the library
// ---------------------------------------------------------------------------

namespace {

// A lock file held for the life of the object.
class THeldLockFile {
 public:
  bool Take(const String& FileName) { return !FileName.empty() && CreateLockFile(FileName, FInfo, 0); }
  // Releases the lock only if Take succeeded, so an object that never got the lock can be
  // destroyed as well.
  ~THeldLockFile() {
    if (FInfo.Locked) CloseLockFile(FInfo);
  }

 private:
  TkvLockFileInfo FInfo;
};

}  // namespace

// Reads the summary of a package through a work folder of its own, which is deleted again on
// Close. A current database is loaded as a whole presentation, which also yields Words; any other
// is read with one plain query. On false the output values may be untouched or partly set.
bool TkvPresentationFile::GetPresentationInfo(TlmFileMgr& FileMgr, const String& FileName,
                                              TkvPresentationType& PresentationType, String& UID, String& RevUID,
                                              String& Title, String& Author, String& Words, String& AspectRatio) {
  if (!IsPresentationFile(FileName)) return false;
  bool Result = false;
  TkvPresentationFile File;
  File.SetCleanUpOnClose(true);
  File.QuickOpen(FileName, FileMgr.GetNewPresentationDir());
  const String DBFile = File.Location() + u"main.db";
  try {
    // Only the database is extracted, which spares unpacking media that the summary does not need.
    if (File.ZipFile()) File.ZipFile()->ExtractFiles(u"main.db");
  } catch (const Exception&) {
    // A damaged archive: no database to read.
  }
  if (FileExists(DBFile)) {
    Words.clear();
    const TkvPresentationInfo Info(nullptr, DBFile);
    // The loader is kept for databases that need no conversion. For others the query asks for a
    // few basic columns, and Words stays empty.
    if (!Info.Valid || Info.ConvertType != ctNone) {
      try {
        TkvSQLDB DB(DBFile, true, String(), true);
        std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
            u"SELECT presentation_uid, presentation_rev_uid, presentation_type, title, author, aspect_ratio FROM "
            u"presentation LIMIT 1");
        if (Row->RecordCount() > 0 && Row->FieldCount() >= 6) {
          Row->SetRecNo(1);
          UID = Row->GetField(0)->AsString();
          RevUID = Row->GetField(1)->AsString();
          const int64_t Type = Row->GetField(2)->AsInt64();
          // A number outside the range of the enumeration becomes ptNone instead of being cast to
          // a value no code expects.
          PresentationType = Type >= ptNone && Type <= ptMessage ? static_cast<TkvPresentationType>(Type) : ptNone;
          Title = Row->GetField(3)->AsString();
          Author = Row->GetField(4)->AsString();
          AspectRatio = Row->GetField(5)->AsString();
          Result = true;
        }
      } catch (const std::exception&) {
        Result = false;
      }
    } else {
      try {
        std::unique_ptr<TkvPresentation> P(
            TkvPresentationsLoader::DBToPresentation(&FileMgr, nullptr, nullptr, DBFile, nullptr, nullptr,
                                                     File.Location() + u"media/", String(), 0, false, true));
        if (P) {
          UID = P->UID();
          RevUID = P->RevUID();
          PresentationType = P->PresentationType();
          Title = P->Title();
          Author = P->Author();
          AspectRatio = P->AspectRatioStr();
          Words = P->Words();
          Result = true;
        }
      } catch (const std::exception&) {
        Result = false;
      }
    }
    if (Result && AspectRatio == u"0") AspectRatio = u"Auto";
  }
  File.Close();
  return Result;
}

// Imports a package into the library in fixed steps, each of which runs only while Code is 0. The
// results are 0 for success, 2 when the library's lock file is not available, 301 for a wrong file
// kind, 302 for an unusable work folder or package, 303 when the import, the save or the library
// update fails, 304 for a version that is refused and 305 for a failed conversion.
int32_t TkvPresentationFile::ImportPresentation(TlmFileMgr& FileMgr, const String& FileName, int64_t RowID,
                                                const String& FileUID, int64_t PresID, const String& TempPath,
                                                TkvPresentationType PresentationType) {
  const String LibraryFolder = PresentationType == ptPresentation ? u"Presentations\\" : u"Themes\\";
  // The work folder's name starts with FileUID only when that is a plain name: a uid that
  // came with a package could otherwise lead the folder, and its deletion, elsewhere.
  const String ImportRoot = IncludeTrailingPathDelimiter(TempPath) + u"pcImport/";
  const bool PlainUID = !FileUID.empty() && FileUID != u"." && FileUID != u".." && IsValidFileName(FileUID);
  const String Folder =
      IncludeTrailingPathDelimiter(CreateUniqueSubDir(ImportRoot, (PlainUID ? FileUID : NewGUIDString()) + u"-"));
  // The folder must exist and lie strictly below ImportRoot. This result decides both whether
  // Close may delete it and whether the final cleanup may.
  const bool Inside = Folder.size() > ImportRoot.size() && Folder.compare(0, ImportRoot.size(), ImportRoot) == 0 &&
                      DirectoryExists(Folder);

  int32_t Code = 0;
  std::unique_ptr<TkvPresentation> Presentation;
  {
    TkvPresentationFile File;
    File.SetCleanUpOnClose(Inside);
    THeldLockFile Lock;
    if (!Inside) {
      Code = 302;
    } else if (!Lock.Take(FileMgr.FileBuilderLockFileName(LibraryFolder))) {
      Code = 2;
    } else if ((PresentationType == ptPresentation && !IsValidFile(FileName, u".lmpx")) ||
               (PresentationType == ptTheme && !IsValidFile(FileName, u".lmtx"))) {
      Code = 301;
    } else if (!File.Open(FileName, Folder) || !FileExists(File.DBFileName())) {
      // Both tests are needed: Open returns false on a cancel, but true for a damaged archive that
      // yielded no main.db.
      Code = 302;
    } else {
      const String DBFile = File.DBFileName();
      const TkvPresentationInfo Info(nullptr, DBFile);
      if (!Info.Valid || Info.ConvertType == ctConvertBlock || Info.ConvertType == ctConvertUpgradeReq)
        Code = 304;
      else if (Info.ConvertType == ctConvertUP && !ConvertDB(DBFile, Info.Version, nullptr))
        Code = 305;
      if (Code == 0) {
        try {
          // The database is open just for loading and is closed at the end of this block, before
          // Save opens the same file again.
          TkvSQLDB DB(DBFile, false, String(), true);
          DB.ExecSQL(u"PRAGMA synchronous=OFF");
          Presentation.reset(TkvPresentationsLoader::DBToPresentation(&FileMgr, nullptr, &DB, String(), nullptr,
                                                                      nullptr, File.Location() + u"media/", String(), 0,
                                                                      false, true));
        } catch (const std::exception&) {
          Presentation.reset();
        }
        if (!Presentation) Code = 302;
      }
      if (Code == 0) {
        // A given PresID replaces that presentation; 0 adds a new one.
        TkvImportFlag Flag = PresID != 0 ? TkvImportFlag::Replace : TkvImportFlag::Add;
        int64_t Row = 0;
        try {
          Row = TkvPresentationsLoader::ImportPresentation(&FileMgr, Presentation.get(), Flag, false, nullptr, RowID,
                                                           PresID);
        } catch (const std::exception&) {
          Row = 0;
        }
        // Nothing imported: the package keeps its media.
        if (Row == 0) Code = 303;
        if (Code == 0) {
          Presentation->Setdbid(Row);
          // Save writes back over the file that was imported. Without packing, neither the media
          // folder nor its files are added, so the package shrinks to its database once the
          // library has taken the content.
          File.SetPackFiles(false);
          if (!File.Save(&FileMgr)) Code = 303;
        }
      }
      if (Code == 0) {
        try {
          const String DataPath = IncludeTrailingPathDelimiter(FileMgr.DataPath());
          // The numbers are database indexes: presentations use 7 with 8, themes 9 with 10. The
          // same choice of type picks the prefix of the file_item table below.
          std::unique_ptr<TkvSQLDB> Library = PresentationType == ptPresentation
                                                  ? TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{7, 8})
                                                  : TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{9, 10});
          if (!Library) throw ESQLException(Format(u"No library database exists in \"%s\"", {DataPath}));
          Library->AddRevisionTableToUpdate(
              Library->SQLDBPrefix(PresentationType == ptPresentation ? u"presentations" : u"themes") + u".file_item",
              0);
          InImmediateTransaction(*Library, [&] {
            TkvPresentationsLoader::UpdatePresentationInfo(&FileMgr, *Library, Presentation.get(), FileName, RowID,
                                                           true);
          });
        } catch (const std::exception&) {
          Code = 303;
        }
      }
    }
    // Closed explicitly while Lock is still alive, so the work folder is cleared before another
    // import can take the lock file.
    File.Close();
  }
  // A refusal before the package was opened leaves the folder unlisted: it goes here.
  if (Inside && DirectoryExists(Folder)) DeleteFilesAndFolder(Folder + u"*.*", true);
  return Code;
}
