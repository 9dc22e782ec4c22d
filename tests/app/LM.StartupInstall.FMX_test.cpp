// The plug-in archive beside the program is unpacked when it is newer than the marker says,
// by one process at a time, never outside the plug-in folder, and a failure leaves the
// marker as it was and the lock file gone.
#include "LM.StartupInstall.FMX.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "KV.FileUtils.h"
#include "LM.FileMgr.h"
#include "OS.FileLock.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

std::string S8(const String& S) { return UTF16ToUTF8(S); }

// One installation root and program folder for the suite (the file manager is the
// process's); each test starts with an empty plug-in folder and no marker.
class PluginsInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    OldRoot() = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("plugins-root").c_str(), 1);
    ProgramDir() = lmrtest::MakeTempDir("plugins-program");
    TkvLMStartupInstall::SetProgramFolder(UTF8ToUTF16(ProgramDir()));
  }
  static void TearDownTestSuite() {
    TkvLMStartupInstall::SetProgramFolder(String());
    FreeFileMgr();
    ::setenv("LUMORASCENE_ROOT", OldRoot().c_str(), 1);
  }
  static std::string& OldRoot() {
    static std::string S;
    return S;
  }
  static std::string& ProgramDir() {
    static std::string S;
    return S;
  }

  void SetUp() override {
    Base = S8(GetFileMgr()->AppPluginsBasePath());
    fs::remove_all(Base);
    fs::create_directories(Base);
    fs::remove(Marker());
    fs::remove(Zip());
  }

  std::string Zip() const { return S8(TkvLMStartupInstall::GetPluginZipFilePath()); }
  std::string Marker() const { return S8(TkvLMStartupInstall::GetPluginDatFilePath()); }
  std::string Lock() const { return Marker() + ".lck"; }

  // An archive of the entries (name, content) dated Age.
  void MakeZip(const std::vector<std::pair<std::string, std::string>>& Entries, int32_t Age) {
    int Err = 0;
    zip_t* Za = zip_open(Zip().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    ASSERT_NE(Za, nullptr);
    for (const auto& [Name, Data] : Entries) {
      zip_source_t* Src = zip_source_buffer(Za, strdup(Data.c_str()), Data.size(), 1);
      ASSERT_GE(zip_file_add(Za, Name.c_str(), Src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(Za), 0);
    ASSERT_EQ(FileSetDate(UTF8ToUTF16(Zip()), Age), 0);
  }
  // The shape files the file manager names, so that a current marker counts.
  void MakeShapeFiles(bool List) {
    for (const String& F : {GetFileMgr()->ShapesPresetFile(), GetFileMgr()->ShapesListFile()}) {
      fs::remove(S8(F));
      if (F == GetFileMgr()->ShapesListFile() && !List) continue;
      fs::create_directories(fs::path(S8(F)).parent_path());
      // The build's preset definitions: the installer reads the presets again afterwards.
      fs::copy_file(fs::path(LMR_TEST_BINARY_DIR) / "Shapes" / "KV.PresetShapes.1.xml", S8(F),
                    fs::copy_options::overwrite_existing);
    }
  }

  std::string Base;
};

const int32_t kOld = DateTimeToFileDate(EncodeDateTime(2024, 1, 2, 3, 4, 6, 0));
const int32_t kNew = DateTimeToFileDate(EncodeDateTime(2025, 6, 7, 8, 9, 10, 0));

TEST_F(PluginsInstall, ANewerArchiveIsUnpackedAndTheMarkerRecordsItsDate) {
  MakeShapeFiles(true);
  MakeZip({{"Bibles/kjv.txt", "old"}}, kOld);
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_EQ(lmrtest::ReadFileBytes(Base + "Bibles/kjv.txt"), "old");
  // The marker: the DOS date, the same as a date-time text, its own date the archive's.
  const std::string Text = lmrtest::ReadFileBytes(Marker());
  EXPECT_EQ(Text, std::to_string(kOld) + "\r\n" + S8(DateTimeToStr(FileDateToDateTime(kOld))) + "\r\n");
  EXPECT_EQ(FileAge(UTF8ToUTF16(Marker())), kOld);
  EXPECT_FALSE(fs::exists(Lock()));

  // Current: nothing is unpacked, even what was changed since.
  lmrtest::WriteFileBytes(Base + "Bibles/kjv.txt", "edited");
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_EQ(lmrtest::ReadFileBytes(Base + "Bibles/kjv.txt"), "edited");

  // A newer archive replaces the file.
  MakeZip({{"Bibles/kjv.txt", "new"}}, kNew);
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_EQ(lmrtest::ReadFileBytes(Base + "Bibles/kjv.txt"), "new");
  EXPECT_EQ(FileAge(UTF8ToUTF16(Marker())), kNew);
}

TEST_F(PluginsInstall, TheSameDateWithoutTheShapeListIsUnpackedAgain) {
  MakeShapeFiles(true);
  MakeZip({{"a.txt", "1"}}, kOld);
  TkvLMStartupInstall::CheckPluginsInstall();
  lmrtest::WriteFileBytes(Base + "a.txt", "edited");
  MakeShapeFiles(false);
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_EQ(lmrtest::ReadFileBytes(Base + "a.txt"), "1");
}

TEST_F(PluginsInstall, NothingHappensWithoutTheFolderTheArchiveOrTheLock) {
  MakeZip({{"a.txt", "1"}}, kOld);
  // A lock file held by another installer: nothing is unpacked, no marker written.
  TOSFd Held = OSTryLockFile(Lock(), true, true);
  ASSERT_TRUE(Held.Valid());
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_FALSE(fs::exists(Base + "a.txt"));
  EXPECT_FALSE(fs::exists(Marker()));
  OSReleaseLockFile(Held, Lock(), true);

  fs::remove_all(Base);
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_FALSE(fs::exists(Base));
  EXPECT_FALSE(fs::exists(Marker()));

  fs::create_directories(Base);
  fs::remove(Zip());
  TkvLMStartupInstall::CheckPluginsInstall();
  EXPECT_FALSE(fs::exists(Marker()));
}

// An entry leaving the folder, or one that cannot be written, raises out of the check; the
// lock file is gone and the marker keeps the last good install. CheckInstall swallows it.
TEST_F(PluginsInstall, AFailedUnpackLeavesTheMarkerAndDeletesTheLock) {
  MakeShapeFiles(true);
  MakeZip({{"a.txt", "1"}}, kOld);
  TkvLMStartupInstall::CheckPluginsInstall();
  const std::string Good = lmrtest::ReadFileBytes(Marker());

  struct TCase {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Entries;
  };
  fs::create_directories(Base + "blocked.txt");
  for (const TCase& C :
       std::vector<TCase>{{"an entry leaving the folder", {{"b.txt", "2"}, {"../x", "evil"}}},
                          {"an entry whose target is a folder", {{"c.txt", "3"}, {"blocked.txt", "4"}}}}) {
    MakeZip(C.Entries, kNew);
    EXPECT_ANY_THROW(TkvLMStartupInstall::CheckPluginsInstall()) << C.What;
    EXPECT_FALSE(fs::exists(Lock())) << C.What;
    EXPECT_EQ(lmrtest::ReadFileBytes(Marker()), Good) << C.What;
    EXPECT_EQ(FileAge(UTF8ToUTF16(Marker())), kOld) << C.What;
    EXPECT_NO_THROW(TkvLMStartupInstall::CheckInstall()) << C.What;
  }
  EXPECT_FALSE(fs::exists(fs::path(Base).parent_path().parent_path() / "x"));
}

}  // namespace
