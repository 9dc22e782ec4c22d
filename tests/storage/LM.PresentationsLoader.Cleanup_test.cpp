// Clean-ups, thumbnail revisions and the connections of themes and resources, on a real
// layout database with the presentations, themes and songs libraries attached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// Creates five databases in a new temporary folder but opens only the layouts one. A test that
// needs the libraries calls AttachAll before it inserts into them; a test that does not call it
// runs the loader with the layouts database alone.
class LoaderCleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    Data = lmrtest::MakeTempDir("cleanup") + "/";
    // Index 11 is the layouts database opened below as the main one. The other four are the ones
    // AttachAll adds. If one cannot be created, the ASSERT keeps the test body from running with
    // DB still null.
    for (int32_t Index : {11, 7, 9, 0, 2})
      ASSERT_TRUE(TlmDatabase::CreateDB(Index, S16(Data) + TlmDatabase::DBFileName(Index), u""));
    DB = std::make_unique<TkvSQLDB>(S16(Data) + u"PresentationLayouts.db", false, String());
  }
  // Makes a library reachable under its attach name, which the SQL in the tests uses as a prefix,
  // as in songs.song. The path is put between single quotes as it is, so it must not contain a
  // quote itself.
  void Attach(int32_t Index) {
    DB->ExecSQL(u"ATTACH DATABASE '" + S16(Data) + TlmDatabase::DBFileName(Index) + u"' AS " +
                TlmDatabase::DBAttachName(Index));
  }
  // Index 11 is missing on purpose: it is already open as the main database, and its tables are
  // used without a prefix.
  void AttachAll() {
    for (int32_t Index : {7, 9, 0, 2}) Attach(Index);
  }
  int64_t Int(const String& SQL) { return DB->ExecSQLResultInt(SQL); }
  void Exec(const String& SQL) { DB->ExecSQL(SQL); }
  std::string Data;
  std::unique_ptr<TkvSQLDB> DB;
};

// Presentations 1 (a presentation) and 2 (a song layout) on theme 10 (a presentation theme)
// and theme 11 (a song theme); slide 5 is a hidden backup of a slide of theme 10.
void ThemeFixture(TkvSQLDB& DB) {
  // Types 8 and 6 are the presentation and the song layouts, 12 and 13 the two kinds of theme.
  // Themes are rows of the same table, set apart by group_level 1. Presentation 3 is a second song
  // layout, whose only slide has no theme.
  DB.ExecSQL(
      u"INSERT INTO presentation (rowid, presentation_type, group_level) VALUES (1, 8, 0), (2, 6, 0), (3, 6, 0), "
      u"(10, 12, 1), (11, 13, 1)");
  // The slides cover each way a theme can be linked: 1 and 2 use theme 10, 3 uses theme 11, 4 has
  // NULL and 6 has 0, the two forms of no theme. Slide 5 names theme 10 only in modified_theme_id,
  // which marks it as the backup.
  DB.ExecSQL(
      u"INSERT INTO slide (rowid, presentation_id, theme_id, modified_theme_id) VALUES (1, 1, 10, NULL), "
      u"(2, 1, 10, NULL), (3, 2, 11, NULL), (4, 3, NULL, NULL), (5, 1, NULL, 10), (6, 2, 0, NULL)");
}

// The slides (or presentations) whose desired thumbnail revision is no longer the default 1.
std::set<int64_t> Spoiled(TkvSQLDB& DB, const String& Table) {
  // Works only while untouched rows hold 1. A test that spoils rows twice must set the column back
  // to 1 in between, or the earlier rows are reported again.
  std::set<int64_t> R;
  std::unique_ptr<TkvDataSet> Rows =
      DB.ExecSQLResultTable(u"SELECT rowid FROM " + Table + u" WHERE thumbnail_desired_rev <> 1");
  // Record numbers start at 1 and run up to and including RecordCount, while fields are counted
  // from 0. An empty result skips the loop and gives an empty set.
  for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
    Rows->SetRecNo(I);
    R.insert(Rows->GetField(0)->AsInt64());
  }
  return R;
}

