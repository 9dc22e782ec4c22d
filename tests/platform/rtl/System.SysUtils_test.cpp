/*
 * Pins down the exact results of the string, number, formatting, locale, encoding and error
 * routines, down to rounding, letter case, padding and message text. Most tests walk a local table
 * of inputs and expected outputs and print the failing input, so a new rule usually means a new
 * row. Results that depend on separators receive their settings explicitly through Inv() or
 * Comma(), which keeps them apart from the locale of the machine. Failure paths go through
 * MessageOf, which yields the message of the expected exception type for comparison. The locale
 * test changes LC_ALL and the error test sets errno, so both touch state of the whole process.
 */
#include "System.SysUtils.h"

#include <gtest/gtest.h>

#include "System.Variants.h"
#include "TestExceptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Turns UTF-16 text into UTF-8 so that it can be streamed into a failure message.
std::string U8(const String& S) { return UTF16ToUTF8(S); }

// Hands out one shared constant object, built on the first call. A test that needs other values
// must take its own copy, as Comma() does.
const TFormatSettings& Inv() {
  static const TFormatSettings fs = TFormatSettings::Invariant();
  return fs;
}

// Swaps the two separators, so 1234.5 prints as 1.234,50. It returns by value, which lets a caller
// go on changing currency fields without affecting other tests.
TFormatSettings Comma() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  return fs;
}

using lmrtest::MessageOf;

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

TEST(SysUtilsStrings, CopyPosAndDelimitersAreOneBased) {
  // The arguments are a start position counted from 1 and a length. A start of 0 is treated as 1,
  // a length past the end is cut to what is left, and a start behind the text or a negative length
  // gives an empty string.
  EXPECT_EQ(Copy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(Copy(u"abcdef", 0, 2), u"ab");
  EXPECT_EQ(Copy(u"abcdef", 5, 100), u"ef");
  EXPECT_EQ(Copy(u"abcdef", 7, 1), u"");
  EXPECT_EQ(Copy(u"abcdef", 2, -1), u"");
  EXPECT_EQ(Copy(u"abcdef", 3), u"cdef");

  // In "abcdcd" the matches begin at 3 and 5. A search from 4 therefore finds 5, and one from 6
  // finds nothing. 0 means not found, and it is also the answer for an empty search text and for a
  // start position of 0.
  EXPECT_EQ(Pos(u"cd", u"abcdcd"), 3);
  EXPECT_EQ(Pos(u"cd", u"abcdcd", 4), 5);
  EXPECT_EQ(PosEx(u"cd", u"abcdcd", 6), 0);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"a", u"abc", 0), 0);
  EXPECT_EQ(Pos(u"x", u""), 0);

  EXPECT_EQ(LastDelimiter(u"\\/.", u"C:\\dir/file.txt"), 12);
  EXPECT_EQ(LastDelimiter(u".", u"noext"), 0);
  // The index is 1-based here too: position 2 of "a;b" is the semicolon. Positions 0 and 4 lie
  // outside the text and give false instead of reading beyond it.
  EXPECT_TRUE(IsDelimiter(u",;", u"a;b", 2));
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 3));
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 0));
  EXPECT_FALSE(IsDelimiter(u",;", u"a;b", 4));
}

TEST(SysUtilsStrings, TrimRemovesControlCharactersAndSpacesOnly) {
  // Characters up to and including the space (0x20) are stripped. The delete character 0x7F and
  // the no-break space U+00A0 lie above that limit, so they stay and also shield the space between
  // "y" and 0x7F.
  const String s = u"\t\r\n \x01\x1F x y \x7F\u00A0 \x00";
  EXPECT_EQ(Trim(s), String(u"x y \x7F\u00A0"));
  // The explicit length of 7 keeps the trailing space in the expected text and leaves out the
  // final zero character of the literal.
  EXPECT_EQ(TrimLeft(s), String(u"x y \x7F\u00A0 \x00", 7));
  EXPECT_EQ(TrimRight(u"  a  "), u"  a");
  EXPECT_EQ(Trim(u" \t "), u"");
}

TEST(SysUtilsStrings, OrdinalComparisonsFoldAsciiOnly) {
  // The accented letter passes through unchanged in both directions, because only a to z and A to
  // Z are mapped.
  EXPECT_EQ(UpperCase(u"abc\u00e9z"), u"ABC\u00e9Z");
  EXPECT_EQ(LowerCase(u"ABC\u00c9Z"), u"abc\u00c9z");
  EXPECT_EQ(CompareStr(u"a", u"b"), -1);
  EXPECT_EQ(CompareStr(u"ab", u"a"), 1);
  // Code units decide, not the alphabet: "B" is 0x42 and "a" is 0x61, so the capital sorts first.
  EXPECT_LT(CompareStr(u"B", u"a"), 0);
  EXPECT_EQ(CompareText(u"ABC", u"abc"), 0);
  // Delphi folds to upper case: "_" (0x5F) sorts after letters.
  EXPECT_GT(CompareText(u"_", u"a"), 0);
  EXPECT_TRUE(SameText(u"Psalm", u"PSALM"));
  EXPECT_FALSE(SameText(u"\u00e9", u"\u00c9"));
  EXPECT_FALSE(SameStr(u"a", u"A"));
}

