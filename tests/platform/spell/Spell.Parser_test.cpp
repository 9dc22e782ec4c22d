#include "Spell.Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A control parser over one string with 1-based positions, as editors number them: the
// cursor starts at 1, GetChar reads #0 past the end and for the positions in Blocked.
class TStringParser : public TControlParser {
 public:
  explicit TStringParser(String AText, std::vector<int32_t> ABlocked = {})
      : Text(std::move(AText)), Blocked(std::move(ABlocked)) {}
  void Initialize(TObject*) override { Pos = 1; }
  Char GetChar() override {
    if (Pos < 1 || Pos > Length(Text)) return 0;
    for (int32_t B : Blocked)
      if (B == Pos) return 0;
    return Text[static_cast<size_t>(Pos) - 1];
  }
  String GetLine() override { return Text; }
  bool MoveNext() override { return Pos++ < Length(Text); }
  bool MovePrevious() override {
    if (Pos <= 0) return false;
    --Pos;
    return true;
  }
  void SetPosition(int32_t X, int32_t, TPositionType) override { Pos = X + 1; }
  void GetPosition(int32_t& X, int32_t& Y) override {
    X = Pos - 1;
    Y = 0;
  }
  void SelectWord(int32_t) override {}
  void ReplaceWord(const String&, int32_t) override {}
  void IgnoreWord(int32_t) override {}
  void CenterSelection() override {}
  void GetCursorPosition(int32_t& X, int32_t& Y) override { GetPosition(X, Y); }
  void GetSelectionPosition(int32_t&, int32_t&, int32_t&, int32_t&) override {}
  void GetControlScreenPosition(TRect&) override {}
  void GetSelectionScreenPosition(TRect&) override {}
  void UndoLast(int32_t, int32_t, int32_t&) override {}

  String Text;
  std::vector<int32_t> Blocked;
  int32_t Pos = 1;
};

// "word@position" for every word, "!" after a repeated one.
std::string Walk(TStringParser& P, uint32_t Options, const String& WordCharacters = String()) {
  TSpellParsingEngine E;
  E.SetOptions(Options);
  E.SetWordCharacters(WordCharacters);
  E.Initialize(&P, ctLive);
  std::string Out;
  for (int guard = 0; guard < 1000; ++guard) {
    const String W = E.NextWord();
    if (W.empty()) break;
    if (!Out.empty()) Out += " ";
    Out += UTF16ToUTF8(W) + "@" + std::to_string(P.Pos - Length(W)) + (E.LastWordRepeated() ? "!" : "");
  }
  return Out;
}

constexpr uint32_t Bit(TSpellOption O) { return 1u << O; }

TEST(SpellParsingEngine, SplitsWordsAndLeavesTheCursorAfterEach) {
  struct TCase {
    const char16_t* Text;
    uint32_t Options;
    const char* Expected;
  };
  const uint32_t Upper = Bit(soIgnoreUpperCase), Digits = Bit(soIgnoreNumbers), Net = Bit(soInternetAddresses),
                 Rep = Bit(soRepeatedWords);
  const TCase Cases[] = {
      {u"", 0, ""},
      {u"   \u2029", 0, ""},
      {u"one two", 0, "one@1 two@5"},
      // Inner apostrophes belong to the word, outer ones and other punctuation do not.
      {u"don't 'tis dogs' rock\u2019n\u2019roll", 0, "don't@1 tis@8 dogs@12 rock\u2019n\u2019roll@18"},
      {u"(word), well-known.", 0, "word@2 well@9 known@14"},
      // A word ends at the text end and at a paragraph break.
      {u"end\u2029next", 0, "end@1 next@5"},
      // Digits: a word without letters is never one; with the option, no word with a digit.
      {u"2024 2nd B52", 0, "2nd@6 B52@10"},
      {u"2024 2nd B52", Digits, ""},
      // Capitals: only words whose cased letters are all capitals; caseless scripts stay.
      {u"NASA Nasa nASA \u05E9\u05DC\u05D5\u05DD", Upper, "Nasa@6 nASA@11 \u05E9\u05DC\u05D5\u05DD@16"},
      {u"NASA", 0, "NASA@1"},
      // Addresses are skipped whole, with their punctuation around them.
      {u"see http://ex.com/a_b, www.example.org or (me@host.org).", Net, "see@1 or@40"},
      {u"see http://ex.com", 0, "see@1 http@5 ex@12 com@15"},
      {u"a@b is@", Net, "a@1 b@3 is@5"},
      // Combining marks stay inside a word; letters beyond the BMP are letters; an emoji is
      // punctuation.
      {u"cafe\u0301 \U0001D400bc x\U0001F600y", 0, "cafe\u0301@1 \U0001D400bc@7 x@12 y@15"},
      // Repeated words: only across spaces, not across punctuation or a paragraph break.
      {u"the the, the. the\u2029the", Rep, "the@1 the@5! the@10 the@15 the@19"},
      {u"The  the", Rep, "The@1 the@6!"},
      {u"the the", 0, "the@1 the@5"},
      // The same word in other capitals, with digits or an apostrophe; a longer or
      // different one, or one with an accent more, is not repeated.
      {u"Don't DON'T don't dont B52 b52 then the", Rep,
       "Don't@1 DON'T@7! don't@13! dont@19 B52@24 b52@28! then@32 the@37"},
      {u"Na\u00EFve NA\u00CFVE naive", Rep, "Na\u00EFve@1 NA\u00CFVE@7! naive@13"},
  };
  for (const TCase& C : Cases) {
    TStringParser P(C.Text);
    EXPECT_EQ(Walk(P, C.Options), C.Expected) << UTF16ToUTF8(C.Text);
  }
}

