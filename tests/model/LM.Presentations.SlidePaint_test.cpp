// A slide painted into a real GL context on llvmpipe: the two layers, the paint parts, the
// edit-mode icons last, the first-slide copyright, the fold-back and alternate outputs' skips
// and the clip of an output that starts left of the buffer; and the prepare pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "GPU.EffectContainer.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.Context.h"
#include "KV.ContextFilter.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

constexpr int32_t W = 1920, H = 1080;
constexpr uint32_t Black = 0xFF000000, Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF;

class TPaintController : public TTestShowController {
 public:
  explicit TPaintController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    RendererContext()->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
  }
  ~TPaintController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
};

bool Near(uint32_t A, uint32_t B, int32_t Tolerance = 2) {
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

void SavePng(const std::vector<uint32_t>& Px, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

class SlidePaint : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
    Background = S->FindElementByUID(u"BACKGROUND");
    ASSERT_NE(Background, nullptr);
    Fill(Background, 0x0000FF);  // red (a GDI colour)
  }
  // A colour fill on the element's background.
  static void Fill(TkvSlideElement* E, TColor Color) {
    ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(E, Color, true, false), nullptr);
  }
  TkvSlideElement* Add(TkvSlideElementType Type, float X, float Y, float Wd, float Ht, TColor Color) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetPositionLow(X, Y, Wd, Ht);
    Fill(E, Color);
    return E;
  }
  // Data bound, acquired and prepared on this thread, as a render state takes the slide.
  void Ready() {
    S->UnPrepared();
    S->InitResourceData();
    if (!Acquired) S->AquireResourceData();
    Acquired = true;
    S->PrepareSlide(false);
  }
  std::vector<uint32_t> Paint(bool BackgroundOnly = false, uint8_t Part = 0) {
    return Renderer.Render(W, H, Black, [&] { S->Paint(BackgroundOnly, Part); });
  }
  static uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) {
    return Px[size_t(Y) * size_t(W) + size_t(X)];
  }
  void TearDown() override {
    if (Acquired) S->ReleaseResourceData();
  }

  TTestRenderer Renderer;
  TPaintController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* Background = nullptr;
  bool Acquired = false;
};

TEST_F(SlidePaint, TheBaseLayerFirstThePartsAndEditIconsLast) {
  // A comment first in the list, a picture, and a fold-back target listed after the picture
  // that overlaps it: the target is base layer and so goes below the picture.
  TkvSlideElement* Comment = Add(etComment, 0.0f, 0.5f, 0.5f, 0.5f, 0x000000);
  Add(etImage, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);         // blue
  Add(etFoldBackTarget, 0.5f, 0.5f, 0.5f, 0.5f, 0x00FF00);  // green
  Comment->BackgroundPainter()->SetOpacity(100);
  Ready();
  struct Probe {
    int32_t X, Y;
  };
  const Probe Outside{50, 50}, Picture{700, 400}, Overlap{1200, 700}, TargetOnly{1700, 1000}, CommentOnly{200, 1000};
  struct Case {
    const char* What;
    TkvPresentationDisplayMode Mode;
    bool BackgroundOnly;
    uint8_t Part;
    uint32_t Outside, Picture, Overlap, TargetOnly, CommentOnly;
  } Cases[] = {
      {"live, all", dmLive, false, 0, Red, Blue, Blue, Green, Red},
      {"live, background", dmLive, false, 1, Red, Red, Red, Red, Red},
      {"live, background only", dmLive, true, 0, Red, Red, Red, Red, Red},
      {"live, all but background", dmLive, false, 2, Black, Blue, Blue, Green, Black},
      // In edit mode the comment is painted last, over the picture's lower left.
      {"edit, all", dmEdit, false, 0, Red, Blue, Blue, Green, Black},
  };
  for (const Case& C : Cases) {
    SC.FDisplayMode = C.Mode;
    const std::vector<uint32_t> Px = Paint(C.BackgroundOnly, C.Part);
    for (auto [Pr, Want, Name] : {std::tuple{Outside, C.Outside, "outside"},
                                  {Picture, C.Picture, "picture"},
                                  {Overlap, C.Overlap, "overlap"},
                                  {TargetOnly, C.TargetOnly, "target"},
                                  {CommentOnly, C.CommentOnly, "comment"}})
      EXPECT_TRUE(Near(At(Px, Pr.X, Pr.Y), Want)) << C.What << " " << Name << std::hex << " " << At(Px, Pr.X, Pr.Y);
    if (C.Mode == dmEdit) {
      EXPECT_TRUE(Near(At(Px, 600, 700), Black)) << "the comment covers the picture " << std::hex << At(Px, 600, 700);
      SavePng(Px, "slide-layers-edit.png");
    }
  }
  // Locked, nothing is painted.
  SC.FDisplayMode = dmLive;
  S->LockPaint();
  EXPECT_TRUE(Near(At(Paint(), Picture.X, Picture.Y), Black));
  S->UnLockPaint();
  EXPECT_TRUE(Near(At(Paint(), Picture.X, Picture.Y), Blue));
}

