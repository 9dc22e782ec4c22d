// The video data on real media: poster frames cached from FFmpeg fixtures in static views, a
// real player on live outputs (GL on llvmpipe, sound through a private PulseAudio server with a
// null sink), and the queue thread that stops released players.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.DVD.VM.Types.h"
#include "KV.DVD.h"
#include "KV.DVDList.Linux.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.PosterFrames.h"
#include "KV.VideoFrameBitmap.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"
#include "TestDVDDisc.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestRoot.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace fs = std::filesystem;

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

bool ChannelsNear(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t D = int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}

// Waits until every stop queued so far has run.
bool DrainDelayedStops() {
  auto Done = std::make_shared<std::atomic<bool>>(false);
  TkvVideoResourceData::DelayedFreeQueue()->AddCallBack([Done] { Done->store(true); });
  return lmrtest::WaitUntil([&] { return Done->load(); });
}

// Holds the delayed-stop queue's thread in a procedure until Open.
class TQueueGate {
 public:
  TQueueGate() {
    // The procedure holds its own references: it may still be returning after the gate went.
    const auto Running = FRunning;
    const std::shared_future<void> Opened = FOpen;
    TkvVideoResourceData::DelayedFreeQueue()->AddCallBack([Running, Opened] {
      Running->store(true);
      Opened.wait();
    });
    EXPECT_TRUE(lmrtest::WaitUntil([this] { return FRunning->load(); }));
  }
  ~TQueueGate() { Open(); }
  void Open() {
    if (!FOpened.exchange(true)) FPromise.set_value();
  }

 private:
  std::promise<void> FPromise;
  std::shared_future<void> FOpen = FPromise.get_future().share();
  std::shared_ptr<std::atomic<bool>> FRunning = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> FOpened{false};
};

class VideoResourceData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Pulse.Start()) << Pulse.Why();
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    ASSERT_TRUE(Renderer.FContext);
    FOldPath = GlobalPosterFrames().PosterFramePath();
    FPosterDir = lmrtest::MakeTempDir("pf");
    GlobalPosterFrames().SetPosterFramePath(U(FPosterDir));
  }
  void TearDown() override { GlobalPosterFrames().SetPosterFramePath(FOldPath); }

  // A resource of Fixture under UID.
  static void Describe(TkvVideoResource& R, const std::string& Fixture, const String& UID) {
    R.SetUID(UID);
    R.SetFileName(U(lmrtest::MediaFixture(Fixture)));
  }
  // Prepares Data on the controller's prepare thread; answers Prepare's result.
  bool PrepareOnThread(lmrtest::TTestShowController& C, TkvShowResourceData& Data, TkvSlideElement* Element,
                       TkvShowResource* R) {
    bool Result = false;
    C.OnPrepare = [&] { Result = Data.Prepare(false, Element, R); };
    EXPECT_TRUE(C.PrepareOnce());
    C.OnPrepare = nullptr;
    return Result;
  }
  static bool FirstFrame(TkvVideoResourceData& Data) {
    return lmrtest::WaitUntil([&] { return Data.Texture() && Data.VideoPlayer()->FrameCounter() > 0; });
  }
  std::vector<uint32_t> Draw(const Ref<IkvTexture>& T, int32_t W, int32_t H) {
    return Renderer.Render(W, H, 0xFF000000, [&] {
      Renderer.FContext->RenderTexture(
          T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, float(W), float(H))), tsampv_Clamp);
    });
  }

  // A slide of C showing "coded.mp4" under UID in an interactive foreground painter that does
  // not repeat, prepared with its data held; the data (nil when none was made).
  TkvVideoResourceData* InteractiveVideoSlide(lmrtest::TModelController& C, const String& UID, TkvSlide*& S,
                                              TkvElementPainter*& Painter) {
    TkvPresentation* P = C.List()->CreatePresentation(ptPresentation);
    S = lmrtest::AddSlide(P);
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    auto* R = new TkvVideoResource();
    Describe(*R, "coded.mp4", UID);
    Painter = E->ForegroundPainter();
    Painter->SetResource(R);
    Painter->SetInteractive(true);
    Painter->SetRepeatingType(tsFalse);
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    return dynamic_cast<TkvVideoResourceData*>(Painter->ResourceData());
  }

  lmrtest::TTestPulseServer Pulse;
  lmrtest::TTestRenderer Renderer;
  std::string FPosterDir;
  String FOldPath;
};

}  // namespace

// Static views (the preview, a fold-back output, thumbnails, the editor) show the cached
// poster frame with the media's facts and open no player, also when asked to play.
TEST_F(VideoResourceData, StaticViewsShowThePosterFrameAndOpenNoPlayer) {
  for (TkvPresentationDisplayMode Mode : {dmPreview, dmFoldBack, dmThumbs, dmEdit}) {
    SCOPED_TRACE(int(Mode));
    lmrtest::TTestShowController C(&Renderer);
    C.FDisplayMode = Mode;
    TkvVideoResource R;
    Describe(R, "h264_aac.mp4", u"clip-static");
    TkvVideoResourceData Data(C.ResourceDataList());
    Data.Assign(&R);
    EXPECT_FALSE(Data.KeepsPlayer());
    EXPECT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
    EXPECT_TRUE(Data.Prepared());
    EXPECT_TRUE(Data.UsePosterFrame());
    const Ref<IkvTexture> Poster = Data.PosterFrameTexture();
    ASSERT_TRUE(Poster);
    EXPECT_EQ(Poster->GetWidth(), 160u);
    EXPECT_EQ(Data.Width(), 160);
    EXPECT_EQ(Data.Height(), 120);
    EXPECT_NEAR(double(Data.Duration()), 1e7, 1e6) << "the length from the frame's details";
    EXPECT_TRUE(Data.SupportsResize());
    EXPECT_FALSE(PrepareOnThread(C, Data, nullptr, &R)) << "prepared with a frame: nothing new";
    Data.Play(0);
    EXPECT_EQ(Data.VideoPlayer()->PlayerObj(), nullptr);
    EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
  }
  size_t Frames = 0;
  for (const auto& E : fs::directory_iterator(FPosterDir))
    if (E.path().filename().string().rfind("clip-static.", 0) == 0) ++Frames;
  EXPECT_EQ(Frames, 1u) << "one cached frame serves every view";
}

