/*
 * Loads the GL entry points once through EGL and builds on that table: creation of GL objects
 * returned in handles, shader compiling and linking, and a text rewrite that swaps red and blue
 * where a GLSL source samples chosen textures. GLLoad has to succeed before anything that goes
 * through GL() is called, and those calls need a current context. Creation reports failure by an
 * empty handle, with the driver's text in Log where programs are built. The rewrite works on text
 * alone and needs no GL.
 */
#include "GPU.GL.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <vector>

#include "GPU.GlslText.h"

namespace {

struct TLoaded {
  TGpuGL Table;
  bool Ok = false;
  std::string Error;
};

// The static local is filled on the first call and kept for the life of the program, so a failed
// load is not tried again.
const TLoaded& Loaded() {
  static const TLoaded L = [] {
    TLoaded R;
    R.Ok = true;
// R.Ok is tested so that Error names the first missing entry point; the later ones are still
// looked up.
#define LMR_GPU_GL_LOAD(Member, Pfn)                                       \
  R.Table.Member = reinterpret_cast<Pfn>(eglGetProcAddress("gl" #Member)); \
  if (!R.Table.Member && R.Ok) {                                           \
    R.Ok = false;                                                          \
    R.Error = "the GL entry point gl" #Member " is missing";               \
  }
    LMR_GPU_GL_FUNCTIONS(LMR_GPU_GL_LOAD)
#undef LMR_GPU_GL_LOAD
    return R;
  }();
  return L;
}

std::string InfoLog(GLuint Object, bool Program) {
  const TGpuGL& gl = GL();
  GLint Length = 0;
  if (Program)
    gl.GetProgramiv(Object, GL_INFO_LOG_LENGTH, &Length);
  else
    gl.GetShaderiv(Object, GL_INFO_LOG_LENGTH, &Length);
  if (Length <= 0) return {};
  // GL's length counts the terminating NUL; the extra zero byte keeps the buffer terminated in any
  // case, as the return reads it as a C string.
  std::vector<char> Text(static_cast<size_t>(Length) + 1, '\0');
  if (Program)
    gl.GetProgramInfoLog(Object, Length, nullptr, Text.data());
  else
    gl.GetShaderInfoLog(Object, Length, nullptr, Text.data());
  return Text.data();
}

// Returns a shader name the caller must delete, or 0 on failure. Log is written only on failure,
// with Label in front, such as "vertex: ...".
GLuint CompileStage(GLenum Kind, const std::string& Source, const char* Label, std::string* Log) {
  const TGpuGL& gl = GL();
  GLuint Shader = gl.CreateShader(Kind);
  const char* Text = Source.c_str();
  gl.ShaderSource(Shader, 1, &Text, nullptr);
  gl.CompileShader(Shader);
  // Starting from GL_FALSE makes a status query that itself fails count as a failed compile.
  GLint Ok = GL_FALSE;
  gl.GetShaderiv(Shader, GL_COMPILE_STATUS, &Ok);
  if (Ok != GL_TRUE) {
    // The log belongs to the shader object, so it is read before the delete.
    if (Log) *Log = std::string(Label) + ": " + InfoLog(Shader, false);
    gl.DeleteShader(Shader);
    return 0;
  }
  return Shader;
}

}  // namespace

bool GLLoad(std::string* Error) {
  const TLoaded& L = Loaded();
  if (!L.Ok && Error) *Error = L.Error;
  return L.Ok;
}

const TGpuGL& GL() {
  const TLoaded& L = Loaded();
  // A precondition for the caller, checked only in builds that keep assert.
  assert(L.Ok && "GL() of a table that did not load; check GLLoad first");
  return L.Table;
}

std::string GLErrorName(GLenum Code) {
  switch (Code) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    default: break;
  }
  char Buf[32];
  // Codes without a case keep their number, so 0x0507 gives "GL error 0x0507".
  std::snprintf(Buf, sizeof Buf, "GL error 0x%04X", static_cast<unsigned>(Code));
  return Buf;
}

namespace gpugl_detail {
// GL deletes most kinds of object by count and array, so each function passes one name by address;
// programs alone are deleted by value. GL ignores the name 0 in all of them.
void DeleteTexture(GLuint Name) { GL().DeleteTextures(1, &Name); }
void DeleteFramebuffer(GLuint Name) { GL().DeleteFramebuffers(1, &Name); }
void DeleteBuffer(GLuint Name) { GL().DeleteBuffers(1, &Name); }
void DeleteVertexArray(GLuint Name) { GL().DeleteVertexArrays(1, &Name); }
void DeleteSampler(GLuint Name) { GL().DeleteSamplers(1, &Name); }
void DeleteProgram(GLuint Name) { GL().DeleteProgram(Name); }
void DeleteRenderbuffer(GLuint Name) { GL().DeleteRenderbuffers(1, &Name); }
}  // namespace gpugl_detail

// This only reserves a name; the texture object comes into being when the name is first bound.
TGpuGLTexture GLGenTexture() {
  GLuint N = 0;
  GL().GenTextures(1, &N);
  return TGpuGLTexture(N);
}

TGpuGLFramebuffer GLGenFramebuffer() {
  GLuint N = 0;
  GL().GenFramebuffers(1, &N);
  return TGpuGLFramebuffer(N);
}

TGpuGLRenderbuffer GLGenRenderbuffer() {
  GLuint N = 0;
  GL().GenRenderbuffers(1, &N);
  return TGpuGLRenderbuffer(N);
}

TGpuGLBuffer GLGenBuffer() {
  GLuint N = 0;
  GL().GenBuffers(1, &N);
  return TGpuGLBuffer(N);
}

TGpuGLVertexArray GLGenVertexArray() {
  GLuint N = 0;
  GL().GenVertexArrays(1, &N);
  return TGpuGLVertexArray(N);
}

TGpuGLSampler GLGenSampler() {
  GLuint N = 0;
  GL().GenSamplers(1, &N);
  return TGpuGLSampler(N);
}

TGpuGLTexture GLCreateTexture(int Width, int Height, const void* Pixels) {
  const TGpuGL& gl = GL();
  GLint MaxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxSize);
  // GL would reject sizes over the limit, and a zero size would give a texture without an image,
  // so both are refused before a name is made.
  if (Width <= 0 || Height <= 0 || Width > MaxSize || Height > MaxSize) return {};
  TGpuGLTexture Tex = GLGenTexture();
  gl.BindTexture(GL_TEXTURE_2D, Tex.Name());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Only level 0 is uploaded. Capping the chain there keeps the texture complete even under a
  // filter that reads mipmaps.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Unpack state is shared by the whole context, so the layout expected of Pixels is set here:
  // rows of Width four-byte pixels without gaps.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Each pixel is one 32-bit value with alpha in the top byte and blue in the lowest: 0xFF102030
  // is opaque with red 0x10, green 0x20 and blue 0x30. With a null Pixels and no unpack buffer
  // bound, the storage is allocated with undefined contents.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, Pixels);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  // GetError also returns an error still pending from an earlier call, and that gives an empty
  // handle too.
  if (gl.GetError() != GL_NO_ERROR) return {};
  return Tex;
}

