#include "KV.AccessRights.h"

#include "OS.KnownFolders.h"
#include "TestProcess.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

mode_t ModeOf(const std::string& P) {
  struct stat st;
  EXPECT_EQ(stat(P.c_str(), &st), 0) << P;
  return st.st_mode & 07777;
}

std::string SharedDir(const char* Name) {
  std::string base = UTF16ToUTF8(OSKnownFolder(TOSKnownFolder::ComputerData));
  std::string d = base + Name;
  std::filesystem::create_directories(d);
  return d;
}

TEST(GrantFullAccess, SharedFoldersBecomeGroupWritableNeverWorldWritable) {
  std::string dir = SharedDir("Korvane/grant");
  chmod(dir.c_str(), 0700);
  std::string file = dir + "/settings.ini";
  lmrtest::WriteFileBytes(file, "x");
  chmod(file.c_str(), 0600);

  EXPECT_TRUE(GrantFullAccess(UTF8ToUTF16(dir)));
  EXPECT_TRUE(GrantFullAccess(UTF8ToUTF16(file)));
  EXPECT_EQ(ModeOf(dir), mode_t(02770));  // folders: group rwx, setgid for inheritance
  EXPECT_EQ(ModeOf(file), mode_t(0660));  // files: group rw, no execute
  EXPECT_EQ(ModeOf(dir) & S_IWOTH, 0u);

  // Already granted: left as it is.
  chmod(file.c_str(), 0664);
  EXPECT_TRUE(GrantFullAccess(UTF8ToUTF16(file)));
  EXPECT_EQ(ModeOf(file), mode_t(0664));
}

TEST(GrantFullAccess, OutsideSharedFoldersNothingChanges) {
  std::string dir = lmrtest::MakeTempDir("private");
  chmod(dir.c_str(), 0700);
  EXPECT_TRUE(GrantFullAccess(UTF8ToUTF16(dir)));
  EXPECT_EQ(ModeOf(dir), mode_t(0700));
  // A ".." path that leads out of the shared folder is outside too.
  std::string sneaky = SharedDir("Korvane") + "/../../t";
  EXPECT_TRUE(GrantFullAccess(UTF8ToUTF16(sneaky)));
}

TEST(GrantFullAccess, MissingPathFails) {
  EXPECT_FALSE(GrantFullAccess(UTF8ToUTF16(SharedDir("Korvane") + "/missing")));
  EXPECT_FALSE(GrantFullAccess(u""));
}

TEST(CheckFileAccess, ReadWriteAndDelete) {
  // The folder sits in one of the user's own, from which it may be deleted.
  std::string base = lmrtest::MakeTempDir("check"), dir = base + "/sub";
  std::filesystem::create_directory(dir);
  std::string file = dir + "/f.txt";
  lmrtest::WriteFileBytes(file, "x");
  chmod(file.c_str(), 0600);
  ASSERT_TRUE(lmrtest::GiveToUnprivileged(base));
  // Root passes every access check: the checks run in a child without root's rights.
  struct TCase {
    const char* What;
    mode_t DirMode, FileMode;
    std::string Path;
    bool Granted;
  };
  const TCase Cases[] = {
      {"a writable file", 0700, 0600, file, true},
      {"its folder", 0700, 0600, dir + "/", true},
      {"a missing file", 0700, 0600, dir + "/missing", true},
      {"a read-only file", 0700, 0400, file, false},
      {"a file that cannot be deleted from its folder", 0500, 0600, file, false},
  };
  for (const TCase& C : Cases) {
    chmod(dir.c_str(), C.DirMode);
    chmod(file.c_str(), C.FileMode);
    const int rc = lmrtest::RunChildUnprivileged([&] { return CheckFileAccess(UTF8ToUTF16(C.Path)) ? 1 : 0; });
    EXPECT_EQ(rc, C.Granted ? 1 : 0) << C.What;
  }
  chmod(dir.c_str(), 0700);
}

}  // namespace