// On a live output the data opens the clip paused on its first frame and draws the player's
// texture; beside it the poster frame of a thumbnail view of the same media.
TEST_F(VideoResourceData, ALiveOutputDrawsThePlayersFrameWhereStaticViewsDrawThePoster) {
  lmrtest::TTestShowController Live(&Renderer), Thumbs(&Renderer);
  Live.FDisplayMode = dmLive;
  Thumbs.FDisplayMode = dmThumbs;
  TkvVideoResource R;
  Describe(R, "coded.mp4", u"clip-live");
  TkvVideoResourceData LiveData(Live.ResourceDataList()), ThumbData(Thumbs.ResourceDataList());
  LiveData.Assign(&R);
  ThumbData.Assign(&R);
  EXPECT_TRUE(PrepareOnThread(Live, LiveData, nullptr, &R));
  EXPECT_TRUE(PrepareOnThread(Thumbs, ThumbData, nullptr, &R));
  EXPECT_TRUE(LiveData.KeepsPlayer());
  EXPECT_FALSE(LiveData.UsePosterFrame());
  EXPECT_FALSE(LiveData.PosterFrameTexture());
  EXPECT_TRUE(LiveData.PlayClip()) << "a live output plays the clip";
  ASSERT_TRUE(FirstFrame(LiveData));
  EXPECT_EQ(LiveData.VideoPlayer()->State(), TkvVideoPlayerState::Paused) << "not playing: paused on its first frame";
  EXPECT_FALSE(LiveData.SupportsResize());
  EXPECT_EQ(LiveData.Width(), ThumbData.Width());
  EXPECT_EQ(LiveData.Height(), ThumbData.Height());
  EXPECT_NEAR(double(LiveData.Duration()), 3e7, 1e6);
  EXPECT_TRUE(LiveData.PlayBackAttributes().Contains(pbaProgressEnabled));
  EXPECT_FALSE(ThumbData.PlayBackAttributes().Contains(pbaProgressEnabled));

  const int32_t W = LiveData.Width(), H = LiveData.Height();
  const std::vector<uint32_t> A = Draw(LiveData.Texture(), W, H);
  const std::vector<uint32_t> B = Draw(ThumbData.PosterFrameTexture(), W, H);
  TBitmapSurface Out(2 * W, H);
  for (int32_t Y = 0; Y < H; ++Y) {
    std::memcpy(Out.Scanline(Y), &A[size_t(Y) * W], size_t(W) * 4);
    std::memcpy(static_cast<uint8_t*>(Out.Scanline(Y)) + size_t(W) * 4, &B[size_t(Y) * W], size_t(W) * 4);
  }
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(U((Dir / "video-live-vs-poster.png").string()), Out.Data()));
  // Both show the pattern below the frame code: the same picture, decoded twice.
  const size_t Mid = size_t(H * 3 / 4) * W + W / 2;
  EXPECT_TRUE(ChannelsNear(A[Mid], B[Mid], 40)) << std::hex << A[Mid] << " " << B[Mid];
}

// Pausing with flags 2, 8 or 16 pauses a live video; other flags leave it running, muted, and
// the next play takes the mute from its own flags. In the editor a pause stops the player.
TEST_F(VideoResourceData, PauseFlagsPauseOrMuteALiveVideoAndStopItInTheEditor) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "coded.mp4", u"clip-pause");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  struct TCase {
    uint8_t Flags;
    TkvVideoPlayerState Want;
    bool Muted, Animating;
  } Cases[] = {{1, TkvVideoPlayerState::Playing, true, true},
               {0, TkvVideoPlayerState::Playing, true, true},
               {8, TkvVideoPlayerState::Paused, false, false},
               {2, TkvVideoPlayerState::Paused, false, false},
               {16, TkvVideoPlayerState::Paused, false, false}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(int(Case.Flags));
    Data.Play(0);
    EXPECT_FALSE(Data.VideoPlayer()->LockMute());
    EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Playing);
    EXPECT_TRUE(Data.AnimationStarted());
    Data.Pause(Case.Flags);
    EXPECT_EQ(Data.VideoPlayer()->State(), Case.Want);
    if (Case.Muted) {
      EXPECT_TRUE(Data.VideoPlayer()->LockMute());
    }
    EXPECT_EQ(Data.AnimationStarted(), Case.Animating);
  }
  Data.Play(1);
  EXPECT_TRUE(Data.VideoPlayer()->LockMute()) << "flag 1 plays muted";

  C.FDisplayMode = dmEdit;
  Data.Pause(8);
  EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
  EXPECT_FALSE(Data.Prepared());
  EXPECT_FALSE(Data.AnimationStarted());
}

// The editor's request to stop media previews stops a playing video only in the editor outside
// the preview mode; live, in the preview mode and in the preview editor it plays on.
TEST_F(VideoResourceData, TheEditorStopsAPlayingVideosPreviewOutsideThePreviewModeOnly) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "coded.mp4", u"clip-preview-stop");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool PreviewMode;
    bool Stops;
  } Cases[] = {{"live", dmLive, false, false},
               {"the preview editor", dmPreviewEdit, false, false},
               {"the editor in preview mode", dmEdit, true, false},
               {"the editor", dmEdit, false, true}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    C.FDisplayMode = Case.Mode;
    C.FPreviewMode = Case.PreviewMode;
    Data.Play(0);
    ASSERT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Playing);
    Data.StopMediaPreview();
    EXPECT_EQ(Data.VideoPlayer()->State(), Case.Stops ? TkvVideoPlayerState::Stopped : TkvVideoPlayerState::Playing);
    EXPECT_EQ(Data.AnimationStarted(), !Case.Stops);
    EXPECT_EQ(Data.Prepared(), !Case.Stops);
  }
  // A stopped video has nothing to stop: asked again, it stays as it is.
  Data.StopMediaPreview();
  EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
  C.FPreviewMode = false;
}

// At the end of its slide a live video is held at its end, and the renderer is told that the
// next frame must be painted although the video shows no new frame.
TEST_F(VideoResourceData, TheEndOfTheSlideHoldsTheVideoAndKeepsTheNextFrame) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "coded.mp4", u"clip-end");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  const int32_t Before = Renderer.FFrameSkipInvalidations.load();
  EXPECT_FALSE(Data.VideoPlayer()->IsEOF());
  Data.SetAtEndOfSlide();
  EXPECT_TRUE(Data.VideoPlayer()->IsEOF());
  EXPECT_EQ(Renderer.FFrameSkipInvalidations.load(), Before + 1);
}

