/*
 * Exercises the GL helpers on a live context: texture upload, framebuffer creation, program
 * building, the red/blue rewrite of shader text and a blended draw. Results are judged by pixels
 * read back as 0xAARRGGBB words, by the log text of a failed call, or by the GL error state. The
 * tests never bind a framebuffer by hand: they draw into and read from the one
 * GLCreateTextureFramebuffer made, so that call has to come before the first clear, draw or
 * read-back.
 */
#include "GPU.GL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpuTestSupport.h"

namespace {

using gputest::GpuTest;
using gputest::PixelNear;
using gputest::ReadPixels;

// World coordinates (origin top left, y down) to clip space with y negated, so that the
// top row of the world lands in row 0 of the framebuffer's memory.
const char* const QuadVS = R"(#version 330 core
uniform vec2 uSize;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() {
  vTex = aTex;
  gl_Position = vec4(aPos.x / uSize.x * 2.0 - 1.0, aPos.y / uSize.y * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* const QuadFS = R"(#version 330 core
uniform sampler2D uTex;
in vec2 vTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex); }
)";

TEST_F(GpuTest, ClearsATextureFramebufferAndReadsItBack) {
  TGpuGLTexture Tex = GLCreateTexture(64, 64);
  ASSERT_TRUE(Tex);
  TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Tex.Name());
  ASSERT_TRUE(Fbo);
  GL().Viewport(0, 0, 64, 64);
  // Each channel is a whole number of 255ths, so it maps to one byte: red 0x33, green 0x66, blue
  // 0x99 and alpha 0xCC read back as 0xCC336699.
  GL().ClearColor(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0xCC / 255.0f);
  GL().Clear(GL_COLOR_BUFFER_BIT);
  std::vector<uint32_t> Px = ReadPixels(64, 64);
  EXPECT_EQ(GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Mismatches are counted, so a bad clear gives one message instead of up to 4096.
  size_t Wrong = 0;
  for (uint32_t P : Px) Wrong += PixelNear(P, 0xCC336699) ? 0 : 1;
  EXPECT_EQ(Wrong, 0u) << "first pixel " << gputest::Hex(Px[0]);
}

TEST_F(GpuTest, UploadsBGRAWordsRowZeroFirst) {
  // The six words differ from one another and in their own bytes, so a swapped channel, row or
  // column cannot go unnoticed. Nothing is drawn or filtered in between, hence the exact
  // comparison.
  const uint32_t Texels[] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0xF0E0D0C0};
  TGpuGLTexture Tex = GLCreateTexture(3, 2, Texels);
  ASSERT_TRUE(Tex);
  TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Tex.Name());
  ASSERT_TRUE(Fbo);
  EXPECT_EQ(ReadPixels(3, 2), std::vector<uint32_t>(std::begin(Texels), std::end(Texels)));
}

