/*
 * Exercises the queue that carries calls from worker threads to the main thread, and the thread
 * class built on top of it. Workers hand over calls with Queue or Synchronize, and they run when
 * the main thread calls CheckSynchronize, pumps through PumpUntil or waits in a function that
 * services the queue. A main thread that simply joined a worker blocked in Synchronize would
 * deadlock, so the tests pump first and join afterwards. Queue, signal and hooks are shared by the
 * whole process, which is why the fixture cleans them around its tests. Flags and atomics put the
 * threads into a known order before something is checked.
 */
#include "System.Thread.h"
#include "TestWait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using lmrtest::PumpUntil;

using namespace std::chrono_literals;

// Polls with a time-out of 0, so it neither blocks nor consumes the signal. A failing poll returns
// -1 and counts as not readable.
bool IsReadable(int Fd) {
  pollfd P{Fd, POLLIN, 0};
  return poll(&P, 1, 0) == 1 && (P.revents & POLLIN);
}

// Leaves the call queue empty and the wake-up hook unset for the next test.
class CallQueueTest : public ::testing::Test {
 protected:
  // CheckSynchronize may only be called on the main thread, so that is settled first. One call
  // runs a single round, and calls may queue further ones, hence the loop until nothing ran.
  void SetUp() override {
    ASSERT_TRUE(IsMainThread());
    while (CheckSynchronize(0)) {
    }
  }
  // The hooks go first: they refer to local variables of a test body that has already returned,
  // and draining the queue could still trigger them.
  void TearDown() override {
    SetWakeMainThread(nullptr);
    SetSyncResetHook(nullptr);
    while (CheckSynchronize(0)) {
    }
  }
};

TEST_F(CallQueueTest, SynchronizeFromWorkerRunsOnMainThreadAndReturnsAfterIt) {
  std::atomic<TThreadID> RanOn{0};
  std::atomic<bool> RanBeforeReturn{false}, WorkerDone{false};
  std::thread W([&] {
    bool Ran = false;
    // Ran can be a plain bool, because Synchronize returns only after the call has finished and so
    // orders the write before the read.
    TThread::Synchronize(nullptr, [&] {
      RanOn = GetCurrentThreadId();
      Ran = true;  // written on the main thread, read below on the worker
    });
    RanBeforeReturn = Ran;
    WorkerDone = true;
  });
  // The worker cannot finish until this thread runs its call, so joining without pumping first
  // would block both for good.
  ASSERT_TRUE(PumpUntil([&] { return WorkerDone.load(); }));
  W.join();
  EXPECT_EQ(RanOn.load(), MainThreadID());
  EXPECT_TRUE(RanBeforeReturn.load());
}

TEST_F(CallQueueTest, ExceptionInSynchronizedCallIsRaisedInTheWorker) {
  std::atomic<bool> WorkerDone{false};
  String Caught;
  std::thread W([&] {
    try {
      TThread::Synchronize(nullptr, [] { throw EAbort(u"refused on main"); });
    } catch (const EAbort& E) {
      // A plain String is enough: the main thread reads it only after the join.
      Caught = E.Message();
    }
    WorkerDone = true;
  });
  // The main thread's pump does not see the exception.
  ASSERT_TRUE(PumpUntil([&] { return WorkerDone.load(); }));
  W.join();
  EXPECT_EQ(Caught, u"refused on main");
}

