/*
 * Reads verses, names, counts and word keys through one connection, and opens and closes slots
 * through the set that owns it. Each test writes its own translation file, lets Init scan the
 * folder and then opens the translation by number; a test that needs a damaged file alters it with
 * SQL in between. Expected values come from the content record returned when the file is written,
 * so IDs and texts are looked up there by book, chapter and verse. The counter of book stream
 * reads makes visible when a connection has to decompress a book again.
 */
#include "LM.BibleConnections.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BibleTestSupport.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"

namespace {

using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureContent;

class BibleConnection : public lmrtest::BibleFolderTest {
 protected:
  // Installs the fixture as the only file and opens its translation.
  TkvBibleConnection& Open(const TBibleFixture& F) {
    Content = Write(u"test.lmb", F);
    Init();
    // The slot number is the low seven bits of the header ID, so 130 would open slot 2.
    Translation = int32_t(F.HeaderID & 0x7F);
    EXPECT_TRUE(Connections.OpenBibleTranslation(Translation));
    // The connection belongs to Connections; the reference is good only while that slot stays
    // open.
    return *Connections.Items(Translation);
  }
  // Changes the file directly, past the library. Call it before Init or before opening a set that
  // is meant to meet the change.
  void Exec(const String& SQL) {
    TkvSQLiteDB DB(Plugins + u"test.lmb", false, u"");
    DB.ExecSQL(SQL);
  }

  TBibleFixtureContent Content;
  int32_t Translation = 0;
  TkvBibleConnections Connections;
};

TEST_F(BibleConnection, AChapterReadVerseByVerseDecompressesItsBookOnce) {
  TkvBibleConnection& C = Open(lmrtest::ThreeBookBible());
  // Opening reads the verse IDs but decompresses no book.
  EXPECT_EQ(C.BookStreamReads(), 0);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(1, 3, 16)), Content.TextOf(1, 3, 16));
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(1, 3, 17)), Content.TextOf(1, 3, 17));
  EXPECT_EQ(C.BookStreamReads(), 1);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(3, 1, 1)), u"Verse 1 of chapter 1 of Romans.");
  EXPECT_EQ(C.BookStreamReads(), 2);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(1, 3, 18)), Content.TextOf(1, 3, 18));
  // Only the book read last is kept: John, Romans and John again make three reads, although John
  // was read before.
  EXPECT_EQ(C.BookStreamReads(), 3);
  // Every verse of the file reads back as written.
  for (size_t I = 0; I < Content.IDs.size(); ++I) EXPECT_EQ(C.GetScriptureText(Content.IDs[I]), Content.Texts[I]);
  EXPECT_EQ(C.BibleIDs().Count(), int32_t(Content.IDs.size()));
  EXPECT_TRUE(C.BibleIDs().Sorted());
}

TEST_F(BibleConnection, OnlyKJVLosesItsSquareBrackets) {
  // The abbreviation has to match exactly: another case or a longer name keeps the brackets.
  for (const String Abbrev : {u"KJV", u"kjv", u"KJV2"}) {
    TBibleFixture F = lmrtest::ThreeBookBible();
    F.AbbrevName = Abbrev;
    TkvBibleConnections Set;
    Content = Write(u"test.lmb", F);
    Init();
    ASSERT_TRUE(Set.OpenBibleTranslation(1));
    const String Text = Set.GetScriptureText(Content.IDOf(1, 3, 17));
    if (Abbrev == u"KJV") {
      EXPECT_EQ(Text,
                u"For God sent not his Son into the world to condemn the world; but that the world through him might "
                u"be saved.");
      EXPECT_EQ(Set.GetScriptureText(Content.IDOf(3, 1, 2)), u"Paul a servant of Jesus Christ.");
    } else {
      EXPECT_EQ(Text, Content.TextOf(1, 3, 17)) << UTF16ToUTF8(Abbrev);
    }
    // Drops the table so that Init in the next round makes a new one from the rewritten file.
    TkvBibleTranslations::FreeBibleTranslations();
  }
}

