// Renames that must not lose data, on Linux: a rename that never replaces its target,
// an atomic exchange of two paths, and the replacement of a folder that keeps the
// replaced one. Every call goes through renameat2; where the file system refuses its
// flags (NFS refuses both with EINVAL, CIFS the exchange, old kernels have no renameat2:
// ENOSYS) each call falls back to plain renames in an order that never leaves the data
// without a name.
//
// Errors are reported through the result and errno; nothing raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "System.h"

// Renames From to To when To does not exist (EEXIST otherwise). A rename that changes
// only the letter case on a file system that ignores case finds the "target" to be
// From itself and goes ahead. Without RENAME_NOREPLACE a file is moved by link() and
// unlink() (link fails when the target exists); a folder is checked, then renamed.
bool OSRenameNoReplace(const String& From, const String& To);

// Swaps two existing paths in one step. False with errno EINVAL or ENOSYS where the file
// system cannot exchange; nothing has changed then.
bool OSRenameExchange(const String& A, const String& B);

// The steps of OSReplaceKeepingOld, for callers that retry or report a step.
enum class TOSReplaceStep : uint8_t {
  Swap,     // NewPath and Path exchanged in one step
  Archive,  // the replaced data renamed to OldPath
  Move,     // NewPath renamed to Path (the fallback's second rename)
};

// Where the replaced data are after OSReplaceKeepingOld.
enum class TOSOldDataAt : uint8_t {
  Path,        // nothing changed (failure) or not reached
  OldPath,     // the replaced data under OldPath (success, or Path could not be restored)
  NewPath,     // the replaced data under NewPath: the new data are at Path (rescue failed)
  RescuePath,  // the replaced data under RescuePath: the new data are at Path
};

struct TOSReplaceResult {
  bool Ok = false;
  TOSReplaceStep FailedStep = TOSReplaceStep::Swap;  // meaningful when !Ok
  int32_t Error = 0;                                 // errno of the failed step
  TOSOldDataAt OldDataAt = TOSOldDataAt::Path;
  bool NewAtPath = false;  // the new data are under Path
};

// Runs one step: the caller's chance to retry it or refuse it. Returns the step's result.
using TOSReplaceStepRunner = std::function<bool(TOSReplaceStep Step, const std::function<bool()>& Action)>;

// Puts the folder or file NewPath at Path and the data that were at Path at OldPath
// (which must not exist). First NewPath and Path are exchanged and the old data, now at
// NewPath, renamed to OldPath; when that rename fails the exchange is undone, and when
// that fails too the old data are renamed to RescuePath (when given) so that nobody
// clears them as the new data's leftovers. Where the file system cannot exchange, Path
// is renamed to OldPath and then NewPath to Path; when the second rename fails the first
// is undone, and when that fails too the old data stay at OldPath. The data are never
// deleted: the result says where they are.
TOSReplaceResult OSReplaceKeepingOld(const String& NewPath, const String& Path, const String& OldPath,
                                     const String& RescuePath = String(), const TOSReplaceStepRunner& Run = {});

// Tests only: called before every system rename of this module with the renameat2 flags
// (0 for plain rename, link and unlink are not reported) and both paths; a non-zero
// result makes that call fail with that errno as if the system refused it. An empty
// function removes the hook. Returns the previous hook.
using TOSRenameFault = std::function<int(unsigned Flags, const std::string& From, const std::string& To)>;
TOSRenameFault OSSetRenameFault(TOSRenameFault Hook);
