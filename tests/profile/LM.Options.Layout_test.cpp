// The lists' and splitters' view settings in the window settings file: one splitter size per
// layout kind, the slide lists' sections per kind of presentation (the live list starting from
// the preview list's), and the schedule list and strip only once they have a section.
#include "LM.Options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "TestRoot.h"

namespace {

// A list as the loaders see it; Calls records the order in which they set its view.
struct TListView {
  explicit TListView(String AName, int32_t AUserZoom = -7, bool AShowText = false)
      : FName(std::move(AName)), FUserZoom(AUserZoom), FShowText(AShowText) {}
  String FName;
  int32_t FUserZoom = -7;
  bool FShowText = false;
  std::vector<std::string> Calls;

  const String& Name() const { return FName; }
  int32_t UserZoom() const { return FUserZoom; }
  void SetUserZoom(int32_t Value) {
    FUserZoom = Value;
    Calls.push_back("zoom");
  }
  bool ShowText() const { return FShowText; }
  void SetShowText(bool Value) {
    FShowText = Value;
    Calls.push_back("text");
  }
};

class LMOptionsLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("optlayout").c_str(), 1);
    FMgr = TlmFileMgr::CreateQuick(0);
    FOptions = std::make_unique<TlmOptions>(*FMgr);
  }
  void TearDown() override {
    FOptions.reset();
    FMgr.reset();
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }
  // A fresh tree read from the files, as at the next start.
  void Restart() { FOptions = std::make_unique<TlmOptions>(*FMgr); }
  std::string WindowFile() { return lmrtest::ReadFileBytes(UTF16ToUTF8(FMgr->WindowSettingsFile())); }

  TFakePlatform Platform;
  std::string FOldRoot;
  std::unique_ptr<TlmFileMgr> FMgr;
  std::unique_ptr<TlmOptions> FOptions;
};

TEST_F(LMOptionsLayout, ASplitterKeepsOneSizePerLayoutKind) {
  TkvSplitterPanel Panel(nullptr);
  Panel.SetName(u"SplitterPanel_Main");
  Panel.SetSize(1000, 600);

  Panel.SetSplitterLayout(slVertical);
  Panel.SetPopupSize(150);
  Panel.SetPercent(0.25f);
  FOptions->SaveSplitterSize(&Panel);
  Panel.SetSplitterLayout(slHorizontal);
  Panel.SetPopupSize(220);
  Panel.SetPercent(0.75f);
  FOptions->SaveSplitterSize(&Panel);
  EXPECT_NE(WindowFile().find("[SplitterPanel_Main_0]"), std::string::npos);
  EXPECT_NE(WindowFile().find("[SplitterPanel_Main_1]"), std::string::npos);

  Restart();
  Panel.SetPercent(0.5f);
  Panel.SetSplitterLayout(slVertical);
  FOptions->LoadSplitterSize(&Panel, 0.6f);
  EXPECT_FLOAT_EQ(Panel.Percent(), 0.25f);
  EXPECT_FLOAT_EQ(Panel.PopupSize(), 150);
  Panel.SetSplitterLayout(slHorizontal);
  FOptions->LoadSplitterSize(&Panel, 0.6f);
  EXPECT_FLOAT_EQ(Panel.Percent(), 0.75f);
  EXPECT_FLOAT_EQ(Panel.PopupSize(), 220);

  // Another panel has no section: its default percent (a plain percent splitter keeps it
  // as given) and its own popup size.
  TkvSplitterPanel Other(nullptr);
  Other.SetName(u"SplitterPanel_Live");
  Other.SetSize(800, 400);
  Other.SetPopupSize(90);
  FOptions->LoadSplitterSize(&Other, 0.56f);
  EXPECT_FLOAT_EQ(Other.Percent(), 0.56f);
  EXPECT_FLOAT_EQ(Other.PopupSize(), 90);
}

TEST_F(LMOptionsLayout, UnusableStoredSplitterValuesGiveTheDefaults) {
  struct TCase {
    const char* What;
    std::string Percent, PopupSize;
  };
  for (const TCase& C :
       std::vector<TCase>{{"not a number", "nan", "inf"}, {"text", "wide", "tall"}, {"empty", "", ""}}) {
    SCOPED_TRACE(C.What);
    lmrtest::WriteFileBytes(UTF16ToUTF8(FMgr->WindowSettingsFile()),
                            "[SplitterPanel_Main_0]\nPercent=" + C.Percent + "\nPopupSize=" + C.PopupSize + "\n");
    Restart();
    TkvSplitterPanel Panel(nullptr);
    Panel.SetName(u"SplitterPanel_Main");
    Panel.SetSize(1000, 600);
    Panel.SetSplitterLayout(slVertical);
    Panel.SetPopupSize(120);
    FOptions->LoadSplitterSize(&Panel, 0.4f);
    EXPECT_FLOAT_EQ(Panel.Percent(), 0.4f);
    EXPECT_FLOAT_EQ(Panel.PopupSize(), 120);
  }
}

