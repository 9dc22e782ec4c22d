// Navigation against the controller's threads: while the render thread paints the shown
// slides and advances automatic ones and the prepare thread moves prepared slides on to be
// painted, the main thread navigates, deletes and adds slides; and against the live pipeline
// itself: real prepares whose data prepares with the controller given up and real frames,
// while the main thread navigates, deletes slides, clears their elements and rebinds their
// data (ThreadSanitizer and AddressSanitizer run this).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

TEST(NavigationThreads, DeletingSlidesTheStatesHoldWhileFramesPaint) {
  for (bool WithUndo : {false, true}) {
    SCOPED_TRACE(WithUndo);
    TModelController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    Ref<IkvUndoStack> Stack;
    if (WithUndo) {
      Stack = CreateUndoStack(P);
      SC.List()->SetUndoStack(Stack);
      P->InitUndoStackInfo(Stack);
    }
    auto Add = [&] {
      TkvSlide* S = AddSlide(P);
      S->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
      S->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, Variant(1));
    };
    for (int32_t I = 0; I < 6; ++I) Add();
    P->SetLooping(true);
    P->SetCurrentSlideNumLow(1);
    SC.GoLive(lsSlide, P->Slides(0), false, true);
    SC.FPlayState = pbsPlaying;

    std::atomic<int32_t> Painted{0};
    // The prepare thread prepares the slide waiting in the prepare state and hands it on to be
    // painted.
    SC.OnPrepare = [&] {
      TkvSlide* S = SC.FPrepareState->Slide();
      if (S == nullptr) return;
      for (int32_t I = 0; I < S->ElementCount(); ++I) S->Elements(I)->SetPreparedTree(true);
      SC.FPaintState->Assign(*SC.FPrepareState);
      SC.FPrepareState->Clear();
    };
    // The render thread reads every slide the pipeline holds, and the progress computation may
    // advance the show.
    SC.OnRender = [&] {
      for (TkvShowControllerRenderState* St : SC.States())
        if (TkvSlide* S = St->Slide()) {
          for (int32_t I = 0; I < S->ElementCount(); ++I) (void)S->Elements(I)->Duration();
          S->CalculateProgress();
          Painted.fetch_add(1);
        }
      P->UpdateProgress(true, true);
    };
    std::atomic<bool> Stop{false};
    std::thread Preparer([&] {
      while (!Stop.load()) EXPECT_TRUE(SC.PrepareOnce());
    });
    std::thread Renderer([&] {
      while (!Stop.load()) EXPECT_TRUE(SC.RenderOnce());
    });

    int32_t FramesBefore = 0;
    for (int32_t Round = 0; Round < 1000; ++Round) {
      // Every hundred rounds the render thread has painted again, so that the passes really
      // overlap the changes (on a busy machine the rounds could otherwise all run first).
      if (Round % 100 == 0) {
        if (!lmrtest::WaitUntil([&] { return SC.FramesRendered() > FramesBefore; })) {
          ADD_FAILURE() << "the render thread painted nothing for 20 s";
          break;
        }
        FramesBefore = SC.FramesRendered();
      }
      TkvShowControllerLock L(&SC);
      const int32_t Count = P->SlideCount();
      // Each state of the pipeline gets a slide in turn, then one of the slides goes.
      std::vector<TkvShowControllerRenderState*> States = SC.States();
      TkvShowControllerRenderState* St = States[size_t(Round) % States.size()];
      St->SetSlide(P->Slides(Round % Count));
      St->State = lsSlide;
      SC.FPrepareState->SetSlide(P->Slides((Round + 1) % Count));
      switch (Round % 4) {
        case 0: P->NextSlide(); break;
        case 1: P->SetCurrentSlideNum(1 + Round % Count); break;
        case 2:
          P->DeleteSlide(Round % Count);
          Add();
          break;
        default:
          P->DeleteSlide(0);
          Add();
          break;
      }
    }
    Stop.store(true);
    Preparer.join();
    Renderer.join();
    SC.OnPrepare = nullptr;
    SC.OnRender = nullptr;
    EXPECT_GT(Painted.load(), 0);
    EXPECT_GT(SC.FramesRendered(), 0);

    // What the states still hold are slides of the list, and the delete lock counts exactly them.
    int32_t Held = 0;
    for (TkvShowControllerRenderState* St : SC.States())
      if (TkvSlide* S = St->Slide()) {
        ++Held;
        EXPECT_EQ(S->Owner(), P->SlideList());
        EXPECT_GE(P->SlideList()->IndexOf(S), 0);
      }
    EXPECT_EQ(P->DeleteLockCount(), Held);
    for (TkvShowControllerRenderState* St : SC.States()) St->Clear();
    if (Stack) {
      Stack->SetOwner(nullptr);
      SC.List()->SetUndoStack(nullptr);
      P->InitUndoStackInfo(nullptr);
    }
  }
}

