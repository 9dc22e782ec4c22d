// A live slide frame at 1080p on llvmpipe: a full-screen picture, a 6-line verse and a
// filled and outlined star, painted by TkvSlide::Paint into a render target, against the same
// quads drawn in plain GL on a context of the same share group: the draws the slide's paint
// made, recorded once through the device's draw observer (the same textures, vertices, matrix
// and blending), each drawn with a one-texture program (target: within 1.2 x). Textures the
// painters hold but the slide does not draw are not in the baseline. The bench compares the
// baseline's picture against the slide's and prints the largest difference of a channel: a
// ratio counts only when that is at most 1. Also the slide with every texture-stage draw
// taking the general program, which shows what the specialised programs save. Each side ends
// by finishing its GL work (a one-pixel read or glFinish). LIVEFRAME_LIST=1 lists the draws.
// Run with LP_NUM_THREADS=8 and LIBGL_ALWAYS_SOFTWARE=1, in Release, with
// --benchmark_repetitions=5: the list printed at the end has one line per repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "BenchLiveSlide.h"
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
  // The draws of one paint of the slide, as the device made them.
  std::vector<TkvContextDX9::TDrawRecord> Draws;
  // The GL texture of Target.
  uint32_t TargetName = 0;
  TSlideStage() {
    SC.SetSizes(W, H);
    SC.FDisplayMode = dmLive;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    S = benchslide::AddLiveSlide(P);
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    const Ref<IkvContext> C = Renderer.FContext;
    Target = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
    if (auto* T = dynamic_cast<TkvTextureDX9*>(Target.get())) TargetName = T->TextureName();
    Paint(true);
    auto* DX = dynamic_cast<TkvContextDX9*>(C.get());
    DX->SetDrawObserver([this](const TkvContextDX9::TDrawRecord& R) { Draws.push_back(R); });
    Paint(true);
    DX->SetDrawObserver(nullptr);
  }
  // The slide's last frame (0xAARRGGBB, as the target's rows are stored).
  std::vector<uint32_t> Picture() {
    const Ref<IkvContext>& C = Renderer.FContext;
    C->LockPaint();
    std::vector<uint32_t> Px(size_t(W) * H);
    if (const Ref<IkvTextureLock> L = Target->LockRect(nullptr, {tlfReadOnly})) {
      void* Data = nullptr;
      int32_t Pitch = 0, LW = 0, LH = 0;
      TPixelFormat PF = TPixelFormat::None;
      L->GetBitmapData(Data, Pitch, LW, LH, PF);
      for (int32_t Y = 0; Y < H && Y < LH; ++Y)
        std::memcpy(&Px[size_t(Y) * W], static_cast<uint8_t*>(Data) + Y * Pitch, size_t(W) * 4);
    }
    C->UnLockPaint();
    TGpuContext::ReleaseCurrent();
    return Px;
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

// The plain GL side: the slide's recorded draws on a context of its own.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Target;
  TGpuGLFramebuffer Fbo;
  TGpuGLVertexArray Vao;
  TGpuGLBuffer Vbo;
  TGpuGLSampler Sampler;
  // The plain texture program and its red-blue swapped twin (for textures stored swizzled).
  TGpuGLProgram Plain[2];
  GLint Matrix[2] = {-1, -1};
  // The slide multiplies an element's buffer by its shape mask (a multiplying blend of the
  // mask's sampled colour) with clear borders.
  TGpuGLSampler MaskSampler;
  struct TDraw {
    // The framebuffer drawn into (the baseline's own target for the slide's) and its size.
    GLuint Framebuffer;
    GLsizei Width, Height;
    GLuint Texture;
    bool Swizzled, Blend;
    GLenum Src, Dst, SrcAlpha, DstAlpha;
    float M[16];
    GLint First;
    GLsizei Quads;
  };
  std::vector<TDraw> Draws;
  // One framebuffer over each element buffer the slide draws into before it draws it, by the
  // buffer's texture: the draws of one buffer pass (fill, mask, outline) share it, so that the
  // clear on entering the pass comes once.
  std::map<uint32_t, TGpuGLFramebuffer> Buffers;
  // Draws that sample more than one texture: the baseline draws only their first.
  int32_t MultiTexture = 0;

  explicit TRaw(const TSlideStage& Stage) {
    Ctx = TGpuDisplay::Get()->CreateContext();
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    Target = GLCreateTexture(W, H);
    Fbo = GLCreateTextureFramebuffer(Target.Name());
    Vao = GLGenVertexArray();
    Vbo = GLGenBuffer();
    Sampler = GLGenSampler();
    gl.SamplerParameteri(Sampler.Name(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.SamplerParameteri(Sampler.Name(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.SamplerParameteri(Sampler.Name(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(Sampler.Name(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    MaskSampler = GLGenSampler();
    gl.SamplerParameteri(MaskSampler.Name(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.SamplerParameteri(MaskSampler.Name(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.SamplerParameteri(MaskSampler.Name(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    gl.SamplerParameteri(MaskSampler.Name(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    std::vector<float> Vertices;
    for (const TkvContextDX9::TDrawRecord& R : Stage.Draws) {
      const size_t N = R.Positions.size() / 3;
      if (R.StageTextures.empty() || R.StageTextures[0] == 0 || N < 4) continue;
      if (R.StageTextures.size() > 1) ++MultiTexture;
      GLuint Into = Fbo.Name();
      if (R.Target != Stage.TargetName) {
        TGpuGLFramebuffer& B = Buffers[R.Target];
        if (!B) B = GLCreateTextureFramebuffer(R.Target);
        Into = B.Name();
      }
      TDraw D{Into, R.TargetWidth, R.TargetHeight, R.StageTextures[0], bool(R.StageSwizzled[0]), R.Blend, R.SrcRGB, R.DstRGB, R.SrcAlpha,
              R.DstAlpha, {}, GLint(Vertices.size() / 5), GLsizei(N / 4)};
      std::memcpy(D.M, R.WorldViewProj, sizeof D.M);
      // The device's drawing negates clip y (row 0 of a target is its top).
      for (int Row = 0; Row < 4; ++Row) D.M[Row * 4 + 1] = -D.M[Row * 4 + 1];
      for (size_t V = 0; V < N; ++V) {
        Vertices.insert(Vertices.end(), {R.Positions[V * 3], R.Positions[V * 3 + 1], R.Positions[V * 3 + 2],
                                         R.TexCoords[V * 2], R.TexCoords[V * 2 + 1]});
      }
      Draws.push_back(D);
    }
    gl.BindVertexArray(Vao.Name());
    gl.BindBuffer(GL_ARRAY_BUFFER, Vbo.Name());
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(Vertices.size() * sizeof(float)), Vertices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    const char* Fragment[2] = {
        "#version 330 core\nuniform sampler2D T;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
        "void main() { o = texture(T, v_TexCoord0); }\n",
        "#version 330 core\nuniform sampler2D T;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
        "void main() { o = texture(T, v_TexCoord0).bgra; }\n"};
    for (int I = 0; I < 2; ++I) {
      Plain[I] = GLCreateProgram(DefaultVertexShaderGLSL(), Fragment[I]);
      Matrix[I] = gl.GetUniformLocation(Plain[I].Name(), "MVPMatrix");
    }
    TGpuContext::ReleaseCurrent();
  }
  void Frame() {
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    gl.Viewport(0, 0, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindVertexArray(Vao.Name());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindSampler(0, Sampler.Name());
    std::vector<GLint> First;
    std::vector<GLsizei> Count;
    GLuint Bound = Fbo.Name();
    for (const TDraw& D : Draws) {
      if (D.Framebuffer != Bound) {
        Bound = D.Framebuffer;
        gl.BindFramebuffer(GL_FRAMEBUFFER, Bound);
        gl.Viewport(0, 0, D.Width, D.Height);
        // An element buffer starts clear, as the slide's paint clears it.
        if (Bound != Fbo.Name()) {
          gl.ClearColor(0, 0, 0, 0);
          gl.Clear(GL_COLOR_BUFFER_BIT);
        }
      }
      const bool Mask = D.Blend && D.Src == GL_ZERO && D.Dst == GL_SRC_COLOR;
      const int P = D.Swizzled ? 1 : 0;
      gl.BindSampler(0, Mask ? MaskSampler.Name() : Sampler.Name());
      gl.UseProgram(Plain[P].Name());
      gl.UniformMatrix4fv(Matrix[P], 1, GL_FALSE, D.M);
      if (D.Blend) {
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(D.Src, D.Dst, D.SrcAlpha, D.DstAlpha);
      } else {
        gl.Disable(GL_BLEND);
      }
      gl.BindTexture(GL_TEXTURE_2D, D.Texture);
      First.clear();
      Count.assign(size_t(D.Quads), 4);
      for (GLsizei Q = 0; Q < D.Quads; ++Q) First.push_back(D.First + Q * 4);
      gl.MultiDrawArrays(GL_TRIANGLE_STRIP, First.data(), Count.data(), D.Quads);
    }
    gl.Finish();
    TGpuContext::ReleaseCurrent();
  }
  std::vector<uint32_t> Picture() {
    Ctx->MakeCurrent();
    const TGpuGL& gl = GL();
    std::vector<uint32_t> Px(size_t(W) * H);
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, Px.data());
    TGpuContext::ReleaseCurrent();
    return Px;
  }
};

// The largest difference of one channel between the two pictures.
int LargestDifference(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  int Largest = 0;
  for (size_t I = 0; I < A.size() && I < B.size(); ++I)
    for (int S = 0; S < 32; S += 8)
      Largest = std::max(Largest, std::abs(int((A[I] >> S) & 0xFF) - int((B[I] >> S) & 0xFF)));
  return Largest;
}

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
    Baseline += MsPerFrame([&] { R.Frame(); });
    ++N;
  }
  if (N == 0) return;
  benchfigures::Record(State, "slide frame", Ours / double(N), Baseline / double(N), "plain GL quads");
  benchfigures::Record(State, "slide frame, general program", General / double(N), Baseline / double(N),
                       "plain GL quads");
  State.counters["draws"] = double(R.Draws.size());
  static bool Checked = false;
  if (!Checked) {
    Checked = true;
    S.Paint(true);
    R.Frame();
    const std::vector<uint32_t> Slide = S.Picture(), Baseline = R.Picture();
    const int Largest = LargestDifference(Slide, Baseline);
    if (const char* Dir = std::getenv("LIVEFRAME_DUMP")) {
      for (const auto& [Name, Px] : {std::pair{"slide", &Slide}, std::pair{"baseline", &Baseline}}) {
        FILE* F = std::fopen((std::string(Dir) + "/" + Name + ".ppm").c_str(), "wb");
        if (!F) continue;
        std::fprintf(F, "P6 %d %d 255\n", W, H);
        for (uint32_t C : *Px) {
          const unsigned char RGB[3] = {uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C)};
          std::fwrite(RGB, 1, 3, F);
        }
        std::fclose(F);
      }
    }
    std::printf("baseline: %zu draws of the slide (%d sampling more than one texture); largest channel difference "
                "from the slide's picture: %d\n",
                R.Draws.size(), R.MultiTexture, Largest);
    if (Largest > 1)
      std::printf("the baseline's picture is not the slide's: its ratio is no measure (LIVEFRAME_DUMP=DIR writes "
                  "both pictures)\n");
    if (std::getenv("LIVEFRAME_LIST"))
      for (const TkvContextDX9::TDrawRecord& D : S.Draws)
        std::printf("draw into %u (%d x %d): %zu vertices, textures %zu (first %u), blend %d %x %x\n", D.Target,
                    D.TargetWidth, D.TargetHeight, D.Positions.size() / 3,
                    D.StageTextures.size(), D.StageTextures.empty() ? 0u : D.StageTextures[0], int(D.Blend), D.SrcRGB,
                    D.DstRGB);
    if (std::getenv("LIVEFRAME_LIST"))
      for (const TkvContextDX9::TDrawRecord& D : S.Draws) {
        std::printf("  m:");
        for (float F : D.WorldViewProj) std::printf(" %.4g", F);
        std::printf("\n  v:");
        for (size_t I = 0; I < D.Positions.size(); ++I) std::printf(" %.4g", D.Positions[I]);
        std::printf("\n");
      }
  }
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
  std::printf("target: slide frame within 1.2 x the same quads in plain GL\n");
  benchfigures::PrintFigures();
  benchmark::Shutdown();
  return 0;
}
