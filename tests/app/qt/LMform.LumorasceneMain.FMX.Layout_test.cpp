// The main window's four interface layouts under the Qt host at 1920 x 1080, on a fresh root
// with its profile active and songs in a schedule: where each layout puts the panes, the
// snap sizes and the view actions, the live preview's place, the library tabs' dock, the
// live splitter's first size and the stored choices.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "GoLiveFixture.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.LibraryPanes.h"
#include "LM.Options.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "System.Actions.h"

namespace {

using lmrtest::RunUntil;

TkvPropertySet* UserSection() { return TlmOptionsBase::ChildOf(*GetOptions()->UserSettings(), u"User_Settings"); }

// A song tree whose selection the test sets (the window's trees are empty panes).
class TScriptedTree : public TControl, public IlmLibraryTree {
 public:
  using TControl::TControl;
  TkvLibraryType SelectedType() override { return Type; }
  int32_t LibrarySelection() override { return -1; }
  void SetLibrarySelection(int32_t) override {}
  TkvLibraryType Type = ltLibrary;
};

class MainWindowLayout : public lmrtest::GoLiveTest {
 protected:
  // The stored layout and colour the window starts with.
  explicit MainWindowLayout(int32_t StoredMode = imSideBySide, int32_t StoredColor = 1)
      : FStoredMode(StoredMode), FStoredColor(StoredColor) {}
  void SetUp() override {
    UserSection()->SetPropertyValue(u"InterfaceMode", dtInt, FStoredMode);
    UserSection()->SetPropertyValue(u"InterfaceColor", dtInt, FStoredColor);
    // The stacked layout shows the schedule's strip while the schedule goes live.
    UserSection()->SetPropertyValue(u"ContiguousScheduleEnabled", dtBoolean, true);
    // No stored size of the live splitter: its first size in each layout is the layout's own.
    for (const char16_t* S : {u"SplitterPanel_Live_0", u"SplitterPanel_Live_1"})
      TlmOptionsBase::ChildOf(*GetOptions()->WindowSettings(), S)->Clear();
    lmrtest::GoLiveTest::SetUp();
    Form->SetBoundsF(0, 0, 1920, 1080);
    W = Shown(Form);
    ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  }
  void TearDown() override {
    if (Form) {
      if (Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
      if (FOwnTree) Form->SongLibrary = FOwnTree;
    }
    lmrtest::GoLiveTest::TearDown();
    UserSection()->SetPropertyValue(u"InterfaceMode", dtInt, int32_t(imSideBySide));
    UserSection()->SetPropertyValue(u"ContiguousScheduleEnabled", dtBoolean, false);
    UserSection()->SetPropertyValue(u"InterfaceColor", dtInt, 1);
  }

  // Library songs in a new schedule; the schedule is the go-live context.
  void ScheduleSongsLive(const std::vector<String>& Titles) {
    ASSERT_EQ(ScheduleSongs(Titles).size(), Titles.size());
    Form->SetGoLiveContext(glcSchedule);
  }

  // The window as the host paints it, into test-output/layout/ of the build folder.
  void WritePicture(const std::string& Name) {
    Form->Invalidate();
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "layout";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string())));
  }

  void Settle() {
    RunUntil([] { return false; }, 50);
  }
  // Child sits straight in Parent (a tab page: in its content).
  static bool Within(TFmxObject* Child, TFmxObject* Parent) {
    auto* Page = dynamic_cast<TTabItem*>(Parent);
    return Child && Parent && Child->Parent() == (Page && Page->Content() ? Page->Content() : Parent);
  }

  QWidget* W = nullptr;
  TControl* FOwnTree = nullptr;
  int32_t FStoredMode;
  int32_t FStoredColor;
};

