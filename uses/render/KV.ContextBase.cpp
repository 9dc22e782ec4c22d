/*
 * Drives a rendering device through calls such as CreateDevice, SetRenderStateLow and
 * DrawPrimitiveLow, and keeps what surrounds them: registered resources, cached states, filters,
 * swap chains and the windows they present to. InitContext or a reset makes the device, then the
 * main swap chain, the filters and the states, in that order. BeginScene checks the device and
 * activates the main swap chain; the RenderTexture and PaintTexture calls then set states and end
 * in DrawPrimitive, which chooses the pass to draw with. A presented frame can also reach a
 * canvas, through PresentHandler and PaintToCanvas.
 */
#include "KV.ContextBase.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <typeinfo>

#include "FMX.Codecs.h"
#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Surfaces.h"
#include "KV.Bitmap.h"
#include "KV.BitmapTypes.h"
#include "KV.ContextDims.h"
#include "KV.ContextTextureBuffer.h"
#include "KV.ContextVertex.h"
#include "KV.FilterShrink.h"
#include "KV.FilterTextureStage.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.Thread.h"

namespace {

// Set once a context of the process failed to make the shrink filter.
std::atomic<bool>& ShrinkFilterUnavailable() {
  static std::atomic<bool> Flag{false};
  return Flag;
}
// Set by the first context of the process that made its filters.
std::atomic<bool>& ShrinkFilterLogged() {
  static std::atomic<bool> Flag{false};
  return Flag;
}

// Counts the resources made in the process. The resource constructor adds 1 to the value it
// fetched, so the first resource gets id 1, the second 2, also when several threads create
// resources at once.
std::atomic<int64_t>& ResourceCounter() {
  static std::atomic<int64_t> Counter{0};
  return Counter;
}

// Keeps a self-deleting object alive through the last-release steps, so that the
// counted references those steps make and drop do not delete it a second time.
constexpr int32_t DestructionRefCount = 1 << 28;

// The texture-stage filter's value of each texture-stage state, made once: they are set
// many times a frame.
const String& StageValueName(TkvTextureStageState State) {
  // The state's number is the index, so this order has to match the enumerators. A new state needs
  // its name here at the same position and a wider loop bound in SendStageValues.
  static const String Names[] = {u"AlphaOp", u"ColorOp", u"ColorArg1", u"ColorArg2", u"AlphaArg1", u"AlphaArg2"};
  return Names[State];
}

// Rounds halves to even; below 2 counts as 1.
uint32_t SwapChainSide(float Value) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. A window collapsed to 0 still yields
  // a side of 1, so a swap chain is never asked for an empty surface.
  const double R = std::nearbyint(double(Value));
  return R < 2 ? 1u : uint32_t(R);
}

// Equal to the bit (a NaN equals itself, -0 differs from 0), flags included.
bool SameBits(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept {
  const auto Bits = [](float F) { return std::bit_cast<uint32_t>(F); };
  return Bits(A.Left) == Bits(B.Left) && Bits(A.Top) == Bits(B.Top) && Bits(A.Width) == Bits(B.Width) &&
         Bits(A.Height) == Bits(B.Height) && A.FXFlipped == B.FXFlipped && A.FYFlipped == B.FYFlipped;
}

bool SameBits(const TPointF& A, const TPointF& B) noexcept {
  return std::bit_cast<uint64_t>(A) == std::bit_cast<uint64_t>(B);
}

bool SameBits(const TMatrix3D& A, const TMatrix3D& B) noexcept {
  static_assert(sizeof(TMatrix3D) == 16 * sizeof(float));
  return std::memcmp(&A, &B, sizeof(TMatrix3D)) == 0;
}

// Runs Body, then Finally also when Body raises.
template <typename B, typename F>
void TryFinally(B&& Body, F&& Finally) {
  // Finally stands outside the try block on the normal path, so an exception it raises there does
  // not run it a second time. When Body raises, the cleanup runs first and the same exception then
  // travels on.
  try {
    Body();
  } catch (...) {
    Finally();
    throw;
  }
  Finally();
}

}  // namespace

void TkvContextInitParams::Assign(const Ref<IkvContextInitParams>& Src) {
  // A null source leaves the present settings as they are. The output handle is taken over too, so
  // both parameter objects then name the same window.
  if (!Src) return;
  SetMarshMode(Src->GetMarshMode());
  SetWantFlipMode(Src->GetWantFlipMode());
  SetWantRetraceCheck(Src->GetWantRetraceCheck());
  SetOutputHandle(Src->GetOutputHandle());
}

// ---------------------------------------------------------------------------
// TkvContextResource
// ---------------------------------------------------------------------------

TkvContextResource::TkvContextResource() : FUniqueID(ResourceCounter().fetch_add(1) + 1) {}

Ref<IkvContext> TkvContextResource::GetContext() { return Ref<IkvContext>(ContextObject()); }

// Moves the resource from one context's list to the other's. FContext is exchanged first, so by
// the time either list changes the resource already names its new context. Being in the list does
// not keep a context alive: a context that goes clears FContext in its remaining resources itself.
void TkvContextResource::SetContext(TkvContextBase* Value) {
  if (ContextObject() == Value) return;
  TkvContextBase* Old = FContext.exchange(Value, std::memory_order_acq_rel);
  if (Old) Old->RemoveResource(this);
  if (Value) Value->AddResource(this);
}

void TkvContextResource::DeviceLost() {
  // Only resources marked rfVolatile give up their device objects when the device is lost and
  // build them again in DeviceRestored; the others are left untouched by both calls.
  if (FResourceFlags.Contains(rfVolatile)) ReleaseDeviceObjects();
}

void TkvContextResource::DeviceRestored() {
  if (FResourceFlags.Contains(rfVolatile)) RecreateDeviceObjects();
}

// On the last release the device objects are freed and the context left while the object is still
// complete, and only then is it deleted. Earlier releases just return the new count. Nothing may
// touch the object after the delete.
int32_t TkvContextResource::_Release() noexcept {
  const int32_t N = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (N != 0) return N;
  FRefCount.store(DestructionRefCount);
  try {
    ReleaseDeviceObjects();
  } catch (...) {
    // A back end that fails to free its objects cannot stop the object from going.
  }
  // Takes the object out of its context's list; without this step DoDeviceLost would later walk
  // over a deleted resource. If the context went first, FContext is already null and the call
  // returns at once.
  SetContext(nullptr);
  delete this;
  return 0;
}

// ---------------------------------------------------------------------------
// TkvTexture, TkvTextureLock
// ---------------------------------------------------------------------------

Ref<IkvTextureLock> TkvTexture::LockRect(const TRect* Rect, TkvTextureLockFlags Flags) {
  Ref<IkvTextureLock> Lock = LockRectLow(Rect, Flags);
  // Tells the lock which texture it belongs to. The lock then holds a reference to that texture,
  // and its destructor uses it to unlock, so the caller ends the lock simply by dropping it. A
  // null Lock fails the cast and is returned as it is.
  if (auto* L = dynamic_cast<TkvTextureLock*>(Lock.get())) L->SetTexture(Ref<IkvTexture>(this), Flags);
  return Lock;
}

Ref<IkvTextureLock> TkvTexture::LockRectLow(const TRect* Rect, TkvTextureLockFlags Flags) {
  TkvContextBase* C = ContextObject();
  return C ? C->LockTexture(this, Rect, Flags) : nullptr;
}

void TkvTexture::UnlockLow(IkvTextureLock* Lock) {
  // Reached from the lock's destructor, when its reference count is already spent, so the lock
  // comes as a plain pointer that must not be kept. A texture without a context has nobody to
  // unlock it and does nothing.
  if (TkvContextBase* C = ContextObject()) C->UnlockTexture(Lock);
}

void TkvTexture::UpdateTexture(const void* Bits, int32_t Pitch) {
  if (TkvContextBase* C = ContextObject()) C->UpdateTexture(Ref<IkvTexture>(this), Bits, Pitch);
}

void TkvTexture::CopyTo(const Ref<IkvTexture>& DstTexture) {
  if (TkvContextBase* C = ContextObject()) C->CopyTo(DstTexture, Ref<IkvTexture>(this));
}

void TkvTexture::CopyTo(TObject* Dst) {
  if (TkvContextBase* C = ContextObject()) C->CopyTo(Dst, Ref<IkvTexture>(this));
}

void TkvTexture::SaveToFile(const String& FileName) {
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btLocal, int32_t(FWidth), int32_t(FHeight));
  CopyTo(Bitmap.get());
  Bitmap->SaveToFile(FileName);
}

TkvTextureLock::~TkvTextureLock() {
  // Only a lock that was tied to a texture unlocks here. FTexture is dropped after the unlock,
  // because it may be the last reference keeping that texture alive.
  if (FTexture) {
    if (auto* T = dynamic_cast<TkvTexture*>(FTexture.get())) T->UnlockLow(this);
    FTexture = nullptr;
  }
}

void TkvTextureLock::GetBitmapData(void*& Data, int32_t& Pitch, int32_t& Width, int32_t& Height, TPixelFormat& PF) {
  // Pointer and pitch come from the lock, size and format from the texture. A lock tied to no
  // texture reports 0 by 0 and no format.
  Data = GetData();
  Pitch = GetPitch();
  Width = FTexture ? int32_t(FTexture->GetWidth()) : 0;
  Height = FTexture ? int32_t(FTexture->GetHeight()) : 0;
  PF = FTexture ? FTexture->GetPixelFormat() : TPixelFormat::None;
}

// ---------------------------------------------------------------------------
// TkvSwapChain
// ---------------------------------------------------------------------------

Ref<IkvContextHandle> TkvSwapChain::GetHandle() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FHandle;
}

void TkvSwapChain::SetHandle(const Ref<IkvContextHandle>& Value) {
  // Declared before the guard, so it is destroyed after the lock is left: if this was the window's
  // last reference, its teardown, which calls into other objects, does not run under the swap
  // chain's lock.
  Ref<IkvContextHandle> Old;
  std::lock_guard<std::recursive_mutex> G(FLock);
  if (FHandle != Value) {
    Old = std::move(FHandle);
    FHandle = Value;
  }
}

