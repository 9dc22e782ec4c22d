// The process's EGL display and its GL 3.3 core contexts, for the GPU back end.
//
// One display per process, opened on first use: on the X11 platform over a connection of
// its own when DISPLAY names a server that answers (window surfaces need it), otherwise on
// Mesa's surfaceless platform (no server at all). Contexts are made current without a
// surface (EGL_KHR_surfaceless_context); the back end draws into framebuffer objects.
//
// Every context is in one share group, rooted in a context the display makes first and
// never makes current: textures, buffers, programs and fences made in one context are
// seen by all. MakeThreadContextCurrent gives the calling thread a context of its own in
// that group (made on first use, destroyed when the thread ends), for threads that create,
// fill or copy textures beside the render thread. Work of one context is seen by another
// only after a fence that the second waits for (TGpuFence).
//
// Graphics resets: where EGL offers robustness (EGL 1.5's robust access, or the same
// through EGL_KHR_create_context or EGL_EXT_create_context_robustness) every context is
// made with it and with the one reset strategy EGL_LOSE_CONTEXT_ON_RESET (contexts of a
// share group must all use the same); Robust() then holds. A context learns of a reset
// from GL's reset status (glGetGraphicsResetStatus or its KHR, ARB or EXT form) or from
// EGL_CONTEXT_LOST on a make-current or a swap, and stays lost: its owner replaces it.
// Where the driver offers no robustness Robust() is false and a reset goes unnoticed.
//
// Failures never throw: TGpuDisplay::Get() is nullptr when EGL has no usable display or
// no GL 3.3 core context (Error() then says why: "no EGL display", "eglInitialize failed:
// EGL_NOT_INITIALIZED", "no GL 3.3 core context: EGL_BAD_MATCH", ...), CreateContext is
// nullptr and MakeCurrent false with the EGL error name in LastEGLError().
//
// No EGL or Xlib header here: the handles are opaque, so this header can sit beside Qt.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGpuDisplay;
class TGpuWindowSurface;

class TGpuContext {
 public:
  ~TGpuContext();
  TGpuContext(const TGpuContext&) = delete;
  TGpuContext& operator=(const TGpuContext&) = delete;
  // Makes this context current on the calling thread without a surface. A context is
  // current on one thread at a time.
  bool MakeCurrent();
  // Makes it current drawing into and reading from Surface's back buffer.
  bool MakeCurrent(TGpuWindowSurface& Surface);
  // Leaves the calling thread without a current context.
  static void ReleaseCurrent();
  // Whether this context is the calling thread's current one.
  bool IsCurrent() const;
  // Whether the calling thread has any context current.
  static bool AnyCurrent();
  void* Handle() const { return FContext; }
  // Shows Surface's back buffer; this context must be current with it. False on failure,
  // and a failure for EGL_CONTEXT_LOST marks the context lost.
  bool SwapBuffers(TGpuWindowSurface& Surface);
  // Whether a graphics reset took this context: marked by EGL_CONTEXT_LOST, else asked of
  // GL's reset status when the context is current on the calling thread (a context current
  // elsewhere answers what it knew). Once lost, always lost. False without robustness.
  bool Lost();

  // GL's reset status of a context (GL_NO_ERROR, GL_GUILTY_CONTEXT_RESET,
  // GL_INNOCENT_CONTEXT_RESET, GL_UNKNOWN_CONTEXT_RESET).
  using TResetStatusRead = std::function<uint32_t(const TGpuContext& Context)>;
  // For tests only: Read answers every context's status read instead of GL (also without
  // robustness), so that a reset can be reported where none can be caused; an empty Read
  // gives the read back to GL.
  static void SetResetStatusReadForTests(TResetStatusRead Read);

 private:
  friend class TGpuDisplay;
  explicit TGpuContext(void* Context) : FContext(Context) {}
  // After a failed EGL call: keeps its error for LastEGLError and marks the context lost
  // when it is EGL_CONTEXT_LOST.
  void NoteEGLFailure();
  void* FContext;
  std::atomic<bool> FLost{false};
};

class TGpuDisplay {
 public:
  // The process's display, opened on first call; nullptr when there is none (Error()).
  static TGpuDisplay* Get();
  // Why Get() returned nullptr; empty when it did not.
  static std::string Error();

