// Adding and updating schedule items on a real schedule of a profile with every library
// database (the seeded corpus of 500 songs, presentation and theme items imported through the
// loader): the adds that are refused or write nothing, files dropped from outside (a new
// schedule, the refusal warning, the open schedule's own package, a PowerPoint file), songs
// into an item and between items, the library updates (copies rewritten in place, lyrics only,
// theme copies merged), the selected item written back and loaded, writes failing part-way
// (a trigger fails the Nth insert), damaged packages dropped, and the list after a drop
// painted into test-output/schedule/after-drop.png.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "BibleTestSupport.h"
#include "KV.Bitmap.h"
#include "KV.BucketList.h"
#include "KV.Context.DX9.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "PresentationListSupport.h"
#include "RenderedLibraryTest.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using namespace prestest;
namespace fs = std::filesystem;

// One item row as the schedule's database holds it. The defaulted comparison covers all three
// fields, so comparing two lists of these checks row ids, titles and places at once: an item
// deleted and written again under a new row id counts as a difference even if its title and order
// are the same.
struct TItemRow {
  int64_t RowID;
  String Title;
  int32_t Order;
  bool operator==(const TItemRow&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so a failed comparison of item lists prints
// rows such as {12, Sermon, 1} instead of raw bytes.
void PrintTo(const TItemRow& R, std::ostream* Os) {
  *Os << "{" << R.RowID << ", " << UTF16ToUTF8(R.Title) << ", " << R.Order << "}";
}

class ScheduleAdds : public RenderedLibraryTest {
 protected:
  void SetUp() override {
    RenderedLibraryTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the corpus would be copied into a profile that was not set up.
    if (HasFatalFailure()) return;
    songcorpus::CopyCorpus(500, Data);
    Dir = lmrtest::MakeTempDir("schedule-adds");
    RecordDialogs();
  }
  void TearDown() override {
    RenderedLibraryTest::TearDown();
  }

  // Items are written straight to the new schedule's database at orders 0 to n-1, not through the
  // add methods under test, so a fault in those methods cannot spoil the starting state.
  std::unique_ptr<TkvScheduleSelector> MakeSchedule(const std::vector<String>& Titles = {}, int32_t Slides = 1) {
    auto L = std::make_unique<TkvScheduleSelector>(nullptr);
    L->SetName(u"ScheduleList");
    L->SetBounds(0, 0, 400, 900);
    EXPECT_TRUE(L->CreateNewSchedule());
    for (size_t I = 0; I < Titles.size(); ++I) AddScheduleItem(*L, Titles[I], static_cast<int32_t>(I), Slides);
    // The list does not know of rows written behind its back; this reload makes it show them
    // before a test selects by index.
    L->RefreshDataInline(nullptr);
    // Cleared last, so that a later Modified() can only come from what the test itself did.
    L->SetModified(false);
    return L;
  }
  // An item titled Title with Slides slides "<Title>-<n>" at Order.
  static int64_t AddScheduleItem(TkvScheduleSelector& L, const String& Title, int32_t Order, int32_t Slides = 1) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    // Fresh ids for each call, so two items with the same title still count as different
    // presentations and an update by id cannot take one for the other.
    P->SetUID(NewGUIDString());
    P->SetRevUID(NewGUIDString());
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"%s-%d", {Title, I}));
    // The 0 is the group level of an item and Order its order index; theme copies go into the same
    // table at group level 1. The result is the row id of the new item.
    return TkvPresentationsLoader::PresentationToDB(GetFileMgr(), *L.DataSourceSchedule()->DB(), P.get(), 0, Order,
                                                    true, true);
  }
  static TkvSQLDB& DB(TkvScheduleSelector& L) { return *L.DataSourceSchedule()->DB(); }
  // Reads the database and not the list control, so what a test compares is what was really
  // written. The filter on group level 0 leaves out theme copies stored in the same table. Because
  // of the sort, the position in the result is the item's place, and R[1] is the second item.
  static std::vector<TItemRow> Items(TkvScheduleSelector& L) {
    std::vector<TItemRow> R;
    std::unique_ptr<TkvDataSet> T = DB(L).ExecSQLResultTable(
        u"SELECT rowid, title, order_index FROM presentation WHERE group_level=0 ORDER BY order_index");
    for (bool More = T->First(); More; More = T->Next())
      R.push_back({T->GetField(0)->AsInt64(), T->GetField(1)->AsString(), T->GetField(2)->AsInteger()});
    return R;
  }
  static std::vector<String> Titles(TkvScheduleSelector& L) {
    std::vector<String> R;
    for (const TItemRow& I : Items(L)) R.push_back(I.Title);
    return R;
  }
  // The items' order indexes run 0 .. n-1.
  static void ExpectContiguous(TkvScheduleSelector& L) {
    // The rows come sorted by order index, so comparing each with its position finds gaps and
    // duplicates alike: orders 0, 1, 1 fail at position 2, and orders 0, 2 fail at position 1.
    const std::vector<TItemRow> R = Items(L);
    for (size_t I = 0; I < R.size(); ++I) EXPECT_EQ(R[I].Order, static_cast<int32_t>(I)) << S8(R[I].Title);
  }
  // The item's slide row ids in slide order. Rows with a modified_theme_id are left out; the count
  // in the lyrics-only test uses the same condition, and the two must stay alike for that
  // comparison to hold.
  static std::vector<int64_t> SlideIDs(TkvScheduleSelector& L, int64_t Item) {
    TkvInt64List Ids;
    DB(L).ExecSQLWithIntArray(
        SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d AND modified_theme_id is NULL ORDER BY "
                  u"order_index",
                  {Item}),
        Ids, false, slaCopy);
    return IDsOf(Ids);
  }

  // The song list of the corpus with the songs Rows selected.
  std::unique_ptr<TkvSongSelector> Songs(const std::vector<int64_t>& Rows) {
    auto S = std::make_unique<TkvSongSelector>(nullptr);
    S->SetLibraryID(-1000);
    S->SetDataPath(Data);
    // Loaded inline, so the rows are there when Select looks them up by row id. The order of Rows
    // has no effect on the order in which songs are added; see InListOrder.
    S->RefreshDataInline(nullptr);
    Select(*S, Rows);
    return S;
  }
  // The song library (Songs.db with SongWords.db).
  std::unique_ptr<TkvSQLDB> Open() { return TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{0, 2}); }
  String SongTitle(int64_t Row) {
    // The temporary connection lives until the end of the full expression, so the query finishes
    // before it closes. The title is read from the library and not from the list, which gives the
    // tests an independent value to compare with.
    return TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{0})
        ->ExecSQLResultString(SQLFormat(u"SELECT title FROM song WHERE rowid=%d", {Row}));
  }
  // Song rows in the list's order (by title).
  std::vector<int64_t> InListOrder(TkvSongSelector& S, std::vector<int64_t> Rows) {
    // Sorts by the position each row has in the loaded list, since a drop adds songs in that
    // order. Songs({21, 8}) may thus add 8 first; tests take their expected order from here
    // instead of assuming one. Rows is a copy, so the caller's vector keeps its order.
    std::sort(Rows.begin(), Rows.end(),
              [&](int64_t A, int64_t B) { return S.DataSource()->GetIndex(A) < S.DataSource()->GetIndex(B); });
    return Rows;
  }

  // A picture file of W x H in Dir.
  String Picture(const std::string& Name, TColor Colour = 0x3060C0) {
    TBitmap B(64, 48);
    // The fill is opaque: the OR sets the alpha byte, so 0x3060C0 becomes 0xFF3060C0, with red in
    // the third byte and blue in the lowest. The painting test relies on this layout when it looks
    // for a blue picture.
    B.Clear(0xFF000000u | Colour);
    const String Path = S16(Dir + "/" + Name);
    B.SaveToFile(Path);
    return Path;
  }
  // Writes the bytes as given, so the extension and the content can disagree, which is what the
  // refusal and PowerPoint tests need.
  String TextFile(const std::string& Name, const std::string& Bytes) {
    lmrtest::WriteFileBytes(Dir + "/" + Name, Bytes);
    return S16(Dir + "/" + Name);
  }
  // A schedule package of Titles saved as Name.
  std::string Package(const std::string& Name, const std::vector<String>& Titles) {
    // Built and saved by a selector of its own, which is closed again before the path is returned.
    // An open schedule holds its file, so without the close the package would still be locked when
    // a test drops it.
    auto L = MakeSchedule(Titles, 2);
    const std::string Path = Dir + "/" + Name;
    EXPECT_TRUE(L->SaveScheduleAs(S16(Path), true));
    EXPECT_TRUE(L->CloseSchedule());
    return Path;
  }
  // Fails the Nth insert of an item row (group level 0) into L's schedule from now on.
  static void FailNthItemInsert(TkvScheduleSelector& L, int32_t N) {
    // A trigger has no variables of its own, so the running count is kept in a one-row table of
    // the same database.
    DB(L).ExecSQL(u"CREATE TABLE fault_count (n INTEGER)");
    DB(L).ExecSQL(u"INSERT INTO fault_count VALUES (0)");
    // With N = 2 the first item insert raises the count to 1 and passes, the second raises it to 2
    // and aborts. ABORT also undoes the trigger's own update, so the count falls back to 1 and
    // each later item insert fails too. Rewriting an existing item counts as well, as the update
    // test relies on; theme copies at group level 1 do not.
    DB(L).ExecSQL(
        SQLFormat(u"CREATE TRIGGER fault_insert BEFORE INSERT ON presentation WHEN NEW.group_level=0 BEGIN "
                  u"UPDATE fault_count SET n=n+1; SELECT RAISE(ABORT, 'disk full') WHERE (SELECT n FROM "
                  u"fault_count) >= %d; END",
                  {N}));
  }

  std::string Dir;
};

