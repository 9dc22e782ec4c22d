/*
 * Exercises the file helpers on real files below a test root: lock files, unique names, folder and
 * name rules, text files, copying, moving, deleting, hashing, shortcut files and starting desktop
 * programs. Lock rules are checked between forked processes that talk over pipes, where one byte
 * tells the other side that a step is done. Tests of interrupted writes run through a fault loop
 * that prepares the files, performs the operation and then inspects what is left. Several tests
 * change process-wide state, such as PATH, the format settings or the run hook, and put it back
 * before they end.
 */
#include "KV.FileUtils.h"

#include "AtomicWriteFaultLoop.h"
#include "KV.DateUtils.h"
#include "System.Classes.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string U8(const String& S) { return UTF16ToUTF8(S); }
bool Exists(const std::string& P) { return access(P.c_str(), F_OK) == 0; }

// ---------------------------------------------------------------------------
// Child processes: fork, run a function, exit with its result
// ---------------------------------------------------------------------------

using lmrtest::ForkChild;
using lmrtest::RunChild;
using lmrtest::TPipe;
using lmrtest::WaitChild;

class LockFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = lmrtest::MakeTempDir("locks");
    // Only the name is set up. The file itself does not exist yet, so each test decides who
    // creates it.
    FName = S16(FDir + "/kvTranMutex.lck");
  }
  std::string FDir;
  String FName;
};

TEST_F(LockFiles, SharedHoldersExcludeExclusiveAndTheLastOneDeletes) {
  TPipe toChild, toParent;
  // The child takes its shared lock first and reports 'h', so the parent's locks are known to come
  // second. Its exit codes 1 and 2 tell which step failed, and 'd' or 'k' carries what
  // CloseLockFile returned.
  pid_t child = ForkChild([&] {
    TkvLockFileInfo mine;
    if (!OpenLockFile(FName, mine, 0, false)) return 1;
    toParent.Send('h');
    if (toChild.Receive() != 'c') return 2;
    bool deleted = CloseLockFile(mine);
    toParent.Send(deleted ? 'd' : 'k');
    return 0;
  });
  ASSERT_EQ(toParent.Receive(), 'h');

  TkvLockFileInfo a, b, x;
  ASSERT_TRUE(OpenLockFile(FName, a, 0, false));
  ASSERT_TRUE(OpenLockFile(FName, b, 0, false));
  EXPECT_TRUE(a.Locked);
  EXPECT_GE(a.LockFP, 0);
  EXPECT_EQ(a.Filename, FName);
  EXPECT_FALSE(a.Exclusive);

  // A failed attempt must leave the record in its closed state, with Locked false and LockFP -1,
  // because the same x is used again for later attempts.
  EXPECT_FALSE(CreateLockFile(FName, x, 0));
  EXPECT_FALSE(x.Locked);
  EXPECT_EQ(x.LockFP, -1);

  // The first two closers cannot delete; the last one (the child) does.
  EXPECT_FALSE(CloseLockFile(a));
  EXPECT_FALSE(a.Locked);
  EXPECT_EQ(a.LockFP, -1);
  EXPECT_TRUE(a.Filename.empty());
  EXPECT_FALSE(CloseLockFile(b));
  EXPECT_TRUE(Exists(U8(FName)));
  EXPECT_FALSE(CreateLockFile(FName, x, 0));  // the child still holds it
  // Only now does the child close. Both parent records are already closed, so the child is the
  // last holder and must report 'd', after which the name is gone.
  toChild.Send('c');
  EXPECT_EQ(toParent.Receive(), 'd');
  EXPECT_EQ(WaitChild(child), 0);
  EXPECT_FALSE(Exists(U8(FName)));

  // With nobody left, the exclusive open succeeds on a fresh file, and its only holder deletes it
  // on closing.
  ASSERT_TRUE(CreateLockFile(FName, x, 0));
  EXPECT_TRUE(x.Exclusive);
  EXPECT_TRUE(CloseLockFile(x));
  EXPECT_FALSE(Exists(U8(FName)));
}

TEST_F(LockFiles, ExclusiveHolderExcludesOthersUntilItCloses) {
  TPipe toChild, toParent;
  // The exclusive holder lives in another process and keeps the lock until it receives 'c', which
  // gives the parent a fixed period in which every attempt must fail.
  pid_t child = ForkChild([&] {
    TkvLockFileInfo mine;
    if (!CreateLockFile(FName, mine, 0)) return 1;
    toParent.Send('h');
    if (toChild.Receive() != 'c') return 2;
    return CloseLockFile(mine) ? 0 : 3;
  });
  ASSERT_EQ(toParent.Receive(), 'h');
  TkvLockFileInfo shared, excl;
  EXPECT_FALSE(OpenLockFile(FName, shared, 0, false));
  EXPECT_TRUE(IsFileInUse(FName));

  // A wait of 2 s runs out while the holder keeps the file...
  auto t0 = std::chrono::steady_clock::now();
  // The lower bound shows that the call really waited instead of failing at once. The upper one is
  // wide, so a busy machine does not fail the test.
  EXPECT_FALSE(CreateLockFile(FName, excl, 2000));
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));

  // ...and succeeds once the holder lets go during the wait.
  toChild.Send('c');
  // The 10 s are only a limit: the child closes as soon as it reads 'c', and the call returns once
  // the lock is free. The child also deletes the name while closing, so the waiter has to cope
  // with a file that vanishes under it.
  EXPECT_TRUE(CreateLockFile(FName, excl, 10000));
  EXPECT_EQ(WaitChild(child), 0);
  EXPECT_TRUE(CloseLockFile(excl));
}

TEST_F(LockFiles, AKilledHolderReleasesTheFile) {
  TPipe toParent;
  pid_t child = ForkChild([&] {
    TkvLockFileInfo mine;
    if (!CreateLockFile(FName, mine, 0)) return 1;
    toParent.Send('h');
    // The child never closes the record. pause returns after a handled signal, hence the loop;
    // SIGKILL cannot be handled, so no code of the child runs at its end.
    for (;;) pause();
  });
  ASSERT_EQ(toParent.Receive(), 'h');
  TkvLockFileInfo mine;
  EXPECT_FALSE(CreateLockFile(FName, mine, 0));
  kill(child, SIGKILL);
  // A child ended by a signal is reported as 128 plus the signal number, as shells do, here 128 +
  // 9 = 137.
  EXPECT_EQ(WaitChild(child), 128 + SIGKILL);
  EXPECT_TRUE(Exists(U8(FName)));  // left behind, but nobody holds it
  ASSERT_TRUE(CreateLockFile(FName, mine, 0));
  EXPECT_TRUE(CloseLockFile(mine));
}

