// The key window of an output: a borderless output window whose native child
// (AlphaHandleControl, inside the base frame's picture area) the renderer presents the
// output's alpha channel into as a grey picture. Hidden is cloaked: the window stays on the
// X server (unmapped) with its native child, so the renderer keeps presenting into it.
// Without transparency the native child hides and the frame's black panel shows.
//
// Main thread only.
#pragma once

#include "KV.Forms.FMX.h"
#include "KVctrl.HandleControl.FMX.h"
#include "LMframe.LiveOutputBase.FMX.h"

class TForm_AlphaOutput : public TkvForm {
 public:
  explicit TForm_AlphaOutput(TComponent* AOwner);

  TFrame_LiveOutputBase* Frame_LiveOutputBase = nullptr;
  TkvHandleControl* AlphaHandleControl = nullptr;

  // Rect in the class library's units (screen coordinates).
  void WantShow(const TRect& Rect);
  void WantHide(const TRect& Rect);
  bool TransparencyEnabled() const noexcept { return FTransparencyEnabled; }
  void SetTransparencyEnabled(bool Value);

 protected:
  void Loaded() override;
  void CreateHandle() override;

 private:
  void ApplyRect(const TRect& Rect);

  bool FTransparencyEnabled = false;
  bool FNeedInitialPaint = false;
};
