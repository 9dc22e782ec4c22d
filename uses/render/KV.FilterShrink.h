// The down-scaling filter a context uses when a texture is drawn smaller than it is: a
// box filter over the source texels that one output pixel covers. Values the caller
// sets: "SrcTexture" (texture), "DistX" and "DistY" (the ratios of texture size to drawn
// size, both above 1) and "Alpha" (0..255).
#pragma once

#include "GPU.EffectContainer.h"
#include "KV.ContextFilter.h"

class TkvFilterShrink : public TkvContextFilter {
 public:
  // The filter initialised on Context, or none when the context cannot initialise its
  // shaders.
  static Ref<IkvContextFilter> Create(IkvContext* Context);
  // The "shrink" effect: one pass "p0", depth off, its sampler linear and clamped.
  static TGpuEffect Effect();

 protected:
  void ApplyPassVariables(int32_t APass) override;
};
