// The visual states a style element may define, by ordinal, with their element names
// "normal", "hot", "hotdown", "hotselected", "selected", "focused".
#pragma once

#include <cstdint>

#include "System.Types.h"

enum class TkvStyleState : uint8_t { Normal, Hot, HotDown, HotSelected, Selected, Focused };
// One byte: bit n for ordinal n.
using TkvStyleStates = TSet<TkvStyleState>;

inline constexpr int32_t StyleStateCount = 6;

// The element name of a state.
const char16_t* StyleStateName(TkvStyleState State) noexcept;
