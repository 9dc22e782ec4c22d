// The host window of a GPU rendering context (IkvContextHandle): the native window the swap
// chains present into, on the class library's native-surface service (a Qt window that Qt
// never paints, its X11 id handed to EGL). Two kinds:
//  - CreateFromParent(Parent, Control, ...): a window of its own. Over Control it is a child
//    surface following the control's absolute rectangle; for a transparent output, or
//    without a control, a frameless top-level surface over the control's (or the parent's
//    client area's) screen rectangle, made a tool window without a task-bar entry, and
//    click-through when transparent. Without a compositor (Xvfb) a transparent output is
//    opaque. Without a parent and a control: a 1 × 1 top-level surface at (-1, -1).
//    A host that outlives its control or its form (a renderer still holds it) keeps its
//    last surface and size and stops following them.
//  - CreateFromHandle(Handle, ...): adopts an existing X11 window. It is never destroyed
//    by the host: it outlives it. A window id that does not exist (or no display) leaves
//    the host without a window (handle 0), never an X error.
// Nothing paints the windows but the presents. The host switches to painting through the class library's canvas when
// asked (CanSwitchToFMXNativePainting answers true): its window goes and the frames come by the copy path.
//
// Background: once BKPaintColor has been set, with WantBKPainting and a colour other than 0,
// the X server fills the window with that colour wherever it has no frame (when it is mapped
// or uncovered), and a window into which no swap chain presents yet is filled at once; a
// frame presented before stays until the next one. Otherwise the window has no background.
//
// Sizes: GetNativeSize answers the surface's bounds (logical pixels) and its scale =
// GetWindowDPI / 96, kept in fields of their own so that the render thread reads them
// without the user interface; UpdateSize (main thread) places the surface first.
// Enabled and LockOSPaint have no counterpart on X11 and keep the base's behaviour.
//
// GetWindowDPI(Window): the DPI of a window of the program's own surfaces, its scale × 96;
// 96 for any other window (and for 0). IsPerMonitorDpiAwareWindow: true for the program's
// own surfaces (Qt follows the scale of each screen), false otherwise.
// StartContextDX9Host (called by StartContextDX9) registers both factories and writes
// ScreenDPI: the primary display's scale × 96, 96 headless.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "KV.ContextBase.h"

class INativeSurface;

class TkvDirectXHandle : public TkvContextHandleBase {
 public:
  TkvDirectXHandle();
  TkvDirectXHandle(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting, bool aWantTransparency);
  ~TkvDirectXHandle() override;

  static Ref<IkvContextHandle> CreateFromHandle(uint64_t Handle, bool aWantTransparency);
  static Ref<IkvContextHandle> CreateFromParent(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting,
                                                bool aWantTransparency);

  // Makes the host's own window (the kinds above); Width and Height are its first size.
  void CreateWindow(int32_t Width, int32_t Height, bool Composited, bool Transparent);
  bool OwnsHandle() const { return FOwnsHandle; }
  // Places the surface by its control or parent and takes the new size (main thread).
  void UpdateSize(bool aForce) override;
  void SetWantBKPainting(bool Value) override;

  // The native surface of an owned window (none for an adopted one, or once it went): the
  // handle controls restack, shape, title and disable it (main thread).
  INativeSurface* Surface() const noexcept { return FSurface.get(); }

 protected:
  void FreeNativeHandle() override;
  bool CanSwitchToFMXNativePainting(const std::function<void()>& aTextureChangedCallBack) override;
  void SetHandleLow(uint64_t Value) override;
  bool GetVisibleLow() override;
  void SetVisibleLow(bool Value) override;
  void GetNativeSize(float& Width, float& Height, float& Scale) override;
  void BeforeDestruction() override;
  void BKPaintColorChanged(TAlphaColor Value) override;

 private:
  // Where the surface goes now (client coordinates of the control's form for a child
  // surface, screen coordinates for a top-level one).
  TRectF SurfaceRect() const;
  void Place();
  // Gives the window the background above (main thread).
  void ApplyBackground();

  bool FOwnsHandle = false;
  bool FTopLevel = false;
  // BKPaintColor has been set: windows get a background from then on.
  bool FBKPaintSet = false;
  // The surface of an owned window (main thread).
  Ref<INativeSurface> FSurface;
  // The size the render thread reads.
  std::atomic<float> FNativeWidth{1};
  std::atomic<float> FNativeHeight{1};
  std::atomic<float> FNativeScale{1};
  std::atomic<bool> FHasNativeSize{false};
};

uint32_t GetWindowDPI(uint64_t Window);
bool IsPerMonitorDpiAwareWindow(uint64_t Window);

void StartContextDX9Host();
