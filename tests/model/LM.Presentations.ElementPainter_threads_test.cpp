// Painters between the controller's threads: data prepared with the controller unlocked while
// the main thread rebinds, and two controllers sharing one list while the main, prepare and
// render threads and the collector work on it at once (ThreadSanitizer runs these).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TModelController;
using lmrtest::TTestMediaResource;

TkvSlideElement* ShowOn(TkvSlide* S, TTestMediaResource* R) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  E->BackgroundPainter()->InitResourceData();
  return E;
}

// While the prepare thread prepares a painter's data with the controller given up, the main
// thread takes the painter's data away or the element off its slide. The preparation answers
// false; data that lost its last painter is freed only after the preparation, on the
// collector thread.
TEST(PainterThreads, AnUnlockedPrepareSurvivesTheMainThreadUnbinding) {
  enum TWhat { UnbindData, RemoveElement };
  for (TWhat What : {UnbindData, RemoveElement}) {
    SCOPED_TRACE(What);
    TModelController SC;
    TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
    auto* R = new TTestMediaResource(rtImage, u"slow picture");
    const std::shared_ptr<lmrtest::TTestMediaLog> Log = R->Log();
    Log->HoldPrepare = true;
    TkvSlideElement* E = ShowOn(S, R);
    TkvElementPainter* Painter = E->BackgroundPainter();
    std::atomic<int> Result{-1};
    SC.OnPrepare = [&] { Result.store(Painter->Prepare(true) ? 1 : 0); };
    std::thread Pass([&] { EXPECT_TRUE(SC.PrepareOnce()); });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->PrepareEntered.load(); }));
    {
      // Free while the data prepares.
      TkvShowControllerLock L(&SC);
      if (What == UnbindData)
        Painter->SetResourceData(nullptr);
      else
        E->PrepareForDestroy();  // as when the element moves into an undo step
    }
    EXPECT_EQ(Log->Destroyed.load(), 0);
    Log->ReleasePrepare();
    Pass.join();
    EXPECT_EQ(Result.load(), 0);
    if (What == UnbindData) {
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == 1; }));
      EXPECT_NE(Log->DestroyedThread(), std::this_thread::get_id());
      EXPECT_NE(Log->DestroyedThread(), SC.PrepareThreadId());
      EXPECT_EQ(SC.ResourceDataList()->Count(), 0);
    } else {
      EXPECT_NE(Painter->ResourceData(), nullptr);
      EXPECT_EQ(Log->Destroyed.load(), 0);
      delete E;  // no longer owned by a slide
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == 1; }));
    }
    SC.OnPrepare = nullptr;
  }
}

// A parent and a child controller share one list. The main thread rebinds both painters to
// alternating content and acquires and releases them, the parent's prepare thread prepares
// with the lock given up, the child's render thread reads the bound data, and the collector
// frees what is left behind. Every data object made is freed once.
TEST(PainterThreads, TwoControllersShareOneListAcrossTheirThreads) {
  TModelController Parent;
  TModelController Child;
  Child.SetMaster(&Parent);
  Child.TakeResourceDataList(&Parent);
  auto Log = std::make_shared<lmrtest::TTestMediaLog>();
  auto* RP = new TTestMediaResource(rtImage, u"a", Log);
  auto* RC = new TTestMediaResource(rtImage, u"a", Log);
  TkvSlideElement* EP = ShowOn(lmrtest::AddSlide(Parent.List()->CreatePresentation(ptPresentation)), RP);
  TkvSlideElement* EC = ShowOn(lmrtest::AddSlide(Child.List()->CreatePresentation(ptPresentation)), RC);
  ASSERT_EQ(EP->BackgroundPainter()->ResourceData(), EC->BackgroundPainter()->ResourceData());

  std::atomic<int32_t> Read{0};
  Parent.OnPrepare = [&] {
    EP->AquireResourceData();
    EP->BackgroundPainter()->Prepare(true);
    EP->ReleaseResourceData();
  };
  Child.OnRender = [&] {
    for (TkvSlideElement* E : {EP, EC})
      if (TkvShowResourceData* D = E->BackgroundPainter()->ResourceData()) {
        D->Lock();
        const Ref<IkvTexture> T = D->Texture();
        if (D->Prepared() || T == nullptr) Read.fetch_add(1);
        D->UnLock();
      }
  };
  std::atomic<bool> Stop{false};
  std::thread Preparer([&] {
    while (!Stop.load()) EXPECT_TRUE(Parent.PrepareOnce());
  });
  std::thread Renderer([&] {
    while (!Stop.load()) EXPECT_TRUE(Child.RenderOnce());
  });
  constexpr int32_t Rounds = 300;
  // Goes on past Rounds until the render thread has read the shared data at least once:
  // on a loaded machine the rounds can all pass before that thread is first scheduled.
  for (int32_t I = 0; I < Rounds || (Read.load() == 0 && I < 1000 * Rounds); ++I) {
    const String Content = I % 3 == 0 ? u"a" : I % 3 == 1 ? u"b" : u"c";
    {
      TkvShowControllerLock L(&Parent);
      RP->SetContent(Content);
      EP->BackgroundPainter()->InitResourceData();
      RC->SetContent(I % 2 == 0 ? Content : String(u"d"));
      EC->BackgroundPainter()->InitResourceData();
      EP->AquireResourceData();
      EC->AquireResourceData();
    }
    TkvShowControllerLock L(&Child);
    EP->ReleaseResourceData();
    EC->ReleaseResourceData();
  }
  Stop.store(true);
  Preparer.join();
  Renderer.join();
  Parent.OnPrepare = nullptr;
  Child.OnRender = nullptr;
  EXPECT_GT(Read.load(), 0);
  {
    TkvShowControllerLock L(&Parent);
    EP->BackgroundPainter()->SetResourceData(nullptr);
    EC->BackgroundPainter()->SetResourceData(nullptr);
  }
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == Log->Created.load(); }));
  EXPECT_GT(Log->Created.load(), Rounds / 2);
  EXPECT_EQ(Parent.ResourceDataList()->Count(), 0);
  Child.SetMaster(nullptr);
}

