/*
 * Runs calls on a worker thread through its queue and checks their order, how queued calls are
 * matched, and when waiting callers are let go. Most tests first park the worker inside a call
 * that waits on Gate, so that what is queued behind it stays put and can be counted, searched and
 * replaced. Setting Gate then lets the queue drain, and a final empty RunWait returns once the
 * calls before it have run. Only after that is the shared log or counter compared.
 */
#include "KV.ThreadMsg.h"

#include "KV.HighResTickCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct TLog {
  std::mutex Lock;
  std::vector<String> Items;
  void Add(const String& S) {
    std::lock_guard<std::mutex> L(Lock);
    Items.push_back(S);
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the lock.
  std::vector<String> Get() {
    std::lock_guard<std::mutex> L(Lock);
    return Items;
  }
};

class TTarget {
 public:
  TTarget(TLog& Log, String Name) : FLog(Log), FName(std::move(Name)) {}
  void Work() { FLog.Add(FName + u".Work"); }
  void Other() { FLog.Add(FName + u".Other"); }

 private:
  TLog& FLog;
  String FName;
};

// Members are destroyed in reverse order, so T goes last, after Log and the events. A call that
// uses Log must therefore have run before the test body ends.
class KvThreadMsg : public ::testing::Test {
 protected:
  TThreadPtr<TkvThreadMsg> T = TThread::Create<TkvThreadMsg>();
  TLog Log;
  Ref<IkvEventObj> Gate{new TkvEventObj}, Entered{new TkvEventObj};

  // Queues a call that holds the thread until Gate is set.
  void Block() {
    // The closure takes its own references to both events instead of reaching them through the
    // fixture.
    T->RunNoWait([G = Gate, E = Entered] {
      E->SetEvent();
      G->WaitFor(INFINITE);
    });
    // Once Entered is set the blocking call is running and no longer in the queue, so the next
    // call queued gets index 0.
    ASSERT_TRUE(Entered->WaitForSet(10000));
  }
};

TEST_F(KvThreadMsg, RunsInOrderAndRunWaitReturnsAfterItsCall) {
  EXPECT_TRUE(T->Suspended());  // starts with the first call
  TThreadID Ran = 0;
  T->RunNoWait([this] { Log.Add(u"a"); });
  T->RunNoWait([this] { Log.Add(u"b"); });
  // Capturing Ran by reference works because RunWait does not return before the call has written
  // it.
  T->RunWait([&] {
    Log.Add(u"c");
    Ran = GetCurrentThreadId();
  });
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"a", u"b", u"c"}));
  EXPECT_EQ(Ran, T->ThreadID());
}

TEST_F(KvThreadMsg, UniqueAndIndexOfMsgCompareTheMethodNotTheObject) {
  TTarget A(Log, u"A"), B(Log, u"B");
  Block();
  T->RunNoWait(TkvThreadMsgMethod(&A, &TTarget::Work));
  T->RunNoWait(TkvThreadMsgMethod(&A, &TTarget::Other));
  EXPECT_EQ(T->IndexOfMsg(TkvThreadMsgMethod(&B, &TTarget::Work)), 0);
  EXPECT_EQ(T->IndexOfMsg(TkvThreadMsgMethod(&B, &TTarget::Other)), 1);
  // The queue goes from A.Work, A.Other to A.Other, B.Work: the match is removed and the new call
  // goes to the end, so probing for Work now gives 1.
  T->RunNoWait(TkvThreadMsgMethod(&B, &TTarget::Work), true);  // replaces A.Work
  EXPECT_EQ(T->IndexOfMsg(TkvThreadMsgMethod(&A, &TTarget::Work)), 1);
  T->RunNoWait(TkvThreadMsgMethod(&A, &TTarget::Other));  // not unique: a second one
  T->Lock();
  EXPECT_EQ(T->MsgList().size(), 3u);
  T->UnLock();
  Gate->SetEvent();
  T->RunWait([] {});
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"A.Other", u"B.Work", u"A.Other"}));
}

// One lambda expression: the same code whatever it captured.
TkvThreadMsgMethod Say(TLog& Log, String Text) {
  // Text is captured by value because the closure runs after this function has returned.
  return TkvThreadMsgMethod([&Log, Text] { Log.Add(Text); });
}

TEST_F(KvThreadMsg, AClosureIsKeyedByItsLambdaExpression) {
  Block();
  T->RunNoWait(Say(Log, u"first"));
  EXPECT_EQ(T->IndexOfMsg(Say(Log, u"other")), 0);
  EXPECT_EQ(T->IndexOfMsg([] {}), -1);
  TThreadMethod Wrapped = [this] { Log.Add(u"wrapped"); };
  EXPECT_EQ(T->IndexOfMsg(Wrapped), -1);
  T->RunNoWait(Say(Log, u"second"), true);
  Gate->SetEvent();
  T->RunWait([] {});
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"second"}));
}

// Each call adds a different power of ten, so the sum shows which calls ran and how often.
std::atomic<int> GFreeCalls{0};
void FreeOne() { GFreeCalls += 1; }
void FreeTen() { GFreeCalls += 10; }
void FreeAdd(int N) { GFreeCalls += N; }

