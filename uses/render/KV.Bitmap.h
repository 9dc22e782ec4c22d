// TkvBitmap: the bitmap every part of the program passes around. On top of the class
// library's bitmap it adds three kinds made through class factories (user interface,
// shared between threads, local), the picture type of the last load (used again when
// saving), thumbnails and resizing with a resample quality, rotation, bridges to GDI
// bitmaps and to the AGG rasteriser, and two cached analyses of its pixels (transparency
// and luminance coverage). Each bitmap has its own recursive lock (the class library
// bitmap's Monitor()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FMX.Graphics.h"
#include "KV.Agg2DBase.h"
#include "KV.Bitmap.VCL.h"
#include "KV.BitmapTypes.h"

enum TkvBitmapType : uint8_t { btGUI, btSafe, btLocal };

class TkvBitmap;

// A bitmap class: its four constructors. TkvBitmapClass::Of<T>() is the class of T.
struct TkvBitmapClass {
  std::function<std::unique_ptr<TkvBitmap>()> Create;
  std::function<std::unique_ptr<TkvBitmap>(int32_t, int32_t)> CreateSized;
  std::function<std::unique_ptr<TkvBitmap>(TStream&)> CreateFromStream;
  std::function<std::unique_ptr<TkvBitmap>(const String&)> CreateFromFile;

  template <class T>
  static const TkvBitmapClass* Of();
};

// The memory of a bitmap handed to the rasteriser as an image: the lowest row address and
// the signed pitch (negative when the rows run bottom-up).
struct TkvAggImage {
  uint8_t* Buffer = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t Stride = 0;
  TAggPixelFormat Format = apfBGRA;
};

class TkvBitmap : public TBitmap {
 public:
  // Empty; IsTransparent true and LuminaceCoverage 0, both valid.
  TkvBitmap();
  TkvBitmap(int32_t AWidth, int32_t AHeight);
  // The load type from the content; raises EBitmapLoadingFailed "Loading bitmap failed.".
  explicit TkvBitmap(TStream& AStream);
  // The load type from the content or the name; raises "Loading bitmap failed (%s).".
  explicit TkvBitmap(const String& AFileName);
  ~TkvBitmap() override;

  // The classes made for btSafe and btLocal (TkvBitmap until set); set once at start-up,
  // before any thread makes bitmaps.
  static void SetSafeBitmapClass(const TkvBitmapClass* ClassType);
  static void SetLocalBitmapClass(const TkvBitmapClass* ClassType);
  // The classes set (nullptr until set).
  static const TkvBitmapClass* SafeBitmapClass();
  static const TkvBitmapClass* LocalBitmapClass();
  static std::unique_ptr<TkvBitmap> CreateBitmap(TkvBitmapType aType);
  static std::unique_ptr<TkvBitmap> CreateBitmap(TkvBitmapType aType, int32_t aWidth, int32_t aHeight);
  static std::unique_ptr<TkvBitmap> CreateBitmapFromStream(TkvBitmapType aType, TStream& aStream);
  static std::unique_ptr<TkvBitmap> CreateBitmapFromFile(TkvBitmapType aType, const String& aFileName);
  static std::unique_ptr<TkvBitmap> CreateSameBitmap(const TkvBitmap& aBitmap);

  // The picture type of a stream (position kept) or file, as an extension with its dot
  // (".png"); a file whose content matches no type gets its name's extension.
  static String DetectStreamType(TStream& Stream);
  static String DetectFileType(const String& FileName);

  // False (pixels unchanged, load type empty) when the type is not detected; raises
  // "Loading bitmap failed (%s)." when the picture cannot be decoded.
  bool LoadFromFile(const String& AFileName);
  // False when the type is not detected; raises "Loading bitmap failed." on a bad picture.
  bool LoadFromStream(TStream& Stream);
  // In the format of the last load; PNG when none is known.
  void SaveToStream(TStream& Stream);
  // Raises EBitmapSavingFailed "Saving bitmap failed.".
  void SaveToStream(TStream& Stream, const String& Extension);
  // A picture stored as a 32-bit little-endian length and its encoded bytes; the position
  // always ends after them. Raises "Loading bitmap failed.".
  void ReadData(TStream& Stream);

  void Unmap(TBitmapData& Data) override;
  void Assign(TPersistent* Source) override;
  // Load type and analysis settings and caches of Source (a TkvBitmap), not pixels or kind.
  void AssignBasic(TObject* Source);
  void Clear(TAlphaColor AColor) override;
  void Clear(int32_t AWidth, int32_t AHeight);

  std::unique_ptr<TkvBitmap> CreateThumbnail(int32_t AWidth, int32_t AHeight, TkvResampleQuality ResampleQuality);
  void Resize(int32_t AWidth, int32_t AHeight);
  void ResizeMaintainScale(int32_t AWidth, int32_t AHeight);
  void ResampleBitmap(TkvBitmap& Src, TkvResampleQuality ResampleQuality);
  void ResampleBitmap(TVCLBitmap& Src, TkvResampleQuality ResampleQuality);
  // Turned clockwise on screen by Angle degrees into a bitmap of the rotated bounds;
  // corners transparent, bilinear filtering.
  void Rotate(float Angle);
  // Mirrors every row in place (left and right exchanged).
  void FlipHorizontal();

