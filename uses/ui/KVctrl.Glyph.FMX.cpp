/*
 * Shows a picture from one of two sources, a plain bitmap or a picture helper, and can hide itself
 * while both are empty. Changes in either source reach ImagesChanged, which updates the
 * visibility, fires OnChanged and repaints. During loading or an update block it only sets
 * FIsChanged, and Loaded or DoEndUpdate delivers the change later. Paint prefers the bitmap and
 * aligns the result to device pixels.
 */
#include "KVctrl.Glyph.FMX.h"

#include <cmath>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.StyleResourceAnimation.FMX.h"
#include "System.TypInfo.h"

namespace {

// Position truncated to the device pixel, size rounded to whole device pixels.
TRectF SnapToDevice(const TRectF& R, float Scale) {
  // At scale 1.5 a left edge of 10.5 becomes 15.75, then 15, so 10; a width of 20.2 becomes 30.3,
  // then 30, so 20.
  const float X = std::trunc(R.Left * Scale) / Scale;
  const float Y = std::trunc(R.Top * Scale) / Scale;
  const float W = std::round(R.Width() * Scale) / Scale;
  const float H = std::round(R.Height() * Scale) / Scale;
  return TRectF(X, Y, X + W, Y + H);
}

TRectF CenteredIn(const TRectF& Outer, float W, float H) {
  // A picture larger than Outer gives a negative offset and overhangs equally on both sides.
  const float X = Outer.Left + (Outer.Width() - W) / 2;
  const float Y = Outer.Top + (Outer.Height() - H) / 2;
  return TRectF(X, Y, X + W, Y + H);
}

}  // namespace

TkvGlyph::TkvGlyph(TComponent* AOwner)
    : TControl(AOwner), FBitmap(std::make_unique<TBitmap>()), FPictureHelper(std::make_unique<TkvPictureHelperBS>()) {
  SetHitTest(false);
  SetTabStop(false);
  ApplyDefaultSize();
  FBitmap->OnChange = [this](TBitmap&) { ImagesChanged(); };
  FPictureHelper->SetOnChange([this](TObject*) { ImagesChanged(); });
  UpdateVisibility();
}

TkvGlyph::~TkvGlyph() {
  // Marks the component as being destroyed first, so a late notification stops in ImagesChanged;
  // the handlers capture this and are then removed.
  Destroying();
  FBitmap->OnChange = nullptr;
  FPictureHelper->SetOnChange(nullptr);
}

void TkvGlyph::UpdateVisibility() {
  FBitmapExists = !FBitmap->IsEmpty() || FPictureHelper->Valid();
  if (FAutoHide) {
    FSettingVisible = true;
    SetVisible(FBitmapExists);
    FSettingVisible = false;
  }
}

void TkvGlyph::DoSetVisible(bool Value) {
  // Without a picture a request to show an auto-hiding glyph is refused.
  if (Value && FAutoHide && !FBitmapExists && !FSettingVisible) return;
  TControl::DoSetVisible(Value);
}

// With AutoHide on, visibility follows from the picture and is not saved.
bool TkvGlyph::VisibleStored() const { return !FAutoHide && TControl::VisibleStored(); }

void TkvGlyph::SetAutoHide(bool Value) {
  if (Value == FAutoHide) return;
  FAutoHide = Value;
  const bool Loading = ComponentState().Contains(csLoading);
  // Switching off while loading shows the glyph again, undoing an earlier automatic hide.
  // Switching off at other times only refreshes FBitmapExists and leaves the visibility as it is.
  if (!Loading || Value)
    UpdateVisibility();
  else
    TControl::DoSetVisible(true);
}

void TkvGlyph::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Repaint();
}

void TkvGlyph::ImagesChanged() {
  // Drops notifications raised by an OnChanged handler that alters the picture, which would
  // otherwise recurse.
  if (FIsChanging) return;
  const TComponentState State = ComponentState();
  if (State.Contains(csLoading) || State.Contains(csDestroying) || IsUpdating()) {
    // Several changes in one update block collapse into this flag and give a single OnChanged.
    FIsChanged = true;
    return;
  }
  FIsChanging = true;
  try {
    UpdateVisibility();
    DoChanged();
  } catch (...) {
    FIsChanging = false;
    FIsChanged = false;
    throw;
  }
  FIsChanging = false;
  FIsChanged = false;
}

