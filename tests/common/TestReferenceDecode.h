// Test support: FFmpeg's own decode of a file's video stream, the reference that the player's
// pictures are compared with. Every picture comes in presentation order with its span in the
// player's times (microseconds from the file's start time) and converted to BGRA the way the
// ffmpeg command converts by default (libswscale, bicubic, the frame's own colour details).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace lmrtest {

struct TFrameFree {
  void operator()(AVFrame* F) const { av_frame_free(&F); }
};
using TAVFramePtr = std::unique_ptr<AVFrame, TFrameFree>;

struct TReferencePicture {
  int64_t Start = 0;     // the player's time of the picture
  int64_t Duration = 0;  // its packet's duration, else one frame of the stream's rate
  TAVFramePtr Frame;
};

// The picture as FFmpeg's scaler gives it by default, 0xAARRGGBB a pixel (as textures read back).
inline std::vector<uint32_t> ReferenceBGRA(const AVFrame* F) {
  std::vector<uint32_t> Px(size_t(F->width) * size_t(F->height));
  SwsContext* Sws = sws_getContext(F->width, F->height, AVPixelFormat(F->format), F->width, F->height, AV_PIX_FMT_BGRA,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!Sws) return {};
  const int* Coefs = sws_getCoefficients(F->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : F->colorspace);
  const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(AVPixelFormat(F->format));
  const bool Rgb = Desc && (Desc->flags & AV_PIX_FMT_FLAG_RGB);
  const int SrcFull = Rgb || F->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(Sws, Coefs, SrcFull, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  uint8_t* Dst[4] = {reinterpret_cast<uint8_t*>(Px.data()), nullptr, nullptr, nullptr};
  int DstPitch[4] = {F->width * 4, 0, 0, 0};
  sws_scale(Sws, F->data, F->linesize, 0, F->height, Dst, DstPitch);
  sws_freeContext(Sws);
  return Px;
}

// Every picture of the file's first video stream; empty when it cannot be decoded.
inline std::vector<TReferencePicture> DecodeReference(const std::string& Path) {
  std::vector<TReferencePicture> Out;
  AVFormatContext* Fmt = nullptr;
  if (avformat_open_input(&Fmt, Path.c_str(), nullptr, nullptr) < 0) return Out;
  AVCodecContext* Ctx = nullptr;
  AVPacket* Pkt = av_packet_alloc();
  const int Index = avformat_find_stream_info(Fmt, nullptr) >= 0
                        ? av_find_best_stream(Fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  if (Index >= 0 && Pkt) {
    const AVStream* S = Fmt->streams[Index];
    const AVCodec* Codec = avcodec_find_decoder(S->codecpar->codec_id);
    Ctx = Codec ? avcodec_alloc_context3(Codec) : nullptr;
    if (Ctx && avcodec_parameters_to_context(Ctx, S->codecpar) >= 0 && avcodec_open2(Ctx, Codec, nullptr) >= 0) {
      const int64_t Offset = Fmt->start_time == AV_NOPTS_VALUE ? 0 : Fmt->start_time;
      const AVRational Rate = S->r_frame_rate.den ? S->r_frame_rate : S->avg_frame_rate;
      const int64_t FrameUS = Rate.num ? av_rescale(AV_TIME_BASE, Rate.den, Rate.num) : 40000;
      const auto Take = [&] {
        for (;;) {
          TAVFramePtr F(av_frame_alloc());
          if (avcodec_receive_frame(Ctx, F.get()) < 0) return;
          TReferencePicture P;
          const int64_t T = F->pts != AV_NOPTS_VALUE ? F->pts : F->best_effort_timestamp;
          P.Start = av_rescale_q(T, S->time_base, AV_TIME_BASE_Q) - Offset;
          P.Duration = F->pkt_duration > 0 ? av_rescale_q(F->pkt_duration, S->time_base, AV_TIME_BASE_Q) : FrameUS;
          P.Frame = std::move(F);
          Out.push_back(std::move(P));
        }
      };
      while (av_read_frame(Fmt, Pkt) >= 0) {
        if (Pkt->stream_index == Index) avcodec_send_packet(Ctx, Pkt);
        av_packet_unref(Pkt);
        Take();
      }
      avcodec_send_packet(Ctx, nullptr);
      Take();
    }
  }
  avcodec_free_context(&Ctx);
  av_packet_free(&Pkt);
  avformat_close_input(&Fmt);
  return Out;
}

// The mean absolute difference of two pictures of the same size, per channel (blue, green, red,
// alpha), and the largest.
struct TPictureDiff {
  double Mean[4] = {0, 0, 0, 0};
  int Max[4] = {0, 0, 0, 0};
};

inline TPictureDiff ComparePictures(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  TPictureDiff D;
  if (A.size() != B.size() || A.empty()) {
    for (int C = 0; C < 4; ++C) D.Mean[C] = D.Max[C] = 255;
    return D;
  }
  double Sum[4] = {0, 0, 0, 0};
  for (size_t I = 0; I < A.size(); ++I)
    for (int C = 0; C < 4; ++C) {
      const int V = std::abs(int((A[I] >> (8 * C)) & 0xFF) - int((B[I] >> (8 * C)) & 0xFF));
      Sum[C] += V;
      if (V > D.Max[C]) D.Max[C] = V;
    }
  for (int C = 0; C < 4; ++C) D.Mean[C] = Sum[C] / double(A.size());
  return D;
}

}  // namespace lmrtest
