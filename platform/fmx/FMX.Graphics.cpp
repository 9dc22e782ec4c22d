/*
 * Holds the drawing data and the canvas front end: bitmaps, brushes, fonts, vector paths and the
 * calls that draw with them. Bitmaps share a pixel record until one is mapped for writing, which
 * makes a private copy, and Unmap announces the change. Changes to a brush's parts climb through
 * handlers to the brush, which can gather them into one event. A draw call resolves its brush,
 * drops what would leave no mark and hands the rest to a Do method, whose shape defaults end in
 * DoFillPath or DoDrawPath. Paths store a curve as three consecutive CurveTo points.
 */
#include "FMX.Graphics.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "FMX.Codecs.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

// ---------------------------------------------------------------------------
// Canvas classes
// ---------------------------------------------------------------------------

namespace {
// The slot is a static inside a function, so it exists as soon as another static initialiser asks
// for it. Until SetDefaultCanvas runs, it holds nullptr and MaxBitmapSize uses its fallback.
std::atomic<TCanvasClass>& DefaultCanvasSlot() {
  static std::atomic<TCanvasClass> Slot{nullptr};
  return Slot;
}
// Rows of BytesPerLine bytes from S to D (same size and format).
void CopyRows(const TBitmapData& D, const TBitmapData& S) {
  // N counts the bytes of the pixels and not the pitch, so padding at the end of a row stays
  // untouched and the two sides may have different pitches.
  const size_t N = size_t(S.Width()) * size_t(S.BytesPerPixel());
  for (int32_t Y = 0; Y < S.Height() && Y < D.Height(); ++Y) std::memcpy(D.GetScanline(Y), S.GetScanline(Y), N);
}

// Multiplies the colour channels by alpha, since the pixels are held premultiplied. M divides by
// 255 with rounding and without a division: for 0x80FF0000, A is 128, T is 255 * 128 + 128 =
// 32768, and (32768 + 128) >> 8 gives 128, so the pixel is 0x80800000.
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
  // The slot is read once into C: a second read could find another class, or nullptr, between the
  // test and the use. A missing class or a limit of 0 or less gives 16384, so callers get a
  // positive limit.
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

// Scenes nest by counting. The first BeginScene starts the real one, and when DoBeginScene
// refuses, the count stays 0, so the caller must not call EndScene after a false.
bool TCanvas::BeginScene() {
  if (FBeginSceneCount == 0 && !DoBeginScene()) return false;
  ++FBeginSceneCount;
  return true;
}

// An EndScene without an open scene is ignored. The count is already 0 while DoEndScene runs, so a
// Flush made from there does nothing.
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
  // The block is allocated without being zeroed because memcpy fills its N bytes at once. A record
  // without pixels yields a clone without pixels.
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
  // The canvas was made for this bitmap, so it is destroyed first, while the pixel record and the
  // lock still exist.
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

bool TBitmap::SizeAllowed(int32_t AWidth, int32_t AHeight) noexcept {
  // The product is taken in 64 bits: 65536 x 65536 is 4294967296, which would wrap to 0 in 32 bits
  // and pass. Negative sides count as 0, as SetSize treats them.
  return int64_t(std::max(AWidth, 0)) * std::max(AHeight, 0) <= TBitmapCodecManager::MaxPixels;
}

// A new size drops the old pixels and starts with zeroed ones, that is, fully transparent. The
// same size keeps the pixels and sends no OnChange. The size check comes before the record is
// touched, so a throw leaves the bitmap as it was. Width and Height take FLock again, so the lock
// has to be recursive.
void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  std::lock_guard L(FLock);
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == Width() && AHeight == Height()) return;
  if (!SizeAllowed(AWidth, AHeight))
    throw EArgumentOutOfRangeException(Format(u"Bitmap size too big (%dx%d)", {AWidth, AHeight}));
  // The canvas class lives in the record, so it is read before the record is replaced and carried
  // to the new one. Sizing to 0 drops the record and the class with it.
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

// The canvas is made on first use, owned by the bitmap and reused while the canvas class stays the
// same. When the class has changed, the old canvas is destroyed, which invalidates pointers handed
// out earlier. The result is nullptr without a class or when the class has no CreateFromBitmap.
TCanvas* TBitmap::Canvas() {
  std::lock_guard L(FLock);
  const TCanvasClass Class = CanvasClass();
  if (FCanvas && FCanvas->CanvasClass() == Class) return FCanvas.get();
  FCanvas.reset();
  if (Class && Class->CreateFromBitmap) FCanvas = Class->CreateFromBitmap(*this);
  return FCanvas.get();
}

// Gives direct access to the pixels until Unmap and returns false for a bitmap without pixels. A
// successful Map needs its Unmap: that releases the record and, after write access, reports the
// change.
bool TBitmap::Map(TMapAccess Access, TBitmapData& Data) {
  std::lock_guard L(FLock);
  if (!FImage || !FImage->Bits) return false;
  // What the canvas holds back belongs in the pixels handed out.
  if (FCanvas) FCanvas->Flush();
  // Must come before Bits is read below: it may swap FImage for a private clone, and a pointer
  // taken earlier would write into pixels that other bitmaps show.
  if (Access != TMapAccess::Read) CreateNewReference();
  Data = TBitmapData(FImage->Width, FImage->Height, FImage->PixelFormat, Access);
  Data.Data = FImage->Bits.get();
  Data.Pitch = FImage->Pitch();
  // The extra reference keeps the record alive while it is mapped, even if the bitmap is resized
  // or reassigned meanwhile. It also raises the use count, so a later mapping for writing works on
  // a clone and leaves this one's pixels alone.
  FMapped.push_back(FImage);
  return true;
}

// Finds the mapping by its pixel pointer, so Data.Data must be the one Map returned. Unknown data
// is ignored. Two read mappings of one record have two entries, and one entry goes per call. Read
// access sends no OnChange.
void TBitmap::Unmap(TBitmapData& Data) {
  std::lock_guard L(FLock);
  auto It = std::find_if(FMapped.begin(), FMapped.end(),
                         [&](const std::shared_ptr<TBitmapImage>& I) { return I->Bits.get() == Data.Data; });
  if (It == FMapped.end()) return;
  FMapped.erase(It);
  if (Data.MapAccess() != TMapAccess::Read) BitmapChanged();
}

// Copies pixel by pixel instead of sharing the record, so this bitmap keeps its own canvas class.
// Assign uses it when the two classes differ. An empty source leaves this bitmap empty, because
// SetSize(0, 0) has run before Map answers false.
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
  // Assigning nullptr empties the bitmap.
  if (!Source) {
    SetSize(0, 0);
    return;
  }
  if (Source == this) return;
  if (auto* B = dynamic_cast<TBitmap*>(Source)) {
    std::scoped_lock L(B->FLock, FLock);
    // A record names its canvas class, so sharing it would move this bitmap to the source's class.
    // Bitmaps of different classes therefore copy pixels, and those of the same class share the
    // record below.
    if (B->CanvasClass() != CanvasClass()) {
      CopyPixelsFrom(*B);
      return;
    }
    // Costs no pixel copy: both bitmaps now point at one record, and the first one mapped for
    // writing clones it in CreateNewReference.
    FImage = B->FImage;
    FBitmapScale = B->FBitmapScale;
    BitmapChanged();
    return;
  }
  // A surface is not a pixel record, so its rows are copied into a mapping of this bitmap. The
  // bitmap takes the surface's size first.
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

// The opposite direction of Assign for a surface: the surface gets this bitmap's size and a copy
// of its rows. Read access is enough here, so a shared record is not cloned and no OnChange is
// sent.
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

// Gives up canvas and pixels together. OnChange is sent just when there were pixels to lose.
void TBitmap::FreeHandle() {
  std::lock_guard L(FLock);
  FCanvas.reset();
  if (!FImage) return;
  FImage.reset();
  BitmapChanged();
}

// Takes over the surface's pixel buffer without copying it. Width and Height are read before
// Release, which gives the buffer away. A surface without area empties the bitmap.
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

// The rectangle is cut to the bitmap first, so parts outside are allowed and an empty rest returns
// without a change. It overwrites the pixels, alpha included, and does not blend. The colour is
// premultiplied once, then stored as four bytes per pixel.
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

// The lock is held just to read the size limit. Decoding runs on a local surface without it, so
// other threads can use the bitmap meanwhile, and a failed load throws before the old picture is
// touched.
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
  // The limit is that of the bitmap's own canvas class when it states one, else the manager's. As
  // with streams, a failure leaves the present picture in place, and the file name goes into the
  // message.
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
  // The picture is encoded in memory before the file is opened with fmCreate, so an unknown
  // extension or a failed encoding that returns no bytes leaves an existing file as it was.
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

// Shares the record handed in and does not copy it. OnChange follows even when it is the record
// the bitmap already had.
void TBitmap::ReplaceImage(std::shared_ptr<TBitmapImage> AImage) {
  std::lock_guard L(FLock);
  FImage = std::move(AImage);
  BitmapChanged();
}

// The callers in this class hold FLock here, so OnChange runs under the lock. The handler may read
// the bitmap on the same thread, but must not wait for another thread that needs this bitmap.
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

// The update bracket joins the new item and its two property changes into one report, so listeners
// do not see a stop with its default colour or offset.
TGradientPoint* TGradientPoints::AddPoint(TAlphaColor AColor, float AOffset) {
  BeginUpdate();
  auto* P = static_cast<TGradientPoint*>(Add());
  P->SetColor(AColor);
  P->SetOffset(AOffset);
  EndUpdate();
  return P;
}

// The step from the stops to the gradient: a change in the collection becomes the gradient's own
// Change, which the owning brush listens to.
void TGradientPoints::Update(TCollectionItem* /*Item*/) {
  if (auto* G = dynamic_cast<TGradient*>(FOwner)) G->Change();
}

