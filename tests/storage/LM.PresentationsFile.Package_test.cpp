// The package container: work folders, opening, saving and converting, on real archives and
// real SQLite files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.PresentationsFile.h"
#include "OS.AtomicFile.h"
#include "System.Clock.h"
#include "System.IOUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

struct TEntry {
  std::string Name;
  int32_t Method;
  time_t MTime;
};

// Entries come back in the archive's own order, which the tests compare. An archive that can't be
// opened gives an empty list, so callers assert the size before they index.
std::vector<TEntry> Entries(const std::string& Path) {
  std::vector<TEntry> R;
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_RDONLY, &Err);
  if (!Za) return R;
  for (zip_int64_t I = 0; I < zip_get_num_entries(Za, 0); ++I) {
    zip_stat_t St;
    zip_stat_index(Za, static_cast<zip_uint64_t>(I), 0, &St);
    // The name is copied into a string here because libzip's pointer is good only while the
    // archive is open.
    R.push_back({St.name, St.comp_method, St.mtime});
  }
  zip_discard(Za);
  return R;
}

// An archive of raw entries (name, bytes); a name ending in "/" is a folder.
void WriteArchive(const std::string& Path, const std::vector<std::pair<std::string, std::string>>& Items,
                  const std::string& LinkName = "") {
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  ASSERT_NE(Za, nullptr);
  for (const auto& [Name, Bytes] : Items) {
    // Only the name counts for a folder; any bytes given with it are ignored.
    if (!Name.empty() && Name.back() == '/') {
      zip_dir_add(Za, Name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    // libzip reads the buffer as late as zip_close and, with the last argument 1, frees it itself,
    // so each entry needs a malloc copy of its own. The extra byte keeps an empty entry from
    // asking malloc for zero bytes.
    char* Copy = static_cast<char*>(malloc(Bytes.size() + 1));
    memcpy(Copy, Bytes.data(), Bytes.size());
    const zip_int64_t I = zip_file_add(Za, Name.c_str(), zip_source_buffer(Za, Copy, Bytes.size(), 1), ZIP_FL_ENC_RAW);
    ASSERT_GE(I, 0) << Name;
    // The upper 16 bits of the external attributes hold the Unix mode: S_IFLNK | 0777 is 0xA1FF,
    // stored as 0xA1FF0000. This makes the entry a symbolic link whose bytes are the link's
    // target.
    if (Name == LinkName)
      zip_file_set_external_attributes(Za, static_cast<zip_uint64_t>(I), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  // The archive reaches the disk only in this call, so a failure to write it shows up here and not
  // in the loop.
  ASSERT_EQ(zip_close(Za), 0);
}

class PresentationPackage : public ::testing::Test {
 protected:
  void SetUp() override { InitPresentationsFile(); }
  // The fault hook stays set after the test body that installed it. Clearing it here also covers a
  // body left early by an ASSERT, so that the next test's saves don't fail.
  void TearDown() override { SetAtomicFileFaultHookForTesting(nullptr); }

  // A package made by the class itself: a work folder with "main.db" (one presentation row
  // with Notes), saved as Name.
  std::string MakePackage(const std::string& Name, bool PackFiles, const std::string& Notes = "hello") {
    const std::string Pkg = Dir + "/" + Name;
    TkvPresentationFile F;
    {
      // The block closes the connection before SaveAs packs main.db. Each package name gets its
      // own work folder, so one test can make several packages.
      auto DB = F.CreateDB(S16(Dir + "/make-" + Name));
      DB->ExecSQL(u"INSERT INTO presentation (presentation_uid, title, notes) VALUES ('P1', 'Psalm 23', '" +
                  S16(Notes) + u"')");
    }
    // Must come before SaveAs, since it decides whether the archive gets its "media/" entry.
    F.SetPackFiles(PackFiles);
    F.SetCleanUpOnClose(true);
    // EXPECT and not ASSERT, because ASSERT macros can only be used in functions that return void.
    EXPECT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
    return Pkg;
  }

  std::string Dir = lmrtest::MakeTempDir("package");
};

// --- Work folders ---------------------------------------------------------------------------

TEST_F(PresentationPackage, WorkFolderCountsOnceAcrossCaseAndReopening) {
  const std::string Pkg = MakePackage("a.lmpx", false);
  const std::string Work = Dir + "/Work";
  TkvPresentationFile A, B;
  A.SetCleanUpOnClose(true);
  B.SetCleanUpOnClose(true);
  ASSERT_TRUE(A.Open(S16(Pkg), S16(Work)));
  // Reopening the same object counts once.
  ASSERT_TRUE(A.QuickOpen(S16(Pkg), S16(Work)));
  ASSERT_TRUE(A.Open(S16(Pkg), S16(Work)));
  // The same folder in another case counts as the same folder.
  ASSERT_TRUE(B.QuickOpen(S16(Pkg), S16(Dir + "/WORK")));
  // A opened the folder three times and B once, which makes two holders. After B.Close one is left
  // and the folder stays; after A.Close none is left and it goes.
  B.Close();
  EXPECT_TRUE(fs::exists(Work + "/main.db")) << "first Close keeps the folder";
  A.Close();
  EXPECT_FALSE(fs::exists(Work)) << "the last Close deletes it";

  // An unlisted folder is left alone; a folder unlocked without clean-up stays.
  fs::create_directories(Dir + "/other");
  TkvPresentationFile::UnLockFolder(S16(Dir + "/other/"), true);
  // The unlock in capitals must take this entry off the list. If the case mattered, the entry
  // would still be there for the last call, which asks for clean-up and would delete the folder.
  TkvPresentationFile::LockFolder(S16(Dir + "/other/"));
  TkvPresentationFile::UnLockFolder(S16(Dir + "/OTHER/"), false);
  TkvPresentationFile::UnLockFolder(S16(Dir + "/other/"), true);
  EXPECT_TRUE(fs::exists(Dir + "/other"));
}

// --- Opening --------------------------------------------------------------------------------

TEST_F(PresentationPackage, MediaEntryDecidesPackFiles) {
  const std::string Plain = MakePackage("plain.lmpx", false);
  const std::string Packed = MakePackage("packed.lmpx", true);
  // Saved without media: "main.db" alone; with: "main.db", then the folder "media".
  const auto PlainEntries = Entries(Plain);
  ASSERT_EQ(PlainEntries.size(), 1u);
  EXPECT_EQ(PlainEntries[0].Name, "main.db");
  EXPECT_EQ(PlainEntries[0].Method, ZIP_CM_DEFLATE);
  const auto PackedEntries = Entries(Packed);
  ASSERT_EQ(PackedEntries.size(), 2u);
  EXPECT_EQ(PackedEntries[0].Name, "main.db");
  EXPECT_EQ(PackedEntries[1].Name, "media/");

  // F is not told about media here, so the expected PackFiles value can only come from the archive
  // that Open reads.
  for (const auto& [Pkg, Expected] : {std::pair{Plain, false}, std::pair{Packed, true}}) {
    TkvPresentationFile F;
    F.SetCleanUpOnClose(true);
    const std::string Work = Dir + "/w-" + fs::path(Pkg).filename().string();
    ASSERT_TRUE(F.Open(S16(Pkg), S16(Work)));
    EXPECT_EQ(F.PackFiles(), Expected) << Pkg;
    EXPECT_TRUE(fs::is_directory(Work + "/media")) << "made in any case";
    EXPECT_TRUE(fs::exists(Work + "/main.db"));
    EXPECT_EQ(F.DBFileName(), S16(Work + "/main.db"));
    EXPECT_TRUE(F.ZipFile()->Active());
    // The archive is held with a shared lock while open.
    EXPECT_TRUE(TkvPresentationFile::IsFileLocked(S16(Pkg)));
    // Close gives up the archive's lock and also clears the file name and location, so the object
    // no longer points at the package.
    F.Close();
    EXPECT_FALSE(TkvPresentationFile::IsFileLocked(S16(Pkg)));
    EXPECT_TRUE(F.FileName().empty());
    EXPECT_TRUE(F.Location().empty());
  }
  EXPECT_FALSE(TkvPresentationFile::IsFileLocked(S16(Dir + "/missing.lmpx")));
  EXPECT_TRUE(TkvPresentationFile::IsPresentationFile(S16(Plain)));
  // The same bytes under three extensions show that the name counts, in either case: .LMTX passes
  // and .lmsx does not. IsValidFile takes the wanted extension as an argument instead. The junk
  // file below has a fitting name but fails on its content.
  fs::copy_file(Plain, Dir + "/plain.LMTX");
  EXPECT_TRUE(TkvPresentationFile::IsPresentationFile(S16(Dir + "/plain.LMTX")));
  fs::copy_file(Plain, Dir + "/plain.lmsx");
  EXPECT_FALSE(TkvPresentationFile::IsPresentationFile(S16(Dir + "/plain.lmsx")));
  EXPECT_TRUE(TkvPresentationFile::IsValidFile(S16(Dir + "/plain.lmsx"), u".LMSX"));
  lmrtest::WriteFileBytes(Dir + "/junk.lmpx", "not a zip");
  EXPECT_FALSE(TkvPresentationFile::IsPresentationFile(S16(Dir + "/junk.lmpx")));
}

TEST_F(PresentationPackage, DamagedAndHostileArchivesOpenEmptyAndWriteNothingOutside) {
  // Written by hand under the name that the loop builds for the case "damaged". That case has no
  // items, so WriteArchive is skipped and these bytes stay.
  lmrtest::WriteFileBytes(Dir + "/damaged.lmpx", std::string("PK\x03\x04garbage", 11));
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Items;
    std::string Link;
  };
  // Joined to the work folder Dir/in/<name>, both "../x" and "a\..\..\x" (with backslashes read as
  // separators) would land on Dir/in/x. The link case stores a symbolic link to Dir inside the
  // media folder.
  const std::vector<TCase> Cases = {
      {"damaged", {}, ""},
      {"dotdot", {{"../x", "evil"}}, ""},
      {"absolute", {{Dir + "/abs-evil", "evil"}}, ""},
      {"backslash", {{"a\\..\\..\\x", "evil"}}, ""},
      {"link", {{"media/", ""}, {"media/l", Dir}}, "media/l"},
  };
  for (const auto& C : Cases) {
    const std::string Pkg = Dir + "/" + C.Name + ".lmpx";
    if (!C.Items.empty()) WriteArchive(Pkg, C.Items, C.Link);
    // The extra level "in" keeps a file that climbs out of the work folder within this test's own
    // directory, where the checks below look for it.
    const std::string Work = Dir + "/in/" + C.Name;
    TkvPresentationFile F;
    F.SetCleanUpOnClose(true);
    // These archives count as opened: the answer is true and the package is simply empty, without
    // a main.db.
    ASSERT_TRUE(F.Open(S16(Pkg), S16(Work))) << C.Name;
    EXPECT_FALSE(fs::exists(Work + "/main.db")) << C.Name;
    EXPECT_FALSE(fs::is_symlink(Work + "/media/l")) << C.Name;
    F.Close();
    EXPECT_FALSE(fs::exists(Dir + "/in/x")) << C.Name;
    EXPECT_FALSE(fs::exists(Dir + "/x")) << C.Name;
    EXPECT_FALSE(fs::exists(Dir + "/abs-evil")) << C.Name;
  }
}

TEST_F(PresentationPackage, CancelledOpenClosesAndCleansUp) {
  const std::string Pkg = MakePackage("c.lmpx", false);
  TkvPresentationFile F;
  F.SetCleanUpOnClose(true);
  std::vector<std::pair<String, int64_t>> Seen;
  F.SetOnProgress([&](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
    // Total and Written are folded into one number, so a first report of total 1 and written 0 is
    // seen as 1 * 1000 + 0 = 1000.
    Seen.emplace_back(Status, Total * 1000 + Written);
    // Returning true asks for the cancel. The first report has total 1 and passes, so the cancel
    // arrives when the opening is already under way and there is something to clean up.
    return Total == 100;  // cancel once the archive reports
  });
  EXPECT_FALSE(F.Open(S16(Pkg), S16(Dir + "/cw")));
  EXPECT_TRUE(F.Cancelled());
  EXPECT_FALSE(fs::exists(Dir + "/cw"));
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.front().first, u"Opening file. Please wait...");
  EXPECT_EQ(Seen.front().second, 1000);
}

// The media dates follow the extracted files, but only for bare names: a stored "../x" is
// never looked at.
TEST_F(PresentationPackage, MediaDatesFollowBareNamesOnly) {
  const std::string Work0 = Dir + "/src";
  TkvPresentationFile Maker;
  {
    // Both image rows start with the modified date 5, a marker value that shows later whether
    // opening the package wrote to the row.
    auto DB = Maker.CreateDB(S16(Work0));
    DB->ExecSQL(
        u"INSERT INTO file (rowid, file_hash, filename) VALUES (1, 'h1', 'pic.jpg'), (2, 'h2', '../sentinel.jpg')");
    DB->ExecSQL(u"INSERT INTO resource (rowid, resource_type) VALUES (1, 2), (2, 2)");
    DB->ExecSQL(
        u"INSERT INTO resource_image (rowid, resource_id, file_id, modified_date) VALUES (1, 1, 1, 5), (2, 2, 2, 5)");
  }
  lmrtest::WriteFileBytes(Work0 + "/media/pic.jpg", "jpeg");
  // A package with its media entry: written by hand, since this database names media.
  WriteArchive(Dir + "/m.lmpx",
               {{"main.db", lmrtest::ReadFileBytes(Work0 + "/main.db")}, {"media/", ""}, {"media/pic.jpg", "jpeg"}});
  lmrtest::WriteFileBytes(Dir + "/in/sentinel.jpg", "outside");
  TkvPresentationFile F;
  ASSERT_TRUE(F.Open(S16(Dir + "/m.lmpx"), S16(Dir + "/in/work")));
  ASSERT_TRUE(F.PackFiles());
  TkvSQLDB DB(F.DBFileName(), true, String());
  // Row 1 names pic.jpg, which was extracted, so its date must have moved away from 5. Row 2 names
  // a path with "..", so it must still hold 5.
  EXPECT_NE(DB.ExecSQLResultInt(u"SELECT modified_date FROM resource_image WHERE rowid=1"), 5);
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT modified_date FROM resource_image WHERE rowid=2"), 5);
}

// --- Saving ---------------------------------------------------------------------------------

TEST_F(PresentationPackage, SaveReopensWithEntriesTimesAndContent) {
  const std::string Pkg = MakePackage("s.lmpx", true);
  TkvPresentationFile F;
  F.SetCleanUpOnClose(true);
  ASSERT_TRUE(F.Open(S16(Pkg), S16(Dir + "/sw")));
  {
    TkvSQLDB DB(F.DBFileName(), false, String());
    DB.ExecSQL(u"UPDATE presentation SET title='Changed'");
    // No resource refers to this file row, so the save must drop it; the count at the end of the
    // test checks that.
    DB.ExecSQL(u"INSERT INTO file (file_hash, filename) VALUES ('unused', 'gone.jpg')");
  }
  std::vector<String> Statuses;
  F.SetOnProgress([&](TkvPresentationFile*, const String& Status, int64_t, int64_t) {
    // Repeats of the same status in a row are kept once, which leaves the order of the phases and
    // not the number of reports.
    if (Statuses.empty() || Statuses.back() != Status) Statuses.push_back(Status);
    return false;
  });
  ASSERT_TRUE(F.Save(nullptr));
  // The archive is active again after the save, yet the list has no opening status, so the
  // reopening inside Save reports nothing of that kind.
  EXPECT_EQ(Statuses, (std::vector<String>{u"Saving file. Please wait...", u"Closing file. Please wait..."}));
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
  EXPECT_EQ(F.FileName(), S16(Pkg));
  EXPECT_TRUE(F.ZipFile()->Active());
  const auto E = Entries(Pkg);
  ASSERT_EQ(E.size(), 2u);
  EXPECT_EQ(E[0].Name, "main.db");
  EXPECT_EQ(E[0].Method, ZIP_CM_DEFLATE);
  EXPECT_EQ(E[1].Name, "media/");
  struct stat St {};
  ASSERT_EQ(::stat((Dir + "/sw/main.db").c_str(), &St), 0);
  // Zip entries may keep times in steps of two seconds, so a file time of 13 seconds can come back
  // as 12. An exact comparison would fail on odd seconds.
  EXPECT_LE(std::abs(static_cast<long>(E[0].MTime - St.st_mtime)), 2L) << "entries carry their file's time";
  F.Close();

  // G uses a work folder of its own, so the title and the row count below come from the saved
  // archive and not from what F left behind.
  TkvPresentationFile G;
  ASSERT_TRUE(G.Open(S16(Pkg), S16(Dir + "/sw2")));
  EXPECT_TRUE(G.PackFiles());
  TkvSQLDB DB(G.DBFileName(), true, String());
  EXPECT_EQ(DB.ExecSQLResultString(u"SELECT title FROM presentation"), u"Changed");
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM file"), 0) << "unused file rows are dropped";
}

TEST_F(PresentationPackage, SaveWithoutWorkFolderChangesNothing) {
  const std::string Pkg = MakePackage("n.lmpx", true);
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  // This object was never opened and has no work folder to save from. SaveAs must refuse before it
  // touches the existing package or leaves a temporary file.
  TkvPresentationFile Closed;
  EXPECT_FALSE(Closed.SaveAs(nullptr, S16(Pkg), nullptr));
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
}

TEST_F(PresentationPackage, FileSizeLimitDuringTheWriteKeepsTheOldPackage) {
  const std::string Pkg = MakePackage("big.lmpx", false);
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  // Incompressible notes make the new archive larger than the limit set while it is written.
  std::string Noise;
  // A fixed start value gives the same text on each run. With 26 letters, a character carries
  // about 4.7 bits, so 400000 of them need some 235000 bytes even when compressed, well above the
  // limit of 65536.
  uint32_t X = 12345;
  for (int I = 0; I < 400000; ++I) {
    X = X * 1103515245u + 12345u;
    Noise += static_cast<char>('a' + (X >> 16) % 26);
  }
  // The file size limit and the ignored signal hold for a whole process, so the save runs in a
  // child. Its code tells the outcome: 1 for a failed open, 2 for a save that wrongly succeeded, 0
  // for the expected refusal.
  const int Code = lmrtest::RunChild([&] {
    TkvPresentationFile F;
    if (!F.Open(S16(Pkg), S16(Dir + "/bw"))) return 1;
    {
      TkvSQLDB DB(F.DBFileName(), false, String());
      DB.ExecSQL(u"UPDATE presentation SET notes='" + S16(Noise) + u"'");
    }
    // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit
    // fails with an error, and Save has to handle that.
    signal(SIGXFSZ, SIG_IGN);
    F.SetOnProgress([](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
      // The limit is set at the first report of the save. Set any earlier, it would already stop
      // the UPDATE above, which makes the database larger than 64 KiB.
      if (Status == u"Saving file. Please wait..." && Total == 1 && Written == 0) {
        struct rlimit L {
          64 * 1024, RLIM_INFINITY
        };
        setrlimit(RLIMIT_FSIZE, &L);
      }
      return false;
    });
    return F.Save(nullptr) ? 2 : 0;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
}

TEST_F(PresentationPackage, KilledBeforeTheReplacementLeavesTheOldPackage) {
  const std::string Pkg = MakePackage("k.lmpx", false);
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  const int Code = lmrtest::RunChild([&] {
    TkvPresentationFile F;
    if (!F.Open(S16(Pkg), S16(Dir + "/kw"))) return 1;
    {
      TkvSQLDB DB(F.DBFileName(), false, String());
      DB.ExecSQL(u"UPDATE presentation SET title='New'");
    }
    SetAtomicFileFaultHookForTesting([](TOSAtomicStep S) {
      // The hook is asked before the step is carried out, so the child dies with the new archive
      // written and the old package still in place. Returning true lets the other steps go ahead.
      if (S == TOSAtomicStep::Rename) raise(SIGKILL);
      return true;
    });
    F.Save(nullptr);
    // Reached only if the rename step never came; the check for 128 + SIGKILL, which is 137, would
    // then fail with 3.
    return 3;
  });
  EXPECT_EQ(Code, 128 + SIGKILL);
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  // The finished archive waits under the temporary name.
  TkvPresentationFile F;
  ASSERT_TRUE(F.Open(S16(Pkg + ".tmp"), S16(Dir + "/kw2")));
  TkvSQLDB DB(F.DBFileName(), true, String());
  EXPECT_EQ(DB.ExecSQLResultString(u"SELECT title FROM presentation"), u"New");
}

TEST_F(PresentationPackage, FailedRenameKeepsTheTemporaryArchive) {
  const std::string Pkg = MakePackage("r.lmpx", false);
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  TkvPresentationFile F;
  ASSERT_TRUE(F.Open(S16(Pkg), S16(Dir + "/rw")));
  // Answering false for the rename makes that one step fail while the process lives on, so Save
  // itself reports the failure.
  SetAtomicFileFaultHookForTesting([](TOSAtomicStep S) { return S != TOSAtomicStep::Rename; });
  EXPECT_FALSE(F.Save(nullptr));
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  // Unlike a failed write or a cancelled save, a failed rename leaves a complete archive, and it
  // stays under the temporary name.
  EXPECT_TRUE(TkvZip::IsValid(S16(Pkg + ".tmp")));
}

// --- Databases ------------------------------------------------------------------------------

TEST_F(PresentationPackage, ConvertDBBringsAnOlderDatabaseUpToDate) {
  const std::string Old = Dir + "/conv/main.db";
  fs::create_directories(Dir + "/conv");
  {
    // An old layout: few columns, and no resource_video table. The presentation has rowid 7 and
    // not 1, so the check below shows that the conversion keeps row ids.
    TkvSQLDB DB(S16(Old), false, String());
    DB.ExecSQL(u"CREATE TABLE info (rowid integer PRIMARY KEY, version text)");
    DB.ExecSQL(u"CREATE TABLE presentation (rowid integer PRIMARY KEY, presentation_uid text, title text)");
    DB.ExecSQL(u"INSERT INTO presentation VALUES (7, 'U7', 'Amazing Grace')");
  }
  // The version text holds a letter, and the conversion must still go through.
  ASSERT_TRUE(TkvPresentationFile::ConvertDB(S16(Old), u"6.A.0", nullptr));
  EXPECT_FALSE(fs::exists(Dir + "/conv/$conversion_temp"));
  TkvSQLDB DB(S16(Old), true, String());
  EXPECT_EQ(DB.ExecSQLResultString(u"SELECT title FROM presentation WHERE rowid=7"), u"Amazing Grace");
  // The old file had no such table, so finding it shows that the file now has the new layout and
  // not just a new version row.
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='resource_video'"), 1);
  EXPECT_EQ(DB.ExecSQLResultString(u"SELECT version || '/' || version_min FROM info WHERE rowid=1"),
            u"8.0.7.0/6.5.1.0");
}

TEST_F(PresentationPackage, ConvertDBWhoseReplacementFailsKeepsTheOld) {
  const std::string Old = Dir + "/conv2/main.db";
  fs::create_directories(Dir + "/conv2");
  {
    TkvSQLDB DB(S16(Old), false, String());
    DB.ExecSQL(u"CREATE TABLE presentation (rowid integer PRIMARY KEY, title text)");
    DB.ExecSQL(u"INSERT INTO presentation VALUES (1, 'Kept')");
  }
  const std::string Before = lmrtest::ReadFileBytes(Old);
  // Made before the conversion, so that it counts the pause between the two tries.
  TTestClock Clock;
  int Renames = 0;
  // For the rename the left side is false, so the comma expression runs: it counts the try and
  // yields false, which makes the step fail. For other steps the left side is true and nothing is
  // counted.
  SetAtomicFileFaultHookForTesting([&](TOSAtomicStep S) { return S != TOSAtomicStep::Rename || (++Renames, false); });
  EXPECT_FALSE(TkvPresentationFile::ConvertDB(S16(Old), u"", nullptr));
  EXPECT_EQ(Renames, 2) << "tried twice";
  EXPECT_GE(Clock.Pauses(), 1u);
  EXPECT_EQ(lmrtest::ReadFileBytes(Old), Before);
  EXPECT_TRUE(fs::exists(Dir + "/conv2/$conversion_temp/main.db")) << "the converted database is kept";
}

TEST_F(PresentationPackage, VersionRowIsWrittenOrInserted) {
  const String Temp = TkvPresentationFile::CreateTempDB(S16(Dir + "/tmpdb"));
  {
    TkvSQLDB DB(Temp, true, String());
    // A new database has the info table but no row in it, so the first UpdateVersionInfo has to
    // insert one.
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM info"), 0);
  }
  TkvPresentationFile::UpdateVersionInfo(Temp);
  // The second call finds the row and must update it. If it inserted again, group_concat would
  // return the version pair twice, joined by a comma.
  TkvPresentationFile::UpdateVersionInfo(Temp);
  {
    TkvSQLDB DB(Temp, true, String());
    EXPECT_EQ(DB.ExecSQLResultString(u"SELECT group_concat(version || '/' || version_min) FROM info"),
              u"8.0.7.0/6.5.1.0");
  }
  // A missing file is not created.
  TkvPresentationFile::UpdateVersionInfo(S16(Dir + "/none.db"));
  EXPECT_FALSE(fs::exists(Dir + "/none.db"));
  // CreateTempDB empties its folder first.
  lmrtest::WriteFileBytes(Dir + "/tmpdb/stale.txt", "x");
  TkvPresentationFile::CreateTempDB(S16(Dir + "/tmpdb"));
  EXPECT_FALSE(fs::exists(Dir + "/tmpdb/stale.txt"));
  EXPECT_TRUE(fs::exists(Dir + "/tmpdb/main.db"));
}

TEST_F(PresentationPackage, HeldSourcesAreLockedUntilReleased) {
  const std::string A = Dir + "/a.jpg", B = Dir + "/b.jpg";
  lmrtest::WriteFileBytes(A, "a");
  lmrtest::WriteFileBytes(B, "b");
  TkvPresentationFile F;
  EXPECT_TRUE(F.LockFile(S16(A)));
  EXPECT_TRUE(F.LockFile(S16(B)));
  EXPECT_FALSE(F.LockFile(S16(Dir + "/missing.jpg")));
  // The check runs in the same process that holds the lock and must still see it.
  EXPECT_TRUE(TkvPresentationFile::IsFileLocked(S16(A)));
  // Files are released one at a time by name: A is free after this while B stays held until
  // UnLockAllFiles.
  F.UnLockFile(S16(A));
  EXPECT_FALSE(TkvPresentationFile::IsFileLocked(S16(A)));
  EXPECT_TRUE(TkvPresentationFile::IsFileLocked(S16(B)));
  F.UnLockAllFiles();
  EXPECT_FALSE(TkvPresentationFile::IsFileLocked(S16(B)));
}

TEST_F(PresentationPackage, CancelledSaveKeepsThePackage) {
  const std::string Pkg = MakePackage("cs.lmpx", false);
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  TkvPresentationFile F;
  ASSERT_TRUE(F.Open(S16(Pkg), S16(Dir + "/csw")));
  {
    TkvSQLDB DB(F.DBFileName(), false, String());
    DB.ExecSQL(u"UPDATE presentation SET title='Never saved'");
  }
  // Only reports with a total of 100 cancel, so the save gets past its first report, which has
  // total 1, before it is stopped.
  F.SetOnProgress([](TkvPresentationFile*, const String&, int64_t Total, int64_t) { return Total == 100; });
  EXPECT_FALSE(F.Save(nullptr));
  EXPECT_TRUE(F.Cancelled());
  // The new title stays in the work folder's database; the package keeps its old bytes and the
  // temporary archive is removed.
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
}

}  // namespace
