// TkvBitmapTrackBar: a track bar whose track shows a picture the control paints itself
// (the colour sliders derive from it). The picture goes into the style's track shape:
// "htrack" (horizontal) or "vtrack" (vertical) when it is a shape, or the shape
// "background" inside it. With such a shape the value highlight is dropped. The picture
// is a user-interface TkvBitmap of the shape's whole-pixel size, painted by PaintBitmap and
// made again whenever that size or the orientation changes. Without the shape nothing is
// painted. Main thread only.
#pragma once

#include <memory>

#include "KVctrl.TrackBar.FMX.h"

class TkvBitmap;

class TkvBitmapTrackBar : public TkvCustomTrackBar {
 public:
  explicit TkvBitmapTrackBar(TComponent* AOwner);
  ~TkvBitmapTrackBar() override;

  void SetOrientation(TOrientation Value) override;
  // The shape that shows the picture, and the picture (nullptr without them).
  TShape* Background() const noexcept { return FBackground; }
  TkvBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  // Paints the picture again (a derived bar whose colours changed calls it).
  void UpdateBitmap();

 protected:
  // Paints the track's picture into ABitmap (nothing here).
  virtual void PaintBitmap(TkvBitmap* /*ABitmap*/) {}
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoRealign() override;
  // Frees the picture and the copy the shape's fill holds.
  void FreeBitmap();

  TShape* FBackground = nullptr;  // in the style
  std::unique_ptr<TkvBitmap> FBitmap;

 private:
  bool BitmapSizeMatches() const;
};
