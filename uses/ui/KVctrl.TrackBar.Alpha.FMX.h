// TkvAlphaTrackBar: the opacity slider (0 … 100) over the colour from transparent to
// opaque on a checkerboard; the track's highlight takes the opacity. Opaque white at
// creation. Main thread only.
#pragma once

#include "KVctrl.TrackBar.Color.FMX.h"

class TkvAlphaTrackBar : public TkvColorTrackBar {
 public:
  explicit TkvAlphaTrackBar(TComponent* AOwner);

 protected:
  void DoTracking() override;
  void ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) override;
  void PaintBitmap(TkvBitmap* ABitmap) override;
};
