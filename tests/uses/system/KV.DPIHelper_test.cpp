#include "KV.DPIHelper.h"

#include <gtest/gtest.h>

namespace {

TEST(KVDPIHelperScreenDPI, NinetySixUntilTheHostSetsIt) {
  EXPECT_EQ(ScreenDPI(), 96);
  SetScreenDPI(144);
  EXPECT_EQ(ScreenDPI(), 144);
  SetScreenDPI(96);
}

}  // namespace
