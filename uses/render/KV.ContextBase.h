// The device-independent half of every rendering context: TkvContextBase implements
// IkvContext once for every back end and leaves the device work to its virtual "Low"
// operations; TkvContextResource, TkvTexture, TkvTextureLock and TkvSwapChain are the
// bases of what a context owns on the device. The start-up parameters object every
// context keeps for itself (TkvContextInitParams) is here too.
//
// Modes and rules:
//  - life cycle: made without a device (GetValid false); InitContext makes the device, the
//    main swap chain of the output handle, the filters and the default states, or leaves
//    everything unmade when the back end fails; ResetContext re-makes them after a loss;
//    FreeContext ends them. The last release runs BeforeDestruction while the object is
//    whole (a back end's overrides are still reached): every live resource gives up its
//    device objects and its context, the pools empty, FreeContext runs. Resources others
//    still hold live on without a context and keep answering their size and format.
//  - resets run on the main thread only: Reset from a worker queues one call (one
//    pending at a time) and answers false; ResetNow from a worker waits for the main
//    thread and answers true once it ran, whatever its outcome. ResetLow tries
//    ResetContext 200 times 10 ms apart, then asks GetResetNeeded up to 10 times 10 ms
//    apart; only a "no" restores the resources. Sleeps go through SleepLow.
//  - the state cache forwards every set to the back end, also an unchanged value;
//    tsamp_Filter sends the three filters, the three alone are only recorded;
//    texture-stage states never reach the back end (the texture-stage filter applies them;
//    they and the factor colour are stored in it when its pass begins, its variables are
//    committed or it is asked for).
//  - "Shrink Filter - Enabled" or "Shrink Filter - Disabled" goes to the troubleshooting
//    log the first time any context of the process makes its filters; once a context
//    failed to make the shrink filter no later context of the process tries again.
//  - locks: the object lock (re-entrant) guards the resets, device lost and restored,
//    SaveState and RestoreState, the resource list and the main swap-chain switch. The
//    paint lock is taken by callers around every frame; the state cache, filter pass, the
//    draws' vertex copy and the boost counter belong to the thread holding it. The render
//    target, the shared context and the two swap chains are kept in holders that lock
//    themselves.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "KV.Context.h"
#include "KV.CriticalSection.h"
#include "KV.MsgHandler.h"

class TkvBitmap;
class TkvContextBase;
class TkvContextDims;
class TkvContextTextureBuffer;
class TkvTextureLock;

// Fields are read and written without locking: the owner changes them on the main thread
// before InitContext or a reset reads them.
class TkvContextInitParams : public TInterfacedObject, public IkvContextInitParams {
 public:
  TkvContextMarshMode GetMarshMode() override { return FMarshMode; }
  void SetMarshMode(TkvContextMarshMode Value) override { FMarshMode = Value; }
  bool GetWantFlipMode() override { return FWantFlipMode; }
  void SetWantFlipMode(bool Value) override { FWantFlipMode = Value; }
  bool GetWantRetraceCheck() override { return FWantRetraceCheck; }
  void SetWantRetraceCheck(bool Value) override { FWantRetraceCheck = Value; }
  Ref<IkvContextHandle> GetOutputHandle() override { return FOutputHandle; }
  void SetOutputHandle(const Ref<IkvContextHandle>& Value) override {
    if (FOutputHandle != Value) FOutputHandle = Value;
  }
  // The four values of Src through its getters (none clears the output handle).
  void Assign(const Ref<IkvContextInitParams>& Src) override;

 private:
  TkvContextMarshMode FMarshMode = dxmmAuto;
  bool FWantFlipMode = false;
  bool FWantRetraceCheck = false;
  Ref<IkvContextHandle> FOutputHandle;
};

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

// A device resource of one context at a time, registered in the context's list without a
// reference. Its ids come from one process-wide counter starting at 1. On the last
// release, while the object is whole, it gives up its device objects and leaves its
// context.
class TkvContextResource : public TInterfacedObject, public virtual IkvContextResource {
 public:
  TkvContextResource();

  Ref<IkvContext> GetContext() override;
  // Leaves the old context's list and joins Value's; nothing when Value is the current one.
  void SetContext(TkvContextBase* Value);
  TkvResourceTypes GetResourceTypes() override { return FResourceTypes; }
  void SetResourceTypes(TkvResourceTypes Value) { FResourceTypes = Value; }
  TkvResourceFlags GetResourceFlags() override { return FResourceFlags; }
  void SetResourceFlags(TkvResourceFlags Value) { FResourceFlags = Value; }
  bool GetValid() override { return IsValidLow(); }
  int64_t GetUniqueID() override { return FUniqueID; }
  // Only a volatile resource reacts: it releases, and later re-creates, its device objects.
  void DeviceLost() override;
  void DeviceRestored() override;

