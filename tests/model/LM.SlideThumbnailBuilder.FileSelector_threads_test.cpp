/*
 * Builds file-selector thumbnails from temporary media libraries and checks the resulting pixels,
 * file names and cached rows. The fixture gives each test a fresh profile root, its databases and
 * a builder; a test inserts media rows and makes a handle registered with that builder. Some tests
 * then call ThreadBuildImage on the test thread and read the picture straight away. Others call
 * RequestThumbnailFromUID, which leaves the build to the handle's thread, so they pump until a
 * result shows up. Handles are locals of the test body and so are gone before TearDown destroys
 * the builder.
 */
#include "LM.SlideThumbnailBuilder.FileSelector.h"

#include "KV.Bitmap.h"
#include "KV.HttpGetFile.h"
#include "KV.PosterFrames.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.MediaKindNames.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestHttpServer.h"
#include "TestPixels.h"
#include "TestRoot.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

using lmrtest::PixelAt;
using namespace std::chrono_literals;

namespace {

std::string S8(const String& S) { return UTF16ToUTF8(S); }

// The encoded PNG of a W x H picture of one colour.
std::string PngOf(int32_t W, int32_t H, TAlphaColor Colour) {
  TkvBitmap B(W, H);
  B.Clear(Colour);
  TMemoryStream S;
  B.SaveToStream(S, u".png");
  // The size is passed along because PNG data contains zero bytes, at which a plain C string would
  // end.
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

// Two digits per byte, high half first (0x89 gives "89"), as an SQL X'...' literal needs.
std::string Hex(const std::string& Bytes) {
  static const char* D = "0123456789ABCDEF";
  std::string R;
  // Unsigned, so that bytes from 0x80 up do not become negative indexes into D.
  for (unsigned char C : Bytes) {
    R += D[C >> 4];
    R += D[C & 15];
  }
  return R;
}

// Records the file name of each request the handle's thread builds.
class TRecordingHandle : public TlmSTBFileSelectorHandle {
 public:
  using TlmSTBFileSelectorHandle::TlmSTBFileSelectorHandle;
  // Runs on the handle's thread while the test thread polls BuiltFor, hence the lock. The name is
  // noted before the inherited build starts, so a recorded name does not mean that the picture is
  // finished.
  void ThreadBuildImage(TkvSlideThumbnailInfo* Info) override {
    if (auto* D = dynamic_cast<TkvFileSelectorThumbnailDataEx*>(Info->DataEx.get())) {
      std::lock_guard<std::mutex> L(M);
      Built[Info->RowID] = D->FileName;
    }
    TlmSTBFileSelectorHandle::ThreadBuildImage(Info);
  }
  // Gives an empty string until the row's request reaches the thread; a request with an empty file
  // name looks the same as none.
  String BuiltFor(int64_t RowID) {
    std::lock_guard<std::mutex> L(M);
    auto It = Built.find(RowID);
    return It == Built.end() ? String() : It->second;
  }
  std::mutex M;
  std::map<int64_t, String> Built;
};

// A profile of its own with a media library and an initialised builder.
class FileSelectorHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    // Copied at once, because the setenv that follows may invalidate the pointer getenv returned.
    OldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("fsthumbroot").c_str(), 1);
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    Mgr = std::make_unique<TlmFileMgr>(0);
    ASSERT_EQ(Mgr->LoadDefaultProfile(), plrLoaded);
    Data = Mgr->DataPath();
    ForceDirectories(Data);
    ASSERT_TRUE(TlmDatabase::CreateDB(0, Data + u"Songs.db", String()));
    ASSERT_TRUE(TlmDatabase::CreateDB(2, Data + u"SongWords.db", String()));
    // Must be registered before the media library is created; the empty method adds no statements
    // for the device tables.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    ASSERT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", String()));
    Icons = std::make_unique<TComponent>(nullptr);
    CreateFeedIconCollections(Icons.get());
    B = std::make_unique<TkvSlideThumbnailBuilder>();
    B->Init(*Mgr);
    // Answers yes whatever the machine's network state, so that downloads from the local test
    // server are attempted.
    TkvHttpGetFile::SetConnectedCheck([] { return true; });
  }
  void TearDown() override {
    TkvHttpGetFile::SetConnectedCheck(nullptr);
    // The builder was initialised with *Mgr, so it goes before the manager does.
    B.reset();
    Icons.reset();
    WatchFeedIcons();
    Mgr.reset();
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    ::setenv("LUMORASCENE_ROOT", OldRoot.c_str(), 1);
  }
  // Opens the media library for this one call and closes it on return, so no connection of the
  // test's stays open during a build.
  void Exec(const String& SQL) {
    TkvSQLDB M(Data + u"Media.db", false, String());
    M.ExecSQL(SQL);
  }
  template <class H = TlmSTBFileSelectorHandle>
  std::unique_ptr<H> MakeHandle() {
    auto R = std::make_unique<H>(B.get(), *Mgr);
    B->RegisterHandle(R.get());
    return R;
  }
  // Builds one request on the test thread and gives its picture.
  static std::unique_ptr<TkvBitmap> Build(TlmSTBFileSelectorHandle& H, int64_t RowID, TkvPresentationType Kind,
                                          const String& URL = String()) {
    std::unique_ptr<TkvSlideThumbnailInfo> I(
        H.CreateThumbnailInfoForFileSelector(RowID, 40, 2.0f, Kind, Format(u"U%d", {RowID}), 1));
    // This replaces the request's extra data: the build sees just the given URL and an empty file
    // name.
    auto D = std::make_unique<TkvFileSelectorThumbnailDataEx>();
    D->ThumbnailURL = URL;
    I->DataEx = std::move(D);
    H.ThreadBuildImage(I.get());
    // The request is destroyed on return, so its picture is copied into a bitmap the caller owns.
    std::unique_ptr<TkvBitmap> R = TkvBitmap::CreateBitmap(btGUI);
    R->Assign(I->Image());
    return R;
  }

  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TComponent> Icons;
  std::unique_ptr<TkvSlideThumbnailBuilder> B;
  String Data;
  std::string OldRoot;
};

