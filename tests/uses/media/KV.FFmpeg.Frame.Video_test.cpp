#include "KV.FFmpeg.Frame.Video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.FFmpeg.CodecCtx.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestFramePicture.h"
#include "TestMediaFiles.h"
#include "TestReferenceDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

using namespace dx9test;

struct TFrameDeleter {
  void operator()(AVFrame* F) const { av_frame_free(&F); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

// A frame of the size and format with its buffers, every plane byte set to Fill.
TFramePtr NewFrame(int W, int H, AVPixelFormat Format, uint8_t Fill) {
  TFramePtr F(av_frame_alloc());
  F->width = W;
  F->height = H;
  F->format = Format;
  EXPECT_EQ(av_frame_get_buffer(F.get(), 0), 0);
  for (int P = 0; P < 4 && F->data[P]; ++P) {
    const int Rows = P == 0 || P == 3 ? H : (H + 1) / 2;
    std::memset(F->data[P], Fill, size_t(F->linesize[P]) * size_t(Rows));
  }
  return F;
}

bool Near(uint32_t A, uint32_t B, int Tol) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > Tol) return false;
  return true;
}

std::string Hex(uint32_t V) { return gputest::Hex(V); }

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

// A JPEG of the ffmpeg source Source (one frame), written into the fixture folder once.
std::vector<uint8_t> Jpeg(const std::string& Name, const std::string& Source) {
  const std::string Path = lmrtest::MediaFixtureDir() + "/" + Name;
  if (!std::filesystem::exists(Path)) {
    const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
    EXPECT_TRUE(lmrtest::RunFFmpeg({"-f", "lavfi", "-i", Source, "-frames:v", "1", "-c:v", "mjpeg", "-pix_fmt",
                                    "yuvj420p", "-q:v", "2", "-f", "mjpeg", Tmp}));
    std::filesystem::rename(Tmp, Path);
  }
  return ReadBytes(Path);
}

// ---------------------------------------------------------------------------
// Display size from the sample aspect ratio
// ---------------------------------------------------------------------------

// The stretch divides one axis by the ratio, the other stays; a ratio with a zero term is none;
// a wild ratio's size is worked out without overflow.
TEST(FrameVideoStretch, DisplaySizeFollowsTheSampleAspectRatio) {
  const struct {
    int Num, Den, W, H;
    float SX, SY;
    int DW, DH;
  } Cases[] = {
      {32, 27, 720, 480, 0, 32.f / 27.f, 720, 405},
      {8, 9, 720, 480, 0, 8.f / 9.f, 720, 540},
      {0, 1, 720, 480, 0, 0, 720, 480},
      {1, 0, 720, 480, 0, 0, 720, 480},
      {16, 9, 100, 100, 16.f / 9.f, 0, 56, 100},
      {1, 65535, 720, 480, 0, 1.f / 65535.f, 720, 31456800},
      {65535, 1, 65535, 2, 65535.f, 0, 1, 2},
      {1, 65535, 2, 65535, 0, 1.f / 65535.f, 2, INT32_MAX},
  };
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Num) + "/" + std::to_string(C.Den) + " " + std::to_string(C.W) + "x" +
                 std::to_string(C.H));
    const TPointF S = TkvFFmpegFrameVideo::CalculateStretchDivisor({C.Num, C.Den}, C.W, C.H);
    EXPECT_FLOAT_EQ(S.X, C.SX);
    EXPECT_FLOAT_EQ(S.Y, C.SY);
    AVFrame F{};
    F.width = C.W;
    F.height = C.H;
    F.format = AV_PIX_FMT_YUV420P;
    F.sample_aspect_ratio = {C.Num, C.Den};
    F.pts = AV_NOPTS_VALUE;
    F.best_effort_timestamp = 1234;
    F.pkt_duration = 40;
    TkvFPVRDecodeData D;
    B->UpdateDecodeData(&F, nullptr, D);
    EXPECT_EQ(D.Width, C.W);
    EXPECT_EQ(D.Height, C.H);
    // The float ratio is off by a few rows at 1/65535.
    EXPECT_NEAR(D.DisplayWidth, C.DW, 4);
    EXPECT_NEAR(D.DisplayHeight, C.DH, 4);
    EXPECT_EQ(D.pts, 1234);
    EXPECT_EQ(D.pkt_duration, 40);
  }
}

