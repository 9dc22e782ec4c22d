// Title set 2 of the authored disc played by the VOB decoder through the factory and FFmpeg:
// the frame codes of clip B in order, from one file or the set split at packs into three,
// in either letter case; the custom input's seeks and reads at their edges; a bad sector
// that ends the stream; scrambled packs that refuse the open with one log line.
#include "KV.FFmpeg.Decoder.VOB.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Types.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "OS.DVDFiles.h"
#include "System.SysUtils.h"
#include "TestFramePicture.h"
#include "TestDVDCopy.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

// The code a frame shows: 16 squares of 32 px along its top, square k light for bit k.
int FrameCode(const AVFrame* F) {
  int Code = 0;
  for (int K = 0; K < 16; ++K)
    if (F->data[0][16 * F->linesize[0] + 32 * K + 16] > 128) Code |= 1 << K;
  return Code;
}

struct TPlayed {
  std::vector<int> Codes;
  int64_t DurationUs = 0;
  int ReadResult = 0;
};

// Every video frame of the decoder's active video stream, decoded by FFmpeg, until ReadFrame
// gives up. Frame SaveAt is written as a PNG under SaveName.
TPlayed Play(TkvFFmpegDecoder& D, int SaveAt = -1, const std::string& SaveName = "") {
  TPlayed R;
  R.DurationUs = D.Duration();
  AVStream* Video = D.ActiveVideoStream();
  EXPECT_NE(Video, nullptr);
  if (!Video) return R;
  const AVCodec* Codec = avcodec_find_decoder(Video->codecpar->codec_id);
  AVCodecContext* Ctx = avcodec_alloc_context3(Codec);
  avcodec_parameters_to_context(Ctx, Video->codecpar);
  EXPECT_EQ(avcodec_open2(Ctx, Codec, nullptr), 0);
  AVPacket* Packet = av_packet_alloc();
  AVFrame* Frame = av_frame_alloc();
  auto Drain = [&] {
    while (avcodec_receive_frame(Ctx, Frame) == 0) {
      if (int(R.Codes.size()) == SaveAt) lmrtest::SaveFramePicture(Frame, SaveName);
      R.Codes.push_back(FrameCode(Frame));
    }
  };
  for (;;) {
    R.ReadResult = D.ReadFrame(Packet);
    if (R.ReadResult < 0) break;
    if (Packet->stream_index == Video->index) {
      avcodec_send_packet(Ctx, Packet);
      Drain();
    }
    av_packet_unref(Packet);
  }
  avcodec_send_packet(Ctx, nullptr);
  Drain();
  av_frame_free(&Frame);
  av_packet_free(&Packet);
  avcodec_free_context(&Ctx);
  return R;
}

std::vector<int> Range(int From, int Count) {
  std::vector<int> V;
  for (int I = 0; I < Count; ++I) V.push_back(From + I);
  return V;
}

class KVFFmpegVOBDecoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }
  void TearDown() override { OSDVDSetReadHook(nullptr); }
};

