/*
 * Checks, on a single thread, a new controller's default values, its counting lock, the slide
 * references held by render states and the link to a presentation list. Lock tests read LockDepth
 * before and after, so an unbalanced lock or unlock shows as a wrong number. The render state
 * tests replace the registered slide methods with recorders that log holds and releases, and then
 * compare the log or the count per slide. Those methods are shared by the whole process, so a test
 * that replaces them has to put the previous ones back.
 */
#include "LM.ShowControllerBase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LM.Presentations.h"
#include "TestShowController.h"

using lmrtest::TTestShowController;

TEST(ShowControllerBase, NewControllerHoldsTheDefaults) {
  TTestShowController A;
  TTestShowController B;
  EXPECT_EQ(A.OutputSize(), TRect(0, 0, 64, 48));
  EXPECT_EQ(A.TargetSize(), TRect(0, 0, 64, 48));
  EXPECT_EQ(A.OutputWidth(), 64);
  EXPECT_EQ(A.OutputHeight(), 48);
  // The quotient 64 / 48 is 1.33333..., and this comparison tolerates only rounding noise, so the
  // aspect has to come out cut to four decimals.
  EXPECT_DOUBLE_EQ(A.OutputAspect(), 1.3333);
  EXPECT_TRUE(A.FTargetSizeNeedsUpdate);
  EXPECT_EQ(A.Volume(), 100);
  EXPECT_FLOAT_EQ(A.WindowScale(), 1.0f);
  EXPECT_FALSE(A.Mute());
  EXPECT_EQ(A.PlayState(), pbsStopped);
  EXPECT_EQ(A.DisplayMode(), dmEdit);
  EXPECT_EQ(A.DisplayType(), dtMain);
  EXPECT_TRUE(A.FMainShowController);
  EXPECT_EQ(A.CurrentSlide(), nullptr);
  EXPECT_EQ(A.CurrentPresentation(), nullptr);
  EXPECT_EQ(A.LockDepth(), 0);
  EXPECT_NE(A.DPIHelper(), nullptr);
  EXPECT_NE(A.DPIHelper(), B.DPIHelper());
  // Creation order, one number per controller.
  EXPECT_EQ(B.Index(), A.Index() + 1);
  // Only a lower bound, because earlier tests in the same process may already have created
  // controllers.
  EXPECT_GE(A.Index(), 1);
  EXPECT_FLOAT_EQ(TkvShowControllerBase::AudioIconRatio(), 1.0f);
  // Editing controllers share one text render cache.
  EXPECT_NE(A.FTextRenderCache, nullptr);
  EXPECT_EQ(A.FTextRenderCache, B.FTextRenderCache);
}

TEST(ShowControllerBase, LockIsReentrantAndCountsItsDepth) {
  TTestShowController A;
  A.Lock();
  A.Lock();
  EXPECT_EQ(A.LockDepth(), 2);
  EXPECT_TRUE(A.TryLock());  // the owning thread re-enters
  EXPECT_EQ(A.LockDepth(), 3);
  // Two Lock calls and one successful TryLock need three releases.
  A.UnLock();
  A.UnLock();
  A.UnLock();
  EXPECT_EQ(A.LockDepth(), 0);
}

TEST(ShowControllerBase, ChildLocksItsMaster) {
  TTestShowController Master;
  TTestShowController Child;
  Child.SetMaster(&Master);
  Child.Lock();
  EXPECT_EQ(Master.LockDepth(), 1);
  EXPECT_EQ(Child.LockDepth(), 0);
  // A failure must end the test here, or the two unlocks below would outnumber the locks.
  ASSERT_TRUE(Child.TryLock());
  EXPECT_EQ(Master.LockDepth(), 2);
  Child.UnLock();
  Child.UnLock();
  EXPECT_EQ(Master.LockDepth(), 0);
  Child.SetMaster(nullptr);
}

