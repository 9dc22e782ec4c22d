// A hashed set of 64-bit values (row ids) spread over a power-of-two number of short buckets,
// and the bucket core it shares with TkvBucketListData.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "System.h"

struct TkvBucket {
  int32_t Count = 0;           // values in use
  std::vector<int64_t> Items;  // its length is the bucket's capacity
};

// Called by ForEach for every value; setting AContinue to false stops the walk.
using TkvBucketProc = std::function<void(void* AInfo, int64_t Value, bool& AContinue)>;

// The bucket layout shared by TkvBucketList and TkvBucketListData. TBucketRec has Count and
// Items; KeyOf gives the value of an entry of Items.
template <typename TBucketRec>
class TkvBucketListCore : public TObject {
 public:
  int32_t Count() const noexcept { return FCount; }
  int32_t BucketCount() const noexcept { return static_cast<int32_t>(FBuckets.size()); }
  const std::vector<TBucketRec>& Buckets() const noexcept { return FBuckets; }

 protected:
  using TEntry = typename decltype(TBucketRec::Items)::value_type;

  static int64_t KeyOf(int64_t E) noexcept { return E; }
  template <typename E>
  static int64_t KeyOf(const E& Entry) noexcept {
    return Entry.Item;
  }

  // FItemsPerBucket := ItemsPerBucket (1 below 2), then the bucket count for Size values:
  // the smallest power of two above Size div FItemsPerBucket, from 2 to 65536.
  void LayOut(int32_t Size, int32_t ItemsPerBucket) {
    FItemsPerBucket = ItemsPerBucket < 2 ? 1 : ItemsPerBucket;
    EmptyBuckets();
    int32_t S = Size / FItemsPerBucket;
    if (S < 1) S = 1;
    int32_t N = 65536;
    for (int32_t K = 1; K <= 16; ++K) {
      const int32_t Mask = (1 << K) - 1;
      if (Mask >= S) {
        N = Mask + 1;
        break;
      }
    }
    FBuckets.clear();
    FBuckets.shrink_to_fit();
    FBuckets.resize(static_cast<size_t>(N));
  }

  void EmptyBuckets() noexcept {
    for (TBucketRec& B : FBuckets) {
      B.Count = 0;
      std::vector<TEntry>().swap(B.Items);
    }
    FCount = 0;
  }

  // The low 32 bits of the value select the bucket.
  TBucketRec& BucketOf(int64_t Value) noexcept {
    return FBuckets[static_cast<uint32_t>(Value) & (FBuckets.size() - 1)];
  }
  const TBucketRec& BucketOf(int64_t Value) const noexcept {
    return FBuckets[static_cast<uint32_t>(Value) & (FBuckets.size() - 1)];
  }

  // Position of the first entry with that value in its bucket, or -1.
  static int32_t IndexIn(const TBucketRec& B, int64_t Value) noexcept {
    const TEntry* P = B.Items.data();
    for (int32_t I = 0; I < B.Count; ++I)
      if (KeyOf(P[I]) == Value) return I;
    return -1;
  }

  // Appends at the end of the bucket. A full bucket grows by FItemsPerBucket when it never
  // held a value, else by half of it (at least 1).
  void Append(TBucketRec& B, const TEntry& Entry) {
    const size_t Cap = B.Items.size();
    if (static_cast<size_t>(B.Count) == Cap) {
      const size_t Grow = Cap == 0 ? size_t(FItemsPerBucket) : size_t(std::max(FItemsPerBucket / 2, 1));
      B.Items.reserve(Cap + Grow);  // exactly this much, not the vector's own growth
      B.Items.resize(Cap + Grow);
    }
    B.Items[static_cast<size_t>(B.Count)] = Entry;
    ++B.Count;
    ++FCount;
  }

  // Removes the entry at Index; the later entries move down, an emptied bucket frees its array.
  void RemoveAt(TBucketRec& B, int32_t Index) noexcept {
    if (B.Count == 1) {
      std::vector<TEntry>().swap(B.Items);
    } else {
      std::copy(B.Items.begin() + Index + 1, B.Items.begin() + B.Count, B.Items.begin() + Index);
    }
    --B.Count;
    --FCount;
  }

  std::vector<TBucketRec> FBuckets;
  int32_t FCount = 0;
  int32_t FItemsPerBucket = 1;
};

class TkvBucketList : public TkvBucketListCore<TkvBucket> {
 public:
  // An empty set laid out for Size values with ItemsPerBucket values per bucket.
  TkvBucketList(int32_t Size, int32_t ItemsPerBucket);
  ~TkvBucketList() override;

  // The changing operations raise "List is locked during an active ForEach" while a ForEach
  // runs on this list, and then change nothing.
  void SetSize(int32_t Size, int32_t ItemsPerBucket);
  void Clear();
  bool Exists(int64_t Value) const noexcept;
  void Add(int64_t Value);
  void Remove(int64_t Value);
  // The value at Index counted bucket by bucket; raises "List index out of bounds (%d)".
  int64_t GetItem(int32_t Index) const;
  int64_t Items(int32_t Index) const { return GetItem(Index); }
  // Calls AProc for every value: buckets in ascending order, each bucket from its last value
  // to its first. False when the callback stopped the walk.
  bool ForEach(const TkvBucketProc& AProc, void* AInfo) const;
  void Assign(const TkvBucketList& Src);
  static std::unique_ptr<TkvBucketList> Clone(const TkvBucketList& Src);

 private:
  void CheckUnlocked() const;

  mutable bool FListLocked = false;  // true while a ForEach runs
};