bool SamePixels(TkvBitmap& A, TkvBitmap& B) {
  // Different sizes end the comparison here, which keeps the loops inside both bitmaps.
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t Y = 0; Y < A.Height(); ++Y)
    for (int32_t X = 0; X < A.Width(); ++X)
      if (PixelAt(A, X, Y) != PixelAt(B, X, Y)) return false;
  return true;
}

// Row 1 has a feed picture, row 2 a feed of type 1 with a NULL picture, and row 3 no feed record,
// which must give the icon of type 0.
TEST_F(FileSelectorHandle, FeedsWithTheirOwnPictureCopyItOthersGetTheirKindsIcon) {
  Exec(
      u"INSERT INTO media (rowid, media_uid, media_type, title) VALUES (1, 'U1', 3, 't'), (2, 'U2', 3, 't'), (3, 'U3', "
      u"3, 't')");
  Exec(Format(u"INSERT INTO media_feed (media_id, feed_type, thumbnail) VALUES (1, 99, X'%s')",
              {UTF8ToUTF16(Hex(PngOf(6, 3, 0xFF2040E0u)))}));
  Exec(u"INSERT INTO media_feed (media_id, feed_type, thumbnail) VALUES (2, 1, NULL)");
  auto H = MakeHandle();

  std::unique_ptr<TkvBitmap> Own = Build(*H, 1, ptFeed);
  ASSERT_EQ(Own->Width(), 6) << "the stored picture is copied as it is";
  ASSERT_EQ(Own->Height(), 3);
  EXPECT_EQ(PixelAt(*Own, 3, 1), 0xFF2040E0u);

  // A mixer row, and a row without feed details (a camera).
  const struct {
    int64_t RowID;
    int32_t Kind;
  } Cases[] = {{2, 1}, {3, 0}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.RowID);
    std::unique_ptr<TkvBitmap> Got = Build(*H, C.RowID, ptFeed);
    // 80 x 40 is the size Build asks for: height 40 at aspect ratio 2.0.
    std::unique_ptr<TkvBitmap> Icon = FeedTypeToBitmap(C.Kind, 80, 40, false);
    ASSERT_FALSE(Icon->IsEmpty());
    EXPECT_TRUE(SamePixels(*Got, *Icon));
    Got->SaveToFile(UTF8ToUTF16(std::string(LMR_TEST_BINARY_DIR) + "/thumb-feed-" + std::to_string(C.Kind) + ".png"));
  }
}

