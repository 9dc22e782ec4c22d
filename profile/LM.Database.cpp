/*
 * Creates, opens and maintains the SQLite files of a library and of a profile. One number stands
 * for each library file and ties together its name, its schema and the lists of files opened for a
 * kind of item. Creation runs from a schema builder that fills a string list, through FixCollate,
 * which puts in the custom collation, to one ExecSQL on a new file. Parts of some schemas, and the
 * writer of profile themes, come from other modules that must register them before the databases
 * needing them are created. Opening joins several files on one connection by attaching them.
 */
#include "LM.Database.h"

#include <atomic>
#include <mutex>

#include "KV.AdvEditRTF.h"
#include "KV.SQLSavepoint.h"
#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.LibraryConsts.h"
#include "KV.Locale.h"
#include "KV.LogList.h"
#include "KV.WordKeys.h"
#include "LM.SchemaText.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// Called inside a catch: the reason a database could not be created, for the
// troubleshooting log (the callers report only false).
void LogCreateFailure(const String& FileName) noexcept {
  // Rethrows the current exception to find its type, so it may be called only from inside a catch
  // block; elsewhere the bare throw would end the program.
  String Why = u"unknown error";
  try {
    throw;
  } catch (const Exception& E) {
    Why = E.Message();
  } catch (const std::exception& E) {
    Why = UTF8ToUTF16(E.what());
  } catch (...) {
    // Not an exception of ours or the library's: the generic text stays.
  }
  // Building the text or logging it can throw too. The function is noexcept, so anything escaping
  // from here would terminate the process.
  try {
    TroubleshootingLog().AddListFromString(u"Creating " + FileName + u" failed: " + Why);
  } catch (...) {
    // Logging is best effort; the caller reports the failure itself.
  }
}

// The position in this list is the DBIndex used throughout. BuildDBSQL, FileTypeDBIndexes and
// OpenPresentationLayout use the same numbers as literals, so reordering or inserting a name means
// changing them as well. Index 7, for example, is Presentations.db.
const std::array<const char16_t*, TlmDatabase::DBCount> cDBFileNames = {
    u"Songs.db",       u"SongKeys.db",      u"SongWords.db",
    u"Media.db",       u"MediaKeys.db",     cCollectionsDBFileName,
    u"Users.db",       u"Presentations.db", u"PresentationKeys.db",
    u"Themes.db",      u"ThemeKeys.db",     u"PresentationLayouts.db",
    u"SongHistory.db", u"Packages.db",      u"Computers.db"};

// The builders of higher layers, guarded by BuildersLock.
std::mutex& BuildersLock() {
  // A static inside a function is made on first use, so a module can register its builder while
  // the program's other statics are still being constructed.
  static std::mutex m;
  return m;
}
std::array<TlmBuildSQLMethod, 3>& Builders() {
  // The braces clear the entries, so a builder nobody registered can be told apart in
  // AppendAddition.
  static std::array<TlmBuildSQLMethod, 3> b{};
  return b;
}

void AppendAddition(TlmSchemaAddition Addition, TStringList& SQL) {
  TlmBuildSQLMethod method;
  {
    // The method is copied under the lock and called outside it. This mutex is not recursive, so a
    // builder that itself registered or appended an addition would otherwise block on it.
    std::lock_guard<std::mutex> g(BuildersLock());
    method = Builders()[static_cast<size_t>(Addition)];
  }
  // Ends the whole schema instead of leaving its tables out unnoticed. CreateDB and CreateThemeDB
  // catch this, log it and return false.
  if (!method) throw EInvalidOperation(u"The schema of this database needs a module that is not started");
  method(SQL);
}

// -- Schema text -------------------------------------------------------------
// One clause a line (LM.SchemaText).

using namespace lmschema;

void Line(TStringList& SQL, const String& S) { SQL.Add(S); }

// In these builders the last Col of a table passes false when the table ends after it. Where
// ForeignKeys follows, the last Col leaves the argument out and the last FK passes true instead. A
// column added at the end has to take over the false from the one before it.
void RevisionTable(TStringList& SQL, const String& RowIDDef) {
  CreateTable(SQL, u"revision");
  RowID(SQL, RowIDDef);
  Col(SQL, u"revision_num", u"integer");
  Col(SQL, u"tablename", u"text NOT NULL");
  Col(SQL, u"key", u"int8", false);
  EndTable(SQL);
}

// The bracketed form of the revision table and its index.
void BracketedRevisionTable(TStringList& SQL) {
  Line(SQL, u"CREATE TABLE \"revision\" (");
  Line(SQL, u"[rowid] INTEGER  PRIMARY KEY NOT NULL,");
  Line(SQL, u"[revision_num] INTEGER  NULL,");
  Line(SQL, u"[tablename] TEXT  NOT NULL,");
  Line(SQL, u"[key] INT8  NULL");
  EndTable(SQL);
}
void BracketedRevisionIndex(TStringList& SQL) {
  // Allows one row for each table name and key. SQLite treats NULLs in a unique index as
  // different, so rows without a key can still repeat.
  Line(SQL, u"CREATE UNIQUE INDEX [idx_revisions_tablename_key]");
  Line(SQL, u"ON \"revision\"");
  Line(SQL, u"([tablename]  ASC, [key]  ASC);");
}

