#include "KV.ThreadLoop.h"

#include "KV.HighResTickCount.h"
#include "KV.MsgHandler.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using lmrtest::WaitUntil;

using namespace std::chrono_literals;

// A loop whose passes record the test's phase at their start.
class TTestLoop : public TkvThreadLoop {
 public:
  explicit TTestLoop(bool CreateSuspended) : TkvThreadLoop(CreateSuspended) {}

  // Set while the thread is paused or not started.
  std::function<void(int Pass)> Body;
  std::atomic<int> Phase{0};

  int Passes() const {
    std::lock_guard<std::mutex> L(FLock);
    return static_cast<int>(FLog.size());
  }
  std::vector<int> Log() const {
    std::lock_guard<std::mutex> L(FLock);
    return FLog;
  }
  std::vector<uint32_t> Starts() const {
    std::lock_guard<std::mutex> L(FLock);
    return FStarts;
  }
  bool IsPaused() const { return PausedEvent()->IsSet(); }

 protected:
  void DoLoop() override {
    int N;
    {
      std::lock_guard<std::mutex> L(FLock);
      FLog.push_back(Phase.load());
      FStarts.push_back(HighResTickCount());
      N = static_cast<int>(FLog.size());
    }
    if (Body) Body(N);
  }

 private:
  mutable std::mutex FLock;
  std::vector<int> FLog;  // the phase at the start of each pass
  std::vector<uint32_t> FStarts;
};

TEST(KvThreadLoop, PauseAndUnpause) {
  auto T = TThread::Create<TTestLoop>(true);
  Ref<IkvEventObj> Entered(new TkvEventObj), Gate(new TkvEventObj);
  T->Body = [&](int Pass) {
    if (Pass == 2) {
      Entered->SetEvent();
      Gate->WaitFor(INFINITE);
    }
    if (Pass == 5) {
      Entered->SetEvent();
      // Blocked handing work to the main thread: WaitForPause must run it.
      TThread::Synchronize(nullptr, [] {});
    }
  };
  EXPECT_TRUE(T->WaitForPause(1000));  // not started: counts as paused
  EXPECT_EQ(T->Passes(), 0);

  T->Phase = 1;
  T->UnPauseThread();  // starts it
  ASSERT_TRUE(T->WaitForPause(10000));
  EXPECT_EQ(T->Passes(), 1);

  // Several wake-ups during one pass give one further pass.
  T->Phase = 2;
  T->UnPauseThread();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  Entered->ResetEvent();
  for (int i = 0; i < 3; ++i) T->UnPauseThread();
  Gate->SetEvent();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 3 && T->IsPaused(); }, 10s));
  T->Phase = 3;
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 4 && T->IsPaused(); }, 10s));

  // A wake-up requested during a pass and cancelled by WaitForPause gives none.
  T->Phase = 4;
  T->UnPauseThread();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  T->Phase = 5;
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 6 && T->IsPaused(); }, 10s));
  EXPECT_EQ(T->Log(), (std::vector<int>{1, 2, 2, 3, 4, 5}));
}

TEST(KvThreadLoop, WaitForPauseRunsTheCallOfAWorkerBlockedInSynchronize) {
  auto T = TThread::Create<TTestLoop>(true);
  std::atomic<TThreadID> RanOn{0};
  T->Body = [&](int) { TThread::Synchronize(nullptr, [&] { RanOn = GetCurrentThreadId(); }); };
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  EXPECT_EQ(RanOn.load(), MainThreadID());
  // From another thread the wait does not run main-thread calls, and still sees the pause.
  bool Paused = false;
  std::thread([&] { Paused = T->WaitForPause(10000); }).join();
  EXPECT_TRUE(Paused);
}

TEST(KvThreadLoop, WaitForPauseDeliversTheMessageOfAWorkerBlockedInSendMessage) {
  std::atomic<int64_t> Got{0};
  std::atomic<TThreadID> GotOn{0};
  Ref<IkvMsgHandle> Handle = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& Msg) {
    Got = Msg->Msg();
    GotOn = GetCurrentThreadId();
  });
  auto T = TThread::Create<TTestLoop>(true);
  T->Body = [&](int) { TkvMsgHandler::SendMessage(Handle, 1234, 1, 2); };
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  EXPECT_EQ(Got.load(), 1234);
  EXPECT_EQ(GotOn.load(), MainThreadID());
  // The same for a destruction waiting for a worker blocked in SendMessage.
  Got = 0;
  Ref<IkvEventObj> Entered(new TkvEventObj);
  T->Body = [&](int) {
    Entered->SetEvent();
    TkvMsgHandler::SendMessage(Handle, 5678, 1, 2);
  };
  T->UnPauseThread();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  T.reset();
  EXPECT_EQ(Got.load(), 5678);
  TkvMsgHandler::RemoveHandle(Handle);
}

