/*
 * Shows and edits slides in an FMX control, through one renderer and up to four show controllers
 * that act as layers: main, nursery, message and final. Settings made before Init wait in the
 * window's fields; Init hands them to the renderer, builds the layers on it, and DeInit frees the
 * layers before the renderer. Mouse, key and drag input goes to the main layer, and a click that
 * layer leaves unused steps a build after a delay. Size and scale changes are mostly just noted
 * and applied at the next paint. Editing methods work under the main layer's lock and inside the
 * window's update batch, which also spans the layers.
 */
#include "LMctrl.PresentationWin.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "FMX.DragDrop.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "KV.Context.h"
#include "KV.Forms.FMX.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.Utils.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "System.Clock.h"
#include "System.Messaging.h"

namespace {

// A press and release count as a click that steps a build only when no second press (a
// double click) follows within this time.
constexpr uint32_t ClickBuildDelayMs = 480;
// Local units the mouse moves with the left button down before the slide is dragged out.
constexpr float DragStartDistance = 6;
// The width of the drag picture of a window wider than this.
constexpr int32_t DragImageWidth = 80;
constexpr uint16_t VirtualKeyF10 = 121;
constexpr uint16_t VirtualKeyApps = 93;

// Climbs from the control itself through its parents to the first form; null while the control
// sits on none. The cast lets const methods such as WindowScale use it.
TCustomForm* FormOfControl(const TFmxObject* C) {
  for (const TFmxObject* O = C; O; O = O->Parent())
    if (auto* F = dynamic_cast<TCustomForm*>(const_cast<TFmxObject*>(O))) return F;
  return nullptr;
}

// A drag that carries no formats: what is dragged is the picture, the drop happens here.
class TSlideDragData : public TInterfacedObject, public IFMXDragData {
 public:
  std::vector<String> FormatNames() override { return {}; }
  bool GetFormat(const String&, TBytes&) override { return false; }
};

}  // namespace

TkvPresentationWin::TkvPresentationWin(TComponent* AOwner) : TkvHandleControl(AOwner) {
  SetCanFocus(true);
  SetHitTest(true);
  // Created without an owner, so the destructor deletes it. It runs just while a click waits to
  // become a build step.
  FMouseTimer = new TTimer(nullptr);
  FMouseTimer->SetEnabled(false);
  FMouseTimer->SetOnTimer([this](TObject* Sender) { MouseTimerFired(Sender); });
  // The default display mode is the editor's, which follows the focus.
  SubscribeFocusChange();
  TMessageManager& MM = TMessageManager::DefaultManager();
  // The ids are kept because the handlers capture this window: the destructor must unsubscribe
  // them before the window goes.
  FScaleChangedId =
      MM.SubscribeToMessage<TkvScaleChangedMessage>([this](TObject*, TMessageBase* M) { FormScaleChanged(M); });
  FFormMovedId = MM.SubscribeToMessage<TkvFormMovedMessage>([this](TObject*, TMessageBase* M) { FormMoved(M); });
  SetWantBKPainting(false);
}

// Message subscriptions end first, so no broadcast reaches a window that is partly taken down; the
// timer goes before the layers its click would step.
TkvPresentationWin::~TkvPresentationWin() {
  UnsubscribeFocusChange();
  TMessageManager& MM = TMessageManager::DefaultManager();
  MM.Unsubscribe<TkvScaleChangedMessage>(FScaleChangedId, true);
  MM.Unsubscribe<TkvFormMovedMessage>(FFormMovedId, true);
  delete FMouseTimer;
  FMouseTimer = nullptr;
  delete FContextPopup;
  FContextPopup = nullptr;
  DeInit();
}

float TkvPresentationWin::WindowScale() const {
  TCustomForm* F = FormOfControl(this);
  // A window not yet on a form counts as unscaled, so local units equal pixels.
  return F ? F->WindowScale() : 1.0f;
}

// --- Set-up ---------------------------------------------------------------------------------

TkvShowController* TkvPresentationWin::CreateShowController(TkvPresentationDisplayType DisplayType) {
  auto* SC = new TkvShowController();
  SC->SetWindowScale(WindowScale());
  SC->SetParentWinResponder(this);
  SC->SetDisplayMode(FDisplayMode);
  SC->SetDisplayType(DisplayType);
  SC->OnSlideMinMaxChanged = [this](TObject* Sender) { DoScrollDimsChanged(Sender); };
  // The renderer must exist by now, which is why Init creates it before any layer. The four layers
  // share it, and the window owns the controller returned here until FreeLayer.
  SC->SetRenderer(FRenderer);
  SC->OnGetDragStartControl = [this](TObject*) -> TComponent* { return this; };
  return SC;
}

