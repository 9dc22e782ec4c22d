#include "LM.ConvertProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}

class ConvertProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    FRoot = UTF8ToUTF16(lmrtest::MakeTempDir("convertprofile")) + u"/";
  }
  // A converter on FRoot + N: options folder "Options/", data "Options/Data/".
  std::unique_ptr<TlmConvertProfile> Make(const String& Name) {
    auto C = std::make_unique<TlmConvertProfile>(nullptr, nullptr);
    const String Options = FRoot + Name + u"/Options/";
    ForceDirectories(Options + u"Data");
    C->SetOptionsPath(Options);
    C->SetDataPath(Options + u"Data");
    C->SetTempPath(Options + u"$conversion_temp");
    C->SetArchivePath(Options + u"Archive");
    C->SetOldDataOptionsFile(FRoot + Name + u"/old/Options.ini");
    return C;
  }
  // A complete current folder, without the listed items.
  void MakeCurrent(TlmConvertProfile& C, std::initializer_list<int32_t> Missing, const String& Version = u"8.0.7.0",
                   const String& MinVersion = u"6.5.1.0") {
    for (int32_t I = 0; I < 10; ++I) {
      bool Skip = false;
      for (int32_t M : Missing) Skip = Skip || M == I;
      if (!Skip) {
        ASSERT_TRUE(TlmDatabase::CreateProfileDB(I, C.DataPath() + C.Items(I)));
      }
    }
    SaveTextFile(Version + u"\r\n" + MinVersion + u"\r\n", C.DataPath() + u"version.dat");
  }
  void MakeOldOptions(TlmConvertProfile& C) {
    ForceDirectories(ExtractFilePath(C.OldDataOptionsFile()));
    SaveTextFile(u"[Options]\r\n", C.OldDataOptionsFile());
  }
  String FRoot;
};

TEST_F(ConvertProfileTest, ConvertTypeTable) {
  struct Case {
    const char* What;
    bool Current;  // a complete current folder (less Missing)
    std::initializer_list<int32_t> Missing;
    const char16_t* Version;
    const char16_t* MinVersion;
    int32_t LegacyFiles;  // how many older settings files lie in the options folder
    bool OldOptions;      // the older version's options file exists
    bool AnyDB;           // a stray database without a version file
    TlmDatabaseConvertType Expected, Pure;
  } Cases[] = {
      {"nothing, older options only", false, {}, u"", u"", 0, true, false, ctConvertOldData, ctConvertOldData},
      {"nothing, one older settings file", false, {}, u"", u"", 1, true, false, ctNoDB, ctNoDB},
      {"nothing at all", false, {}, u"", u"", 0, false, false, ctNoDB, ctNoDB},
      {"databases without version", false, {}, u"", u"", 0, false, true, ctConvertUP, ctConvertUP},
      {"databases without version, older options", false, {}, u"", u"", 0, true, true, ctConvertOldData, ctConvertUP},
      {"optional Alt missing", true, {7}, u"8.0.7.0", u"6.5.1.0", 0, false, false, ctNone, ctNone},
      {"Alerts missing", true, {5}, u"8.0.7.0", u"6.5.1.0", 0, false, false, ctConvertFIX, ctConvertFIX},
      {"Alerts missing, older options", true, {5}, u"8.0.7.0", u"6.5.1.0", 0, true, false, ctConvertFIX, ctConvertFIX},
      {"Live missing, older options",
       true,
       {0},
       u"8.0.7.0",
       u"6.5.1.0",
       0,
       true,
       false,
       ctConvertOldData,
       ctConvertFIX},
      {"older data", true, {}, u"8.0.6.9", u"6.5.1.0", 0, false, false, ctConvertUP, ctConvertUP},
      {"newer program needed", true, {}, u"8.0.7.0", u"9.0", 0, false, false, ctConvertUpgradeReq, ctConvertUpgradeReq},
  };
  int N = 0;
  for (const Case& C : Cases) {
    auto Conv = Make(IntToStr(++N));
    if (C.Current) MakeCurrent(*Conv, C.Missing, C.Version, C.MinVersion);
    for (int32_t I = 0; I < C.LegacyFiles; ++I)
      ASSERT_TRUE(TlmDatabase::CreateProfileDB(0, Conv->OptionsPath() + TlmConvertProfile::LegacySettingsFileName(I)));
    if (C.OldOptions) MakeOldOptions(*Conv);
    if (C.AnyDB) {
      ASSERT_TRUE(TlmDatabase::CreateProfileDB(6, Conv->DataPath() + u"ServiceIntervals.db"));
    }
    EXPECT_EQ(Conv->ConvertType(), C.Expected) << C.What;
    EXPECT_EQ(Conv->PureConvertType(), C.Pure) << C.What;
  }
}

