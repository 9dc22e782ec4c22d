// Colour and gradient fills of the selection, and their undos, on the main thread while the
// controller's prepare thread prepares the slide and its render thread paints it on real GL
// (llvmpipe). The fills replace the painters' resources and data under the slide lock; data
// left without a painter is freed on the collector thread, never on a thread that works with
// it. The thread sanitizer and the address sanitizer run this.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestRenderer;

constexpr int32_t OutW = 320, OutH = 180;

TEST(SlideFillsThreads, FillsAndUndosWhileTheSlideIsPreparedAndPainted) {
  TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(OutW, OutH);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  P->InitUndoStackInfo(Stack);
  TkvSlide* S = lmrtest::AddSlide(P, u"S");
  S->InitUndoStackInfo(Stack);
  std::vector<TkvSlideElement*> Elements;
  for (int32_t I = 0; I < 3; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.05f + 0.3f * float(I), 0.2f, 0.25f, 0.6f);
    E->SetSelected(true);
    Elements.push_back(E);
  }
  // The first element starts with content whose data reports where it is freed.
  auto* Photo = new lmrtest::TTestMediaResource(rtImage, u"photo");
  const std::shared_ptr<lmrtest::TTestMediaLog> Log = Photo->Log();
  Elements[0]->BackgroundPainter()->SetResource(Photo);
  Elements[0]->AddMasterOverride(mofBackground, false);
  S->InitResourceData();
  ASSERT_EQ(Log->Created.load(), 1);
  Stack->Clear();

  std::atomic<int32_t> Prepares{0}, Frames{0};
  SC.OnPrepare = [&] {
    lmrtest::PrepareSlidePass(S);
    Prepares.fetch_add(1);
  };
  SC.OnRender = [&] {
    (void)Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); });
    Frames.fetch_add(1);
  };
  lmrtest::TControllerPassThread Passes(SC);

  for (int32_t Round = 0; Round < 200; ++Round) {
    TkvPropertySet Colour;
    Colour.Field(u"Background", u"Color", true, dtInt)->SetAsVariant(Variant(int32_t(0x10101 * (Round % 200))));
    S->SetSelectedFillColor(fsElement, Colour);
    TkvPropertySet Gradient;
    Gradient.Field(u"Background", u"GradientAngle", true, dtInt)->SetAsVariant(Variant(int32_t(Round % 360)));
    S->SetSelectedFillGradient(fsElement, Gradient);
    // Both go again: the first element's photo comes back, to be replaced next round. The
    // undo stack finds its objects through the painters' data, which the prepare thread
    // rebinds, so the editor undoes under the controller's lock.
    {
      TkvShowControllerLock L(&SC);
      EXPECT_TRUE(Stack->Undo());
      EXPECT_TRUE(Stack->Undo());
      EXPECT_EQ(Elements[0]->BackgroundPainter()->Resource(), Photo);
      S->InitResourceData();
    }
    if (Round % 25 == 0) {
      const int32_t Seen = Frames.load(), Prepared = Prepares.load();
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Frames.load() > Seen && Prepares.load() > Prepared; }));
    }
  }
  Passes.Stop();

  EXPECT_GE(Frames.load(), 8);
  EXPECT_GE(Prepares.load(), 8);
  // The photo's data was made again each time the photo came back, and every one but the
  // bound one was freed, on the collector thread.
  TkvShowResourceData* Bound = Elements[0]->BackgroundPainter()->ResourceData();
  const bool PhotoBound = Elements[0]->BackgroundPainter()->Resource() == Photo && Bound != nullptr;
  EXPECT_GT(Log->Created.load(), 2);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == Log->Created.load() - (PhotoBound ? 1 : 0); }));
  EXPECT_NE(Log->DestroyedThread(), std::this_thread::get_id());
  EXPECT_NE(Log->DestroyedThread(), SC.PrepareThreadId());
  EXPECT_NE(Log->DestroyedThread(), SC.RenderThreadId());
  Stack->Clear();
}

}  // namespace
