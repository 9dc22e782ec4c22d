/*
 * Upgrades and creates a library of media, songs and presentations on real database files in a
 * temporary folder and checks what comes out. The fixture builds the databases with the present
 * schema, then ages them by altering tables, adding rows and writing an old version number. A
 * converter pointed at that folder does its work, and the results are read back from the files. A
 * derived fixture adds words and layouts for steps that concern older song data. The slide counter
 * and the search-key rebuild are registered globally, so tests register them before Convert and
 * the fixture clears them afterwards.
 */
#include "LM.ConvertMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.RTFSong.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

// Opens its own connection for one query, so it reads what is in the file at that moment and holds
// nothing open afterwards. It also serves to fetch a single integer column, such as a vendor_id or
// a status, not only counts.
int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}

// The helpers read FRoot and FData at the time they are called. A test can therefore point FData
// at a second folder and call them again.
class ConvertMainTest : public ::testing::Test {
 protected:
  // The registrations must come before MakeOlderLibrary, whose CreateDB calls build the databases.
  // The lambda adds no SQL for the device tables.
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    // The device tables belong to a higher layer; the media database is created without
    // them here.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    // Both paths end in a slash because file names are appended to them by plain concatenation
    // throughout.
    FRoot = UTF8ToUTF16(lmrtest::MakeTempDir("convertmain")) + u"/";
    FData = FRoot + u"Data/";
  }

  // A library as an installation of data version 6.5.1.0 left it: every database, the
  // media table without the later usage_type column and with a column since dropped,
  // and a table that no longer exists.
  void MakeOlderLibrary() {
    ForceDirectories(FData);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, FData + TlmDatabase::DBFileName(I), u""));
    // The first line is the version of the data, the second the minimum version. The converter
    // decides from this file what has to be done, so a test changes the apparent age of a library
    // by rewriting it.
    SaveTextFile(u"6.5.1.0\r\n6.0.0.0\r\n", FData + u"version.dat");
    TlmDatabase::WriteLocaleFile(FData, u"", u"root");
    {
      // The inner blocks end the lifetime of their connections, so none of them is still open when
      // a converter later moves the files.
      TkvSQLDB Media(FData + u"Media.db", false, String());
      // CreateDB has just made the present schema. Dropping one column and adding another gives a
      // table that differs from it in both directions.
      Media.ExecSQL(u"ALTER TABLE media DROP COLUMN usage_type");
      Media.ExecSQL(u"ALTER TABLE media ADD COLUMN legacy_flag integer");
      Media.BeginTransaction();
      // Video, image and audio rows with the later defaults still missing.
      for (int32_t I = 1; I <= 30; ++I)
        Media.ExecSQL(Format(u"INSERT INTO media (rowid, media_type, title, legacy_flag) VALUES (%d, %d, 'm%d', 1)",
                             {I * 10, (I % 3 == 0) ? 5 : (I % 3 == 1 ? 1 : 2), I}));
      Media.Commit();
    }
    {
      TkvSQLDB Songs(FData + u"Songs.db", false, String());
      // No present schema has this table, so an upgrade is expected to leave it out.
      Songs.ExecSQL(u"CREATE TABLE old_song_index (x)");
      Songs.BeginTransaction();
      // Rowids go up in steps of 7, from 7 to 1400, so a copy that numbered the rows anew would be
      // noticed. Other tables refer to songs by rowid, which is why it has to survive.
      for (int32_t I = 1; I <= 200; ++I)
        Songs.ExecSQL(
            Format(u"INSERT INTO song (rowid, song_item_uid, title, author) VALUES (%d, 'u%d', 'Song %d', 'A')",
                   {I * 7, I, I}));
      Songs.Commit();
    }
    {
      // Two PowerPoint presentations, one referenced by a presentation-library row.
      TkvSQLDB Layouts(FData + u"PresentationLayouts.db", false, String());
      // Rows 1 and 2 have the type that the PowerPoint step looks at. Row 3 has another type, so
      // it must stay although nothing refers to it.
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (1, 10)");
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (2, 10)");
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (3, 8)");
      TkvSQLDB Pres(FData + u"Presentations.db", false, String());
      // This reference alone keeps presentation 1; presentation 2 has none and counts as orphaned.
      Pres.ExecSQL(u"INSERT INTO file_item (presentation_id, title) VALUES (1, 'Talk')");
    }
  }

  // The registered methods outlive a test, and several are lambdas that hold references to its
  // local variables. Clearing them keeps a later test from calling into variables that are gone,
  // and gives it a start with no method registered.
  void TearDown() override {
    RegisterSongSlideCountMethod(nullptr);
    RegisterRebuildKeysMethod(nullptr);
  }

  // Converters made without a file manager and profile have no source for their folders, so this
  // must run before ConvertType or Convert. It has to be called after FData has its final value
  // for the test.
  void Configure(TlmConvertMain& Conv) {
    Conv.SetDataPath(FData);
    Conv.SetTempPath(FRoot + u"$conversion_temp");
    Conv.SetArchivePath(FRoot + u"Archive");
  }

  String FRoot, FData;
};

