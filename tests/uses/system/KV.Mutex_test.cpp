#include "KV.Mutex.h"

#include "KV.HighResTickCount.h"
#include "KV.Mutex.Linux.h"
#include "OS.KnownFolders.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include "TestProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Child processes make their own mutex objects (see TestProcess.h).
using lmrtest::ForkChild;
using lmrtest::RunChild;
using lmrtest::TPipe;
using lmrtest::WaitChild;

// Whether another thread of this process gets Mutex at once.
bool OtherThreadGets(const Ref<IkvMutex>& Mutex) {
  bool got = false;
  std::thread([&] {
    got = Mutex->Lock(0);
    if (got) Mutex->UnLock(false);
  }).join();
  return got;
}

TEST(NamedMutex, OwnershipIsReentrantPerThread) {
  Ref<IkvMutex> m = TkvMutex::Create(u"reentrant");
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->Lock(0));
  ASSERT_TRUE(m->Lock(0));
  EXPECT_FALSE(OtherThreadGets(m));
  m->UnLock(false);
  EXPECT_FALSE(OtherThreadGets(m));  // one level is still held
  m->UnLock(false);
  EXPECT_TRUE(OtherThreadGets(m));

  ASSERT_TRUE(m->Lock(0));
  ASSERT_TRUE(m->Lock(0));
  // A thread that does not own it cannot give it back.
  std::thread([&] { m->UnLock(true); }).join();
  EXPECT_FALSE(OtherThreadGets(m));
  // Another object on the same name in this process waits like another process.
  Ref<IkvMutex> second = TkvMutex::Create(u"reentrant");
  ASSERT_TRUE(second);
  EXPECT_FALSE(OtherThreadGets(second));
  m->UnLock(true);  // all levels at once
  EXPECT_TRUE(OtherThreadGets(m));
  EXPECT_TRUE(OtherThreadGets(second));
  m->UnLock(false);  // not owned: nothing happens
  EXPECT_TRUE(OtherThreadGets(m));
}

TEST(NamedMutex, AWaitingThreadGetsItWhenTheOwnerUnlocks) {
  Ref<IkvMutex> m = TkvMutex::Create(u"handover");
  ASSERT_TRUE(m->Lock(INFINITE));
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = m->Lock(INFINITE);
    if (got) m->UnLock(false);
  });
  EXPECT_FALSE(got.load());
  m->UnLock(false);
  waiter.join();
  EXPECT_TRUE(got.load());
}

TEST(NamedMutex, ExistenceIsSeenAcrossProcessesAndEndsWithTheLastHolder) {
  EXPECT_FALSE(TkvMutex::Open(u"nobody-made-this"));
  Ref<IkvMutex> a = TkvMutex::Create(u"exists");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->AlreadyExisted());
  EXPECT_TRUE(fs::exists(UTF16ToUTF8(OSRuntimeFolder()) + "exists.lock"));
  Ref<IkvMutex> b = TkvMutex::Create(u"exists");
  EXPECT_TRUE(b->AlreadyExisted());  // as for a second handle in one process
  b = nullptr;

  EXPECT_EQ(RunChild([] {
              Ref<IkvMutex> m = TkvMutex::Create(u"exists");
              if (!m || !m->AlreadyExisted()) return 1;
              if (!TkvMutex::Open(u"exists")) return 2;
              if (TkvMutex::Open(u"nobody-made-this")) return 3;
              return 0;
            }),
            0);

  a = nullptr;  // the last holder: the mutex is gone, its file may stay
  EXPECT_EQ(RunChild([] {
              if (TkvMutex::Open(u"exists")) return 1;
              Ref<IkvMutex> m = TkvMutex::Create(u"exists");
              return m && !m->AlreadyExisted() ? 0 : 2;
            }),
            0);
}

