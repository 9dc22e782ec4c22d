/*
 * Runs the content and the mouse cursor of one output area. Init builds the presentation window
 * and, when the form already has a native window, a layered window that is given its renderer.
 * View-port changes pass through SetViewPort to ShowViewPortControl, which brings one control to
 * the front and decides whether the layered window is wanted. Hooked mouse messages update
 * FIsMouseOver first, because the reveal, the hide timer and the close icon test all read it.
 * FLayeredFormActive (wanted) and FIsVisible (frame shown) together decide whether the layered
 * window appears.
 */
#include "LMframe.LiveOutput.FMX.h"

#include <atomic>
#include <functional>

#include <cmath>

#include "KV.Forms.FMX.h"
#include "KV.MsgHandler.h"
#include "KV.Registry.h"
#include "KV.ShowHideCursor.FMX.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LayeredWindow.FMX.h"
#include "LMframe.LiveOutput.FMX.Hook.h"
#include "LMframe.PreviewOuput.FMX.h"
#include "System.Clock.h"
#include "System.Messaging.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "mainIntf.h"

namespace {

const char16_t* DisplayTypeName(TkvPresentationDisplayType T) {
  switch (T) {
    case dtFoldBack: return u"FoldBack";
    case dtAltOutput: return u"AltOutput";
    default: return u"Main";
  }
}

std::atomic<int32_t>& PresentationWinCounter() {
  static std::atomic<int32_t> Counter{0};
  return Counter;
}

}  // namespace

TFrame_LiveOutput::TFrame_LiveOutput(TComponent* AOwner) : TFrame_LiveOutputBase(AOwner) {
  FMessageHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MessageReceived(Msg); });
  FMouseHookId = SubscribeOutputMouse([this](TOutputMouseEvent& E) { MouseHook(E); });
  FFormClosedId =
      TMessageManager::DefaultManager().SubscribeToMessage<TkvAfterFormCloseMessage>([this](TObject*, TMessageBase* M) {
        // Ends the subscriptions as soon as the frame's own form closes; the flag in
        // UnsubscribeMessages turns the destructor's later call into a no-op.
        if (static_cast<TkvAfterFormCloseMessage*>(M)->Value() == GetParentForm(this)) UnsubscribeMessages();
      });
  FSubscribedToMessages = true;
  FHideCursorTimer = new TTimer(nullptr);
  FHideCursorTimer->SetInterval(100);
  FHideCursorTimer->SetEnabled(false);
  FHideCursorTimer->SetOnTimer([this](TObject* Sender) { HideCursorTimer(Sender); });
}

TFrame_LiveOutput::~TFrame_LiveOutput() {
  delete FHideCursorTimer;
  FHideCursorTimer = nullptr;
  // The callbacks capture this, so the subscriptions and the message handle must be gone before
  // the frame is.
  UnsubscribeMessages();
  TkvMsgHandler::RemoveHandle(FMessageHandle);
}

void TFrame_LiveOutput::UnsubscribeMessages() {
  if (!FSubscribedToMessages) return;
  FSubscribedToMessages = false;
  UnsubscribeOutputMouse(FMouseHookId);
  TMessageManager::DefaultManager().Unsubscribe<TkvAfterFormCloseMessage>(FFormClosedId, true);
}

// --- The mouse cursor ---------------------------------------------------------------------

