// Imports into one library from two threads at once: the library's transaction lock takes
// them in turn, and every row lands.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

using Loader = TkvPresentationsLoader;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// Each test runs against a profile in temporary folders, with the library databases created as
// real files, so the imports contend for the same locks as they would in use.
class LibraryImportThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    // The builder adds no statements, so the device tables contribute nothing to the schemas. It
    // has to be registered before CreateDB runs below.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + "Threads.lmp",
        "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("threadlib") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(u"Threads"), 0);
    // DataPath depends on the loaded profile, so it is read after LoadProfileByName. The trailing
    // delimiter lets file names be appended directly.
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u""));
    for (const String& F : {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath()}) ForceDirectories(F);
  }
  // The file manager outlives the fixture, so the profile is deactivated here rather than left
  // active for a later test.
  void TearDown() override { FM->SetActiveProfile(nullptr); }

  // A presentation of its own with a picture of its own.
  std::unique_ptr<TkvPresentation> Presentation(int T, int I) {
    // Thread and round make the tag unique: T=1, I=2 gives "1-2", hence pic1-2.jpg, P1-2 and I1-2.
    const std::string Tag = std::to_string(T) + "-" + std::to_string(I);
    const std::string File = Pkg + "/pic" + Tag + ".jpg";
    lmrtest::WriteFileBytes(File, "picture " + Tag);
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    P->SetUID(S16("P" + Tag));
    P->SetTitle(S16("Talk " + Tag));
    TkvSlide* Slide = P->CreateSlide();
    TkvSlideElement* E = Loader::CreateGenericElement(Slide, etImage, rtImage);
    auto* Image = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->OwnResource());
    Image->SetUID(S16("I" + Tag));
    Image->SetFileName(S16(File));
    // The original name is the same for all pictures, so the import itself has to keep their
    // stored names apart.
    Image->SetOrgFileName(S16("<images>pic.jpg"));
    // "picture " is 8 bytes, so tag "1-2" gives 11, the size of the file written above.
    Image->SetFileSize(static_cast<int64_t>(8 + Tag.size()));
    Image->SetModifiedDate(GetFileOrFolderDate(S16(File)));
    return P;
  }

  TlmFileMgr* FM = nullptr;
  String Data;
  std::string Pkg = lmrtest::MakeTempDir("threadpkg");
};

TEST_F(LibraryImportThreads, TwoThreadsImportingAtOnceBothLand) {
  constexpr int kThreads = 2, kRounds = 4;
  std::atomic<int> Ready{0}, Imported{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      std::vector<std::unique_ptr<TkvPresentation>> Ps;
      for (int I = 0; I < kRounds; ++I) Ps.push_back(Presentation(T, I));
      // A start barrier: presentations are built beforehand, and each thread spins until both have
      // counted themselves, so the imports overlap.
      ++Ready;
      while (Ready.load() < kThreads) std::this_thread::yield();
      for (auto& P : Ps) {
        TkvImportFlag Flag = TkvImportFlag::Add;
        // A result above zero counts as imported. The threads only count; the checks run on the
        // main thread after the joins.
        if (Loader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0) > 0) ++Imported;
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Imported.load(), kThreads * kRounds);
  // A connection opened after the joins reads what the imports committed: 2 threads times 4
  // rounds, 8 rows.
  TkvSQLDB Pres(Data + u"Presentations.db", false, String());
  EXPECT_EQ(Pres.ExecSQLResultInt(u"SELECT count(*) FROM file_item"), kThreads * kRounds);
  TkvSQLDB Media(Data + u"Media.db", false, String());
  EXPECT_EQ(Media.ExecSQLResultInt(u"SELECT count(*) FROM media"), kThreads * kRounds);
  // Every picture under a name of its own.
  EXPECT_EQ(Media.ExecSQLResultInt(u"SELECT count(DISTINCT filename) FROM media"), kThreads * kRounds);
}

}  // namespace
