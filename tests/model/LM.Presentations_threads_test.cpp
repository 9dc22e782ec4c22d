#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KV.EventObj.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsTextDefaults.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestShowController;

// The controller's prepare thread walks every slide and element under the controller's lock
// and its render thread reads the revision stamps, while the main thread edits under the same
// lock and reports changes outside it.
TEST(PresentationsThreads, ThePrepareThreadWalksSlidesWhileTheMainThreadEdits) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  for (int I = 0; I < 3; ++I) AddSlide(P)->InitUndoStackInfo(Stack);

  std::set<int64_t> Stamps;  // the prepare pass's, under the controller's lock
  std::atomic<int64_t> Walks{0};
  std::atomic<int64_t> Renders{0};
  SC.OnPrepare = [&] {
    int64_t Chars = 0;
    TkvSlide* Last = nullptr;
    for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
      TkvSlide* S = P->SlideList()->Items(I);
      for (int32_t E = 0; E < S->ElementCount(); ++E) Chars += static_cast<int64_t>(S->Elements(E)->UID().size());
      Stamps.insert(S->LayoutRev());
      Last = S;
    }
    // The slide it settles on becomes the paint state's, as the controller does.
    SC.FPaintState->SetSlide(Last);
    EXPECT_GT(Chars, 0);
    Walks.fetch_add(1);
  };
  SC.OnRender = [&] {
    EXPECT_GT(P->LayoutRev(), 0);
    EXPECT_GT(P->ThumbDesiredRev(), 0);
    Renders.fetch_add(1);
  };
  std::atomic<bool> Stop{false};
  std::thread PrepareDriver([&] {
    while (!Stop.load()) ASSERT_TRUE(SC.PrepareOnce());
  });
  std::thread RenderDriver([&] {
    while (!Stop.load()) ASSERT_TRUE(SC.RenderOnce());
  });

  for (int R = 0; R < 300; ++R) {
    P->Lock();
    TkvSlide* S = P->SlideList()->Items(R % P->SlideList()->Count());
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetUID(S->NextUID(u"TEXT"));
    if (S->ElementCount() > 4) S->ElementList()->DeleteElement(2);
    if (R % 50 == 49) {
      // A slide goes (let go first when the paint state holds it) and another comes.
      TkvSlide* First = P->SlideList()->Items(0);
      if (SC.FPaintState->Slide() == First) SC.FPaintState->Clear();
      delete First;
      AddSlide(P)->InitUndoStackInfo(Stack);
    }
    P->UnLock();
    // Outside the lock: the change spoils stamps the other threads read.
    P->Changed();
    if (P->SlideList()->IndexOf(S) >= 0) S->Changed();  // unless it was the slide that went
  }
  // Both threads have run a pass after the edits.
  for (std::atomic<int64_t>* Count : {&Walks, &Renders}) {
    const int64_t Seen = Count->load();
    while (Count->load() == Seen) std::this_thread::yield();
  }
  Stop.store(true);
  PrepareDriver.join();
  RenderDriver.join();
  SC.OnPrepare = nullptr;
  SC.OnRender = nullptr;

  EXPECT_NE(SC.PrepareThreadId(), std::this_thread::get_id());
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

