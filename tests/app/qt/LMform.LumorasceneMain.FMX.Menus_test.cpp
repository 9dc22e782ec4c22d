// The main window's tool buttons and the menus prepared as they open, under the Qt host on a
// fresh profile with real library databases and the three output windows: the live preview's
// output selector, the theme, media and presentation item menus, the alerts popup (one at a
// time, its state stored), the remote-devices popup's sequence, the demo-data check, changed
// compatibility fonts reaching the outline views, and opening schedules (a modal window
// refuses, a recent entry with "&&" opens the file with one "&").
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FMX.Menus.h"
#include "GoLiveFixture.h"
#include "LMform.LumorasceneMain.FMX.Hook.h"
#include "KV.Utils.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.Alerts.Front.h"
#include "LM.Database.h"
#include "LM.Options.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.AlertsList.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "SongCorpus.h"
#include "System.Actions.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;
using lmrtest::TProfileWindowDlg;

// The texts of Menu's top-level entries that are visible, separators included.
std::vector<String> VisibleEntries(TPopupMenu* Menu) {
  std::vector<String> Out;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (TMenuItem* M = Menu->Items(I); M->Visible()) Out.push_back(M->Text());
  return Out;
}

std::vector<String> CheckedEntries(TPopupMenu* Menu) {
  std::vector<String> Out;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (TMenuItem* M = Menu->Items(I); M->Visible() && M->IsChecked()) Out.push_back(M->Text());
  return Out;
}

// Opens Menu the way a click opens it (its OnPopup runs first).
void Prepare(TPopupMenu* Menu) {
  ASSERT_TRUE(Menu->OnPopup);
  Menu->OnPopup(Menu);
}

void SaveWidget(QWidget* W, const std::string& Name) {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "layout";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(W->grab().toImage().save(QString::fromStdString((Dir / Name).string())));
}

// The visible top-level window that is not one of Known: the open menu's.
QWidget* OpenPopupWidget(const std::vector<QWidget*>& Known) {
  QWidget* Best = nullptr;
  for (QWidget* W : QApplication::topLevelWidgets()) {
    if (!W->isVisible() || std::find(Known.begin(), Known.end(), W) != Known.end()) continue;
    if (!Best || W->width() * W->height() < Best->width() * Best->height()) Best = W;
  }
  return Best;
}

// Opens Menu at the screen point of Anchor's bottom left, saves the picture of the open menu
// as Name and closes it; true when a picture was taken.
bool SaveOpenMenu(TPopupMenu* Menu, TControl* Anchor, QWidget* Main, const std::string& Name) {
  bool Grabbed = false;
  QObject Guard;
  QTimer::singleShot(150, &Guard, [&] {
    if (QWidget* P = OpenPopupWidget({Main})) {
      SaveWidget(P, Name);
      Grabbed = true;
    }
    Menu->CloseMenu();
  });
  const TPointF At = Anchor->LocalToScreen(TPointF(0, Anchor->Height()));
  Menu->Popup(At.X, At.Y);
  return Grabbed;
}

class MainWindowMenus : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    if (HasFatalFailure()) return;
    W = Shown(Form);
  }
  void TearDown() override {
    Form->SetAltEnabled(false);
    Form->SetFoldBackEnabled(false);
    RegisterAlertsFront(nullptr);
    lmrtest::GoLiveTest::TearDown();
    RegisterCloudFront(nullptr);
  }
  // The media list on the image kind, seeded once for the test program.
  TkvFileSelector* ImageList() {
    TkvFileSelector* Media = Form->MediaSelector;
    Form->SetResourceTab(2);
    Media->SetLibraryID(mtImage);
    Media->RefreshDataInline(nullptr);
    if (Media->GetCount() == 0) {
      std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptVideo);
      EXPECT_NE(DB, nullptr);
      if (DB) songcorpus::InsertMediaRows(*DB, 10);
      DB.reset();
      Media->RefreshDataInline(nullptr);
    }
    return Media;
  }
  // A song theme of the library selected alone in the theme list; its row.
  int64_t SelectSongTheme(const String& Title) {
    const int64_t Theme = AddSongTheme(Title);
    EXPECT_GT(Theme, 0);
    TkvPresentationSelector* Themes = Form->ThemeSelector;
    Form->SetResourceTab(4);
    Themes->SetLibraryID(ptSongTheme);
    Themes->RefreshDataInline(nullptr);
    EXPECT_TRUE(RunUntil([&] { return Themes->DataSource() && Themes->DataSource()->GetIndex(Theme) > 0; }));
    Themes->SetSelectedIndex(Themes->DataSource()->GetIndex(Theme));
    EXPECT_TRUE(RunUntil([&] { return Themes->SelectedPresentationType() == ptSongTheme; }));
    return Theme;
  }
  // A saved, closed schedule file in a folder of the test's own.
  String SavedSchedule(const std::string& Name) {
    TkvScheduleSelector* S = Form->ScheduleSelector;
    // The file builder's checks of an earlier test's media rows run out first, while no
    // schedule is open: a check that reaches a schedule being saved waits on its database.
    RunUntil([] { return false; }, 1000);
    const String Path = UTF8ToUTF16(lmrtest::MakeTempDir("menus") + "/" + Name);
    EXPECT_TRUE(S->CreateNewSchedule());
    EXPECT_TRUE(S->SaveScheduleAs(Path, false));
    EXPECT_TRUE(S->CloseSchedule());
    return Path;
  }

  // The live output's normal global theme.
  static TkvPresentation* Global() { return lmrtest::ProfileWindowTest::Live(); }

  QWidget* W = nullptr;
};

