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

#include "FMX.Platform.Fakes.h"
#include "KV.FileUtils.h"
#include "KV.LibraryConsts.h"
#include "KV.PleaseWaitDlg.h"
#include "LM.Database.Check.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "PresentationListSupport.h"
#include "TestReadOnly.h"

namespace {

namespace fs = std::filesystem;
using namespace prestest;

class PresentationList : public PresentationLibraryTest {};

std::set<std::string> NamesIn(const std::string& Folder) {
  std::set<std::string> Out;
  for (const auto& E : fs::directory_iterator(Folder)) Out.insert(E.path().filename().string());
  return Out;
}

// The main database of a package file ("main.db" inside the archive) read through libzip.
bool PackageHasMainDB(const std::string& Path) {
  int Error = 0;
  zip_t* Z = zip_open(Path.c_str(), ZIP_RDONLY, &Error);
  if (!Z) return false;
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
  const char16_t* const Names[] = {u"title", u"author", u"filesize", u"modified_date", u"duration", u"filename"};
  for (const char16_t* LayoutName : {u"Icon", u"List", u"Tiles", u"Details"}) {
    SCOPED_TRACE(S8(LayoutName));
    TkvSelectorLayout* L = S->FindLayout(LayoutName);
    ASSERT_NE(L, nullptr);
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
      const bool Hidden = I == 2 || I == 4 || I == 5;
      EXPECT_EQ(C->Options().Contains(hcoHidden), Hidden) << I;
      EXPECT_EQ(C->Options().Contains(hcoNotMenuable), !Details);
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
  for (const TZoom& Z : {TZoom{-1, u"Details"}, TZoom{-2, u"Tiles"}, TZoom{1, u"List"}, TZoom{20, u"List"},
                         TZoom{21, u"Icon"}, TZoom{100, u"Icon"}, TZoom{150, u"Icon"}}) {
    SCOPED_TRACE(Z.Zoom);
    S->SetUserZoom(Z.Zoom);
    EXPECT_EQ(S->UserZoom(), Z.Zoom) << "kept as given, 150 as well";
    EXPECT_EQ(S->ActiveLayout()->Name(), Z.Layout);
  }
  EXPECT_EQ(Changes, 7);
  S->SetUserZoom(100);
  const float At100 = S->ImageHeight();
  EXPECT_FLOAT_EQ(At100, 192);
  EXPECT_FLOAT_EQ(S->ImageWidth(), 192.0f * 640 / 480);
  S->SetOutputSize(TRect(0, 0, 1920, 1080));
  EXPECT_FLOAT_EQ(S->ScreenAspectRatio(), 1920.0f / 1080);
  EXPECT_FLOAT_EQ(S->ImageWidth(), 192.0f * 1920 / 1080);
}

// --- Loading -------------------------------------------------------------------------------------

TEST_F(PresentationList, ThemesListShowsOneKindWhenGivenAndTheTreesKindOverridesIt) {
  const int64_t Song = AddItem(ptSongTheme, u"Song blue");
  const int64_t Scripture = AddItem(ptScriptureTheme, u"Scripture green");
  const int64_t Pres = AddItem(ptPresentationTheme, u"Presentation red");
  struct TCase {
    const char* Name;
    TkvPresentationType Specific;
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
    EXPECT_EQ(S->FolderType(), ptTheme);
    EXPECT_EQ(Visible(*S), C.Rows);
  }
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtThemes);
  EXPECT_EQ(S->DataSourcePresentation()->GetPresentationTypeFromId(Song), ptSongTheme);
  Select(*S, {Song, Scripture});
  S->FirePreSelChange();
  EXPECT_EQ(S->SelectedPresentationType(), ptNone);
  EXPECT_EQ(S->SelectedTypes(), (TkvPresentationTypes{ptSongTheme, ptScriptureTheme}));
  Select(*S, {Pres});
  S->FirePreSelChange();
  EXPECT_EQ(S->SelectedPresentationType(), ptPresentationTheme);
  // What the main window reads of the theme pane.
  auto* Pane = dynamic_cast<IlmThemeList*>(static_cast<TControl*>(S.get()));
  ASSERT_NE(Pane, nullptr);
  EXPECT_EQ(Pane->SelectedPresentationType(), ptPresentationTheme);
}

// --- Drops from outside ------------------------------------------------------------------------

// The whole presentation library takes packages and PowerPoint files, a theme kind theme
// packages, a collection view everything; Alt held makes the drop a link.
TEST_F(PresentationList, DropsFromOutsideAreTakenByTheExtensionsOfTheListsKind) {
  TFakePlatform Platform;  // the drag timers
  struct TCase {
    const char* Name;
    TkvLibraryResourceType Kind;
    int32_t LibraryID;
    std::vector<String> Files;
    bool Alt;
    TDragOperation Want;
    std::vector<String> Kept;
  };
  const std::vector<String> Mixed = {u"/d/a.lmpx", u"/d/b.PPTX", u"/d/c.lmtx", u"/d/d.jpg"};
  const TCase Cases[] = {
      {"presentations", lrtPresentations, 8, Mixed, false, TDragOperation::Copy, {u"/d/a.lmpx", u"/d/b.PPTX"}},
      {"presentations with Alt", lrtPresentations, 8, Mixed, true, TDragOperation::Link, {u"/d/a.lmpx", u"/d/b.PPTX"}},
      {"a theme kind", lrtThemes, ptSongTheme, Mixed, false, TDragOperation::Copy, {u"/d/c.lmtx"}},
      {"pictures only", lrtThemes, ptSongTheme, {u"/d/d.jpg"}, false, TDragOperation::None, {}},
      {"a collection view", lrtPresentations, -1, Mixed, false, TDragOperation::Copy, Mixed},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentationSelector> S = MakeList(C.Kind, ptNone, C.LibraryID);
    const bool Alt = C.Alt;
    SetKeyboardShiftStateProvider([Alt] { return Alt ? TShiftState{ssAlt} : TShiftState(); });
    TDragObject Drag;
    Drag.Files = C.Files;
    TDragOperation Op = TDragOperation::Move;
    S->DragOver(Drag, TPointF(10, 10), Op);
    SetKeyboardShiftStateProvider(nullptr);
    EXPECT_EQ(Op, C.Want);
    std::vector<String> Files = C.Files;
    EXPECT_EQ(TkvFileSelector::FilterFilesByPresentationType(
                  Files, true, C.LibraryID >= 0 ? TkvPresentationType(C.LibraryID) : ptNone),
              !C.Kept.empty());
    EXPECT_EQ(Files, C.Kept);
  }
}

// --- Collections ------------------------------------------------------------------------------

TEST_F(PresentationList, ACollectionShowsItsInclusionsAndTakesMore) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  const int64_t B = AddItem(ptPresentation, u"Baptism");
  const int64_t C = AddItem(ptPresentation, u"Christmas");
  TkvSQLDB Coll(Data + cCollectionsDBFileName, false, String());
  Coll.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-4001, %d, 'Mine')",
                         {int32_t(ltCollection)}));
  const int64_t ID = Coll.GetLastInsertRowID();
  Coll.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 0, 0)", {ID}));
  const auto WriteList = [&](const String& Column, const std::vector<int64_t>& Values) {
    TkvInt64List L;
    for (int64_t V : Values) L.Add(V);
    TMemoryStream M;
    L.SaveToStream(M);
    M.SetPosition(0);
    Coll.UpdateBlob(SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {Column, ID}), M);
  };
  WriteList(u"inclusions", {C, A});
  WriteList(u"exclusions", {});
  auto S = std::make_unique<TkvPresentationSelector>(nullptr);
  S->SetLibraryID(-1);
  S->SetCollectionID(ID);
  S->Init(lrtPresentations, ptNone);
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{A, C})) << "in the list's order";
  EXPECT_EQ(IDsOf(*S->DataSourcePresentation()->GetAllIDs()), (std::vector<int64_t>{A, B, C}))
      << "every row of the library for the collection operations";
  TkvInt64List More;
  More.Add(B);
  S->DataSource()->IncludeIdsInCollection(ID, &More);
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{A, B, C}));

  // Removed from the inclusions, an item leaves the collection and stays in the library.
  S->SetCollectionLoadCtx(clcInclusions);
  S->RefreshDataInline(nullptr);
  Select(*S, {A});
  S->RemoveSelectedFromCollection();
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{B, C}));
  EXPECT_EQ(Library(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 3);
}

