/*
 * Keeps a cloakable window over a given pixel rectangle and lends its context handle to the
 * renderer. CreateLayered parks the renderer and tag in a static slot that the constructor
 * empties, so CreateHandle already finds the renderer. Each handle creation passes a new context
 * handle on, and destruction withdraws it. Size changes run through WantShow or WantHide,
 * whichever matches the current state.
 */
#include "LMform.LayeredWindow.FMX.h"

#include "KV.Registry.h"
#include "LM.PresentationsRenderer.h"
#include "LMform.LiveOutput.FMX.h"

namespace {

// What CreateLayered hands to the constructor (main thread).
struct TPendingLayered {
  bool Set = false;
  TkvPresentationsRenderer* Renderer = nullptr;
  NativeInt Tag = 0;
};

TPendingLayered& Pending() {
  static TPendingLayered P;
  return P;
}

}  // namespace

TForm_LayeredWindow::TForm_LayeredWindow(TComponent* AOwner) : TkvForm(AOwner) {
  // Set separates a CreateLayered call from a plain construction, which keeps a null renderer and
  // the default tag.
  if (Pending().Set) {
    SetTag(Pending().Tag);
    FRenderer = Pending().Renderer;
  }
  Pending() = TPendingLayered();
  Constraints()->SetMaxWidth(8192);
  Constraints()->SetMaxHeight(8192);
  SetCanMinimize(false);
  SetTransparency(true);
  Fill()->SetKind(TBrushKind::None);
}

TForm_LayeredWindow* TForm_LayeredWindow::CreateLayered(TComponent* AOwner, TkvPresentationsRenderer* ARenderer,
                                                        NativeInt ATag) {
  RegisterLMOutputWindowClasses();
  Pending() = TPendingLayered{true, ARenderer, ATag};
  try {
    TForm_LayeredWindow* F = TCommonCustomForm::Create<TForm_LayeredWindow>(AOwner);
    Pending() = TPendingLayered();
    return F;
  } catch (...) {
    // Also cleared on failure, or the next form constructed would pick up this renderer and tag.
    Pending() = TPendingLayered();
    throw;
  }
}

void TForm_LayeredWindow::CreateHandle() {
  TkvForm::CreateHandle();
  FContextHandle = TkvContextHandle::Create(FormWindow(this), true);
  SetOutputWindowStyle(FormWindow(this));
  SetWindowClickThrough(FormWindow(this));
  FNeedInitialPaint = true;
  if (FRenderer) FRenderer->SetLayeredHandle(FContextHandle);
}

void TForm_LayeredWindow::DestroyHandle() {
  TkvForm::DestroyHandle();
  if (FRenderer) FRenderer->SetLayeredHandle(nullptr);
  FContextHandle = nullptr;
}

void TForm_LayeredWindow::SetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  if (FIsVisible)
    WantShow();
  else
    WantHide();
}

void TForm_LayeredWindow::ApplyBounds() {
  // Physical pixels in the scale of the display that holds them.
  float Scale = 1;
  TScreen* S = Screen();
  const float CX = float(FOutputSize.Left + FOutputSize.Right) / 2,
              CY = float(FOutputSize.Top + FOutputSize.Bottom) / 2;
  // The display is chosen by the centre of the rectangle. With a display at 0 to 1280 units and
  // scale 1.5, a rectangle from 0 to 1920 pixels has its centre at 960, inside 0 to 1920, and
  // becomes 1280 units wide. Scale stays 1 when no display matches.
  for (int32_t I = 0, N = S->DisplayCount(); I < N; ++I) {
    const TDisplay D = S->Displays(I);
    if (CX >= D.Bounds.Left * D.Scale && CX < D.Bounds.Right * D.Scale && CY >= D.Bounds.Top * D.Scale &&
        CY < D.Bounds.Bottom * D.Scale) {
      Scale = D.Scale;
      break;
    }
  }
  SetBoundsF(float(FOutputSize.Left) / Scale, float(FOutputSize.Top) / Scale, float(FOutputSize.Width()) / Scale,
             float(FOutputSize.Height()) / Scale);
}

void TForm_LayeredWindow::WantShow() {
  ApplyBounds();
  FIsVisible = true;
  HandleNeeded();
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
    // Repeated because ShowFormInitially has just shrunk the window to one unit at the origin.
    ApplyBounds();
  }
  SetFormDwmAttribute(this, DWMWA_CLOAK, false);
  SetVisible(true);
}

void TForm_LayeredWindow::WantHide() {
  FIsVisible = false;
  HandleNeeded();
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
  }
  SetFormDwmAttribute(this, DWMWA_CLOAK, true);
  ApplyBounds();
}
