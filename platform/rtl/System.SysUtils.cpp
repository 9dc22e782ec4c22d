/*
 * Turns numbers, money, bytes and locale data into UTF-16 text and back by Delphi's rules. For
 * output, a double or a scaled currency first becomes decimal digits with an exponent, is rounded
 * in that form, and is then laid out by the general, fixed, currency or pattern code, which Format
 * uses too. Input is parsed by hand, so the C locale plays no part. Where a number routine is
 * called without settings, it takes the shared record from FormatSettings(), filled on first use
 * from ICU and glibc. On bad text the Try forms return false, the Def forms give the default and
 * the plain StrTo forms raise EConvertError.
 */
#include "System.SysUtils.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "System.Variants.h"

// ---------------------------------------------------------------------------
// String routines
// ---------------------------------------------------------------------------

String Copy(const String& S, int32_t Index, int32_t Count) {
  // Moving Index up to 1 does not shorten Count: Copy of "abc" from -1 with Count 2 gives "ab". A
  // Count that reaches past the end is cut by substr.
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > Length(S)) return String();
  size_t start = static_cast<size_t>(Index - 1);
  return S.substr(start, static_cast<size_t>(Count));
}

// find works with 0-based positions, so Offset goes in less one and the hit comes out plus one,
// which leaves 0 free for "not found". An empty SubStr is not found here, although find would
// report a hit.
int32_t Pos(const String& SubStr, const String& S, int32_t Offset) {
  if (SubStr.empty() || Offset < 1 || Offset > Length(S)) return 0;
  size_t p = S.find(SubStr, static_cast<size_t>(Offset - 1));
  return p == String::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t PosEx(const String& SubStr, const String& S, int32_t Offset) { return Pos(SubStr, S, Offset); }

// Everything up to U+0020 counts as blank, so tabs, line breaks and other control characters go
// too, while a no-break space stays. The second loop stops at b, so a text of blanks alone gives
// an empty one.
String Trim(const String& S) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return S.substr(b, e - b);
}

String TrimLeft(const String& S) {
  size_t b = 0;
  while (b < S.size() && S[b] <= u' ') ++b;
  return S.substr(b);
}

String TrimRight(const String& S) {
  size_t e = S.size();
  while (e > 0 && S[e - 1] <= u' ') --e;
  return S.substr(0, e);
}

// Changes ASCII letters alone, 32 being the distance between the two cases; AnsiUpperCase handles
// the other alphabets.
String UpperCase(const String& S) {
  String r = S;
  for (Char& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return r;
}

String LowerCase(const String& S) {
  String r = S;
  for (Char& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return r;
}

// Compares UTF-16 units by value. The result is the difference of the first unequal pair or, when
// one text begins the other, of the lengths: "ab" against "abcd" gives -2. Callers should use the
// sign alone.
int32_t CompareStr(const String& S1, const String& S2) {
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i)
    if (S1[i] != S2[i]) return static_cast<int32_t>(S1[i]) - static_cast<int32_t>(S2[i]);
  return static_cast<int32_t>(S1.size()) - static_cast<int32_t>(S2.size());
}

// Both sides are raised to upper case before comparing, which also settles the order against the
// signs between the two alphabets: "a" counts as 65 and so sorts before "_", which is 95. Letters
// outside ASCII compare by their raw value.
int32_t CompareText(const String& S1, const String& S2) {
  auto up = [](Char c) { return (c >= u'a' && c <= u'z') ? static_cast<int32_t>(c) - 32 : static_cast<int32_t>(c); };
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    int32_t a = up(S1[i]), b = up(S2[i]);
    if (a != b) return a - b;
  }
  return static_cast<int32_t>(S1.size()) - static_cast<int32_t>(S2.size());
}

bool SameStr(const String& S1, const String& S2) { return S1 == S2; }
// The length test is a quick way out; CompareText gives 0 for equal lengths only, so the answer
// does not depend on it.
bool SameText(const String& S1, const String& S2) { return S1.size() == S2.size() && CompareText(S1, S2) == 0; }

namespace {

// Simple (1:1 per code point) case mapping keeps every position of the text.
template <typename Map>
String MapCodePoints(const String& S, Map M) {
  String r;
  r.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    UChar32 c;
    // Moves i on by one or two units. A lone surrogate comes back as its own value, which lies in
    // the BMP and goes out again as a single unit, so malformed text passes through instead of
    // being lost.
    U16_NEXT(S.data(), i, S.size(), c);
    UChar32 m = M(c);
    if (U_IS_BMP(m)) {
      r.push_back(static_cast<Char>(m));
    } else {
      r.push_back(static_cast<Char>(U16_LEAD(m)));
      r.push_back(static_cast<Char>(U16_TRAIL(m)));
    }
  }
  return r;
}

struct CollatorCloser {
  void operator()(UCollator* C) const { ucol_close(C); }
};

