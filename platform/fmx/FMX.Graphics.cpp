#include "FMX.Graphics.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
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

TCanvas::TCanvas(TBitmap* ABitmap, TCanvasClass AClass)
    : FBitmap(ABitmap),
      FClass(AClass),
      FFill(std::make_unique<TBrush>(TBrushKind::Solid, TAlphaColors::Black)),
      FStroke(std::make_unique<TStrokeBrush>(TBrushKind::Solid, TAlphaColors::Black)),
      FFont(std::make_unique<TFont>()) {}

TCanvas::~TCanvas() = default;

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
  if (Access != TMapAccess::Read) CreateNewReference();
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

void TBitmap::Assign(TPersistent* Source) {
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
  TPersistent::Assign(Source);
}

void TBitmap::AssignTo(TPersistent* Dest) {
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
  TPersistent::AssignTo(Dest);
}

void TBitmap::CreateNewReference() {
  // use_count() > 1 means another bitmap (or an open mapping) shares the record; Clone
  // keeps its canvas class.
  if (FImage && FImage.use_count() > 1) FImage = FImage->Clone();
}

bool TBitmap::HandleAllocated() const {
  std::lock_guard L(FLock);
  return bool(FImage);
}

void TBitmap::FreeHandle() {
  std::lock_guard L(FLock);
  FCanvas.reset();
  if (!FImage) return;
  FImage.reset();
  BitmapChanged();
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

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

TGradientPoint::TGradientPoint(TCollection* Collection) : TCollectionItem(Collection) {}

void TGradientPoint::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TGradientPoint*>(Source)) {
    FColor = P->FColor;
    FOffset = P->FOffset;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TGradientPoint::SetColor(TAlphaColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed(false);
}

void TGradientPoint::SetOffset(float Value) {
  if (FOffset == Value) return;
  FOffset = Value;
  Changed(false);
}

TGradientPoints::TGradientPoints(TPersistent* AOwner)
    : TCollection(CollectionItemClass<TGradientPoint>()), FOwner(AOwner) {}

TGradientPoint* TGradientPoints::AddPoint(TAlphaColor AColor, float AOffset) {
  BeginUpdate();
  auto* P = static_cast<TGradientPoint*>(Add());
  P->SetColor(AColor);
  P->SetOffset(AOffset);
  EndUpdate();
  return P;
}

void TGradientPoints::Update(TCollectionItem* /*Item*/) {
  if (auto* G = dynamic_cast<TGradient*>(FOwner)) G->Change();
}

TGradient::TGradient()
    : FPoints(std::make_unique<TGradientPoints>(this)),
      FStartPosition(std::make_unique<TPosition>(TPointF(0, 0))),
      FStopPosition(std::make_unique<TPosition>(TPointF(0, 1))) {
  FPoints->BeginUpdate();
  FPoints->AddPoint(TAlphaColors::Black, 0);
  FPoints->AddPoint(TAlphaColors::White, 1);
  FPoints->EndUpdate();
  FStartPosition->OnChange = [this](TObject*) { Change(); };
  FStopPosition->OnChange = [this](TObject*) { Change(); };
}

TGradient::~TGradient() {
  FStartPosition->OnChange = nullptr;
  FStopPosition->OnChange = nullptr;
  OnChanged = nullptr;
  FPoints.reset();
}

void TGradient::Assign(TPersistent* Source) {
  auto* G = dynamic_cast<TGradient*>(Source);
  if (!G) {
    TPersistent::Assign(Source);
    return;
  }
  TNotifyEvent Saved = std::move(OnChanged);
  OnChanged = nullptr;
  FStyle = G->FStyle;
  FPoints->Assign(G->FPoints.get());
  FStartPosition->SetPoint(G->FStartPosition->Point());
  FStopPosition->SetPoint(G->FStopPosition->Point());
  OnChanged = std::move(Saved);
  Change();
}

bool TGradient::Equal(const TGradient& Other) const {
  if (FStyle != Other.FStyle || FPoints->Count() != Other.FPoints->Count()) return false;
  if (!(FStartPosition->Point() == Other.FStartPosition->Point()) ||
      !(FStopPosition->Point() == Other.FStopPosition->Point()))
    return false;
  for (int32_t I = 0; I < FPoints->Count(); ++I) {
    const TGradientPoint* A = FPoints->Points(I);
    const TGradientPoint* B = Other.FPoints->Points(I);
    if (A->Color() != B->Color() || A->Offset() != B->Offset()) return false;
  }
  return true;
}

namespace {
TAlphaColor MixColors(TAlphaColor A, TAlphaColor B, float T) {
  TAlphaColor R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const float CA = float((A >> Shift) & 0xFF), CB = float((B >> Shift) & 0xFF);
    const float V = CA + (CB - CA) * T;
    R |= TAlphaColor(std::clamp(std::lround(V), 0L, 255L)) << Shift;
  }
  return R;
}
}  // namespace

TAlphaColor TGradient::InterpolateColor(float Offset) const {
  const int32_t N = FPoints->Count();
  if (N == 0) return 0;
  Offset = std::clamp(Offset, 0.0f, 1.0f);
  // The nearest stops at or below and at or above Offset, whatever their order.
  const TGradientPoint* Below = nullptr;
  const TGradientPoint* Above = nullptr;
  for (int32_t I = 0; I < N; ++I) {
    const TGradientPoint* P = FPoints->Points(I);
    if (P->Offset() <= Offset && (!Below || P->Offset() >= Below->Offset())) Below = P;
    if (P->Offset() >= Offset && (!Above || P->Offset() < Above->Offset())) Above = P;
  }
  if (!Below) return Above->Color();
  if (!Above) return Below->Color();
  const float Span = Above->Offset() - Below->Offset();
  if (Span <= 0) return Below->Color();
  return MixColors(Below->Color(), Above->Color(), (Offset - Below->Offset()) / Span);
}

void TGradient::Change() {
  if (OnChanged) OnChanged(this);
}

void TGradient::SetStyle(TGradientStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Change();
}

void TGradient::SetStartPosition(TPosition* Value) {
  if (Value) FStartPosition->SetPoint(Value->Point());
}

void TGradient::SetStopPosition(TPosition* Value) {
  if (Value) FStopPosition->SetPoint(Value->Point());
}

TAlphaColor TGradient::Color() const { return FPoints->Count() > 0 ? FPoints->Points(0)->Color() : 0; }

void TGradient::SetColor(TAlphaColor Value) {
  if (FPoints->Count() == 0)
    FPoints->AddPoint(Value, 0);
  else
    FPoints->Points(0)->SetColor(Value);
}