void TkvPresentationWin::Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController) {
  // An existing renderer marks the window as set up, so a repeated Init without a DeInit does
  // nothing.
  if (FRenderer) return;
  FRenderer = new TkvPresentationsRenderer(FDisplayMode, DisplayType,
                                           MasterShowController ? MasterShowController->Renderer() : nullptr);
  if (DisplayType == dtMain) FRenderer->SetEnabled(true);
  if (FDisplayMode == dmEdit || FDisplayMode == dmPreviewEditorTransition) {
    const float Scale = WindowScale();
    // At least 1, because an output size that was not set would make the border below divide by
    // zero.
    const float W = float(std::max(1, FOutputSize.Width())), H = float(std::max(1, FOutputSize.Height()));
    // The larger ratio wins, so the border is at least 64 scaled units on both axes: at scale 1
    // and 1280 by 720 the ratios are 0.05 and about 0.089, and 0.089 is used.
    FRenderer->SetZoomBorder(std::max(64 * Scale / W, 64 * Scale / H));
    FRenderer->SetZoomMin(0.25f);
    FRenderer->SetZoomMax(2.5f);
  } else {
    FRenderer->SetZoomMax(10);
  }
  FRenderer->SetZoomAuto(true);
  // No target size asked for leaves the renderer's own (a zero target would scale by zero).
  if (FTargetSize.Width() > 0 && FTargetSize.Height() > 0) FRenderer->SetTargetSize(FTargetSize);
  FRenderer->SetMarshMode(FMarshMode);
  // Fold-back counts as live here, and so for the message layer below, but not for the nursery
  // layer.
  const bool Live = FDisplayMode == dmLive || FDisplayMode == dmFoldBack;
  FRenderer->Init(Handle(), FOutputSize, FDisplayMode == dmThumbs || FSimpleOutput, Live,
                  Live || FDisplayMode == dmPreviewTransition || FDisplayMode == dmPreviewEditorTransition);

  FShowController = CreateShowController(DisplayType);
  FShowController->SetMasterShowController(MasterShowController);
  // The alert layers show the message or nursery display (the options sample when the window
  // shows options); their alert element gets a text of its own.
  auto AlertLayer = [&](bool Nursery) {
    // Alert layers are created as dtMain whatever type the window itself has, and then marked as
    // not being the main controller.
    TkvShowController* L = CreateShowController(dtMain);
    L->SetMasterShowController(MasterShowController);
    L->SetMainShowController(false);
    // Held until the layer is returned, so the presentation is created and its alert text replaced
    // under one lock.
    TkvShowControllerLock G(L);
    TkvPresentation* P = FWantOptions ? (Nursery ? TlmNurseryOptionsTheme::Create(L) : TlmMessageOptionsTheme::Create(L))
                                      : (Nursery ? TlmNurseryDisplay::Create(L) : TlmMessageDisplay::Create(L));
    if (P->SlideCount() > 0)
      if (TkvSlideElement* E = P->Slides(0)->FindElementByUID(Nursery ? u"NURSERY_ALERT" : u"MESSAGE_ALERT"))
        TkvPresentation::CreateTextResource(E, NewGUIDString(), nullptr);
    return L;
  };
  if (Live || FWantMessageLayer) FShowControllerMessage = AlertLayer(false);
  // A fold-back window gets a nursery layer just on request, although it gets a message layer by
  // itself.
  if (FDisplayMode == dmLive || FWantNurseryLayer) FShowControllerNursery = AlertLayer(true);
  FShowControllerFinal = CreateShowController(DisplayType);
  FShowControllerFinal->SetMasterShowController(MasterShowController);
  FShowControllerFinal->SetMainShowController(false);
  Repaint();
}

void TkvPresentationWin::FreeLayer(TkvShowController*& Layer) {
  // Cuts the layer's way back to the window, then clears the member, then deletes. Anything that
  // runs during the deletion and asks Layers or HasContext therefore finds no dying controller.
  if (!Layer) return;
  TkvShowController* L = Layer;
  L->SetParentWinResponder(nullptr);
  Layer = nullptr;
  delete L;
}

void TkvPresentationWin::DeInit() {
  // The layers go first because each was given the renderer, which is deleted after them.
  FreeLayer(FShowController);
  FreeLayer(FShowControllerMessage);
  FreeLayer(FShowControllerNursery);
  FreeLayer(FShowControllerFinal);
  // A batch still open now must not be closed on the layers of a later Init; with the list empty,
  // its EndUpdate reaches just the base class.
  FLayerBatches.clear();
  TkvPresentationsRenderer* R = FRenderer;
  FRenderer = nullptr;
  delete R;
  // Forgetting the size makes the first ResizeContext after another Init go through even if the
  // window has not changed.
  FLastWidth = FLastHeight = 0;
  FLastScale = 1;
}

// Collects the existing layers in a fixed order and returns their number. Lock and BeginUpdate
// walk it forwards, UnLock and EndUpdate backwards, so the order here is also the locking order.
int32_t TkvPresentationWin::Layers(TkvShowController* (&Out)[4]) const {
  int32_t N = 0;
  for (TkvShowController* L : {FShowController, FShowControllerNursery, FShowControllerMessage, FShowControllerFinal})
    if (L) Out[N++] = L;
  return N;
}

// The test that input, zoom and scrolling make before they touch the renderer or the main layer.
// It is false before Init, after DeInit, and while the renderer has no context.
bool TkvPresentationWin::HasContext() const { return FRenderer && FRenderer->Context() && FShowController; }

// --- Properties -----------------------------------------------------------------------------

TkvPresentationDisplayMode TkvPresentationWin::DisplayMode() const {
  // Once the main layer exists its mode counts, and the window's field is what Init starts from.
  return FShowController ? FShowController->DisplayMode() : FDisplayMode;
}

void TkvPresentationWin::SetDisplayMode(TkvPresentationDisplayMode Value) {
  if (Value == DisplayMode()) return;
  FDisplayMode = Value;
  // Focus messages matter just to the editor, whose text editing ends when the focus leaves.
  if (Value == dmEdit)
    SubscribeFocusChange();
  else
    UnsubscribeFocusChange();
  if (FShowController) FShowController->SetDisplayMode(Value);
}

TRect TkvPresentationWin::OutputSize() const { return FRenderer ? FRenderer->OutputSize() : FOutputSize; }

void TkvPresentationWin::SetOutputSize(const TRect& Value) {
  // Compared with the size in effect, which is the renderer's after Init and the stored one
  // before.
  if (Value != OutputSize()) ApplyOutputSize(Value);
}

void TkvPresentationWin::ApplyOutputSize(const TRect& Value) {
  // Stored even when a renderer exists, so a later DeInit and Init starts with the same size.
  FOutputSize = Value;
  if (FRenderer) FRenderer->SetOutputSize(Value);
}

TRect TkvPresentationWin::TargetSize() const { return FRenderer ? FRenderer->TargetSize() : FTargetSize; }

void TkvPresentationWin::SetTargetSize(const TRect& Value) {
  if (Value == TargetSize()) return;
  FTargetSize = Value;
  if (FRenderer) FRenderer->SetTargetSize(Value);
}

void TkvPresentationWin::SetMarshMode(TkvContextMarshMode Value) {
  FMarshMode = Value;
  if (FRenderer) FRenderer->SetMarshMode(Value);
}

float TkvPresentationWin::Zoom() const { return FRenderer ? FRenderer->Zoom() : 1.0f; }

void TkvPresentationWin::SetZoom(float Value) {
  if (!FRenderer) return;
  FRenderer->SetZoom(Value);
  // With native painting Paint does not invalidate the renderer, so a zoom change has to ask for
  // the new frame itself.
  if (FMXNativePainting()) FRenderer->Invalidate();
}

TRect TkvPresentationWin::PreviewRect() const {
  // Position and size are rounded separately, so the rectangle's width does not vary with where
  // the window stands: left 10.4 and width 100.4 give 10 to 110.
  const int32_t L = int32_t(std::lround(Position()->X())), T = int32_t(std::lround(Position()->Y()));
  return TRect(L, T, L + int32_t(std::lround(Width())), T + int32_t(std::lround(Height())));
}

