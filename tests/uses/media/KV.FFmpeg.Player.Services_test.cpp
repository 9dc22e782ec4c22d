#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "TestMediaFiles.h"
#include "TestPixels.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

class KVPlayerBitmapAtPos : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }

  // A player with the file opened for information and its readers ready.
  std::unique_ptr<TkvFFmpegPlayer> Open(const std::string& Name) {
    auto P = std::make_unique<TkvFFmpegPlayer>();
    P->SetDisableAudio(true);
    EXPECT_TRUE(P->OpenFileInfoOnly(U(lmrtest::MediaFixture(Name)))) << Name;
    EXPECT_TRUE(P->InitReader()) << Name;
    return P;
  }
};

// The frame code of the coded fixtures: ten 16 x 16 blocks along the top, white for a set bit.
int32_t FrameCode(TBitmap& B) {
  int32_t Code = 0;
  for (int I = 0; I < 10; ++I)
    if (((lmrtest::PixelAt(B, 16 * I + 8, 8) >> 8) & 0xFF) > 128) Code |= 1 << I;
  return Code;
}

TEST_F(KVPlayerBitmapAtPos, PicturesAtPositionsTheLastPastTheEndAndCovers) {
  auto P = Open("coded.mp4");  // 3 s at 25 fps, a key frame every 12 pictures
  TkvBitmap B;
  struct TCase {
    int64_t Pos;  // microseconds
    bool Want;
    int32_t MinCode, MaxCode;
  } Cases[] = {
      {0, true, 0, 0},
      {960000, true, 24, 24},  // a key frame
      // Past the end: the seek lands on the last key frame (72), whose group's picture comes out
      // of the decoder's final drain.
      {10000000, false, 72, 74},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(P->GetBitmapAtPos(&B, C.Pos, false), C.Want) << C.Pos;
    EXPECT_EQ(B.Width(), 320);
    const int32_t Code = FrameCode(B);
    EXPECT_GE(Code, C.MinCode) << C.Pos;
    EXPECT_LE(Code, C.MaxCode) << C.Pos;
  }
  EXPECT_FALSE(P->UsingAlpha());

  // An MP3's cover: drawn, but no frame of a video.
  auto Mp3 = Open("cover.mp3");
  TkvBitmap Cover;
  EXPECT_FALSE(Mp3->GetBitmapAtPos(&Cover, 0, false));
  EXPECT_EQ(Cover.Width(), 64);
  EXPECT_EQ(Cover.Height(), 64);

  // Not without a video reader.
  TkvFFmpegPlayer Audio;
  Audio.SetDisableAudio(true);
  ASSERT_TRUE(Audio.OpenFileInfoOnly(U(lmrtest::MediaFixture("beeps.m4a"))));
  TkvBitmap None;
  EXPECT_FALSE(Audio.GetBitmapAtPos(&None, 0, false));
  EXPECT_EQ(None.Width(), 0);
}

TEST_F(KVPlayerBitmapAtPos, TheStreamLogOfAnH264AacFile) {
  // With its sound, but no sound server (the test main points at none).
  TkvFFmpegPlayer P;
  const std::string File = lmrtest::MediaFixture("h264_aac.mp4");
  ASSERT_TRUE(P.OpenFileInfoOnly(U(File)));
  ASSERT_TRUE(P.InitPlayerNoStart());
  // The newest entry of the diagnostic log, below its numbered header line.
  const std::string Text = UTF16ToUTF8(TroubleshootingLog().GetText());
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line) && !(Line.empty() || Line == "\r");) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  ASSERT_FALSE(Lines.empty());
  Lines.erase(Lines.begin());
  ASSERT_GE(Lines.size(), 16u);
  EXPECT_EQ(Lines[0].rfind("FFmpegPlayer - ", 0), 0u) << Lines[0];
  const std::vector<std::string> Want = {
      File,
      "Rotation: 0",
      "Dims: 160 x 120",
      "Duration: 0:01",
      "Video Streams: 1",
      "Audio Streams: 1",
      "Subpicture Streams: 0",
      "Video Stream Info",
      "    Index: 0",
      "    CodecName: h264 (H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)",
      "    Dims: 160 x 120",
      "    Duration: 0:01",
      "Audio Stream Info",
      "    Index: 1",
      "    CodecName: aac (AAC (Advanced Audio Coding))",
      "    Duration: 0:01",
      "No Audio Device",
  };
  EXPECT_EQ(std::vector<std::string>(Lines.begin() + 1, Lines.end()), Want);
}

TEST(KVPlayerCodecName, DecodersByNameAndOthersByTag) {
  struct TCase {
    int32_t Id;
    uint32_t Tag;
    String Want;
  } Cases[] = {
      {AV_CODEC_ID_H264, 0, u"h264 (H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
      {AV_CODEC_ID_MP2, 0, u"mp2 (MP2 (MPEG audio layer 2))"},
      {AV_CODEC_ID_MPEG2TS, 0, u"mpeg2ts"},
      // No decoder: the tag's characters in memory order, then the tag.
      {AV_CODEC_ID_NONE, 0x64697678u, u"xvid / 0x64697678"},
      {AV_CODEC_ID_NONE, 0x3234706Du, u"mp42 / 0x3234706D"},
      // Not all printable: the tag alone, by the run-time library's Format (a width pads with
      // blanks, hexadecimal digits are upper case).
      {AV_CODEC_ID_NONE, 0x00000031u, u"0x  31"},
      {AV_CODEC_ID_NONE, 0x7F414243u, u"0x7F414243"},  // 127 is not printable
      {AV_CODEC_ID_NONE, 0, u"0x   0"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TkvFFmpegPlayer::CodecDisplayName(C.Id, C.Tag), C.Want) << UTF16ToUTF8(C.Want);
}

}  // namespace
