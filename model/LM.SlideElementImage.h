// The picture-making run-time base of slide element content: the data that paints a bitmap
// and turns it into the element's texture. Colour and gradient data derive from it and only
// supply the bitmap.
#pragma once

#include <memory>
#include <vector>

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

  // --- Embedded picture, hashes and storage ----------------------------------------------------
  // The embedded picture becomes a copy of Bitmap (nil removes it); the resource is unprepared.
  void SetInternalBitmap(TkvBitmap* Bitmap);
  // A copy of the embedded picture under the lock; nil without one.
  std::unique_ptr<TkvBitmap> CopyInternalBitmap();
  // The modified date cut to the two-second steps of DOS file times.
  double ModifiedDateNormalized();
  // The base part; then, except for a DVD, the file name (an empty one as FF FF 1F 00), the
  // 8-byte size and the 8-byte double of the normalized date. The data hash mixes the same,
  // but an empty file name adds nothing.
  void UpdateResourceHash(uint32_t& Hash) override;
  void UpdateDataHash(uint32_t& Hash) override;
  // Library mode reads the media row (the first row set): the chosen name from "path" and
  // "filename", the file in use that name made absolute. Presentation mode reads the type row
  // (second) and the package's file row (third) and finds the file in use along the package
  // copy (MediaPath, then MediaPathAlt), the shared copy, the library row (fourth, when its
  // "rowid" is not 0) and the chosen name; a file on disk of another size or date (beyond the
  // two-second precision) gives its facts to the resource and marks it as needing a refresh.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  // The columns Assign reads, "revision" a new sequence number in library mode, and the file in
  // use as the text field "resource_filename" of the first row set in both modes.
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // An image data owned by the controller's resource-data list, assigned from this resource;
  // nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // Guarded by the resource lock.
  std::unique_ptr<TkvBitmap> FInternalBitmap;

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
  // The base part and, from an image resource (or a kind built on it), a copy of its embedded
  // picture.
  void Assign(TkvShowResource* Src) override;

  // Paints the content into Bitmap; nothing here.
  virtual void LoadBitmap(TkvBitmap& Bitmap) { (void)Bitmap; }

 protected:
  // A texture of Bitmap's size and pixels on the controller's context; nil without one.
  Ref<IkvTexture> CreateTextureFromBitmap(TkvBitmap& Bitmap);
  // Under the data lock: Texture becomes the data's, its size the bitmap's; prepared.
  void SetBitmapTexture(std::unique_ptr<TkvBitmap> Bitmap, const Ref<IkvTexture>& Texture);
  // Under the data lock: Bitmap becomes a copy of the embedded picture; false without one.
  bool AssignInternalBitmapTo(TkvBitmap& Bitmap);

 private:
  // Guarded by the data lock.
  bool FTransparent = false;
  std::unique_ptr<TkvBitmap> FInternalBitmap;
};

// The run-time half of a picture file: its bitmap (the embedded picture, or the file loaded
// upright and fitted within 1920 x 1080) becomes the texture on the prepare thread.
class TkvImageResourceData : public TkvImageResourceDataBase {
 public:
  using TkvImageResourceDataBase::TkvImageResourceDataBase;

  String FileName();
  void SetFileName(const String& Value);

  // When not prepared, the base prepare under the data lock.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  using TkvImageResourceDataBase::Assign;
  // As the base, plus the file name.
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;
  // The embedded picture when there is one, else the file.
  void LoadBitmap(TkvBitmap& Bitmap) override;
  // The file at its own size within 1920 x 1080; a missing or undecodable file gives an empty
  // bitmap.
  virtual void LoadBitmapFromFile(const String& AFileName, TkvBitmap& Bitmap);

 private:
  // Guarded by the data lock.
  String FFileName;
};
