/*
 * Opens one EGL display for the process, on X11 when it can and surfaceless otherwise, and hands
 * out OpenGL contexts that share objects through a root context which is never made current here.
 * The first TGpuDisplay::Get() does the opening: it picks a config, finds the attribute list the
 * driver accepts, then loads GL through a short-lived probe context. Contexts and window surfaces
 * reach EGL through that display, so their calls fail or do nothing when it did not open. Failed
 * calls on a context leave their EGL error in a thread-local slot for LastEGLErrorCode, and a loss
 * seen once stays recorded in the context. Fences order work between contexts of the group.
 */
#include "GPU.Display.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GPU.GL.h"
#include "OS.X11.h"

namespace {

// Matches whole names in a space-separated list. A bare strstr would find EGL_KHR_create_context
// inside EGL_KHR_create_context_no_error; here the '_' after the match fails EndOk and the search
// goes on behind it. A null list has no extensions.
bool HasExtension(const char* List, const char* Name) {
  if (!List) return false;
  const size_t N = std::strlen(Name);
  for (const char* p = List; (p = std::strstr(p, Name)) != nullptr; p += N) {
    const bool StartOk = p == List || p[-1] == ' ';
    const bool EndOk = p[N] == '\0' || p[N] == ' ';
    if (StartOk && EndOk) return true;
  }
  return false;
}

// The calling thread's own context of the share group; destroyed when the thread ends.
struct TThreadContext {
  std::unique_ptr<TGpuContext> Context;
  ~TThreadContext() {
    if (!Context) return;
    // Released and destroyed before eglReleaseThread, which drops the thread's EGL state and so
    // has to come last.
    if (eglGetCurrentContext() == static_cast<EGLContext>(Context->Handle())) TGpuContext::ReleaseCurrent();
    Context.reset();
    eglReleaseThread();
  }
};
thread_local TThreadContext GThreadContext;

// Why the display did not open; written once, before Get() first returns.
std::string& OpenError() {
  // Allocated and never deleted, so the text can still be read while static objects are being
  // destroyed.
  static std::string* E = new std::string;
  return *E;
}

// An EGL error read off the thread's EGL state by a failed call that looked at it, kept
// for the caller's LastEGLError.
thread_local EGLint GPendingEGLError = EGL_SUCCESS;

// The tests' replacement of the reset status read. Set tells, without the lock, whether
// there is one; Lock guards Read.
struct TResetStatusHook {
  std::atomic<bool> Set{false};
  std::mutex Lock;
  TGpuContext::TResetStatusRead Read;
};
// The hook is created on first use and never deleted, so a thread that is still running at exit
// can ask Lost() without touching a destroyed mutex.
TResetStatusHook& ResetStatusHook() {
  static TResetStatusHook* H = new TResetStatusHook;
  return *H;
}

// The attribute lists a context is asked for, robust ones first: EGL 1.5's, the
// EGL_KHR_create_context and EGL_EXT_create_context_robustness forms, then a plain one.
std::vector<std::vector<EGLint>> ContextAttribCandidates(int32_t EGLVersion, const char* Exts) {
  // GL 3.3 core is the floor for each candidate; the lists differ only in how they ask for
  // robustness.
  const std::vector<EGLint> Core = {EGL_CONTEXT_MAJOR_VERSION,       3,
                                    EGL_CONTEXT_MINOR_VERSION,       3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
  auto With = [&Core](std::initializer_list<EGLint> More) {
    std::vector<EGLint> L = Core;
    L.insert(L.end(), More);
    L.push_back(EGL_NONE);
    return L;
  };
  std::vector<std::vector<EGLint>> R;
  // The version is major * 10 + minor, so EGL 1.5 arrives as 15 and EGL 1.4 as 14, which has to
  // rely on the extension forms below.
  if (EGLVersion >= 15)
    R.push_back(With({EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                      EGL_LOSE_CONTEXT_ON_RESET}));
  if (HasExtension(Exts, "EGL_KHR_create_context"))
    R.push_back(With({EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_ROBUST_ACCESS_BIT_KHR,
                      EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_KHR, EGL_LOSE_CONTEXT_ON_RESET_KHR}));
  if (HasExtension(Exts, "EGL_EXT_create_context_robustness"))
    R.push_back(With({EGL_CONTEXT_OPENGL_ROBUST_ACCESS_EXT, EGL_TRUE,
                      EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT, EGL_LOSE_CONTEXT_ON_RESET_EXT}));
  // Last, so that a driver that refuses the robust forms still gets a context, though one that may
  // not report resets.
  R.push_back(With({}));
  return R;
}

}  // namespace

// Does nothing when the display did not open. Otherwise only the calling thread's binding can be
// released here: a context current on another thread is merely marked for deletion by EGL until
// that thread lets it go.
TGpuContext::~TGpuContext() {
  TGpuDisplay* D = TGpuDisplay::Get();
  if (!D || !FContext) return;
  EGLDisplay Dpy = static_cast<EGLDisplay>(D->Handle());
  // EGL keeps a context that is still current alive until it is released; release it
  // when it is ours, so its objects go now.
  if (eglGetCurrentContext() == static_cast<EGLContext>(FContext)) ReleaseCurrent();
  eglDestroyContext(Dpy, static_cast<EGLContext>(FContext));
}

// eglGetError resets the thread's error as it reads it, so the code is saved for LastEGLErrorCode;
// a later eglGetError would no longer see it. Must run right after the failed call, before another
// EGL call replaces the error.
void TGpuContext::NoteEGLFailure() {
  GPendingEGLError = eglGetError();
  if (GPendingEGLError == EGL_CONTEXT_LOST) FLost.store(true);
}

bool TGpuContext::MakeCurrent() {
  TGpuDisplay* D = TGpuDisplay::Get();
  if (!D) return false;
  // Clears what an earlier failure left, so that a later LastEGLErrorCode does not report it for
  // this call.
  GPendingEGLError = EGL_SUCCESS;
  // The bound API is per-thread state and starts as OpenGL ES, so it is set on each call; a thread
  // may be here for the first time.
  eglBindAPI(EGL_OPENGL_API);
  if (eglMakeCurrent(static_cast<EGLDisplay>(D->Handle()), EGL_NO_SURFACE, EGL_NO_SURFACE,
                     static_cast<EGLContext>(FContext)) == EGL_TRUE)
    return true;
  NoteEGLFailure();
  return false;
}

bool TGpuContext::MakeCurrent(TGpuWindowSurface& Surface) {
  TGpuDisplay* D = TGpuDisplay::Get();
  if (!D) return false;
  GPendingEGLError = EGL_SUCCESS;
  eglBindAPI(EGL_OPENGL_API);
  EGLSurface S = static_cast<EGLSurface>(Surface.Handle());
  if (eglMakeCurrent(static_cast<EGLDisplay>(D->Handle()), S, S, static_cast<EGLContext>(FContext)) != EGL_TRUE) {
    NoteEGLFailure();
    return false;
  }
  // A context first made current without a surface starts with no draw or read buffer in
  // its default framebuffer; a window's is its back buffer.
  const TGpuGL& gl = GL();
  // Draw and read buffers belong to the bound framebuffer, so framebuffer 0 has to be bound to set
  // them. The caller's draw and read bindings are saved separately, as they may differ, and put
  // back afterwards.
  GLint Draw = 0, Read = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &Draw);
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &Read);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DrawBuffer(GL_BACK);
  gl.ReadBuffer(GL_BACK);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(Draw));
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(Read));
  return true;
}

