/*
 * Stores a filter's named, typed values and its shaders, and hands both to the rendering context.
 * A filter first fills its shader list and pass count, then InitShaders remembers the context and
 * initialises the shaders. BeginPass picks the shader of a pass and makes that pass current,
 * UpdateFilterVariables sends the matrices while it runs, and EndPass closes it. The typed setters
 * and getters share one value list, which MoveValuesToShader copies to the pixel shader and
 * SaveState and RestoreState snapshot and put back. The destructor hands the shaders back to the
 * context.
 */
#include "KV.ContextFilter.h"

#include <utility>

#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const kInvalidCast = u"Invalid class typecast";

const char kDefaultVertexShader[] =
    "#version 330 core\n"
    "uniform mat4 MVPMatrix;\n"
    "layout(location = 0) in vec3 a_Position;\n"
    "layout(location = 2) in vec2 a_TexCoord0;\n"
    "out vec2 v_TexCoord0;\n"
    "void main() {\n"
    "  gl_Position = MVPMatrix * vec4(a_Position, 1.0);\n"
    "  v_TexCoord0 = a_TexCoord0;\n"
    "}\n";

// Going through std::string leaves out the terminating zero, so the source holds only the shader
// text.
std::vector<uint8_t> Bytes(const char* Text) {
  const std::string S(Text);
  return std::vector<uint8_t>(S.begin(), S.end());
}

}  // namespace

const char* DefaultVertexShaderGLSL() noexcept { return kDefaultVertexShader; }

// ---------------------------------------------------------------------------
// TkvContextShader
// ---------------------------------------------------------------------------

TkvContextShader::TkvContextShader(TContextShaderKind Kind, std::vector<TContextShaderSource> Sources)
    : FSources(std::move(Sources)), FKind(Kind) {}

// The first source of that architecture wins. With no match the result is a default-constructed
// source, not an error.
TContextShaderSource TkvContextShader::GetSourceByArch(TContextShaderArch Arch) {
  for (const TContextShaderSource& S : FSources)
    if (S.Arch == Arch) return S;
  return TContextShaderSource();
}

TContextShaderSource TkvContextShader::ShaderSourceFromStream(TContextShaderArch Arch, TStream& Stream) {
  // Reading starts at the beginning wherever the stream stood before, which matches the buffer
  // being sized by the full Size().
  Stream.SetPosition(0);
  std::vector<uint8_t> Code(size_t(Stream.Size()));
  if (!Code.empty()) Stream.ReadBuffer(Code.data(), int64_t(Code.size()));
  return TContextShaderSource(Arch, std::move(Code));
}

// ---------------------------------------------------------------------------
// TkvContextFilter: values
// ---------------------------------------------------------------------------

TkvContextFilter::TkvContextFilter() = default;

TkvContextFilter::~TkvContextFilter() {
  // InitShaders sets FContext before it initialises anything, so a filter that failed halfway also
  // passes its shaders to FinalizeShader, including ones that never initialised. A filter that
  // never got a context finalises nothing.
  if (FContext) {
    for (const Ref<IkvContextShader>& S : ShadersToInit()) FContext->FinalizeShader(S);
    if (FVertexShader) FContext->FinalizeShader(FVertexShader);
  }
  FContext = nullptr;
}

// The pointer leads into FValues, so it must not be kept across a Store that adds a name or across
// RestoreState.
TkvFilterValueRec* TkvContextFilter::Find(const String& Name) {
  for (TkvFilterValueRec& R : FValues)
    if (SameText(R.Name, Name)) return &R;
  return nullptr;
}

// Replacing a value also replaces its kind, but the record keeps its first spelling and position.
// Storing "Alpha" and then "ALPHA" leaves one record named "Alpha", and that spelling is what
// MoveValuesToShader passes on.
void TkvContextFilter::Store(const String& Name, TkvFilterValue Value) {
  if (TkvFilterValueRec* R = Find(Name))
    R->Value = std::move(Value);
  else
    FValues.push_back({Name, std::move(Value)});
}

