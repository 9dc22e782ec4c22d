// The main window's edit, view, live, alert, web and help commands under the Qt host at
// 1920 x 1080, on a fresh root with its profile active and songs in the library: the Edit
// commands on the focused control (a real edit box, the real song list), Ctrl+Del typed into
// the window, go-live in the web context, the Web and Store toggles, hiding and showing the
// live preview (pictures in test-output/commands/), the alert commands' rule, the help
// commands through a recording RunProgram and the empty handlers.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "FMX.ActnList.h"
#include "FMX.Edit.h"
#include "FMX.Menus.h"
#include "GoLiveFixture.h"
#include "KV.FileUtils.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Alerts.Front.h"
#include "LM.Options.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.AlertMgr.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "LMframe.AlertsList.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "System.Actions.h"

namespace {

using lmrtest::RunUntil;

// What the web pane was asked to show, and whether its page was sent live.
class TRecordingShellForms : public IlmShellFormsFront {
 public:
  static inline std::vector<TkvWebContext> Pages;
  static inline int32_t WebGoLives = 0;
  static inline int32_t Shown = 0;
  bool NavigateWebContext(TkvWebContext Context) override {
    Pages.push_back(Context);
    return true;
  }
  bool WebGoLive() override {
    ++WebGoLives;
    return true;
  }
  bool ShowOnboarding(TComponent*, bool) override { return ++Shown, true; }
  bool ShowTroubleshooting(TComponent*, TlmTroubleshootingWindow) override { return ++Shown, true; }
  bool ShowProfileManager(TComponent*) override { return ++Shown, true; }
};

class MainWindowCommands : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    TRecordingShellForms::Pages.clear();
    TRecordingShellForms::WebGoLives = 0;
    TRecordingShellForms::Shown = 0;
    SetRunProgramHook([this](const String& File, const String& Folder) { Opened.emplace_back(File, Folder); });
    lmrtest::GoLiveTest::SetUp();
    Form->SetBoundsF(0, 0, 1920, 1080);
    W = Shown(Form);
    ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
    Form->Activate();
    if (!dynamic_cast<TFrame_PresentationPreview*>(Form->Frame_ResourcePreview)) {
      Preview = new TFrame_PresentationPreview(Form);
      Preview->SetParent(Form->Frame_ResourcePreview ? Form->Frame_ResourcePreview->ParentControl() : nullptr);
      Form->Frame_ResourcePreview = Preview;
    } else {
      Preview = static_cast<TFrame_PresentationPreview*>(Form->Frame_ResourcePreview);
    }
    Preview->WantPresentationWin();
  }
  void TearDown() override {
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    lmrtest::GoLiveTest::TearDown();
    RegisterShellFormsFront(nullptr);
    RegisterAlertsFront(nullptr);
    SetRunProgramHook(nullptr);
  }
  // Stores songs in the library and waits until the song list shows them.
  void AddSongs(const std::vector<String>& Titles) {
    TkvSongSelector* Songs = Form->SongSelector;
    const int32_t Before = Songs->DataSource()->GetRecordCount();
    for (const String& T : Titles)
      ASSERT_GT(TkvPresentationsLoader::PresentationToSong(FM, MakeSong(T, 3), FM->DataPath(), 0), 0);
    Songs->SetLibraryID(0);
    Songs->RefreshDataInline(nullptr);
    ASSERT_TRUE(RunUntil([&] { return Songs->DataSource()->GetRecordCount() >= Before + int32_t(Titles.size()); }));
  }
  void Select(TkvBaseSelector* List, int32_t Index) {
    List->SetSelectedIndex(Index);
    ASSERT_TRUE(RunUntil([&] { return List->SelectedCount() > 0 && List->SelectedIndex() == Index; }));
  }
  void Focus(TControl* C) {
    ASSERT_NE(C, nullptr);
    C->SetFocus();
    ASSERT_TRUE(C->IsFocused());
  }
  // The Edit actions' enabled states after their updates: cut, copy, paste, delete, select all.
  std::vector<bool> EditStates() {
    std::vector<bool> States;
    for (TCustomAction* A :
         {Form->Action_Cut, Form->Action_Copy, Form->Action_Paste, Form->Action_Delete, Form->Action_SelectAll}) {
      A->Update();
      States.push_back(A->Enabled());
    }
    return States;
  }
  // The window as the host paints it, into test-output/commands/ of the build folder.
  void WritePicture(const std::string& Name) {
    Form->Invalidate();
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "commands";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string())));
  }

  QWidget* W = nullptr;
  TFrame_PresentationPreview* Preview = nullptr;
  std::vector<std::pair<String, String>> Opened;
};

