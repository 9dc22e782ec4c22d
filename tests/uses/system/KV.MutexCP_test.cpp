/*
 * Checks a mutex backed by a lock file, between processes and between threads of one process. The
 * file exists while the lock is held and is gone after the last unlock, so the tests read the
 * state of the lock from the file system.
 */
#include "KV.MutexCP.h"

#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include "TestProcess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

bool Exists(const std::string& P) { return access(P.c_str(), F_OK) == 0; }

using lmrtest::ForkChild;
using lmrtest::RunChild;
using lmrtest::TPipe;
using lmrtest::WaitChild;

class LockFileMutex : public ::testing::Test {
 protected:
  void SetUp() override { FFile = lmrtest::MakeTempDir("mutexcp") + "/kvTranMutex.lck"; }
  String Name() const { return UTF8ToUTF16(FFile); }
  std::string FFile;
};

TEST_F(LockFileMutex, TakenInOneProcessKeepsAnotherOutUntilUnlocked) {
  Ref<IkvMutex> m = TkvMutexCP::Create(Name());
  EXPECT_FALSE(Exists(FFile));  // nothing is opened before the first lock
  ASSERT_TRUE(m->Lock(0));
  EXPECT_TRUE(Exists(FFile));
  TPipe failed;
  // The child creates its own mutex on the same path. Its exit code names the step that failed: 1
  // if it got the lock too early, 2 if it never got it.
  pid_t child = ForkChild([&] {
    Ref<IkvMutex> other = TkvMutexCP::Create(UTF8ToUTF16(FFile));
    if (other->Lock(300)) return 1;
    failed.Send('f');
    if (!other->Lock(20000)) return 2;
    other->UnLock(false);
    return 0;
  });
  // The parent holds the lock until the child reports its failed attempt; unlocking sooner could
  // let that attempt succeed.
  ASSERT_EQ(failed.Receive(), 'f');
  m->UnLock(false);
  EXPECT_EQ(WaitChild(child), 0);
  EXPECT_FALSE(Exists(FFile));  // deleted on unlock
}

TEST_F(LockFileMutex, ReentrantAndASecondThreadWaitsForTheOwner) {
  Ref<IkvMutex> m = TkvMutexCP::Create(Name());
  ASSERT_TRUE(m->Lock(INFINITE));
  ASSERT_TRUE(m->Lock(0));
  bool quick = true;
  // Another thread has to try, since the owner's own Lock would succeed again.
  std::thread([&] { quick = m->Lock(0); }).join();
  EXPECT_FALSE(quick);
  m->UnLock(false);
  EXPECT_TRUE(Exists(FFile));
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = m->Lock(20000);
    if (got) m->UnLock(true);
  });
  m->UnLock(false);
  waiter.join();
  EXPECT_TRUE(got.load());
  EXPECT_FALSE(Exists(FFile));
}

TEST_F(LockFileMutex, ReleasingTheLastReferenceUnlocks) {
  Ref<IkvMutex> m = TkvMutexCP::Create(Name());
  ASSERT_TRUE(TkvMutex::Lock(m, 0));
  ASSERT_TRUE(TkvMutex::Lock(m, 0));
  // One of the two locks is still held, so dropping the reference has to release it.
  TkvMutex::UnLock(m);
  EXPECT_TRUE(Exists(FFile));
  m = nullptr;
  EXPECT_FALSE(Exists(FFile));
}

}  // namespace