TAlphaColor TGradient::Color1() const {
  return FPoints->Count() > 1 ? FPoints->Points(FPoints->Count() - 1)->Color() : 0;
}

void TGradient::SetColor1(TAlphaColor Value) {
  if (FPoints->Count() == 0) FPoints->AddPoint(TAlphaColors::Black, 0);
  if (FPoints->Count() < 2)
    FPoints->AddPoint(Value, 1);
  else
    FPoints->Points(FPoints->Count() - 1)->SetColor(Value);
}

// ---------------------------------------------------------------------------
// Bitmap brushes, resources
// ---------------------------------------------------------------------------

TBrushBitmap::TBrushBitmap() : FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->OnChange = [this](TBitmap&) { Change(); };
}

TBrushBitmap::~TBrushBitmap() {
  FBitmap->OnChange = nullptr;
}

void TBrushBitmap::Assign(TPersistent* Source) {
  auto* B = dynamic_cast<TBrushBitmap*>(Source);
  if (!B) {
    TPersistent::Assign(Source);
    return;
  }
  TNotifyEvent Saved = std::move(OnChanged);
  OnChanged = nullptr;
  FWrapMode = B->FWrapMode;
  FBitmap->Assign(B->FBitmap.get());
  OnChanged = std::move(Saved);
  Change();
}

void TBrushBitmap::SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }

void TBrushBitmap::SetWrapMode(TWrapMode Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  Change();
}

void TBrushBitmap::Change() {
  if (OnChanged) OnChanged(this);
}

namespace {
TStyleResourceLookup& StyleResourceLookupSlot() {
  static TStyleResourceLookup Slot;
  return Slot;
}
}  // namespace

void SetStyleResourceLookup(TStyleResourceLookup Lookup) { StyleResourceLookupSlot() = std::move(Lookup); }

TFmxObject* LookupStyleResource(const String& AStyleLookup) {
  const TStyleResourceLookup& L = StyleResourceLookupSlot();
  return L ? L(AStyleLookup) : nullptr;
}

void TBrushResource::Assign(TPersistent* Source) {
  if (auto* R = dynamic_cast<TBrushResource*>(Source)) {
    SetStyleLookup(R->FStyleLookup);
    return;
  }
  TPersistent::Assign(Source);
}

void TBrushResource::SetStyleLookup(const String& Value) {
  if (FStyleLookup == Value) return;
  FStyleLookup = Value;
  if (OnChanged) OnChanged(this);
}

TBrush* TBrushResource::Brush() const {
  if (FStyleLookup.empty()) return nullptr;
  auto* O = dynamic_cast<TBrushObject*>(LookupStyleResource(FStyleLookup));
  return O ? O->Brush() : nullptr;
}

// ---------------------------------------------------------------------------
// TBrush, TStrokeBrush
// ---------------------------------------------------------------------------

TBrush::TBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor)
    : FDefaultKind(ADefaultKind),
      FDefaultColor(ADefaultColor),
      FKind(ADefaultKind),
      FColor(ADefaultColor),
      FGradient(std::make_unique<TGradient>()),
      FBitmap(std::make_unique<TBrushBitmap>()),
      FResource(std::make_unique<TBrushResource>()) {
  FGradient->OnChanged = [this](TObject*) { Changed(); };
  FBitmap->OnChanged = [this](TObject*) { Changed(); };
  FResource->OnChanged = [this](TObject*) { Changed(); };
}

TBrush::~TBrush() {
  FGradient->OnChanged = nullptr;
  FBitmap->OnChanged = nullptr;
  FResource->OnChanged = nullptr;
}

void TBrush::Assign(TPersistent* Source) {
  auto* B = dynamic_cast<TBrush*>(Source);
  if (!B) {
    TPersistent::Assign(Source);
    return;
  }
  if (B == this) return;
  BeginChange();
  FKind = B->FKind;
  FColor = B->FColor;
  FGradient->Assign(B->FGradient.get());
  FBitmap->Assign(B->FBitmap.get());
  FResource->Assign(B->FResource.get());
  FPendingChange = true;
  EndChange();
}

void TBrush::SetKind(TBrushKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  Changed();
}

void TBrush::SetColor(TAlphaColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TBrush::SetGradient(TGradient* Value) { FGradient->Assign(Value); }
void TBrush::SetBitmap(TBrushBitmap* Value) { FBitmap->Assign(Value); }
void TBrush::SetResource(TBrushResource* Value) { FResource->Assign(Value); }

const TBrush* TBrush::Effective() const {
  if (FKind != TBrushKind::Resource) return this;
  const TBrush* R = FResource->Brush();
  // A resource brush that names itself or another resource brush resolves to nothing
  // drawable.
  return R && R != this && R->Kind() != TBrushKind::Resource ? R : nullptr;
}

void TBrush::DoChanged() {
  if (OnChanged) OnChanged(this);
}

void TBrush::EndChange() {
  assert(FChanging > 0 && "EndChange without BeginChange");
  if (--FChanging > 0 || !FPendingChange) return;
  FPendingChange = false;
  DoChanged();
}

void TBrush::Changed() {
  if (FChanging > 0) {
    FPendingChange = true;
    return;
  }
  DoChanged();
}

TStrokeBrush::TStrokeBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor) : TBrush(ADefaultKind, ADefaultColor) {}

void TStrokeBrush::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TStrokeBrush*>(Source);
  if (!S) {
    TBrush::Assign(Source);
    return;
  }
  if (S == this) return;
  BeginChange();
  TBrush::Assign(Source);
  FThickness = S->FThickness;
  FCap = S->FCap;
  FJoin = S->FJoin;
  FDash = S->FDash;
  FDashArray = S->FDashArray;
  FDashOffset = S->FDashOffset;
  Changed();
  EndChange();
}

void TStrokeBrush::SetThickness(float Value) {
  if (FThickness == Value) return;
  FThickness = Value;
  Changed();
}

void TStrokeBrush::SetCap(TStrokeCap Value) {
  if (FCap == Value) return;
  FCap = Value;
  Changed();
}

void TStrokeBrush::SetJoin(TStrokeJoin Value) {
  if (FJoin == Value) return;
  FJoin = Value;
  Changed();
}

TDashArray TStrokeBrush::StdDash(TStrokeDash Dash) {
  switch (Dash) {
    case TStrokeDash::Dash:
      return {3, 1};
    case TStrokeDash::Dot:
      return {1, 1};
    case TStrokeDash::DashDot:
      return {3, 1, 1, 1};
    case TStrokeDash::DashDotDot:
      return {3, 1, 1, 1, 1, 1};
    case TStrokeDash::Solid:
    case TStrokeDash::Custom:
      break;
  }
  return {};
}

