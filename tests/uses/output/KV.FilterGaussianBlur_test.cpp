#include "KV.FilterGaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.ContextVertex.h"
#include "TestProcess.h"

namespace {

using namespace dx9test;

// The blur with what it sends to the pixel shader written down on the way.
class TRecordingBlur : public TkvFilterGaussianBlur {
 public:
  bool Init(IkvContext* Context) { return InitShaders(Context); }
  void SetShaderFloat(TContextShaderKind Kind, const String& Name, float Value) override {
    if (Kind == TContextShaderKind::PixelShader) Floats.push_back({UTF16ToUTF8(Name), Value});
    TkvFilterGaussianBlur::SetShaderFloat(Kind, Name, Value);
  }
  void SetShaderTexture(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Value) override {
    if (Kind == TContextShaderKind::PixelShader) Textures.push_back({UTF16ToUTF8(Name), Value.get()});
    TkvFilterGaussianBlur::SetShaderTexture(Kind, Name, Value);
  }
  std::vector<std::pair<std::string, float>> Floats;
  std::vector<std::pair<std::string, IkvTexture*>> Textures;
};

// A context of the back end that counts the shaders it is asked to initialise.
class TCountingContext : public TkvContextDX9 {
 public:
  int InitShaderCalls = 0;

 protected:
  bool InitShaderLow(const Ref<IkvContextShader>& Shader) override {
    ++InitShaderCalls;
    return TkvContextDX9::InitShaderLow(Shader);
  }
};

TEST(KVFilterGaussianBlur, WrapsTheRegisteredFilterAndAnUnknownNameHasNoPasses) {
  Ref<TkvFilterGaussianBlur> Blur(new TkvFilterGaussianBlur);
  EXPECT_EQ(Blur->GetPassCount(), 2);
  EXPECT_EQ(Blur->GetFilterType(), ftShader);
  ASSERT_TRUE(Blur->GetVertexShader());
  EXPECT_EQ(Blur->GetVertexShader()->GetShaderType(), stShader);
  EXPECT_EQ(Blur->GetVertexShader()->GetKind(), TContextShaderKind::VertexShader);
  // Outside a pass there is no pixel shader.
  EXPECT_FALSE(Blur->GetPixelShader());
  const TContextShaderSource VS = Blur->GetVertexShader()->GetSourceByArch(TContextShaderArch::GLSL);
  EXPECT_TRUE(VS.IsDefined());
  EXPECT_FALSE(Blur->GetVertexShader()->GetSourceByArch(TContextShaderArch::DX9).IsDefined());
  Blur->GetVertexShader()->SetHandle(7);
  EXPECT_EQ(Blur->GetVertexShader()->GetHandle(), 7u);
  Blur->GetVertexShader()->SetHandle(0);

  Ref<TkvContextFilterFMX> None(new TkvContextFilterFMX(u"NoSuchFilter"));
  EXPECT_EQ(None->GetPassCount(), 0);
  EXPECT_FALSE(None->GetVertexShader());
  EXPECT_FALSE(None->BeginPass(0));
}

TEST(KVFilterGaussianBlur, StepVariablePerPassFromWidthAndHeight) {
  const Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  const Ref<IkvTexture> Picture = RenderTarget(C, 8, 8);
  ASSERT_TRUE(Picture);
  Ref<TRecordingBlur> Blur(new TRecordingBlur);
  ASSERT_TRUE(Blur->Init(C.get()));
  struct Case {
    float Radius;
    int32_t Width, Height, Pass;
    float Step;
  };
  // d = Radius / 100 × 6.8; the horizontal pass divides the width by it, the vertical one
  // the height.
  for (const Case& K : {Case{100, 680, 340, 0, 100}, Case{50, 680, 340, 0, 200}, Case{100, 680, 340, 1, 50},
                        Case{50, 680, 340, 1, 100}, Case{25, 1920, 1080, 1, 635.294117f}, Case{0, 680, 340, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "radius " << K.Radius << " pass " << K.Pass);
    Blur->SetFilterValuesAsFloat(u"Radius", K.Radius);
    Blur->SetFilterValuesAsInteger(u"Width", K.Width);
    Blur->SetFilterValuesAsInteger(u"Height", K.Height);
    Blur->SetFilterValuesAsTexture(u"Texture", Picture);
    ASSERT_TRUE(Blur->BeginPass(K.Pass));
    Blur->Floats.clear();
    Blur->Textures.clear();
    Blur->UpdateFilterVariables();
    Blur->EndPass();
    ASSERT_EQ(Blur->Floats.size(), 1u);
    EXPECT_EQ(Blur->Floats[0].first, "Width");
    EXPECT_NEAR(Blur->Floats[0].second, K.Step, K.Step * 1e-5);
    ASSERT_EQ(Blur->Textures.size(), 1u);
    EXPECT_EQ(Blur->Textures[0], std::make_pair(std::string("Input"), Picture.get()));
    // The filter's own values stay as set.
    EXPECT_EQ(Blur->GetFilterValuesAsInteger(u"Width"), K.Width);
  }
}

// Stays the last test to touch the failure flag: it runs in a child process, since the
// flag lasts as long as the process.
TEST(KVFilterGaussianBlur, AfterOneFailureNoneWithoutAskingTheContext) {
  const int Rc = lmrtest::RunChild([] {
    // Without a device no shader initialises.
    Ref<TCountingContext> Dead(new TCountingContext);
    if (TkvFilterGaussianBlur::Create(Dead.get())) return 1;
    if (Dead->InitShaderCalls == 0) return 2;
    const int Calls = Dead->InitShaderCalls;
    Ref<TCountingContext> Other(new TCountingContext);
    if (TkvFilterGaussianBlur::Create(Other.get()) || TkvFilterGaussianBlur::Create(Dead.get())) return 3;
    if (Other->InitShaderCalls != 0 || Dead->InitShaderCalls != Calls) return 4;
    return 0;
  });
  EXPECT_EQ(Rc, 0);
}

class BlurPicture : public ::testing::Test {
 protected:
  static constexpr uint32_t W = 96, H = 32, Line = 48;
  void SetUp() override {
    C = NewContext();
    ASSERT_TRUE(C->GetValid());
    C->Resize(W, H, 1);
    C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
    Source = RenderTarget(C, W, H);
    Temp = RenderTarget(C, W, H);
    ASSERT_TRUE(Source && Temp);
    // Opaque black with one white column.
    std::vector<uint32_t> Px(W * H, 0xFF000000);
    for (uint32_t Y = 0; Y < H; ++Y) Px[Y * W + Line] = 0xFFFFFFFF;
    FillTexture(Source, Px);
    Blur = TkvFilterGaussianBlur::Create(C.get());
    ASSERT_TRUE(Blur);
  }

  // Both passes the way element shadows run them: Source into Temp, Temp into Out.
  Ref<IkvTexture> Blurred(float Radius) {
    Ref<IkvTexture> Out = RenderTarget(C, W, H);
    const std::unique_ptr<TkvVertexBuffer> Full =
        TkvVertexBuffer::Create3D(C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 0, W, H)));
    Blur->SetFilterValuesAsInteger(u"Width", int32_t(W));
    Blur->SetFilterValuesAsInteger(u"Height", int32_t(H));
    Blur->SetFilterValuesAsFloat(u"Radius", Radius);
    for (int32_t Pass = 0; Pass < 2; ++Pass) {
      C->SetRenderTarget(Pass == 0 ? Temp : Out);
      C->Clear(0);
      EXPECT_TRUE(Blur->BeginPass(Pass));
      Blur->SetFilterValuesAsTexture(u"Texture", Pass == 0 ? Source : Temp);
      C->SetRenderState(rsAlphaBlend, rsvFalse);
      C->SetFilterState(tsampv_Linear);
      C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
      Blur->EndPass();
    }
    Blur->SetFilterValuesAsTexture(u"Texture", nullptr);
    C->SetRenderTarget(nullptr);
    return Out;
  }

