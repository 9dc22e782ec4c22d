// The build video never loops; the build-video control steps slides and builds through its
// timing records and sets the live build video's player to play one step and stop before the
// next.
#include "LM.SlideElementBuildVideo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KV.DataSet.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"

namespace {

constexpr int64_t Ms = 10000;  // the player's 100-ns units in a millisecond

// Three slides: 1 with builds at 2000 and 3000 ms; 2 with builds at 5000 and 8000 ms (its
// transition ends at 4000 ms); 3 without builds. Slide 4 advances by itself after one build.
std::vector<TkvOOXPresVideoSlideTiming> Records() {
  return {
      {0, 4000, 500, {2000, 3000}, false},
      {3800, 11000, 4000, {5000, 8000}, false},
      {11000, 15000, 11600, {}, false},
      {15000, 20000, 15500, {17000}, true},
  };
}

// A live main output showing one slide that holds a build video and its control, both with
// their data.
class BuildVideoControl : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.FDisplayMode = dmLive;
    P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlide* S = lmrtest::AddSlide(P);
    // One slide of the presentation for each record.
    for (int32_t I = 1; I < 4; ++I) lmrtest::AddSlide(P);
    auto* Video = new TkvBuildVideoResource();
    Video->SetFileName(u"/media/show.mp4");
    Video->SetRepeating(true);
    VideoElement = S->CreateElement(etBuildVideo, -1);
    VideoElement->ForegroundPainter()->SetResource(Video);
    ControlElement = S->CreateElement(etBuildVideoControl, -1);
    ControlElement->ForegroundPainter()->SetResource(new TkvBuildVideoControlResource());
    for (TkvSlideElement* E : {VideoElement, ControlElement}) E->ForegroundPainter()->InitResourceData();
    Control = dynamic_cast<TkvBuildVideoControlResourceData*>(ControlElement->ForegroundPainter()->ResourceData());
    ASSERT_NE(Control, nullptr);
    Control->Prepare(true, ControlElement, ControlElement->ForegroundPainter()->Resource());
    Control->SetTimingData(Records());
  }

  TkvVideoPlayerWrapper* Player() { return Control->LiveVideoPlayer(); }

  lmrtest::TModelController SC;
  TkvPresentation* P = nullptr;
  TkvSlideElement* VideoElement = nullptr;
  TkvSlideElement* ControlElement = nullptr;
  TkvBuildVideoControlResourceData* Control = nullptr;
};

}  // namespace

// The loader's factory makes both kinds, and the video's data never loops whatever its
// resource or a later setter asks.
TEST_F(BuildVideoControl, TheFactoryMakesBothKindsAndTheVideoNeverLoops) {
  std::unique_ptr<TkvShowResource> V(TkvPresentationsLoaderOps::CreateResource(rtBuildVideo, u"V"));
  std::unique_ptr<TkvShowResource> C(TkvPresentationsLoaderOps::CreateResource(rtBuildVideoControl, u"C"));
  EXPECT_NE(dynamic_cast<TkvBuildVideoResource*>(V.get()), nullptr);
  EXPECT_NE(dynamic_cast<TkvBuildVideoControlResource*>(C.get()), nullptr);
  EXPECT_EQ(C->UID(), u"C");

  auto* Data = dynamic_cast<TkvBuildVideoResourceData*>(VideoElement->ForegroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr);
  ASSERT_EQ(Player(), Data->VideoPlayer());
  EXPECT_FALSE(Data->Repeating()) << "assigned from a resource that repeats";
  Data->SetRepeating(true);
  EXPECT_FALSE(Data->Repeating());
  Player()->SetRepeating(true);
  Control->GoToBuild(1, 0, false, true);
  EXPECT_FALSE(Player()->Repeating()) << "every step turns the player's repeat off";
}

