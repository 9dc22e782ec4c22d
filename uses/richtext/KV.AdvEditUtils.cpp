#include "KV.AdvEditUtils.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

bool IsLetterOrDigit(char32_t C) {
  switch (u_charType(static_cast<UChar32>(C))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER: return true;
    default: return false;
  }
}

// The code point at I (a lone surrogate stands for itself); Len receives its units.
char32_t CodePointAt(const String& S, size_t I, size_t& Len) {
  const char16_t c = S[I];
  if (c >= 0xD800 && c <= 0xDBFF && I + 1 < S.size()) {
    const char16_t d = S[I + 1];
    if (d >= 0xDC00 && d <= 0xDFFF) {
      Len = 2;
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(d) - 0xDC00);
    }
  }
  Len = 1;
  return c;
}

TObject* FlagToObject(int32_t Flag) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(Flag)); }

void AddWordToList(const String& Word, int32_t Flag, TStrings& List) {
  const String w = AnsiLowerCase(Word);
  const int32_t i = List.IndexOf(w);
  if (i < 0)
    List.AddObject(w, FlagToObject(Flag));
  else
    List.PutObject(i, FlagToObject(WordListFlag(List, i) | Flag));
}

}  // namespace

bool IsWordApostrophe(char32_t C) { return C == 0x0027 || C == 0x02BC || C == 0x2019; }

bool ContainsLetterOrDigit(const String& Text) {
  size_t len = 1;
  for (size_t i = 0; i < Text.size(); i += len)
    if (IsLetterOrDigit(CodePointAt(Text, i, len))) return true;
  return false;
}

void SplitWordsToList(const String& Text, int32_t Flag, TStrings& List) {
  String word;
  size_t len = 1;
  for (size_t i = 0; i < Text.size(); i += len) {
    const char32_t c = CodePointAt(Text, i, len);
    // U+02BC is a modifier letter to ICU: the apostrophe test comes first.
    if (IsWordApostrophe(c)) continue;
    if (IsLetterOrDigit(c)) {
      word.append(Text, i, len);
    } else {
      if (!word.empty()) AddWordToList(word, Flag, List);
      word.clear();
    }
  }
  if (!word.empty()) AddWordToList(word, Flag, List);
}

void ParseWordsToList(const String& Text, TStrings& List, int32_t Flag) { SplitWordsToList(Text, Flag, List); }

int32_t WordListFlag(const TStrings& List, int32_t Index) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(List.GetObject(Index)));
}