// A released data's player is stopped later on the queue thread; preparing it again before
// that cancels the stop and opens the media again on the same player object.
TEST_F(VideoResourceData, ReleaseStopsThePlayerLaterUnlessPreparedAgain) {
  for (bool Again : {false, true}) {
    SCOPED_TRACE(Again);
    lmrtest::TTestShowController C(&Renderer);
    C.FDisplayMode = dmLive;
    TkvVideoResource R;
    Describe(R, "h264_aac.mp4", u"clip-release");
    TkvVideoResourceData Data(C.ResourceDataList());
    Data.Assign(&R);
    ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
    ASSERT_TRUE(FirstFrame(Data));
    TkvFFmpegPlayer* const Player = Data.VideoPlayer()->PlayerObj();
    {
      TQueueGate Gate;
      Data.UnPrepare();
      EXPECT_FALSE(Data.Prepared());
      EXPECT_NE(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped) << "the caller never waits for the stop";
      if (Again) {
        EXPECT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
      }
    }
    ASSERT_TRUE(DrainDelayedStops());
    EXPECT_EQ(Data.VideoPlayer()->PlayerObj(), Player);
    EXPECT_EQ(Data.VideoPlayer()->State() != TkvVideoPlayerState::Stopped, Again);
    if (Again) {
      EXPECT_TRUE(FirstFrame(Data));
      EXPECT_GT(Data.Duration(), 0);
    }
  }
}

// With the queue full the release waits for room on the caller's thread and the player is still
// stopped once the queue moves on.
TEST_F(VideoResourceData, AReleasedVideoIsStoppedAlsoWhenTheQueueIsFull) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "h264_aac.mp4", u"clip-full");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  TQueueGate Gate;
  std::atomic<int32_t> Ran{0};
  std::vector<Ref<IkvThreadQueueHandle>> Fillers;
  for (int32_t I = 0; I < TkvThreadQueue::QueueSize; ++I)
    Fillers.push_back(TkvVideoResourceData::DelayedFreeQueue()->AddCallBack([&Ran] { ++Ran; }));
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Released{false};
  std::thread Releaser([&] {
    Tid = pid_t(syscall(SYS_gettid));
    Data.UnPrepare();
    Released = true;
  });
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Tid.load() != 0; }));
  EXPECT_TRUE(lmrtest::WaitUntilBlocked(Tid.load(), [&] { return Released.load(); }));
  EXPECT_FALSE(Released.load()) << "a full queue makes the release wait for room";
  Gate.Open();
  Releaser.join();
  ASSERT_TRUE(DrainDelayedStops());
  EXPECT_EQ(Ran.load(), TkvThreadQueue::QueueSize);
  EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
}

// An audio element shows the controller's audio icon in the editor; live it plays without a
// video texture.
TEST_F(VideoResourceData, AnAudioElementShowsTheIconInTheEditorAndPlaysWithoutPictureLive) {
  TkvSlideElement Element(nullptr);
  Element.SetElementType(etAudio);
  {
    lmrtest::TTestShowController C(&Renderer);
    TkvVideoResource R;
    R.SetResourceType(rtAudio);
    Describe(R, "beeps.m4a", u"beeps-edit");
    TkvVideoResourceData Data(C.ResourceDataList());
    Data.Assign(&R);
    EXPECT_TRUE(PrepareOnThread(C, Data, &Element, &R));
    ASSERT_TRUE(C.AudioIconTexture());
    EXPECT_EQ(Data.PosterFrameTexture(), C.AudioIconTexture());
    EXPECT_EQ(Data.Width(), 16);
    EXPECT_TRUE(Data.UsePosterFrame());
  }
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  R.SetResourceType(rtAudio);
  Describe(R, "beeps.m4a", u"beeps-live");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  EXPECT_TRUE(PrepareOnThread(C, Data, &Element, &R));
  EXPECT_TRUE(Data.UsePosterFrame()) << "the painter draws no video texture";
  EXPECT_FALSE(Data.PosterFrameTexture());
  Data.Play(0);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Data.Progress() > 2000000; })) << "the sound plays";
  EXPECT_FALSE(Data.Texture());
}

// The end of the media, reported on the player's decode thread, reaches the controller's
// GraphComplete while it plays this media's length.
TEST_F(VideoResourceData, TheEndOfTheMediaReachesTheControllersGraphComplete) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "h264_aac.mp4", u"clip-end");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  C.FPlayState = pbsPlaying;
  C.FDuration = Data.Duration();
  C.ClearCalls();
  Data.Play(1);
  auto Reached = [&] {
    for (const auto& Call : C.Calls())
      if (Call.Name == "GraphComplete") return true;
    return false;
  };
  ASSERT_TRUE(lmrtest::WaitUntil(Reached));
  for (const auto& Call : C.Calls())
    if (Call.Name == "GraphComplete") {
      EXPECT_NE(Call.Thread, std::this_thread::get_id()) << "from the decode thread";
    }
}

// A stop under the data lock while the end of the media is reported: what the controller does at
// the end comes back to the data on the decode thread (the slide's start: GotoStart), and the stop
// waits for that thread. The data's call gives up instead of waiting for the lock, so the stop
// finds the thread done with the end.
TEST_F(VideoResourceData, AStopUnderTheDataLockAsTheMediaEndsDoesNotWaitForTheEnd) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "h264_aac.mp4", u"clip-end-stop");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  ASSERT_TRUE(FirstFrame(Data));
  C.FPlayState = pbsPlaying;
  C.FDuration = Data.Duration();
  std::atomic<bool> Entered{false}, Locked{false}, Returned{false};
  C.OnGraphComplete = [&] {
    if (Entered.exchange(true)) return;
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return Locked.load(); }));
    Data.GotoStart();
    Returned = true;
  };
  Data.Play(1);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Entered.load(); }));
  Data.Lock();
  Locked = true;
  Data.Stop();
  EXPECT_TRUE(Returned.load()) << "the stop went on while the decode thread still waited for the data lock";
  Data.UnLock();
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Returned.load(); }));
  EXPECT_FALSE(Data.PlayerActive());
}