// A gradient background under colour elements, one of them turned with a line border: the
// gradient runs from red at the left to blue at the right, the turned element's border goes
// round it where it is turned to.
TEST_F(SlidePaint, AGradientUnderColourElementsOneTurnedWithABorder) {
  // Horizontal (angle 0), red to blue (GDI colours).
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementGradient(Background, 0, false, 0x0000FF, 0xFF0000, true, false),
            nullptr);
  Add(etImage, 0.05f, 0.1f, 0.2f, 0.3f, 0x00FF00);  // green, 96..480 x 108..432
  // Yellow, 960 x 540 about its centre (1200, 700), turned a quarter: then 540 wide, 960 high.
  TkvSlideElement* Turned = Add(etImage, 0.375f, 0.4f, 0.5f, 0.5f, 0x00FFFF);
  Turned->SetBorder(ebLine);
  Turned->SetBorderColor(0xFFFFFF);
  Turned->SetBorderSize(12);
  Turned->SetRotation(90);
  SC.FDisplayMode = dmLive;
  Ready();
  ASSERT_NE(Turned->BorderTexture(), nullptr);
  const std::vector<uint32_t> Px = Paint();
  SavePng(Px, "slide-layers.png");
  // The gradient: red on the left, blue on the right, purple between, no green.
  const uint32_t Left = At(Px, 20, 1000), Mid = At(Px, 600, 1000), Right = At(Px, 1900, 60);
  EXPECT_GT((Left >> 16) & 0xFF, 200u) << std::hex << Left;
  EXPECT_LT(Left & 0xFF, 50u) << std::hex << Left;
  EXPECT_GT(Right & 0xFF, 200u) << std::hex << Right;
  EXPECT_LT((Right >> 16) & 0xFF, 50u) << std::hex << Right;
  EXPECT_GT((Mid >> 16) & 0xFF, 40u) << std::hex << Mid;
  EXPECT_GT(Mid & 0xFF, 40u) << std::hex << Mid;
  EXPECT_EQ((Mid >> 8) & 0xFF, 0u) << std::hex << Mid;
  EXPECT_TRUE(Near(At(Px, 300, 300), Green)) << std::hex << At(Px, 300, 300);
  // Turned, the yellow element covers x 930..1470 from y 220 to 1080; its border runs along
  // the turned left edge, white, and not along the unturned one at x = 720.
  EXPECT_TRUE(Near(At(Px, 1200, 400), 0xFFFFFF00)) << std::hex << At(Px, 1200, 400);
  EXPECT_FALSE(Near(At(Px, 800, 700), 0xFFFFFF00)) << "not where it lay unturned " << std::hex << At(Px, 800, 700);
  uint32_t Line = 0, Unturned = 0;
  for (int32_t X = 900; X < 960; ++X) Line = std::max(Line, (At(Px, X, 700) >> 8) & 0xFF);
  for (int32_t X = 690; X < 750; ++X) Unturned = std::max(Unturned, (At(Px, X, 700) >> 8) & 0xFF);
  EXPECT_GT(Line, 250u);
  EXPECT_LT(Unturned, 5u);
}

TEST_F(SlidePaint, CopyrightOnTheFirstSlideOnlyWhenMarkedSo) {
  TkvSlideElement* Copyright = Add(etText, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);
  Copyright->SetUID(u"COPYRIGHT");
  Ready();
  SC.FDisplayMode = dmLive;
  struct Case {
    bool FirstOnly, FirstSlide, Painted;
  } Cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
  for (const Case& C : Cases) {
    Copyright->SetStylePropertyValue(u"Song_Copyright_Attributes", u"First_Slide_Only", dtBoolean,
                                     Variant(C.FirstOnly));
    S->SetFirstSlide(C.FirstSlide);
    EXPECT_TRUE(Near(At(Paint(), 960, 540), C.Painted ? Blue : Red)) << C.FirstOnly << " " << C.FirstSlide;
  }
}

TEST_F(SlidePaint, FoldBackAndAlternateOutputsSkipTheirElements) {
  TkvSlideElement* Target = Add(etFoldBackTarget, 0.0f, 0.0f, 0.25f, 0.25f, 0x00FF00);
  TkvSlideElement* Styled = Add(etImage, 0.75f, 0.75f, 0.25f, 0.25f, 0xFF0000);
  Styled->SetElementStyleType(estFoldBack);
  Ready();
  SC.FDisplayMode = dmLive;
  TkvSlide* Other = AddSlide(P);
  struct Case {
    TkvPresentationDisplayType Type;
    TkvRenderViewPort View;
    bool Frozen;
    bool FrozenHere;
    bool TargetShown, StyledShown;
  } Cases[] = {
      {dtMain, rvpPreview, false, false, true, true},      {dtAltOutput, rvpPreview, false, false, false, false},
      {dtAltOutput, rvpDirectX, false, false, true, true}, {dtFoldBack, rvpPreview, false, false, false, false},
      {dtFoldBack, rvpDirectX, false, false, true, false}, {dtFoldBack, rvpDirectX, true, true, true, false},
      {dtFoldBack, rvpDirectX, true, false, false, true},  {dtFoldBack, rvpWeb, true, false, true, true},
  };
  for (const Case& C : Cases) {
    SC.FDisplayType = C.Type;
    Renderer.FViewPort = C.View;
    Renderer.FFoldBackFrozen = C.Frozen;
    Renderer.FFoldBackFrozenSlide = C.FrozenHere ? S : Other;
    const std::vector<uint32_t> Px = Paint();
    const std::string What = std::to_string(C.Type) + " " + std::to_string(C.View) + " " + std::to_string(C.Frozen) +
                             std::to_string(C.FrozenHere);
    EXPECT_TRUE(Near(At(Px, 100, 100), C.TargetShown ? Green : Red)) << What;
    EXPECT_TRUE(Near(At(Px, 1800, 1000), C.StyledShown ? Blue : Red)) << What;
  }
  Renderer.FFoldBackFrozen = false;
  Renderer.FFoldBackFrozenSlide = nullptr;
  (void)Target;
}

