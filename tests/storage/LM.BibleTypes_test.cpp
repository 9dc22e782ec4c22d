/*
 * Checks how verse and range ids are packed into 64-bit integers, unpacked again and compared. Rec
 * builds the record that goes in, and the tests then look at exact bit patterns, random round
 * trips, sort order and the comparison functions. A verse id fills all 64 bits, while a range id
 * uses a wider through-verse field and carries no text offset or length.
 */
#include "LM.BibleTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TkvBibleIDRec Rec(uint8_t T, uint8_t B, uint8_t C, uint8_t V, uint8_t Thru, int32_t Off, int32_t Len) {
  TkvBibleIDRec R;
  R.Translation = T;
  R.BookNo = B;
  R.ChapterNo = C;
  R.VerseNo = V;
  R.ThruVerse = Thru;
  R.Offset = Off;
  R.VerseLength = Len;
  return R;
}

TEST(BibleIDs, VerseIDsPackAndParseBackAtTheFieldLimits) {
  struct Case {
    TkvBibleIDRec R;
    uint64_t ID;
  };
  // From the top bit down the fields take 7, 7, 8, 8, 5, 19 and 10 bits, 64 together. Rows with a
  // single field at its maximum show any spill into a neighbour.
  const Case Cases[] = {
      {Rec(0, 0, 0, 0, 0, 0, 0), 0},
      {Rec(127, 0, 0, 0, 0, 0, 0), 0xFE00000000000000ull},
      {Rec(0, 127, 0, 0, 0, 0, 0), 0x01FC000000000000ull},
      {Rec(0, 0, 255, 0, 0, 0, 0), 0x0003FC0000000000ull},
      {Rec(0, 0, 0, 255, 0, 0, 0), 0x000003FC00000000ull},
      {Rec(0, 0, 0, 0, 31, 0, 0), 0x00000003E0000000ull},
      {Rec(0, 0, 0, 0, 0, 524287, 0), 0x000000001FFFFC00ull},
      {Rec(0, 0, 0, 0, 0, 0, 1023), 0x00000000000003FFull},
      {Rec(2, 43, 3, 16, 2, 1000, 140),
       (2ull << 57) | (43ull << 50) | (3ull << 42) | (16ull << 34) | (2ull << 29) | (1000ull << 10) | 140ull},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ParseBibleIDRec(C.R), C.ID);
    EXPECT_EQ(ParseBibleID(C.ID), C.R);
    EXPECT_EQ(ParseBibleIDTranslation(C.ID), C.R.Translation);
    EXPECT_EQ(ParseBibleIDBookNo(C.ID), C.R.BookNo);
    EXPECT_EQ(ParseBibleIDChapterNo(C.ID), C.R.ChapterNo);
    EXPECT_EQ(ParseBibleIDVerseNo(C.ID), C.R.VerseNo);
    EXPECT_EQ(ParseBibleIDThruVerseCount(C.ID), C.R.ThruVerse);
    EXPECT_EQ(ParseBibleIDScriptureOffset(C.ID), C.R.Offset);
    EXPECT_EQ(ParseBibleIDScriptureLength(C.ID), C.R.VerseLength);
  }
}

TEST(BibleIDs, RandomVerseAndRangeIDsRoundTrip) {
  std::mt19937_64 Rng(42);
  for (int I = 0; I < 10000; ++I) {
    // Any 64-bit value is a valid verse id because the fields leave no gap.
    const uint64_t ID = Rng();
    EXPECT_EQ(ParseBibleIDRec(ParseBibleID(ID)), ID);
    // The low 26 bits are cleared because a range does not keep them. The eight bits above hold
    // the last verse as a number up to 255, in place of the five-bit count of a verse id.
    const uint64_t Range = ID & ~((1ull << 26) - 1);
    const TkvBibleIDRec R = ParseBibleIDRange(Range);
    EXPECT_EQ(R.Offset, 0);
    EXPECT_EQ(R.VerseLength, 0);
    EXPECT_EQ(ParseBibleIDRangeRec(R), Range);
    EXPECT_EQ(ParseBibleIDThruVerseNo(Range), R.ThruVerse);
  }
}

