#include "KV.DXDFXFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "GPU.EffectContainer.h"
#include "KV.Bitmap.h"
#include "KV.ICU.h"
#include "KV.PropertySet.DB.h"
#include "KV.SQLiteDB.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "TestRoot.h"
#include "TestXvfb.h"

namespace {

using dx9test::FillTexture;
using dx9test::ReadTexture;
using gputest::PixelNear;

// A blend of the outgoing frame (stage 1) into the incoming one (stage 0).
const char kBlendEffect[] = R"(
float kvProgressF;
float kvProgressRevF;
texture texture0;
texture texture1;
sampler2D Incoming : register(s0) = sampler_state { MinFilter = Point; MagFilter = Point; };
sampler2D Outgoing : register(s1) = sampler_state { MinFilter = Point; MagFilter = Point; };
float4 BlendPS(float2 uv : TEXCOORD0) : COLOR0 {
  return lerp(tex2D(Outgoing, uv), tex2D(Incoming, uv), kvProgressF);
}
technique Blend { pass P0 { PixelShader = compile ps_2_0 BlendPS(); } }
)";

std::string Source(const std::string& Description, const std::string& Effect = kBlendEffect) {
  return "// a test transition\n/** SHADERDATA\n" + Description + "\n*/\n" + Effect;
}

String Path16(const std::string& P) { return UTF8ToUTF16(P); }

String Text(TkvPropertySet& Set, const String& Section, const String& Key) {
  TkvPropertyValue* V = Section.empty() ? Set.Field(Key) : Set.Field(Section, Key);
  return V ? V->AsString() : String(u"<none>");
}

bool ErrorFileSays(const std::string& Source, const std::string& Text) {
  const std::string Path = Source + ".error.txt";
  return std::filesystem::exists(Path) && lmrtest::ReadFileBytes(Path) == Text;
}

const char kMixedCase[] = R"({
  "UID": "wipe.test", "Title": "Wipe", "EasingVisible": false, "EasingDefault": 4,
  "Inputs": [
    {"FieldName": "Angle", "Type": "Int", "DisplayName": "Angle", "Values": ["Left", "Right", 3],
     "DefaultValue": 1, "AlwaysVisible": true},
    {"fieldname": "Softness", "TYPE": "FLOAT", "minvalue": 0.5, "nested": {"a": 1}},
    {"fieldname": "Centre", "type": "Float2"},
    {"fieldname": "Exact", "type": "double"},
    {"type": "bool"}
  ],
  "Tags": ["a", "b"],
  "Empty": []
})";

