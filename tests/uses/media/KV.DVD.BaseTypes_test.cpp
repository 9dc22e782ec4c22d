/*
 * Checks the small big-endian record types of the DVD structures: numbers, user operation masks,
 * the format version and the disc id. Values are built from literal bytes or read from a byte
 * stream, then compared as integers, flags or text. The tests share no state; the helper UOPS
 * turns a 32-bit literal into the four bytes of a mask.
 */
#include "KV.DVD.BaseTypes.h"

#include <gtest/gtest.h>

#include <vector>

#include "System.Classes.h"

namespace {

// Most significant byte first, so 0x010000A1 is stored as 01 00 00 A1.
TkvDVD_UOPS UOPS(uint32_t V) { return TkvDVD_UOPS{{uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)}}; }

TEST(KVDVDBaseTypes, BigEndianValuesKeepTheirBytesAndNeverSignExtend) {
  const auto A = TkvBigEndian16::Create(0x12, 0x34);
  EXPECT_EQ(A.ToInt32(), 0x1234);
  EXPECT_EQ(TkvBigEndian16::Create(0xFF, 0xFF).ToInt64(), 65535);
  // The top bit is set on purpose: as a signed 16-bit number 0x8001 would be -32767.
  const int32_t Implicit16 = TkvBigEndian16::Create(0x80, 0x01);
  EXPECT_EQ(Implicit16, 0x8001);

  const auto B = TkvBigEndian32::Create(0xFF, 0xFF, 0xFF, 0xFE);
  EXPECT_EQ(B.ToUInt32(), 0xFFFFFFFEu);
  EXPECT_EQ(B.ToInt64(), 4294967294LL);
  const int64_t Implicit32 = TkvBigEndian32::Create(0x80, 0, 0, 1);
  EXPECT_EQ(Implicit32, 0x80000001LL);
  EXPECT_EQ(TkvBigEndian32::Create(1, 2, 3, 4).FBytes[3], 4);
}

TEST(KVDVDBaseTypes, FieldsReadFromTheStreamInDiscOrderAndShortReadsFail) {
  std::vector<uint8_t> Bytes{0x00, 0x11, 0xDE, 0xAD, 0xBE, 0xEF, 0x42};
  TBytesStream S(Bytes);
  TkvBigEndian16 A;
  TkvBigEndian32 B;
  ASSERT_TRUE(A.ReadFromStream(S));
  ASSERT_TRUE(B.ReadFromStream(S));
  EXPECT_EQ(A.ToInt32(), 0x0011);
  EXPECT_EQ(B.ToUInt32(), 0xDEADBEEFu);
  TkvBigEndian16 C;
  // The two reads took 2 + 4 of the 7 bytes. The failed read still uses up the last one, so the
  // position ends at 7.
  EXPECT_FALSE(C.ReadFromStream(S));  // one byte left
  EXPECT_EQ(S.Position(), 7);
}

TEST(KVDVDBaseTypes, UserOperationsTestTheirBitsAndTheCombinedSearches) {
  struct Case {
    uint32_t Bits;
    int32_t Index;
    bool Prohibited;
  };
  // Indexes 5 and 25 both need bit 5 plus a second bit: bit 0 for index 5, bit 1 for index 25. Bit
  // 5 alone prohibits neither. Indexes 26 and -1 are out of range and give false even with all
  // bits set.
  const Case Cases[] = {
      {1u << 0, 0, true},         {1u << 5, 5, false},         {(1u << 5) | 1u, 5, true}, {1u << 5, 25, false},
      {(1u << 5) | 2u, 25, true}, {(1u << 5) | 1u, 25, false}, {1u << 24, 24, true},      {1u << 24, 23, false},
      {0xFFFFFFFFu, 26, false},   {0xFFFFFFFFu, -1, false},    {1u << 17, 17, true},      {0, 0, false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(UOPS(C.Bits).IsProhibited(C.Index), C.Prohibited) << std::hex << C.Bits << " index " << C.Index;
}

TEST(KVDVDBaseTypes, UserOperationTextIsUpperCaseHexThenTheWordsInIndexOrder) {
  EXPECT_EQ(TkvDVD_UOPS::EmptyUOPS().ToString(), u"00000000");
  // Bits 0, 5, 7 and 24 are set. Bit 5 prints as TimeSearch because bit 0 accompanies it; with bit
  // 1 instead, as in 0x22 below, it prints as ChapterSearch.
  EXPECT_EQ(UOPS(0x010000A1).ToString(), u"010000A1 TimePlay TimeSearch NextPGSearch VideoModePreferrence");
  EXPECT_EQ(UOPS(0x00080040).ToString(), u"00080040 PrevPGSearch TopPGSearch PauseOn PauseOff");
  EXPECT_EQ(UOPS(0x00000022).ToString(), u"00000022 ChapterPlay ChapterSearch");
}

TEST(KVDVDBaseTypes, UserOperationSetsUniteAndCompareByValue) {
  const TkvDVD_UOPS U = UOPS(0x00010001) | UOPS(0x80000100);
  EXPECT_EQ(U.Value(), 0x80010101u);
  EXPECT_TRUE(U == UOPS(0x80010101));
  EXPECT_TRUE(U != TkvDVD_UOPS::EmptyUOPS());
  EXPECT_FALSE(U != UOPS(0x80010101));
}

TEST(KVDVDBaseTypes, FormatVersionPrintsTheNibblesOfItsSecondByte) {
  EXPECT_EQ(String(TkvDVD_SPECVER{{0x00, 0x11}}), u"1.1");
  // Each nibble prints as a decimal number, so C becomes 12; the first byte has no influence.
  EXPECT_EQ(String(TkvDVD_SPECVER{{0xFF, 0x9C}}), u"9.12");
}

TEST(KVDVDBaseTypes, DiscIdKeepsExactly32CharactersAndComparesThemOnly) {
  const String Text32 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const TkvDVD_DiscID A = TkvDVD_DiscID::FromString(Text32);
  EXPECT_EQ(A.Value[0], 32);
  EXPECT_EQ(String(A), Text32);

  // One character short gives an id of 32 zero bytes, not a padded copy, while the length byte
  // still says 32.
  const TkvDVD_DiscID Short = TkvDVD_DiscID::FromString(Text32.substr(0, 31));
  EXPECT_EQ(Short.Value[0], 32);
  for (int I = 1; I < 33; ++I) EXPECT_EQ(Short.Value[I], 0) << I;
  EXPECT_EQ(String(Short), String(32, u'\0'));

  TkvDVD_DiscID B = A;
  B.Value[0] = 7;  // the length byte is not compared, and not consulted when printing
  EXPECT_TRUE(A == B);
  EXPECT_EQ(String(B), Text32);
  B.Value[32] = 'x';
  EXPECT_TRUE(A != B);

  // Only the low 8 bits of each character are kept.
  String Wide = Text32;
  Wide[0] = char16_t(0x0141);
  EXPECT_EQ(TkvDVD_DiscID::FromString(Wide).Value[1], 0x41);
}

}  // namespace
