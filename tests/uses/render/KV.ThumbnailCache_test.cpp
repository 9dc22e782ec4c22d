#include "KV.ThumbnailCache.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using lmrtest::PixelAt;

// A 2 × 1 thumbnail whose colour tells which one it is.
std::unique_ptr<TkvBitmap> Thumb(uint32_t Colour) {
  auto B = std::make_unique<TkvBitmap>(2, 1);
  B->Clear(0xFF000000u | Colour);
  return B;
}

const TPoint S32{32, 32};
const TPoint S64{64, 64};

// Rows 1..N stored in order, so row N is at the front and row 1 at the back.
void Fill(TkvThumbnailCache& C, int N) {
  auto B = Thumb(1);
  for (int R = 1; R <= N; ++R) ASSERT_EQ(C.AddOrUpdateThumbnailInCache(R, u"Image", 7, S32, *B), 0);
}

TEST(KVThumbnailCache, TheEntryLeastRecentlyFoundOrMadeIsReusedWhenFull) {
  TkvThumbnailCache C;
  Fill(C, 200);
  auto Out = std::make_unique<TkvBitmap>();
  ASSERT_TRUE(C.FindThumbnailInCache(1, u"Image", 7, S32, *Out));  // row 1 to the front
  auto B = Thumb(2);
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(201, u"Image", 3, S64, *B), 0);
  EXPECT_EQ(C.Count(), 200);
  EXPECT_TRUE(C.ThumbnailExistsInCache(1, u"Image", 7, S32));
  EXPECT_FALSE(C.ThumbnailExistsInCache(2, u"Image", 7, S32));  // now the least recently used
  EXPECT_TRUE(C.ThumbnailExistsInCache(201, u"Image", 3, S64));
  // The 202nd goes where row 3 was; row 201 sits at the front.
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(202, u"Image", 3, S64, *B), 0);
  EXPECT_FALSE(C.ThumbnailExistsInCache(3, u"Image", 7, S32));
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(201, u"Image", 3, S64, *B), 1);
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(1, u"Image", 7, S32, *B), 2);
}

TEST(KVThumbnailCache, StoringAgainUpdatesInPlaceAndReturnsThePosition) {
  TkvThumbnailCache C;
  Fill(C, 5);  // front to back: 5 4 3 2 1
  auto New = Thumb(0x00AA00);
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(2, u"Image", 8, S64, *New), 3);
  EXPECT_FALSE(C.ThumbnailExistsInCache(2, u"Image", 7, S32));
  EXPECT_TRUE(C.ThumbnailExistsInCache(2, u"Image", 8, S64));
  EXPECT_EQ(C.Count(), 5);
  auto Out = std::make_unique<TkvBitmap>();
  // The position did not change: row 2 is still at index 3.
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(2, u"Image", 8, S64, *New), 3);
  ASSERT_TRUE(C.FindThumbnailInCache(2, u"Image", 8, S64, *Out));
  EXPECT_EQ(PixelAt(*Out, 1, 0), PixelAt(*New, 1, 0));
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(2, u"Image", 8, S64, *New), 0);  // found: now at the front
}

TEST(KVThumbnailCache, FindMatchesRevisionAndSizeUnlessRevisionIsZero) {
  TkvThumbnailCache C;
  auto B = Thumb(0x123456);
  C.AddOrUpdateThumbnailInCache(10, u"Image", 7, S32, *B);
  C.AddOrUpdateThumbnailInCache(11, u"Image", 7, S32, *B);
  auto Out = Thumb(0x654321);
  const uint32_t Before = PixelAt(*Out, 0, 0);
  struct Case {
    int64_t Row;
    const char16_t* Name;
    int64_t Rev;
    TPoint Size;
  };
  const Case Misses[] = {
      {10, u"Image", 8, S32}, {10, u"Image", 7, S64}, {10, u"image", 7, S32}, {12, u"Image", 7, S32}, {10, u"", 0, S32},
  };
  for (const Case& M : Misses) {
    EXPECT_FALSE(C.FindThumbnailInCache(M.Row, M.Name, M.Rev, M.Size, *Out));
    EXPECT_EQ(PixelAt(*Out, 0, 0), Before);  // untouched
  }
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(10, u"Image", 7, S32, *B), 1);  // no miss moved it

  // Revision 0: any revision and size; copied, moved to the front and made stale.
  ASSERT_TRUE(C.FindThumbnailInCache(10, u"Image", 0, S64, *Out));
  EXPECT_EQ(PixelAt(*Out, 0, 0), PixelAt(*B, 0, 0));
  EXPECT_FALSE(C.ThumbnailExistsInCache(10, u"Image", 7, S32));
  EXPECT_TRUE(C.ThumbnailExistsInCache(10, u"Image", 0, S32));
  EXPECT_FALSE(C.FindThumbnailInCache(10, u"Image", 7, S32, *Out));
  EXPECT_TRUE(C.FindThumbnailInCache(10, u"Image", 0, S32, *Out));
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(11, u"Image", 7, S32, *B), 1);
}

