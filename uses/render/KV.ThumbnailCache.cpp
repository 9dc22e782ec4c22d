/*
 * Holds copies of bitmaps in a vector whose order stands for recency, and searches it linearly
 * from the front. A hit is rotated to the front, which moves owning pointers and no pixels.
 * Storing goes through IndexOf and then reuses the matching entry, makes a new one, or takes over
 * the last entry once the cache is full. The public operations lock FLock themselves, and because
 * it is re-entrant they also work between Lock and UnLock on the same thread.
 */
#include "KV.ThumbnailCache.h"

#include <algorithm>
#include <mutex>

TkvThumbnailCacheItem::TkvThumbnailCacheItem()
    : Stream(std::make_unique<TMemoryStream>()), Image(TkvBitmap::CreateBitmap(btGUI)) {}

TkvThumbnailCacheItem::~TkvThumbnailCacheItem() = default;

void TkvThumbnailCacheItem::Assign(const TkvThumbnailCacheItem& Source) {
  RowID = Source.RowID;
  Size = Source.Size;
  Rev = Source.Rev;
  Saved = Source.Saved;
}

void TkvNamedThumbnailCacheItem::Assign(const TkvThumbnailCacheItem& Source) {
  TkvThumbnailCacheItem::Assign(Source);
  if (auto* Named = dynamic_cast<const TkvNamedThumbnailCacheItem*>(&Source)) Name = Named->Name;
}

TkvThumbnailCache::TkvThumbnailCache() : FLock(MakeRef<TkvCriticalSection>()) {}

TkvThumbnailCache::~TkvThumbnailCache() = default;

void TkvThumbnailCache::Lock() { FLock->Enter(); }

void TkvThumbnailCache::UnLock() { FLock->Leave(); }

// Takes no lock itself, so the caller must hold FLock, and the index is good only until the order
// changes.
int32_t TkvThumbnailCache::IndexOf(int64_t RowID, const String& Name) const {
  for (size_t I = 0; I < FThumbsCached.size(); ++I) {
    const auto& E = *FThumbsCached[I];
    if (E.RowID == RowID && E.Name == Name) return static_cast<int32_t>(I);
  }
  return -1;
}

bool TkvThumbnailCache::FindThumbnailInCache(int64_t RowID, const String& Name, int64_t Rev, const TPoint& Size,
                                             TkvBitmap& Image) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (auto It = FThumbsCached.begin(); It != FThumbsCached.end(); ++It) {
    TkvNamedThumbnailCacheItem& E = **It;
    if (E.RowID != RowID || E.Name != Name) continue;
    if (Rev != 0 && (E.Rev != Rev || !(E.Size == Size))) continue;
    // The copy comes before the revision and the order change, so if it raises, the entry keeps
    // both.
    Image.Assign(E.Image.get());
    if (Rev == 0) E.Rev = 0;
    // Only the entries in front of the hit shift: A B C D with a hit on C becomes C A B D.
    std::rotate(FThumbsCached.begin(), It, It + 1);
    return true;
  }
  return false;
}

bool TkvThumbnailCache::ThumbnailExistsInCache(int64_t RowID, const String& Name, int64_t Revision,
                                               const TPoint& Size) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (const auto& P : FThumbsCached)
    if (P->RowID == RowID && P->Name == Name && P->Rev == Revision && P->Size == Size) return true;
  return false;
}

int32_t TkvThumbnailCache::AddOrUpdateThumbnailInCache(int64_t RowID, const String& Name, int64_t Rev,
                                                       const TPoint& Size, TkvBitmap& Image) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  int32_t Result = IndexOf(RowID, Name);
  TkvNamedThumbnailCacheItem* E;
  std::unique_ptr<TkvNamedThumbnailCacheItem> Made;
  if (Result >= 0) {
    E = FThumbsCached[static_cast<size_t>(Result)].get();
  } else if (static_cast<int32_t>(FThumbsCached.size()) < MaxThumbsCached) {
    // Made owns the new entry outside the vector until its bitmap is filled; if the copy raises,
    // the entry is freed and the cache never holds it.
    Made = std::make_unique<TkvNamedThumbnailCacheItem>();
    E = Made.get();
    Result = 0;
  } else {
    // With 200 entries, index 199 becomes 0 and the others move back by one; the entry's bitmap
    // object is then overwritten instead of a new one being made.
    std::rotate(FThumbsCached.begin(), FThumbsCached.end() - 1, FThumbsCached.end());
    E = FThumbsCached.front().get();
    Result = 0;
  }
  // Everything that can fail comes before the entry is changed, so a failed copy leaves
  // the entry as it was.
  E->Image->Assign(&Image);
  E->RowID = RowID;
  E->Rev = Rev;
  E->Size = Size;
  E->Name = Name;
  if (Made) FThumbsCached.insert(FThumbsCached.begin(), std::move(Made));
  return Result;
}

void TkvThumbnailCache::RemoveThumbnailInCache(int64_t RowID, const String& Name, const TPoint& Size) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (auto It = FThumbsCached.begin(); It != FThumbsCached.end(); ++It) {
    if ((*It)->RowID == RowID && (*It)->Name == Name && (*It)->Size == Size) {
      FThumbsCached.erase(It);
      // The erase invalidates It, so the loop must not go on.
      return;
    }
  }
}

void TkvThumbnailCache::WipeRevisions() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (auto& P : FThumbsCached) P->Rev = 0;
}

void TkvThumbnailCache::Clear() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  FThumbsCached.clear();
}

void TkvThumbnailCache::Clear(const TkvBucketList& RowIDList) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  // Runs backwards because an erase shifts only later entries, which were already checked; an
  // empty vector ends the loop at once.
  for (size_t I = FThumbsCached.size(); I-- > 0;)
    if (RowIDList.Exists(FThumbsCached[I]->RowID))
      FThumbsCached.erase(FThumbsCached.begin() + static_cast<ptrdiff_t>(I));
}

int32_t TkvThumbnailCache::Count() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  return static_cast<int32_t>(FThumbsCached.size());
}
