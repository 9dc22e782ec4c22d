/*
 * Compares the database that TlmDatabase::CreateDB builds for index 11 with lists of tables and
 * indexes written out by hand. Small helpers supply the table shapes that recur, and two functions
 * assemble the full lists from them. The fixture creates and opens a new database for each test,
 * so no rows carry over. One test checks the lists against that database, one reads only the
 * script text from BuildPresentationSQL, and one inserts and deletes rows to see the foreign keys
 * act. A schema change has to be repeated in the lists and in the totals the tests expect.
 */
#include "LM.PresentationsFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LM.Database.h"
#include "LibrarySchemaCheck.h"
#include "System.Classes.h"
#include "TestRoot.h"

using lmrtest::QueryColumn;
using lmrtest::QueryRows;
using lmrtest::TExpectedIndex;
using lmrtest::TExpectedTable;

namespace {

using lmrtest::kRowID;
using lmrtest::kRowIDAuto;

// Shape shared by the property group tables: link_id points at a row of Owner, and the group is
// deleted with that row. Group("slide_property_group", "slide") therefore expects link_id to
// reference slide with CASCADE. The quotes around rowid are part of the expected name string.
TExpectedTable Group(const char* Name, const char* Owner) {
  return {
      Name, {{"\"rowid\"", kRowID}, {"link_id", "integer"}, {"group_name", "text"}}, {{"link_id", Owner, "CASCADE"}}};
}
// Shape shared by the property tables, one step below Group: group_id points at GroupTable, not at
// the owning element, slide or presentation. A property thus goes away through its group, which
// goes away through its owner. KEY is an SQL keyword, so that column name is expected in quotes.
TExpectedTable Property(const char* Name, const char* GroupTable) {
  return {
      Name,
      {{"\"rowid\"", kRowID}, {"group_id", "integer"}, {"value_type", "byte"}, {"\"key\"", "text"}, {"value", "text"}},
      {{"group_id", GroupTable, "CASCADE"}}};
}
// A resource detail table with only the resource_id key.
TExpectedTable Detail(const char* Name, std::vector<lmrtest::TExpectedColumn> Columns) {
  // Puts the two common columns in front, so callers list only what is special to their table.
  // Columns is a by-value copy, so a vector passed in by name keeps its contents and can be used
  // for a second table.
  Columns.insert(Columns.begin(), {{"\"rowid\"", kRowID}, {"resource_id", "integer"}});
  // The resource_id key is the only one set here. A caller whose table has another foreign key
  // must replace FKs afterwards and state resource_id again, as the audio, dvd, image, powerpoint
  // and video tables do.
  return {Name, Columns, {{"resource_id", "resource", "CASCADE"}}};
}

// Builds the list of 31 tables. Tables that fit Group, Property or Detail go through those
// helpers, and the others are spelled out in full. Type strings include the default and collation,
// for example "integer DEFAULT 1", so a lost default shows up as a difference and not only a
// changed type.
std::vector<TExpectedTable> ExpectedTables() {
  std::vector<TExpectedTable> t;
  // An element belongs to its slide and is deleted with it, but it merely uses its resources.
  // Deleting a resource that serves as background, foreground or shape therefore sets that one
  // column to NULL and leaves the element in place.
  t.push_back({"element",
               {{"\"rowid\"", kRowID},
                {"slide_id", "integer"},
                {"element_uid", "text"},
                {"element_type", "int8"},
                {"element_style_type", "int8"},
                {"order_index", "integer"},
                {"x", "double"},
                {"y", "double"},
                {"width", "double"},
                {"height", "double"},
                {"background_resource_id", "integer"},
                {"foreground_resource_id", "integer"},
                {"shape_resource_id", "integer"},
                {"internal_mute", "boolean"},
                {"from_master", "boolean"}},
               {{"background_resource_id", "resource", "SET NULL"},
                {"slide_id", "slide", "CASCADE"},
                {"foreground_resource_id", "resource", "SET NULL"},
                {"shape_resource_id", "resource", "SET NULL"}}});
  t.push_back(Property("element_property", "element_property_group"));
  t.push_back(Group("element_property_group", "element"));
  t.push_back(
      {"file", {{"\"rowid\"", kRowID}, {"file_hash", "text"}, {"filename", "text"}, {"shared_filename", "text"}}, {}});
  t.push_back({"info", {{"\"rowid\"", kRowID}, {"version", "text"}, {"version_min", "text"}}, {}});
  // The thumbnail_slide_id key points at slide, while slide points back at presentation, so the
  // two tables refer to each other. Rows have to be made in three steps: the presentation without
  // a thumbnail slide, then the slide, then an update of thumbnail_slide_id. SET NULL lets that
  // slide be deleted without taking the presentation along.
  t.push_back({"presentation",
               {{"\"rowid\"", kRowIDAuto},
                {"presentation_uid", "text"},
                {"presentation_rev_uid", "text"},
                {"presentation_global_uid", "text"},
                {"presentation_type", "int8"},
                {"aspect_ratio", "text"},
                {"group_level", "integer"},
                {"order_index", "integer"},
                {"thumbnail_slide_id", "integer"},
                {"layout_revision", "integer DEFAULT 1"},
                {"thumbnail_desired_rev", "integer DEFAULT 1"},
                {"thumbnail_rev", "integer DEFAULT 1"},
                {"thumbnail", "jpeg"},
                {"auto_theme", "boolean"},
                {"looping", "boolean"},
                {"title", "text COLLATE NOCASE"},
                {"author", "text COLLATE NOCASE"},
                {"copyright", "text COLLATE NOCASE"},
                {"administrator", "text COLLATE NOCASE"},
                {"description", "text"},
                {"tags", "text COLLATE NOCASE"},
                {"reference_number", "text COLLATE NOCASE"},
                {"provider_id", "integer DEFAULT -1"},
                {"vendor_id", "integer"},
                {"notes", "text"},
                {"modified_date", "datetime"},
                {"ready", "integer DEFAULT 1"},
                {"error_no", "integer"},
                {"pptState", "integer"}},
               {{"thumbnail_slide_id", "slide", "SET NULL"}}});
  // Two parallel pairs of property tables follow, a plain one and a global one. Each property
  // table must name the group table of its own pair, while both group tables hang on presentation.
  t.push_back(Property("presentation_property", "presentation_property_group"));
  t.push_back(Property("presentation_property_global", "presentation_property_group_global"));
  t.push_back(Group("presentation_property_group", "presentation"));
  t.push_back(Group("presentation_property_group_global", "presentation"));
  // Common part of every resource. It has no foreign keys itself; the tables made by Detail point
  // at it by resource_id, so deleting a row here removes its detail rows.
  t.push_back({"resource",
               {{"\"rowid\"", kRowID},
                {"resource_hash", "integer"},
                {"resource_uid", "text"},
                {"resource_type", "int8"},
                {"title", "text COLLATE NOCASE"},
                {"author", "text COLLATE NOCASE"},
                {"copyright", "text COLLATE NOCASE"},
                {"description", "text"},
                {"tags", "text COLLATE NOCASE"}},
               {}});
  TExpectedTable audio = Detail("resource_audio", {{"file_id", "integer"},
                                                   {"original_filename", "text"},
                                                   {"filesize", "int64"},
                                                   {"modified_date", "datetime"},
                                                   {"start_pos", "int64 DEFAULT -1"},
                                                   {"end_pos", "int64 DEFAULT -1"},
                                                   {"duration", "int64"},
                                                   {"repeating", "boolean"},
                                                   {"video_stream_count", "integer"},
                                                   {"audio_stream_count", "integer"},
                                                   {"video_stream_type", "integer DEFAULT -1"},
                                                   {"audio_stream_type", "integer DEFAULT -1"},
                                                   {"audio_stream_profile", "integer DEFAULT -1"}});
  // Replaces the single key set by Detail. With SET NULL on file_id, deleting a file row leaves
  // the audio row in place with no file, whereas deleting the resource removes the audio row.
  audio.FKs = {{"file_id", "file", "SET NULL"}, {"resource_id", "resource", "CASCADE"}};
  t.push_back(audio);
  t.push_back(Detail("resource_color", {{"color", "integer"}}));
  TExpectedTable dvd = Detail("resource_dvd", {{"resource_dvd_disk_id", "integer"},
                                               {"modified_date", "datetime"},
                                               {"start_pos", "int64 DEFAULT -1"},
                                               {"end_pos", "int64 DEFAULT -1"},
                                               {"poster_frame_pos", "int64 DEFAULT -1"},
                                               {"width", "integer"},
                                               {"height", "integer"},
                                               {"duration", "int64"},
                                               {"repeating", "boolean"},
                                               {"clip_title", "integer"},
                                               {"clip_chapter", "integer"},
                                               {"clip_angle", "integer"},
                                               {"clip_audio", "integer"},
                                               {"clip_subpicture", "integer"},
                                               {"clip_segment_start_pos", "int64"},
                                               {"clip_segment_duration", "int64"},
                                               {"clip_fps_flag", "integer"},
                                               {"thumbnail", "jpeg"}});
  // Unlike file_id in the other tables, the link to the disk cascades: deleting a
  // resource_dvd_disk row also deletes the resource_dvd rows that refer to it. The row in resource
  // is not reached that way, because the key runs from resource_dvd to resource.
  dvd.FKs = {{"resource_dvd_disk_id", "resource_dvd_disk", "CASCADE"}, {"resource_id", "resource", "CASCADE"}};
  t.push_back(dvd);
  t.push_back(
      {"resource_dvd_disk", {{"\"rowid\"", kRowID}, {"disk_uid", "text"}, {"disk_name", "text COLLATE NOCASE"}}, {}});
  t.push_back(Detail("resource_dvd_pc",
                     {{"segment_bookmark", "blob"}, {"clip_bookmark", "blob"}, {"bookmark_os_ver", "integer"}}));
  t.push_back(Detail("resource_feed", {{"feed_type", "int8"}, {"modified_date", "datetime"}, {"thumbnail", "png"}}));
  t.push_back(Detail("resource_feed_pc", {{"device_name", "text COLLATE NOCASE"},
                                          {"device_uid", "text"},
                                          {"video_standard", "integer"},
                                          {"color_compression", "text"},
                                          {"frame_rate", "integer"},
                                          {"input_port", "integer"},
                                          {"width", "integer"},
                                          {"height", "integer"},
                                          {"field_dominance", "integer"}}));
  t.push_back(Detail("resource_gradient", {{"angle", "integer"}, {"transparent", "boolean"}}));
  t.push_back(Detail("resource_gradient_color", {{"color_from", "integer"},
                                                 {"color_to", "integer"},
                                                 {"percent_from", "double"},
                                                 {"percent_to", "double"},
                                                 {"ramp", "int8"}}));
  // The image and powerpoint tables have the same columns, so both are built from this one list. A
  // column added here is expected in both tables.
  const std::vector<lmrtest::TExpectedColumn> fileColumns = {{"file_id", "integer"}, {"original_filename", "text"},
                                                             {"filesize", "int64"},  {"modified_date", "datetime"},
                                                             {"width", "integer"},   {"height", "integer"}};
  TExpectedTable image = Detail("resource_image", fileColumns);
  image.FKs = {{"file_id", "file", "SET NULL"}, {"resource_id", "resource", "CASCADE"}};
  t.push_back(image);
  TExpectedTable ppt = Detail("resource_powerpoint", fileColumns);
  ppt.FKs = {{"resource_id", "resource", "CASCADE"}, {"file_id", "file", "SET NULL"}};
  t.push_back(ppt);
  t.push_back(Detail("resource_shape", {{"shape_data", "text"}}));
  t.push_back(Detail("resource_buildvideocontrol", {{"build_data", "text"}, {"video_file_hash", "text"}}));
  t.push_back(Detail("resource_text", {{"rtf", "rtf"}}));
  TExpectedTable video = Detail("resource_video", {{"file_id", "integer"},
                                                   {"original_filename", "text"},
                                                   {"filesize", "int64"},
                                                   {"modified_date", "datetime"},
                                                   {"start_pos", "int64 DEFAULT -1"},
                                                   {"end_pos", "int64 DEFAULT -1"},
                                                   {"poster_frame_pos", "int64 DEFAULT -1"},
                                                   {"width", "integer"},
                                                   {"height", "integer"},
                                                   {"duration", "int64"},
                                                   {"repeating", "boolean"},
                                                   {"alpha_channel_mode", "int8"},
                                                   {"video_stream_count", "integer"},
                                                   {"audio_stream_count", "integer"},
                                                   {"video_stream_type", "integer DEFAULT -1"},
                                                   {"audio_stream_type", "integer DEFAULT -1"},
                                                   {"audio_stream_profile", "integer DEFAULT -1"}});
  video.FKs = {{"resource_id", "resource", "CASCADE"}, {"file_id", "file", "SET NULL"}};
  t.push_back(video);
  t.push_back(Detail("resource_web", {{"url", "text COLLATE NOCASE"}, {"remove_scroll_bars", "boolean"}}));
  // Only presentation_id is declared as a foreign key, and it may not be NULL. The theme_id and
  // modified_theme_id columns have none, so SQLite accepts an id with no matching row and does not
  // clear it when the theme is deleted. TkvPresentationsLoader::CleanupThemeConnections clears
  // theme_id values left over in this way.
  t.push_back({"slide",
               {{"\"rowid\"", kRowIDAuto},
                {"presentation_id", "integer NOT NULL"},
                {"title", "text"},
                {"slide_uid", "text"},
                {"slide_rev_uid", "text"},
                {"order_index", "integer"},
                {"layout_flag", "integer"},
                {"theme_id", "integer"},
                {"theme_slide_uid", "text"},
                {"modified_theme_id", "integer"},
                {"modified_theme_layout_revision", "integer"},
                {"layout_revision", "integer DEFAULT 1"},
                {"thumbnail_desired_rev", "integer DEFAULT 1"},
                {"thumbnail_rev", "integer DEFAULT 1"},
                {"thumbnail", "jpeg"}},
               {{"presentation_id", "presentation", "CASCADE"}}});
  t.push_back(Property("slide_property", "slide_property_group"));
  t.push_back(Group("slide_property_group", "slide"));
  // Tokens belong directly to a presentation and not to a slide, so they are removed in the first
  // step of a presentation's delete cascade.
  t.push_back({"token",
               {{"\"rowid\"", kRowID},
                {"presentation_id", "integer"},
                {"uid", "text"},
                {"token_name", "text COLLATE NOCASE"},
                {"token_type", "int8"},
                {"token_format", "text"},
                {"token_interval", "int8"},
                {"token_time_value", "datetime"},
                {"token_time_value_fixed", "datetime"},
                {"token_allow_overrun", "boolean"},
                {"token_value", "text"}},
               {{"presentation_id", "presentation", "CASCADE"}}});
  return t;
}

// Lists 35 indexes: 13 written out first, 19 added by the loop over the resource detail tables,
// and 3 for the slide tables at the end. The last string of an entry gives the indexed columns in
// order, separated by commas without spaces.
std::vector<TExpectedIndex> ExpectedIndexes() {
  std::vector<TExpectedIndex> x = {
      {"element_Index01", "element", false, "slide_id,order_index"},
      {"element_property_Index01", "element_property", false, "group_id"},
      {"element_property_group_Index01", "element_property_group", false, "link_id,group_name"},
      {"file_Index01", "file", false, "file_hash"},
      {"idx_presentations_group_level_order_index", "presentation", false, "group_level,order_index"},
      {"presentation_Index01", "presentation", false, "presentation_uid,presentation_rev_uid"},
      {"presentation_Index02", "presentation", false, "provider_id"},
      {"presentation_property_Index01", "presentation_property", false, "group_id"},
      {"presentation_property_global_Index01", "presentation_property_global", false, "group_id"},
      {"presentation_property_group_Index01", "presentation_property_group", false, "link_id,group_name"},
      {"presentation_property_group_global_Index01", "presentation_property_group_global", false, "link_id,group_name"},
      {"resource_Index01", "resource", false, "resource_hash"},
      {"resource_Index02", "resource", false, "resource_uid"}};
  // These are the 15 tables built by Detail. The resource_dvd_disk table is left out because it
  // has no resource_id column to index.
  for (const char* t :
       {"resource_audio", "resource_color", "resource_dvd", "resource_dvd_pc", "resource_feed", "resource_feed_pc",
        "resource_gradient", "resource_gradient_color", "resource_image", "resource_powerpoint", "resource_shape",
        "resource_buildvideocontrol", "resource_text", "resource_video", "resource_web"}) {
    // A std::string is needed here: with the plain pointer, adding "_Index01" would not compile
    // and the comparisons below would compare addresses instead of text.
    const std::string table = t;
    x.push_back({table + "_Index01", table, false, "resource_id"});
    // These four tables are the ones with a file_id column, and each gets a second index for it.
    // That makes 15 + 4 = 19 entries from the loop. A new table with a file_id has to be added to
    // this condition as well as to the list above.
    if (table == "resource_audio" || table == "resource_image" || table == "resource_powerpoint" ||
        table == "resource_video")
      x.push_back({table + "_Index02", table, false, "file_id"});
  }
  x.push_back({"idx_slides_presentation_id_order_index", "slide", false, "presentation_id,order_index"});
  x.push_back({"slide_property_Index01", "slide_property", false, "group_id"});
  x.push_back({"slide_property_group_Index01", "slide_property_group", false, "link_id,group_name"});
  return x;
}

// Gives each test its own database file and an open connection to it. The script test uses the
// fixture too, although it needs neither.
class PresentationSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    File = UTF8ToUTF16(lmrtest::MakeTempDir("package")) + u"/main.db";
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // DB without checking it. The file has to exist before the next line opens it.
    ASSERT_TRUE(TlmDatabase::CreateDB(11, File, String()));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
  }
  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(PresentationSchemaTest, TablesAndIndexes) {
  const auto tables = ExpectedTables();
  const auto indexes = ExpectedIndexes();
  // The totals guard the lists themselves, so an entry dropped by mistake is noticed here.
  // Together they give 31 + 35 = 66, the number of CREATE statements expected in the script test.
  EXPECT_EQ(tables.size(), 31u);
  EXPECT_EQ(indexes.size(), 35u);
  lmrtest::ExpectTables(*DB, tables);
  lmrtest::ExpectIndexes(*DB, indexes);
  // The library's database gets no version row.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM info"), 0);
}