// --- Export ---------------------------------------------------------------------------------------

TEST_F(PresentationList, ExportWritesPackagesUnderFreeNamesAndCopiesPowerPointFiles) {
  const int64_t A = AddItem(ptPresentation, u"Easter: morning");
  const int64_t B = AddItem(ptPresentation, u"Easter: morning");
  const int64_t C = AddItem(ptPresentation, u"Easter: morning");
  const int64_t Untitled = AddItem(ptPresentation, u"");
  // A PowerPoint item: its file in the presentation folder, its row and presentation row.
  const std::string Show = S8(FM->ResPresentationPath()) + "Talk.pptx";
  lmrtest::WriteFileBytes(Show, "PPTX-BYTES");
  const int64_t PPT = AddItem(ptPresentation, u"Talk");
  {
    std::unique_ptr<TkvSQLDB> DB = Library(false);
    DB->ExecSQL(
        SQLFormat(u"UPDATE file_item SET path='<presentations>', filename='Talk.pptx', file_based=1 WHERE "
                  u"rowid=%d",
                  {PPT}));
    DB->ExecSQL(
        SQLFormat(u"UPDATE presentation SET presentation_type=%d WHERE rowid=(SELECT presentation_id FROM "
                  u"file_item WHERE rowid=%d)",
                  {int32_t(ptPowerPoint), PPT}));
  }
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
  lmrtest::TReadOnlyFolder RO(Out);
  if (!RO.Active()) GTEST_SKIP() << "the folder could not be made read-only";
  S->ExportSelectedPresentations(S16(Out));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Type, mtWarning);
  EXPECT_NE(Shown[0].Msg.find(u"Advent"), String::npos);
  EXPECT_NE(Shown[0].Msg.find(u"Lent"), String::npos);
  EXPECT_TRUE(NamesIn(Out).empty());
  EXPECT_EQ(Library(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 2) << "the library is untouched";
}

