// The show controller as the presentation model sees it: the recursive lock that guards every
// presentation, slide and element a controller holds (a child controller uses its master's),
// the pair lock that takes two such locks together, the go-live render states, the sizes and
// modes the model reads, and the notifications its change flags call. The output subsystem's
// TkvShowController derives from TkvShowControllerBase and gives the pure virtual operations
// their bodies; the renderer it paints through derives from TkvPresentationsRendererBase.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FMX.Surfaces.h"
#include "FMX.Types.h"
#include "KV.Base.h"
#include "KV.Context.h"
#include "KV.CriticalSection.h"
#include "KV.DPIHelper.h"
#include "KV.ThreadLoop.h"
#include "KV.Types.h"
#include "LM.PresentationsTextDefaults.h"
#include "LM.PresentationsTypes.h"
#include "LM.PresentationsWinResponder.h"
#include "System.Types.h"
#include "System.h"

class TkvBitmap;
class TkvElementPainter;
class TkvPresentation;
class TkvPropertySet;
class TkvPresentationList;
class TkvShowControllerBase;
class TkvShowResource;
class TkvShowResourceData;
class TkvSlide;
class TkvSlideElement;
class TaeRenderBitmapCache;
class TComponent;
class TPopupMenu;

// Where a renderer's picture comes from: its own context, a running slide show, a web view or
// a preview of another window.
enum TkvRenderViewPort : uint8_t { rvpDirectX, rvpPowerPoint, rvpWeb, rvpPreview };

// ---------------------------------------------------------------------------
// Render states
// ---------------------------------------------------------------------------

// What holding a slide in a render state does to the slide: the presentation classes supply
// it (they sit above this header). Hold raises the delete lock of the slide's presentation
// (and takes the slide's run-time data); LetGo undoes that; PresentationOf answers the slide's
// presentation.
struct TkvRenderStateSlideMethods {
  void (*Hold)(TkvSlide* Slide) = nullptr;
  void (*LetGo)(TkvSlide* Slide) = nullptr;
  TkvPresentation* (*PresentationOf)(TkvSlide* Slide) = nullptr;
};

// One stage of the go-live pipeline: the slide it holds and the request that produced it. A
// slide held by any render state keeps its presentation alive (the presentation's delete lock).
// Guarded by the owning controller's lock.
class TkvShowControllerRenderState : public TObject {
 public:
  TkvShowControllerRenderState() = default;
  TkvShowControllerRenderState(const TkvShowControllerRenderState&) = delete;
  TkvShowControllerRenderState& operator=(const TkvShowControllerRenderState&) = delete;
  // Clears the state first, so the slide is let go.
  ~TkvShowControllerRenderState() override;

  TkvSlide* Slide() const noexcept { return FSlide; }
  // A different slide: the new one is held first, then the old one let go, then the new one
  // stored. The same slide changes nothing.
  void SetSlide(TkvSlide* Value);
  // Copies State, PresState and both clear-screen flags, then holds the source's slide.
  void Assign(const TkvShowControllerRenderState& Src);
  // State and PresState become lsNone and the slide nil; the clear-screen flags stay.
  void Clear();

  // One process-wide slot, filled by the presentation classes before their first slide
  // exists; setting a slide without it raises EInvalidOperation. Answers the methods it
  // replaces.
  static TkvRenderStateSlideMethods RegisterSlideMethods(const TkvRenderStateSlideMethods& Methods) noexcept;
  // The slide's presentation; nil for nil.
  static TkvPresentation* PresentationOfSlide(TkvSlide* Slide);

  TkvGoLiveState State = lsNone;
  TkvGoLiveState PresState = lsNone;
  bool ClearScreen = false;
  bool ClearScreenActive = false;

 private:
  TkvSlide* FSlide = nullptr;
};

// A transition the controller can run; its description (the "inputs.NN" sections) is what
// the model reads of it.
class TkvPresentationsTransitionHandle : public TObject {
 public:
  virtual TkvPropertySet* PropertySet() = 0;
};

