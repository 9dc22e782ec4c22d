/*
 * Checks file locks where an open descriptor carries the lock and the path is how other holders
 * find it. A single try gives an empty guard when it fails, the open call repeats the try up to a
 * time limit, and a release deletes the file once no other holder is left. Several holders are
 * played in one process by opening the path again; a child is forked where a holder has to die.
 */
#include "OS.FileLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "System.Clock.h"
#include "TestProcess.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

namespace {

using lmrtest::TPipe;

// The mask drops the file type but keeps setuid, setgid and sticky with the permission bits.
mode_t ModeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(::lstat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 07777;
}

bool Exists(const std::string& Path) {
  struct stat St {};
  return ::lstat(Path.c_str(), &St) == 0;
}

class OSFileLock : public ::testing::Test {
 protected:
  std::string Dir = lmrtest::MakeTempDir("filelock");
  std::string Path = Dir + "/a.lck";
};

TEST_F(OSFileLock, LockFilesArePrivateUnlessTheFolderIsShared) {
  struct TCase {
    mode_t FolderMode;
    mode_t FileMode;
  };
  // The folder's group write bit decides: 0755 lets the group read but not write and gives 0600,
  // while 0770 and 02775 give 0660.
  const TCase Cases[] = {{0700, 0600}, {0755, 0600}, {0770, 0660}, {02775, 0660}};
  // A mask of 077 turns a requested 0660 into 0600, so the two shared cases would fail if the mode
  // were left to open alone.
  const mode_t OldMask = ::umask(0);  // the mode holds whatever the umask
  ::umask(077);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.FolderMode);
    const std::string Sub = lmrtest::MakeTempDir("mode");
    ASSERT_EQ(::chmod(Sub.c_str(), C.FolderMode), 0);
    TOSFd Fd = OSTryLockFile(Sub + "/x.lck", true, true);
    ASSERT_TRUE(Fd);
    EXPECT_EQ(ModeOf(Sub + "/x.lck"), C.FileMode);
    EXPECT_EQ(OSLockFileMode(Sub + "/x.lck"), C.FileMode);
  }
  ::umask(OldMask);
}

TEST_F(OSFileLock, ExclusiveAndSharedHoldersExcludeAsTheyShould) {
  struct TCase {
    bool FirstExclusive, SecondExclusive, SecondGetsIt;
  };
  const TCase Cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.FirstExclusive) + std::to_string(C.SecondExclusive));
    TOSFd First = OSTryLockFile(Path, C.FirstExclusive, true);
    ASSERT_TRUE(First);
    // Another open in the same process is another holder.
    errno = 0;
    TOSFd Second = OSTryLockFile(Path, C.SecondExclusive, true);
    EXPECT_EQ(bool(Second), C.SecondGetsIt);
    if (!Second) {
      EXPECT_EQ(errno, EAGAIN);
    }
    // The last holder deletes the file; an earlier one leaves it to the others.
    const bool SecondDeleted = OSReleaseLockFile(Second, Path, C.SecondExclusive);
    // False for two reasons: in the first three cases Second is empty and held nothing, in the
    // last First still has its shared lock.
    EXPECT_FALSE(SecondDeleted);
    EXPECT_TRUE(Exists(Path));
    EXPECT_TRUE(OSReleaseLockFile(First, Path, C.FirstExclusive));
    EXPECT_FALSE(Exists(Path));
  }
  // Two shared holders: the first to release keeps the file for the other.
  TOSFd A = OSTryLockFile(Path, false, true), B = OSTryLockFile(Path, false, true);
  ASSERT_TRUE(A && B);
  EXPECT_FALSE(OSReleaseLockFile(A, Path, false));
  EXPECT_TRUE(Exists(Path));
  EXPECT_TRUE(OSReleaseLockFile(B, Path, false));
  EXPECT_FALSE(Exists(Path));
}

TEST_F(OSFileLock, AMissingFileIsOnlyCreatedWhenAsked) {
  errno = 0;
  EXPECT_FALSE(OSTryLockFile(Path, true, false));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(Exists(Path));
  EXPECT_FALSE(OSTryLockFile("", true, true));
}

TEST_F(OSFileLock, AFileDeletedByItsLastHolderIsNotTheOneLocked) {
  // A holder that unlinks the file leaves an inode no one can find: the next opener must
  // lock the file the path names now, and a second opener then finds it held.
  TOSFd Old = OSTryLockFile(Path, true, true);
  ASSERT_TRUE(Old);
  TOSFd Stale(::open(Path.c_str(), O_RDWR));  // opened before the deletion
  ASSERT_TRUE(OSReleaseLockFile(Old, Path, true));
  // This lock succeeds on an inode that has lost its name, so a granted lock alone proves nothing;
  // comparing the descriptor with the path tells the two apart.
  EXPECT_TRUE(OSSetLock(Stale.Get(), TOSLock::Exclusive, 0, 0, false));  // the orphan is free
  EXPECT_FALSE(OSPathNamesFd(Stale.Get(), Path));
  TOSFd New = OSTryLockFile(Path, true, true);
  ASSERT_TRUE(New);
  EXPECT_TRUE(OSPathNamesFd(New.Get(), Path));
  EXPECT_FALSE(OSTryLockFile(Path, true, true));
}

