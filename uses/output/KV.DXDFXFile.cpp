/*
 * Turns the JSON description inside an HLSL transition source into a property set, compiles the
 * source into an effect blob, creates the tables for both, and plays such a database as a
 * transition. CreatePropertySetFromFXFile cuts out, parses and converts the description, and
 * AddFieldTypes adds the type codes that DoInit looks for in the stored inputs. DoInit builds
 * FFilter from the blob and those inputs, DoSetValues fills the filter's values and DoStep draws
 * with it. Init has to succeed first: without FFilter the other two return at once.
 */
#include "KV.DXDFXFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GPU.EffectCompiler.h"
#include "GPU.EffectContainer.h"
#include "KV.ContextVertex.h"
#include "KV.ICU.h"
#include "KV.PropertySet.DB.h"
#include "KV.SQLiteDB.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.RegularExpressions.h"

namespace {

constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;

// The two markers, each counted only outside quoted text: the rest of the line after it
// holds an even number of quote characters, single and double quotes together.
const char16_t kEvenQuotesAfter[] = u"(?=(?:[^\"']*+[\"'][^\"']*+[\"'])*+[^\"']*+$)";

bool LineHasMarker(TRegExScanner& Scanner, const String& Line) {
  Scanner.Start(Line.data(), Line.size());
  return Scanner.Next();
}

// The text of a JSON value: a string's content, a number as the parser writes it, "true",
// "false", "null"; an object (or, at this level, an array) gives no text.
String JSONText(const nlohmann::ordered_json& V) {
  if (V.is_string()) return UTF8ToUTF16(V.get_ref<const std::string&>());
  if (V.is_object() || V.is_array()) return String();
  return UTF8ToUTF16(V.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The elements' texts joined with ", ".
String JoinedTexts(const nlohmann::ordered_json& Array) {
  // A nested array or object leaves an empty piece: [1, [2], 3] gives "1, , 3".
  String R;
  bool First = true;
  for (const auto& E : Array) {
    if (!First) R += u", ";
    First = false;
    R += JSONText(E);
  }
  return R;
}

String MemberName(const std::string& Key) { return TransitionMemberNameLower(UTF8ToUTF16(Key)); }

// The nested set Name of Set, made when missing; a value of that name that is none takes
// its place (a description may name a member like a group).
TkvPropertySet* GroupOf(TkvPropertySet& Set, const String& Name) {
  if (TkvPropertyValue* V = Set.Field(Name); V != nullptr && V->FieldType() != dtPropSet) Set.Remove(Name);
  return Set.Field(Name, true, dtPropSet)->GetPropSet();
}

// A text entry; one of a name that holds a group replaces it.
void SetText(TkvPropertySet& Set, const String& Name, const String& Text) {
  if (TkvPropertyValue* V = Set.Field(Name); V != nullptr && V->FieldType() != dtStr) Set.Remove(Name);
  Set.SetPropertyValue(Name, dtStr, Variant(Text));
}

// Converts the description object into Set; false when it holds an array of objects with
// a later element that is no object.
bool ConvertDescription(const nlohmann::ordered_json& Root, TkvPropertySet& Set) {
  // Members take three routes: uid and title stay at the top level, arrays become one text or
  // numbered groups, and the rest goes into the group "properties". Names are lower-cased first,
  // so "Title" and "title" share one entry and the later one wins.
  for (const auto& [Key, Value] : Root.items()) {
    const String Name = MemberName(Key);
    if (Name == u"uid" || Name == u"title") {
      SetText(Set, Name, JSONText(Value));
    } else if (Value.is_array()) {
      // The first element alone picks the form. An array that is empty or starts with a plain
      // value becomes one text; an object further along in it adds an empty piece.
      if (Value.empty() || !Value.front().is_object()) {
        SetText(Set, Name, JoinedTexts(Value));
        continue;
      }
      int32_t N = 0;
      for (const auto& Element : Value) {
        if (!Element.is_object()) return false;
        // The first element of "inputs" goes to "inputs.00", the second to "inputs.01". An element
        // without members still gets its group, which keeps the numbering free of gaps for the
        // loops that stop at the first missing number.
        TkvPropertySet* Group = GroupOf(Set, Format(u"%s.%0.2d", {Name, N++}));
        for (const auto& [ElementKey, ElementValue] : Element.items())
          SetText(*Group, MemberName(ElementKey),
                  ElementValue.is_array() ? JoinedTexts(ElementValue) : JSONText(ElementValue));
      }
    } else {
      SetText(*GroupOf(Set, u"properties"), Name, JSONText(Value));
    }
  }
  return true;
}

TkvPropertySet* NestedSet(TkvPropertySet& Set, const String& Name) {
  TkvPropertyValue* V = Set.Field(Name);
  return V != nullptr && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// The field-type code of an input's "type"; -1 for a type without one.
int32_t FieldTypeOfInputType(const String& Type) {
  const String T = TransitionMemberNameLower(Type);
  if (T == u"int") return dtInt;
  if (T == u"bool") return dtBoolean;
  if (T == u"float") return dtNumeric;
  if (T == u"float2") return dtFloat2;
  return -1;
}

// Stores beside an input's type text the numeric code that DoInit turns into a shader variable. A
// type outside the four known ones gets no code here, and DoInit passes over an input that has
// none.
void AddFieldTypes(TkvPropertySet& Set) {
  for (int32_t N = 0;; ++N) {
    TkvPropertySet* Input = NestedSet(Set, Format(u"inputs.%0.2d", {N}));
    if (Input == nullptr) break;
    if (!Input->Contains(u"fieldname") || !Input->Contains(u"type")) continue;
    const int32_t Type = FieldTypeOfInputType(VarToStr(Input->GetPropertyValue(u"type", Variant())));
    if (Type >= 0) Input->SetPropertyValue(u"fieldtype", dtInt, Variant(Type));
  }
}

bool ReadFileBytes(const String& FileName, std::string& Bytes) {
  std::ifstream In(UTF16ToUTF8(FileName), std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

}  // namespace

// ---------------------------------------------------------------------------
// Member names and descriptions
// ---------------------------------------------------------------------------

String TransitionMemberNameLower(const String& Name) {
  if (!Name.empty() && ICULoaded() && ICU::u_strToLower) {
    // "" names ICU's root locale (a null locale would be the user's default one).
    String Out(Name.size() + 8, u'\0');
    ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
    int32_t N = ICU::u_strToLower(Out.data(), int32_t(Out.size()), Name.data(), int32_t(Name.size()), "", &Err);
    // On overflow ICU returns the length it needs, so the second call gets a buffer of just that
    // size. Lower-casing can lengthen a text, hence the 8 spare characters: a name of 10 starts
    // with room for 18.
    if (Err == ICU::U_BUFFER_OVERFLOW_ERROR && N > 0) {
      Out.assign(size_t(N), u'\0');
      // ICU functions do nothing when handed an error code that already holds a failure, so the
      // second call needs a fresh one.
      Err = ICU::U_ZERO_ERROR;
      N = ICU::u_strToLower(Out.data(), int32_t(Out.size()), Name.data(), int32_t(Name.size()), "", &Err);
    }
    if (ICUSuccess(Err) && N >= 0 && size_t(N) <= Out.size()) {
      Out.resize(size_t(N));
      return Out;
    }
  }
  // Without ICU the ASCII letters are folded: the names the system reads are ASCII.
  String R = Name;
  for (char16_t& C : R)
    if (C >= u'A' && C <= u'Z') C = char16_t(C - u'A' + u'a');
  return R;
}

// A missing file gives null, while a file whose description cannot be collected, parsed or
// converted gives an empty set, so a caller can tell the two apart.
std::unique_ptr<TkvPropertySet> CreatePropertySetFromFXFile(const String& FileName) {
  if (!FileExists(FileName)) return nullptr;
  auto Set = std::make_unique<TkvPropertySet>();
  TStringList Lines;
  try {
    Lines.LoadFromFile(FileName);
  } catch (const Exception&) {
    Lines.Clear();
  }
  TRegExScanner Start(String(u"(?i)/\\*\\* SHADERDATA") + kEvenQuotesAfter);
  // An end marker inside a JSON string does not close the block: with just the string's closing
  // quote behind it the count is 1, which is odd, and the line is kept as description. With no
  // quote behind it the count is 0, and it matches.
  TRegExScanner End(String(u"\\*/") + kEvenQuotesAfter);
  String Text;
  int32_t I = 0;
  while (I < Lines.Count() && !LineHasMarker(Start, Lines.Strings(I))) ++I;
  for (++I; I < Lines.Count(); ++I) {
    const String Line = Lines.Strings(I);
    if (LineHasMarker(End, Line)) break;
    Text += Line;
  }
  Text = Trim(Text);
  nlohmann::ordered_json Root;
  // With exceptions off, a syntax error gives a discarded value, which is no object and so fails
  // the test below.
  if (!Text.empty()) Root = nlohmann::ordered_json::parse(UTF16ToUTF8(Text), nullptr, /*allow_exceptions=*/false);
  if (Text.empty() || !Root.is_object() || !ConvertDescription(Root, *Set)) {
    WriteErrorFile(FileName, u"Problem with JSON SHADERDATA");
    // ConvertDescription may have filled part of Set before it failed.
    Set->Clear();
    return Set;
  }
  AddFieldTypes(*Set);
  return Set;
}

// ---------------------------------------------------------------------------
// Compiling
// ---------------------------------------------------------------------------

std::unique_ptr<TMemoryStream> CompileEffectFile(const String& FileName, String& Messages) {
  // The log lands in Messages on success as well, so a text there does not mean failure; the null
  // result does.
  Messages.clear();
  std::string Source;
  if (!ReadFileBytes(FileName, Source)) {
    Messages = u"No compiler.";
    return nullptr;
  }
  // The compiler reads UTF-8 text: a byte-order mark is no part of it.
  if (Source.size() >= 3 && Source.compare(0, 3, "\xEF\xBB\xBF") == 0) Source.erase(0, 3);
  TGpuEffect Effect;
  std::string Log;
  // From outside the program: compiled in a child, where a compiler fault ends only the child.
  const bool Ok = CompileHLSLEffectInChild(Source, Effect, Log);
  Messages = UTF8ToUTF16(Log);
  if (!Ok) return nullptr;
  const std::vector<uint8_t> Blob = WriteGpuEffect(Effect);
  auto Stream = std::make_unique<TMemoryStream>();
  if (!Blob.empty()) Stream->WriteBuffer(Blob.data(), int64_t(Blob.size()));
  Stream->SetPosition(0);
  return Stream;
}

void WriteErrorFile(const String& FileName, const String& Text) {
  const std::string Path = UTF16ToUTF8(FileName + u".error.txt");
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  const std::string Bytes = UTF16ToUTF8(Text);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

// Needs a database without these tables, since a plain CREATE TABLE fails on an existing name.
// group_id leads from a property to its group and link_id from there to the info row, so deleting
// that row takes both with it where the connection enforces foreign keys.
void CreateDFXTables(TkvSQLBase& DB) {
  DB.ExecSQL(
      u"CREATE TABLE info (\"rowid\" integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, version integer, uid text, "
      u"title text, data blob, modified_date datetime);"
      u"CREATE TABLE info_property_group (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, link_id integer, "
      u"group_name text, FOREIGN KEY (link_id) REFERENCES info (\"rowid\") ON DELETE CASCADE ON UPDATE CASCADE);"
      u"CREATE TABLE info_property (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, group_id integer, "
      u"value_type byte, \"key\" text, value text, FOREIGN KEY (group_id) REFERENCES info_property_group "
      u"(\"rowid\") ON DELETE CASCADE ON UPDATE CASCADE);");
}

// ---------------------------------------------------------------------------
// TkvTransitionFilter
// ---------------------------------------------------------------------------

Ref<IkvContextFilter> TkvTransitionFilter::Create(IkvContext* Context, const Ref<IkvContextShader>& Shader) {
  // InitShaders runs last, once the pass count and the shaders are in place. The count of 1
  // matches the single BeginPass(0) in DoStep.
  if (Context == nullptr || !Shader) return nullptr;
  Ref<TkvTransitionFilter> F(new TkvTransitionFilter);
  F->CreateDefaultVertexShader();
  F->FPassCount = 1;
  F->FShaders.push_back(Shader);
  if (!F->InitShaders(Context)) return nullptr;
  return Ref<IkvContextFilter>(F.get());
}

void TkvTransitionFilter::ApplyPassVariables(int32_t APass) {
  SetShaderTexture(PS, u"texture0", GetFilterValuesAsTexture(u"texture0"));
  SetShaderTexture(PS, u"texture1", GetFilterValuesAsTexture(u"texture1"));
  TkvContextFilter::ApplyPassVariables(APass);
  MoveValuesToShader();
}

// ---------------------------------------------------------------------------
// TkvDXDFXFile
// ---------------------------------------------------------------------------

TkvDXDFXFile::TkvDXDFXFile(const String& FileName) : FFileName(FileName) {}

TkvDXDFXFile::~TkvDXDFXFile() { FFilter = nullptr; }

// Integer and boolean inputs end in the last branch too, so they are declared to the shader as one
// 4-byte float. Float2 is 2 x 4 = 8 bytes, Matrix 16 x 4 = 64.
void TkvDXDFXFile::FieldTypeToShaderVariableKind(int64_t Value, TContextShaderVariableKind& aKind, int32_t& aSize) {
  if (Value == dtFloat2) {
    aKind = TContextShaderVariableKind::Float2;
    aSize = 8;
  } else if (Value == dtMatrix) {
    aKind = TContextShaderVariableKind::Matrix;
    aSize = 64;
  } else {
    aKind = TContextShaderVariableKind::Float;
    aSize = 4;
  }
}

// Reads a single info row. Its rowid does not go into the set but is needed to find the groups
// linked to it.
std::unique_ptr<TkvPropertySet> TkvDXDFXFile::CreatePropertySetFromDFXDB(TkvSQLBase& DB, bool HeaderOnly) {
  std::unique_ptr<TkvDataSet> T =
      DB.ExecSQLResultTable(u"SELECT rowid, version, uid, title, modified_date FROM info LIMIT 1");
  if (!T || T->RecordCount() == 0) return nullptr;
  T->First();
  auto Set = std::make_unique<TkvPropertySet>();
  const int64_t RowID = T->FieldByName(u"rowid")->AsInt64();
  Set->SetPropertyValue(u"version", dtInt, Variant(T->FieldByName(u"version")->AsInteger()));
  Set->SetPropertyValue(u"uid", dtStr, Variant(T->FieldByName(u"uid")->AsString()));
  Set->SetPropertyValue(u"title", dtStr, Variant(T->FieldByName(u"title")->AsString()));
  Set->SetPropertyValue(u"modified_date", dtDateTime,
                        Variant::FromDateTime(T->FieldByName(u"modified_date")->AsDateTime()));
  if (!HeaderOnly) LoadPropertyGroups(DB, u"info_property_group", u"info_property", RowID, *Set, true);
  return Set;
}

std::unique_ptr<TkvPropertySet> TkvDXDFXFile::CreatePropertySetFromDFXFile(const String& FileName, bool HeaderOnly) {
  if (!FileExists(FileName)) return nullptr;
  TkvSQLiteDB DB(FileName, true, String(), true);
  return CreatePropertySetFromDFXDB(DB, HeaderOnly);
}

int32_t TkvDXDFXFile::DoInit(const Ref<IkvContext>& Context, int32_t Width, int32_t Height) {
  // Context and size are stored even when loading fails later. The filter is dropped at once, so a
  // failed reload leaves none rather than the previous effect.
  int32_t Result = TkvDXBaseTransition::DoInit(Context, Width, Height);
  FFilter = nullptr;
  try {
    if (!FileExists(FFileName)) return kvE_UNEXPECTED;
    TkvSQLiteDB DB(FFileName, true, String(), true);
    std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(u"SELECT data FROM info LIMIT 1");
    if (!T || T->RecordCount() == 0) return kvE_UNEXPECTED;
    T->First();
    TkvField* Data = T->FieldByName(u"data");
    // Blob is a plain pointer got from T's field, so T has to stay alive until the source has been
    // read from it.
    TMemoryStream* Blob = Data != nullptr && Data->FieldType() == dtBlob ? Data->GetBlobStream() : nullptr;
    // Only our container: a blob of another compiler would be taken for effect text.
    if (Blob == nullptr || !IsGpuEffect(static_cast<const uint8_t*>(Blob->Memory()), size_t(Blob->Size())))
      return kvE_UNEXPECTED;
    TContextShaderSource Source = TkvContextShader::ShaderSourceFromStream(TContextShaderArch::GLSL, *Blob);
    std::unique_ptr<TkvPropertySet> Description = CreatePropertySetFromDFXDB(DB, false);
    if (Description) {
      // Declares the inputs as shader variables in the order of their numbers, ending at the first
      // number without a group; an incomplete input is skipped without ending the loop.
      for (int32_t N = 0;; ++N) {
        TkvPropertySet* Input = NestedSet(*Description, Format(u"inputs.%0.2d", {N}));
        if (Input == nullptr) break;
        if (!Input->Contains(u"fieldname") || !Input->Contains(u"fieldtype")) continue;
        TContextShaderVariable V;
        V.Name = VarToStr(Input->GetPropertyValue(u"fieldname", Variant()));
        // A code that cannot be read as a number stays -1, which is declared as a Float of 4
        // bytes.
        int64_t Type = -1;
        try {
          Type = Input->GetPropertyValue(u"fieldtype", Variant()).AsInt64();
        } catch (const Exception&) {
        }
        FieldTypeToShaderVariableKind(Type, V.Kind, V.Size);
        // The place the variable is about to take: if the source already lists 2 variables, the
        // first input gets 2 and the next 3.
        V.Index = int32_t(Source.Variables.size());
        Source.Variables.push_back(std::move(V));
      }
    }
    Ref<IkvContextShader> Shader(new TkvContextShader(PS, {std::move(Source)}));
    FFilter = TkvTransitionFilter::Create(Context.get(), Shader);
  } catch (const std::exception&) {
    FFilter = nullptr;
  }
  if (!FFilter) Result = kvE_UNEXPECTED;
  return Result;
}

// Has to be called again after each Init, since DoInit makes a new filter. The two size values are
// set only here, so even an empty set has an effect, unlike null.
void TkvDXDFXFile::DoSetValues(TkvPropertySet* ValuesPropertySet) {
  if (ValuesPropertySet == nullptr || !FFilter) return;
  FFilter->SetFilterValuesAsPointF(u"kvResolutionF2", TPointF(float(FWidth), float(FHeight)));
  // One pixel as a fraction of the picture: 1920 x 1080 gives about 0.00052 and 0.00093. A size of
  // 0 gives 0 instead of a division by zero.
  const double W = FWidth != 0 ? 1.0 / double(FWidth) : 0.0;
  const double H = FHeight != 0 ? 1.0 / double(FHeight) : 0.0;
  FFilter->SetFilterValuesAsPointF(u"kvPixelSizeF2", TPointF(float(W), float(H)));
  for (const auto& [Name, Value] : ValuesPropertySet->Dictionary()) {
    // The try stands inside the loop, so the values after one that cannot be converted are still
    // set.
    try {
      switch (Value->FieldType()) {
        case dtInt: FFilter->SetFilterValuesAsInteger(Name, Value->AsInteger()); break;
        case dtNumeric: FFilter->SetFilterValuesAsFloat(Name, float(Value->AsDouble())); break;
        case dtBoolean: FFilter->SetFilterValuesAsBoolean(Name, Value->AsBoolean()); break;
        default: break;
      }
    } catch (const Exception&) {
      // A value without a number's text (from a slide of elsewhere) sets nothing.
    }
  }
}

void TkvDXDFXFile::DoStep(float Percent, float PercentLow, const Ref<IkvTexture>& SrcTexture,
                          const Ref<IkvTexture>& DstTexture) {
  if (!FFilter || !FContext) return;
  // PercentLow is passed on as given; nothing here derives it from Percent. Both go in before the
  // pass begins.
  FFilter->SetFilterValuesAsFloat(u"kvProgressF", Percent);
  FFilter->SetFilterValuesAsFloat(u"kvProgressRevF", PercentLow);
  // The stages run against the parameter order; swapping them would exchange the incoming and
  // outgoing frame for the effect.
  FContext->SetTexture(0, DstTexture);
  FContext->SetTexture(1, SrcTexture);
  if (FFilter->BeginPass(0)) {
    const TkvVectorRectF R =
        FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, float(FWidth), float(FHeight)));
    std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::Create3D(R);
    FContext->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
    FFilter->EndPass();
  }
  // Done even when BeginPass refused, so the context does not keep the two frames bound. Earlier
  // bindings of these stages are not restored.
  FContext->SetTexture(0, nullptr);
  FContext->SetTexture(1, nullptr);
}