TEST_F(SlidePaint, AnOutputLeftOfTheBufferIsClippedAndTheViewPortRestored) {
  // An element that reaches out past the output's right edge.
  Add(etImage, 0.9f, 0.25f, 0.2f, 0.5f, 0xFF0000);
  SC.FDisplayMode = dmLive;
  Ready();
  const Ref<IkvContextDims> D = Renderer.FContext->GetDims();
  const TkvVectorRectF Before = D->GetViewPortPost();
  TkvVectorRectF After;
  auto PaintSeeing = [&] {
    return Renderer.Render(W, H, Black, [&] {
      S->Paint(false, 0);
      After = D->GetViewPortPost();
    });
  };
  // The output is the buffer: nothing is clipped and the view port is left alone.
  std::vector<uint32_t> Px = PaintSeeing();
  EXPECT_TRUE(Near(At(Px, 1830, 540), Blue)) << std::hex << At(Px, 1830, 540);
  EXPECT_EQ(After, Before);
  // Scrolled so that the output begins 100 pixels left of the buffer.
  D->SetScrollPos(TPointF(-860.0f / 1920.0f, 0.5f));
  ASSERT_NEAR(S->OutputRect().Left, -100, 0.01);
  Px = PaintSeeing();
  SavePng(Px, "slide-viewport.png");
  EXPECT_TRUE(Near(At(Px, 1810, 540), Blue)) << std::hex << At(Px, 1810, 540);
  EXPECT_TRUE(Near(At(Px, 1810, 100), Red)) << std::hex << At(Px, 1810, 100);
  for (int32_t X : {1830, W - 1})
    for (int32_t Y : {10, 540})
      EXPECT_TRUE(Near(At(Px, X, Y), Black)) << X << "," << Y << std::hex << " " << At(Px, X, Y);
  // Nothing inside the buffer is lost on the left.
  EXPECT_TRUE(Near(At(Px, 0, 540), Red)) << std::hex << At(Px, 0, 540);
  EXPECT_EQ(After, Before) << "restored after the paint";
  // Locked, the view port is not touched either.
  S->LockPaint();
  Px = PaintSeeing();
  EXPECT_EQ(After, Before);
  S->UnLockPaint();
}

TEST_F(SlidePaint, ALineBorderAtTheElementsAndItsOwnOpacity) {
  Fill(Background, 0x000000);
  // Blue, 480 x 270 to 1440 x 810, with a white line: the line is what shows in green.
  TkvSlideElement* E = Add(etImage, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);
  E->SetBorder(ebLine);
  E->SetBorderColor(0xFFFFFF);
  E->SetBorderSize(20);
  SC.FDisplayMode = dmLive;
  // The brightest line pixel across the left edge.
  auto Edge = [&](const std::vector<uint32_t>& Px) {
    uint32_t Best = 0;
    for (int32_t X = 440; X < 520; ++X) Best = std::max(Best, (At(Px, X, 540) >> 8) & 0xFF);
    return Best;
  };
  struct Case {
    int32_t Opacity, BorderOpacity;
    uint32_t Alpha;  // Round(O/100 x BO/100 x 255)
  } Cases[] = {{100, 100, 255}, {50, 50, 64}, {100, 30, 76}, {0, 100, 0}};
  for (const Case& C : Cases) {
    E->SetOpacity(C.Opacity);
    E->SetBorderOpacity(C.BorderOpacity);
    Ready();
    ASSERT_NE(E->BorderTexture(), nullptr);
    const std::vector<uint32_t> Px = Paint();
    EXPECT_NEAR(int32_t(Edge(Px)), int32_t(C.Alpha), 2) << C.Opacity << " " << C.BorderOpacity;
    EXPECT_EQ((At(Px, 960, 540) >> 8) & 0xFF, 0u) << "no line inside " << std::hex << At(Px, 960, 540);
  }
  // Turned with the element: at 90 degrees about its centre the left edge lies at x = 690.
  E->SetOpacity(100);
  E->SetBorderOpacity(100);
  E->SetRotation(90);
  Ready();
  const std::vector<uint32_t> Px = Paint();
  uint32_t Turned = 0;
  for (int32_t X = 650; X < 730; ++X) Turned = std::max(Turned, (At(Px, X, 540) >> 8) & 0xFF);
  EXPECT_GT(Turned, 250u);
  EXPECT_LT(Edge(Px), 5u) << "nothing is left at the unturned edge";
}

