/*
 * Turns HLSL effect text into GLSL 330 passes with tables of uniforms and samplers, either in this
 * process or through a child program. RunPrePass first reads the technique, texture and sampler
 * declarations, which it blanks or reduces. For each pass CompileToSpirv then takes the named
 * functions to SPIR-V, and CrossCompile turns that into GLSL, renaming inputs and outputs by
 * semantic so that the stages fit together. CompileHLSLEffect joins the results with what the
 * pre-pass learned about samplers. CompileHLSLEffectInChild instead sends the source to another
 * program and reads back the byte layout that HLSLEffectCompilerAnswer writes, so those two must
 * change together. The path of that program is shared state under a mutex.
 */
#include "GPU.EffectCompiler.h"

// The HLSL-only parts of glslang's interface (the semantic decorations); Debian builds the
// library with its HLSL front end.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>
#include <spirv_cross/spirv_cross_c.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "GPU.GlslText.h"
#include "OS.Process.h"
#include "OS.Fd.h"
#include "OS.KnownFolders.h"

namespace {

// The vertex stage of a pass that names no vertex function. The attribute locations must agree
// with AttributeOf, and the output names with VaryingOf, because GLSL 330 joins the two stages by
// name.
const char kVertexGLSL[] =
    "#version 330 core\n"
    "uniform mat4 WorldViewProj;\n"
    "layout(location = 0) in vec3 a_Position;\n"
    "layout(location = 1) in vec4 a_Color0;\n"
    "layout(location = 2) in vec2 a_TexCoord0;\n"
    "layout(location = 3) in vec2 a_TexCoord1;\n"
    "out vec4 v_Color0;\n"
    "out vec2 v_TexCoord0;\n"
    "out vec2 v_TexCoord1;\n"
    "void main() {\n"
    "  gl_Position = WorldViewProj * vec4(a_Position, 1.0);\n"
    "  v_Color0 = a_Color0;\n"
    "  v_TexCoord0 = a_TexCoord0;\n"
    "  v_TexCoord1 = a_TexCoord1;\n"
    "}\n";

std::string Lower(std::string S) {
  // std::tolower is undefined for negative values other than EOF, so a char above 127 must go
  // through unsigned char first.
  for (char& C : S) C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string Trim(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && std::isspace(static_cast<unsigned char>(S[B]))) ++B;
  while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1]))) --E;
  // Text that is all white space ends with B equal to E and gives an empty string.
  return S.substr(B, E - B);
}

using gpuglsl::GlslIdentChar;

// The text with comments blanked (line breaks kept, so glslang's line numbers hold).
std::string StripComments(const std::string& S) { return gpuglsl::GlslBlankComments(S, false); }

// The position of the whole word Word at or after From, npos when none.
size_t FindWord(const std::string& S, const std::string& Word, size_t From = 0) {
  for (size_t P = S.find(Word, From); P != std::string::npos; P = S.find(Word, P + 1)) {
    // Both neighbours must be outside an identifier or beyond the text's ends. A search for
    // "sampler" therefore passes over "sampler2D", and one for "technique" over "technique9";
    // callers list such keywords separately.
    const bool StartOk = P == 0 || !GlslIdentChar(S[P - 1]);
    const bool EndOk = P + Word.size() >= S.size() || !GlslIdentChar(S[P + Word.size()]);
    if (StartOk && EndOk) return P;
  }
  return std::string::npos;
}

// The position just past the bracket that closes the one at Open, npos when unbalanced.
size_t Close(const std::string& S, size_t Open, char O, char C) {
  // The count goes up at Open itself, so nested pairs are stepped over: for "{a{b}c}" with Open at
  // 0 the depth runs 1, 2, 1, 0 and the result is 7.
  int Depth = 0;
  for (size_t I = Open; I < S.size(); ++I) {
    if (S[I] == O) ++Depth;
    if (S[I] == C && --Depth == 0) return I + 1;
  }
  return std::string::npos;
}

// Blanks [B, E) keeping line breaks.
void Blank(std::string& S, size_t B, size_t E) {
  // The length stays the same, so positions already found in S remain valid and the scans can
  // carry on in the same string.
  for (size_t I = B; I < E && I < S.size(); ++I)
    if (S[I] != '\n') S[I] = ' ';
}

