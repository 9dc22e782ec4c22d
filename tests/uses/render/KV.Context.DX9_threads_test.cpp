#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ContextDX9TestSupport.h"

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

}  // namespace