// The menu bar offers the commands under their captions and shortcuts.
TEST_F(MainWindowCommands, TheMenusShowTheCommandsWithTheirShortcuts) {
  auto Entries = [&](const char16_t* Menu) {
    std::vector<String> Texts;
    auto* M = Form->FindComponentAs<TMenuItem>(Menu);
    EXPECT_NE(M, nullptr) << UTF16ToUTF8(Menu);
    if (!M) return Texts;
    for (int32_t I = 0; I < M->ItemsCount(); ++I) {
      TMenuItem* Item = M->Items(I);
      if (Item->IsSeparator() || !Item->Visible()) continue;
      Texts.push_back(Item->ShortCut() ? Item->Text() + u"\t" + ShortCutToText(Item->ShortCut()) : Item->Text());
    }
    return Texts;
  };
  EXPECT_EQ(Entries(u"MItem_Edit"),
            (std::vector<String>{u"&Undo\tCtrl+Z", u"&Redo\tShift+Ctrl+Z", u"Cu&t\tCtrl+X", u"&Copy\tCtrl+C",
                                 u"&Paste\tCtrl+V", u"&Delete\tCtrl+Del", u"Se&lect All\tCtrl+A",
                                 u"&Options..."}));
  EXPECT_EQ(Entries(u"MItem_View"), (std::vector<String>{u"Preview and Live", u"Live with Resource Preview",
                                                         u"Preview and Live Combined", u"Light", u"Dark"}));
  EXPECT_EQ(Entries(u"MItem_Live"),
            (std::vector<String>{u"&Go Live", u"Go Back", u"Show Li&ve Output", u"Show &Logo on Live Output",
                                 u"&Black on Live Output", u"&Clear Text on Live Output", u"&Nursery Alert\tCtrl+N",
                                 u"&Message Alert\tCtrl+M", u"&FoldBack Alert\tCtrl+F", u"Edit Alerts"}));
  const std::vector<String> Help = Entries(u"MItem_Help");
  EXPECT_EQ(Help, (std::vector<String>{u"Lumorascene &Help", u"Show Getting Started...", u"General Troubleshooting Log",
                                       u"&Video Codec Troubleshooting", u"&PowerPoint Troubleshooting",
                                       u"Auto-reporting Troubleshooting", u"&Background Helper",
                                       u"Check for &Updates...", u"&About Lumorascene..."}));
  const std::vector<String> Profiles = Entries(u"MItem_Profiles");
  ASSERT_GE(Profiles.size(), 3u);
  EXPECT_EQ(std::vector<String>(Profiles.end() - 3, Profiles.end()),
            (std::vector<String>{u"Profiles &Manager...", u"Add/Remove Demo Data...", u"Clear Thumbnail Cache"}));
  EXPECT_EQ(Form->Action_Exit->Hint(), u"Exit Lumorascene and return to Windows");
}

