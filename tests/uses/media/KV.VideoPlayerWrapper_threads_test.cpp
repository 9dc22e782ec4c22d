// The element's player object over a real media player, with files and the authored DVD:
// textures on llvmpipe, frame codes read back from them.
#include "KV.VideoPlayerWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "DVDPlayerCodes.h"
#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestDVDDisc.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestRoot.h"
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
  EXPECT_FALSE(W.ValidDVDPlayer());
  EXPECT_EQ(W.SubPicTexture(), nullptr);
  EXPECT_EQ(W.GetDVDBookMark(), nullptr);
  EXPECT_FALSE(W.DVDSetTitle(1));
  W.SetDVDChapter(2);
  W.PlayNext();
  W.PlayPrev();
  for (int32_t V : {W.DVDTitle(), W.DVDChapter(), W.DVDAngle(), W.DVDAudio(), W.DVDSubPicture(), W.DVDNumTitles(),
                    W.DVDNumChapters(), W.DVDUOPS(), W.DVDError(), W.DVDGetLocation(), W.LastResult()})
    EXPECT_EQ(V, 0);
  W.SetDVDFPSFlag(3);
  EXPECT_EQ(W.DVDFPSFlag(), 0u) << "stored, never reported";
  uint16_t Key = 13;
  TCursor Cursor = crDefault;
  EXPECT_FALSE(W.KeyDown(Key, {}));
  EXPECT_EQ(Key, 13);
  EXPECT_FALSE(W.MouseDown(mbLeft, {}, TPointF(10, 10), Cursor));
  EXPECT_FALSE(W.MouseMove({}, TPointF(10, 10), Cursor));
  EXPECT_FALSE(W.MouseUp(mbLeft, {}, TPointF(10, 10), Cursor));
  EXPECT_NE(W.DVDClipProps(), nullptr);
  TMemoryStream Empty;
  EXPECT_FALSE(W.SetDVDBookMark(&Empty, false));
  EXPECT_FALSE(W.SetDVDBookMark(nullptr, false));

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

// A failed open after a good one leaves no first frame on its way: the same position asked for
// again is held for the next open, not taken for a repeat.
TEST_F(KVVideoPlayerWrapperPlaying, AFailedOpenEndsTheFirstFrameWait) {
  ASSERT_TRUE(Open("coded.mp4"));
  W.SetPosition(20000000);
  EXPECT_FALSE(W.OpenFile(U(lmrtest::MediaFixtureDir() + "/missing.mp4")));
  ASSERT_EQ(W.PlayerObj(), nullptr);
  W.SetPosition(20000000);
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(FrameCode(W.Texture()), 50);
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

namespace {

// The frame code on the player's current texture, read past the wrapper (whose Texture read
// ends the first-frame wait).
int32_t PlayerCode(TkvVideoPlayerWrapper& W) { return lmrtest::DVDFrameCode(W.PlayerObj()->Texture()); }

bool WaitForPlayerCode(TkvVideoPlayerWrapper& W, int32_t From, int32_t To,
                       std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
  return lmrtest::WaitUntil(
      [&] {
        const int32_t C = PlayerCode(W);
        return C >= From && C < To;
      },
      Limit, std::chrono::milliseconds(5));
}

// Title 1's frames (A1 from 0, A2 from 150).
constexpr int32_t Title1End = 400;

// Where a bookmark of 3 s into title 1 resumes: the VOBU that holds it, within two before it
// (frame 75).
bool ResumedAtThreeSeconds(int32_t Code) { return Code >= 75 - 30 && Code <= 77; }

// The disc plays with its sound, through a private sound server.
class KVVideoPlayerWrapperDVD : public KVVideoPlayerWrapperPlaying {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server.Start());
    KVVideoPlayerWrapperPlaying::SetUp();
  }
  static String Disc() { return U(lmrtest::AuthoredDVDDisc()); }
  // Opens the disc in W, plays it and waits for a first picture.
  // Speed below 1: the frames fall due later, so that a slow (sanitized, loaded) build still
  // presents and reads the first of them rather than finding them late.
  static bool OpenAndPlay(TkvVideoPlayerWrapper& W, double Speed = 1) {
    if (!W.OpenDVD(Disc())) return false;
    if (Speed != 1) W.PlayerObj()->SetPlaybackSpeed(Speed);
    W.Play();
    return lmrtest::WaitUntil([&] { return W.FrameCounter() > 0; }, std::chrono::seconds(10));
  }
  // From the title menu, Enter on its highlighted first button plays title 1.
  static bool EnterTitleOne(TkvVideoPlayerWrapper& W) {
    if (!lmrtest::WaitUntil([&] { return W.SubPicTexture() && W.SubPicTexture()->GetTexture(); },
                            std::chrono::seconds(10)))
      return false;
    uint16_t Enter = 13;
    if (!lmrtest::WaitUntil([&] { return W.KeyDown(Enter, {}); }, std::chrono::seconds(10))) return false;
    return WaitForPlayerCode(W, 1, 150);
  }
  // A bookmark stream of title 1 at 3 s (well before the still cell, which the reading may
  // reach ahead of the picture, and where no bookmark can be taken), through a wrapper.
  std::unique_ptr<TMemoryStream> ThreeSecondsIn() {
    TkvVideoPlayerWrapper T;
    T.SetContext(Context);
    if (!OpenAndPlay(T) || !EnterTitleOne(T) || !WaitForPlayerCode(T, 40, 150)) return nullptr;
    T.Pause(true);
    T.SetPosition(30000000);
    if (!lmrtest::WaitUntil([&] { return T.PlayerObj()->CurrentPosition() == 3000000; })) return nullptr;
    return T.GetDVDBookMark();
  }

  lmrtest::TTestPulseServer Server;
};

