// The main window's splitters, view sizers and library trees under the Qt host on a fresh
// profile with its real settings files and library databases: splits stored per layout, the
// view-size buttons' steps and images, the size popups' collection choice, the libraries shown
// as the collapsed main panel's popup, and what a node chosen in a library tree switches.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "FMX.ActnList.h"
#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.MediaKindNames.h"
#include "LM.Options.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMctrl.ThemeLibrary.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LMframe.SlideViewSizer.FMX.h"
#include "LMframe.SongViewSizer.FMX.h"
#include "ProfileWindowFixture.h"
#include "System.Thread.h"

namespace {

// The window's stored interface mode, set directly (the mode switch itself re-docks panes).
struct TModeAccess : TlmMain {
  static void Set(TlmMain* Main, TkvInterfaceMode Mode) { Main->*(&TModeAccess::FInterfaceMode) = Mode; }
};

String Image(TkvSpeedButton* B) { return B->PictureHelper()->ImageName(); }

// The tags of the checked entries of Menu.
std::vector<int32_t> Checked(TPopupMenu* Menu) {
  std::vector<int32_t> R;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (auto* Item = dynamic_cast<TMenuItem*>(Menu->Items(I)); Item && Item->IsChecked())
      R.push_back(int32_t(Item->Tag()));
  return R;
}

class MainWindowSizers : public lmrtest::ProfileWindowTest {
 protected:
  void TearDown() override {
    TModeAccess::Set(Form, imSideBySide);
    lmrtest::ProfileWindowTest::TearDown();
  }
  void Click(TkvSpeedButton* B) {
    ASSERT_NE(B, nullptr);
    ASSERT_TRUE(B->OnClick);
    B->OnClick(B);
  }
  // A song of one slide shown in the resource preview.
  void PreviewASong() {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
    P->SetUID(NewGUIDString());
    P->SetTitle(u"Preview");
    P->AddSlide(false);
    Form->Frame_ResourcePreview->LoadPresentation(P.get());
    ASSERT_EQ(Form->PrevPresentationType(), ptSong);
  }
  void WritePNG(const std::string& Name) {
    QWidget* W = Widget(Form);
    ASSERT_NE(W, nullptr);
    Form->Invalidate();
    lmrtest::RunUntil([] { return false; }, 700);
    const auto Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "layout";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string())));
  }
};

// A split is stored under the panel's name and its splitter layout number: the same panel
// laid out the other way keeps a split of its own.
TEST_F(MainWindowSizers, SplitsAreStoredPerSplitterLayout) {
  TkvSplitterPanel* P = Form->SplitterPanel_Songs;
  ASSERT_TRUE(P->OnAfterSize) << "the window listens to every panel";
  struct TCase {
    TkvSplitterLayout Layout;
    float Percent;
  };
  const TCase Cases[] = {{slHorizontal, 0.3f}, {slVertical, 0.65f}};
  for (const TCase& C : Cases) {
    P->SetSplitterLayout(C.Layout);
    P->SetPercent(C.Percent);
    P->OnAfterSize(P);
  }
  for (const TCase& C : Cases) {
    P->SetSplitterLayout(C.Layout);
    P->SetPercent(0.5f);
    GetOptions()->LoadSplitterSize(P, 0.5f);
    EXPECT_NEAR(P->Percent(), C.Percent, 1e-4) << int(C.Layout);
  }
}

// The live preview shows while its splitter leaves it room: on the right (side by side) while
// the live panel is not closed to its second side, on the left (stacked) while the panel of the
// live output and the schedule is not closed to its first side; the other side's panel changes
// nothing.
TEST_F(MainWindowSizers, TheLivePreviewShowsWhileItsSplitterLeavesItRoom) {
  TFrame_LivePreview* Preview = Form->Frame_LivePreview;
  ASSERT_NE(Preview, nullptr);
  TkvSplitterPanel* Right = Form->SplitterPanel_Live;
  TkvSplitterPanel* Left = Form->SplitterPanel_LiveOutputAndSchedule;
  ASSERT_TRUE(Right->OnChange && Left->OnChange && Form->SplitterPanel_Top->OnChange);
  auto Change = [](TkvSplitterPanel* P, float Percent) {
    P->SetPercent(Percent);
    P->OnChange(P);
  };
  ASSERT_EQ(Form->LivePreviewLoc(), lplRight);
  Change(Right, 1);
  EXPECT_FALSE(Preview->PreviewVisible());
  Change(Left, 0.5f);
  EXPECT_FALSE(Preview->PreviewVisible()) << "the left panel while the preview is on the right";
  Change(Right, 0.6f);
  EXPECT_TRUE(Preview->PreviewVisible());

  ASSERT_TRUE(Form->Action_ViewPreviewAndLiveCombined->Execute());
  ASSERT_EQ(Form->LivePreviewLoc(), lplLeft);
  Change(Left, 0);
  EXPECT_FALSE(Preview->PreviewVisible());
  Change(Right, 0.6f);
  EXPECT_FALSE(Preview->PreviewVisible()) << "the right panel while the preview is on the left";
  Change(Left, 0.4f);
  EXPECT_TRUE(Preview->PreviewVisible());
}

