#include "System.SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

#include "TestWait.h"

namespace {

TEST(CriticalSectionTest, ReentrantForItsOwnerAndTryEnterNeverWaits) {
  TCriticalSection CS;
  CS.Enter();
  EXPECT_TRUE(CS.TryEnter());  // the owner: one more level
  bool OtherGot = true;
  std::thread([&] { OtherGot = CS.TryEnter(); }).join();
  EXPECT_FALSE(OtherGot);
  CS.Leave();
  std::thread([&] { OtherGot = CS.TryEnter(); }).join();
  EXPECT_FALSE(OtherGot);  // still held once
  CS.Leave();
  std::thread([&] {
    OtherGot = CS.TryEnter();
    if (OtherGot) CS.Leave();
  }).join();
  EXPECT_TRUE(OtherGot);
}

TEST(EventTest, ManualAndAutomaticReset) {
  TEvent Manual(true, false);
  EXPECT_EQ(Manual.WaitFor(0), wrTimeout);
  std::thread([&] { Manual.SetEvent(); }).join();
  EXPECT_EQ(Manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(Manual.WaitFor(0), wrSignaled);  // stays set
  Manual.ResetEvent();
  EXPECT_EQ(Manual.WaitFor(10), wrTimeout);

  TEvent Auto(false, true);
  EXPECT_EQ(Auto.WaitFor(0), wrSignaled);
  EXPECT_EQ(Auto.WaitFor(0), wrTimeout);  // the wait took it

  TSimpleEvent Go;
  std::atomic<bool> Woke{false};
  std::thread W([&] { Woke = Go.WaitFor(INFINITE) == wrSignaled; });
  Go.SetEvent();
  W.join();
  EXPECT_TRUE(Woke.load());
}

TEST(InterlockedTest, ResultsAsTheRunTimeLibraryGivesThem) {
  int32_t I = 5;
  EXPECT_EQ(TInterlocked::Increment(I), 6);
  EXPECT_EQ(TInterlocked::Decrement(I), 5);
  EXPECT_EQ(TInterlocked::Add(I, 10), 15);
  EXPECT_EQ(TInterlocked::Exchange(I, 1), 15);
  EXPECT_EQ(TInterlocked::CompareExchange(I, 7, 2), 1);  // no match: unchanged
  EXPECT_EQ(I, 1);
  EXPECT_EQ(TInterlocked::CompareExchange(I, 7, 1), 1);
  EXPECT_EQ(I, 7);
  int64_t Big = 0;
  std::thread T1([&] {
    for (int i = 0; i < 10000; ++i) TInterlocked::Increment(Big);
  });
  std::thread T2([&] {
    for (int i = 0; i < 10000; ++i) TInterlocked::Increment(Big);
  });
  T1.join();
  T2.join();
  EXPECT_EQ(TInterlocked::Read(Big), 20000);
}

}  // namespace

// The writer reads and writes again on its thread; a reader reads again while a writer waits.
TEST(MultiReadExclusiveWriteTest, TheWriterMayReadAndWriteAgain) {
  TMultiReadExclusiveWriteSynchronizer L;
  EXPECT_TRUE(L.BeginWrite());
  L.BeginRead();
  EXPECT_TRUE(L.BeginWrite());
  L.EndWrite();
  L.EndRead();
  L.EndWrite();
  // Free again: another thread writes at once.
  std::thread([&] {
    EXPECT_TRUE(L.BeginWrite());
    L.EndWrite();
  }).join();

  // A read still held after the write ends keeps other writers out.
  L.BeginWrite();
  L.BeginRead();
  L.EndWrite();
  std::atomic<bool> Wrote{false};
  pid_t Tid = 0;
  std::atomic<bool> Started{false};
  std::thread W([&] {
    Tid = pid_t(gettid());
    Started = true;
    L.BeginWrite();
    Wrote = true;
    L.EndWrite();
  });
  while (!Started) std::this_thread::yield();
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(Tid, [&] { return Wrote.load(); }));
  EXPECT_FALSE(Wrote.load());
  // Re-entering the read while the writer waits does not wait.
  L.BeginRead();
  L.EndRead();
  L.EndRead();
  W.join();
  EXPECT_TRUE(Wrote.load());
}

TEST(MultiReadExclusiveWriteTest, ReadersShareAndAWriterWaitsForThem) {
  TMultiReadExclusiveWriteSynchronizer L;
  std::atomic<bool> BothIn{false};
  L.BeginRead();
  std::thread R([&] {
    L.BeginRead();  // beside the main thread's read
    BothIn = true;
    L.EndRead();
  });
  R.join();
  EXPECT_TRUE(BothIn.load());

  std::atomic<bool> Wrote{false};
  std::atomic<pid_t> Tid{0};
  std::thread W([&] {
    Tid = pid_t(gettid());
    const bool Alone = L.BeginWrite();
    EXPECT_TRUE(Alone);
    Wrote = true;
    L.EndWrite();
  });
  while (Tid.load() == 0) std::this_thread::yield();
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(Tid.load(), [&] { return Wrote.load(); }));
  EXPECT_FALSE(Wrote.load()) << "the reader holds it";
  L.EndRead();
  W.join();
  EXPECT_TRUE(Wrote.load());
}

// Threads read a pair that writers keep equal, some writers reading inside their write: every
// read sees the pair equal and no write is lost.
TEST(MultiReadExclusiveWriteTest, ReadersNeverSeeAHalfWrite) {
  TMultiReadExclusiveWriteSynchronizer L;
  int64_t A = 0, B = 0;
  std::atomic<int32_t> Torn{0};
  constexpr int32_t Writes = 2000;
  std::vector<std::thread> Threads;
  for (int32_t T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int32_t I = 0; I < Writes; ++I) {
        if ((I + T) % 2 == 0) {
          L.BeginWrite();
          ++A;
          L.BeginRead();
          if (A != B + 1) Torn.fetch_add(1);
          L.EndRead();
          L.BeginWrite();
          ++B;
          L.EndWrite();
          L.EndWrite();
        } else {
          L.BeginRead();
          L.BeginRead();
          if (A != B) Torn.fetch_add(1);
          L.EndRead();
          L.EndRead();
        }
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Torn.load(), 0);
  EXPECT_EQ(A, 4 * Writes / 2);
  EXPECT_EQ(B, A);
}
