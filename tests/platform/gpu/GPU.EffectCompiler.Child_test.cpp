#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GPU.EffectCompiler.h"
#include "TestEffectSources.h"

namespace {

const char* const kBlend = lmrtest::kBlendEffect;

// Children started while the other threads compile. Under the thread sanitizer every child is
// an instrumented program whose start takes the better part of a second beside four compiling
// threads, so 200 of them ran up to the test's two minutes on a busy machine.
#if defined(__SANITIZE_THREAD__)
constexpr int kChildRounds = 60;
#else
constexpr int kChildRounds = 200;
#endif

// The compiler's child starts while other threads of the program hold the compiler's and
// the allocator's locks (a forked copy of the program once inherited such a lock held and
// waited on it until the time-out): every child answers,
// each with the effect compiled here.
TEST(GpuEffectCompilerChild, StartsWhileOtherThreadsCompileAndAlwaysAnswers) {
  TGpuEffect Here;
  std::string Log;
  ASSERT_TRUE(CompileHLSLEffect(kBlend, Here, Log)) << Log;
  std::atomic<bool> Stop{false};
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int I = 0; I < 4; ++I)
    Threads.emplace_back([&] {
      while (!Stop.load()) {
        TGpuEffect E;
        std::string L;
        if (!CompileHLSLEffect(kBlend, E, L) || !(E == Here)) ++Wrong;
      }
    });
  std::vector<std::string> Failures;
  for (int I = 0; I < kChildRounds && Failures.size() < 5; ++I) {
    TGpuEffect E;
    std::string L;
    if (!CompileHLSLEffectInChild(kBlend, E, L))
      Failures.push_back(L);
    else if (!(E == Here))
      Failures.push_back("another effect");
  }
  Stop = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_TRUE(Failures.empty()) << Failures.front();
  EXPECT_EQ(Wrong.load(), 0);
}

}  // namespace
