#include "KV.BucketList.h"

#include "System.SysUtils.h"

namespace {

const char16_t* const SListIndexError = u"List index out of bounds (%d)";
const char16_t* const SListLocked = u"List is locked during an active ForEach";

// Puts the lock flag back when a ForEach ends, however it ends.
struct TLockRestore {
  bool& Flag;
  bool Saved;
  ~TLockRestore() { Flag = Saved; }
};

}  // namespace

TkvBucketList::TkvBucketList(int32_t Size, int32_t ItemsPerBucket) { SetSize(Size, ItemsPerBucket); }

TkvBucketList::~TkvBucketList() { EmptyBuckets(); }

void TkvBucketList::CheckUnlocked() const {
  if (FListLocked) throw EListError(SListLocked);
}

void TkvBucketList::SetSize(int32_t Size, int32_t ItemsPerBucket) {
  CheckUnlocked();
  LayOut(Size, ItemsPerBucket);
}

void TkvBucketList::Clear() {
  CheckUnlocked();
  EmptyBuckets();
}

bool TkvBucketList::Exists(int64_t Value) const noexcept { return IndexIn(BucketOf(Value), Value) >= 0; }

void TkvBucketList::Add(int64_t Value) {
  CheckUnlocked();
  TkvBucket& B = BucketOf(Value);
  if (IndexIn(B, Value) < 0) Append(B, Value);
}

void TkvBucketList::Remove(int64_t Value) {
  CheckUnlocked();
  TkvBucket& B = BucketOf(Value);
  const int32_t I = IndexIn(B, Value);
  if (I >= 0) RemoveAt(B, I);
}

int64_t TkvBucketList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= FCount) throw EListError(Format(SListIndexError, {Index}));
  int32_t I = Index;
  for (const TkvBucket& B : FBuckets) {
    if (I < B.Count) return B.Items[static_cast<size_t>(I)];
    I -= B.Count;
  }
  throw EListError(Format(SListIndexError, {Index}));  // not reached: FCount sums the buckets
}

bool TkvBucketList::ForEach(const TkvBucketProc& AProc, void* AInfo) const {
  TLockRestore Restore{FListLocked, FListLocked};
  FListLocked = true;
  bool AContinue = true;
  for (const TkvBucket& B : FBuckets) {
    for (int32_t I = B.Count - 1; I >= 0; --I) {
      AProc(AInfo, B.Items[static_cast<size_t>(I)], AContinue);
      if (!AContinue) return false;
    }
  }
  return true;
}

void TkvBucketList::Assign(const TkvBucketList& Src) {
  // Clearing first would leave nothing to copy from when the source is this list.
  if (&Src == this) return;
  Clear();
  Src.ForEach([this](void*, int64_t Value, bool&) { Add(Value); }, nullptr);
}

std::unique_ptr<TkvBucketList> TkvBucketList::Clone(const TkvBucketList& Src) {
  auto Result = std::make_unique<TkvBucketList>(Src.Count(), Src.FItemsPerBucket);
  Result->Assign(Src);
  return Result;
}
