// Resource rows and the file table on real databases: a package's "main.db" (its own media
// folder) and a library-style database (the profile's media folder), with the profile's
// "Media.db" beside them for the library and feed lookups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "KV.BitmapGradient.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementBuildVideo.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideElementWeb.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

class LoaderResources : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    const std::string Name = "Res" + std::to_string(++Counter);
    Lib = lmrtest::MakeTempDir("reslib");
    lmrtest::WriteFileBytes(S8(FM->ProfilesPath()) + Name + ".lmp",
                            "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Lib + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    ForceDirectories(FM->DataPath());
    ASSERT_TRUE(TlmDatabase::CreateDB(3, IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", u""));
    Pkg = TkvPresentationFile::CreateDBLow(S16(Dir + "/pkg/main.db"), true);
    LibDB = TkvPresentationFile::CreateDBLow(S16(Dir + "/lib/Layouts.db"), true);
  }
  void TearDown() override {
    Pkg.reset();
    LibDB.reset();
    FM->SetActiveProfile(nullptr);
  }

  int64_t Count(TkvSQLDB& DB, const String& SQL) { return DB.ExecSQLResultInt(SQL); }

  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  std::string Lib;
  std::string Dir = [] {
    const std::string D = lmrtest::MakeTempDir("res");
    fs::create_directories(D + "/in");
    return D;
  }();
  std::unique_ptr<TkvSQLDB> Pkg, LibDB;
};

// Kinds with their own content round-trip in both kinds of database with their hash.
TEST_F(LoaderResources, KindsRoundTripInPackageAndLibraryDatabases) {
  std::vector<std::function<TkvShowResource*()>> Makers = {
      [] {
        auto* R = new TkvColorResource();
        R->SetUID(u"COLOR");
        R->SetColor(TColor(0x123456));
        return R;
      },
      [] {
        auto* R = new TkvGradientResource();
        R->SetUID(u"GRADIENT");
        R->SetAngle(45);
        TkvGradientColors Stops;
        Stops.AddColor(0xFF000000, 0xFFFFFFFF, 0, 0.5f);
        Stops.AddColor(0xFFFFFFFF, 0xFF000000, 0.5f, 1);
        R->SetGradientColors(Stops);
        return R;
      },
      [] {
        auto* R = new TkvTextResource();
        R->SetUID(u"T1");
        R->SetRTF(u"{\\rtf1\\ansi Amazing grace}");
        return R;
      },
      [] {
        auto* R = new TkvWebResource();
        R->SetUID(u"W1");
        R->SetURL(u"https://example.org/it's");
        return R;
      },
      [] {
        auto* R = new TkvShapeResource();
        R->SetUID(u"SH");
        R->SetShapeData(u"<shape kind='rect'/>");
        return R;
      },
      [] {
        auto* R = new TkvBuildVideoControlResource();
        R->SetUID(u"BUILDVIDEOCONTROL");
        R->SetVideoFileHash(u"0123abcd");
        return R;
      },
  };
  for (TkvSQLDB* DB : {Pkg.get(), LibDB.get()}) {
    for (const auto& Make : Makers) {
      std::unique_ptr<TkvShowResource> R(Make());
      const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *DB, R.get(), DB == Pkg.get());
      ASSERT_GT(ID, 0);
      std::unique_ptr<TkvShowResource> Back(TkvPresentationsLoader::ResourceDBToResource(FM, *DB, ID, u"", u""));
      ASSERT_NE(Back, nullptr);
      EXPECT_EQ(Back->ResourceType(), R->ResourceType());
      EXPECT_EQ(Back->UID(), R->UID());
      EXPECT_EQ(Back->RowID(), ID);
      EXPECT_EQ(Back->ResourceHash(), R->ResourceHash()) << int(R->ResourceType());
      // The second write of the same content updates the same row.
      EXPECT_EQ(TkvPresentationsLoader::ResourceToDB(FM, *DB, R.get(), DB == Pkg.get()), ID);
    }
    EXPECT_EQ(Count(*DB, u"SELECT count(*) FROM resource"), 6);
    EXPECT_EQ(Count(*DB, u"SELECT count(*) FROM resource_color"), 1);
    EXPECT_EQ(Count(*DB, u"SELECT count(*) FROM resource_gradient_color"), 2) << "rewritten, not added";
  }
  EXPECT_EQ(TkvPresentationsLoader::ResourceToDB(FM, *Pkg, nullptr, true), 0);
  EXPECT_EQ(TkvPresentationsLoader::ResourceDBToResource(FM, *Pkg, 999, u"", u""), nullptr);
}

