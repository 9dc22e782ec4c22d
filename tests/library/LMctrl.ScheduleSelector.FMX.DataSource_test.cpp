// The schedule list's data source on a new schedule whose items are written through the
// loader: the tree (media items childless, items without slides reported, the flat check
// view), row ids and index look-ups, the row fields, title and notes edits with a failing
// write, thumbnails found and saved by uid and revision, the render retry and the size rule,
// the PowerPoint ready check; and the list's item look-ups and row deletion.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "KV.Bitmap.h"
#include "KV.BucketList.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "ScheduleProfileSupport.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

using lmrtest::AddSlide;
using Source = TkvDataSourceSchedule;

std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

int64_t SlideRow(int64_t DBRowID) { return Source::DBRowIDToRowID(DBRowID, 1); }

// The visible rows of the list's tree, as list row ids.
std::vector<int64_t> Rows(TkvScheduleSelector& S) {
  std::vector<int64_t> V;
  TkvSelectorRootNode* Root = S.DataSourceSchedule()->Data()->RootNode.get();
  for (int32_t I = 0; I < Root->VisibleCount(); ++I) V.push_back(Root->GetNodeAtIndex(I)->RowID());
  return V;
}

class ScheduleData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(schedtest::OpenScheduleProfile(FM, {0, 2, 3, 7, 11}, true));
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 600);
  }
  void TearDown() override { S.reset(); }

  void Open(bool CheckView = false) {
    S->SetScheduleCheckView(CheckView);
    ASSERT_TRUE(S->CreateNewSchedule());
    ASSERT_NE(S->DataSourceSchedule(), nullptr);
    ASSERT_TRUE(S->DataSourceSchedule()->Active());
  }
  TkvSQLDB& DB() { return *S->DataSourceSchedule()->DB(); }
  Source& DS() { return *S->DataSourceSchedule(); }

  // An item of Type with Slides slides written at OrderIndex; its rowid.
  int64_t AddItem(TkvPresentationType Type, const String& Title, int32_t Slides, int32_t OrderIndex) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(Format(u"ITEM-%d", {++FUID}));
    P->SetRevUID(u"REV");
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) AddSlide(P.get(), Format(u"S%d-%d", {FUID, I}));
    return TkvPresentationsLoader::PresentationToDB(FM, DB(), P.get(), 0, OrderIndex, false, true);
  }
  std::vector<int64_t> SlidesOf(int64_t Item) {
    TkvInt64List L;
    DB().ExecSQLWithIntArray(
        SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}), L, false, slaCopy);
    return IDsOf(L);
  }
  std::vector<int64_t> Orders(const String& SQL) {
    TkvInt64List L;
    DB().ExecSQLWithIntArray(SQL, L, false, slaCopy);
    return IDsOf(L);
  }
  void Refresh() {
    S->RefreshDataInline(nullptr);
    S->ExpandAllItems();
  }
  int32_t IndexOf(int64_t RowID) { return DS().Data()->RootNode->IndexOf(RowID) + 1; }

  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvScheduleSelector> S;
  int32_t FUID = 0;
};

// --- the tree ------------------------------------------------------------------------------

