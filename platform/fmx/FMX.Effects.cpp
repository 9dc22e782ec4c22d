#include "FMX.Effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FMX.Ani.h"
#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "System.Math.h"
#include "System.TypInfo.h"

namespace {

// One box blur of radius R along rows or columns of a W × H alpha plane; outside is 0.
// Columns are blurred all at once, a row at a time, so the plane is read in order. Scratch
// is the caller's buffer for the columns' source, kept between calls.
void BoxBlur(std::vector<uint8_t>& A, std::vector<uint8_t>& Scratch, int32_t W, int32_t H, int32_t R, bool Rows) {
  if (R <= 0 || W <= 0 || H <= 0) return;
  const int32_t Window = 2 * R + 1;
  // The rounded mean (Sum * 2 + Window) / (2 * Window) by a multiplication: with D below
  // 4096 and the numerator at most 256 * D, N * (2^32 / D + 1) >> 32 is N / D exactly.
  const uint32_t D = uint32_t(2 * Window);
  const uint64_t Magic = (uint64_t(1) << 32) / D + 1;
  auto Mean = [D, Magic, Window](int32_t Sum) -> uint8_t {
    const uint32_t N = uint32_t(Sum * 2 + Window);
    return uint8_t(D < 4096 ? (uint64_t(N) * Magic) >> 32 : N / D);
  };
  // Every sum is at most 255 * Window: the means of all of them, looked up.
  thread_local std::vector<uint8_t> Means;
  thread_local int32_t MeansWindow = 0;
  if (MeansWindow != Window) {
    Means.resize(size_t(255 * Window + 1));
    for (int32_t S = 0; S <= 255 * Window; ++S) Means[size_t(S)] = Mean(S);
    MeansWindow = Window;
  }
  const uint8_t* M = Means.data();
  if (Rows) {
    // The row between R + 1 zeros on either side, so that the window slides without tests;
    // a row equal to the one above it (a shape's straight sides) blurs as that one did.
    std::vector<uint8_t>& Line = Scratch;
    Line.assign(size_t(W) + size_t(2 * R + 2), 0);
    uint8_t* Padded = Line.data() + R + 1;
    const uint8_t* Above = nullptr;  // the row above as it was, when it was blurred
    for (int32_t L = 0; L < H; ++L) {
      uint8_t* P = A.data() + size_t(L) * size_t(W);
      if (Above && std::memcmp(Padded, P, size_t(W)) == 0) {
        std::memcpy(P, P - W, size_t(W));
        continue;
      }
      std::memcpy(Padded, P, size_t(W));
      Above = Padded;
      int32_t Sum = 0;
      for (int32_t I = 0; I <= R; ++I) Sum += Padded[I];
      // A row without ink stays without.
      if (Sum == 0 && std::all_of(P, P + W, [](uint8_t V) { return V == 0; })) continue;
      for (int32_t I = 0; I < W; ++I) {
        P[I] = M[Sum];
        Sum += int32_t(Padded[I + R + 1]) - int32_t(Padded[I - R]);
      }
    }
    return;
  }
  Scratch.assign(A.begin(), A.end());
  const std::vector<uint8_t>& Src = Scratch;
  thread_local std::vector<int32_t> Sum;
  Sum.assign(static_cast<size_t>(W), 0);
  int32_t* S = Sum.data();
  auto Row = [&](int32_t Y) { return Src.data() + size_t(Y) * size_t(W); };
  for (int32_t Y = 0; Y <= R && Y < H; ++Y) {
    const uint8_t* In = Row(Y);
    for (int32_t X = 0; X < W; ++X) S[X] += In[X];
  }
  // Whether the sums changed since the row above was written.
  bool Changed = true;
  for (int32_t Y = 0; Y < H; ++Y) {
    uint8_t* P = A.data() + size_t(Y) * size_t(W);
    if (Changed)
      for (int32_t X = 0; X < W; ++X) P[X] = M[S[X]];
    else
      std::memcpy(P, P - W, size_t(W));
    const int32_t I = Y + R + 1, O = Y - R;
    // The row coming into the window equal to the one leaving it leaves the sums as they
    // are (inside a shape with straight sides).
    if (I < H && O >= 0 && std::memcmp(Row(I), Row(O), size_t(W)) == 0) {
      Changed = false;
      continue;
    }
    Changed = true;
    if (I < H) {
      const uint8_t* In = Row(I);
      for (int32_t X = 0; X < W; ++X) S[X] += In[X];
    }
    if (O >= 0) {
      const uint8_t* Out = Row(O);
      for (int32_t X = 0; X < W; ++X) S[X] -= Out[X];
    }
  }
}

// The alpha bytes of N premultiplied BGRA pixels.
void ExtractAlphas(const uint8_t* Px, uint8_t* Out, int32_t N) {
  int32_t X = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time: each alpha shifted down to its lane's low byte, the lanes
  // then packed to bytes (the values are 0 .. 255, so no saturation bites).
  for (; X + 16 <= N; X += 16) {
    const auto* P = reinterpret_cast<const __m128i*>(Px + size_t(X) * 4);
    const __m128i A = _mm_srli_epi32(_mm_loadu_si128(P), 24), B = _mm_srli_epi32(_mm_loadu_si128(P + 1), 24);
    const __m128i C = _mm_srli_epi32(_mm_loadu_si128(P + 2), 24), D = _mm_srli_epi32(_mm_loadu_si128(P + 3), 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X),
                     _mm_packus_epi16(_mm_packs_epi32(A, B), _mm_packs_epi32(C, D)));
  }
#endif
  for (; X < N; ++X) Out[X] = Px[size_t(X) * 4 + 3];
}

