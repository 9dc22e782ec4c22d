#include "KV.FFmpeg.Decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <string>

#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MediaUtils.h"
#include "TestMediaFiles.h"
#include "TestRoot.h"

namespace {

class FFmpegDecoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()) << UTF16ToUTF8(TkvFFmpegDependecies::LastError()); }

  static std::unique_ptr<TkvFFmpegDecoder> OpenFixture(const char* Name) {
    const std::string Path = lmrtest::MediaFixture(Name);
    EXPECT_FALSE(Path.empty()) << "ffmpeg could not write " << Name;
    return TkvFFmpegDecoder::Open(UTF8ToUTF16(Path));
  }
};

// Stands in for the DVD and VOB decoders, which register how they open.
class TFakeDecoder : public TkvFFmpegDecoder {
 public:
  TFakeDecoder(const char* Kind, const String& Name) : Kind(Kind) { FFileName = Name; }
  std::string Kind;
};

TEST_F(FFmpegDecoder, TheFactoryChoosesByTheLowerCasedExtension) {
  const String Mp4 = UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mp4"));
  auto OldDVD =
      TkvFFmpegDecoder::RegisterDVDOpenMethod([](const String& N) { return std::make_unique<TFakeDecoder>("DVD", N); });
  auto OldVOB =
      TkvFFmpegDecoder::RegisterVOBOpenMethod([](const String& N) { return std::make_unique<TFakeDecoder>("VOB", N); });
  struct TCase {
    String Name;
    const char* Kind;  // nullptr: the file-stream decoder
  };
  const TCase Cases[] = {
      {u"/media/A.VOB", "VOB"}, {u"/media/title.vob", "VOB"}, {u"/media/VIDEO_TS.IFO", "DVD"}, {u"/media/x.Ifo", "DVD"},
      {Mp4, nullptr},
  };
  for (const TCase& C : Cases) {
    auto D = TkvFFmpegDecoder::Open(C.Name);
    ASSERT_TRUE(D) << UTF16ToUTF8(C.Name);
    auto* Fake = dynamic_cast<TFakeDecoder*>(D.get());
    if (C.Kind) {
      ASSERT_TRUE(Fake) << UTF16ToUTF8(C.Name);
      EXPECT_EQ(Fake->Kind, C.Kind);
      EXPECT_EQ(Fake->FileName(), C.Name);
    } else {
      EXPECT_FALSE(Fake);
      EXPECT_EQ(D->MediaType(), fmtFile);
      EXPECT_EQ(D->FileName(), C.Name);
    }
  }
  TkvFFmpegDecoder::RegisterDVDOpenMethod(nullptr);
  TkvFFmpegDecoder::RegisterVOBOpenMethod(nullptr);
  EXPECT_FALSE(TkvFFmpegDecoder::Open(u"/media/A.VOB")) << "nothing registered";
  EXPECT_FALSE(TkvFFmpegDecoder::Open(u"/media/VIDEO_TS.IFO"));
  TkvFFmpegDecoder::RegisterDVDOpenMethod(OldDVD);
  TkvFFmpegDecoder::RegisterVOBOpenMethod(OldVOB);
}

TEST_F(FFmpegDecoder, OpenAnswersNilForWhatItCannotOpenAndWhileTheLibrariesAreNotLoaded) {
  const std::string Dir = lmrtest::MakeTempDir("decoder");
  lmrtest::WriteFileBytes(Dir + "/notes.mp4", "not a media file at all, just words\n");
  const std::string Png = Dir + "/empty.mp4";
  lmrtest::WriteFileBytes(Png, "");
  for (const std::string& Name : {Dir + "/notes.mp4", Png, Dir + "/missing.mp4"})
    EXPECT_FALSE(TkvFFmpegDecoder::Open(UTF8ToUTF16(Name))) << Name;

  const String Mp4 = UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mp4"));
  TkvFFmpegDependecies::Unload();
  EXPECT_FALSE(TkvFFmpegDecoder::Open(Mp4));
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  EXPECT_TRUE(TkvFFmpegDecoder::Open(Mp4));
}

