#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.PaintStyle.h"

namespace {

// Thumbnail threads read the default while the main thread registers and clears it: every
// read is either the built-in default or the registered one, never a mix or a freed style.
TEST(ShapePaintStyleThreads, DefaultReadWhileRegistered) {
  Ref<IkvShapePaintStyle> Custom = DefaultShapePaintStyle();
  Custom->SetStrokeSize(3);
  Custom->SetFillColor(ShapeColorRGBA(3, 3, 3, 3));
  std::atomic<bool> Stop{false};
  std::atomic<int32_t> Bad{0};
  std::vector<std::thread> Readers;
  for (int32_t T = 0; T < 4; ++T)
    Readers.emplace_back([&] {
      while (!Stop.load()) {
        Ref<IkvShapePaintStyle> S = DefaultShapePaintStyle();
        const float Size = S->GetStrokeSize();
        int32_t R, G, B, A;
        S->GetFillColor()->GetRGBA(R, G, B, A);
        const bool Builtin = Size == 1 && R == 135 && B == 235;
        const bool Registered = Size == 3 && R == 3 && B == 3;
        if (!Builtin && !Registered) Bad.fetch_add(1);
      }
    });
  for (int32_t I = 0; I < 2000; ++I) {
    SetDefaultShapePaintStyle(Custom);
    SetDefaultShapePaintStyle(nullptr);
  }
  Stop = true;
  for (std::thread& T : Readers) T.join();
  EXPECT_EQ(Bad.load(), 0);
}

}  // namespace