TEST_F(LMOptionsLayout, SlideListsKeepASectionPerKindOfPresentation) {
  struct TCase {
    TkvPresentationType Type;
    const char* Suffix;
    int32_t Zoom;
    bool Ledger;
  };
  const std::vector<TCase> Cases{{ptVideo, "_Media", 50, false},
                                 {ptImage, "_Media", 50, false},
                                 {ptFeed, "_Media", 50, false},
                                 {ptDVD, "_Media", 50, false},
                                 {ptAudio, "_Media", 50, false},
                                 {ptSong, "_Song", 25, true},
                                 {ptScripture, "_Scripture", 25, true},
                                 {ptPresentation, "_Presentation", 25, false},
                                 {ptWeb, "_Web", 25, false},
                                 {ptPowerPoint, "_PowerPoint", 25, false},
                                 {ptTheme, "", 25, false},
                                 {ptNone, "", 25, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Suffix);
    EXPECT_EQ(UTF16ToUTF8(TlmOptions::SelectorSectionSuffix(C.Type)), C.Suffix);
    // Nothing stored: the type's defaults, zoom before text mode.
    TListView List{u"SlideSelector_Prev"};
    bool Ledger = !C.Ledger;
    FOptions->LoadSelectorSettings(List, Ledger, C.Type);
    EXPECT_EQ(List.FUserZoom, C.Zoom);
    EXPECT_FALSE(List.FShowText);
    EXPECT_EQ(Ledger, C.Ledger);
    EXPECT_EQ(List.Calls, (std::vector<std::string>{"zoom", "text"}));
  }

  // Saved song and media views come back per kind after a restart.
  TListView Prev{u"SlideSelector_Prev", 70, true};
  FOptions->SaveSelectorSettings(Prev, false, ptSong);
  Prev.FUserZoom = 40;
  Prev.FShowText = false;
  FOptions->SaveSelectorSettings(Prev, true, ptVideo);
  Restart();
  bool Ledger = true;
  FOptions->LoadSelectorSettings(Prev, Ledger, ptSong);
  EXPECT_EQ(Prev.FUserZoom, 70);
  EXPECT_TRUE(Prev.FShowText);
  EXPECT_FALSE(Ledger);
  FOptions->LoadSelectorSettings(Prev, Ledger, ptAudio);
  EXPECT_EQ(Prev.FUserZoom, 40);
  EXPECT_FALSE(Prev.FShowText);
  EXPECT_TRUE(Ledger);
}

TEST_F(LMOptionsLayout, TheLiveListReadsThePreviewListsSectionUntilItHasItsOwn) {
  TListView Prev{u"SlideSelector_Prev", 80, true};
  FOptions->SaveSelectorSettings(Prev, false, ptSong);

  TListView Live{u"SlideSelector_Live"};
  bool Ledger = true;
  FOptions->LoadSelectorSettings(Live, Ledger, ptSong);
  EXPECT_EQ(Live.FUserZoom, 80);
  EXPECT_TRUE(Live.FShowText);
  EXPECT_FALSE(Ledger);
  // Another list does not borrow the preview list's section.
  TListView Edit{u"SlideSelector_Edit"};
  FOptions->LoadSelectorSettings(Edit, Ledger, ptSong);
  EXPECT_EQ(Edit.FUserZoom, 25);
  EXPECT_TRUE(Ledger);

  // Once saved under its own name the live list keeps its own view.
  Live.FUserZoom = 33;
  Live.FShowText = false;
  FOptions->SaveSelectorSettings(Live, true, ptSong);
  Restart();
  FOptions->LoadSelectorSettings(Live, Ledger, ptSong);
  EXPECT_EQ(Live.FUserZoom, 33);
  EXPECT_FALSE(Live.FShowText);
  EXPECT_TRUE(Ledger);
  // Another kind still follows the preview list (which has none: the defaults).
  FOptions->LoadSelectorSettings(Live, Ledger, ptVideo);
  EXPECT_EQ(Live.FUserZoom, 50);
}

TEST_F(LMOptionsLayout, TheScheduleListAndStripChangeOnlyOnceTheyHaveASection) {
  TListView Schedule{u"ScheduleSelector", 64, true};
  TListView Strip{u"Frame_ContiguousSelector", 64, false};
  FOptions->LoadScheduleSelectorSettings(Schedule);
  FOptions->LoadContiguousSelectorSettings(Strip);
  EXPECT_TRUE(Schedule.Calls.empty());
  EXPECT_TRUE(Strip.Calls.empty());

  // A section without the keys: the defaults (zoom 100; the strip's text mode on).
  lmrtest::WriteFileBytes(UTF16ToUTF8(FMgr->WindowSettingsFile()),
                          "[ScheduleSelector]\nOther=1\n[Frame_ContiguousSelector]\nOther=1\n");
  Restart();
  FOptions->LoadScheduleSelectorSettings(Schedule);
  FOptions->LoadContiguousSelectorSettings(Strip);
  EXPECT_EQ(Schedule.FUserZoom, 100);
  EXPECT_EQ(Schedule.Calls, std::vector<std::string>{"zoom"});
  EXPECT_EQ(Strip.FUserZoom, 100);
  EXPECT_TRUE(Strip.FShowText);
  EXPECT_EQ(Strip.Calls, (std::vector<std::string>{"zoom", "text"}));

  // Saved values come back.
  Schedule.FUserZoom = 12;
  Strip.FUserZoom = 0;
  Strip.FShowText = false;
  FOptions->SaveScheduleSelectorSettings(Schedule);
  FOptions->SaveContiguousSelectorSettings(Strip);
  Restart();
  Schedule.FUserZoom = Strip.FUserZoom = 99;
  Strip.FShowText = true;
  FOptions->LoadScheduleSelectorSettings(Schedule);
  FOptions->LoadContiguousSelectorSettings(Strip);
  EXPECT_EQ(Schedule.FUserZoom, 12);
  EXPECT_EQ(Strip.FUserZoom, 0);
  EXPECT_FALSE(Strip.FShowText);
}

}  // namespace
