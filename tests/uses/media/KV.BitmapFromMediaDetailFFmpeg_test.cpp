#include "KV.BitmapFromMediaDetailFFmpeg.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.DVD.h"
#include "KV.FFmpeg.CodecCtx.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestMediaFiles.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

// A file made by ffmpeg for one test (in the test root), or empty when ffmpeg fails.
std::string MakeMedia(const std::string& Name, std::vector<std::string> Args) {
  const std::string Path = lmrtest::MakeTempDir("poster") + "/" + Name;
  Args.push_back(Path);
  return lmrtest::RunFFmpeg(Args) ? Path : std::string();
}

// Every picture a key frame, so that a grab shows exactly the picture at its position.
const std::vector<std::string> AllIntra = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "1", "-pix_fmt", "yuv420p"};

// 320 x 240 at 5 fps with the frame number as a code (TestMediaFiles' frame code); the index
// before the pictures, so that a cut keeps it and loses pictures.
std::string CodedFile(const char* Seconds) {
  using namespace lmrtest::media_detail;
  return MakeMedia(std::string("coded-") + Seconds + ".mp4",
                   Join({{"-f", "lavfi", "-i", std::string("testsrc=size=320x240:rate=5:duration=") + Seconds},
                         CodeFilter(),
                         AllIntra,
                         {"-movflags", "+faststart", "-f", "mp4"}}));
}

class KVPosterFrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }
};

int32_t FrameCode(TBitmap& B) {
  int32_t Code = 0;
  for (int I = 0; I < 10; ++I) {
    const uint32_t P = lmrtest::PixelAt(B, 16 * I + 8, 8);
    if (((P >> 8) & 0xFF) > 128) Code |= 1 << I;
  }
  return Code;
}

TEST_F(KVPosterFrame, TheFirstGrabIsAtHalfTheDurationButEightSecondsBeforeTheEnd) {
  struct TCase {
    const char* Seconds;
    int32_t WantFrame;  // 5 fps
  } Cases[] = {{"30", 75}, {"10", 10}, {"5", 0}};
  for (const TCase& C : Cases) {
    const std::string File = CodedFile(C.Seconds);
    ASSERT_FALSE(File.empty());
    TkvBitmap B;
    TkvMediaDetailInfo Info;
    ASSERT_TRUE(BitmapFromMediaFile(U(File), -1, &B, acmAuto, &Info)) << C.Seconds;
    EXPECT_EQ(B.Width(), 320);
    EXPECT_EQ(B.Height(), 240);
    EXPECT_EQ(FrameCode(B), C.WantFrame) << C.Seconds << " s";
    EXPECT_EQ(Info.Width, 320);
    EXPECT_EQ(Info.vStreamCount, 1);
    EXPECT_EQ(Info.aStreamCount, 0);
    EXPECT_NEAR(double(Info.Duration), std::stod(C.Seconds) * 1e7, 2e6) << C.Seconds;
  }
  // A start position given is used as it is (100-ns units).
  const std::string File = CodedFile("10");
  TkvBitmap B;
  ASSERT_TRUE(BitmapFromMediaFile(U(File), 64000000, &B, acmAuto, nullptr));
  EXPECT_EQ(FrameCode(B), 32);
}

TEST_F(KVPosterFrame, ANearlyUniformFileGivesItsLeastUniformComparedFrame) {
  // 100 x 100 black; from 15 s a white bar along the top whose height in rows is 100 minus the
  // coverage wanted: 95, 92, 88, 90, 93 and 86 % for 2 s each.
  struct TBar {
    int From, Rows;
  } Bars[] = {{15, 5}, {17, 8}, {19, 12}, {21, 10}, {23, 7}, {25, 14}};
  std::string Vf = "format=yuv420p";
  for (const TBar& B : Bars)
    Vf += ",drawbox=x=0:y=0:w=100:h=" + std::to_string(B.Rows) + ":color=white:t=fill:enable='gte(t," +
          std::to_string(B.From) + ")*lt(t," + std::to_string(B.From + (B.From == 25 ? 10 : 2)) + ")'";
  const std::string File = MakeMedia(
      "patch.mp4", {"-f", "lavfi", "-i", "color=black:size=100x100:rate=5:duration=30", "-vf", Vf, "-c:v", "libx264",
                    "-preset", "ultrafast", "-g", "1", "-qp", "0", "-pix_fmt", "yuv420p", "-f", "mp4"});
  ASSERT_FALSE(File.empty());
  TkvBitmap B;
  ASSERT_TRUE(BitmapFromMediaFile(U(File), -1, &B, acmAuto, nullptr));
  B.SaveToFile(U(OutputPath("poster-19s.png")));
  // The 19 s frame: twelve white rows (the 86 % frame at 25 s is never compared).
  ASSERT_EQ(B.Width(), 100);
  for (int Y : {0, 11}) EXPECT_GT(lmrtest::PixelAt(B, 50, Y) & 0xFF, 200u) << Y;
  for (int Y : {12, 50, 99}) EXPECT_LT(lmrtest::PixelAt(B, 50, Y) & 0xFF, 50u) << Y;
  B.SetWantLuminaceCoverage(true);
  B.InvalidateLuminaceCoverage();
  EXPECT_EQ(B.LuminaceCoverage(), 88);
}