// Hashes above 2^31 are stored negative; equal hashes share a row; colliding hashes of
// different resources do not.
TEST_F(LoaderResources, HashRowsAreSignedAndSharedOnlyByTheSameResource) {
  auto Color = [](const String& UID) {
    auto R = std::make_unique<TkvColorResource>();
    R->SetUID(UID);
    R->SetColor(TColor(0xFF));
    return R;
  };
  // A uid whose hash has the top bit set.
  std::unique_ptr<TkvColorResource> High;
  for (int I = 0; !High; ++I) {
    auto R = Color(u"C" + IntToStr(I));
    if (R->ResourceHash() > 0x7FFFFFFFu) High = std::move(R);
  }
  const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, High.get(), true);
  EXPECT_EQ(Count(*Pkg, SQLFormat(u"SELECT resource_hash FROM resource WHERE rowid=%d", {ID})),
            static_cast<int32_t>(High->ResourceHash()));
  auto Same = Color(High->UID());
  EXPECT_EQ(TkvPresentationsLoader::ResourceToDB(FM, *Pkg, Same.get(), true), ID);

  // Two different resources with the same 32-bit hash: a birthday search over uids.
  std::map<uint32_t, String> Seen;
  String A, B;
  for (int I = 0; A.empty(); ++I) {
    const String UID = u"B" + IntToStr(I);
    const uint32_t H = Color(UID)->ResourceHash();
    auto [It, New] = Seen.emplace(H, UID);
    if (!New) {
      A = It->second;
      B = UID;
    }
  }
  auto RA = Color(A), RB = Color(B);
  ASSERT_EQ(RA->ResourceHash(), RB->ResourceHash());
  const int64_t IA = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, RA.get(), true);
  const int64_t IB = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, RB.get(), true);
  EXPECT_NE(IA, IB);
  std::unique_ptr<TkvShowResource> BackB(TkvPresentationsLoader::ResourceDBToResource(FM, *Pkg, IB, u"", u""));
  EXPECT_EQ(BackB->UID(), B);
}

// Media files by content: one stored copy per hash, copied again when it went missing; a move
// of stored content leaves the source; a missing source writes the row as found.
TEST_F(LoaderResources, FileRowsFollowTheContent) {
  const std::string Src = Dir + "/in/psalm.jpg";
  lmrtest::WriteFileBytes(Src, "jpeg bytes");
  String Hash;
  ASSERT_TRUE(HashFile(2, S16(Src), Hash));
  auto Image = [&](const String& UID, bool Copy, bool Move, bool Update) {
    auto R = std::make_unique<TkvImageResource>();
    R->SetUID(UID);
    R->SetFileName(S16(Src));
    R->SetOrgFileName(S16(Src));
    R->SetFileHash(Hash);
    R->SetCopyFile(Copy);
    R->SetMoveFile(Move);
    R->SetUpdatePath(Update);
    return R;
  };
  const std::string Media = Dir + "/pkg/media/";
  auto A = Image(u"A", true, false, true);
  const int64_t IA = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, A.get(), true);
  ASSERT_GT(IA, 0);
  ASSERT_EQ(Count(*Pkg, u"SELECT count(*) FROM file"), 1);
  const String Stored = Pkg->ExecSQLResultString(u"SELECT filename FROM file");
  EXPECT_TRUE(IsBareFileName(Stored));
  EXPECT_EQ(lmrtest::ReadFileBytes(Media + S8(Stored)), "jpeg bytes");
  EXPECT_EQ(A->FileName(), S16(Media) + Stored) << "the path now used";
  EXPECT_FALSE(A->CopyFile() || A->UpdatePath());
  EXPECT_EQ(Count(*Pkg, u"SELECT file_id FROM resource_image"), Count(*Pkg, u"SELECT rowid FROM file"));

  // The same content again shares the copy.
  auto B = Image(u"B", true, false, false);
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, B.get(), true);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file"), 1);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(DISTINCT file_id) FROM resource_image"), 1);
  // A deleted copy is copied again under a new name into the same row.
  fs::remove(Media + S8(Stored));
  auto C = Image(u"C", true, false, false);
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, C.get(), true);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file"), 1);
  const String Again = Pkg->ExecSQLResultString(u"SELECT filename FROM file");
  EXPECT_NE(Again, Stored);
  EXPECT_TRUE(fs::exists(Media + S8(Again)));
  // A move of stored content leaves the source and points at the copy.
  auto M = Image(u"M", false, true, true);
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, M.get(), true);
  EXPECT_TRUE(fs::exists(Src));
  EXPECT_EQ(M->FileName(), S16(Media) + Again);
  // A stored name from elsewhere that is not bare counts as missing: a sentinel outside is
  // never taken for the copy, a fresh copy is made.
  lmrtest::WriteFileBytes(Dir + "/pkg/sentinel.jpg", "outside");
  Pkg->ExecSQL(u"UPDATE file SET filename='../sentinel.jpg'");
  auto S = Image(u"S", true, false, true);
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, S.get(), true);
  EXPECT_NE(S->FileName(), S16(Dir + "/pkg/media/../sentinel.jpg"));
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(S->FileName())), "jpeg bytes");
  EXPECT_EQ(lmrtest::ReadFileBytes(Dir + "/pkg/sentinel.jpg"), "outside");

  // Without copy or move: a package records the shared name; a library database writes no row.
  auto N = Image(u"N", false, false, false);
  N->SetFileHash(u"other-hash");
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, N.get(), true);
  EXPECT_EQ(Pkg->ExecSQLResultString(u"SELECT shared_filename FROM file WHERE file_hash='other-hash'"), S16(Src));
  EXPECT_EQ(Pkg->ExecSQLResultString(u"SELECT filename FROM file WHERE file_hash='other-hash'"), u"");
  TkvPresentationsLoader::ResourceToDB(FM, *LibDB, N.get(), false);
  EXPECT_EQ(Count(*LibDB, u"SELECT count(*) FROM file"), 0);
  // Without a hash there is no file row at all.
  auto H = Image(u"H", true, false, false);
  H->SetFileHash(u"");
  TkvPresentationsLoader::ResourceToDB(FM, *LibDB, H.get(), false);
  EXPECT_EQ(Count(*LibDB, u"SELECT count(*) FROM file"), 0);
  // A missing source writes its row as found; nothing is copied.
  auto Gone = Image(u"G", true, false, false);
  Gone->SetFileName(S16(Dir + "/in/gone.jpg"));
  Gone->SetFileHash(u"gone-hash");
  EXPECT_NO_THROW(TkvPresentationsLoader::ResourceToDB(FM, *Pkg, Gone.get(), true));
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file WHERE file_hash='gone-hash'"), 1);
}

