#include "KV.Base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t ufChanged = 1;
constexpr uint32_t ufResized = 2;
constexpr uint32_t ufRepaint = 4;

// A subclass that uses the protocol as the library's objects do: each notification routine asks
// DoUpdateAction first; ProcessUpdateFlags raises each gathered one through the same routine.
class TNotifier : public TkvBeginEndObject {
 public:
  std::vector<uint32_t> Processed;  // the Flags of each ProcessUpdateFlags call
  std::vector<uint32_t> Raised;     // the notifications that went out, in order
  std::function<void(uint32_t)> OnProcess;
  std::atomic<bool> LockFreeDuringProcess{false};

  void Notify(uint32_t Flag) {
    if (!DoUpdateAction(Flag)) return;
    Raised.push_back(Flag);
  }

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override {
    Processed.push_back(Flags);
    // Another thread can take the lock now: it was released before this call.
    std::thread T([this] {
      Lock();
      LockFreeDuringProcess = true;
      UnLock();
    });
    T.join();
    if (OnProcess) OnProcess(Flags);
    for (uint32_t Bit : {ufChanged, ufResized, ufRepaint})
      if (Flags & Bit) Notify(Bit);
  }
};

TEST(KvSyncBase, WithoutABatchNotificationsGoOutAtOnce) {
  TNotifier N;
  N.AddUpdateFlag(ufChanged);
  EXPECT_TRUE(N.IsUpdateFlagSet(ufChanged));
  N.Notify(ufChanged);
  EXPECT_EQ(N.Raised, std::vector<uint32_t>{ufChanged});
  EXPECT_FALSE(N.IsUpdateFlagSet(ufChanged)) << "DoUpdateAction outside a batch drops the bit";
  EXPECT_TRUE(N.Processed.empty());
}

TEST(KvSyncBase, NestedBatchesAnnounceOnceWithCoalescedFlagsOutsideTheLock) {
  TNotifier N;
  N.BeginUpdate();
  N.BeginUpdate();
  for (int i = 0; i < 5; ++i) N.Notify(ufChanged);
  N.Notify(ufRepaint);
  EXPECT_TRUE(N.Raised.empty());
  EXPECT_TRUE(N.IsUpdating());
  N.EndUpdate();
  EXPECT_TRUE(N.Processed.empty()) << "the inner EndUpdate delivers nothing";
  EXPECT_TRUE(N.IsUpdateFlagSet(ufChanged | ufRepaint));
  EXPECT_FALSE(N.IsUpdateFlagSet(ufChanged | ufResized));
  EXPECT_TRUE(N.IsUpdateFlagSet(0));
  N.EndUpdate();
  EXPECT_FALSE(N.IsUpdating());
  EXPECT_EQ(N.Processed, std::vector<uint32_t>{ufChanged | ufRepaint});
  EXPECT_EQ(N.Raised, (std::vector<uint32_t>{ufChanged, ufRepaint}));
  EXPECT_TRUE(N.LockFreeDuringProcess);
  EXPECT_FALSE(N.IsUpdateFlagSet(ufChanged));
}

TEST(KvSyncBase, EmptyBatchesRemovedAndClearedFlagsCallNothing) {
  TNotifier N;
  N.BeginUpdate();
  N.EndUpdate();
  N.BeginUpdate();
  N.Notify(ufResized);
  N.Notify(ufChanged);
  N.RemoveUpdateFlag(ufResized);
  N.EndUpdate();
  EXPECT_EQ(N.Processed, std::vector<uint32_t>{ufChanged});
  N.BeginUpdate();
  N.Notify(ufRepaint);
  N.ClearUpdateFlags();
  N.EndUpdate();
  EXPECT_EQ(N.Processed.size(), 1u);
  // A flag added outside a batch waits for the next outermost EndUpdate.
  N.AddUpdateFlag(ufResized);
  N.BeginUpdate();
  N.EndUpdate();
  EXPECT_EQ(N.Processed.back(), ufResized);
}

TEST(KvSyncBase, AHandlerMayOpenBatchesAndSubclassesMayHoldTheLock) {
  TNotifier N;
  int Depth = 0;
  N.OnProcess = [&](uint32_t) {
    if (++Depth > 1) return;
    N.BeginUpdate();
    N.Notify(ufRepaint);
    N.EndUpdate();  // delivers ufRepaint from inside the handler, without a dead-lock
  };
  N.BeginUpdate();
  N.Notify(ufChanged);
  N.EndUpdate();
  EXPECT_EQ(N.Processed, (std::vector<uint32_t>{ufChanged, ufRepaint}));

  // Every operation takes the lock again for a thread that holds it through Lock.
  N.Lock();
  N.BeginUpdate();
  EXPECT_FALSE(N.DoUpdateAction(ufResized));
  N.UnLock();
  N.EndUpdate();
  EXPECT_EQ(N.Processed.back(), ufResized);
}

TEST(KvSyncBase, AnUnbalancedEndUpdateRaisesAndTheCountStaysAtZero) {
  TNotifier N;
  try {
    N.EndUpdate();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Unbalanced Begin/EndUpdate");
  }
  EXPECT_FALSE(N.IsUpdating());
  N.Notify(ufChanged);
  EXPECT_EQ(N.Raised, std::vector<uint32_t>{ufChanged}) << "notifications are not deferred for good";
  N.BeginUpdate();
  N.Notify(ufResized);
  N.EndUpdate();
  EXPECT_EQ(N.Processed, std::vector<uint32_t>{ufResized});
}

TEST(KvSyncBase, ABatchOnOneThreadDefersNotificationsOfOthers) {
  TNotifier N;
  N.BeginUpdate();
  std::vector<std::thread> T;
  std::atomic<int> Acted{0};
  for (int i = 0; i < 4; ++i)
    T.emplace_back([&, i] {
      for (int k = 0; k < 1000; ++k)
        if (N.DoUpdateAction(uint32_t(1) << i)) ++Acted;
    });
  for (auto& Th : T) Th.join();
  EXPECT_EQ(Acted.load(), 0);
  N.OnProcess = [](uint32_t) {};
  N.EndUpdate();
  ASSERT_EQ(N.Processed.size(), 1u);
  EXPECT_EQ(N.Processed[0], 0xFu);
}

TEST(KvSyncBase, ObjectListOwnsItsItems) {
  static int Alive = 0;
  struct TItem : TObject {
    TItem() { ++Alive; }
    ~TItem() override { --Alive; }
  };
  {
    TkvObjectList L;
    L.Add(new TItem);
    L.Add(new TItem);
    L.Add(new TItem);
    L.Delete(0);
    EXPECT_EQ(Alive, 2);
    TObject* Kept = L.Extract(L[0]);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(Alive, 2);
    delete Kept;
    L.SetItems(0, new TItem);
    EXPECT_EQ(Alive, 1);
    EXPECT_THROW(L.Delete(1), EListError);
  }
  EXPECT_EQ(Alive, 0);
}

}  // namespace
