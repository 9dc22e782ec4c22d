// The main window's schedule commands under the Qt host, on a fresh root with real databases
// and real schedule files, the file dialogs answered by the class library's scripted dialog
// service: the dialogs' titles and filters, save turning into save as, export leaving the open
// schedule alone, a failed save, New with its save question cancelled, the recent list written
// at close, note editing in the compact list and the auto-expand setting.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "FMX.TabControl.h"
#include "GoLiveFixture.h"
#include "KV.PleaseWaitDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "LM.FileBuilder.h"
#include "LM.Options.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

constexpr const char16_t* cSaveFailed =
    u"Unable to save schedule! Please verify that none of the media files needed are being used by another process.";

class MainWindowSchedule : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Script = new TFakeDialogService();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Script);
  }
  void TearDown() override {
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    lmrtest::GoLiveTest::TearDown();
  }
  TCustomAction* Action(const String& Name) {
    TCustomAction* A = Form->FindAction(Name);
    EXPECT_NE(A, nullptr) << UTF16ToUTF8(Name);
    return A;
  }
  // A new schedule holding one song (so modified and never saved).
  TkvScheduleSelector* ScheduleWithASong() {
    TkvScheduleSelector* S = Form->ScheduleSelector;
    EXPECT_TRUE(S->CreateNewSchedule());
    S->SetDropMode(true, false, false);
    S->AddPresentation(MakeSong(u"Schedule Song", 2), 1);
    EXPECT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
    return S;
  }
  // ScheduleWithASong with a picture file (written into Dir) added as a second item.
  TkvScheduleSelector* ScheduleWithASongAndAPicture(const std::string& Dir) {
    TkvScheduleSelector* S = ScheduleWithASong();
    QImage Image(16, 16, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    EXPECT_TRUE(Image.save(QString::fromStdString(Dir + "/picture.png"), "PNG"));
    S->AddFilesFromList({UTF8ToUTF16(Dir + "/picture.png")});
    EXPECT_TRUE(RunUntil([&] { return S->PresentationCount() == 2; }));
    return S;
  }
  void Answer(const String& File) { Script->Answers.push_back({true, {File}}); }
  std::vector<String> Recent() {
    std::vector<String> R;
    for (int32_t I = 0; I < Form->MItem_Reopen->ItemsCount(); ++I) R.push_back(Form->MItem_Reopen->Items(I)->Text());
    return R;
  }
  static std::vector<String>& Messages() { return lmrtest::TProfileWindowDlg::Messages; }

  Ref<IFMXDialogService> Host;
  Ref<TFakeDialogService> Script;
};

// --- The dialogs -----------------------------------------------------------------------------

