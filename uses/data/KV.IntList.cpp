#include "KV.IntList.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const SListCapacityError = u"List capacity out of bounds (%d)";
const char16_t* const SListCountError = u"List count out of bounds (%d)";
const char16_t* const SListIndexError = u"List index out of bounds (%d)";

constexpr int64_t MaxCapacity = std::numeric_limits<int32_t>::max();

// The capacity that successive Adds reach from Capacity until Needed values fit: +4 while the
// capacity is at most 8, +16 while at most 64, else a quarter more.
int64_t GrownCapacity(int64_t Capacity, int64_t Needed) noexcept {
  while (Capacity < Needed) Capacity += Capacity > 64 ? Capacity / 4 : Capacity > 8 ? 16 : 4;
  return std::min(Capacity, MaxCapacity);
}

template <typename T>
std::unique_ptr<T[]> NewBuffer(int32_t N) {
  return std::make_unique_for_overwrite<T[]>(static_cast<size_t>(std::max(N, 1)));
}

// A list's items in ascending order: the items themselves when they are known to be sorted,
// else a sorted copy.
template <typename T>
struct TSortedItems {
  std::unique_ptr<T[]> Buf;
  const T* P = nullptr;
  int32_t N = 0;

  TSortedItems(const T* Items, int32_t Count, bool IsSorted, bool ForceCopy = false) : N(Count) {
    if ((IsSorted || Count < 2) && !ForceCopy) {
      P = Items;
      return;
    }
    Buf = NewBuffer<T>(Count);
    if (Count > 0) std::memcpy(Buf.get(), Items, sizeof(T) * static_cast<size_t>(Count));
    if (!IsSorted) std::sort(Buf.get(), Buf.get() + Count);
    P = Buf.get();
  }
};

// Writes to Out, in ascending order, the values of S that Tt lacks (S and Tt ascending; a
// value repeated in S and missing in Tt is written each time). Returns how many were written.
// Branch-free merge step: the comparisons of random ids are unpredictable.
template <typename T>
int32_t CollectMissing(const T* S, int32_t SN, const T* Tt, int32_t TN, T* Out) noexcept {
  int32_t K = 0, J = 0, W = 0;
  while (K < SN && J < TN) {
    const T SV = S[K], TV = Tt[J];
    Out[W] = SV;
    W += SV < TV;
    K += SV <= TV;
    J += TV < SV;
  }
  if (K < SN) {
    std::memcpy(Out + W, S + K, sizeof(T) * static_cast<size_t>(SN - K));
    W += SN - K;
  }
  return W;
}

// Keeps, in place and in order, the items of A that are (KeepWhenFound) or are not in the
// ascending S (SN > 0), looking each one up by bisection. The lookups run in batches in
// lock step without branches: every step of a batch has the same width, and the loads of a
// batch's lookups are independent, so the processor overlaps their cache misses.
template <typename T>
int32_t FilterByBisection(T* A, int32_t N, const T* S, int32_t SN, bool KeepWhenFound) noexcept {
  assert(SN > 0 && "bisection needs a non-empty source");
  constexpr int32_t Batch = 32;
  size_t Pos[Batch];
  T Val[Batch];
  int32_t W = 0;
  for (int32_t I0 = 0; I0 < N; I0 += Batch) {
    const int32_t Cnt = std::min(Batch, N - I0);
    for (int32_t K = 0; K < Cnt; ++K) {
      Pos[K] = 0;
      Val[K] = A[I0 + K];
    }
    // Pos ends at the last value <= Val (or at 0 when there is none).
    for (size_t Len = size_t(SN); Len > 1;) {
      const size_t Half = Len / 2;
      for (int32_t K = 0; K < Cnt; ++K) Pos[K] += Half & (size_t(0) - size_t(S[Pos[K] + Half] <= Val[K]));
      Len -= Half;
    }
    for (int32_t K = 0; K < Cnt; ++K) {
      A[W] = Val[K];
      W += (S[Pos[K]] == Val[K]) == KeepWhenFound;
    }
  }
  return W;
}

// Copies N values between memory and the little-endian stream form.
template <typename T>
void CopyLittleEndian(void* Dst, const void* Src, int32_t N) noexcept {
  if (N <= 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Dst, Src, sizeof(T) * static_cast<size_t>(N));
  } else {
    const auto* S = static_cast<const uint8_t*>(Src);
    auto* D = static_cast<uint8_t*>(Dst);
    for (int32_t I = 0; I < N; ++I, S += sizeof(T), D += sizeof(T))
      for (size_t B = 0; B < sizeof(T); ++B) D[B] = S[sizeof(T) - 1 - B];
  }
}