TEST_F(CallQueueTest, OnTheMainThreadQueueAndSynchronizeRunAtOnceForceQueueWaitsForThePump) {
  std::vector<int> Order;
  // On the main thread Queue and Synchronize run the call directly, so 1 and 2 are present before
  // any pump. Only the forced call waits and raises the signal, and running it lowers the signal
  // again.
  TThread::Queue(nullptr, [&] { Order.push_back(1); });
  TThread::Synchronize(nullptr, [&] { Order.push_back(2); });
  TThread::ForceQueue(nullptr, [&] { Order.push_back(3); });
  EXPECT_EQ(Order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(IsReadable(SyncEventHandle()));
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(IsReadable(SyncEventHandle()));
  EXPECT_FALSE(CheckSynchronize(0));
}

// A delayed call is queued when it is due, never before, in the order of the due times (not of
// the calls); its owner's removal drops it while it waits.
TEST_F(CallQueueTest, ADelayedForceQueueRunsWhenDueAndCanBeRemovedWhileItWaits) {
  using Clock = std::chrono::steady_clock;
  std::vector<int> Order;
  Clock::time_point RanLate{}, RanEarly{};
  // Only the address matters; it serves as the key under which the call is queued and later
  // removed.
  int Owner = 0;
  bool Removed = false;
  // Taken before the calls are made, so the lower bounds below hold whatever the scheduling. Upper
  // bounds are not checked, as they would depend on the load of the machine.
  const Clock::time_point Start = Clock::now();
  TThread::ForceQueue(
      nullptr,
      [&] {
        Order.push_back(2);
        RanLate = Clock::now();
      },
      300);
  TThread::ForceQueue(
      &Owner, [&] { Removed = true; }, 100);
  TThread::ForceQueue(
      nullptr,
      [&] {
        Order.push_back(1);
        RanEarly = Clock::now();
      },
      150);
  // The removed call was due at 100 ms, ahead of the ones at 150 and 300, so it would have run by
  // the time both others have.
  TThread::RemoveQueuedEvents(&Owner);
  ASSERT_TRUE(PumpUntil([&] { return Order.size() == 2; }));
  EXPECT_EQ(Order, (std::vector<int>{1, 2}));
  EXPECT_GE(RanEarly - Start, 150ms);
  EXPECT_GE(RanLate - Start, 300ms);
  EXPECT_FALSE(Removed) << "it would have been due before the others";

  // No delay: queued at once, as the plain form.
  bool Now = false;
  TThread::ForceQueue(
      nullptr, [&] { Now = true; }, 0);
  EXPECT_FALSE(Now);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_TRUE(Now);
}

TEST_F(CallQueueTest, QueueFromWorkerReturnsAtOnceAndRunsInOrderAtThePump) {
  std::vector<int> Order;
  std::thread W([&] {
    // The counter is captured by value because the loop has long ended when the pump runs the
    // calls.
    for (int i = 0; i < 5; ++i) TThread::Queue(nullptr, [&Order, i] { Order.push_back(i); });
  });
  W.join();  // a plain join: nothing services the queue, so the worker did not wait for it
  EXPECT_TRUE(Order.empty());
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(CallQueueTest, ACallQueuedWhileThePumpRunsWaitsForTheNextRound) {
  int Runs = 0;
  // The call queues itself again while it runs. If a round also took calls added during it,
  // CheckSynchronize would never return.
  std::function<void()> Again = [&] {
    ++Runs;
    TThread::ForceQueue(nullptr, Again);
  };
  TThread::ForceQueue(nullptr, Again);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(IsReadable(SyncEventHandle()));
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Runs, 2);
  // Drops the third queuing. Otherwise the loop in TearDown would run it and queue it again
  // forever, using variables that no longer exist.
  TThread::RemoveQueuedEvents(nullptr);
}

TEST_F(CallQueueTest, RemoveQueuedEventsDropsOnlyTheOwnersQueuedCalls) {
  int OwnerA = 0, OwnerB = 0;
  std::vector<String> Ran;
  // The calls are made on a worker because Queue on the main thread would run them at once and
  // leave nothing to remove.
  std::thread W([&] {
    TThread::Queue(&OwnerA, [&] { Ran.push_back(u"a1"); });
    TThread::Queue(&OwnerB, [&] { Ran.push_back(u"b1"); });
    TThread::Queue(&OwnerA, [&] { Ran.push_back(u"a2"); });
  });
  W.join();
  TThread::RemoveQueuedEvents(&OwnerA);
  CheckSynchronize(0);
  EXPECT_EQ(Ran, (std::vector<String>{u"b1"}));
}

TEST_F(CallQueueTest, RemoveQueuedEventsLeavesAWaitingSynchronizeAlone) {
  int Owner = 0;
  std::atomic<int> Queuings{0};
  // Counts queuings so that the removal happens only once both calls are in the queue. The order
  // in the worker matters: Synchronize blocks, so it has to come second.
  SetWakeMainThread([&] { ++Queuings; });
  std::atomic<bool> QueuedRan{false}, SyncRan{false}, Done{false};
  std::thread W([&] {
    TThread::Queue(&Owner, [&] { QueuedRan = true; });
    TThread::Synchronize(&Owner, [&] { SyncRan = true; });
    Done = true;
  });
  while (Queuings.load() < 2) std::this_thread::yield();  // both calls are queued now
  TThread::RemoveQueuedEvents(&Owner);
  // Had the removal taken the Synchronize call as well, the worker would never be released and
  // this wait would fail.
  ASSERT_TRUE(PumpUntil([&] { return Done.load(); }));
  W.join();
  EXPECT_FALSE(QueuedRan.load());
  EXPECT_TRUE(SyncRan.load());
}

TEST_F(CallQueueTest, WakeMainThreadIsCalledOnEveryQueuingAndHooksChain) {
  std::atomic<int> First{0}, Second{0};
  // Setting a hook returns the former one, which is empty here thanks to the fixture.
  EXPECT_FALSE(bool(SetWakeMainThread([&] { ++First; })));
  TWakeMainThreadProc Prev = SetWakeMainThread(nullptr);
  ASSERT_TRUE(bool(Prev));
  // Prev is captured by value since the hook outlives this statement and must call its predecessor
  // each time. Two queued calls and one forced call give 3 in both counters, and the later
  // Synchronize makes it 4.
  SetWakeMainThread([&, Prev] {
    ++Second;
    Prev();
  });
  std::thread W([] {
    TThread::Queue(nullptr, [] {});
    TThread::Queue(nullptr, [] {});
  });
  W.join();
  TThread::ForceQueue(nullptr, [] {});
  TThread::Queue(nullptr, [] {});  // runs at once on the main thread: nothing is queued
  EXPECT_EQ(First.load(), 3);
  EXPECT_EQ(Second.load(), 3);
  std::atomic<bool> Done{false};
  std::thread S([&] {
    TThread::Synchronize(nullptr, [] {});
    Done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return Done.load(); }));
  S.join();
  EXPECT_EQ(First.load(), 4);
}