void SongsSQL(TStringList& SQL) {
  RevisionTable(SQL, u"integer PRIMARY KEY NOT NULL");
  CreateTable(SQL, u"song");
  // AUTOINCREMENT keeps SQLite from giving a deleted song's rowid to a new one. That matters
  // because other files, such as SongWords.db with its song_id, hold such numbers without a
  // foreign key that could clean them up.
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"song_item_uid", u"text UNIQUE");
  Col(SQL, u"song_rev_uid", u"text");
  Col(SQL, u"song_uid", u"text");
  // NOCASE is a placeholder in these schemas: FixCollate replaces it with the custom collation
  // before the SQL runs.
  Col(SQL, u"title", u"text NOT NULL COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"administrator", u"text COLLATE NOCASE");
  Col(SQL, u"description", u"text");
  Col(SQL, u"tags", u"text COLLATE NOCASE");
  Col(SQL, u"reference_number", u"text COLLATE NOCASE");
  Col(SQL, u"provider_id", u"integer DEFAULT -1");
  Col(SQL, u"vendor_id", u"integer");
  Col(SQL, u"presentation_id", u"integer");
  Col(SQL, u"layout_revision", u"integer DEFAULT 1");
  Col(SQL, u"revision", u"integer DEFAULT 1", false);
  EndTable(SQL);
  Index(SQL, true, u"idx_revisions_tablename_key", u"revision", u"tablename, key");
  Index(SQL, false, u"song_Index01", u"song", u"title");
  Index(SQL, false, u"song_Index02", u"song", u"author");
  Index(SQL, false, u"song_Index03", u"song", u"copyright");
  Index(SQL, false, u"song_Index04", u"song", u"administrator");
  Index(SQL, false, u"song_Index05", u"song", u"reference_number");
  Index(SQL, false, u"song_Index06", u"song", u"song_item_uid");
  Index(SQL, false, u"song_Index10", u"song", u"song_uid, song_rev_uid");
  Index(SQL, false, u"song_Index11", u"song", u"provider_id");
}

// The foreign key names word_list, which the callers create after this table. SQLite accepts that,
// as it looks up the parent table when rows change, not when the table is created.
void WordKeyTable(TStringList& SQL, const String& RowIDDef) {
  CreateTable(SQL, u"word_key");
  RowID(SQL, RowIDDef);
  Col(SQL, u"link_id", u"integer");
  Col(SQL, u"word_list_id", u"integer");
  Col(SQL, u"field_flag", u"int8");
  ForeignKeys(SQL);
  FK(SQL, u"word_list_id", u"word_list", u"CASCADE", true);
  EndTable(SQL);
}

void SongKeysSQL(TStringList& SQL) {
  WordKeyTable(SQL, u"integer PRIMARY KEY NOT NULL");
  Line(SQL, u"CREATE TABLE [word_list] (");
  Line(SQL, u"[rowid] INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,");
  Line(SQL, u"[word] TEXT  UNIQUE NOT NULL");
  EndTable(SQL);
  // A record and a word share a single row, so a word occurring in several fields has to carry all
  // of them in that row's field_flag.
  Index(SQL, true, u"idx_word_keys_link_id_word_id", u"word_key", u"link_id, word_list_id");
  Index(SQL, false, u"idx_word_keys_word_id_field_flag", u"word_key", u"word_list_id, field_flag");
  Line(SQL, u"CREATE UNIQUE INDEX [idx_word_list_word]");
  Line(SQL, u"ON [word_list]");
  Line(SQL, u"([word]  ASC);");
}

void SongWordsSQL(TStringList& SQL) {
  CreateTable(SQL, u"word");
  RowID(SQL);
  Col(SQL, u"song_id", u"integer");
  // SQLite accepts type names of any kind, so rtf and int64a need no declaration. The INT in
  // int64a gives the column integer affinity, which leaves a stored blob as it is.
  Col(SQL, u"words", u"rtf");
  Col(SQL, u"slide_uids", u"text");
  Col(SQL, u"slide_layout_revisions", u"int64a");
  Col(SQL, u"slide_revisions", u"int64a", false);
  EndTable(SQL);
  // Being unique, this index limits a song to one row of words.
  Index(SQL, true, u"word_song_id", u"word", u"song_id");
}

