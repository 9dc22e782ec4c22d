// Test support: a concrete show controller on the model's controller base. Every operation the
// output subsystem gives a body is recorded here with the thread that called it, so that a test
// can ask which notifications the model sent, in which order and from where. Its renderer
// draws on a real rendering context of the GL back end on Mesa's software rasteriser
// (surfaceless EGL, LIBGL_ALWAYS_SOFTWARE=1): the checkerboard tile and the two icon textures
// are real textures of that context.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LM.ShowControllerBase.h"

namespace lmrtest {

struct TTestControllerCall {
  std::string Name;
  std::thread::id Thread;
};

// A renderer whose context is a fresh context of the GL back end on llvmpipe.
class TTestRenderer : public TkvPresentationsRendererBase {
 public:
  TTestRenderer();
  // Paints through Context (a fresh, initialised context of the GL back end, for a test's own
  // subclass of it).
  explicit TTestRenderer(Ref<IkvContext> Context);

  void SetFoldBackFrozen(bool Value) override;
  void UpdateFoldBackDurationLeft(int64_t DurationLeft) override { FLastDurationLeft = DurationLeft; }
  // No web events are assigned here: nil and false.
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() override;
  void GoLiveWeb(const String&, bool) override {}
  bool WebKeyDown(uint16_t&, TShiftState) override { return false; }
  bool WebMouseDown(TMouseButton, TShiftState, const TPointF&, TCursor&) override { return false; }
  bool WebMouseMove(TShiftState, const TPointF&, TCursor&) override { return false; }
  bool WebMouseUp(TMouseButton, TShiftState, const TPointF&, TCursor&) override { return false; }
  // Counts the requests; this renderer skips no frames.
  void InvalidateFrameSkipCache() override { FFrameSkipInvalidations.fetch_add(1); }
  std::atomic<int32_t> FFrameSkipInvalidations{0};

  // Clears a Width x Height render target to Background, runs Paint with the context drawing
  // into it (screen units = pixels), and reads it back as 0xAARRGGBB words, top row first. Any
  // thread may render (the controller's render thread too): the context is left current on
  // none.
  std::vector<uint32_t> Render(int32_t Width, int32_t Height, TAlphaColor Background,
                               const std::function<void()>& Paint);

  int64_t FLastDurationLeft = 0;
};

// Waits, when it goes, until the collector has freed what it was handed before: a data object
// a controller's end passed to the collector thread would otherwise still be queued when the
// test program exits, and the leak check of the sanitizer builds would report it. A base of
// every test controller, declared before the controller's own base so that it runs after it.
class TCollectorDrain {
 public:
  ~TCollectorDrain();
};

// The controller's two threads as the output subsystem runs them: a prepare thread
// ("ShowControllerPrepare") whose pass runs OnPrepare with the controller locked, and a render
// thread ("ShowControllerRender") whose pass takes the controller only by TryLock (abandoning
// the frame when it is busy) and runs OnRender inside one update batch. Both sleep between
// passes and are joined by the destructor.
class TTestShowController : public TCollectorDrain, public TkvShowControllerBase {
 public:
  TTestShowController();
  // Paints through Renderer (not owned; nil for none).
  explicit TTestShowController(TTestRenderer* Renderer);
  ~TTestShowController() override;

  // Set before asking for a pass; run on the prepare thread under the lock, and on the render
  // thread under a successful TryLock.
  std::function<void()> OnPrepare;
  std::function<void()> OnRender;
  // Wakes the thread for one pass and waits until it has paused again (false after 20 s).
  bool PrepareOnce();
  bool RenderOnce();
  // Render passes that drew, and those abandoned because the lock was busy.
  int32_t FramesRendered() const noexcept { return FFramesRendered.load(); }
  int32_t FramesAbandoned() const noexcept { return FFramesAbandoned.load(); }
  // The threads' ids, known once each has run a pass.
  std::thread::id PrepareThreadId() const;
  std::thread::id RenderThreadId() const;

