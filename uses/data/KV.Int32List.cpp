#include "KV.Int32List.h"

bool TkvInt32List::EnumRanges(uint32_t& StartValue, uint32_t& EndValue, int32_t& Offset) const {
  return EnumRuns(StartValue, EndValue, Offset, false);
}