// One root collator per thread and strength (a collator is not shared across threads).
UCollator* RootCollator(bool IgnoreCase) {
  // Slot 0 keeps case differences (tertiary strength); slot 1 ignores them (secondary strength)
  // but still tells accents apart. Both are opened on first use and closed when the thread ends.
  thread_local std::unique_ptr<UCollator, CollatorCloser> cs[2];
  auto& c = cs[IgnoreCase ? 1 : 0];
  if (!c) {
    UErrorCode err = U_ZERO_ERROR;
    c.reset(ucol_open("", &err));
    if (U_FAILURE(err) || !c) return nullptr;
    ucol_setStrength(c.get(), IgnoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
  }
  return c.get();
}

int32_t Collate(const String& S1, const String& S2, bool IgnoreCase) {
  UCollator* c = RootCollator(IgnoreCase);
  // Without a collator the order falls back on code units, with ASCII case alone ignored. That
  // path gives differences and the one below gives -1, 0 or 1, so callers can rely on the sign but
  // not on the size.
  if (!c) return IgnoreCase ? CompareText(S1, S2) : CompareStr(S1, S2);
  UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(S1.data()), Length(S1),
                                    reinterpret_cast<const UChar*>(S2.data()), Length(S2));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Folding gives one form for comparison, which upper or lower case does not always do: the Greek
// final sigma and the ordinary small sigma both become the ordinary one. Both texts of a
// comparison must go through it, as in StartsText, EndsText and ContainsText.
String FoldCase(const String& S) {
  return MapCodePoints(S, [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
}

}  // namespace

String AnsiUpperCase(const String& S) {
  return MapCodePoints(S, [](UChar32 c) { return u_toupper(c); });
}
String AnsiLowerCase(const String& S) {
  return MapCodePoints(S, [](UChar32 c) { return u_tolower(c); });
}
int32_t AnsiCompareStr(const String& S1, const String& S2) { return Collate(S1, S2, false); }
int32_t AnsiCompareText(const String& S1, const String& S2) { return Collate(S1, S2, true); }
// Tests code units, not collation, so a precomposed letter and the same letter written with a
// combining accent are different here.
bool AnsiSameStr(const String& S1, const String& S2) { return S1 == S2; }
bool AnsiSameText(const String& S1, const String& S2) { return AnsiCompareText(S1, S2) == 0; }

String StringReplace(const String& S, const String& OldPattern, const String& NewPattern, TReplaceFlags Flags) {
  // An empty pattern would be found at the same place again and again without moving on, so S goes
  // back as it is.
  if (OldPattern.empty()) return S;
  const bool ignoreCase = Flags.Contains(rfIgnoreCase);
  const String searchIn = ignoreCase ? AnsiUpperCase(S) : S;
  const String pattern = ignoreCase ? AnsiUpperCase(OldPattern) : OldPattern;
  String r;
  size_t from = 0;
  while (true) {
    size_t p = searchIn.find(pattern, from);
    if (p == String::npos) break;
    // Offsets found in searchIn are used to cut S, so the text that is kept retains its own case.
    // This rests on the case mapping leaving every position where it was.
    r.append(S, from, p - from);
    r.append(NewPattern);
    // The search goes on behind the match in the source text, so what NewPattern put in is not
    // searched again: replacing "a" by "aa" comes to an end.
    from = p + pattern.size();
    if (!Flags.Contains(rfReplaceAll)) break;
  }
  r.append(S, from, String::npos);
  return r;
}

// The size test keeps the compared range inside AText, and an empty ASubText matches any text. The
// part comes first in the argument list here, while ContainsStr takes the whole text first.
bool StartsStr(const String& ASubText, const String& AText) {
  return AText.size() >= ASubText.size() && AText.compare(0, ASubText.size(), ASubText) == 0;
}
// The size test must come first, since the subtraction below would wrap around for an ASubText
// longer than AText.
bool EndsStr(const String& ASubText, const String& AText) {
  return AText.size() >= ASubText.size() &&
         AText.compare(AText.size() - ASubText.size(), ASubText.size(), ASubText) == 0;
}
bool ContainsStr(const String& AText, const String& ASubText) { return AText.find(ASubText) != String::npos; }
bool StartsText(const String& ASubText, const String& AText) { return StartsStr(FoldCase(ASubText), FoldCase(AText)); }
bool EndsText(const String& ASubText, const String& AText) { return EndsStr(FoldCase(ASubText), FoldCase(AText)); }
bool ContainsText(const String& AText, const String& ASubText) {
  return ContainsStr(FoldCase(AText), FoldCase(ASubText));
}

// A Quote inside S is written twice so that the closing one stays recognisable: it's becomes
// 'it''s'. AnsiDequotedStr reads the doubled quote back as one.
String AnsiQuotedStr(const String& S, Char Quote) {
  String r;
  r.reserve(S.size() + 2);
  r.push_back(Quote);
  for (Char c : S) {
    r.push_back(c);
    if (c == Quote) r.push_back(c);
  }
  r.push_back(Quote);
  return r;
}

String QuotedStr(const String& S) { return AnsiQuotedStr(S, u'\''); }

String AnsiDequotedStr(const String& S, Char Quote) {
  // Delphi's AnsiExtractQuotedStr, then its "give back the input" rule.
  String r;
  size_t i = 0;
  if (!S.empty() && S[0] == Quote) {
    i = 1;
    while (i < S.size()) {
      if (S[i] == Quote) {
        if (i + 1 < S.size() && S[i + 1] == Quote) {
          r.push_back(Quote);
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      r.push_back(S[i++]);
    }
  }
  // Decides between r and the input. Text that does not start with Quote leaves r empty and comes
  // back whole. An opening quote that is never closed runs to the end and, with no quote at the
  // back, gives the input back too. For 'a'b the loop stops behind the second quote, so the result
  // is a and the rest is dropped.
  const bool consumedAll = i >= S.size();
  if ((r.empty() || consumedAll) && !S.empty() && (S.front() != Quote || S.back() != Quote)) return S;
  return r;
}

String StringOfChar(Char Ch, int32_t Count) { return Count > 0 ? String(static_cast<size_t>(Count), Ch) : String(); }

int32_t LastDelimiter(const String& Delimiters, const String& S) {
  // i is one more than the index tested, so it already is the 1-based position to return, and the
  // size_t counter can stop at 0 without wrapping.
  for (size_t i = S.size(); i > 0; --i)
    if (Delimiters.find(S[i - 1]) != String::npos) return static_cast<int32_t>(i);
  return 0;
}

bool IsDelimiter(const String& Delimiters, const String& S, int32_t Index) {
  if (Index < 1 || Index > Length(S)) return false;
  return Delimiters.find(S[static_cast<size_t>(Index - 1)]) != String::npos;
}

String AdjustLineBreaks(const String& S, TTextLineBreakStyle Style) {
  String r;
  r.reserve(S.size() + S.size() / 16);
  for (size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    if (c == u'\r' || c == u'\n') {
      // Steps over the LF of a CRLF pair, so the pair counts as one line break. A lone CR or LF is
      // one break as well, which makes CR CR LF two.
      if (c == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') ++i;
      if (Style == tlbsCRLF) r.push_back(u'\r');
      r.push_back(u'\n');
    } else {
      r.push_back(c);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Integers and booleans
// ---------------------------------------------------------------------------

namespace {

// Widens byte by byte without decoding, so it suits the ASCII digits and signs made here but not
// UTF-8 text.
String AsciiToString(std::string_view A) { return String(A.begin(), A.end()); }

String UnsignedToStr(uint64_t V) {
  // The largest value, 18446744073709551615, takes 20 digits and the terminator.
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(V));
  return AsciiToString(std::string_view(buf, static_cast<size_t>(n)));
}

String SignedToStr(int64_t V) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(V));
  return AsciiToString(std::string_view(buf, static_cast<size_t>(n)));
}

// Takes four bits at a time from the low end and puts each digit in front. The loop body runs at
// least once, so 0 gives "0". Digits is a minimum: 255 with 4 gives 00FF, while 0x12345 with 2
// keeps its five digits.
String HexStr(uint64_t V, int32_t Digits) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  String r;
  do {
    r.insert(r.begin(), hex[V & 0xF]);
    V >>= 4;
  } while (V != 0);
  if (Digits > Length(r)) r.insert(0, static_cast<size_t>(Digits - Length(r)), u'0');
  return r;
}

// Delphi's Val for integers: leading blanks, sign, "$"/"0x"/"x" hex. Decimal values
// must fit Bits (signed unless Unsigned); hex may fill all bits (two's complement).
bool ParseInteger(const String& S, int Bits, bool Unsigned, uint64_t& Out) {
  size_t i = 0;
  while (i < S.size() && (S[i] == u' ' || S[i] == u'\t')) ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == u'-' || S[i] == u'+')) {
    neg = S[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < S.size() && S[i] == u'$') {
    hex = true;
    ++i;
  } else if (i < S.size() && (S[i] == u'x' || S[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // At least one digit must follow the sign or the hex prefix. Blanks are skipped at the front
  // only; one behind the number fails in the loop below because it is no digit.
  if (i >= S.size()) return false;
  // 64 needs a case of its own because shifting a 64-bit value by 64 is undefined. For 32 bits the
  // mask is 0xFFFFFFFF.
  const uint64_t allBits = Bits == 64 ? ~uint64_t(0) : (uint64_t(1) << Bits) - 1;
  uint64_t v = 0;
  for (; i < S.size(); ++i) {
    Char c = S[i];
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    const uint64_t base = hex ? 16 : 10;
    // Tested before multiplying, so v cannot wrap around. For 32 bits in decimal, v = 429496729
    // passes with d = 5, giving 4294967295, and fails with d = 6.
    if (v > (allBits - static_cast<uint64_t>(d)) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
  }
  if (!hex) {
    if (Unsigned) {
      // In decimal, an unsigned type takes a minus only in front of zero.
      if (neg && v != 0) return false;
    } else {
      // The negative side reaches one further: with 32 bits the limit is 2147483647, and
      // 2147483648 after a minus.
      const uint64_t maxPos = allBits >> 1;
      if (v > maxPos + (neg ? 1 : 0)) return false;
    }
  }
  // Two's complement within Bits: -1 in 32 bits becomes 0xFFFFFFFF, which the cast in TryStrToInt
  // turns back into -1.
  if (neg) v = (~v + 1) & allBits;
  Out = v;
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const String& S) {
  throw EConvertError(u"'" + S + u"' is not a valid integer value");
}

}  // namespace

String IntToStr(int32_t V) { return SignedToStr(V); }
String IntToStr(int64_t V) { return SignedToStr(V); }
String IntToStr(long long V) { return SignedToStr(V); }
String IntToStr(uint32_t V) { return UnsignedToStr(V); }
String IntToStr(uint64_t V) { return UnsignedToStr(V); }
String IntToStr(unsigned long long V) { return UnsignedToStr(V); }
String UIntToStr(uint32_t V) { return UnsignedToStr(V); }
String UIntToStr(uint64_t V) { return UnsignedToStr(V); }

// The step through uint32_t makes -1 come out as FFFFFFFF; widening the signed value straight to
// 64 bits would give sixteen digits.
String IntToHex(int32_t V, int32_t Digits) { return HexStr(static_cast<uint32_t>(V), Digits); }
String IntToHex(int64_t V, int32_t Digits) { return HexStr(static_cast<uint64_t>(V), Digits); }
String IntToHex(uint32_t V, int32_t Digits) { return HexStr(V, Digits); }
String IntToHex(uint64_t V, int32_t Digits) { return HexStr(V, Digits); }

bool TryStrToInt(const String& S, int32_t& Value) {
  uint64_t v;
  if (!ParseInteger(S, 32, false, v)) return false;
  // Hex text can set the top bit: $FFFFFFFF arrives as 4294967295 and becomes -1 here.
  Value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

int32_t StrToInt(const String& S) {
  int32_t v;
  if (!TryStrToInt(S, v)) RaiseInvalidInteger(S);
  return v;
}

int32_t StrToIntDef(const String& S, int32_t Default) {
  int32_t v;
  return TryStrToInt(S, v) ? v : Default;
}

bool TryStrToInt64(const String& S, int64_t& Value) {
  uint64_t v;
  if (!ParseInteger(S, 64, false, v)) return false;
  Value = static_cast<int64_t>(v);
  return true;
}

int64_t StrToInt64(const String& S) {
  int64_t v;
  if (!TryStrToInt64(S, v)) RaiseInvalidInteger(S);
  return v;
}

int64_t StrToInt64Def(const String& S, int64_t Default) {
  int64_t v;
  return TryStrToInt64(S, v) ? v : Default;
}

bool TryStrToUInt(const String& S, uint32_t& Value) {
  uint64_t v;
  if (!ParseInteger(S, 32, true, v)) return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

uint32_t StrToUInt(const String& S) {
  uint32_t v;
  if (!TryStrToUInt(S, v)) RaiseInvalidInteger(S);
  return v;
}

bool TryStrToUInt64(const String& S, uint64_t& Value) { return ParseInteger(S, 64, true, Value); }

uint64_t StrToUInt64(const String& S) {
  uint64_t v;
  if (!TryStrToUInt64(S, v)) RaiseInvalidInteger(S);
  return v;
}

uint64_t StrToUInt64Def(const String& S, uint64_t Default) {
  uint64_t v;
  return TryStrToUInt64(S, v) ? v : Default;
}

bool TryStrToBool(const String& S, bool& Value) {
  if (AnsiSameText(S, u"True")) {
    Value = true;
    return true;
  }
  if (AnsiSameText(S, u"False")) {
    Value = false;
    return true;
  }
  // Any number counts, not just the "0" and "-1" that BoolToStr writes: 0.0 gives false and 2
  // gives true. The decimal separator is that of the shared settings.
  double d;
  if (TryStrToFloat(S, d)) {
    Value = d != 0;
    return true;
  }
  return false;
}

bool StrToBool(const String& S) {
  bool b;
  if (!TryStrToBool(S, b)) throw EConvertError(u"'" + S + u"' is not a valid boolean value");
  return b;
}

bool StrToBoolDef(const String& S, bool Default) {
  bool b;
  return TryStrToBool(S, b) ? b : Default;
}

String BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? u"True" : u"False";
  return B ? u"-1" : u"0";
}

// ---------------------------------------------------------------------------
// Floating point: decimal digits with Delphi's rounding
// ---------------------------------------------------------------------------

namespace {

// Delphi's TFloatRec: Value = 0.Digits * 10^Exponent; Digits without trailing zeros,
// empty for zero.
struct TDecimal {
  bool Negative = false;
  bool Inf = false;
  bool NaN = false;
  // The point stands in front of the first digit and moves right by Exponent: 123.45 is "12345"
  // with 3, and 0.00123 is "123" with -2.
  int Exponent = 0;
  std::string Digits;
};

// Rounds the exact digits D (value 0.D * 10^Exp) half away from zero to at most
// Precision significant digits and at most Decimals digits after the point.
void RoundDecimal(TDecimal& R, int Precision, int Decimals) {
  std::string& d = R.Digits;
  // The stricter limit decides how many digits stay. 123.456 has Exponent 3, so two decimals keep
  // 5 digits; 0.00123 has Exponent -2, so four decimals keep 2. Callers pass 9999 as Decimals to
  // leave Precision alone in force.
  long keep = std::min<long>(Precision, static_cast<long>(R.Exponent) + Decimals);
  // Below zero, even the first digit lies behind the place that could round up, so the value is
  // zero: 0.0009 to two decimals has Exponent -3 and keep -1.
  if (keep < 0 || d.empty()) {
    d.clear();
  } else if (static_cast<size_t>(keep) < d.size()) {
    // keep may be 0, and then the first digit alone decides: 0.005 to two decimals has Exponent
    // -2, keeps no digit, rounds up to "1" with Exponent -1 and so becomes 0.01.
    bool up = d[static_cast<size_t>(keep)] >= '5';
    d.resize(static_cast<size_t>(keep));
    if (up) {
      size_t i = d.size();
      while (i > 0 && d[i - 1] == '9') d[--i] = '0';
      // The carry ran through every digit. 9.99 to one decimal keeps "99", which turns to "00" and
      // then "100" with Exponent 2; the surplus digit is cut and the result is 10.
      if (i == 0) {
        d.insert(d.begin(), '1');
        ++R.Exponent;
        if (d.size() > 1 && static_cast<long>(d.size()) > keep) d.pop_back();
      } else {
        ++d[i - 1];
      }
    }
  }
  while (!d.empty() && d.back() == '0') d.pop_back();
  if (d.empty()) {
    // What rounds to nothing must be a plain zero. Otherwise -0.001 to two decimals would print as
    // -0.00.
    R.Exponent = 0;
    R.Negative = false;
  }
}

TDecimal DoubleToDecimal(double V, int Precision, int Decimals) {
  TDecimal r;
  if (std::isnan(V)) {
    r.NaN = true;
    return r;
  }
  if (std::isinf(V)) {
    r.Inf = true;
    r.Negative = V < 0;
    return r;
  }
  r.Negative = std::signbit(V);
  if (V == 0) {
    // Drops the sign of a negative zero, which would print as -0 in the fixed formats.
    r.Negative = false;
    return r;
  }
  // 40 significant digits decide every tie of a double exactly.
  // to_chars is exact and ignores the C locale (which a GUI toolkit may have set).
  char buf[64];
  // The text has the form d.ddd...e+xx, so the digits are buf[0] and everything from buf + 2 up to
  // the "e". The size given leaves one char free for the terminator that strchr and atoi need.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(V), std::chars_format::scientific, 39);
  *res.ptr = '\0';
  const char* e = std::strchr(buf, 'e');
  r.Digits.push_back(buf[0]);
  r.Digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
  // d.ddd times 10^x is 0.dddd times 10^(x+1), hence the one added.
  r.Exponent = std::atoi(e + 1) + 1;
  RoundDecimal(r, Precision, Decimals);
  return r;
}

TDecimal CurrencyToDecimal(int64_t Scaled, int Precision, int Decimals) {
  TDecimal r;
  if (Scaled == 0) return r;
  r.Negative = Scaled < 0;
  // Negating as unsigned also works for the smallest int64, whose magnitude int64_t cannot hold.
  uint64_t m = r.Negative ? ~static_cast<uint64_t>(Scaled) + 1 : static_cast<uint64_t>(Scaled);
  r.Digits = std::to_string(m);
  // Scaled counts ten-thousandths, so the point lies four digits from the right: 123.45 is
  // 1234500, seven digits, and gets Exponent 3. The value 0.0001 is "1" with Exponent -3.
  r.Exponent = static_cast<int>(r.Digits.size()) - 4;
  RoundDecimal(r, Precision, Decimals);
  return r;
}

// MinDigits does not count the sign: Exp 5 with AlwaysSign and three digits gives E+005.
void AppendExponent(String& Out, int Exp, bool AlwaysSign, int MinDigits) {
  Out.push_back(u'E');
  if (Exp < 0)
    Out.push_back(u'-');
  else if (AlwaysSign)
    Out.push_back(u'+');
  String digits = UnsignedToStr(static_cast<uint64_t>(std::abs(Exp)));
  if (Length(digits) < MinDigits) digits.insert(0, static_cast<size_t>(MinDigits - Length(digits)), u'0');
  Out += digits;
}

String SpecialText(const TDecimal& D) {
  if (D.NaN) return u"NAN";
  return D.Negative ? u"-INF" : u"INF";
}

// Integer digits of D (at least "0"), with thousand separators when Thousands != 0.
String IntegerPart(const TDecimal& D, Char Thousands) {
  String r;
  if (D.Exponent <= 0) return u"0";
  // Digits holds no trailing zeros, so places beyond its end are filled in: 1200 is stored as "12"
  // with Exponent 4.
  for (int i = 0; i < D.Exponent; ++i) {
    // A separator goes in front of a digit when the digits left, this one included, are a multiple
    // of three. 1234567 has seven, so that happens at i = 1 with six left and at i = 4 with three
    // left.
    if (Thousands && i > 0 && (D.Exponent - i) % 3 == 0) r.push_back(Thousands);
    r.push_back(static_cast<size_t>(i) < D.Digits.size() ? static_cast<Char>(D.Digits[static_cast<size_t>(i)]) : u'0');
  }
  return r;
}

// Exactly Count digits after the point.
String FractionPart(const TDecimal& D, int Count) {
  String r;
  for (int i = 0; i < Count; ++i) {
    // A negative index is a zero between the point and the first digit: 0.05 has Exponent -1, so
    // the first place shows 0 and the second 5.
    long idx = static_cast<long>(D.Exponent) + i;
    r.push_back(idx >= 0 && static_cast<size_t>(idx) < D.Digits.size()
                    ? static_cast<Char>(D.Digits[static_cast<size_t>(idx)])
                    : u'0');
  }
  return r;
}

String FormatGeneral(const TDecimal& D, int Precision, int ExpDigits, const TFormatSettings& FS) {
  if (D.Digits.empty()) return u"0";
  String r;
  if (D.Negative) r.push_back(u'-');
  const int n = static_cast<int>(D.Digits.size());
  // Plain notation holds from 0.0001, which has Exponent -3, up to Precision integer digits.
  // 0.00001 becomes 1E-5 and, with Precision 15, 1E15 has Exponent 16 and keeps its exponent form.
  if (D.Exponent > Precision || D.Exponent < -3) {
    r.push_back(static_cast<Char>(D.Digits[0]));
    if (n > 1) {
      r.push_back(FS.DecimalSeparator);
      r += AsciiToString(std::string_view(D.Digits).substr(1));
    }
    AppendExponent(r, D.Exponent - 1, false, ExpDigits);
  } else {
    r += IntegerPart(D, 0);
    // The number of fraction digits is n - Exponent. For a negative Exponent this counts the zeros
    // behind the point as well: 0.05 gives 1 + 1 = 2.
    if (n > D.Exponent) {
      r.push_back(FS.DecimalSeparator);
      r += FractionPart(D, n - D.Exponent);
    }
  }
  return r;
}

// Shows exactly Precision digits, filled up with zeros: 1500 with Precision 4 and ExpDigits 3
// gives 1.500E+003. Zero has no stored digits and is shown with exponent 0.
String FormatExponent(const TDecimal& D, int Precision, int ExpDigits, const TFormatSettings& FS) {
  String r;
  if (D.Negative) r.push_back(u'-');
  r.push_back(D.Digits.empty() ? u'0' : static_cast<Char>(D.Digits[0]));
  if (Precision > 1) {
    r.push_back(FS.DecimalSeparator);
    for (int i = 1; i < Precision; ++i)
      r.push_back(static_cast<size_t>(i) < D.Digits.size() ? static_cast<Char>(D.Digits[static_cast<size_t>(i)])
                                                           : u'0');
  }
  AppendExponent(r, D.Digits.empty() ? 0 : D.Exponent - 1, true, ExpDigits);
  return r;
}

// The case numbers are Delphi's codes for CurrencyFormat and NegCurrFormat, and an unknown code is
// laid out like 0. For 1.50 and "$", negative code 1 gives -$1.50, code 8 gives -1.50 $ and code 0
// gives ($1.50). Number must come without a sign, since the layout places it.
String ApplyCurrencyFormat(const String& Number, bool Negative, const TFormatSettings& FS) {
  const String& c = FS.CurrencyString;
  if (!Negative) {
    switch (FS.CurrencyFormat) {
      case 1: return Number + c;
      case 2: return c + u" " + Number;
      case 3: return Number + u" " + c;
      default: return c + Number;
    }
  }
  const String& n = Number;
  switch (FS.NegCurrFormat) {
    case 1: return u"-" + c + n;
    case 2: return c + u"-" + n;
    case 3: return c + n + u"-";
    case 4: return u"(" + n + c + u")";
    case 5: return u"-" + n + c;
    case 6: return n + u"-" + c;
    case 7: return n + c + u"-";
    case 8: return u"-" + n + u" " + c;
    case 9: return u"-" + c + u" " + n;
    case 10: return n + u" " + c + u"-";
    case 11: return c + u" " + n + u"-";
    case 12: return c + u" -" + n;
    case 13: return n + u"- " + c;
    case 14: return u"(" + c + u" " + n + u")";
    case 15: return u"(" + n + u" " + c + u")";
    default: return u"(" + c + n + u")";
  }
}

// Delphi's FloatToText for a value already turned into exact digits (by a Make function
// that rounds to the given precision and decimals).
template <typename MakeDecimal>
String FloatToTextImpl(MakeDecimal Make, TFloatFormat Format, int Precision, int MaxPrecision, int Digits,
                       const TFormatSettings& FS) {
  // At least one digit is asked for. The callers set the upper limit: 18 for doubles and 19 for
  // Currency, which covers every 64-bit integer.
  Precision = std::clamp(Precision, 1, MaxPrecision);
  switch (Format) {
    case ffGeneral: {
      TDecimal d = Make(Precision, 9999);
      if (d.Inf || d.NaN) return SpecialText(d);
      return FormatGeneral(d, Precision, std::clamp(Digits, 0, 4), FS);
    }
    case ffExponent: {
      TDecimal d = Make(Precision, 9999);
      if (d.Inf || d.NaN) return SpecialText(d);
      return FormatExponent(d, Precision, std::clamp(Digits, 0, 4), FS);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      Digits = std::clamp(Digits, 0, 18);
      TDecimal d = Make(Precision, Digits);
      if (d.Inf || d.NaN) return SpecialText(d);
      // With more integer digits than Precision, the fixed layout would be filled up with zeros
      // that are not digits of the value, so the general form takes over: 123456 with Precision 3
      // gives 1.23E5.
      if (d.Exponent > Precision) return FormatGeneral(Make(Precision, 9999), Precision, 0, FS);
      String num = IntegerPart(d, Format == ffFixed ? Char(0) : FS.ThousandSeparator);
      if (Digits > 0) {
        num.push_back(FS.DecimalSeparator);
        num += FractionPart(d, Digits);
      }
      // num carries no sign up to this point because NegCurrFormat decides where the minus or the
      // brackets go.
      if (Format == ffCurrency) return ApplyCurrencyFormat(num, d.Negative, FS);
      return d.Negative ? u"-" + num : num;
    }
  }
  return String();
}

String DoubleToText(double V, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& FS) {
  return FloatToTextImpl([V](int P, int D) { return DoubleToDecimal(V, P, D); }, Format, Precision, 18, Digits, FS);
}

String CurrencyToText(int64_t Scaled, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& FS) {
  return FloatToTextImpl([Scaled](int P, int D) { return CurrencyToDecimal(Scaled, P, D); }, Format, Precision, 19,
                         Digits, FS);
}

}  // namespace

String FloatToStr(double V) { return FloatToStr(V, FormatSettings()); }
// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. In
// return, the text of some doubles does not read back as the very same value.
String FloatToStr(double V, const TFormatSettings& FS) { return DoubleToText(V, ffGeneral, 15, 0, FS); }

String FloatToStrF(double V, TFloatFormat Format, int32_t Precision, int32_t Digits) {
  return FloatToStrF(V, Format, Precision, Digits, FormatSettings());
}
String FloatToStrF(double V, TFloatFormat Format, int32_t Precision, int32_t Digits, const TFormatSettings& FS) {
  return DoubleToText(V, Format, Precision, Digits, FS);
}

String CurrToStr(Currency V) { return CurrToStr(V, FormatSettings()); }
// Nineteen digits cover every int64, so a Currency is shown exactly.
String CurrToStr(Currency V, const TFormatSettings& FS) { return CurrencyToText(V.Scaled, ffGeneral, 19, 0, FS); }

// ---------------------------------------------------------------------------
// FormatFloat
// ---------------------------------------------------------------------------

namespace {

// One ";" section of a FormatFloat pattern.
struct TFloatPattern {
  // For the section "#,##0.00" the fields become IntPlaces 4, FirstIntZero 3, FracPlaces 2,
  // LastFracZero 2 and Thousands true.
  String Text;            // the section
  int IntPlaces = 0;      // digit placeholders before the decimal point
  int FirstIntZero = -1;  // index (0-based, among IntPlaces) of the first '0'
  int FracPlaces = 0;     // digit placeholders after the decimal point
  int LastFracZero = 0;   // count of forced fraction digits (up to the last '0')
  bool Thousands = false;
  bool Scientific = false;
};

// Splits the pattern into its sections, honouring quotes.
std::vector<String> SplitSections(const String& F) {
  // Starts with one section, so FormatFloat can read sections[0] without a test. A quote is closed
  // by its own kind only, and the quotes stay in the text because the later passes need them to
  // skip literals.
  std::vector<String> r(1);
  Char quote = 0;
  for (Char c : F) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      r.emplace_back();
      continue;
    }
    r.back().push_back(c);
  }
  return r;
}

TFloatPattern AnalysePattern(const String& Text) {
  TFloatPattern p;
  p.Text = Text;
  bool afterPoint = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    Char c = Text[i];
    if (c == u'"' || c == u'\'') {
      size_t j = Text.find(c, i + 1);
      // Jumps to the closing quote, or ends the scan when there is none. FormatWithPattern has to
      // skip literals in the same way, or the places counted here would not be the ones it meets.
      i = j == String::npos ? Text.size() : j;
      continue;
    }
    // From E+ or E- on nothing counts as a place, so the zeros that give the exponent's width stay
    // out of IntPlaces and FracPlaces.
    if (p.Scientific) continue;
    if (c == u'0' || c == u'#') {
      if (afterPoint) {
        ++p.FracPlaces;
        if (c == u'0') p.LastFracZero = p.FracPlaces;
      } else {
        if (c == u'0' && p.FirstIntZero < 0) p.FirstIntZero = p.IntPlaces;
        ++p.IntPlaces;
      }
    } else if (c == u'.') {
      afterPoint = true;
    } else if (c == u',') {
      p.Thousands = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < Text.size() && (Text[i + 1] == u'+' || Text[i + 1] == u'-')) {
      p.Scientific = true;
    }
  }
  return p;
}

String FormatWithPattern(const TFloatPattern& P, const TDecimal& D, bool Minus, int SciExp, const TFormatSettings& FS) {
  // Integer digits (no leading zeros) and fraction digits of D.
  std::string intDigits, fracDigits;
  // Zero has no digits and leaves both texts empty; what it shows then comes from the forced zeros
  // alone.
  if (!D.Digits.empty()) {
    if (D.Exponent > 0) {
      for (int i = 0; i < D.Exponent; ++i)
        intDigits.push_back(static_cast<size_t>(i) < D.Digits.size() ? D.Digits[static_cast<size_t>(i)] : '0');
      if (static_cast<size_t>(D.Exponent) < D.Digits.size())
        fracDigits = D.Digits.substr(static_cast<size_t>(D.Exponent));
    } else {
      // Puts back the zeros between the point and the first digit: 0.05, stored as "5" with
      // Exponent -1, gives the fraction "05".
      fracDigits = std::string(static_cast<size_t>(-D.Exponent), '0') + D.Digits;
    }
  }
  const int nInt = static_cast<int>(intDigits.size());
  // Every place from the first "0" down to the units is forced: "#,##0" has 4 places with the
  // first zero at index 3, so 1 is forced, while "0##" forces all 3.
  const int forcedInt = P.FirstIntZero < 0 ? 0 : P.IntPlaces - P.FirstIntZero;
  String r;
  if (Minus) r.push_back(u'-');
  int intSeen = 0;   // integer placeholders passed
  int fracSeen = 0;  // fraction placeholders passed
  bool afterPoint = false;
  bool pointPending = false;
  bool anyIntDigit = false;
  // A digit of the number comes first, else a forced zero, else nothing. The separator waits until
  // a digit is out, so no number begins with one; 1234567 gets it before places 6 and 3.
  auto emitIntDigit = [&](int Place) {  // Place: 1 = units
    char c = Place <= nInt ? intDigits[static_cast<size_t>(nInt - Place)] : (Place <= forcedInt ? '0' : 0);
    if (!c) return;
    if (P.Thousands && anyIntDigit && Place % 3 == 0) r.push_back(FS.ThousandSeparator);
    r.push_back(static_cast<Char>(c));
    anyIntDigit = true;
  };
  const String& T = P.Text;
  for (size_t i = 0; i < T.size(); ++i) {
    Char c = T[i];
    if (c == u'"' || c == u'\'') {
      size_t j = T.find(c, i + 1);
      if (j == String::npos) j = T.size();
      r.append(T, i + 1, j - i - 1);
      i = j;
      continue;
    }
    if ((c == u'0' || c == u'#') && !afterPoint) {
      // With the pattern "0" and the value 123 there is one place for three digits: places 3 and 2
      // go out here and the units just below, so no integer digit is lost.
      if (intSeen == 0) {
        // Digits beyond the placeholders go in front of the first one.
        for (int place = std::max(nInt, forcedInt); place > P.IntPlaces; --place) emitIntDigit(place);
      }
      emitIntDigit(P.IntPlaces - intSeen);
      ++intSeen;
      continue;
    }
    if ((c == u'0' || c == u'#') && afterPoint) {
      ++fracSeen;
      char d = fracSeen <= static_cast<int>(fracDigits.size()) ? fracDigits[static_cast<size_t>(fracSeen - 1)]
                                                               : (fracSeen <= P.LastFracZero ? '0' : 0);
      if (d) {
        // The separator is held back until a fraction digit follows: "0.##" shows 5 as 5 and 5.2
        // as 5.2.
        if (pointPending) {
          r.push_back(FS.DecimalSeparator);
          pointPending = false;
        }
        r.push_back(static_cast<Char>(d));
      }
      continue;
    }
    // Only the first point separates; a second one is copied like any other character at the end
    // of the loop.
    if (c == u'.' && !afterPoint) {
      // A pattern such as ".00" has no integer place, yet the integer digits must show: 12.5 gives
      // 12.50.
      if (intSeen == 0 && P.IntPlaces == 0)
        for (int place = nInt; place > 0; --place) emitIntDigit(place);
      afterPoint = true;
      pointPending = true;
      continue;
    }
    if (c == u',') continue;
    if ((c == u'E' || c == u'e') && i + 1 < T.size() && (T[i + 1] == u'+' || T[i + 1] == u'-')) {
      const bool always = T[i + 1] == u'+';
      // The zeros behind the sign set the least number of exponent digits, up to 4. "0.00E+00"
      // shows 1234 as 1.23E+03. At the end i goes to j - 1 because the loop adds one.
      size_t j = i + 2;
      int minDigits = 0;
      while (j < T.size() && T[j] == u'0') {
        ++minDigits;
        ++j;
      }
      r.push_back(c);
      if (SciExp < 0)
        r.push_back(u'-');
      else if (always)
        r.push_back(u'+');
      String e = UnsignedToStr(static_cast<uint64_t>(std::abs(SciExp)));
      minDigits = std::min(minDigits, 4);
      if (Length(e) < minDigits) e.insert(0, static_cast<size_t>(minDigits - Length(e)), u'0');
      r += e;
      i = j - 1;
      continue;
    }
    r.push_back(c);
  }
  // With neither a place nor a point in the pattern, the integer digits follow its literal text: a
  // pattern of only a quoted x shows 5 as x5.
  if (intSeen == 0 && !afterPoint)
    for (int place = nInt; place > 0; --place) emitIntDigit(place);
  return r;
}

// Rounds V for pattern P: the digits and, for a scientific pattern, the exponent shown.
TDecimal DecimalForPattern(double V, const TFloatPattern& P, int& SciExp) {
  SciExp = 0;
  // The pattern's fraction places set the decimals, and 15 significant digits are the limit as in
  // FloatToStr.
  if (!P.Scientific) return DoubleToDecimal(V, 15, P.FracPlaces);
  const int sig = std::clamp(P.IntPlaces + P.FracPlaces, 1, 15);
  TDecimal d = DoubleToDecimal(V, sig, 9999);
  if (!d.Digits.empty()) {
    const int intPlaces = std::max(P.IntPlaces, 1);
    // Moves the point so that the number fills the pattern's integer places, and SciExp takes up
    // the difference. With "00.0E+0", 1234 is rounded to "123" with Exponent 4 and becomes 12.3
    // with SciExp 2.
    SciExp = d.Exponent - intPlaces;
    d.Exponent = intPlaces;
  }
  return d;
}

}  // namespace

String FormatFloat(const String& Format, double V) { return FormatFloat(Format, V, FormatSettings()); }

String FormatFloat(const String& Format, double V, const TFormatSettings& FS) {
  if (std::isnan(V)) return u"NAN";
  if (std::isinf(V)) return V < 0 ? u"-INF" : u"INF";
  std::vector<String> sections = SplitSections(Format);
  // An empty first section means the general form for every value, negative ones included, even
  // when the second section is filled.
  if (Format.empty() || sections[0].empty()) return FloatToStr(V, FS);
  const bool negative = V < 0;
  size_t index = 0;
  // A missing or empty second section leaves index at 0, and the minus is then added to the first
  // section's text.
  if (negative && sections.size() > 1 && !sections[1].empty()) index = 1;
  TFloatPattern p = AnalysePattern(sections[index]);
  int sciExp;
  TDecimal d = DecimalForPattern(V, p, sciExp);
  // Like Delphi, a value of more than 18 integer digits ignores a fixed pattern.
  if (!p.Scientific && d.Exponent > 18) return FloatToStr(V, FS);
  if (d.Digits.empty()) {
    // Rounded to zero: the zero section, else the first one, without a sign.
    const size_t zero = sections.size() > 2 && !sections[2].empty() ? 2 : 0;
    // index may still name the negative section here, as for -0.001 under "0.00;(0.00)", which
    // must show 0.00 without brackets. The other section has its own places, so pattern and digits
    // are both worked out again.
    if (zero != index) {
      p = AnalysePattern(sections[zero]);
      d = DecimalForPattern(0.0, p, sciExp);
    }
    return FormatWithPattern(p, d, false, sciExp, FS);
  }
  // The negative section carries its own sign or brackets, so a minus is written only when the
  // first section serves a negative value.
  const bool minus = negative && index == 0 && !d.Digits.empty();
  return FormatWithPattern(p, d, minus, sciExp, FS);
}

// ---------------------------------------------------------------------------
// Text to float and currency
// ---------------------------------------------------------------------------

namespace {

// Delphi's TextToFloat: blanks, sign, digits, the decimal separator, an exponent.
// Produces an ASCII text for strtod, or false.
bool NormaliseFloatText(const String& S, const TFormatSettings& FS, std::string& Out) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  Out.clear();
  size_t i = b;
  if (i < e && (S[i] == u'+' || S[i] == u'-')) Out.push_back(static_cast<char>(S[i++]));
  // Nothing but the three letters may follow the sign, in any case. This has to come before the
  // digits are read, which would refuse the text.
  String rest = UpperCase(S.substr(i, e - i));
  if (rest == u"INF" || rest == u"NAN") {
    Out += rest == u"INF" ? "INF" : "NAN";
    return true;
  }
  // Counts the digits on both sides of the separator, so with a point as separator "5." and ".5"
  // are numbers and "." alone is not.
  int digits = 0;
  for (; i < e && S[i] >= u'0' && S[i] <= u'9'; ++i, ++digits) Out.push_back(static_cast<char>(S[i]));
  if (i < e && S[i] == FS.DecimalSeparator) {
    // The output gets a point whatever separator FS names, since the parsers that read it expect
    // one.
    Out.push_back('.');
    for (++i; i < e && S[i] >= u'0' && S[i] <= u'9'; ++i, ++digits) Out.push_back(static_cast<char>(S[i]));
  }
  if (digits == 0) return false;
  if (i < e && (S[i] == u'E' || S[i] == u'e')) {
    Out.push_back('e');
    ++i;
    if (i < e && (S[i] == u'+' || S[i] == u'-')) Out.push_back(static_cast<char>(S[i++]));
    int expDigits = 0;
    for (; i < e && S[i] >= u'0' && S[i] <= u'9'; ++i, ++expDigits) Out.push_back(static_cast<char>(S[i]));
    if (expDigits == 0) return false;
  }
  // Whatever is left over makes the text invalid. That includes a blank inside the number and a
  // thousand separator, which is not accepted on input.
  return i == e;
}

[[noreturn]] void RaiseInvalidFloat(const String& S) {
  throw EConvertError(u"'" + S + u"' is not a valid floating point value");
}

}  // namespace

bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& FS) {
  std::string t;
  if (!NormaliseFloatText(S, FS, t)) return false;
  // from_chars takes a leading minus but no plus.
  const char* b = t.c_str() + (t[0] == '+' ? 1 : 0);
  const char* e = t.c_str() + t.size();
  double v = 0;
  auto res = std::from_chars(b, e, v);
  // from_chars reports too large and too small alike and leaves v as it was, so strtod_l has to
  // tell them apart: 1e999 gives infinity and fails, 1e-999 gives 0 and is accepted.
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow is an error; underflow gives zero (or the nearest subnormal).
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // The "C" locale object makes the point the decimal separator here, whatever setlocale has
    // chosen for the process.
    v = c ? strtod_l(t.c_str(), nullptr, c) : 0.0;
    if (std::isinf(v)) return false;
  } else if (res.ec != std::errc() || res.ptr != e) {
    return false;
  }
  Value = v;
  return true;
}

bool TryStrToFloat(const String& S, double& Value) { return TryStrToFloat(S, Value, FormatSettings()); }

double StrToFloat(const String& S, const TFormatSettings& FS) {
  double v;
  if (!TryStrToFloat(S, v, FS)) RaiseInvalidFloat(S);
  return v;
}
double StrToFloat(const String& S) { return StrToFloat(S, FormatSettings()); }

double StrToFloatDef(const String& S, double Default, const TFormatSettings& FS) {
  double v;
  return TryStrToFloat(S, v, FS) ? v : Default;
}
double StrToFloatDef(const String& S, double Default) { return StrToFloatDef(S, Default, FormatSettings()); }

bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& FS) {
  std::string t;
  // INF and NAN pass NormaliseFloatText, but no Currency value stands for them.
  if (!NormaliseFloatText(S, FS, t) || t.find("INF") != std::string::npos || t.find("NAN") != std::string::npos)
    return false;
  // Exact decimal arithmetic: mantissa digits and a power of ten.
  bool neg = false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
  std::string digits;
  int exp10 = 0;
  bool point = false;
  // Reads all digits as one integer while exp10 counts the places: "12.345" gives 12345 with -3.
  // Scaling by 10000 makes that +1, so the stored value is 123450.
  for (; i < t.size() && t[i] != 'e'; ++i) {
    if (t[i] == '.') {
      point = true;
      continue;
    }
    digits.push_back(t[i]);
    if (point) --exp10;
  }
  if (i < t.size()) exp10 += std::atoi(t.c_str() + i + 1);
  exp10 += 4;  // scaled by 10000
  while (!digits.empty() && digits.front() == '0') digits.erase(digits.begin());
  if (digits.empty()) {
    Value = Currency{};
    return true;
  }
  // Round half away from zero at the units of the scaled value.
  bool roundUp = false;
  if (exp10 < 0) {
    // cut is the number of digits that stay. 1.23456 arrives as 123456 with exp10 -1, so five stay
    // and the 6 rounds 12345 up to 12346, which is 1.2346.
    long cut = static_cast<long>(digits.size()) + exp10;
    // The first digit lies below the tenths of the smallest unit and cannot round up, so the value
    // is zero.
    if (cut < 0) {
      Value = Currency{};
      return true;
    }
    roundUp = static_cast<size_t>(cut) < digits.size() && digits[static_cast<size_t>(cut)] >= '5';
    digits.resize(static_cast<size_t>(cut));
    exp10 = 0;
  }
  // No int64 has more than 19 digits. Testing before the append also stops a text like 1e999999
  // from building a huge string of zeros.
  if (static_cast<long>(digits.size()) + exp10 > 19) return false;
  digits.append(static_cast<size_t>(exp10), '0');
  unsigned __int128 m = 0;
  for (char c : digits) m = m * 10 + static_cast<unsigned>(c - '0');
  if (roundUp) ++m;
  // The negative side reaches 2^63, the positive one 2^63 - 1. In 128 bits any 19 digits fit, so m
  // can be compared with the limit, and 2^63 can be negated without overflow.
  const unsigned __int128 limit = neg ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
  if (m > limit) return false;
  Value.Scaled = neg ? static_cast<int64_t>(-static_cast<__int128>(m)) : static_cast<int64_t>(m);
  return true;
}

bool TryStrToCurr(const String& S, Currency& Value) { return TryStrToCurr(S, Value, FormatSettings()); }

Currency StrToCurr(const String& S, const TFormatSettings& FS) {
  Currency v;
  if (!TryStrToCurr(S, v, FS)) RaiseInvalidFloat(S);
  return v;
}
Currency StrToCurr(const String& S) { return StrToCurr(S, FormatSettings()); }

// ---------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseInvalidFormat(const String& Fmt) {
  throw EConvertError(u"Format '" + Fmt + u"' invalid or incompatible with argument");
}
[[noreturn]] void RaiseArgumentMissing(const String& Fmt) {
  throw EConvertError(u"No argument for format '" + Fmt + u"'");
}

