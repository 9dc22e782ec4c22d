#include "LM.PresentationsTypes.h"

#include <gtest/gtest.h>

namespace {

// The presentation database, the media library and style values store these ordinals.
TEST(PresentationsTypes, StoredOrdinalsAreFixed) {
  EXPECT_EQ(int(ptMessage), 17);
  EXPECT_EQ(int(ptPowerPoint), 10);
  EXPECT_EQ(int(mtAudio), 5);
  EXPECT_EQ(int(etText), 6);
  EXPECT_EQ(int(etBuildVideo), 14);
  EXPECT_EQ(int(estFoldBackSI), 15);
  EXPECT_EQ(int(estCopyright), 8);
  EXPECT_EQ(int(rtCommentBK), 7);
  EXPECT_EQ(int(rtBuildVideo), 15);
  EXPECT_EQ(int(rMediaOnline), 22);
  EXPECT_EQ(int(rNone), 14);
  EXPECT_EQ(int(lsReset), 14);
  EXPECT_EQ(int(esLeftCenter), 11);
  EXPECT_EQ(int(pbaBlackOrLogo), 10);
  EXPECT_EQ(int(dmThumbs), 7);
  // A set holds bit n for the member of ordinal n.
  EXPECT_EQ((TkvMasterOverrides{mofDims, mofText}).ToBits(), 0x11u);
  EXPECT_EQ((TkvPlayBackAttributes{pbaBlackOrLogo}).ToBits(), 1u << 10);
  EXPECT_EQ((TkvPresentationTypes{ptVideo, ptMessage}).ToBits(), (1u << 1) | (1u << 17));
}

}  // namespace
