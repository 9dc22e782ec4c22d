// Typed references against real translation files written by the test: accent folding, book,
// translation, chapter and verse completion as tables, and the chapter probe's end in a
// 50-chapter and a 255-chapter book.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "BibleFixture.h"
#include "LM.BibleConnections.h"
#include "LM.BibleTranslations.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureBook;

// Header ids of the four test files. The same number opens a translation and stands in the
// Translation field of its verse records.
constexpr uint8_t cTr = 3, cOther = 7, cLong = 5, cMapped = 8;
// Used both as row ids when the books are written and as the book numbers expected in the results.
constexpr uint8_t cGenesis = 1, cExodo = 2, cJohn = 3, cJonah = 4, c1John = 5;

// Builds a book from its verse counts, one entry per chapter: {2, 2, 21} gives three chapters, the
// last with 21 verses. Each verse's text names its own place, such as "John 3:16".
TBibleFixtureBook Book(int64_t RowID, const String& Name, const String& Abbrev, const String& Alt,
                       std::vector<int> Verses) {
  TBibleFixtureBook B;
  B.RowID = RowID;
  B.Name = Name;
  B.AbbrevName = Abbrev;
  B.AltName = Alt;
  for (size_t C = 0; C < Verses.size(); ++C) {
    std::vector<lmrtest::TBibleFixtureVerse> Ch;
    for (int V = 1; V <= Verses[C]; ++V) Ch.push_back({uint8_t(V), 0, Format(u"%s %d:%d", {Name, int(C) + 1, V})});
    B.Chapters.push_back(std::move(Ch));
  }
  return B;
}

