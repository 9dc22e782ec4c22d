// Test support: Bible translation files (".lmb") written by the tests themselves, and the ids
// and texts they hold. Links the shared library (lmr_test_bible).
//
// A file holds the tables header, books, streams and words. Each book's text is the verse
// texts joined by one blank, in UTF-8 behind two prefix bytes, compressed with zlib and the
// 10-byte trailer; each verse id points at its text in that book text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "System.h"

namespace lmrtest {

struct TBibleFixtureVerse {
  uint8_t VerseNo = 0;
  uint8_t ThruCount = 0;  // further verses the entry covers (a 16-18 entry has 2)
  String Text;
};

struct TBibleFixtureBook {
  int64_t RowID = 0;
  String Name;
  String AbbrevName;
  String AltName;
  // Chapters[c - 1] holds chapter c's verses.
  std::vector<std::vector<TBibleFixtureVerse>> Chapters;
  bool WithStream = true;  // false: no row in streams
};

struct TBibleFixture {
  String Name = u"Test Bible";
  String AbbrevName = u"TST";
  int64_t HeaderID = 1;  // the translation number is its low 7 bits
  String LangCode = u"en";
  int32_t PluginVersion = 1;
  String Copyright = u"Public domain";
  bool WithHeaderRow = true;
  // The declared types of books.verse_info and words.verse_info.
  String BookVerseInfoType = u"BLOB";
  String WordVerseInfoType = u"BLOB";
  std::vector<TBibleFixtureBook> Books;
};

// What a written file holds: the verse ids in file order and each one's text (book text
// cut as the reader cuts it, brackets kept).
struct TBibleFixtureContent {
  std::vector<uint64_t> IDs;
  std::vector<String> Texts;
  // The id of a verse entry (chapter and first verse), 0 when there is none.
  uint64_t IDOf(int32_t BookNo, int32_t Chapter, int32_t Verse) const;
  String TextOf(int32_t BookNo, int32_t Chapter, int32_t Verse) const;
};

// John (chapters 1-3, John 3 with 36 verses, 3:16-18 the real texts, 3:17 with "[might]"),
// Acts (2 chapters) and Romans (2 chapters), with rowids FirstRowID, FirstRowID + 1 and
// FirstRowID + 2. With CombineJohn3_16to18, John 3:16-18 is one entry (ThruCount 2) whose
// text is the three verses'.
TBibleFixture ThreeBookBible(int64_t FirstRowID = 1, bool CombineJohn3_16to18 = false);
// One book ("Psalms", rowid 19) of 255 chapters with 2 verses each.
TBibleFixture LongBookBible();
// 66 books, 31,102 verses of made-up words (deterministic), for benchmarks.
TBibleFixture LargeBible();

// Writes the file (replacing it) and returns what it holds.
TBibleFixtureContent WriteBibleFile(const String& FileName, const TBibleFixture& Fixture);

// The compressed-string form of Bytes: zlib stream, then 0x04034B51, the size, 8.
std::string CompressWithTrailer(const std::string& Bytes);

}  // namespace lmrtest
