/*
 * Opens popup content in a window of its own and closes it when the user turns elsewhere. TkvPopup
 * builds a TkvPopupForm or a plain TkvOverlayForm and hands it the placement, the size limits and
 * a size enlarged by the border. A TkvPopupForm pushes itself on the process-wide stack while it
 * is initialized and pops itself on closing or destruction; the first push installs the event
 * filter and the application hook, the last pop removes them. Both handlers end in
 * CloseActivePopups. Work that must wait for the current event, such as focusing a control, goes
 * through posted messages.
 */
#include "KVctrl.Popup.FMX.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "FMX.Platform.h"
#include "KV.ForegroundWindowLock.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageHook.FMX.h"
#include "KV.MsgHandler.h"
#include "System.Classes.h"
#include "System.TypInfo.h"
#include "System.UITypes.h"

namespace {

// The stack of open popups, the active (most recent) last.
struct TPopupStack {
  std::recursive_mutex Lock;  // guards Forms, FilterId and ActivateAppId
  // Not owned: a form leaves in its destructor at the latest, so no pointer here outlives its
  // form.
  std::vector<TkvPopupForm*> Forms;
  int32_t FilterId = 0;
  int32_t ActivateAppId = 0;
};

TPopupStack& Stack() {
  static TPopupStack* S = new TPopupStack;  // lives as long as the process
  return *S;
}

void PopupCloseHandler(THostEvent& E);
void ActivateAppHandler(TObject* Sender, TMessageBase* M);

// Presses go through a filter of the host's events, whose press comes again (queued) to
// the window under the mouse once the popups closed; the application's deactivation
// comes through the message hook.
void Subscribe() {
  TPopupStack& S = Stack();
  // An id of 0 means not subscribed, so a service that was not available is asked for again the
  // next time the stack stops being empty.
  if (!S.FilterId)
    if (Ref<IFMXEventFilterService> F = TPlatformServices::Current().GetPlatformService<IFMXEventFilterService>())
      S.FilterId = F->AddEventFilter(PopupCloseHandler);
  if (!S.ActivateAppId) S.ActivateAppId = TkvMessageHook::SubscribeOther(ActivateAppHandler, etActivateApp);
}

void Unsubscribe() {
  TPopupStack& S = Stack();
  if (S.FilterId)
    if (Ref<IFMXEventFilterService> F = TPlatformServices::Current().GetPlatformService<IFMXEventFilterService>())
      F->RemoveEventFilter(S.FilterId);
  // Cleared even when the service could not be had, so that the next Subscribe installs a filter
  // again.
  S.FilterId = 0;
  if (S.ActivateAppId) TkvMessageHook::UnsubscribeOther(S.ActivateAppId, etActivateApp);
  S.ActivateAppId = 0;
}

void Push(TkvPopupForm* Form) {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  if (S.Forms.empty()) Subscribe();
  S.Forms.push_back(Form);
}

// May be called repeatedly for one form: DoClose, CloseUp and the destructor can each come here,
// and a form no longer listed leaves nothing to erase.
void Pop(TkvPopupForm* Form) {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  if (S.Forms.empty()) return;
  S.Forms.erase(std::remove(S.Forms.begin(), S.Forms.end(), Form), S.Forms.end());
  if (S.Forms.empty()) Unsubscribe();
}

// Takes no lock itself, as PopupCloseHandler already holds it. Form is only compared, so null or a
// window that is no popup gives false.
bool OnStack(TCommonCustomForm* Form) {
  TPopupStack& S = Stack();
  return std::find(S.Forms.begin(), S.Forms.end(), Form) != S.Forms.end();
}

// Whether Form is Popup or lies inside it (a form kept above it).
bool FormInside(TCommonCustomForm* Form, TCommonCustomForm* Popup) {
  for (TCommonCustomForm* F = Form; F; F = F->ParentForm())
    if (F == Popup) return true;
  return false;
}

void ActivateAppHandler(TObject* /*Sender*/, TMessageBase* M) {
  // Messages of another type and those that tell of activation are ignored.
  auto* Msg = dynamic_cast<TkvHookMsgActApp*>(M);
  if (Msg && !Msg->Active()) TkvPopupForm::CloseActivePopups(nullptr, true, false);
}

// With popups A, B and C open (C on top), a press in A closes C, then B, and stops at A; a press
// in a window off the stack closes all three, unless one is close-locked or refuses.
void PopupCloseHandler(THostEvent& E) {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  if (E.Kind != THostEventKind::MouseDown) return;
  TkvPopupForm* Active = TkvPopupForm::GetActivePopupForm();
  // The press goes on untouched when no popup is open, when the top one is close-locked, or when
  // it lands in the top one or a form parented to it.
  if (!Active || Active->IsCloseLocked() || FormInside(E.Form, Active)) return;
  // Popups above the one pressed close (all of them for any other window); the press then
  // comes again, queued, to the window under the mouse.
  TkvPopupForm::CloseActivePopups(OnStack(E.Form) ? E.Form : nullptr, false, false);
  E.Handled = true;
  E.Redispatch = true;
}

}  // namespace