// Needs the songs and songwords databases attached. Every song starts at revision 1, the value
// RaisedSongs takes as unchanged. Layout 7 of song 4 has no row in ThemeFixture, so changes to the
// fixture's layouts should not reach that song.
void SongFixture(TkvSQLDB& DB) {
  // Songs 1 to 4: on layout 2, without a layout (0 and NULL), on another layout.
  DB.ExecSQL(
      u"INSERT INTO songs.song (rowid, title, presentation_id, revision) VALUES (1, 'a', 2, 1), (2, 'b', 0, 1), "
      u"(3, 'c', NULL, 1), (4, 'd', 7, 1)");
  DB.ExecSQL(u"INSERT INTO songwords.word (song_id) VALUES (1), (2), (3), (4)");
}

// Counterpart of Spoiled for songs: returns those whose revision has moved away from the 1 given
// by SongFixture.
std::set<int64_t> RaisedSongs(TkvSQLDB& DB) {
  std::set<int64_t> R;
  std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(u"SELECT rowid FROM songs.song WHERE revision <> 1");
  for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
    Rows->SetRecNo(I);
    R.insert(Rows->GetField(0)->AsInt64());
  }
  return R;
}

// --- Theme connections ---------------------------------------------------------------------

TEST_F(LoaderCleanup, ThemeCheckUpdateAndDelete) {
  AttachAll();
  ThemeFixture(*DB);
  // Item 1 belongs to presentation 1, which is on theme 10, and item 2 to presentation 3, which is
  // not. Item 2 is the control that must keep its revision.
  Exec(
      u"INSERT INTO presentations.file_item (rowid, title, presentation_id, revision) VALUES (1, 'p', 1, 1), "
      u"(2, 'q', 3, 1)");

  // Check: used or not, nothing changes.
  EXPECT_FALSE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 99, ptPresentationTheme, utaCheck));
  EXPECT_TRUE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 10, ptPresentationTheme, utaCheck));
  EXPECT_TRUE(Spoiled(*DB, u"slide").empty());
  EXPECT_TRUE(Spoiled(*DB, u"presentation").empty());

  // Update: the theme's slides and their presentation are spoiled, its library item raised,
  // and the library's revision is bumped when the transaction commits.
  DB->BeginTransactionImmediate();
  EXPECT_TRUE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 10, ptPresentationTheme, utaUpdate));
  // Still inside the transaction, so there is no row for file_item yet. It appears with the
  // commit, and the single update leaves revision_num at 1.
  EXPECT_EQ(Int(u"SELECT count(*) FROM presentations.revision WHERE tablename='file_item'"), 0);
  DB->Commit();
  EXPECT_EQ(Int(u"SELECT revision_num FROM presentations.revision WHERE tablename='file_item'"), 1);
  // Backup slide 5 is not in the set although it belongs to presentation 1, because an update
  // follows theme_id and not modified_theme_id.
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{1, 2}));
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{1}));
  EXPECT_NE(Int(u"SELECT revision FROM presentations.file_item WHERE rowid=1"), 1);
  EXPECT_EQ(Int(u"SELECT revision FROM presentations.file_item WHERE rowid=2"), 1);
  // Two slides spoiled by the same call get different revisions, not one shared number.
  EXPECT_NE(Int(u"SELECT thumbnail_desired_rev FROM slide WHERE rowid=1"),
            Int(u"SELECT thumbnail_desired_rev FROM slide WHERE rowid=2"));

  // Delete: the backup slide goes, the slides lose the theme and are spoiled again.
  const int64_t Before = Int(u"SELECT thumbnail_desired_rev FROM slide WHERE rowid=1");
  // The slides already differ from 1 after the update, so Spoiled could not show a second change.
  // The revision is compared with Before instead.
  EXPECT_TRUE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 10, ptPresentationTheme, utaDelete));
  EXPECT_EQ(Int(u"SELECT count(*) FROM slide WHERE rowid=5"), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM slide WHERE theme_id=10"), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM slide WHERE rowid IN (1, 2) AND theme_id IS NULL"), 2);
  EXPECT_NE(Int(u"SELECT thumbnail_desired_rev FROM slide WHERE rowid=1"), Before);
  EXPECT_EQ(Int(u"SELECT theme_id FROM slide WHERE rowid=3"), 11);
}

