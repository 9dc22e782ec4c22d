// Navigation against the controller's threads: while the render thread paints the shown
// slides and advances automatic ones and the prepare thread moves prepared slides on to be
// painted, the main thread navigates, deletes and adds slides (ThreadSanitizer and
// AddressSanitizer run this).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.UndoStack.h"
#include "ModelTestSupport.h"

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

    for (int32_t Round = 0; Round < 1000; ++Round) {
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

}  // namespace
