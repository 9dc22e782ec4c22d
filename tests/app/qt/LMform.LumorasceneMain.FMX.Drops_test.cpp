// The main window's drops under the Qt host, on a fresh profile with real library, schedule
// and collections databases: the rule table of the lists' drag-over answers, drags onto the
// schedule list, the preview list and a library tree (through the lists' own drag-over and
// drop, so the drop position comes from the pointer), and files dropped from the desktop
// onto the media library (as the host hands them over, a "text/uri-list"), malformed ones
// included.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FMX.DragDrop.Qt.h"
#include "GoLiveFixture.h"
#include "KV.DataSet.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

// --- The rule -----------------------------------------------------------------------------------

TEST(MainWindowDropRule, EdgeCasesOfTheTable) {
  using T = TkvPresentationTypes;
  struct TCase {
    const char* What;
    TkvPresentationType Target;
    bool Interactive;
    T Dragged;
    bool Single, NodeAllowed, NeedCtrl;
    TkvMediaUsageType Usage;
    bool Ctrl;
    bool New, Over, Node;  // expected
  };
  // The sources' inputs as the lists give them: songs (not single, merging with Ctrl), a theme
  // (single, no merging), one media item (single, merging without Ctrl).
  const TCase Cases[] = {
      {"a song over a song item", ptSong, false, {ptSong}, false, true, true, mutAutomatic, false, true, false, false},
      {"... with Ctrl", ptSong, false, {ptSong}, false, true, true, mutAutomatic, true, true, false, true},
      {"a song over a scripture item with Ctrl", ptScripture, false, {ptSong}, false, true, true, mutAutomatic, true,
       true, false, false},
      {"a song theme over a song item", ptSong, false, {ptSongTheme}, true, false, false, mutAutomatic, false, false,
       true, false},
      {"a song theme over a scripture item", ptScripture, false, {ptSongTheme}, true, false, false, mutAutomatic, false,
       false, false, false},
      {"a scripture theme over a scripture item", ptScripture, false, {ptScriptureTheme}, true, false, false,
       mutAutomatic, false, false, true, false},
      {"two themes over a song item", ptSong, false, {ptSongTheme}, false, false, false, mutAutomatic, false, false,
       false, false},
      {"a background video over an interactive slide", ptSong, true, {ptVideo}, true, true, false, mutBackground,
       false, true, false, true},
      {"a background video over a plain slide", ptSong, false, {ptVideo}, true, true, false, mutBackground, false, true,
       true, true},
      {"a foreground video over an interactive slide", ptSong, true, {ptVideo}, true, true, false, mutForeground, false,
       true, true, true},
      {"a foreground video over a plain slide", ptSong, false, {ptVideo}, true, true, false, mutForeground, false, true,
       false, true},
      {"an automatic video over an interactive slide", ptSong, true, {ptVideo}, true, true, false, mutAutomatic, false,
       true, true, true},
      {"a DVD title over a presentation item", ptPresentation, false, {ptDVD}, true, true, false, mutAutomatic, false,
       true, false, true},
      {"a DVD title over a scripture item", ptScripture, false, {ptDVD}, true, true, false, mutAutomatic, false, true,
       false, true},
      {"an image over a DVD item: merged, never applied", ptDVD, false, {ptImage}, true, true, false, mutAutomatic,
       false, true, false, true},
      {"an image over a video item", ptVideo, false, {ptImage}, true, true, false, mutAutomatic, false, true, true,
       true},
      {"a song into a video item", ptVideo, false, {ptSong}, false, true, true, mutAutomatic, true, true, false, false},
      {"a theme over a theme item", ptSongTheme, false, {ptSongTheme}, true, false, false, mutAutomatic, false, false,
       false, false},
      {"schedule rows of no types merge where allowed", ptSong, false, {}, false, true, true, mutAutomatic, false, true,
       false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    bool New = false, Over = false, Node = false;
    TFormLumorasceneMain::DropRule(C.Target, C.Interactive, C.Dragged, C.Single, C.NodeAllowed, C.NeedCtrl, C.Usage,
                                   C.Ctrl, New, Over, Node);
    EXPECT_EQ(New, C.New);
    EXPECT_EQ(Over, C.Over);
    EXPECT_EQ(Node, C.Node);
  }
  // Past the end of the list only New is decided: Over and Node keep what they held.
  bool New = false, Over = true, Node = true;
  TFormLumorasceneMain::DropRule(ptNone, false, {ptSongTheme}, true, true, false, mutAutomatic, true, New, Over, Node);
  EXPECT_FALSE(New);
  EXPECT_TRUE(Over);
  EXPECT_TRUE(Node);
  // Applying media and themes to the previewed presentation.
  EXPECT_TRUE(TFormLumorasceneMain::CanApplyToPresentationType(ptSong, ptAudio));
  EXPECT_FALSE(TFormLumorasceneMain::CanApplyToPresentationType(ptSong, ptDVD));
  EXPECT_FALSE(TFormLumorasceneMain::CanApplyToPresentationType(ptVideo, ptImage));
  EXPECT_TRUE(TFormLumorasceneMain::CanApplyToPresentationType(ptPresentation, ptPresentationTheme));
  EXPECT_FALSE(TFormLumorasceneMain::CanApplyToPresentationType(ptScripture, ptSongTheme));
}

// --- The window ---------------------------------------------------------------------------------

class MainWindowDrops : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    InitDragDropLinux();
    lmrtest::GoLiveTest::SetUp();
  }
  // Stores songs in the library; their row ids, the song list showing the whole library.
  std::vector<int64_t> AddSongs(const std::vector<String>& Titles) {
    std::vector<int64_t> IDs;
    for (const String& T : Titles) {
      TkvPresentation* P = MakeSong(T, 2);
      IDs.push_back(TkvPresentationsLoader::PresentationToSong(FM, P, FM->DataPath(), 0));
      EXPECT_GT(IDs.back(), 0);
    }
    Songs()->SetLibraryID(0);
    Songs()->RefreshDataInline(nullptr);
    EXPECT_TRUE(RunUntil([&] {
      for (int64_t ID : IDs)
        if (Songs()->DataSource()->GetIndex(ID) <= 0) return false;
      return true;
    }));
    return IDs;
  }
  // Selects the song list's rows of these songs (and only them).
  void SelectSongs(const std::vector<int64_t>& IDs) {
    Songs()->SetSelectedIndex(0);
    for (int64_t ID : IDs) Songs()->SetSelected(Songs()->DataSource()->GetIndex(ID), true);
    ASSERT_EQ(Songs()->SelectedCount(), int32_t(IDs.size()));
  }
  TkvSongSelector* Songs() { return Form->SongSelector; }
  // A drag of the program from List.
  static TDragObject From(TObject* List, TShiftState Shift = {}) {
    TDragObject D;
    D.Source = List;
    D.Shift = Shift;
    return D;
  }
  // The answers of List's drag-over handler at Index.
  struct TAnswer {
    bool New = false, Over = false, Node = false;
    bool operator==(const TAnswer&) const = default;
  };
  TAnswer ScheduleAnswer(const TDragObject& D, int32_t Index) {
    TAnswer A;
    Form->ScheduleSelectorDragOverEx(Form->ScheduleSelector, D, TPointF(), Index, A.New, A.Over, A.Node);
    return A;
  }
  TAnswer PreviewAnswer(const TDragObject& D, int32_t Index) {
    TAnswer A;
    Form->SlideSelectorDragOverEx(Form->SlideSelector_Prev, D, TPointF(), Index, A.New, A.Over, A.Node);
    return A;
  }
};