TEST_F(FileSelectorHandle, DownloadedPicturesAndFailedDownloadsGiveBlack) {
  lmrtest::TestHttpServer Server;
  Server.On("/ok", [](const lmrtest::Request&) { return lmrtest::Ok(PngOf(4, 2, 0xFF00C000u)); });
  // Closes the connection without a reply, while "/missing" has no handler at all: two different
  // ways for a download to fail.
  Server.On("/closed", [](const lmrtest::Request&) {
    lmrtest::Reply R;
    R.CloseUnanswered = true;
    return R;
  });
  Exec(u"INSERT INTO media (rowid, media_uid, media_type, title) VALUES (1, 'U1', 2, 't')");
  auto H = MakeHandle();
  const struct {
    const char* Path;
    TAlphaColor Want;
  } Cases[] = {{"/ok", 0xFF00C000u}, {"/missing", 0xFF000000u}, {"/closed", 0xFF000000u}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    std::unique_ptr<TkvBitmap> Got = Build(*H, 1, ptImage, Server.Url(C.Path));
    // Fitted into 80 x 40 keeping the 2:1 shape.
    ASSERT_EQ(Got->Width(), 80);
    ASSERT_EQ(Got->Height(), 40);
    EXPECT_EQ(PixelAt(*Got, 0, 0), C.Want);
    // Opposite corners are checked to show that the colour reaches the edges, without bars around
    // it.
    EXPECT_EQ(PixelAt(*Got, 79, 39), C.Want);
  }
}

// With user 5 set, A uses its source name, B falls back to path and filename because its source
// user is 6, and C does so because its source name is empty.
TEST_F(FileSelectorHandle, TheSourceFileNameAppliesOnlyToItsOwnUser) {
  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("fsmedia"));
  Exec(
      Format(u"INSERT INTO media (rowid, media_uid, media_type, revision, path, filename, source_filename, "
             u"source_userid, title) VALUES (1, 'A', 2, 1, %s, 'a.png', '/elsewhere/own.png', 5, 't'), "
             u"(2, 'B', 2, 1, %s, 'b.png', '/elsewhere/other.png', 6, 't'), (3, 'C', 2, 1, %s, 'c.png', '', 5, 't')",
             {QuotedStr(Dir), QuotedStr(Dir), QuotedStr(Dir)}));
  auto H = MakeHandle<TRecordingHandle>();
  H->SetUserID(5);
  const struct {
    String UID;
    int64_t RowID;
    String Want;
  } Cases[] = {{u"A", 1, u"/elsewhere/own.png"},
               {u"B", 2, IncludeTrailingPathDelimiter(Dir) + u"b.png"},
               {u"C", 3, IncludeTrailingPathDelimiter(Dir) + u"c.png"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(S8(C.UID));
    // Starts at a value no row has, so the check below proves that the request filled it in.
    int64_t Row = -1;
    EXPECT_EQ(H->RequestThumbnailFromUID(C.UID, 40.4f, 1.0f, Row), nullptr);
    EXPECT_EQ(Row, C.RowID);
    // The request returned null and left the build to the handle's thread, so the name is awaited
    // before it is compared.
    ASSERT_TRUE(lmrtest::PumpUntil([&] { return !H->BuiltFor(C.RowID).empty(); }, 20s));
    EXPECT_EQ(S8(H->BuiltFor(C.RowID)), S8(C.Want));
  }
  int64_t Row = 77;
  EXPECT_EQ(H->RequestThumbnailFromUID(u"nobody", 40, 1.0f, Row), nullptr);
  EXPECT_EQ(Row, 77) << "an unknown uid leaves the row id alone";
}

}  // namespace

