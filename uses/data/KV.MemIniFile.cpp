#include "KV.MemIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

constexpr uint32_t kRetryMs = 4000;
constexpr Char kEscapeMark = u'\x01';

uint32_t SteadyTick() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Guards the two test hooks.
std::mutex GHookLock;
TkvIniWriteHook GWriteHook;
TkvTickSource GTickSource = nullptr;

uint32_t RetryTick() {
  TkvTickSource Source;
  {
    std::lock_guard<std::mutex> G(GHookLock);
    Source = GTickSource;
  }
  return Source ? Source() : SteadyTick();
}

// True when the step may go ahead.
bool StepAllowed(TkvIniWriteStep Step) {
  TkvIniWriteHook Hook;
  {
    std::lock_guard<std::mutex> G(GHookLock);
    Hook = GWriteHook;
  }
  return !Hook || Hook(Step);
}

void RandomPause() { std::this_thread::sleep_for(std::chrono::milliseconds(50 + Random(450))); }

String FolderOf(const String& FileName) {
  const size_t P = FileName.rfind(u'/');
  return P == String::npos ? String() : FileName.substr(0, P + 1);
}

String NameOf(const String& FileName) {
  const size_t P = FileName.rfind(u'/');
  return P == String::npos ? FileName : FileName.substr(P + 1);
}

[[noreturn]] void RaiseCreateError(const String& FileName, int Err) {
  throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(Err)}));
}

// The temporary file of one rewrite; a write that the test hook refuses writes half of
// its bytes and fails.
class TTempFileStream : public THandleStream {
 public:
  explicit TTempFileStream(int Fd) : THandleStream(Fd) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (!StepAllowed(iwsWrite)) {
      THandleStream::Write(Buffer, Count / 2);
      errno = EIO;
      return -1;
    }
    return THandleStream::Write(Buffer, Count);
  }
  using THandleStream::Write;
};

}  // namespace

void SetIniWriteHookForTesting(TkvIniWriteHook Hook) {
  std::lock_guard<std::mutex> G(GHookLock);
  GWriteHook = std::move(Hook);
}

TkvTickSource SetIniRetryTickSourceForTesting(TkvTickSource Source) {
  std::lock_guard<std::mutex> G(GHookLock);
  TkvTickSource Old = GTickSource;
  GTickSource = Source;
  return Old;
}

// ---------------------------------------------------------------------------
// TkvMemIniFileList
// ---------------------------------------------------------------------------

void TkvMemIniFileList::SaveToStream(TStream& Stream, TEncoding* Encoding) {
  TStringList::SaveToStream(Stream, Encoding);
  if (auto* H = dynamic_cast<THandleStream*>(&Stream)) {
    if (!StepAllowed(iwsFlush) || !FlushFile(H->Handle())) throw EWriteError(u"Stream write error");
  }
}

// ---------------------------------------------------------------------------
// TkvMemIniFile
// ---------------------------------------------------------------------------

String TkvMemIniFile::LockFileName(const String& FileName) {
  return FolderOf(FileName) + u"." + NameOf(FileName) + u".lck";
}

TkvMemIniFile::TkvMemIniFile(const String& AFileName, TEncoding* AEncoding, bool LockForUpdate)
    : TMemIniFile(AFileName, AEncoding, false) {
  try {
    if (LockForUpdate) Lock();
    const uint32_t Start = RetryTick();
    for (;;) {
      try {
        LoadValues();
        return;
      } catch (const Exception&) {
      }
      RandomPause();
      if (static_cast<uint32_t>(RetryTick() - Start) > kRetryMs) break;
    }
    LoadValues();
  } catch (...) {
    Unlock();
    throw;
  }
}

TkvMemIniFile::~TkvMemIniFile() { Unlock(); }

void TkvMemIniFile::Lock() {
  if (FLock.Locked) return;
  const String Folder = FolderOf(FFileName);
  struct stat St {};
  if (!Folder.empty() && (::stat(UTF16ToUTF8(Folder).c_str(), &St) != 0 || !S_ISDIR(St.st_mode)))
    RaiseCreateError(FFileName, ENOENT);
  if (!CreateLockFile(LockFileName(FFileName), FLock, kRetryMs))
    throw EFOpenError(Format(u"Cannot open file \"%s\". %s",
                             {ExpandFileName(FFileName), u"The file is locked by another process"}));
}

void TkvMemIniFile::Unlock() {
  if (FLock.Locked) CloseLockFile(FLock);
}