// Reads N values from the stream's first byte into Dest. A memory stream is copied in one move.
template <typename T>
void ReadValues(TStream& Stream, T* Dest, int32_t N) {
  const int64_t Bytes = int64_t(sizeof(T)) * N;
  if (auto* M = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    CopyLittleEndian<T>(Dest, M->Memory(), N);
    M->SetPosition(Bytes);
    return;
  }
  Stream.SetPosition(0);
  if constexpr (std::endian::native == std::endian::little) {
    Stream.ReadBuffer(Dest, Bytes);
  } else {
    std::unique_ptr<T[]> Raw = NewBuffer<T>(N);
    Stream.ReadBuffer(Raw.get(), Bytes);
    CopyLittleEndian<T>(Dest, Raw.get(), N);
  }
}

}  // namespace

template <typename T>
TkvIntListBase<T>::~TkvIntListBase() {
  std::free(FItems);
}

template <typename T>
void TkvIntListBase<T>::Error(const String& Msg, int32_t Data) {
  throw EListError(Format(Msg, {Data}));
}

template <typename T>
void TkvIntListBase<T>::ReallocateRaw(int32_t NewCapacity) {
  if (NewCapacity == FCapacity) return;
  if (NewCapacity <= 0) {
    std::free(FItems);
    FItems = nullptr;
    FCapacity = 0;
    return;
  }
  void* P = std::realloc(FItems, sizeof(T) * static_cast<size_t>(NewCapacity));
  if (!P) throw std::bad_alloc();
  FItems = static_cast<T*>(P);
  FCapacity = NewCapacity;
}

template <typename T>
void TkvIntListBase<T>::Reallocate(int32_t NewCapacity) {
  const int32_t Old = FCapacity;
  ReallocateRaw(NewCapacity);
  if (FCapacity > Old) std::memset(FItems + Old, 0, sizeof(T) * static_cast<size_t>(FCapacity - Old));
}

template <typename T>
void TkvIntListBase<T>::Grow() {
  if (FCapacity >= MaxCapacity) throw std::bad_alloc();
  Reallocate(static_cast<int32_t>(GrownCapacity(FCapacity, int64_t(FCapacity) + 1)));
}

template <typename T>
void TkvIntListBase<T>::SetCapacity(int32_t Value) {
  if (Value < FCount) Error(SListCapacityError, Value);
  if (Value != FCapacity) Reallocate(Value);
}

template <typename T>
void TkvIntListBase<T>::SetCount(int32_t Value) {
  if (Value < 0) Error(SListCountError, Value);
  if (Value > FCapacity) Reallocate(Value);
  FCount = Value;
}

template <typename T>
void TkvIntListBase<T>::Clear() {
  FCount = 0;
  Reallocate(0);
}

template <typename T>
void TkvIntListBase<T>::Delete(int32_t Index) {
  if (Index < 0 || Index >= FCount) Error(SListIndexError, Index);
  std::memmove(FItems + Index, FItems + Index + 1, sizeof(T) * static_cast<size_t>(FCount - Index - 1));
  --FCount;
}

template <typename T>
void TkvIntListBase<T>::AddCachedDelete(int32_t idx, int32_t& DelStart, int32_t& DelEnd) noexcept {
  if (DelStart == -1) DelStart = idx;
  DelEnd = idx;
}

template <typename T>
void TkvIntListBase<T>::CachedDelete(int32_t& DelStart, int32_t& DelEnd) {
  if (DelStart == -1) return;
  const int32_t Lo = std::min(DelStart, DelEnd), Hi = std::max(DelStart, DelEnd);
  // A run outside the list would move memory that is not ours.
  if (Lo < 0) Error(SListIndexError, Lo);
  if (Hi >= FCount) Error(SListIndexError, Hi);
  std::memmove(FItems + Lo, FItems + Hi + 1, sizeof(T) * static_cast<size_t>(FCount - Hi - 1));
  FCount -= Hi - Lo + 1;
  DelStart = -1;
}

template <typename T>
int32_t TkvIntListBase<T>::Find(const T* Items, int32_t N, T Value) noexcept {
  if (N <= 0) return -1;
  int32_t Lo = 0, Hi = N - 1, M = Hi / 2;
  while (Lo + 1 < Hi) {
    if (Value > Items[M])
      Lo = M;
    else
      Hi = M;
    M = Lo + (Hi - Lo) / 2;
  }
  if (M + 1 < N && Items[M + 1] == Value) return M + 1;
  if (Items[M] == Value) return M;
  return -1;
}

template <typename T>
int32_t TkvIntListBase<T>::IndexOf(T Value) const noexcept {
  if (FSorted) return Find(FItems, FCount, Value);
  for (int32_t I = 0; I < FCount; ++I)
    if (FItems[I] == Value) return I;
  return -1;
}