TEST_F(PresentationSchemaTest, StatementsEndWithSemicolonsAndNothingElseIsAdded) {
  TStringList sql;
  TkvPresentationFile::BuildPresentationSQL(sql);
  // A statement is spread over several list entries: the first entry only opens the element table,
  // and the last one closes an index on two columns. This is why the loop below counts starts and
  // ends separately.
  EXPECT_EQ(sql.Get(0), u"CREATE TABLE element (");
  EXPECT_EQ(sql.Get(sql.Count() - 1), u"(link_id, group_name);");
  int32_t creates = 0, ends = 0;
  for (int32_t i = 0; i < sql.Count(); ++i) {
    const String& line = sql.Get(i);
    // Calling rfind with position 0 tests the beginning of the line only, so a CREATE further
    // along does not count. The bool adds 1 or 0.
    creates += line.rfind(u"CREATE ", 0) == 0;
    // The check for an empty line must come first, since calling back() on an empty string is
    // undefined.
    ends += !line.empty() && line.back() == u';';
    EXPECT_EQ(line.find(u"PRAGMA"), String::npos);
    EXPECT_EQ(line.find(u"INSERT"), String::npos);
  }
  // One CREATE for each of the 31 tables and 35 indexes. The equal number of closing semicolons
  // shows that no statement lacks its end and that no further statement ends in the list.
  EXPECT_EQ(creates, 66);
  EXPECT_EQ(ends, 66);
}