// A please-wait dialog whose user cancels at the first progress report; counts the dialogs.
class TCancellingWait : public TkvPleaseWaitDlg {
 public:
  static inline int32_t Made = 0;
  TCancellingWait() { ++Made; }

 protected:
  bool ProgressChanged() override { return GetProgress() > 0 || GetProgressStatus() != u"Please wait..."; }
  void AllowCancelChanged(bool) override {}
};

TEST_F(PresentationList, ACancelledExportStopsAndWarnsOfNothing) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  const int64_t B = AddItem(ptPresentation, u"Lent");
  RecordDialogs();
  TCancellingWait::Made = 0;
  TkvPleaseWaitDlg::RegisterDefaultCreateMethod([](const String& Title) {
    Ref<IkvPleaseWaitDlg> D(new TCancellingWait());
    D->SetTitle(Title);
    return D;
  });
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  Select(*S, {A, B});
  const std::string Out = lmrtest::MakeTempDir("cancelexport");
  S->ExportSelectedPresentations(S16(Out));
  TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr);
  EXPECT_TRUE(Shown.empty()) << "a cancel shows nothing";
  EXPECT_EQ(TCancellingWait::Made, 1) << "the second item is not tried";
  for (const std::string& N : NamesIn(Out)) EXPECT_EQ(N.find(".lmpx"), std::string::npos) << N;
}

// The list keeps copies of its themes of its own; the theme a row's presentation is loaded
// with follows its type.
TEST_F(PresentationList, SetGlobalsKeepsCopiesAndTheDefaultThemeFollowsTheType) {
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  TkvShowController Owner;
  TkvPresentation* G = Owner.CreatePresentation(ptTheme);
  G->SetUID(u"GLOBAL-1");
  ColourSlide(G, 0x00FF00);
  TkvPresentation* P = Owner.CreatePresentation(ptPresentationTheme);
  P->SetUID(u"PRES-THEME");
  S->SetGlobals(G, P);
  ASSERT_NE(S->GlobalTheme(), nullptr);
  EXPECT_NE(S->GlobalTheme(), G);
  EXPECT_EQ(S->GlobalTheme()->UID(), u"GLOBAL-1");
  EXPECT_EQ(S->GlobalTheme()->PresentationType(), ptTheme);
  EXPECT_EQ(S->GlobalTheme()->SlideCount(), 1) << "a deep copy";
  ASSERT_NE(S->PresentationTheme(), nullptr);
  EXPECT_EQ(S->PresentationTheme()->UID(), u"PRES-THEME");
  for (TkvPresentationType T :
       {ptTheme, ptPresentationTheme, ptSongTheme, ptScriptureTheme, ptFoldBack, ptWeb, ptPowerPoint})
    EXPECT_EQ(S->DefaultThemeFor(T), nullptr) << int(T);
  for (TkvPresentationType T : {ptPresentation, ptSong, ptScripture, ptImage})
    EXPECT_EQ(S->DefaultThemeFor(T), S->PresentationTheme()) << int(T);
  S->SetGlobals(G, nullptr);
  EXPECT_EQ(S->PresentationTheme(), nullptr);
  EXPECT_NE(S->GlobalTheme(), nullptr);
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
  const int64_t PresID = DB->ExecSQLResultInt(SQLFormat(u"SELECT presentation_id FROM file_item WHERE rowid=%d", {A}));
  const String RevBefore =
      DB->ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {PresID}));
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  const int32_t Index = S->DataSource()->GetIndex(A);
  TkvField* Title = S->RowField(Index, u"title");
  ASSERT_NE(Title, nullptr);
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
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{A}));
}