void TFrame_LiveOutput::MouseHook(TOutputMouseEvent& M) {
  TCommonCustomForm* Form = GetParentForm(this);
  if (!Form) return;
  const TPointF P = M.ScreenPos;
  const TPointF TopLeft = LocalToScreen(TPointF(0, 0));
  // Left and top edges count as inside, right and bottom as outside: a frame 1920 wide at X 0
  // takes 1919 but not 1920, which belongs to a neighbour on its right.
  const bool Inside = P.X >= TopLeft.X && P.Y >= TopLeft.Y && P.X < TopLeft.X + Width() && P.Y < TopLeft.Y + Height();
  bool Cloaked = false;
  GetFormDwmAttribute(Form, DWMWA_CLOAKED, Cloaked);
  // A cloaked form can still report Visible, so both are tested. All later steps rely on this
  // fresh value.
  FIsMouseOver = Inside && Form->Visible() && !Cloaked && !M.Exit && M.Form == Form;
  if (M.Form == Form) {
    FLastMouseMovePoint = P;
    RevealCursorOnWiggle(P);
    // Runs after the reveal, so a shake completed by this very message has already set the close
    // icon flag and keeps its cursor.
    if (CursorModes() && (!FIsMouseOver || !IsCloseIconShowing())) HideCursor();
    TkvShowHideCursor::CheckState(Form);
    if ((M.Press || M.Release) && IsOverCloseIcon(P)) {
      M.Handled = true;
      if (M.Release)
        if (IkvMain* Main = MainIntf()) Main->SetLiveShowing(false);
    }
    return;
  }
  // FIsMouseOver requires a message from the frame's own form, so it is false here: activity over
  // another form hides the cursor at once.
  if (!M.Exit && !FIsMouseOver) HideCursor();
  TkvShowHideCursor::CheckState(M.Form);
}

bool TFrame_LiveOutput::IsCloseIconShowing() const {
  TkvShowController* Final = FPresentationWin ? FPresentationWin->ShowControllerFinal() : nullptr;
  return Final ? Final->IsCloseIconShowing() : FCloseIconShowing;
}

void TFrame_LiveOutput::SetIsCloseIconShowing(bool Value) {
  // The frame's copy is written even when a final layer exists, so the fallback in
  // IsCloseIconShowing holds the last value set.
  FCloseIconShowing = Value;
  if (TkvShowController* Final = FPresentationWin ? FPresentationWin->ShowControllerFinal() : nullptr)
    Final->SetIsCloseIconShowing(Value);
}

bool TFrame_LiveOutput::IsOverCloseIcon(const TPointF& P) const {
  if (!FIsMouseOver || !FPresentationWin) return false;
  TkvShowController* Final = FPresentationWin->ShowControllerFinal();
  return Final && Final->IsMouseOverLiveCloseIcon(FPresentationWin->ScreenToLocal(P));
}

bool TFrame_LiveOutput::ModalAllowsCursor() const {
  TkvForm* Modal = TkvForm::CurrentModalForm();
  TCommonCustomForm* Form = GetParentForm(const_cast<TFrame_LiveOutput*>(this));
  if (!Modal || !Form || Modal == Form) return true;
  auto ClientRect = [](TCommonCustomForm* F) {
    const TPointF TL = F->ClientToScreen(TPointF(0, 0));
    return TRectF(TL.X, TL.Y, TL.X + F->ClientWidth(), TL.Y + F->ClientHeight());
  };
  // A modal window blocks the reveal only when its client area does not overlap this form's, as
  // when it is open on another display.
  return ClientRect(Modal).IntersectsWith(ClientRect(Form));
}

void TFrame_LiveOutput::RevealCursorOnWiggle(const TPointF& P) {
  if (!CursorModes() || !FIsMouseOver || !ModalAllowsCursor()) return;
  const int64_t Now = int64_t(ClockTicks64());
  auto Distance = [](const TPointF& A, const TPointF& B) { return std::hypot(A.X - B.X, A.Y - B.Y); };
  // Small jitter does not extend the display time: at a window scale of 1.5 the mouse must move
  // more than 9 units from the last accepted point.
  if (IsCloseIconShowing() && Distance(P, FShowCursorTimePoint) > 6 * WindowScale()) {
    // Moving on keeps the cursor.
    FShowCursorTime = Now;
    FShowCursorTimePoint = P;
  } else if (Now - FWiggleTime <= 500) {
    // Measures the straight line from FWigglePoint, not the path travelled: (100, 100) to (420,
    // 340) is hypot(320, 240) = 400 and reveals the cursor, while shaking close to the start point
    // does not.
    if (Distance(P, FWigglePoint) >= 400) {
      ShowCursor();
      FShowCursorTimePoint = P;
    }
  } else {
    // The previous 500 ms window has run out, so this position becomes the start of a new one.
    FWiggleTime = Now;
    FWigglePoint = P;
  }
}

