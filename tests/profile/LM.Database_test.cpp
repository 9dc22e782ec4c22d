/*
 * Holds the library databases to a written specification: names, tables, indexes, triggers,
 * defaults, cascades, collation and the ways of opening them. Expected gives the specified schema
 * for a database index, and the schema test creates the files in a temporary folder and compares
 * what SQLite reports with it. The fixtures start the schema modules before anything is created,
 * because CreateDB fails for a database that needs a module not yet started. From there tests
 * create files with CreateAll, open one or several through OpenFileTypeDB, and check the effect of
 * plain SQL on them. The folder also carries the locale, which has to agree with the order the
 * indexes were built in.
 */
#include "LM.Database.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LibrarySchemaCheck.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

using lmrtest::QueryColumn;
using lmrtest::QueryRows;
using lmrtest::TExpectedColumn;
using lmrtest::TExpectedFK;
using lmrtest::TExpectedIndex;
using lmrtest::TExpectedTable;

namespace {

// -- The expected schemas, as the library's databases are specified ---------------

using lmrtest::kRowID;
using lmrtest::kRowIDAuto;

// Only the declaration of rowid differs between the users of this table: Songs.db spells its
// primary key out, Collections.db takes kRowID. The three lists of a table are name, columns and
// foreign keys, the last empty here.
TExpectedTable Revision(const char* RowIDDef) {
  return {"revision",
          {{"\"rowid\"", RowIDDef}, {"revision_num", "integer"}, {"tablename", "text NOT NULL"}, {"key", "int8"}},
          {}};
}
// The same four columns as Revision, but in the spelling of another schema text, with bracketed
// names and double blanks. Databases 3, 7 and 9 use this form; 0 and 5 use the other.
TExpectedTable BracketedRevision() {
  return {"revision",
          {{"[rowid]", "INTEGER  PRIMARY KEY NOT NULL"},
           {"[revision_num]", "INTEGER  NULL"},
           {"[tablename]", "TEXT  NOT NULL"},
           {"[key]", "INT8  NULL"}},
          {}};
}
// The flag marks the index as unique, so a table name and key occur together once. SQLite counts
// nulls as distinct in a unique index, so rows with a null key are not held to that.
const TExpectedIndex kBracketedRevisionIndex{"idx_revisions_tablename_key", "revision", true, "tablename,key"};

// Deleting a word takes its keys along. link_id has no foreign key: it holds the rowid of an item
// in a different database file, such as a song in Songs.db, and SQLite's foreign keys cannot reach
// across files. Keys of a deleted item are therefore not removed by the schema.
TExpectedTable WordKey(const char* RowIDDef) {
  return {"word_key",
          {{"\"rowid\"", RowIDDef}, {"link_id", "integer"}, {"word_list_id", "integer"}, {"field_flag", "int8"}},
          {{"word_list_id", "word_list", "CASCADE"}}};
}

// Themes.db and Presentations.db share this table except in two places. Themes puts
// presentation_type right after file_item_uid; Presentations puts pptstate between ready and
// vendor_id. Either way the list has 30 columns: 2 at the start, 26 shared, vendor_id and the one
// that differs. A column added to one database only needs a condition here, not an entry in the
// shared list.
std::vector<TExpectedColumn> FileItemColumns(bool Themes) {
  std::vector<TExpectedColumn> c = {{"\"rowid\"", kRowIDAuto}, {"file_item_uid", "text UNIQUE"}};
  if (Themes) c.push_back({"presentation_type", "int8"});
  std::vector<TExpectedColumn> rest = {{"presentation_id", "integer"},
                                       {"title", "text NOT NULL COLLATE NOCASE"},
                                       {"author", "text COLLATE NOCASE"},
                                       {"copyright", "text COLLATE NOCASE"},
                                       {"description", "text"},
                                       {"tags", "text COLLATE NOCASE"},
                                       {"folder", "text"},
                                       {"path", "text"},
                                       {"filename", "text COLLATE NOCASE"},
                                       {"file_hash", "text"},
                                       {"filesize", "int64"},
                                       {"modified_date", "datetime"},
                                       {"alias_filename", "text"},
                                       {"aspect_ratio", "text"},
                                       {"duration", "int64"},
                                       {"location_flag", "integer DEFAULT 1"},
                                       {"source_filename", "text"},
                                       {"source_userid", "integer"},
                                       {"source_file_hash", "text"},
                                       {"thumbnail_url", "text"},
                                       {"file_based", "boolean DEFAULT 1"},
                                       {"layout_revision", "integer DEFAULT 1"},
                                       {"revision", "integer DEFAULT 1"},
                                       {"error_no", "integer DEFAULT 0"},
                                       {"error_msg", "text"},
                                       {"ready", "boolean DEFAULT 1"}};
  c.insert(c.end(), rest.begin(), rest.end());
  // Has to come before vendor_id, which closes the table in both forms.
  if (!Themes) c.push_back({"pptstate", "integer DEFAULT 0"});
  c.push_back({"vendor_id", "integer"});
  return c;
}

// The index over ready, location_flag and error_no ends in pptstate for Presentations.db alone,
// since the themes table has no such column. The other five entries are the same for both.
std::vector<TExpectedIndex> FileItemIndexes(bool Themes) {
  return {{"file_item_Index02", "file_item", false, "file_item_uid"},
          {"file_item_Index03", "file_item", false, "alias_filename"},
          {"file_item_Index04", "file_item", false, "path,filename"},
          {"file_item_media_Index02", "file_item", false,
           Themes ? "ready,location_flag,error_no" : "ready,location_flag,error_no,pptstate"},
          {"file_item_media_file_item_Index01", "file_item", false, "file_hash,ready,error_no"},
          kBracketedRevisionIndex};
}

// The specified content of one database. Both lists empty means that nothing is specified, not
// that the database has to be empty.
struct TExpectedDB {
  std::vector<TExpectedTable> Tables;
  std::vector<TExpectedIndex> Indexes;
};

// DBIndex is the position in the DBFileName order, 0 to 14. A column entry is name and
// declaration, a foreign key entry is column, parent table and delete action, and an index entry
// is name, table, unique flag and columns. Index 11 has no case and falls to the empty default, so
// a caller has to leave it out, as the schema test does.
TExpectedDB Expected(int32_t DBIndex) {
  switch (DBIndex) {
    case 0:
      return {{Revision("integer PRIMARY KEY NOT NULL"),
               {"song",
                {{"\"rowid\"", kRowIDAuto},
                 {"song_item_uid", "text UNIQUE"},
                 {"song_rev_uid", "text"},
                 {"song_uid", "text"},
                 {"title", "text NOT NULL COLLATE NOCASE"},
                 {"author", "text COLLATE NOCASE"},
                 {"copyright", "text COLLATE NOCASE"},
                 {"administrator", "text COLLATE NOCASE"},
                 {"description", "text"},
                 {"tags", "text COLLATE NOCASE"},
                 {"reference_number", "text COLLATE NOCASE"},
                 {"provider_id", "integer DEFAULT -1"},
                 {"vendor_id", "integer"},
                 {"presentation_id", "integer"},
                 {"layout_revision", "integer DEFAULT 1"},
                 {"revision", "integer DEFAULT 1"}},
                {}}},
              {{"idx_revisions_tablename_key", "revision", true, "tablename,key"},
               {"song_Index01", "song", false, "title"},
               {"song_Index02", "song", false, "author"},
               {"song_Index03", "song", false, "copyright"},
               {"song_Index04", "song", false, "administrator"},
               {"song_Index05", "song", false, "reference_number"},
               {"song_Index06", "song", false, "song_item_uid"},
               {"song_Index10", "song", false, "song_uid,song_rev_uid"},
               {"song_Index11", "song", false, "provider_id"}}};
    // Each word is held unique twice here, by the UNIQUE in the column and by the index
    // idx_word_list_word.
    case 1:
      return {{WordKey("integer PRIMARY KEY NOT NULL"),
               {"word_list",
                {{"[rowid]", "INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT"}, {"[word]", "TEXT  UNIQUE NOT NULL"}},
                {}}},
              {{"idx_word_keys_link_id_word_id", "word_key", true, "link_id,word_list_id"},
               {"idx_word_keys_word_id_field_flag", "word_key", false, "word_list_id,field_flag"},
               {"idx_word_list_word", "word_list", true, "word"}}};
    // The unique index allows one row of words for each song. SQLite accepts type names it does
    // not know, such as rtf and int64a, and keeps them as written, so they can be checked as part
    // of the declaration.
    case 2:
      return {{{"word",
                {{"\"rowid\"", kRowID},
                 {"song_id", "integer"},
                 {"words", "rtf"},
                 {"slide_uids", "text"},
                 {"slide_layout_revisions", "int64a"},
                 {"slide_revisions", "int64a"}},
                {}}},
              {{"word_song_id", "word", true, "song_id"}}};
    // Deleting a media row clears dvd_pc, effect, feed_pc, media_dvd, media_feed and device_link
    // by cascade, and effect_property through effect. A deleted video or audio device only sets
    // its column in device_link to null, so the link between media and computer stays. The three
    // f's in efffect_id are part of the column name; the foreign key and the inserts in
    // MediaDefaultsAndCascades use the same spelling.
    case 3:
      return {{{"dvd_disk", {{"\"rowid\"", kRowID}, {"disk_uid", "text"}, {"disk_name", "text COLLATE NOCASE"}}, {}},
               {"dvd_pc",
                {{"\"rowid\"", kRowID},
                 {"media_id", "integer"},
                 {"segment_bookmark", "blob"},
                 {"clip_bookmark", "blob"},
                 {"bookmark_os_ver", "integer"}},
                {{"media_id", "media", "CASCADE"}}},
               {"effect",
                {{"\"rowid\"", kRowID}, {"media_id", "integer"}, {"effect_uid", "text"}},
                {{"media_id", "media", "CASCADE"}}},
               {"effect_property",
                {{"\"rowid\"", kRowID}, {"efffect_id", "integer"}, {"key", "integer"}, {"value", "text"}},
                {{"efffect_id", "effect", "CASCADE"}}},
               {"feed_pc",
                {{"\"rowid\"", kRowID},
                 {"media_id", "integer"},
                 {"device_name", "text COLLATE NOCASE"},
                 {"device_uid", "text"},
                 {"video_standard", "integer"},
                 {"color_compression", "text"},
                 {"frame_rate", "integer"},
                 {"input_port", "integer"},
                 {"field_dominance", "integer"}},
                {{"media_id", "media", "CASCADE"}}},
               {"media",
                {{"\"rowid\"", kRowIDAuto},
                 {"media_uid", "text UNIQUE"},
                 {"media_type", "int8"},
                 {"title", "text NOT NULL COLLATE NOCASE"},
                 {"author", "text COLLATE NOCASE"},
                 {"copyright", "text COLLATE NOCASE"},
                 {"description", "text"},
                 {"tags", "text COLLATE NOCASE"},
                 {"folder", "text"},
                 {"path", "text"},
                 {"filename", "text COLLATE NOCASE"},
                 {"file_hash", "text"},
                 {"filesize", "int64"},
                 {"modified_date", "datetime"},
                 {"alias_filename", "text"},
                 {"aspect_type", "int8"},
                 {"width", "integer"},
                 {"height", "integer"},
                 {"start_pos", "int64 DEFAULT -1"},
                 {"end_pos", "int64 DEFAULT -1"},
                 {"poster_frame_pos", "int64 DEFAULT -1"},
                 {"duration", "int64"},
                 {"mute", "boolean"},
                 {"volume", "integer DEFAULT 100"},
                 {"repeating", "boolean"},
                 {"repeating_type", "int8"},
                 {"usage_type", "int8"},
                 {"alpha_channel_mode", "int8"},
                 {"want_mediainfo", "boolean"},
                 {"location_flag", "integer DEFAULT 1"},
                 {"source_productid", "integer"},
                 {"source_filename", "text"},
                 {"source_userid", "integer"},
                 {"source_file_hash", "text"},
                 {"thumbnail_url", "text"},
                 {"layout_revision", "integer DEFAULT 1"},
                 {"revision", "integer DEFAULT 1"},
                 {"error_no", "integer DEFAULT 0"},
                 {"error_msg", "text"},
                 {"ready", "boolean DEFAULT 1"},
                 {"vendor_id", "integer"},
                 {"video_stream_count", "integer"},
                 {"audio_stream_count", "integer"},
                 {"video_stream_type", "integer DEFAULT -1"},
                 {"audio_stream_type", "integer DEFAULT -1"},
                 {"audio_stream_profile", "integer DEFAULT -1"}},
                {}},
               {"media_dvd",
                {{"\"rowid\"", kRowID},
                 {"media_id", "integer"},
                 {"dvd_disk_id", "integer"},
                 {"clip_title", "integer"},
                 {"clip_chapter", "integer"},
                 {"clip_angle", "integer"},
                 {"clip_audio", "integer"},
                 {"clip_subpicture", "integer"},
                 {"clip_segment_start_pos", "int64"},
                 {"clip_segment_duration", "int64"},
                 {"clip_fps_flag", "integer"},
                 {"thumbnail", "jpeg"}},
                {{"media_id", "media", "CASCADE"}, {"dvd_disk_id", "dvd_disk", "CASCADE"}}},
               {"media_feed",
                {{"\"rowid\"", kRowID}, {"media_id", "integer"}, {"feed_type", "int8"}, {"thumbnail", "png"}},
                {{"media_id", "media", "CASCADE"}}},
               BracketedRevision(),
               {"device_video",
                {{"\"rowid\"", kRowID},
                 {"device_uid", "text"},
                 {"connection_id", "integer"},
                 {"device_name", "text"},
                 {"width", "integer"},
                 {"height", "integer"},
                 {"frame_rate", "integer"},
                 {"field_dominance", "int8"},
                 {"color_space", "text"},
                 {"video_standard", "integer"}},
                {}},
               {"device_audio",
                {{"\"rowid\"", kRowID}, {"device_uid", "text"}, {"connection_id", "integer"}, {"device_name", "text"}},
                {}},
               {"device_link",
                {{"\"rowid\"", kRowID},
                 {"media_id", "integer"},
                 {"computer_id", "integer"},
                 {"device_video_id", "integer"},
                 {"device_audio_id", "integer"}},
                {{"media_id", "media", "CASCADE"},
                 {"device_video_id", "device_video", "SET NULL"},
                 {"device_audio_id", "device_audio", "SET NULL"}}}},
              {{"effect_property_Index01", "effect_property", false, "rowid"},
               {"media_Index01", "media", false, "media_uid"},
               {"media_media_type_title", "media", false, "media_type,title"},
               {"media_Index02", "media", false, "ready,location_flag,error_no"},
               {"media_Index03", "media", false, "media_type,alias_filename"},
               {"media_Index04", "media", false, "media_type,path,filename"},
               {"media_file_item_Index01", "media", false, "file_hash,ready,error_no,media_type"},
               {"media_source_productid", "media", false, "source_productid"},
               {"feed_pc01_Index01", "media_feed", false, "rowid"},
               kBracketedRevisionIndex,
               {"device_video_device_uid_connection_id", "device_video", false, "device_uid,connection_id"},
               {"device_audio_device_uid_connection_id", "device_audio", false, "device_uid,connection_id"},
               {"device_link_media_id", "device_link", false, "media_id"},
               {"device_link_media_id_computer_id", "device_link", false, "media_id,computer_id"}}};
    // The word databases for media, presentations and themes share one schema. It is close to that
    // of SongKeys.db but not equal: word has no UNIQUE of its own, rowid is declared differently,
    // and two index names start with idx_word_key_ instead of idx_word_keys_.
    case 4:
    case 8:
    case 10:
      return {{WordKey(kRowID), {"word_list", {{"\"rowid\"", kRowID}, {"word", "text NOT NULL"}}, {}}},
              {{"idx_word_key_link_id_word_id", "word_key", true, "link_id,word_list_id"},
               {"idx_word_key_word_id_field_flag", "word_key", false, "word_list_id,field_flag"},
               {"idx_word_list_word", "word_list", true, "word"}}};
    // The tree of collections hangs on parent_id, which has no foreign key, and neither has
    // setting.library_id. Rows on those two paths go only through the trigger or DeleteCollection.
    // The paths from collection to detail to condition and from setting to setting_data are
    // foreign keys and cascade by themselves.
    case 5:
      return {{{"collection",
                {{"\"rowid\"", kRowIDAuto},
                 {"parent_id", "integer"},
                 {"collection_type", "int8"},
                 {"user_id", "integer"},
                 {"name", "text NOT NULL COLLATE NOCASE"}},
                {}},
               {"condition",
                {{"\"rowid\"", kRowID},
                 {"detail_id", "integer"},
                 {"field", "text NOT NULL"},
                 {"condition", "int8"},
                 {"value1", "text"},
                 {"value2", "text"}},
                {{"detail_id", "detail", "CASCADE"}}},
               {"detail",
                {{"\"rowid\"", kRowID},
                 {"collection_id", "integer"},
                 {"use_rules", "boolean"},
                 {"match_type", "int8"},
                 {"inclusions", "int64a"},
                 {"exclusions", "int64a"},
                 {"condition_results", "int64a"},
                 {"condition_results_ver", "integer"}},
                {{"collection_id", "collection", "CASCADE"}}},
               {"layout_setting",
                {{"\"rowid\"", kRowID},
                 {"layout_id", "integer NOT NULL"},
                 {"user_id", "text NOT NULL"},
                 {"version", "integer"},
                 {"layout", "blob"}},
                {}},
               {"library_setting",
                {{"\"rowid\"", kRowID},
                 {"collection_id", "integer NOT NULL"},
                 {"user_id", "text NOT NULL"},
                 {"version", "integer"},
                 {"layout_id", "integer"},
                 {"data", "blob"}},
                {}},
               Revision(kRowID),
               {"setting", {{"\"rowid\"", kRowID}, {"library_id", "integer"}, {"user_id", "integer"}}, {}},
               {"setting_data",
                {{"\"rowid\"", kRowID}, {"setting_id", "integer"}, {"data_type", "int8"}, {"data", "blob"}},
                {{"setting_id", "setting", "CASCADE"}}}},
              {{"idx_collections_user_id_parent_id_name", "collection", false, "user_id,parent_id,name"},
               {"idx_layout_settings_layout_id_user_id_version", "layout_setting", true, "layout_id,user_id,version"},
               {"idx_library_settings_collection_id_user_id_version", "library_setting", true,
                "collection_id,user_id,version"},
               {"idx_revisions_tablename_key", "revision", true, "tablename,key"}}};
    case 6:
      return {{{"user",
                {{"\"rowid\"", kRowIDAuto},
                 {"user_uid", "text UNIQUE"},
                 {"user_name", "text"},
                 {"last_login_date", "datetime"},
                 {"seq_id", "integer"},
                 {"run_count", "integer"}},
                {}}},
              {{"idx_user_user_uid", "user", true, "user_uid"}}};
    // Built in a variable because the shared file_item indexes have to be extended by those of
    // local_ready_state, a table that Themes.db does not have.
    case 7: {
      TExpectedDB db{{{"file_item", FileItemColumns(false), {}},
                      BracketedRevision(),
                      {"local_ready_state",
                       {{"\"rowid\"", kRowID},
                        {"link_id", "integer"},
                        {"computer_id", "integer"},
                        {"error_no", "integer"},
                        {"error_msg", "text"},
                        {"pptstate", "integer"}},
                       {{"link_id", "file_item", "CASCADE"}}}},
                     FileItemIndexes(false)};
      db.Indexes.push_back({"local_ready_state_link_id", "local_ready_state", false, "link_id"});
      // One row for each pair of item and computer: item 3 may have a row for computer 1 and one
      // for computer 2, but not two for computer 1. The rows go when their file_item is deleted.
      db.Indexes.push_back({"local_ready_state_link_id_computer_id", "local_ready_state", true, "link_id,computer_id"});
      return db;
    }
    case 9: return {{{"file_item", FileItemColumns(true), {}}, BracketedRevision()}, FileItemIndexes(true)};
    // This database has a song table of its own, and the foreign key of action points to that one,
    // since SQLite looks up a parent table in the same file. Deleting a row in Songs.db therefore
    // leaves the history alone; deleting the song here takes its actions along.
    case 12:
      return {{{"action",
                {{"\"rowid\"", kRowID},
                 {"song_id", "integer"},
                 {"\"date\"", "datetime"},
                 {"action_type", "int8"},
                 {"transmit_date", "datetime"}},
                {{"song_id", "song", "CASCADE"}}},
               {"song",
                {{"\"rowid\"", kRowIDAuto},
                 {"song_uid", "text UNIQUE"},
                 {"title", "text NOT NULL COLLATE NOCASE"},
                 {"author", "text COLLATE NOCASE"},
                 {"copyright", "text COLLATE NOCASE"},
                 {"administrator", "text COLLATE NOCASE"},
                 {"reference_number", "text"},
                 {"provider_id", "integer DEFAULT -1"},
                 {"provider_error", "integer"}},
                {}}},
              {{"action_Index01", "action", false, "date"},
               {"action_Index02", "action", false, "transmit_date"},
               {"song_Index06", "song", false, "song_uid"},
               {"song_Index01", "song", false, "title"},
               {"song_Index11", "song", false, "provider_id"},
               {"song_Index12", "song", false, "provider_error"}}};
    case 13:
      return {{{"package", {{"\"rowid\"", kRowID}, {"status", "integer"}, {"remind_date", "datetime"}}, {}}}, {}};
    case 14:
      return {{{"computer", {{"\"rowid\"", kRowIDAuto}, {"computer_uid", "text UNIQUE"}}, {}}},
              {{"idx_computer_user_uid", "computer", true, "computer_uid"}}};
    // Reached for 11, whose tables come from the package schema, and for an index outside 0 to 14.
    default: return {};
  }
}

// SQLite stores a trigger as it was written, so the text keeps its CR LF line ends. The trigger
// removes the children of the deleted row and the settings of that row. By default SQLite does not
// fire a trigger again for rows the trigger itself deletes, so it reaches one level down and no
// further.
const char* kCollectionsTrigger =
    "CREATE TRIGGER trg_collections_delete\r\nAFTER DELETE\r\nON collection\r\nFOR EACH ROW\r\nBEGIN\r\n"
    "DELETE FROM collection WHERE collection.parent_id = OLD.rowid;\r\n"
    "DELETE FROM setting WHERE setting.library_id = OLD.rowid;\r\nEND";
// Acts only where collection_id and layout_id are equal and above 0: a deleted row with 5 and 5
// removes a layout, one with 5 and 6 does not. A null in either id leaves the condition null, and
// the trigger stays still. The layout must also match in user and version, and a null version
// matches nothing.
const char* kLibrarySettingTrigger =
    "CREATE TRIGGER trg_library_settting_delete\r\nAFTER DELETE\r\nON library_setting\r\nFOR EACH ROW\r\n"
    "WHEN OLD.COLLECTION_ID > 0 AND OLD.LAYOUT_ID > 0 AND OLD.COLLECTION_ID = OLD.LAYOUT_ID\r\nBEGIN\r\n"
    "DELETE FROM layout_setting WHERE layout_setting.layout_id = OLD.layout_id AND layout_setting.user_id = "
    "OLD.user_id AND layout_setting.version = OLD.version;\r\nEND";

// A data folder (its path ends in the delimiter) with the schema modules started.
class DatabaseTest : public ::testing::Test {
 protected:
  // The Init calls have to come before the first CreateDB, which asks the started modules for
  // their parts of the schema; without InitDevicesDB, for one, Media.db is not created. The slash
  // at the end lets tests append a bare file name.
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitDevicesDB();
    Data = UTF8ToUTF16(lmrtest::MakeTempDir("data")) + u"/";
  }
  // Creates the databases in index order, with their indexes sorted by Locale. A test that passes
  // a locale here should write the same one to the locale file, because opening takes its
  // collation from the folder. ASSERT_TRUE leaves only this helper: the files after a failed one
  // are not created, and the calling test goes on.
  void CreateAll(const String& Folder, const String& Locale = String()) {
    for (int32_t i = 0; i < TlmDatabase::DBCount; ++i)
      ASSERT_TRUE(TlmDatabase::CreateDB(i, Folder + TlmDatabase::DBFileName(i), Locale)) << i;
  }
  // With a single index that database is the main one, so tests can use table names without a
  // prefix. The result is null when the file does not exist, and the caller owns the connection.
  std::unique_ptr<TkvSQLDB> OpenOne(int32_t DBIndex) { return TlmDatabase::OpenFileTypeDB(Data, {DBIndex}); }
  String Data;
};

