#include "FMX.Graphics.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "FMX.Codecs.h"
#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// Canvas classes
// ---------------------------------------------------------------------------

namespace {
std::atomic<TCanvasClass>& DefaultCanvasSlot() {
  static std::atomic<TCanvasClass> Slot{nullptr};
  return Slot;
}
// Rows of BytesPerLine bytes from S to D (same size and format).
void CopyRows(const TBitmapData& D, const TBitmapData& S) {
  const size_t N = size_t(S.Width()) * size_t(S.BytesPerPixel());
  for (int32_t Y = 0; Y < S.Height() && Y < D.Height(); ++Y) std::memcpy(D.GetScanline(Y), S.GetScanline(Y), N);
}

uint32_t PremultipliedPixel(TAlphaColor C) {
  const uint32_t A = C >> 24;
  auto M = [A](uint32_t V) {
    const uint32_t T = V * A + 128;
    return (T + (T >> 8)) >> 8;
  };
  return (A << 24) | (M((C >> 16) & 0xFF) << 16) | (M((C >> 8) & 0xFF) << 8) | M(C & 0xFF);
}
}  // namespace

TCanvasClass TCanvasManager::DefaultCanvas() noexcept { return DefaultCanvasSlot().load(); }
void TCanvasManager::SetDefaultCanvas(TCanvasClass Value) noexcept { DefaultCanvasSlot().store(Value); }
int32_t TCanvasManager::MaxBitmapSize() noexcept {
  const TCanvasClass C = DefaultCanvas();
  return C && C->MaxBitmapSize > 0 ? C->MaxBitmapSize : 16384;
}

bool TCanvas::BeginScene() {
  if (FBeginSceneCount == 0 && !DoBeginScene()) return false;
  ++FBeginSceneCount;
  return true;
}

void TCanvas::EndScene() {
  if (FBeginSceneCount <= 0) return;
  if (--FBeginSceneCount == 0) DoEndScene();
}

// ---------------------------------------------------------------------------
// TBitmapImage
// ---------------------------------------------------------------------------

std::shared_ptr<TBitmapImage> TBitmapImage::Clone() const {
  auto R = std::make_shared<TBitmapImage>();
  R->Width = Width;
  R->Height = Height;
  R->PixelFormat = PixelFormat;
  R->CanvasClass = CanvasClass;
  const size_t N = size_t(Pitch()) * size_t(Height);
  if (Bits && N) {
    R->Bits = std::make_unique_for_overwrite<uint8_t[]>(N);
    std::memcpy(R->Bits.get(), Bits.get(), N);
  }
  return R;
}

// ---------------------------------------------------------------------------
// TBitmap
// ---------------------------------------------------------------------------

TBitmap::TBitmap(int32_t AWidth, int32_t AHeight) { SetSize(AWidth, AHeight); }

TBitmap::TBitmap(TStream& AStream) { LoadFromStream(AStream); }

TBitmap::TBitmap(const String& AFileName) { LoadFromFile(AFileName); }

TBitmap::~TBitmap() {
  std::lock_guard L(FLock);
  FCanvas.reset();
}

int32_t TBitmap::Width() const {
  std::lock_guard L(FLock);
  return FImage ? FImage->Width : 0;
}

int32_t TBitmap::Height() const {
  std::lock_guard L(FLock);
  return FImage ? FImage->Height : 0;
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  std::lock_guard L(FLock);
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == Width() && AHeight == Height()) return;
  if (int64_t(AWidth) * AHeight > TBitmapCodecManager::MaxPixels)
    throw EArgumentOutOfRangeException(Format(u"Bitmap size too big (%dx%d)", {AWidth, AHeight}));
  const TCanvasClass Class = FImage ? FImage->CanvasClass : nullptr;
  if (AWidth == 0 || AHeight == 0) {
    FImage.reset();
  } else {
    auto Img = std::make_shared<TBitmapImage>();
    Img->Width = AWidth;
    Img->Height = AHeight;
    Img->CanvasClass = Class;
    Img->Bits = std::make_unique<uint8_t[]>(size_t(AWidth) * size_t(AHeight) * 4);  // zeroed
    FImage = std::move(Img);
  }
  BitmapChanged();
}