TEST_F(KVPosterFrame, DetailsOfAudioCoversAndPackedAlpha) {
  // Sound alone: the details and true, no frame.
  TkvBitmap B;
  TkvMediaDetailInfo Info;
  Info.Width = 77;
  ASSERT_TRUE(BitmapFromMediaFile(U(lmrtest::MediaFixture("beeps.m4a")), -1, &B, acmAuto, &Info));
  EXPECT_EQ(Info.Width, 0) << "zeroed first";
  EXPECT_EQ(Info.vStreamCount, 0);
  EXPECT_EQ(Info.aStreamCount, 1);
  EXPECT_NEAR(double(Info.Duration), 2e7, 1e6);

  // An MP3's cover picture.
  TkvBitmap Cover;
  ASSERT_TRUE(BitmapFromMediaFile(U(lmrtest::MediaFixture("cover.mp3")), -1, &Cover, acmAuto, &Info));
  EXPECT_EQ(Cover.Width(), 64);
  EXPECT_EQ(Cover.Height(), 64);
  EXPECT_EQ(Info.aStreamCount, 1);
  Cover.SaveToFile(U(OutputPath("cover-art.png")));
  // The test pattern's colour bars: not one colour.
  EXPECT_NE(lmrtest::PixelAt(Cover, 4, 20), lmrtest::PixelAt(Cover, 60, 20));

  // Packed alpha taken out of the details' size; a file that cannot be read.
  const std::string Tall = MakeMedia("tall.mp4", {"-f", "lavfi", "-i", "color=gray:size=1920x2160:rate=1:duration=1",
                                                  "-c:v", "libx264", "-preset", "ultrafast", "-f", "mp4"});
  ASSERT_FALSE(Tall.empty());
  struct TCase {
    TkvVideoAlphaChannelMode Mode;
    int32_t W, H;
  } Cases[] = {{acmAuto, 1920, 2160}, {acmTopToBottom, 1920, 1080}, {acmSideBySide, 960, 2160}};
  for (const TCase& C : Cases) {
    ASSERT_TRUE(BitmapFromMediaFile(U(Tall), -1, nullptr, C.Mode, &Info));
    EXPECT_EQ(Info.Width, C.W) << int(C.Mode);
    EXPECT_EQ(Info.Height, C.H) << int(C.Mode);
  }
  EXPECT_FALSE(BitmapFromMediaFile(U(lmrtest::MakeTempDir("none") + "/missing.mp4"), -1, &B, acmAuto, nullptr));
}

// The largest difference of one channel between two pictures of one size (-1 for sizes that
// differ).
int32_t MaxChannelDifference(TBitmap& A, TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return -1;
  TBitmapData DA, DB;
  EXPECT_TRUE(A.TBitmap::Map(TMapAccess::Read, DA));
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, DB));
  int32_t Max = 0;
  for (int32_t Y = 0; Y < A.Height(); ++Y) {
    const auto* RA = static_cast<const uint8_t*>(DA.GetScanline(Y));
    const auto* RB = static_cast<const uint8_t*>(DB.GetScanline(Y));
    for (int32_t X = 0; X < A.Width() * 4; ++X) Max = std::max(Max, std::abs(int32_t(RA[X]) - int32_t(RB[X])));
  }
  A.TBitmap::Unmap(DA);
  B.TBitmap::Unmap(DB);
  return Max;
}

