#include "KV.Context.DX9.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "FMX.Platform.h"
#include "GPU.Display.h"
#include "GPU.EffectCompiler.h"
#include "GPU.EffectContainer.h"
#include "GPU.GL.h"
#include "KV.Bitmap.h"
#include "KV.BitmapTypes.h"
#include "KV.Context.DX9.Host.h"
#include "KV.ContextFilter.h"
#include "KV.ContextVertex.h"
#include "KV.FilterTextureStage.h"
#include "KV.Globals.h"
#include "KV.HighResTickCount.h"
#include "KV.LogList.h"
#include "KV.Registry.h"
#include "KV.ThreadBoost.Linux.h"
#include "OS.X11.h"
#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// Formats and storage
// ---------------------------------------------------------------------------

namespace {

// How one pixel format is kept on the GPU: the sized format, the transfer format and type
// of its CPU bytes, and the sampling swizzle (R, G, B, A sources).
struct TGLFormat {
  GLenum Internal = 0;
  GLenum Format = 0;
  GLenum Type = 0;
  int32_t Bytes = 0;
  GLint Swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// None for None, BGR4, LA4 and anything GL has no plain counterpart of.
bool FormatOf(TPixelFormat PF, TGLFormat& F) {
  const GLint One = GL_ONE, Zero = GL_ZERO, R = GL_RED, G = GL_GREEN, B = GL_BLUE;
  auto Set = [&](GLenum I, GLenum Fm, GLenum T, int32_t N, GLint S0 = GL_RED, GLint S1 = GL_GREEN, GLint S2 = GL_BLUE,
                 GLint S3 = GL_ALPHA) {
    F.Internal = I;
    F.Format = Fm;
    F.Type = T;
    F.Bytes = N;
    F.Swizzle[0] = S0;
    F.Swizzle[1] = S1;
    F.Swizzle[2] = S2;
    F.Swizzle[3] = S3;
    return true;
  };
  switch (PF) {
    case TPixelFormat::RGB: return Set(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3);
    case TPixelFormat::RGBA: return Set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    case TPixelFormat::BGR: return Set(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3);
    case TPixelFormat::BGRA: return Set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
    case TPixelFormat::RGBA16: return Set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8);
    case TPixelFormat::BGR_565: return Set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2);
    case TPixelFormat::BGRA4: return Set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2);
    case TPixelFormat::BGR5_A1: return Set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2);
    case TPixelFormat::BGR5: return Set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, R, G, B, One);
    case TPixelFormat::BGR10_A2: return Set(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    case TPixelFormat::RGB10_A2: return Set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    case TPixelFormat::L: return Set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, R, R, R, One);
    case TPixelFormat::LA: return Set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, R, R, R, G);
    case TPixelFormat::L16: return Set(GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, R, R, R, One);
    case TPixelFormat::A: return Set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, Zero, Zero, Zero, R);
    case TPixelFormat::R16F: return Set(GL_R16F, GL_RED, GL_HALF_FLOAT, 2);
    case TPixelFormat::RG16F: return Set(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4);
    case TPixelFormat::RGBA16F: return Set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8);
    case TPixelFormat::R32F: return Set(GL_R32F, GL_RED, GL_FLOAT, 4);
    case TPixelFormat::RG32F: return Set(GL_RG32F, GL_RG, GL_FLOAT, 8);
    case TPixelFormat::RGBA32F: return Set(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16);
    default: return false;
  }
}

// Makes a context of the share group current on the calling thread when none is.
bool EnsureSomeContext() {
  if (TGpuContext::AnyCurrent()) return true;
  TGpuDisplay* D = TGpuDisplay::Get();
  return D && D->MakeThreadContextCurrent();
}

}  // namespace

struct TkvGLTextureStore {
  GLuint Name = 0;
  TGLFormat Format;
  // CPU-filled BGRA kept byte for byte in RGBA8: transfers are RGBA, and the programs
  // that sample it read it through a variant that swaps red and blue.
  bool Swizzled = false;
  int32_t Width = 0;
  int32_t Height = 0;
  // An off-screen texture's pixels (no GL texture).
  std::vector<uint8_t> CPU;

  // The fence left by the last upload or draw into the texture, and the context that left it
  // unflushed (nil when it was flushed); FLock guards both.
  std::mutex FLock;
  const void* FenceContext = nullptr;
  TGpuFence Fence;
  // CPU memory of locks, kept from one lock to the next (made once, never cleared); a
  // lock taken while another holds it makes its own. FLock guards it.
  std::vector<uint8_t> Staging;
  bool StagingInUse = false;

  // The kept memory of at least Size bytes, or empty when another lock holds it.
  std::vector<uint8_t> TakeStaging(size_t Size) {
    std::lock_guard<std::mutex> G(FLock);
    std::vector<uint8_t> R;
    if (StagingInUse) return R;
    StagingInUse = true;
    R.swap(Staging);
    if (R.size() < Size) R.resize(Size);
    return R;
  }
  void GiveStaging(std::vector<uint8_t>&& Memory, bool Kept) {
    std::lock_guard<std::mutex> G(FLock);
    if (!Kept) return;
    Staging.swap(Memory);
    StagingInUse = false;
  }

  ~TkvGLTextureStore() {
    if (Name == 0 && !Fence.Valid()) return;
    if (!EnsureSomeContext()) return;  // no display: the objects went with it
    if (Name != 0) GL().DeleteTextures(1, &Name);
    Fence = TGpuFence();
  }
  // The transfer format of the stored bytes.
  GLenum TransferFormat() const { return Swizzled ? GL_RGBA : Format.Format; }
  // Marks the end of a write in the current context's stream.
  void Written() {
    TGpuFence F = TGpuFence::Insert();
    std::lock_guard<std::mutex> G(FLock);
    Fence = std::move(F);
    FenceContext = nullptr;
  }
  // The same for a draw of Writer (the current context) that is not flushed now: Writer's
  // next flush (at the latest when its paint lock is let go) lets other contexts wait for
  // it; Writer's own commands are in order without a wait.
  void WrittenBy(const void* Writer) {
    TGpuFence F = TGpuFence::Insert(false);
    std::lock_guard<std::mutex> G(FLock);
    Fence = std::move(F);
    FenceContext = Writer;
  }
  // Makes the current context wait on the GPU for the last write; Current, when known, is
  // the current context, which need not wait for its own writes.
  void WaitWritten(const void* Current = nullptr) {
    std::lock_guard<std::mutex> G(FLock);
    if (Current && Current == FenceContext) return;
    if (Fence.Valid()) Fence.ServerWait();
  }
};

namespace {

// A framebuffer of the current context over Store's texture, bound to Target; none when GL
// does not complete it.
TGpuGLFramebuffer StoreFramebuffer(const TkvGLTextureStore& Store, GLenum Target) {
  const TGpuGL& gl = GL();
  TGpuGLFramebuffer F = GLGenFramebuffer();
  gl.BindFramebuffer(Target, F.Name());
  gl.FramebufferTexture2D(Target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Store.Name, 0);
  if (gl.CheckFramebufferStatus(Target) != GL_FRAMEBUFFER_COMPLETE) {
    gl.BindFramebuffer(Target, 0);
    return TGpuGLFramebuffer();
  }
  return F;
}

// Reads a rectangle of Store's pixels as its CPU bytes (rows top first, Pitch apart).
bool ReadStore(TkvGLTextureStore& Store, const TRect& R, uint8_t* Dst, int32_t Pitch) {
  const TGpuGL& gl = GL();
  Store.WaitWritten();
  GLint OldRead = 0;
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &OldRead);
  TGpuGLFramebuffer F = StoreFramebuffer(Store, GL_READ_FRAMEBUFFER);
  if (!F) return false;
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, Pitch / Store.Format.Bytes);
  gl.ReadPixels(R.Left, R.Top, R.Width(), R.Height(), Store.TransferFormat(), Store.Format.Type, Dst);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(OldRead));
  return true;
}

void WriteStore(TkvGLTextureStore& Store, const TRect& R, const uint8_t* Src, int32_t Pitch) {
  const TGpuGL& gl = GL();
  Store.WaitWritten();
  gl.BindTexture(GL_TEXTURE_2D, Store.Name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, Pitch / Store.Format.Bytes);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, R.Left, R.Top, R.Width(), R.Height(), Store.TransferFormat(), Store.Format.Type,
                   Src);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  Store.Written();
}

