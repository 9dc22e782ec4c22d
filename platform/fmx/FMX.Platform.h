// The class library's platform services: a registry of service interfaces that the
// host (the Qt layer, or a test) fills at start-up and the controls query by interface,
// the timer service, and a hand-driven timer service for tests.
//
// Registry: AddPlatformService<I>(Service) registers Service as the provider of I and
// raises EServiceAlreadyRegistered "Service <name> already registered" when I has one;
// RemovePlatformService<I>() forgets it (nothing when there is none);
// GetPlatformService<I>() gives the provider or nil; SupportsPlatformService<I>(Out)
// says whether there is one. The registry holds a reference to each provider, so a
// counted service lives at least until it is removed. The registry may be used from any
// thread; the services themselves run on the main thread unless they say otherwise.
//
// Timer service: CreateTimer(Interval, Proc) calls Proc every Interval milliseconds on
// the main thread until DestroyTimer(handle); a handle is never 0 and never reused.
// DestroyTimer returns false for a handle it does not know. GetTick is a monotonic time
// in seconds.
//
// TFakeTimerService runs no time of its own: Advance moves its clock forward and calls
// every timer that falls due on the way, in the order of their due times (creation order
// among equal ones), each as often as it falls due. A timer destroyed while Advance runs
// (in its own callback or in another's) is not called again; a timer created during
// Advance first falls due one interval after the moment of its creation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

#include <vector>

LMR_DECLARE_EXCEPTION(EServiceAlreadyRegistered, Exception);
LMR_DECLARE_EXCEPTION(EUnsupportedPlatformService, Exception);

using TFmxHandle = uintptr_t;
using TTimerProc = std::function<void()>;

class IFMXTimerService : public virtual IInterface {
 public:
  virtual TFmxHandle CreateTimer(int32_t Interval, TTimerProc TimerFunc) = 0;
  virtual bool DestroyTimer(TFmxHandle Timer) = 0;
  virtual double GetTick() = 0;
};

class TPlatformServices {
 public:
  // The process's registry (inline: every mouse move asks for it).
  static TPlatformServices& Current() {
    static TPlatformServices Services;
    return Services;
  }

  void AddPlatformService(const std::type_info& AServiceType, const Ref<IInterface>& AService);
  void RemovePlatformService(const std::type_info& AServiceType);
  Ref<IInterface> GetPlatformService(const std::type_info& AServiceType) const;

  template <typename I>
  void AddPlatformService(const Ref<I>& AService) {
    AddEntry(typeid(I), Ref<IInterface>(static_cast<IInterface*>(AService.get())), static_cast<void*>(AService.get()));
  }
  template <typename I>
  void RemovePlatformService() {
    RemovePlatformService(typeid(I));
  }
  // Hot: every mouse move asks for the window service. A service registered as I is handed
  // out without a cast through the interface hierarchy.
  template <typename I>
  Ref<I> GetPlatformService() const {
    std::lock_guard<std::mutex> Guard(FLock);
    const TEntry* E = Find(typeid(I));
    if (!E) return Ref<I>();
    if (E->Typed) return Ref<I>(static_cast<I*>(E->Typed));
    return Ref<I>(dynamic_cast<I*>(E->Service.get()));
  }
  template <typename I>
  bool SupportsPlatformService(Ref<I>& AService) const {
    AService = GetPlatformService<I>();
    return bool(AService);
  }
  template <typename I>
  bool SupportsPlatformService() const {
    return bool(GetPlatformService(typeid(I)));
  }
  // Rises with every service added or removed: a hot path may keep a service it looked up
  // for as long as the generation stays the same (the registry holds the service alive).
  uint64_t Generation() const noexcept { return FGeneration.load(std::memory_order_acquire); }

 private:
  struct TEntry {
    const std::type_info* Type;
    Ref<IInterface> Service;
    // The service as the registered interface type, when it was registered by that type.
    void* Typed;
  };
  void AddEntry(const std::type_info& AServiceType, const Ref<IInterface>& AService, void* ATyped);
  // Under FLock.
  const TEntry* Find(const std::type_info& AServiceType) const;
  // FLock guards FServices.
  mutable std::mutex FLock;
  std::vector<TEntry> FServices;
  std::atomic<uint64_t> FGeneration{0};
};