// Each layout puts the panes where it shows them, with its snap sizes, its page of the live
// area, the live list's editing and the view actions' state; each is stored.
TEST_F(MainWindowLayout, EachLayoutReDocksThePanes) {
  ScheduleSongsLive({u"Layout Amazing", u"Layout Blessed"});
  TFormLumorasceneMain& F = *Form;
  struct TCase {
    const char* Picture;
    TCustomAction* Action;
    TkvInterfaceMode Mode;
    TkvInterfaceMode Stored;
  };
  const std::vector<TCase> Cases{
      {"mode-resource-preview.png", F.Action_ViewResourcePreview, imResourcePreview, imResourcePreview},
      {"mode-stacked-contiguous.png", F.Action_ViewPreviewAndLiveCombined, imStackedContiguous, imStacked},
      {"mode-side-by-side.png", F.Action_ViewSideBySide, imSideBySide, imSideBySide},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Picture);
    // The strip stands in for the live list while the schedule is what goes live.
    F.SetGoLiveContext(glcSchedule);
    ASSERT_TRUE(C.Action->Execute());
    Settle();
    ASSERT_EQ(F.InterfaceMode(), C.Mode);
    EXPECT_EQ(F.LastInterfaceMode(), C.Mode);
    EXPECT_EQ(F.TabControl_LiveSelectorAndOutput->TabIndex(), int32_t(C.Mode));
    EXPECT_TRUE(C.Action->Checked());
    EXPECT_EQ(UserSection()->GetPropertyValue(u"InterfaceMode", int32_t(-1)).AsInteger(), int32_t(C.Stored));
    const bool Stacked = C.Mode == imStacked || C.Mode == imStackedContiguous;
    EXPECT_EQ(F.SlideSelector_Live->NoSelectionValid(), Stacked);
    EXPECT_EQ(F.SlideSelector_Live->EditorMode(), Stacked ? emPartial : emNone);
    ASSERT_NE(F.Frame_LiveOutlineView->OutlineEdit, nullptr);
    EXPECT_EQ(F.Frame_LiveOutlineView->OutlineEdit->NoSelectionValid(), Stacked);
    EXPECT_EQ(F.Frame_LiveOutlineView->OutlineEdit->MultiSelect(), Stacked);
    EXPECT_EQ(F.Frame_LiveOutlineView->OutlineEdit->CanDragAndDelete(), Stacked);
    EXPECT_EQ(F.Action_ViewLivePreviewLeft->Enabled(), C.Mode != imSideBySide);
    const float LiveSnap = F.Frame_LivePreview->SnapHeight() + F.ToolBar_LivePreview->Height();
    switch (C.Mode) {
      case imResourcePreview:
        EXPECT_TRUE(Within(F.Panel_LiveSelector, F.SplitterItem_LiveSelector));
        EXPECT_TRUE(Within(F.SplitterPanel_Live, F.TabItem_ResourcePreview));
        EXPECT_EQ(F.SplitterPanel_Live->SplitterLayout(), slHorizontal);
        EXPECT_FALSE(F.SplitterPanel_Live->DefaultSnapped2());
        EXPECT_FLOAT_EQ(F.SplitterPanel_Live->SplitterSnap2(), F.Frame_LivePreview->Frame_VideoControls->MinWidth());
        EXPECT_TRUE(Within(F.Frame_ResourcePreview, F.Panel_ResourcePreview));
        EXPECT_EQ(F.Frame_ResourcePreview->Layout_Main->Margins()->Rect(), TRectF(0, 0, 0, 0));
        EXPECT_FALSE(F.Frame_ResourcePreview->FullPlayer());
        EXPECT_TRUE(F.Frame_ResourcePreview->Visible());
        EXPECT_TRUE(Within(F.TabControl_Resources, F.SplitterItem_ResourcesLeft));
        EXPECT_TRUE(F.SplitterPanel_Resources->Visible());
        EXPECT_TRUE(Within(F.Panel_LivePreview, F.SplitterItem_LivePreview)) << "right, beside the live list";
        EXPECT_TRUE(Within(F.Panel_Schedule, F.TabItem_Schedule));
        // No stored size: the live list takes 0.56 of the live area.
        EXPECT_NEAR(F.SplitterPanel_Live->Percent(), 0.56f, 0.01f);
        break;
      case imStacked:
      case imStackedContiguous:
        EXPECT_TRUE(Within(F.Panel_LiveSelector, F.TabItem_Stacked));
        EXPECT_TRUE(F.SplitterPanel_Live->DefaultSnapped2());
        EXPECT_FALSE(F.Frame_ResourcePreview->Visible());
        EXPECT_TRUE(Within(F.Frame_ResourcePreview, F.Panel_ResourcePreview));
        EXPECT_TRUE(Within(F.TabControl_Resources, F.Panel_Resources));
        EXPECT_FALSE(F.SplitterPanel_Resources->Visible());
        EXPECT_TRUE(Within(F.Panel_LivePreview, F.SplitterItem_LivePreviewLeft)) << "left, beside the schedule";
        EXPECT_TRUE(Within(F.Panel_Schedule, F.SplitterItem_Schedule));
        EXPECT_EQ(F.TabControl_LivePreviewSchedule->TabIndex(), 1);
        EXPECT_FLOAT_EQ(F.SplitterPanel_LiveOutputAndSchedule->SplitterSnap1(), LiveSnap);
        EXPECT_TRUE(F.ContiguousSelector->ParentedVisible());
        break;
      case imSideBySide:
        EXPECT_TRUE(Within(F.Panel_LiveSelector, F.SplitterItem_LiveSelector));
        EXPECT_TRUE(Within(F.SplitterPanel_Live, F.SplitterItem_Live));
        EXPECT_EQ(F.SplitterPanel_Live->SplitterLayout(), slVertical);
        EXPECT_FLOAT_EQ(F.SplitterPanel_Live->SplitterSnap2(), LiveSnap);
        EXPECT_FLOAT_EQ(F.SplitterPanel_Preview->SplitterSnap2(),
                        F.Frame_ResourcePreview->SnapHeight() + F.ToolBar_PreviewOutput->Height());
        EXPECT_TRUE(Within(F.Frame_ResourcePreview, F.Panel_Preview));
        EXPECT_EQ(F.Frame_ResourcePreview->Layout_Main->Margins()->Rect(), TRectF(4, 4, 4, 4));
        EXPECT_TRUE(F.Frame_ResourcePreview->FullPlayer());
        EXPECT_NE(F.Frame_ResourcePreview->PresentationWin(), nullptr);
        EXPECT_TRUE(Within(F.TabControl_Resources, F.Panel_Resources));
        EXPECT_FALSE(F.SplitterPanel_Resources->Visible());
        EXPECT_TRUE(Within(F.Panel_LivePreview, F.SplitterItem_LivePreview));
        EXPECT_TRUE(Within(F.Panel_Schedule, F.TabItem_Schedule));
        EXPECT_EQ(F.TabControl_LivePreviewSchedule->TabIndex(), 0);
        EXPECT_TRUE(F.Panel_LiveSelector->ParentedVisible());
        break;
    }
    WritePicture(C.Picture);
  }
  // Stacked without the strip: the schedule closed, the stacked page shows the live list.
  F.ScheduleSelector->SetModified(false);
  ASSERT_TRUE(F.ScheduleSelector->CloseSchedule());
  ASSERT_TRUE(F.Action_ViewPreviewAndLiveCombined->Execute());
  Settle();
  ASSERT_EQ(F.InterfaceMode(), imStacked);
  EXPECT_EQ(F.TabControl_LiveSelectorAndOutput->TabIndex(), 2);
  EXPECT_TRUE(Within(F.Panel_LiveSelector, F.TabItem_Stacked));
  EXPECT_TRUE(F.Panel_LiveSelector->ParentedVisible());
  WritePicture("mode-stacked.png");
}