uint32_t TkvSwapChain::GetWidth() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FWidth;
}

uint32_t TkvSwapChain::GetHeight() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FHeight;
}

float TkvSwapChain::GetScale() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FScale;
}

bool TkvSwapChain::GetWantFlipMode() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FWantFlipMode;
}

void TkvSwapChain::SetWantFlipMode(bool Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FWantFlipMode = Value;
}

bool TkvSwapChain::GetWantRetraceCheck() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FWantRetraceCheck;
}

void TkvSwapChain::SetWantRetraceCheck(bool Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FWantRetraceCheck = Value;
}

TNotifyEvent TkvSwapChain::GetOnPresentCallBack() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FOnPresentCallBack;
}

void TkvSwapChain::SetOnPresentCallBack(TNotifyEvent Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FOnPresentCallBack = std::move(Value);
}

void TkvSwapChain::InitSwapChain(const Ref<IkvContextHandle>& Handle) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  InitSwapChainLow(Handle);
  // Cleared after the device chain is made. If InitSwapChainLow raises, the request stays set and
  // the next Activate tries again.
  FWantResize = false;
}

void TkvSwapChain::Resize(float aWidth, float aHeight, float aScale) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  // Compared with the last size asked for, not with FWidth, which holds the rounded side. A window
  // 800.5 wide gives FWidth 800, so comparing with that would see a change at every call.
  if (aWidth == FResizeWidth && aHeight == FResizeHeight && aScale == FResizeScale) return;
  FResizeWidth = aWidth;
  FResizeHeight = aHeight;
  FResizeScale = aScale;
  if (TkvContextBase* C = ContextObject()) C->GetDims()->SetScreenSize(aWidth, aHeight, aScale);
  // The device swap chain is not touched here. Resize only notes the wish and tells the context's
  // dimensions; the next Activate rebuilds the chain, so several resizes between two frames cost
  // one rebuild.
  FWantResize = true;
}

void TkvSwapChain::SetSize(float Width, float Height, float Scale) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FWidth = SwapChainSide(Width);
  FHeight = SwapChainSide(Height);
  FScale = Scale;
}

// Brings the chain into a state that can be drawn to. With nothing to rebuild and aForce false it
// does no work, which is the usual case for the call ResetSwapChain makes each scene.
void TkvSwapChain::Activate(bool aForce) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  if (!GetValid() || FWantResize) {
    // The old device chain is let go before the new one is made for the same window. Without a
    // window the chain stays released and FWantResize stays set, so a later Activate with a window
    // completes the work.
    ReleaseSwapChainLow();
    if (FHandle) InitSwapChain(FHandle);
    // After a rebuild the size may have changed, so the context's dimensions have to be set again
    // even if the caller did not ask for it.
    aForce = true;
  }
  if (aForce) {
    if (TkvContextBase* C = ContextObject()) C->GetDims()->SetScreenSize(float(FWidth), float(FHeight), FScale);
    SwapChainActivated();
  }
}

bool TkvSwapChain::DoPresentCallBack(TObject* Sender) {
  // The handler is copied under the lock and called outside it, because it calls back into the
  // window and the context. The result tells whether a handler took the frame.
  TNotifyEvent Event = GetOnPresentCallBack();
  if (!Event) return false;
  Event(Sender);
  return true;
}

void TkvSwapChain::RecreateDeviceObjects() {
  Ref<IkvContextHandle> Handle = GetHandle();
  if (Handle) InitSwapChain(Handle);
}

// Parts the chain from its window before the common teardown. The window keeps only a plain
// pointer to the chain, which would otherwise point at freed memory. The raised count matters
// here, since the window's SetSwapChain makes and drops a counted reference to this very object.
int32_t TkvSwapChain::_Release() noexcept {
  const int32_t N = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (N != 0) return N;
  FRefCount.store(DestructionRefCount);
  if (Ref<IkvContextHandle> Handle = GetHandle()) {
    // The window may already have been given another swap chain; that one must not be cleared by
    // the old one leaving.
    if (Handle->GetSwapChain() == static_cast<IkvSwapChain*>(this)) Handle->SetSwapChain(nullptr);
    SetHandle(nullptr);
  }
  // Set back to 1 so that the inherited _Release counts down to 0 and does the rest of the
  // teardown exactly once.
  FRefCount.store(1);
  return TkvContextResource::_Release();
}

// ---------------------------------------------------------------------------
// TkvContextBase: construction and destruction
// ---------------------------------------------------------------------------

TkvContextBase::TkvContextBase()
    : FMsgHandle(TkvMsgHandler::CreateMethodHandle()),
      FInitParams(new TkvContextInitParams),
      FLockPaint(new TkvCriticalSection) {
  // FDimsObj is a plain pointer to the object that FDims keeps alive. The three callbacks capture
  // this, which is why the destructor takes them off again: somebody else may still hold a
  // reference to the dimensions after the context is gone.
  auto* Dims = new TkvContextDims;
  FDims = Ref<IkvContextDims>(Dims);
  FDimsObj = Dims;
  FDims->SetOnProjMatrixChanged([this](TObject*) { ProjMatrixChanged(); });
  FDims->SetOnViewMatrixChanged([this](TObject*) { ViewMatrixChanged(); });
  FDims->SetOnWorldMatrixChanged([this](TObject*) { WorldMatrixChanged(); });
  FRTTextureBuffer = std::make_unique<TkvContextTextureBuffer>(this);
  FTextureBuffer = std::make_unique<TkvContextTextureBuffer>(this);
}

TkvContextBase::~TkvContextBase() {
  assert(FDestroyed && "a context is freed through its last reference");
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  if (FDims) {
    FDims->SetOnProjMatrixChanged(nullptr);
    FDims->SetOnViewMatrixChanged(nullptr);
    FDims->SetOnWorldMatrixChanged(nullptr);
  }
}

// BeforeDestruction runs from here and not from the destructor, so its calls to back-end methods
// still find the whole object. FDestroyed records that this path was taken, and the destructor
// asserts it; deleting a context directly would skip the teardown.
int32_t TkvContextBase::_Release() noexcept {
  const int32_t N = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (N != 0) return N;
  FRefCount.store(DestructionRefCount);
  try {
    BeforeDestruction();
  } catch (...) {
    // A back end that fails to free its device cannot stop the context from going.
  }
  FDestroyed = true;
  delete this;
  return 0;
}

void TkvContextBase::BeforeDestruction() {
  // No queued reset may run on a context being taken apart.
  if (FMsgHandle) FMsgHandle->Disconnect();
  {
    std::lock_guard<std::recursive_mutex> G(FObjLock);
    // Each resource frees its device objects while the device still exists, then loses its context
    // pointer. The resource itself is not deleted, since its holders may keep it longer; without a
    // context its texture calls do nothing.
    while (!FResources.empty()) {
      TkvContextResource* R = FResources.front();
      R->ReleaseDeviceObjects();
      R->FContext.store(nullptr, std::memory_order_release);
      FResources.erase(FResources.begin());
    }
    // From now on AddResource and RemoveResource change nothing, so textures released by the two
    // buffers below or by FreeContext do not touch the list.
    FResourcesGone = true;
  }
  FTextureBuffer.reset();
  FRTTextureBuffer.reset();
  FreeContext();
  FRenderTarget = nullptr;
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

Ref<IkvContext> TkvContextBase::GetSharedContext() { return FSharedContext.Get(); }

Ref<IkvTexture> TkvContextBase::GetRenderTarget() { return FRenderTarget.Get(); }

TkvContextCaps TkvContextBase::GetDeviceCaps() {
  // Works on a copy, so the shrink capability always follows the filter that exists now. It goes
  // away with FreeFilters and returns when InitFilters makes the filter again.
  TkvContextCaps Caps = FDeviceCaps;
  if (FShrinkFilter)
    Caps.Include(ccShrinkFilter);
  else
    Caps.Exclude(ccShrinkFilter);
  return Caps;
}

// The dimensions object is the context's own TkvContextDims: its members are called
// directly, without the interface's dispatch.
TkvVectorRectF TkvContextBase::GetViewPort() { return FDimsObj->TkvContextDims::GetViewPort(); }
void TkvContextBase::SetViewPort(const TkvVectorRectF& Value) { FDimsObj->TkvContextDims::SetViewPort(Value); }
TkvVectorRectF TkvContextBase::GetViewPortPost() { return FDimsObj->TkvContextDims::GetViewPortPost(); }
void TkvContextBase::SetViewPortPost(const TkvVectorRectF& Value) { FDimsObj->TkvContextDims::SetViewPortPost(Value); }
void TkvContextBase::ResetAllMatrix() { FDimsObj->TkvContextDims::ResetAllMatrix(); }
void TkvContextBase::ResetWorldMatrix() { FDimsObj->TkvContextDims::ResetWorldMatrix(); }

uint32_t TkvContextBase::GetVertRetractInterval() {
  uint32_t Rate = GetVertRetrace();
  // A back end that reports no rate counts as 60 Hz. The division drops the fraction: 60 gives 16
  // milliseconds, 144 gives 6.
  if (Rate == 0) Rate = 60;
  return 1000 / Rate;
}

// ---------------------------------------------------------------------------
// Life cycle and resets
// ---------------------------------------------------------------------------

void TkvContextBase::MakeMainSwapChainAndStates() {
  // Common to the first start and to each reset, and run only after CreateDevice succeeded. The
  // order matters: InitFilters empties the recorded texture-stage states, so ResetStates has to
  // come after it to record the defaults for the new filter.
  Ref<IkvContextHandle> Output = FInitParams->GetOutputHandle();
  if (Output)
    StoreMainSwapChain(CreateSwapChain(Output, FInitParams->GetWantFlipMode(), FInitParams->GetWantRetraceCheck()));
  else
    StoreMainSwapChain(nullptr);
  SetSwapChain(FMainSwapChain);
  InitFilters();
  ResetStates();
}

bool TkvContextBase::InitContext(const Ref<IkvContext>& SharedContext) {
  FSharedContext = SharedContext;
  // FValid stays false when no device could be made; BeginScene then refuses to draw, and no swap
  // chain, filter or state is set up.
  FValid = CreateDevice(true, SharedContext);
  if (!FValid) return false;
  MakeMainSwapChainAndStates();
  return true;
}

bool TkvContextBase::ResetContext() {
  // Filters and the main swap chain belong to the old device and are dropped before CreateDevice.
  // A failed attempt leaves the context without them, and ResetLow simply calls this again.
  FreeFilters();
  StoreMainSwapChain(nullptr);
  FValid = CreateDevice(false, FSharedContext.Get());
  if (FValid) MakeMainSwapChainAndStates();
  return FValid;
}

void TkvContextBase::FreeContext() {
  // Everything made on the device is let go before FreeDevice, and the shared context last, so it
  // lives as long as the device that was created with it.
  FreeFilters();
  SetSwapChain(nullptr);
  StoreMainSwapChain(nullptr);
  FreeDevice();
  FSharedContext = nullptr;
}

void TkvContextBase::InitFilters() {
  FTextStageFilter = TkvFilterTextureStage::Create(this);
  // The new filter holds none of the values yet.
  FTextureStageStateList.Clear();
  FStagePathKnown = false;
  FStageFilterHolds.Clear();
  FStageFilterHoldsTFactor = false;
  // One failure turns the shrink filter off for the whole process. Later contexts skip the
  // attempt, and drawing falls back to the plain path because FShrinkFilter stays null.
  if (ShrinkFilterUnavailable().load()) return;
  FShrinkFilter = TkvFilterShrink::Create(this);
  if (!FShrinkFilter) ShrinkFilterUnavailable().store(true);
  // The exchange lets exactly one context write the entry, even if several start at the same time
  // on different threads.
  if (!ShrinkFilterLogged().exchange(true)) {
    auto Entry = std::make_unique<TStringList>();
    Entry->Add(FShrinkFilter ? u"Shrink Filter - Enabled" : u"Shrink Filter - Disabled");
    TroubleshootingLog().TakeList(std::move(Entry));
  }
}

void TkvContextBase::FreeFilters() {
  FShrinkFilter = nullptr;
  FTextStageFilter = nullptr;
}

// Does the reset at once on the main thread and hands it over from any other. A handler in
// FOnReset replaces ResetLow and its result is returned. Off the main thread the answer is false,
// so BeginScene skips that frame and asks again at the next one.
bool TkvContextBase::Reset() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  if (IsMainThread()) {
    FWantReset = false;
    return FOnReset ? FOnReset(this) : ResetLow();
  }
  // Only the call that turns the flag on queues a message. A worker that fails frame after frame
  // therefore causes one reset, until the main thread clears the flag.
  if (!FWantReset.exchange(true)) TkvMsgHandler::Queue(FMsgHandle, [this] { Reset(); });
  return false;
}