// The Edit commands follow the focused control: an edit box copies, and cuts and pastes only
// while it can be written; the song list deletes its selection and selects all only while it
// selects several. Their commands check again and do nothing where the update said no.
TEST_F(MainWindowCommands, EditCommandsFollowTheFocusedControl) {
  AddSongs({u"Edit A", u"Edit B"});
  Form->SetResourceTab(0);
  TkvSongSelector* Songs = Form->SongSelector;
  Select(Songs, 1);

  auto* Edit = new TEdit(Form);
  Edit->SetParent(Form->Layout_Form);
  Edit->SetAlign(TAlignLayout::Top);
  Edit->SetText(u"words to copy");
  auto* Target = new TEdit(Form);
  Target->SetParent(Form->Layout_Form);
  Target->SetAlign(TAlignLayout::Top);

  struct TCase {
    const char* What;
    TControl* Control;
    bool ReadOnly;
    bool MultiSelect;
    std::vector<bool> States;  // cut, copy, paste, delete, select all
  };
  const TCase Cases[] = {
      {"an edit box", Edit, false, true, {true, true, true, false, true}},
      {"a read-only edit box", Edit, true, true, {false, true, false, false, true}},
      {"the song list", Songs, false, true, {false, false, false, true, true}},
      {"the song list selecting one", Songs, false, false, {false, false, false, true, false}},
  };
  for (const TCase& C : Cases) {
    Edit->SetReadOnly(C.ReadOnly);
    Songs->SetMultiSelect(C.MultiSelect);
    Focus(C.Control);
    EXPECT_EQ(EditStates(), C.States) << C.What;
  }
  Songs->SetMultiSelect(true);

  // A read-only box keeps its text through a cut; a writable one gives it to the clipboard,
  // from which the other box takes it.
  Edit->SetReadOnly(true);
  Focus(Edit);
  Form->Action_SelectAll->Execute();
  EXPECT_EQ(Edit->SelLength(), int32_t(Edit->Text().size()));
  Form->Action_Cut->Execute();
  EXPECT_EQ(Edit->Text(), u"words to copy");
  Edit->SetReadOnly(false);
  Form->Action_SelectAll->Execute();
  Form->Action_Cut->Execute();
  EXPECT_EQ(Edit->Text(), u"");
  Focus(Target);
  Form->Action_Paste->Execute();
  EXPECT_EQ(Target->Text(), u"words to copy");

  // With the list focused, Copy and Paste do nothing to the boxes.
  Focus(Songs);
  Form->Action_Paste->Execute();
  EXPECT_EQ(Target->Text(), u"words to copy");
  EXPECT_EQ(Edit->Text(), u"");
}

// The Delete command deletes the focused song list's selection once the question is answered
// Yes; so does Ctrl+Del typed into the window.
TEST_F(MainWindowCommands, DeleteAndCtrlDelDeleteTheSelectedSongs) {
  AddSongs({u"Delete Me", u"Delete Me Too", u"Keep Me"});
  Form->SetResourceTab(0);
  TkvSongSelector* Songs = Form->SongSelector;
  const int32_t Before = Songs->DataSource()->GetRecordCount();
  ASSERT_EQ(Form->Action_Delete->ShortCut(), TextToShortCut(u"Ctrl+Del"));
  lmrtest::TModalFormAnswers Answers;
  auto Yes = [&] {
    Answers.Then<TForm_CollectionItemRemoveDlg>([](TForm_CollectionItemRemoveDlg* D) { D->SetModalResult(mrYes); });
  };

  Select(Songs, 1);
  Focus(Songs);
  Yes();
  Form->Action_Delete->Execute();
  EXPECT_TRUE(RunUntil([&] { return Songs->DataSource()->GetRecordCount() == Before - 1; }))
      << Songs->DataSource()->GetRecordCount();

  Select(Songs, 1);
  Focus(Songs);
  Yes();
  QTest::keyClick(W, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(RunUntil([&] { return Songs->DataSource()->GetRecordCount() == Before - 2; }))
      << Songs->DataSource()->GetRecordCount();
}

// Go Live in the web context while the web page is not shown: from the schedule, or, with no
// schedule open, from the resource preview. The web pane is not asked.
TEST_F(MainWindowCommands, GoLiveInTheWebContextWithoutTheWebTab) {
  RegisterShellFormsFront(std::make_unique<TRecordingShellForms>());
  const std::vector<int64_t> IDs = ScheduleSongs({u"Web Sched A", u"Web Sched B"});
  ASSERT_EQ(IDs.size(), 2u);
  Select(Form->ScheduleSelector, 1);
  Form->SetGoLiveContext(glcWeb);
  Form->Action_GoLive->Execute();
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->dbid(), IDs[0]) << "from the schedule";
  EXPECT_EQ(Form->GoLiveContext(), glcSchedule);

  Form->ScheduleSelector->SetModified(false);
  ASSERT_TRUE(Form->ScheduleSelector->CloseSchedule());
  Form->SetResourceTab(0);
  Form->SetGoLiveContext(glcResource);
  Select(Form->SongSelector, Form->SongSelector->SelectedIndex() == 1 ? 2 : 1);
  Form->GoLiveFromResource(true);
  ASSERT_NE(Preview->CurrentPresentation(), nullptr);
  const String Previewed = Preview->CurrentPresentation()->Title();
  Form->SetGoLiveContext(glcWeb);
  Form->Action_GoLive->Execute();
  EXPECT_EQ(Form->GoLiveContext(), glcResource);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->Title(), Previewed) << "from the resource preview";
  EXPECT_EQ(TRecordingShellForms::WebGoLives, 0);
}

