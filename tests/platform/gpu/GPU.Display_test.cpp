#include "GPU.Display.h"

#include <gtest/gtest.h>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GPU.GL.h"
#include "GpuTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "XTestWindow.h"

namespace {

using gputest::GpuTest;
using gputest::ReadPixels;

TEST_F(GpuTest, TheDisplayRunsOnTheSoftwareRasteriser) {
  EXPECT_NE(Display->Renderer().find("llvmpipe"), std::string::npos) << Display->Renderer();
  EXPECT_EQ(TGpuDisplay::Get(), Display);
  EXPECT_TRUE(TGpuDisplay::Error().empty());
  GLint Major = 0, Minor = 0;
  GL().GetIntegerv(GL_MAJOR_VERSION, &Major);
  GL().GetIntegerv(GL_MINOR_VERSION, &Minor);
  EXPECT_GE(Major * 10 + Minor, 33);
}

// Where EGL offers robust contexts (it does on llvmpipe) every context of the group is
// made robust with the one strategy that tells of a reset, and has a reset status to read:
// the test's context and a worker's own context alike, neither of them lost.
TEST_F(GpuTest, ContextsAreMadeRobustWhereEGLOffersIt) {
  const char* Exts = eglQueryString(static_cast<EGLDisplay>(Display->Handle()), EGL_EXTENSIONS);
  ASSERT_NE(Exts, nullptr);
  if (!std::strstr(Exts, "EGL_EXT_create_context_robustness")) GTEST_SKIP() << "EGL offers no robust contexts here";
  EXPECT_TRUE(Display->Robust());
  auto ExpectRobust = [] {
    GLint Strategy = 0, Flags = 0;
    GL().GetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &Strategy);
    GL().GetIntegerv(GL_CONTEXT_FLAGS, &Flags);
    EXPECT_EQ(GLenum(Strategy), GLenum(GL_LOSE_CONTEXT_ON_RESET));
    EXPECT_NE(Flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT, 0);
    EXPECT_EQ(GL().GetError(), GLenum(GL_NO_ERROR));
  };
  ExpectRobust();
  EXPECT_FALSE(Context->Lost());
  std::thread Worker([&] {
    ASSERT_TRUE(Display->MakeThreadContextCurrent()) << TGpuDisplay::LastEGLError();
    ExpectRobust();
    TGpuContext::ReleaseCurrent();
  });
  Worker.join();
}