// A drag over the schedule list (through its own drag-over, so the position and the drop
// mode come from the pointer) and the drop there.
void DragAndDrop(TkvBaseSelector* Target, const TDragObject& D, const TPointF& P) {
  TDragOperation Op = TDragOperation::None;
  Target->DragOver(D, P, Op);
  Target->DragDrop(D, P);
}

// No schedule is open: a song dropped on the empty schedule list opens a new schedule and
// becomes its item.
TEST_F(MainWindowDrops, ADropOnNoScheduleCreatesOneFirst) {
  const std::vector<int64_t> IDs = AddSongs({u"Dropped Song"});
  SelectSongs(IDs);
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_FALSE(S->Active());
  S->SetBounds(0, 0, 300, 400);
  // A drag from a control that is no source of items opens nothing.
  DragAndDrop(S, From(Form->ToolButton_GoLive), TPointF(150, 20));
  EXPECT_FALSE(S->Active());
  DragAndDrop(S, From(Songs()), TPointF(150, 20));
  ASSERT_TRUE(S->Active()) << "the drop opened a schedule";
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
  String Title, Ref, Content, Notes;
  int32_t Style = 0;
  ASSERT_TRUE(S->GetScheduleInfo(S->GetPresentationRowID(1), 0, Title, Ref, Content, Notes, Style));
  EXPECT_EQ(Title, u"Dropped Song");
  // A drag without a source (from the desktop, with no schedule files) drops nothing.
  TDragObject Desktop;
  Form->ScheduleSelectorDragDrop(S, Desktop, TPointF());
  EXPECT_EQ(S->PresentationCount(), 1);
}

