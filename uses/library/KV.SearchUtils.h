// What a library list makes of the text typed into its search box: the search words (lower
// case, with LIKE wildcards where a partial match is asked for and always at the end of the
// last word) and the phrase words of the quoted parts, and the two plain-text tests that use
// them. Touches no database.
#pragma once

#include <cstdint>
#include <memory>

#include "System.Classes.h"
#include "System.Generics.Collections.h"
#include "System.h"

class TkvThread;

// One word of a quoted phrase: lower case, with a space before and/or after it where the
// word must begin and/or end at a word boundary.
class TkvSearchWordListObj : public TObject {
 public:
  TkvSearchWordListObj(const String& AWord, TkvSearchWordListObj* APrev) : Word(AWord), Prev(APrev) {}

  String Word;
  // The previous word of the same phrase; nullptr for a phrase's first word. Not owned.
  TkvSearchWordListObj* Prev = nullptr;
  bool Valid = true;
};

using TkvSearchPhraseList = TObjectList<TkvSearchWordListObj>;

// One parsed search, built once per refresh pass and read on the thread that built it.
class TkvSearchData : public TObject {
 public:
  TkvSearchData(const String& aSearchText, int32_t aSearchFlag);
  ~TkvSearchData() override;

  // The search words of a text: letters and digits make words, apostrophes are dropped,
  // "*" and "%" are wildcards ("%" at a word boundary, "\%" for a "%" inside a word), every
  // other character ends a word; "" and "%" words are dropped, the last word always ends
  // with "%", a repeated word is kept once. The caller owns the list.
  static std::unique_ptr<TStringList> SQLStripSearch(const String& SearchText);
  // The phrase words of the quoted parts of a text, phrase after phrase, each word chained
  // to the one before it in its phrase.
  static void SearchTextToPaddedPhraseList(const String& SearchText, std::unique_ptr<TkvSearchPhraseList>& Phrases);
  // " " + the text with letters and digits kept, apostrophes dropped and every other
  // character made one space + " ". The case is kept.
  static String TextToPlainPaddedText(const String& Text);

  // Whether every search word occurs in the lower-cased Text with the boundaries its
  // wildcards ask for; each word is looked for from the text's start, so the order of the
  // words does not matter. False at once when Thread's abort flag is set.
  bool SearchListExists(const String& Text, const TkvThread* Thread) const;
  // Whether every quoted phrase occurs in Text, the lower-cased TextToPlainPaddedText of a
  // text. False at once when Thread's abort flag is set.
  bool PhrasesExists(const String& Text, const TkvThread* Thread) const;

  // nullptr for an empty search text; an empty list for a text without words.
  std::unique_ptr<TStringList> SearchList;
  String SearchText;
  int32_t SearchFlag = 0;
  std::unique_ptr<TkvSearchPhraseList> Phrases;
};

// The search data of the scripture search, which keeps its word-wrap list beside it.
class TkvScriptureSearchData : public TkvSearchData {
 public:
  using TkvSearchData::TkvSearchData;

  TBytes WordWrapList;
};
