#include "System.IOUtils.h"

#include "OS.FileLock.h"
#include "OS.Rename.h"
#include "System.DateUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::string Sys(const String& S) { return UTF16ToUTF8(S); }

bool StatOf(const String& Name, struct stat& St) {
  if (Name.empty()) return false;
  return ::stat(Sys(Name).c_str(), &St) == 0;
}

// ---------------------------------------------------------------------------
// Share-mode registration (see FileOpen in the header)
// ---------------------------------------------------------------------------

constexpr off_t kLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
constexpr off_t kReads = kLockBase + 0;
constexpr off_t kWrites = kLockBase + 1;
constexpr off_t kDeniesRead = kLockBase + 2;
constexpr off_t kDeniesWrite = kLockBase + 3;

bool LockByte(int Fd, off_t Byte, TOSLock Type) { return OSSetLock(Fd, Type, Byte, 1, false); }

// True when another open file description holds a lock on Byte.
bool HeldByOther(int Fd, off_t Byte) { return OSLockedByOthers(Fd, Byte, 1); }

// Registers the open's access and denials on LockFd; false (errno set) on a conflict.
bool RegisterShare(int LockFd, bool Reads, bool Writes, bool DenyRead, bool DenyWrite) {
  std::vector<off_t> Mine;
  if (Reads) Mine.push_back(kReads);
  if (Writes) Mine.push_back(kWrites);
  if (DenyRead) Mine.push_back(kDeniesRead);
  if (DenyWrite) Mine.push_back(kDeniesWrite);
  auto Undo = [&] {
    for (off_t B : Mine) LockByte(LockFd, B, TOSLock::Unlock);
  };
  for (off_t B : Mine) {
    if (!LockByte(LockFd, B, TOSLock::Shared)) {
      int E = errno;
      Undo();
      // Someone holds an exclusive lock over the file (a holder about to delete it).
      errno = (E == EAGAIN || E == EACCES) ? ESHARINGVIOLATION : E;
      return false;
    }
  }
  bool Conflict = (Reads && HeldByOther(LockFd, kDeniesRead)) || (Writes && HeldByOther(LockFd, kDeniesWrite)) ||
                  (DenyRead && HeldByOther(LockFd, kReads)) || (DenyWrite && HeldByOther(LockFd, kWrites));
  if (Conflict) {
    Undo();
    errno = ESHARINGVIOLATION;
    return false;
  }
  return true;
}

// Write-only descriptors cannot hold read locks: they register through a second,
// read-only descriptor of the same file, closed with the first.
// GCompanionLock guards GCompanions.
std::mutex GCompanionLock;
std::map<int, int> GCompanions;

// Decodes the share bits; false for an invalid value.
bool ShareBits(uint32_t Mode, bool& DenyRead, bool& DenyWrite) {
  uint32_t Share = (Mode & 0xF0) >> 4;
  switch (Share) {
    case 0:  // compat: CreateFile with share mode 0
    case 1:  // exclusive
      DenyRead = DenyWrite = true;
      return true;
    case 2:
      DenyRead = false;
      DenyWrite = true;
      return true;
    case 3:
      DenyRead = true;
      DenyWrite = false;
      return true;
    case 4: DenyRead = DenyWrite = false; return true;
    default: return false;
  }
}

// Registers Fd's share mode; closes Fd and returns -1 on failure (errno kept).
THandle FinishOpen(int Fd, const std::string& Path, bool Reads, bool Writes, bool DenyRead, bool DenyWrite) {
  struct stat St;
  if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
    ::close(Fd);
    errno = EISDIR;
    return INVALID_HANDLE_VALUE;
  }
  int LockFd = Fd;
  int Companion = -1;
  if (!Reads) {
    std::string Self = "/proc/self/fd/" + std::to_string(Fd);
    Companion = ::open(Self.c_str(), O_RDONLY | O_CLOEXEC);
    if (Companion < 0) Companion = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    LockFd = Companion;
  }
  if (LockFd >= 0 && !RegisterShare(LockFd, Reads, Writes, DenyRead, DenyWrite)) {
    int E = errno;
    if (Companion >= 0) ::close(Companion);
    ::close(Fd);
    errno = E;
    return INVALID_HANDLE_VALUE;
  }
  if (Companion >= 0) {
    std::lock_guard<std::mutex> G(GCompanionLock);
    GCompanions[Fd] = Companion;
  }
  return Fd;
}

bool ParentExists(const String& FileName) {
  String Dir = ExtractFileDir(ExpandFileName(FileName));
  return Dir.empty() || DirectoryExists(Dir);
}

}  // namespace

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

bool IsPathDelimiter(const String& S, int32_t Index) {
  return Index >= 1 && Index <= Length(S) && S[Index - 1] == PathDelim;
}