// Items in schedule order; a media item has no slide rows and no button, a song its slides
// and always a button; an item without slides (or whose slides all carry a changed theme) is
// not shown and is reported in ErrorList; the check view is a flat list that reports nothing.
TEST_F(ScheduleData, TheTreeRulesInBothViews) {
  for (bool CheckView : {false, true}) {
    SCOPED_TRACE(CheckView);
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    Open(CheckView);
    const int64_t Song = AddItem(ptSong, u"Song", 3, 1);
    const int64_t Video = AddItem(ptVideo, u"Clip", 1, 0);
    const int64_t Empty = AddItem(ptPresentation, u"Empty", 0, 2);
    const int64_t Themed = AddItem(ptPresentation, u"Themed", 2, 3);
    DB().ExecSQL(SQLFormat(u"UPDATE slide SET modified_theme_id=1 WHERE presentation_id=%d", {Themed}));
    const std::vector<int64_t> SongSlides = SlidesOf(Song);
    ASSERT_EQ(SongSlides.size(), 3u);
    // One pass as the refresh thread runs it.
    TkvDataSourceData New(&DS(), true);
    DS().LoadDataOnThread(nullptr, TkvSelectorRefreshOptions{sroData}, String(), 0, &New);
    auto* Extra = dynamic_cast<TkvScheduleExtraData*>(New.ExtraData);
    ASSERT_NE(Extra, nullptr);
    TkvSelectorRootNode* Root = New.RootNode.get();
    ASSERT_EQ(Root->ChildCount(), 2);
    EXPECT_EQ(Root->Children(0)->RowID(), Video);
    EXPECT_EQ(Root->Children(1)->RowID(), Song);
    EXPECT_EQ(Root->Children(0)->ChildCount(), 0);
    EXPECT_TRUE(Root->Children(0)->Options().Empty());
    if (CheckView) {
      EXPECT_EQ(Root->Children(1)->ChildCount(), 0);
      EXPECT_TRUE(Root->Children(1)->Options().Empty());
      EXPECT_EQ(Extra->ErrorList->Count(), 0);
    } else {
      EXPECT_TRUE(Root->Children(1)->Options().Contains(snoAlwaysShowButton));
      ASSERT_EQ(Root->Children(1)->ChildCount(), 3);
      for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Root->Children(1)->Children(I)->RowID(), SlideRow(SongSlides[I]));
      EXPECT_EQ(Extra->ErrorList->Count(), 2);
      EXPECT_TRUE(Extra->ErrorList->Exists(Empty));
      EXPECT_TRUE(Extra->ErrorList->Exists(Themed));
    }
    // The remote side's list: both shown items with their revisions, the video's slide too.
    ASSERT_EQ(Extra->RevList.size(), 2u);
    EXPECT_EQ(Extra->RevList[0].RowID, Video);
    EXPECT_EQ(Extra->RevList[0].Slides.size(), CheckView ? 0u : 1u);
    EXPECT_EQ(Extra->RevList[1].RowID, Song);
    EXPECT_EQ(
        Extra->RevList[1].Revision,
        DB().ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=%d", {Song})));
    if (!CheckView) {
      ASSERT_EQ(Extra->RevList[1].Slides.size(), 3u);
      EXPECT_EQ(Extra->RevList[1].Slides[2].RowID, SongSlides[2]);
    }

    // The list's hand-over deletes the reported items (outside the check view).
    Refresh();
    const int64_t Left = DB().ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE group_level=0");
    EXPECT_EQ(Left, CheckView ? 4 : 2);
    EXPECT_EQ(Rows(*S).size(), CheckView ? 2u : 5u);
  }
}

// Bit 63 marks slide rows; the index look-ups give the item and slide position, or the
// item's own id outside its slides, 0 for rows not in the tree.
TEST_F(ScheduleData, RowIDsAndIndexLookUps) {
  EXPECT_EQ(Source::GetTrueRowID(SlideRow(5)), 5);
  EXPECT_EQ(Source::GetRecTypeRowID(SlideRow(5)), 1);
  EXPECT_LT(SlideRow(5), 0);
  EXPECT_EQ(Source::GetRecTypeRowID(5), 0);
  EXPECT_EQ(Source::DBRowIDToRowID(5, 0), 5);
  EXPECT_EQ(static_cast<uint64_t>(SlideRow(5)), 0x8000000000000005ULL);

  Source Inactive(nullptr);
  EXPECT_EQ(Inactive.GetSlideNodeRowID(1, 1), 0);

  Open();
  const int64_t A = AddItem(ptPresentation, u"A", 4, 0);
  const int64_t B = AddItem(ptPresentation, u"B", 1, 1);
  Refresh();
  const std::vector<int64_t> SA = SlidesOf(A);
  // Rows: A, its four slides, B, its slide.
  ASSERT_EQ(Rows(*S).size(), 7u);
  const struct {
    int32_t Index;
    int64_t Pres;
    int32_t SlideNum;
  } Cases[] = {{1, A, 1}, {4, A, 3}, {5, A, 4}, {6, B, 1}, {7, B, 1}, {8, 0, 1}, {0, 0, 1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Index);
    int64_t Pres = -1;
    int32_t Num = -1;
    DS().GetPresIDAndSlideNumFromIndex(C.Index, Pres, Num);
    EXPECT_EQ(Pres, C.Pres);
    EXPECT_EQ(Num, C.SlideNum);
  }
  EXPECT_EQ(DS().GetSlideNodeRowID(A, 0), A);
  EXPECT_EQ(DS().GetSlideNodeRowID(A, 5), A);
  EXPECT_EQ(DS().GetSlideNodeRowID(A, 2), SlideRow(SA[1]));
  EXPECT_EQ(DS().GetSlideNodeRowID(9999, 1), 0);
  EXPECT_EQ(DS().GetRecType(1), 0);
  EXPECT_EQ(DS().GetRecType(2), 1);

  // The list's item look-ups count items only.
  EXPECT_EQ(S->PresentationCount(), 2);
  EXPECT_EQ(S->GetPresentationRowID(1), A);
  EXPECT_EQ(S->GetPresentationRowID(2), B);
  EXPECT_EQ(S->GetPresentationRowID(0), 0);
  EXPECT_EQ(S->GetPresentationRowID(3), 0);
  EXPECT_EQ(S->GetPresentationType(3), ptPresentation) << "a slide row answers its item's type";
  std::unique_ptr<TkvPresentation> Loaded = S->LoadFromScheduleDB(A);
  ASSERT_NE(Loaded, nullptr);
  EXPECT_EQ(Loaded->SlideCount(), 4);
  EXPECT_EQ(Loaded->Title(), u"A");
  EXPECT_EQ(S->LoadFromScheduleDB(9999), nullptr);
}

