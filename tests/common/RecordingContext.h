// A rendering context without a device, for tests of everything above the back end: it
// records every low call with its arguments, in order, and answers as the test set it
// (device creation failing N times, a reset needed for N checks, shaders that do not
// compile, textures in plain memory with real locks, swap chains that present). Sleeps
// of the reset loop are counted, not slept. A host window double (TRecordingHandle)
// may switch to FMX-native painting.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "KV.ContextBase.h"
#include "KV.ContextVertex.h"

namespace lmrtest {

// "Name(a,b,...)": the form every recorded call takes. Enumerations print as numbers,
// floats with %g.
inline void AppendArg(std::string& S, float V) {
  char B[32];
  std::snprintf(B, sizeof B, "%g", double(V));
  S += B;
}
inline void AppendArg(std::string& S, double V) { AppendArg(S, float(V)); }
inline void AppendArg(std::string& S, const char* V) { S += V; }
inline void AppendArg(std::string& S, const std::string& V) { S += V; }
template <typename T>
inline void AppendArg(std::string& S, T V) {
  S += std::to_string(int64_t(V));
}
template <typename... A>
std::string Call(const char* Name, A... Args) {
  std::string S = Name;
  S += '(';
  bool First = true;
  ((S += First ? "" : ",", AppendArg(S, Args), First = false), ...);
  S += ')';
  return S;
}

class TRecordingContext;

// A texture in plain memory, 4 bytes a pixel (BGRA; asked for None, the context makes BGRA).
class TRecordingTexture : public TkvTexture {
 public:
  std::vector<uint8_t> Pixels;
  bool DeviceObject = true;
  std::atomic<int32_t> OSRefs{1};

  void ReleaseDeviceObjects() override {
    Record("ReleaseDeviceObjects");
    DeviceObject = false;
  }
  void RecreateDeviceObjects() override {
    Record("RecreateDeviceObjects");
    DeviceObject = true;
  }
  // Calls of this texture's device-object hooks, in order.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> G(FLock);
    return FEvents;
  }

 protected:
  bool IsValidLow() override { return DeviceObject; }
  int32_t GetRefCountOSLow() override { return OSRefs; }

 private:
  void Record(const char* What) {
    std::lock_guard<std::mutex> G(FLock);
    FEvents.emplace_back(What);
  }
  std::mutex FLock;
  std::vector<std::string> FEvents;
};

class TRecordingLock : public TkvTextureLock {
 public:
  void* Data = nullptr;
  int32_t Pitch = 0;
  void* GetData() override { return Data; }
  int32_t GetPitch() override { return Pitch; }
};

// A swap chain whose device object is made from its window's size; presenting calls the
// present callback as a back end does.
class TRecordingSwapChain : public TkvSwapChain {
 public:
  bool DeviceObject = false;
  int32_t Inits = 0;
  Ref<IkvTexture> BackBuffer;  // what GetTexture answers
  // Presents fail while set (a window surface whose window has gone).
  std::atomic<bool> PresentFails{false};
  std::atomic<int32_t> Presents{0};

  void ReleaseDeviceObjects() override { DeviceObject = false; }

 protected:
  bool IsValidLow() override { return DeviceObject; }
  Ref<IkvTexture> GetTextureLow() override { return BackBuffer; }
  void InitSwapChainLow(const Ref<IkvContextHandle>& Handle) override {
    ++Inits;
    if (Handle) SetSize(Handle->GetWidth(), Handle->GetHeight(), Handle->GetScale());
    DeviceObject = true;
  }
  bool PresentSwapChainLow(bool) override {
    DoPresentCallBack(this);
    Presents.fetch_add(1);
    return !PresentFails.load();
  }
};

class TRecordingContext : public TkvContextBase {
 public:
  // Answers, set by the test
  int32_t CreateFailures = 0;      // the next N device creations fail
  bool CreateAlwaysFails = false;  // every creation fails
  int32_t ResetNeededChecks = 0;   // DeviceResetNeeded answers true N more times
  bool ResetAlwaysNeeded = false;  // ... or always
  bool ShadersFail = false;        // InitShaderLow fails (no filters)
  bool LocksFail = false;          // LockTexture answers none
  bool DrawRaises = false;         // DrawPrimitiveLow raises
  bool TexturesFail = false;       // CreateTextureLow answers none
  std::atomic<bool> ScenesFail{false};  // BeginSceneLow fails (a device that cannot draw now)
  TkvResourceFlags TextureFlags;   // flags of every texture made
  uint32_t Retrace = 60;
  std::atomic<int32_t> Sleeps{0};
  std::atomic<int32_t> TexturesMade{0};
  // Set by DrawPrimitiveLow: the vertices drawn last and the stage-0 texture then.
  std::vector<std::unique_ptr<TkvVertexBuffer>> Drawn;
  Ref<IkvTexture> Stage0;
  // When false nothing is recorded (for benchmarks).
  bool Recording = true;

