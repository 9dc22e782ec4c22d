// The GPU rendering context: TkvContextDX9 fills the device half of TkvContextBase, with
// its textures (TkvTextureDX9), texture locks (TkvTextureLockDX9) and swap chains
// (TkvSwapChainLinux). Runs on OpenGL 3.3 core through EGL (platform/gpu).
//
// Modes and rules:
//  - device: every context has a GL context of its own in the process's one share group;
//    a context made with a shared context is another GL context of the same group, so
//    textures of one are drawn by the other (ccSharedHandleSupport always holds). No
//    context: CreateDevice answers false and the context stays invalid.
//  - threads: drawing runs on the thread holding the paint lock, which makes the GL context
//    current while it holds it (and releases it after). Texture creation, locks, uploads
//    and copies on any other thread use that thread's own shared context; what they write
//    is seen by the drawing context after the fence each upload leaves on its texture,
//    which the drawing context waits for on the GPU before it samples or reads it.
//  - storage: every render target is an FBO texture stored top row first, as CPU memory
//    is: drawing negates clip-space y (the cull winding with it), presents blit flipped,
//    scissors stay top-down. BGRA, the default format, is kept byte for byte in RGBA8
//    storage in textures the CPU fills, so an upload is a plain copy; every program that
//    samples one reads it through a variant of itself whose sampling calls on that
//    sampler swap red and blue (a texture swizzle would cost much per pixel on llvmpipe).
//    Render targets hold true RGBA and are read back as BGRA. Copies between the two
//    kinds are draws, between textures of one kind blits. GLSL given to the back end must
//    sample through its sampler uniforms (a shader sampling through a function's sampler
//    parameter is refused; compiled effects never do).
//  - no half-pixel shift (GL samples pixel centres as the coordinates say).
//  - the handle table: index 0 is never used, so a handle of 0 is none; a handle of 0 or
//    past the table resolves to none.
//  - effects are our compiled-effect containers (GPU.EffectContainer) or plain GLSL 330
//    shaders; their values go to the uniforms of the same name (case-insensitive) at each
//    draw. A plain uniform matrix named "MVPMatrix" or "WorldViewProj" is our own vertex
//    stage's position transform and gets the y negation of FBO drawing; a pass's own
//    compiled vertex function negates y itself. An effect's global read by our vertex
//    stage in a pass without a vertex function is set there too.
//  - process flags: the four marker files in the working folder ("debugging",
//    "disable_flip_mode", "disable_dwm_flush", "disable_thread_boost") are read by
//    StartContextDX9, which also registers the context factory and the host window's
//    factories (KV.Context.DX9.Host). Debug lines go to stderr and the troubleshooting
//    log, only with the debugging flag.
//  - lost device: every GL context is made robust where EGL offers it (see GPU.Display),
//    so a graphics reset is noticed: the context reports it on its reset status, or EGL
//    answers EGL_CONTEXT_LOST to a make-current or a swap. DeviceResetNeeded then holds,
//    and the base's ResetIfNeeded (every BeginScene) makes a new GL context and device. A
//    driver without robustness (TGpuDisplay::Robust() false) reports no reset: the output
//    of a lost context stays dark until the program starts again.
//  - failures never throw: a texture that GL refuses (size 0 or beyond
//    GL_MAX_TEXTURE_SIZE, unknown format) is none, a shader that does not link is false
//    with the compiler's text in the debug log.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.ContextBase.h"

class IFMXMultiDisplayService;
class TGpuContext;
class TGpuWindowSurface;
class TkvThreadBoost;

// Facts of an output window, one per context and one per swap chain.
struct TkvPresentParamsEx {
  int32_t MonitorNum = 0;
  TRect WindowRect;
  bool FlipModeEnabled = false;
  bool DWMEnabled = false;
  bool UseDWMRetrace = false;
  uint32_t VertRetrace = 60;
  uint32_t VertRetraceInterval = 16;
  bool WantThreadBoost = false;
};

// The process-wide presentation flags, set by StartContextDX9 from the marker files; the
// flip-mode-off flag is also set when a flip-model swap chain fails.
struct TkvContextDX9Flags {
  std::atomic<bool> Debugging{false};
  std::atomic<bool> FlipModeOff{false};
  std::atomic<bool> DWMFlushOff{false};
  std::atomic<bool> ThreadBoostOff{false};
};
TkvContextDX9Flags& ContextDX9Flags();

// Reads the marker files of the working folder into the flags and registers
// TkvContextDX9::CreateContext as the default context factory. Once per process.
void StartContextDX9();

// A line of the back end's debug log (stderr and the troubleshooting log), only with the
// debugging flag.
void ContextDX9DebugLog(const String& Line);

