// The presentation and theme library lists on a real profile: their layouts and zoom, loading
// by theme kind, the export into a folder (free names, packages of either kind, PowerPoint
// copies, a folder that cannot be written), what can be edited, themes made from media, the
// in-place edit of a title, rows without a presentation, the type-ahead look-up under a
// search, and adding the selected items to another presentation.
#include "LMctrl.PresentationSelector.FMX.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "KV.FileUtils.h"
#include "KV.LibraryConsts.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "PresentationListSupport.h"
#include "TestReadOnly.h"

namespace {

namespace fs = std::filesystem;
using namespace prestest;

// Adds nothing to the shared fixture. It gives these tests their own suite name, so they can be
// filtered and reported apart from other tests on the same base.
class PresentationList : public PresentationLibraryTest {};

// Bare file names without the folder, in a set because directory iteration has no fixed order.
// Comparing the whole set also catches a file too many, and an empty folder gives an empty set. A
// folder that does not exist makes the iterator throw.
std::set<std::string> NamesIn(const std::string& Folder) {
  std::set<std::string> Out;
  for (const auto& E : fs::directory_iterator(Folder)) Out.insert(E.path().filename().string());
  return Out;
}

// The main database of a package file ("main.db" inside the archive) read through libzip.
bool PackageHasMainDB(const std::string& Path) {
  int Error = 0;
  // A missing file or one that is not an archive gives a null handle and counts as "no database",
  // so callers need no separate existence check.
  zip_t* Z = zip_open(Path.c_str(), ZIP_RDONLY, &Error);
  if (!Z) return false;
  // The look-up gives an index, or -1 when the name is absent. Index 0 is a valid hit, hence >= 0.
  // With flags 0 the name must match exactly, case included.
  const bool Has = zip_name_locate(Z, "main.db", 0) >= 0;
  zip_close(Z);
  return Has;
}

// --- Layouts and zoom --------------------------------------------------------------------------

TEST_F(PresentationList, FourLayoutsWithTheirColumnsAndTheZoomChoosesOne) {
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  EXPECT_TRUE(S->AllowsDelete());
  EXPECT_TRUE(S->BackSpaceDelete());
  EXPECT_EQ(S->PopupMenuOptions(), (TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort}));
  EXPECT_EQ(S->SettingsSaveFlags(), (TkvSelectorSettingsSaveFlags{sfShareColSettings, sfShareColLayout}));
  EXPECT_EQ(S->DataSourcePresentation()->SortField(), u"title");
  ASSERT_EQ(S->LayoutCount(), 4);
  // Listed in column order, because the loop below compares by index. The same six columns in the
  // same order are expected in all four layouts.
  const char16_t* const Names[] = {u"title", u"author", u"filesize", u"modified_date", u"duration", u"filename"};
  for (const char16_t* LayoutName : {u"Icon", u"List", u"Tiles", u"Details"}) {
    SCOPED_TRACE(S8(LayoutName));
    TkvSelectorLayout* L = S->FindLayout(LayoutName);
    ASSERT_NE(L, nullptr);
    // Details is the one layout that differs: it stretches just its last column, draws vertical
    // lines and lets the user show or hide columns. The other three share one set of expectations.
    const bool Details = String(LayoutName) == u"Details";
    EXPECT_EQ(L->AutoResizeColumnFlag(), Details ? arcfLast : arcfAll);
    EXPECT_EQ(L->Options().Contains(sloVertLines), Details);
    EXPECT_TRUE(L->Options().Contains(sloShowColumns));
    ASSERT_EQ(L->ColumnCount(), 6);
    for (int32_t I = 0; I < 6; ++I) {
      TkvSelectorColumn* C = L->GetColumn(I);
      EXPECT_EQ(C->Name(), Names[I]);
      EXPECT_EQ(C->MinWidth(), Details ? 100 : 75);
      EXPECT_EQ(C->DesiredWidth(), Details ? 100 : 150);
      // Hides filesize, duration and filename, leaving title, author and modified_date showing.
      // The rule is the same in all four layouts.
      const bool Hidden = I == 2 || I == 4 || I == 5;
      EXPECT_EQ(C->Options().Contains(hcoHidden), Hidden) << I;
      EXPECT_EQ(C->Options().Contains(hcoNotMenuable), !Details);
      // Column 0, the title, cannot be hidden even in Details, so a row keeps something to be
      // recognised by.
      EXPECT_EQ(C->Options().Contains(hcoHidable), Details && I > 0);
    }
  }
  auto* Tiles = dynamic_cast<TlmSelectorLayout*>(S->FindLayout(u"Tiles"));
  auto* Author = dynamic_cast<TkvSelectorTextCell*>(Tiles->TextHolder()->FindContainer(u"author"));
  ASSERT_NE(Author, nullptr);
  EXPECT_TRUE(Author->Options().Contains(scoEditable));
  auto* Details = dynamic_cast<TlmSelectorLayout*>(S->FindLayout(u"Details"));
  auto* Size = dynamic_cast<TkvSelectorTextCell*>(Details->View()->FindContainer(u"filesize"));
  ASSERT_NE(Size, nullptr);
  ASSERT_TRUE(bool(Size->OnFormatText));
  // A data set of its own with one record lets the size cell's format handler be called directly,
  // without a library row of a known size. 2048 must come out as FormatByteSize writes it.
  TkvDataSet Row;
  TkvField* F = Row.AddField(u"filesize", dtInt64);
  Row.AddRecord();
  F->SetAsInt64(2048);
  String Text;
  Size->OnFormatText(Size, F, Text);
  EXPECT_EQ(Text, FormatByteSize(2048));

