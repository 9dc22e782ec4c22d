// The authored disc as a volume, from its folder and from its ISO image: the paths that open
// it, the titles, times, start sectors and rip information it answers, the readers it makes
// per domain, what a volume that cannot be read answers, and damaged IFO and BUP files that
// must neither crash nor raise anything but the readers' messages.
#include "KV.DVD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"
#include "TestExceptions.h"

namespace {

using lmrtest::Get16;
using lmrtest::Get32;
using lmrtest::Put16;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Playback times count 90 kHz ticks, so 1,080,000 ticks are 12 seconds.
double Seconds(const TkvDVD_PlaybackTime& T) { return double(T.AsPTS()) / 90000.0; }

std::string Details(const TkvDVD_VMG_TitleDetails& D) { return UTF16ToUTF8(D.ToString()); }

// The byte offset of title chain 1's header in a title set IFO.
size_t FirstChainAt(const std::string& IFO) {
  // The value at 0xCC counts sectors of 2048 bytes, so a 3 there puts the table at byte 6144. The
  // chain's offset, 12 bytes into the table, already counts bytes from the table's start and is
  // added unscaled.
  const size_t PGCI = size_t(Get32(IFO, 0xCC)) * 2048;
  return PGCI + Get32(IFO, PGCI + 12);
}

TEST(KVDVDVideo, EveryPathToTheDiscOpensItsVideoTSFolder) {
  const std::string Disc = lmrtest::AuthoredDVDDisc();
  const std::string VTS = lmrtest::AuthoredVideoTS();
  const std::string Image = lmrtest::AuthoredDVDImage();
  // A disc mounted from ISO 9660 may spell its folder in lower case.
  const std::string Lower = lmrtest::MakeTempDir("dvdlower");
  std::filesystem::copy(VTS, Lower + "/video_ts", std::filesystem::copy_options::recursive);
  struct TCase {
    std::string Path, Folder;
  };
  // A file name may be given in any case and need not be an IFO. The answer keeps the folder's own
  // spelling and ends in a slash, and an image is treated as if it were the disc's root folder.
  const TCase Cases[] = {
      {VTS + "VIDEO_TS.IFO", VTS},
      {VTS + "vts_01_1.vob", VTS},
      {VTS + "Video_TS.Bup", VTS},
      {VTS, VTS},
      {Disc + "/VIDEO_TS", VTS},
      {Disc, VTS},
      {Disc + "/", VTS},
      {Lower, Lower + "/video_ts/"},
      {Lower + "/video_ts/", Lower + "/video_ts/"},
      {Lower + "/video_ts/VIDEO_TS.IFO", Lower + "/video_ts/"},
      {Image, Image + "/VIDEO_TS/"},
      {Image + "/VIDEO_TS/VIDEO_TS.IFO", Image + "/VIDEO_TS/"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    TkvDVDVideo V(U(C.Path));
    EXPECT_TRUE(V.Valid()) << UTF16ToUTF8(V.Error());
    EXPECT_EQ(V.VideoTSFolder(), U(C.Folder));
  }
  // Backslashes are delimiters too.
  String Back = U(Disc);
  for (char16_t& Ch : Back)
    if (Ch == u'/') Ch = u'\\';
  TkvDVDVideo V(Back);
  EXPECT_TRUE(V.Valid());
  EXPECT_EQ(V.VideoTSFolder(), U(VTS));
}

TEST(KVDVDVideo, TheImageAnswersAsTheFolder) {
  TkvDVDVideo Folder(U(lmrtest::AuthoredDVDDisc()));
  TkvDVDVideo Image(U(lmrtest::AuthoredDVDImage()));
  ASSERT_TRUE(Folder.Valid());
  ASSERT_TRUE(Image.Valid()) << UTF16ToUTF8(Image.Error());
  for (TkvDVDVideo* V : {&Folder, &Image}) {
    SCOPED_TRACE(UTF16ToUTF8(V->VideoTSFolder()));
    EXPECT_EQ(V->TitleSetCount(), 2);
    ASSERT_EQ(V->DVDTitleCount(), 2);
    // The tolerance of 0.04 seconds is 3600 ticks, one picture at 25 per second.
    EXPECT_NEAR(Seconds(V->DVDTitlePlaybackTime(0)), 12.0, 0.04);
    EXPECT_NEAR(Seconds(V->DVDTitlePlaybackTime(1)), 4.0, 0.04);
    EXPECT_EQ(V->DVDTitleDetails(0).NumberOfChapters.ToInt32(), 3);
    EXPECT_EQ(V->TitleSet(0)->GetChapterCount(0), 3);
    // TitleSet counts from 0, so this is set 2 on the disc. The sector functions and CreateVOB
    // take the disc's own numbers, where 1 is the first set and 0 the video manager.
    EXPECT_EQ(V->TitleSet(1)->MenuVOB(), nullptr);
    EXPECT_EQ(V->TitleSet(2), nullptr);
    EXPECT_EQ(V->TitleSet(-1), nullptr);
    EXPECT_EQ(V->VOBStartSector(0, 1), 0);
    EXPECT_EQ(V->VOBStartSector(2, 0), 0);  // set 2 has no menu VOB
    EXPECT_GT(V->VTSStartSector(2), V->VTSStartSector(1));
    // The sector in the IFO counts from the start of its title set: a set starting at 1000 with a
    // value of 20 has its title VOBs at 1020.
    EXPECT_EQ(V->VOBStartSector(1, 1), V->VTSStartSector(1) + V->TitleSet(0)->VTSI_MAT().VTST_VOBS_Sector.ToInt64());
  }
  EXPECT_EQ(Image.DiscID(), Folder.DiscID());
  EXPECT_EQ(String(Image.DiscID()), String(Folder.DiscID()));
  for (int32_t T = 0; T < 2; ++T) {
    EXPECT_EQ(Details(Image.DVDTitleDetails(T)), Details(Folder.DVDTitleDetails(T)));
    const TkvDVDVideo_TitleRipInfo A = Image.DVDTitleRipInfo(T), B = Folder.DVDTitleRipInfo(T);
    EXPECT_TRUE(A.Valid);
    ASSERT_EQ(A.Cells.size(), B.Cells.size());
    for (size_t C = 0; C < A.Cells.size(); ++C) {
      EXPECT_EQ(A.Cells[C].Sectors.First, B.Cells[C].Sectors.First);
      EXPECT_EQ(A.Cells[C].Sectors.Last, B.Cells[C].Sectors.Last);
    }
    EXPECT_EQ(A.AudioInCells, B.AudioInCells);
    EXPECT_EQ(A.SubpictureInCells, B.SubpictureInCells);
  }
  // The dumps differ only in the folder names.
  String FromImage = Image.ToDebugString(), FromFolder = Folder.ToDebugString();
  // Each dump names its own source path; with both replaced by the same word, the rest can be
  // compared as a whole.
  FromImage = StringReplace(FromImage, Image.VideoTSFolder(), u"<folder>", {rfReplaceAll});
  FromFolder = StringReplace(FromFolder, Folder.VideoTSFolder(), u"<folder>", {rfReplaceAll});
  EXPECT_EQ(FromImage, FromFolder);
  // Sector for sector, every domain.
  for (auto [Set, Domain] : {std::pair{0, dVMG}, {1, dVTSM}, {1, dVTS}, {2, dVTS}}) {
    SCOPED_TRACE(Set);
    auto A = Image.CreateVOB(Set, Domain);
    auto B = Folder.CreateVOB(Set, Domain);
    ASSERT_EQ(A->SectorCount(), B->SectorCount());
    // Two empty readers would also be equal, and the loop below would then compare nothing.
    ASSERT_GT(A->SectorCount(), 0);
    for (int64_t S = 0; S < A->SectorCount(); ++S)
      ASSERT_EQ(std::memcmp(A->GetRawPack(S).FData, B->GetRawPack(S).FData, 2048), 0) << S;
  }
}

TEST(KVDVDVideo, RipInfoOfTheAuthoredTitles) {
  TkvDVDVideo V(U(lmrtest::AuthoredDVDDisc()));
  const TkvDVDVideo_TitleRipInfo One = V.DVDTitleRipInfo(0);
  EXPECT_TRUE(One.Valid);
  EXPECT_TRUE(One.ErrorMessage.empty());
  EXPECT_EQ(One.DVDTitleIndex, 0);
  EXPECT_EQ(One.TitleSetIndex, 0);
  EXPECT_EQ(One.TitleUnitIndex, 0);
  EXPECT_NEAR(Seconds(One.PlaybackTime), 12.0, 0.04);
  ASSERT_EQ(One.AudioAttributes.size(), 2u);
  EXPECT_EQ(One.AudioInCells, (std::vector<bool>{true, true}));
  ASSERT_EQ(One.SubpictureAttributes.size(), 2u);
  EXPECT_EQ(One.SubpictureInCells, (std::vector<bool>{true, true}));
  ASSERT_EQ(One.Cells.size(), 4u);
  // The four cells follow each other through the title VOBs.
  const int64_t Sectors = V.CreateVOB(1, dVTS)->SectorCount();
  EXPECT_EQ(One.Cells[0].Sectors.First, 0u);
  for (size_t C = 0; C < 4; ++C) {
    // Both ends of a cell's range belong to it, so a cell of sectors 0 to 99 is followed by one
    // that starts at 100.
    EXPECT_LT(One.Cells[C].Sectors.First, One.Cells[C].Sectors.Last);
    if (C > 0) {
      EXPECT_EQ(One.Cells[C].Sectors.First, One.Cells[C - 1].Sectors.Last + 1);
    }
    EXPECT_TRUE(One.Cells[C].AudioInfo[0].Available());
    // The title has two audio streams, yet a third slot can be asked and answers that it is not
    // available.
    EXPECT_FALSE(One.Cells[C].AudioInfo[2].Available());
  }
  // Together with the start at 0 and the joins checked above, this shows that the cells cover the
  // title VOBs with no gap or overlap.
  EXPECT_EQ(int64_t(One.Cells[3].Sectors.Last), Sectors - 1);

  const TkvDVDVideo_TitleRipInfo Two = V.DVDTitleRipInfo(1);
  EXPECT_TRUE(Two.Valid);
  EXPECT_EQ(Two.TitleSetIndex, 1);
  EXPECT_EQ(Two.AudioInCells, (std::vector<bool>{true}));
  EXPECT_TRUE(Two.SubpictureAttributes.empty());
  EXPECT_EQ(Two.Cells.size(), 2u);

  // The disc has two titles, 0 and 1, so these are the nearest indexes outside each end. The wrong
  // index is handed back in the result, and the other answers are zero or empty instead of an
  // exception.
  for (int32_t Bad : {-1, 2}) {
    const TkvDVDVideo_TitleRipInfo R = V.DVDTitleRipInfo(Bad);
    EXPECT_FALSE(R.Valid);
    EXPECT_EQ(R.DVDTitleIndex, Bad);
    EXPECT_TRUE(R.Cells.empty());
    EXPECT_EQ(V.DVDTitlePlaybackTime(Bad).AsPTS(), 0);
    EXPECT_EQ(V.DVDTitleDetails(Bad).VTSNumberContaining, 0);
  }
}

TEST(KVDVDVideo, TheRipWalkEndsAtALoopAZeroOrAChainThatIsNotThere) {
  // A 1 leads chain 1 back to itself, 0 means no next chain, and 2 and 500 name chains the set
  // does not have. In each case the walk must stop after the four cells of chain 1.
  for (uint16_t Next : {1, 0, 2, 500}) {
    SCOPED_TRACE(Next);
    const std::string Folder = lmrtest::CopyVideoTS();
    std::string IFO = lmrtest::ReadFileBytes(Folder + "VTS_01_0.IFO");
    // Offset 0x9C of a chain's header holds the number of the next chain.
    Put16(IFO, FirstChainAt(IFO) + 0x9C, Next);
    lmrtest::WriteFileBytes(Folder + "VTS_01_0.IFO", IFO);
    // With the backup gone, the changed IFO is the only copy that can be read.
    std::filesystem::remove(Folder + "VTS_01_0.BUP");
    TkvDVDVideo V(U(Folder));
    const TkvDVDVideo_TitleRipInfo R = V.DVDTitleRipInfo(0);
    EXPECT_TRUE(R.Valid);
    EXPECT_EQ(R.Cells.size(), 4u);
  }
  // A title without an entry chain: not valid, and no message.
  const std::string Folder = lmrtest::CopyVideoTS();
  std::string IFO = lmrtest::ReadFileBytes(Folder + "VTS_01_0.IFO");
  const size_t PGCI = size_t(Get32(IFO, 0xCC)) * 2048;
  // The top bit of this byte marks an entry chain and the lower bits hold the title number.
  // Writing 0x01 keeps title 1 but takes the mark away.
  IFO[PGCI + 8] = 0x01;
  lmrtest::WriteFileBytes(Folder + "VTS_01_0.IFO", IFO);
  TkvDVDVideo V(U(Folder));
  const TkvDVDVideo_TitleRipInfo R = V.DVDTitleRipInfo(0);
  EXPECT_FALSE(R.Valid);
  EXPECT_TRUE(R.ErrorMessage.empty());
  // The stream attributes belong to the title set and not to a chain, so they are there even
  // though no chain was found.
  EXPECT_EQ(R.AudioAttributes.size(), 2u);
}

TEST(KVDVDVideo, ReadersPerDomainCarryTheirTags) {
  TkvDVDVideo V(U(lmrtest::AuthoredDVDImage()));
  struct TCase {
    int32_t Set;
    TkvDVD_Domain Domain;
    const char16_t* Files;
    bool Menu;
  };
  // Three domains of set 0 open the same VOB, but only dVMG makes its reader a menu reader.
  const TCase Cases[] = {{0, dNone, u"VIDEO_TS.VOB", false}, {0, dFirstPlay, u"VIDEO_TS.VOB", false},
                         {0, dVMG, u"VIDEO_TS.VOB", true},   {1, dVTS, u"VTS_01_1.VOB", false},
                         {1, dVTSM, u"VTS_01_0.VOB", true},  {2, dVTS, u"VTS_02_1.VOB", false}};
  std::unique_ptr<TkvDVD_VTS_VOB> Kept;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Files));
    auto VOB = V.CreateVOB(C.Set, C.Domain);
    ASSERT_NE(VOB, nullptr);
    EXPECT_EQ(VOB->FileNamesStr(), C.Files);
    EXPECT_EQ(VOB->IsMenu(), C.Menu);
    EXPECT_EQ(VOB->TagVTSNum, C.Set);
    EXPECT_EQ(VOB->TagDomain, C.Domain);
    // Holding on to the last reader means that each new one is made while the one before is still
    // open.
    Kept = std::move(VOB);
  }
  // An unknown domain gives a null pointer, whereas a known domain whose VOB is not on the disc
  // raises an exception.
  EXPECT_EQ(V.CreateVOB(1, TkvDVD_Domain(5)), nullptr);
  EXPECT_THROW(V.CreateVOB(2, dVTSM), EFOpenError);
  // A reader outlives its volume.
  {
    TkvDVDVideo Gone(U(lmrtest::AuthoredDVDImage()));
    Kept = Gone.CreateVOB(2, dVTS);
  }
  // Sector 9 covers bytes 18432 to 20479 of the VOB.
  const std::string Want = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB").substr(2048 * 9, 2048);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Kept->GetRawPack(9).FData), 2048), Want);
}