// "Key = Value;" assignments of a block's body, in order.
std::vector<std::pair<std::string, std::string>> Assignments(const std::string& Body) {
  std::vector<std::pair<std::string, std::string>> R;
  size_t P = 0;
  while (P < Body.size()) {
    const size_t Semi = Body.find(';', P);
    // The last assignment may lack its semicolon: the rest of the body is then the item. An item
    // without '=' is dropped, and only the first '=' splits, so "Texture = <Tex>" gives "Texture"
    // and "<Tex>".
    const std::string Item = Body.substr(P, Semi == std::string::npos ? std::string::npos : Semi - P);
    const size_t Eq = Item.find('=');
    if (Eq != std::string::npos) R.emplace_back(Trim(Item.substr(0, Eq)), Trim(Item.substr(Eq + 1)));
    if (Semi == std::string::npos) break;
    P = Semi + 1;
  }
  return R;
}

// One pass as written in the technique. States holds the assignments other than the two shaders,
// in source order and with their names' case kept.
struct TPassText {
  std::string Name;
  std::string VertexFunction;  // empty: the back end's vertex stage
  std::string PixelFunction;
  TGpuStates States;
};

// The function of "compile ps_2_0 Func()" (or of a bare "Func()").
std::string CompiledFunction(const std::string& Value) {
  std::string F = Value;
  // Traced for "compile ps_2_0 Func()": after the keyword "ps_2_0 Func()" is left, the first white
  // space ends the profile, and cutting at the bracket gives "Func". A profile with nothing after
  // it gives an empty name, which for a pixel shader ends in "no pixel shader".
  if (const size_t C = FindWord(F, "compile"); C != std::string::npos) {
    F = Trim(F.substr(C + 7));
    const size_t Sp = F.find_first_of(" \t\r\n");
    F = Sp == std::string::npos ? "" : Trim(F.substr(Sp));
  }
  if (const size_t Paren = F.find('('); Paren != std::string::npos) F = Trim(F.substr(0, Paren));
  return F;
}

struct TSamplerText {
  std::string Name;
  // -1 means that the declaration gave no register; RunPrePass replaces it with a free unit before
  // it returns.
  int Register = -1;
  std::string Texture;
  TGpuStates States;
};

// What the pre-pass hands to CompileHLSLEffect. Texture names keep their case, since samplers are
// matched to them exactly.
struct TPrePass {
  std::string Source;  // what glslang compiles
  std::string Technique;
  std::vector<TPassText> Passes;
  std::vector<TSamplerText> Samplers;
  std::set<std::string> Textures;
};

