#include "LM.PresentationsTransition8.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "GPU.EffectCompiler.h"
#include "KV.Bitmap.h"
#include "KV.FolderWatch.h"
#include "KV.SQLiteDB.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "TestEffectCompiler.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

namespace fs = std::filesystem;
using dx9test::FillTexture;
using dx9test::ReadTexture;
using gputest::PixelNear;

String Path16(const std::string& P) { return UTF8ToUTF16(P); }

const char kEffect[] = R"(
float kvProgressF;
texture texture0;
sampler2D Incoming : register(s0) = sampler_state { MinFilter = Point; };
sampler2D Outgoing : register(s1) = sampler_state { MinFilter = Point; };
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return lerp(tex2D(Outgoing, uv), tex2D(Incoming, uv), kvProgressF); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

std::string Source(const std::string& Uid, const std::string& Title, const std::string& Extra = "",
                   const std::string& Effect = kEffect) {
  return "/** SHADERDATA\n{\"uid\": \"" + Uid + "\", \"title\": \"" + Title + "\"" + Extra + "}\n*/\n" + Effect;
}

// A registry on a transitions folder of its own; the watch's calls run when the test pumps.
class TransitionRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = lmrtest::MakeTempDir("transitions") + "/";
    Src = Root + "hlsl/";
    fs::create_directories(Src);
  }
  void TearDown() override { Registry.reset(); }
  void Start() { Registry = std::make_unique<TkvPresentationsTransition>(Path16(Root)); }
  void Refresh() {
    Registry->RefreshFX();
    Registry->RefreshData();
  }
  // The listing as "uid=title" in order.
  std::vector<std::string> Listing() {
    std::vector<std::string> R;
    for (auto I = Registry->EnumFirstItem(); I; I = Registry->EnumNextItem())
      R.push_back(UTF16ToUTF8(I->UID + u"=" + I->Name));
    return R;
  }
  static int64_t Stamp(const std::string& File) {
    struct stat St {};
    stat(File.c_str(), &St);
    return (int64_t(St.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + St.st_mtim.tv_nsec / 100;
  }
  std::string Root, Src;
  std::unique_ptr<TkvPresentationsTransition> Registry;
};

// At start the shipped sources are written and compiled into version-2 files that list in
// title order, reopen with their descriptions, and load as effects.
TEST_F(TransitionRegistry, ShippedSourcesCompileIntoFilesThatReopen) {
  ASSERT_GE(TkvPresentationsTransition::ShippedSources().size(), 3u);
  Start();
  EXPECT_EQ(Listing(), (std::vector<std::string>{"kvDXBlend=Blend", "kvDXPush=Push", "kvDXWipe=Wipe"}));
  const struct {
    const char* File;
    std::vector<int32_t> FieldTypes;
  } Cases[] = {{"kvDXBlend.hlsl", {}}, {"kvDXPush.hlsl", {0, 5, 17}}, {"kvDXWipe.hlsl", {0, 2, 5}}};
  const Ref<IkvContext> C = dx9test::NewContext();
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.File);
    EXPECT_TRUE(fs::exists(Src + K.File));
    EXPECT_FALSE(fs::exists(Src + K.File + ".error.txt"));
    const std::string Dfx = Root + K.File + ".dfx";
    std::unique_ptr<TkvPropertySet> D = TkvDXDFXFile::CreatePropertySetFromDFXFile(Path16(Dfx), false);
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->GetPropertyValue(u"version", Variant()).AsInteger(), 2);
    std::vector<int32_t> Types;
    for (int32_t N = 0; D->Field(Format(u"inputs.%0.2d", {N})); ++N)
      Types.push_back(D->Field(Format(u"inputs.%0.2d", {N}), u"fieldtype")->AsInteger());
    EXPECT_EQ(Types, K.FieldTypes);
    TkvDXDFXFile Effect(Path16(Dfx));
    EXPECT_EQ(Effect.Init(C, 32, 16), 0);
  }
  // A shipped source the user changed is the user's: a new start leaves it.
  lmrtest::WriteFileBytes(Src + "kvDXWipe.hlsl", Source("kvDXWipe", "My wipe"));
  Registry.reset();
  Start();
  EXPECT_EQ(Listing(), (std::vector<std::string>{"kvDXBlend=Blend", "kvDXWipe=My wipe", "kvDXPush=Push"}));
}

