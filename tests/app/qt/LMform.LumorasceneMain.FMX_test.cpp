// The main window under the Qt host on the offscreen platform, on the process's fresh root
// with its real databases: it builds itself from its form text, loads the start-up profile,
// shows, answers its messages, and closes again, freeing what it made.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.Types.h"
#include "KV.DVDList.Linux.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Devices.DB.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.PresentationsClipbrd.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "LM.ShowController.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "OS.Process.h"
#include "ProgramClasses.h"
#include "System.Actions.h"
#include "TestRoot.h"
#include "mainIntf.h"

namespace {

using lmrtest::RunUntil;
using MainWindow = lmrtest::MainWindowFixture;

// An update check that is always running and counts how often its result was asked for.
class TRunningUpdates : public IlmUpdateFront {
 public:
  explicit TRunningUpdates(int32_t& Checks) : FChecks(Checks) {}
  Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>&, uint32_t) override {
    return Ref<IInterface>(new TInterfacedObject());
  }
  int32_t CheckForUpdates(IInterface*, bool) override {
    ++FChecks;
    return 0;
  }

 private:
  int32_t& FChecks;
};

// Downloads that never end (so that no update check starts by itself) and a web address.
class TWebCloud : public IlmCloudFront {
 public:
  void Init() override {}
  void StartFileDownloads(std::function<void()>) override {}
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()>) override {}
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return u"https://updates.invalid/"; }
};

// A fresh root: the default profile is made and loaded, the log names the paths in six lines,
// the user settings without their section give the defaults, and the window shows.
TEST_F(MainWindow, StartsOnAFreshRootWithTheDefaultsAndCloses) {
  SetCommandLineParams({u"ProfileName=   "});
  Make();
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(MainIntf(), static_cast<IkvMain*>(Form));
  EXPECT_EQ(GetFileMgr()->ActiveProfileName(), u"Default") << UTF16ToUTF8(TroubleshootingLog().GetText());

  const String Log = TroubleshootingLog().GetText();
  TlmFileMgr* FM = GetFileMgr();
  const String Six = u"Executable path: " + GetProgramFileName() + u"\r\n" + FM->ComputerSettingsFile() + u"\r\n" +
                     FM->UserSettingsFile() + u"\r\n" + FM->HistoryFile() + u"\r\n" + FM->ProfilesPath() + u"\r\n" +
                     FM->SharedPath();
  EXPECT_NE(Log.find(Six), String::npos) << UTF16ToUTF8(Log);
  // Blanks after "=" name no profile.
  EXPECT_NE(Log.find(u"Starting with default profile"), String::npos) << UTF16ToUTF8(Log);
  EXPECT_EQ(Log.find(u"Startup profile by parameter"), String::npos);

  EXPECT_EQ(Form->GetInterfaceMode(), imSideBySide);
  // The program settings' default, which the window takes over (their defaults set it off).
  EXPECT_FALSE(Form->ContiguousScheduleEnabled());
  EXPECT_EQ(Form->GetInterfaceColorType(), TkvInterfaceColorType(1));
  EXPECT_TRUE(Form->Action_AutoExpandScheduleItemsOnDrag->Checked());
  EXPECT_EQ(Form->GoLiveContext(), glcResource);
  // The start-up profile's activation has released the lock and shows the main layout.
  EXPECT_FALSE(Form->LockUpdate());
  EXPECT_TRUE(Form->Layout_Main->Visible());
  EXPECT_EQ(Form->Layout_Hidden->Position()->X(), -32000);
  EXPECT_EQ(Form->Constraints()->MinWidth(), 800);
  EXPECT_EQ(Form->Constraints()->MinHeight(), 600);
  EXPECT_EQ(Form->SplitterPanel_Main->PopupIndex(), 2);
  EXPECT_EQ(Form->SplitterPanel_Main->PopupSize(), 200);
  // Both outline views are selectors; the preview's selects several slides, drags and deletes.
  for (TFrame_OutlineView* View : {Form->Frame_PrevOutlineView, Form->Frame_LiveOutlineView}) {
    ASSERT_NE(View->OutlineEdit, nullptr);
    EXPECT_TRUE(View->OutlineEdit->SelectorMode());
  }
  EXPECT_TRUE(Form->Frame_PrevOutlineView->OutlineEdit->MultiSelect());
  EXPECT_TRUE(Form->Frame_PrevOutlineView->OutlineEdit->CanDragAndDelete());
  EXPECT_EQ(DevicesFront().HookClientMutexName(), u"LumorasceneAppMutex8");
  EXPECT_EQ(MainWindowMsgHandle(), Form->MsgHandle());

  // The splash closes at the first show.
  ASSERT_NE(TForm_Splash8::CurrentSplash(), nullptr);
  ShowAndSettle();
  EXPECT_TRUE(RunUntil([] { return TForm_Splash8::CurrentSplash() == nullptr; }));
  // The splitters hold the form text's items, and the panes in them fill them.
  EXPECT_EQ(Form->SplitterPanel_Main->SplitterItem1()->Name(), u"SplitterItem_Resources");
  EXPECT_EQ(Form->SplitterPanel_Top->SplitterItem2()->Name(), u"SplitterItem_Top2");
  EXPECT_EQ(Form->Panel_Resources->Width(), Form->SplitterPanel_Main->SplitterItem1()->Width());
  WritePicture("default-profile.png");
}

