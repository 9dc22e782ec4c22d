#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "LM.FileMgr.h"
#include "LM.FileMgrTestSupport.h"
#include "System.Classes.h"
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
const String kExists = u"This profile name already exists.  Please try a different name.";
const String kBadChars = u"A Profile name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |";

// Records the warnings the profiles manager shows and answers OK.
class TRecordingDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  static inline std::vector<String> Messages;
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray& Right, int32_t, int32_t) override {
    EXPECT_EQ(AType, mtWarning);
    EXPECT_EQ(Right, (TkvMsgDlgButtonArray{{u"OK", mrOk}}));
    Messages.push_back(Msg);
    return mrOk;
  }
};

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    TRecordingDlg::Messages.clear();
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TRecordingDlg()); });
    Mgr = std::make_unique<TlmFileMgr>(0);
    Data = Root / "libraries/Church";
  }
  void TearDown() override {
    Mgr.reset();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
  }
  std::string ProfileFile(const std::string& Name) const { return S8(Mgr->ProfilesPath()) + Name + ".lmp"; }
  std::vector<String> List() {
    TStringList l;
    TlmProfilesMgr(*Mgr).GetProfilesList(l);
    std::vector<String> r;
    for (int32_t i = 0; i < l.Count(); ++i) r.push_back(l[i]);
    return r;
  }

  TScopedRoot Root;
  std::unique_ptr<TlmFileMgr> Mgr;
  std::string Data;
};

TEST_F(Profiles, CreateWritesTheProfileFileAndTheDataFolder) {
  TlmProfilesMgr pm(*Mgr);
  ASSERT_TRUE(pm.CreateNewProfile(u"Sunday", S16(Data), u"Main", u"de", true));
  EXPECT_TRUE(std::filesystem::is_directory(Data));
  const std::string text = ReadFileBytes(ProfileFile("Sunday"));
  TlmProfileRec rec;
  ASSERT_TRUE(pm.GetProfileDataByName(u"Sunday", rec));
  ASSERT_EQ(rec.Id.size(), 38u);
  EXPECT_EQ(rec.Id.substr(0, 2), u"1-");
  EXPECT_EQ(text, kBOM + "[Profile]\r\nId=" + S8(rec.Id) + "\r\nAppInstDataDir=" + Data +
                      "\r\nOptions=Main\r\nDesiredLocale=de\r\n\r\n");
  EXPECT_EQ(rec.Name, u"Sunday");
  EXPECT_EQ(S8(rec.DataInstPath), Data);
  EXPECT_EQ(rec.Options, u"Main");
  EXPECT_EQ(rec.DesiredLocale, u"de");
  EXPECT_TRUE(pm.ProfileExistsByName(u"Sunday"));
  EXPECT_TRUE(pm.ProfileExistsByFile(S16(ProfileFile("Sunday"))));

  // A second profile of that name is refused with the warning, the file unchanged.
  EXPECT_FALSE(pm.CreateNewProfile(u"Sunday", u"/elsewhere", u"Other", u"", false));
  EXPECT_EQ(TRecordingDlg::Messages, std::vector<String>{kExists});
  EXPECT_EQ(ReadFileBytes(ProfileFile("Sunday")), text);

  // A file without the locale key reads the "none chosen" locale.
  WriteFileBytes(ProfileFile("Bare"), kBOM + "[Profile]\r\nAppInstDataDir=/x\r\n");
  ASSERT_TRUE(pm.GetProfileDataByFile(u"Bare.lmp", rec));
  EXPECT_EQ(rec.Name, u"Bare");
  EXPECT_EQ(rec.Id, u"");
  EXPECT_EQ(rec.Options, u"");
  EXPECT_EQ(rec.DesiredLocale, u"{kvNoLocaleSelected}");
}

