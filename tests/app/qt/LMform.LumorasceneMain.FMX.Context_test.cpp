// The main window's context menus and small commands under the Qt host, on a fresh root with
// real databases: the schedule menu by the selected item's kind, the item menus' delete entry
// and one-item entries, the collection commands by the node in focus, the open-file dialog's
// filter and remembered folder, and the MIDI controls' binding to the remote delegate.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "GoLiveFixture.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.LibraryPanes.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

// A library tree whose selected node the test sets (the window reads its trees through
// IlmLibraryTree).
class TScriptedTree : public TControl, public IlmLibraryTree {
 public:
  using TControl::TControl;
  TkvLibraryType Type = ltNone;
  int32_t Selection = -1;
  TkvLibraryType SelectedType() override { return Type; }
  int32_t LibrarySelection() override { return Selection; }
  void SetLibrarySelection(int32_t Value) override { Selection = Value; }
};

// Answers the open dialogs from a queue, recording what each was asked with.
class TScriptedOpenDialogs : public TInterfacedObject, public IFMXDialogService {
 public:
  struct TAsked {
    String Title, InitialDir, Filter;
    bool MultiSelect;
  };
  std::vector<TAsked> Asked;
  std::vector<std::vector<String>> Answers;
  bool DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter, bool AMultiSelect,
                       std::vector<String>& AFiles) override {
    Asked.push_back({ATitle, AInitialDir, AFilter, AMultiSelect});
    if (Answers.empty()) return false;
    AFiles = Answers.front();
    Answers.erase(Answers.begin());
    return !AFiles.empty();
  }
  bool DialogSaveFile(const String&, const String&, const String&, const String&, String&) override { return false; }
  bool SelectDirectory(const String&, const String&, String&) override { return false; }
};

class MainWindowContext : public lmrtest::GoLiveTest {
 protected:
  void TearDown() override {
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    lmrtest::GoLiveTest::TearDown();
  }
  TCustomAction* Action(const String& Name) {
    TCustomAction* A = Form->FindAction(Name);
    EXPECT_NE(A, nullptr) << UTF16ToUTF8(Name);
    return A;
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
    Form->SetResourceTab(0);
  }
};

// --- The schedule menu -----------------------------------------------------------------------

