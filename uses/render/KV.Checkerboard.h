// Checkerboard tiles: a CellSize × CellSize bitmap of four quadrants (CellSize div 2 on a
// side), top-left and bottom-right in Color1, the other two in Color2. Tiled, it paints
// squares of half the cell size; the colour track bars and the library lists put it under
// translucent colours. The bitmaps are btSafe, so any thread may make and use them.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Types.h"

class TkvBitmap;

std::unique_ptr<TkvBitmap> CreateCheckerboardBitmap(int32_t CellSize, TAlphaColor Color1, TAlphaColor Color2);
// Dark grey ($FF141414) and black.
std::unique_ptr<TkvBitmap> CreateDefaultCheckerboardBitmap(int32_t CellSize);
