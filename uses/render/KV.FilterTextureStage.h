// The filter that stands in for fixed-function texture stages: the context keeps its
// texture-stage states and texture-factor colour as this filter's values ("ColorOp",
// "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2", "TFactorColor"), and the
// "TextureStage" effect combines the stage-0 texture, the vertex colour and the factor
// colour by those codes.
#pragma once

#include <cstdint>
#include <string>

#include "GPU.EffectContainer.h"
#include "KV.ContextFilter.h"

// The six codes of one texture-stage draw. Normalised() is the same combination with the
// codes its branches never read set to 0 (and alpha taken from the colour result where the
// alpha codes repeat the colour codes), so combinations that draw alike share one program.
struct TkvStageCodes {
  int32_t ColorOp = 0, ColorArg1 = 0, ColorArg2 = 0, AlphaOp = 0, AlphaArg1 = 0, AlphaArg2 = 0;
  TkvStageCodes Normalised() const;
  // What the combination draws, as a person reads it ("vertex colour, its own alpha",
  // "texture, vertex colour x texture alpha", ...).
  String KindName() const;
  auto operator<=>(const TkvStageCodes&) const = default;
};

class TkvFilterTextureStage : public TkvContextFilter {
 public:
  static Ref<IkvContextFilter> Create(IkvContext* Context);
  // The "TextureStage" effect: one pass "p0", depth off, positions by "WorldViewProj".
  static TGpuEffect Effect();
  // The general fragment program (its codes uniforms, branching on them per pixel).
  static std::string GeneralFragment();
  // The program of one combination: the general program with the codes constants, which
  // the shader compiler folds into a flat colour, a plain texture, a texture with an alpha
  // mask and so on. Its pixels equal the general program's for the same codes.
  static std::string SpecialisedFragment(const TkvStageCodes& Codes);

 protected:
  void ApplyPassVariables(int32_t APass) override;
};
