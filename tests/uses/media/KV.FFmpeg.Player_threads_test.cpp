// The media player playing files end to end with all its threads: the decode thread, the video
// renderer presenting into GL textures on llvmpipe (each read back and its frame code decoded),
// the audio renderer on a private PulseAudio server. The media clock is a test clock that moves
// only when a test moves it (the threads' pauses are real).
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Platform.h"
#include "FMX.Types.h"
#include "KV.FFmpeg.Dependecies.h"
#include "PulseWarmUp.h"
#include "System.Clock.h"
#include "System.Threading.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestFramePacer.h"
#include "TestFramePicture.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestReferenceDecode.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace lmrtest;
using State = TkvVideoPlayerState;
constexpr int64_t Frame = 40000;  // 25 fps
constexpr int64_t S = 1000000;

// A media clock in the tests' hands: readings come from here, pauses are real sleeps.
class TMediaClock {
 public:
  TMediaClock() : FOverride([this] { return FMs.load(); }) {}
  void Advance(uint64_t Ms) { FMs.fetch_add(Ms); }

 private:
  std::atomic<uint64_t> FMs{1000000};
  TClockOverride FOverride;
};

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

// coded.mp4's pictures with a display matrix of -90 degrees (the muxer writes the "rotate" tag as
// one when it copies the stream); written once.
std::string TurnedFixture() {
  const std::string Path = MediaFixtureDir() + "/coded_rot90.mp4";
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  if (!RunFFmpeg(
          {"-i", MediaFixture("coded.mp4"), "-an", "-c", "copy", "-metadata:s:v:0", "rotate=270", "-f", "mp4", Tmp}))
    return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// A copy of fixture Name cut to Keep of its bytes, or with one byte in every Stride from byte
// 4096 on inverted (Stride 0: none); written once.
std::string DamagedFixture(const std::string& Name, double Keep, size_t Stride) {
  const std::string Src = MediaFixture(Name);
  const std::string Path =
      MediaFixtureDir() + "/damaged_" + std::to_string(int(Keep * 100)) + "_" + std::to_string(Stride) + "_" + Name;
  if (Src.empty() || std::filesystem::exists(Path)) return Src.empty() ? Src : Path;
  std::ifstream In(Src, std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  Bytes.resize(size_t(double(Bytes.size()) * Keep));
  for (size_t I = 4096; Stride && I < Bytes.size(); I += Stride) Bytes[I] = char(~Bytes[I]);
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  std::ofstream(Tmp, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// The frame-code pattern, 2 s, turned a quarter by its display matrix, whose H.264 stream changes
// from 4:2:0 to 4:4:4 at frame 25 (the second half's parameter sets come in band); written once.
std::string FormatChangeFixture() {
  const std::string Path = MediaFixtureDir() + "/coded_fmtchange_rot90.mp4";
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  std::string Stream;
  for (const auto& [Trim, Pix] :
       {std::pair{",trim=end_frame=25", "yuv420p"}, {",trim=start_frame=25,setpts=PTS-STARTPTS", "yuv444p"}}) {
    const std::string Half = Tmp + ".h264";
    std::vector<std::string> Args = media_detail::CodedPattern("2");
    for (const std::string& A : media_detail::CodeFilter(Trim)) Args.push_back(A);
    for (const char* A : {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-g", "12", "-pix_fmt"})
      Args.push_back(A);
    Args.insert(Args.end(), {Pix, "-f", "h264", Half});
    if (!RunFFmpeg(Args)) return {};
    Stream += ReadFileBytes(Half);
    std::filesystem::remove(Half);
  }
  WriteFileBytes(Tmp + ".h264", Stream);
  const bool Ok = RunFFmpeg(
      {"-framerate", "25", "-i", Tmp + ".h264", "-c", "copy", "-metadata:s:v:0", "rotate=270", "-f", "mp4", Tmp});
  std::filesystem::remove(Tmp + ".h264");
  if (!Ok) return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// 1 s of 720 x 480 H.264 whose stream header (the encoder's VUI, rewritten) gives a sample aspect
// ratio of 1/Den; written once.
std::string WildSARFixture(int32_t Den) {
  const std::string Path = MediaFixtureDir() + "/wide_sar_1_" + std::to_string(Den) + ".mp4";
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  const bool Ok =
      RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=25:duration=1", "-c:v", "libx264", "-preset",
                 "ultrafast", "-g", "12", "-pix_fmt", "yuv420p", "-bsf:v",
                 "h264_metadata=sample_aspect_ratio=1/" + std::to_string(Den), "-f", "h264", Tmp + ".h264"}) &&
      RunFFmpeg({"-framerate", "25", "-i", Tmp + ".h264", "-c", "copy", "-f", "mp4", Tmp});
  std::filesystem::remove(Tmp + ".h264");
  if (!Ok) return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

bool Bright(uint32_t Px) { return ((Px >> 8) & 0xFF) > 128; }

// The frame code of a picture, read at the block centres; Turned: the picture was turned a quarter
// clockwise, so the code runs down the right edge. -1 when the bar is not there.
int32_t FrameCode(const std::vector<uint32_t>& Px, uint32_t W, bool Turned = false) {
  if (Px.empty()) return -1;
  int32_t Code = 0;
  for (int32_t I = 0; I < 10; ++I) {
    const uint32_t X = Turned ? W - 1 - 8 : uint32_t(16 * I + 8), Y = Turned ? uint32_t(16 * I + 8) : 8;
    if (Bright(Px[size_t(Y) * W + X])) Code |= 1 << I;
  }
  // Below the bar the pattern is never all black: a missing bar reads as noise, caught by order.
  return Code;
}

int32_t FrameCode(const Ref<IkvTexture>& T, bool Turned = false) {
  if (!T) return -1;
  return FrameCode(dx9test::ReadTexture(T), T->GetWidth(), Turned);
}

// The code of a picture of the authored DVD's clips: 16 squares of 32 px along the top edge of the
// 720-pixel-wide coded picture, square k light for bit k; the texture may be wider (16:9).
int32_t DiscFrameCode(const Ref<IkvTexture>& T) {
  if (!T) return -1;
  const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
  const uint32_t W = T->GetWidth();
  int32_t Code = 0;
  for (uint32_t K = 0; K < 16; ++K)
    if (Bright(Px[16 * W + (32 * K + 16) * W / 720])) Code |= 1 << K;
  return Code;
}

// The player with a record of every presented frame: the media clock and the texture.
class TRecordingPlayer : public TkvFFmpegPlayer {
 public:
  struct TShown {
    int64_t Clock;
    Ref<IkvTexture> Texture;
    std::chrono::steady_clock::time_point Wall;
  };
  // The threads call FrameUpdated: they stop before this part of the object goes.
  ~TRecordingPlayer() override { CloseFile(); }
  void FrameUpdated() override {
    {
      std::lock_guard<std::mutex> L(ShownLock);
      Shown.push_back({CurrentPosition(), VideoTexture().Get(), std::chrono::steady_clock::now()});
      if (OnShown) OnShown();
    }
    TkvFFmpegPlayer::FrameUpdated();
  }
  // Records which renderer's seek target went up, in the order they went up: 'V', 'A', 'S'.
  void UpdateSeekTargetEvent() override {
    {
      std::lock_guard<std::mutex> L(ShownLock);
      const TkvFFmpegPlayerBaseRenderer* R[] = {VideoRenderer(), AudioRenderer(), SubpicRenderer()};
      for (int I = 0; I < 3; ++I) {
        const bool Up = R[I]->WantSeekTarget();
        if (Up && !TargetUp[I]) Raised += "VAS"[I];
        TargetUp[I] = Up;
      }
    }
    TkvFFmpegPlayer::UpdateSeekTargetEvent();
  }
  std::vector<TShown> TakeShown() {
    std::lock_guard<std::mutex> L(ShownLock);
    return std::move(Shown);
  }
  std::string TakeRaised() {
    std::lock_guard<std::mutex> L(ShownLock);
    return std::exchange(Raised, std::string());
  }
  std::mutex ShownLock;  // guards Shown, OnShown, Raised and TargetUp
  std::vector<TShown> Shown;
  // Called on the renderer's thread as a frame is presented, before the renderer is done with it.
  std::function<void()> OnShown;
  std::string Raised;
  bool TargetUp[3] = {false, false, false};
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    Context = dx9test::NewContext();
    ASSERT_TRUE(Context->GetValid());
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
  }
  void TearDown() override { Player.reset(); }

  bool Open(const std::string& Name, bool Audio = false) {
    const std::string Path = Name.front() == '/' ? Name : MediaFixture(Name);
    if (Path.empty()) return false;
    Player->SetDisableAudio(!Audio);
    if (!Player->OpenFile(UTF8ToUTF16(Path))) return false;
    // The first picture may come after OpenFile has stopped waiting for it (a sanitizer build);
    // a damaged file may never show one.
    WaitUntil([&] { return Player->FrameCounter() > 0 && !Player->VideoRenderer()->WantSeekTarget(); },
              std::chrono::seconds(10));
    return true;
  }
  // Moves the clock Step milliseconds every 2 ms of real time (Step 1: half as fast, so that a
  // sanitizer build keeps up with the frames) until Done holds.
  template <typename Pred>
  bool Run(Pred Done, std::chrono::seconds Timeout = std::chrono::seconds(60), uint64_t Step = 1) {
    return WaitUntil(
        [&] {
          Clock.Advance(Step);
          return Done();
        },
        Timeout, std::chrono::milliseconds(2));
  }
  // As Run, but the clock waits for the pictures: it stops at the time the next picture is due
  // until the renderer has taken it up. Tests that every frame is shown need it on a loaded
  // machine, where a starved decode thread would otherwise fall behind the clock and drop
  // pictures as late.
  template <typename Pred>
  bool RunPaced(Pred Done, std::chrono::seconds Timeout = std::chrono::seconds(60)) {
    TFramePacer Pacer(Frame);
    return WaitUntil(
        [&] {
          if (Pacer.MayAdvance(*Player)) Clock.Advance(1);
          return Done();
        },
        Timeout, std::chrono::milliseconds(2));
  }
  // Waits for the next presented frame after Count frames; its code.
  int32_t NextCode(int32_t Count) {
    EXPECT_TRUE(WaitUntil([&] { return Player->FrameCounter() > Count && !Player->VideoRenderer()->WantFrameIsSet(); },
                          std::chrono::seconds(10)));
    return FrameCode(Player->Texture());
  }
  // The code of the picture the seek presents. A picture already on its way when the position was
  // asked for (the one a pause still shows, late on a sanitizer build) does not count: the decode
  // thread's seek raises the renderer's target flag after flushing the renderer, and the flag goes
  // down when the picture at the target is presented. A step before that would be lost.
  int32_t SeekCode(int64_t Position, bool Turned = false) {
    const int32_t Count = Player->FrameCounter();
    const int32_t Seeks = Player->DecodeThread()->SeekCount();
    Player->SetPosition(Position);
    EXPECT_TRUE(WaitUntil([&] { return Player->DecodeThread()->SeekCount() > Seeks; }));
    EXPECT_TRUE(WaitUntil(
        [&] {
          return !Player->VideoRenderer()->WantSeekTarget() && Player->FrameCounter() > Count &&
                 !Player->VideoRenderer()->WantFrameIsSet();
        },
        std::chrono::seconds(20)));
    return FrameCode(Player->Texture(), Turned);
  }

  TMediaClock Clock;
  Ref<IkvContext> Context;
  std::unique_ptr<TRecordingPlayer> Player;
};

// The file plays from the first frame to the last: every frame presented once, in order, within
// a frame of its time on the media clock; then playback completes at the end.
TEST_F(PlayerTest, PlaysEveryFrameInOrderOnTheClock) {
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(Player->FileDuration(), 3 * S);
  EXPECT_TRUE(Player->PlayerInited());
  EXPECT_EQ(Player->State(), State::Stopped);
  Player->Play();
  ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
  EXPECT_EQ(Player->Position(), 3 * S);
  const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
  ASSERT_EQ(Shown.size(), 75u);
  for (size_t I = 0; I < Shown.size(); ++I) {
    SCOPED_TRACE("frame " + std::to_string(I));
    EXPECT_EQ(FrameCode(Shown[I].Texture), int32_t(I));
    EXPECT_NEAR(double(Shown[I].Clock), double(I * Frame), double(Frame));
  }
  EXPECT_EQ(Player->DecodeThread()->SeekCount(), 1);
}

// Paused: a seek shows the frame at the target (frame 50 at 2 s, written as a PNG), a step forward
// the next one and moves the clock to it, a step back the one before; scrubbing shows each
// position the slider passes, muted while it lasts; the clock stands still throughout.
TEST_F(PlayerTest, PausedSeeksStepsAndScrubbing) {
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(FrameCode(Player->Texture()), 0);
  Player->Play();
  Player->Pause();
  EXPECT_EQ(Player->State(), State::Paused);
  EXPECT_EQ(Player->TruePlayState(), State::Paused);
  EXPECT_EQ(SeekCode(2 * S), 50);
  Player->Texture()->SaveToFile(UTF8ToUTF16(OutputPath("player-frame-050.png")));
  EXPECT_EQ(Player->Position(), 2 * S);
  for (int32_t Want : {51, 52}) {
    const int32_t Count = Player->FrameCounter();
    Player->StepToNextFrame();
    EXPECT_EQ(NextCode(Count), Want);
    EXPECT_EQ(Player->Position(), Want * Frame);
  }
  {
    const int32_t Count = Player->FrameCounter();
    Player->StepToPrevFrame();
    EXPECT_EQ(NextCode(Count), 51);
  }
  Clock.Advance(500);
  EXPECT_EQ(Player->Position(), 51 * Frame) << "the clock stands while paused";

  Player->ProgressStart();
  EXPECT_TRUE(Player->SeekLock());
  EXPECT_EQ(Player->ActualVolume(), 0);
  // Between frames a position shows the frame it falls in.
  for (const auto& [Position, Code] : {std::pair{S, 25}, {S / 2 + 1, 12}, {Frame * 70, 70}, {0, 0}}) {
    SCOPED_TRACE(Position);
    EXPECT_EQ(SeekCode(Position), Code);
  }
  Player->ProgressEnd();
  EXPECT_FALSE(Player->SeekLock());
  EXPECT_EQ(Player->ActualVolume(), 100);
  EXPECT_EQ(Player->State(), State::Paused);
}

// The frame-code pattern with beeps, 2 s, in the container and codec Kind names; written once.
// Beside the sound the first picture starts a few milliseconds after the file's start.
std::string SeekKindFixture(const std::string& Name, const std::vector<std::string>& Codec) {
  using namespace media_detail;
  return FixtureOnce(Name, Join({CodedPattern("2"), Beeps("2"), CodeFilter(), Codec}));
}

const struct TSeekKind {
  const char* Name;
  std::vector<std::string> Codec;
} SeekKinds[] = {
    {"seek_mpeg2.ts", {"-c:v", "mpeg2video", "-g", "12", "-q:v", "2", "-c:a", "mp2", "-f", "mpegts"}},
    {"seek_mpeg2.mpg", {"-c:v", "mpeg2video", "-g", "12", "-q:v", "2", "-c:a", "mp2", "-f", "vob"}},
    {"seek_vp8.webm", {"-c:v", "libvpx", "-deadline", "realtime", "-b:v", "2M", "-c:a", "libvorbis", "-f", "webm"}},
    {"seek_wmv2.wmv", {"-c:v", "wmv2", "-g", "25", "-q:v", "2", "-c:a", "wmav2", "-b:a", "64k", "-f", "asf"}},
    {"seek_h264_bframes.mkv",
     {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a",
      "aac", "-f", "matroska"}},
    {"seek_h264_bframes.mp4",
     {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "12", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a",
      "aac", "-f", "mp4"}},
};

// Paused, a seek into a picture shows the picture whose span holds the position, in every kind of
// file, forward and back: at its start, in its middle and a microsecond before its end, compared
// with FFmpeg's own decode of the file (the pictures written beside FFmpeg's into
// test-output/media).
TEST_F(PlayerTest, PausedSeekShowsThePictureHoldingThePosition) {
  std::filesystem::create_directories(OutputPath("test-output/media"));
  for (const TSeekKind& K : SeekKinds) {
    SCOPED_TRACE(K.Name);
    const std::string Path = SeekKindFixture(K.Name, K.Codec);
    ASSERT_FALSE(Path.empty());
    const std::vector<TReferencePicture> Pictures = DecodeReference(Path);
    ASSERT_GE(Pictures.size(), 48u);
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open(Path));
    Player->Play();
    Player->Pause();
    for (const size_t Picture : {size_t(20), size_t(7), size_t(33)}) {
      const TReferencePicture& R = Pictures[Picture];
      for (const int64_t Into : {int64_t(0), R.Duration / 2, R.Duration - 1}) {
        const int64_t P = R.Start + Into;
        SCOPED_TRACE("picture " + std::to_string(Picture) + " at " + std::to_string(P));
        const std::vector<uint32_t> Want = ReferenceBGRA(R.Frame.get());
        EXPECT_EQ(SeekCode(P), FrameCode(Want, uint32_t(R.Frame->width)));
        const Ref<IkvTexture> T = Player->Texture();
        ASSERT_TRUE(T);
        const TPictureDiff D = ComparePictures(dx9test::ReadTexture(T), Want);
        EXPECT_LT(D.Mean[1], 4.0) << "not FFmpeg's picture";
        if (Picture == 20 && Into == R.Duration / 2) {
          const std::string Base = std::string("test-output/media/") + K.Name;
          T->SaveToFile(UTF8ToUTF16(OutputPath(Base + "-player.png")));
          SaveFramePicture(R.Frame.get(), Base + "-ffmpeg.png");
        }
      }
    }
    Player->CloseFile();
  }
}

// AV1 from SVT-AV1 with its default mini-GOP shows many pictures again from earlier decoded ones
// (packets of a few bytes): every picture FFmpeg decodes is presented once, in order, on the clock;
// paused, the steps after a seek show each picture.
TEST_F(PlayerTest, AV1PresentsEveryPictureItsStreamShows) {
  using namespace media_detail;
  const std::string Path = FixtureOnce(
      "coded_av1.mp4",
      Join({CodedPattern("2"), CodeFilter(), {"-c:v", "libsvtav1", "-crf", "24", "-pix_fmt", "yuv420p", "-f", "mp4"}}));
  ASSERT_FALSE(Path.empty());
  const std::vector<TReferencePicture> Pictures = DecodeReference(Path);
  ASSERT_EQ(Pictures.size(), 50u);
  ASSERT_TRUE(Open(Path));
  Player->Play();
  ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
  const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
  ASSERT_EQ(Shown.size(), Pictures.size());
  for (size_t I = 0; I < Shown.size(); ++I) {
    SCOPED_TRACE("picture " + std::to_string(I));
    EXPECT_EQ(FrameCode(Shown[I].Texture), FrameCode(ReferenceBGRA(Pictures[I].Frame.get()), 320));
    EXPECT_NEAR(double(Shown[I].Clock), double(Pictures[I].Start), double(Frame));
  }
  // Paused, a seek and the steps after it show each picture in turn, none skipped.
  Player->Pause();
  EXPECT_EQ(SeekCode(13 * Frame), 13);
  for (int32_t Want = 14; Want < 20; ++Want) {
    const int32_t Count = Player->FrameCounter();
    Player->StepToNextFrame();
    EXPECT_EQ(NextCode(Count), Want);
  }
}

// One GOP of 100 pictures (H.264 with B-frames; AV1 from SVT-AV1, whose mini-GOP shows many
// pictures again from earlier decoded ones, so the decoder often leaves a packet untaken): paused,
// a seek decodes from the key frame up to its target, with the packets the decoder did not take
// kept for it on the way, and shows the picture holding the target, from the middle of the GOP up
// to the file's last picture (where the end of the stream comes while packets are kept), forward
// and back; then the file plays from there to its end.
TEST_F(PlayerTest, PausedSeeksDeepIntoALongGOPShowTheirPictures) {
  using namespace media_detail;
  const struct {
    const char* Name;
    std::vector<std::string> Codec;
  } Kinds[] = {
      {"coded_long_gop.mp4",
       {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "250", "-keyint_min", "250", "-sc_threshold", "0",
        "-crf", "12", "-pix_fmt", "yuv420p", "-f", "mp4"}},
      {"coded_long_gop_av1.mp4", {"-c:v", "libsvtav1", "-crf", "24", "-g", "250", "-pix_fmt", "yuv420p", "-f", "mp4"}},
  };
  for (const auto& K : Kinds) {
    SCOPED_TRACE(K.Name);
    const std::string Path = FixtureOnce(K.Name, Join({CodedPattern("4"), CodeFilter(), K.Codec}));
    ASSERT_FALSE(Path.empty());
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open(Path));
    EXPECT_EQ(FrameCode(Player->Texture()), 0);
    Player->Play();
    Player->Pause();
    for (const int32_t Code : {60, 99, 98, 30, 97, 85, 99}) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(SeekCode(Code * Frame + Frame / 2), Code);
    }
    EXPECT_EQ(SeekCode(95 * Frame), 95);
    Player->Play();
    EXPECT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
    EXPECT_EQ(FrameCode(Player->Texture()), 99);
    Player->CloseFile();
  }
}

// MPEG-2 with a key frame every 2 s in a program and a transport stream, whose seek is a search on
// time stamps that knows nothing of key frames: paused, a seek deep into a GOP (well past the
// pre-roll) shows the picture holding the target, in the last GOP too, where the seek once landed
// after the GOP's key frame and showed the next key frame or nothing at all.
TEST_F(PlayerTest, PausedSeeksIntoTwoSecondGOPsOfProgramAndTransportStreams) {
  using namespace media_detail;
  for (const char* Format : {"vob", "mpegts"}) {
    SCOPED_TRACE(Format);
    const std::string Path =
        FixtureOnce(std::string("coded_gop50.") + (Format == std::string("vob") ? "mpg" : "ts"),
                    Join({CodedPattern("6"),
                          Beeps("6"),
                          CodeFilter(),
                          {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-c:a", "mp2", "-f", Format}}));
    ASSERT_FALSE(Path.empty());
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open(Path));
    Player->Play();
    Player->Pause();
    for (const int32_t Code : {140, 90, 149, 60, 101, 35, 149, 99}) {
      SCOPED_TRACE(Code);
      EXPECT_EQ(SeekCode(Code * Frame + Frame / 2), Code);
    }
    Player->CloseFile();
  }
}

// Paused in the middle of an AV1 GOP, the decoder often leaves the packet after the seek target
// untaken, and the renderer keeps it for its next step. Played on to a clip end one picture
// later, the picture that reaches the end comes out of that kept packet, and the end's flush drops
// what is kept while the packet is still being decoded (which once freed the kept packets under
// the decode and emptied the list twice): the clip completes on that picture, for a row of
// targets across the GOP.
TEST_F(PlayerTest, PlayingFromAPausedSeekIntoTheClipsLastPictureEndsOnIt) {
  using namespace media_detail;
  // The file of PausedSeeksDeepIntoALongGOPShowTheirPictures.
  const std::string Path =
      FixtureOnce("coded_long_gop_av1.mp4",
                  Join({CodedPattern("4"),
                        CodeFilter(),
                        {"-c:v", "libsvtav1", "-crf", "24", "-g", "250", "-pix_fmt", "yuv420p", "-f", "mp4"}}));
  ASSERT_FALSE(Path.empty());
  for (int32_t Code = 20; Code < 98; Code += 3) {
    SCOPED_TRACE(Code);
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open(Path));
    Player->SetStartPos(0);
    Player->SetEndPos((Code + 2) * Frame);
    Player->SetPlayClipMode(TkvVideoPlayerPlayClipMode::On);
    Player->Play();
    Player->Pause();
    ASSERT_EQ(SeekCode(Code * Frame + Frame / 2), Code);
    Player->Play();
    ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
    EXPECT_EQ(FrameCode(Player->Texture()), Code + 1);
    Player->CloseFile();
  }
}

// A position before the player is initialised waits for it and is where the first frame comes
// from; a position past the end wraps around the file; the end itself, once playback is complete,
// is ignored.
TEST_F(PlayerTest, PositionRequestsHeldWrappedAndIgnored) {
  EXPECT_EQ(Player->TrySetPosition(S), 1);
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(FrameCode(Player->Texture()), 25);
  EXPECT_EQ(Player->FixPosition(3 * S + 1 + 2 * S), 2 * S);
  EXPECT_EQ(SeekCode(3 * S + 1 + 2 * S), 50);
  Player->Play();
  ASSERT_TRUE(Run([&] { return Player->GraphComplete(); }));
  const int32_t Seeks = Player->DecodeThread()->SeekCount();
  EXPECT_EQ(Player->TrySetPosition(3 * S), 0);
  ClockSleep(50);
  EXPECT_EQ(Player->DecodeThread()->SeekCount(), Seeks);
  EXPECT_TRUE(Player->GraphComplete());
  // Any other position plays again.
  EXPECT_EQ(SeekCode(S), 25);
  EXPECT_FALSE(Player->GraphComplete());
}

// Repeating, the start of the file is queued behind its end: playback goes on from frame 0 without
// a seek and without a frame skipped. Clearing DoDefault at the end stops it there instead; the
// end is reported 33 ms before the last frame has run out.
TEST_F(PlayerTest, RepeatFromThePreloadedStartOrStopAtTheEnd) {
  for (const bool Repeat : {true, false}) {
    SCOPED_TRACE(Repeat ? "repeat" : "DoDefault cleared");
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    Player->SetRepeating(true);
    std::atomic<int64_t> EndClock{-1};
    std::atomic<int32_t> Ends{0};
    Player->SetOnGraphComplete([&](TObject*, int64_t Duration, bool& DoDefault) {
      EXPECT_EQ(Duration, 30000000) << "100-ns units";
      if (Ends++ == 0) EndClock = Player->CurrentPosition();
      DoDefault = Repeat;
    });
    ASSERT_TRUE(Open("coded.mp4"));
    Player->Play();
    // The end is told before the last frame has run out: the clock waits a millisecond short of
    // it until then (a decode thread late on a loaded machine would otherwise find it run out).
    TFramePacer Pacer(Frame);
    const auto Paced = [&](auto Done) {
      return WaitUntil(
          [&] {
            if (Pacer.MayAdvance(*Player) && (Ends.load() > 0 || Player->CurrentPosition() < 3 * S - 10000))
              Clock.Advance(1);
            return Done();
          },
          std::chrono::seconds(60), std::chrono::milliseconds(2));
    };
    if (Repeat) {
      ASSERT_TRUE(Paced([&] {
        std::lock_guard<std::mutex> L(Player->ShownLock);
        return Player->Shown.size() >= 75 + 25;
      }));
    } else {
      ASSERT_TRUE(Paced([&] { return Player->GraphComplete(); }));
      Clock.Advance(500);
      ClockSleep(100);
    }
    const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
    ASSERT_GE(Shown.size(), 75u);
    for (size_t I = 0; I < Shown.size(); ++I) EXPECT_EQ(FrameCode(Shown[I].Texture), int32_t(I % 75)) << I;
    EXPECT_EQ(Player->DecodeThread()->SeekCount(), 1) << "only the first frame's";
    EXPECT_GE(EndClock.load(), 3 * S - 33000);
    EXPECT_LT(EndClock.load(), 3 * S) << "before the last frame has run out";
    if (Repeat) {
      EXPECT_FALSE(Player->GraphComplete());
      EXPECT_LT(Player->Position(), S);
      EXPECT_EQ(Ends.load(), 1);
    } else {
      EXPECT_EQ(Shown.size(), 75u) << "the preloaded start is not shown at the end; last at " << Shown.back().Clock
                                   << " code " << FrameCode(Shown.back().Texture) << " end " << EndClock.load()
                                   << " eofs " << Ends.load();
      EXPECT_EQ(Player->Position(), 3 * S);
    }
  }
}

// A clip of 1 to 2 s plays frames 25 to 49 and completes at its end; in AB mode it repeats from
// its start, each time with a seek (nothing is preloaded in clip mode).
TEST_F(PlayerTest, ClipPlaysItsRangeAndABModeRepeatsIt) {
  using Mode = TkvVideoPlayerPlayClipMode;
  for (const Mode M : {Mode::On, Mode::ABMode}) {
    SCOPED_TRACE(M == Mode::On ? "On" : "ABMode");
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open("coded.mp4"));
    Player->SetStartPos(S);
    Player->SetEndPos(2 * S);
    Player->SetPlayClipMode(M);
    EXPECT_FALSE(Player->CanPreLoad());
    EXPECT_EQ(SeekCode(0), 25);
    const int32_t Seeks = Player->DecodeThread()->SeekCount();
    Player->TakeShown();
    Player->Play();
    // Every frame is checked, so the clock waits for the pictures.
    if (M == Mode::On) {
      ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
      EXPECT_EQ(Player->Position(), 2 * S);
    } else {
      ASSERT_TRUE(RunPaced([&] {
        std::lock_guard<std::mutex> L(Player->ShownLock);
        return Player->Shown.size() >= 24 + 25 + 10;
      }));
      EXPECT_GE(Player->DecodeThread()->SeekCount(), Seeks + 2);
    }
    const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
    ASSERT_GE(Shown.size(), 24u);
    // The first shown at the clip's start came before the record.
    for (size_t I = 0; I < Shown.size(); ++I)
      EXPECT_EQ(FrameCode(Shown[I].Texture), M == Mode::On ? int32_t(26 + I) : int32_t(25 + (I + 1) % 25)) << I;
    if (M == Mode::On) {
      EXPECT_EQ(Shown.size(), 24u);
    }
  }
}

// The fast seek moves the position a step per timer tick: 1.5 frames, going up to 1.5, 2, 4 and 8
// frames after 0.75, 1.5, 2.25 and 3 s (each position on a frame); rewinding starts at 1.25
// frames. The player is scrubbing meanwhile, and plays on where the seek ended.
TEST_F(PlayerTest, FastSeekSpeedsUpStepByStep) {
  Ref<TFakeTimerService> Timers(new TFakeTimerService);
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  struct TRemove {
    ~TRemove() { TPlatformServices::Current().RemovePlatformService<IFMXTimerService>(); }
  } Remove;
  ASSERT_TRUE(Open("coded.mp4"));
  EXPECT_EQ(SeekCode(S), 25);
  Player->Play();
  Player->Pause();
  EXPECT_FALSE(Player->SeekStart(false, false));
  EXPECT_TRUE(Player->InSeek());
  EXPECT_TRUE(Player->SeekLock());
  EXPECT_TRUE(Player->SeekStart(false, true)) << "a bracket already open answers Grouped";
  const struct {
    uint64_t ClockMs;  // moved to before the tick, from the seek's start
    int64_t Position;
  } Ticks[] = {
      {0, 1040000},    {750, 1080000},  {1500, 1120000}, {1500, 1200000}, {2250, 1280000},
      {2250, 1440000}, {3000, 1600000}, {3000, 1920000}, {3750, 2240000},
  };
  uint64_t At = 0;
  for (const auto& T : Ticks) {
    SCOPED_TRACE(T.ClockMs);
    Clock.Advance(T.ClockMs - At);
    At = T.ClockMs;
    Timers->Advance(1);
    EXPECT_EQ(Player->Position(), T.Position);
  }
  Player->SeekEnd();
  EXPECT_FALSE(Player->InSeek());
  EXPECT_FALSE(Player->SeekLock());
  EXPECT_EQ(NextCode(Player->FrameCounter() - 1), 56) << "the picture at the end of the seek";

  EXPECT_FALSE(Player->SeekStart(true, false));
  Timers->Advance(1);
  EXPECT_EQ(Player->Position(), 2160000) << "back 1.25 frames, down to a frame";
  Player->SeekEnd();
  EXPECT_EQ(Timers->TimerCount(), 0);
  EXPECT_TRUE(Player->SeekStart(true, true)) << "grouped: the owner moves the position";
  Timers->Advance(10);
  EXPECT_EQ(Player->Position(), 2160000);
  Player->SeekEnd();
}

// Speed 2 while playing doubles the rate of the clock from where it stands; set while paused it
// changes no state and applies from the next resume.
TEST_F(PlayerTest, SpeedChangesTheClocksRateWithoutAJump) {
  ASSERT_TRUE(Open("coded.mp4"));
  Player->Play();
  ASSERT_TRUE(Run([&] { return Player->Position() >= S / 2; }));
  // The clock moves only here (the video renderer moves it only on a frame step).
  const int64_t P0 = Player->Position();
  Player->SetPlaybackSpeed(2.0);
  EXPECT_EQ(Player->Position(), P0);
  Clock.Advance(100);
  EXPECT_EQ(Player->Position(), P0 + 200000);
  Player->Pause();
  Player->SetPlaybackSpeed(1.0);
  EXPECT_EQ(Player->State(), State::Paused);
  EXPECT_EQ(Player->TruePlayState(), State::Paused);
  Clock.Advance(100);
  EXPECT_EQ(Player->Position(), P0 + 200000);
  Player->Play();
  Clock.Advance(100);
  EXPECT_EQ(Player->Position(), P0 + 300000);
}

// A display matrix turns the picture a quarter clockwise: the texture is 240 x 320 with the code
// down the right edge. VP9 with an alpha plane plays with its own alpha: the half-transparent
// picture, its code intact, is written over a checkerboard.
TEST_F(PlayerTest, TurnedAndAlphaPictures) {
  ASSERT_TRUE(Open(TurnedFixture()));
  EXPECT_EQ(Player->Rotation(), 90);
  EXPECT_EQ(Player->VideoWidth(), 240);
  EXPECT_EQ(Player->VideoHeight(), 320);
  Player->Play();
  Player->Pause();
  for (const int32_t Code : {10, 21}) {
    EXPECT_EQ(SeekCode(Code * Frame, true), Code);
    const Ref<IkvTexture> T = Player->Texture();
    ASSERT_EQ(T->GetWidth(), 240u);
    ASSERT_EQ(T->GetHeight(), 320u);
  }

  ASSERT_TRUE(Open("coded_vp9alpha.webm"));
  EXPECT_TRUE(Player->NativeAlpha());
  Player->Play();
  Player->Pause();
  EXPECT_EQ(SeekCode(13 * Frame), 13);
  const Ref<IkvTexture> T = Player->Texture();
  const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
  ASSERT_EQ(Px.size(), size_t(320 * 240));
  const bool Straight = !Player->PreMultiplied();
  std::vector<uint8_t> Out(Px.size() * 4);
  size_t Half = 0;
  for (size_t I = 0; I < Px.size(); ++I) {
    const uint32_t A = Px[I] >> 24;
    Half += A > 110 && A < 146;
    const uint32_t X = uint32_t(I % 320), Y = uint32_t(I / 320);
    const uint32_t Back = ((X / 16 + Y / 16) % 2) ? 255 : 64;
    for (int C = 0; C < 3; ++C) {
      const uint32_t V = (Px[I] >> (8 * C)) & 0xFF;
      Out[I * 4 + C] = uint8_t(std::min<uint32_t>(255, (Straight ? V * A : V * 255) / 255 + Back * (255 - A) / 255));
    }
    Out[I * 4 + 3] = 255;
  }
  EXPECT_GT(Half, Px.size() * 95 / 100) << "pixels half transparent";
  TBitmapData Data(320, 240, TPixelFormat::BGRA);
  Data.Data = Out.data();
  Data.Pitch = 320 * 4;
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16(OutputPath("player-vp9alpha.png")), Data));
}

// Frame events are set at every presented frame until removed; a pause position pauses the player
// at the first frame at or after it, once, on the main thread, and then reads -1.
TEST_F(PlayerTest, FrameEventsAndThePausePosition) {
  ASSERT_TRUE(Open("coded.mp4"));
  const Ref<IkvEventObj> E = Player->CreateOnFrameEvent(), Gone = Player->CreateOnFrameEvent();
  EXPECT_FALSE(E->IsSet());
  Player->RemOnFrameEvent(Gone);
  Player->SetPausePos(S);
  Player->Play();
  // The clock waits for the pictures (a starved renderer would drop the one at the pause
  // position as late and pause at a later one).
  TFramePacer Pacer(Frame);
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (Pacer.MayAdvance(*Player)) Clock.Advance(1);
        return Player->State() == State::Paused;
      },
      std::chrono::seconds(30), 1));
  EXPECT_TRUE(E->IsSet());
  EXPECT_FALSE(Gone->IsSet());
  EXPECT_EQ(Player->PausePos(), -1);
  const int64_t At = Player->Position();
  EXPECT_GE(At, S);
  EXPECT_LT(At, S + 3 * Frame);
  // A frame that was waiting for its time when the pause came is shown at once (once the count
  // stops growing, it has been); after it, paused for good: the clock moves, the position does
  // not, nothing more is shown.
  ASSERT_TRUE(WaitUntilSteady([&] { return Player->FrameCounter(); }, std::chrono::milliseconds(100)));
  const int32_t Count = Player->FrameCounter();
  EXPECT_NEAR(FrameCode(Player->Texture()), At / Frame, 1);
  Clock.Advance(500);
  ClockSleep(50);
  CheckSynchronize(0);
  EXPECT_EQ(Player->Position(), At);
  EXPECT_EQ(Player->FrameCounter(), Count);
}