// What makes the compile pass write a file again: a changed source time (also an older
// one), another format version, a blob that is no effect of ours; an unchanged file stays.
TEST_F(TransitionRegistry, CompilePassRenewsStaleFilesOnly) {
  lmrtest::WriteFileBytes(Src + "a.hlsl", Source("a", "A"));
  Start();
  const std::string Dfx = Root + "a.hlsl.dfx";
  ASSERT_TRUE(fs::exists(Dfx));
  const struct {
    const char* Name;
    std::function<void()> Change;
    bool Renewed;
  } Cases[] = {
      {"unchanged", [] {}, false},
      {"newer source",
       [&] { fs::last_write_time(Src + "a.hlsl", fs::last_write_time(Src + "a.hlsl") + std::chrono::hours(1)); }, true},
      {"older source",
       [&] { fs::last_write_time(Src + "a.hlsl", fs::last_write_time(Src + "a.hlsl") - std::chrono::hours(30)); },
       true},
      {"version 1",
       [&] {
         TkvSQLiteDB DB(Path16(Dfx), false, String());
         DB.ExecSQL(u"UPDATE info SET version = 1");
       },
       true},
      {"foreign blob",
       [&] {
         TkvSQLiteDB DB(Path16(Dfx), false, String());
         DB.ExecSQL(u"UPDATE info SET data = X'44584243000102030405'");
       },
       true},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    // A table of the test's marks the file it finds: a new file has none.
    TkvSQLiteDB(Path16(Dfx), false, String()).ExecSQL(u"CREATE TABLE IF NOT EXISTS mark (x integer)");
    K.Change();
    Registry->RefreshFX();
    ASSERT_TRUE(fs::exists(Dfx));
    TkvSQLiteDB DB(Path16(Dfx), true, String());
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name = 'mark'") == 0, K.Renewed);
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT version FROM info"), 2);
    // The source's time to some microseconds (the listing's date-time holds no more).
    EXPECT_LE(std::llabs(DB.ExecSQLResultInt(u"SELECT modified_date FROM info") - Stamp(Src + "a.hlsl")), 100);
  }
  // A file that is no database is deleted and compiled at the next pass.
  lmrtest::WriteFileBytes(Dfx, "garbage, no database at all, garbage, garbage");
  Registry->RefreshFX();
  EXPECT_FALSE(fs::exists(Dfx));
  Registry->RefreshFX();
  EXPECT_TRUE(fs::exists(Dfx));
}

// A compiled file without its source is listed and used; one with a foreign blob and no
// source is listed, but its effect does not load. Of two files of one uid the one of the
// lower title (letters without case) is found.
TEST_F(TransitionRegistry, FilesWithoutSourcesAndSharedUids) {
  lmrtest::WriteFileBytes(Src + "one.hlsl", Source("same", "beta"));
  lmrtest::WriteFileBytes(Src + "two.hlsl", Source("same", "Alpha"));
  lmrtest::WriteFileBytes(Src + "alone.hlsl", Source("alone", "Gamma"));
  lmrtest::WriteFileBytes(Src + "foreign.hlsl", Source("foreign", "Delta"));
  Start();
  fs::remove(Src + "alone.hlsl");
  fs::remove(Src + "foreign.hlsl");
  {
    TkvSQLiteDB DB(Path16(Root + "foreign.hlsl.dfx"), false, String());
    DB.ExecSQL(u"UPDATE info SET data = X'00112233'");
  }
  Refresh();
  EXPECT_EQ(Listing(), (std::vector<std::string>{"same=Alpha", "same=beta", "kvDXBlend=Blend", "foreign=Delta",
                                                 "alone=Gamma", "kvDXPush=Push", "kvDXWipe=Wipe"}));
  std::unique_ptr<TkvPresentationsTransitionItem> Same = Registry->CreateTranItemByUID(u"same");
  ASSERT_NE(Same, nullptr);
  EXPECT_EQ(Same->Name, u"Alpha");
  EXPECT_EQ(Registry->CreateTranItemByUID(u"Same"), nullptr);
  EXPECT_EQ(Registry->CreateTransitionHandle(u"nothing"), nullptr);

  const Ref<IkvContext> C = dx9test::NewContext();
  auto Alone = Registry->CreateTransitionHandle(u"alone");
  ASSERT_NE(Alone, nullptr);
  EXPECT_EQ(Alone->Init(C, 0, 0, 16, 8, 500, Variant(), false, nullptr), 0);
  auto Foreign = Registry->CreateTransitionHandle(u"foreign");
  ASSERT_NE(Foreign, nullptr);
  EXPECT_EQ(Foreign->Init(C, 0, 0, 16, 8, 500, Variant(), false, nullptr), kvE_UNEXPECTED);
}

