// The trees of the five libraries on a real collections database: their titles, items, tags
// and online nodes; the scripture tree's items following the installed translations and its
// pending translation; the media and presentation trees' drop tests for files from outside;
// the theme kinds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "BibleTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LMctrl.MediaLibrary.FMX.h"
#include "LMctrl.PresentationLibrary.FMX.h"
#include "LMctrl.ScriptureLibrary.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "LMctrl.ThemeLibrary.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// Shows the library trees on a form over a newly created collections database and compares their
// rows, item tags and selections with literal lists. A tree loads its rows on a refresh thread, so
// Pump runs the queued main-thread calls and Settle waits for the load before Rows reads the data.
// LibraryTrees::Make returns a tree that is already loaded. ScriptureTree splits the same work
// into Make and Start, because a translation has to be set between construction and the first
// load.
void Pump() {
  while (CheckSynchronize(0)) {
  }
}

// Pumps until the tree's refresh thread is idle and nothing is queued.
void Settle(TkvLibrarySelector& T) {
  // At least four seconds of waiting in all (2000 rounds of 2 ms). Running out of rounds is no
  // failure here; it shows in the caller's comparison.
  for (int I = 0; I < 2000; ++I) {
    Pump();
    // The last CheckSynchronize catches a call queued after Pump but before the thread went idle.
    // If it ran one, the result is true and another round follows, since that call may have
    // started more work.
    if (T.DataSource() && T.DataSource()->WaitRefreshIdle() && !CheckSynchronize(0)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The text, tag and row of each library item, and the names of the visible rows.
std::vector<String> Rows(TkvLibrarySelector& T) {
  std::vector<String> Out;
  TkvDataSourceSelector* DS = T.DataSource();
  // Row indexes start at 1, so the count itself is the last index.
  for (int32_t I = 1; I <= DS->GetRecordCount(); ++I) {
    TkvDataSet Row;
    // A row that cannot be prepared still adds "?", which keeps the later rows at their positions
    // in a failed comparison.
    Out.push_back(DS->PrepareRowData(I, nullptr, &Row) ? Row.FindField(u"name")->AsString() : String(u"?"));
  }
  return Out;
}

// Reads the item list, not the rows, so titles, online nodes and the collections heading have no
// entry: the media tree shows nine rows but gives the five tags 1 to 5.
std::vector<int32_t> Tags(const TkvLibrarySelector& T) {
  std::vector<int32_t> Out;
  for (const TkvLibraryItem& Item : T.LibraryItems()) Out.push_back(Item.Tag);
  return Out;
}

// The form owns the trees, so a test holds plain references that end with Form. The database file
// is created in SetUp because Make hands Dir to the tree, which then loads from it.
class LibraryTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVFormsClasses();
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("librarytrees")) + u"/";
    ASSERT_TRUE(TlmDatabase::CreateDB(5, Dir + cCollectionsDBFileName, String()));
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(0, 0, 320, 480);
  }
  void TearDown() override {
    // DropsFromOutside installs a provider that refers to a local variable of the test, which is
    // gone by now, so it must not stay registered.
    SetKeyboardShiftStateProvider(nullptr);
    Form.reset();
    // Runs calls still queued after the trees are gone, so that none is left for the next test.
    Pump();
  }
  // Can be called several times in one test; the trees then share the form and the same bounds.
  // Layout is updated only after Settle, so that GetItemRect answers for the loaded rows.
  template <class T>
  T& Make() {
    auto* Tree = new T(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 300, 440);
    Tree->SetUserID(0);
    Tree->SetDataPath(Dir);
    Form->Show();
    Settle(*Tree);
    Tree->UpdateLayoutFull();
    return *Tree;
  }

  TFakePlatform Platform;
  std::unique_ptr<TCommonCustomForm> Form;
  String Dir;
};