// One specifier after its "%": "[index:][-][width][.prec]type".
struct TFormatSpec {
  bool Left = false;
  int64_t Width = -1;  // -1: none
  int64_t Prec = -1;   // -1: none
  Char Type = 0;       // upper case, one of DUXEFGNMSP
};

// A variant argument is converted by the specifier, as Delphi does; a failed conversion
// raises the variant's cast error. A string result is kept in Text, which the returned
// TVarRec points into.
TVarRec ConvertVariantArg(const TVarRec& Arg, Char Type, String& Text, const String& Fmt) {
  if (!Arg.VVariant) RaiseInvalidFormat(Fmt);
  const Variant& v = *Arg.VVariant;
  switch (Type) {
    case u'D':
    case u'U':
    case u'X':
      // A UInt64 keeps its own type because the upper half of its range does not fit the signed
      // conversion below.
      if (VarType(v) == varUInt64) return TVarRec(v.AsUInt64());
      return TVarRec(v.AsInt64());
    case u'S': Text = VarToStr(v); return TVarRec(Text);
    case u'P': RaiseInvalidFormat(Fmt);
    default:
      // A currency stays one, so its exact decimal digits reach CurrencyToText; other variants go
      // through a double.
      if (VarType(v) == varCurrency) return TVarRec(v.AsCurrency());
      return TVarRec(v.AsDouble());
  }
}

