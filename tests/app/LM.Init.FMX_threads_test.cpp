// The instance rule between real processes: the first start holds "LumorasceneAppMutex8",
// a second one hands its file over the first one's pipe and ends, -Restart waits for the
// first one to go, a database switch warns, and a killed instance leaves the mutex free.
#include "LM.Init.FMX.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BibleFixture.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Globals.h"
#include "KV.MessageDlg.h"
#include "KV.MsgHandler.h"
#include "KV.Mutex.h"
#include "LM.BibleTranslations.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Options.h"
#include "OS.Pipe.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A fresh root (and with it a runtime folder of its own) per test, and two files to open.
class InstanceRule : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    const std::string Root = lmrtest::MakeTempDir("instance");
    ::setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
    FileA = UTF8ToUTF16(Root + "/first service.lmsx");
    FileB = UTF8ToUTF16(Root + "/second.lmsx");
    lmrtest::WriteFileBytes(S8(FileA), "a");
    lmrtest::WriteFileBytes(S8(FileB), "b");
  }
  void TearDown() override {
    TkvLMInit::DeInit();
    SetCommandLineParams({});
    SetPendingOpenFile(String());
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }

  // A second start in a process of its own: its exit code is 1 when it became the instance.
  static int SecondStart(const std::vector<String>& Params) {
    return lmrtest::RunChild([&Params] {
      SetCommandLineParams(Params);
      TkvLMInit::Init();
      const bool Started = TkvLMInit::CanStart();
      TkvLMInit::DeInit();
      return Started ? 1 : 0;
    });
  }

  // A process that holds the instance mutex until it ends after HoldMs (0: until killed);
  // returns once it holds it.
  static pid_t HoldingInstance(uint32_t HoldMs) {
    int Ready[2];
    EXPECT_EQ(::pipe(Ready), 0);
    const pid_t Pid = lmrtest::ForkChild([&] {
      ::close(Ready[0]);
      Ref<TkvMutex> M = TkvMutex::Create(TkvLMInit::AppMutexName);
      if (!M) return 2;
      const char One = 1;
      if (::write(Ready[1], &One, 1) != 1) return 3;
      if (HoldMs == 0)
        for (;;) ::pause();
      ::usleep(HoldMs * 1000);
      return 0;
    });
    ::close(Ready[1]);
    char Byte = 0;
    EXPECT_EQ(::read(Ready[0], &Byte, 1), 1);
    ::close(Ready[0]);
    return Pid;
  }

  String FileA, FileB;
  std::string FOldRoot;
};

// The first instance's pipe as a recording server: every request's type and file.
struct TRecordingPipe {
  TRecordingPipe()
      : Server(u"LMR_PIPE_8", [this](const TOSPipeRecord& Request, TOSPipeRecord& Answer) {
          std::lock_guard<std::mutex> L(Lock);
          Requests.push_back({Request.Integer(u"RequestType", -1), Request.Str(u"CommandLineFile", u"<none>")});
          Answer.SetInteger(u"Result", 1);
          return true;
        }) {}
  std::vector<std::pair<int32_t, String>> Taken() {
    std::lock_guard<std::mutex> L(Lock);
    return Requests;
  }
  std::mutex Lock;
  std::vector<std::pair<int32_t, String>> Requests;
  TOSPipeServer Server;
};

TEST_F(InstanceRule, ASecondStartHandsItsFileToTheFirstAndEnds) {
  SetCommandLineParams({u"-x", FileA});
  TkvLMInit::Init();
  ASSERT_TRUE(TkvLMInit::CanStart());
  EXPECT_EQ(PendingOpenFile(), FileA);

  // No pipe yet: the second start ends without sending anything.
  EXPECT_EQ(SecondStart({FileB}), 0);

  auto Pipe = std::make_unique<TRecordingPipe>();
  ASSERT_TRUE(Pipe->Server.Start());
  EXPECT_EQ(SecondStart({u"/missing.lmsx", FileB}), 0);
  EXPECT_EQ(SecondStart({u"ProfileName=Main"}), 0);
  const std::vector<std::pair<int32_t, String>> Expected{{3, FileB}, {3, u""}};
  EXPECT_EQ(Pipe->Taken(), Expected);
  // The first instance's own file is untouched by the hand-overs (its pipe decides).
  EXPECT_EQ(PendingOpenFile(), FileA);
}

