/*
 * Paints a computed bitmap and shows it through the fill of the style's background shape.
 * ApplyStyle finds the shape and calls UpdateBitmap, which sizes, paints and assigns the bitmap in
 * that order. DoRealign repeats this only after a size change.
 */
#include "KVctrl.Styled.Bitmap.FMX.h"

#include "FMX.Objects.h"
#include "KV.Bitmap.h"
#include "System.Math.h"

TkvStyledBitmapCtrl::TkvStyledBitmapCtrl(TComponent* AOwner) : TStyledControl(AOwner) {}

TkvStyledBitmapCtrl::~TkvStyledBitmapCtrl() = default;

bool TkvStyledBitmapCtrl::BitmapSizeMatches() const {
  // Both sizes are truncated, so a background growing from 100.2 to 100.7 keeps its 100-pixel
  // bitmap.
  return FBitmap && FBackground && FBitmap->Width() == int32_t(Trunc(FBackground->Width())) &&
         FBitmap->Height() == int32_t(Trunc(FBackground->Height()));
}

void TkvStyledBitmapCtrl::UpdateBitmap() {
  if (!FBackground) return;
  TBrush* Fill = FBackground->Fill();
  if (FBitmap && !BitmapSizeMatches()) {
    if (Fill->Bitmap()->Bitmap()) Fill->Bitmap()->Bitmap()->FreeHandle();
    FBitmap.reset();
  }
  if (!FBitmap)
    FBitmap =
        TkvBitmap::CreateBitmap(btGUI, int32_t(Trunc(FBackground->Width())), int32_t(Trunc(FBackground->Height())));
  if (!FBitmap->HandleAllocated()) return;
  PaintBitmap(*FBitmap);
  Fill->SetKind(TBrushKind::Bitmap);
  Fill->Bitmap()->SetWrapMode(TWrapMode::TileStretch);
  Fill->Bitmap()->SetBitmap(FBitmap.get());
  Repaint();
}

void TkvStyledBitmapCtrl::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FBackground = nullptr;
  FindStyleResource<TShape>(u"background", FBackground);
  if (FBackground) UpdateBitmap();
}

void TkvStyledBitmapCtrl::FreeStyle() {
  if (FBackground && FBackground->Fill()->Bitmap()->Bitmap()) FBackground->Fill()->Bitmap()->Bitmap()->FreeHandle();
  // Cleared before the inherited call so no pointer into the released style remains; FBitmap stays
  // and is reused if the next background has the same size.
  FBackground = nullptr;
  TStyledControl::FreeStyle();
}

void TkvStyledBitmapCtrl::DoRealign() {
  TStyledControl::DoRealign();
  if (FBackground && !BitmapSizeMatches()) UpdateBitmap();
}
