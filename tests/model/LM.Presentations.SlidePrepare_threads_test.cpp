// A slide prepared on the controller's prepare thread while, in the gap where the first
// element's data prepares with the controller given up (held on the test media kind's latch),
// the main thread deletes the slide, clears its elements or rebinds the painter to other data.
// The pass stops before the next element, what left is freed on the prepare thread once the
// pass lets the slide go, and the dropped data on the collector. The address and thread
// sanitizers run this: before the pass kept the slide, the painter read its freed element.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaLog;
using lmrtest::TTestMediaResource;

// Where a resource was freed (it goes with its element).
struct TFreed {
  std::mutex Lock;
  bool Freed = false;
  std::thread::id On;
};

class TWatchedResource : public TTestMediaResource {
 public:
  TWatchedResource(String Content, std::shared_ptr<TFreed> Freed)
      : TTestMediaResource(rtImage, std::move(Content)), FFreed(std::move(Freed)) {}
  ~TWatchedResource() override {
    std::lock_guard L(FFreed->Lock);
    FFreed->Freed = true;
    FFreed->On = std::this_thread::get_id();
  }

 private:
  std::shared_ptr<TFreed> FFreed;
};

TkvSlideElement* Showing(TkvSlide* S, TTestMediaResource* R) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  return E;
}

class TPrepareController : public lmrtest::TTestShowController {
 public:
  TPrepareController() : TTestShowController(&FOwnRenderer) { FPresentationList = new TkvPresentationList(this); }
  ~TPrepareController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }

 private:
  lmrtest::TTestRenderer FOwnRenderer;
};

TEST(SlidePrepareThreads, WhatLeavesWhileDataPreparesIsFreedByThePass) {
  enum TWhat { DeleteSlide, ClearElements, Rebind };
  for (TWhat What : {DeleteSlide, ClearElements, Rebind}) {
    SCOPED_TRACE(What);
    TPrepareController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    ASSERT_EQ(P->UndoStack(), nullptr) << "deleted for good, not kept for an undo";
    TkvSlide* S = lmrtest::AddSlide(P);
    auto Freed = std::make_shared<TFreed>();
    auto* Slow = new TWatchedResource(u"slow", Freed);
    const std::shared_ptr<TTestMediaLog> SlowLog = Slow->Log();
    SlowLog->HoldPrepare = true;
    TkvSlideElement* First = Showing(S, Slow);
    auto* Next = new TTestMediaResource(rtImage, u"next");
    const std::shared_ptr<TTestMediaLog> NextLog = Next->Log();
    // Its gate open: a prepare only marks its entry.
    NextLog->HoldPrepare = true;
    NextLog->PrepareReleased = true;
    Showing(S, Next);
    S->InitResourceData();
    ASSERT_EQ(SlowLog->Created.load(), 1);

    // The controller's bracket: the presentation kept, the slide pinned and acquired around
    // the pass.
    bool PreparedAfter = true;
    SC.OnPrepare = [&] {
      P->AquireDeleteLock();
      {
        TkvSlidePreparePin Pin(S);
        S->AquireResourceData();
        S->PrepareSlide(true);
        PreparedAfter = S->Prepared();
        S->ReleaseResourceData();
      }
      P->ReleaseDeleteLock();
    };
    std::thread Pass([&] { EXPECT_TRUE(SC.PrepareOnce()); });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return SlowLog->PrepareEntered.load(); }));
    {
      TkvShowControllerLock L(&SC);
      switch (What) {
        case DeleteSlide: P->DeleteSlide(P->SlideList()->IndexOf(S)); break;
        case ClearElements: S->ClearElements(); break;
        case Rebind:
          // New content: the painter binds new data and drops the data being prepared.
          Slow->SetContent(u"other");
          First->BackgroundPainter()->InitResourceData();
          break;
      }
      // Nothing is freed yet: the pass still uses it.
      std::lock_guard F(Freed->Lock);
      EXPECT_FALSE(Freed->Freed);
      EXPECT_EQ(SlowLog->Destroyed.load(), 0);
    }
    SlowLog->ReleasePrepare();
    Pass.join();
    SC.OnPrepare = nullptr;
    const std::thread::id PrepareThread = SC.PrepareThreadId(), Main = std::this_thread::get_id();

    EXPECT_FALSE(NextLog->PrepareEntered.load()) << "the pass stopped before the next element";
    EXPECT_FALSE(PreparedAfter);
    {
      std::lock_guard F(Freed->Lock);
      EXPECT_EQ(Freed->Freed, What != Rebind);
      if (What != Rebind) {
        EXPECT_EQ(Freed->On, PrepareThread) << "the element went with the pass";
      }
    }
    // The data prepared meanwhile goes on the collector, neither here nor on the prepare thread.
    const int32_t Dropped = 1;
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return SlowLog->Destroyed.load() == Dropped; }));
    const std::thread::id DataFreedOn = SlowLog->DestroyedThread();
    EXPECT_NE(DataFreedOn, PrepareThread);
    EXPECT_NE(DataFreedOn, Main);
    EXPECT_EQ(P->DeleteLockCount(), 0);
    switch (What) {
      case DeleteSlide: EXPECT_EQ(P->SlideCount(), 0); break;
      case ClearElements:
        EXPECT_EQ(S->ElementCount(), 2) << "the default elements again";
        EXPECT_EQ(S->FindElementByUID(u"BACKGROUND")->Slide(), S);
        break;
      case Rebind:
        EXPECT_EQ(SlowLog->Created.load(), 2);
        EXPECT_EQ(First->BackgroundPainter()->ResourceData()->DataHash(),
                  Slow->PainterDataHash(First->BackgroundPainter()));
        break;
    }
    // The next pass prepares what is there now.
    if (What != DeleteSlide) {
      SC.OnPrepare = [&] {
        TkvSlidePreparePin Pin(S);
        S->AquireResourceData();
        S->PrepareSlide(true);
        PreparedAfter = S->Prepared();
        S->ReleaseResourceData();
      };
      EXPECT_TRUE(SC.PrepareOnce());
      SC.OnPrepare = nullptr;
      EXPECT_TRUE(PreparedAfter);
      EXPECT_EQ(NextLog->PrepareEntered.load(), What == Rebind);
    }
  }
}