TEST_F(GpuTest, RefusesTextureSizesItCannotHold) {
  GLint Max = 0;
  GL().GetIntegerv(GL_MAX_TEXTURE_SIZE, &Max);
  ASSERT_GT(Max, 0);
  // Zero and negative sizes, then one past the driver's limit in each direction; the limit is
  // queried because it differs between implementations.
  const struct { int W, H; } Cases[] = {{0, 1}, {1, 0}, {-4, 4}, {Max + 1, 1}, {1, Max + 1}};
  for (const auto& C : Cases) EXPECT_FALSE(GLCreateTexture(C.W, C.H)) << C.W << " x " << C.H;
  // GL holds an error until it is read, so one raised by a refused size would still show here.
  EXPECT_EQ(GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuTest, ProgramFailuresNameTheStageAndKeepTheCompilersText) {
  const char* const BadFS = "#version 330 core\nout vec4 o;\nvoid main() { o = undefinedThing; }\n";
  // Compiles on its own; a program needs a main in every stage.
  const char* const FSWithoutMain = "#version 330 core\nout vec4 o;\nvoid helper() { o = vec4(1.0); }\n";
  // Each row breaks a single step and keeps the rest valid, so the prefix can only come from that
  // step.
  const struct {
    const char *VS, *FS, *Prefix;
  } Cases[] = {
      {"#version 330 core\nvoid main() { gl_Position = nope; }\n", QuadFS, "vertex: "},
      {QuadVS, BadFS, "fragment: "},
      {QuadVS, FSWithoutMain, "link: "},
  };
  for (const auto& C : Cases) {
    std::string Log;
    EXPECT_FALSE(GLCreateProgram(C.VS, C.FS, &Log));
    // rfind with position 0 matches at the start of the log only, which makes this a starts-with
    // test.
    EXPECT_EQ(Log.rfind(C.Prefix, 0), 0u) << Log;
    EXPECT_GT(Log.size(), std::string(C.Prefix).size()) << "no compiler text";
  }
  std::string Log;
  EXPECT_TRUE(GLCreateProgram(QuadVS, QuadFS, &Log)) << Log;
}

// The red/blue swap follows every sampling call on a swapped sampler uniform, wherever
// the call stands (inside another call, before a swizzle, after a comment), and nothing
// else; what it writes still compiles. A call on a sampler it cannot name is refused.
TEST_F(GpuTest, SwapSampledRedBlueFollowsSamplingCallsOfTheNamedSamplers) {
  const std::string Head =
      "#version 330 core\nuniform sampler2D A, B;\nuniform sampler2D Cs[2];\nin vec2 t;\nout vec4 o;\n";
  const struct {
    // Appended to Head, which declares the samplers A and B, the sampler array Cs, the input t and
    // the output o.
    const char* Body;
    std::vector<std::string> Swapped;
    const char* Want;  // nullptr: refused
  } Cases[] = {
      {"void main() { o = texture(A, t); }", {"A"}, "void main() { o = texture(A, t).bgra; }"},
      {"void main() { o = texture(A, t); }", {"B"}, "void main() { o = texture(A, t); }"},
      {"void main() { o = texture( B ,texture(A, t).xy).x * texelFetch(B, ivec2(textureSize(B, 0) - 1), 0); }",
       {"A", "B"},
       "void main() { o = texture( B ,texture(A, t).bgra.xy).bgra.x * texelFetch(B, ivec2(textureSize(B, 0) - 1), "
       "0).bgra; }"},
      {"void main() { o = textureLod(A, t, 0.0) + textureOffset(B, t, ivec2(1)) /* texture(A, t) */; }",
       {"B"},
       "void main() { o = textureLod(A, t, 0.0) + textureOffset(B, t, ivec2(1)).bgra /* texture(A, t) */; }"},
      {"vec4 mytexture(sampler2D s, vec2 u) { return vec4(u, 0, 1); }\nvoid main() { o = mytexture(A, t); }",
       {"A"},
       "vec4 mytexture(sampler2D s, vec2 u) { return vec4(u, 0, 1); }\nvoid main() { o = mytexture(A, t); }"},
      {"vec4 F(sampler2D s) { return texture(s, t); }\nvoid main() { o = F(A); }", {"A"}, nullptr},
      {"void main() { o = texture(Cs[1], t); }", {"A"}, nullptr},
  };
  // In the nested case the inner texture(A, t).xy becomes texture(A, t).bgra.xy: the swizzle goes
  // right behind the closing parenthesis, so the selection already there reads swapped channels.
  // textureSize returns no colour and stays as it is. The two refused bodies sample through a
  // function parameter and an array element.
  for (const auto& K : Cases) {
    std::string Out = "untouched", Error;
    const bool Ok = GLSwapSampledRedBlue(Head + K.Body, K.Swapped, Out, &Error);
    if (!K.Want) {
      EXPECT_FALSE(Ok) << K.Body;
      EXPECT_EQ(Out, "untouched");
      EXPECT_NE(Error.find("not a sampler uniform"), std::string::npos) << Error;
      continue;
    }
    ASSERT_TRUE(Ok) << K.Body << ": " << Error;
    EXPECT_EQ(Out, Head + K.Want);
    std::string Log;
    EXPECT_TRUE(GLCreateProgram(QuadVS, Out, &Log)) << Out << "\n" << Log;
  }
}

// A 2 x 2 premultiplied texture, point-sampled over a 1920 x 1080 target cleared to opaque
// green with premultiplied blending: each quarter shows one texel over the green, the top
// row of the texture on top.
TEST_F(GpuTest, PointSampledPremultipliedQuadOverGreen) {
  const int W = 1920, H = 1080;
  const uint32_t Texels[] = {0x80800000, 0xFFFFFFFF,   // red at alpha 128, white
                             0x80000080, 0x00000000};  // blue at alpha 128, transparent
  TGpuGLTexture Src = GLCreateTexture(2, 2, Texels);
  TGpuGLTexture Target = GLCreateTexture(W, H);
  ASSERT_TRUE(Src && Target);
  TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Target.Name());
  ASSERT_TRUE(Fbo);
  std::string Log;
  TGpuGLProgram Program = GLCreateProgram(QuadVS, QuadFS, &Log);
  ASSERT_TRUE(Program) << Log;

  // Four corners as x, y, u, v in strip order: top left, top right, bottom left, bottom right.
  // World y 0 carries v 0, so the first uploaded texel row ends up on top.
  const float Quad[] = {0, 0, 0, 0, float(W), 0, 1, 0, 0, float(H), 0, 1, float(W), float(H), 1, 1};
  TGpuGLVertexArray Vao = GLGenVertexArray();
  TGpuGLBuffer Vbo = GLGenBuffer();
  const TGpuGL& gl = GL();
  // The attribute calls below are recorded in the bound vertex array, and each pointer refers to
  // the buffer bound at that moment, so both binds come first.
  gl.BindVertexArray(Vao.Name());
  gl.BindBuffer(GL_ARRAY_BUFFER, Vbo.Name());
  gl.BufferData(GL_ARRAY_BUFFER, sizeof Quad, Quad, GL_STATIC_DRAW);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  gl.EnableVertexAttribArray(1);
  // A vertex takes 16 bytes; its texture coordinates start 8 bytes in, behind the position.
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));

  gl.Viewport(0, 0, W, H);
  gl.ClearColor(0, 1, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // Uniform calls write to the program in use, so this has to precede them.
  gl.UseProgram(Program.Name());
  gl.Uniform2f(gl.GetUniformLocation(Program.Name(), "uSize"), float(W), float(H));
  gl.Uniform1i(gl.GetUniformLocation(Program.Name(), "uTex"), 0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, Src.Name());
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl.Disable(GL_BLEND);
  ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::vector<uint32_t> Px = ReadPixels(W, H);
  // With a source factor of one, the red texel 0x80800000 adds 0x80 red and keeps 127/255 of the
  // green: 255 * 127 / 255 = 0x7F, and alpha 128 + 127 = 255, giving 0xFF807F00. The transparent
  // texel leaves the green untouched.
  const uint32_t TL = 0xFF807F00, TR = 0xFFFFFFFF, BL = 0xFF007F80, BR = 0xFF00FF00;
  // Pixel 959 has its centre at 959.5 / 1920, just under one half, and picks the left texel; pixel
  // 960 lies just over it and picks the right one. Rows 539 and 540 split the height of 1080 in
  // the same way.
  const struct {
    int X, Y;
    uint32_t Want;
  } Probes[] = {
      {0, 0, TL},
      {W - 1, 0, TR},
      {0, H - 1, BL},
      {W - 1, H - 1, BR},
      // The edges fall at the centre lines.
      {959, 539, TL},
      {960, 539, TR},
      {959, 540, BL},
      {960, 540, BR},
  };
  for (const auto& P : Probes)
    EXPECT_TRUE(PixelNear(Px[size_t(P.Y) * W + size_t(P.X)], P.Want)) << "at " << P.X << ", " << P.Y;
}

}  // namespace
