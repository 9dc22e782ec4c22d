// The authored disc's title sets: the tables, chapters, chains and playback times they
// answer, indexes outside the tables (the disc's own included), the fall-back to the
// backup and the readers of their VOBs.
#include "KV.DVD.VTS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "System.SysUtils.h"
#include "TestDVDCopy.h"
#include "TestExceptions.h"

namespace {

using lmrtest::Get16;
using lmrtest::Get32;
using lmrtest::Put16;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Presentation times count 90000 ticks per second.
double Seconds(const TkvDVD_PlaybackTime& T) { return double(T.AsPTS()) / 90000.0; }

TEST(KVDVDTitleSet, AnswersTheAuthoredTitleSets) {
  const std::string Folder = lmrtest::AuthoredVideoTS();
  TkvDVDTitleSet One(U(Folder + "VTS_01_0.IFO"));
  EXPECT_TRUE(One.Valid());
  EXPECT_EQ(One.TitleSetNum(), 1);
  EXPECT_EQ(One.IFOFileName(), U(Folder + "VTS_01_0.IFO"));
  ASSERT_EQ(One.GetTitleCount(), 1);
  EXPECT_EQ(One.GetChapterCount(0), 3);
  ASSERT_EQ(One.GetPGCCount(), 1);
  EXPECT_EQ(One.GetEntryPGCIndexForTitle(0), 0);
  // Title and chapter indexes start at 0, so this is the third and last chapter. It lies in the
  // same single chain as the others, and the whole chain with its four cells comes back.
  const TkvDVD_PGC Title = One.GetPGCForChapter(0, 2);
  ASSERT_EQ(Title.FCellPlayback.size(), 4u);
  EXPECT_EQ(Title.FCellPlayback[3].Category.CellStillTime(), 5);
  EXPECT_EQ(Title.FCommandTable.FPreCommands.size(), 1u);  // g3 = 5
  // The tolerance is one frame at 25 frames per second, 0.04 seconds.
  EXPECT_NEAR(Seconds(One.GetTitlePlaybackTime(0)), 12.0, 0.04);
  // The same address twice: the pointer leads to a chain kept by the title set, not to a fresh
  // copy for each call.
  EXPECT_EQ(One.GetPGCPtr(0), One.GetPGCPtr(0));
  EXPECT_TRUE(One.GetPGCInfo(0).IsEntryPGC());
  EXPECT_TRUE(One.HasVTSM_PGCI_UT());
  EXPECT_EQ(One.GetMenuPGCCount(), 1);
  ASSERT_NE(One.MenuVOB(), nullptr);
  EXPECT_EQ(One.MenuVOB()->FileNamesStr(), u"VTS_01_0.VOB");
  EXPECT_EQ(One.TitlesVOB()->FileNamesStr(), u"VTS_01_1.VOB");

  // Asked for in lower case: found, and the number still read from the name.
  TkvDVDTitleSet Two(U(Folder + "vts_02_0.ifo"));
  EXPECT_EQ(Two.TitleSetNum(), 2);
  EXPECT_EQ(Two.IFOFileName(), U(Folder + "VTS_02_0.IFO"));
  EXPECT_NEAR(Seconds(Two.GetTitlePlaybackTime(0)), 4.0, 0.04);
  EXPECT_EQ(Two.GetChapterCount(0), 2);
  EXPECT_FALSE(Two.HasVTSM_PGCI_UT());
  EXPECT_EQ(Two.GetMenuPGCCount(), 0);
  EXPECT_FALSE(Two.HasMenuVOB());
  // A set without a menu answers with null and raises nothing; the open error in the last test is
  // for a menu that the tables announce but the folder lacks.
  EXPECT_EQ(Two.MenuVOB(), nullptr);
  EXPECT_EQ(Two.TitlesVOB()->FileNamesStr(), u"VTS_02_1.VOB");

  const String Dump = One.ToDebugString();
  EXPECT_EQ(Dump.rfind(u"=== " + One.IFOFileName() + u"\r\n=== VTSI_MAT:\r\n", 0), 0u);
  // Each search starts where the last label was found, so the labels must come in this order.
  // After a miss, At is npos and the later labels fail as well.
  size_t At = 0;
  for (const char16_t* Label :
       {u"=== VTS_PTT_SRPT:", u"=== VTS_PGCI_UT:", u"=== VTSM_PGCI_UT:", u"=== VTS_TMAPTI:", u"=== VTSM_C_ADT:",
        u"=== VTSM_VOBU_ADMAP:", u"=== VTS_C_ADT:", u"=== VTS_VOBU_ADMAP:"}) {
    At = Dump.find(String(u"\r\n") + Label + u"\r\n", At);
    EXPECT_NE(At, String::npos) << UTF16ToUTF8(Label);
  }
}

TEST(KVDVDTitleSet, IndexesOutsideTheTablesGiveEmptyAnswers) {
  TkvDVDTitleSet One(U(lmrtest::AuthoredVideoTS() + "VTS_01_0.IFO"));
  // The set has one title and one chain, so 1 is the first index past the tables. Each kind of
  // answer has its own empty form: an empty chain, null, a count or time of 0, or -1 for an index.
  for (int32_t Bad : {-1, 1, 1000}) {
    SCOPED_TRACE(Bad);
    EXPECT_TRUE(One.GetPGC(Bad).FCellPlayback.empty());
    EXPECT_EQ(One.GetPGCPtr(Bad), nullptr);
    EXPECT_FALSE(One.GetPGCInfo(Bad).IsEntryPGC());
    EXPECT_EQ(One.GetChapterCount(Bad), 0);
    EXPECT_EQ(One.GetEntryPGCIndexForTitle(Bad), -1);
    EXPECT_EQ(One.GetTitlePlaybackTime(Bad).AsPTS(), 0);
    EXPECT_TRUE(One.GetPGCForChapter(Bad, 0).FCellPlayback.empty());
  }
  for (int32_t BadChapter : {-1, 3}) EXPECT_TRUE(One.GetPGCForChapter(0, BadChapter).FCellPlayback.empty());
}

TEST(KVDVDTitleSet, ChainNumbersFromTheDiscAreCheckedAgainstTheChains) {
  // The first chapter names chain 7 of a set of one; the only chain's search pointer says
  // title 2.
  const std::string Folder = lmrtest::CopyVideoTS();
  std::string IFO = lmrtest::ReadFileBytes(Folder + "VTS_01_0.IFO");
  // The IFO header gives table positions in sectors, hence the 2048. Offsets inside a table are in
  // bytes from that table's start, so the first title's chapter list is found by adding its offset
  // to PTT.
  const size_t PTT = size_t(Get32(IFO, 0xC8)) * 2048;
  const size_t FirstChapter = PTT + Get32(IFO, PTT + 8);
  // A chapter entry begins with its 16-bit chain number, counted from 1.
  Put16(IFO, FirstChapter, 7);
  const size_t PGCI = size_t(Get32(IFO, 0xCC)) * 2048;
  ASSERT_EQ(Get16(IFO, PGCI), 1);
  // 0x82 is the entry mark 0x80 together with title number 2.
  IFO[PGCI + 8] = char(0x82);
  lmrtest::WriteFileBytes(Folder + "VTS_01_0.IFO", IFO);
  TkvDVDTitleSet One(U(Folder + "VTS_01_0.IFO"));
  // The changed numbers do not make the IFO unreadable, so the backup is not used and the answers
  // below come from the patched tables.
  EXPECT_EQ(One.IFOFileName(), U(Folder + "VTS_01_0.IFO"));
  EXPECT_TRUE(One.GetPGCForChapter(0, 0).FCellPlayback.empty());
  EXPECT_EQ(One.GetTitlePlaybackTime(0).AsPTS(), 0);
  // Only the first chapter was changed; the second still names chain 1 and gets its four cells.
  EXPECT_EQ(One.GetPGCForChapter(0, 1).FCellPlayback.size(), 4u);
  EXPECT_EQ(One.GetEntryPGCIndexForTitle(0), -1);
  // The entry chain is found by the title number in the search pointers. Title 2 therefore leads
  // to chain 0, although the title table holds just one title.
  EXPECT_EQ(One.GetEntryPGCIndexForTitle(1), 0);
}

TEST(KVDVDTitleSet, ABadIFOFallsBackToTheBackupAndNeitherRaises) {
  const std::string Folder = lmrtest::CopyVideoTS();
  // Present but too short to be an IFO, which has to lead to the backup just as a missing file
  // does further down.
  lmrtest::WriteFileBytes(Folder + "VTS_02_0.IFO", std::string(1023, '\0'));
  {
    TkvDVDTitleSet Two(U(Folder + "VTS_02_0.IFO"));
    EXPECT_EQ(Two.IFOFileName(), U(Folder + "VTS_02_0.BUP"));
    EXPECT_EQ(Two.GetChapterCount(0), 2);
  }
  std::filesystem::remove(Folder + "VTS_02_0.IFO");
  EXPECT_EQ(TkvDVDTitleSet(U(Folder + "VTS_02_0.IFO")).IFOFileName(), U(Folder + "VTS_02_0.BUP"));
  std::filesystem::remove(Folder + "VTS_02_0.BUP");
  // With both files gone the constructor raises, and the message names the IFO that was asked for,
  // not the backup that was tried after it.
  EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { TkvDVDTitleSet T(U(Folder + "VTS_02_0.IFO")); }),
            U("Unable to read " + Folder + "VTS_02_0.IFO"));
  // A menu VOB sector but no menu VOB file: asking for its reader raises the open error.
  TkvDVDTitleSet One(U(Folder + "VTS_01_0.IFO"));
  // The menu reader has not been asked for yet, so its file is first opened by the call below. Had
  // MenuVOB been called before the removal, the file would have been found.
  std::filesystem::remove(Folder + "VTS_01_0.VOB");
  EXPECT_THROW(One.MenuVOB(), EFOpenError);
}

}  // namespace
