#include "LM.SlideThumbnailBuilder.h"

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "ModelTestSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

using lmrtest::PixelAt;
using lmrtest::PumpUntil;
using lmrtest::WaitUntil;

namespace {

std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A gate a build event waits at until the test opens it.
struct TGate {
  std::mutex M;
  std::condition_variable C;
  bool Open = false;
  std::atomic<int32_t> Waiting{0};
  void Wait() {
    std::unique_lock<std::mutex> L(M);
    ++Waiting;
    C.wait(L, [this] { return Open; });
    --Waiting;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> L(M);
      Open = true;
    }
    C.notify_all();
  }
};

// Fills a request's picture with one colour at its size.
void Paint(TkvSlideThumbnailInfo* Info, TAlphaColor Colour) {
  TkvBitmap* B = Info->Image();
  B->SetSize(static_cast<int32_t>(std::nearbyint(Info->Size * Info->AspectRatio)), Info->Size);
  B->Clear(Colour);
}

// The colour a picture of a given height is built with, so a test can tell heights apart.
TAlphaColor ColourOfSize(int32_t Size) { return 0xFF000000u | (static_cast<uint32_t>(Size) << 8); }

int64_t CountRows(const String& FileName, const String& Where = u"1") {
  TkvSQLDB DB(FileName, true, String());
  return DB.ExecSQLResultInt(u"SELECT COUNT(*) FROM thumbnails WHERE " + Where);
}

// A profile of its own under a fresh root, its song, media and presentation-layout
// libraries with a few items, and an initialised builder.
class ThumbnailBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    OldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("thumbroot").c_str(), 1);
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    Mgr = std::make_unique<TlmFileMgr>(0);
    ASSERT_EQ(Mgr->LoadDefaultProfile(), plrLoaded);
    Data = Mgr->DataPath();
    ForceDirectories(Data);
    ASSERT_TRUE(TlmDatabase::CreateDB(0, Data + u"Songs.db", String()));
    ASSERT_TRUE(TlmDatabase::CreateDB(2, Data + u"SongWords.db", String()));
    // The device tables of the media library belong to a higher layer: not needed here.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    ASSERT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", String()));
    {
      TkvSQLDB L(Data + u"PresentationLayouts.db", false, String());
      L.ExecSQL(
          u"CREATE TABLE presentation (rowid integer PRIMARY KEY NOT NULL, presentation_type int8, presentation_uid "
          u"text, presentation_rev_uid text, thumbnail_desired_rev integer)");
      L.ExecSQL(
          u"CREATE TABLE slide (rowid integer PRIMARY KEY NOT NULL, presentation_id integer, slide_uid text, "
          u"thumbnail_desired_rev integer)");
      L.ExecSQL(u"INSERT INTO presentation VALUES (7, 8, 'P1', 'R1', 11)");
      L.ExecSQL(u"INSERT INTO presentation VALUES (8, 8, 'P2', 'R9', 12)");
      L.ExecSQL(u"INSERT INTO slide VALUES (70, 7, 'S1', 21)");
    }
    {
      std::unique_ptr<TkvSQLDB> Songs = TlmDatabase::OpenFileTypeDB(Data, ptSong);
      TkvSQLDB& S = *Songs;
      AddSong(S, 3, u"SONG", u"A, b,C", {5, 7});
      AddSong(S, 4, u"BARE", u"X", {});
    }
    {
      TkvSQLDB M(Data + u"Media.db", false, String());
      for (int32_t i = 1; i <= 45; ++i)
        M.ExecSQL(
            Format(u"INSERT INTO media (rowid, media_uid, media_type, title, revision) VALUES (%d, 'M%d', 2, "
                   u"'t', 3)",
                   {i, i}));
    }
    B = std::make_unique<TkvSlideThumbnailBuilder>();
    B->Init(*Mgr);
  }
  void TearDown() override {
    TkvSlideThumbnailBuilder::SetCreateScriptHookForTesting(nullptr);
    B.reset();
    Mgr.reset();
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    ::setenv("LUMORASCENE_ROOT", OldRoot.c_str(), 1);
  }

  static void AddSong(TkvSQLDB& S, int64_t ID, const String& UID, const String& SlideUIDs,
                      const std::vector<int64_t>& Revisions) {
    S.ExecSQL(Format(u"INSERT INTO song (rowid, title, song_item_uid) VALUES (%d, 't', %s)", {ID, QuotedStr(UID)}));
    std::unique_ptr<TkvDataSet> W = S.ExecSQLResultTable(u"SELECT * FROM word LIMIT 0");
    W->AddRecord();
    W->FieldByName(u"song_id")->SetAsInt64(ID);
    W->FieldByName(u"slide_uids")->SetAsString(SlideUIDs);
    TkvField* R = W->FieldByName(u"slide_revisions");
    for (int64_t V : Revisions) R->GetInt64List()->Add(V);
    R->SetModified(true);
    S.Insert(*W, u"word", u"rowid");
  }

  // A song-slide request of the song "SONG" (slide "A", revision 5).
  TkvSlideThumbnailInfo* SongSlide(TkvSlideThumbnailBuilderHandle* H, int64_t RowID, int32_t Size) {
    auto* I = new TkvSlideThumbnailInfo();
    I->Handle = H;
    I->PresentationType = ptSong;
    I->PresentationUID = u"SONG";
    I->SlideUID = u"A";
    I->Revision = 5;
    I->Size = Size;
    I->RowID = RowID;
    return I;
  }
  TkvSlideThumbnailInfo* Media(TkvSlideThumbnailBuilderHandle* H, int64_t ID, int32_t Size) {
    return H->CreateThumbnailInfoForFileSelector(ID, Size, 1.0f, ptImage, Format(u"M%d", {ID}), 3);
  }

  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TkvSlideThumbnailBuilder> B;
  String Data;
  std::string OldRoot;
};