bool TkvContextBase::ResetNow() {
  {
    std::lock_guard<std::recursive_mutex> G(FObjLock);
    if (IsMainThread()) {
      FWantReset = false;
      if (FOnReset)
        FOnReset(this);
      else
        ResetLow();
    } else {
      FWantReset = true;
    }
  }
  // Sent after the block above has left FObjLock, because Reset takes that lock itself. Reset
  // clears FWantReset on the main thread, so the result tells whether a request is still open, not
  // whether the device came back.
  if (FWantReset) TkvMsgHandler::SendMessage(FMsgHandle, [this] { Reset(); });
  return !FWantReset;
}

bool TkvContextBase::ResetLow() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  FWantReset = false;
  DoDeviceLost();
  // Tries for about 2 seconds at most, 200 times with a 10 millisecond pause, since a lost device
  // often cannot be made again at once. FObjLock is held all that time.
  for (int32_t Attempt = 0; Attempt < 200; ++Attempt) {
    if (ResetContext()) break;
    SleepLow(10);
  }
  // The new device has to report at least once that it needs no reset; up to 10 checks, 10
  // milliseconds apart, give it time. If it never does, the resources are not rebuilt and the next
  // ResetIfNeeded starts over.
  bool Needed = true;
  for (int32_t Check = 0; Check < 10 && Needed; ++Check) {
    SleepLow(10);
    Needed = GetResetNeeded();
  }
  if (Needed) return false;
  DoDeviceRestored();
  return true;
}

bool TkvContextBase::ResetIfNeeded() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  return GetResetNeeded() ? Reset() : true;
}

void TkvContextBase::SleepLow(uint32_t Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

void TkvContextBase::DoDeviceLost() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  // A resource's reaction may register or free another one: walk a copy.
  const std::vector<TkvContextResource*> List = FResources;
  for (TkvContextResource* R : List) R->DeviceLost();
  if (FTextureBuffer) FTextureBuffer->Clear();
  if (FOnDeviceLost) FOnDeviceLost(this);
}

void TkvContextBase::DoDeviceRestored() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  const std::vector<TkvContextResource*> List = FResources;
  for (TkvContextResource* R : List) R->DeviceRestored();
  if (FOnDeviceChanged) FOnDeviceChanged(this);
}

void TkvContextBase::AddResource(TkvContextResource* Resource) {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  // Once the context has begun its teardown nothing is registered any more, since nobody would
  // take the entry out again.
  if (!FResourcesGone) FResources.push_back(Resource);
}

int32_t TkvContextBase::ResourceCount() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  return int32_t(FResources.size());
}

void TkvContextBase::RemoveResource(TkvContextResource* Resource) {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  if (FResourcesGone) return;
  auto It = std::find(FResources.begin(), FResources.end(), Resource);
  if (It != FResources.end()) FResources.erase(It);
}

// ---------------------------------------------------------------------------
// Swap chains, render targets
// ---------------------------------------------------------------------------

void TkvContextBase::SetSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) {
  Ref<IkvSwapChain> V = Value.Get();
  // Setting the present chain again is no change and does not activate it. ResetSwapChain relies
  // on FSwapChainPtr matching FSwapChain, so the two are always written together here.
  if (FSwapChain == V) return;
  FSwapChain = V;
  FSwapChainPtr.store(V.get(), std::memory_order_release);
  if (auto* SC = dynamic_cast<TkvSwapChain*>(V.get())) SC->Activate(true);
}

void TkvContextBase::SetMainSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) {
  Ref<IkvSwapChain> V = Value.Get();
  if (FMainSwapChain == V) return;
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  // Asked before the main chain is replaced, because afterwards the comparison would be against
  // the new one. A current chain other than the main one, set for drawing elsewhere, is left in
  // place.
  const bool WasMain = FSwapChain.Get().get() == FMainSwapChain.Get().get();
  StoreMainSwapChain(V);
  if (WasMain && V) SetSwapChain(V);
}

void TkvContextBase::StoreMainSwapChain(const Ref<IkvSwapChain>& Value) {
  FMainSwapChain = Value;
  FMainSwapChainPtr.store(Value.get(), std::memory_order_release);
}

void TkvContextBase::ResetSwapChain() {
  // The holders' own pointers are compared first (every frame asks); a reference is
  // taken only for a swap chain that is acted on.
  IkvSwapChain* const MainPtr = FMainSwapChainPtr.load(std::memory_order_acquire);
  // Another chain was made current since the last scene, or the main one was replaced.
  // SetSwapChain activates with force, so the dimensions are set again for the main chain; no
  // second Activate is needed.
  if (FSwapChainPtr.load(std::memory_order_acquire) != MainPtr) {
    SetSwapChain(FMainSwapChain.Get());
    return;
  }
  if (!MainPtr) return;
  const Ref<IkvSwapChain> Main = FMainSwapChain.Get();
  if (auto* SC = dynamic_cast<TkvSwapChain*>(Main.get())) SC->Activate(false);
}

void TkvContextBase::Resize(float Width, float Height, float Scale) {
  if (Ref<IkvSwapChain> Main = FMainSwapChain.Get())
    Main->Resize(Width, Height, Scale);
  else
    FDims->SetScreenSize(Width, Height, Scale);
}

Ref<IkvSwapChain> TkvContextBase::CreateSwapChain(const Ref<IkvContextHandle>& Handle, bool WantFlipMode,
                                                  bool WantRetraceCheck) {
  // Keeps the window referenced through the whole sequence, whatever happens meanwhile to the
  // reference the caller passed.
  const Ref<IkvContextHandle> Held = Handle;
  Ref<IkvSwapChain> SC = CreateSwapChainLow(Held);
  if (!SC) return nullptr;
  // A TkvContextHandleBase answers by calling Resize on the new chain with its own size, so the
  // chain knows the size before it is first activated. SetHandle then gives it the window that
  // Activate needs to build the device chain.
  if (Held) Held->SetSwapChain(SC.get());
  SC->SetHandle(Held);
  if (auto* S = dynamic_cast<TkvSwapChain*>(SC.get())) {
    S->SetResourceTypes({rtSwapChain});
    S->SetContext(this);
    S->SetWantFlipMode(WantFlipMode);
    S->SetWantRetraceCheck(WantRetraceCheck);
  }
  return SC;
}

void TkvContextBase::SetRenderTargetLow(const Ref<IkvTexture>& Value) {
  // RenderTargetChanging is called while the old target is still set, and only for a real change;
  // RenderTargetChanged follows in every case.
  if (FRenderTarget.Get() != Value) RenderTargetChanging();
  FRenderTarget = Value;
  RenderTargetChanged();
}

TkvContextRenderTargetInfo TkvContextBase::SetRenderTarget(const Ref<IkvTexture>& Value) {
  // What is returned is the state before the call, to be handed to RestoreRenderTarget. View ports
  // belong to one target, so they are emptied for the new one; when the target is already set,
  // they stay.
  TkvContextRenderTargetInfo Info{FRenderTarget.Get(), GetViewPort(), GetViewPortPost()};
  if (Info.RenderTarget == Value) return Info;
  SetViewPort(TkvVectorRectF());
  SetViewPortPost(TkvVectorRectF());
  SetRenderTargetLow(Value);
  return Info;
}