TEST_F(LockFiles, NoTwoHoldersEvenWhileTheFileIsDeletedAndRecreated) {
  // Two exclusive contenders and one shared one hammer a single name; every close
  // deletes the file, so the acquirers keep racing with deletion and re-creation.
  struct Shared {
    // The counters are changed by several processes at once, so they are atomic. Violations is
    // only read after all children have ended.
    std::atomic<int> Exclusive{0}, SharedHolders{0}, Violations{0}, Acquired{0};
  };
  // The mapping is shared and made before the forks, so the children all count in the same memory.
  // With ordinary memory each child would change its own copy and the parent would read zeros.
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<pid_t> kids;
  for (int k = 0; k < 3; ++k) {
    kids.push_back(ForkChild([&, k] {
      // Children 0 and 1 ask for the exclusive lock and child 2 for the shared one.
      const bool exclusive = k < 2;
      for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < deadline; ++round) {
        TkvLockFileInfo info;
        // Losing the race is normal and just uses up a round. The timeout is 0, so no child blocks
        // here, and the deadline ends the loop on a slow machine.
        if (!OpenLockFile(FName, info, 0, exclusive)) continue;
        shared->Acquired.fetch_add(1);
        // fetch_add returns the value before the addition, so the own share is added again to get
        // the count including this holder. A shared holder adds 0 and thereby just reads the
        // exclusive count. If an exclusive holder enters while a shared one is inside, it sees e =
        // 1 and s = 1 and counts a violation.
        int e = shared->Exclusive.fetch_add(exclusive ? 1 : 0) + (exclusive ? 1 : 0);
        int s = shared->SharedHolders.fetch_add(exclusive ? 0 : 1) + (exclusive ? 0 : 1);
        if (e > 1 || (e > 0 && s > 0)) shared->Violations.fetch_add(1);
        std::this_thread::yield();
        // The holder signs off before it releases the lock. In the other order the next holder
        // could get in while this one is still counted and report a violation that never happened.
        if (exclusive)
          shared->Exclusive.fetch_sub(1);
        else
          shared->SharedHolders.fetch_sub(1);
        CloseLockFile(info);
      }
      return 0;
    }));
  }
  for (pid_t p : kids) EXPECT_EQ(WaitChild(p), 0);
  EXPECT_EQ(shared->Violations.load(), 0);
  // Without a minimum of successful locks, a run in which every attempt failed would also show
  // zero violations and prove nothing.
  EXPECT_GT(shared->Acquired.load(), 100);
  munmap(mem, sizeof(Shared));
}

TEST_F(LockFiles, MissingFolderIsCreatedAndModesStayPrivate) {
  TkvLockFileInfo info;
  // Closing a record that was never opened counts as success, so a caller can close without asking
  // first.
  EXPECT_TRUE(CloseLockFile(info));  // never opened

  const String deep = S16(FDir + "/a/b/c/file.lock");
  // The folders a, b and c do not exist yet; opening the lock has to make them.
  ASSERT_TRUE(CreateLockFile(deep, info, 0));
  struct stat st {};
  ASSERT_EQ(stat(U8(deep).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(OpenLockFile(deep, info, 0, true)) << "a held record must be closed first";
  // The refused second open must not disturb the record, or the lock already held could no longer
  // be closed through it.
  EXPECT_TRUE(info.Locked);
  EXPECT_TRUE(CloseLockFile(info));

  // In a group-writable (shared) folder the file is group-writable, never world-writable.
  const std::string sharedDir = FDir + "/shared";
  ASSERT_EQ(mkdir(sharedDir.c_str(), 0770), 0);
  // mkdir cuts its mode by the umask, for example 0770 to 0750 with umask 027, while chmod sets
  // exactly what is given. The test depends on the group write bit.
  ASSERT_EQ(chmod(sharedDir.c_str(), 0770), 0);
  ASSERT_TRUE(OpenLockFile(S16(sharedDir + "/p.lck"), info, 0, false));
  ASSERT_EQ(stat((sharedDir + "/p.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_TRUE(CloseLockFile(info));

  // A symbolic link in the lock file's place is never followed (nor truncated through).
  const std::string victim = FDir + "/victim";
  lmrtest::WriteFileBytes(victim, "keep");
  // An exclusive open empties the file it opens, so following this link would wipe the victim. Its
  // content is compared afterwards for that reason.
  ASSERT_EQ(symlink(victim.c_str(), (FDir + "/link.lck").c_str()), 0);
  EXPECT_FALSE(CreateLockFile(S16(FDir + "/link.lck"), info, 0));
  EXPECT_EQ(lmrtest::ReadFileBytes(victim), "keep");
}

TEST_F(LockFiles, ExclusiveFileIsCreatedAnew) {
  // The file exists but nobody holds it. That is no obstacle to an exclusive lock, which starts
  // with an empty file.
  lmrtest::WriteFileBytes(U8(FName), "stale content");
  TkvLockFileInfo info;
  ASSERT_TRUE(CreateLockFile(FName, info, 0));
  EXPECT_EQ(lmrtest::ReadFileBytes(U8(FName)), "");
  EXPECT_TRUE(CloseLockFile(info));
}

// The wait is timed with a tick that wraps from 0xFFFFFF00 on; with 700 ms per reading
// a 2000 ms wait reads the tick exactly four times (start, 700, 1400, 2100).
TEST_F(LockFiles, AWrappingTickNeitherEndsTheWaitEarlyNorMakesItEndless) {
  TkvLockFileInfo holder, waiter;
  ASSERT_TRUE(CreateLockFile(FName, holder, 0));
  // The start lies 256 below 2^32, so the first step of 700 already wraps: in 32 bits the second
  // reading is 444. Unsigned 32-bit subtraction still gives 700 elapsed, while a plain comparison
  // with a precomputed end would go wrong.
  std::atomic<uint64_t> tick{0xFFFFFF00u};
  std::atomic<int> reads{0};
  {
    // The second function does nothing, so time moves only through the readings and the result
    // does not depend on the machine. The block ends the override's life before the remaining
    // steps.
    TClockOverride clock(
        [&] {
          ++reads;
          return tick.fetch_add(700);
        },
        [](uint32_t) {});
    EXPECT_FALSE(CreateLockFile(FName, waiter, 2000));
  }
  // Elapsed times of 0, 700 and 1400 are below 2000, and 2100 ends the wait. Fewer readings would
  // mean an early end, more a missed one.
  EXPECT_EQ(reads.load(), 4);
  EXPECT_TRUE(CloseLockFile(holder));
}

// ---------------------------------------------------------------------------
// Unique names
// ---------------------------------------------------------------------------

TEST(UniqueNames, SubDirsFromTwoProcessesNeverCollide) {
  // The last two folders are missing on purpose, so both children also compete in creating the
  // parents.
  const std::string base = lmrtest::MakeTempDir("unique") + "/not/yet";
  const String folder = S16(base);
  const int perChild = 60;
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k) {
    kids.push_back(ForkChild([&, k] {
      std::string names;
      for (int i = 0; i < perChild; ++i) names += U8(CreateUniqueSubDir(folder, u"pres-")) + "\n";
      // A child's memory is lost to the parent, so each child hands over its names in a file of
      // its own. The path runs through base, which exists by now because the loop above has
      // created folders in it.
      lmrtest::WriteFileBytes(base + "/../names" + std::to_string(k), names);
      return 0;
    }));
  }
  for (pid_t p : kids) ASSERT_EQ(WaitChild(p), 0);
  std::set<std::string> all;
  for (int k = 0; k < 2; ++k) {
    std::string text = lmrtest::ReadFileBytes(base + "/../names" + std::to_string(k));
    size_t pos = 0, nl;
    while ((nl = text.find('\n', pos)) != std::string::npos) {
      std::string n = text.substr(pos, nl - pos);
      pos = nl + 1;
      EXPECT_EQ(n.rfind(base + "/pres-", 0), 0u) << n;
      EXPECT_NE(n.back(), '/');
      // "/pres-" has six characters, so the rest of the string is the generated part, limited to
      // digits and small letters.
      for (char c : n.substr(base.size() + 6)) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'z')) << n;
      EXPECT_TRUE(fs::is_directory(n)) << n;
      all.insert(n);
    }
  }
  // The set swallows duplicates, so 120 entries mean that all 2 * 60 names differ.
  EXPECT_EQ(all.size(), static_cast<size_t>(2 * perChild));
}

TEST(UniqueNames, TempDirAndFileNames) {
  const String dir = CreateUniqueTempDir(u"x");
  EXPECT_EQ(U8(dir).rfind(lmrtest::TestRoot() + "/temp/krvan/x", 0), 0u) << U8(dir);
  // The temporary folder comes back with a trailing delimiter, unlike the result of
  // CreateUniqueSubDir, so a file name can be appended directly.
  EXPECT_EQ(dir.back(), u'/');
  EXPECT_TRUE(fs::is_directory(U8(dir)));

  const String f = UniqueFileName(dir, u"img", u".png");
  EXPECT_EQ(f.rfind(dir + u"img", 0), 0u);
  EXPECT_EQ(f.substr(f.size() - 4), u".png");
  // UniqueFileName only finds a name. Nothing is created, and the caller still has to make the
  // file.
  EXPECT_FALSE(Exists(U8(f)));
}

TEST(UniqueNames, NextFreeFileNameNumbersBeforeTheExtension) {
  const String dir = S16(lmrtest::MakeTempDir("next"));
  auto touch = [&](const String& Name) { lmrtest::WriteFileBytes(U8(dir + u"/" + Name), "x"); };
  // With true the plain name is tried first and numbering starts at 1. With false even a free
  // plain name is passed over and numbering starts at 0, as the later calls show.
  EXPECT_EQ(NextFreeFileName(dir, u"Presentation", u".lmp", true, u"(%d)"), dir + u"/Presentation.lmp");
  touch(u"Presentation.lmp");
  EXPECT_EQ(NextFreeFileName(dir, u"Presentation", u".lmp", true, u"(%d)"), dir + u"/Presentation(1).lmp");
  touch(u"Presentation(1).lmp");
  // A folder given with its delimiter must not lead to a doubled one in the result.
  EXPECT_EQ(NextFreeFileName(dir + u"/", u"Presentation", u".lmp", true, u"(%d)"), dir + u"/Presentation(2).lmp");
  EXPECT_EQ(NextFreeFileName(dir, u"Presentation", u".lmp", false, u"(%d)"), dir + u"/Presentation(0).lmp");
  touch(u"Presentation(0).lmp");
  // The number is placed by the caller's pattern. "Presentation(0).lmp" is taken, but with " %d"
  // the candidate is "Presentation 0.lmp", which is still free.
  EXPECT_EQ(NextFreeFileName(dir, u"Presentation", u".lmp", false, u" %d"), dir + u"/Presentation 0.lmp");
}

// ---------------------------------------------------------------------------
// Folders and names
// ---------------------------------------------------------------------------

TEST(Folders, BelowTheTestRootWithTrailingDelimiters) {
  const std::string root = lmrtest::TestRoot();
  EXPECT_EQ(U8(GetHomeDir()), root + "/user/");
  EXPECT_EQ(U8(GetPublicDir()), root + "/computer/");
  EXPECT_EQ(U8(GetCommonDocumentsDir()), root + "/shared/");
  EXPECT_EQ(U8(GetTempDir()), root + "/temp/");
  EXPECT_EQ(U8(GetOwnTempDir()), root + "/temp/krvan/");
  // GetShellFolderPath gives the folder without the delimiter that the Get...Dir functions append,
  // and an empty string where there is no such folder.
  EXPECT_EQ(U8(GetShellFolderPath(0x1A)), root + "/user");
  EXPECT_EQ(GetShellFolderPath(0x26), u"");
  EXPECT_EQ(GetProgramFilesDir(), u"");
  const String exe = GetProgramFileName();
  const String dir = GetProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), u'/');
  EXPECT_EQ(exe.rfind(dir, 0), 0u);
  // No delimiter may follow the folder part, so the program lies directly in that folder and not
  // in one below it.
  EXPECT_EQ(exe.find(u'/', dir.size()), String::npos);
}

