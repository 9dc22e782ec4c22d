/*
 * Content is staged in a temporary file beside the target and renamed over it, so the target's
 * name leads to complete content throughout. The constructor makes that file, direct writes and
 * the stream adapter share one write path, and Commit comes last, since destruction without it
 * discards the work. A process-wide hook, guarded by a mutex, can fail or abort the stages.
 * Replacement by a finished file renames it directly and falls back to a staged copy only across
 * file systems.
 */
#include "OS.AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>

#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int kNameAttempts = 100;

// Guards GFaultHook.
std::mutex GHookLock;
TOSAtomicFaultHook GFaultHook;

std::string U8(const String& S) { return UTF16ToUTF8(S); }

[[noreturn]] void RaiseCreateError(const String& FileName, int Err) {
  throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(Err)}));
}

[[noreturn]] void RaiseWriteError() { throw EWriteError(u"Stream write error"); }

String RandomSuffix() {
  thread_local std::minstd_rand Gen{std::random_device{}()};
  static const char16_t* const kChars = u"abcdefghijklmnopqrstuvwxyz0123456789";
  String R;
  // Both bounds of the distribution are inclusive, so 0 to 35 covers the 36 characters; six draws
  // give about 2.2 billion names.
  for (int I = 0; I < 6; ++I) R += kChars[std::uniform_int_distribution<int>(0, 35)(Gen)];
  return R;
}

// The stream of TOSAtomicFile::Stream: writes go through the file's Write.
class TAtomicFileStream : public THandleStream {
 public:
  TAtomicFileStream(TOSAtomicFile& File, int Fd) : THandleStream(Fd), FFile(File) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // The result is 0 or the full Count, never a short write: a failure leaves the file's Write as
    // an exception.
    if (Count <= 0) return 0;
    FFile.Write(Buffer, static_cast<size_t>(Count));
    return Count;
  }
  using THandleStream::Write;

 private:
  TOSAtomicFile& FFile;
};

}  // namespace

void SetAtomicFileFaultHookForTesting(TOSAtomicFaultHook Hook) {
  std::lock_guard<std::mutex> G(GHookLock);
  GFaultHook = std::move(Hook);
}

bool TOSAtomicFile::Step(TOSAtomicStep S) {
  TOSAtomicFaultHook Hook;
  {
    // The hook is copied under the lock and called after its release, so a hook that installs
    // another one does not deadlock.
    std::lock_guard<std::mutex> G(GHookLock);
    Hook = GFaultHook;
  }
  if (!Hook) return true;
  try {
    return Hook(S);
  } catch (...) {
    // Set before the exception travels on, because the destructor reads it during unwinding to
    // decide whether to discard.
    FCrashed = true;
    throw;
  }
}