// A timer service whose clock moves only when told (tests).
class TFakeTimerService : public TInterfacedObject, public IFMXTimerService {
 public:
  TFmxHandle CreateTimer(int32_t Interval, TTimerProc TimerFunc) override;
  bool DestroyTimer(TFmxHandle Timer) override;
  double GetTick() override { return double(FNow) / 1000.0; }

  // Moves the clock forward by Milliseconds, calling the timers that fall due.
  void Advance(int64_t Milliseconds);
  // The clock in milliseconds since the service was created.
  int64_t Now() const { return FNow; }
  int32_t TimerCount() const { return int32_t(FTimers.size()); }

 private:
  struct TTimerEntry {
    int64_t Interval;
    int64_t Due;
    TTimerProc Proc;
  };
  int64_t FNow = 0;
  TFmxHandle FNextHandle = 1;
  // By handle, which is also the creation order.
  std::map<TFmxHandle, std::shared_ptr<TTimerEntry>> FTimers;
};

// ---------------------------------------------------------------------------
// Window, display and input services
// ---------------------------------------------------------------------------

class TCommonCustomForm;
class TFmxObject;
class TControl;

enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// The edges of a window's frame around its client area, in logical pixels.
struct TWindowBorder {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

// A form's top-level window as the forms see it. Bounds are the outer rectangle in
// screen coordinates (logical pixels); the client area lies within the frame margins.
// Paint suppression nests: while the count is above 0 the window does not repaint, and
// the last EndPaintSuppression repaints it whole. The modal loop shows nothing itself:
// the form shows its window first; RunModalLoop keeps the other windows disabled unless
// KeepOthersEnabled answers true (asked once, at the start) and handles the host's events
// and the main-thread call queue until Done answers true, then enables the others again.
class IFMXWindowService : public virtual IInterface {
 public:
  virtual void CreateWindow(TCommonCustomForm* AForm) = 0;
  virtual void DestroyWindow(TCommonCustomForm* AForm) = 0;
  virtual bool HasWindow(TCommonCustomForm* AForm) const = 0;
  virtual void ShowWindow(TCommonCustomForm* AForm) = 0;
  virtual void HideWindow(TCommonCustomForm* AForm) = 0;
  virtual bool IsWindowVisible(TCommonCustomForm* AForm) const = 0;
  virtual void SetWindowCaption(TCommonCustomForm* AForm, const String& ACaption) = 0;
  virtual TRectF GetWindowRect(TCommonCustomForm* AForm) const = 0;
  virtual void SetWindowRect(TCommonCustomForm* AForm, const TRectF& ARect) = 0;
  virtual TSizeF GetClientSize(TCommonCustomForm* AForm) const = 0;
  virtual TPointF ClientToScreen(TCommonCustomForm* AForm, const TPointF& Point) const = 0;
  virtual TPointF ScreenToClient(TCommonCustomForm* AForm, const TPointF& Point) const = 0;
  // Device pixels per logical pixel of the display the window is on.
  virtual float GetWindowScale(TCommonCustomForm* AForm) const = 0;
  // HasWindow and GetWindowScale in one question (every mouse move asks both): false without
  // a window for AForm, else true with its scale in Scale.
  virtual bool FindWindowScale(TCommonCustomForm* AForm, float& Scale) const {
    if (!HasWindow(AForm)) return false;
    Scale = GetWindowScale(AForm);
    return true;
  }
  virtual TWindowBorder GetFrameMargins(TCommonCustomForm* AForm) const = 0;
  virtual void SetWindowState(TCommonCustomForm* AForm, TWindowState AState) = 0;
  // The bounds the window has when it is neither maximised nor minimised.
  virtual TRectF GetNormalBounds(TCommonCustomForm* AForm) const = 0;
  virtual void SetNormalBounds(TCommonCustomForm* AForm, const TRectF& ARect) = 0;
  virtual void BeginPaintSuppression(TCommonCustomForm* AForm) = 0;
  virtual void EndPaintSuppression(TCommonCustomForm* AForm) = 0;
  virtual int32_t PaintSuppressionCount(TCommonCustomForm* AForm) const = 0;
  // Client coordinates.
  virtual void InvalidateWindowRect(TCommonCustomForm* AForm, const TRectF& R) = 0;
  virtual void SetCapture(TCommonCustomForm* AForm) = 0;
  virtual void ReleaseCapture(TCommonCustomForm* AForm) = 0;
  virtual void ActivateWindow(TCommonCustomForm* AForm) = 0;
  virtual void SetWindowEnabled(TCommonCustomForm* AForm, bool AEnabled) = 0;
  virtual bool IsWindowEnabled(TCommonCustomForm* AForm) const = 0;
  virtual void RunModalLoop(TCommonCustomForm* AForm, const std::function<bool()>& Done,
                            const std::function<bool()>& KeepOthersEnabled) = 0;
  // The X11 id of the form's window (0 where there is none: other platforms, no window yet).
  virtual uint64_t GetX11WindowId(TCommonCustomForm* /*AForm*/) const { return 0; }
};

class IFMXMouseService : public virtual IInterface {
 public:
  // Screen coordinates, logical pixels.
  virtual TPointF GetMousePos() = 0;
};

// One display: its bounds and work area (the bounds less panels and docks) in screen
// coordinates, logical pixels; the name of its connector ("DP-1") and its maker and serial
// number as its EDID gives them (empty where unknown).
struct TDisplay {
  int32_t Index = 0;
  bool Primary = false;
  TRectF Bounds;
  TRectF WorkArea;
  float Scale = 1;
  float RefreshRate = 60;
  String Name;
  String Manufacturer;
  String SerialNumber;
};

class IFMXMultiDisplayService : public virtual IInterface {
 public:
  virtual int32_t GetDisplayCount() = 0;
  virtual TDisplay GetDisplay(int32_t Index) = 0;
};

// Text, and data of named formats ("image/png", an application's own).
class IFMXClipboardService : public virtual IInterface {
 public:
  virtual String GetClipboard() = 0;
  virtual void SetClipboard(const String& Value) = 0;
  virtual bool HasFormat(const String& AFormat) = 0;
  virtual bool GetFormat(const String& AFormat, TBytes& Data) = 0;
  virtual void SetFormat(const String& AFormat, const TBytes& Data) = 0;
  // Replaces everything on the clipboard with these formats (name, data) in one change.
  virtual void SetFormats(const std::vector<std::pair<String, TBytes>>& Formats) = 0;
};

// The desktop's default user-interface font: its family name and its size in points.
class IFMXSystemFontService : public virtual IInterface {
 public:
  virtual String GetDefaultFontFamilyName() = 0;
  virtual float GetDefaultFontSize() = 0;
};

class IFMXCursorService : public virtual IInterface {
 public:
  virtual void SetCursor(TCursor ACursor) = 0;
  virtual TCursor GetCursor() = 0;
};

// The hourglass cursor for the length of a scope, where the platform has a cursor service; the
// cursor before it comes back at the scope's end.
class TWaitCursorScope {
 public:
  TWaitCursorScope() {
    TPlatformServices::Current().SupportsPlatformService(FService);
    if (FService) {
      FOld = FService->GetCursor();
      FService->SetCursor(crHourGlass);
    }
  }
  ~TWaitCursorScope() {
    if (FService) FService->SetCursor(FOld);
  }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;