template <typename T>
bool TkvIntListBase<T>::EnumRuns(T& StartValue, T& EndValue, int32_t& Offset, bool StopBeforeNegative) const {
  if (Offset >= FCount) return false;
  if (Offset < 0) Error(SListIndexError, Offset);
  StartValue = EndValue = FItems[Offset++];
  using TSigned = std::make_signed_t<T>;
  while (Offset < FCount) {
    const T Next = static_cast<T>(EndValue + 1);  // wraps
    if (StopBeforeNegative && static_cast<TSigned>(Next) < 0) break;
    if (FItems[Offset] != Next) break;
    EndValue = Next;
    ++Offset;
  }
  return true;
}

template <typename T>
void TkvIntListBase<T>::Sort() {
  std::sort(FItems, FItems + FCount);
  FSorted = true;
}

template <typename T>
void TkvIntListBase<T>::CopyFrom(const T* Source, int32_t SCount) {
  // Every new slot is written below, so the array need not be cleared first.
  if (SCount > FCapacity) ReallocateRaw(SCount);
  if (SCount > 0) std::memcpy(FItems, Source, sizeof(T) * static_cast<size_t>(SCount));
  FCount = SCount;
}

template <typename T>
void TkvIntListBase<T>::Assign(const TkvIntListBase& Source, TkvListAssignOp AOperator) {
  if (AOperator == slaCopy) {
    if (&Source == this) return;
    CopyFrom(Source.FItems, Source.FCount);
    FSorted = Source.FSorted;
    return;
  }
  // With itself as the source the operation works on a copy, which the list's own changes
  // cannot disturb.
  TSortedItems<T> S(Source.FItems, Source.FCount, Source.FSorted, &Source == this);
  AssignSorted(S.P, S.N, AOperator);
}

template <typename T>
void TkvIntListBase<T>::Assign(const T* Source, int32_t SCount, TkvListAssignOp AOperator) {
  if (SCount < 0) Error(SListCountError, SCount);
  // The array may be this list's own; the temporary copy keeps it intact.
  std::unique_ptr<T[]> Tmp = NewBuffer<T>(SCount);
  if (SCount > 0) std::memcpy(Tmp.get(), Source, sizeof(T) * static_cast<size_t>(SCount));
  if (AOperator == slaCopy) {
    CopyFrom(Tmp.get(), SCount);
    FSorted = false;
    return;
  }
  std::sort(Tmp.get(), Tmp.get() + SCount);
  AssignSorted(Tmp.get(), SCount, AOperator);
}

template <typename T>
void TkvIntListBase<T>::KeepFound(const T* S, int32_t SN, bool KeepWhenFound) {
  T* A = FItems;
  const int32_t N = FCount;
  int32_t W = 0;
  if (FSorted) {
    // One forward merge with the sorted source; every kept item moves at most once.
    int32_t I = 0, J = 0;
    if (KeepWhenFound) {
      while (I < N && J < SN) {
        const T AV = A[I], SV = S[J];
        A[W] = AV;
        W += AV == SV;
        I += AV <= SV;
        J += SV < AV;
      }
    } else {
      while (I < N && J < SN) {
        const T AV = A[I], SV = S[J];
        A[W] = AV;
        W += AV < SV;
        I += AV <= SV;
        J += SV < AV;
      }
      if (I < N) {
        std::memmove(A + W, A + I, sizeof(T) * static_cast<size_t>(N - I));
        W += N - I;
      }
    }
  } else {
    W = FilterByBisection(A, N, S, SN, KeepWhenFound);
  }
  FCount = W;
}