TEST(SysUtilsStrings, AnsiRoutinesUseIcu) {
  EXPECT_EQ(AnsiUpperCase(u"\u00e9cole stra\u00dfe"), u"\u00c9COLE STRA\u00dfE");  // 1:1, keeps length
  EXPECT_EQ(AnsiLowerCase(u"\u00c0\u00c9\u00ce"), u"\u00e0\u00e9\u00ee");
  EXPECT_EQ(AnsiCompareText(u"\u00c9COLE", u"\u00e9cole"), 0);
  EXPECT_TRUE(AnsiSameText(u"\u00c4pfel", u"\u00e4PFEL"));
  EXPECT_FALSE(AnsiSameText(u"apfel", u"\u00e4pfel"));
  EXPECT_LT(AnsiCompareStr(u"a", u"A"), 0);  // lower case first, as Windows sorts
  EXPECT_LT(AnsiCompareStr(u"A", u"b"), 0);

  std::vector<String> words{u"zebra", u"\u00c4pfel", u"b", u"apfel", u"\u00c1vila", u"e", u"\u00e9t\u00e9", u"f"};
  std::sort(words.begin(), words.end(), [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
  const std::vector<String> expect{u"apfel", u"\u00c4pfel",    u"\u00c1vila", u"b",
                                   u"e",     u"\u00e9t\u00e9", u"f",          u"zebra"};
  EXPECT_EQ(words, expect);
}

TEST(SysUtilsStrings, StringReplaceAndPrefixTests) {
  // Without rfReplaceAll only the first match is replaced.
  EXPECT_EQ(StringReplace(u"a-b-c", u"-", u"+", {}), u"a+b-c");
  // The replacement contains the search text. Scanning has to continue behind the inserted text,
  // or "--" would be matched again without end.
  EXPECT_EQ(StringReplace(u"a-b-c", u"-", u"--", {rfReplaceAll}), u"a--b--c");
  EXPECT_EQ(StringReplace(u"One one ONE", u"one", u"1", {rfReplaceAll, rfIgnoreCase}), u"1 1 1");
  EXPECT_EQ(StringReplace(u"\u00c9t\u00e9", u"\u00e9", u"e", {rfReplaceAll, rfIgnoreCase}), u"ete");
  // An empty search text matches nowhere, so the input comes back as it was.
  EXPECT_EQ(StringReplace(u"abc", u"", u"x", {rfReplaceAll}), u"abc");

  EXPECT_TRUE(StartsText(u"PS", u"psalm"));
  EXPECT_TRUE(EndsText(u"ALM", u"psalm"));
  EXPECT_TRUE(ContainsText(u"Gro\u00dfe Psalmen", u"PSALM"));
  EXPECT_TRUE(StartsText(u"", u"x"));
  EXPECT_FALSE(StartsText(u"psalms", u"psalm"));
  EXPECT_TRUE(StartsStr(u"ps", u"psalm"));
  EXPECT_FALSE(StartsStr(u"PS", u"psalm"));
  EXPECT_TRUE(EndsStr(u"lm", u"psalm"));
  EXPECT_FALSE(EndsStr(u"xpsalm", u"psalm"));
  EXPECT_TRUE(ContainsStr(u"psalm", u"sal"));
  EXPECT_FALSE(ContainsStr(u"psalm", u"SAL"));
}

TEST(SysUtilsStrings, QuotingAndLineBreaks) {
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  EXPECT_EQ(QuotedStr(u""), u"''");
  // Inner quotes are doubled and the whole is enclosed. The result ends in three quotes: two for
  // the one after "hi" and one that closes the text.
  EXPECT_EQ(AnsiQuotedStr(u"say \"hi\"", u'"'), u"\"say \"\"hi\"\"\"");
  struct Case {
    String In, Out;
  };
  const Case cases[] = {
      {u"'it''s'", u"it's"},
      {u"'ab'cd", u"ab"},  // the quoted part only
      {u"''", u""},
      {u"abc", u"abc"},    // not quoted: unchanged
      {u"'abc", u"'abc"},  // not closed: unchanged
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiDequotedStr(c.In, u'\''), c.Out) << U8(c.In);

  EXPECT_EQ(StringOfChar(u'*', 3), u"***");
  EXPECT_EQ(StringOfChar(u'*', -1), u"");
  // Only the order \\r\\n counts as a single break. In "d\\n\\re" the two characters stand the
  // other way round, so they become two breaks with an empty line between them.
  EXPECT_EQ(AdjustLineBreaks(u"a\nb\r\nc\rd\n\re"), u"a\r\nb\r\nc\r\nd\r\n\r\ne");
  EXPECT_EQ(AdjustLineBreaks(u"a\r\nb\rc", tlbsLF), u"a\nb\nc");
}

// ---------------------------------------------------------------------------
// Integers and booleans
// ---------------------------------------------------------------------------

TEST(SysUtilsIntegers, ToText) {
  EXPECT_EQ(IntToStr(-42), u"-42");
  EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::min()), u"-2147483648");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(IntToStr(std::numeric_limits<uint64_t>::max()), u"18446744073709551615");
  EXPECT_EQ(IntToStr(size_t{7}), u"7");
  EXPECT_EQ(UIntToStr(4294967295u), u"4294967295");
  EXPECT_EQ(IntToHex(255, 4), u"00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), u"ABCDEF");
  // The digit count is a minimum, never a limit. The width of a negative number comes from its
  // type: -1 gives 8 digits as a 32-bit value and 16 as a 64-bit value, although 2 are asked for.
  EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 2), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(uint64_t{0x1234}, 16), u"0000000000001234");
  EXPECT_EQ(IntToHex(0, 0), u"0");
}

