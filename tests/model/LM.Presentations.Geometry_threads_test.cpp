// An element's derived textures across the controller's threads: the prepare thread builds
// the border texture and reflection mask (giving the lock up while the painters' data
// prepares), the render thread paints the element's parts and reads its bounds, and the main
// thread moves and restyles it under the controller's lock.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

class TThreadsController : public TTestShowController {
 public:
  explicit TThreadsController(TTestRenderer* R) : TTestShowController(R) {
    FPresentationList = new TkvPresentationList(this);
  }
  ~TThreadsController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

TEST(ElementPrepareThreads, TexturesAreBuiltPaintedAndRestyledOnTheirThreads) {
  TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TThreadsController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, 320, 180);
  SC.SetOutputSize(SC.FTargetSize);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, u"picture"));
  E->AddMasterOverride(mofBackground, false);
  E->SetBorder(ebLine);
  E->SetReflection(true);
  E->AquireResourceData();

  std::atomic<int> Built{0}, Painted{0};
  SC.OnPrepare = [&] {
    E->SetPreparedTree(false);
    E->PrepareShape(true);
    E->PreparePainters(true);
    if (E->BorderTexture() && E->ReflectionMask()) Built.fetch_add(1);
  };
  SC.OnRender = [&] {
    (void)E->ClipRect();
    (void)E->MinMaxDims();
    const Ref<IkvTexture> Border = E->BorderTexture();
    const Ref<IkvTexture> Mask = E->ReflectionMask();
    (void)Renderer.Render(32, 18, 0xFF000000, [&] { E->BackgroundPainter()->Paint(); });
    if (Border || Mask) Painted.fetch_add(1);
  };
  std::atomic<bool> Stop{false};
  std::thread Editor([&] {
    for (int Round = 0; !Stop.load() && Round < 400; ++Round) {
      TkvShowControllerLock L(&SC);
      E->SetPositionLow(0.1f + 0.001f * float(Round % 100), 0.25f, 0.5f, 0.5f);
      E->SetBorderSize(2 + Round % 5);
      E->SetReflectionSize(50 + Round % 50);
    }
  });
  for (int Round = 0; Round < 20; ++Round) {
    ASSERT_TRUE(SC.PrepareOnce());
    ASSERT_TRUE(SC.RenderOnce());
  }
  Stop.store(true);
  Editor.join();
  ASSERT_TRUE(SC.PrepareOnce());
  SC.OnPrepare = nullptr;
  SC.OnRender = nullptr;
  EXPECT_GT(Built.load(), 0);
  EXPECT_GT(Painted.load() + SC.FramesAbandoned(), 0);
  E->ReleaseResourceData();
  EXPECT_FALSE(E->BorderTexture());
}

}  // namespace