TEST_F(SlidePaint, ASharpShadowAtItsAngleAndOffsetIsMadeOnceAndKept) {
  Fill(Background, 0x000000);
  TkvSlideElement* E = Add(etImage, 0.25f, 0.25f, 0.25f, 0.25f, 0xFF0000);  // blue, 480 x 270 to 960 x 540
  E->SetShadow(true);
  E->SetShadowColor(0x00FF00);
  E->SetShadowOpacity(100);
  E->SetShadowRadius(0);
  E->SetShadowOffset(40);
  SC.FDisplayMode = dmLive;
  struct Case {
    int32_t Angle;
    int32_t X, Y;  // inside the shadow, outside the element
  } Cases[] = {{0, 980, 400}, {270, 700, 560}, {90, 700, 250}, {180, 460, 400}};
  for (const Case& C : Cases) {
    E->SetShadowAngle(C.Angle);
    Ready();
    E->SetShadowTexture(nullptr);
    std::vector<uint32_t> Px = Paint();
    const Ref<IkvTexture> Made = E->ShadowTexture();
    ASSERT_NE(Made, nullptr) << C.Angle;
    EXPECT_TRUE(Near(At(Px, C.X, C.Y), Green)) << C.Angle << std::hex << " " << At(Px, C.X, C.Y);
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << "the element above its shadow " << std::hex << At(Px, 700, 400);
    EXPECT_TRUE(Near(At(Px, 1100, 800), Black)) << std::hex << At(Px, 1100, 800);
    if (C.Angle == 270) SavePng(Px, "slide-shadow.png");
    // The next paint draws the kept shadow, the same.
    Px = Paint();
    EXPECT_EQ(E->ShadowTexture(), Made) << C.Angle;
    EXPECT_TRUE(Near(At(Px, C.X, C.Y), Green)) << C.Angle << " kept " << std::hex << At(Px, C.X, C.Y);
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << std::hex << At(Px, 700, 400);
  }
  // A new clip size remakes it; no opacity, no shadow.
  const Ref<IkvTexture> Before = E->ShadowTexture();
  E->SetPositionLow(0.25f, 0.25f, 0.3f, 0.25f);
  (void)Paint();
  EXPECT_NE(E->ShadowTexture(), Before);
  E->SetShadowOpacity(0);
  E->SetShadowTexture(nullptr);
  const std::vector<uint32_t> Px = Paint();
  EXPECT_EQ(E->ShadowTexture(), nullptr);
  EXPECT_TRUE(Near(At(Px, 700, 560), Black)) << std::hex << At(Px, 700, 560);
}

// A context of the GL back end that counts the render targets it lends, and refuses them when
// told to.
class TCountingContext : public TkvContextDX9 {
 public:
  static Ref<TCountingContext> Make() {
    EXPECT_NE(gputest::SoftwareDisplay(), nullptr);
    Ref<TCountingContext> C(new TCountingContext);
    EXPECT_TRUE(C->InitContext(nullptr));
    return C;
  }
  Ref<IkvTexture> GetRenderTargetFromBuffer(uint32_t Width, uint32_t Height, TkvContextClientList* Clients) override {
    Lent.fetch_add(1);
    if (Refuse) return nullptr;
    return TkvContextDX9::GetRenderTargetFromBuffer(Width, Height, Clients);
  }
  std::atomic<int32_t> Lent{0};
  bool Refuse = false;
};

// A two-pass box blur (across, then down) with the blur's values; every pass it draws records
// them with the render target it draws into.
class TTestBlur : public TkvContextFilter {
 public:
  struct TPass {
    int32_t Pass;
    int32_t Width, Height;
    float Radius;
    IkvTexture* Texture;
    IkvTexture* Target;
  };
  static Ref<IkvContextFilter> Create(IkvContext* Context) {
    Ref<TTestBlur> F(new TTestBlur);
    F->FPassCount = 2;
    F->CreateDefaultVertexShader();
    F->FShaders.push_back(Ref<IkvContextShader>(new TkvContextShader(
        TContextShaderKind::PixelShader, {TContextShaderSource(TContextShaderArch::GLSL, WriteGpuEffect(Effect()))})));
    if (!F->InitShaders(Context)) return nullptr;
    Last = F.get();
    return Ref<IkvContextFilter>(F.get());
  }
  std::vector<TPass> Passes;
  // The filter Create made last.
  static inline TTestBlur* Last = nullptr;