TEST_F(Profiles, NextNameListAndDelete) {
  TlmProfilesMgr pm(*Mgr);
  EXPECT_EQ(pm.GetNextProfileName(), u"New Profile");
  ASSERT_TRUE(pm.CreateNewProfile(u"New Profile", S16(Data), u"Main", u"", false));
  EXPECT_EQ(pm.GetNextProfileName(), u"New Profile (2)");
  ASSERT_TRUE(pm.CreateNewProfile(u"New Profile (2)", S16(Data), u"Main", u"", false));
  EXPECT_EQ(pm.GetNextProfileName(), u"New Profile (3)");

  for (const char* n : {"Choir 10", "choir 2", "Alpha", "Choir 9"})
    ASSERT_TRUE(pm.CreateNewProfile(S16(n), S16(Data), u"Main", u"", false));
  std::filesystem::create_directories(Data);
  WriteFileBytes(Data + "/Songs.db", "library");
  EXPECT_EQ(List(),
            (std::vector<String>{u"Alpha", u"choir 2", u"Choir 9", u"Choir 10", u"New Profile", u"New Profile (2)"}));

  EXPECT_TRUE(pm.DeleteProfileByName(u"Choir 9"));
  EXPECT_FALSE(pm.DeleteProfileByName(u"Choir 9"));
  EXPECT_TRUE(pm.DeleteProfileByFile(u"Alpha.lmp"));
  EXPECT_EQ(List(), (std::vector<String>{u"choir 2", u"Choir 10", u"New Profile", u"New Profile (2)"}));
  EXPECT_EQ(ReadFileBytes(Data + "/Songs.db"), "library");  // the data folder is never touched
}

TEST_F(Profiles, RenameKeepsTheIdAndRenamesTheFileAlsoForACaseChange) {
  TlmProfilesMgr pm(*Mgr);
  ASSERT_TRUE(pm.CreateNewProfile(u"Youth", S16(Data), u"Main", u"", false));
  TlmProfileRec before;
  pm.GetProfileDataByName(u"Youth", before);

  ASSERT_TRUE(pm.UpdateProfile(u"Youth", u"Youth Band", u"/srv/youth", u"Stage", u"fr"));
  EXPECT_FALSE(PathExists(ProfileFile("Youth")));
  TlmProfileRec after;
  ASSERT_TRUE(pm.GetProfileDataByName(u"Youth Band", after));
  EXPECT_EQ(after.Id, before.Id);
  EXPECT_EQ(after.DataInstPath, u"/srv/youth/");  // stored with a trailing delimiter
  EXPECT_EQ(after.Options, u"Stage");
  EXPECT_EQ(after.DesiredLocale, u"fr");

  // Only the letter case changes: the file is renamed, not copied.
  ASSERT_TRUE(pm.UpdateProfile(u"Youth Band", u"YOUTH band", u"/srv/youth/", u"Stage", u"fr"));
  EXPECT_EQ(List(), std::vector<String>{u"YOUTH band"});
  ASSERT_TRUE(pm.GetProfileDataByName(u"YOUTH band", after));
  EXPECT_EQ(after.Id, before.Id);

  // Onto an existing name: refused, both files kept.
  ASSERT_TRUE(pm.CreateNewProfile(u"Main Hall", S16(Data), u"Main", u"", false));
  const std::string hall = ReadFileBytes(ProfileFile("Main Hall"));
  EXPECT_FALSE(pm.UpdateProfile(u"YOUTH band", u"Main Hall", u"/srv/youth/", u"Stage", u"fr"));
  EXPECT_EQ(TRecordingDlg::Messages, std::vector<String>{kExists});
  EXPECT_EQ(ReadFileBytes(ProfileFile("Main Hall")), hall);
  EXPECT_TRUE(PathExists(ProfileFile("YOUTH band")));

  // A name that differs from another profile's only in case is another profile here.
  TRecordingDlg::Messages.clear();
  ASSERT_TRUE(pm.CreateNewProfile(u"main hall", S16(Data), u"Main", u"", false));
  EXPECT_FALSE(pm.UpdateProfile(u"Main Hall", u"main hall", u"/srv", u"Main", u""));
  EXPECT_EQ(TRecordingDlg::Messages, std::vector<String>{kExists});
  EXPECT_EQ(ReadFileBytes(ProfileFile("Main Hall")), hall);

  // A name with a character file names cannot hold.
  TRecordingDlg::Messages.clear();
  EXPECT_FALSE(pm.UpdateProfile(u"Main Hall", u"Hall: East", u"/srv", u"Main", u""));
  EXPECT_FALSE(pm.UpdateProfile(u"Main Hall", u"", u"/srv", u"Main", u""));
  EXPECT_EQ(TRecordingDlg::Messages, (std::vector<String>{kBadChars, kBadChars}));
  EXPECT_TRUE(PathExists(ProfileFile("Main Hall")));
}