// A worker's own context that a reset took (its reset status, which the test answers for
// that one context, reports the reset once) is replaced on its next make-current by a new
// context of the group, which draws; a context no reset took is kept.
TEST_F(GpuTest, AWorkersLostContextIsReplacedByOneThatDraws) {
  std::thread Worker([&] {
    ASSERT_TRUE(Display->MakeThreadContextCurrent()) << TGpuDisplay::LastEGLError();
    void* First = eglGetCurrentContext();
    ASSERT_TRUE(Display->MakeThreadContextCurrent());
    EXPECT_EQ(eglGetCurrentContext(), First);
    std::atomic<void*> Reporting{First};
    TGpuContext::SetResetStatusReadForTests([&Reporting](const TGpuContext& C) -> uint32_t {
      void* Expected = C.Handle();
      return Reporting.compare_exchange_strong(Expected, nullptr) ? GL_INNOCENT_CONTEXT_RESET : GL_NO_ERROR;
    });
    const bool Current = Display->MakeThreadContextCurrent();
    TGpuContext::SetResetStatusReadForTests(nullptr);
    ASSERT_TRUE(Current) << TGpuDisplay::LastEGLError();
    EXPECT_EQ(Reporting.load(), nullptr);
    EXPECT_NE(eglGetCurrentContext(), First);
    {
      TGpuGLTexture Tex = GLCreateTexture(2, 2);
      TGpuGLFramebuffer Fb = GLCreateTextureFramebuffer(Tex.Name());
      ASSERT_TRUE(Fb);
      GL().ClearColor(1, 0, 0, 1);
      GL().Clear(GL_COLOR_BUFFER_BIT);
      EXPECT_EQ(ReadPixels(2, 2), std::vector<uint32_t>(4, 0xFFFF0000u));
      GL().BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    TGpuContext::ReleaseCurrent();
  });
  Worker.join();
  TGpuContext::SetResetStatusReadForTests(nullptr);
}

// Workers fill textures in their own contexts of the share group and hand each over with
// a fence; the test's thread waits for the fence and must see every texel the worker wrote.
TEST_F(GpuTest, TexturesFilledOnWorkersAreSeenAfterTheirFence) {
  constexpr int Workers = 8, Rounds = 6, Size = 64;
  struct THanded {
    int Worker, Round;
    GLuint Texture;
    TGpuFence Fence;
  };
  std::mutex Lock;  // guards Handed
  std::condition_variable Cv;
  std::deque<THanded> Handed;
  std::vector<std::string> Failures(Workers);

  auto Word = [](int W, int R, size_t I) {
    return 0xFF000000u | (uint32_t(W) << 16) | (uint32_t(R) << 8) | uint32_t(I & 0xFF);
  };
  std::vector<std::thread> Threads;
  for (int w = 0; w < Workers; ++w) {
    Threads.emplace_back([&, w] {
      if (!Display->MakeThreadContextCurrent()) {
        Failures[w] = "no thread context: " + TGpuDisplay::LastEGLError();
        std::lock_guard<std::mutex> G(Lock);
        for (int r = 0; r < Rounds; ++r) Handed.push_back({w, r, 0, {}});
        Cv.notify_one();
        return;
      }
      std::vector<uint32_t> Px(Size * Size);
      for (int r = 0; r < Rounds; ++r) {
        for (size_t i = 0; i < Px.size(); ++i) Px[i] = Word(w, r, i);
        // Made empty, then filled, so the fill is what the fence must cover.
        TGpuGLTexture Tex = GLCreateTexture(Size, Size);
        GL().BindTexture(GL_TEXTURE_2D, Tex.Name());
        GL().TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Size, Size, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, Px.data());
        GL().BindTexture(GL_TEXTURE_2D, 0);
        TGpuFence Fence = TGpuFence::Insert();
        std::lock_guard<std::mutex> G(Lock);
        Handed.push_back({w, r, Tex.Release(), std::move(Fence)});
        Cv.notify_one();
      }
    });
  }

  TGpuGLFramebuffer Fbo = GLGenFramebuffer();
  GL().BindFramebuffer(GL_FRAMEBUFFER, Fbo.Name());
  int Checked = 0, Bad = 0;
  for (int n = 0; n < Workers * Rounds; ++n) {
    std::unique_lock<std::mutex> G(Lock);
    Cv.wait(G, [&] { return !Handed.empty(); });
    THanded H = std::move(Handed.front());
    Handed.pop_front();
    G.unlock();
    if (!H.Texture) continue;
    TGpuGLTexture Tex(H.Texture);
    ASSERT_TRUE(H.Fence.Valid());
    H.Fence.ServerWait();
    GL().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Tex.Name(), 0);
    ASSERT_EQ(GL().CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const std::vector<uint32_t> Px = ReadPixels(Size, Size);
    for (size_t i = 0; i < Px.size(); ++i) Bad += Px[i] != Word(H.Worker, H.Round, i);
    ++Checked;
    GL().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }
  for (std::thread& T : Threads) T.join();
  for (const std::string& F : Failures) EXPECT_EQ(F, "");
  EXPECT_EQ(Checked, Workers * Rounds);
  EXPECT_EQ(Bad, 0);
}

TEST_F(GpuTest, AFenceIsPassedOnceTheWorkIsDone) {
  TGpuFence Empty;
  EXPECT_FALSE(Empty.Valid());
  EXPECT_FALSE(Empty.ClientWait(0));
  GL().ClearColor(1, 0, 0, 1);
  TGpuFence F = TGpuFence::Insert();
  ASSERT_TRUE(F.Valid());
  EXPECT_TRUE(F.ClientWait());
  TGpuFence Moved = std::move(F);
  EXPECT_FALSE(F.Valid());
  EXPECT_TRUE(Moved.ClientWait(0));
}