// --- Locking and batching -------------------------------------------------------------------

void TkvPresentationWin::Lock() {
  // Renderer first, then the layers, then the batch. UnLock undoes this in reverse, so the batch
  // closes while the locks are still held.
  if (FRenderer) FRenderer->Lock();
  TkvShowController* L[4];
  const int32_t N = Layers(L);
  for (int32_t I = 0; I < N; ++I) L[I]->Lock();
  BeginUpdate();
}

void TkvPresentationWin::UnLock() {
  EndUpdate();
  TkvShowController* L[4];
  for (int32_t I = Layers(L) - 1; I >= 0; --I) L[I]->UnLock();
  if (FRenderer) FRenderer->UnLock();
}

void TkvPresentationWin::BeginUpdate() {
  TkvHandleControl::BeginUpdate();
  // The class library may open a batch before Init and close it after: only the layers a
  // batch opened are closed by its end.
  TkvShowController* L[4];
  const int32_t N = Layers(L);
  for (int32_t I = 0; I < N; ++I) L[I]->BeginUpdate();
  // One entry for each open batch, telling whether it reached the layers. A batch opened before
  // Init stores false, and its end then leaves the new layers' counts alone.
  FLayerBatches.push_back(N > 0);
}

void TkvPresentationWin::EndUpdate() {
  // An end without a recorded begin counts as not opened, and just the base class is told.
  const bool Opened = !FLayerBatches.empty() && FLayerBatches.back();
  if (!FLayerBatches.empty()) FLayerBatches.pop_back();
  if (Opened) {
    TkvShowController* L[4];
    for (int32_t I = Layers(L) - 1; I >= 0; --I) L[I]->EndUpdate();
  }
  TkvHandleControl::EndUpdate();
}

// --- Responder ------------------------------------------------------------------------------

void TkvPresentationWin::ResetCursor() { SetCursor(crDefault); }

TPointF TkvPresentationWin::ClientToScreen(const TPointF& Point) { return LocalToScreen(Point); }

TPointF TkvPresentationWin::ScreenToClient(const TPointF& Point) { return ScreenToLocal(Point); }

// --- Undo -----------------------------------------------------------------------------------

bool TkvPresentationWin::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  // With another id the output argument stays as the caller left it, so the search can go on
  // elsewhere.
  if (ID != FUndoObjectID) return false;
  UndoAwareObject = this;
  return true;
}

void TkvPresentationWin::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}

// --- Size and painting ----------------------------------------------------------------------

void TkvPresentationWin::Paint() {
  TkvHandleControl::Paint();
  // Noted at each paint, so that FormMoved knows later that the last picture was made while partly
  // off the display.
  FWantMoveFix = IsOutsideWorkArea(this);
  // The pending resize comes before the invalidate below, so that the frame asked for has the new
  // size.
  if (FWantResizeContext) ResizeContext();
  // A main layer implies a renderer: Init makes the renderer first and DeInit frees it last, so it
  // needs no test of its own.
  if (FShowController && DisplayMode() != dmThumbs && !FMXNativePainting()) FRenderer->Invalidate();
}

void TkvPresentationWin::DoResized() {
  // A burst of resizes costs one context resize, at the next paint.
  if (Width() > 0 && Height() > 0)
    FWantResizeContext = true;
  else
    ResizeContext();
  TkvHandleControl::DoResized();
}

void TkvPresentationWin::ResizeContext() {
  FWantResizeContext = false;
  // The flag is already cleared but the last size is not recorded, so a later call with a context
  // still sees a change.
  if (DisplayMode() == dmThumbs || !HasContext()) return;
  const float W = Width(), H = Height(), Scale = WindowScale();
  // Exact comparison works because these are copies of the same values, not computed ones. Scale
  // is part of it: moving to a display of another density changes the pixels but not the local
  // size.
  if (W == FLastWidth && H == FLastHeight && Scale == FLastScale) return;
  FLastWidth = W;
  FLastHeight = H;
  FLastScale = Scale;
  TkvShowController* L[4];
  const int32_t N = Layers(L);
  // The layers learn the scale before the context changes size, and clipping is updated at the
  // end, against the resized context.
  for (int32_t I = 0; I < N; ++I) L[I]->SetWindowScale(Scale);
  FRenderer->Context()->Resize(W, H, Scale);
  if (FMXNativePainting()) FRenderer->Invalidate();
  DoResizing();
  FShowController->UpdateClipping();
}

void TkvPresentationWin::DoResizing() {
  const float W = Width(), H = Height(), Scale = WindowScale();
  // Keeps a last size of its own, which DeInit does not clear. Setting the window up again at the
  // same size therefore resizes the context without reporting a resize to the handler.
  if (W == FLastResizeWidth && H == FLastResizeHeight && Scale == FLastResizeScale) return;
  FLastResizeWidth = W;
  FLastResizeHeight = H;
  FLastResizeScale = Scale;
  if (FShowController) FShowController->Resizing();
  if (FOnPresentationResize) FOnPresentationResize(this);
}

void TkvPresentationWin::DoScrollDimsChanged(TObject*) {
  if (FOnScrollDimsChanged) FOnScrollDimsChanged(this);
}

void TkvPresentationWin::FormScaleChanged(TMessageBase* M) {
  auto* Msg = dynamic_cast<TkvScaleChangedMessage*>(M);
  // The message goes out for any form, so those about a form other than this window's are dropped.
  if (!Msg || static_cast<TCustomForm*>(Msg->Value()) != FormOfControl(this)) return;
  // As a resize: one context resize at the next paint while the window has a size.
  if (Width() > 0 && Height() > 0)
    FWantResizeContext = true;
  else
    ResizeContext();
}

void TkvPresentationWin::FormMoved(TMessageBase* M) {
  auto* Msg = dynamic_cast<TkvFormMovedMessage*>(M);
  if (!Msg || static_cast<TCustomForm*>(Msg->Value()) != FormOfControl(this)) return;
  // The flag stays set after the window is back on the display. Partly off, it is true; the move
  // back finds it still true, calls MoveFix, and there it becomes false with every layer
  // invalidated.
  FWantMoveFix = FWantMoveFix || IsOutsideWorkArea(this);
  if (FWantMoveFix && Width() > 0 && Height() > 0) MoveFix();
}