TEST_F(BibleConnection, BookNamesAndCountsThroughTheBookTable) {
  TkvBibleConnection& C = Open(lmrtest::ThreeBookBible());
  const TkvBibleIDRec John = ParseBibleID(Content.IDOf(1, 3, 16));
  EXPECT_EQ(C.GetBookName(John, false), u"John");
  EXPECT_EQ(C.GetBookName(John, true), u"Jn") << "abbrev_name, not alt_name";
  EXPECT_EQ(Connections.GetBookName(John, true), u"Jn");
  TkvBibleIDRec Missing = John;
  // The fixture holds books 1 to 3, so 4 is the first number without a name.
  Missing.BookNo = 4;
  EXPECT_EQ(C.GetBookName(Missing, false), u"");
  EXPECT_EQ(C.GetChapterCount(1), 3);
  EXPECT_EQ(C.GetVerseCount(1, 3), 36);
  EXPECT_EQ(C.GetVerseCount(3, 2), 2);
  // Chapters count from 1. Chapter 0 and chapter 4 of a book with three give 0 instead of raising.
  EXPECT_EQ(C.GetVerseCount(1, 0), 0);
  EXPECT_EQ(C.GetVerseCount(1, 4), 0);
  EXPECT_EQ(C.GetChapterCount(4), 0);
  // The set takes the translation first and then the book: Acts in translation 1 has two chapters.
  EXPECT_EQ(Connections.GetChapterCount(1, 2), 2);
  EXPECT_EQ(Connections.GetChapterCount(5, 2), 0) << "translation not open";
  EXPECT_EQ(C.ReadCopyright(), u"Public domain");
}

TEST_F(BibleConnection, RowidsThatAreNotPositionsAreMapped) {
  TkvBibleConnection& C = Open(lmrtest::ThreeBookBible(40));
  // Callers pass the rowid and get a position from 0, here 40 to 0 and 42 to 2; a book that is not
  // in the file gives -1.
  EXPECT_EQ(C.BookIndex(40), 0);
  EXPECT_EQ(C.BookIndex(42), 2);
  EXPECT_EQ(C.BookIndex(1), -1) << "book 1 is not in a file of books 40 to 42";
  EXPECT_EQ(C.BookIndex(43), -1);
  EXPECT_EQ(C.GetChapterCount(40), 3);
  EXPECT_EQ(C.GetVerseCount(42, 1), 3);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(40, 3, 16)), Content.TextOf(40, 3, 16));
}

TEST_F(BibleConnection, AShortBookInfoGivesZeroForTheChaptersItLacks) {
  Content = Write(u"test.lmb", lmrtest::ThreeBookBible());
  // The first byte is the chapter count, then comes one byte of verse count per chapter. This
  // value says three chapters but holds a count for the first alone, 5 verses.
  Exec(u"UPDATE books SET book_info = X'0305' WHERE rowid = 1");
  Init();
  ASSERT_TRUE(Connections.OpenBibleTranslation(1));
  TkvBibleConnection& C = *Connections.Items(1);
  EXPECT_EQ(C.GetChapterCount(1), 3);
  EXPECT_EQ(C.GetVerseCount(1, 1), 5);
  EXPECT_EQ(C.GetVerseCount(1, 2), 0);
  EXPECT_EQ(C.GetVerseCount(1, 3), 0);
}

TEST_F(BibleConnection, AnEntryForThreeVersesKeepsItsCountAndText) {
  TkvBibleConnection& C = Open(lmrtest::ThreeBookBible(1, true));
  const uint64_t ID = Content.IDOf(1, 3, 16);
  // The number counts the verses after the first: 16 and 2 more reach 18.
  EXPECT_EQ(ParseBibleIDThruVerseCount(ID), 2);
  // Verses 17 and 18 have no entry of their own, and the content record answers 0 for such a
  // verse.
  EXPECT_EQ(Content.IDOf(1, 3, 17), 0u);
  EXPECT_EQ(C.GetScriptureText(ID), Content.TextOf(1, 3, 16));
  // The count is of verses, not entries, so combining three of them leaves it at 36.
  EXPECT_EQ(C.GetVerseCount(1, 3), 36);
}

TEST_F(BibleConnection, WordKeysOfEveryMatchingRow) {
  TkvBibleConnection& C = Open(lmrtest::ThreeBookBible());
  // A key is the upper half of the 64-bit verse ID with its lowest two bits cleared: shifting
  // right by 34 drops them and shifting left by 2 puts zeros in their place.
  const auto Key = [&](int Ch, int V) { return uint32_t(Content.IDOf(1, Ch, V) >> 34) << 2; };
  TkvInt32List Keys;
  C.ReadWordKeys(u"believeth", Keys);
  ASSERT_EQ(Keys.Count(), 2);
  EXPECT_EQ(Keys.Items()[0], Key(3, 16));
  EXPECT_EQ(Keys.Items()[1], Key(3, 18));
  C.ReadWordKeys(u"it's", Keys);  // a quote in the word stays inside the pattern
  // The list is refilled by each call, not appended to: the two keys found before are gone.
  EXPECT_EQ(Keys.Count(), 0);
  // The word is used as a pattern, in which % matches any remaining letters.
  C.ReadWordKeys(u"LOVE%", Keys);
  ASSERT_EQ(Keys.Count(), 1);
  EXPECT_EQ(Keys.Items()[0], Key(3, 16));
}

