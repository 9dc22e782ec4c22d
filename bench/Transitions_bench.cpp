// One frame of a running transition on a live 1920 x 1080 output (llvmpipe, LP_NUM_THREADS=8):
// the controller's Render on its render thread while a plain blend runs from one slide to the
// next (each slide painted into a pooled target, the blend pass into a third, the result drawn
// onto the output), glFinish before and after, beside the same work in raw GL on a context of
// its own: two full-screen quads into framebuffers, one blend pass and the result's copy onto
// the output, since the frame does that copy too (target: within 1.2 x). The raw work without
// the copy is printed as well. Each slide is one full-screen colour element, so the raw quads
// draw a flat colour. Prints the median and best milliseconds per frame and the ratios.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GPU.Display.h"
#include "GPU.EffectCompiler.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.ContextFilter.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "RecordingContext.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t Frames = 60;

struct TFigures {
  double Median = 0, Best = 0;
};

TFigures FiguresOf(std::vector<double> V) {
  if (V.empty()) return {};
  std::sort(V.begin(), V.end());
  const size_t M = V.size() / 2;
  return {V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2, V.front()};
}

// Times each Render of a frame that runs the transition from From to To (or, with Plain, of a
// frame that shows Plain alone), on the render thread, until Frames are timed; wakes the main thread when a slide is
// taken over and when the frames are in.
class TBenchController : public TkvShowController {
 public:
  TkvSlide* From = nullptr;
  TkvSlide* Plain = nullptr;
  TkvSlide* To = nullptr;

  ~TBenchController() override { SetRenderer(nullptr); }
  void BeginPaint() override {
    TkvShowController::BeginPaint();
    std::lock_guard L(FLock);
    FPainted = ActiveSlide();
    FCond.notify_all();
  }
  void Render() override {
    const bool Timed = (From && InTransition() && LastActiveSlide() == From && ActiveSlide() == To) ||
                       (Plain && !InTransition() && !LastActiveSlide() && ActiveSlide() == Plain);
    if (!Timed) {
      TkvShowController::Render();
      return;
    }
    GL().Finish();
    const auto T0 = std::chrono::steady_clock::now();
    TkvShowController::Render();
    GL().Finish();
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    std::lock_guard L(FLock);
    if (FTimes.size() < Frames) FTimes.push_back(Ms);
    FCond.notify_all();
  }
  // Asks the renderer for frames until Slide is taken over, as the main thread does after a
  // go-live.
  bool WaitFor(TkvPresentationsRenderer& R, TkvSlide* Slide) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock L(FLock);
    while (FPainted != Slide) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      L.unlock();
      R.Paint();
      L.lock();
      FCond.wait_for(L, std::chrono::milliseconds(10), [&] { return FPainted == Slide; });
    }
    return true;
  }
  // Asks for frames until Frames are timed (or a minute is over).
  std::vector<double> WaitForFrames(TkvPresentationsRenderer& R) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock L(FLock);
    while (FTimes.size() < Frames && std::chrono::steady_clock::now() < Deadline) {
      L.unlock();
      R.Paint();
      L.lock();
      FCond.wait_for(L, std::chrono::milliseconds(5), [&] { return FTimes.size() >= Frames; });
    }
    return std::move(FTimes);
  }

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  TkvSlide* FPainted = nullptr;
  std::vector<double> FTimes;
};

// A slide of P covered by one colour element (0x00BBGGRR).
TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

struct TFrames {
  std::vector<double> Plain, Transition;
};

