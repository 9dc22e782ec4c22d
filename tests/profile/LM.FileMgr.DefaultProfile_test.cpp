// The default profile of an installation: which profile LoadDefaultProfile picks (the
// recorded one, the only one, a new "Default" one, or none of several), how a switch
// records it in the history file under the program folder's section, and the silent
// manager the helper program and tools use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MessageDlg.h"
#include "KV.OptionsFile.h"
#include "LM.FileMgr.h"
#include "LM.FileMgrTestSupport.h"
#include "System.Classes.h"
#include "System.IOUtils.h"

using lmrtest::PathExists;
using lmrtest::ReadFileBytes;
using lmrtest::S16;
using lmrtest::S8;
using lmrtest::TScopedRoot;
using lmrtest::WriteFileBytes;

namespace {

using lmrtest::kBOM;

// Any dialog is a fault here: it is recorded and answered with Cancel.
class TRecordingDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  static inline std::vector<String> Messages;
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    Messages.push_back(Msg);
    return mrCancel;
  }
};

// The section of the history file that belongs to this program folder.
String OwnSection() { return IncludeTrailingPathDelimiter(GetProgramDir()); }

class DefaultProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    TRecordingDlg::Messages.clear();
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TRecordingDlg()); });
    // Stands in for the database check of the conversion layer: records which profiles
    // were checked and passes unless told otherwise.
    TlmFileMgr::RegisterProfileCheckMethod([this](TlmFileMgr&, TlmProfile& P) {
      Checked.push_back(P.CurrentProfile());
      return CheckPasses;
    });
  }
  void TearDown() override {
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    EXPECT_EQ(TRecordingDlg::Messages, std::vector<String>{});
  }

  // A profile file on its own data folder below the current root.
  static void MakeProfile(TlmFileMgr& Mgr, const std::string& Name) {
    const std::string Data = lmrtest::MakeTempDir("lib-" + Name);
    WriteFileBytes(S8(Mgr.ProfilesPath()) + Name + ".lmp",
                   kBOM + "[Profile]\r\nId=1-" + Name + "\r\nAppInstDataDir=" + Data + "\r\nOptions=Main\r\n");
  }
  // Writes "default_profile" in Section of Mgr's history file.
  static void Record(TlmFileMgr& Mgr, const String& Section, const String& Value) {
    TkvOptionsFile History(Mgr.HistoryFile(), false);
    History.SetTree(Section);
    History.WriteString(u"default_profile", Value);
    History.SaveChanges();
  }
  static String Recorded(TlmFileMgr& Mgr, const String& Section = OwnSection()) {
    TkvOptionsFile History(Mgr.HistoryFile(), false);
    History.SetTree(Section);
    return History.ReadString(u"default_profile");
  }

  std::vector<String> Checked;
  bool CheckPasses = true;
};

