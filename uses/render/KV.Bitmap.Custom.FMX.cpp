/*
 * Ties a bitmap to one canvas class by putting its own image record in place of the one the base
 * constructor made. Each constructor installs that record before it sets a size or loads a
 * picture, so the pixels that follow land on the chosen class. Later copies, unshared records and
 * same-kind bitmaps are steered back to FCanvasClass.
 */
#include "KV.Bitmap.Custom.FMX.h"

#include <algorithm>
#include <mutex>

#include "System.SysUtils.h"

TkvCustomCanvasBitmap::TkvCustomCanvasBitmap(TCanvasClass CanvasClass) : FCanvasClass(CanvasClass) { InstallImage(); }

TkvCustomCanvasBitmap::TkvCustomCanvasBitmap(TCanvasClass CanvasClass, int32_t AWidth, int32_t AHeight)
    : FCanvasClass(CanvasClass) {
  InstallImage();
  SetSize(AWidth, AHeight);
}

TkvCustomCanvasBitmap::TkvCustomCanvasBitmap(TCanvasClass CanvasClass, TStream& AStream) : FCanvasClass(CanvasClass) {
  InstallImage();
  // LoadFromStream returns false for an unrecognised header and raises for a failed decode; a
  // constructor has no result, so both end as the same exception.
  if (!LoadFromStream(AStream)) throw EBitmapLoadingFailed(u"Loading bitmap failed.");
}

TkvCustomCanvasBitmap::TkvCustomCanvasBitmap(TCanvasClass CanvasClass, const String& AFileName)
    : FCanvasClass(CanvasClass) {
  InstallImage();
  if (!LoadFromFile(AFileName)) throw EBitmapLoadingFailed(Format(u"Loading bitmap failed (%s).", {AFileName}));
}

void TkvCustomCanvasBitmap::InstallImage() {
  // A record of the canvas class in place of the current one, of the current one's size,
  // pixel format and scale (fresh pixels).
  std::lock_guard<std::recursive_mutex> L(Monitor());
  const std::shared_ptr<TBitmapImage> Old = Image();
  auto New = std::make_shared<TkvCustomCanvasBitmapImage>(FCanvasClass);
  if (Old) {
    New->Width = std::max(Old->Width, 0);
    New->Height = std::max(Old->Height, 0);
    New->PixelFormat = Old->PixelFormat;
    const size_t N = size_t(New->Pitch()) * size_t(New->Height);
    if (N) New->Bits = std::make_unique<uint8_t[]>(N);  // zeroed
  }
  // Read before the swap and set again after it, because the scale must survive the new record.
  const float Scale = BitmapScale();
  ReplaceBitmapImage(*this, std::move(New));
  SetBitmapScale(Scale);
}

void TkvCustomCanvasBitmap::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvBitmap*>(Dest)) {
    D->AssignBasic(this);
    // The qualified call moves the pixels without TkvBitmap::Assign copying the basic attributes a
    // second time.
    D->TBitmap::Assign(this);
    return;
  }
  TkvBitmap::AssignTo(Dest);
}

void TkvCustomCanvasBitmap::CreateNewReference() {
  std::lock_guard<std::recursive_mutex> L(Monitor());
  TkvBitmap::CreateNewReference();
  // Only a record without a class is filled in; one that already names a class is left alone.
  if (const std::shared_ptr<TBitmapImage> Img = Image(); Img && !Img->CanvasClass)
    SetBitmapImageCanvasClass(*Img, FCanvasClass);
}

std::unique_ptr<TkvBitmap> TkvCustomCanvasBitmap::CreateSizedSame(int32_t W, int32_t H) const {
  std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateSizedSame(W, H);
  if (B->CanvasClass() != FCanvasClass) B = std::make_unique<TkvCustomCanvasBitmap>(FCanvasClass, W, H);
  return B;
}
