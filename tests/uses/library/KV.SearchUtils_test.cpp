#include "KV.SearchUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "KV.Thread.h"
#include "System.SysUtils.h"

namespace {

std::vector<String> Words(const TkvSearchData& D) {
  std::vector<String> r;
  if (!D.SearchList) return r;
  for (int32_t i = 0; i < D.SearchList->Count(); ++i) r.push_back(D.SearchList->Get(i));
  return r;
}

// Each phrase word as "[word]", with "+" in front when it continues the word before it.
std::vector<String> PhraseWords(const TkvSearchData& D) {
  std::vector<String> r;
  for (int32_t i = 0; i < D.Phrases->Count(); ++i) {
    const TkvSearchWordListObj* w = D.Phrases->Items(i);
    EXPECT_TRUE(w->Valid);
    if (w->Prev) {
      EXPECT_EQ(w->Prev, D.Phrases->Items(i - 1)) << "a phrase chains its own words in order";
    }
    r.push_back((w->Prev ? u"+[" : u"[") + w->Word + u"]");
  }
  return r;
}

// A thread that is never started: only its abort flag is used.
class TIdleThread : public TkvThread {
 public:
  TIdleThread() : TkvThread(true) {}

 protected:
  void Execute() override {}
};

struct TParseCase {
  const char16_t* Text;
  std::vector<String> SearchWords;
  std::vector<String> Phrases;
};

TEST(SearchUtils, SearchAndPhraseWordsOfTypedTexts) {
  ASSERT_TRUE(ICULoaded());
  const TParseCase cases[] = {
      {u"Amazing Gr", {u"amazing", u"gr%"}, {}},
      {u"amazing gr ", {u"amazing", u"gr"}, {}},
      {u"*ace", {u"%ace%"}, {}},
      {u"*ace ", {u"%ace"}, {}},
      {u"gr*", {u"gr%"}, {}},
      {u"Don't", {u"dont%"}, {}},
      {u"rock-n-roll", {u"rock", u"n", u"roll%"}, {}},
      {u"* grace", {u"grace%"}, {}},
      {u"love love", {u"love", u"love%"}, {}},
      {u"gr*ce", {u"gr*ce%"}, {}},
      {u"gr%ce", {u"gr\\%ce%"}, {}},
      {u"\"Amazing Grace\"", {u"amazing", u"grace"}, {u"[ amazing ]", u"+[ grace ]"}},
      {u"\"amazing gra", {u"amazing", u"gra%"}, {u"[ amazing ]", u"+[ gra]"}},
      {u"\"amazing *ace\"", {u"amazing", u"%ace"}, {u"[ amazing ]", u"+[ace ]"}},
      {u"   ", {}, {}},
      // Beyond the grammar's own table: two phrases start two chains; the other apostrophes
      // join letters too; a no-break space separates and a wildcard before it ends the word.
      {u"\"a b\" \"c\"", {u"a", u"b", u"c"}, {u"[ a ]", u"+[ b ]", u"[ c ]"}},
      {u"o\u2019er ma\u02BCam", {u"oer", u"maam%"}, {}},
      {u"gr*\u00A0x", {u"gr%", u"x%"}, {}},
      {u"\"gr* how\"", {u"gr%", u"how"}, {u"[ gr]", u"+[ how ]"}},
      {u"\"*mazing*\"", {u"%mazing%"}, {u"[mazing]"}},
  };
  for (const TParseCase& c : cases) {
    TkvSearchData d(c.Text, 255);
    EXPECT_EQ(d.SearchText, c.Text);
    EXPECT_EQ(d.SearchFlag, 255);
    ASSERT_TRUE(d.SearchList) << UTF16ToUTF8(c.Text);
    EXPECT_EQ(Words(d), c.SearchWords) << UTF16ToUTF8(c.Text);
    EXPECT_EQ(PhraseWords(d), c.Phrases) << UTF16ToUTF8(c.Text);
  }
  TkvSearchData empty(u"", 2);
  EXPECT_EQ(empty.SearchList, nullptr);
  ASSERT_TRUE(empty.Phrases);
  EXPECT_EQ(empty.Phrases->Count(), 0);
}

TEST(SearchUtils, BadInputIsParsedNotPasted) {
  // Quotes of either kind, LIKE's own characters and a very long text are parsed like any
  // other text: the single quote ends a word, the wildcards and the backslash stay text.
  TkvSearchData d(u"it's 'x' _y \\z \"unbalanced", 0);
  EXPECT_EQ(Words(d), (std::vector<String>{u"its", u"x", u"y", u"z", u"unbalanced%"}));
  EXPECT_EQ(PhraseWords(d), std::vector<String>{u"[ unbalanced]"});
  String longText;
  for (int i = 0; i < 10000; ++i) longText += (i % 7 == 6) ? u' ' : static_cast<char16_t>(u'a' + i % 26);
  TkvSearchData big(longText, 255);
  ASSERT_TRUE(big.SearchList);
  EXPECT_GT(big.SearchList->Count(), 20);
  EXPECT_TRUE(big.SearchListExists(LowerCaseSimple(longText), nullptr));
}

TEST(SearchUtils, LowerCasingKeepsLengths) {
  ASSERT_TRUE(ICULoaded());
  // Dotted capital I, sharp s and a supplementary letter (Deseret) keep their lengths.
  TkvSearchData d(u"\u0130STANBUL STRA\u00DFE \U00010400X", 255);
  EXPECT_EQ(Words(d), (std::vector<String>{u"istanbul", u"stra\u00DFe", u"\U00010428x%"}));
  EXPECT_EQ(TkvSearchData::TextToPlainPaddedText(u"Don't stop, \U00010400!"), u" Dont stop  \U00010400  ");
}

TEST(SearchUtils, PhraseTestOnPlainPaddedText) {
  const String text = LowerCaseSimple(TkvSearchData::TextToPlainPaddedText(u"Amazing grace, how sweet"));
  EXPECT_EQ(text, u" amazing grace  how sweet ");
  struct {
    const char16_t* Search;
    bool Found;
  } cases[] = {{u"\"amazing grace\"", true},  {u"\"grace how\"", true},
               {u"\"amazing how\"", false},   {u"\"amazing gra", true},
               {u"\"amazing *ace\"", true},   {u"\"gr* how\"", true},
               {u"\"grace amazing\"", false}, {u"\"sweet\" \"amazing\"", true},
               {u"\"amaz\"", false},          {u"no phrase", true},
               {u"\"swe*\"", true},           {u"\"sweetly\"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TkvSearchData(c.Search, 255).PhrasesExists(text, nullptr), c.Found) << UTF16ToUTF8(c.Search);
}

TEST(SearchUtils, WordTestBoundariesAndOrder) {
  struct {
    const char16_t* Search;
    const char16_t* Text;
    bool Found;
  } cases[] = {{u"version ", u"king james version", true},
               {u"version ", u"king james versions", false},
               {u"ver*", u"king james version", true},
               {u"ver*", u"king james versions", true},
               {u"*sion ", u"king james version", true},
               {u"*sion ", u"king james versions", false},
               {u"*ame* ", u"king james version", true},
               {u"james ", u"kingjames version", false},
               // A word found inside another first and whole later is accepted.
               {u"ing ", u"kings sing", false},
               {u"ing ", u"kings ing", true},
               // The order of the words does not matter.
               {u"version king ", u"king james version", true},
               {u"version queen ", u"king james version", false},
               {u"", u"anything", true}};
  for (const auto& c : cases)
    EXPECT_EQ(TkvSearchData(c.Search, 255).SearchListExists(c.Text, nullptr), c.Found)
        << UTF16ToUTF8(c.Search) << " in " << UTF16ToUTF8(c.Text);
}

TEST(SearchUtils, BothTestsStopOnTheThreadsAbortFlag) {
  auto thread = TThread::Create<TIdleThread>();
  const TkvSearchData d(u"\"king james\"", 255);
  const String text = u" king james ";
  EXPECT_TRUE(d.SearchListExists(text, thread.get()));
  EXPECT_TRUE(d.PhrasesExists(text, thread.get()));
  thread->SetAbortThread(true);
  EXPECT_FALSE(d.SearchListExists(text, thread.get()));
  EXPECT_FALSE(d.PhrasesExists(text, thread.get()));
}

}  // namespace