TGradient::TGradient()
    : FPoints(std::make_unique<TGradientPoints>(this)),
      FStartPosition(std::make_unique<TPosition>(TPointF(0, 0))),
      FStopPosition(std::make_unique<TPosition>(TPointF(0, 1))) {
  // The default gradient runs from black at offset 0 to white at offset 1, from (0, 0) to (0, 1).
  // The position handlers are attached after the stops are in place.
  FPoints->BeginUpdate();
  FPoints->AddPoint(TAlphaColors::Black, 0);
  FPoints->AddPoint(TAlphaColors::White, 1);
  FPoints->EndUpdate();
  FStartPosition->OnChange = [this](TObject*) { Change(); };
  FStopPosition->OnChange = [this](TObject*) { Change(); };
}

TGradient::~TGradient() {
  // The handlers capture this, so they are cut before the parts go. OnChanged is cleared before
  // the stops are destroyed, because removing them may report a change through Update to this
  // half-destroyed gradient.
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
  // A copy of an equal gradient keeps the stops it has: the canvas copies its brushes
  // into every saved state and back, nearly always the same two-stop gradient, and
  // rebuilding the stop collection each time was most of the cost of saving a state.
  // OnChanged still fires once, as for any copy.
  if (!Equal(*G)) {
    // The handler is put aside while the parts are copied, since the style, the stops and the two
    // positions would otherwise report one by one. The Change after the block then reports once.
    TNotifyEvent Saved = std::move(OnChanged);
    OnChanged = nullptr;
    FStyle = G->FStyle;
    FPoints->Assign(G->FPoints.get());
    FStartPosition->SetPoint(G->FStartPosition->Point());
    FStopPosition->SetPoint(G->FStopPosition->Point());
    OnChanged = std::move(Saved);
  }
  Change();
}

// Compares stop by stop in collection order, so two gradients with the same stops in another order
// count as different.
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

// Offsets outside 0 to 1 take the nearer end, and a gradient without stops gives 0. With stops at
// 0.25 and 0.75, an offset of 0.1 has none below and takes the first colour, while 0.5 mixes both
// at (0.5 - 0.25) / 0.5 = 0.5.
TAlphaColor TGradient::InterpolateColor(float Offset) const {
  const int32_t N = FPoints->Count();
  if (N == 0) return 0;
  Offset = std::clamp(Offset, 0.0f, 1.0f);
  // The nearest stops at or below and at or above Offset, whatever their order.
  const TGradientPoint* Below = nullptr;
  const TGradientPoint* Above = nullptr;
  for (int32_t I = 0; I < N; ++I) {
    const TGradientPoint* P = FPoints->Points(I);
    // The two tests break ties differently on purpose of hard edges: >= takes the last of several
    // stops at one offset as Below, < keeps the first as Above. With two stops at 0.5, the stretch
    // before 0.5 runs towards the first and the stretch after it starts from the second.
    if (P->Offset() <= Offset && (!Below || P->Offset() >= Below->Offset())) Below = P;
    if (P->Offset() >= Offset && (!Above || P->Offset() < Above->Offset())) Above = P;
  }
  if (!Below) return Above->Color();
  if (!Above) return Below->Color();
  const float Span = Above->Offset() - Below->Offset();
  // Offset lies exactly on a stop, so Below and Above share the same offset. Returning here avoids
  // a division by 0.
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

// Copies the point and keeps the gradient's own position object, whose handler reports the change.
// A nullptr is ignored.
void TGradient::SetStartPosition(TPosition* Value) {
  if (Value) FStartPosition->SetPoint(Value->Point());
}

void TGradient::SetStopPosition(TPosition* Value) {
  if (Value) FStopPosition->SetPoint(Value->Point());
}

// Color is the first stop and Color1 the last one in collection order, whatever their offsets.
// They let a two-colour gradient be used without touching the stop list. Missing stops read as 0.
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
  // With no stops, a black one at 0 comes first, so that Value becomes the second stop and Color1
  // reads it back.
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
  // Drawing into the bitmap or loading it thereby counts as a change of the brush that owns this
  // object.
  FBitmap->OnChange = [this](TBitmap&) { Change(); };
}

TBrushBitmap::~TBrushBitmap() { FBitmap->OnChange = nullptr; }

void TBrushBitmap::Assign(TPersistent* Source) {
  auto* B = dynamic_cast<TBrushBitmap*>(Source);
  if (!B) {
    TPersistent::Assign(Source);
    return;
  }
  // Copying the bitmap would report through the handler above, so OnChanged is set aside and a
  // single Change follows at the end.
  TNotifyEvent Saved = std::move(OnChanged);
  OnChanged = nullptr;
  FWrapMode = B->FWrapMode;
  FBitmap->Assign(B->FBitmap.get());
  OnChanged = std::move(Saved);
  Change();
}

// Assigns into the owned bitmap, and the caller keeps Value. A nullptr empties the bitmap.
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

TStyleResourceLookup GetStyleResourceLookup() { return StyleResourceLookupSlot(); }

// Answers nullptr while no lookup is installed, which a resource brush turns into drawing nothing.
TFmxObject* LookupStyleResource(const String& AStyleLookup) {
  const TStyleResourceLookup& L = StyleResourceLookupSlot();
  return L ? L(AStyleLookup) : nullptr;
}

// Copies the name and not the brush it stands for. SetStyleLookup reports just when the name
// differs.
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

// The name is looked up at each call and the result is not kept, so a changed style takes effect
// at the next paint. The result is nullptr for an empty name, for an unknown one and for an object
// that is not a TBrushObject.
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
  // The gradient, bitmap and resource exist for the whole life of the brush, whatever its kind.
  // Their changes are passed on even when the current kind does not use them.
  FGradient->OnChanged = [this](TObject*) { Changed(); };
  FBitmap->OnChanged = [this](TObject*) { Changed(); };
  FResource->OnChanged = [this](TObject*) { Changed(); };
}

TBrush::~TBrush() {
  FGradient->OnChanged = nullptr;
  FBitmap->OnChanged = nullptr;
  FResource->OnChanged = nullptr;
}

// Copies all parts, not just the one the kind uses, so a later change of kind finds the source's
// settings. A stroke brush as the source gives its fill part here. Assigning a brush to itself
// does nothing.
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
  // Forces one OnChanged at EndChange even when the copied values were equal.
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

// Resolves a resource brush by a single step and leaves other kinds as they are. The result is not
// owned by the caller and may be nullptr.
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
  // BeginChange and EndChange have to pair, and nested pairs report at the outermost end. The
  // pending mark is cleared before the handler runs, so a change made inside the handler is
  // reported on its own.
  assert(FChanging > 0 && "EndChange without BeginChange");
  if (--FChanging > 0 || !FPendingChange) return;
  FPendingChange = false;
  DoChanged();
}

void TBrush::Changed() {
  // Inside a BeginChange bracket the change is just noted, and EndChange sends it.
  if (FChanging > 0) {
    FPendingChange = true;
    return;
  }
  DoChanged();
}

TStrokeBrush::TStrokeBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor) : TBrush(ADefaultKind, ADefaultColor) {}

void TStrokeBrush::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TStrokeBrush*>(Source);
  // A plain brush is a valid source: its fill is copied and thickness, cap, join and dash stay as
  // they are. DrawableStroke counts on these two parts being separate.
  if (!S) {
    TBrush::Assign(Source);
    return;
  }
  if (S == this) return;
  BeginChange();
  // The surrounding bracket keeps the EndChange inside TBrush::Assign from reporting, so listeners
  // are told once, after the geometry has been copied too.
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

// The lists alternate between a dash and a gap: DashDot is a dash of 3, a gap of 1, a dash of 1
// and a gap of 1. Solid has no pattern, and neither has Custom, whose list comes from
// SetCustomDash.
TDashArray TStrokeBrush::StdDash(TStrokeDash Dash) {
  switch (Dash) {
    case TStrokeDash::Dash: return {3, 1};
    case TStrokeDash::Dot: return {1, 1};
    case TStrokeDash::DashDot: return {3, 1, 1, 1};
    case TStrokeDash::DashDotDot: return {3, 1, 1, 1, 1, 1};
    case TStrokeDash::Solid:
    case TStrokeDash::Custom: break;
  }
  return {};
}

void TStrokeBrush::SetDash(TStrokeDash Value) {
  if (FDash == Value) return;
  FDash = Value;
  // Switching to Custom keeps the present list and offset, so a standard pattern can serve as a
  // starting point. The other styles replace both.
  if (Value != TStrokeDash::Custom) {
    FDashArray = StdDash(Value);
    FDashOffset = 0;
  }
  Changed();
}

// Does not compare with the old pattern, so a call with the same values still reports a change.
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
  // An equal font is left alone without a report. Otherwise the three values are set directly,
  // which gives one change instead of up to three.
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
  // A font change counts as one that affects the layout, hence true, unlike a change of the text
  // colour.
  FFont->OnChanged = [this](TObject*) { Change(true); };
}

TTextSettings::~TTextSettings() { FFont->OnChanged = nullptr; }

// Works through the setters inside an update bracket, so copying equal settings reports nothing
// and a copy with several differences reports once.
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
  // Nested updates report at the outermost end, and just when something changed in between. A call
  // without BeginUpdate returns before the count could fall below 0.
  if (FUpdateCount <= 0 || --FUpdateCount > 0) return;
  if (FIsChanged) DoChanged();
}

// AAdjust marks changes that can move or resize the text, such as the font, alignment, wrapping or
// trimming. The flag collects over an update bracket: one such change among several is enough.
void TTextSettings::Change(bool AAdjust) {
  FIsChanged = true;
  if (AAdjust) FIsAdjustChanged = true;
  if (FUpdateCount == 0) DoChanged();
}

