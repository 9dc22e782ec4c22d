#include "System.Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// Jobs run on pool threads, never more at once than the limit; WaitForIdle returns only after a
// job that was still blocked has finished; one that throws leaves the pool working.
TEST(ThreadPool, RunsJobsOnAtMostItsThreadsAndWaitsForThem) {
  TThreadPool Pool(2);
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  std::atomic<int> Running{0}, MostAtOnce{0}, Done{0};
  std::mutex IdsLock;
  std::set<std::thread::id> Ids;
  for (int I = 0; I < 6; ++I)
    Pool.Queue([&, Released] {
      const int Now = ++Running;
      int Seen = MostAtOnce.load();
      while (Now > Seen && !MostAtOnce.compare_exchange_weak(Seen, Now)) {
      }
      {
        std::lock_guard<std::mutex> L(IdsLock);
        Ids.insert(std::this_thread::get_id());
      }
      Released.wait();
      --Running;
      ++Done;
    });
  Pool.Queue([] { throw std::runtime_error("dropped"); });
  std::thread Waiter([&] { Pool.WaitForIdle(); });
  EXPECT_EQ(Done.load(), 0);
  Release.set_value();
  Waiter.join();
  EXPECT_EQ(Done.load(), 6);
  EXPECT_LE(MostAtOnce.load(), 2);
  EXPECT_FALSE(Ids.count(std::this_thread::get_id()));
  EXPECT_LE(Ids.size(), 2u);

  std::atomic<bool> After{false};
  Pool.Queue([&] { After = true; });
  Pool.WaitForIdle();
  EXPECT_TRUE(After.load()) << "a job after one that threw";
}

// Jobs queued in a row while one thread sits idle each get a thread up to the limit: four jobs
// that each wait until all four run together all finish (with one idle thread taking the
// queue, the first job blocked the other three for good).
TEST(ThreadPool, JobsQueuedInARowBesideOneIdleThreadRunTogether) {
  TThreadPool Pool(4);
  Pool.Queue([] {});
  Pool.WaitForIdle();  // one thread now waits for work
  for (int Round = 0; Round < 50; ++Round) {
    std::mutex Lock;
    std::condition_variable Changed;
    int Running = 0;
    bool AllRan = true;
    for (int I = 0; I < 4; ++I)
      Pool.Queue([&] {
        std::unique_lock<std::mutex> L(Lock);
        ++Running;
        Changed.notify_all();
        if (!Changed.wait_for(L, std::chrono::seconds(20), [&] { return Running >= 4; })) AllRan = false;
      });
    Pool.WaitForIdle();
    ASSERT_TRUE(AllRan) << "round " << Round << ": a job waited 20 s for the other three to run beside it";
  }
}

// Join finishes what is queued; the pool starts threads again for later jobs, and what a job
// captured is released before the pool counts it finished.
TEST(ThreadPool, JoinRunsWhatIsQueuedAndThePoolStartsAgain) {
  TThreadPool Pool(1);
  auto Owned = std::make_shared<int>(1);
  std::weak_ptr<int> Watch = Owned;
  std::atomic<int> Ran{0};
  for (int I = 0; I < 3; ++I) Pool.Queue([&Ran, Owned] { ++Ran; });
  Owned.reset();
  Pool.Join();
  EXPECT_EQ(Ran.load(), 3);
  EXPECT_TRUE(Watch.expired());
  Pool.Queue([&] { ++Ran; });
  Pool.Join();
  EXPECT_EQ(Ran.load(), 4);

  std::atomic<bool> Default{false};
  TTask::Run([&] { Default = true; });
  TThreadPool::JoinDefault();
  EXPECT_TRUE(Default.load());
}

}  // namespace
