/*
 * Checks which content types the autoplay inhibitor cancels, by running a table of bit masks
 * through AllowAutoPlay and comparing the results.
 */
#include "KV.DVDUtils.Linux.h"

#include <gtest/gtest.h>

namespace {

TEST(KVAutoPlayInhibitor, CancelsMediaContentAndLetsOtherContentThrough) {
  Ref<TAutoPlayInhibitor> I(new TAutoPlayInhibitor());
  struct TCase {
    uint32_t ContentType;
    int32_t Want;
  } Cases[] = {
      {0x0, TAutoPlayInhibitor::S_OK_},      {0x1, TAutoPlayInhibitor::S_OK_},
      {0x2, TAutoPlayInhibitor::S_FALSE_},    // autorun
      {0x8, TAutoPlayInhibitor::S_FALSE_},    // DVD movie
      {0x200, TAutoPlayInhibitor::S_FALSE_},  // video
      {0x400, TAutoPlayInhibitor::S_OK_},    {0x401, TAutoPlayInhibitor::S_OK_},
      {0x3FE, TAutoPlayInhibitor::S_FALSE_}, {0x1 | 0x100, TAutoPlayInhibitor::S_FALSE_},
  };
  // One cancelling bit is enough: 0x101 is refused for its 0x100 although 0x1 alone passes, while
  // 0x401 has no cancelling bit and passes.
  for (const TCase& C : Cases) EXPECT_EQ(I->AllowAutoPlay(nullptr, C.ContentType, u"DISC", 7), C.Want) << C.ContentType;
  I->Disconnect();
}

}  // namespace
