// Two schedule lists copied into each other from two threads at once, while a third thread
// refreshes one of them from a presentation its controller's prepare thread works on: the
// paired lock never waits while holding one list, so no pair of copies deadlocks, and every
// copy sees a whole list.
#include "LM.PresentationsQuickInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"

TEST(QuickInfoThreads, CrossedAssignsAgainstARefresh) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  P->Setdbid(1);
  for (int32_t I = 0; I < 3; ++I) {
    TkvSlide* S = lmrtest::AddSlide(P);
    S->SetRowID(100 + I);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
    dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())->SetPlainText(u"slide " + IntToStr(I));
  }
  TkvPresentationsQuickInfoList A, B;
  A.AddPresentation(P);
  B.AddPresentation(P);
  B.AddPresentation(P);

  std::atomic<bool> Whole{true};
  auto Check = [&](TkvPresentationsQuickInfoList& L) {
    L.Lock();
    if (L.Count() != 4 || L.IndexOf(1, 0, true) != 0 || L.IndexOf(102, 0, false) != 3) Whole = false;
    L.UnLock();
  };
  constexpr int Rounds = 400;
  // The controller's own threads hold its lock now and then, as they do while a slide is live.
  SC.OnPrepare = [] {};
  std::thread AB([&] {
    for (int I = 0; I < Rounds; ++I) {
      A.Assign(&B);
      Check(A);
    }
  });
  std::thread BA([&] {
    for (int I = 0; I < Rounds; ++I) {
      B.Assign(&A);
      Check(B);
    }
  });
  std::thread Refresh([&] {
    for (int I = 0; I < Rounds / 4; ++I) {
      A.AddPresentation(P);
      ASSERT_TRUE(SC.PrepareOnce());
    }
  });
  AB.join();
  BA.join();
  Refresh.join();
  EXPECT_TRUE(Whole.load()) << "a copy saw a list half emptied or half filled";
  EXPECT_EQ(A.Count(), 4);
  EXPECT_EQ(B.Count(), 4);
}
