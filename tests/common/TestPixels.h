// Test support: reading one pixel of a bitmap.
#pragma once

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "FMX.Graphics.h"

namespace lmrtest {

// The premultiplied BGRA value at (X, Y), read through the plain bitmap's map (not a
// subclass's override).
inline uint32_t PixelAt(TBitmap& B, int32_t X, int32_t Y) {
  TBitmapData D;
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, D));
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
  B.TBitmap::Unmap(D);
  return P;
}

}  // namespace lmrtest