 private:
  Ref<IFMXCursorService> FService;
  TCursor FOld = crDefault;
};

enum class TComponentKind : uint8_t { Button, Label, Edit, ScrollBar, ListBoxItem, RadioButton, CheckBox, Calendar };

class IFMXDefaultMetricsService : public virtual IInterface {
 public:
  virtual bool SupportsDefaultSize(TComponentKind AComponent) const = 0;
  virtual TSize GetDefaultSize(TComponentKind AComponent) const = 0;
};

enum class TDeviceClass : uint8_t {
  Unknown,
  Desktop,
  Phone,
  MediaPlayer,
  Tablet,
  Automotive,
  Glasses,
  Watch,
  Elevator
};
enum class TOSPlatform : uint8_t { Windows, OSX, iOS, Android, Linux };

struct TDeviceDisplayMetrics {
  TSize PhysicalScreenSize;
  TSize LogicalScreenSize;
  float AspectRatio = 1;
  int32_t PixelsPerInch = 96;
  float ScreenScale = 1;
  float FontScale = 1;
};

class IDeviceBehavior : public virtual IInterface {
 public:
  virtual TDeviceClass GetDeviceClass(TFmxObject* Context) = 0;
  virtual TOSPlatform GetOSPlatform(TFmxObject* Context) = 0;
  virtual TDeviceDisplayMetrics GetDisplayMetrics(TFmxObject* Context) = 0;
};

// The application's event loop. HandleMessage handles what is pending (host events,
// queued main-thread calls) and returns whether there was anything; WaitMessage blocks
// until there is something to handle.
class IFMXApplicationService : public virtual IInterface {
 public:
  virtual void Run() = 0;
  virtual void Terminate() = 0;
  virtual bool Terminated() = 0;
  virtual bool HandleMessage() = 0;
  virtual void WaitMessage() = 0;
  virtual String GetTitle() = 0;
  virtual void SetTitle(const String& Value) = 0;
};

// The host's queue of input on its way to the forms: key presses it has received from the
// window system and not yet handed to a form (the one being handed over no longer counts).
// Any thread may ask.
class IFMXInputQueueService : public virtual IInterface {
 public:
  virtual int32_t PendingKeyDowns() = 0;
};

// File and folder choice. Filter is "Text|*.txt|All|*"; the answer is false when the user
// cancelled.
class IFMXDialogService : public virtual IInterface {
 public:
  virtual bool DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter,
                               bool AMultiSelect, std::vector<String>& AFiles) = 0;
  virtual bool DialogSaveFile(const String& ATitle, const String& AInitialDir, const String& AFilter,
                              const String& ADefaultName, String& AFileName) = 0;
  virtual bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory) = 0;
};

