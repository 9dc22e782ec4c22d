// The media library's rows on a real "Media.db" of a profile (the library schema, with the
// device tables and the rows of each test written in plain SQL), the real model's resources and
// painters, and this computer's row in the profile's "Computers.db".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using Loader = TkvPresentationsLoader;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

class LoaderMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    const std::string Name = "Media" + std::to_string(++Counter);
    const std::string Lib = lmrtest::MakeTempDir("medialib");
    lmrtest::WriteFileBytes(S8(FM->ProfilesPath()) + Name + ".lmp",
                            "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Lib + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    ForceDirectories(FM->DataPath());
    const String Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ASSERT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", u""));
    ASSERT_TRUE(TlmDatabase::CreateDB(14, Data + u"Computers.db", u""));
    DB = std::make_unique<TkvSQLDB>(Data + u"Media.db", false, String());
    DB->ExecSQL(
        u"CREATE TABLE device_video (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
        u"connection_id integer, device_name text, width integer, height integer, frame_rate integer, "
        u"field_dominance int8, color_space text, video_standard integer)");
    DB->ExecSQL(
        u"CREATE TABLE device_audio (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
        u"connection_id integer, device_name text)");
    DB->ExecSQL(
        u"CREATE TABLE device_link (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, media_id integer, "
        u"computer_id integer, device_video_id integer, device_audio_id integer)");
    Computers = std::make_unique<TkvSQLDB>(Data + u"Computers.db", false, String());
    BeComputer(1);
  }
  void TearDown() override {
    DB.reset();
    Computers.reset();
    FM->SetActiveProfile(nullptr);
  }

  // This computer becomes the row Row of the profile's computers table.
  void BeComputer(int64_t Row) {
    Computers->ExecSQL(u"UPDATE computer SET computer_uid='elsewhere-' || rowid");
    Computers->ExecSQL(SQLFormat(u"INSERT OR IGNORE INTO computer (rowid, computer_uid) VALUES (%d, 'x')", {Row}));
    Computers->ExecSQL(
        SQLFormat(u"UPDATE computer SET computer_uid=%s WHERE rowid=%d", {QuotedStr(FM->ComputerUID()), Row}));
    FM->UpdateComputerRowID();
    ASSERT_EQ(FM->ComputerRowID(), Row);
  }

  int64_t Int(const String& SQL) { return DB->ExecSQLResultInt(SQL); }
  String Text(const String& SQL) { return DB->ExecSQLResultString(SQL); }
  bool IsNull(const String& SQL) {
    std::unique_ptr<TkvDataSet> T = DB->ExecSQLResultTable(SQL);
    return T->RecordCount() == 1 && T->GetField(0)->IsNull();
  }

  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvSQLDB> DB, Computers;
};

// A free presentation with one slide to carry elements.
struct TSlideFixture {
  std::unique_ptr<TkvPresentation> P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* Slide = P->CreateSlide();
};

template <typename T>
T* ForegroundOf(TkvSlideElement* E) {
  return dynamic_cast<T*>(E->ForegroundPainter()->OwnResource());
}