// A source that does not compile leaves the compiler's message beside it and no compiled
// file; once mended it compiles and the message goes. A source without uid gives nothing.
TEST_F(TransitionRegistry, BrokenSourceLeavesItsMessageUntilMended) {
  lmrtest::WriteFileBytes(Src + "b.hlsl", Source("b", "B", "",
                                                 "float4 PS() : COLOR0 { return nope; }\n"
                                                 "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n"));
  lmrtest::WriteFileBytes(Src + "nouid.hlsl", "/** SHADERDATA\n{\"title\": \"N\"}\n*/\n" + std::string(kEffect));
  Start();
  EXPECT_FALSE(fs::exists(Root + "b.hlsl.dfx"));
  EXPECT_FALSE(fs::exists(Root + "nouid.hlsl.dfx"));
  ASSERT_TRUE(fs::exists(Src + "b.hlsl.error.txt"));
  EXPECT_NE(lmrtest::ReadFileBytes(Src + "b.hlsl.error.txt").find("ERROR"), std::string::npos);
  lmrtest::WriteFileBytes(Src + "b.hlsl", Source("b", "B"));
  Registry->RefreshFX();
  EXPECT_TRUE(fs::exists(Root + "b.hlsl.dfx"));
  EXPECT_FALSE(fs::exists(Src + "b.hlsl.error.txt"));
}

// A source the compiler crashes on is a refused transition with the reason beside it; the
// shipped transitions and the user's other sources compile and list as ever.
TEST_F(TransitionRegistry, SourceThatCrashesTheCompilerIsRefusedAndTheOthersLoad) {
  std::optional<lmrtest::TFaultyEffectCompiler> Faulty(std::in_place);
  lmrtest::WriteFileBytes(Src + "crash.hlsl",
                          Source("crash", "Crash", "", "// CRASH\n" + std::string(kEffect)));
  lmrtest::WriteFileBytes(Src + "fine.hlsl", Source("fine", "Fine"));
  Start();
  Faulty.reset();
  EXPECT_EQ(Listing(), (std::vector<std::string>{"kvDXBlend=Blend", "fine=Fine", "kvDXPush=Push", "kvDXWipe=Wipe"}));
  EXPECT_FALSE(fs::exists(Root + "crash.hlsl.dfx"));
  ASSERT_TRUE(fs::exists(Src + "crash.hlsl.error.txt"));
  EXPECT_EQ(lmrtest::ReadFileBytes(Src + "crash.hlsl.error.txt"), "effect compiler: signal 11 (Segmentation fault)");
  const Ref<IkvContext> C = dx9test::NewContext();
  for (const char* File : {"fine.hlsl.dfx", "kvDXPush.hlsl.dfx"}) {
    TkvDXDFXFile Effect(Path16(Root + File));
    EXPECT_EQ(Effect.Init(C, 32, 16), 0) << File;
  }
}

