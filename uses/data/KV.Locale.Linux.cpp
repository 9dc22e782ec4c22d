#include "KV.Locale.Linux.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "System.Classes.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

// The value of the first of LC_ALL, LC_COLLATE, LANG that Lookup finds non-empty.
template <typename F>
std::string CollateSetting(F Lookup) {
  for (const char* key : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    std::string v = Lookup(key);
    if (!v.empty()) return v;
  }
  return std::string();
}

// KEY=value lines of a shell-style settings file; values may be quoted.
std::string SettingFromFile(const std::string& Path, const std::string& Key) {
  std::ifstream f(Path);
  std::string line, result;
  while (std::getline(f, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    if (line.compare(p, 7, "export ") == 0) p = line.find_first_not_of(" \t", p + 7);
    if (p == std::string::npos || line.compare(p, Key.size(), Key) != 0 || line.size() <= p + Key.size() ||
        line[p + Key.size()] != '=')
      continue;
    std::string v = line.substr(p + Key.size() + 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    result = v;  // the last assignment wins, as in the shell
  }
  return result;
}

bool IsPosixName(const String& Name) {
  return Name.find_first_of(u".@") != String::npos || Name.find(u'-') == String::npos;
}

String ScriptOfModifier(const String& Modifier) {
  if (Modifier == u"latin") return u"Latn";
  if (Modifier == u"cyrillic") return u"Cyrl";
  if (Modifier == u"devanagari") return u"Deva";
  return String();  // euro, valencia and the like say nothing about the sort order
}

}  // namespace

TkvLocaleLinux::TkvLocaleLinux(const String& SystemLocaleFile) : FSystemLocaleFile(SystemLocaleFile) {}

String TkvLocaleLinux::OSDefaultSystemLocaleName() {
  const std::string path = UTF16ToUTF8(FSystemLocaleFile);
  return UTF8ToUTF16(CollateSetting([&](const char* Key) { return SettingFromFile(path, Key); }));
}

String TkvLocaleLinux::OSDefaultUserLocaleName() {
  const std::string v = CollateSetting([](const char* Key) {
    const char* e = std::getenv(Key);
    return std::string(e ? e : "");
  });
  return v.empty() ? OSDefaultSystemLocaleName() : UTF8ToUTF16(v);
}

void TkvLocaleLinux::EnumOSLocaleIDs(TStrings& DestStringList) {
  DestStringList.Clear();
  DestStringList.Add(String());  // the locale without a language, as the invariant one
  FILE* p = popen("locale -a 2>/dev/null", "r");
  if (!p) RaiseLastOSError();
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) DestStringList.Add(UTF8ToUTF16(s));
  }
  pclose(p);
}

String TkvLocaleLinux::OStoICULocaleID(const String& OSLocaleID) {
  if (OSLocaleID == u"C" || OSLocaleID == u"POSIX" || OSLocaleID.starts_with(u"C.") || OSLocaleID.starts_with(u"C@"))
    return TkvLocaleDetails::CreateFromWindowsLocale(String()).AsICULocaleID();
  if (OSLocaleID.empty() || !IsPosixName(OSLocaleID))
    return TkvLocaleDetails::CreateFromWindowsLocale(OSLocaleID).AsICULocaleID();
  static const TRegEx re(u"^([a-zA-Z]{2,8})(_([a-zA-Z0-9]+))?(\\.[a-zA-Z0-9_-]+)?(@([a-zA-Z0-9_-]+))?$");
  const TMatch m = re.Match(OSLocaleID);
  if (!m.Success()) return String();
  TkvLocaleDetails d;
  d.Language = m.Groups()[1].Value;
  const String script = m.Groups()[5].Success ? ScriptOfModifier(m.Groups()[6].Value) : String();
  if (!script.empty()) d.Language += u"_" + script;
  if (m.Groups()[2].Success) d.Country = m.Groups()[3].Value;
  return d.AsICULocaleID();
}

Ref<IkvLocale> LocaleServices() {
  static const Ref<IkvLocale> services(new TkvLocaleLinux());
  return services;
}