bool TGpuContext::SwapBuffers(TGpuWindowSurface& Surface) {
  GPendingEGLError = EGL_SUCCESS;
  if (Surface.SwapBuffers()) return true;
  NoteEGLFailure();
  return false;
}

// False means only that no loss is known. GL answers for the context current on this thread, so
// one that is not current is not asked and reports just what was recorded before. Once set, FLost
// is never cleared: a lost context has to be replaced.
bool TGpuContext::Lost() {
  if (FLost.load()) return true;
  if (!IsCurrent()) return false;
  GLenum Reported = GL_NO_ERROR;
  TResetStatusHook& H = ResetStatusHook();
  if (H.Set.load()) {
    std::lock_guard<std::mutex> G(H.Lock);
    // The hook may have been removed between the Set check and taking the lock; Read is then empty
    // and the status stays GL_NO_ERROR. Read runs with the lock held, so it must not call
    // SetResetStatusReadForTests.
    if (H.Read) Reported = H.Read(*this);
  } else if (TGpuDisplay* D = TGpuDisplay::Get(); D && D->FResetStatus) {
    Reported = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(D->FResetStatus)();
  }
  // Any status but GL_NO_ERROR, the reset still going on or over, ends the context.
  if (Reported != GL_NO_ERROR) FLost.store(true);
  return FLost.load();
}

