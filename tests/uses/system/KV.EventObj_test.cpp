#include "KV.EventObj.h"

#include "TestWait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

Ref<IkvEventObj> NewEvent(bool Set = false) { return MakeRef<TkvEventObj>(Set); }

bool Readable(int Fd) {
  fd_set S;
  FD_ZERO(&S);
  FD_SET(Fd, &S);
  timeval T{0, 0};
  return select(Fd + 1, &S, nullptr, nullptr, &T) == 1;
}

class KvSyncEventObj : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsMainThread());
    while (CheckSynchronize(0)) {
    }
  }
  void TearDown() override {
    while (CheckSynchronize(0)) {
    }
  }
};

TEST_F(KvSyncEventObj, NullReferencesAreSafeAndReportAbandoned) {
  Ref<IkvEventObj> Null;
  EXPECT_TRUE(TkvEventObj::IsAbandoned(Null));
  EXPECT_FALSE(TkvEventObj::IsSet(Null));
  EXPECT_EQ(TkvEventObj::WaitFor(Null, 1000), WAIT_ABANDONED);
  EXPECT_FALSE(TkvEventObj::WaitForSet(Null, 1000));
  TkvEventObj::SetEvent(Null);
  TkvEventObj::ResetEvent(Null);
  TkvEventObj::Default(Null);

  Ref<IkvEventObj> E = NewEvent();
  EXPECT_FALSE(TkvEventObj::IsAbandoned(E));
  TkvEventObj::SetEvent(E);
  EXPECT_TRUE(TkvEventObj::IsSet(E));
  EXPECT_EQ(TkvEventObj::WaitFor(E, 0), WAIT_OBJECT_0);
}

TEST_F(KvSyncEventObj, ManualResetAndDefaultRestoresTheInitialState) {
  Ref<IkvEventObj> Set = NewEvent(true), Reset = NewEvent(false);
  EXPECT_TRUE(Set->IsSet());
  EXPECT_TRUE(Set->WaitForSet(0));
  EXPECT_TRUE(Set->IsSet()) << "a wait does not reset a manual-reset event";
  Set->ResetEvent();
  EXPECT_FALSE(Set->IsSet());
  Set->Default();
  EXPECT_TRUE(Set->IsSet());

  EXPECT_FALSE(Reset->IsSet());
  Reset->SetEvent();
  Reset->Default();
  EXPECT_FALSE(Reset->IsSet());
}

TEST_F(KvSyncEventObj, WaitForTimesOutWithWaitTimeout) {
  Ref<IkvEventObj> E = NewEvent();
  auto T0 = std::chrono::steady_clock::now();
  EXPECT_EQ(E->WaitFor(60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - T0, 55ms);
  EXPECT_EQ(E->WaitFor(0), WAIT_TIMEOUT);
}

TEST_F(KvSyncEventObj, QuickCheckAndMultipleWaitResults) {
  TkvEventObjArray A;
  for (int i = 0; i < 4; ++i) A[i] = NewEvent();
  A[1]->SetEvent();
  A[2]->SetEvent();
  // Any: the first set event in array order wins.
  EXPECT_EQ(TkvEventObj::QuickCheck(4, A, false), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(4, A, false, INFINITE), WAIT_OBJECT_0 + 1);
  // All, one unset: a time-out after waiting.
  EXPECT_EQ(TkvEventObj::QuickCheck(4, A, true), WAIT_TIMEOUT);
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(4, A, true, 30), WAIT_TIMEOUT);
  // All set: 0 at once, even without a time limit.
  A[0]->SetEvent();
  A[3]->SetEvent();
  EXPECT_EQ(TkvEventObj::QuickCheck(4, A, true), WAIT_OBJECT_0);
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(4, A, true, INFINITE), WAIT_OBJECT_0);
  // None set: any times out.
  for (int i = 0; i < 4; ++i) A[i]->ResetEvent();
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(4, A, false, 20), WAIT_TIMEOUT);
  // Bad requests fail by their result.
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(0, A, false, 0), WAIT_FAILED);
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(65, A.data(), false, 0), WAIT_FAILED);
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(5, A, false, 0), WAIT_FAILED) << "entry 4 is null";
}