// Each browse asks with its title and its whole filter (the media filter lists the 20 video,
// 7 image and 10 audio extensions in this order, ".gif" in both the first two); a dialog that
// is cancelled adds nothing and remembers no folder.
TEST_F(MainWindowSchedule, TheBrowseDialogsAskWithTheirTitlesAndFilters) {
  const String Video =
      u"*.mp4;*.m4v;*.mv4;*.wmv;*.mov;*.qt;*.mqv;*.avi;*.mpeg;*.mpg;*.mp2;*.m2v;*.m2ts;*.gif;*.flv;*.webm;*.mkv;"
      u"*.ogv;*.3gp;*.3g2";
  const String Image = u"*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.gif;*.ico";
  const String Audio = u"*.mp3;*.m4a;*.wav;*.wma;*.aac;*.mid;*.midi;*.rmi;*.ogg;*.m2a";
  struct TCase {
    const char16_t* Action;
    const char16_t* Title;
    String Filter;
  };
  const TCase Cases[] = {
      {u"Action_ScheduleOpen", u"Open Lumorascene Schedule", u"Lumorascene Schedule|*.lmsx;*.lms|All Files|*.*"},
      {u"Action_ScheduleImportFile", u"Append Schedule File", u"Lumorascene Schedule Files|*.lmsx;*.lms|All Files|*.*"},
      {u"Action_ScheduleAddPresentation", u"Addd Presentation Item",
       u"Lumorascene Presentation Files|*.lmpx|All Files|*.*"},
      {u"Action_ScheduleAddPowerPoint", u"Add PowerPoint Item",
       u"PowerPoint Presentation Files|*.ppt;*.pps;*.pptx;*.pptm;*.ppsx;*.ppsm|All Files|*.*"},
      {u"Action_ScheduleAddMedia", u"Add Media Item",
       u"Media Files|" + Video + u";" + Image + u";" + Audio + u"|Video Files|" + Video + u"|Image Files|" + Image +
           u"|Audio Files|" + Audio + u"|All Files|*.*"},
  };
  EXPECT_EQ(TFormLumorasceneMain::VideoFileExtensions().size(), 20u);
  EXPECT_EQ(TFormLumorasceneMain::ImageFileExtensions().size(), 7u);
  EXPECT_EQ(TFormLumorasceneMain::AudioFileExtensions().size(), 10u);

  const String SchedulePath = GetOptions()->LoadPath(u"schedule_path");
  const String ResourcePath = GetOptions()->LoadPath(u"last_resource_path");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Action));
    Script->Requests.clear();
    Action(C.Action)->Execute();
    ASSERT_EQ(Script->Requests.size(), 1u);
    EXPECT_EQ(Script->Requests[0].Title, C.Title);
    EXPECT_EQ(Script->Requests[0].Filter, C.Filter);
  }
  EXPECT_FALSE(Form->ScheduleSelector->Active()) << "nothing was added";
  EXPECT_EQ(GetOptions()->LoadPath(u"schedule_path"), SchedulePath);
  EXPECT_EQ(GetOptions()->LoadPath(u"last_resource_path"), ResourcePath);
}

// The File menu's entries run the schedule actions, captioned as the actions are.
TEST_F(MainWindowSchedule, TheFileMenuCarriesTheScheduleActions) {
  struct TCase {
    const char16_t* Item;
    const char16_t* Action;
    const char16_t* Text;
  };
  for (const TCase& C :
       {TCase{u"MItem_ScheduleNew", u"Action_ScheduleNew", u"&New Schedule"},
        TCase{u"MItem_ScheduleOpen", u"Action_ScheduleOpen", u"&Open Schedule"},
        TCase{u"MItem_ScheduleSave", u"Action_ScheduleSave", u"&Save Schedule"},
        TCase{u"MItem_ScheduleSaveAs", u"Action_ScheduleSaveAs", u"Save Schedule &As..."},
        TCase{u"MItem_ExportPackedSchedule", u"Action_ExportPackedSchedule", u"Export Standalone Schedule..."},
        TCase{u"MItem_ScheduleClose", u"Action_ScheduleClose", u"&Close Schedule"}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.Item));
    auto* Item = dynamic_cast<TMenuItem*>(Form->FindComponent(C.Item));
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->Parent(), Form->MItem_File);
    EXPECT_EQ(Item->Action(), Action(C.Action));
    EXPECT_EQ(Item->Text(), C.Text);
    EXPECT_EQ(Action(C.Action)->Category(), u"File");
  }
  auto* SaveButton = dynamic_cast<TkvSpeedButton*>(Form->FindComponent(u"ToolButton_ScheduleSave"));
  ASSERT_NE(SaveButton, nullptr);
  EXPECT_EQ(SaveButton->Action(), Action(u"Action_ScheduleSave"));
  EXPECT_EQ(Action(u"Action_ScheduleOpen")->ShortCut(), TextToShortCut(u"Ctrl+O"));
  EXPECT_EQ(Action(u"Action_ScheduleSave")->ShortCut(), TextToShortCut(u"Ctrl+S"));
  EXPECT_EQ(Action(u"Action_ScheduleNoteEdit")->Caption(), u"Edit &Note...");
  EXPECT_EQ(Action(u"Action_ScheduleDelete")->Hint(), u"Remove currently selected item from my schedule");
}

// --- Saving ----------------------------------------------------------------------------------