// While the prepare thread prepares a painter's data from a resource with the controller
// given up, the main thread replaces that resource (the painter's own, or its master
// element's that the painter shows) or frees the master element. The resource stays alive,
// whole, until the preparation is done, and goes then.
TEST(PainterThreads, TheResourceOfAnUnlockedPrepareLivesUntilItEnds) {
  enum TWhat { ReplaceOwn, ReplaceMasters, FreeMaster };
  for (TWhat What : {ReplaceOwn, ReplaceMasters, FreeMaster}) {
    SCOPED_TRACE(What);
    TModelController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlide* S = lmrtest::AddSlide(P);
    auto* R = new TTestMediaResource(rtImage, u"slow picture");
    const std::shared_ptr<lmrtest::TTestMediaLog> Log = R->Log();
    Log->HoldPrepare = true;
    TkvSlideElement* M = nullptr;
    TkvSlideElement* E = nullptr;
    if (What == ReplaceOwn) {
      E = ShowOn(S, R);
    } else {
      M = lmrtest::AddSlide(P)->CreateElement(etImage, -1);
      M->BackgroundPainter()->SetResource(R);
      E = S->CreateElement(etImage, -1);
      E->SetMasterElement(M);
      ASSERT_EQ(E->BackgroundPainter()->Resource(), R);
      E->BackgroundPainter()->InitResourceData();
    }
    TkvElementPainter* Painter = E->BackgroundPainter();
    ASSERT_NE(Painter->ResourceData(), nullptr);
    String Seen;
    Log->OnPrepareResumed = [&](TkvShowResource* Given) {
      if (auto* T = dynamic_cast<TTestMediaResource*>(Given)) Seen = T->Content();
    };
    SC.OnPrepare = [&] { Painter->Prepare(true); };
    std::thread Pass([&] { EXPECT_TRUE(SC.PrepareOnce()); });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->PrepareEntered.load(); }));
    {
      TkvShowControllerLock L(&SC);
      if (What == ReplaceOwn) {
        Painter->SetResource(new TTestMediaResource(rtImage, u"another picture"));
      } else if (What == ReplaceMasters) {
        M->BackgroundPainter()->SetResource(new TTestMediaResource(rtImage, u"another picture"));
      } else {
        E->SetMasterElement(nullptr);
        M->PrepareForDestroy();
        delete M;
      }
    }
    EXPECT_EQ(Log->ResourcesDestroyed.load(), 0);
    Log->ReleasePrepare();
    Pass.join();
    EXPECT_EQ(Seen, u"slow picture");
    EXPECT_EQ(Log->ResourcesDestroyed.load(), 1);
    SC.OnPrepare = nullptr;
    Log->OnPrepareResumed = nullptr;
    if (M != nullptr && What == ReplaceMasters) E->SetMasterElement(nullptr);
  }
}

}  // namespace
