/*
 * Runs the life of forms: creation, window handle, showing, modal runs, closing, focus, input and
 * painting, along with popup placement, the application loop and display lookup. A form joins
 * Screen()'s list in its constructor and leaves it in its destructor; in between it reaches its
 * native window through the platform window service, and falls back to its own stored bounds when
 * it has no window. Input goes to FRootControls, which hands it to the controls, while changed
 * areas collect in FUpdateRects until PaintUpdateRects draws them. Close works at once on an
 * ordinary form, but on a modal one it sets a result that the loop in ShowModal picks up. A
 * released form is deleted later from the main thread's queue, so code that may outlive a form
 * holds a weak reference to FAlive.
 */
#include "FMX.Forms.h"

#include "FMX.Forms.Activation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// The modal callbacks by id, in the order added.
std::map<int32_t, TModalCallBack>& ModalCallBacks() {
  // Ids only grow, so the map's key order is the order of adding. Being a function-local static,
  // the list is built at first use, whichever code asks for it first.
  static std::map<int32_t, TModalCallBack> List;
  return List;
}

std::vector<TCustomPopupForm*>& PopupList() {
  // Forms stand in the order they were shown, the most recent last; ShowModal and ClosePopupForms
  // depend on that order.
  static std::vector<TCustomPopupForm*> List;
  return List;
}

// Registered by TScreen's constructor as a global lookup, so that a search for a component by name
// can also reach the forms; the destructor takes the same function out again.
TComponent* FindGlobalForm(const String& Name) { return Screen()->FindForm(Name); }

// Negative sizes and limits become 0, which TSizeConstraints reads as no limit.
float Clamp0(float V) { return V < 0 ? 0 : V; }

}  // namespace

int32_t AddModalCallBack(TModalCallBack ACallBack) {
  // Ids start at 1 and are not reused after a removal, so an old id cannot remove a newer
  // callback.
  static int32_t NextId = 1;
  const int32_t Id = NextId++;
  ModalCallBacks().emplace(Id, std::move(ACallBack));
  return Id;
}

// An unknown id is ignored. A modal run that has already copied the callbacks still calls the
// removed one.
void RemoveModalCallBack(int32_t Id) { ModalCallBacks().erase(Id); }

// ---------------------------------------------------------------------------
// TSizeConstraints
// ---------------------------------------------------------------------------

void TSizeConstraints::Assign(TPersistent* Source) {
  // The cast gives null for a null Source as well as for one of another type; both are left to the
  // base class.
  auto* S = dynamic_cast<TSizeConstraints*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are copied directly instead of through Set, so that OnChange fires once, when the
  // four limits are consistent, and the form is not resized to a half-copied set.
  FMinWidth = S->FMinWidth;
  FMinHeight = S->FMinHeight;
  FMaxWidth = S->FMaxWidth;
  FMaxHeight = S->FMaxHeight;
  if (OnChange) OnChange(this);
}

// Field is one of this object's own limits, passed by reference so that the limits share one
// check. An unchanged value, after clamping, raises no OnChange and so causes no new layout.
void TSizeConstraints::Set(float& Field, float Value) {
  Value = Clamp0(Value);
  if (Field == Value) return;
  Field = Value;
  if (OnChange) OnChange(this);
}

TSizeF TSizeConstraints::Apply(const TSizeF& Size) const {
  TSizeF R = Size;
  // The maximum is applied before the minimum, so the minimum wins when they conflict: with a
  // maximum width of 200 and a minimum of 300, a width of 250 first becomes 200 and then 300.
  if (FMaxWidth > 0) R.cx = std::min(R.cx, FMaxWidth);
  if (FMaxHeight > 0) R.cy = std::min(R.cy, FMaxHeight);
  R.cx = std::max(R.cx, FMinWidth);
  R.cy = std::max(R.cy, FMinHeight);
  return R;
}

// ---------------------------------------------------------------------------
// TCommonCustomForm
// ---------------------------------------------------------------------------

TCommonCustomForm::TCommonCustomForm(TComponent* AOwner)
    : TFmxObject(AOwner),
      FRootControls(this),
      FPadding(std::make_unique<TBounds>()),
      FConstraints(std::make_unique<TSizeConstraints>()),
      FFill(std::make_unique<TBrush>(TBrushKind::None, TAlphaColor(0xFFFFFFFF))) {
  // The callbacks tie the owned parts to the form: new padding lays the children out again, new
  // limits send the current bounds through SetBoundsF once more, and a new fill repaints.
  FPadding->OnChange = [this](TObject*) { Realign(); };
  FConstraints->OnChange = [this](TObject*) { SetBoundsF(FBounds); };
  FFill->OnChanged = [this](TObject*) { Invalidate(); };
  Screen()->AddForm(this);
}

TCommonCustomForm::~TCommonCustomForm() {
  *FAlive = false;
  // FAlive is already false here, so a deletion queued by Release that runs during this destructor
  // does not delete the form a second time.
  if (OnDestroy) OnDestroy(this);
  // Cleared before the form is torn down, so that Application() does not keep a pointer to a
  // deleted form.
  if (Application()->MainForm() == this) Application()->SetMainForm(nullptr);
  // The controls go while the form is still whole: they leave its focus slots.
  DeleteChildren();
  // The window goes after the controls because giving up the mouse capture in ForgetControl still
  // needs it.
  DestroyHandle();
  Screen()->RemoveForm(this);
}

void TCommonCustomForm::FinishCreate(bool ReadResource) {
  // The order matters: defaults first, then the values read from the resource, which may replace
  // them, and last OnCreate, which sees the finished form. A TCustomPopupForm gets its popup style
  // and missing border in the first step, not in its constructor.
  InitializeNewForm();
  if (ReadResource) InitInheritedComponent(this, ClassOf<TCommonCustomForm>());
  DoCreate();
}

void TCommonCustomForm::InitializeNewForm() {}

void TCommonCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCommonCustomForm::Loaded() {
  TFmxObject::Loaded();
  // ChangeChildren skips the layout while the form is loading, so it is made up for here, once.
  Realign();
}

Ref<IFMXWindowService> TCommonCustomForm::WindowService() const {
  return TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
}

void TCommonCustomForm::HandleNeeded() {
  // Does nothing when the window exists. Without a window service the form stays without a handle,
  // and later calls try again.
  if (!FHandleAllocated) CreateHandle();
}

void TCommonCustomForm::CreateHandle() {
  Ref<IFMXWindowService> W = WindowService();
  if (!W) return;
  W->CreateWindow(this);
  // Set once the window has been created, so a CreateWindow that throws leaves the form without a
  // handle. Caption, bounds and state set before this point were only stored; they are passed on
  // now.
  FHandleAllocated = true;
  W->SetWindowCaption(this, FCaption);
  W->SetWindowRect(this, FBounds);
  if (FWindowState != wsNormal) W->SetWindowState(this, FWindowState);
  // Remembered as the starting point, so that ScaleChanged reacts to a real change and not to the
  // scale the window was created with.
  FLastScale = W->GetWindowScale(this);
}

