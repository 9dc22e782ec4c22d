// Every packet of the authored disc's title set 2, split at packs into three VOB files (100,
// 100 and the rest), demuxed through the VOB decoder's custom input beside FFmpeg's own
// concat protocol over the same files; each run opens the input, reads its stream
// information and then every packet. Prints sectors per second of the best runs and their
// ratio at the end (target: at most 1.2).
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/common/TestDVDDisc.h"
#include "../tests/common/TestRoot.h"
#include "KV.FFmpeg.Decoder.VOB.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;

// Owns the three files on disk: the constructor writes them and the destructor deletes the folder.
// If the source is too short, Files stays empty, which both benchmarks test before they run.
struct TSplitSet {
  std::string Folder;
  std::vector<std::string> Files;
  int64_t Sectors = 0;

  TSplitSet() {
    const std::string Packs = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
    // At least 201 sectors (411,648 bytes) are needed so that the third file holds one or more.
    // Returning here leaves Folder empty, so the destructor removes nothing.
    if (Packs.size() < 201 * 2048) return;
    Folder = (fs::temp_directory_path() / ("lmr-vobdecoder-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(Folder);
    // Offsets are multiples of 2048, so no sector straddles two files; 250 sectors would give 100,
    // 100 and 50.
    const size_t Cuts[] = {0, 100 * 2048, 200 * 2048, Packs.size()};
    for (int F = 0; F < 3; ++F) {
      Files.push_back(Folder + "/VTS_02_" + std::to_string(F + 1) + ".VOB");
      lmrtest::WriteFileBytes(Files.back(), Packs.substr(Cuts[F], Cuts[F + 1] - Cuts[F]));
    }
    Sectors = int64_t(Packs.size() / 2048);
  }
  ~TSplitSet() {
    // With an error code, a failed removal is ignored instead of thrown, since an exception
    // leaving a destructor ends the program.
    std::error_code Ignored;
    if (!Folder.empty()) fs::remove_all(Folder, Ignored);
  }
};

TSplitSet& Set() {
  static TSplitSet S;
  return S;
}

// Best seconds per run, written by Run; zero means that benchmark never got as far as timing.
double GMinOurs = 0, GMinConcat = 0;

// Times each call of Fn itself and keeps the shortest in Min, next to the library's own timing. Fn
// returns false when its input fails to open, which ends the benchmark with an error.
template <class TFn>
void Run(benchmark::State& S, double& Min, TFn Fn) {
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    if (!Fn()) return S.SkipWithError("the input did not open");
    const auto T1 = std::chrono::steady_clock::now();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
  // Items are sectors, so the library's items per second reads as sectors per second.
  S.SetItemsProcessed(int64_t(S.iterations()) * Set().Sectors);
}

void BM_VOBDecoder_CustomInput(benchmark::State& S) {
  TSplitSet& P = Set();
  if (P.Files.empty()) return S.SkipWithError("the authored disc is missing");
  AVPacket* Packet = av_packet_alloc();
  int64_t Packets = 0;
  Run(S, GMinOurs, [&] {
    auto D = TkvFFmpegVOBDecoder::Open(UTF8ToUTF16(P.Files[0]));
    if (!D) return false;
    while (D->ReadFrame(Packet) >= 0) {
      ++Packets;
      // The one packet is reused for every read, so its data has to be released each time.
      av_packet_unref(Packet);
    }
    return true;
  });
  benchmark::DoNotOptimize(Packets);
  av_packet_free(&Packet);
}

void BM_VOBDecoder_ConcatProtocol(benchmark::State& S) {
  TSplitSet& P = Set();
  if (P.Files.empty()) return S.SkipWithError("the authored disc is missing");
  std::string Url = "concat:";
  // Joins the paths with a bar between them, as in concat:a|b|c.
  for (size_t I = 0; I < P.Files.size(); ++I) Url += (I ? "|" : "") + P.Files[I];
  AVPacket* Packet = av_packet_alloc();
  int64_t Packets = 0;
  Run(S, GMinConcat, [&] {
    AVFormatContext* Ctx = nullptr;
    // Naming the format spares FFmpeg from guessing it. A failed open leaves no context to close.
    if (avformat_open_input(&Ctx, Url.c_str(), av_find_input_format("mpeg"), nullptr) != 0) return false;
    avformat_find_stream_info(Ctx, nullptr);
    while (av_read_frame(Ctx, Packet) >= 0) {
      ++Packets;
      av_packet_unref(Packet);
    }
    avformat_close_input(&Ctx);
    return true;
  });
  benchmark::DoNotOptimize(Packets);
  av_packet_free(&Packet);
}

// A fixed count gives both sides the same 30 chances at a best run.
BENCHMARK(BM_VOBDecoder_CustomInput)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_VOBDecoder_ConcatProtocol)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!TkvFFmpegDependecies::Load()) return 1;
  // Writes the files now, so that this work stays out of the timed runs.
  Set();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double Sectors = double(Set().Sectors);
  // A benchmark filtered out on the command line leaves its zero, and no ratio is printed. The
  // ratio divides times: 12 ms against 10 ms gives 1.20, so above 1 the custom input is slower.
  if (GMinOurs > 0 && GMinConcat > 0)
    std::printf(
        "custom input %.0f sectors/s   concat protocol %.0f sectors/s   ratio %.2f (best runs over %.0f sectors)\n",
        Sectors / GMinOurs, Sectors / GMinConcat, GMinOurs / GMinConcat, Sectors);
  return 0;
}