void MediaSQL(TStringList& SQL) {
  CreateTable(SQL, u"dvd_disk");
  RowID(SQL);
  Col(SQL, u"disk_uid", u"text");
  Col(SQL, u"disk_name", u"text COLLATE NOCASE", false);
  EndTable(SQL);

  CreateTable(SQL, u"dvd_pc");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"segment_bookmark", u"blob");
  Col(SQL, u"clip_bookmark", u"blob");
  Col(SQL, u"bookmark_os_ver", u"integer");
  // The media table is created further down, which SQLite allows. The cascades in this schema take
  // effect only on connections that have foreign keys switched on.
  ForeignKeys(SQL);
  FK(SQL, u"media_id", u"media", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"effect");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"effect_uid", u"text");
  ForeignKeys(SQL);
  FK(SQL, u"media_id", u"media", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"effect_property");
  RowID(SQL);
  // The column and the foreign key below must keep the same spelling, and so must the SQL that
  // uses the column.
  Col(SQL, u"efffect_id", u"integer");
  Col(SQL, u"key", u"integer");
  Col(SQL, u"value", u"text");
  ForeignKeys(SQL);
  FK(SQL, u"efffect_id", u"effect", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"feed_pc");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"device_name", u"text COLLATE NOCASE");
  Col(SQL, u"device_uid", u"text");
  Col(SQL, u"video_standard", u"integer");
  Col(SQL, u"color_compression", u"text");
  Col(SQL, u"frame_rate", u"integer");
  Col(SQL, u"input_port", u"integer");
  Col(SQL, u"field_dominance", u"integer");
  ForeignKeys(SQL);
  FK(SQL, u"media_id", u"media", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"media");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"media_uid", u"text UNIQUE");
  Col(SQL, u"media_type", u"int8");
  Col(SQL, u"title", u"text NOT NULL COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"description", u"text");
  Col(SQL, u"tags", u"text COLLATE NOCASE");
  Col(SQL, u"folder", u"text");
  Col(SQL, u"path", u"text");
  Col(SQL, u"filename", u"text COLLATE NOCASE");
  Col(SQL, u"file_hash", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"alias_filename", u"text");
  Col(SQL, u"aspect_type", u"int8");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  Col(SQL, u"start_pos", u"int64 DEFAULT -1");
  Col(SQL, u"end_pos", u"int64 DEFAULT -1");
  Col(SQL, u"poster_frame_pos", u"int64 DEFAULT -1");
  Col(SQL, u"duration", u"int64");
  Col(SQL, u"mute", u"boolean");
  Col(SQL, u"volume", u"integer DEFAULT 100");
  Col(SQL, u"repeating", u"boolean");
  Col(SQL, u"repeating_type", u"int8");
  Col(SQL, u"usage_type", u"int8");
  Col(SQL, u"alpha_channel_mode", u"int8");
  Col(SQL, u"want_mediainfo", u"boolean");
  Col(SQL, u"location_flag", u"integer DEFAULT 1");
  Col(SQL, u"source_productid", u"integer");
  Col(SQL, u"source_filename", u"text");
  Col(SQL, u"source_userid", u"integer");
  Col(SQL, u"source_file_hash", u"text");
  Col(SQL, u"thumbnail_url", u"text");
  Col(SQL, u"layout_revision", u"integer DEFAULT 1");
  Col(SQL, u"revision", u"integer DEFAULT 1");
  Col(SQL, u"error_no", u"integer DEFAULT 0");
  Col(SQL, u"error_msg", u"text");
  Col(SQL, u"ready", u"boolean DEFAULT 1");
  Col(SQL, u"vendor_id", u"integer");
  Col(SQL, u"video_stream_count", u"integer");
  Col(SQL, u"audio_stream_count", u"integer");
  Col(SQL, u"video_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_type", u"integer DEFAULT -1");
  Col(SQL, u"audio_stream_profile", u"integer DEFAULT -1", false);
  EndTable(SQL);

  CreateTable(SQL, u"media_dvd");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"dvd_disk_id", u"integer");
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
  FK(SQL, u"media_id", u"media", u"CASCADE", false);
  FK(SQL, u"dvd_disk_id", u"dvd_disk", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"media_feed");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"feed_type", u"int8");
  Col(SQL, u"thumbnail", u"png");
  ForeignKeys(SQL);
  FK(SQL, u"media_id", u"media", u"CASCADE", true);
  EndTable(SQL);

  BracketedRevisionTable(SQL);

  Index(SQL, false, u"effect_property_Index01", u"effect_property", u"rowid");
  Index(SQL, false, u"media_Index01", u"media", u"media_uid");
  Index(SQL, false, u"media_media_type_title", u"media", u"media_type, title");
  Index(SQL, false, u"media_Index02", u"media", u"ready, location_flag, error_no");
  Index(SQL, false, u"media_Index03", u"media", u"media_type, alias_filename");
  Index(SQL, false, u"media_Index04", u"media", u"media_type, path, filename");
  Index(SQL, false, u"media_file_item_Index01", u"media", u"file_hash, ready, error_no, media_type");
  Index(SQL, false, u"media_source_productid", u"media", u"source_productid");
  Index(SQL, false, u"feed_pc01_Index01", u"media_feed", u"rowid");
  BracketedRevisionIndex(SQL);

  // Without a registered DeviceTables builder this throws, and then none of the media schema is
  // executed, because the text runs only once it is complete.
  AppendAddition(TlmSchemaAddition::DeviceTables, SQL);
}

// Shared by the keys files of media, presentations and themes (indexes 4, 8 and 10). Here word has
// no COLLATE clause, so its unique index compares bytes, and "Song" and "song" are two different
// words.
void KeysSQL(TStringList& SQL) {
  WordKeyTable(SQL, u"integer PRIMARY KEY NOT NULL UNIQUE");
  CreateTable(SQL, u"word_list");
  RowID(SQL);
  Col(SQL, u"word", u"text NOT NULL", false);
  EndTable(SQL);
  Index(SQL, true, u"idx_word_key_link_id_word_id", u"word_key", u"link_id, word_list_id");
  Index(SQL, false, u"idx_word_key_word_id_field_flag", u"word_key", u"word_list_id, field_flag");
  Index(SQL, true, u"idx_word_list_word", u"word_list", u"word");
}