// The schedule list's own rows and the preview list under a library preview: slide rows are
// not inserted as new items; songs, scriptures and presentations join the preview list only
// while the schedule drives it, themes and media always.
TEST_F(MainWindowDrops, ScheduleRowsAndThePreviewListFollowTheirSources) {
  const std::vector<int64_t> IDs = AddSongs({u"Row Song"});
  SelectSongs(IDs);
  Form->AddSelectedToSchedule();
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_TRUE(RunUntil([&] { return S->Active() && S->PresentationCount() >= 1; }));
  S->ExpandAllItems();
  ASSERT_TRUE(RunUntil([&] { return S->DataSource()->GetRecordCount() >= 3; })) << "the item and its two slides";

  S->SetSelectedIndex(1);  // the item row
  TAnswer Item = ScheduleAnswer(From(S), 1);
  EXPECT_TRUE(Item.New) << "an item row may move as an item";
  S->SetSelectedIndex(2);  // a slide row
  TAnswer Slide = ScheduleAnswer(From(S), 1);
  EXPECT_FALSE(Slide.New) << "slide rows are not new items";
  EXPECT_TRUE(Slide.Node) << "but they may go back into their own item";
  // A presentation window's drag is always a new item.
  auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Form->Frame_ResourcePreview);
  ASSERT_NE(Preview, nullptr);
  Preview->WantPresentationWin();
  ASSERT_NE(Preview->PresentationWin(), nullptr);
  EXPECT_EQ(ScheduleAnswer(From(Preview->PresentationWin()), 1), (TAnswer{true, false, false}));

  // The preview list shows a song.
  TkvPresentation* Shown = MakeSong(u"Previewed", 3);
  Form->SlideSelector_Prev->LoadFromPresentation(Shown, nullptr, false);
  ASSERT_NE(Form->SlideSelector_Prev->CurrentPresentation(), nullptr);
  const int64_t Theme = AddSongTheme(u"Drop Theme");
  ASSERT_GT(Theme, 0);
  TkvPresentationSelector* Themes = Form->ThemeSelector;
  Themes->SetLibraryID(ptSongTheme);
  Themes->RefreshDataInline(nullptr);
  ASSERT_TRUE(RunUntil([&] { return Themes->DataSource()->GetIndex(Theme) > 0; }));
  Themes->SetSelectedIndex(Themes->DataSource()->GetIndex(Theme));
  ASSERT_TRUE(RunUntil([&] { return Themes->SelectedTypes().Contains(ptSongTheme); }));

  struct TCase {
    const char* What;
    TkvGoLiveContext Context;
    TObject* Source;
    TAnswer Expected;
  };
  const TCase Cases[] = {
      {"songs under a library preview", glcResource, Songs(), {false, false, false}},
      {"songs while the schedule drives the preview", glcSchedule, Songs(), {true, false, false}},
      {"a song theme under a library preview", glcResource, Themes, {false, true, false}},
      {"the list itself", glcResource, Form->SlideSelector_Prev, {true, false, false}},
      {"an unknown source", glcSchedule, Form->ToolButton_GoLive, {false, false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Form->SetGoLiveContext(C.Context);
    EXPECT_EQ(PreviewAnswer(From(C.Source), 1), C.Expected);
  }
  Form->SetGoLiveContext(glcSchedule);
}

// A song dropped into the preview list while the schedule drives it joins the previewed song
// as further slides; under a library preview the same drop adds nothing.
TEST_F(MainWindowDrops, SongsDroppedIntoThePreviewListJoinItsPresentation) {
  const std::vector<int64_t> IDs = AddSongs({u"Joining Song"});
  SelectSongs(IDs);
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  L->SetBounds(0, 0, 400, 300);
  TkvPresentation* Shown = L->LoadFromPresentation(MakeSong(u"Previewed", 3), nullptr, false);
  ASSERT_NE(Shown, nullptr);
  const int32_t Before = Shown->SlideCount();
  Form->SetGoLiveContext(glcResource);
  DragAndDrop(L, From(Songs()), TPointF(200, 150));
  EXPECT_EQ(L->CurrentPresentation()->SlideCount(), Before) << "refused under a library preview";
  Form->SetGoLiveContext(glcSchedule);
  DragAndDrop(L, From(Songs()), TPointF(200, 150));
  EXPECT_EQ(L->CurrentPresentation()->SlideCount(), Before + 2) << "the dropped song's two slides";
}

// --- The library tree ---------------------------------------------------------------------------

class MainWindowCollectionDrops : public MainWindowDrops {
 protected:
  void SetUp() override {
    MainWindowDrops::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Form->GetUserID(), 0) << "the profile's user has a My Collections group";
    Tree = new TkvSongLibrary(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 300, 600);
    Tree->SetUserID(Form->GetUserID());
    Tree->SetDataPath(FM->DataPath());
    Tree->OnDragOverEx = [this](TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                                bool& New, bool& Over, bool& Node) {
      Form->SongDragOverEx(Sender, Data, Point, Index, New, Over, Node);
    };
    Tree->OnDragDrop = [this](TObject* Sender, const TDragObject& Data, const TPointF& Point) {
      Form->SongLibraryDragDrop(Sender, Data, Point);
    };
    Reload();
  }
  void TearDown() override {
    delete Tree;
    MainWindowDrops::TearDown();
  }
  void Reload() {
    Tree->RefreshDataInline(nullptr);
    Tree->ExpandAllItems();
    Tree->UpdateLayoutFull();
  }
  std::unique_ptr<TkvSQLDB> Collections() {
    return std::make_unique<TkvSQLDB>(FM->DataPath() + cCollectionsDBFileName, false, String());
  }
  int64_t AddNode(int64_t Parent, TkvLibraryType Type, const String& Name) {
    auto DB = Collections();
    DB->ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name, user_id) VALUES (%d, %d, %s, "
                          u"NULL)",
                          {Parent, int32_t(Type), QuotedStr(Name)}));
    const int64_t ID = DB->GetLastInsertRowID();
    if (Type == ltCollection) DB->ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id) VALUES (%d)", {ID}));
    return ID;
  }
  std::vector<int64_t> Children(int64_t Parent) {
    std::unique_ptr<TkvDataSet> T = Collections()->ExecSQLResultTable(
        SQLFormat(u"SELECT rowid FROM collection WHERE parent_id=%d ORDER BY rowid", {Parent}));
    std::vector<int64_t> R;
    for (bool More = T->First(); More; More = T->Next()) R.push_back(T->GetField(0)->AsInt64());
    return R;
  }
  // The pointer over the middle of row Index (a drop onto it).
  TPointF Onto(int32_t Index) { return Tree->GetItemRect(Index).CenterPoint(); }
  int32_t Row(int64_t RowID) { return Tree->DataSource()->GetIndex(RowID); }
  TDragOperation Over(const TDragObject& D, const TPointF& P) {
    TDragOperation Op = TDragOperation::None;
    Tree->DragOver(D, P, Op);
    Tree->DragLeave();
    return Op;
  }

  TkvSongLibrary* Tree = nullptr;
};