void TkvMemIniFile::UpdateFile() {
  TkvMemIniFileList List;
  GetStrings(List);
  const bool HeldBefore = FLock.Locked;
  try {
    Lock();
    const uint32_t Start = RetryTick();
    bool Done = false;
    for (;;) {
      try {
        WriteAtomically(List);
        Done = true;
        break;
      } catch (const Exception&) {
      }
      RandomPause();
      if (static_cast<uint32_t>(RetryTick() - Start) > kRetryMs) break;
    }
    if (!Done) WriteAtomically(List);
  } catch (...) {
    if (!HeldBefore) Unlock();
    throw;
  }
  // The rewrite is done: a lock held since the read ends here too.
  Unlock();
}

void TkvMemIniFile::WriteAtomically(const TkvMemIniFileList& List) {
  const String Target = FFileName;
  const String Temp = FolderOf(Target) + u"." + NameOf(Target) + u".tmp";
  const std::string Target8 = UTF16ToUTF8(Target);
  const std::string Temp8 = UTF16ToUTF8(Temp);

  // The new file gets the old one's permissions.
  mode_t Mode = 0666;
  struct stat St {};
  const bool HadFile = ::stat(Target8.c_str(), &St) == 0;
  if (!StepAllowed(iwsCreate)) RaiseCreateError(Temp, EIO);
  const int Fd = ::open(Temp8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, Mode);
  if (Fd < 0) RaiseCreateError(Temp, errno);
  bool Open = true;
  try {
    if (HadFile) (void)::fchmod(Fd, St.st_mode & 07777);
    {
      TTempFileStream Stream(Fd);
      const_cast<TkvMemIniFileList&>(List).SaveToStream(Stream, FEncoding ? FEncoding : TEncoding::UTF8());
    }
    Open = false;
    if (::close(Fd) != 0) throw EWriteError(u"Stream write error");
    if (!StepAllowed(iwsRename)) RaiseCreateError(Target, EIO);
    if (::rename(Temp8.c_str(), Target8.c_str()) != 0) RaiseCreateError(Target, errno);
  } catch (const Exception&) {
    if (Open) ::close(Fd);
    (void)::unlink(Temp8.c_str());
    throw;
  } catch (...) {
    // Stopped as by a crash: the temporary file stays behind.
    if (Open) ::close(Fd);
    throw;
  }
  // The rename itself reaches the disk with the folder's entry.
  const String Folder = FolderOf(Target);
  const int DirFd = ::open(UTF16ToUTF8(Folder.empty() ? String(u".") : Folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd >= 0) {
    (void)::fsync(DirFd);
    ::close(DirFd);
  }
}

String TkvMemIniFile::EncodeValue(const String& Value) const {
  const bool NeedsEscape =
      (!Value.empty() && Value[0] == kEscapeMark) || Value.find_first_of(u"\r\n") != String::npos;
  if (!NeedsEscape) return Value;
  static const char16_t* const kHex = u"0123456789ABCDEF";
  String R(1, kEscapeMark);
  for (size_t I = 0; I < Value.size(); ++I) {
    const Char C = Value[I];
    if (C == u'\\') {
      R += u"\\\\";
    } else if (C == u'\r') {
      R += u"\\r";
    } else if (C == u'\n') {
      R += u"\\n";
    } else if (C < 0x20 || (C == u' ' && I + 1 == Value.size())) {
      R += u"\\x";
      R += kHex[C >> 4];
      R += kHex[C & 15];
    } else {
      R += C;
    }
  }
  return R;
}

String TkvMemIniFile::DecodeValue(const String& RawValue) const {
  if (RawValue.empty() || RawValue[0] != kEscapeMark) return TMemIniFile::DecodeValue(RawValue);
  String R;
  R.reserve(RawValue.size());
  for (size_t I = 1; I < RawValue.size(); ++I) {
    const Char C = RawValue[I];
    if (C != u'\\' || I + 1 >= RawValue.size()) {
      R += C;
      continue;
    }
    const Char N = RawValue[I + 1];
    if (N == u'\\') {
      R += u'\\';
      ++I;
    } else if (N == u'r') {
      R += u'\r';
      ++I;
    } else if (N == u'n') {
      R += u'\n';
      ++I;
    } else if (N == u'x' && I + 3 < RawValue.size() && HexDigitValue(RawValue[I + 2]) >= 0 &&
               HexDigitValue(RawValue[I + 3]) >= 0) {
      R += static_cast<Char>(HexDigitValue(RawValue[I + 2]) * 16 + HexDigitValue(RawValue[I + 3]));
      I += 3;
    } else {
      R += C;  // not an escape: kept as written
    }
  }
  return R;
}