void TkvContextBase::RestoreRenderTarget(const TkvContextRenderTargetInfo& Value) {
  // Mirrors SetRenderTarget: if the target is still the recorded one, neither it nor the view
  // ports are touched. Otherwise the view ports are put back first, then the target.
  if (FRenderTarget.Get() == Value.RenderTarget) return;
  SetViewPort(Value.ViewPort);
  SetViewPortPost(Value.ViewPortPost);
  SetRenderTargetLow(Value.RenderTarget);
}

// ---------------------------------------------------------------------------
// The state cache
// ---------------------------------------------------------------------------

void TkvContextBase::SetRenderState(TkvRenderState State, TkvRenderStateValues Value) {
  // Recorded as well as sent, so SaveState can list what was set and RestoreState can send it
  // again. A back end called directly with SetRenderStateLow would leave this record out of date.
  FRenderStateList.Record(State, Value);
  SetRenderStateLow(State, Value);
}

void TkvContextBase::SetSamplerState(TkvSamplerState State, TkvSamplerStateValue Value) {
  FSamplerStateList.Record(State, Value);
  switch (State) {
    case tsamp_Filter:
      // One filter value stands for all three device settings, and FFilterState remembers it for
      // SetFilterState and ResetStates. The separate mag, min and mip states below are only
      // recorded.
      SetSamplerStateLow(tsamp_MagFilter, Value);
      SetSamplerStateLow(tsamp_MinFilter, Value);
      SetSamplerStateLow(tsamp_MipFilter, Value);
      FFilterState = Value;
      break;
    case tsamp_MagFilter:
    case tsamp_MinFilter:
    case tsamp_MipFilter: break;
    case tsamp_AddressU:
    case tsamp_AddressV: SetSamplerStateLow(State, Value); break;
  }
}

TkvSamplerStateValue TkvContextBase::SetFilterState(TkvSamplerStateValue Value) {
  const TkvSamplerStateValue Old = FFilterState;
  SetSamplerState(tsamp_Filter, Value);
  return Old;
}

void TkvContextBase::SetTextureStageState(TkvTextureStageState State, uint32_t Value) {
  // Nothing is sent to the device here. The value waits in the list until SendStageValues passes
  // it to the texture-stage filter, and the cached answer of FindStagePathWanted no longer counts.
  FTextureStageStateList.Record(State, Value);
  FStagePathKnown = false;
}

void TkvContextBase::SetTFactorColor(TAlphaColor Color) { FTFactorColor = Color; }

void TkvContextBase::SendStageValues() const {
  IkvContextFilter* Filter = FTextStageFilter.get();
  if (!Filter) return;
  // The filter's values are looked up by name, so only those it does not hold yet are
  // stored; what RestoreState left unset keeps the filter's value.
  for (int32_t I = 0; I <= tssAlphaArg2; ++I) {
    const auto State = TkvTextureStageState(I);
    if (!FTextureStageStateList.Contains(State)) continue;
    const uint32_t Value = FTextureStageStateList.Get(State);
    // FStageFilterHolds mirrors what was last stored in the filter. If ColorArg1 goes 16, 4, 16
    // between two draws, the filter still holds 16 and nothing is stored. InitFilters empties the
    // mirror, because a new filter holds nothing.
    if (FStageFilterHolds.Contains(State) && FStageFilterHolds.Get(State) == Value) continue;
    Filter->SetFilterValuesAsInteger(StageValueName(State), int32_t(Value));
    FStageFilterHolds.Record(State, Value);
  }
  if (FStageFilterHoldsTFactor && FStageFilterTFactor == FTFactorColor) return;
  static const String TFactorColor = u"TFactorColor";
  Filter->SetFilterValuesAsColor(TFactorColor, FTFactorColor);
  FStageFilterHoldsTFactor = true;
  FStageFilterTFactor = FTFactorColor;
}

Ref<IkvContextFilter> TkvContextBase::TextStageFilter() const {
  // The filter is handed out only with its values up to date, since whoever gets it may begin a
  // pass with it at once.
  SendStageValues();
  return FTextStageFilter;
}

// The back ends copy the reference they are given (a self-assignment safe copy), so the
// texture needs no extra hold here.
void TkvContextBase::SetTexture(int32_t Stage, const Ref<IkvTexture>& Texture) { SetTextureLow(Stage, Texture); }

// Brings the device and the record to one known starting point, which the drawing calls change
// from. With the stage values set here, FindStagePathWanted answers false, so an ordinary texture
// draw uses the default pass. The sampler filter chosen earlier is kept and sent again.
void TkvContextBase::ResetStates() {
  ResetDeviceStates();
  SetRenderState(rsZEnable, rsvZFalse);
  SetRenderState(rsCullMode, rsvCullNone);
  SetRenderState(rsAlphaBlend, rsvTrue);
  SetRenderState(rsSeparateAlphaBlend, rsvFalse);
  SetRenderState(rsBlendOp, rsvBlendOpAdd);
  SetRenderState(rsSrcBlend, rsvBlendOne);
  SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
  SetTextureStageState(tssColorOp, 1);
  SetTextureStageState(tssColorArg1, 16);
  SetTextureStageState(tssAlphaOp, 0);
  SetTextureStageState(tssAlphaArg1, 16);
  SetSamplerState(tsamp_AddressU, tsampv_Clamp);
  SetSamplerState(tsamp_AddressV, tsampv_Clamp);
  SetFilterState(FFilterState);
}

TkvContextState* TkvContextBase::SaveState() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  TkvContextState* State;
  // States kept by RestoreState are used again, which saves building the lists anew at each save.
  // The caller owns the returned object and has to give it back through RestoreState.
  if (!FSpareStates.empty()) {
    State = FSpareStates.back().release();
    FSpareStates.pop_back();
  } else {
    State = CreateState();
  }
  State->FilterState = FFilterState;
  State->WorldMatrix = FDimsObj->TkvContextDims::GetWorldMatrix();
  State->ViewPort = FDimsObj->TkvContextDims::GetViewPort();
  State->ViewPortPost = FDimsObj->TkvContextDims::GetViewPortPost();
  FRenderStateList.ToList(State->RenderStateList);
  FSamplerStateList.ToList(State->SamplerStateList);
  FTextureStageStateList.ToList(State->TextureStageStateList);
  State->TFactorColor = FTFactorColor;
  // Filter and pass are noted before the pass is ended, because EndFilterPass clears both fields.
  // The pass is interrupted so that the caller can draw with other shaders; RestoreState begins it
  // again. The temporary Ref keeps the filter alive while EndPass runs.
  State->Filter = FCurrentFilter;
  State->FilterPass = FFilterPass;
  if (FCurrentFilter && FFilterPass != -1) Ref<IkvContextFilter>(FCurrentFilter)->EndPass();
  return State;
}

void TkvContextBase::RestoreState(TkvContextState*& State) {
  if (!State) return;
  // Ownership is taken and the caller's pointer cleared first, so the state is freed even if a
  // later step raises, and a second call with the same variable does nothing.
  std::unique_ptr<TkvContextState> Owned(State);
  State = nullptr;
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  FFilterState = Owned->FilterState;
  FDimsObj->TkvContextDims::SetWorldMatrix(Owned->WorldMatrix);
  FDimsObj->TkvContextDims::SetViewPort(Owned->ViewPort);
  FDimsObj->TkvContextDims::SetViewPortPost(Owned->ViewPortPost);
  // The lists are emptied before the saved entries are set again. States that were first set after
  // SaveState thus drop out of the record and are not carried into the next save.
  FRenderStateList.Clear();
  FSamplerStateList.Clear();
  FTextureStageStateList.Clear();
  FStagePathKnown = false;
  for (const auto& [S, V] : Owned->RenderStateList) SetRenderState(S, V);
  for (const auto& [S, V] : Owned->SamplerStateList) SetSamplerState(S, V);
  for (const auto& [S, V] : Owned->TextureStageStateList) SetTextureStageState(S, V);
  SetTFactorColor(Owned->TFactorColor);
  RestoreStateLow(Owned.get());
  FCurrentFilter = Owned->Filter;
  FFilterPass = Owned->FilterPass;
  // A state of the base class is kept for the next SaveState with its lists' memory (a
  // back end's own states are always made by its CreateState).
  Owned->Filter = nullptr;
  if (typeid(*Owned) == typeid(TkvContextState) && FSpareStates.size() < MaxSpareStates)
    FSpareStates.push_back(std::move(Owned));
  // Last of all, once matrices, states and the current filter are back, because the pass has to
  // start with the values it was interrupted with.
  if (FCurrentFilter && FFilterPass != -1) Ref<IkvContextFilter>(FCurrentFilter)->BeginPass(FFilterPass);
}

// ---------------------------------------------------------------------------
// Filter passes, scenes, presenting, locks
// ---------------------------------------------------------------------------

bool TkvContextBase::BeginFilterPass(const Ref<IkvContextFilter>& Filter, int32_t Pass) {
  if (Filter && Filter.get() == FTextStageFilter.get()) SendStageValues();
  const Ref<IkvContextShader> VS = Filter->GetVertexShader();
  const Ref<IkvContextShader> PS = Filter->GetPixelShader();
  // Shaders are prepared the first time they are used: a handle of 0 means the device has none for
  // it yet.
  if (VS && VS->GetHandle() == 0) InitShader(VS);
  if (PS && PS->GetHandle() == 0) InitShader(PS);
  SetShaders(VS, PS);
  // Set before BeginFilterPassLow, since CommitFilterVariables does nothing while FFilterPass is
  // -1. When the back end refuses the pass, both fields go back to their idle values.
  FCurrentFilter = Filter;
  FFilterPass = Pass;
  const bool Result = BeginFilterPassLow(Pass);
  if (!Result) {
    FCurrentFilter = nullptr;
    FFilterPass = -1;
  }
  return Result;
}

void TkvContextBase::EndFilterPass() {
  EndFilterPassLow();
  FCurrentFilter = nullptr;
  FFilterPass = -1;
  SetShaders(nullptr, nullptr);
}

