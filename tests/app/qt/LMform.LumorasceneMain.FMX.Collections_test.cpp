// The main window's library resource and collection commands under the Qt host, on a fresh root
// with its profile active and real databases: the collection commands on the tree in focus,
// Bible files installed from disk and hidden, the logo background toggled, and the song and
// feed editors as stand-in editors answer.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BibleFixture.h"
#include "FMX.Forms.h"
#include "FMX.Platform.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.TabControl.h"
#include "GoLiveFixture.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.BibleTranslations.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.Profile.Themes.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScriptureLibrary.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

// Answers the open dialogs from a queue through the class library's fake dialog service.
class MainWindowCollections : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    if (HasFatalFailure()) return;
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Dialogs = new TFakeDialogService();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Dialogs);
    // A new folder or collection opens for renaming in place: the rename is cancelled, as a
    // user pressing Escape would.
    QObject::connect(&RenameCanceller, &QTimer::timeout, [this] {
      ++RenamesCancelled;
      TCustomPopupForm::ClosePopupForms();
    });
    RenameCanceller.setInterval(20);
    // The installed translations of the profile's Bible folder, as the program's start makes them.
    if (!BibleTranslations()) {
      ForceDirectories(FM->BiblePluginsPath());
      TkvBibleTranslations::InitBibleTranslations(FM->BiblePluginsPath(), FM->LocalUserDataPath(),
                                                  FM->BibleSettingsFile());
      OwnBibles = true;
    }
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    RegisterEditorsFront(nullptr);
    // (A load still on its way when the window closes may open a rename: it is cancelled too.)
    lmrtest::GoLiveTest::TearDown();
    RenameCanceller.stop();
    if (OwnBibles) TkvBibleTranslations::FreeBibleTranslations();
  }
  TCustomAction* Action(const String& Name) {
    TCustomAction* A = Form->FindAction(Name);
    EXPECT_NE(A, nullptr) << UTF16ToUTF8(Name);
    return A;
  }
  // A real tree in the pane's place, on the profile's collections.
  template <class T>
  T* Place(TControl*& Pane) {
    auto* Tree = new T(Form);
    Tree->SetParent(Pane->ParentControl());
    Tree->SetAlign(TAlignLayout::Client);
    Tree->SetUserID(Form->GetUserID());
    Tree->SetDataPath(FM->DataPath());
    Tree->RefreshDataInline(nullptr);
    Tree->ExpandAllItems();
    Pane->SetVisible(false);
    Pane = Tree;
    Form->BindLibraryTrees();
    return Tree;
  }
  int64_t CollectionRows(TkvLibraryType Type) {
    TkvSQLDB DB(FM->DataPath() + cCollectionsDBFileName, false, String());
    return DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM collection WHERE collection_type=%d", {int32_t(Type)}));
  }
  // The translations' folder watch is looking once a probe file it sees is reported (the
  // watch starts on its own thread); the probe, no translation, is removed again.
  void WaitForBibleWatch() {
    TkvBibleTranslations* Bibles = BibleTranslations();
    int32_t Rescans = 0;
    const uint64_t Handle = Bibles->CreateCallBackHandle(
        [&Rescans](TObject*, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) {
          if (Reason == bcrtReConnect) ++Rescans;
        });
    const std::string Probe = UTF16ToUTF8(IncludeTrailingPathDelimiter(Bibles->PluginPath()) + u"probe.lmb");
    int32_t Round = 0;
    EXPECT_TRUE(RunUntil([&] {
      std::ofstream(Probe, std::ios::trunc) << std::string(100, char('a' + Round++ % 20));
      return RunUntil([&] { return Rescans > 0; }, 200);
    }, 20000));
    std::filesystem::remove(Probe);
    RunUntil([] { return false; }, 300);
    Bibles->CloseCallBackHandle(Handle);
  }
  static std::vector<int32_t> Tags(TkvLibrarySelector* Tree) {
    std::vector<int32_t> R;
    for (const TkvLibraryItem& I : Tree->LibraryItems()) R.push_back(I.Tag);
    return R;
  }
  static lmrtest::TBibleFixture Bible(int64_t ID, const String& Abbrev) {
    lmrtest::TBibleFixture F = lmrtest::ThreeBookBible();
    F.HeaderID = ID;
    F.AbbrevName = Abbrev;
    F.Name = u"Bible " + Abbrev;
    return F;
  }

  Ref<IFMXDialogService> Host;
  Ref<TFakeDialogService> Dialogs;
  QTimer RenameCanceller;
  int32_t RenamesCancelled = 0;
  bool OwnBibles = false;
};

