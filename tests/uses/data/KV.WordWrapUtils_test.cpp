#include "KV.WordWrapUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "KV.WordWrapUtils.Linux.h"

namespace {

// Every UTF-16 code unit is 10 wide.
float TenPerUnit(TObject*, const String& W) { return 10.0f * static_cast<float>(W.size()); }

struct FakeCanvas {
  int Calls = 0;
  float TextWidth(const String& S) {
    ++Calls;
    return 10.0f * static_cast<float>(S.size());
  }
};

class WordWrap : public ::testing::Test {
 protected:
  void SetUp() override { InitWordWrapUtilsLinux(); }
};

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

TEST(WordWidthEncoding, LargeWidthsContinueThrough254) {
  const std::vector<std::pair<int64_t, TBytes>> Cases = {
      {0, {0}},          {253, {253}},         {254, {254, 0}},       {255, {254, 1}},
      {507, {254, 253}}, {508, {254, 254, 0}}, {600, {254, 254, 92}}, {-3, {0}},
  };
  for (const auto& [W, Bytes] : Cases) {
    TBytes L;
    AppendWordWidth(L, W);
    EXPECT_EQ(L, Bytes) << "width " << W;
  }
}

TEST_F(WordWrap, BuildRoundsHalvesToEvenAndMarksLineBreaks) {
  // Each word's width is read from a table; the words of the text are its tokens.
  const std::vector<std::pair<float, TBytes>> Widths = {
      {2.5f, {2}}, {3.5f, {4}}, {253.5f, {254, 0}}, {600.2f, {254, 254, 92}}, {-4.0f, {0}},
  };
  for (const auto& [F, Bytes] : Widths) {
    const float Value = F;
    TBytes L = BuildWordWrapListMeasured(
        u"word", [Value](TObject*, const String&) { return Value; }, nullptr, nullptr);
    EXPECT_EQ(L, Bytes) << "measured " << F;
  }
  EXPECT_EQ(BuildWordWrapListMeasured(u"ab cd\r\n", TenPerUnit, nullptr, nullptr), (TBytes{30, 20, 255}));
  // A run of line breaks, however many empty lines, is one entry.
  EXPECT_EQ(BuildWordWrapListMeasured(u"ab\r\n\r\n\ncd", TenPerUnit, nullptr, nullptr), (TBytes{20, 255, 20}));
  EXPECT_EQ(BuildWordWrapListMeasured(u"\n", TenPerUnit, nullptr, nullptr), (TBytes{255}));
  EXPECT_TRUE(BuildWordWrapListMeasured(u"", TenPerUnit, nullptr, nullptr).empty());
  // The list is cut to its entries.
  const TBytes L = BuildWordWrapListMeasured(u"a", TenPerUnit, nullptr, nullptr);
  EXPECT_EQ(L.capacity(), L.size());
}

TEST_F(WordWrap, CacheMeasuresEachWordOnce) {
  int Calls = 0;
  auto Counting = [&Calls](TObject* O, const String& W) {
    ++Calls;
    return TenPerUnit(O, W);
  };
  TkvWordWidthCache Cache;
  const TBytes A = BuildWordWrapListMeasured(u"the lamb the lamb the", Counting, nullptr, &Cache);
  EXPECT_EQ(A, (TBytes{40, 50, 40, 50, 30}));
  EXPECT_EQ(Calls, 3);  // "the ", "lamb ", "the" (the last has no space)
  EXPECT_EQ(Cache.Count(), 3);
  EXPECT_EQ(Cache[u"lamb "], 50);
  // A second text takes its known words from the cache.
  const TBytes B = BuildWordWrapListMeasured(u"the lamb", Counting, nullptr, &Cache);
  EXPECT_EQ(B, (TBytes{40, 40}));
  EXPECT_EQ(Calls, 4);  // only "lamb"
  // A cached width wins over what the measure would say now.
  EXPECT_EQ(BuildWordWrapListMeasured(
                u"the", [](TObject*, const String&) { return 999.0f; }, nullptr, &Cache),
            (TBytes{30}));

  FakeCanvas Canvas;
  EXPECT_EQ(BuildWordWrapList(u"o come", Canvas), (TBytes{20, 40}));
  EXPECT_EQ(Canvas.Calls, 2);
  TkvWordWidthCache CanvasCache;
  EXPECT_EQ(BuildWordWrapListCached(u"la la la", Canvas, &CanvasCache), (TBytes{30, 30, 20}));
  EXPECT_EQ(Canvas.Calls, 4);
}

TEST_F(WordWrap, MeasuringErrorsPropagate) {
  auto Raising = [](TObject*, const String&) -> float { throw EInvalidOperation(u"no font"); };
  EXPECT_THROW(BuildWordWrapListMeasured(u"a b", Raising, nullptr, nullptr), EInvalidOperation);
  EXPECT_THROW(WordWrapText(u"a b", Raising, nullptr, 100), EInvalidOperation);
}

TEST(WordBreaksFactory, WithoutARegisteredCreatorItRaises) {
  const TkvWordBreaksCreateMethod Saved = TkvWordBreaks::DefaultCreateMethod();
  TkvWordBreaks::RegisterDefaultCreateMethod(nullptr);
  try {
    TkvWordBreaks::Create(u"x");
    ADD_FAILURE() << "no creator is registered";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              u"No default WordBreaks object loaded. Include KV.WordWrapUtils.WIN or KV.WordWrapUtils.MAC in your "
              u"uses clause.");
  }
  EXPECT_THROW(BuildWordWrapListMeasured(u"x", TenPerUnit, nullptr, nullptr), Exception);
  // The last registration wins.
  InitWordWrapUtilsLinux();
  EXPECT_EQ(TkvWordBreaks::DefaultCreateMethod(), &TkvWordBreaksLinux::CreateObject);
  EXPECT_NE(TkvWordBreaks::Create(u"x"), nullptr);
  TkvWordBreaks::RegisterDefaultCreateMethod(Saved ? Saved : &TkvWordBreaksLinux::CreateObject);
}