// The live toggles: logo and black exclude each other and reach the live output; clear text
// toggles the live output's clear state, and the alternate output's only while it is on.
TEST_F(MainWindowCommands, TheLiveTogglesReachTheOutputs) {
  Form->SetMainCanLogoScreen(true);
  Form->GoLivePresentation(MakeSong(u"Toggle Song", 2), false, false, false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return Form->Action_ClearTextOnLiveOutput->Enabled(); }));

  Form->Action_LogoOnLiveOutput->Execute();
  EXPECT_TRUE(Form->IsLogoScreen());
  EXPECT_TRUE(Live()->LogoScreen());
  Form->Action_BackoutLiveOutput->Execute();
  EXPECT_TRUE(Form->IsBlackScreen());
  EXPECT_FALSE(Form->IsLogoScreen()) << "one of the two at a time";
  EXPECT_TRUE(Live()->BlackScreen());
  EXPECT_FALSE(Live()->LogoScreen());
  Form->Action_BackoutLiveOutput->Execute();
  EXPECT_FALSE(Form->IsBlackScreen());
  EXPECT_FALSE(Live()->BlackScreen());

  ASSERT_FALSE(Form->AltEnabled());
  ASSERT_NE(Alt(), nullptr);
  for (bool Expected : {true, false}) {
    Form->Action_ClearTextOnLiveOutput->Execute();
    EXPECT_EQ(Form->Action_ClearTextOnLiveOutput->Checked(), Expected);
    EXPECT_EQ(Live()->ClearScreen(), Expected);
    EXPECT_FALSE(Alt()->ClearScreen()) << "the alternate output is off";
  }
}

// Web and Store toggle each other off: Store pressed while Web is checked switches the page and
// keeps the browser shown; pressed again it hides the browser and shows the live preview.
TEST_F(MainWindowCommands, WebAndStoreShareTheBrowser) {
  RegisterShellFormsFront(std::make_unique<TRecordingShellForms>());
  TFrame* Browser = Form->Frame_WebBrowser;
  ASSERT_NE(Browser, nullptr);
  Browser->SetVisible(false);
  Form->Frame_LivePreview->SetPreviewVisible(true);

  Form->Action_Web->Execute();
  EXPECT_TRUE(Form->Action_Web->Checked());
  EXPECT_TRUE(Browser->Visible());
  EXPECT_FALSE(Form->Frame_LivePreview->PreviewVisible());

  Form->Action_Store->Execute();
  EXPECT_FALSE(Form->Action_Web->Checked());
  EXPECT_TRUE(Form->Action_Store->Checked());
  EXPECT_TRUE(Browser->Visible()) << "the browser stays";
  EXPECT_FALSE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_EQ(TRecordingShellForms::Pages, (std::vector<TkvWebContext>{wcNone, wcMedia}));

  Form->Action_Store->Execute();
  EXPECT_FALSE(Form->Action_Store->Checked());
  EXPECT_FALSE(Form->Action_Web->Checked());
  EXPECT_FALSE(Browser->Visible());
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_EQ(TRecordingShellForms::Pages.size(), 2u) << "closing navigates nowhere";

  // The browser's own close button, with the store page shown: both off, the pane hidden.
  Form->Action_Store->Execute();
  ASSERT_TRUE(Browser->Visible());
  Form->Frame_WebBrowserButton_CloseClick(nullptr);
  EXPECT_FALSE(Form->Action_Store->Checked());
  EXPECT_FALSE(Form->Action_Web->Checked());
  EXPECT_FALSE(Browser->Visible());
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_EQ(TRecordingShellForms::Pages.size(), 3u) << "closing navigates nowhere";
}

