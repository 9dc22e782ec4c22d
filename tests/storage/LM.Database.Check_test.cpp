#include "LM.Database.Check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "LM.ConvertMain.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LMform.ConvertDBLocaleDlg.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"
#include "TestRoot.h"

namespace {

// Called with each question's title before it is answered.
using TOnAsk = std::function<void(const String& Title)>;

// Answers the check's questions from a script and records their titles and texts.
class TScriptedDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  TScriptedDlg(std::vector<String>& Titles, std::vector<int32_t>& Answers, std::vector<String>* Msgs = nullptr,
               TOnAsk* OnAsk = nullptr)
      : FTitles(Titles), FAnswers(Answers), FMsgs(Msgs), FOnAsk(OnAsk) {}
  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t DefaultResult) override {
    FTitles.push_back(Title.empty() ? Msg : Title);
    if (FMsgs) FMsgs->push_back(Msg);
    if (FOnAsk && *FOnAsk) (*FOnAsk)(Title);
    if (FAnswers.empty()) return DefaultResult;
    const int32_t A = FAnswers.front();
    FAnswers.erase(FAnswers.begin());
    return A;
  }

 private:
  std::vector<String>& FTitles;
  std::vector<int32_t>& FAnswers;
  std::vector<String>* FMsgs;
  TOnAsk* FOnAsk;
};

class TFakeHelper : public IlmHelperControl {
 public:
  void CloseHelper() override { ++Closed; }
  bool CreateHelper() override {
    ++Started;
    return true;
  }
  void DataChanged(const String&, TkvPresentationType, int64_t) override {}
  int Closed = 0, Started = 0;
};

class DatabaseCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this] { return MakeRef<TScriptedDlg>(Titles, Answers, &Msgs, &OnAsk); });
    SetHelperControl(&Helper);
    FM = GetFileMgr();
    FM->SetSilentMode(false);
    const std::string Name = "Check" + std::to_string(++Counter);
    Dir = lmrtest::MakeTempDir("checklib");
    lmrtest::WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                            "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Dir + "\r\nOptions=Main\r\n");
    Profile = std::make_unique<TlmProfile>(*FM);
    ASSERT_EQ(Profile->LoadByName(UTF8ToUTF16(Name)), plrLoaded);
  }
  void TearDown() override {
    Profile.reset();
    SetHelperControl(nullptr);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    FM->SetSilentMode(false);
  }
  bool Check() { return CheckProfileDatabases(*FM, *Profile); }

  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TlmProfile> Profile;
  std::string Dir;
  std::vector<String> Titles;
  std::vector<int32_t> Answers;
  std::vector<String> Msgs;
  TOnAsk OnAsk;
  TFakeHelper Helper;
};

TEST_F(DatabaseCheck, ANewLibraryIsCreatedWithoutAQuestionAndCheckedAgain) {
  ASSERT_TRUE(Check());
  EXPECT_TRUE(Titles.empty());
  EXPECT_EQ(Helper.Closed, 1);
  EXPECT_EQ(Helper.Started, 1);
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(Profile->DataPath() + TlmDatabase::DBFileName(I))) << I;
  EXPECT_TRUE(FileExists(IncludeTrailingPathDelimiter(Profile->SharedDataOptionsProfileDataPath()) + u"Alerts.db"));

  // Current data pass at once: nothing asked, the helper left alone.
  Profile->UnLockDB();
  ASSERT_TRUE(Check());
  EXPECT_TRUE(Titles.empty());
  EXPECT_EQ(Helper.Closed, 1);
}

TEST_F(DatabaseCheck, MissingFilesAreFixedOnlyWhenTheUserAgrees) {
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  const String Songs = Profile->DataPath() + u"Songs.db";
  ASSERT_TRUE(DeleteFile(Songs));

  Answers = {2};  // Cancel
  EXPECT_FALSE(Check());
  ASSERT_EQ(Titles.size(), 1u);
  EXPECT_EQ(Titles[0], u"Fix Data");
  EXPECT_FALSE(FileExists(Songs));

  Titles.clear();
  Answers = {1};  // Fix Data
  EXPECT_TRUE(Check());
  EXPECT_EQ(Titles, std::vector<String>{u"Fix Data"});
  EXPECT_TRUE(FileExists(Songs));
}