// Save asks for a name when the schedule was never saved or the list wants a new name; the
// chosen name gets ".lmsx", is written, becomes the schedule's and tops Open Recent. A save
// with a name writes in place.
TEST_F(MainWindowSchedule, SaveWithoutANameAsksForOne) {
  TkvScheduleSelector* S = ScheduleWithASong();
  const std::string Dir = lmrtest::MakeTempDir("save");
  struct TCase {
    const char* Name;
    bool ForceSaveAs;
    std::string File;
  };
  for (const TCase& C :
       {TCase{"never saved", false, Dir + "/first"}, TCase{"a new name wanted", true, Dir + "/second"}}) {
    SCOPED_TRACE(C.Name);
    S->SetForceSaveAs(C.ForceSaveAs);
    S->SetModified(true);
    Script->Requests.clear();
    Answer(UTF8ToUTF16(C.File));
    Action(u"Action_ScheduleSave")->Execute();
    ASSERT_EQ(Script->Requests.size(), 1u);
    EXPECT_EQ(Script->Requests[0].Title, u"Save Lumorascene Schedule");
    const String Saved = UTF8ToUTF16(C.File + ".lmsx");
    EXPECT_TRUE(FileExists(Saved));
    EXPECT_EQ(S->FileName(), Saved);
    EXPECT_FALSE(S->Modified());
    EXPECT_FALSE(S->ForceSaveAs());
    ASSERT_FALSE(Recent().empty());
    EXPECT_EQ(Recent().front(), Saved);
  }
  // With a name: no dialog.
  S->SetModified(true);
  Script->Requests.clear();
  Action(u"Action_ScheduleSave")->Execute();
  EXPECT_TRUE(Script->Requests.empty());
  EXPECT_FALSE(S->Modified());
  EXPECT_TRUE(Messages().empty());
}

// Export writes a packed copy under the chosen name; the open schedule keeps its file and Open
// Recent is left as it was.
TEST_F(MainWindowSchedule, ExportLeavesTheFileNameAndTheRecentListAlone) {
  TkvScheduleSelector* S = ScheduleWithASong();
  const std::string Dir = lmrtest::MakeTempDir("export");
  const String Own = UTF8ToUTF16(Dir + "/own.lmsx");
  ASSERT_TRUE(S->SaveScheduleAs(Own, false));
  Form->AddToReopenList(Own);
  const std::vector<String> Before = Recent();

  Answer(UTF8ToUTF16(Dir + "/copy"));
  Action(u"Action_ExportPackedSchedule")->Execute();
  ASSERT_EQ(Script->Requests.size(), 1u);
  EXPECT_EQ(Script->Requests[0].Title, u"Export Schedule");
  EXPECT_TRUE(FileExists(UTF8ToUTF16(Dir + "/copy.lmsx")));
  EXPECT_EQ(S->FileName(), Own);
  EXPECT_EQ(Recent(), Before);
  EXPECT_TRUE(Messages().empty());
}

// A save whose target is a folder of that name fails: the warning shows and the schedule stays
// open and modified, and Open Recent does not list the name.
TEST_F(MainWindowSchedule, AFailedSaveWarnsAndKeepsTheScheduleOpen) {
  TkvScheduleSelector* S = ScheduleWithASong();
  const std::string Dir = lmrtest::MakeTempDir("failed");
  std::filesystem::create_directory(Dir + "/Taken.lmsx");
  Answer(UTF8ToUTF16(Dir + "/Taken.lmsx"));
  Action(u"Action_ScheduleSaveAs")->Execute();
  EXPECT_EQ(Messages(), std::vector<String>{cSaveFailed});
  EXPECT_TRUE(S->Active());
  EXPECT_TRUE(S->Modified());
  EXPECT_EQ(S->PresentationCount(), 1);
  for (const String& R : Recent()) EXPECT_NE(R, UTF8ToUTF16(Dir + "/Taken.lmsx"));
}

// A please-wait window that lets the main loop's queued calls run whenever the save reports
// progress, as the shown window does.
class TServicingPleaseWait : public TkvPleaseWaitDlg {
 protected:
  bool ProgressChanged() override {
    CheckSynchronize();
    return false;
  }
  void AllowCancelChanged(bool) override {}
};