// The output selector shows the alternate and fold-back entries only while those outputs are
// on (the separator goes with them); the entry chosen is the only one checked when the menu
// opens again, and the output button names it.
TEST_F(MainWindowMenus, TheOutputSelectorFollowsTheOutputsAndTheChoice) {
  TPopupMenu* Menu = Form->PopupMenu_Outputs;
  struct TCase {
    bool Alt, FoldBack;
    std::vector<String> Visible;
  };
  const TCase Cases[] = {
      {false, false, {u"Live Output"}},
      {true, false, {u"Live Output", u"-", u"Alternate Output"}},
      {false, true, {u"Live Output", u"-", u"FoldBack Output"}},
      {true, true, {u"Live Output", u"-", u"Alternate Output", u"FoldBack Output"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "alt " << C.Alt << " fold-back " << C.FoldBack);
    Form->SetAltEnabled(C.Alt);
    Form->SetFoldBackEnabled(C.FoldBack);
    Prepare(Menu);
    EXPECT_EQ(VisibleEntries(Menu), C.Visible);
  }

  // Both outputs on: each choice, then the menu opened again.
  struct TChoice {
    TMenuItem* Item;
    bool Alt, FoldBack;
    String Button;
  };
  const TChoice Choices[] = {
      {Form->MenuItem_FoldBackOutput, false, true, u"Foldback Output"},
      {Form->MenuItem_AltOutput, true, false, u"Alternate Output"},
      {Form->MenuItem_LiveOutput, false, false, u"Live Output"},
  };
  for (const TChoice& C : Choices) {
    SCOPED_TRACE(UTF16ToUTF8(C.Item->Text()));
    C.Item->Click();
    EXPECT_EQ(Form->PreviewingAlt(), C.Alt);
    EXPECT_EQ(Form->PreviewingFoldBack(), C.FoldBack);
    EXPECT_EQ(Form->ToolButton_LiveFoldBackOuputSelect->Text(), C.Button);
    Prepare(Menu);
    EXPECT_EQ(CheckedEntries(Menu), std::vector<String>{C.Item->Text()});
  }

  // The fold-back output switched off while it was previewed: the live entry is checked.
  Form->MenuItem_FoldBackOutput->Click();
  Form->SetFoldBackEnabled(false);
  Prepare(Menu);
  EXPECT_EQ(CheckedEntries(Menu), std::vector<String>{u"Live Output"});

  // The selector as the operator sees it, opened from its button.
  Form->SetFoldBackEnabled(true);
  Form->MenuItem_AltOutput->Click();
  EXPECT_TRUE(SaveOpenMenu(Menu, Form->ToolButton_LiveFoldBackOuputSelect, W, "output-selector-menu.png"));
}

// The theme menu by the selected theme: a song theme takes the song-theme edit and set-as
// actions, checked when the live theme's song default names that row as a library theme; the
// alternate set-as entry shows only while the alternate output is on.
TEST_F(MainWindowMenus, TheThemeMenuTakesTheKindsActionsAndHidesTheAlternateEntryWhileItIsOff) {
  const int64_t Theme = SelectSongTheme(u"Menu Theme");
  TPopupMenu* Menu = Form->PopupMenu_ThemeItemAction;
  TkvPresentation* LiveTheme = Global();
  LiveTheme->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"ID", dtInt64,
                                         Variant(static_cast<long long>(Theme)));
  struct TCase {
    const char* What;
    bool Alt;
    int32_t FileType;  // stored with the row
    bool Checked;
  };
  const TCase Cases[] = {
      {"alternate off, the row stored as a library theme", false, int32_t(ptTheme), true},
      {"alternate on, the row stored as a library theme", true, int32_t(ptTheme), true},
      {"the row stored with another type", false, int32_t(ptPresentation), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    LiveTheme->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"FileType", dtInt, Variant(C.FileType));
    Form->SetAltEnabled(C.Alt);
    Prepare(Menu);
    EXPECT_EQ(Form->MenuItem_EditThemeItem->Action(), Form->Action_ResourceSongThemeEdit);
    EXPECT_EQ(Form->MItem_ThemeSetAsDefault->Action(), Form->Action_ResourceThemeSetAsSongTheme);
    EXPECT_EQ(Form->Action_ResourceThemeSetAsSongTheme->Checked(), C.Checked);
    EXPECT_EQ(Form->MItem_ThemeSetAsDefault->IsChecked(), C.Checked);
    EXPECT_EQ(Form->MItem_ThemeSetAsAltDefault->Visible(), C.Alt);
    if (C.Alt) {
      EXPECT_EQ(Form->MItem_ThemeSetAsAltDefault->Action(), Form->Action_ResourceThemeSetAsAltSongTheme);
    }
    EXPECT_TRUE(Form->Action_ResourceThemeDelete->Enabled());
    EXPECT_EQ(Form->MenuItem_EditThemeItem->Enabled(), Form->ThemeSelector->CanEdit());
  }

  // The menu as the operator sees it, the alternate output on.
  Form->SetAltEnabled(true);
  EXPECT_TRUE(SaveOpenMenu(Menu, Form->ToolButton_ResourceGoLive, W, "theme-item-menu.png"));

  // The new-theme entries of both menus follow the kind chosen in the theme tree; with none
  // chosen, the general new-theme action.
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(Form->ThemeLibrary);
  ASSERT_NE(Tree, nullptr);
  struct TNewCase {
    int32_t Selection;  // the tree's library item by its theme type, -1 none
    TCustomAction* Action;
    const char16_t* Text;
  };
  const TNewCase NewCases[] = {
      {int32_t(ptSongTheme), Form->Action_ResourceSongThemeNew, u"&New Song Theme..."},
      {int32_t(ptScriptureTheme), Form->Action_ResourceScriptureThemeNew, u"&New Scripture Theme..."},
      {-1, Form->Action_ResourceThemeNew, u"&New Theme..."},
  };
  for (const TNewCase& C : NewCases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    if (C.Selection >= 0)
      Tree->SetLibrarySelection(C.Selection);
    else
      Tree->SetSelectedIndex(0);
    Prepare(Form->PopupMenu_AddTheme);
    Prepare(Menu);
    EXPECT_EQ(Form->MenuItem_NewThemeItem->Action(), C.Action);
    EXPECT_EQ(Form->MenuItem_NewThemeItem->Text(), C.Text);
    EXPECT_EQ(Form->MenuItem_AddThemeItem->Action(), C.Action);
  }

  // Nothing selected: no delete, and the general edit and set-as entries (set-as off).
  Form->ThemeSelector->SetSelectedIndex(0);
  Prepare(Menu);
  EXPECT_FALSE(Form->Action_ResourceThemeDelete->Enabled());
  EXPECT_EQ(Form->MenuItem_EditThemeItem->Action(), Form->Action_ResourceThemeEdit);
  EXPECT_EQ(Form->MItem_ThemeSetAsDefault->Action(), Form->Action_ResourceThemeSetAs);
  EXPECT_FALSE(Form->Action_ResourceThemeSetAs->Enabled());
  EXPECT_FALSE(Form->MenuItem_EditThemeItem->Enabled());
}