// A separately decoded alpha picture becomes the fourth plane of a YUVA picture, but only when it
// covers the whole picture (the scaler reads it for every row).
TEST(FrameVideoStretch, AlphaFrameBecomesTheFourthPlaneWhenItCoversThePicture) {
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
  TFramePtr Main = NewFrame(16, 8, AV_PIX_FMT_YUV420P, 128);
  Main->pts = 7;
  TFramePtr Alpha = NewFrame(16, 8, AV_PIX_FMT_YUV420P, 200);
  TkvFPVRDecodeData D;
  B->UpdateDecodeData(Main.get(), Alpha.get(), D);
  EXPECT_EQ(D.PixelFormat, 33);
  EXPECT_EQ(D.Pict.data[3], Alpha->data[0]);
  EXPECT_EQ(D.Pict.linesize[3], Alpha->linesize[0]);
  EXPECT_EQ(D.Pict.data[0], Main->data[0]);
  EXPECT_EQ(D.pts, 7);

  TFramePtr Short = NewFrame(16, 4, AV_PIX_FMT_YUV420P, 200);
  B->UpdateDecodeData(Main.get(), Short.get(), D);
  EXPECT_EQ(D.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(D.Pict.data[3], nullptr);
}

// ---------------------------------------------------------------------------
// Textures on the GL back end
// ---------------------------------------------------------------------------

// A decoded picture with its alpha plane converts to native BGRA alpha; a picture of an
// unreadable format clears the texture; a texture past the device's limit is none, and the frame
// event is set every time.
TEST(FrameVideoTexture, DecodedPictureAlphaAndTheMissingTexture) {
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);

  TFramePtr Main = NewFrame(16, 8, AV_PIX_FMT_YUV420P, 128);
  // Left half opaque, right half transparent.
  TFramePtr Alpha = NewFrame(16, 8, AV_PIX_FMT_YUV420P, 255);
  for (int Y = 0; Y < 8; ++Y) std::memset(Alpha->data[0] + Y * Alpha->linesize[0] + 8, 0, 8);
  TkvFPVRDecodeData D;
  B->UpdateDecodeData(Main.get(), Alpha.get(), D);
  Ref<IkvTexture> T;
  B->ResetFrameEvent();
  B->CreateTexture(C, D, T);
  ASSERT_NE(T, nullptr);
  EXPECT_TRUE(B->WaitForFrameEvent(0));
  std::vector<uint32_t> Px = ReadTexture(T);
  ASSERT_EQ(Px.size(), 16u * 8u);
  EXPECT_TRUE(Near(Px[2 * 16 + 2], 0xFF828282, 3)) << Hex(Px[2 * 16 + 2]);
  EXPECT_EQ(Px[2 * 16 + 13] >> 24, 0u) << Hex(Px[2 * 16 + 13]);

  // A format the scaler refuses: transparent black, never stale pixels.
  D.PixelFormat = -1;
  T = nullptr;
  B->CreateTexture(C, D, T);
  ASSERT_NE(T, nullptr);
  for (uint32_t P : ReadTexture(T)) ASSERT_EQ(P, 0u);

  // SAR 1/65535 asks for 31 million rows: no texture, and the event still tells the waiter.
  AVFrame Wild{};
  Wild.width = 720;
  Wild.height = 480;
  Wild.format = AV_PIX_FMT_YUV420P;
  Wild.sample_aspect_ratio = {1, 65535};
  Wild.data[0] = Main->data[0];
  Wild.linesize[0] = 720;
  B->UpdateDecodeData(&Wild, nullptr, D);
  B->ResetFrameEvent();
  T = nullptr;
  B->CreateTexture(C, D, T);
  EXPECT_EQ(T, nullptr);
  EXPECT_TRUE(B->WaitForFrameEvent(0));
}

