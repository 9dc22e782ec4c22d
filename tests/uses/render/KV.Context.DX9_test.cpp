#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/gpu/GpuTestSupport.h"
#include "ContextDX9TestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "GPU.EffectCompiler.h"
#include "GPU.EffectContainer.h"
#include "GPU.GL.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.ContextFilter.h"
#include "KV.ContextVertex.h"
#include "KV.FilterShrink.h"
#include "KV.FilterTextureStage.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "RecordingContext.h"
#include "System.Clock.h"
#include "TestEffectCompiler.h"
#include "TestPixels.h"

namespace {

using gputest::GpuTest;
using gputest::Hex;
using gputest::PixelNear;
using namespace dx9test;

// The built-in effects are checked by glslang when they are built; here every pass must
// also link on the GL driver the back end draws with, and every uniform of an effect's
// table must be live in the program, since the back end sets them by name.
TEST_F(GpuTest, BuiltInEffectsLinkOnGLWithEveryUniformLive) {
  const struct {
    const char* Name;
    TGpuEffect Effect;
  } Cases[] = {{"shrink", TkvFilterShrink::Effect()}, {"TextureStage", TkvFilterTextureStage::Effect()}};
  for (const auto& C : Cases) {
    ASSERT_FALSE(C.Effect.Passes.empty()) << C.Name;
    for (const TGpuEffectPass& P : C.Effect.Passes) {
      std::string Log;
      TGpuGLProgram Program = GLCreateProgram(P.VertexSource, P.FragmentSource, &Log);
      ASSERT_TRUE(Program) << C.Name << " " << P.Name << ": " << Log;
      for (const TGpuEffectUniform& U : C.Effect.Uniforms)
        EXPECT_NE(GL().GetUniformLocation(Program.Name(), U.GLSLName.c_str()), -1)
            << C.Name << " " << P.Name << ": " << U.GLSLName;
    }
  }
  std::string Log;
  const char* const PassColour =
      "#version 330 core\nin vec2 v_TexCoord0;\nout vec4 o;\nvoid main() { o = vec4(v_TexCoord0, 0.0, 1.0); }\n";
  TGpuGLProgram Default = GLCreateProgram(DefaultVertexShaderGLSL(), PassColour, &Log);
  ASSERT_TRUE(Default) << Log;
  EXPECT_NE(GL().GetUniformLocation(Default.Name(), "MVPMatrix"), -1);
}

// The four corners of a 2 x 2 premultiplied texture, point-sampled over a full-HD target
// on opaque green: each quarter is one texel blended over green, row 0 on top, the edges
// between them at the centre.
TEST(ContextDX9Drawing, PremultipliedTextureQuadOnGreenKeepsCornersAndRowOrder) {
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  C->Resize(1920, 1080, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, 1920, 1080));
  Ref<IkvTexture> Src = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  ASSERT_NE(Src, nullptr);
  FillTexture(Src, {0x80800000, 0xFFFFFFFF, 0x80000080, 0x00000000});
  Ref<IkvTexture> Target = RenderTarget(C, 1920, 1080);
  ASSERT_NE(Target, nullptr);
  C->LockPaint();
  C->SetRenderTarget(Target);
  C->Clear(0xFF00FF00);
  C->RenderTexture(Src, C->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, 1920, 1080)), tsampv_Point);
  C->UnLockPaint();
  const std::vector<uint32_t> Px = ReadTexture(Target);
  ASSERT_EQ(Px.size(), size_t(1920 * 1080));
  auto At = [&](int X, int Y) { return Px[size_t(Y) * 1920 + size_t(X)]; };
  const struct {
    int X, Y;
    uint32_t Want;
  } Cases[] = {{0, 0, 0xFF807F00},     {1919, 0, 0xFFFFFFFF},  {0, 1079, 0xFF007F80},  {1919, 1079, 0xFF00FF00},
               {959, 539, 0xFF807F00}, {960, 539, 0xFFFFFFFF}, {959, 540, 0xFF007F80}, {960, 540, 0xFF00FF00}};
  for (const auto& K : Cases) EXPECT_TRUE(PixelNear(At(K.X, K.Y), K.Want)) << K.X << "," << K.Y;
}

// A small target with a world that maps target pixels: World(X, Y) is the world point
// of the screen point (X, Y).
class ContextDX9Target : public ::testing::Test {
 protected:
  static constexpr int W = 8, H = 4;
  void SetUp() override {
    C = NewContext();
    ASSERT_TRUE(C->GetValid());
    C->Resize(W, H, 1);
    C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
    Target = RenderTarget(C, W, H);
    ASSERT_NE(Target, nullptr);
    White = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
    FillTexture(White, {0xFFFFFFFF});
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
  }
  TPoint3D World(float X, float Y) {
    const TkvVectorRectF R = C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(X, Y, X + 1, Y + 1));
    return TPoint3D(R.Left, R.Top, 0);
  }
  // Vertices at the screen points, all sampling the white texel.
  std::unique_ptr<TkvVertexBuffer> Buffer(std::initializer_list<TPointF> Points) {
    auto B = std::make_unique<TkvVertexBuffer>(TkvVertexBuffer::QuadFormat(), int32_t(Points.size()));
    int32_t I = 0;
    for (const TPointF& P : Points) {
      B->SetVertices(I, World(P.X, P.Y));
      B->SetTexCoord0(I, TPointF(0.5f, 0.5f));
      B->SetColor0(I++, 0xFFFFFFFF);
    }
    return B;
  }
  // The target as a picture: '#' white, '.' black, '?' anything else.
  std::string Picture() {
    std::string S;
    const std::vector<uint32_t> Px = ReadTexture(Target);
    for (int Y = 0; Y < H; ++Y) {
      for (int X = 0; X < W; ++X) {
        const uint32_t P = Px[size_t(Y * W + X)];
        S += P == 0xFFFFFFFF ? '#' : P == 0xFF000000 ? '.' : '?';
      }
      S += '\n';
    }
    return S;
  }
  Ref<IkvContext> C;
  Ref<IkvTexture> Target;
  Ref<IkvTexture> White;
};

// Lines take vertices in pairs; triangles are quads of four vertices, a rest ignored (a
// triangle list would fill (3, 3) and reach the right half); the post view port scissors.
TEST_F(ContextDX9Target, PrimitivesDrawPairsAndQuadsAndThePostViewPortScissors) {
  C->SetTexture(0, White);
  C->SetFilterState(tsampv_Point);
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  auto Lines = Buffer({{0, 0.5f}, {9, 0.5f}, {0, 2.5f}, {9, 2.5f}, {0, 3.5f}});
  C->DrawPrimitive(TPrimitivesKind::Lines, Lines.get());
  EXPECT_EQ(Picture(), "########\n........\n########\n........\n");
  C->Clear(0xFF000000);
  auto Quad = Buffer({{0, 0}, {4, 0}, {0, 4}, {4, 4}, {8, 0}, {8, 4}});
  C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
  EXPECT_EQ(Picture(), "####....\n####....\n####....\n####....\n");
  C->Clear(0xFF000000);
  C->SetViewPortPost(TkvVectorRectF(2, 1, 6, 3));
  auto Full = Buffer({{0, 0}, {8, 0}, {0, 4}, {8, 4}});
  C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
  C->SetViewPortPost(TkvVectorRectF());
  EXPECT_EQ(Picture(), "........\n..####..\n..####..\n........\n");
  C->Clear(0xFF000000, TkvVectorRectF(6, 0, 8, 2));
  EXPECT_EQ(Picture(), "........\n..####..\n..####..\n........\n");
  C->Clear(0xFFFFFFFF, TkvVectorRectF(6, 0, 8, 2));
  EXPECT_EQ(Picture(), "......##\n..######\n..####..\n........\n");
}

