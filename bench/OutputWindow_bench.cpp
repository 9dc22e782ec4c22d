// Two halves on an Xvfb of the program's own (3840 × 1080, xcb, GL on llvmpipe).
//
// The present: a 1080p output window on the left display of two side by side (the class
// library's display fake), its renderer's context clearing a frame and presenting it into the
// window; beside it, on the right display, the raw road: a window of the same size, a
// framebuffer cleared, blitted flipped into the window's back buffer and eglSwapBuffers
// (target: within 1.1 ×). The two sides take turns round by round, both windows in view.
//
// A preview's frame by the copy path: the back end renders a 640 × 360 frame into a host
// that paints through the class library's canvas, presents it, and the host's paint draws it
// with the QPainter canvas into a bitmap; beside it the raw road: the same clear in raw GL,
// glReadPixels into a QImage and QPainter's drawImage into an image of the same size
// (target: within 1.2 ×). The class library's fake platform services give the host its form
// and control.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchQtLoop.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.Linux.h"
#include "FMX.Platform.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "System.Thread.h"
#include "TestXvfb.h"
// After Qt: Xlib's macros (None, Status) clash with their names, and its Screen and Time
// types would hide the class library's Screen() and Time().
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Time
#undef Screen

namespace {

constexpr int W = 640, H = 360;

std::map<std::string, std::vector<double>>& Figures() {
  static std::map<std::string, std::vector<double>> F;
  return F;
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t M = V.size() / 2;
  return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

template <typename F>
void Timed(benchmark::State& State, const char* Name, F&& Work) {
  double Total = 0;
  int64_t N = 0;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    Work();
    Total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    ++N;
  }
  if (N > 0) Figures()[Name].push_back(Total / double(N));
}

// ---------------------------------------------------------------------------
// The present into a 1080p output window
// ---------------------------------------------------------------------------

constexpr int OW = 1920, OH = 1080;
constexpr int PresentRounds = 9, PresentFrames = 20;

struct TPresentFigures {
  double Output = 0, Raw = 0;  // median milliseconds per frame of the rounds
  double OutputBest = 0, RawBest = 0;
  std::string Error;  // why the half did not run or its pictures were wrong
};

uint32_t FrameColour(uint32_t Frame) { return 0xFF000000u | (Frame & 0xFF) << 8 | 0x40; }

// The colour the server shows at the middle of Win, as 0xFFRRGGBB (0 when it cannot be read).
uint32_t ShownColour(Display* Dpy, ::Window Win) {
  XSync(Dpy, False);
  XImage* I = XGetImage(Dpy, Win, OW / 2, OH / 2, 1, 1, AllPlanes, ZPixmap);
  if (!I) return 0;
  const uint32_t V = uint32_t(XGetPixel(I, 0, 0)) | 0xFF000000u;
  XDestroyImage(I);
  return V;
}

bool Viewable(Display* Dpy, ::Window Win) {
  XWindowAttributes A{};
  return XGetWindowAttributes(Dpy, Win, &A) && A.map_state == IsViewable;
}

// The raw road: a window of the output's size on the right display, a context of its own with
// a framebuffer of that size.
struct TRawPresent {
  Display* Dpy = nullptr;
  ::Window Win = 0;
  std::unique_ptr<TGpuContext> Ctx;
  std::unique_ptr<TGpuWindowSurface> Surface;
  TGpuGLTexture Tex;
  TGpuGLFramebuffer Fbo;

