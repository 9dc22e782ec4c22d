/*
 * Checks that TkvThreadQueue runs queued procedures one after another on its own thread, and what
 * happens on disconnect, exceptions, destruction and a full queue. Most tests first hold the
 * queue's thread inside a procedure, so that the entries behind it stay queued while the test
 * arranges them. Opening the gate lets them run, and a last entry shows that the earlier ones are
 * done. TRecorder then gives the order in which they ran.
 */
#include "KV.Thread.Queue.h"

#include "KV.HighResTickCount.h"
#include "TestWait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records what ran, in order, and on which thread.
struct TRecorder {
  // Guards both lists, since procedures add to them from the queue's thread while a test may be
  // reading.
  std::mutex Lock;
  std::vector<int> Order;
  std::vector<TThreadID> Threads;
  void Add(int N) {
    std::lock_guard<std::mutex> L(Lock);
    Order.push_back(N);
    Threads.push_back(GetCurrentThreadId());
  }
  std::vector<int> Get() {
    std::lock_guard<std::mutex> L(Lock);
    return Order;
  }
};

class KvThreadQueue : public ::testing::Test {
 protected:
  TThreadPtr<TkvThreadQueue> Q = TThread::Create<TkvThreadQueue>();
  TRecorder Rec;
  Ref<IkvEventObj> Gate{new TkvEventObj}, Entered{new TkvEventObj};

  // Queues a procedure that holds the queue until Gate is set.
  void Block() {
    Q->AddCallBack([G = Gate, E = Entered] {
      E->SetEvent();
      G->WaitFor(INFINITE);
    });
    // Once Entered is set, the blocking procedure has left the queue, so all QueueSize places are
    // free for the test.
    ASSERT_TRUE(Entered->WaitForSet(10000));
  }
  // Queues a procedure that sets an event and waits for it.
  void Drain() {
    Ref<IkvEventObj> Done(new TkvEventObj);
    // Entries run in order, so when this one runs, everything queued before it has finished or
    // been skipped.
    Q->AddCallBack([Done] { Done->SetEvent(); });
    ASSERT_TRUE(Done->WaitForSet(10000));
  }
};

