// The running message list's answer to the message layer's paint, GetNextMessage, with 50
// running alerts, none finished and the current one in its pass, beside the plain C++ way of the
// same question in the same run: one std::recursive_mutex pair around a scan of 50 flag records.
// Target: GetNextMessage no slower than 3 times the plain way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "KV.AdvEditRTF.h"
#include "LM.MessageAlerts.h"

namespace {

constexpr int32_t Items = 50;

void BM_GetNextMessage(benchmark::State& State) {
  TkvMessageAlerts List;
  for (int32_t I = 0; I < Items; ++I)
    List.AddMessageAlert(u"M" + IntToStr(I), PlainTextToRTF(u"Message " + IntToStr(I)), -1, nullptr);
  Ref<IkvMessageAlertItemBase> Current = List.GetNextMessage();
  Current->SetScrolling(true);
  for (auto _ : State) {
    Ref<IkvMessageAlertItemBase> Item = List.GetNextMessage();
    benchmark::DoNotOptimize(Item.get());
  }
}
BENCHMARK(BM_GetNextMessage);

struct TFlags {
  bool Finished = false;
  bool Scrolling = true;
  bool ScrollCompleted = false;
  int32_t RepeatCount = 3;
};

void BM_PlainScan(benchmark::State& State) {
  std::recursive_mutex Lock;
  std::vector<TFlags> Records(Items);
  for (auto _ : State) {
    std::lock_guard<std::recursive_mutex> L(Lock);
    int32_t Done = 0;
    for (const TFlags& F : Records)
      Done += (F.Finished || F.RepeatCount == 0) && (F.ScrollCompleted || !F.Scrolling);
    benchmark::DoNotOptimize(Done);
  }
}
BENCHMARK(BM_PlainScan);

}  // namespace

BENCHMARK_MAIN();