TEST_F(ThumbnailBuilder, CacheFilesCarryTheirVersionsAndAFailedCreationLeavesNoFinalFile) {
  const String SlideName = B->ThumbDBFileName();
  const String MediaName = B->MediaThumbDBFileName();
  EXPECT_EQ(ExtractFileName(SlideName), u"slide.thumb.6.db");
  EXPECT_EQ(ExtractFileName(MediaName), u"media.thumb.2.db");
  EXPECT_EQ(S8(SlideName), S8(Mgr->SharedDataOptionsThumbnailPath()) + "slide.thumb.6.db");
  EXPECT_EQ(S8(MediaName), S8(Mgr->ThumbnailPath()) + "media.thumb.2.db");
  B->DeInit();

  // An older version's file beside it is never opened or changed.
  const std::string Old = S8(Mgr->SharedDataOptionsThumbnailPath()) + "slide.thumb.5.db";
  lmrtest::WriteFileBytes(Old, "not a database");

  // The slide script has three statements, the media script two; a creation that fails at
  // any of them leaves neither the final name nor the temporary file behind.
  struct Case {
    const String* File;
    int32_t Statement;
  };
  const Case Cases[] = {{&SlideName, 0}, {&SlideName, 1}, {&SlideName, 2}, {&MediaName, 0}, {&MediaName, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(S8(*C.File) + " statement " + std::to_string(C.Statement));
    DeleteFile(SlideName);
    DeleteFile(MediaName);
    const bool Slide = C.File == &SlideName;
    int32_t Calls = 0;
    TkvSlideThumbnailBuilder::SetCreateScriptHookForTesting([&](int32_t N) {
      // The slide file is made first: the calls tell which file's statement this is.
      const bool InSlide = Calls++ < 3;
      if (InSlide == Slide && N == C.Statement) throw Exception(u"injected");
    });
    EXPECT_THROW(B->Init(*Mgr), Exception);
    EXPECT_FALSE(FileExists(*C.File));
    for (const auto& E : std::filesystem::directory_iterator(S8(ExtractFilePath(*C.File))))
      EXPECT_EQ(E.path().extension(), ".db") << E.path();
    TkvSlideThumbnailBuilder::SetCreateScriptHookForTesting(nullptr);
    B->Init(*Mgr);
    EXPECT_EQ(CountRows(SlideName), 0);
    EXPECT_EQ(CountRows(MediaName), 0);
    B->DeInit();
  }

  // A process killed in the middle of the script leaves no file under the final name.
  DeleteFile(SlideName);
  DeleteFile(MediaName);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TkvSlideThumbnailBuilder::SetCreateScriptHookForTesting([](int32_t N) {
      if (N == 1) ::_exit(3);
    });
    TkvSlideThumbnailBuilder Other;
    try {
      Other.Init(*Mgr);
    } catch (...) {
    }
    ::_exit(0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 3);
  EXPECT_FALSE(FileExists(SlideName));
  B->Init(*Mgr);
  EXPECT_EQ(CountRows(SlideName), 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(Old), "not a database");
}

TEST_F(ThumbnailBuilder, CacheKeysFollowTheLibraries) {
  struct Case {
    const char* Name;
    TkvPresentationType Kind;
    TkvSlideThumbnailType ThumbType;
    const char16_t* UID;
    const char16_t* RevUID;
    const char16_t* Slide;
    int64_t Revision;
    bool Check;
    TkvSlideThumbnailType WantType;
    int64_t WantID;
  };
  const Case Cases[] = {
      {"song slide, case ignored", ptSong, sttSong, u"SONG", u"", u"a", 5, true, sttSong, 3},
      {"blank kept in the uid", ptSong, sttSong, u"SONG", u"", u"b", 7, true, sttSong, 0},
      {"blank piece", ptSong, sttSong, u"SONG", u"", u" b", 7, true, sttSong, 3},
      {"stale song slide", ptSong, sttSong, u"SONG", u"", u" b", 5, true, sttSong, 0},
      {"beyond the list: last entry", ptSong, sttSong, u"SONG", u"", u"C", 7, true, sttSong, 3},
      {"empty revision list gives 1", ptSong, sttSong, u"BARE", u"", u"X", 1, true, sttSong, 4},
      {"slide no longer in the song", ptSong, sttSong, u"SONG", u"", u"Z", 5, true, sttSong, 0},
      {"unchecked song slide", ptSong, sttSong, u"SONG", u"", u"Z", 99, false, sttSong, 3},
      {"song itself", ptSong, sttSong, u"SONG", u"", u"", 99, true, sttSong, 3},
      {"unknown song", ptSong, sttSong, u"NONE", u"", u"", 0, false, sttSong, 0},
      {"media", ptImage, sttMedia, u"M5", u"", u"", 3, true, sttMedia, 5},
      {"stale media", ptImage, sttMedia, u"M5", u"", u"", 4, true, sttMedia, 0},
      {"unchecked media", ptImage, sttMedia, u"M5", u"", u"", 4, false, sttMedia, 5},
      {"presentation by uid and rev uid", ptPresentation, sttPresentation, u"P1", u"R1", u"", 11, true, sttPresentation,
       7},
      {"another rev uid", ptPresentation, sttPresentation, u"P1", u"R2", u"", 11, false, sttPresentation, 0},
      {"presentation by uid", ptVideo, sttPresentation, u"P2", u"", u"", 12, true, sttPresentation, 8},
      {"stale presentation", ptVideo, sttPresentation, u"P2", u"", u"", 13, true, sttPresentation, 0},
      {"slide", ptPresentation, sttPresentation, u"P1", u"R1", u"S1", 21, true, sttSlide, 70},
      {"stale slide", ptPresentation, sttPresentation, u"P1", u"R1", u"S1", 11, true, sttSlide, 0},
      {"missing slide", ptPresentation, sttPresentation, u"P1", u"R1", u"S9", 0, false, sttSlide, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideThumbnailInfo I;
    I.PresentationType = C.Kind;
    I.ThumbItemType = C.ThumbType;
    I.PresentationUID = C.UID;
    I.PresentationRevUID = C.RevUID;
    I.SlideUID = C.Slide;
    I.Revision = C.Revision;
    TkvSlideThumbnailType T = sttPresentation;
    int64_t ID = -1;
    B->ResolveCacheKey(&I, C.Check, T, ID);
    EXPECT_EQ(ID, C.WantID);
    EXPECT_EQ(T, C.WantType);
  }
  EXPECT_TRUE(TkvSlideThumbnailBuilder::CompatibleItemTypes(sttSong, sttPresentation));
  EXPECT_FALSE(TkvSlideThumbnailBuilder::CompatibleItemTypes(sttMedia, sttSlide));
  EXPECT_EQ(TkvSlideThumbnailBuilder::GetThumbnailHeight(1.0f), 384);
  EXPECT_EQ(TkvSlideThumbnailBuilder::GetThumbnailHeight(0.5f), 192);
  EXPECT_EQ(TkvSlideThumbnailBuilder::GetThumbnailHeight(1.0f / 256.0f), 2);   // 1.5: to even
  EXPECT_EQ(TkvSlideThumbnailBuilder::GetThumbnailHeight(7.0f / 256.0f), 10);  // 10.5: to even
}

// A list whose thread builds every request in one colour per height. Its blocker request
// holds the thread in its build until the list is destroyed, so that the pictures built
// before it stay in memory (the end of a pass writes them out and drops them).
constexpr int64_t kBlockerRow = 999999;
constexpr int64_t kStarterRow = 999998;
struct TBuildingList {
  TkvSlideThumbnailBuilderHandle* H = nullptr;
  std::atomic<int32_t> Builds{0};
  std::atomic<int32_t> QuickAdds{0};
  TGate Start, Hold;
  explicit TBuildingList(TkvSlideThumbnailBuilder& B) {
    H = B.CreateHandle();
    H->SetOnThreadBuildImage([this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
      if (I->RowID == kStarterRow) {
        Start.Wait();
      } else if (I->RowID == kBlockerRow) {
        Hold.Wait();
      } else {
        ++Builds;
      }
      Paint(I, ColourOfSize(I->Size));
    });
    H->SetOnThreadQuickAddImage([this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo*) { ++QuickAdds; });
  }
  // Holds the thread in a first picture, so that what is asked for next is built in one pass
  // after Block lets it go (a pass that found nothing more to build would end and write what
  // it had).
  void HoldStart() { Queue(kStarterRow, u"starter", Start); }
  // Queues the blocker, lets a held start go and waits until the thread is held in the blocker.
  void Block() { Queue(kBlockerRow, u"blocker", Hold); }
  ~TBuildingList() {
    Start.Release();
    Hold.Release();
    delete H;
  }

 private:
  void Queue(int64_t Row, const char16_t* UID, TGate& Gate) {
    TkvSlideThumbnailInfo I;
    I.Handle = H;
    I.PresentationUID = UID;
    I.RowID = Row;
    I.Size = 1;
    H->BuildThumbnail(&I);
    if (&Gate == &Hold) Start.Release();
    ASSERT_TRUE(WaitUntil([&] { return Gate.Waiting.load() == 1; }));
  }
};

// Pictures read back from a cache file went through JPEG: each channel within a tolerance.
::testing::AssertionResult Near(uint32_t Got, uint32_t Want) {
  for (int Shift : {0, 8, 16, 24})
    if (std::abs(static_cast<int>((Got >> Shift) & 0xFF) - static_cast<int>((Want >> Shift) & 0xFF)) > 8)
      return ::testing::AssertionFailure() << std::hex << Got << " is not near " << Want;
  return ::testing::AssertionSuccess();
}

TEST_F(ThumbnailBuilder, PicturesAreWrittenAndFoundAtTheNearestHeight) {
  B->SetGlobalRevUID(u"G1");
  {
    TBuildingList L(*B);
    L.HoldStart();
    for (int32_t Size : {96, 128}) {
      std::unique_ptr<TkvSlideThumbnailInfo> S(SongSlide(L.H, Size, Size));
      L.H->BuildThumbnail(S.get());
      std::unique_ptr<TkvSlideThumbnailInfo> M(Media(L.H, 5, Size));
      M->RowID = 1000 + Size;
      L.H->BuildThumbnail(M.get());
    }
    // A song slide that left the song is built and shown, never written.
    std::unique_ptr<TkvSlideThumbnailInfo> Gone(SongSlide(L.H, 77, 96));
    Gone->SlideUID = u"Z";
    L.H->BuildThumbnail(Gone.get());
    L.Block();
    auto Img = TkvBitmap::CreateBitmap(btGUI);
    EXPECT_TRUE(L.H->GetThumbnail(Gone.get(), Img.get(), false));  // from memory
    EXPECT_EQ(CountRows(B->ThumbDBFileName()), 0);
    L.Hold.Release();
    ASSERT_TRUE(
        WaitUntil([&] { return CountRows(B->MediaThumbDBFileName()) == 2 && CountRows(B->ThumbDBFileName()) == 2; }));
  }
  EXPECT_EQ(CountRows(B->ThumbDBFileName(), u"item_type=2 AND item_id=3 AND slide_uid='A'"), 2);
  EXPECT_EQ(CountRows(B->ThumbDBFileName(), u"slide_uid='Z'"), 0);

  TBuildingList L(*B);
  struct Case {
    bool Song;
    int32_t Asked;
    bool Valid;
    int32_t Got;
  };
  const Case Cases[] = {{true, 96, true, 96},
                        {true, 100, false, 96},
                        {true, 120, false, 128},
                        {false, 128, true, 128},
                        {false, 90, false, 96}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Asked) + (C.Song ? " song" : " media"));
    std::unique_ptr<TkvSlideThumbnailInfo> I(C.Song ? SongSlide(L.H, 1, C.Asked) : Media(L.H, 5, C.Asked));
    auto Img = TkvBitmap::CreateBitmap(btGUI);
    EXPECT_EQ(L.H->GetThumbnail(I.get(), Img.get(), false), C.Valid);
    ASSERT_EQ(Img->Height(), C.Got);
    EXPECT_TRUE(Near(PixelAt(*Img, 2, 2), ColourOfSize(C.Got)));
    // A conditional load only answers.
    auto Empty = TkvBitmap::CreateBitmap(btGUI);
    EXPECT_EQ(L.H->GetThumbnail(I.get(), Empty.get(), true), C.Valid);
    EXPECT_TRUE(Empty->IsEmpty());
  }

  // A new global revision uid makes slide-cache pictures stale, not media-cache ones.
  B->SetGlobalRevUID(u"G2");
  std::unique_ptr<TkvSlideThumbnailInfo> S(SongSlide(L.H, 1, 96));
  std::unique_ptr<TkvSlideThumbnailInfo> M(Media(L.H, 5, 96));
  auto Img = TkvBitmap::CreateBitmap(btGUI);
  EXPECT_FALSE(L.H->GetThumbnail(S.get(), Img.get(), false));
  EXPECT_EQ(Img->Height(), 96);  // the stale picture to show meanwhile
  EXPECT_TRUE(L.H->GetThumbnail(M.get(), Img.get(), false));
  {
    TkvSQLDB DB(B->ThumbDBFileName(), true, String());
    EXPECT_EQ(DB.ExecSQLResultString(u"SELECT last_global_rev_uid FROM info"), u"G2");
  }
  // Setting the same value again writes nothing (the file's change counter stays).
  const std::string Before = lmrtest::ReadFileBytes(S8(B->ThumbDBFileName())).substr(24, 4);
  B->SetGlobalRevUID(u"G2");
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(B->ThumbDBFileName())).substr(24, 4), Before);
  B->SetGlobalRevUID(u"G3");
  EXPECT_NE(lmrtest::ReadFileBytes(S8(B->ThumbDBFileName())).substr(24, 4), Before);
}