void TCommonCustomForm::DestroyHandle() {
  if (!FHandleAllocated) return;
  // Cleared before the window goes, so that calls coming back into the form meanwhile use the
  // stored bounds and a nested DestroyHandle returns at once.
  FHandleAllocated = false;
  if (Ref<IFMXWindowService> W = WindowService()) W->DestroyWindow(this);
}

void TCommonCustomForm::SetVisible(bool Value) {
  if (FVisible == Value) return;
  Ref<IFMXWindowService> W = WindowService();
  if (Value) {
    // Showing marks the time from here until DoShow has returned; it is taken off on the normal
    // path and in the catch block.
    FFormState.Include(TFmxFormState::Showing);
    try {
      // WasNotShown holds until the first successful show, so the message before showing and the
      // automatic position belong to that first time; a later show keeps the place the user gave
      // the form.
      if (FFormState.Contains(TFmxFormState::WasNotShown)) {
        TFormBeforeShownMessage Message(this);
        TMessageManager::DefaultManager().SendMessage(this, Message);
      }
      HandleNeeded();
      // Placed after the handle exists, so the new bounds reach the window, and before ShowWindow,
      // so the form does not appear in one place and jump to another.
      if (FFormState.Contains(TFmxFormState::WasNotShown)) DoApplyPosition();
      FVisible = true;
      if (W && FHandleAllocated) W->ShowWindow(this);
      FFormState.Exclude(TFmxFormState::WasNotShown);
      Realign();
      DoShow();
    } catch (...) {
      FFormState.Exclude(TFmxFormState::Showing);
      throw;
    }
    FFormState.Exclude(TFmxFormState::Showing);
    // SetActiveControl on a hidden form only remembers the control; the focus is given here, once
    // the form is visible.
    if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
    Invalidate();
  } else {
    // The flag changes first, so OnHide already sees a hidden form. The window is hidden after the
    // event, and an active form is deactivated last.
    FVisible = false;
    DoHide();
    if (W && FHandleAllocated) W->HideWindow(this);
    if (FActive) Deactivate();
  }
}

void TCommonCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

bool TCommonCustomForm::CloseQuery() {
  // Without a handler the form may close; a handler refuses by setting CanClose to false.
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  return CanClose;
}

void TCommonCustomForm::DoClose(TCloseAction& CloseAction) {
  if (OnClose) OnClose(this, CloseAction);
}

void TCommonCustomForm::ApplyCloseAction(TCloseAction Action) {
  switch (Action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree:
      // Tells ShowModal that the form is on its way out and need not be hidden.
      FCloseFreed = true;
      Release();
      break;
  }
}

void TCommonCustomForm::Close() {
  // A Close called from within OnCloseQuery or OnClose returns here instead of asking the
  // questions again.
  if (FFormState.Contains(TFmxFormState::Closing)) return;
  if (FFormState.Contains(TFmxFormState::Modal)) {
    // A modal form is not closed here: the result makes the modal loop call CloseModal, which asks
    // CloseQuery and OnClose. ShowModal then returns mrCancel unless the close is refused or a
    // handler sets another result.
    FModalResult = mrCancel;
    return;
  }
  FFormState.Include(TFmxFormState::Closing);
  try {
    if (CloseQuery()) {
      TCloseAction Action = caHide;
      DoClose(Action);
      if (Action != caNone) {
        // For the main form, any action other than caNone hides it and ends the application;
        // caFree and caMinimize are not carried out for it.
        if (Application()->MainForm() == this) {
          Hide();
          Application()->Terminate();
        } else {
          ApplyCloseAction(Action);
        }
      }
    }
  } catch (...) {
    // Without this an exception from a handler would leave Closing set, and each later Close would
    // return at its first line.
    FFormState.Exclude(TFmxFormState::Closing);
    throw;
  }
  FFormState.Exclude(TFmxFormState::Closing);
}

// Called by the modal loop once FModalResult is set; returns whether the loop may end. Hiding is
// left to ShowModal, so caHide needs no step of its own here.
bool TCommonCustomForm::CloseModal() {
  FFormState.Include(TFmxFormState::Closing);
  TCloseAction Action = caHide;
  try {
    if (!CloseQuery()) {
      Action = caNone;
    } else {
      DoClose(Action);
    }
  } catch (...) {
    FFormState.Exclude(TFmxFormState::Closing);
    throw;
  }
  FFormState.Exclude(TFmxFormState::Closing);
  if (Action == caNone) {
    // Clearing the result is what keeps the form open: the loop's test sees mrNone again and goes
    // on until something sets a new result.
    FModalResult = mrNone;
    return false;
  }
  if (Action == caFree) {
    FCloseFreed = true;
    Release();
  } else if (Action == caMinimize) {
    SetWindowState(wsMinimized);
  }
  return true;
}

void TCommonCustomForm::Release() {
  FFormState.Include(TFmxFormState::Released);
  // The deletion is queued even when called on the main thread, so handlers of this form still on
  // the stack can finish first. If the form dies earlier, or Release was called twice, the weak
  // reference has expired and the queued call does nothing.
  std::weak_ptr<bool> Alive = FAlive;
  TThread::ForceQueue(nullptr, [this, Alive] {
    std::shared_ptr<bool> A = Alive.lock();
    if (A && *A) delete this;
  });
}

TModalResult TCommonCustomForm::ShowModal() {
  // The form must be hidden on entry: the run shows it itself and hides it at the end.
  if (FVisible || FFormState.Contains(TFmxFormState::Modal))
    throw EInvalidOperation(u"Cannot make a visible window modal");
  Ref<IFMXWindowService> W = WindowService();
  if (!W) throw EUnsupportedPlatformService(u"No window service");
  FModalResult = mrNone;
  FCloseFreed = false;
  FFormState.Include(TFmxFormState::Modal);
  if (FFormStyle == TFmxFormStyle::Popup) FFormStyle = TFmxFormStyle::Normal;
  // Handlers run below may delete the form. Alive is a local copy, so it can be tested without
  // touching the form.
  std::weak_ptr<bool> Alive = FAlive;
  TApplication* App = Application();
  try {
    // The callbacks may keep the run waiting (handling messages) or cancel it.
    std::vector<TModalCallBack> CallBacks;
    // Copied, so that a callback may add or remove callbacks while the loop runs.
    for (const auto& [Id, C] : ModalCallBacks()) CallBacks.push_back(C);
    for (const TModalCallBack& C : CallBacks) {
      // A callback that returns true is called again after one more message; false moves on to the
      // next callback. Setting FModalResult in one stops the waiting, and the form is then not
      // shown at all.
      while (!App->Terminated() && FModalResult == mrNone && C(this)) {
        App->HandleMessage();
        // The form is gone, so no member may be touched on the way out; the Modal flag went with
        // it.
        if (Alive.expired()) return mrCancel;
      }
    }
    if (FModalResult == mrNone && !App->Terminated()) {
      Show();
      W->ActivateWindow(this);
      Activate();
      W->RunModalLoop(
          this,
          [this, App, Alive] {
            // Expiry is tested first because FModalResult belongs to the form. CloseModal is
            // called only when a result is set, and a refused close resets the result, so the loop
            // continues.
            if (Alive.expired() || App->Terminated()) return true;
            return FModalResult != mrNone && CloseModal();
          },
          [this] {
            // True while this form is the most recently shown popup; the test for an empty list
            // guards back().
            const auto& L = PopupList();
            return !L.empty() && static_cast<TCommonCustomForm*>(L.back()) == this;
          });
      if (Alive.expired()) return mrCancel;
      // Hides the form after an ordinary close. A form closed with caFree is left to its queued
      // deletion, and nothing is hidden when the application is ending.
      if (!App->Terminated() && !FCloseFreed && FVisible) Hide();
    }
  } catch (...) {
    // If the form was deleted, its state must not be written; the exception is passed on in both
    // cases.
    if (!Alive.expired()) FFormState.Exclude(TFmxFormState::Modal);
    throw;
  }
  FFormState.Exclude(TFmxFormState::Modal);
  return FModalResult;
}