// Depth testing keeps what is nearer whichever comes first: of the two orders of depths
// exactly one keeps the first quad under the second, and with the test off the second
// always covers it. The shared depth surface grows with the largest target bound.
TEST_F(ContextDX9Target, DepthTestKeepsTheNearerQuadAndTheSurfaceGrowsWithTheTarget) {
  Ref<IkvTexture> Black = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(Black, {0xFF000000});
  C->SetFilterState(tsampv_Point);
  // With identity transforms the vertices are clip coordinates: x -1 .. 1 spans the
  // target, z is the depth (the program's own projection gives every point one depth).
  C->GetDims()->SetProjMatrix(TMatrix3D::Identity());
  C->GetDims()->SetViewMatrix(TMatrix3D::Identity());
  C->GetDims()->SetWorldMatrix(TMatrix3D::Identity());
  auto Quad = [&](float X1, float X2, float Z) {
    auto B = Buffer({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    const TPoint3D P[4] = {{X1, -1, Z}, {X2, -1, Z}, {X1, 1, Z}, {X2, 1, Z}};
    for (int32_t I = 0; I < 4; ++I) B->SetVertices(I, P[I]);
    return B;
  };
  auto Draw = [&](bool ZOn, float FirstZ, float SecondZ) {
    ASSERT_TRUE(dynamic_cast<TkvContextDX9*>(C.get())->ResizeDepthStencilSurfaceIfNeeded(W, H, true));
    C->SetRenderTarget(nullptr);
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
    C->SetRenderState(rsAlphaBlend, rsvFalse);
    C->SetRenderState(rsZEnable, ZOn ? rsvZTrue : rsvZFalse);
    auto First = Quad(-1, 0, FirstZ), Second = Quad(-1, 1, SecondZ);
    C->SetTexture(0, White);
    C->DrawPrimitive(TPrimitivesKind::Triangles, First.get());
    C->SetTexture(0, Black);
    C->DrawPrimitive(TPrimitivesKind::Triangles, Second.get());
    C->SetRenderState(rsZEnable, rsvZFalse);
  };
  const std::string Kept = "####....\n####....\n####....\n####....\n";
  std::vector<std::string> On, Off;
  for (const auto& [A, B] : std::vector<std::pair<float, float>>{{0.2f, 0.8f}, {0.8f, 0.2f}}) {
    Draw(true, A, B);
    On.push_back(Picture());
    Draw(false, A, B);
    Off.push_back(Picture());
  }
  const std::string Black4 = "........\n........\n........\n........\n";
  EXPECT_EQ(Off, (std::vector<std::string>{Black4, Black4}));
  EXPECT_TRUE((On == std::vector<std::string>{Kept, Black4}) || (On == std::vector<std::string>{Black4, Kept}))
      << On[0] << "\n"
      << On[1];

  auto* DX = dynamic_cast<TkvContextDX9*>(C.get());
  EXPECT_EQ(DX->DepthStencilSurfaceSize(), TSize(W, H));
  Ref<IkvTexture> Wide = RenderTarget(C, 20, 2);
  C->SetRenderTarget(Wide);
  EXPECT_EQ(DX->DepthStencilSurfaceSize(), TSize(20, H));  // the larger of each pair
  C->SetRenderTarget(Target);
  EXPECT_EQ(DX->DepthStencilSurfaceSize(), TSize(20, H));  // never shrinks unasked
}

// Sampler states reach the draw: a black|white texture stretched over the target with
// texture coordinates running 0 to 2 across it repeats, clamps to its edge or to the
// transparent border; point sampling keeps hard edges where linear blends.
TEST_F(ContextDX9Target, SamplerStatesAddressAndFilterTheDrawnTexture) {
  Ref<IkvTexture> Pair = C->CreateTexture2(2, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(Pair, {0xFF000000, 0xFFFFFFFF});
  auto Draw = [&](TkvSamplerStateValue Address, TkvSamplerStateValue Filter, float URight) {
    C->Clear(0xFF000000);
    C->SetRenderState(rsAlphaBlend, rsvFalse);
    C->SetTexture(0, Pair);
    C->SetSamplerState(tsamp_AddressU, Address);
    C->SetSamplerState(tsamp_Filter, Filter);
    auto B = Buffer({{0, 0}, {8, 0}, {0, 4}, {8, 4}});
    const TPointF UV[4] = {{0, 0.5f}, {URight, 0.5f}, {0, 0.5f}, {URight, 0.5f}};
    for (int32_t I = 0; I < 4; ++I) B->SetTexCoord0(I, UV[I]);
    C->DrawPrimitive(TPrimitivesKind::Triangles, B.get());
    const std::string P = Picture();
    return P.substr(0, P.find('\n'));  // every row is alike
  };
  struct TCase {
    TkvSamplerStateValue Address, Filter;
    float URight;
    const char* Row;
  };
  for (const TCase& K : std::vector<TCase>{{tsampv_Clamp, tsampv_Point, 1, "....####"},
                                           {tsampv_Wrap, tsampv_Point, 2, "..##..##"},
                                           {tsampv_Clamp, tsampv_Point, 2, "..######"},
                                           {tsampv_Border, tsampv_Point, 2, "..##????"}})
    EXPECT_EQ(Draw(K.Address, K.Filter, K.URight), K.Row) << int(K.Address) << " " << K.URight;
  // Linear: the two middle columns lie between black and white.
  const std::string Linear = Draw(tsampv_Clamp, tsampv_Linear, 1);
  EXPECT_EQ(Linear.substr(0, 2), "..");
  EXPECT_EQ(Linear.substr(6), "##");
  EXPECT_EQ(Linear.substr(3, 2), "??");
  C->SetSamplerState(tsamp_AddressU, tsampv_Clamp);
}

// The handle table: 0 and handles past its end are none; a finalised shader's slot is
// none again and is the next one taken.
TEST_F(ContextDX9Target, HandleTableResolvesZeroAndPastTheEndToNone) {
  auto* X = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->ResourceHandleToResource(0), nullptr);
  EXPECT_EQ(X->ResourceHandleToResource(10'000), nullptr);
  Ref<IkvContextShader> S(new TkvContextShaderShader(
      TContextShaderKind::PixelShader, {TContextShaderSource(TContextShaderArch::GLSL, std::vector<uint8_t>{'x'})}));
  ASSERT_TRUE(C->InitShader(S));
  const uint64_t Handle = S->GetHandle();
  EXPECT_NE(Handle, 0u);
  EXPECT_NE(X->ResourceHandleToResource(Handle), nullptr);
  C->FinalizeShader(S);
  EXPECT_EQ(S->GetHandle(), 0u);
  EXPECT_EQ(X->ResourceHandleToResource(Handle), nullptr);
  ASSERT_TRUE(C->InitShader(S));
  EXPECT_EQ(S->GetHandle(), Handle);
  // An effect that is no container is refused and gets no handle.
  Ref<IkvContextShader> E(
      new TkvContextShader(TContextShaderKind::PixelShader,
                           {TContextShaderSource(TContextShaderArch::GLSL, std::vector<uint8_t>{'L', 'M'})}));
  EXPECT_FALSE(C->InitShader(E));
  EXPECT_EQ(E->GetHandle(), 0u);
}

// A shader let go on another thread while a paint runs keeps its slot (and its programs) until
// the next paint begins: the painting thread may be using them.
TEST_F(ContextDX9Target, AShaderLetGoDuringAnotherThreadsPaintGoesAtTheNextPaint) {
  auto* X = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(X, nullptr);
  Ref<IkvContextShader> S(new TkvContextShaderShader(
      TContextShaderKind::PixelShader, {TContextShaderSource(TContextShaderArch::GLSL, std::vector<uint8_t>{'x'})}));
  ASSERT_TRUE(C->InitShader(S));
  const uint64_t Handle = S->GetHandle();
  std::promise<void> Locked, Release;
  std::shared_future<void> Go = Release.get_future().share();
  std::thread Painter([&] {
    C->LockPaint();
    Locked.set_value();
    Go.wait();
    C->UnLockPaint();
  });
  Locked.get_future().wait();
  C->FinalizeShader(S);
  EXPECT_EQ(S->GetHandle(), 0u);
  EXPECT_NE(X->ResourceHandleToResource(Handle), nullptr) << "freed under the painting thread";
  Release.set_value();
  Painter.join();
  C->LockPaint();
  C->UnLockPaint();
  EXPECT_EQ(X->ResourceHandleToResource(Handle), nullptr);
}

// A graphics reset that takes the context (its reset status, which the test answers for
// this one context, reports one once, as a driver does before the reset is over) makes
// ResetIfNeeded build a new GL context and device: the old context stays lost, the new
// one is not, the base's lost and restored events run once each, and a target made after
// the reset is drawn as before it.
TEST_F(ContextDX9Target, AReportedResetRebuildsTheDeviceAndDrawingGoesOn) {
  auto* X = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(X, nullptr);
  TGpuContext* Old = X->GpuContext();
  ASSERT_NE(Old, nullptr);
  EXPECT_FALSE(C->GetResetNeeded());
  EXPECT_TRUE(C->ResetIfNeeded());
  EXPECT_EQ(X->GpuContext(), Old);

  std::atomic<const TGpuContext*> Reporting{Old};
  TGpuContext::SetResetStatusReadForTests([&Reporting](const TGpuContext& G) -> uint32_t {
    const TGpuContext* Expected = &G;
    return Reporting.compare_exchange_strong(Expected, nullptr) ? GL_GUILTY_CONTEXT_RESET : GL_NO_ERROR;
  });
  int Lost = 0, Restored = 0;
  C->SetOnDeviceLost([&Lost](TObject*) { ++Lost; });
  C->SetOnDeviceChanged([&Restored](TObject*) { ++Restored; });

  C->LockPaint();  // makes the context current, where its status is read
  EXPECT_TRUE(C->GetResetNeeded());
  EXPECT_TRUE(Old->Lost());
  EXPECT_TRUE(C->ResetIfNeeded());
  C->UnLockPaint();
  TGpuContext::SetResetStatusReadForTests(nullptr);
  EXPECT_EQ(Reporting.load(), nullptr);
  EXPECT_EQ(Lost, 1);
  EXPECT_EQ(Restored, 1);
  ASSERT_TRUE(C->GetValid());
  ASSERT_NE(X->GpuContext(), nullptr);
  EXPECT_FALSE(X->GpuContext()->Lost());
  EXPECT_FALSE(C->GetResetNeeded());
  // The lost device's textures went with it.
  EXPECT_FALSE(Target->GetValid());

  Target = RenderTarget(C, W, H);
  ASSERT_NE(Target, nullptr);
  White = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(White, {0xFFFFFFFF});
  C->LockPaint();
  ASSERT_TRUE(C->BeginScene());
  C->SetRenderTarget(Target);
  C->Clear(0xFF000000);
  C->SetTexture(0, White);
  C->SetFilterState(tsampv_Point);
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  auto Quad = Buffer({{0, 0}, {4, 0}, {0, 4}, {4, 4}});
  C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
  C->EndScene();
  C->UnLockPaint();
  EXPECT_EQ(Picture(), "####....\n####....\n####....\n####....\n");
}

// Requests GL cannot hold come back as none.
TEST(ContextDX9Textures, RefusedRequestsAreNone) {
  Ref<IkvContext> C = NewContext();
  const struct {
    const char* Name;
    uint32_t W, H;
    TPixelFormat PF;
    TkvResourceTypes Types;
  } Cases[] = {
      {"zero width", 0, 4, TPixelFormat::BGRA, {rtTexture}},
      {"beyond the maximum", 1u << 20, 4, TPixelFormat::BGRA, {rtTexture}},
      {"no GL form", 4, 4, TPixelFormat::BGR4, {rtTexture}},
      {"shareable off-screen", 4, 4, TPixelFormat::BGRA, {rtOffScreen, rtShareable}},
      {"no kind", 4, 4, TPixelFormat::BGRA, {rtLockable}},
  };
  for (const auto& K : Cases) EXPECT_EQ(C->CreateTexture2(K.W, K.H, K.PF, K.Types, nullptr), nullptr) << K.Name;
  Ref<IkvTexture> T = C->CreateTexture2(4, 4, TPixelFormat::None, {rtTexture}, nullptr);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetPixelFormat(), TPixelFormat::BGRA);
}

// A read-only lock leaves the texture as it was, whatever was written into the lock; a
// discarding lock does not read the texture back.
TEST(ContextDX9Textures, ReadOnlyLocksSkipTheWriteBackDiscardingLocksTheReadBack) {
  Ref<IkvContext> C = NewContext();
  for (const TkvResourceTypes Types : {TkvResourceTypes{rtTexture}, TkvResourceTypes{rtTexture, rtRenderTarget}}) {
    Ref<IkvTexture> T = C->CreateTexture2(2, 1, TPixelFormat::BGRA, Types, nullptr);
    ASSERT_NE(T, nullptr);
    FillTexture(T, {0xFF112233, 0x80402010});
    {
      const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfReadOnly});
      ASSERT_NE(L, nullptr);
      auto* P = static_cast<uint32_t*>(L->GetData());
      EXPECT_EQ(Hex(P[0]), "FF112233");
      EXPECT_EQ(Hex(P[1]), "80402010");
      P[0] = 0;
    }
    EXPECT_EQ(ReadTexture(T), (std::vector<uint32_t>{0xFF112233, 0x80402010}));
    // New pixels on the GPU only: a discarding lock does not see them.
    Ref<IkvTexture> Other = C->CreateTexture2(2, 1, TPixelFormat::BGRA, Types, nullptr);
    FillTexture(Other, {0xFFC0C0C0, 0xFFC0C0C1});
    C->CopyTo(T, Other);
    {
      const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfDiscard});
      ASSERT_NE(L, nullptr);
      auto* P = static_cast<uint32_t*>(L->GetData());
      EXPECT_NE(Hex(P[0]), "FFC0C0C0");
      EXPECT_NE(Hex(P[1]), "FFC0C0C1");
      P[0] = 0xFFABCDEF;
      P[1] = 0x01020304;
    }
    EXPECT_EQ(ReadTexture(T), (std::vector<uint32_t>{0xFFABCDEF, 0x01020304}));
    // A part of the texture.
    const TRect Right(1, 0, 2, 1);
    {
      const Ref<IkvTextureLock> L = T->LockRect(&Right, {});
      ASSERT_NE(L, nullptr);
      auto* P = static_cast<uint32_t*>(L->GetData());
      EXPECT_EQ(Hex(P[0]), "01020304");
      P[0] = 0xFF000001;
    }
    EXPECT_EQ(ReadTexture(T), (std::vector<uint32_t>{0xFFABCDEF, 0xFF000001}));
  }
}