TEST_F(LoaderCleanup, DefaultSongThemeRaisesSongsWithoutALayout) {
  AttachAll();
  ThemeFixture(*DB);
  SongFixture(*DB);
  DB->BeginTransactionImmediate();
  // Theme id 0 stands for the default theme, so this call has to find slides by the absence of a
  // theme and not by a matching id.
  EXPECT_TRUE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 0, ptSongTheme, utaUpdate));
  DB->Commit();
  // Slides of song layouts on theme 0 or NULL; slide 5 (NULL) belongs to a presentation.
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{4, 6}));
  // Presentation 2 is included through slide 6 alone, since its other slide is on theme 11.
  // Presentation 3 comes in through slide 4.
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{2, 3}));
  // Song 1 is raised because its layout 2 was spoiled. Songs 2 and 3 have no layout and so depend
  // on the default theme directly. Song 4 is on layout 7, which was not touched.
  EXPECT_EQ(RaisedSongs(*DB), (std::set<int64_t>{1, 2, 3}));
  EXPECT_EQ(Int(u"SELECT revision_num FROM songs.revision WHERE tablename='song'"), 1);
  // The theme kind serving presentations does not reach songs.
  EXPECT_FALSE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 11, ptPresentationTheme, utaCheck));
}

TEST_F(LoaderCleanup, WithoutLibrariesAttachedOnlyThePackageChanges) {
  ThemeFixture(*DB);
  // The call must not rely on the library tables, since none are attached here. It still returns
  // true and spoils slide 3, the one slide on theme 11.
  EXPECT_TRUE(TkvPresentationsLoader::UpdateThemeConnections(*DB, 11, ptSongTheme, utaUpdate));
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{3}));
}

TEST_F(LoaderCleanup, OrphanedThemeLinksAreCleared) {
  ThemeFixture(*DB);
  // Only links to existing rows: nothing changes.
  TkvPresentationsLoader::CleanupThemeConnections(*DB);
  // Slide 6 has theme_id 0, which matches no presentation row either, yet it is left alone: 0
  // counts as no theme and not as a broken link.
  EXPECT_TRUE(Spoiled(*DB, u"slide").empty());
  Exec(u"UPDATE slide SET theme_id=50 WHERE rowid=2");
  TkvPresentationsLoader::CleanupThemeConnections(*DB);
  EXPECT_EQ(Int(u"SELECT count(*) FROM slide WHERE rowid=2 AND theme_id IS NULL"), 1);
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{2}));
  EXPECT_EQ(Int(u"SELECT theme_id FROM slide WHERE rowid=1"), 10);
}

// --- Resource connections ------------------------------------------------------------------

// Image 20 ("IMG") shows on slide 7 of theme 10 and directly on slide 3; image 21 has no
// file, image 22 has its file.
void ResourceFixture(TkvSQLDB& DB) {
  // Builds on ThemeFixture, so its presentations, slides and theme links are present too. Slide 7
  // is a slide of the theme itself, which lets a resource reach slides 1 and 2 indirectly.
  ThemeFixture(DB);
  DB.ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (7, 10)");
  DB.ExecSQL(
      u"INSERT INTO resource (rowid, resource_uid, resource_type) VALUES (20, 'IMG', 2), (21, 'X', 2), (22, 'Y', 2)");
  DB.ExecSQL(u"INSERT INTO file (rowid, file_hash, filename) VALUES (1, 'h', 'y.jpg')");
  // Resources 20 and 22 name the same original file, but only 22 is linked to a file row. Tests
  // use this pair to show that having a file decides which resource is taken over.
  DB.ExecSQL(
      u"INSERT INTO resource_image (resource_id, file_id, original_filename) VALUES (20, NULL, "
      u"'<images>a.jpg'), (21, NULL, '<images>b.jpg'), (22, 1, '<images>a.jpg')");
  // Each element fills a different one of the three resource columns, so a search that looked at
  // only one of them would miss slides. Resource 21 is on no element.
  DB.ExecSQL(
      u"INSERT INTO element (slide_id, background_resource_id, foreground_resource_id, shape_resource_id) VALUES "
      u"(7, 20, NULL, NULL), (3, NULL, NULL, 20), (4, NULL, 22, NULL)");
}

