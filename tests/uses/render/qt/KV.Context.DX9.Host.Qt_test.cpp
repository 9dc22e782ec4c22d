// The GL host window painting through the class library's canvas under the Qt host on the
// offscreen platform: frames the back end presents on llvmpipe come to the control's paint
// by the copy path and are drawn by the QPainter canvas as the back end reads them back.
#include "KV.Context.DX9.Host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../ContextDX9TestSupport.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Layouts.h"
#include "System.Thread.h"
#include "TestPixels.h"

using namespace lmrtest;
using gputest::PixelNear;

namespace {

constexpr int32_t W = 64, H = 48;

// Four quadrants of their own colours (a flipped or mirrored copy, or swapped channels, show).
void PresentQuadrants(const Ref<IkvContext>& C, const uint32_t (&Colours)[4]) {
  ASSERT_TRUE(C->BeginScene());
  C->Clear(Colours[0], TkvVectorRectF(0, 0, W / 2, H / 2));
  C->Clear(Colours[1], TkvVectorRectF(W / 2, 0, W, H / 2));
  C->Clear(Colours[2], TkvVectorRectF(0, H / 2, W / 2, H));
  C->Clear(Colours[3], TkvVectorRectF(W / 2, H / 2, W, H));
  C->EndScene();
  EXPECT_TRUE(C->Present(true));
}

TEST_F(QtHostTest, NativePaintingDrawsTheNewestFrameWithTheQPainterCanvas) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  const TCanvasClass Previous = TCanvasManager::DefaultCanvas();
  RegisterCanvasQt();
  TLoggingForm* F = NewForm();
  auto* Panel = new TLayout(F);
  Panel->SetBounds(10, 20, W, H);
  Panel->SetParent(F);
  Shown(F);
  Ref<IkvContextHandle> Host = TkvDirectXHandle::CreateFromParent(F, Panel, false, false);
  int Notices = 0;
  ASSERT_TRUE(Host->SwitchToFMXNativePainting([&] { ++Notices; }));
  EXPECT_EQ(Host->GetHandle(), 0u) << "the window went";
  {
    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->GetInitParams()->SetOutputHandle(Host);
    ASSERT_TRUE(C->InitContext(nullptr));
    // Two frames before the control paints: the paint shows the second.
    PresentQuadrants(C, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    const uint32_t Colours[4] = {0xFFE01010, 0xFF10C020, 0xFF2030F0, 0xFF808040};
    PresentQuadrants(C, Colours);
    ASSERT_TRUE(RunUntil([&] {
      CheckSynchronize(0);
      return Notices > 0;
    })) << "the frame's notice reaches the main thread";
    const Ref<IkvSwapChain> Chain(Host->GetSwapChain());
    ASSERT_TRUE(Chain);
    const std::vector<uint32_t> Frame = dx9test::ReadTexture(Chain->GetTexture());
    ASSERT_EQ(Frame.size(), size_t(W * H));

    TBitmap Target(W, H);
    Target.Clear(0);
    TCanvas* Canvas = Target.Canvas();
    ASSERT_NE(dynamic_cast<TCanvasQt*>(Canvas), nullptr);
    ASSERT_TRUE(Canvas->BeginScene());
    Host->PaintToCanvas(Canvas);
    Canvas->EndScene();
    std::filesystem::create_directories("test-output/render");
    Target.SaveToFile(u"test-output/render/native-painting-qt.png");

    int32_t Bad = 0;
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X)
        if (!PixelNear(PixelAt(Target, X, Y), Frame[size_t(Y * W + X)], 2)) ++Bad;
    EXPECT_EQ(Bad, 0) << "pixels off the back end's read-back";
    EXPECT_TRUE(PixelNear(PixelAt(Target, 8, 8), Colours[0], 2));
    EXPECT_TRUE(PixelNear(PixelAt(Target, W - 8, 8), Colours[1], 2));
    EXPECT_TRUE(PixelNear(PixelAt(Target, 8, H - 8), Colours[2], 2));
    EXPECT_TRUE(PixelNear(PixelAt(Target, W - 8, H - 8), Colours[3], 2));
    C->GetInitParams()->SetOutputHandle(nullptr);
  }
  Host = nullptr;
  TCanvasManager::SetDefaultCanvas(Previous);
}

}  // namespace
