// The filter that stands in for fixed-function texture stages: the context keeps its
// texture-stage states and texture-factor colour as this filter's values ("ColorOp",
// "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2", "TFactorColor"), and the
// "TextureStage" effect combines the stage-0 texture, the vertex colour and the factor
// colour by those codes.
#pragma once

#include "GPU.EffectContainer.h"
#include "KV.ContextFilter.h"

class TkvFilterTextureStage : public TkvContextFilter {
 public:
  static Ref<IkvContextFilter> Create(IkvContext* Context);
  // The "TextureStage" effect: one pass "p0", depth off, positions by "WorldViewProj".
  static TGpuEffect Effect();

 protected:
  void ApplyPassVariables(int32_t APass) override;
};
