// Device property sets between threads: copies in opposite directions at once both finish, a
// batch is never seen half done by a copy, and the change event runs without the set's lock.
#include "KV.Devices.Props.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KV.Devices.Audio.Props.h"
#include "KV.Devices.Video.Props.h"
#include "TestWait.h"

namespace {

TEST(KVDevicesPropsThreads, CopiesInOppositeDirectionsOnTwoThreadsBothFinish) {
  constexpr int Rounds = 3000;
  TkvDeviceVideoProps A, B;
  TkvDeviceAudioProps AA, AB;
  std::atomic<int> AEvents{0}, BEvents{0};
  A.SetOnChange([&](TObject*) { ++AEvents; });
  B.SetOnChange([&](TObject*) { ++BEvents; });
  std::atomic<int> Finished{0};
  std::atomic<bool> Stop{false};
  // Each thread copies the other's set into its own, then changes its own, so that most
  // copies have something to copy.
  std::thread T1([&] {
    for (int i = 0; i < Rounds; ++i) {
      if (i % 2)
        A.Assign(&B);
      else
        A.AssignNoChange(&B);
      A.SetWidth(2 * i + 1);
      AA.Assign(&AB);
      AA.SetConnectionID(i);
    }
    ++Finished;
  });
  std::thread T2([&] {
    for (int i = 0; i < Rounds; ++i) {
      if (i % 2)
        B.Assign(&A);
      else
        B.AssignNoChange(&A);
      B.SetHeight(2 * i + 2);
      AB.AssignNoChange(&AA);
      AB.SetConnectionID(-i);
    }
    ++Finished;
  });
  // A reader hashing both sets meanwhile.
  std::thread Reader([&] {
    while (!Stop) {
      (void)A.Hash();
      (void)B.ColorSpace();
      (void)TkvDeviceProps::IsSame(AA, AB);
    }
  });
  const bool Done = lmrtest::WaitUntil([&] { return Finished == 2; }, std::chrono::seconds(60));
  if (!Done) {
    ADD_FAILURE() << "the two copying threads are stuck";
    std::abort();  // the threads cannot be joined
  }
  Stop = true;
  T1.join();
  T2.join();
  Reader.join();
  // A change of its own each round, at most one more event per copy.
  EXPECT_GE(AEvents.load(), Rounds);
  EXPECT_LE(AEvents.load(), Rounds + Rounds / 2);
  EXPECT_LE(BEvents.load(), Rounds + Rounds / 2);
  A.Assign(&B);
  EXPECT_TRUE(A.IsSame(B));
  EXPECT_EQ(A.Height(), 2 * Rounds);
}

TEST(KVDevicesPropsThreads, ACopyNeverSeesABatchHalfDone) {
  constexpr int Batches = 3000;
  TkvDeviceVideoProps Src;
  std::atomic<int> Done{0};
  std::thread Writer([&] {
    for (int i = 1; i <= Batches; ++i) {
      Src.BeginUpdate();
      Src.SetWidth(i);
      std::this_thread::yield();
      Src.SetHeight(i);
      Src.SetFrameRate(i);
      Src.EndUpdate();
      Done = i;
    }
  });
  // Copies until the writer is through, each one checked.
  TkvDeviceVideoProps Copy;
  int Torn = 0, Copies = 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Done < Batches && std::chrono::steady_clock::now() < Deadline) {
    Copy.Assign(&Src);
    ++Copies;
    if (Copy.Width() != Copy.Height() || Copy.FrameRate() != Copy.Height()) ++Torn;
  }
  Writer.join();
  EXPECT_EQ(Torn, 0) << "of " << Copies << " copies";
}

TEST(KVDevicesPropsThreads, TheChangeEventRunsWithoutTheSetsLock) {
  TkvDeviceVideoProps P;
  int Calls = 0;
  bool OtherThreadGotTheLock = false;
  P.SetOnChange([&](TObject*) {
    ++Calls;
    std::thread([&] {
      OtherThreadGotTheLock = P.TryLock();
      if (OtherThreadGotTheLock) P.UnLock();
    }).join();
  });
  P.SetWidth(10);
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(OtherThreadGotTheLock);
  OtherThreadGotTheLock = false;
  P.BeginUpdate();
  P.SetHeight(10);
  P.SetColorSpace(u"");
  P.EndUpdate();
  EXPECT_EQ(Calls, 2);
  EXPECT_TRUE(OtherThreadGotTheLock);
}

}  // namespace
