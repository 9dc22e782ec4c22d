// Operations on the 8-bit coverage masks of the anti-aliased text renderer (one byte per
// pixel, 0 = nothing, 255 = full coverage) held in TkvBitmapData views: clipping a
// placement, combining one mask into another (union, cut-out, intersect), adding an
// opacity-weighted mask, painting a colour through a mask into 32-bit pixels, the
// whole-pixel bounds of an outline, two drawer helpers and the stack blur of shadows.
// They keep no state and work in place on the destination they are given, so threads may
// use them at once on different destinations. Placements partly or wholly outside either
// bitmap are clipped; nothing is written outside the overlap except the clearing of the
// intersect mode.
#pragma once

#include <cstdint>

#include "Agg2D.h"
#include "KV.BitmapTypes.h"
#include "System.Types.h"
#include "System.UITypes.h"

// CombineMask8's modes.
enum TaeMaskCombineMode : int32_t {
  mcmUnion = 0,      // d := max(d, s)
  mcmCutOut = 1,     // d := min(d, 255 - s)
  mcmIntersect = 2,  // d := min(d, s); every destination pixel outside the overlap := 0
};

// Clips the placement of Source at (X, Y), W x H pixels, in Dest. Afterwards the overlap
// is Source (SrcX, SrcY) to Dest (X, Y), W x H; it is empty when W or H is 0 or less.
void ClipMaskRect(const TkvBitmapData& Dest, int32_t& X, int32_t& Y, int32_t& W, int32_t& H,
                  const TkvBitmapData& Source, int32_t& SrcX, int32_t& SrcY) noexcept;

// Combines the mask Source, its top-left at (X, Y) of Dest, into the mask Dest. An empty
// overlap leaves Dest unchanged in the union and cut-out modes and clears it in the
// intersect mode; so does an intersect that does not cover all of Dest, outside it.
void CombineMask8(const TkvBitmapData& Source, const TkvBitmapData& Dest, int32_t X, int32_t Y,
                  int32_t Mode) noexcept;

// Over the overlap: d := max(d, ((Alpha + 1) * s) shr 8).
void CombineMask8Alpha(const TkvBitmapData& Source, const TkvBitmapData& Dest, int32_t X, int32_t Y,
                       uint8_t Alpha) noexcept;

// Paints Color (a GDI colour, red lowest; system colours through ColorToRGB) at Opacity
// through Mask, placed at (X, Y), into the 32-bit RGBA or BGRA bitmap Dest. ClipMode 0
// draws every covered mask pixel; 1 only those outside ClipRect (mask coordinates, left
// and top inclusive); any other value only those inside. Another destination format draws
// nothing.
void BlendColorThroughMask(const TkvBitmapData& Mask, const TkvBitmapData& Dest, int32_t X, int32_t Y, TColor Color,
                           uint8_t Opacity, const TRect& ClipRect, int32_t ClipMode) noexcept;

// The whole-pixel rectangle that Path covers drawn at Scale and Origin (pixels), grown by
// Extent (path units); (0, 0, 0, 0) for a path without vertices.
TRect PathPixelBounds(const TAggPathStorage& Path, const TPointF& Origin, double Extent, double Scale) noexcept;

// Appends the vertices of Path to the drawer's current path (which the caller cleared).
void AggCopyPath(TAgg2D& Agg, const TAggPathStorage& Path);

// A rectangle in the drawer's current colours; with Align both corners first land on the
// centres of their pixels.
void AggRectangle(TAgg2D& Agg, const TRectF& Rect, bool Align);

// Stack blur in place; only one-byte-per-pixel bitmaps and radii above 0 (above 254 taken
// as 254); anything else leaves the bitmap unchanged.
void StackBlurGray8(const TkvBitmapData& Bitmap, int32_t Radius);