// ---------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------

// What the model uses of the renderer a show controller paints through.
class TkvPresentationsRendererBase : public TkvObject {
 public:
  bool FoldBackFrozen() const noexcept { return FFoldBackFrozen; }
  // Writing false lifts the freeze of the fold-back output.
  virtual void SetFoldBackFrozen(bool Value) = 0;
  // Hands the live item's time left (100-ns units) to the fold-back outputs' controllers.
  virtual void UpdateFoldBackDurationLeft(int64_t DurationLeft) = 0;

  // The web output: each calls the matching event of the renderer when one is assigned, else
  // answers nil or false.
  virtual std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() = 0;
  virtual void GoLiveWeb(const String& URL, bool RemoveScrollBars) = 0;
  virtual bool WebKeyDown(uint16_t& Key, TShiftState Shift) = 0;
  virtual bool WebMouseDown(TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor) = 0;
  virtual bool WebMouseMove(TShiftState Shift, const TPointF& Pt, TCursor& Cursor) = 0;
  virtual bool WebMouseUp(TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor) = 0;

  // The next frame is painted even when every animation reports the frame it showed last (a
  // video held at its end still has to show the slide's end).
  virtual void InvalidateFrameSkipCache() = 0;

  // The rendering context; none until the renderer is initialised.
  Ref<IkvContext> FContext;
  TkvRenderViewPort FViewPort = rvpDirectX;
  bool FFoldBackFrozen = false;
  // The slide the frozen fold-back output shows.
  TkvSlide* FFoldBackFrozenSlide = nullptr;
};

// ---------------------------------------------------------------------------
// Resource-data list
// ---------------------------------------------------------------------------

// A show controller's list of the run-time data its painters show (a child controller takes
// its parent's). The data objects hold it by interface; it does not own them. All operations
// take the list's re-entrant lock.
class IkvShowResourceDataList : public virtual IInterface {
 public:
  virtual Ref<IkvContext> Context() = 0;
  virtual TkvPresentationsRendererBase* Renderer() = 0;
  virtual TkvShowControllerBase* ShowController() = 0;
  // Passes the device's loss or change to every data object in list order.
  virtual void DeviceLost() = 0;
  virtual void DeviceChanged() = 0;
  virtual void Lock() = 0;
  virtual void UnLock() = 0;
  // Appends the data (no duplicate check: only freshly made data is added).
  virtual void Add(TkvShowResourceData* Resource) = 0;
  virtual void RemoveResource(TkvShowResourceData* Resource) = 0;
  // Binds listed data the painter can share for DataHash, its resource's painter data key and
  // type: running data (whose hot hash or key differs from the one it was made under) whose hot
  // hash and key match is taken over; data at rest whose hash and key match is shared, by
  // interactive and feed painters only when its matched uid is theirs. Web painters never
  // share. False when none matched (the painter then makes new data).
  bool SetResourceData(TkvElementPainter* ElementPainter, uint32_t DataHash);
  // The same for a painter whose effective resource the caller already holds (nil: none).
  virtual bool SetResourceData(TkvElementPainter* ElementPainter, uint32_t DataHash, TkvShowResource* Resource) = 0;
  // The first listed data of that type; nil when none.
  virtual TkvShowResourceData* GetResourceDataFromType(TkvShowResourceType ResourceType) = 0;
  // For the render thread: true when every animating data object reports a known frame, their
  // number equals AnimationCounter and the sum of their frame counters equals LastFrameSum
  // (which is otherwise updated to the new sum).
  virtual bool CanSkipFrameRender(int32_t AnimationCounter, int32_t& LastFrameSum) = 0;
  // Flags plus the pending flags each listed data object hands over (and passes to its
  // painters), in list order.
  virtual TkvShowResourceChangeFlags ResourceChangedDelay(TkvShowResourceChangeFlags Flags) = 0;
};