void TkvContextBase::CommitFilterVariables() {
  if (FFilterPass == -1 || !FCurrentFilter) return;
  // Stage states may have changed since the pass began, so the texture-stage filter gets them
  // before its variables are passed on. For other filters the stage values play no part.
  if (FCurrentFilter.get() == FTextStageFilter.get()) SendStageValues();
  FCurrentFilter->UpdateFilterVariables();
  CommitFilterVariablesLow();
}

bool TkvContextBase::BeginScene() {
  // An invalid context never starts a scene, and a device that needs a reset gets one first. The
  // swap chain is activated only after BeginSceneLow has succeeded, so a refused scene leaves it
  // alone.
  if (!FValid || !ResetIfNeeded()) return false;
  ResetAllMatrix();
  const bool Result = BeginSceneLow();
  if (Result) ResetSwapChain();
  return Result;
}

bool TkvContextBase::Present(bool FastPass) {
  // The current chain presents itself; PresentLow serves a context that draws without one.
  if (Ref<IkvSwapChain> SC = FSwapChain.Get()) return SC->Present(FastPass);
  return PresentLow(FastPass);
}

void TkvContextBase::LockPaint() {
  FLockPaint->Enter();
  // The depth is changed only by the thread that holds the lock, so it needs no protection of its
  // own. PaintLocked is called at each level, PaintUnlocked only when the depth returns to 0.
  ++FLockPaintDepth;
  PaintLocked();
}

bool TkvContextBase::TryLockPaint() {
  if (!FLockPaint->TryEnter()) return false;
  ++FLockPaintDepth;
  PaintLocked();
  return true;
}

void TkvContextBase::UnLockPaint() {
  assert(FLockPaintDepth > 0 && "UnLockPaint without LockPaint");
  // The device is let go while the lock is still held, and only when the outermost lock
  // ends: the next holder, on any thread, finds it free.
  if (--FLockPaintDepth == 0) PaintUnlocked();
  FLockPaint->Leave();
}

void TkvContextBase::BeginBoost() {
  // Nested calls are counted and only the outermost pair reaches the back end. The count rises
  // after BeginBoostLow, so if that raises, no boost is taken to be running.
  if (FBoostCount == 0) BeginBoostLow();
  ++FBoostCount;
}

void TkvContextBase::EndBoost() {
  assert(FBoostCount > 0 && "EndBoost without BeginBoost");
  if (FBoostCount-- == 1) EndBoostLow();
}

// True for the context itself and for two contexts of which one was created sharing the other,
// whichever way round. Two contexts that both share a third are not matched with each other.
bool TkvContextBase::SameDevice(const Ref<IkvContext>& Context) {
  if (!Context) return false;
  if (Context.get() == static_cast<IkvContext*>(this)) return true;
  if (Context->GetSharedContext().get() == static_cast<IkvContext*>(this)) return true;
  return FSharedContext.Get() == Context;
}

// ---------------------------------------------------------------------------
// Textures and copies
// ---------------------------------------------------------------------------

void TkvContextBase::InitTexture(TkvTexture* Texture, uint32_t Width, uint32_t Height, TPixelFormat PF,
                                 TkvResourceTypes ResourceTypes) {
  // Accepts null, which is what CreateTexture passes when the back end made nothing or made a
  // texture of another class. SetContext comes last, so the texture enters the resource list with
  // size, format and types already filled in.
  if (!Texture) return;
  Texture->FWidth = Width;
  Texture->FHeight = Height;
  Texture->FPixelFormat = PF;
  Texture->SetResourceTypes(ResourceTypes);
  Texture->SetContext(this);
}

Ref<IkvTexture> TkvContextBase::CreateTexture(uint32_t& TextureWidth, uint32_t& TextureHeight, TPixelFormat PF,
                                              TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) {
  const Ref<IkvTexture> Shared = SharedTexture;
  // The back end may change format and size to what the device supports. The texture records the
  // values that came back, and the size also returns to the caller through the reference
  // parameters; CreateTexture2 keeps it to itself.
  TPixelFormat Made = PF;
  Ref<IkvTexture> Texture = CreateTextureLow(TextureWidth, TextureHeight, Made, ResourceTypes, Shared);
  InitTexture(dynamic_cast<TkvTexture*>(Texture.get()), TextureWidth, TextureHeight, Made, ResourceTypes);
  return Texture;
}

Ref<IkvTexture> TkvContextBase::CreateTexture2(uint32_t TextureWidth, uint32_t TextureHeight, TPixelFormat PF,
                                               TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) {
  return CreateTexture(TextureWidth, TextureHeight, PF, ResourceTypes, SharedTexture);
}

Ref<IkvTexture> TkvContextBase::CreateTexture(TStream& Stream, TkvResourceTypes ResourceTypes,
                                              const Ref<IkvTexture>& SharedTexture) {
  TBitmapSurface Surface;
  if (!TBitmapCodecManager::LoadFromStream(Stream, Surface)) return nullptr;
  return CreateTexture(&Surface, ResourceTypes, SharedTexture);
}

namespace {

// Width, height and format of a bitmap object; false for any other object.
bool BitmapSize(TObject* Source, uint32_t& Width, uint32_t& Height, TPixelFormat& PF) {
  if (auto* B = dynamic_cast<TkvBitmap*>(Source)) {
    Width = uint32_t(B->Width());
    Height = uint32_t(B->Height());
    PF = B->PixelFormat();
    return true;
  }
  if (auto* S = dynamic_cast<TBitmapSurface*>(Source)) {
    Width = uint32_t(S->Width());
    Height = uint32_t(S->Height());
    PF = S->PixelFormat();
    return true;
  }
  return false;
}

}  // namespace

Ref<IkvTexture> TkvContextBase::CreateTexture(TObject* Source, TkvResourceTypes ResourceTypes,
                                              const Ref<IkvTexture>& SharedTexture) {
  uint32_t W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  // Anything but a TkvBitmap or a TBitmapSurface, null included, gives no texture. The copy
  // afterwards goes through CopyTo, which recognises the same two classes.
  if (!BitmapSize(Source, W, H, PF)) return nullptr;
  Ref<IkvTexture> Texture = CreateTexture2(W, H, PF, ResourceTypes, SharedTexture);
  if (Texture) CopyTo(Texture, Source);
  return Texture;
}

void TkvContextBase::CleanUpRenderTargetBuffer() {
  if (FRTTextureBuffer) FRTTextureBuffer->CleanUpRenderTargetBuffer();
}

Ref<IkvTexture> TkvContextBase::GetRenderTargetFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight,
                                                          TkvContextClientList* ClientList) {
  return FRTTextureBuffer->GetTexture(TextureWidth, TextureHeight, TPixelFormat::None, {rtTexture, rtRenderTarget},
                                      ClientList);
}

Ref<IkvTexture> TkvContextBase::GetTextureFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight,
                                                     TkvResourceTypes ResourceTypes, TkvContextClientList* ClientList) {
  return FTextureBuffer->GetTexture(TextureWidth, TextureHeight, TPixelFormat::None, ResourceTypes, ClientList);
}

Ref<IkvTexture> TkvContextBase::GetTextureFromBuffer(TObject* Source, TkvResourceTypes ResourceTypes,
                                                     TkvContextClientList* ClientList) {
  uint32_t W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  if (!BitmapSize(Source, W, H, PF)) return nullptr;
  // The buffer can hand back a texture that was used before, so the source is copied in every
  // time, not only when the texture is new.
  Ref<IkvTexture> Texture = FTextureBuffer->GetTexture(W, H, PF, ResourceTypes, ClientList);
  if (Texture) CopyTo(Texture, Source);
  return Texture;
}

void TkvContextBase::UpdateTexture(const Ref<IkvTexture>& Texture, const void* Bits, int32_t Pitch) {
  if (!Texture) return;
  // The view needs a writable pointer, but CopyTo uses it only as the source. Size and format are
  // the texture's, so Bits has to hold that many rows, Pitch bytes apart.
  const TkvBitmapData View = TkvBitmapData::Create(const_cast<void*>(Bits), Pitch, int32_t(Texture->GetWidth()),
                                                   int32_t(Texture->GetHeight()), Texture->GetPixelFormat());
  CopyTo(Texture, View);
}

void TkvContextBase::CopyTo(const Ref<IkvTexture>& DstTexture, const TkvBitmapData& SrcBD) {
  auto* T = dynamic_cast<TkvTexture*>(DstTexture.get());
  if (!T) return;
  // The old content is given up, as the whole texture is written. The lock ends when this function
  // returns, after the copy.
  const Ref<IkvTextureLock> Lock = LockTexture(T, nullptr, {tlfDiscard});
  if (!Lock) return;
  CopyBitmapData(TkvBitmapData::Create(*Lock), SrcBD, rqHigh);
}

void TkvContextBase::CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture) {
  auto* S = dynamic_cast<TkvTexture*>(SrcTexture.get());
  if (!S) return;
  // The source stays locked until the copy into the destination is finished, because the bitmap
  // data handed on is made from this lock.
  const Ref<IkvTextureLock> Lock = LockTexture(S, nullptr, {tlfReadOnly, tlfNoSysLock});
  if (!Lock) return;
  CopyTo(DstTexture, TkvBitmapData::Create(*Lock));
}

void TkvContextBase::CopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) {
  auto* B = dynamic_cast<TkvBitmap*>(Dst);
  auto* S = dynamic_cast<TkvTexture*>(SrcTexture.get());
  if (!B || !S) return;
  TBitmapData Data;
  // The argument types choose the direction: an object first means texture to bitmap, a texture
  // first means bitmap to texture. The texture lock lives inside the body, so it ends before the
  // bitmap is unmapped, also when the copy raises.
  if (!B->Map(TMapAccess::Write, Data)) return;
  TryFinally(
      [&] {
        const Ref<IkvTextureLock> Lock = LockTexture(S, nullptr, {tlfReadOnly, tlfNoSysLock});
        if (Lock) CopyBitmapData(TkvBitmapData::Create(Data), TkvBitmapData::Create(*Lock), rqHigh);
      },
      [&] { B->Unmap(Data); });
}