// The position is read from the program's monotonic clock and nothing else: while that clock
// stands the position stands, however much time passes on the wall clock; each step of it moves
// the position by exactly that step. (The system clock itself cannot be stepped from a test on a
// shared machine; the clock the player reads is CLOCK_MONOTONIC, see KV.HighResTickCount's tests.)
TEST_F(PlayerTest, PositionMovesWithTheMonotonicClockAlone) {
  ASSERT_TRUE(Open("coded.mp4"));
  Player->Play();
  ASSERT_TRUE(Run([&] { return Player->Position() >= S / 4; }));
  const auto Wall = [] {
    timespec T;
    clock_gettime(CLOCK_REALTIME, &T);
    return int64_t(T.tv_sec) * S + T.tv_nsec / 1000;
  };
  const int64_t P0 = Player->Position(), W0 = Wall();
  ClockSleep(150);
  EXPECT_GE(Wall() - W0, 150000) << "the wall clock moved";
  EXPECT_EQ(Player->Position(), P0);
  for (const uint64_t Ms : {1, 40, 333}) {
    const int64_t Before = Player->Position();
    Clock.Advance(Ms);
    EXPECT_EQ(Player->Position(), Before + int64_t(Ms) * 1000) << Ms << " ms";
  }
}

// A step asked for just as the picture at a seek target is presented is not swallowed by the end
// of the seek: the next picture follows the target's.
TEST_F(PlayerTest, AStepAskedAsTheSeekTargetIsShownFollowsIt) {
  ASSERT_TRUE(Open("coded.mp4"));
  Player->Play();
  Player->Pause();
  EXPECT_EQ(SeekCode(S), 25);
  bool Asked = false;
  {
    std::lock_guard<std::mutex> L(Player->ShownLock);
    Player->OnShown = [&] {
      if (Asked || !Player->VideoRenderer()->InSeekTarget()) return;
      Asked = true;
      Player->StepToNextFrame();
    };
  }
  const int32_t Count = Player->FrameCounter();
  Player->SetPosition(2 * S);
  EXPECT_TRUE(WaitUntil([&] { return Player->FrameCounter() >= Count + 2; }, std::chrono::seconds(10)))
      << "the step showed nothing";
  EXPECT_TRUE(WaitUntil([&] { return !Player->VideoRenderer()->WantFrameIsSet(); }));
  {
    std::lock_guard<std::mutex> L(Player->ShownLock);
    Player->OnShown = nullptr;
    EXPECT_TRUE(Asked);
  }
  EXPECT_EQ(FrameCode(Player->Texture()), 51);
  EXPECT_EQ(Player->Position(), 51 * Frame);
  const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
  ASSERT_GE(Shown.size(), 2u);
  EXPECT_EQ(FrameCode(Shown[Shown.size() - 2].Texture), 50);
}

