// TkvCustomCanvasBitmap: a bitmap bound at construction to one canvas class, whatever the
// class library's default canvas is. Its image record names that class, copies made
// before its pixels are written (copy-on-write) keep it, and the bitmap keeps it even
// while it holds no pixels; a copy into a bitmap of another canvas class copies pixels.
#pragma once

#include <cstdint>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"

// An image record of a chosen canvas class.
struct TkvCustomCanvasBitmapImage : TBitmapImage {
  explicit TkvCustomCanvasBitmapImage(TCanvasClass ACanvasClass) { CanvasClass = ACanvasClass; }
};

class TkvCustomCanvasBitmap : public TkvBitmap {
 public:
  explicit TkvCustomCanvasBitmap(TCanvasClass CanvasClass);
  TkvCustomCanvasBitmap(TCanvasClass CanvasClass, int32_t AWidth, int32_t AHeight);
  // The record is installed before the picture is read, so the picture stays. Raise
  // EBitmapLoadingFailed "Loading bitmap failed." / "Loading bitmap failed (%s).".
  TkvCustomCanvasBitmap(TCanvasClass CanvasClass, TStream& AStream);
  TkvCustomCanvasBitmap(TCanvasClass CanvasClass, const String& AFileName);

 protected:
  // Into a TkvBitmap: its basic attributes first (load type, analysis caches), then the
  // class library's bitmap assignment (pixels shared or, between canvas classes, copied).
  void AssignTo(TPersistent* Dest) override;
  // Unshares the image record under the bitmap's lock; the new record keeps the class.
  void CreateNewReference() override;
  TCanvasClass DefaultCanvasClass() const override { return FCanvasClass; }
  // Thumbnails, rotations and resizes stay on the canvas class, also for bitmaps made
  // without the class factories.
  std::unique_ptr<TkvBitmap> CreateSizedSame(int32_t W, int32_t H) const override;

 private:
  void InstallImage();

  TCanvasClass FCanvasClass;  // fixed at construction
};