// Appends to Out, so Out must start out empty. Declarations are overwritten with spaces instead of
// being cut out, which keeps the line numbers in glslang's messages true to the effect text. On
// false, Log holds the reason.
bool RunPrePass(const std::string& Text, TPrePass& Out, std::string& Log) {
  std::string S = StripComments(Text);
  // The technique and its passes.
  for (const char* Keyword : {"technique", "technique9"}) {
    // The technique goes first: once it is blanked, the texture and sampler scans below cannot
    // take words inside a pass for declarations. A missing opening brace is reported like a
    // missing closing one.
    for (size_t T = FindWord(S, Keyword); T != std::string::npos; T = FindWord(S, Keyword, T + 1)) {
      const size_t Open = S.find('{', T);
      const size_t End = Open == std::string::npos ? std::string::npos : Close(S, Open, '{', '}');
      if (End == std::string::npos) {
        Log = "technique: no closing brace";
        return false;
      }
      // After a named technique has been read, later ones are only blanked. The keyword
      // "technique" is searched through the whole text before "technique9", so it wins even when
      // it stands later.
      if (Out.Technique.empty()) {
        Out.Technique = Trim(S.substr(T + std::string(Keyword).size(), Open - T - std::string(Keyword).size()));
        // End lies just past the closing brace, so the length End - Open - 2 leaves out both
        // braces: "{ab}" with Open 0 and End 4 gives two characters from position 1.
        const std::string Body = S.substr(Open + 1, End - Open - 2);
        for (size_t P = FindWord(Body, "pass"); P != std::string::npos; P = FindWord(Body, "pass", P + 1)) {
          const size_t PO = Body.find('{', P);
          const size_t PE = PO == std::string::npos ? std::string::npos : Close(Body, PO, '{', '}');
          if (PE == std::string::npos) {
            Log = "pass: no closing brace";
            return false;
          }
          TPassText Pass;
          Pass.Name = Trim(Body.substr(P + 4, PO - P - 4));
          for (auto& [K, V] : Assignments(Body.substr(PO + 1, PE - PO - 2))) {
            // State names are matched without regard to case, so "PixelShader" and "pixelshader"
            // are the same.
            const std::string LK = Lower(K);
            if (LK == "pixelshader") {
              Pass.PixelFunction = CompiledFunction(V);
            } else if (LK == "vertexshader") {
              Pass.VertexFunction = CompiledFunction(V);
            } else {
              Pass.States.emplace_back(K, V);
            }
          }
          Out.Passes.push_back(std::move(Pass));
          // Puts P on the pass's closing brace; the loop's P + 1 then resumes after the body, so a
          // word "pass" inside it starts no new pass.
          P = PE - 1;
        }
      }
      Blank(S, T, End);
    }
  }
  // A technique without a name is accepted as long as it has passes.
  if (Out.Technique.empty() && Out.Passes.empty()) {
    Log = "no technique";
    return false;
  }
  if (Out.Passes.empty()) {
    Log = "technique " + Out.Technique + ": no passes";
    return false;
  }
  // texture declarations
  for (const char* Keyword : {"texture", "texture2D", "Texture"}) {
    for (size_t T = FindWord(S, Keyword); T != std::string::npos; T = FindWord(S, Keyword, T + 1)) {
      // "Texture = <Tex>" inside a sampler_state is an assignment, not a declaration.
      size_t After = T + std::string(Keyword).size();
      while (After < S.size() && std::isspace(static_cast<unsigned char>(S[After]))) ++After;
      // The next character decides: in "texture Tex;" it begins a name, in "Texture = <Tex>" it is
      // '=' and the word is left alone.
      if (After >= S.size() || !GlslIdentChar(S[After])) continue;
      size_t NameEnd = After;
      while (NameEnd < S.size() && GlslIdentChar(S[NameEnd])) ++NameEnd;
      const size_t Semi = S.find(';', NameEnd);
      if (Semi == std::string::npos) continue;
      Out.Textures.insert(S.substr(After, NameEnd - After));
      Blank(S, T, Semi + 1);
    }
  }
  // Sampler declarations: "sampler2D Name [: register(sN)] [= sampler_state { ... }];"
  int NextUnit = 0;
  // Registers given in the text. They are gathered over both keywords before any free unit is
  // dealt, so a later explicit register cannot clash with a dealt one.
  std::set<int> Taken;
  for (const char* Keyword : {"sampler2D", "sampler"}) {
    for (size_t T = FindWord(S, Keyword); T != std::string::npos; T = FindWord(S, Keyword, T + 1)) {
      size_t A = T + std::string(Keyword).size();
      while (A < S.size() && std::isspace(static_cast<unsigned char>(S[A]))) ++A;
      size_t NE = A;
      while (NE < S.size() && GlslIdentChar(S[NE])) ++NE;
      if (NE == A) continue;
      // A parameter or a cast (followed by ',' or ')') is no declaration.
      size_t Q = NE;
      while (Q < S.size() && std::isspace(static_cast<unsigned char>(S[Q]))) ++Q;
      if (Q >= S.size() || (S[Q] != ';' && S[Q] != ':' && S[Q] != '=')) continue;
      TSamplerText Sm;
      Sm.Name = S.substr(A, NE - A);
      // The first semicolon, '=' and "register" after the name may each belong to a later
      // statement, so their positions are compared before they are used. With an initialiser block
      // this semicolon is usually one inside the braces.
      size_t DeclEnd = S.find(';', Q);
      const size_t Eq = S.find('=', Q);
      const size_t Reg = S.find("register", Q);
      // The register must come before both the semicolon and the initialiser. In "sampler2D S :
      // register(s3) = sampler_state {...}" the digits are read from two places past the bracket,
      // giving 3.
      if (Reg != std::string::npos && (DeclEnd == std::string::npos || Reg < DeclEnd) &&
          (Eq == std::string::npos || Reg < Eq)) {
        const size_t Open = S.find('(', Reg);
        if (Open != std::string::npos && Open + 2 < S.size() && (S[Open + 1] == 's' || S[Open + 1] == 'S'))
          Sm.Register = std::atoi(S.c_str() + Open + 2);
      }
      // In "sampler2D S; float X = 1;" the '=' lies past the semicolon, so S has no initialiser.
      if (Eq != std::string::npos && (DeclEnd == std::string::npos || Eq < DeclEnd)) {
        const size_t Open = S.find('{', Eq);
        const size_t End = Open == std::string::npos ? std::string::npos : Close(S, Open, '{', '}');
        if (End == std::string::npos) {
          Log = "sampler_state " + Sm.Name + ": no closing brace";
          return false;
        }
        for (auto& [K, V] : Assignments(S.substr(Open + 1, End - Open - 2))) {
          if (Lower(K) == "texture") {
            std::string Tex = V;
            // Brings "<Tex>" and "(Tex)" to the bare "Tex", the form in which Textures holds the
            // declared names.
            Tex.erase(std::remove_if(Tex.begin(), Tex.end(),
                                     [](char C) {
                                       return C == '<' || C == '>' || C == '(' || C == ')' ||
                                              std::isspace(static_cast<unsigned char>(C));
                                     }),
                      Tex.end());
            Sm.Texture = Tex;
          } else {
            Sm.States.emplace_back(K, V);
          }
        }
        // Looks again from past the closing brace, for the semicolon that ends the declaration and
        // not one that ends a state. That semicolon must survive the blanking for the declaration
        // to stay valid.
        DeclEnd = S.find(';', End);
        // Keep "sampler2D Name [: register(sN)]" and the semicolon.
        Blank(S, Eq, DeclEnd == std::string::npos ? End : DeclEnd);
      }
      if (std::string(Keyword) == "sampler") S.replace(T, 7, "sampler2D", 0, 7);  // "sampler" reads as 2D
      if (Sm.Register >= 0) Taken.insert(Sm.Register);
      Out.Samplers.push_back(std::move(Sm));
    }
  }
  // Units are dealt in list order, where the sampler2D declarations precede the sampler ones
  // whatever their order in the text. With registers 0, none, 2, none, Taken starts as {0, 2} and
  // the two open samplers get 1 and 3.
  for (TSamplerText& Sm : Out.Samplers)
    if (Sm.Register < 0) {
      while (Taken.count(NextUnit)) ++NextUnit;
      Sm.Register = NextUnit;
      Taken.insert(NextUnit);
    }
  Out.Source = S;
  return true;
}

