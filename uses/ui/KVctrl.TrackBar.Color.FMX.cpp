/*
 * Holds one HSLA colour and brings every colour setter through SetColors, which stores it and
 * tells a derived bar's ColorChanged what differs. In the other direction a derived DoTracking
 * works out the colour from the slider and then calls the one here, which sends FColorHSLA to the
 * group. FInSetColors and FInGroupMessage keep these two paths from feeding each other. The
 * remaining code supplies checkerboard and gradient colours to the painting in derived bars.
 */
#include "KVctrl.TrackBar.Color.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Objects.h"
#include "KV.Bitmap.h"
#include "KV.Checkerboard.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

TAlphaColor BlendOver(TAlphaColor Bottom, TAlphaColor Top) {
  // Only Top's alpha counts; the result is opaque. Adding 127 rounds to the nearest: a byte of 255
  // at alpha 128 over 20 gives (32640 + 2540 + 127) / 255 = 138.
  const uint32_t A = Top >> 24;
  auto Mix = [A](uint32_t B, uint32_t T) { return (T * A + B * (255 - A) + 127) / 255; };
  uint32_t R = 0xFF000000;
  for (int Shift = 0; Shift < 24; Shift += 8) R |= Mix((Bottom >> Shift) & 0xFF, (Top >> Shift) & 0xFF) << Shift;
  return R;
}

TkvColorTrackBar::TkvColorTrackBar(TComponent* AOwner) : TkvBitmapTrackBar(AOwner) {
  RegisterKVColorTrackBarClasses();
  SetMin(0);
  SetMax(100);
  SetStyleLookup(GetDefaultStyleLookupName());
  // The handler captures this bar, so the destructor has to end the subscription.
  FGroupSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TkvHSLAGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
}

TkvColorTrackBar::~TkvColorTrackBar() {
  TMessageManager::DefaultManager().Unsubscribe<TkvHSLAGroupMessage>(FGroupSubscription);
  FBKFill.reset();
}

void TkvColorTrackBar::SetColors(float H, float S, float L, float A, bool Fire, bool Update) {
  // Moving the slider from ColorChanged can come back here through DoTracking. Dropping that call
  // keeps the exact colour just set from being replaced by one worked out from the slider's
  // position.
  if (FInSetColors) return;
  TkvFlagScope Guard(FInSetColors);
  const TkvColorHSLA New = TkvColorHSLA::Create(H, S, L, A);
  TkvColorChangeFlags Flags = 0;
  if (New.H != FColorHSLA.H) Flags |= cfHue;
  if (New.S != FColorHSLA.S) Flags |= cfSat;
  if (New.L != FColorHSLA.L) Flags |= cfLum;
  if (New.A != FColorHSLA.A) Flags |= cfAlpha;
  // Stored before ColorChanged runs, since the overrides paint and move the slider from
  // FColorHSLA.
  FColorHSLA = New;
  if (Flags == 0) return;
  ColorChanged(Flags, Fire, Update);
  Repaint();
}

void TkvColorTrackBar::SetHue(float Value) { SetColors(Value, FColorHSLA.S, FColorHSLA.L, FColorHSLA.A, true, true); }
void TkvColorTrackBar::SetSat(float Value) { SetColors(FColorHSLA.H, Value, FColorHSLA.L, FColorHSLA.A, true, true); }
void TkvColorTrackBar::SetLum(float Value) { SetColors(FColorHSLA.H, FColorHSLA.S, Value, FColorHSLA.A, true, true); }
void TkvColorTrackBar::SetAlpha(float Value) { SetColors(FColorHSLA.H, FColorHSLA.S, FColorHSLA.L, Value, true, true); }

void TkvColorTrackBar::SetColor(TAlphaColor Value) {
  TkvColorHSLA C = FColorHSLA;
  C.FromAlphaColor(Value);
  SetColors(C.H, C.S, C.L, C.A, true, true);
}

void TkvColorTrackBar::SetColorNoChange(TAlphaColor Value) {
  TkvColorHSLA C = FColorHSLA;
  C.FromAlphaColor(Value);
  SetColors(C.H, C.S, C.L, C.A, false, true);
}

void TkvColorTrackBar::SetColorHSLA(const TkvColorHSLA& Value) {
  SetColors(Value.H, Value.S, Value.L, Value.A, true, true);
}

void TkvColorTrackBar::SetColorHSLANoChange(const TkvColorHSLA& Value) {
  SetColors(Value.H, Value.S, Value.L, Value.A, false, true);
}

void TkvColorTrackBar::SetCheckColor1(TAlphaColor Value) {
  if (Value == FCheckColor1) return;
  FCheckColor1 = Value;
  // The tile holds the old colours; CheckerAt makes a new one when the picture is painted again.
  FBKFill.reset();
  UpdateBitmap();
}

void TkvColorTrackBar::SetCheckColor2(TAlphaColor Value) {
  if (Value == FCheckColor2) return;
  FCheckColor2 = Value;
  FBKFill.reset();
  UpdateBitmap();
}