// The alphas of Source, row by row, into Alpha.
void AlphaPlaneInto(TBitmap& Source, std::vector<uint8_t>& Alpha) {
  const int32_t SW = std::max(0, Source.Width()), SH = std::max(0, Source.Height());
  Alpha.resize(size_t(SW) * size_t(SH));
  TBitmapData In;
  if (Alpha.empty()) return;
  if (!Source.Map(TMapAccess::Read, In)) {
    std::fill(Alpha.begin(), Alpha.end(), uint8_t(0));
    return;
  }
  for (int32_t Y = 0; Y < SH; ++Y)
    ExtractAlphas(static_cast<const uint8_t*>(In.GetScanline(Y)), Alpha.data() + size_t(Y) * size_t(SW), SW);
  Source.Unmap(In);
}

std::vector<uint8_t> AlphaPlane(TBitmap& Source) {
  std::vector<uint8_t> Alpha;
  AlphaPlaneInto(Source, Alpha);
  return Alpha;
}

std::atomic<uint64_t> GShadowPaints{0}, GShadowBlurs{0}, GShadowPlaced{0};

// The SW × SH alphas with Radius × 3 zeros on every side, blurred three times with a box of
// Radius each way, into A.
void BlurredPlane(const std::vector<uint8_t>& Alpha, int32_t SW, int32_t SH, int32_t Radius, std::vector<uint8_t>& A) {
  const int32_t Pad = Radius * 3;
  const int32_t W = SW + 2 * Pad, H = SH + 2 * Pad;
  thread_local std::vector<uint8_t> Scratch;
  A.assign(size_t(W) * size_t(H), 0);
  for (int32_t Y = 0; Y < SH; ++Y)
    std::copy_n(Alpha.data() + size_t(Y) * size_t(SW), SW, A.data() + size_t(Y + Pad) * size_t(W) + size_t(Pad));
  for (int Pass = 0; Pass < 3; ++Pass) {
    BoxBlur(A, Scratch, W, H, Radius, true);
    BoxBlur(A, Scratch, W, H, Radius, false);
  }
}

// The premultiplied shadow pixel of each alpha 0 .. 255.
void ShadowPixels(TAlphaColor ShadowColor, float Opacity, uint32_t (&Pixel)[256]) {
  const TAlphaColorRec C(ShadowColor);
  const float K = std::clamp(Opacity, 0.f, 1.f) * float(C.A) / 255.f;
  for (int32_t V = 0; V < 256; ++V) {
    const float Alpha = float(V) * K;
    const uint8_t Px[4] = {uint8_t(std::lround(C.B * Alpha / 255.f)), uint8_t(std::lround(C.G * Alpha / 255.f)),
                           uint8_t(std::lround(C.R * Alpha / 255.f)), uint8_t(std::lround(Alpha))};
    std::memcpy(&Pixel[V], Px, 4);
  }
}