void TkvContextFilter::SetFilterValuesAsTexture(const String& Index, const Ref<IkvTexture>& Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvTexture, Value});
}
void TkvContextFilter::SetFilterValuesAsInterface(const String& Index, const Ref<IInterface>& Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvInterface, Value});
}
void TkvContextFilter::SetFilterValuesAsPoint(const String& Index, const TPoint& Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvPoint, Value});
}
void TkvContextFilter::SetFilterValuesAsPointF(const String& Index, const TPointF& Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvPointF, Value});
}
void TkvContextFilter::SetFilterValuesAsFloat(const String& Index, float Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvSingle, Value});
}
void TkvContextFilter::SetFilterValuesAsBoolean(const String& Index, bool Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvBoolean, Value});
}
void TkvContextFilter::SetFilterValuesAsColor(const String& Index, TAlphaColor Value) {
  TkvFilterValue V{TkvFilterValue::fvColor, {}};
  // The index counts the variant's alternatives from monostate at 0: integer 1, float 2, boolean
  // 3, colour 4. Adding an alternative before the colour means changing every <4> in this file.
  V.Data.emplace<4>(Value);
  Store(Index, std::move(V));
}
void TkvContextFilter::SetFilterValuesAsInteger(const String& Index, int32_t Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvInteger, Value});
}
void TkvContextFilter::SetFilterValuesAsMatrix(const String& Index, const TMatrix3D& Value) {
  Store(Index, TkvFilterValue{TkvFilterValue::fvMatrix, Value});
}

Ref<IkvTexture> TkvContextFilter::GetFilterValuesAsTexture(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return nullptr;
  if (R->Value.Kind == TkvFilterValue::fvTexture) return std::get<Ref<IkvTexture>>(R->Value.Data);
  if (R->Value.Kind == TkvFilterValue::fvInterface) {
    const Ref<IInterface>& I = std::get<Ref<IInterface>>(R->Value.Data);
    // An interface value that is empty, for example after ReleaseTextures, reads as no texture.
    // One that holds an object which is not a texture raises EInvalidCast below.
    if (!I) return nullptr;
    if (Ref<IkvTexture> T = Supports<IkvTexture>(I)) return T;
  }
  throw EInvalidCast(kInvalidCast);
}

Ref<IInterface> TkvContextFilter::GetFilterValuesAsInterface(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return nullptr;
  if (R->Value.Kind == TkvFilterValue::fvInterface) return std::get<Ref<IInterface>>(R->Value.Data);
  if (R->Value.Kind == TkvFilterValue::fvTexture)
    return Ref<IInterface>(std::get<Ref<IkvTexture>>(R->Value.Data).get());
  throw EInvalidCast(kInvalidCast);
}

TPoint TkvContextFilter::GetFilterValuesAsPoint(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return TPoint();
  if (R->Value.Kind != TkvFilterValue::fvPoint) throw EInvalidCast(kInvalidCast);
  return std::get<TPoint>(R->Value.Data);
}

TPointF TkvContextFilter::GetFilterValuesAsPointF(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return TPointF();
  if (R->Value.Kind != TkvFilterValue::fvPointF) throw EInvalidCast(kInvalidCast);
  return std::get<TPointF>(R->Value.Data);
}

float TkvContextFilter::GetFilterValuesAsFloat(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return 0;
  if (R->Value.Kind == TkvFilterValue::fvSingle) return std::get<float>(R->Value.Data);
  // Large integers lose precision here: 16777217 reads as 16777216. The reverse is not offered, so
  // reading a float value as an integer raises.
  if (R->Value.Kind == TkvFilterValue::fvInteger) return float(std::get<int32_t>(R->Value.Data));
  throw EInvalidCast(kInvalidCast);
}

bool TkvContextFilter::GetFilterValuesAsBoolean(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return false;
  if (R->Value.Kind != TkvFilterValue::fvBoolean) throw EInvalidCast(kInvalidCast);
  return std::get<bool>(R->Value.Data);
}

TAlphaColor TkvContextFilter::GetFilterValuesAsColor(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return 0;
  if (R->Value.Kind == TkvFilterValue::fvColor) return std::get<4>(R->Value.Data);
  // Integer and colour convert by wrapping, so a stored -1 reads as colour 0xFFFFFFFF, and that
  // colour reads back as the integer -1.
  if (R->Value.Kind == TkvFilterValue::fvInteger) return TAlphaColor(std::get<int32_t>(R->Value.Data));
  throw EInvalidCast(kInvalidCast);
}

int32_t TkvContextFilter::GetFilterValuesAsInteger(const String& Index) {
  const TkvFilterValueRec* R = Find(Index);
  if (!R) return 0;
  if (R->Value.Kind == TkvFilterValue::fvInteger) return std::get<int32_t>(R->Value.Data);
  if (R->Value.Kind == TkvFilterValue::fvColor) return int32_t(std::get<4>(R->Value.Data));
  throw EInvalidCast(kInvalidCast);
}

