#include <gtest/gtest.h>

#include <string>

#include "../../platform/gpu/GpuTestSupport.h"
#include "GPU.EffectContainer.h"
#include "GPU.GL.h"
#include "KV.ContextFilter.h"
#include "KV.FilterShrink.h"
#include "KV.FilterTextureStage.h"

namespace {

using gputest::GpuTest;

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

}  // namespace
