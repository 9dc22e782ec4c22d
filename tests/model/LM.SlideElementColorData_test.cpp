// The colour data on a real GL context (llvmpipe): painted on the prepare thread, drawn on the
// context's own thread, repainted after a colour change while shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementColor.h"
#include "TestShowController.h"

namespace fs = std::filesystem;

namespace {

// Compares the four bytes one at a time, so a difference in one channel cannot carry into its
// neighbour. With tolerance 1, 0xFF996633 matches 0xFF986633 but not 0xFF976633.
bool ChannelsNear(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // Both bytes become signed before the subtraction; unsigned operands would wrap instead of
    // giving a negative difference.
    const int32_t D = int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}

}  // namespace

TEST(ColorResourceData, PaintedOnPrepareThreadAndRepaintedAfterChange) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  TkvColorResource Resource;
  Resource.SetColor(0x00336699);  // GDI: red 0x99, green 0x66, blue 0x33
  TkvColorResourceData Data(Controller.ResourceDataList());
  Data.Assign(&Resource);
  EXPECT_FALSE(Data.SupportsResize());

  const struct {
    TColor Color;
    TAlphaColor Want;
  } Cases[] = {{0x00336699, 0xFF996633}, {0x0000FF00, 0xFF00FF00}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Color);
    // On the second pass the data is still prepared from the first, so the new colour itself has
    // to drop that state for the next assertion to hold.
    Data.SetColor(Case.Color);
    ASSERT_FALSE(Data.Prepared());
    bool Painted = false;
    Controller.OnPrepare = [&] { Painted = Data.Prepare(false, nullptr, &Resource); };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_TRUE(Painted);
    EXPECT_EQ(Data.Width(), 5);
    EXPECT_EQ(Data.Height(), 5);
    EXPECT_FALSE(Data.Transparent());
    std::vector<uint32_t> Px;
    auto Draw = [&] {
      // The lock covers just the fetch of the texture; the reference in T is what the drawing
      // below uses.
      Data.Lock();
      const Ref<IkvTexture> T = Data.Texture();
      Data.UnLock();
      Px = Renderer.Render(5, 5, 0xFF000000, [&] {
        Renderer.FContext->RenderTexture(
            T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, 5, 5)), tsampv_Clamp);
      });
    };
    // Drawn on the thread that made the context.
    Draw();
    // Has to stop the test on a mismatch, because the row copy further down reads 25 pixels from
    // Px without a check.
    ASSERT_EQ(Px.size(), 25u);
    for (uint32_t P : Px) EXPECT_TRUE(ChannelsNear(P, Case.Want, 1)) << std::hex << P;
    if (Case.Color == Cases[0].Color) {
      const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
      fs::create_directories(Dir);
      TBitmapSurface Out(5, 5);
      for (int32_t Y = 0; Y < 5; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * 5], 5 * 4);
      EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / "resource-colour.png").string()), Out.Data()));
    }
    // A second prepare of prepared data paints nothing.
    Controller.OnPrepare = [&] { Painted = Data.Prepare(false, nullptr, &Resource); };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_FALSE(Painted);
  }
  // The last callback refers to Painted, a local of the loop body that no longer exists, so it
  // must not run again.
  Controller.OnPrepare = nullptr;
  Data.UnPrepare();
}
