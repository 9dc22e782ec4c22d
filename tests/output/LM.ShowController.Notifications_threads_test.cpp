// The show controller's notifications under load: workers report run-time data changes and
// show changes while the main thread opens and closes change brackets and sends slides live,
// and the render thread paints with the controller locked. The events reach only the main
// thread, the change messages stay one of each kind, and nothing is lost at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;

class ShowControllerNotifyStress : public rendertest::RendererTest {};

TEST_F(ShowControllerNotifyStress, WorkersReportWhileTheMainThreadChangesAndTheRenderThreadPaints) {
  auto R = MakeRenderer(dmLive, 32, 24);
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(R.get());
  TkvPresentation* P;
  std::vector<TkvSlideElement*> Media;
  {
    TkvShowControllerLock L(&SC);
    P = SC.PresentationList()->CreatePresentation(ptPresentation);
    for (int I = 0; I < 3; ++I) {
      TkvSlide* S = lmrtest::AddSlide(P);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
      E->ForegroundPainter()->SetResource(new TTestMediaResource(rtVideo, String(u"clip ") + char16_t(u'a' + I)));
      E->AddMasterOverride(mofForeground, false);
      Media.push_back(E);
    }
    P->SetCurrentSlideNum(1);
  }
  const std::thread::id Main = std::this_thread::get_id();
  std::atomic<int32_t> Changes{0}, Hot{0}, Selections{0}, OffMain{0};
  auto Count = [&](std::atomic<int32_t>& N) {
    return [&N, &OffMain, Main](TObject*) {
      N.fetch_add(1);
      if (std::this_thread::get_id() != Main) OffMain.fetch_add(1);
    };
  };
  SC.OnChange = Count(Changes);
  SC.OnChangeHot = Count(Hot);
  SC.OnSelectionChange = Count(Selections);

  // Each slide is live once so that its medium has run-time data.
  for (int I = 0; I < 3; ++I) {
    TkvSlide* S = P->SlideList()->Items(I);
    SC.GoLive(lsSlide, S, false, true);
    ASSERT_TRUE(lmrtest::PumpUntil([&] {
      TkvShowControllerLock L(&SC);
      // Prepared, then taken over by a frame or still waiting for one.
      return (SC.PaintSlide() == S || SC.ActiveSlide() == S) && !SC.InThreadPrepareSlide();
    }));
  }

  constexpr int Rounds = 200;
  std::atomic<bool> Stop{false};
  std::thread Painter([&] {
    while (!Stop) {
      R->PaintThread();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> Workers;
  for (int W = 0; W < 2; ++W)
    Workers.emplace_back([&, W] {
      for (int I = 0; I < Rounds; ++I) {
        // The data marks its change under the lock and reports it outside, as a player's
        // thread does.
        {
          TkvShowControllerLock L(&SC);
          if (TkvShowResourceData* Data = Media[size_t((I + W) % 3)]->ForegroundPainter()->ResourceData())
            Data->AddResFlags({(I % 2) ? cfChanged : cfInvalidate});
        }
        SC.ResourceDataChanged(nullptr, {});
        SC.ShowChanged();
        if (I % 10 == 0) SC.SelectionChanged();
        std::this_thread::yield();
      }
    });
  for (int I = 0; I < Rounds; ++I) {
    SC.ChangeBegin();
    SC.GoLive(lsSlide, P->SlideList()->Items(I % 3), false, true);
    CheckSynchronize(0);
    SC.ChangeEnd();
    CheckSynchronize(0);
  }
  for (std::thread& T : Workers) T.join();
  Stop = true;
  Painter.join();
  // Afterwards a worker's change inside a bracket is heard hot, and once when it closes.
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
  const int32_t HotBefore = Hot.load(), Before = Changes.load();
  SC.ChangeBegin();
  std::thread([&] { SC.ShowChanged(); }).join();
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Hot.load() > HotBefore; }));
  EXPECT_EQ(Changes.load(), Before);
  SC.ChangeEnd();
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Changes.load() == Before + 1; }));
  EXPECT_GT(Selections.load(), 0);
  EXPECT_EQ(OffMain.load(), 0);
  // Nothing is pending once the main thread has run.
  SC.Lock();
  EXPECT_TRUE(SC.ResourceDataList()->ResourceChangedDelay({}).Empty());
  SC.UnLock();
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