void TkvPresentationWin::MoveFix() {
  if (DisplayMode() == dmThumbs || !HasContext()) return;
  FWantMoveFix = IsOutsideWorkArea(this);
  // A window that was partly off its display is painted whole after the move.
  for (TkvShowController* L : {FShowControllerFinal, FShowController, FShowControllerNursery, FShowControllerMessage})
    if (L) L->Invalidate();
}

// --- Zoom, scroll and selection ---------------------------------------------------------------

bool TkvPresentationWin::ZoomAuto() const { return HasContext() && FRenderer->ZoomAuto(); }

void TkvPresentationWin::SetZoomAuto(bool Value) {
  // Without a context the value is dropped, not kept for Init, which turns automatic zoom on
  // itself.
  if (HasContext()) FRenderer->SetZoomAuto(Value);
}

TPointF TkvPresentationWin::ScrollPos() const { return HasContext() ? FRenderer->ScrollPos() : TPointF(0, 0); }

void TkvPresentationWin::SetScrollPos(const TPointF& Value) {
  if (HasContext()) FRenderer->SetScrollPos(Value);
}

TkvShowResourceData* TkvPresentationWin::SelectedResource() const {
  if (!FShowController) return nullptr;
  // The lock covers the look-up and ends on return, so a caller that works on the resource for
  // longer needs the lock itself.
  TkvShowControllerLock L(FShowController);
  TkvSlide* S = FShowController->CurrentSlide();
  return S ? S->SelectedResource() : nullptr;
}

TkvTextResourceData* TkvPresentationWin::SelectedTextResource() const {
  // Null also when something is selected that is not text.
  return dynamic_cast<TkvTextResourceData*>(SelectedResource());
}

// --- Focus ------------------------------------------------------------------------------------

void TkvPresentationWin::SubscribeFocusChange() {
  // A nonzero id means subscribed, so entering edit mode while already subscribed adds no second
  // handler.
  if (FFocusChangeId) return;
  FFocusChangeId = TMessageManager::DefaultManager().SubscribeToMessage<TFormChangingFocusControl>(
      [this](TObject*, TMessageBase* M) { FocusChanging(M); });
}

void TkvPresentationWin::UnsubscribeFocusChange() {
  if (!FFocusChangeId) return;
  TMessageManager::DefaultManager().Unsubscribe<TFormChangingFocusControl>(FFocusChangeId, true);
  FFocusChangeId = 0;
}

void TkvPresentationWin::FocusChanging(TMessageBase* M) {
  auto* Msg = dynamic_cast<TFormChangingFocusControl*>(M);
  if (!Msg) return;
  // Null means the focus goes to no control at all, which ends editing. Focus moving to this
  // window, or staying on the control that had it, ends nothing; a move to any other control does.
  IControl* New = Msg->NewFocusedControl();
  TControl* NewControl = New ? dynamic_cast<TControl*>(New->GetObject()) : nullptr;
  // The message comes before the change: once it is made, this window has the focus only when
  // it is the new focused control.
  if (!New || (NewControl != this && New != Msg->PreviousFocusedControl())) KillFocusUnlessFocused(NewControl == this);
}

// For checks made outside a focus change, when IsFocused already gives the settled state.
void TkvPresentationWin::CheckForKillFocus() { KillFocusUnlessFocused(IsFocused()); }

void TkvPresentationWin::KillFocusUnlessFocused(bool HasFocus) {
  if (HasFocus || DisplayMode() != dmEdit) return;
  // The handler can set this to false to keep the editing state, for instance while focus visits a
  // control that belongs to the edit.
  bool Allow = true;
  if (FOnShowKillFocus) FOnShowKillFocus(this, Allow);
  if (Allow && FShowController) FShowController->KillFocus();
}

// --- Mouse ----------------------------------------------------------------------------------

void TkvPresentationWin::ApplyCursorRule(TCursor& Cursor, bool AShowMouse) {
  if (AShowMouse) return;
  // Whether the window is live is read from the final layer, as that layer also knows about the
  // close icon; the transition previews go by the window's own mode.
  const bool LiveFinal = FShowControllerFinal && (FShowControllerFinal->DisplayMode() == dmLive ||
                                                  FShowControllerFinal->DisplayMode() == dmFoldBack);
  const TkvPresentationDisplayMode Mode = DisplayMode();
  // A live window hides the cursor unless its close icon shows (then the mouse goes to it).
  if ((LiveFinal && !FShowControllerFinal->IsCloseIconShowing()) || Mode == dmPreviewTransition ||
      Mode == dmPreviewEditorTransition)
    Cursor = crNone;
}

void TkvPresentationWin::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbMiddle) return;
  TCursor Cursor = crDefault;
  MouseDown(Button, Shift, X, Y, Cursor, FShowMouse);
  // With the mouse captured, the release reaches this window even outside its bounds, so MouseUp
  // can settle the click and the drag.
  if (HasContext()) Capture();
  SetCursor(Cursor);
  TkvHandleControl::MouseDown(Button, Shift, X, Y);
}

void TkvPresentationWin::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor,
                                   bool AShowMouse) {
  FWantDrag = Button == mbLeft;
  // The second press of a double click is no click. Set before DoMouseDown, which clears it when
  // the main layer takes the press.
  FMouseClicked = !Shift.Contains(ssDouble);
  FMouseButton = Button;
  DoMouseDown(Button, Shift, X, Y, Cursor, false, AShowMouse);
  // Taken after the press was handled, so time spent in the handlers does not count towards the
  // click delay.
  FMouseClickedTime = ClockTicks();
  // Stops the first click's pending step: release at 100 ms, timer set for 380 ms more, second
  // press at 300 ms, and no build is stepped.
  if (!FMouseClicked) FMouseTimer->SetEnabled(false);
}

void TkvPresentationWin::DoMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor,
                                     bool FromContextMenu, bool AShowMouse) {
  if (Button == mbMiddle) return;
  // A control named to take the focus in this window's place comes first, and the window itself is
  // the fallback.
  if (FFocusedControl && FFocusedControl->CanFocus())
    FFocusedControl->SetFocus();
  else if (CanFocus())
    SetFocus();
  // Kept in local units, and even without a context: MouseMove measures the drag distance from it
  // and ShowContextMenu falls back to it.
  FClickPoint = TPointF(X, Y);
  if (!HasContext()) return;
  if (FShowController->MouseDown(Button, Shift, PixelPoint(X, Y), Cursor, FromContextMenu)) FMouseClicked = false;
  ApplyCursorRule(Cursor, AShowMouse);
}

