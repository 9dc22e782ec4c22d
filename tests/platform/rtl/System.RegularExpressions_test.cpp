#include "System.RegularExpressions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A file mask as an anchored pattern, the way file lists look names up.
String MaskPattern(const String& Mask) { return u"^" + TRegEx::Escape(Mask, true) + u"$"; }

TEST(RegEx, CaselessFileMasks) {
  struct Case {
    String Mask, Name;
    bool Match;
  };
  const Case Cases[] = {
      {u"*.mp4", u"Easter Service.MP4", true},
      {u"*.mp4", u"clip.mp4.part", false},
      {u"*.mp4", u"clipxmp4", false},  // the dot is literal
      {u"song?.jpg", u"SONG1.JPG", true},
      {u"song?.jpg", u"song12.jpg", false},
      {u"a+b (1).png", u"A+B (1).PNG", true},                    // specials are escaped
      {u"\u00e9t\u00e9*.txt", u"\u00c9T\u00c9 2024.TXT", true},  // caseless beyond ASCII in UTF mode
      {u"*", u"", true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TRegEx::IsMatch(C.Name, MaskPattern(C.Mask), {roIgnoreCase}), C.Match)
        << UTF16ToUTF8(C.Mask) << " ~ " << UTF16ToUTF8(C.Name);
  EXPECT_EQ(TRegEx::Escape(u"*.mp4", true), u".*\\.mp4");
  EXPECT_EQ(TRegEx::Escape(u"a*b?"), u"a\\*b\\?");
  // Case matters without roIgnoreCase.
  EXPECT_FALSE(TRegEx::IsMatch(u"CLIP.MP4", MaskPattern(u"*.mp4")));
}

TEST(RegEx, InvalidPatternCarriesPcreMessageAndOffset) {
  try {
    TRegEx R(u"vts_(\\d+");
    FAIL() << "no exception";
  } catch (const ERegularExpressionError& E) {
    EXPECT_EQ(E.Message(), u"Error in regular expression at offset 8: missing closing parenthesis");
  }
  EXPECT_THROW(TRegEx::IsMatch(u"x", u"[a-"), ERegularExpressionError);
}

TEST(RegEx, MatchGroupsByIndexAndName) {
  TMatch M = TRegEx::Match(u"VIDEO_TS/VTS_03_1.VOB", u"vts_(\\d+)_(\\d+)", {roIgnoreCase});
  ASSERT_TRUE(M.Success());
  EXPECT_EQ(M.Index(), 10);  // 1-based
  EXPECT_EQ(M.Value(), u"VTS_03_1");
  ASSERT_EQ(M.Groups().Count(), 3);
  EXPECT_EQ(M.Groups()[1].Value, u"03");
  EXPECT_EQ(M.Groups()[2].Index, 17);
  EXPECT_THROW(M.Groups()[3], ERegularExpressionError);

  TMatch N = TRegEx::Match(u"gotoSlide 12", u"(?<Value>[0-9]+)");
  ASSERT_TRUE(N.Success());
  EXPECT_EQ(N.Groups()[u"Value"].Value, u"12");
  EXPECT_THROW(N.Groups()[u"Other"], ERegularExpressionError);

  TMatch O = TRegEx::Match(u"ab", u"a(x)?b");
  ASSERT_TRUE(O.Success());
  EXPECT_FALSE(O.Groups()[1].Success);
  EXPECT_EQ(O.Groups()[1].Value, u"");

  EXPECT_FALSE(TRegEx::Match(u"abc", u"\\d").Success());
  EXPECT_EQ(TRegEx::Match(u"abc", u"\\d").Index(), 0);
}

TEST(RegEx, MatchesWalkAllMatchesAndStepOverEmptyOnes) {
  TMatchCollection C = TRegEx::Matches(u"|1.5|22|x|.3", u"\\|([.\\d]+)");
  ASSERT_EQ(C.Count(), 3);
  EXPECT_EQ(C[0].Groups()[1].Value, u"1.5");
  EXPECT_EQ(C[1].Groups()[1].Value, u"22");
  EXPECT_EQ(C[2].Groups()[1].Value, u".3");

  // Without roNotEmpty an empty pattern matches at every position, once each;
  // a surrogate pair counts as one position.
  TRegEx Empty(u"", TRegExOptions{});
  EXPECT_EQ(Empty.Matches(u"a\U0001F600b").Count(), 4);
  // With the default roNotEmpty the empty match is refused.
  EXPECT_FALSE(TRegEx(u"x*").IsMatch(u"abc"));
  EXPECT_EQ(TRegEx(u"x*", TRegExOptions{}).Matches(u"axxb").Count(), 4);  // "", "xx", "", ""
  // A lone surrogate in the input does not make matching fail.
  EXPECT_TRUE(TRegEx::IsMatch(String(u"ab") + Char(0xD800) + u"c", u"c$"));
}

TEST(RegEx, ReplaceExpandsGroupReferences) {
  EXPECT_EQ(TRegEx::Replace(u"a = 1;  ; \t", u"(?:[\\s;]+)\\z", u""), u"a = 1");
  EXPECT_EQ(TRegEx::Replace(u"John Smith", u"(\\w+) (?<last>\\w+)", u"${last}, $1 ($$) [\\0]"),
            u"Smith, John ($) [John Smith]");
  TRegEx R(u"(\\d)");
  EXPECT_EQ(R.Replace(u"1 2 3", u"<$&>", 2), u"<1> <2> 3");
  EXPECT_EQ(R.Replace(u"1 2", [](const TMatch& M) { return M.Value() + M.Value(); }), u"11 22");
  EXPECT_EQ(R.Replace(u"none", u"x"), u"none");
}

}  // namespace