void TStrokeBrush::SetDash(TStrokeDash Value) {
  if (FDash == Value) return;
  FDash = Value;
  if (Value != TStrokeDash::Custom) {
    FDashArray = StdDash(Value);
    FDashOffset = 0;
  }
  Changed();
}

void TStrokeBrush::SetCustomDash(const TDashArray& Dash, float Offset) {
  FDash = TStrokeDash::Custom;
  FDashArray = Dash;
  FDashOffset = Offset;
  Changed();
}

// ---------------------------------------------------------------------------
// TFont, TTextSettings
// ---------------------------------------------------------------------------

String TFont::DefaultFamily() { return u"DejaVu Sans"; }

TFont::TFont() : FFamily(DefaultFamily()), FSize(DefaultSize()) {}

void TFont::Assign(TPersistent* Source) {
  auto* F = dynamic_cast<TFont*>(Source);
  if (!F) {
    TPersistent::Assign(Source);
    return;
  }
  if (Equals(*F)) return;
  FFamily = F->FFamily;
  FSize = F->FSize;
  FStyle = F->FStyle;
  Change();
}

bool TFont::Equals(const TFont& Other) const noexcept {
  return FFamily == Other.FFamily && FSize == Other.FSize && FStyle == Other.FStyle;
}

void TFont::SetFamily(const String& Value) {
  if (FFamily == Value) return;
  FFamily = Value;
  Change();
}

void TFont::SetSize(float Value) {
  if (FSize == Value) return;
  FSize = Value;
  Change();
}

void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Change();
}

void TFont::Change() {
  if (OnChanged) OnChanged(this);
}

TTextSettings::TTextSettings(TPersistent* AOwner) : FOwner(AOwner), FFont(std::make_unique<TFont>()) {
  FFont->OnChanged = [this](TObject*) { Change(true); };
}

TTextSettings::~TTextSettings() { FFont->OnChanged = nullptr; }

void TTextSettings::Assign(TPersistent* Source) {
  auto* T = dynamic_cast<TTextSettings*>(Source);
  if (!T) {
    TPersistent::Assign(Source);
    return;
  }
  BeginUpdate();
  FFont->Assign(T->FFont.get());
  SetFontColor(T->FFontColor);
  SetHorzAlign(T->FHorzAlign);
  SetVertAlign(T->FVertAlign);
  SetWordWrap(T->FWordWrap);
  SetTrimming(T->FTrimming);
  EndUpdate();
}

bool TTextSettings::Equals(const TTextSettings& Other) const {
  return FFont->Equals(*Other.FFont) && FFontColor == Other.FFontColor && FHorzAlign == Other.FHorzAlign &&
         FVertAlign == Other.FVertAlign && FWordWrap == Other.FWordWrap && FTrimming == Other.FTrimming;
}

void TTextSettings::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  if (FUpdateCount <= 0 || --FUpdateCount > 0) return;
  if (FIsChanged) DoChanged();
}

void TTextSettings::Change(bool AAdjust) {
  FIsChanged = true;
  if (AAdjust) FIsAdjustChanged = true;
  if (FUpdateCount == 0) DoChanged();
}

void TTextSettings::DoChanged() {
  if (OnChanged) OnChanged(this);
  FIsChanged = false;
  FIsAdjustChanged = false;
}

void TTextSettings::SetFontColor(TAlphaColor Value) {
  if (FFontColor == Value) return;
  FFontColor = Value;
  Change(false);
}

void TTextSettings::SetHorzAlign(TTextAlign Value) {
  if (FHorzAlign == Value) return;
  FHorzAlign = Value;
  Change(true);
}

void TTextSettings::SetVertAlign(TTextAlign Value) {
  if (FVertAlign == Value) return;
  FVertAlign = Value;
  Change(true);
}

void TTextSettings::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Change(true);
}

void TTextSettings::SetTrimming(TTextTrimming Value) {
  if (FTrimming == Value) return;
  FTrimming = Value;
  Change(true);
}

// ---------------------------------------------------------------------------
// TBrushObject
// ---------------------------------------------------------------------------

TBrushObject::TBrushObject(TComponent* AOwner)
    : TFmxObject(AOwner), FBrush(std::make_unique<TBrush>(TBrushKind::Solid, TAlphaColors::White)) {}

TBrushObject::~TBrushObject() = default;


// ---------------------------------------------------------------------------
// TPathData
// ---------------------------------------------------------------------------

namespace {
// The control-point distance of a cubic quarter ellipse: 4/3 × (√2 − 1).
constexpr float kQuarterArc = 0.5522847498f;
constexpr float kDegToRad = 3.14159265358979323846f / 180;
}  // namespace