TEST(BibleIDs, ARangeOfOneVerseHasThruVerseZeroAndIgnoresTextFields) {
  TkvBibleIDRec R = Rec(1, 43, 3, 16, 0, 77, 99);
  const uint64_t Range = ParseBibleIDRangeRec(R);
  EXPECT_EQ(Range & ((1ull << 34) - 1), 0u) << "offset and length are not packed into a range";
  const TkvBibleIDRec Back = ParseBibleIDRange(Range);
  EXPECT_EQ(Back.VerseNo, 16);
  EXPECT_EQ(Back.ThruVerse, 0);
  // Verse 16 with 18 here means verses 16 to 18: in a range the field is a verse number, not a
  // count.
  R.ThruVerse = 18;
  EXPECT_EQ(ParseBibleIDThruVerseNo(ParseBibleIDRangeRec(R)), 18);
}

TEST(BibleIDs, SortingGroupsByTranslationThenBookChapterVerse) {
  std::vector<uint64_t> IDs = {
      ParseBibleIDRec(Rec(2, 1, 1, 1, 0, 0, 5)),   ParseBibleIDRec(Rec(1, 66, 22, 21, 0, 9, 5)),
      ParseBibleIDRec(Rec(2, 1, 1, 2, 0, 6, 5)),   ParseBibleIDRec(Rec(1, 1, 1, 1, 0, 0, 5)),
      ParseBibleIDRec(Rec(127, 1, 1, 1, 0, 0, 5)), ParseBibleIDRec(Rec(1, 43, 3, 16, 0, 3, 5)),
  };
  // A plain integer sort is enough, since the translation sits in the highest bits, followed by
  // book, chapter and verse.
  std::sort(IDs.begin(), IDs.end());
  std::vector<int> Translations;
  for (uint64_t ID : IDs) Translations.push_back(ParseBibleIDTranslation(ID));
  EXPECT_EQ(Translations, (std::vector<int>{1, 1, 1, 2, 2, 127}));
  EXPECT_EQ(ParseBibleIDBookNo(IDs[1]), 43);
  EXPECT_EQ(ParseBibleIDVerseNo(IDs[4]), 2);
}

TEST(BibleIDs, ComparesLookAtTheirFieldsOnly) {
  const uint64_t A = ParseBibleIDRec(Rec(1, 43, 3, 16, 0, 100, 10));
  const uint64_t B = ParseBibleIDRec(Rec(2, 43, 3, 16, 1, 5, 20));  // other translation, same verse
  const uint64_t C = ParseBibleIDRec(Rec(1, 43, 4, 1, 0, 0, 10));
  EXPECT_LT(CompareTranBook(A, B), 0);
  EXPECT_EQ(CompareTranBook(A, C), 0);
  EXPECT_LT(CompareTranBookChapter(A, C), 0);
  EXPECT_EQ(CompareBook(A, B), 0);
  EXPECT_EQ(CompareBookChapter(A, B), 0);
  EXPECT_EQ(CompareBookChapterVerse(A, B), 0);
  EXPECT_LT(CompareBookChapterVerse(A, C), 0);
  EXPECT_GT(CompareBookChapter(C, B), 0);
  // The lowest id of a book sorts before all of its verses and after the book before it.
  const uint64_t Min = GetMinBookID(1, 43);
  EXPECT_EQ(Min, ((1ull << 7) | 43ull) << 50);
  EXPECT_LE(Min, A);
  // Book 42 with its lower fields at their limits is the largest id before book 43, so the minimum
  // must still exceed it.
  EXPECT_GT(Min, ParseBibleIDRec(Rec(1, 42, 255, 255, 31, 524287, 1023)));
  EXPECT_EQ(CompareTranBook(Min, A), 0);
}

}  // namespace
