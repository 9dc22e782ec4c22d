// Getting started on the Qt host over the program's file manager: the start-up choice kept
// per major and minor version in "Onboarding.ini", the page's messages (a mutation loop over
// them), the window through a recording stand-in of the cloud browser (its address, set-up,
// size, the page's close request, one window at most), nothing opened without the browser,
// and the welcome page's refresh on its thread (a failed fetch leaves the local copy and
// still reports).
#include "LM.Onboarding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "KV.PropertySet.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.ShellForms.Front.h"
#include "LMform.Onboarding.FMX.h"
#include "MainWindowFixture.h"
#include "OnboardingFixture.h"
#include "System.IOUtils.h"

using namespace lmrtest;

namespace {

class OnboardingQt : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    Ini = MakeTempDir("onboarding") + "/Onboarding.ini";
    TkvOnboardingFormController::LoadSettings(UTF8ToUTF16(Ini), u"8.2.0.14");
  }
  void TearDown() override {
    TkvOnboardingFormController::ThreadAbort();
    if (TkvOnboardingFormController* C = TkvOnboardingFormController::OpenController())
      if (C->Form()) C->Form()->Close();
    RunUntil([] { return false; }, 50);
    RegisterShellFormsFront(nullptr);
    MainWindowFixture::TearDown();
  }
  // The main window, once its start-up downloads have ended and its own welcome-page refresh
  // (which would take the place of a test's) is over.
  void MakeSettled() {
    ASSERT_NE(Make(), nullptr);
    RunUntil(
        [] {
          CheckSynchronize(0);
          return false;
        },
        300);
  }
  TOnboardingCloudFront& UseFront() {
    auto F = std::make_unique<TOnboardingCloudFront>();
    Front = F.get();
    RegisterCloudFront(std::move(F));
    return *Front;
  }
  // The stored value of the key of Build, as the file holds it (-1: no key).
  int32_t Stored(const String& Build) {
    TkvPropertySet Set;
    if (!FileExists(UTF8ToUTF16(Ini))) return -1;
    Set.ReadFile(UTF8ToUTF16(Ini));
    const String Key = TkvOnboardingFormController::SettingKey(Build);
    if (!Set.Contains(u"Onboarding", Key)) return -1;
    return Set.GetPropertyValue(u"Onboarding", Key, int32_t(-1)).AsInteger();
  }

  std::string Ini;
  TOnboardingCloudFront* Front = nullptr;
};

TEST_F(OnboardingQt, TheKeyIsTheBuildsMajorAndMinorVersion) {
  struct TCase {
    const char16_t* Build;
    const char16_t* Key;
  };
  for (const TCase& C : {TCase{u"8.2.0.14", u"DontShowOnboarding_8.2"}, TCase{u"10.15", u"DontShowOnboarding_10.15"},
                         TCase{u"Build 7.11b.3", u"DontShowOnboarding_7.11"}, TCase{u"8", u"DontShowOnboarding_"},
                         TCase{u"", u"DontShowOnboarding_"}})
    EXPECT_EQ(TkvOnboardingFormController::SettingKey(C.Build), C.Key) << UTF16ToUTF8(C.Build);
}

TEST_F(OnboardingQt, UncheckingShowWritesOneUnderThisVersionAndALaterVersionShowsAgain) {
  EXPECT_FALSE(TkvOnboardingFormController::GetDontShowOnStartup());
  EXPECT_TRUE(TkvOnboardingFormController::HandleWebMessage(u"{\"show\": false}"));
  EXPECT_TRUE(TkvOnboardingFormController::GetDontShowOnStartup());
  EXPECT_EQ(Stored(u"8.2.0.14"), 1);
  const std::string Text = ReadFileBytes(Ini);
  EXPECT_NE(Text.find("[Onboarding]"), std::string::npos) << Text;
  EXPECT_NE(Text.find("DontShowOnboarding_8.2=1"), std::string::npos) << Text;

  // The same version read again keeps the choice; a later one has no key yet: shown.
  TkvOnboardingFormController::LoadSettings(UTF8ToUTF16(Ini), u"8.2.1.3");
  EXPECT_TRUE(TkvOnboardingFormController::GetDontShowOnStartup());
  TkvOnboardingFormController::LoadSettings(UTF8ToUTF16(Ini), u"8.3.0.1");
  EXPECT_FALSE(TkvOnboardingFormController::GetDontShowOnStartup());
  // Checking "show" again under the older version writes 0 there.
  TkvOnboardingFormController::LoadSettings(UTF8ToUTF16(Ini), u"8.2.0.14");
  EXPECT_TRUE(TkvOnboardingFormController::HandleWebMessage(u"{\"show\":true,\"other\":[1,2]}"));
  EXPECT_FALSE(TkvOnboardingFormController::GetDontShowOnStartup());
  EXPECT_EQ(Stored(u"8.2.0.14"), 0);
  EXPECT_EQ(Stored(u"8.3.0.1"), -1);
}