// --- Collections -----------------------------------------------------------------------------

// Every collection command acts on the tree in focus and on nothing without one: their
// handlers run (the actions forced on) while no tree is in focus and leave the collections
// as they were; with the song tree in focus each makes its kind of node.
TEST_F(MainWindowCollections, CollectionCommandsActOnlyWithATreeInFocus) {
  TkvSongLibrary* Songs = Place<TkvSongLibrary>(Form->SongLibrary);
  Songs->SetLibrarySelection(0);
  const int64_t Folders = CollectionRows(ltFolder), Collections = CollectionRows(ltCollection);
  Form->SetCollectionContext(nullptr);
  for (const char16_t* Name :
       {u"Action_CollectionNewFolder", u"Action_CollectionNewMyFolder", u"Action_CollectionNewCollection",
        u"Action_CollectionNewMyCollection", u"Action_CollectionRename", u"Action_CollectionDuplicate",
        u"Action_CollectionEdit", u"Action_CollectionDelete"}) {
    TCustomAction* A = Action(Name);
    ASSERT_TRUE(A->OnExecute) << UTF16ToUTF8(Name);
    A->OnExecute(A);
  }
  EXPECT_EQ(CollectionRows(ltFolder), Folders);
  EXPECT_EQ(CollectionRows(ltCollection), Collections);

  Form->SetCollectionContext(Songs);
  RenameCanceller.start();
  struct TCase {
    const char16_t* Action;
    TkvLibraryType Type;
  };
  for (const TCase& C : {TCase{u"Action_CollectionNewFolder", ltFolder}, TCase{u"Action_CollectionNewMyFolder", ltFolder},
                         TCase{u"Action_CollectionNewCollection", ltCollection},
                         TCase{u"Action_CollectionNewMyCollection", ltCollection}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.Action));
    const int64_t Before = CollectionRows(C.Type);
    Songs->SetLibrarySelection(0);
    Form->UpdateCollectionActions();
    ASSERT_TRUE(Action(C.Action)->Enabled());
    Action(C.Action)->Execute();
    EXPECT_EQ(CollectionRows(C.Type), Before + 1);
  }
  // A collection selected: a copy of it goes beside it.
  int64_t Newest = 0;
  {
    TkvSQLDB DB(FM->DataPath() + cCollectionsDBFileName, false, String());
    Newest = DB.ExecSQLResultInt(SQLFormat(u"SELECT max(rowid) FROM collection WHERE collection_type=%d",
                                           {int32_t(ltCollection)}));
  }
  ASSERT_TRUE(RunUntil([&] {
    Songs->ExpandAllItems();
    return Songs->DataSource()->GetIndex(Newest) > 0;
  }));
  Songs->SetSelectedIndex(Songs->DataSource()->GetIndex(Newest));
  ASSERT_TRUE(RunUntil([&] { return Songs->SelectedType() == ltCollection; }));
  Form->UpdateCollectionActions();
  const int64_t Before = CollectionRows(ltCollection);
  Action(u"Action_CollectionDuplicate")->Execute();
  EXPECT_EQ(CollectionRows(ltCollection), Before + 1);
  Form->SetCollectionContext(nullptr);
}

// --- Bibles ----------------------------------------------------------------------------------

