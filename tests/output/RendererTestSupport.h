// What the output renderer's tests share: renderers on the GL back end on llvmpipe (surfaceless
// EGL) whose output handle has no window, so the main swap chain is a texture the test reads
// back; the test controller painting known quads; presents counted on the main swap chain.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "KV.Context.DX9.h"
#include "LM.PresentationsRenderer.h"
#include "RecordingContext.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace rendertest {

using lmrtest::TTestShowController;

inline constexpr TAlphaColor Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, Grey = 0xFF404040;

// An output handle without a window, W x H pixels.
inline Ref<lmrtest::TRecordingHandle> WindowlessHandle(int32_t W, int32_t H) {
  Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
  Host->UpdateNativeBounds(float(W), float(H), 1, true);
  return Host;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
  }

  // A root renderer of that mode on a windowless output of W x H, output size the same.
  std::unique_ptr<TkvPresentationsRenderer> MakeRenderer(TkvPresentationDisplayMode Mode, int32_t W, int32_t H,
                                                         bool SimpleOutput = false) {
    auto R = std::make_unique<TkvPresentationsRenderer>(Mode, dtMain, nullptr);
    Handles.push_back(WindowlessHandle(W, H));
    EXPECT_TRUE(R->Init(Handles.back(), TRect(0, 0, W, H), SimpleOutput, false, false));
    return R;
  }

  // Counts the presents of R's main swap chain from now on.
  std::shared_ptr<std::atomic<int32_t>> CountPresents(TkvPresentationsRenderer& R) {
    auto N = std::make_shared<std::atomic<int32_t>>(0);
    const Ref<IkvSwapChain> SC = R.Context()->GetMainSwapChain().Get();
    EXPECT_NE(SC, nullptr);
    if (SC) SC->SetOnPresentCallBack([N](TObject*) { N->fetch_add(1); });
    return N;
  }

  // Asks for a frame from this (the main) thread and waits until SC was painted in it; the
  // frame's present is over once the renderer lock is free again.
  static bool PaintAndWait(TkvPresentationsRenderer& R, TTestShowController& SC) {
    const int32_t Before = SC.RendererFrames();
    R.Paint();
    if (!lmrtest::WaitUntil([&] { return SC.RendererFrames() > Before; })) return false;
    R.Lock();
    R.UnLock();
    return true;
  }

  // The main swap chain's picture (0xAARRGGBB, top row first).
  static std::vector<uint32_t> Picture(TkvPresentationsRenderer& R) {
    R.Lock();
    const Ref<IkvContext> C = R.Context();
    C->LockPaint();
    const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get();
    std::vector<uint32_t> Px = SC ? dx9test::ReadTexture(SC->GetTexture()) : std::vector<uint32_t>{};
    C->UnLockPaint();
    R.UnLock();
    return Px;
  }

  static void SavePicture(TkvPresentationsRenderer& R, const std::string& Name) {
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "renderer";
    std::filesystem::create_directories(Dir);
    R.Lock();
    const Ref<IkvContext> C = R.Context();
    C->LockPaint();
    if (const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get())
      SC->GetTexture()->SaveToFile(UTF8ToUTF16((Dir / (Name + ".png")).string()));
    C->UnLockPaint();
    R.UnLock();
  }

  std::vector<Ref<lmrtest::TRecordingHandle>> Handles;
};

// Whether each channel of A and B differs by at most 1.
inline bool Near(uint32_t A, uint32_t B) {
  for (int S = 0; S < 32; S += 8) {
    const int X = int((A >> S) & 0xFF), Y = int((B >> S) & 0xFF);
    if (X - Y > 1 || Y - X > 1) return false;
  }
  return true;
}

}  // namespace rendertest
