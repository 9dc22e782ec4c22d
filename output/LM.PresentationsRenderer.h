// The output renderer: turns the show controllers of one output into pictures on the GL back
// end. A root renderer owns a render thread ("ThreadRenderer (<mode>)") that paints a frame
// whenever it is asked to, continuously while animations run; a child renderer (the fold-back
// and alternate outputs) shares its master's thread and lock and is painted and presented
// inside the master's frame.
//
// What the render thread's pass touches (the renderer lock, the command queue, the render
// event, the context and the frame's surfaces) lives in a block the thread co-owns: a pass
// stuck past the 5000 ms that destruction waits is left behind, and when it comes back it
// finds the block alive and the renderer marked gone, and leaves without touching the
// renderer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.ContextSurfaceBuffer.h"
#include "KV.CriticalSection.h"
#include "KV.EventObj.h"
#include "KV.MsgHandler.h"
#include "KV.PaintBuffer.h"
#include "KV.ThreadLoop.h"
#include "LM.PresentationsTypes.h"
#include "LM.ShowControllerBase.h"
#include "OtlComm.h"
#include "System.Types.h"

class TkvFoldBackTargetResourceData;
class TkvPresentationsRenderer;

// The commands other threads queue for the render thread (the value each carries).
inline constexpr uint16_t rcSetViewPort = 1;           // view port
inline constexpr uint16_t rcFlushFoldBackTarget = 2;   // none
inline constexpr uint16_t rcFoldBackFrame = 3;         // a frame for the fold-back target
inline constexpr uint16_t rcFoldBackFrozen = 4;        // Boolean
inline constexpr uint16_t rcCurrentSlideNo = 6;        // slide number, from 1
inline constexpr uint16_t rcFoldBackDurationLeft = 7;  // time left, 100-ns units
inline constexpr uint16_t rcWake = 8;                  // none: only wakes the thread

// The children of a renderer, in joining order (not owned). Every operation takes the
// children in list order; the master's renderer lock guards the list.
class TkvPresentationsRendererChildren {
 public:
  void Add(TkvPresentationsRenderer* Child);
  void Remove(TkvPresentationsRenderer* Child);
  int32_t Count() const noexcept { return int32_t(FList.size()); }
  TkvPresentationsRenderer* Items(int32_t Index) const { return FList.at(size_t(Index)); }

  // SetWantViewPort (Value) on every child of that display type.
  void UpdateViewPort(TkvRenderViewPort Value, TkvPresentationDisplayType DisplayType);
  // The time left, to every enabled fold-back child (with a wake).
  void UpdateFoldBackDurationLeft(int64_t DurationLeft);
  // The freeze, to every enabled fold-back child.
  void SetFoldBackRenderersFrozen(bool Value);
  // The live slide's number, to every enabled child that is not a main output, when the slide
  // or its number changed since the last announcement; nil is ignored.
  void SetCurrentSlide(TkvSlide* Value);
  // Under each enabled child's lock: hands it the frame when its display type is in
  // DisplayTypes (and a frame is given), then paints it.
  void PaintLow(const Ref<IkvPaintBufferData>& Frame, TkvPresentationDisplayTypes DisplayTypes);
  // Hands the frame to every child of a type in DisplayTypes that needs frames (or all of them
  // when forced).
  void RenderBuffer(const Ref<IkvPaintBufferData>& Frame, TkvPresentationDisplayTypes DisplayTypes, bool ForceFrame);
  // Presents every enabled child whose last present succeeded.
  void RenderToScreen();
  void EndRenderLoop();
  // Flushes the fold-back target of every enabled child that is not a main output.
  void FlushBuffers();

  // Any child enabled; any enabled fold-back child; any fold-back, alternate or any child that
  // needs frames.
  bool Enabled() const;
  bool FoldBackEnabled() const;
  bool FoldBackNeedsFrames() const;
  bool AltOutputNeedsFrames() const;
  bool NeedsFrames() const;

 private:
  friend class TkvPresentationsRenderer;
  std::vector<TkvPresentationsRenderer*> FList;
  TkvSlide* FLastSlide = nullptr;
  int32_t FLastSlideNo = 0;
};

// Makes the NDI sender of an output (its format and source name) and the remote-control image
// stream, each feeding frames at SourceClock ms. Until the subsystems that send them register
// their own, each is a plain paint buffer: it takes frames and sends nothing.
using TkvAirSendCreateMethod =
    std::function<Ref<TkvPaintBuffer>(int32_t Format, const String& SourceName, uint32_t SourceClock)>;