// ---------------------------------------------------------------------------
// Word breaks (ICU's line break rules)
// ---------------------------------------------------------------------------

struct Token {
  String Text;
  bool NewLine;
  bool operator==(const Token&) const = default;
};

void PrintTo(const Token& T, std::ostream* Os) { *Os << (T.NewLine ? "NL:" : "") << '"' << UTF16ToUTF8(T.Text) << '"'; }

std::vector<Token> Tokens(const String& Text) {
  TkvWordBreaksLinux B(Text);
  std::vector<Token> R;
  int32_t Pos = 1;
  while (Pos <= Length(Text)) {
    bool NL = true;
    String W = B.GetNextWordAtOffset(Pos, NL);
    if (W.empty()) {
      ADD_FAILURE() << "empty token inside the text at " << Pos;
      break;
    }
    R.push_back({W, NL});
    Pos += Length(W);
  }
  return R;
}

struct BreakCase {
  std::string Name;
  String Text;
  std::vector<Token> Expected;
};

class WordBreaksLinux : public ::testing::TestWithParam<BreakCase> {};

TEST_P(WordBreaksLinux, TokensAreWordsWithOneTrailingSpaceOrLineBreakRuns) {
  EXPECT_EQ(Tokens(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WordBreaksLinux,
    ::testing::Values(
        BreakCase{"Spaces", u"Amazing grace how", {{u"Amazing ", false}, {u"grace ", false}, {u"how", false}}},
        // A word takes one following space; the next becomes a token of its own.
        BreakCase{"DoubleSpace", u"a  b", {{u"a ", false}, {u" ", false}, {u"b", false}}},
        BreakCase{"Tab", u"a\tb", {{u"a\t", false}, {u"b", false}}},
        // A no-break space neither breaks nor counts as whitespace.
        BreakCase{"NoBreakSpace", u"a\u00A0b c", {{u"a\u00A0b ", false}, {u"c", false}}},
        BreakCase{
            "LineBreaks",
            u"one\r\ntwo\n\n\r\nthree\r",
            {{u"one", false}, {u"\r\n", true}, {u"two", false}, {u"\n\n\r\n", true}, {u"three", false}, {u"\r", true}}},
        BreakCase{"SpaceBeforeLineBreak", u"a \r\nb", {{u"a ", false}, {u"\r\n", true}, {u"b", false}}},
        // ICU breaks after a hyphen, and keeps a number with its separators.
        BreakCase{"Hyphen", u"well-known 1,000.5", {{u"well-", false}, {u"known ", false}, {u"1,000.5", false}}},
        // ICU: a break between every two ideographs, none before the closing full stop.
        BreakCase{"Chinese", u"你好。世界", {{u"你", false}, {u"好。", false}, {u"世", false}, {u"界", false}}},
        BreakCase{"JapaneseMixed",
                  u"主は羊飼い",
                  {{u"主", false}, {u"は", false}, {u"羊", false}, {u"飼", false}, {u"い", false}}},
        // Thai has no spaces: ICU's dictionary finds the words.
        BreakCase{"Thai", u"สวัสดีครับ", {{u"สวัสดี", false}, {u"ครับ", false}}},
        // Characters outside the BMP stay whole.
        BreakCase{"Supplementary", u"\U0001F600\U0001F600", {{u"\U0001F600", false}, {u"\U0001F600", false}}}),
    [](const ::testing::TestParamInfo<BreakCase>& I) { return I.param.Name; });

TEST(WordBreaksLinuxEdges, EmptyTextAndOffsetsOutside) {
  TkvWordBreaksLinux Empty(u"");
  bool NL = true;
  EXPECT_EQ(Empty.GetNextWordAtOffset(1, NL), u"");
  EXPECT_FALSE(NL);
  EXPECT_TRUE(Empty.ScriptLogAttr().empty());
  TkvWordBreaksLinux B(u"ab cd");
  NL = true;
  EXPECT_EQ(B.GetNextWordAtOffset(6, NL), u"");
  EXPECT_FALSE(NL);
  EXPECT_EQ(B.GetNextWordAtOffset(0, NL), u"");
  // From the middle of a word: the rest of it.
  EXPECT_EQ(B.GetNextWordAtOffset(2, NL), u"b ");
  // Attributes: whitespace at the space, soft break before "c".
  EXPECT_EQ(B.ScriptLogAttr(),
            (std::vector<uint8_t>{0, 0, TkvWordBreaksLinux::attrWhiteSpace, TkvWordBreaksLinux::attrSoftBreak, 0}));
}

// ---------------------------------------------------------------------------
// Counting lines
// ---------------------------------------------------------------------------

struct CountCase {
  std::string Name;
  TBytes List;
  float Width;
  float Allowance;
  int32_t Lines;
};

class CountLines : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountLines, FromTheListAlone) {
  const CountCase& C = GetParam();
  EXPECT_EQ(CountWordWrapLines(C.List, C.Width, C.Allowance), C.Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CountLines,
    ::testing::Values(
        CountCase{"Empty", {}, 100, 5, 0}, CountCase{"NoWidth", {30}, 0, 5, 0},
        CountCase{"NegativeWidth", {30}, -10, 5, 0}, CountCase{"OneWord", {30}, 100, 5, 1},
        CountCase{"ExactFit", {50, 50}, 100, 5, 1}, CountCase{"TwoWords", {60, 60}, 100, 5, 2},
        CountCase{"LineBreaks", {30, 255, 30, 255}, 100, 5, 3}, CountCase{"OnlyLineBreak", {255}, 100, 5, 2},
        // 250 -> 155 -> 60: each further part of a cut word takes Allowance more.
        CountCase{"WideWord", {250}, 100, 5, 3}, CountCase{"WideWordEncoded", {254, 6}, 100, 5, 3},
        CountCase{"Width600", {254, 254, 92}, 100, 5, 7}, CountCase{"RestSharesTheLine", {250, 30}, 100, 5, 3},
        CountCase{"RestThenNewLine", {250, 50}, 100, 5, 4}, CountCase{"WordAfterWordBreaksFirst", {40, 250}, 100, 5, 4},
        // Width not larger than Allowance: the cuts take the whole width and the count ends.
        CountCase{"WidthEqualsAllowance", {250}, 5, 5, 50}, CountCase{"WidthBelowAllowance", {250}, 3, 5, 84},
        CountCase{"FractionalWidth", {254, 254, 92}, 0.5f, 5, 1200}, CountCase{"TruncatedList", {254}, 100, 5, 3}),
    [](const ::testing::TestParamInfo<CountCase>& I) { return I.param.Name; });

TEST_F(WordWrap, CountsLinesOfMeasuredTexts) {
  // CJK text wraps between ideographs, Thai between its dictionary words.
  const TBytes Cjk = BuildWordWrapListMeasured(u"你好世界", TenPerUnit, nullptr, nullptr);
  EXPECT_EQ(Cjk, (TBytes{10, 10, 10, 10}));
  EXPECT_EQ(CountWordWrapLines(Cjk, 20, 5), 2);
  EXPECT_EQ(CountWordWrapLines(Cjk, 39, 5), 2);
  EXPECT_EQ(CountWordWrapLines(Cjk, 40, 5), 1);
  const TBytes Thai = BuildWordWrapListMeasured(u"สวัสดีครับ", TenPerUnit, nullptr, nullptr);
  EXPECT_EQ(Thai, (TBytes{60, 40}));
  EXPECT_EQ(CountWordWrapLines(Thai, 70, 5), 2);
  const TBytes Verse =
      BuildWordWrapListMeasured(u"The Lord is my shepherd\r\nI shall not want", TenPerUnit, nullptr, nullptr);
  EXPECT_EQ(CountWordWrapLines(Verse, 1000, 5), 2);
  // "The Lord " / "is my " / "shepherd" / "I shall " / "not want"
  EXPECT_EQ(CountWordWrapLines(Verse, 100, 5), 5);
}

// ---------------------------------------------------------------------------
// Wrapping text
// ---------------------------------------------------------------------------

struct WrapCase {
  std::string Name;
  String Text;
  float Width;
  String Expected;
};

class WrapText : public ::testing::TestWithParam<WrapCase> {
 protected:
  void SetUp() override { InitWordWrapUtilsLinux(); }
};

TEST_P(WrapText, LinesJoinedByCrLf) {
  const WrapCase& C = GetParam();
  EXPECT_EQ(UTF16ToUTF8(WordWrapText(C.Text, TenPerUnit, nullptr, C.Width)), UTF16ToUTF8(C.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrapText,
    ::testing::Values(WrapCase{"Empty", u"", 100, u""}, WrapCase{"Fits", u"hello world", 200, u"hello world"},
                      // The trailing space belongs to its word and is kept on the line.
                      WrapCase{"TwoLines", u"hello world", 60, u"hello \r\nworld"},
                      WrapCase{"LineBreakRunIsOne", u"a\r\n\r\n\nb", 100, u"a\r\nb"},
                      WrapCase{"TrailingBreaksDropped", u"a b\r\n\r\n", 100, u"a b"},
                      WrapCase{"OnlyBreaks", u"\r\n\n", 100, u""},
                      // A word wider than the line: the longest prefix that fits, the rest wraps on.
                      WrapCase{"WideWord", u"abcdefghij", 35, u"abc\r\ndef\r\nghi\r\nj"},
                      WrapCase{"WideWordAfterWords", u"ab cdefgh", 40, u"ab \r\ncdef\r\ngh"},
                      // Narrower than one character: one character per line.
                      WrapCase{"NarrowerThanACharacter", u"abc", 5, u"a\r\nb\r\nc"},
                      WrapCase{"Chinese", u"你好世界", 20, u"你好\r\n世界"},
                      WrapCase{"ChineseFullStopStaysWithItsCharacter", u"你好。世界", 20, u"你\r\n好。\r\n世界"},
                      WrapCase{"Thai", u"สวัสดีครับ", 70, u"สวัสดี\r\nครับ"},
                      // A cut never splits a surrogate pair.
                      WrapCase{"SupplementaryBreak", u"a\U0001F600", 25, u"a\r\n\U0001F600"},
                      WrapCase{"SupplementaryNotSplit", u"\U0001F600", 15, u"\U0001F600"}),
    [](const ::testing::TestParamInfo<WrapCase>& I) { return I.param.Name; });

// ---------------------------------------------------------------------------
// Line extent
// ---------------------------------------------------------------------------

TEST(TextLinesExtent, LinesAtAnyBreakAndTheWidest) {
  const std::vector<std::tuple<String, int32_t, float>> Cases = {
      {u"", 0, 0}, {u"ab\r\ncde\nf\rgh", 4, 30}, {u"abcd\r\n", 1, 40}, {u"\r\n", 1, 0}, {u"a\r\n\r\n", 2, 10},
  };
  for (const auto& [Text, Lines, Width] : Cases) {
    FakeCanvas Canvas;
    int32_t L = -1;
    float W = -1;
    GetTextLinesExtent(Text, Canvas, L, W);
    EXPECT_EQ(L, Lines) << UTF16ToUTF8(Text);
    EXPECT_EQ(W, Width) << UTF16ToUTF8(Text);
  }
}

}  // namespace