// Two Bible files chosen on disk are copied into the Bible folder as ".new" files, which the
// translations' rescan installs: both appear in the scripture tree. A corrupt file chosen with
// them is skipped by the scan; the folder is remembered for the next time.
TEST_F(MainWindowCollections, InstallFromDiskAddsBothTranslationsToTheScriptureTree) {
  TkvBibleTranslations* Bibles = BibleTranslations();
  ASSERT_NE(Bibles, nullptr);
  auto* Tree = Place<TkvScriptureLibrary>(Form->ScriptureLibrary);
  const std::vector<int32_t> Shown = Tags(Tree);
  ASSERT_TRUE(std::find(Shown.begin(), Shown.end(), 11) == Shown.end());

  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("bibles-on-disk")) + u"/";
  lmrtest::WriteBibleFile(Dir + u"First.lmb", Bible(11, u"FST"));
  lmrtest::WriteBibleFile(Dir + u"Second.lmb", Bible(12, u"SND"));
  std::ofstream(UTF16ToUTF8(Dir + u"Broken.lmb")) << "not a Bible";
  Dialogs->Answers.push_back({true, {Dir + u"First.lmb", Dir + u"Second.lmb", Dir + u"Broken.lmb"}});
  WaitForBibleWatch();

  Action(u"Action_InstallBiblesFromDisk")->Execute();
  ASSERT_EQ(Dialogs->Requests.size(), 1u);
  EXPECT_EQ(UTF16ToUTF8(Dialogs->Requests[0].Title), "Install Bible Plugin(s)");
  EXPECT_EQ(UTF16ToUTF8(Dialogs->Requests[0].Filter), "Lumorascene Bible Plugin (*.lmb)|*.lmb");
  EXPECT_TRUE(Dialogs->Requests[0].MultiSelect);

  ASSERT_TRUE(RunUntil(
      [&] {
        const std::vector<int32_t> T = Tags(Tree);
        return std::find(T.begin(), T.end(), 11) != T.end() && std::find(T.begin(), T.end(), 12) != T.end();
      },
      20000))
      << "the tree lists both new translations after the rescan; the Bible folder holds "
      << [&] {
           std::string Names;
           for (const auto& E : std::filesystem::directory_iterator(UTF16ToUTF8(Bibles->PluginPath())))
             Names += E.path().filename().string() + " ";
           return Names;
         }();
  ASSERT_NE(Bibles->Items(11), nullptr);
  EXPECT_EQ(UTF16ToUTF8(Bibles->Items(12)->AbbrevName), "SND");
  const String Folder = IncludeTrailingPathDelimiter(Bibles->PluginPath());
  EXPECT_FALSE(FileExists(Folder + u"First.tmp"));
  EXPECT_FALSE(FileExists(Folder + u"Second.tmp"));
  EXPECT_EQ(UTF16ToUTF8(IncludeTrailingPathDelimiter(GetOptions()->LoadPath(u"last_bible_path"))),
            UTF16ToUTF8(Dir));

  // The next install starts in that folder; a cancel changes nothing.
  const size_t Count = Bibles->Table()->size();
  Action(u"Action_InstallBiblesFromDisk")->Execute();
  ASSERT_EQ(Dialogs->Requests.size(), 2u);
  EXPECT_EQ(UTF16ToUTF8(IncludeTrailingPathDelimiter(Dialogs->Requests[1].InitialDir)), UTF16ToUTF8(Dir));
  EXPECT_EQ(Bibles->Table()->size(), Count);
}