TEST(FileNames, ChecksAndParts) {
  EXPECT_FALSE(IsValidFileName(u""));
  EXPECT_TRUE(IsValidFileName(u"Psalm 23 (live).mp4"));
  // Each forbidden character is tried alone behind a valid "a", so one that is let through shows
  // by its code.
  for (Char c : String(u"\"*/:<>?\\|\x01\x1f")) EXPECT_FALSE(IsValidFileName(String(u"a") + c)) << int(c);
  // Each bad character gets its own dash and runs are not merged: "?" and the tab give "--".
  EXPECT_EQ(SanitizeFileName(u"a:b/c?\td"), u"a-b-c--d");
  // Bare names: what a stored name may be before it is joined to a folder.
  for (const char16_t* Bare : {u"1ABCD.jpg", u"..x", u"a..", u"x:y", u" "})
    EXPECT_TRUE(IsBareFileName(Bare)) << UTF16ToUTF8(Bare);
  // The rule is about folder parts only. A backslash is refused although Linux allows it in names,
  // while "x:y" counts as bare even though IsValidFileName rejects the colon. Passing one check
  // therefore does not imply passing the other.
  for (const char16_t* NotBare : {u"", u".", u"..", u"../x", u"a/b", u"/abs", u"a\\..\\..\\x", u"media\\x.jpg"})
    EXPECT_FALSE(IsBareFileName(NotBare)) << UTF16ToUTF8(NotBare);

  struct Case {
    String Path, NoExt, NameNoExt;
  };
  // Only the last dot of the name part starts an extension: the dot in the folder "/x.d" is left
  // alone, and "a.tar.gz" loses just ".gz". A dot at the very end is removed too.
  const Case cases[] = {
      {u"/x/song.mp3", u"/x/song", u"song"},
      {u"/x.d/song", u"/x.d/song", u"song"},
      {u"/x/a.tar.gz", u"/x/a.tar", u"a.tar"},
      {u"name.", u"name", u"name"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveFileExt(c.Path), c.NoExt) << U8(c.Path);
    EXPECT_EQ(ExtractFileNameNoExt(c.Path), c.NameNoExt) << U8(c.Path);
  }
  // An empty path stays empty; with a delimiter it would turn into the root folder. A name in
  // angle brackets is no path and is returned as it is.
  EXPECT_EQ(IncludeTrailingDelimiterEx(u""), u"");
  EXPECT_EQ(IncludeTrailingDelimiterEx(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingDelimiterEx(u"/a/"), u"/a/");
  EXPECT_EQ(IncludeTrailingDelimiterEx(u"<Media>"), u"<Media>");
  EXPECT_EQ(RemoveFileDrive(u"/a/b"), u"/a/b");
  EXPECT_EQ(StripLinkOrAliasSuffix(u"Song.LNK"), u"Song");
  EXPECT_EQ(StripLinkOrAliasSuffix(u"Folder Alias"), u"Folder");
  EXPECT_EQ(StripLinkOrAliasSuffix(u"plain.mp3"), u"plain.mp3");
}

TEST(FileFacts, ExistenceSizeEmptinessAttributes) {
  const std::string dir = lmrtest::MakeTempDir("facts");
  const std::string f = dir + "/f.bin";
  EXPECT_TRUE(IsFolderEmpty(S16(dir)));
  lmrtest::WriteFileBytes(f, std::string(1234, 'x'));
  EXPECT_FALSE(IsFolderEmpty(S16(dir)));
  EXPECT_TRUE(FileOrFolderExists(S16(f)));
  EXPECT_TRUE(FileOrFolderExists(S16(dir)));
  EXPECT_FALSE(FileOrFolderExists(S16(dir + "/none")));
  EXPECT_FALSE(FileOrFolderExists(u""));
  EXPECT_EQ(GetFileSize64(S16(f)), 1234);
  // A missing file has size 0, the same as an empty one, so the size cannot tell whether a file
  // exists.
  EXPECT_EQ(GetFileSize64(S16(dir + "/none")), 0);
  // A missing file is reported as in use. Callers who need to know the difference must check for
  // existence themselves.
  EXPECT_TRUE(IsFileInUse(S16(dir + "/none")));
  EXPECT_FALSE(IsFileInUse(S16(f)));

  ASSERT_TRUE(SetFileAttrSafe(S16(f), kvFileAttrReadOnly));
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // Read-only clears the write bits of owner, group and others. The normal attribute must bring
  // back at least the owner's.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_TRUE(SetFileAttrSafe(S16(f), kvFileAttrNormal));
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_TRUE(SetFileAttrSafe(S16(dir + "/"), kvFileAttrNormal));
  EXPECT_FALSE(SetFileAttrSafe(S16(dir + "/none"), kvFileAttrNormal));
}

TEST(FileFacts, DatesInLocalTime) {
  const std::string dir = lmrtest::MakeTempDir("dates");
  const std::string f = dir + "/f";
  lmrtest::WriteFileBytes(f, "x");
  const TDateTime when = EncodeDateTime(2021, 6, 15, 13, 45, 30, 0);  // local
  SetFileOrFolderDate(S16(f), when);
  SetFileOrFolderDate(S16(dir), when);
  EXPECT_NEAR(GetFileOrFolderDate(S16(f)), when, OneMillisecond);
  EXPECT_NEAR(GetFileOrFolderDate(S16(dir)), when, OneMillisecond);
  // The file's own clock agrees: its mtime is that local time.
  struct stat st {};
  // Writing and reading back through the two helpers would hide a mistake made the same way in
  // both, so the stored time is also converted with the C library.
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  struct tm lt {};
  time_t t = st.st_mtim.tv_sec;
  localtime_r(&t, &lt);
  EXPECT_EQ(lt.tm_year + 1900, 2021);
  EXPECT_EQ(lt.tm_hour, 13);
  EXPECT_EQ(lt.tm_min, 45);
  EXPECT_EQ(GetFileOrFolderDate(S16(dir + "/none")), 0);
  // Setting a date on a missing path does nothing and must not create the file.
  SetFileOrFolderDate(S16(dir + "/none"), when);
  EXPECT_FALSE(Exists(dir + "/none"));
}

TEST(FileFacts, ByteSizes) {
  // The format settings apply to the whole process. They are saved here and written back at the
  // end, so later tests see the old separator.
  TFormatSettings old = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  struct Case {
    int64_t Size;
    const char16_t* Text;
  };
  // A unit starts only above its limit: 1024 is still bytes and 1025 is the first KB. At most two
  // decimals are shown and trailing zeros dropped, so 1025 / 1024 = 1.00098 becomes "1" and 1536 /
  // 1024 becomes "1,5". Negative sizes stay in bytes.
  const Case cases[] = {
      {0, u"0 bytes"},
      {1, u"1 bytes"},
      {1024, u"1024 bytes"},
      {1025, u"1 KB"},
      {1536, u"1,5 KB"},
      {1048576, u"1024 KB"},
      {1048577 + 1048576 / 4, u"1,25 MB"},
      {1073741824, u"1024 MB"},
      {1073741824LL * 3 + 1073741824LL / 100 * 33, u"3,33 GB"},
      {-5, u"-5 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.Size), c.Text) << c.Size;
  FormatSettings() = old;
}

TEST(FileFacts, InUseFollowsTheShareRules) {
  const std::string dir = lmrtest::MakeTempDir("inuse");
  const String f = S16(dir + "/f");
  lmrtest::WriteFileBytes(U8(f), "x");
  EXPECT_FALSE(IsFileInUse(f));
  {
    THandle w = FileOpen(f, fmOpenReadWrite | fmShareDenyNone);  // someone writing
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(IsFileInUse(f));
    FileClose(w);
  }
  {
    THandle r = FileOpen(f, fmOpenRead | fmShareDenyWrite);  // a reader only
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    // An open reader does not count as use, but an open writer does, even one that shares
    // everything.
    EXPECT_FALSE(IsFileInUse(f));
    FileClose(r);
  }
  TkvLockFileInfo lock;
  // This case comes last because it uses up the file: an exclusive lock empties it, and closing
  // the lock deletes it.
  ASSERT_TRUE(CreateLockFile(f, lock, 0));
  EXPECT_TRUE(IsFileInUse(f));
  EXPECT_TRUE(CloseLockFile(lock));
}

TEST(TextFiles, Utf8WithoutMarkAndWindows1252Fallback) {
  const std::string dir = lmrtest::MakeTempDir("text");
  const String f = S16(dir + "/t.txt");
  SaveTextFile(u"Gr\u00fc\u00dfe \u20ac\r\nline", f);
  // The literal is split after \x9F because a hex escape takes all hex digits that follow, and the
  // "e" would become part of it. The bytes also show that no mark is written in front and that
  // line ends stay as given.
  EXPECT_EQ(lmrtest::ReadFileBytes(U8(f)),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC\r\nline");
  EXPECT_EQ(LoadTextFile(f), u"Gr\u00fc\u00dfe \u20ac\r\nline");
  // The second text is shorter, so anything left over from the first would show at the end.
  SaveTextFile(u"short", f);
  EXPECT_EQ(lmrtest::ReadFileBytes(U8(f)), "short");
  // E9 followed by a space is not valid UTF-8, so the whole file is read as Windows-1252, where E9
  // is "é" and 80 is the euro sign.
  lmrtest::WriteFileBytes(U8(f), "Caf\xE9 \x80");
  EXPECT_EQ(LoadTextFile(f), u"Caf\u00e9 \u20ac");
  EXPECT_EQ(LoadTextFile(S16(dir + "/none")), u"");
}

TEST(TextFiles, ASaveReplacesTheWholeFileOrNothingAndReportsFailure) {
  const std::string dir = lmrtest::MakeTempDir("textfault");
  const std::string f = dir + "/version.dat";
  // The old text is much longer than the new one and made of one letter, so both a shortened file
  // and a mixture of the two differ from it.
  const std::string oldText(70000, 'o');
  const String newText = u"8.0.7.0\r\n9.0.0.0\r\n";
  // The first function puts the old text back, the second saves, and the third judges a run: the
  // save must have thrown, and the file must still hold exactly the old text.
  lmrtest::RunAtomicWriteFaultLoop(
      dir, [&] { lmrtest::WriteFileBytes(f, oldText); }, [&] { SaveTextFile(newText, S16(f)); },
      [&](const lmrtest::TFaultRun& run) {
        EXPECT_TRUE(run.Threw) << "a failed save must not pass as done";
        EXPECT_TRUE(lmrtest::ReadFileBytes(f) == oldText);
      });
  EXPECT_THROW(SaveTextFile(newText, S16(dir + "/missing/version.dat")), EFCreateError);
  // A folder that cannot be written: the error, and the old file.
  lmrtest::WriteFileBytes(f, "old");
  bool readOnly = false;
  {
    lmrtest::TReadOnlyFolder ro(dir);
    readOnly = ro.Active();
    // The error is expected only where the folder really became read-only. Where it did not, the
    // save is not attempted, so the comparison with "old" holds either way.
    if (readOnly) {
      EXPECT_THROW(SaveTextFile(newText, S16(f)), EFCreateError);
    }
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(f), "old");
  // The skip comes last, so everything else in the test has been checked before it is reported.
  if (!readOnly) GTEST_SKIP() << "the folder could not be made read-only (bind mount refused): that case did not run";
}

// ---------------------------------------------------------------------------
// Copy, move, delete
// ---------------------------------------------------------------------------

std::string RandomBytes(size_t N, unsigned Seed) {
  std::mt19937 gen(Seed);
  std::string s(N, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

class Copies : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = lmrtest::MakeTempDir("copy");
    FSrc = FDir + "/source.bin";
    FDst = FDir + "/target.bin";
    // The size is no multiple of 65536, the step in which the resumable copy reports: 300000 = 4 *
    // 65536 + 37856, so the last block is a short one.
    FData = RandomBytes(300000, 7);
    lmrtest::WriteFileBytes(FSrc, FData);
    chmod(FSrc.c_str(), 0640);
    // The odd second and the half second behind it show how precisely a copy keeps the date: the
    // resumable copy rounds down to an even second, the other one keeps 1600000001.
    timespec times[2] = {{1600000001, 0}, {1600000001, 500000000}};  // odd second
    utimensat(AT_FDCWD, FSrc.c_str(), times, 0);
  }
  time_t MTime(const std::string& P) {
    struct stat st {};
    stat(P.c_str(), &st);
    return st.st_mtim.tv_sec;
  }
  std::string FDir, FSrc, FDst, FData;
};

TEST_F(Copies, ResumedCopyComesOutByteIdenticalWithTheSourcesDateAndMode) {
  // A copy stopped by its progress function keeps what it wrote and the source's date.
  std::vector<int64_t> seen;
  // The progress function is called after each block, and true stops the copy. It stops at 131072,
  // so two blocks are on disk; they must stay, because the resumed copy below builds on them.
  CopyFileResumable(
      S16(FSrc), S16(FDst),
      [&](int64_t Total, int64_t Done) {
        EXPECT_EQ(Total, 300000);
        seen.push_back(Done);
        return Done >= 65536 * 2;
      },
      false);
  EXPECT_EQ(seen, (std::vector<int64_t>{65536, 131072}));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData.substr(0, 131072));
  EXPECT_EQ(MTime(FDst), 1600000000);  // the DOS time's two-second precision

  seen.clear();
  CopyFileResumable(
      S16(FSrc), S16(FDst),
      [&](int64_t, int64_t Done) {
        seen.push_back(Done);
        return false;
      },
      true);
  ASSERT_FALSE(seen.empty());
  // The first report already counts the bytes found in the target: 131072 + 65536 = 196608. A copy
  // started over would report 65536 first.
  EXPECT_EQ(seen.front(), 131072 + 65536);  // continued at the target's length
  EXPECT_EQ(seen.back(), 300000);
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData);
  struct stat st {};
  ASSERT_EQ(stat(FDst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(MTime(FDst), 1600000000);

  // A target longer than the source is no partial copy: it is copied afresh.
  lmrtest::WriteFileBytes(FDst, FData + "trailing junk");
  CopyFileResumable(S16(FSrc), S16(FDst), nullptr, true);
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData);
  // Without Resume an existing target is replaced.
  lmrtest::WriteFileBytes(FDst, "xyz");
  // With Resume these three bytes would pass for the start of a partial copy and be kept, since
  // only the length is considered. Without it they are replaced.
  CopyFileResumable(S16(FSrc), S16(FDst), nullptr, false);
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData);
}

TEST_F(Copies, ResumableCopyRaisesTheFileErrors) {
  // The error is caught by hand because its text is checked as well as its type. ADD_FAILURE
  // covers the case in which nothing is thrown.
  try {
    CopyFileResumable(S16(FDir + "/none"), S16(FDst), nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), S16("Cannot open file " + FDir + "/none"));
  }
  try {
    CopyFileResumable(S16(FSrc), S16(FDir + "/no/folder"), nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), S16("Cannot create file " + FDir + "/no/folder"));
  }
}

