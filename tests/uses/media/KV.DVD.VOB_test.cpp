/*
 * Checks the reader that joins the VOB files of a title set into one run of sectors, on small
 * files made in a temporary folder. Each test pack carries its file's tag and its own index, so a
 * pack that was read tells where it came from. The tests cover single packs, runs across file
 * borders, file lookup by name and the errors at the edges. Which exception comes back matters:
 * past the end of the files is a read error, while a negative sector is an argument error.
 */
#include "KV.DVD.VOB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestExceptions.h"
#include "TestRoot.h"
#include "TestVOBFiles.h"

namespace {

using lmrtest::MessageOf;

const String kEndOfStream = u"Unexpected end of stream";

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Where a read pack came from: its file tag and its index in that file.
std::pair<uint32_t, uint32_t> Origin(const TkvRawVOBPack_Raw& Pack) {
  // Reads four bytes, high byte first. Each byte is widened to unsigned before the shift, so that
  // a high byte of 0x80 or more does not run into a sign bit.
  auto BE = [&](int At) {
    return (uint32_t(Pack.FData[At]) << 24) | (uint32_t(Pack.FData[At + 1]) << 16) |
           (uint32_t(Pack.FData[At + 2]) << 8) | Pack.FData[At + 3];
  };
  return {BE(0), BE(4)};
}

// Title set 1 in three files of 1000, 500 and 250 packs.
std::string ThreeFileTitleSet() {
  const std::string Dir = lmrtest::MakeTempDir("vob");
  lmrtest::WriteVOBFile(Dir + "/VTS_01_1.VOB", 1, 1000);
  lmrtest::WriteVOBFile(Dir + "/VTS_01_2.VOB", 2, 500);
  lmrtest::WriteVOBFile(Dir + "/VTS_01_3.VOB", 3, 250);
  return Dir;
}

TEST(KVDVDVOB, FilesJoinIntoOneSectorSpace) {
  const std::string Dir = ThreeFileTitleSet();
  auto VOB = TkvDVD_VTS_VOB::CreateForTitles(U(Dir), 1);
  EXPECT_EQ(VOB->FileCount(), 3);
  EXPECT_EQ(VOB->SectorCount(), 1750);
  EXPECT_EQ(VOB->TitleSetNum(), 1);
  EXPECT_FALSE(VOB->IsMenu());
  EXPECT_EQ(VOB->FileNamesStr(), u"VTS_01_1.VOB VTS_01_2.VOB VTS_01_3.VOB");
  EXPECT_EQ(VOB->FileNames()[1], U(Dir) + u"/VTS_01_2.VOB");

  struct Case {
    int64_t Sector;
    uint32_t File, Pack;
  };
  // Takes the first and last sector of each file: sector 1499 is pack 499 of file 2, and 1500 is
  // pack 0 of file 3. The final case goes back to file 1 after file 3 has been read.
  for (const Case& C : {Case{0, 1, 0}, Case{999, 1, 999}, Case{1000, 2, 0}, Case{1499, 2, 499}, Case{1500, 3, 0},
                        Case{1749, 3, 249}, Case{5, 1, 5}}) {
    SCOPED_TRACE(C.Sector);
    const TkvRawVOBPack_Raw Pack = VOB->GetRawPack(C.Sector);
    EXPECT_EQ(Origin(Pack), std::make_pair(C.File, C.Pack));
    // Origin looks at eight bytes only; this compares the whole pack.
    EXPECT_EQ(std::memcmp(Pack.FData, lmrtest::NumberedPack(C.File, C.Pack).data(), kDVDSectorSize), 0);
  }
  EXPECT_EQ(MessageOf<EReadError>([&] { VOB->GetRawPack(1750); }), kEndOfStream);
  // Times the 2048 bytes of a sector this would be 2 to the power 71, beyond 64 bits, so the range
  // has to be checked without relying on the byte offset.
  EXPECT_EQ(MessageOf<EReadError>([&] { VOB->GetRawPack(int64_t(1) << 60); }), kEndOfStream);
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([&] { VOB->GetRawPack(-1); }), u"Argument out of range");
}