// The generic media menu: with other than one media item selected the edit entry reads
// "&Edit...", has no action and is off; with one image it takes the image edit action and is
// on. The set-as entries need exactly one item that is not audio or a DVD.
TEST_F(MainWindowMenus, TheMediaMenusFollowTheSelection) {
  TkvFileSelector* Media = ImageList();
  ASSERT_GT(Media->GetCount(), 1);
  TPopupMenu* Generic = Form->PopupMenu_GenericMediaItemAction;
  TMenuItem* Edit = Form->MenuItem_EditResourceItem;

  Media->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return Media->SelectedCount() == 1 && Media->SelectedMediaType() == mtImage; }));
  Prepare(Generic);
  EXPECT_EQ(Edit->Action(), Form->Action_ResourceImageEdit);
  EXPECT_EQ(Edit->Text(), Form->Action_ResourceImageEdit->Caption());
  EXPECT_TRUE(Edit->Enabled());
  EXPECT_TRUE(Form->MItem_GenericMediaSetAs->Enabled());
  EXPECT_TRUE(Form->Action_ResourceMediaSetAsLogoBK->Enabled());

  Media->SetSelected(2, true);
  ASSERT_TRUE(RunUntil([&] { return Media->SelectedCount() == 2; }));
  Prepare(Generic);
  EXPECT_EQ(Edit->Text(), u"&Edit...");
  EXPECT_EQ(Edit->Action(), nullptr);
  EXPECT_FALSE(Edit->Enabled());
  EXPECT_FALSE(Form->MItem_GenericMediaSetAs->Enabled());
  EXPECT_FALSE(Form->Action_ResourceMediaSetAsLogoBK->Enabled());

  // The image menu: copying takes any selection, the logo background exactly one; the logo
  // entry is checked when the live theme's logo background is this image.
  TPopupMenu* Image = Form->PopupMenu_ImageMediaItemAction;
  Prepare(Image);
  EXPECT_TRUE(Form->Action_CopyToTheme->Enabled());
  EXPECT_FALSE(Form->Action_ResourceMediaSetAsLogoBK->Enabled());
  Media->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return Media->SelectedCount() == 1; }));
  const int64_t Row = TFormLumorasceneMain::FocusedRowID(Media);
  ASSERT_GT(Row, 0);
  Global()->SetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"ID", dtInt64, Variant(static_cast<long long>(Row)));
  Global()->SetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"FileType", dtInt, Variant(int32_t(ptImage)));
  Prepare(Image);
  EXPECT_TRUE(Form->Action_ResourceMediaSetAsLogoBK->Enabled());
  EXPECT_TRUE(Form->Action_ResourceMediaSetAsLogoBK->Checked());
  Global()->SetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"FileType", dtInt, Variant(int32_t(ptVideo)));
  Prepare(Image);
  EXPECT_FALSE(Form->Action_ResourceMediaSetAsLogoBK->Checked()) << "the row of another kind";

  // Nothing selected: nothing to copy.
  Media->SetSelectedIndex(0);
  Prepare(Image);
  EXPECT_FALSE(Form->Action_CopyToTheme->Enabled());
}