// A media check of the library file builder that arrives while the schedule is being saved
// (its worker waiting for the main thread, which serves it from the save's progress) reaches
// the schedule list only once the save is over; the save completes, its media packed.
TEST_F(MainWindowSchedule, AMediaCheckDuringASaveWaitsForTheSave) {
  const std::string Dir = lmrtest::MakeTempDir("busy");
  TkvScheduleSelector* S = ScheduleWithASongAndAPicture(Dir);
  ASSERT_EQ(S->PresentationCount(), 2);
  TkvPleaseWaitDlg::RegisterDefaultCreateMethod(
      [](const String&) { return Ref<IkvPleaseWaitDlg>(new TServicingPleaseWait()); });
  struct TUnregister {
    ~TUnregister() { TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr); }
  } Unregister;

  std::atomic<bool> Saved{false}, Asking{false}, Answered{false}, AnsweredAfterSave{false};
  const TkvUpdateResourceConnectionsEvent Check = GetFileBuilder()->OnUpdateResourceConnections();
  ASSERT_TRUE(bool(Check));
  std::thread Worker([&] {
    Asking = true;
    Check(u"{no-such-media}", u"missing.jpg", utaCheck);
    AnsweredAfterSave = Saved.load();
    Answered = true;
  });
  // The worker's call is queued for the main thread before the save starts.
  while (!Asking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const String File = UTF8ToUTF16(Dir + "/packed.lmsx");
  const bool Result = S->SaveScheduleAs(File, true);
  Saved = true;
  EXPECT_TRUE(Result);
  EXPECT_TRUE(RunUntil([&] { return Answered.load(); }, 20000));
  Worker.join();
  EXPECT_TRUE(AnsweredAfterSave) << "the check reached the schedule list while it was saving";
  EXPECT_TRUE(FileExists(File));
  EXPECT_FALSE(S->Modified());
}

// The library file builder reports a media file of a schedule item gone: an update refreshes
// the schedule preview, a check (is the file still used?) answers without refreshing it. The
// preview is held by a key kept down in the schedule list, so a refresh shows as wanted.
TEST_F(MainWindowSchedule, AMediaCheckDoesNotRefreshTheSchedulePreviewAndAnUpdateDoes) {
  QWidget* W = Shown(Form);
  ASSERT_NE(W, nullptr);
  const std::string Dir = lmrtest::MakeTempDir("mediagone");
  TkvScheduleSelector* S = ScheduleWithASongAndAPicture(Dir);
  ASSERT_EQ(S->PresentationCount(), 2);
  // The picture's file as the builder finds it: gone from the schedule's store.
  String UID;
  {
    TkvSQLDB DB(S->DBFile(), false, String());
    UID = DB.ExecSQLResultString(u"SELECT resource_uid FROM resource WHERE resource_type=2 LIMIT 1");
    ASSERT_FALSE(UID.empty());
    DB.ExecSQL(u"UPDATE resource_image SET file_id=NULL");
  }
  // The last item selected and the list focused; Down there moves nowhere and holds the preview.
  S->SetSelectedIndex(S->GetCount());
  Form->SetGoLiveContext(glcSchedule);
  if (Screen()->ActiveForm() != Form) Form->Activate();
  S->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return S->IsFocused(); }));
  RunUntil([] { return false; }, 300);
  QTest::keyPress(W, Qt::Key_Down);
  ASSERT_TRUE(Form->LockSchedulePreview());
  RunUntil([] { return false; }, 200);
  ASSERT_FALSE(Form->WantSchedulePreviewChanged());

  const TkvUpdateResourceConnectionsEvent Report = GetFileBuilder()->OnUpdateResourceConnections();
  ASSERT_TRUE(bool(Report));
  EXPECT_TRUE(Report(UID, u"picture.png", utaCheck)) << "the item still uses the media";
  RunUntil([] { return false; }, 300);
  EXPECT_FALSE(Form->WantSchedulePreviewChanged()) << "a check refreshes nothing";
  EXPECT_TRUE(Report(UID, u"picture.png", utaUpdate));
  EXPECT_TRUE(RunUntil([&] { return Form->WantSchedulePreviewChanged(); })) << "an update refreshes the preview";
  QTest::keyRelease(W, Qt::Key_Down);
}

