#include "KV.Thread.h"

#include "KV.HighResTickCount.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// Runs Body (or nothing) and counts its runs.
class TTestThread : public TkvThread {
 public:
  explicit TTestThread(bool CreateSuspended) : TkvThread(CreateSuspended) {}
  std::function<void(TTestThread&)> Body;
  std::atomic<int> Runs{0};

 protected:
  void Execute() override {
    ++Runs;
    if (Body) Body(*this);
  }
};

TEST(KvThread, SuspendAndResumeAreForbidden) {
  auto T = TThread::Create<TTestThread>(true);
  struct {
    void (TkvThread::*Call)();
    const char16_t* Message;
  } const Cases[] = {{&TkvThread::Suspend, u"Invalid use of Suspend"}, {&TkvThread::Resume, u"Invalid use of Resume"}};
  for (const auto& C : Cases) {
    try {
      (T.get()->*C.Call)();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST(KvThread, AbortThreadDrivesTheAbortEventAndTerminationSetsBoth) {
  auto T = TThread::Create<TTestThread>(true);
  EXPECT_FALSE(T->AbortThread());
  T->SetAbortThread(true);
  EXPECT_TRUE(T->AbortThread());
  EXPECT_TRUE(T->AbortEvent()->IsSet());
  T->SetAbortThread(false);
  EXPECT_FALSE(T->AbortEvent()->IsSet());
  EXPECT_FALSE(T->TerminateEvent()->IsSet());
  // Terminating a thread that was never started starts it, so that it ends (without running
  // Execute, since it is terminated already).
  EXPECT_TRUE(T->WaitForTerminate(10000));
  EXPECT_TRUE(T->Started());
  EXPECT_TRUE(T->AbortThread());
  EXPECT_TRUE(T->AbortEvent()->IsSet());
  EXPECT_TRUE(T->TerminateEvent()->IsSet());
  EXPECT_EQ(T->Runs.load(), 0);
}

TEST(KvThread, WaitForTerminateTimesOutOnAThreadThatIgnoresIt) {
  Ref<IkvEventObj> Entered(new TkvEventObj), Release(new TkvEventObj);
  auto T = TThread::Create<TTestThread>(true);
  T->Body = [Entered, Release](TTestThread&) {
    Entered->SetEvent();
    Release->WaitFor(INFINITE);
  };
  T->Start();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  for (bool OnMain : {true, false}) {
    bool Ended = true;
    const uint32_t Start = HighResTickCount();
    if (OnMain)
      Ended = T->WaitForTerminate(50);
    else
      std::thread([&] { Ended = T->WaitForTerminate(50); }).join();
    EXPECT_FALSE(Ended);
    EXPECT_GE(HighResTickCount() - Start, 49u);
  }
  EXPECT_FALSE(T->WaitForTerminateNoEvents(20));
  Release->SetEvent();
  EXPECT_TRUE(T->WaitForTerminate(0));  // 0: no limit
  EXPECT_TRUE(T->Finished());
}

TEST(KvThread, TheWorkerWaitsOnItsAbortEvent) {
  auto T = TThread::Create<TTestThread>(true);
  Ref<IkvEventObj> Entered(new TkvEventObj);
  T->Body = [Entered](TTestThread& Self) {
    Entered->SetEvent();
    Self.AbortEvent()->WaitFor(INFINITE);
  };
  T->Start();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  T->SetAbortThread(true);
  EXPECT_TRUE(T->WaitForTerminateNoEvents(0));
  EXPECT_EQ(T->Runs.load(), 1);
}

TEST(KvThread, TheNameGoesToTheSystem) {
  auto T = TThread::Create<TTestThread>(true);
  T->SetName(u"ThreadTimer");
  EXPECT_EQ(T->Name(), u"ThreadTimer");
  std::ifstream F("/proc/self/task/" + std::to_string(T->ThreadID()) + "/comm");
  std::string Comm;
  std::getline(F, Comm);
  EXPECT_EQ(Comm, "ThreadTimer");
}

}  // namespace