void TTextSettings::DoChanged() {
  // The flags are cleared after the handler, not before it, so that during OnChanged they still
  // tell what kind of change it was.
  if (OnChanged) OnChanged(this);
  FIsChanged = false;
  FIsAdjustChanged = false;
}

void TTextSettings::SetFontColor(TAlphaColor Value) {
  if (FFontColor == Value) return;
  FFontColor = Value;
  // The colour alone does not move text, so the layout mark stays unset.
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

// Appends without reporting. The public methods add their points first and then call Changed once.
void TPathData::Add(TPathPointKind Kind, const TPointF& P) { FPoints.push_back({Kind, P}); }

void TPathData::Changed() {
  if (OnChanged) OnChanged(this);
}

TPointF TPathData::CurrentPoint() const { return LastPoint(); }

TPointF TPathData::LastPoint() const {
  if (FPoints.empty()) return {};
  // After a Close the pen is back at the start of the closed figure, so the search goes back to
  // the last MoveTo. An empty path answers (0, 0), which makes relative calls start there.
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
  // A figure has to start with a MoveTo, so a line on an empty path starts at (0, 0).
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
  // Three CurveTo entries in a row stand for one curve: first control point, second control point,
  // end. Code that reads the list takes them three at a time, so an entry must not be inserted or
  // removed singly.
  Add(TPathPointKind::CurveTo, ControlPoint1);
  Add(TPathPointKind::CurveTo, ControlPoint2);
  Add(TPathPointKind::CurveTo, EndPoint);
  Changed();
}

void TPathData::CurveToRel(const TPointF& ControlPoint1, const TPointF& ControlPoint2, const TPointF& EndPoint) {
  // The start point is read once, before CurveTo adds anything: the three offsets all count from
  // the start of the curve.
  const TPointF C = CurrentPoint();
  CurveTo(C + ControlPoint1, C + ControlPoint2, C + EndPoint);
}

// The first control point mirrors the previous curve's second one, which sits two from the end of
// the list, so that the joint is smooth. After a curve with control (8, 3) and end (10, 0) it is
// (12, -3). Without a preceding curve it is the current point.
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

// Stores a quadratic curve as the cubic of the same shape, with controls two thirds of the way to
// the quadratic one. From (0, 0) over (3, 3) to (6, 0) the controls become (2, 2) and (4, 2).
void TPathData::QuadCurveTo(const TPointF& ControlPoint, const TPointF& EndPoint) {
  const TPointF C = CurrentPoint();
  CurveTo(C + (ControlPoint - C) * (2.0f / 3), EndPoint + (ControlPoint - EndPoint) * (2.0f / 3), EndPoint);
}

void TPathData::ClosePath() {
  // An empty path or a figure already closed stays as it is, without a change event.
  if (FPoints.empty() || FPoints.back().Kind == TPathPointKind::Close) return;
  TPointF Start;
  for (size_t I = FPoints.size(); I-- > 0;)
    if (FPoints[I].Kind == TPathPointKind::MoveTo) {
      Start = FPoints[I].Point;
      break;
    }
  // The Close entry carries the start of its figure, so code that steps through the points ends up
  // where the pen really is. Flatten and DrawRectSides use it as the end of the closing line.
  Add(TPathPointKind::Close, Start);
  Changed();
}

void TPathData::AddPath(const TPathData* APath) {
  if (!APath || APath->IsEmpty()) return;
  const std::vector<TPathPoint> Other = APath->FPoints;  // APath may be this path
  FPoints.insert(FPoints.end(), Other.begin(), Other.end());
  Changed();
}

// Builds one closed figure from the left side over the top, right and bottom. A corner is shaped
// when it is in ACorners and both radii are above 0, and is otherwise square. Radii are limited to
// half the side, so opposite corners can meet but not overlap.
void TPathData::AddRectangle(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners,
                             TCornerType ACornerType) {
  TRectF R = ARect;
  // Has to come before the clamps: a negative width would put their upper limit below the lower
  // one, which std::clamp does not allow.
  R.NormalizeRect();
  const float RX = std::clamp(XRadius, 0.0f, R.Width() / 2), RY = std::clamp(YRadius, 0.0f, R.Height() / 2);
  const bool Shaped = RX > 0 && RY > 0;
  auto Has = [&](TCorner C) { return Shaped && ACorners.Contains(C); };
  // One corner: from the point on the incoming side to the point on the outgoing side;
  // Corner is the rectangle's corner, In the point a radius in along both sides.
  auto Corner = [&](const TPointF& From, const TPointF& To, const TPointF& CornerPt) {
    // For the top-left corner of a rectangle at (0, 0) with radii of 10, From is (0, 10), To is
    // (10, 0) and In is (10, 10). Round bends towards the corner point, InnerRound towards In,
    // Bevel cuts straight across and InnerLine makes a square notch through In.
    const TPointF In(From.X + To.X - CornerPt.X, From.Y + To.Y - CornerPt.Y);
    switch (ACornerType) {
      case TCornerType::Round:
        FPoints.push_back({TPathPointKind::CurveTo, From + (CornerPt - From) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To + (CornerPt - To) * kQuarterArc});
        FPoints.push_back({TPathPointKind::CurveTo, To});
        break;
      case TCornerType::Bevel: FPoints.push_back({TPathPointKind::LineTo, To}); break;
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
  // With a shaped first corner the figure starts a radius below it, where the corner's curve
  // begins, and the closing line along the left side ends there.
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
  // The point given here is just a placeholder, as the entry must exist before it can be corrected
  // below.
  Add(TPathPointKind::Close, FPoints[FPoints.size() - 1].Point);
  // The close element carries the figure's start.
  for (size_t I = FPoints.size(); I-- > 0;)
    if (FPoints[I].Kind == TPathPointKind::MoveTo) {
      FPoints.back().Point = FPoints[I].Point;
      break;
    }
  Changed();
}

// Four quarter curves starting at the rightmost point and going through the bottom, left and top,
// with Y pointing down. The control points stay within ARect, so GetBounds of the ellipse is the
// rectangle itself.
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

// Angles are in degrees, counted from the positive X axis and growing towards positive Y. A
// negative sweep runs the other way: Step and K turn negative together, which also turns the
// control points round. A sweep of 0 adds nothing.
void TPathData::AddArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle) {
  if (SweepAngle == 0) return;
  // One cubic covers at most about 90 degrees, beyond which the error grows quickly: 90 gives 1
  // piece, 100 gives 2, 360 gives 4. The small subtraction keeps a sweep that rounding has pushed
  // just over 90 from needing a second piece.
  const int32_t Segments = std::max(1, int32_t(std::ceil(std::fabs(SweepAngle) / 90 - 1e-4f)));
  const float Step = SweepAngle / float(Segments) * kDegToRad;
  // The control distance for a piece of Step radians, as a factor on the tangent. For 90 degrees
  // it is 4/3 * tan(22.5°), about 0.5523, the same value as kQuarterArc.
  const float K = 4.0f / 3 * std::tan(Step / 4);
  float A = StartAngle * kDegToRad;
  auto At = [&](float Angle) {
    return TPointF(Center.X + Radius.X * std::cos(Angle), Center.Y + Radius.Y * std::sin(Angle));
  };
  const TPointF First = At(A);
  // An open figure is joined to the arc by a line, which is how FillArc gets the edge from the
  // centre. An empty path or a closed figure starts a new one.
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

// Takes the list as it is, without checking it. The caller has to supply curves as triples and
// start figures with a MoveTo.
void TPathData::SetPointList(std::vector<TPathPoint> Points) {
  FPoints = std::move(Points);
  Changed();
}

// Takes in the control points of curves as well, so the box can be larger than the drawn shape.
// The curve (0, 0), (0, 10), (10, 10), (10, 0) reaches Y = 7.5, but the box goes to 10.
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
  // FitInto reports how many times larger the path is than its fitted place, so the scale is the
  // inverse. The same scale serves both axes and keeps the proportions. A ratio that is not
  // positive leaves the size unchanged.
  const float S = Ratio > 0 ? 1 / Ratio : 1;
  for (TPathPoint& P : FPoints) P.Point = {Fit.Left + (P.Point.X - B.Left) * S, Fit.Top + (P.Point.Y - B.Top) * S};
  Changed();
}

// Moves the control points and the points of Close entries too. That keeps a closing point equal
// to the start of its figure.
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
    // When the ends coincide, as in a loop, there is no chord to measure from. The distance to the
    // shared point is used, so the loop is still divided and not taken for a dot.
    if (L < 1e-6f) return std::hypot(P.X - P0.X, P.Y - P0.Y);
    return std::fabs((P.X - P0.X) * DY - (P.Y - P0.Y) * DX) / L;
  };
  // The depth limit ends the recursion for a flatness that cannot be reached, for example with
  // huge coordinates. P0 is left out because the caller has already emitted it.
  if (Depth >= 16 || std::max(DistToChord(P1), DistToChord(P2)) <= Flatness) {
    Out.push_back(P3);
    return;
  }
  // Splits the curve at its middle by repeated halving. For (0, 0), (0, 10), (10, 10), (10, 0) the
  // points are A (0, 5), C (10, 5), D (2.5, 7.5), E (7.5, 7.5) and M (5, 7.5). The first half is
  // done before the second, so the points come out in drawing order.
  const TPointF A = (P0 + P1) * 0.5f, B = (P1 + P2) * 0.5f, C = (P2 + P3) * 0.5f;
  const TPointF D = (A + B) * 0.5f, E = (B + C) * 0.5f, M = (D + E) * 0.5f;
  FlattenCubic(Out, P0, A, D, M, Flatness, Depth + 1);
  FlattenCubic(Out, M, E, C, P3, Flatness, Depth + 1);
}
}  // namespace

// Replaces curves by lines in place and keeps moves, lines and closes. Cur follows the pen, as a
// curve's start is not stored with the curve.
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
      // Skips the other two entries of the triple, and the loop's own step skips the first.
      I += 2;
      continue;
    }
    Out.push_back(P);
    Cur = P.Point;
  }
  FPoints = std::move(Out);
  Changed();
}