TEST(SysUtilsIntegers, FromTextAcceptsDelphisForms) {
  struct Case {
    String In;
    bool Ok;
    int32_t Value;
  };
  // Leading blanks are skipped but trailing ones are refused. Hexadecimal input may fill all 32
  // bits and is taken as a bit pattern, so $FFFFFFFF is -1 and $100000000 no longer fits. Decimal
  // input must stay within the signed range. A lone sign or prefix without digits fails.
  const Case cases[] = {
      {u"42", true, 42},          {u"+7", true, 7},
      {u"-12", true, -12},        {u" 12", true, 12},
      {u"\t12", true, 12},        {u"12 ", false, 0},
      {u"$1F", true, 31},         {u"0x1f", true, 31},
      {u"0X1F", true, 31},        {u"x1F", true, 31},
      {u"-0x10", true, -16},      {u"-$10", true, -16},
      {u"$FFFFFFFF", true, -1},   {u"$100000000", false, 0},
      {u"1F", false, 0},          {u"2147483647", true, 2147483647},
      {u"2147483648", false, 0},  {u"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {u"-2147483649", false, 0}, {u"", false, 0},
      {u"-", false, 0},           {u"$", false, 0},
      {u"1.0", false, 0},         {u"1 2", false, 0},
  };
  for (const auto& c : cases) {
    // The start value occurs nowhere in the table, so a call that reports success without storing
    // a number is noticed.
    int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.In, v), c.Ok) << U8(c.In);
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << U8(c.In);
    }
    // No row has -999 as its value, which keeps the default distinguishable from a parsed number.
    EXPECT_EQ(StrToIntDef(c.In, -999), c.Ok ? c.Value : -999) << U8(c.In);
  }
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt(u"12 "); }), u"'12 ' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt64(u"abc"); }), u"'abc' is not a valid integer value");

  EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
  // One more than the largest int64_t does not wrap around to a negative number; the default is
  // returned. The same text limits hold for the unsigned form at 2 to the power of 64.
  EXPECT_EQ(StrToInt64Def(u"9223372036854775808", 1), 1);
  // Sixteen hexadecimal digits fill the 64 bits and are read as a bit pattern, which makes this
  // -1.
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"0x7fffffffffffffff"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToUInt64(u"18446744073709551615"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(StrToUInt64Def(u"18446744073709551616", 3), 3u);
  // A minus sign is refused for the unsigned type rather than converted modulo 2 to the power of
  // 64.
  EXPECT_EQ(StrToUInt64Def(u"-1", 3), 3u);
  EXPECT_EQ(StrToUInt(u"4294967295"), 4294967295u);
}

TEST(SysUtilsIntegers, Booleans) {
  struct Case {
    String In;
    bool Ok;
    bool Value;
  };
  // Text counts as a boolean if it is one of the two words in any letter case, or a number, where
  // anything but 0 is true. Blanks on both sides of a number are allowed here, unlike in StrToInt,
  // which rejects a trailing one.
  const Case cases[] = {
      {u"True", true, true},  {u"true", true, true}, {u"FALSE", true, false},  {u"0", true, false},
      {u"1", true, true},     {u"-1", true, true},   {u"25", true, true},      {u" 0 ", true, false},
      {u"yes", false, false}, {u"", false, false},   {u"Truex", false, false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected value exposes a success that never writes its
    // result.
    bool v = !c.Value;
    EXPECT_EQ(TryStrToBool(c.In, v), c.Ok) << U8(c.In);
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << U8(c.In);
    }
  }
  EXPECT_TRUE(StrToBoolDef(u"nope", true));
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToBool(u"yes"); }), u"'yes' is not a valid boolean value");
  // The short form writes true as -1, not 1; StrToBool-style parsing accepts both. The words need
  // the second argument.
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false), u"0");
  EXPECT_EQ(BoolToStr(true, true), u"True");
  EXPECT_EQ(BoolToStr(false, true), u"False");
}

// ---------------------------------------------------------------------------
// Floating point
// ---------------------------------------------------------------------------