// A copy that fails (a file-size limit) raises naming the target and leaves no file row.
TEST_F(LoaderResources, FailingCopyRaisesAndWritesNoFileRow) {
  const std::string Src = Dir + "/in/big.mp4";
  lmrtest::WriteFileBytes(Src, std::string(300000, 'v'));
  const pid_t Pid = fork();
  if (Pid == 0) {
    int Code = 0;
    try {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit L {64 * 1024, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &L);
      auto R = std::make_unique<TkvVideoResource>();
      R->SetUID(u"V");
      R->SetFileName(S16(Src));
      R->SetFileHash(u"big-hash");
      R->SetCopyFile(true);
      Pkg->BeginTransactionImmediate();
      try {
        TkvPresentationsLoader::ResourceToDB(FM, *Pkg, R.get(), true);
        Code = 2;  // no error raised
      } catch (const EFCreateError& E) {
        Code = E.Message().find(S16(Dir + "/pkg/media/")) != String::npos ? 0 : 3;
      }
      // What the caller's transaction holds at the failure.
      if (Code == 0 && Pkg->ExecSQLResultInt(u"SELECT count(*) FROM file") != 0) Code = 4;
      Pkg->Rollback();
    } catch (...) {
      Code = 5;
    }
    _exit(Code);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(LoaderResources, DiscRowsAreSharedByDiscUID) {
  for (const char16_t* UID : {u"D1", u"D2"}) {
    std::unique_ptr<TkvShowResource> R(TkvPresentationsLoader::CreateResource(rtDVD, UID));
    auto* V = dynamic_cast<TkvVideoResource*>(R.get());
    ASSERT_NE(V, nullptr);
    V->DVDClipProps()->SetDVDClipDiskUID(u"DISC'1");
    V->SetFileHash(u"ignored");  // a disc has no media file
    V->SetCopyFile(true);
    const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, R.get(), true);
    std::unique_ptr<TkvShowResource> Back(TkvPresentationsLoader::ResourceDBToResource(FM, *Pkg, ID, u"", u""));
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->ResourceType(), rtDVD);
    EXPECT_EQ(dynamic_cast<TkvVideoResource*>(Back.get())->DVDClipProps()->DVDClipDiskUID(), u"DISC'1");
  }
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM resource_dvd_disk"), 1);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(DISTINCT resource_dvd_disk_id) FROM resource_dvd"), 1);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM resource_dvd"), 2);
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file"), 0);
}

