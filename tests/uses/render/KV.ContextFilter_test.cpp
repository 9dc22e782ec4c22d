/*
 * Tests the filter classes against a context that writes each shader call into a list of strings,
 * so no graphics device is needed. Filters hold named values; BeginPass selects a pass,
 * UpdateFilterVariables sends values and matrices to the context, and EndPass closes the pass.
 * Tests clear the list just before the step they examine, then compare it whole or search it for
 * single entries. The last part takes the GLSL text of the built-in effects, compiles and links it
 * with glslang, and checks that its uniforms match the effect's table.
 */
#include "KV.ContextFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GPU.EffectContainer.h"
#include "KV.ContextDims.h"
#include "KV.FilterShrink.h"
#include "KV.FilterTextureStage.h"
#include "System.Classes.h"

namespace {

// Stands for a texture by its size alone. The filters read the size, and the context records the
// width, so tests give textures different widths to tell them apart.
class TTextureDouble : public TInterfacedObject, public IkvTexture {
 public:
  TTextureDouble(uint32_t W, uint32_t H) : FW(W), FH(H) {}
  Ref<IkvContext> GetContext() override { return nullptr; }
  TkvResourceTypes GetResourceTypes() override { return {rtTexture}; }
  TkvResourceFlags GetResourceFlags() override { return {}; }
  bool GetValid() override { return true; }
  int64_t GetUniqueID() override { return 1; }
  void DeviceLost() override {}
  void DeviceRestored() override {}
  uint32_t GetWidth() override { return FW; }
  uint32_t GetHeight() override { return FH; }
  TPixelFormat GetPixelFormat() override { return TPixelFormat::None; }
  int32_t GetRefCount() override { return RefCount(); }
  int32_t GetRefCountOS() override { return 0; }
  Ref<IkvTextureLock> LockRect(const TRect*, TkvTextureLockFlags) override { return nullptr; }
  void UpdateTexture(const void*, int32_t) override {}
  void CopyTo(const Ref<IkvTexture>&) override {}
  void CopyTo(TObject*) override {}
  void SaveToFile(const String&) override {}

 private:
  uint32_t FW, FH;
};

std::string U8(const String& S) { return UTF16ToUTF8(S); }
// The trailing space belongs to the text, which is why entries such as "InitShader VS " end in a
// space in the expected lists. Any kind other than the vertex shader reads as PS.
std::string KindText(TContextShaderKind K) { return K == TContextShaderKind::VertexShader ? "VS " : "PS "; }

// A context that draws nothing and records what the filters ask of it.
class TContextDouble : public TInterfacedObject, public IkvContext {
 public:
  // Tests flip these three switches to make the context invalid, or to make it refuse a shader or
  // a pass.
  bool Valid = true;
  bool InitShaderResult = true;
  bool BeginFilterPassResult = true;
  // Entries stay in call order and pile up until a test clears them, so an exact comparison also
  // checks the order.
  std::vector<std::string> Calls;
  // A real dimensions object, so the matrices a filter asks for come from the actual calculation
  // and not from a stub.
  Ref<IkvContextDims> Dims{new TkvContextDims};

  void Record(TContextShaderKind K, const String& Name, const std::string& Value) {
    Calls.push_back(KindText(K) + U8(Name) + "=" + Value);
  }

