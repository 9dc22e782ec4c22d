// OpenGL 3.3 core for the GPU back end: the entry points, loaded once per process through
// eglGetProcAddress (EGL 1.5 hands out core functions too, and a pointer is valid in every
// context of the process's display), and owning wrappers of the GL objects the back end
// makes (textures, framebuffers, buffers, vertex arrays, shader programs).
//
// GL() loads the table on first use and returns it; it must be called with a context of
// GPU.Display current on the thread when a function is called, not when it is loaded.
// GLLoad() reports whether every entry point was found, and the first missing name in
// Error; GL() of a table that failed to load is a programming error (asserted).
//
// A wrapper deletes its object when it is destroyed, with whatever context is current on
// that thread: the object must belong to that context's share group (textures, buffers,
// programs) or to that very context (framebuffers and vertex arrays are not shared).
#pragma once

#include <GL/glcorearb.h>

#include <string>
#include <utility>
#include <vector>

// X(Member, PFN) for every entry point the back end calls; the GL name is "gl" Member.
#define LMR_GPU_GL_FUNCTIONS(X)                                  \
  X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                       \
  X(AttachShader, PFNGLATTACHSHADERPROC)                         \
  X(BindBuffer, PFNGLBINDBUFFERPROC)                             \
  X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                   \
  X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                 \
  X(BindSampler, PFNGLBINDSAMPLERPROC)                           \
  X(BindTexture, PFNGLBINDTEXTUREPROC)                           \
  X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                   \
  X(BlendFunc, PFNGLBLENDFUNCPROC)                               \
  X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)               \
  X(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                   \
  X(BufferData, PFNGLBUFFERDATAPROC)                             \
  X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                       \
  X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)     \
  X(Clear, PFNGLCLEARPROC)                                       \
  X(ClearColor, PFNGLCLEARCOLORPROC)                             \
  X(ClearDepth, PFNGLCLEARDEPTHPROC)                             \
  X(ClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                     \
  X(CompileShader, PFNGLCOMPILESHADERPROC)                       \
  X(CreateProgram, PFNGLCREATEPROGRAMPROC)                       \
  X(CreateShader, PFNGLCREATESHADERPROC)                         \
  X(CullFace, PFNGLCULLFACEPROC)                                 \
  X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                       \
  X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)             \
  X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                       \
  X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)           \
  X(DeleteSamplers, PFNGLDELETESAMPLERSPROC)                     \
  X(DeleteShader, PFNGLDELETESHADERPROC)                         \
  X(DeleteSync, PFNGLDELETESYNCPROC)                             \
  X(DeleteTextures, PFNGLDELETETEXTURESPROC)                     \
  X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)             \
  X(DepthFunc, PFNGLDEPTHFUNCPROC)                               \
  X(DepthMask, PFNGLDEPTHMASKPROC)                               \
  X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
  X(Disable, PFNGLDISABLEPROC)                                   \
  X(DrawArrays, PFNGLDRAWARRAYSPROC)                             \
  X(DrawBuffer, PFNGLDRAWBUFFERPROC)                             \
  X(DrawElements, PFNGLDRAWELEMENTSPROC)                         \
  X(Enable, PFNGLENABLEPROC)                                     \
  X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)   \
  X(FenceSync, PFNGLFENCESYNCPROC)                               \
  X(Finish, PFNGLFINISHPROC)                                     \
  X(Flush, PFNGLFLUSHPROC)                                       \
  X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)   \
  X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)         \
  X(FrontFace, PFNGLFRONTFACEPROC)                               \
  X(GenBuffers, PFNGLGENBUFFERSPROC)                             \
  X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                   \
  X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                 \
  X(GenSamplers, PFNGLGENSAMPLERSPROC)                           \
  X(GenTextures, PFNGLGENTEXTURESPROC)                           \
  X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                   \
  X(GetError, PFNGLGETERRORPROC)                                 \
  X(GetActiveUniform, PFNGLGETACTIVEUNIFORMPROC)                 \
  X(GetIntegerv, PFNGLGETINTEGERVPROC)                           \
  X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)               \
  X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                         \
  X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                 \
  X(GetShaderiv, PFNGLGETSHADERIVPROC)                           \
  X(GetString, PFNGLGETSTRINGPROC)                               \
  X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)             \
  X(LinkProgram, PFNGLLINKPROGRAMPROC)                           \
  X(MultiDrawArrays, PFNGLMULTIDRAWARRAYSPROC)                   \
  X(PixelStorei, PFNGLPIXELSTOREIPROC)                           \
  X(ReadBuffer, PFNGLREADBUFFERPROC)                             \
  X(ReadPixels, PFNGLREADPIXELSPROC)                             \
  X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)           \
  X(SamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)               \
  X(Scissor, PFNGLSCISSORPROC)                                   \
  X(ShaderSource, PFNGLSHADERSOURCEPROC)                         \
  X(TexImage2D, PFNGLTEXIMAGE2DPROC)                             \
  X(TexParameteri, PFNGLTEXPARAMETERIPROC)                       \
  X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                       \
  X(Uniform1f, PFNGLUNIFORM1FPROC)                               \
  X(Uniform1i, PFNGLUNIFORM1IPROC)                               \
  X(Uniform1ui, PFNGLUNIFORM1UIPROC)                             \
  X(Uniform2f, PFNGLUNIFORM2FPROC)                               \
  X(Uniform2i, PFNGLUNIFORM2IPROC)                               \
  X(Uniform3f, PFNGLUNIFORM3FPROC)                               \
  X(Uniform4f, PFNGLUNIFORM4FPROC)                               \
  X(Uniform4fv, PFNGLUNIFORM4FVPROC)                             \
  X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                 \
  X(UseProgram, PFNGLUSEPROGRAMPROC)                             \
  X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)           \
  X(VertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                     \
  X(Viewport, PFNGLVIEWPORTPROC)                                 \
  X(WaitSync, PFNGLWAITSYNCPROC)

struct TGpuGL {
#define LMR_GPU_GL_MEMBER(Member, Pfn) Pfn Member = nullptr;
  LMR_GPU_GL_FUNCTIONS(LMR_GPU_GL_MEMBER)
#undef LMR_GPU_GL_MEMBER
};

// Loads the table (once; later calls return the first outcome). False, with the first
// entry point EGL did not know in Error, when one is missing.
bool GLLoad(std::string* Error = nullptr);
// The loaded table (loads it on first use).
const TGpuGL& GL();
// "GL_INVALID_ENUM" and so on; "GL error 0x%04X" for a code GL does not define.
std::string GLErrorName(GLenum Code);

// An owned GL name; Delete is called with it when it is not 0.
template <void (*Delete)(GLuint)>
class TGpuGLName {
 public:
  TGpuGLName() = default;
  explicit TGpuGLName(GLuint Name) : FName(Name) {}
  TGpuGLName(TGpuGLName&& Other) noexcept : FName(std::exchange(Other.FName, 0)) {}
  TGpuGLName& operator=(TGpuGLName&& Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.FName, 0));
    return *this;
  }
  TGpuGLName(const TGpuGLName&) = delete;
  TGpuGLName& operator=(const TGpuGLName&) = delete;
  ~TGpuGLName() { Reset(); }
  GLuint Name() const { return FName; }
  explicit operator bool() const { return FName != 0; }
  void Reset(GLuint Name = 0) {
    if (FName != 0) Delete(FName);
    FName = Name;
  }
  GLuint Release() { return std::exchange(FName, 0); }

 private:
  GLuint FName = 0;
};

