// Outside packages: a saved package and its "main.db", truncated and with seeded byte changes,
// go through opening, the version gate and the property and resource reads. Every outcome is
// a refusal (an exception of the system's own kinds, an invalid gate) or an empty read; ASan
// runs the same loops for leaks and stray accesses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.PropertySet.h"
#include "KV.SQLDB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// SetUp runs anew for each test and leaves the undamaged bytes in PackageBytes and DBBytes. The
// tests cut or change copies of these strings and write them to other files, so one damaged round
// can't spoil the next.
class PackageBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    TkvPresentationFile F;
    F.SetPackFiles(false);
    F.SetCleanUpOnClose(true);
    {
      // The connection lives only in this block, so it is closed before SaveAs packs the database
      // file.
      auto DB = F.CreateDB(S16(Dir + "/make"));
      DB->ExecSQL(u"INSERT INTO presentation (rowid, presentation_uid, title) VALUES (1, 'P', 'Psalm 23')");
      DB->ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (1, 1)");
      TkvPropertySet P;
      P.Field(u"Text_Format", u"AutoSizeFactor", true, dtNumeric)->SetAsDouble(0.5);
      P.Field(u"Text_Format", u"Name", true, dtStr)->SetAsString(u"x");
      TkvPresentationsLoader::WriteProperties(*DB, u"slide_property_group", u"slide_property", 1, P);
      TkvColorResource C;
      C.SetUID(u"COLOR");
      std::vector<int64_t> IDs{TkvPresentationsLoader::ResourceToDB(nullptr, *DB, &C, true)};
      TkvTextResource T;
      T.SetUID(u"T");
      T.SetRTF(u"{\\rtf1 words}");
      IDs.push_back(TkvPresentationsLoader::ResourceToDB(nullptr, *DB, &T, true));
      TkvImageResource I;
      I.SetUID(u"I");
      I.SetFileHash(u"abc");
      I.SetFileName(S16(Dir + "/nowhere.jpg"));
      IDs.push_back(TkvPresentationsLoader::ResourceToDB(nullptr, *DB, &I, true));
      // Elements of the slide show them, so that the save keeps them.
      for (int64_t ID : IDs)
        DB->ExecSQL(Format(u"INSERT INTO element (slide_id, background_resource_id) VALUES (1, %d)", {ID}));
    }
    ASSERT_TRUE(F.SaveAs(nullptr, S16(Pkg), nullptr));
    F.Close();
    PackageBytes = lmrtest::ReadFileBytes(Pkg);
    ASSERT_TRUE(F.Open(S16(Pkg), S16(Dir + "/good")));
    // Taken from the main.db that Open extracted, so the database rounds start from the bytes a
    // reader of the package gets.
    DBBytes = lmrtest::ReadFileBytes(Dir + "/good/main.db");
  }

  // The reads a loader makes of a package database; answers how many resources it built.
  int ReadAll(const String& DBFile) {
    int Built = 0;
    TkvPresentationInfo Info(nullptr, DBFile);
    // An invalid database, or one that would first need a conversion, counts as nothing built and
    // is not read further.
    if (!Info.Valid || Info.ConvertType != ctNone) return 0;
    try {
      TkvSQLDB DB(DBFile, true, String(), true);
      TkvPropertySet P;
      TkvPresentationsLoader::ReadProperties(DB, u"slide_property_group", u"slide_property", 0, P, true);
      (void)TkvPresentationsLoader::ReadProperty(DB, u"slide_property_group", u"slide_property", 1, u"Text_Format",
                                                 u"Name");
      // The fixture stores three resources, so an intact database yields an object for three of
      // these four ids. An Exception on the way ends the loop, and the number built until then is
      // returned.
      for (int64_t ID = 1; ID <= 4; ++ID) {
        std::unique_ptr<TkvShowResource> R(TkvPresentationsLoader::ResourceDBToResource(nullptr, DB, ID, u"", u""));
        if (R) ++Built;
      }
    } catch (const Exception& E) {
      // A refusal of the damaged file.
      LastError = E.Message();
    }
    return Built;
  }

  void OpenAndRead(const std::string& Bytes, int Round) {
    const std::string File = Dir + "/bad.lmpx";
    lmrtest::WriteFileBytes(File, Bytes);
    TkvPresentationFile F;
    F.SetCleanUpOnClose(true);
    const std::string Work = Dir + "/w" + std::to_string(Round);
    try {
      // Damage may end in an exception or an empty package, but not in the answer false. The
      // assertion leaves only this helper, so the caller's loop goes on with its next round.
      ASSERT_TRUE(F.Open(S16(File), S16(Work)));
      ReadAll(F.DBFileName());
    } catch (const Exception&) {
      // A refusal.
    }
    // Outside the try block, so that a refused file is closed too; the work folder must be gone
    // after either outcome.
    F.Close();
    EXPECT_FALSE(fs::exists(Work)) << Round;
  }

  std::string Dir = lmrtest::MakeTempDir("badpkg");
  std::string Pkg = Dir + "/good.lmpx";
  std::string PackageBytes, DBBytes;
  String LastError;
};

TEST_F(PackageBadInput, TheIntactPackageReadsFully) {
  lmrtest::WriteFileBytes(Dir + "/intact.db", DBBytes);
  EXPECT_EQ(ReadAll(S16(Dir + "/intact.db")), 3) << UTF16ToUTF8(LastError);
}

TEST_F(PackageBadInput, TruncatedPackagesAndDatabases) {
  const size_t Steps = 60;
  for (size_t I = 0; I < Steps; ++I) {
    // Multiplying before dividing spreads the cuts evenly: 6000 bytes give lengths 0, 100, 200 up
    // to 5900. Round 0 is an empty file, and the full length is not reached.
    OpenAndRead(PackageBytes.substr(0, PackageBytes.size() * I / Steps), static_cast<int>(I));
    const std::string DBFile = Dir + "/trunc.db";
    lmrtest::WriteFileBytes(DBFile, DBBytes.substr(0, DBBytes.size() * I / Steps));
    ReadAll(S16(DBFile));
  }
}

TEST_F(PackageBadInput, SeededMutations) {
  // The fixed seed repeats the same damage on each run with the same standard library. Package and
  // database draw from one generator, so adding or moving a draw changes all the damage after it.
  std::mt19937 Gen(20261230);
  for (int Round = 0; Round < 150; ++Round) {
    std::string P = PackageBytes;
    std::string D = DBBytes;
    // Round 0 makes one change, round 7 makes eight, and round 8 starts again at one.
    const int Changes = 1 + Round % 8;
    for (int C = 0; C < Changes; ++C) {
      P[std::uniform_int_distribution<size_t>(0, P.size() - 1)(Gen)] = static_cast<char>(Gen());
      D[std::uniform_int_distribution<size_t>(0, D.size() - 1)(Gen)] = static_cast<char>(Gen());
    }
    OpenAndRead(P, 1000 + Round);
    const std::string DBFile = Dir + "/mut.db";
    lmrtest::WriteFileBytes(DBFile, D);
    ReadAll(S16(DBFile));
  }
}

}  // namespace