  // From here down to BeginFilterPass the members only satisfy the interface with neutral results.
  // They record nothing, so an empty list says nothing about whether they were called.
  Ref<IkvContext> GetSharedContext() override { return nullptr; }
  TkvContextCaps GetDeviceCaps() override { return {}; }
  bool GetValid() override { return Valid; }
  Ref<IkvContextInitParams> GetInitParams() override { return nullptr; }
  void SetInitParams(const Ref<IkvContextInitParams>&) override {}
  Ref<IkvContextDims> GetDims() override { return Dims; }
  bool GetResetNeeded() override { return false; }
  uint32_t GetVertRetrace() override { return 60; }
  uint32_t GetVertRetractInterval() override { return 16; }
  TkvSafeIntf<IkvSwapChain> GetMainSwapChain() override { return {}; }
  void SetMainSwapChain(const TkvSafeIntf<IkvSwapChain>&) override {}
  TkvSafeIntf<IkvSwapChain> GetSwapChain() override { return {}; }
  void SetSwapChain(const TkvSafeIntf<IkvSwapChain>&) override {}
  Ref<IkvTexture> GetRenderTarget() override { return nullptr; }
  TkvVectorRectF GetViewPort() override { return {}; }
  void SetViewPort(const TkvVectorRectF&) override {}
  TkvVectorRectF GetViewPortPost() override { return {}; }
  void SetViewPortPost(const TkvVectorRectF&) override {}
  Ref<IkvContextFilter> GetCurrentFilter() override { return nullptr; }
  TkvContextResetEvent GetOnReset() override { return {}; }
  void SetOnReset(TkvContextResetEvent) override {}
  TNotifyEvent GetOnDeviceLost() override { return {}; }
  void SetOnDeviceLost(TNotifyEvent) override {}
  TNotifyEvent GetOnDeviceChanged() override { return {}; }
  void SetOnDeviceChanged(TNotifyEvent) override {}
  bool InitContext(const Ref<IkvContext>&) override { return true; }
  bool ResetContext() override { return true; }
  bool Reset() override { return true; }
  bool ResetNow() override { return true; }
  bool ResetLow() override { return true; }
  bool ResetIfNeeded() override { return true; }
  Ref<IkvSwapChain> CreateSwapChain(const Ref<IkvContextHandle>&, bool, bool) override { return nullptr; }
  void TextureDims(uint32_t&, uint32_t&) override {}
  Ref<IkvTexture> CreateTexture2(uint32_t, uint32_t, TPixelFormat, TkvResourceTypes, const Ref<IkvTexture>&) override {
    return nullptr;
  }
  Ref<IkvTexture> CreateTexture(uint32_t&, uint32_t&, TPixelFormat, TkvResourceTypes, const Ref<IkvTexture>&) override {
    return nullptr;
  }
  Ref<IkvTexture> CreateTexture(TStream&, TkvResourceTypes, const Ref<IkvTexture>&) override { return nullptr; }
  Ref<IkvTexture> CreateTexture(TObject*, TkvResourceTypes, const Ref<IkvTexture>&) override { return nullptr; }
  void CleanUpRenderTargetBuffer() override {}
  Ref<IkvTexture> GetRenderTargetFromBuffer(uint32_t, uint32_t, TkvContextClientList*) override { return nullptr; }
  Ref<IkvTexture> GetTextureFromBuffer(uint32_t, uint32_t, TkvResourceTypes, TkvContextClientList*) override {
    return nullptr;
  }
  Ref<IkvTexture> GetTextureFromBuffer(TObject*, TkvResourceTypes, TkvContextClientList*) override { return nullptr; }
  void RenderTexture(const Ref<IkvTexture>&, TkvVertexBuffer*, TkvSamplerStateValue) override {}
  void RenderTexture(const Ref<IkvTexture>&, const TkvVectorRectF&, TkvSamplerStateValue) override {}
  void RenderTexture(const Ref<IkvTexture>&, const TkvVectorRectF&, const TkvVectorRectF&, bool, bool,
                     int32_t) override {}
  void RenderTexture(const Ref<IkvTexture>&, TkvVertexBuffer*, const TkvVectorRectF&, bool, bool, int32_t,
                     int32_t) override {}
  void RenderTextureAlphaChannel(const Ref<IkvTexture>&, TkvVertexBuffer*, const TkvVectorRectF&, int32_t,
                                 TkvVideoAlphaChannelMode) override {}
  void UpdateTexture(const Ref<IkvTexture>&, const void*, int32_t) override {}
  void CopyTo(const Ref<IkvTexture>&, const TkvBitmapData&) override {}
  void CopyTo(const Ref<IkvTexture>&, const Ref<IkvTexture>&) override {}
  void CopyTo(TObject*, const Ref<IkvTexture>&) override {}
  void CopyTo(const Ref<IkvTexture>&, const Ref<IkvTexture>&, const TRect&, const TPoint&) override {}
  void CopyTo(const Ref<IkvTexture>&, TObject*) override {}
  void CrossCopyTo(TObject*, const Ref<IkvTexture>&) override {}
  void ResetStates() override {}
  void ResetAllMatrix() override {}
  void ResetWorldMatrix() override {}
  void ResetSwapChain() override {}
  void Resize(float, float, float) override {}
  bool TryLockPaint() override { return true; }
  void LockPaint() override {}
  void UnLockPaint() override {}
  TkvContextState* SaveState() override { return nullptr; }
  void RestoreState(TkvContextState*&) override {}
  bool BeginScene() override { return true; }
  void EndScene() override {}
  void Clear(TAlphaColor) override {}
  void Clear(TAlphaColor, const TkvVectorRectF&) override {}
  void FillRect(TAlphaColor, const TkvVectorRectF&) override {}
  void BlendRect(TAlphaColor, const TkvVectorRectF&) override {}
  void BeginBoost() override {}
  void EndBoost() override {}
  bool Present(bool) override { return true; }
  void EndRenderLoop(bool) override {}
  // The call is recorded before the switch decides the result, so a refused pass still leaves an
  // entry. Its absence means the filter never asked.
  bool BeginFilterPass(const Ref<IkvContextFilter>&, int32_t Pass) override {
    Calls.push_back("BeginFilterPass " + std::to_string(Pass));
    return BeginFilterPassResult;
  }
  void EndFilterPass() override { Calls.push_back("EndFilterPass"); }
  // Recorded even when the result is false, in the same way as a refused pass.
  bool InitShader(const Ref<IkvContextShader>& Shader) override {
    Calls.push_back(std::string("InitShader ") + KindText(Shader->GetKind()));
    return InitShaderResult;
  }
  void FinalizeShader(const Ref<IkvContextShader>& Shader) override {
    Calls.push_back(std::string("FinalizeShader ") + KindText(Shader->GetKind()));
  }
  void CommitFilterVariables() override {}
  // Each overload marks its value with a type prefix: i for integer, f for float, c for colour, p
  // and pf for points. A value sent through the wrong overload therefore fails, even if the number
  // is the same.
  void SetShaderVariable(TContextShaderKind K, const String& N, int32_t V) override {
    Record(K, N, "i" + std::to_string(V));
  }
  void SetShaderVariable(TContextShaderKind K, const String& N, float V) override {
    Record(K, N, "f" + std::to_string(V));
  }
  void SetShaderVariable(TContextShaderKind K, const String& N, bool V) override { Record(K, N, V ? "true" : "false"); }
  void SetShaderVariable(TContextShaderKind K, const String& N, TAlphaColor V) override {
    Record(K, N, "c" + std::to_string(V));
  }
  // Only the fact that a matrix arrived is kept, not its contents.
  void SetShaderVariable(TContextShaderKind K, const String& N, const TMatrix3D&) override { Record(K, N, "matrix"); }
  // A texture is written as its width, and a null texture gets its own text so that it is not
  // dereferenced.
  void SetShaderVariable(TContextShaderKind K, const String& N, const Ref<IkvTexture>& T) override {
    Record(K, N, T ? "texture " + std::to_string(T->GetWidth()) : "no texture");
  }
  void SetShaderVariable(TContextShaderKind K, const String& N, const TPoint& V) override {
    Record(K, N, "p" + std::to_string(V.X) + "," + std::to_string(V.Y));
  }
  void SetShaderVariable(TContextShaderKind K, const String& N, const TPointF& V) override {
    Record(K, N, "pf" + std::to_string(V.X) + "," + std::to_string(V.Y));
  }
  void SetRenderState(TkvRenderState, TkvRenderStateValues) override {}
  void SetTextureStageState(TkvTextureStageState, uint32_t) override {}
  void SetTFactorColor(TAlphaColor) override {}
  void SetSamplerState(TkvSamplerState, TkvSamplerStateValue) override {}
  void SetTexture(int32_t, const Ref<IkvTexture>&) override {}
  void DrawPrimitive(TPrimitivesKind, TkvVertexBuffer*) override {}
  void PaintFrame(float, float, float, float, TAlphaColor, float) override {}
  void PaintLine(float, float, float, float, TAlphaColor, float) override {}
  TkvContextRenderTargetInfo SetRenderTarget(const Ref<IkvTexture>&) override { return {}; }
  void RestoreRenderTarget(const TkvContextRenderTargetInfo&) override {}
  TkvSamplerStateValue SetFilterState(TkvSamplerStateValue V) override { return V; }
  void PaintTexture(const TkvVectorRectF&, const Ref<IkvTexture>&, TAlphaColor, bool, int32_t, const TkvVectorRectF&,
                    bool) override {}
  bool SameDevice(const Ref<IkvContext>&) override { return false; }
};

// A one-pass effect filter over the test context, with its MoveValuesToShader exposed.
class TTestFilter : public TkvContextFilter {
 public:
  // Both shaders have to be in place before InitShaders, which passes them to the context in list
  // order, vertex first. The filter calls the context again when it is released, so callers
  // declare the context before the filter and it is destroyed after it.
  static Ref<TTestFilter> Make(IkvContext* Context) {
    Ref<TTestFilter> F(new TTestFilter);
    F->FPassCount = 1;
    F->CreateDefaultVertexShader();
    // The shader has no sources at all, which is enough here because the context never compiles
    // anything.
    F->FShaders.push_back(Ref<IkvContextShader>(new TkvContextShader(TContextShaderKind::PixelShader, {})));
    // An ASSERT would not compile in a function that returns a value, so a failure is noted and
    // the filter is returned anyway.
    EXPECT_TRUE(F->InitShaders(Context));
    return F;
  }
};

// Returns the text of the exception that the call raises. If nothing is raised, the placeholder
// comes back and cannot equal an expected message, so a missing exception fails the comparison
// too.
String Message(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"(no exception)";
}

// Looks for a complete entry, not part of one, and ignores its position and how often it occurs.
bool Has(const std::vector<std::string>& Calls, const std::string& Call) {
  return std::find(Calls.begin(), Calls.end(), Call) != Calls.end();
}

TEST(KVContextFilter, NamedValues) {
  Ref<TContextDouble> Ctx(new TContextDouble);
  Ref<TTestFilter> F = TTestFilter::Make(Ctx.get());
  F->SetFilterValuesAsInteger(u"Alpha", 10);
  F->SetFilterValuesAsInteger(u"alpha", 20);  // names compare case-insensitively
  // The second spelling replaced the first value instead of adding another entry, so the count
  // stays at 1.
  EXPECT_EQ(F->Values().size(), 1u);
  EXPECT_EQ(F->GetFilterValuesAsInteger(u"ALPHA"), 20);
  EXPECT_TRUE(F->GetValueExists(u"aLpHa"));

  // Missing names read as the type's zero.
  EXPECT_EQ(F->GetFilterValuesAsInteger(u"Missing"), 0);
  EXPECT_EQ(F->GetFilterValuesAsFloat(u"Missing"), 0);
  EXPECT_FALSE(F->GetFilterValuesAsBoolean(u"Missing"));
  EXPECT_EQ(F->GetFilterValuesAsPointF(u"Missing"), TPointF());
  EXPECT_FALSE(F->GetFilterValuesAsTexture(u"Missing"));
  EXPECT_FALSE(F->GetValueExists(u"Missing"));

  // A value of another type raises.
  F->SetFilterValuesAsPointF(u"Centre", TPointF(1, 2));
  F->SetFilterValuesAsBoolean(u"On", true);
  const String Cast = u"Invalid class typecast";
  EXPECT_EQ(Message([&] { F->GetFilterValuesAsInteger(u"Centre"); }), Cast);
  // The two point types are not interchangeable: a value stored as a TPointF cannot be read as a
  // TPoint. The only conversion accepted in this test is from integer to float.
  EXPECT_EQ(Message([&] { F->GetFilterValuesAsPoint(u"Centre"); }), Cast);
  EXPECT_EQ(Message([&] { F->GetFilterValuesAsTexture(u"On"); }), Cast);
  EXPECT_EQ(Message([&] { F->GetFilterValuesAsFloat(u"On"); }), Cast);
  EXPECT_EQ(F->GetFilterValuesAsFloat(u"Alpha"), 20.0f);  // an integer reads as a number

  // Saving and restoring: restore brings the saved values back; none changes nothing.
  TkvFilterState* State = F->SaveState();
  F->SetFilterValuesAsInteger(u"Alpha", 99);
  F->SetFilterValuesAsInteger(u"Extra", 1);
  // RestoreState takes the pointer by reference, so even an empty state needs a variable.
  TkvFilterState* None = nullptr;
  F->RestoreState(None);
  EXPECT_EQ(F->GetFilterValuesAsInteger(u"Alpha"), 99);
  // Restoring replaces the whole set of values: Alpha goes from 99 back to 20, and Extra, which
  // was added after the save, disappears.
  F->RestoreState(State);
  EXPECT_EQ(State, nullptr);
  EXPECT_EQ(F->GetFilterValuesAsInteger(u"Alpha"), 20);
  EXPECT_FALSE(F->GetValueExists(u"Extra"));
}

TEST(KVContextFilter, PassesAndShaderVariables) {
  Ref<TContextDouble> Ctx(new TContextDouble);
  Ref<TTestFilter> F = TTestFilter::Make(Ctx.get());
  EXPECT_EQ(Ctx->Calls, (std::vector<std::string>{"InitShader VS ", "InitShader PS "}));
  Ctx->Calls.clear();

  // A negative pass number is turned down by the filter itself, before the context hears of it, so
  // the list stays empty.
  EXPECT_FALSE(F->BeginPass(-1));
  EXPECT_EQ(F->Pass, -1);
  EXPECT_TRUE(Ctx->Calls.empty());

  ASSERT_TRUE(F->BeginPass(0));
  EXPECT_EQ(F->Pass, 0);
  EXPECT_TRUE(F->GetPixelShader());
  // The matrix goes out under two names, because vertex shaders differ in which one they declare.
  F->UpdateFilterVariables();
  EXPECT_TRUE(Has(Ctx->Calls, "VS MVPMatrix=matrix"));
  EXPECT_TRUE(Has(Ctx->Calls, "VS WorldViewProj=matrix"));
  F->EndPass();
  EXPECT_EQ(F->Pass, -1);
  EXPECT_EQ(Ctx->Calls.back(), "EndFilterPass");

  // A refused pass leaves none running; an invalid context makes no calls at all.
  Ctx->BeginFilterPassResult = false;
  EXPECT_FALSE(F->BeginPass(0));
  EXPECT_EQ(F->Pass, -1);
  Ctx->Calls.clear();
  // From here the filter has to stop at its own validity check: neither starting a pass nor
  // setting a variable may reach the context.
  Ctx->Valid = false;
  EXPECT_FALSE(F->BeginPass(0));
  F->SetShaderInteger(TContextShaderKind::PixelShader, u"X", 1);
  EXPECT_TRUE(Ctx->Calls.empty());
}

TEST(KVContextFilter, MovingValuesAndReleasingTextures) {
  Ref<TContextDouble> Ctx(new TContextDouble);
  Ref<TTestFilter> F = TTestFilter::Make(Ctx.get());
  Ref<IkvTexture> Plain(new TTextureDouble(64, 32));
  Ref<IkvTexture> Typed(new TTextureDouble(128, 16));
  F->SetFilterValuesAsInteger(u"Count", 3);
  F->SetFilterValuesAsFloat(u"Amount", 0.5f);
  F->SetFilterValuesAsBoolean(u"On", true);
  // Colours are recorded in decimal, so 0xFF102030 appears below as 4279246896.
  F->SetFilterValuesAsColor(u"Tint", 0xFF102030);
  F->SetFilterValuesAsPoint(u"Cell", TPoint(2, 3));
  F->SetFilterValuesAsPointF(u"Centre", TPointF(0.5f, 0.25f));
  F->SetFilterValuesAsMatrix(u"Turn", TMatrix3D::Identity());
  // Stored as a plain interface, and the move still recognises it as a texture, which gives
  // "texture 64". The same kind of object stored through SetFilterValuesAsTexture is a different
  // type of value and is treated differently below.
  F->SetFilterValuesAsInterface(u"Mask", Ref<IInterface>(Plain.get()));
  F->SetFilterValuesAsTexture(u"Source", Typed);
  Ctx->Calls.clear();
  F->MoveValuesToShader();
  // The exact comparison fixes three things: values go out in the order they were set, they go to
  // the pixel shader only, and Source is left out because typed textures are not moved here.
  EXPECT_EQ(Ctx->Calls, (std::vector<std::string>{
                            "PS Count=i3", "PS Amount=f0.500000", "PS On=true", "PS Tint=c4279246896", "PS Cell=p2,3",
                            "PS Centre=pf0.500000,0.250000", "PS Turn=matrix", "PS Mask=texture 64"}));

  // Only the reference inside Mask is cleared. Its entry remains, so the name still exists but
  // reads as null.
  F->ReleaseTextures();
  EXPECT_FALSE(F->GetFilterValuesAsInterface(u"Mask"));      // the plain interface is dropped
  EXPECT_EQ(F->GetFilterValuesAsTexture(u"Source"), Typed);  // the typed texture stays
  EXPECT_TRUE(F->GetValueExists(u"Mask"));
}

TEST(KVContextFilter, BuiltInFilters) {
  Ref<TContextDouble> Ctx(new TContextDouble);
  {
    // The filter lives in an inner block so that leaving the block releases it while the context
    // is still there to record what happens.
    Ref<IkvContextFilter> Shrink = TkvFilterShrink::Create(Ctx.get());
    ASSERT_TRUE(Shrink);
    EXPECT_EQ(Shrink->GetPassCount(), 1);
    EXPECT_EQ(Shrink->GetFilterType(), ftEffect);
    Ref<IkvTexture> Source(new TTextureDouble(1000, 500));
    Shrink->SetFilterValuesAsTexture(u"SrcTexture", Source);
    // A fractional distance shows the split into two variables. The shader gets the whole number 2
    // as DistanceX, and the step size makes up the rest: 2.5 / 2 / 1000 = 0.00125. For Y, 3 / 3 /
    // 500 = 0.002.
    Shrink->SetFilterValuesAsFloat(u"DistX", 2.5f);
    Shrink->SetFilterValuesAsFloat(u"DistY", 3);
    // Set as an integer out of 255 but sent as a fraction: 51 / 255 = 0.2.
    Shrink->SetFilterValuesAsInteger(u"Alpha", 51);
    ASSERT_TRUE(Shrink->BeginPass(0));
    // Cleared after BeginPass, so the entries searched below come from UpdateFilterVariables
    // alone.
    Ctx->Calls.clear();
    Shrink->UpdateFilterVariables();
    for (const char* Call :
         {"VS MVPMatrix=matrix", "VS WorldViewProj=matrix", "PS SrcTexture=texture 1000", "PS DistanceX=i2",
          "PS DistanceY=i3", "PS SrcPixelSizeX=f0.001250", "PS SrcPixelSizeY=f0.002000", "PS Alpha=f0.200000"})
      EXPECT_TRUE(Has(Ctx->Calls, Call)) << Call;
    // The pass's shader carries the "shrink" effect under GLSL.
    ASSERT_TRUE(Shrink->GetPixelShader());
    TGpuEffect E;
    std::string Error;
    // The GLSL source is not bare shader text but a packed effect, which ReadGpuEffect has to
    // unpack before its technique name can be read.
    ASSERT_TRUE(ReadGpuEffect(Shrink->GetPixelShader()->GetSourceByArch(TContextShaderArch::GLSL).Code, E, Error))
        << Error;
    EXPECT_EQ(E.Technique, "shrink");
    Shrink->EndPass();
    EXPECT_FALSE(Shrink->GetPixelShader());  // none outside a pass
    // Empties the list so that only the calls made by the release remain. The shaders are
    // finalised in the reverse of the order in which they were initialised, pixel shader first.
    Ctx->Calls.clear();
  }
  // Released with its shaders finalised on the context.
  EXPECT_EQ(Ctx->Calls, (std::vector<std::string>{"FinalizeShader PS ", "FinalizeShader VS "}));

  Ref<IkvContextFilter> Stage = TkvFilterTextureStage::Create(Ctx.get());
  ASSERT_TRUE(Stage);
  struct Case {
    int32_t ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2;
    const char* SentAlphaOp;
  };
  // When the alpha operation and both its arguments repeat the colour ones, AlphaOp is sent as 0.
  // One difference is enough to send the real value: the second case differs only in the second
  // argument (8 against 4), the third only in the operation (1 against 2).
  for (const Case& C : {Case{4, 16, 4, 4, 16, 4, "PS AlphaOp=i0"}, Case{4, 16, 4, 4, 16, 8, "PS AlphaOp=i4"},
                        Case{2, 16, 4, 1, 16, 4, "PS AlphaOp=i1"}}) {
    // One filter serves all the cases, so every value is set again each time and nothing carries
    // over from the case before.
    Stage->SetFilterValuesAsInteger(u"ColorOp", C.ColorOp);
    Stage->SetFilterValuesAsInteger(u"ColorArg1", C.ColorArg1);
    Stage->SetFilterValuesAsInteger(u"ColorArg2", C.ColorArg2);
    Stage->SetFilterValuesAsInteger(u"AlphaOp", C.AlphaOp);
    Stage->SetFilterValuesAsInteger(u"AlphaArg1", C.AlphaArg1);
    Stage->SetFilterValuesAsInteger(u"AlphaArg2", C.AlphaArg2);
    // Recorded in decimal as 2164260863.
    Stage->SetFilterValuesAsColor(u"TFactorColor", 0x80FFFFFF);
    ASSERT_TRUE(Stage->BeginPass(0));
    Ctx->Calls.clear();
    Stage->UpdateFilterVariables();
    EXPECT_TRUE(Has(Ctx->Calls, C.SentAlphaOp)) << C.SentAlphaOp;
    EXPECT_TRUE(Has(Ctx->Calls, "PS ColorOp=i" + std::to_string(C.ColorOp)));
    EXPECT_TRUE(Has(Ctx->Calls, "PS TFactorColor=c2164260863"));
    EXPECT_TRUE(Has(Ctx->Calls, "VS WorldViewProj=matrix"));
    // Ends the pass before the next case begins one on the same filter.
    Stage->EndPass();
  }

  // A context that cannot initialise the shaders gets no filter.
  Ctx->InitShaderResult = false;
  EXPECT_FALSE(TkvFilterShrink::Create(Ctx.get()));
  EXPECT_FALSE(TkvFilterTextureStage::Create(Ctx.get()));
}

TEST(KVContextFilter, ShaderSources) {
  // GLSL appears twice on purpose: the lookup by architecture has to settle on the first match,
  // the one holding 3.
  Ref<IkvContextShader> S(new TkvContextShaderShader(
      TContextShaderKind::VertexShader,
      {TContextShaderSource(TContextShaderArch::DX9, {1, 2}), TContextShaderSource(TContextShaderArch::GLSL, {3}),
       TContextShaderSource(TContextShaderArch::GLSL, {4})}));
  EXPECT_EQ(S->GetShaderType(), stShader);
  EXPECT_EQ(S->GetSourceByArch(TContextShaderArch::GLSL).Code, std::vector<uint8_t>{3});  // the first one
  // Asking for an architecture that is not in the list does not raise. It returns a source that
  // reports itself as undefined and has no code.
  const TContextShaderSource Missing = S->GetSourceByArch(TContextShaderArch::Undefined);
  EXPECT_FALSE(Missing.IsDefined());
  EXPECT_TRUE(Missing.Code.empty());
  // The class decides the reported type: this one is an effect, while TkvContextShaderShader above
  // is a plain shader, whatever kind or sources they are given.
  Ref<IkvContextShader> E(new TkvContextShader(TContextShaderKind::PixelShader, {}));
  EXPECT_EQ(E->GetShaderType(), stEffect);

  TBytesStream Stream;
  const uint8_t Data[] = {9, 8, 7};
  // Writing leaves the stream positioned at its end, yet all three bytes are expected back, so the
  // helper must read from the start and not from the current position.
  Stream.WriteBuffer(Data, 3);
  const TContextShaderSource FromStream = TkvContextShader::ShaderSourceFromStream(TContextShaderArch::GLSL, Stream);
  EXPECT_EQ(FromStream.Code, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(FromStream.Arch, TContextShaderArch::GLSL);
}

}  // namespace

// ---------------------------------------------------------------------------
// The built-in GLSL through glslang's front end
// ---------------------------------------------------------------------------

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>
#include <gtest/gtest-spi.h>

#include <regex>
#include <set>

namespace {

// glslang's C interface: Debian builds the library without RTTI, which the C++ classes'
// sanitizer checks would need.
struct TGlslangProcess {
  // Initialisation and finalisation apply to the whole process and have to be paired, which the
  // constructor and destructor take care of.
  TGlslangProcess() { glslang_initialize_process(); }
  ~TGlslangProcess() { glslang_finalize_process(); }
};

// Describes one stage for glslang. The result keeps the Code pointer without copying the text, so
// the string must outlive every call that uses the structure.
glslang_input_t Input(glslang_stage_t Stage, const char* Code) {
  glslang_input_t I{};
  I.language = GLSLANG_SOURCE_GLSL;
  I.stage = Stage;
  I.client = GLSLANG_CLIENT_NONE;
  I.target_language = GLSLANG_TARGET_NONE;
  I.code = Code;
  // Applies to text that has no #version line of its own.
  I.default_version = 330;
  I.default_profile = GLSLANG_CORE_PROFILE;
  I.messages = GLSLANG_MSG_DEFAULT_BIT;
  I.resource = glslang_default_resource();
  return I;
}

// Compiles both stages as GLSL 330 core and links them; fails the test with glslang's log
// otherwise.
void CompileAndLink(const std::string& Vertex, const std::string& Fragment) {
  // A static local: glslang starts up on the first call, is shared by later ones and shuts down
  // when the program exits.
  static TGlslangProcess Process;
  const glslang_input_t VI = Input(GLSLANG_STAGE_VERTEX, Vertex.c_str());
  const glslang_input_t FI = Input(GLSLANG_STAGE_FRAGMENT, Fragment.c_str());
  glslang_shader_t* VS = glslang_shader_create(&VI);
  glslang_shader_t* FS = glslang_shader_create(&FI);
  glslang_program_t* P = glslang_program_create();
  // Parsing works on the preprocessed text, so preprocessing comes first and a failure there skips
  // the parse. The chain reports the first stage that fails and links only when both stages have
  // parsed. ADD_FAILURE does not leave the function, so the clean-up below always follows.
  if (!glslang_shader_preprocess(VS, &VI) || !glslang_shader_parse(VS, &VI))
    ADD_FAILURE() << "vertex: " << glslang_shader_get_info_log(VS);
  else if (!glslang_shader_preprocess(FS, &FI) || !glslang_shader_parse(FS, &FI))
    ADD_FAILURE() << "fragment: " << glslang_shader_get_info_log(FS);
  else {
    glslang_program_add_shader(P, VS);
    glslang_program_add_shader(P, FS);
    if (!glslang_program_link(P, GLSLANG_MSG_DEFAULT_BIT)) ADD_FAILURE() << "link: " << glslang_program_get_info_log(P);
  }
  // The program refers to the shaders added to it, so it has to be deleted before them.
  glslang_program_delete(P);
  glslang_shader_delete(FS);
  glslang_shader_delete(VS);
}

// The names of the uniforms a GLSL text declares.
std::set<std::string> DeclaredUniforms(const std::string& Source) {
  // Matches only the simple form of uniform, type, name and semicolon: "uniform sampler2D
  // SrcTexture;" yields SrcTexture. Arrays, initial values, precision qualifiers and uniform
  // blocks are not matched, so shaders that use them would need a wider pattern.
  static const std::regex Decl(R"(uniform\s+\w+\s+(\w+)\s*;)");
  std::set<std::string> Names;
  for (auto It = std::sregex_iterator(Source.begin(), Source.end(), Decl); It != std::sregex_iterator(); ++It)
    Names.insert((*It)[1].str());
  return Names;
}

// Shows that CompileAndLink does report errors, without which the test after it would prove
// little. The vertex text uses an undeclared x while the fragment text is valid, so exactly one
// failure is expected and its message must contain "vertex:".
TEST(KVContextFilter, BrokenShaderFailsToCompile) {
  EXPECT_NONFATAL_FAILURE(CompileAndLink("#version 330 core\nvoid main() { gl_Position = vec4(x); }\n",
                                         "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"),
                          "vertex:");
}

TEST(KVContextFilter, BuiltInShadersCompileAndLink) {
  struct Case {
    const char* Name;
    TGpuEffect Effect;
    std::set<std::string> Uniforms;
  };
  const Case Cases[] = {
      {"shrink",
       TkvFilterShrink::Effect(),
       {"WorldViewProj", "SrcTexture", "DistanceX", "DistanceY", "SrcPixelSizeX", "SrcPixelSizeY", "Alpha"}},
      {"TextureStage",
       TkvFilterTextureStage::Effect(),
       {"WorldViewProj", "SrcTexture", "ColorOp", "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2",
        "TFactorColor"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Effect.Technique, C.Name);
    // Has to stop the test when it fails, because the next line reads the first pass.
    ASSERT_EQ(C.Effect.Passes.size(), 1u);
    const TGpuEffectPass& P = C.Effect.Passes[0];
    EXPECT_EQ(P.Name, "p0");
    EXPECT_EQ(P.States, (TGpuStates{{"ZEnable", "false"}}));
    CompileAndLink(P.VertexSource, P.FragmentSource);
    std::set<std::string> Declared = DeclaredUniforms(P.VertexSource);
    // Joins the uniforms of both stages; a name declared in both counts once. Comparing for
    // equality catches a uniform that was added to the GLSL as well as one that was removed.
    Declared.merge(DeclaredUniforms(P.FragmentSource));
    EXPECT_EQ(Declared, C.Uniforms);
    // Every uniform the GLSL declares is in the effect's table under its GLSL name.
    std::set<std::string> Table;
    // The table is compared with the same list as the declarations, so the two must agree: a
    // uniform missing from the table fails, and so does a table entry that no shader declares.
    for (const TGpuEffectUniform& U : C.Effect.Uniforms) Table.insert(U.GLSLName);
    EXPECT_EQ(Table, C.Uniforms);
  }
  // The default vertex shader feeds either fragment stage.
  CompileAndLink(DefaultVertexShaderGLSL(), TkvFilterShrink::Effect().Passes[0].FragmentSource);
  // The default vertex shader calls its matrix MVPMatrix, where the built-in effects declare
  // WorldViewProj. Renaming either one would also affect the names that the filters send.
  EXPECT_EQ(DeclaredUniforms(DefaultVertexShaderGLSL()), std::set<std::string>{"MVPMatrix"});
}

}  // namespace
