// Saving a package with its media: the media packing of the save preparation, on real
// packages (libzip), real SQLite files and real source files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "OS.Fd.h"
#include "OS.FileLock.h"
#include "System.IOUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// The archive's entries: name -> (compression method, content).
std::map<std::string, std::pair<int32_t, std::string>> ReadArchive(const std::string& Path) {
  std::map<std::string, std::pair<int32_t, std::string>> R;
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_RDONLY, &Err);
  // An archive that cannot be opened gives an empty map and no test failure, so a test that looks
  // for the absence of an entry first has to check that the expected entries are there.
  if (!Za) return R;
  for (zip_int64_t I = 0; I < zip_get_num_entries(Za, 0); ++I) {
    zip_stat_t St;
    zip_stat_index(Za, static_cast<zip_uint64_t>(I), 0, &St);
    // The buffer takes the uncompressed size and zip_fread delivers decompressed bytes, so the
    // content compares directly with the source whichever method the entry uses. A short read
    // leaves zero bytes at the end and shows up as a mismatch.
    std::string Bytes(St.size, '\0');
    if (zip_file_t* F = zip_fopen_index(Za, static_cast<zip_uint64_t>(I), 0)) {
      if (St.size > 0) zip_fread(F, Bytes.data(), St.size);
      zip_fclose(F);
    }
    R[St.name] = {St.comp_method, Bytes};
  }
  // Closes the handle without writing anything back, so looking at a package cannot change the
  // bytes that a test compares later.
  zip_discard(Za);
  return R;
}

// Bytes that do not compress.
std::string Noise(size_t Size, uint32_t Seed) {
  // Size and seed fix the result completely, so a test can call Noise again with the same
  // arguments to get the expected bytes instead of keeping them.
  std::string S(Size, '\0');
  uint32_t X = Seed;
  for (auto& C : S) {
    X = X * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state because the low bits of such a generator repeat after a few
    // steps; the lowest one simply alternates. With seed 1 the first state is 1103527590, which
    // shifted by 16 is 0x41C6, so the first byte is 0xC6.
    C = static_cast<char>(X >> 16);
  }
  return S;
}