TEST(KVDVDVideo, AVolumeThatCannotBeReadAnswersNothing) {
  const std::string Empty = lmrtest::MakeTempDir("dvdempty");
  std::filesystem::create_directories(Empty + "/VIDEO_TS");
  struct TCase {
    std::string Path, Error;
  };
  // The two cases fail at different steps: the first has no folder at all, the second has a
  // VIDEO_TS folder without the manager's IFO.
  const TCase Cases[] = {
      {Empty + "/missing", "Directory does not exist: " + Empty + "/missing/VIDEO_TS/"},
      {Empty, Empty + "/VIDEO_TS/VIDEO_TS.IFO not found"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    TkvDVDVideo V(U(C.Path));
    EXPECT_FALSE(V.Valid());
    EXPECT_EQ(V.Error(), U(C.Error));
    EXPECT_EQ(V.VideoManager(), nullptr);
    EXPECT_EQ(V.TitleSetCount(), 0);
    EXPECT_EQ(V.DVDTitleCount(), 0);
    EXPECT_EQ(V.TitleSet(0), nullptr);
    EXPECT_EQ(V.DVDTitleDetails(0).VTSNumberContaining, 0);
    EXPECT_EQ(V.DVDTitlePlaybackTime(0).AsPTS(), 0);
    EXPECT_FALSE(V.DVDTitleRipInfo(0).Valid);
    EXPECT_EQ(V.VTSStartSector(1), 0u);
    EXPECT_EQ(V.VOBStartSector(1, 1), 0);
    EXPECT_EQ(V.CreateVOB(1, dVTS), nullptr);
    // Value[0] is the length of the id. It stays 32 for an unreadable volume, and the characters
    // after it are zeros, so the string form is 32 null characters and not an empty string.
    EXPECT_EQ(V.DiscID().Value[0], 32);
    EXPECT_EQ(String(V.DiscID()), String(32, u'\0'));
    // The dump is not compared with anything; it only has to return without an exception.
    V.ToDebugString();
  }
}

TEST(KVDVDVideo, ATitleSetThatCannotBeReadIsTriedAgain) {
  const std::string Folder = lmrtest::CopyVideoTS();
  // The bytes are kept before both copies are removed, so that the set can come back later in this
  // test.
  const std::string IFO = lmrtest::ReadFileBytes(Folder + "VTS_02_0.IFO");
  std::filesystem::remove(Folder + "VTS_02_0.IFO");
  std::filesystem::remove(Folder + "VTS_02_0.BUP");
  TkvDVDVideo V(U(Folder));
  // Opening the volume needs the manager's files only; a missing title set shows up when it is
  // asked for.
  ASSERT_TRUE(V.Valid());
  const String Message = U("Unable to read " + Folder + "VTS_02_0.IFO");
  EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { V.GetVTS(1); }), Message);
  // A made-up pointer that is not null, so the check below proves that the failed call really
  // cleared it. It must not be dereferenced.
  TkvDVDTitleSet* TS = reinterpret_cast<TkvDVDTitleSet*>(1);
  String Error;
  EXPECT_FALSE(V.TryGetTitleSet(1, TS, Error));
  EXPECT_EQ(TS, nullptr);
  EXPECT_EQ(Error, Message);
  // The query for a time swallows the failure and answers zero, while GetVTS raises it and the rip
  // information carries its text.
  EXPECT_EQ(V.DVDTitlePlaybackTime(1).AsPTS(), 0);
  const TkvDVDVideo_TitleRipInfo R = V.DVDTitleRipInfo(1);
  EXPECT_FALSE(R.Valid);
  EXPECT_EQ(R.ErrorMessage, Message);
  EXPECT_NE(V.ToDebugString().find(u"ERROR: " + Message), String::npos);
  // Only the backup returns. The same volume object must now open the set, so an earlier failure
  // may not be remembered, and the file name must tell which copy was read.
  lmrtest::WriteFileBytes(Folder + "VTS_02_0.BUP", IFO);
  ASSERT_NE(V.GetVTS(1), nullptr);
  EXPECT_EQ(V.GetVTS(1)->IFOFileName(), U(Folder + "VTS_02_0.BUP"));
  EXPECT_TRUE(V.TryGetTitleSet(1, TS, Error));
  // Error still held the earlier message, so a call that succeeds has to empty it.
  EXPECT_TRUE(Error.empty());
}

