// The song library list on a copy of the seeded 500-song corpus: its standard layout and the
// first initialisation, the load with search and sort, the revision check against a write of
// another process, the in-place edit with its keys and the song usage log, the type-ahead
// look-up under a search, deleting (with a failing write at each step), a burst of typed
// keys, and the picture of the List layout with a search active.
#include "LMctrl.SongSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.LibraryConsts.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LM.SongActivity.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestProcess.h"
#include "TestRoot.h"
#include "TestScene.h"

namespace {

// The list, counting its hand-overs; BeforeCheck runs once between a load's hand-over and
// its revision check.
class TSongList : public TkvSongSelector {
 public:
  using TkvSongSelector::TkvSongSelector;
  std::function<void()> BeforeCheck;
  // Counts from construction, so the load in MakeList is already in it. Tests take the value first
  // and compare against it, or expect more than 1 for a list that has just been made.
  int32_t HandOvers = 0;

 protected:
  // The base call comes last, so whatever the hook writes is already in the database when the base
  // class handles the new data and checks its revision.
  void NewDataApplied(TkvDataSourceData* Data) override {
    ++HandOvers;
    if (BeforeCheck) {
      // The hook is moved to a local and the member set to null before the call. A moved-from
      // std::function has an unspecified state, and a hand-over arriving while the hook runs must
      // not start it a second time.
      std::function<void()> F = std::move(BeforeCheck);
      BeforeCheck = nullptr;
      F();
    }
    TkvSongSelector::NewDataApplied(Data);
  }
};

// Records the messages of the message-dialog front and answers OK.
class TRecordedDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  // Keeps the text and the type of a message; the caption, the buttons and the two numbers passed
  // with them are dropped.
  struct TShown {
    String Msg;
    uint8_t Type;
  };
  // The vector is borrowed, not owned: it must outlive the dialog object. Here it is the fixture's
  // Shown.
  explicit TRecordedDialogs(std::vector<TShown>* Shown) : FShown(Shown) {}
  // Returns at once instead of waiting for a user, so code that shows a message runs on within the
  // test.
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back({Msg, AType});
    return mrOk;
  }

 private:
  std::vector<TShown>* FShown;
};

// Copies the list into a std::vector in the same order, so that gtest can compare it and print the
// differences. An empty list gives an empty vector.
std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

// Each test works on its own temporary copy of the corpus, so it may write to it freely. The
// checks read the files through separate connections, and results of background loads reach the
// list when the test pumps the main-thread queue.
class SongList : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    // The closing slash is needed because the file names are appended to Folder by plain
    // concatenation.
    Folder = songcorpus::CopyCorpus(500, UTF8ToUTF16(lmrtest::MakeTempDir("songlist")) + u"/");
    // Files missing from the copy are created empty: 11 is opened together with the song files in
    // Open, and 12 is the song usage log that the edit test reads.
    for (int32_t I : {5, 11, 12}) {
      if (!FileExists(Folder + TlmDatabase::DBFileName(I))) {
        ASSERT_TRUE(TlmDatabase::CreateDB(I, Folder + TlmDatabase::DBFileName(I), u""));
      }
    }
    FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    // The file manager is shared beyond this test, so its path is remembered here and put back in
    // TearDown.
    OldOverride = FM->DataPathOverride();
    FM->SetDataPathOverride(Folder);
  }
  void TearDown() override {
    FM->SetDataPathOverride(OldOverride);
    // The factory set by RecordDialogs captures this fixture, so it must be gone before the
    // fixture is destroyed.
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
  }

  // Gives a list that is already filled: the inline refresh loads before it returns, so rows can
  // be read without pumping. The library and the path have to be set before it.
  std::unique_ptr<TSongList> MakeList() {
    auto S = std::make_unique<TSongList>(nullptr);
    S->SetLibraryID(-1000);
    S->SetDataPath(Folder);
    S->RefreshDataInline(nullptr);
    return S;
  }
  // Opens the song file (0) together with word keys (1), words (2) and presentations (11), which
  // the queries reach as songkeys, songwords and presentationlayouts. The connection is a new one
  // for each call, so it sees what has been committed, not the pending work of the list's own
  // connection.
  std::unique_ptr<TkvSQLDB> Open() { return TlmDatabase::OpenFileTypeDB(Folder, std::vector<int32_t>{0, 1, 2, 11}); }
  // The connection is a temporary that closes at the end of the ExecSQLWithIntArray statement; the
  // IDs are taken from L after that.
  std::vector<int64_t> Query(const String& SQL) {
    TkvInt64List L;
    Open()->ExecSQLWithIntArray(SQL, L, false, slaCopy);
    return IDsOf(L);
  }
  int64_t Int(const String& SQL) { return Open()->ExecSQLResultInt(SQL); }
  // Row IDs in display order, after search and sort. It dereferences the current snapshot, so the
  // list must have loaded before.
  static std::vector<int64_t> Visible(TkvBaseSelector& S) { return IDsOf(*S.DataSource()->Data()->VisibleIDs); }
  // CheckSynchronize returns true while it has run queued calls, so the loop ends once the queue
  // is empty, including calls queued by the calls just run.
  void Pump() {
    while (CheckSynchronize(0)) {
    }
  }
  // Pumps the main-thread queue until Done holds (10 s at most).
  bool PumpUntil(const std::function<bool()>& Done) {
    // 2000 rounds of 5 ms make the 10 seconds. Done is evaluated again after the last pump, so it
    // must be a condition that can be asked repeatedly, and the result tells the state at return,
    // not whether the time ran out.
    for (int I = 0; I < 2000 && !Done(); ++I) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    return Done();
  }
  // The factory makes a new recorder for each request, and they all write to the one Shown vector.
  // Call it before the step whose messages are to be checked.
  void RecordDialogs() {
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecordedDialogs(&Shown)); });
  }

  String Folder;
  TlmFileMgr* FM = nullptr;
  String OldOverride;
  std::vector<TRecordedDialogs::TShown> Shown;
};