TEST(KVThumbnailCache, WipeRevisionsLeavesOnlyRevisionZeroLookups) {
  TkvThumbnailCache C;
  Fill(C, 3);
  C.WipeRevisions();
  auto Out = std::make_unique<TkvBitmap>();
  for (int R = 1; R <= 3; ++R) {
    EXPECT_FALSE(C.ThumbnailExistsInCache(R, u"Image", 7, S32));
    EXPECT_TRUE(C.ThumbnailExistsInCache(R, u"Image", 0, S32));
    EXPECT_FALSE(C.FindThumbnailInCache(R, u"Image", 7, S32, *Out));
    EXPECT_TRUE(C.FindThumbnailInCache(R, u"Image", 0, S64, *Out));
  }
}

TEST(KVThumbnailCache, NamesAreCaseSensitiveAndRemovalMatchesTheSize) {
  TkvThumbnailCache C;
  auto A = Thumb(0x0000AA);
  auto B = Thumb(0x00BB00);
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(5, u"Image", 1, S32, *A), 0);
  EXPECT_EQ(C.AddOrUpdateThumbnailInCache(5, u"IMAGE", 1, S32, *B), 0);
  EXPECT_EQ(C.Count(), 2);
  auto Out = std::make_unique<TkvBitmap>();
  ASSERT_TRUE(C.FindThumbnailInCache(5, u"Image", 1, S32, *Out));
  EXPECT_EQ(PixelAt(*Out, 0, 0), PixelAt(*A, 0, 0));
  ASSERT_TRUE(C.FindThumbnailInCache(5, u"IMAGE", 1, S32, *Out));
  EXPECT_EQ(PixelAt(*Out, 0, 0), PixelAt(*B, 0, 0));

  C.RemoveThumbnailInCache(5, u"Image", S64);  // another size: nothing
  C.RemoveThumbnailInCache(6, u"Image", S32);  // absent: nothing
  EXPECT_EQ(C.Count(), 2);
  C.WipeRevisions();
  C.RemoveThumbnailInCache(5, u"Image", S32);  // whatever its revision
  EXPECT_EQ(C.Count(), 1);
  EXPECT_FALSE(C.FindThumbnailInCache(5, u"Image", 0, S32, *Out));
  EXPECT_TRUE(C.FindThumbnailInCache(5, u"IMAGE", 0, S32, *Out));
}

TEST(KVThumbnailCache, BitmapsAreCopiedInAndOut) {
  TkvThumbnailCache C;
  auto In = Thumb(0x112233);
  const uint32_t Stored = PixelAt(*In, 0, 0);
  C.AddOrUpdateThumbnailInCache(1, u"Image", 1, S32, *In);
  In->Clear(0xFF445566);  // the caller's bitmap changes later
  auto Out = std::make_unique<TkvBitmap>();
  ASSERT_TRUE(C.FindThumbnailInCache(1, u"Image", 1, S32, *Out));
  EXPECT_EQ(Out->Width(), 2);
  EXPECT_EQ(PixelAt(*Out, 1, 0), Stored);
  Out->Clear(0xFF778899);  // and so does the copy handed out
  auto Again = std::make_unique<TkvBitmap>();
  ASSERT_TRUE(C.FindThumbnailInCache(1, u"Image", 1, S32, *Again));
  EXPECT_EQ(PixelAt(*Again, 1, 0), Stored);
}