  void LoadFromVCLBitmap(TVCLBitmap& VCLBitmap);
  void SaveToVCLBitmap(TVCLBitmap& VCLBitmap);
  // A bracket that holds the bitmap's lock: the GDI bitmap (owned by this bitmap) holds
  // the pixels for Read and ReadWrite; Write and ReadWrite copy them back at UnMapVCLBitmap.
  TVCLBitmap* MapVCLBitmap(TMapAccess Access);
  void UnMapVCLBitmap();
  // A drawer attached to the pixels (nullptr when the mapping fails); close with UnMapAgg.
  std::unique_ptr<TkvAgg2DBase> MapAgg(TMapAccess Access);
  void UnMapAgg(std::unique_ptr<TkvAgg2DBase>& Agg);
  std::unique_ptr<TkvAggImage> MapAggImg(TMapAccess Access);
  void UnMapAggImg(std::unique_ptr<TkvAggImage>& AggImg);

  bool IsTransparent();
  void SetIsTransparent(bool Value);
  int32_t LuminaceCoverage();
  void SetLuminaceCoverage(int32_t Value);
  // Invalidate the caches so that the next read computes them.
  void InvalidateIsTransparent();
  void InvalidateLuminaceCoverage();
  bool WantIsTransparent() const noexcept { return FWantIsTransparent; }
  void SetWantIsTransparent(bool Value) noexcept { FWantIsTransparent = Value; }
  bool WantLuminaceCoverage() const noexcept { return FWantLuminaceCoverage; }
  void SetWantLuminaceCoverage(bool Value) noexcept { FWantLuminaceCoverage = Value; }

  const String& LoadDataType() const noexcept { return FLoadDataType; }
  TkvBitmapType BitmapType() const noexcept { return FBitmapType; }

  // For the canvas-bitmap layer: the image record behind a bitmap (the bitmap's scale
  // kept) and the canvas class an image record draws with.
  static void ReplaceBitmapImage(TBitmap& Bitmap, std::shared_ptr<TBitmapImage> Image);
  static void SetBitmapImageCanvasClass(TBitmapImage& Image, TCanvasClass CanvasClass);
  // (0, 0, S, S), S = the default canvas's maximum bitmap size.
  static TRectF MaxBitmapRectF();

 protected:
  void AssignTo(TPersistent* Dest) override;
  // A new bitmap of this one's class (and kind) of size W × H: through the class it was
  // made with, else a plain TkvBitmap. Classes made outside the factories override it.
  virtual std::unique_ptr<TkvBitmap> CreateSizedSame(int32_t W, int32_t H) const;

 private:
  void RunAnalyses(const TBitmapData& Data);
  void LoadSurface(TBitmapSurface&& Surface);
  static std::unique_ptr<TkvBitmap> Made(TkvBitmapType aType, std::unique_ptr<TkvBitmap> B);

  const TkvBitmapClass* FMetaclassType = nullptr;  // the class the factories made it with
  TkvBitmapType FBitmapType = btGUI;
  String FLoadDataType;
  std::unique_ptr<TVCLBitmap> FMapVCLBitmap;
  TMapAccess FMapVCLAccess = TMapAccess::Read;
  bool FMappedVCL = false;
  bool FMappedAgg = false;
  bool FMappedAggImg = false;
  TBitmapData FAggBD;
  TBitmapData FAggImgBD;
  bool FWantIsTransparent = false;
  bool FIsTransparent = true;
  bool FIsTransparentSet = true;
  bool FWantLuminaceCoverage = false;
  int32_t FLuminaceCoverage = 0;
  bool FLuminaceCoverageSet = true;
};

template <class T>
const TkvBitmapClass* TkvBitmapClass::Of() {
  static const TkvBitmapClass C{
      [] { return std::unique_ptr<TkvBitmap>(std::make_unique<T>()); },
      [](int32_t W, int32_t H) { return std::unique_ptr<TkvBitmap>(std::make_unique<T>(W, H)); },
      [](TStream& S) { return std::unique_ptr<TkvBitmap>(std::make_unique<T>(S)); },
      [](const String& F) { return std::unique_ptr<TkvBitmap>(std::make_unique<T>(F)); }};
  return &C;
}

// Mirrors every row of the view in place, pixel by pixel of its format's size.
void FlipBitmapDataHorizontal(const TkvBitmapData& Data) noexcept;

// An empty bitmap counts as transparent; formats other than RGBA and BGRA as opaque;
// otherwise true when a pixel's alpha is not 255.
bool BitmapHasTransparency(TBitmap& Bitmap);
bool BitmapDataHasTransparency(const TkvBitmapData& Data) noexcept;
// The percentage (0..100) of pixels in the fullest band of 16 consecutive luminance levels,
// luminance = (3 R + 4 G + B) >> 3.
int32_t LuminanceCoverage(const TkvBitmapData& Data) noexcept;
