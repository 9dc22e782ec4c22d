// Figures a benchmark program prints beside their baselines once its cases have run: each case
// records its time and its baseline's as it runs (also as the run's counters), and main prints
// the list with the ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace benchfigures {

struct TFigure {
  std::string Case;
  double Ours, Baseline;
  std::string BaselineName;
};

inline std::vector<TFigure>& Figures() {
  static std::vector<TFigure> F;
  return F;
}

inline void Record(benchmark::State& State, const std::string& Case, double Ours, double Baseline,
                   const std::string& BaselineName) {
  State.counters[Case + " ms"] = Ours;
  State.counters[Case + " baseline ms"] = Baseline;
  Figures().push_back({Case, Ours, Baseline, BaselineName});
}

inline void PrintFigures() {
  for (const TFigure& F : Figures())
    std::printf("%-40s %9.2f ms   %-32s %9.2f ms   ratio %.2f\n", F.Case.c_str(), F.Ours, F.BaselineName.c_str(),
                F.Baseline, F.Baseline > 0 ? F.Ours / F.Baseline : 0.0);
}

}  // namespace benchfigures