// Waits, yielding the processor, until Interval milliseconds passed since LastPresentTime
// on HighResTickCount64 (at once when the clock went back). Every present of a context or
// swap chain that is not a fast pass is paced by it.
void PaceFrame(uint64_t LastPresentTime, uint32_t Interval);
// The display of Displays a window rectangle lies on: the one sharing the largest area
// with it, else the one nearest to its centre; the primary display without a rectangle.
int32_t DisplayNearestTo(IFMXMultiDisplayService& Displays, const TRect& Rect, bool HaveRect);
// A display's refresh rate in whole hertz; 60 when it is unknown (0 or less).
uint32_t RefreshRateToRetrace(float Rate);

// Called once by the main window when it is made: a context wanting flip mode tries a
// swap chain on Window. A refused one is only logged (debugging flag); one that throws
// turns flip mode off for the process. Nothing when flip mode is already off.
void TestFlipModeSupport(uint64_t Window);

// "CreateAdditionalSwapChain returned %s" with the EGL error name ("EGL_SUCCESS",
// "EGL_BAD_MATCH", ...), or "$" and eight hexadecimal digits for a code EGL does not name.
String LogSwapChainResultText(int32_t EGLError);

// GL storage of one texture, shared by the textures that open the same resource.
struct TkvGLTextureStore;

class TkvTextureDX9 : public TkvTexture {
 public:
  ~TkvTextureDX9() override;
  void ReleaseDeviceObjects() override;

  // The GL texture name (0 for CPU-only and released textures).
  uint32_t TextureName() const;
  // The texture name of a shareable texture, else 0.
  uint64_t FSharedHandle = 0;
  std::shared_ptr<TkvGLTextureStore> Store() const { return FStore; }

 protected:
  bool IsValidLow() override;
  // The number of textures sharing the GL storage besides this one's own reference.
  int32_t GetRefCountOSLow() override;

 private:
  friend class TkvContextDX9;
  std::shared_ptr<TkvGLTextureStore> FStore;
};

class TkvTextureLockDX9 : public TkvTextureLock {
 public:
  ~TkvTextureLockDX9() override;
  void* GetData() override { return FLockedRect.pBits; }
  int32_t GetPitch() override { return FLockedRect.Pitch; }
  TkvTextureDX9* GetTextureDX9() { return dynamic_cast<TkvTextureDX9*>(GetTexture().get()); }

 private:
  friend class TkvContextDX9;
  struct {
    int32_t Pitch = 0;
    void* pBits = nullptr;
  } FLockedRect;
  // Gives the texture's kept memory back (once).
  void ReturnStaging();
  // The CPU copy of a GL texture's rectangle (empty for a CPU-only texture): the texture's
  // kept memory (FKeptStaging) or the lock's own.
  std::vector<uint8_t> FStaging;
  bool FKeptStaging = false;
  std::shared_ptr<TkvGLTextureStore> FStore;
  TRect FRect;
};

class TkvSwapChainLinux : public TkvSwapChain {
 public:
  ~TkvSwapChainLinux() override;
  void ReleaseDeviceObjects() override;

 protected:
  bool IsValidLow() override;
  Ref<IkvTexture> GetTextureLow() override;
  void ReleaseSwapChainLow() override { FForceNewStencilSurface = true; }
  void SwapChainActivated() override;
  void InitSwapChainLow(const Ref<IkvContextHandle>& Handle) override;
  bool PresentSwapChainLow(bool FastPass) override;

 private:
  // FObjLock guards every field below.
  std::recursive_mutex FObjLock;
  std::unique_ptr<TGpuWindowSurface> FSwapChainDX;
  uint32_t FVertRetraceInterval = 16;
  uint64_t FLastPresentTime = 0;
  bool FForceNewStencilSurface = false;
  TkvPresentParamsEx FPresentParamsEx;
  // The back buffer: drawn into, shown by a present (the target itself without a window).
  Ref<IkvTexture> FTexture;
};

class TkvContextDX9 : public TkvContextBase {
 public:
  TkvContextDX9();
  ~TkvContextDX9() override;

  static Ref<IkvContext> CreateContext();

