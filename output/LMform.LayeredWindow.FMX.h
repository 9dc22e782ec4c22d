// The layered window of an output: a transparent, click-through borderless window laid
// exactly over the output's picture area. While the output shows foreign content, the
// renderer copies its top layers (messages, alerts, close icon) into it through the class
// library's layered service, so they stay on top. Hidden is cloaked, as for the outputs.
//
// Main thread only.
#pragma once

#include "KV.Context.h"
#include "KV.Forms.FMX.h"

class TkvPresentationsRenderer;

class TForm_LayeredWindow : public TkvForm {
 public:
  explicit TForm_LayeredWindow(TComponent* AOwner);
  // Renderer and Tag are set before the form is constructed.
  static TForm_LayeredWindow* CreateLayered(TComponent* AOwner, TkvPresentationsRenderer* ARenderer, NativeInt ATag);

  const Ref<IkvContextHandle>& ContextHandle() const noexcept { return FContextHandle; }
  // In physical screen pixels.
  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRect& Value);
  TRect PreviewRect() const { return FOutputSize; }
  bool IsVisible() const noexcept { return FIsVisible; }
  void WantShow();
  void WantHide();

 protected:
  void CreateHandle() override;
  void DestroyHandle() override;

 private:
  void ApplyBounds();

  Ref<IkvContextHandle> FContextHandle;
  TkvPresentationsRenderer* FRenderer = nullptr;
  TRect FOutputSize{0, 0, 0, 0};
  bool FIsVisible = false;
  bool FNeedInitialPaint = false;
};