  // The go-live pipeline as the output subsystem runs it, for tests that do not drive the
  // states themselves (off by default; OnPrepare and OnRender, when set, still take the
  // passes). GoLive asking for a prepare puts the slide into the prepare state, resets its
  // prepare event and wakes the prepare thread (a pass already running starts again with the
  // newer slide). The pass brackets the prepare: the presentation's delete lock, the slide
  // pinned and acquired, PrepareSlide on the thread, released, unlocked; a prepared slide that
  // is Ready becomes the paint state (its event set), one that is not waits in the delayed
  // state until its CheckReady reaches SlidePrepared. The render pass paints the paint state's
  // slide into a 1920 x 1080 target (LastFrame), then updates its presentation's progress.
  bool FLivePipeline = false;
  // Brackets the prepare passes of the live pipeline ran to their end.
  int32_t PreparePasses() const noexcept { return FPreparePasses.load(); }
  // The last frame the render pass painted (0xAARRGGBB words, top row first).
  std::vector<uint32_t> LastFrame() const;

  // Makes Master (or nil) this controller's master: its lock becomes the master's.
  void SetMaster(TTestShowController* Master) { FMasterShowController = Master; }

  // The calls recorded so far, in order.
  std::vector<TTestControllerCall> Calls() const;
  // The names alone, in order.
  std::vector<std::string> CallNames() const;
  void ClearCalls();

  TRect OutputSize() override { return FOutputSize; }
  void SetOutputSize(const TRect& Value) override;
  TRect TargetSize() override { return FTargetSize; }
  TRect ActualTargetSize() override { return FActualTargetSize; }
  float Zoom() override { return FZoom; }
  float OutputScale() override { return 1; }

  void RepaintIfSlideChanged() override { Record("RepaintIfSlideChanged"); }
  void SlideUpdated() override { Record("SlideUpdated"); }
  void SelectionChanged() override { Record("SelectionChanged"); }
  void CurrentSlideChanged() override { Record("CurrentSlideChanged"); }
  void SlideMinMaxChanged(bool WantInline) override {
    Record(WantInline ? "SlideMinMaxChanged(inline)" : "SlideMinMaxChanged");
  }
  void Invalidate() override { Record("Invalidate"); }
  void ShowEnded() override { Record("ShowEnded"); }
  void ResourceDataChanged(TkvShowResourceData*, TkvShowResourceChangeFlags) override { Record("ResourceDataChanged"); }
  void NotifyResourceData(TkvShowResourceData*, TkvShowResourceChangeFlags) override { Record("NotifyResourceData"); }
  void PlayBackTypeChange() override { Record("PlayBackTypeChange"); }
  void GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool WantPrepare) override;
  // In the live pipeline a delayed slide found ready becomes the paint state.
  void SlidePrepared(TkvSlide* Slide) override;
  // Waits until a running prepare pass has finished.
  void AbortThreads() override;
  void CalculateProgress(bool) override { Record("CalculateProgress"); }
  void StartAnimation() override;
  void StopAnimation() override;
  bool GraphComplete() override {
    Record("GraphComplete");
    if (OnGraphComplete) OnGraphComplete();
    return true;
  }
  // When set (before the media plays), run by GraphComplete on the thread that reports the end
  // of the media (a player's decode thread).
  std::function<void()> OnGraphComplete;
  bool CanSkipFrameRender(int32_t&) override { return false; }
  void KillFocus() override { Record("KillFocus"); }
  void Pause() override { Record("Pause"); }
  void Play() override { Record("Play"); }
  void SetMute(bool Value) override { FMute = Value; }
  void SetVolume(int32_t Value) override { FVolume = Value; }
  void SetCaretElement(TkvSlideElement* Value) override { FCaretElement = Value; }
  void UpdateFoldBackNextItem(const String& Text) override { FFoldBackNextItem = Text; }
  // What an element's text tells its controller: recorded; no drag control.
  void LiveSpellUpdate(bool TextChanged) override { Record(TextChanged ? "LiveSpellUpdate(text)" : "LiveSpellUpdate"); }
  void MisspelledWordRightClicked(TObject*, const String& MisspelledWord, int32_t, TPopupMenu*) override {
    Record("MisspelledWordRightClicked(" + UTF16ToUTF8(MisspelledWord) + ")");
  }
  void MouseChangeEnd() override { Record("MouseChangeEnd"); }
  void CaretChanged() override { Record("CaretChanged"); }
  TComponent* GetDragStartControl() override { return nullptr; }
  TkvShowResource* WantDragResource() override { return FWantDragResource; }
  void SetWantDragResource(TkvShowResource* Value) override { FWantDragResource = Value; }
  // Made on first use on the renderer's context; nil without one.
  // A 16 x 16 tile of four 8-pixel squares, 0xFF141414 top left and bottom right, black else.
  Ref<IkvTexture> GetCheckerBoardTexture() override;
  // 8 x 8 icons: a white ring on transparent, and a filled orange square with a black border.
  Ref<IkvTexture> RotateIconTexture() override;
  Ref<IkvTexture> LockedSizerIconTexture() override;
  // A 16 x 16 icon: a green square with a black border.
  Ref<IkvTexture> AudioIconTexture() override;

