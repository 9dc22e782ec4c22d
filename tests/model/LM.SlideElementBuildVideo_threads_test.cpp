// The build-video control driving a real player over a coded FFmpeg fixture on a live output
// (GL on llvmpipe, sound through a private PulseAudio server with a null sink): each step plays
// one build or transition and the player stops by itself 50 ms before the next. The program's
// clock is the test's: it moves a millisecond a poll while the player keeps up with it, so a
// starved render thread on a loaded machine cannot let the clock run past a pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
#include "LM.SlideElementBuildVideo.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestFramePacer.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

constexpr int64_t Ms = 10000;  // the player's 100-ns units in a millisecond
constexpr int64_t Frame = 40;  // the fixture's frame at 25 fps, in ms
using State = TkvVideoPlayerState;

// The program's clock in the test's hands: readings come from here, pauses are real sleeps.
class TPacedClock {
 public:
  TPacedClock() : FOverride([this] { return FMs.load(); }) {}
  void Advance(uint64_t Ms) { FMs.fetch_add(Ms); }

 private:
  std::atomic<uint64_t> FMs{1000000};
  TClockOverride FOverride;
};

class BuildVideoPlaying : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Pulse.Start()) << Pulse.Why();
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    ASSERT_TRUE(Renderer.FContext);
    SC.FDisplayMode = dmLive;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlide* S = lmrtest::AddSlide(P);
    auto* Video = new TkvBuildVideoResource();
    Video->SetUID(u"build-video");
    Video->SetFileName(UTF8ToUTF16(lmrtest::MediaFixture("coded.mp4")));
    Video->SetRepeating(true);
    TkvSlideElement* VideoElement = S->CreateElement(etBuildVideo, -1);
    VideoElement->ForegroundPainter()->SetResource(Video);
    TkvSlideElement* ControlElement = S->CreateElement(etBuildVideoControl, -1);
    ControlElement->ForegroundPainter()->SetResource(new TkvBuildVideoControlResource());
    for (TkvSlideElement* E : {VideoElement, ControlElement}) E->ForegroundPainter()->InitResourceData();
    Data = dynamic_cast<TkvBuildVideoResourceData*>(VideoElement->ForegroundPainter()->ResourceData());
    ASSERT_NE(Data, nullptr);
    SC.OnPrepare = [&] { Data->Prepare(false, VideoElement, Video); };
    ASSERT_TRUE(SC.PrepareOnce());
    SC.OnPrepare = nullptr;
    Control = dynamic_cast<TkvBuildVideoControlResourceData*>(ControlElement->ForegroundPainter()->ResourceData());
    ASSERT_NE(Control, nullptr);
    Control->Prepare(true, ControlElement, ControlElement->ForegroundPainter()->Resource());
    // Slide 1: builds at 600 and 1000 ms; slide 2: its transition from 1400 to 1600 ms, builds
    // at 2000 and 2400 ms.
    Control->SetTimingData({{0, 1400, 200, {600, 1000}, false}, {1400, 3000, 1600, {2000, 2400}, false}});
    Player = Control->LiveVideoPlayer();
    ASSERT_EQ(Player, Data->VideoPlayer());
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Player->State() == State::Paused; }, std::chrono::seconds(20)));
  }

  // The player's position in ms, its frame taken as the render pass takes it.
  int64_t At() {
    (void)Data->Texture();
    return Player->Position() / Ms;
  }

  int32_t Seeks() { return Player->PlayerObj()->DecodeThread()->SeekCount(); }

  // A pacer of the player's pictures for one step. It sees where the player stands before the
  // step, so that a step's seek back is known as one: the picture shown before it does not let
  // the clock run on while the seek's first picture is still being decoded. The fixture has no
  // gap and each wait ends once the player has paused, so the clock never goes on without a
  // picture: a render thread that a loaded machine (or the thread checker) stalls for seconds
  // cannot let it run past a pause.
  lmrtest::TFramePacer StepPacer() {
    lmrtest::TFramePacer Pacer(Frame * 1000, kWaitLimit);
    (void)Pacer.MayAdvance(*Player->PlayerObj());
    return Pacer;
  }

  // Runs the call queue until Done, moving the clock a millisecond a poll while the pictures keep
  // up with it and no pause is on its way to the main thread.
  template <typename Pred>
  bool PumpPaced(lmrtest::TFramePacer& Pacer, Pred Done) {
    TkvFFmpegPlayer* P = Player->PlayerObj();
    return lmrtest::PumpUntil(
        [&] {
          if (P->PausePos() != -2 && Pacer.MayAdvance(*P)) Clock.Advance(1);
          return Done();
        },
        kWaitLimit, 1);
  }

  static constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(60);
  TPacedClock Clock;
  lmrtest::TTestPulseServer Pulse;
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvBuildVideoResourceData* Data = nullptr;
  TkvBuildVideoControlResourceData* Control = nullptr;
  TkvVideoPlayerWrapper* Player = nullptr;
};

}  // namespace