// Decoded pictures convert as FFmpeg's own scaler converts them: ProRes 4444 with its alpha plane
// (12-bit 4:4:4 out of the decoder) within 3/255 a channel on average, its alpha within a step;
// ProRes 422 and H.264 4:2:0 as close, also when the picture names BT.709 or a full range;
// QuickTime Animation exactly. The ProRes 4444 picture is
// written beside FFmpeg's into test-output/media.
TEST(FrameVideoTexture, DecodedPicturesMatchFFmpegsConversion) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  const std::string Source = "testsrc=size=320x240:rate=25:duration=0.2";
  const std::string Alpha = "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*X/W'";
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    double Mean;  // per colour channel
    int AlphaMax;
  } Cases[] = {
      {"prores4444.mov",
       {"-f", "lavfi", "-i", Source, "-vf", Alpha, "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt",
        "yuva444p10le", "-f", "mov"},
       3.0,
       1},
      {"prores422.mov",
       {"-f", "lavfi", "-i", Source, "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-f", "mov"},
       3.0,
       0},
      {"h264_420.mp4",
       {"-f", "lavfi", "-i", Source, "-c:v", "libx264", "-crf", "10", "-pix_fmt", "yuv420p", "-f", "mp4"},
       3.0,
       0},
      {"qtrle.mov", {"-f", "lavfi", "-i", Source, "-vf", Alpha, "-c:v", "qtrle", "-f", "mov"}, 0.0, 0},
      // Pictures that name their colour matrix (BT.709, as HD cameras write it) and a full range.
      {"h264_bt709.mp4",
       {"-f", "lavfi", "-i", Source, "-vf", "scale=out_color_matrix=bt709,format=yuv420p", "-colorspace", "bt709",
        "-c:v", "libx264", "-crf", "10", "-f", "mp4"},
       3.0,
       0},
      {"vp9_bt709_full.webm",
       {"-f", "lavfi", "-i", Source, "-vf", "scale=out_color_matrix=bt709:out_range=full,format=yuv420p",
        "-colorspace", "bt709", "-color_range", "pc", "-c:v", "libvpx-vp9", "-crf", "10", "-b:v", "0", "-deadline",
        "realtime", "-f", "webm"},
       3.0,
       0},
  };
  std::filesystem::create_directories(OutputPath("test-output/media"));
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::string Path = lmrtest::FixtureOnce(std::string("convert_") + K.Name, K.Args);
    ASSERT_FALSE(Path.empty());
    const std::vector<lmrtest::TReferencePicture> Pictures = lmrtest::DecodeReference(Path);
    ASSERT_FALSE(Pictures.empty());
    const AVFrame* F = Pictures[0].Frame.get();
    Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
    TkvFPVRDecodeData D;
    B->UpdateDecodeData(F, nullptr, D);
    Ref<IkvTexture> T;
    B->CreateTexture(C, D, T);
    ASSERT_NE(T, nullptr);
    const std::vector<uint32_t> Want = lmrtest::ReferenceBGRA(F);
    const lmrtest::TPictureDiff Diff = lmrtest::ComparePictures(ReadTexture(T), Want);
    for (int Ch = 0; Ch < 3; ++Ch)
      EXPECT_LE(Diff.Mean[Ch], K.Mean) << "channel " << Ch << " (largest " << Diff.Max[Ch] << ")";
    EXPECT_LE(Diff.Max[3], K.AlphaMax) << "alpha";
    if (std::string(K.Name) == "prores4444.mov") {
      T->SaveToFile(UTF8ToUTF16(OutputPath("test-output/media/prores4444-texture.png")));
      lmrtest::SaveFramePicture(F, "test-output/media/prores4444-ffmpeg.png");
    }
  }
}

struct TFeedCase {
  const char* Name;
  TkvColorSpace Space;
  AVPixelFormat Format;
  int W, H;
  int LineSize;
  std::vector<uint8_t> Bytes;
  uint32_t Top, Bottom;  // expected pixel of row 0 and of the last row
  int Tol;
};

// Two rows of the same pixel repeated W times, Pad bytes after the first (the last row ends the
// buffer).
std::vector<uint8_t> Rows(std::vector<uint8_t> TopPixel, std::vector<uint8_t> BottomPixel, int W, int Pad = 0) {
  std::vector<uint8_t> R;
  for (const auto* P : {&TopPixel, &BottomPixel}) {
    for (int X = 0; X < W; ++X) R.insert(R.end(), P->begin(), P->end());
    if (P == &TopPixel) R.insert(R.end(), size_t(Pad), 0xEE);
  }
  return R;
}

