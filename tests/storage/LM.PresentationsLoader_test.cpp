// The loader's frame: the version gate, the song databases, the disc names, the resource
// factory and the show-controller bracket, on real SQLite files.
#include "LM.PresentationsLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementVideo.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

class PresentationsLoaderFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
  }
  std::string Dir = lmrtest::MakeTempDir("loader");
};

TEST_F(PresentationsLoaderFrame, VersionGateTable) {
  struct TCase {
    const char* Version;
    const char* VersionMin;
    bool Valid;
    TlmDatabaseConvertType Type;
  };
  const TCase Cases[] = {
      {"6.A.9", "6.A.0", true, ctConvertBlock},      {"6.B.5", "6.A.0", true, ctConvertUP},
      {"8.0.6.9", "6.5.1.0", true, ctConvertUP},     {"8.0.7.0", "6.5.1.0", true, ctNone},
      {"8.0.7.0", "8.0.7.1", true, ctConvertUpgradeReq}, {"9.0", "8.0.7.0", true, ctNone},
      {"9.0", "8.0.7.0.1", true, ctNone},            {"8.x.7.0", "6.5.1.0", false, ctNone},
      {"8.0.7.0", "y", false, ctNone},
  };
  int N = 0;
  for (const auto& C : Cases) {
    const String File = S16(Dir + "/gate" + std::to_string(N++) + ".db");
    TkvPresentationFile::CreateDBLow(File, false)
        ->ExecSQL(SQLFormat(u"INSERT INTO info (rowid, version, version_min) VALUES (1, %s, %s)",
                            {QuotedStr(S16(C.Version)), QuotedStr(S16(C.VersionMin))}));
    TkvPresentationInfo ByName(nullptr, File);
    EXPECT_EQ(ByName.Valid, C.Valid) << C.Version << " " << C.VersionMin;
    EXPECT_EQ(ByName.ConvertType, C.Type) << C.Version << " " << C.VersionMin;
    EXPECT_EQ(ByName.Version, S16(C.Version));
    TkvSQLDB DB(File, true, String());
    TkvPresentationInfo ByDB(&DB, String());
    EXPECT_EQ(ByDB.Valid, C.Valid);
    EXPECT_EQ(ByDB.ConvertType, C.Type);
  }

  // No info table, no row, not a database, a missing file (which stays missing).
  const String NoInfo = S16(Dir + "/noinfo.db");
  TkvSQLDB(NoInfo, false, String()).ExecSQL(u"CREATE TABLE x (a)");
  const String NoRow = S16(Dir + "/norow.db");
  TkvPresentationFile::CreateDBLow(NoRow, false);
  lmrtest::WriteFileBytes(Dir + "/junk.db", std::string(4096, 'j'));
  for (const String& F : {NoInfo, NoRow, S16(Dir + "/junk.db"), S16(Dir + "/missing.db")}) {
    TkvPresentationInfo Info(nullptr, F);
    EXPECT_FALSE(Info.Valid) << UTF16ToUTF8(F);
    EXPECT_EQ(Info.ConvertType, ctNone);
    EXPECT_EQ(Info.VersionMin, u"6.A.0");
  }
  EXPECT_FALSE(fs::exists(Dir + "/missing.db"));
  // A work folder whose archive was damaged has no "main.db" at all.
  fs::create_directories(Dir + "/work");
  EXPECT_FALSE(TkvPresentationInfo(nullptr, S16(Dir + "/work/main.db")).Valid);
  EXPECT_FALSE(fs::exists(Dir + "/work/main.db"));
}

TEST_F(PresentationsLoaderFrame, DiscNamesWithQuotes) {
  const String File = S16(Dir + "/dvd.db");
  TkvSQLDB(File, false, String()).ExecSQL(u"CREATE TABLE dvd_disk (rowid integer PRIMARY KEY, disk_uid text, disk_name text)");
  EXPECT_EQ(TkvPresentationsLoader::GetDVDDiskName(File, u"S'1"), u"");
  const int64_t A = TkvPresentationsLoader::AddDVDDisk(File, u"S'1", u"Joe's \"Best\" Disc");
  const int64_t B = TkvPresentationsLoader::AddDVDDisk(File, u"S2", u"Other");
  EXPECT_GT(A, 0);
  EXPECT_NE(A, B);
  EXPECT_EQ(TkvPresentationsLoader::GetDVDDiskName(File, u"S'1"), u"Joe's \"Best\" Disc");
  // A disc that has a row keeps it and gets the new name.
  EXPECT_EQ(TkvPresentationsLoader::AddDVDDisk(File, u"S'1", u"Renamed"), A);
  EXPECT_EQ(TkvPresentationsLoader::GetDVDDiskName(File, u"S'1"), u"Renamed");
  EXPECT_EQ(TkvSQLDB(File, true, String()).ExecSQLResultInt(u"SELECT count(*) FROM dvd_disk"), 2);
}