namespace {

TEST(TRegExScanner, WalksMatchesWithGroupOffsetsOverAnyCodeUnits) {
  TRegExScanner s(u"(a+)|(\\d)(x)?");
  const String text =
      u"aa\xD800"
      u"1x-a2";  // a lone surrogate is just a code unit here
  s.Start(text.data(), text.size());
  struct TSeen {
    ptrdiff_t Start, End, G1, G2, G3;
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> seen;
  while (s.Next()) seen.push_back({s.GroupStart(0), s.GroupEnd(0), s.GroupStart(1), s.GroupStart(2), s.GroupStart(3)});
  EXPECT_EQ(s.MatchError(), 0);
  EXPECT_EQ(s.GroupCount(), 3);
  const std::vector<TSeen> expect = {{0, 2, 0, -1, -1}, {3, 5, -1, 3, 4}, {6, 7, 6, -1, -1}, {7, 8, -1, 7, -1}};
  EXPECT_EQ(seen.size(), expect.size());
  for (size_t i = 0; i < std::min(seen.size(), expect.size()); ++i) EXPECT_TRUE(seen[i] == expect[i]) << i;
  EXPECT_FALSE(s.GroupMatched(1));  // after the end nothing is matched

  // An empty match moves on by one unit; a new walk starts from the beginning.
  TRegExScanner empty(u"x*");
  const String t = u"ab";
  empty.Start(t.data(), t.size());
  int n = 0;
  while (empty.Next()) ++n;
  EXPECT_EQ(n, 3);
  empty.Start(t.data(), t.size());
  EXPECT_TRUE(empty.Next());
  EXPECT_THROW(TRegExScanner(u"(unclosed"), ERegularExpressionError);
}

// Scanners over one shared pattern walk independently: each keeps its own match data, and
// the pattern outlives none of them but itself.
TEST(TRegExScanner, ScannersShareOneCompiledPattern) {
  auto Shared = std::make_unique<TRegExScanPattern>(u"(\\d+)");
  TRegExScanner a(*Shared);
  TRegExScanner b(*Shared);
  Shared.reset();  // the scanners hold the compiled code
  const String ta = u"x12y345";
  const String tb = u"7";
  a.Start(ta.data(), ta.size());
  b.Start(tb.data(), tb.size());
  ASSERT_TRUE(a.Next());
  ASSERT_TRUE(b.Next());
  EXPECT_EQ(a.GroupStart(1), 1);
  EXPECT_EQ(a.GroupEnd(1), 3);
  EXPECT_EQ(b.GroupStart(1), 0);
  EXPECT_EQ(b.GroupCount(), 1);
  ASSERT_TRUE(a.Next());
  EXPECT_EQ(a.GroupStart(0), 4);
  EXPECT_EQ(a.GroupEnd(0), 7);
  EXPECT_FALSE(b.Next());
  EXPECT_FALSE(a.Next());
  EXPECT_THROW(TRegExScanPattern(u"(unclosed"), ERegularExpressionError);
}

}  // namespace