TEST_F(Profiles, NamesThatWouldLeaveTheProfilesFolderAreRefused) {
  TlmProfilesMgr pm(*Mgr);
  const std::string computer = S8(Mgr->ComputerPath());
  // Files a hostile name would reach.
  WriteFileBytes(computer + "x.lmp", kBOM + "[Profile]\r\nAppInstDataDir=" + Data + "\r\nOptions=Main\r\n");
  WriteFileBytes(computer + "Settings/b.lmp", "keep");
  const std::string outside = ReadFileBytes(computer + "x.lmp");

  for (const String& name :
       {String(u"../x"), String(u"a/b"), String(u""), String(u".."), String(u"..\\x"), String(u"../Settings/b")}) {
    const std::string n = S8(name);
    EXPECT_FALSE(pm.CreateNewProfile(name, S16(Data), u"Main", u"", false)) << n;
    EXPECT_FALSE(pm.ProfileExistsByName(name)) << n;
    EXPECT_FALSE(pm.DeleteProfileByName(name)) << n;
    EXPECT_FALSE(pm.DeleteProfileByFile(name)) << n;
    TlmProfileRec rec;
    EXPECT_FALSE(pm.GetProfileDataByName(name, rec)) << n;
    EXPECT_FALSE(pm.GetProfileDataByFile(name, rec)) << n;
    rec.Name = name;
    EXPECT_FALSE(pm.SaveProfileData(rec, false)) << n;
    EXPECT_FALSE(pm.UpdateProfile(u"x", name, S16(Data), u"Main", u"")) << n;
    TlmProfile p(*Mgr);
    EXPECT_EQ(p.LoadByName(name), plrNoProfileFile) << n;
    EXPECT_EQ(p.LoadByFile(name), plrNoProfileFile) << n;
  }
  TlmProfile p(*Mgr);
  EXPECT_EQ(p.LoadByFile(u"../x.lmp"), plrNoProfileFile);
  EXPECT_FALSE(pm.DeleteProfileByFile(u"../x.lmp"));
  EXPECT_EQ(ReadFileBytes(computer + "x.lmp"), outside);
  EXPECT_EQ(ReadFileBytes(computer + "Settings/b.lmp"), "keep");
  EXPECT_TRUE(List().empty());
}

// -- Loading a profile ---------------------------------------------------------------