// A profile parameter naming no profile starts without one: the empty-state layout.
TEST_F(MainWindow, AMissingStartupProfileLeavesTheEmptyState) {
  // No profile is active before (an earlier test of this process may have left one).
  (void)GetFileMgr()->SetActiveProfile(nullptr);
  SetCommandLineParams({u"ProfileName=Nowhere"});
  Make();
  EXPECT_NE(TroubleshootingLog().GetText().find(u"Startup profile by parameter = Nowhere"), String::npos);
  EXPECT_EQ(GetFileMgr()->ActiveProfile(), nullptr);
  EXPECT_FALSE(Form->Layout_Main->Visible());
  ShowAndSettle();
  WritePicture("no-profile.png");
}

TEST_F(MainWindow, AProfileParameterIsLoggedAndLoadedByName) {
  // The profile exists (a first start made it); the key is matched without regard to case.
  ASSERT_EQ(GetFileMgr()->LoadDefaultProfile(), plrLoaded);
  SetCommandLineParams({u"profilename=Default"});
  Make();
  EXPECT_NE(TroubleshootingLog().GetText().find(u"Startup profile by parameter = Default"), String::npos);
  EXPECT_EQ(GetFileMgr()->ActiveProfileName(), u"Default");
}

// Open Recent holds the entries "9" down to "0" whose files exist, "0" on top; without any
// the item is disabled. Closing writes the list back from the menu.
TEST_F(MainWindow, OpenRecentListsOnlyExistingSchedulesAndIsWrittenBack) {
  TkvPropertySet* S = GetOptions()->Schedules();
  const std::string A = NewFile("a.lms"), B = NewFile("b & c.lms");
  for (int32_t I = 0; I <= 9; ++I) S->Remove(IntToStr(I));
  S->SetPropertyValue(u"0", dtStr, UTF8ToUTF16(B));
  S->SetPropertyValue(u"3", dtStr, u"/nowhere/gone.lms");
  S->SetPropertyValue(u"7", dtStr, UTF8ToUTF16(A));
  Make();
  const std::vector<String> Items = ReopenItems(Form->MItem_Reopen);
  ASSERT_EQ(Items.size(), 2u);
  EXPECT_EQ(StringReplace(Items[0], u"&&", u"&", {rfReplaceAll}), UTF8ToUTF16(B));
  EXPECT_EQ(Items[1], UTF8ToUTF16(A));
  EXPECT_TRUE(Form->MItem_Reopen->Enabled());
  S->Remove(u"7");
  Free();
  EXPECT_EQ(S->GetPropertyValue(u"0", u"").AsString(), UTF8ToUTF16(B));
  EXPECT_EQ(S->GetPropertyValue(u"1", u"").AsString(), UTF8ToUTF16(A));
  EXPECT_FALSE(S->Contains(u"3"));

  for (int32_t I = 0; I <= 9; ++I) S->Remove(IntToStr(I));
  S->SetPropertyValue(u"5", dtStr, u"/nowhere/gone.lms");
  Make();
  EXPECT_TRUE(ReopenItems(Form->MItem_Reopen).empty());
  EXPECT_FALSE(Form->MItem_Reopen->Enabled());
  EXPECT_TRUE(Form->MItem_Reopen->Visible());
}

// The first paint restores the contiguous strip's stored zoom and text mode with the other
// lists' views.
TEST_F(MainWindow, TheFirstPaintRestoresTheStripsView) {
  Make();
  TFrame_ContiguousSelector* Strip = Form->ContiguousSelector;
  ASSERT_NE(Strip, nullptr);
  const bool Text = !Strip->ShowText();
  GetOptions()->WriteContiguousSelectorSettings(Strip->Name(), {70, Text, false});
  ShowAndSettle();
  EXPECT_EQ(Strip->UserZoom(), 70);
  EXPECT_EQ(Strip->ShowText(), Text);
}