// The watch sees a new source: it is compiled and listed without a call of the test's.
TEST_F(TransitionRegistry, WatchCompilesAndListsANewSource) {
  TkvThreadFolderWatch& T = TkvFolderWatch::GetGlobalFolderWatch().ThreadFolderWatch();
  const uint32_t Scans = T.ScanCount();
  Start();
  // The watch's first scans take the folders as they are; a source written after them is new.
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return T.ScanCount() - Scans >= 2; }));
  lmrtest::WriteFileBytes(Src + "late.hlsl", Source("late", "Late"));
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Registry->CreateTranItemByUID(u"late") != nullptr; }));
  EXPECT_TRUE(fs::exists(Root + "late.hlsl.dfx"));
}

// The values of an input: the label at the index, else the value itself; the labels keep
// their blanks.
TEST(TransitionValues, LabelsByIndexAndTheValuesList) {
  TkvPropertySet D;
  TkvPropertySet* In = D.Field(u"inputs.00", true, dtPropSet)->GetPropSet();
  In->SetPropertyValue(u"fieldname", dtStr, Variant(String(u"kvDirection")));
  In->SetPropertyValue(u"values", dtStr, Variant(String(u"Left, Right")));
  D.Field(u"inputs.01", true, dtPropSet)
      ->GetPropSet()
      ->SetPropertyValue(u"fieldname", dtStr, Variant(String(u"kvSoft")));
  const struct {
    const char16_t* Field;
    Variant Value;
    const char16_t* Want;
  } Cases[] = {{u"kvDirection", Variant(0), u"Left"}, {u"kvDirection", Variant(1), u" Right"},
               {u"kvDirection", Variant(2), u"2"},    {u"kvDirection", Variant(-1), u"-1"},
               {u"kvSoft", Variant(1), u"1"},         {u"other", Variant(1), u""}};
  for (const auto& K : Cases)
    EXPECT_EQ(VarToStr(TkvPresentationsTransition::GetTransitionValue(K.Field, &D, K.Value)), K.Want)
        << UTF16ToUTF8(K.Field);
  std::unique_ptr<TStringList> L = TkvPresentationsTransition::PropertySetValuesToStringList(In);
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->Strings(1), u" Right");
  EXPECT_EQ(TkvPresentationsTransition::PropertySetValuesToStringList(&D)->Count(), 0);
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const std::string& Name) {
  fs::create_directories("test-output/transitions");
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, W, H);
  TBitmapData D;
  ASSERT_TRUE(Out->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * W], size_t(W) * 4);
  Out->Unmap(D);
  Out->SaveToFile(UTF8ToUTF16("test-output/transitions/" + Name + ".png"));
}