TEST_F(DefaultProfile, WhichProfileIsLoaded) {
  const String Other = u"/opt/another-install/";
  struct TCase {
    const char* What;
    std::vector<std::string> Profiles;
    String Own;        // recorded in this program folder's section ("" none)
    String Elsewhere;  // recorded for another installation ("" none)
    bool CheckPasses;
    int32_t Result;
    String Active;  // "" none
    String After;   // this section's value afterwards
  };
  const TCase Cases[] = {
      {"one profile, nothing recorded", {"Sunday"}, u"", u"", true, plrLoaded, u"Sunday", u"Sunday.lmp"},
      {"several, nothing recorded", {"Sunday", "Evening"}, u"", u"", true, plrNoDefault, u"", u""},
      {"several, one recorded",
       {"Sunday", "Evening", "Youth"},
       u"Evening.lmp",
       u"",
       true,
       plrLoaded,
       u"Evening",
       u"Evening.lmp"},
      {"recorded file gone", {"Sunday", "Evening"}, u"Gone.lmp", u"", true, plrNoProfileFile, u"", u"Gone.lmp"},
      {"a recorded name outside the profiles folder",
       {"Sunday"},
       u"../Sunday.lmp",
       u"",
       true,
       plrNoProfileFile,
       u"",
       u"../Sunday.lmp"},
      {"recorded file gone, only one left", {"Sunday"}, u"Gone.lmp", u"", true, plrNoProfileFile, u"", u"Gone.lmp"},
      {"another installation's default is not ours",
       {"Sunday", "Evening"},
       u"",
       u"Evening.lmp",
       true,
       plrNoDefault,
       u"",
       u""},
      {"ours beside another installation's",
       {"Sunday", "Evening"},
       u"Sunday.lmp",
       u"Evening.lmp",
       true,
       plrLoaded,
       u"Sunday",
       u"Sunday.lmp"},
      {"the check refuses the profile", {"Sunday"}, u"", u"", false, plrNotActivated, u"", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TScopedRoot Root;
    TlmFileMgr Mgr(0);
    for (const std::string& P : C.Profiles) MakeProfile(Mgr, P);
    if (!C.Own.empty()) Record(Mgr, OwnSection(), C.Own);
    if (!C.Elsewhere.empty()) Record(Mgr, Other, C.Elsewhere);
    Checked.clear();
    CheckPasses = C.CheckPasses;

    EXPECT_EQ(Mgr.LoadDefaultProfile(), C.Result);
    EXPECT_EQ(Mgr.ActiveProfileName(), C.Active);
    EXPECT_EQ(Mgr.ActiveProfile() != nullptr, !C.Active.empty());
    EXPECT_EQ(ReplacedProfile, nullptr);
    EXPECT_EQ(Recorded(Mgr), C.After);
    // Another installation's record is never touched.
    EXPECT_EQ(Recorded(Mgr, Other), C.Elsewhere);
    // A profile is only created when there is none.
    EXPECT_FALSE(PathExists(S8(Mgr.ProfilesPath()) + "Default.lmp"));
    // The check ran exactly for the profile that was to be activated.
    if (C.Result == plrLoaded || C.Result == plrNotActivated)
      EXPECT_EQ(Checked.size(), 1u);
    else
      EXPECT_TRUE(Checked.empty());
  }
}

TEST_F(DefaultProfile, WithoutAnyProfileADefaultOneIsCreatedLoadedAndRecorded) {
  TScopedRoot Root;
  TlmFileMgr Mgr(0);
  ASSERT_FALSE(PathExists(S8(Mgr.ProfilesPath()) + "Default.lmp"));

  EXPECT_EQ(Mgr.LoadDefaultProfile(), plrLoaded);
  ASSERT_NE(Mgr.ActiveProfile(), nullptr);
  EXPECT_EQ(Mgr.ActiveProfileName(), u"Default");
  EXPECT_EQ(Checked, std::vector<String>{u"Default"});

  TlmProfilesMgr Pm(Mgr);
  TlmProfileRec Rec;
  ASSERT_TRUE(Pm.GetProfileDataByName(u"Default", Rec));
  const String Folder = Mgr.SharedPath() + u"Default/";
  EXPECT_EQ(Rec.DataInstPath, Folder);
  EXPECT_EQ(Rec.Options, u"Default");
  EXPECT_EQ(Rec.DesiredLocale, u"");
  EXPECT_EQ(Rec.Id.size(), 38u);  // a new id
  EXPECT_EQ(Mgr.ActiveProfile()->AppInstDataDir(), Folder);
  EXPECT_TRUE(DirectoryExists(Mgr.ActiveProfile()->DataPath()));
  EXPECT_EQ(Mgr.ProfileUID(), Rec.Id);

  // The switch recorded it for this installation, in this program folder's section.
  EXPECT_EQ(Recorded(Mgr), u"Default.lmp");
  const std::string History = ReadFileBytes(S8(Mgr.HistoryFile()));
  EXPECT_NE(History.find("[" + S8(OwnSection()) + "]"), std::string::npos) << History;
  const String Log = TroubleshootingLog().GetText();
  EXPECT_NE(Log.find(u"No default profile found in ini."), String::npos);
  EXPECT_NE(Log.find(u"Loading: Default.lmp"), String::npos);
  EXPECT_NE(Log.find(u"default_profile=Default.lmp"), String::npos);

  // The next start loads the same profile and creates nothing new.
  TlmFileMgr Next(0);
  EXPECT_EQ(Next.LoadDefaultProfile(), plrLoaded);
  EXPECT_EQ(Next.ProfileUID(), Rec.Id);
  TStringList List;
  Pm.GetProfilesList(List);
  EXPECT_EQ(List.Count(), 1);
}

TEST_F(DefaultProfile, ASwitchRecordsTheNewDefaultExceptInSilentMode) {
  TScopedRoot Root;
  {
    TlmFileMgr Mgr(0);
    for (const char* P : {"Sunday", "Evening", "Youth"}) MakeProfile(Mgr, P);
    EXPECT_EQ(Mgr.LoadDefaultProfile(), plrNoDefault);
    EXPECT_EQ(Recorded(Mgr), u"");

    ASSERT_EQ(Mgr.LoadProfileByName(u"Evening"), plrLoaded);
    EXPECT_EQ(Recorded(Mgr), u"Evening.lmp");

    // A silent manager switches without changing what the user's program starts with.
    Mgr.SetSilentMode(true);
    ASSERT_EQ(Mgr.LoadProfileByName(u"Youth"), plrLoaded);
    EXPECT_EQ(Mgr.ActiveProfileName(), u"Youth");
    EXPECT_EQ(Recorded(Mgr), u"Evening.lmp");
    Mgr.UpdateDefaultProfile();
    EXPECT_EQ(Recorded(Mgr), u"Evening.lmp");

    // Without an active profile nothing is written.
    Mgr.SetSilentMode(false);
    ASSERT_EQ(Mgr.SetActiveProfile(nullptr), 0);
    Mgr.UpdateDefaultProfile();
    EXPECT_EQ(Recorded(Mgr), u"Evening.lmp");

    // A failed switch records nothing either.
    CheckPasses = false;
    EXPECT_EQ(Mgr.LoadProfileByName(u"Sunday"), plrNotActivated);
    EXPECT_EQ(Recorded(Mgr), u"Evening.lmp");
    CheckPasses = true;
  }
  TlmFileMgr Next(0);
  EXPECT_EQ(Next.LoadDefaultProfile(), plrLoaded);
  EXPECT_EQ(Next.ActiveProfileName(), u"Evening");
}

TEST_F(DefaultProfile, TheSilentManagerLoadsTheDefaultWithoutTheCheckAndRecordsNothing) {
  struct TCase {
    const char* What;
    std::vector<std::string> Profiles;
    String Own;
    String Active;
  };
  const TCase Cases[] = {
      {"no profile: a Default one is made", {}, u"", u"Default"},
      {"the only profile", {"Solo"}, u"", u"Solo"},
      {"the recorded one", {"Sunday", "Evening"}, u"Sunday.lmp", u"Sunday"},
      {"several, none recorded", {"Sunday", "Evening"}, u"", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TScopedRoot Root;
    {
      TlmFileMgr Setup(0);
      for (const std::string& P : C.Profiles) MakeProfile(Setup, P);
      if (!C.Own.empty()) Record(Setup, OwnSection(), C.Own);
    }
    Checked.clear();
    CheckPasses = false;  // would refuse any profile it were asked about

    std::unique_ptr<TlmFileMgr> Mgr = TlmFileMgr::CreateFileMgrDefaultProfile();
    ASSERT_NE(Mgr, nullptr);
    EXPECT_EQ(Mgr->Version(), TlmFileMgr::CurrentVersion);
    EXPECT_TRUE(Mgr->SilentMode());
    EXPECT_TRUE(Mgr->IgnoreDBVer());
    EXPECT_EQ(Mgr->ActiveProfileName(), C.Active);
    EXPECT_TRUE(Checked.empty());
    EXPECT_EQ(Recorded(*Mgr), C.Own);
    EXPECT_EQ(PathExists(S8(Mgr->ProfilesPath()) + "Default.lmp"), C.Active == u"Default");
  }
}

}  // namespace

namespace {

// Whether another program can take the exclusive lock of Name's library right now.
bool OtherProgramGetsExclusive(TlmFileMgr& Mgr, const String& Name) {
  lmrtest::TChildProcess Child([&Mgr, Name](int, int Out) {
    TlmProfile P(Mgr);
    if (P.LoadByName(Name) != plrLoaded) return 1;
    lmrtest::TChildProcess::Put(Out, P.LockDB(pltExclusive) ? 'y' : 'n');
    return 0;
  });
  EXPECT_TRUE(Child.Started());
  const int Answer = Child.Receive();
  EXPECT_EQ(Child.Wait(), 0);
  return Answer == 'y';
}

}  // namespace

// A handler or check that raises refuses the switch; the profile that was active goes on
// with its library locks, whichever step raised.
TEST_F(DefaultProfile, ARaisingSwitchKeepsTheActiveProfileAndItsLocks) {
  TScopedRoot Root;
  TlmFileMgr::RegisterProfileCheckMethod([this](TlmFileMgr&, TlmProfile& P) {
    Checked.push_back(P.CurrentProfile());
    if (!CheckPasses) throw Exception(u"check failed");
    return P.LockDB(pltUseLock);
  });
  TlmFileMgr Mgr(0);
  for (const char* P : {"Sunday", "Evening"}) MakeProfile(Mgr, P);
  ASSERT_EQ(Mgr.LoadProfileByName(u"Evening"), plrLoaded);
  TlmProfile* Evening = Mgr.ActiveProfile();
  ASSERT_FALSE(OtherProgramGetsExclusive(Mgr, u"Evening"));

  enum { BeforeChange, Check, Change } const Raisers[] = {BeforeChange, Check, Change};
  for (auto Raiser : Raisers) {
    SCOPED_TRACE(int(Raiser));
    int AfterChange = 0;
    Mgr.SetOnBeforeChange([&](TlmFileMgr*) {
      if (Raiser == BeforeChange) throw Exception(u"busy");
    });
    CheckPasses = Raiser != Check;
    Mgr.SetOnChange([&](TlmFileMgr*) {
      if (Raiser == Change) throw Exception(u"busy");
    });
    Mgr.SetOnAfterChange([&](TlmFileMgr*) { ++AfterChange; });
    EXPECT_NE(Mgr.LoadProfileByName(u"Sunday"), plrLoaded);
    EXPECT_EQ(Mgr.ActiveProfile(), Evening);
    EXPECT_EQ(Mgr.ActiveProfileName(), u"Evening");
    EXPECT_EQ(AfterChange, 1);
    EXPECT_FALSE(OtherProgramGetsExclusive(Mgr, u"Evening"));
    // The refused profile holds nothing.
    EXPECT_TRUE(OtherProgramGetsExclusive(Mgr, u"Sunday"));
  }
  Mgr.SetOnBeforeChange(nullptr);
  Mgr.SetOnChange(nullptr);
  Mgr.SetOnAfterChange(nullptr);
  CheckPasses = true;
}