TEST(SysUtilsFloat, FloatToStrIsDelphisGeneralForm) {
  struct Case {
    double In;
    String Out;
  };
  // Values are rounded to 15 significant digits, so 0.1 + 0.2 shows as 0.3. Plain notation holds
  // while the integer part has at most 15 digits: 123456789012345 is written out and 1e15, with 16
  // digits, becomes 1E15. On the small side 0.0001 is still plain and 0.00001 turns into 1E-5.
  // Negative zero loses its sign.
  const Case cases[] = {
      {0.0, u"0"},
      {-0.0, u"0"},
      {0.5, u"0.5"},
      {-1.5, u"-1.5"},
      {100.0, u"100"},
      {0.1 + 0.2, u"0.3"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-5"},
      {1.5e-5, u"1.5E-5"},
      {1e20, u"1E20"},
      {1.5e20, u"1.5E20"},
      {1e15, u"1E15"},
      {123456789012345.0, u"123456789012345"},
      {123456789012345678.0, u"1.23456789012346E17"},
      {9.9999999999999999e22, u"1E23"},
      {-1e-100, u"-1E-100"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.In, Inv()), c.Out) << c.In;
  EXPECT_EQ(FloatToStr(-1.25, Comma()), u"-1,25");
}

TEST(SysUtilsFloat, FloatToStrF) {
  struct Case {
    double In;
    TFloatFormat F;
    int P, D;
    String Out;
  };
  // P is the number of significant digits, while the meaning of D follows the format. For fixed,
  // number and currency it counts decimals. For exponent and general it is the least number of
  // exponent digits, so 1234567 with P 4 gives 1.235E6 for D 0 and 1.235E06 for D 2. A negative
  // value that rounds to zero is printed without a sign.
  const Case cases[] = {
      {1234.5678, ffFixed, 15, 2, u"1234.57"},
      {0.125, ffFixed, 15, 2, u"0.13"},  // ties round away from zero
      {-0.125, ffFixed, 15, 2, u"-0.13"},
      {-0.001, ffFixed, 15, 2, u"0.00"},
      {0.5, ffFixed, 15, 0, u"1"},
      {1234.5678, ffNumber, 15, 2, u"1,234.57"},
      {-1234567.0, ffNumber, 15, 0, u"-1,234,567"},
      {1234.5678, ffExponent, 4, 2, u"1.235E+03"},
      {0.0, ffExponent, 15, 3, u"0.00000000000000E+000"},
      {-1.5e-10, ffExponent, 3, 1, u"-1.50E-10"},
      {1234.5678, ffGeneral, 6, 0, u"1234.57"},
      {1234567.0, ffGeneral, 4, 0, u"1.235E6"},
      {1234567.0, ffGeneral, 4, 2, u"1.235E06"},
      {1234.5, ffCurrency, 15, 2, u"\u00A41,234.50"},
      {-1234.5, ffCurrency, 15, 2, u"(\u00A41,234.50)"},
      {1e20, ffFixed, 15, 2, u"1E20"},  // more integer digits than the precision
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStrF(c.In, c.F, c.P, c.D, Inv()), c.Out) << c.In << " " << int(c.F);

  TFormatSettings de = Comma();
  // The two format numbers choose where sign, symbol and blank go: 3 puts the symbol behind the
  // amount after a space, and 8 does the same with a leading minus in place of parentheses.
  de.CurrencyString = String(1, u'\u20AC');
  de.CurrencyFormat = 3;
  de.NegCurrFormat = 8;
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, de), u"1.234,50 \u20AC");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), u"-1.234,50 \u20AC");
}

TEST(SysUtilsFloat, FormatFloatPatterns) {
  struct Case {
    String Pattern;
    double In;
    String Out;
  };
  // "0" forces a digit and "#" shows one only if it is significant, so "#.##" turns 0.5 into ".5"
  // and 0 into nothing. Semicolons separate the sections for positive, negative and zero values,
  // and the section is settled after rounding: 0.2 under "0;(0);zero" prints "zero". Rounding
  // works on the exact value of the double, hence 12345 is a true tie at 1.2345 and goes up to
  // 1.235, while 0.00012345 lies just below its tie.
  const Case cases[] = {
      {u"#.##", 1234.567, u"1234.57"},
      {u"#.##", 0.5, u".5"},
      {u"#.##", 1.0, u"1"},
      {u"#.##", 0.0, u""},
      {u"0.00", 0.5, u"0.50"},
      {u"0.00", -0.001, u"0.00"},
      {u"0.0", 0.05, u"0.1"},
      {u"0", 2.5, u"3"},
      {u"0", -2.5, u"-3"},
      {u"0000", 12.0, u"0012"},
      {u"00-00", 1234.0, u"12-34"},
      {u"#", 12345.0, u"12345"},
      {u"#,##0", 1234567.0, u"1,234,567"},
      {u"#,##0.0", 1234567.89, u"1,234,567.9"},
      {u"#,##0.0", 0.0, u"0.0"},
      {u"#,##0.00", -1234.5, u"-1,234.50"},
      {u"#,##0", 999.0, u"999"},
      {u"0.###E+00", 12345.0, u"1.235E+04"},
      {u"0.###E+00", 0.00012346, u"1.235E-04"},
      {u"0.###E+00", 0.00012345, u"1.234E-04"},  // the double is 0.000123449999...
      {u"0.###E-00", 12345.0, u"1.235E04"},
      {u"0.00E+0", 1.0, u"1.00E+0"},
      {u"0;(0);zero", -5.0, u"(5)"},
      {u"0;(0);zero", 0.0, u"zero"},
      {u"0;(0);zero", 0.2, u"zero"},  // rounds to zero
      {u"0;;zero", -5.0, u"-5"},      // empty negative section: the first with "-"
      {u"0.00;(0.00)", -1.5, u"(1.50)"},
      {u"0;(0)", -0.2, u"0"},  // rounds to zero: no negative section
      {u"\"Total: \"0", 5.0, u"Total: 5"},
      {u"0 'kg'", 5.0, u"5 kg"},
      {u"0\";\"0", 1.0, u"0;1"},  // quoted ";" does not split sections
      {u"", 1.5, u"1.5"},
      {u"0", 1e17, u"100000000000000000"},
      {u"#,##0", 1e20, u"1E20"},  // beyond 18 integer digits: the general form
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.Pattern, c.In, Inv()), c.Out) << U8(c.Pattern) << " " << c.In;
  EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, Comma()), u"1.234,50");
  // Infinity has no digits to lay out, so the pattern is ignored.
  EXPECT_EQ(FormatFloat(u"0.00", std::numeric_limits<double>::infinity(), Inv()), u"INF");
}