// --- New, close and the recent list --------------------------------------------------------

// New asks to save the modified schedule; cancelled (the question's default), the schedule
// stays, and still the library view comes back: the theme view by a switch to the first tab
// and back, another library's list by taking the focus.
TEST_F(MainWindowSchedule, NewWithTheSaveQuestionCancelledKeepsTheScheduleAndRefreshesTheLibrary) {
  Shown(Form);
  TkvScheduleSelector* S = ScheduleWithASong();
  std::vector<int32_t> Tabs;
  TTabControl* Resources = Form->TabControl_Resources;
  const TNotifyEvent Change = Resources->OnChange;
  Resources->OnChange = [&](TObject* Sender) {
    Tabs.push_back(Resources->TabIndex());
    if (Change) Change(Sender);
  };
  struct TCase {
    const char* Name;
    int32_t Tab;
    std::vector<int32_t> Switches;
  };
  for (const TCase& C : {TCase{"songs", 0, {}}, TCase{"themes", 4, {0, 4}}}) {
    SCOPED_TRACE(C.Name);
    Form->SetResourceTab(C.Tab);
    S->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return S->IsFocused(); }));
    Tabs.clear();
    Messages().clear();
    S->SetModified(true);
    Action(u"Action_ScheduleNew")->Execute();
    EXPECT_EQ(Messages(), std::vector<String>{u"The current Schedule is not saved. Would you like to save it now?"});
    EXPECT_TRUE(S->Active());
    EXPECT_EQ(S->PresentationCount(), 1) << "the old schedule stays";
    EXPECT_EQ(Tabs, C.Switches);
    EXPECT_EQ(Form->GetResourceTab(), C.Tab);
    if (C.Tab == 0) {
      EXPECT_TRUE(RunUntil([&] { return Form->SongSelector->IsFocused(); }));
    }
  }
  Resources->OnChange = Change;

  // Not modified: it closes and an empty one starts.
  S->SetModified(false);
  Action(u"Action_ScheduleNew")->Execute();
  EXPECT_TRUE(S->Active());
  EXPECT_TRUE(RunUntil([&] { return S->PresentationCount() == 0; }));
  EXPECT_TRUE(S->FileName().empty());
}

// The recent list written at close holds the ten newest names of the menu in its order, each
// with a single "&".
TEST_F(MainWindowSchedule, TheRecentListAtCloseHoldsTenNamesInMenuOrder) {
  std::vector<String> Names;
  for (int32_t I = 1; I <= 12; ++I) {
    Names.push_back(Format(u"/schedules/Morning & Evening %d.lmsx", {I}));
    Form->AddToReopenList(Names.back());
  }
  ASSERT_EQ(Form->MItem_Reopen->ItemsCount(), 10);
  EXPECT_EQ(Form->MItem_Reopen->Items(0)->Text(), u"/schedules/Morning && Evening 12.lmsx");
  Form->SaveRecentSchedules();
  TkvPropertySet* Stored = GetOptions()->Schedules();
  for (int32_t I = 0; I < 10; ++I)
    EXPECT_EQ(Stored->GetPropertyValue(IntToStr(I), u"").AsString(), Names[size_t(11 - I)]) << I;
  EXPECT_FALSE(Stored->Contains(u"10"));
  EXPECT_FALSE(Stored->Contains(u"11"));
}

// --- Item commands -------------------------------------------------------------------------

// In the compact list (user zoom -1) the note is not edited; the title still is (its editor
// shows and is given up here).
TEST_F(MainWindowSchedule, NoteEditingInTheCompactListDoesNothing) {
  Shown(Form);
  TkvScheduleSelector* S = ScheduleWithASong();
  S->SetUserZoom(-1);
  S->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return S->SelectedIndex() == 1; }));
  S->SetModified(false);
  // Watches for the in-place editor and gives it up (Escape) once it shows.
  const auto Edits = [&](const char16_t* Name) {
    bool Shown = false;
    std::function<void()> Watch = [&] {
      if (TkvPopupEdit* P = S->EditDataPopup()) {
        Shown = true;
        uint16_t Key = vkEscape;
        P->DialogKey(Key, {});
      } else if (S->InEditData()) {
        TThread::ForceQueue(nullptr, Watch);
      }
    };
    TThread::ForceQueue(nullptr, [&] {
      if (S->InEditData()) Watch();
    });
    Action(Name)->Execute();
    RunUntil([] { return false; }, 100);
    return Shown;
  };
  EXPECT_FALSE(Edits(u"Action_ScheduleNoteEdit"));
  EXPECT_FALSE(S->Modified());
  EXPECT_TRUE(Edits(u"Action_ScheduleTitleEdit"));
  EXPECT_FALSE(S->Modified()) << "the title edit was given up";
}