void TkvGlyph::ClearCache() {
  if (FPictureHelper->Valid()) FPictureHelper->ClearCache();
}

void TkvGlyph::DoChanged() {
  if (OnChanged) OnChanged(this);
  Repaint();
}

void TkvGlyph::Loaded() {
  TControl::Loaded();
  // Run even without a pending change, as AutoHide and the pictures may have been read in either
  // order.
  UpdateVisibility();
  if (FIsChanged) ImagesChanged();
}

void TkvGlyph::DoEndUpdate() {
  TControl::DoEndUpdate();
  if (FIsChanged) ImagesChanged();
}

void TkvGlyph::Resize() {
  TControl::Resize();
  // Works on a copy, so an action that changes the child list cannot upset the loop.
  const std::vector<TFmxObject*> Kids(Children().begin(), Children().end());
  for (TFmxObject* Child : Kids)
    if (auto* A = dynamic_cast<TkvStyleResourceAnimation*>(Child)) A->DoUpdateAction();
}

float TkvGlyph::PaintScale() const {
  if (Scene()) return Scene()->GetSceneScale();
  TCanvas* C = Canvas();
  return C ? C->Scale() : 1.f;
}

void TkvGlyph::Paint() {
  TControl::Paint();
  const TComponentState State = ComponentState();
  if (State.Contains(csLoading) || State.Contains(csDestroying)) return;
  TCanvas* C = Canvas();
  if (!C) return;
  const float Scale = PaintScale();
  const TRectF Local = LocalRect();
  if (!FBitmap->IsEmpty()) {
    const TRectF Src = FBitmap->BoundsF();
    // Dividing by the scale maps one bitmap pixel to one device pixel: 32 pixels at scale 2 take
    // 16 units.
    TRectF Dst = FStretch ? Local : CenteredIn(Local, FBitmap->Width() / Scale, FBitmap->Height() / Scale);
    C->DrawBitmap(FBitmap.get(), Src, SnapToDevice(Dst, Scale), AbsoluteOpacity(), true);
    return;
  }
  if (!FPictureHelper->Valid()) return;
  // The picture's device size: the whole glyph when stretching, else its placement in it.
  const TRectF R = FStretch ? Local : FPictureHelper->GetBitmapRect(Local);
  // The helper is asked for device pixels, so 24 units at scale 1.5 request 36.
  const int32_t W = int32_t(std::lround(R.Width() * Scale));
  const int32_t H = int32_t(std::lround(R.Height() * Scale));
  TkvBitmap* B = FPictureHelper->GetCachedBitmap(W, H);
  if (!B || B->IsEmpty()) return;
  TRectF Area = Local;
  if (!FStretch) {
    TBounds* Borders = FPictureHelper->Borders();
    Area = TRectF(Local.Left + Borders->Left(), Local.Top + Borders->Top(), Local.Right - Borders->Right(),
                  Local.Bottom - Borders->Bottom());
  }
  // Centred by the size of the bitmap received. With a local width of 40, a left border of 4 and
  // no right one, the area is 36 wide; 24 pixels at scale 1.5 take 16, so the left edge is 4 + 10
  // = 14.
  const TRectF Dst = CenteredIn(Area, B->Width() / Scale, B->Height() / Scale);
  C->DrawBitmap(B, B->BoundsF(), SnapToDevice(Dst, Scale), AbsoluteOpacity(), true);
}

void RegisterKVGlyphClasses() {
  static bool Done = false;
  if (Done) return;
  // Set first, so a repeated or nested call does nothing.
  Done = true;
  RegisterFmxControlsClasses();
  RegisterKVPictureHelperClasses();
  Publish<TkvGlyph, TControl>()
      .Object(u"Bitmap", &TkvGlyph::Bitmap, nullptr)
      .Object(u"PictureHelper", &TkvGlyph::PictureHelper, nullptr)
      .Ordinal(u"AutoHide", &TkvGlyph::AutoHide, &TkvGlyph::SetAutoHide, true)
      .Ordinal(u"Stretch", &TkvGlyph::Stretch, &TkvGlyph::SetStretch, false)
      .Event(u"OnChanged", &TkvGlyph::OnChanged);
  RegisterClass<TkvGlyph>(u"TkvGlyph");
}