// One alerts popup at a time: asking again while it is open opens no second one; closing it
// stores its last tab in the user settings and frees it. Without the alert windows in the
// program nothing opens.
TEST_F(MainWindowMenus, OneAlertsPopupAtATimeAndItsTabIsStored) {
  Form->ShowAlertsPopup(apfDontCare);
  EXPECT_EQ(Form->Frame_AlertsList, nullptr) << "no alert windows: nothing opens";

  RegisterAlertWindowsFront();
  auto Popups = [&] {
    int32_t N = 0;
    for (int32_t I = 0; I < Form->ComponentCount(); ++I)
      if (dynamic_cast<TFrame_AlertsList*>(Form->Components(I))) ++N;
    return N;
  };
  int32_t WhileOpen = -1, AfterSecond = -1;
  bool SecondOpened = false;
  QObject Guard;  // no timer outlives the test
  QTimer::singleShot(150, &Guard, [&] {
    auto* Open = dynamic_cast<TFrame_AlertsList*>(Form->Frame_AlertsList);
    WhileOpen = Popups();
    // Later: a second popup that did open is closed, then the first one, on its second tab.
    QTimer::singleShot(150, &Guard, [&, Open] {
      for (int32_t I = 0; I < Form->ComponentCount(); ++I)
        if (auto* P = dynamic_cast<TFrame_AlertsList*>(Form->Components(I)); P && P != Open) {
          SecondOpened = true;
          P->SetPopupResult(mrCancel);
        }
      if (Open) {
        Open->SetLastAlertTab(1);
        Open->SetPopupResult(mrCancel);
      }
    });
    Form->ShowAlertsPopup(apfFoldback);  // an alert action while it is open
    AfterSecond = Popups();
  });
  Form->ShowAlertsPopup(apfDontCare);
  EXPECT_EQ(WhileOpen, 1);
  EXPECT_FALSE(SecondOpened);
  EXPECT_EQ(AfterSecond, 1);
  EXPECT_EQ(Form->Frame_AlertsList, nullptr);
  EXPECT_EQ(Popups(), 0);
  EXPECT_EQ(Global()->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"LastAlertTab").AsInteger(), 1);

  // Opened again without a focus of its own, it starts on the stored tab.
  int32_t Reopened = -1;
  QTimer::singleShot(150, &Guard, [&] {
    if (auto* Open = dynamic_cast<TFrame_AlertsList*>(Form->Frame_AlertsList)) {
      Reopened = Open->LastAlertTab();
      Open->SetPopupResult(mrCancel);
    }
  });
  Form->ShowAlertsPopup(apfDontCare);
  EXPECT_EQ(Reopened, 1);
}

// Opening a schedule: while another window is modal the file is refused with a message and the
// schedule list stays as it was; otherwise it opens and goes to the top of the recent lists.
TEST_F(MainWindowMenus, AModalWindowRefusesToOpenASchedule) {
  const String Path = SavedSchedule("modal.lmsx");
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_FALSE(S->Active());

  TProfileWindowDlg::Messages.clear();
  TCommonCustomForm* Modal = NewForm();
  QTimer::singleShot(150, [&] {
    Form->OpenScheduleFile(Path);
    Modal->SetModalResult(mrCancel);
  });
  Modal->ShowModal();
  ASSERT_EQ(TProfileWindowDlg::Messages.size(), 1u);
  EXPECT_EQ(TProfileWindowDlg::Messages[0], u"Please close the active window before trying to load a Schedule.");
  EXPECT_FALSE(S->Active());
  EXPECT_NE(S->FileName(), Path);

  TProfileWindowDlg::Messages.clear();
  Form->OpenScheduleFile(Path);
  EXPECT_TRUE(S->Active());
  EXPECT_EQ(S->FileName(), Path);
  EXPECT_TRUE(TProfileWindowDlg::Messages.empty());
  ASSERT_GT(Form->MItem_Reopen->ItemsCount(), 0);
  EXPECT_EQ(Form->MItem_Reopen->Items(0)->Text(), Path);
}

// A recent entry whose file name holds "&" shows it doubled and opens the file with one.
TEST_F(MainWindowMenus, ARecentEntryWithADoubledAmpersandOpensTheFile) {
  const String Path = SavedSchedule("Praise & Worship.lmsx");
  Form->AddToReopenList(Path);
  ASSERT_GT(Form->MItem_Reopen->ItemsCount(), 0);
  TMenuItem* Entry = Form->MItem_Reopen->Items(0);
  ASSERT_NE(Entry->Text().find(u"&&"), String::npos);
  Entry->Click();
  EXPECT_TRUE(Form->ScheduleSelector->Active());
  EXPECT_EQ(Form->ScheduleSelector->FileName(), Path);
}

}  // namespace