TEST_F(OnboardingQt, MessagesThatAreNotObjectsWithABooleanShowAreIgnored) {
  for (const char16_t* M : {u"", u"show", u"false", u"[{\"show\":false}]", u"\"{\\\"show\\\":false}\"", u"{\"show\":0}",
                            u"{\"show\":\"false\"}", u"{\"show\":null}", u"{\"Show\":false}", u"{\"show\":false",
                            u"{\"show\":false}}", u"{\"hide\":true}", u"null"}) {
    EXPECT_FALSE(TkvOnboardingFormController::HandleWebMessage(M)) << UTF16ToUTF8(M);
  }
  EXPECT_FALSE(TkvOnboardingFormController::GetDontShowOnStartup());
  EXPECT_FALSE(FileExists(UTF8ToUTF16(Ini))) << "nothing was written";
}

TEST_F(OnboardingQt, MutatedMessagesAreTakenOnlyWhenTheyStillSayShow) {
  // Each message is a mutation of a valid one; the stored choice always follows the last one
  // taken.
  std::mt19937 Random(1107);
  const std::u16string Seeds[] = {u"{\"show\":false}", u"{\"show\":true,\"n\":[1,{\"a\":\"\\u00e9\"}]}"};
  const char16_t Alphabet[] = u"{}[]\":,.-+eE0123456789 truefalsnhow\\u\xD800\xDFFF\x00e9\n";
  bool Expected = false;
  for (int32_t Round = 0; Round < 3000; ++Round) {
    std::u16string M = Seeds[Round % 2];
    const int32_t Edits = 1 + int32_t(Random() % 4);
    for (int32_t E = 0; E < Edits; ++E) {
      const size_t At = M.empty() ? 0 : Random() % (M.size() + 1);
      const char16_t C = Alphabet[Random() % (sizeof(Alphabet) / sizeof(char16_t) - 1)];
      switch (Random() % 3) {
        case 0: M.insert(M.begin() + std::ptrdiff_t(At), C); break;
        case 1:
          if (At < M.size()) M.erase(At, 1);
          break;
        default:
          if (At < M.size()) M[At] = C;
          break;
      }
    }
    // What the page's message means, read independently of the handler.
    bool Taken = false;
    bool Show = false;
    try {
      const nlohmann::json J = nlohmann::json::parse(UTF16ToUTF8(M), nullptr, false);
      if (!J.is_discarded() && J.is_object() && J.contains("show") && J["show"].is_boolean()) {
        Taken = true;
        Show = J["show"].get<bool>();
      }
    } catch (const std::exception&) {
    }
    EXPECT_EQ(TkvOnboardingFormController::HandleWebMessage(M), Taken) << UTF16ToUTF8(M);
    if (Taken) Expected = !Show;
    ASSERT_EQ(TkvOnboardingFormController::GetDontShowOnStartup(), Expected) << UTF16ToUTF8(M);
  }
}

TEST_F(OnboardingQt, WithoutTheBrowserNothingOpens) {
  ASSERT_NE(Make(), nullptr);
  TOnboardingCloudFront& F = UseFront();
  F.WithBrowser = false;
  EXPECT_FALSE(TkvOnboardingFormController::ShowOnboarding(Form, true));
  EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
}