TOSAtomicFile::TOSAtomicFile(const String& Target, mode_t Mode) : FTarget(Target) {
  const std::string Target8 = U8(Target);
  struct stat St {};
  // stat follows symbolic links, so a link to a regular file passes that file's permission bits on
  // to the replacement.
  const bool Replaces = ::stat(Target8.c_str(), &St) == 0 && S_ISREG(St.st_mode);
  // For "/a/b.txt" this gives "/a/.b.txt."; staying in the target's folder normally keeps the
  // rename within one file system.
  const String Base = ExtractFilePath(Target) + u"." + ExtractFileName(Target) + u".";
  if (!Step(TOSAtomicStep::Create)) RaiseCreateError(Base + u"tmp", EIO);
  for (int I = 0; I < kNameAttempts && !FFd; ++I) {
    FTempName = Base + RandomSuffix() + u".tmp";
    FFd.Reset(::open(U8(FTempName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Mode));
    // Only a name collision is worth another random suffix; other errors would recur, so they are
    // raised at once.
    if (!FFd && errno != EEXIST) RaiseCreateError(FTempName, errno);
  }
  if (!FFd) RaiseCreateError(FTempName, EEXIST);
  // The umask has already reduced the mode given to open; fchmod is not subject to it, so a
  // replaced 0666 file stays 0666 under umask 022.
  if (Replaces) (void)::fchmod(FFd.Get(), St.st_mode & 07777);
}

TOSAtomicFile::~TOSAtomicFile() {
  if (!FCommitted && !FCrashed) Discard();
}

void TOSAtomicFile::Discard() noexcept {
  FStream.reset();
  FFd.Reset();
  // Removal goes by name, so it also works after a failed rename, when Commit has already closed
  // the descriptor.
  if (!FTempName.empty()) (void)::unlink(U8(FTempName).c_str());
  FTempName.clear();
}

void TOSAtomicFile::Write(const void* Data, size_t Len) {
  if (!FFd) RaiseWriteError();
  if (!Step(TOSAtomicStep::Write)) {
    (void)OSWriteAll(FFd.Get(), Data, Len / 2);
    RaiseWriteError();
  }
  if (!OSWriteAll(FFd.Get(), Data, Len)) RaiseWriteError();
}

TStream& TOSAtomicFile::Stream() {
  if (!FStream) FStream = std::make_unique<TAtomicFileStream>(*this, FFd.Get());
  return *FStream;
}

void TOSAtomicFile::Commit() {
  if (!FFd) RaiseWriteError();
  // The stream holds the bare descriptor number, so it goes before the descriptor is closed.
  FStream.reset();
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (!Step(TOSAtomicStep::Flush) || ::fsync(FFd.Get()) != 0) RaiseWriteError();
  if (FFd.Close() != 0) RaiseWriteError();
  if (!Step(TOSAtomicStep::Rename)) RaiseCreateError(FTarget, EIO);
  if (::rename(U8(FTempName).c_str(), U8(FTarget).c_str()) != 0) RaiseCreateError(FTarget, errno);
  // From here the temporary name no longer exists, and the destructor must not discard.
  FCommitted = true;
  // The rename itself reaches the disk with the folder's entry; the new content is in
  // place either way, so a failed folder flush is not an error.
  const String Folder = ExtractFilePath(FTarget);
  TOSFd Dir(::open(U8(Folder.empty() ? String(u".") : Folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Dir) (void)::fsync(Dir.Get());
}

namespace {

// The hook outside a TOSAtomicFile; a throwing hook stops the caller as a crash would.
bool HookStep(TOSAtomicStep S) {
  TOSAtomicFaultHook Hook;
  {
    std::lock_guard<std::mutex> G(GHookLock);
    Hook = GFaultHook;
  }
  return !Hook || Hook(S);
}

void FlushFolderOf(const String& Path) noexcept {
  const String Folder = ExtractFilePath(Path);
  TOSFd Dir(::open(U8(Folder.empty() ? String(u".") : Folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Dir) (void)::fsync(Dir.Get());
}

// Across file systems: a copy beside the target replaces it, then the file goes.
bool ReplaceByCopy(const String& File, const String& Target) {
  try {
    TOSFd Src(::open(U8(File).c_str(), O_RDONLY | O_CLOEXEC));
    if (!Src) return false;
    struct stat St {};
    if (::fstat(Src.Get(), &St) != 0) return false;
    TOSAtomicFile Copy(Target, St.st_mode & 07777);
    // As the rename would: the target takes the file's permission bits.
    (void)::fchmod(Copy.Fd(), St.st_mode & 07777);
    std::string Buf(1 << 16, '\0');
    for (;;) {
      const ssize_t N = OSReadSome(Src.Get(), Buf.data(), Buf.size());
      // Leaving before Commit destroys Copy, which removes its temporary file and leaves the
      // target alone.
      if (N < 0) return false;
      if (N == 0) break;
      Copy.Write(Buf.data(), static_cast<size_t>(N));
    }
    Copy.Commit();
  } catch (const Exception&) {
    if (errno == 0) errno = EIO;
    return false;
  }
  (void)::unlink(U8(File).c_str());
  return true;
}

}  // namespace

bool OSReplaceWithFile(const String& File, const String& Target) {
  const std::string File8 = U8(File);
  {
    TOSFd Fd(::open(File8.c_str(), O_RDONLY | O_CLOEXEC));
    if (!Fd) return false;
    if (!HookStep(TOSAtomicStep::Flush)) {
      errno = EIO;
      return false;
    }
    // fsync flushes the file's data whichever descriptor wrote it, so a read-only one is enough.
    if (::fsync(Fd.Get()) != 0) return false;
  }
  if (!HookStep(TOSAtomicStep::Rename)) {
    errno = EIO;
    return false;
  }
  if (::rename(File8.c_str(), U8(Target).c_str()) != 0) {
    if (errno != EXDEV) return false;
    return ReplaceByCopy(File, Target);
  }
  FlushFolderOf(Target);
  return true;
}

void OSWriteFileAtomic(const String& Target, std::string_view Bytes, mode_t Mode) {
  TOSAtomicFile File(Target, Mode);
  File.Write(Bytes);
  File.Commit();
}
