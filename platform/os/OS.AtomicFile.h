// Replacing a file's whole content so that a crash or a failure at any point leaves the old
// file or the new one, never a mix: the content goes to a temporary file beside the target
// (".<name>.<random>.tmp", made with O_EXCL), which is flushed to disk (fsync), closed,
// renamed over the target and followed by a flush of the folder, so that the rename itself
// reaches the disk.
//   TOSAtomicFile       one replacement: write through Write or Stream, then Commit. Not
//                       committed (destroyed early, or a step failed): the temporary file is
//                       removed and the target is as before.
//   OSWriteFileAtomic   the whole replacement for content already in memory.
//   OSReplaceWithFile   the replacement by a finished file: the file is flushed to disk,
//                       renamed over the target and the folder flushed. When the two lie
//                       on different file systems (EXDEV) the file is first copied beside
//                       the target as above and removed after the rename. Raises only
//                       what the fault hook throws: false with errno, and then the target
//                       is as before and the file is still where it was.
// A new file gets Mode less the umask; a replaced file keeps its permission bits. A target
// that is a symbolic link is replaced by the file (the link's target stays as it was).
// Errors: EFCreateError "Cannot create file \"<full name>\". <OS message>" when the temporary
// file cannot be made or the rename fails (naming the temporary file or the target), and
// EWriteError "Stream write error" when a write, the flush or the close fails.
//
// Tests make any step fail through the fault hook (tests/common's fault loop drives it): it
// is called before each step and returns false to fail the step as the system would (a
// failing write first writes half of its bytes), or throws to stop on the spot as a crash
// would: the temporary file is then left behind as a crash leaves it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "OS.Fd.h"
#include "System.h"

class TStream;

enum class TOSAtomicStep : uint8_t { Create, Write, Flush, Rename };

class TOSAtomicFile {
 public:
  explicit TOSAtomicFile(const String& Target, mode_t Mode = 0666);
  ~TOSAtomicFile();
  TOSAtomicFile(const TOSAtomicFile&) = delete;
  TOSAtomicFile& operator=(const TOSAtomicFile&) = delete;

  const String& Target() const { return FTarget; }
  const String& TempName() const { return FTempName; }
  // The temporary file's descriptor, for its mode and times (fchmod, futimens); its
  // content goes through Write. -1 after Commit.
  int Fd() const { return FFd.Get(); }
  void Write(const void* Data, size_t Len);
  void Write(std::string_view Bytes) { Write(Bytes.data(), Bytes.size()); }
  // A stream over the temporary file whose writes are those of Write (for writers that
  // produce a stream); valid until Commit.
  TStream& Stream();
  void Commit();

 private:
  bool Step(TOSAtomicStep S);
  void Discard() noexcept;

  String FTarget;
  String FTempName;
  TOSFd FFd;
  std::unique_ptr<TStream> FStream;
  bool FCommitted = false;
  bool FCrashed = false;  // the fault hook threw: leave the temporary file as a crash does
};

void OSWriteFileAtomic(const String& Target, std::string_view Bytes, mode_t Mode = 0666);

// The fault hook sees its Flush and Rename steps (and, across file systems, every step of
// the copy).
bool OSReplaceWithFile(const String& File, const String& Target);

// Tests only: the hook called before each step (null removes it); called on any thread.
using TOSAtomicFaultHook = std::function<bool(TOSAtomicStep Step)>;
void SetAtomicFileFaultHookForTesting(TOSAtomicFaultHook Hook);