// Four threads resolve style values along master chains and the global theme under the
// controller's lock, and read the default set without it, while the main thread writes.
TEST(PresentationsThreads, StyleValuesResolveOnFourThreadsWhileTheMainThreadWrites) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* GMaster = AddSlide(Global);
  GMaster->SetUID(u"MASTER");
  TkvSlideElement* Counterpart = GMaster->CreateElement(etText, -1);
  Counterpart->SetElementStyleType(estDefault);
  TkvSlide* M = AddSlide(P);
  TkvSlide* S = AddSlide(P);
  M->AddChildSlide(S);
  TkvSlideElement* ME = M->CreateElement(etText, -1);
  ME->SetUID(u"X");
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"X");
  E->SetMasterElement(ME);

  constexpr int Writes = 300;
  std::atomic<bool> Stop{false};
  std::atomic<int> Bad{0};
  auto Reader = [&] {
    while (!Stop.load()) {
      P->Lock();
      const int32_t Size = E->GetStylePropertyValue(u"Border", u"Size").AsInteger();
      const int64_t Rev = E->GetStylePropertyValue(u"Border", u"$revision$").AsInt64();
      const int32_t Delay = S->GetStylePropertyValue(u"SlideAdvance", u"Delay").AsInteger();
      const double FontSize = E->GetStylePropertyValue(u"Text_Style_101", u"Font_Size").AsDouble();
      P->UnLock();
      if (Size < 4 || Size > 4 + Writes || Rev < 1 || Delay < 0 || FontSize <= 0) Bad.fetch_add(1);
      if (PresentationDefaults().GetPropertyValue(u"Shadow", u"Angle", Variant()).AsInteger() != 315) Bad.fetch_add(1);
    }
  };
  std::vector<std::thread> Readers;
  for (int I = 0; I < 4; ++I) Readers.emplace_back(Reader);
  int32_t LastOwn = 0;
  for (int W = 1; W <= Writes; ++W) {
    TkvSlideElement* Target = W % 3 == 0 ? Counterpart : W % 3 == 1 ? ME : E;
    if (Target == E) LastOwn = 4 + W;
    Target->SetStylePropertyValue(u"Border", u"Size", dtInt, 4 + W);
    (W % 2 ? M : S)->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, W);
  }
  Stop.store(true);
  for (std::thread& T : Readers) T.join();
  EXPECT_EQ(Bad.load(), 0);
  EXPECT_EQ(E->GetStylePropertyValue(u"Border", u"Size").AsInteger(), LastOwn);
}

// Two threads copy A into B and B into A at once while a third reads the hashes: the pair
// lock never lets them hold one resource each and wait for the other.
TEST(PresentationsThreads, ResourcesAssignedInOppositeDirectionsBothComplete) {
  TkvShowResource A;
  TkvShowResource B;
  A.SetTitle(u"A");
  B.SetTitle(u"B");
  constexpr int Rounds = 2000;
  std::atomic<bool> Done{false};
  std::thread AFromB([&] {
    for (int I = 0; I < Rounds; ++I) A.Assign(&B);
  });
  std::thread BFromA([&] {
    for (int I = 0; I < Rounds; ++I) B.Assign(&A);
  });
  std::thread Reader([&] {
    while (!Done.load()) {
      (void)A.ResourceHash();
      (void)B.Title();
    }
  });
  AFromB.join();
  BFromA.join();
  Done.store(true);
  Reader.join();
  // Whatever the interleaving, each copy took a whole consistent set of fields.
  EXPECT_EQ(A.Title(), B.Title());
  EXPECT_TRUE(A.Title() == u"A" || A.Title() == u"B");
}

// An object that records the thread it was freed on; the first of a test may hold the
// collector until its gate opens.
struct TFreed {
  std::mutex Lock;
  std::vector<std::thread::id> Threads;
  std::atomic<int> Count{0};
};

class TRecordedObject : public TObject {
 public:
  TRecordedObject(TFreed* Freed, Ref<IkvEventObj> Entered = nullptr, Ref<IkvEventObj> Gate = nullptr)
      : FFreed(Freed), FEntered(std::move(Entered)), FGate(std::move(Gate)) {}
  ~TRecordedObject() override {
    if (FEntered) FEntered->SetEvent();
    if (FGate) FGate->WaitFor(INFINITE);
    {
      std::lock_guard<std::mutex> L(FFreed->Lock);
      FFreed->Threads.push_back(std::this_thread::get_id());
    }
    FFreed->Count.fetch_add(1);
  }

 private:
  TFreed* FFreed;
  Ref<IkvEventObj> FEntered;
  Ref<IkvEventObj> FGate;
};

