// TkvHueTrackBar: the hue slider (0 … 360) over a strip of the hues at the colour's own
// saturation and lightness (0.9 and 0.5 when not Reactive). A linked colour quad gets the
// colour after every change without raising its own change. Main thread only.
#pragma once

#include "KVctrl.TrackBar.Color.FMX.h"

class TkvColorQuad;

class TkvHueTrackBar : public TkvColorTrackBar {
 public:
  explicit TkvHueTrackBar(TComponent* AOwner);
  ~TkvHueTrackBar() override;

  TkvColorQuad* ColorQuad() const noexcept { return FColorQuad; }
  void SetColorQuad(TkvColorQuad* Value);

 protected:
  void DoTracking() override;
  void ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) override;
  void PaintBitmap(TkvBitmap* ABitmap) override;
  void FreeNotification(TObject* AObject) override;

 private:
  TkvColorQuad* FColorQuad = nullptr;
};