// Turns the path into one point list with markers between figures and returns the width and height
// of the box around the points. A 10 x 5 rectangle gives its four corners, the start again and
// ClosePolygon, six entries, and the result (10, 5).
TPointF TPathData::FlattenToPolygon(TPolygon& Polygon, float Flatness) const {
  Polygon.clear();
  // A lower bound on the flatness limits the number of points for values near 0 or below.
  if (Flatness < 0.05f) Flatness = 0.05f;
  TPointF Start, Cur;
  for (size_t I = 0; I < FPoints.size(); ++I) {
    const TPathPoint& P = FPoints[I];
    switch (P.Kind) {
      case TPathPointKind::MoveTo:
        // Separates this figure from the previous one. The first figure gets no break before it,
        // and two breaks do not follow each other.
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
        // The start is repeated before the marker, so code that just joins the points also draws
        // the closing side.
        Polygon.push_back(Start);
        Polygon.push_back(ClosePolygon);
        Cur = Start;
        break;
    }
  }
  bool Any = false;
  TRectF B;
  for (const TPointF& P : Polygon) {
    // The markers are special point values and not places, so they must stay out of the box.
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

namespace {
// The shortest text that reads back as the same float.
String PathNumber(float V) {
  if (V == 0) V = 0;  // no "-0"
  char Buf[32];
  // std::to_chars ignores the locale, so the decimal sign is a point in every language setting and
  // the path text can be read back anywhere.
  const auto R = std::to_chars(Buf, Buf + sizeof(Buf), V);
  return String(Buf, R.ptr);
}

String PathPoint(const TPointF& P) { return PathNumber(P.X) + u"," + PathNumber(P.Y); }

// Reads SVG path text into points; false on text that is not a path.
class TPathTextReader {
 public:
  // Keeps a reference to the text and no copy, so the string has to outlive the reader.
  explicit TPathTextReader(const String& S) : FText(S) {}

  // Walks the text command by command. A command letter stays in force for the numbers that follow
  // it, so "M0,0 L5,0 5,5" draws two lines. Empty text is a valid, empty path. On false, Path may
  // already hold the part read so far.
  bool Read(TPathData& Path) {
    SkipSeparators();
    if (AtEnd()) return true;
    char16_t Cmd = 0;
    while (true) {
      SkipSeparators();
      if (AtEnd()) return true;
      const char16_t C = FText[FPos];
      if (IsCommand(C)) {
        Cmd = C;
        ++FPos;
        if (Cmd == u'Z' || Cmd == u'z') {
          Path.ClosePath();
          FLastCubic = FLastQuad = false;
          // Drawing goes on from the start of the closed figure, and relative commands after the
          // close count from there.
          FCurrent = Path.LastPoint();
          continue;
        }
      } else if (Cmd == 0 || Cmd == u'Z' || Cmd == u'z') {
        return false;  // numbers without a command
      }
      // The first command has to be a move, else there is no start point to draw from.
      if (!FStarted && Cmd != u'M' && Cmd != u'm') return false;
      if (!Segment(Path, Cmd)) return false;
      // Pairs after a move are lines.
      if (Cmd == u'M') Cmd = u'L';
      if (Cmd == u'm') Cmd = u'l';
    }
  }

 private:
  static bool IsCommand(char16_t C) {
    switch (C) {
      case u'M':
      case u'm':
      case u'L':
      case u'l':
      case u'H':
      case u'h':
      case u'V':
      case u'v':
      case u'C':
      case u'c':
      case u'S':
      case u's':
      case u'Q':
      case u'q':
      case u'T':
      case u't':
      case u'A':
      case u'a':
      case u'Z':
      case u'z': return true;
      default: return false;
    }
  }
  bool AtEnd() const { return FPos >= FText.size(); }
  void SkipSeparators() {
    while (!AtEnd() && (FText[FPos] == u' ' || FText[FPos] == u',' || FText[FPos] == u'\t' || FText[FPos] == u'\n' ||
                        FText[FPos] == u'\r'))
      ++FPos;
  }
  // Reads one number and moves FPos just on success. Separators are optional where the text is
  // clear without them: "10-5" is 10 and -5, and "1.5.5" is 1.5 and .5, because a second point
  // cannot belong to the same number.
  bool Number(float& V) {
    SkipSeparators();
    std::string N;
    size_t P = FPos;
    auto Digits = [&] {
      const size_t Before = N.size();
      while (P < FText.size() && FText[P] >= u'0' && FText[P] <= u'9') N += char(FText[P++]);
      return N.size() > Before;
    };
    if (P < FText.size() && (FText[P] == u'+' || FText[P] == u'-')) N += char(FText[P++]);
    bool Any = Digits();
    if (P < FText.size() && FText[P] == u'.') {
      N += char(FText[P++]);
      Any = Digits() || Any;
    }
    if (!Any) return false;
    if (P < FText.size() && (FText[P] == u'e' || FText[P] == u'E')) {
      // The exponent is read ahead with Q and taken over just when digits follow the e. Otherwise
      // P stays before the e, and the letter is left for the next step to judge.
      size_t Q = P + 1;
      std::string E = "e";
      if (Q < FText.size() && (FText[Q] == u'+' || FText[Q] == u'-')) E += char(FText[Q++]);
      const size_t Start = E.size();
      while (Q < FText.size() && FText[Q] >= u'0' && FText[Q] <= u'9') E += char(FText[Q++]);
      if (E.size() > Start) {
        N += E;
        P = Q;
      }
    }
    double D = 0;
    const auto R = std::from_chars(N.data(), N.data() + N.size(), D);
    // Parsed as a double, then checked as a float: 1e39 is a fine double but infinite as a float,
    // and is refused.
    if (R.ec != std::errc() || !std::isfinite(float(D))) return false;
    V = float(D);
    FPos = P;
    return true;
  }
  // An arc flag is one character, so flags may stand without separators: in "0110,10" the flags
  // are 0 and 1 and the point is (10, 10). Number would read 110 here after the first digit.
  bool Flag(bool& V) {
    SkipSeparators();
    if (AtEnd() || (FText[FPos] != u'0' && FText[FPos] != u'1')) return false;
    V = FText[FPos++] == u'1';
    return true;
  }
  // Relative points count from FCurrent, which changes after a whole segment has been read. The
  // points of one curve therefore share the same base.
  bool Point(TPointF& P, bool Relative) {
    float X, Y;
    if (!Number(X) || !Number(Y)) return false;
    P = Relative ? FCurrent + TPointF(X, Y) : TPointF(X, Y);
    return true;
  }

  bool Segment(TPathData& Path, char16_t Cmd) {
    // Lower-case letters mean relative coordinates. Subtracting 32 gives the upper-case letter, so
    // one switch serves both forms.
    const bool Rel = Cmd >= u'a';
    const char16_t U = Rel ? char16_t(Cmd - 32) : Cmd;
    TPointF P1, P2, P3;
    switch (U) {
      case u'M':
        // A relative move at the very start of the text is taken as absolute, as there is no
        // current point yet.
        if (!Point(P1, Rel && FStarted)) return false;
        Path.MoveTo(P1);
        FStarted = true;
        FLastCubic = FLastQuad = false;
        FCurrent = P1;
        return true;
      case u'L':
        if (!Point(P1, Rel)) return false;
        Path.LineTo(P1);
        FLastCubic = FLastQuad = false;
        FCurrent = P1;
        return true;
      case u'H':
      case u'V': {
        float V;
        if (!Number(V)) return false;
        // Starts from the current point, so the axis that the command does not name keeps its
        // value.
        P1 = FCurrent;
        (U == u'H' ? P1.X : P1.Y) = Rel ? (U == u'H' ? FCurrent.X : FCurrent.Y) + V : V;
        Path.LineTo(P1);
        FLastCubic = FLastQuad = false;
        FCurrent = P1;
        return true;
      }
      case u'C':
        if (!Point(P1, Rel) || !Point(P2, Rel) || !Point(P3, Rel)) return false;
        Cubic(Path, P1, P2, P3);
        return true;
      case u'S':
        if (!Point(P2, Rel) || !Point(P3, Rel)) return false;
        // The control point is mirrored just after another cubic command. Path.SmoothCurveTo is
        // not used, since it would also mirror after a quadratic curve, which the path stores as a
        // cubic.
        Cubic(Path, FLastCubic ? FCurrent * 2 - FControl : FCurrent, P2, P3);
        return true;
      case u'Q':
        if (!Point(P1, Rel) || !Point(P2, Rel)) return false;
        Quad(Path, P1, P2);
        return true;
      case u'T':
        if (!Point(P2, Rel)) return false;
        // The mirrored point becomes FControl in Quad, so a run of T commands goes on mirroring
        // from one to the next.
        Quad(Path, FLastQuad ? FCurrent * 2 - FControl : FCurrent, P2);
        return true;
      case u'A': {
        float RX, RY, Angle;
        bool Large, Sweep;
        if (!Number(RX) || !Number(RY) || !Number(Angle) || !Flag(Large) || !Flag(Sweep) || !Point(P3, Rel))
          return false;
        Arc(Path, RX, RY, Angle, Large, Sweep, P3);
        return true;
      }
      default: return false;
    }
  }

  void Cubic(TPathData& Path, const TPointF& P1, const TPointF& P2, const TPointF& P3) {
    Path.CurveTo(P1, P2, P3);
    FControl = P2;
    FLastCubic = true;
    FLastQuad = false;
    FCurrent = P3;
  }
  // Remembers the quadratic control point as written in the text, not the two cubic ones stored in
  // the path, because that is the one a following T mirrors.
  void Quad(TPathData& Path, const TPointF& C, const TPointF& E) {
    Path.QuadCurveTo(C, E);
    FControl = C;
    FLastQuad = true;
    FLastCubic = false;
    FCurrent = E;
  }
  // The elliptical arc of SVG (end-point form) as cubic pieces of at most 90 degrees.
  void Arc(TPathData& Path, float ARX, float ARY, float AngleDeg, bool Large, bool Sweep, const TPointF& E) {
    // The start is saved before FCurrent moves to the end, and the state is set up front so that
    // the early returns below leave it right too.
    const TPointF S = FCurrent;
    FLastCubic = FLastQuad = false;
    FCurrent = E;
    double RX = std::fabs(double(ARX)), RY = std::fabs(double(ARY));
    // An arc without distance draws nothing, and a radius of 0 makes it a straight line.
    if (S.IsSameExactly(E)) return;
    if (RX == 0 || RY == 0) {
      Path.LineTo(E);
      return;
    }
    const double Phi = double(AngleDeg) * 3.14159265358979323846 / 180;
    const double CosP = std::cos(Phi), SinP = std::sin(Phi);
    // The half distance between the ends is turned into the ellipse's own axes, where the centre
    // is easier to find. X1 and Y1 are the start point seen from the middle of the two ends.
    const double DX = (double(S.X) - E.X) / 2, DY = (double(S.Y) - E.Y) / 2;
    const double X1 = CosP * DX + SinP * DY, Y1 = -SinP * DX + CosP * DY;
    const double L = X1 * X1 / (RX * RX) + Y1 * Y1 / (RY * RY);
    // Radii too small to span the two ends are enlarged until they just do. From (0, 0) to (10, 0)
    // with radii of 2, L is 25 / 4 = 6.25, so both are multiplied by 2.5 and become 5, with the
    // centre at (5, 0).
    if (L > 1) {
      RX *= std::sqrt(L);
      RY *= std::sqrt(L);
    }
    const double Num = RX * RX * RY * RY - RX * RX * Y1 * Y1 - RY * RY * X1 * X1;
    const double Den = RX * RX * Y1 * Y1 + RY * RY * X1 * X1;
    // Rounding can make Num slightly negative after the enlargement above, and std::max keeps the
    // square root from becoming NaN.
    double K = Den > 0 ? std::sqrt(std::max(0.0, Num / Den)) : 0;
    // Two ellipses pass through both ends, with centres on opposite sides of the line between
    // them. The sign picks the one that fits the two flags.
    if (Large == Sweep) K = -K;
    const double CX1 = K * RX * Y1 / RY, CY1 = -K * RY * X1 / RX;
    const double CX = CosP * CX1 - SinP * CY1 + (double(S.X) + E.X) / 2;
    const double CY = SinP * CX1 + CosP * CY1 + (double(S.Y) + E.Y) / 2;
    auto AngleOf = [](double UX, double UY, double VX, double VY) {
      // The signed angle from U to V, between -π and π. The vectors need no common length, as
      // atan2 uses just the ratio.
      return std::atan2(UX * VY - UY * VX, UX * VX + UY * VY);
    };
    const double T1 = AngleOf(1, 0, (X1 - CX1) / RX, (Y1 - CY1) / RY);
    double DT = AngleOf((X1 - CX1) / RX, (Y1 - CY1) / RY, (-X1 - CX1) / RX, (-Y1 - CY1) / RY);
    const double TwoPi = 2 * 3.14159265358979323846;
    // The angle from atan2 can point the wrong way round, so a full turn is added or taken off
    // until its sign agrees with the sweep flag.
    if (!Sweep && DT > 0) DT -= TwoPi;
    if (Sweep && DT < 0) DT += TwoPi;
    // Quarter turns at most, with a small allowance for rounding: a half circle gives exactly 2
    // pieces. KK is the control distance for one piece, as in AddArc.
    const int N = std::max(1, int(std::ceil(std::fabs(DT) / (TwoPi / 4) - 1e-9)));
    const double Step = DT / N, KK = 4.0 / 3 * std::tan(Step / 4);
    // Gives the point on the turned ellipse at T, and in TX and TY its derivative there, along
    // which the control points are placed.
    auto At = [&](double T, double& X, double& Y, double& TX, double& TY) {
      const double C = std::cos(T), Sn = std::sin(T);
      X = CX + RX * C * CosP - RY * Sn * SinP;
      Y = CY + RX * C * SinP + RY * Sn * CosP;
      TX = -RX * Sn * CosP - RY * C * SinP;
      TY = -RX * Sn * SinP + RY * C * CosP;
    };
    double T = T1;
    for (int I = 0; I < N; ++I) {
      double X0, Y0, TX0, TY0, X3, Y3, TX3, TY3;
      At(T, X0, Y0, TX0, TY0);
      At(T + Step, X3, Y3, TX3, TY3);
      // The last piece ends on the very point from the text and not on the computed one, so
      // rounding leaves no gap to the next segment.
      const TPointF End = I == N - 1 ? E : TPointF(float(X3), float(Y3));
      Path.CurveTo(TPointF(float(X0 + TX0 * KK), float(Y0 + TY0 * KK)),
                   TPointF(float(X3 - TX3 * KK), float(Y3 - TY3 * KK)), End);
      T += Step;
    }
  }

  const String& FText;
  size_t FPos = 0;
  bool FStarted = false;
  bool FLastCubic = false;
  bool FLastQuad = false;
  TPointF FCurrent;
  // The last curve's control point in absolute coordinates. It has a meaning just while FLastCubic
  // or FLastQuad is set, and at most one of the two is.
  TPointF FControl;
};
}  // namespace

// Writes absolute commands with the letter repeated for each segment, which TPathTextReader
// accepts. A move to (0, 0), a line to (10, 0) and a close give "M0,0 L10,0 Z". Quadratic curves
// and arcs come out as the cubics they are stored as.
String TPathData::Data() const {
  String S;
  for (size_t I = 0; I < FPoints.size(); ++I) {
    const TPathPoint& P = FPoints[I];
    if (!S.empty()) S += u' ';
    switch (P.Kind) {
      case TPathPointKind::MoveTo: S.append(u"M").append(PathPoint(P.Point)); break;
      case TPathPointKind::LineTo: S.append(u"L").append(PathPoint(P.Point)); break;
      case TPathPointKind::CurveTo:
        if (I + 2 < FPoints.size()) {
          S.append(u"C").append(PathPoint(P.Point)).append(u" ").append(PathPoint(FPoints[I + 1].Point));
          S.append(u" ").append(PathPoint(FPoints[I + 2].Point));
          I += 2;
        }
        break;
      case TPathPointKind::Close: S += u"Z"; break;
    }
  }
  return S;
}

void TPathData::SetData(const String& Value) {
  // Parsed into a separate path, which has no listener and keeps half-read text out of this one.
  // Text that is not a path empties this path, and either way one change is reported.
  TPathData Parsed;
  TPathTextReader Reader(Value);
  if (Reader.Read(Parsed))
    FPoints = std::move(Parsed.FPoints);
  else
    FPoints.clear();
  Changed();
}

// ---------------------------------------------------------------------------
// TCanvas drawing
// ---------------------------------------------------------------------------

namespace {
// Negative sides count as area, because the callers normalise the rectangle afterwards. A NaN in
// either side makes the product NaN and is refused.
bool HasArea(const TRectF& R) { return R.Width() != 0 && R.Height() != 0 && !std::isnan(R.Width() * R.Height()); }
// Limits just the upper end. The callers have already returned for an opacity of 0 or less.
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
  // Returns ABrush itself or a temporary that Resolved owns, so Resolved must live until the
  // drawing call has returned. A thickness of 0 passes, a negative one does not.
  if (!ABrush || ABrush->Thickness() < 0) return nullptr;
  const TBrush* B = ABrush->Effective();
  if (!B || B->Kind() == TBrushKind::None) return nullptr;
  if (B == ABrush) return ABrush;
  Resolved = std::make_unique<TStrokeBrush>(ABrush->DefaultKind(), ABrush->DefaultColor());
  // The order matters: the first copy brings this stroke's thickness, cap, join and dash, and the
  // second replaces just the fill. The qualified name selects the brush part even though the
  // target is a stroke brush.
  Resolved->Assign(const_cast<TStrokeBrush*>(ABrush));
  Resolved->TBrush::Assign(const_cast<TBrush*>(B));
  return Resolved.get();
}
}  // namespace

int32_t TCanvas::Width() const { return FBitmap ? FBitmap->Width() : 0; }
int32_t TCanvas::Height() const { return FBitmap ? FBitmap->Height() : 0; }
float TCanvas::Scale() const { return FBitmap ? FBitmap->BitmapScale() : 1; }

// The three setters copy into objects the canvas owns, so the caller may change or free its own
// afterwards. The cast is needed because Assign takes a non-const source.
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
  // The shape methods test in the same way: nothing to draw with, nothing visible or no area means
  // that the canvas class is not called at all.
  if (!B || AOpacity <= 0 || !HasArea(ARect)) return;
  // With a radius and a chosen corner the rectangle becomes a path. Without them it goes to
  // DoFillRect, which a canvas class can do faster than a general path.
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
  // Resolved stands in this method because the brush returned may be the temporary it owns, and it
  // has to last through the Do call.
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

void TCanvas::DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                            const TSides& ASides, TCornerType ACornerType) {
  DrawRectSides(ARect, XRadius, YRadius, ACorners, AOpacity, ASides, FStroke.get(), ACornerType);
}