// --- Adds that write nothing -------------------------------------------------------------------

TEST_F(ScheduleAdds, AddsRefusedByTheDropModeOrWithNothingToAddLeaveTheScheduleAsItWas) {
  const int64_t Errored = AddItem(ptPresentation, u"Broken");
  // Set in the library before any case builds its list, so the list loaded later already has the
  // item in error.
  Library(false)->ExecSQL(SQLFormat(u"UPDATE file_item SET error_no=3 WHERE rowid=%d", {Errored}));
  // One refused or empty add. Run gets a fresh two-item schedule and the row id of its first item.
  // Selected is a list index: these count from 1 while order indexes count from 0, so 2 is the
  // second item and 0 means nothing is selected.
  struct TCase {
    const char* Name;
    std::function<void(TkvScheduleSelector&, int64_t First)> Run;
    int32_t Selected = 2;  // the focused row afterwards
  };
  const std::vector<TCase> Cases = {
      {"a presentation handed over outside a new-item drop",
       [&](TkvScheduleSelector& L, int64_t) {
         // The three flags are, in order, drop as new items, drop onto an item and drop into an
         // item. The tests set one of them at a time.
         L.SetDropMode(false, true, false);
         auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
         lmrtest::AddSlide(P.get());
         L.AddPresentation(P.get(), 1);
       }},
      {"two songs dropped into an item",
       [&](TkvScheduleSelector& L, int64_t First) {
         L.SetDropMode(false, false, true);
         // Two songs are needed for the refusal: a single song dropped into an item is accepted
         // and becomes slides of that item, as a later test shows.
         auto S = Songs({3, 4});
         L.AddSongsFromSelector(S.get(), First, 0, 1);
       }},
      {"two songs dropped onto an item",
       [&](TkvScheduleSelector& L, int64_t First) {
         L.SetDropMode(false, true, false);
         auto S = Songs({3, 4});
         L.AddSongsFromSelector(S.get(), First, 0, 1);
       }},
      {"no song selected",
       [&](TkvScheduleSelector& L, int64_t) {
         L.SetDropMode(true, false, false);
         auto S = Songs({});
         L.AddSongsFromSelector(S.get(), 0, 0, 1);
       }},
      {"two presentations dropped onto an item",
       [&](TkvScheduleSelector& L, int64_t First) {
         const int64_t A = AddItem(ptPresentation, u"Welcome"), B = AddItem(ptPresentation, u"Offering");
         auto P = MakeList(lrtPresentations);
         Select(*P, {A, B});
         L.SetDropMode(false, true, false);
         L.AddPresentationFromSelector(P.get(), First, 0, 1);
       }},
      {"a presentation selection whose every item is in error",
       [&](TkvScheduleSelector& L, int64_t) {
         auto P = MakeList(lrtPresentations);
         // The selection itself is not empty here; it is the item's error state that leaves
         // nothing to add.
         Select(*P, {Errored});
         L.SetDropMode(true, false, false);
         L.AddPresentationFromSelector(P.get(), 0, 0, 1);
       }},
      {"an empty file list", [&](TkvScheduleSelector& L, int64_t) { L.AddFilesFromList({}); }},
      {"an edited item written back while no item is selected",
       [&](TkvScheduleSelector& L, int64_t First) {
         // An edited item is written back to the selected one. Loading First by row id does not
         // select it, so with the index at 0 there is no item to write to, although P came from
         // the schedule.
         L.SetSelectedIndex(0);
         std::unique_ptr<TkvPresentation> P = L.LoadFromScheduleDB(First);
         P->SetTitle(u"Edited");
         L.UpdatePresentation(P.get());
       },
       0},
      {"a library update of a song the schedule does not hold",
       [&](TkvScheduleSelector& L, int64_t) { L.UpdateSongsFromRowID(9, nullptr, false); }},
  };
  // Each case gets its own schedule, so a case that does write something cannot hide or cause a
  // failure in the next one.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto L = MakeSchedule({u"Call to Worship", u"Sermon"});
    L->SetSelectedIndex(2);
    const std::vector<TItemRow> Before = Items(*L);
    C.Run(*L, Before[0].RowID);
    EXPECT_EQ(Items(*L), Before);
    // Items only sees item rows; a song wrongly dropped into the first item would add slides and
    // leave the item list equal, so the slide count is checked separately.
    EXPECT_EQ(SlideIDs(*L, Before[0].RowID).size(), 1u);
    EXPECT_FALSE(L->Modified());
    EXPECT_EQ(L->SelectedIndex(), C.Selected) << "the selection stays";
    // These refusals are silent, unlike the files dropped from outside, which report in a warning.
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(L->CloseSchedule());
  }
}