void TCommonCustomForm::SetCaption(const String& Value) {
  // Stored even without a window; CreateHandle passes it on later.
  FCaption = Value;
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) W->SetWindowCaption(this, Value);
}

void TCommonCustomForm::SetWindowState(TWindowState Value) {
  if (FWindowState == Value) return;
  FWindowState = Value;
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) {
      W->SetWindowState(this, Value);
      // The window may take another size with its new state, as when it is maximized, so the real
      // rectangle is read back and the controls are laid out again if it differs.
      const TRectF R = W->GetWindowRect(this);
      if (!(R == FBounds)) {
        FBounds = R;
        Resize();
      }
    }
}

void TCommonCustomForm::SetParentForm(TCommonCustomForm* Value) {
  if (FParentForm == Value) return;
  FParentForm = Value;
  DoParentFormChanged();
}

void TCommonCustomForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  SetBoundsF(float(ALeft), float(ATop), float(AWidth), float(AHeight));
}

void TCommonCustomForm::SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight) {
  // Constraints are applied to the size alone; the left and top edges stay where the caller put
  // them.
  const TSizeF S = FConstraints->Apply(TSizeF(Clamp0(AWidth), Clamp0(AHeight)));
  const TRectF R(ALeft, ATop, ALeft + S.cx, ATop + S.cy);
  // Compared with the old bounds before they are replaced. A pure move tells the window its new
  // place but triggers neither a layout nor OnResize.
  const bool Resized = R.Width() != FBounds.Width() || R.Height() != FBounds.Height();
  FBounds = R;
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) W->SetWindowRect(this, R);
  if (Resized) Resize();
}

TSizeF TCommonCustomForm::ClientSize() const {
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) return W->GetClientSize(const_cast<TCommonCustomForm*>(this));
  return FBounds.Size();
}

void TCommonCustomForm::SetClientWidth(int32_t Value) {
  // The difference between outer and client width is the frame, and it is kept: with an outer
  // width of 816 and a client width of 800, asking for 640 gives 816 - 800 + 640 = 656.
  SetBoundsF(FBounds.Left, FBounds.Top, FBounds.Width() - ClientSize().cx + float(Value), FBounds.Height());
}

void TCommonCustomForm::SetClientHeight(int32_t Value) {
  SetBoundsF(FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height() - ClientSize().cy + float(Value));
}

TPointF TCommonCustomForm::ClientToScreen(const TPointF& P) const {
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) return W->ClientToScreen(const_cast<TCommonCustomForm*>(this), P);
  // Without a window the client area is taken to start at the top left corner of the bounds, the
  // same assumption ClientSize makes; ScreenToClient is the inverse.
  return {P.X + FBounds.Left, P.Y + FBounds.Top};
}

TPointF TCommonCustomForm::ScreenToClient(const TPointF& P) const {
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) return W->ScreenToClient(const_cast<TCommonCustomForm*>(this), P);
  return {P.X - FBounds.Left, P.Y - FBounds.Top};
}

float TCommonCustomForm::WindowScale() const {
  if (FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) return W->GetWindowScale(const_cast<TCommonCustomForm*>(this));
  // With no window to ask, the scale of the display that the bounds mostly cover is used.
  return Screen()->DisplayFromRect(FBounds).Scale;
}

void TCommonCustomForm::Resize() {
  // The layout comes first, so OnResize handlers see the controls in their new places.
  Realign();
  if (OnResize) OnResize(this);
  Invalidate();
}

void TCommonCustomForm::Realign() { TControl::AlignChildren(this, ClientSize(), *FPadding, FLastAlignSize); }

void TCommonCustomForm::ChangeChildren() {
  TFmxObject::ChangeChildren();
  // Children added while loading are laid out once in Loaded, and those removed by the destructor
  // need no layout.
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying)) Realign();
}

void TCommonCustomForm::DoApplyPosition() {
  TRectF Area;
  switch (FPosition) {
    case TFormPosition::ScreenCenter: Area = Screen()->DisplayFromRect(FBounds).WorkArea; break;
    case TFormPosition::DesktopCenter: Area = Screen()->DesktopRect(); break;
    case TFormPosition::OwnerFormCenter:
      // An owner that is not a form, or no owner, falls through to the main form; if that is
      // missing or is this form, the work area of the form's display is used.
      if (auto* O = dynamic_cast<TCommonCustomForm*>(Owner()); O && O != this) {
        Area = O->BoundsF();
        break;
      }
      [[fallthrough]];
    case TFormPosition::MainFormCenter:
      if (TCommonCustomForm* M = Application()->MainForm(); M && M != this)
        Area = M->BoundsF();
      else
        Area = Screen()->DisplayFromRect(FBounds).WorkArea;
      break;
    // The remaining positions leave the bounds as they are.
    default: return;
  }
  const float W = FBounds.Width(), H = FBounds.Height();
  // Centred and rounded to whole units: a form 801 wide in an area from 0 to 1920 gets (1920 -
  // 801) / 2 = 559.5, so its left edge goes to 560. A form larger than the area gets a corner
  // outside it.
  SetBoundsF(std::round(Area.Left + (Area.Width() - W) / 2), std::round(Area.Top + (Area.Height() - H) / 2), W, H);
}

namespace {

void RestyleTree(TFmxObject* O) {
  // Goes down through children of other kinds as well, because styled controls may sit inside
  // them.
  for (TFmxObject* Child : O->Children()) {
    if (auto* S = dynamic_cast<TStyledControl*>(Child)) S->NeedStyleLookup();
    RestyleTree(Child);
  }
}

}  // namespace

