// Two hand-overs of a 1080p frame on llvmpipe, each beside its raw road in the same run.
//
// The network video sender's frame: a surface frame added to the sender, mapped on the
// sender's thread, copied into the buffer it sends and sent through the fake runtime the
// tests build. The sender's thread sleeps a frame period after each send, so a frame's cost
// is read from the runtime's clock: the period between sends while every period brings a new
// frame, less the period while the previous frame is sent again (the runtime's own reading of
// the frame and the sleep are in both). Beside it: a fence waited for, glReadPixels of the
// texture and a memcpy of the pixels (target: within 1.2 ×).
//
// The surface bridge's frame: a producer publishes one of the three shared textures through
// the index file and signals; the bridge's loop copies it into a surface of its own and
// announces it; one pixel of that surface is read back. Beside it: the same texture drawn as
// a textured quad into a framebuffer, one pixel read back (target: within 1.2 ×).
//
// The figures are medians; run on a quiet machine.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FakeNDIRuntime.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.ContextSurfaceBridge.h"
#include "KV.EventObj.h"
#include "KV.NewTekNDISend.h"
#include "OS.KnownFolders.h"
#include "OS.SharedIndex.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

constexpr int W = 1920, H = 1080;
using TClock = std::chrono::steady_clock;

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t M = V.size() / 2;
  return V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
}

double MsSince(TClock::time_point T0) { return std::chrono::duration<double, std::milli>(TClock::now() - T0).count(); }

// Waits until Done, polling every 100 µs (false after TimeoutMs).
template <typename F>
bool WaitFor(F&& Done, int TimeoutMs = 5000) {
  const auto T0 = TClock::now();
  while (!Done()) {
    if (MsSince(T0) > TimeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Clears T to Colour on C, as a renderer writes its frame (the write leaves its fence).
void ClearTexture(const Ref<IkvContext>& C, const Ref<IkvTexture>& T, TAlphaColor Colour) {
  C->LockPaint();
  if (C->BeginScene()) {
    const TkvContextRenderTargetInfo Back = C->SetRenderTarget(T);
    C->Clear(Colour);
    C->RestoreRenderTarget(Back);
    C->EndScene();
  }
  C->UnLockPaint();
}

// The top left pixel of T: the GL work that wrote T is finished after it.
uint32_t FirstPixel(const Ref<IkvTexture>& T) {
  const TRect One(0, 0, 1, 1);
  const Ref<IkvTextureLock> L = T ? T->LockRect(&One, {tlfReadOnly}) : nullptr;
  if (!L || !L->GetData()) return 0;
  uint32_t P = 0;
  std::memcpy(&P, L->GetData(), 4);
  return P;
}

// ---------------------------------------------------------------------------
// The sender
// ---------------------------------------------------------------------------

struct TSendFigures {
  double NewPeriod = 0, ResendPeriod = 0, Raw = 0;
  std::string Error;
};

TSendFigures SendHalf(const std::string& Root) {
  TSendFigures F;
  const std::string Dir = Root + "/NDI";
  lmrtest::MakeFakeNDIRuntime(Dir, lmrtest::AllNDILibraries());
  InitNDIRuntime(UTF8ToUTF16(Dir));
  FakeNDIRecord* Rec = lmrtest::FakeNDIRecordOf(Dir);
  if (!NDIRuntimeLoaded() || !Rec) {
    F.Error = "the fake runtime did not load";
    return F;
  }
  auto Sends = [&] {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->Video.size();
  };
  auto SendTime = [&](size_t I) {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->Video[I].TimeUS;
  };
  {
    const Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->InitContext(nullptr);
    const Ref<IkvTexture> Surface =
        C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtRenderTarget, rtShareable, rtLockable}, nullptr);
    const Ref<IkvTexture> Decoy =
        C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtRenderTarget, rtShareable, rtLockable}, nullptr);
    Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1920x1080_60, u"Lumorascene Bench"));
    if (!Surface || !Decoy || !S->HasSender()) {
      F.Error = "no surface or no sender";
    } else {
      ClearTexture(C, Surface, 0xFF102030);
      S->AddFrame(Surface, 1);
      if (!WaitFor([&] { return Sends() >= 3; })) F.Error = "the sender sends nothing";
      // Blocks of periods: each period of a "new" block brings a frame added while the thread
      // sleeps (just after a send), each of a "resend" block none.
      std::vector<double> NewP, ResendP;
      uint32_t Frame = 1, LastSent = 1;
      for (int Block = 0; Block < 12 && F.Error.empty(); ++Block) {
        const bool New = Block % 2 == 0;
        size_t N = Sends();
        // The first period of a block still carries the previous block's kind.
        for (int I = 0; I < 7 && F.Error.empty(); ++I) {
          if (!WaitFor([&] { return Sends() > N; })) {
            F.Error = "the sender stopped";
            break;
          }
          N = Sends();
          if (I >= 2) (New ? NewP : ResendP).push_back(double(SendTime(N - 1) - SendTime(N - 2)) / 1000.0);
          // Past the runtime's reading of the frame just sent, the producer draws the same
          // in both kinds of block (into a texture never sent in a "resend" block), so that
          // only the frame's hand-over differs.
          std::this_thread::sleep_for(std::chrono::milliseconds(8));
          ++Frame;
          ClearTexture(C, New ? Surface : Decoy, 0xFF000000u | (Frame & 0xFF) << 8 | 0x40);
          if (New) {
            S->AddFrame(Surface, Frame);
            LastSent = Frame;
          }
        }
      }
      // The last frame arrived whole.
      if (F.Error.empty()) {
        WaitFor([&] { return Sends() > 0; });
        std::lock_guard<std::mutex> L(Rec->Lock);
        const uint32_t Want = 0xFF000000u | (LastSent & 0xFF) << 8 | 0x40;
        uint32_t Got = 0;
        if (Rec->LastPixels.size() == size_t(W) * H * 4) std::memcpy(&Got, Rec->LastPixels.data(), 4);
        if (Got != Want) F.Error = "the runtime did not get the last frame drawn";
      }
      F.NewPeriod = Median(NewP);
      F.ResendPeriod = Median(ResendP);
    }
    S = nullptr;
    // The sender goes when its pass ends.
    WaitFor([&] {
      std::lock_guard<std::mutex> L(Rec->Lock);
      return Rec->Live == 0;
    });
  }
  FinalizeNDIRuntime();

  // The raw road on a context of its own.
  std::unique_ptr<TGpuContext> Ctx = TGpuDisplay::Get()->CreateContext();
  if (!Ctx || !Ctx->MakeCurrent()) {
    F.Error = "no raw context";
    return F;
  }
  {
    const TGpuGL& gl = GL();
    TGpuGLTexture Tex = GLCreateTexture(W, H);
    TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Tex.Name());
    std::vector<uint8_t> Read(size_t(W) * H * 4), Copy(size_t(W) * H * 4);
    std::vector<double> Raw;
    for (int I = 0; I < 40; ++I) {
      gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
      gl.Viewport(0, 0, W, H);
      gl.ClearColor(0.25f, float(I & 0xFF) / 255.0f, 0, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      GLsync Fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      gl.Finish();  // the frame was written well before the sender maps it
      const auto T0 = TClock::now();
      gl.ClientWaitSync(Fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
      gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
      gl.ReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, Read.data());
      std::memcpy(Copy.data(), Read.data(), Read.size());
      if (I >= 4) Raw.push_back(MsSince(T0));
      gl.DeleteSync(Fence);
    }
    F.Raw = Median(Raw);
  }
  TGpuContext::ReleaseCurrent();
  return F;
}