  int32_t _Release() noexcept override;

  virtual void ReleaseDeviceObjects() = 0;
  virtual void RecreateDeviceObjects() {}

 protected:
  virtual bool IsValidLow() = 0;
  // The owning context without a reference (none once it is gone).
  TkvContextBase* ContextObject() const noexcept { return FContext.load(std::memory_order_acquire); }

 private:
  friend class TkvContextBase;
  std::atomic<TkvContextBase*> FContext{nullptr};
  TkvResourceTypes FResourceTypes;
  TkvResourceFlags FResourceFlags;
  int64_t FUniqueID;
};

class TkvTexture : public TkvContextResource, public IkvTexture {
 public:
  uint32_t GetWidth() override { return FWidth; }
  uint32_t GetHeight() override { return FHeight; }
  TPixelFormat GetPixelFormat() override { return FPixelFormat; }
  int32_t GetRefCount() override { return RefCount(); }
  int32_t GetRefCountOS() override { return GetRefCountOSLow(); }
  Ref<IkvTextureLock> LockRect(const TRect* Rect, TkvTextureLockFlags Flags) override;
  void UpdateTexture(const void* Bits, int32_t Pitch) override;
  void CopyTo(const Ref<IkvTexture>& DstTexture) override;
  void CopyTo(TObject* Dst) override;
  // Through a local TkvBitmap of the texture's size; the format by the extension.
  void SaveToFile(const String& FileName) override;

  // The context's UnlockTexture; nothing once the context is gone.
  virtual void UnlockLow(IkvTextureLock* Lock);

 protected:
  virtual int32_t GetRefCountOSLow() = 0;
  virtual Ref<IkvTextureLock> LockRectLow(const TRect* Rect, TkvTextureLockFlags Flags);

 private:
  friend class TkvContextBase;
  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  TPixelFormat FPixelFormat = TPixelFormat::None;
};

// A lock of a texture's memory; releasing its last reference unlocks the texture.
class TkvTextureLock : public TInterfacedObject, public IkvTextureLock {
 public:
  ~TkvTextureLock() override;

  void GetBitmapData(void*& Data, int32_t& Pitch, int32_t& Width, int32_t& Height, TPixelFormat& PF) override;
  Ref<IkvTexture> GetTexture() override { return FTexture; }
  TkvTextureLockFlags GetFlags() override { return FFlags; }
  // For back ends: the texture this lock unlocks when it goes.
  void SetTexture(const Ref<IkvTexture>& Texture, TkvTextureLockFlags Flags) {
    FTexture = Texture;
    FFlags = Flags;
  }

 private:
  Ref<IkvTexture> FTexture;
  TkvTextureLockFlags FFlags;
};

// The context side of a host window. The device swap chain is made at the first
// activation and re-made at an activation after a resize or while invalid.
class TkvSwapChain : public TkvContextResource, public IkvSwapChain {
 public:
  Ref<IkvContextHandle> GetHandle() override;
  void SetHandle(const Ref<IkvContextHandle>& Value) override;
  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  float GetScale() override;
  bool GetWantFlipMode() override;
  void SetWantFlipMode(bool Value);
  bool GetWantRetraceCheck() override;
  void SetWantRetraceCheck(bool Value);
  Ref<IkvTexture> GetTexture() override { return GetTextureLow(); }
  TNotifyEvent GetOnPresentCallBack() override;
  void SetOnPresentCallBack(TNotifyEvent Value) override;
  void InitSwapChain(const Ref<IkvContextHandle>& Handle) override;
  // Records the size and sets the context's screen size; nothing when unchanged.
  void Resize(float aWidth, float aHeight, float aScale) override;
  bool Present(bool FastPass) override { return PresentSwapChainLow(FastPass); }

  // For back ends: the size rounded (halves to even), below 2 made 1.
  void SetSize(float Width, float Height, float Scale);
  // For the context: re-makes the device swap chain when invalid or resized (which forces);
  // forced, sets the screen size and makes the swap chain the target.
  void Activate(bool aForce);
  // OnPresentCallBack(Sender) when assigned; whether it was.
  bool DoPresentCallBack(TObject* Sender);

  int32_t _Release() noexcept override;
  void RecreateDeviceObjects() override;

 protected:
  virtual Ref<IkvTexture> GetTextureLow() { return nullptr; }
  virtual void ReleaseSwapChainLow() {}
  virtual void SwapChainActivated() {}
  virtual void InitSwapChainLow(const Ref<IkvContextHandle>& Handle) = 0;
  virtual bool PresentSwapChainLow(bool FastPass) = 0;

 private:
  // FLock guards every field below.
  std::recursive_mutex FLock;
  Ref<IkvContextHandle> FHandle;
  bool FWantFlipMode = false;
  bool FWantRetraceCheck = false;
  bool FWantResize = false;
  uint32_t FWidth = 0;
  uint32_t FHeight = 0;
  float FScale = 0;
  float FResizeWidth = 0;
  float FResizeHeight = 0;
  float FResizeScale = 0;
  TNotifyEvent FOnPresentCallBack;
};

