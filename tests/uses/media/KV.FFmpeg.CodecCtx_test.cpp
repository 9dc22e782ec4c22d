/*
 * Checks how FFmpeg stream codecs are opened and fed, from fixture files to the last drained
 * frame. DecodeStream is the common path: it reads packets, resends one when a waiting frame came
 * out first, and drains at the end. Hardware is tested through a seam whose hooks replace device
 * creation and codec opening, so no real device is needed for those cases. The libraries must be
 * loaded before a codec can open, which the fixture sees to before each test. One test starts this
 * program again in another folder, because the switch it checks is looked up where the process
 * starts.
 */
#include "KV.FFmpeg.CodecCtx.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Types.h"
#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestFramePicture.h"
#include "TestMediaFiles.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

class FFmpegCodec : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }
  // The hooks hold references to a test's local variables, so they must not stay installed after
  // the test, even one that stopped early.
  void TearDown() override { TkvFFmpegStreamCodec::SetHWSeam({}); }
};

// Each call opens the file anew, so a second decoder reads from the first packet again.
std::unique_ptr<TkvFFmpegDecoder> OpenFixture(const char* Name) {
  return TkvFFmpegDecoder::Open(UTF8ToUTF16(lmrtest::MediaFixture(Name)));
}

// What decoding one stream to its end gave.
struct TDecodeRun {
  int Packets = 0;
  int Frames = 0;
  int Waiting = 0;  // results of 0 with a frame: it came out before the packet was sent
  int Errors = 0;
  int LastResult = 0;
};

// Feeds every packet of the stream Index into Codec, sending a packet again while a waiting frame
// came out instead, then drains with empty packets until the end of file. OnFrame sees each frame.
TDecodeRun DecodeStream(TkvFFmpegDecoder& D, int Index, TkvFFmpegStreamCodec& Codec,
                        const std::function<void(const AVFrame*, int)>& OnFrame = {}) {
  TDecodeRun R;
  AVPacket* P = av_packet_alloc();
  auto Feed = [&](AVPacket* Packet) {
    // The bound keeps a codec that hands out frames without taking the packet from looping
    // forever.
    for (int Guard = 0; Guard < 1000; ++Guard) {
      int32_t Got = 0;
      const int Rc = Codec.DecodePacket(Packet, &Got);
      if (Got) {
        // The frame's number is passed before it is counted, so the first frame is number 0.
        if (OnFrame) OnFrame(Codec.pOutFrame, R.Frames);
        ++R.Frames;
      }
      // A result of 0 together with a frame means that the packet was not taken yet. Going on to
      // the next packet here would lose it, so the same one is sent again.
      if (Rc == 0 && Got) {
        ++R.Waiting;
        continue;
      }
      R.LastResult = Rc;
      // The end of file is the normal end of a drain and does not count as an error.
      if (Rc < 0 && Rc != AVERROR_EOF) ++R.Errors;
      return Rc;
    }
    return -1;
  };
  while (D.ReadFrame(P) >= 0) {
    if (P->stream_index == Index) {
      ++R.Packets;
      Feed(P);
    }
    // Packets of other streams are released too, since ReadFrame fills the same packet again.
    av_packet_unref(P);
  }
  // A packet without data is what tells the codec to drain the frames it still holds.
  av_packet_unref(P);
  for (int Guard = 0; Guard < 1000 && Feed(P) != AVERROR_EOF; ++Guard) {
  }
  av_packet_free(&P);
  return R;
}

