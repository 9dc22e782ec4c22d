#include "LMframe.PreviewOuput.FMX.h"

#include <cmath>

#include "KV.Types.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "OS.Compositor.h"

TFrame_PreviewOuput::TFrame_PreviewOuput(TComponent* AOwner) : TFrame(AOwner) {}

TFrame_PreviewOuput::~TFrame_PreviewOuput() {
  ReleaseThumbnails();
  RemovePaintBufferPreview();
}

void TFrame_PreviewOuput::Loaded() {
  TFrame::Loaded();
  Panel_PreviewOutput = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Panel_PreviewOutput"));
  Panel_Output = dynamic_cast<TRectangle*>(FindComponent(u"Panel_Output"));
  ContextOutput = dynamic_cast<TkvPreviewWin*>(FindComponent(u"ContextOutput"));
  DWMOutput = dynamic_cast<TLayout*>(FindComponent(u"DWMOutput"));
  if (Panel_PreviewOutput) {
    Panel_PreviewOutput->SetVisible(false);
    Panel_PreviewOutput->OnResized = [this](TObject*) { Refresh(); };
  }
  OnResize = [this](TObject*) { Refresh(); };
  if (Panel_Output) {
    Panel_Output->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState S, float X, float Y) {
      ForwardMouse(0, B, S, X, Y);
    };
    Panel_Output->OnMouseMove = [this](TObject*, TShiftState S, float X, float Y) { ForwardMouse(1, mbLeft, S, X, Y); };
    Panel_Output->OnMouseUp = [this](TObject*, TMouseButton B, TShiftState S, float X, float Y) {
      ForwardMouse(2, B, S, X, Y);
    };
  }
  if (ContextOutput)
    ContextOutput->OnDeviceChanged = [this](TObject*) {
      if (TkvPresentationWin* W = MirroredWin(); W && W->Renderer()) W->Renderer()->Paint();
    };
  if (DWMOutput)
    DWMOutput->OnPaint = [this](TObject*, TCanvas*, const TRectF&) {
      if (FThumbnailPreview != 0) UpdateThumbnailPreviewProps();
    };
}

void TFrame_PreviewOuput::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FFrameLiveOutput) {
    // Its renderer goes with it: nothing to take the paint buffer back from.
    FSetRenderer = nullptr;
    FSetBuffer = nullptr;
    FPreviewSet = false;
    FFrameLiveOutput = nullptr;
  }
  if (AComponent == FPresentationWinControls) FPresentationWinControls = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

TkvPresentationWin* TFrame_PreviewOuput::MirroredWin() const {
  return FFrameLiveOutput ? FFrameLiveOutput->PresentationWin() : nullptr;
}

void TFrame_PreviewOuput::LockPreview() { ++FLockPreviewCount; }

void TFrame_PreviewOuput::UnLockPreview() {
  assert(FLockPreviewCount > 0 && "UnLockPreview without LockPreview");
  if (FLockPreviewCount > 0 && --FLockPreviewCount == 0) UpdateThumbnailPreviewProps();
}

void TFrame_PreviewOuput::SetPreviewVisible(bool Value) {
  if (Value == FPreviewVisible) return;
  FPreviewVisible = Value;
  if (FLockPreviewCount == 0) UpdateThumbnailPreviewProps();
}

void TFrame_PreviewOuput::SetReady(bool Value) {
  if (Value != FReady) DoSetReady(Value);
}

void TFrame_PreviewOuput::DoSetReady(bool Value) {
  if (FReady) UpdateThumbnailPreviewProps();
  FReady = Value;
  if (FReady) {
    if (Panel_PreviewOutput) Panel_PreviewOutput->SetVisible(true);
    UpdateThumbnailPreviewProps();
  }
}

void TFrame_PreviewOuput::SetOutputSize(const TRect& Value) {
  FOutputSize = Value;
  Refresh();
}

void TFrame_PreviewOuput::SetBorder(int32_t Value) {
  if (Value == FBorder) return;
  FBorder = Value;
  Refresh();
}

void TFrame_PreviewOuput::DoSetFrameLiveOutput(TFrame_LiveOutput* Value) {
  if (Value == FFrameLiveOutput) return;
  if (FReady) {
    RemovePaintBufferPreview();
    ReleaseThumbnails();
  }
  if (FFrameLiveOutput) FFrameLiveOutput->TComponent::RemoveFreeNotification(this);
  FFrameLiveOutput = Value;
  if (FFrameLiveOutput) FFrameLiveOutput->TComponent::FreeNotification(this);
  if (FReady) UpdateThumbnailPreviewProps();
}

void TFrame_PreviewOuput::DoSetPresentationWinControls(TkvPresentationWin* Value) {
  if (FPresentationWinControls) FPresentationWinControls->TComponent::RemoveFreeNotification(this);
  FPresentationWinControls = Value;
  if (FPresentationWinControls) FPresentationWinControls->TComponent::FreeNotification(this);
}

void TFrame_PreviewOuput::SetFoldBackMode(bool Value) {
  if (Value == FFoldBackMode) return;
  FFoldBackMode = Value;
  FOutputBorder = Value ? 0 : 1;
  FBorder = Value ? 0 : 30;
  if (Panel_PreviewOutput)
    Panel_PreviewOutput->SetStyleLookup(Value ? u"kv.window.black.style" : u"kv.window.bk2.style");
  Refresh();
  UpdateThumbnailPreviewProps();
}

void TFrame_PreviewOuput::SetBounds(float X, float Y, float AWidth, float AHeight) {
  TFrame::SetBounds(X, Y, AWidth, AHeight);
  UpdateThumbnailPreviewProps();
}