// Duplicate is on only for a selected slide of the schedule list while that list has the focus.
TEST_F(MainWindowSchedule, DuplicateNeedsASelectedSlideInTheFocusedScheduleList) {
  Shown(Form);
  TkvScheduleSelector* S = ScheduleWithASong();
  S->ExpandAllItems();
  int32_t Slide = 0;
  ASSERT_TRUE(RunUntil([&] {
    for (int32_t I = 1; I <= S->GetCount() && !Slide; ++I)
      if (S->ViewTypeForIndex(I) == vtSlide) Slide = I;
    return Slide > 0;
  }));
  TCustomAction* Duplicate = Action(u"Action_ScheduleDuplicate");
  struct TCase {
    const char* Name;
    int32_t Row;
    bool FocusSchedule;
    bool Enabled;
  };
  for (const TCase& C : {TCase{"a slide, the list focused", Slide, true, true},
                         TCase{"a slide, the song list focused", Slide, false, false},
                         TCase{"the item, the list focused", 1, true, false}}) {
    SCOPED_TRACE(C.Name);
    S->SetSelectedIndex(C.Row);
    ASSERT_TRUE(RunUntil([&] { return S->SelectedIndex() == C.Row; }));
    TControl* Focus = C.FocusSchedule ? static_cast<TControl*>(S) : static_cast<TControl*>(Form->SongSelector);
    Focus->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return Focus->IsFocused(); }));
    Duplicate->Update();
    EXPECT_EQ(Duplicate->Enabled(), C.Enabled);
  }
}

// A blank presentation starts a schedule when none is open and is added at its end as
// "Untitled".
TEST_F(MainWindowSchedule, ANewBlankPresentationStartsAScheduleAndEndsIt) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_FALSE(S->Active());
  Action(u"Action_ScheduleNewPresentation")->Execute();
  ASSERT_TRUE(S->Active());
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
  S->SetDropMode(true, false, false);
  S->AddPresentation(MakeSong(u"First Song", 1), 1);
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 2; }));
  Action(u"Action_ScheduleNewPresentation")->Execute();
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 3; }));
  String Title, Ref, Content, Notes;
  int32_t Style = 0;
  const int32_t Last = S->GetCount();
  ASSERT_EQ(S->ViewTypeForIndex(Last), vtPresentation);
  ASSERT_TRUE(S->GetScheduleInfo(S->GetPresentationRowID(Last), 0, Title, Ref, Content, Notes, Style));
  EXPECT_EQ(Title, u"Untitled");
  EXPECT_EQ(S->GetPresentationType(Last), ptPresentation);
}

// The auto-expand toggle is stored in the user settings and followed by the schedule list.
TEST_F(MainWindowSchedule, AutoExpandOnDragIsToggledStoredAndFollowed) {
  TCustomAction* A = Action(u"Action_AutoExpandScheduleItemsOnDrag");
  ASSERT_TRUE(A->Checked()) << "the default";
  ASSERT_TRUE(Form->ScheduleSelector->AutoExpandOnDragOver());
  for (bool Expected : {false, true}) {
    A->Execute();
    EXPECT_EQ(A->Checked(), Expected);
    EXPECT_EQ(Form->ScheduleSelector->AutoExpandOnDragOver(), Expected);
    EXPECT_EQ(GetOptions()
                  ->UserSettings()
                  ->GetPropertyValue(u"User_Settings", u"ScheduleItemAutoExpandDrag", !Expected)
                  .AsBoolean(),
              Expected);
  }
}

}  // namespace
