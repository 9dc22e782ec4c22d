#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/gpu/GpuTestSupport.h"
#include "GPU.EffectContainer.h"
#include "GPU.GL.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.ContextFilter.h"
#include "KV.ContextVertex.h"
#include "KV.FilterShrink.h"
#include "KV.FilterTextureStage.h"
#include "TestPixels.h"

namespace {

using gputest::GpuTest;
using gputest::Hex;
using gputest::PixelNear;

// A context of the back end with its device, on llvmpipe.
Ref<IkvContext> NewContext() {
  EXPECT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  Ref<IkvContext> C = TkvContextDX9::CreateContext();
  EXPECT_TRUE(C->InitContext(nullptr));
  return C;
}

// The texture's pixels as 0xAARRGGBB words (BGRA bytes), row 0 first, through a read lock.
std::vector<uint32_t> ReadTexture(const Ref<IkvTexture>& T) {
  const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfReadOnly});
  std::vector<uint32_t> Px;
  if (!L) {
    ADD_FAILURE() << "no read lock";
    return Px;
  }
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  L->GetBitmapData(Data, Pitch, W, H, PF);
  Px.resize(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(&Px[size_t(Y) * size_t(W)], static_cast<uint8_t*>(Data) + Y * Pitch, size_t(W) * 4);
  return Px;
}

// Fills the whole texture through a discarding lock.
void FillTexture(const Ref<IkvTexture>& T, const std::vector<uint32_t>& Px) {
  const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfDiscard});
  ASSERT_NE(L, nullptr);
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  L->GetBitmapData(Data, Pitch, W, H, PF);
  ASSERT_EQ(Px.size(), size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(static_cast<uint8_t*>(Data) + Y * Pitch, &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
}

Ref<IkvTexture> RenderTarget(const Ref<IkvContext>& C, uint32_t W, uint32_t H) {
  return C->CreateTexture2(W, H, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
}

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
  } Cases[] = {{0, 0, 0xFF807F00},       {1919, 0, 0xFFFFFFFF},   {0, 1079, 0xFF007F80},  {1919, 1079, 0xFF00FF00},
               {959, 539, 0xFF807F00},   {960, 539, 0xFFFFFFFF},  {959, 540, 0xFF007F80}, {960, 540, 0xFF00FF00}};
  for (const auto& K : Cases) EXPECT_TRUE(PixelNear(At(K.X, K.Y), K.Want)) << K.X << "," << K.Y;
}

}  // namespace