TEST_F(ThumbnailBuilder, DamagedCachedPicturesCountAsNotFound) {
  // A valid row whose picture is cut short or changed byte by byte: the lookup never
  // answers true with an empty image, and a picture that does not decode leaves it empty.
  {
    TkvSQLDB DB(B->MediaThumbDBFileName(), false, String());
    DB.ExecSQL(
        u"INSERT INTO thumbnails (rowid, item_id, item_revision, thumbnail_size, valid) VALUES (1, 5, 3, 24, 1)");
  }
  std::vector<std::string> Encoded;
  for (const char16_t* Ext : {u".jpg", u".png"}) {
    TkvBitmap Pic(32, 24);
    Pic.Clear(0xFF3366CCu);
    TMemoryStream S;
    Pic.SaveToStream(S, Ext);
    Encoded.emplace_back(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
  }
  TBuildingList L(*B);
  std::unique_ptr<TkvSlideThumbnailInfo> I(Media(L.H, 5, 24));
  TkvSQLDB DB(B->MediaThumbDBFileName(), false, String());
  auto Store = [&](const std::string& Bytes) {
    TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    DB.UpdateBlob(u"UPDATE thumbnails SET thumbnail=? WHERE rowid=1", S);
  };
  int32_t Decoded = 0;
  for (const std::string& Whole : Encoded) {
    Store(Whole);
    auto Img = TkvBitmap::CreateBitmap(btGUI);
    ASSERT_TRUE(L.H->GetThumbnail(I.get(), Img.get(), false));
    ASSERT_EQ(Img->Width(), 32);
    std::vector<std::string> Damaged;
    for (size_t Len = 0; Len < Whole.size(); Len += 1 + Whole.size() / 40) Damaged.push_back(Whole.substr(0, Len));
    for (size_t At = 0; At < Whole.size(); At += 1 + Whole.size() / 60) {
      std::string M = Whole;
      M[At] = static_cast<char>(M[At] ^ 0x5A);
      Damaged.push_back(M);
    }
    for (const std::string& D : Damaged) {
      Store(D);
      auto Out = TkvBitmap::CreateBitmap(btGUI);
      const bool Found = L.H->GetThumbnail(I.get(), Out.get(), false);
      EXPECT_EQ(Found, !Out->IsEmpty()) << D.size();
      if (D.empty()) {
        EXPECT_FALSE(Found);
      }
      Decoded += Found;
    }
  }
  SUCCEED() << Decoded << " damaged pictures still decoded";
}

TEST_F(ThumbnailBuilder, MemoryPicturesGoStaleWithTheGlobalRevision) {
  B->SetGlobalRevUID(u"G1");
  TBuildingList L(*B);
  L.HoldStart();  // the pass runs on until the blocker, keeping the picture in memory
  std::unique_ptr<TkvSlideThumbnailInfo> I(SongSlide(L.H, 1, 64));
  I->SlideUID = u"Z";  // never written: only memory answers
  L.H->BuildThumbnail(I.get());
  L.Block();
  auto Img = TkvBitmap::CreateBitmap(btGUI);
  EXPECT_TRUE(L.H->GetThumbnail(I.get(), Img.get(), false));
  B->SetGlobalRevUID(u"G2");
  EXPECT_FALSE(L.H->GetThumbnail(I.get(), Img.get(), false));
  EXPECT_EQ(Img->Height(), 64);  // the stale picture to show meanwhile
  EXPECT_EQ(L.Builds.load(), 1);
}

TEST_F(ThumbnailBuilder, FortyPendingPicturesTriggerAFlushOfAll) {
  TGate At1, At40, At41;
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  std::atomic<int32_t> Builds{0};
  H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
    const int32_t N = ++Builds;
    // The first build waits until all are asked for: a pass that found its queue empty while
    // this thread was still asking would end and write what it had built.
    if (N == 1) At1.Wait();
    if (N == 40) At40.Wait();
    if (N == 41) At41.Wait();
    Paint(I, 0xFF336699u);
  });
  for (int32_t i = 1; i <= 41; ++i) {
    std::unique_ptr<TkvSlideThumbnailInfo> M(Media(H, i, 32));
    H->BuildThumbnail(M.get());
  }
  ASSERT_TRUE(WaitUntil([&] { return At1.Waiting.load() == 1; }));
  At1.Release();
  ASSERT_TRUE(WaitUntil([&] { return At40.Waiting.load() == 1; }));
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName()), 0);  // 39 pending stay in memory
  At40.Release();
  ASSERT_TRUE(WaitUntil([&] { return At41.Waiting.load() == 1; }));
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName()), 40);
  At41.Release();
  // The end of the pass writes what is left.
  EXPECT_TRUE(WaitUntil([&] { return CountRows(B->MediaThumbDBFileName()) == 41; }));
  delete H;
}

