#include "KitDemo.h"

#include "FMX.Platform.Fakes.h"

#include <gtest/gtest.h>

namespace {

// On the software canvas with the fake platform; the Qt host's variant is in qt/.
TEST(KvKitDemo, RendersBothSchemesOnTheSoftwareCanvas) {
  TFakePlatform Platform;
  lmrtest::RenderKitDemoInBothSchemes("kit-demo-agg");
}

}  // namespace