TEST_F(ConvertMainTest, ItemsAndVersions) {
  TlmConvertMain Conv(nullptr, nullptr);
  EXPECT_EQ(Conv.ItemCount(), 15);
  EXPECT_EQ(Conv.AppDBVersion(), u"8.0.7.0");
  EXPECT_EQ(Conv.AppDBMinVersion(), u"6.5.1.0");
  for (int32_t I = 0; I < 15; ++I) EXPECT_EQ(Conv.Items(I), TlmDatabase::DBFileName(I));
  // An index one past the last database gives an empty name and no error.
  EXPECT_EQ(Conv.Items(15), u"");
}

TEST_F(ConvertMainTest, UpgradeOfAnOlderLibraryKeepsEveryRowAndRunsItsSteps) {
  MakeOlderLibrary();
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_EQ(Conv.ConvertType(), ctConvertUP);
  ASSERT_TRUE(Conv.Convert(ctConvertUP)) << UTF16ToUTF8(Conv.ErrorResult());

  const String Songs = FData + u"Songs.db";
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song"), 200);
  // The sum is 7 * (1 + ... + 200) = 140700. Together with the row count it shows that rowids were
  // carried over and not assigned again.
  EXPECT_EQ(Count(Songs, u"SELECT sum(rowid) FROM song"), 7 * 200 * 201 / 2);
  // Song 17 must still be at 17 * 7 = 119. The fixture never sets provider_id, so the -1 is not a
  // value it wrote itself.
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song WHERE title='Song 17' AND rowid=119 AND provider_id=-1"), 1);
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM sqlite_master WHERE name='old_song_index'"), 0);

  const String Media = FData + u"Media.db";
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media"), 30);
  // The fixture dropped this column, so it has to be back and hold 0 in all 30 rows. The test with
  // newer data below finds NULL here, which separates adding the column from filling it.
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE usage_type=0"), 30);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE want_mediainfo=1"), 20);  // video and audio
  // The defaults depend on the type. Type 5 rows keep aspect_type NULL, type 2 rows keep
  // repeating_type NULL, and type 1 rows get 0 in both.
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=5 AND aspect_type is NULL"), 10);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=2 AND repeating_type is NULL"), 10);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=1 AND aspect_type=0 AND repeating_type=0"), 10);

  const String Layouts = FData + u"PresentationLayouts.db";
  EXPECT_EQ(Count(Layouts, u"SELECT count(*) FROM presentation WHERE rowid IN (1, 3)"), 2);
  EXPECT_EQ(Count(Layouts, u"SELECT count(*) FROM presentation WHERE rowid=2"), 0);  // orphaned PowerPoint
  TkvSQLDB L(Layouts, false, String());
  // The version is stored twice, in this info row and in version.dat, and both have to agree after
  // an upgrade.
  EXPECT_EQ(L.ExecSQLResultString(u"SELECT version || ' ' || version_min FROM info WHERE rowid=1"), u"8.0.7.0 6.5.1.0");

  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(FData + TlmDatabase::DBFileName(I))) << I;
  int Archives = 0;
  // The name of the archive folder is not fixed, so the test walks the directory. A query on
  // legacy_flag can only work on a table in its old form, which shows that the archive holds the
  // files from before the upgrade.
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FRoot + u"Archive"))) {
    ++Archives;
    EXPECT_EQ(Count(UTF8ToUTF16(E.path().string()) + u"/Media.db", u"SELECT count(*) FROM media WHERE legacy_flag=1"),
              30);
  }
  EXPECT_EQ(Archives, 1);

  // After Reset the same converter judges the folder again and must find nothing left to do.
  Conv.Reset();
  EXPECT_EQ(Conv.ConvertType(), ctNone);
}