// The shadow of a SW × SH plane of alphas (see TShadowEffect::MakeShadow).
void ShadowOfAlphas(const std::vector<uint8_t>& Alpha, int32_t SW, int32_t SH, TBitmap& Shadow, int32_t Radius,
                    TAlphaColor ShadowColor, float Opacity) {
  Radius = std::max(0, Radius);
  const int32_t Pad = Radius * 3;
  const int32_t W = SW + 2 * Pad, H = SH + 2 * Pad;
  thread_local std::vector<uint8_t> A;
  BlurredPlane(Alpha, SW, SH, Radius, A);
  Shadow.SetSize(W, H);
  TBitmapData Out;
  if (!Shadow.Map(TMapAccess::Write, Out)) return;
  uint32_t Pixel[256];
  ShadowPixels(ShadowColor, Opacity, Pixel);
  for (int32_t Y = 0; Y < H; ++Y) {
    auto* Row = static_cast<uint8_t*>(Out.GetScanline(Y));
    const uint8_t* Src = A.data() + size_t(Y) * size_t(W);
    for (int32_t X = 0; X < W; ++X) std::memcpy(Row + X * 4, &Pixel[Src[X]], 4);
  }
  Shadow.Unmap(Out);
}

}  // namespace

struct TShadowEffect::TPicture {
  TBitmap Shadow;
  TPlacedBitmap Placed;
};

namespace {

// Shadows made lately on this thread, by the alphas they were made of: a popup shown
// again paints the same alphas and takes its shadow, placed copy included, from here.
struct TKeptShadow {
  std::vector<uint8_t> Alpha;
  int32_t Width = 0, Height = 0, Radius = 0;
  TAlphaColor Color = 0;
  float Opacity = 0;
  std::shared_ptr<TShadowEffect::TPicture> Picture;
};
constexpr size_t KeptShadowCount = 4;

std::shared_ptr<TShadowEffect::TPicture> ShadowFor(const std::vector<uint8_t>& Alpha, int32_t W, int32_t H,
                                                   int32_t Radius, TAlphaColor Color, float Opacity) {
  thread_local std::vector<TKeptShadow> Kept;  // the most recently used last
  for (auto It = Kept.begin(); It != Kept.end(); ++It)
    if (It->Width == W && It->Height == H && It->Radius == Radius && It->Color == Color && It->Opacity == Opacity &&
        It->Alpha == Alpha) {
      std::rotate(It, It + 1, Kept.end());
      return Kept.back().Picture;
    }
  auto Picture = std::make_shared<TShadowEffect::TPicture>();
  ShadowOfAlphas(Alpha, W, H, Picture->Shadow, Radius, Color, Opacity);
  GShadowBlurs.fetch_add(1, std::memory_order_relaxed);
  if (Kept.size() >= KeptShadowCount) Kept.erase(Kept.begin());
  Kept.push_back(TKeptShadow{Alpha, W, H, Radius, Color, Opacity, Picture});
  return Picture;
}

std::unique_ptr<TBitmap>& KeptVisual() {
  thread_local std::unique_ptr<TBitmap> Visual;
  return Visual;
}

TRectF Inflated(const TRectF& R, float D) { return TRectF(R.Left - D, R.Top - D, R.Right + D, R.Bottom + D); }

TRectF Offset(const TRectF& R, const TPointF& P) {
  return TRectF(R.Left + P.X, R.Top + P.Y, R.Right + P.X, R.Bottom + P.Y);
}

TRectF Union(const TRectF& A, const TRectF& B) {
  return TRectF(std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                std::max(A.Bottom, B.Bottom));
}

}  // namespace

// ===========================================================================
// TPlacedBitmap
// ===========================================================================