TEST(NamedMutex, OfProcessesCreatingAtOnceExactlyOneMadeIt) {
  constexpr int kChildren = 6;
  TPipe go, results, release;
  std::vector<pid_t> pids;
  for (int i = 0; i < kChildren; ++i) {
    pids.push_back(ForkChild([&] {
      if (go.Receive() != 'g') return 10;
      Ref<IkvMutex> m = TkvMutex::Create(u"race");
      if (!m) return 11;
      results.Send(m->AlreadyExisted() ? 'e' : 'n');
      return release.Receive() == 'r' ? 0 : 12;  // hold it until every child has reported
    }));
  }
  for (int i = 0; i < kChildren; ++i) go.Send('g');
  int fresh = 0;
  for (int i = 0; i < kChildren; ++i) fresh += results.Receive() == 'n';
  for (int i = 0; i < kChildren; ++i) release.Send('r');
  for (pid_t p : pids) EXPECT_EQ(WaitChild(p), 0);
  EXPECT_EQ(fresh, 1);
}

TEST(NamedMutex, InvalidNamesGiveNoMutex) {
  for (const char16_t* name : {u"", u"a/b", u"..", u"../up", u"x..y", u"."}) {
    EXPECT_FALSE(TkvMutex::Create(name)) << UTF16ToUTF8(name);
    EXPECT_FALSE(TkvMutex::Open(name)) << UTF16ToUTF8(name);
  }
  EXPECT_FALSE(TkvMutex::Create(String(251, u'm')));
  EXPECT_TRUE(TkvMutex::Create(String(250, u'm')));
  EXPECT_FALSE(fs::exists(fs::path(UTF16ToUTF8(OSRuntimeFolder())).parent_path().parent_path() / "up.lock"));
}

TEST(NamedMutex, ClassOperationsOnNothing) {
  EXPECT_FALSE(TkvMutex::Lock(Ref<IkvMutex>(), 10));
  TkvMutex::UnLock(Ref<IkvMutex>());
  EXPECT_FALSE(TkvMutex::Lock(u"a/b", 10));
}

TEST(NamedMutex, ExcludesAnotherProcessUntilReleased) {
  Ref<IkvMutex> owner = TkvMutex::Lock(u"exclusive", 0);
  ASSERT_TRUE(owner);
  TPipe timedOut;
  pid_t child = ForkChild([&] {
    const uint32_t start = HighResTickCount();
    if (TkvMutex::Lock(u"exclusive", 400)) return 1;
    if (HighResTickCount() - start < 350) return 2;  // gave up too early
    timedOut.Send('t');
    Ref<IkvMutex> m = TkvMutex::Lock(u"exclusive", 20000);
    return m ? 0 : 3;
  });
  ASSERT_EQ(timedOut.Receive(), 't');
  owner = nullptr;  // releasing the reference unlocks and closes
  EXPECT_EQ(WaitChild(child), 0);
}

TEST(NamedMutex, AnAbandonedMutexIsAcquiredAndMustBeUnlocked) {
  TPipe locked;
  pid_t holder = ForkChild([&] {
    Ref<IkvMutex> m = TkvMutex::Lock(u"abandoned", 0);
    if (!m) return 1;
    locked.Send('l');
    pause();  // killed while owning it
    return 2;
  });
  ASSERT_EQ(locked.Receive(), 'l');
  Ref<IkvMutex> m = TkvMutex::Create(u"abandoned");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->AlreadyExisted());
  EXPECT_FALSE(m->Lock(0));
  kill(holder, SIGKILL);
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
  ASSERT_TRUE(m->Lock(5000));
  // The waiter owns it now: others stay out until it unlocks.
  EXPECT_EQ(RunChild([] { return TkvMutex::Lock(u"abandoned", 0) ? 1 : 0; }), 0);
  m->UnLock(false);
  EXPECT_EQ(RunChild([] { return TkvMutex::Lock(u"abandoned", 0) ? 0 : 1; }), 0);
}

}  // namespace
