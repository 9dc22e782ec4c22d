// The strip across threads: the main thread edits items (new hashes), adds and removes items
// and rebuilds the item frames, while the schedule list refreshes on its refresh thread, the
// item lists run background passes on theirs and the thumbnail handles render the slides the
// painted lists ask for on the builder's threads.
#include "LMframe.ContiguousSelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.SQLDB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "ScheduleProfileSupport.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestScene.h"

namespace {

TEST(ContiguousStripThreads, RebuildsBesideRefreshesAndThumbnailRenders) {
  TlmFileMgr* FM = nullptr;
  ASSERT_NO_FATAL_FAILURE(schedtest::OpenScheduleProfile(FM, {0, 2, 3, 7, 11}, true));
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  {
    lmrtest::TTestScene Scene;
    auto S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 600);
    S->SetThumbnailBuilder(Builder.get());
    ASSERT_TRUE(S->CreateNewSchedule());
    TkvSQLDB& DB = *S->DataSourceSchedule()->DB();
    int32_t UID = 0;
    auto AddItem = [&](int32_t Order) {
      auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
      P->SetUID(Format(u"ITEM-%d", {++UID}));
      P->SetRevUID(u"REV");
      P->SetTitle(Format(u"Item %d", {UID}));
      for (int32_t I = 0; I < 3; ++I) lmrtest::AddSlide(P.get(), Format(u"S%d-%d", {UID, I}));
      return TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, Order, false, true);
    };
    std::vector<int64_t> Items;
    for (int32_t I = 0; I < 5; ++I) Items.push_back(AddItem(I));
    S->RefreshDataInline(nullptr);
    auto Strip = std::unique_ptr<TFrame_ContiguousSelector>(TFrame_ContiguousSelector::Create(nullptr));
    Strip->SetParent(&Scene);
    Strip->SetBounds(0, 0, 420, 700);
    Strip->SetUserZoom(0);
    Strip->SetScheduleSelector(S.get());
    ASSERT_EQ(Strip->ItemCount(), 5);
    TBitmap Target(420, 700);
    auto Paint = [&] {
      Scene.Canvas = Target.Canvas();
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.UpdateRects = {TRectF(0, 0, 420, 700)};
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
    };
    for (int32_t Round = 0; Round < 40; ++Round) {
      SCOPED_TRACE(Round);
      const int64_t Item = Items[size_t(Round) % Items.size()];
      DB.ExecSQL(
          SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=thumbnail_desired_rev+1 WHERE rowid=%d", {Item}));
      if (Round % 7 == 3) {
        // An item goes and a new one comes: frames are freed while their handles may render.
        TkvInt64List Gone;
        Gone.Add(Items.front());
        S->DeleteRows(Gone);
        Items.erase(Items.begin());
        Items.push_back(AddItem(int32_t(Items.size())));
      }
      // The schedule list's own refresh thread, and a background pass of every item list.
      S->RefreshData();
      for (int32_t I = 0; I < Strip->ItemCount(); ++I) Strip->GetItems(I)->SlideSelectorSchedule->RefreshData();
      Paint();
      while (CheckSynchronize(0)) {
      }
      S->RefreshDataInline(nullptr);
      Strip->UpdateList();
      ASSERT_EQ(Strip->ItemCount(), int32_t(Items.size()));
      for (int32_t I = 0; I < Strip->ItemCount(); ++I) {
        EXPECT_EQ(Strip->GetItems(I)->PresRowID(), Items[size_t(I)]);
        EXPECT_EQ(Strip->GetItems(I)->SlideSelectorSchedule->GetCount(), 3);
      }
    }
    Strip.reset();
    S.reset();
    Scene.DeleteChildren();
  }
  Builder.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
