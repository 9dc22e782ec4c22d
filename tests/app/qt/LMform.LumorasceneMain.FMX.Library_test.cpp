// The main window's library panes under the Qt host on a fresh profile with real library
// databases: the deferred preview while a key is held in a list, the media list's focus
// rule, the spring-loaded resource tab buttons (on an injected timer clock), the scripture
// tab's setting, and the view-size icon thresholds.
#include <gtest/gtest.h>

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "FMX.TabControl.h"
#include "KV.PropertySet.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "ProfileWindowFixture.h"
#include "SongCorpus.h"
#include "System.UITypes.h"

namespace {

class MainWindowLibrary : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The profile (and its library) lasts for the test program: seeded once.
    Songs()->SetLibraryID(0);
    Songs()->RefreshDataInline(nullptr);
    if (Songs()->GetCount() == 0) {
      std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptSong);
      ASSERT_NE(DB, nullptr);
      songcorpus::InsertSongRows(*DB, 12);
      DB.reset();
      Songs()->RefreshDataInline(nullptr);
    }
    ASSERT_EQ(Songs()->GetCount(), 12);
    Form->SetResourceTab(0);
  }
  TkvSongSelector* Songs() { return Form->SongSelector; }
  TkvPresentation* Preview() { return Form->GetPreviewPresentation(); }
  String PreviewTitle() { return Preview() ? Preview()->Title() : String(); }
  String SongTitle(int32_t Index) {
    return Songs()->DataSource() ? songcorpus::MakeSong(int32_t(Songs()->DataSource()->GetRowID(Index))).Title
                                 : String();
  }
  void Key(uint16_t K, bool Up = false) {
    char16_t C = 0;
    if (Up)
      Songs()->KeyUp(K, C, {});
    else
      Songs()->KeyDown(K, C, {});
  }
};

// Ten Downs of a held key (auto-repeat: no key-up between them) move the selection ten rows
// without building a preview; the key-up builds the row the selection ended on.
TEST_F(MainWindowLibrary, DownHeldTenRowsBuildsOnceOnKeyUp) {
  Form->SetGoLiveContext(glcResource);
  Songs()->SetSelectedIndex(1);
  ASSERT_EQ(PreviewTitle(), SongTitle(1)) << "an unlocked selection change builds at once";
  TkvPresentation* First = Preview();
  const String FirstHash = Form->LastPrevHash();

  for (int32_t I = 1; I <= 10; ++I) {
    Key(vkDown);
    ASSERT_EQ(Songs()->SelectedIndex(), 1 + I);
    EXPECT_TRUE(Form->LockSongPreview());
    EXPECT_TRUE(Form->WantSongPreviewChanged());
    EXPECT_EQ(Preview(), First) << "row " << 1 + I << " built while the key was held";
    EXPECT_EQ(Form->LastPrevHash(), FirstHash);
  }
  Key(vkDown, true);
  EXPECT_FALSE(Form->LockSongPreview());
  EXPECT_FALSE(Form->WantSongPreviewChanged());
  EXPECT_EQ(PreviewTitle(), SongTitle(11));
  EXPECT_NE(Form->LastPrevHash(), FirstHash);
}

// A mouse-up ends a held key's lock but does not replay the held-back change; the next
// selection change builds again.
TEST_F(MainWindowLibrary, AMouseUpReplaysNothing) {
  Form->SetGoLiveContext(glcResource);
  Songs()->SetSelectedIndex(1);
  TkvPresentation* First = Preview();
  ASSERT_NE(First, nullptr);
  Key(vkDown);
  ASSERT_TRUE(Form->LockSongPreview());
  Form->SongSelectorMouseUp(Songs(), mbLeft, {}, 0, 0);
  EXPECT_FALSE(Form->LockSongPreview());
  EXPECT_EQ(Preview(), First);
  Songs()->SetSelectedIndex(5);
  EXPECT_EQ(PreviewTitle(), SongTitle(5));
}

// The keys that leave the lock alone; any other key locks (and keeps its code).
TEST_F(MainWindowLibrary, ModifierAndDeleteKeysDoNotLock) {
  struct TCase {
    uint16_t Key;
    bool Locks;
    uint16_t After;
  };
  const TCase Cases[] = {{16, false, 16}, {17, false, 17}, {18, false, 18}, {46, false, 46},
                         {vkDown, true, vkDown}, {u'A', true, u'A'}, {0, true, 0}};
  for (const TCase& C : Cases) {
    uint16_t K = C.Key;
    char16_t Ch = 0;
    Form->SongSelectorKeyDown(Songs(), K, Ch, {});
    EXPECT_EQ(Form->LockSongPreview(), C.Locks) << C.Key;
    EXPECT_EQ(K, C.After) << C.Key;
    uint16_t Up = C.Key;
    Form->SongSelectorKeyUp(Songs(), Up, Ch, {});
    EXPECT_FALSE(Form->LockSongPreview());
  }
}

