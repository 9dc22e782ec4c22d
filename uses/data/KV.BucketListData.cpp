#include "KV.BucketListData.h"

TkvBucketListData::TkvBucketListData(int32_t Size, int32_t ItemsPerBucket) { SetSize(Size, ItemsPerBucket); }

TkvBucketListData::~TkvBucketListData() { EmptyBuckets(); }

void TkvBucketListData::SetSize(int32_t Size, int32_t ItemsPerBucket) { LayOut(Size, ItemsPerBucket); }

void TkvBucketListData::Clear() { EmptyBuckets(); }

void TkvBucketListData::Add(int64_t Value, void* Data) {
  TkvBucketData& B = BucketOf(Value);
  if (IndexIn(B, Value) < 0) Append(B, TkvBucketDataItem{Value, Data});
}

void TkvBucketListData::AddNoCheck(int64_t Value, void* Data) {
  Append(BucketOf(Value), TkvBucketDataItem{Value, Data});
}

void* TkvBucketListData::FindData(int64_t Value) const noexcept {
  const TkvBucketData& B = BucketOf(Value);
  const int32_t I = IndexIn(B, Value);
  return I < 0 ? nullptr : B.Items[static_cast<size_t>(I)].Data;
}