// ===========================================================================
// TkvPopup
// ===========================================================================

TkvPopup::TkvPopup(TComponent* AOwner) : TPopup(AOwner), FConstraints(std::make_unique<TSizeConstraints>()) {
  // The callback captures this, so the destructor has to remove the handle.
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
  SetTabStop(false);
}

TkvPopup::~TkvPopup() { TkvMsgHandler::RemoveHandle(FMsgHandle); }

void TkvPopup::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() == MsgInitialShown) DoStartLoading();
}

TModalResult TkvPopup::Popup(bool AShowModal) {
  FEscapeKeyPressed = false;
  return TPopup::Popup(AShowModal);
}

TModalResult TkvPopup::Overlay(bool AShowModal) {
  FWantOverlay = true;
  return Popup(AShowModal);
}

void TkvPopup::CloseUp() {
  // The call is virtual, so a TkvPopupForm also leaves the stack; without a window nothing
  // happens.
  if (auto* F = dynamic_cast<TkvOverlayForm*>(PopupForm())) F->CloseUp();
}

void TkvPopup::Hide() {
  TCustomPopupForm* F = PopupForm();
  TPopup::Hide();
  // The window taken before the inherited call is touched only if it is still the current one;
  // otherwise the pointer may be stale.
  if (F && PopupForm() == F) F->Hide();
}

bool TkvPopup::DoModalCallBack() {
  if (!OnModalCallBack) return false;
  // A handler that leaves Wait alone answers true, while having no handler at all answers false.
  bool Wait = true;
  OnModalCallBack(this, Wait);
  return Wait;
}

void TkvPopup::DoSetInitialState() {
  if (OnSetInitialState) OnSetInitialState(this);
}

void TkvPopup::DoStartLoading() {
  if (OnStartLoading) OnStartLoading(this);
}

void TkvPopup::DoSetVisible(bool Value) {
  if (FLockVisible) return;
  TPopup::DoSetVisible(Value);
}

void TkvPopup::Painting() {
  TPopup::Painting();
  if (FPainted || !IsOpen()) return;
  // Set before the handler runs, so that a painting it brings about returns above instead of
  // raising the event again.
  FPainted = true;
  DoSetInitialState();
  // Posted rather than called, so that loading does not start inside the painting.
  TkvMsgHandler::PostMessage(FMsgHandle, MsgInitialShown, 0, 0);
}

void TkvPopup::DialogKey(uint16_t& Key, TShiftState Shift) {
  // A popup shown modally has become a normal window: that is the one Escape marks.
  if (Key == vkEscape && PopupForm() && PopupForm()->FormStyle() != TFmxFormStyle::Popup) FEscapeKeyPressed = true;
  TPopup::DialogKey(Key, Shift);
  // The inherited handling comes first; a key it sets to 0 counts as used and does not reach
  // OnDialogKey.
  if (OnDialogKey && Key != 0) OnDialogKey(this, Key, Shift);
}

// The border of both sides, scaled: a BorderWidth of 8 at a scale of 1.5 gives 2 * 8 * 1.5 = 24.
TPointF TkvPopup::BorderSize() const {
  const TPointF S = AbsoluteScale();
  return TPointF(2 * BorderWidth() * S.X, 2 * BorderWidth() * S.Y);
}