TEST_F(LoaderCleanup, ResourceChangeReachesSlidesOfThemesUsingIt) {
  AttachAll();
  ResourceFixture(*DB);
  SongFixture(*DB);
  Exec(u"INSERT INTO presentations.file_item (title, presentation_id) VALUES ('p', 1)");
  Exec(u"INSERT INTO themes.file_item (title, presentation_id) VALUES ('t', 10)");

  EXPECT_FALSE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"NONE", u"", utaCheck, false));
  EXPECT_TRUE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"IMG", u"", utaCheck, false));
  EXPECT_TRUE(Spoiled(*DB, u"slide").empty());

  DB->BeginTransactionImmediate();
  EXPECT_TRUE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"IMG", u"", utaUpdate, false));
  DB->Commit();
  // Slide 7 and 3 show it; slides 1 and 2 are on theme 10, which shows it.
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{1, 2, 3, 7}));
  // Presentation 10 is the theme, spoiled because its own slide 7 shows the image. Presentation 1
  // follows through slides 1 and 2, and presentation 2 through slide 3.
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{1, 2, 10}));
  EXPECT_NE(Int(u"SELECT revision FROM presentations.file_item"), 1);
  EXPECT_NE(Int(u"SELECT revision FROM themes.file_item"), 1);
  // Only song 1 is on layout 2, whose slide 3 shows the image. Songs without a layout are not
  // raised here, unlike with a change of the default song theme.
  EXPECT_EQ(RaisedSongs(*DB), (std::set<int64_t>{1}));
  EXPECT_EQ(Int(u"SELECT revision_num FROM presentations.revision WHERE tablename='file_item'"), 1);
  EXPECT_EQ(Int(u"SELECT revision_num FROM themes.revision WHERE tablename='file_item'"), 1);
  EXPECT_EQ(Int(u"SELECT revision_num FROM songs.revision WHERE tablename='song'"), 1);

  EXPECT_TRUE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"IMG", u"", utaDelete, false));
  EXPECT_EQ(Int(u"SELECT count(*) FROM resource WHERE resource_uid='IMG'"), 0);
}

TEST_F(LoaderCleanup, AddedLibraryFileTakesOverResourcesWithoutAFile) {
  ResourceFixture(*DB);
  // A path outside the videos, images and audio folders does nothing.
  for (const char16_t* Outside : {u"<schedules>a.jpg", u"<presentations>a.jpg", u"/tmp/a.jpg", u""})
    EXPECT_FALSE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"NEW", Outside, utaAdd, false))
        << UTF16ToUTF8(Outside);
  EXPECT_TRUE(Spoiled(*DB, u"slide").empty());

  EXPECT_TRUE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"NEW", u"<images>a.jpg", utaAdd, false));
  // Resource 20 (no file) takes the uid; resource 22 has its file and keeps its own.
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT resource_uid FROM resource WHERE rowid=20"), u"NEW");
  EXPECT_NE(Int(u"SELECT resource_hash FROM resource WHERE rowid=20"), 0);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT resource_uid FROM resource WHERE rowid=22"), u"Y");
  // The same slides as for a change of resource 20. Slide 4 shows resource 22, which kept its uid,
  // so it is not spoiled.
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{1, 2, 3, 7}));
}