TEST_F(Copies, CopyWithProgressOverwritesAndACancelRemovesThePartialTarget) {
  lmrtest::WriteFileBytes(FDst, "old");
  int64_t last = -1;
  EXPECT_TRUE(CopyFileWithProgress(S16(FSrc), S16(FDst), [&](int64_t Total, int64_t Done) {
    EXPECT_EQ(Total, 300000);
    last = Done;
    return false;
  }));
  EXPECT_EQ(last, 300000);
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData);
  // This copy keeps the odd second, unlike the resumable one.
  EXPECT_EQ(MTime(FDst), 1600000001);

  EXPECT_FALSE(CopyFileWithProgress(S16(FSrc), S16(FDir + "/cancelled"), [](int64_t, int64_t) { return true; }));
  EXPECT_FALSE(Exists(FDir + "/cancelled"));
  // Copying a file onto itself fails and leaves it whole.
  EXPECT_FALSE(CopyFileWithProgress(S16(FSrc), S16(FDir + "/./source.bin"), nullptr));
  EXPECT_EQ(lmrtest::ReadFileBytes(FSrc), FData);
  EXPECT_FALSE(CopyFileWithProgress(S16(FDir + "/none"), S16(FDst), nullptr));
}

TEST_F(Copies, MoveFileReplaceNeverLeavesTheTargetMissing) {
  // A watcher checks the target all the time while it is replaced again and again.
  lmrtest::WriteFileBytes(FDst, "v0");
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0};
  // The watcher starts after the target exists, so any moment without it counts as an error.
  // Deleting the target and then renaming would leave such a gap; a rename over it does not.
  std::thread watcher([&] {
    while (!stop) {
      if (access(FDst.c_str(), F_OK) != 0) missing.fetch_add(1);
    }
  });
  for (int i = 1; i <= 300; ++i) {
    const std::string next = FDir + "/next";
    lmrtest::WriteFileBytes(next, "v" + std::to_string(i));
    ASSERT_TRUE(MoveFileReplace(S16(next), S16(FDst)));
    ASSERT_FALSE(Exists(next));
  }
  stop = true;
  // The thread is joined before its counter is read and before the test ends, as it uses local
  // variables and the fixture's path.
  watcher.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), "v300");
  // A failed move with no source must leave the existing target alone.
  EXPECT_FALSE(MoveFileReplace(S16(FDir + "/none"), S16(FDst)));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), "v300");
}