  Ref<IkvContext> C;
  Ref<IkvTexture> Source, Temp;
  Ref<IkvContextFilter> Blur;
};

int32_t Green(uint32_t Px) { return int32_t(Px >> 8 & 0xFF); }

// Columns either side of the line that the blur lit (above 2 of 255), on the middle row.
int32_t Spread(const std::vector<uint32_t>& Px, uint32_t W, uint32_t Row, uint32_t Line) {
  int32_t N = 0;
  for (uint32_t X = Line + 1; X < W; ++X) N += Green(Px[Row * W + X]) > 2;
  return N;
}

// A one-pixel line spreads the same way to either side, wider at a larger radius; every
// row alike, opaque throughout, and brightness kept (the weights add up to one).
TEST_F(BlurPicture, OnePixelLineSpreadsSymmetricallyWiderAtLargerRadius) {
  std::vector<int32_t> Spreads;
  std::vector<uint32_t> Shown;
  for (float Radius : {25.0f, 50.0f, 100.0f}) {
    SCOPED_TRACE(testing::Message() << "radius " << Radius);
    const std::vector<uint32_t> Px = ReadTexture(Blurred(Radius));
    ASSERT_EQ(Px.size(), size_t(W) * H);
    const uint32_t Row = H / 2;
    for (uint32_t K = 1; K < 20; ++K) EXPECT_NEAR(Green(Px[Row * W + Line - K]), Green(Px[Row * W + Line + K]), 1) << K;
    EXPECT_LT(Green(Px[Row * W + Line]), 255);
    EXPECT_GT(Green(Px[Row * W + Line + 1]), 0);
    double Sum = 0;
    for (uint32_t X = 0; X < W; ++X) {
      Sum += Green(Px[Row * W + X]);
      EXPECT_EQ(Px[Row * W + X] >> 24, 0xFFu) << X;
      EXPECT_NEAR(Green(Px[X]), Green(Px[Row * W + X]), 1) << X;  // the first row as the middle one
    }
    EXPECT_NEAR(Sum, 255, 20);
    Spreads.push_back(Spread(Px, W, Row, Line));
    if (Radius == 100.0f) Shown = Px;
  }
  EXPECT_GT(Spreads[0], 0);
  EXPECT_LT(Spreads[0], Spreads[1]);
  EXPECT_LT(Spreads[1], Spreads[2]);
  // At radius 100 the taps are 6.8 texels apart, six either way: nothing past 6 × 6.8 + 1.
  EXPECT_LE(Spreads[2], 42);

  // Before (top) and after at radius 100 (bottom), for a person to look at.
  const Ref<IkvTexture> Both = RenderTarget(C, W, 2 * H);
  ASSERT_TRUE(Both);
  std::vector<uint32_t> Picture(size_t(W) * 2 * H);
  const std::vector<uint32_t> Before = ReadTexture(Source);
  std::copy(Before.begin(), Before.end(), Picture.begin());
  std::copy(Shown.begin(), Shown.end(), Picture.begin() + std::ptrdiff_t(W * H));
  FillTexture(Both, Picture);
  Both->SaveToFile(u"blur-before-after.png");
}

}  // namespace
