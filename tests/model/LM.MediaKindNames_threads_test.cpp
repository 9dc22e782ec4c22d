// Feed icons drawn on two worker threads while the main thread makes, changes and frees the
// collections they come from: the workers only ever see a whole copy of the SVG texts, so each
// icon is either the art at its size or the transparent stand-in, never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "KV.Bitmap.h"
#include "KV.ImageList.h"
#include "LM.MediaKindNames.h"
#include "System.Classes.h"
#include "TestPixels.h"

TEST(FeedIconsThreads, IconsOnTwoThreadsWhileTheCollectionsChange) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  CreateFeedIconCollections(Owner.get());
  std::atomic<bool> Stop{false};
  std::atomic<int32_t> Drawn{0}, Bad{0};
  auto Worker = [&](bool Shadowed) {
    for (int32_t Kind = 0; !Stop.load(); Kind = (Kind + 1) % 4) {
      // A height only: the art's width, or 0 when the copy has no such icon just now.
      auto B = FeedTypeToBitmap(Kind, 0, 48, Shadowed);
      const int32_t W = B->Width();
      const int32_t Want[] = {64, 72, 48, 77};
      // A point inside each kind's art (the disc's middle is a hole).
      const int32_t ProbeY[] = {24, 24, 10, 24};
      if (W != 0 && W != Want[Kind]) ++Bad;
      if (W != 0 && (lmrtest::PixelAt(*B, W / 2, ProbeY[Kind]) >> 24) == 0) ++Bad;
      ++Drawn;
    }
  };
  std::thread A(Worker, false), B(Worker, true);
  for (int32_t Round = 0; Round < 40 || Drawn.load() < 200; ++Round) {
    if (Round % 2 == 0) {
      Owner.reset();
    } else {
      Owner = std::make_unique<TComponent>(nullptr);
      CreateFeedIconCollections(Owner.get());
    }
    if (Round > 10000) break;
  }
  Stop = true;
  A.join();
  B.join();
  EXPECT_EQ(Bad.load(), 0);
  EXPECT_GE(Drawn.load(), 200);
  Owner.reset();
  WatchFeedIcons();
}