// The stream changes its pixel format half-way while the picture goes through the graph that turns
// it: the graph is built again for the new format and every picture, before and after, is shown
// in order, turned, its code in the turned corner.
TEST_F(PlayerTest, APixelFormatChangeMidStreamRebuildsTheGraph) {
  const std::string Path = FormatChangeFixture();
  ASSERT_FALSE(Path.empty());
  ASSERT_TRUE(Open(Path));
  EXPECT_EQ(Player->Rotation(), 90);
  ASSERT_TRUE(Player->VideoRenderer()->HasFilterGraph());
  Player->TakeShown();
  Player->Play();
  ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
  // Frames 1 to 49 in order; one may come too late on a loaded machine (the new parameter sets
  // restart the decoder) and be skipped.
  const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
  ASSERT_GE(Shown.size(), 47u);
  int32_t Last = 0;
  for (size_t I = 0; I < Shown.size(); ++I) {
    SCOPED_TRACE("picture " + std::to_string(I));
    ASSERT_TRUE(Shown[I].Texture);
    EXPECT_EQ(Shown[I].Texture->GetWidth(), 240u);
    EXPECT_EQ(Shown[I].Texture->GetHeight(), 320u);
    const int32_t Code = FrameCode(Shown[I].Texture, true);
    EXPECT_GT(Code, Last);
    EXPECT_LE(Code, 49);
    Last = Code;
  }
  EXPECT_EQ(Last, 49);
  EXPECT_TRUE(Player->VideoRenderer()->HasFilterGraph()) << "the graph was given up instead of rebuilt";
}

