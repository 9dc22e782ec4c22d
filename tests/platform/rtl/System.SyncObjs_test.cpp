#include "System.SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