TEST_F(PresentationSchemaTest, DeletingAPresentationCascadesAndResourcesStay) {
  DB->ExecSQL(u"PRAGMA foreign_keys=ON");
  // The order matters because the keys are checked as each statement runs: every parent row is
  // inserted before the rows that name it. The thumbnail slide is set by an UPDATE, since slide 1
  // cannot exist before presentation 1 does.
  const char16_t* rows[] = {u"INSERT INTO presentation (rowid, title) VALUES (1, 'p')",
                            u"INSERT INTO slide (rowid, presentation_id) VALUES (1, 1)",
                            u"UPDATE presentation SET thumbnail_slide_id=1 WHERE rowid=1",
                            u"INSERT INTO token (presentation_id, token_name) VALUES (1, 't')",
                            u"INSERT INTO presentation_property_group (rowid, link_id) VALUES (1, 1)",
                            u"INSERT INTO presentation_property (group_id, \"key\", value) VALUES (1, 'k', 'v')",
                            u"INSERT INTO slide_property_group (rowid, link_id) VALUES (1, 1)",
                            u"INSERT INTO slide_property (group_id) VALUES (1)",
                            u"INSERT INTO resource (rowid, resource_type) VALUES (1, 2)",
                            u"INSERT INTO file (rowid, file_hash, filename) VALUES (1, 'h', 'a.png')",
                            u"INSERT INTO resource_image (resource_id, file_id) VALUES (1, 1)",
                            u"INSERT INTO element (rowid, slide_id, background_resource_id) VALUES (1, 1, 1)",
                            u"INSERT INTO element_property_group (rowid, link_id) VALUES (1, 1)",
                            u"INSERT INTO element_property (group_id) VALUES (1)"};
  for (const char16_t* r : rows) DB->ExecSQL(r);
  // The INSERT named only rowid and title, so these five values come from the column defaults.
  EXPECT_EQ(QueryRows(*DB,
                      "SELECT layout_revision, thumbnail_desired_rev, thumbnail_rev, provider_id, ready FROM "
                      "presentation"),
            (std::vector<std::vector<std::string>>{{"1", "1", "1", "-1", "1"}}));
  // Done while the resource is still in use, to show SET NULL by itself: the resource_image row
  // survives and loses only its file_id. The query turns NULL into the text 'null' so that it can
  // be compared as a string.
  DB->ExecSQL(u"DELETE FROM file WHERE rowid=1");
  EXPECT_EQ(QueryColumn(*DB, "SELECT ifnull(file_id, 'null') FROM resource_image"), std::vector<std::string>{"null"});
  // One delete has to empty nine tables. The longest chain runs from presentation to slide,
  // element, element_property_group and element_property, so a single missing CASCADE would leave
  // rows behind or make the delete fail.
  DB->ExecSQL(u"DELETE FROM presentation WHERE rowid=1");
  for (const char* t :
       {"slide", "token", "presentation_property_group", "presentation_property", "slide_property_group",
        "slide_property", "element", "element_property_group", "element_property"})
    EXPECT_EQ(QueryColumn(*DB, std::string("SELECT count(*) FROM ") + t), std::vector<std::string>{"0"}) << t;
  // The element pointed at the resource and not the other way round, so the cascade stops there.
  // Resources left unused like this one are removed by a separate clean-up,
  // TkvPresentationsLoader::CleanupResources.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM resource"), 1);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM resource_image"), 1);
}

}  // namespace
