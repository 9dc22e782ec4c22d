#include "KV.FFmpeg.Decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MediaUtils.h"
#include "System.Threading.h"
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

namespace {

// Every fixture cut short at 200 lengths and, at 200 more, with bytes flipped: each opens as
// nil, or reads to an end (end of file or a read error) without running away. The sanitizer
// builds check that nothing is read out of bounds or leaked.
TEST_F(FFmpegDecoder, DamagedFilesOpenAsNilOrReadToAnEnd) {
  const std::string Dir = lmrtest::MakeTempDir("damaged");
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
  int Opened = 0, Refused = 0;
  // FFmpeg would say what is wrong with every damaged file.
  const int LogLevel = av_log_get_level();
  av_log_set_level(AV_LOG_FATAL);
  for (const auto& F : lmrtest::MediaFixtures()) {
    const std::string Good = lmrtest::ReadFileBytes(lmrtest::MediaFixture(F.Name));
    ASSERT_FALSE(Good.empty()) << F.Name;
    const std::string Ext = std::filesystem::path(F.Name).extension().string();
    for (int Variant = 0; Variant < 400; ++Variant) {
      std::string Bytes;
      if (Variant < 200) {
        Bytes = Good.substr(0, Good.size() * Variant / 200);
      } else {
        Bytes = Good;
        for (int Flip = 0; Flip < 1 + Variant % 8; ++Flip) Bytes[Next() % Bytes.size()] ^= char(1 + Next() % 255);
      }
      const std::string Path = Dir + "/damaged" + Ext;
      lmrtest::WriteFileBytes(Path, Bytes);
      auto D = TkvFFmpegDecoder::Open(UTF8ToUTF16(Path));
      if (!D) {
        ++Refused;
        continue;
      }
      ++Opened;
      (void)D->Duration();
      AVPacket* P = av_packet_alloc();
      int Rc = 0, Packets = 0;
      while (Packets < 100000 && (Rc = D->ReadFrame(P)) >= 0) {
        ASSERT_LT(P->stream_index, D->StreamCount());
        ++Packets;
        av_packet_unref(P);
      }
      av_packet_free(&P);
      EXPECT_LT(Rc, 0) << F.Name << " variant " << Variant << " reads on and on";
      D->SeekFile(D->Duration() / 2, false);
    }
  }
  av_log_set_level(LogLevel);
  // Both answers occur: short cuts are refused, most flipped files still open.
  EXPECT_GT(Opened, 0);
  EXPECT_GT(Refused, 0);
}

}  // namespace

namespace {

// Media bytes read through custom I/O. It outlives the decoder: the context may still be closed
// on the pool after the decoder went.
struct TMemorySource {
  std::string Bytes;
  size_t Pos = 0;
};

// A decoder that reads its media from memory through custom I/O, as the DVD decoders do.
class TMemoryDecoder : public TkvFFmpegFileStreamDecoder {
 public:
  explicit TMemoryDecoder(TMemorySource& Source) : FSource(Source) {}

  bool OpenInput(const String&) override {
    FFormatCtx = avformat_alloc_context();
    auto* Buffer = static_cast<uint8_t*>(av_malloc(4096));
    AVIOContext* Pb =
        avio_alloc_context(Buffer, 4096, 0, &FSource, &TMemoryDecoder::Read, nullptr, &TMemoryDecoder::Seek);
    FFormatCtx->pb = Pb;
    if (avformat_open_input(&FFormatCtx, "", nullptr, nullptr) != 0) {
      // FFmpeg freed the context but leaves custom I/O to its owner.
      av_freep(&Pb->buffer);
      avio_context_free(&Pb);
      return false;
    }
    Flags = FFormatCtx->flags;
    if (avformat_find_stream_info(FFormatCtx, nullptr) < 0) {
      FreeFormatCtx();
      return false;
    }
    ScanStreams();
    return true;
  }

  int Flags = 0;

 private:
  static int Read(void* Opaque, uint8_t* Buf, int Size) {
    auto* Self = static_cast<TMemorySource*>(Opaque);
    const size_t Left = Self->Bytes.size() - Self->Pos;
    if (Left == 0) return AVERROR_EOF;
    const size_t N = std::min(Left, static_cast<size_t>(Size));
    std::memcpy(Buf, Self->Bytes.data() + Self->Pos, N);
    Self->Pos += N;
    return static_cast<int>(N);
  }
  static int64_t Seek(void* Opaque, int64_t Offset, int Whence) {
    auto* Self = static_cast<TMemorySource*>(Opaque);
    const int64_t Size = static_cast<int64_t>(Self->Bytes.size());
    if (Whence == AVSEEK_SIZE) return Size;
    int64_t To = (Whence & 3) == SEEK_SET   ? Offset
                 : (Whence & 3) == SEEK_CUR ? int64_t(Self->Pos) + Offset
                                            : Size + Offset;
    if (To < 0 || To > Size) return AVERROR(EINVAL);
    Self->Pos = static_cast<size_t>(To);
    return To;
  }

  TMemorySource& FSource;
};

// The I/O context and its buffer go with the format context (the sanitizer builds see a leak
// otherwise), although FFmpeg sets more flags than custom I/O on such a context.
TEST_F(FFmpegDecoder, ACustomIOContextIsFreedWithTheFormatContext) {
  std::vector<TMemorySource> Sources{{lmrtest::ReadFileBytes(lmrtest::MediaFixture("h264_aac.mp4"))},
                                     {lmrtest::ReadFileBytes(lmrtest::MediaFixture("mpeg2_mp2.ts"))},
                                     {"no media in here"}};
  for (int I = 0; I < 2; ++I) {
    const char* Name = I == 0 ? "h264_aac.mp4" : "mpeg2_mp2.ts";
    auto D = std::make_unique<TMemoryDecoder>(Sources[I]);
    ASSERT_TRUE(D->OpenFile(u"memory")) << Name;
    EXPECT_TRUE(D->Flags & AVFMT_FLAG_CUSTOM_IO);
    EXPECT_NE(D->Flags, AVFMT_FLAG_CUSTOM_IO) << "more flags than custom I/O alone";
    AVPacket* P = av_packet_alloc();
    int Packets = 0;
    while (D->ReadFrame(P) >= 0) {
      ++Packets;
      av_packet_unref(P);
    }
    av_packet_free(&P);
    EXPECT_GT(Packets, 25) << Name;
    D.reset();  // the close runs on the pool
  }
  auto Bad = std::make_unique<TMemoryDecoder>(Sources[2]);
  EXPECT_FALSE(Bad->OpenFile(u"memory"));
  TThreadPool::Default().WaitForIdle();
}

}  // namespace
