/*
 * Keeps a painted picture in step with the style's track shape: UpdateBitmap makes a bitmap of the
 * shape's whole-pixel size, has PaintBitmap fill it and assigns it to the shape's brush.
 * FBackground is set by ApplyStyle and cleared by FreeStyle; without it UpdateBitmap does nothing.
 */
#include "KVctrl.TrackBar.Bitmap.FMX.h"

#include <cmath>

#include "FMX.Objects.h"
#include "KV.Bitmap.h"

TkvBitmapTrackBar::TkvBitmapTrackBar(TComponent* AOwner) : TkvCustomTrackBar(AOwner) {}

TkvBitmapTrackBar::~TkvBitmapTrackBar() { FBitmap.reset(); }

bool TkvBitmapTrackBar::BitmapSizeMatches() const {
  return FBitmap && FBackground && FBitmap->Width() == int32_t(std::trunc(FBackground->Width())) &&
         FBitmap->Height() == int32_t(std::trunc(FBackground->Height()));
}

void TkvBitmapTrackBar::FreeBitmap() {
  if (FBackground && FBackground->Fill()->Bitmap() && FBackground->Fill()->Bitmap()->Bitmap())
    FBackground->Fill()->Bitmap()->Bitmap()->SetSize(0, 0);
  FBitmap.reset();
}

void TkvBitmapTrackBar::UpdateBitmap() {
  if (!FBackground) return;
  // A shape of 200.7 by 8.2 gets a 200 by 8 picture. With a side under one pixel none is made, and
  // the next DoRealign tries again.
  if (FBitmap && !BitmapSizeMatches()) FreeBitmap();
  const int32_t W = int32_t(std::trunc(FBackground->Width()));
  const int32_t H = int32_t(std::trunc(FBackground->Height()));
  if (!FBitmap) {
    if (W <= 0 || H <= 0) return;
    FBitmap = TkvBitmap::CreateBitmap(btGUI, W, H);
  }
  if (!FBitmap || !FBitmap->HandleAllocated()) return;
  PaintBitmap(FBitmap.get());
  FBackground->Fill()->SetKind(TBrushKind::Bitmap);
  FBackground->Fill()->Bitmap()->Bitmap()->Assign(FBitmap.get());
  Repaint();
}

void TkvBitmapTrackBar::ApplyStyle() {
  TkvCustomTrackBar::ApplyStyle();
  FBackground = nullptr;
  TFmxObject* Track =
      FindStyleResource(Orientation() == TOrientation::Vertical ? String(u"vtrack") : String(u"htrack"));
  if (!Track) return;
  FBackground = dynamic_cast<TShape*>(Track);
  // The inner shape wins even when the track is a shape itself.
  if (auto* Inner = dynamic_cast<TShape*>(Track->TFmxObject::FindStyleResource(u"background"))) FBackground = Inner;
  if (!FBackground) return;
  // The picture is the track's whole look: no value highlight over it.
  FHighlightDropped = true;
  // The base ApplyStyle refreshed the highlight before the flag was set, so it is hidden here.
  if (TControl* H = Highlight()) H->SetVisible(false);
  FBitmap.reset();
  UpdateBitmap();
}

void TkvBitmapTrackBar::FreeStyle() {
  // Comes before FBackground is cleared, because the shape's copy is reached through it.
  FreeBitmap();
  FBackground = nullptr;
  TkvCustomTrackBar::FreeStyle();
}

void TkvBitmapTrackBar::DoRealign() {
  TkvCustomTrackBar::DoRealign();
  if (FBackground && !BitmapSizeMatches()) UpdateBitmap();
}

void TkvBitmapTrackBar::SetOrientation(TOrientation Value) {
  if (Value == Orientation()) return;
  TkvCustomTrackBar::SetOrientation(Value);
  FreeBitmap();
  UpdateBitmap();
}