// With the program's own connection serving the pipe: the running instance keeps the file a
// second start hands over and is told to open it; a start without a file makes it open nothing.
TEST_F(InstanceRule, TheRunningInstanceTakesTheHandedOverFile) {
  SetCommandLineParams({FileA});
  TkvLMInit::Init();
  ASSERT_TRUE(TkvLMInit::CanStart());
  auto Connection = std::make_unique<TkvHelperConnection>();
  std::mutex Lock;
  std::vector<int64_t> Posted;
  Ref<IkvMsgHandle> Target = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    std::lock_guard<std::mutex> L(Lock);
    Posted.push_back(M->Msg());
  });
  Connection->SetTargetHandle(Target);
  // The main window took the instance's own file at its first show.
  EXPECT_EQ(TakePendingOpenFile(), FileA);
  auto PostedCount = [&] {
    std::lock_guard<std::mutex> L(Lock);
    return Posted.size();
  };
  for (const auto& [Params, Expected] :
       std::vector<std::pair<std::vector<String>, String>>{{{FileB}, FileB}, {{u"-nothing"}, u""}}) {
    const size_t Before = PostedCount();
    EXPECT_EQ(SecondStart(Params), 0);
    ASSERT_TRUE(lmrtest::PumpUntil([&] { return PostedCount() > Before; }));
    EXPECT_EQ(TakePendingOpenFile(), Expected);
  }
  {
    std::lock_guard<std::mutex> L(Lock);
    EXPECT_EQ(Posted, (std::vector<int64_t>{kvMsgOpenPendingFile, kvMsgOpenPendingFile}));
  }
  TkvMsgHandler::RemoveHandle(Target);
}

TEST_F(InstanceRule, AKilledInstanceLeavesTheMutexFree) {
  const pid_t First = HoldingInstance(0);
  EXPECT_EQ(SecondStart({FileB}), 0);
  ::kill(First, SIGKILL);
  EXPECT_EQ(lmrtest::WaitChild(First), 128 + SIGKILL);
  EXPECT_EQ(SecondStart({FileB}), 1);
}

TEST_F(InstanceRule, RestartWaitsForTheRunningInstanceToEnd) {
  // The running instance ends within the wait: this start becomes the instance with its file.
  const pid_t First = HoldingInstance(700);
  SetCommandLineParams({u"-RESTART", FileB});
  TkvLMInit::Init();
  EXPECT_TRUE(TkvLMInit::CanStart());
  EXPECT_EQ(PendingOpenFile(), FileB);
  EXPECT_EQ(lmrtest::WaitChild(First), 0);
  TkvLMInit::DeInit();

  // It keeps running: the wait gives up after 10 s of the clock, polling every 500 ms.
  SetPendingOpenFile(String());
  const pid_t Stays = HoldingInstance(0);
  {
    TTestClock Clock;
    TkvLMInit::Init();
    EXPECT_FALSE(TkvLMInit::CanStart());
    EXPECT_GE(Clock.Now() - 1000, uint64_t(TkvLMInit::RestartTimeoutMs));
    EXPECT_EQ(Clock.Pauses(), TkvLMInit::RestartTimeoutMs / TkvLMInit::RestartPollMs);
    TkvLMInit::DeInit();
  }
  EXPECT_EQ(PendingOpenFile(), u"");
  ::kill(Stays, SIGKILL);
  lmrtest::WaitChild(Stays);
}

// The scripted message dialog: what it was shown.
class TScriptedDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray& Left,
                         const TkvMsgDlgButtonArray& Right, int32_t, int32_t DefaultResult) override {
    Shown.push_back({Title, Msg, AType, Left.size() + Right.size()});
    return DefaultResult;
  }
  struct TShown {
    String Title, Msg;
    uint8_t Type;
    size_t Buttons;
  };
  static std::vector<TShown> Shown;
};
std::vector<TScriptedDlg::TShown> TScriptedDlg::Shown;