// The order is part of the contract: callers choose databases by number, so a name moved in the
// list would make index 3 open something other than Media.db. The attach names serve as prefixes
// in SQL, as in songkeys.word_list.
TEST_F(DatabaseTest, NamesAndAttachNames) {
  const std::vector<std::pair<String, String>> expected = {{u"Songs.db", u"songs"},
                                                           {u"SongKeys.db", u"songkeys"},
                                                           {u"SongWords.db", u"songwords"},
                                                           {u"Media.db", u"media"},
                                                           {u"MediaKeys.db", u"mediakeys"},
                                                           {u"Collections.db", u"collections"},
                                                           {u"Users.db", u"users"},
                                                           {u"Presentations.db", u"presentations"},
                                                           {u"PresentationKeys.db", u"presentationkeys"},
                                                           {u"Themes.db", u"themes"},
                                                           {u"ThemeKeys.db", u"themekeys"},
                                                           {u"PresentationLayouts.db", u"presentationlayouts"},
                                                           {u"SongHistory.db", u"songhistory"},
                                                           {u"Packages.db", u"packages"},
                                                           {u"Computers.db", u"computers"}};
  // Has to hold before the loop, which would read past the end of the list if DBCount were larger.
  ASSERT_EQ(expected.size(), static_cast<size_t>(TlmDatabase::DBCount));
  for (int32_t i = 0; i < TlmDatabase::DBCount; ++i) {
    EXPECT_EQ(TlmDatabase::DBFileName(i), expected[static_cast<size_t>(i)].first);
    EXPECT_EQ(TlmDatabase::DBAttachName(i), expected[static_cast<size_t>(i)].second);
  }
  // 15 and -1 lie just outside the valid range 0 to 14 and give an empty name, not an error.
  EXPECT_EQ(TlmDatabase::DBFileName(15), u"");
  EXPECT_EQ(TlmDatabase::DBFileName(-1), u"");
}