TEST_F(ThumbnailBuilder, AFlushWritesEachPictureIntoItsOwnRowWhetherItReplacesOneOrNot) {
  // Rows replaced and rows added in one flush, in both caches, the replaced ones between
  // the added ones: every row ends with its own item, size, revision and picture.
  B->SetGlobalRevUID(u"G1");
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  struct Pic {
    bool Song;
    int64_t ID;  // the media item; songs: the song "SONG", slide "A"
    int32_t Size;
    TAlphaColor Colour;
  };
  auto Flush = [&](const std::vector<Pic>& Pics) {
    int64_t Row = 1;
    for (const Pic& P : Pics) {
      std::unique_ptr<TkvSlideThumbnailInfo> I(P.Song ? SongSlide(H, Row, P.Size) : Media(H, P.ID, P.Size));
      I->RowID = Row++;
      Paint(I.get(), P.Colour);
      H->AddNewCachedThumbnailLow(I.get());
    }
    B->FlushAll();
  };
  Flush({{false, 2, 32, 0xFF102030u}, {true, 0, 96, 0xFF102030u}});
  const int64_t MediaRow =
      TkvSQLDB(B->MediaThumbDBFileName(), true, String()).ExecSQLResultInt(u"SELECT rowid FROM thumbnails");
  const std::vector<Pic> Second = {{false, 1, 32, 0xFF2060A0u}, {true, 0, 96, 0xFFA06020u},
                                   {false, 2, 32, 0xFF20A060u}, {true, 0, 128, 0xFF60A020u},
                                   {false, 3, 32, 0xFFA02060u}, {false, 3, 48, 0xFF6020A0u}};
  Flush(Second);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName()), 4);
  EXPECT_EQ(CountRows(B->ThumbDBFileName()), 2);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName(), Format(u"rowid=%d AND item_id=2", {MediaRow})), 1);
  for (const Pic& P : Second) {
    SCOPED_TRACE(std::to_string(P.ID) + " at " + std::to_string(P.Size));
    const String File = P.Song ? B->ThumbDBFileName() : B->MediaThumbDBFileName();
    const String Where =
        P.Song ? Format(
                     u"item_type=2 AND item_id=3 AND slide_uid='A' AND item_revision=5 AND "
                     u"thumbnail_size=%d AND global_rev_uid='G1'",
                     {P.Size})
               : Format(u"item_id=%d AND item_revision=3 AND thumbnail_size=%d AND valid=1", {P.ID, P.Size});
    ASSERT_EQ(CountRows(File, Where), 1);
    TkvSQLDB DB(File, true, String());
    std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(u"SELECT thumbnail FROM thumbnails WHERE " + Where);
    T->First();
    TkvBitmap* Got = T->FieldByName(u"thumbnail")->GetBitmap();
    ASSERT_EQ(Got->Height(), P.Size);
    EXPECT_TRUE(Near(PixelAt(*Got, 2, 2), P.Colour));
  }
  delete H;
}