// --- Files dropped from outside ----------------------------------------------------------------

TEST_F(ScheduleAdds, FilesDroppedWithoutAScheduleStartOneAndAreSelected) {
  // Made without MakeSchedule on purpose: no schedule is open, so the drop itself has to create
  // one before it can add anything.
  TkvScheduleSelector L(nullptr);
  L.SetName(u"ScheduleList");
  L.SetBounds(0, 0, 400, 900);
  EXPECT_FALSE(L.Active());
  L.AddFilesFromList({Picture("sunrise.png"), Picture("lake.png", 0x208040)});
  ASSERT_TRUE(L.Active());
  // Titles are the file names without extension, in the order of the dropped list and not sorted
  // by name.
  EXPECT_EQ(Titles(L), (std::vector<String>{u"sunrise", u"lake"}));
  ExpectContiguous(L);
  EXPECT_TRUE(L.Modified());
  EXPECT_TRUE(L.DropNew()) << "the drop mode stays at new item";
  // The selection starts at the first added item and spans all added ones: index 1, two items.
  EXPECT_EQ(L.SelectedIndex(), 1);
  EXPECT_EQ(L.SelectedCount(), 2);
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(L.CloseSchedule());
}

TEST_F(ScheduleAdds, RefusedFilesShareOneWarningOfOneLineEachAndTheRestIsAdded) {
  const std::string Locked = Package("held.lmsx", {u"Held"});
  // Keeps the package open until the test ends, which is what makes it count as locked. Package
  // has closed it already, so this stream is the only holder; if it were released before the drop,
  // the package's item would be appended instead of refused.
  TFileStream Holder(S16(Locked), fmOpenRead | fmShareDenyWrite);
  const String Folder = S16(Dir + "/a-folder");
  ForceDirectories(Folder);
  const String Dangling = S16(Dir + "/gone.png");
  // The link exists as a directory entry but its target does not, so the name looks like a picture
  // while the file cannot be opened.
  fs::create_symlink(Dir + "/nothing-here.png", S8(Dangling));
  auto L = MakeSchedule({u"Opening"});
  // Drops whatever dialogs the preparation may have shown, because the check below counts exactly
  // one.
  Shown.clear();
  L->AddFilesFromList({Picture("valley.png"), S16(Locked), TextFile("notes.txt", "words"), TextFile("empty.png", ""),
                       Folder, Dangling, TextFile("style.lmtx", "theme")});
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Opening", u"valley"}));
  ExpectContiguous(*L);
  EXPECT_TRUE(L->Modified());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Type, mtWarning);
  const String Invalid = u"Cannot open schedule file. The file is an invalid Lumorascene file.";
  // Seven paths go in: valley.png is added, style.lmtx is passed over, and the other five give one
  // line each in drop order. The locked package has its own text, the rest share the other one.
  // Lines are joined by a line break, with none after the last.
  EXPECT_EQ(Shown[0].Msg, u"Cannot open schedule file. The file is currently locked by another user. <held.lmsx>\r\n" +
                              Invalid + u" <notes.txt>\r\n" + Invalid + u" <empty.png>\r\n" + Invalid +
                              u" <a-folder>\r\n" + Invalid + u" <gone.png>")
      << "a theme file is passed over without a line";
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleAdds, TheOpenSchedulesOwnPackageIsAppendedNotRefusedAsLocked) {
  const std::string Path = Package("own.lmsx", {u"First", u"Second"});
  auto L = std::make_unique<TkvScheduleSelector>(nullptr);
  L->SetName(u"ScheduleList");
  L->SetBounds(0, 0, 400, 900);
  ASSERT_TRUE(L->OpenSchedule(S16(Path)));
  // Proves the precondition: a package locked by someone else is refused, so the append below only
  // means something if the file really is locked at that moment.
  ASSERT_TRUE(TkvPresentationFile::IsFileLocked(S16(Path))) << "the open schedule holds its file";
  L->AddFilesFromList({S16(Path)});
  EXPECT_TRUE(Shown.empty());
  // The package's items are added as new rows after the existing ones, even though the same items
  // are already there. They take list rows 3 and 4, hence the selection of two from index 3.
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"First", u"Second", u"First", u"Second"}));
  ExpectContiguous(*L);
  EXPECT_TRUE(L->Modified());
  EXPECT_EQ(L->SelectedIndex(), 3);
  EXPECT_EQ(L->SelectedCount(), 2);
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleAdds, ADroppedPowerPointFileBecomesOneHiddenNotReadyItem) {
  const String File = TextFile("Easter Service.pptx", "PK\x03\x04 slides");
  auto L = MakeSchedule({u"Welcome"});
  L->AddFilesFromList({File});
  const std::vector<TItemRow> R = Items(*L);
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(R[1].Title, u"Easter Service");
  EXPECT_EQ(
      DB(*L).ExecSQLResultInt(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {R[1].RowID})),
      ptPowerPoint);
  // Loaded by row id straight from the database, so the checks below see the stored item and not
  // something the list kept from the drop.
  std::unique_ptr<TkvPresentation> P = L->LoadFromScheduleDB(R[1].RowID);
  ASSERT_NE(P, nullptr);
  EXPECT_FALSE(P->Ready()) << "the conversion never runs here: the item is never ready";
  ASSERT_EQ(P->SlideCount(), 1);
  TkvSlideElement* E = P->Slides(0)->FindElementByUID(u"POWERPOINT");
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->Hidden());
  // Position and size are fractions of the slide, so 0, 0, 1, 1 covers all of it.
  EXPECT_EQ((std::vector<float>{E->X(), E->Y(), E->Width(), E->Height()}), (std::vector<float>{0, 0, 1, 1}));
  auto* Res = dynamic_cast<TkvImageResource*>(TkvPresentationsLoader::GetPowerPointResource(P.get()));
  ASSERT_NE(Res, nullptr);
  String Hash;
  // Hashed again here from the file on disk, which ties the stored resource to the file's content
  // and not just to its name.
  ASSERT_TRUE(HashFile(2, File, Hash));
  EXPECT_EQ(Res->FileHash(), Hash);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Songs into an item and between items ------------------------------------------------------