// The word NOCASE is what gets replaced, in whatever case it is written and also without COLLATE
// before it, as the third column shows. The keyword keeps its own case, so a lower-case collate
// stays lower-case. The second text shows that a word merely starting like it is left alone.
TEST_F(DatabaseTest, FixCollateReplacesEveryCase) {
  EXPECT_EQ(TlmDatabase::FixCollate(u"a COLLATE NOCASE, b collate nocase, c NoCase"),
            u"a COLLATE UTF8_U_CI, b collate UTF8_U_CI, c UTF8_U_CI");
  EXPECT_EQ(TlmDatabase::FixCollate(u"no collation"), u"no collation");
}

// Every library database created from nothing; each schema (but the package schema of
// PresentationLayouts.db, which its own module's tests check) against the expected table.
TEST_F(DatabaseTest, AllFifteenSchemasFromNothing) {
  CreateAll(Data);
  for (int32_t i = 0; i < TlmDatabase::DBCount; ++i) {
    SCOPED_TRACE(UTF16ToUTF8(TlmDatabase::DBFileName(i)));
    ASSERT_TRUE(FileExists(Data + TlmDatabase::DBFileName(i)));
    // Expected has nothing for this database, so the checks below the line would compare a full
    // schema with empty lists.
    if (i == 11) continue;
    auto db = OpenOne(i);
    ASSERT_TRUE(db);
    const TExpectedDB e = Expected(i);
    lmrtest::ExpectTables(*db, e.Tables);
    lmrtest::ExpectIndexes(*db, e.Indexes);
    // Collections.db alone has triggers; for the others the empty list demands that there are
    // none.
    if (i == 5)
      lmrtest::ExpectTriggers(*db, {kCollectionsTrigger, kLibrarySettingTrigger});
    else
      lmrtest::ExpectTriggers(*db, {});
  }
  // For the package schema it is enough here that its first table is there and that a new file has
  // an info table without rows. The count arrives as text, since QueryColumn returns strings.
  auto layouts = OpenOne(11);
  const auto tables = QueryColumn(*layouts, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid");
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tables.front(), "element");
  EXPECT_EQ(QueryColumn(*layouts, "SELECT count(*) FROM info"), std::vector<std::string>{"0"});
}