// On success the new framebuffer stays bound; on failure framebuffer 0 is bound. The earlier
// binding is not restored in either case. The texture is only attached, so its owner must keep it
// alive.
TGpuGLFramebuffer GLCreateTextureFramebuffer(GLuint Texture) {
  const TGpuGL& gl = GL();
  TGpuGLFramebuffer Fbo = GLGenFramebuffer();
  gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Texture, 0);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return {};
  }
  return Fbo;
}

TGpuGLProgram GLCreateProgram(const std::string& VertexSource, const std::string& FragmentSource, std::string* Log) {
  const TGpuGL& gl = GL();
  GLuint Vs = CompileStage(GL_VERTEX_SHADER, VertexSource, "vertex", Log);
  if (!Vs) return {};
  GLuint Fs = CompileStage(GL_FRAGMENT_SHADER, FragmentSource, "fragment", Log);
  if (!Fs) {
    // Shader names are plain numbers here, so each early exit must delete what was already
    // compiled.
    gl.DeleteShader(Vs);
    return {};
  }
  TGpuGLProgram Program(gl.CreateProgram());
  gl.AttachShader(Program.Name(), Vs);
  gl.AttachShader(Program.Name(), Fs);
  // No attribute locations are bound before linking, so they come from the sources' layout
  // qualifiers or from the linker.
  gl.LinkProgram(Program.Name());
  // The program keeps its stages until it is deleted.
  gl.DeleteShader(Vs);
  gl.DeleteShader(Fs);
  GLint Ok = GL_FALSE;
  gl.GetProgramiv(Program.Name(), GL_LINK_STATUS, &Ok);
  if (Ok != GL_TRUE) {
    if (Log) *Log = "link: " + InfoLog(Program.Name(), true);
    return {};
  }
  return Program;
}

