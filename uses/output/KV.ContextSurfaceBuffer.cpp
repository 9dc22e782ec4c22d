/*
 * Lends render surfaces from a reusable pool and copies a finished one to a layered window.
 * GetSurface turns the lock type into resource types, looks for a free match through FindFree and
 * creates a surface only when that fails. Reference counts are the only record of a loan: a
 * surface is free again once its holders drop it.
 */
#include "KV.ContextSurfaceBuffer.h"

#include <cstring>

#include "FMX.Platform.h"

namespace {

struct TLockTypeSets {
  TkvResourceTypes Preferred;  // with shared handles; empty = none
  TkvResourceTypes Fallback;
};

TLockTypeSets SetsOf(TkvContextSurfaceBufferLockType LockType) {
  switch (LockType) {
    case ssltForce: return {{rtRenderTarget, rtShareable, rtLockable}, {rtRenderTarget, rtLockable}};
    case ssltTrue: return {{rtTexture, rtRenderTarget, rtShareable}, {rtRenderTarget, rtLockable}};
    case ssltFalse: break;
  }
  // The empty preferred set makes GetSurface skip both shared steps.
  return {{}, {rtTexture, rtRenderTarget}};
}

}  // namespace

TkvContextSurfaceBuffer::TkvContextSurfaceBuffer(const Ref<IkvContext>& Context) : FContext(Context) {}

TkvContextSurfaceBuffer::~TkvContextSurfaceBuffer() {
  FSurfaces.clear();
  FContext = nullptr;
}

Ref<IkvTexture> TkvContextSurfaceBuffer::FindFree(TkvResourceTypes Types) const {
  // The pool's own reference counts as 1, so 2 means a borrower. The types must match exactly.
  for (const Ref<IkvTexture>& S : FSurfaces)
    if (S->GetResourceTypes() == Types && S->GetRefCount() <= 1 && S->GetRefCountOS() <= 1) return S;
  return nullptr;
}

Ref<IkvTexture> TkvContextSurfaceBuffer::GetSurface(uint32_t SurfaceWidth, uint32_t SurfaceHeight, TPixelFormat Format,
                                                    TkvContextSurfaceBufferLockType LockType) {
  if (!FContext) return nullptr;
  if (SurfaceWidth != FSurfaceWidth || SurfaceHeight != FSurfaceHeight || Format != FFormat) {
    FSurfaceWidth = SurfaceWidth;
    FSurfaceHeight = SurfaceHeight;
    FFormat = Format;
    // The pool keeps one size and format, so callers alternating between two would empty it each
    // time.
    FSurfaces.clear();
  }
  const TLockTypeSets Sets = SetsOf(LockType);
  const bool Shared = !Sets.Preferred.Empty() && FContext->GetDeviceCaps().Contains(ccSharedHandleSupport);
  Ref<IkvTexture> Result;
  if (Shared) Result = FindFree(Sets.Preferred);
  // A free fallback surface is taken before a new shared one is created, so a shareable result is
  // not guaranteed even where the device supports it.
  if (!Result) Result = FindFree(Sets.Fallback);
  if (Result) return Result;
  if (Shared) Result = FContext->CreateTexture2(SurfaceWidth, SurfaceHeight, Format, Sets.Preferred, nullptr);
  if (!Result) Result = FContext->CreateTexture2(SurfaceWidth, SurfaceHeight, Format, Sets.Fallback, nullptr);
  if (Result) FSurfaces.push_back(Result);
  return Result;
}

void TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(const Ref<IkvContextHandle>& Handle,
                                                             const Ref<IkvTexture>& Surface) {
  if (!Handle || !Surface) return;
  const uint64_t Window = Handle->GetHandle();
  if (Window == 0) return;
  const Ref<IFMXLayeredWindowService> Service =
      TPlatformServices::Current().GetPlatformService<IFMXLayeredWindowService>();
  if (!Service) return;
  const Ref<IkvTextureLock> Lock = Surface->LockRect(nullptr, {tlfReadOnly, tlfNoSysLock});
  if (!Lock) return;
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  Lock->GetBitmapData(Data, Pitch, W, H, PF);
  if (!Data || W <= 0 || H <= 0) return;
  // The window's own 32-bit buffer, so the service reads rows without the lock's padding.
  std::vector<uint32_t> Rows(size_t(W) * size_t(H));
  // With W 100 and a pitch of 512, row 2 is read at byte 1024 and stored from pixel 200. Pixels
  // are copied as 4 bytes each, so the surface needs a 32-bit format.
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(&Rows[size_t(Y) * size_t(W)], static_cast<const uint8_t*>(Data) + ptrdiff_t(Y) * Pitch, size_t(W) * 4);
  Service->UpdateLayeredWindow(Window, W, H, Rows.data(), W * 4);
}