TEST_F(DatabaseCheck, DataOfANewerProgramAreRefused) {
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  SaveTextFile(u"8.0.7.0\r\n9.0.0.0\r\n", Profile->DataPath() + u"version.dat");
  Answers = {1};  // Upgrade
  EXPECT_FALSE(Check());
  EXPECT_EQ(Titles, std::vector<String>{u"Upgrade Required"});
  EXPECT_EQ(LoadTextFile(Profile->DataPath() + u"version.dat"), u"8.0.7.0\r\n9.0.0.0\r\n");
}

// A silent check never asks nor converts. When the library needs work it ends without a
// registered client, so another program can take the exclusive lock its conversion needs
// while this profile object lives on; a library that passes keeps its use lock.
TEST_F(DatabaseCheck, SilentModeNeverAsksNorConvertsAndLocksOnlyWhatPasses) {
  // Another program's profile object on the same library.
  auto Other = std::make_unique<TlmProfile>(*FM);
  ASSERT_EQ(Other->LoadByName(Profile->CurrentProfile()), plrLoaded);

  FM->SetSilentMode(true);
  EXPECT_FALSE(Check());
  EXPECT_TRUE(Titles.empty());
  EXPECT_EQ(Helper.Closed, 0);
  EXPECT_FALSE(FileExists(Profile->DataPath() + u"Songs.db"));
  EXPECT_LT(Profile->DBClientFP(), 0);
  EXPECT_TRUE(Profile->DBClientFileName().empty());
  ASSERT_TRUE(Other->LockDB(pltExclusive)) << Other->LockDBErrorNo();
  Other->UnLockDB();

  // The library made by a check that may ask, then checked silently: it passes and the
  // use lock stays held, which keeps the exclusive lock from anyone else.
  FM->SetSilentMode(false);
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  FM->SetSilentMode(true);
  ASSERT_TRUE(Check());
  EXPECT_GE(Profile->DBClientFP(), 0);
  EXPECT_FALSE(Other->LockDB(pltExclusive));
  Profile->UnLockDB();
  EXPECT_TRUE(Other->LockDB(pltExclusive)) << Other->LockDBErrorNo();
  Other->UnLockDB();
}

