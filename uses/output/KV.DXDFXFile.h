// Compiled shader transitions. A transition source (".hlsl") is an HLSL effect carrying its
// description as JSON inside a "/** SHADERDATA" comment; it compiles through the GPU back
// end's effect compiler into our compiled-effect container, kept with the description in a
// ".hlsl.dfx" file, an SQLite database of three tables (info, info_property_group,
// info_property; format version 2). TkvDXDFXFile loads such a file onto a rendering context
// as a one-pass filter (TkvTransitionFilter) and draws the blend of two frames with it.
//
// Texture stage 0 holds the incoming frame, stage 1 the outgoing one. The effect receives
// "kvProgressF", "kvProgressRevF", "kvResolutionF2", "kvPixelSizeF2" and one variable per
// input under the input's "fieldname".
#pragma once

#include <cstdint>
#include <memory>

#include "KV.ContextFilter.h"
#include "KV.DXBase.h"
#include "KV.PropertySet.h"

class TkvSQLBase;
class TMemoryStream;

// The format version of the compiled files written now.
inline constexpr int32_t kvDFXVersion = 2;

// A filter of one pass: the default vertex shader and the transition's effect, its
// textures "texture0" and "texture1" from the filter's texture values of those names, its
// other values moved into the effect's variables of the same names.
class TkvTransitionFilter : public TkvContextFilter {
 public:
  // None when the context cannot initialise the shaders.
  static Ref<IkvContextFilter> Create(IkvContext* Context, const Ref<IkvContextShader>& Shader);

 protected:
  void ApplyPassVariables(int32_t APass) override;
};

class TkvDXDFXFile : public TkvDXBaseTransition {
 public:
  // FileName: the full path of the compiled file. Nothing is loaded yet.
  explicit TkvDXDFXFile(const String& FileName);
  ~TkvDXDFXFile() override;

  const String& FileName() const noexcept { return FFileName; }
  // None until an Init succeeded.
  const Ref<IkvContextFilter>& Filter() const noexcept { return FFilter; }

  // dtFloat2: Float2 of 8 bytes; dtMatrix: Matrix of 64; any other code Float of 4.
  static void FieldTypeToShaderVariableKind(int64_t Value, TContextShaderVariableKind& aKind, int32_t& aSize);
  // The header of the file's info row (version, uid, title, modified_date) and, unless
  // HeaderOnly, its stored groups (properties, inputs.NN, ...); none without a row.
  // Raises what the database raises.
  static std::unique_ptr<TkvPropertySet> CreatePropertySetFromDFXDB(TkvSQLBase& DB, bool HeaderOnly);
  // The same read from a file: none when it does not exist. Raises when it is no database.
  static std::unique_ptr<TkvPropertySet> CreatePropertySetFromDFXFile(const String& FileName, bool HeaderOnly);

 protected:
  // Loads the effect: kvE_UNEXPECTED when the file has no row, its blob is no compiled
  // effect of ours, or the shader or filter cannot be made (any error is swallowed).
  int32_t DoInit(const Ref<IkvContext>& Context, int32_t Width, int32_t Height) override;
  void DoStep(float Percent, float PercentLow, const Ref<IkvTexture>& SrcTexture,
              const Ref<IkvTexture>& DstTexture) override;
  void DoSetValues(TkvPropertySet* ValuesPropertySet) override;

 private:
  String FFileName;
  Ref<IkvContextFilter> FFilter;
};

// The three tables of a compiled file, made by one batch.
void CreateDFXTables(TkvSQLBase& DB);

// Compiles the effect source FileName: the compiled-effect container as a new stream, or
// none. Messages gets the compiler's log, or "No compiler." when the source cannot be read
// at all. There is no include handler: an "#include" fails.
std::unique_ptr<TMemoryStream> CompileEffectFile(const String& FileName, String& Messages);

// Writes Text as the plain text file FileName + ".error.txt", replacing it.
void WriteErrorFile(const String& FileName, const String& Text);

// The description of the transition source FileName: none when the file does not exist; an
// empty set (and "Problem with JSON SHADERDATA" in FileName + ".error.txt") when no JSON
// object could be read from it. Member names are lower-cased by ICU's root rules, so the
// user's locale plays no part.
std::unique_ptr<TkvPropertySet> CreatePropertySetFromFXFile(const String& FileName);

// The lower case of a description's member name (ICU root rules).
String TransitionMemberNameLower(const String& Name);