// The schedule's button: its image follows the zoom (summary -1, at most 33 small, over 66
// large) with the menu's matching entry checked; four clicks from large come back to large
// through medium, small and summary.
TEST_F(MainWindowSizers, ScheduleButtonImagesAndSteps) {
  TkvSpeedButton* B = Form->ToolButton_ScheduleSelectorViewSizer;
  TPopupMenu* Menu = Form->PopupMenu_ScheduleViews;
  ASSERT_NE(B, nullptr);
  ASSERT_NE(Menu, nullptr);
  struct TImage {
    int32_t Zoom;
    const char16_t* Name;
    std::vector<int32_t> Checked;
  };
  const TImage Images[] = {{-1, u"view_details", {-1}}, {0, u"view_small", {0}},    {33, u"view_small", {}},
                           {34, u"view_medium", {}},    {50, u"view_medium", {50}}, {66, u"view_medium", {}},
                           {67, u"view_large", {}},     {100, u"view_large", {100}}};
  for (const TImage& C : Images) {
    Form->ScheduleSelector->SetUserZoom(C.Zoom);
    Form->UpdateScheduleViewSizerImage();
    EXPECT_EQ(Image(B), C.Name) << C.Zoom;
    EXPECT_EQ(Checked(Menu), C.Checked) << C.Zoom;
  }

  Form->ScheduleSelector->SetUserZoom(100);
  Form->UpdateScheduleViewSizerImage();
  const std::pair<int32_t, const char16_t*> Steps[] = {
      {50, u"view_medium"}, {0, u"view_small"}, {-1, u"view_details"}, {100, u"view_large"}};
  for (auto [Zoom, Name] : Steps) {
    Click(B);
    EXPECT_EQ(Form->ScheduleSelector->UserZoom(), Zoom);
    EXPECT_EQ(Image(B), Name);
  }
  // A menu entry sets the zoom it is tagged with.
  auto* Summary = dynamic_cast<TMenuItem*>(Menu->Items(3));
  ASSERT_NE(Summary, nullptr);
  ASSERT_TRUE(Summary->OnClick);
  Summary->OnClick(Summary);
  EXPECT_EQ(Form->ScheduleSelector->UserZoom(), -1);
  EXPECT_EQ(Image(B), u"view_details");
}