TEST_F(KvSyncEventObj, AWaitOnSixtyFourEventsWakesForAnyOrAllOfThemFromAnotherThread) {
  TkvEventObjArray A;
  for (auto& E : A) E = NewEvent();
  std::thread W([&] { A[37]->SetEvent(); });
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(64, A, false, 20000), WAIT_OBJECT_0 + 37);
  W.join();

  // All: the last of 64 events set on other threads completes the wait.
  std::vector<std::thread> Setters;
  for (int i = 0; i < 64; ++i) Setters.emplace_back([&, i] { A[i]->SetEvent(); });
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(64, A, true, 20000), WAIT_OBJECT_0);
  for (auto& T : Setters) T.join();
}

// A manual-reset event releases every waiter that waited when it was set, even when it is reset
// again before the waiters run.
TEST_F(KvSyncEventObj, SetThenResetReleasesEveryWaiterThatWasWaiting) {
  struct TCase {
    const char* Name;
    bool Multiple;  // one event among others, or WaitFor of the event alone
  } Cases[] = {{"WaitFor", false}, {"WaitForMultipleObjects (any)", true}};
  constexpr int Waiters = 4;
  for (const TCase& C : Cases) {
    for (int Round = 0; Round < 10; ++Round) {
      TkvEventObjArray A;
      for (int i = 0; i < 3; ++i) A[i] = NewEvent();
      const Ref<IkvEventObj>& E = A[2];
      std::atomic<pid_t> Tids[Waiters] = {};
      uint32_t Results[Waiters] = {};
      std::vector<std::thread> T;
      for (int w = 0; w < Waiters; ++w)
        T.emplace_back([&, w] {
          Tids[w] = gettid();
          Results[w] = C.Multiple ? TkvEventObj::WaitForMultipleObjects(3, A, false, 20000) : E->WaitFor(20000);
        });
      for (int w = 0; w < Waiters; ++w) {
        ASSERT_TRUE(lmrtest::WaitUntil([&] { return Tids[w].load() != 0; }));
        ASSERT_TRUE(lmrtest::WaitUntilInConditionWait(Tids[w]));
      }
      E->SetEvent();
      E->ResetEvent();
      for (auto& Th : T) Th.join();
      for (int w = 0; w < Waiters; ++w)
        EXPECT_EQ(Results[w], C.Multiple ? WAIT_OBJECT_0 + 2 : WAIT_OBJECT_0) << C.Name << ", waiter " << w;
      EXPECT_FALSE(E->IsSet());
    }
  }
}

TEST_F(KvSyncEventObj, WaitAllNeedsAllSetAtOneMoment) {
  // A worker toggles two events so that they are never set together; the wait must not end.
  TkvEventObjArray A;
  A[0] = NewEvent(true);
  A[1] = NewEvent(false);
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Toggles{0};
  std::thread W([&] {
    while (!Stop) {
      A[0]->ResetEvent();
      A[1]->SetEvent();
      A[1]->ResetEvent();
      A[0]->SetEvent();
      ++Toggles;
    }
  });
  // The waits begin while the worker toggles, so that a poll reading one event after the other
  // (each set at its own moment) is met many times.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Toggles.load() >= 1000; }));
  for (int I = 0; I < 2000; ++I) ASSERT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, true, 0), WAIT_TIMEOUT) << I;
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, true, 100), WAIT_TIMEOUT);
  Stop = true;
  W.join();
}

TEST_F(KvSyncEventObj, MainThreadWaitRunsTheCallQueueSoASynchronizingWorkerCanFinish) {
  Ref<IkvEventObj> Done = NewEvent();
  std::atomic<TThreadID> RanOn{0};
  std::thread W([&] {
    TThread::Synchronize(nullptr, [&] { RanOn = GetCurrentThreadId(); });
    Done->SetEvent();
  });
  EXPECT_EQ(Done->WaitFor(20000), WAIT_OBJECT_0);
  W.join();
  EXPECT_EQ(RanOn.load(), GetCurrentThreadId());

  // The same through a wait on several events.
  TkvEventObjArray A;
  A[0] = NewEvent();
  A[1] = NewEvent();
  std::thread W2([&] {
    TThread::Synchronize(nullptr, [] {});
    A[1]->SetEvent();
  });
  EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, false, 20000), WAIT_OBJECT_0 + 1);
  W2.join();
}