// --- The list and its layout -------------------------------------------------------------

TEST_F(SongList, TheStandardListLayoutAndTheFirstDataPathInitialiseOnce) {
  // Built by hand rather than with MakeList, so that the state before the first data path can be
  // checked.
  TSongList S(nullptr);
  EXPECT_EQ(S.LibraryResourceType(), lrtSongs);
  EXPECT_TRUE(S.AllowsDelete());
  EXPECT_TRUE(S.BackSpaceDelete());
  EXPECT_EQ(S.PopupMenuOptions(), (TkvSelectorPopupMenuOptions{spmiRefresh, spmiSort}));
  EXPECT_EQ(S.DataSourceSong(), nullptr) << "nothing is loaded before the data path";
  S.SetDataPath(Folder);
  TkvDataSourceSong* First = S.DataSourceSong();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->SortField(), u"title");
  EXPECT_EQ(First->GetDataPath(), Folder);
  // The pointer comparison shows that the data source was kept, while DataPath already returns the
  // new path.
  S.SetDataPath(Folder + u"other/");
  EXPECT_EQ(S.DataSourceSong(), First) << "a second path before de-initialising rebuilds nothing";
  EXPECT_EQ(S.DataPath(), Folder + u"other/");

  ASSERT_EQ(S.LayoutCount(), 1);
  TkvSelectorLayout* L = S.GetLayouts(0);
  EXPECT_EQ(L->Name(), u"List");
  EXPECT_EQ(L->LayoutType(), sltList);
  EXPECT_EQ(L->Options(), (TkvSelectorLayoutOptions{sloVertLines, sloShowColumns}));
  EXPECT_EQ(L->AutoResizeColumnFlag(), arcfLast);
  ASSERT_EQ(L->ViewCount(), 1);
  TkvSelectorView* View = L->GetView(0);
  EXPECT_EQ(View->Name(), u"Main");
  // The option sets build on each other: Base cannot be hidden, Hidable can, and Hidden can and
  // starts out that way. The title column has Base, so it stays on screen.
  const TkvHeaderColumnOptions Base{hcoMovable, hcoResizable, hcoClickable, hcoSortable};
  const TkvHeaderColumnOptions Hidable = Base + TkvHeaderColumnOptions{hcoHidable};
  const TkvHeaderColumnOptions Hidden = Hidable + TkvHeaderColumnOptions{hcoHidden};
  // The rows stand in display order, and the loop compares by index, so a column moved in the
  // layout needs its row moved here too.
  const struct {
    const char16_t *Name, *Text;
    float Desired;
    TkvHeaderColumnOptions Options;
  } Columns[] = {{u"title", u"Title", 225, Base},
                 {u"author", u"Author", 275, Hidable},
                 {u"copyright", u"Copyright", 100, Hidable},
                 {u"administrator", u"Administrator", 100, Hidden},
                 {u"reference_number", u"Song Number", 100, Hidden}};
  ASSERT_EQ(L->ColumnCount(), 5);
  for (int32_t I = 0; I < 5; ++I) {
    SCOPED_TRACE(I);
    TkvSelectorColumn* C = L->GetColumn(I);
    EXPECT_EQ(C->Name(), Columns[I].Name);
    EXPECT_EQ(C->Text(), Columns[I].Text);
    EXPECT_EQ(C->MinWidth(), 100);
    EXPECT_EQ(C->DesiredWidth(), Columns[I].Desired);
    EXPECT_EQ(C->Options(), Columns[I].Options);
    // The cell is found by the column's name, so the two names must agree. The cast also checks
    // that it is a text cell and gives null for a missing or different one.
    auto* Cell = dynamic_cast<TkvSelectorTextCell*>(View->FindContainer(Columns[I].Name));
    ASSERT_NE(Cell, nullptr);
    EXPECT_EQ(Cell->Padding()->Left(), 2);
    EXPECT_TRUE(Cell->Options().Contains(scoEditable));
    EXPECT_EQ(Cell->Required(), I == 0);
    if (I == 0) {
      EXPECT_EQ(Cell->MinWidth(), 100);
    }
  }

  // De-initialised, the next path initialises again (the layout stays).
  S.DeInitSelector();
  // De-initialising must both clear the flag and drop the data source; otherwise the next
  // SetDataPath would keep the old source, as it did above.
  EXPECT_FALSE(S.ValuesInited());
  EXPECT_EQ(S.DataSourceSong(), nullptr);
  S.SetDataPath(Folder);
  EXPECT_NE(S.DataSourceSong(), nullptr);
  EXPECT_EQ(S.LayoutCount(), 1);
  // The order of the entries matters, since the checks go by index. The last one searches the
  // song's words, which lie in another table, so it carries a join.
  const std::vector<TkvWordKeyFlags> Keys = TkvSongSelector::GetWordKeyFlagsArray();
  ASSERT_EQ(Keys.size(), 6u);
  EXPECT_EQ(Keys[5].Field, u"word.words");
  EXPECT_EQ(Keys[5].Join, u"LEFT JOIN word ON song.rowid=word.song_id");
  EXPECT_EQ(Keys[4].Caption, u"Song Number");
}

