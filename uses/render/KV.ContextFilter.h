// Effect filters and shaders. TkvContextShader holds one shader or effect with its code
// per shader architecture; TkvContextFilter is the base of every filter: named values
// (compared case-insensitively) that become shader variables before each pass, and the
// shaders that run. A filter reaches the GPU only through its context's InitShader,
// FinalizeShader, BeginFilterPass, EndFilterPass and SetShaderVariable.
//
// Values carry their type. Reading a missing name gives the type's zero (none for a
// texture); reading a value of another type raises EInvalidCast "Invalid class typecast",
// except that an integer reads as a float and integers and colours read as each other.
// Shader variables set without a valid context are ignored. A filter whose shaders the
// context cannot initialise is not created (the class operations return none).
#pragma once

#include <variant>
#include <vector>

#include "KV.Context.h"

// Shader code for the built-ins is GLSL 330: plain text for a shader, a compiled-effect
// container for an effect.
class TkvContextShader : public TInterfacedObject, public IkvContextShader {
 public:
  TkvContextShader(TContextShaderKind Kind, std::vector<TContextShaderSource> Sources);

  TkvContextShaderType GetShaderType() override { return GetShaderTypeLow(); }
  TContextShaderKind GetKind() override { return FKind; }
  uint64_t GetHandle() override { return FHandle; }
  void SetHandle(uint64_t Value) override { FHandle = Value; }
  TContextShaderSource GetSourceByArch(TContextShaderArch Arch) override;

  // A source of that architecture holding the whole rest of the stream.
  static TContextShaderSource ShaderSourceFromStream(TContextShaderArch Arch, TStream& Stream);

 protected:
  virtual TkvContextShaderType GetShaderTypeLow() { return stEffect; }

 private:
  std::vector<TContextShaderSource> FSources;
  TContextShaderKind FKind;
  uint64_t FHandle = 0;
};

// One compiled vertex or pixel shader.
class TkvContextShaderShader : public TkvContextShader {
 public:
  using TkvContextShader::TkvContextShader;

 protected:
  TkvContextShaderType GetShaderTypeLow() override { return stShader; }
};

// A filter value of one of the nine kinds.
struct TkvFilterValue {
  enum TKind : uint8_t {
    fvNone,
    fvInteger,
    fvSingle,
    fvBoolean,
    fvColor,
    fvMatrix,
    fvInterface,
    fvPoint,
    fvPointF,
    fvTexture
  };
  TKind Kind = fvNone;
  std::variant<std::monostate, int32_t, float, bool, TAlphaColor, TMatrix3D, Ref<IInterface>, TPoint, TPointF,
               Ref<IkvTexture>>
      Data;
};

struct TkvFilterValueRec {
  String Name;
  TkvFilterValue Value;
};

// What SaveState returns: a copy of the values.
class TkvFilterState : public TObject {
 public:
  std::vector<TkvFilterValueRec> Values;
};

// The vertex stage of the one-pass filter effects: position by "WorldViewProj", colour and
// first texture coordinate passed on (GLSL 330).
extern const char kWorldViewProjVertexGLSL[];

class TkvContextFilter : public TInterfacedObject, public IkvContextFilter {
 public:
  TkvContextFilter();
  ~TkvContextFilter() override;

