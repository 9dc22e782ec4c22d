// The GL back end on llvmpipe (LP_NUM_THREADS=8) at 1920 x 1080 RGBA8, glFinish after
// each piece of work, each beside the same work in raw GL (target: within 1.2 ×): a
// full-screen premultiplied quad; five blended layers plus one HLSL transition; a BGRA
// upload through LockRect (pixels written into the lock's memory); a read-back through
// CopyTo into a bitmap. Prints the ratios
// and the five layers plus transition against a 16.7 ms frame at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GPU.Display.h"
#include "GPU.EffectCompiler.h"
#include "GPU.GL.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.ContextFilter.h"
#include "KV.ContextVertex.h"

namespace {

constexpr int W = 1920, H = 1080;

const char kTransitionHLSL[] = R"(
float kvProgressF;
sampler2D Stage0 : register(s0);
sampler2D Stage1 : register(s1);
float4 TransitionPS(float2 uv : TEXCOORD0) : COLOR0 {
  return lerp(tex2D(Stage1, uv), tex2D(Stage0, uv), kvProgressF);
}
technique Transition { pass P0 { PixelShader = compile ps_2_0 TransitionPS(); } }
)";

// Milliseconds per iteration of each run of each benchmark (one a repetition), by name.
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
    GL().Finish();
    Total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    ++N;
  }
  if (N > 0) Figures()[Name].push_back(Total / double(N));
}

class TFilter : public TkvContextFilter {
 public:
  bool Init(IkvContext* C) {
    const std::string S = kTransitionHLSL;
    return InitSinglePass(C, std::vector<uint8_t>(S.begin(), S.end()));
  }

 protected:
  void ApplyPassVariables(int32_t APass) override {
    TkvContextFilter::ApplyPassVariables(APass);
    MoveValuesToShader();
  }
};

// The back end's side: a context, a target, five layer textures and a transition filter.
struct TBackEnd {
  Ref<IkvContext> C;
  Ref<IkvTexture> Target;
  Ref<IkvTexture> Layers[5];
  Ref<TFilter> Transition;
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(size_t(W) * H, 0x80402010u);
  TkvVectorRectF Full;

  TBackEnd() {
    C = TkvContextDX9::CreateContext();
    if (!C->InitContext(nullptr)) return;
    C->Resize(W, H, 1);
    C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
    Full = C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 0, W, H));
    Target = C->CreateTexture2(W, H, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
    for (Ref<IkvTexture>& L : Layers) {
      L = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
      L->UpdateTexture(Pixels.data(), W * 4);
    }
    Transition = Ref<TFilter>(new TFilter);
    if (!Transition->Init(C.get())) Transition = nullptr;
    C->SetRenderTarget(Target);
  }
  void Quad(const Ref<IkvTexture>& T) { C->RenderTexture(T, Full, tsampv_Point); }
  void LayersAndTransition() {
    for (const Ref<IkvTexture>& L : Layers) Quad(L);
    if (!Transition) return;
    Transition->SetFilterValuesAsFloat(u"kvProgressF", 0.25f);
    C->SetTexture(0, Layers[0]);
    C->SetTexture(1, Layers[1]);
    Transition->BeginPass(0);
    const auto V = TkvVertexBuffer::Create3D(Full);
    C->DrawPrimitive(TPrimitivesKind::Triangles, V.get());
    Transition->EndPass();
    C->SetTexture(0, nullptr);
    C->SetTexture(1, nullptr);
  }
};

TBackEnd& BackEnd() {
  static TBackEnd* B = new TBackEnd;
  return *B;
}

