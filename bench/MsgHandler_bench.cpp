// The cross-thread message dispatcher, drained on the main thread by its call queue:
// (a) messages per second posted with PostMessage from 1 and from 4 worker threads, beside a
//     baseline that carries the same traffic (handle and numbers, delivered on the main thread to
//     the same receiver) through a std::mutex-guarded std::deque with a condition variable
//     (target: the dispatcher's queue no slower than the baseline), and the bare deque carrying
//     only the numbers, as the floor;
// (b) the round trip of SendMessage from a worker (target: median under 100 us).
// The benchmark's own thread plays the main thread, pumping CheckSynchronize.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KV.MsgHandler.h"

namespace {

constexpr int64_t MessagesPerRun = 200000;

void BM_PostMessage(benchmark::State& State) {
  const int Workers = static_cast<int>(State.range(0));
  const int64_t PerWorker = MessagesPerRun / Workers;
  const int64_t Total = PerWorker * Workers;
  int64_t Received = 0;
  int64_t Sum = 0;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    ++Received;
    Sum += M->wParam();
  });
  for (auto _ : State) {
    Received = 0;
    std::vector<std::thread> T;
    for (int w = 0; w < Workers; ++w)
      T.emplace_back([&, w] {
        for (int64_t i = 0; i < PerWorker; ++i) H->PostMessage(1, i, w);
      });
    while (Received < Total) CheckSynchronize(100);
    for (auto& Th : T) Th.join();
  }
  benchmark::DoNotOptimize(Sum);
  TkvMsgHandler::RemoveHandle(H);
  State.SetItemsProcessed(State.iterations() * Total);
}

// A locked deque with a condition variable: workers push, the main thread is woken when the
// deque turns non-empty and takes everything there is. Deliver runs on the main thread.
template <typename TItem, typename TDeliver>
void RunMutexDeque(benchmark::State& State, TDeliver Deliver, auto MakeItem) {
  const int Workers = static_cast<int>(State.range(0));
  const int64_t PerWorker = MessagesPerRun / Workers;
  const int64_t Total = PerWorker * Workers;
  std::mutex Lock;
  std::condition_variable Cond;
  std::deque<TItem> Queue;  // guarded by Lock
  for (auto _ : State) {
    int64_t Received = 0;
    std::vector<std::thread> T;
    for (int w = 0; w < Workers; ++w)
      T.emplace_back([&, w] {
        for (int64_t i = 0; i < PerWorker; ++i) {
          TItem Item = MakeItem(i, w);
          bool WasEmpty;
          {
            std::lock_guard<std::mutex> L(Lock);
            WasEmpty = Queue.empty();
            Queue.push_back(std::move(Item));
          }
          if (WasEmpty) Cond.notify_one();
        }
      });
    std::deque<TItem> Batch;
    while (Received < Total) {
      {
        std::unique_lock<std::mutex> L(Lock);
        Cond.wait_for(L, std::chrono::milliseconds(100), [&] { return !Queue.empty(); });
        Batch.swap(Queue);
      }
      for (TItem& Item : Batch) {
        ++Received;
        Deliver(Item);
      }
      Batch.clear();
    }
    for (auto& Th : T) Th.join();
  }
  State.SetItemsProcessed(State.iterations() * Total);
}

// The baseline: the same traffic (a counted handle reference and the three numbers per message,
// delivered on the main thread to the same kind of receiver) through a locked deque in place of
// the dispatcher's queue and drain.
void BM_MutexDequeBaseline(benchmark::State& State) {
  struct TItem {
    Ref<IkvMsgHandle> Handle;
    int64_t Msg, wParam, lParam;
  };
  int64_t Sum = 0;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { Sum += M->wParam(); });
  RunMutexDeque<TItem>(
      State, [](TItem& Item) { Item.Handle->Direct(Item.Msg, Item.wParam, Item.lParam); },
      [&](int64_t i, int w) {
        return TItem{H, 1, i, w};
      });
  benchmark::DoNotOptimize(Sum);
  TkvMsgHandler::RemoveHandle(H);
}

// The floor: three numbers per message through a locked deque, summed on the main thread.
void BM_MutexDequeBare(benchmark::State& State) {
  struct TItem {
    int64_t Msg, wParam, lParam;
  };
  int64_t Sum = 0;
  RunMutexDeque<TItem>(
      State, [&](TItem& Item) { Sum += Item.wParam; },
      [](int64_t i, int w) {
        return TItem{1, i, w};
      });
  benchmark::DoNotOptimize(Sum);
}

void BM_SendMessageRoundTrip(benchmark::State& State) {
  constexpr int PerRun = 2000;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([](const Ref<IkvMsgHandleMsg>& M) { M->SetMsgResult(1); });
  std::vector<double> Us;
  for (auto _ : State) {
    std::atomic<bool> Done{false};
    std::thread W([&] {
      for (int i = 0; i < PerRun; ++i) {
        auto T0 = std::chrono::steady_clock::now();
        H->SendMessage(1, i, 0);
        Us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count());
      }
      Done = true;
    });
    while (!Done) CheckSynchronize(100);
    W.join();
  }
  TkvMsgHandler::RemoveHandle(H);
  std::sort(Us.begin(), Us.end());
  if (!Us.empty()) {
    State.counters["median_us"] = Us[Us.size() / 2];
    State.counters["p99_us"] = Us[Us.size() * 99 / 100];
  }
  State.SetItemsProcessed(State.iterations() * PerRun);
}

BENCHMARK(BM_PostMessage)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeBaseline)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeBare)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendMessageRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  SetMainThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
