// TkvColorBox: a swatch of the colour (translucent colours stay translucent; no
// checkerboard under them), repainted on every change. Style "kv.color.box.style"; forms
// show a new and a current swatch side by side with "kv.color.box.left.style" and
// "kv.color.box.right.style".
//
// Main thread only.
#pragma once

#include "KVctrl.Color.Base.FMX.h"

class TkvColorBox : public TkvColorBaseCtrl {
 public:
  explicit TkvColorBox(TComponent* AOwner);
  String GetDefaultStyleLookupName() const override { return u"kv.color.box.style"; }
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

 protected:
  void PaintBitmap(TkvBitmap& ABitmap) override;
  void ColorChanged(TkvColorChangeFlags Flags, bool FireChange) override;
};

void RegisterKVColorBoxClasses();
// The quad, the grid, the box and the hex edit together, for the control style book.
void RegisterKVColorControlClasses();