TEST(KvThreadLoop, DestroyingAWorkerBlockedInSynchronizeRunsItsCall) {
  auto T = TThread::Create<TTestLoop>(true);
  Ref<IkvEventObj> Entered(new TkvEventObj);
  std::atomic<bool> Ran{false};
  T->Body = [&](int) {
    Entered->SetEvent();
    TThread::Synchronize(nullptr, [&] { Ran = true; });
  };
  T->UnPauseThread();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  const uint32_t Start = HighResTickCount();
  T.reset();
  EXPECT_TRUE(Ran.load());
  EXPECT_LT(HighResTickCount() - Start, 5000u);
}

TEST(KvThreadLoop, AutoRepeatTimeCountsFromTheEndOfThePass) {
  auto T = TThread::Create<TTestLoop>(true);
  T->SetAutoRepeatTime(100);
  T->Body = [](int) { std::this_thread::sleep_for(30ms); };
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 4; }, 10s));
  T->SetAutoRepeatTime(-1);
  ASSERT_TRUE(T->WaitForPause(10000));
  std::vector<uint32_t> Starts = T->Starts();
  for (size_t i = 1; i < 4; ++i) {
    uint32_t Gap = Starts[i] - Starts[i - 1];
    EXPECT_GE(Gap, 128u) << "pass " << i;  // 30 ms of work + 100 ms of pause, within a tick
    EXPECT_LT(Gap, 5000u) << "pass " << i;
  }
}

TEST(KvThreadLoop, UnPauseThreadEndsALongRepeatPauseAtOnce) {
  auto T = TThread::Create<TTestLoop>(true);
  T->SetAutoRepeatTime(600000);
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() == 1 && T->IsPaused(); }, 10s));
  const uint32_t Start = HighResTickCount();
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() == 2; }, 10s));
  EXPECT_LT(HighResTickCount() - Start, 5000u);
}

TEST(KvThreadLoop, AutoRepeatTimeZeroNeverPauses) {
  auto T = TThread::Create<TTestLoop>(true);
  T->SetAutoRepeatTime(0);
  T->Body = [](int) { std::this_thread::sleep_for(1ms); };
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 3; }, 10s));
  EXPECT_FALSE(T->WaitForPause(200));  // ends on its time-out
  EXPECT_FALSE(T->IsPaused());
  // The extra abort event ends it too.
  Ref<IkvEventObj> Abort(new TkvEventObj(true));
  EXPECT_FALSE(T->WaitForPause(0, Abort));
  int Before = T->Passes();
  EXPECT_TRUE(WaitUntil([&] { return T->Passes() > Before + 2; }, 10s));
}

TEST(KvThreadLoop, ExtraEventEndsAPause) {
  auto T = TThread::Create<TTestLoop>(true);
  Ref<IkvEventObj> Extra(new TkvEventObj);
  T->SetExtraEvent(Extra);
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  Extra->SetEvent();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 2; }, 10s));
}

TEST(KvThreadLoop, FailedPassesAndEventsAreSwallowedAndTheLoopGoesOn) {
  auto T = TThread::Create<TTestLoop>(true);
  std::atomic<TThreadID> BeginOn{0}, EndOn{0};
  T->SetOnExecuteBegin([&](TObject* Sender) {
    BeginOn = GetCurrentThreadId();
    EXPECT_EQ(Sender, T.get());
    throw Exception(u"begin");
  });
  T->SetOnExecuteEnd([&](TObject*) {
    EndOn = GetCurrentThreadId();
    throw Exception(u"end");
  });
  T->Body = [](int Pass) {
    if (Pass == 1) throw Exception(u"pass");
  };
  const TThreadID Worker = T->ThreadID();
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() >= 2 && T->IsPaused(); }, 10s));
  T.reset();  // wakes the paused loop, which ends
  EXPECT_EQ(BeginOn.load(), Worker);
  EXPECT_EQ(EndOn.load(), Worker);
}

TEST(KvThreadLoop, OnThreadDoneRunsOnTheMainThreadAndIsDroppedWithTheThread) {
  auto T = TThread::Create<TTestLoop>(true);
  std::atomic<int> Done{0};
  T->SetOnThreadDone([&] {
    EXPECT_TRUE(IsMainThread());
    ++Done;
  });
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->IsPaused(); }, 10s));
  ASSERT_TRUE(WaitUntil(
      [&] {
        CheckSynchronize(0);
        return Done.load() == 1;
      },
      10s));
  // Queued but not run yet when the object goes (destroyed on a thread whose wait does not
  // run main-thread calls): dropped.
  T->UnPauseThread();
  ASSERT_TRUE(WaitUntil([&] { return T->Passes() == 2 && T->IsPaused(); }, 10s));
  std::thread([&] { T.reset(); }).join();
  CheckSynchronize(0);
  EXPECT_EQ(Done.load(), 1);
}