// The handle's run on the test clock: the first GetPercents starts it, t = 1 is not yet
// the end, past it the weights are 1 and 0 and the run is done; kvDXBlend at a quarter
// draws a quarter of the incoming blue over the outgoing red.
TEST_F(TransitionRegistry, HandleRunsKvDXBlendOnTheClock) {
  Start();
  constexpr int32_t W = 32, H = 16;
  const Ref<IkvContext> C = dx9test::NewContext();
  C->Resize(W, H, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
  TTestClock Clock(5000);
  auto Handle = Registry->CreateTransitionHandle(u"kvDXBlend");
  ASSERT_NE(Handle, nullptr);
  // A code of no curve eases linearly, so the progress is the time.
  ASSERT_EQ(Handle->Init(C, 4, 2, W, H, 400, Variant(8), false, nullptr), 0);
  EXPECT_EQ(Handle->TextureOffsetX(), 4);
  EXPECT_EQ(Handle->TextureHeight(), H);
  EXPECT_EQ(Handle->Easing(), 8);
  float P = -1, R = -1;
  Clock.Advance(1000);  // before the first call: no part of the run
  Handle->GetPercents(P, R);
  EXPECT_EQ(P, 0.0f);
  EXPECT_FALSE(Handle->Done());
  Clock.Advance(100);
  Handle->GetPercents(P, R);
  EXPECT_FLOAT_EQ(P, 0.25f);
  EXPECT_FLOAT_EQ(R, 0.75f);

  const Ref<IkvTexture> Target = dx9test::RenderTarget(C, W, H);
  auto Solid = [&](uint32_t Colour) {
    Ref<IkvTexture> T = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
    FillTexture(T, std::vector<uint32_t>(size_t(W * H), Colour));
    return T;
  };
  C->SetRenderTarget(Target);
  C->Clear(0);
  C->SetRenderState(rsAlphaBlend, rsvFalse);
  Handle->Step(P, R, Solid(0xFFFF0000), Solid(0xFF0000FF));
  const std::vector<uint32_t> Px = ReadTexture(Target);
  SavePng(Px, W, H, "kvDXBlend-quarter");
  for (size_t I : {size_t(0), size_t(W * 5 + 7), Px.size() - 1}) EXPECT_TRUE(PixelNear(Px[I], 0xFFBF0040)) << I;

  Clock.Advance(300);  // t = 1 exactly
  Handle->GetPercents(P, R);
  EXPECT_FALSE(Handle->Done());
  EXPECT_FLOAT_EQ(P, 1.0f);
  Clock.Advance(1);
  Handle->GetPercents(P, R);
  EXPECT_TRUE(Handle->Done());
  EXPECT_EQ(P, 1.0f);
  EXPECT_EQ(R, 0.0f);
}

// The easing argument counts only where the transition shows the easing: otherwise its
// own default (2 when it names none) runs.
TEST_F(TransitionRegistry, EasingArgumentOnlyWhereTheEasingIsVisible) {
  lmrtest::WriteFileBytes(Src + "fixed.hlsl",
                          Source("fixed", "Fixed", ", \"EasingVisible\": false, \"easingdefault\": 5"));
  lmrtest::WriteFileBytes(Src + "fixed2.hlsl", Source("fixed2", "Fixed 2", ", \"easingvisible\": \"False\""));
  lmrtest::WriteFileBytes(Src + "free.hlsl", Source("free", "Free", ", \"easingdefault\": 6"));
  Start();
  const Ref<IkvContext> C = dx9test::NewContext();
  const struct {
    const char16_t* Uid;
    Variant Easing;
    int8_t Want;
  } Cases[] = {{u"fixed", Variant(3), 5},
               {u"fixed2", Variant(3), 2},
               {u"free", Variant(3), 3},
               {u"free", Variant(), 6},
               {u"kvDXBlend", Variant(-2), -2}};
  for (const auto& K : Cases) {
    auto Handle = Registry->CreateTransitionHandle(K.Uid);
    ASSERT_NE(Handle, nullptr) << UTF16ToUTF8(K.Uid);
    ASSERT_EQ(Handle->Init(C, 0, 0, 8, 8, 100, K.Easing, false, nullptr), 0);
    EXPECT_EQ(Handle->Easing(), K.Want) << UTF16ToUTF8(K.Uid);
  }
}

}  // namespace