void CollectionsSQL(TStringList& SQL) {
  CreateTable(SQL, u"collection");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"parent_id", u"integer");
  Col(SQL, u"collection_type", u"int8");
  Col(SQL, u"user_id", u"integer");
  Col(SQL, u"name", u"text NOT NULL COLLATE NOCASE", false);
  EndTable(SQL);

  CreateTable(SQL, u"condition");
  RowID(SQL);
  Col(SQL, u"detail_id", u"integer");
  Col(SQL, u"field", u"text NOT NULL");
  Col(SQL, u"condition", u"int8");
  Col(SQL, u"value1", u"text");
  Col(SQL, u"value2", u"text");
  // The parent detail belongs to a collection by a cascade of its own, so deleting a collection
  // removes its details and, through them, their conditions.
  ForeignKeys(SQL);
  FK(SQL, u"detail_id", u"detail", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"detail");
  RowID(SQL);
  Col(SQL, u"collection_id", u"integer");
  Col(SQL, u"use_rules", u"boolean");
  Col(SQL, u"match_type", u"int8");
  Col(SQL, u"inclusions", u"int64a");
  Col(SQL, u"exclusions", u"int64a");
  Col(SQL, u"condition_results", u"int64a");
  Col(SQL, u"condition_results_ver", u"integer");
  ForeignKeys(SQL);
  FK(SQL, u"collection_id", u"collection", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"layout_setting");
  RowID(SQL);
  Col(SQL, u"layout_id", u"integer NOT NULL");
  Col(SQL, u"user_id", u"text NOT NULL");
  Col(SQL, u"version", u"integer");
  Col(SQL, u"layout", u"blob", false);
  EndTable(SQL);

  CreateTable(SQL, u"library_setting");
  RowID(SQL);
  Col(SQL, u"collection_id", u"integer NOT NULL");
  Col(SQL, u"user_id", u"text NOT NULL");
  Col(SQL, u"version", u"integer");
  Col(SQL, u"layout_id", u"integer");
  Col(SQL, u"data", u"blob", false);
  EndTable(SQL);

  RevisionTable(SQL, u"integer PRIMARY KEY NOT NULL UNIQUE");

  CreateTable(SQL, u"setting");
  RowID(SQL);
  Col(SQL, u"library_id", u"integer");
  Col(SQL, u"user_id", u"integer", false);
  EndTable(SQL);

  CreateTable(SQL, u"setting_data");
  RowID(SQL);
  Col(SQL, u"setting_id", u"integer");
  Col(SQL, u"data_type", u"int8");
  Col(SQL, u"data", u"blob");
  ForeignKeys(SQL);
  FK(SQL, u"setting_id", u"setting", u"CASCADE", true);
  EndTable(SQL);

  Index(SQL, false, u"idx_collections_user_id_parent_id_name", u"collection", u"user_id, parent_id, name");
  // One layout for each combination of layout, user and version; saving the same combination again
  // has to update or replace the row.
  Index(SQL, true, u"idx_layout_settings_layout_id_user_id_version", u"layout_setting", u"layout_id, user_id, version");
  Index(SQL, true, u"idx_library_settings_collection_id_user_id_version", u"library_setting",
        u"collection_id, user_id, version");
  Index(SQL, true, u"idx_revisions_tablename_key", u"revision", u"tablename, key");

  // The setting table has no foreign key to collection, so this trigger removes the settings of a
  // deleted collection. Their setting_data rows then go by cascade. The body contains semicolons
  // of its own, so the schema text must not be split at semicolons.
  Line(SQL, u"CREATE TRIGGER trg_collections_delete");
  Line(SQL, u"AFTER DELETE");
  Line(SQL, u"ON collection");
  Line(SQL, u"FOR EACH ROW");
  Line(SQL, u"BEGIN");
  Line(SQL, u"DELETE FROM collection WHERE collection.parent_id = OLD.rowid;");
  Line(SQL, u"DELETE FROM setting WHERE setting.library_id = OLD.rowid;");
  Line(SQL, u"END;");

  // Deletes the layout only when its number equals the collection's own. A row with collection 5
  // and layout 5 takes layout 5 of that user and version with it, while one with collection 5 and
  // layout 7 leaves the layout alone. A NULL in either column makes the condition false in effect,
  // so nothing is deleted.
  Line(SQL, u"CREATE TRIGGER trg_library_settting_delete");
  Line(SQL, u"AFTER DELETE");
  Line(SQL, u"ON library_setting");
  Line(SQL, u"FOR EACH ROW");
  Line(SQL, u"WHEN OLD.COLLECTION_ID > 0 AND OLD.LAYOUT_ID > 0 AND OLD.COLLECTION_ID = OLD.LAYOUT_ID");
  Line(SQL, u"BEGIN");
  Line(SQL,
       u"DELETE FROM layout_setting WHERE layout_setting.layout_id = OLD.layout_id AND layout_setting.user_id = "
       u"OLD.user_id AND layout_setting.version = OLD.version;");
  Line(SQL, u"END;");
}

void UsersSQL(TStringList& SQL) {
  CreateTable(SQL, u"user");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"user_uid", u"text UNIQUE");
  Col(SQL, u"user_name", u"text");
  Col(SQL, u"last_login_date", u"datetime", false);
  // The last two columns are literal text beginning with the comma that the false above left out.
  // The line also closes the table, so no EndTable follows.
  Line(SQL, u", seq_id integer, run_count integer);");
  Index(SQL, true, u"idx_user_user_uid", u"user", u"user_uid");
}

// file_item and the revision table of Themes.db (Themes) or of Presentations.db.
void FileItemSQL(TStringList& SQL, bool Themes) {
  CreateTable(SQL, u"file_item");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"file_item_uid", u"text UNIQUE");
  // Themes.db alone has presentation_type and Presentations.db alone has pptstate. The other
  // columns are common to both, so a change to them reaches both files.
  if (Themes) Col(SQL, u"presentation_type", u"int8");
  Col(SQL, u"presentation_id", u"integer");
  Col(SQL, u"title", u"text NOT NULL COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"description", u"text");
  Col(SQL, u"tags", u"text COLLATE NOCASE");
  Col(SQL, u"folder", u"text");
  Col(SQL, u"path", u"text");
  Col(SQL, u"filename", u"text COLLATE NOCASE");
  Col(SQL, u"file_hash", u"text");
  Col(SQL, u"filesize", u"int64");
  Col(SQL, u"modified_date", u"datetime");
  Col(SQL, u"alias_filename", u"text");
  Col(SQL, u"aspect_ratio", u"text");
  Col(SQL, u"duration", u"int64");
  Col(SQL, u"location_flag", u"integer DEFAULT 1");
  Col(SQL, u"source_filename", u"text");
  Col(SQL, u"source_userid", u"integer");
  Col(SQL, u"source_file_hash", u"text");
  Col(SQL, u"thumbnail_url", u"text");
  Col(SQL, u"file_based", u"boolean DEFAULT 1");
  Col(SQL, u"layout_revision", u"integer DEFAULT 1");
  Col(SQL, u"revision", u"integer DEFAULT 1");
  Col(SQL, u"error_no", u"integer DEFAULT 0");
  Col(SQL, u"error_msg", u"text");
  Col(SQL, u"ready", u"boolean DEFAULT 1");
  if (!Themes) Col(SQL, u"pptstate", u"integer DEFAULT 0");
  Col(SQL, u"vendor_id", u"integer", false);
  EndTable(SQL);

  BracketedRevisionTable(SQL);

  Index(SQL, false, u"file_item_Index02", u"file_item", u"file_item_uid");
  Index(SQL, false, u"file_item_Index03", u"file_item", u"alias_filename");
  Index(SQL, false, u"file_item_Index04", u"file_item", u"path, filename");
  // The column list must follow the Themes switch: Themes.db has no pptstate, and an index naming
  // a missing column makes the whole creation fail.
  Index(SQL, false, u"file_item_media_Index02", u"file_item",
        Themes ? u"ready, location_flag, error_no" : u"ready, location_flag, error_no, pptstate");
  Index(SQL, false, u"file_item_media_file_item_Index01", u"file_item", u"file_hash, ready, error_no");
  BracketedRevisionIndex(SQL);
}

