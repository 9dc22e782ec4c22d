#include "FMX.Effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FMX.Ani.h"
#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "System.Math.h"
#include "System.TypInfo.h"

namespace {

// One box blur of radius R along rows or columns of a W × H alpha plane; outside is 0.
// Columns are blurred all at once, a row at a time, so the plane is read in order.
void BoxBlur(std::vector<uint16_t>& A, int32_t W, int32_t H, int32_t R, bool Rows) {
  if (R <= 0 || W <= 0 || H <= 0) return;
  const int32_t Window = 2 * R + 1;
  // The rounded mean (Sum * 2 + Window) / (2 * Window) by a multiplication: with D below
  // 4096 and the numerator at most 256 * D, N * (2^32 / D + 1) >> 32 is N / D exactly.
  const uint32_t D = uint32_t(2 * Window);
  const uint64_t Magic = (uint64_t(1) << 32) / D + 1;
  auto Mean = [D, Magic, Window](int32_t Sum) -> uint16_t {
    const uint32_t N = uint32_t(Sum * 2 + Window);
    return uint16_t(D < 4096 ? (uint64_t(N) * Magic) >> 32 : N / D);
  };
  if (Rows) {
    std::vector<uint16_t> Line(static_cast<size_t>(W));
    for (int32_t L = 0; L < H; ++L) {
      uint16_t* P = A.data() + size_t(L) * size_t(W);
      std::copy(P, P + W, Line.begin());
      int32_t Sum = 0;
      for (int32_t I = 0; I <= R && I < W; ++I) Sum += Line[size_t(I)];
      for (int32_t I = 0; I < W; ++I) {
        P[I] = Mean(Sum);
        const int32_t In = I + R + 1, Out = I - R;
        if (In < W) Sum += Line[size_t(In)];
        if (Out >= 0) Sum -= Line[size_t(Out)];
      }
    }
    return;
  }
  const std::vector<uint16_t> Src(A);
  std::vector<int32_t> Sum(static_cast<size_t>(W), 0);
  auto Row = [&](int32_t Y) { return Src.data() + size_t(Y) * size_t(W); };
  for (int32_t Y = 0; Y <= R && Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) Sum[size_t(X)] += Row(Y)[X];
  for (int32_t Y = 0; Y < H; ++Y) {
    uint16_t* P = A.data() + size_t(Y) * size_t(W);
    for (int32_t X = 0; X < W; ++X) P[X] = Mean(Sum[size_t(X)]);
    if (const int32_t In = Y + R + 1; In < H)
      for (int32_t X = 0; X < W; ++X) Sum[size_t(X)] += Row(In)[X];
    if (const int32_t Out = Y - R; Out >= 0)
      for (int32_t X = 0; X < W; ++X) Sum[size_t(X)] -= Row(Out)[X];
  }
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
  Radius = std::max(0, Radius);
  const int32_t Pad = Radius * 3;
  const int32_t SW = Source.Width(), SH = Source.Height();
  const int32_t W = SW + 2 * Pad, H = SH + 2 * Pad;
  std::vector<uint16_t> A(size_t(W) * size_t(H), 0);
  TBitmapData In;
  if (Source.Map(TMapAccess::Read, In)) {
    for (int32_t Y = 0; Y < SH; ++Y) {
      const uint8_t* Row = static_cast<const uint8_t*>(In.GetScanline(Y));
      for (int32_t X = 0; X < SW; ++X) A[size_t(Y + Pad) * size_t(W) + size_t(X + Pad)] = Row[X * 4 + 3];
    }
    Source.Unmap(In);
  }
  for (int Pass = 0; Pass < 3; ++Pass) {
    BoxBlur(A, W, H, Radius, true);
    BoxBlur(A, W, H, Radius, false);
  }
  Shadow.SetSize(W, H);
  TBitmapData Out;
  if (!Shadow.Map(TMapAccess::Write, Out)) return;
  const TAlphaColorRec C(ShadowColor);
  const float K = std::clamp(Opacity, 0.f, 1.f) * float(C.A) / 255.f;
  // The blurred alpha is 0 .. 255: one premultiplied pixel for each value.
  uint32_t Pixel[256];
  for (int32_t V = 0; V < 256; ++V) {
    const float Alpha = float(V) * K;
    const uint8_t Px[4] = {uint8_t(std::lround(C.B * Alpha / 255.f)), uint8_t(std::lround(C.G * Alpha / 255.f)),
                           uint8_t(std::lround(C.R * Alpha / 255.f)), uint8_t(std::lround(Alpha))};
    std::memcpy(&Pixel[V], Px, 4);
  }
  for (int32_t Y = 0; Y < H; ++Y) {
    auto* Row = static_cast<uint8_t*>(Out.GetScanline(Y));
    const uint16_t* Src = A.data() + size_t(Y) * size_t(W);
    for (int32_t X = 0; X < W; ++X) std::memcpy(Row + X * 4, &Pixel[std::min<uint16_t>(Src[X], 255)], 4);
  }
  Shadow.Unmap(Out);
}

void TShadowEffect::PaintBehind(TControl* AControl, TCanvas* ACanvas, const TMatrix& M) {
  // The control painted into a bitmap for its shadow paints no shadow there.
  if (FPainting || !ACanvas || !AControl || AControl->Width() <= 0 || AControl->Height() <= 0) return;
  const TPointF MS = M.ExtractScale();
  const float S = ACanvas->Scale() * std::max(MS.X, MS.Y);
  if (S <= 0) return;
  const int32_t W = int32_t(std::ceil(AControl->Width() * S)), H = int32_t(std::ceil(AControl->Height() * S));
  if (W <= 0 || H <= 0 || W > 8192 || H > 8192) return;
  TBitmap Visual(W, H);
  TCanvas* VC = Visual.Canvas();
  if (!VC) return;
  FPainting = true;
  if (VC->BeginScene()) {
    VC->Clear(0);
    AControl->PaintTo(VC, TRectF(0, 0, float(W), float(H)));
    VC->EndScene();
  }
  FPainting = false;
  const int32_t Radius = int32_t(std::lround(float(BlurRadius()) * S));
  TBitmap Shadow;
  MakeShadow(Visual, Shadow, Radius, FShadowColor, FOpacity);
  const float Pad = float(Radius * 3) / S;
  const TPointF O = GetOffset();
  TCanvasSaveState* State = ACanvas->SaveState();
  ACanvas->SetMatrix(M);
  ACanvas->DrawBitmap(
      &Shadow, TRectF(0, 0, float(Shadow.Width()), float(Shadow.Height())),
      TRectF(O.X - Pad, O.Y - Pad, O.X - Pad + float(Shadow.Width()) / S, O.Y - Pad + float(Shadow.Height()) / S), 1);
  ACanvas->RestoreState(State);
}

// ===========================================================================
// Trigger and registration
// ===========================================================================

void ApplyTriggerEffect(TFmxObject* AObject, TFmxObject* AInstance, const String& ATrigger) {
  if (!AObject) return;
  const std::vector<TFmxObject*> Kids(AObject->Children().begin(), AObject->Children().end());
  for (TFmxObject* Child : Kids) {
    if (auto* E = dynamic_cast<TEffect*>(Child)) E->ApplyTrigger(AInstance, ATrigger);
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