TEST_F(Profiles, LoadingFillsTheLibraryPathsAndCreatesTheFolders) {
  TlmProfilesMgr pm(*Mgr);
  ASSERT_TRUE(pm.CreateNewProfile(u"Sunday", S16(Data), u"Main", u"en_US", false));
  TlmProfileRec rec;
  pm.GetProfileDataByName(u"Sunday", rec);
  TlmProfile p(*Mgr);
  ASSERT_EQ(p.LoadByName(u"Sunday"), plrLoaded);
  EXPECT_TRUE(p.Valid());
  EXPECT_EQ(p.CurrentProfile(), u"Sunday");
  EXPECT_EQ(p.ProfileUID(), rec.Id);
  EXPECT_EQ(p.DesiredLocale(), u"en_US");
  const std::string D = Data + "/";
  const std::string O = D + "v6.1/Options/Main.lmo/";
  struct TRow {
    const char* Name;
    String Value;
    std::string Expected;
    bool Made;
  };
  const TRow rows[] = {
      {"AppInstDataDir", p.AppInstDataDir(), D, true},
      {"OldDatabaseRootPath", p.OldDatabaseRootPath(), D + "Databases/", false},
      {"OldDataPath", p.OldDataPath(), D + "Databases/Data/", false},
      {"OldDataOptionsPath", p.OldDataOptionsPath(), D + "Options/", false},
      {"OldDataOptionsFile", p.OldDataOptionsFile(), D + "Options/Main.lmo", false},
      {"ResourceRoot", p.ResourceRoot(), D + "Resources/", true},
      {"SharedDataInstPath", p.SharedDataInstPath(), D + "v6.1/", true},
      {"SharedDataOptionsPath", p.SharedDataOptionsPath(), D + "v6.1/Options/", true},
      {"SharedDataOptionsProfilePath", p.SharedDataOptionsProfilePath(), O, true},
      {"SharedDataOptionsProfileDataPath", p.SharedDataOptionsProfileDataPath(), O + "Data/", true},
      {"SharedDataOptionsProfileArchivePath", p.SharedDataOptionsProfileArchivePath(), O + "Archive/", true},
      {"SharedDataOptionsThumbnailPath", p.SharedDataOptionsThumbnailPath(), O + "Thumbnails/", true},
      {"Live", p.SharedDataOptionsProfileLive(), O + "Data/Live.Settings.db", false},
      {"Alt", p.SharedDataOptionsProfileAlt(), O + "Data/Alt.Settings.db", false},
      {"FoldBack", p.SharedDataOptionsProfileFoldBack(), O + "Data/Foldback.Settings.db", false},
      {"LiveNursery", p.SharedDataOptionsProfileLiveNursery(), O + "Data/LiveNursery.Settings.db", false},
      {"LiveMessage", p.SharedDataOptionsProfileLiveMessage(), O + "Data/LiveMessage.Settings.db", false},
      {"FoldBackMessage", p.SharedDataOptionsProfileFoldBackMessage(), O + "Data/FoldbackMessage.Settings.db", false},
      {"AltOutMessage", p.SharedDataOptionsProfileAltOutMessage(), O + "Data/AltOutMessage.Settings.db", false},
      {"AltOutNursery", p.SharedDataOptionsProfileAltOutNursery(), O + "Data/AltOutNursery.Settings.db", false},
      {"DatabaseRootPath", p.DatabaseRootPath(), D + "v6.1/Databases/", true},
      {"DataPath", p.DataPath(), D + "v6.1/Databases/Data/", true},
      {"ArchivePath", p.ArchivePath(), D + "v6.1/Databases/Archive/", true},
      {"LocksPath", p.LocksPath(), D + "v6.1/Databases/Locks/", true},
      {"DataCachePath", p.DataCachePath(), D + "v6.1/Datacache/", true},
      {"DataCacheTempPath", p.DataCacheTempPath(), D + "v6.1/Datacache/temp/", true},
      {"PosterFramePath", p.PosterFramePath(), D + "v6.1/Datacache/Posterframes/", true},
      {"ThumbnailPath", p.ThumbnailPath(), D + "v6.1/Datacache/Thumbnails/", true},
      {"ResVideoPath", p.ResVideoPath(), D + "Resources/Videos/", true},
      {"ResImagePath", p.ResImagePath(), D + "Resources/Images/", true},
      {"ResAudioPath", p.ResAudioPath(), D + "Resources/Audio/", true},
      {"ResPresentationPath", p.ResPresentationPath(), D + "Resources/Presentations/", true},
      {"ResThemePath", p.ResThemePath(), D + "Resources/Themes/", true},
      {"ResSchedulePath", p.ResSchedulePath(), D + "Resources/Schedules/", true},
      {"MediaDataPath", p.MediaDataPath(), D + "Resources/SharedMedia/", true},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(S8(r.Value), r.Expected) << r.Name;
    EXPECT_EQ(std::filesystem::is_directory(r.Expected), r.Made) << r.Name;
  }

  // The same folder given with a trailing delimiter, with "\" and through a link loads
  // the same paths.
  std::filesystem::create_symlink(Data, Root / "link");
  for (const std::string& stored : {Data + "/", Root / "link", Root / "libraries\\Church\\"}) {
    WriteFileBytes(ProfileFile("Alias"), kBOM + "[Profile]\r\nAppInstDataDir=" + stored + "\r\nOptions=Main\r\n");
    TlmProfile q(*Mgr);
    ASSERT_EQ(q.LoadByFile(u"Alias.lmp"), plrLoaded) << stored;
    EXPECT_EQ(q.DataPath(), p.DataPath()) << stored;
    EXPECT_EQ(q.DesiredLocale(), u"{kvNoLocaleSelected}");
  }

  // The file manager answers through its active profile.
  EXPECT_EQ(Mgr->TakeActiveProfile(std::make_unique<TlmProfile>(*Mgr)), nullptr);
  ASSERT_EQ(Mgr->ActiveProfile()->LoadByName(u"Sunday"), plrLoaded);
  EXPECT_EQ(Mgr->ActiveProfileName(), u"Sunday");
  EXPECT_EQ(Mgr->DataPath(), p.DataPath());
  EXPECT_EQ(Mgr->SharedDataLocksPath(), p.LocksPath());
  EXPECT_EQ(Mgr->SharedDataOptionsFoldBackFile(), p.SharedDataOptionsProfileFoldBack());
}