// %d, %u, %x: the precision is the least number of digits; only %d is signed, and %u and
// %x show a 32-bit integer as unsigned 32 bits.
String FormatIntegerArg(const TVarRec& A, Char Type, int64_t Prec, const String& Fmt) {
  bool neg = false;
  uint64_t mag;
  // Besides returning the magnitude it sets neg. It is called for %d alone, so neg stays false for
  // %u and %x and no sign is written for them. The unsigned subtraction also holds for the
  // smallest int64.
  const auto magnitude = [&neg](int64_t V) {
    neg = V < 0;
    return neg ? 0u - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  };
  if (A.VType == TVarRec::vtInteger) {
    mag = Type == u'D' ? magnitude(A.VInteger) : static_cast<uint32_t>(A.VInteger);
  } else if (A.VType == TVarRec::vtInt64) {
    mag = Type == u'D' ? magnitude(A.VInt64) : static_cast<uint64_t>(A.VInt64);
  } else if (A.VType == TVarRec::vtUInt64) {
    mag = A.VUInt64;
  } else {
    RaiseInvalidFormat(Fmt);
  }
  String s = Type == u'X' ? HexStr(mag, 0) : UnsignedToStr(mag);
  if (Prec > Length(s)) s.insert(0, static_cast<size_t>(Prec - Length(s)), u'0');
  // The sign goes on after the zero fill and so does not count as a digit: "%.4d" shows -7 as
  // -0007.
  if (neg) s.insert(s.begin(), u'-');
  return s;
}