TEST_F(FFmpegCodec, EveryFrameOfEveryFixtureDecodes) {
  for (const auto& F : lmrtest::MediaFixtures()) {
    SCOPED_TRACE(F.Name);
    auto Probe = OpenFixture(F.Name);
    ASSERT_TRUE(Probe);
    for (int Index = 0; Index < Probe->StreamCount(); ++Index) {
      // The stream belongs to Probe, which therefore stays open while D reads the packets from a
      // second copy of the file.
      const AVStream* S = Probe->GetStream(Index);
      SCOPED_TRACE(avcodec_get_name(S->codecpar->codec_id));
      auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec(S);
      ASSERT_TRUE(Codec);
      EXPECT_EQ(Codec->CodecID(), S->codecpar->codec_id);
      // A hardware format of -1 stands for decoding in software, and then there must be no device
      // context either.
      if (Codec->hwFormat() == -1) {
        EXPECT_EQ(Codec->hwCtx(), nullptr);
      }
      auto D = OpenFixture(F.Name);  // reads from the start again
      const bool Video = S->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
      const TDecodeRun R = DecodeStream(*D, Index, *Codec, [&](const AVFrame* Frame, int) {
        EXPECT_GT(Video ? Frame->width : Frame->nb_samples, 0);
      });
      EXPECT_EQ(R.Errors, 0);
      EXPECT_EQ(R.LastResult, AVERROR_EOF) << "the drain ends at the end of file";
      if (Video) {
        EXPECT_EQ(R.Frames, R.Packets) << "one picture per packet";
        // Again, to write the middle picture.
        const int Middle = R.Frames / 2;
        auto D2 = OpenFixture(F.Name);
        // The codec that has just reached its end of file is used again with a fresh reader, and
        // must give as many frames as before.
        EXPECT_EQ(DecodeStream(*D2, Index, *Codec,
                               [&](const AVFrame* Frame, int N) {
                                 if (N == Middle) lmrtest::SaveFramePicture(Frame, std::string("decode-") + F.Name + ".png");
                               })
                      .Frames,
                  R.Frames)
            << "a drained codec decodes again";
      } else {
        // Audio may end up to two frames short: 40 packets must give at least 38. For a stream of
        // two packets that limit is 0, so the next check asks for at least one frame.
        EXPECT_GE(R.Frames, R.Packets - 2);
        EXPECT_GT(R.Frames, 0);
      }
    }
  }
}

// The device types a codec asked the seam for, by FFmpeg's numbers.
std::vector<int32_t> DevicesTried(const std::function<std::unique_ptr<TkvFFmpegStreamCodec>()>& Open, bool& Opened) {
  std::vector<int32_t> Tried;
  // The hook notes the type and reports that there is no such device, which makes the codec go on
  // to its next choice.
  TkvFFmpegStreamCodec::SetHWSeam({[&](AVBufferRef**, int32_t Type) {
                                     Tried.push_back(Type);
                                     return AVERROR(ENODEV);
                                   },
                                   {}});
  auto Codec = Open();
  // True only when a codec came out and it works in software.
  Opened = Codec && Codec->hwFormat() == -1 && !Codec->hwCtx();
  TkvFFmpegStreamCodec::SetHWSeam({});
  return Tried;
}

TEST_F(FFmpegCodec, HardwareIsTriedWhereTheDecoderOffersItThenSoftware) {
  struct TCase {
    int32_t CodecID;
    std::vector<int32_t> Tried;
  };
  // The order inside each list counts: VA-API is asked for first, then VDPAU.
  const TCase Cases[] = {
      {AV_CODEC_ID_H264, {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU}},
      {AV_CODEC_ID_MPEG2VIDEO, {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU}},
      {AV_CODEC_ID_MPEG1VIDEO, {AV_HWDEVICE_TYPE_VDPAU}},  // no VA-API configuration
      {AV_CODEC_ID_VP9, {}},                               // never for VP8 and VP9
      {AV_CODEC_ID_VP8, {}},
      {AV_CODEC_ID_WMV2, {}},  // no hardware configuration
      {AV_CODEC_ID_AAC, {}},
  };
  for (const TCase& C : Cases) {
    bool Opened = false;
    // Opened for pictures of a size: some decoders (WMV2) open only with one.
    const auto Params = TkvFFmpegCodecVideoParams::Create(160, 120, -1);
    EXPECT_EQ(DevicesTried([&] { return TkvFFmpegStreamCodec::OpenStreamCodec2(C.CodecID, Params, {}); }, Opened),
              C.Tried)
        << avcodec_get_name(static_cast<AVCodecID>(C.CodecID));
    EXPECT_TRUE(Opened) << "in software";
  }
  // Without a seam: the machine's own devices, none of which may be there.
  auto D = OpenFixture("h264_aac.mp4");
  // Whether this opens in hardware or software depends on the machine, but the 25 pictures must
  // come out either way.
  auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec(D->ActiveVideoStream());
  ASSERT_TRUE(Codec);
  EXPECT_EQ(DecodeStream(*D, D->ActiveVideoStream()->index, *Codec).Frames, 25);
}

