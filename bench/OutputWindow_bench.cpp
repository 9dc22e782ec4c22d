// A preview's frame by the copy path on llvmpipe: the back end renders a 640 × 360 frame into
// a host that paints through the class library's canvas, presents it, and the host's paint
// draws it with the QPainter canvas into a bitmap; beside it the raw road: the same clear in
// raw GL, glReadPixels into a QImage and QPainter's drawImage into an image of the same
// size (target: within 1.2 ×). Qt's offscreen platform; the class library's fake platform
// services give the host its form and control.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "System.Thread.h"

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
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication App(argc, argv);
  RegisterCanvasQt();
  StartContextDX9();
  StartContextDX9Host();
  if (!TGpuDisplay::Get()) {
    std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double Copy = Median(Figures()["copy path"]), Raw = Median(Figures()["raw"]);
  std::printf("preview frame %dx%d: copy path %.3f ms, raw %.3f ms, ratio %.2f (target <= 1.2)\n", W, H, Copy, Raw,
              Raw > 0 ? Copy / Raw : 0.0);
  return 0;
}
