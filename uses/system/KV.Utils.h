// General utilities: record ids, base 36, rounding and small arithmetic, the keyboard
// shift state, string helpers (quoting, quoted fields, natural order, line limits,
// locale-proof Format) and the text of variants and of values described by type descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "System.Classes.h"
#include "System.Math.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"
#include "System.Types.h"
#include "System.Variants.h"
#include "System.h"

// ---------------------------------------------------------------------------
// Ids and base 36
// ---------------------------------------------------------------------------

// A new random GUID as GUIDToIdString: the id of new records, slides, elements, profiles.
String NewGUIDString();
// "1-XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": 38 characters, hexadecimal in upper case.
String GUIDToIdString(const TGUID& G);
// Most significant digit first, 0-9 then A-Z; 0 gives the empty string.
String IntToBase36(uint64_t N);

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

// X rounded to an integer under Mode (rmNearest: ties to even); the caller's rounding
// mode is restored afterwards. Values beyond the 64-bit range raise EInvalidOp.
int64_t RoundWithMode(double X, TRoundingMode Mode);
// Half away from zero at 10^Digit (Digit -2 keeps two decimals), computed in
// round-to-nearest mode; the caller's rounding mode is restored afterwards.
double RoundToDigits(double X, int8_t Digit);
int32_t CountBits(uint32_t N);
// A / B in double precision with floating-point exceptions held: B = 0 gives an
// infinity (NaN for 0 / 0); nothing traps and the caller's exception flags are unchanged.
double DivideNoExcept(int32_t A, int32_t B);
// V lies between A and B inclusive, in either order of A and B.
bool IsBetween(float V, float A, float B);
// Moves V by Steps grid lines; from between two lines the first step goes to the
// neighbouring line in the step's direction. A Grid of 0 leaves V where it is.
int32_t StepToGrid(int32_t V, int32_t Grid, int32_t Steps);
void ZeroFill(void* Buffer, NativeInt Count);
// Top-left rounded; bottom-right = top-left + rounded size (nearest, ties to even).
TRect RoundRectF(const TRectF& RF);
TPointF PointToPointF(const TPoint& P);

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

// The user-interface host registers where the current modifier keys and mouse buttons
// come from; until it does (and in programs without a user interface) the state is empty.
using TKeyboardShiftStateProvider = std::function<TShiftState()>;
void SetKeyboardShiftStateProvider(TKeyboardShiftStateProvider Provider);
TShiftState GetKeyboardShiftState();
bool ShiftStateHasRight(const TShiftState& S);

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

// Clears List and adds Items in order, in one update batch (ended also when an error
// escapes).
void SetStringsFromArray(TStrings& List, const std::vector<String>& Items);

// Apostrophes doubled, double quotes preceded by a backslash, the whole in double quotes.
String QuoteArgument(const String& S);
// S in apostrophes, inner apostrophes doubled.
String QuoteString(const String& S);

// Field N (from 0) of S split at Delimiter outside double quotes, trimmed; empty when S
// has fewer fields. A double quote not directly after a backslash is dropped and opens or
// closes a quoted part; one after a backslash stays, backslash included.
String ExtractQuotedField(const String& S, int32_t N, Char Delimiter);

// Natural order (the shell's "logical" file-name order), case-insensitive:
//  - a run of ASCII digits is one element and compares by its numeric value, whatever
//    its length ("a2" < "a10"; runs of 30 digits compare exactly);
//  - element classes order: end of text < "." < other symbols < digit runs < letters,
//    so "a.txt" < "a (2).txt" < "a1.txt" < "ab.txt" and "_x" < "1x" < "x";
//  - letters compare without case; Latin-1 and Latin Extended-A letters compare by
//    their base letter ("Äpfel" sorts with "Apfel", before "Birne");
//  - only when the texts are otherwise equal: the first accent difference decides, then
//    the first digit run with a different count of leading zeros (more zeros first:
//    "a1b1" < "a01b2" < "a1b2" < "a01b3"); a difference in case alone gives 0.
// Returns -1, 0 or 1. Allocation-free.
int32_t NaturalCompare(std::u16string_view A, std::u16string_view B);

// NaturalCompare of items Index1 and Index2: a TStringListSortCompare for CustomSort.
int32_t NaturalStringListCompare(TStringList& List, int32_t Index1, int32_t Index2);

// The first line of S (lines end at CR, LF or CR LF); empty when S has no line.
String FirstLine(const String& S);
// The lines of S up to the N-th, each followed by CR LF, then trailing white space and
// line breaks trimmed.
String LimitLines(const String& S, int32_t N);

// Format with "." as decimal separator (the user's other settings kept); when that
// raises, with the process's default settings; when that raises too, with ",", whose
// error reaches the caller.
String FormatSafe(const String& Fmt, TVarRecs Args);
// FormatSafe("%g", X): Delphi's general form, "." whatever the user's locale.
String FormatFloatG(double X);

// The chain of FormatSafe over settings the caller supplies (the two variants are made
// from Base); FormatSafe uses it with the user's default settings.
String FormatSafeWith(const TFormatSettings& Base, const String& Fmt, TVarRecs Args);

// ---------------------------------------------------------------------------
// Values as text
// ---------------------------------------------------------------------------
// The text of V by its type: empty ""; null the run time's null text; integers in
// decimal; single and double in the general 15-digit form and currency in decimal, with
// the user's format settings; a date as the date only (short date format); strings as
// they are; booleans "True"/"False"; a reference as the run time's text of its target
// (VarToStr). false for "any" and when the run time's conversion of another type fails.
bool VariantToText(const Variant& V, String& Text);

// A value's type is described by the reflection's TTypeInfo (System.TypInfo), which the
// object debug inspector fills in for the types it shows.

// The memory a value of each kind occupies (what RttiValueToString reads):
//   tkInteger, tkEnumeration  an integer of OrdType's width and signedness
//   tkChar                    one byte (ANSI: ASCII or Windows-1252)
//   tkWChar                   one Char
//   tkFloat                   float (ftSingle), double (ftDouble, ftExtended),
//                             int64_t (ftComp), int64_t scaled by 10000 (ftCurr)
//   tkString                  a length byte followed by that many bytes (short string)
//   tkLString                 a RawByteString (UTF-8, else Windows-1252)
//   tkWString, tkUString      a String
//   tkVariant                 a Variant
//   tkInt64                   int64_t, or uint64_t when MinInt64Value >= 0

// The text of the value at Value, whose type TypeInfo describes; false when the kind
// has no text (sets, classes, records, ...), the value does not fit the text's range or
// an enumeration's ordinal has no name. Numbers use the user's format settings.
bool RttiValueToString(const void* Value, PTypeInfo TypeInfo, String& Text);
