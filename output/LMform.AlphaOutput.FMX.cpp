/*
 * Runs an output's key window, which shows by being uncloaked at a rectangle and hides by being
 * cloaked. Loading finds the frame and the native child by name, and creating a native handle
 * flags that a first show is still due. WantShow and WantHide carry out that first show before
 * they place the window.
 */
#include "LMform.AlphaOutput.FMX.h"

#include "KV.Registry.h"
#include "LMform.LiveOutput.FMX.h"

TForm_AlphaOutput::TForm_AlphaOutput(TComponent* AOwner) : TkvForm(AOwner) {
  SetCanMinimize(false);
  Fill()->SetKind(TBrushKind::Solid);
  Fill()->SetColor(TAlphaColors::Black);
}

void TForm_AlphaOutput::Loaded() {
  TkvForm::Loaded();
  // A missing component or one of another class leaves the pointer null, so later uses test it.
  Frame_LiveOutputBase = dynamic_cast<TFrame_LiveOutputBase*>(FindComponent(u"Frame_LiveOutputBase"));
  AlphaHandleControl = dynamic_cast<TkvHandleControl*>(FindComponent(u"AlphaHandleControl"));
  // Added inside the inline frame, the control belongs to the frame.
  if (!AlphaHandleControl && Frame_LiveOutputBase)
    AlphaHandleControl = dynamic_cast<TkvHandleControl*>(Frame_LiveOutputBase->FindComponent(u"AlphaHandleControl"));
  SetBorderIcons(TBorderIcons{});
  // The output panel starts visible while transparency starts off; the first change applies.
}

void TForm_AlphaOutput::CreateHandle() {
  TkvForm::CreateHandle();
  SetOutputWindowStyle(FormWindow(this));
  FNeedInitialPaint = true;
}

void TForm_AlphaOutput::ApplyRect(const TRect& Rect) {
  SetBoundsF(float(Rect.Left), float(Rect.Top), float(Rect.Width()), float(Rect.Height()));
}

void TForm_AlphaOutput::WantShow(const TRect& Rect) {
  HandleNeeded();
  // Tested after HandleNeeded, since CreateHandle raises the flag whenever a new handle is made.
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
  }
  ApplyRect(Rect);
  SetFormDwmAttribute(this, DWMWA_CLOAK, false);
  SetVisible(true);
}

void TForm_AlphaOutput::WantHide(const TRect& Rect) {
  HandleNeeded();
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
  }
  // Cloaked before the move, so the window does not appear at Rect on its way to being hidden.
  SetFormDwmAttribute(this, DWMWA_CLOAK, true);
  ApplyRect(Rect);
}

void TForm_AlphaOutput::SetTransparencyEnabled(bool Value) {
  if (Value == FTransparencyEnabled) return;
  FTransparencyEnabled = Value;
  if (Frame_LiveOutputBase && Frame_LiveOutputBase->Panel_Output) Frame_LiveOutputBase->Panel_Output->SetVisible(Value);
}