void SongHistorySQL(TStringList& SQL) {
  CreateTable(SQL, u"\"action\"");
  RowID(SQL);
  Col(SQL, u"song_id", u"integer");
  Col(SQL, u"\"date\"", u"datetime");
  Col(SQL, u"action_type", u"int8");
  Col(SQL, u"transmit_date", u"datetime");
  ForeignKeys(SQL);
  // This refers to the song table of SongHistory.db itself, created below, not to the one in
  // Songs.db. A foreign key in SQLite cannot reach into an attached database.
  FK(SQL, u"song_id", u"song", u"CASCADE", true);
  EndTable(SQL);

  CreateTable(SQL, u"song");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"song_uid", u"text UNIQUE");
  Col(SQL, u"title", u"text NOT NULL COLLATE NOCASE");
  Col(SQL, u"author", u"text COLLATE NOCASE");
  Col(SQL, u"copyright", u"text COLLATE NOCASE");
  Col(SQL, u"administrator", u"text COLLATE NOCASE");
  Col(SQL, u"reference_number", u"text");
  Col(SQL, u"provider_id", u"integer DEFAULT -1");
  Col(SQL, u"provider_error", u"integer", false);
  EndTable(SQL);

  Index(SQL, false, u"action_Index01", u"\"action\"", u"\"date\"");
  Index(SQL, false, u"action_Index02", u"\"action\"", u"\"transmit_date\"");
  Index(SQL, false, u"song_Index06", u"song", u"song_uid");
  Index(SQL, false, u"song_Index01", u"song", u"title");
  Index(SQL, false, u"song_Index11", u"song", u"provider_id");
  Index(SQL, false, u"song_Index12", u"song", u"provider_error");
}

void PackagesSQL(TStringList& SQL) {
  CreateTable(SQL, u"package");
  Col(SQL, u"\"rowid\"", u"integer PRIMARY KEY NOT NULL UNIQUE", false);
  // Supplies the remaining columns with their leading comma and closes the table, as in UsersSQL.
  Line(SQL, u", status integer, remind_date datetime);");
}

void ComputersSQL(TStringList& SQL) {
  CreateTable(SQL, u"computer");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"computer_uid", u"text UNIQUE", false);
  EndTable(SQL);
  Index(SQL, true, u"idx_computer_user_uid", u"computer", u"computer_uid");
}

// Doubles quotes inside the name so that they cannot end it early: a"b becomes "a""b".
String DoubleQuoted(const String& S) { return u"\"" + StringReplace(S, u"\"", u"\"\"", {rfReplaceAll}) + u"\""; }

void Attach(TkvSQLDB& DB, const String& FileName, const String& Name) {
  // The name goes in without quotes and must therefore be a plain identifier. The callers pass
  // database file names with the extension removed.
  DB.ExecSQL(u"ATTACH " + DoubleQuoted(FileName) + u" AS " + Name);
}

}  // namespace

// -- Names -------------------------------------------------------------------

String TlmDatabase::DBFileName(int32_t DBIndex) {
  // An unknown index gives an empty name, not an exception, so callers that append it to a folder
  // are left with the folder alone.
  if (DBIndex < 0 || DBIndex >= DBCount) return String();
  return cDBFileNames[static_cast<size_t>(DBIndex)];
}

// Turns SongKeys.db into songkeys, the schema name under which OpenFileTypeDB attaches the file.
String TlmDatabase::DBAttachName(int32_t DBIndex) { return LowerCase(ChangeFileExt(DBFileName(DBIndex), u"")); }

void TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition Addition, TlmBuildSQLMethod Method) noexcept {
  std::lock_guard<std::mutex> g(BuildersLock());
  // A later registration for the same addition replaces the earlier one.
  Builders()[static_cast<size_t>(Addition)] = Method;
}

// -- Schemas -----------------------------------------------------------------

void TlmDatabase::BuildDBSQL(int32_t DBIndex, TStringList& SQL) {
  // The numbers are positions in cDBFileNames. An unknown index adds nothing to SQL.
  switch (DBIndex) {
    case 0: SongsSQL(SQL); break;
    case 1: SongKeysSQL(SQL); break;
    case 2: SongWordsSQL(SQL); break;
    case 3: MediaSQL(SQL); break;
    case 4:
    case 8:
    case 10: KeysSQL(SQL); break;
    case 5: CollectionsSQL(SQL); break;
    case 6: UsersSQL(SQL); break;
    case 7:
      FileItemSQL(SQL, false);
      // Comes after FileItemSQL, so the registered builder can refer to the file_item table
      // already in the list.
      AppendAddition(TlmSchemaAddition::LocalReadyState, SQL);
      break;
    case 9: FileItemSQL(SQL, true); break;
    case 11: AppendAddition(TlmSchemaAddition::PresentationPackage, SQL); break;
    case 12: SongHistorySQL(SQL); break;
    case 13: PackagesSQL(SQL); break;
    case 14: ComputersSQL(SQL); break;
    default: break;
  }
}

String TlmDatabase::FixCollate(const String& SQL) {
  // Works on the bare text, in either case and wherever it occurs, so no table, column or index
  // name in a schema may contain "nocase".
  return StringReplace(SQL, u"NOCASE", TkvSQLiteDB::GetCustomCollationIdentifier(), {rfReplaceAll, rfIgnoreCase});
}