TEST(KVDVDVOB, RunsOfPacksReadAcrossTheFiles) {
  const std::string Dir = ThreeFileTitleSet();
  auto VOB = TkvDVD_VTS_VOB::CreateForTitles(U(Dir), 1);
  struct Case {
    int64_t Sector, Count;
  };
  // 997 + 5 takes three packs from file 1 and two from file 2. 990 + 600 takes 10, then all 500 of
  // file 2, then 90 of file 3. A count of 0 must write nothing.
  for (const Case& C : {Case{0, 1}, Case{997, 5}, Case{990, 600}, Case{1745, 5}, Case{0, 1750}, Case{3, 0}}) {
    SCOPED_TRACE(std::to_string(C.Sector) + "+" + std::to_string(C.Count));
    // The extra last byte is a guard: if it changes, the read went past the packs it was asked
    // for.
    std::string Got(size_t(C.Count) * kDVDSectorSize + 1, '\x77');
    VOB->GetRawPacksBuf(C.Sector, C.Count, Got.data());
    EXPECT_EQ(Got.back(), '\x77');
    for (int64_t I = 0; I < C.Count; ++I) {
      const int64_t S = C.Sector + I;
      const uint32_t File = S < 1000 ? 1 : S < 1500 ? 2 : 3;
      // Takes off the sectors of the earlier files: sector 1589 is pack 89 of file 3.
      const std::string Want = lmrtest::NumberedPack(File, uint32_t(S - (File == 1 ? 0 : File == 2 ? 1000 : 1500)));
      ASSERT_EQ(Got.substr(size_t(I) * kDVDSectorSize, kDVDSectorSize), Want) << I;
    }
  }
  std::string Buf(8 * kDVDSectorSize, '\0');
  // Packs 1746 to 1749 exist and the fifth does not; a run that is only partly there raises as a
  // whole.
  EXPECT_EQ(MessageOf<EReadError>([&] { VOB->GetRawPacksBuf(1746, 5, Buf.data()); }), kEndOfStream);
  EXPECT_EQ(MessageOf<EReadError>([&] { VOB->GetRawPacksBuf(int64_t(1) << 60, 2, Buf.data()); }), kEndOfStream);
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([&] { VOB->GetRawPacksBuf(-1, 2, Buf.data()); }),
            u"Argument out of range");
}

TEST(KVDVDVOB, APartialPackIsNotCountedAndNotRead) {
  const std::string Dir = lmrtest::MakeTempDir("vob");
  // Adds 100 bytes after the last full pack. Only whole packs count, so sector 1000 is already
  // past the end.
  lmrtest::WriteVOBFile(Dir + "/VTS_02_1.VOB", 7, 1000, 100);
  auto VOB = TkvDVD_VTS_VOB::CreateExplicit(U(Dir + "/VTS_02_1.VOB"), false, 2);
  EXPECT_EQ(VOB->SectorCount(), 1000);
  EXPECT_EQ(Origin(VOB->GetRawPack(999)), std::make_pair(7u, 999u));
  EXPECT_EQ(MessageOf<EReadError>([&] { VOB->GetRawPack(1000); }), kEndOfStream);
}

TEST(KVDVDVOB, ReadersWithoutFiles) {
  const std::string Dir = lmrtest::MakeTempDir("vob");
  auto VOB = TkvDVD_VTS_VOB::CreateForTitles(U(Dir), 4);
  EXPECT_EQ(VOB->FileCount(), 0);
  EXPECT_EQ(VOB->SectorCount(), 0);
  EXPECT_EQ(VOB->FileNamesStr(), u"");
  // With no files at all, even sector 0 is an argument error, not the end of stream that a reader
  // with files reports.
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([&] { VOB->GetRawPack(0); }), u"Argument out of range");
  TkvRawVOBPack_Raw Pack;
  EXPECT_THROW(VOB->GetRawPackBuf(-1, Pack.FData), EArgumentOutOfRangeException);
  // A file that is not there cannot be opened.
  EXPECT_THROW(TkvDVD_VTS_VOB::CreateExplicit(U(Dir + "/VTS_04_1.VOB"), false, 4), EFOpenError);
  // A title reader may come up empty, as above, but a menu reader needs its one file.
  EXPECT_THROW(TkvDVD_VTS_VOB::CreateForMenu(U(Dir), 4), EFOpenError);
}

