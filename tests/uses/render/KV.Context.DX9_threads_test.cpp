#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ContextDX9TestSupport.h"
#include "RecordingContext.h"

// Xlib's macros (None, Bool, Status) come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../../platform/gpu/XTestWindow.h"

namespace {

using namespace dx9test;

// Workers fill textures through discarding locks on their own threads while the render
// thread draws each filled texture as soon as it hears of it: every draw shows the
// worker's pixels, so the render thread waited for each upload's fence. A worker refills
// its texture only after its last fill was drawn.
TEST(ContextDX9Threads, LocksFilledOnWorkersAreDrawnRightAfterTheirFences) {
  Ref<IkvContext> C = NewContext();
  ASSERT_TRUE(C->GetValid());
  constexpr int Workers = 8, Rounds = 12, Side = 16;
  C->Resize(Side, Side, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, Side, Side));
  std::vector<Ref<IkvTexture>> Textures;
  for (int I = 0; I < Workers; ++I) {
    Textures.push_back(C->CreateTexture2(Side, Side, TPixelFormat::BGRA, {rtTexture}, nullptr));
    ASSERT_NE(Textures.back(), nullptr);
  }
  Ref<IkvTexture> Target = RenderTarget(C, Side, Side);
  ASSERT_NE(Target, nullptr);

  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::pair<int, uint32_t>> Filled;  // worker, colour
  std::vector<bool> Drawn(Workers, true);
  auto Colour = [](int W, int R) { return 0xFF000000u | uint32_t(W + 1) << 16 | uint32_t(R + 1) << 8 | 0x5Au; };
  std::vector<std::thread> Threads;
  for (int W = 0; W < Workers; ++W)
    Threads.emplace_back([&, W] {
      for (int R = 0; R < Rounds; ++R) {
        {
          std::unique_lock<std::mutex> G(Lock);
          Changed.wait(G, [&] { return bool(Drawn[size_t(W)]); });
          Drawn[size_t(W)] = false;
        }
        FillTexture(Textures[size_t(W)], std::vector<uint32_t>(Side * Side, Colour(W, R)));
        std::lock_guard<std::mutex> G(Lock);
        Filled.emplace_back(W, Colour(W, R));
        Changed.notify_all();
      }
    });

  int Bad = 0;
  for (int N = 0; N < Workers * Rounds; ++N) {
    std::pair<int, uint32_t> Next;
    {
      std::unique_lock<std::mutex> G(Lock);
      Changed.wait(G, [&] { return !Filled.empty(); });
      Next = Filled.front();
      Filled.pop_front();
    }
    C->LockPaint();
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
    C->RenderTexture(Textures[size_t(Next.first)], C->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, Side, Side)),
                     tsampv_Point);
    C->SetRenderTarget(nullptr);
    C->UnLockPaint();
    const std::vector<uint32_t> Px = ReadTexture(Target);
    for (uint32_t P : Px)
      if (P != Next.second) {
        ++Bad;
        break;
      }
    std::lock_guard<std::mutex> G(Lock);
    Drawn[size_t(Next.first)] = true;
    Changed.notify_all();
  }
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Bad, 0);
}

// Under an X server of its own (in a fresh run, since the display is chosen once per
// process): a thread that painted and then presented into the window outside its paint, as
// the render thread does, lets the device go, so that a paint on another thread while the
// first is still alive draws.
TEST(ContextDX9ThreadsWindowChild, APaintAfterAnotherThreadsPresentDraws) {
  if (!std::getenv("LMR_DX9_WINDOW_CHILD")) GTEST_SKIP() << "runs only in a child started by ContextDX9ThreadsWindow";
  TGpuDisplay* D = gputest::SoftwareDisplay();
  ASSERT_NE(D, nullptr) << TGpuDisplay::Error();
  ASSERT_FALSE(D->Surfaceless());
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  constexpr int Side = 8;
  const Window Win = gputest::MapTestWindow(X, Side, Side);
  {
    Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
    Host->UpdateNativeBounds(Side, Side, 1, true);
    Host->SetHandle(Win);
    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(Host.get()));
    ASSERT_TRUE(C->InitContext(nullptr));
    Ref<IkvTexture> Target = RenderTarget(C, Side, Side);
    ASSERT_NE(Target, nullptr);
    C->LockPaint();
    C->UnLockPaint();

    std::mutex Lock;
    std::condition_variable Changed;
    bool Presented = false, Painted = false, PresentOk = false;
    std::thread Render([&] {
      C->LockPaint();
      if (C->BeginScene()) {
        C->Clear(0xFF0000FF);
        C->EndScene();
      }
      C->UnLockPaint();
      const bool Ok = C->Present(true);
      std::unique_lock<std::mutex> G(Lock);
      Presented = true;
      PresentOk = Ok;
      Changed.notify_all();
      // Alive until the other thread painted: a context left current here stays current.
      Changed.wait(G, [&] { return Painted; });
    });
    {
      std::unique_lock<std::mutex> G(Lock);
      Changed.wait(G, [&] { return Presented; });
    }
    C->LockPaint();
    const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Target);
    C->Clear(0xFFFF0000);
    C->RestoreRenderTarget(Saved);
    C->UnLockPaint();
    const std::vector<uint32_t> Px = ReadTexture(Target);
    {
      std::lock_guard<std::mutex> G(Lock);
      Painted = true;
      Changed.notify_all();
    }
    Render.join();
    EXPECT_TRUE(PresentOk);
    ASSERT_EQ(Px.size(), size_t(Side * Side));
    EXPECT_EQ(std::count(Px.begin(), Px.end(), 0xFFFF0000u), Side * Side) << std::hex << Px[0];
    C->GetInitParams()->SetOutputHandle(nullptr);
  }
  XDestroyWindow(X, Win);
  XCloseDisplay(X);
}

TEST(ContextDX9ThreadsWindow, PresentsUnderXvfb) {
  gputest::TXvfb Server;
  ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
  EXPECT_EQ(gputest::RunSelf("ContextDX9ThreadsWindowChild.*",
                             {{"LMR_DX9_WINDOW_CHILD", "1"}, {"DISPLAY", Server.Display()}}, {"XAUTHORITY"}),
            0);
}

}  // namespace
