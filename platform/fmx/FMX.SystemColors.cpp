#include "FMX.SystemColors.h"

#include <array>
#include <atomic>

namespace {

// The light desktop's usual values, red lowest (0x00BBGGRR).
constexpr std::array<TColor, SystemColorCount> DefaultColors = {
    0x00C8C8C8,  // scroll bar
    0x00000000,  // background
    0x00D1B499,  // active caption
    0x00DBCDBF,  // inactive caption
    0x00F0F0F0,  // menu
    0x00FFFFFF,  // window
    0x00646464,  // window frame
    0x00000000,  // menu text
    0x00000000,  // window text
    0x00000000,  // caption text
    0x00B4B4B4,  // active border
    0x00FCF7F4,  // inactive border
    0x00ABABAB,  // application workspace
    0x00D77800,  // highlight
    0x00FFFFFF,  // highlighted text
    0x00F0F0F0,  // button face
    0x00A0A0A0,  // button shadow
    0x006D6D6D,  // grey text
    0x00000000,  // button text
    0x00000000,  // inactive caption text
    0x00FFFFFF,  // button highlight
    0x00696969,  // 3-D dark shadow
    0x00E3E3E3,  // 3-D light
    0x00000000,  // tooltip text
    0x00E1FFFF,  // tooltip background
    0x00000000,  // (unused)
    0x00CC6600,  // hot-tracked item
    0x00EAD1B9,  // gradient active caption
    0x00F2E4D7,  // gradient inactive caption
    0x00FF9933,  // menu highlight
    0x00F0F0F0,  // menu bar
};

struct TTable {
  std::array<std::atomic<TColor>, SystemColorCount> Colors;
  TTable() noexcept {
    for (int i = 0; i < SystemColorCount; ++i) Colors[size_t(i)].store(DefaultColors[size_t(i)]);
  }
};

std::array<std::atomic<TColor>, SystemColorCount>& Table() noexcept {
  static TTable T;
  return T.Colors;
}

}  // namespace

TColor GetSysColor(int Index) noexcept {
  if (Index < 0 || Index >= SystemColorCount) return 0;
  return Table()[size_t(Index)].load(std::memory_order_relaxed);
}

void SetSysColor(int Index, TColor RGB) noexcept {
  if (Index < 0 || Index >= SystemColorCount) return;
  Table()[size_t(Index)].store(RGB & 0x00FFFFFF, std::memory_order_relaxed);
}

void ResetSysColors() noexcept {
  for (int i = 0; i < SystemColorCount; ++i) Table()[size_t(i)].store(DefaultColors[size_t(i)]);
}

TColor ColorToRGB(TColor Color) noexcept {
  if (int32_t(Color) < 0) return GetSysColor(int(Color & 0xFF));
  return Color;
}