TEST_F(KvThreadQueue, RunsInOrderOnItsThreadAndSkipsDisconnectedHandles) {
  Block();
  Q->AddCallBack([this] { Rec.Add(1); });
  Ref<IkvThreadQueueHandle> Second = Q->AddCallBack([this] { Rec.Add(2); });
  Q->AddCallBack([this] { Rec.Add(3); });
  // The gate is still closed, so the entry is certain to be waiting and not running.
  Second->Disconnect();
  Gate->SetEvent();
  Drain();
  EXPECT_EQ(Rec.Get(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Rec.Threads[0], Q->ThreadID());
  EXPECT_EQ(Rec.Threads[1], Q->ThreadID());
}

TEST_F(KvThreadQueue, DisconnectReturnsOnlyAfterARunningProcedureReturned) {
  Ref<IkvEventObj> Disconnecting(new TkvEventObj);
  std::atomic<bool> Returned{false}, Disconnected{false};
  std::atomic<pid_t> OtherTid{0};
  Ref<IkvThreadQueueHandle> H = Q->AddCallBack([&, Disconnecting] {
    Entered->SetEvent();
    Disconnecting->WaitFor(INFINITE);
    // Returns once Disconnect blocks on the other thread (or, wrongly, returned).
    lmrtest::WaitUntilBlocked(OtherTid.load(), [&] { return Disconnected.load(); });
    Returned = true;
  });
  ASSERT_TRUE(Entered->WaitForSet(10000));
  bool ReturnedFirst = false;
  std::thread Other([&] {
    // Stored before the event is set, because the procedure reads the id as soon as it wakes.
    OtherTid = gettid();
    Disconnecting->SetEvent();
    H->Disconnect();
    // Read right after Disconnect returns; a true value shows that the procedure had already
    // reached its end.
    ReturnedFirst = Returned.load();
    Disconnected = true;
  });
  Other.join();
  EXPECT_TRUE(ReturnedFirst);
}

TEST_F(KvThreadQueue, AProcedureThatRaisesDoesNotHoldUpTheOnesBehindIt) {
  Q->AddCallBack([] { throw Exception(u"failed"); });
  Q->AddCallBack([this] { Rec.Add(1); });
  Drain();
  EXPECT_EQ(Rec.Get(), (std::vector<int>{1}));
}

TEST_F(KvThreadQueue, DestroyingItRunsNoneOfTheQueuedProcedures) {
  // The running procedure returns when the destruction aborts the thread.
  Ref<IkvEventObj> Abort = Q->AbortEvent();
  Q->AddCallBack([Abort, E = Entered] {
    E->SetEvent();
    Abort->WaitFor(INFINITE);
  });
  ASSERT_TRUE(Entered->WaitForSet(10000));
  std::atomic<int> Ran{0};
  for (int i = 0; i < 5; ++i) Q->AddCallBack([&] { ++Ran; });
  const uint32_t Start = HighResTickCount();
  Q.reset();
  // The running procedure waits without a time limit, so a quick return shows that the destruction
  // set the abort event.
  EXPECT_LT(HighResTickCount() - Start, 5000u);
  EXPECT_EQ(Ran.load(), 0);
}

TEST_F(KvThreadQueue, AFullQueueMakesAddCallBackWaitForRoom) {
  Block();
  for (int i = 0; i < TkvThreadQueue::QueueSize; ++i) ASSERT_TRUE(Q->AddCallBack([this, i] { Rec.Add(i); }));
  // Enqueue itself refuses an entry when the queue is full.
  EXPECT_FALSE(Q->Enqueue(TOmniMessage(TkvThreadQueue::CallBackMsgID)));
  // From another thread: waits until the queue has room, then queues behind the others.
  std::thread Other([this] { Q->AddCallBack([this] { Rec.Add(1000); }); });
  // The other thread may or may not be waiting yet. Its entry comes last either way, as the full
  // set was queued before it started.
  Gate->SetEvent();
  Other.join();
  Drain();
  std::vector<int> Expected;
  for (int i = 0; i < TkvThreadQueue::QueueSize; ++i) Expected.push_back(i);
  Expected.push_back(1000);
  EXPECT_EQ(Rec.Get(), Expected);
}

TEST_F(KvThreadQueue, TheMainThreadWaitingForRoomRunsTheCallOfABlockedProcedure) {
  // The running procedure hands work to the main thread while the main thread waits for room.
  Q->AddCallBack([this] {
    Entered->SetEvent();
    Gate->WaitFor(INFINITE);
    // This blocks until the main thread runs the call. If the main thread waited for room without
    // running such calls, neither side could go on: room appears only after this procedure
    // returns.
    TThread::Synchronize(nullptr, [this] { Rec.Add(-1); });
  });
  ASSERT_TRUE(Entered->WaitForSet(10000));
  for (int i = 0; i < TkvThreadQueue::QueueSize; ++i) Q->AddCallBack([this, i] { Rec.Add(i); });
  Gate->SetEvent();
  Q->AddCallBack([this] { Rec.Add(1000); });  // waits, running the procedure's main-thread call
  Drain();
  std::vector<int> R = Rec.Get();
  // The QueueSize entries, plus -1 from the main-thread call and the final 1000.
  ASSERT_EQ(R.size(), static_cast<size_t>(TkvThreadQueue::QueueSize + 2));
  EXPECT_EQ(R.front(), -1);
  EXPECT_EQ(R.back(), 1000);
}

TEST_F(KvThreadQueue, OnItsOwnThreadAFullQueueKeepsTheOverflowInOrder) {
  const int N = TkvThreadQueue::QueueSize * 2 + 10;
  Q->AddCallBack([this, N] {
    // The queue's thread is the one that makes room, so waiting here would hang it; entries beyond
    // QueueSize have to be kept aside.
    for (int i = 0; i < N; ++i) Q->AddCallBack([this, i] { Rec.Add(i); });
    // Recorded first, because none of the new entries can run before this procedure returns.
    Rec.Add(-1);
  });
  ASSERT_TRUE([&] {
    const uint32_t Start = HighResTickCount();
    // Polling the recorder adds no further entry to the queue while the overflow is being worked
    // off.
    while (Rec.Get().size() < static_cast<size_t>(N + 1)) {
      if (HighResTickCount() - Start > 10000) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }());
  std::vector<int> Expected{-1};
  for (int i = 0; i < N; ++i) Expected.push_back(i);
  EXPECT_EQ(Rec.Get(), Expected);
}

TEST_F(KvThreadQueue, EntriesWithAnotherIdAreIgnored) {
  // The entry is accepted and takes its turn, but its id is not CallBackMsgID, so nothing is
  // called for it.
  EXPECT_TRUE(Q->Enqueue(TOmniMessage(7, TOmniValue(int32_t(1)))));
  Q->AddCallBack([this] { Rec.Add(1); });
  Drain();
  EXPECT_EQ(Rec.Get(), (std::vector<int>{1}));
}

}  // namespace