TEST_F(DatabaseTest, SchemaTextIsOneClauseALineJoinedWithCRLF) {
  TStringList sql;
  // BuildDBSQL only fills the list with lines and runs nothing. Computers.db is a handy example
  // because its schema is short: one table and one index. The blanks that align the column types
  // are part of the expected text.
  TlmDatabase::BuildDBSQL(14, sql);
  EXPECT_EQ(TlmDatabase::FixCollate(sql.Text()),
            u"CREATE TABLE computer (\r\n"
            u"\"rowid\"            integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE,\r\n"
            u"computer_uid       text UNIQUE\r\n"
            u");\r\n"
            u"CREATE UNIQUE INDEX idx_computer_user_uid\r\n"
            u"ON computer\r\n"
            u"(computer_uid);\r\n");
  CreateAll(Data);
  // SQLite keeps a CREATE statement as it was run, less the closing semicolon, so the line ends of
  // the built text can be read back from sqlite_master.
  auto db = OpenOne(0);
  EXPECT_EQ(QueryColumn(*db, "SELECT sql FROM sqlite_master WHERE name='song_Index10'"),
            std::vector<std::string>{"CREATE INDEX song_Index10\r\nON song\r\n(song_uid, song_rev_uid)"});
}

TEST_F(DatabaseTest, CreateDBReplacesAFileAndFailsWithoutItsFolder) {
  const String file = Data + u"Songs.db";
  // SQLite refuses to work with a file of such bytes, so the song table found below proves that
  // CreateDB replaced the file and did not open it.
  lmrtest::WriteFileBytes(UTF16ToUTF8(file), "not a database at all, just some bytes");
  EXPECT_TRUE(TlmDatabase::CreateDB(0, file, String()));
  auto db = OpenOne(0);
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='song'"), 1);
  // CreateDB does not make the folder: it returns false and leaves no file behind.
  EXPECT_FALSE(TlmDatabase::CreateDB(0, Data + u"missing/Songs.db", String()));
  EXPECT_FALSE(FileExists(Data + u"missing/Songs.db"));
  // An index outside the fifteen gives an empty database.
  EXPECT_TRUE(TlmDatabase::CreateDB(15, Data + u"Other.db", String()));
  // Opened directly, because index 15 has no file name that OpenFileTypeDB could look for.
  TkvSQLDB other(Data + u"Other.db", false, String());
  EXPECT_EQ(other.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master"), 0);
}

TEST_F(DatabaseTest, DatabasesThatNeedAnUnstartedModuleAreNotCreated) {
  // Registering nullptr takes the module's part of the schema away again, as if it had never been
  // started. Media.db then cannot be built and CreateDB returns false, while Songs.db, which does
  // not use the device tables, is still created.
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, nullptr);
  EXPECT_FALSE(TlmDatabase::CreateDB(3, Data + u"Media.db", String()));
  EXPECT_TRUE(TlmDatabase::CreateDB(0, Data + u"Songs.db", String()));
  // Starting the module registers its tables again, and the path that failed before now works. The
  // registration belongs to TlmDatabase and not to this fixture, so it should not be left cleared.
  InitDevicesDB();
  EXPECT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", String()));
}