// %e, %f, %g, %n, %m. For %e and %g the precision is the number of significant digits
// (15 when not given), for the others the number of decimals (2, or the currency decimals
// for %m); both at most 18.
String FormatFloatArg(const TVarRec& A, Char Type, int64_t Prec, const TFormatSettings& FS, const String& Fmt) {
  const TFloatFormat ff = Type == u'E'   ? ffExponent
                          : Type == u'F' ? ffFixed
                          : Type == u'G' ? ffGeneral
                          : Type == u'N' ? ffNumber
                                         : ffCurrency;
  int p, d;
  if (ff == ffExponent || ff == ffGeneral) {
    p = Prec < 0 ? 15 : static_cast<int>(std::min<int64_t>(Prec, 18));
    // For %e this is the least number of exponent digits, so 1.5 shows as 1.50000000000000E+000;
    // %g gets no filling.
    d = ff == ffExponent ? 3 : 0;
  } else {
    // Eighteen significant digits are asked for, so a number with more integer digits than that
    // leaves the fixed layout for the exponent form in FloatToTextImpl.
    p = 18;
    d = Prec < 0 ? (ff == ffCurrency ? FS.CurrencyDecimals : 2) : static_cast<int>(std::min<int64_t>(Prec, 18));
  }
  if (A.VType == TVarRec::vtExtended) return DoubleToText(A.VExtended, ff, p, d, FS);
  if (A.VType == TVarRec::vtCurrency) return CurrencyToText(A.VCurrency, ff, p, d, FS);
  // Integers are not converted: "%f" with an integer argument raises the format error.
  RaiseInvalidFormat(Fmt);
}