// The disc opens at its menu, whose highlight is the subpicture texture; the menu takes a mouse
// move and Enter through the wrapper, and title 1 plays: its number, chapters and streams read
// back, a chapter skip and stream choices go through, and another title is chosen. A folder
// without a disc is false and keeps the player.
TEST_F(KVVideoPlayerWrapperDVD, ADiscIsOpenedAtItsMenuAndNavigated) {
  ASSERT_TRUE(OpenAndPlay(W));
  EXPECT_TRUE(W.ValidDVDPlayer());
  EXPECT_EQ(W.MediaType(), pmtFile) << "a disc is reported as a file";
  EXPECT_EQ(W.DVDNumTitles(), 2);
  EXPECT_EQ(W.DVDTitle(), 0) << "in a menu";
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.SubPicTexture() && W.SubPicTexture()->GetTexture(); },
                                 std::chrono::seconds(10)));
  // b2's centre (200, 230) of the 720 x 576 menu in the picture's size.
  const TPoint Size = W.PlayerObj()->VideoRenderer()->Size();
  const TSize Res = W.PlayerObj()->DVDInfo()->GetCurrentStorageResolution();
  TCursor Cursor = crDefault;
  const TPointF B2(200.0f * float(Size.X) / float(Res.cx), 230.0f * float(Size.Y) / float(Res.cy));
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return W.MouseMove({}, B2, Cursor); }, std::chrono::seconds(10)));
  EXPECT_FALSE(W.MouseMove({}, B2, Cursor)) << "b2 is selected already";
  // Back to b1, and Enter plays title 1.
  uint16_t Up = 38;
  EXPECT_TRUE(W.KeyDown(Up, {}));
  uint16_t Enter = 13;
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.KeyDown(Enter, {}); }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitForPlayerCode(W, 1, 50));
  // The title and chapter are the picture's: chapter 1 while its pictures show, though the
  // machine reads on into chapter 2 ahead of them; a skip counts from the chapter shown.
  EXPECT_EQ(W.DVDTitle(), 1);
  EXPECT_EQ(W.DVDChapter(), 1);
  EXPECT_EQ(W.DVDNumChapters(), 3);
  EXPECT_EQ(W.DVDAngle(), 1);
  EXPECT_EQ(W.DVDAudio(), 0);
  const auto MachineChapter = [&] {
    int32_t Title = 0, Chapter = 0;
    return W.PlayerObj()->DVDInfo()->GetCurrentTitleInfo(Title, Chapter) ? Chapter : 0;
  };
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return MachineChapter() >= 2 || PlayerCode(W) >= 40; }));
  const int32_t Before = PlayerCode(W);
  ASSERT_EQ(MachineChapter(), 2) << "the machine reads in chapter 2 while chapter 1 shows, picture " << Before;
  ASSERT_LT(Before, 40);
  EXPECT_EQ(W.DVDChapter(), 1);
  // The skip shows chapter 2's first pictures (from 50), not chapter 3's (from 100).
  W.PlayNext();
  int32_t Highest = 0;
  const auto Past = [&](int32_t From, int32_t To) {
    return lmrtest::WaitUntil(
        [&] {
          const int32_t C = PlayerCode(W);
          Highest = std::max(Highest, C);
          return C < From || C >= To;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(5));
  };
  ASSERT_TRUE(Past(Before, 50));
  EXPECT_TRUE(WaitForPlayerCode(W, 50, 100, std::chrono::milliseconds(0)))
      << "the skip from chapter 1 showed picture " << PlayerCode(W);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return W.DVDChapter() == 2; }, std::chrono::seconds(5)));
  EXPECT_LT(Highest, 100);
  // Back from chapter 2, which shows: chapter 1's pictures.
  W.PlayPrev();
  EXPECT_TRUE(WaitForPlayerCode(W, 1, 50)) << PlayerCode(W);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return W.DVDChapter() == 1; }, std::chrono::seconds(5)));
  W.SetDVDChapter(3);
  EXPECT_TRUE(WaitForPlayerCode(W, 100, Title1End)) << PlayerCode(W);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return W.DVDChapter() == 3; }, std::chrono::seconds(5)));
  EXPECT_TRUE(W.DVDSetTitle(2));
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return W.DVDTitle() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(W.DVDNumChapters(), 2);
  EXPECT_FALSE(W.DVDSetTitle(3)) << "the disc has two titles";

  TkvVideoPlayerWrapper Empty;
  Empty.SetContext(Context);
  EXPECT_FALSE(Empty.OpenDVD(U(lmrtest::MakeTempDir("no-disc"))));
  EXPECT_NE(Empty.PlayerObj(), nullptr) << "kept after the failed open";
  EXPECT_FALSE(Empty.ValidPlayer());
}

