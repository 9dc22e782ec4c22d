// An output window: a borderless top-level window over a display (or a configured screen
// rectangle) showing what the output's renderer presents into its frame's presentation
// window. It resolves its monitor, keeps its bounds, shows and hides by cloaking (the window
// stays on the X server, unmapped, with its native children and their GL surfaces, so the
// renderer keeps presenting into it), owns the output's key window (TForm_AlphaOutput) and
// wires the renderer of its frame's main layer.
//
// Monitors: OutputMonitor -2 not configured, -1 the custom rectangle, 0 the first display
// that is not the primary one, n >= 1 the display with index n - 1; AlphaMonitor 0 no key
// window, -1 the custom rectangle (only with a custom output), else as OutputMonitor. Output
// and key on one display (or both on the custom rectangle) share it side by side: the output
// the left half, the key the right half.
//
// Web snapshots: CreateBitmapFromBrowser runs on the render thread and waits at most 500 ms
// for the main thread's snapshot (none at once on the main thread, and once the window is
// being destroyed). Everything else runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "KV.Forms.FMX.h"
#include "LM.PresentationsTypes.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.SyncObjs.h"

class TForm_AlphaOutput;
class TkvBitmap;
class TkvShowController;
class TStream;

class TForm_LiveOutput : public TkvForm {
 public:
  explicit TForm_LiveOutput(TComponent* AOwner);
  // Tag is set before the form is constructed, so that the frame takes the role's tag.
  static TForm_LiveOutput* CreateWithTag(TComponent* AOwner, NativeInt ATag);
  ~TForm_LiveOutput() override;

  TFrame_LiveOutput* Frame_LiveOutput = nullptr;

  // The frame's presentation window and the renderer's wiring.
  void Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController);
  void WantShow();
  void WantHide();
  bool IsVisible() const noexcept { return FIsVisible; }

  TForm* MainForm() const noexcept { return FMainForm; }
  void SetMainForm(TForm* Value) noexcept { FMainForm = Value; }
  TForm_AlphaOutput* AlphaOutputForm() const noexcept { return FAlphaOutputForm; }
  int32_t OutputMonitor() const noexcept { return FOutputMonitor; }
  void SetOutputMonitor(int32_t Value);
  int32_t AlphaMonitor() const noexcept { return FAlphaMonitor; }
  void SetAlphaMonitor(int32_t Value);
  const TRect& CustomOutputRect() const noexcept { return FCustomOutputRect; }
  void SetCustomOutputRect(const TRect& Value);
  TkvPresentationDisplayMode DisplayMode() const noexcept { return FDisplayMode; }
  void SetDisplayMode(TkvPresentationDisplayMode Value) noexcept { FDisplayMode = Value; }
  TRect OutputSize() const;
  TRect ScreenMargins() const;
  void SetScreenMargins(const TRect& Value);
  // The window's bounds in physical pixels and in the class library's units.
  const TRect& FullSizeBounds() const noexcept { return FFullSizeBounds; }
  const TRect& ScaledBounds() const noexcept { return FScaledBounds; }
  const TRect& AlphaRect() const noexcept { return FAlphaRect; }
  bool AlphaSideBySide() const noexcept { return FAlphaSideBySide; }

  // The display an output-monitor number resolves to (the primary one when none).
  static TDisplay GetOutputDisplay(int32_t Monitor);

  // The renderer's picture of the web page (render thread); none on the main thread, after
  // 500 ms without a snapshot, once stopped, or when the snapshot does not decode.
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser(TObject* Sender);
  // A snapshot the browser finished (main thread): the window takes ImageStream (FreeStream
  // becomes false) unless snapshots are stopped.
  void SnapshotCompleted(TObject* Sender, const String& URL, TStream* ImageStream, bool& FreeStream);

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoHide() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void UpdateBounds();
  void ApplyBounds();
  void UpdateAlphaWindow();
  void ShowAlpha();
  void HideAlpha();
  void RequestSnapshot();
  // The renderer changed its view port (main thread, through its message handle).
  void ViewPortChanged();
  void WireAlphaHandle();

  TForm* FMainForm = nullptr;
  TForm_AlphaOutput* FAlphaOutputForm = nullptr;
  bool FAlphaSideBySide = false;
  int32_t FOutputMonitor = -2;
  int32_t FAlphaMonitor = 0;
  TRect FCustomOutputRect{0, 0, 0, 0};
  bool FCustomOutputRectChanged = false;
  TRect FFullSizeBounds{0, 0, 0, 0};
  TRect FScaledBounds{0, 0, 0, 0};
  TRect FAlphaRect{0, 0, 0, 0};
  bool FIsVisible = false;
  TkvPresentationDisplayMode FDisplayMode = dmLive;
  bool FNeedInitialPaint = false;
  // FWebSnapshotLock guards FWebSnapshotStream.
  std::mutex FWebSnapshotLock;
  std::unique_ptr<TStream> FWebSnapshotStream;
  TEvent FSnapshotReadyEvent{true, false};
  std::atomic<int64_t> FNoWebSnapshots{0};
};

// Makes the form's window, shows it once at the screen origin at 1 × 1 (X11 has no windows
// of zero size) without activating it, and makes the form visible: every output-side window
// runs this once before its first show or hide, so that its window exists from then on.
void ShowFormInitially(TCommonCustomForm* Form);

// Registers the output windows' and frames' classes and streams, once.
void RegisterLMOutputWindowClasses();

// An output window's presentation window and its main show controller; null without a window
// (or before its frame made them).
TkvPresentationWin* OutputPresentationWin(TForm_LiveOutput* W);
TkvShowController* OutputShowController(TForm_LiveOutput* W);