TEST_F(PresentationList, ARowWithoutPresentationAsksForNoThumbnailAndShowsBlack) {
  const int64_t A = AddItem(ptPresentation, u"Advent");
  Library(false)->ExecSQL(SQLFormat(u"UPDATE file_item SET presentation_id=0 WHERE rowid=%d", {A}));
  TkvSlideThumbnailBuilder Builder;  // not opened: requests stay queued where they can be counted
  auto S = std::make_unique<TkvPresentationSelector>(nullptr);
  S->SetThumbnailBuilderOwner(&Builder);
  S->SetLibraryID(8);
  S->Init(lrtPresentations, ptNone);
  S->RefreshDataInline(nullptr);
  TkvDataSet Row;
  TStringList Fields;
  for (const char16_t* F : {u"title", u"thumbnail", u"filepath"}) Fields.Add(F);
  ASSERT_TRUE(S->DataSource()->FillRowData(1, &Fields, &Row));
  EXPECT_EQ(Row.FindField(u"title")->AsString(), u"Advent");
  EXPECT_EQ(Row.FindField(u"$cache_rev_thumbnail")->AsInt64(), 0);
  TkvBitmap* Image = Row.FindField(u"thumbnail")->GetBitmap();
  EXPECT_EQ(Image->Height(), S->ThumbnailSize());
  EXPECT_EQ(Image->Width(), 512) << "384 high at 4:3";
  EXPECT_TRUE(Row.FindField(u"$enabled")->AsBoolean());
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
  String Text = u"Adv";
  int32_t SelStart = 0;
  // "Advent candles" sorts first but the search hides it.
  ASSERT_TRUE(S->DataSource()->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, u"Adventure camp");
  EXPECT_EQ(S->SelectedIndex(), 1);
  S->SetSearchText(u"", 255);
  S->RefreshDataInline(nullptr);
  Text = u"Adv";
  ASSERT_TRUE(S->DataSource()->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(Text, u"Advent candles");
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), Advent);
}

// --- The menu refresh --------------------------------------------------------------------------------

// Records what the helper program is told.
class TRecordedHelper : public IlmHelperControl {
 public:
  void CloseHelper() override {}
  bool CreateHelper() override { return true; }
  void DataChanged(const String& Profile, TkvPresentationType RecordType, int64_t RowID) override {
    Told.push_back({Profile, RecordType, RowID});
  }
  struct TTold {
    String Profile;
    TkvPresentationType Type;
    int64_t RowID;
  };
  std::vector<TTold> Told;
};

