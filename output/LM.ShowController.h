// The show controller: what one output shows. It holds the presentations of one output layer,
// the go-live render states, the screen switches, the output geometry and the renderer it
// paints through, its child controllers (which share its lock and its resource data), and the
// message handle through which it reports to the main thread. Its implementation is split by
// topic: LM.ShowController.cpp (life, locks, children, messages, updates),
// LM.ShowController.Geometry.cpp (sizes, zoom, renderer binding, display mode),
// LM.ShowController.Painting.cpp (the frame cycle and the paint request),
// LM.ShowController.GoLive.cpp (requests and the prepare pass), LM.ShowController.Playback.cpp
// (playback state and its reports), LM.ShowController.Presentations.cpp (the presentations held
// and the fold-back texts), LM.ShowController.Notifications.cpp (change brackets, the repaint
// decision, size limits, run-time data changes), LM.ShowController.Transport.cpp (transport
// commands and seeking), LM.ShowController.Transitions.cpp (starting, composing and ending the
// transitions between what the output shows), LM.ShowController.Input.cpp (the keys, mouse,
// menu and drops the host window passes on).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Types.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.MsgHandler.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowControllerBase.h"
#include "System.InterfaceList.h"

class TkvShowController;
class TkvSVGImage;

// Message numbers of a controller's own message handle.
inline constexpr int64_t scmShowChanged = 36880;
inline constexpr int64_t scmShowChangedHot = 36912;
inline constexpr int64_t scmSlideChanged = 36893;
inline constexpr int64_t scmShowEnd = 36907;
inline constexpr int64_t scmCaretChanged = 36895;
inline constexpr int64_t scmSelectionChanged = 36896;
inline constexpr int64_t scmPlayBackStateChanged = 36891;
inline constexpr int64_t scmPlayBackTypeChanged = 36892;
inline constexpr int64_t scmSlideMinMaxChanged = 36910;
inline constexpr int64_t scmResourceDataChanged = 36906;

// The child controllers of a master, in the order they were attached. Every operation walks
// them by index from the first to the last.
class TkvShowControllerChildren {
 public:
  void Add(TkvShowController* Child) { FList.push_back(Child); }
  // The first occurrence; nothing when not listed.
  void Remove(TkvShowController* Child);
  int32_t Count() const noexcept { return int32_t(FList.size()); }
  TkvShowController* Items(int32_t Index) const { return FList.at(size_t(Index)); }
  int32_t IndexOf(const TkvShowController* Child) const;

  // Each child records the request without preparing it (the master's pass prepares them).
  void GoLiveLow(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool BasicChange);
  // Each child's prepare pass, with one level of the shared lock given back around it (taken
  // again also when the pass raises).
  void PrepareLow(bool BasicChange, bool InThread);
  // Clears each child renderer's output lock.
  void UnLockRenderer();
  // Each child's end of media.
  void GraphComplete();
  // Calls Proc, or the setter with Value, with each child as receiver.
  void DoProcForObject(void (TkvShowController::*Proc)());
  void ApplyBoolean(void (TkvShowController::*Setter)(bool), bool Value);
  void ApplyInt64(void (TkvShowController::*Setter)(int64_t), int64_t Value);
  void ApplyInteger(void (TkvShowController::*Setter)(int32_t), int32_t Value);

 private:
  std::vector<TkvShowController*> FList;
};

class TkvShowController : public TkvShowControllerBase {
 public:
  TkvShowController();
  // Stops the prepare thread, then leaves the renderer, the master and the children. A class
  // derived from this one leaves its renderer in its own destructor (SetRenderer(nullptr)):
  // until this destructor does so, the render thread may still call the virtual operations.
  ~TkvShowController() override;
  TkvShowController(const TkvShowController&) = delete;
  TkvShowController& operator=(const TkvShowController&) = delete;

  // --- Links --------------------------------------------------------------------------------
  // nil for a renderer of another kind (the model's test renderer paints a controller in tests).
  TkvPresentationsRenderer* Renderer() const noexcept {
    return dynamic_cast<TkvPresentationsRenderer*>(FRenderer.load());
  }
  // Detaches from the current renderer (freeing an owned one), takes the new renderer's sizes
  // and joins its list; nil drops every device resource.
  void SetRenderer(TkvPresentationsRenderer* Value);
  // Makes, initialises and attaches an owned renderer for this controller's modes (a child of
  // the master's renderer when there is a master).
  TkvPresentationsRenderer* CreateRenderer(const Ref<IkvContextHandle>& OutputHandle, const TRect& AOutputSize,
                                           bool BufferedOutput);
  bool OwnsRenderer() const noexcept { return FOwnsRenderer; }
  TkvShowController* MasterShowController() const noexcept {
    return static_cast<TkvShowController*>(FMasterShowController);
  }
  // Leaves the old master's children and joins Value's (sharing its resource-data list).
  void SetMasterShowController(TkvShowController* Value);
  TkvShowControllerChildren& Children() noexcept { return FChildren; }
  const Ref<IkvMsgHandle>& MsgHandle() const noexcept { return FMsgHandle; }

