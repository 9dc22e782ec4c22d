// The video resource's stored columns, hashes and sharing key.
#include "LM.SlideElementVideo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "ModelTestSupport.h"
#include "TestRoot.h"

namespace {

// The loader's row sets in presentation mode: the resource row, the kind's row, then the
// package's file row.
struct TRows {
  std::unique_ptr<TkvDataSet> Base = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Kind = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> File = std::make_unique<TkvDataSet>();
  TRows() {
    Base->AddRecord();
    Kind->AddRecord();
    File->AddRecord();
  }
  void Int(const char16_t* Name, int64_t Value) { Kind->AddField(Name, dtInt64)->SetAsInt64(Value); }
  std::vector<TkvDataSet*> All() const { return {Base.get(), Kind.get(), File.get()}; }
};

}  // namespace

// A start below -1 reads as the file's start; an end below -1 drops the whole clip; positions
// in range are kept. Out-of-range alpha ordinals read as automatic.
TEST(VideoResource, ReadingNormalisesTheClipAndTheAlphaMode) {
  struct TCase {
    int64_t Start, End, WantStart, WantEnd;
    int64_t Alpha;
    TkvVideoAlphaChannelMode WantAlpha;
  } Cases[] = {
      {-5, 100, 0, 100, 2, acmSideBySide}, {10, -2, -1, -1, 1, acmTopToBottom}, {-5, -2, -1, -1, 0, acmAuto},
      {-1, -1, -1, -1, 3, acmAuto},        {30, 90, 30, 90, -1, acmAuto},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Start);
    SCOPED_TRACE(C.End);
    TRows Rows;
    Rows.Int(u"start_pos", C.Start);
    Rows.Int(u"end_pos", C.End);
    Rows.Int(u"duration", 5000);
    Rows.Int(u"alpha_channel_mode", C.Alpha);
    Rows.Int(u"poster_frame_pos", 42);
    Rows.Int(u"audio_stream_count", 2);
    TkvVideoResource R;
    R.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
    EXPECT_EQ(R.StartPos(), C.WantStart);
    EXPECT_EQ(R.EndPos(), C.WantEnd);
    EXPECT_EQ(R.AlphaChannelMode(), C.WantAlpha);
    EXPECT_EQ(R.PosterFramePos(), 42);
    EXPECT_EQ(R.aStreamCount(), 2);
    EXPECT_EQ(R.Duration(), C.WantStart == -1 || C.WantEnd == -1 ? 5000 : C.WantEnd - C.WantStart);
  }
}

// The sound settings come only from a media-library row; a presentation keeps the painter's.
TEST(VideoResource, SoundSettingsAreReadOnlyFromALibraryRow) {
  for (bool MediaData : {false, true}) {
    SCOPED_TRACE(MediaData);
    TRows Rows;
    TkvDataSet* Row = MediaData ? Rows.Base.get() : Rows.Kind.get();
    Row->AddField(u"volume", dtInt)->SetAsInteger(35);
    Row->AddField(u"mute", dtInt)->SetAsInteger(1);
    Row->AddField(u"repeating_type", dtInt)->SetAsInteger(int(tsFalse));
    TkvVideoResource R;
    R.Assign(nullptr, Rows.All(), MediaData, nullptr, u"", u"");
    EXPECT_EQ(R.Volume(), MediaData ? 35 : 100);
    EXPECT_EQ(R.Mute(), MediaData);
    EXPECT_EQ(R.RepeatingType(), MediaData ? tsFalse : tsAutomatic);
    EXPECT_EQ(R.HasAudio(), false) << "no audio stream";
  }
}

