// Reads of one shared interface from 4 threads: TkvSafeIntf::Get beside a Ref<> copy
// guarded by a std::mutex. Prints the ratio of the best runs at the end (target: at most
// 1.2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "KV.SafeIntf.h"

namespace {

class IThing : public virtual IInterface {
 public:
  virtual int Value() = 0;
};
class TThing : public TInterfacedObject, public IThing {
 public:
  int Value() override { return 7; }
};

struct TShared {
  TkvSafeIntf<IThing> Holder;
  std::mutex Lock;
  Ref<IThing> Guarded;
  TShared() {
    Ref<IThing> T(new TThing);
    Holder = T;
    Guarded = T;
  }
};

TShared& Shared() {
  static TShared S;
  return S;
}

Ref<IThing> ReadHolder() { return Shared().Holder.Get(); }
Ref<IThing> ReadGuarded() {
  std::lock_guard<std::mutex> G(Shared().Lock);
  return Shared().Guarded;
}

void BM_SafeIntf_Read(benchmark::State& S) {
  for (auto _ : S) benchmark::DoNotOptimize(ReadHolder());
}
void BM_MutexRef_Read(benchmark::State& S) {
  for (auto _ : S) benchmark::DoNotOptimize(ReadGuarded());
}
BENCHMARK(BM_SafeIntf_Read)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexRef_Read)->Threads(4)->UseRealTime();

// Wall time of 4 threads reading Reads times each.
template <class TFn>
double WallOf(TFn Fn, int Reads = 200000) {
  const auto T0 = std::chrono::steady_clock::now();
  std::vector<std::thread> Threads;
  for (int t = 0; t < 4; ++t)
    Threads.emplace_back([&] {
      for (int i = 0; i < Reads; ++i) benchmark::DoNotOptimize(Fn());
    });
  for (auto& T : Threads) T.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The runs of the two alternate, so that a change of the machine's load during the
  // measurement falls on both alike.
  double Ours = 1e30, Base = 1e30;
  for (int r = 0; r < 15; ++r) {
    Ours = std::min(Ours, WallOf(ReadHolder));
    Base = std::min(Base, WallOf(ReadGuarded));
  }
  std::printf("4 threads x 200000 reads: TkvSafeIntf %.2f ms   mutex-guarded Ref %.2f ms   ratio %.2f (best runs)\n",
              Ours * 1e3, Base * 1e3, Ours / Base);
  return 0;
}