// With the collector busy freeing one object, its queue takes 250 more; the next one is freed
// at once by the caller, which never waits for room. The queued ones follow on the collector
// thread once it is free again.
TEST(PresentationsThreads, TheCollectorFreesOnItsThreadAndAFullQueueOnTheCaller) {
  TFreed Freed;
  Ref<IkvEventObj> Entered(new TkvEventObj);
  Ref<IkvEventObj> Gate(new TkvEventObj);
  // A failed check must not leave the collector held at exit.
  struct TOpenGate {
    Ref<IkvEventObj> Gate;
    ~TOpenGate() { Gate->SetEvent(); }
  } OpenGate{Gate};
  TkvGarbageCollector::Delete(nullptr);
  TkvGarbageCollector::Delete(new TRecordedObject(&Freed, Entered, Gate));
  ASSERT_TRUE(Entered->WaitForSet(10000));
  for (int I = 0; I < TkvThreadQueue::QueueSize; ++I) TkvGarbageCollector::Delete(new TRecordedObject(&Freed));
  EXPECT_EQ(Freed.Count.load(), 0) << "queued objects wait for the collector";

  TkvGarbageCollector::Delete(new TRecordedObject(&Freed));
  EXPECT_EQ(Freed.Count.load(), 1) << "the object beyond a full queue is freed before Delete returns";
  {
    std::lock_guard<std::mutex> L(Freed.Lock);
    if (!Freed.Threads.empty()) {
      EXPECT_EQ(Freed.Threads[0], std::this_thread::get_id());
    }
  }

  Gate->SetEvent();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Freed.Count.load() == TkvThreadQueue::QueueSize + 2; }));
  std::lock_guard<std::mutex> L(Freed.Lock);
  const std::thread::id CollectorThread = Freed.Threads[1];
  EXPECT_NE(CollectorThread, std::this_thread::get_id());
  for (size_t I = 1; I < Freed.Threads.size(); ++I) EXPECT_EQ(Freed.Threads[I], CollectorThread) << I;
}

// The controller's prepare thread acquires, prepares and changes shared data while its render
// thread reads the textures and asks whether it may skip the frame, the main thread collects
// the change flags, and a fourth thread releases and frees data through the collector.
TEST(PresentationsThreads, ResourceDataIsPreparedRenderedCollectedAndFreedOnTheirThreads) {
  TTestShowController C;
  const Ref<TkvShowResourceDataList>& List = C.ResourceDataList();
  constexpr int Count = 8;
  std::vector<TkvShowResourceData*> Data;
  for (int I = 0; I < Count; ++I) {
    auto* D = new TkvShowResourceData(List);
    List->Add(D);
    Data.push_back(D);
  }
  std::atomic<int> Passes{0};
  C.OnPrepare = [&] {
    for (TkvShowResourceData* D : Data) {
      D->Aquire();
      D->Lock();
      D->Prepare(false, nullptr, nullptr);
      D->Invalidate();
      D->UnLock();
    }
  };
  int32_t LastSum = 0;
  C.OnRender = [&] {
    for (TkvShowResourceData* D : Data) {
      D->Lock();
      (void)D->Texture();
      D->UnLock();
    }
    (void)List->CanSkipFrameRender(C.AnimationCounter(), LastSum);
    Passes.fetch_add(1);
  };
  std::thread Releaser([&] {
    for (int Round = 0; Round < 50; ++Round)
      for (TkvShowResourceData* D : Data) {
        D->DoPlay(2);
        D->DoPause(2);
      }
  });
  for (int Round = 0; Round < 20; ++Round) {
    ASSERT_TRUE(C.PrepareOnce());
    ASSERT_TRUE(C.RenderOnce());
    (void)List->ResourceChangedDelay({});
  }
  Releaser.join();
  for (TkvShowResourceData* D : Data) {
    for (int I = 0; I < 20; ++I) D->Release();
    EXPECT_FALSE(D->Prepared());
    EXPECT_EQ(D->PlayCount(), 0);
  }
  C.OnPrepare = nullptr;
  C.OnRender = nullptr;
  // Freed on the collector thread: each leaves the list from there.
  for (TkvShowResourceData* D : Data) TkvGarbageCollector::Delete(D);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return List->Count() == 0; }));
  EXPECT_GT(Passes.load() + C.FramesAbandoned(), 0);
}

// Elements of several presentations resolve their text defaults on the prepare thread and the
// main thread at once through one table: equal sets still end up shared, and the table is
// empty once every cache let go.
TEST(PresentationsThreads, TextDefaultSetsAreSharedAcrossThreads) {
  TkvTextDefaultHashTable Table;
  auto Work = [&Table](int Seed) {
    for (int Round = 0; Round < 200; ++Round) {
      TkvTextDefaultItems Items;
      Items.SetHashTable(&Table);
      for (int Style = 0; Style < 4; ++Style) {
        Ref<IkvTextDefaultPropSet> S = TkvTextDefaultItems::CreatePropSet();
        S->GetObject()->SetPropertyValue(u"Font_Size", dtInt, Variant(int32_t((Round + Seed + Style) % 5)));
        S->GetObject()->BuildHash();
        Items.AddPropSet(S, Style, Round + 1);
      }
    }
  };
  std::thread Other(Work, 1);
  Work(0);
  Other.join();
  EXPECT_EQ(Table.Count(), 0);
}

}  // namespace