// The schedule's size popup: it opens at the schedule's zoom with "Summary View" below the
// sizes; a position chosen sets the zoom. Its "Contiguous" choice shows only stacked, and
// there it switches the contiguous schedule.
TEST_F(MainWindowSizers, TheSchedulePopupSetsTheZoomAndStackedTheContiguousChoice) {
  TkvSpeedButton* DD = Form->ToolButton_ScheduleSelectorViewSizerDD;
  ASSERT_NE(DD, nullptr);
  ASSERT_TRUE(DD->OnSelect);
  struct TCase {
    const char* What;
    TkvInterfaceMode Mode;
    int32_t Position;
    bool ShowsCheck;
    bool Contiguous;  // afterwards, the check box having been flipped
  };
  const TCase Cases[] = {{"side by side: summary", imSideBySide, -1, false, false},
                         {"stacked: a size and the check", imStacked, 70, true, true}};
  Form->ScheduleSelector->SetUserZoom(50);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TModeAccess::Set(Form, C.Mode);
    const int32_t Before = Form->ScheduleSelector->UserZoom();
    int32_t Opened = -2;
    bool Check = !C.ShowsCheck;
    String Extra;
    std::function<void()> Act = [&] {
      TFrame_SlideViewSizer* Sizer = nullptr;
      for (int32_t I = 0; I < Form->ComponentCount() && !Sizer; ++I)
        Sizer = dynamic_cast<TFrame_SlideViewSizer*>(Form->Components(I));
      if (!Sizer || !Sizer->Ready()) {
        TThread::ForceQueue(nullptr, Act);
        return;
      }
      Opened = Sizer->Position();
      Check = Sizer->ShowCheckOption();
      Extra = Sizer->ExtraItem();
      Sizer->SetPosition(C.Position);
      if (C.ShowsCheck) Sizer->SetCheckBoxSelected(!Sizer->CheckBoxSelected());
      Sizer->FOnChange(Sizer);
      Sizer->CloseUp();
    };
    TThread::ForceQueue(nullptr, Act);
    DD->OnSelect(DD);
    EXPECT_EQ(Opened, Before);
    EXPECT_EQ(Extra, u"Summary View");
    EXPECT_EQ(Check, C.ShowsCheck);
    EXPECT_EQ(Form->ScheduleSelector->UserZoom(), C.Position);
    EXPECT_EQ(Form->ContiguousScheduleEnabled(), C.Contiguous);
  }
}

// The slide lists' buttons: small thumbnails ask for the ledger view (page 0, the list image),
// whose click returns to large thumbnails; the view is stored for the kind of presentation
// shown. In the resource-preview mode the preview list's zoom changes but its page does not.
TEST_F(MainWindowSizers, SlideListButtonsStepThroughTheLedgerView) {
  ASSERT_NO_FATAL_FAILURE(PreviewASong());
  TkvSpeedButton* B = Form->ToolButton_PrevSelectorViewSizer;
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  TTabControl* Tabs = Form->TabControl_PreviewSelector;
  L->SetUserZoom(60);
  Form->ApplySlideListView(true, Tabs, L, B, Form->Frame_PrevOutlineView, false);
  struct TStep {
    int32_t Zoom;
    int32_t Page;
    const char16_t* Name;
  };
  const TStep Steps[] = {{0, 1, u"view_small"}, {0, 0, u"view_list"}, {100, 1, u"view_large"}, {50, 1, u"view_medium"}};
  for (const TStep& S : Steps) {
    Click(B);
    EXPECT_EQ(L->UserZoom(), S.Zoom);
    EXPECT_EQ(Tabs->TabIndex(), S.Page);
    EXPECT_EQ(Image(B), S.Name);
  }
  const TlmSelectorSettings Stored = GetOptions()->ReadSelectorSettings(L->Name(), ptSong);
  EXPECT_EQ(Stored.UserZoom, 50);
  EXPECT_FALSE(Stored.LedgerView);

  TModeAccess::Set(Form, imResourcePreview);
  const TStep Held[] = {{0, 1, u"view_small"}, {0, 1, u"view_small"}};
  for (const TStep& S : Held) {
    Click(B);
    EXPECT_EQ(L->UserZoom(), S.Zoom);
    EXPECT_EQ(Tabs->TabIndex(), S.Page) << "the preview list keeps its page";
    EXPECT_EQ(Image(B), S.Name);
  }
  // The live list still switches.
  TkvSpeedButton* LiveB = Form->ToolButton_LiveSelectorViewSizer;
  Form->SlideSelector_Live->SetUserZoom(10);
  Form->ApplySlideListView(false, Form->TabControl_LiveSelector, Form->SlideSelector_Live, LiveB,
                           Form->Frame_LiveOutlineView, false);
  Click(LiveB);
  EXPECT_EQ(Form->TabControl_LiveSelector->TabIndex(), 0);
}