// An event kept beside the queue's own signal through both hooks never stays reset while a
// call waits, and is reset with the signal.
TEST_F(CallQueueTest, TheResetHookClearsAnEventTheWakeHookSet) {
  std::atomic<bool> EventSet{false};
  SetWakeMainThread([&] { EventSet = true; });
  SetSyncResetHook([&] { EventSet = false; });
  std::thread W([] { TThread::Queue(nullptr, [] {}); });
  W.join();
  EXPECT_TRUE(EventSet.load());
  bool SetInsideCall = true;
  // Starts from true, so the check below also fails if the call never ran.
  TThread::ForceQueue(nullptr, [&] { SetInsideCall = EventSet.load(); });
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_FALSE(SetInsideCall);  // reset before the calls were taken
  EXPECT_FALSE(EventSet.load());
  TThread::ForceQueue(nullptr, [] {});
  EXPECT_TRUE(EventSet.load());
}

TEST_F(CallQueueTest, AnExceptionFromAQueuedCallLeavesThePumpAndTheRestStayQueued) {
  std::vector<int> Ran;
  TThread::ForceQueue(nullptr, [&] { Ran.push_back(1); });
  TThread::ForceQueue(nullptr, [] { throw EAbort(u"boom"); });
  TThread::ForceQueue(nullptr, [&] { Ran.push_back(3); });
  // The round stops at the throwing call. That call is used up, the one behind it stays queued and
  // the signal remains raised, so the next round goes on with 3 and does not throw again.
  EXPECT_THROW(CheckSynchronize(0), EAbort);
  EXPECT_EQ(Ran, (std::vector<int>{1}));
  EXPECT_TRUE(IsReadable(SyncEventHandle()));
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Ran, (std::vector<int>{1, 3}));
}

TEST_F(CallQueueTest, CheckSynchronizeWaitsForAQueuedCallAndRefusesOtherThreads) {
  std::atomic<bool> Ran{false};
  std::thread W([&] { TThread::Queue(nullptr, [&] { Ran = true; }); });
  // Whether the worker queues before or during the wait, the call runs within the time-out.
  auto Deadline = std::chrono::steady_clock::now() + 20s;
  while (!Ran && std::chrono::steady_clock::now() < Deadline) CheckSynchronize(20000);
  W.join();
  EXPECT_TRUE(Ran.load());

  std::atomic<bool> Raised{false};
  std::thread Other([&] {
    try {
      CheckSynchronize(0);
    } catch (const EThread& E) {
      // The exception is caught inside the thread, because one that leaves a std::thread function
      // ends the process.
      Raised = E.Message().find(u"which is NOT the main thread") != String::npos;
    }
  });
  Other.join();
  EXPECT_TRUE(Raised.load());
}