// --- row data ------------------------------------------------------------------------------

// The fields a layout asks for: an item row's statement fields, its type icon, "$enabled" from
// ready; a slide row's number and its "Slide n" text when it has neither label nor content; a
// name that is no column makes the row fail.
TEST_F(ScheduleData, RowFieldsOfItemAndSlideRows) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"Welcome", 4, 0);
  DB().ExecSQL(SQLFormat(u"UPDATE presentation SET ready=1, notes='Say hello' WHERE rowid=%d", {Item}));
  Refresh();
  TStringList Fields;
  for (const char16_t* N : {u"title", u"notes", u"presentation_type", u"icon", u"thumbnail", u"error_icon", u""})
    Fields.Add(N);
  TkvDataSet Row;
  ASSERT_TRUE(DS().FillRowData(1, &Fields, &Row));
  EXPECT_EQ(Row.FindField(u"pres_rowid")->AsInt64(), Item);
  EXPECT_EQ(Row.FindField(u"title")->AsString(), u"Welcome");
  EXPECT_EQ(Row.FindField(u"notes")->AsString(), u"Say hello");
  EXPECT_EQ(Row.FindField(u"presentation_type")->AsInteger(), int32_t(ptPresentation));
  EXPECT_EQ(Row.FindField(u"rectype")->AsInteger(), 0);
  EXPECT_EQ(Row.FindField(u"textstyle")->AsInteger(), 300);
  EXPECT_EQ(Row.FindField(u"rowid")->AsInt64(), Item);
  EXPECT_TRUE(Row.FindField(u"$enabled")->AsBoolean());
  ASSERT_NE(Row.FindField(u"icon"), nullptr);
  ASSERT_NE(Row.FindField(u"thumbnail"), nullptr);
  EXPECT_EQ(Row.FindField(u"checkbox"), nullptr) << "no check mark asked for";

  const std::vector<int64_t> Slides = SlidesOf(Item);
  TStringList SlideFields;
  SlideFields.Add(u"title");
  SlideFields.Add(u"content");
  TkvDataSet SRow;
  const int32_t Fourth = IndexOf(SlideRow(Slides[3]));
  ASSERT_TRUE(DS().FillRowData(Fourth, &SlideFields, &SRow));
  EXPECT_EQ(SRow.FindField(u"slide_rowid")->AsInt64(), Slides[3]);
  EXPECT_EQ(SRow.FindField(u"slide_no")->AsInteger(), 4);
  EXPECT_EQ(SRow.FindField(u"rectype")->AsInteger(), 1);
  EXPECT_EQ(SRow.FindField(u"title")->AsString(), u"");
  TkvSelectorView* View = S->ActiveLayout()->GetViewByRecType(1);
  auto* Title = dynamic_cast<TkvSelectorTextCell*>(View->GetItemByName(u"title"));
  ASSERT_NE(Title, nullptr);
  EXPECT_EQ(Title->EmptyText(), u"Slide 4");
  EXPECT_TRUE(Title->FontStyle().Empty());

  EXPECT_FALSE(DS().FillRowData(99, &Fields, &Row)) << "no node";
  TStringList Bad;
  Bad.Add(u"no_such_column");
  TkvDataSet BadRow;
  EXPECT_ANY_THROW(DS().FillRowData(1, &Bad, &BadRow));
}

// In the check view an item row carries its check mark and the owner's action text.
TEST_F(ScheduleData, CheckViewRowsCarryCheckMarksAndActions) {
  Open(true);
  const int64_t A = AddItem(ptPresentation, u"A", 1, 0);
  const int64_t B = AddItem(ptPresentation, u"B", 1, 1);
  Refresh();
  S->SetOnGetActionStr([&](TObject*, int64_t RowID, String& Text) {
    if (RowID == B) Text = u"Update Schedule";
  });
  S->SelectCheckBox(A, true);
  TStringList Fields;
  Fields.Add(u"checkbox");
  Fields.Add(u"action");
  TkvDataSet Row;
  ASSERT_TRUE(DS().FillRowData(IndexOf(A), &Fields, &Row));
  EXPECT_EQ(Row.FindField(u"checkbox")->AsString(), u"\u2713");
  EXPECT_EQ(Row.FindField(u"action")->AsString(), u"");
  EXPECT_FALSE(Row.FindField(u"action:visible")->AsBoolean());
  ASSERT_TRUE(DS().FillRowData(IndexOf(B), &Fields, &Row));
  EXPECT_EQ(Row.FindField(u"checkbox")->AsString(), u"");
  EXPECT_EQ(Row.FindField(u"action")->AsString(), u"Update Schedule");
  EXPECT_TRUE(Row.FindField(u"action:visible")->AsBoolean());
}