// The load: every song in title order; a title search; a sort-only refresh keeps the search's
// result in the new order; an empty search shows every row again.
TEST_F(SongList, LoadsSearchesAndSortsKeepingTheSearchResults) {
  std::unique_ptr<TSongList> S = MakeList();
  EXPECT_EQ(Visible(*S), Query(u"SELECT rowid FROM song order by title"));
  EXPECT_EQ(S->GetCount(), 500);

  // The text stops inside a word: "gr" has to match "grace" by its beginning. The corpus has 20
  // titles that start with "amazing grace", and that is the count awaited below.
  S->SetSearchText(u"amazing gr", 2);
  // Waits for the background pass alone; its result is still in the main-thread queue, and
  // PumpUntil delivers it.
  S->DataSource()->WaitRefreshIdle();
  ASSERT_TRUE(PumpUntil([&] { return S->GetCount() == 20; })) << S->GetCount();
  const std::vector<int64_t> Titles = Query(u"SELECT rowid FROM song WHERE title LIKE 'amazing grace%' order by title");
  EXPECT_EQ(Visible(*S), Titles);

  S->DataSource()->SetSort(u"author", soDescending);
  // Waits for the sort field, because the row count is 20 before and after the sort and would not
  // show that the new snapshot has arrived.
  ASSERT_TRUE(PumpUntil([&] { return S->DataSource()->Data()->SortField == u"author"; }));
  // The expected order is the whole library sorted by author, narrowed to the found titles. Songs
  // of the same author therefore stand as they do in the full list, which a separate sort of the
  // 20 rows would not guarantee.
  std::vector<int64_t> ByAuthor;
  for (int64_t ID : Query(u"SELECT rowid FROM song order by author desc"))
    if (std::find(Titles.begin(), Titles.end(), ID) != Titles.end()) ByAuthor.push_back(ID);
  EXPECT_EQ(Visible(*S), ByAuthor);

  S->SetSearchText(u"", 2);
  ASSERT_TRUE(PumpUntil([&] { return S->GetCount() == 500; }));
  // Clearing the search leaves the sort alone, so the full list is still by author, descending.
  EXPECT_EQ(Visible(*S), Query(u"SELECT rowid FROM song order by author desc"));
}

// A write of another process between the load and the check: the list loads again, then
// watches the new revision.
TEST_F(SongList, AWriteOfAnotherProcessBetweenLoadAndCheckForcesAReload) {
  std::unique_ptr<TSongList> S = MakeList();
  const int64_t Loaded = S->DataSourceSong()->LastRevision();
  const int32_t HandOvers = S->HandOvers;
  // The hook runs inside the hand-over of the refresh below. The write goes through a child
  // process, so it does not come from a connection of this process. "Aaron First" is chosen to
  // sort to the top, which the check on the first row uses.
  S->BeforeCheck = [&] {
    const int Rc = lmrtest::RunChild([&] {
      std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Folder, ptSong);
      DB->ExecSQL(u"UPDATE song SET title='Aaron First' WHERE rowid=321");
      return 0;
    });
    EXPECT_EQ(Rc, 0);
  };
  S->RefreshData();
  // Two hand-overs are awaited: the refresh itself, whose data is already outdated by the hook's
  // write, and the reload that its revision check starts. The hook is used up by the first, so the
  // second is not disturbed.
  ASSERT_TRUE(PumpUntil([&] { return S->HandOvers >= HandOvers + 2 && S->DataSource()->WaitRefreshIdle(); }));
  Pump();
  // The row with key 0 holds the revision of the song table as a whole, the number the list must
  // have taken over after its reload.
  const int64_t Now = Int(u"SELECT revision_num FROM revision WHERE tablename='song' AND key=0");
  EXPECT_GT(Now, Loaded);
  EXPECT_EQ(S->DataSourceSong()->LastRevision(), Now);
  EXPECT_EQ(Visible(*S).front(), 321) << "the reload shows the other process's title";

  // Watched at that revision: a later write reaches the list through its monitor.
  const int32_t Before = S->HandOvers;
  {
    // This time the write comes from a second connection in the same process and nobody calls
    // RefreshData. "Zz Last" moves the song from the first place to the last.
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Folder, ptSong);
    DB->ExecSQL(u"UPDATE song SET title='Zz Last' WHERE rowid=321");
  }
  // The check for an empty list must come before back(), which is undefined on an empty vector.
  ASSERT_TRUE(PumpUntil([&] { return S->HandOvers > Before && !Visible(*S).empty() && Visible(*S).back() == 321; }));
}

