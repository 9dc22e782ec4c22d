/*
 * Turns numbers into list-marker text, trims and flattens engine text, sniffs a stream for UTF-8
 * and collects words into a string list. Letter, separator and lower-case tests ask ICU while it
 * is loaded and use small fixed sets otherwise. The word path runs from SplitWordsToList, which
 * cuts runs of letters and digits, through AddWordToList, which lower-cases and merges them, to
 * WordListFlag, which reads the merged integer back. Loops over code points step by the length
 * CodePointAt hands back, so a surrogate pair is taken whole.
 */
#include "KV.AdvEditUtils.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KV.ICU.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t kMaxSniffBytes = 2000000;

// Both entry points are tested together, so a caller that passes this check may call either one.
bool HaveICU() { return ICULoaded() && ICU::u_charType && ICU::u_tolower; }

bool IsLetterOrDigit(char32_t C) {
  if (!HaveICU()) return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
  switch (ICU::u_charType(static_cast<ICU::UChar32>(C))) {
    case ICU::U_UPPERCASE_LETTER:
    case ICU::U_LOWERCASE_LETTER:
    case ICU::U_TITLECASE_LETTER:
    case ICU::U_MODIFIER_LETTER:
    case ICU::U_OTHER_LETTER:
    case ICU::U_DECIMAL_DIGIT_NUMBER: return true;
    default: return false;
  }
}

char32_t ToLower(char32_t C) {
  if (!HaveICU()) return (C >= u'A' && C <= u'Z') ? C + 32 : C;
  return static_cast<char32_t>(ICU::u_tolower(static_cast<ICU::UChar32>(C)));
}

// Above U+FFFF the code point is split into a surrogate pair: U+1F600 leaves 0xF600, whose upper
// bits give D83D and whose low ten bits give DE00.
void AppendCodePoint(String& S, char32_t C) {
  if (C < 0x10000) {
    S.push_back(static_cast<char16_t>(C));
  } else {
    C -= 0x10000;
    S.push_back(static_cast<char16_t>(0xD800 + (C >> 10)));
    S.push_back(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
  }
}

// The separator categories above U+00FF, for when ICU is missing.
bool IsSeparatorAboveLatin1(char16_t C) {
  return C == 0x1680 || (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F ||
         C == 0x3000;
}

// The integer travels as a pointer value that is no address: it must not be dereferenced, and a
// list holding it must not free its objects.
TObject* FlagToObject(int32_t Flag) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(Flag)); }

// The look-up uses the lower-cased word, so Word and WORD share one item; flags 1 and then 2 leave
// 3 on it.
void AddWordToList(const String& Word, int32_t Flag, TStrings& List) {
  const String w = LowerCaseSimple(Word);
  const int32_t i = List.IndexOf(w);
  if (i < 0)
    List.AddObject(w, FlagToObject(Flag));
  else
    List.PutObject(i, FlagToObject(WordListFlag(List, i) | Flag));
}

String TrimControls(const String& S) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return S.substr(b, e - b);
}

bool IsParaMark(char16_t C) { return C == 0x2029 || C == 0x2028 || C == 0xFFFC; }

}  // namespace

String IntToRoman(int32_t Number) {
  if (Number < 1) return IntToStr(Number);
  static const struct {
    int32_t Value;
    const char16_t* Letters;
  } kTable[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
                {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},    {4, u"IV"},  {1, u"I"}};
  String r;
  // Greedy from the largest value; the subtractive pairs are rows of their own, so the descending
  // order of the table must stay. 1994 takes M, CM, XC and IV.
  for (const auto& row : kTable)
    while (Number >= row.Value) {
      r += row.Letters;
      Number -= row.Value;
    }
  return r;
}

String IntToLatinLetters(int32_t Number) {
  if (Number < 1) return IntToStr(Number);
  String r;
  while (Number > 0) {
    // The decrement makes the digits run from 1 to 26 without a zero: 28 becomes 27, giving b and
    // leaving 1, which becomes 0 and gives a, so the result is ab.
    --Number;
    r.insert(r.begin(), static_cast<char16_t>(u'a' + Number % 26));
    Number /= 26;
  }
  return r;
}

String TrimParagraphText(const String& Text) {
  String s = TrimControls(Text);
  size_t e = s.size();
  while (e > 0 && IsParaMark(s[e - 1])) --e;
  // Bounded by the end found above, so a text of marks alone gives an empty result.
  size_t b = 0;
  while (b < e && IsParaMark(s[b])) ++b;
  return s.substr(b, e - b);
}

String RemoveTrailingParaSeparator(const String& Text) {
  if (!Text.empty() && Text.back() == 0x2029) return Text.substr(0, Text.size() - 1);
  return Text;
}

bool IsWordLetterOrDigit(char32_t C) { return IsLetterOrDigit(C); }

