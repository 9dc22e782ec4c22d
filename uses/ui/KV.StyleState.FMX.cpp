/*
 * Turns a style state into its element name by ordinal; an ordinal of 6 or more gives an empty
 * string.
 */
#include "KV.StyleState.FMX.h"

const char16_t* StyleStateName(TkvStyleState State) noexcept {
  static constexpr const char16_t* Names[StyleStateCount] = {u"normal",      u"hot",      u"hotdown",
                                                             u"hotselected", u"selected", u"focused"};
  uint8_t I = uint8_t(State);
  return I < StyleStateCount ? Names[I] : u"";
}
