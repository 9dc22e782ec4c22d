// Ten seconds of 1080p H.264 (written once by the ffmpeg command into the build folder) decoded
// through TkvFFmpegStreamCodec::DecodePacket, beside a bare send/receive loop over the same
// packets with a decoder opened the same way (frame threading). Prints the ratio at the end
// (target: at most 1.05).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KV.FFmpeg.CodecCtx.h"
#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"

namespace {

struct TData {
  std::unique_ptr<TkvFFmpegDecoder> Decoder;
  AVStream* Stream = nullptr;
  std::vector<AVPacket*> Packets;

  TData() {
    TkvFFmpegDependecies::Load();
    const std::string Path = lmrtest::MediaFixtureDir() + "/bench-1080p-10s.mp4";
    if (!std::filesystem::exists(Path)) {
      const std::string Tmp = Path + ".tmp.mp4";
      lmrtest::RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-c:v", "libx264",
                          "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "mp4", Tmp});
      std::filesystem::rename(Tmp, Path);
    }
    Decoder = TkvFFmpegDecoder::Open(UTF8ToUTF16(Path));
    Stream = Decoder->ActiveVideoStream();
    AVPacket* P = av_packet_alloc();
    while (Decoder->ReadFrame(P) >= 0) {
      if (P->stream_index == Stream->index) Packets.push_back(av_packet_clone(P));
      av_packet_unref(P);
    }
    av_packet_free(&P);
  }
};

TData& Data() {
  static TData D;
  return D;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

void Record(benchmark::State& S, const char* Name, double Seconds) {
  if (S.iterations()) Means()[Name] = Seconds / static_cast<double>(S.iterations());
}

void BM_StreamCodec_DecodePacket(benchmark::State& S) {
  auto Codec = TkvFFmpegStreamCodec::OpenStreamCodec(Data().Stream);
  AVPacket* Empty = av_packet_alloc();
  double Total = 0;
  int Frames = 0;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    auto Feed = [&](AVPacket* P) {
      for (;;) {
        int32_t Got = 0;
        const int Rc = Codec->DecodePacket(P, &Got);
        if (Got) ++Frames;
        if (!(Rc == 0 && Got)) return Rc;
      }
    };
    for (AVPacket* P : Data().Packets) Feed(P);
    while (Feed(Empty) != AVERROR_EOF) {
    }
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  av_packet_free(&Empty);
  S.counters["frames"] = Frames / static_cast<double>(S.iterations());
  Record(S, "DecodePacket", Total);
}

void BM_Bare_SendReceive(benchmark::State& S) {
  const AVCodec* Dec = avcodec_find_decoder(Data().Stream->codecpar->codec_id);
  AVCodecContext* Ctx = avcodec_alloc_context3(Dec);
  avcodec_parameters_to_context(Ctx, Data().Stream->codecpar);
  AVDictionary* Options = nullptr;
  av_dict_set(&Options, "threads", "auto", 0);
  av_dict_set(&Options, "refcounted_frames", "1", 0);
  avcodec_open2(Ctx, Dec, &Options);
  av_dict_free(&Options);
  AVFrame* F = av_frame_alloc();
  double Total = 0;
  int Frames = 0;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    for (AVPacket* P : Data().Packets) {
      avcodec_send_packet(Ctx, P);
      while (avcodec_receive_frame(Ctx, F) == 0) ++Frames;
    }
    avcodec_send_packet(Ctx, nullptr);
    while (avcodec_receive_frame(Ctx, F) == 0) ++Frames;
    avcodec_flush_buffers(Ctx);
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  S.counters["frames"] = Frames / static_cast<double>(S.iterations());
  av_frame_free(&F);
  avcodec_free_context(&Ctx);
  Record(S, "send/receive", Total);
}

BENCHMARK(BM_Bare_SendReceive)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StreamCodec_DecodePacket)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();  // the file and its packets before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto O = Means().find("DecodePacket"), T = Means().find("send/receive");
  if (O != Means().end() && T != Means().end())
    std::printf("DecodePacket %8.1f ms   send/receive %8.1f ms   ratio %.3f\n", O->second * 1e3, T->second * 1e3,
                O->second / T->second);
  return 0;
}