TEST_F(Copies, MoveFileReplaceAcrossFileSystems) {
  // /dev/shm is a tmpfs; when the test root lives elsewhere the move has to copy.
  struct stat a {
  }, b{};
  // A rename works only within one file system. If both paths lie on the same device, the copying
  // branch would not be reached and the test would prove nothing, so it is skipped.
  if (stat("/dev/shm", &a) != 0 || stat(FDir.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  // mkstemp writes the generated name into this buffer, so it has to be a writable array and not a
  // pointer to a literal.
  char templ[] = "/dev/shm/lmrmoveXXXXXX";
  int fd = mkstemp(templ);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, FData.data(), FData.size()), static_cast<ssize_t>(FData.size()));
  close(fd);
  lmrtest::WriteFileBytes(FDst, "old");
  EXPECT_TRUE(MoveFileReplace(S16(templ), S16(FDst)));
  EXPECT_FALSE(Exists(templ));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst), FData);
  // No entry with ".move-" in its name, as an intermediate copy would have, may be left beside the
  // target.
  for (const auto& e : fs::directory_iterator(FDir))
    EXPECT_EQ(e.path().filename().string().find(".move-"), std::string::npos) << e.path();
}

TEST_F(Copies, AMoveAcrossFileSystemsThatFailsKeepsBothFiles) {
  struct stat a {
  }, b{};
  if (stat("/dev/shm", &a) != 0 || stat(FDir.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  // The source lies outside the test's own folder, so the process id keeps simultaneous runs
  // apart, and the file has to be unlinked by hand at the end.
  const std::string src = "/dev/shm/lmrmove-" + std::to_string(getpid());
  lmrtest::RunAtomicWriteFaultLoop(
      FDir,
      [&] {
        lmrtest::WriteFileBytes(FDst, "old");
        lmrtest::WriteFileBytes(src, FData);
      },
      [&] {
        // MoveFileReplace reports failure by returning false, while the loop's outcome is read
        // from run.Threw, so a false is turned into an exception.
        if (!MoveFileReplace(S16(src), S16(FDst))) throw std::runtime_error("not moved");
      },
      [&](const lmrtest::TFaultRun& run) {
        const std::string got = lmrtest::ReadFileBytes(FDst);
        // The target may be wholly old or wholly new, but never a mixture. New content after a
        // reported failure is allowed; old content demands that the source still exists, because
        // otherwise the data would be lost.
        EXPECT_TRUE(got == "old" || got == FData) << got.size() << " bytes";
        if (got == "old") {
          EXPECT_TRUE(Exists(src)) << "the source went with a failed move";
        }
        if (!run.Threw) {
          EXPECT_EQ(got, FData) << lmrtest::FaultRunName(run) << ": a move that reported success did not happen";
        }
      });
  unlink(src.c_str());
}

TEST(Deleting, FilesAndFoldersByMask) {
  const std::string dir = lmrtest::MakeTempDir("del");
  fs::create_directories(dir + "/sub/deeper");
  fs::create_directories(dir + "/pics.tmp");
  for (const char* f : {"/a.tmp", "/b.txt", "/sub/c.tmp", "/sub/deeper/d.txt", "/pics.tmp/e.jpg"})
    lmrtest::WriteFileBytes(dir + f, "x");
  chmod((dir + "/b.txt").c_str(), 0444);

  // The folder pass uses the same mask: only folders whose names match are entered.
  DeleteFilesAndFolder(S16(dir + "/*.TMP"), false);
  EXPECT_FALSE(Exists(dir + "/a.tmp"));
  EXPECT_TRUE(Exists(dir + "/pics.tmp/e.jpg"));  // entered, but only *.tmp goes
  EXPECT_TRUE(Exists(dir + "/b.txt"));
  EXPECT_TRUE(Exists(dir + "/sub/c.tmp"));

  // "*.*" fits every name, so the whole tree is entered, the read-only "b.txt" goes as well, and
  // true removes the emptied folder itself.
  DeleteFilesAndFolder(S16(dir + "/*.*"), true);
  EXPECT_FALSE(Exists(dir));

  // No folder part: nothing at all happens.
  lmrtest::WriteFileBytes("kv-fileutils-probe.tmp", "x");
  DeleteFilesAndFolder(u"*.tmp", false);
  EXPECT_TRUE(Exists("kv-fileutils-probe.tmp"));
  unlink("kv-fileutils-probe.tmp");

  const std::string f = lmrtest::MakeTempDir("del1") + "/f";
  lmrtest::WriteFileBytes(f, "x");
  EXPECT_TRUE(DeleteFileSafe(S16(f)));
  EXPECT_FALSE(DeleteFileSafe(S16(f)));
}

// ---------------------------------------------------------------------------
// Hashes
// ---------------------------------------------------------------------------

TEST(Hashes, StringsAndFiles) {
  // The first argument chooses the algorithm, which shows in the length of the result: 32, 40 or
  // 64 hex digits. An unknown value gives an empty string and no error.
  EXPECT_EQ(HashString(0, u"abc"), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(HashString(1, u"abc"), u"a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HashString(2, u"abc"), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HashString(0, u"\u00e9"), HashString(0, S16("\xC3\xA9")));
  EXPECT_EQ(HashString(5, u"abc"), u"");

  // A file of two and a half blocks: the digest of its bytes, progress before the
  // first block and after each one.
  const std::string dir = lmrtest::MakeTempDir("hash");
  const std::string data(2621440, 'a');
  lmrtest::WriteFileBytes(dir + "/f", data);
  String hash;
  std::vector<int64_t> seen;
  ASSERT_TRUE(HashFileWithProgress(2, S16(dir + "/f"), hash, [&](int64_t Total, int64_t Done) {
    EXPECT_EQ(Total, 2621440);
    seen.push_back(Done);
    return false;
  }));
  EXPECT_EQ(hash, HashString(2, String(data.begin(), data.end())));
  // Progress is reported once before reading and then per 1 MiB block. The last step is the half
  // block: 2097152 + 524288 = 2621440.
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1048576, 2097152, 2621440}));

  String kept = u"unchanged";
  // The function lets the first report at 0 pass and cancels after the first block, so the hash
  // has already begun when it stops. The result string must still be untouched.
  EXPECT_FALSE(HashFileWithProgress(0, S16(dir + "/f"), kept, [](int64_t, int64_t Done) { return Done > 0; }));
  EXPECT_FALSE(HashFile(5, S16(dir + "/f"), kept));
  lmrtest::WriteFileBytes(dir + "/empty", "");
  // An empty file counts as a failure, the same as a missing one, so no digest of zero bytes is
  // given out.
  EXPECT_FALSE(HashFile(0, S16(dir + "/empty"), kept));
  EXPECT_FALSE(HashFile(0, S16(dir + "/none"), kept));
  EXPECT_EQ(kept, u"unchanged");
  ASSERT_TRUE(HashFile(0, S16(dir + "/f"), kept));
  EXPECT_EQ(kept.size(), 32u);
}

TEST(Hashes, StreamFromItsPositionToTheEnd) {
  std::string data = "xx" + std::string(10000, 'q');
  TMemoryStream m;
  m.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  // The two leading bytes are skipped, because hashing starts at the current position and does not
  // rewind. A caller who wants the whole stream has to set the position to 0 first.
  m.SetPosition(2);
  EXPECT_EQ(HashStream(1, m), HashString(1, String(10000, u'q')));
  EXPECT_EQ(m.Position(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(HashStream(3, m), u"");
}

// ---------------------------------------------------------------------------
// Shortcut files
// ---------------------------------------------------------------------------

void Put32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
}

// A shell-link file with an item id list of IdListSize bytes and a link-info block
// whose local base path is Path (bytes).
std::string MakeLink(const std::string& Path, uint16_t IdListSize = 20, uint32_t Flags = 0x3) {
  // The fixed header is 76 bytes long, which is also the 0x4C stored as its first field.
  std::string s(76, '\0');
  s[0] = 0x4C;
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  std::memcpy(&s[4], clsid, 16);
  Put32(s, 20, Flags);
  // Bit 0x1 announces the id list. Its two-byte size does not count itself, so a list of 20 moves
  // the next block to 76 + 2 + 20 = 98; without the list that block starts at 76.
  if (Flags & 0x1) {
    s.push_back(static_cast<char>(IdListSize & 0xFF));
    s.push_back(static_cast<char>(IdListSize >> 8));
    s.append(IdListSize, '\x11');
  }
  const size_t l = s.size();
  const uint32_t headerSize = 0x1C, volumeIdSize = 0x11;
  // The block begins with 28 header bytes and a 17-byte volume id, so the path starts 45 bytes
  // into it. The total size is written last because it includes the path and its closing zero: 47
  // for "X".
  std::string info(headerSize + volumeIdSize, '\0');
  Put32(info, 4, headerSize);
  Put32(info, headerSize, volumeIdSize);
  info += Path;
  info.push_back('\0');
  Put32(info, 0, static_cast<uint32_t>(info.size()));
  s += info;
  (void)l;
  s.append(8, '\0');  // terminal block
  return s;
}

class ShortcutFiles : public ::testing::Test {
 protected:
  void SetUp() override { FDir = lmrtest::MakeTempDir("lnk"); }
  String Write(const std::string& Name, const std::string& Bytes) {
    lmrtest::WriteFileBytes(FDir + "/" + Name, Bytes);
    return S16(FDir + "/" + Name);
  }
  std::string FDir;
};

TEST_F(ShortcutFiles, LocalBasePathIsRead) {
  EXPECT_EQ(ReadShortcutFileTarget(Write("a.lnk", MakeLink("C:\\Music\\Caf\xE9.mp3"))), u"C:\\Music\\Caf\u00e9.mp3");
  EXPECT_EQ(ReadShortcutFileTarget(Write("b.lnk", MakeLink("/srv/song.mp3", 0, 0x2))), u"/srv/song.mp3");
  // The link-info block is in the file, but the flags lack bit 0x2, so the reader must not look at
  // it.
  EXPECT_EQ(ReadShortcutFileTarget(Write("c.lnk", MakeLink("X", 0, 0x1))), u"") << "no link info";
  std::string badClsid = MakeLink("X");
  // Byte 19 is the last of the 16 id bytes that start at offset 4. One wrong byte is enough for
  // the file not to count as a shortcut.
  badClsid[19] = 0x47;
  EXPECT_EQ(ReadShortcutFileTarget(Write("d.lnk", badClsid)), u"");
  EXPECT_THROW(ReadShortcutFileTarget(S16(FDir + "/none.lnk")), EFOpenError);
}

TEST_F(ShortcutFiles, TruncatedFilesGiveNothingAndNeverReadPastTheEnd) {
  const std::string full = MakeLink("C:\\a.mp3");
  // The path starts at 78 + 20 + 28 + 17 = 143. Up to that length nothing can be returned; after
  // it the reader gives the part that is there, for example "C:\\" for a file cut at 146 bytes.
  const size_t pathAt = 78 + 20 + 0x1C + 0x11;
  for (size_t n = 0; n < full.size(); ++n) {
    std::string cut = full.substr(0, n);
    String got = ReadShortcutFileTarget(Write("t.lnk", cut));
    if (n <= pathAt)
      EXPECT_EQ(got, u"") << n;
    else
      EXPECT_EQ(got, S16(std::string("C:\\a.mp3").substr(0, std::min<size_t>(8, n - pathAt)))) << n;
  }
}

TEST_F(ShortcutFiles, OffsetsThatWouldWrapIn32BitsAreRejected) {
  // With the id list of 20 bytes the link-info block starts at offset 98.
  const size_t l = 78 + 20;
  struct Case {
    const char* What;
    size_t At;
    uint32_t Value;
  };
  // In 32 bits 98 + 0xFFFFFFFC + 4 wraps round to 98, and the volume id size in the third case
  // brings the path offset to 1. Both would pass a simple check against the file length, so the
  // sums have to be made in a wider type or checked before adding.
  const Case cases[] = {
      {"header size wraps L + size + 4", l + 4, 0xFFFFFFFCu},
      {"header size far past the end", l + 4, 0x7FFFFFFFu},
      {"volume id size wraps the base-path offset", l + 0x1C, 0xFFFFFFFFu - static_cast<uint32_t>(l + 0x1C) + 2},
      {"volume id size past the end", l + 0x1C, 0x10000u},
  };
  for (const auto& c : cases) {
    std::string s = MakeLink("C:\\a.mp3");
    Put32(s, c.At, c.Value);
    EXPECT_EQ(ReadShortcutFileTarget(Write("o.lnk", s)), u"") << c.What;
  }
  std::string bigList = MakeLink("C:\\a.mp3");
  // Both size bytes set to FF announce an id list of 65535 bytes, far more than the file holds.
  bigList[76] = '\xFF';
  bigList[77] = '\xFF';
  EXPECT_EQ(ReadShortcutFileTarget(Write("o.lnk", bigList)), u"") << "id list past the end";
}

TEST_F(ShortcutFiles, ResolvingNames) {
  const std::string target = FDir + "/song.mp3";
  lmrtest::WriteFileBytes(target, "x");
  const String lnk = Write("Song.LNK", MakeLink(target));
  String t;
  EXPECT_EQ(GetShortcutTarget(lnk, t, true), 0);
  EXPECT_EQ(t, S16(target));
  EXPECT_EQ(ResolveLinkOrAlias(lnk, true), S16(target));

  // A target that moved cannot be searched for here: the stored path comes back.
  const String stale = Write("stale.lnk", MakeLink("C:\\Users\\me\\gone.mp3"));
  // With true the target has to exist for a result of 0; with false the stored path is enough.
  // ResolveLinkOrAlias returns the stored path in either case.
  EXPECT_NE(GetShortcutTarget(stale, t, true), 0);
  EXPECT_EQ(GetShortcutTarget(stale, t, false), 0);
  EXPECT_EQ(ResolveLinkOrAlias(stale, true), u"C:\\Users\\me\\gone.mp3");
  // A file without a readable target gives an empty string, but a missing shortcut gives its own
  // name back. Callers have to expect both.
  EXPECT_EQ(ResolveLinkOrAlias(Write("empty.lnk", "garbage"), false), u"");

  EXPECT_EQ(ResolveLinkOrAlias(S16(FDir + "/missing.lnk"), true), S16(FDir + "/missing.lnk"));
  EXPECT_EQ(ResolveLinkOrAlias(u"/a/Folder alias", true), u"/a/Folder alias");
  EXPECT_EQ(ResolveLinkOrAlias(u"/a/plain.mp3", true), u"/a/plain.mp3");
  // This shortcut is an ordinary file, not a symbolic link, and re-targeting refuses to replace
  // it.
  EXPECT_FALSE(ResolveLinkOrAliasTo(lnk, u"/x"));
  EXPECT_FALSE(ResolveLinkOrAliasTo(u"/a/Folder alias", u"/x"));

  // Symbolic links named "*.lnk": absolute and relative targets (from the link's folder), and
  // a target that is gone, named all the same.
  std::filesystem::create_directories(FDir + "/links");
  std::filesystem::create_symlink(target, FDir + "/links/abs.lnk");
  std::filesystem::create_symlink("../song.mp3", FDir + "/links/Rel.LNK");
  // A symbolic link may be created for a target that does not exist. Its name is still resolved
  // from the link's folder, not from the current one.
  std::filesystem::create_symlink("gone.mp3", FDir + "/links/dangling.lnk");
  EXPECT_EQ(ResolveLinkOrAlias(S16(FDir + "/links/abs.lnk"), true), S16(target));
  EXPECT_EQ(ResolveLinkOrAlias(S16(FDir + "/links/Rel.LNK"), false), S16(target));
  EXPECT_EQ(ResolveLinkOrAlias(S16(FDir + "/links/dangling.lnk"), true), S16(FDir + "/links/gone.mp3"));
}

TEST_F(ShortcutFiles, LinksAreMadeAndReTargetedInPlace) {
  const std::string a = FDir + "/a.mp4", b = FDir + "/b.mp4";
  lmrtest::WriteFileBytes(a, "a");
  lmrtest::WriteFileBytes(b, "b");
  std::filesystem::create_directories(FDir + "/lib");
  const String link = S16(FDir + "/lib/a.mp4.lnk");

  ASSERT_TRUE(ResolveLinkOrAliasTo(link, S16(a)));
  EXPECT_TRUE(std::filesystem::is_symlink(FDir + "/lib/a.mp4.lnk"));
  EXPECT_EQ(ResolveLinkOrAlias(link, true), S16(a));
  // Re-targeted: the same name, now naming b; neither target was touched, and no
  // temporary link is left beside it.
  ASSERT_TRUE(ResolveLinkOrAliasTo(link, S16(b)));
  EXPECT_EQ(ResolveLinkOrAlias(link, true), S16(b));
  EXPECT_EQ(lmrtest::ReadFileBytes(a), "a");
  EXPECT_EQ(lmrtest::ReadFileBytes(b), "b");
  int entries = 0;
  // A link counts 1 and anything else 100, so a sum of 1 means exactly one entry, and that a link.
  // A leftover second link would give 2, a stray file at least 100.
  for (const auto& e : std::filesystem::directory_iterator(FDir + "/lib")) entries += e.is_symlink() ? 1 : 100;
  EXPECT_EQ(entries, 1);

  // Refused: a plain file of that name, a name that is no shortcut, no target, a missing folder.
  const String plain = Write("lib/plain.lnk", "data");
  // The file is user data that happens to bear a shortcut's name, so the call must fail and leave
  // its content alone.
  EXPECT_FALSE(ResolveLinkOrAliasTo(plain, S16(a)));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDir + "/lib/plain.lnk"), "data");
  EXPECT_FALSE(ResolveLinkOrAliasTo(S16(FDir + "/lib/a.mp4"), S16(a)));
  EXPECT_FALSE(ResolveLinkOrAliasTo(S16(FDir + "/lib/c.lnk"), u""));
  EXPECT_FALSE(ResolveLinkOrAliasTo(S16(FDir + "/none/c.lnk"), S16(a)));
}

