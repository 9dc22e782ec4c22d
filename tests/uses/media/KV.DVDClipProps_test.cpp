// A DVD clip's description: copies that own their bookmark streams, a round trip through the
// rows of the media library's tables in a real SQLite file, and the hash's inputs.
#include "KV.DVDClipProps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.DVD.VM.Types.h"
#include "KV.PolygonWrap.h"
#include "KV.SQLDB.h"
#include "TestRoot.h"

namespace {

// Copies the whole content from the start, whatever the position, and leaves the position alone.
// An empty stream gives an empty vector.
std::vector<uint8_t> Bytes(TMemoryStream* S) {
  const uint8_t* P = static_cast<const uint8_t*>(S->Memory());
  return std::vector<uint8_t>(P, P + S->Size());
}

// Only the position differs between two bookmarks made here, so streams of equal length still have
// different bytes and a mix-up of the two shows. The caller owns the stream.
std::unique_ptr<TMemoryStream> BookmarkStream(int64_t PTS) {
  TkvDVD_VM_Bookmark B;
  B.DiscID = TkvDVD_DiscID::FromString(u"0123456789ABCDEF0123456789ABCDEF");
  B.Domain = dVTS;
  B.VTSNum = 1;
  B.PGCPositionPTS = PTS;
  B.Valid = true;
  return B.CreateStream();
}

// Gives each field a value of its own, so that a field that is dropped or swapped is noticed. The
// start position needs more than 32 bits, the duration is negative, the FPS flag uses the top bit
// and the volume name has a letter outside ASCII.
void Fill(TkvDVDClipProps& C) {
  C.SetDVDClipDiskUID(u"ABCDEF0123456789ABCDEF0123456789");
  C.SetDVDClipDiskVolume(u"Gottesdienst Ü");
  C.SetDVDClipBookMarkVer(0x0E080001);
  C.SetDVDLoopSegment(true);
  C.SetDVDClipTitle(2);
  C.SetDVDClipChapter(3);
  C.SetDVDClipAngle(4);
  C.SetDVDClipAudio(5);
  C.SetDVDClipSubPicture(0x40);
  C.SetDVDClipSegStartPos(0x123456789ALL);
  C.SetDVDClipSegDuration(-7);
  C.SetDVDClipFPSFlag(0x80000001u);
  std::unique_ptr<TMemoryStream> Seg = BookmarkStream(90000), Clip = BookmarkStream(900000);
  Seg->SetPosition(100);  // copying starts at the beginning whatever the position
  // Both setters copy the bytes: Seg and Clip are freed when this function returns, and the clip
  // must not depend on them.
  C.SetDVDClipSegBookMark(Seg.get());
  C.SetDVDClipBookMark(Clip.get());
}

// WithLoop is false after a trip through the library tables, which have no column for the loop
// flag.
void ExpectSameFields(const TkvDVDClipProps& A, const TkvDVDClipProps& B, bool WithLoop) {
  EXPECT_EQ(A.DVDClipDiskUID(), B.DVDClipDiskUID());
  EXPECT_EQ(A.DVDClipDiskVolume(), B.DVDClipDiskVolume());
  EXPECT_EQ(A.DVDClipBookMarkVer(), B.DVDClipBookMarkVer());
  if (WithLoop) {
    EXPECT_EQ(A.DVDLoopSegment(), B.DVDLoopSegment());
  }
  EXPECT_EQ(A.DVDClipTitle(), B.DVDClipTitle());
  EXPECT_EQ(A.DVDClipChapter(), B.DVDClipChapter());
  EXPECT_EQ(A.DVDClipAngle(), B.DVDClipAngle());
  EXPECT_EQ(A.DVDClipAudio(), B.DVDClipAudio());
  EXPECT_EQ(A.DVDClipSubPicture(), B.DVDClipSubPicture());
  EXPECT_EQ(A.DVDClipSegStartPos(), B.DVDClipSegStartPos());
  EXPECT_EQ(A.DVDClipSegDuration(), B.DVDClipSegDuration());
  EXPECT_EQ(A.DVDClipFPSFlag(), B.DVDClipFPSFlag());
  EXPECT_EQ(Bytes(A.DVDClipSegBookMark()), Bytes(B.DVDClipSegBookMark()));
  EXPECT_EQ(Bytes(A.DVDClipBookMark()), Bytes(B.DVDClipBookMark()));
}

TEST(KVDVDClipProps, ACopyHasEqualFieldsAndBookmarkBytesInItsOwnStreams) {
  TkvDVDClipProps A;
  EXPECT_EQ(A.DVDClipBookMark()->Size(), 0);
  Fill(A);
  ASSERT_EQ(A.DVDClipSegBookMark()->Size(), 329);
  // The source stood at 100, yet all 329 bytes arrived and the copy is left at its start, ready to
  // be read.
  EXPECT_EQ(A.DVDClipSegBookMark()->Position(), 0);
  TkvDVDClipProps B;
  B.Assign(A);
  ExpectSameFields(A, B, true);
  // Equal bytes alone would also hold for a shared stream, so the pointers have to differ.
  EXPECT_NE(A.DVDClipBookMark(), B.DVDClipBookMark());
  EXPECT_NE(A.DVDClipSegBookMark(), B.DVDClipSegBookMark());
  // Writing into the copy's stream leaves the original alone.
  B.DVDClipBookMark()->SetPosition(0);
  B.DVDClipBookMark()->WriteBuffer("X", 1);
  EXPECT_EQ(Bytes(A.DVDClipBookMark())[0], 0x01);
  // A clip's own stream may be set again; nil gives an empty stream, never none.
  const std::vector<uint8_t> Own = Bytes(A.DVDClipBookMark());
  // Source and target are the same stream here. A setter that emptied its target before reading
  // the source would lose the bytes.
  A.SetDVDClipBookMark(A.DVDClipBookMark());
  EXPECT_EQ(Bytes(A.DVDClipBookMark()), Own);
  A.SetDVDClipSegBookMark(nullptr);
  ASSERT_NE(A.DVDClipSegBookMark(), nullptr);
  EXPECT_EQ(A.DVDClipSegBookMark()->Size(), 0);
}

// The library's four tables of a DVD clip, one row each, in a fresh SQLite file.
struct LibraryFile {
  std::unique_ptr<TkvSQLDB> DB;
  // The order is a contract: a clip's Assign and AssignTo take the data sets by position, so index
  // 1 must be media_dvd and index 3 must be dvd_pc.
  const char16_t* Tables[4] = {u"media", u"media_dvd", u"dvd_disk", u"dvd_pc"};
  LibraryFile() {
    const std::string Dir = lmrtest::MakeTempDir("dvdclip");
    DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(Dir + "/library.db"), false, u"");
    DB->ExecSQL(u"CREATE TABLE media (title text NOT NULL, duration int64)");
    DB->ExecSQL(
        u"CREATE TABLE media_dvd (media_id integer, dvd_disk_id integer, clip_title integer, clip_chapter integer, "
        u"clip_angle integer, clip_audio integer, clip_subpicture integer, clip_segment_start_pos int64, "
        u"clip_segment_duration int64, clip_fps_flag integer)");
    DB->ExecSQL(u"CREATE TABLE dvd_disk (disk_uid text, disk_name text COLLATE NOCASE)");
    DB->ExecSQL(
        u"CREATE TABLE dvd_pc (media_id integer, segment_bookmark blob, clip_bookmark blob, bookmark_os_ver integer)");
    // The rows have to exist beforehand, since Write updates rows by rowid and inserts none. This
    // first row gets rowid 1, the media_id used in the rows below.
    DB->ExecSQL(u"INSERT INTO media (title) VALUES ('clip')");
    DB->ExecSQL(u"INSERT INTO media_dvd (media_id) VALUES (1)");
    DB->ExecSQL(u"INSERT INTO dvd_disk (disk_name) VALUES ('')");
    DB->ExecSQL(u"INSERT INTO dvd_pc (media_id) VALUES (1)");
  }
  std::unique_ptr<TObjectList<TkvDataSet>> Read() {
    auto L = std::make_unique<TObjectList<TkvDataSet>>();
    // The rowid is selected explicitly because Write needs it as the key. release() hands each
    // data set to the list, which owns and frees it.
    for (const char16_t* T : Tables) L->Add(DB->ExecSQLResultTable(u"SELECT rowid, * FROM " + String(T)).release());
    return L;
  }
  void Write(TObjectList<TkvDataSet>& L) {
    // Pairs each data set with its table by index, so L must hold all four in the order Read gave
    // them.
    for (int32_t i = 0; i < 4; ++i) DB->Update(*L[i], Tables[i], u"rowid");
  }
};

