#include "KV.AdvEditUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "System.Classes.h"

namespace {

std::vector<std::pair<String, int32_t>> Items(const TStrings& List) {
  std::vector<std::pair<String, int32_t>> r;
  for (int32_t i = 0; i < List.Count(); ++i) r.push_back({List.Get(i), WordListFlag(List, i)});
  return r;
}

TEST(SplitWordsToList, FlagsAreOredIntoWordsAlreadyListed) {
  TStringList list(dupIgnore, true, false);
  SplitWordsToList(u"God's love, GOD'S grace", 2, list);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"gods", 2}, {u"grace", 2}, {u"love", 2}}));
  SplitWordsToList(u"God's love, GOD'S grace", 4, list);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"gods", 6}, {u"grace", 6}, {u"love", 6}}));
}

TEST(SplitWordsToList, WordBoundaries) {
  struct TCase {
    String Text;
    std::vector<String> Words;  // in order of appearance (unsorted list)
  };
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
  ParseWordsToList(u"one two one", list, 8);
  EXPECT_EQ(Items(list), (std::vector<std::pair<String, int32_t>>{{u"one", 8}, {u"two", 8}}));
  EXPECT_TRUE(ContainsLetterOrDigit(u"-- 7 --"));
  EXPECT_FALSE(ContainsLetterOrDigit(u"-- , ''"));
  EXPECT_FALSE(ContainsLetterOrDigit(u""));
}

}  // namespace