TEST_F(FFmpegDecoder, StreamsAreCountedAndAudioFilesRecognised) {
  struct TCase {
    const char* Name;
    int32_t Video, Audio;
    bool AudioFile;
    int64_t FirstFrameOffset;  // -1: not 0
  };
  const TCase Cases[] = {
      {"h264_aac.mp4", 1, 1, false, 0}, {"cover.mp3", 1, 1, true, -1},  // the cover is an attached picture
      {"video.mp3", 1, 1, true, 0},                                     // an MP4 that the extension calls audio
      {"mpeg1.mpg", 1, 0, false, -1},   {"anim.gif", 1, 0, false, 0},  {"wmv2_wma.wmv", 1, 1, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto D = OpenFixture(C.Name);
    ASSERT_TRUE(D);
    EXPECT_EQ(D->VideoStreamCount(), C.Video);
    EXPECT_EQ(D->AudioStreamCount(), C.Audio);
    EXPECT_EQ(D->SubTitleStreamCount(), 0);
    EXPECT_EQ(D->StreamCount(), C.Video + C.Audio);
    EXPECT_EQ(D->AudioFile(), C.AudioFile);
    if (C.FirstFrameOffset < 0)
      EXPECT_GT(D->FirstFrameOffset(), 0);
    else
      EXPECT_EQ(D->FirstFrameOffset(), C.FirstFrameOffset);
    EXPECT_EQ(D->ActiveStream(), C.AudioFile ? D->ActiveAudioStream() : D->ActiveVideoStream());
    EXPECT_EQ(D->GetVideoStream(0), C.Video ? D->ActiveVideoStream() : nullptr);
    EXPECT_EQ(D->GetVideoStream(1), nullptr);
    EXPECT_EQ(D->GetStream(-1), nullptr);
    EXPECT_EQ(D->GetStream(D->StreamCount()), nullptr);
    EXPECT_EQ(D->ActiveSubTitleStream(), nullptr);
  }
}

TEST_F(FFmpegDecoder, DurationIsTheActiveStreamsWhenTheTracksAgreeWithin33Ms) {
  struct TCase {
    const char* Name;
    int64_t Duration;
  };
  const TCase Cases[] = {
      {"audio_20ms_longer.mp4", 1000000},  // agree: the video's
      {"audio_2s_longer.mp4", 3000000},    // differ: the longer
      {"mpeg2_mp2.mpg", 1018778},          // video 920 ms, audio 1,019 ms: the longer
      {"h264_aac.mkv", 1023000},           // no stream durations: the container's
  };
  for (const TCase& C : Cases) {
    auto D = OpenFixture(C.Name);
    ASSERT_TRUE(D) << C.Name;
    EXPECT_NEAR(D->Duration(), C.Duration, 1) << C.Name;
    EXPECT_EQ(D->Duration(), D->Duration()) << "cached";
  }
  // An audio file whose cover picture claims a duration of its own: the audio's.
  auto D = OpenFixture("cover.mp3");
  ASSERT_TRUE(D);
  EXPECT_EQ(D->Duration(), StreamDurationOrZero(D->ActiveAudioStream()));
}

// The stream and position of the next packet read.
std::pair<int, int64_t> NextPacket(TkvFFmpegDecoder& D) {
  AVPacket* P = av_packet_alloc();
  std::pair<int, int64_t> R{-1, -1};
  if (D.ReadFrame(P) >= 0) R = {P->stream_index, P->pos};
  av_packet_free(&P);
  return R;
}

TEST_F(FFmpegDecoder, SeeksBelowThePreRollStartAtTheBeginning) {
  auto Fresh = OpenFixture("mpeg2_mp2.ts");
  ASSERT_TRUE(Fresh);
  const auto First = NextPacket(*Fresh);
  ASSERT_GE(First.first, 0);

  // Nothing read yet: a seek that the pre-roll takes to 0 or below is not made at all.
  auto D = OpenFixture("mpeg2_mp2.ts");
  D->SetGOPDelay(480000);
  EXPECT_TRUE(D->SeekFile(300000, false));
  EXPECT_EQ(NextPacket(*D), First);

  // After reading, the same seek goes back to the start.
  for (int I = 0; I < 30; ++I) ASSERT_GE(NextPacket(*D).first, 0);
  EXPECT_TRUE(D->SeekFile(300000, false));
  EXPECT_EQ(NextPacket(*D), First);
}

TEST_F(FFmpegDecoder, AWindowsMediaSeekLandsOnTheKeyFrameBeforeTheTarget) {
  auto D = OpenFixture("wmv2_wma.wmv");
  ASSERT_TRUE(D);
  D->SetGOPDelay(480000);  // not taken off for Windows Media video
  AVStream* V = D->ActiveVideoStream();
  ASSERT_TRUE(V);
  for (const int64_t Target : {2500000, 1200000, 3900000}) {
    SCOPED_TRACE(Target);
    ASSERT_TRUE(D->SeekFile(Target, false));
    AVPacket* P = av_packet_alloc();
    int64_t KeyPts = -1;
    while (D->ReadFrame(P) >= 0) {
      const bool Mine = P->stream_index == V->index;
      const bool Key = (P->flags & AV_PKT_FLAG_KEY) != 0;
      const int64_t Pts = av_rescale_q(P->pts, V->time_base, AV_TIME_BASE_Q);
      av_packet_unref(P);
      if (!Mine) continue;
      if (Key) {
        KeyPts = Pts;
        break;
      }
      // Only the packet just before the key frame may come first.
      EXPECT_LE(Pts, Target);
    }
    av_packet_free(&P);
    // Key frames every second (from 46 ms). The demuxer's own backward seek, which the search
    // starts from, may land one key frame early: never after the target, never further back.
    EXPECT_LE(KeyPts, Target);
    EXPECT_GT(KeyPts, Target - 2000000);
  }
}

TEST_F(FFmpegDecoder, EveryFixtureReadsToTheEndWithoutAnError) {
  for (const auto& F : lmrtest::MediaFixtures()) {
    auto D = OpenFixture(F.Name);
    ASSERT_TRUE(D) << F.Name;
    AVPacket* P = av_packet_alloc();
    int Packets = 0, Rc;
    while ((Rc = D->ReadFrame(P)) >= 0) {
      EXPECT_LT(P->stream_index, D->StreamCount());
      ++Packets;
      av_packet_unref(P);
    }
    av_packet_free(&P);
    EXPECT_EQ(Rc, AVERROR_EOF) << F.Name;
    EXPECT_EQ(D->Error(), 0) << F.Name;
    EXPECT_GT(Packets, 0) << F.Name;
  }
}

}  // namespace
