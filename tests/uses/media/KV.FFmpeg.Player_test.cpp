// The media file handle over the media fixtures: streams and renderers chosen, durations probed,
// the clip range with and without open codecs.
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>

#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using Mode = TkvVideoPlayerPlayClipMode;
constexpr int64_t S = 1000000;

class FileHandle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }
  static std::unique_ptr<TkvFFmpegFileHandle> Open(const char* Name) {
    return TkvFFmpegFileHandle::OpenFile(UTF8ToUTF16(lmrtest::MediaFixture(Name)), false);
  }
};

// MPEG-1 video and an animated GIF have no trustworthy container duration: the end of their last
// packet is the duration, given to the primary renderer too.
TEST_F(FileHandle, ProbedDurations) {
  for (const char* Name : {"mpeg1.mpg", "anim.gif"}) {
    SCOPED_TRACE(Name);
    auto H = Open(Name);
    ASSERT_TRUE(H);
    ASSERT_TRUE(H->InitReader());
    EXPECT_NEAR(double(H->FileDuration()), double(S), 0.1 * S);
    EXPECT_EQ(H->VideoRenderer()->Duration(), H->FileDuration());
    EXPECT_EQ(H->ActiveRenderer(), H->VideoRenderer());
  }
}

// An MP3 with a cover is an audio file: the audio renderer is primary, the video renderer holds the
// picture stream but leads nothing; a file that is no media does not open.
TEST_F(FileHandle, CoverPictureIsNotThePrimaryStream) {
  auto H = Open("cover.mp3");
  ASSERT_TRUE(H);
  EXPECT_TRUE(H->AudioFile());
  ASSERT_NE(H->VideoRenderer()->Stream(), nullptr);
  EXPECT_EQ(H->VideoStreamType(), AV_CODEC_ID_PNG);
  EXPECT_EQ(H->AudioStreamType(), AV_CODEC_ID_MP3);
  EXPECT_FALSE(H->VideoRenderer()->Primary());
  EXPECT_TRUE(H->AudioRenderer()->Primary());
  EXPECT_EQ(H->ActiveStream(), H->AudioRenderer()->Stream());
  ASSERT_TRUE(H->InitReader());
  EXPECT_EQ(H->ActiveRenderer(), H->AudioRenderer());
  EXPECT_NEAR(double(H->FileDuration()), double(S), 0.1 * S);

  auto Disabled = TkvFFmpegFileHandle::OpenFile(UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mp4")), true);
  ASSERT_TRUE(Disabled);
  EXPECT_EQ(Disabled->AudioRenderer()->Stream(), nullptr);
  EXPECT_FALSE(TkvFFmpegFileHandle::OpenFile(UTF8ToUTF16(lmrtest::MediaFixtureDir()), false));
}

// The clip range: 10 to 20 s read the same in every mode until the codecs are open; then the file's
// one second clamps them.
TEST_F(FileHandle, ClipRange) {
  const struct {
    Mode M;
    int64_t Start, End;
    Mode Actual;
    int64_t Duration, Offset, ActualStart, ActualEnd;
    bool Repeats;
  } Cases[] = {
      {Mode::On, 10 * S, 20 * S, Mode::On, 10 * S, 10 * S, 0, 0, false},
      {Mode::ABMode, 10 * S, 20 * S, Mode::ABMode, 0, 0, 0, 0, true},
      {Mode::On, -1, 20 * S, Mode::Off, 0, 0, 0, 0, false},
  };
  for (const auto& C : Cases) {
    auto H = Open("h264_aac.mp4");
    ASSERT_TRUE(H);
    const int64_t File = H->FileDuration();
    H->SetPlayClipMode(C.M);
    H->SetStartPos(C.Start);
    H->SetEndPos(C.End);
    EXPECT_EQ(H->ActualPlayClipMode(), C.Actual);
    EXPECT_EQ(H->ActualRepeating(), C.Repeats);
    if (C.Actual == Mode::Off) {
      EXPECT_EQ(H->Duration(), File);
      EXPECT_EQ(H->ActualEndPos(), File);
      EXPECT_TRUE(H->CanPreLoad());
      continue;
    }
    EXPECT_FALSE(H->CanPreLoad());
    EXPECT_EQ(H->StartPos(), 10 * S);
    EXPECT_EQ(H->EndPos(), 20 * S);
    if (C.M == Mode::On) {
      EXPECT_EQ(H->Duration(), 10 * S);
      EXPECT_EQ(H->StartPosOffset(), 10 * S);
    } else {
      EXPECT_EQ(H->Duration(), File);
      EXPECT_EQ(H->StartPosOffset(), 0);
    }
    // A 1 s file: both positions are past its end.
    ASSERT_TRUE(H->InitReader());
    EXPECT_EQ(H->StartPos(), 0);
    EXPECT_EQ(H->EndPos(), File);
    EXPECT_EQ(H->ActualEndPos(), File);
  }

  // With open codecs an end alone makes the start 0.
  auto H = Open("h264_aac.mp4");
  ASSERT_TRUE(H);
  ASSERT_TRUE(H->InitReader());
  H->SetPlayClipMode(Mode::On);
  H->SetEndPos(S / 2);
  EXPECT_EQ(H->StartPos(), 0);
  EXPECT_EQ(H->ActualPlayClipMode(), Mode::On);
  EXPECT_EQ(H->Duration(), S / 2);
  H->ResetClip();
  EXPECT_EQ(H->ActualPlayClipMode(), Mode::Off);
}

}  // namespace