TEST_F(ScheduleAdds, SongsBetweenItemsBecomeItemsAndIntoAnItemBecomeItsSlides) {
  auto L = MakeSchedule({u"Call to Worship", u"Sermon", u"Benediction"}, 2);
  const std::vector<TItemRow> Before = Items(*L);
  auto S = Songs({21, 8});
  const std::vector<int64_t> Order = InListOrder(*S, {21, 8});

  // Between the first and the second item: two new items in list order, selected.
  L->SetDropMode(true, false, false);
  // New items go in before the target, and the last argument is the list index at which the
  // selection starts. The sermon moves from order 1 to 3, the songs take orders 1 and 2, which are
  // list rows 2 and 3, so index 2 with a count of two is expected.
  L->AddSongsFromSelector(S.get(), Before[1].RowID, 0, 2);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Call to Worship", SongTitle(Order[0]), SongTitle(Order[1]), u"Sermon",
                                             u"Benediction"}));
  ExpectContiguous(*L);
  EXPECT_TRUE(L->Modified());
  EXPECT_EQ(L->SelectedIndex(), 2);
  EXPECT_EQ(L->SelectedCount(), 2);

  // One song into the sermon at its second slide; Index -1 leaves the selection alone.
  auto One = Songs({8});
  // How many slides the song gives depends on its text, so the number is taken from the same
  // loader instead of being written down. The temporary pointer frees the presentation once the
  // count is read.
  const int32_t SongSlides = std::unique_ptr<TkvPresentation>(
                                 TkvPresentationsLoader::SongToPresentation(FM, nullptr, Data, 8, nullptr, nullptr))
                                 ->SlideCount();
  // Read before the drop, as the reference for what must survive it. The sermon's row id from
  // Before is still good, because the first drop changed its order but not its row.
  const std::vector<int64_t> OldSlides = SlideIDs(*L, Before[1].RowID);
  L->SetDropMode(false, false, true);
  L->AddSongsFromSelector(One.get(), Before[1].RowID, OldSlides[1], -1);
  const std::vector<int64_t> NewSlides = SlideIDs(*L, Before[1].RowID);
  // The sermon had two slides, a and b. With a song of four slides the result must be a, four new
  // ones, b: six in all, the old ids kept at both ends.
  ASSERT_EQ(NewSlides.size(), OldSlides.size() + size_t(SongSlides));
  EXPECT_EQ(NewSlides.front(), OldSlides[0]);
  EXPECT_EQ(NewSlides.back(), OldSlides[1]) << "the song's slides go in before the target slide";
  const std::vector<TItemRow> After = Items(*L);
  EXPECT_EQ(After.size(), 5u) << "no item was added";
  EXPECT_EQ(After[3].RowID, Before[1].RowID);
  EXPECT_EQ(After[3].Order, 3) << "the item keeps its place";
  EXPECT_EQ(L->SelectedIndex(), 2);
  EXPECT_EQ(L->SelectedCount(), 2);
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Presentations and themes from their lists -------------------------------------------------

TEST_F(ScheduleAdds, PresentationsGoInBetweenItemsAThemeOntoAnItemAndALibraryEditRewritesTheCopy) {
  const int64_t Welcome = AddItem(ptPresentation, u"Welcome"), Gold = AddItem(ptPresentationTheme, u"Gold");
  auto L = MakeSchedule({u"Prelude", u"Sermon"});
  const std::vector<TItemRow> Before = Items(*L);
  auto P = MakeList(lrtPresentations);
  Select(*P, {Welcome});
  L->SetDropMode(true, false, false);
  L->AddPresentationFromSelector(P.get(), Before[1].RowID, 0, 2);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Prelude", u"Welcome", u"Sermon"}));
  ExpectContiguous(*L);
  EXPECT_EQ(L->SelectedIndex(), 2);

  // The theme dropped onto the sermon becomes its slides' theme; the item keeps its place.
  auto T = MakeList(lrtThemes);
  Select(*T, {Gold});
  L->SetDropMode(false, true, false);
  L->AddPresentationFromSelector(T.get(), Before[1].RowID, 0, -1);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Prelude", u"Welcome", u"Sermon"}));
  // Dropping a theme stores a copy of it in the schedule's presentation table, which the slides
  // point to through theme_id. The sermon has one slide, so a count of 1 means all of it uses
  // Gold.
  EXPECT_EQ(DB(*L).ExecSQLResultInt(SQLFormat(
                u"SELECT count(*) FROM slide s JOIN presentation t ON t.rowid=s.theme_id WHERE s.presentation_id=%d "
                u"AND t.title='Gold'",
                {Before[1].RowID})),
            1);

  // The library item retitled: its schedule copy follows in place.
  const int64_t CopyRow = Items(*L)[1].RowID;
  // Welcome is the row id of the file item, not of the presentation, so the presentation's row has
  // to be looked up through it.
  Library(false)->ExecSQL(SQLFormat(
      u"UPDATE presentation SET title='Welcome Everyone' WHERE rowid=(SELECT presentation_id FROM file_item WHERE "
      u"rowid=%d)",
      {Welcome}));
  // The earlier drops set the flag; clearing it here lets the check below show that the update
  // alone marks the schedule as modified.
  L->SetModified(false);
  L->UpdatePresentationsFromRowID(Welcome, nullptr);
  const std::vector<TItemRow> After = Items(*L);
  EXPECT_EQ(After[1].Title, u"Welcome Everyone");
  // The same row id and order tell a rewrite in place from a delete followed by a new insert.
  EXPECT_EQ(After[1].RowID, CopyRow);
  EXPECT_EQ(After[1].Order, 1);
  EXPECT_TRUE(L->Modified());
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Media from the media list -----------------------------------------------------------------

// The stored rows of the picture do not match its file: loading an item on it refreshes them
// (a write), which must go through the add's or update's own connection.
TEST_F(ScheduleAdds, MediaGoInBetweenItemsTwoOntoAnItemAreRefusedAndALibraryEditRewritesTheCopy) {
  const String Pic = Picture("meadow.png", 0x30A040);
  {
    // The block closes this connection before the media list opens the same database. Both rows
    // point to the one picture file and differ in id and title only.
    std::unique_ptr<TkvSQLDB> Media = TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3});
    for (int64_t Row : {1, 2})
      Media->ExecSQL(
          SQLFormat(u"INSERT INTO media (rowid, media_uid, media_type, title, folder, path, filename, "
                    u"revision) VALUES (%d, %s, 2, %s, '', %s, %s, 1)",
                    {Row, QuotedStr(u"M" + IntToStr(Row)), QuotedStr(Row == 1 ? u"Meadow" : u"Harbour"),
                     QuotedStr(ExtractFilePath(Pic)), QuotedStr(ExtractFileName(Pic))}));
  }
  auto S = std::make_unique<TkvFileSelector>(nullptr);
  S->Init(String(), Data, String(), {2});
  S->RefreshDataInline(nullptr);
  Select(*S, {1, 2});
  auto L = MakeSchedule({u"Prelude", u"Sermon"});
  const std::vector<TItemRow> Before = Items(*L);
  L->SetDropMode(false, true, false);
  L->AddMediaFromSelector(S.get(), Before[1].RowID, 0, -1);
  EXPECT_EQ(Items(*L), Before) << "two media onto an item add nothing";
  EXPECT_FALSE(L->Modified());

  L->SetDropMode(true, false, false);
  L->AddMediaFromSelector(S.get(), Before[1].RowID, 0, 2);
  // The test does not assume how the media list sorts; it asks the list and builds the expected
  // titles, and below the position of the copy, from the answer.
  const bool MeadowFirst = S->DataSource()->GetIndex(1) < S->DataSource()->GetIndex(2);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Prelude", MeadowFirst ? u"Meadow" : u"Harbour",
                                             MeadowFirst ? u"Harbour" : u"Meadow", u"Sermon"}));
  ExpectContiguous(*L);
  EXPECT_EQ(L->SelectedIndex(), 2);
  EXPECT_EQ(L->SelectedCount(), 2);

  // The schedule row that came from media row 1: the drop filled orders 1 and 2, so it sits at 1
  // if Meadow was listed first and at 2 if not.
  const TItemRow Copy = Items(*L)[MeadowFirst ? 1 : 2];
  TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3})
      ->ExecSQL(u"UPDATE media SET title='Green Meadow', layout_revision=7, revision=7 WHERE rowid=1");
  L->UpdateMediaFromRowID(1, nullptr);
  const std::vector<TItemRow> After = Items(*L);
  EXPECT_EQ(After[MeadowFirst ? 1 : 2], (TItemRow{Copy.RowID, u"Green Meadow", Copy.Order}));
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// A move loads the items it rewrites through its own connection: the picture of an item changed
// on disk after it was added, so loading the item refreshes its stored rows (a write), which on
// the list's reading connection would wait for ever for the move's own transaction.
TEST_F(ScheduleAdds, AMoveOfAnItemWhosePictureChangedOnDiskEnds) {
  const String Pic = Picture("meadow.png", 0x30A040);
  TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3})
      ->ExecSQL(SQLFormat(u"INSERT INTO media (rowid, media_uid, media_type, title, folder, path, filename, "
                          u"revision) VALUES (1, 'M1', 2, 'Meadow', '', %s, %s, 1)",
                          {QuotedStr(ExtractFilePath(Pic)), QuotedStr(ExtractFileName(Pic))}));
  auto S = std::make_unique<TkvFileSelector>(nullptr);
  S->Init(String(), Data, String(), {2});
  S->RefreshDataInline(nullptr);
  Select(*S, {1});
  auto L = MakeSchedule({u"Prelude", u"Sermon"});
  L->SetDropMode(true, false, false);
  L->AddMediaFromSelector(S.get(), Items(*L)[1].RowID, 0, 1);
  ASSERT_EQ(Titles(*L), (std::vector<String>{u"Prelude", u"Meadow", u"Sermon"}));
  {
    // Another size and colour than the file that was added, so the stored rows of the picture no
    // longer agree with the disk when the move loads the item.
    TBitmap B(96, 72);
    B.Clear(0xFF000000u | 0x204080);
    B.SaveToFile(Pic);
  }
  const std::vector<TItemRow> Before = Items(*L);
  TkvInt64List Moved;
  Moved.Add(Before[1].RowID);
  // Drop into an item: the moved item does not change places but gives its slides to the target
  // and disappears from the list.
  L->SetDropMode(false, false, true);
  // If the move loaded the item through the list's connection, this call would not return, so a
  // regression shows as a hanging test and not as a failed check.
  L->MoveSelectedItems(Moved, Before[2].RowID, 0, 1);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Prelude", u"Sermon"}));
  EXPECT_EQ(SlideIDs(*L, Before[2].RowID).size(), 2u) << "the picture's slide merged into the sermon";
  // The picture item left a gap at order 1; the sermon has to close up from 2 to 1.
  ExpectContiguous(*L);
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Scripture ---------------------------------------------------------------------------------