// Copies between every kind of storage: whole textures through a bitmap and back, and a
// rectangle to a point.
TEST(ContextDX9Textures, CopiesBetweenKindsKeepPixelsAndPlaces) {
  Ref<IkvContext> C = NewContext();
  const std::vector<uint32_t> Src = {0xFF000001, 0xFF000002, 0xFF000003, 0x80000004, 0x40000005, 0x00000000};
  const TkvResourceTypes Kinds[] = {{rtTexture}, {rtTexture, rtRenderTarget}, {rtOffScreen}};
  for (const TkvResourceTypes& From : Kinds)
    for (const TkvResourceTypes& To : Kinds) {
      SCOPED_TRACE(testing::Message() << "from " << int(From.Contains(rtRenderTarget))
                                      << int(From.Contains(rtOffScreen)) << " to " << int(To.Contains(rtRenderTarget))
                                      << int(To.Contains(rtOffScreen)));
      Ref<IkvTexture> A = C->CreateTexture2(3, 2, TPixelFormat::BGRA, From, nullptr);
      Ref<IkvTexture> B = C->CreateTexture2(3, 2, TPixelFormat::BGRA, To, nullptr);
      ASSERT_TRUE(A && B);
      FillTexture(A, Src);
      TkvBitmap Bitmap(3, 2);
      C->CopyTo(&Bitmap, A);
      EXPECT_EQ(Hex(lmrtest::PixelAt(Bitmap, 2, 1)), "00000000");
      EXPECT_EQ(Hex(lmrtest::PixelAt(Bitmap, 0, 1)), "80000004");
      C->CopyTo(B, &Bitmap);
      EXPECT_EQ(ReadTexture(B), Src);
      FillTexture(B, std::vector<uint32_t>(6, 0xFF0000FF));
      C->CopyTo(B, A, TRect(1, 0, 3, 1), TPoint(0, 1));
      EXPECT_EQ(ReadTexture(B),
                (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF000002, 0xFF000003, 0xFF0000FF}));
      C->CopyTo(B, A);
      EXPECT_EQ(ReadTexture(B), Src);
    }
}