  // --- Simple properties --------------------------------------------------------------------
  bool AutoCleanup() const noexcept { return FAutoCleanup; }
  void SetAutoCleanup(bool Value) noexcept { FAutoCleanup = Value; }
  void SetMainShowController(bool Value) noexcept { FMainShowController = Value; }
  bool Destroying() const noexcept { return FDestroying; }
  TkvPresentation* BlackPresentation() const noexcept { return FBlackPresentation; }
  void SetBlackPresentation(TkvPresentation* Value) noexcept { FBlackPresentation = Value; }
  TkvPresentation* LogoPresentation() const noexcept { return FLogoPresentation; }
  void SetLogoPresentation(TkvPresentation* Value) noexcept { FLogoPresentation = Value; }
  bool ClearScreen() const noexcept { return FClearScreen; }
  void SetDisplayType(TkvPresentationDisplayType Value) noexcept { FDisplayType = Value; }
  bool HideFeedIcon() const noexcept { return FHideFeedIcon; }
  void SetHideFeedIcon(bool Value) noexcept { FHideFeedIcon = Value; }
  TaeRenderBitmapCache* TextRenderCache() const noexcept { return FTextRenderCache; }
  TkvSlideElement* DragCaretElement() const noexcept { return FDragCaretElement; }
  int64_t FoldBackDurationLeft() const noexcept { return FFoldBackDurationLeft; }
  bool ProgressValid() const noexcept { return FProgressValid; }
  int64_t Duration() const noexcept { return FDuration; }
  int64_t Progress() const noexcept { return FProgress; }
  bool ThumbnailResultGood() const noexcept { return FThumbnailResultGood; }
  int32_t PresentationCount();
  // A slide is held as bookmark; its presentation (nil when none).
  bool BookMarkActive() const noexcept { return FBookMarkState->Slide() != nullptr; }
  TkvPresentation* BookMarkPresentation() const;

  // --- Events (fired on the main thread) ----------------------------------------------------
  TNotifyEvent OnSlideMinMaxChanged, OnChange, OnChangeHot, OnSelectionChange, OnCaretChange, OnSlideChange, OnShowEnd,
      OnPlayBackStateChange, OnProgressChange, OnPlayBackTypeChange;
  // Raised after each playback-state report, once OnPlayBackStateChange has run (the
  // transport bar refreshes its device warnings here).
  TNotifyEvent OnAfterStateChange;

  // --- Loading bracket ----------------------------------------------------------------------
  void BeginLoad() noexcept { ++FLoadCount; }
  void EndLoad() noexcept { --FLoadCount; }
  bool Loading() const noexcept { return FLoadCount > 0; }

  // --- Threads and device -------------------------------------------------------------------
  // Aborts the prepare pass and waits for it.
  void Reset() override;
  // Sets the prepare thread's abort flag and waits, without limit, until it has paused.
  void AbortThreads() override;
  // Lets the pooled render targets go, here and in the renderer's context.
  void CleanUpRenderTargetBuffer();
  void DeviceLost() override;
  void DeviceChanged() override;
  TkvShowResourceData* GetResourceDataFromType(TkvShowResourceType ResourceType);
  bool CanSkipFrameRender(int32_t& LastFrameSum) override;
  // A slide made the paint state waits for the renderer's next frame to take it (also when
  // the controller's lock is busy: its holder may be recording one). No frame is skipped then.
  bool PaintStateWaiting();
  // The prepare thread (its full name in Name); nil once the controller is going.
  TkvThreadLoopProc* PrepareThread() const noexcept { return FThreadPrepareSlide.get(); }

