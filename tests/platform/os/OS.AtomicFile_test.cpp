/*
 * Checks that replacing a file is all or nothing: after a failure the target holds its old bytes,
 * after a success the new ones, and no temporary stays in the folder. Two routes are covered,
 * writing content through TOSAtomicFile or OSWriteFileAtomic, which throw on failure, and moving a
 * finished file with OSReplaceWithFile, which returns false. Failures come from a hook called at
 * the steps of a replacement, or from real obstacles such as a missing folder.
 */
#include "OS.AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AtomicWriteFaultLoop.h"
#include "System.Classes.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

namespace {

using lmrtest::TFaultKind;
using lmrtest::TFaultRun;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// symbolic links.
mode_t ModeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(::stat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 07777;
}

// The iterator leaves out "." and ".." but reports other dot names, so a leftover temporary such
// as ".Data.txt.…" is counted.
size_t EntriesIn(const std::string& Dir) {
  size_t N = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    (void)E;
    ++N;
  }
  return N;
}

class OSAtomicFile : public ::testing::Test {
 protected:
  // The hook is set through a free function and would outlast the test; TearDown also runs after a
  // failed assertion.
  void TearDown() override { SetAtomicFileFaultHookForTesting(nullptr); }
  // Has to stay declared before Target, whose initialiser reads it.
  std::string Dir = lmrtest::MakeTempDir("atomic");
  std::string Target = Dir + "/Data.txt";
};

TEST_F(OSAtomicFile, EveryFailureLeavesTheOldFileOrTheNew) {
  // Larger than one write of the stream, so that a half-done write is a real mix.
  const std::string Old(100000, 'o');
  std::string New;
  // Comes to 188,890 bytes, longer than the old content and different from its first byte on.
  for (int I = 0; I < 20000; ++I) New += "new " + std::to_string(I) + "\n";
  lmrtest::RunAtomicWriteFaultLoop(
      Dir, [&] { lmrtest::WriteFileBytes(Target, Old); },
      [&] {
        // The content goes in by both routes, the first 1000 bytes through Write and the rest
        // through the stream, so their order is tested too.
        TOSAtomicFile File(S16(Target));
        File.Write(std::string_view(New).substr(0, 1000));
        File.Stream().WriteBuffer(New.data() + 1000, static_cast<int64_t>(New.size() - 1000));
        File.Commit();
      },
      [&](const TFaultRun& Run) {
        const std::string Got = lmrtest::ReadFileBytes(Target);
        // No retries here: any failure reports itself and keeps the old file.
        EXPECT_TRUE(Run.Threw);
        // Compared inside EXPECT_TRUE so that a failure prints a length, not 100,000 characters.
        EXPECT_TRUE(Got == Old) << Got.size() << " bytes";
      });
  // And with no fault, the new content.
  lmrtest::WriteFileBytes(Target, Old);
  OSWriteFileAtomic(S16(Target), New);
  EXPECT_TRUE(lmrtest::ReadFileBytes(Target) == New);
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(OSAtomicFile, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  // The umask belongs to the whole process, so it is put back at the end. With 022, a default of
  // 0666 becomes 0644.
  const mode_t OldMask = ::umask(022);
  OSWriteFileAtomic(S16(Target), "one");
  EXPECT_EQ(ModeOf(Target), 0644u);
  OSWriteFileAtomic(S16(Dir + "/Private"), "p", 0600);
  EXPECT_EQ(ModeOf(Dir + "/Private"), 0600u);
  // 0640 is not what a new file would get here, so finding it again proves that the mode was
  // carried over.
  ASSERT_EQ(::chmod(Target.c_str(), 0640), 0);
  OSWriteFileAtomic(S16(Target), "two");
  EXPECT_EQ(ModeOf(Target), 0640u);
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "two");
  ::umask(OldMask);
}

TEST_F(OSAtomicFile, AnUncommittedFileLeavesNothingBehind) {
  lmrtest::WriteFileBytes(Target, "old");
  {
    // Leaving this block without Commit runs the destructor, which has to remove the temporary.
    TOSAtomicFile File(S16(Target));
    File.Write("half");
    EXPECT_TRUE(std::filesystem::exists(UTF16ToUTF8(File.TempName())));
    EXPECT_EQ(UTF16ToUTF8(File.TempName()).rfind(Dir + "/.Data.txt.", 0), 0u);
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "old");
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

TEST_F(OSAtomicFile, ASymbolicLinkIsReplacedNotFollowed) {
  lmrtest::WriteFileBytes(Dir + "/Real", "real");
  ASSERT_EQ(::symlink((Dir + "/Real").c_str(), Target.c_str()), 0);
  OSWriteFileAtomic(S16(Target), "new");
  EXPECT_EQ(lmrtest::ReadFileBytes(Dir + "/Real"), "real");
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "new");
  // Reading through Target would follow a link, so only this check shows that the link itself is
  // gone.
  EXPECT_FALSE(std::filesystem::is_symlink(Target));
}