TEST_F(ThumbnailBuilder, AFlushOfMoreMediaPicturesThanOneLookUpTakesWritesTheRowOfEachItemAndSize) {
  // 1,300 media pictures in one flush: more items than one IN list binds and more writes than
  // one commit holds. Rows there before are replaced in place; a picture asked twice for one
  // item and size (the second after a commit) leaves one row with the later picture; a stale
  // revision, an item the library does not have and a song's slide beside them are kept out or
  // go to their own cache; a uid with a quote is found.
  constexpr int32_t Items = 1200;
  {
    TkvSQLDB M(Data + u"Media.db", false, String());
    M.BeginTransaction();
    for (int32_t i = 46; i <= Items; ++i)
      M.ExecSQL(Format(u"INSERT INTO media (rowid, media_uid, media_type, title, revision) VALUES (%d, 'M%d', 2, "
                       u"'t', 3)",
                       {i, i}));
    M.ExecSQL(u"INSERT INTO media (rowid, media_uid, media_type, title, revision) VALUES (5000, 'M''q', 2, 't', 3)");
    M.Commit();
  }
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  int64_t Row = 1;
  auto Add = [&](TkvSlideThumbnailInfo* Raw, TAlphaColor Colour) {
    std::unique_ptr<TkvSlideThumbnailInfo> I(Raw);
    I->RowID = Row++;
    Paint(I.get(), Colour);
    H->AddNewCachedThumbnailLow(I.get());
  };
  // The rows before: items 1 and 700 at 16, and 2 at 24, in an earlier flush.
  Add(Media(H, 1, 16), 0xFF101010u);
  Add(Media(H, 700, 16), 0xFF101010u);
  Add(Media(H, 2, 24), 0xFF101010u);
  B->FlushAll();
  auto RowIDOf = [&](int64_t ID, int32_t Size) {
    return TkvSQLDB(B->MediaThumbDBFileName(), true, String())
        .ExecSQLResultInt(Format(u"SELECT rowid FROM thumbnails WHERE item_id=%d AND thumbnail_size=%d", {ID, Size}));
  };
  const int64_t Row1 = RowIDOf(1, 16), Row700 = RowIDOf(700, 16);
  ASSERT_NE(Row1, 0);

  const TAlphaColor First = 0xFF2060A0u, Later = 0xFFA06020u;
  for (int32_t i = 1; i <= Items; ++i) {
    Add(Media(H, i, 16), First);
    if (i == 1105) Add(Media(H, 1102, 16), Later);  // a row this flush added three pictures ago
  }
  Add(Media(H, 1000, 16), Later);  // a row this flush added some commits ago
  Add(Media(H, 1, 16), Later);      // a row from before, after more writes than one commit holds
  Add(Media(H, 700, 24), Later);  // a size item 700 had no row of
  TkvSlideThumbnailInfo* Stale = Media(H, 3, 32);
  Stale->Revision = 4;
  Add(Stale, Later);
  TkvSlideThumbnailInfo* Unknown = Media(H, 9999, 16);
  Add(Unknown, Later);
  Add(H->CreateThumbnailInfoForFileSelector(5000, 16, 1.0f, ptImage, u"M'q", 3), Later);
  Add(SongSlide(H, 0, 96), Later);
  B->FlushAll();

  const String File = B->MediaThumbDBFileName();
  EXPECT_EQ(CountRows(File), Items + 1 /* 2 at 24 */ + 1 /* 700 at 24 */ + 1 /* M'q */);
  EXPECT_EQ(CountRows(File, u"thumbnail_size=16 AND item_revision=3 AND valid=1"), Items + 1);
  EXPECT_EQ(CountRows(File, u"item_id=3 AND thumbnail_size=32"), 0);
  EXPECT_EQ(CountRows(File, u"item_id=9999"), 0);
  EXPECT_EQ(CountRows(File, u"item_id=5000 AND thumbnail_size=16"), 1);
  EXPECT_EQ(CountRows(B->ThumbDBFileName(), u"item_id=3 AND slide_uid='A'"), 1);
  EXPECT_EQ(RowIDOf(1, 16), Row1);
  EXPECT_EQ(RowIDOf(700, 16), Row700);
  TkvSQLDB DB(File, true, String());
  for (const auto& [ID, Size, Colour] : {std::tuple<int64_t, int32_t, TAlphaColor>{1, 16, Later},
                                         {700, 16, First},
                                         {700, 24, Later},
                                         {2, 24, 0xFF101010u},
                                         {1102, 16, Later},
                                         {1000, 16, Later},
                                         {Items, 16, First},
                                         {999, 16, First},
                                         {5000, 16, Later}}) {
    SCOPED_TRACE(std::to_string(ID) + " at " + std::to_string(Size));
    std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(
        Format(u"SELECT thumbnail FROM thumbnails WHERE item_id=%d AND thumbnail_size=%d", {ID, Size}));
    ASSERT_EQ(T->RecordCount(), 1);
    T->First();
    TkvBitmap* Got = T->FieldByName(u"thumbnail")->GetBitmap();
    ASSERT_EQ(Got->Height(), Size);
    EXPECT_TRUE(Near(PixelAt(*Got, 2, 2), Colour));
  }
  // Value for value and byte for byte the row a record's insert writes for the same picture.
  {
    TkvSQLDB W(File, false, String());
    std::unique_ptr<TkvDataSet> T = W.ExecSQLResultTable(u"SELECT * FROM thumbnails LIMIT 0");
    T->AddRecord();
    T->FieldByName(u"item_id")->SetAsInt64(-999);
    T->FieldByName(u"item_revision")->SetAsInt64(3);
    T->FieldByName(u"thumbnail_size")->SetAsInt64(16);
    std::unique_ptr<TkvSlideThumbnailInfo> Same(Media(H, 999, 16));
    Paint(Same.get(), First);
    T->FieldByName(u"thumbnail")->GetBitmap()->Assign(Same->Image());
    T->FieldByName(u"thumbnail")->SetModified(true);
    T->FieldByName(u"valid")->SetAsBoolean(true);
    W.Insert(*T, u"thumbnails", u"rowid");
  }
  const String Shape =
      u"SELECT typeof(item_id)||typeof(item_revision)||typeof(thumbnail_size)||typeof(valid)||valid||'/'||"
      u"item_revision||'/'||thumbnail_size||'/'||hex(thumbnail) FROM thumbnails WHERE item_id=";
  EXPECT_EQ(DB.ExecSQLResultString(Shape + u"999"), DB.ExecSQLResultString(Shape + u"-999"));
  delete H;
}

