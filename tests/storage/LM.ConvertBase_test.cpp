/*
 * Drives the database converter through whole conversions on real SQLite files in a temporary
 * folder and checks the folders it leaves behind. A small subclass supplies two schemas and
 * switches for failures, while a fixture builds an older data folder beside it. Most tests ask for
 * the conversion type, run it, then reopen the files by path to see which rows, version file and
 * archive exist. Converters are often confined to an inner block, because their destruction also
 * clears the temporary folder and the checks after it depend on that. The last test skips the
 * folder handling and runs the data copy alone.
 */
#include "LM.ConvertBase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "OS.Rename.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Opens a connection for this call only, so no handle is left on the file when a converter later
// renames its folder. A file that does not exist yet is created, which is how the fixture makes
// its databases, and SQL may hold several statements.
void Exec(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  DB.ExecSQL(SQL);
}

// Returns the first integer of any query, so it also serves sums and single values. A query on a
// table that does not exist cannot give 0, so an expected 0 also shows that the table is there.
int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}

// A converter of two small databases whose schema the test chooses.
class TTestConverter : public TlmConvertBase {
 public:
  // Root must end with a slash, as the folder names are appended to it directly. The schemas are
  // stored by item index: the first belongs to One.db, the second to Two.db.
  TTestConverter(const String& Root, const String& Schema1, const String& Schema2)
      : TlmConvertBase(nullptr, nullptr), FSchemas{Schema1, Schema2} {
    SetAppDBVersion(u"8.0.7.0");
    SetAppDBMinVersion(u"6.5.1.0");
    SetDataPath(Root + u"Data");
    SetTempPath(Root + u"$conversion_temp");
    SetArchivePath(Root + u"Archive");
  }
  String GetItems(int32_t Index) override { return Index == 0 ? u"One.db" : Index == 1 ? u"Two.db" : u""; }
  int32_t ItemCount() override { return 2; }
  bool OldDataExists() override { return FOldData; }
  // Counts the attempt before the switch is looked at, so a refused creation is included in
  // FCreated. The refusal sets no error text, which lets the tests see what the converter itself
  // reports.
  bool CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType) override {
    ++FCreated;
    if (Index == FFailCreate) return false;
    Exec(FileName, FSchemas[Index]);
    return true;
  }
  // Looks into the temporary One.db, so the recorded count tells whether the old rows had been
  // copied by the time the step ran. The error text is set only on refusal.
  bool UpgradeStep() override {
    FStepSawData = Count(TempPath() + u"One.db", u"SELECT count(*) FROM a");
    if (!FStepOk) SetErrorResult(u"step failed");
    return FStepOk;
  }
  String FSchemas[2];
  bool FOldData = false;
  // An item index to refuse; -1 matches none, so every creation succeeds.
  int32_t FFailCreate = -1;
  int32_t FCreated = 0;
  bool FStepOk = true;
  // Stays at -1 until the step runs, which keeps "never ran" apart from "ran and found no rows".
  int64_t FStepSawData = -1;
};

// Against the new schema, table a shares id and name, loses dropped, and only_old has no
// counterpart.
const String kOldOne =
    u"CREATE TABLE a (id integer PRIMARY KEY, name text, dropped text);"
    u"CREATE TABLE only_old (x);";
// NAME differs from the old name only in case and must still match. The default of added marks
// copied rows: the old table has no such column, so each should read 7. Table disjoint exists on
// both sides of an upgrade, but with z here and w in the old folder.
const String kNewOne =
    u"CREATE TABLE a (id integer PRIMARY KEY, NAME text, added integer DEFAULT 7);"
    u"CREATE TABLE only_new (y);"
    u"CREATE TABLE disjoint (z);";
const String kTwo = u"CREATE TABLE b (k integer PRIMARY KEY, v text); CREATE INDEX b_v ON b (v);";

