/*
 * Places an output window on a display or custom rectangle, with an optional key window beside it
 * or on another display. The setters store a choice, UpdateAlphaWindow settles the key window,
 * UpdateBounds computes the areas, and WantShow or WantHide applies them to this window, the frame
 * and the key window. Init connects the renderer's callbacks to this form. Web snapshots cross
 * threads: a worker queues a request to the main thread and waits on an event, while a lock guards
 * the stored image stream. The slot behind CreateWithTag carries the tag into the constructor.
 */
#include "LMform.LiveOutput.FMX.h"

#include <cmath>
#include <optional>

#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.Monitors.h"
#include "KV.Registry.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.AlphaOutput.FMX.h"
#include "LMform.LayeredWindow.FMX.h"
#include "LMframe.PreviewOuput.FMX.h"
#include "LmrStreams_output.h"
#include "System.Thread.h"

namespace {

TRect Rounded(const TRectF& R) {
  return TRect(int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top)), int32_t(std::lround(R.Right)),
               int32_t(std::lround(R.Bottom)));
}

// The physical bounds of a display: its bounds in the class library's units times its scale.
TRect PhysicalBounds(const TDisplay& D) {
  // Edges are scaled and then rounded one by one: a display from 1280 to 2560 units at scale 1.5
  // gives 1920 to 3840 pixels.
  return Rounded(
      TRectF(D.Bounds.Left * D.Scale, D.Bounds.Top * D.Scale, D.Bounds.Right * D.Scale, D.Bounds.Bottom * D.Scale));
}

// The scale of the display that holds the centre of R (physical pixels); 1 without one.
float ScaleOfDisplayAt(const TRect& R) {
  TScreen* S = Screen();
  const float CX = (float(R.Left) + float(R.Right)) / 2, CY = (float(R.Top) + float(R.Bottom)) / 2;
  for (int32_t I = 0, N = S->DisplayCount(); I < N; ++I) {
    const TDisplay D = S->Displays(I);
    const TRect P = PhysicalBounds(D);
    // Left and top edges count as inside, right and bottom ones do not, so a centre on the border
    // between two displays belongs to the right or lower one.
    if (CX >= float(P.Left) && CX < float(P.Right) && CY >= float(P.Top) && CY < float(P.Bottom)) return D.Scale;
  }
  return 1;
}

// Halves R to its left half.
TRect LeftHalf(TRect R) {
  // A rectangle from 1920 to 3840 becomes 1920 to 2880.
  R.Right = R.Left + R.Width() / 2;
  return R;
}

// The tag CreateWithTag hands to the constructor (main thread).
std::optional<NativeInt>& PendingTag() {
  // An optional rather than a plain number, so that a form constructed without CreateWithTag keeps
  // its default tag, and a tag of 0 can still be handed over.
  static std::optional<NativeInt> Tag;
  return Tag;
}

void SetCloaked(TCommonCustomForm* F, bool Cloaked) { SetFormDwmAttribute(F, DWMWA_CLOAK, Cloaked); }

}  // namespace

// ---------------------------------------------------------------------------
// ShowFormInitially
// ---------------------------------------------------------------------------

void ShowFormInitially(TCommonCustomForm* Form) {
  Form->HandleNeeded();
  // The first show happens at one unit in size, so hardly anything is seen before the caller
  // cloaks or places the window. Callers must set the real bounds afterwards.
  Form->SetBoundsF(0, 0, 1, 1);
  Form->SetVisible(true);
}

// ---------------------------------------------------------------------------
// TForm_LiveOutput
// ---------------------------------------------------------------------------

TForm_LiveOutput::TForm_LiveOutput(TComponent* AOwner) : TkvForm(AOwner) {
  if (PendingTag()) SetTag(*PendingTag());
  PendingTag().reset();
  Constraints()->SetMaxWidth(8192);
  Constraints()->SetMaxHeight(8192);
  SetCanMinimize(false);
  Fill()->SetKind(TBrushKind::Solid);
  Fill()->SetColor(TAlphaColors::Black);
}

TForm_LiveOutput* TForm_LiveOutput::CreateWithTag(TComponent* AOwner, NativeInt ATag) {
  RegisterLMOutputWindowClasses();
  // The frame copies its owner's tag while the stream is read: the constructor sets it first.
  PendingTag() = ATag;
  try {
    auto* F = TCommonCustomForm::Create<TForm_LiveOutput>(AOwner);
    PendingTag().reset();
    return F;
  } catch (...) {
    PendingTag().reset();
    throw;
  }
}

