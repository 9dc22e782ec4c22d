// Bible files are outside input: damaged ones are skipped by the scan or raise to the caller of
// the open or the read, and nothing reads past what the file holds (the sanitizer build checks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BibleTestSupport.h"
#include "KV.SQLiteDB.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.BibleConnections.h"

namespace {

class BibleBadInput : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    BibleFolderTest::SetUp();
    InitWordWrapUtilsLinux();
    Init();
  }
  void Exec(const String& SQL) {
    TkvSQLiteDB DB(Plugins + u"test.lmb", false, u"");
    DB.ExecSQL(SQL);
  }
  // Rescans, opens every installed translation and reads all it offers. Counts the verses read.
  int32_t Exercise() {
    TkvBibleTranslations& T = *BibleTranslations();
    T.Refresh();
    int32_t Read = 0;
    for (int32_t I = 0; I < T.Count(); ++I) {
      if (!T.Items(I)) continue;
      TkvBibleConnections Set;
      try {
        if (!Set.OpenBibleTranslation(I)) continue;
      } catch (const std::exception&) {
        EXPECT_EQ(Set.Items(I), nullptr);
        continue;
      }
      TkvBibleConnection& C = *Set.Items(I);
      for (int32_t J = 0; J < C.BibleIDs().Count(); ++J) try {
          const uint64_t ID = C.BibleIDs().Items()[J];
          const String Text = C.GetScriptureText(ID);
          EXPECT_LE(int32_t(Text.size()), ParseBibleIDScriptureLength(ID));
          C.GetBookName(ParseBibleID(ID), J % 2 == 0);
          ++Read;
        } catch (const std::exception&) {
        }
      for (int32_t B = 0; B < 256; ++B) {
        const int32_t Chapters = C.GetChapterCount(B);
        for (int32_t Ch = 0; Ch <= Chapters + 1; ++Ch) C.GetVerseCount(B, Ch);
      }
      try {
        C.ReadCopyright();
        TkvInt32List Keys;
        C.ReadWordKeys(u"%e%", Keys);
      } catch (const std::exception&) {
      }
      try {
        C.LoadWordWrapListCache(u"DejaVu Sans", 12, 1);
        EXPECT_EQ(C.WordWrapList().size(), size_t(C.BibleIDs().Count()));
      } catch (const std::exception&) {
      }
    }
    return Read;
  }
};

// The stream of a book with a correct trailer whose size says more than the data inflates to.
String WrongSizeStream() {
  std::string S = lmrtest::CompressWithTrailer(std::string("\x01\x02", 2) + "Short text.");
  for (size_t I = S.size() - 6; I < S.size() - 2; ++I) S[I] = char(0xFF);
  String Hex = u"X'";
  for (unsigned char C : S) Hex += Format(u"%.2X", {int32_t(C)});
  return Hex + u"'";
}

