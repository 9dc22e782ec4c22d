// The picture-making run-time base of slide element content: the data that paints a bitmap
// and turns it into the element's texture. Colour and gradient data derive from it and only
// supply the bitmap.
#pragma once

#include <memory>

#include "KV.Bitmap.h"
#include "LM.Presentations.h"

// A picture file shown by an element; the base of video and presentation-document
// resources. Loading and storage join with the item that builds the kind; here are the
// persistent facts of the file.
class TkvImageResource : public TkvShowResource {
 public:
  // Of type rtImage.
  TkvImageResource();

  // Every getter and setter runs under the resource lock.
  // The full path of the file in use; a different one leaves the resource unprepared.
  String FileName();
  void SetFileName(const String& Value);
  // The file as the user chose it; a different one (or a different hash) stales both hashes.
  String OrgFileName();
  void SetOrgFileName(const String& Value);
  String FileHash();
  void SetFileHash(const String& Value);
  // The copy inside a presentation package's media folder, and the one in the shared media
  // folder.
  String DBFileName();
  void SetDBFileName(const String& Value);
  String SharedFileName();
  void SetSharedFileName(const String& Value);
  int64_t FileSize();
  void SetFileSize(int64_t Value);
  double ModifiedDate();
  void SetModifiedDate(double Value);
  // The stored size in pixels.
  virtual int32_t Width();
  void SetWidth(int32_t Value);
  virtual int32_t Height();
  void SetHeight(int32_t Value);
  TAspectRatio AspectRatio();
  void SetAspectRatio(TAspectRatio Value);
  TkvMediaUsageType UsageType();
  void SetUsageType(TkvMediaUsageType Value);
  // What the loader does with the file when it writes the resource: copy it, move it, update
  // the stored path.
  bool CopyFile();
  void SetCopyFile(bool Value);
  bool MoveFile();
  void SetMoveFile(bool Value);
  bool UpdatePath();
  void SetUpdatePath(bool Value);

  using TkvShowResource::Assign;
  // With both resources locked: the base part, then from an image resource (or a kind built on
  // it) the file name, hash, chosen name, shared name, size, date, pixel size, aspect ratio and
  // usage type; the package copy's name stays this resource's.
  void Assign(TkvShowResource* Src) override;
  using TkvShowResource::AssignTo;
  // The painter's aspect ratio becomes the resource's.
  void AssignTo(TkvElementPainter* Painter) override;

 private:
  // Guarded by the resource lock.
  String FFileName;
  String FOrgFileName;
  String FDBFileName;
  String FSharedFileName;
  String FFileHash;
  int64_t FFileSize = 0;
  double FModifiedDate = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TAspectRatio FAspectRatio = arAuto;
  TkvMediaUsageType FUsageType = mutAutomatic;
  bool FCopyFile = false;
  bool FMoveFile = false;
  bool FUpdatePath = false;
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