// --- edits ---------------------------------------------------------------------------------

// The edit record as the in-place editor leaves it: the row's fields, the edited ones marked.
std::unique_ptr<TkvDataSet> EditRecord(Source& DS, int32_t Index, const String* Title, const String* Notes) {
  TStringList Fields;
  Fields.Add(u"title");
  Fields.Add(u"notes");
  auto Row = std::make_unique<TkvDataSet>();
  EXPECT_TRUE(DS.FillRowData(Index, &Fields, Row.get()));
  Row->ClearModified();
  if (Title) Row->FindField(u"title")->SetAsString(*Title);
  if (Notes) Row->FindField(u"notes")->SetAsString(*Notes);
  return Row;
}

TEST_F(ScheduleData, SavingTitlesAndNotes) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"Welcome", 1, 0);
  const int64_t Clip = AddItem(ptVideo, u"Clip", 1, 1);
  DB().ExecSQL(SQLFormat(u"INSERT INTO resource (resource_uid, title) VALUES (%s, 'Clip')",
                         {QuotedStr(DB().ExecSQLResultString(
                             SQLFormat(u"SELECT presentation_uid FROM presentation WHERE rowid=%d", {Clip})))}));
  Refresh();
  auto RevUID = [&](int64_t Row) {
    return DB().ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {Row}));
  };
  auto Text = [&](const char16_t* Col, int64_t Row) {
    return DB().ExecSQLResultString(SQLFormat(u"SELECT %s FROM presentation WHERE rowid=%d", {String(Col), Row}));
  };
  const struct {
    const char* Name;
    const char16_t* Title;  // nil: untouched
    const char16_t* Notes;
    bool Writes;
  } Cases[] = {
      {"a case-only change is saved", u"WELCOME", nullptr, true},
      {"the same title again writes nothing", u"WELCOME", nullptr, false},
      {"title and notes in one save", u"Hello", u"New notes", true},
      {"the same notes again writes nothing", nullptr, u"New notes", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    S->SetModified(false);
    const String Before = RevUID(Item);
    const String T = C.Title ? String(C.Title) : String(), N = C.Notes ? String(C.Notes) : String();
    auto Row = EditRecord(DS(), IndexOf(Item), C.Title ? &T : nullptr, C.Notes ? &N : nullptr);
    EXPECT_TRUE(DS().SaveRowData(Row.get(), Item));
    EXPECT_EQ(RevUID(Item) != Before, C.Writes);
    EXPECT_EQ(S->Modified(), C.Writes);
    if (C.Title) {
      EXPECT_EQ(Text(u"title", Item), T);
    }
    if (C.Notes) {
      EXPECT_EQ(Text(u"notes", Item), N);
    }
    if (C.Writes) {
      EXPECT_EQ(RevUID(Item).size(), 38u);
      EXPECT_EQ(RevUID(Item), UpperCase(RevUID(Item))) << "revision uids are upper case";
    }
    EXPECT_FALSE(Row->FindField(u"title")->Modified());
    EXPECT_FALSE(Row->FindField(u"notes")->Modified());
  }
  // A media item's title is its resource's title too.
  const String NewTitle = u"Opening clip";
  auto Row = EditRecord(DS(), IndexOf(Clip), &NewTitle, nullptr);
  EXPECT_TRUE(DS().SaveRowData(Row.get(), Clip));
  EXPECT_EQ(DB().ExecSQLResultString(u"SELECT title FROM resource"), NewTitle);
  // Slide rows are not edited here.
  EXPECT_TRUE(DS().SaveRowData(Row.get(), SlideRow(SlidesOf(Item)[0])));
}

// A failed write is rolled back as a whole and raised, so that the editor opens again.
TEST_F(ScheduleData, AFailedEditIsRolledBackAndRaised) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"Welcome", 1, 0);
  Refresh();
  DB().ExecSQL(
      u"CREATE TRIGGER fail_notes BEFORE UPDATE OF notes ON presentation BEGIN SELECT RAISE(ABORT, 'disk full'); "
      u"END");
  S->SetModified(false);
  const String T = u"Changed", N = u"Changed notes";
  auto Row = EditRecord(DS(), IndexOf(Item), &T, &N);
  EXPECT_ANY_THROW(DS().SaveRowData(Row.get(), Item));
  EXPECT_EQ(DB().ExecSQLResultString(SQLFormat(u"SELECT title FROM presentation WHERE rowid=%d", {Item})), u"Welcome");
  EXPECT_FALSE(S->Modified());
  EXPECT_EQ(DB().TransCount(), 0);
}