namespace {

// The remote server and MIDI controls as the remote-devices popup would leave them: what the
// popup changed, and what the window did with it and when.
struct TRemotePopupLog {
  bool ClientsChanged = false;
  bool MidiChanged = false;
  bool Throws = false;
  String ToEdit;
  int32_t TagDuring = -1;
  bool InPopupDuring = false;
  int32_t ClientSaves = 0, MidiSaves = 0, Locks = 0, Unlocks = 0;
  std::vector<String> Configured;
  bool ConfiguredWhileOpen = false;
};
TRemotePopupLog* Log = nullptr;
TFormLumorasceneMain* Window = nullptr;

class TPopupRemoteFront : public lmrtest::TRecordingRemoteFront {
 public:
  void Lock() override { ++Log->Locks; }
  void UnLock() override { ++Log->Unlocks; }
  int64_t NonPairedRev() override { return 7; }
  bool PopupRemote(TControl* Anchor) override {
    EXPECT_EQ(Anchor, Window->ToolButton_Remote);
    Log->TagDuring = int32_t(Window->ToolButton_Remote->Tag());
    Log->InPopupDuring = Window->InRemotePopup();
    if (Log->Throws) throw Exception(u"popup failed");
    return Log->ClientsChanged;
  }
  void SaveClients() override { ++Log->ClientSaves; }
};

class TPopupMidiFront : public IlmMidiFront {
 public:
  int32_t LoadMidiControls() override { return 0; }
  void FreeMidiControls() override {}
  bool ResetChanged() override { return std::exchange(Log->MidiChanged, false); }
  void SaveControls() override { ++Log->MidiSaves; }
  String TakeControlToEdit() override { return std::exchange(Log->ToEdit, String()); }
  bool ConfigureMidiControl(const String& ClientUID) override {
    Log->Configured.push_back(ClientUID);
    Log->ConfiguredWhileOpen = Window->InRemotePopup();
    return true;
  }
};

class MainWindowRemotePopup : public MainWindowMenus {
 protected:
  void SetUp() override {
    Log = &L;
    RegisterMidiFront(std::make_unique<TPopupMidiFront>());
    MainWindowMenus::SetUp();
    Window = Form;
  }
  void TearDown() override {
    MainWindowMenus::TearDown();
    RegisterMidiFront(nullptr);
    Window = nullptr;
    Log = nullptr;
  }
  std::unique_ptr<IlmRemoteControlFront> MakeRemoteFront() override { return std::make_unique<TPopupRemoteFront>(); }
  TRemotePopupLog L;
};

// What is saved after the popup follows what it changed; the button's tag is 1 only while it
// is open; the non-paired revision is read under the server's lock; a MIDI control asked for
// gets its dialog after the popup has closed, from the main loop.
TEST_F(MainWindowRemotePopup, WhatThePopupChangedIsSavedAndTheMidiDialogFollowsIt) {
  struct TCase {
    bool Clients, Midi;
    const char16_t* ToEdit;
  };
  const TCase Cases[] = {{false, false, u""}, {true, false, u""}, {false, true, u"midi-1"}, {true, true, u"midi-2"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "clients " << C.Clients << " midi " << C.Midi);
    L = TRemotePopupLog{};
    L.ClientsChanged = C.Clients;
    L.MidiChanged = C.Midi;
    L.ToEdit = C.ToEdit;
    Form->SetRSLastNonPairedRev(0);
    Form->ToolButton_RemoteSelect(nullptr);
    EXPECT_EQ(L.TagDuring, 1);
    EXPECT_TRUE(L.InPopupDuring);
    EXPECT_FALSE(Form->InRemotePopup());
    EXPECT_EQ(Form->ToolButton_Remote->Tag(), 0);
    EXPECT_EQ(L.ClientSaves, C.Clients ? 1 : 0);
    EXPECT_EQ(L.MidiSaves, C.Midi ? 1 : 0);
    EXPECT_EQ(Form->RSLastNonPairedRev(), 7);
    EXPECT_GT(L.Locks, 0);
    EXPECT_EQ(L.Locks, L.Unlocks);
    EXPECT_TRUE(L.Configured.empty()) << "not before the main loop runs";
    const bool WantDialog = C.ToEdit[0] != 0;
    if (WantDialog) {
      EXPECT_TRUE(RunUntil([&] { return !L.Configured.empty(); }));
      EXPECT_EQ(L.Configured, std::vector<String>{C.ToEdit});
      EXPECT_FALSE(L.ConfiguredWhileOpen);
    } else {
      RunUntil([] { return false; }, 50);
      EXPECT_TRUE(L.Configured.empty());
    }
  }
}

// A popup that fails still leaves the popup state cleared and the button's tag back at 0.
TEST_F(MainWindowRemotePopup, AFailingPopupClearsItsState) {
  L.Throws = true;
  L.ClientsChanged = true;
  EXPECT_THROW(Form->ToolButton_RemoteSelect(nullptr), Exception);
  EXPECT_FALSE(Form->InRemotePopup());
  EXPECT_EQ(Form->ToolButton_Remote->Tag(), 0);
  EXPECT_EQ(L.ClientSaves, 0);
  EXPECT_EQ(L.Locks, L.Unlocks);
}

}  // namespace

