// The main window's library resource commands under the Qt host, on a fresh root with real
// databases: the editors it opens (stand-ins scripted by the test) with what they are loaded
// with and what a save does, reset of the songs' themes behind its question, the import
// dialogs' filters, the export folder, and the library tab buttons under a drag.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "GoLiveFixture.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVform.MessageDlg.FMX.h"
#include "LM.Database.h"
#include "LM.LibraryPanes.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.UITypes.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

// What the stand-in presentation editors were asked, and how they answer.
struct TEditorScript {
  struct TLoad {
    bool Schedule = false;  // LoadFromSchedule, else LoadFromPresentation
    TkvPresentationSelector* List = nullptr;
    TkvPresentation* Template = nullptr;
    bool New = false, Theme = false;
  };
  bool LoadAnswer = true;
  // Run inside ShowModal with the editor's after-save procedure (nil when it has none).
  std::function<void(const std::function<void()>&)> WhileShown;
  std::vector<String> Captions;
  std::vector<TLoad> Loads;
  int32_t Shown = 0, Freed = 0;
};

class TStandInEditor : public IlmPresentationEditor {
 public:
  explicit TStandInEditor(TEditorScript& Script) : FScript(Script) {}
  ~TStandInEditor() override { ++FScript.Freed; }
  void SetCaption(const String& Value) override { FScript.Captions.push_back(Value); }
  void SetUserID(int64_t) override {}
  void SetAfterSaveCallback(std::function<void()> Callback) override { FAfterSave = std::move(Callback); }
  bool LoadFromSong(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                    TkvPresentation*, const TRect&, bool, TkvResourceContext) override {
    return false;
  }
  bool LoadFromPresentation(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector* List, TkvPresentation*,
                            TkvPresentation* Template, const TRect&, bool New, bool Theme,
                            TkvResourceContext) override {
    FScript.Loads.push_back({false, List, Template, New, Theme});
    return FScript.LoadAnswer;
  }
  bool LoadFromSchedule(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                        TkvPresentation*, TkvPresentation*, TkvPresentation*, const TRect&, bool) override {
    FScript.Loads.push_back({true, nullptr, nullptr, false, false});
    return FScript.LoadAnswer;
  }
  TkvPresentation* Presentation() override { return nullptr; }
  int32_t ShowModal() override {
    ++FScript.Shown;
    if (FScript.WhileShown) FScript.WhileShown(FAfterSave);
    return mrOk;
  }

 private:
  TEditorScript& FScript;
  std::function<void()> FAfterSave;
};

// The feed editor: whether it was published while shown, its answer, or a failure.
struct TFeedScript {
  int32_t Answer = mrOk;
  bool Throw = false;
  int32_t Shown = 0, Freed = 0;
  bool Published = false;
  bool LiveMuteSet = false;
};

class TStandInFeedEditor : public IlmFeedEditor {
 public:
  explicit TStandInFeedEditor(TFeedScript& Script) : FScript(Script) {}
  ~TStandInFeedEditor() override { ++FScript.Freed; }
  void SetLiveMute(bool) override { FScript.LiveMuteSet = true; }
  int32_t ShowModal() override {
    ++FScript.Shown;
    FScript.Published = OpenFeedEditor() == this;
    if (FScript.Throw) throw Exception(u"feed editor failed");
    return FScript.Answer;
  }

 private:
  TFeedScript& FScript;
};

class TStandInEditors : public IlmEditorsFront {
 public:
  TStandInEditors(TEditorScript& Script, TFeedScript& Feed) : FScript(Script), FFeed(Feed) {}
  std::unique_ptr<IlmPresentationEditor> CreatePresentationEditor(TComponent*) override {
    return std::make_unique<TStandInEditor>(FScript);
  }
  std::unique_ptr<IlmFeedEditor> CreateFeedEditor(TComponent*, const TRect&, TkvBaseSelector*, bool) override {
    return std::make_unique<TStandInFeedEditor>(FFeed);
  }

 private:
  TEditorScript& FScript;
  TFeedScript& FFeed;
};

