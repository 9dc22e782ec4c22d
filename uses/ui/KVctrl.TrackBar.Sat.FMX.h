// TkvSatTrackBar: the saturation slider (0 … 1) over the colour's hue from grey to full
// saturation at its own lightness (0.5 when not Reactive). Opaque red at creation. Main
// thread only.
#pragma once

#include "KVctrl.TrackBar.Color.FMX.h"

class TkvSatTrackBar : public TkvColorTrackBar {
 public:
  explicit TkvSatTrackBar(TComponent* AOwner);

 protected:
  void DoTracking() override;
  void ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) override;
  void PaintBitmap(TkvBitmap* ABitmap) override;
};
