// The schedule slide list on a new schedule whose items are written through the loader: the
// rows of an item (its slides, a childless item alone, a missing item none), the slide row ids
// behind them also below an expanded item, the unchanged pair that costs nothing, a background
// pass that keeps the rows, and the summaries read through the schedule list.
#include "LMctrl.SlideSelector.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "ScheduleProfileSupport.h"
#include "System.SysUtils.h"

namespace {

using Source = TkvDataSourceSchedule;

class ScheduleSlideList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(schedtest::OpenScheduleProfile(FM, {0, 2, 3, 7, 11}, true));
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 600);
    ASSERT_TRUE(S->CreateNewSchedule());
    L = std::make_unique<TkvSlideSelectorSchedule>(nullptr);
    L->SetBounds(0, 0, 400, 300);
    L->InitSelector();
    L->SetScheduleSelector(S.get());
  }
  void TearDown() override {
    L.reset();
    S.reset();
  }
  TkvSQLDB& DB() { return *S->DataSourceSchedule()->DB(); }

  int64_t AddItem(TkvPresentationType Type, int32_t Slides, int32_t OrderIndex) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(Format(u"ITEM-%d", {++FUID}));
    P->SetRevUID(u"REV");
    P->SetTitle(Format(u"Item %d", {FUID}));
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"S%d-%d", {FUID, I}));
    return TkvPresentationsLoader::PresentationToDB(FM, DB(), P.get(), 0, OrderIndex, false, true);
  }
  std::vector<int64_t> SlidesOf(int64_t Item) {
    TkvInt64List Ids;
    DB().ExecSQLWithIntArray(
        SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}), Ids, false,
        slaCopy);
    std::vector<int64_t> V;
    for (int32_t I = 0; I < Ids.Count(); ++I) V.push_back(static_cast<int64_t>(Ids.Items()[I]));
    return V;
  }
  String Hash(int64_t Item) { return TkvPresentationsLoader::PresDBToHash(DB(), Item); }
  std::vector<int64_t> Rows() {
    std::vector<int64_t> V;
    for (int32_t I = 1; I <= L->GetCount(); ++I) V.push_back(L->DataSource()->GetRowID(I));
    return V;
  }
  static int64_t SlideRow(int64_t DBRowID) { return Source::DBRowIDToRowID(DBRowID, 1); }

  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvScheduleSelector> S;
  std::unique_ptr<TkvSlideSelectorSchedule> L;
  int32_t FUID = 0;
};

TEST_F(ScheduleSlideList, DefaultsOfTheList) {
  EXPECT_EQ(L->EditorMode(), emPartial);
  EXPECT_TRUE(L->NoSelectionValid());
  EXPECT_TRUE(L->DragDropNoSelect());
  EXPECT_FALSE(L->IconCentering());
  EXPECT_TRUE(L->IconSpreadPadding());
  EXPECT_TRUE(L->MultiSelect());
}