TFrames ControllerFrames() {
  Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
  Host->UpdateNativeBounds(W, H, 1, true);
  auto R = std::make_unique<TkvPresentationsRenderer>(dmLive, dtMain, nullptr);
  if (!R->Init(Host, TRect(0, 0, W, H), false, false, false)) {
    std::fprintf(stderr, "no renderer context\n");
    return {};
  }
  TBenchController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(R.get());
  TkvSlide* Slides[2];
  {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.CreatePresentation(ptPresentation);
    Slides[0] = ColourSlide(P, 0x0000FF);
    Slides[1] = ColourSlide(P, 0xFF0000);
    // The second slide comes in with a plain blend long enough for every timed frame; the
    // part of the way does not change the frame's work.
    Slides[1]->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(String(u"kvDXBlend")));
    Slides[1]->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(int32_t(100000)));
    Slides[1]->SetStylePropertyValue(u"TransitionIn", u"Easing", dtInt, Variant(int32_t(8)));
    P->SetCurrentSlideNum(0);
  }
  SC.GoLive(lsNextPresentation, Slides[0], false, true);
  if (!SC.WaitFor(*R, Slides[0])) {
    std::fprintf(stderr, "the first slide never went live\n");
    return {};
  }
  {
    TkvShowControllerLock L(&SC);
    SC.Plain = Slides[0];
  }
  TFrames Times;
  Times.Plain = SC.WaitForFrames(*R);
  {
    TkvShowControllerLock L(&SC);
    SC.Plain = nullptr;
    SC.From = Slides[0];
    SC.To = Slides[1];
  }
  SC.GoLive(lsSlide, Slides[1], false, true);
  Times.Transition = SC.WaitForFrames(*R);
  {
    TkvShowControllerLock L(&SC);
    SC.From = nullptr;
  }
  return Times;
}

const char kBlendHLSL[] = R"(
float kvProgressF;
sampler2D Stage0 : register(s0);
sampler2D Stage1 : register(s1);
float4 TransitionPS(float2 uv : TEXCOORD0) : COLOR0 {
  return lerp(tex2D(Stage1, uv), tex2D(Stage0, uv), kvProgressF);
}
technique Transition { pass P0 { PixelShader = compile ps_2_0 TransitionPS(); } }
)";

// The raw side: two colour quads into cleared framebuffers, the blend of the two into a third,
// and that one drawn onto a fourth as the output.
struct TRaw {
  std::unique_ptr<TGpuContext> Ctx;
  TGpuGLTexture Target[4];
  TGpuGLFramebuffer Fbo[4];
  TGpuGLVertexArray Vao;
  TGpuGLBuffer Vbo;
  TGpuGLProgram Flat, Copy, Blend;
  GLint FlatColour = -1;
  bool Ok = false;

  TRaw() {
    Ctx = TGpuDisplay::Get()->CreateContext();
    if (!Ctx || !Ctx->MakeCurrent()) return;
    const TGpuGL& gl = GL();
    for (int I = 0; I < 4; ++I) {
      Target[I] = GLCreateTexture(W, H);
      Fbo[I] = GLCreateTextureFramebuffer(Target[I].Name());
    }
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
    Flat = GLCreateProgram(DefaultVertexShaderGLSL(),
                           "#version 330 core\nuniform vec4 C;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
                           "void main() { o = C; }\n");
    Copy = GLCreateProgram(DefaultVertexShaderGLSL(),
                           "#version 330 core\nuniform sampler2D T;\nin vec2 v_TexCoord0;\nout vec4 o;\n"
                           "void main() { o = texture(T, v_TexCoord0); }\n");
    TGpuEffect E;
    std::string Log;
    if (!CompileHLSLEffect(kBlendHLSL, E, Log)) {
      std::fprintf(stderr, "blend effect: %s\n", Log.c_str());
      return;
    }
    Blend = GLCreateProgram(E.Passes[0].VertexSource, E.Passes[0].FragmentSource);
    const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const TGpuGLProgram* P : {&Flat, &Copy}) {
      gl.UseProgram(P->Name());
      gl.UniformMatrix4fv(gl.GetUniformLocation(P->Name(), "MVPMatrix"), 1, GL_FALSE, I);
    }
    FlatColour = gl.GetUniformLocation(Flat.Name(), "C");
    gl.UseProgram(Blend.Name());
    gl.UniformMatrix4fv(gl.GetUniformLocation(Blend.Name(), "WorldViewProj"), 1, GL_FALSE, I);
    gl.Uniform1i(gl.GetUniformLocation(Blend.Name(), "Stage1"), 1);
    gl.Uniform1f(gl.GetUniformLocation(Blend.Name(), "lmr_Globals.kvProgressF"), 0.25f);
    gl.Viewport(0, 0, W, H);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.ClearColor(0, 0, 0, 0);
    Ok = true;
  }
  void FlatQuad(int Into, float R, float G, float B) {
    const TGpuGL& gl = GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo[Into].Name());
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(Flat.Name());
    gl.Uniform4f(FlatColour, R, G, B, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // The raw work timed: one quad alone, the two quads and the blend, and those with the copy.
  enum TWork { OneQuad, QuadsBlend, QuadsBlendCopy };
  void Frame(TWork Work) {
    const TGpuGL& gl = GL();
    FlatQuad(0, 1, 0, 0);
    if (Work == OneQuad) return;
    FlatQuad(1, 0, 0, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo[2].Name());
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(Blend.Name());
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, Target[1].Name());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, Target[0].Name());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (Work != QuadsBlendCopy) return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo[3].Name());
    gl.UseProgram(Copy.Name());
    gl.BindTexture(GL_TEXTURE_2D, Target[2].Name());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  std::vector<double> Times(TWork Work) {
    Ctx->MakeCurrent();
    GL().BindVertexArray(Vao.Name());
    for (int I = 0; I < 5; ++I) Frame(Work);  // warm-up: shaders and targets first used
    std::vector<double> T;
    for (size_t I = 0; I < Frames; ++I) {
      GL().Finish();
      const auto T0 = std::chrono::steady_clock::now();
      Frame(Work);
      GL().Finish();
      T.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
    }
    return T;
  }
};

}  // namespace