TEST(SysUtilsFloat, TextToFloatHonoursTheDecimalSeparator) {
  struct Case {
    String In;
    bool Ok;
    double Value;
  };
  // Blanks around the number are allowed, and either side of the decimal point may be left empty,
  // but not both. Thousand separators are refused on input, so "1,000.5" fails. Overflow is an
  // error, whereas an underflow such as 1e-999 gives 0.
  const Case point[] = {
      {u"1.5", true, 1.5}, {u" 2.5e3 ", true, 2500}, {u"-.5", true, -0.5}, {u"+3.", true, 3},    {u"1E-2", true, 0.01},
      {u"1,5", false, 0},  {u"1e", false, 0},        {u"abc", false, 0},   {u"", false, 0},      {u".", false, 0},
      {u"1.5x", false, 0}, {u"1,000.5", false, 0},   {u"1e999", false, 0}, {u"1e-999", true, 0}, {u"+1e+2", true, 100},
  };
  for (const auto& c : point) {
    // No row expects -7, so a result that was never stored cannot pass as a correct one.
    double v = -7;
    EXPECT_EQ(TryStrToFloat(c.In, v, Inv()), c.Ok) << U8(c.In);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v, c.Value) << U8(c.In);
    }
  }
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(u"1,5", v, Comma()));
  EXPECT_DOUBLE_EQ(v, 1.5);
  // The point is the thousand separator in these settings, yet it is refused instead of being
  // skipped. Otherwise "1.5" would be read as 15.
  EXPECT_FALSE(TryStrToFloat(u"1.5", v, Comma()));
  EXPECT_TRUE(TryStrToFloat(u"-INF", v, Inv()));
  EXPECT_TRUE(std::isinf(v) && v < 0);
  EXPECT_TRUE(TryStrToFloat(u"nan", v, Inv()));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(StrToFloatDef(u"x", 2.5, Inv()), 2.5);
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToFloat(u"1,5", Inv()); }), u"'1,5' is not a valid floating point value");
}

TEST(SysUtilsFloat, CurrencyIsExactDecimal) {
  // The scaled integer counts ten-thousandths, so 15000 stands for 1.5 and -1 for -0.0001. The
  // largest int64_t keeps all 19 digits, which a conversion through double could not preserve.
  EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), Inv()), u"1.5");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-1), Inv()), u"-0.0001");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(std::numeric_limits<int64_t>::max()), Inv()), u"922337203685477.5807");
  // 1.00005 is 10000.5 ten-thousandths.
  EXPECT_EQ(StrToCurr(u"1.00005", Inv()).Scaled, 10001);  // ties away from zero
  EXPECT_EQ(StrToCurr(u"-2.5e-3", Inv()).Scaled, -25);
  EXPECT_EQ(StrToCurr(u"922337203685477.5807", Inv()).Scaled, std::numeric_limits<int64_t>::max());
  Currency c;
  // This is one ten-thousandth above the largest amount. It must be reported as a failure and not
  // wrap into a negative amount.
  EXPECT_FALSE(TryStrToCurr(u"922337203685477.5808", c, Inv()));
  EXPECT_FALSE(TryStrToCurr(u"INF", c, Inv()));
  // A currency argument of Format is rounded from its exact decimal value.
  EXPECT_EQ(Format(u"%.2f", {Currency::FromScaled(10050)}, Inv()), u"1.01");
}

// ---------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------

TEST(SysUtilsFormat, DelphiSpecifiers) {
  const String a = u"a", b = u"b", ab = u"ab";
  const std::string narrow = "std";  // TVarRec keeps a pointer: the string must outlive the table
  struct Case {
    String Fmt;
    std::vector<TVarRec> Args;
    String Out;
  };
  // A star takes its number from the argument list ahead of the value: "%*d|%-*d|" with 5, 42, 4,
  // 7 uses 5 and 4 as widths. An explicit index also moves the position for what follows, so "%1:s
  // %s" prints the second and then the third argument. Precision means the least number of digits
  // for integers, the decimals for f, n and m, the significant digits for e and g, and the
  // greatest length for s. Narrow strings are decoded as UTF-8.
  const Case cases[] = {
      {u"%d", {42}, u"42"},
      {u"%4.4d", {5}, u"0005"},
      {u"%4.4d", {-5}, u"-0005"},
      {u"%.3d", {7}, u"007"},
      {u"%5d|%-5d|", {42, 42}, u"   42|42   |"},
      {u"%d", {int64_t{-9000000000}}, u"-9000000000"},
      {u"%d", {std::numeric_limits<uint64_t>::max()}, u"18446744073709551615"},
      {u"%u", {-1}, u"4294967295"},
      {u"%x", {255}, u"FF"},
      {u"%x", {-1}, u"FFFFFFFF"},
      {u"%X", {int64_t{-1}}, u"FFFFFFFFFFFFFFFF"},
      {u"%.4x", {255}, u"00FF"},
      {u"%.16x", {int64_t{0x1234ABCD5678}}, u"00001234ABCD5678"},
      {u"%g", {0.5}, u"0.5"},
      {u"%g", {1e20}, u"1E20"},
      {u"%g", {1e-5}, u"1E-5"},
      {u"%g", {123456789012345678.0}, u"1.23456789012346E17"},
      {u"%g", {0.1 + 0.2}, u"0.3"},
      {u"%.3g", {3.14159}, u"3.14"},
      {u"%8.3f", {3.14159}, u"   3.142"},
      {u"%f", {2.0}, u"2.00"},
      {u"%.0f", {2.5}, u"3"},
      {u"%.2f", {0.125}, u"0.13"},
      {u"%e", {1234.5}, u"1.23450000000000E+003"},
      {u"%.3e", {-0.00012345}, u"-1.23E-004"},
      {u"%n", {1234567.891}, u"1,234,567.89"},
      {u"%.0n", {1234567.891}, u"1,234,568"},
      {u"%m", {-12.5}, u"(\u00A412.50)"},
      {u"%s|%5s|%-5s|", {a, ab, ab}, u"a|   ab|ab   |"},
      {u"%.2s", {u"abcdef"}, u"ab"},
      {u"%s %s %s %s", {"utf-8 \xC3\xA9", narrow, 'c', u'\u00e9'}, u"utf-8 \u00e9 std c \u00e9"},
      {u"%1:s %0:s", {a, b}, u"b a"},
      {u"%1:s %s", {a, b, u"c"}, u"b c"},
      {u"%*d|%-*d|", {5, 42, 4, 7}, u"   42|7   |"},
      {u"%.*f", {1, 2.25}, u"2.3"},
      {u"100%% %d%%", {5}, u"100% 5%"},
      {u"%p", {static_cast<const void*>(nullptr)}, u"0000000000000000"},
      {u"no args", {}, u"no args"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.Fmt, c.Args, Inv()), c.Out) << U8(c.Fmt);
  EXPECT_EQ(Format(u"%.2f|%n", {1234.5, 1234.5}, Comma()), u"1234,50|1.234,50");
  String r;
  FmtStr(r, u"<%s>", {u"x"}, Inv());
  EXPECT_EQ(r, u"<x>");
}