TEST_F(LoaderCleanup, StandAloneDatabaseMeetsEveryResourceOfTheKindWithoutAFile) {
  ResourceFixture(*DB);
  Exec(u"INSERT INTO element (slide_id, background_resource_id) VALUES (4, 21)");
  // "Y" has its file, but the kind's resources without one are affected: 20 and 21.
  EXPECT_TRUE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"Y", u"", utaUpdate, true));
  // Slides 3 and 7 show resource 20, slides 1 and 2 get it through theme 10, and slide 4 has
  // resource 21 from the element added above.
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{1, 2, 3, 4, 7}));
  Exec(u"INSERT INTO resource (resource_uid, resource_type) VALUES ('TXT', 6)");
  // A resource of type 6 affects nothing here and gives false, even though images without a file
  // are still in the database.
  EXPECT_FALSE(TkvPresentationsLoader::UpdateResourceConnections(nullptr, *DB, u"TXT", u"", utaUpdate, true));
}

// --- Clean-ups -----------------------------------------------------------------------------

TEST_F(LoaderCleanup, UnusedThemesResourcesAndFileRowsGo) {
  ResourceFixture(*DB);
  // Theme 12 is used by no slide; slide 4 names theme 13, deleted earlier.
  Exec(u"INSERT INTO presentation (rowid, presentation_type, group_level) VALUES (12, 12, 1)");
  Exec(u"UPDATE slide SET theme_id=13 WHERE rowid=4");
  // Does two things: deletes themes that no slide uses, and sets theme links without a matching
  // row to NULL. Themes 10 and 11 stay because slides 1 to 3 use them.
  TkvPresentationsLoader::CleanupThemes(*DB);
  EXPECT_EQ(Int(u"SELECT count(*) FROM presentation WHERE rowid=12"), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM presentation WHERE rowid IN (10, 11)"), 2);
  EXPECT_EQ(Int(u"SELECT count(*) FROM slide WHERE rowid=4 AND theme_id IS NULL"), 1);

  // Resource 21 is on no element; file 2 is used by no resource.
  Exec(u"INSERT INTO file (rowid, file_hash, filename) VALUES (2, 'g', 'g.jpg')");
  // Runs before CleanupFileHash because file rows are judged by the resources that use them. Here
  // file 1 is kept by resource 22, and file 2 has no user.
  TkvPresentationsLoader::CleanupResources(*DB);
  // The inner query sorts the rows first, as group_concat alone promises no order.
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM resource ORDER BY rowid)"),
            u"20,22");
  TkvPresentationsLoader::CleanupFileHash(*DB);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT group_concat(rowid) FROM file"), u"1");

  TkvPresentationsLoader::ClearPresentationLayout(*DB);
  EXPECT_EQ(Int(u"SELECT (SELECT count(*) FROM presentation) + (SELECT count(*) FROM file) + (SELECT count(*) FROM "
                u"resource)"),
            0);
}