TEST_F(PresentationList, TheMenuRefreshRenewsEachSelectedItemByItsState) {
  const int64_t Ready = AddItem(ptPresentation, u"Ready");
  const int64_t Failed = AddItem(ptPresentation, u"Failed");
  const int64_t Show = AddItem(ptPresentation, u"Show");
  const int64_t Untouched = AddItem(ptPresentation, u"Untouched");
  std::unique_ptr<TkvSQLDB> DB = Library(false);
  DB->ExecSQL(SQLFormat(u"UPDATE file_item SET ready=0, error_no=5 WHERE rowid=%d", {Failed}));
  DB->ExecSQL(
      SQLFormat(u"UPDATE file_item SET ready=1, error_no=3, pptState=2, path='<presentations>', "
                u"filename='Talk.pptx' WHERE rowid=%d",
                {Show}));
  DB->ExecSQL(
      SQLFormat(u"UPDATE presentation SET presentation_type=%d WHERE rowid=(SELECT presentation_id FROM "
                u"file_item WHERE rowid=%d)",
                {int32_t(ptPowerPoint), Show}));
  DB->ExecSQL(
      SQLFormat(u"INSERT INTO local_ready_state (link_id, computer_id, error_no, pptState) VALUES "
                u"(%d, 1, 0, 2), (%d, 1, 0, 2)",
                {Show, Untouched}));
  const auto Int = [&](const char16_t* Column, int64_t Row) {
    return DB->ExecSQLResultInt(SQLFormat(u"SELECT %s FROM file_item WHERE rowid=%d", {String(Column), Row}));
  };
  const int64_t RevReady = Int(u"revision", Ready), RevUntouched = Int(u"revision", Untouched);
  TRecordedHelper Helper;
  SetHelperControl(&Helper);
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  int32_t Fired = 0;
  S->OnRefreshThumbnails = [&](TObject*) { ++Fired; };
  Select(*S, {Ready, Failed, Show});
  S->RefreshClick(nullptr);
  SetHelperControl(nullptr);

  EXPECT_NE(Int(u"revision", Ready), RevReady) << "a ready item gets a new revision";
  EXPECT_EQ(Int(u"error_no", Failed), 0) << "a failed item is tried again";
  EXPECT_EQ(Int(u"ready", Failed), 0);
  EXPECT_EQ(Int(u"ready", Show), 0) << "a PowerPoint item is converted again";
  EXPECT_EQ(Int(u"error_no", Show), 0);
  EXPECT_EQ(Int(u"pptState", Show), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM local_ready_state WHERE link_id=%d", {Show})), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM local_ready_state WHERE link_id=%d", {Untouched})),
            1);
  EXPECT_EQ(Int(u"revision", Untouched), RevUntouched) << "not selected";
  ASSERT_EQ(Helper.Told.size(), 1u);
  EXPECT_EQ(Helper.Told[0].Type, ptPresentation);
  EXPECT_EQ(Helper.Told[0].RowID, 0);
  EXPECT_EQ(Helper.Told[0].Profile, FM->ActiveProfileName());
  EXPECT_EQ(Fired, 1);
}

// --- Into presentations ----------------------------------------------------------------------------

TEST_F(PresentationList, AddingTheSelectionAppendsTheReadyItemsSlidesInListOrder) {
  auto Three = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Three->SetUID(NewGUIDString());
  Three->SetTitle(u"Three");
  for (TColor C : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)}) ColourSlide(Three.get(), C);
  TkvImportFlag Flag = TkvImportFlag::Add;
  ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, Three.get(), Flag, false, nullptr, 0, 0), 0);
  const int64_t One = AddItem(ptPresentation, u"One");
  const int64_t ThreeRow = Library(false)->ExecSQLResultInt(u"SELECT rowid FROM file_item WHERE title='Three'");
  const int64_t Broken = AddItem(ptPresentation, u"Broken");
  const int64_t Waiting = AddItem(ptPresentation, u"Waiting");
  {
    std::unique_ptr<TkvSQLDB> DB = Library(false);
    DB->ExecSQL(SQLFormat(u"UPDATE file_item SET error_no=7 WHERE rowid=%d", {Broken}));
    DB->ExecSQL(SQLFormat(u"UPDATE file_item SET ready=0 WHERE rowid=%d", {Waiting}));
  }
  std::unique_ptr<TkvPresentationSelector> S = MakeList(lrtPresentations);
  ASSERT_EQ(Visible(*S), (std::vector<int64_t>{Broken, One, ThreeRow, Waiting}));
  Select(*S, {ThreeRow, One, Broken, Waiting});

  TkvShowController Owner;
  TkvPresentation* Dst = Owner.CreatePresentation(ptPresentation);
  ColourSlide(Dst, 0xFFFFFF);
  const String RevBefore = Dst->RevUID();
  int32_t Index = 1;
  S->AddSelectedToPresentationAtIndex(Dst, Index);
  EXPECT_EQ(Index, 5);
  ASSERT_EQ(Dst->SlideCount(), 5);
  EXPECT_NE(Dst->RevUID(), RevBefore);
  // List order: "One" (red), then "Three" (red, green, blue), after the slide that was there;
  // the item in error and the one not ready add nothing.
  const TColor Want[] = {0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000};
  for (int32_t I = 1; I < 5; ++I) {
    SCOPED_TRACE(I);
    // The slide's own colour element among what its theme brings.
    TkvSlideElementList* Elements = Dst->Slides(I)->ElementList();
    TkvColorResource* C = nullptr;
    for (int32_t E = 0; Elements && E < Elements->Count() && !C; ++E)
      C = dynamic_cast<TkvColorResource*>(Elements->Items(E)->BackgroundPainter()->Resource());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Color(), Want[I - 1]);
  }
}

}  // namespace