using TkvRemoteStreamCreateMethod = std::function<Ref<TkvPaintBuffer>(uint32_t SourceClock)>;

class TkvPresentationsRenderer : public TkvPresentationsRendererBase {
 public:
  // An empty method restores the plain paint buffer.
  static void RegisterAirSendCreateMethod(TkvAirSendCreateMethod Method);
  static void RegisterRemoteStreamCreateMethod(TkvRemoteStreamCreateMethod Method);

  // A nil MasterRenderer makes a root renderer (with its own render thread, suspended until
  // the first paint request), else a child of MasterRenderer.
  TkvPresentationsRenderer(TkvPresentationDisplayMode DisplayMode, TkvPresentationDisplayType DisplayType,
                           TkvPresentationsRenderer* MasterRenderer);
  ~TkvPresentationsRenderer() override;
  TkvPresentationsRenderer(const TkvPresentationsRenderer&) = delete;
  TkvPresentationsRenderer& operator=(const TkvPresentationsRenderer&) = delete;

  // Makes and initialises the context for OutputHandle (nil: off screen); a child's context
  // shares its master's device. The result is the context's.
  bool Init(const Ref<IkvContextHandle>& OutputHandle, const TRect& OutputSize, bool SimpleOutput, bool WantFlipMode,
            bool WantRetraceChecking);

  // Under the renderer lock; the renderer paints its controllers in list order.
  void AddShowController(TkvShowControllerBase* ShowController);
  void RemoveShowController(TkvShowControllerBase* ShowController);
  int32_t ShowControllerCount();

  bool Enabled() const noexcept { return FEnabled.load(); }
  void SetEnabled(bool Value);
  bool Ready() const noexcept { return FReady.load(); }
  // False defers every paint; true makes up a deferred one.
  void SetReady(bool Value);
  // For good: no frame is painted afterwards (a child stops its master too).
  void StopRendering();

  // --- Locks --------------------------------------------------------------------------------
  // The renderer lock (re-entrant; a child's is its master's). Lock and LockNow answer the new
  // nesting count, UnLock the remaining one; the last UnLock makes up a paint refused meanwhile.
  int32_t Lock();
  int32_t LockNow() { return Lock(); }
  bool TryLock();
  int32_t UnLock();
  // Takes the controller's lock by trying again and again (giving the processor up between
  // tries), never waiting in it; false only when the renderer went meanwhile.
  bool LockShowController(TkvShowControllerBase* ShowController);

  // --- Test hooks ---------------------------------------------------------------------------
  // For the tests: called on the render thread at two racing points. PaintLockBusy: its try
  // for the renderer lock found the lock taken. FoldBackFrameToTarget: Frame is about to be
  // handed to the fold-back target found (the controller's lock given back). FrameRestEnded:
  // the rest after an animating look that found nothing new is over; Asked when a paint
  // request ended it early.
  struct TTestHooks {
    std::function<void()> PaintLockBusy;
    std::function<void(IkvPaintBufferData* Frame)> FoldBackFrameToTarget;
    std::function<void(bool Asked)> FrameRestEnded;
  };
  void SetTestHooks(TTestHooks Value);

  // --- Paint requests -----------------------------------------------------------------------
  // Paints now on the context thread, else hands the paint to the render thread.
  void Paint();
  void PaintThread();
  // A repaint, unless one is pending or an animation paints anyway.
  void Invalidate();
  // Paints on the calling thread through the output handle's safe paint.
  void SafePaint();
  // Makes the next frame take the current slide show or web picture as the freeze picture;
  // waits up to 4000 ms for that frame.
  void FreezeOutput();
  bool WaitForRenderEvent(uint32_t TimeOut);
  void CheckReadyState();
  void InvalidateFrameSkipCache() override;
  void Clear(TAlphaColor Color);

  // --- Animation ----------------------------------------------------------------------------
  bool IsAnimating();
  void StartAnimation();
  void StopAnimation();
  void PauseAnimation();
  void ResumeAnimation();
  int32_t AnimationCount() const noexcept { return FAnimationCounter.load(); }