String ExtractFilePath(const String& FileName) {
  int32_t I = LastDelimiter(String(1, PathDelim), FileName);
  return FileName.substr(0, I);
}

String ExtractFileDir(const String& FileName) {
  int32_t I = LastDelimiter(String(1, PathDelim), FileName);
  if (I > 1 && FileName[I - 1] == PathDelim && FileName[I - 2] != PathDelim) --I;
  return FileName.substr(0, I);
}

String ExtractFileName(const String& FileName) {
  int32_t I = LastDelimiter(String(1, PathDelim), FileName);
  return FileName.substr(I);
}

String ExtractFileExt(const String& FileName) {
  int32_t I = LastDelimiter(String(u".") + PathDelim, FileName);
  if (I > 0 && FileName[I - 1] == u'.') return FileName.substr(I - 1);
  return String();
}

String ChangeFileExt(const String& FileName, const String& Extension) {
  int32_t I = LastDelimiter(String(u".") + PathDelim, FileName);
  if (I == 0 || FileName[I - 1] != u'.') return FileName + Extension;
  return FileName.substr(0, I - 1) + Extension;
}

String IncludeTrailingPathDelimiter(const String& S) {
  if (IsPathDelimiter(S, Length(S))) return S;
  return S + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& S) {
  if (IsPathDelimiter(S, Length(S))) return S.substr(0, S.size() - 1);
  return S;
}

String ExpandFileName(const String& FileName) {
  if (FileName.empty()) return String();
  String Full = FileName;
  if (Full[0] != PathDelim) Full = IncludeTrailingPathDelimiter(GetCurrentDir()) + Full;
  std::vector<String> Parts;
  size_t Start = 0;
  while (Start <= Full.size()) {
    size_t End = Full.find(PathDelim, Start);
    if (End == String::npos) End = Full.size();
    String Seg = Full.substr(Start, End - Start);
    if (Seg == u"..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Seg.empty() && Seg != u".") {
      Parts.push_back(Seg);
    }
    Start = End + 1;
  }
  String Result;
  for (const String& P : Parts) Result += PathDelim + P;
  if (Result.empty()) return String(1, PathDelim);
  if (Full.back() == PathDelim) Result += PathDelim;
  return Result;
}

// ---------------------------------------------------------------------------
// File system
// ---------------------------------------------------------------------------

bool FileExists(const String& FileName) {
  struct stat St;
  return StatOf(FileName, St) && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const String& Directory) {
  struct stat St;
  return StatOf(Directory, St) && S_ISDIR(St.st_mode);
}

bool CreateDir(const String& Dir) {
  if (Dir.empty()) return false;
  return ::mkdir(Sys(Dir).c_str(), 0777) == 0;
}

bool ForceDirectories(const String& Dir) {
  if (Dir.empty()) throw EInOutError(u"Unable to create directory");
  String E = ExcludeTrailingPathDelimiter(ExpandFileName(Dir));
  if (E.empty() || DirectoryExists(E)) return true;
  String Parent = ExtractFilePath(E);
  if (Parent != E && !Parent.empty() && !ForceDirectories(Parent)) return false;
  // Another process may create the same folder at the same moment.
  return CreateDir(E) || DirectoryExists(E);
}

bool RemoveDir(const String& Dir) {
  if (Dir.empty()) return false;
  return ::rmdir(Sys(Dir).c_str()) == 0;
}

bool DeleteFile(const String& FileName) {
  if (FileName.empty()) return false;
  struct stat St;
  if (::lstat(Sys(FileName).c_str(), &St) == 0 && S_ISDIR(St.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(Sys(FileName).c_str()) == 0;
}

bool RenameFile(const String& OldName, const String& NewName) {
  if (OldName.empty() || NewName.empty()) return false;
  return OSRenameNoReplace(OldName, NewName);
}

String GetCurrentDir() {
  std::vector<char> Buf(4096);
  while (::getcwd(Buf.data(), Buf.size()) == nullptr) {
    if (errno != ERANGE) return String();
    Buf.resize(Buf.size() * 2);
  }
  return UTF8ToUTF16(Buf.data());
}

bool SetCurrentDir(const String& Dir) { return !Dir.empty() && ::chdir(Sys(Dir).c_str()) == 0; }

bool FileAge(const String& FileName, TDateTime& FileDateTime) {
  struct stat St;
  if (!StatOf(FileName, St) || S_ISDIR(St.st_mode)) return false;
  time_t Secs = St.st_mtim.tv_sec;
  struct tm Local;
  localtime_r(&Secs, &Local);
  // Whole milliseconds, as a Windows file time converted through SYSTEMTIME.
  int64_t Ms = (static_cast<int64_t>(Secs) + Local.tm_gmtoff) * 1000 + St.st_mtim.tv_nsec / 1000000;
  FileDateTime = 25569.0 + static_cast<double>(Ms) / 86400000.0;
  return true;
}

int32_t FileAge(const String& FileName) {
  TDateTime V = 0;
  if (!FileAge(FileName, V)) return -1;
  const int32_t Age = DateTimeToFileDate(V);
  return Age == 0 ? -1 : Age;
}

int32_t FileSetDate(const String& FileName, int32_t Age) {
  TDateTime V = 0;
  try {
    V = FileDateToDateTime(Age);
  } catch (const Exception&) {
    return EINVAL;
  }
  uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
  DecodeDateTime(V, Year, Month, Day, Hour, Minute, Second, MSec);
  struct tm Local {};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  Local.tm_isdst = -1;
  const time_t Secs = mktime(&Local);
  if (Secs == time_t(-1)) return EINVAL;
  struct timespec Times[2];
  Times[0].tv_sec = 0;
  Times[0].tv_nsec = UTIME_OMIT;
  Times[1].tv_sec = Secs;
  Times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, Sys(FileName).c_str(), Times, 0) != 0) return errno;
  return 0;
}

