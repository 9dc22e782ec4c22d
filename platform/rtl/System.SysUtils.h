// The text half of the run-time library: string routines, number <-> text conversions,
// format settings, Format, text encodings at the edges and the error helpers.
//
// Positions and lengths count UTF-16 code units and are 1-based where Delphi's are.
// The "Ansi" routines use ICU with the root locale (not the process locale), so their
// results do not depend on the machine: case mapping is ICU's simple (1:1) mapping and
// comparisons use the root collator (AnsiCompareText ignores case, keeps accents).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "System.h"

constexpr int32_t MaxInt = 2147483647;

// ---------------------------------------------------------------------------
// String routines
// ---------------------------------------------------------------------------

// Copy(S, Index, Count): up to Count units from 1-based Index; Index < 1 counts as 1,
// an Index past the end or Count <= 0 gives "".
String Copy(const String& S, int32_t Index, int32_t Count = MaxInt);
// Pos: 1-based position of SubStr in S at or after Offset; 0 when absent, when SubStr is
// empty or Offset is out of range.
int32_t Pos(const String& SubStr, const String& S, int32_t Offset = 1);
int32_t PosEx(const String& SubStr, const String& S, int32_t Offset = 1);

// Removes characters <= U+0020 (controls and space) from both ends / one end.
String Trim(const String& S);
String TrimLeft(const String& S);
String TrimRight(const String& S);

// ASCII-only case mapping and ordinal comparisons.
String UpperCase(const String& S);
String LowerCase(const String& S);
int32_t CompareStr(const String& S1, const String& S2);   // code-unit difference, like Delphi
int32_t CompareText(const String& S1, const String& S2);  // ASCII letters folded to upper case
bool SameStr(const String& S1, const String& S2);
bool SameText(const String& S1, const String& S2);
// Hash and equality by SameText's rule (ASCII letters without regard to case), for
// unordered containers keyed by names.
struct TSameTextHash {
  size_t operator()(std::u16string_view S) const noexcept {
    uint64_t H = 14695981039346656037ull;  // FNV-1a over the folded units
    for (Char C : S) H = (H ^ uint64_t(C >= u'a' && C <= u'z' ? C - 32 : C)) * 1099511628211ull;
    return size_t(H);
  }
};
struct TSameTextEqual {
  bool operator()(std::u16string_view A, std::u16string_view B) const noexcept {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
      const Char X = A[I] >= u'a' && A[I] <= u'z' ? Char(A[I] - 32) : A[I];
      const Char Y = B[I] >= u'a' && B[I] <= u'z' ? Char(B[I] - 32) : B[I];
      if (X != Y) return false;
    }
    return true;
  }
};

// ICU (root locale) case mapping and collation.
String AnsiUpperCase(const String& S);
String AnsiLowerCase(const String& S);
int32_t AnsiCompareStr(const String& S1, const String& S2);   // <0, 0, >0; case-sensitive
int32_t AnsiCompareText(const String& S1, const String& S2);  // <0, 0, >0; ignores case
bool AnsiSameStr(const String& S1, const String& S2);         // exact equality
bool AnsiSameText(const String& S1, const String& S2);

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
// rfIgnoreCase compares with AnsiUpperCase, as Delphi does.
String StringReplace(const String& S, const String& OldPattern, const String& NewPattern, TReplaceFlags Flags);

// StrUtils' argument orders: Starts/Ends(SubText, Text), Contains(Text, SubText).
// The Text forms ignore case with ICU's simple case folding; an empty SubText matches.
bool StartsText(const String& ASubText, const String& AText);
bool EndsText(const String& ASubText, const String& AText);
bool ContainsText(const String& AText, const String& ASubText);
bool StartsStr(const String& ASubText, const String& AText);
bool EndsStr(const String& ASubText, const String& AText);
bool ContainsStr(const String& AText, const String& ASubText);

// QuotedStr("it's") = "'it''s'".
String QuotedStr(const String& S);
String AnsiQuotedStr(const String& S, Char Quote);
// The quoted text at the start of S with inner doubled quotes undoubled ("'it''s' x" ->
// "it's"); S unchanged when it does not start with Quote or its quote is not closed.
String AnsiDequotedStr(const String& S, Char Quote);
String StringOfChar(Char Ch, int32_t Count);
// 1-based position of the last character of S that is one of Delimiters; 0 if none.
int32_t LastDelimiter(const String& Delimiters, const String& S);
// True when S[Index] (1-based) is one of Delimiters.
bool IsDelimiter(const String& Delimiters, const String& S, int32_t Index);

enum TTextLineBreakStyle : uint8_t { tlbsLF, tlbsCRLF };
// Turns CR, LF and CR LF into the style's line break (CR LF by default, the files' style).
String AdjustLineBreaks(const String& S, TTextLineBreakStyle Style = tlbsCRLF);