// What construction leaves open for the model, media and output parts: the default themes are
// the blank themes, the clipboard access and the drive list exist, activation marks the
// program active; closing takes the themes and the clipboard access back.
TEST_F(MainWindow, TheBlankThemesAndTheClipboardAccessLiveWithTheWindow) {
  Make();
  EXPECT_EQ(BlankThemeForPresentationType(ptSong), Form->DefaultSongTheme());
  EXPECT_EQ(BlankThemeForPresentationType(ptScripture), Form->DefaultScriptureTheme());
  EXPECT_EQ(BlankThemeForPresentationType(ptPresentation), Form->DefaultPresentationTheme());
  EXPECT_NE(PresentationClipboardAccess(), nullptr);
  EXPECT_NE(GetDVDList(), nullptr);
  TkvShowController::SetApplicationActive(false);
  Form->Deactivate();
  EXPECT_FALSE(TkvShowController::ApplicationActive());
  Form->Activate();
  EXPECT_TRUE(TkvShowController::ApplicationActive());
  Form->Close();
  EXPECT_EQ(BlankThemeForPresentationType(ptSong), nullptr);
  EXPECT_EQ(PresentationClipboardAccess(), nullptr);
  EXPECT_EQ(MainWindowMsgHandle(), nullptr);
  delete Form;
  Form = nullptr;
  EXPECT_EQ(MainIntf(), nullptr);
}

// The pending file is taken at the first show and again on message 36926; a file that does
// not exist is dropped without a message.
TEST_F(MainWindow, ThePendingFileIsTakenAtTheFirstShowAndOnItsMessage) {
  SetPendingOpenFile(u"/nowhere/first.lms");
  Make();
  EXPECT_EQ(PendingOpenFile(), u"/nowhere/first.lms");
  ShowAndSettle();
  EXPECT_EQ(PendingOpenFile(), u"");
  SetPendingOpenFile(u"/nowhere/second.lms");
  Post(LM_OPEN_PENDING_FILE);
  EXPECT_TRUE(RunUntil([] { return PendingOpenFile().empty(); }));
  EXPECT_TRUE(Dialogs.empty());
}

TEST_F(MainWindow, TheHelperMessageStartsTheStatusTimerOnlyForAFinishedDownload) {
  Make();
  Post(LM_HELPER_MESSAGE, 3, 0);
  EXPECT_EQ(Form->PendingUpdateStatusTimer(), nullptr);
  Post(LM_HELPER_MESSAGE, 4, 12);
  ASSERT_TRUE(RunUntil([&] { return Form->PendingUpdateStatusTimer() != nullptr; }));
  EXPECT_EQ(Form->PendingUpdateStatusTimer()->Interval(), 250u);
  // The error is reported once, with the text of the updates folder's error file, which goes.
  const String ErrorFile = IncludeTrailingPathDelimiter(GetFileMgr()->UpdatesPath()) + u"update_error.txt";
  std::filesystem::create_directories(UTF16ToUTF8(GetFileMgr()->UpdatesPath()));
  std::ofstream(UTF16ToUTF8(ErrorFile)) << "  disk full \r\n";
  ASSERT_TRUE(RunUntil([&] { return !Dialogs.empty(); }));
  EXPECT_EQ(Dialogs, std::vector<String>{u"Error downloading update <12>: disk full"});
  EXPECT_FALSE(Form->PendingUpdateStatusTimer()->Enabled());
  EXPECT_FALSE(FileExists(ErrorFile));
}

// While a form is shown modally the report waits; it comes once the form has closed.
TEST_F(MainWindow, AFinishedDownloadIsReportedAfterTheModalDialog) {
  Make();
  auto* Dialog = TCommonCustomForm::CreateNew<TForm>(nullptr);
  Forms.push_back(Dialog);
  Dialog->SetBoundsF(100, 100, 200, 100);
  bool WaitedWhileModal = false;
  TThread::ForceQueue(nullptr, [&] {
    Post(LM_HELPER_MESSAGE, 4, 5);
    // Three ticks of the timer pass while the dialog is modal.
    RunUntil([] { return false; }, 800);
    WaitedWhileModal =
        Dialogs.empty() && Form->PendingUpdateStatusTimer() && Form->PendingUpdateStatusTimer()->Enabled();
    Dialog->SetModalResult(mrOk);
  });
  Dialog->ShowModal();
  EXPECT_TRUE(WaitedWhileModal);
  ASSERT_TRUE(RunUntil([&] { return !Dialogs.empty(); }));
  EXPECT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].rfind(u"Error downloading update <5>: ", 0), 0u);
}