// Answers the open and folder dialogs, recording what each was asked with.
class TScriptedDialogs : public TInterfacedObject, public IFMXDialogService {
 public:
  struct TAsked {
    String Title, InitialDir, Filter;
  };
  std::vector<TAsked> Asked;
  std::vector<String> Folders;  // the folder dialogs' answers; empty: cancelled
  bool DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter, bool,
                       std::vector<String>&) override {
    Asked.push_back({ATitle, AInitialDir, AFilter});
    return false;
  }
  bool DialogSaveFile(const String&, const String&, const String&, const String&, String&) override { return false; }
  bool SelectDirectory(const String& ACaption, const String&, String& ADirectory) override {
    Asked.push_back({ACaption, ADirectory, u""});
    if (Folders.empty()) return false;
    ADirectory = Folders.front();
    Folders.erase(Folders.begin());
    return !ADirectory.empty();
  }
};

class MainWindowResources : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    RegisterEditorsFront(std::make_unique<TStandInEditors>(Script, Feed));
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Dialogs = new TScriptedDialogs();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Ref<IFMXDialogService>(Dialogs.get()));
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    RegisterEditorsFront(nullptr);
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    lmrtest::GoLiveTest::TearDown();
  }
  void Run(const String& Name) {
    TCustomAction* A = Form->FindAction(Name);
    ASSERT_NE(A, nullptr) << UTF16ToUTF8(Name);
    ASSERT_TRUE(A->OnExecute) << UTF16ToUTF8(Name);
    A->OnExecute(A);
  }
  // Songs stored in the song library, the list showing the whole library.
  void LibrarySongs(const std::vector<String>& Titles) {
    TkvSongSelector* Songs = Form->SongSelector;
    const int32_t Before = Songs->DataSource()->GetRecordCount();
    for (const String& T : Titles)
      ASSERT_GT(TkvPresentationsLoader::PresentationToSong(FM, MakeSong(T, 2), FM->DataPath(), 0), 0);
    Songs->SetLibraryID(0);
    Songs->RefreshDataInline(nullptr);
    ASSERT_TRUE(RunUntil([&] { return Songs->DataSource()->GetRecordCount() >= Before + int32_t(Titles.size()); }));
  }
  TkvSQLDB* SongDB() {
    auto* S = dynamic_cast<TkvDataSourceSong*>(Form->SongSelector->DataSource());
    return S ? S->DB() : nullptr;
  }

  TEditorScript Script;
  TFeedScript Feed;
  Ref<IFMXDialogService> Host;
  Ref<TScriptedDialogs> Dialogs;
};

// --- The editors ---------------------------------------------------------------------------

// An editor that cannot load its item is freed without being shown, whatever opened it; the
// library tab stays.
TEST_F(MainWindowResources, AnEditorThatCannotLoadIsFreedUnshown) {
  ScheduleSongs({u"Unloadable Editor Song"});
  Form->ScheduleSelector->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return Form->ScheduleSelector->SelectedCount() == 1; }));
  Form->ScheduleSelector->SetModified(false);
  Form->SetResourceTab(0);
  Script.LoadAnswer = false;
  Script.WhileShown = [](const std::function<void()>& AfterSave) {
    if (AfterSave) AfterSave();
  };
  Run(u"Action_ResourcePresentationNew");
  Run(u"Action_ResourceSongThemeNew");
  Run(u"Action_ResourcePresentationThemeEdit");
  Form->ScheduleEditExecuteLow();
  EXPECT_EQ(Script.Loads.size(), 4u);
  EXPECT_EQ(Script.Shown, 0);
  EXPECT_EQ(Script.Freed, 4);
  EXPECT_EQ(Form->GetResourceTab(), 0);
  EXPECT_FALSE(Form->ScheduleSelector->Modified());
}

