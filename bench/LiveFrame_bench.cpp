// A live slide frame at 1080p on llvmpipe: a full-screen picture, a 6-line verse and a
// filled and outlined star, painted by TkvSlide::Paint into a render target, against textured
// quads drawn in plain GL on a context of the same share group with premultiplied blending:
// every texture each element's painters hold at the element's screen rectangle (seven here,
// listed with LIVEFRAME_LIST=1; the slide skips some of them, so this baseline bounds the
// slide's own quads from above; target: within 1.2 ×). Also the
// slide with every texture-stage draw taking the general program, which shows what the
// specialised programs save. Each side ends by finishing its GL work (a one-pixel read or
// glFinish). Run with LP_NUM_THREADS=8 and LIBGL_ALWAYS_SOFTWARE=1, in Release, with
// --benchmark_repetitions=5: the list printed at the end has one line per repetition.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchFigures.h"
#include "FMX.Canvas.AggPas.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.ContextFilter.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LmrPresetShapes.h"
#include "ModelTestSupport.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int Frames = 10;

struct TSlideStage {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvSlide* S = nullptr;
  Ref<IkvTexture> Target;
  // Each element's textures with their screen rectangles (top-down pixels).
  struct TQuad {
    GLuint Texture;
    TkvVectorRectF Rect;
    int32_t Element, Painter;
  };
  std::vector<TQuad> Quads;

  TSlideStage() {
    SC.SetSizes(W, H);
    SC.FDisplayMode = dmLive;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    S = lmrtest::AddSlide(P);
    TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), 0x000000, true, false);
    // The picture: a full-screen image element.
    TkvSlideElement* Picture = S->CreateElement(etImage, -1);
    Picture->SetPositionLow(0, 0, 1, 1);
    TkvPresentationsLoaderOps::SetElementColor(Picture, 0x603018, true, false);
    // The verse.
    TkvSlideElement* Verse = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
    Verse->SetPositionLow(0.1f, 0.1f, 0.8f, 0.6f);
    if (TkvTextResource* T = lmrtest::TextOf(Verse))
      T->SetPlainText(
          u"In the beginning was the Word,\nand the Word was with God,\nand the Word was God.\n"
          u"The same was in the beginning with God.\nAll things were made by him;\n"
          u"and without him was not any thing made.");
    // The star, filled and outlined.
    TkvSlideElement* Star = S->CreateElement(etShape, -1);
    Star->SetPositionLow(0.7f, 0.65f, 0.25f, 0.3f);
    Star->ShapePainter()->SetResource(new TkvShapeResource());
    dynamic_cast<TkvShapeResource*>(Star->ShapePainter()->Resource())->SetShapeData(u"star5");
    TkvPresentationsLoaderOps::SetElementColor(Star, 0x20D0FF, true, false);
    Star->SetBorder(ebLine);
    Star->SetBorderSize(6);
    Star->SetBorderColor(0xFFFFFF);
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    const Ref<IkvContext> C = Renderer.FContext;
    Target = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
    for (int32_t I = 0; I < S->ElementCount(); ++I) {
      TkvSlideElement* E = S->Elements(I);
      int32_t PI = -1;
      for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter(), E->ShapePainter()}) {
        ++PI;
        TkvShowResourceData* D = Painter ? Painter->ResourceData() : nullptr;
        if (D == nullptr) continue;
        D->Lock();
        const Ref<IkvTexture> T = D->Texture();
        D->UnLock();
        auto* DX = dynamic_cast<TkvTextureDX9*>(T.get());
        if (DX && DX->TextureName() != 0) Quads.push_back({DX->TextureName(), E->ScreenDims(), I, PI});
      }
    }
    Paint(true);
  }
  // One frame of the slide, finished.
  void Paint(bool Specialised) {
    const Ref<IkvContext>& C = Renderer.FContext;
    dynamic_cast<TkvContextDX9*>(C.get())->SetSpecialisedStagePrograms(Specialised);
    C->LockPaint();
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
    S->Paint(false, 0);
    C->SetRenderTarget(nullptr);
    C->UnLockPaint();
    const TRect One(0, 0, 1, 1);
    (void)Target->LockRect(&One, {tlfReadOnly});
    TGpuContext::ReleaseCurrent();
  }
};