TForm_LiveOutput::~TForm_LiveOutput() {
  // The counter rises before the event is set: a worker waiting in CreateBitmapFromBrowser wakes
  // at once, sees the counter and returns null. Queued requests are then removed because their
  // lambda holds this form's pointer, and the frame is shut down before the key window is deleted.
  ++FNoWebSnapshots;
  FSnapshotReadyEvent.SetEvent();
  TThread::RemoveQueuedEvents(this);
  if (Frame_LiveOutput) Frame_LiveOutput->DeInit();
  delete FAlphaOutputForm;
  FAlphaOutputForm = nullptr;
}

void TForm_LiveOutput::Loaded() {
  TkvForm::Loaded();
  Frame_LiveOutput = dynamic_cast<TFrame_LiveOutput*>(FindComponent(u"Frame_LiveOutput"));
  SetBorderIcons(TBorderIcons{});
}

void TForm_LiveOutput::CreateHandle() {
  TkvForm::CreateHandle();
  SetOutputWindowStyle(FormWindow(this));
  FNeedInitialPaint = true;
}

void TForm_LiveOutput::DoHide() {
  TkvForm::DoHide();
  if (ComponentState().Contains(csDestroying) && Frame_LiveOutput && Frame_LiveOutput->LayeredForm())
    Frame_LiveOutput->LayeredForm()->WantHide();
}

void TForm_LiveOutput::Notification(TComponent* AComponent, TOperation Operation) {
  TkvForm::Notification(AComponent, Operation);
  // The key window is owned by this form and may be freed through the component system. Clearing
  // the pointer keeps the destructor from deleting it a second time.
  if (Operation == opRemove && AComponent == FAlphaOutputForm) FAlphaOutputForm = nullptr;
}

void TForm_LiveOutput::Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController) {
  if (!Frame_LiveOutput) return;
  Frame_LiveOutput->SetDisplayMode(FDisplayMode);
  Frame_LiveOutput->Init(DisplayType, MasterShowController);
  TkvPresentationWin* W = Frame_LiveOutput->PresentationWin();
  TkvPresentationsRenderer* R = W ? W->Renderer() : nullptr;
  if (!R) return;
  // Native handles are passed on only when the panel exists and already has one; otherwise the
  // renderer's field keeps its value.
  if (Frame_LiveOutput->Panel_PowerPoint && Frame_LiveOutput->Panel_PowerPoint->Handle())
    R->FPPHandle = Frame_LiveOutput->Panel_PowerPoint->Handle()->GetHandle();
  if (Frame_LiveOutput->Panel_Hidden && Frame_LiveOutput->Panel_Hidden->Handle())
    R->FHiddenHandle = Frame_LiveOutput->Panel_Hidden->Handle()->GetHandle();
  // These callbacks capture this form, so it must outlive their use by the renderer.
  R->FOnSetRenderViewPort = [this] { ViewPortChanged(); };
  R->FOnCreateBitmapFromBrowser = [this](TObject* Sender) { return CreateBitmapFromBrowser(Sender); };
  R->FOnWebKeyDown = [](TObject*, uint16_t&, TShiftState) { return false; };
  R->FOnWebMouseDown = [](TObject*, TMouseButton, TShiftState, const TPointF&, TCursor&) { return false; };
  R->FOnWebMouseMove = [](TObject*, TShiftState, const TPointF&, TCursor&) { return false; };
  R->FOnWebMouseUp = [](TObject*, TMouseButton, TShiftState, const TPointF&, TCursor&) { return false; };
  WireAlphaHandle();
}

void TForm_LiveOutput::ViewPortChanged() {
  // The renderer can report a change while the form is being torn down, when the frame must no
  // longer be touched.
  if (ComponentState().Contains(csDestroying) || !Frame_LiveOutput) return;
  TkvPresentationWin* W = Frame_LiveOutput->PresentationWin();
  if (!W || !W->Renderer()) return;
  const TkvRenderViewPort V = W->Renderer()->ViewPort();
  Frame_LiveOutput->SetViewPort(V);
  // While foreign content shows, the key window shows black.
  if (FAlphaOutputForm) FAlphaOutputForm->SetTransparencyEnabled(V == rvpDirectX);
}