  // Sizes stay: GL 3.3 has textures of any size.
  void TextureDims(uint32_t& /*Width*/, uint32_t& /*Height*/) override {}
  void CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture) override;
  void CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture, const TRect& SrcRect,
              const TPoint& DstOrigin) override;
  void CopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) override;
  using TkvContextBase::CopyTo;
  // Straight into the texture when the bytes are in its own layout (BGRA for BGRA).
  void UpdateTexture(const Ref<IkvTexture>& Texture, const void* Bits, int32_t Pitch) override;

  // The handle table.
  uint64_t AddResourceHandle(const Ref<IInterface>& Resource);
  void RemoveResourceHandle(uint64_t Resource);
  Ref<IInterface> ResourceHandleToResource(uint64_t Resource);
  // Waits up to TimeToWait milliseconds for the GPU to finish the queued work.
  void FlushD3D9(int64_t TimeToWait);

  Ref<IkvTextureLock> LockTexture(TkvTexture* Texture, const TRect* Rect, TkvTextureLockFlags Flags) override;
  void UnlockTexture(IkvTextureLock* Lock) override;

  // For swap chains and tests.
  void BuildPresentParams(uint64_t Window, TkvPresentParamsEx& Info, bool WantFlipMode, bool WantRetraceCheck);
  // The index of the display (of the screen service) showing Window, or the output
  // rectangle in the fixed marsh mode, with that rectangle; the primary display for no
  // window, 0 without a screen service.
  int32_t GetAdapterOfWindow(uint64_t Window, TRect& Rect);
  // Makes the depth surface (a 16-bit one every target shares) a new one of the larger of
  // each pair of sizes when Force is set or it is smaller than Width x Height; true when a
  // new one was made. Nothing without a device.
  bool ResizeDepthStencilSurfaceIfNeeded(int32_t Width, int32_t Height, bool Force);
  // Its size now (0 x 0 without a device).
  TSize DepthStencilSurfaceSize() const;
  const TkvPresentParamsEx& PresentParamsEx() const { return FPresentParamsEx; }
  TGpuContext* GpuContext() const { return FDirect3DDevice.get(); }
  // Makes this context's GL context current on the calling thread (for drawing); false
  // when it is current on another thread or there is none.
  bool ActivateDevice();
  // Makes a context of the share group current: this one's when it is current here
  // already, else the thread's own.
  bool ActivateAnyDevice();
  // Whether texture-stage draws take the program made for their combination of codes
  // (linked on the painting thread at the combination's first draw and kept with the
  // device) or the general texture-stage program; on by default. Both draw the same
  // pixels; the general one branches on the codes at every pixel.
  void SetSpecialisedStagePrograms(bool Specialised) { FSpecialisedStagePrograms = Specialised; }
  bool SpecialisedStagePrograms() const { return FSpecialisedStagePrograms; }
  // The number of specialised texture-stage programs the device holds (0 without one).
  size_t SpecialisedStageProgramCount() const;
  // A draw of Src's rectangle into Dst at DstOrigin (textures of different storage).
  bool DrawCopy(TkvTextureDX9* Dst, TkvTextureDX9* Src, const TRect& SrcRect, const TPoint& DstOrigin);
  // One draw of quads as the device makes it: the stage textures, the blending, the matrix and
  // the vertices, for a caller that draws the same quads by other means (a benchmark's plain GL
  // baseline) or checks what a paint drew.
  struct TDrawRecord {
    // The GL texture name each sampler of the draw's program reads, in the program's order (0: none).
    std::vector<uint32_t> StageTextures;
    // Whether each holds BGRA bytes in RGBA storage (its programs read it with red and blue swapped).
    std::vector<bool> StageSwizzled;
    // The GL texture drawn into (0: none) and its size.
    uint32_t Target = 0;
    int32_t TargetWidth = 0, TargetHeight = 0;
    bool Blend = false;
    uint32_t SrcRGB = 0, DstRGB = 0, SrcAlpha = 0, DstAlpha = 0;
    // The position matrix the program was given, as the dimensions give their matrices.
    float WorldViewProj[16] = {};
    // Per vertex: x, y, z and the first texture coordinate (0, 0 where the vertices have none).
    std::vector<float> Positions, TexCoords;
  };
  using TDrawObserver = std::function<void(const TDrawRecord&)>;
  // Called on the painting thread for each draw of quads while assigned (costs nothing unset).
  void SetDrawObserver(TDrawObserver Value);

  // Fold-back blit: copies Texture into the render target where the quad of Vertices (one
  // quad, texture coordinates 0 and 1 at its corners) would draw it, when under the current
  // world, view and projection it maps the texels one to one onto whole pixels of the target:
  // unscaled, unturned, not mirrored sideways, inside the target and the view port clip, a
  // texture of the target's storage. Answers false and draws nothing otherwise. The caller
  // answers for the colour: only a draw whose blended result is the texel itself (opaque
  // texels at full opacity, no colour stage) may go this way.
  bool BlitTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* Vertices);
  // Whether BlitTexture copies (on by default) or always answers false; the number of copies
  // it made.
  void SetBlitTextures(bool Blit) { FBlitTextures = Blit; }
  bool BlitTextures() const { return FBlitTextures; }
  uint64_t BlitTextureCount() const { return FBlitTextureCount; }

 protected:
  bool CreateDevice(bool Initial, const Ref<IkvContext>& SharedContext) override;
  void FreeDevice() override;
  bool DeviceResetNeeded() override;
  void ResetDeviceStates() override;
  void RenderTargetChanging() override;
  void RenderTargetChanged() override;
  void PaintLocked() override;
  void PaintUnlocked() override;
  bool BeginSceneLow() override;
  void EndSceneLow() override;
  void ClearLow(TAlphaColor AColor) override;
  void ClearRectLow(TAlphaColor AColor, const TkvVectorRectF& Rect) override;
  void BeginBoostLow() override;
  void EndBoostLow() override;
  bool PresentLow(bool FastPass) override;
  bool BeginFilterPassLow(int32_t Pass) override;
  void EndFilterPassLow() override;
  bool InitShaderLow(const Ref<IkvContextShader>& Shader) override;
  void FinalizeShaderLow(const Ref<IkvContextShader>& Shader) override;
  void SetShaders(const Ref<IkvContextShader>& VertexShader, const Ref<IkvContextShader>& PixelShader) override;
  void CommitFilterVariablesLow() override {}
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, int32_t Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, float Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, bool Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, TAlphaColor Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Texture) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPoint& Value) override;
  void SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPointF& Value) override;
  void SetRenderStateLow(TkvRenderState State, TkvRenderStateValues Value) override;
  void SetSamplerStateLow(TkvSamplerState State, TkvSamplerStateValue Value) override;
  void SetTextureLow(int32_t Stage, const Ref<IkvTexture>& Texture) override;
  void DrawPrimitiveLow(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) override;
  Ref<IkvSwapChain> CreateSwapChainLow(const Ref<IkvContextHandle>& Handle) override;
  Ref<IkvTexture> CreateTextureLow(uint32_t& Width, uint32_t& Height, TPixelFormat& PF, TkvResourceTypes ResourceTypes,
                                   const Ref<IkvTexture>& SharedTexture) override;
  uint32_t GetVertRetraceLow() override { return FPresentParamsEx.VertRetrace; }
  void BeforeDestruction() override;

 public:
  // Device objects of the handle table and the draw state, and the values set for one
  // shader or effect (defined in the .cpp).
  struct TDevice;
  struct TValueStore;

 private:
  friend class TkvSwapChainLinux;
  // The uniform values of the shader or effect addressed by Kind in the current filter.
  TValueStore* CurrentValues(TContextShaderKind Kind);
  void ApplyBlendState();
  bool DeviceCopy(TkvTextureDX9* Dst, TkvTextureDX9* Src, const TRect& SrcRect, const TPoint& DstOrigin);

  std::unique_ptr<TGpuContext> FDirect3DDevice;
  bool FSharedHandleSupport = true;
  TkvPresentParamsEx FPresentParamsEx;
  int32_t FMonitorNum = 0;
  bool FWantFlipMode = false;
  std::unique_ptr<TkvThreadBoost> FThreadBoost;
  uint64_t FLastPresentTime = 0;
  std::vector<Ref<IInterface>> FResourceHandles;
  // Shaders finalised while another thread painted: their slots and programs go at the start
  // of the next paint, under the paint lock, where the handle table and the device's programs
  // are used. Guarded by FRetiredShaderLock.
  std::mutex FRetiredShaderLock;
  std::vector<uint64_t> FRetiredShaderHandles;
  // Drops the programs linked from the shader of handle H and its slot (under the paint lock).
  void FreeShaderHandle(uint64_t H);
  bool FForceNewStencilSurface = false;
  std::atomic<bool> FSpecialisedStagePrograms{true};
  // FDrawObserverLock guards FDrawObserver; FHasDrawObserver lets draws skip the lock.
  std::mutex FDrawObserverLock;
  TDrawObserver FDrawObserver;
  std::atomic<bool> FHasDrawObserver{false};
  // Matrix: the position matrix the draw's program was given (nil: the dimensions'); Sampled:
  // the texture each of its samplers reads.
  void ObserveDraw(TkvVertexBuffer* Vertices, const float* Matrix, const std::vector<const TkvGLTextureStore*>& Sampled);
  // Fold-back blit: the switch and the count of copies made.
  std::atomic<bool> FBlitTextures{true};
  std::atomic<uint64_t> FBlitTextureCount{0};
  // Owned by the thread holding the paint lock, made with the device.
  std::unique_ptr<TDevice> FDevice;
};