void TPathData::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPathData*>(Source)) {
    if (P == this) return;
    FPoints = P->FPoints;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TPathData::Add(TPathPointKind Kind, const TPointF& P) { FPoints.push_back({Kind, P}); }

void TPathData::Changed() {
  if (OnChanged) OnChanged(this);
}

TPointF TPathData::CurrentPoint() const { return LastPoint(); }

TPointF TPathData::LastPoint() const {
  if (FPoints.empty()) return {};
  if (FPoints.back().Kind != TPathPointKind::Close) return FPoints.back().Point;
  for (size_t I = FPoints.size(); I-- > 0;)
    if (FPoints[I].Kind == TPathPointKind::MoveTo) return FPoints[I].Point;
  return {};
}

void TPathData::MoveTo(const TPointF& P) {
  Add(TPathPointKind::MoveTo, P);
  Changed();
}

void TPathData::MoveToRel(const TPointF& P) { MoveTo(CurrentPoint() + P); }

void TPathData::LineTo(const TPointF& P) {
  if (FPoints.empty()) Add(TPathPointKind::MoveTo, {});
  Add(TPathPointKind::LineTo, P);
  Changed();
}

void TPathData::LineToRel(const TPointF& P) { LineTo(CurrentPoint() + P); }
void TPathData::HLineTo(float X) { LineTo({X, CurrentPoint().Y}); }
void TPathData::HLineToRel(float X) { LineTo({CurrentPoint().X + X, CurrentPoint().Y}); }
void TPathData::VLineTo(float Y) { LineTo({CurrentPoint().X, Y}); }
void TPathData::VLineToRel(float Y) { LineTo({CurrentPoint().X, CurrentPoint().Y + Y}); }

void TPathData::CurveTo(const TPointF& ControlPoint1, const TPointF& ControlPoint2, const TPointF& EndPoint) {
  if (FPoints.empty()) Add(TPathPointKind::MoveTo, {});
  Add(TPathPointKind::CurveTo, ControlPoint1);
  Add(TPathPointKind::CurveTo, ControlPoint2);
  Add(TPathPointKind::CurveTo, EndPoint);
  Changed();
}

void TPathData::CurveToRel(const TPointF& ControlPoint1, const TPointF& ControlPoint2, const TPointF& EndPoint) {
  const TPointF C = CurrentPoint();
  CurveTo(C + ControlPoint1, C + ControlPoint2, C + EndPoint);
}

void TPathData::SmoothCurveTo(const TPointF& ControlPoint2, const TPointF& EndPoint) {
  const TPointF C = CurrentPoint();
  TPointF CP1 = C;
  const size_t N = FPoints.size();
  if (N >= 2 && FPoints[N - 1].Kind == TPathPointKind::CurveTo) CP1 = C * 2 - FPoints[N - 2].Point;
  CurveTo(CP1, ControlPoint2, EndPoint);
}

void TPathData::SmoothCurveToRel(const TPointF& ControlPoint2, const TPointF& EndPoint) {
  const TPointF C = CurrentPoint();
  SmoothCurveTo(C + ControlPoint2, C + EndPoint);
}

void TPathData::QuadCurveTo(const TPointF& ControlPoint, const TPointF& EndPoint) {
  const TPointF C = CurrentPoint();
  CurveTo(C + (ControlPoint - C) * (2.0f / 3), EndPoint + (ControlPoint - EndPoint) * (2.0f / 3), EndPoint);
}

void TPathData::ClosePath() {
  if (FPoints.empty() || FPoints.back().Kind == TPathPointKind::Close) return;
  Add(TPathPointKind::Close, LastPoint());
  Changed();
}

void TPathData::AddPath(const TPathData* APath) {
  if (!APath || APath->IsEmpty()) return;
  const std::vector<TPathPoint> Other = APath->FPoints;  // APath may be this path
  FPoints.insert(FPoints.end(), Other.begin(), Other.end());
  Changed();
}

void TPathData::AddRectangle(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners,
                             TCornerType ACornerType) {
  TRectF R = ARect;
  R.NormalizeRect();
  const float RX = std::clamp(XRadius, 0.0f, R.Width() / 2), RY = std::clamp(YRadius, 0.0f, R.Height() / 2);
  const bool Shaped = RX > 0 && RY > 0;
  auto Has = [&](TCorner C) { return Shaped && ACorners.Contains(C); };
  // One corner: from the point on the incoming side to the point on the outgoing side;
  // Corner is the rectangle's corner, In the point a radius in along both sides.
  auto Corner = [&](const TPointF& From, const TPointF& To, const TPointF& CornerPt) {
    const TPointF In(From.X + To.X - CornerPt.X, From.Y + To.Y - CornerPt.Y);
    switch (ACornerType) {
      case TCornerType::Round:
        FPoints.push_back({TPathPointKind::CurveTo, From + (CornerPt - From) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To + (CornerPt - To) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To});
        break;
      case TCornerType::Bevel:
        FPoints.push_back({TPathPointKind::LineTo, To});
        break;
      case TCornerType::InnerRound:
        FPoints.push_back({TPathPointKind::CurveTo, From + (In - From) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To + (In - To) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To});
        break;
      case TCornerType::InnerLine:
        FPoints.push_back({TPathPointKind::LineTo, In});
        FPoints.push_back({TPathPointKind::LineTo, To});
        break;
    }
  };
  const float L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  if (Has(TCorner::TopLeft))
    Add(TPathPointKind::MoveTo, {L, T + RY});
  else
    Add(TPathPointKind::MoveTo, {L, T});
  if (Has(TCorner::TopLeft)) Corner({L, T + RY}, {L + RX, T}, {L, T});
  if (Has(TCorner::TopRight)) {
    Add(TPathPointKind::LineTo, {Rt - RX, T});
    Corner({Rt - RX, T}, {Rt, T + RY}, {Rt, T});
  } else {
    Add(TPathPointKind::LineTo, {Rt, T});
  }
  if (Has(TCorner::BottomRight)) {
    Add(TPathPointKind::LineTo, {Rt, B - RY});
    Corner({Rt, B - RY}, {Rt - RX, B}, {Rt, B});
  } else {
    Add(TPathPointKind::LineTo, {Rt, B});
  }
  if (Has(TCorner::BottomLeft)) {
    Add(TPathPointKind::LineTo, {L + RX, B});
    Corner({L + RX, B}, {L, B - RY}, {L, B});
  } else {
    Add(TPathPointKind::LineTo, {L, B});
  }
  Add(TPathPointKind::Close, FPoints[FPoints.size() - 1].Point);
  // The close element carries the figure's start.
  for (size_t I = FPoints.size(); I-- > 0;)
    if (FPoints[I].Kind == TPathPointKind::MoveTo) {
      FPoints.back().Point = FPoints[I].Point;
      break;
    }
  Changed();
}

void TPathData::AddEllipse(const TRectF& ARect) {
  const float CX = (ARect.Left + ARect.Right) / 2, CY = (ARect.Top + ARect.Bottom) / 2;
  const float RX = ARect.Width() / 2, RY = ARect.Height() / 2;
  const float KX = RX * kQuarterArc, KY = RY * kQuarterArc;
  Add(TPathPointKind::MoveTo, {CX + RX, CY});
  auto C = [&](TPointF A, TPointF B, TPointF E) {
    Add(TPathPointKind::CurveTo, A);
    Add(TPathPointKind::CurveTo, B);
    Add(TPathPointKind::CurveTo, E);
  };
  C({CX + RX, CY + KY}, {CX + KX, CY + RY}, {CX, CY + RY});
  C({CX - KX, CY + RY}, {CX - RX, CY + KY}, {CX - RX, CY});
  C({CX - RX, CY - KY}, {CX - KX, CY - RY}, {CX, CY - RY});
  C({CX + KX, CY - RY}, {CX + RX, CY - KY}, {CX + RX, CY});
  Add(TPathPointKind::Close, {CX + RX, CY});
  Changed();
}

void TPathData::AddArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle) {
  if (SweepAngle == 0) return;
  const int32_t Segments = std::max(1, int32_t(std::ceil(std::fabs(SweepAngle) / 90 - 1e-4f)));
  const float Step = SweepAngle / float(Segments) * kDegToRad;
  const float K = 4.0f / 3 * std::tan(Step / 4);
  float A = StartAngle * kDegToRad;
  auto At = [&](float Angle) { return TPointF(Center.X + Radius.X * std::cos(Angle), Center.Y + Radius.Y * std::sin(Angle)); };
  const TPointF First = At(A);
  if (FPoints.empty() || FPoints.back().Kind == TPathPointKind::Close)
    Add(TPathPointKind::MoveTo, First);
  else
    Add(TPathPointKind::LineTo, First);
  for (int32_t I = 0; I < Segments; ++I) {
    const float B = A + Step;
    const TPointF P0 = At(A), P3 = At(B);
    const TPointF D0(-Radius.X * std::sin(A), Radius.Y * std::cos(A));
    const TPointF D3(-Radius.X * std::sin(B), Radius.Y * std::cos(B));
    Add(TPathPointKind::CurveTo, P0 + D0 * K);
    Add(TPathPointKind::CurveTo, P3 - D3 * K);
    Add(TPathPointKind::CurveTo, P3);
    A = B;
  }
  Changed();
}