  bool Open(std::string& Error) {
    Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return Error = "no X connection", false;
    XSetWindowAttributes A{};
    A.override_redirect = True;
    A.background_pixel = 0;
    Win = XCreateWindow(Dpy, DefaultRootWindow(Dpy), OW, 0, OW, OH, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect | CWBackPixel, &A);
    XMapWindow(Dpy, Win);
    XSync(Dpy, False);
    if (!lmrbench::RunUntil([&] { return Viewable(Dpy, Win); })) return Error = "the raw window did not map", false;
    Surface = TGpuDisplay::Get()->CreateWindowSurface(Win);
    Ctx = TGpuDisplay::Get()->CreateContext();
    if (!Surface || !Ctx || !Ctx->MakeCurrent(*Surface))
      return Error = "no raw surface: " + TGpuDisplay::LastEGLError(), false;
    Tex = GLCreateTexture(OW, OH);
    Fbo = GLCreateTextureFramebuffer(Tex.Name());
    TGpuContext::ReleaseCurrent();
    return true;
  }
  // A round's frames share one make-current, as a program of its own would keep it.
  void BeginRound() { Ctx->MakeCurrent(*Surface); }
  void Frame(uint32_t Colour) {
    const TGpuGL& gl = GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    gl.Viewport(0, 0, OW, OH);
    gl.ClearColor(float((Colour >> 16) & 0xFF) / 255.0f, float((Colour >> 8) & 0xFF) / 255.0f,
                  float(Colour & 0xFF) / 255.0f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, OW, OH, 0, OH, OW, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    Surface->SwapBuffers();
  }
  void EndRound() { TGpuContext::ReleaseCurrent(); }
  ~TRawPresent() {
    if (Ctx && Surface && Ctx->MakeCurrent(*Surface)) {
      Fbo = TGpuGLFramebuffer();
      Tex = TGpuGLTexture();
    }
    TGpuContext::ReleaseCurrent();
    Surface.reset();
    Ctx.reset();
    if (Dpy) {
      if (Win) XDestroyWindow(Dpy, Win);
      XCloseDisplay(Dpy);
    }
  }
};

// Qt's and the class library's queued work, for Ms milliseconds.
void Settle(int Ms) {
  QElapsedTimer T;
  T.start();
  while (T.elapsed() < Ms) {
    CheckSynchronize(0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

TPresentFigures PresentHalf() {
  TPresentFigures F;
  TPlatformLinux Host;
  RegisterLMOutputWindowClasses();
  // Two displays on the one wide screen: the output on the left one.
  Ref<TFakeMultiDisplayService> Displays(new TFakeMultiDisplayService());
  Displays->AddDisplay(TRectF(0, 0, OW, OH), 1);
  Displays->AddDisplay(TRectF(OW, 0, 2 * OW, OH), 1);
  TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
  TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(Displays);
  {
    // As the main window makes one: tag, caption, monitor, Init, hidden, then shown.
    std::unique_ptr<TForm_LiveOutput> O(TForm_LiveOutput::CreateWithTag(nullptr, 1));
    O->SetCaption(u"Live Output");
    O->SetOutputMonitor(1);
    O->SetDisplayMode(dmLive);
    O->Init(dtMain, nullptr);
    O->WantHide();
    O->WantShow();
    TkvPresentationWin* PW = O->Frame_LiveOutput ? O->Frame_LiveOutput->PresentationWin() : nullptr;
    TkvPresentationsRenderer* R = PW ? PW->Renderer() : nullptr;
    const Ref<IkvContext> C = R ? R->Context() : nullptr;
    TRawPresent Raw;
    Display* Dpy = XOpenDisplay(nullptr);
    const ::Window OutWin = PW && PW->Handle() ? ::Window(PW->Handle()->GetHandle()) : 0;
    auto SwapChainSize = [&] {
      const Ref<IkvSwapChain> SC = C ? C->GetMainSwapChain().Get() : nullptr;
      const Ref<IkvTexture> T = SC ? SC->GetTexture() : nullptr;
      return T ? std::pair<uint32_t, uint32_t>(T->GetWidth(), T->GetHeight()) : std::pair<uint32_t, uint32_t>(0, 0);
    };
    // The frame as the render thread paints one: under the paint lock, then the present
    // (unpaced: pacing to the display's refresh is no cost of the present).
    auto OutputFrame = [&](uint32_t Colour) {
      C->LockPaint();
      const bool Drawn = C->BeginScene();
      if (Drawn) {
        C->Clear(Colour);
        C->EndScene();
      }
      C->UnLockPaint();
      return Drawn && C->Present(true);
    };
    // The render thread keeps the context current after its present: with the output locked
    // its next pass ends under the paint lock, which lets the context go, and it presents
    // nothing while the bench presents.
    auto FreeContext = [&] {
      R->SetLockOutput(true);
      return lmrbench::RunUntil([&] {
        R->InvalidateFrameSkipCache();
        R->PaintThread();
        R->WaitForRenderEvent(100);
        return OutputFrame(FrameColour(0));
      });
    };
    if (!C || !OutWin || !Dpy) {
      F.Error = "the output window has no renderer context or window";
    } else if (!lmrbench::RunUntil([&] {
                 CheckSynchronize(0);
                 return Viewable(Dpy, OutWin) && SwapChainSize() == std::pair<uint32_t, uint32_t>(OW, OH);
               })) {
      F.Error = "the output window did not show at 1920 x 1080";
    } else if (!FreeContext()) {
      F.Error = "the output window's context stays busy on the render thread";
    } else if (Raw.Open(F.Error)) {
      Settle(300);
      std::vector<double> Out, Rw;
      uint32_t Frame = 0;
      auto TimeOutput = [&] {
        const auto T0 = std::chrono::steady_clock::now();
        for (int I = 0; I < PresentFrames; ++I) OutputFrame(FrameColour(++Frame));
        Out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() /
                      PresentFrames);
      };
      auto TimeRaw = [&] {
        Raw.BeginRound();
        const auto T0 = std::chrono::steady_clock::now();
        for (int I = 0; I < PresentFrames; ++I) Raw.Frame(FrameColour(++Frame));
        Rw.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() /
                     PresentFrames);
        Raw.EndRound();
      };
      // A round of each first, untimed: the drivers' first frames allocate.
      for (int I = 0; I < 3; ++I) OutputFrame(FrameColour(++Frame));
      Raw.BeginRound();
      for (int I = 0; I < 3; ++I) Raw.Frame(FrameColour(++Frame));
      Raw.EndRound();
      for (int Round = 0; Round < PresentRounds; ++Round) {
        if (Round % 2) {
          TimeRaw();
          TimeOutput();
        } else {
          TimeOutput();
          TimeRaw();
        }
        // Between rounds, what the windows queued (not timed).
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
      // Each window shows the last colour it presented.
      OutputFrame(FrameColour(++Frame));
      const uint32_t WantOut = FrameColour(Frame);
      Raw.BeginRound();
      Raw.Frame(FrameColour(++Frame));
      Raw.EndRound();
      const uint32_t WantRaw = FrameColour(Frame);
      auto Near = [](uint32_t A, uint32_t B) {
        for (int S = 0; S < 24; S += 8)
          if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > 1) return false;
        return true;
      };
      if (!Near(ShownColour(Dpy, OutWin), WantOut))
        F.Error = "the output window does not show the frame it presented (" +
                  std::to_string(ShownColour(Dpy, OutWin)) + " for " + std::to_string(WantOut) + ")";
      else if (!Near(ShownColour(Dpy, Raw.Win), WantRaw))
        F.Error = "the raw window does not show the frame it presented";
      F.Output = Median(Out);
      F.Raw = Median(Rw);
      F.OutputBest = *std::min_element(Out.begin(), Out.end());
      F.RawBest = *std::min_element(Rw.begin(), Rw.end());
    }
    // The main thread's present left the context current here: the paint lock lets it go.
    if (C) {
      C->LockPaint();
      C->UnLockPaint();
    }
    if (R) R->SetLockOutput(false);
    if (Dpy) XCloseDisplay(Dpy);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
  return F;
}

// ---------------------------------------------------------------------------
// The preview's frame
// ---------------------------------------------------------------------------

// The back end's side: a host over a panel, painting through the canvas, and its context.
struct TCopyPath {
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  Ref<IkvContextHandle> Host;
  Ref<IkvContext> Context;
  TBitmap Target{W, H};
  uint32_t Frame = 0;

  TCopyPath() {
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->HandleNeeded();
    Form->SetBoundsF(0, 0, W + 20, H + 20);
    auto* Panel = new TLayout(Form.get());
    Panel->SetBounds(0, 0, W, H);
    Panel->SetParent(Form.get());
    Host = TkvDirectXHandle::CreateFromParent(Form.get(), Panel, false, false);
    Host->SwitchToFMXNativePainting([] {});
    Context = TkvContextDX9::CreateContext();
    Context->GetInitParams()->SetOutputHandle(Host);
    Context->InitContext(nullptr);
  }
  // The colour the last paint drew at the middle (0 when the frame did not come through).
  uint32_t Middle() {
    TBitmapData D;
    if (!Target.Map(TMapAccess::Read, D)) return 0;
    uint32_t P = 0;
    std::memcpy(&P, D.GetPixelAddr(W / 2, H / 2), 4);
    Target.Unmap(D);
    return P;
  }
  ~TCopyPath() {
    Context->GetInitParams()->SetOutputHandle(nullptr);
    Context = nullptr;
    Host = nullptr;
  }
  void OneFrame() {
    if (Context->BeginScene()) {
      Context->Clear(0xFF000000u | (++Frame & 0xFF) << 8 | 0x40);
      Context->EndScene();
      Context->Present(true);
    }
    TCanvas* C = Target.Canvas();
    if (!C->BeginScene()) return;
    Host->PaintToCanvas(C);
    C->EndScene();
    CheckSynchronize(0);
  }
};

// The raw side: a context of its own, a framebuffer of the frame's size, a QImage for the
// read-back and one to paint into.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Tex;
  TGpuGLFramebuffer Fbo;
  QImage Read{W, H, QImage::Format_ARGB32_Premultiplied};
  QImage Target{W, H, QImage::Format_ARGB32_Premultiplied};
  uint32_t Frame = 0;

  TRaw() {
    Ctx = TGpuDisplay::Get()->CreateContext();
    Ctx->MakeCurrent();
    Tex = GLCreateTexture(W, H);
    Fbo = GLCreateTextureFramebuffer(Tex.Name());
  }
  void OneFrame() {
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    gl.Viewport(0, 0, W, H);
    gl.ClearColor(0.25f, float(++Frame & 0xFF) / 255.0f, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, Read.bits());
    QPainter P(&Target);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    // GL's rows run bottom up: the paint flips them, as the back end's read-back does.
    P.drawImage(QPoint(0, 0), Read.mirrored(false, true));
  }
};

void BM_PreviewFrame_CopyPath(benchmark::State& S) {
  static TCopyPath B;
  B.OneFrame();
  const uint32_t Want = 0xFF000000u | (B.Frame & 0xFF) << 8 | 0x40;
  if (B.Middle() != Want) {
    S.SkipWithError("the copy path's paint does not show the frame it presented");
    return;
  }
  Timed(S, "copy path", [&] { B.OneFrame(); });
}

void BM_PreviewFrame_Raw(benchmark::State& S) {
  static TRaw R;
  Timed(S, "raw", [&] { R.OneFrame(); });
}

BENCHMARK(BM_PreviewFrame_CopyPath)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PreviewFrame_Raw)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  lmrtest::TXvfb Xvfb("3840x1080x24");
  if (Xvfb.Display().empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", Xvfb.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The output window reads and writes settings: in a root of the run's own.
  std::string Root = (std::filesystem::temp_directory_path() / "lmrbench-XXXXXX").string();
  if (!mkdtemp(Root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
  int Rc = 0;
  {
    QApplication App(argc, argv);
    SetMainThread();
    RegisterCanvasQt();
    StartContextDX9();
    StartContextDX9Host();
    if (!TGpuDisplay::Get()) {
      std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
      Rc = 1;
    } else {
      // The present first, under the Qt host; the preview then on the fake platform.
      const TPresentFigures P = PresentHalf();
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      if (!P.Error.empty()) {
        std::printf("1080p present: %s\n", P.Error.c_str());
        Rc = 1;
      } else {
        std::printf(
            "1080p present into an output window: %.3f ms (best %.3f), raw flipped blit and eglSwapBuffers %.3f ms "
            "(best %.3f), ratio %.2f (target <= 1.1)\n",
            P.Output, P.OutputBest, P.Raw, P.RawBest, P.Raw > 0 ? P.Output / P.Raw : 0.0);
      }
      const double Copy = Median(Figures()["copy path"]), Raw = Median(Figures()["raw"]);
      std::printf("preview frame %dx%d: copy path %.3f ms, raw %.3f ms, ratio %.2f (target <= 1.2)\n", W, H, Copy, Raw,
                  Raw > 0 ? Copy / Raw : 0.0);
    }
  }
  std::error_code Ec;
  std::filesystem::remove_all(Root, Ec);
  return Rc;
}