// What each editor is opened with: caption, list, template, new and theme flags.
TEST_F(MainWindowResources, EachEditorIsLoadedForItsKind) {
  struct TCase {
    const char16_t* Action;
    const char16_t* Caption;
    TkvPresentationSelector* TkvPresentationSelectorPtr;
    TkvPresentation* Template;
    bool New, Theme;
  };
  const TCase Cases[] = {
      {u"Action_ResourcePresentationNew", u"Presentation Editor", Form->PresentationSelector,
       Form->DefaultPresentationTheme(), true, false},
      {u"Action_ResourceSongThemeNew", u"Theme Editor", Form->ThemeSelector, BlankThemeForPresentationType(ptSongTheme),
       true, true},
      {u"Action_ResourceScriptureThemeNew", u"Theme Editor", Form->ThemeSelector,
       BlankThemeForPresentationType(ptScriptureTheme), true, true},
      {u"Action_ResourcePresentationThemeNew", u"Theme Editor", Form->ThemeSelector,
       BlankThemeForPresentationType(ptPresentationTheme), true, true},
      {u"Action_ResourceSongThemeEdit", u"Theme Editor", Form->ThemeSelector,
       BlankThemeForPresentationType(ptSongTheme), false, true},
      {u"Action_ResourceScriptureThemeEdit", u"Theme Editor", Form->ThemeSelector,
       BlankThemeForPresentationType(ptScriptureTheme), false, true},
      {u"Action_ResourcePresentationThemeEdit", u"Theme Editor", Form->ThemeSelector,
       BlankThemeForPresentationType(ptPresentationTheme), false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Action));
    Script.Loads.clear();
    Script.Captions.clear();
    Run(C.Action);
    ASSERT_EQ(Script.Loads.size(), 1u);
    ASSERT_EQ(Script.Captions.size(), 1u);
    EXPECT_EQ(Script.Captions[0], C.Caption);
    EXPECT_FALSE(Script.Loads[0].Schedule);
    EXPECT_EQ(Script.Loads[0].List, C.TkvPresentationSelectorPtr);
    EXPECT_EQ(Script.Loads[0].Template, C.Template);
    EXPECT_EQ(Script.Loads[0].New, C.New);
    EXPECT_EQ(Script.Loads[0].Theme, C.Theme);
  }
  EXPECT_EQ(Script.Shown, int32_t(std::size(Cases)));
  EXPECT_EQ(Script.Freed, int32_t(std::size(Cases)));
}

// A new presentation never saved leaves the library tab alone; its first save shows the
// presentations tab, a later save (after the user went elsewhere) does not again.
TEST_F(MainWindowResources, ANewPresentationSelectsItsTabAtTheFirstSaveOnly) {
  Form->SetResourceTab(0);
  Run(u"Action_ResourcePresentationNew");
  EXPECT_EQ(Script.Shown, 1);
  EXPECT_EQ(Form->GetResourceTab(), 0) << "never saved";

  const int32_t PresentationsTab = int32_t(Form->Button_Presentations->Tag());
  std::vector<int32_t> TabAfterSave;
  Script.WhileShown = [&](const std::function<void()>& AfterSave) {
    ASSERT_TRUE(AfterSave);
    AfterSave();
    TabAfterSave.push_back(Form->GetResourceTab());
    Form->SetResourceTab(0);
    AfterSave();
    TabAfterSave.push_back(Form->GetResourceTab());
  };
  Run(u"Action_ResourcePresentationNew");
  EXPECT_EQ(TabAfterSave, (std::vector<int32_t>{PresentationsTab, 0}));
  EXPECT_EQ(Script.Freed, 2);
}