TEST_F(ThumbnailBuilder, DeletionsDropRowsAndPicturesOfTheirKindOnly) {
  {
    TkvSQLDB DB(B->ThumbDBFileName(), false, String());
    for (int32_t Type : {0, 1, 2})
      for (int32_t Size : {64, 96})
        DB.ExecSQL(
            Format(u"INSERT INTO thumbnails (item_type, item_id, slide_uid, thumbnail_size) VALUES (%d, 3, "
                   u"'A', %d)",
                   {Type, Size}));
    TkvSQLDB MDB(B->MediaThumbDBFileName(), false, String());
    for (int32_t ID : {5, 6})
      for (int32_t Size : {64, 96, 128})
        MDB.ExecSQL(Format(u"INSERT INTO thumbnails (item_id, thumbnail_size) VALUES (%d, %d)", {ID, Size}));
  }
  TBuildingList L(*B);
  std::unique_ptr<TkvSlideThumbnailInfo> M(Media(L.H, 6, 20));
  L.H->BuildThumbnail(M.get());
  L.Block();
  ASSERT_TRUE(L.H->GetThumbnail(M.get(), nullptr, false));

  B->DeleteThumbnail(sttSong, 3);
  EXPECT_EQ(CountRows(B->ThumbDBFileName(), u"item_type=2"), 0);
  EXPECT_EQ(CountRows(B->ThumbDBFileName()), 4);
  TkvInt64List Ids;
  Ids.Add(6);
  Ids.Add(9);
  B->DeleteThumbnails(sttMedia, Ids);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName(), u"item_id=6"), 0);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName()), 3);
  EXPECT_FALSE(L.H->GetThumbnail(M.get(), nullptr, false));  // the picture in memory went too
  EXPECT_EQ(Ids.Count(), 2);                                 // the caller keeps its list
}

TEST_F(ThumbnailBuilder, DeletionsWaitForTheLockHolderOrTheCallerWhenTheQueueIsFull) {
  {
    TkvSQLDB MDB(B->MediaThumbDBFileName(), false, String());
    for (int32_t ID = 1; ID <= 1001; ++ID)
      MDB.ExecSQL(Format(u"INSERT INTO thumbnails (item_id, thumbnail_size) VALUES (%d, 32)", {ID}));
  }
  TGate Holding;
  std::atomic<pid_t> HolderTid{0};
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* I) {
    Sender->Lock();
    HolderTid = ::gettid();
    Holding.Wait();
    Sender->UnLock();
    Paint(I, 0xFF000000u);
  });
  std::unique_ptr<TkvSlideThumbnailInfo> Req(Media(H, 40, 16));
  Req->PresentationUID = u"not in the library";
  H->BuildThumbnail(Req.get());
  ASSERT_TRUE(WaitUntil([&] { return Holding.Waiting.load() == 1; }));

  // With the lock held on the thumbnail thread, deletions return at once and wait in the queue.
  for (int32_t ID = 1; ID <= 1000; ++ID) B->DeleteThumbnail(sttMedia, ID);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName()), 1001);
  // The queue is full: the next caller waits for the lock, then carries everything out.
  std::atomic<bool> Returned{false};
  std::atomic<pid_t> CallerTid{0};
  std::thread Caller([&] {
    CallerTid = ::gettid();
    B->DeleteThumbnail(sttMedia, 1001);
    Returned = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return CallerTid.load() != 0; }));
  EXPECT_TRUE(lmrtest::WaitUntilBlocked(CallerTid.load(), [&] { return Returned.load(); }));
  EXPECT_FALSE(Returned.load());
  Holding.Release();
  Caller.join();
  // The holder's unlock carries out the queued thousand, the caller its own.
  EXPECT_TRUE(WaitUntil([&] { return CountRows(B->MediaThumbDBFileName()) == 0; }));
  delete H;
}

TEST_F(ThumbnailBuilder, APictureFinishedWhileTheListAsksAgainAndHoldsTheLockIsBuiltOnceAndKept) {
  TGate Hold;
  std::atomic<pid_t> Tid{0};
  std::atomic<int32_t> Builds{0}, Painted{0};
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
    ++Builds;
    Tid = ::gettid();
    Hold.Wait();
    Paint(I, 0xFF336699u);
    ++Painted;
  });
  std::unique_ptr<TkvSlideThumbnailInfo> I(Media(H, 5, 40));
  H->BuildThumbnail(I.get());
  ASSERT_TRUE(WaitUntil([&] { return Hold.Waiting.load() == 1; }));
  // Asking again while the build runs joins the waiting request.
  EXPECT_FALSE(H->GetThumbnail(I.get(), nullptr, false));
  H->BuildThumbnail(I.get());
  // The build finishes while the list holds the lock: the thread waits for it, it does not
  // drop the picture.
  H->Lock();
  Hold.Release();
  ASSERT_TRUE(WaitUntil([&] { return Painted.load() == 1; }));
  EXPECT_TRUE(lmrtest::WaitUntilBlocked(Tid.load(), [] { return false; }));
  EXPECT_FALSE(H->GetThumbnail(I.get(), nullptr, false));
  H->UnLock();
  EXPECT_TRUE(WaitUntil([&] { return H->GetThumbnail(I.get(), nullptr, false); }));
  B->FlushAll();
  EXPECT_EQ(Builds.load(), 1);
  EXPECT_EQ(CountRows(B->MediaThumbDBFileName(), u"item_id=5 AND thumbnail_size=40"), 1);
  delete H;
}