std::string Lower(std::string S) {
  for (char& C : S) C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string LowerName(const String& Name) { return Lower(UTF16ToUTF8(Name)); }

const char kDefaultFragment[] =
    "#version 330 core\n"
    "uniform sampler2D SrcTexture;\n"
    "in vec2 v_TexCoord0;\n"
    "out vec4 o_Color;\n"
    "void main() { o_Color = texture(SrcTexture, v_TexCoord0); }\n";

// Copies texels one to one between a texture keeping BGRA bytes in RGBA storage and one
// holding true RGBA: the texel's channels with red and blue exchanged (Swap).
const char kCopyVertex[] =
    "#version 330 core\n"
    "uniform vec4 DstRect;\n"  // left, top, width, height in target pixels
    "uniform vec2 DstSize;\n"
    "out vec2 v_Pixel;\n"
    "void main() {\n"
    "  vec2 c = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));\n"
    "  v_Pixel = c * DstRect.zw;\n"
    "  vec2 p = (DstRect.xy + c * DstRect.zw) / DstSize;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char kCopyFragment[] =
    "#version 330 core\n"
    "uniform sampler2D Src;\n"
    "uniform ivec2 SrcOrigin;\n"
    "uniform int Swap;\n"
    "in vec2 v_Pixel;\n"
    "out vec4 o_Color;\n"
    "void main() {\n"
    "  vec4 c = texelFetch(Src, SrcOrigin + ivec2(v_Pixel), 0);\n"
    "  o_Color = Swap != 0 ? c.bgra : c;\n"
    "}\n";

// ---------------------------------------------------------------------------
// Uniform values and programs
// ---------------------------------------------------------------------------

struct TUniformValue {
  enum TKind : uint8_t { uvInt, uvFloat, uvBool, uvColor, uvMatrix, uvTexture, uvPoint, uvPointF } Kind = uvFloat;
  float F[16] = {};
  int32_t I[2] = {};
  Ref<IkvTexture> Texture;
};

struct TUniform {
  GLint Location = -1;
  GLenum Type = 0;
  // A plain "MVPMatrix" or "WorldViewProj": our own vertex stage's position transform,
  // which gets the y negation of drawing top row first. (A compiled vertex function
  // negates y itself; its matrices are "lmr_Globals." members.)
  bool PositionMatrix = false;
  std::string GLSLName;
};

// One linked program.
struct TLinked {
  TGpuGLProgram Program;
  std::map<std::string, TUniform> Uniforms;  // by lower-case name

  const TUniform* Find(const std::string& LowerName) const {
    auto It = Uniforms.find(LowerName);
    if (It != Uniforms.end()) return &It->second;
    // An effect's global read by our own vertex stage in a pass without a vertex
    // function is a plain uniform there.
    static const std::string Globals = "lmr_globals.";
    if (LowerName.rfind(Globals, 0) == 0) {
      It = Uniforms.find(LowerName.substr(Globals.size()));
      if (It != Uniforms.end()) return &It->second;
    }
    return nullptr;
  }
};

// A program of a vertex and a fragment source, linked once per combination of its
// samplers that read textures keeping BGRA bytes in RGBA storage (bit i for sampler i):
// those read through a variant whose sampling swaps red and blue (GLSwapSampledRedBlue),
// which costs nothing per pixel where a texture swizzle costs much on llvmpipe.
struct TProgram {
  static constexpr size_t kMaxSamplers = 32;
  std::string VS, FS;
  // The sampler uniforms (GLSL names) in bit order, in lower case, and their indices by
  // lower-case name.
  std::vector<std::string> Samplers, SamplersLower;
  std::map<std::string, size_t> SamplerIndex;
  std::map<uint32_t, TLinked> Variants;

  // Links the variant without swaps and checks that every sampling call can be swapped.
  bool Link(const std::string& VertexSource, const std::string& FragmentSource, std::string* Log) {
    VS = VertexSource;
    FS = FragmentSource;
    Samplers.clear();
    SamplersLower.clear();
    SamplerIndex.clear();
    Variants.clear();
    TLinked L;
    if (!LinkVariant(VS, FS, L, Log)) return false;
    for (const auto& [Name, U] : L.Uniforms)
      if (U.Type == GL_SAMPLER_2D && Samplers.size() < kMaxSamplers) {
        SamplerIndex[Name] = Samplers.size();
        Samplers.push_back(U.GLSLName);
        SamplersLower.push_back(Name);
      }
    std::string Out, Error;
    for (const std::string* Source : {&VS, &FS})
      if (!GLSwapSampledRedBlue(*Source, Samplers, Out, &Error)) {
        if (Log) *Log = "sampling: " + Error;
        return false;
      }
    Variants.emplace(0u, std::move(L));
    return true;
  }
  explicit operator bool() const { return !Variants.empty(); }
  const TLinked& Base() const { return Variants.at(0u); }
  // The index of a sampler uniform, -1 for a name that is none.
  int32_t Sampler(const std::string& LowerName) const {
    auto It = SamplerIndex.find(LowerName);
    return It == SamplerIndex.end() ? -1 : int32_t(It->second);
  }
  // The variant for Mask, linked on first use; none when it does not link.
  const TLinked* Variant(uint32_t Mask) {
    if (Variants.empty()) return nullptr;
    if (auto It = Variants.find(Mask); It != Variants.end()) return &It->second;
    std::vector<std::string> Swapped;
    for (size_t I = 0; I < Samplers.size(); ++I)
      if (Mask & (1u << I)) Swapped.push_back(Samplers[I]);
    std::string V, F, Log;
    TLinked L;
    if (!GLSwapSampledRedBlue(VS, Swapped, V, &Log) || !GLSwapSampledRedBlue(FS, Swapped, F, &Log) ||
        !LinkVariant(V, F, L, &Log)) {
      ContextDX9DebugLog(UTF8ToUTF16(Log));
      return nullptr;
    }
    return &Variants.emplace(Mask, std::move(L)).first->second;
  }

 private:
  static bool LinkVariant(const std::string& V, const std::string& F, TLinked& L, std::string* Log) {
    L.Program = GLCreateProgram(V, F, Log);
    if (!L.Program) return false;
    const TGpuGL& gl = GL();
    GLint Count = 0;
    gl.GetProgramiv(L.Program.Name(), GL_ACTIVE_UNIFORMS, &Count);
    for (GLint I = 0; I < Count; ++I) {
      char Name[256];
      GLsizei Len = 0;
      GLint Size = 0;
      GLenum Type = 0;
      gl.GetActiveUniform(L.Program.Name(), GLuint(I), sizeof Name, &Len, &Size, &Type, Name);
      std::string N(Name, size_t(Len));
      if (const size_t B = N.find('['); B != std::string::npos) N.resize(B);
      const std::string LN = Lower(N);
      TUniform U{gl.GetUniformLocation(L.Program.Name(), Name), Type, LN == "mvpmatrix" || LN == "worldviewproj", N};
      L.Uniforms[LN] = std::move(U);
    }
    return true;
  }
};

// Uploads one value to a uniform by the uniform's GLSL type.
void Upload(const TUniform& U, const TUniformValue& V) {
  const TGpuGL& gl = GL();
  switch (U.Type) {
    case GL_INT:
    case GL_BOOL: gl.Uniform1i(U.Location, V.Kind == TUniformValue::uvFloat ? int32_t(V.F[0]) : V.I[0]); break;
    case GL_FLOAT: gl.Uniform1f(U.Location, V.Kind == TUniformValue::uvFloat ? V.F[0] : float(V.I[0])); break;
    // An effect's HLSL bool arrives as a uint.
    case GL_UNSIGNED_INT:
      gl.Uniform1ui(U.Location, uint32_t(V.Kind == TUniformValue::uvFloat ? int32_t(V.F[0]) : V.I[0]));
      break;
    case GL_FLOAT_VEC2: gl.Uniform2f(U.Location, V.F[0], V.F[1]); break;
    case GL_INT_VEC2: gl.Uniform2i(U.Location, V.I[0], V.I[1]); break;
    case GL_FLOAT_VEC3: gl.Uniform3f(U.Location, V.F[0], V.F[1], V.F[2]); break;
    case GL_FLOAT_VEC4: gl.Uniform4f(U.Location, V.F[0], V.F[1], V.F[2], V.F[3]); break;
    case GL_FLOAT_MAT4: {
      float M[16];
      std::memcpy(M, V.F, sizeof M);
      // Row vectors times M: the second column gives clip y.
      if (U.PositionMatrix)
        for (int R = 0; R < 4; ++R) M[R * 4 + 1] = -M[R * 4 + 1];
      gl.UniformMatrix4fv(U.Location, 1, GL_FALSE, M);
      break;
    }
    default: break;
  }
}

}  // namespace

// The values set for one shader or effect, by lower-case name, uploaded at each draw.
struct TkvContextDX9::TValueStore {
  std::map<std::string, TUniformValue> Values;
  // An effect's parameter names (lower case) to its GLSL names where they differ.
  std::map<std::string, std::string> Rename;
};

namespace {

class TEffectResource : public TInterfacedObject {
 public:
  TGpuEffect Effect;
  std::vector<TProgram> Passes;
  // The context's texture-stage effect: its draws may take a specialised program.
  bool TextureStage = false;
  // One per effect sampler; none where the sampler names no states (the context's then).
  std::vector<TGpuGLSampler> Samplers;
  TkvContextDX9::TValueStore* Values() { return &FValues; }

 private:
  TkvContextDX9::TValueStore FValues;
};

class TShaderResource : public TInterfacedObject {
 public:
  TContextShaderKind Kind = TContextShaderKind::PixelShader;
  std::string Source;
  std::vector<TContextShaderVariable> Variables;
  TkvContextDX9::TValueStore* Values() { return &FValues; }