// A PowerPoint row of the presentation library opens in the program the desktop gives its
// file, from the file's folder; no editor is made. A row whose file has gone does neither.
TEST_F(MainWindowResources, APowerPointRowOpensItsProgramAndNoEditor) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(NewGUIDString());
  P->SetTitle(u"Talk");
  TkvImportFlag Flag = TkvImportFlag::Add;
  ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptPresentation);
  const int64_t Row =
      DB->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(P->UID())}));
  ASSERT_GT(Row, 0);
  const String Show = FM->ResPresentationPath() + u"Talk.pptx";
  lmrtest::WriteFileBytes(UTF16ToUTF8(Show), "PPTX-BYTES");
  DB->ExecSQL(SQLFormat(
      u"UPDATE file_item SET path='<presentations>', filename='Talk.pptx', file_based=1 WHERE rowid=%d", {Row}));
  DB->ExecSQL(
      SQLFormat(u"UPDATE presentation SET presentation_type=%d WHERE rowid=(SELECT presentation_id FROM "
                u"file_item WHERE rowid=%d)",
                {int32_t(ptPowerPoint), Row}));
  DB.reset();

  TkvPresentationSelector* List = Form->PresentationSelector;
  Form->SetResourceTab(3);
  List->SetLibraryID(0);
  List->RefreshDataInline(nullptr);
  ASSERT_TRUE(RunUntil([&] { return List->DataSource() && List->DataSource()->GetIndex(Row) > 0; }));
  List->SetSelectedIndex(List->DataSource()->GetIndex(Row));
  ASSERT_TRUE(RunUntil([&] { return List->SelectedCount() == 1; }));

  std::vector<std::pair<String, String>> Opened;
  SetRunProgramHook([&](const String& File, const String& Folder) { Opened.emplace_back(File, Folder); });
  Run(u"Action_ResourcePresentationEdit");
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].first, Show);
  EXPECT_EQ(IncludeTrailingPathDelimiter(Opened[0].second), IncludeTrailingPathDelimiter(FM->ResPresentationPath()));
  EXPECT_TRUE(Script.Loads.empty()) << "no editor is loaded";
  EXPECT_EQ(Script.Shown, 0);

  DeleteFile(Show);
  Run(u"Action_ResourcePresentationEdit");
  SetRunProgramHook(nullptr);
  EXPECT_EQ(Opened.size(), 1u) << "a vanished file opens nothing";
  EXPECT_TRUE(Script.Loads.empty());
}

// The schedule item editor: a save marks the schedule modified.
TEST_F(MainWindowResources, ASavedScheduleItemMarksTheScheduleModified) {
  ScheduleSongs({u"Schedule Editor Song"});
  TkvScheduleSelector* S = Form->ScheduleSelector;
  S->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return S->SelectedCount() == 1; }));
  S->SetModified(false);
  bool ModifiedBeforeSave = true;
  Script.WhileShown = [&](const std::function<void()>& AfterSave) {
    ModifiedBeforeSave = S->Modified();
    ASSERT_TRUE(AfterSave);
    AfterSave();
  };
  // The schedule menu's edit entry runs the same.
  Run(u"Action_ScheduleEdit");
  ASSERT_EQ(Script.Loads.size(), 1u);
  EXPECT_TRUE(Script.Loads[0].Schedule);
  EXPECT_EQ(Script.Captions, (std::vector<String>{u"Schedule Editor"}));
  EXPECT_FALSE(ModifiedBeforeSave);
  EXPECT_TRUE(S->Modified());
}

// An exception while an editor is shown frees it and passes on.
TEST_F(MainWindowResources, AnExceptionInAnEditorFreesItAndPassesOn) {
  Script.WhileShown = [](const std::function<void()>&) { throw Exception(u"editor failed"); };
  EXPECT_THROW(Run(u"Action_ResourcePresentationNew"), Exception);
  EXPECT_EQ(Script.Shown, 1);
  EXPECT_EQ(Script.Freed, 1);
}

// A feed item opens the feed editor, published while it is shown: OK marks the schedule
// modified; a failure frees it, clears the reference and passes on.
TEST_F(MainWindowResources, AFeedItemOpensThePublishedFeedEditor) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_TRUE(S->CreateNewSchedule());
  TkvPresentation* FeedItem = MakeOfType(ptFeed, u"Resources Feed");
  FeedItem->SlideList()->Add(new TkvSlide(FeedItem->SlideList()));
  S->SetDropMode(true, false, false);
  S->AddPresentation(FeedItem, 1);
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
  S->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return S->SelectedCount() == 1; }));
  ASSERT_EQ(S->GetPresentationType(S->SelectedIndex()), ptFeed);
  S->SetModified(false);

  Feed.Answer = mrCancel;
  Form->ScheduleEditExecuteLow();
  EXPECT_EQ(Feed.Shown, 1);
  EXPECT_TRUE(Feed.Published);
  EXPECT_TRUE(Feed.LiveMuteSet);
  EXPECT_FALSE(S->Modified()) << "cancelled";
  EXPECT_EQ(OpenFeedEditor(), nullptr);

  Feed.Answer = mrOk;
  Form->ScheduleEditExecuteLow();
  EXPECT_TRUE(S->Modified());

  Feed.Throw = true;
  EXPECT_THROW(Form->ScheduleEditExecuteLow(), Exception);
  EXPECT_EQ(Feed.Freed, 3);
  EXPECT_EQ(OpenFeedEditor(), nullptr);
  EXPECT_TRUE(Script.Loads.empty()) << "no presentation editor for a feed";
}

