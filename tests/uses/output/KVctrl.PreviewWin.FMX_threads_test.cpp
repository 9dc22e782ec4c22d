// Handle controls and a preview window under load from other threads (the class library's
// fake platform, GL on llvmpipe): a worker invalidates both every millisecond and another
// queues a preview frame every millisecond, while the main thread paints them, takes the
// queued repaints and finally closes their form. Nothing may race, and the preview keeps
// painting its newest frame until the end.
#include "KVctrl.PreviewWin.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "HeldPaintBufferFrame.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.Forms.FMX.h"
#include "System.Thread.h"
#include "TestWait.h"

namespace {

class TCountingHandle : public TkvHandleControl {
 public:
  using TkvHandleControl::TkvHandleControl;
  std::atomic<int32_t> Paints{0};

 protected:
  void DoPaintHandle() override {
    ++Paints;
    TkvHandleControl::DoPaintHandle();
  }
};

TEST(HandleControlThreads, InvalidatesAndPreviewFramesFromWorkersAgainstPaintsAndAClosingForm) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
  StartContextDX9Host();
  TFakePlatform Platform;
  std::unique_ptr<TkvForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Form->HandleNeeded();
  Form->SetBoundsF(0, 0, 300, 200);
  auto* Plain = new TCountingHandle(Form.get());
  Plain->SetBounds(10, 10, 64, 48);
  Plain->SetParent(Form.get());
  auto* Preview = new TkvPreviewWin(Form.get());
  Preview->SetBounds(100, 10, 64, 48);
  Preview->SetParent(Form.get());
  ASSERT_TRUE(Plain->Handle());
  ASSERT_TRUE(Preview->PaintBuffer()) << "the context and its paint buffer exist once the window does";
  std::atomic<int32_t> ContextPaints{0};
  Preview->OnContextPaint = [&](TObject*) { ++ContextPaints; };

  TBitmap Target(300, 200);
  auto PaintBoth = [&] {
    CheckSynchronize(0);
    if (!Target.Canvas()->BeginScene()) return;
    for (TControl* C : {static_cast<TControl*>(Plain), static_cast<TControl*>(Preview)})
      C->PaintTo(Target.Canvas(), C->BoundsRect());
    Target.Canvas()->EndScene();
  };
  PaintBoth();

  std::atomic<bool> Stop{false};
  std::thread Invalidator([&] {
    while (!Stop) {
      Plain->Invalidate();
      Preview->Invalidate();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread Frames([&] {
    std::vector<uint32_t> Px(64 * 48);
    for (uint32_t N = 0; !Stop; ++N) {
      std::fill(Px.begin(), Px.end(), 0xFF000000u | (N & 0xFF) << 8);
      Preview->AddFrame(64, 48, TPixelFormat::BGRA, Px.data(), 64 * 4);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // At least 400 ms, and on until both controls have painted more than once (a loaded machine
  // may give the workers little of that time).
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < GiveUp &&
         (std::chrono::steady_clock::now() < Until || Plain->Paints.load() <= 1 || ContextPaints.load() <= 1))
    PaintBoth();
  // The form closes while both workers go on: the controls let go of their windows.
  Form->Close();
  for (int I = 0; I < 50; ++I) {
    PaintBoth();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Stop = true;
  Invalidator.join();
  Frames.join();
  Preview->WaitForPaint();
  CheckSynchronize(0);

  EXPECT_EQ(Plain->Handle(), nullptr) << "the closed form's windows are released";
  EXPECT_EQ(Preview->Handle(), nullptr);
  EXPECT_GT(Plain->Paints.load(), 1);
  EXPECT_GT(ContextPaints.load(), 1) << "frames were rendered";
  EXPECT_EQ(Preview->FrameWidth(), 64);
  Form.reset();
}

// A flush while the buffer's thread makes the texture of a frame taken before (the window's
// own, or the paint buffer's that the renderer makes on a lost device): that texture is
// dropped when done, and a frame queued after shows.
TEST(PreviewWinThreads, AFrameBeingUploadedAtAFlushIsDropped) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
  StartContextDX9Host();
  TFakePlatform Platform;
  struct TCase {
    const char* Name;
    void (*Flush)(TkvPreviewWin*);
  };
  const TCase Cases[] = {
      {"the window's flush", [](TkvPreviewWin* P) { P->FlushBuffers(); }},
      {"the paint buffer's flush", [](TkvPreviewWin* P) { P->PaintBuffer()->FlushBuffers(); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::unique_ptr<TkvForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->HandleNeeded();
    Form->SetBoundsF(0, 0, 300, 200);
    auto* Preview = new TkvPreviewWin(Form.get());
    Preview->SetBounds(10, 10, 64, 48);
    Preview->SetParent(Form.get());
    ASSERT_TRUE(Preview->Handle());
    ASSERT_TRUE(Preview->PaintBuffer());
    Ref<lmrtest::THeldPaintBufferFrame> Held(new lmrtest::THeldPaintBufferFrame(32, 18, 0xFF00C000));
    Preview->AddFrame(Ref<IkvPaintBufferData>(Held.get()));
    ASSERT_TRUE(Held->WaitStarted());
    Case.Flush(Preview);
    Held->Release();
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Held->Made(); }));
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Preview->WaitForPaint(); }));
    EXPECT_EQ(Preview->FrameWidth(), 0) << "the frame taken before the flush is not shown";
    std::vector<uint32_t> Px(64 * 48, 0xFF0000C0u);
    Preview->AddFrame(64, 48, TPixelFormat::BGRA, Px.data(), 64 * 4);
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Preview->WaitForPaint(); }));
    EXPECT_EQ(Preview->FrameWidth(), 64);
    Form.reset();
    CheckSynchronize(0);
  }
}

}  // namespace