// The library buttons step by the image shown: large, medium, small, list, details, large for
// the presentation list (tiles stay), word wrap on and off for the scriptures.
TEST_F(MainWindowSizers, LibraryButtonsStepAndTilesStay) {
  const std::pair<int32_t, int32_t> Steps[] = {{100, 66}, {66, 33}, {33, 1}, {1, -1}, {-1, 100}, {-2, -2}};
  for (auto [From, To] : Steps) {
    Form->PresentationSelector->SetUserZoom(From);
    Form->UpdatePresentationViewSizer();
    Click(Form->SpeedButton_PresentationsViewSizer);
    EXPECT_EQ(Form->PresentationSelector->UserZoom(), To) << From;
    EXPECT_EQ(Image(Form->SpeedButton_PresentationsViewSizer),
              ViewSizeToName(uint8_t(TFormLumorasceneMain::LibraryViewSizeIcon(To))))
        << From;
  }
  for (bool Wrap : {true, false}) {
    Form->ScriptureSelector->SetWordWrap(Wrap);
    Form->UpdateScriptureViewSizer();
    Click(Form->SpeedButton_ScriptureViewSizer);
    EXPECT_EQ(Form->ScriptureSelector->WordWrap(), !Wrap);
    EXPECT_EQ(Checked(Form->PopupMenu_ScriptureViews), std::vector<int32_t>{Wrap ? 0 : 1});
  }
}

// "Inclusions" chosen in the song list's size popup reaches the list only once the popup has
// closed; the list then loads its collection again.
TEST_F(MainWindowSizers, TheCollectionChoiceIsTakenAfterThePopupClosed) {
  TkvSongSelector* Songs = Form->SongSelector;
  Songs->SetLibraryID(-1);
  Songs->SetCollectionLoadCtx(clcAll);
  int32_t Loads = 0;
  Songs->SetOnBeforeDataChange([&](TObject*) { ++Loads; });
  bool Shown = false, Seen = false;
  TkvCollectionLoadContext Inside = clcExclusions;
  int32_t LoadsInside = -1;
  std::function<void()> Act = [&] {
    TFrame_SongViewSizer* Sizer = nullptr;
    for (int32_t I = 0; I < Form->ComponentCount() && !Sizer; ++I)
      Sizer = dynamic_cast<TFrame_SongViewSizer*>(Form->Components(I));
    if (!Sizer || !Sizer->Popup_Main) {
      TThread::ForceQueue(nullptr, Act);
      return;
    }
    Seen = true;
    Shown = Sizer->ShowCollectionCtx();
    Sizer->RadioButton_Inclusions->SetIsChecked(true);
    Inside = Songs->CollectionLoadCtx();
    LoadsInside = Loads;
    if (Sizer->PopupResult() == mrNone) Sizer->CloseUp();
  };
  TThread::ForceQueue(nullptr, Act);
  ASSERT_NE(Form->SpeedButton_SongsViewSizerDD, nullptr);
  ASSERT_TRUE(Form->SpeedButton_SongsViewSizerDD->OnSelect);
  Form->SpeedButton_SongsViewSizerDD->OnSelect(Form->SpeedButton_SongsViewSizerDD);
  ASSERT_TRUE(Seen);
  EXPECT_TRUE(Shown) << "a collection is shown: the choice is offered";
  EXPECT_EQ(Inside, clcAll) << "not while the popup is open";
  EXPECT_EQ(LoadsInside, 0);
  EXPECT_EQ(Songs->CollectionLoadCtx(), clcInclusions);
  EXPECT_TRUE(lmrtest::RunUntil([&] { return Loads > 0; })) << "the collection loads again";
}

