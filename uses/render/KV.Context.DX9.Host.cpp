/*
 * Gives a rendering context its X11 window, either adopted by id or created as a native surface
 * that follows a control or form. Place measures that window on the main thread and caches size
 * and scale, which GetNativeSize then hands out. The scales of created surfaces also go into a
 * locked table by window id, from which GetWindowDPI answers. StartContextDX9Host registers both
 * ways of creation and sets the screen DPI.
 */
#include "KV.Context.DX9.Host.h"

#include <cmath>
#include <map>

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "FMX.Platform.h"
#include "KV.DPIHelper.h"
#include "KV.Registry.h"
#include "OS.X11.h"
#include "System.Thread.h"

namespace {

// The scales of the program's own surfaces by X11 window id. GSurfacesLock guards GSurfaces.
std::mutex GSurfacesLock;
std::map<uint64_t, float>& GSurfaces() {
  // Never deleted, so the table can still be used by handles that go away during program exit.
  static auto* M = new std::map<uint64_t, float>;
  return *M;
}

void RememberSurface(uint64_t Window, float Scale) {
  if (Window == 0) return;
  std::lock_guard<std::mutex> G(GSurfacesLock);
  GSurfaces()[Window] = Scale;
}

void ForgetSurface(uint64_t Window) {
  std::lock_guard<std::mutex> G(GSurfacesLock);
  GSurfaces().erase(Window);
}

TRectF ClientRectOnScreen(TCustomForm* F) {
  const TPointF O = F->ClientToScreen(TPointF(0, 0));
  const TSizeF S = F->ClientSize();
  return TRectF(O.X, O.Y, O.X + S.cx, O.Y + S.cy);
}

}  // namespace

TkvDirectXHandle::TkvDirectXHandle() = default;

TkvDirectXHandle::TkvDirectXHandle(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting,
                                   bool aWantTransparency)
    : TkvContextHandleBase(Parent, aControl, aWantFMXNativePainting, aWantTransparency) {
  if (Parent)
    CreateWindow(int32_t(std::lround(Parent->BoundsF().Width())), int32_t(std::lround(Parent->BoundsF().Height())),
                 false, aWantTransparency);
  else
    CreateWindow(1, 1, false, false);
}

TkvDirectXHandle::~TkvDirectXHandle() = default;

void TkvDirectXHandle::BeforeDestruction() {
  // The swap chain goes before the window.
  SetSwapChain(nullptr);
  SetHandle(0);
  TkvContextHandleBase::BeforeDestruction();
}

Ref<IkvContextHandle> TkvDirectXHandle::CreateFromHandle(uint64_t Handle, bool aWantTransparency) {
  Ref<TkvDirectXHandle> H(new TkvDirectXHandle());
  H->SetHandle(Handle);
  // No layered windows on X11: a transparent output is as its visual and the compositor make it.
  if (aWantTransparency) H->SetTransparent(true);
  // Comes after SetHandle, because Place reads the size from the adopted window.
  H->UpdateSize(false);
  return Ref<IkvContextHandle>(H.get());
}

Ref<IkvContextHandle> TkvDirectXHandle::CreateFromParent(TCustomForm* Parent, TControl* aControl,
                                                         bool aWantFMXNativePainting, bool aWantTransparency) {
  return Ref<IkvContextHandle>(new TkvDirectXHandle(Parent, aControl, aWantFMXNativePainting, aWantTransparency));
}

TRectF TkvDirectXHandle::SurfaceRect() const {
  auto* Self = const_cast<TkvDirectXHandle*>(this);
  TControl* C = Self->GetControl();
  TCustomForm* P = Self->GetParent();
  // A child surface is placed in its form's coordinates; the top-level cases below need screen
  // coordinates.
  if (!FTopLevel) return C ? C->AbsoluteRect() : TRectF(0, 0, 1, 1);
  if (C) {
    const TRectF A = C->AbsoluteRect();
    auto* F = dynamic_cast<TCommonCustomForm*>(C->Root());
    const TPointF O = F ? F->ClientToScreen(TPointF(A.Left, A.Top)) : TPointF(A.Left, A.Top);
    return TRectF(O.X, O.Y, O.X + A.Width(), O.Y + A.Height());
  }
  if (P) return ClientRectOnScreen(P);
  // One pixel just above and left of the screen's origin, for a surface with neither control nor
  // form.
  return TRectF(-1, -1, 0, 0);
}

