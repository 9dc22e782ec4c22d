/*
 * Builds small, odd and large Bibles in memory and writes them out as SQLite Bible files. The
 * builders fill books, chapters and verses; the writer joins each book's verses into one text,
 * packs each verse's position into an ID, and derives the word index from the same IDs. It returns
 * the IDs and texts in writing order, so a test can look up what a reader of the file ought to
 * find.
 */
#include "BibleFixture.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "KV.SQLiteDB.h"
#include "LM.BibleTypes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace lmrtest {

namespace {

// Gives an SQL blob literal: the bytes 1F A0 become X'1FA0', and no bytes give X''. The loop
// variable is unsigned because a negative char would index before the digit table.
String Hex(const std::string& Bytes) {
  static const char16_t* Digits = u"0123456789ABCDEF";
  String R = u"X'";
  R.reserve(Bytes.size() * 2 + 3);
  for (unsigned char C : Bytes) {
    R += Digits[C >> 4];
    R += Digits[C & 15];
  }
  R += u"'";
  return R;
}

// Appends the low Bytes bytes of V, lowest first, whatever the machine's own byte order: 0x0102 in
// two bytes is written as 02 01.
void PutLE(std::string& S, uint64_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

bool IsWordChar(char16_t C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }

}  // namespace

std::string CompressWithTrailer(const std::string& Bytes) {
  uLongf Size = compressBound(uLong(Bytes.size()));
  std::string Out(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Bytes.data()),
                uLong(Bytes.size()), Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("compress2 failed");
  // compress2 has replaced the upper bound in Size with the real length. Cutting to it first puts
  // the ten trailer bytes directly behind the compressed data; the middle four hold the
  // uncompressed length.
  Out.resize(Size);
  PutLE(Out, 0x04034B51, 4);
  PutLE(Out, Bytes.size(), 4);
  PutLE(Out, 8, 2);
  return Out;
}

// Compares with the verse an entry starts at, so a combined 16 to 18 is found under 16 and not
// under 17. Returns 0 when nothing matches.
uint64_t TBibleFixtureContent::IDOf(int32_t BookNo, int32_t Chapter, int32_t Verse) const {
  for (uint64_t ID : IDs)
    if (ParseBibleIDBookNo(ID) == BookNo && ParseBibleIDChapterNo(ID) == Chapter && ParseBibleIDVerseNo(ID) == Verse)
      return ID;
  return 0;
}

// Relies on Texts running parallel to IDs, which holds because the writer appends to both for each
// verse.
String TBibleFixtureContent::TextOf(int32_t BookNo, int32_t Chapter, int32_t Verse) const {
  for (size_t I = 0; I < IDs.size(); ++I)
    if (ParseBibleIDBookNo(IDs[I]) == BookNo && ParseBibleIDChapterNo(IDs[I]) == Chapter &&
        ParseBibleIDVerseNo(IDs[I]) == Verse)
      return Texts[I];
  return {};
}

TBibleFixture ThreeBookBible(int64_t FirstRowID, bool CombineJohn3_16to18) {
  const String V16 =
      u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should "
      u"not perish, but have everlasting life.";
  const String V17 =
      u"For God sent not his Son into the world to condemn the world; but that the world through him [might] be "
      u"saved.";
  const String V18 =
      u"He that believeth on him is not condemned: but he that believeth not is condemned already, because he "
      u"hath not believed in the name of the only begotten Son of God.";
  TBibleFixture F;
  const auto Filler = [](const String& Book, int C, int V) {
    return Format(u"Verse %d of chapter %d of %s.", {V, C, Book});
  };
  const auto MakeBook = [&](int64_t RowID, const String& Name, const String& Abbrev, const String& Alt,
                            std::vector<int> VerseCounts) {
    TBibleFixtureBook B;
    B.RowID = RowID;
    B.Name = Name;
    B.AbbrevName = Abbrev;
    B.AltName = Alt;
    for (size_t C = 0; C < VerseCounts.size(); ++C) {
      std::vector<TBibleFixtureVerse> Ch;
      for (int V = 1; V <= VerseCounts[C]; ++V) Ch.push_back({uint8_t(V), 0, Filler(Name, int(C) + 1, V)});
      B.Chapters.push_back(std::move(Ch));
    }
    return B;
  };
  TBibleFixtureBook John = MakeBook(FirstRowID, u"John", u"Jn", u"Jhn", {5, 4, 36});
  auto& J3 = John.Chapters[2];
  if (CombineJohn3_16to18) {
    // Index 15 is verse 16, and the count of 2 extends it through verse 18. The erase then drops
    // indexes 16 and 17, which are verses 17 and 18, leaving 34 entries while the chapter still
    // ends at verse 36.
    J3[15] = {16, 2, V16 + u" " + V17 + u" " + V18};
    J3.erase(J3.begin() + 16, J3.begin() + 18);
  } else {
    J3[15].Text = V16;
    J3[16].Text = V17;
    J3[17].Text = V18;
  }
  F.Books.push_back(std::move(John));
  F.Books.push_back(MakeBook(FirstRowID + 1, u"Acts", u"Ac", u"Act", {3, 3}));
  F.Books.push_back(MakeBook(FirstRowID + 2, u"Romans", u"Rom", u"Rm", {3, 2}));
  F.Books.back().Chapters[0][1].Text = u"Paul [a] servant of Jesus Christ.";
  return F;
}

TBibleFixture LongBookBible() {
  TBibleFixture F;
  F.Name = u"Long Book Bible";
  F.AbbrevName = u"LBB";
  TBibleFixtureBook B;
  B.RowID = 19;
  B.Name = u"Psalms";
  B.AbbrevName = u"Ps";
  B.AltName = u"Psa";
  // 255 is the highest chapter number that fits the single byte used for it in the ID record and
  // for the count in book_info.
  for (int C = 1; C <= 255; ++C)
    B.Chapters.push_back({{1, 0, Format(u"Psalm %d verse 1.", {C})}, {2, 0, Format(u"Psalm %d verse 2.", {C})}});
  F.Books.push_back(std::move(B));
  return F;
}

TBibleFixture LargeBible() {
  static const char16_t* Words[] = {u"and",    u"the",    u"lord",     u"said",  u"unto",  u"people", u"light",
                                    u"waters", u"heaven", u"earth",    u"shall", u"bring", u"forth",  u"seed",
                                    u"grace",  u"peace",  u"mercy",    u"truth", u"word",  u"spirit", u"kingdom",
                                    u"city",   u"river",  u"mountain", u"bread", u"wine",  u"house",  u"servant"};
  constexpr int WordCount = int(sizeof(Words) / sizeof(Words[0]));
  TBibleFixture F;
  F.Name = u"Large Test Bible";
  F.AbbrevName = u"LTB";
  uint32_t Seed = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same text on each run, so results can
  // be compared between runs.
  const auto Next = [&Seed] {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) & 0x7FFF;
  };
  constexpr int Books = 66, Total = 31102;
  int Left = Total;
  for (int B = 1; B <= Books; ++B) {
    TBibleFixtureBook Book;
    Book.RowID = B;
    Book.Name = Format(u"Book %d", {B});
    Book.AbbrevName = Format(u"B%d", {B});
    Book.AltName = Format(u"Bk%d", {B});
    // The last book takes the remainder of the division: 31102 / 66 is 471, so 65 books hold 471
    // verses and the last holds 487. At up to 30 verses a chapter, that makes 16 chapters, or 17
    // in the last book.
    const int InBook = B == Books ? Left : Total / Books;
    Left -= InBook;
    int Done = 0;
    for (int C = 1; Done < InBook; ++C) {
      std::vector<TBibleFixtureVerse> Ch;
      for (int V = 1; V <= 30 && Done < InBook; ++V, ++Done) {
        String T;
        const int N = 8 + int(Next() % 20);
        for (int W = 0; W < N; ++W) {
          if (W) T += u' ';
          T += Words[Next() % WordCount];
        }
        T += u'.';
        Ch.push_back({uint8_t(V), 0, T});
      }
      Book.Chapters.push_back(std::move(Ch));
    }
    F.Books.push_back(std::move(Book));
  }
  return F;
}

