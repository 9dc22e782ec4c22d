// The show controller's frame cycle under load: the main thread sends slides live and switches
// black on and off while the render thread paints and a worker asks for paints; the frames
// queue their progress reports to the main thread. In the end the last slide sent is on the
// output.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "RendererTestSupport.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour) {
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

class ShowControllerPaintStress : public rendertest::RendererTest {};

TEST_F(ShowControllerPaintStress, SlidesSentLiveWhileTheRenderThreadPaints) {
  auto R = MakeRenderer(dmLive, 32, 24);
  R->SetEnabled(true);
  // Declared first, it waits at the end until the collector has freed what the controller's
  // end handed it.
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(R.get());
  std::vector<TkvSlide*> Slides;
  TkvPresentation* BlackP = nullptr;
  {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.PresentationList()->CreatePresentation(ptPresentation);
    for (TColor C : {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000), TColor(0x00FFFF)})
      Slides.push_back(ColourSlide(P, C));
    P->SetCurrentSlideNum(1);
    BlackP = SC.PresentationList()->CreatePresentation(ptPresentation);
    ColourSlide(BlackP, 0x000000);
    BlackP->SetCurrentSlideNum(1);
  }
  SC.SetBlackPresentation(BlackP);

  std::atomic<bool> Stop{false};
  std::thread Worker([&] {
    while (!Stop.load()) {
      SC.Paint();
      std::this_thread::yield();
    }
  });
  constexpr int Rounds = 300;
  for (int I = 0; I < Rounds; ++I) {
    SC.GoLive(I == 0 ? lsNextPresentation : lsSlide, Slides[size_t(I) % Slides.size()], false, true);
    if (I % 10 == 3) SC.SetBlackScreen(true);
    if (I % 10 == 6) SC.SetBlackScreen(false);
    CheckSynchronize(0);
  }
  Stop = true;
  Worker.join();
  SC.SetBlackScreen(false);
  TkvSlide* Last = Slides[size_t(Rounds - 1) % Slides.size()];
  EXPECT_TRUE(WaitUntil([&] {
    TkvShowControllerLock L(&SC);
    return SC.ActiveSlide() == Last && !SC.PaintSlide() && !SC.PausedSlide();
  }));
  EXPECT_TRUE(Last->Showing());
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