// The raw side: the same work on a context of its own.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Target, Layer[5];
  TGpuGLFramebuffer Fbo;
  TGpuGLVertexArray Vao;
  TGpuGLBuffer Vbo;
  TGpuGLProgram Plain, Transition;
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(size_t(W) * H, 0x80402010u);

  TRaw() {
    Ctx = TGpuDisplay::Get()->CreateContext();
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    Target = GLCreateTexture(W, H);
    for (TGpuGLTexture& L : Layer) L = GLCreateTexture(W, H, Pixels.data());
    Fbo = GLCreateTextureFramebuffer(Target.Name());
    Vao = GLGenVertexArray();
    Vbo = GLGenBuffer();
    const float V[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    gl.BindVertexArray(Vao.Name());
    gl.BindBuffer(GL_ARRAY_BUFFER, Vbo.Name());
    gl.BufferData(GL_ARRAY_BUFFER, sizeof V, V, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    Plain = GLCreateProgram(DefaultVertexShaderGLSL(),
                            "#version 330 core\nuniform sampler2D T;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
                            "void main() { o = texture(T, v_TexCoord0); }\n");
    TGpuEffect E;
    std::string Log;
    if (CompileHLSLEffect(kTransitionHLSL, E, Log))
      Transition = GLCreateProgram(E.Passes[0].VertexSource, E.Passes[0].FragmentSource);
    const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.UseProgram(Plain.Name());
    gl.UniformMatrix4fv(gl.GetUniformLocation(Plain.Name(), "MVPMatrix"), 1, GL_FALSE, I);
    gl.UseProgram(Transition.Name());
    gl.UniformMatrix4fv(gl.GetUniformLocation(Transition.Name(), "WorldViewProj"), 1, GL_FALSE, I);
    gl.Uniform1i(gl.GetUniformLocation(Transition.Name(), "Stage1"), 1);
    gl.Uniform1f(gl.GetUniformLocation(Transition.Name(), "lmr_Globals.kvProgressF"), 0.25f);
    gl.Viewport(0, 0, W, H);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  void Use() {
    Ctx->MakeCurrent();
    GL().BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    GL().BindVertexArray(Vao.Name());
  }
  void Quad(GLuint T) {
    const TGpuGL& gl = GL();
    gl.UseProgram(Plain.Name());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, T);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  void LayersAndTransition() {
    const TGpuGL& gl = GL();
    for (TGpuGLTexture& L : Layer) Quad(L.Name());
    gl.UseProgram(Transition.Name());
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, Layer[1].Name());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, Layer[0].Name());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
};

TRaw& Raw() {
  static TRaw* R = new TRaw;
  return *R;
}

void BM_Quad_BackEnd(benchmark::State& S) {
  TBackEnd& B = BackEnd();
  Timed(S, "quad back end", [&] { B.Quad(B.Layers[0]); });
}
void BM_Quad_RawGL(benchmark::State& S) {
  TRaw& R = Raw();
  R.Use();
  Timed(S, "quad raw", [&] { R.Quad(R.Layer[0].Name()); });
}
void BM_LayersTransition_BackEnd(benchmark::State& S) {
  TBackEnd& B = BackEnd();
  Timed(S, "layers back end", [&] { B.LayersAndTransition(); });
}
void BM_LayersTransition_RawGL(benchmark::State& S) {
  TRaw& R = Raw();
  R.Use();
  Timed(S, "layers raw", [&] { R.LayersAndTransition(); });
}
// The pixels written into a discarding lock's memory, then unlocked; raw GL writes them
// into memory of its own and uploads that.
void BM_Upload_BackEnd(benchmark::State& S) {
  TBackEnd& B = BackEnd();
  Timed(S, "upload back end", [&] {
    const Ref<IkvTextureLock> L = B.Layers[4]->LockRect(nullptr, {tlfDiscard});
    std::memcpy(L->GetData(), B.Pixels.data(), B.Pixels.size() * 4);
  });
}
void BM_Upload_RawGL(benchmark::State& S) {
  TRaw& R = Raw();
  R.Use();
  std::vector<uint32_t> Memory(R.Pixels.size());
  Timed(S, "upload raw", [&] {
    std::memcpy(Memory.data(), R.Pixels.data(), R.Pixels.size() * 4);
    const TGpuGL& gl = GL();
    gl.BindTexture(GL_TEXTURE_2D, R.Layer[4].Name());
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Memory.data());
  });
}
void BM_ReadBack_BackEnd(benchmark::State& S) {
  TBackEnd& B = BackEnd();
  TkvBitmap Bitmap(W, H);
  Timed(S, "read-back back end", [&] { B.C->CopyTo(&Bitmap, B.Target); });
}
void BM_ReadBack_RawGL(benchmark::State& S) {
  TRaw& R = Raw();
  R.Use();
  std::vector<uint32_t> Out(size_t(W) * H);
  Timed(S, "read-back raw", [&] {
    GL().PixelStorei(GL_PACK_ALIGNMENT, 4);
    GL().ReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, Out.data());
  });
}

BENCHMARK(BM_Quad_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quad_RawGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayersTransition_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayersTransition_RawGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_RawGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_BackEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack_RawGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("LP_NUM_THREADS", "8", 0);
  if (!TGpuDisplay::Get()) {
    std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::map<std::string, std::vector<double>>& F = Figures();
  std::printf("\nback end against raw GL (median ms per piece of work over the repetitions, target within 1.2 x):\n");
  for (const char* Work : {"quad", "layers", "upload", "read-back"}) {
    const double B = Median(F[std::string(Work) + " back end"]), R = Median(F[std::string(Work) + " raw"]);
    std::printf("  %-10s %8.2f %8.2f  %.2f x\n", Work, B, R, R > 0 ? B / R : 0.0);
  }
  std::printf("five layers plus transition: %.2f ms of a 16.7 ms frame\n", Median(F["layers back end"]));
  benchmark::Shutdown();
  return 0;
}