void TCommonCustomForm::SetStyleBook(TStyleBook* Value) {
  if (FStyleBook == Value) return;
  // The form registers with the book it uses, so that FreeNotification can clear the pointer when
  // the book is destroyed; the old book must be left before the pointer changes.
  if (FStyleBook) FStyleBook->RemoveFreeNotify(this);
  FStyleBook = Value;
  if (FStyleBook) FStyleBook->AddFreeNotify(this);
  RestyleTree(this);
  Invalidate();
}

void TCommonCustomForm::FreeNotification(TObject* AObject) {
  TFmxObject::FreeNotification(AObject);
  if (AObject == FStyleBook) {
    FStyleBook = nullptr;
    // The controls look their styles up again without the book, except when the form itself is
    // going away.
    if (!ComponentState().Contains(csDestroying)) RestyleTree(this);
  }
}

// --- Focus and input ---

TControl* TCommonCustomForm::ActiveControl() const {
  // The focused control comes first; the remembered one stands in while nothing has the focus, as
  // on a form not yet shown.
  if (IControl* F = FRootControls.GetFocused()) return dynamic_cast<TControl*>(F->GetObject());
  return FActiveControl;
}

void TCommonCustomForm::SetActiveControl(TControl* Value) {
  // Remembered even when the control cannot take the focus now, so that SetVisible can try again
  // when the form is shown.
  FActiveControl = Value;
  if (!Value) {
    SetFocused(nullptr);
    return;
  }
  if (FVisible && Value->CanFocus()) Value->SetFocus();
}

void TCommonCustomForm::SetFocused(IControl* Value) {
  IControl* Old = FRootControls.GetFocused();
  if (Old == Value) return;
  // Sent before the focus moves, so receivers learn of both controls while the old one still has
  // it.
  TFormChangingFocusControl Message(Old, Value);
  TMessageManager::DefaultManager().SendMessage(this, Message);
  FRootControls.SetFocused(Value);
  // Taking the focus away does not clear FActiveControl, so the form can give the focus back to
  // the same control when shown again.
  if (Value) FActiveControl = dynamic_cast<TControl*>(Value->GetObject());
}

void TCommonCustomForm::SetCaptured(IControl* Value) {
  // The controls' capture is changed first; the window's capture follows it, so that the mouse
  // keeps reporting to this form while one of its controls holds it.
  FRootControls.SetCaptured(Value);
  if (!FHandleAllocated) return;
  if (Ref<IFMXWindowService> W = WindowService()) {
    if (Value)
      W->SetCapture(this);
    else
      W->ReleaseCapture(this);
  }
}

void TCommonCustomForm::ForgetControl(TControl* AControl) {
  // Read beforehand, because FRootControls may drop the capture while forgetting the control; only
  // then is the window's capture released too.
  const bool HadCapture = FRootControls.GetCaptured() != nullptr;
  FRootControls.ForgetControl(AControl);
  if (HadCapture && !FRootControls.GetCaptured() && FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) W->ReleaseCapture(this);
  // A control takes its descendants with it, so a remembered control inside AControl is forgotten
  // as well.
  if (FActiveControl && (FActiveControl == AControl || AControl->IsChild(FActiveControl))) FActiveControl = nullptr;
}

void TCommonCustomForm::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Stored before the controls handle the event, so handlers that ask for the position get the
  // current one.
  FMousePos = TPointF(X, Y);
  FRootControls.MouseDown(Button, Shift, X, Y);
}

void TCommonCustomForm::MouseMove(TShiftState Shift, float X, float Y) {
  FMousePos = TPointF(X, Y);
  FRootControls.MouseMove(Shift, X, Y);
}

void TCommonCustomForm::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FMousePos = TPointF(X, Y);
  FRootControls.MouseUp(Button, Shift, X, Y);
}

void TCommonCustomForm::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  FRootControls.MouseWheel(Shift, WheelDelta, Handled);
}

void TCommonCustomForm::MouseLeave() { FRootControls.MouseLeave(); }

void TCommonCustomForm::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  FRootControls.KeyDown(Key, KeyChar, Shift);
  // The controls go first. One that uses the key up sets both Key and KeyChar to 0, and the form's
  // own event is then not raised.
  if ((Key != 0 || KeyChar != 0) && OnKeyDown) OnKeyDown(this, Key, KeyChar, Shift);
}

void TCommonCustomForm::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  FRootControls.KeyUp(Key, KeyChar, Shift);
  if ((Key != 0 || KeyChar != 0) && OnKeyUp) OnKeyUp(this, Key, KeyChar, Shift);
}

void TCommonCustomForm::DragOver(const TDragObject& Data, const TPointF& P, TDragOperation& Operation) {
  FRootControls.DragOver(Data, P, Operation);
}

void TCommonCustomForm::DragDrop(const TDragObject& Data, const TPointF& P) { FRootControls.DragDrop(Data, P); }

void TCommonCustomForm::DragLeave() { FRootControls.DragLeave(); }

IControl* TCommonCustomForm::FindTarget(const TPointF& AScreenPoint, const TDragObject& /*Data*/) {
  return FRootControls.ObjectAtPoint(ScreenToClient(AScreenPoint));
}

namespace {

TTextService* FocusedTextService(IControl* Focused) {
  // Null when nothing has the focus or the focused object takes no text input. The two callers
  // then return false, telling the platform that the text was not used.
  auto* Input = Focused ? dynamic_cast<ITextInput*>(Focused->GetObject()) : nullptr;
  return Input ? Input->GetTextService() : nullptr;
}

}  // namespace

bool TCommonCustomForm::TextInputPreedit(const String& AText, int32_t ACursor) {
  TTextService* S = FocusedTextService(FRootControls.GetFocused());
  if (!S) return false;
  // Marked text is the unfinished text of an input method, shown but not yet part of the content;
  // Commit makes text final.
  S->SetMarkedText(AText, ACursor);
  return true;
}

bool TCommonCustomForm::TextInputCommit(const String& AText) {
  TTextService* S = FocusedTextService(FRootControls.GetFocused());
  if (!S) return false;
  S->Commit(AText);
  return true;
}

void TCommonCustomForm::Activate() {
  if (FActive) return;
  // Set before the event and the message, so an Activate called from a handler returns at once.
  // Screen() also names this form as active before the handlers run.
  FActive = true;
  Screen()->SetActiveForm(this);
  DoActivate();
  TFormActivateMessage Message(this);
  TMessageManager::DefaultManager().SendMessage(this, Message);
}

void TCommonCustomForm::Deactivate() {
  if (!FActive) return;
  FActive = false;
  // Another form may already have become the active one; its entry must not be cleared.
  if (Screen()->ActiveForm() == this) Screen()->SetActiveForm(nullptr);
  DoDeactivate();
  TFormDeactivateMessage Message(this);
  TMessageManager::DefaultManager().SendMessage(this, Message);
}