// ---------------------------------------------------------------------------
// The surface bridge
// ---------------------------------------------------------------------------

struct TBridgeFigures {
  double Bridge = 0, Raw = 0;
  std::string Error;
};

TBridgeFigures BridgeHalf() {
  TBridgeFigures F;
  {
    const Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->InitContext(nullptr);
    std::atomic<int> Changed{0}, Asked{0};
    TThreadPtr<TkvContextSurfaceBridge> Bridge = TThread::Create<TkvContextSurfaceBridge>();
    Bridge->SetOnChanged([&](TObject*) {
      Changed.fetch_add(1);
      Changed.notify_all();
    });
    Bridge->SetOnManualUpdate([&](TObject*) { Asked.fetch_add(1); });
    Bridge->SetContext(C);
    Bridge->SetOutputDims(TRect(0, 0, W, H));
    Bridge->SetBridgeMode(sbmManual);
    WaitFor([&] { return Asked.load() >= 1; });
    // The producer's request with textures shared: three shared textures of the frame's size.
    Bridge->SetContextHooked(true, true);
    const std::unique_ptr<TOSSharedIndex> Index =
        TOSSharedIndex::Create(OSRuntimeFolder() + Bridge->SharedName() + u"-Index");
    const Ref<IkvEventObj> Client = TkvNamedEventObj::Create(Bridge->SharedName() + u"-Client");
    if (Bridge->BridgeMode() != sbmSharedHandle || !Bridge->SharedTexture(2) || !Index) {
      F.Error = "the bridge made no shared textures";
    } else {
      // The producer's frames, written once: the copy's cost does not depend on the picture.
      const TAlphaColor Colours[3] = {0xFF204080, 0xFF408020, 0xFF802040};
      for (int32_t Slot = 0; Slot < 3; ++Slot) ClearTexture(C, Bridge->SharedTexture(Slot), Colours[Slot]);
      for (int32_t Slot = 0; Slot < 3; ++Slot) FirstPixel(Bridge->SharedTexture(Slot));
      std::vector<double> Times;
      for (int I = 0; I < 60 && F.Error.empty(); ++I) {
        const int32_t Slot = I % 3;
        const int Before = Changed.load();
        const auto T0 = TClock::now();
        Index->Exchange(uint32_t(Slot));
        Client->SetEvent();
        while (Changed.load() == Before) Changed.wait(Before);
        const uint32_t Got = FirstPixel(Bridge->GetSurface());
        const double Ms = MsSince(T0);
        if (I >= 6) Times.push_back(Ms);
        if (Got != Colours[Slot]) F.Error = "the bridge's surface does not show the frame published";
      }
      F.Bridge = Median(Times);
    }
    Bridge->SetOnChanged(nullptr);
    Bridge = nullptr;
  }

  std::unique_ptr<TGpuContext> Ctx = TGpuDisplay::Get()->CreateContext();
  if (!Ctx || !Ctx->MakeCurrent()) {
    F.Error = "no raw context";
    return F;
  }
  {
    const TGpuGL& gl = GL();
    std::string Log;
    TGpuGLProgram Prog = GLCreateProgram(
        "#version 330 core\n"
        "out vec2 uv;\n"
        "void main() {\n"
        "  vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
        "  uv = p;\n"
        "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n",
        "#version 330 core\n"
        "uniform sampler2D src;\n"
        "in vec2 uv;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(src, uv); }\n",
        &Log);
    if (!Prog) {
      F.Error = "the quad's program: " + Log;
      TGpuContext::ReleaseCurrent();
      return F;
    }
    std::vector<uint32_t> Px(size_t(W) * H, 0xFF204080u);
    TGpuGLTexture Src = GLCreateTexture(W, H, Px.data());
    TGpuGLTexture Dst = GLCreateTexture(W, H);
    TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Dst.Name());
    TGpuGLVertexArray Vao = GLGenVertexArray();
    gl.UseProgram(Prog.Name());
    gl.Uniform1i(gl.GetUniformLocation(Prog.Name(), "src"), 0);
    gl.BindVertexArray(Vao.Name());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, Src.Name());
    gl.Disable(GL_BLEND);
    std::vector<double> Times;
    uint32_t P = 0;
    for (int I = 0; I < 60; ++I) {
      const auto T0 = TClock::now();
      gl.BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
      gl.Viewport(0, 0, W, H);
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      gl.ReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &P);
      if (I >= 6) Times.push_back(MsSince(T0));
    }
    if (P != 0xFF204080u && F.Error.empty()) F.Error = "the raw quad did not copy the texture";
    F.Raw = Median(Times);
    gl.UseProgram(0);
    gl.BindVertexArray(0);
  }
  TGpuContext::ReleaseCurrent();
  return F;
}

}  // namespace