TEST_F(OnboardingQt, TheWindowShowsTheLocalPageAndClosesOnThePagesRequest) {
  ASSERT_NE(Make(), nullptr);
  TOnboardingCloudFront& F = UseFront();
  TkvOnboardingFormController::SetDontShowOnStartup(true);
  ASSERT_TRUE(TkvOnboardingFormController::ShowOnboarding(Form, true));
  ASSERT_TRUE(TkvOnboardingFormController::IsOpen());
  TkvOnboardingFormController* C = TkvOnboardingFormController::OpenController();
  TForm_Onboarding* W = C->Form();
  ASSERT_NE(W, nullptr);
  TRecordingBrowser* B = F.Browser;
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(W->Caption(), u"Getting Started with Lumorascene");
  EXPECT_EQ(W->FormStyle(), TFmxFormStyle::StayOnTop);
  EXPECT_EQ(W->BorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(W->ClientWidth(), 640);
  EXPECT_EQ(W->ClientHeight(), 480);
  EXPECT_EQ(W->Owner(), Form);
  EXPECT_EQ(B->Parent(), W);
  EXPECT_EQ(B->Align(), TAlignLayout::Client);
  EXPECT_TRUE(B->Transparent);
  EXPECT_FALSE(B->ContextMenu);
  EXPECT_FALSE(B->StatusBar);
  String Base = WebPathURL(*GetFileMgr());
  if (Base.back() != u'/') Base += u'/';
  ASSERT_EQ(B->Navigated.size(), 1u);
  EXPECT_EQ(B->Navigated[0], Base + u"welcome.html?show=false&noprompt=true");
  EXPECT_TRUE(W->Visible());
  EXPECT_EQ(B->Focused, 1);

  // A second request brings the same window forward.
  ASSERT_TRUE(TkvOnboardingFormController::ShowOnboarding(Form, false));
  EXPECT_EQ(TkvOnboardingFormController::OpenController(), C);
  EXPECT_EQ(B->Navigated.size(), 1u);
  EXPECT_EQ(B->Focused, 2);

  // The page's size, the first time only, at least 300 x 300.
  B->OnPreferredSize(200, 360);
  EXPECT_EQ(W->ClientWidth(), 300);
  EXPECT_EQ(W->ClientHeight(), 360);
  B->OnPreferredSize(500, 500);
  EXPECT_EQ(W->ClientWidth(), 300);

  // The page's choice.
  B->OnWebMessage(u"{\"show\":true}");
  EXPECT_FALSE(TkvOnboardingFormController::GetDontShowOnStartup());

  B->OnCloseRequest();
  EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
  EXPECT_TRUE(RunUntil([&] { return F.BrowserDestroyed; }));

  // Opened again (the first time after start-up asks the user first).
  ASSERT_TRUE(TkvOnboardingFormController::ShowOnboarding(Form, false));
  ASSERT_EQ(F.Browser->Navigated.size(), 1u);
  EXPECT_EQ(F.Browser->Navigated[0], Base + u"welcome.html?show=true&noprompt=false");
}

TEST_F(OnboardingQt, TheWindowGoesWithItsOwner) {
  ASSERT_NE(Make(), nullptr);
  TOnboardingCloudFront& F = UseFront();
  ASSERT_TRUE(TkvOnboardingFormController::ShowOnboarding(Form, true));
  Free();
  EXPECT_TRUE(F.BrowserDestroyed);
  EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
}

TEST_F(OnboardingQt, TheRefreshReportsAlsoWhenNothingCouldBeFetched) {
  MakeSettled();
  TOnboardingCloudFront& F = UseFront();
  const String Local = IncludeTrailingPathDelimiter(GetFileMgr()->WebPath()) + u"welcome.html";
  ForceDirectories(ExtractFilePath(Local));
  WriteFileBytes(UTF16ToUTF8(Local), "<p>local copy</p>");
  struct TCase {
    const char* Name;
    std::function<bool(const String&, const Ref<IkvEventObj>&)> Fetch;
    const char* Expected;
  };
  for (const TCase& C : {
           TCase{"newer on the server",
                 [](const String&L, const Ref<IkvEventObj>&) {
                   WriteFileBytes(UTF16ToUTF8(L), "<p>server copy</p>");
                   return true;
                 },
                 "<p>server copy</p>"},
           TCase{"server unreachable",
                 [](const String&, const Ref<IkvEventObj>&) -> bool { throw std::runtime_error("unreachable"); },
                 "<p>server copy</p>"},
       }) {
    SCOPED_TRACE(C.Name);
    F.Fetch = C.Fetch;
    int32_t Done = 0;
    TkvOnboardingFormController::Init([&] { ++Done; });
    ASSERT_TRUE(RunUntil([&] {
      CheckSynchronize(0);
      return Done == 1;
    }));
    EXPECT_TRUE(TkvOnboardingFormController::WelcomePageRefreshed());
    EXPECT_EQ(ReadFileBytes(UTF16ToUTF8(Local)), C.Expected);
    std::lock_guard<std::mutex> L(F.Lock);
    EXPECT_EQ(F.Remote, GetWebBaseURL() + u"welcome.html");
    EXPECT_EQ(F.Local, Local);
  }
  // Stopped before it ends: no report.
  F.Fetch = [](const String&, const Ref<IkvEventObj>& Abort) {
    Abort->WaitFor(5000);
    return false;
  };
  int32_t Done = 0;
  TkvOnboardingFormController::Init([&] { ++Done; });
  TkvOnboardingFormController::ThreadAbort();
  RunUntil(
      [] {
        CheckSynchronize(0);
        return false;
      },
      100);
  EXPECT_EQ(Done, 0);
}

}  // namespace