class ConvertBaseTest : public ::testing::Test {
 protected:
  // Also called by hand at the start of each round in the table-driven tests, so a round never
  // sees folders left by the one before. The data folder itself is not created here, since some
  // tests need it absent.
  void SetUp() override {
    FRoot = U(lmrtest::MakeTempDir("convert")) + u"/";
    FData = FRoot + u"Data/";
  }
  // An older installation's folder: version.dat, locale.dat and the two databases.
  void MakeOldFolder(const String& Version, int32_t Rows) {
    ForceDirectories(FData);
    // The first line is the version of the data, the second the lowest program version that may
    // open them.
    SaveTextFile(Version + u"\r\n6.0.0.0\r\n", FData + u"version.dat");
    TlmDatabase::WriteLocaleFile(FData, u"", u"root");
    Exec(FData + u"One.db", kOldOne + u"CREATE TABLE disjoint (w);");
    Exec(FData + u"Two.db", kTwo);
    TkvSQLDB One(FData + u"One.db", false, String());
    TkvSQLDB Two(FData + u"Two.db", false, String());
    One.BeginTransaction();
    Two.BeginTransaction();
    for (int32_t I = 1; I <= Rows; ++I) {
      // Ids are multiples of three, so they differ from the numbers a fresh insert would give:
      // rows 1, 2, 3 have ids 3, 6, 9. A copy that renumbers rows would show up in their sum.
      One.ExecSQL(Format(u"INSERT INTO a (id, name, dropped) VALUES (%d, 'n%d', 'gone')", {I * 3, I}));
      Two.ExecSQL(Format(u"INSERT INTO b (k, v) VALUES (%d, 'v%d')", {I, I}));
    }
    One.ExecSQL(u"INSERT INTO only_old (x) VALUES (1)");
    One.ExecSQL(u"INSERT INTO disjoint (w) VALUES (1)");
    One.Commit();
    Two.Commit();
  }
  std::set<std::string> ArchiveFolders() {
    std::set<std::string> R;
    // With the error code overload a missing Archive folder gives an empty set instead of an
    // exception, so "nothing was archived" needs no separate check.
    std::error_code EC;
    for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FRoot + u"Archive"), EC))
      R.insert(E.path().filename().string());
    return R;
  }
  String FRoot, FData;
};

TEST_F(ConvertBaseTest, ConvertTypeTable) {
  struct Case {
    const char* What;
    const char16_t* VersionFile;  // nullptr: none
    bool OneDB, TwoDB, OldData;
    const char16_t* Desired;
    const char16_t* FolderLocale;
    TlmDatabaseConvertType Expected;
  } Cases[] = {
      {"empty folder", nullptr, false, false, false, kvNoLocaleSelected, u"", ctNoDB},
      {"empty folder, older data", nullptr, false, false, true, kvNoLocaleSelected, u"", ctConvertOldData},
      {"databases without version file", nullptr, true, false, true, kvNoLocaleSelected, u"", ctConvertUP},
      {"current, blanks, one line", u"  8.0.7.0  \r\n", true, true, false, kvNoLocaleSelected, u"", ctNone},
      {"older version", u"6.0.1.5\r\n6.0.0.0\r\n", true, true, false, kvNoLocaleSelected, u"", ctConvertUP},
      {"needs newer program", u"8.0.7.0\r\n9.0.0.0\r\n", true, true, false, kvNoLocaleSelected, u"",
       ctConvertUpgradeReq},
      {"one file missing", u"8.0.7.0\r\n8.0.7.0\r\n", true, false, false, kvNoLocaleSelected, u"", ctConvertFIX},
      {"changed locale", u"6.0.1.5\r\n", true, true, false, u"de", u"en", ctConvertLocale},
      {"same locale", u"8.0.7.0\r\n", true, true, false, u"en", u"en", ctNone},
      {"locale kept", u"8.0.7.0\r\n", true, true, false, kvNoLocaleSelected, u"en", ctNone},
  };
  int N = 0;
  for (const Case& C : Cases) {
    // Each case gets a numbered root of its own, such as "1/", so files of one case cannot
    // influence the next.
    const String Root = FRoot + IntToStr(++N) + u"/";
    TTestConverter Conv(Root, kNewOne, kTwo);
    ForceDirectories(Conv.DataPath());
    if (C.VersionFile) SaveTextFile(C.VersionFile, Conv.DataPath() + u"version.dat");
    if (String(C.FolderLocale) != u"") TlmDatabase::WriteLocaleFile(Conv.DataPath(), C.FolderLocale, u"");
    if (C.OneDB) Exec(Conv.DataPath() + u"One.db", kNewOne);
    if (C.TwoDB) Exec(Conv.DataPath() + u"Two.db", kTwo);
    Conv.FOldData = C.OldData;
    Conv.SetLocaleDesired(C.Desired);
    EXPECT_EQ(Conv.ConvertType(), C.Expected) << C.What;
    // Picks out the one case whose version file starts with blanks. It shows that the line is
    // trimmed and that an absent second line reads as "0", a minimum that every program version
    // meets.
    if (String(C.VersionFile ? C.VersionFile : u"").find(u"  8.0.7.0") == 0) {
      EXPECT_EQ(Conv.DataVersion(), u"8.0.7.0");
      EXPECT_EQ(Conv.DataMinVersion(), u"0");
    }
    // The decision is cached until Reset.
    SaveTextFile(u"1.0.0.0\r\n", Conv.DataPath() + u"version.dat");
    EXPECT_EQ(Conv.ConvertType(), C.Expected) << C.What;
    Conv.Reset();
    EXPECT_EQ(Conv.ConvertType(), C.FolderLocale == String(C.Desired) || String(C.Desired) == kvNoLocaleSelected
                                      ? ctConvertUP
                                      : ctConvertLocale)
        << C.What;
  }
}