// An empty Read removes the hook, and Lost() goes back to asking the driver. Taking the lock also
// waits for a read in progress to finish.
void TGpuContext::SetResetStatusReadForTests(TResetStatusRead Read) {
  TResetStatusHook& H = ResetStatusHook();
  std::lock_guard<std::mutex> G(H.Lock);
  H.Set.store(bool(Read));
  H.Read = std::move(Read);
}

bool TGpuContext::IsCurrent() const { return eglGetCurrentContext() == static_cast<EGLContext>(FContext); }

bool TGpuContext::AnyCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

// Uses the display of the current context rather than Get(), so it works for whatever context is
// current and does nothing when there is none.
void TGpuContext::ReleaseCurrent() {
  EGLDisplay Dpy = eglGetCurrentDisplay();
  if (Dpy == EGL_NO_DISPLAY) return;
  eglMakeCurrent(Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

TGpuDisplay* TGpuDisplay::Get() {
  // Never destroyed: drivers keep threads of their own that may still run while the
  // process's static objects go, and the process ends soon after anyway.
  static TGpuDisplay* Instance = [] {
    // Runs once, under the lock C++ puts around a static's initialisation, so threads that come at
    // the same time wait for the result. A failure is kept too: later calls return null without
    // trying again.
    auto* D = new TGpuDisplay;
    if (D->Open(OpenError())) return D;
    delete D;
    return static_cast<TGpuDisplay*>(nullptr);
  }();
  return Instance;
}

// Get() comes first so that the text is final; it is empty when the display opened.
std::string TGpuDisplay::Error() {
  Get();
  return OpenError();
}

// Builds up in a fixed order: display, config, root context, then GL's entry points, each step
// using the fields set before it. On failure it fills Error and returns false, and Get() discards
// the object.
bool TGpuDisplay::Open(std::string& Error) {
  const char* ClientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  EGLDisplay Dpy = EGL_NO_DISPLAY;
  EGLint Major = 0, Minor = 0;
  const char* Name = std::getenv("DISPLAY");
  if (Name && *Name && HasExtension(ClientExts, "EGL_KHR_platform_x11")) {
    // Xlib has to be told about threads before the connection is opened, since contexts may be
    // used from several.
    XInitThreads();
    if (Display* X = XOpenDisplay(nullptr)) {
      Dpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, X, nullptr);
      if (Dpy != EGL_NO_DISPLAY && eglInitialize(Dpy, &Major, &Minor) == EGL_TRUE) {
        // Kept open for as long as the display lives, because EGL goes on talking to the X server
        // through this connection.
        FXDisplay = X;
      } else {
        // Puts the variable back to its "nothing yet" value, so that an X server EGL cannot use
        // leads to the surfaceless attempt below instead of an error.
        Dpy = EGL_NO_DISPLAY;
        XCloseDisplay(X);
      }
    }
  }
  if (Dpy == EGL_NO_DISPLAY) {
    if (!HasExtension(ClientExts, "EGL_MESA_platform_surfaceless")) {
      Error = "no EGL display";
      return false;
    }
    Dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (Dpy == EGL_NO_DISPLAY) {
      Error = "no EGL display";
      return false;
    }
    if (eglInitialize(Dpy, &Major, &Minor) != EGL_TRUE) {
      Error = "eglInitialize failed: " + LastEGLError();
      return false;
    }
  }
  FDisplay = Dpy;
  const char* Exts = eglQueryString(Dpy, EGL_EXTENSIONS);
  // Needed because contexts are made current with EGL_NO_SURFACE throughout, the probe below
  // included.
  if (!HasExtension(Exts, "EGL_KHR_surfaceless_context")) {
    Error = "no surfaceless contexts on this EGL display";
    return false;
  }
  if (HasExtension(Exts, "EGL_KHR_no_config_context")) {
    // Contexts made without a config can work with a surface of a different one, so
    // CreateWindowSurface is free to choose by the window's visual.
    FConfig = EGL_NO_CONFIG_KHR;
  } else {
    // One config then serves contexts and windows alike. On a surfaceless display the surface type
    // is given as 0, which matches anything; leaving it out would not do, as EGL's default asks
    // for window support.
    const EGLint Attribs[] = {EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT,
                              EGL_SURFACE_TYPE,
                              Surfaceless() ? 0 : EGL_WINDOW_BIT,
                              EGL_NONE};
    EGLConfig Config = nullptr;
    EGLint Count = 0;
    if (eglChooseConfig(Dpy, Attribs, &Config, 1, &Count) != EGL_TRUE || Count < 1) {
      Error = "no EGL config for GL: " + LastEGLError();
      return false;
    }
    FConfig = Config;
  }
  FRoot = CreateRootContext(Major * 10 + Minor);
  if (!FRoot) {
    Error = "no GL 3.3 core context: " + LastEGLError();
    return false;
  }
  // A context of the group, current for a moment on this thread, to load the entry points
  // and name the renderer.
  EGLContext Probe = static_cast<EGLContext>(CreateRawContext());
  // The caller's thread may already have a context of its own current, from other code; it is
  // noted here to be made current again after the probe.
  EGLDisplay PrevDpy = eglGetCurrentDisplay();
  EGLContext PrevCtx = eglGetCurrentContext();
  if (!Probe || eglMakeCurrent(Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, Probe) != EGL_TRUE) {
    // The error text is taken before eglDestroyContext, which would overwrite the thread's EGL
    // error.
    Error = "no GL 3.3 core context: " + LastEGLError();
    if (Probe) eglDestroyContext(Dpy, Probe);
    return false;
  }
  std::string LoadError;
  // Loading, GetString and the reset status lookup all need a current context, so they sit between
  // making the probe current and letting it go.
  const bool Loaded = GLLoad(&LoadError);
  if (Loaded) {
    const GLubyte* R = GL().GetString(GL_RENDERER);
    // Copied into a string, since the probe the text came from is destroyed below.
    FRenderer = R ? reinterpret_cast<const char*>(R) : "";
    FResetStatus = FindResetStatusRead();
  }
  if (PrevCtx != EGL_NO_CONTEXT)
    eglMakeCurrent(PrevDpy, EGL_NO_SURFACE, EGL_NO_SURFACE, PrevCtx);
  else
    eglMakeCurrent(Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // The probe is no longer current at this point, so it goes at once. The entry points it loaded
  // serve the other contexts of the group.
  eglDestroyContext(Dpy, Probe);
  if (!Loaded) {
    Error = LoadError;
    return false;
  }
  return true;
}

// Tries the candidates in order and leaves the one that worked in FContextAttribs, so that later
// contexts are created with the same attributes as the root they share with.
void* TGpuDisplay::CreateRootContext(int32_t EGLVersion) {
  const char* Exts = eglQueryString(static_cast<EGLDisplay>(FDisplay), EGL_EXTENSIONS);
  for (std::vector<EGLint>& Attribs : ContextAttribCandidates(EGLVersion, Exts)) {
    FContextAttribs.assign(Attribs.begin(), Attribs.end());
    if (void* C = CreateRawContext()) return C;
  }
  return nullptr;
}

void* TGpuDisplay::CreateRawContext() {
  eglBindAPI(EGL_OPENGL_API);
  // FRoot is still null while the root itself is being made, so the root shares with nothing and
  // each later context shares with it.
  EGLContext Share = FRoot ? static_cast<EGLContext>(FRoot) : EGL_NO_CONTEXT;
  EGLContext C = eglCreateContext(static_cast<EGLDisplay>(FDisplay), static_cast<EGLConfig>(FConfig), Share,
                                  FContextAttribs.data());
  return C == EGL_NO_CONTEXT ? nullptr : C;
}

// Returns null when resets cannot be observed; Lost() then relies on EGL_CONTEXT_LOST from failed
// EGL calls alone. Needs a current context.
void* TGpuDisplay::FindResetStatusRead() {
  const TGpuGL& gl = GL();
  // Only a context that loses itself on a reset says so; without the strategy (or without
  // robustness in GL, which then answers GL_INVALID_ENUM) the status never changes.
  GLint Strategy = 0;
  gl.GetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &Strategy);
  // Drains the error an unknown enum leaves behind, so that it is not blamed on a later call. The
  // bound of 8 keeps the loop finite should errors keep coming.
  for (int I = 0; I < 8 && gl.GetError() != GL_NO_ERROR; ++I) {
  }
  if (GLenum(Strategy) != GL_LOSE_CONTEXT_ON_RESET) return nullptr;
  GLint Major = 0, Minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &Major);
  gl.GetIntegerv(GL_MINOR_VERSION, &Minor);
  // The function is core from GL 4.5 (4 * 10 + 5 = 45) and has no suffix there; older versions
  // have it only through an extension.
  if (Major * 10 + Minor >= 45) return reinterpret_cast<void*>(eglGetProcAddress("glGetGraphicsResetStatus"));
  auto GetStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(eglGetProcAddress("glGetStringi"));
  GLint Count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &Count);
  auto HasGLExtension = [&](const char* Name) {
    for (GLint I = 0; GetStringi && I < Count; ++I) {
      const GLubyte* E = GetStringi(GL_EXTENSIONS, GLuint(I));
      if (E && std::strcmp(reinterpret_cast<const char*>(E), Name) == 0) return true;
    }
    return false;
  };
  for (const char* Ext : {"GL_KHR_robustness", "GL_ARB_robustness", "GL_EXT_robustness"})
    if (HasGLExtension(Ext)) {
      // For example, "GL_KHR_robustness" gives "KHR" and so the name glGetGraphicsResetStatusKHR.
      const std::string Suffix = std::string(Ext).substr(3, 3);  // KHR, ARB, EXT
      return reinterpret_cast<void*>(eglGetProcAddress(("glGetGraphicsResetStatus" + Suffix).c_str()));
    }
  return nullptr;
}

