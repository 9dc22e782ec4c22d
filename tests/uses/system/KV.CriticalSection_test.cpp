#include "KV.CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(KvSyncCriticalSection, ReentrantForItsOwnerAndTryEnterNeverWaits) {
  Ref<IkvCriticalSection> CS = MakeRef<TkvCriticalSection>();
  CS->Enter();
  EXPECT_TRUE(CS->TryEnter());  // owned by this thread: one more level
  auto TryElsewhere = [&] {
    bool Got = false;
    std::thread T([&] {
      Got = CS->TryEnter();
      if (Got) CS->Leave();
    });
    T.join();
    return Got;
  };
  EXPECT_FALSE(TryElsewhere());
  CS->Leave();
  EXPECT_FALSE(TryElsewhere()) << "the TryEnter level still needs its Leave";
  CS->Leave();
  EXPECT_TRUE(TryElsewhere());
}

TEST(KvSyncCriticalSection, SerialisesThreads) {
  Ref<TkvCriticalSection> CS = MakeRef<TkvCriticalSection>();
  int64_t Counter = 0;  // guarded by CS
  std::vector<std::thread> T;
  for (int i = 0; i < 4; ++i)
    T.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        CS->Enter();
        CS->Acquire();  // nested
        ++Counter;
        CS->Release();
        CS->Leave();
      }
    });
  for (auto& Th : T) Th.join();
  EXPECT_EQ(Counter, 40000);
}

}  // namespace