// The edit entry opens only what the editor opens: a song, not a video; the one-item entries
// need exactly one selected item; with nothing selected the list commands are off, and the
// schedule-wide commands follow whether the open schedule holds items.
TEST_F(MainWindowContext, TheScheduleMenuFollowsTheSelectedItem) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_TRUE(S->CreateNewSchedule());
  ASSERT_EQ(Form->SchedulePopupMenu(S), Form->FindComponent(u"PopupMenu_Schedule"));
  EXPECT_FALSE(Action(u"Action_ScheduleRefreshThumbnails")->Enabled()) << "an empty schedule";
  EXPECT_FALSE(Action(u"Action_CheckScheduleForChanges")->Enabled());
  for (const char16_t* Name : {u"Action_ScheduleEdit", u"Action_ScheduleTitleEdit", u"Action_ScheduleNoteEdit",
                               u"Action_ScheduleDelete", u"Action_ScheduleMoveUp", u"Action_ScheduleMoveDown",
                               u"Action_ScheduleCollapseAllItems", u"Action_ScheduleExpandAllItems"})
    EXPECT_FALSE(Action(Name)->Enabled()) << "nothing selected: " << UTF16ToUTF8(Name);

  TkvPresentation* Video = MakeOfType(ptVideo, u"Context Video");
  Video->SlideList()->Add(new TkvSlide(Video->SlideList()));
  TkvPresentation* Song = MakeSong(u"Context Song", 2);
  S->SetDropMode(true, false, false);
  S->AddPresentation(Video, 1);
  S->AddPresentation(Song, S->GetCount() + 1);
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 2; }));

  struct TCase {
    const char* Name;
    TkvPresentationType Type;
    bool Edit;
  };
  for (const TCase& C : {TCase{"a video item", ptVideo, false}, TCase{"a song item", ptSong, true}}) {
    SCOPED_TRACE(C.Name);
    int32_t Row = 0;
    for (int32_t I = 1; I <= S->GetCount() && !Row; ++I)
      if (S->ViewTypeForIndex(I) == vtPresentation && S->GetPresentationType(I) == C.Type) Row = I;
    ASSERT_GT(Row, 0);
    S->SetSelectedIndex(Row);
    ASSERT_TRUE(RunUntil([&] { return S->SelectedIndex() == Row && S->SelectedCount() == 1; }));
    // As the list does before its menu shows: the window gives it the prepared menu.
    ASSERT_TRUE(S->OnContextPopup);
    bool Handled = false;
    S->SetPopupMenu(nullptr);
    S->OnContextPopup(S, TPointF(0, 0), Handled);
    EXPECT_FALSE(Handled);
    EXPECT_EQ(S->PopupMenu(), Form->FindComponent(u"PopupMenu_Schedule"));
    EXPECT_EQ(Action(u"Action_ScheduleEdit")->Enabled(), C.Edit);
    EXPECT_TRUE(Action(u"Action_ScheduleTitleEdit")->Visible()) << "a whole item";
    EXPECT_TRUE(Action(u"Action_ScheduleTitleEdit")->Enabled());
    EXPECT_TRUE(Action(u"Action_ScheduleDelete")->Enabled());
    EXPECT_TRUE(Action(u"Action_ScheduleRefreshThumbnails")->Enabled());
    EXPECT_TRUE(Action(u"Action_CheckScheduleForChanges")->Enabled());
  }

  // The notes entry needs a view that shows notes (a zoom of 0 or more).
  S->SetUserZoom(-1);
  Form->SchedulePopupMenu(S);
  EXPECT_FALSE(Action(u"Action_ScheduleNoteEdit")->Enabled());
  S->SetUserZoom(50);
  Form->SchedulePopupMenu(S);
  EXPECT_TRUE(Action(u"Action_ScheduleNoteEdit")->Enabled());
}

// --- The item menus --------------------------------------------------------------------------