void TForm_LiveOutput::WireAlphaHandle() {
  // Called from Init and from UpdateAlphaWindow, because either the renderer or the key window may
  // come first. Whichever call finds both present makes the connection.
  TkvPresentationWin* W = Frame_LiveOutput ? Frame_LiveOutput->PresentationWin() : nullptr;
  if (!W || !W->Renderer()) return;
  if (FAlphaOutputForm && FAlphaOutputForm->AlphaHandleControl)
    W->Renderer()->SetAlphaHandle(FAlphaOutputForm->AlphaHandleControl->Handle());
}

TRect TForm_LiveOutput::OutputSize() const { return Frame_LiveOutput ? Frame_LiveOutput->OutputSize() : TRect(); }

TRect TForm_LiveOutput::ScreenMargins() const { return Frame_LiveOutput ? Frame_LiveOutput->ScreenMargins() : TRect(); }

void TForm_LiveOutput::SetScreenMargins(const TRect& Value) {
  if (Frame_LiveOutput) Frame_LiveOutput->SetScreenMargins(Value);
}

TDisplay TForm_LiveOutput::GetOutputDisplay(int32_t Monitor) {
  // An index outside the current display list, as after a display is unplugged, falls back to the
  // primary display.
  const int32_t Index = TkvMonitors::OutputMonitorToIndex(Monitor);
  TScreen* S = Screen();
  if (Index >= 0 && Index < S->DisplayCount()) return S->Displays(Index);
  return TkvMonitors::PrimaryDisplay();
}

void TForm_LiveOutput::SetOutputMonitor(int32_t Value) {
  // Choosing -1 again normally changes nothing, but it must get through when the custom rectangle
  // was edited since the last call.
  if (Value != FOutputMonitor || (Value == -1 && FCustomOutputRectChanged)) {
    // With two displays, 2 is kept while 3 is stored as 0. The negative values -1 (custom
    // rectangle) and -2 (bounds left alone) pass unchanged.
    FOutputMonitor = Value > Screen()->DisplayCount() ? 0 : Value;
    // The key window comes first, since UpdateBounds halves the output according to the
    // side-by-side flag set there.
    UpdateAlphaWindow();
    UpdateBounds();
  }
  FCustomOutputRectChanged = false;
}

void TForm_LiveOutput::SetCustomOutputRect(const TRect& Value) {
  if (Value == FCustomOutputRect) return;
  FCustomOutputRect = Value;
  // The new rectangle is only stored here; the next SetOutputMonitor(-1) applies it. With another
  // monitor selected no flag is needed, as the switch to -1 is itself a change.
  if (FOutputMonitor == -1) FCustomOutputRectChanged = true;
}

void TForm_LiveOutput::SetAlphaMonitor(int32_t Value) {
  if (Value == FAlphaMonitor) return;
  FAlphaMonitor = Value;
  UpdateAlphaWindow();
  UpdateBounds();
}

void TForm_LiveOutput::UpdateBounds() {
  if (FOutputMonitor == -2) return;
  if (FOutputMonitor == -1) {
    // A custom rectangle is taken as physical pixels, and the same numbers serve as the size limit
    // in ApplyBounds.
    FFullSizeBounds = FCustomOutputRect;
    FScaledBounds = FCustomOutputRect;
  } else {
    const TDisplay D = GetOutputDisplay(FOutputMonitor);
    FFullSizeBounds = PhysicalBounds(D);
    FScaledBounds = Rounded(D.Bounds);
  }
  if (Frame_LiveOutput) {
    Frame_LiveOutput->SetTag(Tag());
    // The frame receives the whole area before the halving below, so with a key side by side on a
    // 1920 pixel wide display it is told 1920 while this window takes 960.
    Frame_LiveOutput->SetOutputSize(FFullSizeBounds);
  }
  if (FAlphaOutputForm && FAlphaSideBySide) {
    FFullSizeBounds = LeftHalf(FFullSizeBounds);
    FScaledBounds = LeftHalf(FScaledBounds);
  }
  // Both branches reapply the bounds, so a hidden output also moves to its new place while it
  // stays cloaked.
  if (FIsVisible)
    WantShow();
  else
    WantHide();
  // The main window's restacking of its outputs (UpdateLiveOutputZOrder) joins here with the
  // main window.
}

