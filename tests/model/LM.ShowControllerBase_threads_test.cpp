// The controller lock between threads: the pair lock, a child and its master, and the prepare
// and render threads of the test controller.
#include "LM.ShowControllerBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestShowController.h"
#include "TestWait.h"

using lmrtest::TTestShowController;

// Two threads lock the pair (A, B) and the pair (B, A) 10^5 times each: both finish (no
// deadlock), and what both locks guard is never touched by both at once (ThreadSanitizer).
TEST(ShowControllerLocks, OppositePairsNeverDeadlock) {
  TTestShowController A, B;
  constexpr int32_t Rounds = 100000;
  int64_t Guarded = 0;  // guarded by A's and B's locks together
  auto Run = [&](TkvShowControllerBase* First, TkvShowControllerBase* Second) {
    for (int32_t i = 0; i < Rounds; ++i) {
      const TkvShowControllerPair Pair = LockShowControllers(First, Second);
      ++Guarded;
      UnLockShowControllers(Pair);
    }
  };
  std::thread T1(Run, &A, &B), T2(Run, &B, &A);
  T1.join();
  T2.join();
  EXPECT_EQ(Guarded, 2 * Rounds);
  EXPECT_EQ(A.LockDepth(), 0);
  EXPECT_EQ(B.LockDepth(), 0);
}

// LockTwo gives the first lock back when the second is busy, so a holder of the second that
// then waits for the first is not blocked by it.
TEST(ShowControllerLocks, LockTwoNeverHoldsOneWhileWaitingForTheOther) {
  TTestShowController A, B;
  B.Lock();  // the main thread holds B
  std::atomic<int32_t> SecondTries{0};
  std::atomic<bool> Done{false};
  std::thread T([&] {
    LockTwo([&] { return A.TryLock(); }, [&] { A.UnLock(); },
            [&] {
              ++SecondTries;
              return B.TryLock();
            });
    Done = true;
    B.UnLock();
    A.UnLock();
  });
  // The worker has missed B several times, giving A back each time: the main thread can take A.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return SecondTries.load() >= 3; }));
  A.Lock();
  EXPECT_FALSE(Done.load());
  A.UnLock();
  B.UnLock();
  T.join();
  EXPECT_TRUE(Done.load());
  EXPECT_EQ(A.LockDepth(), 0);
  EXPECT_EQ(B.LockDepth(), 0);
}

// A child forwards its lock to its master: its TryLock fails while another thread holds the
// master and succeeds, counting the master's depth, once the master is free.
TEST(ShowControllerLocks, ChildTryLockFailsWhileItsMasterIsHeld) {
  TTestShowController Master, Child;
  Child.SetMaster(&Master);
  std::atomic<bool> Held{false}, Release{false};
  std::thread Holder([&] {
    Master.Lock();
    Held = true;
    while (!Release) std::this_thread::yield();
    Master.UnLock();
  });
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Held.load(); }));
  EXPECT_FALSE(Child.TryLock());
  EXPECT_EQ(Master.LockDepth(), 1);
  Release = true;
  Holder.join();
  ASSERT_TRUE(Child.TryLock());
  EXPECT_EQ(Master.LockDepth(), 1);
  EXPECT_EQ(Child.LockDepth(), 0);
  Child.UnLock();
  EXPECT_EQ(Master.LockDepth(), 0);
  Child.SetMaster(nullptr);
}

// The render thread only try-locks: while the main thread holds the controller its frame is
// abandoned; once free it draws inside an update batch, and what it announces is recorded with
// the render thread.
TEST(ShowControllerThreads, RenderThreadAbandonsFramesWhileTheControllerIsBusy) {
  TTestShowController C;
  C.OnRender = [&C] {
    EXPECT_TRUE(C.IsUpdating());
    if (C.DoUpdateAction(scuPaint)) C.Invalidate();
  };
  C.Lock();
  ASSERT_TRUE(C.RenderOnce());
  EXPECT_EQ(C.FramesAbandoned(), 1);
  EXPECT_EQ(C.FramesRendered(), 0);
  C.UnLock();
  ASSERT_TRUE(C.RenderOnce());
  EXPECT_EQ(C.FramesRendered(), 1);
  // Inside the batch the paint was only gathered; the batch's end handed it over once.
  const std::vector<lmrtest::TTestControllerCall> Calls = C.Calls();
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Name, "ProcessUpdateFlags(4)");
  EXPECT_EQ(Calls[0].Thread, C.RenderThreadId());
  EXPECT_NE(Calls[0].Thread, std::this_thread::get_id());
}

// The prepare thread walks what the controller holds under its lock while the main thread
// edits it under the same lock: every pass sees a whole edit (ThreadSanitizer checks the rest).
TEST(ShowControllerThreads, PrepareThreadReadsUnderTheLockWhileTheMainThreadEdits) {
  TTestShowController C;
  std::vector<int32_t> Held{0, 0, 0, 0};  // guarded by C's lock
  std::atomic<int32_t> Torn{0};
  C.OnPrepare = [&] {
    EXPECT_GE(C.LockDepth(), 1);
    for (int32_t V : Held)
      if (V != Held[0]) ++Torn;
  };
  std::atomic<bool> Stop{false};
  std::thread Editor([&] {
    for (int32_t Round = 1; !Stop; ++Round) {
      C.Lock();
      for (int32_t& V : Held) V = Round;
      C.UnLock();
    }
  });
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(C.PrepareOnce());
  Stop = true;
  Editor.join();
  EXPECT_EQ(Torn.load(), 0);
  C.AbortThreads();
  EXPECT_EQ(C.CallNames().back(), "AbortThreads");
  EXPECT_NE(C.PrepareThreadId(), std::this_thread::get_id());
}