// The preview list's size popup: it opens at the list's zoom with its text choice; its
// "Ledger View" (position -1) shows the outline page, a size the thumbnails at that zoom; the
// view is stored for the kind shown once the popup has closed.
TEST_F(MainWindowSizers, TheSlideListPopupSetsTheViewAndStoresItAfterClosing) {
  ASSERT_NO_FATAL_FAILURE(PreviewASong());
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  TTabControl* Tabs = Form->TabControl_PreviewSelector;
  TkvSpeedButton* DD = Form->ToolButton_PrevSelectorViewSizerDD;
  ASSERT_NE(DD, nullptr);
  ASSERT_TRUE(DD->OnSelect);
  struct TCase {
    const char* What;
    int32_t Position;  // chosen in the popup
    int32_t Page;
    int32_t Zoom;
    bool Ledger;  // stored
  };
  const TCase Cases[] = {{"the ledger view", -1, 0, 40, true}, {"a size", 80, 1, 80, false}};
  L->SetUserZoom(40);
  Form->ApplySlideListView(true, Tabs, L, Form->ToolButton_PrevSelectorViewSizer, Form->Frame_PrevOutlineView, false);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const int32_t Before = Tabs->TabIndex() == 1 ? L->UserZoom() : -1;
    int32_t Opened = -2;
    const TlmSelectorSettings Prior = GetOptions()->ReadSelectorSettings(L->Name(), ptSong);
    TlmSelectorSettings Inside;
    std::function<void()> Act = [&] {
      TFrame_SlideViewSizer* Sizer = nullptr;
      for (int32_t I = 0; I < Form->ComponentCount() && !Sizer; ++I)
        Sizer = dynamic_cast<TFrame_SlideViewSizer*>(Form->Components(I));
      if (!Sizer || !Sizer->Ready()) {
        TThread::ForceQueue(nullptr, Act);
        return;
      }
      Opened = Sizer->Position();
      Sizer->SetPosition(C.Position);
      Sizer->FOnChange(Sizer);
      Inside = GetOptions()->ReadSelectorSettings(L->Name(), ptSong);
      Sizer->CloseUp();
    };
    TThread::ForceQueue(nullptr, Act);
    DD->OnSelect(DD);
    EXPECT_EQ(Opened, Before);
    EXPECT_EQ(Tabs->TabIndex(), C.Page);
    EXPECT_EQ(L->UserZoom(), C.Zoom);
    EXPECT_EQ(Inside.LedgerView, Prior.LedgerView) << "not stored while the popup is open";
    EXPECT_EQ(Inside.UserZoom, Prior.UserZoom) << "not stored while the popup is open";
    const TlmSelectorSettings After = GetOptions()->ReadSelectorSettings(L->Name(), ptSong);
    EXPECT_EQ(After.LedgerView, C.Ledger);
    EXPECT_EQ(After.UserZoom, C.Zoom);
  }
}

// With the libraries' side of the main panel closed, a resource tab button shows the libraries
// as the panel's popup; a press elsewhere closes it again (no search locator has a drop-down
// open).
TEST_F(MainWindowSizers, ACollapsedMainPanelShowsTheLibrariesAsAPopup) {
  Form->SetClientWidth(1920);
  Form->SetClientHeight(1080);
  Form->ShowMainLayout();
  Shown(Form);
  TkvSplitterPanel* P = Form->SplitterPanel_Main;
  // The item that holds the libraries pops up (the interface mode docks them on either side).
  const bool First = P->SplitterItem1()->IsChild(Form->Panel_Resources);
  P->SetPopupIndex(First ? 1 : 2);
  P->SetPopupSize(640);
  ASSERT_TRUE(Form->Button_Media->OnMouseUp);
  Form->Button_Media->OnMouseUp(Form->Button_Media, TMouseButton::mbLeft, {}, 5, 5);
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), nullptr) << "open libraries are not popped up";

  P->SetPercent(First ? 0 : 1);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return P->IsClosed(); }));
  Form->Button_Media->OnMouseUp(Form->Button_Media, TMouseButton::mbLeft, {}, 5, 5);
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), P);
  EXPECT_FALSE(Form->SplitterPanel_MainCloseupException(P, Form->ScheduleSelector));
  WritePNG("library-popup.png");
  P->CloseUp();
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), nullptr);
}

// --- The library trees --------------------------------------------------------------------

class MainWindowTrees : public MainWindowSizers {
 protected:
  void SetUp() override {
    MainWindowSizers::SetUp();
    if (HasFatalFailure()) return;
    // The real trees in the panes' places, on the profile's collections.
    Songs = Place<TkvSongLibrary>(Form->SongLibrary);
    Form->SongLibrary = Songs;
    Themes = Place<TkvThemeLibrary>(Form->ThemeLibrary);
    Form->ThemeLibrary = Themes;
    Form->BindLibraryTrees();
  }
  template <class T>
  T* Place(TControl* Pane) {
    auto* Tree = new T(Form);
    Tree->SetParent(Pane->ParentControl());
    Tree->SetAlign(TAlignLayout::Client);
    Tree->SetUserID(Form->GetUserID());
    Tree->SetDataPath(FM->DataPath());
    Tree->RefreshDataInline(nullptr);
    Tree->ExpandAllItems();
    Pane->SetVisible(false);
    return Tree;
  }
  int64_t AddFolder(const String& Name) {
    TkvSQLDB DB(FM->DataPath() + cCollectionsDBFileName, false, String());
    DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, %d, %s)",
                         {Songs->RowIDConsts().RowIDCollections, int32_t(ltFolder), QuotedStr(Name)}));
    return DB.GetLastInsertRowID();
  }
  // A scripture tree of two Bibles and the download entry (no Bible files needed).
  TkvLibrarySelector* PlaceBibles() {
    auto* Bibles = new TkvLibrarySelector(Form);
    Bibles->SetParent(Form->ScriptureLibrary->ParentControl());
    Bibles->SetBounds(0, 0, 200, 400);
    Bibles->SetResourceType(lrtScriptures);
    Bibles->SetUserID(Form->GetUserID());
    Bibles->SetDataPath(FM->DataPath());
    Bibles->SetLibraryItems({{u"KJV", u"", 5}, {u"WEB", u"", 3}, {u"More Available...", u"", 256}});
    Bibles->RefreshDataInline(nullptr);
    Bibles->ExpandAllItems();
    Bibles->UpdateLayoutFull();
    Form->ScriptureLibrary = Bibles;
    Form->BindLibraryTrees();
    Form->SetResourceTab(1);
    return Bibles;
  }
  TkvSongLibrary* Songs = nullptr;
  TkvThemeLibrary* Themes = nullptr;
};

