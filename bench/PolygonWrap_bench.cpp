// The line rectangles of text 20 high flowing inside a 400-point star of 1000 × 1000:
// GetAllFitRects (half-height steps and bisection down to the next usable line) beside the
// same search trying every unit line with the same fit test. Prints both and their ratio at the
// end (target: GetAllFitRects at least 3 × faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KV.PolygonWrap.h"

namespace {

constexpr float kLineHeight = 20;
constexpr float kMinWidth = 20;

TkvPolygons Star() {
  TPolygon P;
  const int N = 400;
  for (int I = 0; I <= N; ++I) {  // the last point closes the outline
    const double A = 2 * 3.14159265358979323846 * (I % N) / N;
    const double R = I % 2 ? 350 : 500;
    P.emplace_back(float(500 + R * std::cos(A)), float(500 + R * std::sin(A)));
  }
  return {P};
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

// The same search with the same fit test, trying every unit line down to the next usable
// one instead of half-height steps and bisection.
class TUnitLineWrap : public TkvPolygonWrap {
 public:
  using TkvPolygonWrap::TkvPolygonWrap;

  std::vector<TRectF> AllFitRectsByUnitLines(float Height, float MinWidth) {
    const TPointF Size(MinWidth, Height);
    const TRectF B = GetBounds();
    std::vector<TRectF> Result;
    float Y = B.Top;
    while (Y < B.Bottom - 1) {
      // The spans of the line, from its left.
      bool Any = false;
      TPointF P(B.Left, Y);
      int32_t Z;
      while (FindFillStart(P, Z)) {
        TRectF R;
        float NextX;
        FitRectAt(R, P, Size, Z, NextX);
        if (R.Width() >= Size.X) {
          R.Bottom = R.Top + Height;
          Result.push_back(R);
          Any = true;
          P.X = R.Right + 0.0001f;
          continue;
        }
        if (NextX >= B.Right) break;
        P.X = NextX > P.X ? NextX : P.X + 0.0001f;
      }
      if (Any) {
        Y += Height;
        continue;
      }
      do Y += 1;
      while (Y < B.Bottom - 1 && !LineFits(Y, Size));
    }
    return Result;
  }
};

TUnitLineWrap& Wrap() {
  static TUnitLineWrap* W = [] {
    auto* P = new TUnitLineWrap(Star());
    P->_AddRef();  // kept for the whole run
    return P;
  }();
  return *W;
}

void BM_GetAllFitRects(benchmark::State& S) {
  size_t Lines = 0;
  for (auto _ : S) {
    std::vector<TRectF> R = Wrap().GetAllFitRects(kLineHeight, kMinWidth);
    Lines = R.size();
    benchmark::DoNotOptimize(R.data());
  }
  S.counters["lines"] = double(Lines);
}

void BM_ScanEveryUnitLine(benchmark::State& S) {
  size_t Lines = 0;
  for (auto _ : S) {
    std::vector<TRectF> R = Wrap().AllFitRectsByUnitLines(kLineHeight, kMinWidth);
    Lines = R.size();
    benchmark::DoNotOptimize(R.data());
  }
  S.counters["lines"] = double(Lines);
}

BENCHMARK(BM_GetAllFitRects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEveryUnitLine)->Unit(benchmark::kMillisecond);

// Keeps the best real time per iteration of each benchmark over its repetitions.
class TRecorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.run_type != Run::RT_Iteration || R.iterations <= 0) continue;
      const double T = R.GetAdjustedRealTime();  // in the run's unit (ms)
      auto [It, New] = Means().try_emplace(R.benchmark_name(), T);
      if (!New && T < It->second) It->second = T;
    }
    ConsoleReporter::ReportRuns(Runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Wrap();  // build the edges before any timing
  TRecorder Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  auto A = Means().find("BM_GetAllFitRects"), B = Means().find("BM_ScanEveryUnitLine");
  if (A != Means().end() && B != Means().end())
    std::printf("best of the runs: GetAllFitRects %.3f ms   every unit line %.3f ms   %.2f x faster\n", A->second,
                B->second, B->second / A->second);
  return 0;
}