// A host without a window gets a render-target texture of its size times its scale; a
// present calls the present callback and keeps what was drawn.
TEST(ContextDX9SwapChains, WindowlessHostRendersIntoATextureOfItsScaledSize) {
  EXPECT_NE(gputest::SoftwareDisplay(), nullptr);
  Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
  Host->UpdateNativeBounds(200, 100, 1.5f, true);
  Ref<IkvContext> C = TkvContextDX9::CreateContext();
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(Host.get()));
  ASSERT_TRUE(C->InitContext(nullptr));
  ASSERT_TRUE(C->BeginScene());
  Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get();
  ASSERT_NE(SC, nullptr);
  Ref<IkvTexture> Back = SC->GetTexture();
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->GetWidth(), 300u);
  EXPECT_EQ(Back->GetHeight(), 150u);
  EXPECT_EQ(Back->GetPixelFormat(), TPixelFormat::BGRA);
  EXPECT_EQ(Back->GetResourceTypes(), (TkvResourceTypes{rtTexture, rtRenderTarget}));
  EXPECT_EQ(C->GetRenderTarget(), Back);
  int Presents = 0;
  SC->SetOnPresentCallBack([&](TObject*) { ++Presents; });
  C->Clear(0xFF336699);
  C->EndScene();
  EXPECT_TRUE(C->Present(true));
  EXPECT_EQ(Presents, 1);
  const std::vector<uint32_t> Px = ReadTexture(Back);
  ASSERT_EQ(Px.size(), size_t(300 * 150));
  EXPECT_EQ(Hex(Px[0]), "FF336699");
  EXPECT_EQ(Hex(Px.back()), "FF336699");
  C->GetInitParams()->SetOutputHandle(nullptr);
}

// The texture-stage effect on GL follows the code table: 0 and 16 the texture, 4 the
// vertex colour, 8 the factor colour, 48 the texture's alpha on every channel, operation 2
// the product of both arguments.
TEST_F(ContextDX9Target, TextureStageStatesFollowTheCodeTable) {
  Ref<IkvTexture> T = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(T, {0x80402010});
  const struct {
    uint32_t ColorOp, Arg1, Arg2;
    uint32_t Want;
  } Cases[] = {{0, 16, 0, 0x80402010}, {1, 16, 0, 0x80402010}, {1, 4, 0, 0xFF00FF00}, {1, 8, 0, 0xFF0000FF},
               {1, 48, 0, 0x80808080}, {2, 16, 4, 0x80002000}, {2, 8, 4, 0xFF000000}};
  for (const auto& K : Cases) {
    C->ResetStates();
    C->SetRenderState(rsAlphaBlend, rsvFalse);
    C->SetFilterState(tsampv_Point);
    C->SetTFactorColor(0xFF0000FF);
    C->SetTextureStageState(tssColorOp, K.ColorOp);
    C->SetTextureStageState(tssColorArg1, K.Arg1);
    C->SetTextureStageState(tssColorArg2, K.Arg2);
    C->SetTextureStageState(tssAlphaOp, 0);
    C->SetTexture(0, T);
    auto Full = Buffer({{0, 0}, {8, 0}, {0, 4}, {8, 4}});
    for (int32_t I = 0; I < 4; ++I) Full->SetColor0(I, 0xFF00FF00);
    C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
    C->SetTexture(0, nullptr);
    EXPECT_TRUE(PixelNear(ReadTexture(Target)[9], K.Want)) << K.ColorOp << " " << K.Arg1 << " " << K.Arg2;
  }
}

