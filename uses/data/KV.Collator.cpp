#include "KV.Collator.h"

#include "KV.ICU.h"
#include "System.SysUtils.h"

namespace {

using namespace ICU;

constexpr int32_t kNameBuffer = 100;  // display names are fetched into this many units first

std::string U8(const String& S) { return UTF16ToUTF8(S); }

int32_t Sign(int32_t V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

// The locale of the given type of a collator; empty on an ICU error.
String CollationLocale(const String& ICULocaleID, int32_t Type) {
  if (ICULocaleID.empty() || !ICULoaded()) return String();
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open(U8(ICULocaleID).c_str(), &status);
  if (!coll || ICUFailure(status)) {
    if (coll) ucol_close(coll);
    return String();
  }
  status = U_ZERO_ERROR;
  const char* loc = ucol_getLocaleByType(coll, Type, &status);
  String result = (loc && ICUSuccess(status)) ? UTF8ToUTF16(loc) : String();
  ucol_close(coll);
  return result;
}

// The display name of the locale of the given type of an open collator.
String DisplayNameOfCollator(const UCollator* Coll, int32_t Type) {
  UErrorCode status = U_ZERO_ERROR;
  const char* loc = ucol_getLocaleByType(Coll, Type, &status);
  if (!loc || ICUFailure(status))
    throw Exception(Format(u"Unable to get locale display name. [%s]", {ICUErrorName(status)}));
  return ICULocaleDisplayName(UTF8ToUTF16(loc));
}

}  // namespace

bool ICUDisplayLocale(std::string& DisplayLocale, int32_t& Status) {
  Status = U_ZERO_ERROR;
  UCollator* display = ucol_open(nullptr, &Status);  // the process's default locale
  if (!display || ICUFailure(Status)) {
    if (display) ucol_close(display);
    return false;
  }
  const char* loc = ucol_getLocaleByType(display, ULOC_VALID_LOCALE, &Status);
  DisplayLocale = (loc && ICUSuccess(Status)) ? loc : "";
  ucol_close(display);
  return ICUSuccess(Status);
}

bool ICUDisplayName(const std::string& Locale, const std::string& DisplayLocale, String& Name, int32_t& Status) {
  Name.assign(kNameBuffer, u'\0');
  Status = U_ZERO_ERROR;
  int32_t len = ucol_getDisplayName(Locale.c_str(), DisplayLocale.c_str(), Name.data(), kNameBuffer, &Status);
  if (len > kNameBuffer) {
    Name.assign(static_cast<size_t>(len), u'\0');
    Status = U_ZERO_ERROR;
    len = ucol_getDisplayName(Locale.c_str(), DisplayLocale.c_str(), Name.data(), len, &Status);
  }
  if (len <= 0 || ICUFailure(Status)) {
    Name.clear();
    return false;
  }
  Name.resize(static_cast<size_t>(len));
  return true;
}

String ICULocaleDisplayName(const String& ICULocale) {
  TkvICUDependecies::CheckForErrors();
  std::string display;
  int32_t status = U_ZERO_ERROR;
  if (!ICUDisplayLocale(display, status))
    throw Exception(Format(u"Unable to open display collator [%s]", {ICUErrorName(status)}));
  String name;
  if (!ICUDisplayName(U8(ICULocale), display, name, status))
    throw Exception(Format(u"Unable to get locale display name. [%s]", {ICUErrorName(status)}));
  return name;
}

String GetCollationValidLocale(const String& ICULocaleID) { return CollationLocale(ICULocaleID, ULOC_VALID_LOCALE); }

String GetCollationActualLocale(const String& ICULocaleID) { return CollationLocale(ICULocaleID, ULOC_ACTUAL_LOCALE); }

TkvICUCollator::TkvICUCollator(const String& Locale, bool NumericalSort) : FOriginalLocaleID(Locale) {
  TkvICUDependecies::CheckForErrors();
  UErrorCode status = U_ZERO_ERROR;
  FCollator = ucol_open(U8(Locale).c_str(), &status);  // "" opens the root collation
  if (!FCollator || ICUFailure(status)) {
    if (FCollator) ucol_close(FCollator);
    FCollator = nullptr;
    throw Exception(Format(u"Unable to open collator for %s [%d]", {Locale, status}));
  }
  status = U_ZERO_ERROR;
  ucol_setAttribute(FCollator, UCOL_NUMERIC_COLLATION, NumericalSort ? UCOL_ON : UCOL_OFF, &status);
  if (ICUFailure(status)) {
    ucol_close(FCollator);
    FCollator = nullptr;
    throw Exception(Format(u"Unable to set attribute [%d, %s]", {status, ICUErrorName(status)}));
  }
}

TkvICUCollator::~TkvICUCollator() {
  if (FCollator && ucol_close) ucol_close(FCollator);
}

String TkvICUCollator::GetICULocaleID() { return GetCollationValidLocale(FOriginalLocaleID); }

String TkvICUCollator::GetDisplayName() { return DisplayNameOfCollator(FCollator, ULOC_VALID_LOCALE); }

String TkvICUCollator::GetDisplayNameActual() { return DisplayNameOfCollator(FCollator, ULOC_ACTUAL_LOCALE); }

int32_t TkvICUCollator::Compare(const String& FirstString, const String& SecondString) {
  return CompareUTF16(static_cast<int32_t>(FirstString.size()), FirstString.data(),
                      static_cast<int32_t>(SecondString.size()), SecondString.data());
}

int32_t TkvICUCollator::CompareUTF16(int32_t CharCount1, const char16_t* U16Str1, int32_t CharCount2,
                                     const char16_t* U16Str2) {
  if (CharCount1 <= 0) return CharCount2 <= 0 ? 0 : -1;
  if (CharCount2 <= 0) return 1;
  return Sign(ucol_strcoll(FCollator, U16Str1, CharCount1, U16Str2, CharCount2));
}

int32_t TkvICUCollator::CompareUTF8(int32_t CharCount1, const char* U8Str1, int32_t CharCount2, const char* U8Str2) {
  if (CharCount1 <= 0) return CharCount2 <= 0 ? 0 : -1;
  if (CharCount2 <= 0) return 1;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t r = ucol_strcollUTF8(FCollator, U8Str1, CharCount1, U8Str2, CharCount2, &status);
  if (ICUFailure(status))
    throw Exception(Format(u"Failure on ucol_strcollUTF8 [%d, %s]", {status, ICUErrorName(status)}));
  return Sign(r);
}

IComparer<String> TkvICUCollator::GetComparer() {
  Ref<IkvCollator> self(this);
  return [self](const String& L, const String& R) { return self->Compare(L, R); };
}

Ref<IkvCollator> CreateICUComparer(const String& Locale, bool NumericalSort) {
  return Ref<IkvCollator>(new TkvICUCollator(Locale, NumericalSort));
}