// Once shown, the same layout applied again leaves everything where it is; another layout
// lays it out afresh.
TEST_F(MainWindowLayout, TheSameLayoutTwiceDoesNothing) {
  TFormLumorasceneMain& F = *Form;
  ASSERT_EQ(F.InterfaceMode(), imSideBySide);
  // A pane moved behind the window's back stays moved while the layout is unchanged.
  F.Panel_LiveSelector->SetParent(F.TabItem_Stacked);
  F.ApplyInterfaceMode(true);
  ASSERT_TRUE(F.Action_ViewSideBySide->Execute());
  EXPECT_TRUE(Within(F.Panel_LiveSelector, F.TabItem_Stacked));
  ASSERT_TRUE(F.Action_ViewResourcePreview->Execute());
  EXPECT_TRUE(Within(F.Panel_LiveSelector, F.SplitterItem_LiveSelector));
}

// Where the live preview sits: a place chosen with the view actions survives the same layout
// applied again; a new layout takes its own place; side by side always has it on the right.
TEST_F(MainWindowLayout, TheChosenLivePreviewPlaceSurvivesTheSameLayout) {
  TFormLumorasceneMain& F = *Form;
  auto Left = [&] { return Within(F.Panel_LivePreview, F.SplitterItem_LivePreviewLeft); };
  struct TStep {
    const char* What;
    TCustomAction* Action;
    bool WantLeft;
  };
  const std::vector<TStep> Steps{
      {"resource preview starts right", F.Action_ViewResourcePreview, false},
      {"moved left", F.Action_ViewLivePreviewLeft, true},
      {"same layout again keeps it left", F.Action_ViewResourcePreview, true},
      {"stacked starts left", F.Action_ViewPreviewAndLiveCombined, true},
      {"moved right", F.Action_ViewLivePreviewRight, false},
      {"stacked again keeps it right", F.Action_ViewPreviewAndLiveCombined, false},
      {"moved left again", F.Action_ViewLivePreviewLeft, true},
      {"side by side forces it right", F.Action_ViewSideBySide, false},
      {"left is refused side by side", F.Action_ViewLivePreviewLeft, false},
      {"resource preview starts right again", F.Action_ViewResourcePreview, false},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    // A disabled action does not run.
    (void)S.Action->Execute();
    EXPECT_EQ(Left(), S.WantLeft);
    EXPECT_EQ(F.LivePreviewLoc(), S.WantLeft ? lplLeft : lplRight);
    EXPECT_EQ(F.TabControl_LivePreviewSchedule->TabIndex(), S.WantLeft ? 1 : 0);
    EXPECT_EQ(F.Action_ViewLivePreviewLeft->Checked(), S.WantLeft);
  }
}

