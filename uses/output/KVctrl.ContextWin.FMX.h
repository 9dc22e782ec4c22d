// A handle control with a rendering context of its own (GL through EGL into the control's
// native window): the context is made once the window exists, and each paint of the control
// renders and presents a frame through the host's safe-paint callback (SafePaintLoop), which
// fires OnContextPaint inside the scene. A present that fails renders the frame again, at
// most three times in all, while the context stays valid.
#pragma once

#include <memory>

#include "KVctrl.HandleControl.FMX.h"
#include "System.Classes.h"

class TkvContextWinOptions : public TPersistent {
 public:
  bool BufferedOutput() const { return FBufferedOutput; }
  void SetBufferedOutput(bool Value) { FBufferedOutput = Value; }
  bool VerticalRetrace() const { return FVerticalRetrace; }
  void SetVerticalRetrace(bool Value) { FVerticalRetrace = Value; }

 private:
  bool FBufferedOutput = false;
  bool FVerticalRetrace = false;
};

class TkvContextWin : public TkvHandleControl {
 public:
  // How often SafePaintLoop renders a frame whose present fails before it gives up.
  static constexpr int32_t MaxPresentTries = 3;

  explicit TkvContextWin(TComponent* AOwner);
  ~TkvContextWin() override;

  const Ref<IkvContext>& Context() const { return FContext; }
  TkvContextWinOptions* Options() const { return FOptions.get(); }
  // The context's output size when it exists, else the one stored.
  TRect OutputSize() const;
  void SetOutputSize(const TRect& Value);

  TNotifyEvent OnDeviceChanged;
  TNotifyEvent OnDeviceLost;
  TNotifyEvent OnContextInit;
  TNotifyEvent OnContextPaint;

 protected:
  virtual void DoDeviceLost();
  virtual void DoDeviceChanged();
  virtual void DoContextInit();
  virtual void DoContextPaint();
  virtual bool WantBufferedOutput() { return FOptions->BufferedOutput(); }
  // Makes the context (once the native window exists).
  virtual void Init();

  void HandleCreated() override;
  void DoPaintHandle() override;

  // Renders and presents one frame (any thread; the context's paint lock serialises).
  void SafePaintLoop();

 private:
  bool FInited = false;
  Ref<IkvContext> FContext;
  std::unique_ptr<TkvContextWinOptions> FOptions;
  bool FOutputSizeSet = false;
  TRect FOutputSize;
  // The handle the context presents into, kept from Init to the end: frame threads paint
  // through it while the main thread may release the control's own reference (a form closing).
  Ref<IkvContextHandle> FContextHandle;
};
