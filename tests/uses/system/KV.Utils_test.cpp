/*
 * Exercises number, text, keyboard and value-to-text helpers, largely through tables of inputs and
 * exact results that a loop feeds to one function, with the failing input added to the message.
 * Several tests change state that outlives a single call: the floating-point rounding mode and
 * flags, the keyboard provider, the global format settings and the text used for null. Such a test
 * has to hand the state back, or tests run later in the same process would see it. The
 * natural-order comparison is checked in three ways: by single pairs, through real sorts, and as
 * an ordering law over generated texts.
 */
#include "KV.Utils.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Failure messages are streamed as narrow text, so UTF-16 strings pass through here first.
std::string U8(const String& S) { return UTF16ToUTF8(S); }

// ---------------------------------------------------------------------------
// Ids and base 36
// ---------------------------------------------------------------------------

TEST(KVUtilsIds, GUIDToIdStringLayout) {
  // The id is the GUID text without its braces, behind the prefix "1-". An all-zero GUID gets the
  // same full layout and is not shortened.
  TGUID G = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(GUIDToIdString(G), u"1-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(GUIDToIdString(TGUID{}), u"1-00000000-0000-0000-0000-000000000000");

  for (int n = 0; n < 20; ++n) {
    String Id = NewGUIDString();
    // 38 is the 2-character prefix plus the 36 characters of a GUID without braces. This is an
    // ASSERT because the position checks below make sense only at that length.
    ASSERT_EQ(Id.size(), 38u);
    EXPECT_EQ(Id.substr(0, 2), u"1-");
    for (size_t i = 2; i < Id.size(); ++i) {
      // After the prefix come groups of 8, 4, 4, 4 and 12 hex digits. The first group fills
      // positions 3 to 10, so the dashes stand at 11, 16, 21 and 26.
      size_t Pos = i + 1;  // counted from 1
      if (Pos == 11 || Pos == 16 || Pos == 21 || Pos == 26)
        EXPECT_EQ(Id[i], u'-') << U8(Id);
      else
        EXPECT_TRUE((Id[i] >= u'0' && Id[i] <= u'9') || (Id[i] >= u'A' && Id[i] <= u'F')) << U8(Id);
    }
  }
  EXPECT_NE(NewGUIDString(), NewGUIDString());
}

TEST(KVUtilsIds, IntToBase36) {
  struct Case {
    uint64_t N;
    const char16_t* Expect;
  };
  // Zero gives an empty string, not "0". 36 * 36 - 1 is 1295, or 35 * 36 + 35, hence "ZZ"; the
  // largest 64-bit value needs 13 digits.
  const Case Cases[] = {
      {0, u""}, {1, u"1"}, {35, u"Z"}, {36, u"10"}, {36 * 36 - 1, u"ZZ"}, {UINT64_MAX, u"3W5E11264SGSF"},
  };
  for (const auto& C : Cases) EXPECT_EQ(IntToBase36(C.N), C.Expect) << C.N;
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

TEST(KVUtilsNumbers, RoundToDigitsRoundsHalfAwayFromZeroAndKeepsTheMode) {
  struct Case {
    double X;
    int8_t Digit;
    double Expect;
  };
  // Digit is the power of ten to round to: 1250 at 2 is 12.5 hundreds, which goes away from zero
  // to 13 and gives 1300, while -2 keeps two decimals. For -0.4 a result of minus zero would also
  // pass, since it compares equal to 0.
  const Case Cases[] = {
      {2.5, 0, 3},       {-2.5, 0, -3},     {2.4, 0, 2},       {1250, 2, 1300}, {1249, 2, 1200},
      {-1250, 2, -1300}, {1.234, -2, 1.23}, {1.236, -2, 1.24}, {0, 0, 0},       {-0.4, 0, 0},
  };
  // The expected values are the same under all four modes, so the result must not depend on the
  // mode the caller has set.
  for (int Mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(Mode), 0);
    for (const auto& C : Cases)
      EXPECT_DOUBLE_EQ(RoundToDigits(C.X, C.Digit), C.Expect) << C.X << " at " << int(C.Digit);
    EXPECT_EQ(std::fegetround(), Mode);
  }
  // The loop ends with FE_TOWARDZERO in force, which would otherwise carry over into later tests.
  std::fesetround(FE_TONEAREST);
}

TEST(KVUtilsNumbers, RoundWithModeUsesTheModeAndRestoresTheCallers) {
  struct Case {
    double X;
    TRoundingMode Mode;
    int64_t Expect;
  };
  // rmNearest sends ties to the even neighbour: 2.5 gives 2 but 3.5 gives 4. 1e15 + 0.5 is still
  // exact in a double, so it is a true tie and goes to the even 1000000000000000.
  const Case Cases[] = {
      {2.5, rmNearest, 2},   {3.5, rmNearest, 4},  {2.5, rmUp, 3},     {2.5, rmDown, 2},
      {2.5, rmTruncate, 2},  {-2.5, rmDown, -3},   {-2.5, rmUp, -2},   {-2.5, rmTruncate, -2},
      {-2.5, rmNearest, -2}, {2.0000001, rmUp, 3}, {-0.1, rmDown, -1}, {1e15 + 0.5, rmNearest, 1000000000000000},
  };
  // Two caller modes are tried so that a function which merely left rmNearest behind would fail in
  // the second round.
  for (TRoundingMode Caller : {rmNearest, rmUp}) {
    SetRoundMode(Caller);
    for (const auto& C : Cases) EXPECT_EQ(RoundWithMode(C.X, C.Mode), C.Expect) << C.X << " mode " << int(C.Mode);
    EXPECT_EQ(GetRoundMode(), Caller);
    // An error on the way still gives the caller's mode back.
    EXPECT_THROW(RoundWithMode(1e300, rmDown), EInvalidOp);
    EXPECT_EQ(GetRoundMode(), Caller);
  }
  SetRoundMode(rmNearest);
}

TEST(KVUtilsNumbers, DivideNoExceptNeitherTrapsNorLeavesFlags) {
  // Starts from clean flags, so that what is found below can only come from the divisions in this
  // test.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(DivideNoExcept(7, 2), 3.5);
  EXPECT_EQ(DivideNoExcept(-1, 3), -1.0 / 3.0);
  double PosInf = DivideNoExcept(1, 0), NegInf = DivideNoExcept(-5, 0), Nan = DivideNoExcept(0, 0);
  EXPECT_TRUE(std::isinf(PosInf) && PosInf > 0);
  EXPECT_TRUE(std::isinf(NegInf) && NegInf < 0);
  EXPECT_TRUE(std::isnan(Nan));
  // A nonzero number over zero would normally raise FE_DIVBYZERO and 0/0 FE_INVALID, so both are
  // checked. FE_INEXACT is left out because an ordinary quotient such as -1/3 may raise it.
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
  // A flag the caller already had stays raised.
  std::feraiseexcept(FE_INEXACT);
  // The quotient is dropped on purpose; only the flags after the call matter here.
  DivideNoExcept(1, 0);
  EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(KVUtilsNumbers, SmallArithmetic) {
  EXPECT_EQ(CountBits(0), 0);
  EXPECT_EQ(CountBits(0xFFFFFFFFu), 32);
  EXPECT_EQ(CountBits(0x80000001u), 2);

  // The bounds may come in either order and both belong to the range.
  EXPECT_TRUE(IsBetween(1, 0, 2));
  EXPECT_TRUE(IsBetween(1, 2, 0));
  EXPECT_TRUE(IsBetween(2, 2, 0));
  EXPECT_TRUE(IsBetween(0, 2, 0));
  EXPECT_FALSE(IsBetween(2.5f, 0, 2));
  EXPECT_FALSE(IsBetween(-0.1f, 2, 0));

  uint8_t Buf[8];
  // The 0xAB bytes at both ends act as guards: filling 6 bytes from index 1 must leave bytes 0 and
  // 7 alone. A length of 0 writes nothing.
  std::memset(Buf, 0xAB, sizeof Buf);
  ZeroFill(Buf + 1, 6);
  const uint8_t Expect[8] = {0xAB, 0, 0, 0, 0, 0, 0, 0xAB};
  EXPECT_EQ(std::memcmp(Buf, Expect, 8), 0);
  ZeroFill(Buf, 0);
  EXPECT_EQ(Buf[0], 0xAB);
}

TEST(KVUtilsNumbers, StepToGrid) {
  struct Case {
    int32_t V, Grid, Steps, Expect;
  };
  // A positive value off the grid counts from the line behind it, seen in the direction of travel:
  // 5 with one step up starts at 0 and gives 10, with one step down it starts at 10 and gives 0.
  // Zero steps bring 5 to 0. The negative rows move by whole grid widths from where they are: -5
  // goes to 5 or -15.
  const Case Cases[] = {
      {5, 10, 1, 10},  {5, 10, -1, 0},    {5, 10, 2, 20},  {10, 10, 1, 20}, {-5, 10, 1, 5},
      {10, 10, -1, 0}, {-5, 10, -1, -15}, {15, 10, -2, 0}, {5, 10, 0, 0},   {7, 0, 3, 7},  // no grid: stays
  };
  for (const auto& C : Cases)
    EXPECT_EQ(StepToGrid(C.V, C.Grid, C.Steps), C.Expect) << C.V << " " << C.Grid << " " << C.Steps;
}

// The left and top are rounded first, then the rounded width and height are added. In the first
// case the width 1.2 becomes 1 and the height 2.8 becomes 3, so the corner 0,1 leads to 1,4.
TEST(KVUtilsNumbers, RoundRectFRoundsCornerAndSize) {
  // Rounding the size, not the far corner: 0.4..1.6 is 0..1 wide by its corner but 1 by size.
  EXPECT_EQ(RoundRectF(TRectF(0.4f, 0.6f, 1.6f, 3.4f)), TRect(0, 1, 1, 4));
  // Ties go to even.
  EXPECT_EQ(RoundRectF(TRectF(0.5f, 1.5f, 3.0f, 4.0f)), TRect(0, 2, 2, 4));
  // Both sizes are 2.5 and round to 2. The corner goes from -1.5,-2.5 to -2,-2, so the far corner
  // is 0,0.
  EXPECT_EQ(RoundRectF(TRectF(-1.5f, -2.5f, 1.0f, 0.0f)), TRect(-2, -2, 0, 0));
  EXPECT_EQ(PointToPointF(TPoint(-3, 7)), TPointF(-3.0f, 7.0f));
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

TEST(KVUtilsKeyboard, ShiftStateComesFromTheRegisteredProvider) {
  // With no provider registered the state is empty, not an error. The last lines of the test
  // return to that condition, as the provider stays registered between calls.
  EXPECT_TRUE(GetKeyboardShiftState().Empty());
  SetKeyboardShiftStateProvider([] { return TShiftState{ssCtrl, ssRight}; });
  TShiftState S = GetKeyboardShiftState();
  EXPECT_EQ(S, (TShiftState{ssCtrl, ssRight}));
  // Pins the bit positions as well as the set: ssCtrl is bit 2 and ssRight is bit 4.
  EXPECT_EQ(S.ToBits(), (1u << 2) | (1u << 4));
  EXPECT_TRUE(ShiftStateHasRight(S));
  EXPECT_FALSE(ShiftStateHasRight(TShiftState{ssLeft, ssMiddle, ssDouble}));
  SetKeyboardShiftStateProvider(nullptr);
  EXPECT_TRUE(GetKeyboardShiftState().Empty());
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

TEST(KVUtilsStrings, Quoting) {
  // QuoteArgument wraps in double quotes, puts a backslash before inner double quotes and also
  // doubles apostrophes. QuoteString wraps in apostrophes and only has to double them. Empty text
  // still yields a pair of quotes.
  EXPECT_EQ(QuoteArgument(u"say \"hi\" it's"), u"\"say \\\"hi\\\" it''s\"");
  EXPECT_EQ(QuoteArgument(u""), u"\"\"");
  EXPECT_EQ(QuoteString(u"it's"), u"'it''s'");
  EXPECT_EQ(QuoteString(u""), u"''");
}

TEST(KVUtilsStrings, NaturalCompareTable) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int Expect;
  };
  // Runs of digits compare by value, so "a2" comes before "a10". The rows with 20 and 30 digits
  // exceed a 64-bit integer, so the runs cannot simply be converted to one. Case never decides in
  // these rows, while accents and leading zeros do so only once the rest is equal.
  const Case Cases[] = {
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"a2", u"a10", -1},
      {u"a10", u"a2", 1},
      {u"File1", u"file1", 0},
      {u"ABC", u"abd", -1},
      {u"2string", u"20string", -1},
      {u"st20ring", u"string2", -1},  // digits before letters
      {u"string3", u"string20", -1},
      {u"1x", u"x", -1},
      {u"_x", u"1x", -1},            // symbols before digits
      {u"a.txt", u"a (2).txt", -1},  // the period before other symbols
      {u"a (2).txt", u"a1.txt", -1},
      {u"a", u"a.", -1},  // the end before anything
      {u"x99", u"x100", -1},
      {u"x007", u"x7", -1},  // same value: more leading zeros first
      {u"x7", u"x007", 1},
      {u"a1b1", u"a01b2", -1},  // leading zeros count only when all else ties
      {u"a01b2", u"a1b2", -1},
      {u"a1b2", u"a01b3", -1},
      {u"0", u"00", 1},
      {u"123456789012345678901234567890", u"123456789012345678901234567891", -1},
      {u"99999999999999999999", u"100000000000000000000", -1},
      {u"v000000000000000000000000000001", u"v2", -1},
      {u"\u00c4pfel", u"apfel", 1},  // an accent decides only after the base letters
      {u"\u00c4pfel", u"Birne", -1},
      {u"\u00e4pfel", u"\u00c4PFEL", 0},
      {u"\u00c4pfel2", u"apfel10", -1},
      {u"\u0141\u00f3d\u017a", u"Lodz", 1},
      {u"\u0141\u00f3d\u017a", u"Lodzb", -1},
      {u"zebra", u"\u00e9t\u00e9", 1},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(NaturalCompare(C.A, C.B), C.Expect) << U8(C.A) << " vs " << U8(C.B);
    // Swapping the arguments must flip the sign exactly, which works because the results are -1, 0
    // or 1.
    EXPECT_EQ(NaturalCompare(C.B, C.A), -C.Expect) << U8(C.B) << " vs " << U8(C.A);
  }
}

TEST(KVUtilsStrings, NaturalCompareSortsAListOfFileNames) {
  std::vector<String> Names = {u"song10.txt", u"Song2.txt", u"song1.txt",  u"song01.txt",
                               u"_intro.txt", u"song.txt",  u"song1a.txt", u"10 psalms.txt"};
  // std::sort does not keep equal elements in their original order. No two names here compare as
  // equal, so just one result is possible.
  std::sort(Names.begin(), Names.end(), [](const String& A, const String& B) { return NaturalCompare(A, B) < 0; });
  const std::vector<String> Expect = {u"_intro.txt", u"10 psalms.txt", u"song.txt",  u"song01.txt",
                                      u"song1.txt",  u"song1a.txt",    u"Song2.txt", u"song10.txt"};
  EXPECT_EQ(Names, Expect);
}

TEST(KVUtilsStrings, NaturalStringListCompareSortsAList) {
  TStringList List;
  for (const char16_t* S : {u"Slide 10", u"slide 9", u"Slide 100", u"Slide 1"}) List.Add(S);
  // The comparer is passed straight to the list's own sort, which needs a function of its callback
  // form. "slide 9" lands between 1 and 10 despite its lower case.
  List.CustomSort(NaturalStringListCompare);
  EXPECT_EQ(List.Text(), u"Slide 1\r\nslide 9\r\nSlide 10\r\nSlide 100\r\n");
}

TEST(KVUtilsStrings, SetStringsFromArrayIsOneBatch) {
  TStringList List;
  List.Add(u"old");
  int Changes = 0;
  // The handler is attached after "old" was added, so only changes made by the call below are
  // counted.
  List.OnChange = [&](TObject*) { ++Changes; };
  SetStringsFromArray(List, {u"a", u"b", u"c"});
  EXPECT_EQ(List.Text(), u"a\r\nb\r\nc\r\n");
  EXPECT_EQ(Changes, 1);

  // A sorted list that refuses duplicates raises half-way: the batch still ends.
  TStringList Strict(dupError, true, false);
  // Fills the list first, so the final text also shows that a failing call has already dropped the
  // old content: "a" and "b" remain, "x" is gone.
  SetStringsFromArray(Strict, {u"x"});
  EXPECT_THROW(SetStringsFromArray(Strict, {u"a", u"b", u"a"}), EStringListError);
  EXPECT_EQ(Strict.UpdateCount(), 0);
  EXPECT_EQ(Strict.Text(), u"a\r\nb\r\n");
}

// Sorting needs a strict weak order: antisymmetric and transitive, with "equal" an
// equivalence, over texts that mix the tie-breaks (case, accents, leading zeros).
TEST(KVUtilsStrings, NaturalCompareIsAConsistentOrder) {
  // Holds only characters that set off tie-breaks: both cases of a plain and an accented letter,
  // digits and symbols. The zero appears twice to make runs with leading zeros more frequent.
  const char16_t Alphabet[] = u"aA\u00e4\u00c40012. _";
  // The fixed seed makes the same texts on each run, so a failure can be reproduced.
  std::mt19937 Rng(20240305);
  std::vector<String> Texts;
  for (int n = 0; n < 70; ++n) {
    String S;
    // Lengths run from 0 to 5. The size in bytes is halved to count 2-byte characters, and 1 is
    // taken off so that the terminating zero is never picked.
    for (int k = int(Rng() % 6); k > 0; --k) S.push_back(Alphabet[Rng() % (sizeof(Alphabet) / 2 - 1)]);
    Texts.push_back(S);
  }
  for (const String& A : Texts)
    for (const String& B : Texts) {
      const int AB = NaturalCompare(A, B);
      // When A and B are the same text this also demands 0, the only number equal to its own
      // negative. ASSERT stops at the first failure, which matters with 70 * 70 * 70 combinations.
      ASSERT_EQ(AB, -NaturalCompare(B, A)) << U8(A) << " / " << U8(B);
      for (const String& C : Texts) {
        const int BC = NaturalCompare(B, C);
        // If neither step goes down and at least one goes up, A must be strictly before C. This
        // covers a tie followed by a strict step too; std::sort has undefined behaviour with a
        // comparer that breaks such rules.
        if (AB <= 0 && BC <= 0 && (AB < 0 || BC < 0)) {
          ASSERT_LT(NaturalCompare(A, C), 0) << U8(A) << " / " << U8(B) << " / " << U8(C);
        }
        if (AB == 0 && BC == 0) {
          ASSERT_EQ(NaturalCompare(A, C), 0) << U8(A) << " / " << U8(C);
        }
      }
    }
}

TEST(KVUtilsStrings, FirstLine) {
  struct Case {
    const char16_t* S;
    const char16_t* Expect;
  };
  // The first CR or LF ends the line, whichever comes first, so text that begins with a break has
  // an empty first line.
  const Case Cases[] = {
      {u"", u""},        {u"one", u"one"},     {u"one\r\ntwo", u"one"}, {u"one\rtwo", u"one"}, {u"one\ntwo", u"one"},
      {u"\r\ntwo", u""}, {u"one\r\n", u"one"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FirstLine(C.S), C.Expect) << U8(C.S);
}

TEST(KVUtilsStrings, LimitLines) {
  struct Case {
    const char16_t* S;
    int32_t N;
    const char16_t* Expect;
  };
  // Any style of break comes out as CR LF. Trimming follows the cut: in the fifth row the first
  // three lines are "one  ", an empty one and a blank one, and only "one" is left.
  const Case Cases[] = {
      {u"one\r\ntwo\r\nthree", 2, u"one\r\ntwo"},
      {u"one\ntwo\nthree", 2, u"one\r\ntwo"},
      {u"one\rtwo\rthree", 2, u"one\r\ntwo"},
      {u"one\r\ntwo\nthree\r", 5, u"one\r\ntwo\r\nthree"},
      {u"one  \r\n\r\n  \r\nfour", 3, u"one"},  // trailing blanks and empty lines go
      {u"  one\r\ntwo", 1, u"  one"},           // leading blanks stay
      {u"one\r\ntwo", 0, u""},
      {u"", 3, u""},
  };
  for (const auto& C : Cases) EXPECT_EQ(LimitLines(C.S, C.N), C.Expect) << U8(C.S) << " / " << C.N;
}

TEST(KVUtilsStrings, ExtractQuotedField) {
  struct Case {
    const char16_t* S;
    int32_t N;
    Char Delim;
    const char16_t* Expect;
  };
  // Fields count from 0. Delimiters inside quotes do not split, and the outer quotes and
  // surrounding blanks are removed. A quote after a backslash neither opens nor closes a quoted
  // part. A field past the end gives the same empty text as an empty field, so callers cannot tell
  // them apart.
  const Case Cases[] = {
      {u"alpha, \"beta, gamma\" ,delta", 0, u',', u"alpha"},
      {u"alpha, \"beta, gamma\" ,delta", 1, u',', u"beta, gamma"},
      {u"alpha, \"beta, gamma\" ,delta", 2, u',', u"delta"},
      {u"alpha, \"beta, gamma\" ,delta", 3, u',', u""},
      {u"\"a;b\";c", 0, u';', u"a;b"},                      // a quote at the first position
      {u"x;say \\\"hi\\\";z", 1, u';', u"say \\\"hi\\\""},  // escaped quotes stay
      {u"x;\"in \\\"q\\\" ; still\";z", 1, u';', u"in \\\"q\\\" ; still"},
      {u"a;;c", 1, u';', u""},
      {u"a;;c", 2, u';', u"c"},
      {u"a;b;", 2, u';', u""},
      {u"", 0, u';', u""},
      {u"  lone  ", 0, u';', u"lone"},
      {u"a\tb", 1, u'\t', u"b"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ExtractQuotedField(C.S, C.N, C.Delim), C.Expect) << U8(C.S) << " / " << C.N;
}

// ---------------------------------------------------------------------------
// Locale-proof formatting
// ---------------------------------------------------------------------------

TEST(KVUtilsFormat, FormatFloatGUsesAPointUnderAGermanLocale) {
  TFormatSettings German = TFormatSettings::Create(u"de-DE");
  // Without a comma as separator the checks below would prove nothing, so the test stops here.
  ASSERT_EQ(German.DecimalSeparator, u',');
  EXPECT_EQ(FormatSafeWith(German, u"%g", {0.5}), u"0.5");
  EXPECT_EQ(FormatSafeWith(German, u"%g|%s", {1234567.25, u"x"}), u"1234567.25|x");
  EXPECT_EQ(FormatSafeWith(German, u"%.2f", {-3.14159}), u"-3.14");

  // FormatFloatG takes no settings argument, so the global ones must be replaced to test it, and
  // are put back right after the call.
  TFormatSettings Saved = FormatSettings();
  FormatSettings() = German;
  EXPECT_EQ(FormatFloatG(0.5), u"0.5");
  FormatSettings() = Saved;

  struct Case {
    double X;
    const char16_t* Expect;
  };
  // At most 15 significant digits are written, which hides the error in 0.1 + 0.2. The exponent
  // has neither a plus sign nor padding zeros.
  const Case Cases[] = {
      {0.5, u"0.5"},   {-2, u"-2"},         {0.1 + 0.2, u"0.3"},
      {1e20, u"1E20"}, {1.5e-7, u"1.5E-7"}, {123456789012345678.0, u"1.23456789012346E17"},
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatFloatG(C.X), C.Expect) << C.X;
}

TEST(KVUtilsFormat, FormatSafeReportsTheLastError) {
  EXPECT_EQ(FormatSafe(u"%d-%s", {7, u"x"}), u"7-x");
  // An argument of the wrong type and a missing argument both raise EConvertError instead of
  // giving partly filled text.
  EXPECT_THROW(FormatSafe(u"%d", {u"not a number"}), EConvertError);
  EXPECT_THROW(FormatSafe(u"%s %s", {u"one"}), EConvertError);
}

// ---------------------------------------------------------------------------
// Values as text
// ---------------------------------------------------------------------------

class KVUtilsValues : public lmrtest::InvariantFormatSettingsTest {};

TTypeInfo OrdInfo(TTypeKind Kind, TOrdType Ord) {
  TTypeInfo T;
  T.Kind = Kind;
  T.OrdType = Ord;
  return T;
}

TEST_F(KVUtilsValues, RttiOrdinalsReadTheTypesWidthAndSign) {
  String Text;
  const int8_t SByte = -5;
  const uint8_t UByte = 200;
  const int16_t SWord = -30000;
  const uint16_t UWord = 65535;
  const int32_t SLong = INT32_MIN;
  const uint32_t Small = 7, Big = 4000000000u;
  struct Case {
    const void* P;
    TOrdType Ord;
    const char16_t* Expect;
  };
  // For otULong a null expectation means the call must return false: 7 fits a signed 32-bit
  // integer, 4000000000 exceeds its limit of 2147483647. In the last row the byte 200 read as
  // signed is 200 - 256 = -56.
  const Case Cases[] = {
      {&SByte, otSByte, u"-5"},    {&UByte, otUByte, u"200"},         {&SWord, otSWord, u"-30000"},
      {&UWord, otUWord, u"65535"}, {&SLong, otSLong, u"-2147483648"}, {&Small, otULong, u"7"},
      {&Big, otULong, nullptr},   // beyond a signed 32-bit
      {&UByte, otSByte, u"-56"},  // the same byte read as signed
  };
  for (const auto& C : Cases) {
    TTypeInfo T = OrdInfo(tkInteger, C.Ord);
    // The old text is put back before each call, so a success that wrote nothing would be noticed.
    Text = u"old";
    EXPECT_EQ(RttiValueToString(C.P, &T, Text), C.Expect != nullptr) << int(C.Ord);
    if (C.Expect) {
      EXPECT_EQ(Text, C.Expect) << int(C.Ord);
    }
  }

  // The stored ordinal indexes the name list from 0, so 2 is "taCenter". 3 has no name and must be
  // refused.
  TTypeInfo Enum = OrdInfo(tkEnumeration, otUByte);
  Enum.EnumNames = {u"taLeft", u"taRight", u"taCenter"};
  const uint8_t Center = 2, Beyond = 3;
  ASSERT_TRUE(RttiValueToString(&Center, &Enum, Text));
  EXPECT_EQ(Text, u"taCenter");
  EXPECT_FALSE(RttiValueToString(&Beyond, &Enum, Text));
}

TEST_F(KVUtilsValues, RttiInt64SignedAndUnsigned) {
  TTypeInfo Signed;
  Signed.Kind = tkInt64;
  TTypeInfo Unsigned = Signed;
  // A minimum above the maximum, here 0 and -1 as signed numbers, marks the type as unsigned.
  Unsigned.MinInt64Value = 0;
  Unsigned.MaxInt64Value = -1;
  String Text;
  const int64_t Neg = -5000000000;
  ASSERT_TRUE(RttiValueToString(&Neg, &Signed, Text));
  EXPECT_EQ(Text, u"-5000000000");
  // Unsigned values are given as text only up to the signed limit, 2^63 - 1. Half is 2^63, one
  // more, and is refused.
  const uint64_t Five = 5000000000u, Top = uint64_t(INT64_MAX), Half = uint64_t(1) << 63;
  ASSERT_TRUE(RttiValueToString(&Five, &Unsigned, Text));
  EXPECT_EQ(Text, u"5000000000");
  ASSERT_TRUE(RttiValueToString(&Top, &Unsigned, Text));
  EXPECT_EQ(Text, u"9223372036854775807");
  EXPECT_FALSE(RttiValueToString(&Half, &Unsigned, Text));
}

TEST_F(KVUtilsValues, RttiFloatsCharsAndStrings) {
  String Text;
  TTypeInfo Flt;
  Flt.Kind = tkFloat;
  const float Single = 0.1f;
  const double Dbl = 1.0 / 3.0;
  // Both are 64-bit integers in memory. ftComp is the plain number, while ftCurr counts
  // ten-thousandths, so 15000 reads as 1.5.
  const int64_t Comp = 12345, Curr = 15000;
  struct Case {
    const void* P;
    TFloatType Ft;
    const char16_t* Expect;
  };
  const Case Cases[] = {
      {&Single, ftSingle, u"0.100000001490116"},  // widened to double first
      {&Dbl, ftDouble, u"0.333333333333333"},
      {&Dbl, ftExtended, u"0.333333333333333"},
      {&Comp, ftComp, u"12345"},
      {&Curr, ftCurr, u"1.5"},
  };
  for (const auto& C : Cases) {
    Flt.FloatType = C.Ft;
    ASSERT_TRUE(RttiValueToString(C.P, &Flt, Text)) << int(C.Ft);
    EXPECT_EQ(Text, C.Expect) << int(C.Ft);
  }

  TTypeInfo T;
  T.Kind = tkChar;
  const char A = 'A', E = char(0xE9);
  ASSERT_TRUE(RttiValueToString(&A, &T, Text));
  EXPECT_EQ(Text, u"A");
  ASSERT_TRUE(RttiValueToString(&E, &T, Text));
  EXPECT_EQ(Text, u"\u00e9");
  T.Kind = tkWChar;
  const Char W = u'\u05d0';
  ASSERT_TRUE(RttiValueToString(&W, &T, Text));
  EXPECT_EQ(Text, u"\u05d0");

  T.Kind = tkString;
  // The first byte is the length, so the text ends after 5 characters. The hex escape stops before
  // "h", which is not a hex digit.
  const char Short[] = "\x05hello world";
  ASSERT_TRUE(RttiValueToString(Short, &T, Text));
  EXPECT_EQ(Text, u"hello");
  T.Kind = tkLString;
  // The first string is valid UTF-8; the second is not, and its byte E9 is read as a single
  // character. Both must give the same text. For these kinds the pointer leads to the string
  // object, not to its characters.
  const RawByteString Ansi = "caf\xc3\xa9", Legacy = "caf\xe9";
  ASSERT_TRUE(RttiValueToString(&Ansi, &T, Text));
  EXPECT_EQ(Text, u"caf\u00e9");
  ASSERT_TRUE(RttiValueToString(&Legacy, &T, Text));
  EXPECT_EQ(Text, u"caf\u00e9");
  const String U = u"Psalm 23";
  for (TTypeKind K : {tkWString, tkUString}) {
    T.Kind = K;
    ASSERT_TRUE(RttiValueToString(&U, &T, Text));
    EXPECT_EQ(Text, U);
  }
}

TEST_F(KVUtilsValues, RttiKindsWithoutText) {
  String Text = u"old";
  TTypeInfo T;
  // The default kind gives a fixed text without needing the value, so a null pointer is accepted
  // here. With tkUString below it is refused.
  ASSERT_TRUE(RttiValueToString(nullptr, &T, Text));
  EXPECT_EQ(Text, u"<unknown>");
  const uint64_t Blob = 1;
  for (TTypeKind K :
       {tkSet, tkClass, tkMethod, tkArray, tkRecord, tkInterface, tkDynArray, tkClassRef, tkPointer, tkProcedure}) {
    T.Kind = K;
    EXPECT_FALSE(RttiValueToString(&Blob, &T, Text)) << int(K);
  }
  T.Kind = tkUString;
  EXPECT_FALSE(RttiValueToString(nullptr, &T, Text));
  EXPECT_FALSE(RttiValueToString(&Blob, nullptr, Text));
}

TEST_F(KVUtilsValues, VariantToTextByType) {
  // The last table row refers to this variable by address and must yield the text of the value
  // found there.
  const Variant Target = int32_t(42);
  struct Case {
    Variant V;
    const char16_t* Expect;
  };
  const Case Cases[] = {
      {Variant(), u""},
      {Null(), u""},
      {Variant(int16_t(-3)), u"-3"},
      {Variant(int32_t(-2000000000)), u"-2000000000"},
      {Variant(int8_t(-128)), u"-128"},
      {Variant(int64_t(-9000000000)), u"-9000000000"},
      {Variant(uint8_t(200)), u"200"},
      {Variant(uint16_t(65535)), u"65535"},
      {Variant(uint32_t(4000000000u)), u"4000000000"},
      {Variant(uint64_t(UINT64_MAX)), u"18446744073709551615"},
      {Variant(0.1f), u"0.100000001490116"},
      {Variant(1.0 / 3.0), u"0.333333333333333"},
      {Variant(1e20), u"1E20"},
      {Variant(Currency::FromScaled(15000)), u"1.5"},
      {Variant::FromDateTime(45356.75), u"03/05/2024"},  // 2024-03-05 18:00: the date only
      {Variant::FromOleStr(u"ole"), u"ole"},
      {Variant::FromAnsiString(u"ansi"), u"ansi"},
      {Variant(String(u"Psalm 23")), u"Psalm 23"},
      {Variant(true), u"True"},
      {Variant(false), u"False"},
      {Variant::MakeByRef(&Target), u"42"},
  };
  for (const auto& C : Cases) {
    String Text = u"old";
    EXPECT_TRUE(VariantToText(C.V, Text)) << VarType(C.V);
    EXPECT_EQ(Text, C.Expect) << VarType(C.V);
  }
  String Text;
  EXPECT_FALSE(VariantToText(Variant::MakeAny(), Text));

  // The run time's null text and the user's number settings are honoured.
  NullAsStringValue() = u"(null)";
  EXPECT_TRUE(VariantToText(Null(), Text));
  EXPECT_EQ(Text, u"(null)");
  NullAsStringValue() = u"";
  FormatSettings().DecimalSeparator = u',';
  // Unlike FormatFloatG, which keeps the point, variants follow the global decimal separator.
  EXPECT_TRUE(VariantToText(Variant(0.5), Text));
  EXPECT_EQ(Text, u"0,5");

  // A variant described by a type descriptor goes the same way.
  TTypeInfo T;
  T.Kind = tkVariant;
  const Variant B = true;
  ASSERT_TRUE(RttiValueToString(&B, &T, Text));
  EXPECT_EQ(Text, u"True");
}

}  // namespace