// %s: the precision is the most characters shown.
String FormatStringArg(const TVarRec& A, int64_t Prec, const String& Fmt) {
  // A null pointer shows as an empty text. Integers and floats are refused rather than converted,
  // except inside a variant, which ConvertVariantArg has already turned into text.
  String s;
  switch (A.VType) {
    case TVarRec::vtUnicodeString: s = A.VUnicodeString ? *A.VUnicodeString : String(); break;
    case TVarRec::vtPWideChar: s = A.VPWideChar ? String(A.VPWideChar) : String(); break;
    case TVarRec::vtAnsiString: s = A.VAnsiString ? UTF8ToUTF16(*A.VAnsiString) : String(); break;
    case TVarRec::vtPChar: s = A.VPChar ? UTF8ToUTF16(A.VPChar) : String(); break;
    // The byte value becomes the code unit, as in Latin-1. Without the step through uint8_t, a
    // byte above 0x7F could be sign-extended to a wrong unit.
    case TVarRec::vtChar: s = String(1, static_cast<Char>(static_cast<uint8_t>(A.VChar))); break;
    case TVarRec::vtWideChar: s = String(1, A.VWideChar); break;
    default: RaiseInvalidFormat(Fmt);
  }
  // Counts UTF-16 units, so a character outside the BMP takes two of them.
  if (Prec >= 0 && Prec < Length(s)) s.resize(static_cast<size_t>(Prec));
  return s;
}

// %p: the address in hexadecimal, two digits a byte.
String FormatPointerArg(const TVarRec& A, const String& Fmt) {
  const void* p;
  switch (A.VType) {
    case TVarRec::vtPointer: p = A.VPointer; break;
    case TVarRec::vtObject: p = A.VObject; break;
    case TVarRec::vtPChar: p = A.VPChar; break;
    case TVarRec::vtPWideChar: p = A.VPWideChar; break;
    default: RaiseInvalidFormat(Fmt);
  }
  // Zero-filled to the full width, sixteen digits with 8-byte pointers; null shows as zeros.
  return HexStr(reinterpret_cast<uintptr_t>(p), static_cast<int32_t>(sizeof(void*) * 2));
}

// One run of Format: walks the format text and takes the arguments in order.
class TFormatter {
 public:
  // Keeps references and a pointer, no copies, so format, arguments and settings must outlive the
  // object. FormatImpl uses it as a temporary within one expression.
  TFormatter(const String& Fmt, const TVarRec* Args, size_t Count, const TFormatSettings& FS)
      : FFmt(Fmt), FArgs(Args), FCount(Count), FFS(FS) {}

  // The methods called from here share FPos and FArgIndex: each reader moves FPos behind what it
  // took, so the loop goes on right after a specifier. "%%" has to be tested before ReadSpec,
  // which would refuse "%" as a type.
  String Run() {
    String r;
    r.reserve(FFmt.size() + 16);
    const size_t n = FFmt.size();
    while (FPos < n) {
      const Char c = FFmt[FPos++];
      if (c != u'%') {
        r.push_back(c);
      } else if (FPos < n && FFmt[FPos] == u'%') {
        r.push_back(u'%');
        ++FPos;
      } else {
        // ReadSpec finishes before FormatOne starts, so the arguments for a "*" width or precision
        // are taken ahead of the value: "%*d" with 5 and 42 gives 42 in a field of five.
        r += FormatOne(ReadSpec());
      }
    }
    return r;
  }

 private:
  const TVarRec& NextArg() {
    if (FArgIndex >= FCount) RaiseArgumentMissing(FFmt);
    return FArgs[FArgIndex++];
  }

  bool AtDigit() const { return FPos < FFmt.size() && FFmt[FPos] >= u'0' && FFmt[FPos] <= u'9'; }
  bool At(Char C) const { return FPos < FFmt.size() && FFmt[FPos] == C; }

  // A number, or "*" taking an integer argument (which may be negative); none when
  // neither is there.
  std::optional<int64_t> ReadNumber() {
    if (At(u'*')) {
      ++FPos;
      const TVarRec& a = NextArg();
      if (a.VType == TVarRec::vtInteger) return a.VInteger;
      if (a.VType == TVarRec::vtInt64) return a.VInt64;
      RaiseInvalidFormat(FFmt);
    }
    if (!AtDigit()) return std::nullopt;
    int64_t v = 0;
    while (AtDigit()) {
      v = v * 10 + (FFmt[FPos] - u'0');
      // Tested after each digit, so v stays far below the limit of int64_t however long the number
      // is.
      if (v > MaxInt) RaiseInvalidFormat(FFmt);
      ++FPos;
    }
    return v;
  }

  // Reads what follows "%"; an index moves the argument list to that argument.
  TFormatSpec ReadSpec() {
    TFormatSpec spec;
    // A leading number may be an index or a width, and only the next character tells. In "%1:5d"
    // the 1 is the index and a second read gets 5; in "%5d" there is no colon and the 5 stays as
    // the width.
    std::optional<int64_t> num = ReadNumber();
    if (At(u':')) {
      if (!num || *num < 0) RaiseInvalidFormat(FFmt);
      // The index is 0-based and moves the shared position, so it also affects what follows: after
      // "%0:d" a plain "%s" takes argument 1. An index that is too high is reported by NextArg.
      FArgIndex = static_cast<size_t>(*num);
      ++FPos;
      num.reset();
    }
    if (!num && At(u'-')) {
      spec.Left = true;
      ++FPos;
    }
    if (!num) num = ReadNumber();
    spec.Width = num.value_or(-1);
    if (spec.Width < -1) {  // a negative "*" width left-justifies
      spec.Left = true;
      spec.Width = -spec.Width;
    }
    if (At(u'.')) {
      ++FPos;
      // A point without a number means precision 0. A negative "*" is raised to 0 as well, which
      // keeps -1 free for "none".
      spec.Prec = std::max<int64_t>(ReadNumber().value_or(0), 0);
    }
    if (FPos >= FFmt.size()) RaiseInvalidFormat(FFmt);
    spec.Type = FFmt[FPos++];
    if (spec.Type >= u'a' && spec.Type <= u'z') spec.Type = static_cast<Char>(spec.Type - 32);
    if (String(u"DUXEFGNMSP").find(spec.Type) == String::npos) RaiseInvalidFormat(FFmt);
    return spec;
  }

  String FormatOne(const TFormatSpec& Spec) {
    const TVarRec* arg = &NextArg();
    String varText;
    // arg may be moved to this copy, and the copy may point into varText, so both live until the
    // end of the method. The 0 only gives it a value to start with.
    TVarRec converted(0);
    if (arg->VType == TVarRec::vtVariant) {
      converted = ConvertVariantArg(*arg, Spec.Type, varText, FFmt);
      arg = &converted;
    }
    String s;
    switch (Spec.Type) {
      case u'D':
      case u'U':
      case u'X': s = FormatIntegerArg(*arg, Spec.Type, Spec.Prec, FFmt); break;
      case u'S': s = FormatStringArg(*arg, Spec.Prec, FFmt); break;
      case u'P': s = FormatPointerArg(*arg, FFmt); break;
      default: s = FormatFloatArg(*arg, Spec.Type, Spec.Prec, FFS, FFmt);
    }
    // The width is a minimum: a longer text is not cut, and -1 pads nothing.
    if (Spec.Width > Length(s)) {
      const size_t pad = static_cast<size_t>(Spec.Width - Length(s));
      if (Spec.Left)
        s.append(pad, u' ');
      else
        s.insert(0, pad, u' ');
    }
    return s;
  }

  const String& FFmt;
  const TVarRec* FArgs;
  size_t FCount;
  const TFormatSettings& FFS;
  size_t FArgIndex = 0;
  size_t FPos = 0;
};

String FormatImpl(const String& Fmt, const TVarRec* Args, size_t Count, const TFormatSettings& FS) {
  return TFormatter(Fmt, Args, Count, FS).Run();
}

}  // namespace

String Format(const String& Fmt, TVarRecs Args) { return FormatImpl(Fmt, Args.begin(), Args.size(), FormatSettings()); }
String Format(const String& Fmt, TVarRecs Args, const TFormatSettings& FS) {
  return FormatImpl(Fmt, Args.begin(), Args.size(), FS);
}
String Format(const String& Fmt, const std::vector<TVarRec>& Args) {
  return FormatImpl(Fmt, Args.data(), Args.size(), FormatSettings());
}
String Format(const String& Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& FS) {
  return FormatImpl(Fmt, Args.data(), Args.size(), FS);
}
void FmtStr(String& Result, const String& Fmt, TVarRecs Args) { Result = Format(Fmt, Args); }
void FmtStr(String& Result, const String& Fmt, TVarRecs Args, const TFormatSettings& FS) {
  Result = Format(Fmt, Args, FS);
}

// ---------------------------------------------------------------------------
// Format settings
// ---------------------------------------------------------------------------

namespace {

String ICUString(const UChar* S, int32_t Len) {
  return String(reinterpret_cast<const Char*>(S), static_cast<size_t>(std::max(Len, 0)));
}

// An ICU date or time pattern in Delphi's tokens.
String ICUPatternToDelphi(const String& P) {
  String r;
  // Works through runs of the same letter and writes the token for each: "d.M.yy" becomes d.M.yyyy
  // and "EEEE" becomes dddd.
  for (size_t i = 0; i < P.size();) {
    Char c = P[i];
    // ICU puts literal text in single quotes and doubles a quote inside it. The result has it in
    // double quotes, so 'de' comes out as "de".
    if (c == u'\'') {
      size_t j = i + 1;
      String lit;
      while (j < P.size()) {
        if (P[j] == u'\'') {
          if (j + 1 < P.size() && P[j + 1] == u'\'') {
            lit.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        lit.push_back(P[j++]);
      }
      // Two quotes in a row outside a literal stand for one apostrophe, not for an empty literal,
      // so what the scan above collected is thrown away.
      if (i + 1 < P.size() && P[i + 1] == u'\'') {
        r += u"'";
        i += 2;
        continue;
      }
      r += u"\"" + lit + u"\"";
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < P.size() && P[j] == c) ++j;
    const size_t run = j - i;
    switch (c) {
      case u'y':
      case u'Y':
      case u'u': r += u"yyyy"; break;  // Windows shows four digits
      case u'M':
      case u'L': r.append(std::min<size_t>(run, 4), u'M'); break;
      case u'd': r.append(std::min<size_t>(run, 2), u'd'); break;
      case u'E':
      case u'c':
      case u'e': r += run >= 4 ? u"dddd" : u"ddd"; break;
      case u'H':
      case u'k': r.append(std::min<size_t>(run, 2), u'H'); break;
      case u'h':
      case u'K': r.append(std::min<size_t>(run, 2), u'h'); break;
      case u'm': r.append(std::min<size_t>(run, 2), u'm'); break;
      case u's': r.append(std::min<size_t>(run, 2), u's'); break;
      case u'a':
      case u'b':
      case u'B': r += u"AMPM"; break;
      // Eras and time zones have no counterpart in the result and are dropped with their whole
      // run.
      case u'G':
      case u'z':
      case u'Z':
      case u'v':
      case u'V':
      case u'O':
      case u'X':
      case u'x': break;
      // No-break blanks become plain ones, as NumberSymbol and FromPosix do with separators.
      case u'\u202F':
      case u'\u00A0': r.append(run, u' '); break;
      default:
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) break;  // fields Delphi lacks
        r.append(run, c);
    }
    i = j;
  }
  // Fields that were dropped may leave blanks or separators at the ends.
  return Trim(r);
}

// The first separator between two fields of a Delphi date or time format.
Char FirstSeparator(const String& F, Char Default) {
  // Signs in front of the first field are passed over, and blanks and double quotes do not count:
  // "dd.MM.yyyy" gives the point and "HH:mm" the colon. Without a separator the default is
  // returned.
  bool seenField = false;
  for (Char c : F) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      seenField = true;
      continue;
    }
    if (seenField && c != u' ' && c != u'"') return c;
  }
  return Default;
}