TEST(KVDVDClipProps, EveryStoredFieldAndBothBookmarksRoundTripThroughTheLibraryRows) {
  LibraryFile F;
  TkvDVDClipProps A;
  Fill(A);
  {
    std::unique_ptr<TObjectList<TkvDataSet>> Rows = F.Read();
    A.AssignTo(*Rows, true);
    EXPECT_TRUE((*Rows)[3]->FieldByName(u"clip_bookmark")->Modified());
    F.Write(*Rows);
  }
  // Asks the database directly, so that a mistake made alike in saving and loading cannot hide.
  EXPECT_EQ(F.DB->ExecSQLResultInt(u"SELECT length(clip_bookmark) FROM dvd_pc"), 329);
  EXPECT_EQ(F.DB->ExecSQLResultInt(u"SELECT clip_segment_start_pos FROM media_dvd"), 0x123456789ALL);
  std::unique_ptr<TObjectList<TkvDataSet>> Rows = F.Read();
  TkvDVDClipProps B;
  B.Assign(*Rows, false);
  ExpectSameFields(A, B, false);
  // The saved clip had the flag set; the loaded one keeps its own default, because nothing in the
  // rows carries it.
  EXPECT_FALSE(B.DVDLoopSegment());

  // Saved again with other bookmarks: the blobs are replaced, not appended to.
  B.SetDVDClipBookMark(BookmarkStream(5).get());
  B.SetDVDClipSegBookMark(nullptr);
  // Rows still holds the 329-byte blobs of the first clip, which makes appending visible: the clip
  // bookmark would be longer and the segment bookmark would not be empty.
  B.AssignTo(*Rows, false);
  F.Write(*Rows);
  TkvDVDClipProps C;
  // The data sets are freed at the end of this statement, so the checks below also prove that C
  // has its own copy of the blobs.
  C.Assign(*F.Read(), false);
  EXPECT_EQ(Bytes(C.DVDClipBookMark()), Bytes(BookmarkStream(5).get()));
  EXPECT_EQ(C.DVDClipSegBookMark()->Size(), 0);
}