TEST_F(DatabaseCheck, AnUpgradeRunsAndTheDataPassOnTheNextPass) {
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  {
    TkvSQLDB DB(Profile->DataPath() + u"Songs.db", false, String());
    DB.ExecSQL(u"INSERT INTO song (title) VALUES ('Kept')");
  }
  SaveTextFile(u"7.4.0.8\r\n6.5.1.0\r\n", Profile->DataPath() + u"version.dat");
  ASSERT_TRUE(Check());
  EXPECT_TRUE(Titles.empty());  // an upgrade asks nothing
  EXPECT_EQ(Helper.Closed, 2);
  EXPECT_EQ(LoadTextFile(Profile->DataPath() + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  TkvSQLDB DB(Profile->DataPath() + u"Songs.db", false, String());
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title='Kept'"), 1);
}

// The check's answers that end or repeat it: the old-data question, data another user
// converted while the question was open, and a conversion lock another program holds.
TEST_F(DatabaseCheck, QuestionsLocksAndAnotherUsersConversion) {
  enum TSetup { OldData, SongsMissing, SettingsMissing };
  enum THolder { NoHolder, UseLockHolder, OptionsLockHolder };
  const String kOtherUser =
      u"It appears that another user may have already converted or fixed your data. "
      u"Lumorascene will now try reopen your data.";
  struct Case {
    const char* What;
    TSetup Setup;
    THolder Holder;
    bool OtherUserConverts;  // while the first question is open
    std::vector<int32_t> Answers;
    bool Result;
    std::vector<String> Titles;
  } Cases[] = {
      // The older folder holds no tables: the import gives an empty library.
      {"old data, Import", OldData, NoHolder, false, {1}, true, {u"Import Data"}},
      {"old data, Create Empty", OldData, NoHolder, false, {5}, true, {u"Import Data"}},
      {"another user converted meanwhile", SongsMissing, NoHolder, true, {1}, true, {u"Fix Data", u"Information"}},
      {"exclusive lock refused",
       SongsMissing,
       UseLockHolder,
       false,
       {1, mrCancel},
       false,
       {u"Fix Data", u"Database Access Error"}},
      {"options lock refused",
       SettingsMissing,
       OptionsLockHolder,
       false,
       {1, mrCancel},
       false,
       {u"Fix Data", u"Database Access Error"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    SetUp();
    const String Data = Profile->DataPath();
    const String Songs = Data + u"Songs.db";
    const String Alerts = IncludeTrailingPathDelimiter(Profile->SharedDataOptionsProfileDataPath()) + u"Alerts.db";
    const String OldVersion = Profile->OldDataPath() + u"version.dat";
    if (C.Setup == OldData) {
      // The older version's library, and a data folder without databases.
      ForceDirectories(Profile->OldDataPath());
      SaveTextFile(u"5.0.0.0\r\n", OldVersion);
    } else {
      ASSERT_TRUE(Check());
      Profile->UnLockDB();
      ASSERT_TRUE(DeleteFile(C.Setup == SongsMissing ? Songs : Alerts));
    }
    Titles.clear();
    Msgs.clear();
    Helper.Closed = Helper.Started = 0;
    Answers = C.Answers;
    std::unique_ptr<TlmProfile> Other;
    if (C.Holder != NoHolder) {
      Other = std::make_unique<TlmProfile>(*FM);
      ASSERT_EQ(Other->LoadByName(Profile->CurrentProfile()), plrLoaded);
      ASSERT_TRUE(Other->LockDB(C.Holder == UseLockHolder ? pltUseLock : pltOptions));
    }
    OnAsk = [&](const String& Title) {
      if (!C.OtherUserConverts || Title != u"Fix Data") return;
      // Another program fixes the library and writes its version file anew.
      TkvSQLDB DB(Songs, false, String());
      DB.ExecSQL(u"CREATE TABLE made_by_other (x)");
      SaveTextFile(u"8.0.7.0\r\n6.5.1.0\r\n", Data + u"version.new");
      ASSERT_EQ(std::rename(UTF16ToUTF8(Data + u"version.new").c_str(), UTF16ToUTF8(Data + u"version.dat").c_str()), 0);
    };

    EXPECT_EQ(Check(), C.Result);
    OnAsk = nullptr;
    EXPECT_EQ(Titles, C.Titles);
    // Whatever happened, the helper runs again as often as it was closed.
    EXPECT_EQ(Helper.Started, Helper.Closed);
    EXPECT_GE(Helper.Closed, 1);
    switch (C.Setup) {
      case OldData:
        // The older data are only read; Import (of a folder without tables) and Create Empty
        // give empty databases, a failing Import says why.
        EXPECT_EQ(LoadTextFile(OldVersion), u"5.0.0.0\r\n");
        if (C.Result) {
          TkvSQLDB DB(Songs, false, String());
          EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM song"), 0);
          EXPECT_TRUE(FileExists(Alerts));
        } else {
          ASSERT_EQ(Msgs.size(), 2u);
          EXPECT_NE(Msgs[1].find(u"Create Empty"), String::npos) << UTF16ToUTF8(Msgs[1]);
          EXPECT_FALSE(FileExists(Songs));
        }
        break;
      case SongsMissing:
        if (C.OtherUserConverts) {
          ASSERT_EQ(Msgs.size(), 2u);
          EXPECT_EQ(Msgs[1], kOtherUser);
          // The other program's library is used as it is, not converted over.
          TkvSQLDB DB(Songs, false, String());
          EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='made_by_other'"), 1);
        } else {
          EXPECT_FALSE(FileExists(Songs));
        }
        break;
      case SettingsMissing: EXPECT_FALSE(FileExists(Alerts)); break;
    }
    if (C.Result) Profile->UnLockDB();
    if (Other) Other->UnLockDB();
  }
}

}  // namespace

namespace {

// The profile switch of the file manager with the check registered.
class ProfileSwitch : public DatabaseCheck {
 protected:
  void SetUp() override {
    DatabaseCheck::SetUp();
    InitDatabaseCheck();
    FM->SetActiveProfile(nullptr);
  }
  void TearDown() override {
    FM->SetOnChange(nullptr);
    FM->SetActiveProfile(nullptr);
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    DatabaseCheck::TearDown();
  }
  // A second profile file on its own library.
  String MakeProfile(const std::string& Name) {
    const std::string D = lmrtest::MakeTempDir("switchlib");
    lmrtest::WriteFileBytes(
        UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
        "\xEF\xBB\xBF[Profile]\r\nId=1-" + Name + "\r\nAppInstDataDir=" + D + "\r\nOptions=Main\r\n");
    return UTF8ToUTF16(Name);
  }
};

TEST_F(ProfileSwitch, ActivationRunsTheCheckAndAFailureRestoresThePreviousProfile) {
  const String First = MakeProfile("SwitchFirst");
  ASSERT_EQ(FM->LoadProfileByName(First), 0);
  ASSERT_TRUE(FM->ActiveProfile());
  EXPECT_EQ(FM->ActiveProfile()->CurrentProfile(), First);
  EXPECT_TRUE(FileExists(FM->DataPath() + u"Songs.db"));  // the check created the library

  // A second library that needs fixing; the user cancels.
  const String Second = MakeProfile("SwitchSecond");
  {
    auto P = std::make_unique<TlmProfile>(*FM);
    ASSERT_EQ(P->LoadByName(Second), 0);
    ASSERT_TRUE(CheckProfileDatabases(*FM, *P));
    P->UnLockDB();
    ASSERT_TRUE(DeleteFile(P->DataPath() + u"Media.db"));
  }
  Answers = {2};
  EXPECT_EQ(FM->LoadProfileByName(Second), 1);
  ASSERT_TRUE(FM->ActiveProfile());
  EXPECT_EQ(FM->ActiveProfile()->CurrentProfile(), First);
  EXPECT_EQ(ReplacedProfile, nullptr);
}

TEST_F(ProfileSwitch, ASwitchInsideASwitchIsRefused) {
  const String First = MakeProfile("ReentryFirst");
  const String Second = MakeProfile("ReentrySecond");
  int32_t Inner = -1;
  FM->SetOnChange([&](TlmFileMgr*) {
    if (Inner == -1) Inner = FM->LoadProfileByName(Second);
  });
  EXPECT_EQ(FM->LoadProfileByName(First), 0);
  EXPECT_EQ(Inner, 1);
  EXPECT_EQ(FM->ActiveProfile()->CurrentProfile(), First);
}

TEST_F(ProfileSwitch, TheSameLibraryIsFreedBeforeItsCheck) {
  const String First = MakeProfile("SameId");
  ASSERT_EQ(FM->LoadProfileByName(First), 0);
  // Loading the same profile again: the check needs the exclusive lock the old one would
  // block; it gets it because the old profile was freed first.
  ASSERT_TRUE(DeleteFile(FM->DataPath() + u"Users.db"));
  Answers = {1};
  EXPECT_EQ(FM->LoadProfileByName(First), 0);
  EXPECT_TRUE(FileExists(FM->DataPath() + u"Users.db"));
  // When the check fails, no profile is left active.
  ASSERT_TRUE(DeleteFile(FM->DataPath() + u"Users.db"));
  Answers = {2};
  EXPECT_EQ(FM->LoadProfileByName(First), 1);
  EXPECT_FALSE(FM->ActiveProfile());
}

}  // namespace

namespace {

// Runs the main thread's call queue until the message queue is empty.
void DrainMessages() {
  while (CheckSynchronize(0) || TkvMsgHandler::QueuedCount() > 0) {
  }
}

// The main window's handle for the life of the object: the messages it receives.
struct TMainWindow {
  TMainWindow() {
    DrainMessages();
    Handle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) {
      Got.push_back({M->Msg(), M->wParam(), M->lParam()});
    });
    SetMainWindowMsgHandle(Handle);
  }
  ~TMainWindow() {
    SetMainWindowMsgHandle(nullptr);
    DrainMessages();
    TkvMsgHandler::RemoveHandle(Handle);
  }
  Ref<IkvMsgHandle> Handle;
  std::vector<std::vector<int64_t>> Got;
};

TEST_F(DatabaseCheck, TheUpgradeAnswerAsksTheMainWindowToLookForAnUpdate) {
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  SaveTextFile(u"8.0.7.0\r\n9.0.0.0\r\n", Profile->DataPath() + u"version.dat");
  const std::vector<std::vector<int64_t>> Update{{kvMsgCheckForUpdate, 0, 0}};
  ASSERT_EQ(kvMsgCheckForUpdate, 36902);
  {
    TMainWindow Window;
    Answers = {mrOk};  // Upgrade
    EXPECT_FALSE(Check());
    EXPECT_EQ(Titles, std::vector<String>{u"Upgrade Required"});
    EXPECT_TRUE(Window.Got.empty());  // posted: it arrives from the main loop
    DrainMessages();
    EXPECT_EQ(Window.Got, Update);

    Titles.clear();
    Answers = {mrCancel};
    EXPECT_FALSE(Check());
    EXPECT_EQ(Titles, std::vector<String>{u"Upgrade Required"});
    DrainMessages();
    EXPECT_EQ(Window.Got, Update);  // nothing more

    // The main window has closed: the answer has nowhere to go and nothing breaks.
    SetMainWindowMsgHandle(nullptr);
    Titles.clear();
    Answers = {mrOk};
    EXPECT_FALSE(Check());
    EXPECT_EQ(Titles, std::vector<String>{u"Upgrade Required"});
    DrainMessages();
    EXPECT_EQ(Window.Got, Update);
  }
  // Refused data are never converted: the helper kept running, the file is as it was.
  EXPECT_EQ(Helper.Closed, 1);
  EXPECT_EQ(LoadTextFile(Profile->DataPath() + u"version.dat"), u"8.0.7.0\r\n9.0.0.0\r\n");
  // The check holds no lock after refusing: another check can take the exclusive lock.
  EXPECT_TRUE(Profile->LockDB(pltExclusive));
  Profile->UnLockDB();
}

// A please-wait dialog without a window.
class TSilentPleaseWait : public TkvPleaseWaitDlg {
 protected:
  bool ProgressChanged() override { return false; }
  void AllowCancelChanged(bool) override {}
};

// Records the please-wait dialogs the check opens.
struct TPleaseWaitTitles {
  TPleaseWaitTitles() {
    TkvPleaseWaitDlg::RegisterDefaultCreateMethod([this](const String& Title) {
      Titles.push_back(Title);
      Ref<IkvPleaseWaitDlg> Dlg = MakeRef<TSilentPleaseWait>();
      Dlg->SetTitle(Title);
      return Dlg;
    });
  }
  ~TPleaseWaitTitles() { TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr); }
  std::vector<String> Titles;
};

TEST_F(DatabaseCheck, AWantedLocaleRebuildsTheLibraryWithoutAQuestionAndIsForgotten) {
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  const String Name = Profile->CurrentProfile();
  const String Data = Profile->DataPath();
  ASSERT_EQ(TlmDatabase::GetLocaleName(Data), u"");
  {
    TkvSQLDB DB(Data + u"Songs.db", false, String());
    DB.ExecSQL(u"INSERT INTO song (title) VALUES ('Zebra'), ('Apfel'), ('Ähre')");
  }
  // The user chose German sorting for the library in the profile.
  TlmProfilesMgr Pm(*FM);
  ASSERT_TRUE(Pm.UpdateProfile(Name, Name, UTF8ToUTF16(Dir), u"Main", u"de"));
  Profile = std::make_unique<TlmProfile>(*FM);
  ASSERT_EQ(Profile->LoadByName(Name), plrLoaded);
  ASSERT_EQ(Profile->DesiredLocale(), u"de");

  int32_t Prompts = 0;
  TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod([&](TlmConvertDBLocaleDlgInfo&) {
    ++Prompts;
    return mrCancel;
  });
  TPleaseWaitTitles Waits;
  ASSERT_TRUE(Check());
  TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod(nullptr);

  // A wanted locale is not an unsupported one: no prompt, no question.
  EXPECT_EQ(Prompts, 0);
  EXPECT_TRUE(Titles.empty());
  EXPECT_EQ(Waits.Titles, std::vector<String>{u"Converting Database"});
  EXPECT_EQ(Helper.Closed, 2);
  EXPECT_EQ(Helper.Started, 2);
  EXPECT_EQ(TlmDatabase::GetLocaleName(Data), u"de");
  TlmProfileRec Rec;
  ASSERT_TRUE(Pm.GetProfileDataByName(Name, Rec));
  EXPECT_EQ(Rec.DesiredLocale, kvNoLocaleSelected);
  EXPECT_EQ(Rec.Options, u"Main");
  EXPECT_EQ(Rec.DataInstPath, IncludeTrailingPathDelimiter(UTF8ToUTF16(Dir)));
  for (int32_t I = 0; I < 15; ++I) EXPECT_TRUE(FileExists(Data + TlmDatabase::DBFileName(I))) << I;
  {
    TkvSQLDB DB(Data + u"Songs.db", false, u"de");
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title IN ('Zebra', 'Apfel', 'Ähre')"), 3);
  }

  // The converted library passes as it is, both for the profile in use and for the
  // profile as the next start reads it.
  Profile->UnLockDB();
  ASSERT_TRUE(Check());
  Profile->UnLockDB();
  Profile = std::make_unique<TlmProfile>(*FM);
  ASSERT_EQ(Profile->LoadByName(Name), plrLoaded);
  EXPECT_EQ(Profile->DesiredLocale(), kvNoLocaleSelected);
  {
    TlmConvertMain Conv(FM, Profile.get());
    EXPECT_EQ(Conv.ConvertType(), ctNone);
  }
  ASSERT_TRUE(Check());
  EXPECT_TRUE(Titles.empty());
  EXPECT_EQ(Helper.Closed, 2);
}

}  // namespace