// Drives a save through plain SQL: Create makes a work folder and its database, AddMedia adds rows
// that point at source files, and the test then saves. The outcome is checked in three places that
// must agree: the file rows in the database (Int, Text), the media folder (MediaFiles) and the
// archive (Media, ReadArchive).
class PackageSave : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
  }

  // A new work folder with "main.db"; the rows are added through Exec.
  void Create(TkvPresentationFile& F, const std::string& Name) {
    auto DB = F.CreateDB(S16(Dir + "/" + Name));
    // Presentation 1 at group level 0 and slide 1 below it are what AddMedia relies on: its
    // elements are inserted with slide_id 1.
    DB->ExecSQL(
        u"INSERT INTO presentation (rowid, presentation_uid, title, group_level) VALUES (1, 'P1', 'Psalm 23', 0)");
    DB->ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (1, 1)");
  }
  // Opens a connection of its own and closes it on return, as Int and Text do. No connection of
  // the test is therefore left on the database while a save works on it, and a read after a save
  // sees what was really written to the file.
  static void Exec(TkvPresentationFile& F, const String& SQL) {
    TkvSQLDB DB(F.DBFileName(), false, String());
    DB.ExecSQL(SQL);
  }
  static int64_t Int(TkvPresentationFile& F, const String& SQL) {
    TkvSQLDB DB(F.DBFileName(), false, String());
    return DB.ExecSQLResultInt(SQL);
  }
  static String Text(TkvPresentationFile& F, const String& SQL) {
    TkvSQLDB DB(F.DBFileName(), false, String());
    return DB.ExecSQLResultString(SQL);
  }
  // Resource RowID of Type (2 image, 1 video, 10 slide show) on Source, in its detail table, shown by an
  // element of the slide.
  static void AddMedia(TkvPresentationFile& F, int32_t RowID, int32_t Type, const std::string& Source,
                       const std::string& UID = "") {
    // Any type other than 1 and 10 ends up in the image table, so a new media type needs its own
    // case here.
    const String Table = Type == 1 ? u"resource_video" : Type == 10 ? u"resource_powerpoint" : u"resource_image";
    // The values are put into the SQL text between single quotes, so neither the UID nor the
    // source path may contain one. Without a UID the row id supplies it: row 3 becomes 'R3'.
    Exec(F, Format(u"INSERT INTO resource (rowid, resource_uid, resource_type) VALUES (%d, '%s', %d)",
                   {RowID, S16(UID.empty() ? "R" + std::to_string(RowID) : UID), Type}));
    Exec(F, u"INSERT INTO " + Table +
                Format(u" (resource_id, original_filename) VALUES (%d, '%s')", {RowID, S16(Source)}));
    // The element is what makes the resource count as used. A save deletes a resource that nothing
    // refers to, as the test of the global theme shows with its row 31.
    Exec(F, Format(u"INSERT INTO element (slide_id, background_resource_id) VALUES (1, %d)", {RowID}));
  }
  std::vector<std::string> MediaFiles(TkvPresentationFile& F) {
    std::vector<std::string> R;
    // Throws if the media folder does not exist, so the work folder must have been created first.
    // The order of a directory listing is unspecified, hence the sort: two lists taken at
    // different times can then be compared as a whole.
    for (const auto& E : fs::directory_iterator(S8(F.Location()) + "media")) R.push_back(E.path().filename());
    std::sort(R.begin(), R.end());
    return R;
  }
  // The media entries of the package.
  static std::map<std::string, std::pair<int32_t, std::string>> Media(const std::string& Pkg) {
    auto All = ReadArchive(Pkg);
    std::map<std::string, std::pair<int32_t, std::string>> R;
    // The prefix "media/" is 6 characters long, so the size check drops an entry for the folder
    // itself and keeps the files in it.
    for (auto& [Name, Entry] : All)
      if (Name.rfind("media/", 0) == 0 && Name.size() > 6) R[Name] = Entry;
    return R;
  }

  // GoogleTest builds a new fixture object for each test, so this initializer gives each one its
  // own folder, ready before SetUp runs. Names such as "a.jpg" can be used again in several tests.
  std::string Dir = lmrtest::MakeTempDir("save");
};

TEST_F(PackageSave, ContentIsStoredOnceAndVideosAreNotCompressed) {
  const std::string A = Dir + "/a.jpg", B = Dir + "/b.jpg", C = Dir + "/c.png", V = Dir + "/v.mp4";
  lmrtest::WriteFileBytes(A, std::string(5000, 'a'));
  lmrtest::WriteFileBytes(B, std::string(5000, 'a'));
  lmrtest::WriteFileBytes(C, std::string(7000, 'c'));
  lmrtest::WriteFileBytes(V, Noise(9000, 1));
  // A file outside the media folder that a stored name points at.
  TkvPresentationFile F;
  Create(F, "w1");
  // Placed directly in the work folder, one level above "media", so that the name '../secret.txt'
  // in row 40 would really reach it when joined to the media folder.
  lmrtest::WriteFileBytes(S8(F.Location()) + "secret.txt", "secret");
  AddMedia(F, 1, 2, A);
  AddMedia(F, 2, 2, A);  // the same source
  AddMedia(F, 3, 2, B);  // equal content
  AddMedia(F, 4, 2, C);
  AddMedia(F, 5, 1, V);
  AddMedia(F, 6, 2, Dir + "/missing.jpg");
  Exec(F, u"INSERT INTO file (rowid, file_hash, filename) VALUES (40, 'h', '../secret.txt')");
  Exec(F, u"UPDATE resource_image SET file_id=40 WHERE resource_id=6");
  const std::string Pkg = Dir + "/one.lmpx";
  // Must succeed although resource 6 has no source file and its stored name is not usable: one
  // unresolved medium does not fail the whole save.
  ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));

  // a.jpg and b.jpg share one file row and one media file; c.png and v.mp4 have their own.
  EXPECT_EQ(Int(F, u"SELECT count(DISTINCT file_id) FROM resource_image WHERE resource_id IN (1, 2, 3)"), 1);
  // Row 40 was inserted by the test; the other three belong to the shared a/b content, c.png and
  // v.mp4. Resources 1 to 5 thus lead to three new rows, not five.
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM file"), 4) << "three contents and the unresolved row's own";
  EXPECT_EQ(MediaFiles(F).size(), 3u);
  const auto Entries = Media(Pkg);
  ASSERT_EQ(Entries.size(), 3u);
  int Stored = 0;
  for (const auto& [Name, Entry] : Entries) {
    // The expected method is derived from the name in the archive, so the packed name has to keep
    // the extension of its source.
    const bool Video = Name.size() > 4 && Name.substr(Name.size() - 4) == ".mp4";
    EXPECT_EQ(Entry.first, Video ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << Name;
    Stored += Video;
    if (Video) {
      EXPECT_EQ(Entry.second, Noise(9000, 1));
    }
  }
  // Guards the loop above: it fails if no entry ended in ".mp4" and the video branch was not
  // reached.
  EXPECT_EQ(Stored, 1);
  // The rows name their media files by bare name with the content's hash.
  const String Name = Text(F,
                           u"SELECT filename FROM file f JOIN resource_image r ON r.file_id=f.rowid WHERE "
                           u"r.resource_id=3");
  EXPECT_TRUE(IsBareFileName(Name));
  EXPECT_EQ(Entries.at("media/" + S8(Name)).second, std::string(5000, 'a'));
  String Hash;
  ASSERT_TRUE(HashFile(2, S16(A), Hash));
  EXPECT_EQ(Text(F, u"SELECT file_hash FROM file WHERE filename='" + Name + u"'"), Hash);
  // The stored name that leaves the media folder was never packed; its row was left alone.
  for (const auto& [EntryName, Entry] : ReadArchive(Pkg)) EXPECT_EQ(EntryName.find("secret"), std::string::npos);
  EXPECT_EQ(Text(F, u"SELECT filename FROM file WHERE rowid=40"), u"../secret.txt");
}