namespace {

using gpuglsl::GlslIdentChar;

// The text with comments and preprocessor lines blanked, so that positions found in it hold
// in the source.
std::string GlslCode(const std::string& S) { return gpuglsl::GlslBlankComments(S, true); }

// Returns S.size() when only space is left, so callers test the bound before they index. The cast
// is needed because isspace is undefined for negative char values.
size_t SkipSpace(const std::string& S, size_t I) {
  while (I < S.size() && std::isspace(static_cast<unsigned char>(S[I]))) ++I;
  return I;
}

size_t IdentEnd(const std::string& S, size_t I) {
  while (I < S.size() && GlslIdentChar(S[I])) ++I;
  return I;
}

// Matches whole names of calls that return a texel. textureSize, for one, is absent, as its result
// has no colour to swap.
bool IsSamplingCall(const std::string& Name) {
  static const char* const Names[] = {"texture",      "textureOffset",     "textureLod",      "textureLodOffset",
                                      "textureProj",  "textureProjOffset", "textureProjLod",  "textureProjLodOffset",
                                      "textureGrad",  "textureGradOffset", "textureProjGrad", "textureProjGradOffset",
                                      "texelFetch",   "texelFetchOffset",  "texture2D",       "texture2DProj",
                                      "texture2DLod", "texture2DProjLod"};
  for (const char* N : Names)
    if (Name == N) return true;
  return false;
}

}  // namespace

