#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <gtest/gtest.h>

#include <thread>

#include "KV.AdvEditGlyphPathsAGG.Linux.h"
#include "KV.AdvEditGlyphPaths_common.h"

namespace {

using glyphtest::Vertices;

// Eight threads fetch overlapping glyphs in different orders: every copy equals the outline
// fetched alone, every miss either added an entry or was counted as a collision.
TEST(GlyphOutlinesThreads, OverlappingFetchesGiveEqualPathsAndCountCollisions) {
  auto& Cache = TaeTrueTypeWinGlyphToAggPath::Cache();
  constexpr uint32_t kGlyphs = 200;
  std::vector<std::vector<glyphtest::TVertex>> Want(kGlyphs);
  for (uint32_t G = 0; G < kGlyphs; ++G)
    Want[G] = Vertices(*Cache.CreateOrCopyGlyphPathFromCache(u"DejaVu Serif", 11, 96, false, false, G + 1, true));
  Cache.Clear();
  int64_t Misses0 = Cache.CacheMisses(), Collisions0 = Cache.CacheCreateCollisions();
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < 3; ++Round)
        for (uint32_t I = 0; I < kGlyphs; ++I) {
          uint32_t G = (I * 7 + uint32_t(T) * 13) % kGlyphs;
          auto P = Cache.CreateOrCopyGlyphPathFromCache(u"DejaVu Serif", 11, 96, false, false, G + 1, true);
          if (Vertices(*P) != Want[G]) ++Wrong;
        }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Cache.CacheCount(), int32_t(kGlyphs));
  EXPECT_EQ(Cache.CacheMisses() - Misses0, int64_t(kGlyphs) + Cache.CacheCreateCollisions() - Collisions0);
  std::printf("create collisions: %lld\n", static_cast<long long>(Cache.CacheCreateCollisions() - Collisions0));
}

// Fetches past the threshold from many threads while the last one out trims: the cache ends
// at most at the threshold with no fetch running, and every copy is whole.
TEST(GlyphOutlinesThreads, TrimmingWhileFetching) {
  auto& Cache = TaeTrueTypeWinGlyphToAggPath::Cache();
  Cache.Clear();
  std::atomic<int> Empty{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (uint32_t I = 0; I < 400; ++I) {
        uint32_t G = 1 + uint32_t(T) * 300 + I;  // 2,500 distinct glyphs, overlapping
        if (Cache.CreateOrCopyGlyphPathFromCache(u"DejaVu Sans", 10, 96, false, false, G, false)->total_vertices() == 0)
          ++Empty;
      }
    });
  for (auto& T : Threads) T.join();
  Cache.Clean(800, 500);
  EXPECT_LE(Cache.CacheCount(), 800);
  EXPECT_LT(Empty.load(), 100);  // a few glyphs of the range are blank
}

}  // namespace