void TkvColorTrackBar::SetReactive(bool Value) {
  if (Value == FReactive) return;
  FReactive = Value;
  UpdateBitmap();
}

bool TkvColorTrackBar::GroupNameStored() const { return !Trim(FGroupName).empty(); }

void TkvColorTrackBar::MoveSlider(float V, bool Fire) {
  if (Fire)
    SetValue(V);
  else
    SetValueNoChange(V);
}

void TkvColorTrackBar::DoTracking() {
  TkvBitmapTrackBar::DoTracking();
  // A colour that came from the group is not sent back to it. A derived bar must have updated
  // FColorHSLA by now, or the group would get the previous colour.
  if (!FInGroupMessage) SendHSLAGroupMessage(this, FGroupName, FColorHSLA);
  UpdateThumbBackground();
}

void TkvColorTrackBar::UpdateThumbBackground() {
  if (!FThumbBK) return;
  FThumbBK->Fill()->SetKind(TBrushKind::Solid);
  FThumbBK->Fill()->SetColor(GetThumbColor());
}

void TkvColorTrackBar::GroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = dynamic_cast<TkvHSLAGroupMessage*>(M);
  if (!G || !AcceptsHSLAGroupMessage(this, FGroupName, FInGroupMessage, Sender, *G)) return;
  TkvFlagScope Guard(FInGroupMessage);
  // This moves the slider under the change lock, where DoChanged does not reach the sibling. The
  // sibling is therefore updated by hand, and only after the move, because it is given Value().
  SetColorHSLANoChange(G->ColorHSLA);
  UpdateSibling();
}

TAlphaColor TkvColorTrackBar::CheckerAt(int32_t X, int32_t Y) {
  // The tile is made for Checkerboard(); the colour returned is worked out from the coordinates.
  // Pixel (4, 1) is right and top, so it takes FCheckColor2; (4, 4) is right and bottom, so it
  // takes FCheckColor1.
  if (!FBKFill) FBKFill = CreateCheckerboardBitmap(6, FCheckColor1, FCheckColor2);
  // The tile's quadrants: Color1 top left and bottom right.
  const bool Left = (X % 6) < 3, Top = (Y % 6) < 3;
  return Left == Top ? FCheckColor1 : FCheckColor2;
}

void TkvColorTrackBar::PaintBitmap(TkvBitmap* ABitmap) {
  TBitmapData D;
  // A failed Map leaves nothing to unmap, and the picture stays as it was.
  if (!ABitmap->Map(TMapAccess::Write, D)) return;
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) D.SetPixel(X, Y, CheckerAt(X, Y));
  ABitmap->Unmap(D);
}

// Expects Points in ascending order of position. A T outside them takes the nearest end colour,
// and an empty list gives 0.
TAlphaColor TkvColorTrackBar::GradientAt(const std::vector<std::pair<float, TAlphaColor>>& Points, float T) {
  if (Points.empty()) return 0;
  if (T <= Points.front().first) return Points.front().second;
  for (size_t I = 1; I < Points.size(); ++I) {
    const auto& [P0, C0] = Points[I - 1];
    const auto& [P1, C1] = Points[I];
    if (T <= P1) {
      // The test keeps two points at one position from dividing by zero.
      const float F = P1 > P0 ? (T - P0) / (P1 - P0) : 1.f;
      TAlphaColor R = 0;
      // All four bytes, alpha included, are mixed separately. From alpha 0 to 255 at F = 0.25 the
      // result is 63.75, rounded to 64.
      for (int Shift = 0; Shift < 32; Shift += 8) {
        const float A = float((C0 >> Shift) & 0xFF), B = float((C1 >> Shift) & 0xFF);
        R |= TAlphaColor(std::lround(A + (B - A) * F)) << Shift;
      }
      return R;
    }
  }
  return Points.back().second;
}

void RegisterKVColorTrackBarClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVTrackBarClasses();
  // TkvCustomTrackBar is named as the parent, so its properties have to be registered first, by
  // the call above.
  Publish<TkvColorTrackBar, TkvCustomTrackBar>()
      .Ordinal(u"CheckColor1", &TkvColorTrackBar::CheckColor1, &TkvColorTrackBar::SetCheckColor1, 0xFF141414u)
      .Ordinal(u"CheckColor2", &TkvColorTrackBar::CheckColor2, &TkvColorTrackBar::SetCheckColor2, 0xFF7F7F7Fu)
      .Ordinal(u"Color", &TkvColorTrackBar::Color, &TkvColorTrackBar::SetColor)
      .Stored(false)
      .Str(u"GroupName", &TkvColorTrackBar::GroupName, &TkvColorTrackBar::SetGroupName)
      .Stored(&TkvColorTrackBar::GroupNameStored)
      .Ordinal(u"Reactive", &TkvColorTrackBar::Reactive, &TkvColorTrackBar::SetReactive, true)
      .Object(u"Sibling", &TkvCustomTrackBar::Sibling, &TkvCustomTrackBar::SetSibling)
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvCustomTrackBar::IsStyleLookupStored);
}
