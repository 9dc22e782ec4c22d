/*
 * Runs the editor's text helpers, mostly through tables of input and expected output: splitting
 * text into flagged words, list numbering, trimming and plain-text conversion, the UTF-8 check on
 * streams, and lower-casing. The word tests read results back from a string list whose entries
 * carry bit flags. The stream tests also require the caller's position to survive the check, even
 * when a read fails.
 */
#include "KV.AdvEditUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KV.ICU.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Pairs each word with its flags in list order, so one comparison covers words, flags and order.
std::vector<std::pair<String, int32_t>> Items(const TStrings& List) {
  std::vector<std::pair<String, int32_t>> r;
  for (int32_t i = 0; i < List.Count(); ++i) r.push_back({List.Get(i), WordListFlag(List, i)});
  return r;
}

TEST(SplitWordsToList, FlagsAreOredIntoWordsAlreadyListed) {
  // The list is sorted, so the expected words are alphabetical and not in text order. "God's" and
  // "GOD'S" both become "gods" and share one entry.
  TStringList list(dupIgnore, true, false);
  SplitWordsToList(u"God's love, GOD'S grace", 2, list);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"gods", 2}, {u"grace", 2}, {u"love", 2}}));
  // The same list again with another bit: 2 | 4 = 6 for each word, and no entry is added.
  SplitWordsToList(u"God's love, GOD'S grace", 4, list);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"gods", 6}, {u"grace", 6}, {u"love", 6}}));
}

TEST(SplitWordsToList, WordBoundaries) {
  struct TCase {
    String Text;
    std::vector<String> Words;  // in order of appearance (unsorted list)
  };
  // Apostrophes inside a word are dropped without splitting it, while hyphens, colons and
  // separators end it. Digits count as word characters, so "23:1-6" gives three words.
  const std::vector<TCase> cases = {
      {u"well-known", {u"well", u"known"}},
      {u"don\u2019t won\u02BCt can't", {u"dont", u"wont", u"cant"}},
      {u"'quoted'", {u"quoted"}},
      {u"Psalm 23:1-6", {u"psalm", u"23", u"1", u"6"}},
      {u"\u00C4RLIG \u00D6dmjuk", {u"\u00E4rlig", u"\u00F6dmjuk"}},
      {u"\u0130stanbul", {u"istanbul"}},            // simple mapping: the length stays
      {u"x\U00010400y", {u"x\U00010428y"}},         // a letter outside the BMP
      {u"\u0661\u0662 \u00BD", {u"\u0661\u0662"}},  // Arabic-Indic digits; a fraction ends words
      {u"a\u2029b\u00A0c", {u"a", u"b", u"c"}},
      {u"", {}},
      {u" ,;' ", {}}};
  for (const TCase& c : cases) {
    TStringList list;  // unsorted, keeps the order
    SplitWordsToList(c.Text, 1, list);
    std::vector<String> words;
    for (int32_t i = 0; i < list.Count(); ++i) words.push_back(list.Get(i));
    EXPECT_EQ(words, c.Words) << UTF16ToUTF8(c.Text);
  }
}

TEST(SplitWordsToList, ParseWordsToListAndLetterTest) {
  TStringList list;
  // Here the list comes before the flag, the reverse of SplitWordsToList. The repeated "one" is
  // listed once although this list is unsorted.
  ParseWordsToList(u"one two one", list, 8);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"one", 8}, {u"two", 8}}));
  EXPECT_TRUE(ContainsLetterOrDigit(u"-- 7 --"));
  EXPECT_FALSE(ContainsLetterOrDigit(u"-- , ''"));
  EXPECT_FALSE(ContainsLetterOrDigit(u""));
}

TEST(AdvEditUtils, Numbering) {
  // Subtractive pairs are used, as in 1994 = M + CM + XC + IV. Values above 3999 just repeat M;
  // zero and negative numbers come out in decimal.
  const std::vector<std::pair<int32_t, String>> roman = {{1, u"I"},       {4, u"IV"},  {9, u"IX"},   {14, u"XIV"},
                                                         {40, u"XL"},     {90, u"XC"}, {400, u"CD"}, {1994, u"MCMXCIV"},
                                                         {4000, u"MMMM"}, {0, u"0"},   {-3, u"-3"}};
  for (const auto& [n, text] : roman) EXPECT_EQ(IntToRoman(n), text) << n;
  // There is no zero digit: 52 = 1 * 26 + 26 gives "az", 702 = 26 * 26 + 26 gives "zz", and 703
  // needs a third letter.
  const std::vector<std::pair<int32_t, String>> letters = {{1, u"a"},     {26, u"z"},   {27, u"aa"},  {52, u"az"},
                                                           {53, u"ba"},   {676, u"yz"}, {677, u"za"}, {702, u"zz"},
                                                           {703, u"aaa"}, {0, u"0"},    {-1, u"-1"}};
  for (const auto& [n, text] : letters) EXPECT_EQ(IntToLatinLetters(n), text) << n;
}