// Adds ".bgra" after each sampling call on a sampler named in Swapped: "texture(A, uv).rgb"
// becomes "texture(A, uv).bgra.rgb", so a texel (0.1, 0.2, 0.3, 1) is read as (0.3, 0.2, 0.1, 1).
// The first pass collects the sampler uniforms, the second finds the calls. Out is written only on
// success, and equals Source when nothing needs swapping.
bool GLSwapSampledRedBlue(const std::string& Source, const std::vector<std::string>& Swapped, std::string& Out,
                          std::string* Error) {
  const std::string Code = GlslCode(Source);
  auto Fail = [&](const std::string& Why) {
    if (Error) *Error = Why;
    return false;
  };
  // The sampler uniforms the source declares ("uniform sampler2D A, B;"); arrays apart.
  std::vector<std::string> Uniforms, Arrays;
  size_t StatementStart = 0;
  for (size_t I = 0; I < Code.size();) {
    const char C = Code[I];
    if (C == ';' || C == '{' || C == '}') {
      StatementStart = ++I;
      continue;
    }
    if (!GlslIdentChar(C)) {
      ++I;
      continue;
    }
    const size_t E = IdentEnd(Code, I);
    const std::string Word = Code.substr(I, E - I);
    const bool SamplerType =
        (I == 0 || !GlslIdentChar(Code[I - 1])) &&
        (Word.rfind("sampler", 0) == 0 || Word.rfind("isampler", 0) == 0 || Word.rfind("usampler", 0) == 0);
    I = E;
    if (!SamplerType) continue;
    // The text from the last ';' or brace up to the type, as in "layout(binding = 0) uniform
    // sampler2D". A sampler that is a function parameter has no "uniform" there and is passed
    // over.
    const std::string Statement = Code.substr(StatementStart, I - StatementStart);
    bool Uniform = false;
    // Looks for "uniform" as a whole word (7 letters), so that "my_uniform" does not count.
    for (size_t P = Statement.find("uniform"); P != std::string::npos; P = Statement.find("uniform", P + 1))
      if ((P == 0 || !GlslIdentChar(Statement[P - 1])) &&
          (P + 7 >= Statement.size() || !GlslIdentChar(Statement[P + 7])))
        Uniform = true;
    if (!Uniform) continue;
    // The declared names, up to the semicolon.
    for (size_t J = SkipSpace(Code, I); J < Code.size() && Code[J] != ';';) {
      if (!GlslIdentChar(Code[J])) {
        ++J;
        continue;
      }
      const size_t NE = IdentEnd(Code, J);
      const size_t After = SkipSpace(Code, NE);
      (After < Code.size() && Code[After] == '[' ? Arrays : Uniforms).push_back(Code.substr(J, NE - J));
      // Jumping to the next comma keeps an array size from being taken for a name: in "A[COUNT],
      // B" only A and B are collected.
      J = After;
      while (J < Code.size() && Code[J] != ',' && Code[J] != ';') ++J;
    }
  }
  auto Has = [](const std::vector<std::string>& L, const std::string& N) {
    return std::find(L.begin(), L.end(), N) != L.end();
  };
  // The closing parentheses of calls on swapped samplers, in order.
  std::vector<size_t> Ends;
  for (size_t I = 0; I < Code.size();) {
    if (!GlslIdentChar(Code[I])) {
      ++I;
      continue;
    }
    const size_t E = IdentEnd(Code, I);
    const bool WordStart = I == 0 || !GlslIdentChar(Code[I - 1]);
    const std::string Word = Code.substr(I, E - I);
    // The scan goes on right after the name, not after the call, so calls nested in the arguments
    // are found too.
    I = E;
    if (!WordStart || !IsSamplingCall(Word)) continue;
    const size_t Open = SkipSpace(Code, E);
    if (Open >= Code.size() || Code[Open] != '(') continue;
    const size_t A = SkipSpace(Code, Open + 1);
    const size_t AE = IdentEnd(Code, A);
    const std::string Sampler = Code.substr(A, AE - A);
    const size_t Comma = SkipSpace(Code, AE);
    // The first argument must be a bare sampler uniform followed by a comma. "texture(B[0], uv)"
    // or a sampler passed as a parameter refuses the whole source, even if Swapped is empty, as
    // the text does not tell which texture is read.
    if (Sampler.empty() || Comma >= Code.size() || Code[Comma] != ',' || !Has(Uniforms, Sampler))
      return Fail(Word + " reads a sampler that is not a sampler uniform (\"" +
                  Code.substr(A, std::min<size_t>(40, Code.size() - A)) + "\")");
    if (!Has(Swapped, Sampler)) continue;
    // Depth counts from the call's own parenthesis, so in "texture(A, f(x))" it goes 1, 2, 1, 0
    // and stops at the last one.
    int Depth = 0;
    size_t Close = Open;
    for (; Close < Code.size(); ++Close) {
      if (Code[Close] == '(') ++Depth;
      if (Code[Close] == ')' && --Depth == 0) break;
    }
    if (Close >= Code.size()) return Fail(Word + ": no closing parenthesis");
    Ends.push_back(Close + 1);
  }
  // A call inside another's arguments is found after it.
  std::sort(Ends.begin(), Ends.end());
  std::string R;
  // 5 is the length of ".bgra".
  R.reserve(Source.size() + Ends.size() * 5);
  size_t From = 0;
  for (size_t End : Ends) {
    // The pieces are cut from Source, not from the blanked Code, so comments and preprocessor
    // lines survive.
    R.append(Source, From, End - From);
    R += ".bgra";
    From = End;
  }
  R.append(Source, From, std::string::npos);
  Out = std::move(R);
  return true;
}