// ---------------------------------------------------------------------------
// Desktop shell
// ---------------------------------------------------------------------------

// Fake desktop helpers first on PATH: each records its working folder and its
// arguments, one a line, into <dir>/<name>.out, and exits with a chosen code.
class ShellSpawns : public ::testing::Test {
 protected:
  void SetUp() override {
    FBin = lmrtest::MakeTempDir("bin");
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    // Programs are looked up in the order of PATH, so the fakes win over installed ones of the
    // same name. The variable belongs to the whole process and is inherited by whatever the tests
    // start; TearDown restores it.
    setenv("PATH", (FBin + ":" + FOldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", FOldPath.c_str(), 1); }
  void Fake(const std::string& Name, int ExitCode) {
    const std::string script = FBin + "/" + Name;
    // The script writes to a ".tmp" file and renames it when done, so Recorded sees the ".out"
    // file either not at all or complete. The quoted "$@" keeps an argument with spaces on one
    // line.
    lmrtest::WriteFileBytes(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + FBin +
                                        "/" + Name + ".tmp\"\nmv \"" + FBin + "/" + Name + ".tmp\" \"" + FBin + "/" +
                                        Name + ".out\"\nexit " + std::to_string(ExitCode) + "\n");
    chmod(script.c_str(), 0755);
  }
  // The recorded lines of a helper, waiting up to 20 s for it to run.
  std::vector<std::string> Recorded(const std::string& Name) {
    const std::string out = FBin + "/" + Name + ".out";
    // The helper runs on its own, without the caller waiting for it, so its record is polled: 2000
    // pauses of 10 ms make up the 20 s.
    for (int i = 0; i < 2000 && !Exists(out); ++i) usleep(10000);
    std::vector<std::string> lines;
    std::string text = lmrtest::ReadFileBytes(out), line;
    // A line is kept when its newline arrives. The script ends each line with one, so nothing is
    // lost at the end.
    for (char c : text) {
      if (c == '\n')
        lines.push_back(line), line.clear();
      else
        line.push_back(c);
    }
    return lines;
  }
  std::string FBin, FOldPath;
};

TEST_F(ShellSpawns, RunProgramPassesTheNameAsOneArgumentWithoutAShell) {
  Fake("xdg-open", 0);
  const std::string work = lmrtest::MakeTempDir("work");
  // If a shell read this name, the semicolon would start a touch command and $(id) would be
  // replaced by output. Exactly two recorded lines, the working folder and the unchanged name,
  // show that it arrived as one argument.
  const std::string name = work + "/a b; touch pwned $(id) 'q\".pptx";
  RunProgram(S16(name), S16(work));
  EXPECT_EQ(Recorded("xdg-open"), (std::vector<std::string>{work, name}));
  // The file is looked for in the program's working folder and in the test's own, as either could
  // be where a shell ran.
  EXPECT_FALSE(Exists(work + "/pwned"));
  EXPECT_FALSE(Exists("pwned"));
}

// With the hook set, RunProgram hands it what it would open and starts nothing; cleared, it
// starts xdg-open again.
TEST_F(ShellSpawns, RunProgramHookRecordsInsteadOfStarting) {
  Fake("xdg-open", 0);
  const std::string work = lmrtest::MakeTempDir("hook");
  std::vector<std::pair<String, String>> Calls;
  // The hook refers to the local Calls, so it must be cleared before this test ends; otherwise a
  // later RunProgram would write to a vector that no longer exists.
  SetRunProgramHook([&](const String& File, const String& Folder) { Calls.emplace_back(File, Folder); });
  RunProgram(u"https://example.org/help", S16(work));
  RunProgram(String(), S16(work));  // nothing to open: not handed on
  SetRunProgramHook(nullptr);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].first, u"https://example.org/help");
  EXPECT_EQ(Calls[0].second, S16(work));
  RunProgram(S16(work + "/a.pptx"), S16(work));
  EXPECT_EQ(Recorded("xdg-open"), (std::vector<std::string>{work, work + "/a.pptx"}));
}

TEST_F(ShellSpawns, ShowInFolderSelectsAFileOrOpensTheFolder) {
  // Exit code 1 makes the first helper fail, which leads on to the fallback, so one call exercises
  // both ways.
  Fake("dbus-send", 1);  // no file manager answers: the folder is opened instead
  Fake("xdg-open", 0);
  const std::string dir = lmrtest::MakeTempDir("show dir,x");
  lmrtest::WriteFileBytes(dir + "/song 1.mp3", "x");
  // The spaces around the path are not part of the name and have to be trimmed, while the one
  // inside must survive.
  ShowInFolder(S16("  " + dir + "/song 1.mp3  "));
  std::vector<std::string> call = Recorded("dbus-send");
  ASSERT_FALSE(call.empty());
  EXPECT_NE(std::find(call.begin(), call.end(), "org.freedesktop.FileManager1.ShowItems"), call.end());
  std::string uri;
  // The prefix "array:string:" has 13 characters; the address of the file follows it.
  for (const auto& a : call)
    if (a.rfind("array:string:", 0) == 0) uri = a.substr(13);
  EXPECT_EQ(uri.rfind("file:///", 0), 0u) << uri;
  EXPECT_EQ(uri.find_first_of(" ,"), std::string::npos) << uri;  // escaped: dbus-send splits arrays at commas
  EXPECT_NE(uri.find("song%201.mp3"), std::string::npos) << uri;
  EXPECT_EQ(Recorded("xdg-open").back(), dir);

  // A missing file opens its folder; a missing folder does nothing.
  unlink((FBin + "/xdg-open.out").c_str());
  ShowInFolder(S16(dir + "/gone.mp3"));
  EXPECT_EQ(Recorded("xdg-open").back(), dir + "/");
}

TEST(Shell, VolumeLabelOfDrivesAndPaths) {
  // Drive names in the Windows style have no volume here and must give an empty label without an
  // error.
  for (const char16_t* d : {u"", u"C", u"C:", u"C:\\"}) EXPECT_EQ(GetVolumeLabel(d), u"") << U8(d);
  (void)GetVolumeLabel(S16(lmrtest::TestRoot()));  // whatever the machine says, no failure
  EXPECT_EQ(GetVolumeLabel(u"/no/such/path"), u"");
}

}  // namespace