TEST_F(ThumbnailBuilder, HandleThreadsRunIdleUnderTheirName) {
  TBuildingList L(*B);
  std::atomic<pid_t> Tid{0};
  std::atomic<int> Policy{-1};
  std::atomic<int32_t> OwnReset{-1};
  L.H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* I) {
    Tid = ::gettid();
    Policy = sched_getscheduler(0);
    OwnReset = Sender->ResetIfNeeded(false) ? 1 : 0;
    Paint(I, 0xFF000000u);
  });
  std::unique_ptr<TkvSlideThumbnailInfo> I(SongSlide(L.H, 1, 8));
  L.H->BuildThumbnail(I.get());
  ASSERT_TRUE(PumpUntil([&] { return OwnReset.load() >= 0; }));
  EXPECT_EQ(Policy.load(), SCHED_IDLE);
  std::ifstream Comm("/proc/self/task/" + std::to_string(Tid.load()) + "/comm");
  std::string Name;
  std::getline(Comm, Name);
  EXPECT_EQ(Name, "SlideThumbBuild");  // the kernel keeps 15 characters of "SlideThumbBuilder"
  EXPECT_EQ(OwnReset.load(), 0);
  // From another thread the reset happens.
  EXPECT_TRUE(L.H->ResetIfNeeded(false));
}

TEST_F(ThumbnailBuilder, APictureBuiltForOneListServesTheOthers) {
  TGate Building;
  TBuildingList A(*B), C(*B);
  A.H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
    ++A.Builds;
    Building.Wait();
    Paint(I, 0xFF00FF00u);
  });
  std::unique_ptr<TkvSlideThumbnailInfo> Ia(SongSlide(A.H, 1, 50));
  A.H->BuildThumbnail(Ia.get());
  ASSERT_TRUE(WaitUntil([&] { return Building.Waiting.load() == 1; }));
  // The second list waits for the same song slide at the same height under its own row.
  std::unique_ptr<TkvSlideThumbnailInfo> Ic(SongSlide(C.H, 9, 50));
  C.H->BuildThumbnail(Ic.get());
  Building.Release();
  auto Img = TkvBitmap::CreateBitmap(btGUI);
  ASSERT_TRUE(PumpUntil([&] { return C.QuickAdds.load() == 1; }));
  EXPECT_EQ(C.Builds.load(), 0);
  EXPECT_EQ(A.Builds.load(), 1);
  EXPECT_TRUE(C.H->GetThumbnail(Ic.get(), Img.get(), false));
  EXPECT_TRUE(Near(PixelAt(*Img, 1, 1), 0xFF00FF00u));
}

TEST_F(ThumbnailBuilder, OtherListsPicturesAnswerAtTheNearestHeight) {
  TBuildingList C(*B), D(*B);
  C.HoldStart();  // the pass runs on until the blocker, keeping the pictures in memory
  std::unique_ptr<TkvSlideThumbnailInfo> I96(SongSlide(C.H, 3, 96));
  std::unique_ptr<TkvSlideThumbnailInfo> I128(SongSlide(C.H, 1, 128));
  std::unique_ptr<TkvSlideThumbnailInfo> I140(SongSlide(C.H, 2, 140));
  I96->SlideUID = I128->SlideUID = I140->SlideUID = u"Z";  // memory only
  C.H->BuildThumbnail(I96.get());
  C.H->BuildThumbnail(I128.get());
  C.H->BuildThumbnail(I140.get());
  C.Block();
  ASSERT_TRUE(C.H->GetThumbnail(I96.get(), nullptr, false));
  ASSERT_TRUE(C.H->GetThumbnail(I128.get(), nullptr, false));
  struct Case {
    int32_t Asked;
    int32_t Got;
  };
  for (const Case& K : {Case{100, 128}, Case{128, 128}, Case{200, 140}, Case{50, 96}}) {
    SCOPED_TRACE(K.Asked);
    std::unique_ptr<TkvSlideThumbnailInfo> Q(SongSlide(D.H, 5, K.Asked));
    Q->SlideUID = u"Z";
    auto Pic = TkvBitmap::CreateBitmap(btGUI);
    EXPECT_EQ(D.H->GetThumbnail(Q.get(), Pic.get(), false), K.Asked == K.Got);
    EXPECT_EQ(Pic->Height(), K.Got);
    EXPECT_EQ(PixelAt(*Pic, 0, 0), ColourOfSize(K.Got));
  }
}

TEST_F(ThumbnailBuilder, ChangesAreCoalescedIntoOneNotification) {
  TBuildingList L(*B);
  int32_t Changes = 0;
  std::set<int64_t> Rows;
  L.H->SetOnChange([&](TkvSlideThumbnailBuilderHandle*) { ++Changes; });
  L.H->SetOnNewImages([&](TkvSlideThumbnailBuilderHandle*, TkvInt64List& List) {
    for (int32_t i = 0; i < List.Count(); ++i) Rows.insert(static_cast<int64_t>(List.Items()[i]));
  });
  for (int64_t Row = 1; Row <= 10; ++Row) {
    std::unique_ptr<TkvSlideThumbnailInfo> I(SongSlide(L.H, Row, 10));
    I->SlideUID = u"Z";
    L.H->BuildThumbnail(I.get());
  }
  L.Block();  // built after the ten, so their notifications are all posted
  EXPECT_EQ(L.QuickAdds.load(), 10);
  EXPECT_EQ(Changes, 0);
  ASSERT_TRUE(PumpUntil([&] { return Changes > 0; }));
  CheckSynchronize(50);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Rows.size(), 10u);
}

TEST_F(ThumbnailBuilder, AFullSaveQueueKeepsNoReference) {
  TGate Busy;
  TkvSlideThumbnailBuilderHandle* H = B->CreateHandle();
  H->SetOnThreadBuildImage([&](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
    Busy.Wait();  // the thread does not take saved pictures meanwhile
    Paint(I, 0xFF000000u);
  });
  std::atomic<int32_t> Saved{0};
  H->SetOnThreadSaveImages([&](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* I) {
    if (I) ++Saved;
  });
  std::unique_ptr<TkvSlideThumbnailInfo> Req(SongSlide(H, 1, 4));
  H->BuildThumbnail(Req.get());
  ASSERT_TRUE(WaitUntil([&] { return Busy.Waiting.load() == 1; }));
  std::vector<TkvSlideThumbnailInfo*> Infos;
  for (int32_t i = 0; i < 1001; ++i) {
    auto* I = new TkvSlideThumbnailInfo();
    I->AddRef();
    H->QueueSaveImage(I);
    Infos.push_back(I);
  }
  for (int32_t i = 0; i < 1000; ++i) EXPECT_EQ(Infos[static_cast<size_t>(i)]->LockCount(), 2) << i;
  EXPECT_EQ(Infos[1000]->LockCount(), 1);
  for (TkvSlideThumbnailInfo* I : Infos) I->Release();
  Busy.Release();
  EXPECT_TRUE(WaitUntil([&] { return Saved.load() >= 1000; }));
  delete H;
}

