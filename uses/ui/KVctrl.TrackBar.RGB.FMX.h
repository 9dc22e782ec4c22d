// TkvRGBTrackBar: the slider of one byte of the colour (0 … 255), ColorComponent red,
// green or blue, over that byte from 0 to 255 in the current colour (from black to the
// pure component when not Reactive). Moving it keeps hue and saturation where the byte
// leaves them undetermined (blue to 0 on opaque blue gives black with hue 2/3 and
// saturation 1). Main thread only.
#pragma once

#include "KVctrl.TrackBar.Color.FMX.h"

enum class TkvRGBComponent : uint8_t { Red, Green, Blue };

class TkvRGBTrackBar : public TkvColorTrackBar {
 public:
  explicit TkvRGBTrackBar(TComponent* AOwner);

  TkvRGBComponent ColorComponent() const noexcept { return FColorComponent; }
  void SetColorComponent(TkvRGBComponent Value);

 protected:
  void DoTracking() override;
  void ColorChanged(TkvColorChangeFlags Flags, bool Fire, bool Update) override;
  void PaintBitmap(TkvBitmap* ABitmap) override;

 private:
  int Shift() const;
  TkvRGBComponent FColorComponent = TkvRGBComponent::Red;
};