// With no editors in the program (the front's own answer) nothing opens and nothing changes.
TEST_F(MainWindowResources, WithoutTheEditorsNothingChanges) {
  RegisterEditorsFront(nullptr);
  Form->SetResourceTab(0);
  Run(u"Action_ResourcePresentationNew");
  Run(u"Action_ResourceSongThemeEdit");
  EXPECT_TRUE(Script.Loads.empty());
  EXPECT_EQ(Form->GetResourceTab(), 0);
}

// --- Reset songs to the default theme -------------------------------------------------------

// Every styled control below Root takes its style (as before a window's first paint).
void ApplyStyles(TFmxObject* Root) {
  for (TFmxObject* Child : Root->Children()) {
    if (auto* S = dynamic_cast<TStyledControl*>(Child)) S->ApplyStyleLookup();
    ApplyStyles(Child);
  }
}

// A message dialog that paints the question into the build folder and answers as set.
class TPictureDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  static inline std::vector<String> Messages;
  static inline std::vector<int32_t> Defaults;
  static inline std::vector<String> Buttons;  // of the painted dialog, left to right
  static inline int32_t Answer = mrNo;
  static inline std::string Picture;  // written once when set
  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray& Left,
                         const TkvMsgDlgButtonArray& Right, int32_t, int32_t DefaultResult) override {
    Messages.push_back(Msg);
    Defaults.push_back(DefaultResult);
    if (!Picture.empty()) {
      RegisterKVformMessageDlgClasses();
      std::unique_ptr<TForm_MessageDlg> F(TCommonCustomForm::Create<TForm_MessageDlg>(nullptr));
      F->SetCaption(Title);
      F->SetMsg(Msg);
      F->SetMsgType(TMsgDlgType(AType));
      F->SetDefaultResult(DefaultResult);
      F->SetButtons(Left, Right);
      for (TkvButton* B : F->Buttons(TAlignLayout::Right)) Buttons.push_back(B->Text());
      F->Show();
      RunUntil([] { return false; }, 200);
      ApplyStyles(F.get());
      TBitmap B(F->ClientWidth(), F->ClientHeight());
      if (B.Canvas()->BeginScene()) {
        B.Canvas()->Clear(0xFFF0F0F0);
        for (TFmxObject* Child : F->Children())
          if (auto* C = dynamic_cast<TControl*>(Child)) C->PaintTo(B.Canvas(), C->BoundsRect());
        B.Canvas()->EndScene();
      }
      const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "commands";
      std::filesystem::create_directories(Dir);
      B.SaveToFile(UTF8ToUTF16((Dir / Picture).string()));
      F->Hide();
      Picture.clear();
    }
    return Answer;
  }
};

// The question, default No; No leaves every song's own layout, Yes resets them all. The
// question's picture goes to test-output/commands/reset-songs-question.png.
TEST_F(MainWindowResources, ResetSongsAsksAndNoChangesNothing) {
  LibrarySongs({u"Reset Theme One", u"Reset Theme Two"});
  ASSERT_NE(SongDB(), nullptr);
  TPictureDlg::Messages.clear();
  TPictureDlg::Defaults.clear();
  TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TPictureDlg()); });
  struct TRestoreDlg {
    ~TRestoreDlg() {
      TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new lmrtest::TProfileWindowDlg()); });
    }
  } RestoreDlg;
  // A mark on every song that a reset takes away.
  SongDB()->ExecSQL(u"UPDATE song SET revision=7;");
  auto Marked = [&] { return SongDB()->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE revision=7"); };
  const int64_t Songs = SongDB()->ExecSQLResultInt(u"SELECT count(*) FROM song");
  ASSERT_GE(Songs, 2);

  TPictureDlg::Answer = mrNo;
  TPictureDlg::Picture = "reset-songs-question.png";
  Run(u"Action_ResetSongsTheme");
  ASSERT_EQ(TPictureDlg::Messages.size(), 1u);
  EXPECT_EQ(TPictureDlg::Messages[0],
            u"Are you sure you want to reset all of the songs in the active profile to use the default song theme?");
  EXPECT_EQ(TPictureDlg::Defaults[0], mrNo);
  EXPECT_EQ(TPictureDlg::Buttons.size(), 2u) << "Yes and No";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "commands" /
                                      "reset-songs-question.png"));
  EXPECT_EQ(Marked(), Songs) << "answered No";

  TPictureDlg::Answer = mrYes;
  Run(u"Action_ResetSongsTheme");
  EXPECT_EQ(Marked(), 0) << "answered Yes";
  EXPECT_EQ(SongDB()->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE presentation_id<>0"), 0);
}