void TCommonCustomForm::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TCommonCustomForm::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCommonCustomForm::ScaleChanged() {
  const float S = WindowScale();
  // Several notices of the same scale lead to one DoScaleChanged.
  if (S == FLastScale) return;
  FLastScale = S;
  DoScaleChanged();
  Invalidate();
}

// --- Painting ---

void TCommonCustomForm::ResizeBuffer() {
  const TSizeF S = ClientSize();
  // Rounded up, so that a partly covered last unit has a pixel, and at least 1, so that an empty
  // client area still gives a valid bitmap: 799.2 by 0 becomes 800 by 1.
  const int32_t W = std::max(1, int32_t(std::ceil(S.cx))), H = std::max(1, int32_t(std::ceil(S.cy)));
  if (!FBuffer) FBuffer = std::make_unique<TBitmap>(W, H);
  if (FBuffer->Width() != W || FBuffer->Height() != H) FBuffer->SetSize(W, H);
}

TCanvas* TCommonCustomForm::GetCanvas() {
  // The buffer is fitted to the client size on each request, so a canvas obtained before a resize
  // should not be kept.
  ResizeBuffer();
  return FBuffer->Canvas();
}

void TCommonCustomForm::AddUpdateRect(const TRectF& R) {
  if (R.IsEmpty()) return;
  // While controls are being prepared, an area the coming paint covers anyway is dropped;
  // otherwise preparing them would ask for yet another paint.
  if (FPreparingRects &&
      std::any_of(FPreparingRects->begin(), FPreparingRects->end(), [&R](const TRectF& U) { return U.Contains(R); }))
    return;
  // Once the whole client area is to be painted, the other rectangles add nothing to the
  // list (each would be cleared and tested against every control once more); the window
  // is told of every one as before.
  const TSizeF S = ClientSize();
  // True when the rectangle covers the client area, even if it reaches beyond it.
  auto Whole = [&S](const TRectF& U) { return U.Left <= 0 && U.Top <= 0 && U.Right >= S.cx && U.Bottom >= S.cy; };
  // A rectangle that one in the list holds already adds nothing either: a control that changes
  // often between two paints (a row counting down) would otherwise fill the list with copies
  // of its own rectangle, and the paint would clear and test every control once for each.
  if ((FUpdateRects.empty() || !Whole(FUpdateRects.front())) &&
      std::none_of(FUpdateRects.begin(), FUpdateRects.end(), [&R](const TRectF& U) { return U.Contains(R); })) {
    // A whole rectangle replaces the list and so stands at its front, which is why testing front()
    // above is enough. A smaller one removes those it contains: 0,0,10,10 goes when 0,0,20,20
    // arrives.
    if (Whole(R))
      FUpdateRects.clear();
    else
      FUpdateRects.erase(std::remove_if(FUpdateRects.begin(), FUpdateRects.end(),
                                        [&R](const TRectF& U) { return R.Contains(U); }),
                         FUpdateRects.end());
    FUpdateRects.push_back(R);
  }
  // While updating is disabled the rectangle is still kept in the list; just the notice to the
  // window is left out.
  if (FDisableUpdating == 0 && FHandleAllocated)
    if (Ref<IFMXWindowService> W = WindowService()) W->InvalidateWindowRect(this, R);
}

void TCommonCustomForm::EnableUpdating() {
  assert(FDisableUpdating > 0 && "EnableUpdating without DisableUpdating");
  // Calls nest, so updating resumes when the last DisableUpdating has been matched. The test keeps
  // the counter from going below 0 in builds without assertions.
  if (FDisableUpdating > 0) --FDisableUpdating;
}

void TCommonCustomForm::Invalidate() {
  const TSizeF S = ClientSize();
  AddUpdateRect(TRectF(0, 0, S.cx, S.cy));
}

void TCommonCustomForm::PaintRects(const std::vector<TRectF>& UpdateRects) {
  PrepareForPaint();
  {
    // Styling and laying out the controls before their first paint invalidates them: the
    // paint that follows covers what lies inside its rectangles.
    struct TPreparing {
      // Holds a reference to the form's pointer and its previous value, and puts that value back
      // on leaving the block, also after an exception. A nested paint thus restores the outer
      // one's list instead of clearing it.
      const std::vector<TRectF>*& Slot;
      const std::vector<TRectF>* Outer;
      ~TPreparing() { Slot = Outer; }
    } Preparing{FPreparingRects, FPreparingRects};
    FPreparingRects = &UpdateRects;
    FRootControls.PrepareControlsForPaint();
  }
  TCanvas* C = GetCanvas();
  // Without a canvas or a scene nothing is drawn, and EndScene must not be called.
  if (!C || !C->BeginScene()) return;
  try {
    for (const TRectF& R : UpdateRects) {
      // The background of each rectangle is redone before any control draws. Without a fill the
      // area is cleared to colour 0, whose alpha is 0, so nothing from the previous paint remains.
      if (FFill->Kind() == TBrushKind::None)
        C->ClearRect(R, 0);
      else if (FFill->Kind() == TBrushKind::Solid)
        C->ClearRect(R, FFill->Color());
      else
        C->FillRect(R, 1, FFill.get());
    }
    FRootControls.PaintRects(C, UpdateRects, false);
  } catch (...) {
    // Each successful BeginScene needs its EndScene, also when a control throws while painting.
    C->EndScene();
    throw;
  }
  C->EndScene();
}

void TCommonCustomForm::PaintUpdateRects() {
  std::vector<TRectF> R;
  // The list is taken over and left empty before painting, so rectangles added by the controls
  // during the paint are collected for the next one and do not disturb this loop.
  R.swap(FUpdateRects);
  if (!R.empty()) PaintRects(R);
}

// ---------------------------------------------------------------------------
// TFrame
// ---------------------------------------------------------------------------

TFrame::TFrame(TComponent* AOwner) : TControl(AOwner) {}

// ---------------------------------------------------------------------------
// TCustomPopupForm
// ---------------------------------------------------------------------------

TCustomPopupForm::TCustomPopupForm(TComponent* AOwner, TStyleBook* AStyleBook, TControl* APlacementTarget)
    : TCustomForm(AOwner) {
  // Goes through the setters, so that the form is registered for the destruction of both objects;
  // style and border follow in InitializeNewForm.
  SetStyleBook(AStyleBook);
  SetPlacementTarget(APlacementTarget);
}

TCustomPopupForm::~TCustomPopupForm() {
  // Covers a popup deleted without being hidden or closed; a dangling pointer would otherwise stay
  // in the list that ClosePopupForms walks.
  LeaveOpenList();
  SetPlacementTarget(nullptr);
}

void TCustomPopupForm::InitializeNewForm() {
  TCustomForm::InitializeNewForm();
  SetFormStyle(TFmxFormStyle::Popup);
  SetBorderStyle(TFmxFormBorderStyle::None);
  SetBorderIcons({});
  // Designed makes DoApplyPosition leave the bounds alone, so the place set by ApplyPlacement
  // survives the first show.
  SetPosition(TFormPosition::Designed);
}

