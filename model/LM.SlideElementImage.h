// The picture-making run-time base of slide element content: the data that paints a bitmap
// and turns it into the element's texture. Colour and gradient data derive from it and only
// supply the bitmap.
#pragma once

#include <memory>

#include "KV.Bitmap.h"
#include "LM.Presentations.h"

// A picture file shown by an element; the base of video and presentation-document
// resources. Its members join with the item that builds the kind.
class TkvImageResource : public TkvShowResource {
 public:
  // Of type rtImage.
  TkvImageResource();
};

class TkvImageResourceDataBase : public TkvShowResourceData {
 public:
  explicit TkvImageResourceDataBase(const Ref<IkvShowResourceDataList>& Owner);
  ~TkvImageResourceDataBase() override;

  // A copy of Bitmap, or none for nil.
  void SetInternalBitmap(TkvBitmap* Bitmap);
  bool HasInternalBitmap();

  // Whether the last painted bitmap had a pixel of alpha below 255 (audio is always transparent).
  bool Transparent() override;
  // When not prepared: paints a new bitmap through LoadBitmap, makes a texture of it on the
  // controller's context and installs it; answers whether it did.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // The base release (textures dropped, unprepared, animation stopped) under the data lock.
  void UnPrepare() override;
  using TkvShowResourceData::Assign;
  // The base part and a copy of the source's embedded picture; a prepared data without
  // embedded picture also takes the source's transparency.
  void Assign(TkvShowResourceData* Src) override;

  // Paints the content into Bitmap; nothing here.
  virtual void LoadBitmap(TkvBitmap& Bitmap) { (void)Bitmap; }

 protected:
  // A texture of Bitmap's size and pixels on the controller's context; nil without one.
  Ref<IkvTexture> CreateTextureFromBitmap(TkvBitmap& Bitmap);
  // Under the data lock: Texture becomes the data's, its size the bitmap's; prepared.
  void SetBitmapTexture(std::unique_ptr<TkvBitmap> Bitmap, const Ref<IkvTexture>& Texture);

 private:
  // Guarded by the data lock.
  bool FTransparent = false;
  std::unique_ptr<TkvBitmap> FInternalBitmap;
};
