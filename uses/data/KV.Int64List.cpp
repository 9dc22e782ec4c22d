#include "KV.Int64List.h"

#include <algorithm>

namespace {

// Count clamped to the array (-1 or anything beyond it: the whole array).
int32_t EffectiveCount(const TUInt64DynArray& Arr, int32_t Count) {
  const int32_t Len = static_cast<int32_t>(std::min<size_t>(Arr.size(), INT32_MAX));
  return Count < 0 || Count > Len ? Len : Count;
}

}  // namespace

bool TkvInt64List::EnumRanges(int64_t& StartValue, int64_t& EndValue, int32_t& Offset) const {
  uint64_t S = static_cast<uint64_t>(StartValue), E = static_cast<uint64_t>(EndValue);
  if (!EnumRuns(S, E, Offset, true)) return false;
  StartValue = static_cast<int64_t>(S);
  EndValue = static_cast<int64_t>(E);
  return true;
}

void SortUInt64(TUInt64DynArray& Arr, int32_t Count) {
  const int32_t N = EffectiveCount(Arr, Count);
  std::sort(Arr.begin(), Arr.begin() + N);
}

int32_t FindUInt64(const TUInt64DynArray& Arr, uint64_t Value, int32_t Count) {
  return TkvIntListBase<uint64_t>::Find(Arr.data(), EffectiveCount(Arr, Count), Value);
}

int32_t BinarySearchUInt64(const TUInt64DynArray& Arr, uint64_t Value, const TkvUInt64Compare& Compare, int32_t Count,
                           bool Nearest) {
  const int32_t N = EffectiveCount(Arr, Count);
  const uint64_t* Items = Arr.data();
  int32_t Lo = 0, Hi = N - 1, M = Hi / 2;
  while (Lo + 1 < Hi) {
    if (Compare(Items[M], Value) < 0)
      Lo = M;
    else
      Hi = M;
    M = Lo + (Hi - Lo) / 2;
  }
  const int32_t I = M + 1;
  if (I < N && Compare(Items[I], Value) == 0) return Compare(Items[M], Items[I]) == 0 ? M : I;
  if (M < N && (Nearest || Compare(Items[M], Value) == 0)) return M;
  return -1;
}
