/*
 * Runs one directory search: the constructor splits the path into folder and mask, takes a sorted
 * snapshot of the matching names, and moves to the first result. Advance then walks that snapshot,
 * turning each name into attributes, size and time with lstat or stat, and passes over entries
 * that have vanished or carry an excluded attribute. FindNext repeats that step, and the accessors
 * and SearchRec read whatever result it last stored. Attributes are therefore as fresh as the
 * step, while the set of names is fixed at construction.
 */
#include "KV.FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "KV.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// Windows' file times count 100 ns from 1601-01-01 UTC.
constexpr int64_t kUnixEpochAsFileTimeSeconds = 11644473600LL;

TFileTime UnixToFileTime(int64_t Sec, int64_t NSec) {
  // Second 0 of 1970 becomes 116444736000000000; nanoseconds below a full 100 are dropped.
  return Int64ToFileTime((Sec + kUnixEpochAsFileTimeSeconds) * 10000000 + NSec / 100);
}

bool HasWildCards(const String& Mask) { return Mask.find_first_of(u"*?") != String::npos; }

// The folder order of NTFS, roughly: ASCII letters without case, then exactly.
bool NameLess(const std::string& A, const std::string& B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    // Folding upwards matters for the characters between the two cases: "_" (95) sorts after "B"
    // (66), so "ab" comes before "a_".
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    if (a != b) return a < b;
  }
  if (A.size() != B.size()) return A.size() < B.size();
  // Reached only for names that differ at most in case; the exact comparison gives them a fixed
  // order, "A" before "a".
  return A < B;
}

}  // namespace

bool kvMatchesFileMask(const String& MaskUpper, const String& Name) {
  const String name = AnsiUpperCase(Name);
  // Greedy match with one back-tracking point: the last "*" seen.
  size_t m = 0, n = 0, starM = String::npos, starN = 0;
  while (n < name.size()) {
    if (m < MaskUpper.size() && (MaskUpper[m] == u'?' || MaskUpper[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < MaskUpper.size() && MaskUpper[m] == u'*') {
      starM = m++;
      starN = n;
    } else if (starM != String::npos) {
      // The last star takes one more character and matching resumes behind it. Mask "*AB" on
      // "AAB": the star first takes nothing, "B" fails against the second "A", the star then takes
      // one "A" and "AB" fits the rest.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < MaskUpper.size() && MaskUpper[m] == u'*') ++m;
  return m == MaskUpper.size();
}

TkvFileSearch::TkvFileSearch(const String& Path, uint32_t Attr) {
  // With the dot gone, "*.*" also finds names that have no extension.
  const String path = StringReplace(Path, u"*.*", u"*", {rfReplaceAll});
  const String folder = ExtractFilePath(path);
  const String mask = ExtractFileName(path);
  // Only these three bits can exclude: passing just kvFileAttrDirectory leaves hidden and system
  // entries out.
  FSearch.ExcludeAttr = ~Attr & (kvFileAttrHidden | kvFileAttrSystem | kvFileAttrDirectory);
  FSearch.Folder8 = UTF16ToUTF8(folder);
  FSearch.Open = true;
  if (mask.empty()) {
    // A folder path with its delimiter names no entry.
  } else if (!HasWildCards(mask)) {
    // No folder is read here; the lstat in Advance decides whether the entry exists.
    FSearch.Names.push_back(UTF16ToUTF8(mask));
  } else {
    DIR* d = opendir(FSearch.Folder8.empty() ? "." : FSearch.Folder8.c_str());
    if (d) {
      const String maskUpper = AnsiUpperCase(mask);
      while (dirent* e = readdir(d)) {
        std::string name8 = e->d_name;
        // A name that is not UTF-8 cannot be named by a path of ours.
        if (!IsValidUTF8(name8) || !kvMatchesFileMask(maskUpper, UTF8ToUTF16(name8))) continue;
        FSearch.Names.push_back(std::move(name8));
      }
      closedir(d);
      std::sort(FSearch.Names.begin(), FSearch.Names.end(), NameLess);
    } else {
      FSearch.ListFailed = true;
    }
  }
  // The first result is already loaded, so callers check Found before calling FindNext, or they
  // skip an entry.
  FFound = Advance();
}

TkvFileSearch::~TkvFileSearch() { FindClose(); }

bool TkvFileSearch::FindNext() {
  FFound = Advance();
  return FFound;
}

void TkvFileSearch::FindClose() {
  FSearch.Open = false;
  FSearch.Names.clear();
  FSearch.Names.shrink_to_fit();
  FSearch.Next = 0;
}

bool TkvFileSearch::Advance() {
  while (FSearch.Open && FSearch.Next < FSearch.Names.size()) {
    const std::string& name8 = FSearch.Names[FSearch.Next++];
    const std::string full = FSearch.Folder8 + name8;
    struct stat lst {};
    if (lstat(full.c_str(), &lst) != 0) continue;  // gone since the folder was read
    uint32_t attr = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
      // A link is listed with the kind, size and date of its target; a dangling
      // one as a file of its own.
      attr |= kvFileAttrReparsePoint;
      if (stat(full.c_str(), &st) != 0) st = lst;
    }
    if (S_ISDIR(st.st_mode))
      attr |= kvFileAttrDirectory;
    else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
      attr |= kvFileAttrArchive;
    else
      attr |= kvFileAttrSystem;
    if (!(st.st_mode & S_IWUSR)) attr |= kvFileAttrReadOnly;
    if (name8.size() > 1 && name8[0] == '.' && name8 != "..") attr |= kvFileAttrHidden;
    // Tested before any result field is written, so skipped entries, and the end of the search,
    // leave the previous result's values in place.
    if (attr & FSearch.ExcludeAttr) continue;
    FSearch.Name = UTF8ToUTF16(name8);
    FSearch.Attr = attr;
    FSearch.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    FSearch.MTimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    FSearch.MTimeNSec = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
  }
  return false;
}

TDateTime TkvFileSearch::TimeStampUTC() const {
  return FileTimeToDateTime(UnixToFileTime(FSearch.MTimeSec, FSearch.MTimeNSec));
}

TDateTime TkvFileSearch::TimeStamp() const {
  return FileTimeToLocalDateTime(UnixToFileTime(FSearch.MTimeSec, FSearch.MTimeNSec));
}

TkvSearchRec TkvFileSearch::SearchRec() const {
  TkvSearchRec r;
  r.Size = FSearch.Size;
  r.Attr = FSearch.Attr;
  r.Name = FSearch.Name;
  r.TimeStamp = TimeStamp();
  r.TimeStampUTC = TimeStampUTC();
  return r;
}
