// Poster frames: BitmapFromMediaFile at a fixed position of five seconds of 1080p30 H.264
// (written once by the ffmpeg command into the build folder), beside a bare FFmpeg loop that
// does the same work per call: open the file, seek to the position, decode one picture and
// sws_scale it to BGRA. Prints the ratio of the medians over the repetitions at the end (target:
// at most 1.3).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"

namespace {

constexpr int64_t PositionUs = 2500000;

const std::string& FilePath() {
  static const std::string Path = [] {
    TkvFFmpegDependecies::Load();
    return lmrtest::Bench1080p30File();
  }();
  return Path;
}

// The mean time of a call in each repetition of a case.
std::map<std::string, std::vector<double>>& Means() {
  static std::map<std::string, std::vector<double>> M;
  return M;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

void BM_BitmapFromMediaFile(benchmark::State& State) {
  const String File = UTF8ToUTF16(FilePath());
  int64_t N = 0;
  const auto T0 = std::chrono::steady_clock::now();
  for (auto _ : State) {
    TkvBitmap B;
    if (!BitmapFromMediaFile(File, PositionUs * 10, &B, acmAuto, nullptr) || B.Width() != 1920)
      State.SkipWithError("no frame");
    ++N;
  }
  // The first pass of one call only sizes the run.
  if (N > 1) Means()["poster"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count() / double(N));
}

// One picture at the position, as BGRA, with nothing but FFmpeg.
bool RawGrab(const std::string& Path, std::vector<uint8_t>& Out) {
  AVFormatContext* Fmt = nullptr;
  if (avformat_open_input(&Fmt, Path.c_str(), nullptr, nullptr) < 0) return false;
  bool Ok = false;
  AVCodecContext* Ctx = nullptr;
  AVPacket* Pkt = av_packet_alloc();
  AVFrame* F = av_frame_alloc();
  SwsContext* Sws = nullptr;
  do {
    if (avformat_find_stream_info(Fmt, nullptr) < 0) break;
    const AVCodec* Codec = nullptr;
    const int S = av_find_best_stream(Fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &Codec, 0);
    if (S < 0) break;
    Ctx = avcodec_alloc_context3(Codec);
    avcodec_parameters_to_context(Ctx, Fmt->streams[S]->codecpar);
    if (avcodec_open2(Ctx, Codec, nullptr) < 0) break;
    if (avformat_seek_file(Fmt, -1, INT64_MIN, PositionUs, PositionUs, 0) < 0) break;
    bool Got = false;
    while (!Got && av_read_frame(Fmt, Pkt) >= 0) {
      if (Pkt->stream_index == S && avcodec_send_packet(Ctx, Pkt) >= 0) Got = avcodec_receive_frame(Ctx, F) == 0;
      av_packet_unref(Pkt);
    }
    if (!Got) {
      avcodec_send_packet(Ctx, nullptr);
      Got = avcodec_receive_frame(Ctx, F) == 0;
    }
    if (!Got) break;
    Sws = sws_getContext(F->width, F->height, AVPixelFormat(F->format), F->width, F->height, AV_PIX_FMT_BGRA,
                         SWS_BICUBLIN, nullptr, nullptr, nullptr);
    Out.resize(size_t(F->width) * size_t(F->height) * 4);
    uint8_t* Dst[1] = {Out.data()};
    int DstStride[1] = {F->width * 4};
    Ok = Sws && sws_scale(Sws, F->data, F->linesize, 0, F->height, Dst, DstStride) == F->height;
  } while (false);
  sws_freeContext(Sws);
  av_frame_free(&F);
  av_packet_free(&Pkt);
  avcodec_free_context(&Ctx);
  avformat_close_input(&Fmt);
  return Ok;
}

void BM_RawSeekDecodeScale(benchmark::State& State) {
  const std::string& Path = FilePath();
  std::vector<uint8_t> Out;
  int64_t N = 0;
  const auto T0 = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!RawGrab(Path, Out)) State.SkipWithError("no frame");
    ++N;
  }
  // The first pass of one call only sizes the run.
  if (N > 1) Means()["raw"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count() / double(N));
}

BENCHMARK(BM_BitmapFromMediaFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSeekDecodeScale)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Means().count("poster") && Means().count("raw")) {
    // The median over the repetitions (--benchmark_repetitions): on a shared machine a single
    // run says little.
    const double Poster = Median(Means()["poster"]), Raw = Median(Means()["raw"]);
    std::printf("poster frame: %.2f ms, raw FFmpeg: %.2f ms, ratio %.2f (target <= 1.3; median of %zu runs)\n",
                Poster * 1e3, Raw * 1e3, Poster / Raw, std::min(Means()["poster"].size(), Means()["raw"].size()));
  }
  return 0;
}