TEST_F(KvSyncEventObj, MsgWaitEndsOnMainThreadInputAndLeavesTheCallsToTheCaller) {
  TkvEventObjArray A;
  A[0] = NewEvent();
  std::atomic<bool> Ran{false};
  std::thread W([&] { TThread::Queue(nullptr, [&] { Ran = true; }); });
  W.join();
  EXPECT_EQ(TkvEventObj::MsgWaitForMultipleObjects(1, A, false, 20000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(Ran);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_TRUE(Ran);
  // Nothing queued: the wait times out; a set event still wins over queued input.
  EXPECT_EQ(TkvEventObj::MsgWaitForMultipleObjects(1, A, false, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  TThread::ForceQueue(nullptr, [] {});
  A[0]->SetEvent();
  EXPECT_EQ(TkvEventObj::MsgWaitForMultipleObjects(1, A, false, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
}

TEST_F(KvSyncEventObj, SyncEventObjFollowsTheMainThreadQueue) {
  const Ref<IkvEventObj>& S = SyncEventObj();
  ASSERT_TRUE(S);
  EXPECT_FALSE(S->IsSet());
  std::thread W([] { TThread::Queue(nullptr, [] {}); });
  W.join();
  EXPECT_TRUE(S->IsSet());
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_FALSE(S->IsSet());
  TThread::ForceQueue(nullptr, [] {});
  EXPECT_TRUE(S->IsSet());
  CheckSynchronize(0);
  EXPECT_FALSE(S->IsSet());
}

TEST_F(KvSyncEventObj, HandleIsAnEventfdThatMirrorsTheState) {
  Ref<IkvEventObj> E = NewEvent(true);
  int Fd = E->Handle();
  ASSERT_GE(Fd, 0);
  EXPECT_EQ(E->Handle(), Fd);
  EXPECT_TRUE(Readable(Fd));
  E->ResetEvent();
  EXPECT_FALSE(Readable(Fd));
  E->SetEvent();
  E->SetEvent();
  EXPECT_TRUE(Readable(Fd));
  E->ResetEvent();
  EXPECT_FALSE(Readable(Fd)) << "two sets are still one set";
  TkvEventHandlesArray H = TkvEventObj::GetEventHandles(2, TkvEventObjArray{E, nullptr});
  EXPECT_EQ(H[0], Fd);
  EXPECT_EQ(H[1], -1);
}

TEST_F(KvSyncEventObj, ABorrowedDescriptorJoinsWaitsAndStaysOpen) {
  int P[2];
  ASSERT_EQ(pipe(P), 0);
  {
    Ref<IkvEventObj> B = MakeRef<TkvEventObj>(TkvEventObj::TBorrowed{P[0]});
    EXPECT_EQ(B->Handle(), P[0]);
    EXPECT_FALSE(B->IsSet());
    B->SetEvent();  // the owner of the descriptor signals it, not the event
    EXPECT_FALSE(B->IsSet());

    TkvEventObjArray A;
    A[0] = NewEvent();
    A[1] = B;
    EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, false, 20), WAIT_TIMEOUT);
    std::thread W([&] { ASSERT_EQ(write(P[1], "x", 1), 1); });
    EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, false, 20000), WAIT_OBJECT_0 + 1);
    W.join();
    // All: the own event completes the set from another thread.
    EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, true, 20), WAIT_TIMEOUT);
    std::thread W2([&] { A[0]->SetEvent(); });
    EXPECT_EQ(TkvEventObj::WaitForMultipleObjects(2, A, true, 20000), WAIT_OBJECT_0);
    W2.join();

    // A wait on the main thread with a borrowed descriptor still runs the call queue.
    char C;
    ASSERT_EQ(read(P[0], &C, 1), 1);
    std::thread W3([&] {
      TThread::Synchronize(nullptr, [] {});
      ASSERT_EQ(write(P[1], "y", 1), 1);
    });
    EXPECT_EQ(B->WaitFor(20000), WAIT_OBJECT_0);
    W3.join();

    // Handle (set) turns an own event into a borrowed one.
    Ref<IkvEventObj> E = NewEvent();
    E->SetHandle(P[0]);
    EXPECT_TRUE(E->IsSet());
  }
  EXPECT_NE(fcntl(P[0], F_GETFD), -1) << "a borrowed descriptor is never closed";
  close(P[0]);
  close(P[1]);
}