TEST_F(KVPosterFrame, TheInformationReaderDecodesOnOneThreadThePicturesOfThePlaybackReader) {
  // Every fixture with video, at its start, a third and two thirds in: the pictures of a
  // reader for information equal those of the playback reader (frame threads) exactly, and
  // so do the details. Playing after it opens the decoder again with its threads.
  for (const lmrtest::TMediaFixture& F : lmrtest::MediaFixtures()) {
    SCOPED_TRACE(F.Name);
    const String File = U(lmrtest::MediaFixture(F.Name));
    TkvFFmpegPlayer Info, Play;
    Info.SetDisableAudio(true);
    Play.SetDisableAudio(true);
    ASSERT_TRUE(Info.OpenFileInfoOnly(File));
    ASSERT_TRUE(Play.OpenFileInfoOnly(File));
    if (Info.VideoStreamCount() == 0) continue;
    ASSERT_TRUE(Info.InitInfoReader());
    ASSERT_TRUE(Play.InitReader());
    ASSERT_NE(Info.VideoRenderer()->CodecCtx(), nullptr);
    EXPECT_EQ(Info.VideoRenderer()->CodecCtx()->CodecCtx()->thread_count, 1);
    EXPECT_EQ(Info.VideoWidth(), Play.VideoWidth());
    EXPECT_EQ(Info.VideoHeight(), Play.VideoHeight());
    EXPECT_EQ(Info.Duration(), Play.Duration());
    for (const int64_t Pos : {int64_t(0), Play.Duration() / 3, Play.Duration() * 2 / 3}) {
      SCOPED_TRACE(Pos);
      TkvBitmap A, B;
      const bool GotA = Info.GetBitmapAtPos(&A, Pos, false);
      // Frame threads hold pictures back: in the last frames the playback reader has its
      // picture only from the final drain (false), and a cover's decoder once drained gives
      // none again. The one-thread reader has those pictures at once.
      if (Play.GetBitmapAtPos(&B, Pos, false)) {
        EXPECT_TRUE(GotA);
      }
      ASSERT_FALSE(A.IsEmpty());
      if (!B.IsEmpty()) {
        EXPECT_EQ(MaxChannelDifference(A, B), 0);
      }
    }
    ASSERT_TRUE(Info.InitPlayerNoStart());
    EXPECT_EQ(Info.VideoRenderer()->CodecCtx()->CodecCtx()->thread_count,
              Play.VideoRenderer()->CodecCtx()->CodecCtx()->thread_count);
  }
}

// The threads of this process now.
size_t ThreadCount() {
  size_t N = 0;
  std::error_code E;
  for (std::filesystem::directory_iterator It("/proc/self/task", E), End; !E && It != End; It.increment(E)) ++N;
  return N;
}

TEST_F(KVPosterFrame, AnInformationOpenStartsNoRendererThreads) {
  // A player opened for information that reads pictures at three places holds its
  // demultiplexing thread and no more; the renderers' threads come with playback.
  for (const lmrtest::TMediaFixture& F : lmrtest::MediaFixtures()) {
    SCOPED_TRACE(F.Name);
    const String File = U(lmrtest::MediaFixture(F.Name));
    const size_t Before = ThreadCount();
    TkvFFmpegPlayer Info;
    Info.SetDisableAudio(true);
    ASSERT_TRUE(Info.OpenFileInfoOnly(File));
    if (Info.VideoStreamCount() == 0) continue;
    ASSERT_TRUE(Info.InitInfoReader());
    for (const int64_t Pos : {int64_t(0), Info.Duration() / 3, Info.Duration() * 2 / 3}) {
      TkvBitmap B;
      (void)Info.GetBitmapAtPos(&B, Pos, false);
      EXPECT_FALSE(B.IsEmpty()) << Pos;
    }
    const size_t Read = ThreadCount();
    EXPECT_LE(Read, Before + 1);
    ASSERT_TRUE(Info.InitPlayerNoStart());
    EXPECT_GT(ThreadCount(), Read);
  }
}