 protected:
  void ApplyPassVariables(int32_t APass) override {
    TkvContextFilter::ApplyPassVariables(APass);
    constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;
    const Ref<IkvTexture> Texture = GetFilterValuesAsTexture(u"Texture");
    SetShaderTexture(PS, u"Texture", Texture);
    SetShaderFloat(PS, u"Radius", GetFilterValuesAsFloat(u"Radius"));
    SetShaderInteger(PS, u"Width", GetFilterValuesAsInteger(u"Width"));
    SetShaderInteger(PS, u"Height", GetFilterValuesAsInteger(u"Height"));
    Passes.push_back({APass, GetFilterValuesAsInteger(u"Width"), GetFilterValuesAsInteger(u"Height"),
                      GetFilterValuesAsFloat(u"Radius"), Texture.get(), FContext->GetRenderTarget().get()});
  }

 private:
  static std::string Fragment(const char* Step) {
    return std::string(
               "#version 330 core\n"
               "uniform sampler2D Texture;\n"
               "uniform float Radius;\n"
               "uniform int Width;\n"
               "uniform int Height;\n"
               "in vec4 v_Color0;\n"
               "in vec2 v_TexCoord0;\n"
               "out vec4 o_Color;\n"
               "void main() {\n"
               "  int R = int(Radius);\n"
               "  vec4 Sum = vec4(0.0);\n"
               "  for (int i = -R; i <= R; ++i) {\n"
               "    vec2 t = v_TexCoord0 + ") +
           Step +
           ";\n"
           "    if (all(greaterThanEqual(t, vec2(0.0))) && all(lessThanEqual(t, vec2(1.0))))\n"
           "      Sum += textureLod(Texture, t, 0.0);\n"
           "  }\n"
           "  o_Color = Sum / float(2 * R + 1);\n"
           "}\n";
  }
  static TGpuEffect Effect() {
    TGpuEffect E;
    E.Technique = "box";
    E.Passes.push_back(
        {"across", {{"ZEnable", "false"}}, kWorldViewProjVertexGLSL, Fragment("vec2(float(i) / float(Width), 0.0)")});
    E.Passes.push_back(
        {"down", {{"ZEnable", "false"}}, kWorldViewProjVertexGLSL, Fragment("vec2(0.0, float(i) / float(Height))")});
    E.Uniforms = {
        {"Radius", "Radius", TGpuUniformType::Float, {0}},
        {"Width", "Width", TGpuUniformType::Int, {1}},
        {"Height", "Height", TGpuUniformType::Int, {1}},
        {"Texture", "Texture", TGpuUniformType::Sampler2D, {}},
        {"WorldViewProj", "WorldViewProj", TGpuUniformType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    E.Samplers.push_back({"TextureState",
                          0,
                          "Texture",
                          {{"MinFilter", "Point"},
                           {"MagFilter", "Point"},
                           {"MipFilter", "None"},
                           {"AddressU", "Clamp"},
                           {"AddressV", "Clamp"}}});
    return E;
  }
};

// The registered blur create method for one test, unregistered after it.
struct TBlurRegistration {
  explicit TBlurRegistration(TkvGaussianBlurCreateMethod Method) {
    TkvShowControllerBase::RegisterGaussianBlurCreateMethod(Method);
  }
  ~TBlurRegistration() { TkvShowControllerBase::RegisterGaussianBlurCreateMethod(nullptr); }
};

class TCountingFixture : public ::testing::Test {
 protected:
  TCountingFixture() : Context(TCountingContext::Make()), Renderer(Ref<IkvContext>(Context.get())) {}
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
    ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), 0x000000, true, false),
              nullptr);
    SC.FDisplayMode = dmLive;
    // Blue, 480 x 270 to 960 x 540.
    E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.25f, 0.25f, 0.25f, 0.25f);
    ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(E, 0xFF0000, true, false), nullptr);
  }
  void Ready() {
    S->UnPrepared();
    S->InitResourceData();
    if (!Acquired) S->AquireResourceData();
    Acquired = true;
    S->PrepareSlide(false);
  }
  void TearDown() override {
    if (Acquired) S->ReleaseResourceData();
  }
  // The render targets the paint borrowed, with its pixels.
  std::vector<uint32_t> Paint(int32_t& Lent) {
    const int32_t Before = Context->Lent.load();
    std::vector<uint32_t> Px = Renderer.Render(W, H, Black, [&] { S->Paint(false, 0); });
    // The frame's own target is made, not borrowed.
    Lent = Context->Lent.load() - Before;
    return Px;
  }
  static uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) {
    return Px[size_t(Y) * size_t(W) + size_t(X)];
  }
  static uint32_t Channel(uint32_t Px, int32_t Shift) { return (Px >> Shift) & 0xFF; }

  Ref<TCountingContext> Context;
  TTestRenderer Renderer;
  TPaintController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* E = nullptr;
  bool Acquired = false;
};

using ElementEffects = TCountingFixture;

// The shadow's lower edge at x = 700 (it ends near y = 580): how many pixels of the column
// are neither black nor full green.
int32_t SoftPixels(const std::vector<uint32_t>& Px) {
  int32_t Soft = 0;
  for (int32_t Y = 560; Y < 600; ++Y) {
    const uint32_t G = (Px[size_t(Y) * size_t(W) + 700] >> 8) & 0xFF;
    if (G > 8 && G < 247) ++Soft;
  }
  return Soft;
}