namespace {

// The demo package's dialog: records the checks asked for and keeps the procedure to run
// when the data changed; the rest as without a cloud browser.
class TDemoCloudFront : public IlmCloudFront {
 public:
  static inline std::vector<bool> Checks;
  static inline std::function<void()> OnDataChanged;
  void Init() override {}
  void StartFileDownloads(std::function<void()> OnDone) override {
    if (OnDone) TThread::ForceQueue(nullptr, std::move(OnDone));
  }
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()>) override {}
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
  bool CheckForDemoData(bool IsManual, std::function<void()> Done) override {
    Checks.push_back(IsManual);
    OnDataChanged = std::move(Done);
    return true;
  }
};

// The deferred demo-data check runs the dialog's check unasked; when the dialog changed the
// data, the song, media, presentation and theme lists are refreshed.
TEST_F(MainWindowMenus, TheDemoDataCheckRefreshesTheListsWhenTheDataChanged) {
  TDemoCloudFront::Checks.clear();
  TDemoCloudFront::OnDataChanged = nullptr;
  RegisterCloudFront(std::make_unique<TDemoCloudFront>());
  TkvMsgHandler::PostMessage(Form->MsgHandle(), LM_MAIN_COMMAND, 1, 0);
  ASSERT_TRUE(RunUntil([] { return !TDemoCloudFront::Checks.empty(); }));
  EXPECT_EQ(TDemoCloudFront::Checks, std::vector<bool>{false});
  Form->RunCheckForDemoData(true);
  EXPECT_EQ(TDemoCloudFront::Checks, (std::vector<bool>{false, true}));

  // The four lists settled first (the refreshes the start-up asked for have run), then each
  // counts the data it is handed from here on.
  TkvBaseSelector* Lists[] = {Form->SongSelector, Form->MediaSelector, Form->PresentationSelector, Form->ThemeSelector};
  static int32_t Changes[4];  // outlives the handlers, which go with the window
  for (int32_t& C : Changes) C = 0;
  SettleWindow();
  for (int32_t I = 0; I < 4; ++I) {
    ASSERT_TRUE(Lists[I]->DataSource()->WaitRefreshIdle());
    TNotifyEvent Was = Lists[I]->OnDataChange();
    Lists[I]->SetOnDataChange([Was, I](TObject* Sender) {
      ++Changes[I];
      if (Was) Was(Sender);
    });
  }
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(Changes[1] + Changes[2] + Changes[3], 0) << "no refresh of their own";
  ASSERT_TRUE(TDemoCloudFront::OnDataChanged);
  TDemoCloudFront::OnDataChanged();
  EXPECT_TRUE(RunUntil([&] { return Changes[0] > 0 && Changes[1] > 0 && Changes[2] > 0 && Changes[3] > 0; }))
      << Changes[0] << " " << Changes[1] << " " << Changes[2] << " " << Changes[3];
}

}  // namespace

namespace {

// An outline editor that counts the font changes it hears of.
class TFontCountingOutlineEdit : public TkvOutlineEditEmpty {
 public:
  using TkvOutlineEditEmpty::TkvOutlineEditEmpty;
  static inline std::vector<TkvOutlineEdit*> Told;
  void SuperfontsChanged() override { Told.push_back(this); }
};

class MainWindowOutlineFonts : public MainWindowMenus {
 protected:
  void SetUp() override {
    TFontCountingOutlineEdit::Told.clear();
    TkvOutlineEdit::RegisterDefaultCreateMethod(
        [](TComponent* AOwner) { return new TFontCountingOutlineEdit(AOwner); });
    MainWindowMenus::SetUp();
  }
  void TearDown() override {
    MainWindowMenus::TearDown();
    TkvOutlineEdit::RegisterDefaultCreateMethod(nullptr);
  }
};

// Changed compatibility fonts reach the editors of both outline views, once each.
TEST_F(MainWindowOutlineFonts, BothOutlineViewsHearOfChangedFonts) {
  Form->SuperfontsChanged();
  EXPECT_EQ(TFontCountingOutlineEdit::Told, (std::vector<TkvOutlineEdit*>{Form->Frame_PrevOutlineView->OutlineEdit,
                                                                          Form->Frame_LiveOutlineView->OutlineEdit}));
}

}  // namespace