// Templates read no row (rows with row id 0 are planted in every table) and hold one blank
// record per set: four sets for feeds and discs, one for the other types.
TEST_F(LoaderMedia, TemplatesReadNoRowsAndHoldOneBlankRecordPerSet) {
  DB->ExecSQL(u"INSERT INTO media (rowid, media_uid, media_type, title) VALUES (0, 'ZERO', 3, 'Planted')");
  DB->ExecSQL(u"INSERT INTO media_feed (rowid, media_id, feed_type) VALUES (0, 0, 2)");
  DB->ExecSQL(u"INSERT INTO dvd_disk (rowid, disk_uid, disk_name) VALUES (0, 'D0', 'Planted')");
  DB->ExecSQL(u"INSERT INTO media_dvd (rowid, media_id, dvd_disk_id, clip_title) VALUES (0, 0, 0, 7)");
  DB->ExecSQL(u"INSERT INTO dvd_pc (rowid, media_id, bookmark_os_ver) VALUES (0, 0, 235405313)");
  DB->ExecSQL(u"INSERT INTO device_video (rowid, device_uid) VALUES (0, 'cam')");
  DB->ExecSQL(u"INSERT INTO device_audio (rowid, device_uid) VALUES (0, 'mic')");
  DB->ExecSQL(u"INSERT INTO device_link (media_id, computer_id, device_video_id, device_audio_id) VALUES (0, 1, 0, 0)");
  const struct {
    TkvMediaType Type;
    int32_t Sets;
  } Cases[] = {{mtNone, 1}, {mtVideo, 1}, {mtImage, 1}, {mtFeed, 4}, {mtDVD, 4}, {mtAudio, 1}};
  for (const auto& C : Cases) {
    auto L = Loader::MediaDBToResourceDataSetList(*DB, 0, C.Type);
    ASSERT_EQ(L->Count(), C.Sets) << int(C.Type);
    for (int32_t I = 0; I < L->Count(); ++I) {
      TkvDataSet* Set = L->Items(I);
      EXPECT_EQ(Set->RecordCount(), 1) << int(C.Type) << " slot " << I;
      for (int32_t F = 0; F < Set->FieldCount(); ++F)
        EXPECT_TRUE(Set->GetField(F)->IsNull())
            << int(C.Type) << " slot " << I << " " << S8(Set->GetField(F)->FieldName());
    }
  }
  // The media set carries the columns of the select list, the device sets those of their tables.
  auto Feed = Loader::MediaDBToResourceDataSetList(*DB, 0, mtFeed);
  EXPECT_EQ(Feed->Items(0)->FieldCount(), 34);
  EXPECT_EQ(Feed->Items(2)->FieldCount(), 10);
  EXPECT_EQ(Feed->Items(3)->FieldCount(), 4);
  // The plain set: at most the one row, and no blank record of its own.
  EXPECT_EQ(Loader::MediaDBToDataSet(*DB, 0)->RecordCount(), 0);
  EXPECT_EQ(Loader::MediaDBToDataSet(*DB, 999)->RecordCount(), 0);
  // The import list appends its conditions to the select list.
  EXPECT_EQ(DB->ExecSQLResultTable(Loader::GetMediaSQL() + u" WHERE media_uid='ZERO'")->RecordCount(), 1);
}

// A media row becomes its resource with the media columns; the type comes from the row; a
// missing row, row id 0 and a type without a resource kind give nil.
TEST_F(LoaderMedia, MediaRowsBecomeResources) {
  DB->ExecSQL(
      u"INSERT INTO media (rowid, media_type, media_uid, title, author, copyright, description, tags, path, "
      u"filename, file_hash, filesize, vendor_id, aspect_type, width, height, start_pos, end_pos, poster_frame_pos, "
      u"duration, mute, volume, repeating_type, usage_type, layout_revision, revision) VALUES (5, 1, 'V5', "
      u"'Sunrise', 'Ann', '(c) Ann', 'Morning', 'sun', '/media/clips/', 'sunrise.mp4', 'HASH5', 4096, 77, 2, 1920, "
      u"1080, 100, 900, 450, 1000, 1, 80, 2, 1, 11, 12)");
  auto L = Loader::MediaDBToResourceDataSetList(*DB, 5, mtImage);
  EXPECT_EQ(L->Count(), 1) << "the row's type, not the one given";
  std::unique_ptr<TkvShowResource> R(Loader::MediaDBToResource(FM, *DB, 5));
  auto* V = dynamic_cast<TkvVideoResource*>(R.get());
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->ResourceType(), rtVideo);
  EXPECT_EQ(V->UID(), u"V5");
  EXPECT_EQ(V->Title(), u"Sunrise");
  EXPECT_EQ(V->Author(), u"Ann");
  EXPECT_EQ(V->Copyright(), u"(c) Ann");
  EXPECT_EQ(V->Description(), u"Morning");
  EXPECT_EQ(V->Tags(), u"sun");
  EXPECT_EQ(V->OrgFileName(), u"/media/clips/sunrise.mp4");
  EXPECT_EQ(V->FileHash(), u"HASH5");
  EXPECT_EQ(V->FileSize(), 4096);
  EXPECT_EQ(V->VendorID(), 77);
  EXPECT_EQ(V->LayoutRev(), 11);
  EXPECT_EQ(V->Revision(), 12);
  EXPECT_EQ(V->StartPos(), 100);
  EXPECT_EQ(V->EndPos(), 900);
  EXPECT_EQ(V->Volume(), 80);
  EXPECT_TRUE(V->Mute());

  // Through the model's slot, as the slide fills call it.
  std::unique_ptr<TkvShowResource> Slot(TkvPresentationsLoaderOps::MediaDBToResource(FM, DB.get(), 5));
  ASSERT_NE(Slot, nullptr);
  EXPECT_EQ(Slot->UID(), u"V5");
  EXPECT_EQ(TkvPresentationsLoaderOps::MediaDBToResource(FM, nullptr, 5), nullptr);

  DB->ExecSQL(u"INSERT INTO media (rowid, media_type, media_uid, title) VALUES (6, 0, 'N6', 'None')");
  DB->ExecSQL(u"INSERT INTO media (rowid, media_type, media_uid, title) VALUES (7, 99, 'X7', 'Beyond')");
  DB->ExecSQL(u"INSERT INTO media (rowid, media_type, media_uid, title) VALUES (8, -1, 'X8', 'Below')");
  for (int64_t Row : {0, 6, 7, 8, 999, -3})
    EXPECT_EQ(std::unique_ptr<TkvShowResource>(Loader::MediaDBToResource(FM, *DB, Row)), nullptr) << Row;
  EXPECT_EQ(Loader::MediaDBToResourceDataSetList(*DB, 7, mtFeed)->Count(), 1) << "an ordinal beyond the types";
}

