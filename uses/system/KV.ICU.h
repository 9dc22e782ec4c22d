// ICU 72 bound at run time: the entry points of Debian's libicui18n and libicuuc
// (libicudata holds their data), the table that loads them, the start-up check and
// ICU's status routines. Include ICU's own headers in no file that includes this one:
// ICU renames its functions with macros, which would rename these variables too.
#pragma once

#include <cstdint>

#include "KV.LibLoader.h"
#include "System.h"

namespace ICU {

// The few ICU types and constants the system uses, as ICU's C interface defines them.
struct UCollator;
struct UEnumeration;
struct UBreakIterator;
struct UConverter;
struct UConverterToUnicodeArgs;
using UErrorCode = int32_t;
using UChar = char16_t;
using UBool = int8_t;
using UChar32 = int32_t;

constexpr UErrorCode U_ZERO_ERROR = 0;
constexpr UErrorCode U_BUFFER_OVERFLOW_ERROR = 15;
constexpr UErrorCode U_STRING_NOT_TERMINATED_WARNING = -124;
constexpr UErrorCode U_INVALID_CHAR_FOUND = 10;    // a byte sequence the code page does not map
constexpr UErrorCode U_TRUNCATED_CHAR_FOUND = 11;  // the input ends inside a character
constexpr UErrorCode U_ILLEGAL_CHAR_FOUND = 12;    // a byte sequence that is no character
constexpr int32_t UCOL_NUMERIC_COLLATION = 7;      // UColAttribute
constexpr int32_t UCOL_OFF = 16;                   // UColAttributeValue
constexpr int32_t UCOL_ON = 17;
constexpr int32_t ULOC_ACTUAL_LOCALE = 0;  // ULocDataLocaleType
constexpr int32_t ULOC_VALID_LOCALE = 1;
constexpr int32_t UBRK_LINE = 2;   // UBreakIteratorType: line break opportunities
constexpr int32_t UBRK_DONE = -1;  // no further boundary
// UCharCategory, as u_charType answers it.
constexpr int8_t U_UNASSIGNED = 0;
constexpr int8_t U_UPPERCASE_LETTER = 1;
constexpr int8_t U_LOWERCASE_LETTER = 2;
constexpr int8_t U_TITLECASE_LETTER = 3;
constexpr int8_t U_MODIFIER_LETTER = 4;
constexpr int8_t U_OTHER_LETTER = 5;
constexpr int8_t U_NON_SPACING_MARK = 6;
constexpr int8_t U_ENCLOSING_MARK = 7;
constexpr int8_t U_COMBINING_SPACING_MARK = 8;
constexpr int8_t U_DECIMAL_DIGIT_NUMBER = 9;
constexpr int8_t U_LETTER_NUMBER = 10;
constexpr int8_t U_OTHER_NUMBER = 11;
constexpr int8_t U_SPACE_SEPARATOR = 12;
constexpr int8_t U_LINE_SEPARATOR = 13;
constexpr int8_t U_PARAGRAPH_SEPARATOR = 14;
constexpr int8_t U_CONTROL_CHAR = 15;
constexpr int8_t U_FORMAT_CHAR = 16;
constexpr int8_t U_PRIVATE_USE_CHAR = 17;
constexpr int8_t U_SURROGATE = 18;

// icuin72
using Tucol_open = UCollator* (*)(const char* loc, UErrorCode* status);
using Tucol_close = void (*)(UCollator* coll);
using Tucol_strcoll = int32_t (*)(const UCollator* coll, const UChar* source, int32_t sourceLength, const UChar* target,
                                  int32_t targetLength);
using Tucol_strcollUTF8 = int32_t (*)(const UCollator* coll, const char* source, int32_t sourceLength,
                                      const char* target, int32_t targetLength, UErrorCode* status);
using Tucol_setAttribute = void (*)(UCollator* coll, int32_t attr, int32_t value, UErrorCode* status);
using Tucol_getAttribute = int32_t (*)(const UCollator* coll, int32_t attr, UErrorCode* status);
using Tucol_getLocaleByType = const char* (*)(const UCollator* coll, int32_t type, UErrorCode* status);
using Tucol_getDisplayName = int32_t (*)(const char* objLoc, const char* dispLoc, UChar* result, int32_t resultLength,
                                         UErrorCode* status);
using Tucol_getAvailable = const char* (*)(int32_t localeIndex);
using Tucol_countAvailable = int32_t (*)();
using Tucol_getKeywords = UEnumeration* (*)(UErrorCode* status);
using Tucol_getKeywordValues = UEnumeration* (*)(const char* keyword, UErrorCode* status);
using Tucol_getKeywordValuesForLocale = UEnumeration* (*)(const char* key, const char* locale, UBool commonlyUsed,
                                                          UErrorCode* status);
using Tucol_openAvailableLocales = UEnumeration* (*)(UErrorCode* status);
// icuuc72
using Tuloc_canonicalize = int32_t (*)(const char* localeID, char* name, int32_t nameCapacity, UErrorCode* err);
using Tuloc_getName = int32_t (*)(const char* localeID, char* name, int32_t nameCapacity, UErrorCode* err);
using Tuloc_forLanguageTag = int32_t (*)(const char* langtag, char* localeID, int32_t localeIDCapacity,
                                         int32_t* parsedLength, UErrorCode* err);
using Tuenum_close = void (*)(UEnumeration* en);
using Tuenum_count = int32_t (*)(UEnumeration* en, UErrorCode* status);
using Tuenum_unext = const UChar* (*)(UEnumeration* en, int32_t* resultLength, UErrorCode* status);
using Tuenum_next = const char* (*)(UEnumeration* en, int32_t* resultLength, UErrorCode* status);
using Tuenum_reset = void (*)(UEnumeration* en, UErrorCode* status);
using Tu_errorName = const char* (*)(UErrorCode code);
using Tu_charType = int8_t (*)(UChar32 c);
using Tu_tolower = UChar32 (*)(UChar32 c);
using Tu_toupper = UChar32 (*)(UChar32 c);
// Full upper-casing (the length may change); locale nullptr or "" is the root locale.
using Tu_strToUpper = int32_t (*)(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                                  const char* locale, UErrorCode* pErrorCode);
// Full lower-casing, as u_strToUpper.
using Tu_strToLower = int32_t (*)(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                                  const char* locale, UErrorCode* pErrorCode);
using Tu_isUWhiteSpace = UBool (*)(UChar32 c);
// Java's whitespace: the space separators but the no-break ones, and the C0 separators.
using Tu_isWhitespace = UBool (*)(UChar32 c);
using Tubrk_open = UBreakIterator* (*)(int32_t type, const char* locale, const UChar* text, int32_t textLength,
                                       UErrorCode* status);
using Tubrk_close = void (*)(UBreakIterator* bi);
using Tubrk_first = int32_t (*)(UBreakIterator* bi);
using Tubrk_next = int32_t (*)(UBreakIterator* bi);
// Code-page converters. A converter serves one thread at a time.
using Tucnv_open = UConverter* (*)(const char* converterName, UErrorCode* err);
using Tucnv_close = void (*)(UConverter* converter);
using Tucnv_toUChars = int32_t (*)(UConverter* cnv, UChar* dest, int32_t destCapacity, const char* src,
                                   int32_t srcLength, UErrorCode* pErrorCode);
// UConverterToUCallback; the reason is ICU's UConverterCallbackReason.
using TUConverterToUCallback = void (*)(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                                        int32_t length, int32_t reason, UErrorCode* pErrorCode);
using Tucnv_setToUCallBack = void (*)(UConverter* converter, TUConverterToUCallback newAction, const void* newContext,
                                      TUConverterToUCallback* oldAction, const void** oldContext, UErrorCode* err);
// The locale name ("ru_RU") of a Windows locale identifier; its length.
using Tuloc_getLocaleForLCID = int32_t (*)(uint32_t hostID, char* locale, int32_t localeCapacity, UErrorCode* status);

// The bound entry points: nullptr until the libraries are loaded and again after.
extern Tucol_open ucol_open;
extern Tucol_close ucol_close;
extern Tucol_strcoll ucol_strcoll;
extern Tucol_strcollUTF8 ucol_strcollUTF8;
extern Tucol_setAttribute ucol_setAttribute;
extern Tucol_getAttribute ucol_getAttribute;
extern Tucol_getLocaleByType ucol_getLocaleByType;
extern Tucol_getDisplayName ucol_getDisplayName;
extern Tucol_getAvailable ucol_getAvailable;
extern Tucol_countAvailable ucol_countAvailable;
extern Tucol_getKeywords ucol_getKeywords;
extern Tucol_getKeywordValues ucol_getKeywordValues;
extern Tucol_getKeywordValuesForLocale ucol_getKeywordValuesForLocale;
extern Tucol_openAvailableLocales ucol_openAvailableLocales;
extern Tuloc_canonicalize uloc_canonicalize;
extern Tuloc_getName uloc_getName;
extern Tuloc_forLanguageTag uloc_forLanguageTag;
extern Tuenum_close uenum_close;
extern Tuenum_count uenum_count;
extern Tuenum_unext uenum_unext;
extern Tuenum_next uenum_next;
extern Tuenum_reset uenum_reset;
extern Tu_errorName u_errorName;
extern Tu_charType u_charType;
extern Tu_tolower u_tolower;
extern Tu_toupper u_toupper;
extern Tu_strToUpper u_strToUpper;
extern Tu_isUWhiteSpace u_isUWhiteSpace;
extern Tu_strToLower u_strToLower;
extern Tu_isWhitespace u_isWhitespace;
extern Tubrk_open ubrk_open;
extern Tubrk_close ubrk_close;
extern Tubrk_first ubrk_first;
extern Tubrk_next ubrk_next;
extern Tucnv_open ucnv_open;
extern Tucnv_close ucnv_close;
extern Tucnv_toUChars ucnv_toUChars;
extern Tucnv_setToUCallBack ucnv_setToUCallBack;
// ICU's callback that stops a conversion at the first byte sequence it cannot convert
// (the error then tells why), in place of the default substitution.
extern TUConverterToUCallback UCNV_TO_U_CALLBACK_STOP;
extern Tuloc_getLocaleForLCID uloc_getLocaleForLCID;

}  // namespace ICU

// The ICU table: "icudt72", "icuin72", "icuuc72" as Debian's sonames, in load order.
const TkvLibItems& ICULibraries();

// The module's start: loads the ICU table from Folder (empty = the system's
// libraries) and keeps the outcome and the error list for CheckForErrors. The first
// use of the module (CheckForErrors, ICULoaded) starts it from the system's libraries.
bool ICULoadLibraries(const String& Folder);
// The module's end: unloads the table and clears the error list.
void ICUUnloadLibraries();
// Whether the module's load succeeded (starting the module when it has not started).
bool ICULoaded();

class TkvICUDependecies {
 public:
  TkvICUDependecies() = delete;
  // Raises LibraryLoadException with the module's error list when its load failed.
  static void CheckForErrors();
};

// ICU status: success is 0 or a warning (negative), failure is positive.
inline bool ICUSuccess(ICU::UErrorCode Status) { return Status <= ICU::U_ZERO_ERROR; }
inline bool ICUFailure(ICU::UErrorCode Status) { return Status > ICU::U_ZERO_ERROR; }
String ICUErrorName(ICU::UErrorCode Status);
