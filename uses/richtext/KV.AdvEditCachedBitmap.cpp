/*
 * Builds a mask's pixel memory from its rectangle, then a bitmap view over that memory; masks may
 * be made on several threads, as the only shared state is an atomic counter.
 */
#include "KV.AdvEditCachedBitmap.h"

#include <cstring>

namespace {

std::atomic<int64_t> GRowID{0};

}  // namespace

TCachedBitmap::TCachedBitmap(const TRect& PathBounds, TPixelFormat PixelFormat, uint8_t FillValue)
    : FRowID(GRowID.fetch_add(1) + 1), FPathBounds(PathBounds) {
  const int64_t W = std::max<int64_t>(PathBounds.Width(), 0);
  const int64_t RowSize = W * PixelFormatBytesPerPixel(PixelFormat);
  int64_t Rows = std::max<int64_t>(PathBounds.Height(), 0);
  // A row of 30,000 bytes and 4,000 rows would need 120,000,000 bytes, so 3,333 rows are kept;
  // FPathBounds still reports the full height.
  if (RowSize > 0 && RowSize * Rows > CachedBitmapMaxDataSize) Rows = CachedBitmapMaxDataSize / RowSize;
  const int64_t Size = RowSize * Rows;
  if (Size >= 1) {
    FData.assign(size_t(Size), FillValue);
    FBitmapData = TkvBitmapData::Create(FData.data(), int32_t(RowSize), int32_t(W), int32_t(Rows), PixelFormat);
  } else {
    FBitmapData = TkvBitmapData::Create(nullptr, int32_t(RowSize), int32_t(W), int32_t(Rows), PixelFormat);
  }
}

Ref<IaeCachedBitmap> NewCacheableBitmapMask8(const TRect& PathBounds, uint8_t FillValue) {
  return Ref<IaeCachedBitmap>(new TCachedBitmap(PathBounds, TPixelFormat::L, FillValue));
}