// The song library's own node shows the whole library with both view-size buttons off; a
// folder shows its collection with them on.
TEST_F(MainWindowTrees, TheSongLibraryNodeDisablesTheViewSizeButtons) {
  const int64_t Folder = AddFolder(u"Advent");
  Songs->RefreshDataInline(nullptr);
  Songs->ExpandAllItems();
  struct TCase {
    const char* What;
    std::function<void()> Select;
    bool Enabled;
    int32_t LibraryID;
  };
  const TCase Cases[] = {
      {"the library node", [&] { Songs->SetLibrarySelection(0); }, false, 0},
      {"a folder", [&] { Songs->SetSelectedIndex(Songs->DataSource()->GetIndex(Folder)); }, true, -1},
      {"the library node again", [&] { Songs->SetLibrarySelection(0); }, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Select();
    ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->SongSelector->LibraryID() == C.LibraryID; }));
    EXPECT_EQ(Form->SpeedButton_SongsViewSizer->Enabled(), C.Enabled);
    EXPECT_EQ(Form->SpeedButton_SongsViewSizerDD->Enabled(), C.Enabled);
  }
  EXPECT_EQ(Form->SongSelector->CollectionID(), Songs->SelectedCollection());

  // The tree in focus is the one the collection commands act on; its menu is theirs.
  Songs->SetSelectedIndex(Songs->DataSource()->GetIndex(Folder));
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->SongSelector->LibraryID() == -1; }));
  TCustomAction* Rename = Form->FindAction(u"Action_CollectionRename");
  ASSERT_NE(Rename, nullptr);
  ASSERT_TRUE(Songs->OnEnter);
  ASSERT_TRUE(Songs->OnExit);
  ASSERT_TRUE(Songs->OnContextPopup);
  Songs->OnEnter(Songs);
  EXPECT_TRUE(Rename->Enabled()) << "a folder of the tree in focus";
  bool Handled = false;
  Songs->OnContextPopup(Songs, TPointF(10, 10), Handled);
  EXPECT_EQ(Songs->PopupMenu(), Form->FindComponent(u"PopupMenu_CollectionEdit"));
  Songs->OnExit(Songs);
  EXPECT_FALSE(Rename->Enabled()) << "no tree in focus";
}

// The Themes tab chooses the theme kind of what the preview shows: scripture themes for a
// scripture, song themes for a song and for nothing, presentation themes for a presentation.
TEST_F(MainWindowTrees, TheThemesTabPicksTheThemeKindOfThePreview) {
  const std::pair<TkvPresentationType, int32_t> Cases[] = {{ptNone, ptSongTheme},
                                                           {ptScripture, ptScriptureTheme},
                                                           {ptSong, ptSongTheme},
                                                           {ptPresentation, ptPresentationTheme}};
  for (auto [Shown, Kind] : Cases) {
    SCOPED_TRACE(int(Shown));
    if (Shown == ptNone) {
      Form->Frame_ResourcePreview->Reset();
    } else {
      auto P = std::make_unique<TkvPresentation>(nullptr, Shown);
      P->SetUID(NewGUIDString());
      P->AddSlide(false);
      Form->Frame_ResourcePreview->LoadPresentation(P.get());
    }
    ASSERT_EQ(Form->PrevPresentationType(), Shown);
    Form->SetResourceTab(0);
    Form->SetResourceTab(4);
    Form->TabControl_ResourcesChange(Form->TabControl_Resources);
    EXPECT_EQ(Themes->LibrarySelection(), Kind);
  }
}