TEST(KVThumbnailCache, ClearOfARowListRemovesEveryEntryOfThoseRows) {
  TkvThumbnailCache C;
  auto B = Thumb(1);
  // Row ids that share buckets of a small list, with two names each.
  const int64_t Rows[] = {1, 17, 33, 2, 0x100000001LL, -5};
  for (int64_t R : Rows) {
    C.AddOrUpdateThumbnailInCache(R, u"Image", 1, S32, *B);
    C.AddOrUpdateThumbnailInCache(R, u"Poster", 1, S64, *B);
  }
  TkvBucketList Gone(4, 2);
  for (int64_t R : {int64_t(17), int64_t(0x100000001LL), int64_t(-5), int64_t(99)}) Gone.Add(R);
  C.Clear(Gone);
  EXPECT_EQ(C.Count(), 6);
  for (int64_t R : Rows) {
    const bool Kept = !Gone.Exists(R);
    EXPECT_EQ(C.ThumbnailExistsInCache(R, u"Image", 1, S32), Kept) << R;
    EXPECT_EQ(C.ThumbnailExistsInCache(R, u"Poster", 1, S64), Kept) << R;
  }
  C.Clear();
  EXPECT_EQ(C.Count(), 0);
}

TEST(KVThumbnailCache, LockIsReentrantAndBracketsOperations) {
  TkvThumbnailCache C;
  auto B = Thumb(1);
  C.Lock();
  C.Lock();
  C.AddOrUpdateThumbnailInCache(1, u"Image", 1, S32, *B);
  std::atomic<bool> Done{false};
  std::thread T([&] {
    C.WipeRevisions();  // waits for the bracket
    Done = true;
  });
  EXPECT_TRUE(C.ThumbnailExistsInCache(1, u"Image", 1, S32));  // not wiped inside the bracket
  C.UnLock();
  EXPECT_TRUE(C.ThumbnailExistsInCache(1, u"Image", 1, S32));
  EXPECT_FALSE(Done.load());
  C.UnLock();
  T.join();
  EXPECT_FALSE(C.ThumbnailExistsInCache(1, u"Image", 1, S32));
}

// Four threads store, find, remove and wipe at once over rows that overlap, more than the
// cache holds. Every bitmap found must be the one stored for that row (its colour encodes
// the row), and the cache must stay within its capacity with one entry per row and name.
TEST(KVThumbnailCache, FourThreadsAddingAndFinding) {
  TkvThumbnailCache C;
  constexpr int Rows = 260;
  std::atomic<int> Wrong{0}, Found{0};
  auto Worker = [&](int Seed) {
    auto Out = std::make_unique<TkvBitmap>();
    std::vector<std::unique_ptr<TkvBitmap>> Mine;
    for (int R = 0; R < Rows; ++R) Mine.push_back(Thumb(static_cast<uint32_t>(R)));
    for (int I = 0; I < 3000; ++I) {
      int R = (I * 7 + Seed * 61) % Rows;
      switch ((I + Seed) % 6) {
        case 0:
        case 1: C.AddOrUpdateThumbnailInCache(R, u"Image", 1 + I % 3, S32, *Mine[R]); break;
        case 5:
          if (I % 50 == 0)
            C.WipeRevisions();
          else
            C.RemoveThumbnailInCache(R, u"Image", S32);
          break;
        default:
          if (C.FindThumbnailInCache(R, u"Image", I % 2 ? 0 : 1 + I % 3, S32, *Out)) {
            ++Found;
            if (Out->Width() != 2 || PixelAt(*Out, 1, 0) != PixelAt(*Mine[R], 1, 0)) ++Wrong;
          }
      }
    }
  };
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T) Threads.emplace_back(Worker, T);
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_GT(Found.load(), 0);
  EXPECT_LE(C.Count(), TkvThumbnailCache::MaxThumbsCached);
  // One entry per row: storing every row once more updates in place or adds, never duplicates.
  auto B = Thumb(7);
  int Entries = C.Count();
  for (int R = 0; R < Rows && Entries < TkvThumbnailCache::MaxThumbsCached; ++R) {
    int Before = C.Count();
    bool Had = C.ThumbnailExistsInCache(R, u"Image", 1, S32) || C.ThumbnailExistsInCache(R, u"Image", 2, S32) ||
               C.ThumbnailExistsInCache(R, u"Image", 3, S32) || C.ThumbnailExistsInCache(R, u"Image", 0, S32);
    C.AddOrUpdateThumbnailInCache(R, u"Image", 9, S32, *B);
    EXPECT_EQ(C.Count(), Before + (Had ? 0 : 1)) << R;
    Entries = C.Count();
  }
}

}  // namespace