TEST_F(KvSyncEventObj, ExchangeInterfaceHandsOverReferencesAtomically) {
  auto* Raw = new TkvEventObj(false);
  Ref<IkvEventObj> First(Raw);
  Ref<IkvEventObj> Target = First;
  Ref<IkvEventObj> Second = NewEvent();
  Ref<IkvEventObj> Old = ExchangeInterface(Target, Second);
  EXPECT_EQ(Old, First);
  EXPECT_EQ(Target, Second);
  EXPECT_EQ(Raw->RefCount(), 2);  // First and Old; Target let go
  ClearInterface(Target);
  EXPECT_FALSE(Target);

  // Many threads swapping one shared reference neither leak nor release twice.
  Ref<IkvEventObj> Shared = NewEvent();
  std::vector<std::thread> T;
  for (int i = 0; i < 8; ++i)
    T.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        Ref<IkvEventObj> Mine = NewEvent();
        Ref<IkvEventObj> Taken = ExchangeInterface(Shared, Mine);
        ASSERT_TRUE(Taken);
      }
    });
  for (auto& Th : T) Th.join();
  ASSERT_TRUE(Shared);
  EXPECT_EQ(static_cast<TkvEventObj*>(Shared.get())->RefCount(), 1);
}

// Named events: one event per open name; the name is free again once it has gone.
TEST(NamedEventObj, ANameOpenedTwiceIsOneEventUntilItsLastReferenceGoes) {
  Ref<IkvEventObj> A = TkvNamedEventObj::Create(u"LMR_TEST-1-Client");
  Ref<IkvEventObj> B = TkvNamedEventObj::Create(u"LMR_TEST-1-Client", true);
  Ref<IkvEventObj> Other = TkvNamedEventObj::Create(u"LMR_TEST-1-Server");
  EXPECT_EQ(A.get(), B.get());
  EXPECT_NE(A.get(), Other.get());
  EXPECT_FALSE(B->IsSet()) << "the second opening keeps the first one's state";
  A->SetEvent();
  EXPECT_TRUE(B->IsSet());
  EXPECT_FALSE(Other->IsSet());
  A = nullptr;
  B = nullptr;
  Ref<IkvEventObj> Again = TkvNamedEventObj::Create(u"LMR_TEST-1-Client", true);
  EXPECT_TRUE(Again->IsSet()) << "a fresh event with its own initial state";
}

// Threads open and let go of the same names at once: each opening gives a live event, and
// those open at one time are one.
TEST(NamedEventObj, ThreadsOpeningAndClosingOneNameShareOneLiveEvent) {
  std::atomic<bool> Bad{false};
  std::vector<std::thread> Threads;
  Ref<IkvEventObj> Held = TkvNamedEventObj::Create(u"LMR_TEST-2-Held");
  for (int t = 0; t < 4; ++t)
    Threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        Ref<IkvEventObj> E = TkvNamedEventObj::Create(u"LMR_TEST-2-Churn");
        if (TkvNamedEventObj::Create(u"LMR_TEST-2-Churn").get() != E.get()) Bad = true;
        E->SetEvent();
        if (TkvNamedEventObj::Create(u"LMR_TEST-2-Held").get() != Held.get()) Bad = true;
      }
    });
  for (std::thread& T : Threads) T.join();
  EXPECT_FALSE(Bad);
}

}  // namespace