TEST_F(ConvertBaseTest, ConvertOfTypesWithoutWorkTouchesNothing) {
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  // The data folder was never created in this test, so even an empty folder made by one of these
  // calls would be noticed below.
  for (TlmDatabaseConvertType T : {ctNone, ctConvertBlock, ctConvertUpgradeReq}) EXPECT_TRUE(Conv.Convert(T));
  EXPECT_EQ(Conv.FCreated, 0);
  EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));
  EXPECT_FALSE(DirectoryExists(FData));
}

TEST_F(ConvertBaseTest, CreatesAllOrOnlyTheMissingDatabases) {
  {
    TTestConverter Conv(FRoot, kNewOne, kTwo);
    ASSERT_EQ(Conv.ConvertType(), ctNoDB);
    ASSERT_TRUE(Conv.Convert(ctNoDB));
    EXPECT_EQ(Conv.FCreated, 2);
    EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
    EXPECT_TRUE(FileExists(FData + u"locale.dat"));
    EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));
  }
  // This row tells a kept Two.db from a recreated one: the repair below must leave it alone, and a
  // fresh file would count 0.
  Exec(FData + u"Two.db", u"INSERT INTO b (v) VALUES ('kept')");
  DeleteFile(FData + u"One.db");
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  ASSERT_EQ(Conv.ConvertType(), ctConvertFIX);
  ASSERT_TRUE(Conv.Convert(ctConvertFIX));
  EXPECT_EQ(Conv.FCreated, 1);
  EXPECT_EQ(Count(FData + u"Two.db", u"SELECT count(*) FROM b"), 1);
  EXPECT_EQ(Count(FData + u"One.db", u"SELECT count(*) FROM sqlite_master WHERE name='only_new'"), 1);

  // A failed creation leaves the folder as it was.
  DeleteFile(FData + u"One.db");
  TTestConverter Failing(FRoot, kNewOne, kTwo);
  Failing.FFailCreate = 0;
  EXPECT_FALSE(Failing.Convert(ctConvertFIX));
  // In a repair, a refused creation is reported by the return value alone. The same refusal during
  // an upgrade does set a text.
  EXPECT_EQ(Failing.ErrorResult(), u"");
  EXPECT_FALSE(FileExists(FData + u"One.db"));
  // Failing is still alive here, so the temporary folder was removed by Convert itself and not by
  // the destructor.
  EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));
}

TEST_F(ConvertBaseTest, EmptyTempPathAbortsSilently) {
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  Conv.SetTempPath(u"");
  // An empty path has to stay empty. If a delimiter were added it would become "/", and the
  // converter would work in the root of the file system.
  EXPECT_EQ(Conv.TempPath(), u"");
  EXPECT_THROW(Conv.Convert(ctNoDB), EAbort);
  EXPECT_THROW(Conv.Convert(ctConvertUP), EAbort);
  EXPECT_EQ(Conv.FCreated, 0);
}

