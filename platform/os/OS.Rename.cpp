#include "OS.Rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

// Guards the test hook.
std::mutex& FaultMutex() {
  static std::mutex M;
  return M;
}
TOSRenameFault& FaultHook() {
  static TOSRenameFault H;
  return H;
}

// The errno the test hook wants for this call; 0 to go ahead.
int InjectedFault(unsigned Flags, const std::string& From, const std::string& To) {
  TOSRenameFault Hook;
  {
    std::lock_guard<std::mutex> Lock(FaultMutex());
    Hook = FaultHook();
  }
  return Hook ? Hook(Flags, From, To) : 0;
}

std::string Sys(const String& Path) {
  std::string P = UTF16ToUTF8(Path);
  // A folder given with its trailing delimiter names the folder itself.
  while (P.size() > 1 && P.back() == '/') P.pop_back();
  return P;
}

bool Renameat2(const std::string& From, const std::string& To, unsigned Flags) {
  if (const int Err = InjectedFault(Flags, From, To)) {
    errno = Err;
    return false;
  }
  if (Flags == 0) return ::rename(From.c_str(), To.c_str()) == 0;
  return ::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), Flags) == 0;
}

bool SameInode(const std::string& A, const std::string& B) {
  struct stat Sa {
  }, Sb{};
  return ::lstat(A.c_str(), &Sa) == 0 && ::lstat(B.c_str(), &Sb) == 0 && Sa.st_dev == Sb.st_dev &&
         Sa.st_ino == Sb.st_ino;
}

bool Unsupported(int Err) { return Err == EINVAL || Err == ENOSYS; }

bool NoReplace8(const std::string& From, const std::string& To) {
  if (Renameat2(From, To, RENAME_NOREPLACE)) return true;
  const int Err = errno;
  if (Err == EEXIST) {
    if (SameInode(From, To)) return Renameat2(From, To, 0);
    return false;
  }
  if (!Unsupported(Err)) return false;
  struct stat St {};
  if (::lstat(From.c_str(), &St) != 0) return false;
  if (!S_ISDIR(St.st_mode)) {
    // A hard link fails when the target exists, so nothing is ever replaced.
    if (::link(From.c_str(), To.c_str()) == 0) {
      if (::unlink(From.c_str()) == 0) return true;
      const int UnlinkErr = errno;
      ::unlink(To.c_str());  // leave the file under its one old name
      errno = UnlinkErr;
      return false;
    }
    // File systems without hard links (EPERM) take the checked rename below.
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  }
  // A folder (or a file where links are refused): check, then rename. rename() would
  // replace only an empty folder, so a lost race never costs data.
  if (::lstat(To.c_str(), &St) == 0) {
    errno = EEXIST;
    return false;
  }
  return Renameat2(From, To, 0);
}

}  // namespace

bool OSRenameNoReplace(const String& From, const String& To) {
  if (From.empty() || To.empty()) {
    errno = ENOENT;
    return false;
  }
  return NoReplace8(Sys(From), Sys(To));
}

bool OSRenameExchange(const String& A, const String& B) {
  if (A.empty() || B.empty()) {
    errno = ENOENT;
    return false;
  }
  return Renameat2(Sys(A), Sys(B), RENAME_EXCHANGE);
}

TOSReplaceResult OSReplaceKeepingOld(const String& NewPath, const String& Path, const String& OldPath,
                                     const String& RescuePath, const TOSReplaceStepRunner& Run) {
  TOSReplaceResult R;
  auto Step = [&Run](TOSReplaceStep S, const std::function<bool()>& Action) {
    errno = 0;
    return Run ? Run(S, Action) : Action();
  };
  auto Fail = [&R](TOSReplaceStep S, int Err) {
    R.Ok = false;
    R.FailedStep = S;
    R.Error = Err;
  };

  bool Swapped = Step(TOSReplaceStep::Swap, [&] { return OSRenameExchange(NewPath, Path); });
  if (Swapped) {
    R.NewAtPath = true;
    R.OldDataAt = TOSOldDataAt::NewPath;
    if (Step(TOSReplaceStep::Archive, [&] { return OSRenameNoReplace(NewPath, OldPath); })) {
      R.Ok = true;
      R.OldDataAt = TOSOldDataAt::OldPath;
      return R;
    }
    Fail(TOSReplaceStep::Archive, errno);
    // The old data must not stay under the new data's name, which its owner clears.
    if (OSRenameExchange(NewPath, Path)) {
      R.NewAtPath = false;
      R.OldDataAt = TOSOldDataAt::Path;
    } else if (!RescuePath.empty() && OSRenameNoReplace(NewPath, RescuePath)) {
      R.OldDataAt = TOSOldDataAt::RescuePath;
    }
    return R;
  }
  const int SwapErr = errno;
  if (!Unsupported(SwapErr)) {
    Fail(TOSReplaceStep::Swap, SwapErr);
    return R;
  }

  // No exchange on this file system: two renames, the second undone when it fails.
  if (!Step(TOSReplaceStep::Archive, [&] { return OSRenameNoReplace(Path, OldPath); })) {
    Fail(TOSReplaceStep::Archive, errno);
    return R;
  }
  R.OldDataAt = TOSOldDataAt::OldPath;
  if (Step(TOSReplaceStep::Move, [&] { return OSRenameNoReplace(NewPath, Path); })) {
    R.Ok = true;
    R.NewAtPath = true;
    return R;
  }
  Fail(TOSReplaceStep::Move, errno);
  if (OSRenameNoReplace(OldPath, Path)) R.OldDataAt = TOSOldDataAt::Path;
  return R;
}

TOSRenameFault OSSetRenameFault(TOSRenameFault Hook) {
  std::lock_guard<std::mutex> Lock(FaultMutex());
  TOSRenameFault Old = std::move(FaultHook());
  FaultHook() = std::move(Hook);
  return Old;
}
