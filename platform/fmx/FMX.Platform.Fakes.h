// The platform services without a display, for tests: each keeps in memory what a host
// would show and lets the test drive what a user or the system would do. TFakePlatform
// registers one of each (with a TFakeTimerService) for its lifetime.
//
// Windows: a window is a record (visible, enabled, caption, outer rectangle, state,
// normal bounds, paint suppression, invalidated rectangles) with fixed frame margins
// (FrameMargins, 4 px at the sides and bottom, 24 px at the top by default); its scale is
// the scale of the fake display that holds the centre of its rectangle (1 without one).
// The modal loop disables every other window unless told to keep them, then calls the
// application service's HandleMessage until Done answers true; it raises Exception "Fake
// modal loop ran past its limit" after LoopLimit rounds, so a test that never ends its
// modal run fails instead of hanging.
//
// Application: HandleMessage runs the main-thread call queue, waiting up to WaitMs for a
// call, then moves the fake clock on by StepMs; Run loops on it until Terminate (or
// LoopLimit rounds, which raise like the modal loop).
//
// Everything here runs on the main thread.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "FMX.Platform.h"

class TFakeApplicationService : public TInterfacedObject, public IFMXApplicationService {
 public:
  explicit TFakeApplicationService(Ref<TFakeTimerService> ATimers = nullptr) : FTimers(std::move(ATimers)) {}
  void Run() override;
  void Terminate() override { FTerminated = true; }
  bool Terminated() override { return FTerminated; }
  bool HandleMessage() override;
  void WaitMessage() override;
  String GetTitle() override { return FTitle; }
  void SetTitle(const String& Value) override { FTitle = Value; }
  // Starts again after a Terminate.
  void Reset() { FTerminated = false; }

  int32_t WaitMs = 1;
  int64_t StepMs = 10;
  int64_t LoopLimit = 20000;

 private:
  Ref<TFakeTimerService> FTimers;
  bool FTerminated = false;
  String FTitle;
};

class TFakeMultiDisplayService : public TInterfacedObject, public IFMXMultiDisplayService {
 public:
  int32_t GetDisplayCount() override { return int32_t(Displays.size()); }
  TDisplay GetDisplay(int32_t Index) override;
  // Adds a display with its work area inset at the bottom by TaskbarHeight.
  void AddDisplay(const TRectF& ABounds, float AScale, float ATaskbarHeight = 0);
  std::vector<TDisplay> Displays;
};

class TFakeWindowService : public TInterfacedObject, public IFMXWindowService {
 public:
  struct TWindow {
    bool Visible = false;
    bool Enabled = true;
    bool Active = false;
    String Caption;
    TRectF Rect{0, 0, 640, 480};
    TWindowState State = wsNormal;
    TRectF Normal{0, 0, 640, 480};
    int32_t Suppression = 0;
    int32_t FullRepaints = 0;
    bool Captured = false;
    std::vector<TRectF> Invalidated;
    int32_t ShowCount = 0;
  };

  explicit TFakeWindowService(Ref<TFakeMultiDisplayService> ADisplays = nullptr) : FDisplays(std::move(ADisplays)) {}

  void CreateWindow(TCommonCustomForm* AForm) override;
  void DestroyWindow(TCommonCustomForm* AForm) override;
  bool HasWindow(TCommonCustomForm* AForm) const override { return Find(AForm) != nullptr; }
  void ShowWindow(TCommonCustomForm* AForm) override;
  void HideWindow(TCommonCustomForm* AForm) override { Window(AForm).Visible = false; }
  bool IsWindowVisible(TCommonCustomForm* AForm) const override;
  void SetWindowCaption(TCommonCustomForm* AForm, const String& ACaption) override { Window(AForm).Caption = ACaption; }
  TRectF GetWindowRect(TCommonCustomForm* AForm) const override { return Window(AForm).Rect; }
  void SetWindowRect(TCommonCustomForm* AForm, const TRectF& ARect) override;
  TSizeF GetClientSize(TCommonCustomForm* AForm) const override;
  TPointF ClientToScreen(TCommonCustomForm* AForm, const TPointF& Point) const override;
  TPointF ScreenToClient(TCommonCustomForm* AForm, const TPointF& Point) const override;
  float GetWindowScale(TCommonCustomForm* AForm) const override { return ScaleOf(Window(AForm)); }
  bool FindWindowScale(TCommonCustomForm* AForm, float& Scale) const override {
    const TWindow* W = Find(AForm);
    if (W) Scale = ScaleOf(*W);
    return W != nullptr;
  }
  TWindowBorder GetFrameMargins(TCommonCustomForm* /*AForm*/) const override { return FrameMargins; }
  void SetWindowState(TCommonCustomForm* AForm, TWindowState AState) override;
  TRectF GetNormalBounds(TCommonCustomForm* AForm) const override { return Window(AForm).Normal; }
  void SetNormalBounds(TCommonCustomForm* AForm, const TRectF& ARect) override;
  void BeginPaintSuppression(TCommonCustomForm* AForm) override { ++Window(AForm).Suppression; }
  void EndPaintSuppression(TCommonCustomForm* AForm) override;
  int32_t PaintSuppressionCount(TCommonCustomForm* AForm) const override { return Window(AForm).Suppression; }
  void InvalidateWindowRect(TCommonCustomForm* AForm, const TRectF& R) override;
  void SetCapture(TCommonCustomForm* AForm) override { Window(AForm).Captured = true; }
  void ReleaseCapture(TCommonCustomForm* AForm) override { Window(AForm).Captured = false; }
  void ActivateWindow(TCommonCustomForm* AForm) override;
  void SetWindowEnabled(TCommonCustomForm* AForm, bool AEnabled) override { Window(AForm).Enabled = AEnabled; }
  bool IsWindowEnabled(TCommonCustomForm* AForm) const override { return Window(AForm).Enabled; }
  void RunModalLoop(TCommonCustomForm* AForm, const std::function<bool()>& Done,
                    const std::function<bool()>& KeepOthersEnabled) override;

