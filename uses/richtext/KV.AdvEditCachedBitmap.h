// The cached masks of the anti-aliased text renderer: an 8-bit coverage mask (or any pixel
// format) with its own pixel memory, a process-wide identity, the rectangle it covers in
// its owner's pixel grid and the access stamp the caches age it by. A mask is shared by
// reference: a cache and any number of renders may hold it; it is only read once made.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "FMX.Types.h"
#include "KV.BitmapTypes.h"
#include "System.Types.h"
#include "System.h"

// The most pixel memory one mask holds: a larger one keeps its full width and loses the
// rows past this size.
inline constexpr int64_t CachedBitmapMaxDataSize = 100000000;

class IaeCachedBitmap : public virtual IInterface {
 public:
  virtual TkvBitmapData GetBitmapData() = 0;
  // The path bounds are an empty rectangle.
  virtual bool GetIsEmpty() = 0;
  // Unique in the process; the first mask made has 1.
  virtual int64_t GetRowID() = 0;
  // Bytes of pixel memory; 0 when there is none.
  virtual int32_t GetDataSize() = 0;
  // The last stamp a cache gave it (0: never stamped).
  virtual int64_t GetCacheAccessStamp() = 0;
  virtual void SetCacheAccessStamp(int64_t Value) = 0;
  // Where the mask lies in the pixel space of its owner (a glyph's or a run's grid).
  virtual TRect GetPathBounds() = 0;
};

class TCachedBitmap : public TInterfacedObject, public IaeCachedBitmap {
 public:
  // Zeroed memory for PathBounds' size in PixelFormat (rows cut at 100,000,000 bytes),
  // filled with FillValue when it is not 0. Out of memory raises std::bad_alloc.
  TCachedBitmap(const TRect& PathBounds, TPixelFormat PixelFormat, uint8_t FillValue);

  TkvBitmapData GetBitmapData() override { return FBitmapData; }
  bool GetIsEmpty() override { return FPathBounds.IsEmpty(); }
  int64_t GetRowID() override { return FRowID; }
  int32_t GetDataSize() override { return int32_t(FData.size()); }
  int64_t GetCacheAccessStamp() override { return FCacheAccessStamp.load(); }
  void SetCacheAccessStamp(int64_t Value) override { FCacheAccessStamp.exchange(Value); }
  TRect GetPathBounds() override { return FPathBounds; }

 private:
  int64_t FRowID;
  std::vector<uint8_t> FData;
  TkvBitmapData FBitmapData;
  std::atomic<int64_t> FCacheAccessStamp{0};
  TRect FPathBounds;
};

// A new 8-bit luminance mask ("L") over PathBounds, every byte FillValue.
Ref<IaeCachedBitmap> NewCacheableBitmapMask8(const TRect& PathBounds, uint8_t FillValue);