// Stream headers with a wild sample aspect ratio. At 1/720 the picture shown upright would be
// 345600 rows high: the size is worked out without overflow and no texture is made past the
// limit. 1/65535 (31 million rows) the decoder itself rejects for a picture this wide, so the
// picture is shown unstretched. Both files play to their end and close.
TEST_F(PlayerTest, WildSampleAspectRatios) {
  const struct {
    int32_t Den;
    int32_t SARNum, SARDen, Height;
    bool Texture;
  } Cases[] = {{720, 1, 720, 480 * 720, false}, {65535, 0, 1, 480, true}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Den);
    const std::string Path = WildSARFixture(K.Den);
    ASSERT_FALSE(Path.empty());
    ASSERT_TRUE(Open(Path));
    Player->Play();
    Player->Pause();
    const int32_t Count = Player->FrameCounter();
    Player->SetPosition(S / 2);
    ASSERT_TRUE(WaitUntil([&] { return Player->FrameCounter() > Count; }));
    EXPECT_EQ(Player->VideoSAR().num, K.SARNum);
    EXPECT_EQ(Player->VideoSAR().den, K.SARDen);
    EXPECT_EQ(Player->VideoWidth(), 720);
    EXPECT_EQ(Player->VideoHeight(), K.Height);
    EXPECT_EQ(bool(Player->Texture()), K.Texture);
    const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
    ASSERT_GE(Shown.size(), 2u);
    for (const TRecordingPlayer::TShown& F : Shown) {
      ASSERT_EQ(bool(F.Texture), K.Texture);
      if (F.Texture) {
        EXPECT_EQ(F.Texture->GetHeight(), uint32_t(K.Height));
      }
    }
    Player->Play();
    EXPECT_TRUE(Run([&] { return Player->GraphComplete(); }));
    Player->CloseFile();
    Player->TakeShown();
  }
}

