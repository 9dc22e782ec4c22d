/*
 * Brings producer frames into a surface the renderer can fetch, using a loop thread of its own. A
 * signal or the repeat timer wakes DoLoop, which either asks the manual-update handler for a frame
 * or copies a shared texture; the result lands in FSurface and DoChanged tells the listener.
 * Update prepares the textures or the timer for the current mode and holds the loop off meanwhile
 * through FLockLoopCount. FLock guards the shared state and is released before waiting for the
 * loop or calling a handler, since other threads may need it then.
 */
#include "KV.ContextSurfaceBridge.h"

#include <unistd.h>

#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.ContextSurfaceBuffer.h"
#include "OS.KnownFolders.h"
#include "OS.SharedIndex.h"
#include "System.SysUtils.h"

namespace {

std::atomic<int32_t> GBridgeCounter{0};

String NewBridgeName() {
  // fetch_add returns the old value, so the count starts at 1 and bridges made on two threads get
  // different numbers: process 6699 gives "1A2B-1" for its first.
  const int32_t N = GBridgeCounter.fetch_add(1) + 1;
  return UpperCase(Format(u"%x-%d", {int32_t(TkvContextSurfaceBridge::GetProcessID()), N}));
}

}  // namespace

uint32_t TkvContextSurfaceBridge::GetProcessID() { return uint32_t(getpid()); }

TkvContextSurfaceBridge::TkvContextSurfaceBridge() : TkvThreadLoop(true), FName(NewBridgeName()) {
  SetAutoRepeatTime(-1);
  SetDestroyWaitTime(StopWaitTime);
  SetName(u"SurfaceBridge");
  const String Shared = SharedName();
  FMutex = TkvMutex::Create(Shared);
  FClientEvent = TkvNamedEventObj::Create(Shared + u"-Client");
  FPropChangeEvent = TkvNamedEventObj::Create(Shared + u"-Server");
  // The producer's frame signal wakes the loop.
  SetExtraEvent(FClientEvent);
}

TkvContextSurfaceBridge::~TkvContextSurfaceBridge() {
  // The owner's deleter has ended the loop by now.
  FLockLoopCount.fetch_add(1);
  CloseSyncObjects();
  CloseIndexMap();
  std::lock_guard<std::recursive_mutex> L(FLock);
  // Textures and pool go before the bridge drops its reference to the context that made them.
  ReleaseTexturesLocked();
  FSurface = nullptr;
  FSurfaceBuffer.reset();
  FContext = nullptr;
}

void TkvContextSurfaceBridge::CloseSyncObjects() {
  // The loop is detached from the event before the event's reference is dropped.
  SetExtraEvent(nullptr);
  FMutex = nullptr;
  FClientEvent = nullptr;
  FPropChangeEvent = nullptr;
}

// The next CopySharedFrame opens the index file afresh.
void TkvContextSurfaceBridge::CloseIndexMap() { FSharedIndex.reset(); }

void TkvContextSurfaceBridge::ReleaseTexturesLocked() {
  for (int32_t i = 0; i < 3; ++i) {
    FSharedTextures[size_t(i)] = nullptr;
    FSharedHandles[size_t(i)] = 0;
  }
}

Ref<IkvContext> TkvContextSurfaceBridge::Context() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FContext;
}

void TkvContextSurfaceBridge::SetContext(const Ref<IkvContext>& Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  if (FContext == Value) return;
  // Abort raises, so the lines below run only for the first context and the pool stays tied to it.
  if (FContext) Abort();
  FContext = Value;
  if (FContext) FSurfaceBuffer = std::make_unique<TkvContextSurfaceBuffer>(FContext);
}

TRect TkvContextSurfaceBridge::OutputDims() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FOutputDims;
}

void TkvContextSurfaceBridge::SetOutputDims(const TRect& Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  if (FOutputDims == Value) return;
  FOutputDims = Value;
  // Left 100 and right 1380 give a width of 1280. A reversed rectangle gives a negative size,
  // which Update clamps to 0 and CopySharedFrame refuses.
  FWidth = Value.Right - Value.Left;
  FHeight = Value.Bottom - Value.Top;
}

int32_t TkvContextSurfaceBridge::Width() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FWidth;
}

int32_t TkvContextSurfaceBridge::Height() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FHeight;
}

TkvDXSBMode TkvContextSurfaceBridge::BridgeMode() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FBridgeMode;
}

void TkvContextSurfaceBridge::SetBridgeMode(TkvDXSBMode Value) {
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (Value == sbmSharedHandle && !FContext) return;
    // Before the first Update even the current mode passes, so that its setup runs once.
    if (Value == FBridgeMode && FInited) return;
    FBridgeMode = Value;
  }
  // Called outside the lock, because Update waits for a loop pass that may need it. The event
  // follows, so that the producer is told only after the new handles are in place.
  Update();
  TkvEventObj::SetEvent(FPropChangeEvent);
}