TEST_F(ConvertProfileTest, AWantedLocaleAloneConvertsNothing) {
  auto Conv = Make(u"locale");
  MakeCurrent(*Conv, {});
  Conv->SetLocaleDesired(u"sv");
  EXPECT_EQ(Conv->ConvertType(), ctNone);
  EXPECT_TRUE(Conv->ChangeLocale());
}

TEST_F(ConvertProfileTest, NewProfileTakesTheOlderSettingsFilesAndCreatesTheRest) {
  auto Conv = Make(u"new");
  const String Legacy = Conv->OptionsPath() + u"LiveMessageSettings.db";
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(0, Legacy));
  {
    TkvSQLDB DB(Legacy, false, String());
    DB.ExecSQL(u"INSERT INTO presentation (presentation_type) VALUES (11)");
  }
  // The older file is taken as it is (with its global theme too, once the loader's writer is
  // registered).
  const int64_t Rows = Count(Legacy, u"SELECT count(*) FROM presentation");
  ASSERT_EQ(Conv->ConvertType(), ctNoDB);
  ASSERT_TRUE(Conv->Convert(ctNoDB)) << UTF16ToUTF8(Conv->ErrorResult());
  for (int32_t I = 0; I < 10; ++I) EXPECT_TRUE(FileExists(Conv->DataPath() + Conv->Items(I))) << I;
  EXPECT_EQ(Count(Conv->DataPath() + u"LiveMessage.Settings.db", u"SELECT count(*) FROM presentation"), Rows);
  EXPECT_EQ(Count(Conv->DataPath() + u"Alerts.db", u"SELECT count(*) FROM sqlite_master WHERE name='alert'"), 1);
  EXPECT_EQ(Count(Conv->DataPath() + u"Alt.Settings.db", u"SELECT count(*) FROM info"), 1);
  Conv->Reset();
  EXPECT_EQ(Conv->ConvertType(), ctNone);
}

TEST_F(ConvertProfileTest, MissingThemeWithOlderOptionsIsBuiltAndTheRestKept) {
  auto Conv = Make(u"fix");
  MakeCurrent(*Conv, {0});
  MakeOldOptions(*Conv);
  {
    TkvSQLDB DB(Conv->DataPath() + u"Alerts.db", false, String());
    DB.ExecSQL(u"INSERT INTO alert (name) VALUES ('kept')");
  }
  ASSERT_EQ(Conv->ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv->Convert(ctConvertOldData)) << UTF16ToUTF8(Conv->ErrorResult());
  EXPECT_TRUE(FileExists(Conv->DataPath() + u"Live.Settings.db"));
  EXPECT_EQ(Count(Conv->DataPath() + u"Alerts.db", u"SELECT count(*) FROM alert"), 1);
}

// With the presentations loader's writer registered, the missing theme database is written
// with its global theme, which the reader reads back.
TEST_F(ConvertProfileTest, MissingThemeIsWrittenWithItsGlobalTheme) {
  InitPresentationsLoader();
  auto Conv = Make(u"fixtheme");
  MakeCurrent(*Conv, {3});
  MakeOldOptions(*Conv);
  ASSERT_EQ(Conv->ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv->Convert(ctConvertOldData)) << UTF16ToUTF8(Conv->ErrorResult());
  const String File = Conv->DataPath() + u"Foldback.Settings.db";
  std::unique_ptr<TkvPresentation> Read(TkvPresentationsLoader::DBFileToPresentation(
      GetFileMgr(), File, nullptr, nullptr, nullptr, String(), String(), 0, false));
  ASSERT_TRUE(Read);
  TlmFoldBackGlobalTheme Expected(nullptr);
  EXPECT_EQ(Read->UID(), Expected.UID());
  EXPECT_EQ(Read->PresentationType(), Expected.PresentationType());
  EXPECT_EQ(Count(File, u"SELECT count(*) FROM info WHERE version='8.0.7.0'"), 1);
}