// Three songs selected out of list order and dropped onto "My Collections": one new
// collection of the user's group holds exactly those three songs.
TEST_F(MainWindowCollectionDrops, ThreeSongsOnMyCollectionsMakeOneCollection) {
  const std::vector<int64_t> IDs = AddSongs({u"Collected C", u"Collected A", u"Collected B"});
  SelectSongs({IDs[2], IDs[0], IDs[1]});
  const std::unique_ptr<TkvInt64List> Order = Songs()->BuildSelectionOrderedList();
  const int64_t My = Tree->RowIDConsts().RowIDMyCollections;
  const std::vector<int64_t> Before = Children(My);
  const int32_t Index = Row(My);
  ASSERT_GT(Index, 0);
  const TDragObject D = From(Songs());
  ASSERT_NE(Over(D, Onto(Index)), TDragOperation::None);
  DragAndDrop(Tree, D, Onto(Index));
  const std::vector<int64_t> After = Children(My);
  ASSERT_EQ(After.size(), Before.size() + 1) << "one new collection";
  const int64_t Made = After.back();
  std::unique_ptr<TkvDataSet> T =
      Collections()->ExecSQLResultTable(SQLFormat(u"SELECT inclusions FROM detail WHERE collection_id=%d", {Made}));
  ASSERT_TRUE(T->First());
  TkvInt64List* Stored = T->GetField(0)->GetInt64List();
  ASSERT_NE(Stored, nullptr);
  std::vector<int64_t> Got, Want;
  for (int32_t I = 0; I < Stored->Count(); ++I) Got.push_back(int64_t(Stored->Items()[I]));
  for (int32_t I = 0; I < Order->Count(); ++I) Want.push_back(int64_t(Order->Items()[I]));
  std::sort(Got.begin(), Got.end());
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Got, Want);
  EXPECT_EQ(Want.size(), 3u);
}