// NULL options of the media row default to 0 by type; other types keep them NULL.
TEST_F(LoaderMedia, NullOptionsDefaultByType) {
  const struct {
    TkvMediaType Type;
    bool Usage, Aspect, Repeating;  // written as 0
  } Cases[] = {{mtVideo, true, true, true}, {mtImage, true, true, false}, {mtFeed, true, true, true},
               {mtDVD, true, true, true},   {mtAudio, true, false, true}, {mtNone, false, false, false}};
  for (const auto& C : Cases) {
    auto L = Loader::MediaDBToResourceDataSetList(*DB, 0, C.Type);
    const String Title = u"T" + IntToStr(int(C.Type));
    L->Items(0)->FindField(u"title")->SetAsString(Title);
    const int64_t ID = Loader::DataSetListToMediaDB(*DB, *L, 0, C.Type);
    ASSERT_GT(ID, 0);
    EXPECT_EQ(Text(SQLFormat(u"SELECT title FROM media WHERE rowid=%d", {ID})), Title);
    for (const auto& [Column, Zero] :
         {std::pair{u"usage_type", C.Usage}, {u"aspect_type", C.Aspect}, {u"repeating_type", C.Repeating}}) {
      const String SQL = SQLFormat(u"SELECT %s FROM media WHERE rowid=%d", {String(Column), ID});
      if (Zero)
        EXPECT_FALSE(IsNull(SQL) || Int(SQL) != 0) << int(C.Type) << " " << S8(Column);
      else
        EXPECT_TRUE(IsNull(SQL)) << int(C.Type) << " " << S8(Column);
    }
  }
  // A value present is kept; an update by row id writes to that row.
  auto L = Loader::MediaDBToResourceDataSetList(*DB, 0, mtImage);
  L->Items(0)->FindField(u"title")->SetAsString(u"Kept");
  L->Items(0)->FindField(u"usage_type")->SetAsInteger(2);
  const int64_t ID = Loader::DataSetListToMediaDB(*DB, *L, 0, mtImage);
  auto Back = Loader::MediaDBToResourceDataSetList(*DB, ID, mtNone);
  Back->Items(0)->FindField(u"title")->SetAsString(u"Renamed");
  EXPECT_EQ(Loader::DataSetListToMediaDB(*DB, *Back, ID, mtImage), ID);
  EXPECT_EQ(Text(SQLFormat(u"SELECT title FROM media WHERE rowid=%d", {ID})), u"Renamed");
  EXPECT_EQ(Int(SQLFormat(u"SELECT usage_type FROM media WHERE rowid=%d", {ID})), 2);
  // A media row needs its title: the data layer's error passes on.
  auto Untitled = Loader::MediaDBToResourceDataSetList(*DB, 0, mtVideo);
  EXPECT_THROW(Loader::DataSetListToMediaDB(*DB, *Untitled, 0, mtVideo), ESQLException);
  auto Short = std::make_unique<TkvResourceDataSetList>();
  Short->Add(Loader::MediaDBToDataSet(*DB, 0));
  Short->Items(0)->AddRecord();
  Short->Items(0)->FindField(u"title")->SetAsString(u"Short");
  EXPECT_THROW(Loader::DataSetListToMediaDB(*DB, *Short, 0, mtDVD), EListError) << "a disc needs its four sets";
}

