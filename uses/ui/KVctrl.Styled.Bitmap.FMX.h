// TkvStyledBitmapCtrl: a styled control whose look is a picture it computes itself. The
// style's shape "background" is filled with a bitmap fill holding a copy of the control's
// own bitmap (a btGUI TkvBitmap the size of the background, truncated), which PaintBitmap
// fills pixel by pixel. The bitmap is made again when the background's size changes
// (style application and realignment); UpdateBitmap repaints it at the same size.
//
// The class library's presented control restyles a presentation, never itself, so this
// control is a plain styled control: it is its own styled part.
//
// Main thread only.
#pragma once

#include <memory>

#include "FMX.Controls.h"

class TShape;
class TkvBitmap;

class TkvStyledBitmapCtrl : public TStyledControl {
 public:
  explicit TkvStyledBitmapCtrl(TComponent* AOwner);
  ~TkvStyledBitmapCtrl() override;

  // The computed picture (nullptr before a style with a background of some size).
  TkvBitmap* Bitmap() const { return FBitmap.get(); }
  // The style's "background" (nullptr without a style or when it is no shape).
  TShape* Background() const { return FBackground; }

  // Nothing without a background; else the bitmap is made at the background's size
  // (again when that changed), painted by PaintBitmap and handed to the background fill.
  virtual void UpdateBitmap();

 protected:
  virtual void PaintBitmap(TkvBitmap& /*ABitmap*/) {}
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoRealign() override;

  TShape* FBackground = nullptr;
  std::unique_ptr<TkvBitmap> FBitmap;

 private:
  bool BitmapSizeMatches() const;
};