void TkvPresentationWin::MouseMove(TShiftState Shift, float X, float Y) {
  TkvHandleControl::MouseMove(Shift, X, Y);
  TCursor Cursor = crDefault;
  MouseMove(Shift, X, Y, Cursor, FShowMouse);
  SetCursor(Cursor);
}

void TkvPresentationWin::MouseMove(TShiftState Shift, float X, float Y, TCursor& Cursor, bool AShowMouse) {
  if (HasContext()) {
    FShowController->MouseMove(Shift, PixelPoint(X, Y), Cursor);
    ApplyCursorRule(Cursor, AShowMouse);
  }
  // Straight-line distance, strictly greater than the limit: 4 across and 5 down is about 6.4 and
  // starts a drag, 3 and 5 is about 5.8 and does not.
  if (FCanDrag && FWantDrag && std::hypot(X - FClickPoint.X, Y - FClickPoint.Y) > DragStartDistance) {
    // Cleared before the drag begins, so further moves during the same press do not start another.
    FWantDrag = false;
    StartDrag();
  }
}

// Builds the drag picture from the current slide's thumbnail and hands it to the platform's drag
// service. Without a service, a slide or a usable thumbnail nothing is dragged.
void TkvPresentationWin::StartDrag() {
  Ref<IFMXDragDropService> Service = TPlatformServices::Current().GetPlatformService<IFMXDragDropService>();
  if (!Service || !FShowController) return;
  // Brings the thumbnail up to date before it is read under the lock below.
  FShowController->PaintThumbnail();
  std::unique_ptr<TBitmap> Image;
  int32_t Count = 0;
  {
    // Guards the thumbnail and slide count while they are copied. The block ends before
    // BeginDragDrop, so the lock is not held through the drag.
    TkvShowControllerLock G(FShowController);
    TkvPresentation* P = FShowController->CurrentPresentation();
    TkvSlide* Slide = P ? FShowController->CurrentSlide() : nullptr;
    TBitmap* Thumb = Slide && Slide->Presentation() == P ? Slide->Thumbnail() : nullptr;
    if (!Thumb || Thumb->Width() <= 0 || Thumb->Height() <= 0) return;
    int32_t W = int32_t(std::lround(Width())), H = int32_t(std::lround(Height()));
    // Wider windows shrink to the fixed width and keep their proportions: 320 by 180 becomes 80 by
    // 45, while a window 60 wide keeps its size.
    if (Width() > DragImageWidth) {
      W = DragImageWidth;
      H = int32_t(std::trunc(Height() / Width() * DragImageWidth));
    }
    // A very flat window can truncate to nothing: 800 by 5 gives a height of 0.5, so 0, and no
    // drag.
    if (W <= 0 || H <= 0) return;
    // The thumbnail at full opacity over opaque black, then scaled to the drag size.
    TBitmap Opaque(Thumb->Width(), Thumb->Height());
    Opaque.Clear(0xFF000000);
    const TRectF ThumbRect(0, 0, float(Thumb->Width()), float(Thumb->Height()));
    if (Opaque.Canvas()->BeginScene()) {
      Opaque.Canvas()->DrawBitmap(Thumb, ThumbRect, ThumbRect, 1);
      Opaque.Canvas()->EndScene();
    }
    Image = std::make_unique<TBitmap>(W, H);
    Image->Clear(0xFF000000);
    if (Image->Canvas()->BeginScene()) {
      Image->Canvas()->DrawBitmap(&Opaque, ThumbRect, TRectF(0, 0, float(W), float(H)), 1);
      Image->Canvas()->EndScene();
    }
    Count = P->SlideCount();
  }
  MakeStackedBitmap(Image, Count);
  // The grab point is the middle of the picture, measured after stacking because MakeStackedBitmap
  // is handed the image pointer itself.
  Service->BeginDragDrop(Ref<IFMXDragData>(new TSlideDragData), DragEffectCopy | DragEffectMove, Image.get(),
                         TPointF(float(Image->Width()) / 2, float(Image->Height()) / 2));
}

void TkvPresentationWin::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvHandleControl::MouseUp(Button, Shift, X, Y);
  TCursor Cursor = crDefault;
  MouseUp(Button, Shift, X, Y, Cursor, FShowMouse);
  SetCursor(Cursor);
  // Ends the capture taken in MouseDown, once the release has been dealt with.
  ReleaseCapture();
}

void TkvPresentationWin::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor,
                                 bool AShowMouse) {
  if (HasContext()) {
    // A release the main layer uses, like a press it uses, is not a click and steps no build.
    if (FShowController->MouseUp(Button, Shift, PixelPoint(X, Y), Cursor)) FMouseClicked = false;
    ApplyCursorRule(Cursor, AShowMouse);
    Repaint();
  }
  if (FMouseClicked) {
    FMouseTimer->SetEnabled(false);
    // The delay runs from the press, not the release. Released after 100 ms, the timer waits the
    // remaining 380 ms; held for 600 ms, the build steps at once.
    const uint32_t Elapsed = ClockTicks() - FMouseClickedTime;
    if (Elapsed >= ClickBuildDelayMs) {
      ClickBuild(Button);
    } else {
      FMouseTimer->SetInterval(ClickBuildDelayMs - Elapsed);
      FMouseTimer->SetEnabled(true);
    }
  }
  // The press is over, so moves without a new left press cannot start a drag.
  FWantDrag = false;
}

bool TkvPresentationWin::ClickPending() const { return FMouseTimer->Enabled(); }

void TkvPresentationWin::MouseTimerFired(TObject*) {
  // Switched off first, which makes the repeating timer fire once for each click.
  FMouseTimer->SetEnabled(false);
  ClickBuild(FMouseButton);
}

void TkvPresentationWin::ClickBuild(TMouseButton Button) {
  // Layer, mode and slide are looked at here, not at the click, because up to 480 ms may have
  // passed and each may have changed.
  if (!FShowController || FShowController->DisplayMode() == dmEdit) return;
  TkvSlide* Slide = FShowController->CurrentSlide();
  if (!Slide) return;
  // Left goes a build forward and right a build back; other buttons do nothing.
  if (Button == mbLeft)
    Slide->NextBuild();
  else if (Button == mbRight)
    Slide->PrevBuild();
}