// -- Defaults, constraints, triggers and cascades -------------------------------------

TEST_F(DatabaseTest, SongDefaultsAndUniqueItemUID) {
  CreateAll(Data);
  auto db = OpenOne(0);
  db->ExecSQL(u"INSERT INTO song (title) VALUES ('Amazing Grace')");
  // QueryRows gives each value as text and a null as <null>, so a missing default would show up as
  // <null> and not as 0.
  EXPECT_EQ(QueryRows(*db, "SELECT provider_id, layout_revision, revision, song_item_uid FROM song"),
            (std::vector<std::vector<std::string>>{{"-1", "1", "1", "<null>"}}));
  // A second song without song_item_uid is accepted because UNIQUE does not compare nulls. Only a
  // repeated value such as u1 fails.
  db->ExecSQL(u"INSERT INTO song (title) VALUES ('Another')");
  db->ExecSQL(u"INSERT INTO song (title, song_item_uid) VALUES ('A', 'u1')");
  EXPECT_THROW(db->ExecSQL(u"INSERT INTO song (title, song_item_uid) VALUES ('B', 'u1')"), ESQLException);
  EXPECT_THROW(db->ExecSQL(u"INSERT INTO song (author) VALUES ('no title')"), ESQLException);
  // The two refused inserts leave nothing behind: the three songs are Amazing Grace, Another and
  // A.
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM song"), 3);
}

TEST_F(DatabaseTest, MediaDefaultsAndCascades) {
  CreateAll(Data);
  auto db = OpenOne(3);
  db->ExecSQL(u"INSERT INTO media (rowid, title) VALUES (1, 'clip')");
  // ready reads True where location_flag reads 1, because the value is turned into text by its
  // declared type: one column is boolean, the other integer.
  EXPECT_EQ(QueryRows(*db,
                      "SELECT start_pos, end_pos, poster_frame_pos, volume, location_flag, error_no, ready, "
                      "video_stream_type, audio_stream_type, audio_stream_profile FROM media"),
            (std::vector<std::vector<std::string>>{{"-1", "-1", "-1", "100", "1", "0", "True", "-1", "-1", "-1"}}));
  db->ExecSQL(u"INSERT INTO media (rowid, title) VALUES (2, 'other')");
  db->ExecSQL(u"INSERT INTO dvd_disk (rowid, disk_uid) VALUES (1, 'd')");
  // Both media rows get the same set of children, so that after the delete the rows of media 2
  // show that the cascade took no more than its own. Each effect has the rowid of its media, which
  // puts the property of effect 1 two steps away from media 1. Both media_dvd rows share disk 1,
  // which has to exist for the foreign key to accept them.
  for (int m : {1, 2}) {
    db->ExecSQL(Format(u"INSERT INTO dvd_pc (media_id) VALUES (%d)", {m}));
    db->ExecSQL(Format(u"INSERT INTO effect (rowid, media_id) VALUES (%d, %d)", {m, m}));
    db->ExecSQL(Format(u"INSERT INTO effect_property (efffect_id, key, value) VALUES (%d, 1, 'x')", {m}));
    db->ExecSQL(Format(u"INSERT INTO feed_pc (media_id) VALUES (%d)", {m}));
    db->ExecSQL(Format(u"INSERT INTO media_dvd (media_id, dvd_disk_id) VALUES (%d, 1)", {m}));
    db->ExecSQL(Format(u"INSERT INTO media_feed (media_id) VALUES (%d)", {m}));
  }
  db->ExecSQL(u"DELETE FROM media WHERE rowid=1");
  // group_concat lists the remaining parents in one string: 2 is right, 1,2 would mean that
  // nothing was deleted, and a null that too much was.
  for (const char* t : {"dvd_pc", "effect", "feed_pc", "media_dvd", "media_feed"})
    EXPECT_EQ(QueryColumn(*db, std::string("SELECT group_concat(media_id) FROM ") + t), std::vector<std::string>{"2"})
        << t;
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(efffect_id) FROM effect_property"), std::vector<std::string>{"2"});
}

TEST_F(DatabaseTest, CollectionTriggerDeletesDirectChildrenAndSettings) {
  CreateAll(Data);
  auto db = OpenOne(5);
  // 1 > 2 > 3, and 1 > 4; settings for 1 and 2; a detail with a condition for 1 and 2.
  db->ExecSQL(u"INSERT INTO collection (rowid, parent_id, name) VALUES (1, 0, 'top')");
  db->ExecSQL(u"INSERT INTO collection (rowid, parent_id, name) VALUES (2, 1, 'child')");
  db->ExecSQL(u"INSERT INTO collection (rowid, parent_id, name) VALUES (3, 2, 'grandchild')");
  db->ExecSQL(u"INSERT INTO collection (rowid, parent_id, name) VALUES (4, 1, 'child 2')");
  db->ExecSQL(u"INSERT INTO setting (rowid, library_id) VALUES (10, 1)");
  db->ExecSQL(u"INSERT INTO setting (rowid, library_id) VALUES (20, 2)");
  db->ExecSQL(u"INSERT INTO setting_data (setting_id) VALUES (10)");
  for (int c : {1, 2}) {
    db->ExecSQL(Format(u"INSERT INTO detail (rowid, collection_id) VALUES (%d, %d)", {c, c}));
    db->ExecSQL(Format(u"INSERT INTO condition (detail_id, field) VALUES (%d, 'title')", {c}));
  }
  // The trigger deletes 2 and 4 and setting 10, and does not fire again for 2. So 3 stays with a
  // parent that is gone, and setting 20 stays too. Foreign keys do act on rows deleted by a
  // trigger: the detail of 2 and its condition go, and setting_data goes with setting 10.
  db->ExecSQL(u"DELETE FROM collection WHERE rowid=1");
  // The trigger as written: direct children go, the grandchild stays; only the settings
  // of the collection first deleted go; details and conditions of the deleted go.
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(rowid) FROM collection"), std::vector<std::string>{"3"});
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(rowid) FROM setting"), std::vector<std::string>{"20"});
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM setting_data"), 0);
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM detail"), 0);
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM condition"), 0);
}