class TkvShowResourceDataList : public TInterfacedObject, public IkvShowResourceDataList {
 public:
  explicit TkvShowResourceDataList(TkvShowControllerBase* AShowController) : FShowController(AShowController) {}

  Ref<IkvContext> Context() override;
  TkvPresentationsRendererBase* Renderer() override;
  TkvShowControllerBase* ShowController() override;
  // The controller that made the list clears it when it goes.
  void ClearShowController();
  void DeviceLost() override;
  void DeviceChanged() override;
  void Lock() override { FListLock.lock(); }
  void UnLock() override { FListLock.unlock(); }
  void Add(TkvShowResourceData* Resource) override;
  void RemoveResource(TkvShowResourceData* Resource) override;
  using IkvShowResourceDataList::SetResourceData;
  bool SetResourceData(TkvElementPainter* ElementPainter, uint32_t DataHash, TkvShowResource* Resource) override;
  TkvShowResourceData* GetResourceDataFromType(TkvShowResourceType ResourceType) override;
  bool CanSkipFrameRender(int32_t AnimationCounter, int32_t& LastFrameSum) override;
  TkvShowResourceChangeFlags ResourceChangedDelay(TkvShowResourceChangeFlags Flags) override;
  int32_t Count();

 private:
  // FListLock guards the list; FControllerLock the controller while it is used (Context) or
  // cleared. A resource's data asks for the controller and its context while holding its own
  // lock, and the list's lock is taken before a data's lock elsewhere (CanSkipFrameRender,
  // DeviceLost), so neither may wait for the list's lock; the controller is also read with no
  // lock at all (ShowController).
  std::recursive_mutex FListLock;
  std::mutex FControllerLock;
  std::atomic<TkvShowControllerBase*> FShowController;
  std::vector<TkvShowResourceData*> FList;
};

// ---------------------------------------------------------------------------
// Show controller
// ---------------------------------------------------------------------------

// Makes the Gaussian blur filter on a context; nil when it cannot. Its values: "Width" and
// "Height" (integers, the target's size), "Radius" (float) and "Texture" (the source).
using TkvGaussianBlurCreateMethod = Ref<IkvContextFilter> (*)(IkvContext* Context);
// A new controller of the output subsystem's class, for model work that needs one of its own.
using TkvShowControllerCreateMethod = std::unique_ptr<TkvShowControllerBase> (*)();

// The update-batch flags of a show controller: inside BeginUpdate/EndUpdate the notification
// is only gathered and carried out once by the outermost EndUpdate.
inline constexpr uint32_t scuRepaintIfSlideChanged = 0x1;
inline constexpr uint32_t scuSlideMinMaxChanged = 0x2;
inline constexpr uint32_t scuPaint = 0x4;
inline constexpr uint32_t scuSelectionChanged = 0x8;
inline constexpr uint32_t scuCaretChanged = 0x10;
inline constexpr uint32_t scuCurrentSlideChanged = 0x20;
inline constexpr uint32_t scuPlayBackTypeChanged = 0x40;
inline constexpr uint32_t scuPlayBackStateChanged = 0x80;
inline constexpr uint32_t scuLiveSpellUpdate = 0x100;
inline constexpr uint32_t scuShowEnded = 0x200;

class TkvShowControllerBase : public TkvBeginEndObject {
 public:
  TkvShowControllerBase();
  TkvShowControllerBase(const TkvShowControllerBase&) = delete;
  TkvShowControllerBase& operator=(const TkvShowControllerBase&) = delete;
  // Frees the render states (each lets its slide go) and, when it made its resource-data list,
  // leaves the list without controller (data objects may still hold the list).
  ~TkvShowControllerBase() override;