void TCanvas::DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                            const TSides& ASides, const TStrokeBrush* ABrush, TCornerType ACornerType) {
  // All four sides make a closed outline with proper joins at the corners, which DrawRect draws
  // whole. The pieces below form open lines.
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
  // Tells straight sides from corner pieces by the ends alone, which works for curved, bevelled
  // and notched corners alike. Coordinates are compared with SameCoordinate rather than ==, as
  // adding and subtracting radii can leave rounding errors.
  auto SideOf = [&](const TPointF& A, const TPointF& Bp) -> int {
    // -1: a corner piece; else the side both points lie on.
    if (SameCoordinate(A.Y, R.Top) && SameCoordinate(Bp.Y, R.Top)) return int(TSide::Top);
    if (SameCoordinate(A.X, R.Right) && SameCoordinate(Bp.X, R.Right)) return int(TSide::Right);
    if (SameCoordinate(A.Y, R.Bottom) && SameCoordinate(Bp.Y, R.Bottom)) return int(TSide::Bottom);
    if (SameCoordinate(A.X, R.Left) && SameCoordinate(Bp.X, R.Left)) return int(TSide::Left);
    return -1;
  };
  // The middle of a corner piece lies in the quarter of the rectangle that holds its corner, which
  // names the two sides that meet there.
  auto CornerSides = [&](const TPointF& A, const TPointF& Bp) {
    const TPointF M = (A + Bp) * 0.5f;
    const bool LeftHalf = M.X < (R.Left + R.Right) / 2, TopHalf = M.Y < (R.Top + R.Bottom) / 2;
    return std::pair<TSide, TSide>(TopHalf ? TSide::Top : TSide::Bottom, LeftHalf ? TSide::Left : TSide::Right);
  };
  const auto& P = Full.PointList();
  TPointF Cur = P.empty() ? TPointF() : P[0].Point;
  bool PenDown = false;
  for (size_t I = 1; I < P.size(); ++I) {
    // A curve is one piece made of three entries. The last entry, the Close, counts as a line back
    // to the start, which is the left side of the rectangle.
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
      // Neighbouring pieces are chained so that they are joined. Top and left of a square 10 wide
      // give two runs: (0, 0) to (10, 0), then, after the pen was lifted for right and bottom, (0,
      // 10) to (0, 0).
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

// Fills a pie slice: the path starts at the centre, AddArc joins the arc to it by a line, and
// closing leads back. DrawArc strokes the bare arc without these two edges.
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
  // Start means the next point opens a figure, Open that a figure has points and is not closed. A
  // break right after a ClosePolygon finds Open false, so the figure is not closed twice.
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

// A filled area needs closed figures, so they are closed at each break and at the end.
void TCanvas::FillPolygon(const TPolygon& Points, float AOpacity) {
  if (Points.empty()) return;
  TPathData Path;
  PolygonPath(Points, true, Path);
  FillPath(&Path, AOpacity);
}

// An outline is closed just where the list holds a ClosePolygon, so open lines stay open.
void TCanvas::DrawPolygon(const TPolygon& Points, float AOpacity) {
  if (Points.empty()) return;
  TPathData Path;
  PolygonPath(Points, false, Path);
  DrawPath(&Path, AOpacity);
}

void TCanvas::DrawBitmap(TBitmap* ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                         bool HighSpeed) {
  if (!ABitmap || AOpacity <= 0 || !HasArea(DstRect) || ABitmap->IsEmpty()) return;
  // Canvas classes are given source rectangles that lie inside the bitmap, so what reaches beyond
  // is cut here and the destination shrinks with it.
  const TRectF Src = TRectF::Intersect(SrcRect, ABitmap->BoundsF());
  if (Src.IsEmpty()) return;
  // The part of the destination that the clipped source maps to.
  TRectF Dst = DstRect;
  // Example: the source (-10, 0, 10, 20) of a 20 x 20 bitmap drawn to (0, 0, 40, 40) is cut to (0,
  // 0, 10, 20). SX is 40 / 20 = 2, so the destination becomes (20, 0, 40, 40) and the scale stays
  // the same.
  if (!(Src == SrcRect) && SrcRect.Width() != 0 && SrcRect.Height() != 0) {
    const float SX = DstRect.Width() / SrcRect.Width(), SY = DstRect.Height() / SrcRect.Height();
    Dst = TRectF(DstRect.Left + (Src.Left - SrcRect.Left) * SX, DstRect.Top + (Src.Top - SrcRect.Top) * SY,
                 DstRect.Left + (Src.Right - SrcRect.Left) * SX, DstRect.Top + (Src.Bottom - SrcRect.Top) * SY);
  }
  DoDrawBitmap(*ABitmap, Src, Dst, ClampOpacity(AOpacity), HighSpeed);
}

void TCanvas::DrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y) {
  if (ABitmap.IsEmpty()) return;
  DoDrawBitmapAt(ABitmap, X, Y);
}

// X and Y are device pixels. The matrix is set aside and the coordinates are divided by the scale,
// so one bitmap pixel meets one device pixel: at scale 2, a bitmap 20 wide at X = 10 goes to 5 to
// 15.
void TCanvas::DoDrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y) {
  const TMatrix Saved = FMatrix;
  const float S = Scale() > 0 ? Scale() : 1;
  SetMatrix(TMatrix::Identity());
  DrawBitmap(&ABitmap, ABitmap.BoundsF(),
             TRectF(float(X) / S, float(Y) / S, float(X + ABitmap.Width()) / S, float(Y + ABitmap.Height()) / S), 1,
             true);
  // Goes through SetMatrix and not through FMatrix directly, so the canvas class is told as well.
  SetMatrix(Saved);
}

