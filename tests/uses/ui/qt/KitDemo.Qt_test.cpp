#include "../KitDemo.h"

#include "FMX.Canvas.Qt.h"
#include "FMX.Platform.Linux.h"

#include <gtest/gtest.h>

namespace {

// Under the Qt host on the offscreen platform, painted by the QPainter canvas.
TEST(KvKitDemoQt, RendersBothSchemesUnderTheQtHost) {
  TPlatformLinux Host;
  TCanvasClass Previous = TCanvasManager::DefaultCanvas();
  RegisterCanvasQt();
  lmrtest::RenderKitDemoInBothSchemes("kit-demo");
  TCanvasManager::SetDefaultCanvas(Previous);
}

}  // namespace