TEST_F(BibleBadInput, DamagedTablesAndBlobsAreSkippedOrRaiseNeverReadPast) {
  // An id whose text lies far past the end of its book's text.
  TkvBibleIDRec Far;
  Far.Translation = 1;
  Far.BookNo = 1;
  Far.ChapterNo = 1;
  Far.VerseNo = 1;
  Far.Offset = 524287;
  Far.VerseLength = 1023;
  String FarHex = u"X'";
  for (int I = 0; I < 8; ++I) FarHex += Format(u"%.2X", {int32_t((ParseBibleIDRec(Far) >> (8 * I)) & 0xFF)});
  FarHex += u"'";
  const String Cases[] = {
      u"UPDATE streams SET stream = substr(stream, 1, length(stream) - 1)",
      u"UPDATE streams SET stream = substr(stream, 1, length(stream) - 10)",
      u"UPDATE streams SET stream = substr(stream, 1, length(stream) - 20)",
      u"UPDATE streams SET stream = substr(stream, 1, 12)",
      u"UPDATE streams SET stream = X'01'",
      u"UPDATE streams SET stream = zeroblob(0)",
      u"UPDATE streams SET stream = NULL",
      u"UPDATE streams SET stream = 'plain text, no blob'",
      u"UPDATE streams SET stream = " + WrongSizeStream(),
      u"UPDATE books SET verse_info = X'0102030405'",
      u"UPDATE books SET verse_info = " + FarHex,
      u"UPDATE books SET verse_info = NULL",
      u"UPDATE books SET book_info = NULL",
      u"UPDATE books SET book_info = X'FF'",
      u"UPDATE books SET rowid = rowid + 300",
      u"UPDATE header SET id = -1, plugin_version = 100000",
      u"DELETE FROM header",
      u"DROP TABLE streams",
      u"DROP TABLE words",
      u"DROP TABLE books",
      u"DROP TABLE header",
  };
  for (const String& SQL : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(SQL));
    Write(u"test.lmb", lmrtest::ThreeBookBible());
    Exec(SQL);
    Exercise();
  }
  // What the reader makes of some of them.
  Write(u"test.lmb", lmrtest::ThreeBookBible());
  Exec(u"UPDATE books SET verse_info = " + FarHex + u" WHERE rowid = 1");
  BibleTranslations()->Refresh();
  TkvBibleConnections Set;
  ASSERT_TRUE(Set.OpenBibleTranslation(1));
  EXPECT_EQ(Set.Items(1)->BibleIDs().Items()[0], ParseBibleIDRec(Far));
  EXPECT_EQ(Set.GetScriptureText(Far), u"");
  Write(u"test.lmb", lmrtest::ThreeBookBible());
  Exec(u"UPDATE books SET verse_info = X'0102030405'");
  EXPECT_EQ(Exercise(), 0) << "a blob shorter than one id holds none";
}

TEST_F(BibleBadInput, TruncatedAndMutatedFilesThroughScanOpenAndReads) {
  const String Master = Local + u"master.lmb";
  lmrtest::WriteBibleFile(Master, lmrtest::ThreeBookBible());
  const std::string Bytes = lmrtest::ReadFileBytes(UTF16ToUTF8(Master));
  ASSERT_GT(Bytes.size(), 8192u);
  const std::string Target = UTF16ToUTF8(Plugins + u"test.lmb");
  EXPECT_GT(([&] {
              lmrtest::WriteFileBytes(Target, Bytes);
              return Exercise();
            })(),
            0);

  std::vector<size_t> Cuts = {0, 1, 16, 99, 100, Bytes.size() / 2, Bytes.size() - 1};
  for (size_t P = 4096; P < Bytes.size(); P += 4096)
    for (size_t C : {P - 1, P, P + 1, P + 100}) Cuts.push_back(C);
  for (size_t Cut : Cuts) {
    SCOPED_TRACE(Cut);
    lmrtest::WriteFileBytes(Target, Bytes.substr(0, std::min(Cut, Bytes.size())));
    Exercise();
  }

  // Mutations: a stride over the whole file, and the bytes of every compressed stream (its
  // zlib header, data and trailer) and of the blobs before it.
  std::vector<size_t> Spots;
  for (size_t P = 0; P < Bytes.size(); P += 173) Spots.push_back(P);
  for (size_t P = Bytes.find("\x51\x4B\x03\x04"); P != std::string::npos; P = Bytes.find("\x51\x4B\x03\x04", P + 1))
    for (size_t D : {0, 4, 5, 8, 9}) Spots.push_back(P + D);
  for (size_t P = Bytes.find("\x78\x01"); P != std::string::npos; P = Bytes.find("\x78\x01", P + 1))
    for (size_t D : {0, 1, 2, 3, 40}) Spots.push_back(P + D);
  for (size_t Spot : Spots) {
    if (Spot >= Bytes.size()) continue;
    SCOPED_TRACE(Spot);
    for (char Flip : {char(0xFF), char(0x01)}) {
      std::string M = Bytes;
      M[Spot] = char(M[Spot] ^ Flip);
      lmrtest::WriteFileBytes(Target, M);
      Exercise();
    }
  }
}

}  // namespace