void TkvContextBase::CopyTo(const Ref<IkvTexture>& Dst, TObject* Src) {
  if (auto* B = dynamic_cast<TkvBitmap*>(Src)) {
    TBitmapData Data;
    if (!B->Map(TMapAccess::Read, Data)) return;
    TryFinally([&] { CopyTo(Dst, TkvBitmapData::Create(Data)); }, [&] { B->Unmap(Data); });
  } else if (auto* S = dynamic_cast<TBitmapSurface*>(Src)) {
    CopyTo(Dst, TkvBitmapData::Create(S->Data(TMapAccess::Read)));
  }
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

bool TkvContextBase::FindStagePathWanted() {
  // The filter's values are what SetTextureStageState recorded since it was made.
  const uint32_t AlphaOp = FTextureStageStateList.Get(tssAlphaOp);
  const uint32_t AlphaArg1 = FTextureStageStateList.Get(tssAlphaArg1);
  const uint32_t ColorOp = FTextureStageStateList.Get(tssColorOp);
  const uint32_t ColorArg1 = FTextureStageStateList.Get(tssColorArg1);
  // The texture-stage filter costs a pass of its own and is skipped when the values ask for
  // nothing special. After ResetStates AlphaOp is 0, ColorOp 1 and ColorArg1 16, so the answer is
  // false; FillRect changes ColorArg1 to 4 and it becomes true. The answer is kept until a stage
  // state changes.
  const bool PlainAlpha = AlphaOp == 0 || (AlphaOp == 1 && AlphaArg1 == 16);
  FStagePathWanted = !(PlainAlpha && (ColorOp == 0 || (ColorOp == 1 && ColorArg1 == 16)));
  FStagePathKnown = true;
  return FStagePathWanted;
}

void TkvContextBase::TextureStageDraw(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  // This local reference keeps the filter alive until EndPass, even if the draw leads to the
  // context's filters being replaced.
  const Ref<IkvContextFilter> Filter = FTextStageFilter;
  Filter->BeginPass(0);
  TryFinally([&] { DrawPrimitiveLow(aKind, Vertices); }, [&] { Filter->EndPass(); });
}

void TkvContextBase::DefaultPassDraw(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  TryFinally([&] { DrawPrimitiveLow(aKind, Vertices); }, [&] { EndDefaultPass(); });
}

void TkvContextBase::DrawPrepared(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  // A pass that is already running is drawn with as it is. Otherwise the texture-stage filter is
  // used if the states need it, then the back end's default pass, and if there is none the
  // vertices are drawn directly.
  if (FFilterPass == -1) {
    if (FTextStageFilter && StagePathWanted()) return TextureStageDraw(aKind, Vertices);
    if (BeginDefaultPass()) return DefaultPassDraw(aKind, Vertices);
  }
  DrawPrimitiveLow(aKind, Vertices);
}

void TkvContextBase::DrawPrimitive(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  if (!Vertices) return;
  // The caller's vertices go to the back end as they are unless the view port or the
  // pixel-centre offset changes them.
  if (FIsPixelCenterAligned || !FDimsObj->TkvContextDims::GetViewPort().IsEmpty())
    DrawChangedCopy(aKind, Vertices);
  else
    DrawPrepared(aKind, Vertices);
}

void TkvContextBase::DrawChangedCopy(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  // The changes go into a copy, the context's own buffer unless a draw is already using it.
  const TkvVectorRectF ViewPort = FDimsObj->TkvContextDims::GetViewPort();
  std::unique_ptr<TkvVertexBuffer> NestedCopy;
  // A draw started while another is still using FDrawCopy gets a buffer of its own; sharing it
  // would overwrite vertices the outer draw still needs. In the common case the buffer is kept
  // from draw to draw and rebuilt only when the vertex format changes.
  const bool UsesOwnCopy = !FDrawCopyInUse;
  std::unique_ptr<TkvVertexBuffer>& Copy = UsesOwnCopy ? FDrawCopy : NestedCopy;
  if (!Copy || !(Copy->VertexFormat() == Vertices->VertexFormat()))
    Copy = std::make_unique<TkvVertexBuffer>(Vertices->VertexFormat(), Vertices->Length());
  if (ViewPort.IsEmpty()) {
    Copy->SetLength(Vertices->Length());
    if (Vertices->Size() > 0) std::memcpy(Copy->Buffer(), Vertices->Buffer(), size_t(Vertices->Size()));
  } else {
    Copy->AssignWithViewPort(*Vertices, FDimsObj->TkvContextDims::ScreenToWorldPaint(ViewPort));
  }
  if (FIsPixelCenterAligned) {
    // Half a pixel is first converted to world units, since the vertices are in world units, and
    // the copy is then moved left and up by that much. The caller's vertices stay unchanged and
    // can be drawn again.
    const TPointF Half = FDimsObj->TkvContextDims::ScreenToWorldPaintDims(TPointF(0.5f, 0.5f));
    Copy->Translate(-Half.X, -Half.Y, 0);
  }
  if (!UsesOwnCopy) {
    DrawPrepared(aKind, Copy.get());
    return;
  }
  // Marked only around the draw, when the copy is filled, and cleared also if the draw raises;
  // left set, it would make every later draw allocate a new buffer.
  FDrawCopyInUse = true;
  TryFinally([&] { DrawPrepared(aKind, Copy.get()); }, [&] { FDrawCopyInUse = false; });
}

void TkvContextBase::RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                                   TkvSamplerStateValue Filter) {
  SetTexture(0, Texture);
  SetFilterState(Filter);
  // The texture is taken off stage 0 even when the draw raises, so the device does not hold on to
  // it. The sampler filter stays as set here.
  TryFinally([&] { DrawPrimitive(TPrimitivesKind::Triangles, VerticesList); }, [&] { SetTexture(0, nullptr); });
}

void TkvContextBase::RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRectF,
                                   TkvSamplerStateValue Filter) {
  const std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::Create3D(PaintRectF);
  RenderTexture(Texture, Quad.get(), Filter);
}

void TkvContextBase::RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRect,
                                   const TkvVectorRectF& DstRect, bool UseShrinkFilter, bool AlphaOnly, int32_t Mask) {
  const std::unique_ptr<TkvVertexBuffer> Quad =
      TkvVertexBuffer::Create3D(FDimsObj->TkvContextDims::ScreenToWorldPaint(PaintRect));
  ResetWorldMatrix();
  ResetStates();
  // Wants its destination on the screen twice: PaintRect places the quad, while DstRect is used
  // only to work out how much the texture shrinks. World matrix and states are reset, so earlier
  // settings of the caller are lost.
  RenderTexture(Texture, Quad.get(), DstRect, UseShrinkFilter, AlphaOnly, Mask, 255);
}

void TkvContextBase::RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                                   const TkvVectorRectF& DstRect, bool UseShrinkFilter, bool AlphaOnly, int32_t Mask,
                                   int32_t Alpha) {
  if (Mask != 0 || AlphaOnly || UseShrinkFilter) {
    RenderTextureWith(Texture, VerticesList, DstRect, UseShrinkFilter, AlphaOnly, Mask, Alpha);
    return;
  }
  SetTexture(0, Texture);
  TryFinally([&] { DrawPrimitive(TPrimitivesKind::Triangles, VerticesList); }, [&] { SetTexture(0, nullptr); });
}

void TkvContextBase::RenderTextureWith(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                                       const TkvVectorRectF& DstRect, bool UseShrinkFilter, bool AlphaOnly,
                                       int32_t Mask, int32_t Alpha) {
  // Both masks draw no colour of their own and only scale what is already there, assuming the
  // additive blend operation. For a texture channel of 0.25, mask 1 keeps 0.25 of the destination
  // and mask 2 keeps 0.75.
  if (Mask == 1) {
    SetRenderState(rsSrcBlend, rsvBlendZero);
    SetRenderState(rsDstBlend, rsvBlendSrcColor);
  } else if (Mask == 2) {
    SetRenderState(rsSrcBlend, rsvBlendZero);
    SetRenderState(rsDstBlend, rsvBlendInvSrcColor);
  }
  if (AlphaOnly) {
    SetRenderState(rsBlendOp, rsvBlendOpNone);
    SetTextureStageState(tssColorOp, 1);
    // Any value but 16 here makes FindStagePathWanted answer true, so an alpha-only draw outside a
    // pass goes through the texture-stage filter.
    SetTextureStageState(tssColorArg1, 48);
    SetTextureStageState(tssAlphaOp, 0);
  }
  // A destination without width or height takes the plain path (its ratio has no value).
  if (UseShrinkFilter && Mask == 0 && FShrinkFilter && Texture && DstRect.Width != 0 && DstRect.Height != 0 &&
      ShrinkDraw(Texture, VerticesList, DstRect, Alpha))
    return;
  SetTexture(0, Texture);
  TryFinally([&] { DrawPrimitive(TPrimitivesKind::Triangles, VerticesList); }, [&] { SetTexture(0, nullptr); });
}

bool TkvContextBase::ShrinkDraw(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                                const TkvVectorRectF& DstRect, int32_t Alpha) {
  const double RatioX = double(Texture->GetWidth()) / double(DstRect.Width);
  const double RatioY = double(Texture->GetHeight()) / double(DstRect.Height);
  // Both sides must really shrink. A 1000 by 800 texture drawn at 250 by 200 gives ratios of 4 and
  // 4 and uses the filter; 1000 by 200 drawn at 500 by 200 gives 2 and 1 and is left to the plain
  // path. The negated test also turns away ratios that are not numbers. Returning false has
  // changed nothing yet.
  if (!(RatioX > 1.0 && RatioY > 1.0)) return false;
  const Ref<IkvContextFilter> Shrink = FShrinkFilter;
  Shrink->SetFilterValuesAsTexture(u"SrcTexture", Texture);
  Shrink->SetFilterValuesAsFloat(u"DistX", float(RatioX));
  Shrink->SetFilterValuesAsFloat(u"DistY", float(RatioY));
  Shrink->SetFilterValuesAsInteger(u"Alpha", Alpha);
  Shrink->BeginPass(0);
  TryFinally([&] { DrawPrimitive(TPrimitivesKind::Triangles, VerticesList); },
             [&] {
               Shrink->EndPass();
               // The filter lives as long as the device; without this it would keep its source
               // texture in use long after the draw.
               Shrink->ReleaseTextures();
             });
  return true;
}