// Member names are read in any case, in the object's order; arrays of objects become
// numbered groups, other arrays joined texts, other members the "properties" group; the
// input types give their field-type codes and nothing for other types or without a name.
TEST(TransitionDescription, MixedCaseMembersBecomeGroupsTextsAndFieldTypes) {
  const std::string Dir = lmrtest::MakeTempDir("desc");
  const std::string File = Dir + "/wipe.hlsl";
  lmrtest::WriteFileBytes(File, Source(kMixedCase));
  std::unique_ptr<TkvPropertySet> D = CreatePropertySetFromFXFile(Path16(File));
  ASSERT_NE(D, nullptr);
  const struct {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Want;
  } Cases[] = {
      {u"", u"uid", u"wipe.test"},
      {u"", u"title", u"Wipe"},
      {u"", u"tags", u"a, b"},
      {u"", u"empty", u""},
      {u"", u"inputs", u"<none>"},
      {u"properties", u"easingvisible", u"false"},
      {u"properties", u"easingdefault", u"4"},
      {u"properties", u"uid", u"<none>"},
      {u"inputs.00", u"fieldname", u"Angle"},
      {u"inputs.00", u"values", u"Left, Right, 3"},
      {u"inputs.00", u"defaultvalue", u"1"},
      {u"inputs.00", u"alwaysvisible", u"true"},
      {u"inputs.00", u"fieldtype", u"0"},
      {u"inputs.01", u"fieldtype", u"2"},
      {u"inputs.01", u"minvalue", u"0.5"},
      {u"inputs.01", u"nested", u""},
      {u"inputs.02", u"fieldtype", u"17"},
      {u"inputs.03", u"fieldtype", u"<none>"},
      {u"inputs.04", u"fieldtype", u"<none>"},
      {u"inputs.05", u"type", u"<none>"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(UTF16ToUTF8(Text(*D, C.Section, C.Key)), UTF16ToUTF8(C.Want))
        << UTF16ToUTF8(C.Section) << "/" << UTF16ToUTF8(C.Key);
  EXPECT_FALSE(std::filesystem::exists(File + ".error.txt"));
  EXPECT_EQ(CreatePropertySetFromFXFile(Path16(Dir + "/missing.hlsl")), nullptr);
  // "inputs" empty or of texts gives no input groups, only the joined text.
  for (const auto& [Json, Want] : {std::pair<std::string, const char16_t*>{R"({"uid": "e", "inputs": []})", u""},
                                   {R"({"uid": "s", "inputs": ["a", "b"]})", u"a, b"}}) {
    lmrtest::WriteFileBytes(File, Source(Json));
    D = CreatePropertySetFromFXFile(Path16(File));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(Text(*D, u"", u"inputs"), Want);
    EXPECT_EQ(D->Field(u"inputs.00"), nullptr);
  }
}

// Only the first marker outside quotes starts the description, lines are joined up to the
// first "*/" outside quotes; anything that gives no JSON object leaves an empty set and
// the error file.
TEST(TransitionDescription, MarkersOutsideQuotesDelimitOneJSONObject) {
  const std::string Dir = lmrtest::MakeTempDir("markers");
  const struct {
    const char* Name;
    std::string Text;
    const char* Uid;  // empty: no description
  } Cases[] = {
      {"lower-case marker", "/** shaderdata\n{\"uid\": \"a\",\n \"title\": \"A\"}\n*/\n", "a"},
      {"end inside quotes", "/** SHADERDATA\n{\"uid\": \"a */ b\",\n\"title\": \"A\"}\n*/\n", "a */ b"},
      {"marker inside quotes",
       "float x; // \"/** SHADERDATA\"\nconst char* s = \"/** SHADERDATA\";\n{\"uid\": \"q\", \"title\": \"Q\"}\n*/\n",
       ""},
      {"quoted marker, then a real one",
       "// '/** SHADERDATA x'\n/** SHADERDATA\n{\"uid\": \"r\", \"title\": \"R\"}\n*/\n", "r"},
      {"JSON on the marker line", "/** SHADERDATA {\"uid\": \"m\", \"title\": \"M\"}\n*/\n", ""},
      {"no marker", "float4 PS() : COLOR0 { return 0; }\n", ""},
      {"no end", "/** SHADERDATA\n{\"uid\": \"e\", \"title\": \"E\"}\n", "e"},
      {"an array", "/** SHADERDATA\n[1, 2]\n*/\n", ""},
      {"a number", "/** SHADERDATA\n42\n*/\n", ""},
      {"invalid JSON", "/** SHADERDATA\n{\"uid\": \"x\",\n*/\n", ""},
      {"objects, then a text", "/** SHADERDATA\n{\"uid\": \"o\", \"inputs\": [{\"a\": 1}, \"b\"]}\n*/\n", ""},
  };
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir + "/t" + std::to_string(N++) + ".hlsl";
    lmrtest::WriteFileBytes(File, C.Text);
    std::unique_ptr<TkvPropertySet> D = CreatePropertySetFromFXFile(Path16(File));
    ASSERT_NE(D, nullptr);
    if (*C.Uid) {
      EXPECT_EQ(UTF16ToUTF8(Text(*D, u"", u"uid")), C.Uid);
      EXPECT_FALSE(std::filesystem::exists(File + ".error.txt"));
    } else {
      EXPECT_TRUE(D->Dictionary().empty());
      EXPECT_TRUE(ErrorFileSays(File, "Problem with JSON SHADERDATA"));
    }
  }
}

// A byte-order mark chooses the encoding; without one the text is UTF-8, or Windows-1252
// when it is not valid UTF-8.
TEST(TransitionDescription, ByteOrderMarkElseUTF8ElseWindows1252) {
  const std::string Dir = lmrtest::MakeTempDir("enc");
  auto Utf16LE = [](const std::string& S) {
    std::u16string U = UTF8ToUTF16(S);
    std::string R = "\xFF\xFE";
    for (char16_t C : U) {
      R += char(C & 0xFF);
      R += char(C >> 8);
    }
    return R;
  };
  const std::string Desc = "/** SHADERDATA\n{\"uid\": \"c\", \"title\": \"Caf\xC3\xA9\"}\n*/\n";
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"UTF-8", Desc},
      {"UTF-8 with mark", lmrtest::kBOM + Desc},
      {"UTF-16 with mark", Utf16LE(Desc)},
      {"Windows-1252", "/** SHADERDATA\n{\"uid\": \"c\", \"title\": \"Caf\xE9\"}\n*/\n"},
  };
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir + "/e" + std::to_string(N++) + ".hlsl";
    lmrtest::WriteFileBytes(File, C.Bytes);
    std::unique_ptr<TkvPropertySet> D = CreatePropertySetFromFXFile(Path16(File));
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(Text(*D, u"", u"title"), u"Caf\u00E9");
  }
}