// The context comes back not yet current, and the caller owns it; null means EGL refused, with the
// reason still in LastEGLError.
std::unique_ptr<TGpuContext> TGpuDisplay::CreateContext() {
  void* C = CreateRawContext();
  if (!C) return nullptr;
  return std::unique_ptr<TGpuContext>(new TGpuContext(C));
}

// Gives the thread its context on first use and replaces it after a reset. A failure for another
// reason returns false and keeps the context, so a later call can try it again. Objects belonging
// to a lost context are not carried over to the new one.
bool TGpuDisplay::MakeThreadContextCurrent() {
  if (GThreadContext.Context) {
    if (GThreadContext.Context->MakeCurrent() && !GThreadContext.Context->Lost()) return true;
    if (!GThreadContext.Context->Lost()) return false;
    // A reset took it: the thread gets a new one (made before the lost one goes).
  }
  std::unique_ptr<TGpuContext> Fresh = CreateContext();
  if (!Fresh) return false;
  // The assignment destroys the lost context, which releases it if it is still current; only then
  // is the new one made current.
  GThreadContext.Context = std::move(Fresh);
  return GThreadContext.Context->MakeCurrent();
}

std::unique_ptr<TGpuWindowSurface> TGpuDisplay::CreateWindowSurface(unsigned long XWindow) {
  // Without an X connection there are no windows, and 0 is X's "no window".
  if (Surfaceless() || XWindow == 0) return nullptr;
  EGLDisplay Dpy = static_cast<EGLDisplay>(FDisplay);
  EGLConfig Config = static_cast<EGLConfig>(FConfig);
  if (Config == EGL_NO_CONFIG_KHR) {
    // The config whose native visual is the window's, else the first that can draw into
    // a window.
    // Asked on the system's own connection, whose errors are trapped: a window id that is
    // gone must not end the process.
    const VisualID Visual = VisualID(osx11::WindowVisualId(XWindow));
    if (Visual == 0) return nullptr;
    const EGLint Wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    EGLint Count = 0;
    // With no output array this call only counts the matches; the second one fills an array of
    // that size.
    if (eglChooseConfig(Dpy, Wanted, nullptr, 0, &Count) != EGL_TRUE || Count < 1) return nullptr;
    std::vector<EGLConfig> Configs(static_cast<size_t>(Count));
    eglChooseConfig(Dpy, Wanted, Configs.data(), Count, &Count);
    Config = Configs[0];
    for (EGLConfig C : Configs) {
      EGLint Id = 0;
      // Compared because an X window accepts only a surface whose config has its own visual. When
      // nothing matches, Configs[0] stays chosen and creating the surface decides.
      if (eglGetConfigAttrib(Dpy, C, EGL_NATIVE_VISUAL_ID, &Id) == EGL_TRUE && VisualID(Id) == Visual) {
        Config = C;
        break;
      }
    }
  }
  // The X11 platform takes a pointer to the Window.
  Window Native = XWindow;
  EGLSurface S = eglCreatePlatformWindowSurface(Dpy, Config, &Native, nullptr);
  if (S == EGL_NO_SURFACE) return nullptr;
  return std::unique_ptr<TGpuWindowSurface>(new TGpuWindowSurface(S));
}