// Functions are told apart by their address, also inside a std::function; std::bind results (one
// type for every function of a signature) and std::functions holding anything but a function
// have no identity, so Unique never drops one for another.
TEST_F(KvThreadMsg, FunctionsAreKeyedByAddressAndBindsNeverMatch) {
  GFreeCalls = 0;
  Block();
  T->RunNoWait(&FreeOne);
  T->RunNoWait(TThreadMethod(&FreeTen));
  T->RunNoWait(std::bind(&FreeAdd, 100));
  // The queue holds FreeOne at 0, FreeTen at 1 and the bind at 2; no probe finds the bind, not
  // even one built with the same argument.
  struct TCase {
    const char* Name;
    TkvThreadMsgMethod Probe;
    int32_t Index;
  } Cases[] = {
      {"the same function", TkvThreadMsgMethod(&FreeOne), 0},
      {"the same function in a std::function", TkvThreadMsgMethod(TThreadMethod(&FreeOne)), 0},
      {"another function in a std::function", TkvThreadMsgMethod(TThreadMethod(&FreeTen)), 1},
      {"another function", TkvThreadMsgMethod(&FreeTen), 1},
      {"a bind of another argument", TkvThreadMsgMethod(std::bind(&FreeAdd, 1000)), -1},
      {"the same bind", TkvThreadMsgMethod(std::bind(&FreeAdd, 100)), -1},
      {"a std::function holding a bind", TkvThreadMsgMethod(TThreadMethod(std::bind(&FreeAdd, 100))), -1},
  };
  for (const TCase& C : Cases) EXPECT_EQ(T->IndexOfMsg(C.Probe), C.Index) << C.Name;

  // Unique replaces only the same function; two binds both stay.
  T->RunNoWait(std::bind(&FreeAdd, 1000), true);
  T->RunNoWait(&FreeOne, true);  // replaces the first FreeOne: it runs once, last
  T->Lock();
  EXPECT_EQ(T->MsgList().size(), 4u);
  T->UnLock();
  Gate->SetEvent();
  T->RunWait([] {});
  EXPECT_EQ(GFreeCalls.load(), 1 + 10 + 100 + 1000);
}

TEST_F(KvThreadMsg, AWaiterWhoseCallUniqueRemovedIsReleased) {
  TTarget A(Log, u"A");
  Block();
  std::thread Waiter([&] { T->RunWait(TkvThreadMsgMethod(&A, &TTarget::Work)); });
  const uint32_t Start = HighResTickCount();
  // Unique can only remove a call that is already queued, so the test polls until the waiter's
  // call shows up.
  while (T->IndexOfMsg(TkvThreadMsgMethod(&A, &TTarget::Work)) < 0) {
    ASSERT_LT(HighResTickCount() - Start, 10000u);
    std::this_thread::yield();
  }
  T->RunNoWait(TkvThreadMsgMethod(&A, &TTarget::Work), true);
  Waiter.join();  // released while the thread is still held
  Gate->SetEvent();
  T->RunWait([] {});
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"A.Work"}));
}

TEST_F(KvThreadMsg, ARaisingCallReleasesItsWaiterAndTheCallsBehindItRun) {
  Block();
  // The exception must stay on the worker: if RunWait rethrew it here, it would leave the
  // std::thread function and terminate the process.
  std::thread Waiter([&] { T->RunWait([] { throw Exception(u"failed"); }); });
  const uint32_t Start = HighResTickCount();
  for (;;) {
    T->Lock();
    bool Queued = !T->MsgList().empty();
    T->UnLock();
    if (Queued) break;
    ASSERT_LT(HighResTickCount() - Start, 10000u);
    std::this_thread::yield();
  }
  T->RunNoWait([this] { Log.Add(u"behind"); });
  Gate->SetEvent();
  Waiter.join();
  T->RunWait([] {});
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"behind"}));
}

TEST_F(KvThreadMsg, RunWaitOnTheMainThreadRunsTheCallOfABlockedMethod) {
  // The worker blocks in Synchronize until the main thread runs the inner call, while the main
  // thread is itself inside RunWait. Unless that wait serves such calls, neither side can go on.
  T->RunWait([this] { TThread::Synchronize(nullptr, [this] { Log.Add(u"main"); }); });
  EXPECT_EQ(Log.Get(), (std::vector<String>{u"main"}));
}

TEST_F(KvThreadMsg, DestroyingItRunsNoPendingCallAndReleasesWaiters) {
  std::atomic<int> Ran{0};
  std::atomic<bool> Released{false};
  TkvThreadMsg* Raw = T.get();
  // The running call waits for a call queued behind it, which never runs: the abort event of
  // the destruction releases it.
  T->RunNoWait([&, Raw, E = Entered] {
    E->SetEvent();
    // Only this same thread could run the nested call, so the wait cannot end by the call being
    // run.
    Raw->RunWait([&] { ++Ran; });
    Released = true;
  });
  ASSERT_TRUE(Entered->WaitForSet(10000));
  for (int i = 0; i < 3; ++i) T->RunNoWait([&] { ++Ran; });
  T.reset();
  EXPECT_TRUE(Released.load());
  EXPECT_EQ(Ran.load(), 0);
}

}  // namespace
