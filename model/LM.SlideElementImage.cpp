#include "LM.SlideElementImage.h"

TkvImageResource::TkvImageResource() { SetResourceType(rtImage); }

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