// Each step's (slide, build) and the pause point it gives the player: 50 ms before the next
// build or, after the last one, before the next slide. Stepping back on a slide that does not
// advance by itself shows the end of the build, paused (no pause point).
TEST_F(BuildVideoControl, StepsMoveSlideAndBuildAndSetThePausePoint) {
  enum TStep { Next, Prev, Slide3, Slide4 };
  struct TCase {
    const char* Name;
    int32_t FromSlide, FromBuild;
    TStep Step;
    int32_t WantSlide, WantBuild;
    int64_t WantPausePos;
  } Cases[] = {
      {"next build on slide 2", 2, 0, Next, 2, 1, 7950},
      {"back a build on slide 2: paused at its end", 2, 1, Prev, 2, 0, -1},
      {"back from the start of slide 2 to slide 1's last build: plays", 2, 0, Prev, 1, 2, 3950},
      {"past the last build: the next slide's start", 2, 2, Next, 3, 0, 14950},
      {"a slide without builds, set directly: paused at its end", 1, 0, Slide3, 3, 0, -1},
      {"back from slide 4 to the end of slide 3, which has no builds", 4, 0, Prev, 3, 0, -1},
      {"back inside a slide that advances by itself: plays on to the build", 4, 1, Prev, 4, 0, 16950},
      {"set onto an auto-advancing slide", 1, 0, Slide4, 4, 0, 16950},
      {"back at the start of slide 1: its start again", 1, 0, Prev, 1, 0, 1950},
      {"next on the last build of the last slide: nothing", 4, 1, Next, 4, 1, 42},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Control->GoToBuild(C.FromSlide, C.FromBuild, false, true);
    ASSERT_EQ(Control->CurrentSlide(), C.FromSlide);
    ASSERT_EQ(Control->CurrentBuild(), C.FromBuild);
    Player()->SetPausePos(42 * Ms);
    switch (C.Step) {
      case Next: Control->NextBuild(); break;
      case Prev: Control->PrevBuild(); break;
      case Slide3: Control->SetCurrentSlide(3); break;
      case Slide4: Control->SetCurrentSlide(4); break;
    }
    EXPECT_EQ(Control->CurrentSlide(), C.WantSlide);
    EXPECT_EQ(Control->CurrentBuild(), C.WantBuild);
    EXPECT_EQ(Player()->PausePos(), C.WantPausePos == -1 ? -1 : C.WantPausePos * Ms);
  }
}

// A build number above the slide's build points is its last build (pause before the next
// slide); slides outside the records and steps before any slide change nothing.
TEST_F(BuildVideoControl, OutOfRangeNumbersClampOrDoNothing) {
  Control->GoToBuild(1, 5, false, true);
  EXPECT_EQ(Control->CurrentSlide(), 1);
  EXPECT_EQ(Control->CurrentBuild(), 2);
  EXPECT_EQ(Player()->PausePos(), 3950 * Ms);
  Control->NextBuild();
  EXPECT_EQ(Control->CurrentSlide(), 2) << "the clamped build is the last: next goes on";
  EXPECT_EQ(Control->CurrentBuild(), 0);

  for (int32_t Bad : {0, -1, 5}) {
    SCOPED_TRACE(Bad);
    Control->GoToBuild(Bad, 0, true, true);
    Control->SetCurrentSlide(Bad);
    EXPECT_EQ(Control->CurrentSlide(), 2);
    EXPECT_EQ(Control->CurrentBuild(), 0);
  }

  // Before any slide, and with no records, stepping does nothing.
  TkvBuildVideoControlResourceData Fresh(SC.ResourceDataList());
  Fresh.SetTimingData(Records());
  Fresh.NextBuild();
  Fresh.PrevBuild();
  EXPECT_EQ(Fresh.CurrentSlide(), 0);
  TkvBuildVideoControlResourceData Empty(SC.ResourceDataList());
  Empty.SetCurrentSlide(1);
  Empty.NextBuild();
  EXPECT_EQ(Empty.CurrentSlide(), 0);
}

// Without a live build video (an editor's controller) the numbers move all the same.
TEST_F(BuildVideoControl, WithoutAPlayerTheNumbersStillMove) {
  SC.FDisplayMode = dmEdit;
  ASSERT_EQ(Player(), nullptr);
  Control->SetCurrentSlide(2);
  Control->NextBuild();
  Control->NextBuild();
  Control->NextBuild();
  EXPECT_EQ(Control->CurrentSlide(), 3);
  EXPECT_EQ(Control->CurrentBuild(), 0);
  Control->PrevBuild();
  EXPECT_EQ(Control->CurrentSlide(), 2);
  EXPECT_EQ(Control->CurrentBuild(), 2);
}

