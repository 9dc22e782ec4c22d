/*
 * Keeps a control's native window in step with the control by recording changes and applying them
 * on the main thread. Once the control is inited, its events set pending flags, and Paint calls
 * Prepare, which applies them in the order visibility, stacking, bounds, region. Frame threads
 * enter through PaintNowOrInvalidate and Invalidate and coordinate with the main thread through
 * atomic fields. One manager per form holds raw links from controls to surfaces, so a link must go
 * before the handle its surface came from.
 */
#include "KVctrl.HandleControl.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Forms.h"
#include "FMX.Platform.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Forms.FMX.h"
#include "KV.Messages.FMX.h"
#include "System.Clock.h"
#include "System.Messaging.h"
#include "System.Thread.h"

namespace {

// The managers by form. Main thread.
std::map<TCommonCustomForm*, TkvZOrderManager*>& Managers() {
  // Allocated once and not freed, so the map is still there for controls destroyed while the
  // program exits.
  static auto* M = new std::map<TCommonCustomForm*, TkvZOrderManager*>;
  return *M;
}

// The indices from the root down to C: their lexicographic order is the paint order.
std::vector<int32_t> PaintPath(TFmxObject* C) {
  // A form has no parent and adds no index. A control at index 2 in a panel at index 1 gets {1,
  // 2}, which sorts after the panel's {1} and before {2}, so children come above their parent and
  // below its next sibling.
  std::vector<int32_t> Path;
  for (TFmxObject* O = C; O && O->Parent(); O = O->Parent()) Path.push_back(O->Index());
  std::reverse(Path.begin(), Path.end());
  return Path;
}

TCustomForm* FormOf(const TFmxObject* C) {
  IRoot* R = C->Root();
  return R ? dynamic_cast<TCustomForm*>(R->GetObject()) : nullptr;
}

// The minimum time between two paints of a frame-fed control, in ms.
constexpr int64_t MinPaintInterval = 30;

}  // namespace

// ---------------------------------------------------------------------------
// TkvZOrderManager
// ---------------------------------------------------------------------------

TkvZOrderManager* TkvZOrderManager::ForForm(TCommonCustomForm* AForm) {
  if (!AForm) return nullptr;
  TkvZOrderManager*& M = Managers()[AForm];
  if (!M) M = new TkvZOrderManager(AForm);
  return M;
}

TkvZOrderManager* TkvZOrderManager::ManagerOf(TControl* AControl) {
  for (const auto& [Form, M] : Managers())
    if (M->IsLinked(AControl)) return M;
  return nullptr;
}

void TkvZOrderManager::AddOrSetLink(TControl* AControl, INativeSurface* ASurface) {
  if (!AControl || !ASurface) return;
  FLinks[AControl] = ASurface;
}

void TkvZOrderManager::RemoveLink(TControl* AControl) {
  FLinks.erase(AControl);
  // The last link takes the manager along: it leaves the map before it is deleted, and the caller
  // may not touch it afterwards.
  if (!FLinks.empty()) return;
  Managers().erase(FForm);
  delete this;
}

void TkvZOrderManager::RemoveLinksForControlTree(TControl* AControl) {
  // RemoveLink erases from FLinks, so the matches are collected before anything is removed.
  std::vector<TControl*> Gone;
  for (const auto& [C, S] : FLinks)
    for (TFmxObject* O = C; O; O = O->Parent())
      if (O == AControl) {
        Gone.push_back(C);
        break;
      }
  // The last removal may free the manager.
  for (size_t I = 0; I < Gone.size(); ++I) {
    const bool Last = FLinks.size() == 1;
    RemoveLink(Gone[I]);
    if (Last) return;
  }
}

INativeSurface* TkvZOrderManager::LinkedSurface(TControl* AControl) const {
  auto It = FLinks.find(AControl);
  return It == FLinks.end() ? nullptr : It->second;
}

