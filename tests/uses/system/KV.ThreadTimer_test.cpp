#include "KV.ThreadTimer.h"

#include "KV.HighResTickCount.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using lmrtest::WaitUntil;

using namespace std::chrono_literals;

// What the handler saw, firing by firing.
struct TFirings {
  std::mutex Lock;
  std::vector<uint32_t> Begins, Ends;
  std::vector<TThreadID> Threads;
  std::string Name;
  TObject* Sender = nullptr;
  size_t Count() {
    std::lock_guard<std::mutex> L(Lock);
    return Begins.size();
  }
};

TEST(KvThreadTimer, TheIntervalCountsFromTheEndOfTheHandler) {
  TFirings F;
  {
    TkvThreadTimer Timer;
    EXPECT_EQ(Timer.Interval(), 1000u);
    EXPECT_FALSE(Timer.Enabled());
    Timer.SetInterval(100);
    Timer.SetOnTimer([&](TObject* Sender) {
      const uint32_t Begin = HighResTickCount();
      std::this_thread::sleep_for(60ms);  // the handler's work
      char Buf[32] = {};
      pthread_getname_np(pthread_self(), Buf, sizeof Buf);
      std::lock_guard<std::mutex> L(F.Lock);
      F.Begins.push_back(Begin);
      F.Ends.push_back(HighResTickCount());
      F.Threads.push_back(GetCurrentThreadId());
      F.Name = Buf;
      F.Sender = Sender;
    });
    const uint32_t Enabled = HighResTickCount();
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return F.Count() >= 4; }, 10s));
    Timer.SetEnabled(false);
    std::lock_guard<std::mutex> L(F.Lock);
    EXPECT_GE(F.Begins[0] - Enabled, 99u);
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_GE(F.Begins[i] - F.Ends[i - 1], 99u) << i;  // a whole interval after the handler returned
      EXPECT_GE(F.Begins[i] - F.Begins[i - 1], 159u) << i;
      EXPECT_LT(F.Begins[i] - F.Begins[i - 1], 5000u) << i;
      EXPECT_EQ(F.Threads[i], F.Threads[0]);
    }
    EXPECT_NE(F.Threads[0], GetCurrentThreadId());
    EXPECT_EQ(F.Name, "ThreadTimer");
    EXPECT_EQ(F.Sender, &Timer);
  }
}

TEST(KvThreadTimer, SettingTheIntervalRestartsTheWaitAtOnce) {
  TFirings F;
  TkvThreadTimer Timer;
  Timer.SetOnTimer([&](TObject*) {
    std::lock_guard<std::mutex> L(F.Lock);
    F.Begins.push_back(HighResTickCount());
  });
  Timer.SetInterval(600000);
  Timer.SetEnabled(true);
  const uint32_t Start = HighResTickCount();
  Timer.SetInterval(20);
  ASSERT_TRUE(WaitUntil([&] { return F.Count() >= 1; }, 10s));
  EXPECT_LT(HighResTickCount() - Start, 5000u);
}

TEST(KvThreadTimer, DisablingStopsFiringsAndEnablingReusesTheThread) {
  TFirings F;
  TkvThreadTimer Timer;
  Timer.SetInterval(10);
  Timer.SetOnTimer([&](TObject*) {
    std::lock_guard<std::mutex> L(F.Lock);
    F.Begins.push_back(HighResTickCount());
    F.Threads.push_back(GetCurrentThreadId());
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return F.Count() >= 2; }, 10s));
  Timer.SetEnabled(false);
  // A firing that was on its way when it was disabled may still land; none once the timer's
  // thread is blocked again (in its wait without a limit, until the timer changes).
  pid_t TimerTid;
  {
    std::lock_guard<std::mutex> L(F.Lock);
    TimerTid = static_cast<pid_t>(F.Threads.back());
  }
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(TimerTid, [] { return false; }));
  const size_t Stopped = F.Count();
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(TimerTid, [] { return false; }));
  EXPECT_EQ(F.Count(), Stopped);
  Timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return F.Count() >= Stopped + 2; }, 10s));
  std::lock_guard<std::mutex> L(F.Lock);
  for (TThreadID T : F.Threads) EXPECT_EQ(T, F.Threads[0]);
}

TEST(KvThreadTimer, DestroyingItWhileTheHandlerWaitsForTheMainThreadDoesNotDeadlock) {
  TFirings F;
  auto Timer = std::make_unique<TkvThreadTimer>();
  Ref<IkvEventObj> Entered(new TkvEventObj);
  Timer->SetInterval(1);
  Timer->SetOnTimer([&, Entered](TObject*) {
    Entered->SetEvent();
    // Blocked handing work to the main thread, which is destroying the timer.
    TThread::Synchronize(nullptr, [&] {
      std::lock_guard<std::mutex> L(F.Lock);
      F.Begins.push_back(0);
    });
  });
  Timer->SetEnabled(true);
  ASSERT_TRUE(Entered->WaitForSet(10000));
  const uint32_t Start = HighResTickCount();
  Timer.reset();
  EXPECT_LT(HighResTickCount() - Start, 5000u);
  EXPECT_GE(F.Count(), 1u);
}

TEST(KvThreadTimer, DestroyingItRightAfterTheFirstEnableEnds) {
  for (int i = 0; i < 20; ++i) {
    TkvThreadTimer Timer;
    Timer.SetEnabled(true);
  }
  SUCCEED();
}

TEST(KvThreadTimer, AHandlerThatRaisesDoesNotStopTheTimer) {
  TFirings F;
  TkvThreadTimer Timer;
  Timer.SetInterval(5);
  Timer.SetOnTimer([&](TObject*) {
    {
      std::lock_guard<std::mutex> L(F.Lock);
      F.Begins.push_back(0);
    }
    throw Exception(u"failed");
  });
  Timer.SetEnabled(true);
  EXPECT_TRUE(WaitUntil([&] { return F.Count() >= 3; }, 10s));
}

}  // namespace
