// Memory hits of the thumbnail builder's lookup: 20 lists with 500 slide pictures each,
// every list asking for its own pictures, beside a std::unordered_map lookup of the same
// keys. Prints the ratio at the end (target: at most 10).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LM.SlideThumbnailBuilder.h"

namespace {

constexpr int32_t Lists = 20;
constexpr int32_t Slides = 500;

struct TData {
  TkvSlideThumbnailBuilder Builder;
  std::vector<TkvSlideThumbnailBuilderHandle*> Handles;
  std::vector<std::unique_ptr<TkvSlideThumbnailInfo>> Requests;  // list-major
  std::unordered_map<int64_t, int32_t> Map;

  TData() {
    for (int32_t L = 0; L < Lists; ++L) {
      TkvSlideThumbnailBuilderHandle* H = Builder.CreateHandle();
      Handles.push_back(H);
      for (int32_t S = 0; S < Slides; ++S) {
        auto I = std::make_unique<TkvSlideThumbnailInfo>();
        I->Handle = H;
        I->PresentationType = ptPresentation;
        I->PresentationUID = u"presentation-" + UTF8ToUTF16(std::to_string(L));
        I->SlideUID = u"slide-" + UTF8ToUTF16(std::to_string(S));
        I->RowID = S + 1;
        I->Size = 96;
        H->AddNewCachedThumbnailLow(I.get());
        Map.emplace(int64_t(L) * Slides + S, S);
        Requests.push_back(std::move(I));
      }
    }
  }
  ~TData() {
    for (TkvSlideThumbnailBuilderHandle* H : Handles) delete H;
  }
};

TData& Data() {
  static TData D;
  return D;
}

double GetNs = 0, MapNs = 0;

void BM_GetThumbnailMemoryHit(benchmark::State& State) {
  TData& D = Data();
  size_t I = 0;
  int64_t Hits = 0;
  for (auto _ : State) {
    TkvSlideThumbnailInfo* R = D.Requests[I].get();
    Hits += R->Handle->GetThumbnail(R, nullptr, false);
    I = (I + 7919) % D.Requests.size();
  }
  if (Hits != State.iterations()) State.SkipWithError("a lookup missed");
  State.counters["ns"] =
      benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetThumbnailMemoryHit);

void BM_UnorderedMapHit(benchmark::State& State) {
  TData& D = Data();
  size_t I = 0;
  int64_t Sum = 0;
  for (auto _ : State) {
    auto It = D.Map.find(int64_t(I));
    Sum += It->second;
    benchmark::DoNotOptimize(Sum);
    I = (I + 7919) % D.Map.size();
  }
  State.counters["ns"] =
      benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapHit);

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Reports) override {
    ConsoleReporter::ReportRuns(Reports);
    for (const Run& R : Reports) {
      const double Ns = R.GetAdjustedRealTime();
      if (R.benchmark_name().find("GetThumbnail") != std::string::npos) GetNs = Ns;
      if (R.benchmark_name().find("UnorderedMap") != std::string::npos) MapNs = Ns;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  if (GetNs > 0 && MapNs > 0)
    std::printf("GetThumbnail memory hit / unordered_map hit: %.1f x (target <= 10 x)\n", GetNs / MapNs);
  benchmark::Shutdown();
  return 0;
}