  // --- What the output renderer drives -----------------------------------------------------
  // A known picture: Render (and RenderActiveState, RenderLastState) blend these quads, in
  // order, into the renderer context's current target, in output pixels (rectangles as left,
  // top, right, bottom). Written under the controller lock.
  struct TTestQuad {
    TkvVectorRectF Rect;
    TAlphaColor Color;
  };
  std::vector<TTestQuad> FQuads;
  // Runs inside Render, after the quads (the controller lock is held); for frames that take
  // long or watch what the renderer does meanwhile.
  std::function<void()> OnRendererPaint;
  // What Ready and InTransition answer.
  std::atomic<bool> FReady{true};
  std::atomic<bool> FInTransition{false};
  // Frames painted through Render.
  int32_t RendererFrames() const noexcept { return FRendererFrames.load(); }

  bool Ready() override { return FReady.load(); }
  // The paint state's when it holds a slide, else the active state's.
  TkvGoLiveState ActiveGoLiveState() override;
  TkvSlide* ActiveSlide() override { return FActiveState->Slide(); }
  bool InTransition() override { return FInTransition.load(); }
  // A forced end stops what InTransition answers.
  void EndTransition(bool Force) override {
    Record("EndTransition");
    if (Force) FInTransition = false;
  }
  void OutputSizeChanged() override { Record("OutputSizeChanged"); }
  void ZoomChanged() override { Record("ZoomChanged"); }
  void UpdateClipping() override { Record("UpdateClipping"); }
  void Reset() override { Record("Reset"); }
  void DeviceLost() override { Record("DeviceLost"); }
  void DeviceChanged() override { Record("DeviceChanged"); }
  void UpdateFoldBackDurationLeft(int64_t DurationLeft) override {
    Record("UpdateFoldBackDurationLeft(" + std::to_string(DurationLeft) + ")");
  }
  void BeginPaint() override { Record("BeginPaint"); }
  void Prepare() override { Record("Prepare"); }
  void Render() override;
  void EndPaint() override { Record("EndPaint"); }
  void RenderActiveState() override;
  void RenderLastState() override;
  void PaintThumbnail() override { Record("PaintThumbnail"); }

  // The zoom Zoom answers (1 by default).
  float FZoom = 1;
  // The resource that asked to drag (not owned).
  TkvShowResource* FWantDragResource = nullptr;

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;
  void Record(std::string Name);
  // The live pipeline's passes, run under the lock on the controller's threads.
  void PrepareRequested();
  void RenderPaintState();

 private:
  mutable std::mutex FCallsLock;
  std::vector<TTestControllerCall> FCalls;
  TThreadPtr<TkvThreadLoopProc> FThreadRender;
  std::atomic<bool> FPrepareStarted{false};
  std::atomic<int32_t> FFramesRendered{0};
  std::atomic<int32_t> FFramesAbandoned{0};
  // FThreadIdsLock guards the two ids.
  mutable std::mutex FThreadIdsLock;
  std::thread::id FPrepareThreadId;
  std::thread::id FRenderThreadId;
  Ref<IkvTexture> FCheckerBoardTexture;
  Ref<IkvTexture> FRotateIconTexture;
  Ref<IkvTexture> FLockedSizerIconTexture;
  Ref<IkvTexture> FAudioIconTexture;
  TTestRenderer* FTestRenderer = nullptr;
  std::atomic<int32_t> FPreparePasses{0};
  // FFrameLock guards FLastFrame.
  mutable std::mutex FFrameLock;
  std::vector<uint32_t> FLastFrame;
  std::atomic<int32_t> FRendererFrames{0};
  void DrawQuads();
};

}  // namespace lmrtest
