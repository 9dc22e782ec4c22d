// A hashed map from 64-bit values (row ids) to untyped pointers the map does not own, laid out
// like TkvBucketList.
#pragma once

#include <cstdint>
#include <vector>

#include "KV.BucketList.h"

struct TkvBucketDataItem {
  int64_t Item = 0;
  void* Data = nullptr;  // not owned
};

struct TkvBucketData {
  int32_t Count = 0;
  std::vector<TkvBucketDataItem> Items;  // its length is the bucket's capacity
};

class TkvBucketListData : public TkvBucketListCore<TkvBucketData> {
 public:
  TkvBucketListData(int32_t Size, int32_t ItemsPerBucket);
  ~TkvBucketListData() override;

  void SetSize(int32_t Size, int32_t ItemsPerBucket);
  void Clear();
  // Adds the pair unless the value is present (an existing pair keeps its data).
  void Add(int64_t Value, void* Data);
  // Adds the pair without looking for the value; FindData answers the pair added first.
  void AddNoCheck(int64_t Value, void* Data);
  // The data of the first pair with that value; null when the value is absent.
  void* FindData(int64_t Value) const noexcept;
};