  // --- Geometry -----------------------------------------------------------------------------
  TRect OutputSize() override;
  // A rectangle that differs from OutputSize is applied.
  void SetOutputSize(const TRect& Value) override;
  // Stores the rectangle and hands it to the renderer, which reports the change back; without
  // one the change is reported here.
  virtual void ApplyOutputSize(const TRect& Value);
  TRect TargetSize() override;
  void SetTargetSize(const TRect& Value);
  TRect ActualTargetSize() override;
  // (width + height) / 2 of the target, integer division.
  int32_t TargetArea();
  void OutputSizeChanged() override;
  // The context zoom changed elsewhere: the sizes are derived again.
  void CheckScreenZoom();
  float Zoom() override;
  float OutputScale() override;
  // Runs Resizing.
  void ZoomChanged() override;
  // The output was resized: the swap chain is reset under the context's paint lock, every
  // element of the current presentation is marked resizing and unprepared (under the lock), and
  // the slide bounds are sent at once.
  void Resizing();
  void CalculateAspectDims();
  void SetWindowScale(float Value);
  void Invalidate() override;
  // Renames the prepare thread after the mode; only the editing modes share the text cache.
  void SetDisplayMode(TkvPresentationDisplayMode Value);

  // --- Painting -----------------------------------------------------------------------------
  // Asks for a frame now (gathered while an update batch is open).
  void Paint();
  bool Ready() override;
  TkvGoLiveState ActiveGoLiveState() override;
  TkvSlide* ActiveSlide() override;
  bool InTransition() override { return FdxTransitionHandle != nullptr; }
  // The frame cycle, on the render thread with the lock held inside an update batch; nothing
  // without a renderer or in dmThumbs. BeginPaint takes the prepared slide over (a slide sent
  // while black or logo covers the output is parked until it is lifted); Render paints it with
  // its go-live state once, later frames plainly; EndPaint drops the paint requests the frame
  // answers and queues the progress report to the main thread.
  void BeginPaint() override;
  void Prepare() override;
  void Render() override;
  void EndPaint() override;
  // The parked slide (else the active one), or the last active one, alone.
  void RenderActiveState() override;
  void RenderLastState() override;
  // The current slide prepared and painted into its (or its presentation's) thumbnail, under
  // the lock, in dmThumbs for the paint; the display mode comes back also on an error.
  void PaintThumbnail() override;
  // Counted atomically; the renderer keeps painting frames from the first start to the last
  // stop.
  void StartAnimation() override;
  void StopAnimation() override;
  // Live only: a slide show or web page leaving the screen for another presentation is hidden;
  // a live slide show holds its picture (true).
  bool FreezeGDIResources(const TkvShowControllerRenderState& FromState, const TkvShowControllerRenderState& ToState);
  void RefreshMessageAlerts();
  // What was on the output before the last slide was taken over (nil when none).
  TkvSlide* LastActiveSlide() const noexcept { return FLastActiveState->Slide(); }
  // The visible part of the output changed: the current presentation's texts check whether
  // their clipping changed (under the lock).
  void UpdateClipping() override;

  // --- Transitions --------------------------------------------------------------------------
  // At the end of BeginPaint: ends a running transition and starts the one the new active
  // state's slide asks for (none in thumbnails, on fold-back outputs, for a plain repaint, for
  // slide shows, web pages, nursery and message presentations, or for the next presentation of
  // the normal preview). A running transition counts one animation.
  void StartTransition();
  // Ends the running transition when it is done (or at once with Force), then finishes the
  // state change; nothing without an active slide.
  void EndTransition(bool Force) override;
  // Once no transition runs: the slide that was on the output before is hidden and let go, the
  // active one plays at full volume, and a presentation left for deletion is freed.
  void FinishStateChange();
  bool TransitionLocksBackground() const noexcept { return FdxTransitionLockBK; }

  // --- Notifications ------------------------------------------------------------------------
  // Each asks for its update action and, when it is not deferred, sets its want flag and sends
  // its message.
  void SelectionChanged() override;
  void CaretChanged() override;
  void CurrentSlideChanged() override;
  void ShowEnded() override;
  // The resource that asked to start a drag on the next mouse move.
  TkvShowResource* WantDragResource() override { return FWantDragResource; }
  void SetWantDragResource(TkvShowResource* Value) override { FWantDragResource = Value; }
  // Change brackets: inside one the owner hears OnChangeHot, and one OnChange when the
  // outermost bracket closes.
  void ChangeBegin();
  void ChangeEnd();
  bool InChange() const noexcept { return FOnChangeLockCount > 0; }
  // Raises a change still on its way at once.
  void CallChangeIfNeeded();
  // Any thread: at most one change message of each kind waits for the main thread.
  virtual void ShowChanged();
  // Paints when the current slide or its layout or thumbnail revision differ from what was
  // painted last; announces the change either way.
  void RepaintIfSlideChanged() override;
  void SlideUpdated() override;
  // Outside batches, drags and change brackets: the current slide's bounds go to the context's
  // dims; a change is reported at once (WantInline) or by message.
  void SlideMinMaxChanged(bool WantInline) override;
  // Any thread: applied at once when the lock is free, else queued to the main thread, which
  // waits for the lock.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) override;
  // Takes the pending changes of every resource data under the lock; false when WaitForLock is
  // off and the lock was busy.
  virtual bool ApplyResourceDataChanges(bool WaitForLock);
  void NotifyResourceData(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) override;
  // The volume Data plays at: over the held presentations and their slides, the sum of each
  // slide's largest painter share of it (0 for painters showing other data or muted).
  int32_t CountResourceDataUse(TkvShowResourceData* Data);

