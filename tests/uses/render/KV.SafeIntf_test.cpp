#include "KV.SafeIntf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> gAlive{0};

class IProbe : public virtual IInterface {
 public:
  virtual uint32_t Magic() = 0;
};

// Counts live objects and poisons its magic when destroyed, so a reader that got a
// released object sees the wrong magic (and ASan sees the use after free).
class TProbe : public TInterfacedObject, public IProbe {
 public:
  static constexpr uint32_t kAlive = 0xC0FFEE11;
  TProbe() { gAlive.fetch_add(1); }
  ~TProbe() override {
    FMagic = 0xDEADDEAD;
    gAlive.fetch_sub(1);
  }
  uint32_t Magic() override { return FMagic; }

 private:
  volatile uint32_t FMagic = kAlive;
};

Ref<IProbe> NewProbe() { return Ref<IProbe>(new TProbe); }

TEST(KVSafeIntf, UnwrittenHolderReadsNoneAndCopiesValues) {
  TkvSafeIntf<IProbe> H;
  EXPECT_FALSE(H.Get());
  EXPECT_TRUE(H == nullptr);

  Ref<IProbe> P = NewProbe();
  H = P;
  EXPECT_EQ(H.Get(), P);
  EXPECT_TRUE(H == P);
  EXPECT_TRUE(H.HasLock());

  TkvSafeIntf<IProbe> Copy(H);  // copy: same value, a lock of its own, not a temporary
  EXPECT_TRUE(Copy == H);
  EXPECT_FALSE(Copy.IsLocal());
  Copy = nullptr;
  EXPECT_TRUE(Copy == nullptr);
  EXPECT_TRUE(H == P);  // the source keeps its value
  EXPECT_FALSE(Copy == H);

  H = H;  // self-assignment keeps the value
  EXPECT_TRUE(H == P);
  P = nullptr;
  H = nullptr;
  Copy = TkvSafeIntf<IProbe>();
  EXPECT_EQ(gAlive.load(), 0);
}

TEST(KVSafeIntf, TemporariesMakeNoLock) {
  Ref<IProbe> P = NewProbe();
  TkvSafeIntf<IProbe> Temp(P);
  EXPECT_TRUE(Temp.IsLocal());
  EXPECT_EQ(Temp.Get(), P);
  Ref<IProbe> Out = Temp;
  EXPECT_EQ(Out, P);
  EXPECT_TRUE(Temp == P);
  EXPECT_FALSE(Temp.HasLock());

  // A holder assigned from a temporary reads it directly and keeps its own lock.
  TkvSafeIntf<IProbe> H;
  H = TkvSafeIntf<IProbe>(P);
  EXPECT_TRUE(H == P);
  EXPECT_TRUE(H.HasLock());
  EXPECT_FALSE(H.IsLocal());
}

// Many threads reach a fresh holder's lock at once; they all must use one lock (the
// leak checker sees a loser that kept its own).
TEST(KVSafeIntf, RacingFirstUseAgreesOnOneLock) {
  constexpr int kThreads = 8;
  for (int Round = 0; Round < 50; ++Round) {
    TkvSafeIntf<IProbe> H;
    std::barrier Start(kThreads);
    std::vector<std::thread> Threads;
    for (int i = 0; i < kThreads; ++i)
      Threads.emplace_back([&, i] {
        Start.arrive_and_wait();
        if (i % 2)
          H.Set(NewProbe());
        else
          (void)H.Get();
      });
    for (auto& T : Threads) T.join();
    EXPECT_TRUE(H.HasLock());
  }
  EXPECT_EQ(gAlive.load(), 0);
}

// Two writers replace the value while two readers copy it out; every reference a reader
// gets is alive while it holds it.
TEST(KVSafeIntf, ReadersNeverSeeAReleasedReference) {
  TkvSafeIntf<IProbe> H;
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Reads{0}, Bad{0}, Nones{0};
  std::atomic<int> ReadersStarted{0};
  std::vector<std::thread> Threads;
  for (int w = 0; w < 2; ++w)
    Threads.emplace_back([&, w] {
      // The writers start once both readers are reading, so the two always overlap.
      while (ReadersStarted.load() < 2) std::this_thread::yield();
      for (int i = 0; i < 20000; ++i) {
        if (i % 7 == w)
          H.Set(nullptr);
        else
          H.Set(NewProbe());
      }
    });
  for (int r = 0; r < 2; ++r)
    Threads.emplace_back([&] {
      bool Counted = false;
      while (!Stop.load(std::memory_order_relaxed)) {
        Ref<IProbe> P = H.Get();
        TkvSafeIntf<IProbe> Copy(H);  // copies read under the source's lock too
        Ref<IProbe> Q = Copy;
        for (IProbe* X : {P.get(), Q.get()}) {
          if (!X)
            Nones.fetch_add(1, std::memory_order_relaxed);
          else if (X->Magic() != TProbe::kAlive)
            Bad.fetch_add(1, std::memory_order_relaxed);
        }
        Reads.fetch_add(1, std::memory_order_relaxed);
        if (!Counted) {
          Counted = true;
          ++ReadersStarted;
        }
      }
    });
  Threads[0].join();
  Threads[1].join();
  Stop = true;
  Threads[2].join();
  Threads[3].join();
  EXPECT_EQ(Bad.load(), 0);
  EXPECT_GT(Reads.load(), 0);
  H = nullptr;
  EXPECT_EQ(gAlive.load(), 0);
}

}  // namespace
