#include "KV.MutexCP.h"

#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

bool Exists(const std::string& P) { return access(P.c_str(), F_OK) == 0; }

pid_t ForkChild(const std::function<int()>& Body) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 100;
    try {
      rc = Body();
    } catch (...) {
    }
    _exit(rc);
  }
  return pid;
}

int WaitChild(pid_t Pid) {
  int status = 0;
  if (waitpid(Pid, &status, 0) != Pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class TPipe {
 public:
  TPipe() { EXPECT_EQ(pipe(FFd), 0); }
  ~TPipe() {
    close(FFd[0]);
    close(FFd[1]);
  }
  void Send(char C) { EXPECT_EQ(write(FFd[1], &C, 1), 1); }
  char Receive() {
    pollfd p{FFd[0], POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return 0;
    char c = 0;
    return read(FFd[0], &c, 1) == 1 ? c : 0;
  }

 private:
  int FFd[2] = {-1, -1};
};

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
  pid_t child = ForkChild([&] {
    Ref<IkvMutex> other = TkvMutexCP::Create(UTF8ToUTF16(FFile));
    if (other->Lock(300)) return 1;
    failed.Send('f');
    if (!other->Lock(20000)) return 2;
    other->UnLock(false);
    return 0;
  });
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
  TkvMutex::UnLock(m);
  EXPECT_TRUE(Exists(FFile));
  m = nullptr;
  EXPECT_FALSE(Exists(FFile));
}

}  // namespace