bool TlmDatabase::CreateDB(int32_t DBIndex, const String& FileName, const String& LocaleName) {
  try {
    // Starts from an empty file, since the CREATE statements would fail on tables that already
    // exist. The old database is gone from here on, even if a later step fails.
    if (FileExists(FileName)) DeleteFile(FileName);
    TkvSQLDB db(FileName, false, LocaleName);
    // Without journal and syncing the creation is quick but cannot be rolled back. After a failure
    // a partial file may remain, so callers have to go by the returned value and not by whether
    // the file exists.
    db.ExecSQL(u"PRAGMA journal_mode=OFF");
    db.ExecSQL(u"PRAGMA synchronous=OFF");
    db.ExecSQL(u"PRAGMA foreign_keys=OFF");
    TStringList sql;
    BuildDBSQL(DBIndex, sql);
    if (sql.Count() > 0) db.ExecSQL(FixCollate(sql.Text()));
    return true;
  } catch (...) {
    LogCreateFailure(FileName);
    return false;
  }
}

// -- Locale file -------------------------------------------------------------

bool TlmDatabase::ReadLocaleFile(const String& DataPath, String& LocaleName, String& LocaleDisplayName) {
  // There are three outcomes: no file gives false with an empty name and the display name "root";
  // a file that cannot be understood gives false with both empty; otherwise true with both filled
  // in by the locale services.
  LocaleName.clear();
  LocaleDisplayName = u"root";
  const String fileName = IncludeTrailingPathDelimiter(DataPath) + u"locale.dat";
  if (!FileExists(fileName)) return false;
  const String text = LoadTextFile(fileName);
  LocaleDisplayName.clear();
  if (!LocaleServices()->ReadLocaleSetting(text, LocaleName, LocaleDisplayName)) {
    LocaleName.clear();
    LocaleDisplayName.clear();
    return false;
  }
  return true;
}

// Gives an empty name for a missing file and for an unusable one alike. Callers pass it on
// unchanged when they open a database.
String TlmDatabase::GetLocaleName(const String& DataPath) {
  String name, displayName;
  return ReadLocaleFile(DataPath, name, displayName) ? name : String();
}