  struct TZoom {
    int32_t Zoom;
    const char16_t* Layout;
  };
  int32_t Changes = 0;
  S->OnZoomChange = [&](TObject*) { ++Changes; };
  // Negative values name a layout outright: -1 Details, -2 Tiles. Positive ones are sizes, with
  // the switch from List to Icon between 20 and 21. 150 checks that a value above 100 is not cut
  // down.
  for (const TZoom& Z : {TZoom{-1, u"Details"}, TZoom{-2, u"Tiles"}, TZoom{1, u"List"}, TZoom{20, u"List"},
                         TZoom{21, u"Icon"}, TZoom{100, u"Icon"}, TZoom{150, u"Icon"}}) {
    SCOPED_TRACE(Z.Zoom);
    S->SetUserZoom(Z.Zoom);
    EXPECT_EQ(S->UserZoom(), Z.Zoom) << "kept as given, 150 as well";
    EXPECT_EQ(S->ActiveLayout()->Name(), Z.Layout);
  }
  // One event for each of the seven values set. Going from 1 to 20 stays in List and from 100 to
  // 150 stays in Icon, yet both count, so the event follows the zoom and not the layout.
  EXPECT_EQ(Changes, 7);
  S->SetUserZoom(100);
  // The height comes from the zoom and the width from height times the screen's ratio. Before an
  // output size is set the ratio is 640:480, giving 192 * 640 / 480 = 256; with 1920 x 1080 it
  // becomes about 341.3.
  const float At100 = S->ImageHeight();
  EXPECT_FLOAT_EQ(At100, 192);
  EXPECT_FLOAT_EQ(S->ImageWidth(), 192.0f * 640 / 480);
  S->SetOutputSize(TRect(0, 0, 1920, 1080));
  EXPECT_FLOAT_EQ(S->ScreenAspectRatio(), 1920.0f / 1080);
  EXPECT_FLOAT_EQ(S->ImageWidth(), 192.0f * 1920 / 1080);
}

// --- Loading -------------------------------------------------------------------------------------