// --- Keys and the context menu --------------------------------------------------------------

void TkvPresentationWin::DialogKey(uint16_t& Key, TShiftState Shift) {
  // Read and cleared in one step, so the mark left by KeyDown counts for a single dialog key.
  const uint16_t Offered = std::exchange(FKeyOffered, 0);
  if (!IsFocused()) {
    TkvHandleControl::DialogKey(Key, Shift);
    return;
  }
  // F10 needs exactly Shift, whereas the menu key works with any modifier but Alt. Setting Key to
  // 0 marks it as used.
  if ((Key == VirtualKeyF10 && Shift == TShiftState{ssShift}) || (Key == VirtualKeyApps && !Shift.Contains(ssAlt))) {
    Key = 0;
    Ref<IFMXMouseService> Mouse = TPlatformServices::Current().GetPlatformService<IFMXMouseService>();
    // Without a mouse service the menu opens at the middle of the window.
    ShowContextMenu(Mouse ? Mouse->GetMousePos() : LocalToScreen(TPointF(Width() / 2, Height() / 2)));
    return;
  }
  if (HasContext()) {
    // A key the main layer has just been given by KeyDown is not given to it again, or one press
    // would act twice.
    if (Key != Offered) FShowController->KeyDown(Key, Shift);
    return;
  }
  TkvHandleControl::DialogKey(Key, Shift);
}

bool TkvPresentationWin::ShowContextMenu(const TPointF& ScreenPosition) {
  TPointF Screen = ScreenPosition;
  const TRectF R = LocalRect();
  // Asked for by keyboard, the menu's position may lie outside the window. The last click is used
  // if it is still inside, else the middle.
  if (!R.Contains(ScreenToLocal(ScreenPosition))) {
    const TPointF Local = R.Contains(FClickPoint) ? FClickPoint : TPointF(Width() / 2, Height() / 2);
    Screen = LocalToScreen(Local);
  }
  // A popup of its own for every request: the main layer fills it, the window's menu follows.
  delete FContextPopup;
  // The popup outlives this call, since it may still be open on return; the next request or the
  // destructor deletes it.
  FContextPopup = new TPopupMenu(this);
  const TPointF Local = ScreenToLocal(Screen);
  // When the main layer offers no menu, the base class handles the request and the new popup is
  // never shown.
  if (!HasContext() || !FShowController->ContextMenu(PixelPoint(Local.X, Local.Y), FContextPopup)) {
    TkvHandleControl::ShowContextMenu(Screen);
    return true;
  }
  if (auto* Own = dynamic_cast<TPopupMenu*>(PopupMenu())) {
    // The window's own menu is not opened itself here, so its OnPopup is called by hand to let it
    // prepare its items before they are appended.
    if (Own->ItemsCount() > 0 && Own->OnPopup) Own->OnPopup(Own);
    TkvMenuUtils::AppendMenus(FContextPopup, Own);
  }
  // An empty menu is not shown, yet the request still counts as handled.
  if (FContextPopup->ItemsCount() > 0) {
    FContextPopup->SetPopupComponent(this);
    FContextPopup->Popup(Screen.X, Screen.Y);
  }
  return true;
}

// --- Input forwarding -----------------------------------------------------------------------

TPointF TkvPresentationWin::PixelPoint(float X, float Y) const {
  // Converts local units to window pixels, which the main layer expects for mouse and menu points:
  // at scale 1.5, (100, 40) becomes (150, 60).
  const float Scale = WindowScale();
  return TPointF(X * Scale, Y * Scale);
}

void TkvPresentationWin::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!HasContext()) return;
  // Runs before the key is remembered below, so what DialogKey later compares with is the key as
  // the main layer left it.
  FShowController->KeyDown(Key, Shift);
  // The class library offers a key left unconsumed here again as a dialog key.
  FKeyOffered = Key;
  // A typed character (it comes as a key-down of its own, after its key) is text for the main
  // layer; control characters are not.
  if (KeyChar >= u' ') FShowController->InsertText(String(1, KeyChar));
}

void TkvPresentationWin::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (HasContext()) FShowController->KeyUp(Key, Shift);
  TkvHandleControl::KeyUp(Key, KeyChar, Shift);
}

Ref<IkvDataObject> TkvPresentationWin::DragDataObject(const TDragObject& Data) {
  // Null when the drag has no platform data, or data of a type that is not IFMXDragData.
  auto* Native = dynamic_cast<IFMXDragData*>(Data.PlatformData.get());
  return Native ? TkvDataObject::Create(Native) : nullptr;
}

void TkvPresentationWin::DragEnter(const TDragObject& Data, const TPointF& Point) {
  // Wrapped once on entry and reused by DragOver and DragDrop; a drop or a leave lets it go.
  FDragData = DragDataObject(Data);
  if (FShowController) FShowController->DragEnter(FDragData, Point);
  TkvHandleControl::DragEnter(Data, Point);
}

void TkvPresentationWin::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  TkvHandleControl::DragOver(Data, Point, Operation);
  // The base class has the first say. If it accepts, the main layer is not asked and will not get
  // the drop.
  if (Operation != TDragOperation::None) {
    FDropInShowController = false;
    return;
  }
  if (FShowController) FShowController->DragOver(FDragData, Point, Operation);
  // Remembers who accepted the latest position, because DragDrop itself carries no operation to
  // tell it.
  FDropInShowController = Operation != TDragOperation::None;
}

void TkvPresentationWin::DragDrop(const TDragObject& Data, const TPointF& Point) {
  TkvHandleControl::DragDrop(Data, Point);
  // Passed on just when the main layer accepted the last DragOver, so a drop the base class took
  // is not handled twice.
  if (FDropInShowController && FShowController) FShowController->DragDrop(FDragData, Point);
  FDropInShowController = false;
  FDragData = nullptr;
}

void TkvPresentationWin::DragLeave() {
  TkvHandleControl::DragLeave();
  if (FShowController) FShowController->DragLeave();
  FDropInShowController = false;
  FDragData = nullptr;
}

// --- Editing --------------------------------------------------------------------------------

namespace {

// The main layer's lock and the window's update batch, released also on failure.
class TEditBracket {
 public:
  // FLock is built before the body opens the batch, and the destructor's body closes the batch
  // before FLock is released, so the batch lies wholly inside the lock. Editing methods call each
  // other with brackets nested, which needs a re-entrant lock.
  explicit TEditBracket(TkvPresentationWin* W) : FWin(W), FLock(W->ShowController()) { W->BeginUpdate(); }
  ~TEditBracket() { FWin->EndUpdate(); }

