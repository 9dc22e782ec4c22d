#include "FMX.Platform.Linux.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "QtHostFixture.h"
#include "System.Thread.h"

using namespace lmrtest;

namespace {

// Workers' Queue and Synchronize are served by Qt's event loop alone: the test never runs
// CheckSynchronize itself.
TEST_F(QtHostTest, WorkersQueuedAndSynchronizedCallsAreServedByTheEventLoop) {
  constexpr int kThreads = 8, kCalls = 200;
  std::atomic<int> Queued{0}, Synced{0};
  int OnMain = 0;
  std::vector<std::thread> Workers;
  for (int T = 0; T < kThreads; ++T)
    Workers.emplace_back([&] {
      for (int I = 0; I < kCalls; ++I) {
        TThread::Queue(nullptr, [&] {
          if (IsMainThread()) ++OnMain;
          Queued.fetch_add(1);
        });
        if (I % 20 == 0) TThread::Synchronize(nullptr, [&] { Synced.fetch_add(1); });
      }
    });
  EXPECT_TRUE(RunUntil([&] { return Queued.load() == kThreads * kCalls && Synced.load() == kThreads * (kCalls / 20); }, 20000));
  for (std::thread& W : Workers) W.join();
  EXPECT_EQ(OnMain, kThreads * kCalls);
  // The wake-up coalesces: far fewer events than calls, at least one.
  EXPECT_GE(Host->WakeEventsPosted(), 1);
  EXPECT_LT(Host->WakeEventsPosted(), int64_t(kThreads) * kCalls + kThreads * (kCalls / 20));
}

// In a modal loop too; and an idle loop posts no wake-ups.
TEST_F(QtHostTest, CallsAreServedInAModalLoopAndAnIdleLoopPostsNoWakeUps) {
  TLoggingForm* Dialog = NewForm();
  std::atomic<bool> Stop{false};
  std::atomic<int> Served{0};
  std::thread Worker([&] {
    for (int I = 0; I < 50 && !Stop; ++I) TThread::Synchronize(nullptr, [&] { Served.fetch_add(1); });
    TThread::Queue(nullptr, [&] { Dialog->SetModalResult(mrClose); });
  });
  EXPECT_EQ(Dialog->ShowModal(), mrClose);
  Stop = true;
  Worker.join();
  EXPECT_EQ(Served.load(), 50);

  QCoreApplication::processEvents();
  const int64_t Before = Host->WakeEventsPosted();
  bool Quit = false;
  QTimer::singleShot(150, [&] { Quit = true; });
  RunUntil([&] { return Quit; });
  EXPECT_EQ(Host->WakeEventsPosted(), Before);
}

// The application's loop serves a worker's calls until one of them terminates it.
TEST_F(QtHostTest, RunServesWorkersCallsUntilTerminate) {
  int32_t Served = 0;
  std::thread Worker([&] {
    for (int I = 0; I < 100; ++I) TThread::Queue(nullptr, [&] { ++Served; });
    TThread::Queue(nullptr, [] { Application()->Terminate(); });
  });
  Application()->Run();
  Worker.join();
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(Served, 100);
}

// The hook set before the host's keeps being called, and is back when the host goes.
TEST(QtHostWakeChain, ChainsThePreviousHookAndRestoresIt) {
  std::atomic<int> Calls{0};
  SetWakeMainThread([&] { Calls.fetch_add(1); });
  {
    TPlatformLinux Host;
    const int AtStart = Calls.load();
    std::thread([] { TThread::Queue(nullptr, [] {}); }).join();
    EXPECT_EQ(Calls.load(), AtStart + 1);
    EXPECT_TRUE(RunUntil([&] { return Host.WakeEventsPosted() >= 1; }));
  }
  const int AfterHost = Calls.load();
  std::thread([] { TThread::Queue(nullptr, [] {}); }).join();
  EXPECT_EQ(Calls.load(), AfterHost + 1);
  CheckSynchronize(0);
  SetWakeMainThread(nullptr);
}

}  // namespace