TEST_F(LoaderResources, TemplatesFollowTheSlotLayout) {
  struct TCase {
    TkvShowResourceType Type;
    int32_t Sets;
  };
  const TCase Cases[] = {{rtVideo, 4}, {rtImage, 4}, {rtAudio, 4}, {rtDVD, 4},  {rtGradient, 3},
                         {rtText, 2},  {rtColor, 2}, {rtWeb, 2},   {rtNone, 1}, {rtFoldBackTarget, 1}};
  for (const auto& C : Cases) {
    auto L = TkvPresentationsLoader::ResourceDBToDataSetList(FM, *Pkg, 0, C.Type);
    EXPECT_EQ(L->Count(), C.Sets) << int(C.Type);
    for (int32_t I = 0; I < L->Count(); ++I) {
      const bool Colours = C.Type == rtGradient && I == 2;
      EXPECT_EQ(L->Items(I)->RecordCount(), Colours ? 0 : 1) << int(C.Type) << " slot " << I;
    }
  }
  EXPECT_EQ(TkvPresentationsLoader::ResourceDBToDataSetList(FM, *Pkg, 0, rtVideo)->Items(1)->FieldCount(), 18);
  // A feed: the resource, its kind row and the two device rows, when the library has the
  // device tables; two sets without the media library.
  TkvSQLDB Media(IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", false, String());
  Media.ExecSQL(u"CREATE TABLE IF NOT EXISTS device_video (rowid integer PRIMARY KEY, name text)");
  Media.ExecSQL(u"CREATE TABLE IF NOT EXISTS device_audio (rowid integer PRIMARY KEY, name text)");
  EXPECT_EQ(TkvPresentationsLoader::ResourceDBToDataSetList(FM, *Pkg, 0, rtFeed)->Count(), 4);
  EXPECT_EQ(TkvPresentationsLoader::ResourceDBToDataSetList(nullptr, *Pkg, 0, rtFeed)->Count(), 2);
  EXPECT_EQ(TkvPresentationsLoader::ResourceDBToDataSetList(nullptr, *Pkg, 0, rtImage)->Count(), 3);
}

// A feed whose uid matches no media row but whose title names a feed takes that row's title
// and feed type.
TEST_F(LoaderResources, FeedLooksItsMediaRowUpByUidThenTitle) {
  TkvSQLDB Media(IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", false, String());
  Media.ExecSQL(u"CREATE TABLE IF NOT EXISTS device_video (rowid integer PRIMARY KEY, name text)");
  Media.ExecSQL(u"CREATE TABLE IF NOT EXISTS device_audio (rowid integer PRIMARY KEY, name text)");
  Media.ExecSQL(u"CREATE TABLE IF NOT EXISTS device_link (rowid integer PRIMARY KEY, media_id integer, "
                u"computer_id integer, device_video_id integer, device_audio_id integer)");
  Media.ExecSQL(u"INSERT INTO media (rowid, media_uid, media_type, title) VALUES (40, 'M40', 3, 'Camera 1')");
  Media.ExecSQL(u"INSERT INTO media_feed (media_id, feed_type) VALUES (40, 2)");
  auto R = std::make_unique<TkvFeedResource>();
  R->SetUID(u"not-in-library");
  R->SetTitle(u"Camera 1");
  const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, R.get(), true);
  auto L = TkvPresentationsLoader::ResourceDBToDataSetList(FM, *Pkg, ID, rtNone);
  ASSERT_EQ(L->Count(), 4);
  EXPECT_EQ(L->Items(0)->FindField(u"title")->AsString(), u"Camera 1");
  EXPECT_EQ(L->Items(1)->FindField(u"feed_type")->AsInteger(), 2);
}

// A library-style database keeps its copies in the profile's media folder; the resource read
// back finds its file there. A file under a library folder is used where it lies.
TEST_F(LoaderResources, LibraryDatabaseFilesAndLibraryFolders) {
  const std::string Src = Dir + "/in/song.mp3";
  lmrtest::WriteFileBytes(Src, "audio bytes");
  std::unique_ptr<TkvShowResource> R(TkvPresentationsLoader::CreateResource(rtAudio, u"AU"));
  auto* A = dynamic_cast<TkvImageResource*>(R.get());
  ASSERT_NE(A, nullptr);
  A->SetFileName(S16(Src));
  A->SetOrgFileName(S16(Src));
  A->SetFileHash(u"audio-hash");
  A->SetCopyFile(true);
  const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *LibDB, R.get(), false);
  const String Name = LibDB->ExecSQLResultString(u"SELECT filename FROM file");
  const String Copy = IncludeTrailingPathDelimiter(FM->MediaDataPath()) + Name;
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(Copy)), "audio bytes");
  std::unique_ptr<TkvShowResource> Back(TkvPresentationsLoader::ResourceDBToResource(
      FM, *LibDB, ID, IncludeTrailingPathDelimiter(FM->MediaDataPath()), u""));
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->ResourceType(), rtAudio);
  EXPECT_EQ(dynamic_cast<TkvImageResource*>(Back.get())->FileHash(), u"audio-hash");
  EXPECT_EQ(dynamic_cast<TkvImageResource*>(Back.get())->OrgFileName(), S16(Src));

  // The same content for another resource without a chosen name: the stored copy becomes its
  // original name, in token form.
  std::unique_ptr<TkvShowResource> R2(TkvPresentationsLoader::CreateResource(rtAudio, u"AU2"));
  auto* A2 = dynamic_cast<TkvImageResource*>(R2.get());
  A2->SetFileName(S16(Src));
  A2->SetFileHash(u"audio-hash");
  A2->SetCopyFile(true);
  const int64_t ID2 = TkvPresentationsLoader::ResourceToDB(FM, *LibDB, R2.get(), false);
  EXPECT_EQ(LibDB->ExecSQLResultString(SQLFormat(u"SELECT original_filename FROM resource_audio WHERE resource_id=%d",
                                                 {ID2})),
            AbsolutePathToRelativePath(*FM, Copy));

  // A file in the images library: neither copied nor moved, no file row, its name kept.
  ForceDirectories(FM->ResImagePath());
  const String InLibrary = FM->ResImagePath() + u"church.jpg";
  lmrtest::WriteFileBytes(S8(InLibrary), "jpeg");
  TkvImageResource I;
  I.SetUID(u"LIB");
  I.SetFileName(InLibrary);
  I.SetFileHash(u"library-hash");
  I.SetCopyFile(true);
  I.SetUpdatePath(true);
  TkvPresentationsLoader::ResourceToDB(FM, *Pkg, &I, true);
  EXPECT_EQ(I.FileName(), InLibrary);
  EXPECT_FALSE(I.CopyFile() || I.UpdatePath());
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file WHERE file_hash='library-hash'"), 0);
  EXPECT_TRUE(fs::exists(S8(InLibrary)));
}