float TBitmap::BitmapScale() const {
  std::lock_guard L(FLock);
  return FBitmapScale;
}

void TBitmap::SetBitmapScale(float Value) {
  std::lock_guard L(FLock);
  FBitmapScale = Value > 0 ? Value : 1;
}

TCanvasClass TBitmap::CanvasClass() const {
  std::lock_guard L(FLock);
  if (FImage && FImage->CanvasClass) return FImage->CanvasClass;
  return DefaultCanvasClass();
}

TCanvas* TBitmap::Canvas() {
  std::lock_guard L(FLock);
  const TCanvasClass Class = CanvasClass();
  if (FCanvas && FCanvas->CanvasClass() == Class) return FCanvas.get();
  FCanvas.reset();
  if (Class && Class->CreateFromBitmap) FCanvas = Class->CreateFromBitmap(*this);
  return FCanvas.get();
}

bool TBitmap::Map(TMapAccess Access, TBitmapData& Data) {
  std::lock_guard L(FLock);
  if (!FImage || !FImage->Bits) return false;
  // use_count() > 1 means another bitmap (or an open mapping) shares the record.
  if (Access != TMapAccess::Read && FImage.use_count() > 1) FImage = FImage->Clone();
  Data = TBitmapData(FImage->Width, FImage->Height, FImage->PixelFormat, Access);
  Data.Data = FImage->Bits.get();
  Data.Pitch = FImage->Pitch();
  FMapped.push_back(FImage);
  return true;
}

void TBitmap::Unmap(TBitmapData& Data) {
  std::lock_guard L(FLock);
  auto It = std::find_if(FMapped.begin(), FMapped.end(),
                         [&](const std::shared_ptr<TBitmapImage>& I) { return I->Bits.get() == Data.Data; });
  if (It == FMapped.end()) return;
  FMapped.erase(It);
  if (Data.MapAccess() != TMapAccess::Read) BitmapChanged();
}

void TBitmap::CopyPixelsFrom(TBitmap& Source) {
  // Both locks, the source's first.
  std::scoped_lock L(Source.FLock, FLock);
  SetSize(Source.Width(), Source.Height());
  FBitmapScale = Source.FBitmapScale;
  TBitmapData S, D;
  if (!Source.Map(TMapAccess::Read, S)) return;
  if (Map(TMapAccess::Write, D)) {
    CopyRows(D, S);  // every bitmap here holds BGRA
    Unmap(D);
  }
  Source.Unmap(S);
}

void TBitmap::Assign(TObject* Source) {
  if (!Source) {
    SetSize(0, 0);
    return;
  }
  if (Source == this) return;
  if (auto* B = dynamic_cast<TBitmap*>(Source)) {
    std::scoped_lock L(B->FLock, FLock);
    if (B->CanvasClass() != CanvasClass()) {
      CopyPixelsFrom(*B);
      return;
    }
    FImage = B->FImage;
    FBitmapScale = B->FBitmapScale;
    BitmapChanged();
    return;
  }
  if (auto* S = dynamic_cast<TBitmapSurface*>(Source)) {
    std::lock_guard L(FLock);
    SetSize(S->Width(), S->Height());
    TBitmapData D;
    if (Map(TMapAccess::Write, D)) {
      const TBitmapData Src = S->Data();
      CopyRows(D, Src);
      Unmap(D);
    }
    return;
  }
  throw EConvertError(u"Cannot assign a TObject to a TBitmap");
}

void TBitmap::AssignTo(TObject* Dest) {
  if (auto* S = dynamic_cast<TBitmapSurface*>(Dest)) {
    std::lock_guard L(FLock);
    S->SetSize(Width(), Height());
    TBitmapData D;
    if (Map(TMapAccess::Read, D)) {
      TBitmapData Out = S->Data(TMapAccess::Write);
      CopyRows(Out, D);
      Unmap(D);
    }
    return;
  }
  throw EConvertError(u"Cannot assign a TBitmap to a TObject");
}