// The prepare thread prepares and releases one live data over and over while the render thread
// reads its texture and the queue thread stops the released players; at the end none is open.
TEST_F(VideoResourceData, PrepareReleaseAndRenderOnTheirThreads) {
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  Describe(R, "h264_aac.mp4", u"clip-stress");
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
#if defined(__SANITIZE_THREAD__)
  // Each round opens the media anew; under the sanitizer a round costs ten times as long.
  constexpr int32_t kRounds = 150;
#elif defined(__SANITIZE_ADDRESS__)
  // Four to five times as long, and as long again on a loaded machine.
  constexpr int32_t kRounds = 300;
#else
  constexpr int32_t kRounds = 1000;
#endif
  std::atomic<bool> Done{false};
  std::atomic<int32_t> Reads{0};
  std::thread Render([&] {
    while (!Done.load()) {
      (void)Data.Texture();
      (void)Data.FrameCounter();
      (void)Data.Width();
      ++Reads;
    }
  });
  std::thread Prepare([&] {
    for (int32_t I = 0; I < kRounds; ++I) {
      Data.Prepare(false, nullptr, &R);
      Data.UnPrepare();
    }
    Done = true;
  });
  Prepare.join();
  Render.join();
  ASSERT_TRUE(DrainDelayedStops());
  EXPECT_GT(Reads.load(), 0);
  EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
  EXPECT_EQ(Data.VideoPlayer()->MediaType(), pmtNone) << "no media stays open";
}

namespace {

// Eight seconds of 1080p50 in one GOP, and a clip that starts at its last pictures: the open's
// first frame is decoded from the key frame through some 390 pictures, longer than the open
// waits for it.
std::string LongGOPFixture() {
  return lmrtest::FixtureOnce("long_gop_1080p50.mp4", {"-f",
                                                       "lavfi",
                                                       "-i",
                                                       "testsrc2=size=1920x1080:rate=50:duration=8",
                                                       "-c:v",
                                                       "libx264",
                                                       "-preset",
                                                       "veryfast",
                                                       "-g",
                                                       "400",
                                                       "-keyint_min",
                                                       "400",
                                                       "-sc_threshold",
                                                       "0",
                                                       "-crf",
                                                       "12",
                                                       "-pix_fmt",
                                                       "yuv420p",
                                                       "-f",
                                                       "mp4"});
}
constexpr int64_t kLongGOPClipStart = 78000000;  // 7.8 s, in 100 ns
constexpr int64_t kLongGOPClipEnd = 80000000;

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// A live video's open waits for its first frame (here deep in a long GOP) without the data lock:
// the locked calls another thread makes meanwhile (the render thread's texture, size and frame)
// return while the open still waits, where each waited out the whole open before; the data then
// shows the clip's first picture.
TEST_F(VideoResourceData, ALockedCallDoesNotWaitForTheOpensFirstFrame) {
  const std::string Path = LongGOPFixture();
  ASSERT_FALSE(Path.empty());
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  R.SetUID(u"clip-deep-open");
  R.SetFileName(U(Path));
  R.SetStartPos(kLongGOPClipStart);
  R.SetEndPos(kLongGOPClipEnd);
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  std::atomic<bool> Started{false}, Done{false};
  SteadyClock::duration Longest{}, Took{};
  std::thread Reader([&] {
    while (!Started.load()) std::this_thread::yield();
    while (!Done.load()) {
      const auto T0 = SteadyClock::now();
      (void)Data.Texture();
      (void)Data.Width();
      (void)Data.FrameCounter();
      Longest = std::max(Longest, SteadyClock::now() - T0);
    }
  });
  bool Prepared = false;
  C.OnPrepare = [&] {
    Started = true;
    const auto T0 = SteadyClock::now();
    Prepared = Data.Prepare(false, nullptr, &R);
    Took = SteadyClock::now() - T0;
  };
  EXPECT_TRUE(C.PrepareOnce());
  C.OnPrepare = nullptr;
  Done = true;
  Reader.join();
  ASSERT_TRUE(Prepared);
  using std::chrono::milliseconds;
  const auto Ms = [](SteadyClock::duration D) { return std::chrono::duration_cast<milliseconds>(D).count(); };
  // How long the decode to the clip's first picture takes depends on the machine and its load
  // (as little as 340 ms here): a locked call that waited out the open would take about as
  // long as the open, one that does not wait takes a small part of it.
  EXPECT_GE(Took, milliseconds(250)) << "the open waits for its first frame";
  EXPECT_LT(Longest * 3, Took) << "the longest locked call took " << Ms(Longest) << " ms of the open's " << Ms(Took)
                               << " ms";
  EXPECT_TRUE(FirstFrame(Data));
}

// A stop while the open waits for its first frame stands: the open gives up its wait at once and
// leaves the player stopped, where it would otherwise start it paused on the frame.
TEST_F(VideoResourceData, AStopWhileTheOpenWaitsForItsFirstFrameStands) {
  const std::string Path = LongGOPFixture();
  ASSERT_FALSE(Path.empty());
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvVideoResource R;
  R.SetUID(u"clip-deep-stop");
  R.SetFileName(U(Path));
  R.SetStartPos(kLongGOPClipStart);
  R.SetEndPos(kLongGOPClipEnd);
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  std::atomic<bool> Started{false}, Stopped{false};
  SteadyClock::time_point StopEnd{}, PrepareEnd{};
  std::thread Stopper([&] {
    while (!Started.load()) std::this_thread::yield();
    // The open holds the lock until the media is open; then it waits without it.
    auto Opened = [&] {
      Data.Lock();
      const bool Valid = Data.VideoPlayer()->ValidPlayer();
      Data.UnLock();
      return Valid;
    };
    if (!lmrtest::WaitUntil(Opened)) return;
    Data.Stop();
    StopEnd = SteadyClock::now();
    Stopped = true;
  });
  C.OnPrepare = [&] {
    Started = true;
    Data.Prepare(false, nullptr, &R);
    PrepareEnd = SteadyClock::now();
  };
  EXPECT_TRUE(C.PrepareOnce());
  C.OnPrepare = nullptr;
  Stopper.join();
  ASSERT_TRUE(Stopped.load());
  EXPECT_LT(PrepareEnd - StopEnd, std::chrono::milliseconds(300)) << "the open gave up its wait";
  EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
  EXPECT_FALSE(
      lmrtest::WaitUntil([&] { return Data.VideoPlayer()->FrameCounter() > 0; }, std::chrono::milliseconds(500)));
}

// An interactive painter on a live output seeks its video's player and reads its position.
TEST_F(VideoResourceData, AnInteractivePainterSeeksALiveVideo) {
  lmrtest::TModelController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvSlide* S = nullptr;
  TkvElementPainter* Painter = nullptr;
  TkvVideoResourceData* Data = InteractiveVideoSlide(C, u"clip-seek", S, Painter);
  ASSERT_NE(Data, nullptr);
  ASSERT_TRUE(FirstFrame(*Data));
  const int64_t Length = Data->Duration();
  ASSERT_GT(Length, 20000000);
  Painter->SetProgress(20000000);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return std::abs(Painter->Progress() - 20000000) < 1000000; }))
      << Painter->Progress();
  S->ReleaseResourceData();
}

