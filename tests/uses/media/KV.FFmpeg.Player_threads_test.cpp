// The media player playing files end to end with all its threads: the decode thread, the video
// renderer presenting into GL textures on llvmpipe (each read back and its frame code decoded),
// the audio renderer on a private PulseAudio server. The media clock is a test clock that moves
// only when a test moves it (the threads' pauses are real).
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.Clock.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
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

[[maybe_unused]] std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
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

// The player with a record of every presented frame: the media clock and the texture.
class TRecordingPlayer : public TkvFFmpegPlayer {
 public:
  struct TShown {
    int64_t Clock;
    Ref<IkvTexture> Texture;
  };
  void FrameUpdated() override {
    {
      std::lock_guard<std::mutex> L(ShownLock);
      Shown.push_back({CurrentPosition(), VideoTexture().Get()});
    }
    TkvFFmpegPlayer::FrameUpdated();
  }
  std::vector<TShown> TakeShown() {
    std::lock_guard<std::mutex> L(ShownLock);
    return std::move(Shown);
  }
  std::mutex ShownLock;  // guards Shown
  std::vector<TShown> Shown;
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

  bool Open(const char* Name, bool Audio = false) {
    const std::string Path = MediaFixture(Name);
    if (Path.empty()) return false;
    Player->SetDisableAudio(!Audio);
    return Player->OpenFile(UTF8ToUTF16(Path));
  }
  // Moves the clock a millisecond at a time, about as fast as real time, until Done holds.
  template <typename Pred>
  bool Run(Pred Done, std::chrono::seconds Timeout = std::chrono::seconds(60)) {
    return WaitUntil(
        [&] {
          Clock.Advance(1);
          return Done();
        },
        Timeout, std::chrono::milliseconds(1));
  }
  // Waits for the next presented frame after Count frames; its code.
  int32_t NextCode(int32_t Count) {
    EXPECT_TRUE(WaitUntil([&] { return Player->FrameCounter() > Count; }, std::chrono::seconds(10)));
    return FrameCode(Player->Texture());
  }
  int32_t SeekCode(int64_t Position) {
    const int32_t Count = Player->FrameCounter();
    Player->SetPosition(Position);
    EXPECT_TRUE(WaitUntil([&] { return TkvEventObj::IsSet(Player->OnSeekTargetEvent()); }));
    return NextCode(Count);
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
  ASSERT_TRUE(Run([&] { return Player->GraphComplete(); }));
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

}  // namespace
