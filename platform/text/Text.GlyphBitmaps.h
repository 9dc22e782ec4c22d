// Anti-aliased coverage bitmaps of glyphs (FreeType's normal grey-scale rendering; there is
// no sub-pixel colour rendering), hinted or not, with the synthetic bold and oblique the
// outlines get, kept per (file, pixel size, glyph, options) for the process, and a blend
// of one into 24- or 32-bit pixels at a pen position. The editors' plain text output draws
// shaped glyphs with these at pen + glyph offset.
//
// The cache is shared by every thread; an entry, once made, is never changed. It is emptied
// when it passes 50,000 glyphs (the bitmaps a caller holds stay valid).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.Types.h"
#include "Text.Faces.h"
#include "Text.Outlines.h"

struct TTextGlyphCoverage {
  // The bitmap's top-left relative to the pen on the baseline (y grows downward).
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;  // Width x Height bytes, top row first, 0 nothing to 255 full
};
using TTextGlyphCoverageRef = std::shared_ptr<const TTextGlyphCoverage>;

// The glyph's coverage; an empty bitmap (a space, or a glyph FreeType cannot render) has
// width and height 0. Nullptr only for a null file.
TTextGlyphCoverageRef GlyphCoverage(const TTextFontFileRef& File, int32_t PixelSize, uint32_t GlyphIndex,
                                    const TTextOutlineOptions& Options);

// Blends Coverage in RGB (red lowest) into the 3-byte BGR or 4-byte BGRA pixels of a view
// (Row0 the top row, Pitch signed) with the pen at (PenX, PenY), inside Clip. A 4-byte
// pixel's alpha becomes opaque where coverage falls.
void BlendGlyphCoverage(uint8_t* Row0, int32_t Pitch, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                        const TTextGlyphCoverage& Coverage, int32_t PenX, int32_t PenY, uint32_t RGB,
                        const TRect& Clip) noexcept;

// How many glyphs the cache holds now (tests).
size_t GlyphCoverageCacheCount();