// Hiding the live preview gives the live list the whole panel; showing it again restores the
// share it had. Shown again without a share remembered (the panel closed by hand), it comes back
// at its second snap length. The share is stored each time.
TEST_F(MainWindowCommands, HidingAndShowingThePreviewRestoresItsShare) {
  ASSERT_EQ(Form->InterfaceMode(), imSideBySide);
  TkvSplitterPanel* P = Form->SplitterPanel_Live;
  TCustomAction* A = Form->Action_ShowHidePreview;
  auto Stored = [&] {
    TkvPropertySet* S = TlmOptionsBase::ChildOf(*GetOptions()->WindowSettings(),
                                                P->Name() + u"_" + IntToStr(int32_t(P->SplitterLayout())));
    return S->GetPropertyValue(u"Percent", 0.0).AsDouble();
  };

  // Closed by hand: nothing remembered.
  P->SetPercent(1);
  ASSERT_EQ(P->Percent(), 1);
  A->Execute();
  EXPECT_EQ(A->Caption(), u"Hide Preview");
  EXPECT_EQ(A->Hint(), u"Hide Preview");
  ASSERT_NE(P->SplitterItem2(), nullptr);
  EXPECT_NEAR(P->SplitterItem2()->Height(), P->SplitterSnap2(), 2.0f) << "the preview at its second snap length";
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_NEAR(Stored(), P->Percent(), 1e-4);

  const float Share = 0.6f;
  P->SetPercent(Share);
  const float Before = P->Percent();
  A->Execute();
  EXPECT_EQ(P->Percent(), 1);
  EXPECT_FALSE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_EQ(A->Caption(), u"Show Preview");
  EXPECT_EQ(A->Hint(), u"Show Preview");
  EXPECT_NEAR(Form->LivePreviewShare(), Before, 1e-6);
  EXPECT_EQ(Stored(), 1.0);
  WritePicture("preview-hidden.png");

  A->Execute();
  EXPECT_NEAR(P->Percent(), Before, 1e-3);
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());
  EXPECT_EQ(A->Caption(), u"Hide Preview");
  EXPECT_NEAR(Stored(), P->Percent(), 1e-4);
  WritePicture("preview-shown.png");
}

// An alert command opens the alerts popup on its kind only while that kind is enabled: the
// nursery shortcut does nothing while the live nursery theme shows no nursery element, and
// opens the popup once it does.
TEST_F(MainWindowCommands, AnAlertCommandOpensThePopupOnlyForAnEnabledKind) {
  RegisterAlertWindowsFront();
  TkvPresentation* Nursery = TlmProfileThemes::GetTheme(ptcLive, pttNursery);
  ASSERT_NE(Nursery, nullptr);
  ASSERT_GT(Nursery->SlideList()->Count(), 0);
  TkvSlideElement* Element = Nursery->Slides(0)->FindElementByUID(u"NURSERY_ALERT");
  ASSERT_NE(Element, nullptr);
  const bool WasHidden = Element->Hidden();
  QObject Guard;
  // The action run (or, without one, Ctrl+N typed into the window); whether the popup opened.
  auto Opens = [&](TCustomAction* Action) {
    bool Opened = false;
    QTimer::singleShot(150, &Guard, [&] {
      if (auto* Open = dynamic_cast<TFrame_AlertsList*>(Form->Frame_AlertsList)) {
        Opened = true;
        Open->SetPopupResult(mrCancel);
      }
    });
    if (Action)
      Action->Execute();
    else
      QTest::keyClick(W, Qt::Key_N, Qt::ControlModifier);
    RunUntil([] { return false; }, 250);
    EXPECT_EQ(Form->Frame_AlertsList, nullptr);
    return Opened;
  };
  for (bool Hidden : {true, false}) {
    Element->SetHidden(Hidden);
    EXPECT_EQ(Form->GetNurseryEnabled(), !Hidden);
    EXPECT_EQ(Opens(nullptr), !Hidden) << "Ctrl+N, nursery element hidden: " << Hidden;
  }
  Element->SetHidden(WasHidden);
  // The other two kinds follow their own switches.
  EXPECT_EQ(Opens(Form->Action_MessageAlert), Form->GetMessageAlertEnabled());
  EXPECT_EQ(Opens(Form->Action_FoldBackAlert), Form->GetFoldBackMessageAlertEnabled());
}

