// The open colour picker under the Qt host on the offscreen platform, painted by the
// QPainter canvas into kit-demo-colorpicker*.png in the build folder.
#include "../KitDemoColors.h"

#include "FMX.Canvas.Qt.h"
#include "FMX.Platform.Linux.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

TEST(KvKitDemoQt, RendersTheOpenColourPicker) {
  TPlatformLinux Host;
  TCanvasClass Previous = TCanvasManager::DefaultCanvas();
  RegisterCanvasQt();
  ResetInterfaceColorState();
  {
    std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
    std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
    const std::vector<TSize> Sizes = lmrtest::RenderKitDemoColorPicker("kit-demo-colorpicker");
    ASSERT_EQ(Sizes.size(), 4u) << "every page was painted while open, then the custom form";
    for (const TSize& S : Sizes) {
      EXPECT_GT(S.cx, 200);
      EXPECT_GT(S.cy, 200);
    }
    TBitmap Saved(u"kit-demo-colorpicker.png");
    EXPECT_EQ(Saved.Width(), Sizes[0].cx);
    // The swatches differ from each other: the grid was painted.
    const int32_t Y = Saved.Height() / 4;
    EXPECT_NE(lmrtest::PixelAt(Saved, Saved.Width() / 4, Y), lmrtest::PixelAt(Saved, Saved.Width() * 3 / 4, Y));
  }
  ResetInterfaceColorState();
  TCanvasManager::SetDefaultCanvas(Previous);
}

}  // namespace