void TkvContextBase::PaintTexture(const TkvVectorRectF& PaintRect, const Ref<IkvTexture>& Texture,
                                  TAlphaColor FillColor, bool Filtered, int32_t Rotation,
                                  const TkvVectorRectF& RotationRect, bool aIsFlipped) {
  TkvContextDims& Dims = *FDimsObj;
  const TkvVectorRectF R = Dims.TkvContextDims::ScreenToWorldPaint(PaintRect);
  ResetWorldMatrix();
  ResetStates();
  // The mapping depends on neither the world matrix nor the states, so a rotation about
  // the painted rectangle itself (the usual case) reuses its world rectangle.
  const TkvVectorRectF RotWorld =
      SameBits(RotationRect, PaintRect) ? R : Dims.TkvContextDims::ScreenToWorldPaint(RotationRect);
  const TPointF C = RotWorld.CenterPoint();
  TMatrix3D M = Dims.TkvContextDims::GetWorldMatrix();
  if (aIsFlipped || Rotation != 0) {
    // Remembers the last turned matrix with everything it was computed from. Painting the same
    // frame again with the same flip, angle, centre and world matrix then needs no matrix
    // products.
    TPaintTurn& T = FPaintTurn;
    if (!T.Valid || T.Flipped != aIsFlipped || T.Rotation != Rotation || !SameBits(T.Center, C) ||
        !SameBits(T.World, M)) {
      T.Valid = false;  // stays so if the products below raise
      T.Flipped = aIsFlipped;
      T.Rotation = Rotation;
      T.Center = C;
      T.World = M;
      // The half turn about the vertical axis mirrors the picture, and the rotation is multiplied
      // on after it. Matrix products do not commute, so swapping the two lines would turn a
      // flipped picture the other way.
      if (aIsFlipped) M = M * RotWorld.GetAngleYMatrix3D(180, C);
      if (Rotation != 0) M = M * RotWorld.GetAngleMatrix3D(Rotation, C);
      T.Result = M;
      T.Valid = true;
    }
    M = T.Result;
  }
  // The turned matrix stays set after the call. The next PaintTexture begins by resetting it, so
  // frames and lines painted in several calls do not add up their rotations.
  Dims.TkvContextDims::SetWorldMatrix(M);
  const std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::Create3D(R);
  // A colour of 0 means no tint: the texture is drawn with the states ResetStates left. Any other
  // colour is written into the vertices and mixed in by the stage states below.
  if (FillColor != 0) {
    Quad->SetColor(FillColor);
    SetRenderState(rsAlphaBlend, rsvTrue);
    SetRenderState(rsSrcBlend, rsvBlendSrcAlpha);
    SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
    // Alpha is blended by its own factors so that coverage adds up. Source alpha 0.5 over
    // destination alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75; with the colour factors it would be 0.25
    // + 0.25 = 0.5, and the target would become more transparent than it was.
    SetRenderState(rsSeparateAlphaBlend, rsvTrue);
    SetRenderState(rsSrcBlendAlpha, rsvBlendOne);
    SetRenderState(rsDstBlendAlpha, rsvBlendInvSrcAlpha);
    SetTextureStageState(tssColorOp, 1);
    SetTextureStageState(tssColorArg1, 4);
    SetTextureStageState(tssAlphaOp, 2);
    SetTextureStageState(tssAlphaArg1, 16);
    SetTextureStageState(tssAlphaArg2, 4);
  }
  RenderTexture(Texture, Quad.get(), Filtered ? tsampv_Linear : tsampv_Point);
}

void TkvContextBase::FillRect(TAlphaColor Color, const TkvVectorRectF& Rect) {
  // Works only on a render target and leaves the swap chain alone. Blending is off, so the colour
  // replaces what was there, which lets a transparent colour clear the target.
  if (!GetRenderTarget()) return;
  TkvContextState* State = SaveState();
  TryFinally(
      [&] {
        ResetWorldMatrix();
        ResetStates();
        const std::unique_ptr<TkvVertexBuffer> Quad =
            TkvVertexBuffer::Create3D(FDimsObj->TkvContextDims::ScreenToWorldPaintNPA(Rect));
        Quad->SetColor(Color);
        SetRenderState(rsZEnable, rsvZFalse);
        SetRenderState(rsAlphaBlend, rsvFalse);
        SetRenderState(rsCullMode, rsvCullNone);
        SetTextureStageState(tssColorOp, 1);
        SetTextureStageState(tssColorArg1, 4);
        RenderTexture(nullptr, Quad.get(), tsampv_Point);
      },
      [&] { RestoreState(State); });
}

void TkvContextBase::BlendRect(TAlphaColor Color, const TkvVectorRectF& Rect) {
  // Unlike FillRect this mixes the colour with the destination by its alpha and does not ask for a
  // render target. The states are saved and restored in the same way.
  TkvContextState* State = SaveState();
  TryFinally(
      [&] {
        ResetWorldMatrix();
        ResetStates();
        const std::unique_ptr<TkvVertexBuffer> Quad =
            TkvVertexBuffer::Create3D(FDimsObj->TkvContextDims::ScreenToWorldPaintNPA(Rect));
        Quad->SetColor(Color);
        SetRenderState(rsAlphaBlend, rsvTrue);
        SetRenderState(rsSrcBlend, rsvBlendSrcAlpha);
        SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
        SetRenderState(rsBlendOp, rsvBlendOpAdd);
        SetTextureStageState(tssColorOp, 1);
        SetTextureStageState(tssColorArg1, 4);
        RenderTexture(nullptr, Quad.get(), tsampv_Point);
      },
      [&] { RestoreState(State); });
}

void TkvContextBase::PaintFrameLow(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) {
  // The frame lies outside the given rectangle. Corners (10, 10) and (50, 30) with a pen of 2 give
  // an outer rectangle from (8, 8) to (52, 32); the four strips are 2 wide, and the area between
  // the given corners stays free. The corners may come in any order.
  const float L = std::min(X1, X2) - PenWidth, T = std::min(Y1, Y2) - PenWidth;
  const float R = std::max(X1, X2) + PenWidth, B = std::max(Y1, Y2) + PenWidth;
  const TkvVectorRectF F(L, T, R, B);
  PaintTexture(TkvVectorRectF(L, T, R, T + PenWidth), nullptr, Color, true, 0, F, false);
  PaintTexture(TkvVectorRectF(L, B - PenWidth, R, B), nullptr, Color, true, 0, F, false);
  PaintTexture(TkvVectorRectF(L, T, L + PenWidth, B), nullptr, Color, true, 0, F, false);
  PaintTexture(TkvVectorRectF(R - PenWidth, T, R, B), nullptr, Color, true, 0, F, false);
}

void TkvContextBase::PaintLineLow(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) {
  float L = std::min(X1, X2), T = std::min(Y1, Y2), R = std::max(X1, X2), B = std::max(Y1, Y2);
  // A line is widened across its direction by the pen on both sides. From (10, 20) to (50, 20)
  // with a pen of 2 the painted rectangle runs from 18 to 22 in height and keeps its ends at 10
  // and 50. Two equal points widen nothing and leave an empty rectangle.
  if (X1 != X2) {
    T -= PenWidth;
    B += PenWidth;
  }
  if (Y1 != Y2) {
    L -= PenWidth;
    R += PenWidth;
  }
  const TkvVectorRectF Rect(L, T, R, B);
  PaintTexture(Rect, nullptr, Color, true, 0, Rect, false);
}

// ---------------------------------------------------------------------------
// TkvContextHandleBase
// ---------------------------------------------------------------------------

// Tells a window when its form or control is freed. The watched objects' fields are the
// main thread's; Lock guards Host, which the window clears when it goes (on any thread).
struct TkvContextHandleBase::TFreeWatch : public IFreeNotification {
  // Not counted: the shared pointer in FWatch decides how long the watch lives, so a reference
  // dropped by the notifying side never deletes it.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  void Watch(TFmxObject* AParent, TFmxObject* AControl) {
    Parent = AParent;
    Control = AControl;
    if (Parent) Parent->AddFreeNotify(this);
    // A control that is also the parent is registered once, and Unwatch removes it once by the
    // same test.
    if (Control && Control != Parent) Control->AddFreeNotify(this);
  }
  // Main thread.
  void Unwatch() {
    if (Parent) Parent->RemoveFreeNotify(this);
    if (Control && Control != Parent) Control->RemoveFreeNotify(this);
    Parent = nullptr;
    Control = nullptr;
  }
  void FreeNotification(TObject* AObject) override {
    const bool IsParent = Parent && AObject == Parent;
    const bool IsControl = Control && AObject == Control;
    if (IsParent) Parent = nullptr;
    if (IsControl) Control = nullptr;
    std::lock_guard<std::mutex> G(Lock);
    // The window may have gone between the registration and this notice. Lock is held until its
    // fields are written, so the window's destructor, which clears Host under the same lock, waits
    // until this is done.
    if (!Host) return;
    if (IsParent) Host->FParent = nullptr;
    if (IsControl) {
      Host->FControl = nullptr;
      Host->FControlGone = true;
    }
  }

  std::mutex Lock;
  TkvContextHandleBase* Host = nullptr;
  TFmxObject* Parent = nullptr;
  TFmxObject* Control = nullptr;
};

TkvContextHandleBase::TkvContextHandleBase() : FMsgHandle(TkvMsgHandler::CreateMethodHandle()) {}

TkvContextHandleBase::TkvContextHandleBase(TCustomForm* Parent, TControl* aControl, bool /*aWantFMXNativePainting*/,
                                           bool /*aWantTransparency*/)
    : TkvContextHandleBase() {
  FParent = Parent;
  FControl = aControl;
  if (FParent || FControl) {
    FWatch = std::make_shared<TFreeWatch>();
    // Host is set before the watch is registered, so a notice that arrives right after finds the
    // window.
    FWatch->Host = this;
    FWatch->Watch(FParent, FControl);
  }
}