TEST(KVDVDClipProps, MissingDataSetsRaiseAfterTheEarlierOnesAndMissingFieldsAreSkipped) {
  LibraryFile F;
  TkvDVDClipProps A;
  Fill(A);
  std::unique_ptr<TObjectList<TkvDataSet>> Rows = F.Read();
  A.AssignTo(*Rows, false);
  // Made with false, so this list does not own its items. Rows already does, and they would
  // otherwise be freed twice.
  TObjectList<TkvDataSet> Three(false);
  for (int32_t i = 0; i < 3; ++i) Three.Add((*Rows)[i]);
  TkvDVDClipProps B;
  EXPECT_THROW(B.Assign(Three, false), EArgumentOutOfRangeException);
  // The data sets are taken in order, so the raise for the fourth comes after media_dvd and
  // dvd_disk were applied. The bookmark version belongs to dvd_pc and keeps its default 0: a
  // failed Assign leaves a clip that is partly filled.
  EXPECT_EQ(B.DVDClipTitle(), 2);
  EXPECT_EQ(B.DVDClipDiskUID(), A.DVDClipDiskUID());
  EXPECT_EQ(B.DVDClipBookMarkVer(), 0);
  EXPECT_THROW(A.AssignTo(Three, false), EArgumentOutOfRangeException);

  // A data set without some of the names: those values stay as they were.
  TObjectList<TkvDataSet> Partial;
  for (int32_t i = 0; i < 4; ++i) {
    Partial.Add(new TkvDataSet());
    Partial[i]->AddRecord();
  }
  Partial[1]->AddField(u"clip_chapter", dtInt)->SetAsInteger(9);
  Partial[2]->AddField(u"disk_name", dtStr)->SetAsString(u"Other");
  TkvDVDClipProps C;
  // Filled from A first, so that a value left alone (title 2) can be told from one reset to its
  // default.
  C.Assign(A);
  C.Assign(Partial, false);
  EXPECT_EQ(C.DVDClipChapter(), 9);
  EXPECT_EQ(C.DVDClipDiskVolume(), u"Other");
  EXPECT_EQ(C.DVDClipTitle(), 2);
  EXPECT_EQ(C.DVDClipDiskUID(), A.DVDClipDiskUID());
  EXPECT_EQ(Bytes(C.DVDClipBookMark()), Bytes(A.DVDClipBookMark()));
  // Saving follows the same rule: clip_chapter goes from 9 back to 3, and no field is created for
  // the values that have no place.
  A.AssignTo(Partial, false);
  EXPECT_EQ(Partial[1]->FieldByName(u"clip_chapter")->AsInteger(), 3);
  EXPECT_EQ(Partial[1]->FieldCount(), 1);
}