// A controller painting 1920 x 1080 frames through Renderer with its live pipeline on.
class TLiveModelController : public lmrtest::TTestShowController {
 public:
  explicit TLiveModelController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, 1920, 1080);
    RendererContext()->Resize(1920, 1080, 1);
    SetOutputSize(FTargetSize);
    FDisplayMode = dmLive;
    FLivePipeline = true;
  }
  ~TLiveModelController() override { delete FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
  TkvPresentationList* List() const { return FPresentationList; }
  std::vector<TkvShowControllerRenderState*> States() const {
    return {FCurrentState.get(), FActiveState.get(), FPrepareState.get(),    FDelayedState.get(),
            FPaintState.get(),   FPausedState.get(), FLastActiveState.get(), FBookMarkState.get()};
  }
};

// The slides' media share one latch: in the rounds that delete, rebind or clear, the main
// thread makes a slide unprepared, sends it live, waits until a medium's data prepares with
// the controller given up, makes its change then, and opens the latch again; meanwhile the
// render thread paints what is live.
TEST(NavigationThreads, LiveSlidesPrepareAndPaintWhileTheyAreNavigatedDeletedClearedAndRebound) {
  lmrtest::TTestRenderer Renderer;
  TLiveModelController SC(&Renderer);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  const auto Gate = std::make_shared<lmrtest::TTestMediaLog>();
  Gate->HoldPrepare = true;
  Gate->PrepareReleased = true;
  int32_t Made = 0;
  auto Media = [&](TkvSlide* S) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
    E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, u"m" + IntToStr(Made++), Gate));
    E->AddMasterOverride(mofBackground, false);
  };
  auto Add = [&] {
    TkvShowControllerLock L(&SC);
    TkvSlide* S = AddSlide(P);
    (void)TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), TColor(0x102030 * Made), true,
                                                     false);
    Media(S);
  };
  auto MediumOf = [](TkvSlide* S) { return S->Elements(S->ElementCount() - 1); };
  for (int32_t I = 0; I < 5; ++I) Add();
  P->SetCurrentSlideNumLow(1);
  SC.GoLive(lsSlide, P->Slides(0), false, true);

  std::atomic<bool> Stop{false};
  std::thread Frames([&] {
    while (!Stop.load()) EXPECT_TRUE(SC.RenderOnce());
  });
  for (int32_t Round = 0; Round < 200; ++Round) {
    const int32_t What = Round % 5;
    if (What == 0) {
      P->NextSlide();
      continue;
    }
    if (What == 1) {
      P->PrevSlide();
      continue;
    }
    TkvSlide* S = nullptr;
    {
      // A slide with new content to prepare, live; the latch closed.
      TkvShowControllerLock L(&SC);
      S = P->Slides(Round % P->SlideCount());
      TkvSlideElement* E = MediumOf(S);
      static_cast<lmrtest::TTestMediaResource*>(E->BackgroundPainter()->Resource())->SetContent(u"r" + IntToStr(Round));
      E->BackgroundPainter()->InitResourceData();
      S->UnPrepared();
      std::lock_guard G(Gate->Lock);
      Gate->PrepareReleased = false;
      Gate->PrepareEntered.store(false);
    }
    SC.GoLive(lsSlide, S, false, true);
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return Gate->PrepareEntered.load(); })) << Round;
    {
      TkvShowControllerLock L(&SC);
      if (What == 2) {
        P->DeleteSlide(P->SlideList()->IndexOf(S));
      } else if (What == 3) {
        TkvSlideElement* E = MediumOf(S);
        static_cast<lmrtest::TTestMediaResource*>(E->BackgroundPainter()->Resource())
            ->SetContent(u"b" + IntToStr(Round));
        E->BackgroundPainter()->InitResourceData();
      } else {
        S->ClearElements();
        Media(S);
      }
    }
    Gate->ReleasePrepare();
    // Out of the latch before it closes again.
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return Gate->PrepareWaiting.load() == 0; })) << Round;
    if (What == 2) Add();
  }
  Stop.store(true);
  Frames.join();
  EXPECT_TRUE(SC.PrepareOnce());
  EXPECT_GT(SC.PreparePasses(), 0);
  EXPECT_GT(SC.FramesRendered(), 0);

  TkvShowControllerLock L(&SC);
  int32_t Held = 0;
  for (TkvShowControllerRenderState* St : SC.States())
    if (TkvSlide* S = St->Slide()) {
      ++Held;
      EXPECT_GE(P->SlideList()->IndexOf(S), 0) << "a state holds a slide of the list";
    }
  EXPECT_EQ(P->DeleteLockCount(), Held);
  for (TkvShowControllerRenderState* St : SC.States()) St->Clear();
}

}  // namespace