TEST_F(PackageSave, SecondSaveCopiesNothingAndADeletedFileIsPackedAgain) {
  const std::string A = Dir + "/a.jpg", V = Dir + "/v.mp4";
  lmrtest::WriteFileBytes(A, Noise(300000, 2));
  lmrtest::WriteFileBytes(V, Noise(200000, 3));
  TkvPresentationFile F;
  Create(F, "w2");
  AddMedia(F, 1, 2, A);
  AddMedia(F, 2, 1, V);
  int64_t Total = 0, MaxWritten = 0;
  F.SetOnProgress([&](TkvPresentationFile*, const String& Status, int64_t T, int64_t Written) {
    // Other phases report through the same handler with their own scale; the archive phase, for
    // instance, uses a total of 100. The status text keeps those numbers out of the byte counts.
    if (Status == u"Preparing file for save. Please wait...") {
      Total = std::max(Total, T);
      MaxWritten = std::max(MaxWritten, Written);
    }
    // False lets the save go on; a handler that returns true cancels it.
    return false;
  });
  const std::string Pkg = Dir + "/two.lmpx";
  ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
  // Each source counted once for the hash and once for the copy.
  EXPECT_EQ(Total, 2 * 300000);
  // 600000 is twice the image alone, not the 1000000 that both sources would give together. The
  // handler keeps the largest values it has seen, and the 400000 for the smaller video does not
  // exceed them.
  EXPECT_EQ(MaxWritten, 2 * 300000);
  const auto First = Media(Pkg);
  const auto FilesBefore = MediaFiles(F);

  // Without this reset the maxima of the first save would remain and hide that the second one has
  // nothing to do.
  Total = MaxWritten = 0;
  ASSERT_TRUE(F.Save(nullptr));
  EXPECT_EQ(Total, 0) << "nothing to hash or copy";
  EXPECT_EQ(MaxWritten, 0);
  EXPECT_EQ(MediaFiles(F), FilesBefore);
  EXPECT_EQ(Media(Pkg), First);

  // The video's media file deleted from the work folder: packed again under a new name.
  const String Old = Text(F, u"SELECT filename FROM file f JOIN resource_video r ON r.file_id=f.rowid");
  // Only the copy in the work folder goes. The source v.mp4 is still there, and the next save
  // needs it to fill the gap.
  fs::remove(S8(F.Location()) + "media/" + S8(Old));
  ASSERT_TRUE(F.Save(nullptr));
  const String New = Text(F, u"SELECT filename FROM file f JOIN resource_video r ON r.file_id=f.rowid");
  EXPECT_NE(New, Old);
  EXPECT_EQ(Media(Pkg).at("media/" + S8(New)).second, Noise(200000, 3));
  EXPECT_EQ(Media(Pkg).size(), 2u);
  // Still one row for the image and one for the video: the row of the deleted file has not stayed
  // behind beside a new one.
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM file"), 2);
}