// The action is on with the song list's database and off without one.
TEST_F(MainWindowResources, ResetSongsIsOffWithoutASongDatabase) {
  TCustomAction* A = Form->FindAction(u"Action_ResetSongsTheme");
  ASSERT_NE(A, nullptr);
  ASSERT_TRUE(A->OnUpdate);
  A->OnUpdate(A);
  EXPECT_TRUE(A->Enabled());

  TkvSongSelector* Saved = Form->SongSelector;
  TkvSongSelector Bare(nullptr);
  Form->SongSelector = &Bare;
  A->OnUpdate(A);
  Form->SongSelector = Saved;
  EXPECT_FALSE(A->Enabled());
}

// --- Import and export dialogs --------------------------------------------------------------

TEST_F(MainWindowResources, TheImportDialogsOfferTheirFilesThenAllFiles) {
  struct TCase {
    const char16_t* Action;
    const char16_t* Title;
    const char16_t* Filter;
  };
  const TCase Cases[] = {
      {u"Action_ResourceAudioAdd", u"Import Audio Resource Item",
       u"Audio Files|*.mp3;*.m4a;*.wav;*.wma;*.aac;*.mid;*.midi;*.rmi;*.ogg;*.m2a|All Files|*.*"},
      {u"Action_ResourcePowerPointImport", u"Import PowerPoint Resource Item",
       u"PowerPoint Presentation Files|*.ppt;*.pps;*.pptx;*.pptm;*.ppsx;*.ppsm|All Files|*.*"},
      {u"Action_ResourcePresentationImport", u"Import Presentation Resource Item",
       u"Lumorascene Presentation Files|*.lmpx|All Files|*.*"},
      {u"Action_ResourceThemeImport", u"Import Theme Resource Item", u"Lumorascene Theme Files|*.lmtx|All Files|*.*"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Action));
    Dialogs->Asked.clear();
    Run(C.Action);
    ASSERT_EQ(Dialogs->Asked.size(), 1u);
    EXPECT_EQ(Dialogs->Asked[0].Title, C.Title);
    EXPECT_EQ(Dialogs->Asked[0].Filter, C.Filter);
  }
}

// A media tree whose selected node the test sets.
class TScriptedTree : public TControl, public IlmLibraryTree {
 public:
  using TControl::TControl;
  int32_t Selection = -1;
  TkvLibraryType SelectedType() override { return ltLibrary; }
  int32_t LibrarySelection() override { return Selection; }
  void SetLibrarySelection(int32_t Value) override { Selection = Value; }
};

// Add in the media library runs the add command of the media tree's kind: the audio node's
// is the audio import dialog.
TEST_F(MainWindowResources, MediaAddRunsTheCommandOfTheTreesKind) {
  Form->SetResourceTab(2);
  TScriptedTree Tree(nullptr);
  TControl* Saved = Form->MediaLibrary;
  Form->MediaLibrary = &Tree;
  Tree.Selection = mtAudio;
  ASSERT_EQ(Form->LibraryResourceType(), rAudio);
  Run(u"Action_ResourceMediaAdd");
  Run(u"Action_ResourceMediaEdit");
  Form->MediaLibrary = Saved;
  ASSERT_EQ(Dialogs->Asked.size(), 2u);
  EXPECT_EQ(Dialogs->Asked[0].Title, u"Import Audio Resource Item");
  EXPECT_EQ(Dialogs->Asked[1].Title, u"Import Audio Resource Item");
}