// ---------------------------------------------------------------------------
// Format settings
// ---------------------------------------------------------------------------
// Date and time formats use Delphi's tokens (d dd ddd dddd m mm mmm mmmm yy yyyy h hh
// n nn s ss z zzz AMPM, "/" = DateSeparator, ":" = TimeSeparator).
// Month arrays: index 0 = January. Day arrays: index 0 = Sunday (Delphi's 1).

struct TFormatSettings {
  String CurrencyString = u"\u00A4";
  uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t CurrencyDecimals = 2;
  Char DateSeparator = u'/';
  Char TimeSeparator = u':';
  Char ListSeparator = u',';
  String ShortDateFormat = u"MM/dd/yyyy";
  String LongDateFormat = u"dddd, dd MMMM yyyy";
  String TimeAMString = u"AM";
  String TimePMString = u"PM";
  String ShortTimeFormat = u"HH:mm";
  String LongTimeFormat = u"HH:mm:ss";
  std::array<String, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<String, 12> LongMonthNames{u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                        u"July",    u"August",   u"September", u"October", u"November", u"December"};
  std::array<String, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<String, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
  Char ThousandSeparator = u',';
  Char DecimalSeparator = u'.';
  uint16_t TwoDigitYearCenturyWindow = 50;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)"
  uint8_t NegCurrFormat = 0;

  // The user's locale named by the environment (LC_ALL, else LC_NUMERIC, else LANG):
  // ICU's data for it, overridden by glibc's (nl_langinfo) where that locale is
  // installed (glibc has no long date or short time format: those stay ICU's); the
  // invariant values for C/POSIX or a locale neither knows.
  static TFormatSettings Create();
  // A named locale ("de-DE", "de_DE", "de_DE.UTF-8"): ICU's data for it, refined by
  // glibc's when that locale is installed. Unknown names give the invariant values.
  static TFormatSettings Create(const String& LocaleName);
  // Delphi's invariant settings: "." decimals, "," thousands, English names.
  static TFormatSettings Invariant();
};

// The process's default settings (TFormatSettings::Create() on first use). Changing it
// is not synchronised: do it at start-up only.
TFormatSettings& FormatSettings();

// ---------------------------------------------------------------------------
// Integers and booleans
// ---------------------------------------------------------------------------

String IntToStr(int32_t V);
String IntToStr(int64_t V);
String IntToStr(long long V);
String IntToStr(uint32_t V);
String IntToStr(uint64_t V);
String IntToStr(unsigned long long V);
String UIntToStr(uint32_t V);
String UIntToStr(uint64_t V);
// Upper-case hex, at least Digits digits; negatives as two's complement of their width
// (IntToHex(-1, 2) = "FFFFFFFF", IntToHex(int64_t(-1), 2) = 16 "F").
String IntToHex(int32_t V, int32_t Digits);
String IntToHex(int64_t V, int32_t Digits);
String IntToHex(uint32_t V, int32_t Digits);
String IntToHex(uint64_t V, int32_t Digits);

// Decimal with an optional sign, or hex after "$", "0x"/"0X" or "x"/"X" (after the sign;
// hex may fill all bits: "$FFFFFFFF" is -1); leading spaces and tabs are skipped,
// trailing ones are an error, as in Delphi.
// Errors raise EConvertError "'<S>' is not a valid integer value".
int32_t StrToInt(const String& S);
int32_t StrToIntDef(const String& S, int32_t Default);
bool TryStrToInt(const String& S, int32_t& Value);
int64_t StrToInt64(const String& S);
int64_t StrToInt64Def(const String& S, int64_t Default);
bool TryStrToInt64(const String& S, int64_t& Value);
uint32_t StrToUInt(const String& S);
bool TryStrToUInt(const String& S, uint32_t& Value);
uint64_t StrToUInt64(const String& S);
uint64_t StrToUInt64Def(const String& S, uint64_t Default);
bool TryStrToUInt64(const String& S, uint64_t& Value);

// "True"/"False" (any case) or a number (0 = false, anything else = true). Errors raise
// EConvertError "'<S>' is not a valid boolean value".
bool StrToBool(const String& S);
bool StrToBoolDef(const String& S, bool Default);
bool TryStrToBool(const String& S, bool& Value);
// UseBoolStrs: "True"/"False"; otherwise "-1"/"0".
String BoolToStr(bool B, bool UseBoolStrs = false);