namespace {

// An optical-drive list whose drives are the given folders, looked in by video data while it
// lives.
class TDiscDrives {
 public:
  explicit TDiscDrives(std::vector<String> Drives) : FList([Drives] { return Drives; }, 60000) {
    TkvVideoResourceData::SetDVDList(&FList);
  }
  ~TDiscDrives() { TkvVideoResourceData::SetDVDList(nullptr); }
  TDiscDrives(const TDiscDrives&) = delete;
  TDiscDrives& operator=(const TDiscDrives&) = delete;

 private:
  TkvDVDListLinux FList;
};

const String& AuthoredDiscID() {
  static const String ID = String(TkvDVDVideo(U(lmrtest::AuthoredDVDDisc())).DiscID());
  return ID;
}

// The player's own position, in its microseconds.
int64_t PlayerMicroseconds(TkvVideoResourceData& Data) {
  TkvFFmpegPlayer* P = Data.VideoPlayer()->PlayerObj();
  return P != nullptr ? P->CurrentPosition() : -1;
}

// From the disc's title menu, Enter on its first button plays title 1; true once it plays
// past its first second.
bool EnterTitleOne(TkvVideoResourceData& Data) {
  if (!lmrtest::WaitUntil([&] { return Data.VideoPlayer()->SubPicTexture() != nullptr; }, std::chrono::seconds(10)))
    return false;
  uint16_t Enter = 13;
  if (!lmrtest::WaitUntil([&] { return Data.KeyDown(Enter, {}); }, std::chrono::seconds(10))) return false;
  return lmrtest::WaitUntil([&] { return Data.VideoPlayer()->DVDTitle() == 1 && PlayerMicroseconds(Data) > 1000000; },
                            std::chrono::seconds(20));
}

}  // namespace

// A DVD clip shows the still picture stored with it in static views and opens no player; live
// it opens the disc in the drive that holds it, and a disc in no drive opens nothing.
TEST_F(VideoResourceData, ADVDClipShowsItsStillPictureAndOpensTheDriveThatHoldsItsDisc) {
  TDiscDrives Drives({U(lmrtest::MakeTempDir("empty-drive")), U(lmrtest::AuthoredDVDDisc())});
  std::unique_ptr<TkvBitmap> Still = TkvBitmap::CreateBitmap(btSafe, 64, 48);
  Still->Clear(TAlphaColor(0xFF2040C0));
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool KnownDisc;
    bool WantPoster, WantDisc;
  } Cases[] = {
      {"thumbnails", dmThumbs, true, true, false},
      {"live", dmLive, true, false, true},
      {"live, disc in no drive", dmLive, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    lmrtest::TTestShowController SC(&Renderer);
    SC.FDisplayMode = C.Mode;
    TkvVideoResource R;
    R.SetResourceType(rtDVD);
    R.SetUID(u"dvd-clip");
    R.DVDClipProps()->SetDVDClipDiskUID(C.KnownDisc ? AuthoredDiscID() : String(32, u'7'));
    R.SetDVDPosterFrame(Still.get());
    EXPECT_TRUE(R.PlayBackAttributes().Contains(pbaChapters));
    TkvVideoResourceData Data(SC.ResourceDataList());
    Data.Assign(&R);
    EXPECT_TRUE(Data.IsDVDClip());
    EXPECT_TRUE(PrepareOnThread(SC, Data, nullptr, &R));
    EXPECT_TRUE(Data.Prepared());
    EXPECT_EQ(bool(Data.PosterFrameTexture()), C.WantPoster);
    if (C.WantPoster) {
      EXPECT_EQ(Data.Width(), 64);
      EXPECT_EQ(Data.Height(), 48);
      const std::vector<uint32_t> Px = Draw(Data.PosterFrameTexture(), 64, 48);
      EXPECT_TRUE(ChannelsNear(Px[24 * 64 + 32], 0xFF2040C0, 8)) << std::hex << Px[24 * 64 + 32];
      EXPECT_EQ(Data.VideoPlayer()->PlayerObj(), nullptr);
    }
    if (C.WantDisc) {
      Data.Play(0);
      EXPECT_TRUE(lmrtest::WaitUntil([&] { return Data.VideoPlayer()->FrameCounter() > 0; }, std::chrono::seconds(10)));
      EXPECT_TRUE(Data.PlaysDVD());
      EXPECT_EQ(Data.VideoPlayer()->DVDNumTitles(), 2) << "the authored disc";
      // The disc starts at its menu, whose highlight is the sub-picture the painter draws.
      EXPECT_TRUE(lmrtest::WaitUntil([&] { return Data.SubPicTexture() != nullptr; }, std::chrono::seconds(10)));
      const Ref<IkvSubpictureTexture> Sub = Data.VideoPlayer()->SubPicTexture();
      ASSERT_TRUE(Sub);
      EXPECT_EQ(Data.SubPicTexture().get(), Sub->GetTexture().get());
    } else {
      EXPECT_FALSE(Data.PlaysDVD());
      EXPECT_EQ(Data.VideoPlayer()->State(), TkvVideoPlayerState::Stopped);
    }
    Data.Stop();
    EXPECT_EQ(Data.SubPicTexture(), nullptr) << "a stopped player shows none";
  }
}