  Ref<IkvContext> GetContext() override { return Ref<IkvContext>(FContext); }
  uint64_t GetHandle() override { return FHandle; }
  void SetHandle(uint64_t Value) override { FHandle = Value; }
  Ref<IkvContextShader> GetVertexShader() override { return FVertexShader; }
  Ref<IkvContextShader> GetPixelShader() override { return GetShaderOfPass(Pass); }
  int32_t GetPassCount() override { return FPassCount; }
  TkvContextFilterType GetFilterType() override { return GetFilterTypeLow(); }
  bool GetValueExists(const String& Index) override { return Find(Index) != nullptr; }
  Ref<IkvTexture> GetFilterValuesAsTexture(const String& Index) override;
  void SetFilterValuesAsTexture(const String& Index, const Ref<IkvTexture>& Value) override;
  TPoint GetFilterValuesAsPoint(const String& Index) override;
  void SetFilterValuesAsPoint(const String& Index, const TPoint& Value) override;
  TPointF GetFilterValuesAsPointF(const String& Index) override;
  void SetFilterValuesAsPointF(const String& Index, const TPointF& Value) override;
  float GetFilterValuesAsFloat(const String& Index) override;
  void SetFilterValuesAsFloat(const String& Index, float Value) override;
  bool GetFilterValuesAsBoolean(const String& Index) override;
  void SetFilterValuesAsBoolean(const String& Index, bool Value) override;
  TAlphaColor GetFilterValuesAsColor(const String& Index) override;
  void SetFilterValuesAsColor(const String& Index, TAlphaColor Value) override;
  int32_t GetFilterValuesAsInteger(const String& Index) override;
  void SetFilterValuesAsInteger(const String& Index, int32_t Value) override;
  bool BeginPass(int32_t APass) override;
  void EndPass() override;
  void UpdateFilterVariables() override;
  void ReleaseTextures() override;
  TkvFilterState* SaveState() override;
  void RestoreState(TkvFilterState*& State) override;
  void CreateDefaultVertexShader() override;
  void SetShaderInteger(TContextShaderKind Kind, const String& Name, int32_t Value) override;
  void SetShaderFloat(TContextShaderKind Kind, const String& Name, float Value) override;
  void SetShaderBoolean(TContextShaderKind Kind, const String& Name, bool Value) override;
  void SetShaderColor(TContextShaderKind Kind, const String& Name, TAlphaColor Value) override;
  void SetShaderTexture(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Value) override;
  void SetShaderPoint(TContextShaderKind Kind, const String& Name, const TPoint& Value) override;
  void SetShaderPointF(TContextShaderKind Kind, const String& Name, const TPointF& Value) override;
  void SetShaderMatrix(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value);

  // Every value to the pixel shader through the setter of its type; texture-typed values
  // are skipped.
  void MoveValuesToShader();
  // A plain interface value (not a texture-typed one) as a value of the interface kind.
  void SetFilterValuesAsInterface(const String& Index, const Ref<IInterface>& Value);
  void SetFilterValuesAsMatrix(const String& Index, const TMatrix3D& Value);
  Ref<IInterface> GetFilterValuesAsInterface(const String& Index);
  const std::vector<TkvFilterValueRec>& Values() const noexcept { return FValues; }

  // The running pass, -1 when none.
  int32_t Pass = -1;

 protected:
  virtual void ApplyPassVariables(int32_t APass);
  virtual TkvContextFilterType GetFilterTypeLow() { return ftEffect; }
  virtual Ref<IkvContextShader> GetShaderOfPass(int32_t Index);
  // Initialises every shader on Context; false when there are no passes or one fails.
  bool InitShaders(IkvContext* Context);
  // One pass: the default vertex shader and a pixel shader from the effect blob, initialised on
  // Context; false without a context or when a shader fails.
  bool InitSinglePass(IkvContext* Context, const std::vector<uint8_t>& PixelEffect);

  IkvContext* FContext = nullptr;  // weak: the context owns its filters
  std::vector<TkvFilterValueRec> FValues;
  uint64_t FHandle = 0;
  int32_t FPassCount = 0;
  Ref<IkvContextShader> FVertexShader;
  std::vector<Ref<IkvContextShader>> FShaders;

 private:
  TkvFilterValueRec* Find(const String& Name);
  void Store(const String& Name, TkvFilterValue Value);
  bool ContextValid();
  std::vector<Ref<IkvContextShader>> ShadersToInit();
};

// Vertex attributes of the built-in GLSL: position at location 0, colour 1, texture
// coordinates 0 and 1 at 2 and 3. Matrices are uploaded as stored, row after row, which
// GLSL reads as the transpose, so "Matrix * v" is the row-vector product v × M.
//
// The default vertex shader's GLSL 330 text: the position times "MVPMatrix", texture
// coordinate 0 passed on.
const char* DefaultVertexShaderGLSL() noexcept;