// Outside a scene nothing is held back, so Map can call this at any time.
void TCanvas::Flush() {
  if (FBeginSceneCount > 0) DoFlush();
}

// The canvas owns the state. The pointer is valid until this state, or one saved before it, is
// restored, after which it must not be used again.
TCanvasSaveState* TCanvas::SaveState() {
  // A state given back earlier is taken again: Assign sets every part of it.
  std::unique_ptr<TCanvasSaveState> S;
  if (FSpareStates.empty()) {
    S = std::make_unique<TCanvasSaveState>();
  } else {
    S = std::move(FSpareStates.back());
    FSpareStates.pop_back();
  }
  S->Assign(this);
  FSaveStates.push_back(std::move(S));
  return FSaveStates.back().get();
}

void TCanvas::RestoreState(TCanvasSaveState* State) {
  auto It = std::find_if(FSaveStates.begin(), FSaveStates.end(),
                         [State](const std::unique_ptr<TCanvasSaveState>& S) { return S.get() == State; });
  assert(It != FSaveStates.end() && "RestoreState of a state this canvas did not save");
  if (It == FSaveStates.end()) return;
  // The state is applied first, while the list still owns it. Restoring B after saving A, B and C
  // gives up B and C and leaves A in place.
  State->AssignTo(this);
  // States saved after this one are given up with it, and kept for the next saves.
  for (auto I = It; I != FSaveStates.end(); ++I) {
    // The reserve has a fixed limit. States beyond it stay in the list and are freed by the erase
    // below, which also removes the empty pointers left by the moves.
    if (FSpareStates.size() >= kSpareStates) break;
    (*I)->FClip.reset();
    FSpareStates.push_back(std::move(*I));
  }
  FSaveStates.erase(It, FSaveStates.end());
}

// FMatrix and the canvas class have to hold the same matrix, so changes come through here.
void TCanvas::SetMatrix(const TMatrix& M) {
  FMatrix = M;
  DoSetMatrix(M);
}

// M stands on the left and so applies first: it acts in the present local coordinates, and the
// matrix already set follows.
void TCanvas::MultiplyMatrix(const TMatrix& M) { SetMatrix(M * FMatrix); }

void TCanvas::IntersectClipRect(const TRectF& /*ARect*/) {}
void TCanvas::ExcludeClipRect(const TRectF& /*ARect*/) {}

// Moves Value to the nearest device pixel, taking scale and translation into account. With scale 2
// and a translation of 0.25, the value 1 lies at 2.5 in the device, is rounded to 3 and comes back
// as (3 - 0.5) / 2 = 1.25. When m11 is 0, as after a quarter turn, the value is returned
// unchanged.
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

// This form uses the scale alone and ignores the matrix, so it suits lengths such as a line width.
float TCanvas::AlignToPixel(float Value) const {
  const float S = Scale();
  return S != 0 ? std::round(Value * S) / S : Value;
}

TPointF TCanvas::AlignToPixel(const TPointF& P) const {
  return {AlignToPixelHorizontally(P.X), AlignToPixelVertically(P.Y)};
}

// The size is rounded by itself and not as the difference of two rounded edges, so a rectangle
// keeps its size while it moves. At scale 1, 0.3 to 10.7 is 10.4 wide and becomes 0 to 10, where
// rounding the edges would give 11.
TRectF TCanvas::AlignToPixel(const TRectF& R) const {
  const float SX = Scale() * FMatrix.m11, SY = Scale() * FMatrix.m22;
  const float L = AlignToPixelHorizontally(R.Left), T = AlignToPixelVertically(R.Top);
  const float W = SX != 0 ? std::round(R.Width() * SX) / SX : R.Width();
  const float H = SY != 0 ? std::round(R.Height() * SY) / SY : R.Height();
  return {L, T, L + W, T + H};
}

// This and the next four methods are the defaults that turn a shape into a path. The callers have
// already checked and normalised the rectangle.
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

// Copies the canvas settings into objects that the state keeps for its whole life, so a state
// taken from the reserve is fully overwritten. From another state the clip is taken over as it is.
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
    // Through SetMatrix, so that the canvas class gets the matrix too. It precedes the clip, which
    // is handed back as DoSaveClip returned it.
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