  // --- Geometry -----------------------------------------------------------------------------
  TRect OutputSize();
  void SetOutputSize(const TRect& Value);
  TRect TargetSize();
  void SetTargetSize(const TRect& Value);
  TRect ActualTargetSize();
  TkvVectorRectF DisplayArea();
  int32_t OutputWidth() const noexcept { return FOutputWidth; }
  int32_t OutputHeight() const noexcept { return FOutputHeight; }
  float OutputAspect() const noexcept { return FOutputAspect; }
  bool ZoomAuto();
  void SetZoomAuto(bool Value);
  void SetZoomBorder(float Value);
  void SetZoomMin(float Value);
  void SetZoomMax(float Value);
  float Zoom();
  void SetZoom(float Value);
  TPointF ScrollPos() const noexcept { return FScrollPos; }
  void SetScrollPos(const TPointF& Value);
  TPointF CursorPos() const noexcept { return FCursorPos; }
  void SetCursorPos(const TPointF& Value) noexcept { FCursorPos = Value; }
  TkvContextMarshMode MarshMode() const noexcept { return FMarshMode; }
  void SetMarshMode(TkvContextMarshMode Value);
  void OutputSizeChanged();
  void ZoomChanged();
  void ScreenScrollPosChanged();

  // --- View port ----------------------------------------------------------------------------
  TkvRenderViewPort ViewPort() const noexcept { return FViewPort; }
  void SetViewPort(TkvRenderViewPort Value);
  TkvRenderViewPort WantViewPort() const noexcept { return FWantViewPort; }
  void SetWantViewPort(TkvRenderViewPort Value);
  TkvRenderViewPort NewViewPort() const noexcept { return FNewViewPort; }
  void SetNewViewPort(TkvRenderViewPort Value) noexcept { FNewViewPort = Value; }
  bool WaitingForViewPort() const noexcept { return FWaitingForViewPort; }
  std::function<void()> FOnSetRenderViewPort;

  // --- Outputs ------------------------------------------------------------------------------
  Ref<IkvContextHandle> AlphaHandle() const;
  void SetAlphaHandle(const Ref<IkvContextHandle>& Value);
  Ref<IkvContextHandle> LayeredHandle() const;
  void SetLayeredHandle(const Ref<IkvContextHandle>& Value);
  Ref<IkvContextHandle> PreviewHandle() const;
  void SetPreviewHandle(const Ref<IkvContextHandle>& Value);
  // Drops the preview swap chain.
  void ResetPreview();
  // The preview sinks, fed with every frame of a live output (one reference each). Add answers
  // false for a sink listed already, or once the list is gone.
  bool AddPreviewWin(const Ref<IkvPaintBuffer>& Value);
  void RemovePreviewWin(const Ref<IkvPaintBuffer>& Value);
  // NDI output and the remote image stream; the sinks follow at the next frame.
  bool EnableAirSend() const noexcept { return FEnableAirSend.load(); }
  void SetEnableAirSend(bool Value) noexcept { FEnableAirSend.store(Value); }
  int32_t AirSendFormat() const noexcept { return FAirSendFormat.load(); }
  void SetAirSendFormat(int32_t Value) noexcept { FAirSendFormat.store(Value); }
  bool EnableRemoteStream() const noexcept { return FEnableRemoteStream.load(); }
  // A change asks for a frame.
  void SetEnableRemoteStream(bool Value);
  bool LockOutput() const noexcept { return FLockOutput.load(); }
  void SetLockOutput(bool Value) noexcept { FLockOutput.store(Value); }
  uint64_t FPPHandle = 0;
  uint64_t FHiddenHandle = 0;

  // --- Children -----------------------------------------------------------------------------
  TkvPresentationsRenderer* MasterRenderer() const noexcept { return FMasterRenderer; }
  // Joins NewMaster (nil: leaves the current one), moving the animation count along.
  void SetMasterRenderer(TkvPresentationsRenderer* NewMaster);
  TkvPresentationsRendererChildren& Children() noexcept { return FChildren; }
  // A child of the fold-back or alternate output needs the live picture as frames.
  bool NeedsFrames();
  void SetFoldBackFrozen(bool Value) override;
  void UpdateFoldBackDurationLeft(int64_t DurationLeft) override;
  // Flushes the fold-back target on the context thread (else by command).
  void FlushFoldBackTarget();

  // --- Web output ---------------------------------------------------------------------------
  std::function<std::unique_ptr<TkvBitmap>(TObject* Sender)> FOnCreateBitmapFromBrowser;
  std::function<void(TObject* Sender, const String& URL, bool RemoveScrollBars)> FOnGoLiveWeb;
  std::function<bool(TObject* Sender, uint16_t& Key, TShiftState Shift)> FOnWebKeyDown;
  std::function<bool(TObject* Sender, TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor)>
      FOnWebMouseDown;
  std::function<bool(TObject* Sender, TShiftState Shift, const TPointF& Pt, TCursor& Cursor)> FOnWebMouseMove;
  std::function<bool(TObject* Sender, TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor)>
      FOnWebMouseUp;
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() override;
  void GoLiveWeb(const String& URL, bool RemoveScrollBars) override;
  bool WebKeyDown(uint16_t& Key, TShiftState Shift) override;
  bool WebMouseDown(TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor) override;
  bool WebMouseMove(TShiftState Shift, const TPointF& Pt, TCursor& Cursor) override;
  bool WebMouseUp(TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor) override;