TEST_F(LoaderCleanup, ResetAllSongThemesDropsEveryLayout) {
  // A songs database with the layouts attached, as the song library opens it.
  DB = std::make_unique<TkvSQLDB>(S16(Data) + u"Songs.db", false, String());
  // Has to follow the new connection, because Attach works on whatever DB holds. From here on song
  // is in the main database and the layout tables need the presentationlayouts prefix.
  Attach(11);
  Exec(u"INSERT INTO presentationlayouts.presentation (rowid, presentation_type) VALUES (1, 6), (2, 6), (3, 8)");
  Exec(u"INSERT INTO presentationlayouts.slide (rowid, presentation_id) VALUES (1, 1), (2, 2)");
  Exec(u"INSERT INTO presentationlayouts.resource (rowid, resource_type) VALUES (1, 2)");
  Exec(u"INSERT INTO presentationlayouts.file (rowid, filename) VALUES (1, 'a.jpg')");
  Exec(u"INSERT INTO presentationlayouts.resource_image (resource_id, file_id) VALUES (1, 1)");
  // Completes a chain from slide 2 over resource 1 to file 1. When layout 2 is deleted, the
  // resource and the file lose their last user and should go as well.
  Exec(u"INSERT INTO presentationlayouts.element (slide_id, background_resource_id) VALUES (2, 1)");
  Exec(
      u"INSERT INTO song (title, presentation_id, layout_revision, revision) VALUES ('a', 1, 5, 5), "
      u"('b', 2, 5, 5)");

  // A layout no song uses goes; one in use stays.
  Exec(u"UPDATE song SET presentation_id=1");
  TkvPresentationsLoader::CleanupSongLayouts(*DB);
  // No song uses presentation 3 either, but it has type 8 and is not a song layout, so the
  // clean-up passes over it.
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT group_concat(rowid) FROM presentationlayouts.presentation"), u"1,3");
  EXPECT_EQ(Int(u"SELECT count(*) FROM presentationlayouts.resource"), 0) << "only the deleted layout used it";
  EXPECT_EQ(Int(u"SELECT count(*) FROM presentationlayouts.file"), 0);

  // Both songs were on layout 1 with revisions of 5. They go back to layout 0 and revision 1,
  // after which layout 1 has no song left and is deleted too.
  TkvPresentationsLoader::ResetAllSongThemes(*DB);
  EXPECT_EQ(Int(u"SELECT count(*) FROM song WHERE presentation_id=0 AND layout_revision=1 AND revision=1"), 2);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT group_concat(rowid) FROM presentationlayouts.presentation"), u"3");
}

TEST_F(LoaderCleanup, SpoilingGivesEveryRowItsOwnRevision) {
  ThemeFixture(*DB);
  TkvPresentationsLoader::SpoilThumbnails(*DB);
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{1, 2, 3})) << "themes are not top-level";
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
  // Three top-level presentations and six slides make 9 rows, and 9 distinct values mean that no
  // revision is shared, not even between the two tables.
  EXPECT_EQ(Int(u"SELECT count(DISTINCT thumbnail_desired_rev) FROM (SELECT thumbnail_desired_rev FROM slide "
                u"UNION ALL SELECT thumbnail_desired_rev FROM presentation WHERE group_level=0)"),
            9);

  Exec(u"UPDATE slide SET thumbnail_desired_rev=1");
  Exec(u"UPDATE presentation SET thumbnail_desired_rev=1");
  // With a theme id, whole presentations that use the theme are spoiled. Slide 3 of presentation 2
  // is on theme 11, so slide 6 of the same presentation is spoiled as well, although its own
  // theme_id is 0.
  TkvPresentationsLoader::SpoilThumbnails(*DB, 11);
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{2}));
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{3, 6}));

  Exec(u"UPDATE slide SET thumbnail_desired_rev=1");
  Exec(u"UPDATE presentation SET thumbnail_desired_rev=1");
  TkvPresentationsLoader::SpoilThumbnailsForPresentation(*DB, 3);
  EXPECT_EQ(Spoiled(*DB, u"presentation"), (std::set<int64_t>{3}));
  EXPECT_EQ(Spoiled(*DB, u"slide"), (std::set<int64_t>{4}));
}

// --- Media folder ----------------------------------------------------------------------------

