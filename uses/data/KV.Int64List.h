// The list of 64-bit row ids (ordered and compared as unsigned numbers) and operations on
// plain arrays of unsigned 64-bit values.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "KV.IntList.h"

using TUInt64DynArray = std::vector<uint64_t>;

class TkvInt64List : public TkvIntListBase<uint64_t> {
 public:
  TkvInt64List() = default;

  // Takes a signed id; a negative id sorts after every non-negative one.
  int32_t Add(int64_t Item) { return AddItem(static_cast<uint64_t>(Item)); }

  // The next run of consecutive values in list order, from Offset: false when Offset >= Count.
  // A run never continues from a value below -1 (where EndValue + 1 would be negative).
  bool EnumRanges(int64_t& StartValue, int64_t& EndValue, int32_t& Offset) const;
};

// Compare of BinarySearchUInt64: negative when A sorts before B, 0 when they are equal.
using TkvUInt64Compare = std::function<int32_t(uint64_t A, uint64_t B)>;

// Sorts the first Count values (-1: all) in ascending unsigned order.
void SortUInt64(TUInt64DynArray& Arr, int32_t Count = -1);
// Bisection for Value in the first Count values (-1: all) of an ascending array: an index of an
// equal value or -1.
int32_t FindUInt64(const TUInt64DynArray& Arr, uint64_t Value, int32_t Count = -1);
// Bisection with the caller's order. Without an equal value: -1, or with Nearest a position
// next to where Value would stand (for 10, 20, 30: 25 gives 1, 5 gives 0, 35 gives 1).
int32_t BinarySearchUInt64(const TUInt64DynArray& Arr, uint64_t Value, const TkvUInt64Compare& Compare,
                           int32_t Count = -1, bool Nearest = false);