// The display is opened once per process, so the choice of platform is tested in a fresh
// run of this executable: only the child case below, with DISPLAY as given and
// LMR_GPU_CHILD_EXPECT naming the platform it must find. Answers the child's exit code.
int RunChild(const std::map<std::string, std::string>& Set, const std::vector<std::string>& Unset) {
  return gputest::RunSelf("GpuDisplayChild.*", Set, Unset);
}

TEST(GpuDisplayChild, FindsThePlatformItWasToldAndDraws) {
  const char* Expect = std::getenv("LMR_GPU_CHILD_EXPECT");
  if (!Expect) GTEST_SKIP() << "runs only in a child started by GpuDisplayPlatform";
  TGpuDisplay* D = gputest::SoftwareDisplay();
  ASSERT_NE(D, nullptr) << TGpuDisplay::Error();
  EXPECT_EQ(D->Surfaceless(), std::string(Expect) == "surfaceless");
  EXPECT_EQ(D->XDisplay() != nullptr, std::string(Expect) == "x11");
  auto C = D->CreateContext();
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(C->MakeCurrent());
  {
    TGpuGLTexture Tex = GLCreateTexture(8, 8);
    TGpuGLFramebuffer Fbo = GLCreateTextureFramebuffer(Tex.Name());
    ASSERT_TRUE(Fbo);
    GL().Viewport(0, 0, 8, 8);
    GL().ClearColor(0, 0, 1, 1);
    GL().Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(gputest::PixelNear(ReadPixels(8, 8)[63], 0xFF0000FF));
  }
  TGpuContext::ReleaseCurrent();
  if (D->Surfaceless()) {
    EXPECT_EQ(D->CreateWindowSurface(1), nullptr);
    return;
  }
  // On X11: a window of a connection of the test's own, drawn through a surface of the
  // display's connection and read back from the server.
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  const Window Win = gputest::MapTestWindow(X, 40, 30);
  {
    std::unique_ptr<TGpuWindowSurface> S = D->CreateWindowSurface(Win);
    ASSERT_NE(S, nullptr) << TGpuDisplay::LastEGLError();
    EXPECT_EQ(S->Width(), 40);
    EXPECT_EQ(S->Height(), 30);
    ASSERT_TRUE(C->MakeCurrent(*S)) << TGpuDisplay::LastEGLError();
    GL().Viewport(0, 0, 40, 30);
    GL().ClearColor(1, 0.5f, 0, 1);
    GL().Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(S->SwapBuffers()) << TGpuDisplay::LastEGLError();
    GL().Finish();
    TGpuContext::ReleaseCurrent();
  }
  // The swap is requests on the display's connection: they reach the server before ours.
  XSync(static_cast<Display*>(D->XDisplay()), False);
  XSync(X, False);
  XImage* Img = XGetImage(X, Win, 0, 0, 40, 30, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  EXPECT_TRUE(gputest::PixelNear(uint32_t(XGetPixel(Img, 20, 15)) | 0xFF000000u, 0xFFFF8000));
  XDestroyImage(Img);
  XDestroyWindow(X, Win);
  XCloseDisplay(X);
}

using gputest::TXvfb;

TEST(GpuDisplayPlatform, SurfacelessWithoutAServerX11OnOne) {
  EXPECT_EQ(RunChild({{"LMR_GPU_CHILD_EXPECT", "surfaceless"}}, {"DISPLAY"}), 0) << "without DISPLAY";
  // A DISPLAY that names no server falls back to the surfaceless platform.
  EXPECT_EQ(RunChild({{"LMR_GPU_CHILD_EXPECT", "surfaceless"}, {"DISPLAY", ":4093"}}, {}), 0)
      << "with a DISPLAY that does not answer";
  TXvfb Server;
  ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
  EXPECT_EQ(RunChild({{"LMR_GPU_CHILD_EXPECT", "x11"}, {"DISPLAY", Server.Display()}}, {"XAUTHORITY"}), 0)
      << "on " << Server.Display();
}

}  // namespace