// In the resource-preview layout an online song page takes the whole library area; the
// library page again docks the tabs beside the resource preview.
TEST_F(MainWindowLayout, AnOnlineSongPageDocksTheTabsIntoTheLibraryPanel) {
  TFormLumorasceneMain& F = *Form;
  auto* Tree = new TScriptedTree(&F);
  FOwnTree = F.SongLibrary;
  F.SongLibrary = Tree;
  F.SetResourceTab(0);
  ASSERT_TRUE(F.Action_ViewResourcePreview->Execute());
  EXPECT_TRUE(Within(F.TabControl_Resources, F.SplitterItem_ResourcesLeft));
  EXPECT_EQ(F.GetSongSelectorTab(), 0);

  Tree->Type = ltOnline;
  F.PlaceResourceTabs();
  EXPECT_TRUE(Within(F.TabControl_Resources, F.Panel_Resources));
  EXPECT_FALSE(F.SplitterPanel_Resources->Visible());
  EXPECT_EQ(F.GetSongSelectorTab(), 1);
  EXPECT_EQ(F.ForceProportionalSize(), 0);
  EXPECT_EQ(F.LockPaintCount(), 0);

  // Back from the online page: the paint lock taken for the move is given back.
  Tree->Type = ltLibrary;
  F.PlaceResourceTabs();
  EXPECT_TRUE(Within(F.TabControl_Resources, F.SplitterItem_ResourcesLeft));
  EXPECT_TRUE(F.SplitterPanel_Resources->Visible());
  EXPECT_EQ(F.GetSongSelectorTab(), 0);
  EXPECT_EQ(F.LockPaintCount(), 0);
}

// The colour actions check one of the two and store the choice; the window's background is
// the scheme's first window colour.
TEST_F(MainWindowLayout, TheInterfaceColourIsCheckedAndStored) {
  TFormLumorasceneMain& F = *Form;
  for (TCustomAction* A : {F.Action_InterfaceColorLight, F.Action_InterfaceColorDark}) {
    ASSERT_TRUE(A->Execute());
    const int32_t Want = A == F.Action_InterfaceColorLight ? 0 : 1;
    EXPECT_EQ(int32_t(F.GetInterfaceColorType()), Want);
    EXPECT_EQ(F.Action_InterfaceColorLight->Checked(), Want == 0);
    EXPECT_EQ(F.Action_InterfaceColorDark->Checked(), Want == 1);
    EXPECT_EQ(UserSection()->GetPropertyValue(u"InterfaceColor", int32_t(-1)).AsInteger(), Want);
    EXPECT_EQ(F.Fill()->Color(), TkvStyleResource::GetColor(u"kv.window.bk0.clr", String()));
  }
}

// Stored values outside their enumerations: the window starts side by side and dark.
class MainWindowLayoutBadSettings : public MainWindowLayout {
 protected:
  MainWindowLayoutBadSettings() : MainWindowLayout(9, 7) {}
};

TEST_F(MainWindowLayoutBadSettings, StartsWithTheDefaults) {
  EXPECT_EQ(Form->InterfaceMode(), imSideBySide);
  EXPECT_TRUE(Form->Action_ViewSideBySide->Checked());
  EXPECT_TRUE(Within(Form->SplitterPanel_Live, Form->SplitterItem_Live));
  EXPECT_EQ(Form->GetInterfaceColorType(), icDark);
  EXPECT_TRUE(Form->Action_InterfaceColorDark->Checked());
}

// A stored layout is laid out before the first show.
class MainWindowLayoutStoredStacked : public MainWindowLayout {
 protected:
  MainWindowLayoutStoredStacked() : MainWindowLayout(imStacked, 0) {}
};

TEST_F(MainWindowLayoutStoredStacked, StartsInTheStoredLayout) {
  EXPECT_EQ(Form->InterfaceMode(), imStacked);
  EXPECT_TRUE(Within(Form->Panel_LiveSelector, Form->TabItem_Stacked));
  EXPECT_TRUE(Within(Form->Panel_LivePreview, Form->SplitterItem_LivePreviewLeft));
  EXPECT_EQ(Form->TabControl_LiveSelectorAndOutput->TabIndex(), int32_t(imStacked));
  EXPECT_EQ(Form->GetInterfaceColorType(), icLight);
  EXPECT_TRUE(Form->Action_InterfaceColorLight->Checked());
}

}  // namespace