// The edit in place: the title's keys are renewed (the old title words lose bit 2, the new
// ones get it, the author's bits stay), the revisions are new, and the song usage log, which
// knew the song, has the new title.
TEST_F(SongList, AnInPlaceEditRenewsTheKeysAndTheSongUsageLog) {
  std::unique_ptr<TSongList> S = MakeList();
  TkvDataSourceSong* Source = S->DataSourceSong();
  const int32_t Index = 3;
  const int64_t Row = Source->GetRowID(Index);
  std::unique_ptr<TkvSQLDB> DB = Open();
  // Puts the song into the usage log under its old title before the edit, so that there is an
  // entry whose title the save can renew.
  GetSongActivity().AddAction(TkvPresentationsLoader::SongDBToSongData(*DB, Row, false), saCopy);
  const String OldTitle = DB->ExecSQLResultString(SQLFormat(u"SELECT title FROM song WHERE rowid=%d", {Row}));
  const int64_t OldRevision = DB->ExecSQLResultInt(SQLFormat(u"SELECT revision FROM song WHERE rowid=%d", {Row}));
  // Gives the field bits stored for one word of this song: bit 2 marks a word of the title, bit 4
  // one of the author. Words are looked up in lower case.
  const auto Flags = [&](const String& Word) {
    return DB->ExecSQLResultInt(
        SQLFormat(u"SELECT k.field_flag FROM songkeys.word_key k JOIN songkeys.word_list w ON w.rowid=k.word_list_id "
                  u"WHERE k.link_id=%d AND w.word=%s",
                  {Row, QuotedStr(Word)}));
  };
  // Three letters are enough, as they are matched with LIKE as a prefix below; the author's name
  // need not be split into words the way the key index does it.
  const String AuthorWord =
      LowerCase(DB->ExecSQLResultString(SQLFormat(u"SELECT author FROM song WHERE rowid=%d", {Row})).substr(0, 3));
  TStringList Fields;
  Fields.Add(u"title");
  Fields.Add(u"author");
  TkvDataSet Row1;
  // The row is read with both fields, but only the title is changed. The author is saved back as
  // it was, which is what the check on its bit relies on.
  ASSERT_TRUE(Source->FillRowData(Index, &Fields, &Row1));
  Row1.FieldByName(u"title")->SetAsString(u"Zebra Canticle");
  ASSERT_TRUE(Source->SaveRowData(&Row1, Row));

  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT title FROM song WHERE rowid=%d", {Row})), u"Zebra Canticle");
  EXPECT_EQ(Flags(u"zebra") & 2, 2);
  EXPECT_EQ(Flags(u"canticle") & 2, 2);
  TStringList Old;
  Old.SetDelimiter(u' ');
  Old.SetDelimitedText(LowerCase(OldTitle));
  // The old title is split at spaces and each word must have lost the title bit. The bit alone is
  // tested, since a word may still be keyed for another field such as the author.
  for (int32_t I = 0; I < Old.Count(); ++I) EXPECT_EQ(Flags(Old.Strings(I)) & 2, 0) << UTF16ToUTF8(Old.Strings(I));
  EXPECT_EQ(DB->ExecSQLResultInt(
                SQLFormat(u"SELECT count(*) FROM songkeys.word_key k JOIN songkeys.word_list w ON "
                          u"w.rowid=k.word_list_id WHERE k.link_id=%d AND w.word LIKE %s AND k.field_flag & 4",
                          {Row, QuotedStr(AuthorWord + u"%")})),
            1)
      << "the author's bit stays";
  EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT vendor_id FROM song WHERE rowid=%d", {Row})), 0);
  // Only the difference matters: the save has to give the song a new revision, whatever its
  // number.
  EXPECT_NE(DB->ExecSQLResultInt(SQLFormat(u"SELECT revision FROM song WHERE rowid=%d", {Row})), OldRevision);
  // File 12 is opened on its own, so "song" here is the log's table and not the library's.
  TkvSQLDB History(Folder + TlmDatabase::DBFileName(12), false, String());
  EXPECT_EQ(History.ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title='Zebra Canticle'"), 1)
      << "the song usage log has the new title";
}

// The type-ahead under a search: the first song starting with the letters is hidden by the
// search, the visible one is found and selected alone; no visible match changes nothing.
TEST_F(SongList, LookUpFindsTheVisibleMatchWhileASearchIsActive) {
  {
    std::unique_ptr<TkvSQLDB> DB = Open();
    // "Am First" sorts before "Amazing...", as a space comes before a letter, so it is the
    // library's first match for "am". The write precedes MakeList, so the first load already has
    // it.
    DB->ExecSQL(u"UPDATE song SET title='Am First' WHERE rowid=2");
  }
  std::unique_ptr<TSongList> S = MakeList();
  S->SetSearchText(u"amazing", 2);
  ASSERT_TRUE(PumpUntil([&] { return S->GetCount() == 20; }));
  const int64_t Expected = Query(u"SELECT rowid FROM song WHERE title LIKE 'amazing%' order by title").front();
  // The text goes in and out: a hit replaces the typed letters with the full title found, and a
  // miss leaves them as they are.
  String Text = u"am";
  int32_t SelStart = 0;
  ASSERT_TRUE(S->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, Open()->ExecSQLResultString(SQLFormat(u"SELECT title FROM song WHERE rowid=%d", {Expected})));
  EXPECT_EQ(S->SelectedCount(), 1);
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), Expected);

  // This text matches the title of the hidden song alone. The call must fail and leave the text
  // and the earlier selection untouched.
  String None = u"am first";
  EXPECT_FALSE(S->LookUpValue(1, None, SelStart));
  EXPECT_EQ(None, u"am first");
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), Expected);

  // Without a search every row is visible: the first match is the one.
  S->SetSearchText(u"", 2);
  ASSERT_TRUE(PumpUntil([&] { return S->GetCount() == 500; }));
  Text = u"am";
  ASSERT_TRUE(S->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, u"Am First");
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), 2);
  // Quotes and LIKE characters are the user's text, quoted.
  String Odd = u"it's 100%_\\";
  EXPECT_FALSE(S->LookUpValue(1, Odd, SelStart));
}

