/*
 * Passes the AGG canvas class to each base constructor, so the pixels belong to that software
 * canvas from the start. InitBitmapAggFMX stores the class for the safe and local kinds; the
 * factories of TkvBitmap read it at each creation, so bitmaps made earlier keep their class.
 */
#include "KV.Bitmap.Agg.FMX.h"

#include "FMX.Canvas.AggPas.h"

TkvBitmapAgg::TkvBitmapAgg() : TkvCustomCanvasBitmap(TCanvasAggPas::CanvasClassRec()) {}

TkvBitmapAgg::TkvBitmapAgg(int32_t AWidth, int32_t AHeight)
    : TkvCustomCanvasBitmap(TCanvasAggPas::CanvasClassRec(), AWidth, AHeight) {}

TkvBitmapAgg::TkvBitmapAgg(TStream& AStream) : TkvCustomCanvasBitmap(TCanvasAggPas::CanvasClassRec(), AStream) {}

TkvBitmapAgg::TkvBitmapAgg(const String& AFileName)
    : TkvCustomCanvasBitmap(TCanvasAggPas::CanvasClassRec(), AFileName) {}

std::unique_ptr<TkvBitmap> TkvBitmapAgg::CreateSizedSame(int32_t W, int32_t H) const {
  // Made through the factories, the base makes one of this class already.
  std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateSizedSame(W, H);
  // A bitmap constructed directly has no factory class, so the base may return another type, which
  // is replaced here.
  if (!dynamic_cast<TkvBitmapAgg*>(B.get())) B = std::make_unique<TkvBitmapAgg>(W, H);
  return B;
}

void InitBitmapAggFMX() {
  TkvBitmap::SetSafeBitmapClass(TkvBitmapClass::Of<TkvBitmapAgg>());
  TkvBitmap::SetLocalBitmapClass(TkvBitmapClass::Of<TkvBitmapAgg>());
}