TEST_F(PresentationList, ThemesListShowsOneKindWhenGivenAndTheTreesKindOverridesIt) {
  // Added in the reverse of title order, so the expected rows of the first case also show that the
  // list sorts by title and not by row id.
  const int64_t Song = AddItem(ptSongTheme, u"Song blue");
  const int64_t Scripture = AddItem(ptScriptureTheme, u"Scripture green");
  const int64_t Pres = AddItem(ptPresentationTheme, u"Presentation red");
  struct TCase {
    const char* Name;
    TkvPresentationType Specific;
    // Plays two parts in the cases below: a plain library number (8, or -1 for a collection view),
    // or a theme kind picked in the tree, which then replaces Specific.
    int32_t LibraryID;
    std::vector<int64_t> Rows;
  };
  const TCase Cases[] = {
      {"all themes", ptNone, 8, {Pres, Scripture, Song}},
      {"song themes only", ptSongTheme, 8, {Song}},
      {"song themes in a collection view", ptSongTheme, -1, {}},
      {"the tree's kind wins", ptSongTheme, ptScriptureTheme, {Scripture}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtThemes, C.Specific, C.LibraryID);
    // Stays ptTheme even when the list is narrowed to one kind; the narrowing shows in the rows
    // alone.
    EXPECT_EQ(S->FolderType(), ptTheme);
    EXPECT_EQ(Visible(*S), C.Rows);
  }
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtThemes);
  EXPECT_EQ(S->DataSourcePresentation()->GetPresentationTypeFromId(Song), ptSongTheme);
  // Two kinds at once have no single type, so SelectedPresentationType falls back to ptNone while
  // SelectedTypes still holds both. With one item selected, further down, the single type is
  // given.
  Select(*S, {Song, Scripture});
  S->FirePreSelChange();
  EXPECT_EQ(S->SelectedPresentationType(), ptNone);
  EXPECT_EQ(S->SelectedTypes(), (TkvPresentationTypes{ptSongTheme, ptScriptureTheme}));
  Select(*S, {Pres});
  S->FirePreSelChange();
  EXPECT_EQ(S->SelectedPresentationType(), ptPresentationTheme);
}

// --- Export ---------------------------------------------------------------------------------------

TEST_F(PresentationList, ExportWritesPackagesUnderFreeNamesAndCopiesPowerPointFiles) {
  // Three equal titles with a colon, which is not allowed in file names on every platform. The
  // colon becomes a dash, the first file takes the plain name and the next two get (1) and (2).
  const int64_t A = AddItem(ptPresentation, u"Easter: morning");
  const int64_t B = AddItem(ptPresentation, u"Easter: morning");
  const int64_t C = AddItem(ptPresentation, u"Easter: morning");
  // With no title to build on, the name falls back to "Presentation" and carries a number from the
  // start: (0), not a plain first name.
  const int64_t Untitled = AddItem(ptPresentation, u"");
  // A PowerPoint item: its file in the presentation folder, its row and presentation row.
  const std::string Show = S8(FM->ResPresentationPath()) + "Talk.pptx";
  lmrtest::WriteFileBytes(Show, "PPTX-BYTES");
  const int64_t PPT = AddItem(ptPresentation, u"Talk");
  {
    // The block closes this connection before the list is made, so the list loads the rows as
    // changed here.
    std::unique_ptr<TkvSQLDB> DB = Library(false);
    DB->ExecSQL(
        SQLFormat(u"UPDATE file_item SET path='<presentations>', filename='Talk.pptx', file_based=1 WHERE "
                  u"rowid=%d",
                  {PPT}));
    // The type is stored in the presentation row and not in file_item, so the row is reached
    // through the item's presentation_id.
    DB->ExecSQL(
        SQLFormat(u"UPDATE presentation SET presentation_type=%d WHERE rowid=(SELECT presentation_id FROM "
                  u"file_item WHERE rowid=%d)",
                  {int32_t(ptPowerPoint), PPT}));
  }
  // Must come before the export: messages are then collected in Shown, and an empty Shown proves
  // that the export raised none.
  RecordDialogs();
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  Select(*S, {A, B, C, Untitled, PPT});
  const std::string Out = lmrtest::MakeTempDir("export");
  S->ExportSelectedPresentations(S16(Out));
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(NamesIn(Out), (std::set<std::string>{"Easter- morning.lmpx", "Easter- morning(1).lmpx",
                                                 "Easter- morning(2).lmpx", "Presentation(0).lmpx", "Talk.pptx"}));
  for (const char* Name : {"Easter- morning.lmpx", "Easter- morning(2).lmpx", "Presentation(0).lmpx"})
    EXPECT_TRUE(PackageHasMainDB(Out + "/" + Name)) << Name;
  EXPECT_EQ(lmrtest::ReadFileBytes(Out + "/Talk.pptx"), "PPTX-BYTES") << "copied, not packed";

  // The theme library writes theme packages.
  const int64_t Theme = AddItem(ptSongTheme, u"Song blue");
  // Made after the theme was added, so that its first load already contains the row to select.
  std::unique_ptr<TkvPresentationSelector> T = MakeList(lrtThemes);
  Select(*T, {Theme});
  const std::string ThemeOut = lmrtest::MakeTempDir("themeexport");
  T->ExportSelectedPresentations(S16(ThemeOut));
  EXPECT_EQ(NamesIn(ThemeOut), (std::set<std::string>{"Song blue.lmtx"}));
  EXPECT_TRUE(PackageHasMainDB(ThemeOut + "/Song blue.lmtx"));
}

