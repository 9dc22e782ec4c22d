// The show controller's GPU aids on llvmpipe (LP_NUM_THREADS=8), glFinish after each piece
// of work. The blur of shadows and reflections: a 1920 x 1080 picture blurred at radius 50
// by both passes through the Gaussian blur filter (context filter, shader variables,
// render-target switches) beside the same two GLSL passes in raw GL on a context of their
// own (target: within 1.15 ×). Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Filter.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.ContextVertex.h"
#include "KV.FilterGaussianBlur.h"

namespace {

// Measures the same 1080p blur on two sides, each with a GL context of its own, and compares their
// medians. Each benchmark body fetches its side through an accessor that builds it once, so set-up
// stays out of the timing, and hands one two-pass run to Timed. Timed stores a mean per call in
// the shared map of Figures, under a name that main must use again to look the result up. The raw
// side needs Use before Run, since Run draws with whatever context and vertex array are current.
constexpr int W = 1920, H = 1080;
constexpr float Radius = 50;

std::map<std::string, std::vector<double>>& Figures() {
  static std::map<std::string, std::vector<double>> F;
  return F;
}

// Takes its own copy, so sorting leaves the stored figures in the order they were measured. An
// even count averages the middle two: {1, 2, 3, 10} gives 2.5. An empty list gives 0, which main
// relies on when a benchmark was filtered out.
double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t M = V.size() / 2;
  return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

// Adds one mean per call, not one per iteration: with 5 iterations and 3 repetitions each name
// ends up with three figures, and Median picks the middle one.
template <typename F>
void Timed(benchmark::State& State, const char* Name, F&& Work) {
  double Total = 0;
  int64_t N = 0;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    Work();
    // GL calls may return before the drawing is done, so the finish belongs inside the timed span;
    // without it the figure would cover little more than queuing the commands.
    GL().Finish();
    Total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    ++N;
  }
  if (N > 0) Figures()[Name].push_back(Total / double(N));
}

std::string Code(const TContextShader* S) {
  const TContextShaderSource Src = S->GetSourceByArch(TContextShaderArch::GLSL);
  return std::string(Src.Code.begin(), Src.Code.end());
}

// The filter's side: the picture, the second target and the result, as element shadows
// use them.
struct TBackEnd {
  Ref<IkvContext> C;
  Ref<IkvTexture> Source, Temp, Out;
  Ref<IkvContextFilter> Blur;
  std::unique_ptr<TkvVertexBuffer> Full;

  // A failed InitContext leaves Blur null, and that null is the sign of failure that
  // BM_Blur_Filter and Run test.
  TBackEnd() {
    C = TkvContextDX9::CreateContext();
    if (!C->InitContext(nullptr)) return;
    C->Resize(W, H, 1);
    C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
    Full = TkvVertexBuffer::Create3D(C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 0, W, H)));
    const std::vector<uint32_t> Pixels(size_t(W) * H, 0x80402010u);
    Source = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
    Source->UpdateTexture(Pixels.data(), W * 4);
    Temp = C->CreateTexture2(W, H, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
    Out = C->CreateTexture2(W, H, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
    Blur = TkvFilterGaussianBlur::Create(C.get());
  }
  void Run() {
    if (!Blur) return;
    Blur->SetFilterValuesAsInteger(u"Width", W);
    Blur->SetFilterValuesAsInteger(u"Height", H);
    Blur->SetFilterValuesAsFloat(u"Radius", Radius);
    // Pass 0 reads Source and writes Temp, pass 1 reads Temp and writes Out, so neither pass
    // samples the texture it draws into.
    for (int32_t Pass = 0; Pass < 2; ++Pass) {
      Blur->BeginPass(Pass);
      Blur->SetFilterValuesAsTexture(u"Texture", Pass == 0 ? Source : Temp);
      C->SetRenderTarget(Pass == 0 ? Temp : Out);
      C->SetRenderState(rsAlphaBlend, rsvFalse);
      C->SetFilterState(tsampv_Linear);
      C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
      Blur->EndPass();
    }
    // Leaves the filter without an input, so Temp is no longer set as its texture when the next
    // Run renders into it.
    Blur->SetFilterValuesAsTexture(u"Texture", nullptr);
  }
};

// One instance serves all repetitions. It is never deleted, so no GL objects are torn down during
// static destruction at exit.
TBackEnd& BackEnd() {
  static TBackEnd* B = new TBackEnd;
  return *B;
}