 private:
  TkvPresentationWin* FWin;
  TkvShowControllerLock FLock;
};

// A slide's update batch, closed also on failure.
class TSlideBatch {
 public:
  // The slide has to outlive this object, as the destructor still calls it.
  explicit TSlideBatch(TkvSlide* S) : FSlide(S) { S->BeginUpdate(); }
  ~TSlideBatch() { FSlide->EndUpdate(); }

 private:
  TkvSlide* FSlide;
};

}  // namespace

TkvSlide* TkvPresentationWin::AddSlide(bool DuplicateSelected) {
  if (!FShowController) return nullptr;
  TEditBracket B(this);
  TkvPresentation* P = FShowController->CurrentPresentation();
  return P ? P->AddSlide(DuplicateSelected) : nullptr;
}

void TkvPresentationWin::DeleteSlide(int32_t SlideIndex, bool AllowEmptyPresentation) {
  if (!FShowController) return;
  TEditBracket B(this);
  TkvPresentation* P = FShowController->CurrentPresentation();
  if (!P || SlideIndex < 0 || SlideIndex >= P->SlideCount()) return;
  // Found again by its row id: adding a slide may move it.
  const int64_t RowID = P->Slides(SlideIndex)->RowID();
  // Adds the replacement before the deletion, so the presentation does not become empty in
  // between. Deleting the sole visible slide thus leaves one new slide.
  if (P->VisibleSlideCount() == 1 && !AllowEmptyPresentation) AddSlide(false);
  const int32_t Index = P->IndexOfSlideByID(RowID);
  if (Index >= 0) P->DeleteSlide(Index);
}

void TkvPresentationWin::DeleteSelectedSlides() {
  if (!FShowController) return;
  TEditBracket B(this);
  TkvPresentation* P = FShowController->CurrentPresentation();
  if (!P) return;
  // Row ids are gathered before anything is deleted, since each deletion shifts the later indexes:
  // with slides 1 and 3 selected, deleting 1 moves the other to index 2.
  std::vector<int64_t> RowIDs;
  for (int32_t I = 0; I < P->SlideCount(); ++I)
    if (P->Slides(I)->Selected()) RowIDs.push_back(P->Slides(I)->RowID());
  // A slide that is already gone gives a negative index, which DeleteSlide ignores. If all slides
  // are selected, the last deletion first adds a new one.
  for (int64_t RowID : RowIDs) DeleteSlide(P->IndexOfSlideByID(RowID), false);
}

// Creates an element of the given size in the middle of the current slide and leaves it as the
// sole selected one; null without a main layer or a current slide.
TkvSlideElement* TkvPresentationWin::AddElement(TkvSlideElementType ElementType, float Width, float Height) {
  if (!FShowController) return nullptr;
  TEditBracket B(this);
  TkvSlide* Slide = FShowController->CurrentSlide();
  if (!Slide) return nullptr;
  TkvSlideElement* E = nullptr;
  {
    TSlideBatch SB(Slide);
    // Comes before the slide is changed, as in the other methods here that add to or restyle a
    // slide.
    Slide->SaveThemeIfNeeded();
    E = Slide->CreateElement(ElementType, -1);
    const TPointF Size = Slide->ValToElement(TPointF(Width, Height), false);
    // Positions are fractions of the slide, so 0.5 is its middle: a size of 0.4 by 0.2 puts the
    // top left corner at (0.3, 0.4).
    E->SetDims(TkvVectorRectF(TPointF(0.5f - Size.X / 2, 0.5f - Size.Y / 2), Size.X, Size.Y));
    if (ElementType == etText || ElementType == etShape || ElementType == etComment) {
      TkvTextResource* Text = TkvPresentation::CreateTextResource(E, NewGUIDString(), nullptr);
      if (ElementType == etComment) {
        if (Text) Text->SetPlainText(u"Some Notes");
        E->AddMasterOverride(mofBackground, false);
        // No maker knows this kind yet: the background painter then stays empty.
        if (TkvPresentation* P = Slide->Presentation())
          if (TkvShowResource* R = P->CreateResource(rtCommentBK, u"COMMENTBK")) E->BackgroundPainter()->SetResource(R);
      }
      E->AddDefaultShapeIfNeeded();
    }
    Slide->FixThemeConnection(true);
  }
  // The old selection and any editing end first, and the new element is selected last, after the
  // slide's batch has closed.
  Slide->UnSelectElementsLow(false);
  FShowController->KillFocus();
  E->SetSelected(true);
  return E;
}

namespace {

// The element's new shape resource, of a new id, on its shape painter; nil when the loader
// makes no shape kind.
TkvShapeResource* NewShapeOf(TkvSlideElement* E) {
  TkvPresentation* P = E->Presentation();
  // Held here until its type is known, so a resource that is not a shape is freed on the early
  // return.
  std::unique_ptr<TkvShowResource> R(P ? P->CreateResource(rtShape, NewGUIDString()) : nullptr);
  auto* Shape = dynamic_cast<TkvShapeResource*>(R.get());
  if (Shape == nullptr) return nullptr;
  // Ownership passes to the painter, and Shape remains a plain pointer for the caller to fill.
  E->ShapePainter()->SetResource(R.release());
  return Shape;
}

}  // namespace

TkvSlideElement* TkvPresentationWin::AddEmptyShape(float Width, float Height, bool SessionUserCreated) {
  // This outer bracket joins the creation in AddElement and the shape change into one batch under
  // one lock.
  TEditBracket B(this);
  TkvSlideElement* E = AddElement(etShape, Width, Height);
  if (E == nullptr) return nullptr;
  TSlideBatch SB(E->Slide());
  E->AddMasterOverride(mofShape, false);
  // If no shape can be made, the element is still returned, with the shape AddElement gave it.
  if (TkvShapeResource* Shape = NewShapeOf(E)) Shape->SetEmptyShape(SessionUserCreated);
  return E;
}