TEST_F(KVPosterFrame, AHeaderClaimingAHugeFrameIsRefusedBeforeAnyGrab) {
  // Raw 256 x 256 pictures in Matroska: the header's two-byte sizes patched to 30000 x 8000.
  const std::string File = MakeMedia("raw.mkv", {"-f", "lavfi", "-i", "color=red:size=256x256:rate=1:duration=1",
                                                 "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-f", "matroska"});
  ASSERT_FALSE(File.empty());
  std::string Bytes = lmrtest::ReadFileBytes(File);
  const size_t W = Bytes.find(std::string("\xB0\x82\x01\x00", 4));
  const size_t H = Bytes.find(std::string("\xBA\x82\x01\x00", 4));
  ASSERT_NE(W, std::string::npos);
  ASSERT_NE(H, std::string::npos);
  Bytes.replace(W + 2, 2, "\x75\x30");
  Bytes.replace(H + 2, 2, "\x1F\x40");
  lmrtest::WriteFileBytes(File, Bytes);

  TkvBitmap B(7, 5);
  B.Clear(TAlphaColor(0xFF00FF00));
  TkvMediaDetailInfo Info;
  EXPECT_FALSE(BitmapFromMediaFile(U(File), -1, &B, acmAuto, &Info));
  EXPECT_EQ(B.Width(), 7);
  EXPECT_EQ(B.Height(), 5);
  EXPECT_EQ(lmrtest::PixelAt(B, 3, 3), 0xFF00FF00u) << "the bitmap is untouched";
}

TEST_F(KVPosterFrame, ACutFileGivesFalseOrAFrame) {
  const std::string Whole = lmrtest::ReadFileBytes(CodedFile("4"));
  ASSERT_GT(Whole.size(), 4000u);
  const std::string Dir = lmrtest::MakeTempDir("cut");
  int Opened = 0;
  for (int I = 1; I <= 40; ++I) {
    const size_t Len = Whole.size() * size_t(I) / 41;
    const std::string Path = Dir + "/cut" + std::to_string(I) + ".mp4";
    lmrtest::WriteFileBytes(Path, Whole.substr(0, Len));
    TkvBitmap B;
    if (BitmapFromMediaFile(U(Path), -1, &B, acmAuto, nullptr)) {
      ++Opened;
      EXPECT_EQ(B.Width(), 320) << Len;
      EXPECT_EQ(B.Height(), 240) << Len;
    }
  }
  EXPECT_GT(Opened, 20) << "most cuts keep the index and give a frame or a blank";
}

TEST(KVBitmapFromMediaDetail, CleanDVDVolumeName) {
  struct TCase {
    String In, Want;
  } Cases[] = {
      {u"MY_MOVIE_(DISC_1)", u"MY MOVIE"},
      {u"A (B) C", u"A (B) C"},  // the ")" is not the last character
      {u"__TITLE__", u"TITLE"},
      {u"(ALL)", u""},
      {u"A (B (C)", u"A"},             // from the first "(" on
      {u"A (B) (C)", u"A (B) (C)"},    // its first ")" is not the last
      {u"A )B(", u"A )B("},            // the first ")" is not the last character
      {u"NO_PARENS)", u"NO PARENS)"},  // no "("
      {u"", u""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(CleanDVDVolumeName(C.In), C.Want) << UTF16ToUTF8(C.In);
}

TEST(KVBitmapFromMediaDetail, TheDiscIdOfAFolderAndAnImageIsTheVolumes) {
  const String Want = String(TkvDVDVideo(U(lmrtest::AuthoredDVDDisc())).DiscID());
  ASSERT_EQ(Want.size(), 32u);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDDisc())), Want);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDDisc() + "/")), Want);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDImage())), Want);

  // A copy whose folder is spelled in lower case, as some mounts show it.
  const std::string Copy = lmrtest::CopyVideoTS("disc-id");
  const std::string CopyRoot = std::filesystem::path(Copy).parent_path().parent_path().string();
  std::filesystem::rename(CopyRoot + "/VIDEO_TS", CopyRoot + "/video_ts");
  EXPECT_EQ(GetDVDDiscID(U(CopyRoot)), Want);

  const std::string Data = lmrtest::MakeTempDir("data-disc");
  lmrtest::WriteFileBytes(Data + "/readme.txt", "not a movie");
  EXPECT_EQ(GetDVDDiscID(U(Data)), u"");
  std::filesystem::create_directories(Data + "/VIDEO_TS");
  EXPECT_EQ(GetDVDDiscID(U(Data)), u"") << "an empty VIDEO_TS folder";
  EXPECT_EQ(GetDVDDiscID(U(Data + "/missing")), u"");
  EXPECT_EQ(GetDVDDiscID(u""), u"");
}

}  // namespace
