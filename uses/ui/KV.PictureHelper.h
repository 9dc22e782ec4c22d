// TkvPictureHelper: a control's reference to a picture, by image-collection name and
// image name (or a picture of its own), handed out as a bitmap at the size the control
// draws it and cached until something changes.
//
// Names: every "<active_color>" in the collection name (case-sensitive) is replaced by the
// active colour name ("light" or "dark") each time the picture is looked up, so
// "buttons_<active_color>" picks the picture set of the scheme; the change link watches
// the literal name. An unknown collection or image is no error: Valid is false, the size
// 0 x 0, and GetCachedBitmap frees the cache and returns nullptr.
//
// GetCachedBitmap(W, H), 0 meaning "free": the natural size for 0 x 0, the free side from
// the aspect (rounded to nearest, ties to even); an SVG picture without a cut flag keeps
// its aspect within W x H. The bitmap is rebuilt only for another size or another active
// colour name. A picture map with any non-zero border makes a nine-slice picture: corners
// keep their size, edges and centre stretch (CutBitmap). For an SVG or shape picture the
// cut flag decides the axis: scfHorz renders at the target height and stretches
// horizontally, scfVert the other way, the borders scaled with the rendering; a shape is
// measured by its own width and height. A size no bitmap can have (more pixels than
// TBitmap::SetSize takes, as a picture declared huge asks for) is refused the same way as a
// missing picture: the cache freed and nullptr, nothing raised.
//
// Any change (names, the own picture, the map, the cut flag, the watched collection)
// frees the cache and fires OnChange (at EndUpdate when batched).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Types.h"
#include "KV.Borders.h"
#include "KV.Persistent.h"

class TkvBitmap;
class TkvSVGImage;
class IkvShape;
class TkvImageCollection;
class TkvImageCollectionImage;
class TkvImageCollectionChangeLink;

enum TkvSvgCutFlag : uint8_t { scfNone, scfHorz, scfVert };

// The borders of a nine-slice picture; all four 0: none.
class TkvPictureMap : public TkvCustomBorders {};

class TkvPictureHelper : public TkvPersistent {
 public:
  TkvPictureHelper();
  ~TkvPictureHelper() override;

  void Changed() override;
  using TkvPersistent::Changed;

  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value);
  const String& ImageName() const noexcept { return FImageName; }
  void SetImageName(const String& Value);
  TkvImageCollectionImage* Image() const noexcept { return FImage.get(); }
  void SetImage(TkvImageCollectionImage* Value);
  TkvPictureMap* PictureMap() const noexcept { return FPictureMap.get(); }
  void SetPictureMap(TkvPictureMap* Value);
  TkvSvgCutFlag SVGCutFlag() const noexcept { return FSVGCutFlag; }
  void SetSVGCutFlag(TkvSvgCutFlag Value);

  // The collection the name resolves to now (nullptr for none).
  TkvImageCollection* ResolveImageCollection() const;
  TkvSVGImage* GetSVGImage() const;
  TkvBitmap* GetBitmap() const;
  IkvShape* GetShape() const;
  int32_t Width() const;
  int32_t Height() const;
  bool Transparent() const { return true; }
  bool Valid() const;

  void ClearCache();
  TkvBitmap* GetCachedBitmap(int32_t aWidth, int32_t aHeight);
  // The cache variable is the caller's (a control keeps one per drawn state).
  TkvBitmap* GetCachedBitmap(std::unique_ptr<TkvBitmap>& BitmapCache, int32_t aWidth, int32_t aHeight);
  // Nine slices of SrcBitmap drawn into the whole of DstBitmap; corners keep their size.
  static void CutBitmap(TkvBitmap& DstBitmap, TkvBitmap& SrcBitmap, const TkvCustomBorders& aCutMap);

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  std::unique_ptr<TkvBitmap> FBitmapCache;
  String FLastActiveColorName;
  std::unique_ptr<TkvImageCollectionImage> FImage;
  String FImageCollectionName;
  String FImageName;
  std::unique_ptr<TkvImageCollectionChangeLink> FImageCollectionChangeLink;
  std::unique_ptr<TkvPictureMap> FPictureMap;
  TkvSvgCutFlag FSVGCutFlag = scfNone;
};

// The picture placed in a container rectangle with borders.
class TkvPictureHelperBS : public TkvPictureHelper {
 public:
  TkvPictureHelperBS();
  ~TkvPictureHelperBS() override;

  TBounds* Borders() const noexcept { return FBorders.get(); }
  void SetBorders(TBounds* Value) { FBorders->Assign(Value); }
  bool ScaleSize() const noexcept { return FScaleSize; }
  void SetScaleSize(bool Value);

  static TRectF GetBitmapRect(const TRectF& ContainerRect, bool ScaleSize, int32_t Width, int32_t Height);
  TRectF GetBitmapRect(const TRectF& ContainerRect) const;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  std::unique_ptr<TBounds> FBorders;
  bool FScaleSize = false;
};

// Publishes the picture helper's, the map's and the placement's properties, once.
void RegisterKVPictureHelperClasses();
