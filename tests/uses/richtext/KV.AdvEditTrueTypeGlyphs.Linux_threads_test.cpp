#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <gtest/gtest.h>

#include <thread>

#include "KV.AdvEditGlyphPathsAGG.Linux.h"
#include "KV.AdvEditGlyphPaths_common.h"

namespace {

using glyphtest::Vertices;

// A key's stand-in outline, quick to make: the glyph, size and style in the first vertex,
// then as many vertices as the glyph index's last digit gives.
std::unique_ptr<agg::path_storage> StandIn(const TaeTrueTypeGlyphID& K) {
  auto P = std::make_unique<agg::path_storage>();
  P->move_to(K.GlyphIndex, K.Size + 100 * K.Styles + (K.Hinted ? 1000 : 0));
  for (uint32_t I = 0; I < K.GlyphIndex % 10; ++I) P->line_to(I, K.Name.size());
  return P;
}
bool IsStandIn(agg::path_storage& P, const TaeTrueTypeGlyphID& K) { return Vertices(P) == Vertices(*StandIn(K)); }
// Odd glyphs hand the caller the convertor's own copy, even ones a clone of the entry.
std::unique_ptr<agg::path_storage> ConvertStandIn(const TaeTrueTypeGlyphID& K,
                                                  std::unique_ptr<agg::path_storage>& Copy) {
  if (K.GlyphIndex % 2) Copy = StandIn(K);
  return StandIn(K);
}
std::unique_ptr<agg::path_storage> CloneStandIn(const agg::path_storage& Source) {
  return std::make_unique<agg::path_storage>(Source);
}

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

// Three waves of eight fresh threads fetch overlapping keys while two more clear and trim
// without pause, in a cache whose table starts at eight places and so grows under the
// fetches: every copy is its key's, and every fetch is counted once as a hit or a miss,
// also those of threads that have ended (later waves take over their slots).
TEST(GlyphOutlinesThreads, FetchesStayWholeWhileClearsTrimsAndGrowthRun) {
  TaeTrueTypeGlyphPaths<agg::path_storage> Cache(ConvertStandIn, CloneStandIn, 8);
  const String Names[2] = {u"Face A", u"Face Bee"};
  std::atomic<bool> Done{false};
  std::atomic<int64_t> Fetches{0};
  std::atomic<int> Wrong{0};
  std::thread Clearer([&] {
    while (!Done.load()) {
      Cache.Clear();
      for (int Y = 0; Y < 50; ++Y) std::this_thread::yield();
    }
  });
  std::thread Trimmer([&] {
    for (int32_t I = 0; !Done.load(); ++I) {
      Cache.Clean(40, 16 + I % 8);
      for (int Y = 0; Y < 10; ++Y) std::this_thread::yield();
    }
  });
  for (int Wave = 0; Wave < 3; ++Wave) {
    std::vector<std::thread> Threads;
    for (int T = 0; T < 8; ++T)
      Threads.emplace_back([&, T, Wave] {
        for (uint32_t I = 0; I < 2000; ++I) {
          TaeTrueTypeGlyphID K;
          K.GlyphIndex = (I * 31 + uint32_t(T) * 97 + uint32_t(Wave) * 13) % 1500;
          K.Name = Names[K.GlyphIndex % 2];
          K.Size = 9 + int32_t(I % 3);
          K.Styles = uint8_t(I % 4);
          K.Hinted = I % 5 == 0;
          K.CanvasDPI = 96;
          auto P = Cache.CreateOrCopyGlyphPathFromCache(K.Name, K.Size, K.CanvasDPI, (K.Styles & 1) != 0,
                                                        (K.Styles & 2) != 0, K.GlyphIndex, K.Hinted);
          if (!IsStandIn(*P, K)) ++Wrong;
          ++Fetches;
        }
      });
    for (auto& T : Threads) T.join();
  }
  Done.store(true);
  Clearer.join();
  Trimmer.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Cache.CacheHits() + Cache.CacheMisses(), Fetches.load());
  // Quiet again, the cache counts exactly: one miss, then hits.
  Cache.Clear();
  const int64_t Hits = Cache.CacheHits(), Misses = Cache.CacheMisses();
  for (int Round = 0; Round < 3; ++Round)
    for (uint32_t G = 0; G < 100; ++G) Cache.CreateOrCopyGlyphPathFromCache(Names[0], 10, 96, false, false, G, false);
  EXPECT_EQ(Cache.CacheMisses() - Misses, 100);
  EXPECT_EQ(Cache.CacheHits() - Hits, 200);
  EXPECT_EQ(Cache.CacheCount(), 100);
}

}  // namespace