// The forms of the specifier around the type letter: index, "-", width, precision, "*" in
// place of a number, upper-case letters, and every argument kind each letter takes.
TEST(SysUtilsFormat, SpecifierPartsAndArgumentKinds) {
  const String a = u"a", b = u"b";
  const char16_t* nullWide = nullptr;
  const char* nullNarrow = nullptr;
  // An arbitrary non-null address that is only printed and never followed.
  const void* one = reinterpret_cast<const void*>(uintptr_t{0x1F});
  struct Case {
    String Fmt;
    std::vector<TVarRec> Args;
    String Out;
  };
  // In "%*.*f|" the arguments 6 and 2 become width and precision: 3.14 has four characters and
  // gets two blanks in front. A point without a number, and a negative star precision for s, both
  // mean zero, which empties a string but still prints the integer 0 as one digit.
  const Case cases[] = {
      // index, then "-" and width apply to the indexed argument; the index moves the list on
      {u"%1:-3s|%0:3s|%s", {a, b}, u"b  |  a|b"},
      {u"%0:s%0:s", {a}, u"aa"},
      // "*" for width and precision, a negative "*" width left-justifies
      {u"%*d|", {-4, 7}, u"7   |"},
      {u"%-*d|", {-4, 7}, u"7   |"},
      {u"%*.*f|", {int64_t{6}, 2, 3.14159}, u"  3.14|"},
      {u"%.*s", {-1, u"abc"}, u""},
      {u"%.s|%.d", {u"abc", 0}, u"|0"},
      // precision larger than the text leaves it; width never truncates
      {u"%.9s|%1s", {a, u"abc"}, u"a|abc"},
      // upper-case type letters are the same specifiers
      {u"%D|%S|%X|%F|%U", {-3, a, 255, 1.5, 3}, u"-3|a|FF|1.50|3"},
      // integer kinds by letter
      {u"%u", {int64_t{-1}}, u"18446744073709551615"},
      {u"%x|%u",
       {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()},
       u"FFFFFFFFFFFFFFFF|18446744073709551615"},
      {u"%d", {std::numeric_limits<int32_t>::min()}, u"-2147483648"},
      {u"%d", {std::numeric_limits<int64_t>::min()}, u"-9223372036854775808"},
      {u"%.5d|%3d", {-42, -42}, u"-00042|-42"},
      // floating kinds: precision is capped at 18 digits; %m and %f take a currency
      {u"%.25e", {1.0}, u"1.00000000000000000E+000"},
      {u"%m|%f|%g",
       {Currency::FromScaled(-12345), Currency::FromScaled(15000), Currency::FromScaled(25)},
       u"(\u00A41.23)|1.50|0.0025"},
      {u"%.1n", {-1234.56}, u"-1,234.6"},
      // string kinds: null pointers are empty
      {u"[%s%s]", {nullWide, nullNarrow}, u"[]"},
      // pointers: every pointer kind, as 16 hexadecimal digits
      {u"%p", {one}, u"000000000000001F"},
      {u"%8p", {one}, u"000000000000001F"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.Fmt, c.Args, Inv()), c.Out) << U8(c.Fmt);

  // The type held by the variant sets the number of hexadecimal digits: -5 is stored as int64_t
  // and prints sixteen.
  const Variant big(std::numeric_limits<uint64_t>::max()), neg(int64_t{-5});
  EXPECT_EQ(Format(u"%u|%d|%x", {big, neg, neg}, Inv()), u"18446744073709551615|-5|FFFFFFFFFFFFFFFB");
}