TEST_F(ConvertBaseTest, UpgradeCopiesCommonColumnsKeepsRowsAndArchivesTheOldFolder) {
  MakeOldFolder(u"7.1.0.0", 50);
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  int64_t Notified = 0;
  Conv.SetOnProgress([&](TlmConvertBase*) { ++Notified; });
  ASSERT_EQ(Conv.ConvertType(), ctConvertUP);
  ASSERT_TRUE(Conv.Convert(ctConvertUP)) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_EQ(Conv.FStepSawData, 50);  // the step runs on the copied data
  EXPECT_GT(Notified, 50);

  const String One = FData + u"One.db";
  EXPECT_EQ(Count(One, u"SELECT count(*) FROM a"), 50);
  // Ids 3 to 150 add up to 3825; rows renumbered from 1 to 50 would give only 1275.
  EXPECT_EQ(Count(One, u"SELECT sum(id) FROM a"), 3 * 50 * 51 / 2);  // row ids carried over
  // Both halves matter: 7 comes from the new default, and the names prove that the column was
  // matched despite its different case.
  EXPECT_EQ(Count(One, u"SELECT count(*) FROM a WHERE added=7 AND name LIKE 'n%'"), 50);
  EXPECT_EQ(Count(One, u"SELECT count(*) FROM only_new"), 0);
  EXPECT_EQ(Count(One, u"SELECT count(*) FROM disjoint"), 0);  // no column in common
  EXPECT_EQ(Count(One, u"SELECT count(*) FROM sqlite_master WHERE name='only_old'"), 0);
  // Identical schemas are copied whole.
  EXPECT_EQ(Count(FData + u"Two.db", u"SELECT count(*) FROM b"), 50);
  EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp"));

  const std::set<std::string> Archives = ArchiveFolders();
  ASSERT_EQ(Archives.size(), 1u);
  const std::string Name = *Archives.begin();
  // Compares only the length with a sample name, as the time is not known beforehand. The last 11
  // characters, blank included, carry the version of the old data, not that of the program.
  EXPECT_EQ(Name.size(), std::string("2024.01.02 03.04.05 (v7.1.0.0)").size()) << Name;
  EXPECT_EQ(Name.substr(Name.size() - 11), " (v7.1.0.0)");
  const String Old = FRoot + u"Archive/" + U(Name) + u"/";
  EXPECT_EQ(Count(Old + u"One.db", u"SELECT count(*) FROM only_old"), 1);
  EXPECT_EQ(LoadTextFile(Old + u"version.dat"), u"7.1.0.0\r\n6.0.0.0\r\n");
}

TEST_F(ConvertBaseTest, ArchiveNamesOfTheSameSecondGetANumber) {
  MakeOldFolder(u"7.1.0.0", 3);
  // Whichever second the upgrade falls in, its plain name is taken already. The clock is
  // read once: read in each round, a second that begins between two rounds is skipped.
  const TDateTime Start = Now();
  for (int S = 0; S < 10; ++S) {
    uint16_t Y, Mo, D, H, Mi, Se, Ms;
    // A TDateTime counts days, so S / 86400.0 adds S seconds. Ten names in a row are taken, which
    // covers an upgrade that reaches its archive step within about ten seconds of Start.
    DecodeDateTime(Start + S / 86400.0, Y, Mo, D, H, Mi, Se, Ms);
    ForceDirectories(FRoot + u"Archive/" +
                     Format(u"%4.4d.%2.2d.%2.2d %2.2d.%2.2d.%2.2d (v7.1.0.0)", {Y, Mo, D, H, Mi, Se}));
  }
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  ASSERT_TRUE(Conv.Convert(Conv.ConvertType()));
  int Numbered = 0;
  // The size test keeps substr from being called with a position before the start of a short name.
  for (const std::string& N : ArchiveFolders()) Numbered += N.size() > 3 && N.substr(N.size() - 3) == "(2)";
  EXPECT_EQ(Numbered, 1);
}

