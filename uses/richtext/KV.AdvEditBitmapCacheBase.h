// A keyed store of cached masks: look up, store once (never replaced in place), copy out
// (sorted), remove by a callback, clear. Each store has its own lock, held for the whole of
// each operation and the OnGet/OnSet calls inside it; the running total of the stored
// items' sizes is kept atomically. Items larger than 65,610,000 bytes are never stored.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "KV.CriticalSection.h"

inline constexpr int64_t BitmapCacheMaxItemSize = 65610000;

template <class TKey, class TItem, class TComparer>
class TaeBitmapCacheBase {
 public:
  using TaeBitmapCacheBaseEvent = std::function<void(TaeBitmapCacheBase& Sender, const TItem& Bitmap)>;
  using TaeBitmapCacheBaseRemoveItemsCallback = std::function<void(void* Data, const TItem& Item, bool& Remove)>;
  using TaeBitmapCacheBaseGetDataSizeProc = void (*)(const TItem& Item, int64_t& DataSize);
  using TMap = std::unordered_map<TKey, TItem, TComparer, TComparer>;

  TaeBitmapCacheBase(TaeBitmapCacheBaseEvent OnGet, TaeBitmapCacheBaseEvent OnSet,
                     TaeBitmapCacheBaseGetDataSizeProc GetDataSize)
      : FOnGet(std::move(OnGet)), FOnSet(std::move(OnSet)), FGetDataSize(GetDataSize) {}
  TaeBitmapCacheBase(const TaeBitmapCacheBase&) = delete;
  TaeBitmapCacheBase& operator=(const TaeBitmapCacheBase&) = delete;

  bool GetIfExists(const TKey& Header, TItem& Bitmap) {
    std::lock_guard<TkvCriticalSection> Guard(*FLock);
    auto It = FCache.find(Header);
    if (It == FCache.end()) return false;
    Bitmap = It->second;
    if (FOnGet) FOnGet(*this, Bitmap);
    return true;
  }

  // False (and nothing changed) when the key is there already; otherwise true, also when
  // the item was too large to keep.
  bool SetIfNotExists(const TKey& Header, const TItem& Bitmap) {
    std::lock_guard<TkvCriticalSection> Guard(*FLock);
    if (FCache.find(Header) != FCache.end()) return false;
    int64_t Size = 0;
    if (FGetDataSize) FGetDataSize(Bitmap, Size);
    if (Size > BitmapCacheMaxItemSize) return true;
    FCache.emplace(Header, Bitmap);
    FDataUsed.fetch_add(Size);
    if (FOnSet) FOnSet(*this, Bitmap);
    return true;
  }

  // Dest gets every stored item, sorted by SortComparer (a three-way comparison) when given.
  void CopyAllItems(std::vector<TItem>& Dest, const std::function<int(const TItem&, const TItem&)>& SortComparer) {
    Dest.clear();
    Dest.shrink_to_fit();
    {
      std::lock_guard<TkvCriticalSection> Guard(*FLock);
      Dest.reserve(FCache.size());
      for (const auto& [Key, Item] : FCache) Dest.push_back(Item);
    }
    if (SortComparer)
      std::stable_sort(Dest.begin(), Dest.end(),
                       [&](const TItem& A, const TItem& B) { return SortComparer(A, B) < 0; });
  }

  // Keeps the items for which Callback leaves Remove false; the removed ones are released
  // after the lock is let go. Returns how many were removed.
  int32_t RemoveItems(const TaeBitmapCacheBaseRemoveItemsCallback& Callback, void* Data) {
    TMap Old;
    int32_t Removed = 0;
    {
      std::lock_guard<TkvCriticalSection> Guard(*FLock);
      TMap Kept(FCache.bucket_count());
      int64_t Used = 0;
      for (const auto& [Key, Item] : FCache) {
        bool Remove = false;
        Callback(Data, Item, Remove);
        if (Remove) {
          ++Removed;
          continue;
        }
        int64_t Size = 0;
        if (FGetDataSize) FGetDataSize(Item, Size);
        Used += Size;
        Kept.emplace(Key, Item);
      }
      FDataUsed.store(Used);
      Old.swap(FCache);
      FCache.swap(Kept);
    }
    return Removed;
  }

  void Clear() {
    TMap Old;
    std::lock_guard<TkvCriticalSection> Guard(*FLock);
    FDataUsed.store(0);
    Old.swap(FCache);
  }

  int64_t Dataused() const noexcept { return FDataUsed.load(); }
  int32_t Count() {
    std::lock_guard<TkvCriticalSection> Guard(*FLock);
    return int32_t(FCache.size());
  }

 private:
  std::atomic<int64_t> FDataUsed{0};
  TaeBitmapCacheBaseEvent FOnGet;
  TaeBitmapCacheBaseEvent FOnSet;
  TaeBitmapCacheBaseGetDataSizeProc FGetDataSize;
  TMap FCache;
  Ref<TkvCriticalSection> FLock{new TkvCriticalSection()};
};