void TkvDirectXHandle::CreateWindow(int32_t Width, int32_t Height, bool /*Composited*/, bool Transparent) {
  if (Transparent) SetTransparent(true);
  Ref<IFMXNativeSurfaceService> Service = TPlatformServices::Current().GetPlatformService<IFMXNativeSurfaceService>();
  if (!Service) return;
  TControl* C = GetControl();
  // Set before SurfaceRect is called, which chooses its coordinates by it. A transparent output
  // gets a top-level window even when it has a control.
  FTopLevel = Transparent || !C;
  Ref<INativeSurface> S;
  if (FTopLevel) {
    TRectF R = SurfaceRect();
    if (!C && !GetParent()) R = TRectF(-1, -1, float(std::max(Width, 1)) - 1, float(std::max(Height, 1)) - 1);
    S = Service->CreateOutputSurface(R);
  } else {
    S = Service->CreateSurfaceOver(C);
  }
  // Up to here the previous handle is untouched, so a failed creation leaves it in use.
  if (!S) return;
  // Releases the previous window first; once FSurface and FOwnsHandle are set, this call would
  // drop the new surface instead.
  SetHandle(0);
  const uint64_t Id = S->GetX11WindowId();
  FSurface = S;
  FOwnsHandle = true;
  // Goes straight to the base: this class's SetHandleLow would see FOwnsHandle and release the
  // surface just stored.
  TkvContextHandleBase::SetHandleLow(Id);
  ApplyBackground();
  if (FTopLevel && Id != 0) {
    SetOutputWindowStyle(Id);
    if (Transparent) SetWindowClickThrough(Id);
  }
  UpdateSize(false);
}

void TkvDirectXHandle::SetHandleLow(uint64_t Value) {
  // Read before the base replaces it, since the scale table is keyed by the old id.
  const uint64_t Old = GetHandleLow();
  if (FOwnsHandle) {
    ForgetSurface(Old);
    if (FSurface) FSurface->SetVisible(false);
    FSurface = nullptr;
    FOwnsHandle = false;
    // The cached size belonged to the released surface; GetNativeSize falls back to the base until
    // Place has measured again.
    FHasNativeSize = false;
  }
  // An adopted window must exist: a stale id would make every later X request fail.
  if (Value != 0 && !osx11::WindowExists(Value)) Value = 0;
  TkvContextHandleBase::SetHandleLow(Value);
  ApplyBackground();
}

void TkvDirectXHandle::SetWantBKPainting(bool Value) {
  TkvContextHandleBase::SetWantBKPainting(Value);
  ApplyBackground();
}

void TkvDirectXHandle::BKPaintColorChanged(TAlphaColor Value) {
  TkvContextHandleBase::BKPaintColorChanged(Value);
  FBKPaintSet = true;
  ApplyBackground();
}

void TkvDirectXHandle::ApplyBackground() {
  const uint64_t Id = GetHandleLow();
  // Handle, paint flag and colour can arrive in any order; each change calls this method, and
  // nothing is sent until a colour was set and a window exists.
  if (!FBKPaintSet || Id == 0) return;
  // A colour of 0 switches the background off. Otherwise the alpha byte is dropped: $FF102030 is
  // passed as $102030.
  const TAlphaColor Colour = GetBKPaintColor();
  // Only a window without a swap chain is filled at once: a frame it shows is not wiped.
  osx11::SetWindowBackground(Id, GetWantBKPainting() && Colour != 0, Colour & 0xFFFFFF, GetSwapChain() == nullptr);
}

void TkvDirectXHandle::FreeNativeHandle() { SetHandle(0); }

