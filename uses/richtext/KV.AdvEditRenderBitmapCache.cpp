/*
 * Ages and trims the mask stores around the renders that use them. Stamps come from one rising
 * counter, shared by masks and by the starts of blocks of use, so comparing two stamps tells which
 * came first. BeginUsing marks a block's start, EndUsing decides whether to signal the cleaner
 * thread, and that thread runs CleanCaches, which hands each store above its limit to TrimCache.
 * Calls to BeginUsing and EndUsing must pair up, as the use count decides when a block starts and
 * when cleaning may run.
 */
#include "KV.AdvEditRenderBitmapCache.h"

#include <unordered_set>

TaeCacheCleanerThread::TaeCacheCleanerThread(TaeRenderBitmapCache& Owner)
    : TkvThread(false), FOwner(Owner), FCleanCheck(new TkvEventObj(false)) {
  SetName(u"Mask cache cleaner");
}

TaeCacheCleanerThread::~TaeCacheCleanerThread() { FKill.fetch_add(1); }

void TaeCacheCleanerThread::WantCleanCheck() {
  if (!Killed()) FCleanCheck->SetEvent();
}

// The kill flag is raised before the event is set, so the woken thread sees it and leaves its loop
// instead of waiting again.
void TaeCacheCleanerThread::BeforeDestruction() {
  FKill.fetch_add(1);
  FCleanCheck->SetEvent();
  TkvThread::BeforeDestruction();
}

void TaeCacheCleanerThread::Execute() {
  while (!Terminated() && !Killed()) {
    FCleanCheck->WaitFor(INFINITE);
    // Checked again after the wait, because shutdown sets the same event just to wake the thread.
    if (Terminated() || Killed()) break;
    // Reset before the pass, not after it, so that a request arriving during the pass is kept and
    // leads to another one.
    FCleanCheck->ResetEvent();
    FOwner.CleanCaches();
  }
}

TaeRenderBitmapCache::TaeRenderBitmapCache()
    : FMasks_Fill_Glyph(StampEvent<TMaskStore_Fill_Glyph>(), StampEvent<TMaskStore_Fill_Glyph>(), &GetDataSize),
      FMasks_Fill_Run(StampEvent<TMaskStore_Fill_Run>(), StampEvent<TMaskStore_Fill_Run>(), &GetDataSize),
      FMasks_Stroke_Glyph(StampEvent<TMaskStore_Stroke_Glyph>(), StampEvent<TMaskStore_Stroke_Glyph>(),
                          &GetDataSize),
      FMasks_Stroke_Run(StampEvent<TMaskStore_Stroke_Run>(), StampEvent<TMaskStore_Stroke_Run>(), &GetDataSize),
      FMasks_Run_Shadows(StampEvent<TMaskStore_Shadow_Run>(), StampEvent<TMaskStore_Shadow_Run>(), &GetDataSize),
      FCleanerThread(TThread::Create<TaeCacheCleanerThread>(*this)) {}

TaeRenderBitmapCache::~TaeRenderBitmapCache() { FCleanerThread.reset(); }

int32_t TaeRenderBitmapCache::CacheCount_Total() {
  return FMasks_Fill_Glyph.Count() + FMasks_Fill_Run.Count() + FMasks_Stroke_Glyph.Count() +
         FMasks_Stroke_Run.Count() + FMasks_Run_Shadows.Count();
}

int64_t TaeRenderBitmapCache::DataUsed() const noexcept {
  return FMasks_Fill_Glyph.Dataused() + FMasks_Fill_Run.Dataused() + FMasks_Stroke_Glyph.Dataused() +
         FMasks_Stroke_Run.Dataused() + FMasks_Run_Shadows.Dataused();
}

void TaeRenderBitmapCache::BeginUsing() {
  const int64_t Stamp = FCacheLastAccessStamp.fetch_add(1) + 1;
  // Only the first of several overlapping renders moves the block start. The counter begins at 1,
  // so the first render marks 2 and its masks get 3 or more; a second render joining it leaves the
  // mark at 2, which protects the masks of both.
  if (FUsingCount.fetch_add(1) + 1 == 1) FBeginBlockUsingAccessStamp.store(Stamp);
}

void TaeRenderBitmapCache::EndUsing() {
  const int64_t Count = FUsingCount.fetch_sub(1) - 1;
  // While a pass is running the byte limit is not acted on here.
  const bool OverLimit = FCleaning.load() == 0 && DataUsed() >= DataLimit;
  if (OverLimit || (Count == 0 && (FAutoCleanCache.load() || FForceAutoCleanFlag.load() != 0))) {
    FForceAutoCleanFlag.store(0);
    // Moved before the cleaner is signalled: the pass reads this value, and would skip its work if
    // it had not changed since the last clean.
    if (OverLimit) FBeginBlockUsingAccessStamp.store(FCacheLastAccessStamp.fetch_add(1) + 1);
    CleanCachesAsync();
  }
}