bool TPlacedBitmap::Draw(TCanvas& ACanvas, const TMatrix& M, TBitmap& Source, const TRectF& Dst) {
  // Only a whole-pixel shift leaves the canvas's resampling as it was.
  if (ACanvas.Scale() != 1 || M.m11 != 1 || M.m22 != 1 || M.m12 != 0 || M.m21 != 0 || M.m13 != 0 || M.m23 != 0 ||
      M.m33 != 1 || Source.IsEmpty())
    return false;
  constexpr double Limit = 1 << 20;
  const double Left = double(Dst.Left) + M.m31, Top = double(Dst.Top) + M.m32;
  if (!(std::fabs(Left) < Limit && std::fabs(Top) < Limit && std::fabs(Dst.Right) < Limit &&
        std::fabs(Dst.Bottom) < Limit && Dst.Right > Dst.Left && Dst.Bottom > Dst.Top))
    return false;
  // The copy's matrix is M less the whole pixels before the picture's left and top, taken
  // only when that is exact: then the canvas places the picture in the copy exactly as on
  // the target, shifted by (IX, IY).
  const double IX = std::floor(Left), IY = std::floor(Top);
  const float X = float(double(M.m31) - IX), Y = float(double(M.m32) - IY);
  if (double(X) + IX != double(M.m31) || double(Y) + IY != double(M.m32)) return false;
  const int32_t W = int32_t(std::ceil(double(Dst.Right) + X)) + 1, H = int32_t(std::ceil(double(Dst.Bottom) + Y)) + 1;
  if (W <= 0 || H <= 0 || W > 16384 || H > 16384) return false;
  std::lock_guard L(FLock);
  std::shared_ptr<TBitmapImage> Image = Source.Image();
  if (!FCopy || FSourceImage != Image || FClass != ACanvas.CanvasClass() || !(FDst == Dst) || FX != X || FY != Y) {
    auto Copy = std::make_unique<TBitmap>(W, H);
    // The copy is drawn by the target's canvas class: a fresh record, not shared yet.
    if (std::shared_ptr<TBitmapImage> Own = Copy->Image()) Own->CanvasClass = ACanvas.CanvasClass();
    TCanvas* C = Copy->Canvas();
    if (!C || C->CanvasClass() != ACanvas.CanvasClass() || !C->BeginScene()) return false;
    C->SetMatrix(TMatrix::CreateTranslation(X, Y));
    C->DrawBitmap(&Source, Source.BoundsF(), Dst, 1);
    C->EndScene();
    FCopy = std::move(Copy);
    FSourceImage = std::move(Image);
    FClass = ACanvas.CanvasClass();
    FDst = Dst;
    FX = X;
    FY = Y;
    ++FCopiesMade;
  }
  // Pixel for pixel, so nothing is resampled and the fast drawing is the same picture; Qt
  // blits it on this thread instead of handing bands of the blend to its thread pool,
  // whose hand-over cost several times the blend on a busy machine. The canvas may hold
  // it back for the control's opaque body to leave out (see TCanvas::DrawBitmapAt).
  ACanvas.DrawBitmapAt(*FCopy, int32_t(IX), int32_t(IY));
  return true;
}

uint64_t TPlacedBitmap::CopiesMade() const {
  std::lock_guard L(FLock);
  return FCopiesMade;
}

// ===========================================================================
// TEffect
// ===========================================================================

TEffect::TEffect(TComponent* AOwner) : TFmxObject(AOwner) {}

void TEffect::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  // The old rectangle first, so that what the effect painted goes.
  if (auto* C = dynamic_cast<TControl*>(Parent())) C->Repaint();
  FEnabled = Value;
  UpdateParentEffects();
}

void TEffect::ApplyTrigger(TFmxObject* AInstance, const String& ATrigger) {
  if (FTrigger.empty() || !AInstance) return;
  // Only a trigger this effect names changes it.
  if (TriggerNames(FTrigger, ATrigger)) SetEnabled(TriggerFires(AInstance, FTrigger, ATrigger));
}

TPointF TEffect::ContentOffset(const TRectF& ARect) const {
  const TRectF R = GetRect(ARect);
  return TPointF(ARect.Left - R.Left, ARect.Top - R.Top);
}

void TEffect::UpdateParentEffects() {
  if (auto* C = dynamic_cast<TControl*>(Parent())) C->UpdateEffects();
}

void TEffect::ParentChanged() {
  TFmxObject::ParentChanged();
  UpdateParentEffects();
}

// ===========================================================================
// TShadowEffect
// ===========================================================================

TShadowEffect::TShadowEffect(TComponent* AOwner) : TEffect(AOwner) {}

void TShadowEffect::SetDistance(float Value) {
  if (SameValue(Value, FDistance)) return;
  FDistance = Value;
  UpdateParentEffects();
}

void TShadowEffect::SetDirection(float Value) {
  if (SameValue(Value, FDirection)) return;
  FDirection = Value;
  UpdateParentEffects();
}

void TShadowEffect::SetSoftness(float Value) {
  Value = std::clamp(Value, 0.f, 9.f);
  if (SameValue(Value, FSoftness)) return;
  FSoftness = Value;
  UpdateParentEffects();
}

void TShadowEffect::SetOpacity(float Value) {
  Value = std::clamp(Value, 0.f, 1.f);
  if (SameValue(Value, FOpacity)) return;
  FOpacity = Value;
  UpdateParentEffects();
}