// Disc titles: a disc uid already stored shares its row (updated from the new title's set);
// each title keeps one bookmark row of the bookmark version, updated in place; rows of another
// version are neither read nor touched.
TEST_F(LoaderMedia, DiscTitlesShareTheirDiscRow) {
  auto Title = [&](const String& Name, int32_t ClipTitle, const String& DiskName) {
    auto L = Loader::MediaDBToResourceDataSetList(*DB, 0, mtDVD);
    L->Items(0)->FindField(u"title")->SetAsString(Name);
    L->Items(0)->FindField(u"media_uid")->SetAsString(Name);
    L->Items(0)->FindField(u"media_type")->SetAsInteger(mtDVD);
    L->Items(1)->FindField(u"clip_title")->SetAsInteger(ClipTitle);
    L->Items(2)->FindField(u"disk_uid")->SetAsString(u"DISC-'1'");
    L->Items(2)->FindField(u"disk_name")->SetAsString(DiskName);
    L->Items(3)->FindField(u"bookmark_os_ver")->SetAsInteger(1);
    return L;
  };
  auto A = Title(u"Chapter A", 3, u"Old name");
  const int64_t IA = Loader::DataSetListToMediaDB(*DB, *A, 0, mtDVD);
  auto B = Title(u"Chapter B", 4, u"New name");
  const int64_t IB = Loader::DataSetListToMediaDB(*DB, *B, 0, mtDVD);
  EXPECT_NE(IA, IB);
  EXPECT_EQ(Int(u"SELECT count(*) FROM dvd_disk"), 1);
  EXPECT_EQ(Text(u"SELECT disk_name FROM dvd_disk"), u"New name");
  const int64_t Disk = Int(u"SELECT rowid FROM dvd_disk");
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM media_dvd WHERE dvd_disk_id=%d", {Disk})), 2);
  EXPECT_EQ(Int(u"SELECT count(*) FROM dvd_pc WHERE bookmark_os_ver=235405313"), 2) << "the version is the loader's";

  // Another version's row of title A stays as it is and is not read.
  DB->ExecSQL(SQLFormat(u"INSERT INTO dvd_pc (media_id, bookmark_os_ver) VALUES (%d, 17)", {IA}));
  auto Back = Loader::MediaDBToResourceDataSetList(*DB, IA, mtNone);
  ASSERT_EQ(Back->Count(), 4);
  EXPECT_EQ(Back->Items(1)->FindField(u"clip_title")->AsInteger(), 3);
  EXPECT_EQ(Back->Items(2)->FindField(u"disk_uid")->AsString(), u"DISC-'1'");
  EXPECT_EQ(Back->Items(3)->FindField(u"bookmark_os_ver")->AsInteger(), 235405313);
  Back->Items(1)->FindField(u"clip_title")->SetAsInteger(9);
  EXPECT_EQ(Loader::DataSetListToMediaDB(*DB, *Back, IA, mtDVD), IA);
  EXPECT_EQ(Int(SQLFormat(u"SELECT clip_title FROM media_dvd WHERE media_id=%d", {IA})), 9);
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM media_dvd WHERE media_id=%d", {IA})), 1);
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM dvd_pc WHERE media_id=%d", {IA})), 2);
  EXPECT_EQ(Int(u"SELECT count(*) FROM dvd_disk"), 1);

  // The title read back as a disc resource.
  std::unique_ptr<TkvShowResource> R(Loader::MediaDBToResource(FM, *DB, IA));
  auto* V = dynamic_cast<TkvVideoResource*>(R.get());
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->ResourceType(), rtDVD);
  EXPECT_EQ(V->DVDClipProps()->DVDClipDiskUID(), u"DISC-'1'");
  EXPECT_EQ(V->DVDClipProps()->DVDClipTitle(), 9);

  // A title updated whose clip row is missing keeps none.
  DB->ExecSQL(SQLFormat(u"DELETE FROM media_dvd WHERE media_id=%d", {IB}));
  auto BB = Loader::MediaDBToResourceDataSetList(*DB, IB, mtNone);
  BB->Items(1)->FindField(u"clip_title")->SetAsInteger(5);
  Loader::DataSetListToMediaDB(*DB, *BB, IB, mtDVD);
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM media_dvd WHERE media_id=%d", {IB})), 0);
}

