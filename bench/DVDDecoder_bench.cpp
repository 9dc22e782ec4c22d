// The authored disc's title 2 decoded at full speed (every video frame decoded, none waited
// for) through the DVD decoder, which follows the disc's navigation from its menu into the
// title, beside the VOB decoder reading the same title set without navigation. Prints the
// frames per second of the best runs and their ratio at the end (target: at most 1.2).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/common/TestDVDDisc.h"
#include "KV.FFmpeg.Decoder.DVD.h"
#include "KV.FFmpeg.Decoder.VOB.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.SysUtils.h"

namespace {

double GMinDVD = 0, GMinVOB = 0;
int64_t GFramesDVD = 0, GFramesVOB = 0;

// Decodes the video packets it is given; counts the frames.
struct TVideo {
  AVCodecContext* Ctx = nullptr;
  AVFrame* Frame = av_frame_alloc();
  int64_t Frames = 0;
  explicit TVideo(const AVStream* S) {
    Ctx = avcodec_alloc_context3(avcodec_find_decoder(S->codecpar->codec_id));
    avcodec_parameters_to_context(Ctx, S->codecpar);
    avcodec_open2(Ctx, nullptr, nullptr);
  }
  // The frames decoded, the decoder drained.
  int64_t Finish() {
    avcodec_send_packet(Ctx, nullptr);
    Drain();
    return Frames;
  }
  ~TVideo() {
    av_frame_free(&Frame);
    avcodec_free_context(&Ctx);
  }
  void Feed(const AVPacket* P) {
    avcodec_send_packet(Ctx, P);
    Drain();
  }
  void Drain() {
    while (avcodec_receive_frame(Ctx, Frame) == 0) ++Frames;
  }
};

template <class TFn>
void Run(benchmark::State& S, double& Min, int64_t& Frames, TFn Fn) {
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    Frames = Fn();
    if (Frames <= 0) return S.SkipWithError("nothing was decoded");
    const auto T1 = std::chrono::steady_clock::now();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
  S.SetItemsProcessed(int64_t(S.iterations()) * Frames);
}

void BM_DVDDecoder_Title2(benchmark::State& S) {
  const String Name = UTF8ToUTF16(lmrtest::AuthoredVideoTS() + "VIDEO_TS.IFO");
  Run(S, GMinDVD, GFramesDVD, [&]() -> int64_t {
    auto D = TkvFFmpegDVDDecoder::Open(Name);
    if (!D || !D->DVDSetTitle(2)) return 0;
    AVPacket* P = av_packet_alloc();
    std::unique_ptr<TVideo> V;
    int64_t Total = 0;
    bool Entered = false;
    for (int64_t Guard = 0; Guard < 1000000; ++Guard) {
      const int32_t R = D->ReadFrame(P);
      if (R == TkvFFmpegDVDDecoder::kStateChangeCode) {
        // Answered as the decode thread does; a chain change opens the input afresh.
        TkvFFmpegDecoderStateChangeInfo Info;
        D->CheckState(Info);
        Info.StillTimeMS = 0;
        D->UpdateState(Info, nullptr, nullptr);
        if (Info.State == TkvFFmpegDVDDecoderStateChangeType::StateChanged && V) {
          Total += V->Finish();
          V.reset();
        }
        continue;
      }
      if (R < 0) break;
      const bool InTitle = D->VM()->State().Domain == dVTS;
      if (!InTitle && Entered) break;  // the title's "exit"
      Entered |= InTitle;
      const AVStream* Stream = D->FormatCtx()->streams[P->stream_index];
      if (InTitle && Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (!V) V = std::make_unique<TVideo>(Stream);
        V->Feed(P);
      }
      av_packet_unref(P);
    }
    av_packet_free(&P);
    if (V) Total += V->Finish();
    return Total;
  });
}

void BM_VOBDecoder_Title2(benchmark::State& S) {
  const String Name = UTF8ToUTF16(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
  Run(S, GMinVOB, GFramesVOB, [&]() -> int64_t {
    auto D = TkvFFmpegVOBDecoder::Open(Name);
    if (!D || !D->ActiveVideoStream()) return 0;
    AVPacket* P = av_packet_alloc();
    int64_t Frames = 0;
    {
      TVideo V(D->ActiveVideoStream());
      while (D->ReadFrame(P) >= 0) {
        if (P->stream_index == D->ActiveVideoStream()->index) V.Feed(P);
        av_packet_unref(P);
      }
      Frames = V.Finish();
    }
    av_packet_free(&P);
    return Frames;
  });
}

BENCHMARK(BM_DVDDecoder_Title2)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VOBDecoder_Title2)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!TkvFFmpegDependecies::Load()) return 1;
  lmrtest::AuthoredDVDDisc();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GMinDVD > 0 && GMinVOB > 0)
    std::printf("DVD decoder %.0f frames/s (%lld frames)   VOB decoder %.0f frames/s (%lld frames)   time ratio %.2f\n",
                double(GFramesDVD) / GMinDVD, static_cast<long long>(GFramesDVD), double(GFramesVOB) / GMinVOB,
                static_cast<long long>(GFramesVOB), (GMinDVD / double(GFramesDVD)) / (GMinVOB / double(GFramesVOB)));
  return 0;
}
