/*
 * Builds a checkerboard tile by clearing four quadrants of a new bitmap.
 */
#include "KV.Checkerboard.h"

#include "KV.Bitmap.h"

std::unique_ptr<TkvBitmap> CreateCheckerboardBitmap(int32_t CellSize, TAlphaColor Color1, TAlphaColor Color2) {
  std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btSafe, CellSize, CellSize);
  // An odd size leaves the extra pixel to the right and bottom quadrants: 5 splits into 2 and 3.
  const int32_t Half = CellSize / 2;
  B->ClearRect(TRect(0, 0, Half, Half), Color1);
  B->ClearRect(TRect(Half, 0, CellSize, Half), Color2);
  B->ClearRect(TRect(0, Half, Half, CellSize), Color2);
  B->ClearRect(TRect(Half, Half, CellSize, CellSize), Color1);
  return B;
}

std::unique_ptr<TkvBitmap> CreateDefaultCheckerboardBitmap(int32_t CellSize) {
  return CreateCheckerboardBitmap(CellSize, 0xFF141414, 0xFF000000);
}