// Every accessor over its range and one past each end, and the dump.
void Exercise(TkvDVDVideo& V) {
  // Most results are thrown away here: the aim is that no call crashes and no unexpected exception
  // gets out.
  V.DiscID();
  for (int32_t T = -1; T <= V.DVDTitleCount(); ++T) {
    V.DVDTitleDetails(T);
    V.DVDTitlePlaybackTime(T);
    V.DVDTitleRipInfo(T);
  }
  // Set numbers run from 0 for the manager to TitleSetCount, so one past the end is
  // TitleSetCount() + 1. For TryGetTitleSet, which counts from 0, the same range goes two past its
  // last set.
  for (int32_t S = -1; S <= V.TitleSetCount() + 1; ++S) {
    V.VTSStartSector(S);
    for (int32_t Part : {0, 1}) {
      // Reading the sector may need the title set's IFO, and a damaged one may raise an exception,
      // which is allowed here.
      try {
        V.VOBStartSector(S, Part);
      } catch (const Exception&) {
      }
    }
    TkvDVDTitleSet* TS = nullptr;
    String Error;
    // A set that cannot be read has no chains or titles to walk.
    if (!V.TryGetTitleSet(S, TS, Error) || !TS) continue;
    for (int32_t P = -1; P <= TS->GetPGCCount(); ++P) {
      TS->GetPGC(P);
      TS->GetPGCPtr(P);
      TS->GetPGCInfo(P);
    }
    for (int32_t T = -1; T <= TS->GetTitleCount(); ++T) {
      TS->GetEntryPGCIndexForTitle(T);
      TS->GetTitlePlaybackTime(T);
      for (int32_t C = -1; C <= TS->GetChapterCount(T); ++C) TS->GetPGCForChapter(T, C);
    }
    TS->GetMenuPGCCount();
  }
  if (TkvDVDVideoManager* M = V.VideoManager()) {
    for (int32_t L = -1; L <= M->LUCount(); ++L) {
      try {
        M->GetLU(L);
        for (int32_t P = -1; P <= M->GetPGCCount(L); ++P) M->GetPGC(L, P);
      } catch (const Exception& E) {
        // A damaged manager may lack its language units, and this is the one message accepted for
        // it; another text fails the test.
        EXPECT_EQ(E.Message(), u"VMG contains no language units");
      }
    }
  }
  V.ToDebugString();
}

