/*
 * Creates a rendering context when the control's window handle first appears, and draws through it
 * when the control paints. HandleCreated leads to Init, which installs SafePaintLoop as the
 * handle's callback; DoPaintHandle then asks the handle for a safe paint. An output size set
 * before Init is stored and passed to the new context.
 */
#include "KVctrl.ContextWin.FMX.h"

#include <cmath>

TkvContextWin::TkvContextWin(TComponent* AOwner)
    : TkvHandleControl(AOwner), FOptions(std::make_unique<TkvContextWinOptions>()) {}

TkvContextWin::~TkvContextWin() {
  // Listeners hear of the loss while the context still exists. The paint callback captures this,
  // so it is removed before the context goes.
  DoDeviceLost();
  if (FContextHandle) FContextHandle->SetOnSafePaint(nullptr);
  if (FContext) {
    // The swap chain lets go of the window before the context goes.
    FContext->GetInitParams()->SetOutputHandle(nullptr);
    FContext = nullptr;
  }
}

void TkvContextWin::HandleCreated() {
  TkvHandleControl::HandleCreated();
  if (!FInited) Init();
}

void TkvContextWin::Init() {
  // Set first, so when Create returns none a later HandleCreated does not try again.
  FInited = true;
  FContextHandle = Handle();
  FContext = TkvContext::Create();
  if (!FContext) return;
  Ref<IkvContextInitParams> P = FContext->GetInitParams();
  P->SetWantFlipMode(false);
  P->SetWantRetraceCheck(FOptions->VerticalRetrace());
  P->SetOutputHandle(FContextHandle);
  FContext->SetOnDeviceLost([this](TObject*) { DoDeviceLost(); });
  if (FOutputSizeSet)
    FContext->GetDims()->SetOutputSize(TkvVectorRectF(float(FOutputSize.Left), float(FOutputSize.Top),
                                                      float(FOutputSize.Right), float(FOutputSize.Bottom)));
  FContext->InitContext(nullptr);
  DoContextInit();
  // Installed last, so OnContextInit has run before this callback can paint.
  if (FContextHandle) FContextHandle->SetOnSafePaint([this](TObject*) { SafePaintLoop(); });
}

TRect TkvContextWin::OutputSize() const {
  if (!FContext) return FOutputSize;
  const TkvVectorRectF R = FContext->GetDims()->GetOutputSizeLow();
  // Edges are summed before rounding: Left 10.4 and Width 20.3 give 30.7, hence 31, where rounding
  // each first would give 30.
  return TRect(int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top)), int32_t(std::lround(R.Left + R.Width)),
               int32_t(std::lround(R.Top + R.Height)));
}

void TkvContextWin::SetOutputSize(const TRect& Value) {
  if (OutputSize() == Value && FOutputSizeSet) return;
  FOutputSizeSet = true;
  FOutputSize = Value;
  if (FContext)
    FContext->GetDims()->SetOutputSize(
        TkvVectorRectF(float(Value.Left), float(Value.Top), float(Value.Right), float(Value.Bottom)));
}

void TkvContextWin::DoDeviceLost() {
  if (OnDeviceLost) OnDeviceLost(this);
}

void TkvContextWin::DoDeviceChanged() {
  if (OnDeviceChanged) OnDeviceChanged(this);
}

void TkvContextWin::DoContextInit() {
  if (OnContextInit) OnContextInit(this);
}

void TkvContextWin::DoContextPaint() {
  if (OnContextPaint) OnContextPaint(this);
}

void TkvContextWin::DoPaintHandle() {
  if (FContext && FContextHandle) FContextHandle->SafePaint();
  TkvHandleControl::DoPaintHandle();
}

void TkvContextWin::SafePaintLoop() {
  // A present fails when the device is lost or the window surface went; the frame is rendered
  // again, but a window that keeps refusing must not hold the paint lock for ever.
  for (int32_t Try = 0; Try < MaxPresentTries; ++Try) {
    // The local reference makes every unlock reach the context that was locked, even if FContext
    // changes.
    Ref<IkvContext> C = FContext;
    if (!C || !C->GetValid()) return;
    C->LockPaint();
    C->ResetStates();
    C->ResetWorldMatrix();
    if (!C->BeginScene()) {
      C->UnLockPaint();
      return;
    }
    try {
      DoContextPaint();
    } catch (...) {
      // A throwing handler must leave neither the scene open nor the paint lock held; the
      // exception also ends the tries.
      C->EndScene();
      C->UnLockPaint();
      throw;
    }
    C->EndScene();
    if (C->Present(false)) {
      C->EndRenderLoop(true);
      C->UnLockPaint();
      return;
    }
    C->UnLockPaint();
  }
}
