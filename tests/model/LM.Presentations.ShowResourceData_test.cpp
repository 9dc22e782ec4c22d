/*
 * Checks the render data behind a show resource, and the list that gathers it, against a test
 * controller that logs the calls it gets. The data counts its users and the slides playing it, and
 * stops itself when the last user releases it. Changes take two paths: a call to the controller,
 * held back while the data is locked, and flags that wait until the list collects them. The data
 * finds its controller through the list, so clearing the controller there cuts off the data in it.
 * That has to happen before the controller is gone.
 */
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestShowController.h"

namespace {

using lmrtest::TTestShowController;

// Records the kind operations the base calls, with a frame counter the test sets.
class TRecordingData : public TkvShowResourceData {
 public:
  using TkvShowResourceData::TkvShowResourceData;
  // The base call is needed as well as the count: it clears Prepared and stops a running
  // animation, and tests below depend on both.
  void UnPrepare() override {
    ++UnPrepares;
    TkvShowResourceData::UnPrepare();
  }
  // Play and Pause do not pass on to the base, so the two vectors hold just what DoPlay and
  // DoPause let through, in order.
  void Play(uint8_t Flags) override { Plays.push_back(Flags); }
  void Pause(uint8_t Flags) override { Pauses.push_back(Flags); }
  int32_t FrameCounter() override { return Frame; }
  int UnPrepares = 0;
  std::vector<uint8_t> Plays;
  std::vector<uint8_t> Pauses;
  // -1 means the frame is unknown, the same answer the base gives.
  int32_t Frame = -1;
};

// Matches whole names over the calls logged so far, so a test clears the log first or compares
// running totals.
int CountCalls(const TTestShowController& C, const std::string& Name) {
  const std::vector<std::string> Names = C.CallNames();
  return static_cast<int>(std::count(Names.begin(), Names.end(), Name));
}

class ResourceData : public ::testing::Test {
 protected:
  // Declared before List, whose initializer takes its address.
  TTestShowController Controller;
  Ref<TkvShowResourceDataList> List{new TkvShowResourceDataList(&Controller)};
  // Made listed, as a painter leaves them.
  std::unique_ptr<TRecordingData> Make() {
    // The caller owns the data; the list gets a raw pointer, which the data's destructor takes out
    // again.
    auto D = std::make_unique<TRecordingData>(List);
    List->Add(D.get());
    return D;
  }
  // Runs after the test body's locals are destroyed, so data still animating at the end of a test
  // can stop through the controller and bring its counter back down.
  void TearDown() override { List->ClearShowController(); }
};

TEST_F(ResourceData, StartsReadyUnpreparedAtOneByOnePixel) {
  TkvShowResourceData D(List);
  EXPECT_EQ(D.Width(), 1);
  EXPECT_EQ(D.Height(), 1);
  EXPECT_TRUE(D.Ready());
  EXPECT_TRUE(D.PreMultiplied());
  EXPECT_TRUE(D.AutoDestroy());
  EXPECT_TRUE(D.Transparent());
  EXPECT_TRUE(D.SupportsResize());
  EXPECT_FALSE(D.Prepared());
  EXPECT_FALSE(D.Playing());
  EXPECT_EQ(D.FrameCounter(), -1);
  EXPECT_EQ(D.HotDataHash(), D.DataHash());
  EXPECT_EQ(D.ShowController(), &Controller);
  EXPECT_EQ(List->Count(), 0) << "the painter lists the data, not the constructor";
}

TEST_F(ResourceData, TheLastReleaseUnpreparesOnce) {
  auto D = Make();
  // Cleared first, so that the Ready check below shows Prepare setting it again.
  D->SetReady(false);
  // False is no failure: the data is prepared and ready afterwards.
  EXPECT_FALSE(D->Prepare(false, nullptr, nullptr)) << "the base's render data never changes";
  EXPECT_TRUE(D->Prepared());
  EXPECT_TRUE(D->Ready());
  // The count goes 1, 2, 1, 0, and only the step to 0 calls UnPrepare.
  D->Aquire();
  D->Aquire();
  D->Release();
  EXPECT_EQ(D->UnPrepares, 0);
  EXPECT_TRUE(D->Prepared());
  D->Release();
  EXPECT_EQ(D->UnPrepares, 1);
  EXPECT_FALSE(D->Prepared());
  EXPECT_EQ(D->AquireCount(), 0);
  EXPECT_EQ(List->Count(), 1) << "unprepared data stays listed";
}

TEST_F(ResourceData, ShownSlidesBalancePlayAndPause) {
  auto D = Make();
  // Flag 2 is counted: the two plays make 2, the first pause leaves 1 and is held back, the last
  // makes 0 and gets through. Flag 4 passes straight to the kind without being counted, which is
  // why Playing is still false after DoPlay(4).
  D->DoPlay(2);
  D->DoPlay(2 | 1);
  EXPECT_TRUE(D->Playing());
  D->DoPause(2);
  EXPECT_TRUE(D->Pauses.empty()) << "another shown slide still plays it";
  D->DoPause(4);
  D->DoPause(2);
  EXPECT_EQ(D->Pauses, (std::vector<uint8_t>{4, 2}));
  EXPECT_EQ(D->PlayCount(), 0);
  D->DoPause(4);  // the operator's pause always reaches the kind and leaves the count alone
  EXPECT_EQ(D->PlayCount(), 0);
  EXPECT_EQ(D->Pauses.size(), 3u);
  D->DoPlay(4);
  EXPECT_EQ(D->Plays, (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_FALSE(D->Playing());
}

// The player's end of media reaches the controller only while it plays the slide's duration;
// otherwise the player's default stands.
TEST_F(ResourceData, EndOfMediaAsksTheControllerOnlyWhilePlayingItsDuration) {
  auto D = Make();
  Controller.FDuration = 50000000;
  struct TCase {
    TkvPlayBackState State;
    int64_t Duration;
    bool Asked;
  } Cases[] = {{pbsPlaying, 50000000, true}, {pbsPlaying, 40000000, false}, {pbsStopped, 50000000, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Duration);
    Controller.FPlayState = C.State;
    Controller.ClearCalls();
    // Starts false, so true can only be the controller's answer.
    bool DoDefault = false;
    D->DoGraphComplete(nullptr, C.Duration, DoDefault);
    EXPECT_EQ(DoDefault, C.Asked);  // the test controller answers true
    EXPECT_EQ(CountCalls(Controller, "GraphComplete"), C.Asked ? 1 : 0);
  }
  // With no owner, even a matching state and duration leave DoDefault untouched.
  D->DetachFromOwner();
  Controller.FPlayState = pbsPlaying;
  bool DoDefault = false;
  D->DoGraphComplete(nullptr, 50000000, DoDefault);
  EXPECT_FALSE(DoDefault);
}

TEST_F(ResourceData, ChangesLeaveAtTheEndOfTheBatchAndFlagsWaitForTheList) {
  auto D = Make();
  auto Other = Make();
  Controller.ClearCalls();
  D->Changed();
  EXPECT_EQ(CountCalls(Controller, "ResourceDataChanged"), 1) << "outside a batch the controller hears at once";

  D->Lock();
  D->Invalidate();
  D->DimsChanged();
  EXPECT_EQ(CountCalls(Controller, "ResourceDataChanged"), 1) << "inside the lock the change is only gathered";
  D->UnLock();
  EXPECT_EQ(CountCalls(Controller, "ResourceDataChanged"), 2);

  // Telling the controller did not use up the flags. This call takes all that gathered since the
  // start, so the next one returns just the flags passed in, and those alone notify nobody.
  EXPECT_EQ(List->ResourceChangedDelay({}), (TkvShowResourceChangeFlags{cfInvalidate, cfChanged, cfDimsChanged}));
  EXPECT_EQ(CountCalls(Controller, "NotifyResourceData"), 1) << "only data with pending flags notifies";
  EXPECT_EQ(List->ResourceChangedDelay({cfInvalidate}), TkvShowResourceChangeFlags{cfInvalidate});
  EXPECT_EQ(CountCalls(Controller, "NotifyResourceData"), 1);

  Other->AddResFlags({cfChanged, cfDimsChanged});
  Other->RemoveResFlags({cfChanged});
  EXPECT_EQ(Other->TakeResFlags(), TkvShowResourceChangeFlags{cfDimsChanged});
  EXPECT_EQ(Other->TakeResFlags(), TkvShowResourceChangeFlags{});
}

TEST_F(ResourceData, FramesAreSkippedOnlyWhenEveryAnimationKnowsItsFrame) {
  auto A = Make();
  auto B = Make();
  auto Still = Make();  // never animates: its counter is not asked
  // Carries the sum of the frame counters from one call to the next; an unchanged sum means no new
  // frame.
  int32_t Last = 0;
  EXPECT_FALSE(List->CanSkipFrameRender(0, Last)) << "nothing animates";

  A->StartAnimation();
  // A second start on the same data is not counted again: A and B make 2.
  A->StartAnimation();
  B->StartAnimation();
  EXPECT_EQ(Controller.AnimationCounter(), 2);
  EXPECT_FALSE(List->CanSkipFrameRender(2, Last)) << "a frame counter of -1 is rendered every frame";

  A->Frame = 7;
  B->Frame = 0x7FFFFFFF;  // the sum wraps
  EXPECT_FALSE(List->CanSkipFrameRender(2, Last));
  // 7 + 0x7FFFFFFF is 2147483654, which wraps to -2147483642. The addition is unsigned because
  // signed overflow is undefined.
  EXPECT_EQ(Last, static_cast<int32_t>(7u + 0x7FFFFFFFu));
  EXPECT_TRUE(List->CanSkipFrameRender(2, Last)) << "no new frame since the last call";
  EXPECT_FALSE(List->CanSkipFrameRender(3, Last)) << "the controller counts an animation the list does not";

  // The sum is now 15, so one frame is rendered and the next skipped. Without B it falls to 7,
  // which again counts as new.
  B->Frame = 8;
  EXPECT_FALSE(List->CanSkipFrameRender(2, Last));
  EXPECT_TRUE(List->CanSkipFrameRender(2, Last));

  B->UnPrepare();  // stops its animation
  EXPECT_EQ(Controller.AnimationCounter(), 1);
  EXPECT_FALSE(B->AnimationStarted());
  EXPECT_FALSE(List->CanSkipFrameRender(1, Last));
  EXPECT_TRUE(List->CanSkipFrameRender(1, Last));
  (void)Still;
}

TEST_F(ResourceData, DestroyingDetachesFromTheListAndStopsTheAnimation) {
  auto Image = Make();
  Image->SetResourceType(rtImage);
  auto Video = Make();
  Video->SetResourceType(rtVideo);
  EXPECT_EQ(List->GetResourceDataFromType(rtVideo), Video.get());
  EXPECT_EQ(List->GetResourceDataFromType(rtColor), nullptr);

  Video->StartAnimation();
  Video.reset();
  EXPECT_EQ(Controller.AnimationCounter(), 0);
  EXPECT_EQ(List->GetResourceDataFromType(rtVideo), nullptr);
  EXPECT_EQ(List->Count(), 1);

  Image->StartAnimation();
  List->ClearShowController();  // the controller went first: stopping only clears the flag
  Image->StopAnimation();
  EXPECT_FALSE(Image->AnimationStarted());
  EXPECT_EQ(Controller.AnimationCounter(), 1);
  // Detaching drops the owner, the list entry and AutoDestroy together; the unique_ptr still
  // destroys the object.
  Image->DetachFromOwner();
  EXPECT_EQ(Image->Owner(), nullptr);
  EXPECT_FALSE(Image->AutoDestroy());
  EXPECT_EQ(List->Count(), 0);
  Image->SetReady(false);  // detached: readiness is no longer followed
  EXPECT_TRUE(Image->Ready());
  Controller.StopAnimation();  // balance the counter for the controller's own checks
}

TEST(ResourceDataAssign, ThumbnailControllersCopyThePreparedSize) {
  struct Case {
    TkvPresentationDisplayMode Mine, Theirs;
    bool SrcPrepared;
    bool CopiesSize;
  };
  // Size and prepared state are copied only when both controllers show thumbnails and the source
  // is prepared; otherwise the target stays at 1 by 1.
  const Case Cases[] = {
      {dmThumbs, dmThumbs, true, true}, {dmThumbs, dmThumbs, false, false}, {dmEdit, dmThumbs, true, false},
      {dmThumbs, dmEdit, true, false},  {dmEdit, dmEdit, true, false},
  };
  for (const Case& C : Cases) {
    TTestShowController MineC, TheirsC;
    MineC.FDisplayMode = C.Mine;
    TheirsC.FDisplayMode = C.Theirs;
    Ref<TkvShowResourceDataList> MineL(new TkvShowResourceDataList(&MineC));
    Ref<TkvShowResourceDataList> TheirsL(new TkvShowResourceDataList(&TheirsC));
    TkvShowResourceData Dst(MineL);
    TkvShowResourceData Src(TheirsL);
    Src.SetWidth(640);
    Src.SetHeight(360);
    Src.SetPrepared(C.SrcPrepared);
    Src.SetPreMultiplied(false);
    // The cast picks the overload, since Assign also takes a TkvShowResource. A null source
    // changes nothing.
    Dst.Assign(static_cast<TkvShowResourceData*>(nullptr));
    EXPECT_TRUE(Dst.PreMultiplied());
    Dst.Assign(&Src);
    EXPECT_FALSE(Dst.PreMultiplied()) << "always copied";
    EXPECT_EQ(Dst.Prepared(), C.CopiesSize);
    EXPECT_EQ(Dst.Width(), C.CopiesSize ? 640 : 1);
    EXPECT_EQ(Dst.Height(), C.CopiesSize ? 360 : 1);

    TkvShowResource Resource;
    Resource.SetResourceType(rtGradient);
    Dst.Assign(&Resource);
    EXPECT_EQ(Dst.ResourceType(), rtGradient);
    MineL->ClearShowController();
    TheirsL->ClearShowController();
  }
}

TEST(ResourceDataList, TheControllerMakesItsListAndLeavesItWhenItGoes) {
  // Survivor and List are declared outside the block so that both outlive the controller.
  std::unique_ptr<TRecordingData> Survivor;
  Ref<TkvShowResourceDataList> List;
  {
    TTestShowController C;
    List = C.ResourceDataList();
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->ShowController(), &C);
    Survivor = std::make_unique<TRecordingData>(List);
    List->Add(Survivor.get());
    EXPECT_EQ(Survivor->ShowController(), &C);
  }
  EXPECT_EQ(List->ShowController(), nullptr);
  EXPECT_EQ(Survivor->ShowController(), nullptr);
  Survivor->Changed();  // nobody to tell: only the flags wait
  Survivor->StartAnimation();
  EXPECT_TRUE(Survivor->AnimationStarted());
  // Only Changed left a flag; starting the animation adds none.
  EXPECT_EQ(List->ResourceChangedDelay({}), TkvShowResourceChangeFlags{cfChanged});
  Survivor.reset();
  EXPECT_EQ(List->Count(), 0);
}

}  // namespace