TEST_F(FFmpegCodec, AFailedHardwareOpenIsRetriedInSoftwareWithTheSameExtraData) {
  auto D = OpenFixture("h264_aac.mp4");
  ASSERT_TRUE(D);
  const AVStream* S = D->ActiveVideoStream();
  const std::vector<uint8_t> Extra(S->codecpar->extradata, S->codecpar->extradata + S->codecpar->extradata_size);
  ASSERT_FALSE(Extra.empty());
  struct TOpen {
    bool WithDevice;
    std::vector<uint8_t> Extra;
  };
  std::vector<TOpen> Opens;
  // The first hook makes a device context that is allocated but not initialised, enough to be
  // attached to the codec. The second notes each open, fails it with an I/O error while a device
  // is attached, and otherwise calls the real function.
  TkvFFmpegStreamCodec::SetHWSeam(
      {[](AVBufferRef** Device, int32_t Type) {
         *Device = av_hwdevice_ctx_alloc(static_cast<AVHWDeviceType>(Type));
         return *Device ? 0 : AVERROR(ENOMEM);
       },
       [&](AVCodecContext* Ctx, const AVCodec* Codec, AVDictionary** Options) {
         Opens.push_back({Ctx->hw_device_ctx != nullptr, {Ctx->extradata, Ctx->extradata + Ctx->extradata_size}});
         return Ctx->hw_device_ctx ? AVERROR(EIO) : avcodec_open2(Ctx, Codec, Options);
       }});
  auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec2(
      AV_CODEC_ID_H264, TkvFFmpegCodecVideoParams::Create(S->codecpar->width, S->codecpar->height, -1), Extra);
  ASSERT_TRUE(Codec);
  // One open with the device and one without: after the first failure the codec goes straight to
  // software and does not try to open with a second device type.
  ASSERT_EQ(Opens.size(), 2u);
  EXPECT_TRUE(Opens[0].WithDevice);
  EXPECT_FALSE(Opens[1].WithDevice);
  // The extra data has to be given to the second context as well; H.264 in MP4 keeps its parameter
  // sets there and cannot be decoded without them.
  EXPECT_EQ(Opens[0].Extra, Extra);
  EXPECT_EQ(Opens[1].Extra, Extra);
  EXPECT_EQ(Codec->hwFormat(), -1);
  EXPECT_EQ(Codec->hwCtx(), nullptr);
  EXPECT_EQ(Codec->CodecCtx()->width, S->codecpar->width);
  const TDecodeRun R = DecodeStream(*D, S->index, *Codec);
  EXPECT_EQ(R.Frames, 25);
  EXPECT_EQ(R.Errors, 0);
}

TEST_F(FFmpegCodec, AWaitingFrameComesOutBeforeTheNextPacketIsSent) {
  auto D = OpenFixture("mpeg2_mp2.ts");  // B-frames: the decoder holds pictures back
  ASSERT_TRUE(D);
  const AVStream* S = D->ActiveVideoStream();
  auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec(S);
  ASSERT_TRUE(Codec);
  const TDecodeRun R = DecodeStream(*D, S->index, *Codec);
  // Without at least one waiting frame, the equal counts below would say nothing about the
  // resending.
  EXPECT_GT(R.Waiting, 0);
  EXPECT_EQ(R.Frames, R.Packets) << "no waiting frame lost, none twice";
}

TEST_F(FFmpegCodec, AnEmptySubtitlePacketGivesTheEndOfFile) {
  auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec(AV_CODEC_ID_SUBRIP);
  ASSERT_TRUE(Codec);
  AVPacket* P = av_packet_alloc();
  AVSubtitle Sub{};
  // Starting from -1 shows that the call itself writes the 0.
  int32_t Got = -1;
  EXPECT_EQ(Codec->DecodeSubtitlePacket(P, &Sub, &Got), AVERROR_EOF);
  EXPECT_EQ(Got, 0);
  static const char Text[] = "Grace and peace";
  // The packet holds the 15 letters and spaces without the closing null, and the decoder must
  // report all 15 bytes as used.
  ASSERT_EQ(av_new_packet(P, sizeof Text - 1), 0);
  std::memcpy(P->data, Text, sizeof Text - 1);
  P->pts = 0;
  P->duration = 1000;
  EXPECT_EQ(Codec->DecodeSubtitlePacket(P, &Sub, &Got), P->size);
  EXPECT_EQ(Got, 1);
  // The subtitle's rectangles were allocated by the decoder and are the caller's to free.
  avsubtitle_free(&Sub);
  av_packet_free(&P);
}