bool IsSeparatorChar(char32_t C) {
  if (C < 0x100) return C == 0x20 || C == 0xA0;
  // The range test comes before the narrowing cast, or U+12028 would be taken for U+2028.
  if (!HaveICU()) return C <= 0xFFFF && IsSeparatorAboveLatin1(static_cast<char16_t>(C));
  const int8_t t = ICU::u_charType(static_cast<ICU::UChar32>(C));
  return t == ICU::U_SPACE_SEPARATOR || t == ICU::U_LINE_SEPARATOR || t == ICU::U_PARAGRAPH_SEPARATOR;
}

bool IsWhiteSpaceChar(char16_t C) {
  if ((C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0) return true;
  if (C <= 0xFF) return false;
  if (!HaveICU()) return IsSeparatorAboveLatin1(C);
  const int8_t t = ICU::u_charType(C);
  return t == ICU::U_SPACE_SEPARATOR || t == ICU::U_LINE_SEPARATOR || t == ICU::U_PARAGRAPH_SEPARATOR;
}

bool ContainsLetterOrDigit(const String& Text) {
  size_t len = 1;
  for (size_t i = 0; i < Text.size(); i += len)
    if (IsLetterOrDigit(CodePointAt(Text, i, len))) return true;
  return false;
}

String TextToPlainText(const String& Text) {
  String r;
  r.reserve(Text.size() + 8);
  for (char16_t c : Text) {
    // Tested first because both marks are white space too and would otherwise become a single
    // space.
    if (c == 0x2028 || c == 0x2029)
      r += u"\r\n";
    else if (c != u'\t' && IsWhiteSpaceChar(c))
      r.push_back(u' ');
    else
      r.push_back(c);
  }
  return r;
}

String JoinLinesWithSpaces(const String& Text) {
  if (Text.empty()) return Text;
  String s = Text.substr(0, std::min(Text.find(u'\0'), Text.size()));
  // Replacing before trimming lets line breaks at either end vanish, U+2028 and U+2029 included.
  for (char16_t& c : s)
    if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) c = u' ';
  return TrimControls(s);
}

bool EndsWithWhiteSpace(const String& Text) { return !Text.empty() && IsWhiteSpaceChar(Text.back()); }

bool StreamLooksLikeUTF8(TStream& Stream, int32_t Limit) {
  const int64_t size = Stream.Size();
  if (size <= 0) return true;
  int64_t n = Limit < 1 ? size : std::min<int64_t>(Limit, size);
  n = std::min(n, kMaxSniffBytes);
  const bool cut = n < size;

  std::vector<uint8_t> buf(static_cast<size_t>(n));
  const int64_t saved = Stream.Position();
  try {
    Stream.SetPosition(0);
    Stream.ReadBuffer(buf.data(), n);
  } catch (...) {
    Stream.SetPosition(saved);
    throw;
  }
  Stream.SetPosition(saved);

  auto continuations = [&](int64_t At, int64_t Count) {
    if (At + Count >= n) return false;  // the sequence runs past the examined part
    for (int64_t k = 1; k <= Count; ++k)
      if ((buf[At + k] & 0xC0) != 0x80) return false;
    return true;
  };
  int64_t i = 0;
  while (i < n) {
    const uint8_t b = buf[i];
    // Stays -1 for a byte that cannot lead a sequence: 80 to BF and F8 to FF.
    int64_t more = -1;
    if (b < 0x80)
      more = 0;
    else if ((b & 0xF8) == 0xF0)
      more = 3;
    else if ((b & 0xF0) == 0xE0)
      more = 2;
    else if ((b & 0xE0) == 0xC0)
      more = 1;
    if (more >= 0 && continuations(i, more)) {
      i += more + 1;
      continue;
    }
    // With 100 bytes examined of a longer stream, a three-byte lead at index 98 lacks its last
    // byte; 98 is at least 97, so the text passes.
    return cut && i >= n - 3;
  }
  return true;
}

bool IsWordApostrophe(char32_t C) { return C == 0x0027 || C == 0x02BC || C == 0x2019; }

String LowerCaseSimple(const String& Text) {
  String r;
  r.reserve(Text.size());
  size_t len = 1;
  for (size_t i = 0; i < Text.size(); i += len) {
    const char32_t c = CodePointAt(Text, i, len);
    if (len == 1 && c >= 0xD800 && c <= 0xDFFF)
      r.push_back(static_cast<char16_t>(c));  // a lone surrogate stays as it is
    else
      AppendCodePoint(r, ToLower(c));
  }
  return r;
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
  // A word that runs to the end of the text has no separator to close it.
  if (!word.empty()) AddWordToList(word, Flag, List);
}

void ParseWordsToList(const String& Text, TStrings& List, int32_t Flag) { SplitWordsToList(Text, Flag, List); }

int32_t WordListFlag(const TStrings& List, int32_t Index) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(List.GetObject(Index)));
}