// A native child window for the GPU layer: over a control of a form (it follows the
// control's absolute rectangle) or a frameless top-level output window. Bounds in the
// parent's client coordinates (screen coordinates for an output window), logical pixels.
class INativeSurface : public virtual IInterface {
 public:
  virtual void SetBounds(const TRectF& ARect) = 0;
  virtual TRectF GetBounds() = 0;
  virtual void SetVisible(bool AVisible) = 0;
  virtual bool GetVisible() = 0;
  virtual float GetScale() = 0;
  // The X11 window id (0 where there is none, such as headless hosts).
  virtual uint64_t GetX11WindowId() = 0;

  // Stacking, shape, text and input of the window (main thread).
  // Puts the window above the other surfaces of its host window.
  virtual void BringToFront() = 0;
  // The window shows only ARect (its own coordinates, logical pixels: an X shape on X11);
  // an empty ARect shows nothing of it. ClearMask shows it whole again.
  virtual void SetMask(const TRect& ARect) = 0;
  virtual void ClearMask() = 0;
  virtual void SetTitle(const String& ATitle) = 0;
  virtual String GetTitle() = 0;
  // Input-transparent: the window takes no pointer input (an empty input shape on X11);
  // what lies under it gets it.
  virtual void SetInputTransparent(bool AValue) = 0;
  virtual bool GetInputTransparent() = 0;
};

class IFMXNativeSurfaceService : public virtual IInterface {
 public:
  virtual Ref<INativeSurface> CreateSurfaceOver(TControl* AControl) = 0;
  virtual Ref<INativeSurface> CreateOutputSurface(const TRectF& AScreenRect) = 0;
};

