#include "KV.AdvEditRenderAgg.h"

#include <gtest/gtest.h>

#include <thread>

#include "KV.AdvEditRenderAgg_common.h"

using namespace rendertest;

// Four text-rendering threads, each with its own text and renderer, share the process-wide
// cache set: every frame a thread renders equals its first, and the threads' frames of the
// same text equal each other, while the masks are made, shared and trimmed under them.
TEST(RenderAggThreads, FourRenderersShareTheGlobalCacheSet) {
  constexpr int Threads = 4, Frames = 25;
  std::vector<std::vector<uint8_t>> First(Threads);
  std::vector<int> Mismatches(Threads, 0);
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      auto A = Plain(22, 0x202080);
      A->SetStrokeOn();
      A->SetStrokeColor(0xFFFFFF);
      A->SetShadowOn();
      A->SetShadowColor(0x000000);
      auto D = Doc({{{u"Amazing grace, how sweet the sound", A.get()}},
                    {{u"That saved a wretch like me", A.get()}}});
      TaeTextFormatterWin F;
      F.Format(*D, 600);
      TaeRenderAgg R;
      TaeRenderColors C;
      R.SetRenderColors(C);
      for (int K = 0; K < Frames; ++K) {
        TPicture P(420, 90, 0xFF336699);
        // Every other frame half a pixel over, so both phases' masks are made and reused.
        R.Render(P.View, F, TPointF(K % 2 ? 4.5f : 4.0f, 6), false, 0, false, false, false);
        if (K < 2) {
          if (K == 0) First[size_t(T)] = P.Px;
          continue;
        }
        if (K % 2 == 0 && P.Px != First[size_t(T)]) ++Mismatches[size_t(T)];
      }
    });
  for (auto& W : Workers) W.join();
  for (int T = 0; T < Threads; ++T) {
    EXPECT_EQ(Mismatches[size_t(T)], 0) << T;
    EXPECT_EQ(First[size_t(T)], First[0]) << T;
  }
}
