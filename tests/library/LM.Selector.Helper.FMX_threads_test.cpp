// The checkerboard brush is shared by the main thread's lists and the threads that draw
// thumbnails: brushes asked for from several threads at once, at changing cell sizes, each get
// the board of their own size.
#include "LM.Selector.Helper.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestPixels.h"

namespace {

TEST(StandardLayoutsThreads, CheckerboardBrushesFromSeveralThreadsGetTheirOwnCellSize) {
  std::atomic<int32_t> Wrong{0};
  std::vector<std::thread> Threads;
  for (int32_t T = 0; T < 4; ++T)
    Threads.emplace_back([T, &Wrong] {
      TBrush Brush(TBrushKind::None, 0);
      for (int32_t I = 0; I < 200; ++I) {
        const int32_t Cell = 4 + 2 * ((I + T) % 4);
        SetCheckerboardBrush(&Brush, Cell);
        TBitmap* Board = Brush.Bitmap()->Bitmap();
        if (Board->Width() != Cell || lmrtest::PixelAt(*Board, 0, 0) != 0xFF141414u ||
            lmrtest::PixelAt(*Board, Cell - 1, 0) != 0xFF000000u)
          ++Wrong;
      }
    });
  for (std::thread& Th : Threads) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

}  // namespace