// The help site opens in the desktop's browser; the windows that are not in the program yet
// show nothing; the empty commands change nothing.
TEST_F(MainWindowCommands, HelpCommandsAndTheEmptyHandlers) {
  Form->Action_Contents->Execute();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].first.rfind(u"https://", 0), 0u) << UTF16ToUTF8(Opened[0].first);

  // Without their windows in the program nothing shows.
  const int32_t Forms = Screen()->FormCount();
  for (TCustomAction* A :
       {Form->Action_ShowOnboarding, Form->Action_Troubleshooting, Form->Action_VideoCodecTroubleShooting,
        Form->Action_PowerPointTroubleShooting, Form->Action_AutoReportingTroubleshooting, Form->Action_ProfileMgr})
    A->Execute();
  RunUntil([] { return false; }, 100);
  EXPECT_EQ(Screen()->FormCount(), Forms);
  // A downloading update is announced; the alert editor opens on the live alerts.
  struct TDownloadingUpdate : IlmUpdateFront {
    Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>&, uint32_t) override { return nullptr; }
    int32_t CheckForUpdates(IInterface*, bool PartialSilence) override {
      EXPECT_FALSE(PartialSilence);
      return 1;
    }
  };
  RegisterUpdateFront(std::make_unique<TDownloadingUpdate>());
  lmrtest::TProfileWindowDlg::Messages.clear();
  Form->Action_CheckForUpdates->Execute();
  RegisterUpdateFront(nullptr);
  EXPECT_EQ(lmrtest::TProfileWindowDlg::Messages,
            (std::vector<String>{u"Downloading new version. You will be notified when the new version is ready for "
                                 u"installation."}));
  RegisterAlertWindowsFront();
  {
    String Caption;
    lmrtest::TModalFormAnswers Answers;
    Answers.Then<TForm_AlertMgr>([&](TForm_AlertMgr* M) {
      Caption = M->Caption();
      M->SetModalResult(mrClose);
    });
    Form->Action_EditAlerts->Execute();
    EXPECT_EQ(Caption, u"Live Alert Editor");
  }

  RegisterShellFormsFront(std::make_unique<TRecordingShellForms>());
  Form->Action_ProfileMgr->Execute();
  Form->Action_VideoCodecTroubleShooting->Execute();
  EXPECT_EQ(TRecordingShellForms::Shown, 2) << "a registered front is asked";

  const std::vector<int64_t> IDs = ScheduleSongs({u"Empty A"});
  ASSERT_EQ(IDs.size(), 1u);
  Form->ScheduleSelector->SetModified(false);
  const int32_t Songs = Form->SongSelector->DataSource()->GetRecordCount();
  TkvPresentation* LiveBefore = Live()->CurrentPresentation();
  for (TCustomAction* A :
       {Form->Action_Undo, Form->Action_Redo, Form->Action_CopyToTheme, Form->Action_RebuildSearchKeys}) {
    A->Execute();
    EXPECT_FALSE(Form->ScheduleSelector->Modified()) << UTF16ToUTF8(A->Name());
  }
  EXPECT_EQ(Form->ScheduleSelector->PresentationCount(), 1);
  EXPECT_EQ(Form->SongSelector->DataSource()->GetRecordCount(), Songs);
  EXPECT_EQ(Live()->CurrentPresentation(), LiveBefore);
  EXPECT_EQ(Opened.size(), 1u);
}

}  // namespace