// The files and the process-wide translation table are made once for the suite, since the tests
// only read them. The open connections belong to the fixture object, so each test starts with
// fresh ones.
class BibleMatching : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string Root = lmrtest::MakeTempDir("biblematch");
    const std::string Plugins = Root + "/bibles/";
    fs::create_directories(Plugins);
    fs::create_directories(Root + "/local/");

    TBibleFixture F;
    F.Name = u"King James Version";
    F.AbbrevName = u"KJV";
    F.HeaderID = cTr;
    // The parentheses matter: they make 50 chapters of 2 verses, where braces would make two
    // chapters of 50 and 2 verses.
    F.Books.push_back(Book(cGenesis, u"Genesis", u"Gen", u"Gn", std::vector<int>(50, 2)));
    F.Books.push_back(Book(cExodo, u"\u00C9xodo", u"\u00C9x", u"Ex", {2, 2}));
    // John and Jonah share the prefix "Jo", and John comes first, which the book cases rely on.
    // Chapter 3 has 21 verses for the verse checks at the end.
    F.Books.push_back(Book(cJohn, u"John", u"Jn", u"Jhn", {2, 2, 21}));
    F.Books.push_back(Book(cJonah, u"Jonah", u"Jon", u"Jnh", {2}));
    F.Books.push_back(Book(c1John, u"1 John", u"1Jn", u"1 Jn", {2}));
    Ids() = lmrtest::WriteBibleFile(UTF8ToUTF16(Plugins + "kjv.lmb"), F).IDs;

    TBibleFixture O;
    // The accented name and abbreviation let the translation test type them with and without the
    // accent. Its one book has the number of John but another name.
    O.Name = u"\u00C9quipe Version";
    O.AbbrevName = u"\u00C9QV";
    O.HeaderID = cOther;
    O.Books.push_back(Book(cJohn, u"Jean", u"Jn", u"Jea", {2, 2, 3}));
    OtherIds() = lmrtest::WriteBibleFile(UTF8ToUTF16(Plugins + "eqv.lmb"), O).IDs;

    // Books numbered 40-42 by their rowids (John, Acts, Romans).
    TBibleFixture M = lmrtest::ThreeBookBible(40);
    M.HeaderID = cMapped;
    MappedIds() = lmrtest::WriteBibleFile(UTF8ToUTF16(Plugins + "mapped.lmb"), M).IDs;

    TBibleFixture L = lmrtest::LongBookBible();
    L.HeaderID = cLong;
    LongIds() = lmrtest::WriteBibleFile(UTF8ToUTF16(Plugins + "long.lmb"), L).IDs;

    // Comes after the four files are written, so that they are in the folder when the table is set
    // up over it.
    TkvBibleTranslations::InitBibleTranslations(UTF8ToUTF16(Plugins), UTF8ToUTF16(Root + "/local/"),
                                                UTF8ToUTF16(Root + "/local/BibleSettings.ini"));
  }
  static void TearDownTestSuite() { TkvBibleTranslations::FreeBibleTranslations(); }

  void SetUp() override {
    ASSERT_NE(BibleTranslations(), nullptr);
    // A fatal failure here keeps the test body from running, so the tests can use these
    // translations without checking them again.
    for (int32_t T : {cTr, cOther, cLong, cMapped}) ASSERT_TRUE(FConnections.OpenBibleTranslation(T)) << T;
  }

  // A static inside a function, returned by reference: the suite's set-up, which has no fixture
  // object, fills it and each test reads the same list.
  static std::vector<uint64_t>& Ids() {
    static std::vector<uint64_t> V;
    return V;
  }
  static std::vector<uint64_t>& OtherIds() {
    static std::vector<uint64_t> V;
    return V;
  }
  static std::vector<uint64_t>& MappedIds() {
    static std::vector<uint64_t> V;
    return V;
  }
  static std::vector<uint64_t>& LongIds() {
    static std::vector<uint64_t> V;
    return V;
  }
  // Stands in for the verses on screen. Despite the name Sorted nothing is sorted: the order given
  // is kept or reversed, so IDs must come in ascending.
  static std::unique_ptr<TkvInt64List> Visible(const std::vector<uint64_t>& IDs, bool Descending = false) {
    std::vector<uint64_t> Sorted = IDs;
    if (Descending) std::reverse(Sorted.begin(), Sorted.end());
    auto L = std::make_unique<TkvInt64List>();
    for (uint64_t ID : Sorted) L->Add(int64_t(ID));
    return L;
  }
  // The verses of these chapters of a book.
  static std::vector<uint64_t> Chapters(const std::vector<uint64_t>& IDs, uint8_t BookNo, std::vector<int> Keep) {
    // Keeps the order of IDs, so the result can go straight to Visible. A chapter that the book
    // lacks adds nothing.
    std::vector<uint64_t> R;
    for (uint64_t ID : IDs)
      if (ParseBibleIDBookNo(ID) == BookNo &&
          std::find(Keep.begin(), Keep.end(), int(ParseBibleIDChapterNo(ID))) != Keep.end())
        R.push_back(ID);
    return R;
  }
  // First in list order, which in a descending list is the book's last verse. The result is 0 when
  // the list shows no verse of the book.
  static uint64_t FirstOfBook(const TkvInt64List& L, uint8_t BookNo) {
    for (int32_t I = 0; I < L.Count(); ++I)
      if (ParseBibleIDBookNo(L.Items()[I]) == BookNo) return L.Items()[I];
    return 0;
  }
  // A bare place with the last three fields zero. It does not equal the full id of the same verse,
  // so a moved record is compared with an id from the list and an unmoved one with its start.
  static TkvBibleIDRec Rec(uint8_t Tr, uint8_t BookNo, uint8_t Chapter, uint8_t Verse) {
    return TkvBibleIDRec{Tr, BookNo, Chapter, Verse, 0, 0, 0};
  }

  TkvBibleConnections FConnections;
};