// A selection change of the media list builds the preview only while the media tree or the
// list has the focus.
TEST_F(MainWindowLibrary, AMediaSelectionWithoutFocusBuildsNothing) {
  Form->SetResourceTab(2);
  Form->SetGoLiveContext(glcResource);
  TkvFileSelector* Media = Form->MediaSelector;
  Media->SetLibraryID(mtImage);
  Media->RefreshDataInline(nullptr);
  if (Media->GetCount() == 0) {
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptVideo);
    ASSERT_NE(DB, nullptr);
    songcorpus::InsertMediaRows(*DB, 10);
    DB.reset();
    Media->RefreshDataInline(nullptr);
  }
  ASSERT_GT(Media->GetCount(), 1);
  Form->ClearLastPrevHash();
  const String Before = Form->LastPrevHash();

  ASSERT_FALSE(Media->IsFocused());
  Media->SetSelectedIndex(1);
  EXPECT_EQ(Form->LastPrevResourceType(), rNone) << "no focus: nothing previewed";
  EXPECT_EQ(Form->LastPrevHash(), Before);

  Form->Show();
  Media->SetFocus();
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Media->IsFocused(); }));
  Media->SetSelectedIndex(2);
  EXPECT_EQ(Form->LastPrevResourceType(), rImage) << "with the focus the item is previewed";
  EXPECT_NE(Form->LastPrevHash(), Before);
}

// The spring-loaded tab buttons on an injected timer clock: a drag resting 500 ms on the
// Media button switches to its tab; 499 ms does not, nor does a pointer that moved off the
// button before the timer fired.
TEST_F(MainWindowLibrary, ADragHeld500MsOverTheMediaTabSwitchesShorterNot) {
  TPlatformServices& S = TPlatformServices::Current();
  Ref<IFMXTimerService> RealTimers = S.GetPlatformService<IFMXTimerService>();
  Ref<IFMXMouseService> RealMouse = S.GetPlatformService<IFMXMouseService>();
  Ref<TFakeTimerService> Timers(new TFakeTimerService());
  Ref<TFakeMouseService> Mouse(new TFakeMouseService());
  S.RemovePlatformService<IFMXTimerService>();
  S.RemovePlatformService<IFMXMouseService>();
  S.AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  S.AddPlatformService<IFMXMouseService>(Ref<IFMXMouseService>(Mouse.get()));
  struct TRestore {
    TPlatformServices& S;
    Ref<IFMXTimerService> T;
    Ref<IFMXMouseService> M;
    ~TRestore() {
      S.RemovePlatformService<IFMXTimerService>();
      S.RemovePlatformService<IFMXMouseService>();
      S.AddPlatformService<IFMXTimerService>(T);
      S.AddPlatformService<IFMXMouseService>(M);
    }
  } Restore{S, RealTimers, RealMouse};

  TTimer* Timer = Form->Timer_ResourceSelectionChange;
  EXPECT_EQ(Timer->Interval(), 500u);
  auto Centre = [](TControl* C) { return C->LocalToScreen(TPointF(C->Width() / 2, C->Height() / 2)); };
  // What the tab buttons' drag-over does: remember the button, restart the timer.
  auto DragOver = [&](TkvSpeedButton* Button) {
    Form->SetResourceLastControl(Button);
    Timer->SetEnabled(false);
    Timer->SetEnabled(true);
  };

  Mouse->MousePos = Centre(Form->Button_Media);
  DragOver(Form->Button_Media);
  Timers->Advance(499);
  EXPECT_EQ(Form->GetResourceTab(), 0) << "499 ms is not enough";
  Timers->Advance(1);
  EXPECT_EQ(Form->GetResourceTab(), 2);
  EXPECT_FALSE(Timer->Enabled());
  EXPECT_EQ(Form->ResourceLastControl(), nullptr);

  // Resting on Presentations, then the pointer leaves for the Songs button before 500 ms.
  Mouse->MousePos = Centre(Form->Button_Presentations);
  DragOver(Form->Button_Presentations);
  Timers->Advance(300);
  Mouse->MousePos = Centre(Form->Button_Songs);
  Timers->Advance(200);
  EXPECT_EQ(Form->GetResourceTab(), 2) << "the pointer left the button before the time";
  EXPECT_EQ(Form->ResourceLastControl(), nullptr);
}

