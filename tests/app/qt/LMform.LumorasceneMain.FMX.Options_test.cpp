// The main window's Options command with a scripted options window registered in its place,
// on a fresh root with the profile active: a reload from outside while the window is open
// waits for a cancel, OK stores and applies the window's options and drops the window, data
// the window cannot take is reset to the defaults, and the alerts button follows the three
// alert kinds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

#include "FMX.Layouts.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "ProfileWindowFixture.h"
#include "System.Actions.h"
#include "System.IOUtils.h"

namespace {

using TFlag = TkvProfileOptionChangeFlag;

// What the scripted window was asked and how it answers.
struct TOptionsScript {
  std::function<bool(int32_t Attempt)> Init = [](int32_t) { return true; };
  std::function<TModalResult()> Show = [] { return TModalResult(mrCancel); };
  int32_t Inits = 0;
  int32_t Shows = 0;
  int32_t SavedLists = 0;
  int32_t Freed = 0;
  TlmFormOptionsThemes Themes;
};

// The window's part of the protocol scripted; the page-facing operations answer as a window
// without pages would.
class TScriptedOptions : public TInterfacedPersistent, public IkvFormOptions {
 public:
  explicit TScriptedOptions(TOptionsScript& S) : FS(S) {}
  ~TScriptedOptions() override { ++FS.Freed; }
  bool Init(const TlmFormOptionsThemes& Themes) override {
    FS.Themes = Themes;
    return FS.Init(++FS.Inits);
  }
  TModalResult ShowModal() override {
    ++FS.Shows;
    return FS.Show();
  }
  void SaveLists() override { ++FS.SavedLists; }
  bool TryCloseLivePreview() override { return false; }
  int32_t GetActiveTab() override { return 0; }
  TkvPreviewContext GetPreviewContext() override { return pcSong; }
  TFrame_LiveOutput* GetFramePreviewLive() override { return nullptr; }
  TModalResult GetModalResult() override { return mrNone; }
  bool GetShowDefaultPreview() override { return true; }
  TkvPresentation* GetLiveGlobalTheme() override { return FS.Themes.Live; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void LockPresentations() override {}
  void UnLockPresentations() override {}
  void UpdatePreview() override {}
  void ShowPreview(TkvOptionsType) override {}
  bool SetGlobalStylePropertyValue(const String&, const String&, const String&, TkvFieldType, const Variant&) override {
    return false;
  }
  void SetPreviewAspect(const TRectF&) override {}
  void CopyrightVisibleChanged(bool) override {}
  void CopyrightFontChanged(TkvSlideElement*) override {}
  void UpdateCopyrightInfoText(const String&) override {}
  void CopyrightFirstSlideOnlyChanged(bool) override {}
  // No pages: no sample passage to rebuild.
  void CreateScripturePreview() override {}

 private:
  TOptionsScript& FS;
};

class MainWindowOptions : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    RegisterFormOptionsCreateMethod(
        [this](TComponent*) { return std::unique_ptr<TObject>(new TScriptedOptions(Script)); });
    Form->UpdateOptionsAction();
    ASSERT_TRUE(Form->Action_Options->Enabled());
  }
  void TearDown() override {
    RegisterFormOptionsCreateMethod(nullptr);
    lmrtest::ProfileWindowTest::TearDown();
  }