TEST_F(OSAtomicFile, ErrorsNameTheFileAndTheCause) {
  // A folder that does not exist, and a folder that cannot be written.
  try {
    OSWriteFileAtomic(S16(Dir + "/missing/x"), "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& E) {
    // The temporary is the first thing created, so the message names ".x." and its suffix, not the
    // target.
    EXPECT_NE(E.Message().find(u"Cannot create file \"" + S16(Dir + "/missing/.x.")), String::npos);
  }
  // The target is a folder: the rename fails, naming the target, and the temporary goes.
  std::filesystem::create_directory(Dir + "/Folder");
  try {
    OSWriteFileAtomic(S16(Dir + "/Folder"), "x");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message().find(u"Cannot create file \"" + S16(Dir + "/Folder") + u"\"."), 0u)
        << UTF16ToUTF8(E.Message());
  }
  EXPECT_EQ(EntriesIn(Dir), 1u);  // the folder alone
  const std::string RoDir = lmrtest::MakeTempDir("ro");
  lmrtest::WriteFileBytes(RoDir + "/x", "old");
  {
    lmrtest::TReadOnlyFolder Ro(RoDir);
    // Root, for one, can write despite the folder's permissions. The skip leaves the whole test,
    // so the last check runs only where the write was really refused.
    if (!Ro.Active()) GTEST_SKIP() << "no read-only folder here";
    EXPECT_THROW(OSWriteFileAtomic(S16(RoDir + "/x"), "new"), EFCreateError);
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(RoDir + "/x"), "old");
}

// A finished file replaces the target in one rename; a refused step leaves both as they were.
TEST_F(OSAtomicFile, ReplaceWithFileRenamesOverTheTarget) {
  // Hides the fixture's Target, which is never created here; the final count of one is pack.bin
  // alone.
  const std::string Target = Dir + "/pack.bin", File = Dir + "/pack.bin.tmp";
  lmrtest::WriteFileBytes(Target, "old");
  lmrtest::WriteFileBytes(File, "new content");
  for (TOSAtomicStep Failing : {TOSAtomicStep::Flush, TOSAtomicStep::Rename}) {
    // The hook returns false to make a step fail and true to let it proceed.
    SetAtomicFileFaultHookForTesting([Failing](TOSAtomicStep S) { return S != Failing; });
    EXPECT_FALSE(OSReplaceWithFile(S16(File), S16(Target)));
    EXPECT_EQ(lmrtest::ReadFileBytes(Target), "old");
    EXPECT_EQ(lmrtest::ReadFileBytes(File), "new content");
  }
  SetAtomicFileFaultHookForTesting(nullptr);
  ASSERT_TRUE(OSReplaceWithFile(S16(File), S16(Target)));
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "new content");
  EXPECT_FALSE(std::filesystem::exists(File));
  EXPECT_EQ(EntriesIn(Dir), 1u);
  // A missing file changes nothing.
  EXPECT_FALSE(OSReplaceWithFile(S16(File), S16(Target)));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "new content");
}

// Across file systems the file is copied beside the target first and removed afterwards.
TEST_F(OSAtomicFile, ReplaceWithFileAcrossFileSystems) {
  struct stat A {}, B {};
  // A rename works only within one file system; equal device numbers would mean that the copying
  // route is not reached.
  if (::stat("/dev/shm", &B) != 0 || ::stat(Dir.c_str(), &A) != 0 || A.st_dev == B.st_dev)
    GTEST_SKIP() << "no second file system";
  const std::string File = "/dev/shm/lmr-replace-" + std::to_string(::getpid());
  const std::string Target = Dir + "/target.bin";
  lmrtest::WriteFileBytes(Target, "old");
  std::string Big(200000, 'x');
  // One odd byte in a uniform run reveals data that was shifted or left out.
  Big[12345] = 'y';
  lmrtest::WriteFileBytes(File, Big);
  ::chmod(File.c_str(), 0640);
  ASSERT_TRUE(OSReplaceWithFile(S16(File), S16(Target)));
  EXPECT_TRUE(lmrtest::ReadFileBytes(Target) == Big);
  // The mode comes from the moved file, just as a plain rename would have kept it.
  EXPECT_EQ(ModeOf(Target), 0640u);
  EXPECT_FALSE(std::filesystem::exists(File));
  EXPECT_EQ(EntriesIn(Dir), 1u);
}

}  // namespace