// An overlay gets neither padding nor a link back to this popup; the link set by SetPopup is what
// lets a TkvPopupForm reach OnModalCallBack.
TCustomPopupForm* TkvPopup::CreatePopupFormInstance(bool AOverlay, TStyleBook* AStyleBook) {
  TkvOverlayForm* Form;
  if (AOverlay) {
    Form = TCommonCustomForm::CreateNew<TkvOverlayForm>(nullptr);
    Form->Padding()->SetRect(TRectF(0, 0, 0, 0));
  } else {
    auto* P = TCommonCustomForm::CreateNew<TkvPopupForm>(nullptr);
    P->SetPopup(this);
    // The border around the popup (room for its shadow) is the window's padding, so that a
    // Client-aligned popup keeps it.
    const TPointF S = AbsoluteScale();
    const float Bx = BorderWidth() * S.X, By = BorderWidth() * S.Y;
    P->Padding()->SetRect(TRectF(Bx, By, Bx, By));
    Form = P;
  }
  Form->SetStyleBook(AStyleBook);
  return Form;
}

TCustomPopupForm* TkvPopup::CreatePopupForm() {
  // The popup's own style book wins; without one, the root object's is used if it has any.
  TStyleBook* Book = StyleBook();
  if (!Book && Root())
    if (auto* O = dynamic_cast<IStyleBookOwner*>(Root()->GetObject())) Book = O->GetStyleBook();
  TCustomPopupForm* Form = CreatePopupFormInstance(FWantOverlay, Book);
  // Until it is returned the window belongs to this method, so a setup step that throws must free
  // it.
  try {
    Form->SetPlacementTarget(PlacementTarget() ? PlacementTarget() : ParentControl());
    Form->SetPlacement(Placement());
    Form->SetPlacementRectangle(PlacementRectangle()->Rect());
    Form->SetOffset(TPointF(HorizontalOffset(), VerticalOffset()));
    Form->SetDragWithParent(DragWithParent());
    const TPointF Border = BorderSize();
    TSizeConstraints* C = Form->Constraints();
    C->Assign(FConstraints.get());
    // A limit of 0 stays 0, since adding the border would turn "no limit" into a tiny one. With a
    // border of 24, a MaxWidth of 200 becomes 224 and leaves the content its 200.
    if (C->MinWidth() != 0) C->SetMinWidth(C->MinWidth() + Border.X);
    if (C->MaxWidth() != 0) C->SetMaxWidth(C->MaxWidth() + Border.X);
    if (C->MinHeight() != 0) C->SetMinHeight(C->MinHeight() + Border.Y);
    if (C->MaxHeight() != 0) C->SetMaxHeight(C->MaxHeight() + Border.Y);
    Form->SetBoundsF(float(Form->Left()), float(Form->Top()), Width() + Border.X, Height() + Border.Y);
    // Read back from the form, so the popup size is what the form ended up with rather than what
    // was asked for.
    Form->SetPopupSize(TSizeF(float(Form->Width()), float(Form->Height())));
  } catch (...) {
    delete Form;
    throw;
  }
  return Form;
}

void TkvPopup::DoPopup() {
  TPopup::DoPopup();
  TCustomPopupForm* Form = PopupForm();
  // LimitHeightOnPopup() is also true when only LimitHeight is set.
  if (!LimitHeightOnPopup() || !Form) return;
  // Not placed yet: the limit is taken at the place the placement will give it.
  const TRectF At = Form->CalcPlacementBounds();
  const float H = LimitedHeightAt(At.Top, Form->PopupSize().cy);
  Form->SetPopupSize(TSizeF(Form->PopupSize().cx, H));
  Form->SetBoundsF(At.Left, At.Top, Form->PopupSize().cx, H);
}

// Follows the owners, not the parents, to the nearest TForm. If that form has its top at 100 and a
// height of 600, its bottom is at 700, and a window at 500 that asks for 300 gets min(300, 200) =
// 200.
float TkvPopup::LimitedHeightAt(float ATop, float ANewHeight) const {
  for (TComponent* O = Owner(); O; O = O->Owner())
    if (auto* F = dynamic_cast<TForm*>(O)) return std::min(ANewHeight, float(F->Top() + F->Height()) - ATop);
  return ANewHeight;
}

float TkvPopup::LimitedHeight(float ANewHeight) const {
  TCustomPopupForm* Form = PopupForm();
  return Form ? LimitedHeightAt(float(Form->Top()), ANewHeight) : ANewHeight;
}

void TkvPopup::AdjustHeight(int32_t NewHeight) {
  TCustomPopupForm* Form = PopupForm();
  // Without a window the height is dropped, not kept for the next opening.
  if (!Form) return;
  float H = float(NewHeight);
  if (FLimitHeight) H = LimitedHeight(H);
  Form->SetHeight(int32_t(H));
  // The content follows the window.
  if (Parent() == Form) SetHeight(float(Form->Height()) - BorderSize().Y);
}