// --- A collection ------------------------------------------------------------------------

// A collection of inclusions: the view is the library's order narrowed to them; the look-up
// finds the first match inside it although songs outside sort earlier; removing the selected
// songs in the inclusions context takes them off the inclusions only.
TEST_F(SongList, ACollectionViewLooksUpInsideItAndRemovesFromItsInclusions) {
  const std::vector<int64_t> Amazing = Query(u"SELECT rowid FROM song WHERE title LIKE 'amazing%' order by title");
  ASSERT_GE(Amazing.size(), 3u);
  // Takes the third match for "amazing", so two songs outside the collection sort before it and a
  // look-up over the whole library would land on the wrong one. The other three rows give the
  // collection something to remove and to keep.
  const std::vector<int64_t> Inclusions = {Amazing[2], 40, 41, 42};
  TkvSQLDB Coll(Folder + cCollectionsDBFileName, false, String());
  Coll.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1001, %d, 'Mine')",
                         {int32_t(ltCollection)}));
  // Read before the next insert on this connection, which would replace the last row ID.
  const int64_t ID = Coll.GetLastInsertRowID();
  Coll.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 0, 0)", {ID}));
  // Stores a list of row IDs as a blob. The column name is formatted into the SQL because a
  // parameter can stand for a value but not for a name. The stream must go back to position 0,
  // since writing has left it at its end. An empty list is written as well.
  const auto WriteList = [&](const String& Column, const std::vector<int64_t>& Values) {
    TkvInt64List L;
    for (int64_t V : Values) L.Add(V);
    TMemoryStream M;
    L.SaveToStream(M);
    M.SetPosition(0);
    Coll.UpdateBlob(SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {Column, ID}), M);
  };
  WriteList(u"inclusions", Inclusions);
  WriteList(u"exclusions", {});

  auto S = std::make_unique<TSongList>(nullptr);
  S->SetLibraryID(-1);
  // The collection is set before the data path, so that it is known when the path initialises the
  // list and the load runs.
  S->SetCollectionID(ID);
  S->SetDataPath(Folder);
  S->RefreshDataInline(nullptr);
  std::vector<int64_t> Expected;
  for (int64_t Row : Query(u"SELECT rowid FROM song order by title"))
    if (std::find(Inclusions.begin(), Inclusions.end(), Row) != Inclusions.end()) Expected.push_back(Row);
  EXPECT_EQ(Visible(*S), Expected);

  String Text = u"amazing";
  int32_t SelStart = 0;
  ASSERT_TRUE(S->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), Amazing[2]) << "the first match inside the collection";

  // The context decides which list of the collection the removal works on. The refresh follows so
  // that the indexes taken below belong to the rows of this view.
  S->SetCollectionLoadCtx(clcInclusions);
  S->RefreshDataInline(nullptr);
  // The look-up has left its hit selected; without this, Amazing[2] would be removed along with 40
  // and 41.
  S->ClearSelection();
  // Selection works on positions in the list, so the row ID is first turned into an index.
  S->SetSelected(S->DataSource()->GetIndex(40), true);
  S->SetSelected(S->DataSource()->GetIndex(41), true);
  S->RemoveSelectedFromCollection();
  std::unique_ptr<TkvDataSet> T =
      Coll.ExecSQLResultTable(SQLFormat(u"SELECT inclusions FROM detail WHERE collection_id=%d", {ID}));
  ASSERT_NE(T->FieldByName(u"inclusions")->GetInt64List(), nullptr);
  std::vector<int64_t> Left = IDsOf(*T->FieldByName(u"inclusions")->GetInt64List());
  // Both sides are sorted because the test is about which songs are left, not about the order in
  // which they are stored.
  std::sort(Left.begin(), Left.end());
  std::vector<int64_t> Want = {Amazing[2], 42};
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Left, Want);
  EXPECT_EQ(Int(u"SELECT count(*) FROM song WHERE rowid IN (40, 41)"), 2) << "the songs stay in the library";
  S->RefreshDataInline(nullptr);
  // Four inclusions less the two removed.
  EXPECT_EQ(S->GetCount(), 2);
}

// --- Deleting -------------------------------------------------------------------------------

struct TCounts {
  // Row totals of four tables in four database files, so that one comparison shows whether a
  // delete touched any of them.
  int64_t Songs, Keys, Words, Presentations;
  bool operator==(const TCounts&) const = default;
};