  // The record of AForm's window; raises Exception "No window for the form" without one.
  TWindow& Window(TCommonCustomForm* AForm) { return const_cast<TWindow&>(std::as_const(*this).Window(AForm)); }
  const TWindow& Window(TCommonCustomForm* AForm) const {
    if (const TWindow* W = Find(AForm)) return *W;
    NoWindow();
  }
  // Called at the start of every modal run with the windows it disabled (a test's probe).
  std::function<void(TCommonCustomForm* AForm, const std::vector<TCommonCustomForm*>& Disabled)> OnModalStart;

  TWindowBorder FrameMargins{4, 24, 4, 4};
  int64_t LoopLimit = 20000;

 private:
  // AForm's record, or nullptr.
  const TWindow* Find(TCommonCustomForm* AForm) const {
    const auto* Last = FLastFound.load(std::memory_order_acquire);
    return Last && Last->first == AForm ? &Last->second : FindInMap(AForm);
  }
  const TWindow* FindInMap(TCommonCustomForm* AForm) const;
  float ScaleOf(const TWindow& W) const;
  [[noreturn]] static void NoWindow();

  Ref<TFakeMultiDisplayService> FDisplays;
  std::map<TCommonCustomForm*, TWindow> FWindows;
  // The record last found: a mouse move asks about one form several times. Forgotten when a
  // window goes; atomic, so that const questions stay as safe from several threads as the
  // map's own look-ups.
  mutable std::atomic<const std::pair<TCommonCustomForm* const, TWindow>*> FLastFound{nullptr};
};

class TFakeMouseService : public TInterfacedObject, public IFMXMouseService {
 public:
  TPointF GetMousePos() override { return MousePos; }
  TPointF MousePos;
};

class TFakeClipboardService : public TInterfacedObject, public IFMXClipboardService {
 public:
  String GetClipboard() override { return FText; }
  void SetClipboard(const String& Value) override { FText = Value; }
  bool HasFormat(const String& AFormat) override { return FFormats.count(AFormat) > 0; }
  bool GetFormat(const String& AFormat, TBytes& Data) override;
  void SetFormat(const String& AFormat, const TBytes& Data) override { FFormats[AFormat] = Data; }
  void SetFormats(const std::vector<std::pair<String, TBytes>>& Formats) override {
    FText.clear();
    FFormats.clear();
    for (const auto& [Name, Data] : Formats) FFormats[Name] = Data;
    ++SetFormatsCalls;
  }
  // Times SetFormats replaced the clipboard.
  int32_t SetFormatsCalls = 0;

 private:
  String FText;
  std::map<String, TBytes> FFormats;
};

class TFakeCursorService : public TInterfacedObject, public IFMXCursorService {
 public:
  void SetCursor(TCursor ACursor) override { FCursor = ACursor; }
  TCursor GetCursor() override { return FCursor; }

 private:
  TCursor FCursor = crDefault;
};

// Sizes the desktop hosts use: buttons 80 × 22, labels 120 × 17, edits 100 × 22, scroll
// bars 18 × 18, list items 19 high, radio and check boxes 120 × 19, calendars 180 × 160.
class TFakeDefaultMetricsService : public TInterfacedObject, public IFMXDefaultMetricsService {
 public:
  bool SupportsDefaultSize(TComponentKind /*AComponent*/) const override { return true; }
  TSize GetDefaultSize(TComponentKind AComponent) const override;
};

class TFakeDeviceBehavior : public TInterfacedObject, public IDeviceBehavior {
 public:
  explicit TFakeDeviceBehavior(Ref<TFakeMultiDisplayService> ADisplays = nullptr) : FDisplays(std::move(ADisplays)) {}
  TDeviceClass GetDeviceClass(TFmxObject* /*Context*/) override { return TDeviceClass::Desktop; }
  TOSPlatform GetOSPlatform(TFmxObject* /*Context*/) override { return TOSPlatform::Linux; }
  // The primary fake display's (1920 × 1080 at scale 1 without one).
  TDeviceDisplayMetrics GetDisplayMetrics(TFmxObject* Context) override;