TBibleFixtureContent WriteBibleFile(const String& FileName, const TBibleFixture& Fixture) {
  if (FileExists(FileName)) DeleteFile(FileName);
  TBibleFixtureContent Content;
  // Only the low seven bits of the header's ID go into the verse IDs, so a HeaderID of 130 gives
  // translation 2.
  const uint8_t Translation = uint8_t(Fixture.HeaderID & 0x7F);
  std::map<String, std::set<uint32_t>> WordKeys;
  TkvSQLiteDB DB(FileName, false, u"");
  DB.BeginTransaction();
  DB.ExecSQL(
      u"CREATE TABLE header (name TEXT, abbrev_name TEXT, id INTEGER, lang_code TEXT, plugin_version INTEGER, "
      u"copyright TEXT)");
  DB.ExecSQL(u"CREATE TABLE books (name TEXT, abbrev_name TEXT, alt_name TEXT, book_info BLOB, verse_info " +
             Fixture.BookVerseInfoType + u")");
  DB.ExecSQL(u"CREATE TABLE streams (stream BLOB)");
  DB.ExecSQL(u"CREATE TABLE words (word TEXT, verse_info " + Fixture.WordVerseInfoType + u")");
  if (Fixture.WithHeaderRow)
    DB.ExecSQL(SQLFormat(u"INSERT INTO header VALUES (%s, %s, %d, %s, %d, %s)",
                         {QuotedStr(Fixture.Name), QuotedStr(Fixture.AbbrevName), Fixture.HeaderID,
                          QuotedStr(Fixture.LangCode), Fixture.PluginVersion, QuotedStr(Fixture.Copyright)}));
  for (const TBibleFixtureBook& Book : Fixture.Books) {
    String BookText;
    std::string VerseInfo;
    // The first byte is the number of chapters, followed by one byte for each chapter's last
    // verse. John with chapters of 5, 4 and 36 verses gives 3, 5, 4, 36.
    std::string BookInfo(1, char(Book.Chapters.size()));
    for (size_t C = 0; C < Book.Chapters.size(); ++C) {
      int Last = 0;
      for (const TBibleFixtureVerse& V : Book.Chapters[C]) {
        // The separating space must be added before the offset is taken, so that Offset points at
        // the verse's first character. After a first verse of 29 characters, the second starts at
        // 30. Offsets count UTF-16 units of the joined text and leave out the two bytes that lead
        // the stored stream.
        if (!BookText.empty()) BookText += u' ';
        TkvBibleIDRec R;
        R.Translation = Translation;
        R.BookNo = uint8_t(Book.RowID);
        R.ChapterNo = uint8_t(C + 1);
        R.VerseNo = V.VerseNo;
        R.ThruVerse = V.ThruCount;
        R.Offset = int32_t(BookText.size());
        R.VerseLength = int32_t(V.Text.size());
        BookText += V.Text;
        const uint64_t ID = ParseBibleIDRec(R);
        PutLE(VerseInfo, ID, 8);
        Content.IDs.push_back(ID);
        Content.Texts.push_back(V.Text);
        // Counts the verses a combined entry covers, so a chapter that ends in one still reports
        // its true last verse.
        Last = std::max(Last, V.VerseNo + V.ThruCount);
        for (size_t I = 0; I < V.Text.size();) {
          // Only ASCII letters make a word. Brackets, digits and punctuation separate words, so
          // "[might]" is indexed as "might".
          if (!IsWordChar(V.Text[I])) {
            ++I;
            continue;
          }
          size_t E = I;
          while (E < V.Text.size() && IsWordChar(V.Text[E])) ++E;
          // Keeps the top 30 bits of the ID and clears the two below them: an ID of 0xF00000000
          // gives 3 after the shift right and 12 as the key. The set stores a word repeated within
          // a verse once.
          WordKeys[LowerCase(V.Text.substr(I, E - I))].insert(uint32_t(ID >> 34) << 2);
          I = E;
        }
      }
      BookInfo += char(Last);
    }
    DB.ExecSQL(
        SQLFormat(u"INSERT INTO books (rowid, name, abbrev_name, alt_name, book_info, verse_info) VALUES "
                  u"(%d, %s, %s, %s, %s, %s)",
                  {Book.RowID, QuotedStr(Book.Name), QuotedStr(Book.AbbrevName), QuotedStr(Book.AltName), Hex(BookInfo),
                   Hex(VerseInfo)}));
    // Without a stream the book still has its books row and its words in the index; only its text
    // is absent from the file.
    if (Book.WithStream) {
      const std::string Plain = std::string("\x01\x02", 2) + UTF16ToUTF8(BookText);
      DB.ExecSQL(SQLFormat(u"INSERT INTO streams (rowid, stream) VALUES (%d, %s)",
                           {Book.RowID, Hex(CompressWithTrailer(Plain))}));
    }
  }
  // Map and set are both ordered, so words are inserted in sorted order and each blob lists its
  // four-byte keys in ascending order.
  for (const auto& [Word, Keys] : WordKeys) {
    std::string Blob;
    for (uint32_t K : Keys) PutLE(Blob, K, 4);
    DB.ExecSQL(SQLFormat(u"INSERT INTO words (word, verse_info) VALUES (%s, %s)", {QuotedStr(Word), Hex(Blob)}));
  }
  DB.Commit();
  return Content;
}

}  // namespace lmrtest