TEST_F(ConvertProfileTest, UpgradeKeepsTheSettingsAndRewritesTheVersionRows) {
  auto Conv = Make(u"up");
  MakeCurrent(*Conv, {8, 9}, u"7.0.0.0", u"6.0.0.0");
  {
    TkvSQLDB DB(Conv->DataPath() + u"Alerts.db", false, String());
    DB.ExecSQL(u"INSERT INTO alert (name) VALUES ('Parking')");
    TkvSQLDB Live(Conv->DataPath() + u"Live.Settings.db", false, String());
    Live.ExecSQL(u"UPDATE info SET version='7.0.0.0'");
    Live.ExecSQL(u"INSERT INTO presentation (presentation_type) VALUES (11)");
  }
  // The rows the file holds (its global theme too, once the loader's writer is registered).
  const int64_t Rows = Count(Conv->DataPath() + u"Live.Settings.db", u"SELECT count(*) FROM presentation");
  ASSERT_EQ(Conv->ConvertType(), ctConvertUP);
  ASSERT_TRUE(Conv->Convert(ctConvertUP)) << UTF16ToUTF8(Conv->ErrorResult());
  EXPECT_EQ(Count(Conv->DataPath() + u"Alerts.db", u"SELECT count(*) FROM alert WHERE name='Parking'"), 1);
  EXPECT_EQ(Count(Conv->DataPath() + u"Live.Settings.db", u"SELECT count(*) FROM presentation"), Rows);
  EXPECT_EQ(Count(Conv->DataPath() + u"Live.Settings.db", u"SELECT count(*) FROM info WHERE version='8.0.7.0'"), 1);
  EXPECT_EQ(LoadTextFile(Conv->DataPath() + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
}

}  // namespace

namespace {

// A fix while another locale is wanted: the databases the folder keeps were indexed with
// its collation, so every index lookup must still find every row afterwards.
TEST_F(ConvertProfileTest, AFixWithAnotherLocaleWantedKeepsEveryIndexUsable) {
  auto Conv = Make(u"fixlocale");
  MakeCurrent(*Conv, {5});
  TlmDatabase::WriteLocaleFile(Conv->DataPath(), u"", u"root");
  const String Kept = Conv->DataPath() + Conv->Items(0);
  const String Names[] = {u"\u00C5ngen", u"Psalm 2", u"psalm 3", u"Zeal", u"\u00C4ra", u"Amen", u"\u00D6ver"};
  {
    TkvSQLDB DB(Kept, false, u"");
    DB.ExecSQL(u"CREATE TABLE names (n TEXT COLLATE UTF8_U_CI); CREATE INDEX idx_names ON names (n);");
    for (const String& N : Names) DB.ExecSQL(u"INSERT INTO names (n) VALUES (" + QuotedStr(N) + u")");
  }
  Conv->SetLocaleDesired(u"sv");
  ASSERT_EQ(Conv->ConvertType(), ctConvertFIX);
  ASSERT_TRUE(Conv->Convert(ctConvertFIX)) << UTF16ToUTF8(Conv->ErrorResult());
  EXPECT_TRUE(FileExists(Conv->DataPath() + Conv->Items(5)));

  // The folder is opened with the locale its file names.
  const String Locale = TlmDatabase::GetLocaleName(Conv->DataPath());
  TkvSQLDB DB(Kept, false, Locale);
  for (const String& N : Names)
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM names INDEXED BY idx_names WHERE n = " + QuotedStr(N)), 1)
        << UTF16ToUTF8(N) << " with locale '" << UTF16ToUTF8(Locale) << "'";
  EXPECT_EQ(DB.ExecSQLResultString(u"PRAGMA integrity_check"), u"ok");
  // The wish is left for the locale rebuild.
  EXPECT_EQ(Conv->LocaleDesired(), u"sv");
}

}  // namespace

namespace {

// What the registered filler was handed, per settings database.
struct TFillerCall {
  int32_t Index = -1;
  TkvPresentationType Type = ptNone;
  String OldOptionsFile;
};
std::vector<TFillerCall>& FillerCalls() {
  static std::vector<TFillerCall> Calls;
  return Calls;
}

// Marks each theme with its index (the message scroll speed, stored with the theme) so the
// written file shows that the filled theme is the one stored.
void RecordingFiller(int32_t Index, TkvPresentation* Theme, const String& OldOptionsFile, const String&) {
  FillerCalls().push_back({Index, Theme->PresentationType(), OldOptionsFile});
  Theme->SetMessageScrollSpeed(10 + Index);
}

void FailingFiller(int32_t, TkvPresentation*, const String&, const String&) {
  throw EInvalidOperation(u"old options unreadable");
}

struct TFillerScope {
  explicit TFillerScope(TlmConvertProfile::TlmOldOptionsFiller F) { TlmConvertProfile::RegisterOldOptionsFiller(F); }
  ~TFillerScope() { TlmConvertProfile::RegisterOldOptionsFiller(nullptr); }
};

}  // namespace

// An old-data import builds every missing theme database through the registered filler,
// between the theme's construction and its write: each index gets its own kind of theme and
// the older options file, and what the filler wrote is what the file holds. Databases that
// were present are not rebuilt.
TEST_F(ConvertProfileTest, OldOptionsFillerSeedsEachMissingTheme) {
  InitPresentationsLoader();
  TFillerScope Scope(&RecordingFiller);
  FillerCalls().clear();
  auto Conv = Make(u"filler");
  MakeCurrent(*Conv, {0, 1, 2, 3});
  MakeOldOptions(*Conv);
  ASSERT_EQ(Conv->ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv->Convert(ctConvertOldData)) << UTF16ToUTF8(Conv->ErrorResult());

  const TkvPresentationType Live = TlmLiveGlobalTheme(nullptr).PresentationType();
  const TkvPresentationType Message = TlmMessageGlobalTheme(nullptr).PresentationType();
  const TkvPresentationType Nursery = TlmNurseryGlobalTheme(nullptr).PresentationType();
  const TkvPresentationType FoldBack = TlmFoldBackGlobalTheme(nullptr).PresentationType();
  const struct {
    int32_t Index;
    TkvPresentationType Type;
  } Expected[] = {{0, Live}, {1, Message}, {2, Nursery}, {3, FoldBack}};
  ASSERT_EQ(FillerCalls().size(), std::size(Expected)) << "index 4 was present and is kept";
  for (const auto& E : Expected) {
    SCOPED_TRACE(E.Index);
    auto It = std::find_if(FillerCalls().begin(), FillerCalls().end(),
                           [&](const TFillerCall& C) { return C.Index == E.Index; });
    ASSERT_NE(It, FillerCalls().end());
    EXPECT_EQ(It->Type, E.Type);
    EXPECT_EQ(It->OldOptionsFile, Conv->OldDataOptionsFile());
    std::unique_ptr<TkvPresentation> Read(
        TkvPresentationsLoader::DBFileToPresentation(GetFileMgr(), Conv->DataPath() + Conv->Items(E.Index), nullptr,
                                                     nullptr, nullptr, String(), String(), 0, false));
    ASSERT_TRUE(Read);
    EXPECT_EQ(Read->MessageScrollSpeed(), 10 + E.Index);
  }
}

// A filler that raises fails that database's creation and so the conversion, which reports
// the failure; without a filler the same conversion succeeds with default themes.
TEST_F(ConvertProfileTest, AFailingOldOptionsFillerFailsTheConversion) {
  InitPresentationsLoader();
  {
    TFillerScope Scope(&FailingFiller);
    auto Conv = Make(u"failing");
    MakeCurrent(*Conv, {0});
    MakeOldOptions(*Conv);
    ASSERT_EQ(Conv->ConvertType(), ctConvertOldData);
    EXPECT_FALSE(Conv->Convert(ctConvertOldData));
  }
  auto Conv = Make(u"unregistered");
  MakeCurrent(*Conv, {0});
  MakeOldOptions(*Conv);
  ASSERT_TRUE(Conv->Convert(ctConvertOldData)) << UTF16ToUTF8(Conv->ErrorResult());
  std::unique_ptr<TkvPresentation> Read(TkvPresentationsLoader::DBFileToPresentation(
      GetFileMgr(), Conv->DataPath() + Conv->Items(0), nullptr, nullptr, nullptr, String(), String(), 0, false));
  ASSERT_TRUE(Read);
  EXPECT_EQ(Read->MessageScrollSpeed(), TlmLiveGlobalTheme(nullptr).MessageScrollSpeed());
}