// --- thumbnails ------------------------------------------------------------------------------

class ScheduleThumbnails : public ScheduleData {
 protected:
  void SetUp() override {
    ScheduleData::SetUp();
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*FM);
    S->SetThumbnailBuilder(Builder.get());
  }
  void TearDown() override {
    S.reset();
    Builder.reset();
  }
  // A request for the item (SlideRowID 0) or one of its slides at Size.
  std::unique_ptr<TkvSlideThumbnailInfo> Request(int64_t Item, int64_t SlideRowID, int32_t Size) {
    TkvSlideThumbnailBuilderHandle* H = DS().ThumbnailBuilder();
    return std::unique_ptr<TkvSlideThumbnailInfo>(
        H->CreateThumbnailInfo(DB(), SlideRowID ? SlideRow(SlideRowID) : Item, Item, SlideRowID, Size));
  }
  static void Paint(TkvSlideThumbnailInfo* I, int32_t W, int32_t H) {
    TkvBitmap* B = I->Image();
    B->SetSize(W, H);
    B->Clear(0xFF336699u);
  }
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
};

// Saving a batch stores an image only into rows that still want its revision, found by uid;
// the stored image is then found again at its height, not at another.
TEST_F(ScheduleThumbnails, SavedByUIDAndRevisionIntoRowsStillWantingIt) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"A", 2, 0);
  Refresh();
  TkvSlideThumbnailBuilderHandle* H = DS().ThumbnailBuilder();
  ASSERT_NE(H, nullptr);
  const std::vector<int64_t> Slides = SlidesOf(Item);
  auto Wanted = Request(Item, Slides[0], 48);
  auto Stale = Request(Item, Slides[1], 48);
  auto Whole = Request(Item, 0, 48);
  DB().ExecSQL(
      SQLFormat(u"UPDATE slide SET thumbnail_desired_rev=thumbnail_desired_rev+1 WHERE rowid=%d", {Slides[1]}));
  for (auto* I : {Wanted.get(), Stale.get(), Whole.get()}) Paint(I, 64, 48);
  const int64_t StaleBefore =
      DB().ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_rev FROM slide WHERE rowid=%d", {Slides[1]}));
  TkvSTNBOnThreadSaveImages Save = H->OnThreadSaveImages();
  Save(H, Wanted.get());
  Save(H, Stale.get());
  Save(H, Whole.get());
  Save(H, nullptr);
  EXPECT_EQ(DB().TransCount(), 0);
  auto Rev = [&](const char16_t* Table, int64_t Row) {
    return DB().ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_rev FROM %s WHERE rowid=%d", {String(Table), Row}));
  };
  EXPECT_EQ(Rev(u"slide", Slides[0]), Wanted->Revision);
  EXPECT_EQ(Rev(u"slide", Slides[1]), StaleBefore) << "the row wants a newer revision";
  EXPECT_EQ(Rev(u"presentation", Item), Whole->Revision);

  TkvSTNBOnFindImage Find = H->OnFindImage();
  std::unique_ptr<TkvBitmap> Img = TkvBitmap::CreateBitmap(btGUI);
  EXPECT_TRUE(Find(H, Wanted.get(), Img.get()));
  EXPECT_EQ(Img->Height(), 48);
  auto Taller = Request(Item, Slides[0], 96);
  EXPECT_FALSE(Find(H, Taller.get(), Img.get())) << "stored at another height";
  EXPECT_FALSE(Find(H, Stale.get(), Img.get()));
  // Another item with the same stored uid but a changed revision uid is not matched.
  DB().ExecSQL(SQLFormat(u"UPDATE presentation SET presentation_rev_uid='OTHER' WHERE rowid=%d", {Item}));
  EXPECT_FALSE(Find(H, Whole.get(), Img.get()));
}

// A picture whose write fails ends its batch: the transaction is rolled back and the show
// controller is free for other threads again.
TEST_F(ScheduleThumbnails, AFailedPictureWriteEndsTheBatch) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"A", 1, 0);
  Refresh();
  TkvSlideThumbnailBuilderHandle* H = DS().ThumbnailBuilder();
  auto Whole = Request(Item, 0, 48);
  Paint(Whole.get(), 64, 48);
  DB().ExecSQL(
      u"CREATE TRIGGER fail_picture BEFORE UPDATE OF thumbnail ON presentation BEGIN SELECT RAISE(ABORT, 'disk "
      u"full'); END");
  EXPECT_ANY_THROW(H->OnThreadSaveImages()(H, Whole.get()));
  EXPECT_EQ(DS().ThreadDB()->TransCount(), 0);
  std::atomic<bool> Locked{false};
  std::thread Other([&] {
    S->ShowController()->Lock();
    Locked = true;
    S->ShowController()->UnLock();
  });
  Other.join();
  EXPECT_TRUE(Locked.load());
  DB().ExecSQL(u"DROP TRIGGER fail_picture");
  H->OnThreadSaveImages()(H, Whole.get());
  H->OnThreadSaveImages()(H, nullptr);
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_rev FROM presentation WHERE rowid=%d", {Item})),
            Whole->Revision);
}