// A notified step that changes the slide moves the presentation's current slide while it is the
// controller's current presentation; setting the slide directly never does.
TEST_F(BuildVideoControl, NotifiedSlideChangesReachTheCurrentPresentation) {
  SC.FDisplayMode = dmEdit;  // no player: the numbers alone
  P->SetCurrentSlideNumLow(1);
  Control->GoToBuild(1, 2, false, true);
  Control->NextBuild();
  EXPECT_EQ(Control->CurrentSlide(), 2);
  EXPECT_EQ(P->CurrentSlideNum(), 1) << "not the controller's current presentation";

  SC.GoLive(lsSlide, P->SlideList()->Items(0), false, true);
  ASSERT_TRUE(P->IsCurrentPresentation());
  Control->GoToBuild(1, 2, false, true);
  Control->NextBuild();
  EXPECT_EQ(P->CurrentSlideNum(), 2);
  Control->NextBuild();
  EXPECT_EQ(P->CurrentSlideNum(), 2) << "a build on the same slide";
  Control->SetCurrentSlide(3);
  EXPECT_EQ(P->CurrentSlideNum(), 2) << "set directly: not notified";
  Control->PrevBuild();
  EXPECT_EQ(Control->CurrentSlide(), 2);
  EXPECT_EQ(P->CurrentSlideNum(), 2);
  Control->GoToBuild(1, 0, false, true);
  Control->PrevBuild();
  EXPECT_EQ(P->CurrentSlideNum(), 2) << "slide 1 again: no slide change";
  Control->GoToBuild(2, 0, false, true);
  Control->PrevBuild();
  EXPECT_EQ(P->CurrentSlideNum(), 1);
}

// The records come from the resource's JSON through the registered reader (none: no records);
// the JSON and the hash go to the control's row and back, and copies carry both.
TEST(BuildVideoControlResource, TheJSONIsReadThroughTheRegisteredReaderAndStored) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlideElement* E = lmrtest::AddSlide(P)->CreateElement(etBuildVideoControl, -1);
  auto* R = new TkvBuildVideoControlResource();
  R->SetTimingDataJSON(u"[3]");
  R->SetVideoFileHash(u"abc");
  E->ForegroundPainter()->SetResource(R);

  std::unique_ptr<TkvShowResourceData> None(R->CreateResourceData(1));
  auto* NoneData = dynamic_cast<TkvBuildVideoControlResourceData*>(None.get());
  ASSERT_NE(NoneData, nullptr);
  EXPECT_TRUE(NoneData->TimingData().empty());
  EXPECT_EQ(NoneData->VideoFileHash(), u"abc");

  String Seen;
  TkvBuildVideoControlResource::SetPresTimingsFromJSON([&Seen](const String& JSON) {
    Seen = JSON;
    return Records();
  });
  std::unique_ptr<TkvShowResourceData> Read(R->CreateResourceData(2));
  TkvBuildVideoControlResource::SetPresTimingsFromJSON(nullptr);
  auto* ReadData = dynamic_cast<TkvBuildVideoControlResourceData*>(Read.get());
  ASSERT_NE(ReadData, nullptr);
  EXPECT_EQ(Seen, u"[3]");
  ASSERT_EQ(ReadData->TimingData().size(), 4u);
  EXPECT_EQ(ReadData->TimingData()[1].BuildPoints, (std::vector<int64_t>{5000, 8000}));
  NoneData->Assign(ReadData);
  EXPECT_EQ(NoneData->TimingData().size(), 4u);

  std::unique_ptr<TkvDataSet> Base = std::make_unique<TkvDataSet>(), Kind = std::make_unique<TkvDataSet>();
  Base->AddRecord();
  Kind->AddRecord();
  R->AssignTo({Base.get(), Kind.get()}, false, nullptr, nullptr);
  TkvBuildVideoControlResource Loaded;
  Loaded.Assign(nullptr, {Base.get(), Kind.get()}, false, nullptr, u"", u"");
  EXPECT_EQ(Loaded.TimingDataJSON(), u"[3]");
  EXPECT_EQ(Loaded.VideoFileHash(), u"abc");
  TkvBuildVideoControlResource Library;
  Library.Assign(nullptr, {Base.get(), Kind.get()}, true, nullptr, u"", u"");
  EXPECT_EQ(Library.TimingDataJSON(), u"") << "library rows carry no timing";
  TkvBuildVideoControlResource Copy;
  Copy.Assign(R);
  EXPECT_EQ(Copy.TimingDataJSON(), u"[3]");
  EXPECT_EQ(Copy.VideoFileHash(), u"abc");
}