void TaeRenderBitmapCache::CleanCachesAsync() {
  if (FCleanerThread) FCleanerThread->WantCleanCheck();
}

void TaeRenderBitmapCache::ClearCaches() {
  FMasks_Fill_Glyph.Clear();
  FMasks_Fill_Run.Clear();
  FMasks_Stroke_Glyph.Clear();
  FMasks_Stroke_Run.Clear();
  FMasks_Run_Shadows.Clear();
}

// Removes at most the number of masks above Limit, oldest first. With 3005 masks and a limit of
// 3000, the five oldest are examined; if two of them are stamped at or after the block start, only
// three can go.
template <class TStore>
int32_t TaeRenderBitmapCache::TrimCache(TStore& Store, int32_t Limit) {
  std::vector<Ref<IaeCachedBitmap>> Items;
  Store.CopyAllItems(Items, FAccessComparer);
  const int64_t NotAbove = FCleanNotAbove;
  std::unordered_set<int64_t> Candidates;
  const size_t Excess = Items.size() > size_t(Limit) ? Items.size() - size_t(Limit) : 0;
  for (size_t i = 0; i < Excess; ++i)
    if (Items[i]->GetCacheAccessStamp() < NotAbove) Candidates.insert(Items[i]->GetRowID());
  // The copies must not keep the removed masks alive past the removal.
  Items.clear();
  if (Candidates.empty()) return 0;
  return Store.RemoveItems(
      [&](void*, const Ref<IaeCachedBitmap>& Item, bool& Remove) {
        // The stamp is tested again because another thread may have used the mask since the list
        // was copied.
        Remove = Candidates.count(Item->GetRowID()) != 0 && Item->GetCacheAccessStamp() < NotAbove;
      },
      nullptr);
}

int32_t TaeRenderBitmapCache::CleanCaches() {
  const bool OverLimit = DataUsed() >= DataLimit;
  // The pass counts itself as a user, so a value above 1 means someone else is active. Over the
  // byte limit it goes ahead regardless.
  const int64_t Users = FUsingCount.fetch_add(1) + 1;
  bool PutOff = false;
  int32_t Removed = 0;
  if (!OverLimit && Users > 1) {
    PutOff = true;
  } else {
    FForceAutoCleanFlag.store(0);
    // The counter serves as a lock that never waits: a second pass that finds it taken backs out,
    // leaving FCleanNotAbove and FLastClean to the first.
    if (FCleaning.fetch_add(1) + 1 > 1) {
      FCleaning.fetch_sub(1);
    } else {
      FCleanNotAbove = FBeginBlockUsingAccessStamp.load();
      // An unchanged block start means that no new block has begun since the last pass, so there
      // is nothing further to age out. Both values start at 0, so a pass before any use also ends
      // here.
      if (FCleanNotAbove == FLastClean) {
        FCleaning.fetch_sub(1);
      } else {
        FLastClean = FCleanNotAbove;
        if (FMasks_Fill_Glyph.Count() > LimitFillGlyph) Removed += TrimCache(FMasks_Fill_Glyph, LimitFillGlyph);
        if (FMasks_Fill_Run.Count() > LimitFillRun) Removed += TrimCache(FMasks_Fill_Run, LimitFillRun);
        if (FMasks_Stroke_Glyph.Count() > LimitStrokeGlyph)
          Removed += TrimCache(FMasks_Stroke_Glyph, LimitStrokeGlyph);
        if (FMasks_Stroke_Run.Count() > LimitStrokeRun) Removed += TrimCache(FMasks_Stroke_Run, LimitStrokeRun);
        if (FMasks_Run_Shadows.Count() > LimitShadowRun) Removed += TrimCache(FMasks_Run_Shadows, LimitShadowRun);
        FCleaning.fetch_sub(1);
        FUsingCount.fetch_sub(1);
        return Removed;
      }
    }
  }
  if (PutOff) {
    // The render still running wakes the cleaner again when it ends.
    FForceAutoCleanFlag.fetch_add(1);
    // Gives back this pass's own count. If the other render has ended meanwhile, the count reaches
    // 0 here and the flag just raised signals the cleaner at once.
    EndUsing();
  } else {
    FUsingCount.fetch_sub(1);
  }
  return Removed;
}

TaeRenderBitmapCache& GlobalRenderBitmapCache() {
  // Made on first use (the initialisation of a local static is locked); freed, and its
  // cleaner ended, when the program ends.
  static TaeRenderBitmapCache Global;
  return Global;
}