TEST_F(ConvertMainTest, CurrentDataRunNoStepButTheVersionRow) {
  MakeOlderLibrary();
  // The files are as old as in the other tests; only the version number says otherwise. This shows
  // which work follows the version and which follows the schema.
  SaveTextFile(u"7.4.0.8\r\n6.5.1.0\r\n", FData + u"version.dat");
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
  // The missing column is added whatever the version says, but the step that fills it does not
  // run, so all 30 values stay NULL. The orphaned PowerPoint presentation stays for the same
  // reason, hence the count of 3 below.
  EXPECT_EQ(Count(FData + u"Media.db", u"SELECT count(*) FROM media WHERE usage_type is NULL"), 30);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM presentation"), 3);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM info WHERE version='8.0.7.0'"), 1);
}

TEST_F(ConvertMainTest, AFailureAfterTheStepsLeavesTheOldLibrary) {
  MakeOlderLibrary();
  {
    TlmConvertMain Conv(nullptr, nullptr);
    Configure(Conv);
    // The hook is asked before each named step, and false makes that step fail. Refusing only
    // "swap" lets the conversion work through its steps and fail at the point where the new files
    // would replace the old ones.
    Conv.SetRenameHook([](const String& Step) { return Step != u"swap"; });
    EXPECT_FALSE(Conv.Convert(Conv.ConvertType()));
  }
  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"6.5.1.0\r\n6.0.0.0\r\n");
  EXPECT_EQ(Count(FData + u"Media.db", u"SELECT count(*) FROM media WHERE legacy_flag=1"), 30);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM presentation"), 3);
  // A failed run must also clear away its temporary folder. The converter's block has ended by
  // now, so this holds once the converter is gone.
  EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));
}