void TFrame_LiveOutput::ShowCursor() {
  FShowCursorTime = int64_t(ClockTicks64());
  // An enabled timer means the cursor is already revealed, and renewing the time above is all that
  // is needed.
  if (FHideCursorTimer->Enabled()) return;
  SetIsCloseIconShowing(true);
  FHideCursorTimer->SetEnabled(true);
  SetCursorShown(true);
}

void TFrame_LiveOutput::HideCursor() {
  if (FHideCursorTimer && FHideCursorTimer->Enabled()) {
    SetIsCloseIconShowing(false);
    FHideCursorTimer->SetEnabled(false);
  }
  SetCursorShown(false);
}

void TFrame_LiveOutput::HideCursorTimer(TObject* /*Sender*/) {
  // The cursor stays while the mouse rests on the close icon.
  if (!FIsMouseOver || IsOverCloseIcon(FLastMouseMovePoint)) return;
  // Tested on 100 ms ticks, so the cursor goes at the first tick past the limit: 1000 ms elapsed
  // still keeps it, 1001 hides it.
  if (int64_t(ClockTicks64()) - FShowCursorTime > 1000) HideCursor();
}

void TFrame_LiveOutput::SetCursorShown(bool WantShow) {
  // Skips the walk over the whole control tree when nothing changes, which matters because mouse
  // messages call HideCursor repeatedly. The flag starts as true, so the first hide is applied.
  if (WantShow == FLastWantShow) return;
  FLastWantShow = WantShow;
  TCommonCustomForm* Form = GetParentForm(this);
  if (!Form) return;
  const TCursor C = WantShow ? crDefault : crNone;
  std::function<void(TFmxObject*)> Apply = [&](TFmxObject* O) {
    for (TFmxObject* Child : O->Children()) {
      auto* Ctl = dynamic_cast<TControl*>(Child);
      // Skipping before the recursion leaves the toolbar's entire subtree with its own cursors.
      if (Ctl && Ctl->Name() == u"ToolBar_Web") continue;
      if (Ctl) Ctl->SetCursor(C);
      Apply(Child);
    }
  };
  Apply(Form);
  TkvShowHideCursor::ShowHide(Form, WantShow);
  if (FIsMouseOver) TkvShowHideCursor::CheckState(Form);
}

void TFrame_LiveOutput::MessageReceived(const Ref<IkvMsgHandleMsg>& Msg) {
  // The range is checked before the cast, so a number outside the known view ports is dropped.
  if (Msg->Msg() == MsgSetViewPort && Msg->wParam() >= rvpDirectX && Msg->wParam() <= rvpPreview)
    SetViewPort(TkvRenderViewPort(Msg->wParam()));
}

void TFrame_LiveOutput::SetViewPort(TkvRenderViewPort Value) {
  if (Value == FViewPort) return;
  if ((FViewPort == rvpWeb || Value == rvpWeb) && !IsMainThread()) {
    // FViewPort stays unchanged until the main thread handles the message and calls SetViewPort
    // again; setting it here would make that call return early.
    TkvMsgHandler::PostMessage(FMessageHandle, MsgSetViewPort, int64_t(Value), 0);
    return;
  }
  FWantShowWeb = false;
  FViewPort = Value;
  switch (Value) {
    case rvpWeb:
      // The page shows once the browser has it; without a browser the black panel stays.
      FWantShowWeb = true;
      ShowViewPortControl(Panel_Black);
      break;
    case rvpPowerPoint: ShowViewPortControl(Panel_PowerPoint); break;
    case rvpPreview: ShowViewPortControl(static_cast<TControl*>(Frame_PreviewOuput)); break;
    // Takes rvpDirectX and every value without a case of its own.
    default: ShowViewPortControl(FPresentationWin); break;
  }
}

