// Transitions under load: the main thread sends slides live one after another, each blending in
// over the one before on the render thread (the next often sent while the blend runs), while
// another thread asks for frames and the slides' media run. Every transition ends, gives its
// animation back and lets the slide before go; the last slide sent is the one shown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;

class ShowControllerTransitionStress : public rendertest::RendererTest {};

TEST_F(ShowControllerTransitionStress, TransitionsRunWhileSlidesAreSentAndFramesAsked) {
  GlobalPresentationsTransition();
  auto R = MakeRenderer(dmLive, 32, 24);
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(R.get());
  const TColor Colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
  const uint32_t Pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  TkvPresentation* P;
  std::vector<TkvSlideElement*> Media;
  {
    TkvShowControllerLock L(&SC);
    P = SC.PresentationList()->CreatePresentation(ptPresentation);
    for (int I = 0; I < 3; ++I) {
      TkvSlide* S = lmrtest::AddSlide(P);
      TkvSlideElement* Back = S->CreateElement(etImage, -1);
      Back->SetPositionLow(0, 0, 1, 1);
      auto* C = new TkvColorResource();
      C->SetColor(Colours[I]);
      Back->BackgroundPainter()->SetResource(C);
      Back->AddMasterOverride(mofBackground, false);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0.8f, 0.8f, 0.1f, 0.1f);
      E->ForegroundPainter()->SetResource(new TTestMediaResource(rtVideo, String(u"clip ") + char16_t(u'a' + I)));
      E->AddMasterOverride(mofForeground, false);
      Media.push_back(E);
      S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(String(u"kvDXBlend")));
      S->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(int32_t(30)));
    }
    P->SetCurrentSlideNum(1);
  }
  SC.GoLive(lsNextPresentation, P->SlideList()->Items(0), false, true);
  ASSERT_TRUE(lmrtest::PumpUntil([&] {
    R->Paint();
    TkvShowControllerLock L(&SC);
    return SC.FActiveState->Slide() == P->SlideList()->Items(0) && !SC.InTransition();
  }));
  const int32_t Base = R->AnimationCount();

  constexpr int Rounds = 150;
  std::atomic<bool> Stop{false};
  std::thread Painter([&] {
    while (!Stop) {
      R->PaintThread();
      std::this_thread::yield();
    }
  });
  // A worker reports run-time data changes of the slides' media all along, as a player's
  // thread does: the change is marked under the lock and reported outside it.
  std::thread Worker([&] {
    for (int I = 0; !Stop; ++I) {
      {
        TkvShowControllerLock L(&SC);
        if (TkvShowResourceData* Data = Media[size_t(I % 3)]->ForegroundPainter()->ResourceData())
          Data->AddResFlags({(I % 2) ? cfChanged : cfInvalidate});
      }
      SC.ResourceDataChanged(nullptr, {});
      std::this_thread::yield();
    }
  });
  int32_t SeenRunning = 0;
  for (int I = 1; I < Rounds; ++I) {
    TkvSlide* S = P->SlideList()->Items(I % 3);
    SC.GoLive(lsSlide, S, false, true);
    CheckSynchronize(0);
    // Each slide is taken over before the next is sent; the next then comes while its blend
    // runs, or just after.
    if (!lmrtest::PumpUntil([&] {
          TkvShowControllerLock L(&SC);
          if (SC.FActiveState->Slide() != S || SC.PaintSlide()) return false;
          if (SC.InTransition()) ++SeenRunning;
          return true;
        })) {
      TkvShowControllerLock L(&SC);
      ADD_FAILURE() << "round " << I << ": the slide sent was not taken over; current "
                    << (SC.FCurrentState->Slide() == S) << " active " << (SC.FActiveState->Slide() == S)
                    << " prepare " << (SC.FPrepareState->Slide() == S) << " state " << int(SC.FPrepareState->State)
                    << " delayed " << (SC.FDelayedState->Slide() == S) << " paint " << (SC.FPaintState->Slide() == S)
                    << " paused " << (SC.FPausedState->Slide() == S) << " inthread " << SC.InThreadPrepareSlide()
                    << " prepared " << S->Prepared() << " ready " << S->Ready();
      break;
    }
  }
  Stop = true;
  Painter.join();
  Worker.join();

  TkvSlide* Last = P->SlideList()->Items((Rounds - 1) % 3);
  EXPECT_TRUE(lmrtest::PumpUntil([&] {
    R->Paint();
    TkvShowControllerLock L(&SC);
    return SC.ActiveSlide() == Last && !SC.PaintSlide() && !SC.InTransition() && !SC.LastActiveSlide();
  }));
  EXPECT_GT(SeenRunning, 0) << "no transition ran";
  EXPECT_EQ(SC.AnimationCounter(), 0);
  EXPECT_EQ(R->AnimationCount(), Base);
  EXPECT_TRUE(lmrtest::WaitUntil([&] {
    R->Paint();
    return rendertest::Near(Picture(*R)[size_t(6 * 32 + 8)], Pixels[(Rounds - 1) % 3]);
  }));
  {
    TkvShowControllerLock L(&SC);
    for (int I = 0; I < 3; ++I) {
      TkvSlide* S = P->SlideList()->Items(I);
      EXPECT_EQ(S->Showing(), S == Last) << I;
    }
    EXPECT_EQ(SC.PresentationCount(), 1);
  }
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