bool TkvDirectXHandle::CanSwitchToFMXNativePainting(const std::function<void()>& /*aTextureChangedCallBack*/) {
  return true;
}

bool TkvDirectXHandle::GetVisibleLow() {
  return FSurface ? FSurface->GetVisible() : TkvContextHandleBase::GetVisibleLow();
}

void TkvDirectXHandle::SetVisibleLow(bool Value) {
  if (FSurface) FSurface->SetVisible(Value);
  TkvContextHandleBase::SetVisibleLow(Value);
}

void TkvDirectXHandle::Place() {
  const uint64_t Id = GetHandleLow();
  if (FSurface) {
    // Once its control (or its form) went the surface stays where it was last.
    if (!ControlGone() && (GetControl() || GetParent())) {
      const TRectF R = SurfaceRect();
      // Moves the surface only when its bounds really changed.
      if (!(FSurface->GetBounds() == R)) FSurface->SetBounds(R);
    }
    // Read back from the surface, so the cache is also right when it was not moved.
    const TRectF B = FSurface->GetBounds();
    const float Scale = FSurface->GetScale() > 0 ? FSurface->GetScale() : 1.0f;
    RememberSurface(Id, Scale);
    FNativeWidth = std::max(B.Width(), 1.0f);
    FNativeHeight = std::max(B.Height(), 1.0f);
    FNativeScale = Scale;
    FHasNativeSize = true;
    return;
  }
  int32_t W = 0, H = 0;
  // An adopted window is only measured, not moved. If that fails, the earlier numbers stay.
  if (Id != 0 && osx11::WindowSize(Id, W, H)) {
    FNativeWidth = float(std::max(W, 1));
    FNativeHeight = float(std::max(H, 1));
    FNativeScale = float(GetWindowDPI(Id)) / 96.0f;
    FHasNativeSize = true;
  }
}

void TkvDirectXHandle::UpdateSize(bool aForce) {
  // Other threads skip the placing and work with the size cached last. On the main thread it comes
  // first, so GetNativeSize already has the new numbers while the base updates.
  if (IsMainThread()) Place();
  TkvContextHandleBase::UpdateSize(aForce);
}

void TkvDirectXHandle::GetNativeSize(float& Width, float& Height, float& Scale) {
  if (!FHasNativeSize) {
    TkvContextHandleBase::GetNativeSize(Width, Height, Scale);
    return;
  }
  Width = FNativeWidth;
  Height = FNativeHeight;
  Scale = FNativeScale;
}

bool IsPerMonitorDpiAwareWindow(uint64_t Window) {
  if (Window == 0) return false;
  std::lock_guard<std::mutex> G(GSurfacesLock);
  return GSurfaces().count(Window) > 0;
}

uint32_t GetWindowDPI(uint64_t Window) {
  // The check has released the lock when it returns; std::mutex must not be locked twice by one
  // thread. Windows that are not in the table count as 96, and a scale of 1.25 gives 120.
  if (!IsPerMonitorDpiAwareWindow(Window)) return 96;
  std::lock_guard<std::mutex> G(GSurfacesLock);
  return uint32_t(std::lround(GSurfaces()[Window] * 96.0f));
}

void StartContextDX9Host() {
  TkvContextHandle::RegisterDefaultCreateMethod(&TkvDirectXHandle::CreateFromHandle);
  TkvContextHandle::RegisterDefaultCreateMethodParent(&TkvDirectXHandle::CreateFromParent);
  // The primary display's logical DPI (96 headless: the screen's fallback display has scale 1).
  TScreen* S = Screen();
  // Stays 1, and so 96 DPI, when no display is marked primary; a primary display with scale 1.5
  // gives 144.
  float Scale = 1;
  for (int32_t I = 0; I < S->DisplayCount(); ++I) {
    const TDisplay D = S->Displays(I);
    if (D.Primary) {
      Scale = D.Scale;
      break;
    }
  }
  SetScreenDPI(int32_t(std::lround(Scale * 96.0f)));
}