TEST(SysUtilsFormat, MalformedSpecifiersRaise) {
  const String invalid = u"invalid or incompatible with argument";
  // These fail while the specifier itself is read: a colon without an index, a text that ends
  // before the type letter, and a width or precision too large for the number it is stored in.
  const String fmts[] = {u"%:d", u"%5.1", u"%-", u"%3:", u"%99999999999d", u"%.99999999999f", u"%1.5"};
  for (const String& f : fmts)
    EXPECT_EQ(MessageOf<EConvertError>([&] {
                Format(f, {1, 2.0}, Inv());
              }),
              u"Format '" + f + u"' " + invalid)
        << U8(f);
  // "*" takes an integer argument, and a missing one is a missing argument
  EXPECT_EQ(MessageOf<EConvertError>([] { Format(u"%*d", {}, Inv()); }), u"No argument for format '%*d'");
  // An argument exists here but is not an integer, so the message speaks of an incompatible
  // argument instead of a missing one.
  EXPECT_EQ(MessageOf<EConvertError>([] {
              Format(u"%.*f", {1.0, 2.0}, Inv());
            }),
            u"Format '%.*f' invalid or incompatible with argument");
  // text before a failing specifier is not returned in part
  EXPECT_THROW(Format(u"ok %d %s", {1, 2}, Inv()), EConvertError);
}

TEST(SysUtilsFormat, MismatchedArgumentsRaise) {
  const String s = u"x";
  struct Case {
    String Fmt;
    std::vector<TVarRec> Args;
    String Message;
  };
  // Numbers are not converted between kinds: %f refuses the integer 42 just as %d refuses 1.5. The
  // message quotes the whole format text, not only the specifier that failed. An argument of the
  // wrong kind and an argument that is not there have different messages.
  const Case cases[] = {
      {u"%d", {1.5}, u"Format '%d' invalid or incompatible with argument"},
      {u"%s", {42}, u"Format '%s' invalid or incompatible with argument"},
      {u"%f", {42}, u"Format '%f' invalid or incompatible with argument"},
      {u"%x", {s}, u"Format '%x' invalid or incompatible with argument"},
      {u"%z", {1}, u"Format '%z' invalid or incompatible with argument"},
      {u"abc %", {1}, u"Format 'abc %' invalid or incompatible with argument"},
      {u"%*d", {s, 1}, u"Format '%*d' invalid or incompatible with argument"},
      {u"%d %d", {1}, u"No argument for format '%d %d'"},
      {u"%2:d", {1}, u"No argument for format '%2:d'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf<EConvertError>([&] { Format(c.Fmt, c.Args, Inv()); }), c.Message) << U8(c.Fmt);
}

TEST(SysUtilsFormat, VariantArgumentsConvertBySpecifier) {
  const Variant i(int32_t{42}), d(2.5), text(String(u"17")), word(String(u"abc"));
  const Variant cur(Currency::FromScaled(10050)), null = Null();
  // With a variant the specifier decides the target type, so one integer prints as 42, 2A or text.
  EXPECT_EQ(Format(u"%d|%x|%s|%.1f", {i, i, i, d}, Inv()), u"42|2A|42|2.5");
  // The text "17" is parsed as a number for %d, and the currency 1.0050 keeps its exact decimal
  // value and rounds to 1.01.
  EXPECT_EQ(Format(u"%d|%s|%.2f", {text, word, cur}, Inv()), u"17|abc|1.01");
  EXPECT_EQ(Format(u"[%s]", {null}, Inv()), u"[]");
  // The specifier is valid, but the text is not a number. The failure comes from the variant
  // conversion and therefore has another exception type than a format error.
  EXPECT_THROW(Format(u"%d", {word}, Inv()), EVariantTypeCastError);
  EXPECT_THROW(Format(u"%p", {i}, Inv()), EConvertError);
}

// ---------------------------------------------------------------------------
// Format settings
// ---------------------------------------------------------------------------

TEST(SysUtilsFormatSettings, InvariantAndNamedLocales) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  EXPECT_EQ(inv.DecimalSeparator, u'.');
  EXPECT_EQ(inv.ThousandSeparator, u',');
  // Month names start at index 0 with January and day names at index 0 with Sunday, so Monday is 1
  // and December 11 in the checks below.
  EXPECT_EQ(inv.LongMonthNames[0], u"January");
  EXPECT_EQ(inv.ShortDayNames[0], u"Sun");

  // Whether or not glibc has these locales installed, the values agree.
  const TFormatSettings de = TFormatSettings::Create(u"de-DE");
  EXPECT_EQ(de.DecimalSeparator, u',');
  EXPECT_EQ(de.ThousandSeparator, u'.');
  EXPECT_EQ(de.ListSeparator, u';');
  EXPECT_EQ(de.DateSeparator, u'.');
  EXPECT_EQ(de.TimeSeparator, u':');
  EXPECT_EQ(de.CurrencyString, u"\u20AC");
  EXPECT_EQ(de.CurrencyFormat, 3);
  EXPECT_EQ(de.LongMonthNames[2], u"M\u00e4rz");
  EXPECT_EQ(de.LongDayNames[1], u"Montag");
  EXPECT_EQ(de.ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, de), u"1.234,50");
  // The POSIX spelling with underscore and character set is accepted beside the form with a
  // hyphen.
  EXPECT_EQ(TFormatSettings::Create(u"de_DE.UTF-8").DecimalSeparator, u',');

  const TFormatSettings us = TFormatSettings::Create(u"en-US");
  EXPECT_EQ(us.DecimalSeparator, u'.');
  EXPECT_EQ(us.CurrencyString, u"$");
  EXPECT_EQ(us.CurrencyFormat, 0);
  EXPECT_EQ(us.TimeAMString, u"AM");
  EXPECT_EQ(us.LongMonthNames[11], u"December");

  // An unknown name does not raise; the separators and the date pattern fall back to the invariant
  // ones.
  const TFormatSettings unknown = TFormatSettings::Create(u"qq-ZZ");
  EXPECT_EQ(unknown.DecimalSeparator, u'.');
  EXPECT_EQ(unknown.ShortDateFormat, inv.ShortDateFormat);
  EXPECT_EQ(TFormatSettings::Create(u"C").DecimalSeparator, u'.');
}