TEST_F(SongList, DeletingRemovesSongsKeysWordsAndTheirPresentation) {
  int64_t Presentation = 0;
  {
    std::unique_ptr<TkvSQLDB> DB = Open();
    DB->ExecSQL(u"INSERT INTO presentationlayouts.presentation DEFAULT VALUES");
    // Song 5 gets a presentation of its own, so the delete has a row to remove in that table too;
    // songs 6 and 7 are not given one here.
    Presentation = DB->GetLastInsertRowID();
    DB->ExecSQL(SQLFormat(u"UPDATE song SET presentation_id=%d WHERE rowid=5", {Presentation}));
  }
  std::unique_ptr<TSongList> S = MakeList();
  RecordDialogs();
  S->ClearSelection();
  for (int64_t Row : {5, 6, 7}) S->SetSelected(S->DataSource()->GetIndex(Row), true);
  S->DeleteSelectedSongs();
  // A failed delete would have left a message here. DeleteSelectedSongs is also expected to put no
  // question of its own.
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(Int(u"SELECT count(*) FROM song WHERE rowid IN (5,6,7)"), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM songkeys.word_key WHERE link_id IN (5,6,7)"), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM songwords.word WHERE song_id IN (5,6,7)"), 0);
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM presentationlayouts.presentation WHERE rowid=%d", {Presentation})), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM song"), 497);
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(S->GetCount(), 497);
}