TEST_F(ElementEffects, AShadowIsBlurredByTheControllersFilterElseSharp) {
  E->SetShadow(true);
  E->SetShadowColor(0x00FF00);
  E->SetShadowOpacity(100);
  E->SetShadowRadius(8);
  E->SetShadowOffset(40);
  E->SetShadowAngle(270);
  enum TBlur { None, Registered, OnController };
  for (TBlur Blur : {None, Registered, OnController}) {
    SCOPED_TRACE(Blur);
    std::unique_ptr<TBlurRegistration> Registration;
    SC.FFilterGaussianBlur = nullptr;
    TTestBlur::Last = nullptr;
    if (Blur == Registered) Registration = std::make_unique<TBlurRegistration>(&TTestBlur::Create);
    if (Blur == OnController) {
      SC.FFilterGaussianBlur = TTestBlur::Create(Context.get());
      ASSERT_NE(SC.FFilterGaussianBlur, nullptr);
    }
    Ready();
    E->SetShadowTexture(nullptr);
    int32_t Lent = 0;
    std::vector<uint32_t> Px = Paint(Lent);
    const Ref<IkvTexture> Shadow = E->ShadowTexture();
    ASSERT_NE(Shadow, nullptr);
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << std::hex << At(Px, 700, 400);
    EXPECT_GT(Channel(At(Px, 700, 565), 8), 200u) << "the shadow below " << std::hex << At(Px, 700, 565);
    if (Blur == None) {
      EXPECT_EQ(SC.FFilterGaussianBlur, nullptr);
      EXPECT_LE(SoftPixels(Px), 2) << "sharp";
      EXPECT_EQ(Lent, 3) << "the buffer, the shadow's copy and the blur's second target";
    } else {
      ASSERT_NE(TTestBlur::Last, nullptr);
      EXPECT_EQ(SC.FFilterGaussianBlur.get(), static_cast<IkvContextFilter*>(TTestBlur::Last))
          << "kept on the controller";
      EXPECT_GE(SoftPixels(Px), 6) << "blurred";
      EXPECT_EQ(Lent, 3);
      // Buffer 488 x 278 (the clip on whole pixels, grown by 4), enlarged by 8 on each side;
      // two rounds, the second at half the radius, each reading the copy into the second target
      // and that back into the copy.
      const std::vector<TTestBlur::TPass>& Passes = TTestBlur::Last->Passes;
      ASSERT_EQ(Passes.size(), 4u);
      const float Radii[] = {8, 8, 4, 4};
      for (size_t I = 0; I < 4; ++I) {
        EXPECT_EQ(Passes[I].Pass, int32_t(I % 2)) << I;
        EXPECT_EQ(Passes[I].Width, 504) << I;
        EXPECT_EQ(Passes[I].Height, 294) << I;
        EXPECT_EQ(Passes[I].Radius, Radii[I]) << I;
        const bool Across = I % 2 == 0;
        EXPECT_EQ(Passes[I].Texture, Across ? Shadow.get() : Passes[I - 1].Target) << I;
        EXPECT_EQ(Passes[I].Target, Across ? Passes[I + 1].Texture : Shadow.get()) << I;
        EXPECT_NE(Passes[I].Texture, Passes[I].Target) << I;
      }
    }
    // The next paint draws the kept shadow and borrows nothing.
    const size_t PassesBefore = TTestBlur::Last != nullptr ? TTestBlur::Last->Passes.size() : 0;
    Px = Paint(Lent);
    EXPECT_EQ(Lent, 0);
    EXPECT_EQ(E->ShadowTexture(), Shadow);
    if (TTestBlur::Last != nullptr) {
      EXPECT_EQ(TTestBlur::Last->Passes.size(), PassesBefore);
    }
    EXPECT_GT(Channel(At(Px, 700, 565), 8), 200u) << std::hex << At(Px, 700, 565);
  }
  SC.FFilterGaussianBlur = nullptr;
}

// The effect radius in pixels: the setting times window scale and zoom, rounded half to even,
// at least 1 for a setting that is not 0; a radius of 1 at window scale 0.3 still blurs.
TEST_F(ElementEffects, TheEffectRadiusScalesRoundsAndStaysAtLeastOne) {
  struct Case {
    int32_t Setting;
    float WindowScale, Zoom;
    int32_t Pixels;
  } Cases[] = {{0, 1, 1, 0}, {1, 0.3f, 1, 1}, {5, 0.5f, 1, 2}, {3, 0.5f, 1, 2}, {7, 1, 0.5f, 4}, {8, 1, 2, 16}};
  for (const Case& C : Cases) {
    SC.FWindowScale = C.WindowScale;
    SC.FZoom = C.Zoom;
    EXPECT_EQ(E->EffectRadius(C.Setting), C.Pixels) << C.Setting << " " << C.WindowScale << " " << C.Zoom;
  }
  SC.FZoom = 1;
  SC.FWindowScale = 0.3f;
  const TBlurRegistration Registration(&TTestBlur::Create);
  TTestBlur::Last = nullptr;
  E->SetShadow(true);
  E->SetShadowOpacity(100);
  E->SetShadowRadius(1);
  Ready();
  int32_t Lent = 0;
  (void)Paint(Lent);
  SC.FWindowScale = 1;
  ASSERT_NE(TTestBlur::Last, nullptr);
  ASSERT_EQ(TTestBlur::Last->Passes.size(), 4u);
  EXPECT_EQ(TTestBlur::Last->Passes[0].Radius, 1.0f);
  EXPECT_EQ(TTestBlur::Last->Passes[2].Radius, 0.5f);
}