void TPathData::Clear() {
  if (FPoints.empty()) return;
  FPoints.clear();
  Changed();
}

TRectF TPathData::GetBounds() const {
  if (FPoints.empty()) return {};
  TRectF R(FPoints[0].Point, FPoints[0].Point);
  for (const TPathPoint& P : FPoints) {
    R.Left = std::min(R.Left, P.Point.X);
    R.Top = std::min(R.Top, P.Point.Y);
    R.Right = std::max(R.Right, P.Point.X);
    R.Bottom = std::max(R.Bottom, P.Point.Y);
  }
  return R;
}

void TPathData::FitToRect(const TRectF& ARect) {
  const TRectF B = GetBounds();
  if (FPoints.empty()) return;
  float Ratio;
  const TRectF Fit = B.FitInto(ARect, Ratio);
  const float S = Ratio > 0 ? 1 / Ratio : 1;
  for (TPathPoint& P : FPoints) P.Point = {Fit.Left + (P.Point.X - B.Left) * S, Fit.Top + (P.Point.Y - B.Top) * S};
  Changed();
}

void TPathData::ApplyMatrix(const TMatrix& M) {
  if (FPoints.empty()) return;
  for (TPathPoint& P : FPoints) P.Point = P.Point * M;
  Changed();
}

void TPathData::Translate(float DX, float DY) { ApplyMatrix(TMatrix::CreateTranslation(DX, DY)); }
void TPathData::Scale(float ScaleX, float ScaleY) { ApplyMatrix(TMatrix::CreateScaling(ScaleX, ScaleY)); }

namespace {
// Appends the cubic from P0 (not appended) through P1, P2 to P3 as points no farther
// than Flatness from the curve, by subdividing until the control points lie within
// Flatness of the chord.
void FlattenCubic(TPolygon& Out, TPointF P0, TPointF P1, TPointF P2, TPointF P3, float Flatness, int Depth = 0) {
  auto DistToChord = [&](const TPointF& P) {
    const float DX = P3.X - P0.X, DY = P3.Y - P0.Y;
    const float L = std::hypot(DX, DY);
    if (L < 1e-6f) return std::hypot(P.X - P0.X, P.Y - P0.Y);
    return std::fabs((P.X - P0.X) * DY - (P.Y - P0.Y) * DX) / L;
  };
  if (Depth >= 16 || std::max(DistToChord(P1), DistToChord(P2)) <= Flatness) {
    Out.push_back(P3);
    return;
  }
  const TPointF A = (P0 + P1) * 0.5f, B = (P1 + P2) * 0.5f, C = (P2 + P3) * 0.5f;
  const TPointF D = (A + B) * 0.5f, E = (B + C) * 0.5f, M = (D + E) * 0.5f;
  FlattenCubic(Out, P0, A, D, M, Flatness, Depth + 1);
  FlattenCubic(Out, M, E, C, P3, Flatness, Depth + 1);
}
}  // namespace

void TPathData::Flatten(float Flatness) {
  if (FPoints.empty()) return;
  std::vector<TPathPoint> Out;
  TPointF Cur;
  for (size_t I = 0; I < FPoints.size(); ++I) {
    const TPathPoint& P = FPoints[I];
    if (P.Kind == TPathPointKind::CurveTo && I + 2 < FPoints.size()) {
      TPolygon Pts;
      FlattenCubic(Pts, Cur, P.Point, FPoints[I + 1].Point, FPoints[I + 2].Point, Flatness);
      for (const TPointF& Q : Pts) Out.push_back({TPathPointKind::LineTo, Q});
      Cur = FPoints[I + 2].Point;
      I += 2;
      continue;
    }
    Out.push_back(P);
    Cur = P.Point;
  }
  FPoints = std::move(Out);
  Changed();
}

TPointF TPathData::FlattenToPolygon(TPolygon& Polygon, float Flatness) const {
  Polygon.clear();
  if (Flatness < 0.05f) Flatness = 0.05f;
  TPointF Start, Cur;
  for (size_t I = 0; I < FPoints.size(); ++I) {
    const TPathPoint& P = FPoints[I];
    switch (P.Kind) {
      case TPathPointKind::MoveTo:
        if (!Polygon.empty() && !Polygon.back().IsSameExactly(PolygonPointBreak)) Polygon.push_back(PolygonPointBreak);
        Polygon.push_back(P.Point);
        Start = Cur = P.Point;
        break;
      case TPathPointKind::LineTo:
        Polygon.push_back(P.Point);
        Cur = P.Point;
        break;
      case TPathPointKind::CurveTo:
        if (I + 2 < FPoints.size()) {
          FlattenCubic(Polygon, Cur, P.Point, FPoints[I + 1].Point, FPoints[I + 2].Point, Flatness);
          Cur = FPoints[I + 2].Point;
          I += 2;
        }
        break;
      case TPathPointKind::Close:
        Polygon.push_back(Start);
        Polygon.push_back(ClosePolygon);
        Cur = Start;
        break;
    }
  }
  bool Any = false;
  TRectF B;
  for (const TPointF& P : Polygon) {
    if (P.IsSameExactly(PolygonPointBreak) || P.IsSameExactly(ClosePolygon)) continue;
    if (!Any) {
      B = TRectF(P, P);
      Any = true;
    }
    B.Left = std::min(B.Left, P.X);
    B.Top = std::min(B.Top, P.Y);
    B.Right = std::max(B.Right, P.X);
    B.Bottom = std::max(B.Bottom, P.Y);
  }
  return Any ? TPointF(B.Width(), B.Height()) : TPointF();
}

