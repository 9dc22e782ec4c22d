// The list of unsigned 32-bit values, twin of TkvInt64List.
#pragma once

#include <cstdint>

#include "KV.IntList.h"

class TkvInt32List : public TkvIntListBase<uint32_t> {
 public:
  TkvInt32List() = default;

  int32_t Add(uint32_t Item) { return AddItem(Item); }

  // The next run of consecutive values in list order, from Offset: false when Offset >= Count.
  // Runs wrap: 4294967295 followed by 0 continue one run.
  bool EnumRanges(uint32_t& StartValue, uint32_t& EndValue, int32_t& Offset) const;
};