  using TkvContextBase::FDeviceCaps;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> G(FLogLock);
    return FLog;
  }
  // The calls whose name starts with one of the prefixes.
  std::vector<std::string> Calls(std::initializer_list<const char*> Prefixes) {
    std::vector<std::string> R;
    for (const std::string& C : Calls())
      for (const char* P : Prefixes)
        if (C.rfind(P, 0) == 0) {
          R.push_back(C);
          break;
        }
    return R;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> G(FLogLock);
    FLog.clear();
    Drawn.clear();
  }
  // Builds the entry only while recording.
  template <typename... A>
  void LogCall(const char* Name, A... Args) {
    if (Recording) Log(Call(Name, Args...));
  }
  void Log(const char* S) {
    if (Recording) Log(std::string(S));
  }
  void Log(std::string S) {
    if (!Recording) return;
    std::lock_guard<std::mutex> G(FLogLock);
    FLog.push_back(std::move(S));
  }

  // Public for tests: the base's slots
  using TkvContextBase::DoDeviceLost;
  using TkvContextBase::DoDeviceRestored;

 protected:
  bool CreateDevice(bool Initial, const Ref<IkvContext>&) override {
    LogCall("CreateDevice", Initial);
    if (CreateAlwaysFails) return false;
    if (CreateFailures > 0) {
      --CreateFailures;
      return false;
    }
    return true;
  }
  void FreeDevice() override { Log("FreeDevice()"); }
  bool DeviceResetNeeded() override {
    if (ResetAlwaysNeeded) return true;
    if (ResetNeededChecks > 0) {
      --ResetNeededChecks;
      return true;
    }
    return false;
  }
  void ResetDeviceStates() override { Log("ResetDeviceStates()"); }
  void RenderTargetChanging() override { Log("RenderTargetChanging()"); }
  void RenderTargetChanged() override { Log("RenderTargetChanged()"); }
  bool BeginSceneLow() override {
    Log("BeginSceneLow()");
    return !ScenesFail.load();
  }
  void EndSceneLow() override { Log("EndSceneLow()"); }
  void ClearLow(TAlphaColor C) override { LogCall("ClearLow", C); }
  void ClearRectLow(TAlphaColor C, const TkvVectorRectF& R) override {
    LogCall("ClearRectLow", C, R.Left, R.Top, R.Width, R.Height);
  }
  bool PresentLow(bool FastPass) override {
    LogCall("PresentLow", FastPass);
    return true;
  }
  bool BeginFilterPassLow(int32_t Pass) override {
    LogCall("BeginFilterPassLow", Pass);
    return true;
  }
  void EndFilterPassLow() override { Log("EndFilterPassLow()"); }
  bool InitShaderLow(const Ref<IkvContextShader>& Shader) override {
    LogCall("InitShaderLow", Shader->GetKind());
    if (ShadersFail) return false;
    Shader->SetHandle(++FShaderHandles);
    return true;
  }
  void FinalizeShaderLow(const Ref<IkvContextShader>& Shader) override {
    LogCall("FinalizeShaderLow", Shader->GetHandle());
    Shader->SetHandle(0);
  }
  void SetShaders(const Ref<IkvContextShader>& VS, const Ref<IkvContextShader>& PS) override {
    LogCall("SetShaders", VS ? VS->GetHandle() : 0, PS ? PS->GetHandle() : 0);
  }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, int32_t V) override { Var(K, N, V); }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, float V) override { Var(K, N, V); }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, bool V) override { Var(K, N, V); }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, TAlphaColor V) override { Var(K, N, V); }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, const TMatrix3D&) override { Var(K, N, "matrix"); }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, const Ref<IkvTexture>& T) override {
    Var(K, N, T ? T->GetUniqueID() : 0);
  }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, const TPoint& V) override {
    Var(K, N, Call("P", V.X, V.Y));
  }
  void SetShaderVariableLow(TContextShaderKind K, const String& N, const TPointF& V) override {
    Var(K, N, Call("P", V.X, V.Y));
  }
  void SetRenderStateLow(TkvRenderState S, TkvRenderStateValues V) override { LogCall("SetRenderStateLow", S, V); }
  void SetSamplerStateLow(TkvSamplerState S, TkvSamplerStateValue V) override { LogCall("SetSamplerStateLow", S, V); }
  void SetTextureLow(int32_t Stage, const Ref<IkvTexture>& T) override {
    LogCall("SetTextureLow", Stage, T ? T->GetUniqueID() : 0);
    if (Stage == 0) Stage0 = T;
  }
  void DrawPrimitiveLow(TPrimitivesKind Kind, TkvVertexBuffer* V) override {
    LogCall("DrawPrimitiveLow", Kind, V->Length());
    if (DrawRaises) throw Exception(u"draw failed");
    if (!Recording) return;
    auto Copy = std::make_unique<TkvVertexBuffer>(V->VertexFormat(), V->Length());
    if (V->Size() > 0) std::memcpy(Copy->Buffer(), V->Buffer(), size_t(V->Size()));
    Drawn.push_back(std::move(Copy));
  }
  Ref<IkvSwapChain> CreateSwapChainLow(const Ref<IkvContextHandle>&) override {
    Log("CreateSwapChainLow()");
    return Ref<IkvSwapChain>(new TRecordingSwapChain);
  }
  Ref<IkvTexture> CreateTextureLow(uint32_t& W, uint32_t& H, TPixelFormat& PF, TkvResourceTypes,
                                   const Ref<IkvTexture>&) override {
    LogCall("CreateTextureLow", W, H, PF);
    if (TexturesFail) return nullptr;
    if (PF == TPixelFormat::None) PF = TPixelFormat::BGRA;  // the device's own format
    ++TexturesMade;
    auto* T = new TRecordingTexture;
    T->Pixels.assign(size_t(W) * H * 4, 0);
    T->SetResourceFlags(TextureFlags);
    return Ref<IkvTexture>(T);
  }
  uint32_t GetVertRetraceLow() override { return Retrace; }
  void SleepLow(uint32_t) override { ++Sleeps; }

 public:
  Ref<IkvTextureLock> LockTexture(TkvTexture* Texture, const TRect*, TkvTextureLockFlags Flags) override {
    LogCall("LockTexture", Texture->GetUniqueID(), FlagBits(Flags));
    if (LocksFail) return nullptr;
    auto* T = dynamic_cast<TRecordingTexture*>(Texture);
    auto* L = new TRecordingLock;
    L->Data = T->Pixels.data();
    L->Pitch = int32_t(T->GetWidth() * 4);
    Ref<IkvTextureLock> R(L);
    L->SetTexture(Ref<IkvTexture>(Texture), Flags);
    return R;
  }
  void UnlockTexture(IkvTextureLock*) override { Log("UnlockTexture()"); }

  static int32_t FlagBits(TkvTextureLockFlags Flags) {
    int32_t B = 0;
    for (int32_t I = 0; I <= int32_t(tlfNoOverwrite); ++I)
      if (Flags.Contains(TkvTextureLockFlag(I))) B |= 1 << I;
    return B;
  }

 private:
  template <typename V>
  void Var(TContextShaderKind Kind, const String& Name, const V& Value) {
    if (Recording) Log(Call("SetShaderVariableLow", Kind, UTF16ToUTF8(Name), Value));
  }

  std::mutex FLogLock;
  std::vector<std::string> FLog;
  uint64_t FShaderHandles = 0;
};

// A host window without a native window; CanSwitch says whether FMX-native painting is
// available.
class TRecordingHandle : public TkvContextHandleBase {
 public:
  bool CanSwitch = true;
  std::atomic<int32_t> NativeFrees{0};
  std::atomic<int32_t> SwitchAsks{0};

 protected:
  void FreeNativeHandle() override { ++NativeFrees; }
  bool CanSwitchToFMXNativePainting(const std::function<void()>&) override {
    ++SwitchAsks;
    return CanSwitch;
  }
};

}  // namespace lmrtest