int main() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // No sound server: the sender paces its video by itself and records nothing.
  std::string Root = (std::filesystem::temp_directory_path() / "lmrbench-XXXXXX").string();
  if (!mkdtemp(Root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + Root + "/no-pulse-server").c_str(), 1);
  SetMainThread();
  StartContextDX9();
  int Rc = 0;
  if (!TGpuDisplay::Get()) {
    std::fprintf(stderr, "no GPU display: %s\n", TGpuDisplay::Error().c_str());
    Rc = 1;
  } else {
    const TSendFigures S = SendHalf(Root);
    if (!S.Error.empty()) {
      std::printf("sender: %s\n", S.Error.c_str());
      Rc = 1;
    } else {
      const double Own = S.NewPeriod - S.ResendPeriod;
      std::printf(
          "sender, 1080p surface frame: period with a new frame %.3f ms, with the previous one again %.3f ms: "
          "the frame's map, copy and send %.3f ms; fenced glReadPixels + memcpy %.3f ms; ratio %.2f (target <= "
          "1.2)\n",
          S.NewPeriod, S.ResendPeriod, Own, S.Raw, S.Raw > 0 ? Own / S.Raw : 0.0);
    }
    const TBridgeFigures B = BridgeHalf();
    if (!B.Error.empty()) {
      std::printf("surface bridge: %s\n", B.Error.c_str());
      Rc = 1;
    } else {
      std::printf(
          "surface bridge, 1080p frame published to its copy read back: %.3f ms; raw textured-quad copy %.3f ms; "
          "ratio %.2f (target <= 1.2)\n",
          B.Bridge, B.Raw, B.Raw > 0 ? B.Bridge / B.Raw : 0.0);
    }
  }
  std::error_code Ec;
  std::filesystem::remove_all(Root, Ec);
  return Rc;
}
