// The blocks of Unicode 8.0 (names and ranges as the character database's Blocks.txt
// lists them, in code-point order) with lookups by code point, by the first character of
// a text and by name. The block index is the key of every per-block table of the text
// engine (font fallbacks); files name blocks, never store the index.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "System.h"

struct TaeUnicodeBlock {
  std::u16string_view Name;
  uint32_t FirstCodePoint;
  uint32_t LastCodePoint;  // inclusive
};

inline constexpr int32_t UnicodeBlockCount = 262;

// Entry 0 is "Basic Latin", 145 to 147 the surrogate blocks, 261 "Supplementary Private
// Use Area-B".
extern const std::array<TaeUnicodeBlock, UnicodeBlockCount> UnicodeBlocks;

// The block holding CodePoint; -1 in the gaps between blocks and above U+10FFFF.
int32_t UnicodeBlockIndexOfCodePoint(uint32_t CodePoint) noexcept;
// The block of the text's first code point (a surrogate pair decoded); -1 for an empty
// text and for a first unit in D800-DFFF that does not start a valid pair.
int32_t UnicodeBlockIndexOfText(const String& Text) noexcept;
// The block whose name equals Name without regard to case; -1 if none.
int32_t UnicodeBlockIndexOfName(const String& Name);
// False for the three surrogate blocks (and for indexes outside the table).
bool IsNonSurrogateUnicodeBlock(int32_t BlockIndex) noexcept;