bool TkvContextSurfaceBridge::ContextHooked() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FContextHooked;
}

bool TkvContextSurfaceBridge::TextureHooked() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FTextureHooked;
}

void TkvContextSurfaceBridge::SetContextHooked(bool ContextHooked, bool TextureHooked) {
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    // An unchanged answer ends here, so repeating it does not rebuild the textures.
    if (ContextHooked == FContextHooked && TextureHooked == FTextureHooked) return;
    FContextHooked = ContextHooked;
    FTextureHooked = TextureHooked;
    if (TextureHooked && FBridgeMode != sbmSharedHandle)
      FBridgeMode = sbmSharedHandle;
    else if (ContextHooked && FBridgeMode != sbmManualWithHook)
      FBridgeMode = sbmManualWithHook;
  }
  Update();
}

bool TkvContextSurfaceBridge::ActivePreview() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FActivePreview;
}

void TkvContextSurfaceBridge::SetActivePreview(bool Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  FActivePreview = Value;
  // In the other modes the flag is only stored; Update applies it once manual mode is back.
  if (FBridgeMode != sbmManual) return;
  if (Value) {
    SetAutoRepeatTime(int32_t(FPreviewInterval));
    UnPauseThread();
  } else {
    SetAutoRepeatTime(-1);
  }
}

uint32_t TkvContextSurfaceBridge::PreviewInterval() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FPreviewInterval;
}

void TkvContextSurfaceBridge::SetPreviewInterval(uint32_t Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  FPreviewInterval = Value;
  // Without a running preview the value is just kept for SetActivePreview or Update to use.
  if (FBridgeMode == sbmManual && FActivePreview) SetAutoRepeatTime(int32_t(Value));
}

void TkvContextSurfaceBridge::Update() {
  // Raised first, so that passes starting from now on return at once. A count instead of a flag
  // lets calls of Update overlap: the loop works again only when the last one is done.
  FLockLoopCount.fetch_add(1);
  bool First = false;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    First = !FInited;
    FInited = true;
  }
  // FLock must be free here, since a pass still running may need it to finish.
  WaitForPause(0);
  bool Wake = false;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (FContext) {
      switch (FBridgeMode) {
        case sbmSharedHandle: {
          SetAutoRepeatTime(-1);
          // Also sets the handles to 0, which the test of the last slot below relies on.
          ReleaseTexturesLocked();
          for (size_t i = 0; i < 3; ++i) {
            FSharedTextures[i] =
                FContext->CreateTexture2(uint32_t(std::max(FWidth, 0)), uint32_t(std::max(FHeight, 0)),
                                         TPixelFormat::BGRA, {rtTexture, rtRenderTarget, rtShareable}, nullptr);
            auto* T = dynamic_cast<TkvTextureDX9*>(FSharedTextures[i].get());
            // Leaves the for loop, not the switch, so the test of the last slot still runs.
            if (!T || T->FSharedHandle == 0) break;
            FSharedHandles[i] = T->FSharedHandle;
          }
          // Creation stops at the first failure, so a handle in slot 2 proves that all three
          // exist. If slot 1 fails, slots 1 and 2 stay 0 and the texture in slot 0 is released
          // too.
          if (FSharedHandles[2] != 0) {
            // The producer makes a fresh index file for these textures.
            CloseIndexMap();
            Wake = true;
          } else {
            ReleaseTexturesLocked();
          }
          break;
        }
        case sbmManual:
          SetAutoRepeatTime(FActivePreview ? int32_t(FPreviewInterval) : -1);
          // The first Update asks for one frame even without a preview; later ones wake the loop
          // only while the preview is on.
          Wake = First || FActivePreview;
          break;
        case sbmManualWithHook:
          SetAutoRepeatTime(-1);
          Wake = true;
          break;
      }
    }
  }
  FLockLoopCount.fetch_sub(1);
  // Woken once the loop may work again, so that the pass this asks for is not skipped.
  if (Wake) UnPauseThread();
}

void TkvContextSurfaceBridge::DoLoop() {
  if (FLockLoopCount.load() > 0) return;
  TkvDXSBMode Mode;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (!FContext) return;
    // The mode is copied so that the work below runs without holding FLock.
    Mode = FBridgeMode;
  }
  switch (Mode) {
    case sbmManual: DoManualUpdate(); break;
    case sbmManualWithHook:
      if (TkvEventObj::IsSet(FClientEvent)) {
        // Reset before the request, so that a signal arriving while the handler runs stays set for
        // another pass.
        TkvEventObj::ResetEvent(FClientEvent);
        DoManualUpdate();
      }
      break;
    case sbmSharedHandle:
      if (TkvEventObj::IsSet(FClientEvent)) CopySharedFrame();
      break;
  }
}