TEST_F(KVFFmpegVOBDecoder, PlaysTheTitleSetsFramesInOrder) {
  auto D = TkvFFmpegDecoder::Open(U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB"));
  ASSERT_NE(D, nullptr);
  ASSERT_NE(dynamic_cast<TkvFFmpegVOBDecoder*>(D.get()), nullptr);
  const TPlayed P = Play(*D, 50, "vob-title2-frame50.png");
  EXPECT_EQ(P.Codes, Range(1000, 100));
  EXPECT_NEAR(double(P.DurationUs), 4e6, 40000);
  EXPECT_EQ(P.ReadResult, AVERROR_EOF);
}

TEST_F(KVFFmpegVOBDecoder, ASetSplitAtPacksOrNamedInAnyCasePlaysTheSame) {
  const std::string Folder = lmrtest::CopyVideoTS("vobsplit");
  const std::string Whole = lmrtest::ReadFileBytes(Folder + "VTS_02_1.VOB");
  const size_t Packs = Whole.size() / 2048;
  ASSERT_GT(Packs, 200u);
  lmrtest::WriteFileBytes(Folder + "VTS_02_1.VoB", Whole.substr(0, 100 * 2048));
  std::filesystem::remove(Folder + "VTS_02_1.VOB");
  lmrtest::WriteFileBytes(Folder + "vts_02_2.vob", Whole.substr(100 * 2048, 100 * 2048));
  lmrtest::WriteFileBytes(Folder + "VTS_02_3.VOB", Whole.substr(200 * 2048));
  // Any part names the whole set.
  for (const char* Name : {"VTS_02_1.VoB", "vts_02_2.vob"}) {
    SCOPED_TRACE(Name);
    auto D = TkvFFmpegDecoder::Open(U(Folder + Name));
    ASSERT_NE(D, nullptr);
    auto* VOB = dynamic_cast<TkvFFmpegVOBDecoder*>(D.get());
    ASSERT_NE(VOB, nullptr);
    EXPECT_EQ(VOB->VOB()->FileCount(), 3);
    EXPECT_EQ(VOB->SeekStreamData(0, AVSEEK_SIZE), int64_t(Packs) * 2048);
    // One read takes as many sectors as the buffer holds, across the files, up to the end.
    std::vector<uint8_t> Buf(5 * 2048 + 1);
    struct TRead {
      int64_t From;
      int Want;
    };
    for (const TRead R : {TRead{98, 5}, TRead{int64_t(Packs) - 3, 3}, TRead{int64_t(Packs), 0}}) {
      SCOPED_TRACE(R.From);
      VOB->SeekStreamData(R.From * 2048, SEEK_SET);
      const int Got = VOB->ReadStreamData(Buf.data(), int32_t(Buf.size()));
      if (R.Want == 0) {
        EXPECT_EQ(Got, AVERROR_EOF);
        continue;
      }
      ASSERT_EQ(Got, R.Want * 2048);
      EXPECT_EQ(std::memcmp(Buf.data(), Whole.data() + R.From * 2048, size_t(Got)), 0);
      EXPECT_EQ(VOB->CurrentSector(), R.From + R.Want);
    }
    VOB->SeekStreamData(0, SEEK_SET);
    EXPECT_EQ(Play(*D).Codes, Range(1000, 100));
  }
}

TEST_F(KVFFmpegVOBDecoder, SeeksLandOnSectorStartsWithinTheSet) {
  auto D = TkvFFmpegVOBDecoder::Open(U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB"));
  ASSERT_NE(D, nullptr);
  const int64_t Total = D->VOB()->SectorCount();
  const int64_t Size = Total * 2048;
  struct TCase {
    int64_t From;
    int64_t Offset;
    int Whence;
    int64_t Want;
  };
  const TCase Cases[] = {
      {0, 3000, SEEK_SET, 2048},
      {0, 4096, SEEK_SET, 4096},
      {0, -1, SEEK_SET, 0},
      {0, -5000000, SEEK_SET, 0},
      {0, Size + 10000, SEEK_SET, Size},
      {10, 2047, SEEK_CUR, 10 * 2048},
      {10, -3 * 2048, SEEK_CUR, 7 * 2048},
      {10, -100 * 2048, SEEK_CUR, 0},
      {0, 2048, SEEK_END, Size - 2048},
      {0, -2048, SEEK_END, Size},
      {12, 0, 99, 12 * 2048},
      {5, 0, AVSEEK_SIZE, Size},
      {5, 0, 0x20000, Size},
  };
  uint8_t Buf[2048];
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Offset) + " " + std::to_string(C.Whence));
    D->SeekStreamData(C.From * 2048, SEEK_SET);
    EXPECT_EQ(D->SeekStreamData(C.Offset, C.Whence), C.Want);
    if (C.Whence == AVSEEK_SIZE || C.Whence == 0x20000) {
      EXPECT_EQ(D->CurrentSector(), C.From);
      continue;
    }
    EXPECT_EQ(D->CurrentSector() * 2048, C.Want);
    // The next read delivers that sector, or the end.
    if (C.Want == Size) {
      EXPECT_EQ(D->ReadStreamData(Buf, 2048), AVERROR_EOF);
    } else {
      ASSERT_EQ(D->ReadStreamData(Buf, 2048), 2048);
      EXPECT_EQ(std::memcmp(Buf, D->VOB()->GetRawPack(C.Want / 2048).FData, 2048), 0);
    }
  }
  // A buffer under a sector is refused and left alone.
  std::vector<uint8_t> Small(2047 + 16, 0xA5);
  D->SeekStreamData(0, SEEK_SET);
  EXPECT_EQ(D->ReadStreamData(Small.data(), 2047), AVERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(Small, std::vector<uint8_t>(2047 + 16, 0xA5));
  EXPECT_EQ(D->CurrentSector(), 0);
}

