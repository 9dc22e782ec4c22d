// The presentation's fill and flip commands over two selected slides, and their undos, on the
// main thread while the controller's prepare thread prepares the second slide and its render
// thread paints it on real GL (llvmpipe). A command holds the lock across every slide it
// changes, so a thread that takes the lock never sees one slide changed and the other not. The
// thread sanitizer and the address sanitizer run this.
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

using lmrtest::TTestRenderer;

constexpr int32_t OutW = 320, OutH = 180;

TColor FillOf(TkvSlideElement* E) {
  auto* C = dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->Resource());
  return C ? C->Color() : TColor(0xDEADBEEF);
}

TEST(SelectionCommandsThreads, CommandsOverTwoSlidesAreSeenWholeWhileOneIsPreparedAndPainted) {
  TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(OutW, OutH);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  P->InitUndoStackInfo(Stack);
  TkvSlide* Slides[2];
  TkvSlideElement* Pics[2];
  for (int32_t I = 0; I < 2; ++I) {
    TkvSlide* S = lmrtest::AddSlide(P, I == 0 ? u"S1" : u"S2");
    S->InitUndoStackInfo(Stack);
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.2f, 0.2f, 0.6f, 0.6f);
    TkvPresentationsLoaderOps::SetElementColor(E, 0x808080, true, false);
    E->SetSelected(true);
    S->SetSelected(true);
    Slides[I] = S;
    Pics[I] = E;
  }
  TkvSlide* Shown = Slides[1];
  Shown->InitResourceData();
  Stack->Clear();

  std::atomic<int32_t> Prepares{0}, Frames{0}, Torn{0};
  SC.OnPrepare = [&] {
    lmrtest::PrepareSlidePass(Shown);
    Prepares.fetch_add(1);
  };
  SC.OnRender = [&] {
    {
      TkvShowControllerLock L(&SC);
      if (FillOf(Pics[0]) != FillOf(Pics[1]) || Pics[0]->IsFlipped() != Pics[1]->IsFlipped()) Torn.fetch_add(1);
    }
    (void)Renderer.Render(OutW, OutH, 0xFF000000, [&] { Shown->Paint(false, 0); });
    Frames.fetch_add(1);
  };
  lmrtest::TControllerPassThread Passes(SC);

  for (int32_t Round = 0; Round < 100; ++Round) {
    TkvPropertySet Colour;
    Colour.Field(u"Background", u"Color", true, dtInt)->SetAsVariant(Variant(int32_t(0x10101 * (Round % 200))));
    P->SetSelectedFillColor(fsElement, Colour);
    P->FlipSelectedElements(Round % 2 == 0);
    // The undo stack finds its objects through the painters' data, which the prepare thread
    // rebinds, so the editor undoes under the controller's lock.
    {
      TkvShowControllerLock L(&SC);
      EXPECT_TRUE(Stack->Undo());
      EXPECT_TRUE(Stack->Undo());
      EXPECT_EQ(FillOf(Pics[1]), TColor(0x808080));
      Shown->InitResourceData();
    }
    if (Round % 25 == 0) {
      const int32_t Seen = Frames.load(), Prepared = Prepares.load();
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Frames.load() > Seen && Prepares.load() > Prepared; }));
    }
  }
  Passes.Stop();

  EXPECT_GE(Frames.load(), 4);
  EXPECT_EQ(Torn.load(), 0) << "a thread saw one slide changed and the other not";
  EXPECT_FALSE(Stack->CanUndo()) << "each command was one step";
  Stack->Clear();
}

}  // namespace