TEST(BibleMatchingFold, NormalizeString) {
  // Tries both ends of each folded range, in both cases. Case is kept and each character gives
  // exactly one, so even the ligature becomes a single a.
  EXPECT_EQ(TkvBibleConnections::NormalizeString(u"\u00E0\u00E6\u00C0\u00C6\u00E8\u00EB\u00C8\u00CB\u00EC\u00EF"
                                                 u"\u00CC\u00CF\u00F2\u00F8\u00D2\u00D8\u00F9\u00FC\u00D9\u00DC"
                                                 u"\u00F1\u00D1"),
            u"aaAAeeEEiiIIooOOuuUUnN");
  // Not folded: o and O with tilde, c and C with cedilla and the other characters (a with tilde
  // lies in the range of a).
  EXPECT_EQ(TkvBibleConnections::NormalizeString(u"\u00F5\u00D5\u00E7\u00C7\u00F7\u00DF 1. Jo\u00E3o"),
            u"\u00F5\u00D5\u00E7\u00C7\u00F7\u00DF 1. Joao");
}

TEST_F(BibleMatching, Books) {
  // All verses are shown here, so a failed match comes from the typed text and not from a hidden
  // book.
  const auto All = Visible(Ids());
  struct {
    const char* Name;
    String Typed;
    TkvBibleIDRec From;
    bool Found;
    String Completed;
    uint8_t BookNo;  // of BibleIDRec afterwards
  } Cases[] = {
      {"the current book's name", u"jo", Rec(cTr, cJohn, 3, 16), true, u"John", cJohn},
      {"the first book in list order", u"jo", Rec(cTr, cGenesis, 1, 1), true, u"John", cJohn},
      {"a longer prefix", u"jon", Rec(cTr, cGenesis, 1, 1), true, u"Jonah", cJonah},
      {"accents folded", u"exo", Rec(cTr, cGenesis, 1, 1), true, u"\u00C9xodo", cExodo},
      {"accented as named", u"\u00C9x", Rec(cTr, cGenesis, 1, 1), true, u"\u00C9xodo", cExodo},
      {"the alternative name", u"jh", Rec(cTr, cGenesis, 1, 1), true, u"Jhn", cJohn},
      {"a numbered book", u"1 j", Rec(cTr, cGenesis, 1, 1), true, u"1 John", c1John},
      {"a numbered book with a dot", u"1. j", Rec(cTr, cGenesis, 1, 1), true, u"1 John", c1John},
      {"an abbreviation with a dot: plain prefixes only", u"Gen.", Rec(cTr, cJohn, 1, 1), false, u"Gen.", cJohn},
      {"the same without the dot", u"gen", Rec(cTr, cJohn, 1, 1), true, u"Genesis", cGenesis},
      {"no book", u"xyz", Rec(cTr, cJohn, 1, 1), false, u"xyz", cJohn},
      {"nothing typed", u"", Rec(cTr, cJohn, 1, 1), false, u"", cJohn},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The text and the record are both input and output, so each case works on copies. On a failed
    // match both must come back as they went in.
    String Text = C.Typed;
    TkvBibleIDRec R = C.From;
    EXPECT_EQ(FConnections.GetPartialBook(Text, R, *All), C.Found);
    EXPECT_EQ(Text, C.Completed);
    EXPECT_EQ(R.BookNo, C.BookNo);
    // A move lands on the first visible verse of the book; the current book stays where it was.
    if (C.Found && C.From.BookNo != C.BookNo) {
      EXPECT_EQ(ParseBibleIDRec(R), FirstOfBook(*All, C.BookNo));
    }
    // Typing "jo" at John 3:16 has to stay at verse 16 and not jump to the start of John.
    if (C.From.BookNo == C.BookNo) {
      EXPECT_EQ(R, C.From);
    }
  }

  // Book numbers that are not row numbers: the match reads the book through the file's map.
  const auto Mapped = Visible(MappedIds());
  struct {
    String Typed;
    String Completed;
    uint8_t BookNo;
  } MappedCases[] = {{u"ro", u"Romans", 42}, {u"ac", u"Acts", 41}, {u"rm", u"Rm", 42}};
  // "rm" completes to the abbreviation because the name Romans does not start with it; "ro"
  // completes to the name.
  for (const auto& C : MappedCases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Typed));
    String Text = C.Typed;
    TkvBibleIDRec R = ParseBibleID(MappedIds()[0]);
    EXPECT_TRUE(FConnections.GetPartialBook(Text, R, *Mapped));
    EXPECT_EQ(Text, C.Completed);
    EXPECT_EQ(R.BookNo, C.BookNo);
    EXPECT_EQ(R.Translation, cMapped);
  }

  // One connection's own look-up: record numbers in table order, completed to the name.
  TkvBibleConnection* K = FConnections.Items(cTr);
  ASSERT_NE(K, nullptr);
  struct {
    String Typed;
    int32_t RecNo;
    String Completed;
  } Own[] = {{u"exo", 2, u"\u00C9xodo"}, {u"jhn", 3, u"John"}, {u"JO", 3, u"John"}, {u"q", 0, u"q"}};
  // The result counts books from 1, and 0 means no match. Unlike the look-up over the visible
  // list, a hit on the alternative name gives the main name: "jhn" becomes "John", while "jh"
  // above became "Jhn".
  for (const auto& C : Own) {
    String Text = C.Typed;
    EXPECT_EQ(K->GetPartialBook(Text), C.RecNo) << UTF16ToUTF8(C.Typed);
    EXPECT_EQ(Text, C.Completed);
  }
}