void TFrame_PreviewOuput::Refresh() {
  if (!Panel_PreviewOutput || !Panel_Output) return;
  const int32_t W = int32_t(std::lround(Panel_PreviewOutput->Width()));
  const int32_t H = int32_t(std::lround(Panel_PreviewOutput->Height()));
  TRect R(0, 0, W - FBorder, H - FBorder);
  FitSizeCentered(R, W - FBorder, H - FBorder, FOutputSize.Width(), FOutputSize.Height(), false, 8);
  const float L = float(FOutputBorder);
  Panel_Output->SetBounds(float(R.Left) - L, float(R.Top) - L, float(R.Width()) + 2 * L, float(R.Height()) + 2 * L);
}

void TFrame_PreviewOuput::SetFloatingPosition(const TRect& Rect, const TRect& DWMMargins) {
  if (Panel_PreviewOutput) {
    Panel_PreviewOutput->SetAlign(TAlignLayout::None);
    Panel_PreviewOutput->SetBounds(float(Rect.Left), float(Rect.Top), float(Rect.Width()), float(Rect.Height()));
  }
  if (DWMOutput && Panel_Output) {
    DWMOutput->SetAlign(TAlignLayout::None);
    DWMOutput->SetBounds(float(DWMMargins.Left), float(DWMMargins.Top),
                         Panel_Output->Width() - float(DWMMargins.Left) - float(DWMMargins.Right),
                         Panel_Output->Height() - float(DWMMargins.Top) - float(DWMMargins.Bottom));
  }
}

void TFrame_PreviewOuput::ReleaseThumbnails() {
  ReleaseDwmThumbnail(FThumbnailPreview);
  ReleaseDwmThumbnail(FThumbnailLayeredPreview);
}

void TFrame_PreviewOuput::UpdateThumbnailPreviewProps(bool /*ForceUpdate*/, bool /*CheckVisible*/) {
  if (!Panel_Output || FLockPreviewCount > 0) return;
  TkvPresentationWin* W = MirroredWin();
  if (!W || !FReady || !W->ShowController()) {
    ReleaseThumbnails();
    if (DWMOutput) DWMOutput->SetVisible(false);
    return;
  }
  if (DwmServicesAvailable() && FPreviewVisible && DWMOutput) {
    DWMOutput->SetVisible(true);
    if (ContextOutput) ContextOutput->SetVisible(false);
    const int32_t R = UpdateDwmThumbnailOfControl(FThumbnailPreview, DWMOutput, W, TRect(), true);
    if (R == 1) return;
    if (FThumbnailPreview != 0) {
      ReleaseDwmThumbnail(FThumbnailLayeredPreview);
      RemovePaintBufferPreview();
      return;
    }
  }
  UpdatePaintBufferPreview();
  if (DWMOutput) DWMOutput->SetVisible(false);
  ReleaseDwmThumbnail(FThumbnailLayeredPreview);
  ReleaseDwmThumbnail(FThumbnailPreview);
}

void TFrame_PreviewOuput::RemovePaintBufferPreview() {
  // Only while the renderer it was registered with still runs (a de-initialised output has
  // freed it).
  TkvPresentationWin* W = MirroredWin();
  if (FPreviewSet && FSetBuffer && W && W->Renderer() == FSetRenderer && FSetRenderer)
    FSetRenderer->RemovePreviewWin(FSetBuffer);
  FSetRenderer = nullptr;
  FSetBuffer = nullptr;
  FPreviewSet = false;
}

void TFrame_PreviewOuput::UpdatePaintBufferPreview() {
  if (FPreviewVisible) {
    if (FFoldBackMode || FPreviewSet || !ContextOutput) return;
    TkvPresentationWin* W = MirroredWin();
    TkvPresentationsRenderer* R = W ? W->Renderer() : nullptr;
    const Ref<IkvPaintBuffer>& Buffer = ContextOutput->PaintBuffer();
    if (!R || !Buffer || !R->AddPreviewWin(Buffer)) return;
    FSetRenderer = R;
    FSetBuffer = Buffer;
    R->Paint();
    ContextOutput->WaitForPaint();
    ContextOutput->SetVisible(true);
    FPreviewSet = true;
  } else {
    if (FPreviewSet) {
      RemovePaintBufferPreview();
      if (ContextOutput) ContextOutput->SetVisible(false);
    }
    FPreviewSet = false;
  }
}

void TFrame_PreviewOuput::ForwardMouse(int32_t Kind, TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvPresentationWin* Target = FPresentationWinControls ? FPresentationWinControls : MirroredWin();
  if (!Target || !Panel_Output) {
    if (Panel_Output) Panel_Output->SetCursor(crDefault);
    return;
  }
  const float PW = Panel_Output->Width(), PH = Panel_Output->Height();
  const float TX = PW > 0 ? float(std::lround(X * Target->Width() / PW)) : 0;
  const float TY = PH > 0 ? float(std::lround(Y * Target->Height() / PH)) : 0;
  TCursor Cursor = Panel_Output->Cursor();
  if (Kind == 0)
    Target->MouseDown(Button, Shift, TX, TY, Cursor, true);
  else if (Kind == 1)
    Target->MouseMove(Shift, TX, TY, Cursor, true);
  else
    Target->MouseUp(Button, Shift, TX, TY, Cursor, true);
  Panel_Output->SetCursor(Cursor);
  if (Kind == 2 && FFocusedControl && FFocusedControl->CanFocus()) FFocusedControl->SetFocus();
}