namespace {
struct TColorName {
  const char16_t* Name;
  TAlphaColor Color;
};
// The named colours; where two names share a colour, the first one is written.
constexpr TColorName kColorNames[] = {
    {u"Null", 0x00000000},
    {u"Alpha", 0xFF000000},
    {u"Black", 0xFF000000},
    {u"White", 0xFFFFFFFF},
    {u"Red", 0xFFFF0000},
    {u"Lime", 0xFF00FF00},
    {u"Blue", 0xFF0000FF},
    {u"Green", 0xFF008000},
    {u"Yellow", 0xFFFFFF00},
    {u"Aqua", 0xFF00FFFF},
    {u"Cyan", 0xFF00FFFF},
    {u"Fuchsia", 0xFFFF00FF},
    {u"Magenta", 0xFFFF00FF},
    {u"Gray", 0xFF808080},
    {u"Grey", 0xFF808080},
    {u"Silver", 0xFFC0C0C0},
    {u"Maroon", 0xFF800000},
    {u"Navy", 0xFF000080},
    {u"Olive", 0xFF808000},
    {u"Purple", 0xFF800080},
    {u"Teal", 0xFF008080},
    {u"Aliceblue", 0xFFF0F8FF},
    {u"Antiquewhite", 0xFFFAEBD7},
    {u"Aquamarine", 0xFF7FFFD4},
    {u"Azure", 0xFFF0FFFF},
    {u"Beige", 0xFFF5F5DC},
    {u"Bisque", 0xFFFFE4C4},
    {u"Blanchedalmond", 0xFFFFEBCD},
    {u"Blueviolet", 0xFF8A2BE2},
    {u"Brown", 0xFFA52A2A},
    {u"Burlywood", 0xFFDEB887},
    {u"Cadetblue", 0xFF5F9EA0},
    {u"Chartreuse", 0xFF7FFF00},
    {u"Chocolate", 0xFFD2691E},
    {u"Coral", 0xFFFF7F50},
    {u"Cornflowerblue", 0xFF6495ED},
    {u"Cornsilk", 0xFFFFF8DC},
    {u"Crimson", 0xFFDC143C},
    {u"Darkblue", 0xFF00008B},
    {u"Darkcyan", 0xFF008B8B},
    {u"Darkgoldenrod", 0xFFB8860B},
    {u"Darkgray", 0xFFA9A9A9},
    {u"Darkgreen", 0xFF006400},
    {u"Darkgrey", 0xFFA9A9A9},
    {u"Darkkhaki", 0xFFBDB76B},
    {u"Darkmagenta", 0xFF8B008B},
    {u"Darkolivegreen", 0xFF556B2F},
    {u"Darkorange", 0xFFFF8C00},
    {u"Darkorchid", 0xFF9932CC},
    {u"Darkred", 0xFF8B0000},
    {u"Darksalmon", 0xFFE9967A},
    {u"Darkseagreen", 0xFF8FBC8F},
    {u"Darkslateblue", 0xFF483D8B},
    {u"Darkslategray", 0xFF2F4F4F},
    {u"Darkslategrey", 0xFF2F4F4F},
    {u"Darkturquoise", 0xFF00CED1},
    {u"Darkviolet", 0xFF9400D3},
    {u"Deeppink", 0xFFFF1493},
    {u"Deepskyblue", 0xFF00BFFF},
    {u"Dimgray", 0xFF696969},
    {u"Dimgrey", 0xFF696969},
    {u"Dodgerblue", 0xFF1E90FF},
    {u"Firebrick", 0xFFB22222},
    {u"Floralwhite", 0xFFFFFAF0},
    {u"Forestgreen", 0xFF228B22},
    {u"Gainsboro", 0xFFDCDCDC},
    {u"Ghostwhite", 0xFFF8F8FF},
    {u"Gold", 0xFFFFD700},
    {u"Goldenrod", 0xFFDAA520},
    {u"Greenyellow", 0xFFADFF2F},
    {u"Honeydew", 0xFFF0FFF0},
    {u"Hotpink", 0xFFFF69B4},
    {u"Indianred", 0xFFCD5C5C},
    {u"Indigo", 0xFF4B0082},
    {u"Ivory", 0xFFFFFFF0},
    {u"Khaki", 0xFFF0E68C},
    {u"Lavender", 0xFFE6E6FA},
    {u"Lavenderblush", 0xFFFFF0F5},
    {u"Lawngreen", 0xFF7CFC00},
    {u"Lemonchiffon", 0xFFFFFACD},
    {u"Lightblue", 0xFFADD8E6},
    {u"Lightcoral", 0xFFF08080},
    {u"Lightcyan", 0xFFE0FFFF},
    {u"Lightgoldenrodyellow", 0xFFFAFAD2},
    {u"Lightgray", 0xFFD3D3D3},
    {u"Lightgreen", 0xFF90EE90},
    {u"Lightgrey", 0xFFD3D3D3},
    {u"Lightpink", 0xFFFFB6C1},
    {u"Lightsalmon", 0xFFFFA07A},
    {u"Lightseagreen", 0xFF20B2AA},
    {u"Lightskyblue", 0xFF87CEFA},
    {u"Lightslategray", 0xFF778899},
    {u"Lightslategrey", 0xFF778899},
    {u"Lightsteelblue", 0xFFB0C4DE},
    {u"Lightyellow", 0xFFFFFFE0},
    {u"Limegreen", 0xFF32CD32},
    {u"Linen", 0xFFFAF0E6},
    {u"Mediumaquamarine", 0xFF66CDAA},
    {u"Mediumblue", 0xFF0000CD},
    {u"Mediumorchid", 0xFFBA55D3},
    {u"Mediumpurple", 0xFF9370DB},
    {u"Mediumseagreen", 0xFF3CB371},
    {u"Mediumslateblue", 0xFF7B68EE},
    {u"Mediumspringgreen", 0xFF00FA9A},
    {u"Mediumturquoise", 0xFF48D1CC},
    {u"Mediumvioletred", 0xFFC71585},
    {u"Midnightblue", 0xFF191970},
    {u"Mintcream", 0xFFF5FFFA},
    {u"Mistyrose", 0xFFFFE4E1},
    {u"Moccasin", 0xFFFFE4B5},
    {u"Navajowhite", 0xFFFFDEAD},
    {u"Oldlace", 0xFFFDF5E6},
    {u"Olivedrab", 0xFF6B8E23},
    {u"Orange", 0xFFFFA500},
    {u"Orangered", 0xFFFF4500},
    {u"Orchid", 0xFFDA70D6},
    {u"Palegoldenrod", 0xFFEEE8AA},
    {u"Palegreen", 0xFF98FB98},
    {u"Paleturquoise", 0xFFAFEEEE},
    {u"Palevioletred", 0xFFDB7093},
    {u"Papayawhip", 0xFFFFEFD5},
    {u"Peachpuff", 0xFFFFDAB9},
    {u"Peru", 0xFFCD853F},
    {u"Pink", 0xFFFFC0CB},
    {u"Plum", 0xFFDDA0DD},
    {u"Powderblue", 0xFFB0E0E6},
    {u"Rosybrown", 0xFFBC8F8F},
    {u"Royalblue", 0xFF4169E1},
    {u"Saddlebrown", 0xFF8B4513},
    {u"Salmon", 0xFFFA8072},
    {u"Sandybrown", 0xFFF4A460},
    {u"Seagreen", 0xFF2E8B57},
    {u"Seashell", 0xFFFFF5EE},
    {u"Sienna", 0xFFA0522D},
    {u"Skyblue", 0xFF87CEEB},
    {u"Slateblue", 0xFF6A5ACD},
    {u"Slategray", 0xFF708090},
    {u"Slategrey", 0xFF708090},
    {u"Snow", 0xFFFFFAFA},
    {u"Springgreen", 0xFF00FF7F},
    {u"Steelblue", 0xFF4682B4},
    {u"Tan", 0xFFD2B48C},
    {u"Thistle", 0xFFD8BFD8},
    {u"Tomato", 0xFFFF6347},
    {u"Turquoise", 0xFF40E0D0},
    {u"Violet", 0xFFEE82EE},
    {u"Wheat", 0xFFF5DEB3},
    {u"Whitesmoke", 0xFFF5F5F5},
    {u"Yellowgreen", 0xFF9ACD32},
};

// Compares the rest of A from From on with the whole of B, ignoring the case of the letters A to
// Z. The final test refuses longer texts, so "claRedx" is not taken for Red.
bool SameTextAscii(const String& A, size_t From, const char16_t* B) {
  size_t I = 0;
  for (; B[I]; ++I) {
    if (From + I >= A.size()) return false;
    char16_t X = A[From + I], Y = B[I];
    if (X >= u'A' && X <= u'Z') X = char16_t(X + 32);
    if (Y >= u'A' && Y <= u'Z') Y = char16_t(Y + 32);
    if (X != Y) return false;
  }
  return From + I == A.size();
}

// Hands over names without values, so the lists below have to stand in the order of the enum's
// values.
template <typename E>
const TTypeInfo* EnumInfo(const char16_t* Name, std::vector<String> Members) {
  return RegisterEnumTypeInfo(Name, std::move(Members));
}
}  // namespace

// Accepts a name with the prefix "cla" in any case, or up to eight hexadecimal digits after x, $
// or #. Color is set just on success.
bool IdentToAlphaColor(const String& Ident, TAlphaColor& Color) {
  if (Ident.size() > 3 && SameTextAscii(Ident.substr(0, 3), 0, u"cla")) {
    for (const TColorName& N : kColorNames)
      if (SameTextAscii(Ident, 3, N.Name)) {
        Color = N.Color;
        return true;
      }
    return false;
  }
  if (Ident.size() < 2 || (Ident[0] != u'x' && Ident[0] != u'X' && Ident[0] != u'$' && Ident[0] != u'#')) return false;
  if (Ident.size() > 9) return false;
  uint32_t V = 0;
  for (size_t I = 1; I < Ident.size(); ++I) {
    const char16_t C = Ident[I];
    uint32_t D;
    if (C >= u'0' && C <= u'9')
      D = C - u'0';
    else if (C >= u'a' && C <= u'f')
      D = C - u'a' + 10;
    else if (C >= u'A' && C <= u'F')
      D = C - u'A' + 10;
    else
      return false;
    // Digits fill up from the right, so fewer than eight leave the top ones 0: "#FF0000" gives
    // 0x00FF0000, whose alpha is 0. The length test above keeps a ninth digit from pushing one
    // out.
    V = V << 4 | D;
  }
  Color = V;
  return true;
}