TEST_F(ThumbnailBuilder, StressFourListsWhileTheMainThreadLooksUpDeletesResetsAndFlushes) {
  B->SetGlobalRevUID(u"G");
  std::vector<std::unique_ptr<TBuildingList>> Lists;
  for (int32_t i = 0; i < 4; ++i) Lists.push_back(std::make_unique<TBuildingList>(*B));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int32_t Round = 0;
  while (std::chrono::steady_clock::now() < Deadline) {
    ++Round;
    for (size_t L = 0; L < Lists.size(); ++L) {
      TkvSlideThumbnailBuilderHandle* H = Lists[L]->H;
      for (int64_t ID = 1; ID <= 8; ++ID) {
        std::unique_ptr<TkvSlideThumbnailInfo> I((ID % 2) ? Media(H, ID, 16 + static_cast<int32_t>(Round % 3))
                                                          : SongSlide(H, ID, 16));
        I->RowID = ID * 10 + static_cast<int64_t>(L);
        auto Img = TkvBitmap::CreateBitmap(btGUI);
        if (!H->GetThumbnail(I.get(), Img.get(), false)) H->BuildThumbnail(I.get());
      }
    }
    CheckSynchronize(1);
    switch (Round % 4) {
      case 0: B->DeleteThumbnail(sttMedia, Round % 8 + 1); break;
      case 1: Lists[static_cast<size_t>(Round) % 4]->H->Reset(Round % 8 == 1); break;
      case 2: B->FlushAll(); break;
      default: B->DeleteThumbnail(sttSong, 3); break;
    }
  }
  Lists.clear();
  SUCCEED() << Round << " rounds";
}

TEST(ThumbnailPresentationOps, ListsFindAndPlacePicturesInTheirPresentations) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  P->SetUID(u"P");
  P->SetRevUID(u"R");
  TkvSlide* S = lmrtest::AddSlide(P, u"S");
  P->SetThumbDesiredRev(4);
  S->SetThumbDesiredRev(9);
  auto Request = [](const char16_t* RevUID, const char16_t* Slide, int64_t Revision, int32_t Size) {
    auto I = std::make_unique<TkvSlideThumbnailInfo>();
    I->PresentationUID = u"P";
    I->PresentationRevUID = RevUID;
    I->SlideUID = Slide;
    I->Revision = Revision;
    I->Size = Size;
    Paint(I.get(), ColourOfSize(Size));
    return I;
  };
  // Placing: only a picture of the wanted revision that the presentation still lacks.
  struct Place {
    const char* Name;
    const char16_t* RevUID;
    const char16_t* Slide;
    int64_t Revision;
    bool Placed;
  };
  const Place Places[] = {
      {"another revision uid", u"X", u"", 4, false},
      {"not the wanted revision", u"R", u"", 3, false},
      {"presentation", u"R", u"", 4, true},
      {"already there", u"R", u"", 4, false},
      {"slide without revision uid", u"", u"S", 9, true},
      {"unknown slide", u"R", u"T", 9, false},
  };
  for (const Place& C : Places) {
    SCOPED_TRACE(C.Name);
    auto I = Request(C.RevUID, C.Slide, C.Revision, 20);
    EXPECT_EQ(TkvSlideThumbnailBuilderHandle::QuickAddImageToPresentation(P, I.get()), C.Placed);
  }
  EXPECT_FALSE(TkvSlideThumbnailBuilderHandle::QuickAddImageToPresentation(nullptr, Request(u"R", u"", 4, 20).get()));
  ASSERT_NE(P->Thumbnail(), nullptr);
  EXPECT_EQ(P->ThumbRev(), 4);
  EXPECT_EQ(S->ThumbRev(), 9);

  // Finding: same item, same revision and exactly the asked height.
  struct Find {
    const char* Name;
    const char16_t* RevUID;
    const char16_t* Slide;
    int64_t Revision;
    int32_t Size;
    bool Media;
    bool Found;
  };
  const Find Finds[] = {
      {"presentation", u"R", u"", 4, 20, false, true}, {"another height", u"R", u"", 4, 24, false, false},
      {"stale", u"R", u"", 5, 20, false, false},       {"another revision uid", u"X", u"", 4, 20, false, false},
      {"slide", u"R", u"S", 9, 20, false, true},       {"media request", u"R", u"", 4, 20, true, false},
  };
  for (const Find& C : Finds) {
    SCOPED_TRACE(C.Name);
    auto I = Request(C.RevUID, C.Slide, C.Revision, C.Size);
    if (C.Media) I->ThumbItemType = sttMedia;
    auto Img = TkvBitmap::CreateBitmap(btGUI);
    EXPECT_EQ(TkvSlideThumbnailBuilderHandle::FindImageInPresentation(P, I.get(), Img.get()), C.Found);
    if (C.Found) {
      EXPECT_EQ(PixelAt(*Img, 0, 0), ColourOfSize(20));
    }
  }
}

TEST(ThumbnailPresentationOps, AShowControllerWithoutTheItemGivesOpaqueBlack) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  P->SetUID(u"P");
  P->SetRevUID(u"R");
  lmrtest::AddSlide(P, u"S");
  struct Case {
    const char* Name;
    const char16_t* UID;
    TkvPresentationType Kind;
    int64_t SlideRowID;
  };
  const Case Cases[] = {{"presentation not held", u"Q", ptPresentation, 0},
                        {"theme not held", u"Q", ptSongTheme, 0},
                        {"slide not held", u"P", ptPresentation, 12345}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideThumbnailInfo I;
    I.PresentationUID = C.UID;
    I.PresentationRevUID = u"R";
    I.PresentationType = C.Kind;
    I.SlideRowID = C.SlideRowID;
    I.Size = 30;
    EXPECT_TRUE(TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(&SC, 1.25f, &I));
    EXPECT_EQ(I.Image()->Width(), 38);  // 37.5 to even
    EXPECT_EQ(I.Image()->Height(), 30);
    EXPECT_EQ(PixelAt(*I.Image(), 37, 29), 0xFF000000u);
  }

  // A held presentation goes live at the thumbnail's size; its current slide is put back
  // and the answer is the controller's flag of its thumbnail paint (not set here).
  lmrtest::AddSlide(P, u"S2");
  P->SetCurrentSlideNumLow(2);
  TkvSlideThumbnailInfo I;
  I.PresentationUID = u"P";
  I.PresentationRevUID = u"R";
  I.PresentationType = ptPresentation;
  I.Size = 30;
  EXPECT_FALSE(TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(&SC, 1.25f, &I));
  EXPECT_EQ(SC.OutputSize(), TRect(0, 0, 38, 30));
  EXPECT_EQ(P->CurrentSlideNum(), 2);
  EXPECT_TRUE(P->WantThumbnail());
}

}  // namespace
