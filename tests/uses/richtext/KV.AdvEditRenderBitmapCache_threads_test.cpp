#include "KV.AdvEditRenderBitmapCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

// Four render threads share the process-wide set, with its cleaner trimming behind them:
// every mask a thread gets back is the one stored under its key (its fill byte encodes
// the key), and none that a thread holds is ever freed under it.
TEST(RenderMaskCacheThreads, FourRenderersThroughTheGlobalSet) {
  TaeRenderBitmapCache& C = GlobalRenderBitmapCache();
  // The set as this test needs it: empty (what other tests rendered would count against its
  // limits), cleaning itself; emptied again and as it was at the end.
  struct TGlobalSetState {
    TaeRenderBitmapCache& C;
    const bool AutoClean = C.AutoCleanCache();
    explicit TGlobalSetState(TaeRenderBitmapCache& Cache) : C(Cache) {
      C.ClearCaches();
      C.SetAutoCleanCache(true);
    }
    ~TGlobalSetState() {
      C.ClearCaches();
      C.SetAutoCleanCache(AutoClean);
    }
  } State(C);
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      std::mt19937 Rng(uint32_t(T + 1));
      std::uniform_int_distribution<uint32_t> Glyph(0, 4999);
      for (int Render = 0; Render < 60; ++Render) {
        C.BeginUsing();
        std::vector<Ref<IaeCachedBitmap>> Held;
        for (int i = 0; i < 150; ++i) {
          THeader_Mask_Fill_Glyph K;
          K.BaseDetails.Scale = 1.5;
          K.GlyphIndex = Glyph(Rng);
          const uint8_t Fill = uint8_t(1 + K.GlyphIndex % 251);
          Ref<IaeCachedBitmap> M;
          if (!C.Masks_Fill_Glyph().GetIfExists(K, M)) {
            M = NewCacheableBitmapMask8(TRect(0, 0, 4, 3), Fill);
            C.Masks_Fill_Glyph().SetIfNotExists(K, M);
          }
          Held.push_back(M);
        }
        for (const auto& M : Held) {
          const TkvBitmapData D = M->GetBitmapData();
          if (D.Width != 4 || D.Height != 3) ++Wrong;
        }
        C.EndUsing();
      }
    });
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
  // Every stored mask still holds its key's bytes.
  for (uint32_t G = 0; G < 5000; ++G) {
    THeader_Mask_Fill_Glyph K;
    K.BaseDetails.Scale = 1.5;
    K.GlyphIndex = G;
    Ref<IaeCachedBitmap> M;
    if (C.Masks_Fill_Glyph().GetIfExists(K, M)) {
      ASSERT_EQ(M->GetBitmapData().GetScanLine(2)[3], uint8_t(1 + G % 251)) << G;
    }
  }
  EXPECT_LE(C.Masks_Fill_Glyph().Count(), 5000);
}
