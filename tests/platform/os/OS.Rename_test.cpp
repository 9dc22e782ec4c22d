/*
 * Drives the rename functions on real files and reads the files back to see which data ended up
 * where. The tests cover a move that refuses a taken name, an exchange of two paths, and the
 * replacement of a data folder that keeps the old one. A hook installed through ScopedFault sees
 * each rename's flags and paths first and answers 0 to let it go ahead or an errno to refuse it.
 * That forces the fallback and roll-back paths. The hook is shared state, so it is set for one
 * loop pass or test and then removed.
 */
#include "OS.Rename.h"

#include "TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using lmrtest::MakeTempDir;
using lmrtest::ReadFileBytes;
using lmrtest::WriteFileBytes;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& P) {
  struct stat St {};
  return ::lstat(P.c_str(), &St) == 0;
}

// Installs a rename fault for one test and removes it again.
class ScopedFault {
 public:
  explicit ScopedFault(TOSRenameFault Hook) { OSSetRenameFault(std::move(Hook)); }
  // Installs an empty hook instead of the one that was there before, so two of these must not be
  // nested.
  ~ScopedFault() { OSSetRenameFault({}); }
};

// The file systems that refuse renameat2's flags (NFS: EINVAL for both).
int RefuseFlags(unsigned Flags, const std::string&, const std::string&) { return Flags ? EINVAL : 0; }