  // A theme of Kind written into File as another process of the profile writes it.
  void WriteOutside(const String& File, TkvThemeType Kind, const std::function<void(TkvPresentation&)>& Edit) {
    std::unique_ptr<TlmThemeBaseType> T(ThemeClassOf(Kind)(nullptr));
    T->SetUID(u"GLOBAL");
    Edit(*T);
    ForceDirectories(FM->SharedDataOptionsProfileDataPath());
    TkvPresentationsLoader::PresentationToDBFile(FM, File, T.get(), 0, 0, true, true);
  }
  static int64_t MTimeNs(const String& File) {
    struct stat St {};
    if (::stat(UTF16ToUTF8(File).c_str(), &St) != 0) return 0;
    return int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  }
  // The three alert kinds switched in the profile themes as the options window does.
  static void SetAlerts(bool Nursery, bool Message, bool FoldBack) {
    TkvPresentation* LiveNursery = TlmProfileThemes::GetTheme(ptcLive, pttNursery);
    ASSERT_NE(LiveNursery, nullptr);
    ASSERT_GT(LiveNursery->SlideList()->Count(), 0);
    TkvSlideElement* E = LiveNursery->Slides(0)->FindElementByUID(u"NURSERY_ALERT");
    ASSERT_NE(E, nullptr);
    E->SetHidden(!Nursery);
    LiveNursery->Changed();
    TkvPresentation* LiveMessage = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
    LiveMessage->SetMessageAlertOptionEnabled(Message);
    LiveMessage->Changed();
    TkvPresentation* FB = TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal);
    FB->SetGlobalStylePropertyValue(u"C", u"FoldBack_Output_Monitor", u"Enabled", dtBoolean, FoldBack);
    FB->Changed();
    TkvPresentation* FBMessage = TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage);
    FBMessage->SetMessageAlertOptionEnabled(FoldBack);
    FBMessage->Changed();
  }

  TOptionsScript Script;
};

// An outside change of the option files while the window is open is only noted; the cancel
// runs it, and the window is freed with the reference to the open one cleared.
TEST_F(MainWindowOptions, AReloadWaitsUntilCancel) {
  const bool WasOn = Form->GetMessageAlertEnabled();
  ASSERT_EQ(Form->Action_MessageAlert->Enabled(), WasOn);
  Script.Show = [&] {
    EXPECT_NE(ActiveOptionsForm(), nullptr);
    WriteOutside(FM->SharedDataOptionsLiveMessageFile(), ttMessageGlobals,
                 [&](TkvPresentation& T) { T.SetMessageAlertOptionEnabled(!WasOn); });
    Form->ProfileOptionsChanged(nullptr);
    EXPECT_TRUE(Form->WantLoadProfileOptions());
    EXPECT_EQ(Form->GetMessageAlertEnabled(), WasOn) << "loaded while the window is open";
    return TModalResult(mrCancel);
  };
  Form->Action_Options->Execute();
  EXPECT_EQ(Script.Shows, 1);
  EXPECT_EQ(Script.SavedLists, 0);
  EXPECT_EQ(Script.Freed, 1);
  EXPECT_EQ(ActiveOptionsForm(), nullptr);
  EXPECT_FALSE(Form->WantLoadProfileOptions());
  EXPECT_EQ(Form->GetMessageAlertEnabled(), !WasOn) << "the deferred reload ran after the cancel";
  EXPECT_EQ(Form->Action_MessageAlert->Enabled(), !WasOn) << "and was applied";

  // The window took the eight profile themes.
  EXPECT_EQ(Script.Themes.Live, TlmProfileThemes::GetTheme(ptcLive, pttNormal));
  EXPECT_EQ(Script.Themes.AltNursery, TlmProfileThemes::GetTheme(ptcAlternate, pttNursery));
  EXPECT_EQ(Script.Themes.FoldBackMessage, TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage));

  // With no window open a reload applies at once.
  WriteOutside(FM->SharedDataOptionsLiveMessageFile(), ttMessageGlobals,
               [&](TkvPresentation& T) { T.SetMessageAlertOptionEnabled(WasOn); });
  Form->ProfileOptionsChanged(nullptr);
  EXPECT_EQ(Form->Action_MessageAlert->Enabled(), WasOn);
}