TkvContextHandleBase::~TkvContextHandleBase() {
  if (!FWatch) return;
  {
    std::lock_guard<std::mutex> G(FWatch->Lock);
    // Cut off first, so no later notice writes into the dying window. Then the registrations are
    // removed, which only the main thread may do; from another thread the queued call holds its
    // own reference to the watch and keeps it alive until it has run.
    FWatch->Host = nullptr;
  }
  if (IsMainThread())
    FWatch->Unwatch();
  else
    TThread::ForceQueue(nullptr, [W = FWatch] { W->Unwatch(); });
}

int32_t TkvContextHandleBase::_Release() noexcept {
  const int32_t N = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (N != 0) return N;
  FRefCount.store(DestructionRefCount);
  try {
    BeforeDestruction();
  } catch (...) {
    // The window goes whatever its back end reports.
  }
  delete this;
  return 0;
}

void TkvContextHandleBase::BeforeDestruction() {
  // Goes first, because queued messages capture this as a plain pointer and must not run once the
  // window is being freed.
  TkvMsgHandler::RemoveHandle(FMsgHandle);  // queued notices are dropped
  FreeNativeHandle();
  std::lock_guard<std::mutex> G(FTextureList.Lock);
  FTextureList.Items.clear();
}

uint64_t TkvContextHandleBase::GetHandle() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return GetHandleLow();
}

void TkvContextHandleBase::SetHandle(uint64_t Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  SetHandleLow(Value);
}

IkvSwapChain* TkvContextHandleBase::GetSwapChain() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return GetSwapChainLow();
}

void TkvContextHandleBase::SetSwapChain(IkvSwapChain* Value) {
  // The swap chains are called after the window's lock is left: a swap chain calls its
  // window under its own lock (a back end reads the window's size while it makes the
  // device swap chain), so holding both the other way round could deadlock.
  Ref<IkvSwapChain> Old;
  bool Native = false;
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    Old = Ref<IkvSwapChain>(GetSwapChainLow());
    SetSwapChainLow(Value);
    Native = FUsingMXNativePainting;
  }
  // A present handler captures its window as a plain pointer, so the chain that leaves must forget
  // it before the window can go.
  if (Old && Old.get() != Value) Old->SetOnPresentCallBack(nullptr);
  if (Native && Value) Value->SetOnPresentCallBack([this](TObject* S) { PresentHandler(S); });
  // Forced, because the new chain does not know the size yet although the window's own has not
  // changed.
  UpdateSize(true);
}

void TkvContextHandleBase::SetEnabled(bool Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  SetEnabledLow(Value);
}

float TkvContextHandleBase::GetWidth() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FWidth;
}

float TkvContextHandleBase::GetHeight() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FHeight;
}

TSizeF TkvContextHandleBase::GetSize() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return TSizeF(FWidth, FHeight);
}

float TkvContextHandleBase::GetScale() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FScale;
}

bool TkvContextHandleBase::GetWantBKPainting() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FWantBKPainting;
}

void TkvContextHandleBase::SetWantBKPainting(bool Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FWantBKPainting = Value;
}

void TkvContextHandleBase::SetBKPaintColor(TAlphaColor Value) {
  FBKPaintColor = Value;
  BKPaintColorChanged(Value);
}

bool TkvContextHandleBase::GetVisible() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return GetVisibleLow();
}

void TkvContextHandleBase::SetVisible(bool Value) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  SetVisibleLow(Value);
}

void TkvContextHandleBase::GetNativeSize(float& Width, float& Height, float& Scale) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  Width = FWidth;
  Height = FHeight;
  Scale = FScale;
}

void TkvContextHandleBase::BoundsChanging() {
  std::vector<Ref<IInterface>> Old;
  {
    std::lock_guard<std::mutex> G(FTextureList.Lock);
    // Swapped out, so the textures are released when Old goes, after the list's lock is left. They
    // were made for the old size; PresentHandler fetches new ones for the next frame.
    Old.swap(FTextureList.Items);
  }
}

void TkvContextHandleBase::UpdateSize(bool aForce) {
  float W = 0, H = 0, S = 0;
  GetNativeSize(W, H, S);
  UpdateNativeBounds(W, H, S, aForce);
}

void TkvContextHandleBase::UpdateNativeBounds(float aWidth, float aHeight, float aScale, bool aForce) {
  Ref<IkvSwapChain> SC;
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    if (!aForce && aWidth == FWidth && aHeight == FHeight && aScale == FScale) return;
    // Old textures are dropped before the new size is stored. The chain is read under the same
    // lock but called after it, for the reason given in SetSwapChain, and the reference in SC
    // keeps it alive in between.
    BoundsChanging();
    FWidth = aWidth;
    FHeight = aHeight;
    FScale = aScale;
    SC = Ref<IkvSwapChain>(GetSwapChainLow());
  }
  if (SC) SC->Resize(aWidth, aHeight, aScale);
}

void TkvContextHandleBase::NeedUpdate() {
  // While the handler paints, SetNewTexture stores the frame without announcing it. PaintToCanvas
  // picks the frame up straight after, so an announcement would only ask for another paint.
  FLockTextureChanged = true;
  TryFinally(
      [&] {
        if (FOnNeedUpdate) FOnNeedUpdate(this);
      },
      [&] { FLockTextureChanged = false; });
}

bool TkvContextHandleBase::SwitchToFMXNativePainting(std::function<void()> aTextureChangedCallBack) {
  // Switching twice is harmless: the second call reports success and keeps the first callback.
  if (FUsingMXNativePainting) return true;
  if (!CanSwitchToFMXNativePainting(aTextureChangedCallBack)) return false;
  // The swap chain is called outside the window's lock (see SetSwapChain).
  Ref<IkvSwapChain> SC;
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    SC = Ref<IkvSwapChain>(GetSwapChainLow());
  }
  // The chain is taken off the window before the native handle is freed, and put back once the
  // present handler is set, so it never works with a window handle that no longer exists.
  if (SC) SC->SetHandle(nullptr);
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    FreeNativeHandle();
    FUsingMXNativePainting = true;
    FTextureChangedCallBack = std::move(aTextureChangedCallBack);
  }
  if (SC) {
    SC->SetOnPresentCallBack([this](TObject* S) { PresentHandler(S); });
    SC->SetHandle(Ref<IkvContextHandle>(this));
  }
  return true;
}

void TkvContextHandleBase::PresentHandler(TObject* /*Sender*/) {
  const Ref<IkvSwapChain> SC(GetSwapChain());
  if (!SC) return;
  const Ref<IkvContext> Ctx = SC->GetContext();
  if (!Ctx) return;
  const Ref<IkvTexture> T = SC->GetTexture();
  if (!T) return;
  // The frame is copied into a texture of its own, because the chain goes on drawing into T.
  // Textures come from the context's buffer, with FTextureList as their client list. If chain,
  // context or texture is missing, the frame is skipped.
  const Ref<IkvTexture> N =
      Ctx->GetTextureFromBuffer(T->GetWidth(), T->GetHeight(), {rtRenderTarget, rtShareable}, &FTextureList);
  if (!N) return;
  T->CopyTo(N);
  SetNewTexture(N);
}

Ref<IkvTexture> TkvContextHandleBase::GetNewTexture() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  return FNewTexture;
}

void TkvContextHandleBase::SetNewTexture(const Ref<IkvTexture>& Value) {
  Ref<IkvTexture> Old;
  {
    std::lock_guard<std::recursive_mutex> G(FLock);
    // A frame nobody has painted yet is simply replaced, so only the newest is kept. The old one
    // is released after the lock is left.
    Old = std::move(FNewTexture);
    FNewTexture = Value;
  }
  if (!FLockTextureChanged) TextureChanged();
}

void TkvContextHandleBase::TextureChanged() {
  int64_t Expected = 0;
  // At most one notice waits at a time: the first call turns the flag from 0 to 1 and queues,
  // later ones return. Several frames presented before the main thread gets to it cause one
  // repaint.
  if (!FWaitingTextureChangedMsg.compare_exchange_strong(Expected, 1)) return;
  TkvMsgHandler::Queue(FMsgHandle, [this] {
    // Cleared before the callback runs, so a frame that arrives during the callback queues a new
    // notice and is not missed.
    FWaitingTextureChangedMsg.exchange(0);
    std::function<void()> CallBack;
    {
      std::lock_guard<std::recursive_mutex> G(FLock);
      CallBack = FTextureChangedCallBack;
    }
    if (CallBack) CallBack();
  });
}

void TkvContextHandleBase::PaintToCanvas(TCanvas* Canvas) {
  // Has to come first: it lets the owner render and present, which puts the current frame into
  // FNewTexture for the code below.
  NeedUpdate();
  TRectF Dest;
  TkvBitmap* Bitmap = nullptr;
  std::unique_lock<std::recursive_mutex> G(FLock);
  Dest = TRectF(0, 0, FWidth, FHeight);
  // A new frame is copied from the device into a bitmap once and then given back. Without a new
  // frame the last bitmap is drawn again, so repaints of an idle window cost no copy.
  if (FNewTexture) {
    const Ref<IkvContext> Ctx = FNewTexture->GetContext();
    if (!Ctx) return;
    std::unique_ptr<TkvBitmap> New =
        TkvBitmap::CreateBitmap(btGUI, int32_t(FNewTexture->GetWidth()), int32_t(FNewTexture->GetHeight()));
    Ctx->CrossCopyTo(New.get(), FNewTexture);
    FCurBitmap = std::move(New);
    FNewTexture = nullptr;
  }
  Bitmap = FCurBitmap.get();
  // Drawing goes on without the lock, so a present on another thread need not wait for it. Dest
  // was read under the lock and is the window's size; a bitmap of another size is stretched to it.
  G.unlock();
  // The bitmap is replaced only here, on the main thread, so it outlives the drawing.
  if (Bitmap && Canvas)
    Canvas->DrawBitmap(Bitmap, TRectF(0, 0, float(Bitmap->Width()), float(Bitmap->Height())), Dest, 1.0f, true);
}
