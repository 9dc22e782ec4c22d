#include "KV.ForegroundWindowLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.MessageHook.FMX.h"

namespace {

class KvForegroundWindowLock : public ::testing::Test {
 protected:
  void SetUp() override { TkvForegroundWindowLock::Init(); }
  void TearDown() override { TkvForegroundWindowLock::DeInit(); }
  static int32_t Subscribers() { return TkvMessageHook::SubscriberCount(etActivateNC); }
  TFakePlatform Platform;
};

TEST_F(KvForegroundWindowLock, OneSubscriptionFromTheFirstLockToTheLast) {
  EXPECT_FALSE(TkvForegroundWindowLock::Listening());
  TkvForegroundWindowLock::AddProcessLock(4711);
  EXPECT_TRUE(TkvForegroundWindowLock::Listening());
  TkvForegroundWindowLock::EnterDeactivateLock();
  TkvForegroundWindowLock::EnterDeactivateLock();
  TkvForegroundWindowLock::AddProcessLock(815);
  EXPECT_EQ(Subscribers(), 1);
  EXPECT_TRUE(TkvForegroundWindowLock::IsDeactivateLock());
  TkvForegroundWindowLock::RemProcessLock(4711);
  TkvForegroundWindowLock::RemProcessLock(815);
  TkvForegroundWindowLock::LeaveDeactivateLock();
  EXPECT_TRUE(TkvForegroundWindowLock::Listening()) << "one deactivate lock is still open";
  TkvForegroundWindowLock::LeaveDeactivateLock();
  EXPECT_FALSE(TkvForegroundWindowLock::IsDeactivateLock());
  EXPECT_FALSE(TkvForegroundWindowLock::Listening());
  EXPECT_EQ(Subscribers(), 0);
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 0);
}

TEST_F(KvForegroundWindowLock, ADuplicateIdSurvivesOneRemoval) {
  TkvForegroundWindowLock::AddProcessLock(42);
  TkvForegroundWindowLock::AddProcessLock(42);
  TkvForegroundWindowLock::RemProcessLock(42);
  EXPECT_TRUE(TkvForegroundWindowLock::IsProcessLocked(42));
  EXPECT_FALSE(TkvForegroundWindowLock::IsProcessLocked(43));
  TkvForegroundWindowLock::RemProcessLock(43);  // not there: nothing changes
  EXPECT_TRUE(TkvForegroundWindowLock::IsProcessLocked(42));
  TkvForegroundWindowLock::RemProcessLock(42);
  EXPECT_FALSE(TkvForegroundWindowLock::IsProcessLocked(42));
  EXPECT_FALSE(TkvForegroundWindowLock::Listening());
}

TEST_F(KvForegroundWindowLock, AfterDeInitNothingIsLockedAndTheSubscriptionIsGone) {
  TkvForegroundWindowLock::AddProcessLock(7);
  TkvForegroundWindowLock::DeInit();
  EXPECT_FALSE(TkvForegroundWindowLock::IsProcessLocked(7));
  EXPECT_FALSE(TkvForegroundWindowLock::IsDeactivateLock());
  EXPECT_EQ(Subscribers(), 0);
  // No window, or one without a display, belongs to no locked process.
  EXPECT_FALSE(TkvForegroundWindowLock::IsHandleLocked(0));
}

TEST_F(KvForegroundWindowLock, ADeactivationIsNeverMarkedHandled) {
  TkvForegroundWindowLock::EnterDeactivateLock();
  TWinMessage M;
  M.Msg = WM_NCACTIVATE;
  M.WParam = 0;
  auto* Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
  EXPECT_TRUE(TkvMessageHook::ProcessMessage(Form, M));
  delete Form;
  TkvForegroundWindowLock::LeaveDeactivateLock();
}

// Locks taken and released on many threads at once keep their counts and end with no
// subscription.
TEST_F(KvForegroundWindowLock, LocksFromManyThreadsBalance) {
  std::vector<std::thread> Threads;
  std::atomic<bool> Go{false};
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      while (!Go.load()) std::this_thread::yield();
      for (int I = 0; I < 500; ++I) {
        TkvForegroundWindowLock::AddProcessLock(uint32_t(T));
        TkvForegroundWindowLock::EnterDeactivateLock();
        EXPECT_TRUE(TkvForegroundWindowLock::IsProcessLocked(uint32_t(T)));
        TkvForegroundWindowLock::LeaveDeactivateLock();
        TkvForegroundWindowLock::RemProcessLock(uint32_t(T));
      }
    });
  Go = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_FALSE(TkvForegroundWindowLock::Listening());
  EXPECT_EQ(Subscribers(), 0);
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 0);
}

}  // namespace
