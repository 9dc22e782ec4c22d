// The abstract main window through a test window: the interface mode it reports, the go-live
// context and output switches it announces once per change, the library tree of each tab, and
// the empty black presentation an output starts with.
#include "LM.Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "TestShowController.h"

namespace {

// A schedule list with a given number of items.
class TCountedSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  int32_t GetCount() override { return Items; }
  int32_t Items = 0;
};

// The main window as the tests drive it: its trees are plain controls, its announcements
// recorded.
class TTestMain : public TlmMain {
 public:
  explicit TTestMain(TComponent* AOwner) : TlmMain(AOwner) {
    for (auto*& T : Trees) T = new TControl(this);
    Schedule = new TCountedSelector(this);
  }
  int32_t GetResourceTab() override { return Tab; }
  void SetResourceTab(int32_t Value) override { Tab = Value; }
  int32_t GetSongSelectorTab() override { return 0; }
  void SetSongSelectorTab(int32_t) override {}
  int32_t GetScriptureSelectorTab() override { return 0; }
  void SetScriptureSelectorTab(int32_t) override {}
  int32_t GetMediaSelectorTab() override { return 0; }
  void SetMediaSelectorTab(int32_t) override {}
  TControl* GetSongLibraryCtrl() override { return Trees[0]; }
  TControl* GetScriptureLibraryCtrl() override { return Trees[1]; }
  TControl* GetMediaLibraryCtrl() override { return Trees[2]; }
  TControl* GetPresentationLibraryCtrl() override { return Trees[3]; }
  TControl* GetThemeLibraryCtrl() override { return Trees[4]; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override { return Schedule; }
  TkvBaseSelector* GetSongSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScriptureSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScriptureDownloadSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetMediaSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetPresentationSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetThemeSelectorCtrl() override { return nullptr; }
  TControl* GetSongSelectorWebCtrl() override { return nullptr; }
  TControl* GetMediaSelectorWebCtrl() override { return nullptr; }
  TkvInterfaceColorType GetInterfaceColorType() override { return icLight; }
  void GoLiveContextChanged(TkvGoLiveContext Value) override { GoLiveCalls.push_back(Value); }
  void AltEnabledChanged(bool Value) override { AltCalls.push_back(Value); }
  void FoldBackEnabledChanged(bool Value) override { FoldBackCalls.push_back(Value); }

  void Set(TkvInterfaceMode Mode, bool Contiguous, TkvGoLiveContext Context) {
    FInterfaceMode = Mode;
    FContiguousScheduleEnabled = Contiguous;
    FGoLiveContext = Context;
  }
  void WantNewContext() { FWantNewGoLiveContext = true; }

  int32_t Tab = 0;
  TControl* Trees[5] = {};
  TCountedSelector* Schedule = nullptr;
  std::vector<TkvGoLiveContext> GoLiveCalls;
  std::vector<bool> AltCalls, FoldBackCalls;
};

class LMMain : public ::testing::Test {
 protected:
  TFakePlatform Platform;
  std::unique_ptr<TTestMain> Main{TCommonCustomForm::CreateNew<TTestMain>(nullptr)};
};

TEST_F(LMMain, TheReportedInterfaceMode) {
  struct TCase {
    TkvInterfaceMode Stored;
    bool Contiguous;
    TkvGoLiveContext Context;
    int32_t Items;
    TkvInterfaceMode Reported;
    bool UseIgnoringCount;
  };
  for (const TCase& C : std::vector<TCase>{
           {imSideBySide, true, glcSchedule, 3, imSideBySide, false},
           {imResourcePreview, true, glcSchedule, 3, imResourcePreview, false},
           {imStackedContiguous, false, glcSchedule, 3, imStacked, false},
           {imStackedContiguous, true, glcSchedule, 3, imStacked, false},  // stored contiguous is not stacked
           {imStacked, false, glcSchedule, 3, imStacked, false},
           {imStacked, true, glcSchedule, 3, imStackedContiguous, true},
           {imStacked, true, glcSchedule, 0, imStacked, true},
           {imStacked, true, glcResource, 3, imStacked, false},
           {imStacked, true, glcWeb, 3, imStacked, false}}) {
    Main->Set(C.Stored, C.Contiguous, C.Context);
    Main->Schedule->Items = C.Items;
    EXPECT_EQ(Main->InterfaceMode(), C.Reported) << int(C.Stored) << C.Contiguous << int(C.Context) << C.Items;
    EXPECT_EQ(Main->UseContiguousSchedule(true), C.UseIgnoringCount) << int(C.Stored) << int(C.Context);
  }
}

TEST_F(LMMain, ChangesAreAnnouncedOnce) {
  Main->WantNewContext();
  Main->SetGoLiveContext(glcResource);
  EXPECT_FALSE(Main->WantNewGoLiveContext());
  Main->WantNewContext();
  Main->SetGoLiveContext(glcResource);
  EXPECT_FALSE(Main->WantNewGoLiveContext());
  Main->SetGoLiveContext(glcWeb);
  EXPECT_EQ(Main->GoLiveCalls, (std::vector<TkvGoLiveContext>{glcResource, glcWeb}));
  EXPECT_EQ(Main->GoLiveContext(), glcWeb);

  for (bool V : {true, true, false, false, true}) {
    Main->SetAltEnabled(V);
    Main->SetFoldBackEnabled(!V);
  }
  EXPECT_EQ(Main->AltCalls, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Main->FoldBackCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Main->AltEnabled());
  EXPECT_FALSE(Main->FoldBackEnabled());
}

TEST_F(LMMain, EachTabHasItsLibraryTree) {
  for (int32_t Tab = 0; Tab < 5; ++Tab) {
    Main->SetResourceTab(Tab);
    EXPECT_EQ(Main->GetLibraryCtrl(), Main->Trees[Tab]) << Tab;
  }
  for (int32_t Tab : {-1, 5}) {
    Main->SetResourceTab(Tab);
    EXPECT_EQ(Main->GetLibraryCtrl(), nullptr) << Tab;
  }
}

TEST(EmptyBlack, OneEmptySlideAndTheTemplatesTheme) {
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  TkvPresentation* Template = nullptr;
  TkvPresentation* Plain = nullptr;
  TkvPresentation* Themed = nullptr;
  {
    TkvShowControllerLock L(&SC);
    Template = SC.CreatePresentation(ptTheme);
    Template->SetTitle(u"Evening");
    Plain = CreateEmptyBlackPresentation(&SC, nullptr);
    Themed = CreateEmptyBlackPresentation(&SC, Template);
  }
  for (TkvPresentation* P : {Plain, Themed}) {
    EXPECT_EQ(P->PresentationType(), ptPresentation);
    EXPECT_EQ(P->UID(), u"EMPTYBLACK");
    ASSERT_EQ(P->SlideCount(), 1);
  }
  EXPECT_EQ(Plain->Themes()->Count(), 0);
  ASSERT_EQ(Themed->Themes()->Count(), 1);
  EXPECT_EQ(Themed->Themes()->Items(0)->PresentationType(), ptTheme);
  EXPECT_EQ(Themed->Themes()->Items(0)->Title(), u"Evening");
}

}  // namespace