// Under a Turkish locale the names lose nothing: "UID" is "uid" and not "uıd". The test
// builds the locale into a folder of its own and runs itself again under it.
TEST(TransitionDescription, TurkishLocaleReadsMixedCaseNames) {
  if (std::getenv("LMR_TEST_TURKISH_CHILD") == nullptr) {
    const std::string Dir = lmrtest::MakeTempDir("locale");
    const std::string Cmd = "localedef -i tr_TR -f UTF-8 " + Dir + "/tr_TR.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << "localedef could not build tr_TR.UTF-8";
    // glibc's setlocale keeps the list of LOCPATH's folders without a reference: the leak
    // check of a sanitizer build would take it for a leak of the child's.
    const char* Asan = std::getenv("ASAN_OPTIONS");
    const std::string AsanOptions = std::string(Asan ? Asan : "") + ":detect_leaks=0";
    EXPECT_EQ(lmrtest::RunTestInChild(lmrtest::CurrentTestName(), {{"LOCPATH", Dir},
                                                                   {"LC_ALL", "tr_TR.UTF-8"},
                                                                   {"LANG", "tr_TR.UTF-8"},
                                                                   {"ASAN_OPTIONS", AsanOptions},
                                                                   {"LMR_TEST_TURKISH_CHILD", "1"}}),
              0);
    return;
  }
  ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the Turkish locale is not there";
  ASSERT_TRUE(ICULoaded());
  // The locale is in force: lower-casing in it makes the dotless i.
  String Local(8, u'\0');
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  Local.resize(size_t(ICU::u_strToLower(Local.data(), 8, u"UID", 3, nullptr, &Err)));
  ASSERT_EQ(Local, u"u\u0131d");
  const std::string Dir = lmrtest::MakeTempDir("turkish");
  const std::string File = Dir + "/wipe.hlsl";
  lmrtest::WriteFileBytes(File, Source(kMixedCase));
  std::unique_ptr<TkvPropertySet> D = CreatePropertySetFromFXFile(Path16(File));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(Text(*D, u"", u"uid"), u"wipe.test");
  EXPECT_EQ(Text(*D, u"", u"title"), u"Wipe");
  EXPECT_EQ(Text(*D, u"inputs.00", u"fieldname"), u"Angle");
  EXPECT_EQ(Text(*D, u"inputs.00", u"displayname"), u"Angle");
  EXPECT_EQ(Text(*D, u"inputs.01", u"fieldtype"), u"2");
}

