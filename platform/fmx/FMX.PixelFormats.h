// Conversion of single pixels and scan lines between the pixel formats of the class
// library and alpha colours, and premultiplication of alpha colours.
#pragma once

#include <cstdint>

#include "FMX.Types.h"

// The pixel at Input as an alpha colour. Formats without alpha read as opaque; L, LA4
// and L16 give grey; A gives black with that alpha; the R and RG formats give the
// missing channels as 0 and alpha 255. Float channels are clamped to 0..1 and rounded.
// None gives 0.
TAlphaColor PixelToAlphaColor(const void* Input, TPixelFormat InputFormat) noexcept;
// Color written in OutputFormat at Output (PixelFormatBytesPerPixel bytes). Narrow
// channels are rounded to the nearest level; luminance is (299 R + 587 G + 114 B) / 1000,
// rounded. None writes nothing.
void AlphaColorToPixel(TAlphaColor Color, void* Output, TPixelFormat OutputFormat) noexcept;
void ScanlineToAlphaColor(const void* Input, TAlphaColor* Output, int32_t PixelCount,
                          TPixelFormat InputFormat) noexcept;
void AlphaColorToScanline(const TAlphaColor* Input, void* Output, int32_t PixelCount,
                          TPixelFormat OutputFormat) noexcept;

// Colour channels multiplied by alpha (channel × alpha / 255, rounded).
TAlphaColor PremultiplyAlpha(TAlphaColor Color) noexcept;
// The inverse: channel × 255 / alpha, rounded and kept to 255; alpha 0 gives 0.
TAlphaColor UnpremultiplyAlpha(TAlphaColor Color) noexcept;