namespace {

// Start-up downloads that end at once, a web address, and the recording browser.
class TStartupCloudFront : public TOnboardingCloudFront {
 public:
  void StartFileDownloads(std::function<void()> OnDone) override {
    if (OnDone) TThread::ForceQueue(nullptr, std::move(OnDone));
  }
  String WebBaseAddress() override { return u"https://updates.invalid/"; }
};

// An update check that answers "nothing new" when its result is asked for.
class TQuietUpdates : public IlmUpdateFront {
 public:
  Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>&, uint32_t) override {
    return Ref<IInterface>(new TInterfacedObject());
  }
  int32_t CheckForUpdates(IInterface*, bool) override { return 0; }
};

// The window at start-up shows getting started once the update check's result is in and the
// welcome page has been refreshed, unless the user chose not to see it.
TEST_F(OnboardingQt, StartUpShowsThePageAfterTheUpdateCheckUnlessTheUserOptedOut) {
  // The program's shell front opens the window.
  RegisterShellWindowsFront();
  for (const bool OptedOut : {false, true}) {
    SCOPED_TRACE(OptedOut ? "opted out" : "shown");
    TkvOnboardingFormController::SetDontShowOnStartup(OptedOut);
    auto Owned = std::make_unique<TStartupCloudFront>();
    TStartupCloudFront* F = Owned.get();
    RegisterCloudFront(std::move(Owned));
    RegisterUpdateFront(std::make_unique<TQuietUpdates>());
    ASSERT_NE(Make(), nullptr);
    ShowAndSettle();
    // The downloads end, the update check starts and the welcome page is refreshed: the
    // update check's result is still pending.
    ASSERT_TRUE(RunUntil([&] {
      CheckSynchronize(0);
      return F->Updates.load() > 0 && TkvOnboardingFormController::WelcomePageRefreshed();
    }));
    RunUntil(
        [] {
          CheckSynchronize(0);
          return false;
        },
        100);
    EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
    Post(LM_UPDATE_CHECK_DONE);
    EXPECT_EQ(TkvOnboardingFormController::IsOpen(), !OptedOut);
    if (!OptedOut) {
      ASSERT_NE(F->Browser, nullptr);
      ASSERT_EQ(F->Browser->Navigated.size(), 1u);
      EXPECT_NE(F->Browser->Navigated[0].find(u"welcome.html?show=true&noprompt=false"), String::npos);
      EXPECT_EQ(TkvOnboardingFormController::OpenController()->Form()->Owner(), Form);
    }
    // Once only.
    Post(LM_UPDATE_CHECK_DONE);
    Free();
    EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
  }
}

}  // namespace