 private:
  Ref<TFakeMultiDisplayService> FDisplays;
};

// Answers the dialogs from a queue the test fills; an empty queue answers "cancelled".
class TFakeDialogService : public TInterfacedObject, public IFMXDialogService {
 public:
  struct TAnswer {
    bool Accepted = false;
    std::vector<String> Files;
  };
  bool DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter, bool AMultiSelect,
                       std::vector<String>& AFiles) override;
  bool DialogSaveFile(const String& ATitle, const String& AInitialDir, const String& AFilter,
                      const String& ADefaultName, String& AFileName) override;
  bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory) override;

  // What a dialog was asked with (Root and the directory for SelectDirectory in
  // InitialDir and DefaultName).
  struct TRequest {
    String Title;
    String InitialDir;
    String Filter;
    String DefaultName;
    bool MultiSelect = false;
  };

  std::deque<TAnswer> Answers;
  // The titles (captions) of the dialogs asked for, in order.
  std::vector<String> Asked;
  std::vector<TRequest> Requests;

 private:
  bool Next(const String& ATitle, TAnswer& A);
};

class TFakeNativeSurface : public TInterfacedObject, public INativeSurface {
 public:
  TFakeNativeSurface(TControl* AControl, const TRectF& ABounds, uint64_t AId)
      : Control(AControl), FBounds(ABounds), FId(AId) {}
  void SetBounds(const TRectF& ARect) override { FBounds = ARect; }
  TRectF GetBounds() override { return FBounds; }
  void SetVisible(bool AVisible) override { FVisible = AVisible; }
  bool GetVisible() override { return FVisible; }
  float GetScale() override { return 1; }
  uint64_t GetX11WindowId() override { return FId; }
  void BringToFront() override { ++Raised; }
  void SetMask(const TRect& ARect) override {
    Masked = true;
    Mask = ARect;
  }
  void ClearMask() override { Masked = false; }
  void SetTitle(const String& ATitle) override { FTitle = ATitle; }
  String GetTitle() override { return FTitle; }
  void SetInputTransparent(bool AValue) override { FInputTransparent = AValue; }
  bool GetInputTransparent() override { return FInputTransparent; }
  TControl* Control;
  // How often the surface was raised, and its mask when Masked.
  int32_t Raised = 0;
  bool Masked = false;
  TRect Mask;

 private:
  TRectF FBounds;
  bool FVisible = false;
  uint64_t FId;
  String FTitle;
  bool FInputTransparent = false;
};

// Surfaces over controls start at the control's absolute rectangle.
class TFakeNativeSurfaceService : public TInterfacedObject, public IFMXNativeSurfaceService {
 public:
  Ref<INativeSurface> CreateSurfaceOver(TControl* AControl) override;
  Ref<INativeSurface> CreateOutputSurface(const TRectF& AScreenRect) override;

 private:
  uint64_t FNextId = 0x400001;
};

// Keeps the last picture of each window.
class TFakeLayeredWindowService : public TInterfacedObject, public IFMXLayeredWindowService {
 public:
  struct TPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;  // premultiplied BGRA words, row 0 first, no padding
    int32_t Updates = 0;
  };
  void UpdateLayeredWindow(uint64_t Window, int32_t Width, int32_t Height, const void* Bits, int32_t Pitch) override;
  // The window's picture; an empty one (Updates 0) for a window never updated.
  TPicture Picture(uint64_t Window) const;

 private:
  // FLock guards FPictures.
  mutable std::mutex FLock;
  std::map<uint64_t, TPicture> FPictures;
};

class TFakeEventFilterService : public TInterfacedObject, public IFMXEventFilterService {
 public:
  int32_t AddEventFilter(THostEventFilter AFilter) override { return Filters.Add(std::move(AFilter)); }
  void RemoveEventFilter(int32_t Id) override { Filters.Remove(Id); }
  TEventFilterList Filters;
};

// Registers a fake of every service for its lifetime (removing them again at the end).
class TFakePlatform {
 public:
  TFakePlatform();
  ~TFakePlatform();
  TFakePlatform(const TFakePlatform&) = delete;
  TFakePlatform& operator=(const TFakePlatform&) = delete;

  Ref<TFakeTimerService> Timers;
  Ref<TFakeApplicationService> App;
  Ref<TFakeMultiDisplayService> Displays;
  Ref<TFakeWindowService> Windows;
  Ref<TFakeMouseService> Mouse;
  Ref<TFakeClipboardService> Clipboard;
  Ref<TFakeCursorService> Cursor;
  Ref<TFakeDefaultMetricsService> Metrics;
  Ref<TFakeDeviceBehavior> Device;
  Ref<TFakeDialogService> Dialogs;
  Ref<TFakeNativeSurfaceService> Surfaces;
  Ref<TFakeEventFilterService> EventFilter;
};