TEST(SysUtilsFormatSettings, CreateFollowsTheEnvironmentsLocale) {
  // Puts the variable back at the end of the scope, also when an exception leaves the test. Had
  // keeps an unset variable apart from an empty one, because the first must be removed again and
  // not set to an empty text.
  struct EnvGuard {
    std::string Name, Old;
    bool Had;
    explicit EnvGuard(const char* N) : Name(N), Had(std::getenv(N) != nullptr) {
      // The value is copied at once, as a later setenv may invalidate the pointer that getenv
      // returned. The check comes first because a std::string must not be built from a null
      // pointer.
      if (Had) Old = std::getenv(N);
    }
    ~EnvGuard() {
      if (Had)
        setenv(Name.c_str(), Old.c_str(), 1);
      else
        unsetenv(Name.c_str());
    }
  } guard("LC_ALL");
  // LC_ALL overrides the other locale variables, so whatever LANG or LC_NUMERIC holds on the
  // machine has no influence.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const TFormatSettings de = TFormatSettings::Create();
  EXPECT_EQ(de.DecimalSeparator, u',');
  EXPECT_EQ(de.LongDayNames[0], u"Sonntag");
  // A second change within the same process must show up in the next Create(), so the settings may
  // not be cached from the first call.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(TFormatSettings::Create().DecimalSeparator, u'.');
  EXPECT_EQ(TFormatSettings::Create().ShortDateFormat, TFormatSettings::Invariant().ShortDateFormat);
}

// ---------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------

TEST(SysUtilsEncodings, BomDetectionAndWindows1252Fallback) {
  // Starts with a value that no mark has as its length, which proves that the length is written.
  size_t len = 99;
  EXPECT_EQ(DetectBOM(std::string_view("\xEF\xBB\xBFx"), &len), bomUTF8);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(DetectBOM(std::string_view("\xFF\xFE"), &len), bomUTF16LE);
  EXPECT_EQ(DetectBOM(TBytes{0xFE, 0xFF, 0, 0x41}, &len), bomUTF16BE);
  // Two of the three UTF-8 mark bytes are not a mark, and the length has to go back to 0 so that a
  // caller skips nothing.
  EXPECT_EQ(DetectBOM(std::string_view("\xEF\xBB"), &len), bomNone);
  EXPECT_EQ(len, 0u);

  struct Case {
    std::string Bytes;
    String Text;
  };
  // The UTF-16 rows pass a length of 6 because they contain zero bytes, at which a plain literal
  // would end. The first one is split in two, since an "A" directly behind \\xFE would be read as
  // a further hexadecimal digit. Byte 0x81 has no Windows-1252 character of its own and becomes
  // U+0081.
  const Case cases[] = {
      {"caf\xC3\xA9", u"caf\u00e9"},  // valid UTF-8
      {"caf\xE9", u"caf\u00e9"},      // not UTF-8: Windows-1252
      {"\x80 \x93quoted\x94 \x81\x9F", u"\u20AC \u201Cquoted\u201D \u0081\u0178"},
      {"\xEF\xBB\xBF\xC3\xA9", u"\u00e9"},  // UTF-8 BOM dropped
      {std::string("\xFF\xFE"
                   "A\0\xAC\x20",
                   6),
       u"A\u20AC"},                                         // UTF-16 LE
      {std::string("\xFE\xFF\0A\x20\xAC", 6), u"A\u20AC"},  // UTF-16 BE
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToStringAuto(c.Bytes), c.Text) << c.Bytes;
  EXPECT_EQ(BytesToStringAuto(TBytes{0x93, 0x41}), u"\u201CA");

  std::string all;
  // All 256 byte values are included, so two bytes that map to the same character, or one that
  // maps to none, would break the round trip.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(StringToWindows1252(Windows1252ToString(all)), all);  // the table round-trips
  // Characters outside the code page become "?", one for each character: the emoji takes two
  // UTF-16 units but gives a single mark.
  EXPECT_EQ(StringToWindows1252(u"\u20AC\u201Cx\u4e2d\U0001F600"), "\x80\x93x??");
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

TEST(SysUtilsErrors, OsErrorsAndAbort) {
  EXPECT_EQ(SysErrorMessage(ENOENT), u"No such file or directory");
  try {
    RaiseLastOSError(ENOENT);
    // Reached only if nothing was thrown; without it the test would pass silently in that case.
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), u"System Error.  Code: 2.\r\nNo such file or directory");
    EXPECT_EQ(e.ErrorCode, ENOENT);
  }
  // Called without a code, RaiseLastOSError takes errno, so nothing that could change errno may
  // come between this line and the call.
  errno = EACCES;
  EXPECT_EQ(MessageOf<EOSError>([] { RaiseLastOSError(); }), u"System Error.  Code: 13.\r\nPermission denied");
  // Code 0 means that no error is known, which selects a general text without code or system
  // message.
  EXPECT_EQ(MessageOf<EOSError>([] { RaiseLastOSError(0); }), u"A call to an OS function failed");
  EXPECT_EQ(MessageOf<EAbort>([] { Abort(); }), u"Operation aborted");
}

}  // namespace