TEST_F(BibleMatching, Translations) {
  std::vector<uint64_t> Both = Ids();
  Both.insert(Both.end(), OtherIds().begin(), OtherIds().end());
  const auto All = Visible(Both);
  struct {
    String Typed;
    bool Found;
    String Completed;
    uint8_t Translation;
  } Cases[] = {
      {u"kj", true, u"KJV", cTr},         {u"ki", true, u"King James Version", cTr},
      {u"eq", true, u"\u00C9QV", cOther}, {u"\u00E9qu", true, u"\u00C9quipe Version", cOther},
      {u"zz", false, u"zz", cTr},
  };
  // The abbreviation wins when both fit: "eq" starts both names of the second translation and
  // completes to the short one. "ki" and the accented "equ" fit only the long names.
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Typed));
    String Text = C.Typed;
    // Starts a few verses in, so that a wrong jump to the translation's first verse would show.
    TkvBibleIDRec R = ParseBibleID(Ids()[3]);
    const TkvBibleIDRec Before = R;
    EXPECT_EQ(FConnections.GetPartialTranslation(Text, R, *All), C.Found);
    EXPECT_EQ(Text, C.Completed);
    EXPECT_EQ(R.Translation, C.Translation);
    if (C.Translation == cTr) {
      EXPECT_EQ(R, Before);  // its own translation: the record stays
    }
    if (C.Translation == cOther) {
      // Switching translation lands on the first visible verse of the new one, as that file does
      // not have the book the record came from.
      EXPECT_EQ(ParseBibleIDRec(R), OtherIds()[0]);
    }
  }
}