// The compiler gives our container for a good source, its log and nothing for a broken one
// or one that includes a file, and "No compiler." when the source cannot be read.
TEST(TransitionCompile, ContainerOrTheCompilersMessage) {
  const std::string Dir = lmrtest::MakeTempDir("compile");
  lmrtest::WriteFileBytes(Dir + "/inc.hlsl", "float4 Extra;\n");
  const struct {
    const char* Name;
    std::string Text;  // empty: no file
    bool Compiles;
    const char* Message;  // part of the message; empty: no message wanted
  } Cases[] = {
      {"blend", lmrtest::kBOM + Source("{}"), true, ""},
      {"broken",
       Source("{}",
              "float4 PS() : COLOR0 { return nothing; }\ntechnique T { pass P { PixelShader = "
              "compile ps_2_0 PS(); } }\n"),
       false, "ERROR"},
      {"include", "#include \"inc.hlsl\"\n" + Source("{}"), false, "include"},
      {"missing", "", false, "No compiler."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Dir + "/" + C.Name + ".hlsl";
    if (!C.Text.empty()) lmrtest::WriteFileBytes(File, C.Text);
    String Messages;
    std::unique_ptr<TMemoryStream> S = CompileEffectFile(Path16(File), Messages);
    ASSERT_EQ(S != nullptr, C.Compiles) << UTF16ToUTF8(Messages);
    if (S) {
      TGpuEffect E;
      std::string Error;
      EXPECT_TRUE(ReadGpuEffect(static_cast<const uint8_t*>(S->Memory()), size_t(S->Size()), E, Error)) << Error;
      EXPECT_EQ(E.Passes.size(), 1u);
    }
    if (*C.Message) {
      EXPECT_NE(UTF16ToUTF8(Messages).find(C.Message), std::string::npos) << UTF16ToUTF8(Messages);
    }
  }
}

// A compiled file written by hand: the tables, one info row with Blob, and the groups.
void WriteDFX(const std::string& Path, const std::vector<uint8_t>* Blob, TkvPropertySet* Description) {
  std::filesystem::remove(Path);
  TkvSQLiteDB DB(Path16(Path), false, String());
  CreateDFXTables(DB);
  if (!Blob) return;
  TMemoryStream Data;
  if (!Blob->empty()) Data.WriteBuffer(Blob->data(), int64_t(Blob->size()));
  TkvBlobList Blobs;
  Blobs.AddBlob(&Data, dtBlob);
  DB.ExecSQLBlob(u"INSERT INTO info (rowid, version, uid, title, modified_date, data) values(1, 2, 'u', 'T', 1, ?)",
                 &Blobs);
  if (Description) SavePropertyGroups(DB, u"info_property_group", u"info_property", 1, *Description);
}

std::vector<uint8_t> CompiledBlend() {
  const std::string File = lmrtest::MakeTempDir("blend") + "/blend.hlsl";
  lmrtest::WriteFileBytes(File, Source("{}"));
  String Messages;
  std::unique_ptr<TMemoryStream> S = CompileEffectFile(Path16(File), Messages);
  if (!S) return {};
  const auto* P = static_cast<const uint8_t*>(S->Memory());
  return std::vector<uint8_t>(P, P + S->Size());
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const std::string& Name) {
  std::filesystem::create_directories("test-output/transitions");
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, W, H);
  TBitmapData D;
  ASSERT_TRUE(Out->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * W], size_t(W) * 4);
  Out->Unmap(D);
  Out->SaveToFile(UTF8ToUTF16("test-output/transitions/" + Name + ".png"));
}

class DFXFileOnGL : public ::testing::Test {
 protected:
  static constexpr int W = 16, H = 8;
  void SetUp() override {
    C = dx9test::NewContext();
    ASSERT_TRUE(C->GetValid());
    C->Resize(W, H, 1);
    C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
    Target = dx9test::RenderTarget(C, W, H);
    ASSERT_NE(Target, nullptr);
    Dir = lmrtest::MakeTempDir("dfx");
  }
  Ref<IkvTexture> Solid(uint32_t Colour) {
    Ref<IkvTexture> T = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
    FillTexture(T, std::vector<uint32_t>(size_t(W * H), Colour));
    return T;
  }
  Ref<IkvContext> C;
  Ref<IkvTexture> Target;
  std::string Dir;
};

