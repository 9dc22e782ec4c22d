#include "GPU.Display.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "GPU.GL.h"
#include "GpuTestSupport.h"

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
  TGpuFence None;
  EXPECT_FALSE(None.Valid());
  EXPECT_FALSE(None.ClientWait(0));
  GL().ClearColor(1, 0, 0, 1);
  TGpuFence F = TGpuFence::Insert();
  ASSERT_TRUE(F.Valid());
  EXPECT_TRUE(F.ClientWait());
  TGpuFence Moved = std::move(F);
  EXPECT_FALSE(F.Valid());
  EXPECT_TRUE(Moved.ClientWait(0));
}

}  // namespace
