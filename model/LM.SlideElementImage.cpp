#include "LM.SlideElementImage.h"

#include "LM.ShowControllerBase.h"

TkvImageResource::TkvImageResource() { SetResourceType(rtImage); }

namespace {

// Reads and writes one field under the resource's lock.
template <class T>
T Locked(TkvShowResource* R, const T& Field) {
  R->Lock();
  T Result = Field;
  R->UnLock();
  return Result;
}

// Stores Value under the lock; answers whether it differed.
template <class T>
bool StoreLocked(TkvShowResource* R, T& Field, const T& Value) {
  R->Lock();
  const bool Changed = !(Field == Value);
  if (Changed) Field = Value;
  R->UnLock();
  return Changed;
}

}  // namespace

String TkvImageResource::FileName() { return Locked(this, FFileName); }
void TkvImageResource::SetFileName(const String& Value) {
  Lock();
  if (StoreLocked(this, FFileName, Value)) SetPrepared(false);
  UnLock();
}
String TkvImageResource::OrgFileName() { return Locked(this, FOrgFileName); }
void TkvImageResource::SetOrgFileName(const String& Value) {
  Lock();
  if (StoreLocked(this, FOrgFileName, Value)) {
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}
String TkvImageResource::FileHash() { return Locked(this, FFileHash); }
void TkvImageResource::SetFileHash(const String& Value) {
  Lock();
  if (StoreLocked(this, FFileHash, Value)) {
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}
String TkvImageResource::DBFileName() { return Locked(this, FDBFileName); }
void TkvImageResource::SetDBFileName(const String& Value) { StoreLocked(this, FDBFileName, Value); }
String TkvImageResource::SharedFileName() { return Locked(this, FSharedFileName); }
void TkvImageResource::SetSharedFileName(const String& Value) { StoreLocked(this, FSharedFileName, Value); }
int64_t TkvImageResource::FileSize() { return Locked(this, FFileSize); }
void TkvImageResource::SetFileSize(int64_t Value) { StoreLocked(this, FFileSize, Value); }
double TkvImageResource::ModifiedDate() { return Locked(this, FModifiedDate); }
void TkvImageResource::SetModifiedDate(double Value) { StoreLocked(this, FModifiedDate, Value); }
int32_t TkvImageResource::Width() { return Locked(this, FWidth); }
void TkvImageResource::SetWidth(int32_t Value) { StoreLocked(this, FWidth, Value); }
int32_t TkvImageResource::Height() { return Locked(this, FHeight); }
void TkvImageResource::SetHeight(int32_t Value) { StoreLocked(this, FHeight, Value); }
TAspectRatio TkvImageResource::AspectRatio() { return Locked(this, FAspectRatio); }
void TkvImageResource::SetAspectRatio(TAspectRatio Value) { StoreLocked(this, FAspectRatio, Value); }
TkvMediaUsageType TkvImageResource::UsageType() { return Locked(this, FUsageType); }
void TkvImageResource::SetUsageType(TkvMediaUsageType Value) { StoreLocked(this, FUsageType, Value); }
bool TkvImageResource::CopyFile() { return Locked(this, FCopyFile); }
void TkvImageResource::SetCopyFile(bool Value) { StoreLocked(this, FCopyFile, Value); }
bool TkvImageResource::MoveFile() { return Locked(this, FMoveFile); }
void TkvImageResource::SetMoveFile(bool Value) { StoreLocked(this, FMoveFile, Value); }
bool TkvImageResource::UpdatePath() { return Locked(this, FUpdatePath); }
void TkvImageResource::SetUpdatePath(bool Value) { StoreLocked(this, FUpdatePath, Value); }

void TkvImageResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  try {
    TkvShowResource::Assign(Src);
    if (auto* Image = dynamic_cast<TkvImageResource*>(Src)) {
      FFileName = Image->FFileName;
      FFileHash = Image->FFileHash;
      FOrgFileName = Image->FOrgFileName;
      FSharedFileName = Image->FSharedFileName;
      FFileSize = Image->FFileSize;
      FModifiedDate = Image->FModifiedDate;
      FWidth = Image->FWidth;
      FHeight = Image->FHeight;
      FAspectRatio = Image->FAspectRatio;
      FUsageType = Image->FUsageType;
    }
  } catch (...) {
    UnLock();
    Src->UnLock();
    throw;
  }
  UnLock();
  Src->UnLock();
}

void TkvImageResource::AssignTo(TkvElementPainter* Painter) {
  if (Painter == nullptr) return;
  TkvShowResource::AssignTo(Painter);
  // Read under the lock, written outside it: the painter's setter takes the element's locks,
  // which a prepare thread holding them may be waiting on this resource's lock under.
  Painter->SetAspectRatio(AspectRatio());
}

TkvImageResourceDataBase::TkvImageResourceDataBase(const Ref<IkvShowResourceDataList>& Owner)
    : TkvShowResourceData(Owner) {}

TkvImageResourceDataBase::~TkvImageResourceDataBase() = default;

void TkvImageResourceDataBase::SetInternalBitmap(TkvBitmap* Bitmap) {
  std::unique_ptr<TkvBitmap> Copy;
  if (Bitmap != nullptr) {
    Copy = TkvBitmap::CreateBitmap(btSafe);
    Copy->Assign(Bitmap);
  }
  Lock();
  FInternalBitmap = std::move(Copy);
  UnLock();
}

bool TkvImageResourceDataBase::HasInternalBitmap() {
  Lock();
  const bool Result = FInternalBitmap != nullptr;
  UnLock();
  return Result;
}

bool TkvImageResourceDataBase::Transparent() {
  Lock();
  const bool Result = FTransparent || ResourceType() == rtAudio;
  UnLock();
  return Result;
}

bool TkvImageResourceDataBase::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)Flag;
  (void)Element;
  (void)Resource;
  if (Prepared()) return false;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe);
  Bitmap->SetWantIsTransparent(true);
  LoadBitmap(*Bitmap);
  const bool AnyTransparent = Bitmap->IsTransparent();
  Lock();
  FTransparent = AnyTransparent;
  UnLock();
  const Ref<IkvTexture> Texture = CreateTextureFromBitmap(*Bitmap);
  SetBitmapTexture(std::move(Bitmap), Texture);
  return true;
}

void TkvImageResourceDataBase::UnPrepare() {
  Lock();
  try {
    TkvShowResourceData::UnPrepare();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvImageResourceDataBase::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Image = dynamic_cast<TkvImageResourceDataBase*>(Src);
  if (Image == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Image] { return Image->TryLock(); });
  FInternalBitmap.reset();
  if (Image->FInternalBitmap) {
    FInternalBitmap = TkvBitmap::CreateBitmap(btSafe);
    FInternalBitmap->Assign(Image->FInternalBitmap.get());
  }
  if (Prepared() && FInternalBitmap == nullptr) FTransparent = Image->FTransparent;
  UnLock();
  Image->UnLock();
}

Ref<IkvTexture> TkvImageResourceDataBase::CreateTextureFromBitmap(TkvBitmap& Bitmap) {
  const Ref<IkvContext> C = Context();
  if (!C) return nullptr;
  return C->CreateTexture(&Bitmap, {rtTexture}, nullptr);
}

void TkvImageResourceDataBase::SetBitmapTexture(std::unique_ptr<TkvBitmap> Bitmap, const Ref<IkvTexture>& Texture) {
  Lock();
  SetTexture(Texture);
  SetWidth(Bitmap->Width());
  SetHeight(Bitmap->Height());
  Bitmap.reset();
  SetPrepared(true);
  UnLock();
}