// A write that fails at each step of the delete: every row stays, the error is shown, and the
// list goes on.
TEST_F(SongList, AFailingWriteOfTheDeleteLeavesEveryRowAndShowsTheError) {
  {
    std::unique_ptr<TkvSQLDB> DB = Open();
    DB->ExecSQL(u"INSERT INTO presentationlayouts.presentation DEFAULT VALUES");
    DB->ExecSQL(SQLFormat(u"UPDATE song SET presentation_id=%d WHERE rowid=9", {DB->GetLastInsertRowID()}));
  }
  // Each total is read through a connection opened for it, so rows that were deleted but not
  // committed would still be counted.
  const auto Counts = [&] {
    return TCounts{Int(u"SELECT count(*) FROM song"), Int(u"SELECT count(*) FROM songkeys.word_key"),
                   Int(u"SELECT count(*) FROM songwords.word"),
                   Int(u"SELECT count(*) FROM presentationlayouts.presentation")};
  };
  const TCounts Before = Counts();
  // The writes in their order, each failed by a trigger in its own database file.
  const struct {
    const char* Name;
    int32_t DBIndex;
    const char16_t* Table;
  } Writes[] = {
      {"presentation", 11, u"presentation"}, {"song", 0, u"song"}, {"word_key", 1, u"word_key"}, {"word", 2, u"word"}};
  // One Before serves all four passes, because each pass must leave the data as it was and drops
  // its trigger at the end.
  for (const auto& W : Writes) {
    SCOPED_TRACE(W.Name);
    {
      TkvSQLDB File(Folder + TlmDatabase::DBFileName(W.DBIndex), false, String());
      // In SQLite, RAISE(ABORT) undoes the failing statement but leaves the transaction and its
      // earlier statements in place. With the trigger on word, the deletes from presentation, song
      // and word_key have already succeeded, so the unchanged counts prove that the code rolls
      // them back.
      File.ExecSQL(Format(u"CREATE TRIGGER fail_delete BEFORE DELETE ON %s BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                          {String(W.Table)}));
    }
    std::unique_ptr<TSongList> S = MakeList();
    RecordDialogs();
    Shown.clear();
    S->ClearSelection();
    // Song 9 has to be among them: it owns the presentation, and without it the delete trigger on
    // that table might have no row to fire on.
    for (int64_t Row : {8, 9, 10}) S->SetSelected(S->DataSource()->GetIndex(Row), true);
    S->DeleteSelectedSongs();
    EXPECT_EQ(Counts(), Before);
    // One message for the whole delete, although three songs were selected.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Type, mtError);
    EXPECT_NE(Shown[0].Msg.find(u"disk full"), String::npos) << UTF16ToUTF8(Shown[0].Msg);
    EXPECT_EQ(S->DataSourceSong()->DB()->TransCount(), 0) << "rolled back";
    // The list is destroyed before another connection changes the schema of the same file, so it
    // no longer holds that file in use.
    S.reset();
    TkvSQLDB File(Folder + TlmDatabase::DBFileName(W.DBIndex), false, String());
    File.ExecSQL(u"DROP TRIGGER fail_delete");
  }
}

// DeleteQuestion is static and builds its text from its arguments alone, so this test needs
// neither the fixture nor the corpus.
TEST(SongListQuestions, TheQuestionNamesWhatTheSongsLeave) {
  const struct {
    bool Collection;
    TkvCollectionLoadContext Ctx;
    // A count of 1 gives the singular without a number; larger counts are written into the text.
    // Outside a collection the context has no effect: the second case passes clcInclusions and
    // still asks about deleting for good.
    int32_t Count;
    const char16_t* Text;
  } Cases[] = {
      {false, clcAll, 1, u"Are you sure you want to permanently delete this song?"},
      {false, clcInclusions, 3, u"Are you sure you want to permanently delete the 3 selected songs?"},
      {true, clcAll, 1, u"Are you sure you want to remove this song from the collection?"},
      {true, clcAll, 2, u"Are you sure you want to remove the 2 selected songs from the collection?"},
      {true, clcInclusions, 1,
       u"Are you sure you want to remove this song from the inclusions list for the collection?"},
      {true, clcExclusions, 4,
       u"Are you sure you want to remove the 4 selected songs from the exclusions list for the collection?"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TkvSongSelector::DeleteQuestion(C.Collection, C.Ctx, C.Count), C.Text) << UTF16ToUTF8(C.Text);
}

// --- Typing ---------------------------------------------------------------------------------

// Twelve keys while the first pass waits on the connection: the passes that saw a newer key
// are dropped, so the list takes over at most two snapshots, the last with the final text.
TEST_F(SongList, ATypingBurstGivesAtMostTwoPasses) {
  std::unique_ptr<TSongList> S = MakeList();
  const int32_t Before = S->HandOvers;
  const String Final = u"amazing grace";
  TkvSQLDB* DB = S->DataSourceSong()->ThreadDB();
  // Holding the connection of the background passes keeps the first pass waiting until all the
  // keys are in.
  DB->Lock();
  // N + 1 letters are taken, so the texts run from "am" (2 letters) to the full "amazing grace"
  // (13 letters), one per key.
  for (size_t N = 1; N <= 12; ++N) S->SetSearchText(Final.substr(0, N + 1), 255);
  DB->UnLock();
  ASSERT_TRUE(PumpUntil([&] { return S->HandOvers > Before && S->DataSource()->WaitRefreshIdle(); }));
  Pump();
  // Two is the limit because the pass started by the first key may still be handed over, followed
  // by the one for the final text.
  EXPECT_LE(S->HandOvers - Before, 2);
  EXPECT_EQ(S->DataSource()->Data()->SortField, u"title");
  // A second list searches the final text in one go and serves as the reference. It waits for more
  // than 1 hand-over because its first load already counts as one.
  std::unique_ptr<TSongList> Single = MakeList();
  Single->SetSearchText(Final, 255);
  ASSERT_TRUE(PumpUntil([&] { return Single->HandOvers > 1 && Single->DataSource()->WaitRefreshIdle(); }));
  EXPECT_EQ(Visible(*S), Visible(*Single));
  // Without this, two empty lists would pass the comparison above.
  EXPECT_FALSE(Visible(*S).empty());
}

// --- The picture ----------------------------------------------------------------------------

TEST_F(SongList, TheListLayoutsFiveColumnsWithASearchActive) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  {
    // The scene has a block of its own, so it and the controls in it are gone before the styles
    // are freed below.
    lmrtest::TTestScene Scene;
    // Created with plain new and handed to the scene as its child; DeleteChildren at the end of
    // the block frees it.
    auto* S = new TSongList(nullptr);
    S->SetParent(&Scene);
    S->SetLibraryID(-1000);
    S->SetDataPath(Folder);
    TkvSelectorLayout* L = S->ActiveLayout();
    ASSERT_NE(L, nullptr);
    for (int32_t I = 0; I < L->ColumnCount(); ++I) {
      TkvSelectorColumn* C = L->GetColumn(I);
      C->SetOptions(C->Options() - TkvHeaderColumnOptions{hcoHidden});
      // Wide enough for the corpus's copyrights and publishers.
      const float Width = C->Name() == u"copyright" ? 240 : C->Name() == u"administrator" ? 190 : C->DesiredWidth();
      // The widths come to 225 + 275 + 240 + 190 + 100 = 1030 of the 1400 pixels, so there is free
      // width left for the last column and the others are not cut off.
      C->SetDesiredWidth(Width);
      C->SetWidth(Width);
    }
    // As the header's menu shows them: the last shown column takes the free width.
    L->UpdateHeader();
    S->SetBounds(0, 0, 1400, 260);
    S->SetSearchText(u"amazing", 2);
    S->RefreshDataInline(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return S->GetCount() == 20; }));
    // The layout is brought up to date before painting, as the item rectangles and column
    // positions read below depend on it.
    S->UpdateLayoutFull();
    S->SetSelected(2, true);
    TBitmap Target(1400, 260);
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    // The ground must be white, as the test for text below looks for dark pixels.
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, 1400, 260)};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "library";
    std::filesystem::create_directories(Dir);
    // Saved before the checks that follow, so the picture is there to look at when one of them
    // fails.
    Target.SaveToFile(UTF8ToUTF16((Dir / "song-list.png").string()));
    ASSERT_NE(S->Header(), nullptr);
    // Text was drawn in each of the five columns of the first three rows (a song may have no
    // administrator).
    int32_t Columns = 0;
    for (int32_t I = 0; I < L->ColumnCount(); ++I) {
      TkvSelectorColumn* C = L->GetColumn(I);
      EXPECT_LE(C->Left() + C->Width(), 1400) << "column " << I << " lies in the picture";
      const TRectF R(0, S->GetItemRect(1).Top, 0, S->GetItemRect(3).Bottom);
      bool Ink = false;
      // The scan stays a few pixels inside the column and the rows, so that the vertical lines of
      // the layout are not taken for text. It stops at the first dark pixel.
      for (int32_t X = int32_t(C->Left()) + 3; X < int32_t(C->Left() + C->Width()) - 2 && !Ink; ++X)
        for (int32_t Y = int32_t(R.Top) + 2; Y < int32_t(R.Bottom) - 2 && !Ink; ++Y) {
          const uint32_t P = lmrtest::PixelAt(Target, X, Y);
          // A pixel counts as text when its two lowest bytes are both under 0x80: 0xFF000000
          // (black) does, 0xFFFFFFFF (the white ground) does not. A coloured area with one of
          // these bytes high is not counted either.
          Ink = (P & 0xFF) < 0x80 && ((P >> 8) & 0xFF) < 0x80;
        }
      Columns += Ink ? 1 : 0;
    }
    EXPECT_EQ(Columns, 5);
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