void TShadowEffect::SetShadowColor(TAlphaColor Value) {
  if (Value == FShadowColor) return;
  FShadowColor = Value;
  UpdateParentEffects();
}

int32_t TShadowEffect::BlurRadius() const { return int32_t(std::lround(FSoftness * 8)); }

TPointF TShadowEffect::GetOffset() const {
  const double A = FDirection * M_PI / 180.0;
  return TPointF(float(FDistance * std::cos(A)), float(FDistance * std::sin(A)));
}

TRectF TShadowEffect::GetRect(const TRectF& ARect) const {
  return Union(ARect, Offset(Inflated(ARect, float(BlurRadius() * 3)), GetOffset()));
}

void TShadowEffect::MakeShadow(TBitmap& Source, TBitmap& Shadow, int32_t Radius, TAlphaColor ShadowColor,
                               float Opacity) {
  ShadowOfAlphas(AlphaPlane(Source), Source.Width(), Source.Height(), Shadow, Radius, ShadowColor, Opacity);
}

void TShadowEffect::ProcessEffect(TCanvas*, TBitmap& Visual, float Data) {
  const int32_t W = Visual.Width(), H = Visual.Height();
  if (W <= 0 || H <= 0) return;
  const float S = Data > 0 ? Data : 1.f;
  const int32_t Radius = std::max(0, int32_t(std::lround(float(BlurRadius()) * S)));
  const int32_t Pad = Radius * 3, PW = W + 2 * Pad, PH = H + 2 * Pad;
  thread_local std::vector<uint8_t> Alpha, A;
  AlphaPlaneInto(Visual, Alpha);
  BlurredPlane(Alpha, W, H, Radius, A);
  // Output pixel (X, Y) is the blurred plane at (X + Pad - DX, Y + Pad - DY): the whole
  // pixels IX, IY of that shift and the weights of the two neighbours each way.
  const TPointF O = GetOffset();
  const double DX = double(O.X) * S, DY = double(O.Y) * S;
  const double FX0 = std::floor(-DX), FY0 = std::floor(-DY);
  const int32_t IX = int32_t(FX0) + Pad, IY = int32_t(FY0) + Pad;
  const float WX = float(-DX - FX0), WY = float(-DY - FY0);
  auto At = [&](int32_t X, int32_t Y) -> float {
    return X < 0 || Y < 0 || X >= PW || Y >= PH ? 0.f : float(A[size_t(Y) * size_t(PW) + size_t(X)]);
  };
  uint32_t Pixel[256];
  ShadowPixels(FShadowColor, FOpacity, Pixel);
  TBitmapData Out;
  if (!Visual.Map(TMapAccess::Write, Out)) return;
  for (int32_t Y = 0; Y < H; ++Y) {
    auto* Row = static_cast<uint8_t*>(Out.GetScanline(Y));
    const int32_t SY = Y + IY;
    for (int32_t X = 0; X < W; ++X) {
      const int32_t SX = X + IX;
      const float Top = At(SX, SY) * (1 - WX) + At(SX + 1, SY) * WX;
      const float Bottom = At(SX, SY + 1) * (1 - WX) + At(SX + 1, SY + 1) * WX;
      const int32_t V = std::clamp(int32_t(std::lround(Top * (1 - WY) + Bottom * WY)), 0, 255);
      std::memcpy(Row + X * 4, &Pixel[V], 4);
    }
  }
  Visual.Unmap(Out);
}

uint64_t TShadowEffect::ShadowPaintCount() { return GShadowPaints.load(std::memory_order_relaxed); }
uint64_t TShadowEffect::ShadowBlurCount() { return GShadowBlurs.load(std::memory_order_relaxed); }
uint64_t TShadowEffect::ShadowPlacedCount() { return GShadowPlaced.load(std::memory_order_relaxed); }

void TShadowEffect::ParentChanged() {
  FShadow.reset();
  TEffect::ParentChanged();
}