namespace {

TEST_F(FileSelectorHandle, SideBySideAlphaComesFromTheRightHalfOfThePosterFrame) {
  const String Frames = IncludeTrailingPathDelimiter(UTF8ToUTF16(lmrtest::MakeTempDir("fsframes")));
  // The poster frame path is global to the process, so it is kept here to be put back for later
  // tests.
  const String OldPath = GlobalPosterFrames().PosterFramePath();
  GlobalPosterFrames().SetPosterFramePath(Frames);
  // Colour on the left; the right half's top row is white (opaque), its bottom row black.
  TkvBitmap Frame(8, 2);
  Frame.Clear(0xFFE02020u);
  {
    TBitmapMapping M;
    ASSERT_TRUE(M.Map(Frame, TMapAccess::Write));
    for (int32_t X = 4; X < 8; ++X) {
      const uint32_t White = 0xFFFFFFFFu, Black = 0xFF000000u;
      std::memcpy(M.Data().GetPixelAddr(X, 0), &White, 4);
      std::memcpy(M.Data().GetPixelAddr(X, 1), &Black, 4);
    }
  }
  // Saved under the uid that the media row and the request also carry, which is how the build
  // finds it. The mapping above has ended by now, so the written pixels are in the bitmap.
  GlobalPosterFrames().SavePosterFrame(u"V1", TkvMediaDetailInfo{}, Frame);
  Exec(u"INSERT INTO media (rowid, media_uid, media_type, title) VALUES (1, 'V1', 1, 't')");
  auto H = MakeHandle();
  std::unique_ptr<TkvSlideThumbnailInfo> I(H->CreateThumbnailInfoForFileSelector(1, 40, 2.0f, ptVideo, u"V1", 1));
  auto D = std::make_unique<TkvFileSelectorThumbnailDataEx>();
  // No such file exists, so the picture has to come from the saved poster frame.
  D->FileName = u"/no/such/video.mp4";
  D->AlphaChannelMode = acmSideBySide;
  I->DataEx = std::move(D);
  H->ThreadBuildImage(I.get());
  TkvBitmap* Got = I->Image();
  Got->SaveToFile(UTF8ToUTF16(std::string(LMR_TEST_BINARY_DIR) + "/thumb-alpha-sbs.png"));
  // Put back before the assertions, since a failing ASSERT leaves the test at once.
  GlobalPosterFrames().SetPosterFramePath(OldPath);
  // The 4 x 2 colour half fitted into 80 x 40.
  ASSERT_EQ(Got->Width(), 80);
  ASSERT_EQ(Got->Height(), 40);
  // Scaled by 20, the frame's top row covers rows 0 to 19 and its bottom row 20 to 39. Rows 2 and
  // 37 lie well away from that border, where scaling may blend the two.
  EXPECT_EQ(PixelAt(*Got, 40, 2) >> 24, 255u) << "top: opaque";
  EXPECT_EQ(PixelAt(*Got, 40, 37) >> 24, 0u) << "bottom: transparent";
}

}  // namespace

namespace {

TEST_F(FileSelectorHandle, AFailedDownloadIsKeptAsItsBlackPicture) {
  lmrtest::TestHttpServer Server;
  Exec(
      Format(u"INSERT INTO media (rowid, media_uid, media_type, title, revision, thumbnail_url) VALUES (4, 'W', "
             u"2, 't', 3, %s)",
             {QuotedStr(Server.Url("/missing"))}));
  auto H = MakeHandle();
  // As a list does, it asks again only once the handle reported its first build (asking while
  // that build still runs would queue another).
  std::atomic<bool> Changed{false};
  H->SetOnChange([&](TkvSlideThumbnailBuilderHandle*) { Changed = true; });
  int64_t Row = 0;
  EXPECT_EQ(H->RequestThumbnailFromUID(u"W", 30, 1.0f, Row), nullptr);
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changed.load(); }, 20s));
  std::unique_ptr<TkvBitmap> Got;
  // Each poll asks again, and the assignment keeps the picture of the poll that succeeds.
  ASSERT_TRUE(
      lmrtest::PumpUntil([&] { return (Got = H->RequestThumbnailFromUID(u"W", 30, 1.0f, Row)) != nullptr; }, 20s));
  ASSERT_EQ(Got->Width(), 30);
  EXPECT_EQ(PixelAt(*Got, 15, 15), 0xFF000000u);
  // (A build that finishes while the list holds the handle drops its picture, and the next
  // request fetches it again: how often the server is asked depends on that timing.)
  EXPECT_FALSE(Server.Seen().empty());
  // Writes out pictures still held in memory, so that the count below sees them. One row means the
  // black picture was stored like any other.
  B->FlushAll();
  TkvSQLDB Cache(B->MediaThumbDBFileName(), true, String());
  EXPECT_EQ(Cache.ExecSQLResultInt(u"SELECT COUNT(*) FROM thumbnails"), 1);
}

}  // namespace