// Every combination of the stage codes drawn by the program made for it equals the general
// program's picture per channel within 1, blended over what the target held, for a texture
// the CPU filled (red and blue swapped on sampling) and for a render target's texture. Each
// normalised combination is linked once and kept.
TEST_F(ContextDX9Target, SpecialisedStageProgramsDrawAsTheGeneralProgram) {
  auto* DX9 = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(DX9, nullptr);
  Ref<IkvTexture> Uploaded = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
  std::vector<uint32_t> Px(W * H);
  for (int I = 0; I < W * H; ++I) {
    const uint32_t A = uint32_t(40 + I * 6);
    Px[size_t(I)] = A << 24 | (A * 3 / 4) << 16 | uint32_t(I * 5) % A << 8 | A / 3;
  }
  FillTexture(Uploaded, Px);
  Ref<IkvTexture> Drawn = RenderTarget(C, W, H);
  C->CopyTo(Drawn, Uploaded);
  // The args each operation reads: the vertex colour, the factor, the texture, its alpha.
  const uint32_t Args[] = {4, 8, 16, 36, 48};
  auto Draw = [&](const Ref<IkvTexture>& T, bool Specialised, uint32_t CO, uint32_t C1, uint32_t C2, uint32_t AO,
                  uint32_t A1, uint32_t A2) {
    DX9->SetSpecialisedStagePrograms(Specialised);
    C->SetRenderTarget(Target);
    C->Clear(0xFF204060);
    C->ResetStates();
    C->SetFilterState(tsampv_Point);
    C->SetTFactorColor(0x90C08040);
    C->SetTextureStageState(tssColorOp, CO);
    C->SetTextureStageState(tssColorArg1, C1);
    C->SetTextureStageState(tssColorArg2, C2);
    C->SetTextureStageState(tssAlphaOp, AO);
    C->SetTextureStageState(tssAlphaArg1, A1);
    C->SetTextureStageState(tssAlphaArg2, A2);
    C->SetTexture(0, T);
    auto Full = std::make_unique<TkvVertexBuffer>(TkvVertexBuffer::QuadFormat(), 4);
    const TPointF Corner[] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
    const uint32_t Colour[] = {0xFF10E0A0, 0x80806020, 0xC02040F0, 0x40FFFFFF};
    for (int32_t I = 0; I < 4; ++I) {
      const TkvVectorRectF R = C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(Corner[I].X, Corner[I].Y, 1, 1));
      Full->SetVertices(I, TPoint3D(R.Left, R.Top, 0));
      Full->SetTexCoord0(I, TPointF(Corner[I].X / W, Corner[I].Y / H));
      Full->SetColor0(I, Colour[I]);
    }
    C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
    C->SetTexture(0, nullptr);
    return ReadTexture(Target);
  };
  int Combinations = 0;
  for (const Ref<IkvTexture>& T : {Uploaded, Drawn})
    for (uint32_t CO : {0u, 1u, 2u})
      for (uint32_t C1 : Args)
        for (uint32_t C2 : CO == 2 ? std::vector<uint32_t>(std::begin(Args), std::end(Args)) : std::vector<uint32_t>{0})
          for (uint32_t AO : {0u, 1u, 2u})
            for (uint32_t A1 : {4u, 16u, 8u}) {
              const uint32_t A2 = AO == 2 ? 4u : 0u;
              const std::vector<uint32_t> General = Draw(T, false, CO, C1, C2, AO, A1, A2);
              const std::vector<uint32_t> Specialised = Draw(T, true, CO, C1, C2, AO, A1, A2);
              ++Combinations;
              for (size_t I = 0; I < General.size(); ++I)
                ASSERT_TRUE(PixelNear(Specialised[I], General[I], 1))
                    << (T == Uploaded ? "uploaded " : "drawn ") << CO << " " << C1 << " " << C2 << " / " << AO << " "
                    << A1 << " " << A2 << " pixel " << I << ": " << Hex(Specialised[I]) << " against "
                    << Hex(General[I]);
            }
  // Fewer programs than combinations drawn: those that draw alike share one.
  EXPECT_GT(DX9->SpecialisedStageProgramCount(), 10u);
  EXPECT_LT(DX9->SpecialisedStageProgramCount(), size_t(Combinations / 2));
}

// The shrink effect on GL box-filters a ramp drawn at a quarter of its size: each pixel
// is the mean of its four linear taps.
TEST_F(ContextDX9Target, ShrinkFilterAveragesARampDrawnSmaller) {
  ASSERT_TRUE(C->GetDeviceCaps().Contains(ccShrinkFilter));
  Ref<IkvTexture> Ramp = C->CreateTexture2(32, 16, TPixelFormat::BGRA, {rtTexture}, nullptr);
  std::vector<uint32_t> Px(32 * 16);
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 32; ++X) {
      const uint32_t V = uint32_t(X * 8);
      Px[size_t(Y * 32 + X)] = 0xFF000000u | V << 16 | V << 8 | V;
    }
  FillTexture(Ramp, Px);
  C->RenderTexture(Ramp, TkvVectorRectF(0, 0, 8, 4), TkvVectorRectF(0, 0, 8, 4), true, false, 0);
  const std::vector<uint32_t> Got = ReadTexture(Target);
  for (int X = 1; X < 7; ++X) {
    const uint32_t V = uint32_t(32 * X + 8);
    EXPECT_TRUE(PixelNear(Got[size_t(8 + X)], 0xFF000000u | V << 16 | V << 8 | V, 2)) << X;
  }
}

// A filter running one effect from its HLSL text, with its values as the effect's
// parameters.
class THLSLFilter : public TkvContextFilter {
 public:
  bool Init(IkvContext* Context, const std::string& HLSL) {
    return InitSinglePass(Context, std::vector<uint8_t>(HLSL.begin(), HLSL.end()));
  }

 protected:
  void ApplyPassVariables(int32_t APass) override {
    TkvContextFilter::ApplyPassVariables(APass);
    MoveValuesToShader();
  }
};

const char kTransitionHLSL[] = R"(
float kvProgressF;
sampler2D Stage0 : register(s0);
sampler2D Stage1 : register(s1);
float4 TransitionPS(float2 uv : TEXCOORD0) : COLOR0 {
  // From the second stage to the first.
  return lerp(tex2D(Stage1, uv), tex2D(Stage0, uv), kvProgressF);
}
technique Transition {
  pass P0 {
    PixelShader = compile ps_2_0 TransitionPS();
  }
}
)";

