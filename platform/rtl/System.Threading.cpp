#include "System.Threading.h"

#include <utility>

TThreadPool::TThreadPool(int32_t MaxWorkers) : FMaxWorkers(MaxWorkers < 1 ? 1 : MaxWorkers) {}

TThreadPool::~TThreadPool() { Join(); }

void TThreadPool::Queue(std::function<void()> Proc) {
  std::lock_guard<std::mutex> L(FLock);
  FJobs.push_back(std::move(Proc));
  // An idle thread counts as idle until it wakes: jobs queued in a row before it does all
  // count against it, so a thread is added while the queue holds more jobs than there are
  // idle threads to take them (else one blocking job kept the jobs queued behind it waiting).
  if (static_cast<int32_t>(FJobs.size()) > FIdleWorkers && static_cast<int32_t>(FWorkers.size()) < FMaxWorkers)
    FWorkers.emplace_back([this] { Execute(); });
  else
    FWork.notify_one();
}

void TThreadPool::Execute() {
  std::unique_lock<std::mutex> L(FLock);
  for (;;) {
    ++FIdleWorkers;
    FWork.wait(L, [this] { return FStop || !FJobs.empty(); });
    --FIdleWorkers;
    if (FJobs.empty()) return;  // FStop, nothing left to run
    std::function<void()> Job = std::move(FJobs.front());
    FJobs.pop_front();
    ++FRunning;
    L.unlock();
    try {
      Job();
    } catch (...) {
    }
    Job = nullptr;  // what the job captured goes before the pool counts it as finished
    L.lock();
    --FRunning;
    FIdle.notify_all();
  }
}

void TThreadPool::WaitForIdle() {
  std::unique_lock<std::mutex> L(FLock);
  FIdle.wait(L, [this] { return FJobs.empty() && FRunning == 0; });
}

void TThreadPool::Join() {
  std::vector<std::thread> Workers;
  {
    std::unique_lock<std::mutex> L(FLock);
    FIdle.wait(L, [this] { return FJobs.empty() && FRunning == 0; });
    FStop = true;
    Workers.swap(FWorkers);
  }
  FWork.notify_all();
  for (std::thread& T : Workers) T.join();
  std::lock_guard<std::mutex> L(FLock);
  FStop = false;
}

TThreadPool& TThreadPool::Default() {
  static TThreadPool Pool(4);
  return Pool;
}

void TThreadPool::JoinDefault() { Default().Join(); }

void TTask::Run(std::function<void()> Proc) { TThreadPool::Default().Queue(std::move(Proc)); }