// Each capture layout's planes are found in the buffer; the bottom-up layouts land upside down
// unless the caller wants them flipped.
TEST(FrameVideoTexture, CaptureLayoutsFeedTheirPlanes) {
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  // I420 4 x 2: grey luma, neutral chroma (limited range grey 128 -> 130).
  const std::vector<uint8_t> I420(12, 128);
  // NV12 with a padded pitch of 6: the pad bytes are never read as picture.
  std::vector<uint8_t> NV12 = {128, 128, 128, 128, 0, 0, 128, 128, 128, 128, 0, 0, 128, 128, 128, 128};
  const std::vector<TFeedCase> Cases = {
      {"I420", vfI420, AV_PIX_FMT_YUV420P, 4, 2, 0, I420, 0xFF828282, 0xFF828282, 3},
      {"NV12 padded", vfNV12, AV_PIX_FMT_NV12, 4, 2, 6, NV12, 0xFF828282, 0xFF828282, 3},
      {"UYVY", vfUYVY, AV_PIX_FMT_UYVY422, 4, 2, 0, Rows({128, 235, 128, 235}, {128, 16, 128, 16}, 2), 0xFFFFFFFF,
       0xFF000000, 3},
      {"BGRX", vfBGRX, AV_PIX_FMT_BGR0, 3, 2, 16, Rows({0x10, 0x20, 0x30, 0}, {0x40, 0x50, 0x60, 0}, 3, 4), 0xFF302010,
       0xFF605040, 0},
      {"ARGB bottom-up", vfARGB, AV_PIX_FMT_BGRA, 2, 2, 0, Rows({1, 2, 3, 0xFF}, {4, 5, 6, 0x80}, 2), 0x80060504,
       0xFF030201, 0},
      {"RGB24 bottom-up", vfRGB24, AV_PIX_FMT_BGR24, 3, 2, 0, Rows({0xFF, 0, 0}, {0, 0, 0xFF}, 3), 0xFFFF0000,
       0xFF0000FF, 0},
      {"Y800", vfY800, AV_PIX_FMT_GRAY8, 4, 2, 0, Rows({0x40}, {0xC0}, 4), 0xFF404040, 0xFFC0C0C0, 1},
  };
  for (const TFeedCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
    TkvFPVRDecodeData D;
    D.Width = D.DisplayWidth = K.W;
    D.Height = D.DisplayHeight = K.H;
    D.PixelFormat = K.Format;
    D.ColorSpace = K.Space;
    // Exactly the bytes the layout reads: one byte more read would be past the buffer (ASan).
    std::vector<uint8_t> Buf = K.Bytes;
    Ref<IkvTexture> T;
    B->DecodeFeedBuffer(Buf.data(), K.LineSize, int32_t(Buf.size()), C, D, T);
    ASSERT_NE(T, nullptr);
    const std::vector<uint32_t> Px = ReadTexture(T);
    ASSERT_EQ(Px.size(), size_t(K.W * K.H));
    EXPECT_TRUE(Near(Px[0], K.Top, K.Tol)) << Hex(Px[0]);
    EXPECT_TRUE(Near(Px[size_t(K.W) * size_t(K.H - 1)], K.Bottom, K.Tol)) << Hex(Px[size_t(K.W) * size_t(K.H - 1)]);

    // One byte short of what the layout reads: cleared, nothing read past the end.
    std::vector<uint8_t> Short(K.Bytes.begin(), K.Bytes.end() - 1);
    D.Flip = false;
    B->DecodeFeedBuffer(Short.data(), K.LineSize, int32_t(Short.size()), C, D, T);
    ASSERT_NE(T, nullptr);
    for (uint32_t P : ReadTexture(T)) ASSERT_EQ(P, 0u);
  }
}