String TPathData::Data() const {
  String S;
  auto Num = [](float V) {
    String T = FloatToStr(double(V));
    return T;
  };
  for (size_t I = 0; I < FPoints.size(); ++I) {
    const TPathPoint& P = FPoints[I];
    if (!S.empty()) S += u' ';
    switch (P.Kind) {
      case TPathPointKind::MoveTo:
        S += u"M" + Num(P.Point.X) + u"," + Num(P.Point.Y);
        break;
      case TPathPointKind::LineTo:
        S += u"L" + Num(P.Point.X) + u"," + Num(P.Point.Y);
        break;
      case TPathPointKind::CurveTo:
        if (I + 2 < FPoints.size()) {
          S += u"C" + Num(P.Point.X) + u"," + Num(P.Point.Y) + u" " + Num(FPoints[I + 1].Point.X) + u"," +
               Num(FPoints[I + 1].Point.Y) + u" " + Num(FPoints[I + 2].Point.X) + u"," + Num(FPoints[I + 2].Point.Y);
          I += 2;
        }
        break;
      case TPathPointKind::Close:
        S += u"Z";
        break;
    }
  }
  return S;
}

void TPathData::SetData(const String& Value) {
  FPoints.clear();
  (void)Value;
  Changed();
}


// ---------------------------------------------------------------------------
// TCanvas drawing
// ---------------------------------------------------------------------------

namespace {
bool HasArea(const TRectF& R) { return R.Width() != 0 && R.Height() != 0 && !std::isnan(R.Width() * R.Height()); }
float ClampOpacity(float AOpacity) { return std::min(AOpacity, 1.0f); }
// The brush that fills, or nullptr when nothing would be drawn.
const TBrush* Drawable(const TBrush* ABrush) {
  if (!ABrush) return nullptr;
  const TBrush* B = ABrush->Effective();
  return B && B->Kind() != TBrushKind::None ? B : nullptr;
}
// A stroke brush that strokes; a resource stroke draws with the resolved brush's fill
// and this stroke's geometry.
const TStrokeBrush* DrawableStroke(const TStrokeBrush* ABrush, std::unique_ptr<TStrokeBrush>& Resolved) {
  if (!ABrush || ABrush->Thickness() < 0) return nullptr;
  const TBrush* B = ABrush->Effective();
  if (!B || B->Kind() == TBrushKind::None) return nullptr;
  if (B == ABrush) return ABrush;
  Resolved = std::make_unique<TStrokeBrush>(ABrush->DefaultKind(), ABrush->DefaultColor());
  Resolved->Assign(const_cast<TStrokeBrush*>(ABrush));
  Resolved->TBrush::Assign(const_cast<TBrush*>(B));
  return Resolved.get();
}
}  // namespace

int32_t TCanvas::Width() const { return FBitmap ? FBitmap->Width() : 0; }
int32_t TCanvas::Height() const { return FBitmap ? FBitmap->Height() : 0; }
float TCanvas::Scale() const { return FBitmap ? FBitmap->BitmapScale() : 1; }

void TCanvas::SetFill(const TBrush* Value) { FFill->Assign(const_cast<TBrush*>(Value)); }
void TCanvas::SetStroke(const TStrokeBrush* Value) { FStroke->Assign(const_cast<TStrokeBrush*>(Value)); }
void TCanvas::SetFont(const TFont* Value) { FFont->Assign(const_cast<TFont*>(Value)); }

void TCanvas::Clear(TAlphaColor AColor) { DoClear(AColor); }

void TCanvas::ClearRect(const TRectF& ARect, TAlphaColor AColor) {
  if (!HasArea(ARect)) return;
  DoClearRect(ARect, AColor);
}

void TCanvas::FillRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                       TCornerType ACornerType) {
  FillRect(ARect, XRadius, YRadius, ACorners, AOpacity, FFill.get(), ACornerType);
}

void TCanvas::FillRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                       const TBrush* ABrush, TCornerType ACornerType) {
  const TBrush* B = Drawable(ABrush);
  if (!B || AOpacity <= 0 || !HasArea(ARect)) return;
  if (XRadius > 0 && YRadius > 0 && !ACorners.Empty()) {
    TPathData Path;
    Path.AddRectangle(ARect, XRadius, YRadius, ACorners, ACornerType);
    DoFillPath(Path, ClampOpacity(AOpacity), *B);
    return;
  }
  TRectF R = ARect;
  R.NormalizeRect();
  DoFillRect(R, ClampOpacity(AOpacity), *B);
}

void TCanvas::FillRect(const TRectF& ARect, float AOpacity) { FillRect(ARect, 0, 0, {}, AOpacity, FFill.get()); }

void TCanvas::FillRect(const TRectF& ARect, float AOpacity, const TBrush* ABrush) {
  FillRect(ARect, 0, 0, {}, AOpacity, ABrush);
}

void TCanvas::DrawRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                       TCornerType ACornerType) {
  DrawRect(ARect, XRadius, YRadius, ACorners, AOpacity, FStroke.get(), ACornerType);
}

void TCanvas::DrawRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                       const TStrokeBrush* ABrush, TCornerType ACornerType) {
  std::unique_ptr<TStrokeBrush> Resolved;
  const TStrokeBrush* B = DrawableStroke(ABrush, Resolved);
  if (!B || AOpacity <= 0 || !HasArea(ARect)) return;
  if (XRadius > 0 && YRadius > 0 && !ACorners.Empty()) {
    TPathData Path;
    Path.AddRectangle(ARect, XRadius, YRadius, ACorners, ACornerType);
    DoDrawPath(Path, ClampOpacity(AOpacity), *B);
    return;
  }
  TRectF R = ARect;
  R.NormalizeRect();
  DoDrawRect(R, ClampOpacity(AOpacity), *B);
}

void TCanvas::DrawRect(const TRectF& ARect, float AOpacity) { DrawRect(ARect, 0, 0, {}, AOpacity, FStroke.get()); }

void TCanvas::DrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush* ABrush) {
  DrawRect(ARect, 0, 0, {}, AOpacity, ABrush);
}

void TCanvas::DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners,
                            float AOpacity, const TSides& ASides, TCornerType ACornerType) {
  DrawRectSides(ARect, XRadius, YRadius, ACorners, AOpacity, ASides, FStroke.get(), ACornerType);
}