int64_t FileSize(const String& FileName) {
  struct stat St;
  if (!StatOf(FileName, St) || S_ISDIR(St.st_mode)) return -1;
  return static_cast<int64_t>(St.st_size);
}

String GetEnvironmentVariable(const String& Name) {
  if (Name.empty()) return String();
  const char* V = std::getenv(Sys(Name).c_str());
  return V ? UTF8ToUTF16(V) : String();
}

// ---------------------------------------------------------------------------
// File handles
// ---------------------------------------------------------------------------

THandle FileOpen(const String& FileName, uint32_t Mode) {
  uint32_t Access = Mode & 3;
  bool DenyRead = false, DenyWrite = false;
  if (Access > 2 || !ShareBits(Mode, DenyRead, DenyWrite) || FileName.empty()) {
    errno = FileName.empty() ? ENOENT : EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  static const int Flags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  std::string Path = Sys(FileName);
  int Fd = ::open(Path.c_str(), Flags[Access] | O_CLOEXEC);
  if (Fd < 0) return INVALID_HANDLE_VALUE;
  return FinishOpen(Fd, Path, Access != 1, Access != 0, DenyRead, DenyWrite);
}

THandle FileCreate(const String& FileName, uint32_t Mode, uint32_t Rights) {
  bool DenyRead = false, DenyWrite = false;
  if ((Mode & 0xFF) == 0xFF) Mode = fmShareExclusive;
  if (!ShareBits(Mode, DenyRead, DenyWrite) || FileName.empty()) {
    errno = FileName.empty() ? ENOENT : EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  std::string Path = Sys(FileName);
  // Not O_TRUNC: a file that another open refuses to share must keep its content.
  int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(Rights));
  if (Fd < 0) return INVALID_HANDLE_VALUE;
  THandle H = FinishOpen(Fd, Path, true, true, DenyRead, DenyWrite);
  if (H == INVALID_HANDLE_VALUE) return H;
  if (::ftruncate(H, 0) != 0) {
    int E = errno;
    FileClose(H);
    errno = E;
    return INVALID_HANDLE_VALUE;
  }
  return H;
}

void FileClose(THandle Handle) {
  if (Handle < 0) return;
  int Companion = -1;
  {
    std::lock_guard<std::mutex> G(GCompanionLock);
    auto It = GCompanions.find(Handle);
    if (It != GCompanions.end()) {
      Companion = It->second;
      GCompanions.erase(It);
    }
  }
  if (Companion >= 0) ::close(Companion);
  ::close(Handle);
}

String FileErrorMessage(int Err, const String& FileName) {
  switch (Err) {
    case ENOENT:
      if (!FileName.empty() && !ParentExists(FileName)) return u"The system cannot find the path specified";
      return u"The system cannot find the file specified";
    case ENOTDIR: return u"The system cannot find the path specified";
    case EACCES:
    case EPERM:
    case EISDIR: return u"Access is denied";
    case ESHARINGVIOLATION: return u"The process cannot access the file because it is being used by another process";
    case EEXIST: return u"The file exists";
    case ENOSPC: return u"There is not enough space on the disk";
    case EROFS: return u"The media is write protected";
    case ENAMETOOLONG: return u"The filename or extension is too long";
    case EINVAL: return u"The parameter is incorrect";
    case EMFILE:
    case ENFILE: return u"The system cannot open the file";
    default: {
      char Buf[256];
      const char* Msg = strerror_r(Err, Buf, sizeof(Buf));
      return UTF8ToUTF16(Msg ? Msg : "Unknown error");
    }
  }
}