TEST_F(BibleMatching, ChaptersAndVerses) {
  // Chapter 2 is left out on purpose, so a typed 2 can only be the beginning of 21.
  const auto Genesis = Visible(Chapters(Ids(), cGenesis, {3, 4, 21}));
  const auto GenesisDown = Visible(Chapters(Ids(), cGenesis, {3, 4, 21}), true);
  const auto All = Visible(Ids());
  const auto AllDown = Visible(Ids(), true);
  // Shows a single chapter of a book that has 255, so the search for chapters starting with 2 has
  // to run up to the largest number a uint8_t holds and still end.
  const auto LongFirst = Visible(Chapters(LongIds(), 19, {1}));
  const auto LongAll = Visible(LongIds());
  struct {
    const char* Name;
    const TkvInt64List* List;
    // Has to agree with the way List is ordered; the descending cases pair a reversed list with
    // soDescending.
    TkvSortOrder Order;
    TkvBibleIDRec From;
    String Typed;
    bool Found;
    int32_t Chapter;  // of BibleIDRec afterwards
  } Cases[] = {
      {"the current chapter", All.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"3", true, 3},
      {"a shown chapter", All.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"12", true, 12},
      {"2 as 21 through the probe 20", Genesis.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"2", true, 21},
      {"the same descending", GenesisDown.get(), soDescending, Rec(cTr, cGenesis, 3, 1), u"2", true, 21},
      {"descending, all chapters", AllDown.get(), soDescending, Rec(cTr, cGenesis, 3, 1), u"47", true, 47},
      {"chapter 0", All.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"0", false, 3},
      {"past the book", All.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"51", false, 3},
      {"128 in a 50-chapter book", All.get(), soAscending, Rec(cTr, cGenesis, 3, 1), u"128", false, 3},
      {"the 255-chapter book's last", LongAll.get(), soAscending, Rec(cLong, 19, 1, 1), u"255", true, 255},
      {"nothing shown starts with 2 up to 255", LongFirst.get(), soAscending, Rec(cLong, 19, 1, 1), u"2", false, 1},
      {"128 in the 255-chapter book", LongFirst.get(), soAscending, Rec(cLong, 19, 1, 1), u"128", false, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvBibleIDRec R = C.From;
    EXPECT_EQ(FConnections.GetPartialChapter(C.Typed, R, *C.List, C.Order), C.Found);
    // On a failed match this is the chapter the record started from, as for 0 or for 51 in a book
    // of 50 chapters.
    EXPECT_EQ(R.ChapterNo, C.Chapter);
    if (C.Found) {
      EXPECT_EQ(R.BookNo, C.From.BookNo);
    }
  }

  // Verses of John 3 (21 verses): 2 reaches 20 through the probe 20 when only 1, 3 and 20
  // are shown; 0 never matches.
  std::vector<uint64_t> Few;
  for (uint64_t ID : Ids())
    if (ParseBibleIDBookNo(ID) == cJohn && ParseBibleIDChapterNo(ID) == 3 &&
        (ParseBibleIDVerseNo(ID) == 1 || ParseBibleIDVerseNo(ID) == 3 || ParseBibleIDVerseNo(ID) == 20))
      Few.push_back(ID);
  const auto FewList = Visible(Few);
  const TkvBibleIDRec John3 = Rec(cTr, cJohn, 3, 1);
  // The result is a position in the list, not a verse number: with verses 1, 3 and 20 shown, 20 is
  // at index 2 and 3 at index 1.
  EXPECT_EQ(FConnections.FindPartialVerseIndex(u"2", John3, *FewList, soAscending), 2);
  EXPECT_EQ(FConnections.FindPartialVerseIndex(u"3", John3, *FewList, soAscending), 1);
  EXPECT_EQ(FConnections.FindPartialVerseIndex(u"0", John3, *All, soAscending), -1);
  // John 3 ends at verse 21, so 22 finds nothing even with the whole translation shown.
  EXPECT_EQ(FConnections.FindPartialVerseIndex(u"22", John3, *All, soAscending), -1);
  // One record is carried through all the checks below, so their order matters: verse 16 is set
  // first, then the range end 18 is added to it.
  TkvBibleIDRec R = John3;
  EXPECT_FALSE(FConnections.GetPartialVerse(u"0", R, *All, soAscending));
  EXPECT_TRUE(FConnections.GetPartialVerse(u"16", R, *All, soAscending));
  EXPECT_EQ(R.VerseNo, 16);
  // The last verse of a range: only ThruVerse moves.
  EXPECT_TRUE(FConnections.GetPartialThruVerse(u"18", R, *All, soAscending));
  EXPECT_EQ(R.VerseNo, 16);
  EXPECT_EQ(R.ThruVerse, 18);
  // The short list has no verse 18. The match holds because the record already ends there.
  EXPECT_TRUE(FConnections.GetPartialThruVerse(u"18", R, *FewList, soAscending));  // already 18
  EXPECT_FALSE(FConnections.GetPartialThruVerse(u"5", R, *FewList, soAscending));
  // The failed 5, which is not shown either, must leave the earlier range end in place.
  EXPECT_EQ(R.ThruVerse, 18);
}

}  // namespace
