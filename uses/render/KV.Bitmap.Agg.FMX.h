// TkvBitmapAgg: the bitmap that draws with the class library's software canvas on AGG
// (TCanvasAggPas), usable on any thread. InitBitmapAggFMX, called once at start-up (the
// program's main, tests that need it), makes it the class of the safe and the local bitmap
// kinds of TkvBitmap; user-interface bitmaps keep the default canvas.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Bitmap.Custom.FMX.h"

class TkvBitmapAgg : public TkvCustomCanvasBitmap {
 public:
  TkvBitmapAgg();
  TkvBitmapAgg(int32_t AWidth, int32_t AHeight);
  explicit TkvBitmapAgg(TStream& AStream);
  explicit TkvBitmapAgg(const String& AFileName);

 protected:
  std::unique_ptr<TkvBitmap> CreateSizedSame(int32_t W, int32_t H) const override;
};

// Sets TkvBitmapAgg as the class of btSafe and btLocal bitmaps.
void InitBitmapAggFMX();
