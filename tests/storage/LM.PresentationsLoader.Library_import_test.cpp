// Library rows of presentations and themes, the media import list and the import of
// presentations into the library, on a fresh profile under LUMORASCENE_ROOT with every
// library database of the layout, real files in the library folders and the real model.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using Loader = TkvPresentationsLoader;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A profile of its own per test with the fifteen library databases in its data folder.
class LibraryImport : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    const std::string Name = "Import" + std::to_string(++Counter);
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + Name + ".lmp",
        "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("importlib") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
    for (const String& F :
         {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath(), FM->ResVideoPath(), FM->ResAudioPath()})
      ForceDirectories(F);
  }
  void TearDown() override { FM->SetActiveProfile(nullptr); }

  // The presentation library (Presentations.db with its keys) or the theme library.
  std::unique_ptr<TkvSQLDB> Library(bool Themes) {
    return Themes ? TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{9, 10})
                  : TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{7, 8});
  }

  static std::unique_ptr<TkvPresentation> NewPresentation(TkvPresentationType Type, const String& UID, int64_t DBID) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(UID);
    P->Setdbid(DBID);
    P->SetTitle(u"Grace " + UID);
    P->SetAuthor(u"Newton");
    P->SetTags(u"hymn");
    P->SetModifiedDate(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0));
    return P;
  }

  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  String Data;
};

// ---------------------------------------------------------------------------
// Library rows
// ---------------------------------------------------------------------------

TEST_F(LibraryImport, OnlyPresentationsPowerPointAndThemesHaveRows) {
  auto DB = Library(false);
  for (TkvPresentationType Type : {ptSong, ptWeb, ptVideo, ptScripture}) {
    auto P = NewPresentation(Type, u"S", 4);
    EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), String(), 0, false), 0) << int(Type);
  }
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key"), 0);
}

TEST_F(LibraryImport, AThemeWrittenTwiceKeepsOneRowAndAUidClashGetsAFreshUid) {
  auto DB = Library(true);
  auto T = NewPresentation(ptPresentationTheme, u"T1", 7);
  const int64_t First = Loader::UpdatePresentationInfo(FM, *DB, T.get(), String(), 0, false);
  ASSERT_GT(First, 0);
  T->SetTitle(u"Renamed");
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, T.get(), String(), 0, false), First);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT title FROM file_item"), u"Renamed");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT aspect_ratio FROM file_item"), u"Auto");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT presentation_type FROM file_item"), ptPresentationTheme);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT ready FROM file_item"), 1);
  EXPECT_GT(DB->ExecSQLResultInt(
                u"SELECT count(*) FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id WHERE w.word='renamed'"),
            0);

  // The same uid under another presentation row: a new row with a fresh uid.
  auto Clash = NewPresentation(ptSongTheme, u"T1", 8);
  const int64_t Second = Loader::UpdatePresentationInfo(FM, *DB, Clash.get(), String(), 0, false);
  EXPECT_NE(Second, First);
  EXPECT_NE(DB->ExecSQLResultString(SQLFormat(u"SELECT file_item_uid FROM file_item WHERE rowid=%d", {Second})), u"T1");

  // For presentations a clash is an error.
  auto Pres = Library(false);
  auto A = NewPresentation(ptPresentation, u"P1", 1), B = NewPresentation(ptPresentation, u"P1", 2);
  Loader::UpdatePresentationInfo(FM, *Pres, A.get(), String(), 0, false);
  EXPECT_THROW(Loader::UpdatePresentationInfo(FM, *Pres, B.get(), String(), 0, false), ESQLException);
}

TEST_F(LibraryImport, AFileBasedRowTakesTheFileFactsAfterItsDateIsSet) {
  auto DB = Library(false);
  const String File = FM->ResPresentationPath() + u"Easter/Sunday.lmpx";
  ForceDirectories(ExtractFilePath(File));
  lmrtest::WriteFileBytes(S8(File), "twelve bytes");
  auto P = NewPresentation(ptPresentation, u"P1", 3);
  P->SetAspectRatioStr(u"16:9");
  const int64_t Row = Loader::UpdatePresentationInfo(FM, *DB, P.get(), File, 0, true);
  ASSERT_GT(Row, 0);
  EXPECT_EQ(S8(DB->ExecSQLResultString(u"SELECT path FROM file_item")), "<presentations>Easter/");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT filename FROM file_item"), u"Sunday.lmpx");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT folder FROM file_item"), u"Easter");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM file_item"), 12);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT aspect_ratio FROM file_item"), u"16:9");
  EXPECT_NEAR(GetFileOrFolderDate(File), P->ModifiedDate(), 1.0 / 86400);

  TkvPresentationSelectorInfo Info;
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, static_cast<int32_t>(Row), Info, false));
  EXPECT_EQ(Info.FileName, File);
  EXPECT_EQ(Info.PresentationID, 3);
  EXPECT_EQ(Info.FileUID, u"P1");
  EXPECT_TRUE(Info.FileBased);
  EXPECT_TRUE(Info.Ready);
  EXPECT_EQ(Info.PresentationType, ptPresentation);
  EXPECT_NEAR(Info.ModifiedDate, P->ModifiedDate(), 1.0 / 86400);
  EXPECT_EQ(Info.Title, u"Grace P1");
  EXPECT_EQ(Info.Tags, u"hymn");
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, static_cast<int32_t>(Row), Info, true));
  EXPECT_EQ(Info.Title + Info.Author + Info.Copyright + Info.Description + Info.Tags, u"");

  // Written again without a file: the row keeps its file; a file gone (or hidden) turns it
  // into a database-based item.
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), String(), Row, false), Row);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 1);
  const String Hidden = FM->ResPresentationPath() + u".Hidden.lmpx";
  lmrtest::WriteFileBytes(S8(Hidden), "x");
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), Hidden, Row, true), Row);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT path || filename || folder FROM file_item"), u"");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM file_item"), 0);
}

TEST_F(LibraryImport, ReadingRowsThatAreNotThere) {
  auto DB = Library(false);
  DB->ExecSQL(
      u"INSERT INTO file_item (rowid, file_item_uid, title, path, filename, source_filename) VALUES "
      u"(5, 'C', 'Copy', '<presentations>', 'a.lmpx', '/elsewhere/a.lmpx'), "
      u"(6, 'S', 'Slides', '<presentations>', 'Talk.PPTX', NULL)");
  TkvPresentationSelectorInfo Info;
  for (int32_t Row : {0, 5, 99}) {
    Info.Title = u"left over";
    EXPECT_FALSE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, Row, Info, false)) << Row;
    EXPECT_EQ(Info.RowID, Row);
    EXPECT_EQ(Info.Title, u"");
    EXPECT_FALSE(Info.FileBased);
    EXPECT_EQ(Info.FileUID.substr(0, 2), u"1-");
  }
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, 6, Info, false));
  EXPECT_EQ(Info.PresentationType, ptPowerPoint);

  auto Themes = Library(true);
  Themes->ExecSQL(
      u"INSERT INTO file_item (rowid, file_item_uid, title, presentation_type) VALUES (1, 'T', 'Theme', 13), "
      u"(2, 'U', 'Odd', 200)");
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *Themes, ptTheme, 1, Info, true));
  EXPECT_EQ(Info.PresentationType, ptSongTheme);
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *Themes, ptTheme, 2, Info, true));
  EXPECT_EQ(Info.PresentationType, ptTheme);
}

}  // namespace