// Hiding the selected Bible stores its number in "Removed_Bibles" and takes it off the tree.
TEST_F(MainWindowCollections, HideBibleWritesRemovedBibles) {
  TkvBibleTranslations* Bibles = BibleTranslations();
  ASSERT_NE(Bibles, nullptr);
  lmrtest::WriteBibleFile(IncludeTrailingPathDelimiter(Bibles->PluginPath()) + u"Hidden.lmb", Bible(13, u"HID"));
  Bibles->Refresh();
  auto* Tree = Place<TkvScriptureLibrary>(Form->ScriptureLibrary);
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<int32_t> T = Tags(Tree);
    return std::find(T.begin(), T.end(), 13) != T.end();
  }));
  Tree->SetLibrarySelection(13);
  ASSERT_EQ(Tree->LibrarySelection(), 13);
  Form->SetCollectionContext(Tree);
  Form->UpdateCollectionActions();
  ASSERT_TRUE(Action(u"Action_HideBible")->Enabled());
  Action(u"Action_HideBible")->Execute();

  EXPECT_FALSE(Bibles->Items(13)->Visible());
  std::ifstream In(UTF16ToUTF8(Bibles->SettingsFile()));
  const std::string Settings((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Settings.find("Removed_Bibles"), std::string::npos) << Settings;
  EXPECT_NE(Settings.find("13"), std::string::npos) << Settings;
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<int32_t> T = Tags(Tree);
    return std::find(T.begin(), T.end(), 13) == T.end();
  }));

  Form->SetCollectionContext(nullptr);
}

// Add Bibles selects the scripture tree's "More Available..." entry: the pane shows the
// download page, whose list has no offer in this program, so its page says so and links to
// the install from disk.
TEST_F(MainWindowCollections, AddBiblesOpensTheDownloadEntry) {
  auto* Tree = new TkvLibrarySelector(Form);
  Tree->SetParent(Form->ScriptureLibrary->ParentControl());
  Tree->SetBounds(0, 0, 200, 400);
  Tree->SetResourceType(lrtScriptures);
  Tree->SetUserID(Form->GetUserID());
  Tree->SetDataPath(FM->DataPath());
  Tree->SetLibraryItems({{u"KJV", u"", 5}, {u"More Available...", u"", 256}});
  Tree->RefreshDataInline(nullptr);
  Tree->ExpandAllItems();
  Tree->UpdateLayoutFull();
  Form->ScriptureLibrary->SetVisible(false);
  Form->ScriptureLibrary = Tree;
  Form->BindLibraryTrees();
  Form->SetResourceTab(1);
  Tree->SetLibrarySelection(5);
  ASSERT_EQ(Tree->LibrarySelection(), 5);
  ASSERT_EQ(Form->TabControl_Scriptures->TabIndex(), 0);

  Action(u"Action_AddBibles")->OnExecute(nullptr);
  ASSERT_TRUE(RunUntil([&] { return Form->TabControl_Scriptures->TabIndex() == 1; }));
  EXPECT_EQ(Tree->LibrarySelection(), 256);
  EXPECT_EQ(Form->TabControl_ScriptureDownload->TabIndex(), 0);
}

// --- Logo background -------------------------------------------------------------------------

// The same item chosen twice clears the logo background; a presentation is stored with type 8
// whatever kind the row is.
TEST_F(MainWindowCollections, UseAsLogoBackgroundTwiceClearsBothValues) {
  TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  ASSERT_NE(Live, nullptr);
  auto Stored = [&](const String& Key) {
    const Variant V = Live->GetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", Key);
    return VarIsNull(V) || VarIsEmpty(V) ? int64_t(0) : V.AsInt64();
  };
  struct TStep {
    const char* What;
    int64_t RowID;
    TkvPresentationType Type;
    int64_t ID, FileType;
  };
  for (const TStep& S : {TStep{"an image", 42, ptImage, 42, int64_t(ptImage)}, TStep{"the same again", 42, ptImage, 0, 0},
                         TStep{"a video", 7, ptVideo, 7, int64_t(ptVideo)},
                         TStep{"another row of the same type", 8, ptVideo, 8, int64_t(ptVideo)}}) {
    SCOPED_TRACE(S.What);
    Form->ToggleLogoBackground(S.RowID, S.Type);
    EXPECT_EQ(Stored(u"ID"), S.ID);
    EXPECT_EQ(Stored(u"FileType"), S.FileType);
  }

  // A library presentation through its command.
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(NewGUIDString());
  P->SetTitle(u"Logo Presentation");
  TkvImportFlag Flag = TkvImportFlag::Add;
  ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
  const int64_t Row = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptPresentation)
                          ->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s",
                                                       {QuotedStr(P->UID())}));
  ASSERT_GT(Row, 0);
  TkvPresentationSelector* List = Form->PresentationSelector;
  Form->SetResourceTab(3);
  List->SetLibraryID(ptPresentation);
  List->RefreshDataInline(nullptr);
  ASSERT_TRUE(RunUntil([&] { return List->DataSource() && List->DataSource()->GetIndex(Row) > 0; }));
  List->SetSelectedIndex(List->DataSource()->GetIndex(Row));
  ASSERT_TRUE(RunUntil([&] { return TFormLumorasceneMain::FocusedRowID(List) == Row; }));
  Action(u"Action_ResourcePresentationSetAsLogoBK")->OnExecute(nullptr);
  EXPECT_EQ(Stored(u"ID"), Row);
  EXPECT_EQ(Stored(u"FileType"), 8);
  Action(u"Action_ResourcePresentationSetAsLogoBK")->OnExecute(nullptr);
  EXPECT_EQ(Stored(u"ID"), 0);
  EXPECT_EQ(Stored(u"FileType"), 0);
}