// OK: the window's lists are saved, the changed theme is written and applied, the window is
// freed, and a reload that arrived meanwhile is dropped.
TEST_F(MainWindowOptions, OkStoresAppliesAndDropsTheWindow) {
  const String MessageFile = FM->SharedDataOptionsLiveMessageFile();
  TkvPresentation* LiveMessage = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
  const bool WasOn = LiveMessage->MessageAlertOptionEnabled();
  const int64_t Before = MTimeNs(MessageFile);
  Script.Show = [&] {
    LiveMessage->SetMessageAlertOptionEnabled(!WasOn);
    LiveMessage->Changed();
    WriteOutside(FM->SharedDataOptionsLiveFile(), ttLiveGlobals, [](TkvPresentation& T) { T.SetTitle(u"outside"); });
    Form->ProfileOptionsChanged(nullptr);
    return TModalResult(mrOk);
  };
  Form->Action_Options->Execute();
  EXPECT_EQ(Script.SavedLists, 1);
  EXPECT_EQ(Script.Freed, 1);
  EXPECT_EQ(ActiveOptionsForm(), nullptr);
  EXPECT_NE(MTimeNs(MessageFile), Before) << "the changed message theme is written";
  EXPECT_EQ(Form->GetMessageAlertEnabled(), !WasOn);
  EXPECT_EQ(Form->Action_MessageAlert->Enabled(), !WasOn) << "and applied";
  EXPECT_FALSE(Form->WantLoadProfileOptions());
  EXPECT_NE(TlmProfileThemes::GetTheme(ptcLive, pttNormal)->Title(), u"outside")
      << "the reload that arrived while the window was open is dropped";
  Form->ReloadProfileOptions();
  EXPECT_NE(TlmProfileThemes::GetTheme(ptcLive, pttNormal)->Title(), u"outside") << "also later";
}

// Data the window cannot take: a warning, the themes reset to their defaults and a second try;
// when that fails too, an error and no window shown.
TEST_F(MainWindowOptions, OptionsDataTheWindowCannotTake) {
  const String Problem = u"There appears to a an unknown problem with your options data!";
  const struct {
    bool SecondInit;
    std::vector<String> Messages;
    int32_t Shows;
  } Cases[] = {
      {true, {Problem + u"\nResetting to defaults."}, 1},
      {false, {Problem + u"\nResetting to defaults.", Problem + u"\nPlease call support."}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.SecondInit);
    Script = TOptionsScript();
    Script.Init = [&](int32_t Attempt) { return Attempt > 1 && C.SecondInit; };
    TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
    Live->SetTitle(u"edited");
    lmrtest::TProfileWindowDlg::Messages.clear();
    Form->Action_Options->Execute();
    EXPECT_EQ(lmrtest::TProfileWindowDlg::Messages, C.Messages);
    EXPECT_EQ(Script.Inits, 2);
    EXPECT_EQ(Script.Shows, C.Shows);
    EXPECT_EQ(Script.Freed, 1);
    EXPECT_EQ(ActiveOptionsForm(), nullptr);
    EXPECT_NE(TlmProfileThemes::GetTheme(ptcLive, pttNormal)->Title(), u"edited") << "reset to the defaults";
    EXPECT_EQ(Script.Themes.Live, TlmProfileThemes::GetTheme(ptcLive, pttNormal)) << "the second try takes the new";
  }
}

// The alert commands follow their kinds; the alerts button and its spacer show while any kind
// is on, left of the go-live spacer and button.
TEST_F(MainWindowOptions, TheAlertsButtonFollowsTheThreeAlertKinds) {
  const struct {
    bool Nursery, Message, FoldBack;
  } Cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {false, false, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Nursery << C.Message << C.FoldBack);
    Script.Show = [&] {
      SetAlerts(C.Nursery, C.Message, C.FoldBack);
      return TModalResult(mrOk);
    };
    Form->Action_Options->Execute();
    EXPECT_EQ(Form->Action_NurseryAlert->Enabled(), C.Nursery);
    EXPECT_EQ(Form->Action_MessageAlert->Enabled(), C.Message);
    EXPECT_EQ(Form->Action_FoldBackAlert->Enabled(), C.FoldBack);
    EXPECT_EQ(Form->FoldBackEnabled(), C.FoldBack);
    const bool Any = C.Nursery || C.Message || C.FoldBack;
    EXPECT_EQ(Form->ToolButton_Alerts->Visible(), Any);
    EXPECT_EQ(Form->kvSpacer_AlertsLogo->Visible(), Any);
    if (Any) {
      // Directly left of the go-live spacer, which is directly left of the go-live button.
      EXPECT_NEAR(Form->ToolButton_Alerts->Position()->X() + Form->ToolButton_Alerts->Width(),
                  Form->kvSpacer_GoLive->Position()->X(), 0.5f);
      EXPECT_NEAR(Form->kvSpacer_GoLive->Position()->X() + Form->kvSpacer_GoLive->Width(),
                  Form->ToolButton_GoLive->Position()->X(), 0.5f);
    }
  }
}

}  // namespace