TEST_F(Profiles, LoadResultsForIncompleteProfiles) {
  struct TCase {
    const char* Content;  // after the byte-order mark; %D is the data folder
    int32_t Result;
  };
  const TCase cases[] = {
      {"[Profile]\r\nAppInstDataDir=\r\nOptions=Main\r\n", plrNoDataFolder},
      {"[Profile]\r\nOptions=Main\r\n", plrNoDataFolder},
      {"[Profile]\r\nAppInstDataDir=C:\\ProgramData\\Church\r\nOptions=Main\r\n", plrNoDataFolder},
      {"[Profile]\r\nAppInstDataDir=\\\\server\\share\\Church\r\nOptions=Main\r\n", plrNoDataFolder},
      {"[Profile]\r\nAppInstDataDir=%D\r\n", plrNoOptions},
      {"[Profile]\r\nAppInstDataDir=%D\r\nOptions=../../../escape\r\n", plrNoOptions},
      {"[Profile]\r\nAppInstDataDir=%D\r\nOptions=Main\r\n", plrLoaded},
  };
  for (const TCase& c : cases) {
    std::string content = c.Content;
    const size_t at = content.find("%D");
    if (at != std::string::npos) content.replace(at, 2, Data);
    WriteFileBytes(ProfileFile("Case"), kBOM + content);
    TlmProfile p(*Mgr);
    EXPECT_EQ(p.LoadByName(u"Case"), c.Result) << c.Content;
    EXPECT_EQ(p.Valid(), c.Result == plrLoaded) << c.Content;
  }
  TlmProfile p(*Mgr);
  EXPECT_EQ(p.LoadByName(u"Missing"), plrNoProfileFile);
  EXPECT_FALSE(PathExists(Root / "escape.lmo"));
  EXPECT_FALSE(PathExists("C:\\ProgramData\\Church"));
}

TEST_F(Profiles, AFolderWithoutAccessGivesResultFive) {
  TlmProfilesMgr pm(*Mgr);
  ASSERT_TRUE(pm.CreateNewProfile(u"Locked", S16(Data), u"Main", u"", true));
  {
    TlmProfile p(*Mgr);
    ASSERT_EQ(p.LoadByName(u"Locked"), plrLoaded);
  }
  ::chmod(Data.c_str(), 0555);
  TlmFileMgr* mgr = Mgr.get();
  const std::string dataPath = Data + "/v6.1/Databases/Data/";
  auto load = [mgr, dataPath] {
    TlmProfile p(*mgr);
    const int32_t r = p.LoadByName(u"Locked");
    // The paths are filled all the same.
    return r == plrNoAccess && !p.Valid() && S8(p.DataPath()) == dataPath ? 0 : 10 + r;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(load(), 0);
  } else {
    // File modes do not bind the superuser: a child running as "nobody" meets the folder
    // as another user would.
    const std::string root = lmrtest::TestRoot();
    const mode_t rootMode = FileMode(root);
    ::chmod(root.c_str(), 0711);
    ::chmod(ProfileFile("Locked").c_str(), 0644);
    TChildProcess child([&load](int, int) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
      return load();
    });
    const int rc = child.Wait();
    ::chmod(root.c_str(), rootMode);
    EXPECT_EQ(rc, 0);
  }
  ::chmod(Data.c_str(), 0755);
}

TEST_F(Profiles, LibraryInstancesAndOptionsSets) {
  TlmProfilesMgr pm(*Mgr);
  const std::string lib = Root / "lib";
  EXPECT_FALSE(pm.ValidProfileInstance(S16(lib)));
  std::filesystem::create_directories(lib + "/Resources");
  std::filesystem::create_directories(lib + "/v6.1/Options/Main.lmo");
  std::filesystem::create_directories(lib + "/v6.1/Options/Stage 10.lmo");
  std::filesystem::create_directories(lib + "/v6.1/Options/Stage 9.lmo");
  std::filesystem::create_directories(lib + "/v6.1/Databases");
  EXPECT_FALSE(pm.ValidProfileInstance(S16(lib)));  // no database yet
  std::filesystem::create_directories(lib + "/v6.1/Databases/Data");
  EXPECT_TRUE(pm.ValidProfileInstance(S16(lib)));
  EXPECT_TRUE(pm.ValidProfileInstance(S16(lib + "/")));
  EXPECT_FALSE(pm.ValidOldProfileInstance(S16(lib)));
  EXPECT_FALSE(pm.ValidProfileInstance(u"C:\\lib"));

  TStringList options;
  pm.GetOptionsList(S16(lib), options);
  ASSERT_EQ(options.Count(), 3);
  EXPECT_EQ(options[0], u"Main");
  EXPECT_EQ(options[1], u"Stage 9");
  EXPECT_EQ(options[2], u"Stage 10");

  const std::string old = Root / "old";
  std::filesystem::create_directories(old + "/Resources");
  std::filesystem::create_directories(old + "/Options");
  std::filesystem::create_directories(old + "/Databases");
  WriteFileBytes(old + "/Databases/Songs.db", "");
  WriteFileBytes(old + "/Options/Default.lmo", "");
  EXPECT_TRUE(pm.ValidOldProfileInstance(S16(old)));
  pm.GetOldOptionsList(S16(old), options);
  ASSERT_EQ(options.Count(), 1);
  EXPECT_EQ(options[0], u"Default");
}

}  // namespace
