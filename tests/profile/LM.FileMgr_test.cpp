#include "LM.FileMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgrTestSupport.h"
#include "System.IOUtils.h"

using lmrtest::FileMode;
using lmrtest::PathExists;
using lmrtest::ReadFileBytes;
using lmrtest::S16;
using lmrtest::S8;
using lmrtest::TChildProcess;
using lmrtest::TScopedRoot;
using lmrtest::WriteFileBytes;

namespace {

using lmrtest::kBOM;

class FileMgrLayout : public ::testing::Test {
 protected:
  TScopedRoot Root;
};

TEST_F(FileMgrLayout, CurrentVersionFoldersAndFiles) {
  TlmFileMgr m(0);
  const std::string P = Root / "computer/Korvane/Lumorascene.v8/";
  const std::string H = Root / "user/Korvane/Lumorascene.v8/";
  struct TRow {
    const char* Name;
    String Value;
    std::string Expected;
    bool Made;  // the constructor creates it
  };
  const TRow rows[] = {
      {"LocalUserPath", m.LocalUserPath(), H, true},
      {"SharedPath", m.SharedPath(), Root / "shared/Korvane/Lumorascene/", false},
      {"OldComputerSettingsPath", m.OldComputerSettingsPath(), Root / "computer/Korvane/Lumorascene/Settings/", false},
      {"ComputerPath", m.ComputerPath(), P, true},
      {"ProfilesPath", m.ProfilesPath(), P + "Profiles/", true},
      {"ComputerSettingsPath", m.ComputerSettingsPath(), P + "Settings/", true},
      {"LocalUserSettingsPath", m.LocalUserSettingsPath(), H + "Settings/", true},
      {"ComputerAddictDictPath", m.ComputerAddictDictPath(), P + "Dictionaries/", true},
      {"LocalUserSpellingPath", m.LocalUserSpellingPath(), H + "Spelling/", true},
      {"CustomFontFallbacksPath", m.CustomFontFallbacksPath(), P + "Settings/CustomFontFallbacks.dat", false},
      {"SuperfontsPath", m.SuperfontsPath(), P + "Settings/CompatibilityFonts.dat", false},
      {"AppPluginsBasePath", m.AppPluginsBasePath(), P + "Plugins/", true},
      {"BiblePluginsPath", m.BiblePluginsPath(), P + "Plugins/Bibles/", true},
      {"BibleDownloadDBFileName", m.BibleDownloadDBFileName(), P + "Plugins/Bibles/bible_downloads", false},
      {"BibleLocksPath", m.BibleLocksPath(), P + "Plugins/Bibles/Locks/", true},
      {"PackagesPluginsPath", m.PackagesPluginsPath(), P + "Plugins/Packages/", true},
      {"DemoPackageFileName", m.DemoPackageFileName(), P + "Plugins/Packages/demo.v5.lmpck", false},
      {"ExtensionsPath", m.ExtensionsPath(), P + "Plugins/Extensions/", true},
      {"TransitionsPath", m.TransitionsPath(), P + "Plugins/Transitions/", true},
      {"EffectsPath", m.EffectsPath(), P + "Plugins/Effects/", true},
      {"ShapesPath", m.ShapesPath(), P + "Plugins/Shapes/", true},
      {"ShapesPresetFile", m.ShapesPresetFile(), P + "Plugins/Shapes/KV.PresetShapes.1.xml", false},
      {"ShapesListFile", m.ShapesListFile(), P + "Plugins/Shapes/KV.ShapesList.xml", false},
      {"ShapesListFileExt", m.ShapesListFileExt(), P + "Plugins/Shapes/*.List.xml", false},
      {"ComputerDataCache", m.ComputerDataCache(), P + "Datacache/", true},
      {"ComputerDataPath", m.ComputerDataPath(), P + "Data/", true},
      {"WebPath", m.WebPath(), P + "Plugins/Web/", true},
      {"UpdatesPath", m.UpdatesPath(), P + "Plugins/Updates/", true},
      {"LocalUserDataPath", m.LocalUserDataPath(), H + "Datacache/", true},
      {"TempRootPath", m.TempRootPath(), Root / "temp/krvan/lm/v8/", true},
      {"TempPath", m.TempPath(), Root / "temp/krvan/lm/v8/temp/", true},
      {"ComputerSettingsFile", m.ComputerSettingsFile(), P + "Settings/ComputerSettings.ini", false},
      {"OldComputerSettingsFile", m.OldComputerSettingsFile(),
       Root / "computer/Korvane/Lumorascene/Settings/ComputerSettings.ini", false},
      {"ComputerIDFile", m.ComputerIDFile(), P + "Settings/ComputerID.ini", true},
      {"HotKeySettingsFile", m.HotKeySettingsFile(), P + "Settings/HotKeys.2.ini", false},
      {"RemoteControlSettingsFile", m.RemoteControlSettingsFile(), P + "Settings/RemoteControlSettings.ini", false},
      {"UserIDFile", m.UserIDFile(), H + "Settings/UserID.ini", true},
      {"UserSettingsFile", m.UserSettingsFile(), H + "Settings/UserSettings.ini", false},
      {"WindowSettingsFile", m.WindowSettingsFile(), H + "Settings/WindowSettings.ini", false},
      {"HistoryFile", m.HistoryFile(), H + "Settings/History.ini", false},
      {"BibleSettingsFile", m.BibleSettingsFile(), H + "Settings/BibleSettings.ini", false},
      {"WebVarsComputerFile", m.WebVarsComputerFile(), P + "Datacache/webvars.ini", false},
      {"WebVarsUserFile", m.WebVarsUserFile(), H + "Datacache/webvars.ini", false},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(S8(r.Value), r.Expected) << r.Name;
    EXPECT_EQ(PathExists(r.Expected), r.Made) << r.Name;
  }
  EXPECT_TRUE(PathExists(Root / "temp/krvan/lm/v8/temp/tmp.lck"));
  EXPECT_TRUE(m.HoldsTempLock());
  EXPECT_EQ(m.Version(), 8);
  EXPECT_EQ(m.DataAppMajorVer(), u"v6.1/");
}

TEST_F(FileMgrLayout, OlderVersionsNameTheirFoldersAndCreateNothing) {
  struct TCase {
    int32_t Version;
    std::string Product;  // the computer and user folders' name
    String DataAppMajorVer;
  };
  const TCase cases[] = {
      {7, "Lumorascene.v7/", u"v6.1/"}, {6, "Lumorascene.v6.1/", u"v6.1/"}, {5, "Lumorascene/", u""}};
  for (const TCase& c : cases) {
    TlmFileMgr m(c.Version);
    EXPECT_EQ(S8(m.ComputerPath()), Root / ("computer/Korvane/" + c.Product)) << c.Version;
    EXPECT_EQ(S8(m.LocalUserPath()), Root / ("user/Korvane/" + c.Product)) << c.Version;
    EXPECT_EQ(S8(m.ProfilesPath()), Root / ("computer/Korvane/" + c.Product + "Profiles/")) << c.Version;
    EXPECT_EQ(m.DataAppMajorVer(), c.DataAppMajorVer) << c.Version;
    EXPECT_EQ(m.ComputerUID(), u"") << c.Version;
    EXPECT_EQ(m.UserID(), u"") << c.Version;
    // Still the current version's temporary folder, under the shared lock.
    EXPECT_EQ(S8(m.TempPath()), Root / "temp/krvan/lm/v8/temp/") << c.Version;
    EXPECT_TRUE(m.HoldsTempLock()) << c.Version;
  }
  EXPECT_FALSE(PathExists(Root / "computer/Korvane"));
  EXPECT_FALSE(PathExists(Root / "user/Korvane"));

  const std::pair<int32_t, String> folders[] = {{5, u""},    {6, u"v6.1/"}, {7, u"v7/"},
                                                {8, u"v8/"}, {9, u"v8/"},   {0, u"v8/"}};
  for (const auto& [v, f] : folders) EXPECT_EQ(TlmFileMgr::GetAppFolder(v), f) << v;
}

TEST_F(FileMgrLayout, CreateLastVersionFindsTheNewestOlderProfilesFolder) {
  TlmFileMgr current(0);
  EXPECT_EQ(TlmFileMgr::CreateLastVersion(current), nullptr);
  std::filesystem::create_directories(Root / "computer/Korvane/Lumorascene/Profiles");
  auto v5 = TlmFileMgr::CreateLastVersion(current);
  ASSERT_NE(v5, nullptr);
  EXPECT_EQ(v5->Version(), 5);
  std::filesystem::create_directories(Root / "computer/Korvane/Lumorascene.v6.1/Profiles");
  std::filesystem::create_directories(Root / "computer/Korvane/Lumorascene.v7/Settings");  // no Profiles folder
  auto v6 = TlmFileMgr::CreateLastVersion(current);
  ASSERT_NE(v6, nullptr);
  EXPECT_EQ(v6->Version(), 6);
}

TEST_F(FileMgrLayout, ConversionRunsOnceForTheCurrentVersionOnly) {
  static int calls = 0;
  calls = 0;
  TlmFileMgr::RegisterConvertSettingsMethod([](TlmFileMgr& M) {
    EXPECT_EQ(M.Version(), 8);
    ++calls;
  });
  auto current = TlmFileMgr::Create(0);
  auto older = TlmFileMgr::Create(7);
  auto quick = TlmFileMgr::CreateQuick(0);
  TlmFileMgr::RegisterConvertSettingsMethod(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(FileMgrLayout, ProfileGettersAreEmptyWithoutAProfileAndTheOverrideWins) {
  TlmFileMgr m(0);
  EXPECT_EQ(m.ActiveProfile(), nullptr);
  for (const String& v : {m.ActiveProfileName(), m.ProfileUID(), m.DatabaseRootPath(), m.DataPath(), m.MediaDataPath(),
                          m.ResVideoPath(), m.SharedDataLocksPath(), m.SharedDataOptionsLiveFile(),
                          m.SharedDataOptionsAltOutNurseryFile(), m.OldDataPath()})
    EXPECT_EQ(v, u"");
  m.SetDataPathOverride(u"/work/rebuild/");
  EXPECT_EQ(m.DataPath(), u"/work/rebuild/");
  EXPECT_EQ(m.DatabaseRootPath(), u"");
}

TEST_F(FileMgrLayout, BibleSettingsMoveOutOfTheDataCacheUnlessTheyExist) {
  {
    TlmFileMgr first(0);
    WriteFileBytes(S8(first.LocalUserDataPath()) + "BibleSettings.ini", "old");
  }
  {
    TlmFileMgr second(0);
    EXPECT_EQ(ReadFileBytes(S8(second.BibleSettingsFile())), "old");
    EXPECT_FALSE(PathExists(S8(second.LocalUserDataPath()) + "BibleSettings.ini"));
    WriteFileBytes(S8(second.LocalUserDataPath()) + "BibleSettings.ini", "older");
  }
  TlmFileMgr third(0);
  EXPECT_EQ(ReadFileBytes(S8(third.BibleSettingsFile())), "old");
  EXPECT_EQ(ReadFileBytes(S8(third.LocalUserDataPath()) + "BibleSettings.ini"), "older");
}

TEST_F(FileMgrLayout, PresentationFoldersAreNewUniqueFoldersInTheTemporaryFolder) {
  TlmFileMgr m(0);
  const String a = m.GetNewPresentationDir();
  const String b = m.GetNewPresentationDir();
  EXPECT_NE(a, b);
  for (const String& d : {a, b}) {
    ASSERT_EQ(d.substr(0, m.TempPath().size()), m.TempPath());
    const String name = d.substr(m.TempPath().size());
    ASSERT_GT(name.size(), 6u);
    EXPECT_EQ(name.substr(0, 5), u"pres-");
    EXPECT_EQ(name.back(), u'/');
    for (Char ch : name.substr(5, name.size() - 6))
      EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z')) << S8(name);
    EXPECT_TRUE(DirectoryExists(d));
  }
}

TEST_F(FileMgrLayout, TheProcessFileManagerIsMadeOnceAndFreedAtShutdown) {
  // In a child, so that the process-wide manager of this test process stays untouched.
  TChildProcess child([](int, int) {
    static int conversions = 0;
    TlmFileMgr::RegisterConvertSettingsMethod([](TlmFileMgr&) { ++conversions; });
    TlmFileMgr* m = GetFileMgr();
    if (!m || m->Version() != 8 || GetFileMgr() != m) return 1;
    if (conversions != 1) return 2;
    const std::string temp = S8(m->TempPath());
    WriteFileBytes(temp + "work.tmp", "x");
    FreeFileMgr();
    if (PathExists(temp + "work.tmp") || !PathExists(temp)) return 3;  // the only instance empties it
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
}

// -- The shared temporary folder ------------------------------------------------------

TEST_F(FileMgrLayout, TheLastInstanceToLeaveEmptiesTheTemporaryFolder) {
  auto first = std::make_unique<TlmFileMgr>(0);
  const std::string temp = S8(first->TempPath());
  WriteFileBytes(temp + "first.tmp", "1");
  std::filesystem::create_directories(temp + "pres-1/sub");
  WriteFileBytes(temp + "pres-1/sub/slide.png", "x");

  TChildProcess second([](int In, int Out) {
    TlmFileMgr m(0);
    if (!m.HoldsTempLock()) return 1;
    const std::string t = S8(m.TempPath());
    WriteFileBytes(t + "second.tmp", "2");
    TChildProcess::Put(Out, 'r');                 // running
    if (TChildProcess::Get(In) != 'g') return 2;  // the first instance has left
    // Still working in the folder after the other instance left.
    if (ReadFileBytes(t + "second.tmp") != "2" || ReadFileBytes(t + "first.tmp") != "1") return 3;
    WriteFileBytes(t + "later.tmp", "3");
    return 0;  // leaving empties the folder
  });
  ASSERT_TRUE(second.Started());
  ASSERT_EQ(second.Receive(), 'r');

  first.reset();  // not the last one: everything stays
  EXPECT_TRUE(PathExists(temp + "first.tmp"));
  EXPECT_TRUE(PathExists(temp + "pres-1/sub/slide.png"));
  EXPECT_TRUE(PathExists(temp + "second.tmp"));

  second.Send('g');
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(temp));
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(FileMgrLayout, AnInstanceThatWasKilledDoesNotKeepTheFolderFromBeingEmptied) {
  TChildProcess killed([](int In, int Out) {
    TlmFileMgr m(0);
    TChildProcess::Put(Out, m.HoldsTempLock() ? 'r' : 'x');
    while (TChildProcess::Get(In) != -1) {
    }
    return 0;
  });
  ASSERT_EQ(killed.Receive(), 'r');
  auto m = std::make_unique<TlmFileMgr>(0);
  const std::string temp = S8(m->TempPath());
  WriteFileBytes(temp + "a.tmp", "a");
  killed.Kill();
  m.reset();
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// -- Computer and user ids ------------------------------------------------------------

bool IsUpperGUID(const String& S) {
  if (S.size() != 38 || S.front() != u'{' || S.back() != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const Char c = S[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != u'-') return false;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  return true;
}

class FileMgrIdentity : public ::testing::Test {
 protected:
  TScopedRoot Root;
};

TEST_F(FileMgrIdentity, IdsAreCreatedOnceAndKeptInReadOnlyFiles) {
  String computer, user;
  {
    TlmFileMgr m(0);
    computer = m.ComputerUID();
    user = m.UserID();
    EXPECT_TRUE(IsUpperGUID(computer)) << S8(computer);
    EXPECT_TRUE(IsUpperGUID(user)) << S8(user);
    EXPECT_NE(computer, user);
    EXPECT_EQ(ReadFileBytes(S8(m.ComputerIDFile())),
              kBOM + "[Computer_Settings]\r\nComputerID=" + S8(computer) + "\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(S8(m.UserIDFile())), kBOM + "[User_Settings]\r\nUserID=" + S8(user) + "\r\n\r\n");
    EXPECT_EQ(FileMode(S8(m.ComputerIDFile())), 0444u);
    EXPECT_EQ(FileMode(S8(m.UserIDFile())), 0444u);
  }
  TlmFileMgr again(0);
  EXPECT_EQ(again.ComputerUID(), computer);
  EXPECT_EQ(again.UserID(), user);
  EXPECT_EQ(FileMode(S8(again.ComputerIDFile())), 0444u);
}

TEST_F(FileMgrIdentity, AnOlderVersionsIdsAreTakenOver) {
  const std::string v7 = Root / "computer/Korvane/Lumorascene.v7/";
  const std::string v7user = Root / "user/Korvane/Lumorascene.v7/";
  std::filesystem::create_directories(v7 + "Profiles");
  std::filesystem::create_directories(v7 + "Settings");
  std::filesystem::create_directories(v7user + "Settings");
  const std::string computer = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  const std::string user = "{11111111-2222-3333-4444-555555555555}";
  WriteFileBytes(v7 + "Settings/ComputerID.ini", kBOM + "[Computer_Settings]\r\nComputerID=" + computer + "\r\n");
  WriteFileBytes(v7user + "Settings/UserID.ini", kBOM + "[User_Settings]\r\nUserID=" + user + "\r\n");
  ::chmod((v7 + "Settings/ComputerID.ini").c_str(), 0444);

  TlmFileMgr m(0);
  EXPECT_EQ(S8(m.ComputerUID()), computer);
  EXPECT_EQ(S8(m.UserID()), user);
  EXPECT_EQ(FileMode(S8(m.ComputerIDFile())), 0444u);
  EXPECT_EQ(FileMode(S8(m.UserIDFile())), 0444u);
  // The older version's files stay where they were.
  EXPECT_TRUE(PathExists(v7 + "Settings/ComputerID.ini"));
}

TEST_F(FileMgrIdentity, AnEmptyIdIsReplacedInTheSameFile) {
  String first;
  std::string file;
  {
    TlmFileMgr m(0);
    first = m.ComputerUID();
    file = S8(m.ComputerIDFile());
  }
  ::chmod(file.c_str(), 0644);
  WriteFileBytes(file, kBOM + "[Computer_Settings]\r\nComputerID=\r\nOther=kept\r\n");
  ::chmod(file.c_str(), 0444);
  TlmFileMgr m(0);
  EXPECT_TRUE(IsUpperGUID(m.ComputerUID()));
  EXPECT_NE(m.ComputerUID(), first);
  const std::string text = ReadFileBytes(file);
  EXPECT_NE(text.find("ComputerID=" + S8(m.ComputerUID())), std::string::npos);
  EXPECT_NE(text.find("Other=kept"), std::string::npos);
  EXPECT_EQ(FileMode(file), 0444u);
}

// -- Registration in the library's databases ------------------------------------------

class FileMgrLibraryIdentity : public FileMgrIdentity {
 protected:
  void SetUp() override { Data = Root / "library"; }
  // Makes the profile "Lib" on Data active in M, with the two identity databases.
  void Activate(TlmFileMgr& M, bool WithDatabases = true) {
    lmrtest::WriteFileBytes(S8(M.ProfilesPath()) + "Lib.lmp",
                            kBOM + "[Profile]\r\nAppInstDataDir=" + Data + "\r\nOptions=Main\r\n");
    M.TakeActiveProfile(std::make_unique<TlmProfile>(M));
    ASSERT_EQ(M.ActiveProfile()->LoadByName(u"Lib"), plrLoaded);
    if (WithDatabases && !FileExists(M.DataPath() + u"Users.db")) {
      ASSERT_TRUE(TlmDatabase::CreateDB(6, M.DataPath() + u"Users.db", u""));
      ASSERT_TRUE(TlmDatabase::CreateDB(14, M.DataPath() + u"Computers.db", u""));
    }
  }
  static int64_t Count(const String& File, const String& SQL) {
    TkvSQLDB db(File, true, u"");
    return db.ExecSQLResultInt(SQL);
  }
  std::string Data;
};

TEST_F(FileMgrLibraryIdentity, TheComputerIsRegisteredOnce) {
  TlmFileMgr m(0);
  m.UpdateComputerRowID();
  EXPECT_EQ(m.ComputerRowID(), 0);  // no active profile

  Activate(m, false);
  m.UpdateComputerRowID();
  EXPECT_EQ(m.ComputerRowID(), 0);  // no database: nothing is created
  EXPECT_FALSE(PathExists(S8(m.DataPath()) + "Computers.db"));

  Activate(m);
  m.UpdateComputerRowID();
  const int64_t row = m.ComputerRowID();
  EXPECT_GT(row, 0);
  m.UpdateComputerRowID();
  EXPECT_EQ(m.ComputerRowID(), row);
  const String file = m.DataPath() + u"Computers.db";
  EXPECT_EQ(Count(file, u"SELECT count(*) FROM computer"), 1);
  EXPECT_EQ(Count(file, u"SELECT rowid FROM computer WHERE computer_uid='" + m.ComputerUID() + u"'"), row);
}

TEST_F(FileMgrLibraryIdentity, UsersGetSequenceNumbersAndRunCounts) {
  int64_t row = 0, runs = 0;
  int32_t seq = 0;
  TlmFileMgr first(0);
  first.GetUserInfo(u"anna", 45000.5, row, seq, runs);
  EXPECT_EQ(row, 0);  // no library
  EXPECT_EQ(seq, 0);
  EXPECT_EQ(runs, 1);

  Activate(first);
  first.GetUserInfo(u"anna", 45000.5, row, seq, runs);
  const int64_t annaRow = row;
  EXPECT_GT(row, 0);
  EXPECT_EQ(seq, 1);
  EXPECT_EQ(runs, 1);
  first.GetUserInfo(u"anna", 45001.25, row, seq, runs);
  EXPECT_EQ(row, annaRow);
  EXPECT_EQ(seq, 1);
  EXPECT_EQ(runs, 2);
  const String users = first.DataPath() + u"Users.db";
  EXPECT_FALSE(PathExists(S8(first.DataPath()) + "users.db"));

  {
    // Another user account on the same library.
    TScopedRoot other;
    TlmFileMgr second(0);
    ASSERT_NE(second.UserID(), first.UserID());
    Activate(second);
    second.GetUserInfo(u"ben", 45002.0, row, seq, runs);
    EXPECT_NE(row, annaRow);
    EXPECT_EQ(seq, 2);
    EXPECT_EQ(runs, 1);
  }
  {
    // A row an older version wrote without a sequence number gets the next free one.
    TkvSQLDB db(users, false, u"");
    db.ExecSQL(
        u"INSERT INTO user (user_uid, user_name, seq_id, run_count) "
        u"VALUES ('{0000000C-0000-0000-0000-000000000000}', 'carl', 0, 5)");
  }
  {
    TScopedRoot third;
    TlmFileMgr probe(0);  // makes the settings folder
    const std::string idFile = S8(probe.UserIDFile());
    ::chmod(idFile.c_str(), 0644);
    WriteFileBytes(idFile, kBOM + "[User_Settings]\r\nUserID={0000000C-0000-0000-0000-000000000000}\r\n");
    TlmFileMgr carl(0);
    Activate(carl);
    carl.GetUserInfo(u"carl", 45003.0, row, seq, runs);
    EXPECT_EQ(seq, 3);
    EXPECT_EQ(runs, 6);
  }
  EXPECT_EQ(Count(users, u"SELECT count(*) FROM user"), 3);
  EXPECT_EQ(Count(users, u"SELECT run_count FROM user WHERE user_name='anna'"), 2);
  EXPECT_EQ(Count(users, u"SELECT seq_id FROM user WHERE user_name='carl'"), 3);
}

}  // namespace