namespace gpugl_detail {
void DeleteTexture(GLuint Name);
void DeleteFramebuffer(GLuint Name);
void DeleteBuffer(GLuint Name);
void DeleteVertexArray(GLuint Name);
void DeleteSampler(GLuint Name);
void DeleteProgram(GLuint Name);
void DeleteRenderbuffer(GLuint Name);
}  // namespace gpugl_detail

using TGpuGLTexture = TGpuGLName<gpugl_detail::DeleteTexture>;
using TGpuGLFramebuffer = TGpuGLName<gpugl_detail::DeleteFramebuffer>;
using TGpuGLBuffer = TGpuGLName<gpugl_detail::DeleteBuffer>;
using TGpuGLVertexArray = TGpuGLName<gpugl_detail::DeleteVertexArray>;
using TGpuGLSampler = TGpuGLName<gpugl_detail::DeleteSampler>;
using TGpuGLProgram = TGpuGLName<gpugl_detail::DeleteProgram>;
using TGpuGLRenderbuffer = TGpuGLName<gpugl_detail::DeleteRenderbuffer>;

TGpuGLTexture GLGenTexture();
TGpuGLFramebuffer GLGenFramebuffer();
TGpuGLBuffer GLGenBuffer();
TGpuGLVertexArray GLGenVertexArray();
TGpuGLSampler GLGenSampler();
TGpuGLRenderbuffer GLGenRenderbuffer();

// A 2D RGBA8 texture of Width x Height, nearest filtering and clamped edges, filled from
// Pixels (rows of Width BGRA words, first row first; nullptr leaves it undefined). None
// when the size is 0, negative or beyond GL_MAX_TEXTURE_SIZE.
TGpuGLTexture GLCreateTexture(int Width, int Height, const void* Pixels = nullptr);
// A framebuffer with Texture as its colour attachment, bound to GL_FRAMEBUFFER; none (and
// the default framebuffer bound) when it is not complete.
TGpuGLFramebuffer GLCreateTextureFramebuffer(GLuint Texture);
// Compiles and links a program of a vertex and a fragment source. None when a stage does
// not compile or the program does not link; Log then holds the compiler's or linker's text
// prefixed by "vertex: ", "fragment: " or "link: ".
TGpuGLProgram GLCreateProgram(const std::string& VertexSource, const std::string& FragmentSource,
                              std::string* Log = nullptr);

// GLSL in which every sampling call (texture, textureLod, texelFetch and the other
// texture* forms) on one of the sampler uniforms named in Swapped gives its colour with
// red and blue exchanged: ".bgra" follows the call. This is how programs read textures
// that keep BGRA bytes in RGBA storage. Calls on other samplers, textureSize and the rest
// stay as they are. False, with the reason in Error and Out untouched, when a sampling
// call reads a sampler that is not a sampler uniform of the source (a function parameter,
// an array element): which texture it reads is known only where the function is called.
bool GLSwapSampledRedBlue(const std::string& Source, const std::vector<std::string>& Swapped, std::string& Out,
                          std::string* Error = nullptr);
