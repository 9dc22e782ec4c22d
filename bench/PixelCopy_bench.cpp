// A full-frame 1920 × 1080 BGRA → RGBA conversion through CopyBitmapData (the scaler,
// point filter, a scaling context made per call) beside a plain loop that exchanges red
// and blue of each pixel. Prints the ratio at the end (target: at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KV.BitmapTypes.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct TFrames {
  std::vector<uint32_t> Src, Dst;
  TFrames() : Src(size_t(W) * H), Dst(size_t(W) * H) {
    uint32_t X = 12345;
    for (uint32_t& P : Src) P = (X = X * 1664525u + 1013904223u);
  }
};

TFrames& Frames() {
  static TFrames F;
  return F;
}

double GMinOurs = 0, GMinLoop = 0;

template <class TFn>
void Run(benchmark::State& S, double& Min, TFn Fn) {
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    Fn();
    const auto T1 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
  S.SetBytesProcessed(int64_t(S.iterations()) * W * H * 4);
}

void BM_CopyBitmapData_BGRA_to_RGBA(benchmark::State& S) {
  TFrames& F = Frames();
  const TkvBitmapData Src = TkvBitmapData::Create(F.Src.data(), W * 4, W, H, TPixelFormat::BGRA);
  const TkvBitmapData Dst = TkvBitmapData::Create(F.Dst.data(), W * 4, W, H, TPixelFormat::RGBA);
  Run(S, GMinOurs, [&] {
    if (!CopyBitmapData(Dst, Src, rqLow)) S.SkipWithError("copy failed");
  });
}

void BM_PlainLoop_BGRA_to_RGBA(benchmark::State& S) {
  TFrames& F = Frames();
  Run(S, GMinLoop, [&] {
    const uint32_t* __restrict In = F.Src.data();
    uint32_t* __restrict Out = F.Dst.data();
    for (size_t i = 0, N = F.Src.size(); i < N; ++i) {
      const uint32_t P = In[i];
      Out[i] = (P & 0xFF00FF00u) | ((P >> 16) & 0xFFu) | ((P & 0xFFu) << 16);
    }
  });
}

BENCHMARK(BM_CopyBitmapData_BGRA_to_RGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop_BGRA_to_RGBA)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Frames();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GMinOurs > 0 && GMinLoop > 0)
    std::printf("CopyBitmapData %.3f ms   plain loop %.3f ms   ratio %.2f (best runs)\n", GMinOurs * 1e3,
                GMinLoop * 1e3, GMinOurs / GMinLoop);
  return 0;
}