TEST_F(KVFFmpegVOBDecoder, ASectorThatCannotBeReadEndsTheStream) {
  const String Name = U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
  OSDVDSetReadHook([&](const String& Path, int64_t Offset, int64_t Len) {
    // Sector 150 is bad: every read that touches it fails.
    return Path == Name && Offset <= 150 * 2048 && 150 * 2048 < Offset + Len;
  });
  auto D = TkvFFmpegVOBDecoder::Open(Name);
  ASSERT_NE(D, nullptr);
  uint8_t Buf[2048];
  D->SeekStreamData(149 * 2048, SEEK_SET);
  EXPECT_EQ(D->ReadStreamData(Buf, 2048), 2048);
  EXPECT_EQ(D->ReadStreamData(Buf, 2048), AVERROR_EOF);
  // A read of several sectors delivers those before the bad one; the next read ends.
  std::vector<uint8_t> Many(8 * 2048);
  D->SeekStreamData(147 * 2048, SEEK_SET);
  EXPECT_EQ(D->ReadStreamData(Many.data(), int32_t(Many.size())), 3 * 2048);
  EXPECT_EQ(D->CurrentSector(), 150);
  EXPECT_EQ(D->ReadStreamData(Many.data(), int32_t(Many.size())), AVERROR_EOF);
  D->SeekStreamData(0, SEEK_SET);
  const TPlayed P = Play(*D);
  EXPECT_EQ(P.ReadResult, AVERROR_EOF);
  ASSERT_FALSE(P.Codes.empty());
  EXPECT_LT(P.Codes.size(), 100u);
  EXPECT_EQ(P.Codes, Range(1000, int(P.Codes.size())));
}

TEST_F(KVFFmpegVOBDecoder, ScrambledPacksRefuseTheOpenWithOneLogLine) {
  const std::string Folder = lmrtest::CopyVideoTS("vobcss");
  std::string Bytes = lmrtest::ReadFileBytes(Folder + "VTS_02_1.VOB");
  // Scramble every video and audio pack as an encrypted disc read without its key.
  for (size_t At = 0; At + 2048 <= Bytes.size(); At += 2048) {
    const uint8_t Id = uint8_t(Bytes[At + 17]);
    if ((uint8_t(Bytes[At + 13]) & 7) == 0 && (Id == 0xBD || (Id >= 0xC0 && Id <= 0xEF))) Bytes[At + 20] |= 0x10;
  }
  lmrtest::WriteFileBytes(Folder + "VTS_02_1.VOB", Bytes);
  const String Name = U(Folder + "VTS_02_1.VOB");
  EXPECT_EQ(TkvFFmpegDecoder::Open(Name), nullptr);
  const String Log = TroubleshootingLog().GetText();
  size_t Lines = 0;
  for (size_t At = Log.find(Name); At != String::npos; At = Log.find(Name, At + 1)) ++Lines;
  EXPECT_EQ(Lines, 1u);
  EXPECT_NE(Log.find(u"scrambled"), String::npos);

  // The predicate itself: only a data packet's scrambling bits count.
  TkvRawVOBPack_Raw Pack = TkvDVD_VTS_VOB::CreateExplicit(Name, false, 2)->GetRawPack(0);
  EXPECT_FALSE(Pack.IsScrambled());  // the navigation pack
  for (int64_t S = 1; S < 40; ++S) {
    Pack = TkvDVD_VTS_VOB::CreateExplicit(U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB"), false, 2)->GetRawPack(S);
    EXPECT_FALSE(Pack.IsScrambled()) << S;
  }
}

}  // namespace