// Every clip fact that changes what plays changes the data hash; the automatic alpha mode
// hashes as before alpha modes existed, so stored hashes of older elements still match.
TEST(VideoResource, HashesFollowTheClipAndLeaveAutomaticAlphaOut) {
  TkvVideoResource Plain;
  const uint32_t Data = Plain.DataHash(), Res = Plain.ResourceHash();
  struct TCase {
    const char* Name;
    void (*Change)(TkvVideoResource&);
    bool DataChanges, ResourceChanges;
  } Cases[] = {
      {"start", [](TkvVideoResource& R) { R.SetStartPos(10); }, true, true},
      {"end", [](TkvVideoResource& R) { R.SetEndPos(10); }, true, true},
      {"poster frame", [](TkvVideoResource& R) { R.SetPosterFramePos(10); }, false, true},
      {"repeating", [](TkvVideoResource& R) { R.SetRepeating(true); }, true, true},
      {"interactive", [](TkvVideoResource& R) { R.SetInteractive(true); }, true, false},
      {"alpha", [](TkvVideoResource& R) { R.SetAlphaChannelMode(acmSideBySide); }, true, true},
      {"auto alpha", [](TkvVideoResource& R) { R.SetAlphaChannelMode(acmAuto); }, false, false},
      {"dvd disc", [](TkvVideoResource& R) { R.DVDClipProps()->SetDVDClipDiskUID(u"0123"); }, true, true},
      {"dvd title", [](TkvVideoResource& R) { R.DVDClipProps()->SetDVDClipTitle(2); }, true, true},
      {"dvd segment", [](TkvVideoResource& R) { R.DVDClipProps()->SetDVDClipSegStartPos(90000); }, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvVideoResource R;
    C.Change(R);
    R.InvalidateDataHash();
    R.InvalidateResourceHash();
    EXPECT_EQ(R.DataHash() != Data, C.DataChanges);
    EXPECT_EQ(R.ResourceHash() != Res, C.ResourceChanges);
  }
}

// A background and a foreground painter of one video each get data of their own; two
// foreground painters of equal videos share one.
TEST(VideoResource, BackgroundAndForegroundPaintersNeverShareData) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  auto Video = [] {
    auto* R = new TkvVideoResource();
    R->SetFileName(u"/media/clip.mp4");
    R->SetStartPos(0);
    R->SetEndPos(10000000);
    return R;
  };
  TkvSlideElement* A = S->CreateElement(etVideo, -1);
  TkvSlideElement* B = S->CreateElement(etVideo, -1);
  TkvVideoResource* Shared = Video();
  A->BackgroundPainter()->SetResource(Shared);
  A->AddMasterOverride(mofBackground, false);
  A->ForegroundPainter()->SetResource(Video());
  B->ForegroundPainter()->SetResource(Video());
  EXPECT_NE(Shared->PainterDataHash(A->BackgroundPainter()), Shared->PainterDataHash(A->ForegroundPainter()));
  for (TkvElementPainter* Painter : {A->BackgroundPainter(), A->ForegroundPainter(), B->ForegroundPainter()})
    Painter->InitResourceData();
  TkvShowResourceData* Back = A->BackgroundPainter()->ResourceData();
  TkvShowResourceData* Front = A->ForegroundPainter()->ResourceData();
  ASSERT_NE(Back, nullptr);
  ASSERT_NE(Front, nullptr);
  EXPECT_NE(Back, Front);
  EXPECT_EQ(Front, B->ForegroundPainter()->ResourceData());
  EXPECT_NE(dynamic_cast<TkvVideoResourceData*>(Back), nullptr);
}