// ===========================================================================
// TkvOverlayForm
// ===========================================================================

TkvOverlayForm::TkvOverlayForm(TComponent* AOwner) : TCustomPopupForm(AOwner) {
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
}

TkvOverlayForm::~TkvOverlayForm() {
  LeaveForegroundLock();  // a form freed without closing
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  FPendingFocus.clear();
}

void TkvOverlayForm::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != MsgFocusControl) return;
  // The message carries only a serial number; if its entry is no longer in the list, the request
  // is dropped.
  const int64_t Serial = Msg->wParam();
  auto It =
      std::find_if(FPendingFocus.begin(), FPendingFocus.end(), [Serial](const auto& P) { return P.first == Serial; });
  if (It == FPendingFocus.end()) return;
  // The entry leaves the list before SetFocus runs, because focus handlers may call SafeSetFocus
  // and change the vector under the iterator.
  std::shared_ptr<TObject> Watch = std::move(It->second);
  FPendingFocus.erase(It);
  // The cast holds because SafeSetFocus puts nothing but TkvControlFreeWatch objects in the list.
  TControl* C = static_cast<TkvControlFreeWatch*>(Watch.get())->Control;
  if (C && !C->ComponentState().Contains(csDestroying)) C->SetFocus();
}

// Posts the request instead of focusing at once. The watch is kept in place of a bare pointer,
// because the control may be freed before the message arrives.
void TkvOverlayForm::SafeSetFocus(TControl* Control) {
  if (!Control) return;
  const int64_t Serial = ++FFocusSerial;
  FPendingFocus.emplace_back(Serial, std::make_shared<TkvControlFreeWatch>(Control));
  FMsgHandle->PostMessage(MsgFocusControl, Serial, 0);
}

void TkvOverlayForm::CloseUp() { Close(); }

void TkvOverlayForm::InitializeNewForm() {
  // While an overlay is open, activating it leaves the other windows' captions active.
  TkvForegroundWindowLock::EnterDeactivateLock();
  FInForegroundLock = true;
  TCustomPopupForm::InitializeNewForm();
}

void TkvOverlayForm::DoClose(TCloseAction& CloseAction) {
  TCustomPopupForm::DoClose(CloseAction);
  // Looked at only after the inherited call, which may change the action; with caNone the form
  // stays open and must keep its lock.
  if (CloseAction != caNone) LeaveForegroundLock();
}

// Closing and destruction can both come here; the flag matches the single Enter with a single
// Leave.
void TkvOverlayForm::LeaveForegroundLock() {
  if (!FInForegroundLock) return;
  FInForegroundLock = false;
  TkvForegroundWindowLock::LeaveDeactivateLock();
}

void TkvOverlayForm::DoParentFormChanged() {
  if (ParentForm()) TCustomPopupForm::DoParentFormChanged();
}

void TkvOverlayForm::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TCustomPopupForm::KeyDown(Key, KeyChar, Shift);
  // The inherited handling still sees both keys; clearing them afterwards tells the caller that
  // they are used up.
  if (Key == vkEscape || Key == vkReturn) Key = 0;
}

void TkvOverlayForm::SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight) {
  // Ordinary popups and overlays with another placement take the bounds they are given.
  if (dynamic_cast<TkvPopupForm*>(this) || Placement() != TPlacement::Absolute) {
    TCustomPopupForm::SetBoundsF(ALeft, ATop, AWidth, AHeight);
    return;
  }
  // An absolute overlay covers exactly its placement rectangle, less its padding.
  TRectF R = PlacementRectangle();
  // With a target, both corners go through its own conversion to the screen; without one, the
  // rectangle is used as screen coordinates.
  if (TControl* T = PlacementTarget()) {
    const TPointF A = T->LocalToScreen(R.TopLeft());
    const TPointF B = T->LocalToScreen(R.BottomRight());
    R = TRectF(A.X, A.Y, B.X, B.Y);
  }
  // A rectangle from (100, 100) to (500, 400) with a padding of 10 on each side gives left 110,
  // top 110, width 380 and height 280.
  const TRectF P = Padding()->Rect();
  TCustomPopupForm::SetBoundsF(R.Left + P.Left, R.Top + P.Top, R.Width() - P.Left - P.Right,
                               R.Height() - P.Top - P.Bottom);
}

// ===========================================================================
// TkvPopupForm
// ===========================================================================