// An HLSL transition compiles (in a child process) and runs on GL: its parameter is found
// by name and its two samplers read stages 0 and 1.
TEST_F(ContextDX9Target, HLSLTransitionRunsWithItsParameterAndBothStages) {
  Ref<IkvTexture> Blue = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  Ref<IkvTexture> Red = C->CreateTexture2(1, 1, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(Blue, {0xFF0000FF});
  FillTexture(Red, {0xFFFF0000});
  Ref<THLSLFilter> F(new THLSLFilter);
  ASSERT_TRUE(F->Init(C.get(), kTransitionHLSL));
  F->SetFilterValuesAsFloat(u"kvProgressF", 0.25f);
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  C->SetTexture(0, Blue);
  C->SetTexture(1, Red);
  ASSERT_TRUE(F->BeginPass(0));
  auto Full = Buffer({{0, 0}, {8, 0}, {0, 4}, {8, 4}});
  C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
  F->EndPass();
  const std::vector<uint32_t> Px = ReadTexture(Target);
  EXPECT_TRUE(PixelNear(Px[0], 0xFFBF0040));
  EXPECT_TRUE(PixelNear(Px.back(), 0xFFBF0040));
  // A source the compiler refuses makes no filter and no crash.
  Ref<THLSLFilter> Bad(new THLSLFilter);
  EXPECT_FALSE(Bad->Init(C.get(),
                         "float4 PS() : COLOR0 { return undefined_thing; }\n"
                         "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n"));
  // Nor does one the compiler crashes on; the next effect compiles as ever.
  std::optional<lmrtest::TFaultyEffectCompiler> Faulty(std::in_place);
  Ref<THLSLFilter> Crashing(new THLSLFilter);
  EXPECT_FALSE(Crashing->Init(C.get(), std::string("// CRASH\n") + kTransitionHLSL));
  Ref<THLSLFilter> Again(new THLSLFilter);
  EXPECT_TRUE(Again->Init(C.get(), kTransitionHLSL));
  Faulty.reset();
}

// A pass's own vertex function moves and colours its vertices: it reads the position,
// colour and texture coordinates by semantic, transforms by "WorldViewProj", shifts by a
// parameter in clip space, and hands the colour on to the pixel function by semantic; the
// quad keeps its rows (the y negation of our targets happens once).
const char kMoveHLSL[] = R"(
float4x4 WorldViewProj;
float Shift;
float4 Tint;
sampler2D Picture : register(s0);
struct VSOut {
  float4 Pos : POSITION;
  float4 Col : COLOR0;
  float2 UV : TEXCOORD0;
};
VSOut MoveVS(float4 Pos : POSITION, float2 UV : TEXCOORD0, float4 Col : COLOR0) {
  VSOut O;
  O.Pos = mul(Pos, WorldViewProj);
  O.Pos.x += Shift * O.Pos.w;
  O.Col = Col * Tint;
  O.UV = UV;
  return O;
}
float4 TintPS(float4 Col : COLOR0, float2 UV : TEXCOORD0) : COLOR0 {
  return tex2D(Picture, UV) * Col;
}
technique Move {
  pass Moved {
    VertexShader = compile vs_2_0 MoveVS();
    PixelShader = compile ps_2_0 TintPS();
  }
  pass Plain {
    PixelShader = compile ps_2_0 TintPS();
  }
}
)";

TEST_F(ContextDX9Target, PassVertexShaderMovesAndColoursTheVertices) {
  Ref<THLSLFilter> F(new THLSLFilter);
  ASSERT_TRUE(F->Init(C.get(), kMoveHLSL));
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  C->SetTexture(0, White);
  // The second pass has no vertex function: our vertex stage, which reads the effect's
  // "WorldViewProj" too, and passes the vertices' cyan on untinted.
  const struct {
    int32_t Pass;
    float Shift;
    const char* Picture;
  } Cases[] = {
      {0, 0.0f, "BBBB....\nBBBB....\n........\n........\n"},
      // Half a unit of clip space is two of the eight columns.
      {0, 0.5f, "..BBBB..\n..BBBB..\n........\n........\n"},
      {0, -0.5f, "BB......\nBB......\n........\n........\n"},
      {1, 0.5f, "CCCC....\nCCCC....\n........\n........\n"},
  };
  for (const auto& K : Cases) {
    C->Clear(0xFF000000);
    F->SetFilterValuesAsFloat(u"Shift", K.Shift);
    // Cyan vertices times a magenta tint: blue.
    F->SetFilterValuesAsColor(u"Tint", 0xFFFF00FF);
    ASSERT_TRUE(F->BeginPass(K.Pass));
    auto Quad = Buffer({{0, 0}, {4, 0}, {0, 2}, {4, 2}});
    for (int32_t I = 0; I < 4; ++I) Quad->SetColor0(I, 0xFF00FFFF);
    C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
    F->EndPass();
    std::string Got;
    const std::vector<uint32_t> Px = ReadTexture(Target);
    for (int Y = 0; Y < H; ++Y) {
      for (int X = 0; X < W; ++X) {
        const uint32_t P = Px[size_t(Y * W + X)];
        Got += P == 0xFF0000FF ? 'B' : P == 0xFF00FFFF ? 'C' : P == 0xFF000000 ? '.' : '?';
      }
      Got += '\n';
    }
    EXPECT_EQ(Got, K.Picture) << "pass " << K.Pass << ", shift " << K.Shift;
  }
}

// A filter of plain GLSL shaders: our vertex shader and one pixel shader, its samplers
// "Pic" and "Other" given the two textures as values.
class TGLSLFilter : public TkvContextFilter {
 public:
  bool Init(IkvContext* Context, const std::string& Fragment) {
    FPassCount = 1;
    CreateDefaultVertexShader();
    FShaders.push_back(Ref<IkvContextShader>(new TkvContextShaderShader(
        TContextShaderKind::PixelShader,
        {TContextShaderSource(TContextShaderArch::GLSL, std::vector<uint8_t>(Fragment.begin(), Fragment.end()))})));
    return InitShaders(Context);
  }
  Ref<IkvTexture> Pic, Other;

 protected:
  TkvContextFilterType GetFilterTypeLow() override { return ftShader; }
  void ApplyPassVariables(int32_t APass) override {
    TkvContextFilter::ApplyPassVariables(APass);
    SetShaderTexture(TContextShaderKind::PixelShader, u"Pic", Pic);
    SetShaderTexture(TContextShaderKind::PixelShader, u"Other", Other);
  }
};