namespace {

// The resource buttons below the tabs: adding to the schedule puts the library's selection into
// the open schedule and makes the library the source of the next go-live; the schedule's gear
// button takes the focus to the schedule list as it is pressed, and drops down the schedule
// menu prepared for the schedule's selection.
TEST_F(MainWindowMenus, TheResourceAndScheduleButtonsActOnTheirLists) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_TRUE(S->CreateNewSchedule());
  TkvSongSelector* Songs = Form->SongSelector;
  Form->SetResourceTab(0);
  const int64_t ID = TkvPresentationsLoader::PresentationToSong(FM, MakeSong(u"Button Song", 2), FM->DataPath(), 0);
  ASSERT_GT(ID, 0);
  Songs->SetLibraryID(0);
  Songs->RefreshDataInline(nullptr);
  ASSERT_TRUE(RunUntil([&] { return Songs->DataSource() && Songs->DataSource()->GetIndex(ID) > 0; }));
  Songs->SetSelectedIndex(Songs->DataSource()->GetIndex(ID));
  ASSERT_EQ(Songs->SelectedCount(), 1);
  Form->SetGoLiveContext(glcSchedule);
  const int32_t Before = S->PresentationCount();

  ASSERT_TRUE(Form->ToolButton_ResourceAddToSchedule->OnClick);
  Form->ToolButton_ResourceAddToSchedule->OnClick(Form->ToolButton_ResourceAddToSchedule);
  EXPECT_TRUE(RunUntil([&] { return S->PresentationCount() == Before + 1; }));
  EXPECT_EQ(Form->GoLiveContext(), glcResource);

  Songs->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return Songs->IsFocused(); }));
  ASSERT_TRUE(Form->ToolButton_ScheduleAction->OnMouseDown);
  Form->ToolButton_ScheduleAction->OnMouseDown(Form->ToolButton_ScheduleAction, mbLeft, {}, 1, 1);
  EXPECT_TRUE(RunUntil([&] { return S->IsFocused(); }));

  // The gear button's drop-down is the schedule menu, prepared for the song selected in the
  // schedule: its edit entry is on.
  S->SetSelectedIndex(S->GetCount());
  ASSERT_TRUE(RunUntil([&] { return S->SelectedCount() == 1; }));
  ASSERT_TRUE(Form->ToolButton_ScheduleAction->OnSelect);
  Form->ToolButton_ScheduleAction->OnSelect(Form->ToolButton_ScheduleAction);
  TPopupMenu* Menu = Form->ToolButton_ScheduleAction->DropDownMenu();
  ASSERT_NE(Menu, nullptr);
  EXPECT_EQ(Menu->Name(), u"PopupMenu_Schedule");
  TCustomAction* Edit = Form->FindAction(u"Action_ScheduleEdit");
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->Enabled());
  EXPECT_TRUE(SaveOpenMenu(Menu, Form->ToolButton_ScheduleAction, W, "schedule-menu.png"));
}

// Each pane's gear buttons: a press focuses the pane's tree or list, and the drop-down is that
// tab's collection menu or the item menu of its list (the panes whose kinds need no Bible or
// media library item chosen).
TEST_F(MainWindowMenus, ThePanesGearButtonsDropTheirTreesAndListsMenus) {
  struct TPane {
    int32_t Tab;
    const char16_t* Kind;
    TControl* Tree;
    TControl* List;
    const char16_t* CollectionMenu;
    const char16_t* ItemMenu;
  };
  const TPane Panes[] = {
      {0, u"Song", Form->SongLibrary, Form->SongSelector, u"PopupMenu_CollectionEdit", u"PopupMenu_SongItemAction"},
      {3, u"Presentation", Form->PresentationLibrary, Form->PresentationSelector, u"PopupMenu_CollectionEdit",
       u"PopupMenu_PresentationItemAction"},
      {4, u"Theme", Form->ThemeLibrary, Form->ThemeSelector, u"PopupMenu_CollectionEdit", u"PopupMenu_ThemeItemAction"},
  };
  for (const TPane& P : Panes) {
    SCOPED_TRACE(UTF16ToUTF8(P.Kind));
    Form->SetResourceTab(P.Tab);
    auto* LibraryGear =
        dynamic_cast<TkvSpeedButton*>(Form->FindComponent(String(u"ToolButton_") + P.Kind + u"LibraryAction"));
    auto* ItemGear =
        dynamic_cast<TkvSpeedButton*>(Form->FindComponent(String(u"ToolButton_") + P.Kind + u"ItemAction"));
    ASSERT_NE(LibraryGear, nullptr);
    ASSERT_NE(ItemGear, nullptr);
    ASSERT_TRUE(LibraryGear->OnMouseDown && LibraryGear->OnSelect && ItemGear->OnMouseDown && ItemGear->OnSelect);

    LibraryGear->OnMouseDown(LibraryGear, mbLeft, {}, 1, 1);
    EXPECT_TRUE(RunUntil([&] { return P.Tree->IsFocused(); })) << "the tree takes the focus";
    LibraryGear->OnSelect(LibraryGear);
    ASSERT_NE(LibraryGear->DropDownMenu(), nullptr);
    EXPECT_EQ(LibraryGear->DropDownMenu()->Name(), P.CollectionMenu);

    ItemGear->OnMouseDown(ItemGear, mbLeft, {}, 1, 1);
    EXPECT_TRUE(RunUntil([&] { return P.List->IsFocused(); })) << "the list takes the focus";
    ItemGear->OnSelect(ItemGear);
    ASSERT_NE(ItemGear->DropDownMenu(), nullptr);
    EXPECT_EQ(ItemGear->DropDownMenu()->Name(), P.ItemMenu);

    // A right click in the list pops up the same item menu.
    auto* List = dynamic_cast<TkvBaseSelector*>(P.List);
    ASSERT_TRUE(List && List->OnContextPopup);
    bool Handled = false;
    List->OnContextPopup(List, TPointF(1, 1), Handled);
    ASSERT_NE(P.List->PopupMenu(), nullptr);
    EXPECT_EQ(P.List->PopupMenu()->Name(), P.ItemMenu);
  }
  // The theme list's plus button also focuses the list first.
  Form->SongSelector->SetFocus();
  auto* Plus = dynamic_cast<TkvSpeedButton*>(Form->FindComponent(u"ToolButton_AddThemesItem"));
  ASSERT_NE(Plus, nullptr);
  ASSERT_TRUE(Plus->OnMouseDown && Plus->OnClick);
  Form->SetResourceTab(4);
  Plus->OnMouseDown(Plus, mbLeft, {}, 1, 1);
  EXPECT_TRUE(RunUntil([&] { return Form->ThemeSelector->IsFocused(); }));
}

