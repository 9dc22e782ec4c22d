// The feed's wanted input properties: what a change of them does to the resource, the byte
// sequences its two hashes are worked out over (the resource hash is stored with the element,
// the data hash decides which outputs share one device input) and what a copy takes.
#include "LM.SlideElementFeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "LM.SlideElementImage.h"
#include "ModelTestSupport.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

// Counts how often each hash is worked out, so a test sees whether a change staled it.
class TCountedFeed : public TkvFeedResource {
 public:
  // Both counters only grow. A test sets them back to zero once the hashes are cached, so a later
  // count above zero means that a hash was worked out anew.
  int32_t ResourceRuns = 0;
  int32_t DataRuns = 0;
  // Counts and then hands on to the feed's own method with the same Hash, so the value stays that
  // of a plain feed.
  void UpdateResourceHash(uint32_t& Hash) override {
    ++ResourceRuns;
    TkvFeedResource::UpdateResourceHash(Hash);
  }
  void UpdateDataHash(uint32_t& Hash) override {
    ++DataRuns;
    TkvFeedResource::UpdateDataHash(Hash);
  }
};

// The byte sequence a hash runs over, built by hand.
class THashedBytes {
 public:
  THashedBytes& U8(uint8_t V) {
    FBytes.push_back(V);
    return *this;
  }
  // Appends the Count lowest bytes of V, lowest first: LE(1920, 4) gives 80 07 00 00. Count must
  // not exceed 8, as a shift by 64 bits or more is undefined.
  THashedBytes& LE(uint64_t V, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) FBytes.push_back(uint8_t(V >> (8 * I)));
    return *this;
  }
  // An ASCII text as stored: UTF-16 low byte first, empty as FF FF 1F 00.
  THashedBytes& Text(const char* S) {
    // An empty text still leaves four bytes in the sequence. Any other text is its characters
    // alone, with no length or end mark: "cam" gives 63 00 61 00 6D 00.
    if (*S == 0) return U8(0xFF).U8(0xFF).U8(0x1F).U8(0x00);
    for (; *S; ++S) U8(uint8_t(*S)).U8(0);
    return *this;
  }
  // 32-bit FNV-1a from its offset basis.
  uint32_t Fnv1a() const {
    // The exclusive-or comes before the multiplication, which is what makes it FNV-1a. The product
    // must wrap at 32 bits, so H stays unsigned; with no bytes at all the offset basis itself
    // comes back.
    uint32_t H = 0x811C9DC5u;
    for (uint8_t B : FBytes) {
      H ^= B;
      H *= 0x01000193u;
    }
    return H;
  }

 private:
  std::vector<uint8_t> FBytes;
};

}  // namespace