// A new profile's library is created with the sort order the profile asks for, which the
// profile file then forgets.
TEST_F(ConvertMainTest, NewLibraryOfAProfileTakesItsWantedLocaleOnce) {
  TlmFileMgr* FM = GetFileMgr();
  const std::string Dir = lmrtest::MakeTempDir("library");
  // The profile points its data folder at an empty temporary directory and asks for the locale sv.
  // The byte order mark marks the text as UTF-8; its last escape ends at the bracket because that
  // is not a hex digit.
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(FM->ProfilesPath()) + "Lib.lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Dir + "\r\nOptions=Main\r\nDesiredLocale=sv\r\n");
  TlmProfile Profile(*FM);
  ASSERT_EQ(Profile.LoadByName(u"Lib"), 0);
  TlmConvertMain Conv(FM, &Profile);
  // No setter is called in this test: data, temporary and archive folders must all follow from the
  // profile.
  EXPECT_EQ(Conv.DataPath(), IncludeTrailingPathDelimiter(Profile.DataPath()));
  EXPECT_EQ(Conv.TempPath(), IncludeTrailingPathDelimiter(Profile.DatabaseRootPath()) + u"$conversion_temp/");
  EXPECT_EQ(Conv.ArchivePath(), IncludeTrailingPathDelimiter(Profile.ArchivePath()));
  ASSERT_EQ(Conv.ConvertType(), ctNoDB);
  ASSERT_TRUE(Conv.Convert(ctNoDB)) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_EQ(TlmDatabase::GetLocaleName(Conv.DataPath()), u"sv");
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(Conv.DataPath() + TlmDatabase::DBFileName(I))) << I;
  // The record is fetched by name through a separate manager and not taken from the Profile object
  // loaded earlier. The locale must be gone while Options is still there, so only that one setting
  // is dropped.
  TlmProfilesMgr Mgr(*FM);
  TlmProfileRec Rec;
  ASSERT_TRUE(Mgr.GetProfileDataByName(u"Lib", Rec));
  EXPECT_EQ(Rec.DesiredLocale, kvNoLocaleSelected);
  EXPECT_EQ(Rec.Options, u"Main");
  Conv.Reset();
  EXPECT_EQ(Conv.ConvertType(), ctNone);
}

// Resources and file rows that only an orphaned PowerPoint presentation used go with it;
// those of a kept presentation stay.
TEST_F(ConvertMainTest, ThePowerPointStepTakesUnusedResourcesAndFileRowsAlong) {
  MakeOlderLibrary();
  {
    // The numbers run in parallel: slide 10, resource 1 and file 1 hang on the kept presentation
    // 1, while slide 20, resource 2 and file 2 hang on the orphan 2. Resource 3 and file 3 are
    // used by nothing.
    TkvSQLDB L(FData + u"PresentationLayouts.db", false, String());
    L.ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (10, 1)");
    L.ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (20, 2)");
    for (int32_t R = 1; R <= 3; ++R)
      L.ExecSQL(Format(u"INSERT INTO resource (rowid, title) VALUES (%d, 'r%d')", {R, R}));
    for (int32_t F = 1; F <= 3; ++F)
      L.ExecSQL(Format(u"INSERT INTO file (rowid, filename) VALUES (%d, 'f%d')", {F, F}));
    // The two elements name their resource in different columns, and the two resources reach their
    // file through different link tables, so the search for what is still in use has to cover more
    // than one path.
    L.ExecSQL(u"INSERT INTO element (slide_id, background_resource_id) VALUES (10, 1)");
    L.ExecSQL(u"INSERT INTO element (slide_id, shape_resource_id) VALUES (20, 2)");
    L.ExecSQL(u"INSERT INTO resource_image (resource_id, file_id) VALUES (1, 1)");
    L.ExecSQL(u"INSERT INTO resource_powerpoint (resource_id, file_id) VALUES (2, 2)");
  }
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
  TkvSQLDB L(FData + u"PresentationLayouts.db", false, String());
  EXPECT_EQ(L.ExecSQLResultString(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM presentation ORDER BY rowid)"),
            u"1,3");
  // Only row 1 is left in both tables: row 2 went with its presentation, and row 3, which nothing
  // used to begin with, went too.
  EXPECT_EQ(L.ExecSQLResultString(u"SELECT group_concat(rowid) FROM resource"), u"1");
  EXPECT_EQ(L.ExecSQLResultString(u"SELECT group_concat(rowid) FROM file"), u"1");
  EXPECT_EQ(L.ExecSQLResultInt(u"SELECT count(*) FROM element"), 1);
}