// Per-pixel-alpha windows without a compositor: the host shows the picture as the whole
// content of the window Window (an X11 window id), the picture's size becoming the
// window's. Bits are Height rows of Width premultiplied BGRA pixels, row 0 at the top,
// Pitch bytes apart; the service copies them before it returns. Any thread.
class IFMXLayeredWindowService : public virtual IInterface {
 public:
  virtual void UpdateLayeredWindow(uint64_t Window, int32_t Width, int32_t Height, const void* Bits, int32_t Pitch) = 0;
};

// The Windows message a host event stands for, as the window procedure of the class library
// would have seen it: the message hook of the system's own modules reads these records.
struct TWinMessage {
  uint32_t Msg = 0;
  uint64_t WParam = 0;
  int64_t LParam = 0;
  int64_t Result = 0;
};

// The Windows numbers the hosts write into TWinMessage.
constexpr uint32_t WM_ACTIVATEAPP = 0x1C;
constexpr uint32_t WM_GETMINMAXINFO = 0x24;
constexpr uint32_t WM_NCACTIVATE = 0x86;
constexpr uint32_t WM_KEYDOWN = 0x100;
constexpr uint32_t WM_KEYUP = 0x101;
constexpr uint32_t WM_CHAR = 0x102;
constexpr uint32_t WM_DEADCHAR = 0x103;
constexpr uint32_t WM_SYSKEYDOWN = 0x104;
constexpr uint32_t WM_SYSKEYUP = 0x105;
constexpr uint32_t WM_SYSCHAR = 0x106;
constexpr uint32_t WM_SYSDEADCHAR = 0x107;
constexpr uint32_t WM_MOUSEMOVE = 0x200;
constexpr uint32_t WM_LBUTTONDOWN = 0x201;
constexpr uint32_t WM_LBUTTONUP = 0x202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x203;
constexpr uint32_t WM_RBUTTONDOWN = 0x204;
constexpr uint32_t WM_RBUTTONUP = 0x205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x206;
constexpr uint32_t WM_MBUTTONDOWN = 0x207;
constexpr uint32_t WM_MBUTTONUP = 0x208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x209;
constexpr uint32_t WM_MOUSEWHEEL = 0x20A;
constexpr uint32_t WM_XBUTTONDOWN = 0x20B;
constexpr uint32_t WM_XBUTTONUP = 0x20C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x20D;
constexpr uint32_t WM_MOUSEHWHEEL = 0x20E;
constexpr uint32_t WM_MOUSELEAVE = 0x2A3;
constexpr uint64_t MK_LBUTTON = 0x1;
constexpr uint64_t MK_RBUTTON = 0x2;
constexpr uint64_t MK_SHIFT = 0x4;
constexpr uint64_t MK_CONTROL = 0x8;
constexpr uint64_t MK_MBUTTON = 0x10;
constexpr uint64_t MK_XBUTTON1 = 0x20;
constexpr uint64_t MK_XBUTTON2 = 0x40;

// A raw event as the host receives it, before the forms do. A filter that sets Handled
// stops it: neither the later filters nor the form see it. A mouse press that a filter marks
// Handled and Redispatch comes again once the current event is done, as a queued synthetic
// press, to the window under the mouse then (and through the filters again): a press that
// closes the popups reaches what lay beneath them.
//
// Every event also carries its Windows record (Message, written by WriteHostMessage):
//  - moves WM_MOUSEMOVE; presses, double clicks and releases WM_LBUTTONDOWN ... WM_MBUTTONDBLCLK,
//    the extra buttons (XButton 1 or 2, Button then unused) WM_XBUTTONDOWN/UP/DBLCLK with the
//    button in the high word of wParam; wheels WM_MOUSEWHEEL or, sideways, WM_MOUSEHWHEEL with
//    the signed delta in the high word. wParam's low word holds the MK_ flags of the buttons
//    down and of shift and control; lParam the screen point in device pixels (ScreenPos times
//    the window's scale, rounded), x in the low 16 bits and y in the next 16, each signed.
//  - MouseLeave WM_MOUSELEAVE with 0, 0.
//  - keys WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP with alt held; a press that types
//    a character without a key number WM_CHAR (WM_SYSCHAR with alt); wParam the key (or the
//    character), lParam a repeat count of 1 (and the previous-state and transition bits on
//    releases).
//  - Activate and Deactivate WM_NCACTIVATE with wParam 1 and 0; AppActivate and AppDeactivate
//    (sent to each visible window when the application gains or loses the focus)
//    WM_ACTIVATEAPP with 1 and 0.
// Activation events are told, not stopped: a filter's Handled on them does not keep the form
// from activating or deactivating (the window manager paints the captions).
enum class THostEventKind : uint8_t {
  MouseDown,
  MouseUp,
  MouseMove,
  MouseWheel,
  KeyDown,
  KeyUp,
  Activate,
  Deactivate,
  MouseLeave,
  AppActivate,
  AppDeactivate
};
struct THostEvent {
  THostEventKind Kind = THostEventKind::MouseMove;
  TCommonCustomForm* Form = nullptr;
  TPointF ScreenPos;
  TMouseButton Button = mbLeft;
  TShiftState Shift;
  int32_t WheelDelta = 0;
  uint16_t Key = 0;
  char16_t KeyChar = 0;
  bool Handled = false;
  bool Redispatch = false;
  // 1 or 2 for the extra mouse buttons (back and forward), else 0.
  uint8_t XButton = 0;
  // A sideways wheel.
  bool Horizontal = false;
  TWinMessage Message;
};
using THostEventFilter = std::function<void(THostEvent& Event)>;