  // The list of the resource data this controller's painters show; made by the constructor.
  const Ref<TkvShowResourceDataList>& ResourceDataList() const noexcept { return FResourceDataList; }
  // A child controller shows through its parent's list, so the painters of both share data:
  // it leaves its own list (which it no longer serves as controller) and takes Parent's. Made
  // before its presentations are shown.
  void TakeResourceDataList(TkvShowControllerBase* Parent);
  // The table through which the elements of every presentation it holds share text defaults.
  TkvTextDefaultHashTable* TextDefaultHashTable() const noexcept { return FTextDefaultHashTable.get(); }

  // --- Lock ---------------------------------------------------------------------------------
  // The controller lock: re-entrant, and the lock of every presentation, slide and element the
  // controller holds. With a master all three act on the master (up the chain), so a master and
  // its children share one lock. These hide TkvBeginEndObject's Lock/UnLock, which guard only
  // the gathered update flags.
  void Lock();
  void UnLock();
  // Enters only when that needs no waiting; the depth counts only a success.
  bool TryLock();
  // Nesting of this controller's own lock (a child's stays 0: its master counts).
  int32_t LockDepth() const noexcept { return FLockDepth.load(std::memory_order_relaxed); }

  // --- Identity and links -------------------------------------------------------------------
  // Creation order from a process-wide counter (the first controller of a process is 1).
  int32_t Index() const noexcept { return FIndex; }
  TkvShowControllerBase* MasterShowController() const noexcept { return FMasterShowController; }
  TkvPresentationList* PresentationList() const noexcept { return FPresentationList; }
  // A presentation list that goes lets its controller go first (under the controller's lock):
  // the controller keeps no link to a freed list.
  void UnbindPresentationList(TkvPresentationList* List);
  TkvPresentationsRendererBase* Renderer() const noexcept { return FRenderer; }
  // The renderer's context, counted, nil without a renderer. Read under the link's lock: a
  // renderer is unlinked (SetRendererLink) before it goes, so the one read here is alive.
  Ref<IkvContext> RendererContext() const;
  // Every change of the renderer link: it waits for a RendererContext reading the old one.
  void SetRendererLink(TkvPresentationsRendererBase* Value);
  // For the tests: called at the racing points of the renderer link. rlpRead: in
  // RendererContext, the link read and its lock held; rlpChanging: in SetRendererLink before
  // it takes the lock; rlpChanged: after it gave the lock back.
  enum TRendererLinkPoint : uint8_t { rlpRead, rlpChanging, rlpChanged };
  void SetRendererLinkHook(std::function<void(TRendererLinkPoint)> Value);
  Ref<IkvDPIHelper> DPIHelper() const { return FDPIHelper; }
  IkvPresWinResponder* ParentWinResponder() const noexcept { return FParentWinResponder; }
  void SetParentWinResponder(IkvPresWinResponder* Value) noexcept { FParentWinResponder = Value; }

  // --- State --------------------------------------------------------------------------------
  // The slide of the current render state and its presentation; nil when none.
  TkvSlide* CurrentSlide() const noexcept { return FCurrentState->Slide(); }
  TkvPresentation* CurrentPresentation() const;
  TkvPresentationDisplayMode DisplayMode() const noexcept { return FDisplayMode; }
  TkvPresentationDisplayType DisplayType() const noexcept { return FDisplayType; }
  bool PreviewMode() const noexcept { return FPreviewMode; }
  bool ThemeEditor() const noexcept { return FThemeEditor; }
  void SetThemeEditor(bool Value) noexcept { FThemeEditor = Value; }
  bool OptionsActive() const noexcept { return FOptionsActive; }
  bool BlackScreen() const noexcept { return FBlackScreen; }
  bool LogoScreen() const noexcept { return FLogoScreen; }
  bool WantCheckerBoard() const noexcept { return FWantCheckerBoard; }
  float WindowScale() const noexcept { return FWindowScale; }
  int32_t OutputWidth() const noexcept { return FOutputWidth; }
  int32_t OutputHeight() const noexcept { return FOutputHeight; }
  double OutputAspect() const noexcept { return FOutputAspect; }
  TkvPlayBackState PlayState() const noexcept { return FPlayState; }
  bool Mute() const noexcept { return FMute; }
  int32_t Volume() const noexcept { return FVolume; }
  TkvSlideElement* CaretElement() const noexcept { return FCaretElement; }
  const String& FoldBackNextItem() const noexcept { return FFoldBackNextItem; }
  int32_t AnimationCounter() const noexcept { return FAnimationCounter.load(); }
  // The value multiplied by the controller's zoom.
  TPointF ValToScreen(const TPointF& Value);