void TForm_LiveOutput::ApplyBounds() {
  // The limits are renewed before the bounds, as limits left from a smaller display could hold the
  // window below its new size.
  Constraints()->SetMaxWidth(float(FScaledBounds.Width()));
  Constraints()->SetMaxHeight(float(FScaledBounds.Height()));
  const float Scale = ScaleOfDisplayAt(FFullSizeBounds);
  // Pixels go back to library units: 1920 by 1080 pixels on a display of scale 1.5 become 1280 by
  // 720.
  SetBoundsF(float(FFullSizeBounds.Left) / Scale, float(FFullSizeBounds.Top) / Scale,
             float(FFullSizeBounds.Width()) / Scale, float(FFullSizeBounds.Height()) / Scale);
}

void TForm_LiveOutput::WantShow() {
  // Read before the flag is raised, so the nudge below runs on a change from hidden to shown and
  // not on each bounds update.
  const bool WasVisible = FIsVisible;
  FIsVisible = true;
  HandleNeeded();
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
  }
  ApplyBounds();
  if (!WasVisible) {
    // Moved one pixel to the left and back: the window system takes a fresh look at it.
    const TRectF B = BoundsF();
    SetBoundsF(B.Left - 1, B.Top, B.Width(), B.Height());
    SetBoundsF(B.Left, B.Top, B.Width(), B.Height());
  }
  SetCloaked(this, false);
  SetVisible(true);
  if (Frame_LiveOutput) Frame_LiveOutput->WantShow();
  ShowAlpha();
}

void TForm_LiveOutput::WantHide() {
  FIsVisible = false;
  HandleNeeded();
  if (FNeedInitialPaint) {
    FNeedInitialPaint = false;
    ShowFormInitially(this);
  }
  // Cloaking precedes ApplyBounds, which may enlarge the window from the one unit of its first
  // show to the full output.
  SetCloaked(this, true);
  ApplyBounds();
  if (Frame_LiveOutput) Frame_LiveOutput->WantHide();
  HideAlpha();
}

void TForm_LiveOutput::ShowAlpha() {
  if (FAlphaOutputForm) FAlphaOutputForm->WantShow(FAlphaRect);
}

void TForm_LiveOutput::HideAlpha() {
  if (FAlphaOutputForm) FAlphaOutputForm->WantHide(FAlphaRect);
}

void TForm_LiveOutput::UpdateAlphaWindow() {
  TkvPresentationWin* W = Frame_LiveOutput ? Frame_LiveOutput->PresentationWin() : nullptr;
  if (FAlphaMonitor == 0) {
    // The renderer lets go of the native child's handle before the window that holds it is
    // deleted.
    if (W && W->Renderer()) W->Renderer()->SetAlphaHandle(nullptr);
    delete FAlphaOutputForm;
    FAlphaOutputForm = nullptr;
    return;
  }
  if (FAlphaMonitor == -1 && FOutputMonitor != -1) return;
  if (FAlphaMonitor == -1 && FOutputMonitor == -1)
    FAlphaSideBySide = true;
  else if (FAlphaMonitor > -1 && FOutputMonitor > -1)
    FAlphaSideBySide = GetOutputDisplay(FOutputMonitor).Index == GetOutputDisplay(FAlphaMonitor).Index;
  else
    // A custom output rectangle with a key on a display: each keeps its own area.
    FAlphaSideBySide = false;
  if (!FAlphaOutputForm) {
    FAlphaOutputForm = TCommonCustomForm::Create<TForm_AlphaOutput>(this);
    FAlphaOutputForm->SetParentForm(this);
    if (FAlphaOutputForm->AlphaHandleControl) FAlphaOutputForm->AlphaHandleControl->SetVisible(true);
    // Gives the new window its handle and first show in the cloaked state, still with the previous
    // FAlphaRect. The new rectangle arrives through ShowAlpha below, or through the callers'
    // UpdateBounds when the output is hidden.
    HideAlpha();
    FAlphaOutputForm->SetTransparencyEnabled(Frame_LiveOutput && Frame_LiveOutput->ViewPort() == rvpDirectX);
  }
  FAlphaRect = FAlphaMonitor == -1 ? FCustomOutputRect : Rounded(GetOutputDisplay(FAlphaMonitor).Bounds);
  // The output takes the left half and the key the right one: an area from 0 to 1920 is cut to 0
  // to 960 and then shifted by 960, giving 960 to 1920.
  if (FAlphaSideBySide) {
    FAlphaRect = LeftHalf(FAlphaRect);
    const int32_t Half = FAlphaRect.Width();
    FAlphaRect.Left += Half;
    FAlphaRect.Right += Half;
  }
  WireAlphaHandle();
  if (FIsVisible) ShowAlpha();
}

