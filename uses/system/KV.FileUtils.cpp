#include "KV.FileUtils.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KV.DateUtils.h"
#include "KV.FileList.h"
#include "KV.Utils.h"
#include "OS.AtomicFile.h"
#include "OS.Fd.h"
#include "OS.FileLock.h"
#include "OS.KnownFolders.h"
#include "System.Classes.h"
#include "System.Clock.h"
#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Small path helpers ('/' is the only delimiter)
// ---------------------------------------------------------------------------

std::string U8(const String& S) { return UTF16ToUTF8(S); }

// "" gives "/" alone, as the folder functions do when a folder cannot be named.
String WithDelimiter(const String& P) { return IncludeTrailingPathDelimiter(P); }
String FolderPart(const String& P) { return ExtractFilePath(P); }
String NamePart(const String& P) { return ExtractFileName(P); }

bool EndsTextAscii(const String& S, const String& Suffix) {
  if (S.size() < Suffix.size()) return false;
  for (size_t i = 0; i < Suffix.size(); ++i) {
    Char a = S[S.size() - Suffix.size() + i], b = Suffix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<Char>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<Char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

bool IsInvalidNameChar(Char C) {
  return C < 32 || C == u'"' || C == u'*' || C == u'/' || C == u':' || C == u'<' || C == u'>' || C == u'?' ||
         C == u'\\' || C == u'|';
}

// ---------------------------------------------------------------------------
// Ticks and base 36
// ---------------------------------------------------------------------------

// The lower-case base-36 text of the millisecond tick (digits 0-9, then a-z).
String TickName() { return LowerCase(IntToBase36(ClockTicks())); }

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool StatPath(const String& Path, struct stat& St) { return !Path.empty() && stat(U8(Path).c_str(), &St) == 0; }

// Owns a descriptor from open() or FileOpen()/FileCreate().
class TFdGuard {
 public:
  explicit TFdGuard(int Fd = -1) : FFd(Fd) {}
  ~TFdGuard() { Reset(); }
  TFdGuard(const TFdGuard&) = delete;
  TFdGuard& operator=(const TFdGuard&) = delete;
  int Get() const { return FFd; }
  void Reset(int Fd = -1) {
    if (FFd >= 0) FileClose(FFd);  // also right for plain descriptors
    FFd = Fd;
  }
  int Release() {
    int f = FFd;
    FFd = -1;
    return f;
  }

 private:
  int FFd;
};

// Copies the rest of Src to Dst in blocks, reporting the running total; false on an
// error or a stop (Stopped tells which).
bool CopyData(int Src, int Dst, int64_t Total, const TkvFileProgressFunc& Progress, bool& Stopped) {
  Stopped = false;
  std::vector<char> buf(1 << 20);
  int64_t done = 0;
  if (Progress && Total > 0 && Progress(Total, 0)) {
    Stopped = true;
    return false;
  }
  for (;;) {
    ssize_t n = OSReadSome(Src, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!OSWriteAll(Dst, buf.data(), static_cast<size_t>(n))) return false;
    done += n;
    if (Progress && Total > 0 && Progress(Total, done)) {
      Stopped = true;
      return false;
    }
  }
}

// Copies Source to a new file Target (replacing it) with the source's mode and times.
bool CopyWholeFile(const std::string& Source, const std::string& Target, const TkvFileProgressFunc& Progress) {
  TFdGuard src(open(Source.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.Get() < 0) return false;
  struct stat st {};
  if (fstat(src.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  struct stat tst {};
  if (stat(Target.c_str(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) return false;
  TFdGuard dst(open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
  if (dst.Get() < 0) return false;
  bool stopped = false;
  bool ok = CopyData(src.Get(), dst.Get(), static_cast<int64_t>(st.st_size), Progress, stopped);
  if (ok) {
    (void)fchmod(dst.Get(), st.st_mode & 07777);
    timespec times[2] = {st.st_atim, st.st_mtim};
    (void)futimens(dst.Get(), times);
  }
  if (close(dst.Release()) != 0) ok = false;
  if (!ok) unlink(Target.c_str());
  return ok;
}

// Windows' file times count 100 ns from 1601-01-01 UTC.
constexpr int64_t kUnixEpochAsFileTimeSeconds = 11644473600LL;

TFileTime UnixToFileTime(const timespec& T) {
  return Int64ToFileTime((static_cast<int64_t>(T.tv_sec) + kUnixEpochAsFileTimeSeconds) * 10000000 + T.tv_nsec / 100);
}

timespec FileTimeToUnix(const TFileTime& FT) {
  int64_t n = FileTimeToInt64(FT);
  int64_t sec = n / 10000000 - kUnixEpochAsFileTimeSeconds;
  int64_t rest = n % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

// ---------------------------------------------------------------------------
// Spawning desktop helpers (argument vectors, never a shell)
// ---------------------------------------------------------------------------

// Starts Argv[0] (searched in PATH) in WorkDir (empty: ours); -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& Argv, const std::string& WorkDir) {
  std::vector<char*> args;
  for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!WorkDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, WorkDir.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

int WaitExit(pid_t Pid) {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the helpers one after another on a detached thread (the desktop programs may
// take a while), each tried only when the previous one failed, and reaps them.
void SpawnDetached(std::vector<std::vector<std::string>> Commands, std::string WorkDir) {
  std::thread([Commands = std::move(Commands), WorkDir = std::move(WorkDir)] {
    for (const auto& cmd : Commands) {
      pid_t pid = Spawn(cmd, WorkDir);
      if (pid > 0 && WaitExit(pid) == 0) return;
    }
  }).detach();
}

// A relative name that starts with '-' would be taken for an option.
std::string SafeArgument(const std::string& Path) {
  if (!Path.empty() && Path[0] == '-') return "./" + Path;
  return Path;
}

std::string FileUri(const std::string& AbsPath) {
  static const char* hex = "0123456789ABCDEF";
  std::string r = "file://";
  for (unsigned char c : AbsPath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      r.push_back(static_cast<char>(c));
    } else {
      r.push_back('%');
      r.push_back(hex[c >> 4]);
      r.push_back(hex[c & 15]);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Shell-link reading (every offset and size comes from the file: 64-bit sums)
// ---------------------------------------------------------------------------

const uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

uint32_t Le32(const std::string& D, uint64_t At) {
  return static_cast<uint32_t>(static_cast<uint8_t>(D[At])) |
         static_cast<uint32_t>(static_cast<uint8_t>(D[At + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(D[At + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(D[At + 3])) << 24;
}

uint16_t Le16(const std::string& D, uint64_t At) {
  return static_cast<uint16_t>(static_cast<uint8_t>(D[At]) | static_cast<uint8_t>(D[At + 1]) << 8);
}

// The local base path of a shell-link file's bytes; empty when there is none.
String LinkLocalBasePath(const std::string& D) {
  const uint64_t size = D.size();
  if (size < 24 || static_cast<uint8_t>(D[0]) != 0x4C) return {};
  if (std::memcmp(D.data() + 4, kLinkClsid, 16) != 0) return {};
  const uint32_t flags = Le32(D, 20);
  if (!(flags & 0x2)) return {};  // HasLinkInfo
  uint64_t l = 76;
  if (flags & 0x1) {  // HasLinkTargetIDList
    if (size < 78) return {};
    l = 78 + static_cast<uint64_t>(Le16(D, 76));
  }
  if (l + 8 > size) return {};
  const uint64_t headerSize = Le32(D, l + 4);
  if (l + headerSize + 4 > size) return {};
  const uint64_t volumeIdSize = Le32(D, l + headerSize);
  const uint64_t p = l + headerSize + volumeIdSize;
  if (p + 1 > size) return {};
  String r;
  for (uint64_t i = p; i < size && D[i] != '\0'; ++i) r.push_back(static_cast<Char>(static_cast<uint8_t>(D[i])));
  return r;
}

// The digest of a hash kind; nothing for an unknown kind.
std::optional<THashDigest> MakeDigest(uint8_t Kind) {
  switch (Kind) {
    case 0: return THashDigest(THashMD5::Create());
    case 1: return THashDigest(THashSHA1::Create());
    case 2: return THashDigest(THashSHA2::Create(THashSHA2::TSHA2Version::SHA256));
    default: return std::nullopt;
  }
}

// A stored drive-letter path (C:\Music) or network path (\\server\share) names nothing here.

constexpr int32_t kS_OK = 0;
constexpr int32_t kS_FALSE = 1;
constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t kFileNotFound = static_cast<int32_t>(0x80070002u);  // HRESULT of ERROR_FILE_NOT_FOUND

}  // namespace

// ---------------------------------------------------------------------------
// Lock files
// ---------------------------------------------------------------------------

bool OpenLockFile(const String& FileName, TkvLockFileInfo& Info, uint32_t TimeoutMs, bool Exclusive) {
  if (Info.Locked) {
    // The record still holds a file; it must be closed first.
    return false;
  }
  const std::string path = U8(FileName);
  TOSFd fd = OSTryLockFile(path, Exclusive, true);
  if (!fd && errno == ENOENT && !FolderPart(FileName).empty()) {
    // A missing folder is made once, at once.
    try {
      ForceDirectories(FolderPart(FileName));
    } catch (const Exception&) {
      // The next attempt reports the folder's failure as a failure to lock.
    }
  }
  if (!fd && !path.empty()) fd = OSOpenLockFile(path, Exclusive, true, TimeoutMs);
  if (!fd) {
    Info.LockFP = -1;
    return false;
  }
  // An exclusive lock file is created anew; one that cannot be emptied is still held.
  if (Exclusive) (void)ftruncate(fd.Get(), 0);
  Info.LockFP = fd.Release();
  Info.Filename = FileName;
  Info.Exclusive = Exclusive;
  Info.Locked = true;
  return true;
}

bool CreateLockFile(const String& FileName, TkvLockFileInfo& Info, uint32_t TimeoutMs) {
  return OpenLockFile(FileName, Info, TimeoutMs, true);
}

bool CloseLockFile(TkvLockFileInfo& Info) {
  if (!Info.Locked) return true;
  TOSFd fd(Info.LockFP);
  const bool deleted = OSReleaseLockFile(fd, U8(Info.Filename), Info.Exclusive);
  Info.Locked = false;
  Info.LockFP = -1;
  Info.Filename.clear();
  return deleted;
}

// ---------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------

String GetShellFolderPath(int32_t CSIDL) {
  String r;
  switch (CSIDL) {
    case 0x1A: r = OSKnownFolder(TOSKnownFolder::UserData); break;         // CSIDL_APPDATA
    case 0x23: r = OSKnownFolder(TOSKnownFolder::ComputerData); break;     // CSIDL_COMMON_APPDATA
    case 0x2E: r = OSKnownFolder(TOSKnownFolder::SharedDocuments); break;  // CSIDL_COMMON_DOCUMENTS
    default: return {};
  }
  while (r.size() > 1 && r.back() == u'/') r.pop_back();
  return r;
}

String GetHomeDir() { return WithDelimiter(GetShellFolderPath(0x1A)); }
String GetPublicDir() { return WithDelimiter(GetShellFolderPath(0x23)); }
String GetCommonDocumentsDir() { return WithDelimiter(GetShellFolderPath(0x2E)); }
String GetTempDir() { return WithDelimiter(OSKnownFolder(TOSKnownFolder::Temp)); }
String GetOwnTempDir() { return GetTempDir() + u"krvan/"; }
String GetProgramFilesDir() { return {}; }
String GetProgramFileName() { return OSProgramFileName(); }
String GetProgramDir() { return FolderPart(OSProgramFileName()); }

// ---------------------------------------------------------------------------
// Unique names
// ---------------------------------------------------------------------------

String CreateUniqueSubDir(const String& Folder, const String& Prefix) {
  const String base = WithDelimiter(Folder) + Prefix;
  try {
    ForceDirectories(WithDelimiter(Folder));
  } catch (const Exception&) {
    // The mkdir below fails too and hands back a name whose use reports the error.
  }
  for (;;) {
    String name = base + TickName();
    if (mkdir(U8(name).c_str(), 0777) == 0) return name;
    if (errno != EEXIST) return name;  // cannot be created: the caller's use of it fails
    // Taken (by us in the same millisecond, or by another process): the next tick.
    std::this_thread::yield();
  }
}

String CreateUniqueTempDir(const String& Prefix) { return CreateUniqueSubDir(GetOwnTempDir(), Prefix) + u'/'; }

String UniqueFileName(const String& Folder, const String& Prefix, const String& Ext) {
  const String base = WithDelimiter(Folder) + Prefix;
  for (;;) {
    String name = base + TickName() + Ext;
    struct stat st {};
    if (!StatPath(name, st) || S_ISDIR(st.st_mode)) return name;
    std::this_thread::yield();
  }
}

String NextFreeFileName(const String& Folder, const String& Name, const String& Ext, bool FirstWithoutNumber,
                        const String& NumberFormat) {
  const String base = WithDelimiter(Folder) + Name;
  for (int32_t n = 0;; ++n) {
    String number = (FirstWithoutNumber && n == 0) ? String() : Format(NumberFormat, {n});
    String candidate = base + number + Ext;
    if (!FileExists(candidate)) return candidate;
  }
}

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

bool IsValidFileName(const String& Name) {
  if (Name.empty()) return false;
  return std::none_of(Name.begin(), Name.end(), IsInvalidNameChar);
}

bool IsBareFileName(const String& Name) {
  if (Name.empty() || Name == u"." || Name == u"..") return false;
  return Name.find_first_of(u"/\\") == String::npos;
}

String SanitizeFileName(const String& Name) {
  String r = Name;
  for (Char& c : r)
    if (IsInvalidNameChar(c)) c = u'-';
  return r;
}

String RemoveFileExt(const String& Path) { return ChangeFileExt(Path, String()); }

String ExtractFileNameNoExt(const String& Path) { return RemoveFileExt(NamePart(Path)); }

String RemoveFileDrive(const String& Path) { return Path; }

String IncludeTrailingDelimiterEx(const String& Path) {
  if (Path.empty() || Path.back() == u'/' || Path.back() == u'>') return Path;
  return Path + u'/';
}

bool IsForeignPath(const String& P) {
  if (P.size() >= 2 && P[1] == u':' && ((P[0] >= u'A' && P[0] <= u'Z') || (P[0] >= u'a' && P[0] <= u'z'))) return true;
  return P.size() >= 2 && P[0] == u'\\' && P[1] == u'\\';
}

// ---------------------------------------------------------------------------
// Existence, size, attributes
// ---------------------------------------------------------------------------

bool FileOrFolderExists(const String& Path) {
  struct stat st {};
  return StatPath(Path, st);
}

int64_t GetFileSize64(const String& Path) {
  struct stat st {};
  if (!StatPath(Path, st) || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool IsFolderEmpty(const String& Folder) {
  DIR* d = opendir(U8(Folder).c_str());
  if (!d) return true;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

bool IsFileInUse(const String& Path) {
  if (Path.empty()) return true;
  // Reading with writing denied to others fails while anyone writes the file or
  // holds it exclusively (a file stream, an exclusive lock file).
  THandle h = FileOpen(Path, fmOpenRead | fmShareDenyWrite);
  if (h == INVALID_HANDLE_VALUE) return true;
  FileClose(h);
  return false;
}

TDateTime GetFileOrFolderDate(const String& Path) {
  struct stat st {};
  if (!StatPath(Path, st)) return 0;
  try {
    return FileTimeToLocalDateTime(UnixToFileTime(st.st_mtim));
  } catch (const Exception&) {
    return 0;
  }
}

void SetFileOrFolderDate(const String& Path, TDateTime Time) {
  if (!FileOrFolderExists(Path)) return;
  timespec ts{};
  try {
    ts = FileTimeToUnix(LocalDateTimeToFileTime(Time));
  } catch (const Exception&) {
    return;
  }
  timespec times[2] = {{0, UTIME_OMIT}, ts};
  (void)utimensat(AT_FDCWD, U8(Path).c_str(), times, 0);
}

bool SetFileAttrSafe(const String& Path, uint32_t Attributes) {
  String p = Path;
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  struct stat st {};
  const std::string p8 = U8(p);
  if (p8.empty() || stat(p8.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) {
    // A read-only folder still lets files inside be created and deleted, so the
    // attribute changes nothing here; "normal" still gives the owner write access back.
    if (!(Attributes & kvFileAttrReadOnly)) mode |= S_IWUSR;
  } else if (Attributes & kvFileAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  return chmod(p8.c_str(), mode) == 0;
}

String FormatByteSize(int64_t Size) {
  const double v = static_cast<double>(Size);
  if (Size > 1073741824) return FormatFloat(u"#.## GB", v / 1073741824.0, FormatSettings());
  if (Size > 1048576) return FormatFloat(u"#.## MB", v / 1048576.0, FormatSettings());
  if (Size > 1024) return FormatFloat(u"#.## KB", v / 1024.0, FormatSettings());
  // "#.##" shows no digit for zero; the size 0 reads "0 bytes".
  if (Size == 0) return u"0 bytes";
  return FormatFloat(u"#.## bytes", v, FormatSettings());
}

bool FlushFile(int Handle) { return Handle >= 0 && fsync(Handle) == 0; }

void* SafeLoadLibraryQuiet(const String& Name) {
  if (Name.empty()) return nullptr;
  return dlopen(U8(Name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// ---------------------------------------------------------------------------
// Copy, move, delete
// ---------------------------------------------------------------------------

bool CopyFileWithProgress(const String& Source, const String& Target, const TkvFileProgressFunc& Progress) {
  if (Source.empty() || Target.empty()) return false;
  return CopyWholeFile(U8(Source), U8(Target), Progress);
}

void CopyFileResumable(const String& Source, const String& Target, const TkvFileProgressFunc& Progress, bool Resume) {
  const std::string src8 = U8(Source), dst8 = U8(Target);
  const int64_t total = GetFileSize64(Source);
  TFdGuard src(src8.empty() ? -1 : FileOpen(Source, fmOpenRead | fmShareDenyWrite));
  struct stat sst {};
  if (src.Get() < 0 || fstat(src.Get(), &sst) != 0) throw EFOpenError(u"Cannot open file " + Source);
  // The target keeps the source's date at the two-second precision of DOS times.
  timespec mtime = sst.st_mtim;
  mtime.tv_sec &= ~static_cast<time_t>(1);
  mtime.tv_nsec = 0;

  (void)SetFileAttrSafe(Target, kvFileAttrNormal);
  TFdGuard dst;
  int64_t offset = 0;
  if (Resume && !dst8.empty()) {
    dst.Reset(FileOpen(Target, fmOpenReadWrite | fmShareExclusive));
    if (dst.Get() >= 0) {
      off_t end = lseek(dst.Get(), 0, SEEK_END);
      // A target longer than the source is no partial copy of it: start afresh.
      if (end < 0 || end > total || lseek(src.Get(), end, SEEK_SET) != end)
        dst.Reset();
      else
        offset = end;
    }
  }
  if (dst.Get() < 0) {
    if (!dst8.empty()) unlink(dst8.c_str());
    dst.Reset(dst8.empty() ? -1 : FileCreate(Target, fmShareExclusive));
    if (dst.Get() < 0) throw EFCreateError(u"Cannot create file " + Target);
    offset = 0;
  }

  std::vector<char> buf(65536);
  int64_t done = offset;
  ssize_t n = 0, w = 0;
  do {
    n = OSReadSome(src.Get(), buf.data(), buf.size());
    if (n < 0) throw EReadError(u"Stream read error");
    w = n > 0 && OSWriteAll(dst.Get(), buf.data(), static_cast<size_t>(n)) ? n : 0;
    if (Progress) {
      done += w;
      if (Progress(total, done)) break;
    }
  } while (n != 0 && w != 0);
  if (n != w) throw EWriteError(u"Stream write error");

  (void)fchmod(dst.Get(), sst.st_mode & 07777);
  timespec times[2] = {sst.st_atim, mtime};
  (void)futimens(dst.Get(), times);
  dst.Reset();
  src.Reset();
}

// Copies Source (mode and times kept) over Target through a temporary file beside it
// (OS.AtomicFile), so that a failed copy leaves an existing Target as it was.
bool CopyFileReplacing(const String& Source, const String& Target) {
  TOSFd src(::open(UTF16ToUTF8(Source).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!src || ::fstat(src.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct stat tst {};
  if (::stat(UTF16ToUTF8(Target).c_str(), &tst) == 0 && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino)
    return false;  // a file copied onto itself
  try {
    TOSAtomicFile file(Target, st.st_mode & 07777);
    std::vector<char> buf(1 << 20);
    for (;;) {
      const ssize_t n = OSReadSome(src.Get(), buf.data(), buf.size());
      if (n < 0) return false;
      if (n == 0) break;
      file.Write(buf.data(), static_cast<size_t>(n));
    }
    (void)::fchmod(file.Fd(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(file.Fd(), times);
    file.Commit();
    return true;
  } catch (const Exception&) {
    // The temporary file is gone and the target is as it was; the caller decides what a
    // failed copy means (a file list keeps the entry, a move keeps the source).
    return false;
  }
}

bool MoveFileReplace(const String& Source, const String& Target) {
  const std::string src8 = U8(Source), dst8 = U8(Target);
  if (src8.empty() || dst8.empty()) return false;
  if (rename(src8.c_str(), dst8.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy beside the target and replace it in one rename, then drop the
  // source; a failed copy leaves both files as they were.
  if (!CopyFileReplacing(Source, Target)) return false;
  unlink(src8.c_str());
  return true;
}

bool DeleteFileSafe(const String& Path) {
  if (Path.empty()) return false;
  const std::string p8 = U8(Path);
  struct stat st {};
  if (lstat(p8.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return unlink(p8.c_str()) == 0;
}

void DeleteFilesAndFolder(const String& Mask, bool RemoveFolder) {
  const String folder = FolderPart(Mask);
  if (Trim(folder).empty()) return;
  // Every attribute, recursively; the list deletes deepest first and keeps what it
  // could not delete.
  TkvFileList list;
  list.AddSource(Mask, kvFileAttrAnyFile, true);
  list.DeleteAllFiles();
  if (RemoveFolder) {
    std::string dir8 = U8(folder);
    while (dir8.size() > 1 && dir8.back() == '/') dir8.pop_back();
    rmdir(dir8.c_str());
  }
}

String LoadTextFile(const String& Path) {
  if (Path.empty()) return {};
  TFdGuard fd(open(U8(Path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) return {};
  std::string bytes;
  if (!OSReadToEnd(fd.Get(), bytes)) return {};
  return IsValidUTF8(bytes) ? UTF8ToUTF16(bytes) : Windows1252ToString(bytes);
}

void SaveTextFile(const String& Text, const String& Path) {
  if (Path.empty()) return;
  OSWriteFileAtomic(Path, U8(Text));
}

// ---------------------------------------------------------------------------
// Desktop shell
// ---------------------------------------------------------------------------

namespace {
TRunProgramHook& RunProgramHook() {
  static TRunProgramHook Hook;
  return Hook;
}
}  // namespace

void SetRunProgramHook(TRunProgramHook Hook) { RunProgramHook() = std::move(Hook); }

void RunProgram(const String& File, const String& WorkingFolder) {
  if (File.empty()) return;
  if (const TRunProgramHook& Hook = RunProgramHook()) {
    Hook(File, WorkingFolder);
    return;
  }
  SpawnDetached({{"xdg-open", SafeArgument(U8(File))}}, U8(WorkingFolder));
}

void RunCommand(const std::vector<String>& Argv, const String& WorkingFolder) {
  if (Argv.empty() || Argv.front().empty()) return;
  std::vector<std::string> Command;
  for (const String& A : Argv) Command.push_back(U8(A));
  SpawnDetached({std::move(Command)}, U8(WorkingFolder));
}

void ShowInFolder(const String& Path) {
  const String p = Trim(Path);
  if (p.empty()) return;
  struct stat st {};
  if (StatPath(p, st) && !S_ISDIR(st.st_mode)) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(U8(p)), ec);
    if (ec) return;
    const std::string uri = FileUri(abs.lexically_normal().string());
    SpawnDetached(
        {{"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1", "--type=method_call",
          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"},
         {"xdg-open", SafeArgument(abs.parent_path().string())}},
        {});
    return;
  }
  String folder = (StatPath(p, st) && S_ISDIR(st.st_mode)) ? p : FolderPart(p);
  if (folder.empty() || !StatPath(folder, st) || !S_ISDIR(st.st_mode)) return;
  SpawnDetached({{"xdg-open", SafeArgument(U8(folder))}}, {});
}

String GetVolumeLabel(const String& Drive) {
  if (Drive.empty()) return {};
  // A drive letter ("C", "C:", "C:\") names nothing here.
  if (Drive.size() <= 3 && Drive[0] != u'/' && (Drive.size() == 1 || Drive[1] == u':')) return {};
  char real[PATH_MAX];
  if (!realpath(U8(Drive).c_str(), real)) return {};
  struct stat st {};
  if (stat(real, &st) != 0) return {};
  // /dev/disk/by-label/ holds one link per labelled block device; the label is the
  // link's name with udev's \xNN escapes.
  DIR* d = opendir("/dev/disk/by-label");
  if (!d) return {};
  String label;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string link = std::string("/dev/disk/by-label/") + e->d_name;
    struct stat dev {};
    if (stat(link.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode) || dev.st_rdev != st.st_dev) continue;
    std::string name = e->d_name, out;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
          std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
          std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
        out.push_back(static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else {
        out.push_back(name[i]);
      }
    }
    label = UTF8ToUTF16(out);
    break;
  }
  closedir(d);
  return label;
}

// ---------------------------------------------------------------------------
// Hashes
// ---------------------------------------------------------------------------

bool HashFile(uint8_t Kind, const String& FileName, String& Hash) {
  return HashFileWithProgress(Kind, FileName, Hash, nullptr);
}

bool HashFileWithProgress(uint8_t Kind, const String& FileName, String& Hash, const TkvFileProgressFunc& Progress) {
  if (FileName.empty()) return false;
  TFdGuard fd(FileOpen(FileName, fmOpenRead | fmShareDenyNone));
  struct stat st {};
  if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  const int64_t size = static_cast<int64_t>(st.st_size);
  if (size == 0) return false;
  std::optional<THashDigest> digest = MakeDigest(Kind);
  if (!digest) return false;
  if (Progress && Progress(size, 0)) return false;
  std::vector<char> buf(1 << 20);
  int64_t done = 0;
  for (;;) {
    ssize_t n = OSReadSome(fd.Get(), buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) break;
    digest->Update(buf.data(), static_cast<size_t>(n));
    done += n;
    if (Progress && Progress(size, done)) return false;
  }
  Hash = digest->HashAsString();
  return true;
}

String HashStream(uint8_t Kind, TStream& Stream) {
  std::optional<THashDigest> digest = MakeDigest(Kind);
  if (!digest) return {};
  uint8_t buf[4096];
  for (;;) {
    int64_t n = Stream.Read(buf, sizeof buf);
    if (n <= 0) break;
    digest->Update(buf, static_cast<size_t>(n));
  }
  return digest->HashAsString();
}

String HashString(uint8_t Kind, const String& Text) {
  std::optional<THashDigest> digest = MakeDigest(Kind);
  if (!digest) return {};
  digest->Update(Text);
  return digest->HashAsString();
}

// ---------------------------------------------------------------------------
// Shortcuts
// ---------------------------------------------------------------------------

String StripLinkOrAliasSuffix(const String& Name) {
  if (EndsTextAscii(Name, u".lnk")) return Name.substr(0, Name.size() - 4);
  if (EndsTextAscii(Name, u" alias")) return Name.substr(0, Name.size() - 6);
  return Name;
}

String ReadShortcutFileTarget(const String& LinkName) {
  std::ifstream f(U8(LinkName), std::ios::binary);
  if (!f) throw EFOpenError(u"Cannot open file " + LinkName);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw EFOpenError(u"Cannot open file " + LinkName);
  return LinkLocalBasePath(data);
}

int32_t GetShortcutTarget(const String& LinkName, String& Target, bool Resolve) {
  String path;
  try {
    path = ReadShortcutFileTarget(LinkName);
  } catch (const Exception&) {
    return kE_FAIL;
  }
  if (path.empty()) return kS_FALSE;
  if (Resolve && (IsForeignPath(path) || !FileOrFolderExists(path))) return kFileNotFound;
  Target = path;
  return kS_OK;
}

String ResolveLinkOrAlias(const String& Name, bool Resolve) {
  if (!EndsTextAscii(Name, u".lnk")) return Name;
  // The shortcut of this system: a symbolic link named "*.lnk"; a relative target is taken
  // from the link's folder.
  const std::string name8 = U8(Name);
  struct stat info;
  if (lstat(name8.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(name8, ec);
    if (ec || target.empty()) return String();
    const std::filesystem::path full =
        target.is_absolute() ? target : std::filesystem::path(name8).parent_path() / target;
    return UTF8ToUTF16(full.lexically_normal().string());
  }
  String result = Name;
  if (FileOrFolderExists(Name) && GetShortcutTarget(Name, result, Resolve) != kS_OK) {
    try {
      result = ReadShortcutFileTarget(Name);
    } catch (const Exception&) {
      result.clear();
    }
  }
  return result;
}

bool ResolveLinkOrAliasTo(const String& LinkName, const String& Target) {
  if (!EndsTextAscii(LinkName, u".lnk") || Target.empty()) return false;
  // The shortcut of this system is a symbolic link. One that exists is re-targeted by a new
  // link beside it renamed over it, so that the name always names a link; a file of that
  // name that is no link (a shortcut made elsewhere) is left alone.
  const std::string link8 = U8(LinkName);
  struct stat info;
  if (lstat(link8.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  // The new link under a hidden name of its own (a leading "."), which listings skip.
  static std::atomic<uint32_t> Counter{0};
  const std::string target8 = U8(Target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp8 = U8(FolderPart(LinkName) + u"." + NamePart(LinkName) + u"." + TickName() + u"-" +
                                 IntToStr(static_cast<int64_t>(getpid())) + u"-" +
                                 IntToStr(static_cast<int64_t>(Counter.fetch_add(1))) + u".tmp");
    if (symlink(target8.c_str(), temp8.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (rename(temp8.c_str(), link8.c_str()) == 0) return true;
    unlink(temp8.c_str());
    return false;
  }
  return false;
}

bool SetShortcutTarget(const String&, const String&) { return false; }