// --- Editors ---------------------------------------------------------------------------------

// Stand-in editors that answer as the test sets and record how they were used.
struct TEditorScript {
  bool Loads = true;
  int32_t Saves = 0;
  std::function<void()> BetweenSaves;
  int32_t Result = mrOk;
  bool Throw = false;
  // What happened.
  int32_t Made = 0, Shown = 0, Freed = 0;
  String Caption;
  int64_t UserID = -1;
  bool New = false, Editing = false, LiveMute = true, OpenWhileShown = false;
};

class TScriptedSongEditor : public IlmPresentationEditor {
 public:
  explicit TScriptedSongEditor(TEditorScript& S) : FS(S) { ++FS.Made; }
  ~TScriptedSongEditor() override { ++FS.Freed; }
  void SetCaption(const String& Value) override { FS.Caption = Value; }
  void SetUserID(int64_t Value) override { FS.UserID = Value; }
  void SetAfterSaveCallback(std::function<void()> Callback) override { FCallback = std::move(Callback); }
  bool LoadFromSong(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                    TkvPresentation*, const TRect&, bool New, TkvResourceContext) override {
    FS.New = New;
    return FS.Loads;
  }
  int32_t ShowModal() override {
    ++FS.Shown;
    for (int32_t I = 0; I < FS.Saves; ++I) {
      if (I > 0 && FS.BetweenSaves) FS.BetweenSaves();
      if (FCallback) FCallback();
    }
    return FS.Result;
  }
  // Songs only: the other loads find nothing.
  bool LoadFromPresentation(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                            TkvPresentation*, const TRect&, bool, bool, TkvResourceContext) override {
    return false;
  }
  bool LoadFromSchedule(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                        TkvPresentation*, TkvPresentation*, TkvPresentation*, const TRect&, bool) override {
    return false;
  }
  TkvPresentation* Presentation() override { return nullptr; }

 private:
  TEditorScript& FS;
  std::function<void()> FCallback;
};

class TScriptedFeedEditor : public IlmFeedEditor {
 public:
  explicit TScriptedFeedEditor(TEditorScript& S) : FS(S) { ++FS.Made; }
  ~TScriptedFeedEditor() override { ++FS.Freed; }
  void SetLiveMute(bool Value) override { FS.LiveMute = Value; }
  int32_t ShowModal() override {
    ++FS.Shown;
    FS.OpenWhileShown = OpenFeedEditor() == this;
    if (FS.Throw) throw std::runtime_error("the feed editor failed");
    return FS.Result;
  }

 private:
  TEditorScript& FS;
};

class TScriptedEditors : public IlmEditorsFront {
 public:
  explicit TScriptedEditors(TEditorScript& S) : FS(S) {}
  std::unique_ptr<IlmPresentationEditor> CreatePresentationEditor(TComponent*) override {
    return std::make_unique<TScriptedSongEditor>(FS);
  }
  std::unique_ptr<IlmFeedEditor> CreateFeedEditor(TComponent*, const TRect&, TkvBaseSelector*, bool Editing) override {
    FS.Editing = Editing;
    return std::make_unique<TScriptedFeedEditor>(FS);
  }

