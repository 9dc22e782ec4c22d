/*
 * Checks that TkvThreadAction runs its action on a thread of its own and then hands the done
 * method to the main thread. That hand-over is a queued call, which runs when the main thread
 * pumps its queue with PumpUntil or CheckSynchronize. Aborting, destroying the object or an
 * exception in the action must leave the done method uncalled.
 */
#include "KV.ThreadAction.h"

#include "KV.HighResTickCount.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using lmrtest::PumpUntil;

using namespace std::chrono_literals;

TEST(KvThreadAction, TheActionRunsOnItsNamedThreadAndTheDoneMethodOnTheMainThread) {
  std::string Name;
  TThreadID ActionOn = 0, DoneOn = 0;
  std::atomic<bool> Done{false};
  TkvThreadAction Action(
      u"httpGetFile:x",
      [&] {
        char Buf[32] = {};
        // Linux limits thread names to 15 characters; the 13 used here come back whole.
        pthread_getname_np(pthread_self(), Buf, sizeof Buf);
        Name = Buf;
        ActionOn = GetCurrentThreadId();
      },
      [&] {
        DoneOn = GetCurrentThreadId();
        // Set last: the main thread reads the plain variables after it has seen this flag.
        Done = true;
      });
  Action.Start();
  ASSERT_TRUE(PumpUntil([&] { return Done.load(); }, 10s, 1));
  EXPECT_EQ(Name, "httpGetFile:x");
  EXPECT_NE(ActionOn, MainThreadID());
  EXPECT_EQ(DoneOn, MainThreadID());
}

TEST(KvThreadAction, AbortingBeforeTheActionEndsGivesNoDoneCall) {
  std::atomic<bool> Done{false};
  Ref<IkvEventObj> Entered(new TkvEventObj);
  Ref<IkvEventObj> Aborted;
  // The action watches the aborted event to stop early.
  auto Action = std::make_unique<TkvThreadAction>(
      u"act",
      [Entered, &Aborted] {
        Entered->SetEvent();
        Aborted->WaitFor(INFINITE);
      },
      [&] { Done = true; });
  // Must come before Start, because the action waits on this variable through a reference.
  Aborted = Action->ThreadAbortedEvent();
  Action->Start();
  ASSERT_TRUE(Entered->WaitForSet(10000));
  const uint32_t Start = HighResTickCount();
  Action->ThreadAbort();
  EXPECT_LT(HighResTickCount() - Start, 3000u);  // ended, well before the 4000 ms
  // Runs whatever is queued for the main thread; without this, an unwanted done call would go
  // unnoticed.
  CheckSynchronize(0);
  EXPECT_FALSE(Done.load());
}

TEST(KvThreadAction, ADoneStepQueuedBeforeTheDestructionIsDropped) {
  std::atomic<bool> Done{false};
  Ref<IkvEventObj> Finished(new TkvEventObj);
  auto Action = std::make_unique<TkvThreadAction>(
      u"act", [Finished] { Finished->SetEvent(); }, [&] { Done = true; });
  Action->Start();
  ASSERT_TRUE(Finished->WaitForSet(10000));
  // The done step is queued: the main thread's call queue signals it (polled, not run).
  pollfd P{SyncEventHandle(), POLLIN, 0};
  ASSERT_EQ(poll(&P, 1, 10000), 1) << "the done step was never queued";
  // Destroyed while its done step is still queued, so the step has to be withdrawn.
  Action.reset();
  CheckSynchronize(0);
  EXPECT_FALSE(Done.load());
}

TEST(KvThreadAction, AnActionThatRaisesGetsNoDoneCall) {
  std::atomic<bool> Done{false};
  Ref<IkvEventObj> Ran(new TkvEventObj);
  std::atomic<pid_t> Tid{0};
  TkvThreadAction Action(
      u"act",
      [Ran, &Tid] {
        // Stored before the event, so the id is valid when the main thread looks at the thread's
        // state.
        Tid = gettid();
        Ran->SetEvent();
        throw Exception(u"failed");
      },
      [&] { Done = true; });
  Action.Start();
  ASSERT_TRUE(Ran->WaitForSet(10000));
  // Blocked again means paused after the run: a done step would have been queued by then.
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(Tid.load(), [] { return false; }));
  CheckSynchronize(0);
  EXPECT_FALSE(Done.load());
}

TEST(KvThreadAction, TheDoneMethodMayDestroyTheAction) {
  std::atomic<bool> Done{false};
  TkvThreadAction* Action = nullptr;
  // The action itself may be null; the done method still follows.
  Action = new TkvThreadAction(u"act", nullptr, [&] {
    delete Action;
    Done = true;
  });
  Action->Start();
  ASSERT_TRUE(PumpUntil([&] { return Done.load(); }, 10s, 1));
}

}  // namespace
