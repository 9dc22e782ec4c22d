// The show controller under load: go-live bursts from the main thread and another thread
// against the prepare thread's passes and the render thread's TryLock, on a master with two
// children that share its lock and are prepared by its pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
#include "../model/ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;

TkvPresentation* ShowOf(TkvShowController& SC, int N) {
  TkvShowControllerLock L(&SC);
  TkvPresentation* P = SC.PresentationList()->CreatePresentation(ptPresentation);
  for (int I = 0; I < N; ++I) {
    auto* S = new TkvSlide(P->SlideList());
    P->SlideList()->Add(S);
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
    E->BackgroundPainter()->SetResource(new TTestMediaResource(rtImage, String(u"s") + char16_t(u'a' + I)));
    E->AddMasterOverride(mofBackground, false);
  }
  P->SetCurrentSlideNum(1);
  return P;
}

class ShowControllerStress : public rendertest::RendererTest {};

TEST_F(ShowControllerStress, GoLiveBurstsAgainstThePrepareAndRenderThreads) {
  auto R = MakeRenderer(dmLive, 32, 24);
  auto Presents = CountPresents(*R);
  // Declared first, it waits at the end until the collector has freed what the controllers'
  // ends handed it.
  lmrtest::TCollectorDrain Drain;
  TkvShowController Master, Alt, FoldBack;
  Master.SetDisplayMode(dmLive);
  Alt.SetDisplayMode(dmLive);
  Alt.SetDisplayType(dtAltOutput);
  FoldBack.SetDisplayMode(dmFoldBack);
  FoldBack.SetDisplayType(dtFoldBack);
  Master.SetRenderer(R.get());
  Alt.SetRenderer(R.get());
  FoldBack.SetRenderer(R.get());
  Alt.SetMasterShowController(&Master);
  FoldBack.SetMasterShowController(&Master);
  TkvPresentation* P = ShowOf(Master, 4);
  TkvPresentation* Q = ShowOf(Master, 2);

  constexpr int Rounds = 150;
  std::atomic<bool> Stop{false};
  std::thread Painter([&] {
    while (!Stop) {
      R->PaintThread();
      Master.SlidePrepared(nullptr);
      FoldBack.UpdateFoldBackDurationLeft(7);
      std::this_thread::yield();
    }
  });
  std::thread Other([&] {
    for (int I = 0; I < Rounds && !Stop; ++I) Master.GoLive(lsSlide, Q->SlideList()->Items(I % 2), false, true);
  });
  TkvSlide* Last = nullptr;
  for (int I = 0; I < Rounds; ++I) {
    Last = P->SlideList()->Items(I % 4);
    // As the main window does it: the children record, the master's pass prepares them.
    Master.Children().GoLiveLow(lsSlide, Last, false, false);
    Master.GoLive(I % 7 == 0 ? lsNextPresentation : lsSlide, Last, false, true);
    CheckSynchronize(0);
  }
  Other.join();
  Master.GoLive(lsSlide, Last, false, true);
  EXPECT_TRUE(lmrtest::PumpUntil(
      [&] {
        TkvShowControllerLock L(&Master);
        return Master.PaintSlide() == Last && !Master.InThreadPrepareSlide();
      },
      std::chrono::seconds(60)));
  Stop = true;
  Painter.join();
  // The renderer still presents afterwards.
  const int32_t Before = Presents->load();
  R->Paint();
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Presents->load() > Before; }, std::chrono::seconds(20)));
  R->Lock();
  R->UnLock();
  EXPECT_TRUE(R->DXResult());
  Alt.SetMasterShowController(nullptr);
  FoldBack.SetMasterShowController(nullptr);
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