TkvSlideElement* TkvPresentationWin::AddXMLShape(const String& KVShapeXML, float Width, float Height) {
  TEditBracket B(this);
  TkvSlideElement* E = AddElement(etShape, Width, Height);
  if (E == nullptr) return nullptr;
  {
    // The inner block closes the slide's batch before the element is selected again below.
    TSlideBatch SB(E->Slide());
    E->AddMasterOverride(mofShape, false);
    if (TkvShapeResource* Shape = NewShapeOf(E)) Shape->LoadFromXML(KVShapeXML);
  }
  E->SetSelected(true);
  return E;
}

// --- Library drops ----------------------------------------------------------------------------

void TkvPresentationWin::AddMedia(TkvBaseSelector* MediaSelector, const TPointF& DropPoint, bool Centered) {
  if (!FShowController || !MediaSelector) return;
  TEditBracket B(this);
  TkvSlide* Slide = FShowController->CurrentSlide();
  if (!Slide) return;
  TSlideBatch SB(Slide);
  Slide->SaveThemeIfNeeded();
  const std::unique_ptr<TkvInt64List> RowIDs = MediaSelector->BuildSelectionOrderedList();
  // Leaves before the selection is cleared, so dropping nothing changes no selection.
  if (!RowIDs || RowIDs->Count() == 0) return;
  Slide->UnSelectElementsLow(false);
  // The step is a mouse offset in window pixels, zoomed as the drop point is.
  const TPointF Step = Slide->MouseValToElement(TPointF(25, 25), true);
  TPointF Pos = Slide->MouseToElement(DropPoint);
  // Items are laid out as a diagonal cascade, each one step further right and down than the one
  // before, in the order they were selected.
  const int32_t Count = RowIDs->Count();
  // Starts half the cascade before the middle, with whole-number division: at a step of 0.02,
  // three items stand at 0.48, 0.50 and 0.52, and four run from 0.46 to 0.52.
  if (Centered) Pos = TPointF(0.5f - float(Count / 2) * Step.X, 0.5f - float(Count / 2) * Step.Y);
  TkvSQLiteDB* MediaDB = MediaSelector->DataSource()->GetDB();
  for (int32_t I = 0; I < Count; ++I) {
    TkvPresentationsLoaderOps::MediaToSlideLow(GetFileMgr(), FShowController, Slide, MediaDB,
                                               static_cast<int64_t>(RowIDs->Items()[I]), Pos, true, Centered);
    Pos = TPointF(Pos.X + Step.X, Pos.Y + Step.Y);
  }
}

// Puts the chosen scripture into the given element, or into a new one when Element is null, and
// returns the element used.
TkvSlideElement* TkvPresentationWin::AddScripture(TkvBaseSelector* ScriptureSelector, const TPointF& DropPoint,
                                                  float Width, float Height, bool Centered, TkvSlideElement* Element) {
  if (!FShowController) return nullptr;
  TEditBracket B(this);
  TkvSlide* Slide = FShowController->CurrentSlide();
  if (!Slide) return nullptr;
  TSlideBatch SB(Slide);
  Slide->SaveThemeIfNeeded();
  Slide->UnSelectElementsLow(false);
  const TPointF Size = Slide->ValToElement(TPointF(Width, Height), false);
  // A centred element starts half its size before the middle; otherwise its top left corner is the
  // drop point in slide fractions.
  const TPointF Pos = Centered ? TPointF(0.5f - Size.X / 2, 0.5f - Size.Y / 2) : Slide->MouseToElement(DropPoint);
  TkvSlideElement* Result = TkvPresentationsLoaderOps::ScriptureToElementLow(Slide, ScriptureSelector, Element);
  // Just a newly made element is placed and sized; one passed in keeps its dimensions.
  if (!Element && Result) Result->SetDims(TkvVectorRectF(Pos, Size.X, Size.Y));
  return Result;
}

void TkvPresentationWin::AddTheme(TkvBaseSelector* PresentationSelector, bool AllSlides) {
  if (!FShowController || !PresentationSelector) return;
  TEditBracket B(this);
  TkvSlide* Slide = FShowController->CurrentSlide();
  if (!Slide) return;
  TSlideBatch SB(Slide);
  Slide->SaveThemeIfNeeded();
  TkvPresentation* P = Slide->Presentation();
  TkvDataSourceSelector* DS = PresentationSelector->DataSource();
  if (!P || !DS) return;
  const int64_t RowID = DS->GetRowID(PresentationSelector->SelectedIndex());
  // Row id 0 means the selector has no usable row, so there is no theme to load.
  if (RowID == 0) return;
  // The theme is loaded into the presentation's own theme list, and applied from there in the last
  // step.
  TkvPresentation* Theme = TkvPresentationsLoaderOps::PresentationSelectorToPresentationLow(
      GetFileMgr(), P->Themes(), DS->GetDB(), ptTheme, RowID, nullptr, nullptr, false, false, true);
  if (!Theme) return;
  TlmThemeBase::ThemeContextChanged(Theme);
  // For all slides the call passes 0 and 0 where the single-slide case passes the current slide's
  // row id and 1.
  if (AllSlides)
    TkvPresentationsLoaderOps::ThemeToPresentationLow(P, Theme, 0, 0, u"", true);
  else
    TkvPresentationsLoaderOps::ThemeToPresentationLow(P, Theme, Slide->RowID(), 1, u"", true);
}

void TkvPresentationWin::AddTheme(TkvSlide* ThemeSlide, bool WantResetTheme) {
  if (!FShowController || !ThemeSlide) return;
  TEditBracket B(this);
  // The current slide serves just to find the presentation. Which slides get the theme depends on
  // their selection, so an unselected current slide is left alone.
  TkvSlide* Current = FShowController->CurrentSlide();
  TkvPresentation* P = Current ? Current->Presentation() : nullptr;
  if (!P) return;
  // One batch on the presentation spans the loop, while each slide's own batch closes at the end
  // of its turn.
  TkvUpdateBatch PB(P);
  TkvPresentation* Theme = ThemeSlide->Presentation();
  // Counted again after each slide, as the presentation's own selection commands do.
  for (int32_t I = 0; I < P->VisibleSlideCount(); ++I) {
    TkvSlide* S = P->Slides(I);
    if (!S->Selected()) continue;
    TSlideBatch SB(S);
    S->SaveThemeIfNeeded();
    // Names the source slide by its uid, so each selected slide takes the look of that one theme
    // slide.
    TkvPresentationsLoaderOps::ThemeToPresentationLow(P, Theme, S->RowID(), 1, ThemeSlide->UID(), WantResetTheme);
  }
}