// A surface still current on some thread is only marked here; EGL frees it once it is no longer
// current.
TGpuWindowSurface::~TGpuWindowSurface() {
  if (TGpuDisplay* D = TGpuDisplay::Get()) eglDestroySurface(static_cast<EGLDisplay>(D->Handle()), FSurface);
}

// Leaves a failure in EGL's own error state. TGpuContext::SwapBuffers wraps this to save the error
// and notice a lost context.
bool TGpuWindowSurface::SwapBuffers() {
  TGpuDisplay* D = TGpuDisplay::Get();
  return D && eglSwapBuffers(static_cast<EGLDisplay>(D->Handle()), FSurface) == EGL_TRUE;
}

// Asked of EGL each time, so it follows the window's resizing; 0 when there is no display or the
// query fails.
int TGpuWindowSurface::Width() const {
  EGLint V = 0;
  if (TGpuDisplay* D = TGpuDisplay::Get())
    eglQuerySurface(static_cast<EGLDisplay>(D->Handle()), FSurface, EGL_WIDTH, &V);
  return V;
}

int TGpuWindowSurface::Height() const {
  EGLint V = 0;
  if (TGpuDisplay* D = TGpuDisplay::Get())
    eglQuerySurface(static_cast<EGLDisplay>(D->Handle()), FSurface, EGL_HEIGHT, &V);
  return V;
}