// ---------------------------------------------------------------------------
// TThread
// ---------------------------------------------------------------------------

class TTestThread : public TThread {
 public:
  // Derived fields are set after the base constructor; Execute must still see them.
  TTestThread(bool CreateSuspended, int32_t Result) : TThread(CreateSuspended), FResult(Result) {}
  // Written by the running thread and read by the test, hence atomic.
  std::atomic<TThreadID> RanOn{0};
  std::atomic<bool> WasCurrent{false};
  std::atomic<int> Runs{0};
  // Has to be set before Start on a thread created suspended, as Execute reads it without a lock.
  std::function<void()> Body;

 protected:
  void Execute() override {
    ++Runs;
    RanOn = GetCurrentThreadId();
    WasCurrent = TThread::CurrentThread() == this;
    if (Body) Body();
    // Comes after Body, so a Body that throws leaves the return value unset.
    SetReturnValue(FResult);
  }

 private:
  int32_t FResult;
};

TEST_F(CallQueueTest, ThreadRunsExecuteAfterConstructionAndWaitForGivesTheReturnValue) {
  auto T = TThread::Create<TTestThread>(false, 42);
  EXPECT_NE(T->ThreadID(), 0u);
  EXPECT_EQ(T->WaitFor(), 42u);
  EXPECT_TRUE(T->Finished());
  EXPECT_TRUE(T->Started());
  EXPECT_EQ(T->Runs.load(), 1);
  EXPECT_EQ(T->RanOn.load(), T->ThreadID());
  EXPECT_NE(T->ThreadID(), GetCurrentThreadId());
  EXPECT_TRUE(T->WasCurrent.load());
  EXPECT_FALSE(T->FatalException());
  // The handle becomes readable when the thread has ended, which allows it to be polled together
  // with other descriptors.
  EXPECT_TRUE(IsReadable(T->Handle()));
}

TEST_F(CallQueueTest, SuspendedThreadRunsOnlyAfterStartAndStartsOnce) {
  auto T = TThread::Create<TTestThread>(true, 7);
  EXPECT_TRUE(T->Suspended());
  EXPECT_FALSE(T->Started());
  // The identifier exists before Start, so a name or a priority can be assigned to a thread that
  // is still suspended.
  EXPECT_NE(T->ThreadID(), 0u);
  EXPECT_EQ(T->Runs.load(), 0);
  T->Start();
  EXPECT_THROW(T->Start(), EThread);
  EXPECT_EQ(T->WaitFor(), 7u);
  EXPECT_EQ(T->Runs.load(), 1);

  // Destroying one that never started does not run Execute.
  auto Never = TThread::Create<TTestThread>(true, 0);
  std::atomic<bool> Ran{false};
  Never->Body = [&] { Ran = true; };
  Never.reset();
  EXPECT_FALSE(Ran.load());
}

// Terminate before Start means that Execute is never entered, yet WaitFor still returns and does
// not hang.
TEST_F(CallQueueTest, TerminatedBeforeStartSkipsExecute) {
  auto T = TThread::Create<TTestThread>(true, 5);
  T->Terminate();
  T->Start();
  T->WaitFor();
  EXPECT_EQ(T->Runs.load(), 0);
}

TEST_F(CallQueueTest, FatalExceptionIsKept) {
  auto S = TThread::Create<TTestThread>(true, 0);
  S->Body = [] { throw EConvertError(u"bad value"); };
  S->Start();
  // WaitFor does not pass the exception on. It is kept in the object, and the waiting code has to
  // ask for it.
  EXPECT_NO_THROW(S->WaitFor());
  // Must stop the test if nothing was kept, since rethrowing a null exception pointer is
  // undefined.
  ASSERT_TRUE(S->FatalException());
  try {
    std::rethrow_exception(S->FatalException());
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"bad value");
  }
}

// Reports its progress as 1 in Execute, 2 at the end of Execute and 3 in the destructor. The
// counter belongs to the test, so it can still be read when the object is gone. A destructor that
// did not wait would let the 2 overwrite the 3.
class TLoopThread : public TThread {
 public:
  explicit TLoopThread(std::atomic<int>* Stage) : TThread(false), FStage(Stage) {}
  ~TLoopThread() override { FStage->store(3); }