// DeleteCollection does what the trigger alone cannot: it clears the whole tree below a
// collection, with the settings of each level. Code that deletes a collection with children should
// call it and not run a plain DELETE.
TEST_F(DatabaseTest, DeleteCollectionLeavesNoDescendant) {
  CreateAll(Data);
  auto db = OpenOne(5);
  // 1 > 2 > 3 > 4, 1 > 5, and 6 apart.
  const std::vector<std::pair<int, int>> tree = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 1}, {6, 0}};
  for (auto [id, parent] : tree) {
    db->ExecSQL(Format(u"INSERT INTO collection (rowid, parent_id, name) VALUES (%d, %d, 'c')", {id, parent}));
    db->ExecSQL(Format(u"INSERT INTO setting (library_id) VALUES (%d)", {id}));
    db->ExecSQL(Format(u"INSERT INTO detail (collection_id) VALUES (%d)", {id}));
  }
  // Deletes 1 to 5. With the trigger alone 3 and 4 would stay, as they lie two and three levels
  // down. Collection 6 is a tree of its own and keeps its setting and detail, which shows that the
  // delete stays within the branch.
  TlmDatabase::DeleteCollection(*db, 1);
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(rowid) FROM collection"), std::vector<std::string>{"6"});
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(library_id) FROM setting"), std::vector<std::string>{"6"});
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(collection_id) FROM detail"), std::vector<std::string>{"6"});
  // Through an attached collections database, and for a collection that does not exist.
  auto both = TlmDatabase::OpenFileTypeDB(Data, {0, 5});
  both->ExecSQL(u"INSERT INTO collections.collection (rowid, parent_id, name) VALUES (7, 6, 'c')");
  // An id that does not exist is no error. The next call removes 6 and its new child 7 and leaves
  // the table empty.
  TlmDatabase::DeleteCollection(*both, 99, u"collections.");
  TlmDatabase::DeleteCollection(*both, 6, u"collections.");
  EXPECT_EQ(both->ExecSQLResultInt(u"SELECT count(*) FROM collections.collection"), 0);
}

TEST_F(DatabaseTest, LibrarySettingTriggerDeletesTheMatchingLayout) {
  CreateAll(Data);
  auto db = OpenOne(5);
  // The four layouts each differ from (5, u, 1) in at most one column: version, user or id. If the
  // trigger left out one of its conditions, one row too many would go and the final list would
  // show which.
  db->ExecSQL(u"INSERT INTO layout_setting (layout_id, user_id, version) VALUES (5, 'u', 1)");
  db->ExecSQL(u"INSERT INTO layout_setting (layout_id, user_id, version) VALUES (5, 'u', 2)");
  db->ExecSQL(u"INSERT INTO layout_setting (layout_id, user_id, version) VALUES (5, 'v', 1)");
  db->ExecSQL(u"INSERT INTO layout_setting (layout_id, user_id, version) VALUES (6, 'u', 1)");
  // Different ids: nothing else goes.
  db->ExecSQL(
      u"INSERT INTO library_setting (rowid, collection_id, user_id, version, layout_id) VALUES (1, 5, 'u', 1, 6)");
  // The collection id is 5 and the layout id 6, so the WHEN condition is false and all four
  // layouts stay, although one of them is (6, u, 1).
  db->ExecSQL(u"DELETE FROM library_setting WHERE rowid=1");
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM layout_setting"), 4);
  // Equal ids above 0: the layout of the same user and version goes.
  db->ExecSQL(
      u"INSERT INTO library_setting (rowid, collection_id, user_id, version, layout_id) VALUES (2, 5, 'u', 1, 5)");
  db->ExecSQL(u"DELETE FROM library_setting WHERE rowid=2");
  EXPECT_EQ(QueryRows(*db, "SELECT layout_id, user_id, version FROM layout_setting ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"5", "u", "2"}, {"5", "v", "1"}, {"6", "u", "1"}}));
}

TEST_F(DatabaseTest, SongTitlesSortByTheFolderLocale) {
  CreateAll(Data, u"sv");
  // OpenOne takes its collation from this file. It names the same locale as CreateAll above, so
  // the title index was built in the order in which the connection compares.
  TlmDatabase::WriteLocaleFile(Data, u"sv", u"Swedish");
  auto db = OpenOne(0);
  for (const char16_t* t : {u"zebra", u"Ärlig", u"apple", u"Zulu", u"ödmjuk"})
    db->ExecSQL(u"INSERT INTO song (title) VALUES ('" + String(t) + u"')");
  // Swedish puts Ä and Ö after Z; case is ignored; byte order would put "Zulu" first.
  EXPECT_EQ(QueryColumn(*db, "SELECT group_concat(title, ',') FROM (SELECT title FROM song ORDER BY title)"),
            std::vector<std::string>{"apple,zebra,Zulu,Ärlig,ödmjuk"});
}

// -- Locale file --------------------------------------------------------------------

TEST_F(DatabaseTest, LocaleFile) {
  // Both start as x to show that they are overwritten even when the call returns false.
  String name = u"x", display = u"x";
  EXPECT_FALSE(TlmDatabase::ReadLocaleFile(Data, name, display));
  EXPECT_EQ(name, u"");
  // Without a file the display name is root and the locale name empty. A file that cannot be read
  // as a locale line leaves both empty, as checked further down, so the two failures can be told
  // apart by the display name.
  EXPECT_EQ(display, u"root");
  EXPECT_EQ(TlmDatabase::GetLocaleName(Data), u"");

  // The name is stored with the suffix [icu], which marks it as an ICU locale; reading takes the
  // suffix off again.
  TlmDatabase::WriteLocaleFile(Data, u"de@collation=phonebook", u"Deutsch (Telefonbuch)");
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(Data + u"locale.dat")),
            "\"de@collation=phonebook [icu]\",\"Deutsch (Telefonbuch)\"\r\n");
  // Without the trailing delimiter too.
  ASSERT_TRUE(TlmDatabase::ReadLocaleFile(Data.substr(0, Data.size() - 1), name, display));
  EXPECT_EQ(name, u"de@collation=phonebook");
  EXPECT_EQ(display, u"Deutsch (Telefonbuch)");
  EXPECT_EQ(TlmDatabase::GetLocaleName(Data), u"de@collation=phonebook");

  // A line that cannot be parsed gives no locale and no display name.
  lmrtest::WriteFileBytes(UTF16ToUTF8(Data + u"locale.dat"), "garbage\r\n");
  EXPECT_FALSE(TlmDatabase::ReadLocaleFile(Data, name, display));
  EXPECT_EQ(name, u"");
  EXPECT_EQ(display, u"");
  // The older line names an operating-system locale.
  lmrtest::WriteFileBytes(UTF16ToUTF8(Data + u"locale.dat"), "\"de-DE_phoneb\",\"German\"\r\n");
  // This line has no [icu] suffix, so the name is translated: de-DE_phoneb becomes
  // de_DE@collation=phonebook. Callers get an ICU name from either form of the file.
  ASSERT_TRUE(TlmDatabase::ReadLocaleFile(Data, name, display));
  EXPECT_EQ(name, u"de_DE@collation=phonebook");
}

