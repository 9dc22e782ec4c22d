#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "KV.AudioContext.Data.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Threads making, filling and cloning blocks of their own at once: every block of the process
// still gets an id of its own, ids grow within each thread, and each thread's samples are its
// own (the clone of a tone equals a tone made afresh).
TEST(AudioContextDataThreads, ManyThreadsTakeDistinctIds) {
  constexpr int kThreads = 8;
  constexpr int kBlocksPerThread = 500;
  std::vector<std::vector<int32_t>> Ids(kThreads);
  std::vector<int> Mismatches(kThreads, 0);
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([T, &Ids, &Mismatches] {
      const TkvAudioContextFormat Format = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_S16P, 44100, 2, 0, 256, 6);
      for (int I = 0; I < kBlocksPerThread; ++I) {
        Ref<TkvAudioContextData> B(new TkvAudioContextData(Format));
        B->AllocSamples(64);
        B->SetTestTonePhase(0.01 * T);
        B->GenerateTestTone(0, 64);
        Ref<IkvAudioContextData> C = B->Clone();
        Ids[T].push_back(B->BufferID());
        Ids[T].push_back(C->BufferID());
        if (std::memcmp(B->SwrPtr()[1], C->SwrPtr()[1], 128) != 0) ++Mismatches[T];
      }
    });
  for (std::thread& Th : Threads) Th.join();

  std::vector<int32_t> All;
  for (int T = 0; T < kThreads; ++T) {
    EXPECT_EQ(Mismatches[T], 0) << T;
    EXPECT_TRUE(std::is_sorted(Ids[T].begin(), Ids[T].end())) << T;
    All.insert(All.end(), Ids[T].begin(), Ids[T].end());
  }
  std::sort(All.begin(), All.end());
  EXPECT_EQ(std::adjacent_find(All.begin(), All.end()), All.end());
  EXPECT_EQ(All.size(), size_t(kThreads) * kBlocksPerThread * 2);
  // The ids are one unbroken run: no increment was lost.
  EXPECT_EQ(All.back() - All.front() + 1, int32_t(All.size()));
}

}  // namespace