// UpdateHash folds the clip into a running value, so the caller has to supply the FNV start value.
uint32_t HashOf(const TkvDVDClipProps& C) {
  uint32_t H = FNVHashInit();
  C.UpdateHash(H);
  return H;
}

TEST(KVDVDClipProps, TheHashTakesTheIdentityAndPlaybackChoicesOnly) {
  TkvDVDClipProps Base;
  Fill(Base);
  // The exact byte sequence.
  uint32_t Expected = FNVHashInit();
  // The identity goes in as UTF-16 code units, low byte first. FNV works byte by byte, so feeding
  // it in pieces equals one pass over the joined bytes.
  for (char16_t Ch : Base.DVDClipDiskUID()) {
    const uint8_t B[2] = {uint8_t(Ch), uint8_t(Ch >> 8)};
    FNVHashUpdate(B, 2, Expected);
  }
  // Title, chapter, angle, audio and subpicture as 32-bit numbers, then the start position as a
  // 64-bit one, all with the low byte first: 5 * 4 + 8 = 28 bytes. 0x123456789A becomes 9A 78 56
  // 34 12 and three zeros.
  const uint8_t Numbers[28] = {2, 0, 0,    0, 3, 0, 0,    0,    4,    0,    0,    0, 5, 0,
                               0, 0, 0x40, 0, 0, 0, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0};
  FNVHashUpdate(Numbers, 28, Expected);
  EXPECT_EQ(HashOf(Base), Expected);

  struct Case {
    const char* Name;
    std::function<void(TkvDVDClipProps&)> Change;
    // Same is true for a field that must not influence the hash.
    bool Same;
  };
  const std::vector<Case> Cases = {
      {"name", [](TkvDVDClipProps& C) { C.SetDVDClipDiskVolume(u"x"); }, true},
      {"duration", [](TkvDVDClipProps& C) { C.SetDVDClipSegDuration(99); }, true},
      {"fps flag", [](TkvDVDClipProps& C) { C.SetDVDClipFPSFlag(0); }, true},
      {"loop", [](TkvDVDClipProps& C) { C.SetDVDLoopSegment(false); }, true},
      {"bookmarks", [](TkvDVDClipProps& C) { C.SetDVDClipBookMark(nullptr); }, true},
      {"identity", [](TkvDVDClipProps& C) { C.SetDVDClipDiskUID(u"ABCDEF0123456789ABCDEF012345678A"); }, false},
      {"title", [](TkvDVDClipProps& C) { C.SetDVDClipTitle(1); }, false},
      {"chapter", [](TkvDVDClipProps& C) { C.SetDVDClipChapter(1); }, false},
      {"angle", [](TkvDVDClipProps& C) { C.SetDVDClipAngle(1); }, false},
      {"audio", [](TkvDVDClipProps& C) { C.SetDVDClipAudio(1); }, false},
      {"subpicture", [](TkvDVDClipProps& C) { C.SetDVDClipSubPicture(1); }, false},
      {"segment start", [](TkvDVDClipProps& C) { C.SetDVDClipSegStartPos(1LL << 40); }, false},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TkvDVDClipProps C;
    // Starts from Base again each time, so that exactly one field differs and the result can be
    // put down to it.
    C.Assign(Base);
    K.Change(C);
    EXPECT_EQ(HashOf(C) == HashOf(Base), K.Same);
  }
  // An empty identity hashes FF FF 1F 00 first.
  TkvDVDClipProps Empty;
  uint32_t E = FNVHashInit();
  const uint8_t Lead[4] = {0xFF, 0xFF, 0x1F, 0x00};
  FNVHashUpdate(Lead, 4, E);
  // A new clip has zero in all six numbers, and they are hashed even so, in the same 28 bytes as
  // above.
  const uint8_t Zeros[28] = {};
  FNVHashUpdate(Zeros, 28, E);
  EXPECT_EQ(HashOf(Empty), E);
}

}  // namespace