// The volume the audio renderer plays at: the volume, raised by a fade factor above 1, 0 while
// muted or mute-locked, the faded value again after.
TEST(PlayerVolume, ActualVolume) {
  TkvFFmpegPlayer P;
  EXPECT_EQ(P.ActualVolume(), 100);
  const struct {
    int32_t Volume;
    double Fade;
    bool Mute, LockMute;
    int32_t Actual;
  } Cases[] = {
      {60, 0, false, false, 60}, {60, 0.5, false, false, 60}, {60, 1.5, false, false, 90}, {60, 1.5, true, false, 0},
      {60, 1.5, false, true, 0}, {60, 1.5, false, false, 90}, {0, 2.0, false, false, 0},   {33, 1.25, false, false, 41},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.Volume << " x " << K.Fade << (K.Mute ? " muted" : "")
                                    << (K.LockMute ? " lock-muted" : ""));
    P.SetVolume(K.Volume);
    P.SetVolumeFade(K.Fade);
    P.SetMute(K.Mute);
    P.SetLockMute(K.LockMute);
    EXPECT_EQ(P.ActualVolume(), K.Actual);
  }
}

// Cut and damaged files play what decodes to the end, or do not open; then they close cleanly.
TEST_F(PlayerTest, DamagedFilesPlayToTheEndOrAreRefused) {
  const struct {
    const char* Name;
    double Keep;
    size_t Stride;
  } Cases[] = {
      {"coded.mp4", 0.5, 0},       {"coded.mp4", 1.0, 997},  {"mpeg2_mp2.ts", 0.6, 0},
      {"mpeg2_mp2.ts", 1.0, 499},  {"h264_aac.mkv", 0.7, 0}, {"h264_aac.mkv", 1.0, 1499},
      {"mpeg2_mp2.mpg", 1.0, 301}, {"wmv2_wma.wmv", 0.5, 0}, {"coded_vp9alpha.webm", 1.0, 701},
  };
  int32_t Played = 0;
  for (const auto& K : Cases) {
    const std::string Path = DamagedFixture(K.Name, K.Keep, K.Stride);
    SCOPED_TRACE(Path);
    ASSERT_FALSE(Path.empty());
    if (!Open(Path)) continue;
    ++Played;
    const int64_t D = Player->FileDuration();
    if (D > 8 * S) Player->SetPosition(D - S);
    Player->Play();
    EXPECT_TRUE(Run([&] { return Player->GraphComplete(); }, std::chrono::seconds(60), 8));
    Player->CloseFile();
    Player->TakeShown();
  }
  EXPECT_GT(Played, 0);
}

