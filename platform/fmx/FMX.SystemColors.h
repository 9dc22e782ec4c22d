// The desktop's system colours: the table behind GDI colours that name a system colour
// (clSystemColor | index, negative as a signed value) and the selection colours the
// editors paint with. Without a host the table holds fixed defaults; the Qt host writes
// its palette's roles over them at start-up. Reads and writes may come from any thread
// (text renders on worker threads read the table).
#pragma once

#include <cstdint>

#include "System.UITypes.h"

// The table's indexes (the classic GDI numbering).
enum TSystemColorIndex : uint8_t {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
};
inline constexpr int SystemColorCount = 31;

inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
inline constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;

// The RGB value (red lowest) of a system colour; 0 for an index outside the table.
TColor GetSysColor(int Index) noexcept;
// Replaces one entry (the host, from its palette); an index outside the table is ignored.
void SetSysColor(int Index, TColor RGB) noexcept;
// Puts the fixed defaults back (tests).
void ResetSysColors() noexcept;

// A GDI colour as plain RGB: system colours (negative as a signed value) through the table
// (their low byte is the index), every other value unchanged.
TColor ColorToRGB(TColor Color) noexcept;
