// The class library's bitmap and canvas registry, in plain C++. A bitmap is a block of
// premultiplied BGRA pixels (its image record), shared copy-on-write between bitmaps of
// the same canvas class; pixels are read and written through Map/Unmap, loaded and saved
// with the image codecs (FMX.Codecs.h). The canvas that draws on a bitmap comes from a
// canvas class that the drawing layers register; without one a bitmap has no canvas.
// Every operation of a bitmap takes the bitmap's own recursive lock, so a bitmap may be
// used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "FMX.Types.h"
#include "System.Classes.h"
#include "System.Types.h"

class TBitmap;
class TCanvas;

LMR_DECLARE_EXCEPTION(EBitmapLoadingFailed, Exception);
LMR_DECLARE_EXCEPTION(EBitmapSavingFailed, Exception);

// ---------------------------------------------------------------------------
// Canvas classes
// ---------------------------------------------------------------------------

// One kind of canvas: how it is made for a bitmap and the largest bitmap side it draws.
// Records live as long as the process (a function-local static of the registering module).
struct TCanvasClassRec {
  String Name;
  std::function<std::unique_ptr<TCanvas>(TBitmap&)> CreateFromBitmap;
  int32_t MaxBitmapSize = 16384;
};
using TCanvasClass = const TCanvasClassRec*;

class TCanvasManager {
 public:
  // The class that bitmaps draw with unless their image names another; nullptr until a
  // drawing layer registers one.
  static TCanvasClass DefaultCanvas() noexcept;
  static void SetDefaultCanvas(TCanvasClass Value) noexcept;
  // The default class's maximum bitmap side; 16384 without a registered class.
  static int32_t MaxBitmapSize() noexcept;
};

// The base of every canvas. Drawing operations are added by the canvas classes.
class TCanvas : public TObject {
 public:
  TCanvas(TBitmap* ABitmap, TCanvasClass AClass) : FBitmap(ABitmap), FClass(AClass) {}
  ~TCanvas() override = default;

  // Nested scenes: only the outermost pair calls DoBeginScene/DoEndScene.
  bool BeginScene();
  void EndScene();
  int32_t BeginSceneCount() const noexcept { return FBeginSceneCount; }
  TBitmap* Bitmap() const noexcept { return FBitmap; }
  TCanvasClass CanvasClass() const noexcept { return FClass; }

 protected:
  virtual bool DoBeginScene() { return true; }
  virtual void DoEndScene() {}

 private:
  TBitmap* FBitmap;
  TCanvasClass FClass;
  int32_t FBeginSceneCount = 0;
};

// ---------------------------------------------------------------------------
// Image record
// ---------------------------------------------------------------------------

// The pixels behind one or more bitmaps. Immutable while shared: a bitmap that maps a
// shared record for writing first takes a copy of its own.
struct TBitmapImage {
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat PixelFormat = TPixelFormat::BGRA;
  std::unique_ptr<uint8_t[]> Bits;     // Width × Height × 4 bytes, top row first
  TCanvasClass CanvasClass = nullptr;  // nullptr: the owning bitmap's class

  int32_t Pitch() const noexcept { return Width * PixelFormatBytesPerPixel(PixelFormat); }
  std::shared_ptr<TBitmapImage> Clone() const;
};

// ---------------------------------------------------------------------------
// TBitmap
// ---------------------------------------------------------------------------

class TBitmap : public TObject {
 public:
  TBitmap() = default;
  TBitmap(int32_t AWidth, int32_t AHeight);
  // Decoded from the rest of the stream / from the file; raises as LoadFromStream and
  // LoadFromFile do.
  explicit TBitmap(TStream& AStream);
  explicit TBitmap(const String& AFileName);
  ~TBitmap() override;

  int32_t Width() const;
  int32_t Height() const;
  void SetWidth(int32_t Value) { SetSize(Value, Height()); }
  void SetHeight(int32_t Value) { SetSize(Width(), Value); }
  // New pixels are transparent black; the old ones are dropped. Negative sizes count as 0.
  void SetSize(int32_t AWidth, int32_t AHeight);
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  TPixelFormat PixelFormat() const noexcept { return TPixelFormat::BGRA; }
  TSize Size() const { return {Width(), Height()}; }
  TRectF BoundsF() const { return {0, 0, float(Width()), float(Height())}; }
  float BitmapScale() const;
  void SetBitmapScale(float Value);

  // The class this bitmap's canvas is made of: its image's class when set, else
  // DefaultCanvasClass().
  TCanvasClass CanvasClass() const;
  // Made on first use with the canvas class; nullptr when no class is registered.
  TCanvas* Canvas();

  // Pixel access. False (Data untouched) for an empty bitmap. Write and ReadWrite make the
  // pixels this bitmap's own first. The memory stays valid until Unmap, whatever happens
  // to the bitmap meanwhile.
  bool Map(TMapAccess Access, TBitmapData& Data);
  virtual void Unmap(TBitmapData& Data);

  // Source: a TBitmap (its pixels; shared when both draw with the same canvas class,
  // copied otherwise), a TBitmapSurface (copied) or nullptr (empties this one). Other
  // sources go to their AssignTo. Raises EConvertError when nobody can assign.
  virtual void Assign(TObject* Source);
  virtual void Clear(TAlphaColor AColor);
  void ClearRect(const TRect& ARect, TAlphaColor AColor);

  // Raise EBitmapLoadingFailed "Loading bitmap failed." / "Loading bitmap failed (%s).";
  // pictures larger than the canvas class's maximum size are scaled down to fit.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const String& FileName);
  // PNG; raises EBitmapSavingFailed "Saving bitmap failed.".
  void SaveToStream(TStream& Stream);
  // The format of the file name's extension; raises EBitmapSavingFailed.
  void SaveToFile(const String& FileName, const TBitmapCodecSaveParams* SaveParams = nullptr);

  // The bitmap's lock, which every operation takes; callers may hold it across several.
  std::recursive_mutex& Monitor() const noexcept { return FLock; }

  // The shared image record (nullptr for an empty bitmap) and its replacement; for the
  // canvas layers, which keep their own records.
  std::shared_ptr<TBitmapImage> Image() const;
  void ReplaceImage(std::shared_ptr<TBitmapImage> AImage);

  // Called after the pixels changed (an Unmap after writing, a load, an assign).
  std::function<void(TBitmap&)> OnChange;

 protected:
  // Dest: a TBitmapSurface gets a copy of the pixels; anything else raises EConvertError.
  virtual void AssignTo(TObject* Dest);
  // The class of canvases made for this bitmap when its image names none.
  virtual TCanvasClass DefaultCanvasClass() const { return TCanvasManager::DefaultCanvas(); }
  // Takes the decoded pixels (moved, not copied).
  void AssignSurface(TBitmapSurface&& Surface);
  void BitmapChanged();

 private:
  void CopyPixelsFrom(TBitmap& Source);

  // FLock guards every field below.
  mutable std::recursive_mutex FLock;
  std::shared_ptr<TBitmapImage> FImage;
  float FBitmapScale = 1;
  std::unique_ptr<TCanvas> FCanvas;
  std::vector<std::shared_ptr<TBitmapImage>> FMapped;  // records kept alive while mapped
};
