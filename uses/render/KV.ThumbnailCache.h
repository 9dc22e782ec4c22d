// The thumbnails of a selector's rows, kept in memory: at most 200 bitmaps, most recently
// used first, keyed by the row id, a name (which thumbnail of the row, case-sensitive), the
// row's revision and the thumbnail's size.
//
// A lookup with revision 0 accepts any revision and size and marks the entry stale (its
// revision becomes 0), so that a later exact ThumbnailExistsInCache for that row and name
// fails while revision-0 lookups still find it. Only a lookup that finds and the reuse of
// the last entry move entries to the front; storing again for a cached row and name updates
// the entry in place, so stored thumbnails that are never looked up age towards the back.
//
// Threads: every operation runs under the cache's re-entrant lock, also held by Lock/UnLock
// for callers that bracket several operations. Bitmaps are copied in and out under the lock;
// no caller ever holds a cached bitmap. Missing entries raise nothing: lookups answer false
// and removals do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.BucketList.h"
#include "KV.CriticalSection.h"
#include "System.Classes.h"
#include "System.Types.h"

// One cached thumbnail. Stream and Saved are kept for callers; the cache reads neither.
class TkvThumbnailCacheItem : public TObject {
 public:
  TkvThumbnailCacheItem();
  ~TkvThumbnailCacheItem() override;
  // RowID, Size, Rev and Saved of Source; not Stream, not Image.
  virtual void Assign(const TkvThumbnailCacheItem& Source);

  int64_t RowID = 0;
  TPoint Size;
  int64_t Rev = 0;  // 0: stale
  std::unique_ptr<TMemoryStream> Stream;
  std::unique_ptr<TkvBitmap> Image;  // btGUI
  bool Saved = false;
};

class TkvNamedThumbnailCacheItem : public TkvThumbnailCacheItem {
 public:
  // Also Name when Source is a named entry.
  void Assign(const TkvThumbnailCacheItem& Source) override;

  String Name;
};

class TkvThumbnailCache : public TObject {
 public:
  static constexpr int32_t MaxThumbsCached = 200;

  TkvThumbnailCache();
  ~TkvThumbnailCache() override;

  void Lock();
  void UnLock();

  // The first entry from the front with RowID and Name and, unless Rev is 0, Rev and Size:
  // Image gets a copy of its bitmap and the entry moves to the front (with Rev 0 it becomes
  // stale). False with Image untouched when there is none.
  bool FindThumbnailInCache(int64_t RowID, const String& Name, int64_t Rev, const TPoint& Size, TkvBitmap& Image);
  // An entry with RowID, Name, Revision and Size exists; the order stays.
  bool ThumbnailExistsInCache(int64_t RowID, const String& Name, int64_t Revision, const TPoint& Size);
  // Stores a copy of Image for RowID and Name: the entry already cached for them (whatever
  // its revision and size) is updated in place and its index returned; otherwise a new entry,
  // or when the cache is full the least recently used one, goes to the front (result 0).
  int32_t AddOrUpdateThumbnailInCache(int64_t RowID, const String& Name, int64_t Rev, const TPoint& Size,
                                      TkvBitmap& Image);
  // Removes the first entry with RowID, Name and Size, whatever its revision.
  void RemoveThumbnailInCache(int64_t RowID, const String& Name, const TPoint& Size);
  // Makes every entry stale.
  void WipeRevisions();
  void Clear();
  // Removes every entry whose row id is in RowIDList.
  void Clear(const TkvBucketList& RowIDList);
  int32_t Count();

 private:
  // Index of the first entry from the front with RowID and Name, or -1.
  int32_t IndexOf(int64_t RowID, const String& Name) const;

  const Ref<TkvCriticalSection> FLock;
  // Guarded by FLock: the entries, index 0 the most recently used, and everything in them.
  std::vector<std::unique_ptr<TkvNamedThumbnailCacheItem>> FThumbsCached;
};