// The window side: size and scale, renderer locks, and FMX-native painting, in which the
// window gives up its native child window and each presented frame is copied into a
// pooled texture that the main thread converts, newest only, when the control paints.
// At most one texture-changed notice is queued at a time; frames presented while
// NeedUpdate runs post none. The window refers to its swap chain without a reference.
// The parent form and the control it was made with are watched (made on the main thread):
// one that is freed answers nullptr from then on, so a renderer may keep the window past
// them. The last release may come on any thread; the watch then leaves the form and the
// control by a queued call on the main thread.
class TkvContextHandleBase : public TkvContextHandle, public IkvContextHandle {
 public:
  TkvContextHandleBase();
  TkvContextHandleBase(TCustomForm* Parent, TControl* aControl, bool aWantFMXNativePainting, bool aWantTransparency);
  ~TkvContextHandleBase() override;

  bool GetInited() override { return FInited; }
  void SetInited(bool Value) override { FInited = Value; }
  uint64_t GetHandle() override;
  void SetHandle(uint64_t Value) override;
  TCustomForm* GetParent() override { return FParent; }
  TControl* GetControl() override { return FControl; }
  IkvSwapChain* GetSwapChain() override;
  void SetSwapChain(IkvSwapChain* Value) override;
  bool GetEnabled() override { return GetEnabledLow(); }
  void SetEnabled(bool Value) override;
  float GetWidth() override;
  float GetHeight() override;
  TSizeF GetSize() override;
  float GetScale() override;
  bool GetWantBKPainting() override;
  void SetWantBKPainting(bool Value) override;
  TAlphaColor GetBKPaintColor() override { return FBKPaintColor; }
  void SetBKPaintColor(TAlphaColor Value) override;
  bool GetTransparent() override { return FTransparent; }
  void SetTransparent(bool Value) override { FTransparent = Value; }
  bool GetVisible() override;
  void SetVisible(bool Value) override;
  bool GetWantSetRedrawMessage() override { return FWantSetRedrawMessage; }
  void SetWantSetRedrawMessage(bool Value) override { FWantSetRedrawMessage = Value; }
  void UpdateSize(bool aForce) override;
  void LockOSPaint() override { LockOSPaintLow(); }
  void UnLockOSPaint() override { UnLockOSPaintLow(); }
  bool TryLockRenderer() override { return FOnTryLockRenderer ? FOnTryLockRenderer() : true; }
  void LockRenderer() override {
    if (FOnLockRenderer) FOnLockRenderer(this);
  }
  void UnLockRenderer() override {
    if (FOnUnLockRenderer) FOnUnLockRenderer(this);
  }
  TkvTryLockRendererFunc GetOnTryLockRenderer() override { return FOnTryLockRenderer; }
  void SetOnTryLockRenderer(TkvTryLockRendererFunc Value) override { FOnTryLockRenderer = std::move(Value); }
  TNotifyEvent GetOnLockRenderer() override { return FOnLockRenderer; }
  void SetOnLockRenderer(TNotifyEvent Value) override { FOnLockRenderer = std::move(Value); }
  TNotifyEvent GetOnUnLockRenderer() override { return FOnUnLockRenderer; }
  void SetOnUnLockRenderer(TNotifyEvent Value) override { FOnUnLockRenderer = std::move(Value); }
  TNotifyEvent GetOnNeedUpdate() override { return FOnNeedUpdate; }
  void SetOnNeedUpdate(TNotifyEvent Value) override { FOnNeedUpdate = std::move(Value); }
  TNotifyEvent GetOnSafePaint() override { return FOnSafePaint; }
  void SetOnSafePaint(TNotifyEvent Value) override { FOnSafePaint = std::move(Value); }
  void Invalidate() override { DoSafePaint(); }
  void SafePaint() override { DoSafePaint(); }
  bool GetFMXNativePainting() override { return FUsingMXNativePainting; }
  bool SwitchToFMXNativePainting(std::function<void()> aTextureChangedCallBack) override;
  // On the main thread: lets the owner render, converts the newest frame, draws it.
  void PaintToCanvas(TCanvas* Canvas) override;
  void RetainHandle() override { RetainHandleLow(); }
  void ReleaseHandle() override { ReleaseHandleLow(); }
  // Nothing when unchanged and not forced; otherwise gives up the pool entries, stores
  // the size and resizes the swap chain.
  void UpdateNativeBounds(float aWidth, float aHeight, float aScale, bool aForce) override;