TEST(OSRename, NoReplaceMovesOnlyToAFreeName) {
  struct Case {
    const char* Name;
    // Refuses calls that carry flags while a plain rename still goes through, so the function has
    // to reach the same outcome by another way.
    bool FlagsRefused;
    bool Folder;
    bool TargetExists;
  };
  const Case Cases[] = {
      {"file, free name", false, false, false},           {"file, taken name", false, false, true},
      {"folder, free name", false, true, false},          {"folder, taken by empty folder", false, true, true},
      {"file, no flags, free name", true, false, false},  {"file, no flags, taken name", true, false, true},
      {"folder, no flags, free name", true, true, false}, {"folder, no flags, taken", true, true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ScopedFault Fault(C.FlagsRefused ? TOSRenameFault(RefuseFlags) : TOSRenameFault());
    const std::string Dir = MakeTempDir("rn");
    const std::string From = Dir + "/from", To = Dir + "/to";
    if (C.Folder) {
      ASSERT_EQ(::mkdir(From.c_str(), 0755), 0);
      WriteFileBytes(From + "/inside", "old");
    } else {
      WriteFileBytes(From, "old");
    }
    // The target folder stays empty on purpose: a plain POSIX rename replaces an empty folder
    // without complaint, so a fallback that relied on it alone would succeed here and fail the
    // test.
    if (C.TargetExists) {
      if (C.Folder)
        ASSERT_EQ(::mkdir(To.c_str(), 0755), 0);
      else
        WriteFileBytes(To, "kept");
    }
    // Cleared so that an EEXIST left by an earlier pass cannot satisfy the check below.
    errno = 0;
    // A folder's target is passed with a trailing slash and its source without one; both spellings
    // have to work.
    const bool Ok = OSRenameNoReplace(U(From), U(To) + (C.Folder ? u"/" : u""));
    if (C.TargetExists) {
      EXPECT_FALSE(Ok);
      // The error must be EEXIST with the flags refused too, so a caller can tell a taken name
      // from other failures.
      EXPECT_EQ(errno, EEXIST);
      EXPECT_TRUE(Exists(From));
      if (C.Folder)
        EXPECT_FALSE(Exists(To + "/inside"));
      else
        EXPECT_EQ(ReadFileBytes(To), "kept");
    } else {
      EXPECT_TRUE(Ok);
      EXPECT_FALSE(Exists(From));
      EXPECT_EQ(ReadFileBytes(C.Folder ? To + "/inside" : To), "old");
    }
  }
}

TEST(OSRename, NoReplaceOfAFileToItselfSucceeds) {
  // The case-only rename on a case-blind file system finds the target to be the file.
  const std::string Dir = MakeTempDir("rn");
  WriteFileBytes(Dir + "/a", "x");
  // renameat2 with its no-replace flag answers EEXIST when both names are the same, so success
  // here needs that case told apart from a name taken by another file.
  EXPECT_TRUE(OSRenameNoReplace(U(Dir + "/a"), U(Dir + "/a")));
  EXPECT_EQ(ReadFileBytes(Dir + "/a"), "x");
}

// Unlike the no-replace move, the exchange has no fallback: a refusal comes back as EINVAL and
// both files keep their contents. The native pass needs a temporary folder on a file system that
// supports the exchange.
TEST(OSRename, ExchangeSwapsOrReportsUnsupported) {
  for (bool Refused : {false, true}) {
    SCOPED_TRACE(Refused ? "flags refused" : "native");
    ScopedFault Fault(Refused ? TOSRenameFault(RefuseFlags) : TOSRenameFault());
    const std::string Dir = MakeTempDir("rx");
    WriteFileBytes(Dir + "/a", "A");
    WriteFileBytes(Dir + "/b", "B");
    errno = 0;
    const bool Ok = OSRenameExchange(U(Dir + "/a"), U(Dir + "/b"));
    EXPECT_EQ(Ok, !Refused);
    if (Refused) {
      EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(ReadFileBytes(Dir + "/a"), Refused ? "A" : "B");
    EXPECT_EQ(ReadFileBytes(Dir + "/b"), Refused ? "B" : "A");
  }
}

// The replacement of a data folder under every combination of refused calls: the new
// data end at the data path or nowhere, and the old data are always somewhere whole.
TEST(OSRename, ReplaceKeepingOldNeverLosesTheOldData) {
  // Each fault is one bit, so a row can combine them: Flags | MoveIn | Rollback is 1 + 8 + 16 =
  // 25.
  enum Fail : unsigned { None = 0, Flags = 1, ArchiveRename = 2, SwapBack = 4, MoveIn = 8, Rollback = 16 };
  struct Case {
    const char* Name;
    unsigned Faults;
    bool Ok;
    // Compared only in rows that fail; in the successful rows the value is a filler.
    TOSReplaceStep FailedStep;
    TOSOldDataAt OldAt;
    // Can be true although the replacement failed: when the swap back is refused too, the new data
    // are already at the data path and stay there.
    bool NewAtPath;
  };
  const Case Cases[] = {
      {"exchange", None, true, TOSReplaceStep::Swap, TOSOldDataAt::OldPath, true},
      {"exchange, archive refused: swapped back", ArchiveRename, false, TOSReplaceStep::Archive, TOSOldDataAt::Path,
       false},
      {"exchange, archive and swap-back refused: rescued", ArchiveRename | SwapBack, false, TOSReplaceStep::Archive,
       TOSOldDataAt::RescuePath, true},
      {"two renames", Flags, true, TOSReplaceStep::Swap, TOSOldDataAt::OldPath, true},
      {"two renames, archive refused", Flags | ArchiveRename, false, TOSReplaceStep::Archive, TOSOldDataAt::Path,
       false},
      {"two renames, move refused: rolled back", Flags | MoveIn, false, TOSReplaceStep::Move, TOSOldDataAt::Path,
       false},
      {"two renames, move and roll-back refused: kept archived", Flags | MoveIn | Rollback, false, TOSReplaceStep::Move,
       TOSOldDataAt::OldPath, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Dir = MakeTempDir("rk");
    const std::string New = Dir + "/tmp", Data = Dir + "/data", Old = Dir + "/archive", Rescue = Dir + "/rescue";
    ASSERT_EQ(::mkdir(New.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Data.c_str(), 0755), 0);
    WriteFileBytes(New + "/db", "new");
    WriteFileBytes(Data + "/db", "old");
    int Exchanges = 0;
    // Captures the locals by reference, which holds because Fault is declared after them and so is
    // destroyed before them.
    ScopedFault Fault([&](unsigned F, const std::string& From, const std::string& To) -> int {
      if (F == RENAME_EXCHANGE) {
        if (C.Faults & Flags) return EINVAL;
        // The first exchange is the swap itself and passes; the second is the attempt to undo it
        // and fails. The count starts at 0 in each pass.
        if ((C.Faults & SwapBack) && ++Exchanges == 2) return EIO;
        return 0;
      }
      if (F != 0 && (C.Faults & Flags)) return EINVAL;
      if ((C.Faults & ArchiveRename) && To == Old) return EACCES;
      // New and Data are compared without a slash although the call below passes them with one, so
      // these faults only strike if the paths reach the hook with the slash removed.
      if ((C.Faults & MoveIn) && From == New && To == Data) return EIO;
      if ((C.Faults & Rollback) && From == Old && To == Data) return EIO;
      return 0;
    });
    const TOSReplaceResult R = OSReplaceKeepingOld(U(New) + u"/", U(Data) + u"/", U(Old), U(Rescue));
    EXPECT_EQ(R.Ok, C.Ok);
    if (!C.Ok) {
      EXPECT_EQ(R.FailedStep, C.FailedStep);
      EXPECT_NE(R.Error, 0);
    }
    EXPECT_EQ(R.OldDataAt, C.OldAt);
    EXPECT_EQ(R.NewAtPath, C.NewAtPath);
    const std::string OldAt = C.OldAt == TOSOldDataAt::Path ? Data : C.OldAt == TOSOldDataAt::OldPath ? Old : Rescue;
    // Checked in every row, failed or not: the old data must be readable at the place the result
    // names.
    EXPECT_EQ(ReadFileBytes(OldAt + "/db"), "old");
    if (C.NewAtPath)
      EXPECT_EQ(ReadFileBytes(Data + "/db"), "new");
    else
      EXPECT_EQ(ReadFileBytes(New + "/db"), "new");
  }
}

TEST(OSRename, ReplaceKeepingOldRunsEachStepThroughTheCaller) {
  const std::string Dir = MakeTempDir("rs");
  const std::string New = Dir + "/tmp", Data = Dir + "/data", Old = Dir + "/archive";
  ASSERT_EQ(::mkdir(New.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Data.c_str(), 0755), 0);
  // With the flags refused the swap fails and the two renames follow, so one run passes through
  // all three steps.
  ScopedFault Fault(RefuseFlags);
  std::string Steps;
  const TOSReplaceResult R =
      OSReplaceKeepingOld(U(New), U(Data), U(Old), String(), [&](TOSReplaceStep S, const std::function<bool()>& A) {
        Steps += S == TOSReplaceStep::Swap ? "swap " : S == TOSReplaceStep::Archive ? "archive " : "move ";
        // The caller runs the action and hands back its result. The swap's false leads on to the
        // archive step and does not make the whole replacement fail.
        return A();
      });
  EXPECT_TRUE(R.Ok);
  EXPECT_EQ(Steps, "swap archive move ");
}

}  // namespace
