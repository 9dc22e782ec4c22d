// AssignWithViewPort of 1,000 quads (every one inside the view port, so every quad is
// clipped and written) beside a plain loop writing the same 4,000 vertices into a packed
// array. Prints the ratio of the best runs at the end (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "KV.ContextVertex.h"

namespace {

constexpr int32_t kQuads = 1000;

// One vertex of the plain loop's output: position, colour and two texture coordinate pairs, 12 + 4
// + 16 = 32 bytes with no padding.
struct TVertex {
  float X, Y, Z;
  uint32_t Color;
  float U0, V0, U1, V1;
};
static_assert(sizeof(TVertex) == 32);

// Built on the first call and kept for the whole run, so both benchmarks read the same vertices.
TkvVertexBuffer& Source() {
  static TkvVertexBuffer* S = [] {
    auto* B = new TkvVertexBuffer(TkvVertexBuffer::QuadFormat(), kQuads * 4);
    for (int32_t q = 0; q < kQuads; ++q) {
      // Forty quads to a row, 25 rows, with Y pointing up. The last quad, 999, is column 39, row
      // 24: X 0.38 to 0.395, Y -0.08 to -0.095, still inside kViewPort.
      const float X = float(q % 40) * 0.02f - 0.4f, Y = 0.4f - float(q / 40) * 0.02f;
      B->SetQuad(q * 4, TkvVectorRectF(X, Y, X + 0.015f, Y - 0.015f), TPointF(0, 0), TPointF(1, 1));
    }
    return B;
  }();
  return *S;
}

const TkvVectorRectF kViewPort(-0.5f, 0.5f, 0.5f, -0.5f);

// Best times in seconds; zero means that benchmark has not run.
double GMinOurs = 0, GMinLoop = 0;

template <class TFn>
void Run(benchmark::State& S, double& Min, TFn Fn) {
  // Starts afresh on each call, since the library may call a benchmark several times while it
  // settles the iteration count.
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    Fn();
    const auto T1 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
}

void BM_AssignWithViewPort_1000(benchmark::State& S) {
  TkvVertexBuffer Out(TkvVertexBuffer::QuadFormat(), 0);
  Run(S, GMinOurs, [&] {
    Out.AssignWithViewPort(Source(), kViewPort);
    benchmark::DoNotOptimize(Out.Buffer());
  });
}

void BM_PlainLoop_1000(benchmark::State& S) {
  const TkvVertexBuffer& Src = Source();
  // Allocated before the timing, so the loop is charged for its writes alone.
  std::vector<TVertex> Out(size_t(kQuads) * 4);
  Run(S, GMinLoop, [&] {
    for (int32_t q = 0; q < kQuads; ++q) {
      // Vertices 0 and 3 are taken as opposite corners; the other two come from crossing their X
      // and Y.
      const TPoint3D A = Src.Vertices(q * 4), D = Src.Vertices(q * 4 + 3);
      TVertex* V = &Out[size_t(q) * 4];
      V[0] = {A.X, A.Y, 0, 0xFFFFFFFF, 0, 0, 0, 0};
      V[1] = {D.X, A.Y, 0, 0xFFFFFFFF, 1, 0, 0, 0};
      V[2] = {A.X, D.Y, 0, 0xFFFFFFFF, 0, 1, 0, 0};
      V[3] = {D.X, D.Y, 0, 0xFFFFFFFF, 1, 1, 0, 0};
    }
    benchmark::DoNotOptimize(Out.data());
  });
}

BENCHMARK(BM_AssignWithViewPort_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop_1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the quads before any timing starts.
  Source();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A command-line filter can leave one benchmark out, and then there is no ratio to print.
  if (GMinOurs > 0 && GMinLoop > 0)
    std::printf("AssignWithViewPort %.2f us   plain loop %.2f us   ratio %.2f (best runs)\n", GMinOurs * 1e6,
                GMinLoop * 1e6, GMinOurs / GMinLoop);
  return 0;
}