// A title set's VOB (MPEG-2 in program stream packs, read through the DVD's own input) plays in
// the player like any file: frames 1000 to 1099 in order on the clock, 4 s long; the same set
// split at packs into three files named in mixed case plays the same.
TEST_F(PlayerTest, TitleSetVOBPlaysEveryFrame) {
  const std::string Folder = CopyVideoTS("playervob");
  const std::string Whole = ReadFileBytes(Folder + "VTS_02_1.VOB");
  ASSERT_GT(Whole.size(), size_t(200 * 2048));
  WriteFileBytes(Folder + "VTS_02_1.VoB", Whole.substr(0, 100 * 2048));
  std::filesystem::remove(Folder + "VTS_02_1.VOB");
  WriteFileBytes(Folder + "vts_02_2.vob", Whole.substr(100 * 2048, 100 * 2048));
  WriteFileBytes(Folder + "VTS_02_3.VOB", Whole.substr(200 * 2048));
  for (const std::string& Path : {AuthoredVideoTS() + "VTS_02_1.VOB", Folder + "VTS_02_1.VoB"}) {
    SCOPED_TRACE(Path);
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
    ASSERT_TRUE(Open(Path));
    EXPECT_NEAR(double(Player->FileDuration()), 4e6, 40000);
    EXPECT_EQ(DiscFrameCode(Player->Texture()), 1000);
    Player->TakeShown();
    Player->Play();
    ASSERT_TRUE(RunPaced([&] { return Player->GraphComplete(); }));
    const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
    ASSERT_EQ(Shown.size(), 99u);
    for (size_t I = 0; I < Shown.size(); ++I) {
      SCOPED_TRACE("frame " + std::to_string(I + 1));
      EXPECT_EQ(DiscFrameCode(Shown[I].Texture), int32_t(1001 + I));
      EXPECT_NEAR(double(Shown[I].Clock), double((I + 1) * Frame), double(Frame));
    }
  }
}