// A slide whose element plays a disc saves the disc's own place with its bookmark (and another
// slide can take it over); going back to the bookmark hands that place to the player instead
// of seeking to the slide's progress.
TEST_F(VideoResourceData, ASlidesBookmarkOfADiscGoesBackToTheDiscsPlace) {
  TDiscDrives Drives({U(lmrtest::AuthoredDVDDisc())});
  lmrtest::TModelController SC(&Renderer);
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlide* Other = lmrtest::AddSlide(P);
  S->CreateElement(etText, -1);
  TkvSlideElement* E = S->CreateElement(etVideo, -1);
  auto* R = new TkvVideoResource();
  R->SetResourceType(rtDVD);
  R->SetUID(u"dvd-bookmark");
  R->DVDClipProps()->SetDVDClipDiskUID(AuthoredDiscID());
  TkvElementPainter* Painter = E->ForegroundPainter();
  Painter->SetResource(R);
  EXPECT_EQ(S->GetDVDResourceData(), nullptr) << "no data yet";
  Painter->InitResourceData();
  auto* Data = dynamic_cast<TkvVideoResourceData*>(Painter->ResourceData());
  ASSERT_NE(Data, nullptr);
  ASSERT_TRUE(PrepareOnThread(SC, *Data, E, R));
  EXPECT_EQ(S->GetDVDResourceData(), Data);
  EXPECT_EQ(Other->GetDVDResourceData(), nullptr);
  // The disc keeps playing: paused, it would hold at its next navigation point until it plays
  // again (its renderers keep what they queued), and refuse seeks and bookmarks there.
  Data->Play(0);
  ASSERT_TRUE(EnterTitleOne(*Data));
  // The machine is in title 1 at once; the disc's reading follows once the menu's still has
  // ended. A seek before that can end the still in place of the key (the still's wake-up is
  // cleared after any wake), and the still then waits on for a key already taken.
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    TkvFFmpegPlayer* Player = Data->VideoPlayer()->PlayerObj();
    IkvDVDPlayer* DVD = Player != nullptr ? Player->DVDPlayer() : nullptr;
    return DVD != nullptr && DVD->CanGetBookmark();
  }));
  // A seek at a navigation point is refused, and one that comes while the entry into the
  // title is still being carried out is undone by it (the title starts from its beginning):
  // it is asked again until the disc plays on from it.
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    const auto InTitleOne = [&](int64_t From, int64_t To) {
      const int64_t Us = PlayerMicroseconds(*Data);
      return Data->VideoPlayer()->DVDTitle() == 1 && Us >= From && Us < To;
    };
    if (InTitleOne(3000000, 3400000)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (InTitleOne(3200000, 3900000)) return true;
    }
    Data->SetProgress(30000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return false;
  })) << PlayerMicroseconds(*Data);

  // The disc gives no bookmark while its navigation is between two places (the slide then
  // keeps none of the disc's): the slide saves again until it has one.
  int64_t Before = 0, After = 0;
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    Before = PlayerMicroseconds(*Data);
    S->SaveBookMark();
    After = PlayerMicroseconds(*Data);
    return S->PlayBackDVDBookMark() != nullptr;
  }));
  TkvDVD_VM_Bookmark Mark;
  ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(Mark, S->PlayBackDVDBookMark()));
  EXPECT_GE(Mark.PGCPositionPTS, Before * 90000 / 1000000) << "the place in title 1 when it was saved";
  EXPECT_LE(Mark.PGCPositionPTS, After * 90000 / 1000000);
  EXPECT_EQ(S->PlayBackBookMark(), 0) << "the slide's own progress";
  Other->SetStartPlayBackBookMarks(S);
  ASSERT_NE(Other->PlayBackDVDBookMark(), nullptr);
  EXPECT_EQ(Other->PlayBackDVDBookMark()->Size(), S->PlayBackDVDBookMark()->Size());
  EXPECT_TRUE(Other->ForceBookMark());

  // The disc moves on to title 2; the bookmark takes it back into title 1, where the slide's
  // progress (0) would only have sought inside title 2.
  ASSERT_TRUE(Data->VideoPlayer()->DVDSetTitle(2));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Data->VideoPlayer()->DVDTitle() == 2; }));
  const auto Asked = std::chrono::steady_clock::now();
  S->GotoBookMark(true);
  // It resumes at the disc unit that holds the place, or one or two before it, and plays on
  // from there.
  const int64_t MarkUs = Mark.PGCPositionPTS * 1000000 / 90000;
  EXPECT_TRUE(lmrtest::WaitUntil([&] {
    const int64_t Us = PlayerMicroseconds(*Data);
    const int64_t Since =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Asked).count();
    return Data->VideoPlayer()->DVDTitle() == 1 && Us >= 500000 && Us <= MarkUs + 100000 + Since;
  })) << Data->VideoPlayer()->DVDTitle()
      << " " << PlayerMicroseconds(*Data) << " for " << MarkUs;
  Data->Stop();
}

// A side-by-side alpha video's poster frame is cached whole, colour beside matte, and the data
// reports the colour half's size; unpacked, the frame is opaque where the matte is white, clear
// where it is black and half covered where it is grey (drawn over a checkerboard).
TEST_F(VideoResourceData, ASideBySideAlphaPosterFrameKeepsItsMatte) {
  // 160 × 120 of orange beside its matte: white, grey and black bands.
  const std::string File = lmrtest::FixtureOnce(
      "sidebyside_alpha.mp4",
      {"-f",
       "lavfi",
       "-i",
       "color=c=0xE08020:size=160x120:rate=25:duration=1",
       "-f",
       "lavfi",
       "-i",
       "color=c=black:size=160x120:rate=25:duration=1",
       "-filter_complex",
       "[1:v]drawbox=x=0:y=0:w=54:h=120:color=white:t=fill,drawbox=x=54:y=0:w=52:h=120:color=0x808080:t=fill[m];"
       "[0:v][m]hstack",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-crf",
       "4",
       "-pix_fmt",
       "yuv444p",
       "-f",
       "mp4"});
  ASSERT_FALSE(File.empty());
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmThumbs;
  TkvVideoResource R;
  R.SetUID(u"clip-alpha");
  R.SetFileName(U(File));
  R.SetAlphaChannelMode(acmSideBySide);
  TkvVideoResourceData Data(C.ResourceDataList());
  Data.Assign(&R);
  ASSERT_TRUE(PrepareOnThread(C, Data, nullptr, &R));
  const Ref<IkvTexture> Poster = Data.PosterFrameTexture();
  ASSERT_TRUE(Poster);
  EXPECT_EQ(Poster->GetWidth(), 320u) << "colour and matte";
  EXPECT_EQ(Data.Width(), 160);
  EXPECT_EQ(Data.Height(), 120);

  // The cached frame, as the data took it.
  std::unique_ptr<TkvBitmap> Packed;
  GlobalPosterFrames().GetPosterFrame(U(File), u"clip-alpha", Data.StartPos(), Packed, acmSideBySide, nullptr);
  ASSERT_TRUE(Packed);
  ASSERT_EQ(Packed->Width(), 320);
  std::unique_ptr<TkvBitmap> Colour = TkvBitmap::CreateBitmap(btSafe);
  ExtractPackedAlpha(*Packed, Colour.get(), acmSideBySide);
  const int32_t W = Colour->Width(), H = Colour->Height();
  ASSERT_EQ(W, 160);
  ASSERT_EQ(H, 120);
  TBitmapData Px;
  ASSERT_TRUE(Colour->Map(TMapAccess::Read, Px));
  auto At = [&](int32_t X, int32_t Y) { return static_cast<const uint32_t*>(Px.GetScanline(Y))[X]; };
  // Premultiplied: over a grey G a pixel is P + (255 - A) * G / 255.
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) {
    auto* Row = reinterpret_cast<uint32_t*>(Out.Scanline(Y));
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t G = ((X / 10 + Y / 10) % 2) != 0 ? 0xC0 : 0x40;
      const uint32_t P = At(X, Y), A = P >> 24;
      uint32_t Q = 0xFF000000;
      for (int Shift = 0; Shift < 24; Shift += 8)
        Q |= std::min<uint32_t>(255, ((P >> Shift) & 0xFF) + (255 - A) * G / 255) << Shift;
      Row[X] = Q;
    }
  }
  const uint32_t Opaque = At(27, 60), Half = At(80, 60), Clear = At(133, 60);
  Colour->Unmap(Px);
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(U((Dir / "posterframe-alpha.png").string()), Out.Data()));

  EXPECT_TRUE(ChannelsNear(Opaque, 0xFFE08020, 24)) << std::hex << Opaque;
  EXPECT_LE(Clear >> 24, 12u) << std::hex << Clear;
  EXPECT_NEAR(int(Half >> 24), 128, 24) << std::hex << Half;
  EXPECT_NEAR(int((Half >> 16) & 0xFF), 0xE0 / 2, 24) << "premultiplied " << std::hex << Half;
}

