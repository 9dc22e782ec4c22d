// The schedule list's data source across threads: renders on a thumbnail thread while the
// main thread replaces the themes and forgets the item last loaded for rendering; refreshes on
// the list's refresh thread while the main thread edits titles and notes through the same
// connection.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideThumbnailBuilder.h"
#include "ScheduleProfileSupport.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

using lmrtest::AddSlide;

class ScheduleDataThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(schedtest::OpenScheduleProfile(FM, {0, 2, 3, 11}, false));
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*FM);
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 600);
    S->SetThumbnailBuilder(Builder.get());
    ASSERT_TRUE(S->CreateNewSchedule());
    for (int32_t I = 0; I < 4; ++I) Items.push_back(AddItem(I));
    S->RefreshDataInline(nullptr);
    S->ExpandAllItems();
  }
  void TearDown() override {
    S.reset();
    Builder.reset();
  }
  int64_t AddItem(int32_t Order) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    P->SetUID(Format(u"ITEM-%d", {Order}));
    P->SetRevUID(u"REV");
    P->SetTitle(Format(u"Item %d", {Order}));
    for (int32_t I = 0; I < 3; ++I) AddSlide(P.get(), Format(u"S%d-%d", {Order, I}));
    return TkvPresentationsLoader::PresentationToDB(FM, *S->DataSourceSchedule()->DB(), P.get(), 0, Order, false, true);
  }
  static void Pump() {
    while (CheckSynchronize(0)) {
    }
  }

  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
  std::unique_ptr<TkvScheduleSelector> S;
  std::vector<int64_t> Items;
};

// A thread renders slide after slide as the thumbnail thread does, while the main thread
// replaces the list's themes (which forgets the item last loaded) and forgets it directly.
TEST_F(ScheduleDataThreads, RendersBesideThemeChangesAndHashClears) {
  TkvDataSourceSchedule& DS = *S->DataSourceSchedule();
  TkvSQLDB& DB = *DS.DB();
  std::vector<std::pair<int64_t, int64_t>> Slides;  // item, slide
  for (int64_t Item : Items) {
    TkvInt64List L;
    DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d", {Item}), L, false, slaCopy);
    for (int32_t I = 0; I < L.Count(); ++I) Slides.push_back({Item, static_cast<int64_t>(L.Items()[I])});
  }
  int32_t W = 0, H = 0;
  S->GetThumbnailSize(W, H);
  std::atomic<bool> Stop{false};
  std::atomic<int32_t> Pictures{0};
  std::thread Renderer([&] {
    for (int32_t Round = 0; Round < 3 && !Stop.load(); ++Round)
      for (const auto& [Item, Slide] : Slides) {
        std::unique_ptr<TkvSlideThumbnailInfo> Info(DS.ThumbnailBuilder()->CreateThumbnailInfo(
            *DS.ThreadDB(), TkvDataSourceSchedule::DBRowIDToRowID(Slide, 1), Item, Slide, H));
        DS.OnThreadBuildImage(DS.ThumbnailBuilder(), Info.get(), W, H);
        if (Info->HasImage()) ++Pictures;
      }
    Stop.store(true);
  });
  auto Theme = std::make_unique<TkvPresentation>(nullptr, ptTheme);
  AddSlide(Theme.get(), u"THEME");
  int32_t Changes = 0;
  while (!Stop.load()) {
    S->SetGlobals(Theme.get(), nullptr, nullptr, nullptr);
    DS.ClearLastPresHash();
    Pump();
    ++Changes;
  }
  Renderer.join();
  EXPECT_GT(Changes, 0);
  EXPECT_GT(Pictures.load(), 0);
}

// The list refreshes on its refresh thread while the main thread edits the items' titles and
// notes on the same connection; every edit lands and the last refresh shows every item.
TEST_F(ScheduleDataThreads, RefreshesDuringEditsOnTheSharedConnection) {
  TkvDataSourceSchedule& DS = *S->DataSourceSchedule();
  TStringList Fields;
  Fields.Add(u"title");
  Fields.Add(u"notes");
  for (int32_t Round = 0; Round < 20; ++Round) {
    S->RefreshData();
    for (size_t K = 0; K < Items.size(); ++K) {
      const int32_t Index = DS.GetIndex(Items[K]);
      if (Index <= 0) continue;
      TkvDataSet Row;
      ASSERT_TRUE(DS.FillRowData(Index, &Fields, &Row));
      Row.ClearModified();
      Row.FindField(u"title")->SetAsString(Format(u"Item %d round %d", {int32_t(K), Round}));
      Row.FindField(u"notes")->SetAsString(Format(u"Notes %d", {Round}));
      ASSERT_TRUE(DS.SaveRowData(&Row, Items[K]));
    }
    Pump();
  }
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(S->PresentationCount(), int32_t(Items.size()));
  for (size_t K = 0; K < Items.size(); ++K)
    EXPECT_EQ(DS.DB()->ExecSQLResultString(SQLFormat(u"SELECT title FROM presentation WHERE rowid=%d", {Items[K]})),
              Format(u"Item %d round 19", {int32_t(K)}));
}

}  // namespace