// The plain GL side: the stage's quads on a context of its own.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Target;
  TGpuGLFramebuffer Fbo;
  TGpuGLVertexArray Vao;
  TGpuGLBuffer Vbo;
  TGpuGLProgram Plain;
  std::vector<float> Vertices;
  size_t QuadCount = 0;

  explicit TRaw(const TSlideStage& Stage) {
    Ctx = TGpuDisplay::Get()->CreateContext();
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    Target = GLCreateTexture(W, H);
    Fbo = GLCreateTextureFramebuffer(Target.Name());
    Vao = GLGenVertexArray();
    Vbo = GLGenBuffer();
    for (const TSlideStage::TQuad& Q : Stage.Quads) {
      const float L = Q.Rect.Left / W * 2 - 1, R = (Q.Rect.Left + Q.Rect.Width) / W * 2 - 1;
      const float T = 1 - Q.Rect.Top / H * 2, B = 1 - (Q.Rect.Top + Q.Rect.Height) / H * 2;
      const float V[] = {L, T, 0, 0, 0, R, T, 0, 1, 0, L, B, 0, 0, 1, R, B, 0, 1, 1};
      Vertices.insert(Vertices.end(), std::begin(V), std::end(V));
    }
    QuadCount = Stage.Quads.size();
    gl.BindVertexArray(Vao.Name());
    gl.BindBuffer(GL_ARRAY_BUFFER, Vbo.Name());
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(float)), Vertices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    Plain = GLCreateProgram(DefaultVertexShaderGLSL(),
                            "#version 330 core\nuniform sampler2D T;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
                            "void main() { o = texture(T, v_TexCoord0); }\n");
    const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.UseProgram(Plain.Name());
    gl.UniformMatrix4fv(gl.GetUniformLocation(Plain.Name(), "MVPMatrix"), 1, GL_FALSE, I);
    TGpuContext::ReleaseCurrent();
  }
  void Frame(const TSlideStage& Stage) {
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    gl.Viewport(0, 0, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(Plain.Name());
    gl.BindVertexArray(Vao.Name());
    gl.ActiveTexture(GL_TEXTURE0);
    for (size_t I = 0; I < QuadCount; ++I) {
      gl.BindTexture(GL_TEXTURE_2D, Stage.Quads[I].Texture);
      gl.DrawArrays(GL_TRIANGLE_STRIP, GLint(I * 4), 4);
    }
    gl.Finish();
    TGpuContext::ReleaseCurrent();
  }
};

TSlideStage& Stage() {
  static TSlideStage* S = new TSlideStage;
  return *S;
}

TRaw& Raw() {
  static TRaw* R = new TRaw(Stage());
  return *R;
}

template <typename F>
double MsPerFrame(F&& Work) {
  const auto T0 = std::chrono::steady_clock::now();
  for (int I = 0; I < Frames; ++I) Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() / Frames;
}

void BM_LiveSlideFrame(benchmark::State& State) {
  TSlideStage& S = Stage();
  TRaw& R = Raw();
  double Ours = 0, General = 0, Baseline = 0;
  int64_t N = 0;
  for (auto _ : State) {
    Ours += MsPerFrame([&] { S.Paint(true); });
    General += MsPerFrame([&] { S.Paint(false); });
    Baseline += MsPerFrame([&] { R.Frame(S); });
    ++N;
  }
  if (N == 0) return;
  benchfigures::Record(State, "slide frame", Ours / double(N), Baseline / double(N), "plain GL quads");
  benchfigures::Record(State, "slide frame, general program", General / double(N), Baseline / double(N),
                       "plain GL quads");
  State.counters["quads"] = double(S.Quads.size());
  static bool Listed = false;
  if (!Listed && std::getenv("LIVEFRAME_LIST"))
    for (const TSlideStage::TQuad& Q : S.Quads)
      std::printf("quad %u (element %d painter %d): %.0f,%.0f %.0f x %.0f\n", Q.Texture, Q.Element, Q.Painter, Q.Rect.Left, Q.Rect.Top, Q.Rect.Width, Q.Rect.Height);
  Listed = true;
}
BENCHMARK(BM_LiveSlideFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  StartContextDX9();
  RegisterCanvasAggPas();
  TkvShapeResource::InitModule();
  InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("target: slide frame within 1.2 x the plain GL quads\n");
  benchfigures::PrintFigures();
  benchmark::Shutdown();
  return 0;
}