  // Width to height of the show controllers' audio icon image; 1 while none is set.
  static float AudioIconRatio() noexcept;
  // The process-wide cache of rendered glyph and run masks that text shares; made on first
  // use. Every controller starts with it (the editing mode keeps it).
  static TaeRenderBitmapCache* SharedTextRenderCache();

  // --- Sizes (the output's geometry) --------------------------------------------------------
  virtual TRect OutputSize() = 0;
  virtual void SetOutputSize(const TRect& Value) = 0;
  virtual TRect TargetSize() = 0;
  virtual TRect ActualTargetSize() = 0;
  // The rendering context's zoom and scale; 1 without a renderer or context.
  virtual float Zoom() = 0;
  virtual float OutputScale() = 0;

  // --- Notifications the model's change flags call ------------------------------------------
  // Repaints when the current slide, its layout revision or its thumbnail revision differ from
  // what was painted last, then announces the change (deferred while updating).
  virtual void RepaintIfSlideChanged() = 0;
  virtual void SlideUpdated() = 0;
  virtual void SelectionChanged() = 0;
  virtual void CurrentSlideChanged() = 0;
  virtual void SlideMinMaxChanged(bool WantInline) = 0;
  // Asks the renderer to repaint (not while rendering thumbnails).
  virtual void Invalidate() = 0;
  virtual void ShowEnded() = 0;
  // Applies a resource data's pending changes under the lock when it is free, else later.
  virtual void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) = 0;
  // Passes the flags to every painter of the held presentations.
  virtual void NotifyResourceData(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) = 0;
  virtual void PlayBackTypeChange() = 0;

  // --- Going live and preparing -------------------------------------------------------------
  virtual void GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool WantPrepare) = 0;
  // The slide finished preparing; called while the slide's lock is held.
  virtual void SlidePrepared(TkvSlide* Slide) = 0;
  // Stops the prepare thread and the slides' worker threads.
  virtual void AbortThreads() = 0;
  virtual void CalculateProgress(bool Flag) = 0;
  virtual void StartAnimation() = 0;
  virtual void StopAnimation() = 0;
  // End of media; the answer is what the resource data hands back to the player.
  virtual bool GraphComplete() = 0;
  virtual bool CanSkipFrameRender(int32_t& LastFrameSum) = 0;
  virtual void KillFocus() = 0;
  virtual void Pause() = 0;
  virtual void Play() = 0;
  virtual void SetMute(bool Value) = 0;
  // 0 to 100.
  virtual void SetVolume(int32_t Value) = 0;
  // A change stops the animation for the old caret element and starts it for the new one.
  virtual void SetCaretElement(TkvSlideElement* Value) = 0;
  virtual void UpdateFoldBackNextItem(const String& Text) = 0;

  // --- What the output renderer drives -----------------------------------------------------
  // The renderer paints a controller only through these, on its render thread with the
  // controller locked (or on the thread of a safe paint).
  // The shown content is ready (a slide show or web page reported its first picture).
  virtual bool Ready() = 0;
  // The go-live state of the slide being painted, else that of the active state.
  virtual TkvGoLiveState ActiveGoLiveState() = 0;
  // The slide on the output now; nil when none.
  virtual TkvSlide* ActiveSlide() = 0;
  // A transition between two slides is running.
  virtual bool InTransition() = 0;
  // Ends the running transition: with Force at once, else only once it is done. The
  // presentation list ends it before it clears the render states.
  virtual void EndTransition(bool Force) = 0;
  // The renderer's geometry changed: its output size, its zoom, its scroll position.
  virtual void OutputSizeChanged() = 0;
  virtual void ZoomChanged() = 0;
  virtual void UpdateClipping() = 0;
  // The rendering device was reset, lost, or replaced by another.
  virtual void Reset() = 0;
  virtual void DeviceLost() = 0;
  virtual void DeviceChanged() = 0;
  // The live item's time left (100-ns units), for a fold-back output's countdown.
  virtual void UpdateFoldBackDurationLeft(int64_t DurationLeft) = 0;
  // One frame, inside an update batch: take the paint state over, prepare, draw into the
  // current render target, finish.
  virtual void BeginPaint() = 0;
  virtual void Prepare() = 0;
  virtual void Render() = 0;
  virtual void EndPaint() = 0;
  // Draws the active slide, or the last one, alone and without transition.
  virtual void RenderActiveState() = 0;
  virtual void RenderLastState() = 0;
  // Paints the current slide's thumbnail (a thumbnail renderer's safe paint).
  virtual void PaintThumbnail() = 0;
  // --- What an element's text tells its controller while it is edited in place --------------
  // The live spelling of the focused text changed (TextChanged: its text too).
  virtual void LiveSpellUpdate(bool TextChanged) = 0;
  // A right click on a misspelled word: the word, its index in the text and the menu to fill.
  virtual void MisspelledWordRightClicked(TObject* Sender, const String& MisspelledWord, int32_t MisspelledWordIndex,
                                          TPopupMenu* ContextPopup) = 0;
  // Closes the change bracket a mouse gesture opened.
  virtual void MouseChangeEnd() = 0;
  virtual void CaretChanged() = 0;
  // The control a drag out of the output starts from; nil for none.
  virtual TComponent* GetDragStartControl() = 0;
  // A resource that asked to start a drag on the next mouse move; nil for none.
  virtual TkvShowResource* WantDragResource() = 0;
  virtual void SetWantDragResource(TkvShowResource* Value) = 0;

  // --- Drawing helpers ----------------------------------------------------------------------
  // Icon and pattern textures made on first use; nil when none can be made.
  virtual Ref<IkvTexture> GetCheckerBoardTexture() = 0;
  virtual Ref<IkvTexture> RotateIconTexture() = 0;
  virtual Ref<IkvTexture> LockedSizerIconTexture() = 0;

  // The picture an audio element shows in the editor; nil when none can be made.
  virtual Ref<IkvTexture> AudioIconTexture() = 0;

  // A surface holding the outline of Rect grown by Padding (without Rect, or with an empty one,
  // of a square sized from the padding and the line width), stroked with LineColor at
  // LineWidth with Join and filled with FillColor, turned by Rotation degrees. SizeOut receives
  // the cut size 2 x Padding + max(ceil(LineWidth), 4) + 2. Rect receives the surface's place:
  // its former top-left minus the padding. With MeasureOnly nothing is kept (nil) and
  // OffsetOut receives the per-axis difference between the turned rectangle's extent and the
  // turned stroke's. Nil for a line width or rectangle that is not finite, and for a surface
  // that is empty or wider or higher than 8192 pixels (the largest texture every output takes).
  std::unique_ptr<TBitmapSurface> CreateOutlineSurface(TkvVectorRectF* Rect, TAlphaColor LineColor,
                                                       TAlphaColor FillColor, float LineWidth,
                                                       TkvElementBorderJoin Join, int32_t Padding, int32_t Rotation,
                                                       float* SizeOut, bool MeasureOnly, TPointF* OffsetOut);
  // That surface as a texture of the renderer's context (none without one, or with
  // MeasureOnly).
  void CreateOutlineTexture(Ref<IkvTexture>& Texture, TkvVectorRectF* Rect, TAlphaColor LineColor,
                            TAlphaColor FillColor, float LineWidth, TkvElementBorderJoin Join, int32_t Padding,
                            int32_t Rotation, float* SizeOut, bool MeasureOnly, TPointF* OffsetOut);
  // A white outline texture of Rect drawn twice: tinted 0xFFBBBBBB and, half a pixel on,
  // 0x1F000000 (CaretStyle), else 0x4FFFFFFF and then 0x4F000000. Nothing for a rectangle whose
  // rounded-up width or height exceeds 8000.
  void PaintSelectionFrame(const TkvVectorRectF& Rect, float LineWidth, int32_t Rotation,
                           const TkvVectorRectF& RotationRect, bool CaretStyle, bool Flipped);
  // The texture into Rect multiplied by Color, turned about RotationRect; nothing without a
  // rendering context.
  void DrawTintedTexture(const TkvVectorRectF& Rect, const Ref<IkvTexture>& Texture, TAlphaColor Color, bool Filtered,
                         int32_t Rotation, const TkvVectorRectF& RotationRect, bool Flipped);

  // --- Fields the model reads or writes -----------------------------------------------------
  // Guarded by the controller lock unless said otherwise.
  // Atomic: the resources' render threads (a text's, for one) read it without the lock while
  // the controller is given to another renderer or leaves its own.
  // Written only through SetRendererLink.
  std::atomic<TkvPresentationsRendererBase*> FRenderer{nullptr};
  // Held while the link changes and while RendererContext reads through it (innermost but
  // for FLinkHookLock, which guards FLinkHook).
  mutable std::mutex FRendererLinkLock;
  mutable std::mutex FLinkHookLock;
  std::function<void(TRendererLinkPoint)> FLinkHook;
  std::atomic<bool> FHasLinkHook{false};
  TkvShowControllerBase* FMasterShowController = nullptr;
  // The host window, not counted (it outlives its controller).
  IkvPresWinResponder* FParentWinResponder = nullptr;
  bool FMainShowController = true;
  float FWindowScale = 1;
  // Context zoom at the last layout.
  float FLastContextZoom = 0;
  TRect FOutputSize{0, 0, 64, 48};
  int32_t FOutputWidth = 64;
  int32_t FOutputHeight = 48;
  double FOutputAspect;
  TRect FTargetSize{0, 0, 64, 48};
  TRect FActualTargetSize{};
  bool FTargetSizeNeedsUpdate = true;
  TkvPresentationDisplayMode FDisplayMode = dmEdit;
  TkvPresentationDisplayType FDisplayType = dtMain;
  bool FPreviewMode = false;
  bool FThemeEditor = false;
  bool FOptionsActive = false;
  bool FBlackScreen = false;
  bool FLogoScreen = false;
  bool FClearScreen = false;
  bool FWantCheckerBoard = false;
  // The last thumbnail paint was complete; thumbnail builders read it.
  bool FThumbnailResultGood = false;
  // Cleared when that presentation is destroyed.
  TkvPresentation* FBookMarkOptionsPresentation = nullptr;
  String FFoldBackNextItem;
  // Progress of the current slide (100-ns units), written by the presentation.
  int64_t FDuration = 0;
  int64_t FProgress = 0;
  bool FProgressValid = false;
  int64_t FLastCalculateProgress = 0;
  int64_t FLastCalculateDuration = 0;
  bool FInProgress = false;
  TkvPlayBackState FPlayState = pbsStopped;
  bool FMute = false;
  int32_t FVolume = 100;
  TkvSlideElement* FCaretElement = nullptr;
  // Mouse state of editing.
  bool FMouseDown = false;
  TPointF FMouseDownPos{};
  TkvSlideElement* FMouseDownElement = nullptr;
  bool FMouseDragging = false;
  bool FMouseHighlight = false;
  TkvSlideElementSizer FMouseSizer = esNone;
  TShiftState FShiftState{};
  // The shared blur filter; nil until the first element that blurs creates it.
  Ref<IkvContextFilter> FFilterGaussianBlur;
  // The blur shadows and reflections use: FFilterGaussianBlur, made first (and kept) with the
  // registered create method on Context when it is nil. Nil without either: the effects then
  // stay sharp. Called on the render thread under the lock.
  Ref<IkvContextFilter> GaussianBlur(IkvContext* Context);
  // One process-wide slot, the last registration wins; nil (the default) unregisters.
  static void RegisterGaussianBlurCreateMethod(TkvGaussianBlurCreateMethod Method) noexcept;
  // The class that CreateShowController makes: one process-wide slot, the last registration
  // wins; nil (the default) unregisters.
  static void RegisterDefaultCreateMethod(TkvShowControllerCreateMethod Method) noexcept;
  // A new controller of the registered class, owned by the caller. Raises EInvalidOperation
  // "No show controller class is registered" while none is.
  static std::unique_ptr<TkvShowControllerBase> CreateShowController();
  // The glyph and run mask cache handed to the text of held presentations (not owned); nil
  // where the display mode shares none.
  TaeRenderBitmapCache* FTextRenderCache = nullptr;
  // The prepare thread ("ShowControllerPrepare"), made and ended by the subsystem that runs it
  // (before this base goes, since its pass uses the controller).
  TThreadPtr<TkvThreadLoopProc> FThreadPrepareSlide;
  // Changed only atomically.
  std::atomic<int32_t> FAnimationCounter{0};

  // Thumbnail and preview owners set it: a live feed's placeholder then shows its icon faded.
  bool FHideFeedIcon = false;

  // The eight render states.
  std::unique_ptr<TkvShowControllerRenderState> FCurrentState;
  std::unique_ptr<TkvShowControllerRenderState> FActiveState;
  std::unique_ptr<TkvShowControllerRenderState> FPrepareState;
  std::unique_ptr<TkvShowControllerRenderState> FDelayedState;
  std::unique_ptr<TkvShowControllerRenderState> FPaintState;
  std::unique_ptr<TkvShowControllerRenderState> FPausedState;
  std::unique_ptr<TkvShowControllerRenderState> FLastActiveState;
  std::unique_ptr<TkvShowControllerRenderState> FBookMarkState;

 protected:
  // The owned presentation list; the subsystem that creates it stores it here and frees it.
  TkvPresentationList* FPresentationList = nullptr;
  // Sets the process-wide audio icon ratio (the audio icon image's setter).
  static void SetAudioIconRatio(float Value) noexcept;

 private:
  void RunLinkHook(TRendererLinkPoint Point) const;

  int32_t FIndex;
  Ref<IkvDPIHelper> FDPIHelper;
  Ref<TkvCriticalSection> FLock;
  std::atomic<int32_t> FLockDepth{0};
  Ref<TkvShowResourceDataList> FResourceDataList;
  std::unique_ptr<TkvTextDefaultHashTable> FTextDefaultHashTable = std::make_unique<TkvTextDefaultHashTable>();
};

// ---------------------------------------------------------------------------
// Locking two objects together
// ---------------------------------------------------------------------------

// Takes two locks given as operations without ever waiting for one while holding the other:
// under the process-wide pair lock, try the first, then the second; when the second fails give
// the first back, leave the pair lock, yield and try again. Returns with both held. Serves show
// controllers, resources and resource data alike.
void LockTwo(const std::function<bool()>& TryLock1, const std::function<void()>& UnLock1,
             const std::function<bool()>& TryLock2);

// The controllers LockShowControllers locked (either may be nil).
struct TkvShowControllerPair {
  TkvShowControllerBase* First = nullptr;
  TkvShowControllerBase* Second = nullptr;
};

// Both through LockTwo when both are given, else the one given; the same controller twice is
// entered twice.
TkvShowControllerPair LockShowControllers(TkvShowControllerBase* First, TkvShowControllerBase* Second);
// Unlocks First, then Second, skipping nil.
void UnLockShowControllers(const TkvShowControllerPair& Pair);