// Each case takes a new feed, marks it prepared, has both hashes cached and then makes one change.
// Prepared and the two run counters then tell whether the feed noticed it.
TEST(FeedResource, APropertySetChangeUnpreparesAndStalesBothHashesAnEqualOneNothing) {
  struct TCase {
    const char* Name;
    std::function<void(TkvFeedResource&)> Change;
    bool Changes;
  };
  // The cases marked false set what a new feed already holds: width 0, connection -1 or a set
  // equal to the default one. A feed that reacted to the call rather than to a difference would
  // fail them.
  const TCase Cases[] = {
      {"video width", [](TkvFeedResource& R) { R.VideoProps()->SetWidth(1280); }, true},
      {"field order", [](TkvFeedResource& R) { R.VideoProps()->SetFieldDominance(TkvFieldDominance::Upper); }, true},
      {"colour space",
       [](TkvFeedResource& R) { R.VideoProps()->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}"); }, true},
      {"audio connection", [](TkvFeedResource& R) { R.AudioProps()->SetConnectionID(2); }, true},
      {"a batch of two",
       [](TkvFeedResource& R) {
         // Two setters inside one update bracket. The feed has to be stale once the bracket is
         // closed; how often it is told is not checked.
         R.VideoProps()->BeginUpdate();
         R.VideoProps()->SetWidth(720);
         R.VideoProps()->SetHeight(576);
         R.VideoProps()->EndUpdate();
       },
       true},
      {"a set copied in",
       [](TkvFeedResource& R) {
         // This set ends with the lambda, while the hashes are read afterwards, so the case relies
         // on the feed taking over the values and not the address.
         TkvDeviceVideoProps Wanted;
         Wanted.SetFrameRate(400000);
         R.SetVideoProps(&Wanted);
       },
       true},
      {"the width it has", [](TkvFeedResource& R) { R.VideoProps()->SetWidth(0); }, false},
      {"the connection it has", [](TkvFeedResource& R) { R.AudioProps()->SetConnectionID(-1); }, false},
      {"nil onto the defaults", [](TkvFeedResource& R) { R.SetVideoProps(nullptr); }, false},
      {"an equal set copied in",
       [](TkvFeedResource& R) {
         TkvDeviceAudioProps Same;
         R.SetAudioProps(&Same);
       },
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountedFeed R;
    R.SetPrepared(true);
    // Reading both hashes here fills their caches. Without it they would still be due after an
    // equal change, and the false cases would count a run.
    const uint32_t Resource = R.ResourceHash();
    const uint32_t Data = R.DataHash();
    R.ResourceRuns = R.DataRuns = 0;
    C.Change(R);
    EXPECT_EQ(!R.Prepared(), C.Changes);
    (void)R.ResourceHash();
    (void)R.DataHash();
    // Reading a hash runs its update method only when it is stale, so the two reads above bring
    // the counters up just after a real change. The check is for more than zero, not for exactly
    // one run.
    EXPECT_EQ(R.ResourceRuns > 0, C.Changes);
    EXPECT_EQ(R.DataRuns > 0, C.Changes);
    if (!C.Changes) {
      EXPECT_EQ(R.ResourceHash(), Resource);
      EXPECT_EQ(R.DataHash(), Data);
    }
  }
}

// The resource hash: the base part (uid, type byte, five metadata texts), the video device
// id, the feed type, the video set's fold (field order only when known) and the audio
// set's. The data hash: the video device id and both connections, nothing of the base.
TEST(FeedResource, HashesRunOverTheStoredBytesInOrder) {
  struct TCase {
    const char* Name;
    const char* VideoID;
    TkvFieldDominance Field;
    const char* ColorSpace;
  };
  // The first two cases differ in the field order alone, so they show the one byte that it adds.
  // The third puts the empty mark in place of the device id and a real text in place of the empty
  // colour space.
  const TCase Cases[] = {
      {"field order known", "cam", TkvFieldDominance::Upper, ""},
      {"field order unknown", "cam", TkvFieldDominance::Unknown, ""},
      {"no device, a colour space", "", TkvFieldDominance::Progressive, "{32595559-0000-0010-8000-00AA00389B71}"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvFeedResource R;
    R.SetUID(u"F1");
    R.SetVideoDeviceID(UTF8ToUTF16(C.VideoID));
    R.SetAudioDeviceID(u"hw:1,0");  // takes part in neither hash
    R.SetFeedType(1);
    TkvDeviceVideoProps* V = R.VideoProps();
    V->SetVideoStandard(16);
    V->SetWidth(1920);
    V->SetHeight(1080);
    // The setter is left out for an empty colour space, because it would store the empty GUID's
    // text and the hash would then run over that text instead of the empty mark.
    if (*C.ColorSpace) V->SetColorSpace(UTF8ToUTF16(C.ColorSpace));
    V->SetConnectionID(2);
    V->SetFrameRate(333667);
    V->SetFieldDominance(C.Field);
    R.AudioProps()->SetConnectionID(3);

    THashedBytes Resource;
    // The five metadata texts are unset here, so each adds the four-byte empty mark, twenty bytes
    // in all between the type byte and the device id.
    Resource.Text("F1").U8(rtFeed);
    for (int32_t I = 0; I < 5; ++I) Resource.Text("");
    Resource.Text(C.VideoID).LE(1, 4);
    // The order must match the feed's own: standard, width, height, colour space, connection,
    // frame rate. The frame rate takes eight bytes, so 333667 goes in as 63 17 05 00 and four zero
    // bytes; the other numbers take four.
    Resource.LE(16, 4).LE(1920, 4).LE(1080, 4).Text(C.ColorSpace).LE(2, 4).LE(333667, 8);
    // An unknown field order adds no byte, not a zero, so the audio connection then follows the
    // frame rate directly. A zero byte here would give such feeds another hash.
    if (C.Field != TkvFieldDominance::Unknown) Resource.U8(uint8_t(C.Field));
    Resource.LE(3, 4);
    EXPECT_EQ(R.ResourceHash(), Resource.Fnv1a());

    THashedBytes Data;
    // For "cam" this is 14 bytes: six of text and four for each connection. Width is not among
    // them, so a new width makes the data hash run again but leaves its value, and outputs that
    // differ only in width still share an input.
    Data.Text(C.VideoID).LE(2, 4).LE(3, 4);
    EXPECT_EQ(R.DataHash(), Data.Fnv1a());
    // The key's second half hashes the same content from its own basis.
    EXPECT_NE(R.SecondDataHash(), R.DataHash());

    // Both hashes have been read by now. After ResourceChanged the resource hash has to take the
    // new title in, while the data hash must come to the same value as before.
    R.SetTitle(u"Pulpit");
    R.ResourceChanged();
    EXPECT_EQ(R.DataHash(), Data.Fnv1a()) << "the base part stays out of the data hash";
    EXPECT_NE(R.ResourceHash(), Resource.Fnv1a());
  }
}

// A copy takes every persistent fact of the feed, the wanted input properties included, so
// that it shares the source's run-time data; what is not a feed gives only the base part.
TEST(FeedResource, ACopyTakesTheDevicesSettingsAndInputProperties) {
  // The settings are chosen away from a new feed's defaults, such as volume 40 against 100 and
  // mute on against off, so that one the copy missed would show as a default.
  TkvFeedResource Src;
  Src.SetTitle(u"Pulpit");
  Src.SetVideoDeviceID(u"/dev/video2");
  Src.SetVideoDeviceName(u"Pulpit camera");
  Src.SetAudioDeviceID(u"hw:1,0");
  Src.SetAudioDeviceName(u"Lectern mic");
  Src.SetPriority(3);
  Src.SetModifiedDate(46000.25);
  Src.SetVolume(40);
  Src.SetMute(true);
  Src.SetAspectRatio(arStretch);
  Src.SetFeedType(2);
  Src.VideoProps()->SetWidth(1920);
  Src.VideoProps()->SetFieldDominance(TkvFieldDominance::Lower);
  Src.VideoProps()->SetConnectionID(1);
  // A set copies its colour space through the setter, which stores an empty one as the empty
  // GUID's text; with one chosen, copy and source hash alike.
  Src.VideoProps()->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}");
  Src.AudioProps()->SetConnectionID(6);

  TCountedFeed Copy;
  // The copy starts out prepared and with its resource hash cached, so that Assign has something
  // to undo: both states must be gone afterwards.
  Copy.SetPrepared(true);
  (void)Copy.ResourceHash();
  Copy.ResourceRuns = 0;
  Copy.Assign(&Src);
  EXPECT_EQ(Copy.Title(), u"Pulpit");
  EXPECT_EQ(Copy.VideoDeviceID(), u"/dev/video2");
  EXPECT_EQ(Copy.VideoDeviceName(), u"Pulpit camera");
  EXPECT_EQ(Copy.AudioDeviceID(), u"hw:1,0");
  EXPECT_EQ(Copy.AudioDeviceName(), u"Lectern mic");
  EXPECT_EQ(Copy.Priority(), 3);
  EXPECT_EQ(Copy.ModifiedDate(), 46000.25);
  EXPECT_EQ(Copy.Volume(), 40);
  EXPECT_TRUE(Copy.Mute());
  EXPECT_EQ(Copy.AspectRatio(), arStretch);
  EXPECT_EQ(Copy.FeedType(), 2);
  EXPECT_TRUE(Copy.VideoProps()->IsSame(*Src.VideoProps()));
  EXPECT_TRUE(Copy.AudioProps()->IsSame(*Src.AudioProps()));
  EXPECT_FALSE(Copy.Prepared());
  EXPECT_EQ(Copy.DataHash(), Src.DataHash()) << "the copy shares the source's device input";
  // The resource hash begins with the uid, so the copy is given the source's uid before the two
  // hashes are compared.
  Copy.SetUID(Src.UID());
  EXPECT_EQ(Copy.ResourceHash(), Src.ResourceHash());
  // The counter was zeroed after the first read, so a run here proves that the hash cached before
  // Assign was not handed out again.
  EXPECT_GT(Copy.ResourceRuns, 0);

  TkvImageResource Image;
  Image.SetTitle(u"Poster");
  // An image gives its title and nothing else that is checked here: the device id and the width
  // taken from the earlier copy must stay.
  Copy.Assign(&Image);
  EXPECT_EQ(Copy.Title(), u"Poster");
  EXPECT_EQ(Copy.VideoDeviceID(), u"/dev/video2");
  EXPECT_EQ(Copy.VideoProps()->Width(), 1920);
}

// ---------------------------------------------------------------------------
// Stored rows: the media row (library mode), the feed row and the two device rows
// ---------------------------------------------------------------------------

namespace {

// A file with a feed table and the two device tables; a media row's table is made from the
// row's own fields.
class TFeedRowFile {
 public:
  TFeedRowFile() : FDB(UTF8ToUTF16(lmrtest::MakeTempDir("feed-rows") + "/rows.db"), false, String()) {
    // The tables are made at once because NewRow selects from them. The declared types matter too:
    // the png column is read as a picture, while the same bytes in a blob column come back raw.
    FDB.ExecSQL(u"CREATE TABLE resource_feed (feed_type int8, modified_date datetime, thumbnail png)");
    FDB.ExecSQL(
        u"CREATE TABLE device_video (device_uid text, connection_id integer, device_name text, width integer,"
        u" height integer, frame_rate integer, field_dominance int8, color_space text, video_standard integer)");
    FDB.ExecSQL(u"CREATE TABLE device_audio (device_uid text, connection_id integer, device_name text)");
  }
  TkvSQLiteDB& DB() { return FDB; }
  // "WHERE 0" matches nothing, so the result has the table's columns but no record; AddRecord then
  // gives it one blank record to fill.
  std::unique_ptr<TkvDataSet> NewRow(const String& Table) {
    std::unique_ptr<TkvDataSet> Row = FDB.ExecSQLResultTable(u"SELECT * FROM " + Table + u" WHERE 0");
    Row->AddRecord();
    return Row;
  }
  // Stores Row in Table (made from Row's fields when the file has none such) and reads it back.
  std::unique_ptr<TkvDataSet> Store(TkvDataSet& Row, const String& Table) {
    // The name is looked up in SQLite's own list of tables. The three device and feed tables are
    // found there, while a media row's table is missing at first and is made from the row.
    if (FDB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name = '" + Table + u"'") == 0) {
      String Columns;
      for (int32_t I = 0; I < Row.FieldCount(); ++I) {
        const TkvFieldType T = Row.GetField(I)->FieldType();
        // Booleans are stored as integers, and a field kind not named here falls through to text.
        // An integer field "volume" followed by a date field "modified_date" gives "volume
        // integer, modified_date datetime".
        const char16_t* Decl = T == dtInt || T == dtBoolean ? u"integer"
                               : T == dtInt64               ? u"int64"
                               : T == dtDateTime            ? u"datetime"
                                                            : u"text";
        Columns += (I > 0 ? u", " : u"") + Row.GetField(I)->FieldName() + u" " + Decl;
      }
      FDB.ExecSQL(u"CREATE TABLE " + Table + u" (" + Columns + u")");
    }
    // Older rows are removed first, so the select below finds just the row inserted here and First
    // stands on it.
    FDB.ExecSQL(u"DELETE FROM " + Table);
    FDB.Insert(Row, Table, u"rowid");
    std::unique_ptr<TkvDataSet> Back = FDB.ExecSQLResultTable(u"SELECT * FROM " + Table);
    EXPECT_TRUE(Back->First());
    return Back;
  }

 private:
  TkvSQLiteDB FDB;
};

// A data set with one record and no fields. It serves as the first row of a list, to which
// AssignTo adds the fields it writes.
std::unique_ptr<TkvDataSet> FreshRow() {
  auto Row = std::make_unique<TkvDataSet>();
  Row->AddRecord();
  return Row;
}

}  // namespace

// A feed is written into four rows, these pass through a database file, and a second, new feed is
// read from them. Both directions take the rows in the same order: media or base row, feed, video
// device, audio device.
TEST(FeedResourceStorage, RowsRoundTripThroughAFile) {
  struct TCase {
    const char* Name;
    bool MediaData, WithPainter, Picture;
  } Cases[] = {
      {"presentation", false, false, true},
      {"presentation without a picture", false, false, false},
      {"library", true, false, true},
      {"library, painter", true, true, false},
  };
  // The half stands for noon, so a date stored without its time of day would be twelve hours out
  // and fail the one-second tolerance below.
  const double When = 46000.5;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    lmrtest::TModelController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    // The painter is made in every case but handed over only in the painter case. Its volume, mute
    // and aspect ratio all differ from the feed's, so the values read back tell which of the two
    // was stored.
    TkvElementPainter* Painter = lmrtest::AddSlide(P)->CreateElement(etVideo, -1)->ForegroundPainter();
    Painter->SetVolume(60);
    Painter->SetMute(false);
    Painter->SetAspectRatio(arStretch);

    TkvFeedResource R;
    R.SetVideoDeviceID(u"/dev/video2");
    R.SetVideoDeviceName(u"Kamera vorne");
    R.SetAudioDeviceID(u"alsa:hw:1,0");
    R.SetAudioDeviceName(u"Pult");
    R.SetFeedType(99);
    R.SetVolume(35);
    R.SetMute(true);
    R.SetAspectRatio(arZoom);
    R.SetModifiedDate(When);
    R.VideoProps()->SetWidth(1280);
    R.VideoProps()->SetHeight(720);
    R.VideoProps()->SetFrameRate(500000);
    R.VideoProps()->SetFieldDominance(TkvFieldDominance::Upper);
    R.VideoProps()->SetConnectionID(3);
    R.VideoProps()->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}");
    R.VideoProps()->SetVideoStandard(16);
    R.AudioProps()->SetConnectionID(7);
    std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btSafe, 40, 30);
    Picture->Clear(TAlphaColor(0xFF3060A0));
    R.SetPosterFrame(C.Picture ? Picture.get() : nullptr);

    TFeedRowFile File;
    std::vector<std::unique_ptr<TkvDataSet>> Rows;
    Rows.push_back(FreshRow());
    Rows.push_back(File.NewRow(u"resource_feed"));
    Rows.push_back(File.NewRow(u"device_video"));
    Rows.push_back(File.NewRow(u"device_audio"));
    // Runs parallel to Rows: the index of a row gives the table it is stored in.
    const String Tables[] = {u"media", u"resource_feed", u"device_video", u"device_audio"};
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
      // Stored keeps the data sets alive, while In holds plain pointers to them. Growing Stored
      // moves the owning pointers but not the data sets, so the pointers in In stay valid.
      Stored.push_back(File.Store(*Rows[I], Tables[I]));
      In.push_back(Stored.back().get());
    }
    TkvFeedResource Back;
    Back.Assign(nullptr, In, C.MediaData, nullptr, u"", u"");

    EXPECT_EQ(Back.VideoDeviceID(), u"/dev/video2");
    EXPECT_EQ(Back.VideoDeviceName(), u"Kamera vorne");
    EXPECT_EQ(Back.AudioDeviceID(), u"alsa:hw:1,0");
    EXPECT_EQ(Back.AudioDeviceName(), u"Pult");
    EXPECT_EQ(Back.FeedType(), 99);
    EXPECT_NEAR(Back.ModifiedDate(), When, 1.0 / 86400);
    EXPECT_EQ(Back.VideoProps()->ColorSpace(), R.VideoProps()->ColorSpace());
    EXPECT_EQ(Back.VideoProps()->VideoStandard(), R.VideoProps()->VideoStandard());
    EXPECT_EQ(Back.VideoProps()->FrameRate(), R.VideoProps()->FrameRate());
    EXPECT_EQ(Back.VideoProps()->ConnectionID(), R.VideoProps()->ConnectionID());
    // The height is not compared by itself; it takes part through the hash of the video set.
    EXPECT_EQ(Back.VideoProps()->Hash(), R.VideoProps()->Hash());
    EXPECT_EQ(Back.AudioProps()->Hash(), R.AudioProps()->Hash());
    EXPECT_EQ(Back.VideoProps()->Width(), 1280);
    EXPECT_EQ(Back.VideoProps()->FieldDominance(), TkvFieldDominance::Upper);
    EXPECT_EQ(Back.AudioProps()->ConnectionID(), 7);
    // The sound settings and aspect ratio live in the media row only.
    const bool FromPainter = C.MediaData && C.WithPainter;
    // A presentation's rows carry none of the three settings, so a new feed's 100, unmuted and
    // arAuto remain. A library row gives the feed's 35, muted and arZoom, or with a painter its
    // 60, unmuted and arStretch.
    EXPECT_EQ(Back.Volume(), !C.MediaData ? 100 : FromPainter ? 60 : 35);
    EXPECT_EQ(Back.Mute(), C.MediaData && !FromPainter);
    EXPECT_EQ(Back.AspectRatio(), !C.MediaData ? arAuto : FromPainter ? arStretch : arZoom);
    if (C.MediaData) {
      // In library mode the wanted video size is also written to the media row's own width and
      // height, checked here on the row as read back from the file.
      EXPECT_EQ(ResourceFieldInt64(In[0], u"width"), 1280);
      EXPECT_EQ(ResourceFieldInt64(In[0], u"height"), 720);
      EXPECT_GT(ResourceFieldInt64(In[0], u"revision"), 0);
    }
    TkvBitmap Read;
    Back.GetPosterFrame(Read);
    // With no picture stored, Read stays empty with width 0. This one is an ASSERT so that no
    // pixel is read from a picture of the wrong size.
    ASSERT_EQ(Read.Width(), C.Picture ? 40 : 0);
    if (C.Picture) {
      EXPECT_EQ(Read.Height(), 30);
      // A lossless picture: the colour comes back exactly.
      EXPECT_EQ(lmrtest::PixelAt(Read, 20, 15), 0xFF3060A0u);
    }
  }
}