void TCustomPopupForm::SetPlacementTarget(TControl* Value) {
  if (FPlacementTarget == Value) return;
  // Leaves the old target before joining the new one, so only the current target's destruction
  // reaches FreeNotification.
  if (FPlacementTarget) FPlacementTarget->RemoveFreeNotify(this);
  FPlacementTarget = Value;
  if (FPlacementTarget) FPlacementTarget->AddFreeNotify(this);
}

void TCustomPopupForm::FreeNotification(TObject* AObject) {
  TCustomForm::FreeNotification(AObject);
  // The base class handles the style book; the popup then falls back to a placement without a
  // target.
  if (AObject == FPlacementTarget) FPlacementTarget = nullptr;
}

const std::vector<TCustomPopupForm*>& TCustomPopupForm::OpenPopupForms() { return PopupList(); }

void TCustomPopupForm::ClosePopupForms() {
  // Closing may free or open forms: take the most recent each round until none is left
  // that was open at the start.
  std::vector<TCustomPopupForm*> Open = PopupList();
  // Works from a copy, because closing changes the list. A form no longer in the list is passed
  // over without being touched, since it may have been deleted.
  while (!Open.empty()) {
    TCustomPopupForm* F = Open.back();
    Open.pop_back();
    const auto& L = PopupList();
    if (std::find(L.begin(), L.end(), F) == L.end()) continue;
    F->Close();
    // A form that refuses to close (caNone) stays open; it is not asked again.
  }
}

// Does nothing when the form is not in the list, so the several ways of closing may each call it.
void TCustomPopupForm::LeaveOpenList() { std::erase(PopupList(), this); }

void TCustomPopupForm::DoShow() {
  // Taken out before it is added, so a popup shown again moves to the end and stands in the list
  // once.
  LeaveOpenList();
  PopupList().push_back(this);
  TCustomForm::DoShow();
}

void TCustomPopupForm::DoHide() {
  LeaveOpenList();
  TCustomForm::DoHide();
}

void TCustomPopupForm::DoClose(TCloseAction& CloseAction) {
  // A popup is freed by default; the OnClose handler runs afterwards and may choose another
  // action.
  CloseAction = caFree;
  TCustomForm::DoClose(CloseAction);
  // Closed, it is no longer open, also while its release waits in the queue.
  if (CloseAction != caNone) LeaveOpenList();
}

