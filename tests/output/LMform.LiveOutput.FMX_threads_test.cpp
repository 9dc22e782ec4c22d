// An output window's web snapshots under load (the class library's fake platform): render
// threads ask for the picture again and again while the main thread runs the queued requests
// and the browser's finished snapshots replace the held stream. Nothing may race.
#include "LMform.LiveOutput.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../common/TestWait.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "System.Classes.h"
#include "System.Thread.h"

namespace {

// A stream of a PNG of W × H, or of bytes that are none.
TStream* Snapshot(int32_t W, bool Valid) {
  auto* S = new TMemoryStream();
  if (!Valid) {
    S->Write("no picture", 10);
    return S;
  }
  TBitmap B(W, 4);
  B.Clear(0xFF00FF00);
  B.SaveToStream(*S);
  return S;
}

TEST(OutputWindowThreads, SnapshotRequestsFromRenderThreadsAgainstNewSnapshots) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
  StartContextDX9Host();
  TFakePlatform Platform;
  TForm_LiveOutput* O = TForm_LiveOutput::CreateWithTag(nullptr, 1);
  ASSERT_NE(O->Frame_LiveOutput, nullptr);

  std::atomic<bool> Stop{false};
  std::atomic<int32_t> Pictures{0}, Nones{0}, Finished{0};
  std::vector<std::thread> Renderers;
  for (int I = 0; I < 3; ++I)
    Renderers.emplace_back([&] {
      while (!Stop) {
        std::unique_ptr<TkvBitmap> B = O->CreateBitmapFromBrowser(nullptr);
        if (B) {
          EXPECT_TRUE(B->Width() == 8 || B->Width() == 16) << B->Width();
          ++Pictures;
        } else {
          ++Nones;
        }
      }
      ++Finished;
    });
  // At least 400 ms, and on until both answers were given (a loaded machine may give the
  // render threads little of that time).
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int32_t N = 0; std::chrono::steady_clock::now() < GiveUp &&
                      (std::chrono::steady_clock::now() < Until || Pictures.load() == 0 || Nones.load() == 0);
       ++N) {
    CheckSynchronize(0);
    if (N % 20 == 0) {
      bool FreeStream = true;
      TStream* S = Snapshot(N % 40 == 0 ? 8 : 16, N % 60 != 0);
      O->SnapshotCompleted(nullptr, u"http://localhost/", S, FreeStream);
      EXPECT_FALSE(FreeStream);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Stop = true;
  // The last requests find their queued calls run.
  const auto JoinBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Finished.load() < 3 && std::chrono::steady_clock::now() < JoinBy) CheckSynchronize(1);
  for (std::thread& T : Renderers) T.join();
  EXPECT_GT(Pictures.load(), 0) << "requests answered with the held picture";
  EXPECT_GT(Nones.load(), 0) << "and none while the held stream was no picture";

  delete O;
  CheckSynchronize(0);
}

}  // namespace