TEST_F(PresentationList, AFolderThatCannotBeWrittenGivesOneWarningNamingTheFailedTitles) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  const int64_t B = AddItem(ptPresentation, u"Lent");
  RecordDialogs();
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  Select(*S, {A, B});
  const std::string Out = lmrtest::MakeTempDir("roexport");
  // Keeps the folder read-only while in scope. Some accounts, such as root on Linux, can write
  // regardless of permissions; the test is then skipped, since the export would succeed.
  lmrtest::TReadOnlyFolder RO(Out);
  if (!RO.Active()) GTEST_SKIP() << "the folder could not be made read-only";
  S->ExportSelectedPresentations(S16(Out));
  // Two items fail but one dialog appears: the failures are gathered over the whole run and
  // reported together, so a long selection does not bring up a box per item.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Type, mtWarning);
  EXPECT_NE(Shown[0].Msg.find(u"Advent"), String::npos);
  EXPECT_NE(Shown[0].Msg.find(u"Lent"), String::npos);
  // No half-written package may stay behind under a final name.
  EXPECT_TRUE(NamesIn(Out).empty());
  EXPECT_EQ(Library(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 2) << "the library is untouched";
}

// --- Edit, thumbnails requests, look-up ------------------------------------------------------------

TEST_F(PresentationList, CanEditRefusesSeveralItemsOneNotReadyAndAMissingFile) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  const int64_t B = AddItem(ptPresentation, u"Lent");
  const int64_t Converting = AddItem(ptPresentation, u"Converting");
  const int64_t Gone = AddItem(ptPresentation, u"Gone");
  {
    std::unique_ptr<TkvSQLDB> DB = Library(false);
    DB->ExecSQL(SQLFormat(u"UPDATE file_item SET ready=0 WHERE rowid=%d", {Converting}));
    // Gone.pptx is never written to disk. With file_based=1 the item depends on that outside file,
    // so its absence alone must block editing.
    DB->ExecSQL(
        SQLFormat(u"UPDATE file_item SET path='<presentations>', filename='Gone.pptx', file_based=1 WHERE "
                  u"rowid=%d",
                  {Gone}));
  }
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  struct TCase {
    const char* Name;
    std::vector<int64_t> Rows;
    bool Can;
  };
  // Advent and Lent are both left as added, so the refusal for the pair comes from their number
  // and not from the state of either one.
  for (const TCase& C :
       {TCase{"one ready item", {A}, true}, TCase{"two items", {A, B}, false},
        TCase{"still being converted", {Converting}, false}, TCase{"its file removed", {Gone}, false}}) {
    SCOPED_TRACE(C.Name);
    Select(*S, C.Rows);
    EXPECT_EQ(S->CanEdit(), C.Can);
  }
}