// A slide's position passed to an interactive painter past the end of a video that does not
// loop leaves the video where it stands: it is not sought to its end, so it neither jumps
// there nor reports the end of its media to the controller.
TEST_F(VideoResourceData, APositionPastTheEndOfAVideoThatDoesNotLoopLeavesItWhereItStands) {
  lmrtest::TModelController C(&Renderer);
  C.FDisplayMode = dmLive;
  TkvSlide* S = nullptr;
  TkvElementPainter* Painter = nullptr;
  TkvVideoResourceData* Data = InteractiveVideoSlide(C, u"clip-past-end", S, Painter);
  ASSERT_NE(Data, nullptr);
  ASSERT_TRUE(FirstFrame(*Data));
  ASSERT_FALSE(Data->Repeating());
  const int64_t Length = Data->Duration();
  ASSERT_NEAR(double(Length), 3e7, 1e6);
  Painter->SetProgress(10000000);
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    return std::abs(Data->Progress() - 10000000) < 500000 && !Data->VideoPlayer()->InSeek();
  })) << Data->Progress();
  const int64_t Before = Data->VideoPlayer()->Position();
  C.FPlayState = pbsPlaying;
  C.FDuration = Length;
  C.ClearCalls();
  for (const int64_t Past : {Length + 10000000, Length + 1}) {
    SCOPED_TRACE(Past);
    Painter->SetProgress(Past);
    EXPECT_FALSE(Data->VideoPlayer()->InSeek());
    EXPECT_EQ(Data->VideoPlayer()->Position(), Before);
  }
  // A position inside the clip is still taken.
  Painter->SetProgress(Length - 10000000);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return std::abs(Data->Progress() - (Length - 10000000)) < 500000; }))
      << Data->Progress();
  for (const auto& Call : C.Calls()) EXPECT_NE(Call.Name, "GraphComplete");
  S->ReleaseResourceData();
}

// Several interactive videos on one live slide that repeats: each end of media comes back on its
// player's decode thread and takes every video of the slide to its start (the controller's end
// runs the slide's GotoStart), while each video is stopped under its lock, or opened again over
// the playing one, on a thread of its own just as the ends come. A stop or an open that waits for
// a decode thread waiting for a data lock is given up by the player after a second and closes the
// media under that thread 15 s later: every call returns well before.
TEST_F(VideoResourceData, StopsAndOpensAsTheEndsOfSeveralVideosComeBackNeverWaitOutADecodeThread) {
  using namespace std::chrono_literals;
  constexpr int32_t kVideos = 4;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int32_t kRounds = 4;
#else
  constexpr int32_t kRounds = 8;
#endif
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  std::vector<std::unique_ptr<TkvVideoResource>> Rs;
  std::vector<std::unique_ptr<TkvVideoResourceData>> Ds;
  for (int32_t I = 0; I < kVideos; ++I) {
    Rs.push_back(std::make_unique<TkvVideoResource>());
    Describe(*Rs.back(), "h264_aac.mp4", U("clip-ends-" + std::to_string(I)));
    Ds.push_back(std::make_unique<TkvVideoResourceData>(C.ResourceDataList()));
    Ds.back()->Assign(Rs.back().get());
  }
  ASSERT_TRUE(PrepareOnThread(C, *Ds[0], nullptr, Rs[0].get()));
  ASSERT_TRUE(FirstFrame(*Ds[0]));
  C.FPlayState = pbsPlaying;
  C.FDuration = Ds[0]->Duration();
  Ds[0]->Stop();
  std::atomic<int32_t> InReport{0}, Reports{0}, ActedInReport{0}, Ready{0};
  C.OnGraphComplete = [&] {
    ++InReport;
    ++Reports;
    // The stops and opens below come meanwhile.
    std::this_thread::sleep_for(50ms);
    for (auto& D : Ds) D->GotoStart();
    --InReport;
  };
  std::atomic<int64_t> LongestUs{0};
  auto Took = [&](SteadyClock::time_point T0) {
    const int64_t Us = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - T0).count();
    int64_t Old = LongestUs.load();
    while (Us > Old && !LongestUs.compare_exchange_weak(Old, Us)) {
    }
  };
  std::atomic<bool> Done{false};
  std::thread Render([&] {
    while (!Done.load())
      for (auto& D : Ds) {
        (void)D->Texture();
        (void)D->FrameCounter();
        (void)D->Progress();
      }
  });
  std::vector<std::thread> Workers;
  for (int32_t I = 0; I < kVideos; ++I)
    Workers.emplace_back([&, I] {
      TkvVideoResourceData& D = *Ds[size_t(I)];
      for (int32_t Round = 0; Round < kRounds; ++Round) {
        D.Prepare(false, nullptr, Rs[size_t(I)].get());
        // All start together, so that their ends come together.
        ++Ready;
        while (Ready.load() < (Round + 1) * kVideos) std::this_thread::yield();
        D.Play(1);
        // As soon as an end is reported (or after the clip's length and a half).
        lmrtest::WaitUntil([&] { return InReport.load() > 0; }, 1500ms);
        if (InReport.load() > 0) ++ActedInReport;
        SteadyClock::time_point T0 = SteadyClock::now();
        if ((Round + I) % 2 == 0) {
          D.Lock();
          D.Stop();
          D.UnLock();
        } else {
          D.Prepare(true, nullptr, Rs[size_t(I)].get());
          Took(T0);
          T0 = SteadyClock::now();
          D.Stop();
        }
        Took(T0);
      }
    });
  for (std::thread& W : Workers) W.join();
  Done = true;
  Render.join();
  std::cout << Reports.load() << " ends reported, " << ActedInReport.load() << " of " << kVideos * kRounds
            << " stops and opens made during one; the longest took " << LongestUs.load() / 1000 << " ms\n";
  for (auto& D : Ds) EXPECT_FALSE(D->PlayerActive());
  C.OnGraphComplete = nullptr;
  EXPECT_GT(Reports.load(), 0);
  // A call that waits for a decode thread takes 16 s (the player's two waits for it); an open
  // under the thread checker on a loaded machine takes up to some 3 s.
  EXPECT_LT(LongestUs.load(), 10'000'000) << "a stop or an open waited for a decode thread";
}

