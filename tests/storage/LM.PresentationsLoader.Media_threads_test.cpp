// Slides inserted across two show controllers from two threads at once, each into the other's
// presentation, while a third thread keeps taking and giving back each controller's lock: the
// pair lock takes both controllers together, so nobody waits for one while holding the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "TestShowController.h"

namespace {

class TListController : public lmrtest::TTestShowController {
 public:
  TListController() { FPresentationList = new TkvPresentationList(this); }
  ~TListController() override { delete FPresentationList; }
};

TkvPresentation* MakePresentation(TListController& C, int32_t Slides) {
  TkvShowControllerLock L(&C);
  TkvPresentation* P = C.PresentationList()->CreatePresentation(ptPresentation);
  for (int32_t I = 0; I < Slides; ++I) P->CreateSlide();
  return P;
}

TEST(LoaderMediaThreads, CrossInsertsUnderThePairLockNeitherDeadlockNorRace) {
  InitPresentationsLoader();
  constexpr int32_t Rounds = 40;
  TListController C1, C2;
  TkvPresentation* Dst1 = MakePresentation(C1, 1);
  TkvPresentation* Src1 = MakePresentation(C1, 2);
  TkvPresentation* Dst2 = MakePresentation(C2, 1);
  TkvPresentation* Src2 = MakePresentation(C2, 3);

  std::atomic<bool> Done{false};
  std::atomic<int32_t> Holds{0};
  std::thread Holder([&] {
    while (!Done.load()) {
      for (TListController* C : {&C1, &C2}) {
        C->Lock();
        std::this_thread::yield();
        C->UnLock();
        Holds.fetch_add(1);
      }
    }
  });
  // Into controller 1's presentation from controller 2's, and the other way round.
  auto Inserter = [&](TkvPresentation* Src, TkvPresentation* Dst) {
    return std::async(std::launch::async, [Src, Dst] {
      for (int32_t I = 0; I < Rounds; ++I) {
        int32_t Index = I % 2 == 0 ? 0 : 1000;
        TkvPresentationsLoaderOps::AddPresentationAtIndex(Src, Dst, Index, false);
      }
    });
  };
  std::future<void> A = Inserter(Src2, Dst1);
  std::future<void> B = Inserter(Src1, Dst2);
  for (std::future<void>* F : {&A, &B}) {
    if (F->wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "the inserts did not finish: a deadlock";
      std::_Exit(1);
    }
    F->get();
  }
  Done = true;
  Holder.join();
  EXPECT_GT(Holds.load(), 0);
  TkvShowControllerLock L1(&C1);
  TkvShowControllerLock L2(&C2);
  EXPECT_EQ(Dst1->SlideCount(), 1 + Rounds * 3);
  EXPECT_EQ(Dst2->SlideCount(), 1 + Rounds * 2);
  EXPECT_EQ(Src1->SlideCount(), 2);
  EXPECT_EQ(Src2->SlideCount(), 3);
}

}  // namespace