template <typename T>
void TkvIntListBase<T>::AppendMissing(const T* S, int32_t SN) {
  const int32_t OldCapacity = FCapacity;
  const int64_t Worst = int64_t(FCount) + SN;
  if (Worst > MaxCapacity) {
    // Too many for scratch space behind the items: collect first, then append.
    TSortedItems<T> Own(FItems, FCount, FSorted);
    std::unique_ptr<T[]> D = NewBuffer<T>(SN);
    const int32_t W = CollectMissing(S, SN, Own.P, Own.N, D.get());
    Own.Buf.reset();
    const int64_t Final = int64_t(FCount) + W;
    if (Final > MaxCapacity) throw std::bad_alloc();
    if (Final > FCapacity) Reallocate(static_cast<int32_t>(GrownCapacity(FCapacity, Final)));
    std::memcpy(FItems + FCount, D.get(), sizeof(T) * static_cast<size_t>(W));
    FCount = static_cast<int32_t>(Final);
    if (W > 0) FSorted = false;
    return;
  }
  // The missing values are written straight behind the items into room for the worst case;
  // the array then gets the capacity that appending them one by one would have given.
  if (Worst > FCapacity) ReallocateRaw(static_cast<int32_t>(Worst));
  int32_t W;
  {
    TSortedItems<T> Own(FItems, FCount, FSorted);
    W = CollectMissing(S, SN, Own.P, Own.N, FItems + FCount);
  }
  const int32_t Final = FCount + W;
  const int32_t NewCapacity = static_cast<int32_t>(GrownCapacity(OldCapacity, Final));
  ReallocateRaw(NewCapacity);
  const int32_t ZeroFrom = std::max(OldCapacity, Final);
  if (NewCapacity > ZeroFrom)
    std::memset(FItems + ZeroFrom, 0, sizeof(T) * static_cast<size_t>(NewCapacity - ZeroFrom));
  FCount = Final;
  if (W > 0) FSorted = false;
}

template <typename T>
void TkvIntListBase<T>::AssignSorted(const T* S, int32_t SN, TkvListAssignOp AOperator) {
  switch (AOperator) {
    case slaCopy:
      CopyFrom(S, SN);
      FSorted = true;
      break;
    case slaAnd:
      if (SN == 0)
        Clear();
      else
        KeepFound(S, SN, true);
      break;
    case slaSubSrc:
      if (SN > 0) KeepFound(S, SN, false);
      break;
    case slaOr:
      if (SN > 0) AppendMissing(S, SN);
      break;
    case slaXor: {
      std::unique_ptr<T[]> D = NewBuffer<T>(SN);
      int32_t W;
      {
        TSortedItems<T> Own(FItems, FCount, FSorted);
        W = CollectMissing(S, SN, Own.P, Own.N, D.get());
      }
      if (SN > 0) KeepFound(S, SN, false);
      if (int64_t(FCount) + W > MaxCapacity) throw std::bad_alloc();
      const int32_t Final = FCount + W;
      if (Final > FCapacity) ReallocateRaw(Final);
      if (W > 0) std::memcpy(FItems + FCount, D.get(), sizeof(T) * static_cast<size_t>(W));
      FCount = Final;
      if (W > 0) FSorted = false;
      break;
    }
    case slaSubDest: {
      std::unique_ptr<T[]> D = NewBuffer<T>(SN);
      int32_t W;
      {
        TSortedItems<T> Own(FItems, FCount, FSorted);
        W = CollectMissing(S, SN, Own.P, Own.N, D.get());
      }
      CopyFrom(D.get(), W);
      FSorted = false;
      break;
    }
  }
}

template <typename T>
void TkvIntListBase<T>::LoadFromStream(TStream& Stream, bool Append, TkvListAssignOp AOperator) {
  const int64_t N = Stream.Size() / int64_t(sizeof(T));  // a trailing partial value is ignored
  if (AOperator != slaCopy) {
    if (N > MaxCapacity) Error(SListCountError, static_cast<int32_t>(MaxCapacity));
    TkvIntListBase Values;
    Values.SetCount(static_cast<int32_t>(N));
    ReadValues(Stream, Values.FItems, Values.FCount);
    Assign(Values, AOperator);
    FSorted = false;
    return;
  }
  const int32_t Start = Append ? FCount : 0;
  if (Start + N > MaxCapacity) Error(SListCountError, static_cast<int32_t>(MaxCapacity));
  const int32_t OldCount = FCount;
  SetCount(Start + static_cast<int32_t>(N));
  try {
    ReadValues(Stream, FItems + Start, static_cast<int32_t>(N));
  } catch (...) {
    // Appending leaves the present items as they were; otherwise they are already overwritten.
    FCount = Append ? OldCount : 0;
    throw;
  }
  FSorted = false;
}

template <typename T>
void TkvIntListBase<T>::SaveToStream(TStream& Stream) const {
  const int64_t Bytes = int64_t(sizeof(T)) * FCount;
  if (auto* M = dynamic_cast<TMemoryStream*>(&Stream)) {
    M->SetSize(Bytes);
    CopyLittleEndian<T>(M->Memory(), FItems, FCount);
    return;
  }
  if constexpr (std::endian::native == std::endian::little) {
    Stream.WriteBuffer(FItems, Bytes);
  } else {
    std::unique_ptr<T[]> Raw = NewBuffer<T>(FCount);
    CopyLittleEndian<T>(Raw.get(), FItems, FCount);
    Stream.WriteBuffer(Raw.get(), Bytes);
  }
}

template class TkvIntListBase<uint32_t>;
template class TkvIntListBase<uint64_t>;
