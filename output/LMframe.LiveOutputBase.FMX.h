// The base frame of every output window: a black panel with four margin panels around the
// picture area (Panel_Output), the picture area's size in pixels (OutputSize, with its
// top-left corner in the form's pixels), and an off-screen native window of that size
// (Panel_Hidden) that the renderer keeps as its hidden window. Margins are in the class
// library's units; the size is the picture area times the frame's window scale, which
// follows the form's scale changes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KV.Context.h"
#include "KVctrl.HandleControl.FMX.h"

class TFrame_LiveOutputBase : public TFrame {
 public:
  explicit TFrame_LiveOutputBase(TComponent* AOwner);
  ~TFrame_LiveOutputBase() override;

  TkvHandleControl* Panel_Hidden = nullptr;
  TRectangle* Panel_Main = nullptr;
  TLayout* Panel_ScreenBottom = nullptr;
  TLayout* Panel_ScreenLeft = nullptr;
  TLayout* Panel_ScreenRight = nullptr;
  TLayout* Panel_ScreenTop = nullptr;
  TLayout* Panel_Output = nullptr;

  TkvContextMarshMode MarshMode() const noexcept { return FMarshMode; }
  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRect& Value);
  TRect TargetSize() const { return DoGetTargetSize(); }
  void SetTargetSize(const TRect& Value);
  // Left, top, right and bottom margins around the picture area.
  const TRect& ScreenMargins() const noexcept { return FScreenMargins; }
  void SetScreenMargins(const TRect& Value);
  float WindowScale() const noexcept { return FWindowScale; }

  // The picture area changed its size: the output size and the hidden window follow.
  void Panel_OutputResized(TObject* Sender);

 protected:
  void Loaded() override;
  virtual TRect DoGetTargetSize() const { return FTargetSize; }
  virtual void DoSetTargetSize(const TRect& Value) { FTargetSize = Value; }
  virtual void DoSetOutputSize(const TRect& Value);

 private:
  void ApplyMargins();

  TkvContextMarshMode FMarshMode = dxmmFixed;
  TRect FOutputSize{0, 0, 640, 480};
  TRect FTargetSize{0, 0, 640, 480};
  TRect FScreenMargins{0, 0, 0, 0};
  bool FTargetSizeSet = false;
  float FWindowScale = 1;
  int32_t FScaleChangedId = 0;
};