  // The EGL display and, on the X11 platform, the Xlib Display* it runs on (else nullptr).
  void* Handle() const { return FDisplay; }
  void* XDisplay() const { return FXDisplay; }
  bool Surfaceless() const { return FXDisplay == nullptr; }
  // GL_RENDERER of the share group's contexts ("llvmpipe (LLVM 15.0.6, 256 bits)").
  const std::string& Renderer() const { return FRenderer; }
  // Whether the contexts are robust: made to lose themselves on a graphics reset, with
  // GL's reset status to tell of it.
  bool Robust() const { return FResetStatus != nullptr; }

  // A new context in the share group; nullptr on failure (LastEGLError()).
  std::unique_ptr<TGpuContext> CreateContext();
  // Makes the calling thread's own shared context current, making it on first use.
  bool MakeThreadContextCurrent();
  // A surface on the X11 window XWindow (of any connection to the display's server),
  // with a config of the window's visual; nullptr on the surfaceless platform or when
  // EGL refuses the window (LastEGLError()).
  std::unique_ptr<TGpuWindowSurface> CreateWindowSurface(unsigned long XWindow);

  // The name of the calling thread's last EGL error ("EGL_BAD_MATCH").
  static std::string LastEGLError();
  // Its code (eglGetError), which the call clears.
  static int32_t LastEGLErrorCode();
  static std::string EGLErrorName(int32_t Code);

 private:
  TGpuDisplay() = default;
  friend class TGpuContext;
  bool Open(std::string& Error);
  // The first attribute list, the robust ones first, that gives a GL 3.3 core context; it
  // becomes the list of every context of the group.
  void* CreateRootContext(int32_t EGLVersion);
  void* CreateRawContext();
  // With the probe context current: GL's reset status read when the context loses itself
  // on a reset (nullptr otherwise).
  static void* FindResetStatusRead();

  void* FDisplay = nullptr;
  std::vector<int32_t> FContextAttribs;
  // GL's reset status read (a GLenum (*)()), nullptr without robustness.
  void* FResetStatus = nullptr;
  void* FXDisplay = nullptr;
  void* FConfig = nullptr;
  void* FRoot = nullptr;
  std::string FRenderer;
};

// An EGL window surface: a back buffer the size of its X11 window, shown by SwapBuffers
// (one blocking swap). Destroyed with the object; it must not be current then.
class TGpuWindowSurface {
 public:
  ~TGpuWindowSurface();
  TGpuWindowSurface(const TGpuWindowSurface&) = delete;
  TGpuWindowSurface& operator=(const TGpuWindowSurface&) = delete;
  // Shows the back buffer; the surface must be current on the calling thread (a context's
  // SwapBuffers also notices a lost context).
  bool SwapBuffers();
  // The back buffer's size as EGL sees it now (it follows the window).
  int Width() const;
  int Height() const;
  void* Handle() const { return FSurface; }

 private:
  friend class TGpuDisplay;
  explicit TGpuWindowSurface(void* Surface) : FSurface(Surface) {}
  void* FSurface;
};

// A fence in the current context's command stream. Insert() places it (and flushes, so
// another context can wait for it); ClientWait() blocks the calling thread until the GPU
// passed it, up to TimeoutNs; ServerWait() makes the current context's later commands wait
// for it without blocking the thread. Movable, deleted with any context of the group.
class TGpuFence {
 public:
  TGpuFence() = default;
  TGpuFence(TGpuFence&& Other) noexcept;
  TGpuFence& operator=(TGpuFence&& Other) noexcept;
  TGpuFence(const TGpuFence&) = delete;
  TGpuFence& operator=(const TGpuFence&) = delete;
  ~TGpuFence();

  // Flush: the commands before it are flushed, so that another context may wait for it; a
  // fence left unflushed is for this context's own waits until its next flush.
  static TGpuFence Insert(bool Flush = true);
  bool Valid() const { return FSync != nullptr; }
  // True when the fence was passed within the time; false on time-out or error.
  bool ClientWait(uint64_t TimeoutNs = 5'000'000'000ull) const;
  void ServerWait() const;

 private:
  void Reset();
  void* FSync = nullptr;
};
