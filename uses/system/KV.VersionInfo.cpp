#include "KV.VersionInfo.h"

#include "LmrVersion.h"
#include "OS.KnownFolders.h"
#include "System.SysUtils.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

bool SameFile(const String& A, const String& B) {
  struct stat sa, sb;
  if (stat(UTF16ToUTF8(A).c_str(), &sa) != 0 || stat(UTF16ToUTF8(B).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TVersionInfo CompiledInVersionInfo() {
  TVersionInfo v;
  v.CompanyName = u"Korvane";
  v.FileVersion = UTF8ToUTF16(LMR_VERSION_STRING);
  v.LegalCopyright = u"GPL-3.0-or-later";
  v.ProductName = u"Lumorascene";
  v.ProductVersion = v.FileVersion;
  return v;
}

uint64_t PartValue(const String& Part) {
  String t = Trim(Part);
  if (t == u"A") return 0;
  if (t == u"B") return 1;
  int64_t n = StrToInt(Part);
  return static_cast<uint64_t>(std::clamp<int64_t>(n + 2, 0, 0xFFFF));
}

}  // namespace

TVersionInfo ReadFileVersionInfo(const String& FileName) {
  String self = OSProgramFileName();
  if (!self.empty() && !FileName.empty() && SameFile(FileName, self)) return CompiledInVersionInfo();
  return TVersionInfo{};
}

const TVersionInfo& AppVersionInfo() {
  static const TVersionInfo info = [] {
    TVersionInfo v = CompiledInVersionInfo();
    if (v.ProductBuild.empty()) v.ProductBuild = v.FileVersion;
    if (EndsStr(u".0", v.ProductBuild)) v.ProductBuild.resize(v.ProductBuild.size() - 2);
    return v;
  }();
  return info;
}

uint64_t VersionStringToInt64(const String& S) {
  uint64_t result = 0;
  int part = 0;
  String cur;
  auto finish = [&] {
    if (part < 4 && !cur.empty()) result |= PartValue(cur) << (48 - 16 * part);
    ++part;
    cur.clear();
  };
  for (Char c : S) {
    if (c == u'.')
      finish();
    else
      cur.push_back(c);
  }
  finish();
  return result;
}

int32_t CountDots(const String& S) { return static_cast<int32_t>(std::count(S.begin(), S.end(), u'.')); }

String TruncateVersionString(const String& S, int32_t Count) {
  int32_t seen = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'.' && ++seen == Count + 1) return S.substr(0, i);
  }
  return S;
}

int32_t CompareVersionStrings(const String& A, const String& B) {
  int32_t n = std::min(CountDots(A), CountDots(B));
  uint64_t a = VersionStringToInt64(TruncateVersionString(A, n));
  uint64_t b = VersionStringToInt64(TruncateVersionString(B, n));
  return a > b ? 1 : (a < b ? -1 : 0);
}