TEST_F(OSFileLock, AKilledHolderFreesTheLock) {
  TPipe Ready;
  const pid_t Child = lmrtest::ForkChild([&] {
    TOSFd Fd = OSTryLockFile(Path, true, true);
    // Sent after the attempt, so the parent cannot probe too early. The pause then keeps Fd in
    // scope, and with it the lock.
    Ready.Send(Fd ? 'L' : 'F');
    ::pause();
    return 0;
  });
  ASSERT_EQ(Ready.Receive(), 'L');
  TOSFd Probe(::open(Path.c_str(), O_RDWR));
  EXPECT_TRUE(OSLockedByOthers(Probe.Get(), 0, 0));
  EXPECT_FALSE(OSTryLockFile(Path, false, true));
  ::kill(Child, SIGKILL);
  // SIGKILL runs no destructor: the kernel closes the descriptor, which drops the lock, but the
  // file is not unlinked. The expected status is 128 + 9 = 137.
  EXPECT_EQ(lmrtest::WaitChild(Child), 128 + SIGKILL);
  EXPECT_FALSE(OSLockedByOthers(Probe.Get(), 0, 0));
  // The dead holder's file is still there and is taken as it is.
  TOSFd Fd = OSTryLockFile(Path, true, true);
  EXPECT_TRUE(Fd);
}

TEST_F(OSFileLock, AHeldLockIsWaitedForUntilTheTimeOutAcrossTheTickWrap) {
  TOSFd Holder = OSTryLockFile(Path, true, true);
  ASSERT_TRUE(Holder);
  struct TCase {
    uint32_t TimeoutMs;
    uint32_t Pauses;  // at least
  };
  for (const TCase C : {TCase{0, 0}, TCase{2000, 4}, TCase{20000, 40}}) {
    SCOPED_TRACE(C.TimeoutMs);
    // The clock starts 256 ms before 32 bits run out. With a limit of 2000 ms, a deadline kept in
    // 32 bits would wrap to 1744, far below the start, and the wait would end at once.
    TTestClock Clock(0xFFFFFF00u);
    errno = 0;
    EXPECT_FALSE(OSOpenLockFile(Path, false, true, C.TimeoutMs));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(Clock.Pauses(), C.Pauses);
    EXPECT_GE(Clock.Now() - 0xFFFFFF00u, C.TimeoutMs);
    EXPECT_LT(Clock.Now() - 0xFFFFFF00u, uint64_t{C.TimeoutMs} + 500);
  }
  // Released during an endless wait: taken at the next attempt.
  int Pauses = 0;
  // Time stands still at 0 here, so only the pauses bring progress. The third one drops the
  // holder's lock and the next attempt succeeds, hence exactly 3.
  TClockOverride Clock([] { return uint64_t{0}; },
                       [&](uint32_t) {
                         if (++Pauses == 3) Holder.Reset();
                       });
  EXPECT_TRUE(OSOpenLockFile(Path, true, true, kOSWaitForever));
  EXPECT_EQ(Pauses, 3);
}

TEST_F(OSFileLock, AFileThatCannotBeCreatedEndsEvenAnEndlessWaitWithinASecond) {
  // A folder that is a file, and a read-only folder (a bind mount as root).
  lmrtest::WriteFileBytes(Dir + "/plain", "x");
  struct TCase {
    std::string Path;
    int Error;
  };
  std::vector<TCase> Cases{{Dir + "/plain/a.lck", ENOTDIR}, {Dir + "/missing/a.lck", ENOENT}};
  const std::string RoDir = lmrtest::MakeTempDir("ro");
  lmrtest::TReadOnlyFolder Ro(RoDir);
  if (Ro.Active()) Cases.push_back({RoDir + "/a.lck", Ro.ExpectedError()});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    TTestClock Clock;
    const uint64_t Start = Clock.Now();
    errno = 0;
    EXPECT_FALSE(OSOpenLockFile(C.Path, true, true, kOSWaitForever));
    EXPECT_EQ(errno, C.Error);
    // The error is not returned at the first failure: the call goes on for kOSLockErrorWaitMs and
    // then gives up despite kOSWaitForever, whereas a held lock is waited for.
    EXPECT_GE(Clock.Now() - Start, kOSLockErrorWaitMs);
    EXPECT_LT(Clock.Now() - Start, kOSLockErrorWaitMs + 500);
  }
  if (!Ro.Active())
    GTEST_SKIP() << "the folder could not be made read-only (bind mount refused): that case did not run";
}

TEST_F(OSFileLock, ByteRangesLockIndependently) {
  // A creates the file that B then opens. Two opens are needed because a lock belongs to the open,
  // not to the process. The file stays empty, yet its bytes can be locked.
  TOSFd A(::open(Path.c_str(), O_RDWR | O_CREAT, 0600)), B(::open(Path.c_str(), O_RDWR));
  ASSERT_TRUE(A && B);
  EXPECT_TRUE(OSSetLock(A.Get(), TOSLock::Shared, 0, 1, false));
  EXPECT_TRUE(OSSetLock(A.Get(), TOSLock::Exclusive, 1, 1, false));
  EXPECT_TRUE(OSSetLock(B.Get(), TOSLock::Shared, 0, 1, false));
  EXPECT_FALSE(OSSetLock(B.Get(), TOSLock::Shared, 1, 1, false));
  EXPECT_EQ(errno, EAGAIN);
  // A's shared lock on byte 0 stands in the way of an exclusive lock but not of a shared one.
  EXPECT_TRUE(OSLockedByOthers(B.Get(), 0, 1, TOSLock::Exclusive));
  EXPECT_FALSE(OSLockedByOthers(B.Get(), 0, 1, TOSLock::Shared));
  EXPECT_TRUE(OSSetLock(A.Get(), TOSLock::Unlock, 1, 1, false));
  EXPECT_TRUE(OSSetLock(B.Get(), TOSLock::Exclusive, 1, 1, false));
  EXPECT_FALSE(OSLockedByOthers(B.Get(), 2, 1));
}

}  // namespace