// Writes text that IdentToAlphaColor reads back to the same value: a name where there is one, else
// x and eight digits, as in "x80FF0000". The test for Alpha lets 0xFF000000 come out as claBlack.
String AlphaColorToIdent(TAlphaColor Color) {
  for (const TColorName& N : kColorNames)
    if (N.Color == Color && std::u16string_view(N.Name) != u"Alpha") return String(u"cla") + N.Name;
  static constexpr char16_t Hex[] = u"0123456789ABCDEF";
  String S = u"x";
  for (int Shift = 28; Shift >= 0; Shift -= 4) S += Hex[(Color >> Shift) & 0xF];
  return S;
}

const TTypeInfo* AlphaColorTypeInfo() {
  static const TTypeInfo* Info = [] {
    // Registered as a 64-bit integer because colours use all 32 bits without a sign: 0xFFFFFFFF
    // would not fit in a signed 32-bit value.
    const TTypeInfo* T = RegisterIntegerTypeInfo(u"TAlphaColor", tkInt64);
    RegisterIntegerConsts(
        T,
        [](const String& Ident, int64_t& Value) {
          TAlphaColor C;
          if (!IdentToAlphaColor(Ident, C)) return false;
          Value = C;
          return true;
        },
        [](int64_t Value, String& Ident) {
          Ident = AlphaColorToIdent(TAlphaColor(Value));
          return true;
        });
    return T;
  }();
  return Info;
}

// The type infos from here on are registered at the first call and kept in a function static,
// whose initialisation the language runs once even with several threads.
const TTypeInfo* BrushKindTypeInfo() {
  static const TTypeInfo* I =
      EnumInfo<TBrushKind>(u"TBrushKind", {u"None", u"Solid", u"Gradient", u"Bitmap", u"Resource"});
  return I;
}
const TTypeInfo* GradientStyleTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TGradientStyle>(u"TGradientStyle", {u"Linear", u"Radial"});
  return I;
}
const TTypeInfo* WrapModeTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TWrapMode>(u"TWrapMode", {u"Tile", u"TileOriginal", u"TileStretch"});
  return I;
}
const TTypeInfo* StrokeCapTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TStrokeCap>(u"TStrokeCap", {u"Flat", u"Round"});
  return I;
}
const TTypeInfo* StrokeJoinTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TStrokeJoin>(u"TStrokeJoin", {u"Miter", u"Round", u"Bevel"});
  return I;
}
const TTypeInfo* StrokeDashTypeInfo() {
  static const TTypeInfo* I =
      EnumInfo<TStrokeDash>(u"TStrokeDash", {u"Solid", u"Dash", u"Dot", u"DashDot", u"DashDotDot", u"Custom"});
  return I;
}
// A set needs the type info of its elements, so the enum is registered first, inside the same
// expression. Corners and sides do the same.
const TTypeInfo* FontStylesTypeInfo() {
  static const TTypeInfo* I = RegisterSetTypeInfo(
      EnumInfo<TFontStyle>(u"TFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}), u"TFontStyles");
  return I;
}
const TTypeInfo* TextAlignTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TTextAlign>(u"TTextAlign", {u"Center", u"Leading", u"Trailing"});
  return I;
}
const TTypeInfo* TextTrimmingTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TTextTrimming>(u"TTextTrimming", {u"None", u"Character", u"Word"});
  return I;
}
const TTypeInfo* CornersTypeInfo() {
  static const TTypeInfo* I = RegisterSetTypeInfo(
      EnumInfo<TCorner>(u"TCorner", {u"TopLeft", u"TopRight", u"BottomLeft", u"BottomRight"}), u"TCorners");
  return I;
}
const TTypeInfo* CornerTypeTypeInfo() {
  static const TTypeInfo* I = EnumInfo<TCornerType>(u"TCornerType", {u"Round", u"Bevel", u"InnerRound", u"InnerLine"});
  return I;
}
const TTypeInfo* SidesTypeInfo() {
  static const TTypeInfo* I =
      RegisterSetTypeInfo(EnumInfo<TSide>(u"TSide", {u"Top", u"Left", u"Bottom", u"Right"}), u"TSides");
  return I;
}

void TBitmap::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  // The picture is stored as PNG data under its own property name, and an empty bitmap writes
  // none. Reading goes through LoadFromStream, so data that cannot be decoded raises
  // EBitmapLoadingFailed.
  Filer.DefineBinaryProperty(
      u"PNG", [this](TStream& S) { LoadFromStream(S); }, [this](TStream& S) { SaveToStream(S); }, !IsEmpty());
}

void RegisterFmxGraphicsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work starts, so a call that comes back here during registration returns at
  // once.
  Done = true;
  // The types module comes first, since classes below build on what it registers.
  RegisterFmxTypesClasses();
  const TTypeInfo* Color = AlphaColorTypeInfo();
  Publish<TGradientPoint, TCollectionItem>()
      .Enum(u"Color", Color, &TGradientPoint::Color, &TGradientPoint::SetColor)
      .Float(u"Offset", &TGradientPoint::Offset, &TGradientPoint::SetOffset);
  Publish<TGradient, TPersistent>()
      .Object(u"Points", &TGradient::Points, nullptr)
      .Enum(u"Style", GradientStyleTypeInfo(), &TGradient::Style, &TGradient::SetStyle, TGradientStyle::Linear)
      .Object(u"StartPosition", &TGradient::StartPosition, nullptr)
      .Object(u"StopPosition", &TGradient::StopPosition, nullptr);
  Publish<TBrushBitmap, TPersistent>()
      .Object(u"Bitmap", &TBrushBitmap::Bitmap, nullptr)
      .Enum(u"WrapMode", WrapModeTypeInfo(), &TBrushBitmap::WrapMode, &TBrushBitmap::SetWrapMode, TWrapMode::Tile);
  Publish<TBrushResource, TPersistent>().Str(u"StyleLookup", &TBrushResource::StyleLookup,
                                             &TBrushResource::SetStyleLookup);
  // A Stored condition belongs to the property named just before it. Gradient, bitmap and resource
  // are stored just for the kind that uses them, which keeps unused parts out of the streams.
  Publish<TBrush, TPersistent>()
      .Enum(u"Color", Color, &TBrush::Color, &TBrush::SetColor)
      .Stored(&TBrush::IsColorStored)
      .Enum(u"Kind", BrushKindTypeInfo(), &TBrush::Kind, &TBrush::SetKind)
      .Stored(&TBrush::IsKindStored)
      .Object(u"Gradient", &TBrush::Gradient, nullptr)
      .Stored([](TBrush& B) { return B.Kind() == TBrushKind::Gradient; })
      .Object(u"Bitmap", &TBrush::Bitmap, nullptr)
      .Stored([](TBrush& B) { return B.Kind() == TBrushKind::Bitmap; })
      .Object(u"Resource", &TBrush::Resource, nullptr)
      .Stored([](TBrush& B) { return B.Kind() == TBrushKind::Resource; });
  // Follows TBrush because it names it as its base and adds the stroke's own properties to those
  // published there.
  Publish<TStrokeBrush, TBrush>()
      .Float(u"Thickness", &TStrokeBrush::Thickness, &TStrokeBrush::SetThickness, 1)
      .Enum(u"Cap", StrokeCapTypeInfo(), &TStrokeBrush::Cap, &TStrokeBrush::SetCap, TStrokeCap::Flat)
      .Enum(u"Join", StrokeJoinTypeInfo(), &TStrokeBrush::Join, &TStrokeBrush::SetJoin, TStrokeJoin::Miter)
      .Enum(u"Dash", StrokeDashTypeInfo(), &TStrokeBrush::Dash, &TStrokeBrush::SetDash, TStrokeDash::Solid);
  // The style is a set and passes through its bits as an integer, as the published accessors work
  // with ordinal values.
  Publish<TFont, TPersistent>()
      .Str(u"Family", &TFont::Family, &TFont::SetFamily)
      .Stored(&TFont::IsFamilyStored)
      .Float(u"Size", &TFont::Size, &TFont::SetSize, TFont::DefaultSize())
      .Enum(
          u"Style", FontStylesTypeInfo(), [](TFont& F) { return int64_t(F.Style().ToBits()); },
          [](TFont& F, int64_t V) { F.SetStyle(TFontStyles::FromBits(uint64_t(V))); }, int64_t(0));
  Publish<TTextSettings, TPersistent>()
      .Object(u"Font", &TTextSettings::Font, nullptr)
      .Enum(u"FontColor", Color, &TTextSettings::FontColor, &TTextSettings::SetFontColor, TAlphaColors::Black)
      .Enum(u"HorzAlign", TextAlignTypeInfo(), &TTextSettings::HorzAlign, &TTextSettings::SetHorzAlign,
            TTextAlign::Leading)
      .Enum(u"VertAlign", TextAlignTypeInfo(), &TTextSettings::VertAlign, &TTextSettings::SetVertAlign,
            TTextAlign::Center)
      .Ordinal(u"WordWrap", &TTextSettings::WordWrap, &TTextSettings::SetWordWrap, false)
      .Enum(u"Trimming", TextTrimmingTypeInfo(), &TTextSettings::Trimming, &TTextSettings::SetTrimming,
            TTextTrimming::None);
  Publish<TPathData, TPersistent>().Str(u"Data", &TPathData::Data, &TPathData::SetData);
  Publish<TBrushObject, TFmxObject>().Object(u"Brush", &TBrushObject::Brush, nullptr);
  // These two classes are also entered by name, while the others above have just their properties
  // published.
  RegisterClass<TBrushObject>(u"TBrushObject");
  RegisterClass<TBitmap>(u"TBitmap");
}