// What a semantic is called between the stages: TEXCOORDn is "v_TexCoordn", COLORn
// "v_Colorn" (no digit: 0), any other "v_" and the semantic in capitals. Our own vertex
// stage passes on v_Color0, v_TexCoord0 and v_TexCoord1.
std::string VaryingOf(const std::string& Semantic) {
  // Traced: "TexCoord1" gives "v_TexCoord1", "COLOR" gives "v_Color0", "Normal0" gives
  // "v_NORMAL0". Capitals come first so that two functions spelling a semantic in different case
  // still meet in one name.
  std::string U = Semantic;
  for (char& C : U) C = char(std::toupper(static_cast<unsigned char>(C)));
  auto Indexed = [&](const char* Prefix, const char* Name) -> std::string {
    const std::string P = Prefix;
    if (U.rfind(P, 0) != 0) return {};
    const std::string Digits = U.substr(P.size());
    // An empty rest passes this test and becomes "0" below. A rest with other characters, as in
    // "COLORX", falls through to the general form.
    if (!std::all_of(Digits.begin(), Digits.end(), [](char C) { return std::isdigit(static_cast<unsigned char>(C)); }))
      return {};
    return std::string(Name) + (Digits.empty() ? "0" : Digits);
  };
  if (std::string V = Indexed("TEXCOORD", "v_TexCoord"); !V.empty()) return V;
  if (std::string V = Indexed("COLOR", "v_Color"); !V.empty()) return V;
  return "v_" + U;
}

// Used for both ends of a vertex function: the input becomes attribute 0, the output becomes GL's
// position.
bool IsPositionSemantic(const std::string& Semantic) {
  const std::string L = Lower(Semantic);
  return L == "position" || L == "position0" || L == "sv_position";
}

// The vertex attribute a vertex function's input semantic reads: location and name, as
// the back end feeds them (position 0, colour 1, texture coordinates 2 and 3, normal 4).
// Other semantics get locations from 5 up, which no buffer feeds (GL's (0, 0, 0, 1)).
std::pair<unsigned, std::string> AttributeOf(const std::string& Semantic, unsigned& NextFree) {
  const std::string L = Lower(Semantic);
  if (IsPositionSemantic(L)) return {0, "a_Position"};
  if (L == "color" || L == "color0") return {1, "a_Color0"};
  if (L == "texcoord" || L == "texcoord0") return {2, "a_TexCoord0"};
  if (L == "texcoord1") return {3, "a_TexCoord1"};
  if (L == "normal" || L == "normal0") return {4, "a_Normal"};
  // NextFree belongs to the caller and moves on only here, so each such input of one function gets
  // its own location. The first "TANGENT" becomes "a_TANGENT" at 5; substr(2) drops the "v_"
  // prefix.
  return {NextFree++, "a_" + VaryingOf(Semantic).substr(2)};
}

