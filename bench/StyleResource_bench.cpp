// Style resources, each beside what it should cost about as much as:
//   a resolved TkvStyleResource's Color beside a plain field read through a pointer
//     (target: within 2 ×);
//   the 113 colour names of the kit's style each resolved afresh in state "normal" (the
//     scheme variant, the state and an alias's target, through the index of style names
//     built at the first search), beside 113 std::unordered_map lookups of the same names
//     (target: within 3 ×: the search by style name is hashed);
//   and, for scale, the index build itself (the first search after a style change).
// The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"

namespace {

// The colour element names of the kit's style, read from it (every ".clr" element under
// "colors", not the variants inside them).
const std::vector<String>& ColorNames() {
  static const std::vector<String> Names = [] {
    std::vector<String> N;
    std::vector<TFmxObject*> Stack{kvFindStyleResource(u"colors")};
    while (!Stack.empty()) {
      TFmxObject* O = Stack.back();
      Stack.pop_back();
      for (TFmxObject* C : O->Children()) {
        const String& S = C->StyleName();
        if (S.size() > 6 && S.compare(S.size() - 6, 6, u".group") == 0)
          Stack.push_back(C);
        else if (S.find(u".clr") != String::npos)
          N.push_back(S);
      }
    }
    return N;
  }();
  return Names;
}

TStyleBook* Book() {
  static TStyleBook* B = CreateKitStyleBook(nullptr);
  return B;
}

void BM_ResolvedColor(benchmark::State& State) {
  Book();
  TkvStyleResource R;
  R.SetStyleLookup(u"kv.window.bk2.clr");
  if (R.Color() != 0xFFF0F0F0) State.SkipWithError("kv.window.bk2.clr does not resolve");
  TkvStyleResource* volatile P = &R;
  volatile TAlphaColor Sink = 0;
  for (auto _ : State) Sink = P->Color();
  State.counters["colour"] = double(Sink);
}
BENCHMARK(BM_ResolvedColor);

struct TPlain {
  TAlphaColor FColor = 0xFFF0F0F0;
};

void BM_PlainFieldRead(benchmark::State& State) {
  TPlain Plain;
  // The pointer is read afresh at each turn and the colour stored, as the resolved colour's
  // are, so the field is read through it every time: handed to DoNotOptimize, the read was
  // taken out of the loop and the loop timed nothing.
  TPlain* volatile P = &Plain;
  volatile TAlphaColor Sink = 0;
  for (auto _ : State) Sink = P->FColor;
  State.counters["colour"] = double(Sink);
}
BENCHMARK(BM_PlainFieldRead);

// Every name resolved afresh (the class GetColor keeps nothing), the index built.
void BM_Resolve113Names(benchmark::State& State) {
  Book();
  const std::vector<String>& Names = ColorNames();
  if (Names.size() != 113) State.SkipWithError("the kit's style does not hold 113 colours");
  const String Normal = u"normal";
  for (auto _ : State)
    for (const String& N : Names) benchmark::DoNotOptimize(TkvStyleResource::GetColor(N, Normal));
  State.counters["names"] = double(Names.size());
}
BENCHMARK(BM_Resolve113Names);

void BM_UnorderedMap113Lookups(benchmark::State& State) {
  Book();
  const std::vector<String>& Names = ColorNames();
  std::unordered_map<String, TAlphaColor> Map;
  for (const String& N : Names) Map.emplace(N, TkvStyleResource::GetColor(N, u"normal"));
  for (auto _ : State)
    for (const String& N : Names) benchmark::DoNotOptimize(Map.find(N)->second);
  State.counters["names"] = double(Names.size());
}
BENCHMARK(BM_UnorderedMap113Lookups);

void BM_IndexBuild(benchmark::State& State) {
  Book();
  for (auto _ : State) {
    State.PauseTiming();
    TStyleManager::MergedStyleChanged(Book()->Style());
    State.ResumeTiming();
    benchmark::DoNotOptimize(kvFindStyleResource(u"colors"));
  }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios: the median of the repetitions when
// they are repeated (only the aggregates reach the reporter with
// --benchmark_report_aggregates_only), else the run's own.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.error_occurred) continue;
      if (R.run_type == Run::RT_Iteration && !Medians.count(R.run_name.function_name))
        Times[R.run_name.function_name] = R.GetAdjustedRealTime();
      else if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median") {
        Times[R.run_name.function_name] = R.GetAdjustedRealTime();
        Medians.insert(R.run_name.function_name);
      }
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::set<std::string> Medians;
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto Ratio = [&](const char* A, const char* B, double Target) {
    auto IA = Reporter.Times.find(A), IB = Reporter.Times.find(B);
    if (IA == Reporter.Times.end() || IB == Reporter.Times.end() || IB->second <= 0) return;
    std::printf("%s / %s = %.2f (target within %.0f x)\n", A, B, IA->second / IB->second, Target);
  };
  Ratio("BM_ResolvedColor", "BM_PlainFieldRead", 2);
  Ratio("BM_Resolve113Names", "BM_UnorderedMap113Lookups", 3);
  benchmark::Shutdown();
  return 0;
}