// On an output wider than the largest texture the device takes, an element across it gets no
// buffer from the context and paints without its shadow.
TEST_F(ElementEffects, AnElementPastTheLargestTexturePaintsWithoutEffects) {
  GLint Max = 0;
  (void)Renderer.Render(8, 8, Black, [&] { GL().GetIntegerv(GL_MAX_TEXTURE_SIZE, &Max); });
  ASSERT_GT(Max, 0);
  const int32_t Wide = Max + 1000;
  SC.FTargetSize = TRect(0, 0, Wide, H);
  SC.SetOutputSize(SC.FTargetSize);
  E->SetPositionLow(0, 0.25f, 1, 0.25f);
  E->SetShadow(true);
  E->SetShadowColor(0x00FF00);
  E->SetShadowOpacity(100);
  E->SetShadowOffset(40);
  E->SetShadowAngle(270);
  Ready();
  const Ref<IkvContext> C = Context.get();
  const Ref<IkvTexture> Target = dx9test::RenderTarget(C, W, H);
  ASSERT_NE(Target, nullptr);
  C->Resize(float(Wide), float(H), 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, float(Wide), float(H)));
  ASSERT_GT(E->ClipRect().Width, float(Max));
  const int32_t Before = Context->Lent.load();
  C->LockPaint();
  C->SetRenderTarget(Target);
  C->Clear(Black);
  S->Paint(false, 0);
  C->SetRenderTarget(nullptr);
  C->UnLockPaint();
  const std::vector<uint32_t> Px = dx9test::ReadTexture(Target);
  TGpuContext::ReleaseCurrent();
  EXPECT_GE(Context->Lent.load() - Before, 1) << "a buffer was asked for";
  EXPECT_EQ(E->ShadowTexture(), nullptr);
  ASSERT_EQ(Px.size(), size_t(W) * H);
  // A quarter of the height down, the element; below it, no shadow.
  const int32_t Top = H / 4, Bottom = H / 2;
  EXPECT_EQ(At(Px, 100, (Top + Bottom) / 2) & 0xFF, 0xFFu) << std::hex << At(Px, 100, (Top + Bottom) / 2);
  EXPECT_EQ(At(Px, 100, Bottom + 20) & 0xFFFFFF, 0u) << std::hex << At(Px, 100, Bottom + 20);
}

TEST_F(ElementEffects, RefusedRenderTargetsPaintTheElementWithoutEffects) {
  E->SetShadow(true);
  E->SetShadowColor(0x00FF00);
  E->SetShadowOpacity(100);
  E->SetShadowOffset(40);
  E->SetShadowAngle(270);
  E->SetReflection(true);
  E->SetReflectionOpacity(100);
  Ready();
  Context->Refuse = true;
  int32_t Lent = 0;
  const std::vector<uint32_t> Px = Paint(Lent);
  Context->Refuse = false;
  EXPECT_GE(Lent, 1);
  EXPECT_EQ(E->ShadowTexture(), nullptr);
  EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << std::hex << At(Px, 700, 400);
  for (int32_t Y : {560, 600, 700}) EXPECT_TRUE(Near(At(Px, 700, Y), Black)) << Y << std::hex << " " << At(Px, 700, Y);
}

