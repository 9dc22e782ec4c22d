#include "KV.Locale.h"

#include "KV.ICU.h"
#include "System.RegularExpressions.h"

namespace {

String GroupValue(const TMatch& M, int32_t Index) {
  const TGroup g = M.Groups()[Index];
  return g.Success ? g.Value : String();
}

}  // namespace

TkvLocaleDetails TkvLocaleDetails::CreateFromWindowsLocale(const String& WindowsLocale) {
  TkvLocaleDetails d;
  if (WindowsLocale.empty()) {
    d.Language = u"root";
    return d;
  }
  static const TRegEx re(u"^([a-zA-Z0-9]+)(-([a-zA-Z0-9]+))?(_([a-zA-Z0-9]+))?");
  const TMatch m = re.Match(WindowsLocale);
  if (!m.Success()) return d;
  d.Language = GroupValue(m, 1);
  d.Country = GroupValue(m, 3);
  d.Collation = GroupValue(m, 5);
  if (d.Collation == u"phoneb")
    d.Collation = u"phonebook";
  else if (d.Collation == u"radstr")
    d.Collation = u"unihan";
  return d;
}

TkvLocaleDetails TkvLocaleDetails::CreateFromLDML(const String& LDML) {
  TkvLocaleDetails d;
  static const TRegEx re(u"^([a-z0-9]+)([-_]([a-z]{2,}))?(-u(-co-([a-zA-Z0-9]+)(-?kn(-(true|false))?)?))?",
                         {roIgnoreCase, roNotEmpty});
  const TMatch m = re.Match(LDML);
  if (!m.Success()) return d;
  d.Language = GroupValue(m, 1);
  d.Country = GroupValue(m, 3);
  d.Collation = GroupValue(m, 6);
  return d;
}

String TkvLocaleDetails::AsICULocaleID() const {
  if (Language.empty() || !ICULoaded()) return String();
  String id = Language;
  if (!Country.empty()) id += u"_" + Country;
  if (!Collation.empty()) id += u"@collation=" + Collation;
  constexpr int32_t kCapacity = 100;
  char buffer[kCapacity + 1] = {};
  ICU::UErrorCode status = ICU::U_ZERO_ERROR;
  const int32_t len = ICU::uloc_getName(UTF16ToUTF8(id).c_str(), buffer, kCapacity, &status);
  // An id that does not fit (or fills the buffer without its terminator) is a failure.
  if (ICUFailure(status) || status == ICU::U_STRING_NOT_TERMINATED_WARNING || len < 0 || len >= kCapacity)
    return String();
  // ICU canonicalises the root locale to the empty name; the system calls it "root".
  if (len == 0) return id == u"root" ? id : String();
  return UTF8ToUTF16(std::string_view(buffer, static_cast<size_t>(len)));
}
