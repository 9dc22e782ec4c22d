// The two-pass Gaussian blur of shadows and reflections, over the class library's
// "GaussianBlur" filter. Filter values its user sets: "Radius" (float, percent: 100 is
// the full blur), "Texture" (the picture), "Width" and "Height" (integers, the picture's
// size in pixels). Pass 0 blurs horizontally, pass 1 vertically; the taps lie
// Radius / 100 × 6.8 texels apart.
//
// Renderer thread of the context. When the blur cannot be initialised once, Create gives
// none for the rest of the process without asking a context again (shadows are then drawn
// sharp).
#pragma once

#include "KV.ContextFilterFMX.h"

class TkvFilterGaussianBlur : public TkvContextFilterFMX {
 public:
  TkvFilterGaussianBlur();

  // The blur initialised on Context, or none.
  static Ref<IkvContextFilter> Create(IkvContext* Context);

 protected:
  void ApplyPassVariables(int32_t APass) override;
};