void TkvZOrderManager::UpdateOrder(TControl* /*AControl*/) {
  std::vector<std::pair<std::vector<int32_t>, INativeSurface*>> Order;
  for (const auto& [C, S] : FLinks) Order.emplace_back(PaintPath(C), S);
  std::sort(Order.begin(), Order.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  // Each raise puts a window above those raised before it, so the control painted last ends on
  // top. The whole form is restacked, whichever control asked.
  for (const auto& [Path, S] : Order) S->BringToFront();
}

void TkvZOrderManager::UpdateBounds(TControl* AControl) {
  INativeSurface* S = LinkedSurface(AControl);
  if (!S) return;
  const TRectF R = AControl->AbsoluteRect();
  if (!(S->GetBounds() == R)) S->SetBounds(R);
}

// ---------------------------------------------------------------------------
// TkvHandleControl
// ---------------------------------------------------------------------------

TkvHandleControl::TkvHandleControl(TComponent* AOwner) : TLayout(AOwner) {
  // The handlers capture this, so the ids are kept for UnsubscribeMessages, which must run before
  // the control is gone.
  TMessageManager& MM = TMessageManager::DefaultManager();
  FFormClosedId = MM.SubscribeToMessage<TkvAfterFormCloseMessage>(
      [this](TObject* Sender, TMessageBase* M) { FormClosed(Sender, M); });
  FPopupRectId = MM.SubscribeToMessage<TkvPopupAbsoluteRectChanged>(
      [this](TObject* Sender, TMessageBase* M) { PopupRectChanged(Sender, M); });
  FScaleChangedId = MM.SubscribeToMessage<TkvScaleChangedMessage>(
      [this](TObject* Sender, TMessageBase* M) { ScaleChanged(Sender, M); });
  FSubscribedToMessages = true;
  FMsgHandle = TkvMsgHandler::CreateMethodHandle();
  if (!ComponentState().Contains(csLoading)) AskForOrderAndBounds(true, true);
}

TkvHandleControl::~TkvHandleControl() {
  // The window goes first: nothing of it may show or stay linked while the control goes.
  if (FHandle && IsMainThread()) HideNativeNow();
  if (TkvZOrderManager* M = TkvZOrderManager::ManagerOf(this)) M->RemoveLinksForControlTree(this);
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  UnsubscribeMessages(false);
  FHandle = nullptr;
}

bool TkvHandleControl::Destroying() const { return ComponentState().Contains(csDestroying); }

// Requests add up: a false argument leaves an earlier request standing. FWantingPrepare also sends
// PaintNowOrInvalidate to the main thread until Prepare has run.
void TkvHandleControl::AskForOrderAndBounds(bool AOrder, bool ABounds) {
  if (AOrder) FWantUpdateOrder = true;
  if (ABounds) FWantUpdateBounds = true;
  FWantingPrepare = 1;
}

void TkvHandleControl::SetInited(bool Value) {
  FInited = Value;
  if (FHandle) FHandle->SetInited(Value);
}

void TkvHandleControl::SetWantBKPainting(bool Value) {
  if (FWantBKPainting == Value) return;
  FWantBKPainting = Value;
  if (FHandle) FHandle->SetWantBKPainting(Value);
}

bool TkvHandleControl::AbsoluteVisible() const {
  if (!Visible() || !ParentedVisible()) return false;
  const TRectF R = UpdateRect();
  return R.Width() > 0 && R.Height() > 0;
}

INativeSurface* TkvHandleControl::NativeSurface() const {
  auto* H = dynamic_cast<TkvDirectXHandle*>(FHandle.get());
  return H ? H->Surface() : nullptr;
}

bool TkvHandleControl::UsesZOrderManager() const {
  return FForm && FHandle && !FMXNativePainting() && NativeSurface() != nullptr;
}

TkvZOrderManager* TkvHandleControl::ZOrderManager() const {
  return UsesZOrderManager() ? TkvZOrderManager::ForForm(FForm) : nullptr;
}

float TkvHandleControl::DisplayScale() const {
  TCustomForm* F = FormOf(this);
  return F ? F->WindowScale() : 1.0f;
}

// --- Creating the native window ---

void TkvHandleControl::CreateNativeHandle() {
  FHandle = TkvContextHandle::Create(FForm, this, FWantFMXNativePainting, false);
  if (!FHandle) return;
  FHandle->SetInited(FInited);
  FHandle->SetWantBKPainting(FWantBKPainting);
  // Done before linking, since UsesZOrderManager answers false for a handle that paints through
  // the canvas and the control then stays unlinked.
  if (FWantFMXNativePainting) FHandle->SwitchToFMXNativePainting([this] { Invalidate(); });
  if (TkvZOrderManager* M = ZOrderManager()) M->AddOrSetLink(this, NativeSurface());
  HandleCreated();
}

void TkvHandleControl::ReleaseNativeHandle() {
  SetVisible(false);
  // The link holds a bare surface pointer, so it goes before the handle.
  Unlink();
  FHandle = nullptr;
}

void TkvHandleControl::Unlink() {
  if (TkvZOrderManager* M = TkvZOrderManager::ManagerOf(this)) M->RemoveLink(this);
}

void TkvHandleControl::HandleCreated() {
  RecalcEnabled();
  CheckVisible();
  UpdateWindowText();
}

void TkvHandleControl::ParentChanged() {
  TLayout::ParentChanged();
  if (Destroying()) return;
  if (FHandle) {
    if (UsesZOrderManager()) {
      // Unlink may delete the manager, so ForForm is asked afresh. FForm does not change here: the
      // window stays with the form it was created for.
      INativeSurface* S = NativeSurface();
      Unlink();
      TkvZOrderManager::ForForm(FForm)->AddOrSetLink(this, S);
    }
    AskForOrderAndBounds(true, true);
    return;
  }
  if (TCustomForm* F = FormOf(this)) {
    FForm = F;
    CreateNativeHandle();
  }
}

void TkvHandleControl::DoRootChanged() {
  TLayout::DoRootChanged();
  if (Destroying()) return;
  // An ancestor joined (or left) a form: the window follows at the next prepare.
  if (!FHandle && Parent() == nullptr) return;
  if (!FHandle) {
    if (TCustomForm* F = FormOf(this)) {
      FForm = F;
      CreateNativeHandle();
    }
    return;
  }
  AskForOrderAndBounds(true, true);
}

void TkvHandleControl::Loaded() {
  TLayout::Loaded();
  AskForOrderAndBounds(true, true);
}

void TkvHandleControl::ChangeOrder() {
  TLayout::ChangeOrder();
  AskForOrderAndBounds(true, false);
}

void TkvHandleControl::SetName(const String& NewName) {
  TLayout::SetName(NewName);
  UpdateWindowText();
}

// --- Prepare ---

void TkvHandleControl::Prepare() {
  // The first Prepare ends the phase in which AskOrApplyBounds and RefreshNative apply changes at
  // once; from here on they queue them and ask for a repaint.
  if (!FInited) {
    SetInited(true);
    CheckVisible();
  }
  const TComponentState S = ComponentState();
  // The flags stay set on this exit, so requests made while loading are applied by the first
  // Prepare after it.
  if (S.Contains(csLoading) || S.Contains(csDestroying)) return;
  if (FWantingPrepare.load() != 0) {
    if (FWantVisibleChange) {
      FWantVisibleChange = false;
      if (FHandle) FHandle->SetVisible(FLastVisible);
      NativeVisibleChanged();
    }
    if (FWantUpdateOrder) ApplyOrder();
    if (FWantUpdateBounds) ApplyBounds();
    // Cleared after the changes are applied, so a frame thread does not start a direct paint while
    // they are under way.
    FWantingPrepare = 0;
  }
  // A move of an ancestor reaches the control only as a paint.
  if (FHandle && FLastVisible && !(AbsoluteRect() == FLastUpdateRect)) ApplyBounds();
  UpdateWindowRegion();
}

void TkvHandleControl::ApplyOrder() {
  FWantUpdateOrder = false;
  if (Destroying()) return;
  if (TkvZOrderManager* M = ZOrderManager()) {
    M->UpdateOrder(this);
    NativeOrderChanged();
  }
}

void TkvHandleControl::ApplyBounds() {
  FWantUpdateBounds = false;
  if (Destroying() || !FHandle) return;
  FLastUpdateRect = AbsoluteRect();
  if (TkvZOrderManager* M = ZOrderManager()) {
    const bool Locked = AbsoluteVisible();
    // Painting is held while the window moves; the unlock with true brings the size up to date
    // before painting resumes. A hidden window needs only the size.
    if (Locked) LockOSPaint();
    M->UpdateBounds(this);
    if (Locked)
      UnLockOSPaint(true);
    else
      FHandle->UpdateSize(false);
    UpdateWindowRegion();
    NativeBoundsChanged();
  } else if (FMXNativePainting()) {
    FHandle->UpdateNativeBounds(Width(), Height(), DisplayScale(), false);
  }
}

void TkvHandleControl::ApplyOrderAndBounds() {
  if (Destroying()) return;
  ApplyOrder();
  ApplyBounds();
}

void TkvHandleControl::LockOSPaint() {
  if (ComponentState().Contains(csLoading) || !FHandle || !UsesZOrderManager()) return;
  // The count allows nesting: only the step from 0 to 1 reaches the handle.
  if (FLockOSPaintCount.fetch_add(1) == 0) FHandle->LockOSPaint();
}

void TkvHandleControl::UnLockOSPaint(bool Push) {
  if (ComponentState().Contains(csLoading) || !FHandle || !UsesZOrderManager()) return;
  // fetch_sub returns the value before the subtraction, so 1 marks the outermost unlock. With two
  // locks held, the first unlock sees 2 and leaves.
  if (FLockOSPaintCount.fetch_sub(1) != 1) return;
  // The host measures its window anew (main thread) and hands the size to its swap chain.
  if (Push) FHandle->UpdateSize(false);
  FHandle->UnLockOSPaint();
}

// --- Visibility ---

int32_t TkvHandleControl::CheckVisible() {
  if (!FHandle || Destroying()) return 0;
  const bool V = AbsoluteVisible();
  if (V == FLastVisible) return 0;
  FLastVisible = V;
  FWantVisibleChange = true;
  AskForOrderAndBounds(true, true);
  // An invisible control gets no paint: its window must not wait for one to hide.
  if (!V) FMsgHandle->PostMessage([this] { Prepare(); });
  return 1;
}

void TkvHandleControl::DoSetVisible(bool Value) {
  TLayout::DoSetVisible(Value);
  CheckVisible();
}

void TkvHandleControl::AncestorVisibleChanged(bool Visible) {
  TLayout::AncestorVisibleChanged(Visible);
  CheckVisible();
}

// Bypasses Prepare for a control or form that is going away, and drops a pending change, as
// nothing is left to apply. FHandle must not be null.
void TkvHandleControl::HideNativeNow() {
  FLastVisible = false;
  FHandle->SetVisible(false);
  FWantVisibleChange = false;
}

// --- Update rectangle, bounds, region, enabled, text ---

void TkvHandleControl::AskOrApplyBounds() {
  if (FInited) {
    AskForOrderAndBounds(true, true);
    Invalidate();
  } else {
    ApplyOrderAndBounds();
  }
}

void TkvHandleControl::Resize() {
  TLayout::Resize();
  if (FHandle && !Destroying() && CheckVisible() == 0 && AbsoluteVisible()) AskOrApplyBounds();
}

void TkvHandleControl::DoMatrixChanged(TObject* Sender) {
  TLayout::DoMatrixChanged(Sender);
  if (FHandle && !Destroying() && CheckVisible() == 0 && AbsoluteVisible()) AskOrApplyBounds();
}

TRectF TkvHandleControl::DoGetUpdateRect() const {
  const TRectF R = TLayout::DoGetUpdateRect();
  if (IsMainThread()) const_cast<TkvHandleControl*>(this)->UpdateWindowRegion();
  return R;
}

void TkvHandleControl::UpdateWindowRegion() {
  INativeSurface* S = NativeSurface();
  if (!S || Destroying()) return;
  const TRectF V = GetVisibleRect(this);
  // Nothing visible gives the empty region 0, 0, 0, 0. FLastRegion starts with right and bottom at
  // -1, so the first region is sent even when it is empty. Edges round to the nearest whole
  // number: 10.4 becomes 10.
  TRect R(0, 0, 0, 0);
  if (!V.IsEmpty())
    R = TRect(int32_t(std::lround(V.Left)), int32_t(std::lround(V.Top)), int32_t(std::lround(V.Right)),
              int32_t(std::lround(V.Bottom)));
  if (R == FLastRegion) return;
  FLastRegion = R;
  S->SetMask(R);
}

void TkvHandleControl::RecalcEnabled() {
  TLayout::RecalcEnabled();
  if (!FHandle) return;
  // Follows FWantHandleEnabled and not the control's Enabled. SetWantHandledEnabled only stores
  // its value, which reaches the window at the next RecalcEnabled.
  FHandle->SetEnabled(FWantHandleEnabled);
  // A disabled window lets the pointer through to the form, whose control takes the input.
  if (INativeSurface* S = NativeSurface()) S->SetInputTransparent(!FWantHandleEnabled);
}

void TkvHandleControl::UpdateWindowText() {
  if (INativeSurface* S = NativeSurface()) S->SetTitle(Name());
}

// --- Form events ---

void TkvHandleControl::FormClosed(TObject* /*Sender*/, TMessageBase* M) {
  auto* Msg = dynamic_cast<TkvAfterFormCloseMessage*>(M);
  // Closings of other forms are ignored. FForm is compared because the window lives there,
  // wherever the control is now.
  if (!Msg || !FForm || static_cast<TCustomForm*>(Msg->Value()) != FForm) return;
  if (FHandle) HideNativeNow();
  UnsubscribeMessages(true);
}

void TkvHandleControl::PopupRectChanged(TObject* /*Sender*/, TMessageBase* M) {
  auto* Msg = dynamic_cast<TkvPopupAbsoluteRectChanged*>(M);
  if (!Msg) return;
  for (TFmxObject* O = this; O; O = O->Parent())
    if (O == Msg->ParentControl) {
      UpdateWindowRegion();
      return;
    }
}

void TkvHandleControl::ScaleChanged(TObject* /*Sender*/, TMessageBase* M) {
  auto* Msg = dynamic_cast<TkvScaleChangedMessage*>(M);
  if (!Msg || static_cast<TCustomForm*>(Msg->Value()) != FormOf(this)) return;
  AskOrApplyBounds();
}

void TkvHandleControl::UnsubscribeMessages(bool ARelease) {
  if (!FSubscribedToMessages) return;
  FSubscribedToMessages = false;
  TMessageManager& MM = TMessageManager::DefaultManager();
  MM.Unsubscribe<TkvAfterFormCloseMessage>(FFormClosedId);
  MM.Unsubscribe<TkvPopupAbsoluteRectChanged>(FPopupRectId);
  MM.Unsubscribe<TkvScaleChangedMessage>(FScaleChangedId);
  if (FHandle && ARelease) ReleaseNativeHandle();
}

// --- Stacking ---

void TkvHandleControl::BringToFrontNative() {
  BringToFront();
  RefreshNativeTree();
}

void TkvHandleControl::RefreshNative() {
  if (FInited) {
    AskForOrderAndBounds(true, true);
    Invalidate();
  } else {
    ApplyOrderAndBounds();
  }
}

void TkvHandleControl::RefreshNativeTree() {
  // An explicit stack visits the whole subtree, passing through controls that host no window. The
  // visiting order does not affect the stacking, which UpdateOrder sorts by path.
  std::vector<TFmxObject*> Stack{this};
  while (!Stack.empty()) {
    TFmxObject* O = Stack.back();
    Stack.pop_back();
    if (auto* H = dynamic_cast<TkvHandleControl*>(O)) H->RefreshNative();
    for (TFmxObject* C : O->Children()) Stack.push_back(C);
  }
}

// --- Painting ---

void TkvHandleControl::Paint() {
  Prepare();
  // Cleared before the drawing, so an Invalidate made during it asks for another paint.
  FInvalidated = 0;
  FInPaint = true;
  DoPaintHandle();
  FInPaint = false;
  FLastPaintTime = int64_t(ClockTicks64());
}

void TkvHandleControl::DoPaintHandle() {
  // The handle and the form's canvas belong to the main thread: a frame thread's paint of a
  // control that draws through the canvas becomes a repaint.
  if (!IsMainThread()) {
    if (FWantFMXNativePainting) Invalidate();
    return;
  }
  if (!FMXNativePainting()) return;
  if (!FInPaint) {
    Invalidate();
    return;
  }
  TCanvas* C = Canvas();
  if (!C) return;
  C->ClearRect(LocalRect(), 0);
  FHandle->PaintToCanvas(C);
}

void TkvHandleControl::Invalidate() {
  int64_t Expected = 0;
  // Only the caller that moves the flag from 0 to 1 goes on; later calls fold into that request
  // until a paint clears it.
  if (!FInvalidated.compare_exchange_strong(Expected, 1)) return;
  if (IsMainThread()) {
    Repaint();
    return;
  }
  Expected = 0;
  // A direct paint may clear FInvalidated while the message is still queued, so this second flag
  // keeps it to one message.
  if (!FWaitingInvalidateMsg.compare_exchange_strong(Expected, 1)) return;
  TkvMsgHandler::Queue(FMsgHandle, [this] {
    FWaitingInvalidateMsg = 0;
    Repaint();
  });
}

void TkvHandleControl::PaintNowOrInvalidate() {
  const int64_t Now = int64_t(ClockTicks64());
  // A pending prepare needs the main thread, so the frame goes there. With a last paint at 1000
  // ms, a frame at 1020 becomes a repaint and one at 1030 is painted directly.
  if (FWantingPrepare.load() != 0 || Now - FLastPaintTime.load() < MinPaintInterval) {
    Invalidate();
    return;
  }
  FInvalidated = 0;
  // The direct paint counts as a paint: the next frame within 30 ms waits for the main thread.
  FLastPaintTime = Now;
  DoPaintHandle();
}

void TkvHandleControl::SwitchToFMXNativePainting() {
  FWantFMXNativePainting = true;
  if (!FHandle) return;
  // Asked before the switch, because UsesZOrderManager is false afterwards. Unlink still works
  // then, as it finds the manager by the link and not by the control's state.
  const bool WasLinked = UsesZOrderManager();
  FHandle->SwitchToFMXNativePainting([this] { Invalidate(); });
  if (WasLinked) Unlink();
  FHandle->UpdateNativeBounds(Width(), Height(), DisplayScale(), false);
}