// Data of a version before 6.4.0.0: the songs' slide ids come from their layouts or, for
// songs without one, from their words; demo songs that were left untouched mark the demo
// package as installed.
class ConvertOldSongsTest : public ConvertMainTest {
 protected:
  void MakeOldSongs(const String& Version) {
    MakeOlderLibrary();
    // Replaces the version that MakeOlderLibrary wrote, since the song steps depend on how old the
    // data claim to be.
    SaveTextFile(Version + u"\r\n6.0.0.0\r\n", FData + u"version.dat");
    TkvSQLDB Songs(FData + u"Songs.db", false, String());
    // 7: a layout of its own; 14 and 21: none, with and without slide ids; 28: an untouched
    // numbered demo song; 35: a demo song whose number was edited; 42: no word row.
    Songs.ExecSQL(u"UPDATE song SET presentation_id=5 WHERE rowid=7");
    // For song 28 the reference number 12345 matches the number in song_uid. Song 35 has 777
    // against 12345. Song 42 does not match either, but has no word row, which keeps it out of the
    // check.
    Songs.ExecSQL(u"UPDATE song SET vendor_id=1, reference_number='12345', song_uid='CCLI-12345' WHERE rowid=28");
    Songs.ExecSQL(u"UPDATE song SET vendor_id=1, reference_number='777', song_uid='CCLI-12345' WHERE rowid=35");
    Songs.ExecSQL(u"UPDATE song SET vendor_id=1, reference_number='12345', song_uid='CCLI-1' WHERE rowid=42");
    TkvSQLDB Words(FData + u"SongWords.db", false, String());
    // Three old ids against a layout of two slides, so a result taken from the layout cannot be
    // mistaken for the old value.
    Words.ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (7, 'a|b', 'old1,old2,old3')");
    Words.ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (14, 'one|two', 'keep')");
    Words.ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (21, 'one|two|three', '')");
    Words.ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (28, 'x', 'd1')");
    Words.ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (35, 'x', 'd2')");
    TkvSQLDB L(FData + u"PresentationLayouts.db", false, String());
    L.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (5, 6)");
    // Stored out of order: the slide order decides.
    L.ExecSQL(
        u"INSERT INTO slide (presentation_id, slide_uid, order_index, layout_revision, thumbnail_desired_rev) "
        u"VALUES (5, 'second', 1, 3, 30)");
    L.ExecSQL(
        u"INSERT INTO slide (presentation_id, slide_uid, order_index, layout_revision, thumbnail_desired_rev) "
        u"VALUES (5, 'first', 0, 2, 20)");
  }
  // Reads one song's word row through a new connection and places it on its first record, so
  // fields can be read at once. Fields belong to the returned dataset: keep it in a variable when
  // they are used beyond a single expression.
  std::unique_ptr<TkvDataSet> WordRow(int32_t SongID) {
    auto DB = std::make_unique<TkvSQLDB>(FData + u"SongWords.db", false, String());
    auto Row = DB->ExecSQLResultTable(
        Format(u"SELECT slide_uids, slide_layout_revisions, slide_revisions FROM word WHERE song_id=%d", {SongID}));
    Row->First();
    return Row;
  }
  // Joins the numbers of a list field with commas, so that 2 and 3 become "2,3". A field without a
  // list gives an empty string.
  static String Ids(TkvField* F) {
    String S;
    TkvInt64List* L = F->GetInt64List();
    for (int32_t I = 0; L && I < L->Count(); ++I) S += (I ? u"," : u"") + IntToStr(static_cast<int64_t>(L->Items()[I]));
    return S;
  }
};