  // --- State --------------------------------------------------------------------------------
  TkvPresentationDisplayMode DisplayMode() const noexcept { return FDisplayMode; }
  TkvPresentationDisplayType DisplayType() const noexcept { return FDisplayType; }
  const Ref<IkvContext>& Context() const noexcept { return FContext; }
  bool DXResult() const noexcept { return FDXResult.load(); }
  const Ref<IkvMsgHandle>& MsgHandle() const noexcept { return FMsgHandle; }
  TThreadID ThreadContext() const noexcept { return FThreadContext.load(); }
  bool SimpleOutput() const noexcept { return FSimpleOutput; }
  // The render thread's full name; empty for a renderer without one.
  String ThreadName() const;
  // The render thread's kernel id; 0 without one.
  TThreadID RenderThreadID() const;
  // The last exception the render thread caught (its message); empty when none.
  String LastException() const;
  // Live output renderers: display mode live or fold-back.
  bool IsLiveOutput() const noexcept { return FDisplayMode == dmLive || FDisplayMode == dmFoldBack; }

  // One frame of the controllers, with the renderer lock held (see the frame routine).
  bool PaintLow(bool Force);

  // How long the destruction waits for the render thread (5000 ms unless a test shortens it).
  uint32_t FDestroyWaitTime = 5000;
  // The calling thread is the one the context's GL work runs on (the render thread once it
  // painted).
  bool OnContextThread() const noexcept { return GetCurrentThreadId() == FThreadContext.load(); }

 private:
  struct TPass;
  friend class TkvPresentationsRendererChildren;

  void ApplyThreadContextRule();
  // Queues the command for this renderer's thread (a child's: drained in the master's frame);
  // Wake un-pauses the root's thread. A full queue drops it.
  void PostCommand(uint16_t Command, const TOmniValue& Value, bool Wake);
  void WakeThread();
  void DrainCommands();
  void ApplyViewPort(TkvRenderViewPort Value);
  void OnMessage(const Ref<IkvMsgHandleMsg>& Msg);
  void SafePaintRoutine();
  void ThreadPaint();
  // The render thread's try for the renderer lock, after its request was noted: false when a
  // holder still counted will make the request up at its last UnLock.
  bool TryLockForPaint();
  bool ResetHandler();
  void DeviceLostHandler();
  void DeviceChangedHandler();
  bool PresentStep(bool FastPass);
  void SwapChainCopy(const Ref<IkvContextHandle>& Handle, Ref<IkvContextHandle>& LastHandle,
                     Ref<IkvSwapChain>& SwapChain, const Ref<IkvTexture>& M, bool Shrink, bool AlphaOnly, bool FlipMode,
                     bool RetraceCheck);
  void MainControllerBefore(TkvShowControllerBase* SC, bool LastFrozen);
  // Makes or frees the NDI sender and the remote stream as they are enabled.
  void UpdateStreamSinks(const Ref<IkvContext>& C);
  // Composes M (W x H) into T, cleared to black while a foreign window is shown.
  void SinkCopy(const Ref<IkvContext>& C, const Ref<IkvTexture>& T, const Ref<IkvTexture>& M);
  void FeedSinks();
  void MarkFoldBackFrozen(bool Value);
  // The fold-back or alternate output's target element on the first controller's current
  // slide (its run-time data), or nil. Found under the controller's lock and held busy until
  // the holder goes, so that it stays alive while it is handed frames after that lock.
  struct TEndBusy {
    void operator()(TkvFoldBackTargetResourceData* Data) const;
  };
  using TFoldBackTargetHold = std::unique_ptr<TkvFoldBackTargetResourceData, TEndBusy>;
  TFoldBackTargetHold FindFoldBackTarget();
  // A copy of the test hooks; empty ones while none are set.
  TTestHooks TestHooks();
  // The live picture for the children: the types it is for (empty: none), the frame in Frame.
  TkvPresentationDisplayTypes MakeChildFrame(const Ref<IkvContext>& C, TkvShowControllerBase* SC, uint32_t W,
                                             uint32_t H, TkvPresentationDisplayTypes DisplayTypes, bool SendNow,
                                             bool Force, Ref<IkvPaintBufferData>& Frame);
  TkvPresentationsRenderer* Root() noexcept;
  TkvShowControllerBase* FirstShowController();

