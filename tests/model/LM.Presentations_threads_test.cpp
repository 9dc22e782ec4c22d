#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "KV.UndoStack.h"
#include "TestShowController.h"

namespace {

using lmrtest::TTestShowController;

class TModelController : public TTestShowController {
 public:
  TModelController() { FPresentationList = new TkvPresentationList(this); }
  ~TModelController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

TkvSlide* AddSlide(TkvPresentation* P) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  return S;
}

// The prepare thread's walk: under the controller's lock every slide and element is visited
// and the slide it settles on is made the paint state's, as the renderer does.
TEST(PresentationsThreads, APrepareThreadWalksSlidesWhileTheMainThreadEdits) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  for (int I = 0; I < 3; ++I) AddSlide(P)->InitUndoStackInfo(Stack);

  constexpr int Rounds = 300;
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Walks{0};
  std::set<int64_t> Stamps;
  std::thread Prepare([&] {
    while (!Stop.load()) {
      SC.Lock();
      int64_t Elements = 0;
      TkvSlide* Last = nullptr;
      for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
        TkvSlide* S = P->SlideList()->Items(I);
        for (int32_t E = 0; E < S->ElementCount(); ++E) Elements += S->Elements(E)->UID().size();
        Stamps.insert(S->LayoutRev());
        Last = S;
      }
      SC.FPaintState->SetSlide(Last);
      SC.UnLock();
      EXPECT_GT(Elements, 0);
      // Revision stamps are read without the lock too (the thumbnail builder does).
      Stamps.insert(P->LayoutRev());
      Walks.fetch_add(1);
    }
  });

  for (int R = 0; R < Rounds; ++R) {
    P->Lock();
    TkvSlide* S = P->SlideList()->Items(R % P->SlideList()->Count());
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetUID(S->NextUID(u"TEXT"));
    if (S->ElementCount() > 4) S->ElementList()->DeleteElement(2);
    if (R % 50 == 49) {
      // A slide goes and another comes, unless a render state still holds it.
      TkvSlide* First = P->SlideList()->Items(0);
      if (SC.FPaintState->Slide() == First) SC.FPaintState->Clear();
      delete First;
      AddSlide(P)->InitUndoStackInfo(Stack);
    }
    P->UnLock();
    // Outside the lock: the change spoils stamps the other thread reads.
    P->Changed();
  }
  // The walker has run at least once after the edits began.
  const int64_t Seen = Walks.load();
  while (Walks.load() == Seen) std::this_thread::yield();
  Stop.store(true);
  Prepare.join();

  EXPECT_GT(Stamps.size(), 1u);
  EXPECT_EQ(P->SlideList()->Count(), 3);
  SC.FPaintState->Clear();
  EXPECT_EQ(P->DeleteLockCount(), 0);
  Stack->SetOwner(nullptr);
  SC.List()->SetUndoStack(nullptr);
}

// Render states on other threads take and drop delete locks while the main thread frees what
// is no longer held.
TEST(PresentationsThreads, DeleteLocksCountAcrossThreads) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P);
  P->SetDeleted(true);
  constexpr int Rounds = 2000;
  std::thread Render([&] {
    for (int I = 0; I < Rounds; ++I) {
      SC.Lock();
      SC.FPaintState->SetSlide(I % 2 ? nullptr : S);
      SC.UnLock();
    }
  });
  for (int I = 0; I < Rounds; ++I) {
    // Held on entry (the active state), so never freed while the render thread runs.
    SC.Lock();
    SC.FActiveState->SetSlide(S);
    SC.UnLock();
    SC.List()->FreeDeletedPresentations();
    EXPECT_GE(P->DeleteLockCount(), 1);
  }
  Render.join();
  EXPECT_EQ(P->DeleteLockCount(), 1);
  SC.FActiveState->Clear();
  SC.List()->FreeDeletedPresentations();
  EXPECT_EQ(SC.List()->Count(), 0);
}

}  // namespace