struct UDateFormatCloser {
  void operator()(UDateFormat* F) const { udat_close(F); }
};
struct UNumberFormatCloser {
  void operator()(UNumberFormat* F) const { unum_close(F); }
};

// UDAT_NONE for one of the two styles leaves that part out, so one call gives a date or a time
// pattern. On failure the result is empty, and FromICU then keeps the format it has.
String DatePattern(const char* Locale, UDateFormatStyle Time, UDateFormatStyle Date) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, UDateFormatCloser> f(udat_open(Time, Date, Locale, nullptr, 0, nullptr, 0, &err));
  if (U_FAILURE(err) || !f) return String();
  UChar buf[256];
  err = U_ZERO_ERROR;
  int32_t n = udat_toPattern(f.get(), false, buf, 256, &err);
  if (U_FAILURE(err)) return String();
  return ICUString(buf, std::min(n, 255));
}

// Replaces an entry of Out only when ICU has a name for it. The others, or all of them when ICU
// fails, keep what the caller had put there.
template <size_t N>
void DateSymbols(const char* Locale, UDateFormatSymbolType Type, int32_t First, std::array<String, N>& Out) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, UDateFormatCloser> f(
      udat_open(UDAT_NONE, UDAT_SHORT, Locale, nullptr, 0, nullptr, 0, &err));
  if (U_FAILURE(err) || !f) return;
  // A list shorter than the array is not used at all, so names from two sources are not mixed for
  // lack of symbols.
  if (udat_countSymbols(f.get(), Type) < First + static_cast<int32_t>(N)) return;
  for (size_t k = 0; k < N; ++k) {
    UChar buf[128];
    err = U_ZERO_ERROR;
    int32_t n = udat_getSymbols(f.get(), Type, First + static_cast<int32_t>(k), buf, 128, &err);
    if (U_SUCCESS(err) && n > 0) {
      String s = ICUString(buf, std::min(n, 127));
      while (!s.empty() && s.back() == u'.') s.pop_back();  // "Jan." -> "Jan"
      Out[k] = s;
    }
  }
}

Char NumberSymbol(UNumberFormat* F, UNumberFormatSymbol Sym, Char Default) {
  UChar buf[16];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = unum_getSymbol(F, Sym, buf, 16, &err);
  // The setting holds a single unit, so a longer or missing symbol gives way to the default.
  if (U_FAILURE(err) || n != 1) return Default;
  Char c = static_cast<Char>(buf[0]);
  return c == u'\u202F' || c == u'\u00A0' ? u' ' : c;
}

// ICU's data for an ICU locale id ("de_DE"); false when ICU has no data for it.
bool FromICU(const std::string& Locale, TFormatSettings& FS) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UNumberFormat, UNumberFormatCloser> cur(
      unum_open(UNUM_CURRENCY, nullptr, 0, Locale.c_str(), nullptr, &err));
  if (U_FAILURE(err) || !cur) return false;
  // ICU falls back to the root for unknown languages: treat that as "no data".
  err = U_ZERO_ERROR;
  const char* actual = unum_getLocaleByType(cur.get(), ULOC_VALID_LOCALE, &err);
  if (U_FAILURE(err) || !actual || !*actual || std::strcmp(actual, "root") == 0) return false;
  // ... or to the default locale.
  char wanted[16] = {0}, got[16] = {0};
  UErrorCode e1 = U_ZERO_ERROR, e2 = U_ZERO_ERROR;
  uloc_getLanguage(Locale.c_str(), wanted, sizeof wanted, &e1);
  uloc_getLanguage(actual, got, sizeof got, &e2);
  // Only the languages are compared, so a region that ICU does not know still gets the data of its
  // language.
  if (U_FAILURE(e1) || U_FAILURE(e2) || std::strcmp(wanted, got) != 0) return false;

  // FS is not touched before this point, so the returns above leave the caller's values whole.
  FS.DecimalSeparator = NumberSymbol(cur.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, u'.');
  FS.ThousandSeparator = NumberSymbol(cur.get(), UNUM_GROUPING_SEPARATOR_SYMBOL, u',');
  {
    UChar buf[32];
    err = U_ZERO_ERROR;
    int32_t n = unum_getSymbol(cur.get(), UNUM_CURRENCY_SYMBOL, buf, 32, &err);
    if (U_SUCCESS(err) && n > 0) FS.CurrencyString = ICUString(buf, std::min(n, 31));
    // The number of decimals follows the currency, for example 2 for the euro and 0 for the yen.
    // The clamp keeps it within the 18 that the fixed layout can show.
    FS.CurrencyDecimals =
        static_cast<uint8_t>(std::clamp(unum_getAttribute(cur.get(), UNUM_MAX_FRACTION_DIGITS), 0, 18));
    UChar pat[128];
    err = U_ZERO_ERROR;
    n = unum_toPattern(cur.get(), false, pat, 128, &err);
    if (U_SUCCESS(err) && n > 0) {
      String p = ICUString(pat, std::min(n, 127));
      // A part behind ";" is for negative amounts; the position of the sign is read from the
      // positive part.
      p = p.substr(0, p.find(u';'));
      // U+00A4 holds the place of the currency sign. In "#,##0.00 ¤" it stands behind the digits
      // with a blank between, so before is false and space is true, which gives CurrencyFormat 3
      // and NegCurrFormat 8: -1.50 €.
      size_t sym = p.find(u'\u00A4');
      size_t digit = p.find_first_of(u"#0");
      if (sym != String::npos && digit != String::npos) {
        const bool before = sym < digit;
        const String between = before ? p.substr(sym + 1, digit - sym - 1)
                                      : p.substr(p.find_last_of(u"#0") + 1, sym - p.find_last_of(u"#0") - 1);
        const bool space = between.find_first_of(u" \u00A0\u202F") != String::npos;
        FS.CurrencyFormat = static_cast<uint8_t>(before ? (space ? 2 : 0) : (space ? 3 : 1));
        // Pairs each positive layout with the negative one that only adds a minus in front: $1
        // with -$1, 1$ with -1$, $ 1 with -$ 1 and 1 $ with -1 $.
        static const uint8_t neg[4] = {1, 5, 9, 8};
        FS.NegCurrFormat = neg[FS.CurrencyFormat];
      }
    }
  }
  // A comma that already marks decimals cannot also separate the items of a list.
  FS.ListSeparator = FS.DecimalSeparator == u',' ? u';' : u',';

  String shortDate = DatePattern(Locale.c_str(), UDAT_NONE, UDAT_SHORT);
  String longDate = DatePattern(Locale.c_str(), UDAT_NONE, UDAT_FULL);
  String shortTime = DatePattern(Locale.c_str(), UDAT_SHORT, UDAT_NONE);
  String longTime = DatePattern(Locale.c_str(), UDAT_MEDIUM, UDAT_NONE);
  if (!shortDate.empty()) {
    FS.ShortDateFormat = ICUPatternToDelphi(shortDate);
    FS.DateSeparator = FirstSeparator(FS.ShortDateFormat, u'/');
  }
  if (!longDate.empty()) FS.LongDateFormat = ICUPatternToDelphi(longDate);
  if (!shortTime.empty()) {
    FS.ShortTimeFormat = ICUPatternToDelphi(shortTime);
    FS.TimeSeparator = FirstSeparator(FS.ShortTimeFormat, u':');
  }
  if (!longTime.empty()) FS.LongTimeFormat = ICUPatternToDelphi(longTime);

  // Starts from the strings FS has, so a name ICU does not give keeps its old value.
  std::array<String, 2> ampm{FS.TimeAMString, FS.TimePMString};
  DateSymbols(Locale.c_str(), UDAT_AM_PMS, 0, ampm);
  FS.TimeAMString = ampm[0];
  FS.TimePMString = ampm[1];
  DateSymbols(Locale.c_str(), UDAT_STANDALONE_SHORT_MONTHS, 0, FS.ShortMonthNames);
  DateSymbols(Locale.c_str(), UDAT_STANDALONE_MONTHS, 0, FS.LongMonthNames);
  // ICU's weekdays start at index 1 (Sunday).
  DateSymbols(Locale.c_str(), UDAT_STANDALONE_SHORT_WEEKDAYS, 1, FS.ShortDayNames);
  DateSymbols(Locale.c_str(), UDAT_STANDALONE_WEEKDAYS, 1, FS.LongDayNames);
  return true;
}

// A strftime format (glibc's D_FMT, T_FMT) in Delphi's tokens.
String StrftimeToDelphi(const std::string& F) {
  String r;
  for (size_t i = 0; i < F.size(); ++i) {
    char c = F[i];
    if (c != '%' || i + 1 >= F.size()) {
      // A bare letter would be read as a format token, so it is put in quotes; other characters,
      // and a "%" at the very end, are copied.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        r.append({u'"', static_cast<Char>(c), u'"'});
      else
        r.push_back(static_cast<Char>(static_cast<uint8_t>(c)));
      continue;
    }
    c = F[++i];
    // Passes over glibc's flags and modifiers, so "%-d" is read as "%d" and "%Ey" as "%y".
    while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0' || c == '^' || c == '#') && i + 1 < F.size())
      c = F[++i];
    switch (c) {
      case 'd': r += u"dd"; break;
      case 'e': r += u"d"; break;
      case 'm': r += u"MM"; break;
      case 'y': r += u"yy"; break;
      case 'Y':
      case 'G': r += u"yyyy"; break;
      case 'b':
      case 'h': r += u"MMM"; break;
      case 'B': r += u"MMMM"; break;
      case 'a': r += u"ddd"; break;
      case 'A': r += u"dddd"; break;
      case 'H': r += u"HH"; break;
      case 'k': r += u"H"; break;
      case 'I': r += u"hh"; break;
      case 'l': r += u"h"; break;
      case 'M': r += u"mm"; break;
      case 'S': r += u"ss"; break;
      case 'p':
      case 'P': r += u"AMPM"; break;
      case 'r': r += u"hh:mm:ss AMPM"; break;
      case 'T': r += u"HH:mm:ss"; break;
      case 'R': r += u"HH:mm"; break;
      case 'D': r += u"MM/dd/yy"; break;
      case 'F': r += u"yyyy-MM-dd"; break;
      case 'n':
      case 't': r += u" "; break;
      case '%': r += u"%"; break;
      default: break;  // time zones, week numbers: Delphi has no token
    }
  }
  return Trim(r);
}

