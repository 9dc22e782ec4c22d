// TkvLumTrackBar: the lightness slider (0 … 1) over black, the colour at lightness 0.5
// (saturation 0.9 when not Reactive) and white. Opaque red at creation. Main thread only.
#pragma once

#include "KVctrl.TrackBar.Color.FMX.h"

class TkvLumTrackBar : public TkvColorTrackBar {
 public:
  explicit TkvLumTrackBar(TComponent* AOwner);

 protected:
  void DoTracking() override;
  void ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) override;
  void PaintBitmap(TkvBitmap* ABitmap) override;
};