void TkvContextSurfaceBridge::CopySharedFrame() {
  Ref<IkvContext> C;
  int32_t W = 0, H = 0;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    C = FContext;
    W = FWidth;
    H = FHeight;
  }
  if (!C || W <= 0 || H <= 0) return;
  // The pool lends only a surface nobody else holds, so the frame in FSurface, or one the renderer
  // still keeps, is not written over.
  const Ref<IkvTexture> Surface = FSurfaceBuffer->GetSurface(uint32_t(W), uint32_t(H), TPixelFormat::BGRA, ssltFalse);
  if (!Surface) return;
  // Tried again on later frames until the producer has made the file, then kept until Update
  // replaces the textures.
  if (!FSharedIndex) FSharedIndex = TOSSharedIndex::Open(OSRuntimeFolder() + SharedName() + u"-Index");
  if (FSharedIndex) {
    const uint32_t Index = FSharedIndex->Load();
    // Slots run from 0 to 2. A larger index names no texture, so the signal is consumed and the
    // last frame stays.
    if (Index > 2) {
      TkvEventObj::ResetEvent(FClientEvent);
      return;
    }
    Ref<IkvTexture> Source;
    {
      std::lock_guard<std::recursive_mutex> L(FLock);
      Source = FSharedTextures[Index];
    }
    if (Source) C->CopyTo(Surface, Source);
    TkvEventObj::ResetEvent(FClientEvent);
  } else {
    // Without an index file the producer keeps writing slot 0, so reading it needs the mutex. A
    // timeout leaves the event set, and a later pass can still fetch the frame.
    if (!TkvMutex::Lock(FMutex, MutexWaitTime)) return;
    Ref<IkvTexture> Source;
    {
      std::lock_guard<std::recursive_mutex> L(FLock);
      Source = FSharedTextures[0];
    }
    if (Source) C->CopyTo(Surface, Source);
    TkvEventObj::ResetEvent(FClientEvent);
    TkvMutex::UnLock(FMutex);
  }
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FSurface = Surface;
  }
  DoChanged();
}

Ref<IkvTexture> TkvContextSurfaceBridge::GetSurface() {
  bool Ask = false, ToManual = false;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (FReady.load() && !FContextHooked) {
      if (!FSurface) {
        // With no frame yet, any mode falls back to manual and asks for one.
        Ask = true;
        ToManual = FBridgeMode != sbmManual;
      } else {
        // With a frame in hand, only manual mode without a preview asks again; a running preview
        // refreshes by timer.
        Ask = FBridgeMode == sbmManual && !FActivePreview;
      }
    }
  }
  // The switch waits for the loop's pause, which needs the lock: it runs after its release.
  if (ToManual) SetBridgeMode(sbmManual);
  if (Ask) {
    Update();
    DoManualUpdate();
  }
  // Read again, since the handler may have replaced the surface through AddBitmap.
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FSurface;
}

void TkvContextSurfaceBridge::AddBitmap(TkvBitmap* Bitmap) {
  const Ref<IkvContext> C = Context();
  if (!C || !Bitmap) return;
  Ref<IkvTexture> T = C->CreateTexture(Bitmap, {rtTexture, rtShareable}, nullptr);
  // The second choice when no shareable texture can be made. If this fails too, the previous frame
  // stays and no change is reported.
  if (!T) T = C->CreateTexture(Bitmap, {rtTexture, rtLockable}, nullptr);
  if (!T) return;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    FSurface = T;
  }
  DoChanged();
}

uint64_t TkvContextSurfaceBridge::GetSharedHandleByIndex(int32_t Index) {
  if (Index < 0 || Index > 2) return 0;
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FSharedHandles[size_t(Index)];
}

Ref<IkvTexture> TkvContextSurfaceBridge::SharedTexture(int32_t Index) {
  if (Index < 0 || Index > 2) return nullptr;
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FSharedTextures[size_t(Index)];
}

TkvSurfaceBridgeEvent TkvContextSurfaceBridge::OnManualUpdate() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FOnManualUpdate;
}

void TkvContextSurfaceBridge::SetOnManualUpdate(TkvSurfaceBridgeEvent Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  FOnManualUpdate = std::move(Value);
}

TkvSurfaceBridgeEvent TkvContextSurfaceBridge::OnChanged() {
  std::lock_guard<std::recursive_mutex> L(FLock);
  return FOnChanged;
}

void TkvContextSurfaceBridge::SetOnChanged(TkvSurfaceBridgeEvent Value) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  FOnChanged = std::move(Value);
}

void TkvContextSurfaceBridge::DoManualUpdate() {
  // The handler is copied under FLock but called outside it, so other threads can use the bridge
  // or set another handler while it runs.
  if (const TkvSurfaceBridgeEvent E = OnManualUpdate()) E(this);
}

void TkvContextSurfaceBridge::DoChanged() {
  if (const TkvSurfaceBridgeEvent E = OnChanged()) E(this);
}