TEST_F(PackageSave, LibraryHashesAreTakenForUnchangedItemsAndRenewedForChangedOnes) {
  TlmFileMgr* FM = GetFileMgr();
  // The profile points the data directory at a fresh temporary folder, so the library created
  // below is the test's own. It has to be loaded before DataPath and the <images> paths are
  // resolved.
  lmrtest::WriteFileBytes(
      S8(FM->ProfilesPath()) + "Save.lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("savelib") + "\r\nOptions=Main\r\n");
  ASSERT_EQ(FM->LoadProfileByName(u"Save"), 0);
  ForceDirectories(FM->DataPath());
  const String MediaDB = IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db";
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
  ASSERT_TRUE(TlmDatabase::CreateDB(3, MediaDB, u""));
  const std::string One = S8(RelativePathToAbsolutePath(*FM, u"<images>one.jpg"));
  const std::string Two = S8(RelativePathToAbsolutePath(*FM, u"<images>two.jpg"));
  fs::create_directories(fs::path(One).parent_path());
  lmrtest::WriteFileBytes(One, "one");
  lmrtest::WriteFileBytes(Two, "two");
  struct stat St {};
  ASSERT_EQ(stat(One.c_str(), &St), 0);
  // Converts the Unix time to 100-nanosecond ticks since 1601, which begins 11644473600 seconds
  // before 1970. A file time of 0 s and 250 ns gives 116444736000000002.
  const int64_t Stamp =
      (static_cast<int64_t>(St.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + St.st_mtim.tv_nsec / 100;
  // The same two-second step of DOS file times, but not the same time.
  const int64_t Sec = Stamp / 10000000LL;
  // Moves to the other second of the same even/odd pair: 100 becomes 101, and 101 becomes 100. The
  // fraction is dropped as well, so an exact comparison fails and only the coarser one matches.
  const int64_t SameStep = (Sec % 2 == 0 ? Sec + 1 : Sec - 1) * 10000000LL;
  // Not the real hash of "one", which is the point: finding it in the package proves that it came
  // from the library row and was not computed.
  const String Known(64, u'a');
  {
    // Both rows give the true size of 3 bytes, so the date alone tells them apart; 864000000000
    // ticks put U2 back by exactly one day. The block closes the connection before the save opens
    // the library.
    TkvSQLDB L(MediaDB, false, String());
    // One: unchanged since the library saw it (its date compared again at DOS precision).
    // Two: changed since.
    L.ExecSQL(
        Format(u"INSERT INTO media (media_uid, title, file_hash, filesize, modified_date) VALUES ('U1', 'one', "
               u"'%s', 3, %d), ('U2', 'two', 'stale', 3, %d)",
               {Known, SameStep, Stamp - 864000000000LL}));
  }
  TkvPresentationFile F;
  Create(F, "w3");
  // The UIDs equal the media_uid values above; they tie the package's resources to the library
  // rows.
  AddMedia(F, 1, 2, "<images>one.jpg", "U1");
  AddMedia(F, 2, 2, "<images>two.jpg", "U2");
  ASSERT_TRUE(F.SaveAs(FM, S16(Dir + "/lib.lmpx"), nullptr));
  String TwoHash;
  ASSERT_TRUE(HashFile(2, S16(Two), TwoHash));
  EXPECT_EQ(Text(F, u"SELECT f.file_hash FROM file f JOIN resource_image r ON r.file_id=f.rowid WHERE r.resource_id=1"),
            Known)
      << "the library's hash was taken without reading the file";
  EXPECT_EQ(Text(F, u"SELECT f.file_hash FROM file f JOIN resource_image r ON r.file_id=f.rowid WHERE r.resource_id=2"),
            TwoHash);
  {
    TkvSQLDB L(MediaDB, false, String());
    EXPECT_EQ(L.ExecSQLResultString(u"SELECT file_hash FROM media WHERE media_uid='U2'"), TwoHash) << "written back";
    EXPECT_EQ(L.ExecSQLResultString(u"SELECT file_hash FROM media WHERE media_uid='U1'"), Known);
  }
  // The file manager outlives this test, so the profile is taken out again before others run.
  FM->SetActiveProfile(nullptr);
}

TEST_F(PackageSave, CancelDuringALargeCopyKeepsThePackage) {
  const std::string V = Dir + "/big.mp4";
  lmrtest::WriteFileBytes(V, Noise(8 << 20, 4));
  TkvPresentationFile F;
  Create(F, "w4");
  const std::string Pkg = Dir + "/c.lmpx";
  // A first save without media provides the package that the cancelled save must leave untouched.
  ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  AddMedia(F, 1, 1, V);
  // Past the hash (the first half of the count), half-way through the copy.
  F.SetOnProgress([](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
    // With 8388608 bytes the total is 16777216 and the threshold 12582912. The hash ends at
    // 8388608, so the cancel comes after about 4194304 bytes have been copied, when a partial file
    // exists that must be removed.
    return Status == u"Preparing file for save. Please wait..." && Total > 0 && Written > Total * 3 / 4;
  });
  EXPECT_FALSE(F.Save(nullptr));
  // Tells a cancelled save from one that failed, since Save returns false for both.
  EXPECT_TRUE(F.Cancelled());
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
  EXPECT_TRUE(MediaFiles(F).empty()) << "no partial copy left";
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM file"), 0) << "no row for a file not copied";
  EXPECT_FALSE(TkvPresentationFile::IsFileLocked(S16(V))) << "released";
}

TEST_F(PackageSave, SourcesAreHeldAgainstWritersWhileTheyArePacked) {
  const std::string A = Dir + "/a.jpg";
  lmrtest::WriteFileBytes(A, Noise(3 << 20, 5));
  TkvPresentationFile F;
  Create(F, "w5");
  AddMedia(F, 1, 2, A);
  // While the source is hashed, a second process cannot take it for writing.
  int Seen = -1;
  F.SetOnProgress([&](TkvPresentationFile*, const String& Status, int64_t, int64_t Written) {
    // Written above 0 means that hashing is under way, and the check on Seen limits this to one
    // probe. The child returns 1 if it got the lock and 0 if not; -1 remains if the handler was
    // never reached, which also fails the test.
    if (Seen < 0 && Status == u"Preparing file for save. Please wait..." && Written > 0)
      Seen = lmrtest::RunChild([&] {
        TOSFd Fd(::open(A.c_str(), O_RDWR | O_CLOEXEC));
        return Fd && OSSetLock(Fd.Get(), TOSLock::Exclusive, 0, 0, false) ? 1 : 0;
      });
    return false;
  });
  const std::string Pkg = Dir + "/h.lmpx";
  ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
  EXPECT_EQ(Seen, 0) << "the writer's lock was refused";
  // The same probe now succeeds, which shows that the earlier 0 came from the lock and not from a
  // file that could not be opened.
  EXPECT_EQ(lmrtest::RunChild([&] {
              TOSFd Fd(::open(A.c_str(), O_RDWR | O_CLOEXEC));
              return Fd && OSSetLock(Fd.Get(), TOSLock::Exclusive, 0, 0, false) ? 1 : 0;
            }),
            1)
      << "released after the save";

  // A source a writer holds cannot be held: the save fails and the package stays.
  const std::string Before = lmrtest::ReadFileBytes(Pkg);
  const std::string B = Dir + "/b.jpg";
  lmrtest::WriteFileBytes(B, "b");
  AddMedia(F, 2, 2, B);
  TOSFd Writer(::open(B.c_str(), O_RDWR | O_CLOEXEC));
  // Writer stays open until the test ends, so the lock is in force for the whole of the save
  // below.
  ASSERT_TRUE(OSSetLock(Writer.Get(), TOSLock::Exclusive, 0, 0, false));
  F.SetOnProgress(nullptr);
  EXPECT_FALSE(F.Save(nullptr));
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Before);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
}

TEST_F(PackageSave, FailingTheNthWriteLeavesTheOldPackageOrTheNew) {
  const std::string V = Dir + "/v.mp4";
  const std::string Content = Noise(600000, 6);
  lmrtest::WriteFileBytes(V, Content);
  TkvPresentationFile Maker;
  Create(Maker, "w6");
  const std::string Pkg = Dir + "/f.lmpx";
  ASSERT_TRUE(Maker.SaveAs(nullptr, S16(Pkg), nullptr));
  // Closed before the reference bytes are read and before the children open the same package.
  Maker.Close();
  const std::string Before = lmrtest::ReadFileBytes(Pkg);

  bool Saved = false;
  int Failed = 0;
  // Doubles from 8 KiB to at most 32 MiB and stops at the first limit that lets the save through.
  // Small limits hit early writes, larger ones later writes.
  for (rlim_t Limit = 8 << 10; !Saved && Limit < (64 << 20); Limit *= 2) {
    const std::string Work = Dir + "/fw" + std::to_string(Limit);
    // The limit and the ignored signal apply to the child process alone, so the parent can go on
    // writing and try the next value. Code 1 means the package did not open, which the check below
    // rejects; 2 is a save that reported failure.
    const int Code = lmrtest::RunChild([&] {
      TkvPresentationFile F;
      if (!F.Open(S16(Pkg), S16(Work))) return 1;
      AddMedia(F, 1, 1, V);
      // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
      // it makes the write fail with EFBIG, so the save has to handle an error.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit L {
        Limit, RLIM_INFINITY
      };
      // Set after Open and AddMedia, so that the unpacking and the test's own rows are not
      // affected. The limit holds per file, not for the sum of the writes.
      setrlimit(RLIMIT_FSIZE, &L);
      return F.Save(nullptr) ? 0 : 2;
    });
    ASSERT_TRUE(Code == 0 || Code == 2 || Code == 100) << Code;
    const std::string Now = lmrtest::ReadFileBytes(Pkg);
    if (Now == Before) {
      EXPECT_NE(Code, 0) << "a save that succeeded changed the package";
      ++Failed;
      continue;
    }
    // The new package, whole: its database and the video.
    const auto Entries = ReadArchive(Pkg);
    ASSERT_TRUE(Entries.count("main.db")) << Limit;
    const auto M = Media(Pkg);
    ASSERT_EQ(M.size(), 1u) << Limit;
    EXPECT_EQ(M.begin()->second.second, Content);
    // The reverse of the check above: a package that changed must also have been reported as
    // saved.
    EXPECT_EQ(Code, 0);
    Saved = true;
  }
  EXPECT_TRUE(Saved);
  // The video alone has 600000 bytes, so the seven limits from 8192 to 524288 cannot hold its
  // copy.
  EXPECT_GT(Failed, 2) << "the limits met the copy, the database and the archive";
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
}

TEST_F(PackageSave, GlobalThemeIsWrittenWhenItChangedAndUnusedRowsGo) {
  lmrtest::TModelController SC;
  TkvPresentation* Global = SC.List()->CreatePresentation(ptPresentationTheme);
  Global->SetUID(u"GLOBAL");
  Global->SetRevUID(u"G1");
  lmrtest::AddSlide(Global, u"GS");
  TkvPresentationFile F;
  Create(F, "w7");
  // A theme and a resource that nothing uses.
  Exec(F, u"INSERT INTO presentation (rowid, presentation_uid, group_level) VALUES (30, 'OLD', 1)");
  Exec(F, u"INSERT INTO resource (rowid, resource_uid, resource_type) VALUES (31, 'LOOSE', 6)");
  F.SetGlobalTheme(Global);
  const std::string Pkg = Dir + "/g.lmpx";
  ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
  // The global theme is stored at group level 2, apart from the package's own presentation at 0.
  // The row id is kept to compare with the one after the theme is replaced.
  const int64_t Row = Int(F, u"SELECT rowid FROM presentation WHERE group_level=2");
  ASSERT_NE(Row, 0);
  EXPECT_EQ(Text(F, u"SELECT presentation_uid || '/' || presentation_rev_uid FROM presentation WHERE group_level=2"),
            u"GLOBAL/G1");
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM presentation WHERE rowid=30"), 0);
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM resource WHERE rowid=31"), 0);

  // Unchanged: the stored row is left as it is (the mark survives).
  Exec(F, u"UPDATE presentation SET notes='mark' WHERE group_level=2");
  // The mark exists only in the database, not in the Global object, so writing the theme again
  // would lose it. The save after the new revision shows exactly that with its empty notes.
  ASSERT_TRUE(F.Save(nullptr));
  EXPECT_EQ(Text(F, u"SELECT notes FROM presentation WHERE group_level=2"), u"mark");

  // A new revision replaces it under its row id.
  Global->SetRevUID(u"G2");
  ASSERT_TRUE(F.Save(nullptr));
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM presentation WHERE group_level=2"), 1);
  EXPECT_EQ(Int(F, u"SELECT rowid FROM presentation WHERE group_level=2"), Row);
  EXPECT_EQ(Text(F, u"SELECT presentation_rev_uid FROM presentation WHERE group_level=2"), u"G2");
  EXPECT_EQ(Text(F, u"SELECT ifnull(notes, '') FROM presentation WHERE group_level=2"), u"");
  EXPECT_EQ(Int(F, u"SELECT count(*) FROM presentation WHERE group_level=0"), 1) << "the package's own stays";
}

TEST_F(PackageSave, SummariesFollowPackedSlideShowsOnlyWhenTheSaveSucceeds) {
  const std::string Show = Dir + "/talk.pptx";
  lmrtest::WriteFileBytes(Show, Noise(4 << 20, 7));
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPowerPoint);
  lmrtest::AddSlide(P, u"S1");
  TkvPresentationsQuickInfoList Summaries;
  Summaries.AddPresentation(P);
  ASSERT_GT(Summaries.Count(), 0);
  // Every summary starts with the path of the source, the same text as original_filename in the
  // resource row.
  for (int32_t I = 0; I < Summaries.Count(); ++I) Summaries.Items(I)->PowerPointFileName = S16(Show);
  TkvPresentationFile F;
  Create(F, "w8");
  AddMedia(F, 1, 10, Show);
  const std::string Pkg = Dir + "/p.lmpx";

  // A save cancelled while the archive is written (after the media were packed) leaves the
  // caller's summaries as they were.
  F.SetOnProgress([](TkvPresentationFile*, const String& Status, int64_t Total, int64_t) {
    // Cancels in the archive phase, recognised by its status text and its total of 100. By then
    // the slide show already has its packed name, so handing it on too early would show in the
    // summaries.
    return Status == u"Saving file. Please wait..." && Total == 100;
  });
  EXPECT_FALSE(F.SaveAs(nullptr, S16(Pkg), &Summaries));
  EXPECT_EQ(Summaries.Items(0)->PowerPointFileName, S16(Show));

  // A save that succeeds hands the packed name on.
  TkvPresentationFile G;
  // A second file object with its own work folder, so nothing packed by the cancelled save can
  // help this one.
  Create(G, "w9");
  AddMedia(G, 1, 10, Show);
  ASSERT_TRUE(G.SaveAs(nullptr, S16(Pkg), &Summaries));
  const String Name = Text(G, u"SELECT filename FROM file f JOIN resource_powerpoint r ON r.file_id=f.rowid");
  ASSERT_FALSE(Name.empty());
  for (int32_t I = 0; I < Summaries.Count(); ++I)
    EXPECT_EQ(Summaries.Items(I)->PowerPointFileName, G.Location() + u"media/" + Name);
  // The content is noise here too, yet it is deflated: storing without compression depends on the
  // medium being a video, not on how well the bytes compress.
  EXPECT_EQ(Media(Pkg).at("media/" + S8(Name)).first, ZIP_CM_DEFLATE);
}

}  // namespace
