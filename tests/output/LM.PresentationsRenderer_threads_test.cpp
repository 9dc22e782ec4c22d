#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "LM.PresentationsRenderer.h"
#include "RendererTestSupport.h"

namespace {

using namespace rendertest;

// A preview sink that counts the frames it paints.
class TCountingBuffer : public TkvPaintBuffer {
 public:
  TCountingBuffer() : TkvPaintBuffer(16) {
    SetOnPaint([this](TObject*, const Ref<IkvPaintBufferData>&) { FPainted.fetch_add(1); });
  }
  int32_t Painted() const noexcept { return FPainted.load(); }

 private:
  std::atomic<int32_t> FPainted{0};
};

// Requests, commands and sinks from three threads at once while the render thread paints and
// the main thread delivers the renderer's messages: nothing races (the thread sanitizer's
// build checks), no request is lost for good, and the renderer still paints afterwards.
TEST_F(RendererTest, RequestsCommandsAndSinksFromThreeThreads) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Green}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  Ref<TCountingBuffer> Kept(new TCountingBuffer);
  ASSERT_TRUE(R->AddPreviewWin(Kept.get()));
  constexpr int Rounds = 300;
  std::atomic<int> Done{0};
  std::vector<std::thread> Threads;
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      R->Paint();
      R->Invalidate();
      R->PaintThread();
      R->InvalidateFrameSkipCache();
    }
    Done.fetch_add(1);
  });
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      R->SetViewPort(I % 3 == 0 ? rvpWeb : rvpDirectX);
      R->SetWantViewPort(I % 2 == 0 ? rvpDirectX : rvpPowerPoint);
      R->SetEnableRemoteStream(I % 4 < 2);
      R->FlushFoldBackTarget();
      R->UpdateFoldBackDurationLeft(I);
    }
    Done.fetch_add(1);
  });
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      Ref<TCountingBuffer> B(new TCountingBuffer);
      R->AddPreviewWin(B.get());
      R->SetEnableAirSend(I % 5 == 0);
      R->SetAirSendFormat(I % 2);
      R->RemovePreviewWin(B.get());
    }
    Done.fetch_add(1);
  });
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Done.load() == 3; }, std::chrono::seconds(120)));
  for (std::thread& T : Threads) T.join();
  R->SetEnableAirSend(false);
  R->SetEnableRemoteStream(false);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_TRUE(R->DXResult());
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Kept->Painted() > 0; }));
  R->RemovePreviewWin(Kept.get());
  // Messages the renderer posted to itself meanwhile are delivered before it goes.
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