TEST_F(ScheduleAdds, APassageBetweenItemsBecomesAnItemAndIntoAnItemItsSlides) {
  const String Bibles = S16(lmrtest::MakeTempDir("schedule-bibles"));
  ForceDirectories(Bibles + u"/Bibles/");
  ForceDirectories(Bibles + u"/Local/");
  ForceDirectories(Bibles + u"/Settings");
  InitWordWrapUtilsLinux();
  lmrtest::TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = 1;
  F.AbbrevName = u"ONE";
  F.Name = u"ONE Bible";
  const lmrtest::TBibleFixtureContent One = lmrtest::WriteBibleFile(Bibles + u"/Bibles/one.lmb", F);
  TkvBibleTranslations::InitBibleTranslations(Bibles + u"/Bibles/", Bibles + u"/Local/",
                                              Bibles + u"/Settings/BibleSettings.ini");
  {
    // The block ends the life of the scripture list and the schedule before the translations,
    // which are shared by the whole process, are freed after it.
    auto Scripture = std::make_unique<TkvScriptureSelector>(nullptr);
    Scripture->SetLibraryID(1);
    Scripture->SetDataPath(Data);
    Scripture->RefreshDataInline(nullptr);
    // Waiting and pumping alternate, so that a refresh started by a pumped message is waited for
    // as well before the list is used.
    for (int I = 0; I < 5; ++I) {
      if (Scripture->DataSource()) Scripture->DataSource()->WaitRefreshIdle();
      Pump();
    }
    // Clears anything the refresh may have selected by itself, since the first add below must find
    // nothing selected.
    Scripture->ClearSelection();
    auto L = MakeSchedule({u"Prelude", u"Sermon"}, 2);
    std::unique_ptr<TkvPresentation> Global(new TlmLiveGlobalTheme(nullptr));
    L->SetGlobals(Global.get(), nullptr, nullptr, nullptr);
    L->SetDropMode(true, false, false);
    L->AddScripturesFromSelector(Scripture.get(), 0, 0, -1);
    EXPECT_EQ(Items(*L).size(), 2u) << "nothing selected: nothing added";
    // Verses are selected by their ids, looked up for book 1, chapter 3. Two neighbouring verses
    // are added as one passage, so the schedule grows by one item titled with 3:16-17, not by two.
    for (int32_t V : {16, 17})
      Scripture->SetSelected(Scripture->DataSource()->GetIndex(int64_t(One.IDOf(1, 3, V))), true);
    Scripture->SetSelectedIndexLow(Scripture->DataSource()->GetIndex(int64_t(One.IDOf(1, 3, 16))));
    const int64_t Sermon = Items(*L)[1].RowID;
    L->AddScripturesFromSelector(Scripture.get(), Sermon, 0, 2);
    std::vector<TItemRow> R = Items(*L);
    ASSERT_EQ(R.size(), 3u);
    EXPECT_EQ(R[2].RowID, Sermon);
    EXPECT_NE(R[1].Title.find(u"3:16-17"), String::npos) << S8(R[1].Title);
    EXPECT_EQ(
        DB(*L).ExecSQLResultInt(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {R[1].RowID})),
        ptScripture);
    ExpectContiguous(*L);
    EXPECT_EQ(L->SelectedIndex(), 2);
    // Into the sermon before its second slide: the item keeps its place and gains slides.
    const std::vector<int64_t> Old = SlideIDs(*L, Sermon);
    L->SetDropMode(false, false, true);
    L->AddScripturesFromSelector(Scripture.get(), Sermon, Old[1], -1);
    const std::vector<int64_t> Now = SlideIDs(*L, Sermon);
    // Only growth is checked, because how many slides the two verses fill depends on the layout.
    // The old slides must still be the first and the last.
    EXPECT_GT(Now.size(), Old.size());
    EXPECT_EQ(Now.front(), Old[0]);
    EXPECT_EQ(Now.back(), Old[1]);
    EXPECT_EQ(Items(*L).size(), 3u);
    L->SetModified(false);
    EXPECT_TRUE(L->CloseSchedule());
  }
  TkvBibleTranslations::FreeBibleTranslations();
}