void TCanvas::DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners,
                            float AOpacity, const TSides& ASides, const TStrokeBrush* ABrush,
                            TCornerType ACornerType) {
  if (ASides == AllSides) {
    DrawRect(ARect, XRadius, YRadius, ACorners, AOpacity, ABrush, ACornerType);
    return;
  }
  std::unique_ptr<TStrokeBrush> Resolved;
  const TStrokeBrush* B = DrawableStroke(ABrush, Resolved);
  if (!B || AOpacity <= 0 || !HasArea(ARect) || ASides.Empty()) return;
  // The closed outline, then only the pieces of the drawn sides: a corner's curve goes
  // with it when both its sides are drawn.
  TPathData Full;
  Full.AddRectangle(ARect, XRadius, YRadius, ACorners, ACornerType);
  TPathData Out;
  TRectF R = ARect;
  R.NormalizeRect();
  auto SideOf = [&](const TPointF& A, const TPointF& Bp) -> int {
    // -1: a corner piece; else the side both points lie on.
    if (SameCoordinate(A.Y, R.Top) && SameCoordinate(Bp.Y, R.Top)) return int(TSide::Top);
    if (SameCoordinate(A.X, R.Right) && SameCoordinate(Bp.X, R.Right)) return int(TSide::Right);
    if (SameCoordinate(A.Y, R.Bottom) && SameCoordinate(Bp.Y, R.Bottom)) return int(TSide::Bottom);
    if (SameCoordinate(A.X, R.Left) && SameCoordinate(Bp.X, R.Left)) return int(TSide::Left);
    return -1;
  };
  auto CornerSides = [&](const TPointF& A, const TPointF& Bp) {
    const TPointF M = (A + Bp) * 0.5f;
    const bool LeftHalf = M.X < (R.Left + R.Right) / 2, TopHalf = M.Y < (R.Top + R.Bottom) / 2;
    return std::pair<TSide, TSide>(TopHalf ? TSide::Top : TSide::Bottom, LeftHalf ? TSide::Left : TSide::Right);
  };
  const auto& P = Full.PointList();
  TPointF Cur = P.empty() ? TPointF() : P[0].Point;
  bool PenDown = false;
  for (size_t I = 1; I < P.size(); ++I) {
    const bool Curve = P[I].Kind == TPathPointKind::CurveTo && I + 2 < P.size();
    const TPointF End = Curve ? P[I + 2].Point : P[I].Point;
    const int S = SideOf(Cur, End);
    bool Draw;
    if (S >= 0) {
      Draw = ASides.Contains(TSide(S));
    } else {
      const auto [V, H] = CornerSides(Cur, End);
      Draw = ASides.Contains(V) && ASides.Contains(H);
    }
    if (Draw) {
      if (!PenDown) Out.MoveTo(Cur);
      PenDown = true;
      if (Curve)
        Out.CurveTo(P[I].Point, P[I + 1].Point, End);
      else
        Out.LineTo(End);
    } else {
      PenDown = false;
    }
    if (Curve) I += 2;
    Cur = End;
  }
  if (!Out.IsEmpty()) DoDrawPath(Out, ClampOpacity(AOpacity), *B);
}

void TCanvas::FillEllipse(const TRectF& ARect, float AOpacity) { FillEllipse(ARect, AOpacity, FFill.get()); }

void TCanvas::FillEllipse(const TRectF& ARect, float AOpacity, const TBrush* ABrush) {
  const TBrush* B = Drawable(ABrush);
  if (!B || AOpacity <= 0 || !HasArea(ARect)) return;
  TRectF R = ARect;
  R.NormalizeRect();
  DoFillEllipse(R, ClampOpacity(AOpacity), *B);
}

void TCanvas::DrawEllipse(const TRectF& ARect, float AOpacity) { DrawEllipse(ARect, AOpacity, FStroke.get()); }

void TCanvas::DrawEllipse(const TRectF& ARect, float AOpacity, const TStrokeBrush* ABrush) {
  std::unique_ptr<TStrokeBrush> Resolved;
  const TStrokeBrush* B = DrawableStroke(ABrush, Resolved);
  if (!B || AOpacity <= 0 || !HasArea(ARect)) return;
  TRectF R = ARect;
  R.NormalizeRect();
  DoDrawEllipse(R, ClampOpacity(AOpacity), *B);
}

void TCanvas::FillArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle,
                      float AOpacity) {
  if (Radius.X == 0 || Radius.Y == 0 || SweepAngle == 0) return;
  TPathData Path;
  Path.MoveTo(Center);
  Path.AddArc(Center, Radius, StartAngle, SweepAngle);
  Path.ClosePath();
  FillPath(&Path, AOpacity);
}

void TCanvas::DrawArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle,
                      float AOpacity) {
  if (Radius.X == 0 || Radius.Y == 0 || SweepAngle == 0) return;
  TPathData Path;
  Path.AddArc(Center, Radius, StartAngle, SweepAngle);
  DrawPath(&Path, AOpacity);
}

void TCanvas::FillPath(const TPathData* APath, float AOpacity) { FillPath(APath, AOpacity, FFill.get()); }

void TCanvas::FillPath(const TPathData* APath, float AOpacity, const TBrush* ABrush) {
  const TBrush* B = Drawable(ABrush);
  if (!B || AOpacity <= 0 || !APath || APath->IsEmpty()) return;
  DoFillPath(*APath, ClampOpacity(AOpacity), *B);
}

void TCanvas::DrawPath(const TPathData* APath, float AOpacity) { DrawPath(APath, AOpacity, FStroke.get()); }

void TCanvas::DrawPath(const TPathData* APath, float AOpacity, const TStrokeBrush* ABrush) {
  std::unique_ptr<TStrokeBrush> Resolved;
  const TStrokeBrush* B = DrawableStroke(ABrush, Resolved);
  if (!B || AOpacity <= 0 || !APath || APath->IsEmpty()) return;
  DoDrawPath(*APath, ClampOpacity(AOpacity), *B);
}

void TCanvas::DrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity) {
  DrawLine(APt1, APt2, AOpacity, FStroke.get());
}

void TCanvas::DrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush* ABrush) {
  std::unique_ptr<TStrokeBrush> Resolved;
  const TStrokeBrush* B = DrawableStroke(ABrush, Resolved);
  if (!B || AOpacity <= 0) return;
  DoDrawLine(APt1, APt2, ClampOpacity(AOpacity), *B);
}

namespace {
// A polygon with markers as a path: each figure starts with a move; a ClosePolygon
// (or, with CloseAll, the end of every figure) closes it.
void PolygonPath(const TPolygon& Points, bool CloseAll, TPathData& Path) {
  bool Start = true, Open = false;
  for (const TPointF& P : Points) {
    if (P.IsSameExactly(PolygonPointBreak)) {
      if (Open && CloseAll) Path.ClosePath();
      Start = true;
      Open = false;
    } else if (P.IsSameExactly(ClosePolygon)) {
      if (Open) Path.ClosePath();
      Start = true;
      Open = false;
    } else if (Start) {
      Path.MoveTo(P);
      Start = false;
      Open = true;
    } else {
      Path.LineTo(P);
    }
  }
  if (Open && CloseAll) Path.ClosePath();
}
}  // namespace