// A feed's devices are per computer: two computers sharing the library keep their own; a device
// whose uid is emptied loses its row and the link's reference becomes NULL.
TEST_F(LoaderMedia, FeedDevicesArePerComputer) {
  TSlideFixture F;
  TkvSlideElement* E = Loader::CreateGenericElement(F.Slide, etFeed, rtFeed);
  auto* Feed = ForegroundOf<TkvFeedResource>(E);
  ASSERT_NE(Feed, nullptr);
  Feed->SetTitle(u"Camera 1");
  Feed->SetVideoDeviceID(u"cam-A");
  Feed->SetVideoDeviceName(u"Front camera");
  Feed->SetAudioDeviceID(u"mic-A");
  const int64_t ID = Loader::PainterToMediaDB(*DB, E->ForegroundPainter());
  ASSERT_GT(ID, 0);
  EXPECT_EQ(Int(SQLFormat(u"SELECT media_type FROM media WHERE rowid=%d", {ID})), 3);
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM media_feed WHERE media_id=%d", {ID})), 1);
  EXPECT_EQ(Int(u"SELECT count(*) FROM device_link WHERE computer_id=1"), 1);

  // The second computer has no link yet: blank devices; its write adds its own rows and link.
  BeComputer(2);
  auto Blank = Loader::MediaDBToResourceDataSetList(*DB, ID, mtNone);
  ASSERT_EQ(Blank->Count(), 4);
  EXPECT_EQ(Blank->Items(2)->RecordCount(), 1);
  EXPECT_TRUE(Blank->Items(2)->FindField(u"device_uid")->IsNull());
  EXPECT_EQ(Blank->Items(1)->FindField(u"media_id")->AsInt64(), ID) << "the feed row is shared";
  Feed->SetVideoDeviceID(u"cam-B");
  Feed->SetAudioDeviceID(u"mic-B");
  EXPECT_EQ(Loader::PainterToMediaDB(*DB, E->ForegroundPainter()), ID) << "the row of the uid";
  EXPECT_EQ(Int(u"SELECT count(*) FROM media"), 1);
  EXPECT_EQ(Int(u"SELECT count(*) FROM media_feed"), 1);
  EXPECT_EQ(Int(u"SELECT count(*) FROM device_link"), 2);
  EXPECT_EQ(Int(u"SELECT count(*) FROM device_video"), 2);

  auto DevicesOf = [&] {
    std::unique_ptr<TkvShowResource> R(Loader::MediaDBToResource(FM, *DB, ID));
    auto* Back = dynamic_cast<TkvFeedResource*>(R.get());
    EXPECT_NE(Back, nullptr);
    return Back ? S8(Back->VideoDeviceID() + u"/" + Back->AudioDeviceID()) : std::string();
  };
  EXPECT_EQ(DevicesOf(), "cam-B/mic-B");
  BeComputer(1);
  EXPECT_EQ(DevicesOf(), "cam-A/mic-A");

  // The second computer empties its audio device: that row goes, its link's reference is NULL,
  // the first computer's devices stay.
  BeComputer(2);
  const int64_t AudioB = Int(u"SELECT device_audio_id FROM device_link WHERE computer_id=2");
  Feed->SetAudioDeviceID(u"");
  Loader::PainterToMediaDB(*DB, E->ForegroundPainter());
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM device_audio WHERE rowid=%d", {AudioB})), 0);
  EXPECT_TRUE(IsNull(u"SELECT device_audio_id FROM device_link WHERE computer_id=2"));
  EXPECT_FALSE(IsNull(u"SELECT device_video_id FROM device_link WHERE computer_id=2"));
  EXPECT_EQ(DevicesOf(), "cam-B/");
  BeComputer(1);
  EXPECT_EQ(DevicesOf(), "cam-A/mic-A");
  EXPECT_EQ(Int(u"SELECT count(*) FROM device_link"), 2);
}