void TlmDatabase::WriteLocaleFile(const String& DataPath, const String& LocaleName, const String& LocaleDisplayName) {
  String line;
  LocaleServices()->WriteLocaleSetting(LocaleName, LocaleDisplayName, line);
  const std::string bytes = UTF16ToUTF8(line + u"\r\n");
  // DataPath is joined to the file name directly, so it must end with a path delimiter;
  // ReadLocaleFile adds one if needed. fmCreate replaces the contents of an existing file.
  TFileStream f(DataPath + u"locale.dat", fmCreate);
  f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Index order depends on the collation, and the collation on the locale. The locale is read back
// from locale.dat, so on a change WriteLocaleFile has to run before this.
void TlmDatabase::ResetCustomCollationIndexes(const String& DataPath) {
  const String locale = GetLocaleName(DataPath);
  for (int32_t i = 0; i < DBCount; ++i) {
    const String fileName = DataPath + DBFileName(i);
    if (!FileExists(fileName)) continue;
    TkvSQLDB db(fileName, false, locale);
    // These settings trade durability for speed: an interruption while a database is being
    // rewritten can damage it, as there is no journal to roll back from.
    db.ExecSQL(u"PRAGMA journal_mode=OFF");
    db.ExecSQL(u"PRAGMA synchronous=OFF");
    db.ResetICULocaleID(locale);
  }
}

// -- Opening -----------------------------------------------------------------

std::unique_ptr<TkvSQLDB> TlmDatabase::OpenFileTypeDB(const String& DataPath, const std::vector<int32_t>& FileTypes) {
  const String locale = GetLocaleName(DataPath);
  std::unique_ptr<TkvSQLDB> db;
  // Goes by database index, not by the order of FileTypes, so the first existing file with the
  // lowest index becomes the main database. For {9, 10, 11, 3} that is Media.db, with the theme
  // files and the layouts attached to it. An index listed twice is still opened once.
  for (int32_t i = 0; i < DBCount; ++i) {
    bool listed = false;
    for (int32_t t : FileTypes) listed = listed || t == i;
    if (!listed) continue;
    const String fileName = DataPath + DBFileName(i);
    // Files that do not exist are skipped, because SQLite could otherwise create empty ones. If
    // none exists, the result is nullptr.
    if (!FileExists(fileName)) continue;
    if (!db)
      db = std::make_unique<TkvSQLDB>(fileName, false, locale);
    else
      Attach(*db, fileName, DBAttachName(i));
  }
  // Whatever file became the main one, the connection is given the name of the first type asked
  // for, Themes.db in the example above.
  if (db && !FileTypes.empty()) db->SetDBFileName(DataPath + DBFileName(FileTypes.front()));
  return db;
}

// The first index must be the file holding the items themselves, because OpenFileTypeDB takes the
// table's database from it. The order of the rest has no effect. WantExtras changes nothing for
// songs and presentations.
std::vector<int32_t> TlmDatabase::FileTypeDBIndexes(TkvPresentationType FileType, bool WantExtras) {
  switch (FileType) {
    case ptSong: return {0, 1, 2, 11, 3};
    case ptPresentation:
    case ptPowerPoint: return {7, 8, 11, 3};
    case ptTheme:
      if (WantExtras) return {9, 10, 11, 3, 7, 0, 2};
      return {9, 10, 11, 3};
    default:
      if (WantExtras) return {3, 4, 11, 7, 9, 0, 2};
      return {3, 4};
  }
}

std::unique_ptr<TkvSQLDB> TlmDatabase::OpenFileTypeDB(const String& DataPath, TkvPresentationType FileType,
                                                      String* TableName, String* FieldName, bool WantExtras) {
  const std::vector<int32_t> indexes = FileTypeDBIndexes(FileType, WantExtras);
  String table, field;
  // These names must match the tables and unique uid columns of the schemas above: song, file_item
  // or media.
  switch (FileType) {
    case ptSong:
      table = u"song";
      field = u"song_item_uid";
      break;
    case ptPresentation:
    case ptPowerPoint:
    case ptTheme:
      table = u"file_item";
      field = u"file_item_uid";
      break;
    default:
      table = u"media";
      field = u"media_uid";
      break;
  }
  std::unique_ptr<TkvSQLDB> db = OpenFileTypeDB(DataPath, indexes);
  if (!db) throw ESQLException(Format(u"No library database of this kind exists in \"%s\"", {DataPath}));
  // The first file of the list may be the main database or an attached one, so the connection is
  // asked for the prefix. For themes the attach name is themes and the table file_item.
  const String qualified = db->SQLDBPrefix(DBAttachName(indexes.front())) + u"." + table;
  db->AddRevisionTableToUpdate(qualified, 0);
  // Both results are optional; nullptr means the caller does not want them.
  if (TableName) *TableName = qualified;
  if (FieldName) *FieldName = field;
  return db;
}

std::unique_ptr<TkvSQLDB> TlmDatabase::OpenPresentationLayout(const String& FileName, const String& DataPath) {
  auto db = std::make_unique<TkvSQLDB>(FileName, false, String());
  // Attaches Media.db and Presentations.db when they exist. Their names keep their capitals here,
  // which makes no difference, as SQLite compares schema names without regard to case.
  for (int32_t i : {3, 7}) {
    const String fileName = DataPath + DBFileName(i);
    if (FileExists(fileName)) Attach(*db, fileName, ChangeFileExt(DBFileName(i), u""));
  }
  return db;
}

// -- Words and collections -----------------------------------------------------

void TlmDatabase::AddSongWords(TkvSQLBase& DB, TkvDataSet& SongDataSet, int64_t SongID) {
  TStringList words(dupIgnore, true, false);
  // The words of the lyrics (flag 1), when the data set brings the rich text along.
  if (TkvField* lyrics = SongDataSet.FindField(u"words")) RTFToWordList(lyrics->AsString(), words, 1);
  // Each field has a bit of its own, with 1 for the lyrics, so one number can name several fields:
  // a word in both title and author is 2 + 4 = 6. The values are stored with the word keys, so
  // changing one would misread existing rows.
  struct TFieldFlag {
    const char16_t* Name;
    int32_t Flag;
  };
  static constexpr TFieldFlag cFields[] = {
      {u"title", 2},        {u"author", 4}, {u"copyright", 8}, {u"administrator", 64}, {u"reference_number", 128},
      {u"description", 16}, {u"tags", 32}};
  // A field the data set does not contain is skipped, so its words are not indexed in this call.
  for (const TFieldFlag& f : cFields)
    if (TkvField* field = SongDataSet.FindField(f.Name)) SplitWordsToList(field->AsString(), f.Flag, words);
  AddWordKeys(DB, SongID, words);
}

// Prefix is put straight before the table names, so it must be empty or end with a dot, as in
// "collections.". UNION drops rows it has already found, which lets the recursion end even if
// parent_id values form a loop.
void TlmDatabase::DeleteCollection(TkvSQLBase& DB, int64_t CollectionID, const String& Prefix) {
  // The schema's trigger removes only the direct children and the settings of the
  // collections the statement itself deletes (rows its own deletes remove do not fire it
  // again), so the whole subtree and its settings are deleted here; the cascades remove
  // their details.
  std::unique_ptr<TkvDataSet> ids = DB.ExecSQLResultTable(
      SQLFormat(u"WITH RECURSIVE sub(id) AS (SELECT rowid FROM %scollection WHERE rowid=%d UNION "
                u"SELECT c.rowid FROM %scollection c JOIN sub ON c.parent_id=sub.id) SELECT id FROM sub",
                {Prefix, CollectionID, Prefix}));
  String list;
  for (bool ok = ids->First(); ok; ok = ids->Next()) {
    if (!list.empty()) list += u',';
    list += IntToStr(ids->GetField(0)->AsInt64());
  }
  // An unknown collection finds no rows, not even its own, and the method ends without opening a
  // transaction. Otherwise the list looks like 4,7,9.
  if (list.empty()) return;
  // One transaction holds both deletes, so a failure in the second does not leave collections
  // without their settings.
  InImmediateTransaction(DB, [&] {
    DB.ExecSQL(SQLFormat(u"DELETE FROM %ssetting WHERE library_id IN (%s)", {Prefix, list}));
    DB.ExecSQL(SQLFormat(u"DELETE FROM %scollection WHERE rowid IN (%s)", {Prefix, list}));
  });
}

// -- Profile settings databases ----------------------------------------------

namespace {

// The position is the DBIndex of the profile databases, a numbering separate from that of the
// library files. CreateProfileDB relies on it: 0 to 4 are themes, 5 the alerts and 6 the service
// intervals.
const char16_t* const kProfileDBNames[TlmDatabase::ProfileDBCount] = {u"Live.Settings.db",
                                                                      u"LiveMessage.Settings.db",
                                                                      u"LiveNursery.Settings.db",
                                                                      u"Foldback.Settings.db",
                                                                      u"FoldbackMessage.Settings.db",
                                                                      u"Alerts.db",
                                                                      u"ServiceIntervals.db",
                                                                      u"Alt.Settings.db",
                                                                      u"AltOutMessage.Settings.db",
                                                                      u"AltOutNursery.Settings.db"};

void AlertsSQL(TStringList& SQL) {
  CreateTable(SQL, u"alert");
  RowID(SQL, u"integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE");
  Col(SQL, u"alert_type", u"int8 DEFAULT 0");
  Col(SQL, u"name", u"text COLLATE NOCASE");
  Col(SQL, u"rtf", u"rtf");
  Col(SQL, u"display_type", u"int8");
  Col(SQL, u"text_alignment", u"int8");
  Col(SQL, u"end_type", u"int8");
  Col(SQL, u"end_token", u"text");
  Col(SQL, u"repeat_count", u"integer", false);
  EndTable(SQL);

  // Joins alerts and tokens many to many. Deleting either side removes the link by cascade but
  // leaves the other side in place.
  CreateTable(SQL, u"alert_token_link");
  RowID(SQL, u"integer PRIMARY KEY NOT NULL");
  Col(SQL, u"alert_id", u"integer");
  Col(SQL, u"token_id", u"integer");
  ForeignKeys(SQL);
  FK(SQL, u"alert_id", u"alert", u"CASCADE", false);
  FK(SQL, u"token_id", u"token", u"CASCADE", true);
  EndTable(SQL);

  RevisionTable(SQL, u"integer PRIMARY KEY NOT NULL");

  CreateTable(SQL, u"token");
  RowID(SQL, u"integer PRIMARY KEY NOT NULL UNIQUE");
  Col(SQL, u"alert_type", u"int8 DEFAULT 0");
  Col(SQL, u"uid", u"text");
  Col(SQL, u"token_name", u"text COLLATE NOCASE");
  Col(SQL, u"token_type", u"int8");
  Col(SQL, u"token_format", u"text");
  Col(SQL, u"token_interval", u"int8");
  Col(SQL, u"token_time_value", u"datetime");
  Col(SQL, u"token_time_value_fixed", u"datetime");
  Col(SQL, u"token_allow_overrun", u"boolean", false);
  EndTable(SQL);

  Index(SQL, false, u"alert_Index01", u"alert", u"alert_type, name");
  Index(SQL, true, u"revision_Index01", u"revision", u"tablename, key");
}

void ServiceIntervalsSQL(TStringList& SQL) {
  CreateTable(SQL, u"interval");
  RowID(SQL, u"integer PRIMARY KEY NOT NULL UNIQUE");
  Col(SQL, u"start_time", u"datetime");
  Col(SQL, u"end_time", u"datetime");
  Col(SQL, u"start_time_fixed", u"datetime");
  Col(SQL, u"end_time_fixed", u"datetime", false);
  EndTable(SQL);
  RevisionTable(SQL, u"integer PRIMARY KEY NOT NULL");
  Index(SQL, true, u"revision_Index02", u"revision", u"tablename, key");
}

}  // namespace

String TlmDatabase::ProfileDBFileName(int32_t DBIndex) {
  // The test must come first, as the plain array has no range check of its own.
  return DBIndex >= 0 && DBIndex < ProfileDBCount ? String(kProfileDBNames[DBIndex]) : String();
}

bool TlmDatabase::CreateThemeDB(const String& FileName) {
  try {
    // Makes the folder first, which CreateDB leaves to its caller.
    ForceDirectories(ExtractFilePath(FileName));
    if (FileExists(FileName)) DeleteFile(FileName);
    TkvSQLDB db(FileName, false, String());
    db.ExecSQL(u"PRAGMA synchronous=OFF");
    TStringList sql;
    // This schema comes wholly from the registered PresentationPackage builder. If there is none,
    // the exception is caught below and the result is false.
    BuildDBSQL(11, sql);  // the presentation package schema
    db.ExecSQL(FixCollate(sql.Text()));
    // The info table comes from the registered schema, so that builder must create it with these
    // three columns, or the insert fails and with it the whole creation.
    db.ExecSQL(u"INSERT INTO info (rowid, version, version_min) VALUES (1, '8.0.7.0', '6.5.1.0')");
    return true;
  } catch (...) {
    LogCreateFailure(FileName);
    return false;
  }
}

namespace {
// Atomic so that the writer can be registered on one thread while another creates a profile,
// without a lock.
std::atomic<TlmDatabase::TlmProfileThemeWriter> GProfileThemeWriter{nullptr};
}  // namespace

void TlmDatabase::RegisterProfileThemeWriter(TlmProfileThemeWriter Writer) noexcept { GProfileThemeWriter = Writer; }

bool TlmDatabase::CreateProfileThemeDB(int32_t DBIndex, const String& FileName) {
  // Read once into a local, so the pointer tested is also the one called, even if another thread
  // registers a writer in between.
  const TlmProfileThemeWriter Writer = GProfileThemeWriter.load();
  // Without a writer the result is still a valid package file, with the schema and its info row
  // but no theme in it.
  if (Writer == nullptr) return CreateThemeDB(FileName);
  try {
    // The writer replaces the file in one step, so the old file is not deleted first.
    Writer(DBIndex, FileName);
    return true;
  } catch (...) {
    LogCreateFailure(FileName);
    return false;
  }
}

bool TlmDatabase::CreateProfileDB(int32_t DBIndex, const String& FileName) {
  // The global themes (0 to 4) are presentation databases holding one presentation, the
  // theme, which the presentations loader writes (it sits above this layer and registers
  // its writer at start).
  if (DBIndex >= 0 && DBIndex <= 4) return CreateProfileThemeDB(DBIndex, FileName);
  try {
    if (FileExists(FileName)) DeleteFile(FileName);
    TkvSQLDB db(FileName, false, String());
    db.ExecSQL(u"PRAGMA journal_mode=OFF");
    db.ExecSQL(u"PRAGMA synchronous=OFF");
    db.ExecSQL(u"PRAGMA foreign_keys=OFF");
    TStringList sql;
    // Indexes 5 and 6 alone have a schema here. For the others that get this far, such as 7, the
    // list stays empty, no SQL is run and the database has no tables.
    if (DBIndex == 5) AlertsSQL(sql);
    if (DBIndex == 6) ServiceIntervalsSQL(sql);
    if (sql.Count() > 0) db.ExecSQL(FixCollate(sql.Text()));
    return true;
  } catch (...) {
    LogCreateFailure(FileName);
    return false;
  }
}
