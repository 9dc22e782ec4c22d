// Bible ids: the unpacked record of a verse id or a range id, the reasons the installed
// translations give their clients, and the pure operations on the two 64-bit id layouts.
//
// Verse id, from the most significant end: translation (7 bits, 57-63), book (7, 50-56),
// chapter (8, 42-49), verse (8, 34-41), the count of further verses the entry covers
// (5, 29-33), the text offset in the decoded book text (19, 10-28) and the text length
// (10, 0-9), both in UTF-16 code units. Ascending ids are in translation, book, chapter,
// verse order.
// Range id: translation, book, chapter and first verse as in a verse id, the last verse in
// bits 26-33 (0 for a single verse), bits 0-25 zero.
#pragma once

#include <cstdint>

// A verse id or a range id unpacked; all fields zero means no verse.
struct TkvBibleIDRec {
  uint8_t Translation = 0;
  uint8_t BookNo = 0;
  uint8_t ChapterNo = 0;
  uint8_t VerseNo = 0;
  // From a verse id: how many following verses the entry also covers. In a range: the
  // last verse, 0 when the range is the single verse VerseNo.
  uint8_t ThruVerse = 0;
  // Verse ids only (0 in ranges): start and length of the text in the decoded book text.
  int32_t Offset = 0;
  int32_t VerseLength = 0;

  friend bool operator==(const TkvBibleIDRec&, const TkvBibleIDRec&) = default;
};

// Why the installed translations call their clients. Stored ordinals keep this order.
enum TkvBibleCallBackReasonType : uint8_t {
  bcrtDisconnect,      // 0: a rescan begins: drop every open file and stop work on them
  bcrtReConnect,       // 1: the rescan ended: open again
  bcrtVisibleChanged,  // 2: a translation was shown or hidden
  bcrtValidChanged,    // 3: a translation became usable or unusable (not raised by the folder scan)
};

// All seven fields of a verse id.
TkvBibleIDRec ParseBibleID(uint64_t BibleID) noexcept;
// The verse id of a record. Each field must lie within its width (Translation and BookNo
// below 128, ThruVerse below 32, Offset below 524288, VerseLength below 1024): the packing
// does not mask them.
uint64_t ParseBibleIDRec(const TkvBibleIDRec& BibleIDRec) noexcept;
// A range id unpacked; Offset and VerseLength are 0.
TkvBibleIDRec ParseBibleIDRange(uint64_t BibleIDRange) noexcept;
// The range id of a record (ThruVerse is the last verse); Offset and VerseLength are not used.
uint64_t ParseBibleIDRangeRec(const TkvBibleIDRec& BibleIDRangeRec) noexcept;

constexpr uint8_t ParseBibleIDTranslation(uint64_t BibleID) noexcept { return uint8_t((BibleID >> 57) & 0x7F); }
constexpr uint8_t ParseBibleIDBookNo(uint64_t BibleID) noexcept { return uint8_t((BibleID >> 50) & 0x7F); }
constexpr uint8_t ParseBibleIDChapterNo(uint64_t BibleID) noexcept { return uint8_t((BibleID >> 42) & 0xFF); }
constexpr uint8_t ParseBibleIDVerseNo(uint64_t BibleID) noexcept { return uint8_t((BibleID >> 34) & 0xFF); }
// The last verse of a range id.
constexpr uint8_t ParseBibleIDThruVerseNo(uint64_t BibleRangeID) noexcept {
  return uint8_t((BibleRangeID >> 26) & 0xFF);
}
// The count of further verses of a verse id.
constexpr uint8_t ParseBibleIDThruVerseCount(uint64_t BibleID) noexcept { return uint8_t((BibleID >> 29) & 0x1F); }
constexpr int32_t ParseBibleIDScriptureOffset(uint64_t BibleID) noexcept { return int32_t((BibleID >> 10) & 0x7FFFF); }
constexpr int32_t ParseBibleIDScriptureLength(uint64_t BibleID) noexcept { return int32_t(BibleID & 0x3FF); }

// The lowest possible id of a book of a translation: a lower bound for searches in sorted
// id lists.
constexpr uint64_t GetMinBookID(uint8_t Translation, uint8_t Book) noexcept {
  return ((uint64_t(Translation) << 7) | Book) << 50;
}

// Negative, zero or positive as the first id sorts before, with or after the second on the
// fields compared; used directly and as the comparison of binary searches over sorted ids.
// Translation and book:
constexpr int32_t CompareTranBook(uint64_t BookID1, uint64_t BookID2) noexcept {
  return int32_t(BookID1 >> 50) - int32_t(BookID2 >> 50);
}
// Translation, book and chapter:
constexpr int32_t CompareTranBookChapter(uint64_t BookID1, uint64_t BookID2) noexcept {
  return int32_t(BookID1 >> 42) - int32_t(BookID2 >> 42);
}
// Book (any translation):
constexpr int32_t CompareBook(uint64_t BookID1, uint64_t BookID2) noexcept {
  return int32_t((BookID1 >> 50) & 0x7F) - int32_t((BookID2 >> 50) & 0x7F);
}
// Book and chapter (any translation):
constexpr int32_t CompareBookChapter(uint64_t BookID1, uint64_t BookID2) noexcept {
  return int32_t((BookID1 >> 42) & 0x7FFF) - int32_t((BookID2 >> 42) & 0x7FFF);
}
// Book, chapter and verse (any translation):
constexpr int32_t CompareBookChapterVerse(uint64_t BookID1, uint64_t BookID2) noexcept {
  return int32_t((BookID1 >> 34) & 0x7FFFFF) - int32_t((BookID2 >> 34) & 0x7FFFFF);
}