TEST(ShowControllerBase, LockShowControllersTakesWhatIsGiven) {
  TTestShowController A;
  TTestShowController B;
  struct Case {
    const char* Name;
    TkvShowControllerBase* First;
    TkvShowControllerBase* Second;
    int32_t DepthA;
    int32_t DepthB;
  };
  // The depths are those expected while the pair is held. The same controller in both places is
  // locked twice, giving depth 2, which works because the lock is re-entrant.
  const Case Cases[] = {
      {"A and nil", &A, nullptr, 1, 0}, {"nil and B", nullptr, &B, 0, 1}, {"nil and nil", nullptr, nullptr, 0, 0},
      {"A and B", &A, &B, 1, 1},        {"B and A", &B, &A, 1, 1},        {"A twice", &A, &A, 2, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TkvShowControllerPair Pair = LockShowControllers(C.First, C.Second);
    EXPECT_EQ(Pair.First, C.First);
    EXPECT_EQ(Pair.Second, C.Second);
    EXPECT_EQ(A.LockDepth(), C.DepthA);
    EXPECT_EQ(B.LockDepth(), C.DepthB);
    UnLockShowControllers(Pair);
    // The controllers are shared by the cases, so a depth left over here would also spoil the next
    // one.
    EXPECT_EQ(A.LockDepth(), 0);
    EXPECT_EQ(B.LockDepth(), 0);
  }
}

namespace {

// Stand-ins for slides: the render state only passes slide pointers to the registered methods.
struct TSlideHolds {
  std::vector<std::string> Log;
  std::map<TkvSlide*, int32_t> Held;
};
// The recording lambdas capture nothing and reach the running test's record through this pointer.
TSlideHolds* GHolds = nullptr;
// Two bytes supply two distinct non-null addresses; they are compared and passed on, never read as
// slides.
char GSlideBytes[2];
TkvSlide* SlideX = reinterpret_cast<TkvSlide*>(&GSlideBytes[0]);
TkvSlide* SlideY = reinterpret_cast<TkvSlide*>(&GSlideBytes[1]);
TkvPresentation* PresentationOfX = reinterpret_cast<TkvPresentation*>(&GHolds);

std::string SlideName(TkvSlide* S) { return S == SlideX ? "X" : "Y"; }

class RenderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GHolds = &Holds;
    TkvRenderStateSlideMethods M;
    M.Hold = [](TkvSlide* S) {
      GHolds->Log.push_back("hold " + SlideName(S));
      // A missing entry starts at 0, so a release without a hold would show as -1.
      ++GHolds->Held[S];
    };
    M.LetGo = [](TkvSlide* S) {
      GHolds->Log.push_back("let go " + SlideName(S));
      --GHolds->Held[S];
    };
    M.PresentationOf = [](TkvSlide* S) { return S == SlideX ? PresentationOfX : nullptr; };
    Previous = TkvShowControllerRenderState::RegisterSlideMethods(M);
  }
  void TearDown() override {
    // The test body's locals are already destroyed by now, so their releases were still recorded.
    TkvShowControllerRenderState::RegisterSlideMethods(Previous);
    GHolds = nullptr;
  }
  TSlideHolds Holds;
  TkvRenderStateSlideMethods Previous;
};

}  // namespace

TEST_F(RenderStateTest, SetSlideHoldsTheNewSlideBeforeLettingTheOldGo) {
  {
    TkvShowControllerRenderState S;
    S.SetSlide(SlideX);
    S.SetSlide(SlideX);  // the same slide changes nothing
    S.SetSlide(SlideY);
    EXPECT_EQ(S.Slide(), SlideY);
    // The repeated SetSlide adds no entry, and Y is held before X is released.
    EXPECT_EQ(Holds.Log, (std::vector<std::string>{"hold X", "hold Y", "let go X"}));
  }
  // Destroying the state let its slide go.
  EXPECT_EQ(Holds.Log.back(), "let go Y");
  EXPECT_EQ(Holds.Held[SlideX], 0);
  EXPECT_EQ(Holds.Held[SlideY], 0);
}