TEST_F(InstanceRule, ADatabaseSwitchWarnsThatTheRunningInstanceMustClose) {
  TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TScriptedDlg()); });
  Ref<TkvMutex> Running = TkvMutex::Create(TkvLMInit::AppMutexName);
  ASSERT_TRUE(Running);
  struct TCase {
    std::vector<String> Params;
    const char16_t* Warning;  // nullptr: no warning
  };
  for (const TCase& C : std::vector<TCase>{
           {{u"-RebuildSongKeys", u"/convertdatabase"}, u"Please close Lumorascene before running 'ConvertDatabase'"},
           {{u"/REBUILDSONGKEYS", u"-RebuildDatabase"}, u"Please close Lumorascene before running 'RebuildDatabase'"},
           {{u"-rebuildsongkeys"}, u"Please close Lumorascene before running 'RebuildSongKeys'"},
           {{u"ConvertDatabase"}, nullptr}}) {
    TScriptedDlg::Shown.clear();
    SetCommandLineParams(C.Params);
    TkvLMInit::Init();
    EXPECT_FALSE(TkvLMInit::CanStart());
    TkvLMInit::DeInit();
    if (!C.Warning) {
      EXPECT_TRUE(TScriptedDlg::Shown.empty());
      continue;
    }
    ASSERT_EQ(TScriptedDlg::Shown.size(), 1u) << S8(C.Warning);
    EXPECT_EQ(TScriptedDlg::Shown[0].Msg, C.Warning);
    EXPECT_EQ(TScriptedDlg::Shown[0].Type, mtWarning);
    EXPECT_EQ(TScriptedDlg::Shown[0].Buttons, 1u);
  }
  TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
}

// Before the main form, the pre-load installs what arrived in the Bibles folder and scans it;
// the end of the start-up object frees the table. (Before the case that frees the file manager.)
TEST_F(InstanceRule, PreLoadInstallsTheBibleTranslations) {
  TlmFileMgr* FM = GetFileMgr();
  ForceDirectories(FM->BiblePluginsPath());
  lmrtest::TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = 1;
  lmrtest::WriteBibleFile(FM->BiblePluginsPath() + u"arrived.new", F);
  TkvLMInit::PreLoad();
  ASSERT_NE(BibleTranslations(), nullptr);
  EXPECT_EQ(BibleTranslations()->Count(), 2);
  EXPECT_TRUE(FileExists(FM->BiblePluginsPath() + u"arrived.lmb"));
  EXPECT_TRUE(FileExists(FM->LocalUserDataPath() + u"biblewraps.3.db"));
  TkvLMInit::DeInit();
  EXPECT_EQ(BibleTranslations(), nullptr);
}

// The saved main-window rectangle comes from the settings; minimized opens normal.
TEST_F(InstanceRule, TheMainFormGetsTheSavedRectangleAndAMinimizedStateOpensNormal) {
  TFakePlatform Platform;
  Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
  Platform.Displays->Displays.back().Primary = true;
  for (const auto& [Stored, Shown] :
       std::vector<std::pair<int32_t, TWindowState>>{{1, wsNormal}, {2, wsMaximized}, {0, wsNormal}}) {
    TkvPropertySet* S = TlmOptionsBase::ChildOf(*GetOptions()->WindowSettings(), u"Main_Window");
    S->SetPropertyValue(u"Window_State", dtByte, Stored);
    S->SetPropertyValue(u"Monitor_Num", dtInt, 1);
    S->SetPropertyValue(u"Left", dtInt, 10);
    S->SetPropertyValue(u"Top", dtInt, 20);
    S->SetPropertyValue(u"Width", dtInt, 700);
    S->SetPropertyValue(u"Height", dtInt, 500);
    TkvLMInit::PreLoad();
    std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
    TkvLMInit::SizeMainForm(Form.get());
    EXPECT_EQ(TkvLMInit::SavedRect(), TRect(10, 20, 710, 520));
    EXPECT_EQ(Form->WindowState(), Shown) << Stored;
    if (Shown == wsNormal) {
      EXPECT_EQ(Form->BoundsF(), TRectF(10, 20, 710, 520)) << Stored;
    }
  }
  FreeOptions();
  FreeFileMgr();
}

}  // namespace