TEST_F(PresentationList, AnEditedTitleUpdatesBothRowsWithANewRevisionID) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  std::unique_ptr<TkvSQLDB> DB = Library(false);
  // The title is held twice, in file_item and in the linked presentation row. This id lets the
  // test check that both copies change together.
  const int64_t PresID = DB->ExecSQLResultInt(SQLFormat(u"SELECT presentation_id FROM file_item WHERE rowid=%d", {A}));
  // Read before the edit, as UpdateRowData replaces the value and nothing else here remembers the
  // old one.
  const String RevBefore =
      DB->ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {PresID}));
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  // Turns the row id into the list position, which is what RowField and UpdateRowData work with.
  const int32_t Index = S->DataSource()->GetIndex(A);
  TkvField* Title = S->RowField(Index, u"title");
  ASSERT_NE(Title, nullptr);
  // Changes the field of the row in memory; the database gets the new title through UpdateRowData
  // below.
  Title->SetAsString(u"Advent evening");
  ASSERT_TRUE(S->UpdateRowData(Index));
  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT title FROM file_item WHERE rowid=%d", {A})), u"Advent evening");
  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT title FROM presentation WHERE rowid=%d", {PresID})),
            u"Advent evening");
  EXPECT_NE(
      DB->ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {PresID})),
      RevBefore);
  EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT vendor_id FROM file_item WHERE rowid=%d", {A})), 0);
  // The new words find it.
  S->SetSearchText(u"evening", 255);
  // Setting the search text is followed by a reload, here and in the look-up test, before the
  // visible rows are read. A hit on "evening" shows that the search data was renewed with the
  // title.
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{A}));
}

TEST_F(PresentationList, ARowWithoutPresentationAsksForNoThumbnailAndShowsBlack) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  // Cuts the item's link to its presentation while leaving the row itself, so the list still shows
  // it by title but has no slide to render.
  Library(false)->ExecSQL(SQLFormat(u"UPDATE file_item SET presentation_id=0 WHERE rowid=%d", {A}));
  TkvSlideThumbnailBuilder Builder;  // not opened: requests stay queued where they can be counted
  auto S = std::make_unique<TkvPresentationSelector>(nullptr);
  // The list is put together by hand here so that it uses the unopened builder, which has to be in
  // place before Init and the first load.
  S->SetThumbnailBuilderOwner(&Builder);
  S->SetLibraryID(8);
  S->Init(lrtPresentations, ptNone);
  S->RefreshDataInline(nullptr);
  TkvDataSet Row;
  TStringList Fields;
  for (const char16_t* F : {u"title", u"thumbnail", u"filepath"}) Fields.Add(F);
  // Row positions count from 1. Asking for the thumbnail field is what would normally queue a
  // build, so this call is the one under test.
  ASSERT_TRUE(S->DataSource()->FillRowData(1, &Fields, &Row));
  EXPECT_EQ(Row.FindField(u"title")->AsString(), u"Advent");
  // Revision 0 means that no built picture stands behind the bitmap; what the row carries is the
  // placeholder.
  EXPECT_EQ(Row.FindField(u"$cache_rev_thumbnail")->AsInt64(), 0);
  TkvBitmap* Image = Row.FindField(u"thumbnail")->GetBitmap();
  EXPECT_EQ(Image->Height(), S->ThumbnailSize());
  EXPECT_EQ(Image->Width(), 512) << "384 high at 4:3";
  EXPECT_TRUE(Row.FindField(u"$enabled")->AsBoolean());
  // A request for the same item, made by hand to measure the queue. A result of 0 puts it first in
  // line, so filling the row above left nothing waiting.
  std::unique_ptr<TkvSlideThumbnailInfo> Probe(
      S->DataSourcePresentation()->ThumbnailBuilder()->CreateThumbnailInfoForPresSelector(
          *S->DataSourcePresentation()->DB(), A, 1, S->ThumbnailSize()));
  EXPECT_EQ(S->DataSourcePresentation()->ThumbnailBuilder()->BuildThumbnail(Probe.get()), 0)
      << "the row queued nothing before";
  S.reset();
}