TEST(KVDVDVideo, CutAndFlippedInformationFilesNeverBreakTheVolume) {
  const std::string Folder = lmrtest::CopyVideoTS("dvdfuzz");
  for (const std::string& Base : {std::string("VIDEO_TS"), std::string("VTS_01_0")}) {
    const std::string IFOName = Folder + Base + ".IFO", BUPName = Folder + Base + ".BUP";
    const std::string Original = lmrtest::ReadFileBytes(IFOName);
    const std::string Backup = lmrtest::ReadFileBytes(BUPName);
    // Both copies damaged alike, so that the damaged bytes are the ones read.
    auto Check = [&](const std::string& Bytes, const std::string& What) {
      SCOPED_TRACE(Base + " " + What);
      lmrtest::WriteFileBytes(IFOName, Bytes);
      lmrtest::WriteFileBytes(BUPName, Bytes);
      TkvDVDVideo V(U(Folder));
      // Damage to the manager may make the whole volume invalid, but then only with this error. A
      // damaged title set must leave the volume itself valid, as the message names the manager's
      // file.
      if (!V.Valid()) {
        EXPECT_EQ(V.Error(), U("Unable to read " + Folder + "VIDEO_TS.IFO"));
        return;
      }
      Exercise(V);
    };
    // The cuts go in steps of 64 bytes from an empty file upwards: a file of 6144 bytes gives 96
    // of them, the longest being 6080 bytes.
    for (size_t Cut = 0; Cut < Original.size(); Cut += 64) Check(Original.substr(0, Cut), "cut " + std::to_string(Cut));
    // A fixed seed gives the same flips in each run, so the number in a failure's trace is enough
    // to repeat it.
    std::mt19937 Random(20261228);
    for (int Flip = 0; Flip < 1000; ++Flip) {
      std::string Bytes = Original;
      // The mask lies between 1 and 255. A mask of 0 would leave the byte as it was and test
      // nothing.
      Bytes[Random() % Bytes.size()] ^= char(1 + Random() % 255);
      Check(Bytes, "flip " + std::to_string(Flip));
    }
    // The next round damages the other pair of files, so this pair must be whole again or two
    // kinds of damage would mix.
    lmrtest::WriteFileBytes(IFOName, Original);
    lmrtest::WriteFileBytes(BUPName, Backup);
  }
}

}  // namespace