// Writes Event.Message from the event's other fields (the rules above); Scale is the
// device-pixel ratio of the event's window.
void WriteHostMessage(THostEvent& Event, float Scale);

// Filters run in the order added; one removed while an event passes is not called again.
// Filters may be added and removed from any thread; events pass on the main thread.
class IFMXEventFilterService : public virtual IInterface {
 public:
  virtual int32_t AddEventFilter(THostEventFilter AFilter) = 0;
  virtual void RemoveEventFilter(int32_t Id) = 0;
};

// The list behind an event filter service: hosts and fakes run their events through it.
class TEventFilterList {
 public:
  int32_t Add(THostEventFilter AFilter);
  void Remove(int32_t Id);
  // True when a filter marked the event handled.
  bool Dispatch(THostEvent& Event);
  int32_t Count() const;

 private:
  struct TEntry {
    int32_t Id;
    std::shared_ptr<THostEventFilter> Filter;
    // Cleared by Remove, so that a send already holding the entry skips it.
    std::shared_ptr<std::atomic<bool>> Live;
  };
  // FLock guards FNextId and FFilters.
  mutable std::mutex FLock;
  int32_t FNextId = 1;
  std::vector<TEntry> FFilters;
};

// ---------------------------------------------------------------------------
// Text input
// ---------------------------------------------------------------------------

class TTextService;

// A control that takes typed text, with the input method's composition: the host hands the
// preedit text and the committed text to the focused control through its form.
class ITextInput : public virtual IInterface {
 public:
  virtual TTextService* GetTextService() = 0;
  // The preedit text changed (TTextService::MarkedText).
  virtual void IMEStateUpdated() = 0;
  // Text the input method committed, to insert at the caret.
  virtual void CommitText(const String& AText) = 0;
  // Where the candidate window goes (local coordinates).
  virtual TRectF GetSelectionRect() = 0;
};

// A text control's state of composition: the preedit (marked) text with its cursor.
class TTextService {
 public:
  explicit TTextService(ITextInput* AOwner) : FOwner(AOwner) {}
  virtual ~TTextService() = default;
  ITextInput* Owner() const { return FOwner; }
  const String& MarkedText() const { return FMarkedText; }
  // The cursor within the marked text (0 before its first unit).
  int32_t MarkedTextCursor() const { return FMarkedTextCursor; }
  bool HasMarkedText() const { return !FMarkedText.empty(); }
  // A preedit from the input method (empty ends the composition without text).
  void SetMarkedText(const String& AText, int32_t ACursor);
  // The input method committed AText: the composition ends and the owner inserts it.
  void Commit(const String& AText);

 private:
  ITextInput* FOwner;
  String FMarkedText;
  int32_t FMarkedTextCursor = 0;
};
