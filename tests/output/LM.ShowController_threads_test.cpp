// The show controller under load: go-live bursts from the main thread and another thread
// against the prepare thread's passes and the render thread's TryLock, on a master with two
// children that share its lock and are prepared by its pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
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
  // The test keeps its two presentations and sends their slides from two threads, so none may
  // be left for deletion when another takes its place.
  for (TkvShowController* C : {&Master, &Alt, &FoldBack}) C->SetAutoCleanup(false);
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
        // Handed to the paint state, or already taken over from there by a frame.
        return (Master.PaintSlide() == Last || Master.ActiveSlide() == Last) && !Master.InThreadPrepareSlide();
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

// Presentations handed over between two controllers in both directions at once, and copied
// from one into the other, while each controller goes live with a presentation of its own
// through its prepare and render threads: the pair of locks is always taken together, so no
// hand-over deadlocks, and every presentation ends in exactly one list, owned by it.
TEST_F(ShowControllerStress, HandOversBetweenTwoLiveControllers) {
  auto RA = MakeRenderer(dmLive, 32, 24);
  auto RB = MakeRenderer(dmLive, 32, 24);
  lmrtest::TCollectorDrain Drain;
  TkvShowController A, B;
  for (auto [SC, R] : {std::pair{&A, RA.get()}, std::pair{&B, RB.get()}}) {
    SC->SetDisplayMode(dmLive);
    SC->SetRenderer(R);
  }
  // The first presentation of each stays and is shown; the others travel.
  TkvPresentation* ShownA = ShowOf(A, 2);
  TkvPresentation* ShownB = ShowOf(B, 2);
  for (int I = 0; I < 3; ++I) {
    ShowOf(A, 1);
    ShowOf(B, 1);
  }
  // The last presentation of From, when it has more than the one it shows.
  auto Traveller = [](TkvShowController& From) -> TkvPresentation* {
    TkvShowControllerLock L(&From);
    const int32_t N = From.PresentationCount();
    return N > 1 ? From.GetPresentation(N - 1) : nullptr;
  };
  constexpr int Rounds = 200;
  std::atomic<int> Copies{0};
  std::atomic<bool> Stop{false};
  std::thread ToA([&] {
    for (int I = 0; I < Rounds; ++I)
      if (TkvPresentation* P = Traveller(B)) A.TakePresentation(P);
  });
  std::thread ToB([&] {
    for (int I = 0; I < Rounds; ++I)
      if (TkvPresentation* P = Traveller(A)) B.TakePresentation(P);
  });
  std::thread Copier([&] {
    for (int I = 0; I < Rounds / 10; ++I) {
      A.AddPresentation(ShownB);
      Copies.fetch_add(1);
    }
  });
  std::thread Live([&] {
    for (int I = 0; !Stop; ++I) {
      A.GoLive(lsSlide, ShownA->SlideList()->Items(I % 2), false, true);
      B.GoLive(lsSlide, ShownB->SlideList()->Items(I % 2), false, true);
      RA->PaintThread();
      RB->PaintThread();
      std::this_thread::yield();
    }
  });
  ToA.join();
  ToB.join();
  Copier.join();
  Stop = true;
  Live.join();

  TkvShowControllerPair Both = LockShowControllers(&A, &B);
  EXPECT_EQ(A.PresentationCount() + B.PresentationCount(), 8 + Copies.load());
  for (TkvShowController* SC : {&A, &B})
    for (int32_t I = 0; I < SC->PresentationCount(); ++I) {
      TkvPresentation* P = SC->GetPresentation(I);
      EXPECT_EQ(P->ShowController(), SC);
      TkvShowController* Other = SC == &A ? &B : &A;
      for (int32_t J = 0; J < Other->PresentationCount(); ++J) EXPECT_NE(Other->GetPresentation(J), P);
    }
  EXPECT_EQ(A.GetPresentation(0), ShownA);
  EXPECT_EQ(B.GetPresentation(0), ShownB);
  UnLockShowControllers(Both);
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

// Threads raise and lower the controller's animation while the main thread moves it between
// two renderers: the count goes along whole, so at the end only the renderer it is on animates,
// for the one start still held, and nothing once that stops.
TEST_F(ShowControllerStress, TheAnimationCountMovesWholeWhileThreadsRaiseAndLowerIt) {
  auto A = MakeRenderer(dmLive, 16, 16);
  auto B = MakeRenderer(dmLive, 16, 16);
  TkvShowController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(A.get());
  SC.StartAnimation();  // held throughout
  constexpr int Workers = 6;
  std::atomic<int> Started{0};
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Threads;
  for (int W = 0; W < Workers; ++W)
    Threads.emplace_back([&] {
      Started.fetch_add(1);
      while (!Stop.load()) {
        SC.StartAnimation();
        SC.StopAnimation();
      }
    });
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Started.load() == Workers; }));
  for (int I = 0; I < 400; ++I) SC.SetRenderer(I % 2 == 0 ? B.get() : A.get());
  Stop = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(SC.Renderer(), A.get());
  EXPECT_EQ(A->AnimationCount(), 1);
  EXPECT_EQ(B->AnimationCount(), 0);
  SC.StopAnimation();
  EXPECT_EQ(A->AnimationCount(), 0);
  EXPECT_EQ(B->AnimationCount(), 0);
  SC.SetRenderer(nullptr);
}

}  // namespace