// A double click on a Bible: on the Bible the scripture list shows it goes live at once; when
// the click switched to another Bible it waits for that Bible's list, and the preview of the
// loaded list sends it live. The download entry (256) is no switch.
TEST_F(MainWindowTrees, ADoubleClickOnABibleGoesLiveAfterASwitchOnceLoaded) {
  TkvLibrarySelector* Bibles = PlaceBibles();
  auto Row = [&](int32_t Tag) {
    return Bibles->GetItemRect(Bibles->DataSource()->GetIndex(Bibles->RowIDConsts().RowIDFirstLibraryItem - Tag))
        .CenterPoint();
  };
  auto Press = [&](int32_t Tag) {
    const TPointF P = Row(Tag);
    Bibles->OnMouseDown(Bibles, TMouseButton::mbLeft, {}, P.X, P.Y);
  };
  Form->ScriptureSelector->SetLibraryID(3);

  struct TCase {
    const char* What;
    int32_t Tag;
    bool Changed;
  };
  const TCase Presses[] = {
      {"the Bible shown", 3, false}, {"another Bible", 5, true}, {"the download entry", 256, false}};
  for (const TCase& C : Presses) {
    Press(C.Tag);
    EXPECT_EQ(Form->ScriptureChanged(), C.Changed) << C.What;
  }

  // On the Bible shown the double click does not wait.
  ASSERT_TRUE(Bibles->OnDblClick);
  Bibles->SetLibrarySelection(3);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->ScriptureSelector->LibraryID() == 3; }));
  Press(3);
  Bibles->OnDblClick(Bibles);
  EXPECT_FALSE(Form->WantScriptureGoLive());
  // A press on another Bible, the switch to it, then the double click: it waits.
  Press(5);
  ASSERT_TRUE(Form->ScriptureChanged());
  Bibles->SetLibrarySelection(5);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->ScriptureSelector->LibraryID() == 5; }))
      << "the switch shows that Bible";
  Bibles->OnDblClick(Bibles);
  EXPECT_TRUE(Form->WantScriptureGoLive()) << "live only once the Bible is loaded";
}

// The download entry with no Bibles offered: the download search bar and the page that says
// the service did not answer, with the install-from-disk link, underlined under the pointer.
TEST_F(MainWindowTrees, TheDownloadEntryWithNoAnswerShowsTheOfflinePage) {
  TkvLibrarySelector* Bibles = PlaceBibles();
  Bibles->SetLibrarySelection(3);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->ScriptureSelector->LibraryID() == 3; }));
  EXPECT_TRUE(Form->SpeedButton_ScriptureViewSizer->Enabled());
  ASSERT_EQ(Form->ScriptureDownloadSelector->GetCount(), 0);
  Bibles->SetLibrarySelection(256);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->TabControl_Scriptures->TabIndex() == 1; }));
  EXPECT_EQ(Form->TabControl_ScriptureSearchLocatorBars->TabIndex(), 1);
  EXPECT_EQ(Form->TabControl_ScriptureDownload->TabIndex(), 0);
  EXPECT_FALSE(Form->SpeedButton_ScriptureViewSizer->Enabled());
  auto* Offline = dynamic_cast<TLabel*>(Form->FindComponent(u"Label_ScriptureDownloadOffline"));
  ASSERT_NE(Offline, nullptr);
  EXPECT_EQ(Offline->Text(), u"Unable to connect to server.  ");
  TLabel* Link = Form->Label_InstallFromDisk;
  ASSERT_NE(Link, nullptr);
  EXPECT_EQ(Link->Text(), u"Install Bibles from disk.");
  ASSERT_TRUE(Link->OnMouseEnter);
  for (bool Over : {true, false}) {
    if (Over)
      Link->OnMouseEnter(Link);
    else
      Link->OnMouseLeave(Link);
    EXPECT_EQ(Link->Font()->Style().Contains(fsUnderline), Over);
    EXPECT_EQ(Link->StyledSettings().Contains(TStyledSetting::Style), !Over);
  }
}

}  // namespace