void TFrame_LiveOutput::ShowViewPortControl(TControl* C) {
  if (!C) return;
  // The compositor's flush: nothing to wait for here.
  if (C != FPresentationWin) {
    // Marks the layered window as wanted even while the frame is hidden; WantShow then brings it
    // up.
    ShowLayered();
    if (FLayeredFormActive && OnUpdateZOrder) OnUpdateZOrder(this);
    if (OnShowHideGDIWin) OnShowHideGDIWin(this);
  }
  auto* Preview = static_cast<TControl*>(Frame_PreviewOuput);
  if (Preview && C == Preview) {
    C->BringToFront();
    C->SetVisible(true);
    Frame_PreviewOuput->SetPreviewVisible(true);
  } else {
    // Controls with a native window are raised natively, others within the form's own drawing
    // order.
    if (auto* H = dynamic_cast<TkvHandleControl*>(C))
      H->BringToFrontNative();
    else
      C->BringToFront();
    C->SetVisible(true);
    if (Preview) {
      Preview->SetVisible(false);
      Frame_PreviewOuput->SetPreviewVisible(false);
    }
  }
  // The other controls are hidden only after the new one is raised and visible, so the area is not
  // left empty in between. The preview is handled above because it also has its own visibility
  // switch.
  for (TControl* Other : {static_cast<TControl*>(FPresentationWin), static_cast<TControl*>(Panel_PowerPoint),
                          static_cast<TControl*>(Panel_Black)})
    if (Other && Other != C) Other->SetVisible(false);
  if (C == FPresentationWin) {
    HideLayered();
    if (OnShowHideGDIWin) OnShowHideGDIWin(this);
  }
}

void TFrame_LiveOutput::Loaded() {
  TFrame_LiveOutputBase::Loaded();
  Panel_Black = dynamic_cast<TkvHandleControl*>(FindComponent(u"Panel_Black"));
  Panel_PowerPoint = dynamic_cast<TkvHandleControl*>(FindComponent(u"Panel_PowerPoint"));
  Frame_PreviewOuput = dynamic_cast<TFrame_PreviewOuput*>(FindComponent(u"Frame_PreviewOuput"));
  if (Panel_Black) Panel_Black->SetWantBKPainting(true);
  if (Panel_PowerPoint) Panel_PowerPoint->SetWantBKPainting(true);
}

void TFrame_LiveOutput::Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController) {
  FDisplayType = DisplayType;
  const int32_t N = ++PresentationWinCounter();
  auto* W = new TkvPresentationWin(this);
  FPresentationWin = W;
  W->SetName(String(u"autoname_flo_preswin_") + DisplayTypeName(DisplayType) + u"_" + IntToStr(N));
  W->SetParent(Panel_Output ? static_cast<TFmxObject*>(Panel_Output) : this);
  W->SetAlign(TAlignLayout::Client);
  W->SetDisplayMode(FDisplayMode);
  W->SetWantMessageLayer(FWantMessageLayer);
  W->SetWantNurseryLayer(FWantNurseryLayer);
  W->SetWantOptions(FWantOptions);
  W->SetOutputSize(OutputSize());
  // Calls the base version explicitly: FPresentationWin is already assigned, so the override would
  // ask the new window for its own size instead of the one stored in the frame.
  W->SetTargetSize(TFrame_LiveOutputBase::DoGetTargetSize());
  W->SetMarshMode(MarshMode());
  W->Init(DisplayType, MasterShowController);
  // The layered window for the main layer's renderer, once the form has a window.
  TCommonCustomForm* Form = GetParentForm(this);
  // Comes after W->Init because it passes on W's renderer. If the form has no native window yet,
  // no layered window is made and its calls do nothing.
  if (Form && Form->HandleAllocated() && !FLayeredForm) {
    FLayeredForm = TForm_LayeredWindow::CreateLayered(Form, W->Renderer(), Tag());
    FLayeredForm->SetParentForm(Form);
    UpdateLayeredBounds();
  }
  W->BringToFrontNative();
  HideCursor();
}