// A bookmark held before the disc is opened is replayed at the open, whether set on the wrapper
// or carried by the clip (with the clip's stream choices when asked); the same bookmark again
// before the first frame was taken is dropped.
TEST_F(KVVideoPlayerWrapperDVD, HeldBookmarksAreReplayedAtTheOpenAndRepeatsDropped) {
  const std::unique_ptr<TMemoryStream> Mark = ThreeSecondsIn();
  ASSERT_NE(Mark, nullptr);
  TkvDVD_VM_Bookmark B;
  ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(B, Mark.get()));
  EXPECT_EQ(B.PGCPositionPTS, 270000);
  Mark->SetPosition(0);

  {
    SCOPED_TRACE("set on the wrapper, with the clip's streams");
    W.DVDClipProps()->SetDVDClipSubPicture(1);
    EXPECT_FALSE(W.SetDVDBookMark(Mark.get(), true)) << "held";
    ASSERT_TRUE(OpenAndPlay(W, 0.25));
    ASSERT_TRUE(WaitForPlayerCode(W, 1, Title1End));
    EXPECT_TRUE(ResumedAtThreeSeconds(PlayerCode(W))) << PlayerCode(W);
    W.PlayerObj()->SetPlaybackSpeed(1);
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return W.DVDSubPicture() == 1; })) << W.DVDSubPicture();
    // The same bytes again in another stream before the texture was taken: dropped, play goes on.
    ASSERT_TRUE(WaitForPlayerCode(W, 87, Title1End));
    TMemoryStream Again;
    Again.LoadFromStream(*Mark);
    EXPECT_FALSE(W.SetDVDBookMark(&Again, false));
    const int32_t Before = PlayerCode(W);
    int32_t Lowest = Before;
    ASSERT_TRUE(lmrtest::WaitUntil(
        [&] {
          const int32_t C = PlayerCode(W);
          if (C > 0) Lowest = std::min(Lowest, C);
          return C >= Before + 25;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)));
    EXPECT_GE(Lowest, Before - 1) << "no jump back to the bookmark";
  }
  {
    SCOPED_TRACE("carried by the clip");
    TkvVideoPlayerWrapper C;
    C.SetContext(Context);
    C.DVDClipProps()->SetDVDClipBookMark(Mark.get());
    ASSERT_TRUE(OpenAndPlay(C, 0.25));
    ASSERT_TRUE(WaitForPlayerCode(C, 1, Title1End));
    EXPECT_TRUE(ResumedAtThreeSeconds(PlayerCode(C))) << PlayerCode(C);
    EXPECT_EQ(C.PlayerObj()->DVDClipProps()->DVDClipBookMark()->Size(), Mark->Size()) << "the player's copy";
  }
  {
    SCOPED_TRACE("a position set after it replaces it");
    TkvVideoPlayerWrapper P;
    P.SetContext(Context);
    EXPECT_FALSE(P.SetDVDBookMark(Mark.get(), false));
    P.GotoStart();
    ASSERT_TRUE(OpenAndPlay(P));
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return P.SubPicTexture() != nullptr; }, std::chrono::seconds(10)))
        << "the menu's highlight";
    EXPECT_EQ(P.DVDTitle(), 0) << "at the menu";
  }
}

// The segment notice set on the wrapper before the player exists reaches the main thread.
TEST_F(KVVideoPlayerWrapperDVD, DVDNoticesSetBeforeThePlayerReachIt) {
  int32_t Segments = 0;
  bool OnMain = true;
  W.SetOnDVDNewSegment([&](TObject*, const TkvDVD_VM_Bookmark& B) {
    ++Segments;
    OnMain = OnMain && IsMainThread() && B.PGCPositionPTS == 0;
  });
  W.SetOnDVDProhibitedUOPSChange([](TObject*, TkvDVD_UOPS) {});
  ASSERT_TRUE(OpenAndPlay(W));
  EXPECT_TRUE(bool(W.PlayerObj()->OnDVDProhibitedUOPSChange()));
  EXPECT_TRUE(lmrtest::WaitUntil(
      [&] {
        CheckSynchronize(0);
        return Segments > 0;
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(OnMain);
}

}  // namespace