// The export folder dialog starts in the remembered folder; a chosen folder is remembered,
// a cancelled dialog changes nothing; a remembered folder that has gone is not offered.
TEST_F(MainWindowResources, TheExportFolderIsRemembered) {
  const String First = UTF8ToUTF16(lmrtest::MakeTempDir("export-first"));
  const String Second = UTF8ToUTF16(lmrtest::MakeTempDir("export-second"));
  GetOptions()->SavePath(u"last_export_path", First);

  Dialogs->Folders = {Second};
  Run(u"Action_ResourceThemeExport");
  ASSERT_EQ(Dialogs->Asked.size(), 1u);
  EXPECT_EQ(Dialogs->Asked[0].Title, u"Export Theme File");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(Dialogs->Asked[0].InitialDir), ExcludeTrailingPathDelimiter(First));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(GetOptions()->LoadPath(u"last_export_path")),
            ExcludeTrailingPathDelimiter(Second));

  Dialogs->Folders.clear();
  Run(u"Action_ResourcePresentationExport");
  ASSERT_EQ(Dialogs->Asked.size(), 2u);
  EXPECT_EQ(Dialogs->Asked[1].Title, u"Export Presentation File");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(GetOptions()->LoadPath(u"last_export_path")),
            ExcludeTrailingPathDelimiter(Second))
      << "cancelled";

  std::filesystem::remove_all(UTF16ToUTF8(Second));
  Run(u"Action_ResourcePresentationExport");
  ASSERT_EQ(Dialogs->Asked.size(), 3u);
  EXPECT_TRUE(Dialogs->Asked[2].InitialDir.empty()) << "the remembered folder has gone";
}

// --- The library tab buttons ----------------------------------------------------------------

// A drag over a tab button is offered as a copy and held there switches to its tab after
// the timer; moving to another button restarts the timer; anything else refuses the drag.
// A click selects the button's tab.
TEST_F(MainWindowResources, ATabButtonHeldUnderADragSwitchesAfterTheTimer) {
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

  Form->SetResourceTab(0);
  auto Centre = [](TControl* C) { return C->LocalToScreen(TPointF(C->Width() / 2, C->Height() / 2)); };
  const TDragObject Data{};
  auto DragOver = [&](TkvSpeedButton* Button) {
    Mouse->MousePos = Centre(Button);
    TDragOperation Op = TDragOperation::Move;
    ASSERT_TRUE(Button->OnDragOver);
    Button->OnDragOver(Button, Data, TPointF(1, 1), Op);
    EXPECT_EQ(Op, TDragOperation::Copy);
  };

  DragOver(Form->Button_Themes);
  Timers->Advance(300);
  DragOver(Form->Button_Themes);  // the same button keeps its time
  Timers->Advance(199);
  EXPECT_EQ(Form->GetResourceTab(), 0);
  Timers->Advance(1);
  EXPECT_EQ(Form->GetResourceTab(), int32_t(Form->Button_Themes->Tag()));

  Form->SetResourceTab(0);
  DragOver(Form->Button_Presentations);
  Timers->Advance(300);
  DragOver(Form->Button_Media);  // another button: the time starts again
  Timers->Advance(499);
  EXPECT_EQ(Form->GetResourceTab(), 0) << "the timer restarted on the Media button";
  Timers->Advance(1);
  EXPECT_EQ(Form->GetResourceTab(), int32_t(Form->Button_Media->Tag()));

  TDragOperation Op = TDragOperation::Copy;
  Form->ResourceButtonDragOver(Form->SongSelector, Data, TPointF(1, 1), Op);
  EXPECT_EQ(Op, TDragOperation::None);

  ASSERT_TRUE(Form->Button_Presentations->OnSelect);
  Form->Button_Presentations->OnSelect(Form->Button_Presentations);
  EXPECT_EQ(Form->GetResourceTab(), int32_t(Form->Button_Presentations->Tag()));
}

}  // namespace