// The element 480 x 270 to 960 x 540: its mirror image lies below it, the distance apart,
// brightest next to the element and gone at its far end; at opacity 0, or off, there is none
// and no buffer is made.
TEST_F(ElementEffects, AReflectionBelowWithItsGapFadingAway) {
  auto BlueAt = [](const std::vector<uint32_t>& Px, int32_t Y) { return int32_t(At(Px, 700, Y) & 0xFF); };
  struct Case {
    bool On;
    int32_t Opacity, Distance;
    int32_t Near;  // the blue right below the gap: Round(Opacity/100 x 255), the mask whole there
  } Cases[] = {{true, 100, 20, 255}, {true, 50, 20, 128}, {true, 100, 60, 255}, {true, 0, 20, 0}, {false, 100, 20, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.On) + " " + std::to_string(C.Opacity) + " " + std::to_string(C.Distance));
    E->SetReflection(C.On);
    E->SetReflectionOpacity(C.Opacity);
    E->SetReflectionDistance(C.Distance);
    E->SetReflectionSize(100);
    Ready();
    EXPECT_EQ(E->ReflectionMask() != nullptr, C.On);
    int32_t Lent = 0;
    const std::vector<uint32_t> Px = Paint(Lent);
    EXPECT_EQ(Lent, C.Near > 0 ? 2 : 0) << "the buffer and the reflection's copy";
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << std::hex << At(Px, 700, 400);
    const int32_t Top = 540 + C.Distance;
    EXPECT_EQ(BlueAt(Px, Top - 5), 0) << "the gap";
    EXPECT_NEAR(BlueAt(Px, Top + 2), C.Near, 10);
    if (C.Near > 0) {
      // Fading away: every 30 pixels down darker, nothing left at the far end.
      for (int32_t Y = Top + 2; Y + 30 < Top + 200; Y += 30) EXPECT_LT(BlueAt(Px, Y + 30), BlueAt(Px, Y)) << Y;
      EXPECT_LE(BlueAt(Px, Top + 265), 2);
      EXPECT_EQ(BlueAt(Px, 1000), 0) << "nothing beside the element";
    }
    EXPECT_EQ(At(Px, 1000, Top + 2) & 0xFFFFFF, 0u) << "nothing beside the element";
  }
}

// Sharp and blurred shadows and a reflection, side by side.
TEST_F(ElementEffects, SharpAndBlurredShadowsAndAReflection) {
  const TBlurRegistration Registration(&TTestBlur::Create);
  E->SetPositionLow(0.05f, 0.2f, 0.25f, 0.25f);
  TkvSlideElement* Blurred = S->CreateElement(etImage, -1);
  Blurred->SetPositionLow(0.375f, 0.2f, 0.25f, 0.25f);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(Blurred, 0x00FFFF, true, false), nullptr);  // yellow
  TkvSlideElement* Mirrored = S->CreateElement(etImage, -1);
  Mirrored->SetPositionLow(0.7f, 0.2f, 0.25f, 0.25f);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(Mirrored, 0xFF00FF, true, false), nullptr);  // magenta
  for (auto [El, Radius] : {std::pair{E, 0}, {Blurred, 12}}) {
    El->SetShadow(true);
    El->SetShadowColor(0x808080);
    El->SetShadowOpacity(80);
    El->SetShadowRadius(Radius);
    El->SetShadowOffset(30);
    El->SetShadowAngle(315);
  }
  Mirrored->SetReflection(true);
  Mirrored->SetReflectionOpacity(60);
  Mirrored->SetReflectionDistance(10);
  Mirrored->SetReflectionSize(80);
  Ready();
  int32_t Lent = 0;
  const std::vector<uint32_t> Px = Paint(Lent);
  SavePng(Px, "slide-effects.png");
  // The sharp shadow's lower edge against the blurred one's, about 21 pixels below the
  // elements' (y = 486).
  auto Soft = [&](int32_t X) {
    int32_t N = 0;
    for (int32_t Y = 488; Y < 540; ++Y)
      if (const uint32_t G = (At(Px, X, Y) >> 8) & 0xFF; G > 8 && G < 96) ++N;
    return N;
  };
  EXPECT_LE(Soft(300), 2);
  EXPECT_GE(Soft(940), 8);
  EXPECT_GT(At(Px, 1600, 498) & 0xFF, 100u) << "the reflection " << std::hex << At(Px, 1600, 498);
}

}  // namespace

// A video with packed alpha changes its shape every frame: the element's shadow is made anew in
// each paint. Without alpha the shadow made once is kept.
TEST_F(SlidePaint, AnAlphaVideosShadowIsMadeAnewInEveryPaint) {
  Fill(Background, 0x000000);
  SC.FDisplayMode = dmLive;
  for (TkvVideoAlphaChannelMode Mode : {acmAuto, acmSideBySide, acmTopToBottom}) {
    SCOPED_TRACE(int(Mode));
    TkvSlideElement* E = Add(etVideo, 0.25f, 0.25f, 0.25f, 0.25f, 0xFF0000);
    E->SetShadow(true);
    E->SetShadowColor(0x00FF00);
    E->SetShadowOpacity(100);
    E->SetShadowRadius(0);
    E->SetShadowOffset(40);
    auto* Video = new TkvVideoResource();
    Video->SetAlphaChannelMode(Mode);
    E->ForegroundPainter()->SetResource(Video);
    Ready();
    EXPECT_EQ(E->UsesAlphaVideo(E->ForegroundPainter()), Mode != acmAuto);
    EXPECT_FALSE(E->UsesAlphaVideo(E->BackgroundPainter()));
    std::vector<uint32_t> Px = Paint();
    const Ref<IkvTexture> First = E->ShadowTexture();
    ASSERT_NE(First, nullptr);
    Px = Paint();
    EXPECT_EQ(E->ShadowTexture() == First, Mode == acmAuto);
    EXPECT_TRUE(Near(At(Px, 980, 400), Green)) << "a shadow is drawn either way " << std::hex << At(Px, 980, 400);
    E->SetHidden(true);
  }
}