TEST_F(LibraryTrees, TitlesItemsAndOnlineNodes) {
  TkvSongLibrary& Songs = Make<TkvSongLibrary>();
  EXPECT_EQ(Rows(Songs), (std::vector<String>{u"SONGS", u"All Songs", u"ONLINE", u"SongSelect", u"COLLECTIONS"}));
  EXPECT_EQ(Songs.OnlineNodeRowID(), -1901);
  Songs.SelectOnlineNode();
  EXPECT_EQ(Songs.SelectedType(), ltOnline);
  TkvMediaLibrary& Media = Make<TkvMediaLibrary>();
  EXPECT_EQ(Rows(Media), (std::vector<String>{u"MEDIA", u"Videos", u"Images", u"Feeds", u"DVD", u"Audio", u"ONLINE",
                                              u"Premium Media", u"COLLECTIONS"}));
  EXPECT_EQ(Tags(Media), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // LibraryItems counts from 0, unlike the rows: index 3 is the item with tag 4, DVD.
  EXPECT_EQ(Media.LibraryItems()[3].ImageName, u"dvd");
  Media.SetSelectedMediaType(3);
  EXPECT_EQ(Media.SelectedMediaType(), 3);
  Media.LoadVideosOnly();
  Settle(Media);
  EXPECT_EQ(Tags(Media), (std::vector<int32_t>{1}));
  TkvPresentationLibrary& Pres = Make<TkvPresentationLibrary>();
  EXPECT_EQ(Rows(Pres), (std::vector<String>{u"PRESENTATIONS", u"All Presentations", u"COLLECTIONS"}));
  EXPECT_EQ(Tags(Pres), (std::vector<int32_t>{8}));
  // "More Available..." (tag 256) is in none of them.
  for (TkvLibrarySelector* T : std::vector<TkvLibrarySelector*>{&Songs, &Media, &Pres})
    for (int32_t Tag : Tags(*T)) EXPECT_NE(Tag, 256);
}

TEST_F(LibraryTrees, ThemeKinds) {
  TkvThemeLibrary& Themes = Make<TkvThemeLibrary>();
  EXPECT_EQ(Rows(Themes), (std::vector<String>{u"THEMES", u"Song", u"Scripture", u"Presentation", u"COLLECTIONS"}));
  // Tags stand in row order, not in numeric order: Song 13, Scripture 14, Presentation 12.
  EXPECT_EQ(Tags(Themes), (std::vector<int32_t>{13, 14, 12}));
  Themes.LoadThemeType(ptSongTheme);
  Settle(Themes);
  EXPECT_EQ(Tags(Themes), (std::vector<int32_t>{13}));
  Themes.SetLibrarySelection(13);
  EXPECT_EQ(Themes.SelectedThemeType(), 13);
  // A collection selected: no theme kind.
  TkvSQLDB DB(Dir + cCollectionsDBFileName, false, String());
  DB.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-5001, 1, 'Dark')");
  const int64_t ID = DB.GetLastInsertRowID();
  // The row was inserted behind the tree's back, so the tree has to reload and expand before
  // GetIndex can look it up.
  Themes.RefreshDataInline(nullptr);
  Themes.ExpandAllItems();
  Themes.SetSelectedIndex(Themes.DataSource()->GetIndex(ID));
  // Has to hold for the next check to mean anything: a kind of 0 should come from the selected
  // collection, not from an empty selection.
  ASSERT_EQ(Themes.SelectedCollection(), ID);
  EXPECT_EQ(Themes.SelectedThemeType(), 0);
  Themes.LoadThemeType(ptPresentation);
  // Read without Settle: the item list has to be complete when LoadThemeType returns, whatever the
  // refresh thread is doing.
  EXPECT_EQ(Tags(Themes), (std::vector<int32_t>{13, 14, 12})) << "any other type gives all three";
}

TEST_F(LibraryTrees, DropsFromOutside) {
  struct TCase {
    const char* What;
    int32_t Item;  // the media type whose item the pointer is over
    std::vector<String> Files;
    bool Alt;
    TDragOperation Expected;
  };
  const TCase Cases[] = {
      {"a video on Videos", 1, {u"/tmp/clip.mp4"}, false, TDragOperation::Copy},
      {"with Alt: a link", 1, {u"/tmp/clip.mp4"}, true, TDragOperation::Link},
      {"a video on Feeds", 3, {u"/tmp/clip.mp4"}, false, TDragOperation::None},
      {"a video on DVD", 4, {u"/tmp/clip.mp4"}, false, TDragOperation::None},
      {"a text file on Videos", 1, {u"/tmp/notes.txt"}, false, TDragOperation::None},
      {"a picture among others on Images", 2, {u"/tmp/notes.txt", u"/tmp/photo.jpg"}, false, TDragOperation::Copy},
  };
  TkvMediaLibrary& Media = Make<TkvMediaLibrary>();
  bool Alt = false;
  // Alt is captured by reference, so each case only sets the variable; the presentation part below
  // uses the same provider.
  SetKeyboardShiftStateProvider([&] { return Alt ? TShiftState{ssAlt} : TShiftState{}; });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Alt = C.Alt;
    TDragObject Data;
    Data.Files = C.Files;
    // Row 1 is the MEDIA title, so media type N is on row N + 1: Videos (1) on row 2, DVD (4) on
    // row 5.
    const TRectF R = Media.GetItemRect(C.Item + 1);
    // No case expects Move, so a DragOver that leaves Op untouched fails in every case.
    TDragOperation Op = TDragOperation::Move;
    Media.DragOver(Data, R.CenterPoint(), Op);
    EXPECT_EQ(Op, C.Expected);
    Media.DragLeave();
  }
  // Presentations: anywhere on the tree.
  TkvPresentationLibrary& Pres = Make<TkvPresentationLibrary>();
  for (bool WithAlt : {false, true}) {
    Alt = WithAlt;
    TDragObject Data;
    Data.Files = {u"/tmp/notes.txt", u"/tmp/talk.pptx"};
    TDragOperation Op = TDragOperation::None;
    Pres.DragOver(Data, TPointF(150, 400), Op);
    Pres.DragLeave();
    EXPECT_EQ(Op, WithAlt ? TDragOperation::Link : TDragOperation::Copy);
    Data.Files = {u"/tmp/notes.txt"};
    // Op still holds Copy or Link from the first drag, so None can only come from this call.
    Pres.DragOver(Data, TPointF(150, 400), Op);
    Pres.DragLeave();
    EXPECT_EQ(Op, TDragOperation::None);
  }
}