  // FOnNeedUpdate with notices suppressed.
  void NeedUpdate();
  Ref<IkvTexture> GetNewTexture();
  void SetNewTexture(const Ref<IkvTexture>& Value);
  // The frame last converted for the canvas (none before the first).
  TkvBitmap* CurBitmap() const noexcept { return FCurBitmap.get(); }
  // The client list for the texture pool.
  TkvContextClientList* TextureList() noexcept { return &FTextureList; }

 protected:
  virtual void FreeNativeHandle() = 0;
  virtual bool CanSwitchToFMXNativePainting(const std::function<void()>& /*aTextureChangedCallBack*/) { return false; }
  virtual uint64_t GetHandleLow() { return FHandle; }
  virtual void SetHandleLow(uint64_t Value) { FHandle = Value; }
  virtual bool GetEnabledLow() { return FEnabled; }
  virtual void SetEnabledLow(bool Value) { FEnabled = Value; }
  virtual IkvSwapChain* GetSwapChainLow() { return FSwapChain; }
  virtual void SetSwapChainLow(IkvSwapChain* Value) { FSwapChain = Value; }
  virtual bool GetVisibleLow() { return FVisible; }
  virtual void SetVisibleLow(bool Value) { FVisible = Value; }
  virtual void GetNativeSize(float& Width, float& Height, float& Scale);
  virtual void LockOSPaintLow() {}
  virtual void UnLockOSPaintLow() {}
  virtual void BKPaintColorChanged(TAlphaColor /*Value*/) {}
  virtual void RetainHandleLow() {}
  virtual void ReleaseHandleLow() {}
  virtual void DoSafePaint() {
    if (FOnSafePaint) FOnSafePaint(this);
  }
  virtual void BoundsChanging();
  // Runs on the last release while the object is whole; a back end that overrides it
  // calls this one last.
  virtual void BeforeDestruction();
  // The control the window was made with was freed (main thread).
  bool ControlGone() const noexcept { return FControlGone; }

 public:
  int32_t _Release() noexcept override;

 private:
  void PresentHandler(TObject* Sender);
  void TextureChanged();

  // FLock (the object lock) guards FNewTexture, FCurBitmap, FHandle, FSwapChain, FEnabled,
  // FVisible, FWantBKPainting, the size and FTextureChangedCallBack.
  std::recursive_mutex FLock;
  bool FUsingMXNativePainting = false;
  std::function<void()> FTextureChangedCallBack;
  std::unique_ptr<TkvBitmap> FCurBitmap;
  Ref<IkvTexture> FNewTexture;
  // Main thread: cleared by the watch when the form or the control is freed.
  TCustomForm* FParent = nullptr;
  TControl* FControl = nullptr;
  bool FControlGone = false;
  struct TFreeWatch;
  std::shared_ptr<TFreeWatch> FWatch;
  Ref<IkvMsgHandle> FMsgHandle;
  TkvContextClientList FTextureList;
  std::atomic<int64_t> FWaitingTextureChangedMsg{0};
  std::atomic<bool> FLockTextureChanged{false};
  uint64_t FHandle = 0;
  IkvSwapChain* FSwapChain = nullptr;
  float FWidth = 1;
  float FHeight = 1;
  float FScale = 1;
  TkvTryLockRendererFunc FOnTryLockRenderer;
  TNotifyEvent FOnLockRenderer;
  TNotifyEvent FOnUnLockRenderer;
  TNotifyEvent FOnNeedUpdate;
  TNotifyEvent FOnSafePaint;
  bool FEnabled = false;
  bool FWantBKPainting = false;
  TAlphaColor FBKPaintColor = 0xFF000000;
  bool FTransparent = false;
  bool FVisible = false;
  bool FWantSetRedrawMessage = false;
  bool FInited = false;
};

// ---------------------------------------------------------------------------
// The context base
// ---------------------------------------------------------------------------

class TkvContextBase : public TInterfacedObject, public IkvContext {
 public:
  TkvContextBase();
  ~TkvContextBase() override;

  int32_t _Release() noexcept override;

