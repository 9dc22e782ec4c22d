/*
 * Tests how pasted song text becomes a lyrics record, how section labels are recognised and
 * compared, and how a string is looked up in JSON by path. The first two tests feed a title,
 * lyrics and a footer to the parser and compare the resulting fields; the label and JSON tests run
 * tables through static or free functions. The last test edits valid input at random and asks only
 * that the calls return, that a returned record is valid and that the run stays within a time
 * limit.
 */
#include "KV.SongSelectParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

String Footer(const String& Copyright = u"2004 Someone (Admin. by Publisher)") {
  return u"CCLI Song # 1234567\r\nAuthor One | Author Two\r\n" + Copyright +
         u"\r\nFor use solely with the SongSelect Terms of Use.\r\nCCLI License # 999\r\n";
}

struct TLyricsCase {
  const char* Name;
  String Text;
  bool Valid;
  // The three expected texts are compared only for valid cases, so the invalid rows leave them
  // out.
  String Words = {};      // when valid
  String Copyright = {};  // when valid
  String Admin = {};      // when valid
};

TEST(SongSelectParser, LyricsCases) {
  // The trailing semicolons and blank are noise that must not reach the title; FieldsAndCopy
  // expects "Great Song" from the same line.
  const String Title = u"Great Song;; \r\n";
  const std::vector<TLyricsCase> Cases = {
      {"plain", Title + u"Verse 1\r\nLine a\r\nLine b\r\n\r\nChorus\r\nLine c\r\n" + Footer(), true,
       u"Verse 1\r\nLine a\r\nLine b\r\n\r\nChorus\r\nLine c", u"2004 Someone", u"Publisher"},
      {"no song-number line", Title + u"Line a\r\nFor use solely with the SongSelect Terms\r\n", false},
      {"no terms line", Title + u"Line a\r\nCCLI Song # 12\r\nAuthor\r\n2004 X (Admin. by Y)\r\n", false},
      {"terms above the song number only",
       Title + u"For use solely with the SongSelect\r\nLine a\r\nCCLI Song # 12\r\nAuthor\r\nC\r\n", false},
      {"song-number line first", u"CCLI Song # 12\r\nAuthor\r\nC\r\nFor use solely with the SongSelect\r\n", false},
      {"terms line taken as copyright",
       Title + u"Line a\r\nCCLI Song # 12\r\nAuthor\r\nFor use solely with the SongSelect\r\n", true, u"Line a", u"",
       u""},
      {"only one line behind the song number", Title + u"Line a\r\nCCLI Song # 12\r\nFor use solely with the SongSelect",
       false},
      {"(PRS) before the administrator", Title + u"Line a\r\n" + Footer(u"2004 Someone (PRS) (Admin. by Publisher)"),
       true, u"Line a", u"", u""},
      {"copyright without administrator", Title + u"Line a\r\n" + Footer(u"2004 Someone"), true, u"Line a", u"", u""},
      {"no lyrics", Title + u"\r\n \r\n" + Footer(), false},
      {"blank-line runs", Title + u"\r\n\r\nA\r\n\r\n \r\n\t\r\nB\r\n\r\n\r\n" + Footer(), true, u"A\r\n\r\nB",
       u"2004 Someone", u"Publisher"},
      {"misc lines", Title + u"A\r\nMisc 2\r\nmiscellaneous 15\r\nMISC \r\nMisc 2a\r\nMisc\r\n  Misc 2\r\nB\r\n" + Footer(),
       true, u"A\r\nMisc 2a\r\nMisc\r\n  Misc 2\r\nB", u"2004 Someone", u"Publisher"},
      {"bracketed labels", Title + u"(Chorus)\r\n(chorus 2)\r\n(Repeat)\r\n()\r\n(Verse) x\r\n" + Footer(), true,
       u"Chorus\r\nchorus 2\r\n(Repeat)\r\n()\r\n(Verse) x", u"2004 Someone", u"Publisher"},
      {"LF and CR breaks", u"T\nA\rB\n" + Footer(), true, u"A\r\nB", u"2004 Someone", u"Publisher"},
      {"German footer",
       u"T\r\nA\r\nCCLI-Liednummer 77\r\nAutor\r\nC\r\nNutzung ausschließlich im Rahmen der SongSelect x\r\n", true,
       u"A", u"", u""},
      {"empty", u"", false},
  };
  for (const TLyricsCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Ref<IkvParsedLyricsData> D = TkvSongSelectParserLib::ParseLyrics(C.Text);
    // ParseLyrics returns null for text that does not parse, so a record is also built directly to
    // read its validity in either case.
    TkvParsedLyricsData Raw(C.Text);
    EXPECT_EQ(Raw.GetValid(), C.Valid);
    if (!C.Valid) {
      EXPECT_FALSE(D);
      continue;
    }
    ASSERT_TRUE(D);
    EXPECT_EQ(String(D->GetWords()), C.Words);
    EXPECT_EQ(String(D->GetCopyright()), C.Copyright);
    EXPECT_EQ(String(D->GetAdmin()), C.Admin);
    // Pasted text fills none of these three fields, whatever the case.
    EXPECT_EQ(String(D->GetAgent()), u"");
    EXPECT_EQ(String(D->GetSID()), u"");
    EXPECT_EQ(String(D->GetKey()), u"");
  }
}