// The theme list previews its selection only on the themes tab in the resource preview mode,
// and there its change also prepares the theme menu (here seen as the delete command turned
// back on); a key held in the list defers that to its release.
TEST_F(MainWindowMenus, TheThemeListPreviewsOnItsTabInTheResourcePreviewModeOnly) {
  const int64_t Theme = SelectSongTheme(u"Harvest");
  TkvPresentationSelector* Themes = Form->ThemeSelector;
  const int32_t Index = Themes->DataSource()->GetIndex(Theme);
  TCustomAction* Delete = Form->Action_ResourceThemeDelete;

  ASSERT_EQ(Form->InterfaceMode(), imSideBySide);
  Delete->SetEnabled(false);
  Form->ThemeSelectorSelChange(Themes);
  EXPECT_FALSE(Delete->Enabled()) << "no theme preview side by side";

  ASSERT_TRUE(Form->Action_ViewResourcePreview->Execute());
  SettleWindow();
  ASSERT_EQ(Form->InterfaceMode(), imResourcePreview);
  Form->SetResourceTab(4);
  Themes->SetSelectedIndex(Index);
  Delete->SetEnabled(false);
  Form->ThemeSelectorSelChange(Themes);
  EXPECT_TRUE(Delete->Enabled());

  // Held key: the change waits for the key-up.
  uint16_t Key = vkDown;
  char16_t Ch = 0;
  Form->ThemeSelectorKeyDown(Themes, Key, Ch, {});
  Delete->SetEnabled(false);
  Form->ThemeSelectorSelChange(Themes);
  EXPECT_FALSE(Delete->Enabled()) << "built while the key was held";
  Form->ThemeSelectorKeyUp(Themes, Key, Ch, {});
  EXPECT_TRUE(Delete->Enabled()) << "the held-back change runs at the key-up";

  // A mouse-up only ends the lock.
  Form->ThemeSelectorKeyDown(Themes, Key, Ch, {});
  Form->ThemeSelectorSelChange(Themes);
  Delete->SetEnabled(false);
  Form->ThemeSelectorMouseUp(Themes, mbLeft, {}, 0, 0);
  EXPECT_FALSE(Delete->Enabled());
  Form->ThemeSelectorSelChange(Themes);
  EXPECT_TRUE(Delete->Enabled());

  // Another tab: nothing.
  Form->SetResourceTab(0);
  Delete->SetEnabled(false);
  Form->ThemeSelectorSelChange(Themes);
  EXPECT_FALSE(Delete->Enabled());
  ASSERT_TRUE(Form->Action_ViewSideBySide->Execute());
}

// A click on the dock icon restores the minimized window and is handled. (The hook's own
// message type cannot be named beside the window's headers; the window's listener is called
// with the record the hook's subscription hands it.)
TEST_F(MainWindowMenus, ADockIconClickRestoresTheMinimizedWindow) {
  Form->SetWindowState(wsMinimized);
  TMainHookEvent Click;
  Click.Kind = TMainHookEvent::hkDockIconClick;
  Click.Form = Form;
  Form->DockIconClick(Click);
  EXPECT_TRUE(Click.Handled);
  EXPECT_EQ(Form->WindowState(), wsNormal);
  TMainHookEvent Again = Click;
  Again.Handled = false;
  Form->DockIconClick(Again);
  EXPECT_TRUE(Again.Handled) << "handled also when there is nothing to restore";
  EXPECT_EQ(Form->WindowState(), wsNormal);
  TMainHookEvent Key;
  Key.Kind = TMainHookEvent::hkKeyDown;
  Form->SetWindowState(wsMinimized);
  Form->DockIconClick(Key);
  EXPECT_FALSE(Key.Handled);
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  Form->SetWindowState(wsNormal);
}

}  // namespace