// Three live videos opened deep in a long GOP over and over on prepare threads of their own and
// stopped between, while six render-like threads make locked calls on all of them and a prober
// per video tries its lock every millisecond: through each open's wait for its first frame (the
// decode of some 390 pictures, up to half a second) the lock is free, where an open that held it
// left it free for an instant at its end only.
TEST_F(VideoResourceData, LockedCallsOnManyThreadsNeverWaitOutTheOpensFirstFrames) {
  using std::chrono::microseconds;
  const std::string Path = LongGOPFixture();
  ASSERT_FALSE(Path.empty());
  constexpr int32_t kVideos = 3, kReaders = 6;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int32_t kRounds = 2;
#else
  constexpr int32_t kRounds = 4;
#endif
  lmrtest::TTestShowController C(&Renderer);
  C.FDisplayMode = dmLive;
  const auto Now = [] { return std::chrono::duration_cast<microseconds>(SteadyClock::now().time_since_epoch()).count(); };
  // Per video: the open under way (-1 for none); per open its start and length, and when the
  // prober first and last found the lock free during it (µs; -1 for never).
  struct TOpens {
    std::atomic<int32_t> Round{-1};
    std::atomic<int64_t> StartUs[kRounds]{}, OpenUs[kRounds]{}, FirstFreeUs[kRounds]{}, LastFreeUs[kRounds]{};
  };
  std::vector<std::unique_ptr<TkvVideoResource>> Rs;
  std::vector<std::unique_ptr<TkvVideoResourceData>> Ds;
  std::vector<std::unique_ptr<TOpens>> Opens;
  for (int32_t I = 0; I < kVideos; ++I) {
    Rs.push_back(std::make_unique<TkvVideoResource>());
    Rs.back()->SetUID(U("clip-deep-many-" + std::to_string(I)));
    Rs.back()->SetFileName(U(Path));
    Rs.back()->SetStartPos(kLongGOPClipStart);
    Rs.back()->SetEndPos(kLongGOPClipEnd);
    Ds.push_back(std::make_unique<TkvVideoResourceData>(C.ResourceDataList()));
    Ds.back()->Assign(Rs.back().get());
    Opens.push_back(std::make_unique<TOpens>());
    for (int32_t Round = 0; Round < kRounds; ++Round) Opens.back()->FirstFreeUs[Round] = -1;
  }
  std::atomic<bool> Done{false};
  std::atomic<int64_t> Calls{0};
  std::vector<std::thread> Threads;
  for (int32_t R = 0; R < kReaders; ++R)
    Threads.emplace_back([&, R] {
      while (!Done.load())
        for (int32_t J = 0; J < kVideos; ++J) {
          TkvVideoResourceData& D = *Ds[size_t((J + R) % kVideos)];
          (void)D.Texture();
          (void)D.Width();
          (void)D.FrameCounter();
          (void)D.Progress();
          ++Calls;
        }
    });
  for (int32_t I = 0; I < kVideos; ++I)
    Threads.emplace_back([&, I] {
      TkvVideoResourceData& D = *Ds[size_t(I)];
      TOpens& O = *Opens[size_t(I)];
      while (!Done.load()) {
        const int32_t Round = O.Round.load();
        if (Round >= 0 && D.TryLock()) {
          D.UnLock();
          const int64_t T = Now() - O.StartUs[Round].load();
          if (O.Round.load() == Round) {
            if (O.FirstFreeUs[Round].load() < 0) O.FirstFreeUs[Round] = T;
            O.LastFreeUs[Round] = T;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  std::vector<std::thread> Preparers;
  std::atomic<int32_t> Prepared{0};
  for (int32_t I = 0; I < kVideos; ++I)
    Preparers.emplace_back([&, I] {
      TkvVideoResourceData& D = *Ds[size_t(I)];
      TOpens& O = *Opens[size_t(I)];
      for (int32_t Round = 0; Round < kRounds; ++Round) {
        O.StartUs[Round] = Now();
        O.Round = Round;
        Prepared += D.Prepare(false, nullptr, Rs[size_t(I)].get()) ? 1 : 0;
        O.OpenUs[Round] = Now() - O.StartUs[Round].load();
        O.Round = -1;
        D.Stop();
      }
    });
  for (std::thread& P : Preparers) P.join();
  Done = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Prepared.load(), kVideos * kRounds);
  EXPECT_GT(Calls.load(), 0);
  for (int32_t I = 0; I < kVideos; ++I)
    for (int32_t Round = 0; Round < kRounds; ++Round) {
      const TOpens& O = *Opens[size_t(I)];
      const int64_t Open = O.OpenUs[Round].load(), First = O.FirstFreeUs[Round].load(),
                    Last = O.LastFreeUs[Round].load();
      std::cout << "video " << I << " open " << Round << ": " << Open / 1000 << " ms, lock found free from "
                << First / 1000 << " to " << Last / 1000 << " ms\n";
      EXPECT_GE(First, 0) << "video " << I << " open " << Round << ": the lock was never free during the open";
      EXPECT_GE(Last - First, 100'000) << "video " << I << " open " << Round << ": the lock was held through the decode";
    }
  for (auto& D : Ds) EXPECT_FALSE(D->PlayerActive());
}