TEST(KVDVDVOB, NamesAreFormedInUpperCaseAndFoundInAnyCase) {
  // Set numbers are padded to two digits, a slash at the end of the folder is not doubled, and set
  // 0 gives VIDEO_TS.VOB whatever the part.
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVobFileName(u"/d", 7, 2), u"/d/VTS_07_2.VOB");
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVobFileName(u"/d/", 12, 0), u"/d/VTS_12_0.VOB");
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVobFileName(u"/d", 0, 3), u"/d/VIDEO_TS.VOB");

  const std::string Dir = lmrtest::MakeTempDir("vob");
  lmrtest::WriteVOBFile(Dir + "/vts_03_0.vob", 30, 2);
  lmrtest::WriteVOBFile(Dir + "/vts_03_1.vob", 31, 3);
  lmrtest::WriteVOBFile(Dir + "/Vts_03_2.Vob", 32, 4);
  lmrtest::WriteVOBFile(Dir + "/video_ts.vob", 40, 1);
  lmrtest::WriteVOBFile(Dir + "/movie.vob", 50, 6);
  // Title set 1 with a gap after its first part.
  lmrtest::WriteVOBFile(Dir + "/VTS_01_1.VOB", 11, 1);
  lmrtest::WriteVOBFile(Dir + "/VTS_01_3.VOB", 13, 1);
  const String D = U(Dir);

  // Part 0 is the menu and is not counted, so set 3 has two title parts. Counting stops at the
  // first missing number: part 3 of set 1 is not reached without a part 2.
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVTSVOBFileCount(D, 3), 2);
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVTSVOBFileCount(D, 1), 1);
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVTSVOBFileCount(D, 0), 0);
  EXPECT_EQ(TkvDVD_VTS_VOB::GetVTSVOBFileCount(D, 9), 0);
  EXPECT_TRUE(TkvDVD_VTS_VOB::GetVTSMVobFileExists(D, 3));
  EXPECT_FALSE(TkvDVD_VTS_VOB::GetVTSMVobFileExists(D, 1));
  // False for set 0 although video_ts.vob is there; the menu reader for set 0 further down does
  // open that file.
  EXPECT_FALSE(TkvDVD_VTS_VOB::GetVTSMVobFileExists(D, 0));

  auto Titles = TkvDVD_VTS_VOB::CreateForTitles(D, 3);
  EXPECT_EQ(Titles->FileNamesStr(), u"vts_03_1.vob Vts_03_2.Vob");
  EXPECT_EQ(Titles->SectorCount(), 7);
  // The first part holds three packs, so sector 3 is the first pack of the second.
  EXPECT_EQ(Origin(Titles->GetRawPack(3)), std::make_pair(32u, 0u));
  auto Menu = TkvDVD_VTS_VOB::CreateForMenu(D, 3);
  EXPECT_EQ(Menu->FileNames(), std::vector<String>{D + u"/vts_03_0.vob"});
  EXPECT_TRUE(Menu->IsMenu());
  // A reader made by CreateForMenu reports 0 here, whereas CreateUnknown takes the 3 from the same
  // file's name, as the table below shows.
  EXPECT_EQ(Menu->TitleSetNum(), 0);
  EXPECT_EQ(TkvDVD_VTS_VOB::CreateForMenu(D, 0)->FileNamesStr(), u"video_ts.vob");

  struct Case {
    const char16_t* Name;
    bool WantMultiPart;
    const char16_t* Files;
    bool IsMenu;
    int32_t TitleSet;
  };
  // With WantMultiPart, naming part 2 still joins the set from part 1 on; without it, just the
  // named file opens. A menu stays a single file either way, and a name that follows no pattern
  // counts as title set 1. Names come back as they are on disk, not as they were asked for.
  const Case Cases[] = {
      {u"vts_03_2.vob", true, u"vts_03_1.vob Vts_03_2.Vob", false, 3},
      {u"Vts_03_2.Vob", false, u"Vts_03_2.Vob", false, 3},
      {u"VTS_03_2.VOB", false, u"Vts_03_2.Vob", false, 3},
      {u"VTS_03_0.VOB", true, u"vts_03_0.vob", true, 3},
      {u"movie.vob", true, u"movie.vob", false, 1},
      {u"VIDEO_TS.VOB", true, u"video_ts.vob", true, 0},
      {u"VTS_01_1.VOB", true, u"VTS_01_1.VOB", false, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Name));
    auto VOB = TkvDVD_VTS_VOB::CreateUnknown(D + u"/" + C.Name, C.WantMultiPart);
    EXPECT_EQ(VOB->FileNamesStr(), C.Files);
    EXPECT_EQ(VOB->IsMenu(), C.IsMenu);
    EXPECT_EQ(VOB->TitleSetNum(), C.TitleSet);
  }
}

}  // namespace