TEST_F(FFmpegCodec, NothingOpensWhileTheLibrariesAreNotLoaded) {
  // Opened before the unload, so that the calls below get a real stream and fail only because the
  // libraries are not loaded.
  auto D = OpenFixture("h264_aac.mp4");
  TkvFFmpegDependecies::Unload();
  EXPECT_FALSE(TkvFFmpegStreamCodec::OpenStreamCodec(D->ActiveVideoStream()));
  EXPECT_FALSE(TkvFFmpegStreamCodec::OpenStreamCodec(AV_CODEC_ID_H264));
  EXPECT_FALSE(TkvFFmpegStreamCodec::OpenStreamCodec2(AV_CODEC_ID_H264, {}, {}));
  // Loaded again so that the last check fails for want of a decoder and not of the libraries.
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  EXPECT_FALSE(TkvFFmpegStreamCodec::OpenStreamCodec(AV_CODEC_ID_NONE)) << "no decoder";
}

TEST_F(FFmpegCodec, VideoParamsApplyAndMatch) {
  const TkvFFmpegCodecVideoParams Empty;
  EXPECT_TRUE(Empty.IsEmpty());
  // A pixel format alone makes the parameters count as set, even with a size of 0 by 0.
  EXPECT_FALSE(TkvFFmpegCodecVideoParams::Create(0, 0, AV_PIX_FMT_YUV420P).IsEmpty());
  AVCodecContext* Ctx = avcodec_alloc_context3(nullptr);
  ASSERT_TRUE(Ctx);
  TkvFFmpegCodecVideoParams::Create(320, 240, -1).ApplyTo(Ctx);
  EXPECT_EQ(Ctx->width, 320);
  EXPECT_EQ(Ctx->height, 240);
  EXPECT_EQ(Ctx->pix_fmt, AV_PIX_FMT_NONE) << "any leaves the format";
  TkvFFmpegCodecVideoParams::Create(320, 240, AV_PIX_FMT_YUV420P).ApplyTo(Ctx);
  EXPECT_EQ(Ctx->pix_fmt, AV_PIX_FMT_YUV420P);
  struct TCase {
    TkvFFmpegCodecVideoParams P;
    bool Matches;
  };
  // The context is now 320 by 240 in YUV420P. A format of -1 matches any format, but the size has
  // to be equal: 200 lines do not match 240.
  const TCase Cases[] = {
      {{320, 240, -1}, true},
      {{320, 240, AV_PIX_FMT_YUV420P}, true},
      {{320, 240, AV_PIX_FMT_NV12}, false},
      {{320, 200, -1}, false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.P.Matches(Ctx), C.Matches) << C.P.Width << "x" << C.P.Height;
  avcodec_free_context(&Ctx);
}

// Runs in a process of its own, started by the test below in a folder it chose: whether the
// codec asks for a device there must be what LMR_CODEC_CHILD_EXPECTS says.
TEST_F(FFmpegCodec, DISABLED_ChildAsksForADeviceAsExpected) {
  const char* Expect = std::getenv("LMR_CODEC_CHILD_EXPECTS");
  if (!Expect) GTEST_SKIP() << "started by DisableHwaccelInTheStartFolderTurnsHardwareOff";
  bool Opened = false;
  const auto Tried = DevicesTried([] { return TkvFFmpegStreamCodec::OpenStreamCodec(AV_CODEC_ID_H264); }, Opened);
  EXPECT_TRUE(Opened);
  // "1" expects that at least one device was asked for, "0" that none was; the line below checks
  // the switch itself the other way round.
  EXPECT_EQ(!Tried.empty(), std::strcmp(Expect, "1") == 0);
  EXPECT_EQ(DisableHWAccel(), std::strcmp(Expect, "0") == 0);
}

TEST_F(FFmpegCodec, DisableHwaccelInTheStartFolderTurnsHardwareOff) {
  // The link gives the program's full path, which still works after the child has changed its
  // folder.
  const std::string Exe = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const bool WithFile : {true, false}) {
    const std::string Dir = lmrtest::MakeTempDir("hwaccel");
    if (WithFile) lmrtest::WriteFileBytes(Dir + "/disable_hwaccel", "");
    const int Rc = lmrtest::RunChild([&] {
      if (chdir(Dir.c_str()) != 0) return 90;
      // Set before the program is replaced, so that the new one inherits it. Without the variable
      // the child test would be skipped, and a skipped test also exits with 0.
      setenv("LMR_CODEC_CHILD_EXPECTS", WithFile ? "0" : "1", 1);
      execl(Exe.c_str(), Exe.c_str(), "--gtest_filter=FFmpegCodec.DISABLED_ChildAsksForADeviceAsExpected",
            "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
      // execl returns only when it fails, so 91 means that the program did not start and 90 that
      // the folder could not be entered.
      return 91;
    });
    EXPECT_EQ(Rc, 0) << (WithFile ? "with" : "without") << " disable_hwaccel";
  }
}

}  // namespace
