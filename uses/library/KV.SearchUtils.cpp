/*
 * Turns typed search text into two lists and tests texts against them. The constructor lower-cases
 * the input once and parses it twice: into single words with "%" marks for partial matches, and
 * into the words of quoted parts, padded with spaces where a word boundary is required. The two
 * tests then look for these words by plain substring search and read the marks or spaces back as
 * boundary rules. Both take an optional thread whose abort flag ends them between words.
 */
#include "KV.SearchUtils.h"

#include "KV.AdvEditUtils.h"
#include "KV.Thread.h"
#include "System.SysUtils.h"

namespace {

// Both parsers act on these classes, and ccSeparator and ccOther end a word alike there; only
// WildcardEndsWord tells the two apart.
enum TCharClass : uint8_t { ccLetter, ccSeparator, ccApostrophe, ccWildcard, ccQuote, ccOther };

// The first test that fits wins, so the wildcards and the quote are settled before the letter and
// separator tests.
TCharClass ClassOf(char32_t C) {
  if (C == u'*' || C == u'%') return ccWildcard;
  if (C == u'"') return ccQuote;
  if (IsWordApostrophe(C)) return ccApostrophe;
  if (IsWordLetterOrDigit(C)) return ccLetter;
  if (IsSeparatorChar(C)) return ccSeparator;
  return ccOther;
}

void AppendUnits(String& S, const String& Text, size_t I, size_t Len) { S.append(Text, I, Len); }

// Whether the character that follows the one at I (Len units long) lets a wildcard there
// stand at a word's end: there is none, or it is a separator or a quote.
bool WildcardEndsWord(const String& Text, size_t I, size_t Len) {
  if (I + Len >= Text.size()) return true;
  size_t NextLen = 1;
  const TCharClass Next = ClassOf(CodePointAt(Text, I + Len, NextLen));
  return Next == ccSeparator || Next == ccQuote;
}

bool Aborted(const TkvThread* Thread) { return Thread != nullptr && Thread->AbortThread(); }

}  // namespace

TkvSearchData::TkvSearchData(const String& aSearchText, int32_t aSearchFlag)
    : SearchText(aSearchText), SearchFlag(aSearchFlag) {
  const String Lower = LowerCaseSimple(aSearchText);
  if (!aSearchText.empty()) SearchList = SQLStripSearch(Lower);
  SearchTextToPaddedPhraseList(Lower, Phrases);
}

TkvSearchData::~TkvSearchData() = default;

std::unique_ptr<TStringList> TkvSearchData::SQLStripSearch(const String& SearchText) {
  auto List = std::make_unique<TStringList>();
  String Word;
  // Last is true only for the word still open when the text runs out: "amazing gr" gives "amazing"
  // and "gr%". Duplicates are compared with their marks, so "grace grace" keeps both "grace" and
  // "grace%".
  auto EndWord = [&](bool Last) {
    if (!Word.empty() && Word != u"%") {
      if (Last && Word.back() != u'%') Word += u'%';
      if (List->IndexOf(Word) < 0) List->Add(Word);
    }
    Word.clear();
  };
  size_t Len = 1;
  for (size_t I = 0; I < SearchText.size(); I += Len) {
    const char32_t C = CodePointAt(SearchText, I, Len);
    switch (ClassOf(C)) {
      case ccLetter: AppendUnits(Word, SearchText, I, Len); break;
      case ccWildcard:
        if (Word.empty() || WildcardEndsWord(SearchText, I, Len))
          Word += u'%';
        else if (C == u'%')
          Word += u"\\%";
        else
          Word += static_cast<char16_t>(C);
        break;
      case ccApostrophe: break;
      default: EndWord(false); break;
    }
  }
  EndWord(true);
  return List;
}

// For "amaz* grace" in quotes the list gets " amaz" (open at its end) and " grace ", the second
// with Prev on the first.
void TkvSearchData::SearchTextToPaddedPhraseList(const String& SearchText,
                                                 std::unique_ptr<TkvSearchPhraseList>& Phrases) {
  Phrases = std::make_unique<TkvSearchPhraseList>(true);
  bool Inside = false;
  String Word;
  int32_t Mode = 0;  // 0 closed at both ends, 1 open at its start, 2 open at its end, 3 open at both
  TkvSearchWordListObj* Last = nullptr;
  auto EndWord = [&] {
    if (!Word.empty()) {
      static const char16_t* const kBefore[] = {u" ", u"", u" ", u""};
      static const char16_t* const kAfter[] = {u" ", u" ", u"", u""};
      auto* Obj = new TkvSearchWordListObj(kBefore[Mode] + Word + kAfter[Mode], Last);
      Phrases->Add(Obj);
      Last = Obj;
      Word.clear();
    }
    Mode = 0;
  };
  size_t Len = 1;
  for (size_t I = 0; I < SearchText.size(); I += Len) {
    const char32_t C = CodePointAt(SearchText, I, Len);
    const TCharClass Class = ClassOf(C);
    if (Class == ccQuote) {
      if (Inside) {
        EndWord();
        // Cuts the chain, so that the next quoted part starts a phrase of its own.
        Last = nullptr;
      }
      Inside = !Inside;
      continue;
    }
    if (!Inside) continue;
    switch (Class) {
      case ccLetter: AppendUnits(Word, SearchText, I, Len); break;
      case ccWildcard:
        if (Word.empty())
          Mode = 1;
        else if (!WildcardEndsWord(SearchText, I, Len))
          Word += static_cast<char16_t>(C);
        else if (Mode < 2)
          Mode += 2;
        break;
      case ccApostrophe: break;
      default: EndWord(); break;
    }
  }
  // A quote never closed leaves its last word open at the end, as if still being typed.
  if (Inside && Mode < 2) Mode += 2;
  EndWord();
}