// Feed types 3 and 99 are kept, while -1, 4, 98 and 300 read as 0. An aspect of 4294967298 is 2^32
// + 2: cut to 32 bits it would be 2, which lies inside the accepted range, so the check has to
// come before the narrowing.
TEST(FeedResourceStorage, StoredKindsAndAspectsOutOfRangeReadAsDefaults) {
  struct TCase {
    int64_t FeedType, Aspect;
    int32_t WantFeedType;
    TAspectRatio WantAspect;
  } Cases[] = {
      {3, 3, 3, arZoom},   {99, 1, 99, arMaintain}, {4, 4, 0, arAuto},
      {-1, -1, 0, arAuto}, {98, 255, 0, arAuto},    {300, 4294967298LL, 0, arAuto},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.FeedType);
    TFeedRowFile File;
    TkvSQLiteDB& DB = File.DB();
    DB.ExecSQL(u"CREATE TABLE media (volume integer, mute integer, aspect_type integer, modified_date datetime)");
    DB.ExecSQL(u"INSERT INTO media VALUES (50, 1, " + UTF8ToUTF16(std::to_string(C.Aspect)) + u", NULL)");
    DB.ExecSQL(u"INSERT INTO resource_feed (feed_type) VALUES (" + UTF8ToUTF16(std::to_string(C.FeedType)) + u")");
    DB.ExecSQL(u"INSERT INTO device_video (device_uid) VALUES ('v')");
    DB.ExecSQL(u"INSERT INTO device_audio (device_uid) VALUES ('a')");
    std::vector<std::unique_ptr<TkvDataSet>> Sets;
    for (const char16_t* Table : {u"media", u"resource_feed", u"device_video", u"device_audio"}) {
      Sets.push_back(DB.ExecSQLResultTable(String(u"SELECT * FROM ") + Table));
      ASSERT_TRUE(Sets.back()->First());
    }
    std::vector<TkvDataSet*> In;
    for (auto& Set : Sets) In.push_back(Set.get());
    TkvFeedResource R;
    R.Assign(nullptr, In, true, nullptr, u"", u"");
    EXPECT_EQ(R.FeedType(), C.WantFeedType);
    EXPECT_EQ(R.AspectRatio(), C.WantAspect);
    // A kind or aspect that is out of range falls back by itself; the other columns of the same
    // rows are still read.
    EXPECT_EQ(R.Volume(), 50);
    EXPECT_TRUE(R.Mute());
    EXPECT_EQ(R.VideoDeviceID(), u"v");
  }
}