TEST_F(PresentationList, TheLookUpFindsTheVisibleMatchWhileASearchNarrowsTheList) {
  const int64_t Advent = AddItem(ptPresentation, u"Advent candles");
  const int64_t Adventure = AddItem(ptPresentation, u"Adventure camp");
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  S->SetSearchText(u"camp", 255);
  S->RefreshDataInline(nullptr);
  ASSERT_EQ(Visible(*S), (std::vector<int64_t>{Adventure}));
  // Goes in as the typed prefix and comes back as the full title found, so it has to be set to
  // "Adv" again before the second look-up.
  String Text = u"Adv";
  int32_t SelStart = 0;
  // "Advent candles" sorts first but the search hides it.
  ASSERT_TRUE(S->DataSource()->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, u"Adventure camp");
  // The look-up also moves the selection, and the position counts visible rows: the hidden title
  // takes no place, so the match is row 1.
  EXPECT_EQ(S->SelectedIndex(), 1);
  S->SetSearchText(u"", 255);
  S->RefreshDataInline(nullptr);
  Text = u"Adv";
  ASSERT_TRUE(S->DataSource()->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, u"Advent candles");
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), Advent);
}

// --- Into presentations ----------------------------------------------------------------------------

TEST_F(PresentationList, AddingTheSelectionAppendsEachItemsSlidesInListOrder) {
  // Built in memory and imported, because this test needs an item with several slides in known
  // colours to tell the order within an item from the order between items.
  auto Three = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Three->SetUID(NewGUIDString());
  Three->SetTitle(u"Three");
  // TColor keeps red in the low byte, so these are red, green and blue in that order.
  for (TColor C : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)}) ColourSlide(Three.get(), C);
  TkvImportFlag Flag = TkvImportFlag::Add;
  ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, Three.get(), Flag, false, nullptr, 0, 0), 0);
  const int64_t One = AddItem(ptPresentation, u"One");
  // The import result is only checked for being above zero; the list works with file_item row ids,
  // so the id is looked up by title.
  const int64_t ThreeRow = Library(false)->ExecSQLResultInt(u"SELECT rowid FROM file_item WHERE title='Three'");
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  ASSERT_EQ(Visible(*S), (std::vector<int64_t>{One, ThreeRow}));
  // Selected in the reverse of list order on purpose: if slides were added in selection order, the
  // colours checked at the end would not match.
  Select(*S, {ThreeRow, One});

  TkvShowController Owner;
  TkvPresentation* Dst = Owner.CreatePresentation(ptPresentation);
  // One white slide at index 0 that has to stay in front. The insertion therefore starts at index
  // 1.
  ColourSlide(Dst, 0xFFFFFF);
  const String RevBefore = Dst->RevUID();
  int32_t Index = 1;
  // Index is moved past the inserted slides: 1 + 1 slide of "One" + 3 of "Three" = 5, so a caller
  // could go on inserting right behind them.
  S->AddSelectedToPresentationAtIndex(Dst, Index);
  EXPECT_EQ(Index, 5);
  ASSERT_EQ(Dst->SlideCount(), 5);
  EXPECT_NE(Dst->RevUID(), RevBefore);
  // List order: "One" (red), then "Three" (red, green, blue), after the slide that was there.
  const TColor Want[] = {0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000};
  // Starts at 1 to pass over the white slide; Want holds just the four added slides, hence I - 1.
  for (int32_t I = 1; I < 5; ++I) {
    SCOPED_TRACE(I);
    // The slide's own colour element among what its theme brings.
    TkvSlideElementList* Elements = Dst->Slides(I)->ElementList();
    TkvColorResource* C = nullptr;
    // Stops at the first element whose background is a plain colour. A slide without an element
    // list skips the loop and fails the null check below instead of crashing.
    for (int32_t E = 0; Elements && E < Elements->Count() && !C; ++E)
      C = dynamic_cast<TkvColorResource*>(Elements->Items(E)->BackgroundPainter()->Resource());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Color(), Want[I - 1]);
  }
}

}  // namespace