// Textures the CPU fills keep their BGRA bytes in RGBA storage and are sampled through
// program variants that swap red and blue, sampler by sampler. Every kind of program
// draws the same bytes from them as from textures holding true RGBA (a BGRA render
// target, an RGBA texture), in every mix of kinds over its two samplers.
TEST_F(ContextDX9Target, SwappedSamplingMatchesTrueRGBAStorageInEveryProgram) {
  constexpr int PW = 16, PH = 8;
  std::vector<uint32_t> Picture(PW * PH);
  for (int Y = 0; Y < PH; ++Y)
    for (int X = 0; X < PW; ++X)
      Picture[size_t(Y * PW + X)] =
          0xFF000000u | uint32_t(X * 16 + 5) << 16 | uint32_t(Y * 32 + 9) << 8 | uint32_t((X * Y * 7 + 3) & 0xFF);
  std::vector<uint32_t> RGBAWords(Picture.size());
  for (size_t I = 0; I < Picture.size(); ++I) {
    const uint32_t P = Picture[I];
    RGBAWords[I] = (P & 0xFF00FF00u) | (P >> 16 & 0xFF) | (P & 0xFF) << 16;
  }
  const struct {
    const char* Name;
    TPixelFormat Format;
    TkvResourceTypes Types;
    const std::vector<uint32_t>* Words;
  } Kinds[] = {{"BGRA texture", TPixelFormat::BGRA, {rtTexture}, &Picture},
               {"BGRA render target", TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, &Picture},
               {"RGBA texture", TPixelFormat::RGBA, {rtTexture}, &RGBAWords}};
  std::vector<Ref<IkvTexture>> Textures;
  for (const auto& K : Kinds) {
    Textures.push_back(C->CreateTexture2(PW, PH, K.Format, K.Types, nullptr));
    ASSERT_NE(Textures.back(), nullptr) << K.Name;
    FillTexture(Textures.back(), *K.Words);
  }
  Ref<THLSLFilter> Transition(new THLSLFilter);
  ASSERT_TRUE(Transition->Init(C.get(), kTransitionHLSL));
  // Both samplers, a call inside another's coordinates, a swizzle after a call, a fetch.
  Ref<TGLSLFilter> Plain(new TGLSLFilter);
  ASSERT_TRUE(Plain->Init(C.get(), R"(#version 330 core
uniform sampler2D Pic, Other;
in vec2 v_TexCoord0;
out vec4 o_Color;
void main() {
  vec4 a = texture(Pic, v_TexCoord0);
  vec4 b = texture(Pic, texture(Other, v_TexCoord0).rg);
  vec3 c = texelFetch(Other, ivec2(3, 1), 0).bgr;
  o_Color = vec4((a.rgb + b.rgb + c.bgr) / 3.0, 1.0);
}
)"));
  const std::unique_ptr<TkvVertexBuffer> Full =
      TkvVertexBuffer::Create3D(C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 0, W, H)));
  const struct {
    const char* Name;
    std::function<void(const Ref<IkvTexture>&, const Ref<IkvTexture>&)> Draw;
  } Programs[] = {
      {"default", [&](auto& T0, auto&) { C->RenderTexture(T0, Full.get(), tsampv_Linear); }},
      {"texture stage",
       [&](auto& T0, auto&) {
         C->SetTextureStageState(tssColorOp, 2);
         C->SetTextureStageState(tssColorArg1, 16);
         C->SetTextureStageState(tssColorArg2, 8);
         C->SetTFactorColor(0xFFC0A080);
         C->RenderTexture(T0, Full.get(), tsampv_Linear);
         C->ResetStates();
         C->SetRenderState(rsAlphaBlend, rsvFalse);
       }},
      {"shrink",
       [&](auto& T0, auto&) {
         C->RenderTexture(T0, TkvVectorRectF(0, 0, W, H), TkvVectorRectF(0, 0, W, H), true, false, 0);
         C->SetRenderState(rsAlphaBlend, rsvFalse);
       }},
      {"HLSL effect",
       [&](auto& T0, auto& T1) {
         Transition->SetFilterValuesAsFloat(u"kvProgressF", 0.25f);
         C->SetTexture(0, T0);
         C->SetTexture(1, T1);
         ASSERT_TRUE(Transition->BeginPass(0));
         C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
         Transition->EndPass();
         C->SetTexture(0, nullptr);
         C->SetTexture(1, nullptr);
       }},
      {"GLSL shader",
       [&](auto& T0, auto& T1) {
         Plain->Pic = T0;
         Plain->Other = T1;
         ASSERT_TRUE(Plain->BeginPass(0));
         C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
         Plain->EndPass();
       }},
  };
  for (const auto& P : Programs) {
    std::vector<uint32_t> Want;
    // The reference: both samplers on true RGBA.
    for (size_t K0 : {size_t(2), size_t(0), size_t(1)})
      for (size_t K1 : {size_t(2), size_t(0), size_t(1)}) {
        SCOPED_TRACE(testing::Message() << P.Name << " from " << Kinds[K0].Name << " and " << Kinds[K1].Name);
        C->ResetStates();
        C->SetRenderState(rsAlphaBlend, rsvFalse);
        C->Clear(0xFF000000);
        P.Draw(Textures[K0], Textures[K1]);
        const std::vector<uint32_t> Got = ReadTexture(Target);
        if (Want.empty()) {
          Want = Got;
          // Something was drawn, and red and blue differ in it.
          EXPECT_NE(Got[9], 0xFF000000u);
          EXPECT_NE(Got[9] >> 16 & 0xFF, Got[9] & 0xFF) << Hex(Got[9]);
        }
        EXPECT_EQ(Got, Want);
      }
  }
  // A pixel shader sampling through a function's sampler parameter cannot be told which
  // texture it reads: it is refused (the debug log says why) and draws nothing.
  Ref<TGLSLFilter> Indirect(new TGLSLFilter);
  ASSERT_TRUE(Indirect->Init(C.get(), R"(#version 330 core
uniform sampler2D Pic;
uniform sampler2D Other;
in vec2 v_TexCoord0;
out vec4 o_Color;
vec4 Fetch(sampler2D s, vec2 uv) { return texture(s, uv); }
void main() { o_Color = Fetch(Pic, v_TexCoord0); }
)"));
  Indirect->Pic = Textures[0];
  C->Clear(0xFF000000);
  if (Indirect->BeginPass(0)) {
    C->DrawPrimitive(TPrimitivesKind::Triangles, Full.get());
    Indirect->EndPass();
  }
  EXPECT_EQ(ReadTexture(Target), std::vector<uint32_t>(W * H, 0xFF000000u));
}

// The swap-chain result line names EGL's error, or gives a code EGL does not name in hex.
TEST(ContextDX9Start, SwapChainResultLineNamesTheEGLError) {
  const struct {
    int32_t Code;
    const char* Want;
  } Cases[] = {{0x3000, "CreateAdditionalSwapChain returned EGL_SUCCESS"},
               {0x3009, "CreateAdditionalSwapChain returned EGL_BAD_MATCH"},
               {0x1234, "CreateAdditionalSwapChain returned $00001234"}};
  for (const auto& K : Cases) EXPECT_EQ(UTF16ToUTF8(LogSwapChainResultText(K.Code)), K.Want);
}

// In a fresh run (the flags are read once per process): the marker files named by
// LMR_DX9_MARKERS, made in a folder of its own that becomes the working folder, set the
// four flags; the start registers the context factory; with the debugging marker the
// presentation choices go to the troubleshooting log.
TEST(ContextDX9StartChild, MarkerFilesSetTheFlags) {
  const char* Markers = std::getenv("LMR_DX9_MARKERS");
  if (!Markers) GTEST_SKIP() << "runs only in a child started by ContextDX9Start";
  const std::string List = std::string(",") + Markers + ",";
  char Folder[] = "/tmp/lmr-dx9-markers-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  for (const char* M : {"debugging", "disable_flip_mode", "disable_dwm_flush", "disable_thread_boost"})
    if (List.find(std::string(",") + M + ",") != std::string::npos) {
      FILE* F = std::fopen((std::string(Folder) + "/" + M).c_str(), "w");
      ASSERT_NE(F, nullptr);
      std::fclose(F);
    }
  ASSERT_EQ(chdir(Folder), 0);
  StartContextDX9();
  const TkvContextDX9Flags& F = ContextDX9Flags();
  EXPECT_EQ(F.Debugging.load(), List.find(",debugging,") != std::string::npos);
  EXPECT_EQ(F.FlipModeOff.load(), List.find(",disable_flip_mode,") != std::string::npos);
  EXPECT_EQ(F.DWMFlushOff.load(), List.find(",disable_dwm_flush,") != std::string::npos);
  EXPECT_EQ(F.ThreadBoostOff.load(), List.find(",disable_thread_boost,") != std::string::npos);
  EXPECT_NE(dynamic_cast<TkvContextDX9*>(TkvContext::Create().get()), nullptr);
  // Presentation choices: no compositor flush here, a thread boost unless switched off.
  Ref<IkvContext> C = NewContext();
  auto* X = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(X, nullptr);
  TkvPresentParamsEx Info;
  X->BuildPresentParams(0, Info, true, false);
  EXPECT_FALSE(Info.FlipModeEnabled);
  EXPECT_FALSE(Info.UseDWMRetrace);
  EXPECT_EQ(Info.WantThreadBoost, !F.ThreadBoostOff);
  EXPECT_EQ(Info.VertRetrace, 60u);
  EXPECT_EQ(Info.VertRetraceInterval, 16u);
  const std::string Log = UTF16ToUTF8(TroubleshootingLog().GetText());
  if (F.Debugging) {
    EXPECT_NE(Log.find("Flip Mode Disabled"), std::string::npos) << Log;
    EXPECT_NE(Log.find("DWM Flush Disable"), std::string::npos) << Log;
    EXPECT_NE(Log.find(F.ThreadBoostOff ? "Thread Boost Disabled" : "Thread Boost Enabled"), std::string::npos) << Log;
  } else {
    EXPECT_EQ(Log.find("Flip Mode"), std::string::npos) << Log;
  }
  C = nullptr;
  for (const char* M : {"debugging", "disable_flip_mode", "disable_dwm_flush", "disable_thread_boost"})
    unlink((std::string(Folder) + "/" + M).c_str());
  rmdir(Folder);
}