// A saved error is handed out once and comes before EGL's own state. After a swap that failed with
// EGL_BAD_SURFACE, the first call returns that code and the next one returns whatever eglGetError
// says.
int32_t TGpuDisplay::LastEGLErrorCode() {
  if (GPendingEGLError != EGL_SUCCESS) return std::exchange(GPendingEGLError, EGL_SUCCESS);
  return eglGetError();
}

std::string TGpuDisplay::LastEGLError() { return EGLErrorName(LastEGLErrorCode()); }

std::string TGpuDisplay::EGLErrorName(int32_t Code) {
  switch (Code) {
// #E takes the argument before it is expanded, so the text is the constant's name and not its
// number.
#define LMR_EGL_ERROR(E) \
  case E: return #E;
    LMR_EGL_ERROR(EGL_SUCCESS)
    LMR_EGL_ERROR(EGL_NOT_INITIALIZED)
    LMR_EGL_ERROR(EGL_BAD_ACCESS)
    LMR_EGL_ERROR(EGL_BAD_ALLOC)
    LMR_EGL_ERROR(EGL_BAD_ATTRIBUTE)
    LMR_EGL_ERROR(EGL_BAD_CONFIG)
    LMR_EGL_ERROR(EGL_BAD_CONTEXT)
    LMR_EGL_ERROR(EGL_BAD_CURRENT_SURFACE)
    LMR_EGL_ERROR(EGL_BAD_DISPLAY)
    LMR_EGL_ERROR(EGL_BAD_MATCH)
    LMR_EGL_ERROR(EGL_BAD_NATIVE_PIXMAP)
    LMR_EGL_ERROR(EGL_BAD_NATIVE_WINDOW)
    LMR_EGL_ERROR(EGL_BAD_PARAMETER)
    LMR_EGL_ERROR(EGL_BAD_SURFACE)
    LMR_EGL_ERROR(EGL_CONTEXT_LOST)
#undef LMR_EGL_ERROR
    default: break;
  }
  // Pads to four hex digits: code 0x2A becomes "EGL error 0x002A". The longest result, with eight
  // digits, fits the buffer.
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "EGL error 0x%04X", static_cast<unsigned>(Code));
  return Buf;
}