// An update result that arrives while a profile loads is only remembered; it is handled
// once the load is over, and then only once.
TEST_F(MainWindow, AnUpdateResultWaitsForTheProfileLoad) {
  int32_t Checks = 0;
  RegisterUpdateFront(std::make_unique<TRunningUpdates>(Checks));
  RegisterCloudFront(std::make_unique<TWebCloud>());
  Make();
  ASSERT_FALSE(Form->LockUpdate());
  Form->StartUpdateCheck();
  Form->BeforeProfileChange(GetFileMgr());
  ASSERT_TRUE(Form->LockUpdate());
  Post(LM_UPDATE_CHECK_DONE);
  EXPECT_EQ(Checks, 0);
  EXPECT_TRUE(Form->WantUpdate());
  Form->AfterProfileChange(GetFileMgr());
  EXPECT_TRUE(RunUntil([&] { return Checks == 1; }));
  EXPECT_FALSE(Form->WantUpdate());
  Post(LM_UPDATE_CHECK_DONE);
  EXPECT_EQ(Checks, 1);
}

TEST_F(MainWindow, TheProfileManagerMessageRunsItsAction) {
  Make();
  int32_t Runs = 0;
  Form->Action_ProfileMgr->OnExecute = [&](TObject*) { ++Runs; };
  Post(LM_SHOW_PROFILE_MANAGER);
  EXPECT_TRUE(RunUntil([&] { return Runs == 1; }));
  // Other numbers are ignored.
  Post(LM_SHOW_PROFILE_MANAGER + 100);
  EXPECT_EQ(Runs, 1);
}

// The helper program starts after the first show; with "closehelperonexit" closing the window
// tells it to exit, without it the helper keeps running.
TEST_F(MainWindow, TheHelperStartsAfterTheFirstShowAndEndsOnlyWhenAskedAtClose) {
  const std::string Record = lmrtest::TestRoot() + "/helper-record.txt";
  auto Lines = [&] {
    std::vector<std::string> R;
    std::ifstream F(Record);
    for (std::string L; std::getline(F, L);) R.push_back(L);
    return R;
  };
  auto Has = [&](const std::string& Prefix) {
    for (const std::string& L : Lines())
      if (L.rfind(Prefix, 0) == 0) return true;
    return false;
  };
  std::remove(Record.c_str());
  OSSetProgramFolder(UTF8ToUTF16(LMR_RECORDING_HELPER_DIR));
  struct TRestore {
    ~TRestore() { OSSetProgramFolder(u""); }
  } Restore;

  Make();
  ShowAndSettle();
  ASSERT_TRUE(RunUntil([&] { return Has("started "); }, 10000));
  Free();
  // No exit request: the helper still serves.
  RunUntil([] { return false; }, 300);
  EXPECT_FALSE(Has("2 2 0"));
  EXPECT_TRUE(TkvHelperConnection::HelperRunning());

  SetCommandLineParams({u"CloseHelperOnExit"});
  Make();
  ShowAndSettle();
  Free();
  EXPECT_TRUE(RunUntil([&] { return Has("ended "); }, 10000));
  EXPECT_TRUE(Has("2 2 0"));
}

// The library file builder converts paths through the active profile's tokens and reaches
// the schedule list only while the window is open.
TEST_F(MainWindow, TheFileBuilderConvertsPathsThroughTheProfileAndReachesTheOpenWindowOnly) {
  Make();
  TkvFileBuilder6* FB = GetFileBuilder();
  const String Inside = GetFileMgr()->ResSchedulePath() + u"Easter.lms";
  ASSERT_TRUE(bool(FB->OnAbsolutePathToRelativePath()));
  const String Token = FB->OnAbsolutePathToRelativePath()(Inside);
  EXPECT_NE(Token, Inside);
  EXPECT_EQ(Token, AbsolutePathToRelativePath(*GetFileMgr(), Inside));
  EXPECT_EQ(FB->OnRelativePathToAbsolutePath()(Token), Inside);
  // No schedule is open: nothing uses the media, nothing is posted.
  EXPECT_FALSE(FB->OnUpdateResourceConnections()(u"{media}", u"a.jpg", utaUpdate));
  Form->Close();
  // The builder went with the window; a new one has no window to tell.
  EXPECT_FALSE(bool(GetFileBuilder()->OnUpdateResourceConnections()));
  FreeFileBuilder();
}

}  // namespace
