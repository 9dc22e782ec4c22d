// Records shared by layout, measuring and rendering: the caret dimensions of an item, the
// pen position and advance of each glyph, and the box a text is formatted into
// (TkvFormatElementTargetDims) with its equality, hash and auto-size recalculation.
#pragma once

#include <cstdint>

#include "KV.PolygonWrap.h"
#include "System.Types.h"

// Vertical alignment of text inside a wrap polygon.
enum TaeVerticalAlign : uint8_t { fvaTop, fvaCenter, fvaBottom };

struct TaeCaretDims {
  float Offset = 0;  // the caret's bottom below the item's bottom line of text
  float Height = 0;
};

struct TaeGlyphXAdvance {
  float X = 0;             // pen position from the item's left
  float Advance = 0;       // negative for right-to-left advances
  int32_t CharIndex0 = 0;  // 0-based index in the item's text of the glyph's character

  float EndX() const noexcept { return X + Advance; }
  float Left() const noexcept { return Advance < 0 ? X + Advance : X; }
  float Right() const noexcept { return Advance < 0 ? X : X + Advance; }
};

struct TkvFormatElementTargetDims {
  Ref<IkvPolygonWrap> PolygonWrap;  // when set, the text wraps inside it
  TRectF Margin;                    // at font scale 1
  TRectF MarginScaled;              // as last scaled
  TRectF MarginPush;                // insets that do not scale
  TSizeF Size;                      // width (the wrap width) and height for the text
  TaeVerticalAlign VAlignPoly = fvaTop;

  // Equal polygons (both none, or equal through IsEqual) and every rectangle and size
  // coordinate equal within the single-precision tolerance.
  bool operator==(const TkvFormatElementTargetDims& Other) const;
  bool operator!=(const TkvFormatElementTargetDims& Other) const { return !(*this == Other); }
  // Feeds the polygon's hash (when set), the three rectangles, the size and the alignment.
  void UpdateFNVHash(uint32_t& Hash) const;
  // This copy receives Source's box for FontScale: margins (with a polygon) scaled plus
  // the push, the size less the scaled margins and the push, the width at least 1.
  void RecalculateAutosizedFormatFrom(const TkvFormatElementTargetDims& Source, float FontScale);
  // "Margin: %g,%g,%g", "MarginScaled: %g,%g,%g", "Size: %g,%g", "Poly Alignment: %d"
  // joined by CR LF.
  String GetText() const;
};

// |A − B| ≤ max(|A|, |B|) × 1.25e-6, or ≤ 6.25e-37 when that product is 0.
bool SameSingleValue(float A, float B) noexcept;