TkvPopupForm::~TkvPopupForm() { Pop(this); }

void TkvPopupForm::InitializeNewForm() {
  RegisterKVPopupClasses();
  // The form joins when it is made, not when it shows, so one that is created and never shown
  // still counts as the active popup until it is closed or freed.
  Push(this);
  TkvOverlayForm::InitializeNewForm();
}

void TkvPopupForm::DoClose(TCloseAction& CloseAction) {
  TkvOverlayForm::DoClose(CloseAction);
  // Kept for CloseUp, which reads it after Close() to learn whether the form agreed to close.
  FLastCloseAction = CloseAction;
  // A form that stays open (caNone) stays on the stack.
  if (CloseAction != caNone) Pop(this);
}

void TkvPopupForm::CloseUp() {
  // Reset first, so that a Close() which does not get as far as DoClose counts as not closed. A
  // modal form with its ModalResult set leaves the stack even then.
  FLastCloseAction = caNone;
  Close();
  if (FLastCloseAction != caNone || (FormState().Contains(TFmxFormState::Modal) && ModalResult() != mrNone)) Pop(this);
}

bool TkvPopupForm::DoModalCallBack() { return FPopup ? FPopup->DoModalCallBack() : false; }

bool TkvPopupForm::InModalCallBack(TCommonCustomForm* Form) {
  auto* F = dynamic_cast<TkvPopupForm*>(Form);
  return F ? F->DoModalCallBack() : false;
}

void TkvPopupForm::CloseActivePopups(TCommonCustomForm* Form, bool aWantDeactivate, bool aWantHide) {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  // The top is read anew on each turn, because closing a form can run code that changes the stack.
  while (!S.Forms.empty()) {
    TkvPopupForm* Top = S.Forms.back();
    if (Top == Form || Top->IsCloseLocked()) break;
    if (aWantDeactivate) Top->Deactivate();
    if (aWantHide) Top->Hide();
    Top->CloseUp();
    // A form that refused to close stops the closing rather than the loop spinning.
    if (!S.Forms.empty() && S.Forms.back() == Top) break;
  }
}

TkvPopupForm* TkvPopupForm::GetActivePopupForm() {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  return S.Forms.empty() ? nullptr : S.Forms.back();
}

std::vector<TkvPopupForm*> TkvPopupForm::ActivePopupForms() {
  TPopupStack& S = Stack();
  std::lock_guard<std::recursive_mutex> G(S.Lock);
  // The copy does not keep the forms alive: its pointers hold only until the forms are freed.
  return S.Forms;
}

void TkvPopupForm::LockActivePopup() {
  if (TkvPopupForm* F = GetActivePopupForm()) F->LockClose();
}

void TkvPopupForm::UnLockActivePopup() {
  if (TkvPopupForm* F = GetActivePopupForm()) F->UnLockClose();
}

// Locks are counted, so two calls need two UnLockClose calls. The count holds off
// CloseActivePopups and the press handler; a direct CloseUp does not look at it.
void TkvPopupForm::LockClose() {
  std::lock_guard<std::recursive_mutex> G(Stack().Lock);
  ++FLockCloseCount;
}

void TkvPopupForm::UnLockClose() {
  std::lock_guard<std::recursive_mutex> G(Stack().Lock);
  --FLockCloseCount;
}

bool TkvPopupForm::IsCloseLocked() const {
  std::lock_guard<std::recursive_mutex> G(Stack().Lock);
  return FLockCloseCount > 0;
}

void RegisterKVPopupClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work, so that a nested call returns at once. InitializeNewForm calls this for
  // each popup form, and later calls end at the test above.
  Done = true;
  RegisterFmxPopupClasses();
  // With the base form's registration comes the modal run's callback, which asks the
  // popup that opened a form before the form shows.
  RegisterKVFormsClasses();
  Publish<TkvPopup, TPopup>()
      .Ordinal(u"LimitHeight", &TkvPopup::LimitHeight, &TkvPopup::SetLimitHeight, false)
      .Ordinal(u"LimitHeightOnPopup", &TkvPopup::LimitHeightOnPopup, &TkvPopup::SetLimitHeightOnPopup, false)
      .Event(u"OnSetInitialState", &TkvPopup::OnSetInitialState)
      .Event(u"OnStartLoading", &TkvPopup::OnStartLoading);
  RegisterClass<TkvPopup>(u"TkvPopup");
}