namespace {

// The shipped wipe and push follow their inputs: which way they run, the wipe's reversal
// and soft edge, the push's shading of the outgoing frame (a Boolean of the effect).
TEST_F(TransitionRegistry, ShippedWipeAndPushFollowTheirInputs) {
  Start();
  constexpr int32_t W = 32, H = 16;
  const Ref<IkvContext> C = dx9test::NewContext();
  C->Resize(W, H, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
  const Ref<IkvTexture> Target = dx9test::RenderTarget(C, W, H);
  auto Solid = [&](uint32_t Colour) {
    Ref<IkvTexture> T = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
    FillTexture(T, std::vector<uint32_t>(size_t(W * H), Colour));
    return T;
  };
  const Ref<IkvTexture> Red = Solid(0xFFFF0000), Blue = Solid(0xFF0000FF);
  constexpr uint32_t B = 0xFF0000FF, R = 0xFFFF0000, Dark = 0xFF800000;
  const struct {
    const char* Name;
    const char16_t* Uid;
    int32_t Direction;
    bool Flag;  // the wipe's reversal, the push's shading
    // Pixels at (2, 8), (29, 8), (16, 1) and (16, 14) at half way.
    uint32_t Want[4];
  } Cases[] = {
      {"wipe left to right", u"kvDXWipe", 0, false, {B, R, R, R}},
      {"wipe reversed", u"kvDXWipe", 0, true, {R, B, B, B}},
      {"wipe top to bottom", u"kvDXWipe", 2, false, {R, R, B, R}},
      {"wipe bottom to top", u"kvDXWipe", 3, false, {B, B, R, B}},
      {"push to the right", u"kvDXPush", 0, false, {B, R, R, R}},
      {"push to the left, shaded", u"kvDXPush", 1, true, {Dark, B, B, B}},
      {"push down", u"kvDXPush", 2, false, {R, R, B, R}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto Handle = Registry->CreateTransitionHandle(K.Uid);
    ASSERT_NE(Handle, nullptr);
    std::unique_ptr<TkvPropertySet> Values;
    TkvPropertySet V;
    V.SetPropertyValue(u"kvDirection", dtInt, Variant(K.Direction));
    V.SetPropertyValue(std::u16string_view(K.Uid) == u"kvDXWipe" ? u"kvReverse" : u"kvShade", dtBoolean,
                       Variant(K.Flag));
    V.SetPropertyValue(u"kvSoftness", dtNumeric, Variant(0.0));
    ASSERT_EQ(Handle->Init(C, 0, 0, W, H, 100, Variant(), false, &V), 0);
    C->SetRenderTarget(Target);
    C->Clear(0);
    C->SetRenderState(rsAlphaBlend, rsvFalse);
    Handle->Step(0.5f, 0.5f, Red, Blue);
    const std::vector<uint32_t> Px = ReadTexture(Target);
    SavePng(Px, W, H, UTF16ToUTF8(K.Uid) + "-" + std::to_string(K.Direction) + (K.Flag ? "-flag" : ""));
    const size_t At[4] = {size_t(8 * W + 2), size_t(8 * W + 29), size_t(1 * W + 16), size_t(14 * W + 16)};
    for (int I = 0; I < 4; ++I) EXPECT_TRUE(PixelNear(Px[At[I]], K.Want[I], 2)) << I;
  }
}

// Every shipped transition at 0, 25, 50, 75 and 100 %, its two slides drawn into pooled
// targets that are bound again frame after frame (their framebuffers kept, the switches of
// target left unflushed until the paint's end), gives the frame it gives with targets made
// new for each frame (framebuffers made new), per channel within 1.
TEST_F(TransitionRegistry, ShippedTransitionsGiveTheSameFramesOnPooledTargets) {
  Start();
  constexpr int32_t W = 48, H = 24;
  const Ref<IkvContext> C = dx9test::NewContext();
  C->Resize(W, H, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
  std::vector<uint32_t> Ramp(size_t(W * H));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) Ramp[size_t(Y * W + X)] = 0xFF000000u | uint32_t(X * 5) << 16 | uint32_t(Y * 10) << 8 | 0x40;
  Ref<IkvTexture> Picture = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture}, nullptr);
  FillTexture(Picture, Ramp);
  const TkvVectorRectF Whole = C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 0, W, H));
  const TkvVectorRectF Half = C->GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(W / 4, H / 4, W / 2, H / 2));
  // A slide: a colour, the picture over part of it.
  auto PaintSlide = [&](const Ref<IkvTexture>& T, TAlphaColor Colour, bool Small) {
    C->SetRenderTarget(T);
    C->Clear(Colour);
    C->ResetStates();
    C->RenderTexture(Picture, Small ? Half : Whole, tsampv_Linear);
  };
  auto NewTarget = [&] { return dx9test::RenderTarget(C, W, H); };
  const Ref<IkvTexture> PoolIn = NewTarget(), PoolOut = NewTarget(), PoolFrame = NewTarget();
  int Frames = 0;
  for (auto I = Registry->EnumFirstItem(); I; I = Registry->EnumNextItem()) {
    const String Uid = I->UID;
    SCOPED_TRACE(UTF16ToUTF8(Uid));
    for (const float Progress : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      SCOPED_TRACE(Progress);
      auto Frame = [&](const Ref<IkvTexture>& In, const Ref<IkvTexture>& Out, const Ref<IkvTexture>& Result) {
        auto Handle = Registry->CreateTransitionHandle(Uid);
        if (!Handle || Handle->Init(C, 0, 0, W, H, 100, Variant(), false, nullptr) != 0) return std::vector<uint32_t>();
        C->LockPaint();
        PaintSlide(Out, 0xFF2040A0, false);
        PaintSlide(In, 0xFFA04020, true);
        C->SetRenderTarget(Result);
        C->Clear(0xFF000000);
        C->SetRenderState(rsAlphaBlend, rsvFalse);
        Handle->Step(Progress, Progress, In, Out);
        C->SetRenderTarget(nullptr);
        C->UnLockPaint();
        return ReadTexture(Result);
      };
      // The pooled targets twice, so that the second frame binds kept framebuffers.
      (void)Frame(PoolIn, PoolOut, PoolFrame);
      const std::vector<uint32_t> Pooled = Frame(PoolIn, PoolOut, PoolFrame);
      const std::vector<uint32_t> Fresh = Frame(NewTarget(), NewTarget(), NewTarget());
      if (Fresh.empty()) continue;  // a transition that needs a value this test does not give
      ASSERT_EQ(Pooled.size(), Fresh.size());
      for (size_t P = 0; P < Fresh.size(); ++P)
        ASSERT_TRUE(PixelNear(Pooled[P], Fresh[P], 1)) << "pixel " << P;
      if (Progress == 0.5f) SavePng(Pooled, W, H, "pooled-" + UTF16ToUTF8(Uid) + "-half");
      ++Frames;
    }
  }
  // The shipped transitions ran.
  EXPECT_GT(Frames, 0);
}

}  // namespace