// The blend at a quarter: a quarter of the incoming blue over three quarters of the
// outgoing red, everywhere; the inputs with a name and a field type become the effect's
// variables, float2 of 8 bytes, the others of 4.
TEST_F(DFXFileOnGL, BlendsOutgoingIntoIncomingAndDeclaresTheInputs) {
  const std::vector<uint8_t> Blob = CompiledBlend();
  ASSERT_FALSE(Blob.empty());
  TkvPropertySet Description;
  auto Input = [&](int N, const char16_t* Name, int32_t Type) {
    TkvPropertySet* S = Description.Field(Format(u"inputs.%0.2d", {N}), true, dtPropSet)->GetPropSet();
    if (Name) S->SetPropertyValue(u"fieldname", dtStr, Variant(String(Name)));
    if (Type >= 0) S->SetPropertyValue(u"fieldtype", dtInt, Variant(Type));
  };
  Input(0, u"Centre", dtFloat2);
  Input(1, u"Exact", -1);
  Input(2, u"Count", dtInt);
  Input(3, nullptr, dtInt);
  Input(4, u"Edge", dtNumeric);
  const std::string File = Dir + "/blend.hlsl.dfx";
  WriteDFX(File, &Blob, &Description);

  TkvDXDFXFile Effect(Path16(File));
  ASSERT_EQ(Effect.Init(C, W, H), 0);
  ASSERT_TRUE(Effect.Filter());
  // The pass's pixel shader is the transition's.
  C->SetRenderTarget(Target);
  ASSERT_TRUE(Effect.Filter()->BeginPass(0));
  const TContextShaderSource Src = Effect.Filter()->GetPixelShader()->GetSourceByArch(TContextShaderArch::GLSL);
  Effect.Filter()->EndPass();
  ASSERT_EQ(Src.Variables.size(), 3u);
  const struct {
    const char16_t* Name;
    TContextShaderVariableKind Kind;
    int32_t Size;
  } Want[] = {{u"Centre", TContextShaderVariableKind::Float2, 8},
              {u"Count", TContextShaderVariableKind::Float, 4},
              {u"Edge", TContextShaderVariableKind::Float, 4}};
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Src.Variables[I].Name, Want[I].Name);
    EXPECT_EQ(Src.Variables[I].Kind, Want[I].Kind);
    EXPECT_EQ(Src.Variables[I].Size, Want[I].Size);
    EXPECT_EQ(Src.Variables[I].Index, int32_t(I));
  }

  TkvPropertySet Values;
  Values.SetPropertyValue(u"Count", dtInt, Variant(3));
  Effect.SetValues(&Values);
  EXPECT_EQ(Effect.Filter()->GetFilterValuesAsPointF(u"kvResolutionF2"), TPointF(W, H));
  EXPECT_EQ(Effect.Filter()->GetFilterValuesAsPointF(u"kvPixelSizeF2"), TPointF(1.0f / W, 1.0f / H));
  EXPECT_EQ(Effect.Filter()->GetFilterValuesAsInteger(u"Count"), 3);

  C->SetRenderTarget(Target);
  C->Clear(0);
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  Effect.Step(0.25f, 0.75f, Solid(0xFFFF0000), Solid(0xFF0000FF));

  const std::vector<uint32_t> Px = ReadTexture(Target);
  SavePng(Px, W, H, "blend-quarter");
  for (size_t I : {size_t(0), size_t(W + 3), Px.size() - 1}) EXPECT_TRUE(PixelNear(Px[I], 0xFFBF0040)) << I;
}

// Files that hold no effect of ours load nothing: Init answers E_UNEXPECTED and draws
// nothing afterwards.
TEST_F(DFXFileOnGL, FilesWithoutAnEffectOfOursGiveUnexpected) {
  const std::vector<uint8_t> Good = CompiledBlend();
  ASSERT_FALSE(Good.empty());
  const std::vector<uint8_t> Empty;
  const std::vector<uint8_t> Foreign = {'D', 'X', 'B', 'C', 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> Cut(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() / 2));
  std::vector<uint8_t> Text(kBlendEffect, kBlendEffect + sizeof kBlendEffect - 1);
  const struct {
    const char* Name;
    const std::vector<uint8_t>* Blob;  // null: no row
  } Cases[] = {
      {"no row", nullptr}, {"empty blob", &Empty}, {"foreign blob", &Foreign}, {"cut", &Cut}, {"effect text", &Text}};
  int N = 0;
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::string File = Dir + "/bad" + std::to_string(N++) + ".hlsl.dfx";
    WriteDFX(File, K.Blob, nullptr);
    TkvDXDFXFile Effect(Path16(File));
    EXPECT_EQ(Effect.Init(C, W, H), kvE_UNEXPECTED);
    EXPECT_FALSE(Effect.Filter());
    C->SetRenderTarget(Target);
    C->Clear(0xFF00FF00);
    Effect.Step(0.5f, 0.5f, Solid(0xFFFF0000), Solid(0xFF0000FF));
    EXPECT_EQ(ReadTexture(Target)[0], 0xFF00FF00u);
  }
  // No database at all, and no file.
  lmrtest::WriteFileBytes(Dir + "/junk.hlsl.dfx", "not a database, not at all, no no no");
  EXPECT_EQ(TkvDXDFXFile(Path16(Dir + "/junk.hlsl.dfx")).Init(C, W, H), kvE_UNEXPECTED);
  EXPECT_EQ(TkvDXDFXFile(Path16(Dir + "/none.hlsl.dfx")).Init(C, W, H), kvE_UNEXPECTED);
}

}  // namespace

