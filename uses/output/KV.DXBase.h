// The base of the shader transitions: a transition blends the outgoing into the incoming
// frame on a rendering context (the GL back end), over an area of Width x Height pixels.
#pragma once

#include <cstdint>

#include "KV.Context.h"

class TkvPropertySet;

// The result code of a transition that cannot be loaded.
inline constexpr int32_t kvE_UNEXPECTED = int32_t(0x8000FFFFu);

class TkvDXBaseTransition : public TObject {
 public:
  TkvDXBaseTransition() = default;
  ~TkvDXBaseTransition() override;
  TkvDXBaseTransition(const TkvDXBaseTransition&) = delete;
  TkvDXBaseTransition& operator=(const TkvDXBaseTransition&) = delete;

  // 0 on success.
  int32_t Init(const Ref<IkvContext>& Context, int32_t Width, int32_t Height) { return DoInit(Context, Width, Height); }
  // Draws the blend of SrcTexture (outgoing) and DstTexture (incoming) into the current
  // render target.
  void Step(float Percent, float PercentLow, const Ref<IkvTexture>& SrcTexture, const Ref<IkvTexture>& DstTexture) {
    DoStep(Percent, PercentLow, SrcTexture, DstTexture);
  }
  // Effect variable names to values; nil changes nothing.
  void SetValues(TkvPropertySet* ValuesPropertySet) { DoSetValues(ValuesPropertySet); }

  const Ref<IkvContext>& Context() const noexcept { return FContext; }
  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }

 protected:
  // Stores the three values; 0.
  virtual int32_t DoInit(const Ref<IkvContext>& Context, int32_t Width, int32_t Height);
  virtual void DoStep(float Percent, float PercentLow, const Ref<IkvTexture>& SrcTexture,
                      const Ref<IkvTexture>& DstTexture) = 0;
  virtual void DoSetValues(TkvPropertySet* ValuesPropertySet) = 0;

  Ref<IkvContext> FContext;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};