// --- Library updates ---------------------------------------------------------------------------

TEST_F(ScheduleAdds, ASongHeldTwiceIsRewrittenInPlaceAndLyricsOnlyTakesTheDefaultSongTheme) {
  auto L = MakeSchedule({u"Opening", u"Closing"});
  auto S = Songs({5});
  L->SetDropMode(true, false, false);
  const int64_t Closing = Items(*L)[1].RowID;
  // The two adds differ in their target: the first goes in before Closing, the second has target 0
  // and goes to the end. The order is then Opening, copy A, Closing, copy B, which puts the copies
  // at positions 1 and 3.
  L->AddSongsFromSelector(S.get(), Closing, 0, -1);
  L->AddSongsFromSelector(S.get(), 0, 0, -1);
  const std::vector<TItemRow> Before = Items(*L);
  ASSERT_EQ(Before.size(), 4u);
  const int64_t CopyA = Before[1].RowID, CopyB = Before[3].RowID;
  const std::vector<int64_t> SlidesA = SlideIDs(*L, CopyA), SlidesB = SlideIDs(*L, CopyB);
  L->SetModified(false);

  Open()->ExecSQL(u"UPDATE song SET title='Renewed Song', layout_revision=layout_revision+1 WHERE rowid=5");
  // Without a list of rows the update looks for the copies in the schedule itself and must find
  // both. The last argument chooses between the full update and lyrics only.
  L->UpdateSongsFromRowID(5, nullptr, false);
  std::vector<TItemRow> After = Items(*L);
  std::vector<TItemRow> Expected = Before;
  Expected[1].Title = Expected[3].Title = u"Renewed Song";
  EXPECT_EQ(After, Expected) << "same places, same row ids";
  // The slide rows keep their ids too, so anything that refers to a slide by its row id, such as a
  // selection, still points to the same slide.
  EXPECT_EQ(SlideIDs(*L, CopyA), SlidesA);
  EXPECT_EQ(SlideIDs(*L, CopyB), SlidesB);
  EXPECT_TRUE(L->Modified());

  // Lyrics only: the copies take the default song theme, their slides reset to it.
  auto Theme = std::make_unique<TkvPresentation>(nullptr, ptSongTheme);
  Theme->SetUID(u"DEFAULT-SONG-THEME");
  Theme->SetTitle(u"Default song theme");
  ColourSlide(Theme.get(), 0x804020);
  L->SetGlobals(nullptr, nullptr, Theme.get(), nullptr);
  L->UpdateSongsFromRowID(5, nullptr, true);
  EXPECT_EQ(Items(*L), Expected);
  for (int64_t Copy : {CopyA, CopyB}) {
    std::unique_ptr<TkvPresentation> P = L->LoadFromScheduleDB(Copy);
    ASSERT_NE(P, nullptr);
    // Counts the slides that use the default theme and compares with all slides of the copy, so a
    // single slide left on another theme makes the check fail.
    EXPECT_EQ(DB(*L).ExecSQLResultInt(SQLFormat(
                  u"SELECT count(*) FROM slide s JOIN presentation t ON t.rowid=s.theme_id WHERE s.presentation_id=%d "
                  u"AND s.modified_theme_id is NULL AND t.presentation_uid='DEFAULT-SONG-THEME'",
                  {Copy})),
              int64_t(SlideIDs(*L, Copy).size()));
  }
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleAdds, ThreeCopiesOfAThemeMergeIntoTheFirst) {
  auto L = MakeSchedule({u"One", u"Two", u"Three"});
  const std::vector<TItemRow> R = Items(*L);
  auto Theme = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Theme->SetUID(u"THEME-COPIES");
  Theme->SetTitle(u"Blue");
  ColourSlide(Theme.get(), 0xC00000);
  std::vector<int64_t> Copies;
  for (int32_t I = 0; I < 3; ++I) {
    // The same theme is written three times, which gives three rows at group level 1 with one
    // shared id. Each item's slide is then pointed to a copy of its own, so the merge has real
    // references to move.
    Copies.push_back(TkvPresentationsLoader::PresentationToDB(FM, DB(*L), Theme.get(), 1, 0, true, true));
    DB(*L).ExecSQL(
        SQLFormat(u"UPDATE slide SET theme_id=%d WHERE presentation_id=%d", {Copies.back(), R[size_t(I)].RowID}));
  }
  const auto Rev = [&](int64_t Row) {
    return DB(*L).ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=%d", {Row}));
  };
  // Recorded for the second and third item, because these are the ones whose slides must change
  // over to another theme row.
  const int64_t Rev2 = Rev(R[1].RowID), Rev3 = Rev(R[2].RowID);
  Theme->SetTitle(u"Blue, edited");
  L->UpdatePresentationsFromPresentation(Theme.get());
  std::unique_ptr<TkvDataSet> Rows = DB(*L).ExecSQLResultTable(
      u"SELECT rowid, group_level, order_index, title FROM presentation WHERE presentation_uid='THEME-COPIES'");
  ASSERT_TRUE(Rows->First());
  EXPECT_EQ(Rows->GetField(0)->AsInt64(), Copies[0]);
  EXPECT_EQ(Rows->GetField(1)->AsInteger(), 1);
  EXPECT_EQ(Rows->GetField(2)->AsInteger(), 0);
  EXPECT_EQ(Rows->GetField(3)->AsString(), u"Blue, edited");
  EXPECT_FALSE(Rows->Next()) << "one stored theme row is left";
  // Each item has a single slide, so a count of 1 shows that it now points to the surviving copy
  // and not to a deleted row.
  for (const TItemRow& I : R)
    EXPECT_EQ(DB(*L).ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM slide WHERE presentation_id=%d AND theme_id=%d",
                                                {I.RowID, Copies[0]})),
              1)
        << S8(I.Title);
  // Moving a slide to another theme row changes what its thumbnail should look like; without a new
  // desired revision the item would go on showing the old picture.
  EXPECT_NE(Rev(R[1].RowID), Rev2);
  EXPECT_NE(Rev(R[2].RowID), Rev3);
  EXPECT_EQ(Items(*L), R);
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- The selected item -------------------------------------------------------------------------