  // --- Going live -------------------------------------------------------------------------
  void GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool WantPrepare) override;
  // Records the request under the lock; with WantPrepare and a request recorded, prepares it
  // after the lock is given back. BasicChange repaints without a transition.
  void GoLiveLow(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool BasicChange, bool WantPrepare);
  // Hands a prepared request to the renderer at once, else prepares it on the caller's thread
  // or wakes the prepare thread.
  void GoLivePrepare(TkvGoLiveState GoLiveState, bool BasicChange);
  // One prepare pass; the prepare thread runs it with InThread true.
  void PrepareSlides(bool BasicChange, bool InThread);
  void PrepareSlide(TkvSlide* Slide, bool InThread);
  void SlidePrepared(TkvSlide* Slide) override;
  // Cancels preparation and settles the pipeline: a request hidden by black or logo is parked.
  // Not under the controller lock: it waits for the prepare pass, which takes that lock.
  void AbortGoLive();
  void FreeDeletedPresentations();
  void SetCurrentSlide(TkvSlide* Value);
  void SetBlackScreen(bool Value);
  void SetLogoScreen(bool Value);
  void SetClearScreen(bool Value);
  void ResetBlackLogoClearState();
  TkvSlide* BlackLogoSlide() const noexcept { return FBlackLogoSlide; }
  TkvPresentation* DeletePresentation() const noexcept { return FDeletePresentation; }
  bool InThreadPrepareSlide() const noexcept { return FInThreadPrepareSlide; }
  // The slides of the render states (nil when empty).
  TkvSlide* PrepareSlideOfState() const noexcept { return FPrepareState->Slide(); }
  TkvSlide* DelayedSlide() const noexcept { return FDelayedState->Slide(); }
  TkvSlide* PaintSlide() const noexcept { return FPaintState->Slide(); }
  TkvSlide* PausedSlide() const noexcept { return FPausedState->Slide(); }
  TkvSlide* BookMarkSlide() const noexcept { return FBookMarkState->Slide(); }

  // --- Playback -----------------------------------------------------------------------------
  // A new value issues the matching transport command.
  void SetPlayState(TkvPlayBackState Value);
  void SetPreviewMode(bool Value);
  void SetMute(bool Value) override;
  // Reaches every child even when this controller's value stays.
  void SetVolume(int32_t Value) override;
  void VolumeChanged();
  bool Repeating();
  void SetRepeating(bool Value);
  void SetProgress(int64_t Value);
  // Reports the progress when it changed (a master only).
  void UpdateProgress();
  void CalculateProgress(bool Advance) override;
  bool CalculateProgressLow(bool Advance);
  // End of the current slide's media, on the decode thread: repeating restarts (false), else
  // the slide stands at its end (true); the seek's end is queued to the main thread.
  bool GraphComplete() override;
  void PlayBackTypeChange() override;
  TkvPlayBackAttributes HotPlayBackAttributes();
  // Posted to the main thread: a burst of state changes gives one pending message.
  void PlayBackStateChanged();
  void PlayBackTypeChanged();
  // --- Transport (main thread) -------------------------------------------------------------
  // Play and Pause set the play state and reach the children also without a current slide.
  void Play() override;
  void Pause() override;
  // Preview mode off and stopped; with a current slide it stops (progress 0), as do the
  // children.
  void Stop();
  void PlayPrev();
  void PlayNext();
  // Fast forward and rewind while the button is held: the position moves ever faster on the
  // seek timer's ticks until SeekEnd. A child follows its master's position and runs no timer.
  void SeekForward();
  void SeekRewind();
  void SeekStart(bool Rewinding);
  void SeekEnd();
  bool InSeek() const noexcept { return FInSeek; }
  bool SeekTimerRunning() const noexcept { return FSeekTimer && FSeekTimer->Enabled(); }
  // The position slider is dragged: the slide pauses until ProgressEnd.
  void ProgressStart();
  void ProgressEnd();
  bool InProgress() const noexcept { return FInProgress; }

  // --- Presentations held ------------------------------------------------------------------
  // The list tests the index.
  TkvPresentation* GetPresentation(int32_t Index);
  // An empty presentation of that type in this controller's list.
  TkvPresentation* CreatePresentation(TkvPresentationType PresentationType);
  // Stops the threads, clears every render state and frees the presentations.
  void ClearPresentations();
  // Under the lock; nil when none.
  TkvPresentation* FindPresentationByDBID(int64_t dbid);

  // A deep copy of aPresentation in this list, fitted to this controller and showing the same
  // current slide number; made with this controller and aPresentation's (when it has one)
  // locked together.
  TkvPresentation* AddPresentation(TkvPresentation* aPresentation);
  // A deep copy of Presentation taking this controller's display type, re-themed when a theme
  // is given, then handed over to this list.
  TkvPresentation* AddPresentationQuick(TkvPresentation* Presentation, TkvPresentation* GlobalTheme,
                                        TkvPresentation* DefaultTheme);
  // Hands aPresentation over whole: it leaves its list (and its old controller's render states)
  // and joins this one, both controllers locked together; it is fitted after the locks are
  // given back.
  TkvPresentation* TakePresentation(TkvPresentation* aPresentation);
  // The presentation, and every theme it holds (their themes too), takes this controller's DPI
  // helper and computes its aspect dimensions again; their text resources take the helper and
  // the text render cache.
  void PreparePresentationForShowController(TkvPresentation* Presentation);
  // Every held presentation lays out its texts again, in list order.
  void FontFallbacksChanged();

  // --- Fed texts ----------------------------------------------------------------------------
  // Fold-back outputs only, under the lock; each short form keeps the other value.
  void UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft);
  void UpdateFoldBackNextItem(const String& NextItem) override;
  void UpdateFoldBackDurationLeft(int64_t DurationLeft) override;
  // Any display type: under the lock, the current slide's nursery alert shows the text.
  void UpdateNurseryAlert(const String& NurseryText);

  // --- Overlays (LM.ShowController.Overlays.cpp) ---------------------------------------------
  // Painted by the frame routine on the render thread under the lock. The caret shows once the
  // application was activated, for 530 of every 1060 ms from the last restart of its blink.
  void PaintCaret();
  void PaintDragCaret();
  void PaintCaretFrame(const TkvVectorRectF& CaretRect, int32_t Rotation, const TkvVectorRectF& RotationRect,
                       bool Flipped);
  // The mouse selection from FMouseDownPos to FMouseMovePos: two blended fills and two
  // borders; nothing when either side is 0.
  void PaintRubberBand();
  // At half strength in the top right of the display area while the icon is showing; the
  // place drawn is published for IsMouseOverLiveCloseIcon.
  void PaintCloseLiveIcon();
  bool IsCloseIconShowing() const noexcept { return FIsCloseIconShowing.load(); }
  // Main thread: a change invalidates the output.
  void SetIsCloseIconShowing(bool Value);
  // Main thread: Pt (window pixels, scaled by the window scale) over the icon last drawn;
  // false while it is hidden.
  bool IsMouseOverLiveCloseIcon(const TPointF& Pt);
  // Tiles made once per controller: 16 x 16 squares of 8 (0xFF141414, 0xFF000000) and 2 x 2
  // pixels (0x50FFFFFF, 0x50000000); nil without a context.
  Ref<IkvTexture> GetCheckerBoardTexture() override;
  Ref<IkvTexture> GetSelectionTexture();
  // The process-wide flag the main window sets when the application is first activated.
  static void SetApplicationActive(bool Value) noexcept;
  static bool ApplicationActive() noexcept;

  // --- Icons and editing aids (LM.ShowController.Aids.cpp) -----------------------------------
  // The program's icon images (not owned), set by the main window at start-up and drawn by
  // every output's render thread, one at a time. An image of no width or height makes no
  // texture; the audio icon's ratio is then 1.
  static void SetAudioIconImage(TkvSVGImage* Image);
  static void SetRotateIconImage(TkvSVGImage* Image);
  static void SetLockedSizerIconImage(TkvSVGImage* Image);
  static void SetCloseLiveIconImage(TkvSVGImage* Image);
  // Made again in dmEdit when the window scale changed the size (audio 512 wide, the handles
  // at the image's own width); what was made before otherwise (nil when never made).
  Ref<IkvTexture> AudioIconTexture() override;
  Ref<IkvTexture> RotateIconTexture() override;
  Ref<IkvTexture> LockedSizerIconTexture() override;
  // In dmLive and dmFoldBack: half the output width, at most 50, times the window scale.
  Ref<IkvTexture> CloseLiveIconTexture();
  // Top right of the context's display area, the texture's size; empty without texture,
  // renderer or context.
  TkvVectorRectF CloseLiveIconRect();
  // A change stops the animation counted for the old caret element and starts one for the
  // new, so frames keep coming for the blink.
  void SetCaretElement(TkvSlideElement* Value) override;
  // Repaints, unless old and new are both nil.
  void SetDragCaretElement(TkvSlideElement* Value);
  void ResetCaretBlink() noexcept;
  // Under the lock; in dmEdit into the one selected, focused, editable element (not while the
  // mouse highlights or may start a drag), elsewhere into the slide's last text.
  bool InsertText(const String& Text);
  void SetWantCheckerBoard(bool Value);
  // Gathered inside an update batch (flag 256), else OnLiveSpellUpdate for the focused element.
  void LiveSpellUpdate(bool TextChanged) override;
  TkvShowLiveSpellUpdateEvent OnLiveSpellUpdate;
  // Main thread, under the lock: the program was activated; the running show of the current
  // slide's live slide show is told.
  void AppActivated();

  // --- Input (main thread; LM.ShowController.Input.cpp) ------------------------------------
  // Points are the host window's local points times its scale (output pixels). In dmEdit the
  // gestures edit the current slide; in every other mode they go to the slide, whose
  // interactive elements may use them. Nothing happens without a current slide and a renderer
  // (answers false). The mouse, KeyDown, ContextMenu and KillFocus hold the lock.
  // Sets Key to 0 when it was consumed.
  void KeyDown(uint16_t& Key, TShiftState Shift);
  void KeyUp(uint16_t& Key, TShiftState Shift);
  // aFromContextMenu: a press raised for a context menu, not a real one.
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor, bool aFromContextMenu);
  bool MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor);
  // A press that selects Element (Primary: the element clicked, not one that follows it).
  bool MouseSelectElement(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor, TkvSlideElement* Element,
                          bool Primary);
  // The element under the point fills the popup in dmEdit; true in every other mode and
  // without a slide (the window then shows the filled popup rather than its own menu).
  bool ContextMenu(TPointF pt, TPopupMenu* ContextPopup);
  // In dmEdit: the selected elements lose focus and selection, in one selection step.
  void KillFocus() override;
  // Drops onto the slide's editable elements, in dmEdit only; only text drags are taken. While
  // an element that shows a caret takes the drag, it shows the drop caret; a drop or the drag
  // leaving clears it.
  void DragEnter(const Ref<IkvDataObject>& DataObject, TPointF Point);
  void DragOver(const Ref<IkvDataObject>& DataObject, TPointF Point, TDragOperation& Operation);
  void DragDrop(const Ref<IkvDataObject>& DataObject, TPointF Point);
  void DragLeave();
  // The drag accepted by DragEnter, until DragLeave; nil when none.
  const Ref<IkvDataObject>& DragDataObject() const noexcept { return FDragDataObject; }
  void MisspelledWordRightClicked(TObject* Sender, const String& MisspelledWord, int32_t MisspelledWordIndex,
                                  TPopupMenu* ContextPopup) override;
  // A change bracket a mouse gesture opens at most once and closes at its end.
  void MouseChangeBegin();
  void MouseChangeEnd() override;
  bool InMouseChange() const noexcept { return FInMouseChange; }
  // OnGetDragStartControl's answer; nil without it.
  TComponent* GetDragStartControl() override;
  // Asked before an element is entered for editing; true means the handler took over.
  std::function<bool(TObject* Sender, TkvSlideElement* Element)> OnEditElement;
  TkvMisspelledWordClickedEvent OnMisspelledWordRightClick;
  std::function<TComponent*(TObject* Sender)> OnGetDragStartControl;
  // The gesture under way.
  bool MouseIsDown() const noexcept { return FMouseDown; }
  bool MouseDragging() const noexcept { return FMouseDragging; }
  bool MouseCanDrag() const noexcept { return FMouseCanDrag; }
  bool MouseHighlight() const noexcept { return FMouseHighlight; }
  bool CloningElements() const noexcept { return FCloningElements; }
  TkvSlideElement* MouseCaptureElement() const noexcept { return FMouseCaptureElement; }
  // How long the last left press lasted (set by its release).
  uint32_t MouseDownTime() const noexcept { return FMouseDownTime; }

 protected:
  // The gathered update flags, in their order.
  void ProcessUpdateFlags(uint32_t Flags) override;
  void HandleMsg(const Ref<IkvMsgHandleMsg>& Msg);
  void DoPlayBackStateChange();
  void DoPlayBackTypeChange();
  // Delivered on the main thread.
  virtual void DoChange();
  virtual void DoChangeHot();
  virtual void StartPlayback(uint8_t Flags);
  virtual void PausePlayback(uint8_t Flags);
  virtual void SeekTimerTick();

  // Set early in the destructor: painting and progress reports stop.
  bool FDestroying = false;
  bool FAutoCleanup = true;
  bool FOwnsRenderer = false;
  // FAnimationLinkLock guards the animation count's crossings of zero with the renderer told
  // of them, and FAnimationUnlinked: set while the controller moves between renderers, when
  // no renderer is told (the move hands the count from one to the other).
  std::mutex FAnimationLinkLock;
  bool FAnimationUnlinked = false;
  TkvContextClientList FRenderTargetList;
  TkvShowControllerChildren FChildren;
  uint32_t FLastTextureWidth = 0;
  uint32_t FLastTextureHeight = 0;
  TkvPresentation* FDeletePresentation = nullptr;
  TkvPresentation* FBlackPresentation = nullptr;
  TkvPresentation* FLogoPresentation = nullptr;
  TkvSlide* FBlackLogoSlide = nullptr;
  int32_t FLoadCount = 0;
  TkvSlideElement* FDragCaretElement = nullptr;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FInThreadPrepareSlide = false;
  std::unique_ptr<TkvPresentationsTransitionHandleFX> FdxTransitionHandle;
  // The blend of the two backgrounds beside it while the background is locked.
  std::unique_ptr<TkvPresentationsTransitionHandleFX> FdxTransitionHandleBK;
  bool FdxTransitionLockBK = false;
  // Handles ended off the painting thread, their device objects freed by the next frame (the
  // controller's lock is held there, and the painting thread takes the context before it).
  std::vector<std::unique_ptr<TkvPresentationsTransitionHandleFX>> FRetiredTransitionHandles;
  // Read on any thread by ShowChanged; changed on the main thread.
  std::atomic<int32_t> FOnChangeLockCount{0};
  // Notification-pending flags; set on any thread, read and cleared on the main thread.
  std::atomic<bool> FWantOnChange{false}, FWantShowChanged{false}, FWantShowChangedHot{false}, FWantSlideChanged{false},
      FWantShowEnd{false}, FWantCaretChanged{false}, FWantSelectionChanged{false}, FInvalidated{false},
      FWantPlayBackStateChange{false}, FWantPlayBackTypeChange{false}, FWantOnSlideMinMaxChanged{false};
  int64_t FFoldBackDurationLeft = 0;
  int64_t FLastUpdateProgress = 0;
  int64_t FLastUpdateDuration = 0;
  std::unique_ptr<TTimer> FSeekTimer;
  TkvSlide* FLastSlidePainted = nullptr;
  int64_t FLastRevisionPainted = 0;
  int64_t FLastThumbRevPainted = 0;
  bool FOptionsSavBlackScreen = false;
  bool FOptionsSavLogoScreen = false;
  bool FOptionsSavClearScreen = false;
  String FOptionsSavFoldBackNextItem;
  bool FHideFeedIcon = false;
  Ref<IkvTexture> FAudioIconTexture, FRotateIconTexture, FLockedSizerIconTexture, FCloseLiveIconTexture,
      FCheckerBoardTexture, FSelectionTexture;
  // 1 while a message of that kind is posted and not yet handled.
  std::atomic<int64_t> FWaitingShowChangedMsg{0}, FWaitingShowChangedHotMsg{0}, FWaitingPlaybackStateChangeMsg{0};
  // The seek under way (main thread): its start on the 64-bit tick, its direction and the
  // position it has reached.
  bool FInSeek = false;
  uint64_t FSeekStartTick = 0;
  bool FSeekRewinding = false;
  int64_t FLastSeekPos = 0;

  // Overlays and editing aids. The tick at which the caret blink started (any thread); the
  // pointer's last position and whether a press may start a drag (the input sets them, under
  // the lock); the close icon's flag (main thread writes, render thread reads).
  std::atomic<uint32_t> FCaretInterval{0};
  TPointF FMouseMovePos{};
  bool FMouseCanDrag = false;
  std::atomic<bool> FIsCloseIconShowing{false};
  bool FLiveSpellUpdateTextChanged = false;

 private:
  friend class TkvShowControllerChildren;
  TkvShowResource* FWantDragResource = nullptr;
  // Input: the gesture beyond what the base holds (main thread, under the lock).
  TPointF FClickPoint{};
  uint32_t FMouseDownTime = 0;
  TkvSlideElement* FMouseCaptureElement = nullptr;
  bool FMouseCanFocus = false;
  bool FMouseCanDBLClickFocus = false;
  uint16_t FLastKey = 0;
  bool FCloningElements = false;
  Ref<IkvDataObject> FDragDataObject;
  bool FInMouseChange = false;
  // The topmost element under the point that takes drops; nil when none.
  TkvSlideElement* DropElementAt(TkvSlide* Slide, TPointF Point);
  // The drops' caret element, set under the lock.
  void SetDragCaretUnderLock(TkvSlideElement* Value);
  // Where the close icon was drawn last (screen units); FCloseIconRectLock guards it.
  std::mutex FCloseIconRectLock;
  TkvVectorRectF FCloseIconRectShown{};
  // Brings Field up to date from Image at width W0 (0: the image's own) times the window scale.
  void UpdateIconTexture(Ref<IkvTexture>& Field, int32_t Which, int32_t W0);
  void AddChild(TkvShowController* Child);
  void RemoveChild(TkvShowController* Child);
  // The zoom border of the editing modes for an output of that size.
  float ZoomBorder(const TRect& Size) const;
  float ContextZoom();
  // Go-live steps.
  bool RecordRequest(TkvGoLiveState& GoLiveState, TkvSlide* Slide, bool BasicChange);
  void MarkFirstSlide(TkvSlide* Slide);
  void MarkCurrentForDeletion();
  void ApplyPlayStateRule();
  // Live: the next slide and the one on screen belong to two slide-show presentations, and the
  // one on screen runs its show with other data than the next.
  bool SwitchesSlideShows();
  void MakeCurrent(TkvSlide* Slide);
  void RequestPaint(bool Synchronous);

  // Painting steps.
  // A progress report queued by a frame and not yet run on the main thread.
  std::atomic<bool> FWaitingUpdateProgress{false};
  bool PaintsFrames() const;
  void RenderSlides(TkvGoLiveState GoLiveState, TkvSlide* FromSlide, TkvSlide* ToSlide, bool FromClearScreen,
                    bool ToClearScreen);
  void PaintSlideDirect(TkvSlide* ToSlide, bool ToClearScreen);
  void PaintEditBackground();
  // Width x Height bitmap of the slide, cut to its presentation's aspect at full height; leaves
  // FThumbnailResultGood false when the scene cannot begin.
  void RenderThumbnail(TkvSlide* Slide, bool ClearScreen, int32_t Width, int32_t Height);
  void RenderSlideToTexture(const Ref<IkvContext>& Context, const Ref<IkvTexture>& Texture, TkvSlide* Slide,
                            bool ClearScreen);

  // Transition steps.
  // Frees the running transition's handles (the animation count is the caller's); off the
  // painting thread they are retired for the next frame to free.
  void FreeTransitionHandles();
  // Frees the retired handles: on the painting thread, or with the context locked where the
  // caller holds no controller lock (the destructor).
  void FreeRetiredTransitionHandles(bool LockContext);
  // One frame of the running transition from FromSlide to ToSlide (either may be nil).
  void RenderTransition(TkvSlide* FromSlide, TkvSlide* ToSlide, bool FromClearScreen, bool ToClearScreen);
  // Slide (nil: nothing) painted into Target, whose origin is Offset of the output; PaintPart 0
  // all elements, 1 only the background element, 2 all but it.
  void PaintSlideToTarget(TkvSlide* Slide, bool ClearScreen, const Ref<IkvTexture>& Target, const TPointF& Offset,
                          uint8_t PaintPart);
};

// The name the prepare thread takes in that display mode.
String ShowControllerPrepareThreadName(TkvPresentationDisplayMode Mode);