// The records stay, so GetValueExists still answers true and the texture getter returns none. The
// data is reset to an empty interface reference, not to monostate, because the kind stays
// fvInterface and std::get would otherwise throw. Values of kind fvTexture keep their reference.
void TkvContextFilter::ReleaseTextures() {
  for (TkvFilterValueRec& R : FValues)
    if (R.Value.Kind == TkvFilterValue::fvInterface) R.Value.Data = Ref<IInterface>();
}

// The caller owns the result until it gives it to RestoreState. References are copied, not the
// objects behind them, and neither the shaders nor the running pass are part of the state.
TkvFilterState* TkvContextFilter::SaveState() {
  auto* State = new TkvFilterState;
  State->Values = FValues;
  return State;
}

// Names added since SaveState disappear, as the whole list is replaced. The state is used up: it
// is deleted and the caller's pointer cleared, so a second call with the same variable does
// nothing.
void TkvContextFilter::RestoreState(TkvFilterState*& State) {
  if (!State) return;
  FValues = State->Values;
  delete State;
  State = nullptr;
}

// ---------------------------------------------------------------------------
// Passes and shader variables
// ---------------------------------------------------------------------------

bool TkvContextFilter::ContextValid() { return FContext && FContext->GetValid(); }

// A shader filter has one shader per pass, so an index outside the list gives none. An effect
// filter answers every index except -1 with its first shader, provided that one is of type
// stEffect.
Ref<IkvContextShader> TkvContextFilter::GetShaderOfPass(int32_t Index) {
  if (Index == -1) return nullptr;
  if (GetFilterTypeLow() == ftShader) {
    if (Index >= 0 && size_t(Index) < FShaders.size()) return FShaders[size_t(Index)];
    return nullptr;
  }
  if (!FShaders.empty() && FShaders[0] && FShaders[0]->GetShaderType() == stEffect) return FShaders[0];
  return nullptr;
}

bool TkvContextFilter::BeginPass(int32_t APass) {
  Pass = -1;
  if (!GetShaderOfPass(APass) || !ContextValid()) return false;
  // Set before the context is called, because GetPixelShader and UpdateFilterVariables both go by
  // Pass. It returns to -1 if the context refuses, which turns a following EndPass into a no-op.
  Pass = APass;
  const bool Ok = FContext->BeginFilterPass(Ref<IkvContextFilter>(this), APass);
  if (!Ok) Pass = -1;
  return Ok;
}

void TkvContextFilter::EndPass() {
  if (!ContextValid() || Pass == -1) return;
  FContext->EndFilterPass();
  Pass = -1;
}

void TkvContextFilter::UpdateFilterVariables() {
  if (Pass != -1) ApplyPassVariables(Pass);
}

// The same matrix goes out under both names, since the default vertex shader reads MVPMatrix and
// kWorldViewProjVertexGLSL reads WorldViewProj. It is computed at the time of the call, so a later
// change to the dimensions needs another UpdateFilterVariables. Without dimensions, positions pass
// through unchanged.
void TkvContextFilter::ApplyPassVariables(int32_t) {
  if (!ContextValid()) return;
  Ref<IkvContextDims> Dims = FContext->GetDims();
  const TMatrix3D M = Dims ? Dims->GetWorldViewProj() : TMatrix3D::Identity();
  SetShaderMatrix(TContextShaderKind::VertexShader, u"MVPMatrix", M);
  SetShaderMatrix(TContextShaderKind::VertexShader, u"WorldViewProj", M);
}

// The base ApplyPassVariables sends only the matrices, so a filter that wants its values in the
// pixel shader has to call this as well. Kind and the alternative held in Data must agree, or
// std::get throws.
void TkvContextFilter::MoveValuesToShader() {
  constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;
  for (const TkvFilterValueRec& R : FValues) {
    const auto& D = R.Value.Data;
    switch (R.Value.Kind) {
      case TkvFilterValue::fvInteger: SetShaderInteger(PS, R.Name, std::get<int32_t>(D)); break;
      case TkvFilterValue::fvSingle: SetShaderFloat(PS, R.Name, std::get<float>(D)); break;
      case TkvFilterValue::fvBoolean: SetShaderBoolean(PS, R.Name, std::get<bool>(D)); break;
      case TkvFilterValue::fvColor: SetShaderColor(PS, R.Name, std::get<4>(D)); break;
      case TkvFilterValue::fvMatrix: SetShaderMatrix(PS, R.Name, std::get<TMatrix3D>(D)); break;
      case TkvFilterValue::fvInterface:
        // Unlike the texture getter, an interface that is not a texture raises nothing here; the
        // variable is set to an empty texture.
        SetShaderTexture(PS, R.Name, Supports<IkvTexture>(std::get<Ref<IInterface>>(D)));
        break;
      case TkvFilterValue::fvPoint: SetShaderPoint(PS, R.Name, std::get<TPoint>(D)); break;
      case TkvFilterValue::fvPointF: SetShaderPointF(PS, R.Name, std::get<TPointF>(D)); break;
      case TkvFilterValue::fvNone:
      case TkvFilterValue::fvTexture: break;  // texture-typed values are bound by their filter, not moved
    }
  }
}