TRectF TCustomPopupForm::CalcPlacementBounds() const {
  const float W = FPopupSize.cx, H = FPopupSize.cy;
  const TPointF Mouse = Screen()->MousePos();
  // The target rectangle in screen coordinates.
  TRectF T;
  if (FPlacementTarget) {
    // An empty placement rectangle means the whole target control.
    const TRectF Local = FPlacementRectangle.IsEmpty() ? FPlacementTarget->LocalRect() : FPlacementRectangle;
    const TPointF A = FPlacementTarget->LocalToScreen(Local.TopLeft());
    const TPointF B = FPlacementTarget->LocalToScreen(Local.BottomRight());
    // Both corners are converted and then sorted, because a transformed control may swap them on
    // screen, and the rest of the code expects Left <= Right and Top <= Bottom.
    T = TRectF(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
  } else {
    // Without a target the rectangle is taken to be in screen coordinates already.
    T = FPlacementRectangle;
  }
  // For the mouse placements the target shrinks to the pointer's position, so the display chosen
  // is the one under the mouse.
  if (FPlacement == TPlacement::Mouse || FPlacement == TPlacement::MouseCenter) T = TRectF(Mouse, Mouse);
  // The display: the preferred one, else the target's.
  TDisplay D;
  // An index outside the present displays counts as no preference, so a display that has been
  // unplugged does no harm.
  if (FPreferedDisplayIndex >= 0 && FPreferedDisplayIndex < Screen()->DisplayCount())
    D = Screen()->Displays(FPreferedDisplayIndex);
  else
    D = T.Width() > 0 && T.Height() > 0 ? Screen()->DisplayFromRect(T) : Screen()->DisplayFromPoint(T.TopLeft());
  const TRectF& A = D.WorkArea;
  const float DX = FOffset.X, DY = FOffset.Y;
  const float CX = (T.Left + T.Right) / 2, CY = (T.Top + T.Bottom) / 2;
  float X = 0, Y = 0;
  // Below / above and right / left of the target, the offset pointing away from it.
  auto Below = [&] { return T.Bottom + DY; };
  // The offset is subtracted here and added in Below, so a popup flipped to the other side keeps
  // the same gap.
  auto Above = [&] { return T.Top - H - DY; };
  auto RightOf = [&] { return T.Right + DX; };
  auto LeftOf = [&] { return T.Left - W - DX; };
  switch (FPlacement) {
    case TPlacement::Bottom:
    case TPlacement::BottomCenter:
      X = (FPlacement == TPlacement::Bottom ? T.Left : CX - W / 2) + DX;
      Y = Below();
      // Flips above only if it fits there. With a target from 970 to 1000, a height of 200 and a
      // work area from 0 to 1040, below would end at 1200, so Y becomes 970 - 200 = 770. If
      // neither side fits, it stays below and is pushed into the area later.
      if (Y + H > A.Bottom && Above() >= A.Top) Y = Above();
      break;
    case TPlacement::Top:
    case TPlacement::TopCenter:
      X = (FPlacement == TPlacement::Top ? T.Left : CX - W / 2) + DX;
      Y = Above();
      if (Y < A.Top && Below() + H <= A.Bottom) Y = Below();
      break;
    case TPlacement::Left:
    case TPlacement::LeftCenter:
      X = LeftOf();
      Y = (FPlacement == TPlacement::Left ? T.Top : CY - H / 2) + DY;
      if (X < A.Left && RightOf() + W <= A.Right) X = RightOf();
      break;
    case TPlacement::Right:
    case TPlacement::RightCenter:
      X = RightOf();
      Y = (FPlacement == TPlacement::Right ? T.Top : CY - H / 2) + DY;
      // The same flip sideways: to the left when the right side is too narrow and the left has
      // room.
      if (X + W > A.Right && LeftOf() >= A.Left) X = LeftOf();
      break;
    case TPlacement::Center:
      X = CX - W / 2 + DX;
      Y = CY - H / 2 + DY;
      break;
    case TPlacement::Absolute:
      X = T.Left + DX;
      Y = T.Top + DY;
      break;
    case TPlacement::Mouse:
    case TPlacement::MouseCenter:
      X = (FPlacement == TPlacement::Mouse ? Mouse.X : Mouse.X - W / 2) + DX;
      Y = Mouse.Y + DY;
      if (Y + H > A.Bottom && Mouse.Y - H - DY >= A.Top) Y = Mouse.Y - H - DY;
      // Only Mouse flips sideways, since MouseCenter is centred on the pointer. With the pointer
      // at 1900, a width of 100 and a right edge of 1920, X becomes 1800.
      if (FPlacement == TPlacement::Mouse && X + W > A.Right && Mouse.X - W - DX >= A.Left) X = Mouse.X - W - DX;
      break;
  }
  // Into the work area (the left and top edges win for a form larger than the area).
  X = std::max(std::min(X, A.Right - W), A.Left);
  Y = std::max(std::min(Y, A.Bottom - H), A.Top);
  // The corner on whole device pixels of the display.
  const float S = D.Scale > 0 ? D.Scale : 1;
  // At a scale of 1.5, X = 10.5 is device pixel 15.75, which rounds to 16, so X becomes about
  // 10.67. Only the corner is rounded; the size stays as asked.
  X = std::round(X * S) / S;
  Y = std::round(Y * S) / S;
  return TRectF(X, Y, X + W, Y + H);
}

// Computed from the present target, mouse and displays, so it has to be called again when one of
// them changes; SetBoundsF may still change the size to fit the constraints.
void TCustomPopupForm::ApplyPlacement() { SetBoundsF(CalcPlacementBounds()); }

// ---------------------------------------------------------------------------
// TApplication
// ---------------------------------------------------------------------------

namespace {

Ref<IFMXApplicationService> AppService() {
  return TPlatformServices::Current().GetPlatformService<IFMXApplicationService>();
}

}  // namespace

void TApplication::Run() {
  // The main form is shown before the loop starts. Without an application service the loop just
  // runs queued calls, waiting up to 100 ms at a time, so a Terminate is noticed within about that
  // time.
  if (FMainForm) FMainForm->Show();
  if (Ref<IFMXApplicationService> S = AppService()) {
    S->Run();
    return;
  }
  while (!Terminated()) CheckSynchronize(100);
}

bool TApplication::HandleMessage() {
  try {
    // True means that something was handled, and ProcessMessages goes on while that holds. An
    // exception counts as handled, so one failing handler does not end the loop.
    if (Ref<IFMXApplicationService> S = AppService()) return S->HandleMessage();
    return CheckSynchronize(0);
  } catch (const std::exception&) {
    HandleException(this);
    return true;
  }
}

void TApplication::ProcessMessages() {
  while (HandleMessage() && !Terminated()) {
  }
}

void TApplication::Terminate() {
  // The flag is set where Terminated reads it: in the service if there is one, otherwise here.
  if (Ref<IFMXApplicationService> S = AppService())
    S->Terminate();
  else
    FTerminated = true;
}

bool TApplication::Terminated() const {
  // The service holds the flag when there is one (each loop of a host its own).
  if (Ref<IFMXApplicationService> S = AppService()) return S->Terminated();
  return FTerminated;
}

void TApplication::HandleException(TObject* Sender) {
  // Must be called from within a catch block, as HandleMessage does; with no exception being
  // handled it returns without doing anything.
  std::exception_ptr P = std::current_exception();
  if (!P) return;
  try {
    // Thrown again to recover its type. Without an OnException handler the message goes to
    // standard error; the RTL's own exceptions hold it in UTF-16 and are converted first.
    std::rethrow_exception(P);
  } catch (const std::exception& E) {
    if (OnException) {
      OnException(Sender, E);
      return;
    }
    if (auto* X = dynamic_cast<const Exception*>(&E))
      std::fprintf(stderr, "%s\n", UTF16ToUTF8(X->Message()).c_str());
    else
      std::fprintf(stderr, "%s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

String TApplication::Title() const {
  if (Ref<IFMXApplicationService> S = AppService()) return S->GetTitle();
  return FTitle;
}

void TApplication::SetTitle(const String& Value) {
  // Kept here too, so the title is known when no service is present.
  FTitle = Value;
  if (Ref<IFMXApplicationService> S = AppService()) S->SetTitle(Value);
}

// ---------------------------------------------------------------------------
// TScreen
// ---------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) { RegisterFindGlobalComponentProc(FindGlobalForm); }

TScreen::~TScreen() { UnregisterFindGlobalComponentProc(FindGlobalForm); }

void TScreen::AddForm(TCommonCustomForm* AForm) {
  // Adding a form twice keeps one entry, so the list holds each form once.
  if (std::find(FForms.begin(), FForms.end(), AForm) == FForms.end()) FForms.push_back(AForm);
}

void TScreen::RemoveForm(TCommonCustomForm* AForm) {
  std::erase(FForms, AForm);
  if (FActiveForm == AForm) FActiveForm = nullptr;
}

TCommonCustomForm* TScreen::FindForm(const String& AName) const {
  // Unnamed forms would otherwise match an empty name. Names are compared without regard to case,
  // and the first form added wins.
  if (AName.empty()) return nullptr;
  for (TCommonCustomForm* F : FForms)
    if (SameText(F->Name(), AName)) return F;
  return nullptr;
}

// Asks the service afresh each time, so changes of the displays are seen at once. The result is
// never empty and has a primary display, which lets the callers use front() freely.
std::vector<TDisplay> TScreen::CurrentDisplays() const {
  std::vector<TDisplay> List;
  if (Ref<IFMXMultiDisplayService> S = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>()) {
    const int32_t N = S->GetDisplayCount();
    for (int32_t I = 0; I < N; ++I) {
      TDisplay D = S->GetDisplay(I);
      // A display without an area is left out, and Index is the place in the returned list, not
      // the service's number: if the second of three is empty, the third gets Index 1.
      if (D.Bounds.IsEmpty()) continue;
      if (D.WorkArea.IsEmpty()) D.WorkArea = D.Bounds;
      // Written as a negation so that NaN is replaced too, not just 0 and negative values.
      if (!(D.Scale > 0)) D.Scale = 1;
      D.Index = int32_t(List.size());
      List.push_back(D);
    }
  }
  if (List.empty()) {
    TDisplay D;
    D.Primary = true;
    // With no display known, one of a common size stands in, so that placement and centring still
    // have an area to work with.
    D.Bounds = D.WorkArea = TRectF(0, 0, 1920, 1080);
    List.push_back(D);
  } else if (std::none_of(List.begin(), List.end(), [](const TDisplay& D) { return D.Primary; })) {
    List.front().Primary = true;
  }
  return List;
}

int32_t TScreen::DisplayCount() const { return int32_t(CurrentDisplays().size()); }

TDisplay TScreen::Displays(int32_t Index) const {
  std::vector<TDisplay> L = CurrentDisplays();
  if (Index < 0 || Index >= int32_t(L.size())) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return L[size_t(Index)];
}

namespace {

float DistanceTo(const TRectF& R, const TPointF& P) {
  // Right and bottom edges count as outside, with a distance of 0. A point left of or above the
  // rectangle measures to that edge; one within its span adds nothing on that axis.
  const float DX = P.X < R.Left ? R.Left - P.X : P.X >= R.Right ? P.X - R.Right : 0;
  const float DY = P.Y < R.Top ? R.Top - P.Y : P.Y >= R.Bottom ? P.Y - R.Bottom : 0;
  return std::sqrt(DX * DX + DY * DY);
}

}  // namespace

TDisplay TScreen::DisplayFromPoint(const TPointF& P) const {
  std::vector<TDisplay> L = CurrentDisplays();
  for (const TDisplay& D : L)
    if (D.Bounds.Contains(P)) return D;
  // A point outside the displays, as in a gap between them, goes to the nearest one; at equal
  // distances the earlier display is kept.
  const TDisplay* Best = &L.front();
  float BestDistance = DistanceTo(Best->Bounds, P);
  for (const TDisplay& D : L) {
    const float Dist = DistanceTo(D.Bounds, P);
    if (Dist < BestDistance) {
      Best = &D;
      BestDistance = Dist;
    }
  }
  return *Best;
}

TDisplay TScreen::DisplayFromRect(const TRectF& R) const {
  std::vector<TDisplay> L = CurrentDisplays();
  const TDisplay* Best = nullptr;
  float BestArea = 0;
  for (const TDisplay& D : L) {
    const float W = std::min(R.Right, D.Bounds.Right) - std::max(R.Left, D.Bounds.Left);
    const float H = std::min(R.Bottom, D.Bounds.Bottom) - std::max(R.Top, D.Bounds.Top);
    // The display with the largest overlap wins: a window with 300 units on one display and 500 on
    // the next, at equal height, belongs to the second. Both sides must be positive, as two
    // negative ones would multiply to a positive area.
    if (W > 0 && H > 0 && W * H > BestArea) {
      Best = &D;
      BestArea = W * H;
    }
  }
  // A rectangle that overlaps no display, or has no area, is placed by its centre point.
  return Best ? *Best : DisplayFromPoint(R.CenterPoint());
}

// AForm must not be null. The form's stored bounds are used, so it works before the window exists.
TDisplay TScreen::DisplayFromForm(const TCommonCustomForm* AForm) const { return DisplayFromRect(AForm->BoundsF()); }

TRectF TScreen::WorkAreaRect() const {
  for (const TDisplay& D : CurrentDisplays())
    if (D.Primary) return D.WorkArea;
  return CurrentDisplays().front().WorkArea;
}

TRectF TScreen::DesktopRect() const {
  std::vector<TDisplay> L = CurrentDisplays();
  // Starts from a real display instead of an empty rectangle, which would wrongly pull the origin
  // in. Displays left of the first give negative edges: -1280 to 0 beside 0 to 1920 yields a width
  // of 3200.
  TRectF R = L.front().Bounds;
  for (const TDisplay& D : L) {
    R.Left = std::min(R.Left, D.Bounds.Left);
    R.Top = std::min(R.Top, D.Bounds.Top);
    R.Right = std::max(R.Right, D.Bounds.Right);
    R.Bottom = std::max(R.Bottom, D.Bounds.Bottom);
  }
  return R;
}

TSizeF TScreen::Size() const {
  const TRectF R = DesktopRect();
  return {R.Width(), R.Height()};
}

TPointF TScreen::MousePos() const {
  if (Ref<IFMXMouseService> S = TPlatformServices::Current().GetPlatformService<IFMXMouseService>())
    return S->GetMousePos();
  return {};
}

TApplication* Application() {
  static TApplication* App = new TApplication(nullptr);  // lives as long as the process
  return App;
}

TScreen* Screen() {
  static TScreen* S = new TScreen(nullptr);  // lives as long as the process
  return S;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

namespace {

const TTypeInfo* FormPositionTypeInfo() {
  // The names are matched to the enum's values by position, so a new value needs its name at the
  // same place in the list. The static keeps the registration to one.
  static const TTypeInfo* Info = RegisterEnumTypeInfo(
      u"TFormPosition", {u"Designed", u"Default", u"DefaultPosOnly", u"DefaultSizeOnly", u"ScreenCenter",
                         u"DesktopCenter", u"MainFormCenter", u"OwnerFormCenter"});
  return Info;
}

const TTypeInfo* BorderStyleTypeInfo() {
  static const TTypeInfo* Info =
      RegisterEnumTypeInfo(u"TFmxFormBorderStyle", {u"None", u"Single", u"Sizeable", u"ToolWindow", u"SizeToolWin"});
  return Info;
}

const TTypeInfo* FormStyleTypeInfo() {
  static const TTypeInfo* Info = RegisterEnumTypeInfo(u"TFmxFormStyle", {u"Normal", u"Popup", u"StayOnTop"});
  return Info;
}

const TTypeInfo* WindowStateTypeInfo() {
  static const TTypeInfo* Info = RegisterEnumTypeInfo(u"TWindowState", {u"wsNormal", u"wsMinimized", u"wsMaximized"});
  return Info;
}

}  // namespace

void RegisterFmxFormsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work begins, so a repeated or nested call returns at once and nothing is
  // registered twice.
  Done = true;
  RegisterFmxControlsClasses();
  // Padding and Fill have no setter: the form owns these objects, and a reader changes them in
  // place, which triggers the callbacks set in the constructor.
  Publish<TCommonCustomForm, TFmxObject>()
      .Str(u"Caption", &TCommonCustomForm::Caption, &TCommonCustomForm::SetCaption)
      .Ordinal(u"Left", &TCommonCustomForm::Left, &TCommonCustomForm::SetLeft)
      .Ordinal(u"Top", &TCommonCustomForm::Top, &TCommonCustomForm::SetTop)
      .Ordinal(u"Width", &TCommonCustomForm::Width, &TCommonCustomForm::SetWidth)
      .Ordinal(u"Height", &TCommonCustomForm::Height, &TCommonCustomForm::SetHeight)
      .Enum(u"Position", FormPositionTypeInfo(), &TCommonCustomForm::Position, &TCommonCustomForm::SetPosition,
            TFormPosition::DefaultPosOnly)
      .Enum(u"BorderStyle", BorderStyleTypeInfo(), &TCommonCustomForm::BorderStyle, &TCommonCustomForm::SetBorderStyle,
            TFmxFormBorderStyle::Sizeable)
      .Enum(u"FormStyle", FormStyleTypeInfo(), &TCommonCustomForm::FormStyle, &TCommonCustomForm::SetFormStyle,
            TFmxFormStyle::Normal)
      .Enum(u"WindowState", WindowStateTypeInfo(), &TCommonCustomForm::WindowState, &TCommonCustomForm::SetWindowState,
            wsNormal)
      .Object(u"Padding", &TCommonCustomForm::Padding, nullptr)
      .Object(u"Fill", &TCommonCustomForm::Fill, nullptr)
      .Event(u"OnCreate", &TCommonCustomForm::OnCreate)
      .Event(u"OnShow", &TCommonCustomForm::OnShow)
      .Event(u"OnClose", &TCommonCustomForm::OnClose);
  RegisterClass<TForm>(u"TForm");
  RegisterClass<TFrame>(u"TFrame");
}