void InitGlslang() {
  // glslang's process-wide set-up must come before any shader object; the flag makes it run once
  // even when several threads compile.
  static std::once_flag Once;
  std::call_once(Once, [] { glslang::InitializeProcess(); });
}

// HLSL with Entry as the entry point of Stage to SPIR-V; false with glslang's log. The
// semantics stay on the inputs and outputs as decorations, and the legalisation inlines
// every function, so that each sampling call names its sampler uniform.
// (The C interface of this glslang cannot name the entry point.)
bool CompileToSpirv(const std::string& Source, const std::string& Entry, EShLanguage Stage,
                    std::vector<uint32_t>& Spirv, std::string& Log) {
  InitGlslang();
  glslang::TShader Shader(Stage);
  // setStrings keeps the pointers and does not copy the text, so Text and Source must live until
  // parse is done.
  const char* Text = Source.c_str();
  Shader.setStrings(&Text, 1);
  Shader.setEnvInput(glslang::EShSourceHlsl, Stage, glslang::EShClientVulkan, 100);
  Shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  Shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Makes glslang write the HLSL semantics as decorations. CrossCompile reads them back through
  // SemanticOf; without them no input or output would be renamed and the stages would not match.
  Shader.setEnvTargetHlslFunctionality1();
  // The function called Entry in the source is named "main" in the SPIR-V, which is what GLSL
  // needs.
  Shader.setEntryPoint("main");
  Shader.setSourceEntryPoint(Entry.c_str());
  // Effect text seldom gives bindings and locations, but SPIR-V for Vulkan needs them. mapIO
  // assigns them after the link, so that call cannot be left out.
  Shader.setAutoMapBindings(true);
  Shader.setAutoMapLocations(true);
  // The DX9 flag lets glslang accept the older sampler declarations and sampling calls that
  // effects use.
  const EShMessages Messages =
      EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
  if (!Shader.parse(GetDefaultResources(), 100, false, Messages)) {
    Log = Shader.getInfoLog();
    return false;
  }
  // Declared after Shader so that it is destroyed first, as glslang requires of a program and the
  // shaders linked into it.
  glslang::TProgram Program;
  Program.addShader(&Shader);
  if (!Program.link(Messages) || !Program.mapIO()) {
    Log = Program.getInfoLog();
    return false;
  }
  glslang::TIntermediate* I = Program.getIntermediate(Stage);
  if (!I) {
    Log = "no shader stage";
    return false;
  }
  std::vector<unsigned> Words;
  glslang::SpvOptions Options;
  // The legalisation of HLSL runs inside GlslangToSpv only while the optimiser is not disabled,
  // and SpvOptions disables it by default.
  Options.disableOptimizer = false;
  spv::SpvBuildLogger Logger;
  glslang::GlslangToSpv(*I, Words, &Logger, &Options);
  Spirv.assign(Words.begin(), Words.end());
  return !Spirv.empty();
}

TGpuUniformType UniformTypeOf(spvc_type T) {
  const spvc_basetype B = spvc_type_get_basetype(T);
  const unsigned N = spvc_type_get_vector_size(T), Cols = spvc_type_get_columns(T);
  if (B == SPVC_BASETYPE_INT32 || B == SPVC_BASETYPE_UINT32)
    return N == 2 ? TGpuUniformType::IVec2 : TGpuUniformType::Int;
  if (B == SPVC_BASETYPE_BOOLEAN) return TGpuUniformType::Bool;
  // Columns are tested before the vector size, since a float4x4 also has vectors of four and would
  // otherwise be taken for a Vec4. A float3 is reported as Vec4 too.
  if (Cols == 4) return TGpuUniformType::Mat4;
  if (N == 2) return TGpuUniformType::Vec2;
  if (N >= 3) return TGpuUniformType::Vec4;
  return TGpuUniformType::Float;
}