// The player with sound, on the real clock, on a private PulseAudio server whose monitor is
// recorded.
class PlayerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
    ASSERT_TRUE(Server.Start()) << Server.Why();
    Rec = std::make_unique<TTestPulseRecorder>(Server.Server());
    ASSERT_NO_FATAL_FAILURE(WarmUpPulseSink(*Rec));
    Context = dx9test::NewContext();
    Player = std::make_unique<TRecordingPlayer>();
    Player->SetContext(Context);
  }
  void TearDown() override { Player.reset(); }
  bool Open(const char* Name) {
    const std::string Path = MediaFixture(Name);
    return !Path.empty() && Player->OpenFile(UTF8ToUTF16(Path));
  }
  // Where each beep of the recording starts, from sample From on.
  static std::vector<size_t> Beeps(const std::vector<float>& Rec, size_t From) {
    std::vector<size_t> R;
    for (size_t I = FirstSound(Rec, From, 0.05f); I < Rec.size(); I = FirstSound(Rec, I + kPulseTestRate / 2, 0.05f))
      R.push_back(I);
    return R;
  }
  // The sounds of the recording from sample From on, each [first, last] loud sample, parted by a
  // tenth of a second or more of quiet: beeps at any speed, while a gap the server plays inside
  // a beep when the writer is late (shorter than the 50 ms beep at speed 2) parts none.
  static std::vector<std::pair<size_t, size_t>> Sounds(const std::vector<float>& Rec, size_t From) {
    std::vector<std::pair<size_t, size_t>> R;
    size_t Quiet = kPulseTestRate / 10;  // the recording's start counts as quiet
    for (size_t I = From; I < Rec.size(); ++I) {
      if (std::fabs(Rec[I]) <= 0.05f) {
        ++Quiet;
        continue;
      }
      if (Quiet >= kPulseTestRate / 10)
        R.emplace_back(I, I);
      else if (!R.empty())
        R.back().second = I;
      Quiet = 0;
    }
    return R;
  }

  TTestPulseServer Server;
  std::unique_ptr<TTestPulseRecorder> Rec;
  Ref<IkvContext> Context;
  std::unique_ptr<TRecordingPlayer> Player;
};

// Picture and sound share the clock: each beep is heard the same time after its second's frame
// (within two audio chunks), and the beep is the file's 1 kHz.
TEST_F(PlayerAudioTest, BeepsLineUpWithTheirSecondsFrames) {
  ASSERT_TRUE(Open("coded.mp4"));
  ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
  const size_t From = Rec->Count();
  Player->Play();
  ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
  ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
  const std::vector<float> S = Rec->Samples();
  const std::vector<size_t> At = Beeps(S, From);
  ASSERT_EQ(At.size(), 3u);
  const std::vector<TRecordingPlayer::TShown> Shown = Player->TakeShown();
  ASSERT_GT(Shown.size(), 50u);
  using Ms = std::chrono::duration<double, std::milli>;
  const double Chunk = 1024.0 * 1000 / 44100;
  // When the sample at Index was recorded: the arrival of its fragment, or earlier when a later
  // fragment shows that the recording thread took it up late (fragments come one fragment's
  // time apart).
  const auto RecordedAt = [&](size_t Index) {
    constexpr size_t Frag = TTestPulseRecorder::kFragment;
    const size_t First = Index / Frag, Count = Rec->Count() / Frag;
    std::chrono::steady_clock::time_point Best = Rec->ArrivalOf(Index);
    for (size_t J = First + 1; J < Count && J < First + 50; ++J) {
      const auto Span = std::chrono::duration<double>(double((J - First) * Frag) / kPulseTestRate);
      Best = std::min(Best, Rec->ArrivalOf(J * Frag) - std::chrono::duration_cast<std::chrono::nanoseconds>(Span));
    }
    return Best;
  };
  std::vector<double> Lag;
  for (int32_t K : {1, 2}) {
    int32_t Index = -1;
    for (size_t I = 0; I < Shown.size(); ++I)
      if (FrameCode(Shown[I].Texture) == 25 * K) Index = int32_t(I);
    ASSERT_GE(Index, 0) << "frame " << 25 * K;
    // The frame's due time: when it was shown, less how far the clock had gone past its time.
    const TRecordingPlayer::TShown& F = Shown[size_t(Index)];
    const auto Due = F.Wall - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::duration<double>(double(F.Clock - 25 * K * Frame) / 1e6));
    Lag.push_back(Ms(RecordedAt(At[size_t(K)]) - Due).count());
    EXPECT_NEAR(PeakFrequency(S, At[size_t(K)] + 480, 2048, 500, 1500, 5), 1000, 15);
  }
  EXPECT_NEAR(Lag[0], Lag[1], 2 * Chunk) << "ms from the frame to its beep";
  EXPECT_LT(std::fabs(Lag[0]), 250) << "the monitor's latency";
  EXPECT_NEAR(double(At[2] - At[1]) / kPulseTestRate, 1.0, 2 * Chunk / 1000);
}