// A data source whose renders always fail while the context resets fine.
class TFailingRenders : public TkvDataSourceSchedule {
 public:
  using TkvDataSourceSchedule::TkvDataSourceSchedule;
  int32_t Renders = 0, Resets = 0;

 protected:
  bool RenderThumbnail(TkvShowController*, TkvPresentation*, TkvSlide*) override {
    ++Renders;
    return false;
  }
  bool ResetRenderContext(TkvShowController*) override {
    ++Resets;
    return true;
  }
};

TEST_F(ScheduleThumbnails, AnAlwaysFailingRenderIsTriedTwice) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"A", 1, 0);
  Refresh();
  TFailingRenders Failing(S.get());
  Failing.OpenDB(S->DBFile());
  auto I = Request(Item, SlidesOf(Item)[0], 48);
  Failing.OnThreadBuildImage(Failing.ThumbnailBuilder(), I.get(), 64, 48);
  EXPECT_EQ(Failing.Renders, 2);
  EXPECT_EQ(Failing.Resets, 1);
  EXPECT_FALSE(I->HasImage());
  Failing.CloseDB();
}

// A render on the list's show controller gives the slide's picture; the cached selected item
// takes it only while the list's thumbnail size is the one rendered.
TEST_F(ScheduleThumbnails, ASizeChangeDuringARenderStoresIntoTheDatabaseOnly) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"A", 1, 0);
  Refresh();
  S->SetSelectedIndex(1);
  ASSERT_NE(S->LockPresentation(), nullptr);
  S->UnLockPresentation();
  int32_t W = 0, H = 0;
  S->GetThumbnailSize(W, H);
  const int64_t Slide = SlidesOf(Item)[0];
  auto CachedHeight = [&] {
    TkvPresentation* P = S->LockPresentation();
    TkvSlide* CS = P ? P->FindSlideByID(Slide) : nullptr;
    const int64_t R = CS && CS->Thumbnail() ? CS->Thumbnail()->Height() : -1;
    S->UnLockPresentation();
    return R;
  };
  // At the list's size: the picture, and the cached item takes the revision rendered.
  auto Same = Request(Item, Slide, H);
  DS().OnThreadBuildImage(DS().ThumbnailBuilder(), Same.get(), W, H);
  ASSERT_TRUE(Same->HasImage());
  EXPECT_EQ(Same->Image()->Height(), H);
  EXPECT_EQ(Same->Revision,
            DB().ExecSQLResultInt(SQLFormat(u"SELECT thumbnail_desired_rev FROM slide WHERE rowid=%d", {Slide})));
  auto CachedDesired = [&] {
    TkvPresentation* P = S->LockPresentation();
    const int64_t R = P && P->FindSlideByID(Slide) ? P->FindSlideByID(Slide)->ThumbDesiredRev() : -1;
    S->UnLockPresentation();
    return R;
  };
  EXPECT_EQ(CachedDesired(), Same->Revision);
  EXPECT_EQ(CachedHeight(), H);
  // At a size the list no longer shows: the picture for the database only.
  auto Other = Request(Item, Slide, H + 10);
  DS().OnThreadBuildImage(DS().ThumbnailBuilder(), Other.get(), W + 13, H + 10);
  ASSERT_TRUE(Other->HasImage());
  EXPECT_EQ(Other->Image()->Height(), H + 10);
  EXPECT_EQ(CachedHeight(), H) << "the cached item keeps the picture of the list's size";
  EXPECT_EQ(CachedDesired(), Same->Revision);
}