// "Scriptures_Enabled" off while the scripture tab shows: the songs tab comes back, the
// button hides and the next go-live comes from the library; on again shows it beside Songs.
TEST_F(MainWindowLibrary, ScripturesOffHidesTheTabAndMovesToSongs) {
  TkvPropertySet* U = GetOptions()->UserSettings();
  auto SetEnabled = [&](bool Value) {
    U->Field(u"User_Settings", u"Scriptures_Enabled", true, dtBoolean)->SetAsBoolean(Value);
    Form->UpdateScriptureTabVisibility();
  };
  Form->SetResourceTab(1);
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_TRUE(Form->Button_Scripture->Visible());
  SetEnabled(false);
  EXPECT_FALSE(Form->Button_Scripture->Visible());
  EXPECT_EQ(Form->GetResourceTab(), 0);
  EXPECT_TRUE(Form->Button_Songs->IsSelected());
  EXPECT_EQ(Form->GoLiveContext(), glcResource);

  SetEnabled(true);
  EXPECT_TRUE(Form->Button_Scripture->Visible());
  // Placed just right of Songs (the left alignment then closes the one-pixel overlap).
  EXPECT_NEAR(Form->Button_Scripture->Position()->X(), GetOuterRight(Form->Button_Songs), 1.0f);
  U->Remove(u"User_Settings", u"Scriptures_Enabled");
}

// The library lists' icon table, the thresholds 20/21/81 among its rows; a media zoom shows
// its icon on the media view-size button and checks the view menu's entry of that zoom.
TEST_F(MainWindowLibrary, ViewSizeIconThresholds) {
  const std::pair<int32_t, int32_t> Rows[] = {{-1, 4}, {-2, 5}, {0, 3},  {20, 3}, {21, 2}, {45, 2},
                                              {46, 1}, {80, 1}, {81, 0}, {100, 0}};
  for (auto [Zoom, Icon] : Rows) EXPECT_EQ(TFormLumorasceneMain::LibraryViewSizeIcon(Zoom), Icon) << Zoom;

  ASSERT_NE(Form->SpeedButton_MediaViewSizer, nullptr);
  ASSERT_NE(Form->PopupMenu_MediaViews, nullptr);
  const std::pair<int32_t, const char16_t*> Shown[] = {{20, u"view_list"}, {21, u"view_small"}, {81, u"view_large"}};
  for (auto [Zoom, Name] : Shown) {
    Form->MediaSelector->SetUserZoom(Zoom);
    Form->UpdateMediaViewSizer();
    EXPECT_EQ(Form->SpeedButton_MediaViewSizer->PictureHelper()->ImageName(), Name) << Zoom;
  }
  Form->MediaSelector->SetUserZoom(63);
  Form->UpdateMediaViewSizer();
  int32_t Checked = 0;
  for (int32_t I = 0; I < Form->PopupMenu_MediaViews->ItemsCount(); ++I)
    if (auto* Item = dynamic_cast<TMenuItem*>(Form->PopupMenu_MediaViews->Items(I)); Item && Item->IsChecked()) {
      ++Checked;
      EXPECT_EQ(Item->Tag(), 63);
    }
  EXPECT_EQ(Checked, 1);
}

}  // namespace

namespace {

// A slide list's page and view-size icon: the ledger view is page 0 with the list icon, the
// thumbnails page 1 with the icon of the list's zoom; in the resource-preview mode the
// preview list keeps its page and only its icon follows.
TEST_F(MainWindowLibrary, ApplySlideListViewSwitchesPagesAndIcons) {
  TTabControl* Tabs = Form->TabControl_PreviewSelector;
  TkvSlideSelector* List = Form->SlideSelector_Prev;
  TkvSpeedButton* Button = Form->ToolButton_PrevSelectorViewSizer;
  ASSERT_NE(Button, nullptr);
  auto Apply = [&](bool IsPreview, bool Ledger) {
    Form->ApplySlideListView(IsPreview, IsPreview ? Tabs : Form->TabControl_LiveSelector,
                             IsPreview ? List : Form->SlideSelector_Live,
                             IsPreview ? Button : Form->ToolButton_LiveSelectorViewSizer,
                             IsPreview ? Form->Frame_PrevOutlineView : Form->Frame_LiveOutlineView, Ledger);
  };
  struct TCase {
    int32_t Zoom;
    bool Ledger;
    int32_t Page;
    const char16_t* Icon;
  };
  const TCase Cases[] = {{50, true, 0, u"view_list"},    {33, false, 1, u"view_small"},
                         {34, false, 1, u"view_medium"}, {66, false, 1, u"view_medium"},
                         {67, false, 1, u"view_large"}};
  for (const TCase& C : Cases) {
    List->SetUserZoom(C.Zoom);
    Apply(true, C.Ledger);
    EXPECT_EQ(Tabs->TabIndex(), C.Page) << C.Zoom;
    EXPECT_EQ(Button->PictureHelper()->ImageName(), C.Icon) << C.Zoom;
  }
  Apply(false, true);
  EXPECT_EQ(Form->TabControl_LiveSelector->TabIndex(), 0);
  EXPECT_EQ(Form->ToolButton_LiveSelectorViewSizer->PictureHelper()->ImageName(), u"view_list");
  Apply(false, false);
  EXPECT_EQ(Form->TabControl_LiveSelector->TabIndex(), 1);
}

}  // namespace