// --- Web snapshots ------------------------------------------------------------------------

std::unique_ptr<TkvBitmap> TForm_LiveOutput::CreateBitmapFromBrowser(TObject* /*Sender*/) {
  // On the main thread the wait would wait for itself.
  if (IsMainThread()) return nullptr;
  // Reset before the counter is checked. If the destructor sets the event just before this reset,
  // its raised counter is seen on the next line; if it sets it later, the wait ends. The other
  // order could lose that wake-up.
  FSnapshotReadyEvent.ResetEvent();
  if (FNoWebSnapshots.load() > 0) return nullptr;
  TThread::Queue(this, [this] { RequestSnapshot(); });
  // The worker waits half a second at most. The counter is read again because the destructor
  // signals the same event as a finished snapshot.
  if (FSnapshotReadyEvent.WaitFor(500) != wrSignaled || FNoWebSnapshots.load() > 0) return nullptr;
  // Held while the image is decoded, so that SnapshotCompleted cannot replace and free the stream
  // during reading.
  std::lock_guard<std::mutex> G(FWebSnapshotLock);
  if (!FWebSnapshotStream) return nullptr;
  try {
    // The stream is kept between calls, and an earlier decode may have left its position at the
    // end.
    FWebSnapshotStream->SetPosition(0);
    return TkvBitmap::CreateBitmapFromStream(btGUI, *FWebSnapshotStream);
  } catch (const Exception&) {
    return nullptr;
  }
}

void TForm_LiveOutput::RequestSnapshot() {
  // No browser shows a loaded page: the renderer keeps the last snapshot taken, if any.
  FSnapshotReadyEvent.SetEvent();
}

void TForm_LiveOutput::SnapshotCompleted(TObject* /*Sender*/, const String& /*URL*/, TStream* ImageStream,
                                         bool& FreeStream) {
  // Returning before FreeStream is cleared leaves the stream with the caller. Past this point the
  // form owns it, and reset frees the one held before.
  if (FNoWebSnapshots.load() > 0) return;
  FreeStream = false;
  {
    std::lock_guard<std::mutex> G(FWebSnapshotLock);
    FWebSnapshotStream.reset(ImageStream);
  }
  // Signalled after the lock is released and the stream stored, so the woken worker finds the new
  // image.
  FSnapshotReadyEvent.SetEvent();
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void RegisterLMOutputWindowClasses() {
  static bool Done = false;
  // CreateWithTag and CreateLayered both call this before they build a form, so the class names
  // are known when its stream is read. Later calls return here.
  if (Done) return;
  Done = true;
  LmrRegisterStreams_output();
  RegisterKVFormsClasses();
  RegisterFmxFormsClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxObjectsClasses();
  RegisterClass<TkvHandleControl>(u"TkvHandleControl");
  RegisterClass<TFrame_LiveOutputBase>(u"TFrame_LiveOutputBase");
  RegisterClass<TFrame_LiveOutput>(u"TFrame_LiveOutput");
  RegisterClass<TForm_AlphaOutput>(u"TForm_AlphaOutput");
  RegisterClass<TForm_LiveOutput>(u"TForm_LiveOutput");
  RegisterClass<TForm_LayeredWindow>(u"TForm_LayeredWindow");
  RegisterKVLayoutsClasses();
  RegisterClass<TkvPreviewWin>(u"TkvPreviewWin");
  RegisterClass<TFrame_PreviewOuput>(u"TFrame_PreviewOuput");
}

TkvPresentationWin* OutputPresentationWin(TForm_LiveOutput* W) {
  // Null at any step, be it the window or its frame, yields null, so callers need a single test.
  return W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
}

TkvShowController* OutputShowController(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = OutputPresentationWin(W);
  return PW ? PW->ShowController() : nullptr;
}