// A failure at any point of an upgrade leaves the old data in the data folder.
TEST_F(ConvertBaseTest, FailuresInTheMiddleLeaveTheOldData) {
  // The rows follow the order of an upgrade: create, step, swap, archive. FailCreate 1 refuses
  // Two.db after One.db has been made, and the archive fails when the new data are already in
  // place, so the old folder has to be swapped back.
  struct Case {
    const char* What;
    int32_t FailCreate;
    bool StepOk;
    const char16_t* FailRename;
    const char16_t* Error;
  } Cases[] = {
      {"creating a database", 1, true, nullptr, u"Unable to create temporary database."},
      {"the upgrade step", -1, false, nullptr, u"step failed"},
      {"the swap", -1, true, u"swap", u"Unable to move database back into original location during conversion."},
      {"the archive", -1, true, u"archive", u"Unable to backup data files.\r\n\r\n(Permission denied)"},
  };
  for (const Case& C : Cases) {
    SetUp();
    MakeOldFolder(u"7.1.0.0", 20);
    {
      TTestConverter Conv(FRoot, kNewOne, kTwo);
      Conv.FFailCreate = C.FailCreate;
      Conv.FStepOk = C.StepOk;
      // The hook receives the name of the rename step and returns false to make it fail. Without a
      // FailRename no hook is set at all.
      if (C.FailRename) Conv.SetRenameHook([&](const String& Step) { return Step != C.FailRename; });
      ASSERT_EQ(Conv.ConvertType(), ctConvertUP);
      EXPECT_FALSE(Conv.Convert(ctConvertUP)) << C.What;
      EXPECT_EQ(Conv.ErrorResult(), C.Error) << C.What;
    }
    EXPECT_EQ(LoadTextFile(FData + u"version.dat"), u"7.1.0.0\r\n6.0.0.0\r\n") << C.What;
    EXPECT_EQ(Count(FData + u"One.db", u"SELECT count(*) FROM only_old"), 1) << C.What;
    EXPECT_EQ(Count(FData + u"One.db", u"SELECT count(*) FROM a"), 20) << C.What;
    EXPECT_EQ(Count(FData + u"Two.db", u"SELECT count(*) FROM b"), 20) << C.What;
    EXPECT_TRUE(ArchiveFolders().empty()) << C.What;
    // The converter's destruction cleared its temporary folder.
    EXPECT_FALSE(DirectoryExists(FRoot + u"$conversion_temp")) << C.What;
  }
}