// The feed needs four row sets, so zero to three must raise in both modes, for reading as well as
// for writing.
TEST(FeedResourceStorage, TooFewRowSetsRaiseBeforeAnythingChanges) {
  for (size_t Count = 0; Count < 4; ++Count) {
    for (const bool MediaData : {false, true}) {
      SCOPED_TRACE(testing::Message() << Count << " sets, library " << MediaData);
      std::vector<std::unique_ptr<TkvDataSet>> Sets;
      std::vector<TkvDataSet*> List;
      for (size_t I = 0; I < Count; ++I) {
        Sets.push_back(FreshRow());
        // The rows hold usable values that differ from the feed's, so a read that took one over
        // before raising would show up in R.
        Sets.back()->AddField(u"device_uid", dtStr)->SetAsString(u"other");
        Sets.back()->AddField(u"feed_type", dtInt)->SetAsInteger(2);
        List.push_back(Sets.back().get());
      }
      TkvFeedResource R;
      R.SetVideoDeviceID(u"/dev/video0");
      R.SetFeedType(1);
      EXPECT_THROW(R.Assign(nullptr, List, MediaData, nullptr, u"", u""), Exception);
      EXPECT_EQ(R.VideoDeviceID(), u"/dev/video0");
      EXPECT_EQ(R.FeedType(), 1);
      EXPECT_THROW(R.AssignTo(List, MediaData, nullptr, nullptr), Exception);
      // The rows still hold 2 while the feed has 1, so a write made before the exception would be
      // seen. With no sets the loop has nothing to check.
      for (TkvDataSet* Set : List) EXPECT_EQ(ResourceFieldInt64(Set, u"feed_type"), 2);
    }
  }
}