// Covers a change of locale in a folder that already holds data. An index keeps its entries in the
// order of the collation it was built with, so writing a new locale file is not enough: the
// indexes have to be rebuilt before they are used again.
TEST_F(DatabaseTest, ResetCustomCollationIndexesAppliesTheFolderLocale) {
  CreateAll(Data, u"en");
  {
    // The block closes this connection before the locale changes, so no connection with the
    // earlier collation is open during the rebuild.
    auto db = OpenOne(0);
    for (const char16_t* t : {u"zebra", u"ärlig", u"apple"})
      db->ExecSQL(u"INSERT INTO song (title) VALUES ('" + String(t) + u"')");
  }
  TlmDatabase::WriteLocaleFile(Data, u"sv", u"Swedish");
  // Has to follow WriteLocaleFile, since it takes the folder's locale. Without it the title index
  // would still hold apple, ärlig, zebra, while a Swedish connection expects ärlig last; lookups
  // through the index could then miss rows.
  TlmDatabase::ResetCustomCollationIndexes(Data);
  auto db = OpenOne(0);
  // integrity_check compares the order of index entries using the connection's own collation, so
  // it would report an index left in English order. INDEXED BY in the next query makes SQLite read
  // song_Index01 or fail, where it could otherwise sort the table and hide a wrong index.
  EXPECT_EQ(QueryColumn(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  // The index on title now follows the Swedish order.
  EXPECT_EQ(QueryColumn(*db,
                        "SELECT group_concat(title, ',') FROM (SELECT title FROM song INDEXED BY song_Index01 "
                        "WHERE title > '' ORDER BY title)"),
            std::vector<std::string>{"apple,zebra,ärlig"});
}

// -- Opening -------------------------------------------------------------------------

class OpenTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base has to run first: it starts the modules and sets a plain Data folder, which is then
    // replaced.
    DatabaseTest::SetUp();
    // A data folder whose path holds a double quote and blanks.
    Data = UTF8ToUTF16(lmrtest::MakeTempDir("open")) + u"/My \"Lib\" data/";
    // CreateDB does not make folders, so this has to succeed before CreateAll. The quote in the
    // path matters because attaching puts the path into an SQL statement, where it has to be
    // quoted correctly.
    ASSERT_TRUE(ForceDirectories(Data));
    CreateAll(Data);
  }
  // A row of database_list is number, name and file, so this gives pairs of name and path, main
  // first and the others in the order they were attached. Tests compare the whole list, which
  // makes the order part of what they check.
  std::vector<std::pair<std::string, std::string>> Attached(TkvSQLDB& DB) {
    std::vector<std::pair<std::string, std::string>> r;
    for (auto& row : QueryRows(DB, "PRAGMA database_list")) r.push_back({row[1], row[2]});
    return r;
  }
  // SQLite reports paths in UTF-8, so the expected path is converted before it is compared.
  std::string Path(int32_t DBIndex) { return UTF16ToUTF8(Data + TlmDatabase::DBFileName(DBIndex)); }
};

TEST_F(OpenTest, ListFormOpensTheLowestExistingIndexAsMain) {
  // The list is out of order on purpose. Databases are attached by index and not by position, so 7
  // becomes main, followed by 8 and 11.
  auto db = TlmDatabase::OpenFileTypeDB(Data, {11, 8, 7});
  ASSERT_TRUE(db);
  EXPECT_EQ(Attached(*db), (std::vector<std::pair<std::string, std::string>>{
                               {"main", Path(7)}, {"presentationkeys", Path(8)}, {"presentationlayouts", Path(11)}}));
  // The first listed database names the connection's file.
  EXPECT_EQ(db->DBFileName(), Data + u"PresentationLayouts.db");
  // The attached databases are usable through their names.
  db->ExecSQL(u"INSERT INTO presentationkeys.word_list (word) VALUES ('x')");
  // No prefix is needed to read: SQLite looks for word_list in main first and then in the attached
  // databases, and only presentationkeys has one here.
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM word_list"), 1);

  // Missing files are skipped; none at all gives no connection.
  ASSERT_TRUE(DeleteFile(Data + u"Presentations.db"));
  // With Presentations.db gone, 8 moves up to main. DBFileName still names the first entry of the
  // list, a file that no longer exists, so code must not take it for the path of main.
  db = TlmDatabase::OpenFileTypeDB(Data, {7, 8});
  ASSERT_TRUE(db);
  EXPECT_EQ(Attached(*db), (std::vector<std::pair<std::string, std::string>>{{"main", Path(8)}}));
  EXPECT_EQ(db->DBFileName(), Data + u"Presentations.db");
  EXPECT_EQ(TlmDatabase::OpenFileTypeDB(Data, {7}), nullptr);
  EXPECT_EQ(TlmDatabase::OpenFileTypeDB(Data + u"nowhere/", {0, 1}), nullptr);
  // The vector type is written out because a bare {} could also stand for a value of
  // TkvPresentationType, which another overload takes.
  EXPECT_EQ(TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{}), nullptr);
}