TEST_F(LoaderCleanup, FileNamesFollowTheMediaFolderOnlyWhenItCanBeListed) {
  const std::string Media = Data + "media";
  fs::create_directories(Media + "/sub");
  lmrtest::WriteFileBytes(Media + "/a.jpg", "a");
  lmrtest::WriteFileBytes(Media + "/B.PNG", "b");
  lmrtest::WriteFileBytes(Media + "/sub/gone.jpg", "g");
  // Four cases: a name that matches exactly, one that differs in case from B.PNG, one that exists
  // only in the sub-folder, and one with a path in it.
  const auto Reset = [&] {
    Exec(u"DELETE FROM file");
    Exec(u"INSERT INTO file (rowid, filename) VALUES (1, 'a.jpg'), (2, 'b.png'), (3, 'gone.jpg'), (4, '../a.jpg')");
  };
  // NULL is shown as '-' because group_concat leaves NULL values out, which would hide the cleared
  // rows.
  const auto Names = [&] { return DB->ExecSQLResultString(u"SELECT group_concat(ifnull(filename, '-')) FROM file"); };

  Reset();
  TkvPresentationsLoader::CleanupFileFileNames(*DB, S16(Media));
  EXPECT_EQ(Names(), u"a.jpg,b.png,-,-") << "listed names kept, without regard to case; sub-folders not listed";

  // The folder renamed away (or not readable): nothing changes.
  Reset();
  fs::rename(Media, Data + "media.away");
  TkvPresentationsLoader::CleanupFileFileNames(*DB, S16(Media));
  EXPECT_EQ(Names(), u"a.jpg,b.png,gone.jpg,../a.jpg");
  fs::rename(Data + "media.away", Media);
  // Root can list a folder whatever its mode, so the unreadable case can be tested only as another
  // user. The names are still those of the last Reset, since the call before changed nothing.
  if (geteuid() != 0) {
    chmod(Media.c_str(), 0);
    TkvPresentationsLoader::CleanupFileFileNames(*DB, S16(Media));
    chmod(Media.c_str(), 0755);
    EXPECT_EQ(Names(), u"a.jpg,b.png,gone.jpg,../a.jpg");
  }

  // An existing empty folder: every name is cleared.
  const std::string Empty = Data + "empty";
  fs::create_directories(Empty);
  // The listing succeeds here and is merely empty, which is different from a folder that cannot be
  // listed. Only in this case may all names be cleared.
  TkvPresentationsLoader::CleanupFileFileNames(*DB, S16(Empty));
  EXPECT_EQ(Names(), u"-,-,-,-");
}

TEST_F(LoaderCleanup, MediaFilesNoRowNamesAreDeletedButNeverSubFolders) {
  TlmFileMgr* FM = GetFileMgr();
  // The profile points its data folder at a new temporary directory, because the clean-up under
  // test deletes real files. The text starts with a UTF-8 byte order mark and uses CRLF line ends.
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(FM->ProfilesPath()) + "Clean.lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("cleanlib") + "\r\nOptions=Main\r\n");
  // Must stop the test on failure: without this profile, MediaDataPath below would not lead to the
  // temporary folder that the test means to empty.
  ASSERT_EQ(FM->LoadProfileByName(u"Clean"), 0);
  const std::string Media = UTF16ToUTF8(FM->MediaDataPath());
  fs::create_directories(Media + "sub");
  for (const char* Name : {"a.jpg", "b.jpg", ".jpg", "sub/c.jpg"}) lmrtest::WriteFileBytes(Media + Name, "x");
  chmod((Media + "b.jpg").c_str(), 0444);
  // A.JPG keeps a.jpg in spite of the case. The name c.jpg matches a file in the sub-folder only.
  // The NULL row must not keep b.jpg from being recognised as unreferenced.
  Exec(u"INSERT INTO file (filename) VALUES ('A.JPG'), ('c.jpg'), (NULL)");
  TkvPresentationsLoader::CleanupMediaFiles(FM, *DB);
  EXPECT_TRUE(fs::exists(Media + "a.jpg"));
  EXPECT_FALSE(fs::exists(Media + "b.jpg")) << "unreferenced, read-only";
  EXPECT_TRUE(fs::exists(Media + ".jpg")) << "empty without its extension";
  EXPECT_TRUE(fs::exists(Media + "sub/c.jpg"));

  // Without file rows every listed file goes, sub-folders stay.
  Exec(u"DELETE FROM file");
  TkvPresentationsLoader::CleanupMediaFiles(FM, *DB);
  EXPECT_FALSE(fs::exists(Media + "a.jpg"));
  EXPECT_TRUE(fs::exists(Media + "sub/c.jpg"));
  // Takes the profile loaded above out of use again, so the manager does not go on pointing at
  // this test's folder.
  FM->SetActiveProfile(nullptr);
}

}  // namespace