// A wake-up of a paused loop followed at once by WaitForPause gives exactly one pass, and the
// wait ends after it (not on the pause the wake-up ended), on the main thread and on others.
TEST(KvThreadLoop, UnPauseThreadThenWaitForPauseRunsExactlyOnePass) {
  for (const bool OnMain : {true, false}) {
    auto T = TThread::Create<TTestLoop>(true);
    T->UnPauseThread();  // starts it
    ASSERT_TRUE(T->WaitForPause(10000));
    ASSERT_EQ(T->Passes(), 1);
    int Failures = 0;
    const auto Rounds = [&] {
      for (int k = 2; k <= 50; ++k) {
        T->UnPauseThread();
        if (!T->WaitForPause(10000) || T->Passes() != k) {
          ++Failures;
          return;
        }
      }
    };
    if (OnMain)
      Rounds();
    else
      std::thread(Rounds).join();
    EXPECT_EQ(Failures, 0) << (OnMain ? "main thread" : "worker") << ", after pass " << T->Passes();
    EXPECT_TRUE(WaitUntil([&] { return T->IsPaused(); }, 10s));
    EXPECT_EQ(T->Passes(), 50);
  }
}

// Destroyed on the main thread (whose wait runs the call queue) while its done call is queued:
// the call never runs, not inside the destruction and not later.
TEST(KvThreadLoop, DestroyingALoopOnTheMainThreadDropsItsQueuedDoneCall) {
  for (int Round = 0; Round < 5; ++Round) {
    auto T = TThread::Create<TTestLoop>(true);
    std::atomic<int> Done{0};
    T->SetOnThreadDone([&] { ++Done; });
    // The pass takes a moment, so that the destruction's wait has the queue to run meanwhile.
    T->Body = [](int) { std::this_thread::sleep_for(20ms); };
    T->UnPauseThread();
    ASSERT_TRUE(WaitUntil([&] { return T->IsPaused(); }, 10s));  // its done call is queued now
    T->UnPauseThread();  // a second pass queues another one while the destruction waits
    T.reset();
    EXPECT_EQ(Done.load(), 0) << "ran inside the destruction";
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(Done.load(), 0) << "ran after the destruction";
  }
}

TEST(KvThreadLoop, LoopProcRunsOnLoop) {
  auto T = TThread::Create<TkvThreadLoopProc>(true);
  std::atomic<int> Runs{0};
  T->SetOnLoop([&] { ++Runs; });
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  EXPECT_EQ(Runs.load(), 1);
}

// A loop whose pass ignores termination until the test lets it go, then writes to its object.
class THungLoop : public TkvThreadLoop {
 public:
  explicit THungLoop(Ref<IkvEventObj> Release) : TkvThreadLoop(true), FRelease(std::move(Release)) {}
  Ref<IkvEventObj> Entered{new TkvEventObj};
  std::atomic<int> AfterRelease{0};

 protected:
  void DoLoop() override {
    Entered->SetEvent();
    FRelease->WaitFor(INFINITE);
    AfterRelease = 1;  // the object must still be there
  }

 private:
  Ref<IkvEventObj> FRelease;
};

TEST(KvThreadLoop, AHungWorkerIsLeftBehindWithItsObjectAlive) {
  for (bool NoWait : {false, true}) {
    SCOPED_TRACE(NoWait ? "DestroyNoWait" : "destruction");
    Ref<IkvEventObj> Release(new TkvEventObj);
    auto T = TThread::Create<THungLoop>(Release);
    T->SetDestroyWaitTime(50);
    T->UnPauseThread();
    ASSERT_TRUE(T->Entered->WaitForSet(10000));
    THungLoop* Raw = T.get();
    const int Handle = Raw->Handle();
    const uint32_t Start = HighResTickCount();
    if (NoWait)
      EXPECT_FALSE(TkvThread::DestroyNoWait(T, 50));
    else
      T.reset();
    EXPECT_EQ(T, nullptr);
    EXPECT_GE(HighResTickCount() - Start, 49u);
    EXPECT_LT(HighResTickCount() - Start, 5000u);
    // The thread goes on in its object, which was kept; then it ends.
    Release->SetEvent();
    ASSERT_EQ(WaitForHandlesServicingSync(std::span<const int>(&Handle, 1), 10000), 0);
    EXPECT_EQ(Raw->AfterRelease.load(), 1);
  }
}

TEST(KvThreadLoop, DestroyNoWaitOfAThreadThatEnds) {
  auto T = TThread::Create<TTestLoop>(true);
  T->UnPauseThread();
  ASSERT_TRUE(T->WaitForPause(10000));
  EXPECT_TRUE(TkvThread::DestroyNoWait(T, 0));  // 0: no limit
  EXPECT_EQ(T, nullptr);
  TThreadPtr<TTestLoop> None;
  EXPECT_TRUE(TkvThread::DestroyNoWait(None, 10));
}

}  // namespace