// ---------------------------------------------------------------------------
// Floating point and currency
// ---------------------------------------------------------------------------

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Delphi's general form, 15 significant digits ("0.1", "1E20", "1E-5", "INF", "-INF", "NAN").
String FloatToStr(double V);
String FloatToStr(double V, const TFormatSettings& FS);
String FloatToStrF(double V, TFloatFormat Format, int32_t Precision, int32_t Digits);
String FloatToStrF(double V, TFloatFormat Format, int32_t Precision, int32_t Digits, const TFormatSettings& FS);
// Delphi's FormatFloat patterns: "0", "#", ".", ",", "E+00"/"E-00"/"e+00", quoted text,
// up to three ";" sections (positive; negative; zero). Digits are rounded half away
// from zero from the exact binary value, at most 15 significant digits; a value that
// rounds to zero uses the zero section (else the first one) and shows no sign.
String FormatFloat(const String& Format, double V);
String FormatFloat(const String& Format, double V, const TFormatSettings& FS);

// Accepts optional blanks, a sign, digits with the settings' decimal separator, an
// exponent ("E"/"e" with an optional sign), "INF"/"NAN" (any case); no thousands
// separators. Errors raise EConvertError "'<S>' is not a valid floating point value".
double StrToFloat(const String& S);
double StrToFloat(const String& S, const TFormatSettings& FS);
double StrToFloatDef(const String& S, double Default);
double StrToFloatDef(const String& S, double Default, const TFormatSettings& FS);
bool TryStrToFloat(const String& S, double& Value);
bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& FS);

// Currency in the general form with up to four decimals ("1.5", "-0.0001").
String CurrToStr(Currency V);
String CurrToStr(Currency V, const TFormatSettings& FS);
// Errors raise EConvertError "'<S>' is not a valid floating point value".
Currency StrToCurr(const String& S);
Currency StrToCurr(const String& S, const TFormatSettings& FS);
bool TryStrToCurr(const String& S, Currency& Value);
bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& FS);

// ---------------------------------------------------------------------------
// Format
// ---------------------------------------------------------------------------
// "%" [index ":"] ["-"] [width] ["." precision] type; index, width and precision may be
// "*" (taken from the next argument). Types (either case): d u x (integers; precision =
// minimum digits), e f g n m (floats and Currency; %g is Delphi's general form), s
// (strings, chars; precision truncates), p (pointer, 16 hex digits), "%%".
// A mismatched argument or a bad specifier raises EConvertError
// "Format '<Fmt>' invalid or incompatible with argument", a missing one
// "No argument for format '<Fmt>'". A Variant argument is converted as the specifier
// asks (AsInt64, AsDouble/AsCurrency, VarToStr), raising the Variant's cast error when it
// cannot be. Narrow strings (std::string, const char*) are taken as UTF-8.
String Format(const String& Fmt, TVarRecs Args);
String Format(const String& Fmt, TVarRecs Args, const TFormatSettings& FS);
// The same with an argument list built at run time.
String Format(const String& Fmt, const std::vector<TVarRec>& Args);
String Format(const String& Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& FS);
void FmtStr(String& Result, const String& Fmt, TVarRecs Args);
void FmtStr(String& Result, const String& Fmt, TVarRecs Args, const TFormatSettings& FS);

// ---------------------------------------------------------------------------
// Text encodings at the edges
// ---------------------------------------------------------------------------

enum TTextBOM : uint8_t { bomNone, bomUTF8, bomUTF16LE, bomUTF16BE };
// The byte-order mark at the start of Bytes (EF BB BF, FF FE, FE FF) and its length.
TTextBOM DetectBOM(std::string_view Bytes, size_t* BOMLength = nullptr);
TTextBOM DetectBOM(const TBytes& Bytes, size_t* BOMLength = nullptr);
// Decodes file bytes: a BOM decides (UTF-8, UTF-16 LE/BE; the BOM is dropped); without
// one, UTF-8 when the bytes are valid UTF-8, else Windows-1252.
String BytesToStringAuto(std::string_view Bytes);
String BytesToStringAuto(const TBytes& Bytes);
// UTF-16 bytes without a BOM; an odd last byte is dropped.
String UTF16BytesToString(std::string_view Bytes, bool BigEndian);
// Windows-1252 (the full table: 0x80-0x9F are the typographic characters; the five
// unassigned bytes map to U+0081, U+008D, U+008F, U+0090, U+009D as Windows does).
String Windows1252ToString(std::string_view Bytes);
// Characters outside Windows-1252 become "?".
RawByteString StringToWindows1252(const String& S);

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// strerror text of an errno value.
String SysErrorMessage(int32_t ErrorCode);
// The calling thread's errno.
int32_t GetLastOSError();
// EOSError "System Error.  Code: <n>.\r\n<text>" (+ AdditionalInfo); with code 0
// "A call to an OS function failed".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int32_t ErrorCode);
[[noreturn]] void RaiseLastOSError(int32_t ErrorCode, const String& AdditionalInfo);
// Raises EAbort "Operation aborted" (the silent exception).
[[noreturn]] void Abort();
