// Every guide and adjust value of every preset shape, evaluated through the geometry's value
// cache: cold (a fresh cache per shape, so each formula is computed) and warm (every value
// cached), in nanoseconds per guide; beside it as many lookups in a plain
// std::unordered_map<std::u16string, float> holding the same names. Prints warm / map
// (target: at most 2) and cold / warm at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// One preset with what the three timed loops need: its geometry, the names to ask for in a fixed
// order, and the answers stored in a plain map. Map is filled from Names, so a find on one of
// those names succeeds.
struct TShape {
  Ref<IkvShapeDrawingML> Geometry;
  std::vector<String> Names;
  std::unordered_map<std::u16string, float> Map;
};

struct TData {
  std::vector<TShape> Shapes;
  // Sum of the Names sizes and the divisor behind the per-guide figures. A name that stands in
  // both lists of a shape counts twice, and is also looked up twice per pass.
  size_t GuideCount = 0;

  TData() {
    InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
    Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
    for (int32_t I = 0; I < P->GetShapeCount(); ++I) {
      TShape S;
      S.Geometry = NewShapeDrawingML(u"<spPr><prstGeom prst=\"" + P->GetShapeName(I) + u"\"/></spPr>");
      // The cast to a reference throws std::bad_cast if the factory returns another class, so
      // setup fails before anything is timed.
      auto& G = dynamic_cast<TkvShapeDrawingML&>(*S.Geometry);
      // Adjust values go in before guides, and the timed loops evaluate in this same order.
      for (const auto* List : {&G.AdjustValues(), &G.Guides()})
        for (const IXMLNodeRef& N : *List) S.Names.push_back(VarToStr(N->Attributes(u"name")));
      // Besides filling Map, this leaves the geometry's own cache filled, which is why the cold
      // case has to reset it.
      for (const String& Name : S.Names) S.Map[Name] = S.Geometry->CalcValue(Name, nullptr);
      GuideCount += S.Names.size();
      Shapes.push_back(std::move(S));
    }
  }
};

TData& Data() {
  static TData D;
  return D;
}

std::map<std::string, double>& NsPerGuide() {
  static std::map<std::string, double> M;
  return M;
}

void Report(benchmark::State& State, const char* Name) {
  const double Guides = double(Data().GuideCount);
  // Rate plus invert gives elapsed time / (guides × iterations), in seconds: 1000 guides over 10
  // iterations in 0.1 ms give 1e-8, which is 10 ns.
  State.counters["ns/guide"] = benchmark::Counter(Guides * double(State.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.SetItemsProcessed(int64_t(Guides) * State.iterations());
  (void)Name;
}

void BM_GuidesCold(benchmark::State& State) {
  for (auto _ : State) {
    for (TShape& S : Data().Shapes) {
      auto& G = dynamic_cast<TkvShapeDrawingML&>(*S.Geometry);
      // The reset lies inside the timed loop, so its cost, once per shape, is part of the cold
      // figure.
      G.GuideValues().ResetCache();
      for (const String& Name : S.Names) benchmark::DoNotOptimize(S.Geometry->CalcValue(Name, nullptr));
    }
  }
  Report(State, "cold");
}

void BM_GuidesWarm(benchmark::State& State) {
  // An untimed pass that fills the caches, so the warm figure doesn't depend on which case ran
  // before.
  for (TShape& S : Data().Shapes)
    for (const String& Name : S.Names) S.Geometry->CalcValue(Name, nullptr);
  for (auto _ : State)
    for (TShape& S : Data().Shapes)
      for (const String& Name : S.Names) benchmark::DoNotOptimize(S.Geometry->CalcValue(Name, nullptr));
  Report(State, "warm");
}

void BM_UnorderedMap(benchmark::State& State) {
  for (auto _ : State)
    for (TShape& S : Data().Shapes)
      for (const String& Name : S.Names) benchmark::DoNotOptimize(S.Map.find(Name)->second);
  Report(State, "map");
}

BENCHMARK(BM_GuidesCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuidesWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnorderedMap)->Unit(benchmark::kMicrosecond);

// Keeps each run's nanoseconds per guide for the summary.
class TSummary : public benchmark::ConsoleReporter {
 public:
  // Aggregate rows such as means are skipped, and with repetitions the last one overwrites the
  // earlier ones. The accumulated time is in seconds for the whole run, hence the factor 1e9 and
  // the division by iterations and guides.
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && R.iterations > 0)
        NsPerGuide()[R.run_name.function_name] =
            R.real_accumulated_time * 1e9 / double(R.iterations) / double(Data().GuideCount);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();  // load the presets before any timing
  TSummary Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  auto& M = NsPerGuide();
  std::printf("%zu guides in %zu presets\n", Data().GuideCount, Data().Shapes.size());
  // A command-line filter can leave cases out. The ratios need all three, and indexing a missing
  // key would insert a zero.
  if (M.count("BM_GuidesCold") && M.count("BM_GuidesWarm") && M.count("BM_UnorderedMap")) {
    double Cold = M["BM_GuidesCold"], Warm = M["BM_GuidesWarm"], Map = M["BM_UnorderedMap"];
    std::printf("cold %.1f ns/guide, warm %.1f ns/guide, unordered_map %.1f ns/lookup\n", Cold, Warm, Map);
    std::printf("warm / map %.2f (target at most 2), cold / warm %.1f\n", Warm / Map, Cold / Warm);
  }
  return 0;
}