TEST_F(ConvertOldSongsTest, SlideIdsComeFromTheLayoutOrTheWords) {
  MakeOldSongs(u"6.3.0.0");
  std::vector<String> Seen;
  // Stands in for the song text splitter: one slide more than there are bars, so 'one|two|three'
  // gives 3. It also notes the words it was asked about.
  RegisterSongSlideCountMethod([&Seen](const String& Words) {
    Seen.push_back(Words);
    int32_t N = 1;
    for (char16_t C : Words) N += C == u'|';
    return N;
  });
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());

  auto Layout = WordRow(7);
  // Order index 0 belongs to 'first' with revisions 2 and 20, index 1 to 'second' with 3 and 30.
  // All three lists must follow that order, or ids and revisions would no longer match by
  // position.
  EXPECT_EQ(Layout->FieldByName(u"slide_uids")->AsString(), u"first,second");
  EXPECT_EQ(Ids(Layout->FieldByName(u"slide_layout_revisions")), u"2,3");
  EXPECT_EQ(Ids(Layout->FieldByName(u"slide_revisions")), u"20,30");
  EXPECT_EQ(WordRow(14)->FieldByName(u"slide_uids")->AsString(), u"keep");  // ids already there stay
  const String Made = WordRow(21)->FieldByName(u"slide_uids")->AsString();
  TStringList Parts;
  // Strict mode splits at the delimiter alone, so the number of parts equals the number of ids.
  Parts.SetStrictDelimiter(true);
  Parts.SetDelimitedText(Made);
  ASSERT_EQ(Parts.Count(), 3) << UTF16ToUTF8(Made);
  EXPECT_NE(Parts[0], Parts[1]);
  // Two characters for the prefix and 36 for the GUID text make 38.
  EXPECT_EQ(Parts[0].size(), 38u) << UTF16ToUTF8(Parts[0]);  // new ids: "1-" and a GUID text
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), u"one|two|three"), Seen.end());

  // 6.3 data are past the demo-song check: the vendor ids stay as they were.
  EXPECT_EQ(Count(FData + u"Songs.db", u"SELECT count(*) FROM song WHERE vendor_id=1"), 3);
  EXPECT_EQ(Count(FData + u"Packages.db", u"SELECT count(*) FROM package"), 0);
}

// The program's own count: the song text splitter over the words as rich text.
TEST_F(ConvertOldSongsTest, TheSongTextSplitterCountsTheSlidesOfAVeryOldLibrary) {
  MakeOldSongs(u"6.1.0.0");
  TaeRTFSong Song;
  // A blank line starts a new slide and a single line break does not, so this text has three
  // slides. The assertion on the next line secures that number before the upgrade is measured
  // against it.
  Song.SetText(u"Amazing grace\nhow sweet\n\nI once was lost\n\nwas blind");
  ASSERT_EQ(Song.SlideCount(), 3);
  {
    TkvSQLDB Words(FData + u"SongWords.db", false, String());
    // The rich text goes into the statement as a literal, so it needs quoting. Song 21 is used
    // because it has neither a layout nor slide ids, and so depends on the count.
    Words.ExecSQL(u"UPDATE word SET words=" + QuotedStr(Song.RTF()) + u" WHERE song_id=21");
  }
  // Has to come before Convert; without a registered counter the step would leave song 21 with no
  // ids.
  InitSongSlideCount();
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
  TStringList Parts;
  Parts.SetStrictDelimiter(true);
  Parts.SetDelimitedText(WordRow(21)->FieldByName(u"slide_uids")->AsString());
  EXPECT_EQ(Parts.Count(), 3);
  EXPECT_EQ(Count(FData + u"Packages.db", u"SELECT status FROM package WHERE rowid=1"), 1);
}

TEST_F(ConvertOldSongsTest, DemoSongsOfVeryOldDataAreCheckedAndTheirPackageRecorded) {
  MakeOldSongs(u"6.1.0.0");
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
  const String Songs = FData + u"Songs.db";
  EXPECT_EQ(Count(Songs, u"SELECT vendor_id FROM song WHERE rowid=28"), 1);
  // Its number no longer matches its uid, so the song loses its vendor id. Song 28 matches and
  // keeps it, and such an untouched song is what gets the package recorded.
  EXPECT_EQ(Count(Songs, u"SELECT vendor_id FROM song WHERE rowid=35"), 0);
  EXPECT_EQ(Count(Songs, u"SELECT vendor_id FROM song WHERE rowid=42"), 1);  // no word row: not looked at
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song"), 200);
  EXPECT_EQ(Count(FData + u"Packages.db", u"SELECT status FROM package WHERE rowid=1"), 1);
  // Without a song text splitter, songs without a layout keep the slide ids they have.
  EXPECT_EQ(WordRow(21)->FieldByName(u"slide_uids")->AsString(), u"");
  EXPECT_EQ(WordRow(7)->FieldByName(u"slide_uids")->AsString(), u"first,second");
}