// The rows of each kind of item, and the slide row ids behind them, with the song above
// expanded in the schedule list (its slides then come before the items below it in the
// visible rows).
TEST_F(ScheduleSlideList, RowsAndSlideRowIDsOfEachItem) {
  const int64_t Song = AddItem(ptSong, 3, 0);
  const int64_t Video = AddItem(ptVideo, 1, 1);
  const int64_t Talk = AddItem(ptPresentation, 2, 2);
  S->RefreshDataInline(nullptr);
  S->ExpandAllItems();
  const std::vector<int64_t> SongSlides = SlidesOf(Song), TalkSlides = SlidesOf(Talk);
  ASSERT_EQ(SongSlides.size(), 3u);
  ASSERT_EQ(TalkSlides.size(), 2u);
  const struct {
    const char* Name;
    int64_t Item;
    std::vector<int64_t> Rows;
    int64_t Slide1, Slide2;  // SlideNumToRowID(1), (2)
  } Cases[] = {
      {"song",
       Song,
       {SlideRow(SongSlides[0]), SlideRow(SongSlides[1]), SlideRow(SongSlides[2])},
       SongSlides[0],
       SongSlides[1]},
      {"media item: itself", Video, {Video}, 0, 0},
      {"below an expanded item",
       Talk,
       {SlideRow(TalkSlides[0]), SlideRow(TalkSlides[1])},
       TalkSlides[0],
       TalkSlides[1]},
      {"missing item", 9999, {}, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    L->Refresh(C.Item, C.Item == 9999 ? String(u"x") : Hash(C.Item));
    EXPECT_EQ(L->PresRowID(), C.Item);
    EXPECT_EQ(Rows(), C.Rows);
    EXPECT_EQ(L->SlideNumToRowID(1), C.Slide1);
    EXPECT_EQ(L->SlideNumToRowID(2), C.Slide2);
  }
  // The summaries come from the schedule list: the song's second slide row.
  L->Refresh(Song, Hash(Song));
  const std::unique_ptr<TkvPresentationsQuickInfo> Q = L->DataSourceSlideSchedule()->GetQuickInfo(2);
  ASSERT_NE(Q, nullptr);
}

// The same pair keeps rows and selection even when the tree behind them changed; a new hash
// reloads at once.
TEST_F(ScheduleSlideList, TheSamePairCostsNothing) {
  const int64_t Song = AddItem(ptSong, 3, 0);
  S->RefreshDataInline(nullptr);
  const String H = Hash(Song);
  L->Refresh(Song, H);
  ASSERT_EQ(L->GetCount(), 3);
  L->SetSelectedIndex(2);
  ASSERT_EQ(L->SelectedCount(), 1);
  // A slide added behind the list's back: the unchanged pair does not look.
  DB().ExecSQL(SQLFormat(u"DELETE FROM slide WHERE rowid=%d", {SlidesOf(Song)[2]}));
  S->RefreshDataInline(nullptr);
  L->Refresh(Song, H);
  EXPECT_EQ(L->GetCount(), 3);
  EXPECT_EQ(L->SelectedIndex(), 2);
  EXPECT_EQ(L->SelectedCount(), 1);
  L->Refresh(Song, Hash(Song) + u"*");
  EXPECT_EQ(L->GetCount(), 2);
}

// A pass on another thread copies the rows shown now, whatever the schedule's tree holds.
TEST_F(ScheduleSlideList, ABackgroundRefreshNeverChangesTheRows) {
  const int64_t Song = AddItem(ptSong, 3, 0);
  S->RefreshDataInline(nullptr);
  L->Refresh(Song, Hash(Song));
  const std::vector<int64_t> Before = Rows();
  ASSERT_EQ(Before.size(), 3u);
  DB().ExecSQL(SQLFormat(u"DELETE FROM slide WHERE rowid=%d", {SlidesOf(Song)[0]}));
  S->RefreshDataInline(nullptr);
  TkvDataSourceData New(L->DataSource(), false);
  std::thread Worker([&] {
    L->DataSourceSlideSchedule()->LoadDataOnThread(nullptr, TkvSelectorRefreshOptions{sroData}, String(), 0, &New);
  });
  Worker.join();
  std::vector<int64_t> Got;
  for (int32_t I = 0; I < New.BaseIDs->Count(); ++I) Got.push_back(static_cast<int64_t>(New.BaseIDs->Items()[I]));
  EXPECT_EQ(Got, Before);
  EXPECT_EQ(New.VisibleIDs->Count(), 3);
  // The list's own background refresh: the rows stay.
  L->RefreshData();
  ASSERT_TRUE(L->DataSource()->WaitRefreshIdle());
  CheckSynchronize();
  EXPECT_EQ(Rows(), Before);
}

// Closing the schedule forgets nothing the list shows but leaves it with no rows to read;
// a freed schedule list is forgotten.
TEST_F(ScheduleSlideList, ClosingAndFreeingTheScheduleList) {
  const int64_t Song = AddItem(ptSong, 2, 0);
  S->RefreshDataInline(nullptr);
  L->Refresh(Song, Hash(Song));
  ASSERT_EQ(L->GetCount(), 2);
  ASSERT_TRUE(S->CloseSchedule());
  EXPECT_EQ(L->SlideNumToRowID(1), 0);
  EXPECT_FALSE(L->DataSourceSlideSchedule()->GetQuickInfo(1));
  S.reset();
  EXPECT_EQ(L->ScheduleSelector(), nullptr);
  EXPECT_EQ(L->PresRowID(), 0);
}

}  // namespace
