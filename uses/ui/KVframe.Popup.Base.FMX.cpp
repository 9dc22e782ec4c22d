/*
 * Opens a frame's content in a popup window, waits for it to close and works out the result.
 * Loaded finds the streamed parts and connects the popup's events to the frame's hooks; both Popup
 * overloads then go through PreparePopup, OnCalcSize and DoPopup. Controls inside end the wait
 * through SetPopupResult, whose value takes precedence over the popup's own. The sizer handlers
 * share the drag state recorded at mouse down and change the height of the open window.
 */
#include "KVframe.Popup.Base.FMX.h"

#include <cmath>

#include "KV.Forms.FMX.h"
#include "LmrStreams_uses.h"
#include "System.Classes.h"
#include "System.TypInfo.h"

void TFrame_BasePopup::AdoptFrame(TFrame* AFrame, TComponent* AOwner) {
  if (!AFrame || !AOwner) return;
  // Names must be unique within an owner, so a clash is resolved before the frame is inserted.
  if (AOwner->FindComponent(AFrame->Name())) AFrame->SetName(UniqueComponentName(AOwner, AFrame->Name()));
  AOwner->InsertComponent(AFrame);
}

void TFrame_BasePopup::Loaded() {
  TFrame::Loaded();
  // A part that is absent from the stream, or has another type, leaves its pointer null, which is
  // why later code tests most of them. Popup_Main is the exception: PreparePopup and DoPopup use
  // it untested, so a derived stream must keep it.
  Popup_Main = dynamic_cast<TkvPopup*>(FindComponent(u"Popup_Main"));
  Layout_Background = dynamic_cast<TCalloutPanel*>(FindComponent(u"Layout_Background"));
  Layout_Border = dynamic_cast<TCalloutPanel*>(FindComponent(u"Layout_Border"));
  Layout_Main = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Main"));
  SizerBar = dynamic_cast<TkvStyledLayout*>(FindComponent(u"SizerBar"));
  ShadowEffect = dynamic_cast<TShadowEffect*>(FindComponent(u"ShadowEffect"));
  // No arrow on the callouts.
  if (Layout_Background) Layout_Background->SetCalloutLength(0);
  if (Layout_Border) Layout_Border->SetCalloutLength(0);
  if (Popup_Main) {
    Popup_Main->OnSetInitialState = [this](TObject*) { SetInitialState(); };
    Popup_Main->OnStartLoading = [this](TObject*) { StartLoading(); };
    // The window leaves room for the shadow.
    if (ShadowEffect) Popup_Main->SetBorderWidth(2 * ShadowEffect->Distance());
  }
  // With the mouse captured, moves keep arriving when the pointer leaves the thin bar during a
  // drag.
  if (SizerBar) SizerBar->SetAutoCapture(true);
}

void TFrame_BasePopup::Resize() {
  TFrame::Resize();
  // The popup follows the frame's size only while closed. Once it is open, its height belongs to
  // the sizing bar and a frame resize must not overwrite it.
  if (Popup_Main && !Popup_Main->IsOpen()) Popup_Main->SetSize(Width(), Height());
}

void TFrame_BasePopup::SetPopupResult(TModalResult Value) {
  // Stored before CloseUp, because closing ends the modal run and Popup then reads this field.
  FPopupResult = Value;
  if (Popup_Main) Popup_Main->CloseUp();
}

bool TFrame_BasePopup::LimitHeight() const { return Popup_Main && Popup_Main->LimitHeight(); }
void TFrame_BasePopup::SetLimitHeight(bool Value) {
  if (Popup_Main) Popup_Main->SetLimitHeight(Value);
}
bool TFrame_BasePopup::LimitHeightOnPopup() const { return Popup_Main && Popup_Main->LimitHeightOnPopup(); }
void TFrame_BasePopup::SetLimitHeightOnPopup(bool Value) {
  if (Popup_Main) Popup_Main->SetLimitHeightOnPopup(Value);
}

// The call returns when the popup has closed, so code after DoPopup sees the final result and
// height.
void TFrame_BasePopup::DoPopup() { FModalResult = Popup_Main->Popup(true); }