namespace {

// Cut compiled files beside their source: the compile pass deletes or renews each, the
// listing skips what it cannot read, and a handle of a listed file loads or refuses.
TEST_F(TransitionRegistry, CutCompiledFilesAreRenewedOrSkipped) {
  Start();
  const std::string Dfx = Root + "kvDXWipe.hlsl.dfx";
  const std::string Bytes = lmrtest::ReadFileBytes(Dfx);
  ASSERT_FALSE(Bytes.empty());
  const Ref<IkvContext> C = dx9test::NewContext();
  for (size_t Cut = 0; Cut < Bytes.size(); Cut += Bytes.size() / 23 + 1) {
    SCOPED_TRACE(Cut);
    lmrtest::WriteFileBytes(Root + "copy.hlsl.dfx", Bytes.substr(0, Cut));
    lmrtest::WriteFileBytes(Dfx, Bytes.substr(0, Cut));
    Refresh();
    // With its source the file is gone or whole again; the copy without one stays as cut.
    if (fs::exists(Dfx)) {
      auto H = Registry->CreateTransitionHandle(u"kvDXWipe");
      ASSERT_NE(H, nullptr);
      EXPECT_EQ(H->Init(C, 0, 0, 8, 8, 100, Variant(), false, nullptr), 0);
    }
    EXPECT_TRUE(fs::exists(Root + "copy.hlsl.dfx"));
    for (auto I = Registry->EnumFirstItem(); I; I = Registry->EnumNextItem()) {
      auto H = Registry->CreateTransitionHandle(I->UID);
      ASSERT_NE(H, nullptr);
      const int32_t R = H->Init(C, 0, 0, 8, 8, 100, Variant(), false, nullptr);
      EXPECT_TRUE(R == 0 || R == kvE_UNEXPECTED);
    }
    Refresh();
    EXPECT_TRUE(fs::exists(Dfx));
  }
}

}  // namespace