 protected:
  void Execute() override {
    FStage->store(1);
    while (!Terminated()) std::this_thread::sleep_for(1ms);
    FStage->store(2);
  }

 private:
  std::atomic<int>* FStage;
};

TEST_F(CallQueueTest, DeleterTerminatesARunningThreadAndWaitsForIt) {
  std::atomic<int> Stage{0};
  auto T = TThread::Create<TLoopThread>(&Stage);
  while (Stage.load() == 0) std::this_thread::yield();
  // The test waits for stage 1 first, because a thread terminated before it starts skips Execute
  // and would reach 3 without proving that the deleter waits.
  T.reset();
  EXPECT_EQ(Stage.load(), 3);  // Execute ended (2) before the destructor ran (3)
}

class TSelfFreeingThread : public TThread {
 public:
  // Created suspended, so the handler can be set and the ownership given up before the thread is
  // able to free itself.
  TSelfFreeingThread(std::atomic<bool>* Destroyed, std::atomic<TThreadID>* DestroyedOn)
      : TThread(true), FDestroyed(Destroyed), FDestroyedOn(DestroyedOn) {
    SetFreeOnTerminate(true);
  }
  ~TSelfFreeingThread() override {
    // The identifier is stored before the flag: the test reads it as soon as it sees the flag.
    FDestroyedOn->store(GetCurrentThreadId());
    FDestroyed->store(true);
  }

 protected:
  void Execute() override {}

 private:
  std::atomic<bool>* FDestroyed;
  std::atomic<TThreadID>* FDestroyedOn;
};

TEST_F(CallQueueTest, FreeOnTerminateRunsOnTerminateOnTheMainThreadThenFreesItself) {
  std::atomic<bool> Destroyed{false};
  std::atomic<TThreadID> DestroyedOn{0}, TerminateOn{0};
  std::atomic<bool> DestroyedBeforeOnTerminate{false};
  auto Owner = TThread::Create<TSelfFreeingThread>(&Destroyed, &DestroyedOn);
  // Read before Start, because afterwards the object may disappear at any moment.
  TThreadID Id = Owner->ThreadID();
  Owner->SetOnTerminate([&](TObject* Sender) {
    TerminateOn = GetCurrentThreadId();
    DestroyedBeforeOnTerminate = Destroyed.load();
    EXPECT_NE(dynamic_cast<TSelfFreeingThread*>(Sender), nullptr);
  });
  // The thread deletes itself, so the smart pointer has to let go or the object would be deleted
  // twice.
  TSelfFreeingThread* T = Owner.release();
  T->Start();
  // Pumping is needed here since the handler runs on the main thread and the object is freed only
  // after it.
  ASSERT_TRUE(PumpUntil([&] { return Destroyed.load(); }));
  EXPECT_EQ(TerminateOn.load(), MainThreadID());
  EXPECT_FALSE(DestroyedBeforeOnTerminate.load());
  EXPECT_EQ(DestroyedOn.load(), Id);
}

TEST_F(CallQueueTest, MainThreadWaitServicesAWorkerBlockedInSynchronize) {
  auto T = TThread::Create<TTestThread>(true, 9);
  std::atomic<TThreadID> SyncRanOn{0};
  T->Body = [&] { TThread::Synchronize(nullptr, [&] { SyncRanOn = GetCurrentThreadId(); }); };
  T->Start();
  // Nobody pumps but the wait itself.
  EXPECT_EQ(T->WaitFor(), 9u);
  EXPECT_EQ(SyncRanOn.load(), MainThreadID());
}

