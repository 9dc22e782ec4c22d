#include "LM.ConvertMain.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}

class ConvertMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    // The device tables belong to a higher layer; the media database is created without
    // them here.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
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
    SaveTextFile(u"6.5.1.0\r\n6.0.0.0\r\n", FData + u"version.dat");
    TlmDatabase::WriteLocaleFile(FData, u"", u"root");
    {
      TkvSQLDB Media(FData + u"Media.db", false, String());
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
      Songs.ExecSQL(u"CREATE TABLE old_song_index (x)");
      Songs.BeginTransaction();
      for (int32_t I = 1; I <= 200; ++I)
        Songs.ExecSQL(Format(u"INSERT INTO song (rowid, song_item_uid, title, author) VALUES (%d, 'u%d', 'Song %d', 'A')",
                             {I * 7, I, I}));
      Songs.Commit();
    }
    {
      // Two PowerPoint presentations, one referenced by a presentation-library row.
      TkvSQLDB Layouts(FData + u"PresentationLayouts.db", false, String());
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (1, 10)");
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (2, 10)");
      Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type) VALUES (3, 8)");
      TkvSQLDB Pres(FData + u"Presentations.db", false, String());
      Pres.ExecSQL(u"INSERT INTO file_item (presentation_id, title) VALUES (1, 'Talk')");
    }
  }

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
  EXPECT_EQ(Count(Songs, u"SELECT sum(rowid) FROM song"), 7 * 200 * 201 / 2);
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song WHERE title='Song 17' AND rowid=119 AND provider_id=-1"), 1);
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM sqlite_master WHERE name='old_song_index'"), 0);

  const String Media = FData + u"Media.db";
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media"), 30);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE usage_type=0"), 30);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE want_mediainfo=1"), 20);  // video and audio
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=5 AND aspect_type is NULL"), 10);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=2 AND repeating_type is NULL"), 10);
  EXPECT_EQ(Count(Media, u"SELECT count(*) FROM media WHERE media_type=1 AND aspect_type=0 AND repeating_type=0"),
            10);

  const String Layouts = FData + u"PresentationLayouts.db";
  EXPECT_EQ(Count(Layouts, u"SELECT count(*) FROM presentation WHERE rowid IN (1, 3)"), 2);
  EXPECT_EQ(Count(Layouts, u"SELECT count(*) FROM presentation WHERE rowid=2"), 0);  // orphaned PowerPoint
  TkvSQLDB L(Layouts, false, String());
  EXPECT_EQ(L.ExecSQLResultString(u"SELECT version || ' ' || version_min FROM info WHERE rowid=1"), u"8.0.7.0 6.5.1.0");

  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(FData + TlmDatabase::DBFileName(I))) << I;
  int Archives = 0;
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FRoot + u"Archive"))) {
    ++Archives;
    EXPECT_EQ(Count(UTF8ToUTF16(E.path().string()) + u"/Media.db", u"SELECT count(*) FROM media WHERE legacy_flag=1"),
              30);
  }
  EXPECT_EQ(Archives, 1);

  Conv.Reset();
  EXPECT_EQ(Conv.ConvertType(), ctNone);
}

TEST_F(ConvertMainTest, CurrentDataRunNoStepButTheVersionRow) {
  MakeOlderLibrary();
  SaveTextFile(u"7.4.0.8\r\n6.5.1.0\r\n", FData + u"version.dat");
  TlmConvertMain Conv(nullptr, nullptr);
  Configure(Conv);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_EQ(Count(FData + u"Media.db", u"SELECT count(*) FROM media WHERE usage_type is NULL"), 30);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM presentation"), 3);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM info WHERE version='8.0.7.0'"), 1);
}

TEST_F(ConvertMainTest, AFailureAfterTheStepsLeavesTheOldLibrary) {
  MakeOlderLibrary();
  {
    TlmConvertMain Conv(nullptr, nullptr);
    Configure(Conv);
    Conv.SetRenameHook([](const String& Step) { return Step != u"swap"; });
    EXPECT_FALSE(Conv.Convert(Conv.ConvertType()));
  }
  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"6.5.1.0\r\n6.0.0.0\r\n");
  EXPECT_EQ(Count(FData + u"Media.db", u"SELECT count(*) FROM media WHERE legacy_flag=1"), 30);
  EXPECT_EQ(Count(FData + u"PresentationLayouts.db", u"SELECT count(*) FROM presentation"), 3);
  EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));
}

// A new profile's library is created with the sort order the profile asks for, which the
// profile file then forgets.
TEST_F(ConvertMainTest, NewLibraryOfAProfileTakesItsWantedLocaleOnce) {
  TlmFileMgr* FM = GetFileMgr();
  const std::string Dir = lmrtest::MakeTempDir("library");
  lmrtest::WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + "Lib.lmp",
                          "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Dir +
                              "\r\nOptions=Main\r\nDesiredLocale=sv\r\n");
  TlmProfile Profile(*FM);
  ASSERT_EQ(Profile.LoadByName(u"Lib"), 0);
  TlmConvertMain Conv(FM, &Profile);
  EXPECT_EQ(Conv.DataPath(), IncludeTrailingPathDelimiter(Profile.DataPath()));
  EXPECT_EQ(Conv.TempPath(), IncludeTrailingPathDelimiter(Profile.DatabaseRootPath()) + u"$conversion_temp/");
  EXPECT_EQ(Conv.ArchivePath(), IncludeTrailingPathDelimiter(Profile.ArchivePath()));
  ASSERT_EQ(Conv.ConvertType(), ctNoDB);
  ASSERT_TRUE(Conv.Convert(ctNoDB)) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_EQ(TlmDatabase::GetLocaleName(Conv.DataPath()), u"sv");
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(Conv.DataPath() + TlmDatabase::DBFileName(I))) << I;
  TlmProfilesMgr Mgr(*FM);
  TlmProfileRec Rec;
  ASSERT_TRUE(Mgr.GetProfileDataByName(u"Lib", Rec));
  EXPECT_EQ(Rec.DesiredLocale, kvNoLocaleSelected);
  EXPECT_EQ(Rec.Options, u"Main");
  Conv.Reset();
  EXPECT_EQ(Conv.ConvertType(), ctNone);
}

}  // namespace