TEST(AdvEditUtils, TrimmingAndPlainTextViews) {
  struct TCase {
    String (*Fn)(const String&);
    String In, Out;
  };
  // Separators and object characters are stripped in runs from both ends, but a space they uncover
  // stays. RemoveTrailingParaSeparator takes off one separator at most. JoinLinesWithSpaces
  // replaces CR and LF one by one, hence two spaces for a CR LF.
  const std::vector<TCase> cases = {
      {TrimParagraphText, u" abc \u2029", u"abc "},  // the uncovered space stays
      {TrimParagraphText, u"\uFFFCx", u"x"},
      {TrimParagraphText, u"\u2028\u2029 a\uFFFC\u2029", u" a"},
      {TrimParagraphText, u"\u2029\u2029", u""},
      {RemoveTrailingParaSeparator, u"a\u2029\u2029", u"a\u2029"},
      {RemoveTrailingParaSeparator, u"a", u"a"},
      {RemoveTrailingParaSeparator, u"", u""},
      {TextToPlainText, u"a\tb\u00A0c\rd\u2029e\u2028f\u3000g", u"a\tb c d\r\ne\r\nf g"},
      {TextToPlainText, u"\U0001F600\xD800", u"\U0001F600\xD800"},  // lone surrogates stay
      {JoinLinesWithSpaces, u"one\r\ntwo", u"one  two"},
      {JoinLinesWithSpaces, u" a\u2028b\u2029 ", u"a b"},
      {JoinLinesWithSpaces, String(u"title\0 tail", 11), u"title"},  // ends at a NUL
      {JoinLinesWithSpaces, u"", u""},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Fn(c.In), c.Out) << UTF16ToUTF8(c.In);

  EXPECT_TRUE(EndsWithWhiteSpace(u"a\u2029"));
  EXPECT_TRUE(EndsWithWhiteSpace(u"a\u0085"));
  EXPECT_TRUE(EndsWithWhiteSpace(u"a\u202F"));
  EXPECT_FALSE(EndsWithWhiteSpace(u"a\u200B"));  // a format character, not a separator
  EXPECT_FALSE(EndsWithWhiteSpace(u""));
}

// Bytes from a stream whose reads can be made to fail.
class TFlakyStream : public TMemoryStream {
 public:
  bool FailReads = false;
  // Returning no bytes while data remains is the failure; the last stream check expects it to
  // surface as EReadError.
  int64_t Read(void* Buffer, int64_t Count) override { return FailReads ? 0 : TMemoryStream::Read(Buffer, Count); }
  using TStream::Read;
};

TEST(AdvEditUtils, StreamLooksLikeUTF8) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    // Zero sets no limit of its own: {0x41, 0xFF} with 0 is still read through and refused.
    int32_t Limit;
    bool Pass;
  };
  // When the limit cuts the data, a sequence may be incomplete at the cut, so the last three bytes
  // examined are treated leniently. With limit 5 these are offsets 2 to 4: FF at offset 4 passes,
  // FF at offset 0 fails.
  const std::vector<TCase> cases = {
      {{}, 0, true},
      {{0xC3, 0xA9}, 0, true},
      {{0xC3, 0x41}, 0, false},
      {{0xFF}, 0, false},
      {{0xE2, 0x82, 0xAC}, 0, true},
      {{0xE2, 0x82, 0xAC}, 2, true},  // the limit cuts the sequence
      {{0xE2, 0x82}, 0, false},       // the stream itself ends inside it
      {{0xF0, 0x9F, 0x98, 0x80, 0x41}, 0, true},
      {{0xC0, 0x80, 0xED, 0xA0, 0x80}, 0, true},        // overlong form and encoded surrogate: structure only
      {{0x41, 0x41, 0x41, 0x41, 0xFF, 0x41}, 5, true},  // FF in the last three of a cut part
      {{0xFF, 0x41, 0x41, 0x41, 0x41, 0x41}, 5, false},
      {{0x41, 0xFF}, 0, false},
  };
  for (const TCase& c : cases) {
    TMemoryStream s;
    if (!c.Bytes.empty()) s.WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
    // Starting in the middle shows that the check begins at the stream's start: for {0xC3, 0x41}
    // the position is 1, and reading from there would meet only a valid 0x41.
    s.SetPosition(static_cast<int64_t>(c.Bytes.size()) / 2);
    const int64_t before = s.Position();
    EXPECT_EQ(StreamLooksLikeUTF8(s, c.Limit), c.Pass) << testing::PrintToString(c.Bytes) << " limit " << c.Limit;
    EXPECT_EQ(s.Position(), before);
  }

  // Only the first 2,000,000 bytes count: a bad byte after them passes.
  TMemoryStream big;
  std::vector<uint8_t> block(2000000, 'a');
  big.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  const uint8_t bad = 0xFF;
  big.WriteBuffer(&bad, 1);
  EXPECT_TRUE(StreamLooksLikeUTF8(big, 0));
  // A larger limit does not raise the cap; the bad byte sits at offset 2,000,000, just past it.
  EXPECT_TRUE(StreamLooksLikeUTF8(big, 3000000));

  // A read error goes on to the caller after the position is restored.
  TFlakyStream flaky;
  flaky.WriteBuffer(block.data(), 10);
  // Position 7 of 10 is neither start nor end, so a rewind or a seek to the end cannot pass for a
  // restore.
  flaky.SetPosition(7);
  flaky.FailReads = true;
  EXPECT_THROW(StreamLooksLikeUTF8(flaky, 0), EReadError);
  EXPECT_EQ(flaky.Position(), 7);
}

TEST(AdvEditUtils, LowerCaseIsTheSimpleMappingThroughICU) {
  ASSERT_TRUE(ICULoaded());
  // Full lower-casing would turn U+0130 into "i" plus a combining dot, two units for one; the
  // simple mapping gives one code point for one.
  EXPECT_EQ(LowerCaseSimple(u"\u0130STANBUL"), u"istanbul");  // the length stays
  EXPECT_EQ(LowerCaseSimple(u"STRA\u00DFE"), u"stra\u00DFe");
  EXPECT_EQ(LowerCaseSimple(u"\U00010400x\xDC00"), u"\U00010428x\xDC00");  // a lone surrogate stays
}

}  // namespace