TEST_F(BibleConnection, OpeningNeedsAnInstalledTranslation) {
  Content = Write(u"test.lmb", lmrtest::ThreeBookBible());
  EXPECT_FALSE(Connections.OpenBibleTranslation(1)) << "no installed-translation table yet";
  Init();
  EXPECT_FALSE(Connections.OpenBibleTranslation(0)) << "slot 0 is empty";
  EXPECT_FALSE(Connections.OpenBibleTranslation(2)) << "beyond Count";
  EXPECT_FALSE(Connections.OpenBibleTranslation(-1));
  EXPECT_EQ(Connections.Items(0), nullptr);
  EXPECT_EQ(Connections.GetScriptureText(Content.IDOf(1, 3, 16)), u"") << "not open: empty";
  EXPECT_TRUE(Connections.OpenBibleTranslation(1));
  TkvBibleConnection* First = Connections.Items(1);
  EXPECT_TRUE(Connections.OpenBibleTranslation(1));
  EXPECT_EQ(Connections.Items(1), First) << "an open slot is kept";
  // Count is the number of slots, not of open translations.
  EXPECT_EQ(Connections.Count(), 255);
  TkvInt32List Keep;
  // The list names what stays open. Translation 1 is not in it, so its connection is closed and
  // First must not be used afterwards.
  Keep.Add(5);
  Connections.CloseUnusedBibleTranslations(Keep);
  EXPECT_EQ(Connections.Items(1), nullptr);
}

TEST_F(BibleConnection, ABookWithoutAStreamReadsEmptyAndAFileGoneRaises) {
  TBibleFixture F = lmrtest::ThreeBookBible();
  // Index 1 is the second book, Acts. Its missing stream gives an empty text and leaves the book
  // before it readable.
  F.Books[1].WithStream = false;
  TkvBibleConnection& C = Open(F);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(2, 1, 1)), u"");
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(1, 1, 1)), Content.TextOf(1, 1, 1));
  // The slot of a file that no longer opens stays empty.
  Exec(u"DROP TABLE books");
  TkvBibleConnections Other;
  // C was opened before the table was dropped, so a second set is needed to go through opening
  // again.
  EXPECT_THROW(Other.OpenBibleTranslation(1), Exception);
  EXPECT_EQ(Other.Items(1), nullptr);
}

TEST_F(BibleConnection, TheVerseIDsAreTakenInFileOrder) {
  // A file whose ids are not ascending: they keep the file's order and count as sorted.
  TBibleFixture F = lmrtest::ThreeBookBible();
  // Swaps the first two verse numbers of John 1, so the file begins with verse 2 and then verse 1.
  std::swap(F.Books[0].Chapters[0][0].VerseNo, F.Books[0].Chapters[0][1].VerseNo);
  TkvBibleConnection& C = Open(F);
  ASSERT_EQ(C.BibleIDs().Count(), int32_t(Content.IDs.size()));
  EXPECT_TRUE(std::equal(Content.IDs.begin(), Content.IDs.end(), C.BibleIDs().Items()));
  // True although the first two IDs are descending: here the property reflects how the list was
  // filled, not a comparison of its values.
  EXPECT_TRUE(C.BibleIDs().Sorted());
}

TEST_F(BibleConnection, ABookOf255ChaptersCountsThemAll) {
  TkvBibleConnection& C = Open(lmrtest::LongBookBible());
  // 255 is the largest count that fits in one byte, so a chapter loop with a byte counter could
  // not get past it.
  EXPECT_EQ(C.GetChapterCount(19), 255);
  EXPECT_EQ(C.GetVerseCount(19, 255), 2);
  // Cut to a byte, 256 would become 0; the chapter has to be refused as out of range.
  EXPECT_EQ(C.GetVerseCount(19, 256), 0);
  EXPECT_EQ(C.GetScriptureText(Content.IDOf(19, 255, 2)), u"Psalm 255 verse 2.");
  EXPECT_EQ(C.BookIndex(19), 0);
}

}  // namespace