  // IkvContext: plain accessors
  Ref<IkvContext> GetSharedContext() override;
  TkvContextCaps GetDeviceCaps() override;
  bool GetValid() override { return FValid; }
  Ref<IkvContextInitParams> GetInitParams() override { return FInitParams; }
  void SetInitParams(const Ref<IkvContextInitParams>& Value) override { FInitParams->Assign(Value); }
  Ref<IkvContextDims> GetDims() override { return FDims; }
  bool GetResetNeeded() override { return DeviceResetNeeded(); }
  uint32_t GetVertRetrace() override { return GetVertRetraceLow(); }
  // 1000 div the refresh rate; a rate of 0 counts as 60.
  uint32_t GetVertRetractInterval() override;
  TkvSafeIntf<IkvSwapChain> GetMainSwapChain() override { return FMainSwapChain; }
  void SetMainSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) override;
  TkvSafeIntf<IkvSwapChain> GetSwapChain() override { return FSwapChain; }
  void SetSwapChain(const TkvSafeIntf<IkvSwapChain>& Value) override;
  Ref<IkvTexture> GetRenderTarget() override;
  TkvVectorRectF GetViewPort() override;
  void SetViewPort(const TkvVectorRectF& Value) override;
  TkvVectorRectF GetViewPortPost() override;
  void SetViewPortPost(const TkvVectorRectF& Value) override;
  Ref<IkvContextFilter> GetCurrentFilter() override { return FCurrentFilter; }
  TkvContextResetEvent GetOnReset() override { return FOnReset; }
  void SetOnReset(TkvContextResetEvent Value) override { FOnReset = std::move(Value); }
  TNotifyEvent GetOnDeviceLost() override { return FOnDeviceLost; }
  void SetOnDeviceLost(TNotifyEvent Value) override { FOnDeviceLost = std::move(Value); }
  TNotifyEvent GetOnDeviceChanged() override { return FOnDeviceChanged; }
  void SetOnDeviceChanged(TNotifyEvent Value) override { FOnDeviceChanged = std::move(Value); }

  // Life cycle and resets
  bool InitContext(const Ref<IkvContext>& SharedContext) override;
  bool ResetContext() override;
  void FreeContext();
  bool Reset() override;
  bool ResetNow() override;
  bool ResetLow() override;
  bool ResetIfNeeded() override;

  // Swap chains, textures, the pools
  Ref<IkvSwapChain> CreateSwapChain(const Ref<IkvContextHandle>& Handle, bool WantFlipMode,
                                    bool WantRetraceCheck) override;
  void TextureDims(uint32_t& /*Width*/, uint32_t& /*Height*/) override {}
  Ref<IkvTexture> CreateTexture2(uint32_t TextureWidth, uint32_t TextureHeight, TPixelFormat PF,
                                 TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) override;
  Ref<IkvTexture> CreateTexture(uint32_t& TextureWidth, uint32_t& TextureHeight, TPixelFormat PF,
                                TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) override;
  // None when the stream does not decode.
  Ref<IkvTexture> CreateTexture(TStream& Stream, TkvResourceTypes ResourceTypes,
                                const Ref<IkvTexture>& SharedTexture) override;
  // None for anything but a TkvBitmap or a TBitmapSurface.
  Ref<IkvTexture> CreateTexture(TObject* Source, TkvResourceTypes ResourceTypes,
                                const Ref<IkvTexture>& SharedTexture) override;
  void CleanUpRenderTargetBuffer() override;
  Ref<IkvTexture> GetRenderTargetFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight,
                                            TkvContextClientList* ClientList) override;
  Ref<IkvTexture> GetTextureFromBuffer(uint32_t TextureWidth, uint32_t TextureHeight, TkvResourceTypes ResourceTypes,
                                       TkvContextClientList* ClientList) override;
  Ref<IkvTexture> GetTextureFromBuffer(TObject* Source, TkvResourceTypes ResourceTypes,
                                       TkvContextClientList* ClientList) override;
  void UpdateTexture(const Ref<IkvTexture>& Texture, const void* Bits, int32_t Pitch) override;
  void CopyTo(const Ref<IkvTexture>& DstTexture, const TkvBitmapData& SrcBD) override;
  void CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture) override;
  void CopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) override;
  // A back end copies the part on the device; nothing here.
  void CopyTo(const Ref<IkvTexture>& /*DstTexture*/, const Ref<IkvTexture>& /*SrcTexture*/, const TRect& /*SrcRect*/,
              const TPoint& /*DstOrigin*/) override {}
  void CopyTo(const Ref<IkvTexture>& Dst, TObject* Src) override;
  void CrossCopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) override { CopyTo(Dst, SrcTexture); }

  // Drawing
  void RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList,
                     TkvSamplerStateValue Filter) override;
  void RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRectF,
                     TkvSamplerStateValue Filter) override;
  void RenderTexture(const Ref<IkvTexture>& Texture, const TkvVectorRectF& PaintRect, const TkvVectorRectF& DstRect,
                     bool UseShrinkFilter, bool AlphaOnly, int32_t Mask) override;
  void RenderTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList, const TkvVectorRectF& DstRect,
                     bool UseShrinkFilter, bool AlphaOnly, int32_t Mask, int32_t Alpha) override;
  // Draws nothing.
  void RenderTextureAlphaChannel(const Ref<IkvTexture>& /*Texture*/, TkvVertexBuffer* /*VerticesList*/,
                                 const TkvVectorRectF& /*DstRect*/, int32_t /*Alpha*/,
                                 TkvVideoAlphaChannelMode /*AlphaChannelMode*/) override {}
  void ResetStates() override;
  void ResetAllMatrix() override;
  void ResetWorldMatrix() override;
  void ResetSwapChain() override;
  void Resize(float Width, float Height, float Scale) override;
  bool TryLockPaint() override;
  void LockPaint() override;
  void UnLockPaint() override;
  TkvContextState* SaveState() override;
  void RestoreState(TkvContextState*& State) override;
  bool BeginScene() override;
  void EndScene() override { EndSceneLow(); }
  void Clear(TAlphaColor AColor) override { ClearLow(AColor); }
  void Clear(TAlphaColor AColor, const TkvVectorRectF& aRect) override { ClearRectLow(AColor, aRect); }
  // Only into a render target texture.
  void FillRect(TAlphaColor Color, const TkvVectorRectF& Rect) override;
  void BlendRect(TAlphaColor Color, const TkvVectorRectF& Rect) override;
  void BeginBoost() override;
  void EndBoost() override;
  bool Present(bool FastPass) override;
  void EndRenderLoop(bool WantFlush) override { EndRenderLoopLow(WantFlush); }
  bool BeginFilterPass(const Ref<IkvContextFilter>& Filter, int32_t Pass) override;
  void EndFilterPass() override;
  bool InitShader(const Ref<IkvContextShader>& Shader) override { return InitShaderLow(Shader); }
  void FinalizeShader(const Ref<IkvContextShader>& Shader) override { FinalizeShaderLow(Shader); }
  void CommitFilterVariables() override;
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, int32_t Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, float Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, bool Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, TAlphaColor Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Texture) override {
    SetShaderVariableLow(Kind, Name, Texture);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TPoint& Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetShaderVariable(TContextShaderKind Kind, const String& Name, const TPointF& Value) override {
    SetShaderVariableLow(Kind, Name, Value);
  }
  void SetRenderState(TkvRenderState State, TkvRenderStateValues Value) override;
  void SetTextureStageState(TkvTextureStageState State, uint32_t Value) override;
  void SetTFactorColor(TAlphaColor Color) override;
  void SetSamplerState(TkvSamplerState State, TkvSamplerStateValue Value) override;
  void SetTexture(int32_t Stage, const Ref<IkvTexture>& Texture) override;
  void DrawPrimitive(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) override;
  void PaintFrame(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) override {
    PaintFrameLow(X1, Y1, X2, Y2, Color, PenWidth);
  }
  void PaintLine(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth) override {
    PaintLineLow(X1, Y1, X2, Y2, Color, PenWidth);
  }
  TkvContextRenderTargetInfo SetRenderTarget(const Ref<IkvTexture>& Value) override;
  void RestoreRenderTarget(const TkvContextRenderTargetInfo& Value) override;
  TkvSamplerStateValue SetFilterState(TkvSamplerStateValue Value) override;
  void PaintTexture(const TkvVectorRectF& PaintRect, const Ref<IkvTexture>& Texture, TAlphaColor FillColor,
                    bool Filtered, int32_t Rotation, const TkvVectorRectF& RotationRect, bool aIsFlipped) override;
  bool SameDevice(const Ref<IkvContext>& Context) override;

  // For back ends and resources
  void SetRenderTargetLow(const Ref<IkvTexture>& Value);
  // Fills the texture's size, format and types and registers it here.
  void InitTexture(TkvTexture* Texture, uint32_t Width, uint32_t Height, TPixelFormat PF,
                   TkvResourceTypes ResourceTypes);
  void AddResource(TkvContextResource* Resource);
  void RemoveResource(TkvContextResource* Resource);
  // The number of resources (textures, swap chains) registered with the context now.
  int32_t ResourceCount();
  virtual Ref<IkvTextureLock> LockTexture(TkvTexture* Texture, const TRect* Rect, TkvTextureLockFlags Flags) = 0;
  virtual void UnlockTexture(IkvTextureLock* Lock) = 0;

  // The filters the context made (none when unavailable).
  Ref<IkvContextFilter> ShrinkFilter() const { return FShrinkFilter; }
  // The texture-stage filter, holding the texture-stage states and factor colour set so far.
  Ref<IkvContextFilter> TextStageFilter() const;
  int32_t FilterPass() const noexcept { return FFilterPass; }

 protected:
  virtual bool CreateDevice(bool Initial, const Ref<IkvContext>& SharedContext) = 0;
  virtual void FreeDevice() = 0;
  virtual bool DeviceResetNeeded() = 0;
  virtual void ResetDeviceStates() = 0;
  virtual void RenderTargetChanging() {}
  virtual void RenderTargetChanged() {}
  virtual void PaintLocked() {}
  // How deep the holder's paint locks are nested (read by the holder, in PaintLocked: 1 for
  // the outermost lock).
  int32_t PaintLockDepth() const noexcept { return FLockPaintDepth; }
  virtual void PaintUnlocked() {}
  virtual bool BeginSceneLow() { return true; }
  virtual void EndSceneLow() {}
  virtual void ClearLow(TAlphaColor AColor) = 0;
  virtual void ClearRectLow(TAlphaColor AColor, const TkvVectorRectF& Rect) = 0;
  virtual void BeginBoostLow() {}
  virtual void EndBoostLow() {}
  virtual bool PresentLow(bool FastPass) = 0;
  virtual void EndRenderLoopLow(bool /*WantFlush*/) {}
  virtual void InitFilters();
  virtual void FreeFilters();
  virtual bool BeginFilterPassLow(int32_t Pass) = 0;
  virtual void EndFilterPassLow() = 0;
  virtual bool InitShaderLow(const Ref<IkvContextShader>& Shader) = 0;
  virtual void FinalizeShaderLow(const Ref<IkvContextShader>& Shader) = 0;
  virtual void SetShaders(const Ref<IkvContextShader>& VertexShader, const Ref<IkvContextShader>& PixelShader) = 0;
  virtual void CommitFilterVariablesLow() {}
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, int32_t Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, float Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, bool Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, TAlphaColor Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Texture) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPoint& Value) = 0;
  virtual void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPointF& Value) = 0;
  virtual void SetRenderStateLow(TkvRenderState State, TkvRenderStateValues Value) = 0;
  virtual void SetSamplerStateLow(TkvSamplerState State, TkvSamplerStateValue Value) = 0;
  virtual void SetTextureLow(int32_t Stage, const Ref<IkvTexture>& Texture) = 0;
  virtual void DrawPrimitiveLow(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) = 0;
  virtual void PaintFrameLow(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth);
  virtual void PaintLineLow(float X1, float Y1, float X2, float Y2, TAlphaColor Color, float PenWidth);
  virtual bool BeginDefaultPass() { return false; }
  virtual void EndDefaultPass() {}
  virtual void DoDeviceLost();
  virtual void DoDeviceRestored();
  virtual Ref<IkvSwapChain> CreateSwapChainLow(const Ref<IkvContextHandle>& Handle) = 0;
  virtual Ref<IkvTexture> CreateTextureLow(uint32_t& Width, uint32_t& Height, TPixelFormat& PF,
                                           TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) = 0;
  virtual uint32_t GetVertRetraceLow() = 0;
  virtual void ProjMatrixChanged() {}
  virtual void ViewMatrixChanged() {}
  virtual void WorldMatrixChanged() {}
  virtual TkvContextState* CreateState() { return new TkvContextState; }
  virtual void RestoreStateLow(TkvContextState* /*State*/) {}
  // The pause between reset attempts and checks.
  virtual void SleepLow(uint32_t Milliseconds);
  // Runs on the last release while the object is whole: the resources give up their
  // device objects and this context, the pools empty, FreeContext. A back end that
  // overrides it calls this one last.
  virtual void BeforeDestruction();

  TkvContextCaps FDeviceCaps;
  bool FIsPixelCenterAligned = false;

 private:
  friend class TkvContextResource;
  // Whether the recorded texture-stage states send a draw outside a pass through the
  // texture-stage filter (worked out again after they changed).
  bool StagePathWanted() { return FStagePathKnown ? FStagePathWanted : FindStagePathWanted(); }
  bool FindStagePathWanted();
  // Draws vertices that need no more changes: outside a filter pass through the
  // texture-stage filter when the stage states ask for it, else in the default pass when
  // the back end begins one; as they are otherwise.
  void DrawPrepared(TPrimitivesKind aKind, TkvVertexBuffer* Vertices);
  // Draws a copy of Vertices moved into the view port and by the pixel-centre offset.
  void DrawChangedCopy(TPrimitivesKind aKind, TkvVertexBuffer* Vertices);
  void TextureStageDraw(TPrimitivesKind aKind, TkvVertexBuffer* Vertices);
  void DefaultPassDraw(TPrimitivesKind aKind, TkvVertexBuffer* Vertices);
  // RenderTexture's general form with a mask, alpha-only drawing or the shrink filter asked for.
  void RenderTextureWith(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList, const TkvVectorRectF& DstRect,
                         bool UseShrinkFilter, bool AlphaOnly, int32_t Mask, int32_t Alpha);
  // The shrink filter's draw when the texture is drawn smaller on both axes; false
  // (nothing drawn) otherwise.
  bool ShrinkDraw(const Ref<IkvTexture>& Texture, TkvVertexBuffer* VerticesList, const TkvVectorRectF& DstRect,
                  int32_t Alpha);
  void StoreMainSwapChain(const Ref<IkvSwapChain>& Value);
  // Stores in the texture-stage filter the states and factor colour it does not hold yet.
  void SendStageValues() const;
  void MakeMainSwapChainAndStates();

  // The object lock.
  std::recursive_mutex FObjLock;
  bool FValid = false;
  std::atomic<bool> FWantReset{false};
  Ref<IkvMsgHandle> FMsgHandle;
  Ref<IkvContextDims> FDims;
  // The object FDims holds, made by the constructor and kept for the context's life:
  // the drawing operations reach it without the interface.
  TkvContextDims* FDimsObj = nullptr;
  // The world matrix of the last turned or flipped PaintTexture with what it was made from:
  // a picture shown turned is painted the same way frame after frame.
  struct TPaintTurn {
    bool Valid = false;
    bool Flipped = false;
    int32_t Rotation = 0;
    TPointF Center;
    TMatrix3D World, Result;
  };
  TPaintTurn FPaintTurn;
  Ref<TkvContextInitParams> FInitParams;
  int32_t FBoostCount = 0;
  // Read and replaced from several threads; a holder rather than a bare exchange, so that
  // two readers never take the value out from under each other.
  TkvSafeIntf<IkvContext> FSharedContext;
  // The last value set per state, by ordinal (the enumerations are small); copied into
  // the maps of a saved state.
  template <typename K, typename V, size_t N>
  struct TStateList {
    V Values[N] = {};
    bool Has[N] = {};
    void Record(K Key, V Value) {
      Values[Key] = Value;
      Has[Key] = true;
    }
    // The recorded value, or the type's zero when none was set.
    V Get(K Key) const { return Has[Key] ? Values[Key] : V{}; }
    bool Contains(K Key) const { return Has[Key]; }
    void Clear() {
      for (bool& H : Has) H = false;
    }
    // Fills L (its memory kept) with the set states in the order of their numbers.
    void ToList(std::vector<std::pair<K, V>>& L) const {
      std::pair<K, V> Set[N];
      size_t Count = 0;
      for (size_t I = 0; I < N; ++I) {
        Set[Count] = {K(I), Values[I]};
        Count += Has[I] ? 1 : 0;
      }
      L.assign(Set, Set + Count);
    }
  };
  TStateList<TkvRenderState, TkvRenderStateValues, rsDstBlendAlpha + 1> FRenderStateList;
  TStateList<TkvSamplerState, TkvSamplerStateValue, tsamp_MipFilter + 1> FSamplerStateList;
  TStateList<TkvTextureStageState, uint32_t, tssAlphaArg2 + 1> FTextureStageStateList;
  // StagePathWanted's answer for the stage states as they are, while FStagePathKnown.
  bool FStagePathKnown = false;
  bool FStagePathWanted = false;
  TAlphaColor FTFactorColor = 0;
  // What the texture-stage filter holds since it was made: the states and the factor
  // colour are stored in it when its pass begins, its variables are committed or it is
  // asked for, only where they differ.
  mutable TStateList<TkvTextureStageState, uint32_t, tssAlphaArg2 + 1> FStageFilterHolds;
  mutable bool FStageFilterHoldsTFactor = false;
  mutable TAlphaColor FStageFilterTFactor = 0;
  // Restored states kept for the next saves (guarded by FObjLock).
  static constexpr size_t MaxSpareStates = 4;
  std::vector<std::unique_ptr<TkvContextState>> FSpareStates;
  // The copy a draw makes when the view port or the pixel-centre offset changes its
  // vertices, kept between draws; in use while a draw runs.
  std::unique_ptr<TkvVertexBuffer> FDrawCopy;
  bool FDrawCopyInUse = false;
  TkvSafeIntf<IkvSwapChain> FMainSwapChain;
  TkvSafeIntf<IkvSwapChain> FSwapChain;
  // What the two holders hold, without a reference, for comparing them without their
  // locks; each is stored after its holder.
  std::atomic<IkvSwapChain*> FMainSwapChainPtr{nullptr};
  std::atomic<IkvSwapChain*> FSwapChainPtr{nullptr};
  TkvSafeIntf<IkvTexture> FRenderTarget;
  TkvContextResetEvent FOnReset;
  TNotifyEvent FOnDeviceLost;
  TNotifyEvent FOnDeviceChanged;
  // guarded by FObjLock; gone (and FResourcesGone set) once destruction took it apart
  std::vector<TkvContextResource*> FResources;
  bool FResourcesGone = false;
  Ref<TkvCriticalSection> FLockPaint;
  // guarded by FLockPaint: how deep the holder's paint locks are nested
  int32_t FLockPaintDepth = 0;
  Ref<IkvContextFilter> FCurrentFilter;
  int32_t FFilterPass = -1;
  Ref<IkvContextFilter> FShrinkFilter;
  Ref<IkvContextFilter> FTextStageFilter;
  TkvSamplerStateValue FFilterState = tsampv_Linear;
  std::unique_ptr<TkvContextTextureBuffer> FRTTextureBuffer;
  std::unique_ptr<TkvContextTextureBuffer> FTextureBuffer;
  bool FDestroyed = false;
};