// A queued call that waits for a worker, while the worker waits in Synchronize behind it:
// the call's own wait runs the worker's call, as the calls behind a running one keep the
// signal raised. An event set through the hooks is not set again for them.
TEST_F(CallQueueTest, AWaitInsideAQueuedCallRunsTheCallsQueuedBehindIt) {
  std::atomic<int> Queued{0};
  // Counts the forced call as 1 and the worker's Synchronize as 2. Waiting for 2 ensures that the
  // worker's call is already behind the forced one when the pump starts.
  SetWakeMainThread([&] { ++Queued; });
  for (int Round = 0; Round < 50; ++Round) {
    Queued = 0;
    auto T = TThread::Create<TTestThread>(true, 0);
    std::atomic<bool> SyncRan{false};
    T->Body = [&] { TThread::Synchronize(nullptr, [&] { SyncRan = true; }); };
    // Differs from both -1 for a time-out and 0 for the first handle, so a call that never ran is
    // recognised.
    int32_t Waited = -2;
    bool ReadableInside = false;
    TThread::ForceQueue(nullptr, [&] {
      ReadableInside = IsReadable(SyncEventHandle());
      const int H = T->Handle();
      // The worker can only end after its Synchronize has run, and the main thread is busy in this
      // very call. The wait must therefore run the worker's call itself; if it did not, it would
      // time out with -1 after 10 seconds.
      Waited = WaitForHandlesServicingSync(std::span<const int>(&H, 1), 10000);
    });
    T->Start();
    while (Queued.load() < 2) std::this_thread::yield();
    EXPECT_TRUE(CheckSynchronize(0));
    EXPECT_TRUE(ReadableInside);
    ASSERT_EQ(Waited, 0) << "round " << Round;
    EXPECT_TRUE(SyncRan.load());
    EXPECT_EQ(Queued.load(), 2);
    EXPECT_FALSE(IsReadable(SyncEventHandle())) << "nothing is left to run";
    T->WaitFor();
  }
}

TEST_F(CallQueueTest, DestroyingDropsTheCallsTheThreadQueued) {
  auto T = TThread::Create<TTestThread>(true, 0);
  std::atomic<bool> Ran{false};
  TTestThread* Raw = T.get();
  // The thread object is the owner of the call, and that is what ties the call to the lifetime of
  // the object.
  T->Body = [&, Raw] { TThread::Queue(Raw, [&] { Ran = true; }); };
  T->Start();
  // Wait without servicing the queue (a worker thread waits), then destroy.
  std::thread([&] { Raw->WaitFor(); }).join();
  T.reset();
  CheckSynchronize(0);
  EXPECT_FALSE(Ran.load());
}

TEST_F(CallQueueTest, WaitForHandlesTimesOutAndReportsTheReadyHandle) {
  auto T = TThread::Create<TTestThread>(true, 0);
  std::atomic<bool> Release{false};
  T->Body = [&] {
    while (!Release) std::this_thread::sleep_for(1ms);
  };
  T->Start();
  int H = T->Handle();
  // The worker cannot end before Release is set, so the wait must time out with -1. Afterwards the
  // result is 0, the index of the ready handle in the span.
  EXPECT_EQ(WaitForHandlesServicingSync(std::span<const int>(&H, 1), 20), -1);
  Release = true;
  EXPECT_EQ(WaitForHandlesServicingSync(std::span<const int>(&H, 1), INFINITE), 0);
  T->WaitFor();
}

class THungThread : public TThread {
 public:
  using TFlag = std::shared_ptr<std::atomic<bool>>;
  // The flags are shared pointers so that the running thread can still use them after both the
  // object and the test's own references are gone.
  THungThread(TFlag Entered, TFlag Release, TFlag Returned)
      : TThread(true), FEntered(std::move(Entered)), FRelease(std::move(Release)), FReturned(std::move(Returned)) {}

 protected:
  void Execute() override {
    // Takes what it needs out of the object first: the owner may give up on it.
    auto Release = FRelease;
    auto Returned = FReturned;
    // Raised only after both copies are made. The test abandons the object once it sees this flag,
    // so no member may be touched below.
    FEntered->store(true);
    while (!*Release) std::this_thread::sleep_for(1ms);
    Returned->store(true);
  }

 private:
  TFlag FEntered, FRelease, FReturned;
};

TEST_F(CallQueueTest, AnAbandonedThreadIsDestroyedWithoutWaiting) {
  auto Entered = std::make_shared<std::atomic<bool>>(false);
  auto Release = std::make_shared<std::atomic<bool>>(false);
  auto Returned = std::make_shared<std::atomic<bool>>(false);
  auto T = TThread::Create<THungThread>(Entered, Release, Returned);
  T->Start();
  while (!Entered->load()) std::this_thread::sleep_for(1ms);
  int H = T->Handle();
  EXPECT_EQ(WaitForHandlesServicingSync(std::span<const int>(&H, 1), 10), -1);
  T->Abandon();
  // Reported as finished although Execute is still looping; this is what lets the destructor
  // return without a wait.
  EXPECT_TRUE(T->Finished());
  T.reset();  // returns although the thread still runs
  EXPECT_FALSE(Returned->load());
  // Lets the thread run out and waits for it, so that it does not go on during later tests.
  Release->store(true);
  while (!Returned->load()) std::this_thread::sleep_for(1ms);
}