// The raw side: the registry's two programs, ping-ponging between two framebuffers.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Source, Temp, Out;
  TGpuGLFramebuffer TempFbo, OutFbo;
  TGpuGLVertexArray Vao;
  TGpuGLBuffer Vbo;
  TGpuGLProgram Pass[2];
  GLint WidthAt[2] = {-1, -1};

  TRaw() {
    Ctx = TGpuDisplay::Get()->CreateContext();
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    const std::vector<uint32_t> Pixels(size_t(W) * H, 0x80402010u);
    Source = GLCreateTexture(W, H, Pixels.data());
    Temp = GLCreateTexture(W, H);
    Out = GLCreateTexture(W, H);
    TempFbo = GLCreateTextureFramebuffer(Temp.Name());
    OutFbo = GLCreateTextureFramebuffer(Out.Name());
    Vao = GLGenVertexArray();
    Vbo = GLGenBuffer();
    // Four strip vertices of five floats, x y z then u v, which gives the stride of 20 bytes and
    // the texture coordinates' offset of 12. With the identity matrix below, the positions are
    // clip coordinates and cover the whole target.
    const float V[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    gl.BindVertexArray(Vao.Name());
    gl.BindBuffer(GL_ARRAY_BUFFER, Vbo.Name());
    gl.BufferData(GL_ARRAY_BUFFER, sizeof V, V, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    const std::unique_ptr<TFilter> F = TFilterManager::FilterByName(u"GaussianBlur");
    const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // D is 50 / 100 * 6.8 = 3.4, so the Width uniform becomes 1920 / 3.4 = 564.7 for the first
    // pass and 1080 / 3.4 = 317.6 for the second. Changing Radius changes both sides, as the
    // filter gets the same constant.
    const double D = Radius / 100 * 6.8;
    for (int P = 0; P < 2; ++P) {
      Pass[P] = GLCreateProgram(Code(F->VertexShader()), Code(F->Shaders(P)));
      // Uniform calls act on the program in use, so this comes before them. The values stay with
      // the program, which is why Run sets none.
      gl.UseProgram(Pass[P].Name());
      gl.UniformMatrix4fv(gl.GetUniformLocation(Pass[P].Name(), "MVPMatrix"), 1, GL_FALSE, I);
      gl.Uniform1i(gl.GetUniformLocation(Pass[P].Name(), "Input"), 0);
      gl.Uniform1f(gl.GetUniformLocation(Pass[P].Name(), "Width"), float((P == 0 ? W : H) / D));
    }
    gl.Viewport(0, 0, W, H);
    gl.Disable(GL_BLEND);
  }
  // Makes this side's context current again, as the filter's side may have run since the
  // constructor. Called before Timed, so the switch is not measured.
  void Use() {
    Ctx->MakeCurrent();
    GL().BindVertexArray(Vao.Name());
  }
  void Run() {
    const TGpuGL& gl = GL();
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, TempFbo.Name());
    gl.UseProgram(Pass[0].Name());
    gl.BindTexture(GL_TEXTURE_2D, Source.Name());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The target moves to Out before Temp is bound for reading; sampling a texture while it is
    // attached to the framebuffer being drawn is undefined in GL.
    gl.BindFramebuffer(GL_FRAMEBUFFER, OutFbo.Name());
    gl.UseProgram(Pass[1].Name());
    gl.BindTexture(GL_TEXTURE_2D, Temp.Name());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
};

TRaw& Raw() {
  static TRaw* R = new TRaw;
  return *R;
}

void BM_Blur_Filter(benchmark::State& S) {
  TBackEnd& B = BackEnd();
  if (!B.Blur) {
    S.SkipWithError("the blur filter did not initialise");
    return;
  }
  Timed(S, "blur filter", [&] { B.Run(); });
}
void BM_Blur_RawGL(benchmark::State& S) {
  TRaw& R = Raw();
  R.Use();
  Timed(S, "blur raw", [&] { R.Run(); });
}

BENCHMARK(BM_Blur_Filter)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_Blur_RawGL)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  // Both variables must be set before TGpuDisplay::Get brings up the driver, which reads them from
  // the environment. Software rendering is forced, while a thread count already set by the caller
  // is kept.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("LP_NUM_THREADS", "8", 0);
  if (!TGpuDisplay::Get()) {
    std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::map<std::string, std::vector<double>>& F = Figures();
  // Looking up a name that was never timed creates an empty list, so its median is 0 and the ratio
  // prints as 0.00 instead of dividing by zero.
  const double B = Median(F["blur filter"]), R = Median(F["blur raw"]);
  std::printf("\n1080p two-pass blur, filter against raw GL (median ms, target within 1.15 x):\n");
  std::printf("  blur %8.2f %8.2f  %.2f x\n", B, R, R > 0 ? B / R : 0.0);
  benchmark::Shutdown();
  return 0;
}
