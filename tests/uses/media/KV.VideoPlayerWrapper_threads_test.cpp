// The element's player object over a real media player: textures on llvmpipe, frame codes read
// back from them.
#include "KV.VideoPlayerWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"
#include "TestWait.h"

namespace {

using State = TkvVideoPlayerState;
using Mode = TkvVideoPlayerPlayClipMode;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// The frame code of the coded fixtures on the texture: ten 16 x 16 blocks along the top.
int32_t FrameCode(const Ref<IkvTexture>& T) {
  const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
  const uint32_t W = T->GetWidth();
  int32_t Code = 0;
  for (uint32_t I = 0; I < 10; ++I)
    if (((Px[8 * W + 16 * I + 8] >> 8) & 0xFF) > 128) Code |= 1 << I;
  return Code;
}

TEST(KVVideoPlayerWrapper, WithoutAPlayerEveryQueryHasItsDefault) {
  TkvVideoPlayerWrapper W;
  EXPECT_EQ(W.PlayerObj(), nullptr);
  EXPECT_EQ(W.Texture(), nullptr);
  EXPECT_EQ(W.FrameCounter(), 0);
  EXPECT_EQ(W.VideoWidth(), 0);
  EXPECT_EQ(W.VideoHeight(), 0);
  EXPECT_EQ(W.VideoStretch(), TPointF(1.0f, 1.0f));
  EXPECT_FLOAT_EQ(W.FramesPerSec(), 16.666666f);
  EXPECT_TRUE(W.PreMultiplied());
  EXPECT_FALSE(W.UsingAlpha());
  EXPECT_EQ(W.State(), State::Stopped);
  EXPECT_EQ(W.Duration(), 0);
  EXPECT_EQ(W.FileDuration(), 0);
  EXPECT_EQ(W.Position(), 0);
  EXPECT_EQ(W.MediaType(), pmtNone);
  EXPECT_FALSE(W.ValidPlayer());
  EXPECT_FALSE(W.IsEOF());
  EXPECT_FALSE(W.SeekStart(false, false));
  EXPECT_EQ(W.CreateOnFrameEvent(), nullptr);
  EXPECT_EQ(W.TrySetPosition(5), 0);
  EXPECT_EQ(W.vStreamType(), -1);
  TkvBitmap B;
  EXPECT_FALSE(W.GetCurrentBitmap(&B, false));

  W.SetAlphaChannelMode(acmTopToBottom);
  EXPECT_TRUE(W.UsingAlpha()) << "packed alpha before any player";
  W.SetPlayClip(true);
  EXPECT_EQ(W.PlayClipMode(), Mode::On);
  W.SetPlayClipMode(Mode::ABMode);
  EXPECT_FALSE(W.PlayClip());
  W.SetPlayClipMode(Mode::On);
  EXPECT_TRUE(W.PlayClip());
  W.SetPlayClip(false);
  EXPECT_EQ(W.PlayClipMode(), Mode::Off);
}

TEST(KVVideoPlayerWrapper, PlayerTimesAreTenthsWithHalvesToEven) {
  struct TCase {
    int64_t In, Want;
  } Cases[] = {{15, 2}, {25, 2}, {35, 4}, {14, 1}, {16, 2}, {0, 0}, {-1, -1}, {10, 1}, {-15, -2}, {-25, -2}};
  for (const TCase& C : Cases) EXPECT_EQ(TkvVideoPlayerWrapper::ToPlayerTime(C.In), C.Want) << C.In;
}

class KVVideoPlayerWrapperPlaying : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    Context = dx9test::NewContext();
    ASSERT_TRUE(Context->GetValid());
    W.SetContext(Context);
  }
  // Opens a fixture and waits for the first picture.
  bool Open(const std::string& Name) {
    if (!W.OpenFile(U(lmrtest::MediaFixture(Name)))) return false;
    return Settled();
  }
  // The player has shown the picture its last seek asked for.
  bool Settled() {
    return lmrtest::WaitUntil([&] { return W.FrameCounter() > 0 && !W.PlayerObj()->VideoRenderer()->WantSeekTarget(); },
                              std::chrono::seconds(20));
  }
  int32_t Seeks() { return W.PlayerObj()->DecodeThread()->SeekCount(); }

  Ref<IkvContext> Context;
  TkvVideoPlayerWrapper W;
};

TEST_F(KVVideoPlayerWrapperPlaying, SettingsMadeBeforeThePlayerReachIt) {
  W.SetStartPos(5000005);  // 500000.5 us: to even
  W.SetEndPos(20000015);   // 2000001.5 us: to even
  W.SetPausePos(-1);
  W.SetVolume(40);
  W.SetLockMute(true);
  W.SetRepeating(true);
  W.SetPlayClipMode(Mode::ABMode);
  ASSERT_TRUE(Open("coded.mp4"));
  TkvFFmpegPlayer* P = W.PlayerObj();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->StartPos(), 500000);
  EXPECT_EQ(P->EndPos(), 2000002);
  EXPECT_EQ(P->PausePos(), -1);
  EXPECT_EQ(P->Volume(), 40);
  EXPECT_TRUE(P->LockMute());
  EXPECT_TRUE(P->Repeating());
  EXPECT_EQ(P->PlayClipMode(), Mode::ABMode);
  EXPECT_EQ(P->Context().get(), Context.get());
  // Reads are the player's times by ten; the wrapper keeps its own values.
  EXPECT_EQ(W.FileDuration(), P->FileDuration() * 10);
  EXPECT_EQ(W.FileDuration(), 30000000);
  EXPECT_EQ(W.Duration(), P->Duration() * 10);
  EXPECT_EQ(W.StartPos(), 5000005);
  EXPECT_EQ(W.MediaType(), pmtFile);
  EXPECT_EQ(W.VideoWidth(), 320);
  EXPECT_FALSE(W.UsingAlpha());
  // Settings after the open go straight through.
  W.SetVolume(70);
  EXPECT_EQ(P->Volume(), 70);
  W.SetPausePos(15);
  EXPECT_EQ(P->PausePos(), 2);
}