void TCanvas::FillPolygon(const TPolygon& Points, float AOpacity) {
  if (Points.empty()) return;
  TPathData Path;
  PolygonPath(Points, true, Path);
  FillPath(&Path, AOpacity);
}

void TCanvas::DrawPolygon(const TPolygon& Points, float AOpacity) {
  if (Points.empty()) return;
  TPathData Path;
  PolygonPath(Points, false, Path);
  DrawPath(&Path, AOpacity);
}

void TCanvas::DrawBitmap(TBitmap* ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                         bool HighSpeed) {
  if (!ABitmap || AOpacity <= 0 || !HasArea(DstRect) || ABitmap->IsEmpty()) return;
  const TRectF Src = TRectF::Intersect(SrcRect, ABitmap->BoundsF());
  if (Src.IsEmpty()) return;
  // The part of the destination that the clipped source maps to.
  TRectF Dst = DstRect;
  if (!(Src == SrcRect) && SrcRect.Width() != 0 && SrcRect.Height() != 0) {
    const float SX = DstRect.Width() / SrcRect.Width(), SY = DstRect.Height() / SrcRect.Height();
    Dst = TRectF(DstRect.Left + (Src.Left - SrcRect.Left) * SX, DstRect.Top + (Src.Top - SrcRect.Top) * SY,
                 DstRect.Left + (Src.Right - SrcRect.Left) * SX, DstRect.Top + (Src.Bottom - SrcRect.Top) * SY);
  }
  DoDrawBitmap(*ABitmap, Src, Dst, ClampOpacity(AOpacity), HighSpeed);
}

TCanvasSaveState* TCanvas::SaveState() {
  auto S = std::make_unique<TCanvasSaveState>();
  S->Assign(this);
  FSaveStates.push_back(std::move(S));
  return FSaveStates.back().get();
}

void TCanvas::RestoreState(TCanvasSaveState* State) {
  auto It = std::find_if(FSaveStates.begin(), FSaveStates.end(),
                         [State](const std::unique_ptr<TCanvasSaveState>& S) { return S.get() == State; });
  assert(It != FSaveStates.end() && "RestoreState of a state this canvas did not save");
  if (It == FSaveStates.end()) return;
  State->AssignTo(this);
  // States saved after this one are given up with it.
  FSaveStates.erase(It, FSaveStates.end());
}

void TCanvas::SetMatrix(const TMatrix& M) {
  FMatrix = M;
  DoSetMatrix(M);
}

void TCanvas::MultiplyMatrix(const TMatrix& M) { SetMatrix(M * FMatrix); }

void TCanvas::IntersectClipRect(const TRectF& /*ARect*/) {}
void TCanvas::ExcludeClipRect(const TRectF& /*ARect*/) {}

float TCanvas::AlignToPixelHorizontally(float Value) const {
  const float S = Scale() * FMatrix.m11;
  if (S == 0) return Value;
  const float Device = Value * S + FMatrix.m31 * Scale();
  return (std::round(Device) - FMatrix.m31 * Scale()) / S;
}

float TCanvas::AlignToPixelVertically(float Value) const {
  const float S = Scale() * FMatrix.m22;
  if (S == 0) return Value;
  const float Device = Value * S + FMatrix.m32 * Scale();
  return (std::round(Device) - FMatrix.m32 * Scale()) / S;
}

TPointF TCanvas::AlignToPixel(const TPointF& P) const {
  return {AlignToPixelHorizontally(P.X), AlignToPixelVertically(P.Y)};
}

TRectF TCanvas::AlignToPixel(const TRectF& R) const {
  const float SX = Scale() * FMatrix.m11, SY = Scale() * FMatrix.m22;
  const float L = AlignToPixelHorizontally(R.Left), T = AlignToPixelVertically(R.Top);
  const float W = SX != 0 ? std::round(R.Width() * SX) / SX : R.Width();
  const float H = SY != 0 ? std::round(R.Height() * SY) / SY : R.Height();
  return {L, T, L + W, T + H};
}

void TCanvas::DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TPathData Path;
  Path.AddRectangle(ARect, 0, 0, {});
  DoFillPath(Path, AOpacity, ABrush);
}

void TCanvas::DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TPathData Path;
  Path.AddEllipse(ARect);
  DoFillPath(Path, AOpacity, ABrush);
}

void TCanvas::DoDrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush) {
  TPathData Path;
  Path.AddRectangle(ARect, 0, 0, {});
  DoDrawPath(Path, AOpacity, ABrush);
}

void TCanvas::DoDrawEllipse(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush) {
  TPathData Path;
  Path.AddEllipse(ARect);
  DoDrawPath(Path, AOpacity, ABrush);
}

void TCanvas::DoDrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush& ABrush) {
  TPathData Path;
  Path.MoveTo(APt1);
  Path.LineTo(APt2);
  DoDrawPath(Path, AOpacity, ABrush);
}

// ---------------------------------------------------------------------------
// TCanvasSaveState
// ---------------------------------------------------------------------------

TCanvasSaveState::TCanvasSaveState()
    : FFill(std::make_unique<TBrush>(TBrushKind::Solid, TAlphaColors::Black)),
      FStroke(std::make_unique<TStrokeBrush>(TBrushKind::Solid, TAlphaColors::Black)),
      FFont(std::make_unique<TFont>()) {}

TCanvasSaveState::~TCanvasSaveState() = default;

void TCanvasSaveState::Assign(TPersistent* Source) {
  if (auto* C = dynamic_cast<TCanvas*>(Source)) {
    FMatrix = C->FMatrix;
    FFill->Assign(C->FFill.get());
    FStroke->Assign(C->FStroke.get());
    FFont->Assign(C->FFont.get());
    FClip = C->DoSaveClip();
    FAssigned = true;
    return;
  }
  if (auto* S = dynamic_cast<TCanvasSaveState*>(Source)) {
    FMatrix = S->FMatrix;
    FFill->Assign(S->FFill.get());
    FStroke->Assign(S->FStroke.get());
    FFont->Assign(S->FFont.get());
    FClip = S->FClip;
    FAssigned = S->FAssigned;
    return;
  }
  TPersistent::Assign(Source);
}

void TCanvasSaveState::AssignTo(TPersistent* Dest) {
  if (auto* C = dynamic_cast<TCanvas*>(Dest)) {
    C->SetMatrix(FMatrix);
    C->FFill->Assign(FFill.get());
    C->FStroke->Assign(FStroke.get());
    C->FFont->Assign(FFont.get());
    C->DoRestoreClip(FClip);
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void RegisterFmxGraphicsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxTypesClasses();
  RegisterClass<TBrushObject>(u"TBrushObject");
  RegisterClass<TBitmap>(u"TBitmap");
}