namespace {

// Bad input from outside: cut and altered descriptions and compiled files give a
// description or the error file, a skipped file or E_UNEXPECTED, never a crash or a read
// past what the file holds (the sanitizer build checks the reads).
TEST_F(DFXFileOnGL, CutAndAlteredFilesNeverCrash) {
  const std::string Desc = Source(kMixedCase);
  uint32_t Seed = 12345;
  auto Next = [&] {
    Seed = Seed * 1103515245u + 12345u;
    return Seed >> 8;
  };
  // Descriptions: every cut, and bytes changed at random places.
  for (size_t Cut = 0; Cut <= Desc.size(); Cut += 7) {
    for (int Variant = 0; Variant < 2; ++Variant) {
      std::string Bytes = Desc.substr(0, Cut);
      if (Variant == 1 && !Bytes.empty())
        for (int I = 0; I < 3; ++I) Bytes[Next() % Bytes.size()] = char(Next());
      const std::string File = Dir + "/cut.hlsl";
      std::filesystem::remove(File + ".error.txt");
      lmrtest::WriteFileBytes(File, Bytes);
      std::unique_ptr<TkvPropertySet> D = CreatePropertySetFromFXFile(Path16(File));
      ASSERT_NE(D, nullptr);
      if (D->Dictionary().empty()) {
        EXPECT_TRUE(ErrorFileSays(File, "Problem with JSON SHADERDATA")) << Cut;
      }
    }
  }

  // Compiled files: the blob altered inside a sound database, then the file itself cut.
  const std::vector<uint8_t> Blob = CompiledBlend();
  ASSERT_FALSE(Blob.empty());
  TkvPropertySet Description;
  Description.Field(u"inputs.00", true, dtPropSet)
      ->GetPropSet()
      ->SetPropertyValue(u"fieldname", dtStr, Variant(String(u"x")));
  int Loaded = 0;
  for (int Round = 0; Round < 40; ++Round) {
    std::vector<uint8_t> Altered = Blob;
    if (Round % 2 == 0)
      Altered.resize(4 + Next() % (Blob.size() - 4));
    else
      for (int I = 0; I < 4; ++I) Altered[4 + Next() % (Altered.size() - 4)] = uint8_t(Next());
    const std::string File = Dir + "/altered.hlsl.dfx";
    WriteDFX(File, &Altered, &Description);
    TkvDXDFXFile Effect(Path16(File));
    const int32_t R = Effect.Init(C, W, H);
    EXPECT_TRUE(R == 0 || R == kvE_UNEXPECTED) << R;
    Loaded += R == 0;
  }
  EXPECT_LT(Loaded, 40);
  const std::string Whole = Dir + "/whole.hlsl.dfx";
  WriteDFX(Whole, &Blob, &Description);
  const std::string Bytes = lmrtest::ReadFileBytes(Whole);
  for (size_t Cut = 0; Cut < Bytes.size(); Cut += 97) {
    const std::string File = Dir + "/cut" + std::to_string(Cut) + ".hlsl.dfx";
    lmrtest::WriteFileBytes(File, Bytes.substr(0, Cut));
    TkvDXDFXFile Effect(Path16(File));
    const int32_t R = Effect.Init(C, W, H);
    EXPECT_TRUE(R == 0 || R == kvE_UNEXPECTED) << Cut;
    try {
      TkvDXDFXFile::CreatePropertySetFromDFXFile(Path16(File), false);
    } catch (const Exception&) {
      // A file that is no database any more raises; its callers skip it.
    }
  }
}

}  // namespace