TEST(SongSelectParser, FieldsAndCopy) {
  Ref<IkvParsedLyricsData> D =
      TkvSongSelectParserLib::ParseLyrics(u"Great Song;; \r\nA\r\n" + Footer(u"2004 Someone ; (Admin. by Publisher)"));
  ASSERT_TRUE(D);
  EXPECT_EQ(String(D->GetTitle()), u"Great Song");
  EXPECT_EQ(String(D->GetSongNumber()), u"1234567");
  EXPECT_EQ(String(D->GetAuthor()), u"Author One | Author Two");
  EXPECT_EQ(String(D->GetCopyright()), u"2004 Someone");
  EXPECT_EQ(String(D->GetAdmin()), u"Publisher");
  // The source reference is dropped before the copy is read, so the copied fields must not depend
  // on D staying set.
  Ref<IkvParsedLyricsData> Copy = MakeRef<TkvParsedLyricsData>(D);
  D = nullptr;
  EXPECT_TRUE(Copy->GetValid());
  EXPECT_EQ(String(Copy->GetTitle()), u"Great Song");
  EXPECT_EQ(String(Copy->GetWords()), u"A");
  // A record made while the text does not parse keeps what it had found.
  TkvParsedLyricsData Partial(u"T\r\n\r\nCCLI Song # 5\r\nAuthor\r\nFor use solely with the SongSelect\r\n");
  // Only a blank line stands between the title and the song number, so there are no words and the
  // record is invalid, though the number was already stored.
  EXPECT_FALSE(Partial.GetValid());
  EXPECT_EQ(String(Partial.GetSongNumber()), u"5");
  EXPECT_EQ(String(Partial.GetWords()), u"");
}