TEST_F(RenderStateTest, AssignCopiesTheStageAndHoldsTheSlideAgain) {
  TkvShowControllerRenderState Src;
  Src.State = lsLogo;
  Src.PresState = lsLogo;
  Src.ClearScreen = true;
  Src.SetSlide(SlideX);
  TkvShowControllerRenderState Dst;
  // Set to differ from the expected result, so the check fails if Assign leaves this flag alone.
  Dst.ClearScreenActive = true;
  Dst.Assign(Src);
  EXPECT_EQ(Dst.State, lsLogo);
  EXPECT_EQ(Dst.PresState, lsLogo);
  EXPECT_TRUE(Dst.ClearScreen);
  EXPECT_FALSE(Dst.ClearScreenActive);
  EXPECT_EQ(Dst.Slide(), SlideX);
  // One hold for Src and one for Dst; clearing Dst below gives back only its own.
  EXPECT_EQ(Holds.Held[SlideX], 2);

  // Clear keeps the clear-screen flags.
  Dst.Clear();
  EXPECT_EQ(Dst.State, lsNone);
  EXPECT_EQ(Dst.PresState, lsNone);
  EXPECT_TRUE(Dst.ClearScreen);
  EXPECT_EQ(Dst.Slide(), nullptr);
  EXPECT_EQ(Holds.Held[SlideX], 1);
}

TEST_F(RenderStateTest, ControllerAnswersItsCurrentSlidesPresentationAndLetsEveryStateGo) {
  {
    TTestShowController C;
    C.GoLive(lsSlide, SlideX, false, true);
    EXPECT_EQ(C.CurrentSlide(), SlideX);
    EXPECT_EQ(C.CurrentPresentation(), PresentationOfX);
    C.FPaintState->Assign(*C.FCurrentState);
    C.FBookMarkState->SetSlide(SlideY);
    // The current state and the paint state hold X once each; the bookmark state holds Y.
    EXPECT_EQ(Holds.Held[SlideX], 2);
  }
  EXPECT_EQ(Holds.Held[SlideX], 0);
  EXPECT_EQ(Holds.Held[SlideY], 0);
}

TEST(ShowControllerRenderState, HoldingASlideNeedsThePresentationClasses) {
  const TkvRenderStateSlideMethods Previous = TkvShowControllerRenderState::RegisterSlideMethods({});
  TkvShowControllerRenderState S;
  char Byte = 0;
  EXPECT_THROW(S.SetSlide(reinterpret_cast<TkvSlide*>(&Byte)), EInvalidOperation);
  // The failed call must not leave behind a pointer that was never held.
  EXPECT_EQ(S.Slide(), nullptr);
  S.Clear();  // nothing held: nothing to ask
  // S is destroyed after this, but it holds no slide, so the restored methods have nothing to
  // release.
  TkvShowControllerRenderState::RegisterSlideMethods(Previous);
}

namespace {

// A controller that holds a presentation list it does not free itself.
class TListController : public TTestShowController {
 public:
  // Sets only the controller's side of the link; a list names its controller in its constructor,
  // so it can name one that doesn't hold it.
  void Bind(TkvPresentationList* List) { FPresentationList = List; }
};

}  // namespace

// A presentation list freed while its controller still holds it leaves the controller without
// a list, not with a freed one; a list the controller does not hold leaves its link alone.
TEST(ShowControllerBase, AFreedPresentationListLeavesItsController) {
  TListController SC;
  auto* List = new TkvPresentationList(&SC);
  List->CreatePresentation(ptPresentation);
  SC.Bind(List);
  ASSERT_EQ(SC.PresentationList(), List);
  delete List;
  EXPECT_EQ(SC.PresentationList(), nullptr);

  TkvPresentationList Held(&SC);
  SC.Bind(&Held);
  { TkvPresentationList Other(&SC); }
  // Other named the same controller, yet its destruction must not clear a link that points to
  // Held.
  EXPECT_EQ(SC.PresentationList(), &Held);
  SC.Bind(nullptr);
}
