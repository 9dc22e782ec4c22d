// The records of shaping output that the text engine stores per run, with the field
// layout of the script-processing records the engine was designed around: the analysis
// (script id in bits 0-9 and right-to-left in bit 10 of its first word; the bidi level in
// the low 5 bits of its state word), visual and logical attributes, glyph offsets, ABC
// widths, and the outline metrics the layout reads. Filled by the shaper (HarfBuzz, ICU).
#pragma once

#include <cstdint>

struct SCRIPT_STATE {
  uint16_t Bits = 0;  // uBidiLevel bits 0-4, fOverrideDirection 5, fInhibitSymSwap 6, ...

  uint8_t uBidiLevel() const noexcept { return uint8_t(Bits & 0x1F); }
  void SetBidiLevel(uint8_t Level) noexcept { Bits = uint16_t((Bits & ~0x1F) | (Level & 0x1F)); }
};

struct SCRIPT_ANALYSIS {
  uint16_t Bits = 0;  // eScript bits 0-9, fRTL 10, fLayoutRTL 11, fLinkBefore 12, fLinkAfter 13,
                      // fLogicalOrder 14, fNoGlyphIndex 15
  SCRIPT_STATE s;

  uint16_t eScript() const noexcept { return uint16_t(Bits & 0x3FF); }
  void SetScript(uint16_t Script) noexcept { Bits = uint16_t((Bits & ~0x3FF) | (Script & 0x3FF)); }
  bool fRTL() const noexcept { return (Bits & 0x400) != 0; }
  void SetRTL(bool V) noexcept { Bits = uint16_t(V ? Bits | 0x400 : Bits & ~0x400); }
};

struct SCRIPT_VISATTR {
  uint16_t Bits = 0;  // uJustification bits 0-3, fClusterStart 4, fDiacritic 5, fZeroWidth 6

  uint8_t uJustification() const noexcept { return uint8_t(Bits & 0xF); }
  bool fClusterStart() const noexcept { return (Bits & 0x10) != 0; }
  bool fDiacritic() const noexcept { return (Bits & 0x20) != 0; }
  bool fZeroWidth() const noexcept { return (Bits & 0x40) != 0; }
};

// An item of ScriptItemize: where it starts and its analysis.
struct SCRIPT_ITEM {
  int32_t iCharPos = 0;
  SCRIPT_ANALYSIS a;
};

// Break opportunities of one character.
struct SCRIPT_LOGATTR {
  uint8_t Bits = 0;
  static constexpr uint8_t SoftBreak = 1, WhiteSpace = 2, CharStop = 4, WordStop = 8, Invalid = 16;

  bool fSoftBreak() const noexcept { return (Bits & SoftBreak) != 0; }
  bool fWhiteSpace() const noexcept { return (Bits & WhiteSpace) != 0; }
  bool fCharStop() const noexcept { return (Bits & CharStop) != 0; }
  bool fWordStop() const noexcept { return (Bits & WordStop) != 0; }
};

struct GOFFSET {
  int32_t du = 0;
  int32_t dv = 0;  // y down, as the outlines
};

struct ABC {
  int32_t abcA = 0;
  uint32_t abcB = 0;
  int32_t abcC = 0;
};

// The outline metrics the layout reads, in pixels (y up, as fonts report them).
struct TTextOutlineMetrics {
  int32_t otmDescent = 0;  // negative below the baseline
  uint32_t otmsStrikeoutSize = 0;
  int32_t otmsStrikeoutPosition = 0;
  int32_t otmsUnderscoreSize = 0;
  int32_t otmsUnderscorePosition = 0;
};