// An upgrade without the song text splitter or the search-key rebuild records both steps
// as owed; each runs in a later check once its method is registered, and only then.
TEST_F(ConvertOldSongsTest, OwedStepsRunOnceTheirMethodsAreRegistered) {
  MakeOldSongs(u"6.3.0.0");
  // Lists the steps still owed, sorted by name and joined with bars. The table need not exist, so
  // its presence is looked up first; a missing table and one without rows both read as nothing
  // owed.
  auto Owed = [this] {
    TkvSQLDB L(FData + u"PresentationLayouts.db", false, String());
    if (L.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='owed_step'") == 0) return String();
    return L.ExecSQLResultString(u"SELECT group_concat(name, '|') FROM (SELECT name FROM owed_step ORDER BY name)");
  };
  // Makes a new converter for every check, so its answer can only come from the files and the
  // registered methods, not from an earlier run.
  auto Check = [this] {
    auto Conv = std::make_unique<TlmConvertMain>(nullptr, nullptr);
    Configure(*Conv);
    return Conv;
  };
  {
    auto Conv = Check();
    ASSERT_EQ(Conv->ConvertType(), ctConvertUP);
    ASSERT_TRUE(Conv->Convert(ctConvertUP)) << UTF16ToUTF8(Conv->ErrorResult());
  }
  // The data already carry the current version here. Any later ctConvertUP in this test therefore
  // comes from an owed step whose method has been registered.
  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  EXPECT_EQ(Owed(), u"search keys|song slide ids");
  EXPECT_EQ(WordRow(21)->FieldByName(u"slide_uids")->AsString(), u"");
  EXPECT_EQ(Check()->ConvertType(), ctNone);  // nothing can run yet

  int32_t Counted = 0, Rebuilt = 0;
  // The comma expression counts the call and then returns 3 whatever the words are. Three ids have
  // two commas between them, which is what is checked for song 21 below.
  RegisterSongSlideCountMethod([&Counted](const String&) { return ++Counted, 3; });
  {
    auto Conv = Check();
    ASSERT_EQ(Conv->ConvertType(), ctConvertUP);
    ASSERT_TRUE(Conv->Convert(ctConvertUP)) << UTF16ToUTF8(Conv->ErrorResult());
  }
  EXPECT_GT(Counted, 0);
  EXPECT_EQ(Owed(), u"search keys");
  const String Made = WordRow(21)->FieldByName(u"slide_uids")->AsString();
  EXPECT_EQ(std::count(Made.begin(), Made.end(), u','), 2) << UTF16ToUTF8(Made);
  EXPECT_EQ(WordRow(14)->FieldByName(u"slide_uids")->AsString(), u"keep");
  // The song with a layout is not touched again: its ids stay those the first upgrade set.
  EXPECT_EQ(WordRow(7)->FieldByName(u"slide_uids")->AsString(), u"first,second");
  EXPECT_EQ(Check()->ConvertType(), ctNone);  // the rebuild still has no method

  RegisterRebuildKeysMethod([&Rebuilt](TlmFileMgr*, const String&, const TlmRebuildKeysProgress&) { ++Rebuilt; });
  // Kept to show that the next upgrade, which runs only the rebuild, does not call the slide
  // counter again.
  const int32_t CountedBefore = Counted;
  {
    auto Conv = Check();
    ASSERT_EQ(Conv->ConvertType(), ctConvertUP);
    ASSERT_TRUE(Conv->Convert(ctConvertUP)) << UTF16ToUTF8(Conv->ErrorResult());
  }
  EXPECT_EQ(Rebuilt, 1);
  EXPECT_EQ(Counted, CountedBefore);  // no longer owed: not run again
  EXPECT_EQ(Owed(), u"");
  // The ids made in the second run must stay the same; making them again would produce different
  // ones.
  EXPECT_EQ(WordRow(21)->FieldByName(u"slide_uids")->AsString(), Made);
  EXPECT_EQ(Check()->ConvertType(), ctNone);
  EXPECT_EQ(Count(FData + u"Songs.db", u"SELECT count(*) FROM song"), 200);
}

// Data before 6.8.1.0 get their search keys rebuilt in the temporary folder, with the file
// manager pointed there while it runs; a failing rebuild fails the upgrade and leaves the
// library as it was.
TEST_F(ConvertMainTest, SearchKeysAreRebuiltInTheTemporaryFolder) {
  MakeOlderLibrary();
  TlmFileMgr* FM = GetFileMgr();
  std::vector<String> Texts;
  String SeenOverride, SeenPath;
  // Notes the file manager's override and the path it was given, then writes a marker word into
  // the key database at that path. Finding the marker later in the data folder shows that the
  // rebuilt file became part of the library.
  RegisterRebuildKeysMethod([&](TlmFileMgr* M, const String& Path, const TlmRebuildKeysProgress& OnProgress) {
    SeenOverride = M ? M->DataPathOverride() : u"(none)";
    SeenPath = Path;
    OnProgress(u"Rebuilding Media search keys. Please wait...", 0, 2);
    TkvSQLDB Keys(Path + u"MediaKeys.db", false, String());
    Keys.ExecSQL(u"INSERT INTO word_list (word) VALUES ('rebuilt')");
    OnProgress(u"Rebuilding Media search keys. Please wait...", 2, 2);
  });
  {
    TlmConvertMain Conv(FM, nullptr);
    Configure(Conv);
    // Progress is reported repeatedly with the same text, so only changes of text are kept.
    Conv.SetOnProgress([&Texts](TlmConvertBase* S) {
      if (Texts.empty() || Texts.back() != S->ProgressText()) Texts.push_back(S->ProgressText());
    });
    ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
    EXPECT_EQ(SeenPath, Conv.TempPath());
    EXPECT_EQ(SeenOverride, Conv.TempPath());
  }
  // The override must be empty again after the run, or the shared file manager would go on
  // pointing at the temporary folder.
  EXPECT_EQ(FM->DataPathOverride(), u"");
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), u"Rebuilding Media search keys. Please wait..."), Texts.end());
  EXPECT_EQ(Count(FData + u"MediaKeys.db", u"SELECT count(*) FROM word_list WHERE word='rebuilt'"), 1);

  // A second library whose rebuild fails.
  FData = FRoot + u"Data2/";
  MakeOlderLibrary();
  SaveTextFile(u"6.8.0.0\r\n6.0.0.0\r\n", FData + u"version.dat");
  // Takes the place of the method registered above and always throws. Convert has to turn the
  // exception into a false result with a message, and still reset the override and keep the old
  // files.
  RegisterRebuildKeysMethod(
      [](TlmFileMgr*, const String&, const TlmRebuildKeysProgress&) { throw ESQLException(u"disk I/O error"); });
  TlmConvertMain Conv(FM, nullptr);
  Configure(Conv);
  EXPECT_FALSE(Conv.Convert(Conv.ConvertType()));
  EXPECT_EQ(Conv.ErrorResult(), u"Unable to update data to match this version.");
  EXPECT_EQ(FM->DataPathOverride(), u"");
  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"6.8.0.0\r\n6.0.0.0\r\n");
  EXPECT_EQ(Count(FData + u"Media.db", u"SELECT count(*) FROM media WHERE legacy_flag=1"), 30);
}

}  // namespace