// The main window's flip-mode check: a refused swap chain is only logged and leaves flip
// mode as it was; with flip mode off nothing is tried.
TEST(ContextDX9Start, FlipModeCheckLogsARefusedSwapChainAndKeepsTheFlag) {
  TkvContextDX9Flags& F = ContextDX9Flags();
  const bool WasDebugging = F.Debugging, WasOff = F.FlipModeOff;
  StartContextDX9();
  F.Debugging = true;
  F.FlipModeOff = false;
  auto LogText = [] { return UTF16ToUTF8(TroubleshootingLog().GetText()); };
  auto Count = [](const std::string& Text, const std::string& Line) {
    size_t N = 0;
    for (size_t P = Text.find(Line); P != std::string::npos; P = Text.find(Line, P + 1)) ++N;
    return N;
  };
  const std::string Before = LogText();
  TestFlipModeSupport(0);  // no window: no surface
  const std::string Log = LogText();
  EXPECT_EQ(Count(Log, "CreateAdditionalSwapChain returned "), Count(Before, "CreateAdditionalSwapChain returned ") + 1)
      << Log;
  EXPECT_EQ(Count(Log, "exception check"), 0u) << Log;
  EXPECT_FALSE(F.FlipModeOff);
  F.FlipModeOff = true;
  const std::string Quiet = LogText();
  TestFlipModeSupport(0);
  EXPECT_EQ(LogText(), Quiet);
  F.Debugging = WasDebugging;
  F.FlipModeOff = WasOff;
}

TEST(ContextDX9Start, MarkerFilesInTheWorkingFolderSetTheProcessFlags) {
  for (const char* Markers : {"", "debugging", "disable_flip_mode,disable_dwm_flush,disable_thread_boost",
                              "debugging,disable_flip_mode,disable_dwm_flush,disable_thread_boost"})
    EXPECT_EQ(gputest::RunSelf("ContextDX9StartChild.*", {{"LMR_DX9_MARKERS", Markers}}, {}), 0) << Markers;
}

// Presents wait on the program's clock: the loop keeps polling while less than the interval
// passed, and returns once it has, or at once when the clock went back.
TEST(ContextDX9Pacing, FramesWaitTheRefreshIntervalOnTheProgramsClock) {
  std::atomic<uint64_t> Now{1000};
  std::atomic<uint32_t> Polls{0};
  TClockOverride Clock([&] {
    Polls.fetch_add(1);
    return Now.load();
  });
  auto PollsPass = [&](uint32_t N) {
    const uint32_t Start = Polls.load();
    while (Polls.load() - Start < N) std::this_thread::yield();
  };
  std::atomic<bool> Done{false};
  std::thread Presenter([&] {
    PaceFrame(1000, 16);
    Done.store(true);
  });
  PollsPass(200);
  EXPECT_FALSE(Done.load());
  Now.store(1015);
  PollsPass(200);
  EXPECT_FALSE(Done.load()) << "returned before the interval passed";
  Now.store(1016);
  Presenter.join();
  EXPECT_TRUE(Done.load());

  const uint32_t Before = Polls.load();
  Now.store(900);  // behind the last present: no wait
  PaceFrame(1000, 16);
  PaceFrame(900, 0);
  EXPECT_LE(Polls.load() - Before, 2u);
}

TEST(ContextDX9Present, RefreshRateAndDisplayOfTheOutput) {
  struct TRateCase {
    float Rate;
    uint32_t Hz;
  };
  for (const TRateCase& C : std::vector<TRateCase>{{0, 60}, {-1, 60}, {59.94f, 60}, {75, 75}, {143.9f, 144}})
    EXPECT_EQ(RefreshRateToRetrace(C.Rate), C.Hz) << C.Rate;

  TFakeMultiDisplayService Displays;
  Displays.AddDisplay(TRectF(0, 0, 1920, 1080), 1);
  Displays.AddDisplay(TRectF(1920, 0, 3200, 1024), 1);
  Displays.Displays[0].Primary = false;
  Displays.Displays[1].Primary = true;
  struct TCase {
    TRect Rect;
    bool HaveRect;
    int32_t Display;
  };
  for (const TCase& C : std::vector<TCase>{{TRect(), false, 1},                       // no window: the primary one
                                           {TRect(100, 100, 500, 400), true, 0},      // inside the first
                                           {TRect(1800, 0, 2100, 100), true, 1},      // mostly on the second
                                           {TRect(1700, 0, 1960, 100), true, 0},      // mostly on the first
                                           {TRect(1000, 2000, 1100, 2100), true, 0},  // below the first
                                           {TRect(4000, 10, 4100, 50), true, 1}})     // right of the second
    EXPECT_EQ(DisplayNearestTo(Displays, C.Rect, C.HaveRect), C.Display)
        << C.Rect.Left << "," << C.Rect.Top << "-" << C.Rect.Right << "," << C.Rect.Bottom;
}

// A context in the fixed marsh mode finds its display by the output rectangle and paces by
// that display's refresh rate.
TEST(ContextDX9Present, PresentParamsTakeTheOutputDisplaysRefreshRate) {
  TFakePlatform Platform;
  Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
  Platform.Displays->AddDisplay(TRectF(1920, 0, 3200, 1024), 1);
  Platform.Displays->Displays[0].Primary = true;
  Platform.Displays->Displays[1].RefreshRate = 75;
  Ref<IkvContext> C = TkvContextDX9::CreateContext();
  auto* X = dynamic_cast<TkvContextDX9*>(C.get());
  ASSERT_NE(X, nullptr);
  TkvPresentParamsEx Info;
  X->BuildPresentParams(0, Info, false, false);
  EXPECT_EQ(Info.MonitorNum, 0);
  EXPECT_EQ(Info.VertRetrace, 60u);
  C->GetInitParams()->SetMarshMode(dxmmFixed);
  C->GetDims()->SetOutputSize(TkvVectorRectF(2000, 100, 2640, 460));
  X->BuildPresentParams(0, Info, false, false);
  EXPECT_EQ(Info.MonitorNum, 1);
  EXPECT_EQ(Info.WindowRect, TRect(2000, 100, 2640, 460));
  EXPECT_EQ(Info.VertRetrace, 75u);
  EXPECT_EQ(Info.VertRetraceInterval, 13u);
}

}  // namespace
