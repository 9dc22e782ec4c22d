// System.Threading: the default thread pool and TTask::Run, for short jobs that must not block
// the thread that hands them over (closing a media file, for example). Pool threads start on
// demand, up to the pool's limit; JoinDefault waits until every job handed to the default pool
// has run and joins its threads: the program's main and the test main call it at exit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPool {
 public:
  explicit TThreadPool(int32_t MaxWorkers);
  // Join.
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // Runs Proc on a pool thread, in the order queued when one thread is free. An exception
  // that leaves Proc is dropped: a job has nobody to report to.
  void Queue(std::function<void()> Proc);
  // Returns when every job queued so far has finished.
  void WaitForIdle();
  // WaitForIdle, then ends and joins the pool threads. A later Queue starts threads again.
  void Join();

  static TThreadPool& Default();
  static void JoinDefault();

 private:
  void Execute();

  int32_t FMaxWorkers;
  // FLock guards every field below.
  std::mutex FLock;
  std::condition_variable FWork;  // a job was queued, or the threads are to end
  std::condition_variable FIdle;  // a job finished
  std::deque<std::function<void()>> FJobs;
  std::vector<std::thread> FWorkers;
  int32_t FIdleWorkers = 0;
  int32_t FRunning = 0;
  bool FStop = false;
};

class TTask {
 public:
  // Queues Proc on the default pool.
  static void Run(std::function<void()> Proc);
};
