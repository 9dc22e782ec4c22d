// The Qt host's wake-up of the main thread: the latency of a worker's TThread::Queue call
// until it runs on the GUI thread, served by Qt's event loop through the host's coalesced
// wake-up event, beside a worker's QMetaObject::invokeMethod (a queued call of Qt's own) into
// the same loop. Target: the queued call's median within 1.5 times invokeMethod's. The main
// thread sleeps in Qt's wait between calls (no polling); each round the worker is released,
// stamps the time and posts one call of each kind in turn, the main thread stamps each when
// it runs.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchQtLoop.h"
#include "FMX.Platform.Linux.h"
#include "System.Thread.h"

namespace {

using lmrbench::Median;

using TClock = std::chrono::steady_clock;

// A worker that posts one call each time it is released.
class TPoster {
 public:
  explicit TPoster(std::function<void(TClock::time_point)> APost) : FPost(std::move(APost)) {
    FThread = std::thread([this] {
      std::unique_lock<std::mutex> L(FLock);
      for (;;) {
        FCv.wait(L, [this] { return FGo || FStop; });
        if (FStop) return;
        FGo = false;
        L.unlock();
        FPost(TClock::now());
        L.lock();
      }
    });
  }
  ~TPoster() {
    {
      std::lock_guard<std::mutex> G(FLock);
      FStop = true;
    }
    FCv.notify_one();
    FThread.join();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> G(FLock);
      FGo = true;
    }
    FCv.notify_one();
  }

 private:
  std::function<void(TClock::time_point)> FPost;
  std::mutex FLock;
  std::condition_variable FCv;
  bool FGo = false;
  bool FStop = false;
  std::thread FThread;
};

double GQueueMedianUs = 0, GInvokeMedianUs = 0;

// Each round posts one call of each kind, in turn, so that both see the same load of the
// machine; the medians of both and their ratio are the figures.
void BM_QueuedCallBesideInvokeMethod(benchmark::State& State) {
  QObject Receiver;
  std::atomic<bool> Done{false};
  bool ThroughQueue = true;
  TClock::time_point Sent;
  std::vector<double> Queued, Invoked;
  auto Arrived = [&] {
    const double Us = std::chrono::duration<double, std::micro>(TClock::now() - Sent).count();
    (ThroughQueue ? Queued : Invoked).push_back(Us);
    Done.store(true, std::memory_order_release);
  };
  TPoster Poster([&](TClock::time_point T) {
    Sent = T;
    if (ThroughQueue)
      TThread::Queue(nullptr, Arrived);
    else
      QMetaObject::invokeMethod(&Receiver, Arrived, Qt::QueuedConnection);
  });
  for (auto _ : State) {
    for (bool Kind : {true, false}) {
      ThroughQueue = Kind;
      Done.store(false, std::memory_order_relaxed);
      Poster.Release();
      while (!Done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  GQueueMedianUs = Median(Queued);
  GInvokeMedianUs = Median(Invoked);
  State.counters["queue_median_us"] = GQueueMedianUs;
  State.counters["invoke_median_us"] = GInvokeMedianUs;
  State.counters["ratio"] = GInvokeMedianUs > 0 ? GQueueMedianUs / GInvokeMedianUs : 0;
}

BENCHMARK(BM_QueuedCallBesideInvokeMethod)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(argc, argv);
  SetMainThread();
  TPlatformLinux Host;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GQueueMedianUs > 0 && GInvokeMedianUs > 0)
    std::printf("queued call median %.1f us, invokeMethod median %.1f us: %.2f x (target within 1.5 x)\n",
                GQueueMedianUs, GInvokeMedianUs, GQueueMedianUs / GInvokeMedianUs);
  return 0;
}
