// The cache set of the anti-aliased text renderer: five stores of finished masks (glyph
// fills, run fills, glyph strokes, run strokes, run shadows), aged by access stamps, and a
// cleaner thread that trims each store to its limit. A render brackets its use with
// BeginUsing/EndUsing; a clean pass never removes a mask stamped at or after the start of
// the latest block of use, so everything a render in progress (or the last finished one)
// looked up or stored stays. A pass that finds a render running puts itself off and the
// render's EndUsing wakes the cleaner again. Past 500,000,000 bytes in all, EndUsing moves
// the block start past every stamp so that the count limits alone decide.
//
// Renderers on several threads share a set: the stores lock themselves (one at a time),
// every counter and stamp is atomic, and only the one running pass writes its own fields.
// GlobalRenderBitmapCache() is the process-wide set, made on first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "KV.AdvEditBitmapCacheBase.h"
#include "KV.AdvEditCachedBitmap.h"
#include "KV.AdvEditRenderBitmapCacheHeaders.h"
#include "KV.EventObj.h"
#include "KV.Thread.h"

using TMaskStore_Fill_Glyph =
    TaeBitmapCacheBase<THeader_Mask_Fill_Glyph, Ref<IaeCachedBitmap>, TEqualityComparer_Mask_Fill_Glyph>;
using TMaskStore_Fill_Run =
    TaeBitmapCacheBase<THeader_Mask_Fill_Run, Ref<IaeCachedBitmap>, TEqualityComparer_Mask_Fill_Run>;
using TMaskStore_Stroke_Glyph =
    TaeBitmapCacheBase<THeader_Mask_Stroke_Glyph, Ref<IaeCachedBitmap>, TEqualityComparer_Mask_Stroke_Glyph>;
using TMaskStore_Stroke_Run =
    TaeBitmapCacheBase<THeader_Mask_Stroke_Run, Ref<IaeCachedBitmap>, TEqualityComparer_Mask_Stroke_Run>;
using TMaskStore_Shadow_Run =
    TaeBitmapCacheBase<THeader_Mask_Shadow_Run, Ref<IaeCachedBitmap>, TEqualityComparer_Mask_Shadow_Run>;

// Orders masks by access stamp, oldest first (a three-way result).
struct TCacheAccessComparer {
  int operator()(const Ref<IaeCachedBitmap>& Left, const Ref<IaeCachedBitmap>& Right) const {
    const int64_t L = Left->GetCacheAccessStamp(), R = Right->GetCacheAccessStamp();
    return L < R ? -1 : L > R ? 1 : 0;
  }
};

class TaeRenderBitmapCache;

class TaeCacheCleanerThread : public TkvThread {
 public:
  explicit TaeCacheCleanerThread(TaeRenderBitmapCache& Owner);
  ~TaeCacheCleanerThread() override;
  void WantCleanCheck();
  void BeforeDestruction() override;
  bool Killed() const noexcept { return FKill.load() != 0; }

 protected:
  void Execute() override;

 private:
  TaeRenderBitmapCache& FOwner;
  Ref<IkvEventObj> FCleanCheck;
  std::atomic<int64_t> FKill{0};
};

class TaeRenderBitmapCache {
 public:
  static constexpr int32_t LimitFillGlyph = 3000;
  static constexpr int32_t LimitFillRun = 1200;
  static constexpr int32_t LimitStrokeGlyph = 3000;
  static constexpr int32_t LimitStrokeRun = 1200;
  static constexpr int32_t LimitShadowRun = 1200;
  static constexpr int64_t DataLimit = 500000000;

  TaeRenderBitmapCache();
  ~TaeRenderBitmapCache();
  TaeRenderBitmapCache(const TaeRenderBitmapCache&) = delete;
  TaeRenderBitmapCache& operator=(const TaeRenderBitmapCache&) = delete;

  void BeginUsing();
  // Also after a failed render.
  void EndUsing();
  void CleanCachesAsync();
  // Empties all five stores (memory ran out).
  void ClearCaches();
  // One clean pass (the cleaner thread's); the number of masks removed.
  int32_t CleanCaches();

  TMaskStore_Fill_Glyph& Masks_Fill_Glyph() noexcept { return FMasks_Fill_Glyph; }
  TMaskStore_Fill_Run& Masks_Fill_Run() noexcept { return FMasks_Fill_Run; }
  TMaskStore_Stroke_Glyph& Masks_Stroke_Glyph() noexcept { return FMasks_Stroke_Glyph; }
  TMaskStore_Stroke_Run& Masks_Stroke_Run() noexcept { return FMasks_Stroke_Run; }
  TMaskStore_Shadow_Run& Masks_Run_Shadows() noexcept { return FMasks_Run_Shadows; }
  int32_t CacheCount_Total();
  int64_t DataUsed() const noexcept;
  bool AutoCleanCache() const noexcept { return FAutoCleanCache.load(); }
  void SetAutoCleanCache(bool Value) noexcept { FAutoCleanCache.store(Value); }

 private:
  template <class TStore>
  int32_t TrimCache(TStore& Store, int32_t Limit);
  void Stamp(const Ref<IaeCachedBitmap>& Bitmap) { Bitmap->SetCacheAccessStamp(FCacheLastAccessStamp.fetch_add(1) + 1); }
  template <class TStore>
  typename TStore::TaeBitmapCacheBaseEvent StampEvent() {
    return [this](TStore&, const Ref<IaeCachedBitmap>& B) { Stamp(B); };
  }
  static void GetDataSize(const Ref<IaeCachedBitmap>& Item, int64_t& DataSize) { DataSize = Item->GetDataSize(); }

  TCacheAccessComparer FAccessComparer;
  int64_t FLastClean = 0;
  std::atomic<int64_t> FCleaning{0};
  std::atomic<int64_t> FCacheLastAccessStamp{1};
  std::atomic<int64_t> FBeginBlockUsingAccessStamp{0};
  int64_t FCleanNotAbove = 0;
  std::atomic<int64_t> FUsingCount{0};
  std::atomic<bool> FAutoCleanCache{true};
  std::atomic<int64_t> FForceAutoCleanFlag{0};
  TMaskStore_Fill_Glyph FMasks_Fill_Glyph;
  TMaskStore_Fill_Run FMasks_Fill_Run;
  TMaskStore_Stroke_Glyph FMasks_Stroke_Glyph;
  TMaskStore_Stroke_Run FMasks_Stroke_Run;
  TMaskStore_Shadow_Run FMasks_Run_Shadows;
  // Last: it runs passes over the stores, so it is made after them and ended before them.
  TThreadPtr<TaeCacheCleanerThread> FCleanerThread;
};

TaeRenderBitmapCache& GlobalRenderBitmapCache();