// A PowerPoint item whose library file has been converted meanwhile: painting its row writes
// the library's slides into the schedule, but the list takes the new rows only after the
// paint pass (message 36868), not inside it.
TEST_F(ScheduleData, ThePowerPointReadyCheckWritesAndPostsARefresh) {
  const String Data = FM->DataPath();
  const String Folder = TlmPathTokenFolders::FromProfile(*FM->ActiveProfile()).Presentations;
  ASSERT_FALSE(Folder.empty());
  ForceDirectories(Folder);
  const String File = Folder + u"talk.pptx";
  lmrtest::WriteFileBytes(UTF16ToUTF8(File), "slides");
  // The library's converted copy with three slides, and its file row (ready, no error).
  int64_t LibID = 0;
  {
    std::unique_ptr<TkvSQLDB> Lib = TlmDatabase::OpenPresentationLayout(Data + TlmDatabase::DBFileName(11), Data);
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPowerPoint);
    P->SetUID(u"LIB-TALK");
    P->SetTitle(u"Talk");
    for (int32_t I = 0; I < 3; ++I) AddSlide(P.get(), Format(u"L%d", {I}));
    LibID = TkvPresentationsLoader::PresentationToDB(FM, *Lib, P.get(), 0, 0, false, false);
    TkvSQLDB Pres(Data + TlmDatabase::DBFileName(7), false, String());
    const String Relative = AbsolutePathToRelativePath(*FM, File);
    Pres.ExecSQL(
        SQLFormat(u"INSERT INTO file_item (rowid, title, presentation_id, file_item_uid, path, filename, "
                  u"ready, error_no, pptState) VALUES (5, 'Talk', %d, 'PPT-UID', %s, 'talk.pptx', 1, 0, 2)",
                  {LibID, QuotedStr(ExtractRelativePath(Relative))}));
  }
  Open();
  AddItem(ptPresentation, u"Welcome", 1, 0);
  const int64_t Item = AddItem(ptPowerPoint, u"Talk", 1, 1);
  DB().ExecSQL(SQLFormat(u"UPDATE presentation SET ready=0, error_no=0, pptState=0 WHERE rowid=%d", {Item}));
  Refresh();
  TStringList Fields;
  Fields.Add(u"title");
  TkvDataSet Row;
  ASSERT_TRUE(DS().FillRowData(IndexOf(Item), &Fields, &Row));
  // The item's summary names the library file (the slide-show resource carries no file facts
  // of its own yet).
  {
    TkvPresentationsQuickInfoList* Info = S->PresenationInfo();
    Info->Lock();
    const int32_t At = Info->IndexOf(Item, 0, true);
    ASSERT_GE(At, 0);
    Info->Items(At)->PowerPointFileName = File;
    Info->Items(At)->PowerPointUID = u"PPT-UID";
    Info->UnLock();
  }
  ASSERT_TRUE(DS().FillRowData(IndexOf(Item), &Fields, &Row));
  EXPECT_EQ(SlidesOf(Item).size(), 3u) << "the library's slides are written";
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid=%d", {Item})), 1)
      << "in its place";
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT ready FROM presentation WHERE rowid=%d", {Item})), 1);
  // The item's node among the root's children (the list's rows are its items).
  auto TalkNode = [&]() -> TkvSelectorNode* {
    TkvSelectorRootNode* Root = DS().Data()->RootNode.get();
    const int32_t At = Root->IndexOf(Item);
    return At >= 0 ? Root->GetNodeAtIndex(At) : nullptr;
  };
  ASSERT_NE(TalkNode(), nullptr);
  EXPECT_EQ(TalkNode()->ChildCount(), 1) << "no refresh inside the paint pass";
  for (int32_t I = 0; I < 400 && (!TalkNode() || TalkNode()->ChildCount() != 3); ++I) {
    while (CheckSynchronize(0)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(TalkNode(), nullptr);
  EXPECT_EQ(TalkNode()->ChildCount(), 3) << "the posted refresh took the new rows";
}

// A PowerPoint item whose file is missing shows as ready with error 107.
TEST_F(ScheduleData, AMissingPowerPointFileGivesError107) {
  Open();
  AddItem(ptPowerPoint, u"Gone", 1, 0);
  Refresh();
  TStringList Fields;
  Fields.Add(u"error_icon");
  TkvDataSet Row;
  ASSERT_TRUE(DS().FillRowData(1, &Fields, &Row));
  EXPECT_TRUE(Row.FindField(u"$enabled")->AsBoolean());
  ASSERT_NE(S->ErrorIcon(), nullptr);
  EXPECT_TRUE(S->ErrorIcon()->Visible());
}

// --- deleting rows -------------------------------------------------------------------------

class ScheduleDelete : public ScheduleData {
 protected:
  void SetUp() override {
    ScheduleData::SetUp();
    Open();
    A = AddItem(ptPresentation, u"A", 4, 0);
    B = AddItem(ptPresentation, u"B", 3, 1);
    C = AddItem(ptPresentation, u"C", 2, 2);
    D = AddItem(ptPresentation, u"D", 1, 3);
    Refresh();
  }
  std::vector<int64_t> ItemOrder() {
    return Orders(u"SELECT order_index FROM presentation WHERE group_level=0 ORDER BY order_index");
  }
  std::vector<int64_t> SlideOrder(int64_t Item) {
    return Orders(SQLFormat(u"SELECT order_index FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}));
  }
  String RevUID(int64_t Item) {
    return DB().ExecSQLResultString(SQLFormat(u"SELECT presentation_rev_uid FROM presentation WHERE rowid=%d", {Item}));
  }
  static std::unique_ptr<TkvInt64List> ListOf(const std::vector<int64_t>& V) {
    auto L = std::make_unique<TkvInt64List>();
    for (int64_t X : V) L->Add(X);
    return L;
  }
  int64_t A = 0, B = 0, C = 0, D = 0;
};

// Items deleted with their gaps closed; a slide among them is ignored.
TEST_F(ScheduleDelete, ItemsAndTheirGaps) {
  S->SetModified(false);
  S->DeleteRows(*ListOf({C, A, SlideRow(SlidesOf(B)[0])}));
  EXPECT_EQ(Orders(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index"),
            (std::vector<int64_t>{B, D}));
  EXPECT_EQ(ItemOrder(), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(SlidesOf(B).size(), 3u) << "slides are ignored while items are deleted";
  EXPECT_TRUE(SlidesOf(A).empty());
  EXPECT_TRUE(S->Modified());
}

// Slides of one item: gaps closed, the item marked; all of an item's slides: nothing.
TEST_F(ScheduleDelete, SlidesOfOneItem) {
  const std::vector<int64_t> SA = SlidesOf(A);
  const String Before = RevUID(A);
  S->DeleteRows(*ListOf({SlideRow(SA[2]), SlideRow(SA[0])}));
  EXPECT_EQ(SlidesOf(A), (std::vector<int64_t>{SA[1], SA[3]}));
  EXPECT_EQ(SlideOrder(A), (std::vector<int64_t>{0, 1}));
  EXPECT_NE(RevUID(A), Before);

  Refresh();
  S->SetModified(false);
  const std::vector<int64_t> SC = SlidesOf(C);
  S->DeleteRows(*ListOf({SlideRow(SC[0]), SlideRow(SC[1])}));
  EXPECT_EQ(SlidesOf(C), SC) << "an item keeps at least one slide";
  EXPECT_FALSE(S->Modified());
}

// Slides of several items: each item apart keeps a slide, is renumbered and marked; an item
// whose every slide is selected is left whole.
TEST_F(ScheduleDelete, SlidesOfSeveralItemsAreGroupedByItem) {
  const std::vector<int64_t> SA = SlidesOf(A), SB = SlidesOf(B), SC = SlidesOf(C);
  const String RevA = RevUID(A), RevB = RevUID(B), RevC = RevUID(C);
  S->DeleteRows(
      *ListOf({SlideRow(SA[1]), SlideRow(SB[0]), SlideRow(SA[3]), SlideRow(SB[2]), SlideRow(SC[0]), SlideRow(SC[1])}));
  EXPECT_EQ(SlidesOf(A), (std::vector<int64_t>{SA[0], SA[2]}));
  EXPECT_EQ(SlideOrder(A), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(SlidesOf(B), (std::vector<int64_t>{SB[1]}));
  EXPECT_EQ(SlideOrder(B), (std::vector<int64_t>{0}));
  EXPECT_EQ(SlidesOf(C), SC);
  EXPECT_NE(RevUID(A), RevA);
  EXPECT_NE(RevUID(B), RevB);
  EXPECT_EQ(RevUID(C), RevC);
  Refresh();
  EXPECT_EQ(S->PresentationCount(), 4) << "no item was left without slides";
}

// Failing the Nth write of a delete rolls all of it back and passes the failure on.
TEST_F(ScheduleDelete, FailingTheNthWriteDeletesNothing) {
  const std::vector<int64_t> SA = SlidesOf(A), SB = SlidesOf(B);
  const struct {
    const char* Name;
    std::vector<int64_t> Rows;
    const char16_t* Trigger;
    int64_t Target;  // the row whose write fails
  } Cases[] = {
      {"the second item's delete", {A, B}, u"BEFORE DELETE ON presentation WHEN old.rowid=%d", B},
      {"the gap closing", {A, B}, u"BEFORE UPDATE OF order_index ON presentation WHEN old.rowid=%d", D},
      {"the second item's slides",
       {SlideRow(SA[0]), SlideRow(SB[0])},
       u"BEFORE DELETE ON slide WHEN old.rowid=%d",
       SB[0]},
  };
  for (const auto& Cs : Cases) {
    SCOPED_TRACE(Cs.Name);
    DB().ExecSQL(SQLFormat(u"CREATE TRIGGER fail_write %s BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                           {SQLFormat(Cs.Trigger, {Cs.Target})}));
    S->SetModified(false);
    EXPECT_ANY_THROW(S->DeleteRows(*ListOf(Cs.Rows)));
    DB().ExecSQL(u"DROP TRIGGER fail_write");
    EXPECT_EQ(DB().TransCount(), 0);
    EXPECT_EQ(Orders(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index"),
              (std::vector<int64_t>{A, B, C, D}));
    EXPECT_EQ(ItemOrder(), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(SlidesOf(A), SA);
    EXPECT_EQ(SlidesOf(B), SB);
    EXPECT_FALSE(S->Modified());
  }
}

}  // namespace
