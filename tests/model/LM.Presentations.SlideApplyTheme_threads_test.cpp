// A slide applied to its theme and undone, round after round, on the main thread while the
// controller's prepare thread prepares the theme's second child slide and its render thread
// paints it on real GL (llvmpipe): the background colour moves between the first slide and
// the theme under the slide lock. The thread sanitizer and the address sanitizer run this.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

constexpr int32_t OutW = 320, OutH = 180;

TEST(SlideApplyThemeThreads, ApplyAndUndoWhileTheSecondChildIsPreparedAndPainted) {
  TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(OutW, OutH);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* M = AddSlide(Theme, u"SONG");
  TkvSlide* S1 = AddSlide(P, u"S1");
  TkvSlide* S2 = AddSlide(P, u"S2");
  P->InitUndoStackInfo(Stack);
  Theme->InitUndoStackInfo(Stack);
  S1->SetMasterSlide(M);
  S2->SetMasterSlide(M);
  TkvSlideElement* Bk1 = S1->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* MBk = M->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* Bk2 = S2->FindElementByUID(u"BACKGROUND");
  TkvShowResource* Colour = TkvPresentationsLoaderOps::SetElementColor(Bk1, 0x2060C0, false, true);
  S2->InitResourceData();
  Stack->Clear();

  std::atomic<int32_t> Prepares{0}, Frames{0};
  SC.OnPrepare = [&] {
    lmrtest::PrepareSlidePass(S2);
    Prepares.fetch_add(1);
  };
  SC.OnRender = [&] {
    (void)Renderer.Render(OutW, OutH, 0xFF000000, [&] { S2->Paint(false, 0); });
    Frames.fetch_add(1);
  };
  lmrtest::TControllerPassThread Passes(SC);

  for (int32_t Round = 0; Round < 100; ++Round) {
    S1->ApplySlideToTheme();
    {
      TkvShowControllerLock L(&SC);
      EXPECT_EQ(MBk->ForegroundPainter()->OwnResource(), Colour);
      EXPECT_EQ(Bk2->ForegroundPainter()->Resource(), Colour);
      S2->UnPrepared();
    }
    {
      TkvShowControllerLock L(&SC);
      EXPECT_TRUE(Stack->Undo());
      EXPECT_EQ(Bk1->ForegroundPainter()->OwnResource(), Colour);
      EXPECT_EQ(MBk->ForegroundPainter()->OwnResource(), nullptr);
      S2->UnPrepared();
    }
    if (Round % 20 == 0) {
      const int32_t Seen = Frames.load(), Prepared = Prepares.load();
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Frames.load() > Seen && Prepares.load() > Prepared; }));
    }
  }
  Passes.Stop();
  EXPECT_GE(Frames.load(), 5);
  EXPECT_GE(Prepares.load(), 5);
  Stack->Clear();
  Stack->SetOwner(nullptr);
  SC.List()->SetUndoStack(nullptr);
}

}  // namespace