// Runs of spaces are not collapsed: "God's love!" becomes " Gods love" followed by two spaces.
String TkvSearchData::TextToPlainPaddedText(const String& Text) {
  String Result;
  Result.reserve(Text.size() + 2);
  Result += u' ';
  size_t Len = 1;
  for (size_t I = 0; I < Text.size(); I += Len) {
    const char32_t C = CodePointAt(Text, I, Len);
    if (IsWordLetterOrDigit(C))
      AppendUnits(Result, Text, I, Len);
    else if (!IsWordApostrophe(C))
      Result += u' ';
  }
  Result += u' ';
  return Result;
}

bool TkvSearchData::SearchListExists(const String& Text, const TkvThread* Thread) const {
  if (!SearchList) return true;
  const int32_t TextLen = static_cast<int32_t>(Text.size());
  auto SpaceAt = [&](int32_t P) { return Text[static_cast<size_t>(P) - 1] == u' '; };  // P 1-based
  for (int32_t i = 0; i < SearchList->Count(); ++i) {
    // An abort gives the same false as a missing word; only the thread's flag tells them apart.
    if (Aborted(Thread)) return false;
    String Word = SearchList->Get(i);
    const bool OpenStart = !Word.empty() && Word.front() == u'%';
    if (OpenStart) Word.erase(0, 1);
    const bool OpenEnd = !Word.empty() && Word.back() == u'%';
    if (OpenEnd) Word.pop_back();
    if (Word.empty()) continue;  // wildcards only: any text word
    const int32_t WordLen = static_cast<int32_t>(Word.size());
    // Each word starts again at the text's start: the order of the words does not matter.
    int32_t Offset = 1;
    for (;;) {
      const int32_t Match = Pos(Word, Text, Offset);
      if (Match == 0) return false;
      // A hit with wrong boundaries moves the search on: "grace" in "disgrace grace" fails at 4,
      // then fits at 10.
      Offset = Match + WordLen;
      const bool StartOk = OpenStart || Match == 1 || SpaceAt(Match - 1);
      const bool EndOk = OpenEnd || Offset > TextLen || SpaceAt(Offset);
      if (StartOk && EndOk) break;
    }
  }
  return true;
}

bool TkvSearchData::PhrasesExists(const String& Text, const TkvThread* Thread) const {
  const int32_t TextLen = static_cast<int32_t>(Text.size());
  auto SpaceAt = [&](int32_t P) { return Text[static_cast<size_t>(P) - 1] == u' '; };  // P 1-based
  int32_t P = 1;
  for (int32_t i = 0; i < Phrases->Count(); ++i) {
    if (Aborted(Thread)) return false;
    const TkvSearchWordListObj* Obj = Phrases->Items(i);
    // A phrase's first word searches from the start, so phrases may occur in any order.
    const int32_t Start = Obj->Prev ? P : 1;
    const int32_t Match = Pos(Obj->Word, Text, Start);
    if (Match == 0) return false;
    if (Obj->Prev) {
      // The match must follow the previous word directly: finish the word the position is
      // in, pass the spaces, then the start of a word the match may begin inside.
      int32_t Q = Start;
      while (Q < Match && !SpaceAt(Q)) ++Q;
      while (Q < Match && SpaceAt(Q)) ++Q;
      while (Q < Match && Q + 1 < TextLen && !SpaceAt(Q + 1)) ++Q;
      // Q short of Match means a whole word lies between: in " amazing big grace " Q stops at 12,
      // the match is at 13.
      if (Q < Match) return false;
    }
    P = Match + static_cast<int32_t>(Obj->Word.size());
    // Gives back the closing space, which the next word needs as its leading one: in " amazing
    // grace " P goes from 10 to 9, where " grace " matches.
    if (P > 1 && SpaceAt(P - 1)) --P;
  }
  return true;
}
