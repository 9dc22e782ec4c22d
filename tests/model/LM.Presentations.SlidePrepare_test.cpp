// The prepare pass of a slide: what a prepared or forced slide prepares again, the live web
// element prepared alone, and on the controller's prepare thread a newer request or an element
// leaving the slide while its data prepares with the controller given up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "LM.Presentations.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;

TkvSlideElement* Showing(TkvSlide* S, TTestMediaResource* R, TkvSlideElementType Type = etImage) {
  TkvSlideElement* E = S->CreateElement(Type, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  return E;
}

// A controller with a renderer on a real context, owning a presentation list.
class TPrepareController : public lmrtest::TTestShowController {
 public:
  TPrepareController() : TTestShowController(&FOwnRenderer) { FPresentationList = new TkvPresentationList(this); }
  ~TPrepareController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }

 private:
  lmrtest::TTestRenderer FOwnRenderer;
};

// Whether the data's Prepare ran since the last look: the gate is open, so a prepare only
// marks its entry.
bool Prepares(TTestMediaResource* R) {
  R->Log()->HoldPrepare = true;
  R->Log()->PrepareReleased = true;
  return R->Log()->PrepareEntered.exchange(false);
}

TEST(SlidePrepare, APreparedSlideStaysUnlessForcedAndTheLiveWebElementPreparesAlone) {
  TPrepareController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  auto* A = new TTestMediaResource(rtImage, u"a");
  auto* B = new TTestMediaResource(rtImage, u"b");
  TkvSlideElement* EA = Showing(S, A);
  TkvSlideElement* EB = Showing(S, B);
  Prepares(A);
  Prepares(B);
  S->InitResourceData();
  S->AquireResourceData();
  S->PrepareSlide(false);
  EXPECT_TRUE(S->Prepared());
  EXPECT_TRUE(Prepares(A));
  EXPECT_TRUE(Prepares(B));
  // Prepared: nothing again; forced: every element once more, and the flag goes.
  S->PrepareSlide(false);
  EXPECT_FALSE(Prepares(A));
  EXPECT_FALSE(Prepares(B));
  S->SetForcePrepare(true);
  S->PrepareSlide(false);
  EXPECT_FALSE(S->ForcePrepare());
  EXPECT_TRUE(EA->PreparedFlag());
  EXPECT_TRUE(EB->PreparedFlag());
  S->ReleaseResourceData();

  // A web page live on the main output: only its element prepares.
  TkvPresentation* Web = SC.List()->CreatePresentation(ptWeb);
  TkvSlide* WS = lmrtest::AddSlide(Web);
  auto* Page = new TTestMediaResource(rtImage, u"page");
  auto* Other = new TTestMediaResource(rtImage, u"other");
  TkvSlideElement* EW = WS->CreateElement(etWeb, -1);
  EW->SetUID(u"WEB");
  EW->SetPositionLow(0, 0, 1, 1);
  EW->ForegroundPainter()->SetResource(Page);
  EW->AddMasterOverride(mofForeground, false);
  TkvSlideElement* EO = Showing(WS, Other);
  Prepares(Page);
  Prepares(Other);
  SC.FDisplayMode = dmLive;
  ASSERT_EQ(WS->GetLiveWebElement(), EW);
  WS->InitResourceData();
  EXPECT_NE(EW->ForegroundPainter()->ResourceData(), nullptr);
  EXPECT_EQ(EO->BackgroundPainter()->ResourceData(), nullptr) << "only the live element gets data";
  WS->AquireResourceData();
  WS->PrepareSlide(false);
  EXPECT_TRUE(EW->PreparedFlag());
  EXPECT_TRUE(Prepares(Page));
  EXPECT_FALSE(Prepares(Other));
  WS->ReleaseResourceData();
  // Off the live main output there is no live element.
  SC.FDisplayType = dtFoldBack;
  EXPECT_EQ(WS->GetLiveWebElement(), nullptr);
}

// The first element's data prepares held on a latch with the controller given up; meanwhile
// the main thread asks for something newer or takes the element off the slide. The pass
// stops before the elements after it.
TEST(SlidePrepare, OnThePrepareThreadThePassStopsBeforeTheNextElement) {
  enum TWhat { Nothing, NewerRequest, ElementRemoved };
  for (TWhat What : {Nothing, NewerRequest, ElementRemoved}) {
    SCOPED_TRACE(What);
    TPrepareController SC;
    TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
    auto* Slow = new TTestMediaResource(rtImage, u"slow");
    auto* Next = new TTestMediaResource(rtImage, u"next");
    Slow->Log()->HoldPrepare = true;
    TkvSlideElement* First = Showing(S, Slow);
    TkvSlideElement* Second = Showing(S, Next);
    auto* Last = new TTestMediaResource(rtImage, u"last");
    Showing(S, Last);
    Prepares(Next);
    Prepares(Last);
    S->InitResourceData();
    std::atomic<bool> SecondPrepared{false};
    SC.OnPrepare = [&] {
      S->AquireResourceData();
      S->PrepareSlide(true);
      SecondPrepared.store(Second->PreparedFlag());  // the last release unprepares
      S->ReleaseResourceData();
    };
    std::thread Pass([&] { EXPECT_TRUE(SC.PrepareOnce()); });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Slow->Log()->PrepareEntered.load(); }));
    {
      // The controller is free while the data prepares.
      TkvShowControllerLock L(&SC);
      if (What == NewerRequest) SC.FThreadPrepareSlide->SetAbortThread(true);
      if (What == ElementRemoved) S->RemoveElement(First);
    }
    Slow->Log()->ReleasePrepare();
    Pass.join();
    SC.FThreadPrepareSlide->SetAbortThread(false);
    SC.OnPrepare = nullptr;
    EXPECT_EQ(SecondPrepared.load(), What == Nothing);
    EXPECT_EQ(Prepares(Next), What == Nothing);
    EXPECT_EQ(Prepares(Last), What == Nothing);
    if (What == ElementRemoved) {
      First->PrepareForDestroy();
      delete First;
    }
  }
}

}  // namespace