// An element's media resource round-trips through the library by its uid; painters of other
// kinds write nothing.
TEST_F(LoaderMedia, PainterMediaGoesIntoTheLibrary) {
  TSlideFixture F;
  TkvSlideElement* E = Loader::CreateGenericElement(F.Slide, etImage, rtImage);
  auto* Image = ForegroundOf<TkvImageResource>(E);
  ASSERT_NE(Image, nullptr);
  Image->SetTitle(u"Church");
  Image->SetFileName(u"/pictures/church.jpg");
  Image->SetOrgFileName(u"/pictures/church.jpg");
  Image->SetFileHash(u"HASH-C");
  Image->SetFileSize(1234);
  const int64_t ID = Loader::PainterToMediaDB(*DB, E->ForegroundPainter());
  ASSERT_GT(ID, 0);
  EXPECT_EQ(Text(SQLFormat(u"SELECT media_uid FROM media WHERE rowid=%d", {ID})), Image->UID());
  EXPECT_EQ(Int(SQLFormat(u"SELECT media_type FROM media WHERE rowid=%d", {ID})), 2);
  EXPECT_EQ(Text(SQLFormat(u"SELECT filename FROM media WHERE rowid=%d", {ID})), u"church.jpg");
  Image->SetTitle(u"Chapel");
  EXPECT_EQ(Loader::PainterToMediaDB(*DB, E->ForegroundPainter()), ID);
  EXPECT_EQ(Int(u"SELECT count(*) FROM media"), 1);
  std::unique_ptr<TkvShowResource> Back(Loader::MediaDBToResource(FM, *DB, ID));
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->Title(), u"Chapel");
  EXPECT_EQ(dynamic_cast<TkvImageResource*>(Back.get())->OrgFileName(), u"/pictures/church.jpg");
  EXPECT_EQ(dynamic_cast<TkvImageResource*>(Back.get())->FileHash(), u"HASH-C");

  TkvSlideElement* Text = TkvPresentationsLoaderOps::CreateTextElement(F.Slide, u"TEXT");
  EXPECT_EQ(Loader::PainterToMediaDB(*DB, Text->ForegroundPainter()), 0);
  EXPECT_EQ(Loader::PainterToMediaDB(*DB, E->BackgroundPainter()), 0) << "black bars are a colour";
  EXPECT_EQ(Loader::PainterToMediaDB(*DB, nullptr), 0);
  EXPECT_EQ(Int(u"SELECT count(*) FROM media"), 1);
}

// A media file described as a resource: a "*.lnk" link describes its target; the library is
// not touched; files that are not there give nil.
TEST_F(LoaderMedia, MediaFilesBecomeResources) {
  const std::string Dir = lmrtest::MakeTempDir("mediafiles");
  const std::string Target = Dir + "/Psalm 23.mp4";
  lmrtest::WriteFileBytes(Target, std::string(5000, 'v'));
  fs::create_symlink(Target, Dir + "/Psalm.lnk");
  std::unique_ptr<TkvShowResource> R(Loader::MediaFileToResource(FM, DB.get(), S16(Dir + "/Psalm.lnk"), mtVideo));
  auto* V = dynamic_cast<TkvVideoResource*>(R.get());
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->ResourceType(), rtVideo);
  EXPECT_FALSE(V->UID().empty());
  EXPECT_EQ(V->Title(), u"Psalm 23");
  EXPECT_EQ(V->OrgFileName(), S16(Target));
  EXPECT_EQ(V->FileSize(), 5000);
  TDateTime OnDisk = 0;
  ASSERT_TRUE(FileAge(S16(Target), OnDisk));
  EXPECT_NEAR(V->ModifiedDate(), OnDisk, 1.0 / 86400);
  EXPECT_TRUE(V->FileName().empty());
  EXPECT_TRUE(V->FileHash().empty());
  // Two values of the sequence, the second taken after the first (not the first plus one).
  EXPECT_GT(V->LayoutRev(), 0);
  EXPECT_GE(V->Revision() - V->LayoutRev(), int64_t(1) << 16);
  EXPECT_EQ(Int(u"SELECT count(*) FROM media"), 0);

  std::unique_ptr<TkvShowResource> Image(Loader::MediaFileToResource(FM, nullptr, S16(Target), mtImage));
  ASSERT_NE(Image, nullptr);
  EXPECT_EQ(Image->ResourceType(), rtImage);
  EXPECT_NE(Image->UID(), V->UID());
  std::unique_ptr<TkvShowResource> Audio(Loader::MediaFileToResource(FM, nullptr, S16(Target), mtAudio));
  ASSERT_NE(Audio, nullptr);
  EXPECT_EQ(Audio->ResourceType(), rtAudio);

  fs::create_symlink(Dir + "/gone.mp4", Dir + "/Gone.lnk");
  lmrtest::WriteFileBytes(Dir + "/Parsed.lnk", "not a link of this system");
  for (const std::string& Name : {Dir + "/missing.mp4", Dir + "/Gone.lnk", Dir + "/Parsed.lnk"})
    EXPECT_EQ(std::unique_ptr<TkvShowResource>(Loader::MediaFileToResource(FM, nullptr, S16(Name), mtVideo)), nullptr)
        << Name;
  EXPECT_EQ(std::unique_ptr<TkvShowResource>(Loader::MediaFileToResource(FM, nullptr, S16(Target), mtFeed)), nullptr)
      << "a feed is no file";
}

}  // namespace