  // Fixed at construction.
  const TkvPresentationDisplayMode FDisplayMode;
  const TkvPresentationDisplayType FDisplayType;
  std::shared_ptr<TPass> FPass;

  std::atomic<bool> FReady{true};
  std::atomic<bool> FEnabled{false};
  std::atomic<bool> FStopRendering{false};
  std::atomic<bool> FDestroying{false};
  bool FSimpleOutput = false;
  std::atomic<bool> FDXResult{false};

  TThreadPtr<TkvThreadLoopProc> FThreadPainter;
  std::atomic<TThreadID> FThreadContext{0};
  TThreadID FThreadContextCreate = 0;
  Ref<IkvMsgHandle> FMsgHandle;

  // FHookLock guards FTestHooks; FHasTestHooks says whether any are set.
  std::mutex FHookLock;
  TTestHooks FTestHooks;
  std::atomic<bool> FHasTestHooks{false};
  // FPWLock guards FPreviewWinList (innermost of the renderer's locks).
  std::mutex FPWLock;
  std::atomic<bool> FWantPaint{false};
  std::atomic<bool> FWantThreadPaint{false};
  std::atomic<bool> FInvalidated{false};
  std::atomic<bool> FInPaintLow{false};
  std::atomic<int32_t> FSkipRenderSleepMS{0};
  std::atomic<int32_t> FAnimationCounter{0};
  std::atomic<int32_t> FLastFrameCounterSum{0};
  std::atomic<bool> FLockAnimation{false};

  // The renderer lock guards the list, the children and the fields below it.
  std::vector<TkvShowControllerBase*> FShowControllerList;
  TkvPresentationsRendererChildren FChildren;
  TkvPresentationsRenderer* FMasterRenderer = nullptr;

  TkvContextMarshMode FMarshMode = dxmmAuto;
  TRect FOutputSize{0, 0, 640, 480};
  int32_t FOutputWidth = 640;
  int32_t FOutputHeight = 480;
  float FOutputAspect = 1.3333f;
  TRect FTargetSize{0, 0, 640, 480};
  TRect FActualTargetSize{};
  bool FTargetSizeNeedsUpdate = true;
  // Guards FTargetSize, FActualTargetSize, FTargetSizeNeedsUpdate and the writes of
  // FOutputWidth and FOutputHeight (innermost: nothing is locked inside it).
  std::mutex FTargetSizeLock;
  bool FZoomAuto = true;
  float FZoomBorder = 0;
  float FZoomMin = 1;
  float FZoomMax = 1;
  float FZoom = 1;
  float FZoomBuffering = 0;
  TPointF FScrollPos{};
  TPointF FCursorPos{};

  TkvRenderViewPort FNewViewPort = rvpDirectX;
  std::atomic<TkvRenderViewPort> FWantViewPort{rvpDirectX};
  bool FWaitingForViewPort = false;
  std::atomic<bool> FWantFreezeOutput{false};

  // FHandleLock guards the three handles the output windows set from the main thread.
  mutable std::mutex FHandleLock;
  Ref<IkvContextHandle> FAlphaHandle;
  Ref<IkvContextHandle> FLayeredHandle;
  Ref<IkvContextHandle> FPreviewHandle;
  std::atomic<bool> FLockOutput{false};
  // A child frame's freeze was last sent as this.
  bool FLastFoldBackFrozen = false;
  // A copy for a sink was made in this frame.
  bool FWaitForCompletion = false;
  // The sinks (NDI with the format it was made for, the remote stream) are made and freed on
  // the render thread, under the renderer lock.
  std::atomic<bool> FEnableAirSend{false};
  std::atomic<int32_t> FAirSendFormat{0};
  Ref<TkvPaintBuffer> FAirSend;
  int32_t FAirSendMadeFormat = 0;
  std::atomic<bool> FEnableRemoteStream{false};
  Ref<TkvPaintBuffer> FRemoteStream;
  // The remote stream takes a frame this time.
  bool FRemoteActive = false;
  // Guarded by FPWLock.
  std::vector<Ref<IkvPaintBuffer>> FPreviewWinList;
  bool FPreviewWinListGone = false;
  std::atomic<bool> FHasPreviewWins{false};
  // FHandleLock also guards the render thread's last exception.
  String FException;
};