// A full-HD UYVY buffer converts at exactly its size and is cleared one byte short; an alpha plane
// shorter than the (stretched) texture is copied for its own rows only.
TEST(FrameVideoTexture, SizeChecksAtThePitchAndAlphaRows) {
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
  std::vector<uint8_t> Buf = Rows({128, 180, 128, 180}, {128, 180, 128, 180}, 960);
  Buf.resize(size_t(3840) * 1080, 128);
  for (const auto& [Size, Filled] : {std::pair{4147200, true}, std::pair{4147199, false}}) {
    TkvFPVRDecodeData D;
    D.Width = D.DisplayWidth = 1920;
    D.Height = D.DisplayHeight = 1080;
    D.PixelFormat = AV_PIX_FMT_UYVY422;
    D.ColorSpace = vfUYVY;
    Ref<IkvTexture> T;
    B->DecodeFeedBuffer(Buf.data(), 3840, Size, C, D, T);
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(ReadTexture(T)[0] != 0, Filled) << Size;
  }

  // 4 x 2 picture shown 4 x 4; its 2-row alpha plane must not be read for rows 2 and 3.
  std::vector<uint8_t> Pixels = Rows({0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}, 4);
  std::vector<uint8_t> AlphaPlane = {10, 20, 30, 40, 50, 60, 70, 80};
  TkvFPVRDecodeData D;
  D.Width = 4;
  D.Height = 2;
  D.DisplayWidth = 4;
  D.DisplayHeight = 4;
  D.PixelFormat = AV_PIX_FMT_BGR0;
  D.ColorSpace = vfBGRX;
  D.AlphaData = AlphaPlane.data();
  D.AlphaSize = 4;
  Ref<IkvTexture> T;
  B->DecodeFeedBuffer(Pixels.data(), 0, int32_t(Pixels.size()), C, D, T);
  ASSERT_NE(T, nullptr);
  const std::vector<uint32_t> Px = ReadTexture(T);
  EXPECT_EQ(Px[0] >> 24, 10u);
  EXPECT_EQ(Px[4 + 3] >> 24, 80u);
  EXPECT_EQ(Px[12] >> 24, 0xFFu);  // row 3 keeps the scaler's alpha
}

// Compressed capture buffers go through the builder's own decoder, which stays while codec and
// geometry stay, and is made again when either changes; the decoded picture is in the texture
// (and in the build folder).
TEST(FrameVideoTexture, CompressedCaptureDecodesAndReusesItsDecoder) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  const std::vector<uint8_t> Blue = Jpeg("frame-blue.jpg", "color=c=0x3366CC:size=64x48");
  const std::vector<uint8_t> Pattern = Jpeg("frame-testsrc.jpg", "testsrc=size=320x240:rate=25");
  ASSERT_FALSE(Blue.empty());
  ASSERT_FALSE(Pattern.empty());
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
  TkvFPVRDecodeData D;
  D.ColorSpace = vfMJPG;
  Ref<IkvTexture> T;
  B->DecodeFeedBuffer(Blue.data(), 0, int32_t(Blue.size()), C, D, T);
  ASSERT_NE(T, nullptr);
  ASSERT_NE(B->CodecCtx(), nullptr);
  EXPECT_EQ(D.Width, 64);
  EXPECT_EQ(D.Height, 48);
  EXPECT_TRUE(Near(ReadTexture(T)[24 * 64 + 32], 0xFF3366CC, 6)) << Hex(ReadTexture(T)[24 * 64 + 32]);

  // Same codec and geometry: the same decoder (marked through its context).
  int Marker = 0;
  B->CodecCtx()->CodecCtx()->opaque = &Marker;
  B->DecodeFeedBuffer(Blue.data(), 0, int32_t(Blue.size()), C, D, T);
  ASSERT_NE(B->CodecCtx(), nullptr);
  EXPECT_EQ(B->CodecCtx()->CodecCtx()->opaque, &Marker);

  // Another width: a new decoder, which decodes the new picture.
  D.Width = 320;
  D.Height = 240;
  B->DecodeFeedBuffer(Pattern.data(), 0, int32_t(Pattern.size()), C, D, T);
  ASSERT_NE(B->CodecCtx(), nullptr);
  EXPECT_NE(B->CodecCtx()->CodecCtx()->opaque, &Marker);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetWidth(), 320u);
  T->SaveToFile(UTF8ToUTF16(OutputPath("frame-video-mjpeg.png")));

  // A buffer that does not decode leaves the texture as it was.
  std::vector<uint8_t> Junk(100, 0x5A);
  Ref<IkvTexture> Before = T;
  B->DecodeFeedBuffer(Junk.data(), 0, int32_t(Junk.size()), C, D, T);
  EXPECT_EQ(T, Before);
}

}  // namespace