 private:
  TEditorScript& FS;
};

// A new song's first save shows the songs tab, a second save of the same editor leaves the tab
// the operator chose meanwhile; an editor that loads nothing is freed unshown and changes
// nothing; the edit command loads the selected song, not a new one.
TEST_F(MainWindowCollections, ANewSongShowsTheSongsTabAtItsFirstSaveOnly) {
  TEditorScript S;
  RegisterEditorsFront(std::make_unique<TScriptedEditors>(S));
  const int32_t SongsTab = int32_t(Form->Button_Songs->Tag());
  const int32_t Other = SongsTab == 2 ? 3 : 2;
  Form->SetResourceTab(Other);
  S.Saves = 2;
  S.BetweenSaves = [&] {
    EXPECT_EQ(Form->GetResourceTab(), SongsTab) << "the first save";
    Form->SetResourceTab(Other);
  };
  Action(u"Action_ResourceSongAdd")->Execute();
  EXPECT_EQ(S.Shown, 1);
  EXPECT_EQ(S.Freed, 1);
  EXPECT_EQ(UTF16ToUTF8(S.Caption), "Song Editor");
  EXPECT_EQ(S.UserID, Form->GetUserID());
  EXPECT_TRUE(S.New);
  EXPECT_EQ(Form->GetResourceTab(), Other) << "the second save switched the tab again";

  // Nothing loads: freed unshown, the tab as it was.
  S = TEditorScript{};
  S.Loads = false;
  S.Saves = 1;
  Action(u"Action_ResourceSongAdd")->Execute();
  EXPECT_EQ(S.Made, 1);
  EXPECT_EQ(S.Shown, 0);
  EXPECT_EQ(S.Freed, 1);
  EXPECT_EQ(Form->GetResourceTab(), Other);

  S = TEditorScript{};
  S.New = true;
  Action(u"Action_ResourceSongEdit")->OnExecute(nullptr);
  EXPECT_FALSE(S.New);
  EXPECT_EQ(S.Shown, 1);
  EXPECT_EQ(UTF16ToUTF8(S.Caption), "Song Editor");
}

// "&Add New Feed..." and "&Edit Feed..." open the same dialog, differing in the edit flag; the
// open feed editor is published while it shows and the reference is cleared afterwards, also
// when the editor fails (the failure passes on).
TEST_F(MainWindowCollections, TheFeedCommandsOpenOneEditorWithTheEditFlag) {
  TEditorScript S;
  RegisterEditorsFront(std::make_unique<TScriptedEditors>(S));
  struct TCase {
    const char16_t* Action;
    bool Editing;
  };
  for (const TCase& C : {TCase{u"Action_ResourceFeedAdd", false}, TCase{u"Action_ResourceFeedEdit", true}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.Action));
    S = TEditorScript{};
    S.Editing = !C.Editing;
    Action(C.Action)->OnExecute(nullptr);
    EXPECT_EQ(S.Editing, C.Editing);
    EXPECT_EQ(S.Shown, 1);
    EXPECT_EQ(S.Freed, 1);
    EXPECT_TRUE(S.OpenWhileShown);
    EXPECT_EQ(S.LiveMute, Form->GetLiveShowing());
    EXPECT_EQ(OpenFeedEditor(), nullptr);
  }
  S = TEditorScript{};
  S.Throw = true;
  EXPECT_THROW(Action(u"Action_ResourceFeedEdit")->OnExecute(nullptr), std::runtime_error);
  EXPECT_EQ(S.Freed, 1);
  EXPECT_EQ(OpenFeedEditor(), nullptr);

  // Without the feed editor in the program nothing opens.
  RegisterEditorsFront(nullptr);
  Action(u"Action_ResourceFeedAdd")->OnExecute(nullptr);
  EXPECT_EQ(OpenFeedEditor(), nullptr);
}

}  // namespace
