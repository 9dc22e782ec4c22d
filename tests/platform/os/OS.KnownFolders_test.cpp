/*
 * Checks how folder paths are chosen from environment variables, and that the runtime folder is
 * kept closed to other users. The variables are changed through a guard that restores them when
 * the test ends. Some calls are repeated after a change, so an answer remembered from an earlier
 * call would fail. The environment belongs to the whole process, so these tests cannot run side by
 * side in threads.
 */
#include "OS.KnownFolders.h"

#include "TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (auto& [name, old] : FOld) {
      if (old)
        setenv(name.c_str(), old->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // The old value is saved on the first call for a name; a second call, as for XDG_RUNTIME_DIR
  // below, must not replace it with the test's own value. A null Value unsets the variable, and
  // nullopt records that it was unset, which differs from empty.
  void Set(const std::string& Name, const char* Value) {
    if (!FOld.count(Name)) {
      const char* v = std::getenv(Name.c_str());
      FOld[Name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    if (Value)
      setenv(Name.c_str(), Value, 1);
    else
      unsetenv(Name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> FOld;
};

std::string U8(const String& S) { return UTF16ToUTF8(S); }

TEST(KnownFolders, RootHoldsTheFourFolders) {
  ScopedEnv env;
  env.Set("LUMORASCENE_ROOT", "/srv/lmr");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::ComputerData)), "/srv/lmr/computer/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::UserData)), "/srv/lmr/user/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::SharedDocuments)), "/srv/lmr/shared/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::Temp)), "/srv/lmr/temp/");
}

TEST(KnownFolders, XdgVariablesThenHomeDefaults) {
  ScopedEnv env;
  const std::string home = lmrtest::MakeTempDir("home");
  env.Set("LUMORASCENE_ROOT", nullptr);
  env.Set("HOME", home.c_str());
  env.Set("XDG_DATA_HOME", "/x/data");
  // A relative path is passed over, so the user data falls back to .config under HOME.
  env.Set("XDG_CONFIG_HOME", "relative/ignored");
  env.Set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::ComputerData)), "/x/data/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::UserData)), home + "/.config/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::Temp)), home + "/.cache/");
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::SharedDocuments)), home + "/Documents/");

  // The documents folder named in user-dirs.dirs wins.
  mkdir((home + "/.config").c_str(), 0700);
  lmrtest::WriteFileBytes(home + "/.config/user-dirs.dirs",
                          "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  // $HOME is expanded and the quotes are dropped; before the file existed the same call gave
  // Documents.
  EXPECT_EQ(U8(OSKnownFolder(TOSKnownFolder::SharedDocuments)), home + "/Dokumente/");
}

TEST(KnownFolders, RuntimeFolderIsPrivate) {
  ScopedEnv env;
  const std::string base = lmrtest::MakeTempDir("runtime");
  env.Set("LUMORASCENE_ROOT", nullptr);
  env.Set("XDG_RUNTIME_DIR", base.c_str());
  const std::string dir = U8(OSRuntimeFolder());
  ASSERT_EQ(dir, base + "/lumorascene/");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder left too open is narrowed again; a symlink in its place is refused.
  chmod(dir.c_str(), 0777);
  EXPECT_EQ(U8(OSRuntimeFolder()), dir);
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string other = lmrtest::MakeTempDir("runtime-other");
  // The link leads to a real directory, so the refusal is due to the link itself, not to a missing
  // target.
  ASSERT_EQ(symlink(base.c_str(), (other + "/lumorascene").c_str()), 0);
  env.Set("XDG_RUNTIME_DIR", other.c_str());
  EXPECT_EQ(U8(OSRuntimeFolder()), "");

  // Under the test root the runtime folder lives below it.
  env.Set("LUMORASCENE_ROOT", lmrtest::TestRoot().c_str());
  // XDG_RUNTIME_DIR still names the folder with the link, so this also shows that the root comes
  // first.
  EXPECT_EQ(U8(OSRuntimeFolder()), lmrtest::TestRoot() + "/run/");
}

TEST(KnownFolders, ProgramFileIsThisExecutable) {
  const std::string exe = U8(OSProgramFileName());
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
}

}  // namespace