TEST_F(CallQueueTest, NamingAndPriority) {
  // Whether a thread may lower its nice value here (root, or a nice limit that allows it).
  bool CanRaise = false;
  int Before = 0;
  // On Linux the nice value belongs to a single thread, so the attempt is made in a helper thread
  // and vanishes with it. errno is cleared because -1 is also a valid result of getpriority.
  std::thread([&] {
    const id_t Tid = static_cast<id_t>(gettid());
    errno = 0;
    Before = getpriority(PRIO_PROCESS, Tid);
    CanRaise = setpriority(PRIO_PROCESS, Tid, Before - 1) == 0;
  }).join();
  if (Before != 0) GTEST_SKIP() << "the tests run with nice value " << Before << ", the priorities assume 0";
  auto T = TThread::Create<TTestThread>(true, 0);
  std::string Seen;
  std::vector<int> Nice;
  // Linux keeps 15 characters of a thread name, which is why the thread later reads back
  // "ThreadTimer-wit".
  TThread::NameThreadForDebugging(u"ThreadTimer-with-a-long-name", T->ThreadID());
  T->SetPriority(tpTimeCritical);
  T->SetPriority(tpLower);  // the last one set before the start is the one it starts with
  EXPECT_EQ(T->Priority(), tpLower);
  TTestThread* Self = T.get();
  T->Body = [&] {
    char Buf[32] = {};
    pthread_getname_np(pthread_self(), Buf, sizeof Buf);
    Seen = Buf;
    auto OwnNice = [] {
      errno = 0;
      return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    };
    Nice.push_back(OwnNice());
    Self->SetPriority(tpLowest);  // while running
    Nice.push_back(OwnNice());
    Self->SetPriority(tpTimeCritical);  // refused without the right; ignored
    Nice.push_back(OwnNice());
  };
  T->Start();
  T->WaitFor();
  EXPECT_EQ(Seen, "ThreadTimer-wit");
  // The object remembers the priority that was asked for, even where the system refused it.
  EXPECT_EQ(T->Priority(), tpTimeCritical);
  // tpLower gives nice value 5 and tpLowest 10. tpTimeCritical gives -15 if the right to raise
  // exists, and otherwise the 10 stays in force.
  EXPECT_EQ(Nice, (std::vector<int>{5, 10, CanRaise ? -15 : 10}));
}

TEST_F(CallQueueTest, IdlePriorityIsTheIdleSchedulingClass) {
  // The class and nice value the thread runs with: at its start (idle set before), after
  // leaving idle and after entering it again while running.
  struct TSeen {
    int Policy;
    int Nice;
  };
  auto T = TThread::Create<TTestThread>(true, 0);
  T->SetPriority(tpIdle);
  TTestThread* Self = T.get();
  std::vector<TSeen> Seen;
  T->Body = [&] {
    auto Now = [] {
      errno = 0;
      // Both calls refer to the calling thread, so this must run inside Body. The nice value is
      // compared only for the middle sample, where the thread has left the idle class.
      return TSeen{sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
    };
    Seen.push_back(Now());
    Self->SetPriority(tpLowest);
    Seen.push_back(Now());
    Self->SetPriority(tpIdle);
    Seen.push_back(Now());
  };
  T->Start();
  T->WaitFor();
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].Policy, SCHED_IDLE);
  EXPECT_EQ(Seen[1].Policy, SCHED_OTHER);
  EXPECT_EQ(Seen[1].Nice, 10);
  EXPECT_EQ(Seen[2].Policy, SCHED_IDLE);
  EXPECT_EQ(T->Priority(), tpIdle);
}

TEST_F(CallQueueTest, ExternalThreadsGetAnExternalThreadObject) {
  // The main thread was not created by TThread, but asking for the current thread still yields an
  // object, and the same one on the second call. There is no end to wait for, so WaitFor raises.
  TThread* Main = TThread::CurrentThread();
  ASSERT_NE(Main, nullptr);
  EXPECT_TRUE(Main->ExternalThread());
  EXPECT_EQ(Main->ThreadID(), GetCurrentThreadId());
  EXPECT_EQ(TThread::CurrentThread(), Main);
  EXPECT_THROW(Main->WaitFor(), EThread);
  EXPECT_FALSE(TThread::CheckTerminated());
}

}  // namespace