TEST_F(KVVideoPlayerWrapperPlaying, MidiFilesAndUnreadableFilesMakeNoPlayer) {
  for (const char* Name : {"/tmp/song.mid", "/tmp/song.MIDI"}) {
    EXPECT_FALSE(W.OpenFile(U(Name))) << Name;
    EXPECT_EQ(W.PlayerObj(), nullptr) << Name;
  }
  EXPECT_FALSE(W.OpenFile(U(lmrtest::MediaFixtureDir() + "/missing.mp4")));
  EXPECT_EQ(W.PlayerObj(), nullptr) << "freed after the failed open";
  EXPECT_EQ(W.Volume(), 100) << "settings kept";
}

TEST_F(KVVideoPlayerWrapperPlaying, AHeldRequestIsReplayedAtTheOpen) {
  // A position held before the open: its first picture is the one at 2 s.
  W.SetPosition(20000000);
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(FrameCode(W.Texture()), 50);

  // A held GotoStart goes to the clip's start.
  TkvVideoPlayerWrapper G;
  G.SetContext(Context);
  G.SetStartPos(10000000);
  G.SetEndPos(20000000);
  G.SetPlayClip(true);
  G.GotoStart();
  ASSERT_TRUE(G.OpenFile(U(lmrtest::MediaFixture("coded.mp4"))));
  ASSERT_TRUE(
      lmrtest::WaitUntil([&] { return G.FrameCounter() > 0 && !G.PlayerObj()->VideoRenderer()->WantSeekTarget(); },
                         std::chrono::seconds(20)));
  EXPECT_EQ(FrameCode(G.Texture()), 25);
}

TEST_F(KVVideoPlayerWrapperPlaying, TheSamePositionTwiceBeforeTheFirstFrameSeeksOnce) {
  ASSERT_TRUE(Open("coded.mp4"));
  const int32_t AtOpen = Seeks();
  W.SetPosition(12000000);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Seeks() == AtOpen + 1; }));
  ASSERT_TRUE(Settled());
  W.SetPosition(12000000);  // the same request before the texture was taken: dropped
  // Once the texture was read, the same position is a new request.
  EXPECT_EQ(FrameCode(W.Texture()), 30);
  W.SetPosition(12000000);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Seeks() >= AtOpen + 2; }));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Seeks(), AtOpen + 2);
  EXPECT_EQ(FrameCode(W.Texture()), 30);
}

TEST_F(KVVideoPlayerWrapperPlaying, AnOpenWhosePlayerCannotStartIsFalseAndKeepsTheHeldRequest) {
  // Sound alone and no sound server (the test main points at none): the file opens for its
  // details, but no renderer can play.
  W.SetPosition(20000000);
  EXPECT_FALSE(W.OpenFile(U(lmrtest::MediaFixture("beeps.m4a"))));
  ASSERT_NE(W.PlayerObj(), nullptr);
  EXPECT_FALSE(W.PlayerObj()->PlayerInited());
  EXPECT_NE(W.aStreamType(), -1) << "the details were read";
  // The first frame was never prepared: the held position waits for the next open.
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(FrameCode(W.Texture()), 50);
}

TEST_F(KVVideoPlayerWrapperPlaying, ALostDeviceResumesFromWhereItWasLost) {
  ASSERT_TRUE(Open("coded.mp4"));
  W.Play();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.FrameCounter() > 10; }));
  W.DeviceLost();
  const int64_t Lost = W.Position();
  const int32_t Count = W.FrameCounter();
  EXPECT_EQ(W.Texture(), nullptr) << "the texture went with the device";
  EXPECT_EQ(W.State(), State::Playing);
  W.DeviceChanged();
  // Frames come again, from the lost position on (25 fps: 400000 units a frame).
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.FrameCounter() > Count + 3 && W.Texture() != nullptr; }));
  EXPECT_GE(FrameCode(W.Texture()), int32_t(Lost / 400000) - 1);
  EXPECT_EQ(W.State(), State::Playing);

  // Stopped, a changed device starts nothing.
  W.Stop();
  W.DeviceLost();
  W.DeviceChanged();
  EXPECT_EQ(W.State(), State::Stopped);
}

TEST_F(KVVideoPlayerWrapperPlaying, StopKeepsThePlayerForTheNextOpen) {
  ASSERT_TRUE(Open("coded.mp4"));
  TkvFFmpegPlayer* P = W.PlayerObj();
  W.Play();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.State() == State::Playing; }));
  W.Pause(true);
  EXPECT_EQ(W.State(), State::Paused);
  W.Stop();
  EXPECT_EQ(W.State(), State::Stopped);
  EXPECT_FALSE(W.ValidPlayer());
  EXPECT_EQ(W.PlayerObj(), P);
  ASSERT_TRUE(Open("h264_aac.mp4"));
  EXPECT_EQ(W.PlayerObj(), P);
  EXPECT_EQ(W.VideoWidth(), 160);
  Ref<IkvEventObj> E = W.CreateOnFrameEvent();
  EXPECT_NE(E, nullptr);
  W.RemOnFrameEvent(E);
}

}  // namespace