// The delete entry of the song list is worded for what the list shows, and is there only with
// a selection; an entry of one item is on with one selected item and a command to run.
TEST_F(MainWindowContext, TheSongMenusDeleteEntryReadsForWhatTheListShows) {
  LibrarySongs({u"Context Alpha", u"Context Beta"});
  TkvSongSelector* Songs = Form->SongSelector;
  TCustomAction* Delete = Action(u"Action_ResourceSongDelete");
  ASSERT_EQ(Form->LibraryResourceType(), rSong);

  Songs->SetSelectedIndex(0);
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedCount() == 0; }));
  TPopupMenu* Menu = Form->ItemPopupMenu(Songs);
  ASSERT_EQ(Menu, Form->FindComponent(u"PopupMenu_SongItemAction"));
  EXPECT_FALSE(Delete->Visible()) << "nothing selected";
  EXPECT_FALSE(Delete->Enabled());

  Songs->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedCount() == 1; }));
  struct TCase {
    const char* Name;
    int32_t LibraryID;
    TkvCollectionLoadContext Ctx;
    const char16_t* Caption;
  };
  const TCase Cases[] = {
      {"the whole library", 0, clcAll, u"Delete"},
      {"a collection", -1, clcAll, u"Remove"},
      {"a collection's inclusions", -1, clcInclusions, u"Remove from Inclusions"},
      {"a collection's exclusions", -1, clcExclusions, u"Remove from Exclusions"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Songs->SetLibraryID(C.LibraryID);
    Songs->SetCollectionLoadCtx(C.Ctx);
    Form->ItemPopupMenu(Songs);
    EXPECT_EQ(UTF16ToUTF8(Delete->Caption()), UTF16ToUTF8(C.Caption));
    EXPECT_TRUE(Delete->Visible());
    EXPECT_TRUE(Delete->Enabled());
  }
  Songs->SetLibraryID(0);

  // The one-item edit entry: off without a command, on with one and a single selection, off
  // again with two selected.
  auto* Edit = dynamic_cast<TMenuItem*>(Form->FindComponent(u"MenuItem_EditSongItem"));
  ASSERT_NE(Edit, nullptr);
  Action(u"Action_ResourceSongEdit")->OnExecute = nullptr;
  Form->ItemPopupMenu(Songs);
  EXPECT_FALSE(Edit->Enabled()) << "no command yet";
  int Ran = 0;
  Action(u"Action_ResourceSongEdit")->OnExecute = [&](TObject*) { ++Ran; };
  Form->ItemPopupMenu(Songs);
  EXPECT_TRUE(Edit->Enabled());
  Songs->SelectAll();
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedCount() >= 2; }));
  Form->ItemPopupMenu(Songs);
  EXPECT_FALSE(Edit->Enabled()) << "two selected";
  // The schedule entry: an open schedule, a selection and a command.
  auto* Update = dynamic_cast<TMenuItem*>(Form->FindComponent(u"MenuItem_SongUpdateSchedule"));
  ASSERT_NE(Update, nullptr);
  Action(u"Action_ResourceSongUpdateSchedule")->OnExecute = [&](TObject*) { ++Ran; };
  ASSERT_FALSE(Form->ScheduleSelector->Active());
  Form->ItemPopupMenu(Songs);
  EXPECT_FALSE(Update->Enabled()) << "no schedule";
  ASSERT_TRUE(Form->ScheduleSelector->CreateNewSchedule());
  Form->ItemPopupMenu(Songs);
  EXPECT_TRUE(Update->Enabled()) << "two selected, a schedule open";
  Songs->SetSelectedIndex(0);
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedCount() == 0; }));
  Form->ItemPopupMenu(Songs);
  EXPECT_FALSE(Update->Enabled()) << "nothing selected";
  Songs->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedCount() == 1; }));

  // The list's own entries are appended once however often the menu opens.
  const int32_t Count = Menu->ItemsCount();
  Form->ItemPopupMenu(Songs);
  EXPECT_EQ(Menu->ItemsCount(), Count);
  EXPECT_GT(Count, 3);
}

// --- Collection commands -------------------------------------------------------------------