String Langinfo(nl_item Item, locale_t L) { return UTF8ToUTF16(nl_langinfo_l(Item, L)); }

// Refines FS with glibc's data of an installed locale.
void FromPosix(locale_t L, TFormatSettings& FS) {
  String dec = Langinfo(RADIXCHAR, L), thou = Langinfo(THOUSEP, L);
  if (dec.size() == 1) FS.DecimalSeparator = dec[0];
  // A no-break blank becomes a plain one. When glibc names no separator, the sign that the decimal
  // separator leaves free is taken; one longer than a unit leaves the earlier value in place.
  if (thou.size() == 1)
    FS.ThousandSeparator = thou[0] == u'\u202F' || thou[0] == u'\u00A0' ? u' ' : thou[0];
  else if (thou.empty())
    FS.ThousandSeparator = FS.DecimalSeparator == u',' ? u'.' : u',';
  String cur = Langinfo(CURRENCY_SYMBOL, L);
  if (!cur.empty()) {
    FS.CurrencyString = cur;
    const char* frac = nl_langinfo_l(FRAC_DIGITS, L);
    // glibc marks an unset value with CHAR_MAX, which the limit of 18 shuts out; the position of
    // the currency sign is tested for it below.
    if (frac && static_cast<unsigned char>(*frac) <= 18) FS.CurrencyDecimals = static_cast<uint8_t>(*frac);
    const char* precedes = nl_langinfo_l(P_CS_PRECEDES, L);
    const char* sep = nl_langinfo_l(P_SEP_BY_SPACE, L);
    if (precedes && sep && *precedes != CHAR_MAX) {
      const bool before = *precedes == 1, space = *sep == 1;
      FS.CurrencyFormat = static_cast<uint8_t>(before ? (space ? 2 : 0) : (space ? 3 : 1));
      static const uint8_t neg[4] = {1, 5, 9, 8};
      FS.NegCurrFormat = neg[FS.CurrencyFormat];
    }
  }
  // Worked out again because the decimal separator may have changed above.
  FS.ListSeparator = FS.DecimalSeparator == u',' ? u';' : u',';
  String d = StrftimeToDelphi(nl_langinfo_l(D_FMT, L));
  if (!d.empty()) {
    FS.ShortDateFormat = d;
    FS.DateSeparator = FirstSeparator(d, u'/');
  }
  String t = StrftimeToDelphi(nl_langinfo_l(T_FMT, L));
  if (!t.empty()) {
    FS.LongTimeFormat = t;
    FS.TimeSeparator = FirstSeparator(t, u':');
  }
  String am = Langinfo(AM_STR, L), pm = Langinfo(PM_STR, L);
  if (!am.empty()) FS.TimeAMString = am;
  if (!pm.empty()) FS.TimePMString = pm;
  for (int k = 0; k < 12; ++k) {
    String s = Langinfo(static_cast<nl_item>(ABMON_1 + k), L), l = Langinfo(static_cast<nl_item>(MON_1 + k), L);
    if (!s.empty()) FS.ShortMonthNames[static_cast<size_t>(k)] = s;
    if (!l.empty()) FS.LongMonthNames[static_cast<size_t>(k)] = l;
  }
  // DAY_1 is Sunday, the day FromICU starts with too, so both sources fill the names in the same
  // order.
  for (int k = 0; k < 7; ++k) {
    String s = Langinfo(static_cast<nl_item>(ABDAY_1 + k), L), l = Langinfo(static_cast<nl_item>(DAY_1 + k), L);
    if (!s.empty()) FS.ShortDayNames[static_cast<size_t>(k)] = s;
    if (!l.empty()) FS.LongDayNames[static_cast<size_t>(k)] = l;
  }
}

bool IsCLocale(const std::string& Name) {
  return Name.empty() || Name == "C" || Name == "POSIX" || Name.rfind("C.", 0) == 0;
}

// "de-DE", "de_DE.UTF-8@euro" -> "de_DE" (ICU's form); "" for C/POSIX.
std::string ICULocaleId(const std::string& Name) {
  if (IsCLocale(Name)) return std::string();
  std::string id = Name.substr(0, Name.find_first_of(".@"));
  for (char& c : id)
    if (c == '-') c = '_';
  return id;
}

TFormatSettings MakeSettings(const std::string& PosixName, bool Environment) {
  // Settings are built in layers: the invariant values, then ICU's, then glibc's on top. Where a
  // source gives nothing, the layer below shows through, so the order of the calls decides which
  // source wins.
  TFormatSettings fs = TFormatSettings::Invariant();
  const std::string id = ICULocaleId(PosixName);
  if (id.empty()) return fs;
  const bool icu = FromICU(id, fs);
  // glibc wants "de_DE.UTF-8"; try the name as given, then that form.
  locale_t l = newlocale(LC_ALL_MASK, Environment ? "" : PosixName.c_str(), static_cast<locale_t>(0));
  // A caller's name such as "de-DE" may be unknown to glibc as it stands, so it is tried again as
  // de_DE.UTF-8. For the environment the first call passed an empty name, which makes glibc read
  // the variables itself, and no second form is tried.
  if (!l && !Environment) l = newlocale(LC_ALL_MASK, (id + ".UTF-8").c_str(), static_cast<locale_t>(0));
  if (l) {
    FromPosix(l, fs);
    freelocale(l);
  } else if (!icu) {
    return TFormatSettings::Invariant();
  }
  return fs;
}

// The locale the environment names for number formatting, as setlocale(LC_ALL, "") would.
std::string EnvironmentLocaleName() {
  // The first variable that is set and not empty wins, in the C library's own order, so LC_ALL
  // overrides the other two.
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return std::string();
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() { return TFormatSettings{}; }

TFormatSettings TFormatSettings::Create() { return MakeSettings(EnvironmentLocaleName(), true); }

TFormatSettings TFormatSettings::Create(const String& LocaleName) {
  return MakeSettings(UTF16ToUTF8(LocaleName), false);
}

// Filled from the environment on the first call; later changes to the variables are not seen.
// Callers get the shared record itself, so a change made through the reference shows in every
// later call that uses the default settings.
TFormatSettings& FormatSettings() {
  static TFormatSettings fs = TFormatSettings::Create();
  return fs;
}

// ---------------------------------------------------------------------------
// Text encodings
// ---------------------------------------------------------------------------

namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes map to the C1 controls, as Windows does.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// When BOMLength is given it receives the number of bytes to skip: 3 for UTF-8, 2 for UTF-16 and 0
// without a mark. The size is tested before each group of bytes, so short and empty input gives
// bomNone.
TTextBOM DetectBOM(std::string_view Bytes, size_t* BOMLength) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(Bytes[i]); };
  TTextBOM r = bomNone;
  size_t len = 0;
  if (Bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    r = bomUTF8;
    len = 3;
  } else if (Bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
    r = bomUTF16LE;
    len = 2;
  } else if (Bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    r = bomUTF16BE;
    len = 2;
  }
  if (BOMLength) *BOMLength = len;
  return r;
}

TTextBOM DetectBOM(const TBytes& Bytes, size_t* BOMLength) {
  return DetectBOM(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()), BOMLength);
}

String UTF16BytesToString(std::string_view Bytes, bool BigEndian) {
  String r;
  r.reserve(Bytes.size() / 2);
  // Takes two bytes at a time, and an odd byte at the end is dropped. The bytes 20 AC give U+20AC
  // when read big-endian and U+AC20 otherwise.
  for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const uint8_t a = static_cast<uint8_t>(Bytes[i]), b = static_cast<uint8_t>(Bytes[i + 1]);
    r.push_back(static_cast<Char>(BigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return r;
}

String Windows1252ToString(std::string_view Bytes) {
  String r;
  r.reserve(Bytes.size());
  for (char ch : Bytes) {
    const uint8_t c = static_cast<uint8_t>(ch);
    // Outside 0x80 to 0x9F the byte value is the code unit, as in Latin-1: 0xE9 is é. Inside that
    // range the table decides: 0x80 is €.
    r.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<Char>(c));
  }
  return r;
}

RawByteString StringToWindows1252(const String& S) {
  RawByteString r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    const Char c = S[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      r.push_back(static_cast<char>(c));
      continue;
    }
    char out = '?';
    // Looks the unit up in the decoding table and turns its index back into a byte: € stands at 0
    // and gives 0x80. The unassigned bytes are listed as themselves, so each single byte survives
    // decoding and encoding. Anything not found stays "?".
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == c) {
        out = static_cast<char>(0x80 + k);
        break;
      }
    // A surrogate pair is one character: one "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) ++i;
    r.push_back(out);
  }
  return r;
}

String BytesToStringAuto(std::string_view Bytes) {
  size_t len;
  // A byte order mark settles the encoding without a look at the content, and it is cut off before
  // decoding.
  switch (DetectBOM(Bytes, &len)) {
    case bomUTF8: return UTF8ToUTF16(Bytes.substr(len));
    case bomUTF16LE: return UTF16BytesToString(Bytes.substr(len), false);
    case bomUTF16BE: return UTF16BytesToString(Bytes.substr(len), true);
    case bomNone: break;
  }
  // Accented Windows-1252 text is seldom valid UTF-8, so a failed check points to the older
  // encoding. Pure ASCII reads the same either way.
  return IsValidUTF8(Bytes) ? UTF8ToUTF16(Bytes) : Windows1252ToString(Bytes);
}

String BytesToStringAuto(const TBytes& Bytes) {
  return BytesToStringAuto(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

namespace {
// strerror_r comes in a GNU (char*) and an XSI (int) flavour.
[[maybe_unused]] const char* StrErrorResult(const char* R, const char*) { return R; }
[[maybe_unused]] const char* StrErrorResult(int R, const char* Buf) { return R == 0 ? Buf : "Unknown error"; }
}  // namespace

String SysErrorMessage(int32_t ErrorCode) {
  char buf[256] = {0};
  // The overloads pick the right reading of strerror_r from its return type. The GNU form may
  // return a text of its own and leave buf empty, so the returned pointer has to be used and not
  // buf.
  return UTF8ToUTF16(StrErrorResult(strerror_r(ErrorCode, buf, sizeof buf), buf));
}

int32_t GetLastOSError() { return errno; }

// errno is read here at once, because building the message may change it. For the same reason the
// call should follow directly on the failed one.
void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int32_t ErrorCode) { RaiseLastOSError(ErrorCode, String()); }

void RaiseLastOSError(int32_t ErrorCode, const String& AdditionalInfo) {
  // Code 0 raises as well, with a general text, so no path returns to the caller. AdditionalInfo
  // is appended as it is and must bring its own blank or line break.
  if (ErrorCode != 0)
    throw EOSError(
        u"System Error.  Code: " + IntToStr(ErrorCode) + u".\r\n" + SysErrorMessage(ErrorCode) + AdditionalInfo,
        ErrorCode);
  throw EOSError(u"A call to an OS function failed" + AdditionalInfo, 0);
}

// Does not end the process: it throws, so the stack unwinds as far as a handler for EAbort.
void Abort() { throw EAbort(u"Operation aborted"); }