int main() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("LP_NUM_THREADS", "8", 0);
  if (!TGpuDisplay::Get()) {
    std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
    return 1;
  }
  StartContextDX9();
  // The registry of effects is made on the main thread, as the program makes it at start.
  GlobalPresentationsTransition();
  const TFrames Frame = ControllerFrames();
  if (Frame.Plain.size() < Frames || Frame.Transition.size() < Frames) {
    std::fprintf(stderr, "only %zu plain and %zu transition frames were timed\n", Frame.Plain.size(),
                 Frame.Transition.size());
    return 1;
  }
  TRaw Raw;
  if (!Raw.Ok) return 1;
  const TFigures F = FiguresOf(Frame.Transition), P = FiguresOf(Frame.Plain);
  const TFigures R = FiguresOf(Raw.Times(TRaw::QuadsBlend)), RC = FiguresOf(Raw.Times(TRaw::QuadsBlendCopy)),
                 R1 = FiguresOf(Raw.Times(TRaw::OneQuad));
  std::printf("1920 x 1080, LP_NUM_THREADS=%s, %zu frames each (median / best ms per frame):\n",
              std::getenv("LP_NUM_THREADS"), Frames);
  std::printf("  transition frame (controller Render)        %7.2f %7.2f\n", F.Median, F.Best);
  std::printf("  raw: two quads into FBOs + blend pass       %7.2f %7.2f\n", R.Median, R.Best);
  std::printf("  raw: the same + result copied to the output %7.2f %7.2f\n", RC.Median, RC.Best);
  std::printf("  one slide alone (controller Render)         %7.2f %7.2f\n", P.Median, P.Best);
  std::printf("  raw: one quad into an FBO                   %7.2f %7.2f\n", R1.Median, R1.Best);
  const auto Ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
  std::printf("ratio against the two quads and the blend: %.2f x median, %.2f x best\n",
              Ratio(F.Median, R.Median), Ratio(F.Best, R.Best));
  std::printf("ratio against the same with the copy:      %.2f x median, %.2f x best (target 1.2)\n",
              Ratio(F.Median, RC.Median), Ratio(F.Best, RC.Best));
  std::printf("one slide against one quad:                %.2f x median, %.2f x best\n", Ratio(P.Median, R1.Median),
              Ratio(P.Best, R1.Best));
  return 0;
}