// The painter's repeat setting reaches the video resource and its data: the data loops in its
// player only when its length differs from the controller's; of the length of the slide the
// slide repeats instead. Automatic repeats everything but interactive media that is not an
// animated picture.
TEST(VideoResource, APaintersRepeatLoopsTheDataOnlyWhenItsLengthIsNotTheSlides) {
  constexpr int32_t kGif = 97;  // FFmpeg's GIF codec id
  struct TCase {
    const char* Name;
    TkvTriState Type;
    bool Interactive;
    int32_t Codec;
    int64_t ControllerDuration;
    bool ResourceRepeats, DataRepeats, SlideRepeats;
  } Cases[] = {
      {"repeat, other length", tsTrue, false, -1, 900, true, true, false},
      {"repeat, slide's length", tsTrue, false, -1, 500, true, false, true},
      {"no repeat", tsFalse, false, -1, 900, false, false, false},
      {"automatic", tsAutomatic, false, -1, 900, true, true, false},
      {"automatic, interactive", tsAutomatic, true, -1, 900, false, false, false},
      {"automatic, interactive GIF", tsAutomatic, true, kGif, 900, true, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    lmrtest::TModelController SC;
    SC.FDuration = C.ControllerDuration;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlide* S = lmrtest::AddSlide(P);
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    auto* R = new TkvVideoResource();
    R->SetFileName(u"/media/clip.mp4");
    R->SetDuration(500);
    R->SetvStreamType(C.Codec);
    TkvElementPainter* Painter = E->ForegroundPainter();
    Painter->SetResource(R);
    Painter->SetRepeatingType(C.Type);
    Painter->SetInteractive(C.Interactive);
    EXPECT_EQ(Painter->IsAnimatedType(), C.Codec == kGif);
    Painter->InitResourceData();
    auto* Data = dynamic_cast<TkvVideoResourceData*>(Painter->ResourceData());
    ASSERT_NE(Data, nullptr);
    ASSERT_EQ(Data->Duration(), 500);
    EXPECT_EQ(Painter->UpdateRepeating(), C.SlideRepeats);
    EXPECT_EQ(R->Repeating(), C.ResourceRepeats);
    EXPECT_EQ(R->Interactive(), C.Interactive);
    EXPECT_EQ(Data->Repeating(), C.DataRepeats);
  }
}

// A DVD's presentation rows: its numbers and still picture in the kind's row, the disc and the
// bookmarks in rows of their own. The stream facts are not a DVD's; other kinds keep no still
// picture and no clip, whatever their rows hold.
TEST(VideoResource, ADVDsRowsGiveItsClipAndStillPicture) {
  for (TkvShowResourceType Type : {rtDVD, rtVideo}) {
    SCOPED_TRACE(int(Type));
    TRows Rows;
    auto Disk = std::make_unique<TkvDataSet>(), Marks = std::make_unique<TkvDataSet>();
    Disk->AddRecord();
    Marks->AddRecord();
    Rows.Int(u"start_pos", 20);
    Rows.Int(u"end_pos", 80);
    Rows.Int(u"poster_frame_pos", 40);
    Rows.Int(u"video_stream_count", 1);
    Rows.Int(u"clip_title", 2);
    Rows.Int(u"clip_chapter", 3);
    Rows.Int(u"clip_segment_start_pos", 90000);
    TkvFieldBitmap* Still = Rows.Kind->AddField(u"thumbnail", dtJPEG)->GetBitmap();
    ASSERT_NE(Still, nullptr);
    Still->SetSize(32, 16);
    Still->Clear(TAlphaColor(0xFF808080));
    Disk->AddField(u"disk_uid", dtStr)->SetAsString(u"ABCDEF");
    Disk->AddField(u"disk_name", dtStr)->SetAsString(u"MY_DISC");
    TMemoryStream Mark;
    const uint8_t Bytes[] = {1, 2, 3, 4, 5};
    Mark.WriteBuffer(Bytes, 5);
    Marks->AddField(u"clip_bookmark", dtBlob)->GetBlobStream()->LoadFromStream(Mark);
    TkvVideoResource R;
    R.SetResourceType(Type);
    std::vector<TkvDataSet*> Sets = Rows.All();
    if (Type == rtDVD) Sets = {Rows.Base.get(), Rows.Kind.get(), Disk.get(), Marks.get()};
    R.Assign(nullptr, Sets, false, nullptr, u"", u"");
    const bool DVD = Type == rtDVD;
    EXPECT_EQ(R.IsDVDClip(), DVD);
    EXPECT_EQ(R.DVDClipProps()->DVDClipTitle(), DVD ? 2 : 0);
    EXPECT_EQ(R.DVDClipProps()->DVDClipChapter(), DVD ? 3 : 0);
    EXPECT_EQ(R.DVDClipProps()->DVDClipSegStartPos(), DVD ? 90000 : 0);
    EXPECT_EQ(R.DVDClipProps()->DVDClipDiskVolume(), DVD ? u"MY_DISC" : u"");
    EXPECT_EQ(R.DVDClipProps()->DVDClipBookMark()->Size(), DVD ? 5 : 0);
    EXPECT_EQ(R.vStreamCount(), DVD ? 0 : 1);
    EXPECT_EQ(R.PosterFramePos(), 40);
    EXPECT_EQ(R.Duration(), 60);
    TkvBitmap Picture;
    R.GetDVDPosterFrame(Picture);
    EXPECT_EQ(Picture.Width(), DVD ? 32 : 0);
    EXPECT_EQ(Picture.Height(), DVD ? 16 : 0);
    EXPECT_EQ(R.PlayBackAttributes().Contains(pbaChapters), DVD);
    EXPECT_EQ(R.PlayBackAttributes().Contains(pbaMenu), DVD);
    EXPECT_TRUE(R.PlayBackAttributes().Contains(pbaSeeking));

    // A copy of the resource carries the clip and its picture.
    TkvVideoResource Copy;
    Copy.SetResourceType(Type);
    Copy.Assign(&R);
    EXPECT_EQ(Copy.DVDClipProps()->DVDClipDiskUID(), R.DVDClipProps()->DVDClipDiskUID());
    EXPECT_EQ(Copy.DVDClipProps()->DVDClipChapter(), R.DVDClipProps()->DVDClipChapter());
    EXPECT_EQ(Copy.ResourceHash(), R.ResourceHash());
    TkvBitmap CopiedPicture;
    Copy.GetDVDPosterFrame(CopiedPicture);
    EXPECT_EQ(CopiedPicture.Width(), Picture.Width());
  }
}

// A DVD's row sets without the bookmarks' set raise instead of reading past the list.
TEST(VideoResource, ADVDWithoutItsBookmarkRowRaises) {
  TRows Rows;
  TkvVideoResource R;
  R.SetResourceType(rtDVD);
  EXPECT_ANY_THROW(R.Assign(nullptr, Rows.All(), false, nullptr, u"", u""));
}

namespace {

// The kind tables a presentation file keeps video and DVD resources in, with the file's column
// declarations (the declarations give the types rows read back with).
const char16_t* const KindTables[] = {
    u"CREATE TABLE resource_video (file_id integer, original_filename text, filesize int64, modified_date datetime,"
    u" start_pos int64 DEFAULT -1, end_pos int64 DEFAULT -1, poster_frame_pos int64 DEFAULT -1, width integer,"
    u" height integer, duration int64, repeating boolean, alpha_channel_mode int8, video_stream_count integer,"
    u" audio_stream_count integer, video_stream_type integer DEFAULT -1, audio_stream_type integer DEFAULT -1,"
    u" audio_stream_profile integer DEFAULT -1)",
    u"CREATE TABLE resource_dvd (resource_dvd_disk_id integer, modified_date datetime, start_pos int64 DEFAULT -1,"
    u" end_pos int64 DEFAULT -1, poster_frame_pos int64 DEFAULT -1, width integer, height integer, duration int64,"
    u" repeating boolean, clip_title integer, clip_chapter integer, clip_angle integer, clip_audio integer,"
    u" clip_subpicture integer, clip_segment_start_pos int64, clip_segment_duration int64, clip_fps_flag integer,"
    u" thumbnail jpeg)",
    u"CREATE TABLE resource_dvd_disk (disk_uid text, disk_name text)",
    u"CREATE TABLE resource_dvd_pc (segment_bookmark blob, clip_bookmark blob, bookmark_os_ver integer)",
};

// The declaration a written field of another table is kept with.
String DeclOf(TkvFieldType Type) {
  switch (Type) {
    case dtByte: return u"int8";
    case dtInt: return u"int32";
    case dtInt64: return u"int64";
    case dtDateTime: return u"datetime";
    case dtNumeric: return u"double";
    case dtBoolean: return u"boolean";
    case dtBlob: return u"blob";
    case dtJPEG: return u"jpeg";
    default: return u"text";
  }
}

// Rows stored in a real SQLite file and read back.
class TRowFile {
 public:
  TRowFile() : FDB(UTF8ToUTF16(lmrtest::MakeTempDir("video-rows") + "/rows.db"), false, String()) {
    for (const char16_t* SQL : KindTables) FDB.ExecSQL(SQL);
  }
  TkvSQLiteDB& DB() { return FDB; }
  // An empty row of a kind table, with the table's fields.
  std::unique_ptr<TkvDataSet> NewRow(const String& Table) {
    std::unique_ptr<TkvDataSet> Row = FDB.ExecSQLResultTable(u"SELECT * FROM " + Table + u" WHERE 0");
    Row->AddRecord();
    return Row;
  }
  // Stores Row in Table (made from Row's fields when the file has none such) and reads it back.
  std::unique_ptr<TkvDataSet> Store(TkvDataSet& Row, const String& Table) {
    if (FDB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name = '" + Table + u"'") == 0) {
      String Columns;
      for (int32_t I = 0; I < Row.FieldCount(); ++I)
        Columns += (I > 0 ? u", " : u"") + Row.GetField(I)->FieldName() + u" " + DeclOf(Row.GetField(I)->FieldType());
      FDB.ExecSQL(u"CREATE TABLE " + Table + u" (" + Columns + u")");
    }
    FDB.ExecSQL(u"DELETE FROM " + Table);
    FDB.Insert(Row, Table, u"rowid");
    std::unique_ptr<TkvDataSet> Back = FDB.ExecSQLResultTable(u"SELECT * FROM " + Table);
    EXPECT_TRUE(Back->First());
    return Back;
  }

 private:
  TkvSQLiteDB FDB;
};

// A resource with every clip fact set to a value of its own.
void FillClip(TkvVideoResource& R) {
  R.SetStartPos(20000000);
  R.SetEndPos(90000000);
  R.SetPosterFramePos(30000000);
  R.SetDuration(120000000);
  R.SetvStreamCount(1);
  R.SetaStreamCount(2);
  R.SetvStreamType(27);
  R.SetaStreamType(86018);
  R.SetaStreamProfile(1);
  R.SetVolume(35);
  R.SetMute(true);
  R.SetRepeatingType(tsFalse);
  R.SetAlphaChannelMode(acmTopToBottom);
}

}  // namespace

// What a resource writes, stored in a real SQLite file and read back, gives the same clip: per
// kind, in a presentation's kind rows and in a media-library row. A DVD keeps no stream facts
// in a presentation but its clip, disc, bookmark and still picture; only a video keeps an alpha
// mode; sound settings live only in the library, where the painter's win.
TEST(VideoResourceStorage, RowsRoundTripThroughAFileByKind) {
  struct TCase {
    const char* Name;
    TkvShowResourceType Type;
    bool MediaData, WithPainter;
    bool Still = true;
  } Cases[] = {
      {"video", rtVideo, false, false},
      {"audio", rtAudio, false, false},
      {"dvd", rtDVD, false, false},
      {"dvd without a still picture", rtDVD, false, false, false},
      {"library video", rtVideo, true, false},
      {"library audio, painter", rtAudio, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    lmrtest::TModelController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlideElement* E = lmrtest::AddSlide(P)->CreateElement(etVideo, -1);
    TkvElementPainter* Painter = E->ForegroundPainter();
    // A painter keeps a repeat type only for a media resource of its own.
    Painter->SetResource(new TkvVideoResource());
    Painter->SetVolume(60);
    Painter->SetMute(false);
    Painter->SetRepeatingType(tsTrue);

    TkvVideoResource R;
    R.SetResourceType(C.Type);
    FillClip(R);
    std::unique_ptr<TkvBitmap> Still = TkvBitmap::CreateBitmap(btSafe, 40, 30);
    Still->Clear(TAlphaColor(0xFF3060A0));
    if (C.Type == rtDVD) {
      // A disc keeps no alpha mode.
      R.SetAlphaChannelMode(acmAuto);
      R.DVDClipProps()->SetDVDClipDiskUID(u"0011223344556677");
      R.DVDClipProps()->SetDVDClipDiskVolume(u"MY_DISC");
      R.DVDClipProps()->SetDVDClipTitle(2);
      R.DVDClipProps()->SetDVDClipChapter(4);
      R.DVDClipProps()->SetDVDClipSegStartPos(450000);
      TMemoryStream Mark;
      const uint8_t Bytes[] = {9, 8, 7, 6, 5, 4};
      Mark.WriteBuffer(Bytes, 6);
      R.DVDClipProps()->SetDVDClipBookMark(&Mark);
      R.SetDVDPosterFrame(C.Still ? Still.get() : nullptr);
    }

    TRowFile File;
    std::vector<std::unique_ptr<TkvDataSet>> Rows;
    std::vector<String> Tables;
    auto Add = [&](std::unique_ptr<TkvDataSet> Row, const String& Table) {
      Rows.push_back(std::move(Row));
      Tables.push_back(Table);
    };
    auto Fresh = [] {
      auto Row = std::make_unique<TkvDataSet>();
      Row->AddRecord();
      return Row;
    };
    if (C.MediaData) {
      Add(Fresh(), u"media");
    } else if (C.Type == rtDVD) {
      Add(Fresh(), u"resource");
      Add(File.NewRow(u"resource_dvd"), u"resource_dvd");
      Add(File.NewRow(u"resource_dvd_disk"), u"resource_dvd_disk");
      Add(File.NewRow(u"resource_dvd_pc"), u"resource_dvd_pc");
    } else {
      Add(Fresh(), u"resource");
      Add(File.NewRow(u"resource_video"), u"resource_video");
      Add(Fresh(), u"file");
    }
    std::vector<TkvDataSet*> Out;
    for (auto& Row : Rows) Out.push_back(Row.get());
    R.AssignTo(Out, C.MediaData, nullptr, C.WithPainter ? Painter : nullptr);

    // Every row but the presentation's resource row (the base's) goes through the file.
    std::vector<std::unique_ptr<TkvDataSet>> Stored;
    std::vector<TkvDataSet*> In;
    for (size_t I = 0; I < Rows.size(); ++I) {
      if (!C.MediaData && I == 0) {
        In.push_back(Rows[I].get());
        continue;
      }
      Stored.push_back(File.Store(*Rows[I], Tables[I]));
      In.push_back(Stored.back().get());
    }
    TkvVideoResource Back;
    Back.SetResourceType(C.Type);
    Back.Assign(nullptr, In, C.MediaData, nullptr, u"", u"");

    EXPECT_EQ(Back.StartPos(), 20000000);
    EXPECT_EQ(Back.EndPos(), 90000000);
    EXPECT_EQ(Back.Duration(), 70000000);
    EXPECT_EQ(Back.PosterFramePos(), C.Type == rtAudio ? -1 : 30000000);
    const bool Streams = C.MediaData || C.Type != rtDVD;
    EXPECT_EQ(Back.aStreamCount(), Streams ? 2 : 0);
    EXPECT_EQ(Back.vStreamType(), Streams ? 27 : -1);
    EXPECT_EQ(Back.aStreamType(), Streams ? 86018 : -1);
    EXPECT_EQ(Back.aStreamProfile(), Streams ? 1 : -1);
    EXPECT_EQ(Back.AlphaChannelMode(), C.Type == rtVideo ? acmTopToBottom : acmAuto);
    EXPECT_EQ(Back.Volume(), !C.MediaData ? 100 : C.WithPainter ? 60 : 35);
    EXPECT_EQ(Back.Mute(), C.MediaData && !C.WithPainter);
    EXPECT_EQ(Back.RepeatingType(), !C.MediaData ? tsAutomatic : C.WithPainter ? tsTrue : tsFalse);
    if (C.Type == rtDVD) {
      EXPECT_EQ(Back.DVDClipProps()->DVDClipDiskUID(), u"0011223344556677");
      EXPECT_EQ(Back.DVDClipProps()->DVDClipDiskVolume(), u"MY_DISC");
      EXPECT_EQ(Back.DVDClipProps()->DVDClipTitle(), 2);
      EXPECT_EQ(Back.DVDClipProps()->DVDClipChapter(), 4);
      EXPECT_EQ(Back.DVDClipProps()->DVDClipSegStartPos(), 450000);
      EXPECT_EQ(Back.DVDClipProps()->DVDClipBookMark()->Size(), 6);
      EXPECT_EQ(Back.DataHash(), R.DataHash()) << "the same clip";
      TkvBitmap Picture;
      Back.GetDVDPosterFrame(Picture);
      if (!C.Still) {
        EXPECT_TRUE(Picture.IsEmpty());
        continue;
      }
      ASSERT_EQ(Picture.Width(), 40);
      ASSERT_EQ(Picture.Height(), 30);
      TBitmapData Data;
      ASSERT_TRUE(Picture.Map(TMapAccess::Read, Data));
      const uint32_t Px = static_cast<const uint32_t*>(Data.Data)[15 * (Data.Pitch / 4) + 20];
      Picture.Unmap(Data);
      // Stored as a JPEG: near, not exact.
      for (int Shift : {0, 8, 16}) EXPECT_NEAR(int((Px >> Shift) & 0xFF), int((0xFF3060A0u >> Shift) & 0xFF), 6);
    }
  }
}

// DVD rows of a damaged or foreign file: text where numbers belong, a disc uid of stray bytes and
// bookmarks of any size or type read without a fault, with or without a still picture, and what
// was read writes back. (A picture column that does not decode fails the query itself, before
// the resource sees the row.) The sanitizer build runs it.
TEST(VideoResourceStorage, DamagedDVDRowsReadWithoutAFault) {
  // A real JPEG of the still picture, as a writer stores it.
  TRowFile File;
  std::vector<uint8_t> Jpeg;
  {
    std::unique_ptr<TkvDataSet> Row = File.NewRow(u"resource_dvd");
    std::unique_ptr<TkvBitmap> Still = TkvBitmap::CreateBitmap(btSafe, 48, 32);
    Still->Clear(TAlphaColor(0xFF336699));
    Row->FieldByName(u"thumbnail")->GetBitmap()->Assign(Still.get());
    Row->FieldByName(u"thumbnail")->SetModified(true);
    std::unique_ptr<TkvDataSet> Back = File.Store(*Row, u"resource_dvd");
    File.DB().ExecSQL(u"CREATE TABLE raw (b blob)");
    File.DB().ExecSQL(u"INSERT INTO raw SELECT thumbnail FROM resource_dvd");
    const std::unique_ptr<TkvDataSet> Bytes = File.DB().ExecSQLResultTable(u"SELECT b FROM raw");
    ASSERT_TRUE(Bytes->First());
    TMemoryStream* S = Bytes->FieldByName(u"b")->GetBlobStream();
    ASSERT_NE(S, nullptr);
    Jpeg.resize(size_t(S->Size()));
    S->ReadBuffer(Jpeg.data(), S->Size());
    ASSERT_GT(Jpeg.size(), 100u);
  }
  const std::vector<std::vector<uint8_t>> Pictures = {{}, Jpeg};
  for (size_t I = 0; I < Pictures.size(); ++I) {
    SCOPED_TRACE(I);
    const bool Whole = !Pictures[I].empty();
    TkvSQLiteDB& DB = File.DB();
    for (const char16_t* Table : {u"resource_dvd", u"resource_dvd_disk", u"resource_dvd_pc"})
      DB.ExecSQL(String(u"DELETE FROM ") + Table);
    String Hex;
    for (uint8_t B : Pictures[I]) Hex += Format(u"%.2X", {int32_t(B)});
    DB.ExecSQL(
        u"INSERT INTO resource_dvd (clip_title, clip_chapter, clip_angle, start_pos, thumbnail) VALUES "
        u"('two', 1e300, -7, 'x', " +
        (Whole ? u"X'" + Hex + u"'" : String(u"NULL")) + u")");
    DB.ExecSQL(u"INSERT INTO resource_dvd_disk (disk_uid, disk_name) VALUES (X'00FFD800', 12)");
    DB.ExecSQL(
        u"INSERT INTO resource_dvd_pc (segment_bookmark, clip_bookmark, bookmark_os_ver) VALUES "
        u"('text', zeroblob(70000), 'v')");
    std::vector<std::unique_ptr<TkvDataSet>> Sets;
    Sets.push_back(std::make_unique<TkvDataSet>());
    Sets.back()->AddRecord();
    for (const char16_t* Table : {u"resource_dvd", u"resource_dvd_disk", u"resource_dvd_pc"}) {
      Sets.push_back(DB.ExecSQLResultTable(String(u"SELECT * FROM ") + Table));
      ASSERT_TRUE(Sets.back()->First());
    }
    std::vector<TkvDataSet*> In;
    for (auto& Set : Sets) In.push_back(Set.get());
    TkvVideoResource R;
    R.SetResourceType(rtDVD);
    EXPECT_NO_THROW(R.Assign(nullptr, In, false, nullptr, u"", u""));
    TkvBitmap Picture;
    R.GetDVDPosterFrame(Picture);
    EXPECT_EQ(Picture.Width(), Whole ? 48 : 0);
    EXPECT_EQ(R.DVDClipProps()->DVDClipBookMark()->Size(), 70000);
    // What was read writes back.
    TRowFile Out;
    std::vector<std::unique_ptr<TkvDataSet>> OutSets;
    OutSets.push_back(std::make_unique<TkvDataSet>());
    OutSets.back()->AddRecord();
    for (const char16_t* Table : {u"resource_dvd", u"resource_dvd_disk", u"resource_dvd_pc"})
      OutSets.push_back(Out.NewRow(Table));
    std::vector<TkvDataSet*> Dest;
    for (auto& Set : OutSets) Dest.push_back(Set.get());
    EXPECT_NO_THROW(R.AssignTo(Dest, false, nullptr, nullptr));
  }
}