// Each damaged picture is stored beside columns of the wrong type, read into a feed and written
// out again. A picture may be refused by the data layer, but once a row is handed over, neither
// direction may raise.
TEST(FeedResourceStorage, DamagedRowsReadWithoutAFault) {
  // A real PNG of a stored picture, as a writer stores it.
  TFeedRowFile File;
  TkvSQLiteDB& DB = File.DB();
  std::vector<uint8_t> Png;
  {
    std::unique_ptr<TkvDataSet> Row = File.NewRow(u"resource_feed");
    std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btSafe, 24, 16);
    Picture->Clear(TAlphaColor(0xFF336699));
    Row->FieldByName(u"thumbnail")->GetBitmap()->Assign(Picture.get());
    // The picture was changed through the field's bitmap and not through a setter of the field, so
    // the field is marked as modified by hand before the row is stored.
    Row->FieldByName(u"thumbnail")->SetModified(true);
    (void)File.Store(*Row, u"resource_feed");
    DB.ExecSQL(u"CREATE TABLE raw (b blob)");
    // Copying the thumbnail into a blob column gives access to its stored bytes, which the png
    // column would hand back as a decoded picture.
    DB.ExecSQL(u"INSERT INTO raw SELECT thumbnail FROM resource_feed");
    const std::unique_ptr<TkvDataSet> Bytes = DB.ExecSQLResultTable(u"SELECT b FROM raw");
    ASSERT_TRUE(Bytes->First());
    TMemoryStream* S = Bytes->FieldByName(u"b")->GetBlobStream();
    ASSERT_NE(S, nullptr);
    Png.resize(size_t(S->Size()));
    S->ReadBuffer(Png.data(), S->Size());
    // The cuts and flips below use fixed offsets up to 33 and one six bytes before the end, so a
    // shorter picture would put them out of range.
    ASSERT_GT(Png.size(), 40u);
  }
  // Truncations and byte flips of the picture, each beside columns of the wrong type.
  std::vector<std::vector<uint8_t>> Pictures;
  // Cut 8 leaves just the PNG signature, and cut 33 leaves the signature with the complete header
  // chunk but no image data. The last cut lacks a single byte.
  for (size_t Cut : {size_t(0), size_t(1), size_t(8), size_t(33), Png.size() / 2, Png.size() - 1})
    Pictures.emplace_back(Png.begin(), Png.begin() + std::ptrdiff_t(Cut));
  // Offset 12 hits the name of the header chunk and offset 20 the top byte of the height, which
  // turns 16 rows into more than a thousand million. Six bytes before the end lies in the name of
  // the closing chunk.
  for (size_t At : {size_t(12), size_t(20), Png.size() / 2, Png.size() - 6}) {
    Pictures.push_back(Png);
    Pictures.back()[At] ^= 0x5A;
  }
  // The undamaged picture must stay last, since the checks below know it by its index.
  Pictures.push_back(Png);
  for (size_t I = 0; I < Pictures.size(); ++I) {
    SCOPED_TRACE(I);
    for (const char16_t* Table : {u"resource_feed", u"device_video", u"device_audio"})
      DB.ExecSQL(String(u"DELETE FROM ") + Table);
    String Hex;
    // Two digits for each byte, so 5 becomes 05: SQLite's X'..' literal needs an even number of
    // them.
    for (uint8_t B : Pictures[I]) Hex += Format(u"%.2X", {int32_t(B)});
    // SQLite's column types are only preferences, so the text and the blob are stored as they are
    // in the number and date columns. The empty cut goes in as NULL.
    DB.ExecSQL(u"INSERT INTO resource_feed (feed_type, modified_date, thumbnail) VALUES ('kamera', X'00FF', " +
               (Pictures[I].empty() ? String(u"NULL") : u"X'" + Hex + u"'") + u")");
    DB.ExecSQL(
        u"INSERT INTO device_video (device_uid, connection_id, device_name, width, height, frame_rate,"
        u" field_dominance, color_space, video_standard) VALUES (X'00D8FF', 'x', 12, 1e300, -7, 'y', 200,"
        u" zeroblob(9), 'z')");
    DB.ExecSQL(u"INSERT INTO device_audio (device_uid, connection_id, device_name) VALUES (3.5, X'01', NULL)");
    std::vector<std::unique_ptr<TkvDataSet>> Sets;
    // The first row has no fields at all, so reading and writing also have to cope with missing
    // columns.
    Sets.push_back(FreshRow());
    // The data layer decodes a picture as it reads the row and raises on one that does not
    // decode; a row it hands over must read without a fault.
    try {
      Sets.push_back(DB.ExecSQLResultTable(u"SELECT * FROM resource_feed"));
    } catch (const Exception&) {
      // Refusing a picture is allowed for the damaged ones, but not for the whole one at the end.
      EXPECT_LT(I + 1, Pictures.size());
      continue;
    }
    ASSERT_TRUE(Sets.back()->First());
    for (const char16_t* Table : {u"device_video", u"device_audio"}) {
      Sets.push_back(DB.ExecSQLResultTable(String(u"SELECT * FROM ") + Table));
      ASSERT_TRUE(Sets.back()->First());
    }
    std::vector<TkvDataSet*> In;
    for (auto& Set : Sets) In.push_back(Set.get());
    TkvFeedResource R;
    EXPECT_NO_THROW(R.Assign(nullptr, In, false, nullptr, u"", u""));
    // The text 'kamera' is no number and must read as feed type 0.
    EXPECT_EQ(R.FeedType(), 0);
    TkvBitmap Picture;
    R.GetPosterFrame(Picture);
    // The size is checked for the undamaged picture alone; a damaged one that still decodes may
    // come out in whatever form the decoder gives it.
    if (I + 1 == Pictures.size()) {
      EXPECT_EQ(Picture.Width(), 24);
    }
    // What was read writes back.
    std::vector<std::unique_ptr<TkvDataSet>> OutSets;
    OutSets.push_back(FreshRow());
    OutSets.push_back(File.NewRow(u"resource_feed"));
    OutSets.push_back(File.NewRow(u"device_video"));
    OutSets.push_back(File.NewRow(u"device_audio"));
    std::vector<TkvDataSet*> Out;
    for (auto& Set : OutSets) Out.push_back(Set.get());
    EXPECT_NO_THROW(R.AssignTo(Out, false, nullptr, nullptr));
  }
}
