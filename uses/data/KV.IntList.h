// Lists of unsigned integers (row ids) with a sorted flag, bisection and set operations:
// the shared body of TkvInt64List and TkvInt32List, and the operator that combines two lists.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "System.h"

class TStream;

// How Assign combines a list with a source list (stored ordinals 0 to 5).
enum TkvListAssignOp : uint8_t {
  slaCopy,     // this list becomes a copy of the source
  slaAnd,      // keep the items that are also in the source
  slaOr,       // append the source's items that this list lacks
  slaXor,      // drop the items found in the source, append the source's items this list lacks
  slaSubSrc,   // remove the source's items from this list
  slaSubDest,  // this list becomes the source minus this list
};

// The algorithm body shared by TkvInt64List (T = uint64_t) and TkvInt32List (T = uint32_t).
// Items compare as unsigned numbers. The first Count() slots of Items() are the list; the
// array is Capacity() slots long. Instantiated for the two item types in KV.IntList.cpp.
template <typename T>
class TkvIntListBase : public TObject {
  static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>,
                "integer lists hold unsigned 32- or 64-bit values");

 public:
  using TItem = T;

  TkvIntListBase() = default;
  ~TkvIntListBase() override;

  int32_t Capacity() const noexcept { return FCapacity; }
  // Raises "List capacity out of bounds (%d)" below Count; the list is then unchanged.
  void SetCapacity(int32_t Value);
  int32_t Count() const noexcept { return FCount; }
  // Raises "List count out of bounds (%d)" when negative; grows the capacity when needed.
  // Slots that become part of the list keep what they held (zero for slots never used).
  void SetCount(int32_t Value);
  // The array itself (Capacity() slots).
  T* Items() noexcept { return FItems; }
  const T* Items() const noexcept { return FItems; }
  bool Sorted() const noexcept { return FSorted; }
  // Marks the list as sorted (or not) without sorting it: for values the caller knows to be
  // ascending (read from a file that keeps them so).
  void SetSorted(bool Value) noexcept { FSorted = Value; }

  // Set operation with another list (the same list as Source is allowed).
  void Assign(const TkvIntListBase& Source, TkvListAssignOp AOperator = slaCopy);
  // The same with the first Count values of an array; with slaCopy the list ends unsorted.
  void Assign(const T* Source, int32_t Count, TkvListAssignOp AOperator = slaCopy);
  void Assign(const std::vector<T>& Source, TkvListAssignOp AOperator = slaCopy) {
    Assign(Source.data(), static_cast<int32_t>(Source.size()), AOperator);
  }
  void Clear();
  // Raises "List index out of bounds (%d)" unless 0 <= Index < Count. Keeps the sorted flag.
  void Delete(int32_t Index);
  // Batched deletion of one contiguous run of indexes; DelStart = -1 means no run.
  static void AddCachedDelete(int32_t idx, int32_t& DelStart, int32_t& DelEnd) noexcept;
  void CachedDelete(int32_t& DelStart, int32_t& DelEnd);
  // An index of an equal item or -1; bisection when the list is sorted, else the first match.
  int32_t IndexOf(T Value) const noexcept;
  void Sort();
  // Reads the stream's whole content as little-endian values (a trailing partial value is
  // ignored). The list ends unsorted.
  void LoadFromStream(TStream& Stream, bool Append = false, TkvListAssignOp AOperator = slaCopy);
  // Writes Count little-endian values with no header. A memory stream gets exactly that content.
  void SaveToStream(TStream& Stream) const;

  // Raises EListError with Msg, the value in place of %d.
  [[noreturn]] static void Error(const String& Msg, int32_t Data);

  // The bisection of IndexOf over Count ascending values: an index of an equal value or -1.
  // With duplicates it answers the first of them, except that a run starting at index 0
  // answers index 1.
  static int32_t Find(const T* Items, int32_t Count, T Value) noexcept;

 protected:
  // Appends, marks the list unsorted and returns the item's index.
  int32_t AddItem(T Item) {
    if (FCount == FCapacity) Grow();
    FItems[FCount] = Item;
    FSorted = false;
    return FCount++;
  }

  // The run of consecutive values that starts at Offset (see EnumRanges of the two lists);
  // with StopBeforeNegative a run also ends where EndValue + 1 is negative as a signed number.
  bool EnumRuns(T& StartValue, T& EndValue, int32_t& Offset, bool StopBeforeNegative) const;

 private:
  void Grow();
  // Resizes the array to NewCapacity slots; new slots are zero.
  void Reallocate(int32_t NewCapacity);
  // Resizes the array without touching the new slots (scratch space for a set operation).
  void ReallocateRaw(int32_t NewCapacity);
  void AssignSorted(const T* S, int32_t SCount, TkvListAssignOp AOperator);
  void KeepFound(const T* S, int32_t SCount, bool KeepWhenFound);
  void AppendMissing(const T* S, int32_t SCount);
  void CopyFrom(const T* Source, int32_t SCount);

  T* FItems = nullptr;  // FCapacity slots, malloc'ed
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  bool FSorted = false;
};

extern template class TkvIntListBase<uint32_t>;
extern template class TkvIntListBase<uint64_t>;