// Every way the folder renames can fail, on a file system with renameat2's flags and on
// one without them (a network share): the upgrade, the locale rebuild and the import
// either finish or leave the old data whole somewhere, and the new data whole too.
TEST_F(ConvertBaseTest, FolderReplacementKeepsTheOldDataOnEveryFileSystem) {
  enum Path { Upgrade, Locale, Import };
  // The order is significant: the rename fault below tests F >= ArchiveAndSwapBack to cover both
  // of the last two values.
  enum Fault {
    NoFault,
    MoveIn,                    // the second of the two renames fails
    MoveInAndBack,             // ... and so does putting the data folder back
    ArchiveAndSwapBack,        // after the exchange, the archive rename and the swap back fail
    ArchiveSwapBackAndRescue,  // ... and so does the rescue rename
  };
  struct Case {
    const char* What;
    Path P;
    bool NoFlags;
    Fault F;
    bool Ok;
    bool NewInPlace;  // the new databases are in the data folder afterwards
  } Cases[] = {
      {"upgrade, native", Upgrade, false, NoFault, true, true},
      {"upgrade, no flags", Upgrade, true, NoFault, true, true},
      {"locale, no flags", Locale, true, NoFault, true, true},
      {"import, no flags", Import, true, NoFault, true, true},
      {"upgrade, no flags, move fails", Upgrade, true, MoveIn, false, false},
      {"upgrade, no flags, move and roll-back fail", Upgrade, true, MoveInAndBack, false, false},
      {"import, no flags, move fails", Import, true, MoveIn, false, false},
      {"import, no flags, move and roll-back fail", Import, true, MoveInAndBack, false, false},
      {"upgrade, archive and swap-back fail", Upgrade, false, ArchiveAndSwapBack, false, true},
      {"upgrade, archive, swap-back and rescue fail", Upgrade, false, ArchiveSwapBackAndRescue, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    SetUp();
    if (C.P == Import) {
      ForceDirectories(FData + u"photos");
      SaveTextFile(u"x", FData + u"photos/p.txt");
    } else {
      MakeOldFolder(C.P == Locale ? u"8.0.7.0" : u"7.1.0.0", 4);
      if (C.P == Locale) SaveTextFile(u"8.0.7.0\r\n6.5.1.0\r\n", FData + u"version.dat");
    }
    // Marks the old folder itself, so it can be found later under whatever name it was moved to.
    SaveTextFile(u"old", FData + u"old.marker");
    const std::string Data8 = UTF16ToUTF8(FRoot + u"Data"), Temp8 = UTF16ToUTF8(FRoot + u"$conversion_temp");
    int Exchanges = 0;
    // Returns an errno value to fail a rename, or 0 to let it go ahead. Paths are compared whole,
    // so Data8 and Temp8 must have no trailing slash.
    OSSetRenameFault([&](unsigned Flags, const std::string& From, const std::string& To) -> int {
      // EINVAL is what renameat2 gives where a flag is not supported; the converter then has to
      // manage with two plain renames.
      if (C.NoFlags && Flags != 0) return EINVAL;
      // The first exchange passes and brings the new data in; the second one, which would swap
      // them back, fails. Exchanges is counted only in the cases that reach the increment.
      if (Flags == RENAME_EXCHANGE && C.F >= ArchiveAndSwapBack && ++Exchanges > 1) return EIO;
      if (Flags == 0 && To == Data8 && From == Temp8 && (C.F == MoveIn || C.F == MoveInAndBack)) return EIO;
      // A source other than the temporary folder means the old data are on their way back into
      // place.
      if (Flags == 0 && To == Data8 && From != Temp8 && C.F == MoveInAndBack) return EIO;
      const bool Rescue = To.find("(old data)") != std::string::npos;
      // After the exchange the temporary folder holds the old data, so a rename from it to
      // elsewhere is the archive or the rescue. ArchiveAndSwapBack lets the rescue through; with
      // that refused too, the old data stay in the temporary folder and the converter's destructor
      // must not clear it.
      if (From == Temp8 && To != Data8 && C.F >= ArchiveAndSwapBack && (!Rescue || C.F == ArchiveSwapBackAndRescue))
        return EACCES;
      return 0;
    });
    {
      TTestConverter Conv(FRoot, kNewOne, kTwo);
      Conv.FOldData = C.P == Import;
      if (C.P == Locale) Conv.SetLocaleDesired(u"de");
      const TlmDatabaseConvertType T = Conv.ConvertType();
      ASSERT_EQ(T, C.P == Import ? ctConvertOldData : C.P == Locale ? ctConvertLocale : ctConvertUP);
      EXPECT_EQ(Conv.Convert(T), C.Ok) << UTF16ToUTF8(Conv.ErrorResult());
      if (!C.Ok) {
        EXPECT_FALSE(Conv.ErrorResult().empty());
      }
    }
    // The fault refers to variables of this round, so it is removed before they go out of scope.
    // It stays set until the converter is destroyed, so that cleanup also runs under it.
    OSSetRenameFault({});

    // Where the old data are now: exactly one folder holds them, whole.
    std::vector<std::string> OldAt;
    for (const auto& E : fs::recursive_directory_iterator(UTF16ToUTF8(FRoot)))
      if (E.path().filename() == "old.marker") OldAt.push_back(E.path().parent_path().string());
    if (C.P == Import && C.Ok) {
      // A successful import drops the database-less folder but keeps its sub-folders.
      EXPECT_TRUE(OldAt.empty());
      EXPECT_EQ(LoadTextFile(FData + u"photos/p.txt"), u"x");
    } else {
      ASSERT_EQ(OldAt.size(), 1u);
      const String Old = U(OldAt[0]) + u"/";
      if (C.P == Import) {
        EXPECT_EQ(LoadTextFile(Old + u"photos/p.txt"), u"x");
      } else {
        EXPECT_EQ(Count(Old + u"One.db", u"SELECT count(*) FROM only_old"), 1);
        EXPECT_EQ(Count(Old + u"Two.db", u"SELECT count(*) FROM b"), 4);
      }
      if (C.Ok) {
        // rfind with position 0 tests for a prefix: the old data must lie below Archive.
        EXPECT_EQ(Old.rfind(FRoot + u"Archive/", 0), 0u) << OldAt[0];
      }
    }
    // This is independent of Ok: when the archive and the swap back both fail, Convert returns
    // false although the new databases are in the data folder.
    if (C.NewInPlace) {
      EXPECT_EQ(Count(FData + u"One.db", u"SELECT count(*) FROM only_new"), 0);
      EXPECT_FALSE(FileExists(FData + u".conversion-temp"));
      if (C.P == Locale) {
        EXPECT_EQ(TlmDatabase::GetLocaleName(FData), u"de");
      }
    }
    // The next conversion's start neither deletes nor writes into kept old data (a
    // database-less data folder back in place is the next import's to replace).
    if (!C.Ok && !(C.P == Import && C.F == MoveIn)) {
      TTestConverter Next(FRoot, kNewOne, kTwo);
      Next.FOldData = C.P == Import;
      // The result is not checked, as only the marker counts. After a failed move that was rolled
      // back, for instance, this upgrade may succeed and archive the old folder, and the marker
      // still exists once.
      Next.Convert(Next.ConvertType());
      int Markers = 0;
      for (const auto& E : fs::recursive_directory_iterator(UTF16ToUTF8(FRoot)))
        Markers += E.path().filename() == "old.marker";
      EXPECT_EQ(Markers, 1);
    }
  }
}

TEST_F(ConvertBaseTest, LocaleChangeRebuildsWithTheNewLocaleAndForgetsTheWish) {
  MakeOldFolder(u"8.0.7.0", 5);
  // The versions match the program's, which leaves the locale as the only reason to convert.
  SaveTextFile(u"8.0.7.0\r\n6.5.1.0\r\n", FData + u"version.dat");
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  Conv.SetLocaleDesired(u"de");
  ASSERT_EQ(Conv.ConvertType(), ctConvertLocale);
  ASSERT_TRUE(Conv.Convert(ctConvertLocale)) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_EQ(TlmDatabase::GetLocaleName(FData), u"de");
  EXPECT_EQ(Conv.LocaleDesired(), Conv.LocaleName());  // the wish was applied once
  EXPECT_EQ(Count(FData + u"Two.db", u"SELECT count(*) FROM b"), 5);
}

TEST_F(ConvertBaseTest, OldDataImportReplacesTheDatabaselessFolder) {
  ForceDirectories(FData);
  SaveTextFile(u"x", FData + u"notes.txt");
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  Conv.FOldData = true;
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv.Convert(ctConvertOldData));
  EXPECT_TRUE(FileExists(FData + u"One.db"));
  EXPECT_TRUE(FileExists(FData + u"version.dat"));
  // A loose file goes with the replaced folder, whereas sub-folders are carried over, and no
  // archive is made of a folder without databases.
  EXPECT_FALSE(FileExists(FData + u"notes.txt"));
  EXPECT_TRUE(ArchiveFolders().empty());
}