TEST_F(OpenTest, ContentTypeSets) {
  // Names lists the attach names in order. Table is the item table with the prefix it needs in
  // this set, and FileName is the database of the content type, whichever one is main.
  struct TCase {
    TkvPresentationType Type;
    bool Extras;
    std::vector<std::string> Names;  // main first
    const char16_t* Table;
    const char16_t* Field;
    const char16_t* FileName;
  };
  // The prefix follows the set: ptVideo opens Media.db as main and gets main.media, while ptFeed
  // with extras has Songs.db as main and gets media.media. Callers should therefore build SQL from
  // the returned table name and not from a fixed one.
  const std::vector<TCase> cases = {
      {ptSong,
       false,
       {"main", "songkeys", "songwords", "media", "presentationlayouts"},
       u"main.song",
       u"song_item_uid",
       u"Songs.db"},
      {ptPresentation,
       false,
       {"main", "presentations", "presentationkeys", "presentationlayouts"},
       u"presentations.file_item",
       u"file_item_uid",
       u"Presentations.db"},
      {ptPowerPoint,
       false,
       {"main", "presentations", "presentationkeys", "presentationlayouts"},
       u"presentations.file_item",
       u"file_item_uid",
       u"Presentations.db"},
      {ptTheme,
       false,
       {"main", "themes", "themekeys", "presentationlayouts"},
       u"themes.file_item",
       u"file_item_uid",
       u"Themes.db"},
      {ptTheme,
       true,
       {"main", "songwords", "media", "presentations", "themes", "themekeys", "presentationlayouts"},
       u"themes.file_item",
       u"file_item_uid",
       u"Themes.db"},
      {ptVideo, false, {"main", "mediakeys"}, u"main.media", u"media_uid", u"Media.db"},
      // With the extras Songs.db has the lowest index and becomes the main database.
      {ptFeed,
       true,
       {"main", "songwords", "media", "mediakeys", "presentations", "themes", "presentationlayouts"},
       u"media.media",
       u"media_uid",
       u"Media.db"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    String table, field;
    auto db = TlmDatabase::OpenFileTypeDB(Data, c.Type, table, field, c.Extras);
    ASSERT_TRUE(db);
    std::vector<std::string> names;
    for (auto& a : Attached(*db)) names.push_back(a.first);
    EXPECT_EQ(names, c.Names);
    EXPECT_EQ(table, c.Table);
    EXPECT_EQ(field, c.Field);
    // For ptFeed with extras this is still Media.db, although Songs.db is the main database.
    EXPECT_EQ(db->DBFileName(), Data + c.FileName);
    // The item table is registered: a write raises its revision counter.
    const String revisionTable = table;
    const int32_t before = db->GetRevision(revisionTable, 0);
    // The insert has to reach the item table itself. With extras ptTheme has a file_item both in
    // presentations and in themes, and a bare name would find the first, so this branch uses the
    // full name. song and media each occur once in their sets and need no prefix.
    if (c.Type == ptSong)
      db->ExecSQL(u"INSERT INTO song (title) VALUES ('t')");
    else if (String(c.Table).find(u"file_item") != String::npos)
      db->ExecSQL(u"INSERT INTO " + revisionTable + u" (title) VALUES ('t')");
    else
      db->ExecSQL(u"INSERT INTO media (title) VALUES ('t')");
    // Exactly one more: a single insert counts once. A table that was not registered would leave
    // the counter as it was.
    EXPECT_EQ(db->GetRevision(revisionTable, 0), before + 1);
  }
  // The optional outputs may be left out.
  EXPECT_TRUE(TlmDatabase::OpenFileTypeDB(Data, ptSong));
}

TEST_F(OpenTest, ContentTypeWithoutAnyFileRaises) {
  const String empty = UTF8ToUTF16(lmrtest::MakeTempDir("empty")) + u"/";
  // The list form answers the same situation with null. A caller that opens by content type has to
  // expect an exception, not an empty result.
  EXPECT_THROW(TlmDatabase::OpenFileTypeDB(empty, ptSong), ESQLException);
}

TEST_F(OpenTest, FolderLocaleSelectsTheCollation) {
  // The databases were created without a locale, so sv can only come from this file. It is read
  // when the connection opens, which is why it has to be written first.
  TlmDatabase::WriteLocaleFile(Data, u"sv", u"Swedish");
  auto db = TlmDatabase::OpenFileTypeDB(Data, {0});
  EXPECT_EQ(db->ICULocaleID(), u"sv");
}

TEST_F(OpenTest, PresentationLayoutAttachesMediaAndPresentations) {
  // The quote in the name puts the main path to the same test as the folder, this time for a file
  // that lies outside the fixed list of names.
  const String layout = Data + u"schedule \"1\".db";
  ASSERT_TRUE(TlmDatabase::CreateDB(11, layout, String()));
  auto db = TlmDatabase::OpenPresentationLayout(layout, Data);
  // The attach names are capitalised here, unlike those from DBAttachName. SQLite ignores case in
  // them, so media.media works in SQL, but code that compares names from database_list must expect
  // this form.
  EXPECT_EQ(Attached(*db), (std::vector<std::pair<std::string, std::string>>{
                               {"main", UTF16ToUTF8(layout)}, {"Media", Path(3)}, {"Presentations", Path(7)}}));
  EXPECT_EQ(db->ICULocaleID(), u"");
  // Closes the connection first, so that Media.db is not held open when it is deleted.
  db.reset();
  ASSERT_TRUE(DeleteFile(Data + u"Media.db"));
  db = TlmDatabase::OpenPresentationLayout(layout, Data);
  // The missing Media.db is skipped: main and Presentations remain, and no exception is raised.
  EXPECT_EQ(Attached(*db).size(), 2u);
}

// -- Song words ---------------------------------------------------------------------

TEST_F(OpenTest, AddSongWordsIndexesEachWordWithItsFields) {
  // The set for songs includes SongKeys.db, where AddSongWords puts the words and their keys.
  auto db = TlmDatabase::OpenFileTypeDB(Data, ptSong);
  db->ExecSQL(
      u"INSERT INTO song (rowid, title, author, copyright, administrator, reference_number, description, tags) "
      u"VALUES (7, 'Amazing Grace', 'John Newton', '(c) Public Domain', 'Grace Admin', 'REF-42', "
      u"'Don''t stop', 'hymn, grace')");
  std::unique_ptr<TkvDataSet> song = db->ExecSQLResultTable(u"SELECT * FROM song WHERE rowid=7");
  // Moves to the first row, since AddSongWords reads the fields of the current one. It also fails
  // the test early if the song was not found.
  ASSERT_TRUE(song->First());
  // The caller decides on the transaction; the second call further down works without one.
  // Grouping the many small inserts in one transaction spares a commit for each word.
  db->BeginTransactionImmediate();
  TlmDatabase::AddSongWords(*db, *song, 7);
  db->Commit();
  const auto rows = QueryRows(*db,
                              "SELECT w.word, k.field_flag FROM songkeys.word_key k JOIN songkeys.word_list w "
                              "ON w.rowid=k.word_list_id WHERE k.link_id=7 ORDER BY w.word");
  std::map<std::string, std::string> flags;
  for (auto& r : rows) flags[r[0]] = r[1];
  // A word has one key row for a song, with the bits of its fields joined: grace is 2 + 32 + 64 =
  // 98. Words are lower-cased and split at punctuation, so REF-42 gives ref and 42 and (c) gives
  // c. An apostrophe is dropped without a split, which turns Don't into dont.
  const std::map<std::string, std::string> expected = {{"amazing", "2"}, {"grace", std::to_string(2 | 32 | 64)},
                                                       {"john", "4"},    {"newton", "4"},
                                                       {"c", "8"},       {"public", "8"},
                                                       {"domain", "8"},  {"admin", "64"},
                                                       {"ref", "128"},   {"42", "128"},
                                                       {"dont", "16"},   {"stop", "16"},
                                                       {"hymn", "32"}};
  EXPECT_EQ(flags, expected);
  // The map would hide a word listed twice, as the later row replaces the earlier one. Equal
  // counts rule that out.
  EXPECT_EQ(rows.size(), expected.size());

  // A second song shares the words already listed.
  db->ExecSQL(u"INSERT INTO song (rowid, title) VALUES (8, 'Grace alone')");
  // This result lacks description and tags, so AddSongWords has to cope with a data set that does
  // not have all the fields it can index.
  song = db->ExecSQLResultTable(
      u"SELECT rowid, title, author, copyright, administrator, reference_number FROM song "
      u"WHERE rowid=8");
  ASSERT_TRUE(song->First());
  TlmDatabase::AddSongWords(*db, *song, 8);
  // grace is already in the list from song 7. The second song gets a key row that points to the
  // same word, not a second entry.
  EXPECT_EQ(db->ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='grace'"), 1);
  // Both words stand only in the title of song 8, so each row has flag 2. The 98 of song 7 does
  // not carry over, because flags belong to the pair of song and word.
  EXPECT_EQ(QueryColumn(*db,
                        "SELECT group_concat(k.field_flag) FROM word_key k JOIN word_list w ON "
                        "w.rowid=k.word_list_id WHERE k.link_id=8 AND w.word IN ('grace','alone')"),
            std::vector<std::string>{"2,2"});
}

}  // namespace