// The file-backed kinds read back from a package find their copy in its media folder.
TEST_F(LoaderResources, FileKindsRoundTripThroughThePackageMediaFolder) {
  int N = 0;
  for (TkvShowResourceType Type : {rtImage, rtVideo, rtAudio, rtPowerPoint, rtBuildVideo}) {
    const std::string Src = Dir + "/in/file" + std::to_string(N) + ".bin";
    lmrtest::WriteFileBytes(Src, "content " + std::to_string(N));
    std::unique_ptr<TkvShowResource> R(TkvPresentationsLoader::CreateResource(Type, u"F" + IntToStr(N)));
    auto* F = dynamic_cast<TkvImageResource*>(R.get());
    ASSERT_NE(F, nullptr) << int(Type);
    F->SetFileName(S16(Src));
    F->SetOrgFileName(S16(Src));
    F->SetFileHash(u"hash" + IntToStr(N));
    F->SetCopyFile(true);
    const int64_t ID = TkvPresentationsLoader::ResourceToDB(FM, *Pkg, R.get(), true);
    std::unique_ptr<TkvShowResource> Back(
        TkvPresentationsLoader::ResourceDBToResource(FM, *Pkg, ID, S16(Dir + "/pkg/media/"), u""));
    ASSERT_NE(Back, nullptr) << int(Type);
    auto* B = dynamic_cast<TkvImageResource*>(Back.get());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(Back->ResourceType(), Type);
    EXPECT_EQ(B->FileHash(), F->FileHash());
    EXPECT_EQ(B->OrgFileName(), S16(Src));
    EXPECT_EQ(lmrtest::ReadFileBytes(S8(B->FileName())), "content " + std::to_string(N)) << int(Type);
    EXPECT_EQ(S8(ExtractFilePath(B->FileName())), Dir + "/pkg/media/") << int(Type);
    ++N;
  }
  EXPECT_EQ(Count(*Pkg, u"SELECT count(*) FROM file"), N);
}

}  // namespace