void TFrame_BasePopup::PreparePopup(TControl* Target, TPlacement Placement, bool AllowSizing) {
  // Each popup starts without a result: a frame shown again and dismissed by a click
  // elsewhere must not return what its previous popup returned.
  FPopupResult = mrNone;
  FModalResult = mrNone;
  if (SizerBar) SizerBar->SetVisible(AllowSizing);
  Popup_Main->SetPlacementTarget(Target);
  Popup_Main->SetPlacement(Placement);
}

TModalResult TFrame_BasePopup::Popup(TControl* Target, TPlacement Placement, bool AllowSizing) {
  PreparePopup(Target, Placement, AllowSizing);
  auto ResetScale = [this] {
    if (Layout_Background) Layout_Background->Scale()->SetPoint(TPointF(1, 1));
  };
  try {
    if (Layout_Background) Layout_Background->ApplyStyleLookup();
    // The handler runs before the window opens, so a size it gives the frame still reaches the
    // closed popup through Resize.
    if (OnCalcSize) OnCalcSize(this);
    DoPopup();
    // Keeps a height the user dragged.
    SetHeight(Popup_Main->Height());
  } catch (...) {
    // The background's scale is put back to 1 on failure too, so that the next popup does not
    // start with a scaled background.
    ResetScale();
    throw;
  }
  ResetScale();
  // A written result wins, then Escape, then the modal result. If a control wrote 1, the caller
  // gets 1; if nothing was written and Escape closed the popup, it gets 8.
  if (FPopupResult == mrNone) FPopupResult = Popup_Main->EscapeKeyPressed() ? mrEscape : FModalResult;
  return FPopupResult;
}

TModalResult TFrame_BasePopup::Popup(TControl* Target, TPlacement Placement, const TRectF& PlacementRect,
                                     bool AllowSizing) {
  PreparePopup(Target, Placement, AllowSizing);
  // Set after PreparePopup and before DoPopup, because the rectangle must be in place when the
  // window opens.
  Popup_Main->PlacementRectangle()->SetRect(PlacementRect);
  auto ResetScale = [this] {
    if (Layout_Background) Layout_Background->Scale()->SetPoint(TPointF(1, 1));
  };
  try {
    if (Layout_Background) Layout_Background->ApplyStyleLookup();
    if (OnCalcSize) OnCalcSize(this);
    DoPopup();
  } catch (...) {
    ResetScale();
    throw;
  }
  ResetScale();
  // Unlike the overload without a rectangle, Escape is not reported here: a popup that nobody
  // answered returns mrNone.
  return FPopupResult;
}

void TFrame_BasePopup::SizerBarMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float /*X*/,
                                         float /*Y*/) {
  if (Button != mbLeft || !Popup_Main) return;
  FSizing = true;
  FMouseDownPos = Screen()->MousePos();
  TCustomPopupForm* F = Popup_Main->PopupForm();
  // The drag starts from the real window's height when there is one, otherwise from the popup
  // control's.
  FMouseDownHeight = F ? float(F->Height()) : Popup_Main->Height();
}

void TFrame_BasePopup::SizerBarMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/) {
  if (!FSizing || !Popup_Main) return;
  // Screen coordinates are used because the bar moves with the window's bottom edge, which would
  // distort positions relative to the bar. Pressed at Y 500 with height 270, a pointer now at
  // 530.4 gives 300.4, rounded to 300.
  const float Dy = Screen()->MousePos().Y - FMouseDownPos.Y;
  Popup_Main->AdjustHeight(int32_t(std::round(FMouseDownHeight + Dy)));
}

void TFrame_BasePopup::SizerBarMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float /*X*/,
                                       float /*Y*/) {
  if (Button == mbLeft) FSizing = false;
}

// The classes of the parts are registered before the frame's own. The sizer handlers are published
// by name so that a stream can bind events to them.
void RegisterKVframePopupBaseClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterFmxFormsClasses();
  RegisterFmxEffectsClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterKVLayoutsClasses();
  RegisterKVPopupClasses();
  // The class library publishes nothing of TFrame's own: the chain goes on from TControl.
  Publish<TFrame_BasePopup, TControl>()
      .Method(u"SizerBarMouseDown", &TFrame_BasePopup::SizerBarMouseDown)
      .Method(u"SizerBarMouseMove", &TFrame_BasePopup::SizerBarMouseMove)
      .Method(u"SizerBarMouseUp", &TFrame_BasePopup::SizerBarMouseUp);
  RegisterClass<TFrame_BasePopup>(u"TFrame_BasePopup");
}
