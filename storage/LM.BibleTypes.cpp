/*
 * Packs verse references into 64-bit numbers and unpacks them, in two layouts. Translation, book,
 * chapter and verse share the same top bits in both, so the layouts differ only below bit 34.
 * ThruVerse is a count in the first and a verse number in the range layout.
 */
#include "LM.BibleTypes.h"

TkvBibleIDRec ParseBibleID(uint64_t BibleID) noexcept {
  TkvBibleIDRec R;
  R.Translation = ParseBibleIDTranslation(BibleID);
  R.BookNo = ParseBibleIDBookNo(BibleID);
  R.ChapterNo = ParseBibleIDChapterNo(BibleID);
  R.VerseNo = ParseBibleIDVerseNo(BibleID);
  R.ThruVerse = ParseBibleIDThruVerseCount(BibleID);
  R.Offset = ParseBibleIDScriptureOffset(BibleID);
  R.VerseLength = ParseBibleIDScriptureLength(BibleID);
  return R;
}

uint64_t ParseBibleIDRec(const TkvBibleIDRec& BibleIDRec) noexcept {
  // Nothing is masked, so each value must fit its gap: a VerseLength of 1024 would already change
  // Offset, which starts at bit 10.
  return (uint64_t(BibleIDRec.Translation) << 57) | (uint64_t(BibleIDRec.BookNo) << 50) |
         (uint64_t(BibleIDRec.ChapterNo) << 42) | (uint64_t(BibleIDRec.VerseNo) << 34) |
         (uint64_t(BibleIDRec.ThruVerse) << 29) | (uint64_t(uint32_t(BibleIDRec.Offset)) << 10) |
         uint64_t(uint32_t(BibleIDRec.VerseLength));
}

TkvBibleIDRec ParseBibleIDRange(uint64_t BibleIDRange) noexcept {
  TkvBibleIDRec R;
  R.Translation = ParseBibleIDTranslation(BibleIDRange);
  R.BookNo = ParseBibleIDBookNo(BibleIDRange);
  R.ChapterNo = ParseBibleIDChapterNo(BibleIDRange);
  R.VerseNo = ParseBibleIDVerseNo(BibleIDRange);
  R.ThruVerse = ParseBibleIDThruVerseNo(BibleIDRange);
  return R;
}

uint64_t ParseBibleIDRangeRec(const TkvBibleIDRec& BibleIDRangeRec) noexcept {
  // Offset and VerseLength are left out; the low 26 bits stay zero.
  return (uint64_t(BibleIDRangeRec.Translation) << 57) | (uint64_t(BibleIDRangeRec.BookNo) << 50) |
         (uint64_t(BibleIDRangeRec.ChapterNo) << 42) | (uint64_t(BibleIDRangeRec.VerseNo) << 34) |
         (uint64_t(BibleIDRangeRec.ThruVerse) << 26);
}