// An audio file and a 5.1 file play to the end as stereo, every beep heard; the audio file plays
// again after Stop, QueueFirstFrame and Play.
// Every thread of the default pool busy until Release: the jobs the player hands over run late, as
// on a loaded machine.
class TBusyPool {
 public:
  TBusyPool() {
    for (int I = 0; I < kWorkers; ++I)
      TTask::Run([this] {
        std::unique_lock<std::mutex> L(FLock);
        ++FBlocked;
        FChanged.notify_all();
        FChanged.wait(L, [this] { return FReleased; });
        --FBlocked;
        FChanged.notify_all();
      });
    // A job of the player's still on a pool thread may wait for the main thread's call queue
    // before it gives its thread up: the queue runs meanwhile.
    const bool Busy = PumpUntil(
        [this] {
          std::lock_guard<std::mutex> L(FLock);
          return FBlocked == kWorkers;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(Busy) << "the pool's threads did not all take up a blocking job";
  }
  ~TBusyPool() {
    Release();
    std::unique_lock<std::mutex> L(FLock);
    FChanged.wait(L, [this] { return FBlocked == 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> L(FLock);
    FReleased = true;
    FChanged.notify_all();
  }

 private:
  static constexpr int kWorkers = 4;  // the default pool's limit
  std::mutex FLock;
  std::condition_variable FChanged;
  int FBlocked = 0;
  bool FReleased = false;
};

TEST_F(PlayerAudioTest, AudioFileAndFiveOnePlayAsStereo) {
  for (const char* Name : {"beeps.m4a", "coded_51.mp4"}) {
    SCOPED_TRACE(Name);
    ASSERT_TRUE(Open(Name));
    ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
    EXPECT_EQ(Player->AudioRenderer()->Format().Channels, 2u);
    const bool AudioFile = std::string(Name) == "beeps.m4a";
    EXPECT_EQ(Player->AudioFile(), AudioFile);
    EXPECT_EQ(Player->VideoRenderer()->Valid(), !AudioFile);
    // The replay after Stop is heard whole even when the pause Stop handed to the pool runs only
    // after the replay has started.
    std::unique_ptr<TBusyPool> Busy;
    for (int Round = 0; Round < (AudioFile ? 2 : 1); ++Round) {
      SCOPED_TRACE(Round);
      const size_t From = Rec->Count();
      Player->Play();
      if (Busy) {
        ASSERT_TRUE(WaitUntil([&] { return Player->Position() > 0; }));
        Busy.reset();
      }
      ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
      EXPECT_EQ(Player->Position(), Player->FileDuration());
      ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
      const std::vector<float> S = Rec->Samples();
      EXPECT_EQ(Beeps(S, From).size(), 2u);
      if (AudioFile && Round == 0) Busy = std::make_unique<TBusyPool>();
      Player->Stop();
      EXPECT_EQ(Player->State(), State::Stopped);
      EXPECT_EQ(Player->CurrentPosition(), 0);
      Player->QueueFirstFrame();
    }
    Player->CloseFile();
  }
}

// At speed 2 the beeps come half a second apart through a SoundTouch instance (none at 1.0); at
// volume 0 nothing is heard.
TEST_F(PlayerAudioTest, SpeedTwoAndVolumeZero) {
  ASSERT_TRUE(Open("coded.mp4"));
  Player->Play();
  ASSERT_TRUE(WaitUntil([&] { return Player->Position() > S / 4; }));
  EXPECT_FALSE(Player->AudioRenderer()->HasSoundTouch());
  Player->SetPosition(0);
  const size_t From = Rec->Count();
  Player->SetPlaybackSpeed(2.0);
  ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
  EXPECT_TRUE(Player->AudioRenderer()->HasSoundTouch());
  ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
  // The last two beeps heard are the file's at 1 s and 2 s, played at speed 2 (a recording
  // behind the server may still hold the first beep of the play before the seek, and the seek's
  // own first beep may have begun at speed 1). The sound keeps to the clock, so where a late
  // writer lost the start of a beep its end is still on time: the beeps are half a second apart
  // by their starts or by their ends.
  const std::vector<std::pair<size_t, size_t>> At = Sounds(Rec->Samples(), From);
  ASSERT_GE(At.size(), 3u);
  const auto& B1 = At[At.size() - 2];
  const auto& B2 = At[At.size() - 1];
  const double ByStart = double(B2.first - B1.first) / kPulseTestRate;
  const double ByEnd = double(B2.second - B1.second) / kPulseTestRate;
  EXPECT_LT(std::min(std::fabs(ByStart - 0.5), std::fabs(ByEnd - 0.5)), 0.05)
      << "apart by their starts " << ByStart << " s, by their ends " << ByEnd << " s; the beeps last "
      << double(B1.second - B1.first) / kPulseTestRate << " s and " << double(B2.second - B2.first) / kPulseTestRate
      << " s";
  // SoundTouch plays each at twice its tempo: 50 ms of the 100 ms beep (a gap the server plays
  // inside a beep lengthens it, a piece lost as late shortens it: the shorter of the two).
  EXPECT_LT(double(std::min(B1.second - B1.first, B2.second - B2.first)) / kPulseTestRate, 0.075);

  Player->SetPlaybackSpeed(1.0);
  Player->SetVolume(0);
  EXPECT_EQ(Player->ActualVolume(), 0);
  Player->SetPosition(0);
  // The renderer hands the volume to its sound output in its next loop, which the seek starts:
  // what is recorded from then on is what plays at volume 0.
  ASSERT_TRUE(WaitUntil([&] { return Player->AudioRenderer()->AudioContext()->Volume() == 0; }));
  const size_t Quiet = Rec->Count();
  ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
  ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
  EXPECT_LT(LevelDB(Rec->Samples(), Quiet, Rec->Count() - Quiet), -80);
}

// The owner drives the player from the main thread while the decode, video, audio and output
// threads run: play, pause, seeks, steps, speeds, scrubbing, stop and close in a fixed pseudo-random
// order. Every call returns (no deadlock) and the file still plays to its end afterwards.
TEST_F(PlayerAudioTest, OwnerCallsWhileAllThreadsRun) {
  uint32_t Seed = 12345;
  auto Next = [&](uint32_t N) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % N;
  };
  for (int Round = 0; Round < 2; ++Round) {
    ASSERT_TRUE(Open("coded.mp4"));
    for (int I = 0; I < 120; ++I) {
      switch (Next(9)) {
        case 0: Player->Play(); break;
        case 1: Player->Pause(); break;
        case 2: Player->SetPosition(int64_t(Next(3000)) * 1000); break;
        case 3: Player->StepToNextFrame(); break;
        case 4: Player->StepToPrevFrame(); break;
        case 5: Player->SetPlaybackSpeed(Next(2) ? 1.0 : 1.5); break;
        case 6:
          Player->ProgressStart();
          Player->SetPosition(int64_t(Next(3000)) * 1000);
          Player->ProgressEnd();
          break;
        case 7:
          Player->Stop();
          Player->QueueFirstFrame();
          break;
        default: CheckSynchronize(0); break;
      }
      ClockSleep(Next(20));
    }
    Player->SetPlaybackSpeed(1.0);
    Player->SetPosition(2 * S);
    Player->Play();
    EXPECT_TRUE(PumpUntil([&] { return Player->GraphComplete(); }));
    if (Round == 0) Player->CloseFile();
  }
}

// A seek raises the picture's target before the sound's (the sound waits for the picture); in an
// audio file, a cover picture's stream included, only the sound gets a target.
TEST_F(PlayerAudioTest, SeekTargetsReachVideoBeforeAudio) {
  for (const auto& [Name, Want] : {std::pair{"coded.mp4", "VA"}, {"cover.mp3", "A"}}) {
    SCOPED_TRACE(Name);
    ASSERT_TRUE(Open(Name));
    ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
    EXPECT_TRUE(Player->VideoRenderer()->Valid());
    Player->Play();
    Player->Pause();
    const auto Done = [&] {
      return !Player->VideoRenderer()->WantSeekTarget() && !Player->AudioRenderer()->WantSeekTarget();
    };
    ASSERT_TRUE(WaitUntil([&] { return Player->DecodeThread()->SeekCount() > 0 && Done(); }));
    for (const int64_t Position : {S / 2, S / 5, int64_t(0)}) {
      SCOPED_TRACE(Position);
      Player->TakeRaised();
      const int32_t Seeks = Player->DecodeThread()->SeekCount();
      Player->SetPosition(Position);
      EXPECT_TRUE(WaitUntil([&] { return Player->DecodeThread()->SeekCount() > Seeks && Done(); }));
      // A renderer raises its own flag again when the target's message reaches it; the order of
      // the first rises is the decode thread's.
      std::string First;
      for (const char C : Player->TakeRaised())
        if (First.find(C) == std::string::npos) First += C;
      EXPECT_EQ(First, Want);
    }
    Player->CloseFile();
  }
}

// The chunk the sound is played in is the codec's frame size (MP2: 1152 samples) unless the header
// gives more than a second of samples: then 1024. The file plays either way.
TEST_F(PlayerAudioTest, AnOversizedFrameSizeKeepsTheChunkAt1024) {
  const struct {
    int32_t FrameSize;  // patched into the stream's parameters; 0: as read
    uint32_t Chunk;
  } Cases[] = {{0, 1152}, {1 << 30, 1024}, {44101, 1024}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.FrameSize);
    const std::string Path = MediaFixture("mpeg2_mp2.ts");
    ASSERT_TRUE(Player->OpenFileInfoOnly(UTF8ToUTF16(Path)));
    AVStream* A = Player->AudioRenderer()->Stream();
    ASSERT_NE(A, nullptr);
    ASSERT_EQ(A->codecpar->sample_rate, 44100);
    if (K.FrameSize) A->codecpar->frame_size = K.FrameSize;
    ASSERT_TRUE(Player->InitPlayer());
    ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
    EXPECT_EQ(Player->AudioRenderer()->Format().FrameSize, K.Chunk);
    const size_t From = Rec->Count();
    Player->Play();
    ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
    ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 4));
    EXPECT_LT(FirstSound(Rec->Samples(), From, 0.02f), Rec->Count()) << "the tone is heard";
    Player->CloseFile();
  }
}

// The VOB's sound, MP2 at 440 Hz, is heard for the title's 4 s.
TEST_F(PlayerAudioTest, TitleSetVOBPlaysItsSound) {
  const std::string Path = AuthoredVideoTS() + "VTS_02_1.VOB";
  ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
  ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
  const size_t From = Rec->Count();
  Player->Play();
  ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }));
  ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
  const std::vector<float> S = Rec->Samples();
  const size_t First = FirstSound(S, From, 0.02f);
  ASSERT_LT(First, S.size());
  size_t Last = S.size();
  while (Last > First && std::fabs(S[Last - 1]) < 0.02f) --Last;
  EXPECT_NEAR(MedianPeakFrequency(S, First + kPulseTestRate / 10, Last, 8192, 300, 600, 1), 440, 5);
  // The sound keeps to the picture's clock: what a loaded machine's writer has ready too late
  // is dropped and the server plays silence there, so the span from the first sound to the last
  // is the title's length whatever was lost on the way (the pieces heard are not).
  EXPECT_NEAR(double(Last - First) / kPulseTestRate, 4.0, 0.25) << "from the first sound to the last";
}

}  // namespace