using lmrtest::TBibleFixture;

// The header ID is the number the tree later uses as item tag and translation: 3 for web, 5 for
// KJV, 7 for Asv.
TBibleFixture Bible(int64_t ID, const String& Abbrev) {
  TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = ID;
  F.AbbrevName = Abbrev;
  F.Name = u"Bible " + Abbrev;
  return F;
}

// The Bible files are written before Init, and the form is freed before the base fixture is torn
// down, so no tree outlives the translations it lists.
class ScriptureTree : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    lmrtest::BibleFolderTest::SetUp();
    RegisterKVFormsClasses();
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("scripturetree")) + u"/";
    ASSERT_TRUE(TlmDatabase::CreateDB(5, Dir + cCollectionsDBFileName, String()));
    Write(u"a.lmb", Bible(3, u"web"));
    Write(u"b.lmb", Bible(5, u"KJV"));
    Write(u"c.lmb", Bible(7, u"Asv"));
    Write(u"d.lmb", Bible(9, u"kjv"));  // the same abbreviation again: left out
    Init();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  }
  void TearDown() override {
    Form.reset();
    Pump();
    lmrtest::BibleFolderTest::TearDown();
  }
  // Pending is set before the tree has a data path, thus before anything is loaded; -1 leaves it
  // unset.
  TkvScriptureLibrary& Make(int32_t Pending) {
    Tree = new TkvScriptureLibrary(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 300, 400);
    if (Pending != -1) Tree->SetTranslation(Pending);
    return *Tree;
  }
  // Giving the data path starts the first load, so whatever must be pending has to be set before
  // this.
  void Start() {
    Tree->SetDataPath(Dir);
    Settle(*Tree);
  }
  TFakePlatform Platform;
  std::unique_ptr<TCommonCustomForm> Form;
  // Owned by Form and dangling once Form is reset, until the next Make.
  TkvScriptureLibrary* Tree = nullptr;
  String Dir;
};

TEST_F(ScriptureTree, VisibleTranslationsByAbbreviationFollowingTheList) {
  TkvScriptureLibrary& T = Make(-1);
  Start();
  // Neither file order nor rising IDs would give this: both lead to web, KJV, Asv. KJV of file b
  // stands for its abbreviation, and kjv of file d counts as the same despite its case.
  EXPECT_EQ(Rows(T), (std::vector<String>{u"SCRIPTURES", u"Asv", u"KJV", u"web", u"COLLECTIONS"}));
  EXPECT_EQ(Tags(T), (std::vector<int32_t>{7, 5, 3}));
  // Hiding a translation removes its item at once through the callback.
  BibleTranslations()->Items(5)->SetVisible(false);
  Settle(T);
  EXPECT_EQ(Rows(T), (std::vector<String>{u"SCRIPTURES", u"Asv", u"kjv", u"web", u"COLLECTIONS"}))
      << "the other translation of that abbreviation takes its place";
  BibleTranslations()->Items(9)->SetVisible(false);
  Settle(T);
  // With 5 and 9 both hidden, nothing is left for that abbreviation and its item goes.
  EXPECT_EQ(Tags(T), (std::vector<int32_t>{7, 3}));
}

TEST_F(ScriptureTree, APendingTranslationIsSelectedAtTheFirstLoad) {
  // Differs from the pending 5, so the checks below tell which of the two wins.
  BibleTranslations()->SetLastBibleTranslation(3);
  TkvScriptureLibrary& T = Make(5);
  EXPECT_EQ(T.Translation(), 5) << "pending before the first load";
  Start();
  EXPECT_TRUE(T.LibraryInited());
  EXPECT_EQ(T.Translation(), 5);
  EXPECT_EQ(T.LibrarySelection(), 5);
  T.SetTranslation(7);
  EXPECT_EQ(T.Translation(), 7);
  // Without a pending one the last used translation is chosen.
  Form.reset();
  // The old form was freed first in a step of its own; a single reset would build the new form
  // while the old tree still lived. T is invalid from there on.
  Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  TkvScriptureLibrary& Fresh = Make(-1);
  // Still 3 although the first tree was switched to 7: SetTranslation on a tree does not change
  // the last used translation. The answer is there even before Start.
  EXPECT_EQ(Fresh.Translation(), 3);
  Start();
  EXPECT_EQ(Fresh.Translation(), 3);
}

}  // namespace