void TShadowEffect::PaintBehind(TControl* AControl, TCanvas* ACanvas, const TMatrix& M) {
  // The control painted into a bitmap for its shadow paints no shadow there.
  if (FPainting || !ACanvas || !AControl || AControl->Width() <= 0 || AControl->Height() <= 0) return;
  const TPointF MS = M.ExtractScale();
  const float S = ACanvas->Scale() * std::max(MS.X, MS.Y);
  if (S <= 0) return;
  const int32_t W = int32_t(std::ceil(AControl->Width() * S)), H = int32_t(std::ceil(AControl->Height() * S));
  if (W <= 0 || H <= 0 || W > 8192 || H > 8192) return;
  const int32_t Radius = int32_t(std::lround(float(BlurRadius()) * S));
  TShadowKey Key{AControl, AControl->ContentStamp(), W, H, Radius, S, FShadowColor, FOpacity};
  if (!FShadow || !(Key == FShadowKey)) {
    // The bitmap the control is painted into is this thread's kept one when it has the
    // size (taken while in use: a shadow painted inside this paint makes its own), and
    // its canvas goes back to the state it had fresh after each paint; either way the
    // control is painted on cleared pixels with a canvas in its first state.
    std::unique_ptr<TBitmap> Visual = std::move(KeptVisual());
    if (!Visual || Visual->Width() != W || Visual->Height() != H || !Visual->Canvas() ||
        Visual->Canvas()->CanvasClass() != TCanvasManager::DefaultCanvas())
      Visual = std::make_unique<TBitmap>(W, H);
    TCanvas* VC = Visual->Canvas();
    if (!VC) return;
    FPainting = true;
    if (VC->BeginScene()) {
      TCanvasSaveState* First = VC->SaveState();
      VC->Clear(0);
      AControl->PaintTo(VC, TRectF(0, 0, float(W), float(H)));
      VC->RestoreState(First);
      VC->EndScene();
    }
    FPainting = false;
    GShadowPaints.fetch_add(1, std::memory_order_relaxed);
    thread_local std::vector<uint8_t> Alpha;
    AlphaPlaneInto(*Visual, Alpha);
    KeptVisual() = std::move(Visual);
    FShadow = ShadowFor(Alpha, W, H, Radius, FShadowColor, FOpacity);
    // What painting it changed is in the picture.
    Key.ContentStamp = AControl->ContentStamp();
    FShadowKey = Key;
  }
  TBitmap& Shadow = FShadow->Shadow;
  const float Pad = float(Radius * 3) / S;
  const TPointF O = GetOffset();
  const TRectF Dst(O.X - Pad, O.Y - Pad, O.X - Pad + float(Shadow.Width()) / S, O.Y - Pad + float(Shadow.Height()) / S);
  // Drawing the picture moves the canvas's matrix and nothing else of its state: that alone
  // is put back (a saved state would copy the brushes, the font and the clip and set them
  // all again, at every paint).
  const TMatrix Before = ACanvas->Matrix();
  const uint64_t Copies = FShadow->Placed.CopiesMade();
  if (FShadow->Placed.Draw(*ACanvas, M, Shadow, Dst)) {
    if (FShadow->Placed.CopiesMade() != Copies) GShadowPlaced.fetch_add(1, std::memory_order_relaxed);
  } else {
    ACanvas->SetMatrix(M);
    ACanvas->DrawBitmap(&Shadow, Shadow.BoundsF(), Dst, 1);
  }
  ACanvas->SetMatrix(Before);
}

// ===========================================================================
// Trigger and registration
// ===========================================================================

void ApplyTriggerEffect(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger) {
  if (!AObject) return;
  for (TFmxObject* Child : TFmxChildrenSnapshot(AObject)) {
    if (TEffect* E = Child->AsEffectObject()) E->ApplyTrigger(AInstance, ATrigger);
    ApplyTriggerEffect(Child, AInstance, ATrigger);
  }
}

void RegisterFmxEffectsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxTypesClasses();
  Publish<TEffect, TFmxObject>()
      .Ordinal(u"Enabled", &TEffect::Enabled, &TEffect::SetEnabled, true)
      .Str(u"Trigger", &TEffect::Trigger, &TEffect::SetTrigger);
  Publish<TShadowEffect, TEffect>()
      .Float(u"Distance", &TShadowEffect::Distance, &TShadowEffect::SetDistance, 3)
      .Float(u"Direction", &TShadowEffect::Direction, &TShadowEffect::SetDirection, 45)
      .Float(u"Softness", &TShadowEffect::Softness, &TShadowEffect::SetSoftness, 0.3)
      .Float(u"Opacity", &TShadowEffect::Opacity, &TShadowEffect::SetOpacity, 0.6)
      .Ordinal(u"ShadowColor", &TShadowEffect::ShadowColor, &TShadowEffect::SetShadowColor, TAlphaColor(0xFF000000));
  RegisterClass<TShadowEffect>(u"TShadowEffect");
}