// Forward steps play from where the player waits when that is inside the step, else from the
// step's start; each stops within a few frames after 50 ms before the next build or slide.
// Stepping back on the second slide shows the end of the earlier build, paused; stepping back
// onto the first slide plays its last build again.
TEST_F(BuildVideoPlaying, EachStepPlaysOneBuildAndStopsBeforeTheNext) {
  enum TStep { First, Next, Prev };
  struct TCase {
    const char* Name;
    TStep Step;
    int32_t WantSlide, WantBuild;
    int64_t WantAt;  // where it pauses, in ms
    bool Plays;      // played up to WantAt (else a seek to WantAt, paused)
    bool Seeks;      // the player waited outside the step
  } Cases[] = {
      {"slide 1 set: its start", First, 1, 0, 550, true, false},
      {"its first build", Next, 1, 1, 950, true, false},
      {"back on slide 1: from its start again", Prev, 1, 0, 550, true, true},
      {"first build again", Next, 1, 1, 950, true, false},
      {"second build", Next, 1, 2, 1350, true, false},
      {"the transition into slide 2", Next, 2, 0, 1950, true, false},
      {"slide 2's first build", Next, 2, 1, 2350, true, false},
      {"back a build on slide 2: its end, paused", Prev, 2, 0, 1950, false, true},
      {"back onto slide 1's last build: plays it", Prev, 1, 2, 1350, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int32_t SeeksBefore = Seeks();
    lmrtest::TFramePacer Pacer = StepPacer();
    switch (C.Step) {
      case First: Control->SetCurrentSlide(1); break;
      case Next: Control->NextBuild(); break;
      case Prev: Control->PrevBuild(); break;
    }
    EXPECT_EQ(Control->CurrentSlide(), C.WantSlide);
    EXPECT_EQ(Control->CurrentBuild(), C.WantBuild);
    EXPECT_EQ(Player->PausePos(), C.Plays ? C.WantAt * Ms : -1);
    if (C.Plays) {
      // A step that seeks back first shows the earlier position.
      ASSERT_TRUE(PumpPaced(Pacer, [&] { return At() < C.WantAt; }));
      ASSERT_TRUE(PumpPaced(Pacer, [&] { return Player->State() == State::Paused && At() >= C.WantAt; }));
      const int64_t Paused = At();
      EXPECT_GE(Paused, C.WantAt);
      EXPECT_LT(Paused, C.WantAt + 3 * Frame);
    } else {
      ASSERT_TRUE(PumpPaced(Pacer, [&] {
        const int64_t Now = At();
        return Player->State() == State::Paused && Now > C.WantAt - 2 * Frame && Now < C.WantAt + 2 * Frame;
      }));
    }
    // The decode thread counts a seek when it takes it up.
    if (C.Seeks) {
      EXPECT_TRUE(lmrtest::WaitUntil([&] { return Seeks() > SeeksBefore; }));
    }
    EXPECT_EQ(Seeks(), SeeksBefore + (C.Seeks ? 1 : 0));
    EXPECT_FALSE(Player->Repeating());
  }
}
