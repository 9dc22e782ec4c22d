#include "KV.LocaleBase.h"

#include <array>
#include <string>

#include "KV.Collator.h"
#include "KV.ICU.h"
#include "System.Classes.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

using namespace ICU;

// Collation variants that are never offered as sort orders of their own.
bool NeverListed(std::string_view Value) {
  static constexpr std::array<std::string_view, 5> kNever = {"standard", "eor", "emoji", "search", "searchjl"};
  for (std::string_view v : kNever)
    if (v == Value) return true;
  return false;
}

// Closes an ICU enumeration when it goes out of scope.
struct TEnumGuard {
  UEnumeration* E;
  ~TEnumGuard() {
    if (E) uenum_close(E);
  }
};

String DisplayNameOrEmpty(const std::string& Locale, const std::string& DisplayLocale) {
  String name;
  int32_t status = U_ZERO_ERROR;
  ICUDisplayName(Locale, DisplayLocale, name, status);
  return name;
}

}  // namespace

void TkvLocaleBase::EnumICULocales(TStrings& DestLocales, TStrings& DestDisplayNames) {
  DestLocales.Clear();
  DestDisplayNames.Clear();
  TkvICUDependecies::CheckForErrors();

  bool haveKeyword = false;
  const std::string keyword = "collation";
  {
    UErrorCode status = U_ZERO_ERROR;
    TEnumGuard keywords{ucol_getKeywords(&status)};
    if (keywords.E && ICUSuccess(status)) {
      int32_t len = 0;
      while (const char* k = uenum_next(keywords.E, &len, &status)) {
        if (ICUFailure(status)) break;
        if (keyword == std::string_view(k, static_cast<size_t>(len))) {
          haveKeyword = true;
          break;
        }
      }
    }
  }

  std::string display;
  int32_t status = U_ZERO_ERROR;
  if (!ICUDisplayLocale(display, status)) throw Exception(Format(u"Unable to open display collator [%d]", {status}));

  const int32_t count = ucol_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* loc = ucol_getAvailable(i);
    if (!loc) continue;
    const std::string locale = loc;
    DestDisplayNames.Add(DisplayNameOrEmpty(locale, display));
    DestLocales.Add(UTF8ToUTF16(locale));
    if (!haveKeyword) continue;
    UErrorCode st = U_ZERO_ERROR;
    TEnumGuard values{ucol_getKeywordValuesForLocale(keyword.c_str(), locale.c_str(), 1, &st)};
    if (!values.E || ICUFailure(st) || uenum_count(values.E, &st) <= 0) continue;
    int32_t len = 0;
    while (const char* v = uenum_next(values.E, &len, &st)) {
      if (ICUFailure(st)) break;
      const std::string value(v, static_cast<size_t>(len));
      if (NeverListed(value)) continue;
      const std::string id = locale + "@" + keyword + "=" + value;
      DestDisplayNames.Add(DisplayNameOrEmpty(id, display));
      DestLocales.Add(UTF8ToUTF16(id));
    }
  }
}

std::vector<TkvLocaleRec> TkvLocaleBase::EnumICULocaleArray() {
  TStringList locales, names;
  EnumICULocales(locales, names);
  std::vector<TkvLocaleRec> result;
  result.reserve(static_cast<size_t>(locales.Count()));
  for (int32_t i = 0; i < locales.Count(); ++i) result.push_back({locales.Strings(i), names.Strings(i)});
  return result;
}

String TkvLocaleBase::GetLocaleDisplayName(const String& ICULocaleID) {
  TkvICUDependecies::CheckForErrors();
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open(UTF16ToUTF8(ICULocaleID).c_str(), &status);
  if (!coll || ICUFailure(status)) {
    if (coll) ucol_close(coll);
    throw Exception(Format(u"Unable to open collator for %s [%s]", {ICULocaleID, ICUErrorName(status)}));
  }
  status = U_ZERO_ERROR;
  const char* valid = ucol_getLocaleByType(coll, ULOC_VALID_LOCALE, &status);
  const String locale = (valid && ICUSuccess(status)) ? UTF8ToUTF16(valid) : String();
  ucol_close(coll);
  if (!valid || ICUFailure(status))
    throw Exception(Format(u"Unable to get locale display name. [%s]", {ICUErrorName(status)}));
  return ICULocaleDisplayName(locale);
}

String TkvLocaleBase::DefaultSystemLocale() { return OStoICULocaleID(OSDefaultSystemLocaleName()); }

String TkvLocaleBase::DefaultUserLocale() { return OStoICULocaleID(OSDefaultUserLocaleName()); }

String TkvLocaleBase::SuggestedUserICULocale() {
  const String actual = GetCollationActualLocale(DefaultUserLocale());
  return actual == u"root" ? String() : actual;
}

bool TkvLocaleBase::ReadLocaleSetting(const String& Source, String& LocaleName, String& LocaleDisplayName) {
  LocaleName.clear();
  LocaleDisplayName.clear();
  static const TRegEx icuForm(u"\"([^\"]*) \\[icu\\]\" *, *\"([^\"]*)\"");
  const TMatch m = icuForm.Match(Source);
  if (m.Success()) {
    LocaleName = m.Groups()[1].Value;
    LocaleDisplayName = m.Groups()[2].Value;
    return true;
  }
  static const TRegEx osForm(u"\"([^\"]*)\" *, *\"([^\"]*)\"");
  const TMatch o = osForm.Match(Source);
  if (!o.Success()) return false;
  const String osName = o.Groups()[1].Value;
  if (!osName.empty()) LocaleName = TkvLocaleDetails::CreateFromWindowsLocale(osName).AsICULocaleID();
  return true;
}

void TkvLocaleBase::WriteLocaleSetting(const String& LocaleName, const String& LocaleDisplayName, String& Dest) {
  Dest = u"\"" + LocaleName + u" [icu]\",\"" + LocaleDisplayName + u"\"";
}