// --- Adding the selected songs to a presentation ---------------------------------------------

// The loader's song run makes a show controller of the registered class.
class SongListAdds : public SongList {
 protected:
  // The base SetUp goes first, as it prepares the library folder and the file manager that the
  // loader calls of these tests use; TearDown goes the opposite way.
  void SetUp() override {
    SongList::SetUp();
    InitPresentationsLoader();
    TkvShowControllerBase::RegisterDefaultCreateMethod(
        []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
  }
  void TearDown() override {
    TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
    SongList::TearDown();
  }
  // A presentation of Slides slides "D0", "D1", ...
  static std::unique_ptr<TkvPresentation> Destination(int32_t Slides) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    P->SetUID(u"DST");
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"D%d", {I}));
    return P;
  }
  static std::vector<String> SlideUIDs(TkvPresentation& P) {
    std::vector<String> R;
    for (int32_t I = 0; I < P.SlideCount(); ++I) R.push_back(P.Slides(I)->UID());
    return R;
  }
};

TEST_F(SongListAdds, TheSelectedSongsSlidesGoInAtTheIndexInListOrderAndTheIndexEndsPastThem) {
  auto S = MakeList();
  S->SetSelectedIndex(0);
  // Two songs, the second selected first: list order decides.
  const int32_t A = S->DataSource()->GetIndex(7), B = S->DataSource()->GetIndex(3);
  S->SetSelected(std::max(A, B), true);
  S->SetSelected(std::min(A, B), true);
  // The smaller position belongs to the song that must come first, whichever row that is.
  const int64_t First = A < B ? 7 : 3, Second = A < B ? 3 : 7;
  // Loads one song by itself to learn how many slides the add should bring. The loader returns a
  // raw pointer, and the unique_ptr takes over freeing it.
  auto Song = [&](int64_t Row) {
    return std::unique_ptr<TkvPresentation>(
        TkvPresentationsLoader::SongToPresentation(FM, nullptr, Folder, Row, nullptr, nullptr));
  };
  const int32_t N1 = Song(First)->SlideCount(), N2 = Song(Second)->SlideCount();
  // Songs without slides would let the sums below hold even if nothing had been inserted.
  ASSERT_GT(N1, 0);
  ASSERT_GT(N2, 0);
  auto Dst = Destination(2);
  const String OldRev = Dst->RevUID();
  // Index 1 lies between D0 and D1. With songs of 3 and 2 slides, for example, the destination
  // grows from 2 to 7 slides, Index ends at 6, and D1 is then slide 6.
  int32_t Index = 1;
  S->AddSelectedToPresentationAtIndex(Dst.get(), Index);
  ASSERT_EQ(Dst->SlideCount(), 2 + N1 + N2);
  EXPECT_EQ(Index, 1 + N1 + N2);
  EXPECT_EQ(Dst->Slides(0)->UID(), u"D0");
  EXPECT_EQ(Dst->Slides(1 + N1 + N2)->UID(), u"D1") << "the old second slide follows the songs";
  EXPECT_NE(Dst->RevUID(), OldRev);
}

TEST_F(SongListAdds, AnEmptySelectionKeepsTheDestinationAndASongWithoutARowIsPassedOver) {
  auto S = MakeList();
  S->SetSelectedIndex(0);
  // Pins the starting point: setting the index to 0 selects nothing, and the first half of the
  // test depends on that.
  ASSERT_EQ(S->SelectedCount(), 0);
  auto Dst = Destination(2);
  const String OldRev = Dst->RevUID();
  int32_t Index = 1;
  // Index goes in and out, so the checks after the call cover it as well as the slides and the
  // revision.
  S->AddSelectedToPresentationAtIndex(Dst.get(), Index);
  EXPECT_EQ(Dst->RevUID(), OldRev) << "nothing selected: not even a new revision";
  EXPECT_EQ(SlideUIDs(*Dst), (std::vector<String>{u"D0", u"D1"}));
  EXPECT_EQ(Index, 1);

  // Two songs selected; the first leaves the library before the add.
  const int32_t A = S->DataSource()->GetIndex(11), B = S->DataSource()->GetIndex(12);
  S->SetSelected(A, true);
  S->SetSelected(B, true);
  // The song that goes is the first of the two in list order, so the add meets the missing one
  // before it reaches the song that is kept.
  const int64_t Gone = A < B ? 11 : 12, Kept = A < B ? 12 : 11;
  // Deleted through another connection, and nothing pumps the queue before the add, so the list
  // still has the song selected when its row is gone.
  Open()->ExecSQL(SQLFormat(u"DELETE FROM song WHERE rowid=%d", {Gone}));
  const int32_t KeptSlides = std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::SongToPresentation(
                                                                  FM, nullptr, Folder, Kept, nullptr, nullptr))
                                 ->SlideCount();
  S->AddSelectedToPresentationAtIndex(Dst.get(), Index);
  EXPECT_EQ(Dst->SlideCount(), 2 + KeptSlides);
  // The index moves on by the kept song's slides alone; the missing song adds nothing to it and
  // does not stop the add.
  EXPECT_EQ(Index, 1 + KeptSlides);
  EXPECT_NE(Dst->RevUID(), OldRev);
}

}  // namespace