TEST_F(ScheduleAdds, TheSelectedItemLoadsFromTheCacheAnotherFromTheDatabaseAndAnEditIsWrittenBack) {
  auto L = MakeSchedule({u"Psalm", u"Reading"}, 3);
  const std::vector<TItemRow> R = Items(*L);
  // Expanded, the list has a row for each slide: 1 is Psalm, 2 to 4 its slides, 5 is Reading, 6 to
  // 8 its slides. Row 3 is therefore Psalm's second slide and row 4 its third.
  L->ExpandAllItems();
  // The second slide of the first item is focused, the third selected beside it.
  L->SetSelectedIndex(3);
  L->SetMultiSelectIndex(4, TShiftState{ssCtrl}, false, false);
  // Selecting row 4 with Ctrl held can move the focus there; this puts it back on row 3 while both
  // rows stay selected, as the checks on the loaded item confirm.
  L->SetSelectedIndexLow(3);
  L->LoadCurrentPresentation(0);
  // A change behind the list's back: a fresh load would see it, the cached copy does not.
  DB(*L).ExecSQL(SQLFormat(u"UPDATE presentation SET title='Changed' WHERE rowid=%d", {R[0].RowID}));
  // Slide 1 is asked for, yet the result stands on slide 2: for the cached item the focus in the
  // list decides, while for another item the number passed in does, as the load of Reading with
  // slide 3 shows.
  std::unique_ptr<TkvPresentation> Cached = L->LoadFromSchedule(R[0].RowID, 1);
  ASSERT_NE(Cached, nullptr);
  EXPECT_EQ(Cached->Title(), u"Psalm") << "the cached item, not a fresh load";
  EXPECT_EQ(Cached->CurrentSlideNum(), 2) << "the focused slide";
  EXPECT_FALSE(Cached->Slides(0)->Selected());
  EXPECT_TRUE(Cached->Slides(1)->Selected());
  EXPECT_TRUE(Cached->Slides(2)->Selected());
  EXPECT_EQ(Cached->dbid(), R[0].RowID);

  std::unique_ptr<TkvPresentation> Other = L->LoadFromSchedule(R[1].RowID, 3);
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(Other->Title(), u"Reading");
  EXPECT_EQ(Other->CurrentSlideNum(), 3);
  // A row id that the schedule does not hold gives a null result and no exception.
  EXPECT_EQ(L->LoadFromSchedule(987654, 1), nullptr);

  // The cached copy edited and written back: same row, the cache follows.
  Cached->SetTitle(u"Psalm 23");
  L->UpdatePresentation(Cached.get());
  EXPECT_TRUE(L->Modified());
  const std::vector<TItemRow> After = Items(*L);
  EXPECT_EQ(After[0].RowID, R[0].RowID);
  EXPECT_EQ(After[0].Order, R[0].Order);
  EXPECT_EQ(After[0].Title, u"Psalm 23");
  // The cached item's hash must equal one computed from the database after the write; otherwise
  // the cache would still describe the item as it was before the edit.
  EXPECT_EQ(L->SelectedPresHash(), TkvPresentationsLoader::PresDBToHash(DB(*L), R[0].RowID));
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Writes failing part-way -------------------------------------------------------------------

TEST_F(ScheduleAdds, AnUpdateFailingInItsSecondCopyKeepsTheFirstUpdatedAndTheSecondAsItWas) {
  auto L = MakeSchedule({u"Opening"});
  auto S = Songs({6});
  L->SetDropMode(true, false, false);
  L->AddSongsFromSelector(S.get(), 0, 0, -1);
  L->AddSongsFromSelector(S.get(), 0, 0, -1);
  const std::vector<TItemRow> Before = Items(*L);
  ASSERT_EQ(Before.size(), 3u);
  const std::vector<int64_t> SecondSlides = SlideIDs(*L, Before[2].RowID);
  Open()->ExecSQL(u"UPDATE song SET title='Updated Once', layout_revision=layout_revision+1 WHERE rowid=6");
  // Installed after both copies were added, so those inserts are not counted: rewriting the first
  // copy is insert 1 and passes, rewriting the second is insert 2 and fails.
  FailNthItemInsert(*L, 2);
  // The copies in schedule order, the second one failing to be written.
  TkvInt64List Copies;
  // Passing the rows fixes the order of the work, and with it which of the two copies fails.
  Copies.Add(Before[1].RowID);
  Copies.Add(Before[2].RowID);
  EXPECT_THROW(L->UpdateSongsFromRowID(6, &Copies, false), Exception);
  std::vector<TItemRow> Expected = Before;
  Expected[1].Title = u"Updated Once";
  EXPECT_EQ(Items(*L), Expected) << "the first copy rewritten, the second intact, no item lost";
  // The second copy still has its old slide rows, so the failed write was undone as a whole and
  // did not leave an item without slides.
  EXPECT_EQ(SlideIDs(*L, Before[2].RowID), SecondSlides);
  EXPECT_TRUE(L->Modified());
  EXPECT_EQ(L->PresentationCount(), 3) << "the list shows what was committed";
  // The failure must not leave a transaction open, or later writes would go into it and never be
  // committed by themselves.
  EXPECT_EQ(DB(*L).TransCount(), 0);
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleAdds, FilesFailingAfterTheFirstLeaveItShownAndTheScheduleModified) {
  auto L = MakeSchedule({u"Opening"});
  FailNthItemInsert(*L, 2);
  // The first file is written and kept, the second hits the trigger and the exception ends the
  // call, so the third is not added either.
  EXPECT_THROW(L->AddFilesFromList({Picture("first.png"), Picture("second.png"), Picture("third.png")}), Exception);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Opening", u"first"}));
  EXPECT_EQ(L->PresentationCount(), 2) << "the list was refreshed";
  EXPECT_TRUE(L->Modified()) << "a close now asks to save the added item";
  EXPECT_EQ(L->SelectedIndex(), 2);
  EXPECT_TRUE(Shown.empty()) << "no refusal warning after a failure";
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- Damaged packages ----------------------------------------------------------------------

// Packages with bytes overwritten or cut off are refused, or appended as far as their items
// load; the open schedule's own items stay as they were, and nothing leaks (the ASan pass).
TEST_F(ScheduleAdds, DamagedPackagesAreRefusedOrAppendedAndTheOpenScheduleKeepsItsItems) {
  const std::string Source = Package("source.lmsx", {u"Hymn", u"Prayer", u"Notices"});
  std::string Bytes;
  {
    // The block closes the stream once the whole package is in memory; the rounds then damage
    // copies of these bytes and leave the source file alone.
    std::ifstream In(Source, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(Bytes.size(), 100u);
  auto L = MakeSchedule({u"Own A", u"Own B"});
  const std::vector<TItemRow> Own = Items(*L);
  // A fixed seed, so a failing round can be run again with the same damage.
  std::mt19937 Rng(1220);
  for (int32_t Round = 0; Round < 24; ++Round) {
    std::string Mutated = Bytes;
    // Every fourth round (3, 7, 11 and so on) cuts the file short, to at least one byte and at
    // least one byte less than the original. The others overwrite bytes in place.
    if (Round % 4 == 3) {
      Mutated.resize(std::uniform_int_distribution<size_t>(1, Bytes.size() - 1)(Rng));
    } else {
      // One to five bytes: round 0 changes one, round 4 five, round 6 two. A random byte may equal
      // the old one or hit the same place twice, so a package can come through almost unharmed;
      // that is why appending is accepted below.
      const int32_t Flips = 1 + Round % 5;
      for (int32_t F = 0; F < Flips; ++F)
        Mutated[std::uniform_int_distribution<size_t>(0, Bytes.size() - 1)(Rng)] = char(Rng());
    }
    const std::string Path = Dir + "/mutated-" + std::to_string(Round) + ".lmsx";
    lmrtest::WriteFileBytes(Path, Mutated);
    SCOPED_TRACE(Path);
    Shown.clear();
    // An exception is one of the permitted outcomes; what counts is the state of the schedule
    // afterwards, which is checked in either case.
    try {
      L->AddFilesFromList({S16(Path)});
    } catch (const Exception&) {
    }
    std::vector<TItemRow> Now = Items(*L);
    ASSERT_GE(Now.size(), Own.size());
    // Items that did load stay in the schedule and add up from round to round, so only the first
    // two rows are compared, with their ids and orders.
    EXPECT_EQ(std::vector<TItemRow>(Now.begin(), Now.begin() + 2), Own);
    EXPECT_EQ(DB(*L).TransCount(), 0);
  }
  L->SetModified(false);
  EXPECT_TRUE(L->CloseSchedule());
}

// --- The list after a drop ---------------------------------------------------------------------

TEST_F(ScheduleAdds, SongsAndMediaDroppedBetweenItemsArePaintedInTheList) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  {
    lmrtest::TTestScene Scene;
    // Owned by the scene through its parent from here on, hence the plain pointer.
    auto* L = new TkvScheduleSelector(nullptr);
    L->SetParent(&Scene);
    L->SetName(u"ScheduleList");
    L->SetThumbnailBuilder(Builder.get());
    L->SetOutputSize(TRect(0, 0, 640, 360));
    L->SetUserZoom(40);
    L->SetBounds(0, 0, 420, 640);
    ASSERT_TRUE(L->CreateNewSchedule());
    std::unique_ptr<TkvPresentation> Global(new TlmLiveGlobalTheme(nullptr));
    L->SetGlobals(Global.get(), nullptr, nullptr, nullptr);
    AddScheduleItem(*L, u"Call to Worship", 0, 2);
    AddScheduleItem(*L, u"Benediction", 1, 1);
    L->RefreshDataInline(nullptr);
    const int64_t Last = Items(*L)[1].RowID;
    auto S = Songs({12, 30});
    L->SetDropMode(true, false, false);
    L->AddSongsFromSelector(S.get(), Last, 0, 2);
    L->AddFilesFromList({Picture("sunrise.png", 0x2080F0)});
    ASSERT_EQ(L->PresentationCount(), 5);
    // Lays the rows out now, so the item rectangles read below match what is painted.
    L->UpdateLayoutFull();
    TBitmap Target(420, 640);
    const auto Paint = [&] {
      Scene.Canvas = Target.Canvas();
      // A fatal assertion inside a lambda returns from the lambda only; the test itself would go
      // on.
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.Canvas->Clear(0xFFFFFFFF);
      Scene.UpdateRects = {TRectF(0, 0, 420, 640)};
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
    };
    // Painted until the dropped picture's thumbnail came in (its blue), 10 s at most.
    const TRectF Row = L->GetItemRect(5);
    // A strip at the left of row 5, the image's width plus a margin, so that the search for blue
    // does not take in the title.
    const TRectF Thumb(Row.Left, Row.Top, Row.Left + L->ImageWidth() + 24, Row.Bottom);
    int32_t Blue = 0;
    for (int32_t I = 0; I < 200; ++I) {
      Paint();
      // Lets finished thumbnails reach the list; without it the loop would paint the same state
      // each time.
      Pump();
      Blue = 0;
      for (int32_t Y = int32_t(Thumb.Top); Y < int32_t(Thumb.Bottom); ++Y)
        for (int32_t X = int32_t(Thumb.Left); X < int32_t(Thumb.Right); ++X) {
          const uint32_t P = lmrtest::PixelAt(Target, X, Y);
          // The picture's 0x2080F0 has blue F0 and red 20 and counts. The white background also
          // has a high blue value, but its red is FF, so the second condition keeps it out.
          Blue += ((P & 0xFF) > 0xC0 && ((P >> 16) & 0xFF) < 0x60) ? 1 : 0;
        }
      // Half the image area is enough, because a 4:3 picture fitted into a 16:9 slide covers only
      // about three quarters of it.
      if (Blue > L->ImageWidth() * L->ImageHeight() / 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Paint();
    const fs::path Out = fs::current_path() / "test-output" / "schedule";
    fs::create_directories(Out);
    Target.SaveToFile(S16((Out / "after-drop.png").string()));
    // Every row shows its title beside the thumbnail, the dropped ones in drop order.
    for (int32_t I = 1; I <= 5; ++I) {
      const TRectF R = L->GetItemRect(I);
      int32_t Text = 0;
      // Looks at the upper half of the row only, to the right of the thumbnail, and counts dark
      // pixels. More than 20 of them tells a drawn title from an empty row without depending on
      // the exact font rendering.
      for (int32_t Y = int32_t(R.Top); Y < int32_t(R.Top + R.Height() / 2); ++Y)
        for (int32_t X = int32_t(R.Left + L->ImageWidth() + 30); X < int32_t(R.Right) - 4; ++X)
          Text += (lmrtest::PixelAt(Target, X, Y) & 0xFF) < 0x60 ? 1 : 0;
      EXPECT_GT(Text, 20) << "row " << I;
    }
    EXPECT_EQ(Titles(*L)[4], u"sunrise");
    EXPECT_EQ(L->SelectedIndex(), 5) << "the dropped picture is selected";
    L->SetModified(false);
    EXPECT_TRUE(L->CloseSchedule());
    // Deletes the list while the global theme it was given still exists; leaving it to the scene's
    // own destructor would come after Global, declared later, is gone.
    Scene.DeleteChildren();
  }
  // The builder goes first, after the list that used it and before the styles are freed.
  Builder.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