// A controller painting 1920 x 1080 frames, its live pipeline on.
class TLiveController : public lmrtest::TTestShowController {
 public:
  TLiveController() : TTestShowController(&FOwnRenderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, 1920, 1080);
    RendererContext()->Resize(1920, 1080, 1);
    SetOutputSize(FTargetSize);
    FDisplayMode = dmLive;
    FLivePipeline = true;
  }
  ~TLiveController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
  TkvSlide* In(const std::unique_ptr<TkvShowControllerRenderState>& State) {
    TkvShowControllerLock L(this);
    return State->Slide();
  }

 private:
  lmrtest::TTestRenderer FOwnRenderer;
};

// GoLive hands the slide to the prepare thread: the controller is free while a painter's data
// prepares; a newer GoLive meanwhile stops that pass before its next element and prepares the
// newer slide, which, ready, becomes the paint state with its event set; a slide whose data is
// not ready yet waits delayed until the data says it is; the render thread paints the paint
// state's slide.
TEST(SlidePrepareThreads, GoingLivePreparesOnThePrepareThreadNewestFirst) {
  TLiveController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* A = lmrtest::AddSlide(P);
  TkvSlide* B = lmrtest::AddSlide(P);
  TkvSlide* C = lmrtest::AddSlide(P);
  auto* Slow = new TTestMediaResource(rtImage, u"slow");
  auto* After = new TTestMediaResource(rtImage, u"after");
  auto* Quick = new TTestMediaResource(rtImage, u"quick");
  auto* Opening = new TTestMediaResource(rtImage, u"opening");
  for (TTestMediaResource* R : {After, Quick}) {
    R->Log()->HoldPrepare = true;
    R->Log()->PrepareReleased = true;
  }
  Slow->Log()->HoldPrepare = true;
  Opening->Log()->NotReadyAfterPrepare = true;
  Showing(A, Slow);
  Showing(A, After);
  Showing(B, Quick);
  TkvSlideElement* Late = Showing(C, Opening);
  // What each slide shows: its background in a colour of its own (GDI colours).
  for (auto [S, Color] : {std::pair{A, TColor(0x0000FF)}, {B, TColor(0x00FF00)}, {C, TColor(0xFF0000)}})
    ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), Color, true, false),
              nullptr);

  SC.GoLive(lsSlide, A, false, true);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Slow->Log()->PrepareEntered.load(); }));
  ASSERT_TRUE(SC.TryLock()) << "the controller is free while the data prepares";
  SC.UnLock();
  SC.GoLive(lsSlide, B, false, true);
  Slow->Log()->ReleasePrepare();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return SC.In(SC.FPaintState) == B; }));
  EXPECT_TRUE(B->WaitForPrepareEvent(0));
  EXPECT_FALSE(A->WaitForPrepareEvent(0));
  EXPECT_FALSE(After->Log()->PrepareEntered.load()) << "the older pass stopped before its next element";
  EXPECT_TRUE(Quick->Log()->PrepareEntered.load());
  {
    // The states holding the slide keep its data acquired, and so prepared, after the pass.
    TkvShowControllerLock L(&SC);
    TkvShowResourceData* Shown = B->Elements(B->ElementCount() - 1)->BackgroundPainter()->ResourceData();
    ASSERT_NE(Shown, nullptr);
    EXPECT_TRUE(Shown->Prepared());
    EXPECT_TRUE(B->Prepared());
  }
  EXPECT_EQ(SC.In(SC.FPrepareState), nullptr);
  ASSERT_TRUE(SC.RenderOnce());
  std::vector<uint32_t> Frame = SC.LastFrame();
  ASSERT_EQ(Frame.size(), size_t(1920) * 1080);
  EXPECT_EQ(Frame[size_t(540) * 1920 + 100] & 0xFFFFFF, 0x00FF00u) << std::hex << Frame[size_t(540) * 1920 + 100];

  // Prepared but not ready: delayed, B still painted, until the data is ready.
  const int32_t Passes = SC.PreparePasses();
  SC.GoLive(lsSlide, C, false, true);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return SC.PreparePasses() > Passes && SC.In(SC.FPrepareState) == nullptr; }));
  EXPECT_EQ(SC.In(SC.FDelayedState), C);
  EXPECT_EQ(SC.In(SC.FPaintState), B);
  EXPECT_FALSE(C->WaitForPrepareEvent(0));
  TkvShowResourceData* Data = Late->BackgroundPainter()->ResourceData();
  ASSERT_NE(Data, nullptr);
  Data->SetReady(true);
  EXPECT_EQ(SC.In(SC.FPaintState), C);
  EXPECT_EQ(SC.In(SC.FDelayedState), nullptr);
  EXPECT_TRUE(C->WaitForPrepareEvent(0));
  ASSERT_TRUE(SC.RenderOnce());
  Frame = SC.LastFrame();
  EXPECT_EQ(Frame[size_t(540) * 1920 + 100] & 0xFFFFFF, 0x0000FFu) << std::hex << Frame[size_t(540) * 1920 + 100];

  // Every state lets go before the presentation goes.
  TkvShowControllerLock L(&SC);
  for (auto* St : {SC.FCurrentState.get(), SC.FPrepareState.get(), SC.FDelayedState.get(), SC.FPaintState.get()})
    St->Clear();
  EXPECT_EQ(P->DeleteLockCount(), 0);
}