TGpuFence::TGpuFence(TGpuFence&& Other) noexcept : FSync(std::exchange(Other.FSync, nullptr)) {}

// The fence held so far is deleted first; the self-check keeps a move onto itself from deleting
// the very sync it should keep.
TGpuFence& TGpuFence::operator=(TGpuFence&& Other) noexcept {
  if (this != &Other) {
    Reset();
    FSync = std::exchange(Other.FSync, nullptr);
  }
  return *this;
}

TGpuFence::~TGpuFence() { Reset(); }

// Deleting is a GL call, so a context of the share group has to be current when a fence that still
// holds a sync is reset, assigned over or destroyed. An empty or moved-from fence makes no GL
// call.
void TGpuFence::Reset() {
  if (FSync) GL().DeleteSync(static_cast<GLsync>(FSync));
  FSync = nullptr;
}

// Marks the point after the commands issued so far in the current context. Pass Flush when another
// context will wait: the flush bit in ClientWait covers only the waiting context's own commands.
TGpuFence TGpuFence::Insert(bool Flush) {
  TGpuFence F;
  F.FSync = GL().FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Another context waits only for what has been flushed.
  if (Flush) GL().Flush();
  return F;
}

// Blocks the calling thread for at most TimeoutNs; 0 just polls. False covers an empty fence, a
// timeout and a failed wait alike, so it does not prove that the work is still running.
bool TGpuFence::ClientWait(uint64_t TimeoutNs) const {
  if (!FSync) return false;
  const GLenum R = GL().ClientWaitSync(static_cast<GLsync>(FSync), GL_SYNC_FLUSH_COMMANDS_BIT, TimeoutNs);
  return R == GL_ALREADY_SIGNALED || R == GL_CONDITION_SATISFIED;
}

// Returns at once: the current context's later commands wait on the GL server, not this thread. GL
// accepts only 0 and GL_TIMEOUT_IGNORED for the last two arguments. An empty fence orders nothing.
void TGpuFence::ServerWait() const {
  if (FSync) GL().WaitSync(static_cast<GLsync>(FSync), 0, GL_TIMEOUT_IGNORED);
}