// Words of ASCII letters, digits and apostrophes are compared without the collator: the
// engine's repeated-word answer must be the collator's over pairs that differ in case, in
// length, by one character or by an apostrophe.
// A dictionary's word characters join letters into one word, only between letters: the
// Hebrew acronym צה"ל stays whole, quotes around a word and a dot at its end do not.
TEST(SpellParsingEngine, WordCharactersJoinOnlyInsideAWord) {
  struct TCase {
    const char16_t* Text;
    const char16_t* WordCharacters;
    const char* Words;
  };
  const TCase Cases[] = {
      {u"\u05E6\u05D4\"\u05DC \"\u05E9\u05DC\u05D5\u05DD\"", u"\"'",
       "\u05E6\u05D4\"\u05DC@1 \u05E9\u05DC\u05D5\u05DD@7"},
      {u"\u05E6\u05D4\"\u05DC \"\u05E9\u05DC\u05D5\u05DD\"", u"", "\u05E6\u05D4@1 \u05DC@4 \u05E9\u05DC\u05D5\u05DD@7"},
      // The gershayim and a closing quote in place of '"' join where '"' does, and only there.
      {u"\u05D1\u05E2\u05F4\u05DE \u05E6\u05D4\u201D\u05DC \u05E9\u05DC\u05D5\u05DD\u201D", u"\"'",
       "\u05D1\u05E2\u05F4\u05DE@1 \u05E6\u05D4\u201D\u05DC@6 \u05E9\u05DC\u05D5\u05DD@11"},
      {u"\u05D1\u05E2\u05F4\u05DE", u"-.", "\u05D1\u05E2@1 \u05DE@4"},
      {u"z.B. E-Mail -- ab", u"-.", "z.B@1 E-Mail@6 ab@16"},
      {u"z.B. E-Mail", u"", "z@1 B@3 E@6 Mail@8"},
  };
  for (const TCase& C : Cases) {
    TStringParser P(C.Text);
    EXPECT_EQ(Walk(P, 0, C.WordCharacters), C.Words) << UTF16ToUTF8(C.Text);
  }
}

TEST(SpellParsingEngine, RepeatedAsciiWordsAreTheCollatorsSameText) {
  const char16_t* Words[] = {u"the",  u"The", u"THE", u"thE", u"then", u"th", u"tho", u"don't", u"DON'T",
                             u"dont", u"B52", u"b52", u"b53", u"a",    u"A",  u"z",   u"a1"};
  for (const char16_t* A : Words)
    for (const char16_t* B : Words) {
      const String Text = String(A) + u" " + B;
      TStringParser P(Text);
      EXPECT_EQ(Walk(P, Bit(soRepeatedWords)).back() == '!', AnsiSameText(A, B)) << UTF16ToUTF8(Text);
    }
}

TEST(SpellParsingEngine, BlockedCharactersSplitWords) {
  // Positions 3 and 10 read #0 (a tag, a superscript number): they end words like blanks.
  TStringParser P(u"ab1cd efgXh", {3, 10});
  EXPECT_EQ(Walk(P, 0), "ab@1 cd@4 efg@7 h@11");
}

TEST(SpellParsingEngine, RestartsWhereTheParserWasMoved) {
  TStringParser P(u"alpha beta gamma delta");
  TSpellParsingEngine E;
  E.Initialize(&P, ctLive);
  EXPECT_EQ(E.NextWord(), u"alpha");
  // Moved back to the start of "beta": the engine forgets the chunk it was reading.
  P.SetPosition(6, 0, ptCurrent);
  E.Restart();
  EXPECT_EQ(E.NextWord(), u"beta");
  EXPECT_EQ(P.Pos - 4, 7);
  P.SetPosition(15, 0, ptCurrent);  // inside "gamma": its tail "a" is a word of its own
  E.Restart();
  EXPECT_EQ(E.NextWord(), u"a");
  EXPECT_EQ(E.NextWord(), u"delta");
  EXPECT_EQ(E.NextWord(), u"");
  EXPECT_EQ(E.NextWord(), u"");
}

TEST(SpellParsingEngine, AddressesAreRecognised) {
  for (const char16_t* A : {u"http://x", u"ftp://a.b/c", u"www.x.y", u"(WWW.Example.com)", u"name@host.org,"})
    EXPECT_TRUE(TSpellParsingEngine::IsInternetAddress(A)) << UTF16ToUTF8(A);
  for (const char16_t* A : {u"www.", u"@host.org", u"me@host", u"me@.org", u"me@host.", u"e.g.", u"a:b"})
    EXPECT_FALSE(TSpellParsingEngine::IsInternetAddress(A)) << UTF16ToUTF8(A);
}

}  // namespace