TEST_F(ConvertBaseTest, VersionChangedNoticesAnotherWriter) {
  MakeOldFolder(u"7.1.0.0", 1);
  TTestConverter Conv(FRoot, kNewOne, kTwo);
  // Reading the type records the state of version.dat that VersionChanged later compares with.
  Conv.ConvertType();
  EXPECT_FALSE(Conv.VersionChanged());
  // Another process replaces the file (new inode) within the same clock tick.
  SaveTextFile(u"8.0.7.0\r\n6.5.1.0\r\n", FData + u"version.new");
  // The two contents have the same length, 18 bytes, so neither size nor a coarse time stamp would
  // give the change away.
  ASSERT_EQ(std::rename(UTF16ToUTF8(FData + u"version.new").c_str(), UTF16ToUTF8(FData + u"version.dat").c_str()), 0);
  EXPECT_TRUE(Conv.VersionChanged());
  Conv.Reset();
  Conv.ConvertType();
  EXPECT_FALSE(Conv.VersionChanged());
  DeleteFile(FData + u"version.dat");
  EXPECT_TRUE(Conv.VersionChanged());
}

// The data copy on its own, as the package conversion uses it.
TEST_F(ConvertBaseTest, ConvertListOfTwoDatabases) {
  const String Dir = FRoot + u"pkg/";
  ForceDirectories(Dir);
  // Same schema text, different root pages (another table created first and dropped).
  Exec(Dir + u"same_old.db", kTwo);
  // While pad exists it holds the earlier root page, so b and its index land on other pages than
  // in same_old.db. The schemas must still count as identical.
  Exec(Dir + u"same_new.db", u"CREATE TABLE pad (p); " + kTwo + u" DROP TABLE pad;");
  {
    TkvSQLDB DB(Dir + u"same_old.db", false, String());
    DB.ExecSQL(u"INSERT INTO b (v) VALUES ('" + String(2600, u'x') + u"')");
  }
  TlmConvertBase Bare(nullptr, nullptr);
  Bare.SetTempPath(Dir + u"$conversion_temp");
  Bare.UpdateConvertList(Dir + u"same_old.db", Dir + u"same_new.db");
  // A source that does not exist adds no entry, so the list keeps its size of 1.
  Bare.UpdateConvertList(Dir + u"missing.db", Dir + u"same_new.db");
  ASSERT_TRUE(Bare.ConvertList());
  ASSERT_EQ(Bare.ConvertList()->size(), 1u);
  // No map means that the schemas are identical and the file is copied whole. Its progress is then
  // measured in thousands of bytes, not in rows.
  EXPECT_FALSE((*Bare.ConvertList())[0]->CommonMap);
  EXPECT_EQ(Bare.ProgressMax(), FileSize(Dir + u"same_old.db") / 1000);

  // Different schemas: the maps name the common columns in the new order, quoted.
  Exec(Dir + u"old.db",
       kOldOne + u"CREATE TABLE \"we\"\"ird\" (\"co\"\"l\", other);" +
           u"INSERT INTO a (id, name) VALUES (5, 'x'); INSERT INTO \"we\"\"ird\" VALUES (1, 2); ANALYZE;");
  // ANALYZE makes the engine's own sqlite_stat1 table, which is never copied.
  Exec(Dir + u"new.db", kNewOne + u"CREATE TABLE \"we\"\"ird\" (\"CO\"\"L\"); CREATE INDEX i ON a (added); ANALYZE;");
  TlmConvertBase Diff(nullptr, nullptr);
  Diff.UpdateConvertList(Dir + u"old.db", Dir + u"new.db");
  ASSERT_EQ(Diff.ConvertList()->size(), 1u);
  const auto& Maps = *(*Diff.ConvertList())[0]->CommonMap;
  ASSERT_EQ(Maps.size(), 2u);
  EXPECT_EQ(Maps[0]->TableName, u"a");
  // The spelling is that of the old table: name, not NAME. Table names in the map are plain, while
  // the field list is already quoted for use in SQL.
  EXPECT_EQ(Maps[0]->Fields, u"\"id\", \"name\"");
  EXPECT_EQ(Maps[1]->TableName, u"we\"ird");
  EXPECT_EQ(Maps[1]->Fields, u"\"co\"\"l\"");
  // With maps, progress counts rows: one in a and one in the oddly named table.
  EXPECT_EQ(Diff.ProgressMax(), 2);
  Diff.CopyDataIfNeeded();
  EXPECT_EQ(Diff.Progress(), 2);
  EXPECT_EQ(Count(Dir + u"new.db", u"SELECT added FROM a WHERE id=5"), 7);
  EXPECT_EQ(Count(Dir + u"new.db", u"SELECT \"co\"\"l\" FROM \"we\"\"ird\""), 1);
}

}  // namespace