// The collection commands by the kind of node in focus; with no tree in focus (or no node)
// every one is off. The translation commands belong to the scripture library.
TEST_F(MainWindowContext, CollectionCommandsFollowTheNodeInFocus) {
  const std::vector<const char16_t*> NewOnes = {u"Action_CollectionNewFolder", u"Action_CollectionNewCollection",
                                                u"Action_CollectionNewMyFolder", u"Action_CollectionNewMyCollection"};
  auto* Tree = new TScriptedTree(Form);
  struct TCase {
    const char* Name;
    TkvLibraryType Type;
    bool New, Rename, Duplicate;
  };
  const TCase Cases[] = {
      {"a folder", ltFolder, true, true, false},         {"a collection", ltCollection, true, true, true},
      {"a library item", ltLibrary, true, false, false}, {"a fixed node", ltOnline, true, false, false},
      {"no node", ltNone, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tree->Type = C.Type;
    Form->SetCollectionContext(Tree);
    Form->UpdateCollectionActions();
    for (const char16_t* N : NewOnes) EXPECT_EQ(Action(N)->Enabled(), C.New) << UTF16ToUTF8(N);
    EXPECT_EQ(Action(u"Action_CollectionRename")->Enabled(), C.Rename);
    EXPECT_EQ(Action(u"Action_CollectionDelete")->Enabled(), C.Rename);
    EXPECT_TRUE(Action(u"Action_CollectionDelete")->Visible());
    EXPECT_EQ(Action(u"Action_CollectionDuplicate")->Enabled(), C.Duplicate);
    EXPECT_EQ(Action(u"Action_CollectionEdit")->Enabled(), C.Duplicate);
    EXPECT_FALSE(Action(u"Action_HideBible")->Enabled()) << "not the scripture library";
  }

  // Leaving the tree: everything off, whatever its node.
  Tree->Type = ltCollection;
  Form->SetCollectionContext(Tree);
  Form->UpdateCollectionActions();
  ASSERT_TRUE(Action(u"Action_CollectionEdit")->Enabled());
  Form->SetCollectionContext(nullptr);
  for (const char16_t* N :
       {u"Action_CollectionNewFolder", u"Action_CollectionNewCollection", u"Action_CollectionNewMyFolder",
        u"Action_CollectionNewMyCollection", u"Action_CollectionRename", u"Action_CollectionDuplicate",
        u"Action_CollectionEdit", u"Action_CollectionDelete", u"Action_HideBible", u"Action_AddBibles"})
    EXPECT_FALSE(Action(N)->Enabled()) << "no tree: " << UTF16ToUTF8(N);
}

TEST_F(MainWindowContext, TheScriptureLibrarysTranslationCommands) {
  auto* Tree = new TScriptedTree(Form);
  TControl* Saved = Form->ScriptureLibrary;
  Form->ScriptureLibrary = Tree;
  struct TCase {
    const char* Name;
    TkvLibraryType Type;
    int32_t Selection;
    bool HideShown, HideOn, AddOn, DeleteShown;
  };
  const TCase Cases[] = {
      {"a translation", ltLibrary, 2, true, true, true, false},
      {"the entry of more translations", ltLibrary, 256, true, false, false, false},
      {"a collection", ltCollection, -1, false, true, true, true},
      {"no node", ltNone, -1, false, true, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tree->Type = C.Type;
    Tree->Selection = C.Selection;
    Form->SetCollectionContext(Tree);
    Form->UpdateCollectionActions();
    EXPECT_EQ(Action(u"Action_HideBible")->Visible(), C.HideShown);
    EXPECT_EQ(Action(u"Action_HideBible")->Enabled(), C.HideOn);
    EXPECT_EQ(Action(u"Action_AddBibles")->Enabled(), C.AddOn);
    EXPECT_EQ(Action(u"Action_CollectionDelete")->Visible(), C.DeleteShown);
  }
  Form->SetCollectionContext(nullptr);
  Form->ScriptureLibrary = Saved;
}

// --- The open-file dialog ------------------------------------------------------------------

class MainWindowOpenFiles : public MainWindowContext {
 protected:
  void SetUp() override {
    MainWindowContext::SetUp();
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Script = new TScriptedOpenDialogs();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Script);
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    MainWindowContext::TearDown();
  }
  // A presentation file of the schedule kind in Dir.
  static String FileIn(const std::string& Dir, const std::string& Name) {
    const std::string Path = Dir + "/" + Name;
    lmrtest::WriteFileBytes(Path, "not a presentation");
    return UTF8ToUTF16(Path);
  }
  Ref<IFMXDialogService> Host;
  Ref<TScriptedOpenDialogs> Script;
};

TEST_F(MainWindowOpenFiles, TheFilterJoinsTheExtensionsBeforeAllFiles) {
  struct TCase {
    const char* Name;
    const char16_t* Caption;
    std::vector<String> Extensions;
    const char* Filter;
  };
  const TCase Cases[] = {
      {"two extensions", u"Schedule Files|", {u".lmsx", u".lms"}, "Schedule Files|*.lmsx;*.lms|All Files|*.*"},
      {"one extension", u"Schedule Files|", {u".lmpx"}, "Schedule Files|*.lmpx|All Files|*.*"},
      {"none: the caption is the whole filter",
       u"Media Files|*.mp4;*.jpg|Pictures|*.jpg",
       {},
       "Media Files|*.mp4;*.jpg|Pictures|*.jpg"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Script->Asked.clear();
    Form->OpenResourceFiles(u"Import", C.Caption, C.Extensions, Form->ScheduleSelector);
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(UTF16ToUTF8(Script->Asked[0].Title), "Import");
    EXPECT_TRUE(Script->Asked[0].MultiSelect);
    EXPECT_EQ(UTF16ToUTF8(Script->Asked[0].Filter), C.Filter);
  }
}

// The second dialog starts where the first one's files were chosen; a remembered folder that
// has gone since leaves the dialog in its own default folder. A cancel remembers nothing.
TEST_F(MainWindowOpenFiles, TheDialogStartsInTheFolderOfTheLastFiles) {
  const std::string Root = lmrtest::MakeTempDir("context-files");
  const std::string Dir = Root + "/chosen";
  ASSERT_TRUE(ForceDirectories(UTF8ToUTF16(Dir)));
  const String A = FileIn(Dir, "a.lmpx"), B = FileIn(Dir, "b.lmpx");
  GetOptions()->SavePath(u"last_resource_path", u"");

  Script->Answers = {{A, B}};
  Form->OpenResourceFiles(u"Add", u"Presentations|", {u".lmpx"}, Form->ScheduleSelector);
  Script->Answers = {{A}};
  Form->OpenResourceFiles(u"Add", u"Presentations|", {u".lmpx"}, Form->ScheduleSelector);
  ASSERT_EQ(Script->Asked.size(), 2u);
  EXPECT_EQ(UTF16ToUTF8(ExcludeTrailingPathDelimiter(Script->Asked[1].InitialDir)), Dir);

  // Cancelled: the folder stays remembered.
  Form->OpenResourceFiles(u"Add", u"Presentations|", {u".lmpx"}, Form->ScheduleSelector);
  ASSERT_EQ(Script->Asked.size(), 3u);
  EXPECT_EQ(UTF16ToUTF8(ExcludeTrailingPathDelimiter(Script->Asked[2].InitialDir)), Dir);

  ASSERT_TRUE(DeleteFile(A) && DeleteFile(B));
  ASSERT_TRUE(RemoveDir(UTF8ToUTF16(Dir)));
  Form->OpenResourceFiles(u"Add", u"Presentations|", {u".lmpx"}, Form->ScheduleSelector);
  ASSERT_EQ(Script->Asked.size(), 4u);
  EXPECT_EQ(UTF16ToUTF8(Script->Asked[3].InitialDir), "") << "the folder has gone";
}

// --- Focus moves -----------------------------------------------------------------------------

// The focus goes to the item list and to the library tree of the current tab.
TEST_F(MainWindowContext, TheFocusMovesToTheListsOfTheCurrentTab) {
  Shown(Form);
  Form->SetResourceTab(0);
  ASSERT_EQ(Form->ActiveItemSelector(), Form->SongSelector);
  Form->FocusActiveItemSelector();
  EXPECT_TRUE(RunUntil([&] { return Form->SongSelector->IsFocused(); }));

  auto* Tree = new TScriptedTree(Form);
  Tree->SetCanFocus(true);
  Tree->SetParent(Form->SongLibrary);
  Tree->SetAlign(TAlignLayout::Client);
  TControl* Saved = Form->SongLibrary;
  Form->SongLibrary = Tree;
  Form->FocusActiveLibrary();
  EXPECT_TRUE(RunUntil([&] { return Tree->IsFocused(); }));
  Form->SongLibrary = Saved;
}

// --- The recent schedules --------------------------------------------------------------------

// A schedule whose name holds "&" is listed once, at the top, with the ampersand doubled for
// the menu, and its entry opens the file of the single ampersand.
TEST_F(MainWindowContext, ARecentScheduleWithAnAmpersandReopensItsFile) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  const String File = UTF8ToUTF16(lmrtest::MakeTempDir("recent") + "/Tom & Jerry.lmsx");
  ASSERT_TRUE(S->CreateNewSchedule());
  S->SetDropMode(true, false, false);
  S->AddPresentation(MakeSong(u"Recent Song", 2), 1);
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
  ASSERT_TRUE(S->SaveScheduleAs(File, false));
  ASSERT_TRUE(S->CloseSchedule());
  ASSERT_FALSE(S->Active());

  const int32_t Before = Form->MItem_Reopen->ItemsCount();
  Form->AddToReopenList(File);
  Form->AddToReopenList(File);
  ASSERT_EQ(Form->MItem_Reopen->ItemsCount(), Before + 1) << "listed once";
  TMenuItem* Entry = Form->MItem_Reopen->Items(0);
  EXPECT_EQ(UTF16ToUTF8(Entry->Text()), UTF16ToUTF8(StringReplace(File, u"&", u"&&", {rfReplaceAll})));
  EXPECT_TRUE(Form->MItem_Reopen->Enabled());
  bool InPopup = false;
  for (int32_t I = 0; I < Form->PopupMenu_Reopen->ItemsCount(); ++I)
    InPopup = InPopup || Form->PopupMenu_Reopen->Items(I)->Text() == Entry->Text();
  EXPECT_TRUE(InPopup);

  Entry->Click();
  ASSERT_TRUE(RunUntil([&] { return S->Active(); }));
  EXPECT_EQ(UTF16ToUTF8(S->FileName()), UTF16ToUTF8(File));
}

// --- Thumbnail caches ------------------------------------------------------------------------

// Clearing the thumbnail cache empties both cache files of the profile.
TEST_F(MainWindowContext, ClearingTheThumbnailsEmptiesBothCaches) {
  const String Slides = FM->SharedDataOptionsThumbnailPath() + u"slide.thumb." +
                        IntToStr(TkvSlideThumbnailBuilder::SlideCacheVersion) + u".db";
  const String Media =
      FM->ThumbnailPath() + u"media.thumb." + IntToStr(TkvSlideThumbnailBuilder::MediaCacheVersion) + u".db";
  for (const String& F : {Slides, Media}) {
    TkvSQLDB DB(F, false, String());
    DB.ExecSQL(u"INSERT INTO thumbnails (item_id, item_revision, thumbnail_size) VALUES (7, 1, 96)");
    ASSERT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM thumbnails"), 1);
  }
  Action(u"Action_ClearThumbnails")->Execute();
  for (const String& F : {Slides, Media}) {
    TkvSQLDB DB(F, false, String());
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM thumbnails"), 0) << UTF16ToUTF8(F);
  }
}

// --- MIDI controls -------------------------------------------------------------------------

class TCountingMidi : public IlmMidiFront {
 public:
  static inline int Loads = 0, Frees = 0;
  int32_t LoadMidiControls() override {
    ++Loads;
    return 2;
  }
  void FreeMidiControls() override { ++Frees; }
};

class TDelegateRemote : public lmrtest::TRecordingRemoteFront {
 public:
  static inline bool Delegate = true;
  bool HasDelegate() override { return Delegate; }
};

class MainWindowMidi : public MainWindowContext {
 protected:
  void SetUp() override {
    TCountingMidi::Loads = TCountingMidi::Frees = 0;
    TDelegateRemote::Delegate = true;
    RegisterMidiFront(std::make_unique<TCountingMidi>());
    MainWindowContext::SetUp();
  }
  void TearDown() override {
    MainWindowContext::TearDown();
    RegisterMidiFront(nullptr);
  }
  std::unique_ptr<IlmRemoteControlFront> MakeRemoteFront() override { return std::make_unique<TDelegateRemote>(); }
};

// The controls load once while the delegate exists (the start-up loaded them), again only
// after they were freed, and never without a delegate.
TEST_F(MainWindowMidi, TheControlsLoadOnceWhileTheDelegateExists) {
  EXPECT_EQ(TCountingMidi::Loads, 1) << "loaded at start-up";
  EXPECT_TRUE(Form->MidiControlsLoaded());
  Form->LoadMidiControls();
  EXPECT_EQ(TCountingMidi::Loads, 1) << "loaded already";
  Form->FreeMidiControls();
  EXPECT_EQ(TCountingMidi::Frees, 1);
  EXPECT_FALSE(Form->MidiControlsLoaded());
  TDelegateRemote::Delegate = false;
  Form->LoadMidiControls();
  EXPECT_EQ(TCountingMidi::Loads, 1) << "no delegate";
  TDelegateRemote::Delegate = true;
  Form->LoadMidiControls();
  EXPECT_EQ(TCountingMidi::Loads, 2);
}

}  // namespace