TEST_F(PresentationsLoaderFrame, CreateResourceGivesTheTablesClass) {
  struct TCase {
    TkvShowResourceType Type;
    bool (*IsClass)(TkvShowResource*);
  };
  const TCase Cases[] = {
      {rtVideo, [](TkvShowResource* R) { return dynamic_cast<TkvVideoResource*>(R) != nullptr; }},
      {rtDVD, [](TkvShowResource* R) { return dynamic_cast<TkvVideoResource*>(R) != nullptr; }},
      {rtImage, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvImageResource); }},
      {rtPowerPoint, [](TkvShowResource* R) { return dynamic_cast<TkvPowerPointResource*>(R) != nullptr; }},
      {rtFeed, [](TkvShowResource* R) { return R != nullptr; }},
      {rtAudio, [](TkvShowResource* R) { return R != nullptr; }},
      {rtText, [](TkvShowResource* R) { return R != nullptr; }},
      {rtColor, [](TkvShowResource* R) { return R != nullptr; }},
      {rtGradient, [](TkvShowResource* R) { return R != nullptr; }},
      {rtFoldBackTarget, [](TkvShowResource* R) { return R != nullptr; }},
      {rtWeb, [](TkvShowResource* R) { return R != nullptr; }},
      {rtShape, [](TkvShowResource* R) { return R != nullptr; }},
      {rtBuildVideoControl, [](TkvShowResource* R) { return R != nullptr; }},
      {rtBuildVideo, [](TkvShowResource* R) { return dynamic_cast<TkvVideoResource*>(R) != nullptr; }},
  };
  for (const auto& C : Cases) {
    std::unique_ptr<TkvShowResource> R(TkvPresentationsLoader::CreateResource(C.Type, u"UID-1"));
    ASSERT_NE(R, nullptr) << int(C.Type);
    EXPECT_TRUE(C.IsClass(R.get())) << int(C.Type);
    EXPECT_EQ(R->ResourceType(), C.Type);
    EXPECT_EQ(R->UID(), u"UID-1");
  }
  EXPECT_EQ(TkvPresentationsLoader::CreateResource(rtNone, u"X"), nullptr);
  EXPECT_EQ(TkvPresentationsLoader::CreateResource(rtCommentBK, u"COMMENTBK"), nullptr);
}

TEST_F(PresentationsLoaderFrame, SongLoadingOpensAndFreesItsDatabases) {
  const std::string Data = Dir + "/data/";
  fs::create_directories(Data);
  for (int32_t I : {0, 1, 2, 11}) ASSERT_TRUE(TlmDatabase::CreateDB(I, S16(Data) + TlmDatabase::DBFileName(I), u""));
  struct TRegistered {
    TRegistered() {
      TkvShowControllerBase::RegisterDefaultCreateMethod(
          []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<lmrtest::TTestShowController>(); });
    }
    ~TRegistered() { TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr); }
  } Registered;
  TkvPresentationsLoader L;
  L.FreeSongLoading();
  L.InitSongLoading(S16(Dir + "/data"), true, true);
  ASSERT_NE(L.SongDB(), nullptr);
  ASSERT_NE(L.ShowController(), nullptr);
  // The words, layouts and keys are attached beside the songs.
  for (const char16_t* Table : {u"song", u"word", u"word_key"})
    EXPECT_NO_THROW(L.SongDB()->ExecSQL(String(u"SELECT count(*) FROM ") + Table)) << UTF16ToUTF8(Table);
  L.FreeSongLoading();
  EXPECT_EQ(L.SongDB(), nullptr);
  EXPECT_EQ(L.ShowController(), nullptr);
  L.FreeSongLoading();

  // Without keys nothing of "SongKeys.db" is attached; a folder without songs raises.
  auto DB = TkvPresentationsLoader::OpenSongDB(S16(Data), false, false);
  EXPECT_ANY_THROW(DB->ExecSQL(u"SELECT count(*) FROM word_key"));
  EXPECT_ANY_THROW(TkvPresentationsLoader::OpenSongDB(S16(Dir + "/none/"), true, true));
  TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
  EXPECT_THROW(L.InitSongLoading(S16(Data), true, false), EInvalidOperation);
}

TEST_F(PresentationsLoaderFrame, BracketLocksAndBatchesAlsoOnFailure) {
  lmrtest::TTestShowController C;
  try {
    TkvShowControllerBracket B(&C);
    EXPECT_TRUE(C.IsUpdating());
    throw Exception(u"boom");
  } catch (const Exception&) {
  }
  EXPECT_FALSE(C.IsUpdating());
  // The lock is free again for another thread.
  bool Taken = false;
  std::thread T([&] {
    Taken = C.TryLock();
    if (Taken) C.UnLock();
  });
  T.join();
  EXPECT_TRUE(Taken);
  TkvShowControllerBracket None(static_cast<TkvShowControllerBase*>(nullptr));
}

}  // namespace