// SPIR-V to GLSL 330 with its tables; false with SPIRV-Cross's error.
bool CrossCompile(const std::vector<uint32_t>& Spirv, EShLanguage Stage, std::string& GLSL,
                  std::vector<TGpuEffectUniform>& Uniforms, std::vector<std::pair<std::string, int>>& SamplerNames,
                  std::string& Log) {
  spvc_context Ctx = nullptr;
  if (spvc_context_create(&Ctx) != SPVC_SUCCESS) {
    Log = "SPIRV-Cross: no context";
    return false;
  }
  // The context owns the parsed module, the compiler, the resource lists and the strings got from
  // them; they all end with it when the function returns.
  std::unique_ptr<spvc_context_s, void (*)(spvc_context)> Owned(Ctx, spvc_context_destroy);
  spvc_parsed_ir IR = nullptr;
  spvc_compiler Comp = nullptr;
  spvc_compiler_options Opts = nullptr;
  auto Fail = [&] {
    Log = std::string("SPIRV-Cross: ") + spvc_context_get_last_error_string(Ctx);
    return false;
  };
  if (spvc_context_parse_spirv(Ctx, Spirv.data(), Spirv.size(), &IR) != SPVC_SUCCESS) return Fail();
  if (spvc_context_create_compiler(Ctx, SPVC_BACKEND_GLSL, IR, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &Comp) != SPVC_SUCCESS)
    return Fail();
  spvc_compiler_create_compiler_options(Comp, &Opts);
  spvc_compiler_options_set_uint(Opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(Opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(Opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  // Globals become members of a plain uniform struct, which are set one by one by name; no uniform
  // buffer has to be bound.
  spvc_compiler_options_set_bool(Opts, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  // Our targets keep their top row first: clip y is negated (what the position matrix's
  // upload does for our own vertex stage).
  if (Stage == EShLangVertex) spvc_compiler_options_set_bool(Opts, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
  spvc_compiler_install_compiler_options(Comp, Opts);
  // GLSL 330 has no separate texture and sampler objects, so such pairs must be joined before the
  // code is generated.
  spvc_compiler_build_combined_image_samplers(Comp);
  spvc_resources Res = nullptr;
  if (spvc_compiler_create_shader_resources(Comp, &Res) != SPVC_SUCCESS) return Fail();
  const spvc_reflected_resource* List = nullptr;
  size_t Count = 0;
  // Empty when the variable carries no semantic; the loops below then leave its name as it is.
  auto SemanticOf = [&](SpvId Id) {
    const char* S = spvc_compiler_get_decoration_string(Comp, Id, SpvDecorationHlslSemanticGOOGLE);
    return std::string(S ? S : "");
  };
  // Inputs: a vertex function's are our vertex attributes, a pixel function's what the
  // vertex stage passes on; both by semantic.
  spvc_resources_get_resource_list_for_type(Res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &List, &Count);
  // Locations 0 to 4 are the fixed ones of AttributeOf.
  unsigned NextFree = 5;
  for (size_t I = 0; I < Count; ++I) {
    const std::string Semantic = SemanticOf(List[I].id);
    if (Semantic.empty()) continue;
    if (Stage == EShLangVertex) {
      const auto [Location, Name] = AttributeOf(Semantic, NextFree);
      spvc_compiler_set_decoration(Comp, List[I].id, SpvDecorationLocation, Location);
      spvc_compiler_set_name(Comp, List[I].id, Name.c_str());
    } else {
      // The name must equal the vertex stage's output for the same semantic, whether that stage is
      // kVertexGLSL or a vertex function renamed below.
      spvc_compiler_set_name(Comp, List[I].id, VaryingOf(Semantic).c_str());
    }
  }
  // A vertex function's outputs: the position is GL's, the rest go on by semantic.
  if (Stage == EShLangVertex) {
    spvc_resources_get_resource_list_for_type(Res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &List, &Count);
    for (size_t I = 0; I < Count; ++I) {
      const std::string Semantic = SemanticOf(List[I].id);
      if (IsPositionSemantic(Semantic)) {
        // SPIR-V does not allow a location and a built-in on the same variable, so the location
        // goes before the output is made gl_Position.
        spvc_compiler_unset_decoration(Comp, List[I].id, SpvDecorationLocation);
        spvc_compiler_set_decoration(Comp, List[I].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
      } else if (!Semantic.empty()) {
        spvc_compiler_set_name(Comp, List[I].id, VaryingOf(Semantic).c_str());
      }
    }
  }
  // The global parameters.
  spvc_resources_get_resource_list_for_type(Res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &List, &Count);
  for (size_t I = 0; I < Count; ++I) {
    // A fixed name for the struct, so that the uniform names below can be built without asking
    // SPIRV-Cross. A global "float4 Tint" is listed as Tint, with the GLSL name "lmr_Globals.Tint"
    // and type Vec4.
    spvc_compiler_set_name(Comp, List[I].id, "lmr_Globals");
    const spvc_type T = spvc_compiler_get_type_handle(Comp, List[I].base_type_id);
    for (unsigned M = 0; M < spvc_type_get_num_member_types(T); ++M) {
      const std::string Name = spvc_compiler_get_member_name(Comp, List[I].base_type_id, M);
      const spvc_type MT = spvc_compiler_get_type_handle(Comp, spvc_type_get_member_type(T, M));
      Uniforms.push_back({Name, "lmr_Globals." + Name, UniformTypeOf(MT), {}});
    }
  }
  spvc_resources_get_resource_list_for_type(Res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &List, &Count);
  for (size_t I = 0; I < Count; ++I)
    SamplerNames.emplace_back(List[I].name ? List[I].name : "",
                              int(spvc_compiler_get_decoration(Comp, List[I].id, SpvDecorationBinding)));
  const char* Out = nullptr;
  if (spvc_compiler_compile(Comp, &Out) != SPVC_SUCCESS || !Out) return Fail();
  // Out points into memory of the context, so the text is copied before the context is destroyed.
  GLSL = Out;
  return true;
}

}  // namespace

const char* HLSLEffectVertexGLSL() noexcept { return kVertexGLSL; }

// Runs glslang and SPIRV-Cross in the calling process. On false, Log names the pass or the
// pre-pass error, and Effect may already hold earlier passes, so it must not be used.
bool CompileHLSLEffect(const std::string& Source, TGpuEffect& Effect, std::string& Log) {
  Effect = TGpuEffect();
  TPrePass Pre;
  if (!RunPrePass(Source, Pre, Log)) return false;
  Effect.Technique = Pre.Technique;
  // Lower-case names already listed, over all passes and both stages. A parameter shared by
  // several functions is listed once, as first met, and names that differ only in case count as
  // one. WorldViewProj is added at the end only if this set lacks it.
  std::set<std::string> UniformNames;
  for (const TPassText& P : Pre.Passes) {
    if (P.PixelFunction.empty()) {
      Log = "pass " + P.Name + ": no pixel shader";
      return false;
    }
    // Both stages of a pass append to these two lists, so a global used by both may appear twice
    // here.
    std::vector<TGpuEffectUniform> Uniforms;
    std::vector<std::pair<std::string, int>> Samplers;
    // One stage of the pass to GLSL; false with the log.
    auto Stage = [&](const std::string& Function, EShLanguage Language, std::string& GLSL) {
      std::vector<uint32_t> Spirv;
      std::string StageLog;
      if (!CompileToSpirv(Pre.Source, Function, Language, Spirv, StageLog) ||
          !CrossCompile(Spirv, Language, GLSL, Uniforms, Samplers, StageLog)) {
        Log = "pass " + P.Name + ": " + StageLog;
        return false;
      }
      return true;
    };
    // Starts as the built-in stage and is replaced only when the pass names a vertex function.
    std::string VertexGLSL = kVertexGLSL, FragmentGLSL;
    if (!P.VertexFunction.empty() && !Stage(P.VertexFunction, EShLangVertex, VertexGLSL)) return false;
    if (!Stage(P.PixelFunction, EShLangFragment, FragmentGLSL)) return false;
    Effect.Passes.push_back({P.Name, P.States, VertexGLSL, FragmentGLSL});
    for (TGpuEffectUniform& U : Uniforms)
      if (UniformNames.insert(Lower(U.EffectName)).second) Effect.Uniforms.push_back(std::move(U));
    for (const auto& [Name, Binding] : Samplers) {
      (void)Binding;
      if (!UniformNames.insert(Lower(Name)).second) continue;
      auto It =
          std::find_if(Pre.Samplers.begin(), Pre.Samplers.end(), [&](const TSamplerText& S) { return S.Name == Name; });
      TGpuEffectSampler Sm;
      Sm.Name = Name;
      // The unit comes from the pre-pass and not from the binding in the SPIR-V, so dealt units
      // and explicit registers follow one numbering.
      Sm.Unit = It != Pre.Samplers.end() ? uint32_t(It->Register) : 0;
      if (It != Pre.Samplers.end()) {
        Sm.States = It->States;
        // For "texture Tex; sampler2D S = sampler_state { Texture = <Tex>; };" the parameter is
        // Tex and the GLSL uniform S. If Tex is not declared, the sampler goes by its own name.
        if (!It->Texture.empty() && Pre.Textures.count(It->Texture)) Sm.TextureParameter = It->Texture;
      }
      // The sampler's uniform is its texture parameter's (or its own name).
      Effect.Uniforms.push_back(
          {Sm.TextureParameter.empty() ? Name : Sm.TextureParameter, Name, TGpuUniformType::Sampler2D, {}});
      Effect.Samplers.push_back(std::move(Sm));
    }
  }
  // The vertex stage's transform.
  if (UniformNames.insert("worldviewproj").second)
    Effect.Uniforms.push_back(
        {"WorldViewProj", "WorldViewProj", TGpuUniformType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  return true;
}

namespace {

// Guards GProgram, which may be set on one thread while another starts a compile.
std::mutex GProgramLock;
std::string GProgram;  // set by SetHLSLEffectCompilerProgram; "" for the default

const char kProgramName[] = "lmr_effect_compiler";

// Lowest byte first, whatever the machine's byte order: 300 is written as the bytes 44, 1, 0, 0.
void PutU32(std::string& S, uint32_t V) {
  for (int I = 0; I < 4; ++I) S.push_back(char((V >> (8 * I)) & 0xFF));
}

// The caller must make sure that four bytes follow At. The cast to unsigned char keeps a byte
// above 127 from being sign-extended into the higher bits.
uint32_t GetU32(const std::string& S, size_t At) {
  uint32_t V = 0;
  for (int I = 0; I < 4; ++I) V |= uint32_t(static_cast<unsigned char>(S[At + size_t(I)])) << (8 * I);
  return V;
}

}  // namespace

// A program that was set wins, then one beside the running executable if it may be executed, then
// the build's path or, without one, the program's name. The last choice is returned unchecked, so
// a missing program shows only when it is run.
std::string HLSLEffectCompilerProgram() {
  {
    const std::lock_guard<std::mutex> G(GProgramLock);
    if (!GProgram.empty()) return GProgram;
  }
  const std::string Self = UTF16ToUTF8(OSProgramFileName());
  const size_t Slash = Self.rfind('/');
  if (Slash != std::string::npos) {
    const std::string Beside = Self.substr(0, Slash + 1) + kProgramName;
    if (::access(Beside.c_str(), X_OK) == 0) return Beside;
  }
#ifdef LMR_EFFECT_COMPILER_BUILT
  return LMR_EFFECT_COMPILER_BUILT;
#else
  return Slash != std::string::npos ? Self.substr(0, Slash + 1) + kProgramName : std::string(kProgramName);
#endif
}

// Returns the former setting, so a caller can put it back later; an empty string restores the
// default search.
std::string SetHLSLEffectCompilerProgram(const std::string& Program) {
  const std::lock_guard<std::mutex> G(GProgramLock);
  return std::exchange(GProgram, Program);
}

// The answer is one status byte, four bytes of log size, the log, and on success the written
// effect. A failure with the log "no technique" is 17 bytes: 0, then 12 as four bytes, then the
// twelve characters.
std::string HLSLEffectCompilerAnswer(const std::string& Source) {
  TGpuEffect E;
  std::string L;
  const bool Ok = CompileHLSLEffect(Source, E, L);
  std::string Answer(1, Ok ? '\1' : '\0');
  PutU32(Answer, uint32_t(L.size()));
  Answer += L;
  if (Ok) {
    const std::vector<uint8_t> Blob = WriteGpuEffect(E);
    Answer.append(reinterpret_cast<const char*>(Blob.data()), Blob.size());
  }
  return Answer;
}

// On false Effect is empty and Log holds either the compiler's own message or one that starts with
// "effect compiler: ".
bool CompileHLSLEffectInChild(const std::string& Source, TGpuEffect& Effect, std::string& Log, int TimeoutMs) {
  Effect = TGpuEffect();
  Log.clear();
  const TOSChildOutcome Outcome = OSRunProgram(HLSLEffectCompilerProgram(), {}, Source, TimeoutMs);
  const std::string& A = Outcome.Answer;
  // The length is tested before GetU32 reads bytes 1 to 4, and the log must fit into what follows
  // them. An exit code other than 0 spoils the answer; an effect that does not compile is told by
  // the status byte and must still exit with 0.
  const bool Whole =
      Outcome.Kind == TOSChildOutcome::ckExited && Outcome.Code == 0 && A.size() >= 5 && GetU32(A, 1) <= A.size() - 5;
  if (!Whole) {
    Log = "effect compiler: " + Outcome.Describe(TimeoutMs);
    return false;
  }
  const size_t LogSize = GetU32(A, 1);
  Log = A.substr(5, LogSize);
  // The child ran properly but the effect did not compile; Log already holds its message.
  if (A[0] != '\1') return false;
  std::string Error;
  if (!ReadGpuEffect(reinterpret_cast<const uint8_t*>(A.data()) + 5 + LogSize, A.size() - 5 - LogSize, Effect, Error)) {
    // Drops whatever a failed read may have filled in.
    Effect = TGpuEffect();
    Log = "effect compiler: " + Error;
    return false;
  }
  return true;
}