// Moving folders and collections in the tree: a folder never into its own subtree, a
// collection never onto a collection; the moves that are allowed happen.
TEST_F(MainWindowCollectionDrops, FolderIntoItsSubfolderAndCollectionOntoCollectionRefused) {
  const int64_t Shared = Tree->RowIDConsts().RowIDCollections;
  const int64_t Folder = AddNode(Shared, ltFolder, u"Folder");
  const int64_t Sub = AddNode(Folder, ltFolder, u"Sub");
  const int64_t First = AddNode(Shared, ltCollection, u"First");
  const int64_t Second = AddNode(Shared, ltCollection, u"Second");
  Reload();
  struct TCase {
    const char* What;
    int64_t Moved, Target;
    bool Accepted;
  };
  const TCase Cases[] = {
      {"a folder into its own subfolder", Folder, Sub, false},
      {"a folder onto itself", Folder, Folder, false},
      {"a collection onto a collection", First, Second, false},
      {"a folder onto a collection", Sub, First, false},
      {"a collection into a folder", First, Sub, true},
      {"a subfolder onto the group", Sub, Shared, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Tree->SetSelectedIndex(Row(C.Moved));
    ASSERT_EQ(Tree->SelectedCollection(), C.Moved);
    EXPECT_EQ(Over(From(Tree), Onto(Row(C.Target))) != TDragOperation::None, C.Accepted);
  }
  // The refused drop changes nothing; the allowed one moves.
  Tree->SetSelectedIndex(Row(First));
  DragAndDrop(Tree, From(Tree), Onto(Row(Second)));
  EXPECT_TRUE(Children(Second).empty());
  Tree->SetSelectedIndex(Row(First));
  DragAndDrop(Tree, From(Tree), Onto(Row(Sub)));
  EXPECT_EQ(Children(Sub), std::vector<int64_t>{First});
}

// --- Files from the desktop ---------------------------------------------------------------------

class MainWindowDesktopDrops : public MainWindowDrops {
 protected:
  void SetUp() override {
    MainWindowDrops::SetUp();
    if (HasFatalFailure()) return;
    Dir = lmrtest::MakeTempDir("desktop-drop");
    Media()->SetLibraryID(mtImage);
    Media()->RefreshDataInline(nullptr);
  }
  TkvFileSelector* Media() { return Form->MediaSelector; }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = Dir + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  std::string Picture(const std::string& Name, const char* Format) {
    const std::string Path = Dir + "/" + Name;
    QImage Image(16, 16, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    EXPECT_TRUE(Image.save(QString::fromStdString(Path), Format));
    return Path;
  }
  // The media rows' source files by name.
  std::vector<String> Imported() {
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptImage);
    std::unique_ptr<TkvDataSet> T = DB->ExecSQLResultTable(u"SELECT source_filename FROM media ORDER BY rowid");
    std::vector<String> R;
    for (bool More = T->First(); More; More = T->Next()) R.push_back(ExtractFileName(T->GetField(0)->AsString()));
    return R;
  }
  // A drop of these MIME data onto the media library, as the host delivers it.
  void Drop(const QMimeData& Mime, TShiftState Shift = {}) {
    TDragObject D;
    D.PlatformData = fmx_qt_detail::MimeDragData(&Mime);
    D.Shift = Shift;
    Form->MediaLibraryDragDrop(Form->MediaLibrary, D, TPointF());
  }
  std::string Dir;
};

TEST_F(MainWindowDesktopDrops, MixedFilesOntoImagesImportOnlyTheImages) {
  const std::vector<String> Before = Imported();
  QMimeData Mime;
  Mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Picture("sunrise.png", "PNG"))),
                QUrl::fromLocalFile(QString::fromStdString(Write("notes.txt", "words\n"))),
                QUrl::fromLocalFile(QString::fromStdString(Picture("lake photo.jpg", "JPG"))),
                QUrl::fromLocalFile(QString::fromStdString(Write("hymn.mp3", std::string(64, '\0')))),
                QUrl(QStringLiteral("https://example.org/remote.png"))});
  Drop(Mime);
  const std::vector<String> After = Imported();
  ASSERT_GE(After.size(), Before.size());
  std::vector<String> Added(After.begin() + int32_t(Before.size()), After.end());
  std::sort(Added.begin(), Added.end());
  EXPECT_EQ(Added, (std::vector<String>{u"lake photo.jpg", u"sunrise.png"}));

  // Data without a file list, and a file list without an image, import nothing.
  const size_t Count = Imported().size();
  QMimeData Text;
  Text.setText(QStringLiteral("/tmp/sunrise.png"));
  Drop(Text);
  QMimeData NoImage;
  NoImage.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir + "/notes.txt"))});
  Drop(NoImage);
  EXPECT_EQ(Imported().size(), Count);
}