// A slide or element that an undo step took out, the step freed (the undo history cleared)
// in the gap where the element's data prepares with the controller given up: what the pass
// still uses stays until the pass is over, then goes on the prepare thread.
class TWatchedSlide : public TkvSlide {
 public:
  TWatchedSlide(TkvSlideList* Owner, std::shared_ptr<TFreed> Freed) : TkvSlide(Owner), FFreed(std::move(Freed)) {}
  ~TWatchedSlide() override {
    std::lock_guard L(FFreed->Lock);
    FFreed->Freed = true;
    FFreed->On = std::this_thread::get_id();
  }

 private:
  std::shared_ptr<TFreed> FFreed;
};

class TWatchedElement : public TkvSlideElement {
 public:
  TWatchedElement(TkvSlideElementList* Owner, std::shared_ptr<TFreed> Freed)
      : TkvSlideElement(Owner), FFreed(std::move(Freed)) {}
  ~TWatchedElement() override {
    std::lock_guard L(FFreed->Lock);
    FFreed->Freed = true;
    FFreed->On = std::this_thread::get_id();
  }

 private:
  std::shared_ptr<TFreed> FFreed;
};

TEST(SlidePrepareThreads, AnUndoHeldSlideOrElementFreedWhileDataPreparesGoesWithThePass) {
  enum TWhat { Slide, Element };
  for (TWhat What : {Slide, Element}) {
    SCOPED_TRACE(What);
    TPrepareController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    Ref<IkvUndoStack> Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    auto SlideFreed = std::make_shared<TFreed>(), ElementFreed = std::make_shared<TFreed>();
    auto* S = new TWatchedSlide(P->SlideList(), SlideFreed);
    P->SlideList()->Add(S);
    S->InitUndoStackInfo(Stack);
    auto* E = new TWatchedElement(S->ElementList(), ElementFreed);
    S->ElementList()->Add(E);
    E->CreatePainters();
    E->SetElementType(etImage);
    E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
    auto* Slow = new TTestMediaResource(rtImage, u"slow");
    const std::shared_ptr<TTestMediaLog> SlowLog = Slow->Log();
    SlowLog->HoldPrepare = true;
    E->BackgroundPainter()->SetResource(Slow);
    E->AddMasterOverride(mofBackground, false);
    E->InitUndoStackInfo(Stack);
    S->InitResourceData();
    ASSERT_EQ(SlowLog->Created.load(), 1);

    bool PreparedAfter = true;
    SC.OnPrepare = [&] {
      P->AquireDeleteLock();
      {
        TkvSlidePreparePin Pin(S);
        S->AquireResourceData();
        S->PrepareSlide(true);
        PreparedAfter = S->Prepared();
        S->ReleaseResourceData();
      }
      P->ReleaseDeleteLock();
    };
    std::thread Pass([&] { EXPECT_TRUE(SC.PrepareOnce()); });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return SlowLog->PrepareEntered.load(); }));
    {
      TkvShowControllerLock L(&SC);
      if (What == Slide)
        P->DeleteSlide(P->SlideList()->IndexOf(S));
      else
        S->ElementList()->DeleteElement(S->ElementList()->IndexOf(E));
      ASSERT_TRUE(Stack->CanUndo()) << "an undo step holds it";
    }
    // The history goes without the controller's lock, as the editor clears it.
    Stack->Clear();
    {
      std::lock_guard F(SlideFreed->Lock);
      EXPECT_FALSE(SlideFreed->Freed) << "the pass still uses the slide";
    }
    {
      std::lock_guard F(ElementFreed->Lock);
      EXPECT_FALSE(ElementFreed->Freed) << "the pass still uses the element";
    }
    SlowLog->ReleasePrepare();
    Pass.join();
    SC.OnPrepare = nullptr;
    const std::thread::id PrepareThread = SC.PrepareThreadId();
    EXPECT_FALSE(PreparedAfter);
    for (const std::shared_ptr<TFreed>& Freed : {ElementFreed, What == Slide ? SlideFreed : nullptr}) {
      if (!Freed) continue;
      std::lock_guard F(Freed->Lock);
      EXPECT_TRUE(Freed->Freed);
      EXPECT_EQ(Freed->On, PrepareThread) << "freed when the pass let it go";
    }
    if (What == Element) {
      std::lock_guard F(SlideFreed->Lock);
      EXPECT_FALSE(SlideFreed->Freed);
    }
    EXPECT_EQ(P->DeleteLockCount(), 0);
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
}

}  // namespace