 private:
  TkvContextDX9::TValueStore FValues;
};

GLint SamplerStateValue(const std::string& V) {
  const std::string L = Lower(V);
  if (L == "point") return GL_NEAREST;
  if (L == "linear" || L == "anisotropic") return GL_LINEAR;
  if (L == "wrap") return GL_REPEAT;
  if (L == "border") return GL_CLAMP_TO_BORDER;
  if (L == "clamp") return GL_CLAMP_TO_EDGE;
  return -1;
}

TGpuGLSampler SamplerFromStates(const TGpuStates& States) {
  if (States.empty()) return TGpuGLSampler();
  const TGpuGL& gl = GL();
  TGpuGLSampler S = GLGenSampler();
  gl.SamplerParameteri(S.Name(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.SamplerParameteri(S.Name(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.SamplerParameteri(S.Name(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.SamplerParameteri(S.Name(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  for (const auto& [Name, Value] : States) {
    const std::string N = Lower(Name);
    const GLint V = SamplerStateValue(Value);
    if (V < 0) continue;
    if (N == "minfilter") gl.SamplerParameteri(S.Name(), GL_TEXTURE_MIN_FILTER, V);
    if (N == "magfilter") gl.SamplerParameteri(S.Name(), GL_TEXTURE_MAG_FILTER, V);
    if (N == "addressu") gl.SamplerParameteri(S.Name(), GL_TEXTURE_WRAP_S, V);
    if (N == "addressv") gl.SamplerParameteri(S.Name(), GL_TEXTURE_WRAP_T, V);
  }
  return S;
}

TkvGLTextureStore* StoreOf(const Ref<IkvTexture>& T) {
  auto* D = dynamic_cast<TkvTextureDX9*>(T.get());
  return D && D->Store() ? D->Store().get() : nullptr;
}

}  // namespace

struct TkvContextDX9::TDevice {
  TGpuGLVertexArray VAO;
  TGpuGLBuffer VBO;
  TGpuGLSampler Sampler0;
  // The framebuffer over the current target (one of TargetFBOs), 0 for none.
  GLuint TargetFBO = 0;
  std::shared_ptr<TkvGLTextureStore> TargetStore;
  // The framebuffers made over targets, kept while their texture lives (pooled targets are
  // bound again every frame), with the depth surface each has attached.
  struct TTargetFramebuffer {
    const TkvGLTextureStore* Key = nullptr;
    std::weak_ptr<TkvGLTextureStore> Store;
    TGpuGLFramebuffer FBO;
    // The depth surface attached (its generation; 0 none).
    uint32_t Depth = 0;
  };
  std::vector<TTargetFramebuffer> TargetFBOs;
  // The depth surface of every target (16 bits), grown to the largest target bound.
  TGpuGLRenderbuffer Depth;
  int32_t DepthWidth = 0;
  int32_t DepthHeight = 0;
  // A new surface's content is undefined: the first target it is attached to clears it.
  bool DepthUndefined = false;
  // Counts the depth surfaces made (a name GL gives again does not tell a new one).
  uint32_t DepthGeneration = 0;
  int32_t TargetWidth = 0;
  int32_t TargetHeight = 0;
  TProgram Default;
  TProgram Copy;
  std::map<std::pair<uint64_t, uint64_t>, TProgram> Plain;
  // The texture-stage programs by their normalised codes, each linked at its first draw.
  std::map<TkvStageCodes, TProgram> StagePrograms;
  std::array<Ref<IkvTexture>, 8> Stage;
  // The render and sampler states as set.
  bool AlphaBlend = true;
  bool BlendOpNone = false;
  bool SeparateAlpha = false;
  GLenum Src = GL_ONE, Dst = GL_ZERO, SrcAlpha = GL_ONE, DstAlpha = GL_ZERO;
  // The current filter's effect and pass, or its plain shaders.
  Ref<TEffectResource> Effect;
  int32_t Pass = -1;
  Ref<TShaderResource> VS;
  Ref<TShaderResource> PS;
};

namespace {

// The code of the texture-stage value Name (lower case), 0 when unset.
int32_t StageCode(TEffectResource& E, const char* Name) {
  const auto& V = E.Values()->Values;
  auto It = V.find(Name);
  return It == V.end() ? 0 : It->second.I[0];
}

// The program made for the codes the texture-stage effect E holds, linked on first use;
// none when it does not link (the general program then draws).
TProgram* StageProgram(TkvContextDX9::TDevice& D, TEffectResource& E) {
  TkvStageCodes C;
  C.ColorOp = StageCode(E, "colorop");
  C.ColorArg1 = StageCode(E, "colorarg1");
  C.ColorArg2 = StageCode(E, "colorarg2");
  C.AlphaOp = StageCode(E, "alphaop");
  C.AlphaArg1 = StageCode(E, "alphaarg1");
  C.AlphaArg2 = StageCode(E, "alphaarg2");
  C = C.Normalised();
  auto It = D.StagePrograms.find(C);
  if (It == D.StagePrograms.end()) {
    TProgram P;
    std::string Log;
    if (!P.Link(E.Effect.Passes[0].VertexSource, TkvFilterTextureStage::SpecialisedFragment(C), &Log))
      ContextDX9DebugLog(UTF8ToUTF16(Log));
    It = D.StagePrograms.emplace(C, std::move(P)).first;
  }
  return It->second ? &It->second : nullptr;
}

}  // namespace

size_t TkvContextDX9::SpecialisedStageProgramCount() const {
  if (!FDevice) return 0;
  size_t N = 0;
  for (const auto& [Codes, P] : FDevice->StagePrograms)
    if (P) ++N;
  return N;
}

// ---------------------------------------------------------------------------
// Flags and the debug log
// ---------------------------------------------------------------------------

TkvContextDX9Flags& ContextDX9Flags() {
  static TkvContextDX9Flags F;
  return F;
}

namespace {
bool FileExists8(const char* Name) {
  struct stat St;
  return ::stat(Name, &St) == 0;
}
}  // namespace

void StartContextDX9() {
  static const bool Started = [] {
    TkvContextDX9Flags& F = ContextDX9Flags();
    F.Debugging = FileExists8("debugging");
    F.FlipModeOff = FileExists8("disable_flip_mode");
    F.DWMFlushOff = FileExists8("disable_dwm_flush");
    F.ThreadBoostOff = FileExists8("disable_thread_boost");
    TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
    StartContextDX9Host();
    return true;
  }();
  (void)Started;
}

void ContextDX9DebugLog(const String& Line) {
  if (!ContextDX9Flags().Debugging) return;
  std::fprintf(stderr, "%s\n", UTF16ToUTF8(Line).c_str());
  TroubleshootingLog().AddListFromString(Line);
}

String LogSwapChainResultText(int32_t EGLError) {
  std::string Name = TGpuDisplay::EGLErrorName(EGLError);
  if (Name.rfind("EGL_", 0) != 0) {
    char B[16];
    std::snprintf(B, sizeof B, "$%08X", uint32_t(EGLError));
    Name = B;
  }
  return Format(u"CreateAdditionalSwapChain returned %s", {UTF8ToUTF16(Name)});
}

namespace {
// The swap-chain line for the calling thread's last EGL error.
void LogLastSwapChainResult() { ContextDX9DebugLog(LogSwapChainResultText(TGpuDisplay::LastEGLErrorCode())); }
}  // namespace

void TestFlipModeSupport(uint64_t Window) {
  TkvContextDX9Flags& F = ContextDX9Flags();
  if (F.FlipModeOff) return;
  Ref<IkvContext> C = TkvContext::Create();
  if (!C) return;
  C->GetInitParams()->SetWantFlipMode(true);
  C->GetInitParams()->SetWantRetraceCheck(false);
  if (C->InitContext(nullptr) && C->GetValid()) {
    if (auto* DX = dynamic_cast<TkvContextDX9*>(C.get())) {
      try {
        TkvPresentParamsEx Info;
        DX->BuildPresentParams(Window, Info, true, false);
        TGpuDisplay* D = TGpuDisplay::Get();
        std::unique_ptr<TGpuWindowSurface> S = D ? D->CreateWindowSurface(static_cast<unsigned long>(Window)) : nullptr;
        if (!S) LogLastSwapChainResult();
      } catch (...) {
        F.FlipModeOff = true;
      }
    }
  }
  if (F.Debugging && F.FlipModeOff) ContextDX9DebugLog(u"Flip Mode Disabled (exception check)");
}

// ---------------------------------------------------------------------------
// TkvTextureDX9
// ---------------------------------------------------------------------------

TkvTextureDX9::~TkvTextureDX9() = default;

TkvTextureLockDX9::~TkvTextureLockDX9() {
  // The write-back needs this object whole, so it runs here rather than in the base.
  if (Ref<IkvTexture> T = GetTexture()) {
    if (auto* Tex = dynamic_cast<TkvTexture*>(T.get())) Tex->UnlockLow(this);
    SetTexture(nullptr, {});
  }
  ReturnStaging();
}

void TkvTextureLockDX9::ReturnStaging() {
  if (FStore) FStore->GiveStaging(std::move(FStaging), FKeptStaging);
  FStore.reset();
  FStaging.clear();
}

void TkvTextureDX9::ReleaseDeviceObjects() {
  FStore.reset();
  FSharedHandle = 0;
}

uint32_t TkvTextureDX9::TextureName() const { return FStore ? FStore->Name : 0; }

bool TkvTextureDX9::IsValidLow() { return FStore != nullptr; }

int32_t TkvTextureDX9::GetRefCountOSLow() { return FStore ? int32_t(FStore.use_count()) - 1 : 0; }

// ---------------------------------------------------------------------------
// TkvSwapChainLinux
// ---------------------------------------------------------------------------

TkvSwapChainLinux::~TkvSwapChainLinux() = default;

void TkvSwapChainLinux::ReleaseDeviceObjects() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  FSwapChainDX.reset();
  FTexture = nullptr;
}

bool TkvSwapChainLinux::IsValidLow() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  return FSwapChainDX != nullptr || FTexture != nullptr;
}

Ref<IkvTexture> TkvSwapChainLinux::GetTextureLow() {
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  return FTexture;
}

void TkvSwapChainLinux::InitSwapChainLow(const Ref<IkvContextHandle>& Handle) {
  TkvContextDX9* C = nullptr;
  uint32_t TextureWidth = 0, TextureHeight = 0;
  {
    std::lock_guard<std::recursive_mutex> G(FObjLock);
    C = dynamic_cast<TkvContextDX9*>(ContextObject());
    if (!C || !Handle) return;
    const uint64_t Window = Handle->GetHandle();
    C->BuildPresentParams(Window, FPresentParamsEx, GetWantFlipMode(), GetWantRetraceCheck());
    FSwapChainDX.reset();
    FTexture = nullptr;
    FVertRetraceInterval = FPresentParamsEx.VertRetraceInterval;
    if (Window != 0) {
      TGpuDisplay* D = TGpuDisplay::Get();
      std::unique_ptr<TGpuWindowSurface> S = D ? D->CreateWindowSurface(static_cast<unsigned long>(Window)) : nullptr;
      if (!S && FPresentParamsEx.FlipModeEnabled) {
        LogLastSwapChainResult();
        ContextDX9DebugLog(u"Flip Mode Unavailable");
        ContextDX9Flags().FlipModeOff = true;
        SetWantFlipMode(false);
        C->BuildPresentParams(Window, FPresentParamsEx, false, GetWantRetraceCheck());
        S = D ? D->CreateWindowSurface(static_cast<unsigned long>(Window)) : nullptr;
      }
      if (!S) {
        LogLastSwapChainResult();
        return;
      }
      const int W = S->Width(), H = S->Height();
      FPresentParamsEx.WindowRect = TRect(0, 0, W, H);
      FSwapChainDX = std::move(S);
      SetSize(float(W), float(H), 1);
      TextureWidth = uint32_t(std::max(W, 1));
      TextureHeight = uint32_t(std::max(H, 1));
    } else {
      const float W = Handle->GetWidth(), H = Handle->GetHeight(), Scale = Handle->GetScale();
      SetSize(W, H, Scale);
      TextureWidth = uint32_t(std::lround(W * Scale));
      TextureHeight = uint32_t(std::lround(H * Scale));
    }
  }
  // The texture registers with the context, which holds its own lock while it releases this
  // object (taking FObjLock) when it goes: so the texture is made outside FObjLock.
  const Ref<IkvTexture> T =
      C->CreateTexture2(TextureWidth, TextureHeight, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
  std::lock_guard<std::recursive_mutex> G(FObjLock);
  FTexture = T;
}

void TkvSwapChainLinux::SwapChainActivated() {
  TkvContextDX9* C = nullptr;
  Ref<IkvTexture> Target;
  {
    std::lock_guard<std::recursive_mutex> G(FObjLock);
    C = dynamic_cast<TkvContextDX9*>(ContextObject());
    if (!C || !IsValidLow() || !C->GpuContext()) return;
    C->FForceNewStencilSurface = FForceNewStencilSurface;
    FForceNewStencilSurface = false;
    Target = FTexture;
  }
  // The render target it replaces may be the last hold on a texture, whose release takes the
  // context's lock; a context being taken apart takes its lock and then ours: so the target
  // changes outside FObjLock.
  C->SetRenderTargetLow(Target);
}

void PaceFrame(uint64_t LastPresentTime, uint32_t Interval) {
  // Yields rather than sleeps: a sleep overshoots by a scheduler slice, a frame's worth at
  // high refresh rates.
  for (;;) {
    const uint64_t Now = HighResTickCount64();
    if (Now < LastPresentTime || Now - LastPresentTime >= Interval) return;
    sched_yield();
  }
}

bool TkvSwapChainLinux::PresentSwapChainLow(bool FastPass) {
  uint32_t Interval = 0;
  uint64_t LastPresentTime = 0;
  {
    std::lock_guard<std::recursive_mutex> G(FObjLock);
    Interval = FVertRetraceInterval;
    LastPresentTime = FLastPresentTime;
  }
  if (!FastPass) PaceFrame(LastPresentTime, Interval);
  // The device is used under the context's paint lock, as every use is, so that it is let
  // go again when the present ends: a present outside a paint (the render thread's) must not
  // leave it current on this thread, where another thread's paint could not take it.
  TkvContextBase* Owner = ContextObject();
  if (Owner) Owner->LockPaint();
  struct TPaintUnlock {
    TkvContextBase* C;
    ~TPaintUnlock() {
      if (C) C->UnLockPaint();
    }
  } Unlock{Owner};
  // The present callback takes the base's lock, which Activate holds while it asks for
  // FObjLock: it runs before FObjLock is taken, so that the two locks always come in that order.
  DoPresentCallBack(this);
  std::unique_lock<std::recursive_mutex> G(FObjLock);
  bool Result = true;
  auto* C = dynamic_cast<TkvContextDX9*>(ContextObject());
  TkvGLTextureStore* Back = StoreOf(FTexture);
  if (FSwapChainDX && C && C->GpuContext() && Back && C->ActivateDevice()) {
    TGpuContext* GC = C->GpuContext();
    const TGpuGL& gl = GL();
    // The window surface is current only for the blit and the swap.
    if (GC->MakeCurrent(*FSwapChainDX)) {
      TGpuGLFramebuffer Read = StoreFramebuffer(*Back, GL_READ_FRAMEBUFFER);
      gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      gl.Disable(GL_SCISSOR_TEST);
      const int W = FSwapChainDX->Width(), H = FSwapChainDX->Height();
      // Row 0 of the back buffer is the top; the window's row 0 is its bottom.
      if (Read) gl.BlitFramebuffer(0, 0, Back->Width, Back->Height, 0, H, W, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      Result = GC->SwapBuffers(*FSwapChainDX);
      Read.Reset();
      GC->MakeCurrent();
    }
    C->RenderTargetChanged();  // rebinds the target in the surfaceless context
  }
  FLastPresentTime = HighResTickCount64();
  return Result;
}

// ---------------------------------------------------------------------------
// TkvContextDX9: life cycle
// ---------------------------------------------------------------------------

TkvContextDX9::TkvContextDX9() = default;

TkvContextDX9::~TkvContextDX9() = default;

Ref<IkvContext> TkvContextDX9::CreateContext() { return Ref<IkvContext>(new TkvContextDX9); }

void TkvContextDX9::BeforeDestruction() {
  TkvContextBase::BeforeDestruction();
  FThreadBoost.reset();
}

bool TkvContextDX9::ActivateDevice() {
  if (!FDirect3DDevice) return false;
  if (FDirect3DDevice->IsCurrent()) return true;
  return FDirect3DDevice->MakeCurrent();
}

bool TkvContextDX9::ActivateAnyDevice() {
  if (FDirect3DDevice && FDirect3DDevice->IsCurrent()) return true;
  TGpuDisplay* D = TGpuDisplay::Get();
  return D && D->MakeThreadContextCurrent();
}

int32_t TkvContextDX9::GetAdapterOfWindow(uint64_t Window, TRect& Rect) {
  Rect = TRect();
  if (GetInitParams()->GetMarshMode() == dxmmFixed) {
    const TkvVectorRectF O = GetDims()->GetOutputSizeLow();
    Rect = TRect(int32_t(std::lround(O.Left)), int32_t(std::lround(O.Top)), int32_t(std::lround(O.Left + O.Width)),
                 int32_t(std::lround(O.Top + O.Height)));
  } else if (Window != 0) {
    int32_t X = 0, Y = 0, W = 0, H = 0;
    if (osx11::WindowGeometry(Window, X, Y, W, H)) Rect = TRect(X, Y, X + W, Y + H);
  }
  Ref<IFMXMultiDisplayService> Displays = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
  return Displays ? DisplayNearestTo(*Displays, Rect, Window != 0 || GetInitParams()->GetMarshMode() == dxmmFixed) : 0;
}

int32_t DisplayNearestTo(IFMXMultiDisplayService& Displays, const TRect& Rect, bool HaveRect) {
  // Each display asked once: the first primary one and every display's bounds.
  std::vector<TRectF> Bounds;
  int32_t Primary = -1;
  for (int32_t I = 0, Count = Displays.GetDisplayCount(); I < Count; ++I) {
    const TDisplay D = Displays.GetDisplay(I);
    if (D.Primary && Primary < 0) Primary = I;
    Bounds.push_back(D.Bounds);
  }
  Primary = std::max(Primary, 0);
  if (!HaveRect || Bounds.size() <= 1) return Primary;
  // The display sharing the largest area with the rectangle; when none does, the one
  // whose bounds lie nearest to its centre.
  int32_t Best = -1;
  double BestArea = 0;
  for (size_t I = 0; I < Bounds.size(); ++I) {
    const TRectF& B = Bounds[I];
    const double W = std::min<double>(B.Right, Rect.Right) - std::max<double>(B.Left, Rect.Left);
    const double H = std::min<double>(B.Bottom, Rect.Bottom) - std::max<double>(B.Top, Rect.Top);
    if (W > 0 && H > 0 && W * H > BestArea) {
      BestArea = W * H;
      Best = int32_t(I);
    }
  }
  if (Best >= 0) return Best;
  const double CX = (Rect.Left + Rect.Right) / 2.0, CY = (Rect.Top + Rect.Bottom) / 2.0;
  double BestDist = -1;
  for (size_t I = 0; I < Bounds.size(); ++I) {
    const TRectF& B = Bounds[I];
    const double DX = CX < B.Left ? B.Left - CX : (CX > B.Right ? CX - B.Right : 0);
    const double DY = CY < B.Top ? B.Top - CY : (CY > B.Bottom ? CY - B.Bottom : 0);
    const double Dist = DX * DX + DY * DY;
    if (BestDist < 0 || Dist < BestDist) {
      BestDist = Dist;
      Best = int32_t(I);
    }
  }
  return Best;
}

uint32_t RefreshRateToRetrace(float Rate) {
  const long Hz = std::lround(Rate);
  return Hz > 0 ? uint32_t(Hz) : 60;
}

void TkvContextDX9::BuildPresentParams(uint64_t Window, TkvPresentParamsEx& Info, bool WantFlipMode,
                                       bool /*WantRetraceCheck*/) {
  TkvContextDX9Flags& F = ContextDX9Flags();
  Info = TkvPresentParamsEx();
  Info.DWMEnabled = IsDesktopCompositionEnabled();
  // Computed and logged as the flags ask; nothing on this platform presents differently.
  Info.FlipModeEnabled = WantFlipMode && !F.FlipModeOff && Info.DWMEnabled;
  Info.MonitorNum = GetAdapterOfWindow(Window, Info.WindowRect);
  float Rate = 0;
  Ref<IFMXMultiDisplayService> Displays = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
  if (Displays && Info.MonitorNum >= 0 && Info.MonitorNum < Displays->GetDisplayCount())
    Rate = Displays->GetDisplay(Info.MonitorNum).RefreshRate;
  Info.VertRetrace = RefreshRateToRetrace(Rate);
  Info.VertRetraceInterval = 1000 / Info.VertRetrace;
  // No compositor flush on this platform: pacing is by the refresh interval.
  Info.UseDWMRetrace = false;
  Info.WantThreadBoost = !Info.UseDWMRetrace && !F.ThreadBoostOff;
  if (F.Debugging || F.FlipModeOff || F.DWMFlushOff || F.ThreadBoostOff) {
    if (WantFlipMode) ContextDX9DebugLog(Info.FlipModeEnabled ? u"Flip Mode Enabled" : u"Flip Mode Disabled");
    ContextDX9DebugLog(Info.UseDWMRetrace ? u"DWM Flush Enabled" : u"DWM Flush Disable");
    ContextDX9DebugLog(Info.WantThreadBoost ? u"Thread Boost Enabled" : u"Thread Boost Disabled");
  }
}

bool TkvContextDX9::CreateDevice(bool Initial, const Ref<IkvContext>& SharedContext) {
  if (!Initial && FDirect3DDevice && FDevice && !FDirect3DDevice->Lost()) {
    // A context that no graphics reset took is kept by a reset; a lost one is made anew.
    BuildPresentParams(0, FPresentParamsEx, false, GetInitParams()->GetWantRetraceCheck());
    GetDims()->OutputSizeChanged();
    return true;
  }
  FreeDevice();
  TGpuDisplay* D = TGpuDisplay::Get();
  if (!D) return false;
  FWantFlipMode = GetInitParams()->GetWantFlipMode();
  FDirect3DDevice = D->CreateContext();
  if (!FDirect3DDevice || !ActivateDevice()) {
    FDirect3DDevice.reset();
    return false;
  }
  std::string Error;
  if (!GLLoad(&Error)) {
    ContextDX9DebugLog(UTF8ToUTF16(Error));
    TGpuContext::ReleaseCurrent();
    FDirect3DDevice.reset();
    return false;
  }
  (void)SharedContext;  // every context shares the one group's objects
  FSharedHandleSupport = true;
  FDeviceCaps.Include(ccSharedHandleSupport);
  const TGpuGL& gl = GL();
  auto Dev = std::make_unique<TDevice>();
  Dev->VAO = GLGenVertexArray();
  Dev->VBO = GLGenBuffer();
  Dev->Sampler0 = GLGenSampler();
  std::string Log;
  if (!Dev->Default.Link(DefaultVertexShaderGLSL(), kDefaultFragment, &Log) ||
      !Dev->Copy.Link(kCopyVertex, kCopyFragment, &Log)) {
    ContextDX9DebugLog(UTF8ToUTF16(Log));
    Dev.reset();
    TGpuContext::ReleaseCurrent();
    FDirect3DDevice.reset();
    return false;
  }
  for (GLenum P : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    gl.SamplerParameteri(Dev->Sampler0.Name(), P, GL_CLAMP_TO_EDGE);
  gl.BindVertexArray(Dev->VAO.Name());
  gl.BindBuffer(GL_ARRAY_BUFFER, Dev->VBO.Name());
  gl.Enable(GL_DEPTH_CLAMP);
  // Depth testing passes what is as near as or nearer than what is there, and writes.
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  Dev->Depth = GLGenRenderbuffer();
  FDevice = std::move(Dev);
  ResizeDepthStencilSurfaceIfNeeded(1, 1, true);
  if (FResourceHandles.empty()) FResourceHandles.push_back(Ref<IInterface>(new TInterfacedObject));
  BuildPresentParams(0, FPresentParamsEx, false, GetInitParams()->GetWantRetraceCheck());
  FMonitorNum = 0;
  GetDims()->OutputSizeChanged();
  return true;
}

void TkvContextDX9::FreeDevice() {
  if (!FDirect3DDevice) return;
  if (!ActivateDevice() && FDevice) {
    // Current on another thread: the objects of this context go with it; the shared ones
    // (programs, samplers, textures) with any context of the group.
    FDevice->VAO.Release();
    for (auto& F : FDevice->TargetFBOs) F.FBO.Release();
    EnsureSomeContext();
  }
  FDevice.reset();
  FResourceHandles.clear();
  FDirect3DDevice.reset();
}

bool TkvContextDX9::DeviceResetNeeded() {
  // The reset status is read when the context is current here (the paint lock made it so);
  // a make-current that EGL refused for a lost context marked it lost already.
  return FDirect3DDevice && FDirect3DDevice->Lost();
}

void TkvContextDX9::ResetDeviceStates() {
  if (!FDevice || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  gl.SamplerParameteri(FDevice->Sampler0.Name(), GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void TkvContextDX9::PaintLocked() {
  ActivateDevice();
  // Only at the outermost lock: a nested one may come while a draw of the holder uses the
  // programs.
  if (PaintLockDepth() != 1) return;
  std::vector<uint64_t> Retired;
  {
    std::lock_guard<std::mutex> G(FRetiredShaderLock);
    Retired.swap(FRetiredShaderHandles);
  }
  for (const uint64_t H : Retired) FreeShaderHandle(H);
}

void TkvContextDX9::PaintUnlocked() {
  if (FDirect3DDevice && FDirect3DDevice->IsCurrent()) {
    // Another thread may lock next: what this one drew must be queued before it lets go.
    GL().Flush();
    TGpuContext::ReleaseCurrent();
  }
}

bool TkvContextDX9::BeginSceneLow() { return GetValid() && ActivateDevice(); }

void TkvContextDX9::EndSceneLow() {
  if (FDevice && FDevice->TargetStore && ActivateDevice()) FDevice->TargetStore->Written();
}

// ---------------------------------------------------------------------------
// Render targets
// ---------------------------------------------------------------------------

void TkvContextDX9::RenderTargetChanging() {
  // No flush at a switch of target under the paint lock: the passes of one frame go to the
  // GPU together, at the flush that ends the paint. Drawing without the lock has no such end.
  if (!FDevice || !FDevice->TargetStore || !ActivateDevice()) return;
  if (PaintLockDepth() > 0)
    FDevice->TargetStore->WrittenBy(FDirect3DDevice.get());
  else
    FDevice->TargetStore->Written();
}

void TkvContextDX9::RenderTargetChanged() {
  if (!FDevice || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  Ref<IkvTexture> Target = GetRenderTarget();
  TkvTextureDX9* T = dynamic_cast<TkvTextureDX9*>(Target.get());
  FDevice->TargetFBO = 0;
  FDevice->TargetStore.reset();
  const bool ForceNewDepth = FForceNewStencilSurface;
  FForceNewStencilSurface = false;
  // Framebuffers of textures gone go with them (their texture's storage is held until then).
  auto& Kept = FDevice->TargetFBOs;
  Kept.erase(std::remove_if(Kept.begin(), Kept.end(), [](const TDevice::TTargetFramebuffer& F) { return F.Store.expired(); }),
             Kept.end());
  if (!T || !T->Store() || T->Store()->Name == 0) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  FDevice->TargetStore = T->Store();
  FDevice->TargetStore->WaitWritten(FDirect3DDevice.get());
  auto It = std::find_if(Kept.begin(), Kept.end(), [&](const TDevice::TTargetFramebuffer& F) {
    return F.Key == FDevice->TargetStore.get() && F.Store.lock() == FDevice->TargetStore;
  });
  if (It != Kept.end()) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, It->FBO.Name());
  } else {
    TGpuGLFramebuffer F = StoreFramebuffer(*FDevice->TargetStore, GL_FRAMEBUFFER);
    if (F) {
      // A few at most are kept: the oldest goes first.
      constexpr size_t kKept = 32;
      if (Kept.size() >= kKept) Kept.erase(Kept.begin());
      Kept.push_back({FDevice->TargetStore.get(), FDevice->TargetStore, std::move(F), 0});
      It = Kept.end() - 1;
    }
  }
  FDevice->TargetFBO = It != Kept.end() ? It->FBO.Name() : 0;
  FDevice->TargetWidth = FDevice->TargetStore->Width;
  FDevice->TargetHeight = FDevice->TargetStore->Height;
  ResizeDepthStencilSurfaceIfNeeded(FDevice->TargetWidth, FDevice->TargetHeight, ForceNewDepth);
  if (FDevice->TargetFBO && FDevice->Depth) {
    if (It->Depth != FDevice->DepthGeneration) {
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDevice->Depth.Name());
      It->Depth = FDevice->DepthGeneration;
    }
    if (FDevice->DepthUndefined) {
      // Starts as far as can be.
      FDevice->DepthUndefined = false;
      gl.Disable(GL_SCISSOR_TEST);
      gl.ClearDepth(1.0);
      gl.Clear(GL_DEPTH_BUFFER_BIT);
    }
  }
  gl.Viewport(0, 0, FDevice->TargetWidth, FDevice->TargetHeight);
}

bool TkvContextDX9::ResizeDepthStencilSurfaceIfNeeded(int32_t Width, int32_t Height, bool Force) {
  if (!FDevice || !FDevice->Depth || !ActivateDevice()) return false;
  TDevice& D = *FDevice;
  if (!Force && D.DepthWidth >= Width && D.DepthHeight >= Height) return false;
  const int32_t W = std::max({D.DepthWidth, Width, 1}), H = std::max({D.DepthHeight, Height, 1});
  const TGpuGL& gl = GL();
  TGpuGLRenderbuffer New = GLGenRenderbuffer();
  gl.BindRenderbuffer(GL_RENDERBUFFER, New.Name());
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, W, H);
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  D.Depth = std::move(New);
  ++D.DepthGeneration;
  D.DepthUndefined = true;
  D.DepthWidth = W;
  D.DepthHeight = H;
  return true;
}

TSize TkvContextDX9::DepthStencilSurfaceSize() const {
  return FDevice ? TSize(FDevice->DepthWidth, FDevice->DepthHeight) : TSize(0, 0);
}

void TkvContextDX9::ClearLow(TAlphaColor AColor) {
  if (!FDevice || !FDevice->TargetFBO || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearColor(float((AColor >> 16) & 0xFF) / 255.0f, float((AColor >> 8) & 0xFF) / 255.0f,
                float(AColor & 0xFF) / 255.0f, float(AColor >> 24) / 255.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

void TkvContextDX9::ClearRectLow(TAlphaColor AColor, const TkvVectorRectF& Rect) {
  if (!FDevice || !FDevice->TargetFBO || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  const int L = int(std::lround(Rect.Left)), T = int(std::lround(Rect.Top));
  const int R = int(std::lround(Rect.Left + Rect.Width)), B = int(std::lround(Rect.Top + Rect.Height));
  if (R <= L || B <= T) return;
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(L, T, R - L, B - T);
  gl.ClearColor(float((AColor >> 16) & 0xFF) / 255.0f, float((AColor >> 8) & 0xFF) / 255.0f,
                float(AColor & 0xFF) / 255.0f, float(AColor >> 24) / 255.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Disable(GL_SCISSOR_TEST);
}

void TkvContextDX9::BeginBoostLow() {
  if (GetSwapChain().Get() && GetInitParams()->GetWantRetraceCheck() && FPresentParamsEx.WantThreadBoost)
    FThreadBoost = std::make_unique<TkvThreadBoost>(THREAD_PRIORITY_TIME_CRITICAL);
}

void TkvContextDX9::EndBoostLow() { FThreadBoost.reset(); }

bool TkvContextDX9::PresentLow(bool FastPass) {
  if (!FastPass) PaceFrame(FLastPresentTime, FPresentParamsEx.VertRetraceInterval);
  // Under the paint lock, so that the device is not left current here (see the swap chain's).
  LockPaint();
  if (FDevice && ActivateDevice()) GL().Flush();
  UnLockPaint();
  FLastPresentTime = HighResTickCount64();
  return GetValid();
}

// ---------------------------------------------------------------------------
// The handle table, shaders and effects
// ---------------------------------------------------------------------------

uint64_t TkvContextDX9::AddResourceHandle(const Ref<IInterface>& Resource) {
  if (FResourceHandles.empty()) FResourceHandles.push_back(Ref<IInterface>(new TInterfacedObject));
  for (size_t I = 1; I < FResourceHandles.size(); ++I)
    if (!FResourceHandles[I]) {
      FResourceHandles[I] = Resource;
      return I;
    }
  FResourceHandles.push_back(Resource);
  return FResourceHandles.size() - 1;
}

void TkvContextDX9::RemoveResourceHandle(uint64_t Resource) {
  if (Resource == 0 || Resource >= FResourceHandles.size()) return;
  if (!ActivateDevice()) EnsureSomeContext();  // programs go with any context of the group
  FResourceHandles[Resource] = nullptr;
}

Ref<IInterface> TkvContextDX9::ResourceHandleToResource(uint64_t Resource) {
  if (Resource == 0 || Resource >= FResourceHandles.size()) return nullptr;
  return FResourceHandles[Resource];
}

bool TkvContextDX9::InitShaderLow(const Ref<IkvContextShader>& Shader) {
  if (!Shader || !FDevice || !ActivateDevice()) return false;
  TContextShaderSource Src = Shader->GetSourceByArch(TContextShaderArch::GLSL);
  if (!Src.IsDefined()) Src = Shader->GetSourceByArch(TContextShaderArch::DX9);
  if (!Src.IsDefined()) return false;
  if (Shader->GetShaderType() == stEffect) {
    Ref<TEffectResource> E(new TEffectResource);
    std::string Error;
    // A compiled container, or the text of an HLSL effect compiled here (in a child process,
    // where a compiler fault on damaged text ends only the child).
    const bool Compiled = IsGpuEffect(Src.Code.data(), Src.Code.size());
    if (Compiled ? !ReadGpuEffect(Src.Code, E->Effect, Error)
                 : !CompileHLSLEffectInChild(std::string(Src.Code.begin(), Src.Code.end()), E->Effect, Error)) {
      ContextDX9DebugLog(UTF8ToUTF16(Error));
      return false;
    }
    for (const TGpuEffectPass& P : E->Effect.Passes) {
      TProgram Prog;
      if (!Prog.Link(P.VertexSource, P.FragmentSource, &Error)) {
        ContextDX9DebugLog(UTF8ToUTF16(Error));
        return false;
      }
      E->Passes.push_back(std::move(Prog));
    }
    E->TextureStage = E->Effect.Technique == "TextureStage" && E->Effect.Passes.size() == 1 &&
                      E->Effect.Passes[0].FragmentSource == TkvFilterTextureStage::GeneralFragment();
    for (const TGpuEffectSampler& S : E->Effect.Samplers) E->Samplers.push_back(SamplerFromStates(S.States));
    for (const TGpuEffectUniform& U : E->Effect.Uniforms)
      if (Lower(U.EffectName) != Lower(U.GLSLName)) E->Values()->Rename[Lower(U.EffectName)] = Lower(U.GLSLName);
    // The effect's defaults are its first values.
    for (const TGpuEffectUniform& U : E->Effect.Uniforms) {
      if (U.Type == TGpuUniformType::Sampler2D || U.Default.empty()) continue;
      TUniformValue V;
      V.Kind = U.Type == TGpuUniformType::Int || U.Type == TGpuUniformType::Bool ? TUniformValue::uvInt
                                                                                 : TUniformValue::uvFloat;
      for (size_t I = 0; I < U.Default.size() && I < 16; ++I) V.F[I] = U.Default[I];
      V.I[0] = int32_t(U.Default[0]);
      if (U.Type == TGpuUniformType::Mat4) V.Kind = TUniformValue::uvMatrix;
      E->Values()->Values[Lower(U.GLSLName)] = V;
    }
    Shader->SetHandle(AddResourceHandle(Ref<IInterface>(E.get())));
    return true;
  }
  Ref<TShaderResource> S(new TShaderResource);
  S->Kind = Shader->GetKind();
  S->Source.assign(Src.Code.begin(), Src.Code.end());
  S->Variables = Src.Variables;
  Shader->SetHandle(AddResourceHandle(Ref<IInterface>(S.get())));
  return true;
}

void TkvContextDX9::FinalizeShaderLow(const Ref<IkvContextShader>& Shader) {
  if (!Shader) return;
  const uint64_t H = Shader->GetHandle();
  Shader->SetHandle(0);
  if (H == 0) return;
  // The handle table and the device's programs belong to the thread that paints: a shader
  // let go on another thread while a frame runs (a transition's effect freed with the
  // presentations on the main thread) waits for the next paint. The lock is only tried, so
  // a caller holding a lock that a frame takes after the paint lock never waits for it.
  if (!TryLockPaint()) {
    std::lock_guard<std::mutex> G(FRetiredShaderLock);
    FRetiredShaderHandles.push_back(H);
    return;
  }
  try {
    FreeShaderHandle(H);
  } catch (...) {
    UnLockPaint();
    throw;
  }
  UnLockPaint();
}

void TkvContextDX9::FreeShaderHandle(uint64_t H) {
  if (!ActivateDevice()) EnsureSomeContext();
  if (FDevice) {
    // Programs linked from this shader go with it.
    for (auto It = FDevice->Plain.begin(); It != FDevice->Plain.end();)
      It = It->first.first == H || It->first.second == H ? FDevice->Plain.erase(It) : std::next(It);
  }
  RemoveResourceHandle(H);
}

void TkvContextDX9::SetShaders(const Ref<IkvContextShader>& VertexShader, const Ref<IkvContextShader>& PixelShader) {
  if (!FDevice) return;
  auto Plain = [&](const Ref<IkvContextShader>& S) -> Ref<TShaderResource> {
    if (!S || S->GetShaderType() != stShader) return nullptr;
    return Ref<TShaderResource>(dynamic_cast<TShaderResource*>(ResourceHandleToResource(S->GetHandle()).get()));
  };
  FDevice->VS = Plain(VertexShader);
  FDevice->PS = Plain(PixelShader);
}

bool TkvContextDX9::BeginFilterPassLow(int32_t Pass) {
  if (!FDevice || !ActivateDevice()) return false;
  const Ref<IkvContextFilter> Filter = GetCurrentFilter();
  if (!Filter) return false;
  const Ref<IkvContextShader> PS = Filter->GetPixelShader();
  if (!PS) return false;
  if (PS->GetShaderType() == stShader) return FDevice->PS != nullptr;
  Ref<TEffectResource> E(dynamic_cast<TEffectResource*>(ResourceHandleToResource(PS->GetHandle()).get()));
  if (!E) return false;
  // The technique's passes run in order; a pass past the end runs the last one.
  FDevice->Effect = E;
  FDevice->Pass = std::clamp(Pass, 0, int32_t(E->Passes.size()) - 1);
  return !E->Passes.empty();
}

void TkvContextDX9::EndFilterPassLow() {
  if (!FDevice) return;
  FDevice->Effect = nullptr;
  FDevice->Pass = -1;
}

TkvContextDX9::TValueStore* TkvContextDX9::CurrentValues(TContextShaderKind Kind) {
  if (!FDevice) return nullptr;
  // The effect holds every parameter, whichever stage reads it.
  if (FDevice->Effect) return FDevice->Effect->Values();
  const Ref<IkvContextFilter> Filter = GetCurrentFilter();
  if (!Filter) return nullptr;
  const Ref<IkvContextShader> S =
      Kind == TContextShaderKind::VertexShader ? Filter->GetVertexShader() : Filter->GetPixelShader();
  if (!S) return nullptr;
  if (S->GetShaderType() == stEffect) {
    auto* E = dynamic_cast<TEffectResource*>(ResourceHandleToResource(S->GetHandle()).get());
    return E ? E->Values() : nullptr;
  }
  auto* R = dynamic_cast<TShaderResource*>(ResourceHandleToResource(S->GetHandle()).get());
  return R ? R->Values() : nullptr;
}

namespace {
void Store(TkvContextDX9::TValueStore* S, const String& Name, const TUniformValue& V) {
  if (!S) return;
  std::string Key = LowerName(Name);
  if (auto It = S->Rename.find(Key); It != S->Rename.end()) Key = It->second;
  S->Values[Key] = V;
}
}  // namespace

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, int32_t Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvInt;
  V.I[0] = Value;
  V.F[0] = float(Value);
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, float Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvFloat;
  V.F[0] = Value;
  V.I[0] = int32_t(Value);
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, bool Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvBool;
  V.I[0] = Value ? 1 : 0;
  V.F[0] = Value ? 1.0f : 0.0f;
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, TAlphaColor Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvColor;
  V.F[0] = float((Value >> 16) & 0xFF) / 255.0f;
  V.F[1] = float((Value >> 8) & 0xFF) / 255.0f;
  V.F[2] = float(Value & 0xFF) / 255.0f;
  V.F[3] = float(Value >> 24) / 255.0f;
  V.I[0] = int32_t(Value);
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvMatrix;
  std::memcpy(V.F, &Value, sizeof V.F);
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Texture) {
  TUniformValue V;
  V.Kind = TUniformValue::uvTexture;
  V.Texture = Texture;
  Store(CurrentValues(Kind), Name, V);
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPoint& Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvPoint;
  V.I[0] = Value.X;
  V.I[1] = Value.Y;
  V.F[0] = float(Value.X);
  V.F[1] = float(Value.Y);
  Store(CurrentValues(TContextShaderKind::PixelShader), Name, V);
  (void)Kind;
}

void TkvContextDX9::SetShaderVariableLow(TContextShaderKind Kind, const String& Name, const TPointF& Value) {
  TUniformValue V;
  V.Kind = TUniformValue::uvPointF;
  V.F[0] = Value.X;
  V.F[1] = Value.Y;
  V.I[0] = int32_t(Value.X);
  V.I[1] = int32_t(Value.Y);
  Store(CurrentValues(TContextShaderKind::PixelShader), Name, V);
  (void)Kind;
}

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------

namespace {
GLenum BlendFactor(TkvRenderStateValues V) {
  switch (V) {
    case rsvBlendZero: return GL_ZERO;
    case rsvBlendOne: return GL_ONE;
    case rsvBlendSrcColor: return GL_SRC_COLOR;
    case rsvBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case rsvBlendSrcAlpha: return GL_SRC_ALPHA;
    case rsvBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case rsvBlendDstColor: return GL_DST_COLOR;
    case rsvBlendInvDstColor: return GL_ONE_MINUS_DST_COLOR;
    case rsvBlendDstAlpha: return GL_DST_ALPHA;
    case rsvBlendInvDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    default: return GL_ONE;
  }
}
}  // namespace

void TkvContextDX9::ApplyBlendState() {
  const TGpuGL& gl = GL();
  TDevice& D = *FDevice;
  if (!D.AlphaBlend || D.BlendOpNone) {
    gl.Disable(GL_BLEND);
    return;
  }
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(D.Src, D.Dst, D.SeparateAlpha ? D.SrcAlpha : D.Src, D.SeparateAlpha ? D.DstAlpha : D.Dst);
}

void TkvContextDX9::SetRenderStateLow(TkvRenderState State, TkvRenderStateValues Value) {
  if (!FDevice || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  TDevice& D = *FDevice;
  switch (State) {
    case rsZEnable:
      if (Value == rsvZTrue || Value == rsvZUseW || Value == rsvTrue)
        gl.Enable(GL_DEPTH_TEST);
      else
        gl.Disable(GL_DEPTH_TEST);
      return;
    case rsCullMode:
      // Drawing negates y, which turns the winding over: what was clockwise on the
      // screen is counter-clockwise to GL, its front face.
      if (Value == rsvCullCW) {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_FRONT);
      } else if (Value == rsvCullCCW) {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
      } else {
        gl.Disable(GL_CULL_FACE);
      }
      return;
    case rsAlphaBlend: D.AlphaBlend = Value == rsvTrue; break;
    case rsBlendOp: D.BlendOpNone = Value == rsvBlendOpNone; break;
    case rsSrcBlend: D.Src = BlendFactor(Value); break;
    case rsDstBlend: D.Dst = BlendFactor(Value); break;
    case rsSeparateAlphaBlend: D.SeparateAlpha = Value == rsvTrue; break;
    case rsSrcBlendAlpha: D.SrcAlpha = BlendFactor(Value); break;
    case rsDstBlendAlpha: D.DstAlpha = BlendFactor(Value); break;
  }
  ApplyBlendState();
}

void TkvContextDX9::SetSamplerStateLow(TkvSamplerState State, TkvSamplerStateValue Value) {
  if (!FDevice || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  const GLuint S = FDevice->Sampler0.Name();
  auto Address = [](TkvSamplerStateValue V) {
    return V == tsampv_Wrap ? GL_REPEAT : V == tsampv_Border ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
  };
  const GLint Filter = Value == tsampv_Point ? GL_NEAREST : GL_LINEAR;
  switch (State) {
    case tsamp_AddressU: gl.SamplerParameteri(S, GL_TEXTURE_WRAP_S, Address(Value)); break;
    case tsamp_AddressV: gl.SamplerParameteri(S, GL_TEXTURE_WRAP_T, Address(Value)); break;
    case tsamp_Filter:
    case tsamp_MagFilter: gl.SamplerParameteri(S, GL_TEXTURE_MAG_FILTER, Filter); break;
    case tsamp_MinFilter: gl.SamplerParameteri(S, GL_TEXTURE_MIN_FILTER, Filter); break;
    case tsamp_MipFilter: break;  // textures have one level
  }
}

void TkvContextDX9::SetTextureLow(int32_t Stage, const Ref<IkvTexture>& Texture) {
  if (!FDevice || Stage < 0 || Stage >= int32_t(FDevice->Stage.size())) return;
  FDevice->Stage[size_t(Stage)] = dynamic_cast<TkvTextureDX9*>(Texture.get()) ? Texture : nullptr;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {

// Runs Body, then Finally also when Body raises.
template <typename B, typename F>
void TryFinally(B&& Body, F&& Finally) {
  try {
    Body();
  } catch (...) {
    Finally();
    throw;
  }
  Finally();
}

// Current: the current context, which need not wait for its own draws into S.
void BindTexture(GLuint Unit, TkvGLTextureStore* S, const void* Current) {
  const TGpuGL& gl = GL();
  gl.ActiveTexture(GL_TEXTURE0 + Unit);
  if (S && S->Name != 0) {
    S->WaitWritten(Current);
    gl.BindTexture(GL_TEXTURE_2D, S->Name);
  } else {
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
}

// Binds the texture values of Store that are sampler uniforms of Program to units from
// NextUnit on, noting each sampler's unit and each unit's texture.
void BindTextureValues(const TProgram& Program, const TkvContextDX9::TValueStore* Store, GLuint& NextUnit,
                       GLint* SamplerUnit, TkvGLTextureStore** UnitStore, size_t Units, const void* Current) {
  if (!Store) return;
  for (const auto& [Name, V] : Store->Values) {
    if (V.Kind != TUniformValue::uvTexture) continue;
    const int32_t I = Program.Sampler(Name);
    if (I < 0 || NextUnit >= Units) continue;
    const GLuint Unit = NextUnit++;
    UnitStore[Unit] = StoreOf(V.Texture);
    BindTexture(Unit, UnitStore[Unit], Current);
    SamplerUnit[I] = GLint(Unit);
  }
}

// Uploads the values of Store other than textures that Program declares.
void UploadValues(const TLinked& Program, const TkvContextDX9::TValueStore* Store) {
  if (!Store) return;
  for (const auto& [Name, V] : Store->Values) {
    if (V.Kind == TUniformValue::uvTexture) continue;
    if (const TUniform* U = Program.Find(Name)) Upload(*U, V);
  }
}

}  // namespace

void TkvContextDX9::DrawPrimitiveLow(TPrimitivesKind aKind, TkvVertexBuffer* Vertices) {
  if (!Vertices || !FDevice || !FDevice->TargetFBO || !ActivateDevice()) return;
  const TGpuGL& gl = GL();
  TDevice& D = *FDevice;
  const TkvVectorRectF Post = GetViewPortPost();
  const int SL = int(std::lround(Post.Left)), ST = int(std::lround(Post.Top));
  const int SW = int(std::lround(Post.Left + Post.Width)) - SL, SH = int(std::lround(Post.Top + Post.Height)) - ST;
  const bool Scissor = SW > 0 && SH > 0;
  if (Scissor) {
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(SL, ST, SW, SH);
  }
  TryFinally(
      [&] {
        TkvContextBase::CommitFilterVariables();
        // The program: the current effect pass, the filter's plain shaders, or the
        // default one (texture of stage 0).
        TProgram* Program = &D.Default;
        const TValueStore* Values[2] = {nullptr, nullptr};
        if (D.Effect && D.Pass >= 0 && size_t(D.Pass) < D.Effect->Passes.size()) {
          Program = &D.Effect->Passes[size_t(D.Pass)];
          Values[0] = D.Effect->Values();
          if (D.Effect->TextureStage && FSpecialisedStagePrograms)
            if (TProgram* P = StageProgram(D, *D.Effect)) Program = P;
        } else if (D.PS && GetCurrentFilter()) {
          const Ref<IkvContextFilter> F = GetCurrentFilter();
          const uint64_t VH = F->GetVertexShader() ? F->GetVertexShader()->GetHandle() : 0;
          const uint64_t PH = F->GetPixelShader() ? F->GetPixelShader()->GetHandle() : 0;
          auto It = D.Plain.find({VH, PH});
          if (It == D.Plain.end()) {
            TProgram P;
            std::string Log;
            const std::string VS = D.VS ? D.VS->Source : std::string(DefaultVertexShaderGLSL());
            if (!P.Link(VS, D.PS->Source, &Log)) ContextDX9DebugLog(UTF8ToUTF16(Log));
            It = D.Plain.emplace(std::make_pair(VH, PH), std::move(P)).first;
          }
          if (!It->second) return;
          Program = &It->second;
          Values[0] = D.VS ? D.VS->Values() : nullptr;
          Values[1] = D.PS->Values();
        }
        // Which texture each sampler reads: unit 0 unless set, the stages' textures on
        // their units, texture values on the units after them, an effect's samplers on
        // their own units.
        constexpr size_t kUnits = 32;
        TkvGLTextureStore* UnitStore[kUnits] = {};
        GLint SamplerUnit[TProgram::kMaxSamplers] = {};
        for (size_t I = 0; I < D.Stage.size(); ++I) {
          UnitStore[I] = StoreOf(D.Stage[I]);
          BindTexture(GLuint(I), UnitStore[I], FDirect3DDevice.get());
          gl.BindSampler(GLuint(I), D.Sampler0.Name());
        }
        GLuint NextUnit = GLuint(D.Stage.size());
        for (const TValueStore* V : Values) BindTextureValues(*Program, V, NextUnit, SamplerUnit, UnitStore, kUnits, FDirect3DDevice.get());
        if (D.Effect) {
          // Effect samplers: the texture parameter's texture (or the stage's) on its unit.
          for (size_t I = 0; I < D.Effect->Effect.Samplers.size(); ++I) {
            const TGpuEffectSampler& S = D.Effect->Effect.Samplers[I];
            const GLuint Unit = S.Unit;
            std::string UniformName = Lower(S.TextureParameter.empty() ? S.Name : S.TextureParameter);
            for (const TGpuEffectUniform& U : D.Effect->Effect.Uniforms)
              if (Lower(U.EffectName) == Lower(S.TextureParameter)) UniformName = Lower(U.GLSLName);
            const int32_t Index = Program->Sampler(UniformName);
            if (Index < 0 || Unit >= kUnits) continue;
            if (!S.TextureParameter.empty()) {
              auto It = D.Effect->Values()->Values.find(UniformName);
              UnitStore[Unit] = It != D.Effect->Values()->Values.end() ? StoreOf(It->second.Texture) : nullptr;
              BindTexture(Unit, UnitStore[Unit], FDirect3DDevice.get());
            }
            gl.BindSampler(Unit, D.Effect->Samplers[I] ? D.Effect->Samplers[I].Name() : D.Sampler0.Name());
            SamplerUnit[Index] = GLint(Unit);
          }
        }
        uint32_t Mask = 0;
        for (size_t I = 0; I < Program->Samplers.size(); ++I) {
          const TkvGLTextureStore* S = UnitStore[size_t(SamplerUnit[I])];
          if (S && S->Swizzled) Mask |= 1u << I;
        }
        const TLinked* Linked = Program->Variant(Mask);
        if (!Linked) return;
        gl.UseProgram(Linked->Program.Name());
        if (Program == &D.Default) {
          TUniformValue M;
          M.Kind = TUniformValue::uvMatrix;
          const TMatrix3D WVP = GetDims()->GetWorldViewProj();
          std::memcpy(M.F, &WVP, sizeof M.F);
          if (const TUniform* U = Linked->Find("mvpmatrix")) Upload(*U, M);
        }
        for (const TValueStore* V : Values) UploadValues(*Linked, V);
        for (size_t I = 0; I < Program->Samplers.size(); ++I)
          if (const TUniform* U = Linked->Find(Program->SamplersLower[I])) gl.Uniform1i(U->Location, SamplerUnit[I]);
        // The vertices, streamed.
        const TVertexFormats& Fmt = Vertices->VertexFormat();
        const GLsizei Stride = Vertices->VertexSize();
        gl.BindVertexArray(D.VAO.Name());
        gl.BindBuffer(GL_ARRAY_BUFFER, D.VBO.Name());
        gl.BufferData(GL_ARRAY_BUFFER, Vertices->Size(), Vertices->Buffer(), GL_STREAM_DRAW);
        struct {
          TVertexFormat Member;
          GLuint Location;
          GLint Size;
          GLenum Type;
          GLboolean Normalised;
        } const Attrs[] = {{TVertexFormat::Vertex, 0, 3, GL_FLOAT, GL_FALSE},
                           {TVertexFormat::Color0, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},
                           {TVertexFormat::TexCoord0, 2, 2, GL_FLOAT, GL_FALSE},
                           {TVertexFormat::TexCoord1, 3, 2, GL_FLOAT, GL_FALSE},
                           {TVertexFormat::Normal, 4, 3, GL_FLOAT, GL_FALSE}};
        for (const auto& A : Attrs) {
          const int32_t Off = VertexOffset(Fmt, A.Member);
          if (Off < 0) {
            gl.DisableVertexAttribArray(A.Location);
            // A vertex without a colour is white.
            if (A.Location == 1) gl.VertexAttrib4f(1, 1, 1, 1, 1);
            continue;
          }
          gl.EnableVertexAttribArray(A.Location);
          gl.VertexAttribPointer(A.Location, A.Size, A.Type, A.Normalised, Stride,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(Off)));
        }
        const int32_t N = Vertices->Length();
        switch (aKind) {
          case TPrimitivesKind::Points: gl.DrawArrays(GL_POINTS, 0, N); break;
          case TPrimitivesKind::Lines: gl.DrawArrays(GL_LINES, 0, (N / 2) * 2); break;
          case TPrimitivesKind::Triangles: {
            if (FHasDrawObserver.load()) {
              const float* Matrix = nullptr;
              for (const TValueStore* V : Values)
                for (const char* Name : {"mvpmatrix", "worldviewproj"})
                  if (V && !Matrix)
                    if (auto It = V->Values.find(Name);
                        It != V->Values.end() && It->second.Kind == TUniformValue::uvMatrix)
                      Matrix = It->second.F;
              std::vector<const TkvGLTextureStore*> Sampled;
              for (size_t I = 0; I < Program->Samplers.size(); ++I) Sampled.push_back(UnitStore[size_t(SamplerUnit[I])]);
              ObserveDraw(Vertices, Matrix, Sampled);
            }
            // One strip of four per quad.
            const int32_t Quads = N / 4;
            std::vector<GLint> First(size_t(std::max(Quads, 0)));
            std::vector<GLsizei> Count(First.size(), 4);
            for (int32_t I = 0; I < Quads; ++I) First[size_t(I)] = I * 4;
            if (Quads > 0) gl.MultiDrawArrays(GL_TRIANGLE_STRIP, First.data(), Count.data(), Quads);
            break;
          }
        }
      },
      [&] {
        if (Scissor) gl.Disable(GL_SCISSOR_TEST);
      });
}

void TkvContextDX9::SetDrawObserver(TDrawObserver Value) {
  std::lock_guard L(FDrawObserverLock);
  FDrawObserver = std::move(Value);
  FHasDrawObserver.store(bool(FDrawObserver));
}

void TkvContextDX9::ObserveDraw(TkvVertexBuffer* Vertices, const float* Matrix,
                                const std::vector<const TkvGLTextureStore*>& Sampled) {
  TDrawObserver Observer;
  {
    std::lock_guard L(FDrawObserverLock);
    Observer = FDrawObserver;
  }
  if (!Observer) return;
  const TDevice& D = *FDevice;
  TDrawRecord R;
  for (const TkvGLTextureStore* S : Sampled) {
    R.StageTextures.push_back(S ? S->Name : 0);
    R.StageSwizzled.push_back(S && S->Swizzled);
  }
  R.Target = D.TargetStore ? D.TargetStore->Name : 0;
  R.TargetWidth = D.TargetWidth;
  R.TargetHeight = D.TargetHeight;
  R.Blend = D.AlphaBlend && !D.BlendOpNone;
  R.SrcRGB = D.Src;
  R.DstRGB = D.Dst;
  R.SrcAlpha = D.SeparateAlpha ? D.SrcAlpha : D.Src;
  R.DstAlpha = D.SeparateAlpha ? D.DstAlpha : D.Dst;
  if (Matrix) {
    std::memcpy(R.WorldViewProj, Matrix, sizeof R.WorldViewProj);
  } else {
    const TMatrix3D WVP = GetDims()->GetWorldViewProj();
    std::memcpy(R.WorldViewProj, &WVP, sizeof R.WorldViewProj);
  }
  const TVertexFormats& Fmt = Vertices->VertexFormat();
  const int32_t PosOff = VertexOffset(Fmt, TVertexFormat::Vertex);
  const int32_t TexOff = VertexOffset(Fmt, TVertexFormat::TexCoord0);
  const uint8_t* Base = Vertices->Buffer();
  for (int32_t V = 0; V < Vertices->Length(); ++V) {
    const uint8_t* Vertex = Base + size_t(V) * size_t(Vertices->VertexSize());
    float P[3] = {0, 0, 0}, T[2] = {0, 0};
    if (PosOff >= 0) std::memcpy(P, Vertex + PosOff, sizeof P);
    if (TexOff >= 0) std::memcpy(T, Vertex + TexOff, sizeof T);
    R.Positions.insert(R.Positions.end(), std::begin(P), std::end(P));
    R.TexCoords.insert(R.TexCoords.end(), std::begin(T), std::end(T));
  }
  Observer(R);
}

// ---------------------------------------------------------------------------
// Swap chains, textures, locks
// ---------------------------------------------------------------------------

Ref<IkvSwapChain> TkvContextDX9::CreateSwapChainLow(const Ref<IkvContextHandle>& /*Handle*/) {
  auto* SC = new TkvSwapChainLinux;
  SC->SetResourceFlags({rfVolatile});
  return Ref<IkvSwapChain>(SC);
}

Ref<IkvTexture> TkvContextDX9::CreateTextureLow(uint32_t& Width, uint32_t& Height, TPixelFormat& PF,
                                                TkvResourceTypes ResourceTypes, const Ref<IkvTexture>& SharedTexture) {
  const bool OffScreen = ResourceTypes.Contains(rtOffScreen);
  if (ResourceTypes.Contains(rtShareable) && (!FSharedHandleSupport || OffScreen)) return nullptr;
  if (PF == TPixelFormat::None) PF = TPixelFormat::BGRA;
  TGLFormat F;
  if (!FormatOf(PF, F)) return nullptr;
  if (Width == 0 || Height == 0) return nullptr;
  const bool RenderTarget = ResourceTypes.Contains(rtRenderTarget);
  if (!OffScreen && !RenderTarget && !ResourceTypes.Contains(rtTexture)) return nullptr;
  auto Store = std::make_shared<TkvGLTextureStore>();
  Store->Format = F;
  Store->Width = int32_t(Width);
  Store->Height = int32_t(Height);
  TkvResourceFlags Flags;
  auto* Shared = dynamic_cast<TkvTextureDX9*>(SharedTexture.get());
  if (OffScreen) {
    Store->CPU.assign(size_t(Width) * Height * size_t(F.Bytes), 0);
  } else if (Shared && Shared->Store() && Shared->FSharedHandle != 0 && FSharedHandleSupport) {
    // Opens the same storage.
    Store = Shared->Store();
    Flags = RenderTarget && !ResourceTypes.Contains(rtTexture) ? TkvResourceFlags{rfVolatile}
                                                               : TkvResourceFlags{rfVolatile, rfLockable};
  } else {
    if (!ActivateAnyDevice()) return nullptr;
    const TGpuGL& gl = GL();
    GLint Max = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &Max);
    if (Width > uint32_t(Max) || Height > uint32_t(Max)) return nullptr;
    Store->Swizzled = !RenderTarget && PF == TPixelFormat::BGRA;
    TGpuGLTexture T = GLGenTexture();
    gl.BindTexture(GL_TEXTURE_2D, T.Name());
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(F.Internal), GLsizei(Width), GLsizei(Height), 0, Store->TransferFormat(),
                  F.Type, nullptr);
    const GLenum Err = gl.GetError();
    if (Err != GL_NO_ERROR) {
      gl.BindTexture(GL_TEXTURE_2D, 0);
      return nullptr;
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // BGRA bytes in RGBA storage are not swizzled here: the programs that sample them swap.
    const GLint* Sw = F.Swizzle;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, Sw[0]);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, Sw[1]);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, Sw[2]);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, Sw[3]);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    Store->Name = T.Release();
    Store->Written();
    if (RenderTarget && (!ResourceTypes.Contains(rtTexture) || ResourceTypes.Contains(rtLockable)))
      Flags =
          ResourceTypes.Contains(rtLockable) ? TkvResourceFlags{rfVolatile, rfLockable} : TkvResourceFlags{rfVolatile};
    else if (RenderTarget)
      Flags = {rfVolatile};
    else
      Flags = {rfVolatile, rfLockable};
  }
  auto* Tex = new TkvTextureDX9;
  Tex->FStore = Store;
  if (ResourceTypes.Contains(rtShareable) || (Shared && Store == Shared->Store())) {
    Tex->FSharedHandle = Store->Name;
    Flags.Include(rfShareable);
  }
  Tex->SetResourceFlags(Flags);
  return Ref<IkvTexture>(Tex);
}

Ref<IkvTextureLock> TkvContextDX9::LockTexture(TkvTexture* Texture, const TRect* Rect, TkvTextureLockFlags Flags) {
  auto* T = dynamic_cast<TkvTextureDX9*>(Texture);
  if (!T || !T->Store()) return nullptr;
  TkvGLTextureStore& S = *T->Store();
  TRect R = Rect ? *Rect : TRect(0, 0, S.Width, S.Height);
  R.Left = std::clamp(R.Left, 0, S.Width);
  R.Right = std::clamp(R.Right, R.Left, S.Width);
  R.Top = std::clamp(R.Top, 0, S.Height);
  R.Bottom = std::clamp(R.Bottom, R.Top, S.Height);
  if (R.Width() == 0 || R.Height() == 0) return nullptr;
  Ref<TkvTextureLockDX9> L(new TkvTextureLockDX9);
  L->FRect = R;
  if (!S.CPU.empty()) {
    const int32_t Pitch = S.Width * S.Format.Bytes;
    L->FLockedRect.Pitch = Pitch;
    L->FLockedRect.pBits = S.CPU.data() + size_t(R.Top) * size_t(Pitch) + size_t(R.Left) * size_t(S.Format.Bytes);
  } else {
    if (S.Name == 0 || !ActivateAnyDevice()) return nullptr;
    const int32_t Pitch = R.Width() * S.Format.Bytes;
    const size_t Size = size_t(Pitch) * size_t(R.Height());
    L->FStaging = T->Store()->TakeStaging(Size);
    L->FKeptStaging = !L->FStaging.empty();
    if (!L->FKeptStaging) L->FStaging.resize(Size);
    L->FStore = T->Store();
    L->FLockedRect.Pitch = Pitch;
    L->FLockedRect.pBits = L->FStaging.data();
    if (!Flags.Contains(tlfDiscard) && !ReadStore(S, R, L->FStaging.data(), Pitch)) return nullptr;
  }
  L->SetTexture(Ref<IkvTexture>(Texture), Flags);
  return Ref<IkvTextureLock>(L.get());
}

void TkvContextDX9::UnlockTexture(IkvTextureLock* Lock) {
  auto* L = dynamic_cast<TkvTextureLockDX9*>(Lock);
  if (!L || L->FStaging.empty()) return;
  TkvTextureDX9* T = L->GetTextureDX9();
  if (!L->GetFlags().Contains(tlfReadOnly) && T && T->Store() && T->Store()->Name != 0 && ActivateAnyDevice())
    WriteStore(*T->Store(), L->FRect, L->FStaging.data(), L->FLockedRect.Pitch);
  L->ReturnStaging();
}

// ---------------------------------------------------------------------------
// Copies
// ---------------------------------------------------------------------------

bool TkvContextDX9::DrawCopy(TkvTextureDX9* Dst, TkvTextureDX9* Src, const TRect& SrcRect, const TPoint& DstOrigin) {
  if (!FDevice || !ActivateDevice()) return false;
  TkvGLTextureStore& D = *Dst->Store();
  TkvGLTextureStore& S = *Src->Store();
  const TGpuGL& gl = GL();
  GLint OldFB = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &OldFB);
  D.WaitWritten();
  TGpuGLFramebuffer F = StoreFramebuffer(D, GL_DRAW_FRAMEBUFFER);
  if (!F) return false;
  gl.Disable(GL_BLEND);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Viewport(0, 0, D.Width, D.Height);
  const TLinked& P = FDevice->Copy.Base();
  gl.UseProgram(P.Program.Name());
  BindTexture(0, &S, nullptr);
  gl.BindSampler(0, 0);
  gl.Uniform4f(P.Find("dstrect")->Location, float(DstOrigin.X), float(DstOrigin.Y), float(SrcRect.Width()),
               float(SrcRect.Height()));
  gl.Uniform2f(P.Find("dstsize")->Location, float(D.Width), float(D.Height));
  gl.Uniform2i(P.Find("srcorigin")->Location, SrcRect.Left, SrcRect.Top);
  gl.Uniform1i(P.Find("src")->Location, 0);
  // Sampling gives the stored bytes: red and blue change places between the two kinds.
  gl.Uniform1i(P.Find("swap")->Location, D.Swizzled != S.Swizzled ? 1 : 0);
  gl.BindVertexArray(FDevice->VAO.Name());
  for (GLuint A = 0; A < 5; ++A) gl.DisableVertexAttribArray(A);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  D.Written();
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(OldFB));
  if (FDevice->TargetFBO) gl.Viewport(0, 0, FDevice->TargetWidth, FDevice->TargetHeight);
  ApplyBlendState();
  return true;
}

bool TkvContextDX9::DeviceCopy(TkvTextureDX9* Dst, TkvTextureDX9* Src, const TRect& SrcRect, const TPoint& DstOrigin) {
  if (!Dst || !Src || !Dst->Store() || !Src->Store()) return false;
  TkvGLTextureStore& D = *Dst->Store();
  TkvGLTextureStore& S = *Src->Store();
  TRect R = SrcRect;
  R.Right = std::min({R.Right, S.Width, R.Left + (D.Width - DstOrigin.X)});
  R.Bottom = std::min({R.Bottom, S.Height, R.Top + (D.Height - DstOrigin.Y)});
  if (R.Left < 0 || R.Top < 0 || DstOrigin.X < 0 || DstOrigin.Y < 0 || R.Width() <= 0 || R.Height() <= 0) return false;
  if (D.Format.Internal != S.Format.Internal) return false;
  if (!D.CPU.empty() || !S.CPU.empty()) {
    if (!D.CPU.empty() && !S.CPU.empty()) {
      const size_t B = size_t(S.Format.Bytes);
      for (int32_t Y = 0; Y < R.Height(); ++Y)
        std::memcpy(D.CPU.data() + (size_t(DstOrigin.Y + Y) * size_t(D.Width) + size_t(DstOrigin.X)) * B,
                    S.CPU.data() + (size_t(R.Top + Y) * size_t(S.Width) + size_t(R.Left)) * B, size_t(R.Width()) * B);
      return true;
    }
    if (!ActivateAnyDevice()) return false;
    if (!D.CPU.empty())
      return ReadStore(
          S, R, D.CPU.data() + (size_t(DstOrigin.Y) * size_t(D.Width) + size_t(DstOrigin.X)) * size_t(D.Format.Bytes),
          D.Width * D.Format.Bytes);
    // CPU bytes are BGRA when the destination swaps, else as the format says: either way
    // the destination's transfer format reads them.
    WriteStore(D, TRect(DstOrigin.X, DstOrigin.Y, DstOrigin.X + R.Width(), DstOrigin.Y + R.Height()),
               S.CPU.data() + (size_t(R.Top) * size_t(S.Width) + size_t(R.Left)) * size_t(S.Format.Bytes),
               S.Width * S.Format.Bytes);
    return true;
  }
  if (D.Swizzled != S.Swizzled) return DrawCopy(Dst, Src, R, DstOrigin);
  if (!ActivateAnyDevice()) return false;
  const TGpuGL& gl = GL();
  GLint OldRead = 0, OldDraw = 0;
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &OldRead);
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &OldDraw);
  S.WaitWritten();
  D.WaitWritten();
  TGpuGLFramebuffer FR = StoreFramebuffer(S, GL_READ_FRAMEBUFFER);
  TGpuGLFramebuffer FD = StoreFramebuffer(D, GL_DRAW_FRAMEBUFFER);
  bool Ok = FR && FD;
  if (Ok) {
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(R.Left, R.Top, R.Right, R.Bottom, DstOrigin.X, DstOrigin.Y, DstOrigin.X + R.Width(),
                       DstOrigin.Y + R.Height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    D.Written();
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(OldRead));
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(OldDraw));
  return Ok;
}

bool TkvContextDX9::BlitTexture(const Ref<IkvTexture>& Texture, TkvVertexBuffer* Vertices) {
  if (!FBlitTextures || !Vertices || Vertices->Length() != 4 || !FDevice || !FDevice->TargetFBO ||
      !FDevice->TargetStore)
    return false;
  auto* Src = dynamic_cast<TkvTextureDX9*>(Texture.get());
  if (!Src || !Src->Store()) return false;
  TkvGLTextureStore& S = *Src->Store();
  TkvGLTextureStore& D = *FDevice->TargetStore;
  if (&S == &D || S.Name == 0 || !S.CPU.empty() || !D.CPU.empty() || S.Format.Internal != D.Format.Internal ||
      S.Swizzled != D.Swizzled)
    return false;
  // Each corner in the target's pixels, as the vertex program and the view port place it.
  const TMatrix3D M = GetDims()->GetWorldViewProj();
  const double TW = FDevice->TargetWidth, TH = FDevice->TargetHeight;
  double X[2][2] = {}, Y[2][2] = {};
  bool Seen[2][2] = {};
  for (int32_t I = 0; I < 4; ++I) {
    const TPointF T = Vertices->TexCoord0(I);
    if ((T.X != 0 && T.X != 1) || (T.Y != 0 && T.Y != 1)) return false;
    const int U = T.X == 1 ? 1 : 0, V = T.Y == 1 ? 1 : 0;
    if (Seen[U][V]) return false;
    Seen[U][V] = true;
    const TPoint3D P = Vertices->Vertices(I);
    const double CX = double(P.X) * M.m11 + double(P.Y) * M.m21 + double(P.Z) * M.m31 + M.m41;
    const double CY = double(P.X) * M.m12 + double(P.Y) * M.m22 + double(P.Z) * M.m32 + M.m42;
    const double CW = double(P.X) * M.m14 + double(P.Y) * M.m24 + double(P.Z) * M.m34 + M.m44;
    if (!(CW > 0)) return false;
    // Drawing negates clip-space y (targets are stored top row first): clip y of 1 is row 0.
    X[U][V] = (CX / CW + 1) / 2 * TW;
    Y[U][V] = (1 - CY / CW) / 2 * TH;
  }
  // Whole pixels within a thousandth; a rectangle whose sides run along the axes.
  constexpr double kEps = 1e-3;
  for (auto* A : {&X, &Y})
    for (auto& Row : *A)
      for (double& C : Row) {
        if (std::abs(C - std::round(C)) > kEps) return false;
        C = std::round(C);
      }
  const double X0 = X[0][0], X1 = X[1][0], Y0 = Y[0][0], Y1 = Y[0][1];
  if (X[0][1] != X0 || X[1][1] != X1 || Y[1][0] != Y0 || Y[1][1] != Y1) return false;
  // Unscaled and not mirrored sideways; either way up, as the texture coordinates lead (the
  // usual quad, row 0 at the top, is an unflipped copy).
  if (X1 - X0 != S.Width || std::abs(Y1 - Y0) != S.Height) return false;
  const double Top = std::min(Y0, Y1), Bottom = std::max(Y0, Y1);
  if (X0 < 0 || Top < 0 || X1 > TW || Bottom > TH) return false;
  const TkvVectorRectF Post = GetViewPortPost();
  const int SL = int(std::lround(Post.Left)), ST = int(std::lround(Post.Top));
  const int SW = int(std::lround(Post.Left + Post.Width)) - SL, SH = int(std::lround(Post.Top + Post.Height)) - ST;
  if (SW > 0 && SH > 0 && (X0 < SL || Top < ST || X1 > SL + SW || Bottom > ST + SH)) return false;
  if (!ActivateDevice()) return false;
  const TGpuGL& gl = GL();
  S.WaitWritten(FDirect3DDevice.get());
  TGpuGLFramebuffer FR = StoreFramebuffer(S, GL_READ_FRAMEBUFFER);
  bool Ok = bool(FR);
  if (Ok) {
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, FDevice->TargetFBO);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(0, 0, S.Width, S.Height, GLint(X0), GLint(Y0), GLint(X1), GLint(Y1), GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    ++FBlitTextureCount;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, FDevice->TargetFBO);
  return Ok;
}

void TkvContextDX9::CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture) {
  auto* D = dynamic_cast<TkvTextureDX9*>(DstTexture.get());
  auto* S = dynamic_cast<TkvTextureDX9*>(SrcTexture.get());
  if (S && DeviceCopy(D, S, TRect(0, 0, int32_t(S->GetWidth()), int32_t(S->GetHeight())), TPoint(0, 0))) return;
  TkvContextBase::CopyTo(DstTexture, SrcTexture);
}

void TkvContextDX9::CopyTo(const Ref<IkvTexture>& DstTexture, const Ref<IkvTexture>& SrcTexture, const TRect& SrcRect,
                           const TPoint& DstOrigin) {
  DeviceCopy(dynamic_cast<TkvTextureDX9*>(DstTexture.get()), dynamic_cast<TkvTextureDX9*>(SrcTexture.get()), SrcRect,
             DstOrigin);
}

void TkvContextDX9::CopyTo(TObject* Dst, const Ref<IkvTexture>& SrcTexture) {
  // A GL texture of the bitmap's size and format is read straight into the bitmap's
  // memory; anything else through a lock.
  auto* B = dynamic_cast<TkvBitmap*>(Dst);
  TkvGLTextureStore* S = StoreOf(SrcTexture);
  if (B && S && S->Name != 0 && B->Width() == S->Width && B->Height() == S->Height &&
      B->PixelFormat() == SrcTexture->GetPixelFormat() && ActivateAnyDevice()) {
    TBitmapData Data;
    if (B->Map(TMapAccess::Write, Data)) {
      const bool Ok = Data.Pitch % S->Format.Bytes == 0 &&
                      ReadStore(*S, TRect(0, 0, S->Width, S->Height), static_cast<uint8_t*>(Data.Data), Data.Pitch);
      B->Unmap(Data);
      if (Ok) return;
    }
  }
  TkvContextBase::CopyTo(Dst, SrcTexture);
}

void TkvContextDX9::UpdateTexture(const Ref<IkvTexture>& Texture, const void* Bits, int32_t Pitch) {
  // Bytes in the texture's own transfer layout go up as they are.
  TkvGLTextureStore* S = StoreOf(Texture);
  if (S && S->Name != 0 && Bits && Pitch > 0 && Pitch % S->Format.Bytes == 0 && ActivateAnyDevice()) {
    WriteStore(*S, TRect(0, 0, S->Width, S->Height), static_cast<const uint8_t*>(Bits), Pitch);
    return;
  }
  TkvContextBase::UpdateTexture(Texture, Bits, Pitch);
}

void TkvContextDX9::FlushD3D9(int64_t TimeToWait) {
  if (!FDevice || !ActivateDevice()) return;
  TGpuFence F = TGpuFence::Insert();
  if (F.Valid()) F.ClientWait(uint64_t(std::max<int64_t>(TimeToWait, 0)) * 1'000'000ull);
}