// In this and the following setters the static type of Value selects the SetShaderVariable
// overload, so changing a parameter type can change how the variable is sent.
void TkvContextFilter::SetShaderInteger(TContextShaderKind Kind, const String& Name, int32_t Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderFloat(TContextShaderKind Kind, const String& Name, float Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderBoolean(TContextShaderKind Kind, const String& Name, bool Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderColor(TContextShaderKind Kind, const String& Name, TAlphaColor Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderMatrix(TContextShaderKind Kind, const String& Name, const TMatrix3D& Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderTexture(TContextShaderKind Kind, const String& Name, const Ref<IkvTexture>& Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderPoint(TContextShaderKind Kind, const String& Name, const TPoint& Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}
void TkvContextFilter::SetShaderPointF(TContextShaderKind Kind, const String& Name, const TPointF& Value) {
  if (ContextValid()) FContext->SetShaderVariable(Kind, Name, Value);
}

// Only builds the shader; InitShaders initialises it, so this has to run first. The declared
// variable name must match the uniform in the GLSL text and the name ApplyPassVariables sets.
void TkvContextFilter::CreateDefaultVertexShader() {
  std::vector<TContextShaderVariable> Vars{{u"MVPMatrix", TContextShaderVariableKind::Matrix, 0, 64}};
  FVertexShader = Ref<IkvContextShader>(new TkvContextShaderShader(
      TContextShaderKind::VertexShader,
      {TContextShaderSource(TContextShaderArch::GLSL, Bytes(kDefaultVertexShader), std::move(Vars))}));
}

std::vector<Ref<IkvContextShader>> TkvContextFilter::ShadersToInit() {
  if (GetFilterTypeLow() == ftShader) {
    // The pass count is clamped at both ends: with three shaders, a count of 2 takes the first
    // two, 5 takes all three and -1 takes none.
    const size_t N = std::min(FShaders.size(), size_t(std::max(FPassCount, 0)));
    return std::vector<Ref<IkvContextShader>>(FShaders.begin(), FShaders.begin() + std::ptrdiff_t(N));
  }
  return FShaders;
}

// The extern declaration in the header gives this const array external linkage; without it the
// name would be local to this file. A pixel stage linked with it must name its inputs v_Color0 and
// v_TexCoord0.
const char kWorldViewProjVertexGLSL[] =
    "#version 330 core\n"
    "uniform mat4 WorldViewProj;\n"
    "layout(location = 0) in vec3 a_Position;\n"
    "layout(location = 1) in vec4 a_Color0;\n"
    "layout(location = 2) in vec2 a_TexCoord0;\n"
    "out vec4 v_Color0;\n"
    "out vec2 v_TexCoord0;\n"
    "void main() {\n"
    "  gl_Position = WorldViewProj * vec4(a_Position, 1.0);\n"
    "  v_Color0 = a_Color0;\n"
    "  v_TexCoord0 = a_TexCoord0;\n"
    "}\n";

bool TkvContextFilter::InitSinglePass(IkvContext* Context, const std::vector<uint8_t>& PixelEffect) {
  FPassCount = 1;
  CreateDefaultVertexShader();
  // Made as a TkvContextShader, whose type is stEffect, because GetShaderOfPass accepts only that
  // type for an effect filter. The shader is appended, so this expects an empty list: after a
  // second call the first shader would still be the one used.
  FShaders.push_back(Ref<IkvContextShader>(new TkvContextShader(
      TContextShaderKind::PixelShader, {TContextShaderSource(TContextShaderArch::GLSL, PixelEffect)})));
  return Context && InitShaders(Context);
}

// Context must not be null; InitSinglePass checks that before calling. The first failure stops the
// loop, and shaders already initialised stay so until the destructor finalises them.
bool TkvContextFilter::InitShaders(IkvContext* Context) {
  if (FPassCount <= 0) return false;
  FContext = Context;
  if (FVertexShader && !FContext->InitShader(FVertexShader)) return false;
  for (const Ref<IkvContextShader>& S : ShadersToInit())
    if (!FContext->InitShader(S)) return false;
  return true;
}