void TBitmap::AssignSurface(TBitmapSurface&& Surface) {
  std::lock_guard L(FLock);
  const TCanvasClass Class = FImage ? FImage->CanvasClass : nullptr;
  if (Surface.Width() <= 0 || Surface.Height() <= 0) {
    FImage.reset();
  } else {
    auto Img = std::make_shared<TBitmapImage>();
    Img->Width = Surface.Width();
    Img->Height = Surface.Height();
    Img->CanvasClass = Class;
    Img->Bits = Surface.Release();
    FImage = std::move(Img);
  }
  BitmapChanged();
}

void TBitmap::Clear(TAlphaColor AColor) {
  std::lock_guard L(FLock);
  ClearRect(TRect(0, 0, Width(), Height()), AColor);
}

void TBitmap::ClearRect(const TRect& ARect, TAlphaColor AColor) {
  std::lock_guard L(FLock);
  const int32_t X0 = std::max(ARect.Left, 0), Y0 = std::max(ARect.Top, 0);
  const int32_t X1 = std::min(ARect.Right, Width()), Y1 = std::min(ARect.Bottom, Height());
  if (X1 <= X0 || Y1 <= Y0) return;
  TBitmapData D;
  if (!Map(TMapAccess::ReadWrite, D)) return;
  const uint32_t P = PremultipliedPixel(AColor);
  for (int32_t Y = Y0; Y < Y1; ++Y) {
    uint8_t* Row = static_cast<uint8_t*>(D.GetScanline(Y));
    for (int32_t X = X0; X < X1; ++X) std::memcpy(Row + X * 4, &P, 4);
  }
  Unmap(D);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  TBitmapSurface S;
  int32_t Max;
  {
    std::lock_guard L(FLock);
    const TCanvasClass C = CanvasClass();
    Max = C && C->MaxBitmapSize > 0 ? C->MaxBitmapSize : TCanvasManager::MaxBitmapSize();
  }
  if (!TBitmapCodecManager::LoadFromStream(Stream, S, Max)) throw EBitmapLoadingFailed(u"Loading bitmap failed.");
  AssignSurface(std::move(S));
}

void TBitmap::LoadFromFile(const String& FileName) {
  TBitmapSurface S;
  int32_t Max;
  {
    std::lock_guard L(FLock);
    const TCanvasClass C = CanvasClass();
    Max = C && C->MaxBitmapSize > 0 ? C->MaxBitmapSize : TCanvasManager::MaxBitmapSize();
  }
  if (!TBitmapCodecManager::LoadFromFile(FileName, S, Max))
    throw EBitmapLoadingFailed(Format(u"Loading bitmap failed (%s).", {FileName}));
  AssignSurface(std::move(S));
}

void TBitmap::SaveToStream(TStream& Stream) {
  std::lock_guard L(FLock);
  TBitmapData D;
  if (!Map(TMapAccess::Read, D)) throw EBitmapSavingFailed(u"Saving bitmap failed.");
  bool Ok = false;
  try {
    Ok = TBitmapCodecManager::SaveToStream(Stream, D, u".png");
  } catch (...) {
    Unmap(D);
    throw;
  }
  Unmap(D);
  if (!Ok) throw EBitmapSavingFailed(u"Saving bitmap failed.");
}

void TBitmap::SaveToFile(const String& FileName, const TBitmapCodecSaveParams* SaveParams) {
  std::lock_guard L(FLock);
  TBitmapData D;
  if (!Map(TMapAccess::Read, D)) throw EBitmapSavingFailed(u"Saving bitmap failed.");
  TBytes B = TBitmapCodecManager::Encode(D, ExtractFileExt(FileName), SaveParams);
  Unmap(D);
  if (B.empty()) throw EBitmapSavingFailed(u"Saving bitmap failed.");
  TFileStream F(FileName, fmCreate);
  F.WriteBuffer(B.data(), int64_t(B.size()));
}

std::shared_ptr<TBitmapImage> TBitmap::Image() const {
  std::lock_guard L(FLock);
  return FImage;
}

void TBitmap::ReplaceImage(std::shared_ptr<TBitmapImage> AImage) {
  std::lock_guard L(FLock);
  FImage = std::move(AImage);
  BitmapChanged();
}

void TBitmap::BitmapChanged() {
  if (OnChange) OnChange(*this);
}