void TFrame_LiveOutput::DeInit() {
  // The layered window was created with the presentation window's renderer, so it goes before
  // DeInit ends that renderer.
  delete FLayeredForm;
  FLayeredForm = nullptr;
  if (FPresentationWin) FPresentationWin->DeInit();
}

void TFrame_LiveOutput::WantShow() {
  if (FIsVisible) return;
  FIsVisible = true;
  if (FLayeredFormActive) ShowLayered();
}

void TFrame_LiveOutput::WantHide() {
  if (!FIsVisible) return;
  FIsVisible = false;
  if (FLayeredFormActive) {
    HideLayered();
    // HideLayered clears the flag; setting it again lets the next WantShow restore the layered
    // window.
    FLayeredFormActive = true;
  }
}

bool TFrame_LiveOutput::ShowLayered() {
  FLayeredFormActive = true;
  if (!FIsVisible || !FLayeredForm) return false;
  FLayeredForm->WantShow();
  return true;
}

bool TFrame_LiveOutput::HideLayered() {
  FLayeredFormActive = false;
  if (!FLayeredForm) return false;
  FLayeredForm->WantHide();
  return true;
}

void TFrame_LiveOutput::UpdateLayeredBounds() {
  if (!FLayeredForm || !Panel_Output) return;
  const TPointF Corner = Panel_Output->LocalToAbsolute(TPointF(0, 0));
  TPointF ScreenCorner;
  if (TCommonCustomForm* Form = GetParentForm(this); Form && Form->HandleAllocated()) {
    // Form pixels, then the window's own conversion to the screen.
    const float S = Form->WindowScale();
    // Rounds to whole pixels before converting: a corner at 10.3 with scale 1.5 becomes 15 pixels,
    // so ClientToScreen receives 10 and the result is scaled back to pixels.
    const TPointF Pixels(float(std::lround(Corner.X * S)), float(std::lround(Corner.Y * S)));
    const TPointF Logical = Form->ClientToScreen(TPointF(Pixels.X / S, Pixels.Y / S));
    ScreenCorner = TPointF(Logical.X * S, Logical.Y * S);
  } else {
    ScreenCorner = Panel_Output->LocalToScreen(TPointF(0, 0));
  }
  const TRect& O = OutputSize();
  const int32_t L = int32_t(std::lround(ScreenCorner.X)), T = int32_t(std::lround(ScreenCorner.Y));
  FLayeredForm->SetOutputSize(TRect(L, T, L + O.Width(), T + O.Height()));
}

TRect TFrame_LiveOutput::DoGetTargetSize() const {
  // Once the window exists its value is authoritative, and SetTargetSize in the base compares
  // against it.
  if (FPresentationWin) return FPresentationWin->TargetSize();
  return TFrame_LiveOutputBase::DoGetTargetSize();
}

void TFrame_LiveOutput::DoSetTargetSize(const TRect& Value) {
  TFrame_LiveOutputBase::DoSetTargetSize(Value);
  if (!FPresentationWin) return;
  FPresentationWin->BeginUpdate();
  try {
    FPresentationWin->SetTargetSize(Value);
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate on the failure path too, or the window would stay
    // locked for updates.
    FPresentationWin->EndUpdate();
    throw;
  }
  FPresentationWin->EndUpdate();
}

void TFrame_LiveOutput::DoSetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  // Must precede UpdateLayeredBounds, which reads the size through the base's OutputSize().
  TFrame_LiveOutputBase::DoSetOutputSize(Value);
  UpdateLayeredBounds();
  if (!FPresentationWin) return;
  FPresentationWin->BeginUpdate();
  try {
    FPresentationWin->SetOutputSize(Value);
  } catch (...) {
    FPresentationWin->EndUpdate();
    throw;
  }
  FPresentationWin->EndUpdate();
}