// Malformed uri lists (mutations of a valid one: cut, spliced, bytes changed, escapes broken)
// import only existing local image files and never crash (the sanitizer builds check the
// memory side).
TEST_F(MainWindowDesktopDrops, MutatedUriListsImportOnlyLocalImages) {
  const std::string Png = Picture("seed.png", "PNG");
  const std::string Seed = "# comment\r\nfile://" + Png + "\r\nfile://localhost" + Dir +
                           "/seed%2Epng\r\nfile://host/x.png\r\nhttp://x/y.png\r\nfile:///no%zzsuch%00.png\n";
  std::mt19937 Rng(133);
  const char Alphabet[] = "%/:#\r\n\0 .0fFpngx";
  size_t Mutations = 0;
  for (int32_t Round = 0; Round < 150; ++Round) {
    std::string S = Seed;
    const int32_t Edits = 1 + int32_t(Rng() % 6);
    for (int32_t E = 0; E < Edits && !S.empty(); ++E) {
      const size_t At = Rng() % S.size();
      switch (Rng() % 4) {
        case 0: S[At] = Alphabet[Rng() % (sizeof(Alphabet) - 1)]; break;
        case 1: S.erase(At, 1 + Rng() % 8); break;
        case 2: S.insert(At, S.substr(Rng() % S.size(), 1 + Rng() % 12)); break;
        case 3: S.resize(At); break;
      }
    }
    Mutations += S != Seed;
    QMimeData Mime;
    Mime.setData(QStringLiteral("text/uri-list"), QByteArray(S.data(), int(S.size())));
    Drop(Mime);
  }
  EXPECT_GT(Mutations, 120u);
  // Whatever was imported names an existing file of this folder.
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptImage);
  std::unique_ptr<TkvDataSet> T = DB->ExecSQLResultTable(u"SELECT source_filename FROM media");
  for (bool More = T->First(); More; More = T->Next()) {
    const String Source = T->GetField(0)->AsString();
    if (Source.find(UTF8ToUTF16(Dir)) == String::npos) continue;  // another test's drop
    EXPECT_TRUE(FileExists(Source)) << UTF16ToUTF8(Source);
  }
}

}  // namespace