TEST(SongSelectParser, LabelKinds) {
  struct TCase {
    String Text;
    String Label;
  };
  // The label comes back in the list's spelling, without number or the input's case: "INTERLUDE"
  // gives "Interlude". A longer label must win over one contained in it, as "Pre-Chorus" does over
  // "Chorus".
  const std::vector<TCase> Cases = {
      {u"chorus 2", u"Chorus"},       {u"2nd Verse", u"Verse"},     {u"Pre-Chorus", u"Pre-Chorus"},
      {u"Vers 2", u"Vers"},           {u"Refrein", u"Refrein"},     {u"Couplet 3", u"Couplet"},
      {u"Koor", u"Koor"},             {u"Kertosäe 1", u"Kertosäe"}, {u"합창", u"합창"},
      {u"Refräng", u"Refräng"},       {u"Verso 1", u"Verso"},       {u"Refreng", u"Refreng"},
      {u"Schluss", u"Schluss"},       {u"Refræn", u"Refræn"},       {u"Introducation", u"Introducation"},
      {u"beëindigen", u"beëindigen"}, {u"INTERLUDE", u"Interlude"}, {u"Geïmproviseerde begeleiding", u"Geïmproviseerde begeleiding"},
      {u"Words only", u""},           {u"", u""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TkvSongSelectParserLib::GetLabel(C.Text), C.Label) << UTF16ToUTF8(C.Text);

  struct TCompare {
    String A, B;
    bool Same;
  };
  // Labels match by kind across languages, not by spelling. Two equal texts without a label, such
  // as "Hello" twice, are not the same kind.
  const std::vector<TCompare> Compares = {
      {u"Verse 1", u"Vers 2", true},    {u"Intro", u"Introduction", false}, {u"Ending", u"End", false},
      {u"Chorus", u"Refrein 2", true},  {u"Koor", u"합창", true},           {u"Pre-Chorus", u"Chorus", false},
      {u"Hello", u"Hello", false},      {u"2nd Verse", u"Säkeistö", true},  {u"Bro til refræn", u"Pre-Koor", true},
  };
  for (const TCompare& C : Compares)
    EXPECT_EQ(TkvSongSelectParserLib::CompareLabel(C.A, C.B), C.Same) << UTF16ToUTF8(C.A) << " / " << UTF16ToUTF8(C.B);
}

TEST(SongSelectParser, JSONLookup) {
  const String J = u"{\"loginemail\":\"a@b.c\",\"n\":{\"iguid\":\"G\",\"num\":12,\"flag\":true,\"nil\":null,"
                   u"\"list\":[{\"x\":\"y\"}],\"o\":{}}}";
  struct TCase {
    String Path;
    bool Found;
    String Text;
  };
  // Numbers and booleans are found as text, while null and objects count as not found. An empty
  // path step, an index past the end or a step into a string also fails.
  const std::vector<TCase> Cases = {
      {u"loginemail", true, u"a@b.c"}, {u"n.iguid", true, u"G"},  {u"n.num", true, u"12"},
      {u"n.flag", true, u"true"},      {u"n.nil", false, u""},    {u"n.o", false, u""},
      {u"n.list[0].x", true, u"y"},    {u"n.list[1].x", false, u""}, {u"n.missing", false, u""},
      {u"missing", false, u""},        {u"n..iguid", false, u""}, {u"loginemail.x", false, u""},
  };
  for (const TCase& C : Cases) {
    // The preset value shows that a failed lookup empties the output instead of leaving it alone.
    String Text = u"stale";
    EXPECT_EQ(JSONTryGetString(J, C.Path, Text), C.Found) << UTF16ToUTF8(C.Path);
    EXPECT_EQ(Text, C.Text) << UTF16ToUTF8(C.Path);
  }
  String Text = u"stale";
  EXPECT_FALSE(JSONTryGetString(u"{\"loginemail\":", u"loginemail", Text));
  EXPECT_EQ(Text, u"");
}

// Pasted text and web messages are outside input: mutated and cut-short texts never crash.
TEST(SongSelectParser, MutatedInputs) {
  const String Lyrics = u"Song\r\n(Chorus)\r\nLine a\r\n\r\nMisc 2\r\nVerse 2\r\n" + Footer();
  const String JSON = u"{\"a\":{\"b\":[1,\"x\",{\"c\":\"d\"}]},\"e\":\"f\"}";
  const String Alphabet = u"()\r\n ;#.[]{}\":,0123456789CSa(Admin. by)";
  // The fixed seed, used with plain remainders instead of library distributions, gives the same
  // edits on every run.
  std::mt19937 Rng(20261230);
  const auto Start = std::chrono::steady_clock::now();
  for (int Round = 0; Round < 3000; ++Round) {
    String L = Lyrics, J = JSON;
    for (String* S : {&L, &J}) {
      const int Steps = int(Rng() % 6);
      // Erasing may empty the string, and the check ends the loop before a remainder by zero is
      // taken.
      for (int K = 0; K < Steps && !S->empty(); ++K) {
        const size_t At = Rng() % S->size();
        switch (Rng() % 3) {
          case 0: (*S)[At] = Alphabet[Rng() % Alphabet.size()]; break;
          case 1: S->erase(At, 1 + Rng() % 8); break;
          default: S->insert(At, 1, Alphabet[Rng() % Alphabet.size()]); break;
        }
      }
      // The new length lies between 0 and the current size, so this only cuts; the added 1 also
      // keeps the divisor above zero for an empty string.
      if (Rng() % 4 == 0) S->resize(Rng() % (S->size() + 1));
    }
    Ref<IkvParsedLyricsData> D = TkvSongSelectParserLib::ParseLyrics(L);
    if (D) {
      EXPECT_TRUE(D->GetValid());
    }
    String Text;
    JSONTryGetString(J, u"a.b[2].c", Text);
    // The start of the edited lyrics serves as a path, so the path reader gets malformed input
    // too.
    JSONTryGetString(J, L.substr(0, 12), Text);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::minutes(2));
}

}  // namespace
