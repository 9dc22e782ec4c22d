/*
 * Checks that the accessors of the script types read and change only their own bits of a packed
 * value.
 */
#include "Text.ScriptTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptTypes, AnalysisKeepsScriptRightToLeftAndBidiLevelInTheirBits) {
  SCRIPT_ANALYSIS A;
  A.SetRTL(true);
  EXPECT_EQ(A.Bits, 0x400);
  A.SetScript(0x3FF);
  EXPECT_EQ(A.Bits, 0x7FF);
  A.SetScript(0x1234);  // only 10 bits
  EXPECT_EQ(A.eScript(), 0x234);
  EXPECT_TRUE(A.fRTL());
  A.SetRTL(false);
  EXPECT_EQ(A.Bits, 0x234);
  // All bits above the level start out set, so a setter that disturbed its neighbours would show.
  A.s.Bits = 0xFFE0;
  A.s.SetBidiLevel(3);
  EXPECT_EQ(A.s.Bits, 0xFFE3);
  EXPECT_EQ(A.s.uBidiLevel(), 3);
  SCRIPT_LOGATTR L{SCRIPT_LOGATTR::SoftBreak | SCRIPT_LOGATTR::WordStop};
  EXPECT_TRUE(L.fSoftBreak() && L.fWordStop());
  EXPECT_FALSE(L.fWhiteSpace() || L.fCharStop());
  SCRIPT_VISATTR V{0x10 | 0x5};
  EXPECT_TRUE(V.fClusterStart());
  EXPECT_EQ(V.uJustification(), 5);
  EXPECT_FALSE(V.fDiacritic() || V.fZeroWidth());
}

}  // namespace
